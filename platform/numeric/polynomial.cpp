// 2-D polynomials: records, evaluation, composition and first-order inversion.
//
// Terms run by total degree, x before y within a degree (x, y; x^2, xy, y^2;
// ...), the constants apart.  Evaluation is the hot path of every polynomial
// transform: orders 1 to 3 (nearly every fitted model) are written out in
// nested (Horner) form so that each point costs a few multiply-adds; higher
// orders nest over x of Horner forms over y.  Composition works on a dense
// form (a coefficient per power pair), multiplying out the outer
// polynomial's powers of the inner one's outputs.
#include <cmath>
#include <new>

#include "polynomial.hpp"
#include "yerr.hpp"
#include "ygda.hpp"
#include "ymsc.h"

namespace sc::yfga {

// What makes a record unusable, checked by every entry point before it reads
// coefficients: the evaluators index the matrices without further checks.
const char16_t* problem(const Yfga_Polynomial* p) {
  if (!p) return u"No polynomial";
  if (p->order < 0 || p->order > YFGA_MAX_ORDER) return u"Polynomial order outside 0 to 101";
  if (p->inputs != 2 || p->outputs != 2) return u"Only 2-D polynomials are supported";
  if (!sc::ygda::isF64(p->constants, 2, 1)) return u"The polynomial's constants are not 2 x 1 f64";
  if (p->order > 0 && !sc::ygda::isF64(p->coefficients, 2, termCount(p->order)))
    return u"The polynomial's coefficients are not 2 x T f64";
  return nullptr;
}

namespace {

// Orders 1 to 3 written out in nested form.  k and m are the coefficient rows
// of the x and y outputs, in term order: order 2 is a0 x + a1 y + a2 x^2 +
// a3 xy + a4 y^2, order 3 adds a5 x^3, a6 x^2 y, a7 x y^2, a8 y^3.
void evaluate1(const double* k, const double* m, double cx, double cy, const double* xi,
               const double* yi, double* xo, double* yo, std::size_t n) {
  const double a0 = k[0], a1 = k[1], b0 = m[0], b1 = m[1];
  for (std::size_t i = 0; i < n; ++i) {
    const double x = xi[i], y = yi[i];
    xo[i] = cx + a0 * x + a1 * y;
    yo[i] = cy + b0 * x + b1 * y;
  }
}

void evaluate2(const double* k, const double* m, double cx, double cy, const double* xi,
               const double* yi, double* xo, double* yo, std::size_t n) {
  const double a0 = k[0], a1 = k[1], a2 = k[2], a3 = k[3], a4 = k[4];
  const double b0 = m[0], b1 = m[1], b2 = m[2], b3 = m[3], b4 = m[4];
  for (std::size_t i = 0; i < n; ++i) {
    const double x = xi[i], y = yi[i];
    xo[i] = cx + y * (a1 + a4 * y) + x * (a0 + a3 * y + a2 * x);
    yo[i] = cy + y * (b1 + b4 * y) + x * (b0 + b3 * y + b2 * x);
  }
}

void evaluate3(const double* k, const double* m, double cx, double cy, const double* xi,
               const double* yi, double* xo, double* yo, std::size_t n) {
  const double a0 = k[0], a1 = k[1], a2 = k[2], a3 = k[3], a4 = k[4], a5 = k[5], a6 = k[6],
               a7 = k[7], a8 = k[8];
  const double b0 = m[0], b1 = m[1], b2 = m[2], b3 = m[3], b4 = m[4], b5 = m[5], b6 = m[6],
               b7 = m[7], b8 = m[8];
  for (std::size_t i = 0; i < n; ++i) {
    const double x = xi[i], y = yi[i];
    xo[i] = cx + y * (a1 + y * (a4 + y * a8)) +
            x * (a0 + y * (a3 + y * a7) + x * (a2 + y * a6 + x * a5));
    yo[i] = cy + y * (b1 + y * (b4 + y * b8)) +
            x * (b0 + y * (b3 + y * b7) + x * (b2 + y * b6 + x * b5));
  }
}

// Any order, in nested form over x of nested forms over y:
// p = sum_i x^i q_i(y), q_i(y) = sum_j k(i + j, j) y^j.
void evaluateN(const Yfga_Polynomial& p, const double* xi, const double* yi, double* xo, double* yo,
               std::size_t n) {
  const int N = p.order;
  // q[axis][i] holds k(i + j, j) for j = N - i down to 0, laid out one after
  // the other for i = N down to 0.
  std::vector<double> q[2];
  for (int axis = 0; axis < 2; ++axis) {
    const double* k = sc::ygda::row(p.coefficients, axis);
    const double c = sc::ygda::row(p.constants, axis)[0];
    q[axis].reserve(static_cast<std::size_t>(termCount(N) + 1));
    for (int i = N; i >= 0; --i)
      for (int j = N - i; j >= 0; --j) q[axis].push_back(i + j == 0 ? c : k[termIndex(i + j, j)]);
  }
  // Per point: the inner loop runs Horner over y for one power of x, the
  // outer Horner over x of those results; `at` walks q in the order it was
  // laid out, so each coefficient is read once per point.
  const double* qx = q[0].data();
  const double* qy = q[1].data();
  for (std::size_t t = 0; t < n; ++t) {
    const double x = xi[t], y = yi[t];
    double ax = 0, ay = 0;
    std::size_t at = 0;
    for (int i = N; i >= 0; --i) {
      double sx = 0, sy = 0;
      for (int j = N - i; j >= 0; --j, ++at) {
        sx = sx * y + qx[at];
        sy = sy * y + qy[at];
      }
      ax = ax * x + sx;
      ay = ay * x + sy;
    }
    xo[t] = ax;
    yo[t] = ay;
  }
}

}  // namespace

void evaluate(const Yfga_Polynomial& p, const double* xi, const double* yi, double* xo, double* yo,
              std::size_t n) {
  const double cx = sc::ygda::row(p.constants, 0)[0];
  const double cy = sc::ygda::row(p.constants, 1)[0];
  const double* k = p.order > 0 ? sc::ygda::row(p.coefficients, 0) : nullptr;
  const double* m = p.order > 0 ? sc::ygda::row(p.coefficients, 1) : nullptr;
  switch (p.order) {
    case 0:
      for (std::size_t i = 0; i < n; ++i) {
        xo[i] = cx;
        yo[i] = cy;
      }
      break;
    case 1:
      evaluate1(k, m, cx, cy, xi, yi, xo, yo, n);
      break;
    case 2:
      evaluate2(k, m, cx, cy, xi, yi, xo, yo, n);
      break;
    case 3:
      evaluate3(k, m, cx, cy, xi, yi, xo, yo, n);
      break;
    default:
      evaluateN(p, xi, yi, xo, yo, n);
      break;
  }
}

// The product of two polynomials, every term by every term; its order is the
// sum of the orders.
Dense Dense::times(const Dense& o) const {
  Dense r(order_ + o.order_);
  for (int i = 0; i <= order_; ++i)
    for (int j = 0; i + j <= order_; ++j) {
      const double a = at(i, j);
      if (a == 0) continue;
      for (int k = 0; k <= o.order_; ++k)
        for (int l = 0; k + l <= o.order_; ++l) r.at(i + k, j + l) += a * o.at(k, l);
    }
  return r;
}

void Dense::addScaled(const Dense& o, double k) {
  for (int i = 0; i <= o.order_; ++i)
    for (int j = 0; i + j <= o.order_; ++j) at(i, j) += k * o.at(i, j);
}

Dense dense(const Yfga_Polynomial& p, int axis) {
  Dense d(p.order);
  d.at(0, 0) = sc::ygda::row(p.constants, axis)[0];
  if (p.order > 0) {
    const double* k = sc::ygda::row(p.coefficients, axis);
    for (int deg = 1; deg <= p.order; ++deg)
      for (int j = 0; j <= deg; ++j) d.at(deg - j, j) = k[termIndex(deg, j)];
  }
  return d;
}

void store(const Dense& x, const Dense& y, Yfga_Polynomial& p) {
  const Dense* axes[2] = {&x, &y};
  for (int axis = 0; axis < 2; ++axis) {
    const Dense& d = *axes[axis];
    sc::ygda::row(p.constants, axis)[0] = d.at(0, 0);
    if (p.order == 0) continue;
    double* k = sc::ygda::row(p.coefficients, axis);
    for (int deg = 1; deg <= p.order && deg <= d.order(); ++deg)
      for (int j = 0; j <= deg; ++j) k[termIndex(deg, j)] = d.at(deg - j, j);
  }
}

Yfga_Polynomial* fromDense(const Dense& x, const Dense& y, int order) {
  Yfga_Polynomial* p = yfga_BasePolynomialCreate(order, 2, 2, YGDA_F64, nullptr);
  if (p) store(x, y, *p);
  return p;
}

// f(s(p)): each term f(i, j) x^i y^j of the outer polynomial becomes
// f(i, j) sx^i sy^j.  The powers sx^a and sy^a are made once, by repeated
// products, and each term costs one product more.  The result has order
// outer * inner, the highest power that can arise.
std::pair<Dense, Dense> compose(const Dense& fx, const Dense& fy, const Dense& sx,
                                const Dense& sy) {
  const int outer = fx.order();
  // Powers of the inner outputs.
  std::vector<Dense> px(1, Dense(0)), py(1, Dense(0));
  px[0].at(0, 0) = py[0].at(0, 0) = 1.0;
  for (int a = 1; a <= outer; ++a) {
    px.push_back(px[a - 1].times(sx));
    py.push_back(py[a - 1].times(sy));
  }
  std::pair<Dense, Dense> r(Dense(outer * sx.order()), Dense(outer * sx.order()));
  for (int i = 0; i <= outer; ++i)
    for (int j = 0; i + j <= outer; ++j) {
      if (fx.at(i, j) == 0 && fy.at(i, j) == 0) continue;
      const Dense term = px[i].times(py[j]);
      r.first.addScaled(term, fx.at(i, j));
      r.second.addScaled(term, fy.at(i, j));
    }
  return r;
}

}  // namespace sc::yfga

