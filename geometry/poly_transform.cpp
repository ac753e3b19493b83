// Polynomials applied to points and to point matrices, with densification of
// the edges a non-linear polynomial bends.
//
// Densification: a polynomial of order 2 or more carries a straight edge to a
// curve, and carrying only the edge's ends would cut the curve's corner.  Each
// edge's midpoint is carried too; its distance d from the middle of the
// carried ends measures the bend.  The bend of a smooth curve over a chord
// falls with the square of the chord's length, so splitting the edge into
// k + 1 parts with k = floor(sqrt(d / t)) brings it to about the tolerance t.
// One inserted point is the carried midpoint itself; more are carried from
// evenly spaced points of the original edge.
#include <algorithm>
#include <array>
#include <vector>

#include "poly_eval.hpp"
#include "polynomial.hpp"
#include "region_internal.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "ymos_reprojection.h"

namespace sc::geom {

// Copies the coefficients out of the record once, so that apply() runs over
// plain arrays; false for a record it cannot use.
bool PolyEvaluator::load(const Yfga_Polynomial* p) {
  if (!p || p->inputs != 2 || p->outputs != 2 || p->order < 0 || p->order > kMaxPolyOrder)
    return false;
  if (!p->constants || p->constants->rows < 2 || p->constants->columns < 1) return false;
  order_ = p->order;
  cx_ = ygda_BaseDataGetElement(p->constants, 0, 0);
  cy_ = ygda_BaseDataGetElement(p->constants, 1, 0);
  const int terms = sc::yfga::termCount(order_);
  ax_.assign(static_cast<size_t>(terms), 0.0);
  ay_.assign(static_cast<size_t>(terms), 0.0);
  if (terms > 0) {
    const Ygda_BaseData* c = p->coefficients;
    if (!c || c->rows < 2 || c->columns < terms || !c->data) return false;
    for (int32_t t = 0; t < terms; ++t) {
      ax_[t] = ygda_BaseDataGetElement(c, 0, t);
      ay_[t] = ygda_BaseDataGetElement(c, 1, t);
    }
  }
  return true;
}

void PolyEvaluator::apply(Ymos_Point* pts, size_t n) const {
  const double* a = ax_.data();
  const double* b = ay_.data();
  switch (order_) {
    case 0:
      for (size_t i = 0; i < n; ++i) pts[i] = {cx_, cy_};
      return;
    case 1:
      for (size_t i = 0; i < n; ++i) {
        double x = pts[i].x, y = pts[i].y;
        pts[i] = {cx_ + a[0] * x + a[1] * y, cy_ + b[0] * x + b[1] * y};
      }
      return;
    case 2:
      for (size_t i = 0; i < n; ++i) {
        double x = pts[i].x, y = pts[i].y;
        pts[i] = {cx_ + x * (a[0] + a[2] * x + a[3] * y) + y * (a[1] + a[4] * y),
                  cy_ + x * (b[0] + b[2] * x + b[3] * y) + y * (b[1] + b[4] * y)};
      }
      return;
    default:
      break;
  }
  // Degrees up to 3 in nested form, over local copies of the coefficients
  // (which the points written cannot alias).
  std::array<double, 9> ka, kb;
  std::copy_n(a, 9, ka.begin());
  std::copy_n(b, 9, kb.begin());
  const double cx = cx_, cy = cy_;
  auto nested = [](double c, const std::array<double, 9>& k, double x, double y) {
    return c + x * (k[0] + x * (k[2] + k[5] * x + k[6] * y) + y * (k[3] + k[7] * y)) +
           y * (k[1] + y * (k[4] + k[8] * y));
  };
  auto cubic = [&](double x, double y) -> Ymos_Point {
    return {nested(cx, ka, x, y), nested(cy, kb, x, y)};
  };
  if (order_ == 3) {
    for (size_t i = 0; i < n; ++i) pts[i] = cubic(pts[i].x, pts[i].y);
    return;
  }
  // Then each further degree d by nested multiplication in x over the powers
  // of y.
  double ypow[kMaxPolyOrder + 1];
  for (size_t i = 0; i < n; ++i) {
    const double x = pts[i].x, y = pts[i].y;
    Ymos_Point o = cubic(x, y);
    ypow[0] = 1.0;
    for (int32_t k = 1; k <= order_; ++k) ypow[k] = ypow[k - 1] * y;
    for (int32_t d = 4; d <= order_; ++d) {
      const int base = sc::yfga::termIndex(d, 0);
      double sx = a[base], sy = b[base];
      for (int32_t k = 1; k <= d; ++k) {
        sx = sx * x + a[base + k] * ypow[k];
        sy = sy * x + b[base + k] * ypow[k];
      }
      o.x += sx;
      o.y += sy;
    }
    pts[i] = o;
  }
}

}  // namespace sc::geom

