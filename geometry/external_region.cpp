// The external region (outline) of a region: its boundary arcs rebuilt into
// polygons, the inner boundaries dissolved.
//
// Steps: classify the arcs (a boundary arc has a polygon on one side and the
// outside on the other; an inner arc separates two polygons); a region of one
// polygon, or of boundary arcs only, is already its outline and is copied;
// otherwise the chain test decides whether dissolving is safe; then the
// boundary arcs alone, with the one polygon 0 on their inner side, are rebuilt
// into outer rings and holes by extractPolygons.
#include <algorithm>
#include <map>
#include <new>
#include <unordered_map>
#include <utility>

#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_outline.h"

namespace {

// An arc with the outside (-1) on exactly one side.
bool isBoundary(const Ymos_Arc& a) {
  return a.lpoly != a.rpoly && (a.lpoly == -1 || a.rpoly == -1);
}

// Chain test: every pair of polygons that inner arcs separate must meet along
// one connected chain of those arcs.  Polygons that repeat an id are told
// apart first (a later holder and its arcs get new ids past the largest).
// The pairs are kept in a map ordered as the pair table's slots, so that its
// size follows the arcs, not the largest id.
// Two polygons that meet along two separate stretches enclose a gap between
// them; such a region is returned undissolved, with a warning.  Each pair's
// arcs are joined into a chain by their end nodes; a pair whose arcs do not
// all join fails.
bool chainsConnected(const Ymos_Region* r) {
  std::vector<int64_t> left(r->narcs), right(r->narcs);
  int64_t n = 0;
  for (int32_t i = 0; i < r->narcs; ++i) {
    left[i] = r->arcs[i].lpoly;
    right[i] = r->arcs[i].rpoly;
    n = std::max<int64_t>({n, left[i] + 1, right[i] + 1});
  }
  for (int32_t p = 0; p < r->npolygons; ++p) {
    const Ymos_Polygon& poly = r->polygons[p];
    bool repeated = false;
    for (int32_t q = 0; q < p && !repeated; ++q) repeated = r->polygons[q].id == poly.id;
    if (!repeated) continue;
    for (int32_t k = 0; k < poly.narcs; ++k) {
      int32_t ai = poly.arcIdx[k];
      if (ai < 0 || ai >= r->narcs) continue;
      if (left[ai] == poly.id) left[ai] = n;
      if (right[ai] == poly.id) right[ai] = n;
    }
    ++n;
  }
  std::map<std::pair<int64_t, int64_t>, std::vector<int32_t>> slots;
  for (int32_t i = 0; i < r->narcs; ++i) {
    if (left[i] == -1 || right[i] == -1 || left[i] == right[i]) continue;
    slots[{std::min(left[i], right[i]), std::max(left[i], right[i])}].push_back(i);
  }
  for (const auto& [pair, arcs] : slots) {
    (void)pair;
    std::vector<char> in(arcs.size(), 0);
    in[0] = 1;
    size_t joined = 1;
    int32_t e1 = r->arcs[arcs[0]].fnode, e2 = r->arcs[arcs[0]].tnode;
    for (size_t round = 0; round + 1 < arcs.size(); ++round) {
      for (size_t k = 1; k < arcs.size(); ++k) {
        if (in[k]) continue;
        const Ymos_Arc& a = r->arcs[arcs[k]];
        if (a.fnode == e1)
          e1 = a.tnode;
        else if (a.fnode == e2)
          e2 = a.tnode;
        else if (a.tnode == e2)
          e2 = a.fnode;
        else if (a.tnode == e1)
          e1 = a.fnode;
        else
          continue;
        in[k] = 1;
        ++joined;
      }
    }
    if (joined != arcs.size()) return false;
  }
  return true;
}

// The boundary arcs of r, in order, with the inside (polygon 0) on the side
// where r had a polygon, over the points they use.
Ymos_Region* boundaryArcs(const Ymos_Region* r) {
  sc::own::Region out(ymos_RegionInit(nullptr));
  if (!out) return nullptr;
  int32_t count = 0;
  for (int32_t i = 0; i < r->narcs; ++i) count += isBoundary(r->arcs[i]) ? 1 : 0;
  if (count == 0) return nullptr;
  out->arcs = sc::geom::heapArray<Ymos_Arc>(static_cast<size_t>(count));
  out->points = sc::geom::heapArray<Ymos_Point>(static_cast<size_t>(std::max(r->npoints, 1)));
  if (!out->arcs || !out->points) return nullptr;
  // The arcs keep their direction and points; the points are renumbered in
  // order of first use, so the outline holds only the points it uses.
  std::vector<int32_t> renum(r->npoints, -1);
  for (int32_t i = 0; i < r->narcs; ++i) {
    const Ymos_Arc& src = r->arcs[i];
    if (!isBoundary(src)) continue;
    Ymos_Arc& dst = out->arcs[out->narcs];
    if (!copyArc(&src, &dst)) return nullptr;
    ++out->narcs;
    dst.id = out->narcs - 1;
    if (src.lpoly == -1) {
      dst.lpoly = -1;
      dst.rpoly = 0;
    } else {
      dst.lpoly = 0;
      dst.rpoly = -1;
    }
    for (int32_t k = 0; k < dst.npoints; ++k) {
      int32_t p = dst.pointIdx[k];
      if (p < 0 || p >= r->npoints) return nullptr;
      if (renum[p] < 0) {
        renum[p] = out->npoints;
        out->points[out->npoints++] = r->points[p];
      }
      dst.pointIdx[k] = renum[p];
    }
    dst.fnode = dst.pointIdx[0];
    dst.tnode = dst.pointIdx[dst.npoints - 1];
  }
  sc::geom::heapResize(out->points, static_cast<size_t>(out->npoints));
  for (int32_t i = 0; i < out->narcs; ++i)
    sc::geom::rebuildArcPoints(out->arcs[i], out->points, out->npoints);
  return out.release();
}

}  // namespace

