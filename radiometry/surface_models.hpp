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
#include <cstdint>
#include <memory>
#include <type_traits>

#include "yerr.hpp"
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
  // at(x, row) split once more: the term of the column, the same in every
  // row, and the rest, with the operations of at.
  double columnTerm(double x) const {
    const double dx = x - cx;
    return dx * dx;
  }
  template <typename V>
  [[gnu::always_inline]] void addFromColumn(V& v, const V& column, double row) const {
    v = v + (scale * (column + row) + offset);
  }
  double fromColumn(double column, double row) const { return scale * (column + row) + offset; }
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
  double columnTerm(double x) const { return sx * x; }
  template <typename V>
  [[gnu::always_inline]] void addFromColumn(V& v, const V& column, double row) const {
    v = v + (row + column);
  }
  double fromColumn(double column, double row) const { return row + column; }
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

// The whole-layer balancing of slot 3 for one layer, one block of its
// processed extent (columns x rows, the source's blocks of blockWidth x
// blockHeight) at a time, so that the layers of an image can be balanced
// together block by block.
class LayerBalancer {
 public:
  virtual ~LayerBalancer() = default;
  // Balances the block at (c0, r0) of w x h pixels, which lies inside the
  // extent and within one block size; false with the model's report.
  virtual bool block(int32_t c0, int32_t r0, int32_t w, int32_t h, sc::yerr::Slot& e) = 0;
  int32_t columns = 0, rows = 0, blockWidth = 0, blockHeight = 0;
};
// The balancer of an info whose slot 3 is its model's own, with what slot 3
// would be given; null when the info's table has another applier or slot 3
// would refuse at once (with its report in e for the latter).
std::unique_ptr<LayerBalancer> layerBalancer(const Ymos_CBInfo* info, Yimg_Layer* source,
                                             Yimg_Layer* destination, sc::yerr::Slot& e);

// The method table of a model (slot 0 left to the caller).
Ymos_SurfaceMethodTable methodTableOf(int32_t method);
// The number of values in a model's parameter block, or 0 out of range.
int parameterCount(int32_t method);

}  // namespace sc::rad

#endif