extern "C" {

int32_t yfga_PolynomialTermCount(int32_t order) {
  if (order < 0 || order > YFGA_MAX_ORDER) return -1;
  return sc::yfga::termCount(order);
}

Yfga_Polynomial* yfga_BasePolynomialCreate(int32_t order, int32_t inputs, int32_t outputs,
                                           int32_t pixelType, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yfga_BasePolynomialCreate";
  if (order < 0 || order > YFGA_MAX_ORDER) {
    e.fail(origin, __LINE__, nullptr, u"Polynomial order %d is outside 0 to %d", order,
           static_cast<int32_t>(YFGA_MAX_ORDER));
    return nullptr;
  }
  if (inputs != 2 || outputs != 2) {
    e.fail(origin, __LINE__, nullptr, u"Only 2-D polynomials are supported (%d in, %d out)", inputs,
           outputs);
    return nullptr;
  }
  if (pixelType != YGDA_F64) {
    e.fail(origin, __LINE__, nullptr, u"Polynomials hold f64 values, not pixel type %d", pixelType);
    return nullptr;
  }
  auto* p = static_cast<Yfga_Polynomial*>(ymsc_HeapCalloc(1, sizeof(Yfga_Polynomial)));
  if (!p) {
    e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  p->order = order;
  p->inputs = 2;
  p->outputs = 2;
  Yerr_ErrorReport* cause = nullptr;
  // Constants are 2 x 1 (one per output); coefficients 2 x T, T the terms of
  // degree 1 to order.  A polynomial of order 0 has no coefficient matrix.
  p->constants = ygda_BaseDataCreate(2, 1, YGDA_F64, 1, 0, &cause);
  if (p->constants && order > 0)
    p->coefficients = ygda_BaseDataCreate(2, sc::yfga::termCount(order), YGDA_F64, 1, 0, &cause);
  if (!p->constants || (order > 0 && !p->coefficients)) {
    yfga_PolynomialDelete(p);
    e.fail(origin, __LINE__, cause, u"Unable to create the polynomial's matrices");
    return nullptr;
  }
  return p;
}

Yfga_Polynomial* yfga_PolyCreate2DIdentity(int32_t, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  Yfga_Polynomial* p = yfga_BasePolynomialCreate(1, 2, 2, YGDA_F64, &cause);
  if (!p) {
    e.fail(u"yfga_PolyCreate2DIdentity", __LINE__, cause, u"Unable to create the polynomial");
    return nullptr;
  }
  sc::ygda::row(p->coefficients, 0)[0] = 1.0;
  sc::ygda::row(p->coefficients, 1)[1] = 1.0;
  return p;
}

Yfga_Polynomial* yfga_PolynomialCopy(const Yfga_Polynomial* p, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (const char16_t* why = sc::yfga::problem(p)) {
    e.fail(u"yfga_PolynomialCopy", __LINE__, nullptr, why);
    return nullptr;
  }
  auto* c = static_cast<Yfga_Polynomial*>(ymsc_HeapCalloc(1, sizeof(Yfga_Polynomial)));
  if (!c) {
    e.fail(u"yfga_PolynomialCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  *c = *p;
  c->constants = nullptr;
  c->coefficients = nullptr;
  Yerr_ErrorReport* cause = nullptr;
  c->constants = ygda_BaseDataCopy(p->constants, 0, &cause);
  if (c->constants && p->coefficients)
    c->coefficients = ygda_BaseDataCopy(p->coefficients, 0, &cause);
  if (!c->constants || (p->coefficients && !c->coefficients)) {
    yfga_PolynomialDelete(c);
    e.fail(u"yfga_PolynomialCopy", __LINE__, cause, u"Unable to copy the polynomial");
    return nullptr;
  }
  return c;
}

void yfga_PolynomialDelete(Yfga_Polynomial* p) {
  if (!p) return;
  ygda_BaseDataDelete(p->constants);
  ygda_BaseDataDelete(p->coefficients);
  ymsc_HeapFree(p);
}

int32_t yfga_PolyTransCoords(const Ygda_BaseData* in, Ygda_BaseData* out, const Yfga_Polynomial* p,
                             int32_t, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yfga_PolyTransCoords";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (const char16_t* why = sc::yfga::problem(p)) {
      e.fail(origin, __LINE__, nullptr, why);
      return -1;
    }
    if (!sc::ygda::isPoints(in) || !sc::ygda::isPoints(out) || out->columns != in->columns) {
      e.fail(origin, __LINE__, nullptr, u"Points must be 2 x n f64 matrices of the same size");
      return -1;
    }
    sc::yfga::evaluate(*p, sc::ygda::row(in, 0), sc::ygda::row(in, 1), sc::ygda::row(out, 0),
                       sc::ygda::row(out, 1), static_cast<std::size_t>(in->columns));
    return 0;
  });
}

Yfga_Polynomial* yfga_PolynomialComposition(const Yfga_Polynomial* first,
                                            const Yfga_Polynomial* second, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yfga_PolynomialComposition";
  const char16_t* why = sc::yfga::problem(first);
  if (!why) why = sc::yfga::problem(second);
  if (why) {
    e.fail(origin, __LINE__, nullptr, why);
    return nullptr;
  }
  const int order = first->order * second->order;
  if (order > YFGA_MAX_ORDER) {
    e.fail(origin, __LINE__, nullptr, u"The composed order %d is above %d", order,
           static_cast<int32_t>(YFGA_MAX_ORDER));
    return nullptr;
  }
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yfga_Polynomial* {
    const auto [rx, ry] =
        sc::yfga::compose(sc::yfga::dense(*first, 0), sc::yfga::dense(*first, 1),
                          sc::yfga::dense(*second, 0), sc::yfga::dense(*second, 1));
    Yfga_Polynomial* r = sc::yfga::fromDense(rx, ry, order);
    if (!r) e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return r;
  });
}