extern "C" Ymos_Region* ymos_DeriveExternalRegion(const Ymos_Region* region,
                                                  Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!region || region->npolygons < 1 || !region->polygons) {
    e.fail(u"ymos_DeriveExternalRegion", __LINE__, nullptr, u"Invalid input block");
    return nullptr;
  }
  return sc::yerr::guard(u"ymos_DeriveExternalRegion", e, nullptr, [&]() -> Ymos_Region* {
    int32_t notBoundary = 0;
    for (int32_t i = 0; i < region->narcs; ++i) notBoundary += isBoundary(region->arcs[i]) ? 0 : 1;
    sc::yerr::Owned dropped;
    if (region->npolygons == 1 || notBoundary == 0) return ymos_RegionCopy(region, &dropped);
    // A single inner arc always forms one chain, hence the test from two.
    if (notBoundary >= 2 && !chainsConnected(region)) {
      Ymos_Region* copy = ymos_RegionCopy(region, &dropped);
      if (copy)
        e.warn(u"ymos_DeriveExternalRegion", __LINE__, nullptr,
               u"Polygons meet along separate stretches; the region is returned undissolved");
      return copy;
    }
    Ymos_Region* arcs = boundaryArcs(region);
    if (!arcs) return nullptr;
    sc::own::Region outline(extractPolygons(arcs, &dropped));  // frees arcs when nothing closes
    if (!outline || dropped || outline->npolygons < 1) return nullptr;
    for (int32_t p = 0; p < outline->npolygons; ++p) {
      if (region->names && !(outline->polygons[p].names = ystr_StringListCopy(region->names)))
        return nullptr;
    }
    if (region->names && !(outline->names = ystr_StringListCopy(region->names))) return nullptr;
    // The outline covers what the region covers, so the region's box is its
    // box; it is computed from the points only when the region has none.
    sc::geom::BoxAccumulator box;
    if (region->bbox)
      box.add(*region->bbox);
    else
      for (int32_t i = 0; i < outline->npoints; ++i) box.add(outline->points[i]);
    outline->bbox = yvec_BboxCreate(&dropped);
    if (!outline->bbox) return nullptr;
    box.store(outline->bbox);
    return outline.release();
  });
}
