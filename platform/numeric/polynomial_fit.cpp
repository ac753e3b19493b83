// Least-squares fits of 2-D polynomials and their residuals.
//
// The fit runs on the input coordinates centred and scaled to [-1, 1] with
// a Householder QR with column pivoting, so that orders 2 and 3 stay well
// conditioned at map coordinates of a million; the result is carried back to
// the caller's coordinates exactly by composing with the scaling.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "polynomial.hpp"
#include "yerr.hpp"
#include "ygda.hpp"

namespace {

// A column below this fraction of the first pivot counts as dependent: some
// six digits above double rounding, so that a truly dependent column (a
// constant coordinate, collinear points) is caught while a merely poor
// geometry still fits.
constexpr double kRankTolerance = 1e-10;

struct Scaling {
  double centre = 0, half = 1;
};

Scaling scalingOf(const double* v, std::size_t n) {
  auto [lo, hi] = std::minmax_element(v, v + n);
  Scaling s;
  s.centre = 0.5 * (*lo + *hi);
  s.half = 0.5 * (*hi - *lo);
  if (!(s.half > 0)) s.half = 1;  // a constant coordinate: its terms drop out as dependent
  return s;
}

// Solves the least-squares problem min |A z - B| for the two columns of B by
// Householder QR with column pivoting.  A is n x m column-major and is
// overwritten.  False when A has rank below m.
bool solveQR(std::vector<double>& A, std::vector<double>& B, std::size_t n, std::size_t m,
             std::vector<double>& z) {
  auto a = [&](std::size_t i, std::size_t j) -> double& { return A[j * n + i]; };
  auto b = [&](std::size_t i, std::size_t c) -> double& { return B[c * n + i]; };
  std::vector<std::size_t> perm(m);
  for (std::size_t j = 0; j < m; ++j) perm[j] = j;
  std::vector<double> diag(m);
  double first = 0;
  for (std::size_t k = 0; k < m; ++k) {
    // Pivot: the remaining column of largest norm below row k.
    std::size_t best = k;
    double bestNorm = -1;
    for (std::size_t j = k; j < m; ++j) {
      double s = 0;
      for (std::size_t i = k; i < n; ++i) s += a(i, j) * a(i, j);
      if (s > bestNorm) {
        bestNorm = s;
        best = j;
      }
    }
    if (best != k) {
      for (std::size_t i = 0; i < n; ++i) std::swap(a(i, k), a(i, best));
      std::swap(perm[k], perm[best]);
    }
    const double norm = std::sqrt(bestNorm);
    if (k == 0) first = norm;
    if (!(norm > kRankTolerance * first) || first == 0) return false;
    // Householder vector v = x - alpha e1, stored in place of column k.
    // alpha takes the sign opposite to a(k, k), so that a(k, k) - alpha adds
    // magnitudes instead of cancelling them.
    const double alpha = a(k, k) > 0 ? -norm : norm;
    a(k, k) -= alpha;
    double vv = 0;
    for (std::size_t i = k; i < n; ++i) vv += a(i, k) * a(i, k);
    if (vv > 0) {
      for (std::size_t j = k + 1; j < m; ++j) {
        double s = 0;
        for (std::size_t i = k; i < n; ++i) s += a(i, k) * a(i, j);
        const double t = 2 * s / vv;
        for (std::size_t i = k; i < n; ++i) a(i, j) -= t * a(i, k);
      }
      for (std::size_t c = 0; c < 2; ++c) {
        double s = 0;
        for (std::size_t i = k; i < n; ++i) s += a(i, k) * b(i, c);
        const double t = 2 * s / vv;
        for (std::size_t i = k; i < n; ++i) b(i, c) -= t * a(i, k);
      }
    }
    diag[k] = alpha;
  }
  // Back substitution R w = Q^T B, then undo the pivoting.
  z.assign(2 * m, 0.0);
  for (std::size_t c = 0; c < 2; ++c) {
    std::vector<double> w(m);
    for (std::size_t k = m; k-- > 0;) {
      double s = b(k, c);
      for (std::size_t j = k + 1; j < m; ++j) s -= a(k, j) * w[j];
      w[k] = s / diag[k];
    }
    for (std::size_t k = 0; k < m; ++k) z[c * m + perm[k]] = w[k];
  }
  return true;
}

bool allFinite(const double* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

extern "C" {

int32_t yfga_DerivePolyCoefs(const Ygda_BaseData* to, const Ygda_BaseData* from, Yfga_Polynomial* p,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yfga_DerivePolyCoefs";
  if (const char16_t* why = sc::yfga::problem(p)) {
    e.fail(origin, __LINE__, nullptr, why);
    return -1;
  }
  if (!sc::ygda::isPoints(to) || !sc::ygda::isPoints(from) || to->columns != from->columns) {
    e.fail(origin, __LINE__, nullptr, u"Points must be 2 x n f64 matrices of the same size");
    return -1;
  }
  const int order = p->order;
  const std::size_t n = static_cast<std::size_t>(from->columns);
  const std::size_t m = static_cast<std::size_t>(sc::yfga::termCount(order) + 1);
  if (n < m) {
    e.fail(origin, __LINE__, nullptr,
           u"%d points are too few for a polynomial of order %d (%d needed)",
           static_cast<int32_t>(n), order, static_cast<int32_t>(m));
    return -1;
  }
  const double* fx = sc::ygda::row(from, 0);
  const double* fy = sc::ygda::row(from, 1);
  const double* tx = sc::ygda::row(to, 0);
  const double* ty = sc::ygda::row(to, 1);
  if (!allFinite(fx, n) || !allFinite(fy, n) || !allFinite(tx, n) || !allFinite(ty, n)) {
    e.fail(origin, __LINE__, nullptr, u"The points are not all finite");
    return -1;
  }
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    const Scaling su = scalingOf(fx, n), sv = scalingOf(fy, n);
    // Design matrix over the scaled coordinates, columns in term order.
    std::vector<double> A(n * m), B(2 * n);
    // The targets are fitted about their means, added back to the constants
    // afterwards: large map coordinates then cost the fit no digits.
    double meanX = 0, meanY = 0;
    for (std::size_t i = 0; i < n; ++i) {
      meanX += tx[i];
      meanY += ty[i];
    }
    meanX /= static_cast<double>(n);
    meanY /= static_cast<double>(n);
    std::vector<double> pu(order + 1), pv(order + 1);
    for (std::size_t i = 0; i < n; ++i) {
      const double u = (fx[i] - su.centre) / su.half, v = (fy[i] - sv.centre) / sv.half;
      pu[0] = pv[0] = 1;
      for (int k = 1; k <= order; ++k) {
        pu[k] = pu[k - 1] * u;
        pv[k] = pv[k - 1] * v;
      }
      A[i] = 1;
      for (int d = 1; d <= order; ++d)
        for (int j = 0; j <= d; ++j) A[(sc::yfga::termIndex(d, j) + 1) * n + i] = pu[d - j] * pv[j];
      B[i] = tx[i] - meanX;
      B[n + i] = ty[i] - meanY;
    }
    std::vector<double> z;
    if (!solveQR(A, B, n, m, z)) {
      e.fail(origin, __LINE__, nullptr,
             u"The points do not determine a polynomial of order %d (rank-deficient system)",
             order);
      return -1;
    }
    // The fitted polynomial over (u, v), composed with the scaling.
    sc::yfga::Dense nx(order), ny(order);
    nx.at(0, 0) = z[0] + meanX;
    ny.at(0, 0) = z[m] + meanY;
    for (int d = 1; d <= order; ++d)
      for (int j = 0; j <= d; ++j) {
        nx.at(d - j, j) = z[sc::yfga::termIndex(d, j) + 1];
        ny.at(d - j, j) = z[m + sc::yfga::termIndex(d, j) + 1];
      }
    // u = (x - centre) / half as a first-order polynomial in x, v likewise in
    // y; composing gives the polynomial over the caller's coordinates.
    sc::yfga::Dense U(1), V(1);
    U.at(1, 0) = 1 / su.half;
    U.at(0, 0) = -su.centre / su.half;
    V.at(0, 1) = 1 / sv.half;
    V.at(0, 0) = -sv.centre / sv.half;
    const auto [rx, ry] = sc::yfga::compose(nx, ny, U, V);
    sc::yfga::store(rx, ry, *p);
    return 0;
  });
}

int32_t yfga_ComputePolyErrors(const Ygda_BaseData* from, const Ygda_BaseData* to,
                               const Yfga_Polynomial* p, Ygda_BaseData* residuals,
                               Ygda_BaseData* rms, double* total, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yfga_ComputePolyErrors";
  if (const char16_t* why = sc::yfga::problem(p)) {
    e.fail(origin, __LINE__, nullptr, why);
    return -1;
  }
  if (!sc::ygda::isPoints(to) || !sc::ygda::isPoints(from) || to->columns != from->columns ||
      from->columns == 0) {
    e.fail(origin, __LINE__, nullptr,
           u"Points must be non-empty 2 x n f64 matrices of the same size");
    return -1;
  }
  const std::size_t n = static_cast<std::size_t>(from->columns);
  if (residuals && (!sc::ygda::isPoints(residuals) || residuals->columns != from->columns)) {
    e.fail(origin, __LINE__, nullptr, u"The residuals must be a 2 x %d f64 matrix", from->columns);
    return -1;
  }
  if (rms &&
      (!sc::ygda::isF64(rms, 1, 1) || static_cast<long long>(rms->rows) * rms->columns < 2)) {
    e.fail(origin, __LINE__, nullptr, u"The RMS must be a 2 x 1 f64 matrix");
    return -1;
  }
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    std::vector<double> gx(n), gy(n);
    sc::yfga::evaluate(*p, sc::ygda::row(from, 0), sc::ygda::row(from, 1), gx.data(), gy.data(), n);
    const double* tx = sc::ygda::row(to, 0);
    const double* ty = sc::ygda::row(to, 1);
    double sx = 0, sy = 0;
    for (std::size_t i = 0; i < n; ++i) {
      gx[i] -= tx[i];
      gy[i] -= ty[i];
      sx += gx[i] * gx[i];
      sy += gy[i] * gy[i];
    }
    if (residuals) {
      std::copy(gx.begin(), gx.end(), sc::ygda::row(residuals, 0));
      std::copy(gy.begin(), gy.end(), sc::ygda::row(residuals, 1));
    }
    // Residuals are fitted minus target; the RMS of each axis and the total
    // RMS of the distances.  The RMS record may be 2 x 1 or 1 x 2.
    const double dn = static_cast<double>(n);
    if (rms) {
      const bool column = rms->rows >= 2;
      ygda_BaseDataSetElement(rms, 0, 0, std::sqrt(sx / dn));
      ygda_BaseDataSetElement(rms, column ? 1 : 0, column ? 0 : 1, std::sqrt(sy / dn));
    }
    if (total) *total = std::sqrt((sx + sy) / dn);
    return 0;
  });
}

}  // extern "C"
