// Point in polygon and the proper overlap of a rectangle with boxes, arcs,
// polygons and regions.
#include <algorithm>

#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_predicates.h"

namespace {

// Even-odd crossing count over every segment of every arc.  Inclusive: a
// point on the boundary is inside; strict: it is outside.
//
// A horizontal ray through p meets a segment when p.y lies in the half-open
// range [min y, max y) of its ends, so a vertex on the ray is counted once,
// not twice, and horizontal segments count only as boundary.  Crossings are
// counted on both sides of p; for closed rings their parities agree, and
// either being odd means inside.  Holes need no special case: their crossings
// flip the parity back.  The boundary is decided by exact comparisons; a
// vertex is matched on its own, since the half-open ranges leave out each
// segment's upper end and no segment would claim a vertex above both its
// neighbours (the top of a polygon, the apex of a notch).
int32_t crossingTest(const Ymos_Point& p, const Ymos_Polygon& polygon, bool inclusive) {
  const Yvec_Bbox box = sc::geom::storedBox(polygon);
  if (inclusive) {
    if (p.x < box.xmin || p.x > box.xmax || p.y < box.ymin || p.y > box.ymax) return 0;
  } else {
    if (p.x <= box.xmin || p.x >= box.xmax || p.y <= box.ymin || p.y >= box.ymax) return 0;
  }
  if (polygon.narcs < 1 || !polygon.arcs) return 0;
  const int32_t onBoundary = inclusive ? 1 : 0;
  int32_t right = 0, left = 0;
  const bool on = sc::geom::forEachSegment(polygon, [&](const Ymos_Point& a, const Ymos_Point& b) {
    return sc::geom::onSegmentElseCount(p, a, b, right, left);
  });
  if (on) return onBoundary;
  return (right % 2 == 1 || left % 2 == 1) ? 1 : 0;
}

// The rectangle's corners (xmin, ymin), (xmax, ymin), (xmax, ymax), (xmin, ymax).
void corners(const double* rect, Ymos_Point c[4]) {
  c[0] = {rect[0], rect[2]};
  c[1] = {rect[1], rect[2]};
  c[2] = {rect[1], rect[3]};
  c[3] = {rect[0], rect[3]};
}

bool strictlyInside(const double* rect, const Ymos_Point& p) {
  return rect[0] < p.x && p.x < rect[1] && rect[2] < p.y && p.y < rect[3];
}

bool properOverlap(const double* rect, double xmin, double ymin, double xmax, double ymax) {
  return xmin < rect[1] && rect[0] < xmax && ymin < rect[3] && rect[2] < ymax;
}

}  // namespace

