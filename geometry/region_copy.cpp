// Deep copies of regions, arcs and polygons, and the concatenation of two
// regions without overlay.
//
// A region refers within itself in two ways: by index (an arc's pointIdx into
// the points, a polygon's arcIdx into the arcs) and by id (an arc's lpoly and
// rpoly name polygon ids, -1 for the outside).  The index arrays are the
// truth; the pointer arrays (Ymos_Arc.points, Ymos_Polygon.arcs) are caches
// over them, so a copy copies the indices and rebuilds the pointers for the
// new arrays with rebuildRegionPointers, never copying a pointer that would
// still point into the source.
#include <algorithm>

#include "region_internal.hpp"
#include "yerr.hpp"

// Copies an arc into dst, releasing what dst held; the point pointers are
// allocated (null) for the caller to rebuild.  1, or 0 with dst emptied
// (freeable) when out of memory; 0 too for a null or identical argument.
int32_t copyArc(const Ymos_Arc* src, Ymos_Arc* dst) {
  if (!src || !dst || src == dst) return 0;
  sc::geom::freeArcContents(*dst);
  dst->id = src->id;
  dst->fnode = src->fnode;
  dst->tnode = src->tnode;
  dst->lpoly = src->lpoly;
  dst->rpoly = src->rpoly;
  dst->length = src->length;
  dst->npoints = 0;
  if (src->npoints <= 0) return 1;
  dst->pointIdx = sc::geom::heapArray<int32_t>(src->npoints);
  dst->points = sc::geom::heapArray<Ymos_Point*>(src->npoints);
  if (!dst->pointIdx || !dst->points) {
    sc::geom::freeArcContents(*dst);
    return 0;
  }
  if (src->pointIdx) std::copy_n(src->pointIdx, src->npoints, dst->pointIdx);
  dst->npoints = src->npoints;
  return 1;
}

// Copies a polygon into dst, releasing its old lists; a box dst already has
// is reused.  The arc pointers are allocated (null) for the caller to rebuild.
// On failure dst may be partly copied but is always freeable.
int32_t ymos_PolygonCopy(const Ymos_Polygon* src, Ymos_Polygon* dst) {
  if (!src || !dst || src == dst) return 0;
  dst->id = src->id;
  ystr_StringListDelete(dst->names);
  dst->names = nullptr;
  if (src->names) {
    dst->names = ystr_StringListCopy(src->names);
    if (!dst->names) return 0;
  }
  if (src->bbox) {
    if (!dst->bbox) {
      dst->bbox = yvec_BboxCreate(nullptr);
      if (!dst->bbox) return 0;
    }
    *dst->bbox = *src->bbox;
  }
  dst->area = src->area;
  dst->perimeter = src->perimeter;
  ymsc_HeapFree(dst->arcs);
  ymsc_HeapFree(dst->arcIdx);
  ymsc_HeapFree(dst->dirs);
  dst->arcs = nullptr;
  dst->arcIdx = nullptr;
  dst->dirs = nullptr;
  dst->narcs = 0;
  if (src->narcs <= 0) return 1;
  dst->arcs = sc::geom::heapArray<Ymos_Arc*>(src->narcs);
  dst->arcIdx = sc::geom::heapArray<int32_t>(src->narcs);
  dst->dirs = sc::geom::heapArray<int32_t>(src->narcs);
  if (!dst->arcs || !dst->arcIdx || !dst->dirs) return 0;
  if (src->arcIdx) std::copy_n(src->arcIdx, src->narcs, dst->arcIdx);
  if (src->dirs) std::copy_n(src->dirs, src->narcs, dst->dirs);
  dst->narcs = src->narcs;
  return 1;
}

namespace {

// Fills dst's arrays from src (dst holds no arrays yet); the pointer arrays
// are rebuilt.  False when an allocation failed; dst stays freeable.
bool copyContents(const Ymos_Region* src, Ymos_Region* dst) {
  dst->id = src->id;
  if (src->names && !(dst->names = ystr_StringListCopy(src->names))) return false;
  if (src->bbox && !(dst->bbox = yvec_BboxCopy(src->bbox, nullptr))) return false;
  if (src->npoints > 0 && src->points) {
    if (!(dst->points = sc::geom::heapArray<Ymos_Point>(src->npoints))) return false;
    std::copy_n(src->points, src->npoints, dst->points);
    dst->npoints = src->npoints;
  }
  if (src->narcs > 0 && src->arcs) {
    if (!(dst->arcs = sc::geom::heapArray<Ymos_Arc>(src->narcs))) return false;
    dst->narcs = src->narcs;
    for (int32_t i = 0; i < src->narcs; ++i)
      if (!copyArc(&src->arcs[i], &dst->arcs[i])) return false;
  }
  if (src->npolygons > 0 && src->polygons) {
    if (!(dst->polygons = sc::geom::heapArray<Ymos_Polygon>(src->npolygons))) return false;
    dst->npolygons = src->npolygons;
    for (int32_t i = 0; i < src->npolygons; ++i)
      if (!ymos_PolygonCopy(&src->polygons[i], &dst->polygons[i])) return false;
  }
  sc::geom::rebuildRegionPointers(dst);
  return true;
}

}  // namespace

