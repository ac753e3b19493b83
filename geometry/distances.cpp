// Distances from a point to a segment, a polygon and a polyline.
//
// The segment and polygon distances take scale factors sx and sy: the offsets
// are divided by them before the distance is taken, so a caller measuring in
// pixels of unequal width and height passes the pixel sizes.  The nearest
// point itself is found unscaled.
#include <cfloat>
#include <cmath>

#include "region_internal.hpp"
#include "ymos_predicates.h"

namespace {

// The point of the segment a-b nearest to p: the foot of the perpendicular
// when it falls inside the segment, else the nearer end.  The line is written
// over its dominant axis (y over x when it is flatter than 45 degrees), so the
// slope never exceeds 1 and no near-zero difference is divided by.
Ymos_Point nearestOnSegment(const Ymos_Point& p, const Ymos_Point& a, const Ymos_Point& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  if (dx == 0.0 && dy == 0.0) return a;
  if (std::fabs(dx) >= std::fabs(dy)) {
    // The line as y over x.
    const double m = dy / dx;
    const double fx = (m * m * a.x + m * (p.y - a.y) + p.x) / (1.0 + m * m);
    if (sc::geom::within(fx, a.x, b.x)) return Ymos_Point{fx, a.y + m * (fx - a.x)};
  } else {
    // The line as x over y.
    const double n = dx / dy;
    const double fy = (n * n * a.y + n * (p.x - a.x) + p.y) / (1.0 + n * n);
    if (sc::geom::within(fy, a.y, b.y)) return Ymos_Point{a.x + n * (fy - a.y), fy};
  }
  const double da = (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y);
  const double db = (p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y);
  return db < da ? b : a;
}

}  // namespace

extern "C" {

double ymos_DistanceBetwnPtAndSeg(const Ymos_Point* p, const Ymos_Point* a, const Ymos_Point* b,
                                  Ymos_Point* nearest, double sx, double sy) {
  if (!p || !a || !b) return -1.0;
  const Ymos_Point q = nearestOnSegment(*p, *a, *b);
  if (nearest) *nearest = q;
  const double dx = (q.x - p->x) / sx, dy = (q.y - p->y) / sy;
  return std::sqrt(dx * dx + dy * dy);
}

double ymos_DistanceBetwnPtAndPolygon(const Ymos_Point* p, const Ymos_Polygon* polygon,
                                      Ymos_Point* nearest, double sx, double sy) {
  if (!p || !polygon || polygon->narcs < 1 || !polygon->arcs) return -1.0;
  double best = -1.0;
  for (int32_t k = 0; k < polygon->narcs; ++k) {
    const Ymos_Arc* arc = polygon->arcs[k];
    if (!arc || !arc->points) continue;
    for (int32_t j = 1; j < arc->npoints; ++j) {
      if (!arc->points[j - 1] || !arc->points[j]) continue;
      Ymos_Point q;
      const double d =
          ymos_DistanceBetwnPtAndSeg(p, arc->points[j - 1], arc->points[j], &q, sx, sy);
      if (best < 0.0 || d < best) {
        best = d;
        if (nearest) *nearest = q;
      }
    }
  }
  return best;
}

// Runs for every pixel of the feathering, hence the early exit: a squared
// distance of at most 0.01 (a distance of 0.1) is as good as zero there and
// is returned at once, even when a later segment is nearer.  A segment the
// point lies behind (v.w < 0) is skipped: its nearest point would be its
// start, the end of the segment before.
double shortestDistSq(const Ymos_Point* points, int32_t n, double x, double y) {
  if (!points || n < 1) return DBL_MAX;
  const double close = 0.01;
  double best = (x - points[0].x) * (x - points[0].x) + (y - points[0].y) * (y - points[0].y);
  if (best <= close || n < 2) return best;
  for (int32_t k = 1; k < n; ++k) {
    const Ymos_Point& p0 = points[k - 1];
    const Ymos_Point& p1 = points[k];
    const double vx = p1.x - p0.x, vy = p1.y - p0.y;
    const double wx = x - p0.x, wy = y - p0.y;
    if (vx * wx + vy * wy < 0.0) continue;
    const double vv = vx * vx + vy * vy;
    double candidate;
    // Past the segment's end the end point is nearest, else the perpendicular.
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

}  // extern "C"
