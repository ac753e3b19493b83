// The polygons two image groups share, merged across their inner
// boundaries, and the centre lines taken straight from their outlines.
#include <algorithm>
#include <new>
#include <vector>

#include "centre_line_internal.hpp"
#include "overlay_internal.hpp"
#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_centre_line.h"
#include "ymos_predicates.h"

namespace {

bool usableList(const Ystr_StringList* l) { return l && l->count > 0 && l->strings; }

// The polygons carrying more than one name, one of each group.
struct Selection {
  const Ystr_StringList* shorter = nullptr;
  const Ystr_StringList* longer = nullptr;
  std::vector<char> polygon;  // per region polygon
  std::vector<int32_t> ids;   // ids of the selected polygons
  bool any = false;

  Selection(const Ymos_Region* region, const Ystr_StringList* first,
            const Ystr_StringList* second) {
    shorter = first->count <= second->count ? first : second;
    longer = shorter == first ? second : first;
    polygon.assign(region->npolygons, 0);
    for (int32_t p = 0; p < region->npolygons; ++p) {
      const Ymos_Polygon& poly = region->polygons[p];
      if (!poly.names || poly.names->count < 2) continue;
      if (!centre::sharesName(poly.names, shorter) || !centre::sharesName(poly.names, longer))
        continue;
      polygon[p] = 1;
      ids.push_back(poly.id);
      any = true;
    }
  }
  bool selectedId(int32_t id) const {
    return id != -1 && std::find(ids.begin(), ids.end(), id) != ids.end();
  }
};

bool arcUsable(const Ymos_Region* region, int32_t ai) {
  if (ai < 0 || ai >= region->narcs) return false;
  const Ymos_Arc& arc = region->arcs[ai];
  if (arc.npoints < 2 || !arc.pointIdx || !arc.points) return false;
  for (int32_t k = 0; k < arc.npoints; ++k)
    if (arc.pointIdx[k] < 0 || arc.pointIdx[k] >= region->npoints || !arc.points[k]) return false;
  return true;
}

// A boundary arc of the selected polygons, walked with its polygon on the
// left.
struct BoundaryArc {
  int32_t arc;
  bool backward;
  int32_t polygon;  // index of the selected polygon it bounds
  int32_t tag;
};

// The arcs of the selected polygons whose other side is not selected (outer
// rings only, or holes included), in polygon and arc order.
bool boundaryArcs(const Ymos_Region* region, const Selection& sel, bool withHoles,
                  std::vector<BoundaryArc>& out) {
  for (int32_t p = 0; p < region->npolygons; ++p) {
    if (!sel.polygon[p]) continue;
    const Ymos_Polygon& poly = region->polygons[p];
    if (poly.narcs > 0 && (!poly.arcIdx || !poly.dirs)) return false;
    for (int32_t k = 0; k < poly.narcs; ++k) {
      if (!withHoles && geom::isHole(poly.dirs[k])) continue;
      const int32_t ai = poly.arcIdx[k];
      if (!arcUsable(region, ai)) return false;
      const Ymos_Arc& arc = region->arcs[ai];
      const bool backward = geom::isBackward(poly.dirs[k]);
      if (sel.selectedId(backward ? arc.lpoly : arc.rpoly)) continue;
      out.push_back({ai, backward, p, centre::tagBeyond(region, arc, backward, sel.shorter)});
    }
  }
  return true;
}

// Closed rings through the boundary arcs: each unused arc starts a ring in
// its direction, and any unused arc that continues the open end joins it,
// wherever it stands in the list, until the ring closes.  Chains that do not
// close are left out (their arcs stay used).
std::vector<std::vector<size_t>> traceRings(const Ymos_Region* region,
                                            const std::vector<BoundaryArc>& arcs) {
  std::vector<std::vector<size_t>> rings;
  std::vector<char> used(arcs.size(), 0);
  for (size_t s = 0; s < arcs.size(); ++s) {
    if (used[s]) continue;
    used[s] = 1;
    const Ymos_Arc& first = region->arcs[arcs[s].arc];
    const int32_t start = arcs[s].backward ? first.tnode : first.fnode;
    int32_t open = arcs[s].backward ? first.fnode : first.tnode;
    std::vector<size_t> ring{s};
    while (open != start) {
      bool added = false;
      for (size_t j = 0; j < arcs.size() && open != start; ++j) {
        if (used[j]) continue;
        const Ymos_Arc& arc = region->arcs[arcs[j].arc];
        if (!arcs[j].backward && arc.fnode == open) {
          open = arc.tnode;
        } else if (arcs[j].backward && arc.tnode == open) {
          open = arc.fnode;
        } else {
          continue;
        }
        used[j] = 1;
        ring.push_back(j);
        added = true;
      }
      if (!added) break;
    }
    if (open == start) rings.push_back(std::move(ring));
  }
  return rings;
}

// A polygon record over the given arcs (codes 0 and 1) whose arc pointers
// address the caller's region.
bool ringPolygon(const Ymos_Region* region, const std::vector<int32_t>& arcs,
                 const std::vector<int32_t>& dirs, Ymos_Polygon* out) {
  // The region is only read: the record's arc pointers are non-const by type.
  return ovl::makeRing(const_cast<Ymos_Region*>(region), arcs, dirs, out);
}

// The midpoint of the first segment of a ring's first arc.
Ymos_Point probeOf(const Ymos_Polygon& ring) {
  const Ymos_Arc* arc = ring.arcs[0];
  return {(arc->points[0]->x + arc->points[1]->x) / 2.0,
          (arc->points[0]->y + arc->points[1]->y) / 2.0};
}

struct CommonFreer {
  void operator()(Ymos_CommonPolygons* c) const { ymos_CommonPolygonsFree(c); }
};

}  // namespace

