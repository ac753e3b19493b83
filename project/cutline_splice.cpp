// The geometry of cutline editing: a drawn line clipped to its overlap
// polygon, and the clipped line spliced into an earlier cutline.
#include <new>

#include "cutline_internal.hpp"
#include "ydlm.h"
#include "ygda.hpp"
#include "ymos_predicates.h"

namespace sc::mso::cut {
namespace {

double squared(const Ymos_Point& a, const Ymos_Point& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The sum of the squared lengths of the segments from vertex `from` to
// vertex `to` (none when to <= from).
double squaredLengths(const std::vector<Ymos_Point>& p, size_t from, size_t to) {
  double s = 0.0;
  for (size_t v = from; v < to && v + 1 < p.size(); ++v) s += squared(p[v], p[v + 1]);
  return s;
}

// The crossings of PQ with every segment of the closed ring, as offsets from
// P in the ring's order, sorted by radius with the platform's stable sort.
std::vector<Ymos_Point> sortedCrossings(const Ymos_Point& p, const Ymos_Point& q,
                                        const std::vector<Ymos_Point>& ring) {
  std::vector<Ymos_Point> offsets;
  Ymos_Point pq[2] = {p, q};
  Ymos_Point* line[2] = {&pq[0], &pq[1]};
  const size_t m = ring.size();
  for (size_t j = 0; j < m && m > 1; ++j) {
    // Ring segments join points j-1 and j, and the last point with the first.
    Ymos_Point r0 = ring[j == 0 ? m - 1 : j - 1], r1 = ring[j];
    Ymos_Point* seg[2] = {&r0, &r1};
    Ymos_Point out[2];
    const int32_t n = ymos_SegmentIntersect(line, seg, out, nullptr, 0.0);
    for (int32_t c = 0; c < n; ++c) offsets.push_back({out[c].x - p.x, out[c].y - p.y});
  }
  if (offsets.size() < 2) return offsets;

  // The list holds pointers to the offsets; the comparator reads the points.
  Ydlm_List* list = ydlm_InitList(sizeof(void*), 8);
  if (!list) throw std::bad_alloc();
  bool ok = true;
  for (Ymos_Point& o : offsets) {
    Ymos_Point* entry = &o;
    ok = ok && ydlm_Add(list, &entry, nullptr) == 0;
  }
  ok = ok && ydlm_SortList(list, comparePointsByRadius) == 0;
  std::vector<Ymos_Point> sorted;
  for (int32_t i = 0; ok && i < ydlm_CountList(list); ++i)
    sorted.push_back(**static_cast<Ymos_Point**>(ydlm_GetAddr(list, i, nullptr)));
  ydlm_FreeList(list);
  if (!ok) throw std::bad_alloc();
  return sorted;
}

}  // namespace

int32_t comparePointsByRadius(const void* first, const void* second) {
  const Ymos_Point* a = static_cast<const Ymos_Point*>(first);
  const Ymos_Point* b = static_cast<const Ymos_Point*>(second);
  const double ra = a->x * a->x + a->y * a->y, rb = b->x * b->x + b->y * b->y;
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

std::vector<Ymos_Point> blockPoints(const Yfga_CoordBlock* block) {
  std::vector<Ymos_Point> points;
  if (!block || block->count < 1 || !block->matrices) return points;
  const Ygda_BaseData* m = block->matrices[0];
  if (!sc::ygda::isPoints(m)) return points;
  const double* x = sc::ygda::row(m, 0);
  const double* y = sc::ygda::row(m, 1);
  for (int32_t i = 0; i < m->columns; ++i) points.push_back({x[i], y[i]});
  return points;
}

// Clip: for each segment PQ of the line, P when inside, the crossings with
// the ring in order of distance from P, Q when inside.
std::vector<Ymos_Point> clipLineToOverlap(const std::vector<Ymos_Point>& line,
                                          const std::vector<Ymos_Point>& ring,
                                          const Ymos_Polygon& polygon) {
  std::vector<Ymos_Point> out;
  for (size_t i = 1; i < line.size(); ++i) {
    const Ymos_Point& p = line[i - 1];
    const Ymos_Point& q = line[i];
    if (ymos_PointInsidePoly(&p, &polygon)) out.push_back(p);
    for (const Ymos_Point& o : sortedCrossings(p, q, ring)) out.push_back({p.x + o.x, p.y + o.y});
    if (ymos_PointInsidePoly(&q, &polygon)) out.push_back(q);
  }
  return out;
}

// Splice:
//   1. the join: the first pair of segments (B's outer, C's inner) that
//      cross at exactly one point X, else the nearest pair of vertices;
//   2. each line weighed before and after the join by its squared segment
//      lengths;
//   3. each keeps its heavier side (the side after the join on a tie);
//   4. the kept sides joined through X, turned so that they meet there.
std::vector<Ymos_Point> mergeCutlines(const std::vector<Ymos_Point>& b,
                                      const std::vector<Ymos_Point>& c) {
  const size_t nb = b.size(), nc = c.size();
  size_t bi = 0, cj = 0;
  bool crossed = false;
  Ymos_Point x{0.0, 0.0};
  double best = -1.0;
  for (size_t i = 0; i < nb && !crossed; ++i) {
    for (size_t j = 0; j < nc; ++j) {
      if (i + 1 < nb && j + 1 < nc) {
        Ymos_Point b0 = b[i], b1 = b[i + 1], c0 = c[j], c1 = c[j + 1];
        Ymos_Point* sb[2] = {&b0, &b1};
        Ymos_Point* sc[2] = {&c0, &c1};
        Ymos_Point out[2];
        if (ymos_SegmentIntersect(sb, sc, out, nullptr, 0.0) == 1) {
          bi = i, cj = j, x = out[0], crossed = true;
          break;
        }
      }
      const double d = squared(b[i], c[j]);
      if (best < 0.0 || d < best) best = d, bi = i, cj = j;
    }
  }

  // The side after the join starts at X on the crossed segment when there
  // is a crossing (the segment's part before X belongs to the head), and at
  // the join's vertex otherwise.
  auto weights = [&](const std::vector<Ymos_Point>& p, size_t v) {
    double head = squaredLengths(p, 0, v), tail;
    if (crossed) {
      head += squared(x, p[v]);
      tail = (v + 1 < p.size() ? squared(p[v + 1], x) : 0.0) + squaredLengths(p, v + 1, p.size());
    } else {
      tail = squaredLengths(p, v, p.size());
    }
    return head <= tail;  // true: the tail is kept
  };
  const bool tailB = weights(b, bi), tailC = weights(c, cj);

  std::vector<Ymos_Point> out;
  auto take = [&](const std::vector<Ymos_Point>& p, size_t from, size_t to) {  // inclusive
    for (size_t v = from; v <= to && v < p.size(); ++v) out.push_back(p[v]);
  };
  auto takeBack = [&](const std::vector<Ymos_Point>& p, size_t from, size_t downTo) {
    for (size_t v = from + 1; v-- > downTo;) out.push_back(p[v]);
  };
  auto cross = [&] {
    if (crossed) out.push_back(x);
  };
  if (tailB && !tailC) {
    take(c, 0, cj), cross(), take(b, bi + 1, nb - 1);
  } else if (tailB && tailC) {
    if (bi + 1 < nb) takeBack(b, nb - 1, bi + 1);
    cross(), take(c, cj + 1, nc - 1);
  } else if (!tailB && !tailC) {
    take(b, 0, bi), cross(), takeBack(c, cj, 0);
  } else {
    take(b, 0, bi), cross(), take(c, cj + 1, nc - 1);
  }
  return out;
}

}  // namespace sc::mso::cut
