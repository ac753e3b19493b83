// AOI records (yaoi_): create, copy, delete, objects, merge and the boxes
// computed from vertices.
//
// An AOI owns its objects, and each object owns its annotation: adding,
// copying and merging always copy deeply, so an AOI never shares a record with
// its caller or with another AOI.  Bounding boxes are always computed from the
// vertices of the rings, never taken from the boxes stored in the annotations,
// which may be in other coordinates than their rings.
#include <algorithm>
#include <cmath>

#include "aoi_internal.hpp"
#include "yerr.hpp"
#include "ymsc.h"

namespace sc::aoi {

namespace {

// The box of no vertices: minima above maxima, so that the first vertex sets
// all four sides and a reader sees an empty box at once.
constexpr Yvec_Bbox kEmptyBox = {1e10, 1e10, -1e10, -1e10};

// A deep copy of an object (its kind and a copy of its annotation).  Reports
// under yaoi_AddAoiObject, the entry point whose work it is.
Yaoi_AoiObject* copyObject(const Yaoi_AoiObject* o, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!o) {
    e.fail(u"yaoi_AddAoiObject", __LINE__, nullptr, u"No AOI object");
    return nullptr;
  }
  auto* c = static_cast<Yaoi_AoiObject*>(ymsc_HeapCalloc(1, sizeof(Yaoi_AoiObject)));
  if (!c) {
    e.fail(u"yaoi_AddAoiObject", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  c->kind = o->kind;
  if (o->annotation) {
    Yerr_ErrorReport* cause = nullptr;
    c->annotation = yant_AnnotationInfoCopy(o->annotation, &cause);
    if (!c->annotation) {
      ymsc_HeapFree(c);
      e.fail(u"yaoi_AddAoiObject", __LINE__, cause, u"Cannot copy the AOI object");
      return nullptr;
    }
  }
  return c;
}

// Visits every vertex of the AOI in (column, row) by `grid` (null: each
// object's own map information), or in map coordinates when `pixels` is
// false; false when there is none.  Objects without rings (another element
// kind, or malformed rings) are passed over, not refused: an AOI may hold
// objects that take no part in its extent.
template <typename F>
bool forEachVertex(const Yaoi_AreaOfInterest* a, const Yprj_MapInfo* grid, bool pixels, F f) {
  bool any = false;
  std::vector<Ring> rings;
  for (int32_t i = 0; i < a->count; ++i) {
    const Yaoi_AoiObject* o = a->objects[i];
    if (!objectRings(o, rings)) continue;
    const Yprj_MapInfo* mi = grid ? grid : o->annotation->mapInfo;
    for (const Ring& r : rings)
      for (const auto& [x, y] : r) {
        double u = x, v = y;
        if (pixels) mapToPixel(mi, x, y, u, v);
        f(u, v);
        any = true;
      }
  }
  return any;
}

Yvec_Bbox boxOf(const Yaoi_AreaOfInterest* a, const Yprj_MapInfo* grid, bool pixels, bool& any) {
  Yvec_Bbox b = kEmptyBox;
  any = forEachVertex(a, grid, pixels, [&b](double u, double v) {
    b.xmin = std::min(b.xmin, u);
    b.ymin = std::min(b.ymin, v);
    b.xmax = std::max(b.xmax, u);
    b.ymax = std::max(b.ymax, v);
  });
  return b;
}

}  // namespace

// Malformed rings (fewer than two rows, not f64, no data) make the whole
// object count as ringless rather than give a part of its vertices, so a box
// is never computed from half an object.
bool objectRings(const Yaoi_AoiObject* o, std::vector<Ring>& rings) {
  rings.clear();
  if (!o || !o->annotation || !o->annotation->element) return false;
  const Yant_Element* e = o->annotation->element;
  if (e->type != YANT_ELEMENT_POLYGON && e->type != YANT_ELEMENT_RECTANGLE) return false;
  const Yfga_CoordBlock* b = e->rings;
  if (!b || b->count < 1 || !b->matrices) return false;
  for (int32_t i = 0; i < b->count; ++i) {
    const Ygda_BaseData* m = b->matrices[i];
    if (!m || m->rows < 2 || m->pixelType != YGDA_F64 || !m->data) return false;
    const char* base = static_cast<const char*>(m->data);
    const double* xs = reinterpret_cast<const double*>(base);
    const double* ys = reinterpret_cast<const double*>(base + m->rowStride);
    Ring r;
    r.reserve(static_cast<size_t>(std::max(0, m->columns)));
    for (int32_t k = 0; k < m->columns; ++k) r.emplace_back(xs[k], ys[k]);
    rings.push_back(std::move(r));
  }
  return true;
}

// Pixel sizes are magnitudes; the corners give the directions of the axes, so
// column and row grow from the upper-left pixel centre (0, 0) whichever way
// the map's axes run.  A grid that cannot address pixels is taken as the unit
// grid of file coordinates.
void mapToPixel(const Yprj_MapInfo* mi, double x, double y, double& column, double& row) {
  if (!mi || !(mi->pixelSize.width > 0) || !(mi->pixelSize.height > 0)) {
    column = x;
    row = -y;
    return;
  }
  double sx = mi->lowerRightCenter.x >= mi->upperLeftCenter.x ? 1.0 : -1.0;
  column = sx * (x - mi->upperLeftCenter.x) / mi->pixelSize.width;
  if (mi->lowerRightCenter.y <= mi->upperLeftCenter.y)
    row = (mi->upperLeftCenter.y - y) / mi->pixelSize.height;
  else
    row = (y - mi->upperLeftCenter.y) / mi->pixelSize.height;
}

// A box that yaoi_FindBoundingBoxOfAoiStructure computed is in the caller's
// grid, which the AOI does not know, so it is kept as it is rather than
// recomputed in each object's own grid.
void refreshBox(Yaoi_AreaOfInterest* a) {
  if (!a || a->boxComputed) return;
  bool any;
  a->box = boxOf(a, nullptr, true, any);
}

bool appendObject(Yaoi_AreaOfInterest* a, Yaoi_AoiObject* o) {
  auto* grown = static_cast<Yaoi_AoiObject**>(
      ymsc_HeapReCalloc(a->objects, (static_cast<size_t>(a->count) + 1) * sizeof(Yaoi_AoiObject*)));
  if (!grown) {
    yaoi_AoiObjectDelete(o);
    return false;
  }
  a->objects = grown;
  a->objects[a->count++] = o;
  return true;
}

}  // namespace sc::aoi

extern "C" {

Yaoi_AreaOfInterest* yaoi_AreaOfInterestCreate(int32_t mode) {
  auto* a = static_cast<Yaoi_AreaOfInterest*>(ymsc_HeapCalloc(1, sizeof(Yaoi_AreaOfInterest)));
  if (!a) return nullptr;
  a->mode = mode;
  a->box = sc::aoi::kEmptyBox;
  return a;
}

Yaoi_AreaOfInterest* yaoi_AreaOfInterestCopy(const Yaoi_AreaOfInterest* src,
                                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yaoi_AreaOfInterestCopy";
  if (!src) {
    e.fail(origin, __LINE__, nullptr, u"No AOI");
    return nullptr;
  }
  Yaoi_AreaOfInterest* a = yaoi_AreaOfInterestCreate(src->mode);
  if (!a) {
    e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  for (int32_t i = 0; i < src->count; ++i) {
    Yerr_ErrorReport* cause = nullptr;
    Yaoi_AoiObject* o = sc::aoi::copyObject(src->objects[i], &cause);
    if (!o || !sc::aoi::appendObject(a, o)) {
      e.fail(origin, __LINE__, cause, u"Cannot copy the AOI");
      yaoi_AreaOfInterestDelete(a);
      return nullptr;
    }
  }
  // The copy takes its source's box as it stands, with the flag that says in
  // which grid it was computed.
  a->box = src->box;
  a->boxComputed = src->boxComputed;
  return a;
}

void yaoi_AreaOfInterestDelete(Yaoi_AreaOfInterest* a) {
  if (!a) return;
  for (int32_t i = 0; i < a->count; ++i) yaoi_AoiObjectDelete(a->objects[i]);
  ymsc_HeapFree(a->objects);
  ymsc_HeapFree(a);
}

// The object takes a copy of the info (a source object wrapping the caller's
// info is copied), so the caller frees its info as before.
Yaoi_AoiObject* yaoi_AntAoiObjectCreate(int32_t, int32_t, const Yant_AnnotationInfo* info) {
  if (!info) return nullptr;
  Yaoi_AoiObject source{YAOI_OBJECT_ANNOTATION, const_cast<Yant_AnnotationInfo*>(info)};
  return sc::aoi::copyObject(&source, nullptr);
}

void yaoi_AoiObjectDelete(Yaoi_AoiObject* o) {
  if (!o) return;
  yant_AnnotationInfoFree(o->annotation);
  ymsc_HeapFree(o);
}

int32_t yaoi_AddAoiObject(Yaoi_AreaOfInterest* a, const Yaoi_AoiObject* object) {
  return sc::yerr::guardQuiet(u"yaoi_AddAoiObject", -1, [&]() -> int32_t {
    if (!a) return -1;
    Yaoi_AoiObject* o = sc::aoi::copyObject(object, nullptr);
    if (!o || !sc::aoi::appendObject(a, o)) return -1;
    sc::aoi::refreshBox(a);
    return 0;
  });
}

Yaoi_AreaOfInterest* yaoi_AoiMerge(const Yaoi_AreaOfInterest* a, const Yaoi_AreaOfInterest* b) {
  if (!a && !b) return nullptr;
  Yaoi_AreaOfInterest* m = yaoi_AreaOfInterestCreate(a ? a->mode : b->mode);
  if (!m) return nullptr;
  for (const Yaoi_AreaOfInterest* src : {a, b}) {
    if (!src) continue;
    for (int32_t i = 0; i < src->count; ++i) {
      Yaoi_AoiObject* o = sc::aoi::copyObject(src->objects[i], nullptr);
      if (!o || !sc::aoi::appendObject(m, o)) {
        yaoi_AreaOfInterestDelete(m);
        return nullptr;
      }
    }
  }
  // The box of the copies needs memory of its own; the merge is dropped when
  // there is none.
  if (!sc::yerr::guardQuiet(u"yaoi_AoiMerge", false, [&] {
        sc::aoi::refreshBox(m);
        return true;
      })) {
    yaoi_AreaOfInterestDelete(m);
    return nullptr;
  }
  return m;
}

Yirf_Rectangle* yaoi_FindBoundingBoxOfAoiStructure(Yaoi_AreaOfInterest* a,
                                                   const Yprj_MapInfo* mapInfo, int32_t, int32_t,
                                                   int32_t) {
  return sc::yerr::guardQuiet(
      u"yaoi_FindBoundingBoxOfAoiStructure", nullptr, [&]() -> Yirf_Rectangle* {
        if (!a) return nullptr;
        bool any;
        Yvec_Bbox b = sc::aoi::boxOf(a, mapInfo, true, any);
        if (!any) return nullptr;
        Yirf_Rectangle* r = yirf_RectangleCreate(b.xmin, b.ymin, b.xmax, b.ymax);
        if (!r) return nullptr;
        a->box = b;
        a->boxComputed = 1;
        return r;
      });
}

Ygda_BaseData* yaoi_AreaOfInterestMapBBoxCompute(const Yaoi_AreaOfInterest* a) {
  return sc::yerr::guardQuiet(
      u"yaoi_AreaOfInterestMapBBoxCompute", nullptr, [&]() -> Ygda_BaseData* {
        if (!a) return nullptr;
        bool any;
        Yvec_Bbox b = sc::aoi::boxOf(a, nullptr, false, any);
        if (!any) return nullptr;
        Ygda_BaseData* m = ygda_BaseDataCreate(2, 2, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
        if (!m) return nullptr;
        ygda_BaseDataSetElement(m, 0, 0, b.xmin);
        ygda_BaseDataSetElement(m, 1, 0, b.ymin);
        ygda_BaseDataSetElement(m, 0, 1, b.xmax);
        ygda_BaseDataSetElement(m, 1, 1, b.ymax);
        return m;
      });
}

}  // extern "C"
