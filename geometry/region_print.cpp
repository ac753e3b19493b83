// Text dumps of points, arcs, polygons and regions on the console, for
// debugging: one line per record, its index first, then the indices it refers
// to (an arc's end nodes and left/right polygons, a polygon's arcs and their
// directions), so a topology can be followed by hand.  The dumps read a record
// as it is and never fail on a partial one: a null list is printed as empty.
#include "region_internal.hpp"
#include "yerr.hpp"
#include "yfio.h"

namespace {

void printNames(const Ystr_StringList* names) {
  for (int32_t i = 0; i < names->count; ++i) yfio_Printf(u" %s", names->strings[i]);
  yfio_Printf(u"\n");
}

bool hasNames(const Ystr_StringList* names) { return names && names->count > 0 && names->strings; }

}  // namespace

extern "C" {

void ymos_PrintPoints(const Ymos_Point* points, int32_t n) {
  yfio_Printf(u"\nPoint list (id x y):\n");
  for (int32_t i = 0; i < n && points; ++i)
    yfio_Printf(u"    %d  %lf  %lf\n", i, points[i].x, points[i].y);
}

void ymos_PrintArcs(const Ymos_Arc* arcs, int32_t n) {
  yfio_Printf(u"\nArc list (id fnode tnode lpoly rpoly):\n");
  for (int32_t i = 0; i < n && arcs; ++i) {
    const Ymos_Arc& arc = arcs[i];
    yfio_Printf(u"    arc_%d  %d  %d  %d  %d\n", i, arc.fnode, arc.tnode, arc.lpoly, arc.rpoly);
    yfio_Printf(u"        points(%d):", arc.npoints);
    for (int32_t k = 0; k < arc.npoints && arc.pointIdx; ++k) yfio_Printf(u" %d", arc.pointIdx[k]);
    yfio_Printf(u"\n");
  }
}

void ymos_PrintPolygons(const Ymos_Polygon* polygons, int32_t n) {
  yfio_Printf(u"\nPolygon list (id area perimeter):\n");
  for (int32_t i = 0; i < n && polygons; ++i) {
    const Ymos_Polygon& poly = polygons[i];
    yfio_Printf(u"    poly_%d  %lf  %lf\n", i, poly.area, poly.perimeter);
    if (hasNames(poly.names)) {
      yfio_Printf(u"         names(%d):", poly.names->count);
      printNames(poly.names);
    }
    yfio_Printf(u"         arcs(%d):", poly.narcs);
    for (int32_t k = 0; k < poly.narcs && poly.arcIdx; ++k) yfio_Printf(u" %d", poly.arcIdx[k]);
    yfio_Printf(u"\n");
    yfio_Printf(u"         dirs(%d):", poly.narcs);
    for (int32_t k = 0; k < poly.narcs && poly.dirs; ++k) yfio_Printf(u" %d", poly.dirs[k]);
    yfio_Printf(u"\n");
  }
}

// The only dump with an error pointer: a null region is a caller's mistake
// worth a report, while null lists inside a region are legitimate (an empty
// region has none).
void ymos_PrintRegion(const Ymos_Region* region, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!region) return e.fail(u"ymos_PrintRegion", __LINE__, nullptr, u"Invalid input region");
  if (hasNames(region->names)) {
    yfio_Printf(u"\nRegion names:");
    printNames(region->names);
  }
  yfio_Printf(u"\nRegion bbox:");
  if (region->bbox)
    yfio_Printf(u" %lf %lf %lf %lf\n", region->bbox->xmin, region->bbox->ymin, region->bbox->xmax,
                region->bbox->ymax);
  ymos_PrintPoints(region->points, region->npoints);
  ymos_PrintArcs(region->arcs, region->narcs);
  ymos_PrintPolygons(region->polygons, region->npolygons);
}

}  // extern "C"
