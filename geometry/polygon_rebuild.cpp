// Rebuilding the polygons of a region from arcs that separate the inside
// from the outside: rings are traced through the arcs, told apart by the sign
// of their area, and each hole goes to the outer ring that contains it.
#include <vector>

#include "overlay_internal.hpp"
#include "region_internal.hpp"
#include "yerr.hpp"

Ymos_Region* extractPolygons(Ymos_Region* region, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"extractPolygons";
  if (!region || region->npoints < 2 || region->narcs < 1 || !region->arcs || !region->points)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input data"), region;
  sc::own::Region owned(region);
  for (int32_t i = 0; i < region->narcs; ++i)
    sc::geom::rebuildArcPoints(region->arcs[i], region->points, region->npoints);

  // Every arc walked with the inside on its left; a ring that runs into a
  // dead end is tried again without the arc that led there.
  std::vector<sc::ovl::WalkedArc> walk(static_cast<size_t>(region->narcs));
  for (int32_t i = 0; i < region->narcs; ++i) walk[i] = {i, region->arcs[i].rpoly != -1};
  sc::ovl::PolygonList rings;
  for (const std::vector<size_t>& members : sc::ovl::traceRings(region, walk, true)) {
    // The slot is made first, so that the list frees the ring whatever follows.
    rings.items.emplace_back();
    if (!sc::ovl::ringPolygon(region, walk, members, &rings.items.back()))
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
  }
  if (rings.items.empty()) return nullptr;  // nothing closes: the region goes

  // Outer rings (positive area) with the holes that lie in them, each with
  // the outer ring's box.
  sc::ovl::PolygonList polys;
  Ymos_Polygon* polygons = nullptr;
  int32_t npolys = 0;
  if (!sc::ovl::joinHoles(region, rings, polys, true) || !polys.release(&polygons, &npolys))
    return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
  ymos_PolyLenByArcLen(polygons, npolys);

  ymos_PolygonFree(region->polygons, region->npolygons);
  region->polygons = polygons;
  region->npolygons = npolys;
  makePolygonIdsUnique(region);
  return owned.release();
}
