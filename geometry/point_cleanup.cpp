// Point-list clean-up: cutting out self-intersection loops and repeated
// points, and thinning nearly collinear points.
//
// cleanUp walks the list from point to point.  From the current point c the
// step towards p[i] is tested against every later segment that is not its
// neighbour; the first crossing cuts the step short there and the walk goes on
// from that segment's end, so the loop between is dropped.  Steps shorter than
// kTol on both axes are not written: repeated points vanish on the way.
//
// A long list finds the later segments that can cut a step in a grid of the
// segments' boxes instead of trying every one (a list of n points costs n^2
// tests otherwise): a segment whose box lies farther from the step's than
// the tests' rounding can reach cannot pass them, and those that can are
// tried in order with the same tests, so the list comes out the same.
//
// removeRedundantPoints thins in passes until a pass removes nothing.  A pass
// takes the points in pairs (B, C) after an anchor A: when the chord A-C is no
// longer than minChord (in |dx| + |dy|) both go; when B lies within maxOffset
// of the chord A-C and between its ends, B goes; C becomes the next anchor.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <memory>
#include <new>

#include "region_internal.hpp"

namespace {

// Lists shorter than this try every later segment.
constexpr int32_t kIndexedFrom = 64;

// The segments j (from p[j - 1] to p[j]) of a list by the cells their
// boxes cover; a segment over too many cells is on a list of its own.
class SegmentGrid {
 public:
  SegmentGrid(const Ymos_Point* p, int32_t n) : p_(p), seen_(static_cast<size_t>(n), 0) {
    double xmin = p[0].x, xmax = p[0].x, ymin = p[0].y, ymax = p[0].y, total = 0.0;
    for (int32_t j = 1; j < n; ++j) {
      xmin = std::min(xmin, p[j].x);
      xmax = std::max(xmax, p[j].x);
      ymin = std::min(ymin, p[j].y);
      ymax = std::max(ymax, p[j].y);
      const double len = std::fabs(p[j].x - p[j - 1].x) + std::fabs(p[j].y - p[j - 1].y);
      longest_ = std::max(longest_, len);
      total += len;
    }
    extent_ = std::max(xmax - xmin, ymax - ymin);
    size_ = std::max({std::fabs(xmin), std::fabs(xmax), std::fabs(ymin), std::fabs(ymax)});
    cell_ = std::max(2.0 * total / (n - 1), extent_ * 1e-6);
    if (!(cell_ > 0.0) || !std::isfinite(cell_) || !std::isfinite(extent_)) {
      usable_ = false;
      return;
    }
    for (int32_t j = 1; j < n; ++j) {
      const Span s = spanOf(j);
      if ((s.cx1 - s.cx0 + 1) * (s.cy1 - s.cy0 + 1) > kMaxCells) {
        big_.push_back(j);
        continue;
      }
      for (int64_t cx = s.cx0; cx <= s.cx1; ++cx)
        for (int64_t cy = s.cy0; cy <= s.cy1; ++cy) cells_[key(cx, cy)].push_back(j);
    }
  }
  bool usable() const { return usable_; }

