// Surface fitting.  Each sample point i gives the correction t[i] = mean -
// z[i] that brings it to the mean of all samples; a surface is fitted to
// these corrections.  A fit starts from the linear least-squares solution of
// a quadratic in x, y and x^2 + y^2 (for the exponential model of the
// logarithm of u[i] = z[i] - zmin + 10), puts it into the model's centre
// form and refines it by a damped Gauss-Newton iteration that keeps the best
// parameters seen, judged by the RMS of the residuals in sample values.  The
// linear model is solved in one step.  The common-centre fits do the same
// for all layers of an image with one centre shared by their surfaces.
#include "surface_fit.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "radiometry_internal.hpp"
#include "sc_owners.hpp"
#include "surface_models.hpp"
#include "yfga.h"

namespace sc::rad {
namespace {

// The models the iteration knows: the parabolic and exponential ones share
// their derivatives (the exponential's steps are taken in the logarithm).
enum class Kind { Parabolic, Exponential, Conic };

// The refinement stops after this many iterations, after this many without a
// smaller RMS, or when no parameter moves by more than kSmallStep.
constexpr int kMaxIterations = 20;
constexpr int kMaxFailures = 3;
constexpr double kSmallStep = 0.01;
// Axis ratios are held to [kMinRatio, kMaxRatio].
constexpr double kMinRatio = 0.1;
constexpr double kMaxRatio = 10.0;
// The exponential model works on z - zmin + kShift, which keeps the
// logarithm away from 0.
constexpr double kShift = 10.0;

// The damping added to the diagonal of the normal equations, per model, in
// the order centre x, centre y, offset, scale, axis ratio: the centre moves
// freely, the ratio of the parabolic model hardly (its derivative scales
// with dy^2, which is large).
constexpr double kDamping[3][5] = {
    {1e-5, 1e-5, 0.1, 0.1, 100.0}, {1e-9, 1e-9, 1e-5, 1e-5, 1e-5}, {1e-5, 1e-5, 0.1, 0.1, 0.1}};
const double* dampingOf(Kind k) { return kDamping[static_cast<int>(k)]; }

// A centred surface in the work layout (centre x, centre y, offset, scale,
// axis ratio), plus the exponential model's constant.
struct Centred {
  double cx, cy, offset, scale, ratio;
};

// The residual r of one point against its target tv (t, or ln u for the
// exponential model) and its derivatives g with respect to (cx, cy, offset,
// scale, ratio).
inline double residual(Kind k, const Centred& p, double x, double y, double tv, double g[5]) {
  const double dx = x - p.cx, dy = y - p.cy;
  const double q = dx * dx + p.ratio * dy * dy;
  if (k != Kind::Conic) {
    g[0] = -2 * p.scale * dx;
    g[1] = -2 * p.scale * p.ratio * dy;
    g[2] = 1;
    g[3] = q;
    g[4] = p.scale * dy * dy;
    return (p.scale * q + p.offset) - tv;
  }
  const double R = std::sqrt(q);
  if (R == 0) {
    // At the centre the cone has no derivative; these stand in for it.
    g[0] = -p.scale;
    g[1] = -p.scale * p.ratio;
    g[2] = 1;
    g[3] = 0;
    g[4] = 0;
    return p.offset - tv;
  }
  g[0] = -p.scale * dx / R;
  g[1] = -p.scale * p.ratio * dy / R;
  g[2] = 1;
  g[3] = R;
  g[4] = p.scale * dy * dy / (2 * R);
  return (p.scale * R + p.offset) - tv;
}

// The model's surface at (x, y) in sample values.
inline double surface(Kind k, const Centred& p, double constant, double x, double y) {
  const double dx = x - p.cx, dy = y - p.cy;
  const double q = dx * dx + p.ratio * dy * dy;
  switch (k) {
    case Kind::Parabolic:
      return p.scale * q + p.offset;
    case Kind::Exponential:
      return constant - std::exp(p.scale * q + p.offset);
    case Kind::Conic:
      break;
  }
  return p.scale * std::sqrt(q) + p.offset;
}

// The fit error of residuals e[i]: the one of largest magnitude (signed, 0
// without points) and the RMS.
struct FitError {
  double max = 0, rms = 0;
};
template <typename F>
FitError fitErrorOf(int32_t n, F&& residualAt) {
  FitError f;
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double r = residualAt(i);
    if (std::fabs(r) > std::fabs(f.max)) f.max = r;
    sum += r * r;
  }
  if (n > 0) f.rms = std::sqrt(sum / n);
  return f;
}

// The fit error of a centred surface over a point set.
FitError fitErrorCentred(Kind k, const double* x, const double* y, const double* z, int32_t n,
                         double mean, const Centred& p, double constant) {
  return fitErrorOf(n,
                    [&](int32_t i) { return (mean - z[i]) - surface(k, p, constant, x[i], y[i]); });
}

// Normal equations of size N, kept as full matrices; the sums go into the
// upper triangle and are mirrored before each solve.
class Normal {
 public:
  Normal(int32_t n, sc::yerr::Slot& e) : n_(n) {
    Yerr_ErrorReport* cause = nullptr;
    A_.reset(ygda_BaseDataCreate(n, n, YGDA_F64, 0, 0, &cause));
    if (A_) b_.reset(ygda_BaseDataCreate(n, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, &cause));
    if (b_) s_.reset(ygda_BaseDataCreate(n, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, &cause));
    yerr_DeleteErrorReport(cause);
    if (!s_) e.fail(u"ymos_SurfaceFit", __LINE__, nullptr, u"Not enough memory");
    a_.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
    rhs_.assign(static_cast<size_t>(n), 0.0);
  }
  bool ok() const { return s_ != nullptr; }
  double& A(int32_t r, int32_t c) { return a_[static_cast<size_t>(r) * n_ + c]; }
  double& b(int32_t r) { return rhs_[static_cast<size_t>(r)]; }
  // Divides the upper triangle and b by divisor, mirrors the triangle and
  // adds the damping to the diagonal (null for none).
  void scale(double divisor, const double* damping) {
    for (int32_t r = 0; r < n_; ++r) {
      for (int32_t c = r; c < n_; ++c) A(r, c) /= divisor;
      b(r) /= divisor;
    }
    for (int32_t r = 0; r < n_; ++r)
      for (int32_t c = 0; c < r; ++c) A(r, c) = A(c, r);
    if (damping)
      for (int32_t r = 0; r < n_; ++r) A(r, r) += damping[r];
  }
  // Solves A s = b into out; false with the solver's report.
  bool solve(std::vector<double>& out, const char16_t* origin, sc::yerr::Slot& e) {
    for (int32_t r = 0; r < n_; ++r) {
      auto* row = reinterpret_cast<double*>(static_cast<char*>(A_->data) +
                                            static_cast<size_t>(r) * A_->rowStride);
      for (int32_t c = 0; c < n_; ++c) row[c] = A(r, c);
      ygda_BaseDataSetElement(b_.get(), r, 0, b(r));
    }
    Yerr_ErrorReport* cause = nullptr;
    if (yfga_SolveLinearEqs(A_.get(), b_.get(), s_.get(), &cause) != 0)
      return e.fail(origin, __LINE__, cause, u"yfga_SolveLinearEqs failed"), false;
    yerr_DeleteErrorReport(cause);
    out.resize(static_cast<size_t>(n_));
    for (int32_t r = 0; r < n_; ++r)
      out[static_cast<size_t>(r)] = ygda_BaseDataGetElement(s_.get(), r, 0);
    return true;
  }

