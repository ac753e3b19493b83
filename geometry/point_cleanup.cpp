// Point-list clean-up: cutting out self-intersection loops and repeated
// points, and thinning nearly collinear points.
//
// cleanUp walks the list from point to point.  From the current point c the
// step towards p[i] is tested against every later segment that is not its
// neighbour; the first crossing cuts the step short there and the walk goes on
// from that segment's end, so the loop between is dropped.  Steps shorter than
// kTol on both axes are not written: repeated points vanish on the way.
//
// removeRedundantPoints thins in passes until a pass removes nothing.  A pass
// takes the points in pairs (B, C) after an anchor A: when the chord A-C is no
// longer than minChord (in |dx| + |dy|) both go; when B lies within maxOffset
// of the chord A-C and between its ends, B goes; C becomes the next anchor.
#include <cmath>
#include <vector>

#include "region_internal.hpp"

extern "C" Ymos_Point* cleanUp(Ymos_Point* p, int32_t* count) {
  if (!p || !count || *count < 4) return p;
  const int32_t n = *count;
  auto* out = sc::geom::heapArray<Ymos_Point>(n);
  if (!out) return p;  // keep the list as it is rather than lose it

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
      for (int32_t j = i + 2; j < limit; ++j) {
        const Ymos_Point& q = p[j - 1];
        const Ymos_Point e{p[j].x - q.x, p[j].y - q.y};
        const Ymos_Point w{q.x - c.x, q.y - c.y};
        // Parallel (or nearly) segments cannot cut the step; the sign of den
        // is folded into the numerators so the range tests below need one
        // form.  Both parameters in [0, 1): a crossing at the very end of
        // either segment belongs to the next one.
        double den = d.x * e.y - d.y * e.x;
        if (std::fabs(den) < 1e-7) continue;
        double sNum = w.x * d.y - w.y * d.x;
        double uNum = w.x * e.y - w.y * e.x;
        if (den < 0) {
          den = -den;
          sNum = -sNum;
          uNum = -uNum;
        }
        if (sNum < 0 || sNum >= den || uNum < 0 || uNum >= den) continue;
        const double u = uNum / den;
        if (u < t) {
          t = u;
          next = j;
          crossed = true;
        }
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
