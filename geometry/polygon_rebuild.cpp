// Rebuilding the polygons of a region from arcs that separate the inside
// from the outside: rings are traced through the arcs, told apart by the sign
// of their area, and each hole goes to the outer ring that contains it.
#include <vector>

#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_predicates.h"

namespace {

// Ring records under construction; they free what they own unless it was
// handed on.
struct Rings {
  std::vector<Ymos_Polygon> list;
  ~Rings() {
    for (auto& r : list) geom::freePolygonContents(r);
  }
};

// A ring record of the given arcs and direction codes (0 or 1) with its
// area and box; false when an allocation fails.
bool makeRing(Ymos_Region* region, const std::vector<int32_t>& arcs,
              const std::vector<int32_t>& dirs, Ymos_Polygon& ring) {
  const int32_t n = static_cast<int32_t>(arcs.size());
  ring.arcs = geom::heapArray<Ymos_Arc*>(n);
  ring.arcIdx = geom::heapArray<int32_t>(n);
  ring.dirs = geom::heapArray<int32_t>(n);
  if (!ring.arcs || !ring.arcIdx || !ring.dirs) return false;
  ring.narcs = n;
  for (int32_t k = 0; k < n; ++k) {
    ring.arcIdx[k] = arcs[k];
    ring.dirs[k] = dirs[k];
    ring.arcs[k] = &region->arcs[arcs[k]];
  }
  ymos_PolyArea(&ring, 1);
  yerr::Owned boxReport;
  ymos_PolyBbox(&ring, 1, &boxReport);
  return !boxReport;
}

// The midpoint of the first segment of the ring's first arc.
Ymos_Point probeOf(const Ymos_Polygon& ring) {
  const Ymos_Arc* arc = ring.arcs[0];
  if (!arc->points || arc->npoints < 2 || !arc->points[0] || !arc->points[1])
    return arc->points && arc->points[0] ? *arc->points[0] : Ymos_Point{0.0, 0.0};
  return Ymos_Point{(arc->points[0]->x + arc->points[1]->x) / 2.0,
                    (arc->points[0]->y + arc->points[1]->y) / 2.0};
}

}  // namespace

Ymos_Region* extractPolygons(Ymos_Region* region, Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  static const char16_t* kOrigin = u"extractPolygons";
  if (!region || region->npoints < 2 || region->narcs < 1 || !region->arcs || !region->points)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input data"), region;
  geom::RegionPtr owned(region);
  for (int32_t i = 0; i < region->narcs; ++i)
    geom::rebuildArcPoints(region->arcs[i], region->points, region->npoints);

  const int32_t n = region->narcs;
  const Ymos_Arc* arcs = region->arcs;
  std::vector<char> taken(static_cast<size_t>(n), 0);
  Rings rings;
  std::vector<int32_t> ringArcs, ringDirs;
  for (int32_t i = 0; i < n; ++i) {
    if (taken[i]) continue;
    for (;;) {
      ringArcs.clear();
      ringDirs.clear();
      const Ymos_Arc& start = arcs[i];
      const bool backward = start.rpoly != -1;
      int32_t current = backward ? start.fnode : start.tnode;
      const int32_t target = backward ? start.tnode : start.fnode;
      taken[i] = 1;
      ringArcs.push_back(i);
      ringDirs.push_back(backward ? 1 : 0);
      while (current != target) {
        bool took = false;
        for (int32_t j = 0; j < n && current != target; ++j) {
          if (taken[j]) continue;
          const Ymos_Arc& a = arcs[j];
          if (a.fnode == current && a.rpoly == -1) {
            current = a.tnode;
            ringDirs.push_back(0);
          } else if (a.tnode == current && a.lpoly == -1) {
            current = a.fnode;
            ringDirs.push_back(1);
          } else {
            continue;
          }
          taken[j] = 1;
          ringArcs.push_back(j);
          took = true;
        }
        if (!took) break;
      }
      if (current == target) {
        rings.list.emplace_back();
        if (!makeRing(region, ringArcs, ringDirs, rings.list.back()))
          return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
        break;
      }
      if (ringArcs.size() < 2) break;  // a lone open arc stays taken
      // Give up the last arc taken for good and try again without it.
      for (size_t k = 0; k + 1 < ringArcs.size(); ++k) taken[ringArcs[k]] = 0;
    }
  }
  if (rings.list.empty()) return nullptr;  // nothing closes: the region goes

  // Outer rings (positive area) and the holes each of them receives.
  const size_t r = rings.list.size();
  std::vector<int32_t> owner(r, -1);
  std::vector<size_t> outers;
  for (size_t k = 0; k < r; ++k)
    if (rings.list[k].area > 0.0) outers.push_back(k);
  for (size_t k = 0; k < r; ++k) {
    if (rings.list[k].area > 0.0) continue;
    const Ymos_Point probe = probeOf(rings.list[k]);
    for (size_t o : outers) {
      if (ymos_PointInsidePoly(&probe, &rings.list[o])) {
        owner[k] = static_cast<int32_t>(o);
        break;
      }
    }
  }

  const int32_t npolys = static_cast<int32_t>(outers.size());
  Ymos_Polygon* polygons = npolys ? geom::heapArray<Ymos_Polygon>(npolys) : nullptr;
  if (npolys && !polygons)
    return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
  for (int32_t p = 0; p < npolys; ++p) {
    Ymos_Polygon& outer = rings.list[outers[p]];
    int32_t total = outer.narcs;
    for (size_t k = 0; k < r; ++k)
      if (owner[k] == static_cast<int32_t>(outers[p])) total += rings.list[k].narcs;
    Ymos_Polygon& poly = polygons[p];
    poly.arcs = geom::heapArray<Ymos_Arc*>(total);
    poly.arcIdx = geom::heapArray<int32_t>(total);
    poly.dirs = geom::heapArray<int32_t>(total);
    if (!poly.arcs || !poly.arcIdx || !poly.dirs) {
      ymos_PolygonFree(polygons, npolys);
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
    }
    int32_t at = 0;
    auto append = [&](const Ymos_Polygon& ring, int32_t raise) {
      for (int32_t k = 0; k < ring.narcs; ++k, ++at) {
        poly.arcs[at] = ring.arcs[k];
        poly.arcIdx[at] = ring.arcIdx[k];
        poly.dirs[at] = ring.dirs[k] + raise;
      }
    };
    append(outer, 0);
    poly.area = outer.area;
    for (size_t k = 0; k < r; ++k) {
      if (owner[k] != static_cast<int32_t>(outers[p])) continue;
      append(rings.list[k], 2);
      poly.area += rings.list[k].area;
    }
    poly.narcs = total;
    poly.id = 0;
    poly.bbox = outer.bbox;
    outer.bbox = nullptr;
  }
  ymos_PolyLenByArcLen(polygons, npolys);

  ymos_PolygonFree(region->polygons, region->npolygons);
  region->polygons = polygons;
  region->npolygons = npolys;
  makePolygonIdsUnique(region);
  return owned.release();
}