  // The segments j in [from, to) whose boxes come within the tests' reach
  // of the step from c by d, in order, each once (out has room for every
  // segment).
  void near(const Ymos_Point& c, const Ymos_Point& d, int32_t from, int32_t to,
            std::vector<int32_t>& out) {
    out.clear();
    ++query_;
    const double len = std::fabs(d.x) + std::fabs(d.y);
    // The tests accept a crossing whose computed parameters lie in [0, 1):
    // their rounding, over a determinant of at least 1e-7, moves the
    // crossing by far less than this from either segment.
    const double l = std::max(len, longest_);
    const double reach =
        1e-10 * (extent_ * (len + longest_) + len * longest_) * l + 1e-12 * (size_ + 1.0);
    const double x0 = std::min(c.x, c.x + d.x) - reach, x1 = std::max(c.x, c.x + d.x) + reach;
    const double y0 = std::min(c.y, c.y + d.y) - reach, y1 = std::max(c.y, c.y + d.y) + reach;
    const auto meets = [&](int32_t j) {
      if (seen_[static_cast<size_t>(j)] == query_) return false;
      seen_[static_cast<size_t>(j)] = query_;
      const Ymos_Point& a = p_[j - 1];
      const Ymos_Point& b = p_[j];
      return std::max(a.x, b.x) >= x0 && std::min(a.x, b.x) <= x1 && std::max(a.y, b.y) >= y0 &&
             std::min(a.y, b.y) <= y1;
    };
    const int64_t cx0 = cellOf(x0), cx1 = cellOf(x1), cy0 = cellOf(y0), cy1 = cellOf(y1);
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCells * kMaxCells) {
      for (int32_t j = from; j < to; ++j)
        if (meets(j)) out.push_back(j);
      return;
    }
    for (const int32_t j : big_)
      if (j >= from && j < to && meets(j)) out.push_back(j);
    for (int64_t cx = cx0; cx <= cx1; ++cx)
      for (int64_t cy = cy0; cy <= cy1; ++cy) {
        auto it = cells_.find(key(cx, cy));
        if (it == cells_.end()) continue;
        for (const int32_t j : it->second)
          if (j >= from && j < to && meets(j)) out.push_back(j);
      }
    std::sort(out.begin(), out.end());
  }

 private:
  static constexpr int64_t kMaxCells = 64;
  struct Span {
    int64_t cx0, cx1, cy0, cy1;
  };
  static int64_t key(int64_t cx, int64_t cy) { return cx * 0x100000007LL + cy; }
  int64_t cellOf(double v) const {
    return static_cast<int64_t>(std::clamp(std::floor(v / cell_), -1e12, 1e12));
  }
  Span spanOf(int32_t j) const {
    const Ymos_Point& a = p_[j - 1];
    const Ymos_Point& b = p_[j];
    return {cellOf(std::min(a.x, b.x)), cellOf(std::max(a.x, b.x)), cellOf(std::min(a.y, b.y)),
            cellOf(std::max(a.y, b.y))};
  }

  const Ymos_Point* p_;
  double longest_ = 0.0, extent_ = 0.0, size_ = 0.0, cell_ = 1.0;
  bool usable_ = true;
  std::vector<uint64_t> seen_;  // the last query that met each segment
  uint64_t query_ = 0;
  std::unordered_map<int64_t, std::vector<int32_t>> cells_;
  std::vector<int32_t> big_;
};

}  // namespace

Ymos_Point* cleanUpWith(Ymos_Point* p, int32_t* count, bool indexed) {
  if (!p || !count || *count < 4) return p;
  const int32_t n = *count;
  auto* out = sc::geom::heapArray<Ymos_Point>(n);
  if (!out) return p;  // keep the list as it is rather than lose it

  // The grid and its answers are the only memory taken here besides the
  // output: when they cannot be had, every later segment is tried.
  std::unique_ptr<SegmentGrid> grid;
  std::vector<int32_t> candidates;
  if (indexed && n >= kIndexedFrom) {
    try {
      grid = std::make_unique<SegmentGrid>(p, n);
      candidates.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      grid.reset();
    }
    if (grid && !grid->usable()) grid.reset();
  }
  int32_t written = 0;
  out[written++] = p[0];
  Ymos_Point c = p[0];
  int32_t i = 1;
  while (i < n) {
    Ymos_Point d{p[i].x - c.x, p[i].y - c.y};
    double t = 1.0;
    int32_t next = i + 1;
    bool crossed = false;
    if (i + 1 < n - 1) {
      // The walk from c towards p[i] stops at the first crossing with a
      // later, non-adjacent segment.
      // While c is the closing point itself, the last segment ends at c.
      const int32_t limit = (c.x == p[n - 1].x && c.y == p[n - 1].y) ? n - 1 : n;
      const auto tryCut = [&](int32_t j) {
        const Ymos_Point& q = p[j - 1];
        const Ymos_Point e{p[j].x - q.x, p[j].y - q.y};
        const Ymos_Point w{q.x - c.x, q.y - c.y};
        // Parallel (or nearly) segments cannot cut the step; the sign of den
        // is folded into the numerators so the range tests below need one
        // form.  Both parameters in [0, 1): a crossing at the very end of
        // either segment belongs to the next one.
        double den = d.x * e.y - d.y * e.x;
        if (std::fabs(den) < 1e-7) return;
        double sNum = w.x * d.y - w.y * d.x;
        double uNum = w.x * e.y - w.y * e.x;
        if (den < 0) {
          den = -den;
          sNum = -sNum;
          uNum = -uNum;
        }
        if (sNum < 0 || sNum >= den || uNum < 0 || uNum >= den) return;
        const double u = uNum / den;
        if (u < t) {
          t = u;
          next = j;
          crossed = true;
        }
      };
      if (grid) {
        grid->near(c, d, i + 2, limit, candidates);
        for (const int32_t j : candidates) tryCut(j);
      } else {
        for (int32_t j = i + 2; j < limit; ++j) tryCut(j);
      }
    }
    if (crossed) {
      d.x *= t;
      d.y *= t;
    }
    if (std::fabs(d.x) > sc::geom::kTol || std::fabs(d.y) > sc::geom::kTol) {
      c = Ymos_Point{c.x + d.x, c.y + d.y};
      out[written++] = c;
    }
    i = next;
  }
  ymsc_HeapFree(p);
  sc::geom::heapResize(out, static_cast<size_t>(written));  // shrinking keeps out on failure
  *count = written;
  return out;
}

