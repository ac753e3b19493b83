// Squared distances from pixels to the feather lines, indexed by segment.
//
// The reference (shortestDistSq) runs every segment of a line for every
// pixel: its cost grows with the line's vertices.  Here each line's segments
// are boxed once per polygon and searched through a tree of runs (chords
// with their deviations).  A line of up to kGlobal segments keeps per block
// the segments whose box comes nearer to the block than a bound on every
// pixel's result, and grows its tree over them; a longer one, or one made
// of a few straight stretches, grows its tree once (the per-block rebuild
// would cost more than the search) and keeps per block the runs that come
// that near:
//   bound = (the centre's distance + the block's half-diagonal)^2, at least
//   0.01 (the reference's early exit), and at most the line's cap, a squared
//   distance beyond which the weight no longer looks at the value;
// with a margin for rounding.  Per pixel the kept segments run in their
// original order from the first point's distance with the same early exit.
// A dropped segment's candidate exceeds the bound, so it can neither lower
// the minimum nor trigger the exit: below the cap the result is the
// reference's bit for bit, and at or beyond it both are at least the cap.
//
// The tree's leaves are the kept segments, except where a stretch of them
// follows its chord within kStraightDev and moves steadily along it (a
// polygon side densified, say): such a stretch is one leaf, searched
// directly.  Along the chord a segment lies no nearer to a pixel than the
// gap between the pixel's foot and the segment's stretch of the chord,
// beside the pixel's distance from the chord less the deviation, so only
// the segments whose stretch comes within reach of the foot are tried,
// found from the stretches (sorted) and taken in the line's order.  The
// line then comes within the pixel's distance from the chord plus the
// deviation, a threshold known before any candidate.  A block of a line
// made of few such items keeps a short list of those near it and searches
// each pixel over that list alone, skipping the tree.
//
// The blends ask a row's pixels in turn, and sixteen pixels of the row are
// searched at once (four to a vector where the processor has AVX2): a tree
// in one walk, each pixel with its own threshold and best, taken at first
// from the segment its neighbours found nearest; a short list of segments
// each segment once for all sixteen; a block's short list of items with each
// pixel's segment at its foot found and tried for the sixteen together.
#ifndef ENGINE_FEATHER_DISTANCES_HPP
#define ENGINE_FEATHER_DISTANCES_HPP

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernels.hpp"
#include "radiometry_internal.hpp"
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
  // vectors: the lanes' search in AVX2 (where the processor has it; the
  // plain form gives the same values).
  void build(const Ymos_Polyline* line, double cap, bool vectors = sc::rad::haveAvx2Fma()) {
    line_ = present(line);
    cap_ = cap;
    boxes_.clear();
    kept_.clear();
    levels_.clear();
    cut_.clear();
    warm_ = 0;
    cached_ = 0;
    nearCount_ = 0;
    if (!line_ || line_->npoints < 2) return;
    const Ymos_Point* p = line_->points;
    boxes_.push_back({0, 0, 0, 0});
    for (int32_t k = 1; k < line_->npoints; ++k)
      boxes_.push_back({std::min(p[k - 1].x, p[k].x), std::max(p[k - 1].x, p[k].x),
                        std::min(p[k - 1].y, p[k].y), std::max(p[k - 1].y, p[k].y)});
    // A long line gets its tree once; a shorter one per block, over the
    // segments its box test keeps (cheaper to search than a whole tree),
    // unless it is a few straight stretches: then its blocks take their
    // short lists from the items of one tree (chooseDirect) rather than
    // find the same stretches again for each block.
    avx2_ = vectors;
    global_ = line_->npoints - 1 > kGlobal;
    if (!global_ && line_->npoints - 1 <= static_cast<int32_t>(kStraight)) return;
    for (int32_t k = 1; k < line_->npoints; ++k) kept_.push_back(k);
    grow();
    if (!global_ && !straight_.empty() && items_.size() <= kDirectItems) global_ = true;
    if (global_) return;
    kept_.clear();
    levels_.clear();
    items_.clear();
    straight_.clear();
  }

  // Prepares the pixels (col0 .. col0 + w - 1, row0 .. row0 + h - 1): a
  // short line keeps the segments whose box comes nearer to the block than
  // a bound on every pixel's result, a long one the runs of its tree that
  // do: bound = (the centre's distance + the block's half-diagonal)^2, at
  // least 0.01 (the reference's early exit) and at most the cap, with a
  // margin for rounding.
  void select(int32_t col0, int32_t row0, int32_t w, int32_t h) {
    cut_.clear();
    direct_.clear();
    cached_ = 0;
    firstColumn_ = col0;
    lastColumn_ = static_cast<double>(col0) + (w - 1);
    column_.assign(static_cast<size_t>(std::max(w, 0)), 0);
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
      chooseDirect(cx, cy, half);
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
    chooseDirect(cx, cy, half);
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

  // distSq at (x, y), a pixel of the block selected, with the pixels to
  // its right: kLanes pixels of a row are searched at once (distSqLanes)
  // and the others kept for the next calls of the row.
  double distSqInRow(double x, double y) const {
    if (!line_ || line_->npoints < 2) return distSq(x, y);
    // The pixels computed ahead run from cachedX_[0] in steps of 1.
    if (const double i = x - cachedX_[0]; y == cachedY_ && i >= 0.0 && i < cached_) {
      const auto l = static_cast<int32_t>(i);
      if (cachedX_[l] == x) return cachedValue_[l];
    }
    return searchRow(x, y);
  }

  // distSq of n (1 .. kLanes) pixels (xs[l], y) of the block selected, each
  // the reference's bit for bit: one walk of the tree, a run passed over
  // only when it lies beyond every pixel's threshold (a pixel whose search
  // has ended takes no further part).  A pixel's threshold and its running
  // best are its own, so each pixel meets the same candidates that decide
  // its value as in distSq.  Without a tree, the block's short list
  // (distSqDirect) or its kept segments (distSq) for each pixel, in AVX2
  // for all at once (directAvx2, listAvx2: the same values).
  void distSqLanes(const double* xs, int32_t n, double y, double* out) const {
    if (!direct_.empty() || levels_.empty()) {
#if defined(__x86_64__)
      if (avx2_) {
        if (direct_.empty())
          listAvx2(xs, n, y, out);
        else
          directAvx2(xs, n, y, out);
        return;
      }
#endif
      for (int32_t l = 0; l < n; ++l)
        out[l] = direct_.empty() ? distSq(xs[l], y) : distSqDirect(xs[l], y);
      return;
    }
    const Ymos_Point* points = line_->points;
    Lanes q;
    q.y = y;
    const int32_t last = line_->npoints - 1;
    // Each pixel's guesses of its nearest segment: along a row the nearest
    // segment of the last pixel and the run of the last pixels' nearest
    // segments carried on; on a new row the nearest segment found in the
    // same column on the row before, else the one of the last pixel asked.
    const bool sameRow = nearCount_ > 0 && nearY_ == y;
    const int32_t lastNear = nearCount_ > 0 ? near_[nearCount_ - 1] : warm_;
    double slope = 0.0;
    if (sameRow && nearCount_ > 1 && nearX_[nearCount_ - 1] != nearX_[0])
      slope = (near_[nearCount_ - 1] - near_[0]) / (nearX_[nearCount_ - 1] - nearX_[0]);
    // At segment g: its candidate, the reference's own, so no less than its
    // minimum, and its end point, with a margin for rounding (a pixel may
    // lie behind the segment; the reference's value is at most the
    // distance to any point of the line).
    const auto around = [&](int32_t g, double x) {
      const Ymos_Point& v = points[g];
      const double dv = (x - v.x) * (x - v.x) + (y - v.y) * (y - v.y);
      return std::min(candidate(g, x, y), dv * (1.0 + 1e-9) + 1e-12);
    };
    for (int32_t l = 0; l < kLanes; ++l) {
      const double x = xs[std::min(l, n - 1)];
      q.x[l] = x;
      q.best[l] = (x - points[0].x) * (x - points[0].x) + (y - points[0].y) * (y - points[0].y);
      q.upper[l] = std::max(cap_, kClose);
      q.nearest[l] = 0;
      if (l >= n || q.best[l] <= kClose) continue;
      q.alive |= 1u << l;
      int32_t first = lastNear, second = 0;
      if (sameRow) {
        const double g = lastNear + slope * (x - nearX_[nearCount_ - 1]);
        second = static_cast<int32_t>(std::clamp(g, 0.0, static_cast<double>(last)));
      } else if (const int32_t* c = columnOf(x); c && *c > 0) {
        first = *c;
      }
      double u = first > 0 ? around(first, x) : std::numeric_limits<double>::infinity();
      if (second > 0 && second != first) u = std::min(u, around(second, x));
      q.upper[l] = std::min(q.upper[l], std::max(u, kClose));
    }
    for (int32_t l = 0; l < kLanes; ++l) q.update(l);
    if (q.alive != 0) {
#if defined(__x86_64__)
      if (avx2_)
        searchAvx2(q);
      else
#endif
        searchLanes<PlainLanes>(q);
    }
    nearCount_ = 0;
    for (int32_t l = 0; l < n; ++l) {
      out[l] = q.best[l];
      if (int32_t* c = columnOf(xs[l])) *c = q.nearest[l];
      if (q.nearest[l] > 0) {
        near_[nearCount_] = q.nearest[l];
        nearX_[nearCount_++] = xs[l];
      }
    }
    nearY_ = y;
  }

 private:
  // An item of the tree: the kept segments from .. to - 1, one segment or a
  // straight stretch (its entry of straight_).
  struct Item {
    size_t from, to;
    int32_t straight;
  };
  // A straight stretch: its chord from (ax, ay) along the unit vector
  // (ux, uy), the farthest its points lie from the chord's line, and its
  // kept segments from .. to - 1, whose stretches of the chord run from
  // begin_[i] to end_[i], each starting where the last one ended or beyond.
  struct Straight {
    double ax, ay, ux, uy, dev;
    size_t from, to;
    double a0, a1;   // where its first stretch begins and its last ends
    double perUnit;  // segments per unit of chord, on average
    double size;     // its length and how far it lies from 0, for the rounding slack
  };
  // The lanes of distSqInRow: x and the pixels after it, none past the
  // block (apart, so that the straight lists' path stays small).
  [[gnu::noinline]] double searchRow(double x, double y) const {
    int32_t n = 0;
    for (int32_t l = 0; l < kLanes; ++l) {
      const double xl = x + l;
      if (l > 0 && xl > lastColumn_) break;
      cachedX_[n++] = xl;
    }
    distSqLanes(cachedX_, n, y, cachedValue_);
    cached_ = n;
    cachedY_ = y;
    return cachedValue_[0];
  }
  static constexpr size_t kFan = 4;
  static constexpr size_t kStraight = 32;   // lists no longer than this run straight
  static constexpr int32_t kGlobal = 2048;  // lines longer than this get one tree
  static constexpr double kClose = 0.01;    // the reference's early exit
  // The farthest (pixels) a run searched directly may stray from its chord:
  // the stretch tried grows as the square root of it.
  static constexpr double kStraightDev = 1e-4;
  static constexpr size_t kMinStretch = 16;  // the fewest segments of a straight stretch
  // Lines of at most kDirectItems items may give a block a short list, of
  // at most kDirectMax items.
  static constexpr size_t kDirectItems = 64, kDirectMax = 8;
  static double margin(double v) { return v * (1.0 + 1e-9) + 1e-9; }
  // A threshold from a distance d the line is known to come within: the
  // reference's minimum is at most d^2 but for rounding, so at most this
  // (never below the exit's 0.01, the least any threshold may be).  Each d
  // is a foot's distance from a chord plus the stretch's deviation and the
  // foot's slack (footOn: 1e-12 of the coordinates' and the stretch's
  // sizes), a thousand times more than the rounding of the reference's
  // candidate there can take, so the relative margin may be slight: it
  // sets the width of the window tried about a foot (a wider one makes far
  // pixels walk windows of several segments of a densified side).
  static constexpr double kGrow = 1.0 + 1e-12;
  static double within(double d) { return std::max(d * d * kGrow + 1e-12, kClose); }
  struct Node {
    size_t level, run;
  };
  struct Search {
    double x, y, best, upper;
    double reach = 0.0;  // the square root of a threshold, with a margin
    double redo = 0.0;   // a running best below this narrows the reach again
    // A reach from an earlier, larger threshold passes fewer runs over but
    // stays sound, so it is narrowed only when the best has fallen well
    // below the threshold it was taken from (a square root per step would
    // lie on the search's critical path).
    void update() {
      const double t = std::min(best, upper);
      reach = std::sqrt(t * (1.0 + 2e-9) + 1e-12);
      redo = 0.25 * t;
    }
  };
  // A pixel seen from a straight stretch's chord: how far along it its foot
  // lies, how far off the chord's line it is, and a slack for rounding (some thousand times it).
  struct Foot {
    double s, h, slack;
  };
  static Foot footOn(const Straight& st, double x, double y) {
    const double wx = x - st.ax, wy = y - st.ay;
    return {wx * st.ux + wy * st.uy, std::abs(wx * st.uy - wy * st.ux),
            1e-12 * (std::abs(wx) + std::abs(wy) + st.size)};
  }
  // The candidates of one item in the line's order, those beyond reach
  // passed over; true when the search ended (exit).
  bool searchItem(const Item& it, Search& q) const {
    bool ended = false;
    const auto tryK = [&](int32_t k) {
      const double c = candidate(k, q.x, q.y);
      if (c < q.best) {
        q.best = c;
        warm_ = k;
        if (q.best <= kClose) {
          ended = true;
          return false;
        }
        if (q.best < q.redo) q.update();
      }
      return true;
    };
    if (it.straight < 0) {
      tryK(kept_[it.from]);
      return ended;
    }
    const Straight& st = straight_[static_cast<size_t>(it.straight)];
    alongStraight(
        st, footOn(st, q.x, q.y), q.reach,
        [&](double d) {
          if (const double u = within(d); u < q.upper) {
            q.upper = u;
            q.reach = std::min(q.reach, reachWithin(d));
            q.redo = 0.25 * std::min(q.best, q.upper);
          }
          return q.reach;
        },
        tryK);
    return ended;
  }
  // One run and, unless passed over, its runs below in order; true when the
  // search ended (exit).
  bool visit(size_t level, size_t run, Search& q) const {
    if (beyond(levels_[level][run], q.x, q.y, q.reach)) return false;
    if (level == 0) {
      const size_t from = run * kFan, to = std::min(from + kFan, items_.size());
      for (size_t i = from; i < to; ++i)
        if (searchItem(items_[i], q)) return true;
      return false;
    }
    const size_t end = std::min((run + 1) * kFan, levels_[level - 1].size());
    for (size_t child = run * kFan; child < end; ++child)
      if (visit(level - 1, child, q)) return true;
    return false;
  }
  static constexpr int32_t kLanes = 16;  // a multiple of 4 (the vectors' width)
  // The entry of column_ for a pixel at x, null off the block's columns.
  int32_t* columnOf(double x) const {
    const double i = x - firstColumn_;
    if (!(i >= 0.0 && i < static_cast<double>(column_.size())) || i != std::floor(i))
      return nullptr;
    return &column_[static_cast<size_t>(i)];
  }
  // The searches of up to kLanes pixels of one row, as Search for each.
  struct Lanes {
    alignas(32) double x[kLanes];
    alignas(32) double best[kLanes];
    alignas(32) double reach[kLanes] = {};
    double y, upper[kLanes], redo[kLanes] = {};
    int32_t nearest[kLanes];
    uint32_t alive = 0;  // bit l: pixel l's search goes on
    void update(int32_t l) {
      const double t = std::min(best[l], upper[l]);
      reach[l] = std::sqrt(t * (1.0 + 2e-9) + 2e-12);
      redo[l] = 0.25 * t;
    }
  };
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
  // A better candidate c of segment k for pixel l.
  static void improve(Lanes& q, int32_t l, double c, int32_t k) {
    q.best[l] = c;
    q.nearest[l] = k;
    if (c <= kClose)
      q.alive &= ~(1u << l);
    else if (c < q.redo[l])
      q.update(l);
  }
  // The lanes' operations one pixel at a time.
  struct PlainLanes {
    // The pixels (bit l) that a run may come within reach of: those whose
    // distance to its chord is at most their reach plus its deviation
    // (widened for rounding).
    static uint32_t near(const Hull& h, const Lanes& q) {
      uint32_t in = 0;
      for (int32_t l = 0; l < kLanes; ++l) {
        const double r = q.reach[l] + h.dev;
        in |= static_cast<uint32_t>(h.toChordSq(q.x[l], q.y) * (1.0 - 1e-12) <= r * r) << l;
      }
      return in;
    }
    // Segment k's candidates for the pixels in mask.
    static void segment(const SegmentIndex& s, int32_t k, Lanes& q, uint32_t mask) {
      for (int32_t l = 0; l < kLanes; ++l)
        if (mask & (1u << l)) {
          const double c = s.candidate(k, q.x[l], q.y);
          if (c < q.best[l]) improve(q, l, c, k);
        }
    }
  };
#if defined(__x86_64__)
  // The same four pixels at a time.  The run test only passes runs over, so
  // it need not round as the plain one does; the candidates are the plain
  // ones' operations in the same order (no fused operations), so the same
  // values bit for bit, both sides of each choice computed and one kept.
  struct Avx2Lanes {
    __attribute__((target("avx2"))) static uint32_t near(const Hull& h, const Lanes& q) {
      const __m256d wy = _mm256_set1_pd(q.y - h.ay);
      const __m256d vx = _mm256_set1_pd(h.vx), vy = _mm256_set1_pd(h.vy);
      uint32_t in = 0;
      for (int32_t o = 0; o < kLanes; o += 4) {
        const __m256d wx = _mm256_sub_pd(_mm256_load_pd(q.x + o), _mm256_set1_pd(h.ax));
        __m256d t = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(vx, wx), _mm256_mul_pd(vy, wy)),
                                  _mm256_set1_pd(h.inv));
        t = _mm256_min_pd(_mm256_max_pd(t, _mm256_setzero_pd()), _mm256_set1_pd(1.0));
        const __m256d dx = _mm256_sub_pd(wx, _mm256_mul_pd(t, vx));
        const __m256d dy = _mm256_sub_pd(wy, _mm256_mul_pd(t, vy));
        const __m256d d = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
        const __m256d r = _mm256_add_pd(_mm256_load_pd(q.reach + o), _mm256_set1_pd(h.dev));
        const __m256d le = _mm256_cmp_pd(_mm256_mul_pd(d, _mm256_set1_pd(1.0 - 1e-12)),
                                         _mm256_mul_pd(r, r), _CMP_LE_OQ);
        in |= static_cast<uint32_t>(_mm256_movemask_pd(le)) << o;
      }
      return in;
    }
    __attribute__((target("avx2"))) static void segment(const SegmentIndex& s, int32_t k, Lanes& q,
                                                        uint32_t mask) {
      const Ymos_Point& p0 = s.line_->points[k - 1];
      const Ymos_Point& p1 = s.line_->points[k];
      const __m256d ax = _mm256_set1_pd(p0.x), ay = _mm256_set1_pd(p0.y);
      const __m256d bx = _mm256_set1_pd(p1.x), by = _mm256_set1_pd(p1.y);
      const __m256d y = _mm256_set1_pd(q.y);
      alignas(32) double cs[kLanes];
      uint32_t better = 0;
      for (int32_t o = 0; o < kLanes; o += 4) {
        const __m256d c = candidates(ax, ay, bx, by, _mm256_load_pd(q.x + o), y);
        better |= static_cast<uint32_t>(
                      _mm256_movemask_pd(_mm256_cmp_pd(c, _mm256_load_pd(q.best + o), _CMP_LT_OQ)))
                  << o;
        _mm256_store_pd(cs + o, c);
      }
      better &= mask;
      if (better == 0) return;
      for (int32_t l = 0; l < kLanes; ++l)
        if (better & (1u << l)) improve(q, l, cs[l], k);
    }
  };
  __attribute__((target("avx2"), flatten)) void searchAvx2(Lanes& q) const {
    searchLanes<Avx2Lanes>(q);
  }
  // The reference's candidates (candidate()) of four segments from (ax, ay)
  // to (bx, by) at four pixels (x, y), a lane each: its operations in its
  // order (no fused operations), so the same values bit for bit, every
  // case computed and the reference's one kept.
  __attribute__((target("avx2"))) static __m256d candidates(__m256d ax, __m256d ay, __m256d bx,
                                                            __m256d by, __m256d x, __m256d y) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d vx = _mm256_sub_pd(bx, ax), vy = _mm256_sub_pd(by, ay);
    const __m256d wx = _mm256_sub_pd(x, ax), wy = _mm256_sub_pd(y, ay);
    const __m256d ex = _mm256_sub_pd(x, bx), ey = _mm256_sub_pd(y, by);
    const __m256d behind = _mm256_cmp_pd(
        _mm256_add_pd(_mm256_mul_pd(vx, wx), _mm256_mul_pd(vy, wy)), zero, _CMP_LT_OQ);
    const __m256d vv = _mm256_add_pd(_mm256_mul_pd(vx, vx), _mm256_mul_pd(vy, vy));
    const __m256d past =
        _mm256_or_pd(_mm256_cmp_pd(_mm256_add_pd(_mm256_mul_pd(ex, vx), _mm256_mul_pd(ey, vy)),
                                   zero, _CMP_GT_OQ),
                     _mm256_cmp_pd(vv, zero, _CMP_EQ_OQ));
    const __m256d end = _mm256_add_pd(_mm256_mul_pd(ex, ex), _mm256_mul_pd(ey, ey));
    const __m256d cross = _mm256_sub_pd(_mm256_mul_pd(vx, wy), _mm256_mul_pd(vy, wx));
    const __m256d perp = _mm256_div_pd(_mm256_mul_pd(cross, cross), vv);
    const __m256d c = _mm256_blendv_pd(perp, end, past);
    return _mm256_blendv_pd(c, _mm256_set1_pd(std::numeric_limits<double>::infinity()), behind);
  }
  // The row searches below hold a row's kLanes pixels four to a vector.
  static constexpr int kQuads = kLanes / 4;
  using Quads = __m256d[kQuads];
  // The pixels (xs[l], y), l < n (1 .. kLanes), the lanes past n repeating
  // the last.
  __attribute__((target("avx2"))) static void pixels(const double* xs, int32_t n, Quads& x) {
    alignas(32) double v[kLanes];
    for (int32_t l = 0; l < kLanes; ++l) v[l] = xs[std::min(l, n - 1)];
    for (int q = 0; q < kQuads; ++q) x[q] = _mm256_load_pd(v + 4 * q);
  }
  __attribute__((target("avx2"))) static void results(const Quads& best, int32_t n, double* out) {
    alignas(32) double v[kLanes];
    for (int q = 0; q < kQuads; ++q) _mm256_store_pd(v + 4 * q, best[q]);
    std::copy(v, v + n, out);
  }
  // The bits of the lanes of masks m.
  __attribute__((target("avx2"))) static uint32_t bits(const Quads& m) {
    uint32_t b = 0;
    for (int q = 0; q < kQuads; ++q)
      b |= static_cast<uint32_t>(_mm256_movemask_pd(m[q])) << (4 * q);
    return b;
  }
  // The first point's squared distance from the pixels, as the reference
  // computes it, and the lanes whose search goes on (above the exit's 0.01).
  __attribute__((target("avx2"))) void start(const Quads& x, double y, Quads& best,
                                             Quads& live) const {
    const Ymos_Point& p = line_->points[0];
    const double dy = y - p.y;
    for (int q = 0; q < kQuads; ++q) {
      const __m256d dx = _mm256_sub_pd(x[q], _mm256_set1_pd(p.x));
      best[q] = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_set1_pd(dy * dy));
      live[q] = _mm256_cmp_pd(best[q], _mm256_set1_pd(kClose), _CMP_NLE_UQ);
    }
  }
  // Candidates c taken by the live lanes whose value they lower; a lane
  // whose value falls to the exit's 0.01 leaves live.  The reference's step.
  __attribute__((target("avx2"))) static void take(__m256d c, __m256d& best, __m256d& live) {
    const __m256d better = _mm256_and_pd(_mm256_cmp_pd(c, best, _CMP_LT_OQ), live);
    best = _mm256_blendv_pd(best, c, better);
    live = _mm256_andnot_pd(
        _mm256_and_pd(better, _mm256_cmp_pd(c, _mm256_set1_pd(kClose), _CMP_LE_OQ)), live);
  }
  // Segment k's candidates at the row's pixels, taken by the live lanes.
  __attribute__((target("avx2"))) void takeSegment(int32_t k, const Quads& x, double y, Quads& best,
                                                   Quads& live) const {
    const Ymos_Point& a = line_->points[k - 1];
    const Ymos_Point& b = line_->points[k];
    const __m256d ax = _mm256_set1_pd(a.x), ay = _mm256_set1_pd(a.y);
    const __m256d bx = _mm256_set1_pd(b.x), by = _mm256_set1_pd(b.y), ys = _mm256_set1_pd(y);
    for (int q = 0; q < kQuads; ++q) take(candidates(ax, ay, bx, by, x[q], ys), best[q], live[q]);
  }
  // distSq of up to kLanes pixels of a row over a short list of segments
  // (no tree): each segment once for all of them, the lanes whose search
  // has ended left out.
  __attribute__((target("avx2"))) void listAvx2(const double* xs, int32_t n, double y,
                                                double* out) const {
    Quads x, best, live;
    pixels(xs, n, x);
    start(x, y, best, live);
    for (const int32_t k : kept_) {
      if (bits(live) == 0) break;
      takeSegment(k, x, y, best, live);
    }
    results(best, n, out);
  }
  // Per stretch, the pixels' feet: along the chord, off its line and the
  // slack (footOn's), a lane each.
  struct Feet {
    Quads s, h, slack;
  };
  // distSqDirect of up to kLanes pixels of a row: the stretches' feet and
  // the thresholds for all at once, then the items in order (stretchAvx2).
  // Each pixel meets the same candidates in the same order as in
  // distSqDirect, so its value is that one's bit for bit.
  __attribute__((target("avx2"))) void directAvx2(const double* xs, int32_t n, double y,
                                                  double* out) const {
    const Ymos_Point* p = line_->points;
    const __m256d ys = _mm256_set1_pd(y), close = _mm256_set1_pd(kClose);
    const __m256d sign = _mm256_set1_pd(-0.0);
    Quads x, best, live;
    pixels(xs, n, x);
    start(x, y, best, live);
    if (bits(live) == 0) return results(best, n, out);
    const size_t count = direct_.size();
    Feet feet[kDirectMax];
    Quads upper, d;
    for (int q = 0; q < kQuads; ++q) {
      upper[q] = _mm256_set1_pd(std::max(cap_, kClose));
      d[q] = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    }
    for (size_t j = 0; j < count; ++j) {
      const Straight* st = directStretch_[j];
      if (!st) continue;
      const __m256d wy = _mm256_set1_pd(y - st->ay);
      const __m256d ux = _mm256_set1_pd(st->ux), uy = _mm256_set1_pd(st->uy);
      const __m256d a0 = _mm256_set1_pd(st->a0), a1 = _mm256_set1_pd(st->a1);
      const __m256d dev = _mm256_set1_pd(st->dev), size = _mm256_set1_pd(st->size);
      // Off the chord the nearer end point's distance bounds the result.
      const Ymos_Point& e0 = p[kept_[st->from] - 1];
      const Ymos_Point& e1 = p[kept_[st->to - 1]];
      Feet& f = feet[j];
      for (int q = 0; q < kQuads; ++q) {
        const __m256d wx = _mm256_sub_pd(x[q], _mm256_set1_pd(st->ax));
        f.s[q] = _mm256_add_pd(_mm256_mul_pd(wx, ux), _mm256_mul_pd(wy, uy));
        f.h[q] =
            _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_mul_pd(wx, uy), _mm256_mul_pd(wy, ux)));
        f.slack[q] = _mm256_mul_pd(
            _mm256_set1_pd(1e-12),
            _mm256_add_pd(_mm256_add_pd(_mm256_andnot_pd(sign, wx), _mm256_andnot_pd(sign, wy)),
                          size));
        const __m256d before = _mm256_cmp_pd(f.s[q], a0, _CMP_LT_OQ);
        const __m256d on = _mm256_and_pd(_mm256_cmp_pd(f.s[q], a0, _CMP_GE_OQ),
                                         _mm256_cmp_pd(f.s[q], a1, _CMP_LE_OQ));
        const __m256d h = _mm256_add_pd(_mm256_add_pd(f.h[q], dev), f.slack[q]);
        d[q] = _mm256_blendv_pd(d[q], _mm256_min_pd(h, d[q]), on);
        const __m256d ex = _mm256_blendv_pd(_mm256_set1_pd(e1.x), _mm256_set1_pd(e0.x), before);
        const __m256d ey = _mm256_blendv_pd(_mm256_set1_pd(e1.y), _mm256_set1_pd(e0.y), before);
        const __m256d dx = _mm256_sub_pd(x[q], ex), dy = _mm256_sub_pd(ys, ey);
        const __m256d dv = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
        const __m256d bound = _mm256_max_pd(
            close,
            _mm256_add_pd(_mm256_mul_pd(dv, _mm256_set1_pd(1.0 + 1e-9)), _mm256_set1_pd(1e-12)));
        upper[q] = _mm256_blendv_pd(_mm256_min_pd(bound, upper[q]), upper[q], on);
      }
    }
    // The square of the reach, as distSqDirect takes it.
    Quads reach2;
    for (int q = 0; q < kQuads; ++q) {
      const __m256d u = _mm256_max_pd(
          close, _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(d[q], d[q]), _mm256_set1_pd(kGrow)),
                               _mm256_set1_pd(1e-12)));
      const __m256d narrow = _mm256_and_pd(_mm256_cmp_pd(u, upper[q], _CMP_LE_OQ),
                                           _mm256_cmp_pd(u, best[q], _CMP_LT_OQ));
      const __m256d r = _mm256_max_pd(
          _mm256_set1_pd(0.1 + 1e-9),
          _mm256_add_pd(_mm256_mul_pd(d[q], _mm256_set1_pd(kGrow)), _mm256_set1_pd(1e-11)));
      const __m256d loose =
          _mm256_add_pd(_mm256_mul_pd(_mm256_min_pd(u, _mm256_min_pd(upper[q], best[q])),
                                      _mm256_set1_pd(1.0 + 2e-9)),
                        _mm256_set1_pd(1e-12));
      reach2[q] = _mm256_blendv_pd(loose, _mm256_mul_pd(r, r), narrow);
    }
    for (size_t j = 0; j < count; ++j) {
      if (bits(live) == 0) break;
      const Straight* st = directStretch_[j];
      if (st) {
        stretchAvx2(*st, feet[j], x, y, reach2, best, live);
        continue;
      }
      takeSegment(kept_[items_[direct_[j]].from], x, y, best, live);
    }
    results(best, n, out);
  }
  // One stretch of the short list for the row's pixels, as distSqDirect's
  // forWindow for each.  Each pixel's segment at its foot is guessed from
  // the stretches' spread and kept where the ends around it show it to be
  // firstEndingAt's answer (the first whose stretch ends at the foot or
  // beyond, else the last); where it is all the window holds (forWindow's rule)
  // the candidates of those segments are taken four at once, and any other
  // pixel in reach walks its window alone.
  __attribute__((target("avx2"))) void stretchAvx2(const Straight& st, const Feet& f,
                                                   const Quads& x, double y, const Quads& reach2,
                                                   Quads& best, Quads& live) const {
    const __m256d zero = _mm256_setzero_pd(), ys = _mm256_set1_pd(y);
    const __m256d dev = _mm256_set1_pd(st.dev), a0 = _mm256_set1_pd(st.a0);
    const __m256d perUnit = _mm256_set1_pd(st.perUnit);
    const __m256d span = _mm256_set1_pd(static_cast<double>(st.to - st.from - 1));
    const auto from = static_cast<int32_t>(st.from), last = static_cast<int32_t>(st.to - 1);
    Quads room;
    uint32_t in = 0;
    alignas(16) int32_t at[kLanes];
    for (int q = 0; q < kQuads; ++q) {
      const __m256d off =
          _mm256_max_pd(zero, _mm256_sub_pd(_mm256_sub_pd(f.h[q], dev), f.slack[q]));
      const __m256d off2 = _mm256_mul_pd(off, off);
      room[q] = _mm256_sub_pd(reach2[q], off2);
      in |= static_cast<uint32_t>(_mm256_movemask_pd(
                _mm256_and_pd(live[q], _mm256_cmp_pd(off2, reach2[q], _CMP_LE_OQ))))
            << (4 * q);
      const __m256d guess = _mm256_min_pd(_mm256_mul_pd(_mm256_sub_pd(f.s[q], a0), perUnit), span);
      _mm_store_si128(
          reinterpret_cast<__m128i*>(at + 4 * q),
          _mm_add_epi32(_mm_set1_epi32(from), _mm256_cvttpd_epi32(_mm256_and_pd(
                                                  guess, _mm256_cmp_pd(f.s[q], a0, _CMP_GT_OQ)))));
    }
    if (in == 0) return;
    uint32_t sole = 0;
    alignas(32) double ss[kLanes], sl[kLanes], rooms[kLanes];
    for (int q = 0; q < kQuads; ++q) {
      const int32_t* i = at + 4 * q;
      // Per lane the ends around its guess (those beyond the stretch's
      // first or last segment are another's, never looked at).
      __m256d around[4];
      const double* b = bounds_.data();
      transpose({_mm256_loadu_pd(b + 2 * i[0]), _mm256_loadu_pd(b + 2 * i[1]),
                 _mm256_loadu_pd(b + 2 * i[2]), _mm256_loadu_pd(b + 2 * i[3])},
                around);
      const __m256d endBefore = around[0], endAt = around[2], beginAfter = around[3];
      const __m128i iv = _mm_load_si128(reinterpret_cast<const __m128i*>(i));
      const __m256d first = wide(_mm_cmpeq_epi32(iv, _mm_set1_epi32(from)));
      const __m256d final = wide(_mm_cmpeq_epi32(iv, _mm_set1_epi32(last)));
      const __m256d right =
          _mm256_and_pd(_mm256_or_pd(final, _mm256_cmp_pd(endAt, f.s[q], _CMP_GE_OQ)),
                        _mm256_or_pd(first, _mm256_cmp_pd(endBefore, f.s[q], _CMP_LT_OQ)));
      const __m256d more =
          _mm256_or_pd(_mm256_andnot_pd(first, back(f.s[q], f.slack[q], endBefore, room[q])),
                       _mm256_andnot_pd(final, on(f.s[q], f.slack[q], beginAfter, room[q])));
      sole |= static_cast<uint32_t>(_mm256_movemask_pd(_mm256_andnot_pd(more, right))) << (4 * q);
      _mm256_store_pd(ss + 4 * q, f.s[q]);
      _mm256_store_pd(sl + 4 * q, f.slack[q]);
      _mm256_store_pd(rooms + 4 * q, room[q]);
    }
    sole &= in;
    if (sole != 0) {
      const Ymos_Point* p = line_->points;
      for (int q = 0; q < kQuads; ++q) {
        const uint32_t mine = (sole >> (4 * q)) & 15u;
        if (mine == 0) continue;
        // Each lane's segment, its two points (four doubles in a row),
        // turned into the four coordinates a lane each.
        const Ymos_Point* s[4];
        for (int l = 0; l < 4; ++l) s[l] = &p[kept_[static_cast<size_t>(at[4 * q + l])] - 1];
        __m256d c[4];
        transpose({_mm256_loadu_pd(&s[0]->x), _mm256_loadu_pd(&s[1]->x), _mm256_loadu_pd(&s[2]->x),
                   _mm256_loadu_pd(&s[3]->x)},
                  c);
        const __m256d where = laneMask(mine);
        __m256d sub = _mm256_and_pd(live[q], where);
        take(candidates(c[0], c[1], c[2], c[3], x[q], ys), best[q], sub);
        live[q] = _mm256_or_pd(_mm256_andnot_pd(where, live[q]), sub);
      }
    }
    const uint32_t walk = in & ~sole;
    if (walk == 0) return;
    alignas(32) double xl[kLanes], bs[kLanes], lv[kLanes];
    for (int q = 0; q < kQuads; ++q) {
      _mm256_store_pd(xl + 4 * q, x[q]);
      _mm256_store_pd(bs + 4 * q, best[q]);
      _mm256_store_pd(lv + 4 * q, live[q]);
    }
    for (int l = 0; l < kLanes; ++l) {
      if (!(walk & (1u << l))) continue;
      bool ended = false;
      forWindow(st, Foot{ss[l], 0.0, sl[l]}, rooms[l], [&](int32_t k) {
        const double c = candidate(k, xl[l], y);
        if (c < bs[l]) {
          bs[l] = c;
          ended = bs[l] <= kClose;
        }
        return !ended;
      });
      if (ended) lv[l] = 0.0;
    }
    for (int q = 0; q < kQuads; ++q) {
      best[q] = _mm256_load_pd(bs + 4 * q);
      live[q] = _mm256_load_pd(lv + 4 * q);
    }
  }
  // Four rows of four doubles into four columns.
  __attribute__((target("avx2"))) static void transpose(const __m256d (&r)[4], __m256d (&c)[4]) {
    const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]), t1 = _mm256_unpackhi_pd(r[0], r[1]);
    const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]), t3 = _mm256_unpackhi_pd(r[2], r[3]);
    c[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    c[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    c[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    c[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
  }
  // A lane mask from 32-bit lane masks, and from the bits of four lanes.
  __attribute__((target("avx2"))) static __m256d wide(__m128i m) {
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(m));
  }
  __attribute__((target("avx2"))) static __m256d laneMask(uint32_t b) {
    return wide(_mm_cmpgt_epi32(
        _mm_and_si128(_mm_set1_epi32(static_cast<int32_t>(b)), _mm_setr_epi32(1, 2, 4, 8)),
        _mm_setzero_si128()));
  }
  // forWindow's tests, a lane each: whether a segment whose stretch ends at
  // e (back) or begins at b (on) lies within reach of the foot at s.
  __attribute__((target("avx2"))) static __m256d back(__m256d s, __m256d slack, __m256d e,
                                                      __m256d room) {
    const __m256d g = _mm256_max_pd(_mm256_setzero_pd(), _mm256_sub_pd(_mm256_sub_pd(s, e), slack));
    return _mm256_cmp_pd(_mm256_mul_pd(g, g), room, _CMP_LE_OQ);
  }
  __attribute__((target("avx2"))) static __m256d on(__m256d s, __m256d slack, __m256d b,
                                                    __m256d room) {
    const __m256d g = _mm256_max_pd(_mm256_setzero_pd(), _mm256_sub_pd(_mm256_sub_pd(b, s), slack));
    return _mm256_cmp_pd(_mm256_mul_pd(g, g), room, _CMP_LE_OQ);
  }
#endif
  // The lanes' walk of the tree: the runs selected in order, each run's
  // runs below in order (a stack, deepest first), a run passed over for
  // the pixels it lies beyond (and its runs below with it), candidates in
  // the line's order; it ends when every pixel's search has.
  template <typename Ops>
  void searchLanes(Lanes& q) const {
    struct Frame {
      size_t level, run;
      uint32_t mask;
    };
    // One frame per run tested: at most three siblings waiting per level
    // and the run at hand (levels: fewer than 16 for any int32_t count).
    Frame stack[64];
    for (const Node& n : cut_) {
      int32_t top = 0;
      const uint32_t first = Ops::near(levels_[n.level][n.run], q) & q.alive;
      if (first != 0) stack[top++] = {n.level, n.run, first};
      while (top > 0) {
        const Frame f = stack[--top];
        const uint32_t mask = f.mask & q.alive;
        if (mask == 0) continue;
        if (f.level == 0) {
          const size_t from = f.run * kFan, to = std::min(from + kFan, items_.size());
          for (size_t i = from; i < to; ++i) {
            const Item& it = items_[i];
            if (it.straight < 0) {
              Ops::segment(*this, kept_[it.from], q, mask & q.alive);
            } else {
              const Straight& run = straight_[static_cast<size_t>(it.straight)];
              const uint32_t in = mask & q.alive;
              for (int32_t l = 0; l < kLanes; ++l) {
                if (!(in & (1u << l))) continue;
                alongStraight(
                    run, footOn(run, q.x[l], q.y), q.reach[l],
                    [&](double d) {
                      if (const double u = within(d); u < q.upper[l]) {
                        q.upper[l] = u;
                        q.update(l);
                      }
                      return q.reach[l];
                    },
                    [&](int32_t k) {
                      const double c = candidate(k, q.x[l], q.y);
                      if (c < q.best[l]) improve(q, l, c, k);
                      return (q.alive & (1u << l)) != 0;
                    });
              }
            }
            if (q.alive == 0) return;
          }
          continue;
        }
        const std::vector<Hull>& below = levels_[f.level - 1];
        const size_t from = f.run * kFan, to = std::min(from + kFan, below.size());
        for (size_t c = to; c-- > from;) {
          const uint32_t in = Ops::near(below[c], q) & mask;
          if (in != 0) stack[top++] = {f.level - 1, c, in};
        }
      }
    }
  }
  // The run of items from .. to - 1: its chord from the first item's first
  // point to the last item's last, and how far its points stray from it at
  // most (a straight item's points lie within its deviation of its own
  // chord, so within that beside the farther end of its chord).
  Hull hull(size_t from, size_t to) const {
    const Ymos_Point* p = line_->points;
    const Ymos_Point a = p[kept_[items_[from].from] - 1], b = p[kept_[items_[to - 1].to - 1]];
    const double vx = b.x - a.x, vy = b.y - a.y, vv = vx * vx + vy * vy;
    Hull h{a.x, a.y, vx, vy, vv > 0.0 ? 1.0 / vv : 0.0, 0.0};
    for (size_t i = from; i < to; ++i) {
      const Item& it = items_[i];
      const double extra = it.straight < 0 ? 0.0 : straight_[static_cast<size_t>(it.straight)].dev;
      for (int32_t v : {kept_[it.from] - 1, kept_[it.to - 1]})
        h.dev = std::max(h.dev, std::sqrt(h.toChordSq(p[v].x, p[v].y)) + extra);
    }
    return h;
  }
  // The tree over the kept segments: its items first (straight stretches
  // and single segments, in order), then its levels.
  void grow() {
    levels_.clear();
    items_.clear();
    straight_.clear();
    begin_.assign(kept_.size(), 0.0);
    end_.assign(kept_.size(), 0.0);
    for (size_t i = 0; i < kept_.size();) {
      const size_t to = straightFrom(i);
      if (to > i) {
        items_.push_back({i, to, static_cast<int32_t>(straight_.size() - 1)});
        i = to;
      } else {
        items_.push_back({i, i + 1, -1});
        ++i;
      }
    }
    // The ends around each segment in one row, so that four lie together.
    bounds_.assign(2 * kept_.size() + 2, 0.0);
    for (size_t i = 0; i < kept_.size(); ++i) {
      bounds_[2 * i + 1] = begin_[i];
      bounds_[2 * i + 2] = end_[i];
    }
    for (size_t span = kFan;; span *= kFan) {
      std::vector<Hull>& level = levels_.emplace_back();
      for (size_t g = 0; g < items_.size(); g += span)
        level.push_back(hull(g, std::min(g + span, items_.size())));
      if (level.size() <= kFan) break;
    }
  }
  // Whether the kept segments from .. to - 1 make a straight stretch; if so
  // their stretches are filled in and st describes them.
  bool straightOver(size_t from, size_t to, Straight& st) {
    const Ymos_Point* p = line_->points;
    const Ymos_Point a = p[kept_[from] - 1], b = p[kept_[to - 1]];
    const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    if (!(len > 0.0) || !std::isfinite(len)) return false;
    st = {a.x, a.y, (b.x - a.x) / len, (b.y - a.y) / len, 0.0, from, to, 0.0, 0.0, 0.0, 0.0};
    double last = -std::numeric_limits<double>::infinity();
    for (size_t i = from; i < to; ++i)
      for (const int32_t v : {kept_[i] - 1, kept_[i]}) {
        const double wx = p[v].x - st.ax, wy = p[v].y - st.ay;
        const double along = wx * st.ux + wy * st.uy;
        st.dev = std::max(st.dev, std::abs(wx * st.uy - wy * st.ux));
        if (!(along >= last) || !(st.dev <= kStraightDev)) return false;
        last = along;
        (v == kept_[i] ? end_ : begin_)[i] = along;
      }
    st.a0 = begin_[from];
    st.a1 = end_[to - 1];
    st.perUnit = st.a1 > st.a0 ? static_cast<double>(to - from) / (st.a1 - st.a0) : 0.0;
    st.size = st.a1 - st.a0 + std::abs(st.a0) + std::abs(st.ax) + std::abs(st.ay) + 1.0;
    return true;
  }
  // The end of the longest straight stretch found from kept segment i (at
  // least kMinStretch segments long; its entry appended to straight_), or i
  // when there is none: lengths doubled while they stay straight, then
  // halved between the last straight one and the first that is not.
  size_t straightFrom(size_t i) {
    const size_t n = kept_.size();
    Straight st{};
    if (n - i < kMinStretch || !straightOver(i, i + kMinStretch, st)) return i;
    size_t good = kMinStretch, bad = 0;
    while (good < n - i) {
      const size_t next = std::min(2 * good, n - i);
      if (!straightOver(i, i + next, st)) {
        bad = next;
        break;
      }
      good = next;
    }
    if (bad != 0)
      while (bad - good > 1) {
        const size_t mid = good + (bad - good) / 2;
        (straightOver(i, i + mid, st) ? good : bad) = mid;
      }
    straightOver(i, i + good, st);
    straight_.push_back(st);
    return i + good;
  }
  // The first of a straight stretch's segments whose stretch of the chord
  // ends at v or beyond (its last when none does): a guess from the
  // stretches' spread, a few steps from it, else a binary search.
  size_t firstEndingAt(const Straight& st, double v) const {
    const size_t from = st.from, to = st.to;
    size_t i = from;
    if (v > st.a0)
      i = from + static_cast<size_t>(
                     std::min((v - st.a0) * st.perUnit, static_cast<double>(to - from - 1)));
    const double* end = end_.data();
    int32_t steps = 0;
    if (end[i] < v) {
      while (i < to && end[i] < v && steps++ < 8) ++i;
      if (i < to && end[i] < v)
        i = static_cast<size_t>(std::lower_bound(end + i, end + to, v) - end);
    } else {
      while (i > from && end[i - 1] >= v && steps++ < 8) --i;
      if (i > from && end[i - 1] >= v)
        i = static_cast<size_t>(std::lower_bound(end + from, end + i, v) - end);
    }
    return std::min(i, to - 1);
  }
  // Calls tryK(k) for the kept segments k of a straight stretch that may come
  // within reach of (x, y), in the line's order, while it returns true.  A
  // segment is left out when the gap between the pixel's foot on the chord
  // and the segment's stretch, beside the pixel's distance from the chord's
  // line less the stretch's deviation, puts it beyond reach; the distances
  // and stretches are widened for rounding, far more than it can take.
  // First, when the foot lies on the chord, narrow(d) is told that the line
  // comes within d of the pixel (the foot is within the deviation of a point
  // of the stretch); it may lower the threshold to that and gives the reach
  // to use (a guess of the nearest segment a pixel or so off along a
  // densified side would leave a window of a dozen segments).
  template <typename Narrow, typename Try>
  void alongStraight(const Straight& st, const Foot& f, double reach, Narrow&& narrow,
                     Try&& tryK) const {
    const double off = std::max(f.h - st.dev - f.slack, 0.0);
    if (off > reach) return;
    if (f.s >= st.a0 && f.s <= st.a1) reach = std::min(reach, narrow(f.h + st.dev + f.slack));
    if (off > reach) return;
    forWindow(st, f, reach * reach - off * off, tryK);
  }
  // Calls tryK(k) while it returns true for the kept segments k of a
  // straight stretch within reach of the pixel whose foot is f, where room
  // is reach^2 less the square of the pixel's least distance from the
  // stretch's points across the chord: segment i is within reach when (its
  // gap along the chord less the slack)^2 is at most room.  From the segment
  // at the foot back to the first such segment, then forward while they are.
  template <typename Try>
  void forWindow(const Straight& st, const Foot& f, double room, Try&& tryK) const {
    const auto before = [&](size_t i) {
      const double g = std::max(f.s - end_[i] - f.slack, 0.0);
      return g * g <= room;
    };
    const auto after = [&](size_t i) {
      const double g = std::max(begin_[i] - f.s - f.slack, 0.0);
      return g * g <= room;
    };
    size_t i = firstEndingAt(st, f.s);
    // The window runs from the first segment that passes before() to the
    // last that passes after() (the stretches are sorted, so each test
    // passes on one side of a point).  When neither neighbour of the
    // segment at the foot is in it, that segment is all there is to try
    // (tried even if it were not in the window itself: a segment beyond
    // reach can neither lower the minimum nor end the search).
    if ((i == st.from || !before(i - 1)) && (i + 1 == st.to || !after(i + 1))) {
      tryK(kept_[i]);
      return;
    }
    while (i > st.from && before(i - 1)) --i;
    for (; i < st.to && before(i) && after(i); ++i)
      if (!tryK(kept_[i])) return;
  }
  // The reach of a threshold from within(d), without a square root: the
  // square root of within(d) is at most d (1 + 5e-13) + 5e-12 for d of at
  // least 0.1, and about 0.1 below that.
  static double reachWithin(double d) { return std::max(d * kGrow + 1e-11, 0.1 + 1e-9); }
  // Chooses for the block of centre (cx, cy) and half-diagonal half whether
  // its pixels are searched over a short list of items instead of the tree
  // (a line of a few straight stretches): an item is left out when no pixel
  // of the block comes nearer to it than the bound that the item nearest
  // the centre, or the first point, sets on every pixel's result (at least
  // 0.01, at most the cap), with a margin for rounding.  Every point of an
  // item lies within its deviation of its chord, and the chord within it of
  // the item, so the chord's distance from the centre, give or take the
  // half-diagonal and the deviation, bounds the item's from every pixel.
  void chooseDirect(double cx, double cy, double half) {
    direct_.clear();
    if (items_.empty() || items_.size() > kDirectItems || straight_.empty()) return;
    const Ymos_Point* p = line_->points;
    double nearest = std::sqrt((cx - p[0].x) * (cx - p[0].x) + (cy - p[0].y) * (cy - p[0].y));
    lower_.resize(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
      const Item& it = items_[i];
      const Ymos_Point a = p[kept_[it.from] - 1], b = p[kept_[it.to - 1]];
      const double vx = b.x - a.x, vy = b.y - a.y, vv = vx * vx + vy * vy;
      const Hull chord{a.x, a.y, vx, vy, vv > 0.0 ? 1.0 / vv : 0.0, 0.0};
      const double d = std::sqrt(chord.toChordSq(cx, cy));
      const double dev = it.straight < 0 ? 0.0 : straight_[static_cast<size_t>(it.straight)].dev;
      lower_[i] = d * (1.0 - 1e-12) - half - dev;
      nearest = std::min(nearest, d * (1.0 + 1e-12) + dev);
    }
    const double reach = nearest + half;
    const double limit = std::sqrt(margin(std::max(std::min(reach * reach, cap_), kClose)));
    for (size_t i = 0; i < items_.size(); ++i)
      if (lower_[i] <= limit) direct_.push_back(i);
    if (direct_.size() > kDirectMax) direct_.clear();
    directStretch_.clear();
    for (const size_t i : direct_)
      directStretch_.push_back(
          items_[i].straight < 0 ? nullptr : &straight_[static_cast<size_t>(items_[i].straight)]);
  }
  // distSq over the block's short list: the thresholds the stretches set
  // (the foot's bound, or the nearer end point's distance where the foot
  // lies off the chord) first, then the items' candidates in order.
  // The reach is taken once: as the best falls it only grows looser.
  double distSqDirect(double x, double y) const {
    const Ymos_Point* p = line_->points;
    double best = (x - p[0].x) * (x - p[0].x) + (y - p[0].y) * (y - p[0].y);
    if (best <= kClose) return best;
    const size_t count = direct_.size();
    double upper = std::max(cap_, kClose), d = std::numeric_limits<double>::infinity();
    Foot feet[kDirectMax];
    for (size_t j = 0; j < count; ++j) {
      const Straight* st = directStretch_[j];
      if (!st) continue;
      const Foot& f = feet[j] = footOn(*st, x, y);
      if (f.s >= st->a0 && f.s <= st->a1) {
        d = std::min(d, f.h + st->dev + f.slack);
      } else {
        const Ymos_Point& e = f.s < st->a0 ? p[kept_[st->from] - 1] : p[kept_[st->to - 1]];
        const double dv = (x - e.x) * (x - e.x) + (y - e.y) * (y - e.y);
        upper = std::min(upper, std::max(dv * (1.0 + 1e-9) + 1e-12, kClose));
      }
    }
    // The square of the reach (no square root needed).
    double reach2;
    if (const double u = within(d); u <= upper && u < best) {
      const double r = reachWithin(d);
      reach2 = r * r;
    } else {
      reach2 = std::min({best, upper, u}) * (1.0 + 2e-9) + 1e-12;
    }
    bool ended = false;
    const auto tryK = [&](int32_t k) {
      const double c = candidate(k, x, y);
      if (c < best) {
        best = c;
        ended = best <= kClose;
      }
      return !ended;
    };
    for (size_t j = 0; j < count && !ended; ++j) {
      const Straight* st = directStretch_[j];
      if (!st) {
        tryK(kept_[items_[direct_[j]].from]);
        continue;
      }
      const double off = std::max(feet[j].h - st->dev - feet[j].slack, 0.0);
      if (off * off <= reach2) forWindow(*st, feet[j], reach2 - off * off, tryK);
    }
    return best;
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
  std::vector<Node> cut_;  // the runs selected for the block, in order
  std::vector<Item> items_;
  std::vector<size_t> direct_;                  // the block's short list of items, if it has one
  std::vector<const Straight*> directStretch_;  // per item of it, its stretch or null
  std::vector<double> lower_;
  std::vector<Straight> straight_;
  std::vector<double> begin_, end_;  // per kept segment, its stretch of its straight run
  // begin_ and end_ in turn after one leading 0 (and one trailing): from
  // 2 i, kept segment i's end before it, its own two ends, the next begin.
  std::vector<double> bounds_;
  bool global_ = false;       // one tree for the line, else one per block
  mutable int32_t warm_ = 0;  // the segment nearest the last pixel asked
  bool avx2_ = false;         // the lanes' search in AVX2
  // distSqInRow's pixels computed ahead, and the block's last column.
  mutable int32_t cached_ = 0;
  mutable double cachedY_ = 0.0, cachedX_[kLanes] = {}, cachedValue_[kLanes] = {};
  double firstColumn_ = 0.0, lastColumn_ = 0.0;
  // Per column of the block, the nearest segment found on the last row.
  mutable std::vector<int32_t> column_;
  // The nearest segments found for the last pixels of distSqLanes.
  mutable int32_t nearCount_ = 0, near_[kLanes] = {};
  mutable double nearX_[kLanes] = {}, nearY_ = 0.0;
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
  double edge1(double x, double y) const { return e1_.distSqInRow(x, y); }
  double edge2(double x, double y) const { return e2_.distSqInRow(x, y); }
  double piece(double x, double y) const { return pc_.distSqInRow(x, y); }

 private:
  SegmentIndex e1_, e2_, pc_;
};

}  // namespace sc::eng

#endif
