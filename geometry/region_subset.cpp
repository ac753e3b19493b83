// Region subsets: the listed polygons with the arcs they share dropped, so
// that adjacent polygons merge when the polygons are rebuilt.
//
// Steps: check every index and arc reference first (nothing is built from a
// bad input); list the arcs of the listed polygons, dropping each arc met
// twice (it separates two listed polygons); copy the remaining arcs with the
// one new polygon on their inner side and the points they use, renumbered in
// order of first use; then rebuild polygons from the arcs (extractPolygons),
// which joins the outlines into closed rings.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_subset.h"

extern "C" Ymos_Region* subsetRegion(const Ymos_Region* region, const int32_t* indexes, int32_t n,
                                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"subsetRegion";
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Ymos_Region* {
    if (!region || region->npolygons < 1 || !region->polygons || n < 1)
      return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input data"), nullptr;
    // Taking every polygon keeps the region as it is (its inner arcs too).
    if (n == region->npolygons) return ymos_RegionCopy(region, e);
    if (!indexes) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input data"), nullptr;
    for (int32_t i = 0; i < n; ++i) {
      if (indexes[i] < 0 || indexes[i] >= region->npolygons)
        return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input data"), nullptr;
      const Ymos_Polygon& poly = region->polygons[indexes[i]];
      for (int32_t k = 0; k < poly.narcs; ++k) {
        const int32_t a = poly.arcIdx ? poly.arcIdx[k] : -1;
        if (a < 0 || a >= region->narcs || !region->arcs)
          return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input data"), nullptr;
      }
    }

    // Arcs by their index in the region: an arc met a second time is shared by
    // two listed polygons, and both entries are dropped.
    std::vector<int32_t> entries;
    std::unordered_map<int32_t, size_t> live;
    for (int32_t i = 0; i < n; ++i) {
      const Ymos_Polygon& poly = region->polygons[indexes[i]];
      for (int32_t k = 0; k < poly.narcs; ++k) {
        const int32_t a = poly.arcIdx[k];
        auto it = live.find(a);
        if (it != live.end()) {
          entries[it->second] = -1;
          entries.push_back(-1);
          live.erase(it);
        } else {
          live.emplace(a, entries.size());
          entries.push_back(a);
        }
      }
    }
    int32_t kept = 0;
    for (int32_t a : entries) kept += a != -1;

    Yerr_ErrorReport* cause = nullptr;
    sc::own::Region out(ymos_RegionInit(&cause));
    if (!out) return e.fail(kOrigin, __LINE__, cause, u"Cannot initialize the new region"), nullptr;
    Ymos_Region* r = out.get();
    if (kept > 0) {
      r->arcs = sc::geom::heapArray<Ymos_Arc>(kept);
      r->points = sc::geom::heapArray<Ymos_Point>(region->npoints);
      if (!r->arcs || !r->points)
        return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
      r->narcs = kept;
    }

    // Sides: the kept polygon lies on the left (0) or the right; points are
    // renumbered in order of first use.
    std::vector<int32_t> renumbered(static_cast<size_t>(std::max(region->npoints, 0)), -1);
    int32_t used = 0;
    size_t at = 0;
    int32_t next = 0;
    for (int32_t i = 0; i < n; ++i) {
      const Ymos_Polygon& poly = region->polygons[indexes[i]];
      for (int32_t k = 0; k < poly.narcs; ++k) {
        const int32_t a = entries[at++];
        if (a == -1) continue;
        const Ymos_Arc& src = region->arcs[a];
        Ymos_Arc& dst = r->arcs[next++];
        dst.id = src.id;
        dst.length = src.length;
        const bool left = src.lpoly == poly.id;
        dst.lpoly = left ? 0 : -1;
        dst.rpoly = left ? -1 : 0;
        if (src.npoints < 1 || !src.pointIdx) continue;
        dst.pointIdx = sc::geom::heapArray<int32_t>(src.npoints);
        dst.points = sc::geom::heapArray<Ymos_Point*>(src.npoints);
        if (!dst.pointIdx || !dst.points)
          return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
        dst.npoints = src.npoints;
        for (int32_t j = 0; j < src.npoints; ++j) {
          const int32_t s = src.pointIdx[j];
          if (s < 0 || s >= region->npoints || !region->points)
            return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input data"), nullptr;
          if (renumbered[s] == -1) {
            renumbered[s] = used;
            r->points[used++] = region->points[s];
          }
          dst.pointIdx[j] = renumbered[s];
        }
        dst.fnode = dst.pointIdx[0];
        dst.tnode = dst.pointIdx[dst.npoints - 1];
      }
    }
    if (r->points && used > 0) sc::geom::heapResize(r->points, static_cast<size_t>(used));
    r->npoints = used;
    sc::geom::rebuildRegionPointers(r);

    // extractPolygons frees the region itself when no ring closes.
    Ymos_Region* rebuilt = extractPolygons(out.release(), &cause);
    if (!rebuilt) {
      if (cause) e.set(cause);
      return nullptr;
    }
    out.reset(rebuilt);
    if (cause) return e.set(cause), nullptr;
    // No ring closed: no polygon, null without a report.
    if (rebuilt->npolygons < 1) return nullptr;
    rebuilt->bbox = ymos_BboxByPoints(nullptr, rebuilt->points, rebuilt->npoints, &cause);
    if (!rebuilt->bbox)
      return e.fail(kOrigin, __LINE__, cause, u"Unable to allocate space"), nullptr;
    return out.release();
  });
}
