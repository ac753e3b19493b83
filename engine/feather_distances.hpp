// Squared distances from pixels to the feather lines, indexed by segment.
//
// The reference (shortestDistSq) runs every segment of a line for every
// pixel: its cost grows with the line's vertices.  Here each line's segments
// are boxed once per polygon and searched through a tree of runs (chords
// with their deviations).  A line of up to kGlobal segments keeps per block
// the segments whose box comes nearer to the block than a bound on every
// pixel's result, and grows its tree over them; a longer one grows its tree
// once (the per-block rebuild would cost more than the search) and keeps
// per block the runs that come that near:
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
  // The line's segments and their boxes, and for a long line its tree:
  // level 0 runs of kFan consecutive segments, each level above runs of kFan
  // runs below, each run seen as its chord and the farthest it strays from
  // it.  cap: the squared distance at and beyond which the result only needs to
  // be known to be that large (infinity: never).
  void build(const Ymos_Polyline* line, double cap) {
    line_ = present(line);
    cap_ = cap;
    boxes_.clear();
    kept_.clear();
    levels_.clear();
    cut_.clear();
    warm_ = 0;
    if (!line_ || line_->npoints < 2) return;
    const Ymos_Point* p = line_->points;
    boxes_.push_back({0, 0, 0, 0});
    for (int32_t k = 1; k < line_->npoints; ++k)
      boxes_.push_back({std::min(p[k - 1].x, p[k].x), std::max(p[k - 1].x, p[k].x),
                        std::min(p[k - 1].y, p[k].y), std::max(p[k - 1].y, p[k].y)});
    // A long line gets its tree once; a shorter one per block, over the
    // segments its box test keeps (cheaper to search than a whole tree).
    global_ = line_->npoints - 1 > kGlobal;
    if (!global_) return;
    for (int32_t k = 1; k < line_->npoints; ++k) kept_.push_back(k);
    grow();
  }

  // Prepares the pixels (col0 .. col0 + w - 1, row0 .. row0 + h - 1): a
  // short line keeps the segments whose box comes nearer to the block than
  // a bound on every pixel's result, a long one the runs of its tree that
  // do: bound = (the centre's distance + the block's half-diagonal)^2, at
  // least 0.01 (the reference's early exit) and at most the cap, with a
  // margin for rounding.
  void select(int32_t col0, int32_t row0, int32_t w, int32_t h) {
    cut_.clear();
    if (!line_ || line_->npoints < 2) return;
    const double x0 = col0, x1 = static_cast<double>(col0) + (w - 1);
    const double y0 = row0, y1 = static_cast<double>(row0) + (h - 1);
    const double cx = 0.5 * (x0 + x1), cy = 0.5 * (y0 + y1);
    const double half = 0.5 * std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    if (!global_) {
      kept_.clear();
      levels_.clear();
      const double reach = std::sqrt(shortestDistSq(line_->points, line_->npoints, cx, cy)) + half;
      const double bound = margin(std::max(std::min(reach * reach, cap_), 0.01));
      const Box block{x0, x1, y0, y1};
      for (int32_t k = 1; k < line_->npoints; ++k)
        if (gap(boxes_[static_cast<size_t>(k)], block) <= bound) kept_.push_back(k);
      // A short list is run straight through.
      if (kept_.size() <= kStraight) return;
      grow();
      const size_t top = levels_.size() - 1;
      for (size_t r = 0; r < levels_[top].size(); ++r) cut_.push_back({top, r});
      return;
    }
    // The centre's distance through the whole tree (the reference's value).
    const size_t top = levels_.size() - 1;
    for (size_t r = 0; r < levels_[top].size(); ++r) cut_.push_back({top, r});
    const double reach = std::sqrt(distSq(cx, cy)) + half;
    const double bound = margin(std::max(std::min(reach * reach, cap_), 0.01));
    // Runs that lie farther from the whole block are dropped; a run is
    // replaced by its children when that drops one of them.
    std::vector<Node> from;
    from.swap(cut_);
    const double limit = std::sqrt(bound);
    const auto near = [&](const Node& n) {
      const Hull& hl = levels_[n.level][n.run];
      const double d = std::sqrt(hl.toChordSq(cx, cy)) * (1.0 - 1e-12) - hl.dev - half;
      return d <= limit;
    };
    const auto refine = [&](const auto& self, const Node& n) -> void {
      if (!near(n)) return;
      if (n.level > 0) {
        std::vector<Node> children;
        for (size_t c = n.run * kFan; c < std::min((n.run + 1) * kFan, levels_[n.level - 1].size());
             ++c)
          if (near({n.level - 1, c})) children.push_back({n.level - 1, c});
        const size_t all = std::min((n.run + 1) * kFan, levels_[n.level - 1].size()) - n.run * kFan;
        if (children.size() < all) {
          for (const Node& c : children) self(self, c);
          return;
        }
      }
      cut_.push_back(n);
    };
    for (const Node& n : from) refine(refine, n);
  }

  // shortestDistSq over the segments selected: the same candidates in the
  // same order, the same exit.  Runs that lie farther than the threshold
  // (the running best, an upper bound from the segments around the one
  // nearest the previous pixel, the cap: each at least the exit's 0.01) are
  // passed over: their candidates exceed the minimum and cannot end the
  // search either.
  double distSq(double x, double y) const {
    const Ymos_Point* points = line_->points;
    double best = (x - points[0].x) * (x - points[0].x) + (y - points[0].y) * (y - points[0].y);
    if (best <= kClose || line_->npoints < 2) return best;
    if (levels_.empty()) {
      for (const int32_t k : kept_) {
        const double c = candidate(k, x, y);
        if (c < best) {
          best = c;
          if (best <= kClose) return best;
        }
      }
      return best;
    }
    Search q{x, y, best, std::max(cap_, kClose)};
    if (warm_ > 0) {
      // Around the segment nearest the previous pixel: candidates of the
      // reference itself, so no less than its minimum, and the points of
      // the line, with a margin for rounding (a pixel may lie behind every
      // segment there).
      double u = std::numeric_limits<double>::infinity();
      const int32_t last = line_->npoints - 1;
      for (int32_t k = std::max(1, warm_ - 1); k <= std::min(last, warm_ + 1); ++k) {
        const Ymos_Point& v = points[k];
        const double dv = (x - v.x) * (x - v.x) + (y - v.y) * (y - v.y);
        u = std::min({u, candidate(k, x, y), dv * (1.0 + 1e-9) + 1e-12});
      }
      q.upper = std::min(q.upper, std::max(u, kClose));
    }
    q.update();
    for (const Node& n : cut_)
      if (visit(n.level, n.run, q)) break;
    return q.best;
  }

 private:
  static constexpr size_t kFan = 4;
  static constexpr size_t kStraight = 32;   // lists no longer than this run straight
  static constexpr int32_t kGlobal = 2048;  // lines longer than this get one tree
  static constexpr double kClose = 0.01;    // the reference's early exit
  static double margin(double v) { return v * (1.0 + 1e-9) + 1e-9; }
  struct Node {
    size_t level, run;
  };
  struct Search {
    double x, y, best, upper;
    double reach = 0.0;  // the square root of the threshold, with a margin
    void update() { reach = std::sqrt((std::min(best, upper) + 1e-12) / (1.0 - 1e-9)); }
  };
  // One run and, unless passed over, its runs below in order; true when the
  // search ended (exit).
  bool visit(size_t level, size_t run, Search& q) const {
    if (beyond(levels_[level][run], q.x, q.y, q.reach)) return false;
    if (level == 0) {
      const size_t from = run * kFan, to = std::min(from + kFan, kept_.size());
      for (size_t i = from; i < to; ++i) {
        const int32_t k = kept_[i];
        const double c = candidate(k, q.x, q.y);
        if (c < q.best) {
          q.best = c;
          warm_ = k;
          if (q.best <= kClose) return true;
          q.update();
        }
      }
      return false;
    }
    const size_t end = std::min((run + 1) * kFan, levels_[level - 1].size());
    for (size_t child = run * kFan; child < end; ++child)
      if (visit(level - 1, child, q)) return true;
    return false;
  }
  struct Box {
    double xmin, xmax, ymin, ymax;
  };
  // The squared gap between two boxes.
  static double gap(const Box& b, const Box& block) {
    const double gx = std::max({0.0, b.xmin - block.xmax, block.xmin - b.xmax});
    const double gy = std::max({0.0, b.ymin - block.ymax, block.ymin - b.ymax});
    return gx * gx + gy * gy;
  }
  // A run of segments seen from afar: the chord from its first point to
  // its last and the farthest any of its points lies from the chord.  Every
  // point of the run's segments lies within dev of the chord (the distance
  // to a segment is convex along each of them), so no candidate of the run
  // comes nearer to a pixel than its distance to the chord less dev.
  struct Hull {
    double ax, ay, vx, vy, inv;  // the chord a + t v, t in [0, 1]; inv = 1 / |v|^2 or 0
    double dev;
    double toChordSq(double x, double y) const {
      const double wx = x - ax, wy = y - ay;
      const double t = std::clamp((vx * wx + vy * wy) * inv, 0.0, 1.0);
      const double dx = wx - t * vx, dy = wy - t * vy;
      return dx * dx + dy * dy;
    }
  };
  // The run of kept segments from .. to - 1.
  Hull hull(size_t from, size_t to) const {
    const Ymos_Point* p = line_->points;
    const Ymos_Point a = p[kept_[from] - 1], b = p[kept_[to - 1]];
    const double vx = b.x - a.x, vy = b.y - a.y, vv = vx * vx + vy * vy;
    Hull h{a.x, a.y, vx, vy, vv > 0.0 ? 1.0 / vv : 0.0, 0.0};
    for (size_t i = from; i < to; ++i)
      for (int32_t v : {kept_[i] - 1, kept_[i]})
        h.dev = std::max(h.dev, std::sqrt(h.toChordSq(p[v].x, p[v].y)));
    return h;
  }
  // The tree over the kept segments.
  void grow() {
    levels_.clear();
    for (size_t span = kFan;; span *= kFan) {
      std::vector<Hull>& level = levels_.emplace_back();
      for (size_t g = 0; g < kept_.size(); g += span)
        level.push_back(hull(g, std::min(g + span, kept_.size())));
      if (level.size() <= kFan) break;
    }
  }
  // Whether no candidate of the run comes within reach (the square root of
  // the threshold, widened for rounding): its chord lies farther than reach
  // plus its deviation.
  static bool beyond(const Hull& h, double x, double y, double reach) {
    const double r = reach + h.dev;
    return h.toChordSq(x, y) * (1.0 - 1e-12) > r * r;
  }
  // The reference's candidate of segment k at (x, y), infinity where the
  // reference passes the segment over (the pixel lies behind its start).
  double candidate(int32_t k, double x, double y) const {
    const Ymos_Point& p0 = line_->points[k - 1];
    const Ymos_Point& p1 = line_->points[k];
    const double vx = p1.x - p0.x, vy = p1.y - p0.y;
    const double wx = x - p0.x, wy = y - p0.y;
    if (vx * wx + vy * wy < 0.0) return std::numeric_limits<double>::infinity();
    const double vv = vx * vx + vy * vy;
    if ((x - p1.x) * vx + (y - p1.y) * vy > 0.0 || vv == 0.0)
      return (x - p1.x) * (x - p1.x) + (y - p1.y) * (y - p1.y);
    const double cross = vx * wy - vy * wx;
    return cross * cross / vv;
  }
  const Ymos_Polyline* line_ = nullptr;
  double cap_ = std::numeric_limits<double>::infinity();
  std::vector<Box> boxes_;
  std::vector<int32_t> kept_;
  std::vector<std::vector<Hull>> levels_;
  std::vector<Node> cut_;     // the runs selected for the block, in order
  bool global_ = false;       // one tree for the line, else one per block
  mutable int32_t warm_ = 0;  // the segment nearest the last pixel asked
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