 private:
  int32_t n_;
  sc::own::Data A_, b_, s_;
  std::vector<double> a_, rhs_;
};

// The damped refinement shared by every fit: p starts as the best so far;
// each iteration adds accumulate(p, normal) to what the previous one left,
// divides by divisor, damps, solves, steps, clamps and keeps p when its
// error is smaller.  The sums are cleared once, before the first iteration.
// best receives the best vector and its error.
template <typename Acc, typename Clamp, typename Err>
bool refineLoop(std::vector<double>& p, double divisor, const std::vector<double>& damping,
                Acc&& accumulate, Clamp&& clamp, Err&& error, std::vector<double>& best,
                FitError& bestError, const char16_t* origin, sc::yerr::Slot& e) {
  Normal normal(static_cast<int32_t>(p.size()), e);
  if (!normal.ok()) return false;
  best = p;
  bestError = error(p);
  double d = 10.0;
  int failures = 0;
  std::vector<double> step;
  for (int k = 0; k < kMaxIterations && d > kSmallStep && failures < kMaxFailures; ++k) {
    accumulate(p, normal);
    normal.scale(divisor, damping.data());
    if (!normal.solve(step, origin, e)) return false;
    d = 0;
    for (size_t a = 0; a < p.size(); ++a) {
      p[a] += step[a];
      d = std::max(d, std::fabs(step[a]));
    }
    clamp(p);
    const FitError f = error(p);
    if (f.rms < bestError.rms) {
      best = p;
      bestError = f;
      failures = 0;
    } else {
      ++failures;
    }
  }
  return true;
}

// Adds the terms of one point (residual r, derivatives g in the columns
// cols) to the normal equations.
inline void addTerms(Normal& normal, const int32_t* cols, const double* g, int32_t m, double r) {
  for (int32_t a = 0; a < m; ++a) {
    for (int32_t c = 0; c < m; ++c) {
      const int32_t ra = cols[a], rc = cols[c];
      if (rc >= ra) normal.A(ra, rc) += g[a] * g[c];
    }
    normal.b(cols[a]) -= r * g[a];
  }
}

// ---- Linear least squares ----

// The least-squares solution of tv[i] = a0 + a1 x + a2 y (+ a3 (x^2 + y^2)
// with quadratic) in out; false with a report.
bool linearSystem(const double* x, const double* y, const std::vector<double>& tv, int32_t n,
                  bool quadratic, double* out, const char16_t* origin, sc::yerr::Slot& e) {
  const int32_t m = quadratic ? 4 : 3;
  // Equal targets are fitted by their value alone; solving would leave
  // rounding noise in the other terms where they are exactly 0.
  if (n > 0 && std::all_of(tv.begin(), tv.end(), [&](double v) { return v == tv[0]; })) {
    std::fill(out, out + m, 0.0);
    out[0] = tv[0];
    return true;
  }
  Normal normal(m, e);
  if (!normal.ok()) return false;
  for (int32_t i = 0; i < n; ++i) {
    const double v[4] = {1, x[i], y[i], x[i] * x[i] + y[i] * y[i]};
    for (int32_t a = 0; a < m; ++a) {
      for (int32_t c = a; c < m; ++c) normal.A(a, c) += v[a] * v[c];
      normal.b(a) += tv[static_cast<size_t>(i)] * v[a];
    }
  }
  normal.scale(n, nullptr);
  std::vector<double> s;
  if (!normal.solve(s, origin, e)) return false;
  std::copy(s.begin(), s.end(), out);
  return true;
}

double meanOf(const double* z, int32_t n) {
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += z[i];
  return sum / n;
}
double minOf(const double* z, int32_t n) {
  double m = z[0];
  for (int32_t i = 1; i < n; ++i) m = std::min(m, z[i]);
  return m;
}

// The quadratic fit of the corrections t = mean - z: a0..a3.
bool parabolicLSS(const double* x, const double* y, const double* z, int32_t n, double mean,
                  double a[4], sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_ParabolicLSS";
  if (n < 4) return e.fail(kOrigin, __LINE__, nullptr, u"Not enough points"), false;
  std::vector<double> t(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) t[static_cast<size_t>(i)] = mean - z[i];
  return linearSystem(x, y, t, n, true, a, kOrigin, e);
}

// The quadratic fit of ln u, u = z - zmin + 10.
bool exponentialLSS(const double* x, const double* y, const double* z, int32_t n, double zmin,
                    double a[4], sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_ExponentialLSS";
  if (n < 4) return e.fail(kOrigin, __LINE__, nullptr, u"Not enough points"), false;
  std::vector<double> t(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) t[static_cast<size_t>(i)] = std::log(z[i] - zmin + kShift);
  return linearSystem(x, y, t, n, true, a, kOrigin, e);
}

// The centre form of a quadratic seed (a3 not 0).
Centred centreForm(const double a[4]) {
  Centred c{};
  c.cx = -a[1] / (2 * a[3]);
  c.cy = -a[2] / (2 * a[3]);
  c.scale = a[3];
  c.offset = a[0] - (a[1] * a[1] + a[2] * a[2]) / (4 * a[3]);
  c.ratio = 1.0;
  return c;
}

std::vector<double> asVector(const Centred& c) { return {c.cx, c.cy, c.offset, c.scale, c.ratio}; }
Centred asCentred(const std::vector<double>& p) { return {p[0], p[1], p[2], p[3], p[4]}; }

inline void clampRatio(double& r) { r = std::clamp(r, kMinRatio, kMaxRatio); }

// ---- One layer ----

// The refinement of one layer's centred surface from the seed of its model.
// out: the best surface; constant: the exponential model's.
bool refineLayer(Kind k, const double* x, const double* y, const double* z, int32_t n, Centred& out,
                 double& mean, double& constant, sc::yerr::Slot& e) {
  const char16_t* origin = k == Kind::Parabolic     ? u"ymos_ParabolicNonlinearLSS"
                           : k == Kind::Exponential ? u"ymos_ExponentialNonlinearLSS"
                                                    : u"ymos_ConicLSS";
  if (n < 5) return e.fail(origin, __LINE__, nullptr, u"Not enough points"), false;
  mean = meanOf(z, n);
  const double zmin = k == Kind::Exponential ? minOf(z, n) : 0;
  constant = k == Kind::Exponential ? (mean - zmin) + kShift : 0;
  Yerr_ErrorReport* cause = nullptr;
  double a[4] = {};
  Centred seed{};
  if (k != Kind::Exponential) {
    sc::yerr::Slot inner(&cause);
    if (!parabolicLSS(x, y, z, n, mean, a, inner) || a[3] == 0)
      return e.fail(origin, __LINE__, inner.take(), u"ymos_ParabolicLSS failed"), false;
    seed = centreForm(a);
  } else {
    {
      sc::yerr::Slot inner(&cause);
      if (!exponentialLSS(x, y, z, n, zmin, a, inner) || a[3] == 0)
        return e.fail(origin, __LINE__, inner.take(), u"ymos_ExponentialLSS failed"), false;
    }
    seed = centreForm(a);
    // A flat second seed at the centre of the quadratic fit of the
    // corrections: its surface is 0 everywhere.
    sc::yerr::Slot quiet(nullptr);
    double b[4] = {};
    if (parabolicLSS(x, y, z, n, mean, b, quiet) && b[3] != 0) {
      Centred flat = centreForm(b);
      flat.scale = 0;
      flat.offset = std::log(constant);
      flat.ratio = 1;
      if (fitErrorCentred(k, x, y, z, n, mean, flat, constant).rms <
          fitErrorCentred(k, x, y, z, n, mean, seed, constant).rms)
        seed = flat;
    }
  }

  std::vector<double> tv(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    tv[static_cast<size_t>(i)] =
        k == Kind::Exponential ? std::log(z[i] - zmin + kShift) : mean - z[i];
  static constexpr int32_t kCols[5] = {0, 1, 2, 3, 4};
  auto accumulate = [&](const std::vector<double>& p, Normal& normal) {
    const Centred c = asCentred(p);
    double g[5];
    for (int32_t i = 0; i < n; ++i) {
      const double r = residual(k, c, x[i], y[i], tv[static_cast<size_t>(i)], g);
      addTerms(normal, kCols, g, 5, r);
    }
  };
  auto clamp = [](std::vector<double>& p) { clampRatio(p[4]); };
  auto error = [&](const std::vector<double>& p) {
    return fitErrorCentred(k, x, y, z, n, mean, asCentred(p), constant);
  };
  const double* d = dampingOf(k);
  std::vector<double> p = asVector(seed), best;
  FitError bestError;
  if (!refineLoop(p, n, std::vector<double>(d, d + 5), accumulate, clamp, error, best, bestError,
                  origin, e))
    return false;
  out = asCentred(best);
  return true;
}

// The linear model: offset, scale_x, scale_y and the mean.
bool linearLSS(const double* x, const double* y, const double* z, int32_t n, double out[4],
               sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_LinearLSS";
  if (n < 3) return e.fail(kOrigin, __LINE__, nullptr, u"Not enough points"), false;
  const double mean = meanOf(z, n);
  std::vector<double> t(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) t[static_cast<size_t>(i)] = mean - z[i];
  if (!linearSystem(x, y, t, n, false, out, kOrigin, e)) return false;
  out[3] = mean;
  return true;
}

Kind kindOf(int32_t method) {
  return method == YMOS_SURFACE_EXPONENTIAL ? Kind::Exponential
         : method == YMOS_SURFACE_CONIC     ? Kind::Conic
                                            : Kind::Parabolic;
}

// Writes a centred surface into a parameter block of the model.
void writeBlock(int32_t method, double* block, const Centred& c, double mean, double constant) {
  block[0] = c.cx;
  block[1] = c.cy;
  block[2] = c.offset;
  block[3] = c.scale;
  if (method == YMOS_SURFACE_EXPONENTIAL) {
    block[4] = constant;
    block[5] = mean;
    block[6] = c.ratio;
  } else {
    block[4] = c.ratio;
    block[5] = mean;
  }
}

void zeroBlock(const Ymos_CBInfo* info) {
  double* block = info && info->methodTable ? info->methodTable->params : nullptr;
  if (!block) return;
  std::fill(block, block + parameterCount(info->surfaceMethod), 0.0);
}

// ---- Common centre ----

// The layers with at least minimum points, in list order.
std::vector<int32_t> usedLayers(Ymos_CBInfo** infos, int32_t count, int32_t minimum) {
  std::vector<int32_t> used;
  for (int32_t k = 0; k < count; ++k)
    if (infos[k] && infos[k]->layerStats.npts >= minimum && infos[k]->layerStats.x &&
        infos[k]->layerStats.y && infos[k]->layerStats.z)
      used.push_back(k);
  return used;
}

// The combined error of the used layers, each with its own surface of the
// shared centre: the largest signed maximum (from 0) and sqrt(sum of the
// squared RMS values / m).  Every m of at least 1 is combined, so that a fit
// over one used layer is judged like any other.
template <typename SurfaceOf>
FitError combinedError(Kind k, Ymos_CBInfo** infos, const std::vector<int32_t>& used,
                       const std::vector<double>& means, SurfaceOf&& surfaceOf,
                       const std::vector<double>& constants) {
  FitError total;
  double sum = 0;
  for (size_t j = 0; j < used.size(); ++j) {
    const Ymos_CBStats& s = infos[used[j]]->layerStats;
    const FitError f =
        fitErrorCentred(k, s.x, s.y, s.z, s.npts, means[static_cast<size_t>(used[j])], surfaceOf(j),
                        constants[static_cast<size_t>(used[j])]);
    total.max = std::max(total.max, f.max);
    sum += f.rms * f.rms;
  }
  if (!used.empty()) total.rms = std::sqrt(sum / static_cast<double>(used.size()));
  return total;
}

// The common-centre seed: centre and per used layer offset and scale of a
// paraboloid with axis ratio 1 (2m + 2 values), from the image centre.
// Empty without a used layer (no report) or on a failure (with one).
std::vector<double> parabolicSeedCC(Ymos_CBInfo** infos, int32_t count, int32_t minimum,
                                    int32_t width, int32_t height, const std::vector<double>& means,
                                    sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"parabolicLSSCC";
  const std::vector<int32_t> used = usedLayers(infos, count, minimum);
  if (used.empty()) return {};
  const size_t m = used.size();
  std::vector<double> p(2 * m + 2, 0.0);
  p[0] = width / 2;
  p[1] = height / 2;
  double P = 0;
  for (int32_t k : used) P += infos[k]->layerStats.npts;
  const std::vector<double> none(static_cast<size_t>(count), 0.0);
  auto surfaceOf = [](const std::vector<double>& v, size_t j) {
    return Centred{v[0], v[1], v[2 + 2 * j], v[3 + 2 * j], 1.0};
  };
  auto accumulate = [&](const std::vector<double>& v, Normal& normal) {
    for (size_t j = 0; j < m; ++j) {
      const Ymos_CBStats& s = infos[used[j]]->layerStats;
      const double mean = means[static_cast<size_t>(used[j])];
      const Centred c = surfaceOf(v, j);
      const int32_t cols[4] = {0, 1, static_cast<int32_t>(2 + 2 * j),
                               static_cast<int32_t>(3 + 2 * j)};
      for (int32_t i = 0; i < s.npts; ++i) {
        const double dx = s.x[i] - c.cx, dy = s.y[i] - c.cy, q = dx * dx + dy * dy;
        const double g[4] = {-2 * c.scale * dx, -2 * c.scale * dy, 1, q};
        addTerms(normal, cols, g, 4, (c.scale * q + c.offset) - (mean - s.z[i]));
      }
    }
  };
  auto error = [&](const std::vector<double>& v) {
    return combinedError(
        Kind::Parabolic, infos, used, means, [&](size_t j) { return surfaceOf(v, j); }, none);
  };
  std::vector<double> damping(p.size(), 0.1);
  damping[0] = damping[1] = 1e-5;
  std::vector<double> best;
  FitError bestError;
  if (!refineLoop(
          p, P, damping, accumulate, [](std::vector<double>&) {}, error, best, bestError, kOrigin,
          e))
    return {};
  return best;
}

// The common-centre refinement of the model over the infos.
bool refineCC(Kind k, Ymos_CBInfo** infos, int32_t count, int32_t width, int32_t height,
              sc::yerr::Slot& e) {
  const char16_t* origin = k == Kind::Parabolic     ? u"ymos_ParabolicLSSCC"
                           : k == Kind::Exponential ? u"ymos_ExponentialLSSCC"
                                                    : u"ymos_ConicLSSCC";
  constexpr int32_t kMinimum = 5;
  for (int32_t j = 0; j < count; ++j)
    if (infos[j] && infos[j]->layerStats.npts < kMinimum) zeroBlock(infos[j]);
  const std::vector<int32_t> used = usedLayers(infos, count, kMinimum);
  if (used.empty()) return true;
  const size_t m = used.size();
  std::vector<double> means(static_cast<size_t>(count), 0.0), zmins(means), constants(means);
  for (int32_t kk : used) {
    const Ymos_CBStats& s = infos[kk]->layerStats;
    means[static_cast<size_t>(kk)] = meanOf(s.z, s.npts);
    zmins[static_cast<size_t>(kk)] = minOf(s.z, s.npts);
    if (k == Kind::Exponential)
      constants[static_cast<size_t>(kk)] =
          (means[static_cast<size_t>(kk)] - zmins[static_cast<size_t>(kk)]) + kShift;
  }

  Yerr_ErrorReport* cause = nullptr;
  std::vector<double> seed;
  {
    sc::yerr::Slot inner(&cause);
    seed = parabolicSeedCC(infos, count, kMinimum, width, height, means, inner);
    if (seed.empty() || inner.failed())
      return e.fail(origin, __LINE__, inner.take(), u"parabolicLSSCC failed"), false;
  }
  std::vector<double> p(3 * m + 2, 0.0);
  p[0] = seed[0];
  p[1] = seed[1];
  for (size_t j = 0; j < m; ++j) {
    if (k == Kind::Exponential) {
      p[2 + 3 * j] = std::log(constants[static_cast<size_t>(used[j])]);
      p[3 + 3 * j] = 0;
    } else {
      p[2 + 3 * j] = seed[2 + 2 * j];
      p[3 + 3 * j] = seed[3 + 2 * j];
    }
    p[4 + 3 * j] = 1.0;
  }
  double P = 0;
  for (int32_t kk : used) P += infos[kk]->layerStats.npts;
  auto surfaceOf = [](const std::vector<double>& v, size_t j) {
    return Centred{v[0], v[1], v[2 + 3 * j], v[3 + 3 * j], v[4 + 3 * j]};
  };
  auto accumulate = [&](const std::vector<double>& v, Normal& normal) {
    for (size_t j = 0; j < m; ++j) {
      const int32_t kk = used[j];
      const Ymos_CBStats& s = infos[kk]->layerStats;
      const double mean = means[static_cast<size_t>(kk)], zmin = zmins[static_cast<size_t>(kk)];
      const Centred c = surfaceOf(v, j);
      const int32_t cols[5] = {0, 1, static_cast<int32_t>(2 + 3 * j),
                               static_cast<int32_t>(3 + 3 * j), static_cast<int32_t>(4 + 3 * j)};
      double g[5];
      for (int32_t i = 0; i < s.npts; ++i) {
        const double tv =
            k == Kind::Exponential ? std::log((s.z[i] - zmin) + kShift) : mean - s.z[i];
        addTerms(normal, cols, g, 5, residual(k, c, s.x[i], s.y[i], tv, g));
      }
    }
  };
  auto clamp = [&](std::vector<double>& v) {
    for (size_t j = 0; j < m; ++j) clampRatio(v[4 + 3 * j]);
  };
  auto error = [&](const std::vector<double>& v) {
    return combinedError(
        k, infos, used, means, [&](size_t j) { return surfaceOf(v, j); }, constants);
  };
  std::vector<double> damping(p.size(), k == Kind::Exponential ? 1e-5 : 0.1);
  damping[0] = damping[1] = k == Kind::Exponential ? 1e-9 : 1e-5;
  std::vector<double> best;
  FitError bestError;
  if (!refineLoop(p, P, damping, accumulate, clamp, error, best, bestError, origin, e))
    return false;
  for (size_t j = 0; j < m; ++j) {
    const int32_t kk = used[j];
    writeBlock(infos[kk]->surfaceMethod, infos[kk]->methodTable->params, surfaceOf(best, j),
               means[static_cast<size_t>(kk)], constants[static_cast<size_t>(kk)]);
  }
  return true;
}

// Puts an AOI into option 27 of a layer or stack for the time of a fit and
// puts back the AOI held before, on every path.
class ExclusionSwap {
 public:
  ExclusionSwap(Yimg_Layer* layer, Yimg_LayerStack* stack, Yaoi_AreaOfInterest* exclusion)
      : layer_(layer), stack_(stack) {
    if (!exclusion) return;
    Yimg_Layer* first = layer ? layer : (stack && stack->count > 0 ? stack->layers[0] : nullptr);
    if (!first) return;
    if (const auto* held = static_cast<const Yaoi_AreaOfInterest*>(yimg_LayerAoiGet(first)))
      kept_.reset(yaoi_AreaOfInterestCopy(held, nullptr));
    set(exclusion);
    active_ = true;
  }
  ~ExclusionSwap() {
    if (active_) set(kept_.get());
  }
  ExclusionSwap(const ExclusionSwap&) = delete;
  ExclusionSwap& operator=(const ExclusionSwap&) = delete;

 private:
  void set(Yaoi_AreaOfInterest* aoi) {
    if (layer_)
      yimg_LayerChangeOptions(layer_, nullptr, YIMG_OPT_AOI, aoi, 0);
    else
      yimg_LayerStackChangeOptions(stack_, nullptr, YIMG_OPT_AOI, aoi, 0);
  }
  Yimg_Layer* layer_;
  Yimg_LayerStack* stack_;
  sc::own::Aoi kept_;
  bool active_ = false;
};

}  // namespace

int32_t minimumPoints(int32_t method) {
  switch (method) {
    case YMOS_SURFACE_PARABOLIC:
      return 4;
    case YMOS_SURFACE_LINEAR:
      return 3;
    default:
      return 5;
  }
}

int32_t solveLayer(Ymos_CBInfo* info, const Ymos_CBStats* stats, sc::yerr::Slot& e) {
  const char16_t* origin = info->surfaceMethod == YMOS_SURFACE_EXPONENTIAL
                               ? u"ymos_ExponentialSolve"
                           : info->surfaceMethod == YMOS_SURFACE_LINEAR ? u"ymos_LinearSolve"
                           : info->surfaceMethod == YMOS_SURFACE_CONIC  ? u"ymos_ConicSolve"
                                                                        : u"ymos_ParabolicSolve";
  double* block = info->methodTable ? info->methodTable->params : nullptr;
  if (!block) return e.fail(origin, __LINE__, nullptr, u"Invalid object!"), -1;
  bool ok = false;
  if (stats->npts >= minimumPoints(info->surfaceMethod) && stats->x && stats->y && stats->z) {
    sc::yerr::Slot dropped(nullptr);
    if (info->surfaceMethod == YMOS_SURFACE_LINEAR) {
      double out[4];
      ok = linearLSS(stats->x, stats->y, stats->z, stats->npts, out, dropped);
      if (ok) std::copy(out, out + 4, block);
    } else {
      Centred c{};
      double mean = 0, constant = 0;
      ok = refineLayer(kindOf(info->surfaceMethod), stats->x, stats->y, stats->z, stats->npts, c,
                       mean, constant, dropped);
      if (ok) writeBlock(info->surfaceMethod, block, c, mean, constant);
    }
  }
  if (ok) return 0;
  zeroBlock(info);
  return e.fail(origin, __LINE__, nullptr, u"Couldn't solve image!"), -1;
}

int32_t solveCommonCentre(Ymos_CBInfo** infos, int32_t count, int32_t width, int32_t height,
                          sc::yerr::Slot& e) {
  if (!infos || count < 1) return 0;
  const Ymos_CBInfo* first = infos[0];
  if (!first || first->surfaceMethod == YMOS_SURFACE_LINEAR)
    return e.fail(u"ymos_ParabolicLSSCC", __LINE__, nullptr, u"Invalid object!"), -1;
  if (refineCC(kindOf(first->surfaceMethod), infos, count, width, height, e)) return 0;
  for (int32_t k = 0; k < count; ++k) zeroBlock(infos[k]);
  return -1;
}

Ymos_CBInfo* autoCalcLayer(int32_t method, Ymos_CBInfo* info, Yimg_Layer* layer,
                           Yaoi_AreaOfInterest* exclusion, Yaoi_AreaOfInterest* active,
                           const Ytxt_Text* spectralFile, Ymet_MeterInfo* meter,
                           Yerr_ErrorReport** err) {
  const char16_t* origin = method == YMOS_SURFACE_EXPONENTIAL ? u"ymos_AutoCalcExponential"
                           : method == YMOS_SURFACE_LINEAR    ? u"ymos_AutoCalcLinear"
                           : method == YMOS_SURFACE_CONIC     ? u"ymos_AutoCalcConic"
                                                              : u"ymos_AutoCalcParabolic";
  sc::yerr::Slot e(err);
  if (!info || !layer) return e.fail(origin, __LINE__, nullptr, u"Invalid object!"), info;
  sc::yerr::guard(origin, e, [&] {
    ExclusionSwap swap(layer, nullptr, exclusion);
    const bool intensity = info->useIntensityStats == 1;
    Ymos_CBStats* stats = intensity ? &info->intensityStats : &info->layerStats;
    int32_t& valid = intensity ? info->intensityStatsValid : info->layerStatsValid;
    Yerr_ErrorReport* cause = nullptr;
    if (valid != 1) {
      if (ymos_CalcStats(info, layer, stats, active, spectralFile, meter, &cause) != 0)
        return e.fail(origin, __LINE__, cause, u"Failed to calculate stats!");
      valid = 1;
    }
    sc::yerr::Slot inner(&cause);
    if (solveLayer(info, stats, inner) != 0)
      e.fail(origin, __LINE__, inner.take(), u"Failed to solve image!");
  });
  return info;
}

Ymos_CBInfo** autoCalcCommonCentre(int32_t method, Ymos_CBInfo** infos, Yimg_LayerStack* stack,
                                   Yaoi_AreaOfInterest* exclusion, Yaoi_AreaOfInterest* active,
                                   const Ytxt_Text* spectralFile, Ymet_MeterInfo* meter,
                                   Yerr_ErrorReport** err) {
  const char16_t* origin = method == YMOS_SURFACE_EXPONENTIAL ? u"ymos_AutoCalcCCExponential"
                           : method == YMOS_SURFACE_CONIC     ? u"ymos_AutoCalcCCConic"
                                                              : u"ymos_AutoCalcCCParabolic";
  sc::yerr::Slot e(err);
  if (!infos || !stack || stack->count < 1 || !stack->layers || !stack->layers[0])
    return e.fail(origin, __LINE__, nullptr, u"Invalid object!"), infos;
  for (int32_t k = 0; k < stack->count; ++k)
    if (!infos[k]) return e.fail(origin, __LINE__, nullptr, u"Invalid object!"), infos;
  sc::yerr::guard(origin, e, [&] {
    ExclusionSwap swap(nullptr, stack, exclusion);
    for (int32_t k = 0; k < stack->count; ++k) {
      Ymos_CBInfo* info = infos[k];
      if (meter) {
        sc::own::Heap<Ytxt_Text> task(
            ystr_Sprintf(nullptr, u"Calculating params for %s", nullptr, info->layerName));
        ymet_MeterInfoChangeTaskName(meter, task.get(), nullptr);
        ymet_MeterInfoPrint(meter, 0, nullptr);
      }
      if (info->layerStatsValid == 1) continue;
      Yerr_ErrorReport* cause = nullptr;
      if (ymos_CalcStats(info, stack->layers[k], &info->layerStats, active, spectralFile, meter,
                         &cause) != 0)
        return e.fail(origin, __LINE__, cause, u"Failed to calculate stats!");
      info->layerStatsValid = 1;
    }
    Yerr_ErrorReport* cause = nullptr;
    sc::yerr::Slot inner(&cause);
    if (solveCommonCentre(infos, stack->count, stack->layers[0]->width, stack->layers[0]->height,
                          inner) != 0)
      e.fail(origin, __LINE__, inner.take(), u"Failed to solve image!");
  });
  return infos;
}

}  // namespace sc::rad
