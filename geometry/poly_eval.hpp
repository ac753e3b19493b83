// Evaluating 2-D polynomials on points, and the densification rule shared by
// point lists and regions.
#ifndef GEOMETRY_POLY_EVAL_HPP
#define GEOMETRY_POLY_EVAL_HPP

#include <cmath>
#include <vector>

#include "yfga.h"
#include "ymos_region.h"

namespace sc::geom {

// The highest order the evaluator takes (its table of powers of y).
constexpr int32_t kMaxPolyOrder = 101;
// The most points inserted into one segment.
constexpr int32_t kMaxInserted = 10;

// A polynomial's constants and coefficients read out once, evaluated in
// nested form.
class PolyEvaluator {
 public:
  // False when the polynomial is not 2-D in and out, its order is outside
  // 0..kMaxPolyOrder or its matrices are too small for its order.
  bool load(const Yfga_Polynomial* p);
  int32_t order() const { return order_; }
  void apply(Ymos_Point* pts, size_t n) const;
  Ymos_Point at(Ymos_Point p) const {
    apply(&p, 1);
    return p;
  }

 private:
  int32_t order_ = 0;
  double cx_ = 0.0, cy_ = 0.0;
  std::vector<double> ax_, ay_;  // per term
};

// The number of points inserted in a segment whose carried midpoint strays
// by d from the middle of its carried ends: none within t, else the integer
// part of sqrt(d / t), at most kMaxInserted.
inline int32_t insertedPoints(double d, double t) {
  if (!(d > t)) return 0;
  double k = std::floor(std::sqrt(d / t));
  return k >= kMaxInserted ? kMaxInserted : static_cast<int32_t>(k);
}
inline double strayOf(const Ymos_Point& mid, const Ymos_Point& a, const Ymos_Point& b) {
  return std::hypot(mid.x - (a.x + b.x) / 2.0, mid.y - (a.y + b.y) / 2.0);
}

}  // namespace sc::geom

#endif
