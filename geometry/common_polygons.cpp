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
      if (!sc::centre::sharesName(poly.names, shorter) ||
          !sc::centre::sharesName(poly.names, longer))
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
      if (!withHoles && sc::geom::isHole(poly.dirs[k])) continue;
      const int32_t ai = poly.arcIdx[k];
      if (!arcUsable(region, ai)) return false;
      const Ymos_Arc& arc = region->arcs[ai];
      const bool backward = sc::geom::isBackward(poly.dirs[k]);
      if (sel.selectedId(backward ? arc.lpoly : arc.rpoly)) continue;
      out.push_back({ai, backward, p, sc::centre::tagBeyond(region, arc, backward, sel.shorter)});
    }
  }
  return true;
}

bool usableInput(const Ymos_Region* region, const Ystr_StringList* first,
                 const Ystr_StringList* second) {
  return region && region->npolygons >= 1 && region->polygons && region->arcs && region->points &&
         usableList(first) && usableList(second);
}

// The selected polygons and their boundary arcs; ok is false when nothing is
// selected or an arc is unusable.
struct Boundary {
  Selection sel;
  std::vector<BoundaryArc> arcs;
  std::vector<sc::ovl::WalkedArc> walk;  // the arcs as ring tracing takes them
  bool ok = false;

  Boundary(const Ymos_Region* region, const Ystr_StringList* first, const Ystr_StringList* second,
           bool withHoles)
      : sel(region, first, second) {
    ok = sel.any && boundaryArcs(region, sel, withHoles, arcs);
    for (const BoundaryArc& b : arcs) walk.push_back({b.arc, b.backward});
  }
};

}  // namespace

extern "C" {

Ymos_CommonPolygons* ymos_DeriveCommonPolygons(const Ymos_Region* region,
                                               const Ystr_StringList* firstNames,
                                               const Ystr_StringList* secondNames,
                                               int32_t withCenterlines, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!usableInput(region, firstNames, secondNames)) return nullptr;
  return sc::yerr::guard(u"ymos_DeriveCommonPolygons", e, nullptr, [&]() -> Ymos_CommonPolygons* {
    const Boundary bound(region, firstNames, secondNames, true);
    if (!bound.ok) return nullptr;

    // Rings with the names of the selected polygons they border.
    sc::ovl::PolygonList rings;
    for (const std::vector<size_t>& r : sc::ovl::traceRings(region, bound.walk)) {
      // The slot is made first, so that the list frees the ring whatever follows.
      rings.items.emplace_back();
      Ymos_Polygon& kept = rings.items.back();
      if (!sc::ovl::ringPolygon(region, bound.walk, r, &kept)) return nullptr;
      sc::yerr::Owned dropped;
      for (size_t j : r)
        kept.names =
            ymos_NamesMergeWithCheck(kept.names, region->polygons[bound.arcs[j].polygon].names,
                                     firstNames, secondNames, &dropped);
    }
    if (rings.items.empty()) return nullptr;

    // Rings of positive area are outer rings; each hole goes to the first of
    // them that contains it.
    sc::ovl::PolygonList polys;
    if (rings.items.size() == 1)
      polys.items.swap(rings.items);
    else if (!sc::ovl::joinHoles(region, rings, polys, false))
      return nullptr;
    for (size_t k = 0; k < polys.items.size(); ++k) {
      polys.items[k].id = static_cast<int32_t>(k);
      ymos_PolyLenByArcLen(&polys.items[k], 1);
    }

    sc::own::CommonPolygons common(
        static_cast<Ymos_CommonPolygons*>(ymsc_HeapCalloc(1, sizeof(Ymos_CommonPolygons))));
    if (!common) return nullptr;
    const int32_t count = static_cast<int32_t>(polys.items.size());
    if (!polys.release(&common->polygons, &common->count)) return nullptr;
    if (withCenterlines) {
      common->centerlines = sc::geom::heapArray<Ymos_PolylinePtr*>(static_cast<size_t>(count));
      if (!common->centerlines) return nullptr;
      for (int32_t k = 0; k < count; ++k)
        common->centerlines[k] = ymos_DerivePolygonCenterlines(region, &common->polygons[k],
                                                               firstNames, secondNames, nullptr);
    }
    return common.release();
  });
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
  sc::yerr::Slot e(err);
  if (!usableInput(region, firstNames, secondNames)) return nullptr;
  return sc::yerr::guard(u"ymos_PolyCenterLine", e, nullptr, [&]() -> Ymos_PolylinePtr* {
    const Boundary bound(region, firstNames, secondNames, false);
    if (!bound.ok) return nullptr;

    // The lines made so far are freed also when a later one throws.
    Ymos_PolylinePtr* lines = nullptr;
    const bool ok = sc::yerr::guard(u"ymos_PolyCenterLine", e, false, [&] {
      for (const std::vector<size_t>& r : sc::ovl::traceRings(region, bound.walk)) {
        std::vector<sc::centre::RingArc> ringArcs;
        for (size_t j : r) {
          const BoundaryArc& b = bound.arcs[j];
          ringArcs.push_back({b.arc, b.backward, b.tag});
        }
        if (!sc::centre::ringLines(&lines, region, ringArcs, {}, 0.0, bound.sel.shorter,
                                   bound.sel.longer))
          return false;
      }
      return true;
    });
    if (!ok) {
      ymos_PolylinePtrFree(lines);
      return nullptr;
    }
    if (lines && lines->count < 1) {
      ymos_PolylinePtrFree(lines);
      lines = nullptr;
    }
    return lines;
  });
}

}  // extern "C"
