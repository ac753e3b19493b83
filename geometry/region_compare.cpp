// Comparing regions and polygons point by point, and flattening a polygon
// into its vertex list.
//
// "Same" is a test of geometry within a tolerance, not of records: the order
// of points, arcs and polygons may differ.  Two regions are the same when
// their counts agree, every point of the first has a partner in the second,
// and every polygon of the first has a same polygon in the second.  The
// search for partners is quadratic in the number of points.
#include <algorithm>
#include <cmath>

#include "region_internal.hpp"

namespace {

// Every point of a has a point of b closer than tol on both axes (a box test,
// not a distance: cheaper and just as good for a tolerance).
bool pointsCovered(const Ymos_Point* a, int32_t na, const Ymos_Point* b, int32_t nb, double tol) {
  for (int32_t i = 0; i < na; ++i) {
    bool found = false;
    for (int32_t j = 0; j < nb && !found; ++j)
      found = std::fabs(a[i].x - b[j].x) < tol && std::fabs(a[i].y - b[j].y) < tol;
    if (!found) return false;
  }
  return true;
}

}  // namespace

// The vertices of all the polygon's arcs in its order and directions, each
// arc's first point left out after the first arc (it repeats the previous
// arc's end).  A new heap array, or null for a polygon without points.
Ymos_Point* getPolygonPoints(const Ymos_Polygon* polygon, int32_t* count) {
  int32_t dummy = 0;
  if (!count) count = &dummy;
  *count = 0;
  if (!polygon || polygon->narcs < 1 || !polygon->arcs) return nullptr;
  int64_t total = 0;
  for (int32_t k = 0; k < polygon->narcs; ++k)
    if (polygon->arcs[k]) total += std::max(polygon->arcs[k]->npoints - 1, 0);
  if (total < 1 || total > INT32_MAX) return nullptr;
  auto* out = sc::geom::heapArray<Ymos_Point>(static_cast<size_t>(total));
  if (!out) return nullptr;

  int32_t written = 0;
  bool first = true;
  for (int32_t k = 0; k < polygon->narcs && written < total; ++k) {
    const Ymos_Arc* arc = polygon->arcs[k];
    if (!arc || arc->npoints < 2) continue;
    const bool backward = polygon->dirs && sc::geom::isBackward(polygon->dirs[k]);
    for (int32_t j = first ? 0 : 1; j < arc->npoints && written < total; ++j) {
      const Ymos_Point* p = sc::geom::arcPoint(*arc, j, backward);
      out[written++] = p ? *p : Ymos_Point{0.0, 0.0};
    }
    first = false;
  }
  *count = written;
  return out;
}

extern "C" {

int32_t ymos_PolygonsSame(const Ymos_Polygon* a, const Ymos_Polygon* b, double tolerance) {
  if (a == b) return 1;
  if (!a || !b) return 0;
  tolerance = std::max(tolerance, 0.0);
  int32_t na = 0, nb = 0;
  sc::own::Heap<Ymos_Point> pa(getPolygonPoints(a, &na));
  sc::own::Heap<Ymos_Point> pb(getPolygonPoints(b, &nb));
  if (na != nb) return 0;
  return pointsCovered(pa.get(), na, pb.get(), nb, tolerance) ? 1 : 0;
}

int32_t ymos_RegionsSame(const Ymos_Region* a, const Ymos_Region* b, double tolerance) {
  if (a == b) return 1;
  if (!a || !b) return 0;
  if (a->npolygons != b->npolygons || a->npoints != b->npoints) return 0;
  tolerance = std::max(tolerance, 0.0);
  const int32_t np = a->points && b->points ? a->npoints : 0;
  if (!pointsCovered(a->points, np, b->points, np, tolerance)) return 0;
  for (int32_t i = 0; i < a->npolygons && a->polygons; ++i) {
    bool found = false;
    for (int32_t j = 0; j < b->npolygons && b->polygons && !found; ++j)
      found = ymos_PolygonsSame(&a->polygons[i], &b->polygons[j], tolerance) == 1;
    if (!found) return 0;
  }
  return 1;
}

}  // extern "C"