extern "C" {

int32_t ymos_PointInsidePoly(const Ymos_Point* p, const Ymos_Polygon* polygon) {
  if (!p || !polygon) return 0;
  return crossingTest(*p, *polygon, true);
}

int32_t ymos_PointInsidePolyProper(const Ymos_Point* p, const Ymos_Polygon* polygon) {
  if (!p || !polygon) return 0;
  return crossingTest(*p, *polygon, false);
}

int32_t ymos_RectProperIntersectWithBbox(const double* rect, const Yvec_Bbox* box) {
  if (!rect || !box) return 0;
  return properOverlap(rect, box->xmin, box->ymin, box->xmax, box->ymax) ? 1 : 0;
}

int32_t ymos_RectProperIntersectWithArc(const double* rect, const Ymos_Arc* arc) {
  if (!rect || !arc || arc->npoints < 2 || !arc->points) return 0;
  // An arc point strictly inside the rectangle: the arc meets its interior
  // (also an arc lying wholly inside, which crosses no edge).
  for (int32_t j = 0; j < arc->npoints; ++j)
    if (arc->points[j] && strictlyInside(rect, *arc->points[j])) return 1;

  Ymos_Point c[4];
  corners(rect, c);
  for (int32_t j = 1; j < arc->npoints; ++j) {
    Ymos_Point* seg[2] = {arc->points[j - 1], arc->points[j]};
    if (!seg[0] || !seg[1]) continue;
    if (!properOverlap(rect, std::min(seg[0]->x, seg[1]->x), std::min(seg[0]->y, seg[1]->y),
                       std::max(seg[0]->x, seg[1]->x), std::max(seg[0]->y, seg[1]->y)))
      continue;
    int32_t edgesHit = 0;
    for (int k = 0; k < 4; ++k) {
      Ymos_Point* edge[2] = {&c[k], &c[(k + 1) % 4]};
      Ymos_Point out[2];
      double angle = 0.0;
      if (ymos_SegmentIntersect(seg, edge, out, &angle, 0.0) < 1) continue;
      ++edgesHit;
      // A hit on an edge of zero length (a degenerate rectangle) counts only
      // with an end of the segment strictly inside.
      const bool zeroEdge = out[0].x == edge[0]->x && out[0].y == edge[0]->y &&
                            out[0].x == edge[1]->x && out[0].y == edge[1]->y;
      if (!zeroEdge) return 1;
      if (strictlyInside(rect, *seg[0]) || strictlyInside(rect, *seg[1])) return 1;
    }
    if (edgesHit == 4) return 1;
  }
  return 0;
}

// Proper overlap means a common part of positive area.  The rectangle meets
// the polygon's interior when its centre lies in the polygon or when it
// properly meets one of the arcs.
int32_t ymos_RectProperIntersectWithPolygon(const double* rect, const Ymos_Polygon* polygon,
                                            Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!rect || !polygon || rect[0] > rect[1] || rect[2] > rect[3]) return 0;
  if (polygon->narcs < 1 || !polygon->arcs) return 0;
  const Yvec_Bbox box = sc::geom::storedBox(*polygon);
  if (!ymos_RectProperIntersectWithBbox(rect, &box)) return 0;
  const Ymos_Point centre{(rect[0] + rect[1]) / 2.0, (rect[2] + rect[3]) / 2.0};
  if (ymos_PointInsidePoly(&centre, polygon)) return 1;
  for (int32_t k = 0; k < polygon->narcs; ++k)
    if (ymos_RectProperIntersectWithArc(rect, polygon->arcs[k])) return 1;
  return 0;
}

int32_t ymos_RectProperIntersectWithRegion(const double* rect, const Ymos_Region* region,
                                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!rect || !region || region->npolygons < 1 || !region->polygons || region->narcs < 1 ||
      rect[0] > rect[1] || rect[2] > rect[3])
    return 0;
  if (region->bbox) {
    if (!ymos_RectProperIntersectWithBbox(rect, region->bbox)) return 0;
  } else {
    sc::geom::BoxAccumulator all;
    for (int32_t i = 0; i < region->npolygons; ++i)
      all.add(sc::geom::storedBox(region->polygons[i]));
    if (!properOverlap(rect, all.xmin, all.ymin, all.xmax, all.ymax)) return 0;
  }
  // The centre and the four corners probe for a rectangle inside a polygon;
  // the arc test finds one that straddles a boundary.
  Ymos_Point probes[5];
  probes[0] = {(rect[0] + rect[1]) / 2.0, (rect[2] + rect[3]) / 2.0};
  corners(rect, probes + 1);
  for (int32_t i = 0; i < region->npolygons; ++i) {
    const Ymos_Polygon& poly = region->polygons[i];
    const Yvec_Bbox box = sc::geom::storedBox(poly);
    if (!ymos_RectProperIntersectWithBbox(rect, &box)) continue;
    for (const Ymos_Point& p : probes)
      if (ymos_PointInsidePoly(&p, &poly)) return 1;
    for (int32_t k = 0; k < poly.narcs && poly.arcs; ++k)
      if (ymos_RectProperIntersectWithArc(rect, poly.arcs[k])) return 1;
  }
  return 0;
}

}  // extern "C"