extern "C" {

void ymos_PointCopy(const Ymos_Point* src, Ymos_Point* dst) {
  if (src && dst) *dst = *src;
}

Ymos_Region* ymos_RegionCopy(const Ymos_Region* src, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!src) return nullptr;
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Region copy(ymos_RegionInit(&cause));
  if (!copy)
    return e.fail(u"ymos_RegionCopy", __LINE__, cause, u"Cannot initialize the new region"),
           nullptr;
  if (!copyContents(src, copy.get()))
    return e.fail(u"ymos_RegionCopy", __LINE__, nullptr, u"Unable to allocate space"), nullptr;
  return copy.release();
}

Ymos_Region* ymos_RegionMerge(const Ymos_Region* a, const Ymos_Region* b, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!a) return ymos_RegionCopy(b, e);
  if (!b) return ymos_RegionCopy(a, e);
  static const char16_t* kOrigin = u"ymos_RegionMerge";

  Yerr_ErrorReport* cause = nullptr;
  sc::own::Region out(ymos_RegionInit(&cause));
  if (!out) return e.fail(kOrigin, __LINE__, cause, u"Cannot initialize the new region"), nullptr;
  Ymos_Region* r = out.get();

  // The concatenation: a's points, arcs and polygons first, then b's with
  // every reference shifted past a's.  Indices into b's points move by na,
  // indices into b's arcs by aa, and b's polygon ids (also those its arcs
  // name as left and right) by one more than a's largest id, so that the two
  // id ranges cannot meet even when a's ids are not 0 .. n - 1.  The outside
  // (-1) stays the outside.  Nothing is intersected: polygons of a and b that
  // overlap stay two polygons.  Every record goes into `out` as it is made, so
  // a failure at any step frees everything.
  int32_t largest = -1;
  for (int32_t i = 0; i < a->npolygons && a->polygons; ++i)
    largest = std::max(largest, a->polygons[i].id);
  const int32_t offset = largest + 1;

  if (a->names && !(r->names = ystr_StringListCopy(a->names)))
    return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
  if (b->names && b->names->count > 0) {
    // The merge returns the list as far as it got, also when it fails.
    r->names = ymos_NamesMerge(r->names, b->names, &cause);
    if (cause)
      return e.fail(kOrigin, __LINE__, cause, u"Unable to add string to string list"), nullptr;
  }
  if (a->bbox || b->bbox) {
    r->bbox = yvec_BboxUnionBbox(a->bbox, b->bbox, &cause);
    if (!r->bbox) return e.fail(kOrigin, __LINE__, cause, u"Unable to allocate space"), nullptr;
  }

  const int32_t na = a->points ? std::max(a->npoints, 0) : 0;
  const int32_t nb = b->points ? std::max(b->npoints, 0) : 0;
  if (na + nb > 0) {
    if (!(r->points = sc::geom::heapArray<Ymos_Point>(na + nb)))
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
    std::copy_n(a->points, na, r->points);
    std::copy_n(b->points, nb, r->points + na);
    r->npoints = na + nb;
  }

  const int32_t aa = a->arcs ? std::max(a->narcs, 0) : 0;
  const int32_t ab = b->arcs ? std::max(b->narcs, 0) : 0;
  if (aa + ab > 0) {
    if (!(r->arcs = sc::geom::heapArray<Ymos_Arc>(aa + ab)))
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
    r->narcs = aa + ab;
    for (int32_t i = 0; i < aa + ab; ++i) {
      const bool fromB = i >= aa;
      Ymos_Arc& arc = r->arcs[i];
      if (!copyArc(fromB ? &b->arcs[i - aa] : &a->arcs[i], &arc))
        return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
      if (!fromB) continue;
      arc.fnode += na;
      arc.tnode += na;
      for (int32_t k = 0; k < arc.npoints; ++k) arc.pointIdx[k] += na;
      if (arc.lpoly != -1) arc.lpoly += offset;
      if (arc.rpoly != -1) arc.rpoly += offset;
    }
  }

  const int32_t pa = a->polygons ? std::max(a->npolygons, 0) : 0;
  const int32_t pb = b->polygons ? std::max(b->npolygons, 0) : 0;
  if (pa + pb > 0) {
    if (!(r->polygons = sc::geom::heapArray<Ymos_Polygon>(pa + pb)))
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
    r->npolygons = pa + pb;
    for (int32_t i = 0; i < pa + pb; ++i) {
      const bool fromB = i >= pa;
      Ymos_Polygon& poly = r->polygons[i];
      if (!ymos_PolygonCopy(fromB ? &b->polygons[i - pa] : &a->polygons[i], &poly))
        return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
      if (!fromB) continue;
      if (poly.id != -1) poly.id += offset;
      for (int32_t k = 0; k < poly.narcs; ++k) poly.arcIdx[k] += aa;
    }
  }
  // A merged region is a new region: it keeps neither input's id.
  sc::geom::rebuildRegionPointers(r);
  r->id = 0;
  return out.release();
}

}  // extern "C"
