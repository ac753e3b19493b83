// The tile test of the smoothing pass: whether a tile properly meets the
// buffer, for many tiles of one buffer.
#ifndef ENGINE_SMOOTHING_INTERNAL_HPP
#define ENGINE_SMOOTHING_INTERNAL_HPP

#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "ymos_region.h"

namespace sc::eng {

// Items by bucket of y: each item, a y range, is in every bucket its range
// meets, so the items whose range holds a given y all lie in y's bucket.
// One bucket per item, at most 4096, over the items' span.
class YBuckets {
 public:
  YBuckets() = default;
  explicit YBuckets(const std::vector<std::pair<double, double>>& ranges);
  size_t buckets() const { return first_.empty() ? 0 : first_.size() - 1; }
  // Where y lies in bucket heights from the span's start.
  double position(double y) const { return std::floor((y - y0_) / cell_); }
  // The bucket of y; below the span the first, above it the last.
  size_t bucketOf(double y) const;
  std::span<const int32_t> bucket(size_t k) const {
    return {items_.data() + first_[k], first_[k + 1] - first_[k]};
  }

 private:
  double y0_ = 0.0, cell_ = 1.0;
  std::vector<size_t> first_;  // bucket k: items_[first_[k]] up to items_[first_[k + 1]]
  std::vector<int32_t> items_;
};

// ymos_RectProperIntersectWithRegion for the tiles of a pass, the same
// answer with less work: a boolean of independent tests (the region's box,
// then per polygon whose box meets the tile five probe points inside the
// polygon or an arc meeting the tile), so they may run in any order and
// skip what cannot hold.  An arc whose box does not properly meet the tile
// has no point strictly inside it and no segment whose box properly meets
// it, so it is not tried.  The probes lie on three rows per row of tiles;
// for each row and polygon the boundary is read once: its vertices and
// level edges on the row and its crossings of the row, each crossing by the
// point-in-polygon test's own arithmetic, and a probe on the row is then on
// the boundary (inside) when it equals a vertex or a crossing or lies on a
// level edge, else inside when an odd number of crossings lie on either
// side.  A region without boxes, or with a coordinate that is not finite,
// takes the plain test.  The region must outlive this and stay unchanged.
class TileMeets {
 public:
  explicit TileMeets(const Ymos_Region* region);
  // ymos_RectProperIntersectWithRegion(rect, region) != 0.
  bool meets(const double* rect);
  // ymos_PointInsidePoly(&p, &region->polygons[polygon]) != 0.
  bool inside(const Ymos_Point& p, int32_t polygon);

 private:
  struct Span {
    const Ymos_Arc* arc;
    double xmin, ymin, xmax, ymax;
  };
  // One polygon's boundary on the row y.
  struct Row {
    int32_t polygon;
    double y;
    std::vector<double> vertices, crossings;  // sorted
    std::vector<std::pair<double, double>> level;
  };
  const Row& row(double y, int32_t polygon);
  // A polygon's segments as forEachSegment gives them, by bucket of y: a
  // row reads only its bucket's.
  struct RowIndex {
    std::vector<std::pair<Ymos_Point, Ymos_Point>> segs;
    YBuckets buckets;
  };

  const Ymos_Region* region_;
  bool plain_ = true;
  std::vector<std::vector<Span>> arcs_;
  std::vector<RowIndex> index_;
  std::vector<Row> rows_;
};

}  // namespace sc::eng

#endif
