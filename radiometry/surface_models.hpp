// The four colour-balancing surfaces, each as a small value type over its
// parameter block, and the table slots written once over any of them.
//
// A model gives its value S(x, y) at a point and, for the appliers that walk
// a rectangle row by row, splits it into a term of the row (computed once
// per row) and the rest per pixel; both ways give the same arithmetic as the
// formula written out.
#ifndef SC_SURFACE_MODELS_HPP
#define SC_SURFACE_MODELS_HPP

#include <cmath>
#include <type_traits>

#include "ymos_colour_balance.h"

namespace sc::rad {

// S = scale * (dx^2 + axis_ratio * dy^2) + offset.
struct Parabolic {
  static constexpr int kCount = YMOS_PARABOLIC_PARAM_COUNT;
  double cx, cy, offset, scale, ratio;
  explicit Parabolic(const double* p)
      : cx(p[0]), cy(p[1]), offset(p[2]), scale(p[3]), ratio(p[4]) {}
  double rowTerm(double y) const {
    const double dy = y - cy;
    return ratio * dy * dy;
  }
  double at(double x, double row) const {
    const double dx = x - cx;
    return scale * (dx * dx + row) + offset;
  }
  // v += at(x, row) on vectors of doubles, the same operations lane by lane.
  template <typename V>
  [[gnu::always_inline]] void addAt(V& v, const V& x, double row) const {
    const V dx = x - cx;
    v = v + (scale * (dx * dx + row) + offset);
  }
  double operator()(double x, double y) const { return at(x, rowTerm(y)); }
};

// S = constant - exp(scale * (dx^2 + axis_ratio * dy^2) + offset).
struct Exponential {
  static constexpr int kCount = YMOS_EXPONENTIAL_PARAM_COUNT;
  double cx, cy, offset, scale, constant, ratio;
  explicit Exponential(const double* p)
      : cx(p[0]), cy(p[1]), offset(p[2]), scale(p[3]), constant(p[4]), ratio(p[6]) {}
  double rowTerm(double y) const {
    const double dy = y - cy;
    return ratio * dy * dy;
  }
  double at(double x, double row) const {
    const double dx = x - cx;
    return constant - std::exp(scale * (dx * dx + row) + offset);
  }
  double operator()(double x, double y) const { return at(x, rowTerm(y)); }
};

// S = offset + scale_x * x + scale_y * y.
struct Linear {
  static constexpr int kCount = YMOS_LINEAR_PARAM_COUNT;
  double offset, sx, sy;
  explicit Linear(const double* p) : offset(p[0]), sx(p[1]), sy(p[2]) {}
  double rowTerm(double y) const { return offset + sy * y; }
  double at(double x, double row) const { return row + sx * x; }
  template <typename V>
  [[gnu::always_inline]] void addAt(V& v, const V& x, double row) const {
    v = v + (row + sx * x);
  }
  double operator()(double x, double y) const { return offset + sx * x + sy * y; }
};

// S = scale * sqrt(dx^2 + axis_ratio * dy^2) + offset.
struct Conic {
  static constexpr int kCount = YMOS_CONIC_PARAM_COUNT;
  double cx, cy, offset, scale, ratio;
  explicit Conic(const double* p) : cx(p[0]), cy(p[1]), offset(p[2]), scale(p[3]), ratio(p[4]) {}
  double rowTerm(double y) const {
    const double dy = y - cy;
    return ratio * dy * dy;
  }
  double at(double x, double row) const {
    const double dx = x - cx;
    return scale * std::sqrt(dx * dx + row) + offset;
  }
  double operator()(double x, double y) const { return at(x, rowTerm(y)); }
};

// Whether a model's value in a row can be computed on vectors of doubles.
template <typename S>
constexpr bool kVectorSurface = std::is_same_v<S, Parabolic> || std::is_same_v<S, Linear>;

// The method table of a model (slot 0 left to the caller).
Ymos_SurfaceMethodTable methodTableOf(int32_t method);
// The number of values in a model's parameter block, or 0 out of range.
int parameterCount(int32_t method);

}  // namespace sc::rad

#endif
