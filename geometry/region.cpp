// Region records: creation, freeing, pointer-array rebuilding and the arc and
// polygon-id bookkeeping of the overlays.
#include "region_internal.hpp"
#include "yerr.hpp"

namespace sc::geom {

// The free helpers release what a record owns and null the pointers, so a
// record freed twice, or freed after a failed copy, is harmless.
void freeArcContents(Ymos_Arc& arc) {
  ymsc_HeapFree(arc.points);
  ymsc_HeapFree(arc.pointIdx);
  arc.points = nullptr;
  arc.pointIdx = nullptr;
}

void freePolygonContents(Ymos_Polygon& polygon) {
  ystr_StringListDelete(polygon.names);
  yvec_BboxDelete(polygon.bbox);
  ymsc_HeapFree(polygon.arcs);
  ymsc_HeapFree(polygon.arcIdx);
  ymsc_HeapFree(polygon.dirs);
  polygon.names = nullptr;
  polygon.bbox = nullptr;
  polygon.arcs = nullptr;
  polygon.arcIdx = nullptr;
  polygon.dirs = nullptr;
}

// The pointer arrays are derived from the index arrays and must be rebuilt
// whenever the arrays they point into move (copy, growth); an index out of
// range gives a null pointer, which readers skip, rather than a stray one.
void rebuildArcPoints(Ymos_Arc& arc, Ymos_Point* points, int32_t npoints) {
  if (!arc.points || !arc.pointIdx) return;
  for (int32_t k = 0; k < arc.npoints; ++k) {
    int32_t i = arc.pointIdx[k];
    arc.points[k] = (points && i >= 0 && i < npoints) ? &points[i] : nullptr;
  }
}

void rebuildPolygonArcs(Ymos_Polygon& polygon, Ymos_Arc* arcs, int32_t narcs) {
  if (!polygon.arcs || !polygon.arcIdx) return;
  for (int32_t k = 0; k < polygon.narcs; ++k) {
    int32_t i = polygon.arcIdx[k];
    polygon.arcs[k] = (arcs && i >= 0 && i < narcs) ? &arcs[i] : nullptr;
  }
}

void rebuildRegionPointers(Ymos_Region* region) {
  if (!region) return;
  for (int32_t i = 0; i < region->narcs && region->arcs; ++i)
    rebuildArcPoints(region->arcs[i], region->points, region->npoints);
  for (int32_t i = 0; i < region->npolygons && region->polygons; ++i)
    rebuildPolygonArcs(region->polygons[i], region->arcs, region->narcs);
}

}  // namespace sc::geom

extern "C" {

// An empty region: no points, arcs or polygons, every pointer null.
Ymos_Region* ymos_RegionInit(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* region = sc::geom::heapArray<Ymos_Region>(1);
  if (!region)
    e.fail(u"ymos_RegionInit", __LINE__, nullptr, u"Cannot allocate space for Ymos_Region");
  return region;
}

void ymos_PolygonFree(Ymos_Polygon* polygons, int32_t n) {
  if (!polygons) return;
  for (int32_t i = 0; i < n; ++i) sc::geom::freePolygonContents(polygons[i]);
  ymsc_HeapFree(polygons);
}

void ymos_RegionFree(Ymos_Region* region) {
  if (!region) return;
  ystr_StringListDelete(region->names);
  yvec_BboxDelete(region->bbox);
  ymsc_HeapFree(region->points);
  if (region->arcs) {
    for (int32_t i = 0; i < region->narcs; ++i) sc::geom::freeArcContents(region->arcs[i]);
    ymsc_HeapFree(region->arcs);
  }
  ymos_PolygonFree(region->polygons, region->npolygons);
  ymsc_HeapFree(region);
}

}  // extern "C"

// Two arcs are the same when they join the same nodes with the same sides,
// either way round (a boundary the two regions of an overlay share).  Arcs
// of id 0, the copies of arcs of polygons left out of an overlay, are never
// matched: their sides name input polygons, not result ones.
int32_t addUniqueArc(const Ymos_Arc* arc, Ymos_Region* region, int32_t index) {
  if (!arc || !region || !region->arcs || index < 0 || index >= region->narcs) return -1;
  for (int32_t i = 0; i < index; ++i) {
    const Ymos_Arc& k = region->arcs[i];
    if (k.id <= 0 || k.npoints != arc->npoints) continue;
    bool same = k.lpoly == arc->lpoly && k.rpoly == arc->rpoly && k.fnode == arc->fnode &&
                k.tnode == arc->tnode;
    bool reversed = k.lpoly == arc->rpoly && k.rpoly == arc->lpoly && k.fnode == arc->tnode &&
                    k.tnode == arc->fnode;
    if (same || reversed) return 0;
  }
  return copyArc(arc, &region->arcs[index]) ? 1 : -1;
}

// A repeated id (a polygon of one region copied beside a piece that took
// the same id) is given a new id past the largest, and so are the sides of
// its arcs that carry it: an arc's sides must name one polygon each.
void makePolygonIdsUnique(Ymos_Region* region) {
  if (!region || !region->polygons || region->npolygons < 2) return;
  // Every later holder of an id already used takes the next id past the
  // largest, so ids stay unique however many polygons repeat one.
  int32_t max = region->polygons[0].id;
  for (int32_t i = 1; i < region->npolygons; ++i)
    if (region->polygons[i].id > max) max = region->polygons[i].id;
  for (int32_t i = 0; i < region->npolygons; ++i) {
    for (int32_t j = i + 1; j < region->npolygons; ++j) {
      Ymos_Polygon& pj = region->polygons[j];
      if (pj.id != region->polygons[i].id) continue;
      int32_t old = pj.id;
      ++max;
      for (int32_t k = 0; k < pj.narcs && pj.arcs; ++k) {
        Ymos_Arc* arc = pj.arcs[k];
        if (!arc) continue;
        if (arc->lpoly == old) arc->lpoly = max;
        if (arc->rpoly == old) arc->rpoly = max;
      }
      pj.id = max;
    }
  }
}