extern "C" Ymos_Point* cleanUp(Ymos_Point* p, int32_t* count) {
  return cleanUpWith(p, count, true);
}

Ymos_Point* removeRedundantPoints(Ymos_Point* points, int32_t* count, double minChord,
                                  double maxOffset) {
  if (!points || !count || *count < 3) return points;
  // Taken over: freed also when the thinning runs out of memory.
  sc::own::Heap<Ymos_Point> held(points);
  const int32_t entry = *count;
  // Indices of the points still kept; the points themselves move only once, at
  // the end, and only when something was removed.
  std::vector<int32_t> kept(static_cast<size_t>(entry));
  for (int32_t i = 0; i < entry; ++i) kept[i] = i;
  const double maxOffsetSq = maxOffset * maxOffset;
  auto l1 = [&](int32_t a, int32_t b) {
    return std::fabs(points[b].x - points[a].x) + std::fabs(points[b].y - points[a].y);
  };

  bool removedAny = false;
  bool changed = true;
  while (changed && kept.size() >= 3) {
    changed = false;
    const size_t m = kept.size();
    std::vector<int32_t> next;
    next.reserve(m);
    int32_t anchor = kept[0];
    next.push_back(anchor);
    size_t k = 1;
    for (; k + 1 < m; k += 2) {
      const int32_t b = kept[k], c = kept[k + 1];
      if (!(l1(anchor, c) > minChord)) {
        changed = true;  // both B and C are dropped
      } else {
        const Ymos_Point& A = points[anchor];
        const double vx = points[c].x - A.x, vy = points[c].y - A.y;
        const double bx = points[b].x - A.x, by = points[b].y - A.y;
        const double vv = vx * vx + vy * vy;
        const double cross = bx * vy - by * vx;
        if (vv > 0 && bx * vx + by * vy >= 0 && (bx - vx) * vx + (by - vy) * vy <= 0 &&
            cross * cross / vv <= maxOffsetSq) {
          changed = true;  // B lies on the chord A-C
        } else {
          next.push_back(b);
        }
        next.push_back(c);
      }
      anchor = c;
    }
    if (k < m) {  // an even count leaves the last point unpaired
      const int32_t last = kept[k];
      if (l1(anchor, last) > minChord && static_cast<int32_t>(next.size()) < entry)
        next.push_back(last);
      else
        changed = true;
    }
    removedAny = removedAny || changed;
    kept.swap(next);
  }
  if (!removedAny) return held.release();

  auto* out = sc::geom::heapArray<Ymos_Point>(kept.size());
  if (!out) return held.release();
  for (size_t i = 0; i < kept.size(); ++i) out[i] = points[kept[i]];
  held.reset();
  *count = static_cast<int32_t>(kept.size());
  return out;
}
