// Squared distances from pixels to the feather lines, indexed by segment.
//
// The reference (shortestDistSq) runs every segment of a line for every
// pixel: its cost grows with the line's vertices.  Here each line's segments
// are boxed once per polygon, and per block only the segments whose box
// comes nearer to the block than a bound on every pixel's result are kept:
//   bound = (the centre's distance + the block's half-diagonal)^2, at least
//   0.01 (the reference's early exit), and at most the line's cap, a squared
//   distance beyond which the weight no longer looks at the value;
// with a margin for rounding.  Per pixel the kept segments run in their
// original order from the first point's distance with the same early exit.
// A dropped segment's candidate exceeds the bound, so it can neither lower
// the minimum nor trigger the exit: below the cap the result is the
// reference's bit for bit, and at or beyond it both are at least the cap.
#ifndef ENGINE_FEATHER_DISTANCES_HPP
#define ENGINE_FEATHER_DISTANCES_HPP

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "kernels.hpp"
#include "ymos_polyline.h"
#include "ymos_predicates.h"

namespace sc::eng {

class SegmentIndex {
 public:
  // The line's segments and their boxes; cap: the squared distance at and
  // beyond which the result only needs to be known to be that large
  // (infinity: never).
  void build(const Ymos_Polyline* line, double cap) {
    line_ = present(line);
    cap_ = cap;
    boxes_.clear();
    kept_.clear();
    if (!line_) return;
    const Ymos_Point* p = line_->points;
    boxes_.reserve(static_cast<size_t>(line_->npoints));
    boxes_.push_back({0, 0, 0, 0});
    for (int32_t k = 1; k < line_->npoints; ++k)
      boxes_.push_back({std::min(p[k - 1].x, p[k].x), std::max(p[k - 1].x, p[k].x),
                        std::min(p[k - 1].y, p[k].y), std::max(p[k - 1].y, p[k].y)});
  }

  // Keeps the segments that may matter to the pixels (col0 .. col0 + w - 1,
  // row0 .. row0 + h - 1).
  void select(int32_t col0, int32_t row0, int32_t w, int32_t h) {
    kept_.clear();
    if (!line_ || line_->npoints < 2) return;
    const double x0 = col0, x1 = static_cast<double>(col0) + (w - 1);
    const double y0 = row0, y1 = static_cast<double>(row0) + (h - 1);
    const double cx = 0.5 * (x0 + x1), cy = 0.5 * (y0 + y1);
    const double half = 0.5 * std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    const double reach = std::sqrt(shortestDistSq(line_->points, line_->npoints, cx, cy)) + half;
    double bound = std::min(reach * reach, cap_);
    bound = std::max(bound, 0.01);
    bound = bound * (1.0 + 1e-9) + 1e-9;
    for (int32_t k = 1; k < line_->npoints; ++k) {
      const Box& b = boxes_[static_cast<size_t>(k)];
      const double gx = std::max({0.0, b.xmin - x1, x0 - b.xmax});
      const double gy = std::max({0.0, b.ymin - y1, y0 - b.ymax});
      if (gx * gx + gy * gy <= bound) kept_.push_back(k);
    }
  }

  // shortestDistSq over the kept segments: the same candidates in the same
  // order, the same exit.
  double distSq(double x, double y) const {
    const Ymos_Point* points = line_->points;
    const double close = 0.01;
    double best = (x - points[0].x) * (x - points[0].x) + (y - points[0].y) * (y - points[0].y);
    if (best <= close || line_->npoints < 2) return best;
    for (const int32_t k : kept_) {
      const Ymos_Point& p0 = points[k - 1];
      const Ymos_Point& p1 = points[k];
      const double vx = p1.x - p0.x, vy = p1.y - p0.y;
      const double wx = x - p0.x, wy = y - p0.y;
      if (vx * wx + vy * wy < 0.0) continue;
      const double vv = vx * vx + vy * vy;
      double candidate;
      if ((x - p1.x) * vx + (y - p1.y) * vy > 0.0 || vv == 0.0) {
        candidate = (x - p1.x) * (x - p1.x) + (y - p1.y) * (y - p1.y);
      } else {
        const double cross = vx * wy - vy * wx;
        candidate = cross * cross / vv;
      }
      if (candidate < best) {
        best = candidate;
        if (best <= close) return best;
      }
    }
    return best;
  }

 private:
  struct Box {
    double xmin, xmax, ymin, ymax;
  };
  const Ymos_Polyline* line_ = nullptr;
  double cap_ = std::numeric_limits<double>::infinity();
  std::vector<Box> boxes_;
  std::vector<int32_t> kept_;
};

// The distances of one feather rule's lines, indexed: built once per
// polygon, selected per block.  The caps follow the weights: the edge rule's
// single edge ignores distances from D^2 on, the cutline-distance rule's
// lines from R^2 on (the piece's also below 0.1, where it is tested); the
// others need every value.
class IndexedDistances {
 public:
  void build(FeatherRule rule, const FeatherLines& l) {
    const double inf = std::numeric_limits<double>::infinity();
    double capEdges = inf, capPiece = inf;
    const bool single = (present(l.edge1) != nullptr) != (present(l.edge2) != nullptr);
    if (rule == FeatherRule::Edges && single) capEdges = l.reach * l.reach;
    if (rule == FeatherRule::CutlineDistance) {
      capEdges = l.reach * l.reach;
      capPiece = std::max(capEdges, 0.1);
    }
    e1_.build(l.edge1, capEdges);
    e2_.build(l.edge2, capEdges);
    pc_.build(l.piece, capPiece);
  }
  void select(int32_t col0, int32_t row0, int32_t w, int32_t h) {
    e1_.select(col0, row0, w, h);
    e2_.select(col0, row0, w, h);
    pc_.select(col0, row0, w, h);
  }
  double edge1(double x, double y) const { return e1_.distSq(x, y); }
  double edge2(double x, double y) const { return e2_.distSq(x, y); }
  double piece(double x, double y) const { return pc_.distSq(x, y); }

 private:
  SegmentIndex e1_, e2_, pc_;
};

}  // namespace sc::eng

#endif