Yfga_Polynomial* yfga_PolynomialInvert(const Yfga_Polynomial* p, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yfga_PolynomialInvert";
  if (const char16_t* why = sc::yfga::problem(p)) {
    e.fail(origin, __LINE__, nullptr, why);
    return nullptr;
  }
  if (p->order != 1) {
    e.fail(origin, __LINE__, nullptr, u"Only first-order polynomials can be inverted, not order %d",
           p->order);
    return nullptr;
  }
  const double* k = sc::ygda::row(p->coefficients, 0);
  const double* m = sc::ygda::row(p->coefficients, 1);
  const double a = k[0], b = k[1], c = sc::ygda::row(p->constants, 0)[0];
  const double d = m[0], f0 = m[1], f = sc::ygda::row(p->constants, 1)[0];
  // The inverse of x' = a x + b y + c, y' = d x + f0 y + f by Cramer's rule.
  // Singular means a determinant lost in the rounding of its two products:
  // within 1e-12 of their size (about 4 digits above double rounding), a test
  // that does not depend on the units of the coordinates.
  const double det = a * f0 - b * d;
  if (!std::isfinite(det) || std::fabs(det) <= 1e-12 * (std::fabs(a * f0) + std::fabs(b * d))) {
    e.fail(origin, __LINE__, nullptr, u"The polynomial is singular");
    return nullptr;
  }
  Yerr_ErrorReport* cause = nullptr;
  Yfga_Polynomial* r = yfga_BasePolynomialCreate(1, 2, 2, YGDA_F64, &cause);
  if (!r) {
    e.fail(origin, __LINE__, cause, u"Unable to create the polynomial");
    return nullptr;
  }
  const double A = f0 / det, B = -b / det, D = -d / det, E = a / det;
  double* rk = sc::ygda::row(r->coefficients, 0);
  double* rm = sc::ygda::row(r->coefficients, 1);
  rk[0] = A;
  rk[1] = B;
  rm[0] = D;
  rm[1] = E;
  sc::ygda::row(r->constants, 0)[0] = -(A * c + B * f);
  sc::ygda::row(r->constants, 1)[0] = -(D * c + E * f);
  return r;
}

}  // extern "C"