extern "C" {

Ymos_CommonPolygons* ymos_DeriveCommonPolygons(const Ymos_Region* region,
                                               const Ystr_StringList* firstNames,
                                               const Ystr_StringList* secondNames,
                                               int32_t withCenterlines, Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  if (!region || region->npolygons < 1 || !region->polygons || !region->arcs || !region->points ||
      !usableList(firstNames) || !usableList(secondNames))
    return nullptr;
  try {
    const Selection sel(region, firstNames, secondNames);
    if (!sel.any) return nullptr;
    std::vector<BoundaryArc> bound;
    if (!boundaryArcs(region, sel, true, bound)) return nullptr;

    // Rings with the names of the selected polygons they border.
    ovl::PolygonList rings;
    for (const std::vector<size_t>& r : traceRings(region, bound)) {
      std::vector<int32_t> arcs, dirs;
      for (size_t j : r) {
        arcs.push_back(bound[j].arc);
        dirs.push_back(bound[j].backward ? 1 : 0);
      }
      Ymos_Polygon ring{};
      if (!ringPolygon(region, arcs, dirs, &ring)) return nullptr;
      rings.items.push_back(ring);
      Ymos_Polygon& kept = rings.items.back();
      yerr::Owned dropped;
      for (size_t j : r)
        kept.names = ymos_NamesMergeWithCheck(kept.names, region->polygons[bound[j].polygon].names,
                                              firstNames, secondNames, &dropped);
    }
    if (rings.items.empty()) return nullptr;

    ovl::PolygonList polys;
    if (rings.items.size() == 1) {
      polys.items.push_back(rings.items[0]);
      rings.items.clear();
    } else {
      // Rings of positive area are outer rings; each hole goes to the first
      // of them that contains it.
      const size_t n = rings.items.size();
      std::vector<std::vector<size_t>> holesOf(n);
      for (size_t h = 0; h < n; ++h) {
        if (rings.items[h].area > 0.0) continue;
        const Ymos_Point probe = probeOf(rings.items[h]);
        for (size_t o = 0; o < n; ++o) {
          if (rings.items[o].area > 0.0 && ymos_PointInsidePoly(&probe, &rings.items[o])) {
            holesOf[o].push_back(h);
            break;
          }
        }
      }
      for (size_t o = 0; o < n; ++o) {
        Ymos_Polygon& outer = rings.items[o];
        if (!(outer.area > 0.0)) continue;
        std::vector<int32_t> arcs(outer.arcIdx, outer.arcIdx + outer.narcs);
        std::vector<int32_t> dirs(outer.dirs, outer.dirs + outer.narcs);
        double area = outer.area;
        for (size_t h : holesOf[o]) {
          const Ymos_Polygon& hole = rings.items[h];
          for (int32_t k = 0; k < hole.narcs; ++k) {
            arcs.push_back(hole.arcIdx[k]);
            dirs.push_back(hole.dirs[k] + 2);
          }
          area += hole.area;
        }
        Ymos_Polygon poly{};
        if (!ringPolygon(region, arcs, dirs, &poly)) return nullptr;
        poly.area = area;
        poly.names = outer.names;
        outer.names = nullptr;
        polys.items.push_back(poly);
      }
    }
    for (size_t k = 0; k < polys.items.size(); ++k) {
      polys.items[k].id = static_cast<int32_t>(k);
      ymos_PolyLenByArcLen(&polys.items[k], 1);
    }

    std::unique_ptr<Ymos_CommonPolygons, CommonFreer> common(
        static_cast<Ymos_CommonPolygons*>(ymsc_HeapCalloc(1, sizeof(Ymos_CommonPolygons))));
    if (!common) return nullptr;
    const int32_t count = static_cast<int32_t>(polys.items.size());
    if (!polys.release(&common->polygons, &common->count)) return nullptr;
    if (withCenterlines) {
      common->centerlines = geom::heapArray<Ymos_PolylinePtr*>(static_cast<size_t>(count));
      if (!common->centerlines) return nullptr;
      for (int32_t k = 0; k < count; ++k)
        common->centerlines[k] = ymos_DerivePolygonCenterlines(region, &common->polygons[k],
                                                               firstNames, secondNames, nullptr);
    }
    return common.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ymos_CommonPolygonsFree(Ymos_CommonPolygons* common) {
  if (!common) return;
  if (common->centerlines) {
    for (int32_t k = 0; k < common->count; ++k) ymos_PolylinePtrFree(common->centerlines[k]);
    ymsc_HeapFree(common->centerlines);
  }
  if (common->polygons) ymos_PolygonFree(common->polygons, common->count);
  ymsc_HeapFree(common);
}

Ymos_PolylinePtr* ymos_PolyCenterLine(const Ymos_Region* region, const Ystr_StringList* firstNames,
                                      const Ystr_StringList* secondNames, Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  if (!region || region->npolygons < 1 || !region->polygons || !region->arcs || !region->points ||
      !usableList(firstNames) || !usableList(secondNames))
    return nullptr;
  try {
    const Selection sel(region, firstNames, secondNames);
    if (!sel.any) return nullptr;
    std::vector<BoundaryArc> bound;
    if (!boundaryArcs(region, sel, false, bound)) return nullptr;

    Ymos_PolylinePtr* lines = nullptr;
    for (const std::vector<size_t>& r : traceRings(region, bound)) {
      std::vector<centre::RingArc> ringArcs;
      for (size_t j : r) ringArcs.push_back({bound[j].arc, bound[j].backward, bound[j].tag});
      if (!centre::ringLines(&lines, region, ringArcs, {}, 0.0, sel.shorter, sel.longer)) {
        ymos_PolylinePtrFree(lines);
        return nullptr;
      }
    }
    if (lines && lines->count < 1) {
      ymos_PolylinePtrFree(lines);
      lines = nullptr;
    }
    return lines;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // extern "C"