extern "C" {

void ymos_2DPolyTransPoints(const Yfga_Polynomial* polynomial, Ymos_Point* in, Ymos_Point* out,
                            int32_t count, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(u"ymos_2DPolyTransPoints", e, [&] {
    sc::geom::PolyEvaluator ev;
    if (!ev.load(polynomial) || count < 0 || (count > 0 && !in)) {
      e.fail(u"ymos_2DPolyTransPoints", __LINE__, nullptr, u"Invalid inputs");
      return;
    }
    if (out && out != in) std::copy(in, in + count, out);
    ev.apply(out ? out : in, static_cast<size_t>(count));
  });
}

Ygda_BaseData* ymos_PolyTransMatrix(const Yfga_Polynomial* polynomial, const Ygda_BaseData* points,
                                    double tolerance, int32_t closed, int32_t densify,
                                    Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_PolyTransMatrix";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Ygda_BaseData* {
    sc::geom::PolyEvaluator ev;
    if (!polynomial || polynomial->order < 1 || !ev.load(polynomial) ||
        !sc::geom::isCoordMatrix(points) || points->columns < 2) {
      e.fail(kOrigin, __LINE__, nullptr, u"Invalid inputs");
      return nullptr;
    }
    int32_t n = points->columns;
    Yerr_ErrorReport* cause = nullptr;
    if (!densify || polynomial->order == 1) {
      // A first-order polynomial keeps straight edges straight.
      sc::own::Data in(ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, &cause));
      sc::own::Data out(in ? ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, &cause)
                           : nullptr);
      if (!out) {
        e.fail(kOrigin, __LINE__, cause, u"MatrixCreate failed");
        return nullptr;
      }
      std::vector<Ymos_Point> pts = sc::geom::readMatrix(points);
      for (int32_t i = 0; i < n; ++i) {
        sc::geom::matrixX(in.get(), i) = pts[i].x;
        sc::geom::matrixY(in.get(), i) = pts[i].y;
      }
      if (yfga_PolyTransCoords(in.get(), out.get(), polynomial, 0, &cause) != 0) {
        e.fail(kOrigin, __LINE__, cause, u"PolyTransCoords failed");
        return nullptr;
      }
      return out.release();
    }
    // The tolerance is floored at 1e-7, the absolute tolerance of the
    // geometry (kTol), below which points count as one.
    double t = std::max(tolerance, 1e-7);
    std::vector<Ymos_Point> pts = sc::geom::readMatrix(points);
    bool ring = closed && n >= 3;
    int32_t edges = ring ? n : n - 1;
    // P0, M(0,1), P1, ..., P(n-1) and, for a ring, M(n-1,0), P0.
    std::vector<Ymos_Point> list;
    list.reserve(static_cast<size_t>(2 * edges + 1));
    for (int32_t e2 = 0; e2 < edges; ++e2) {
      const Ymos_Point& a = pts[e2];
      const Ymos_Point& b = pts[(e2 + 1) % n];
      list.push_back(a);
      list.push_back({(a.x + b.x) / 2.0, (a.y + b.y) / 2.0});
    }
    list.push_back(ring ? pts[0] : pts[n - 1]);
    std::vector<Ymos_Point> carried = list;
    ev.apply(carried.data(), carried.size());

    std::vector<Ymos_Point> result;
    result.reserve(static_cast<size_t>(n));
    for (int32_t k = 0; k < edges; ++k) {
      const Ymos_Point& ta = carried[2 * k];
      const Ymos_Point& tm = carried[2 * k + 1];
      const Ymos_Point& tb = carried[2 * k + 2];
      int32_t ins = sc::geom::insertedPoints(sc::geom::strayOf(tm, ta, tb), t);
      result.push_back(ta);
      if (ins == 1) {
        result.push_back(tm);
      } else if (ins >= 2) {
        const Ymos_Point& a = list[2 * k];
        const Ymos_Point& b = list[2 * k + 2];
        for (int32_t j = 1; j <= ins; ++j) {
          double f = static_cast<double>(j) / (ins + 1);
          result.push_back(ev.at({a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}));
        }
      }
    }
    // A ring ends where it starts and is stored without the repeat; an open
    // line keeps its last point.
    if (!ring) result.push_back(carried.back());
    Ygda_BaseData* out =
        sc::geom::makeMatrix(result.data(), static_cast<int32_t>(result.size()), &cause);
    if (!out) e.fail(kOrigin, __LINE__, cause, u"MatrixCreate failed");
    return out;
  });
}

}  // extern "C"
