// Arc lengths, signed polygon areas, perimeters and boxes.
//
// These fill the derived fields of a region's records from its points; the
// operations that build a region call them last, in the order
// lengths, areas, perimeters (which sum the lengths), boxes.  They read the
// pointer arrays, so those must have been rebuilt first.  A missing point or
// arc is passed over rather than refused: the measures of a damaged record
// are wrong but reading them is safe.
#include <cmath>

#include "region_internal.hpp"
#include "yerr.hpp"

namespace sc::geom {

// Every point of every arc, holes included (they lie inside the outer ring,
// so they never widen the box of a valid polygon).
BoxAccumulator polygonBox(const Ymos_Polygon& polygon) {
  BoxAccumulator box;
  for (int32_t k = 0; k < polygon.narcs && polygon.arcs; ++k) {
    const Ymos_Arc* arc = polygon.arcs[k];
    if (!arc || !arc->points) continue;
    for (int32_t i = 0; i < arc->npoints; ++i)
      if (arc->points[i]) box.add(*arc->points[i]);
  }
  return box;
}

// The polygon's stored box when it has one (trusted: it was computed from the
// same points), else one computed now.
Yvec_Bbox storedBox(const Ymos_Polygon& polygon) {
  if (polygon.bbox) return *polygon.bbox;
  Yvec_Bbox b;
  polygonBox(polygon).store(&b);
  return b;
}

}  // namespace sc::geom

namespace {

// Fills (creating when missing) the box of one polygon; false when the box
// cannot be created.
bool polygonBoxInto(Ymos_Polygon& polygon, const char16_t* origin, sc::yerr::Slot& e) {
  if (!polygon.bbox) {
    Yerr_ErrorReport* cause = nullptr;
    polygon.bbox = yvec_BboxCreate(&cause);
    if (!polygon.bbox) {
      e.fail(origin, __LINE__, cause, u"Unable to allocate space");
      return false;
    }
  }
  sc::geom::polygonBox(polygon).store(polygon.bbox);
  return true;
}

}  // namespace

extern "C" {

void ymos_ArcLength(Ymos_Arc* arcs, int32_t n) {
  if (!arcs || n < 1) return;
  for (int32_t i = 0; i < n; ++i) {
    Ymos_Arc& arc = arcs[i];
    double length = 0.0;
    for (int32_t k = 1; k < arc.npoints && arc.points; ++k) {
      const Ymos_Point* a = arc.points[k - 1];
      const Ymos_Point* b = arc.points[k];
      if (a && b) length += std::hypot(b->x - a->x, b->y - a->y);
    }
    arc.length = length;
  }
}

void ymos_PolyArea(Ymos_Polygon* polygons, int32_t n) {
  if (!polygons) return;
  for (int32_t i = 0; i < n; ++i) {
    Ymos_Polygon& poly = polygons[i];
    // The trapezoid form of the shoelace sum, (y1 - y0)(x0 + x1) / 2 over every
    // edge walked in the polygon's directions: positive for a counter-clockwise
    // ring, negative for a clockwise one, so the outer ring counts plus and
    // each hole minus, and the total is the area inside the polygon.
    double total = 0.0;
    for (int32_t k = 0; k < poly.narcs && poly.arcs; ++k) {
      const Ymos_Arc* arc = poly.arcs[k];
      if (!arc) continue;
      // Codes 1 and 3 walk the arc from its last point to its first.
      const bool backward = poly.dirs && (poly.dirs[k] & ~2) != 0;
      for (int32_t j = 1; j < arc->npoints; ++j) {
        const Ymos_Point* a = sc::geom::arcPoint(*arc, j - 1, backward);
        const Ymos_Point* b = sc::geom::arcPoint(*arc, j, backward);
        if (a && b) total += (b->y - a->y) * (a->x + b->x);
      }
    }
    poly.area = total / 2.0;
  }
}

void ymos_PolyLenByArcLen(Ymos_Polygon* polygons, int32_t n) {
  if (!polygons) return;
  for (int32_t i = 0; i < n; ++i) {
    Ymos_Polygon& poly = polygons[i];
    double perimeter = 0.0;
    for (int32_t k = 0; k < poly.narcs && poly.arcs; ++k)
      if (poly.arcs[k]) perimeter += poly.arcs[k]->length;
    poly.perimeter = perimeter;
  }
}

void ymos_PolyBbox(Ymos_Polygon* polygons, int32_t n, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!polygons) return;
  // Stops at the first box that cannot be made; the boxes before it are set.
  for (int32_t i = 0; i < n; ++i)
    if (!polygonBoxInto(polygons[i], u"ymos_PolyBbox", e)) return;
}

void ymos_RegionBbox(Ymos_Region* region, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!region || region->npolygons < 1 || !region->polygons) return;
  // The region's box is the union of its polygons' boxes, which are refreshed
  // on the way.
  sc::geom::BoxAccumulator all;
  for (int32_t i = 0; i < region->npolygons; ++i) {
    if (!polygonBoxInto(region->polygons[i], u"ymos_RegionBbox", e)) return;
    all.add(*region->polygons[i].bbox);
  }
  if (!region->bbox) {
    Yerr_ErrorReport* cause = nullptr;
    region->bbox = yvec_BboxCreate(&cause);
    if (!region->bbox)
      return e.fail(u"ymos_RegionBbox", __LINE__, cause, u"Unable to allocate space");
  }
  all.store(region->bbox);
}

Yvec_Bbox* ymos_BboxByPoints(Yvec_Bbox* bbox, const Ymos_Point* points, int32_t n,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!bbox) {
    Yerr_ErrorReport* cause = nullptr;
    bbox = yvec_BboxCreate(&cause);
    if (!bbox)
      return e.fail(u"ymos_BboxByPoints", __LINE__, cause, u"Unable to allocate space"), nullptr;
  }
  sc::geom::BoxAccumulator box;
  for (int32_t i = 0; i < n && points; ++i) box.add(points[i]);
  box.store(bbox);
  return bbox;
}

}  // extern "C"
