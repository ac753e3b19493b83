// Lookups in a project: free image IDs, image names, the overlap polygon of
// an intersect and back, and a region of one coordinate block.
#include "project_internal.hpp"
#include "ymos_overlay.h"
#include "ytxt.h"

namespace {

using sc::mso::entry;

// Linear scan of the image list. Null entries are skipped, and an empty list gives false, so that
// every ID counts as free.
bool hasImageId(const Ymso_MosaicInfo* p, int32_t id) {
  for (int32_t i = 0; i < ydlm_CountList(p->images); ++i) {
    const Ymso_Image* im = entry<Ymso_Image>(p->images, i);
    if (im && im->image_ID == id) return true;
  }
  return false;
}

}  // namespace

extern "C" {

// Returns wanted itself when no image has it, otherwise the next free ID above it: with IDs 3, 4
// and 6 in use, wanted 3 gives 5. The ID is not reserved, so a second call before an image takes
// it gives the same answer.
int32_t ymso_FindUniqueImageID(const Ymso_MosaicInfo* p, int32_t wanted) {
  if (!p || !p->images) return -1;
  // Counting up from wanted: at most one step per image before a free ID.
  int32_t id = wanted;
  while (hasImageId(p, id)) {
    // Tested before the increment, since stepping past INT32_MAX would overflow a signed integer.
    if (id == INT32_MAX) return -1;
    ++id;
  }
  return id;
}

int32_t ymso_ImageNameOnList(const Ymso_MosaicInfo* p, const Ytxt_Text* fileName,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!p || !fileName) return 0;
  for (int32_t i = 0; i < ydlm_CountList(p->images); ++i) {
    const Ymso_Image* im = entry<Ymso_Image>(p->images, i);
    if (im && im->imagename && ytxt_Text_strcmp(im->imagename, fileName) == 0) return 1;
  }
  return 0;
}

// Returns 1 when the name is on the list.
int32_t ymso_NameOnList(const Ytxt_Text* name, const Ystr_StringList* list) {
  if (!list) return 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const Ytxt_Text* s = list->strings[i];
    // The pointer comparison comes first so that a null name matches a null entry; the text
    // comparison then runs only when both are non-null.
    if (s == name || (s && name && ytxt_Text_strcmp(s, name) == 0)) return 1;
  }
  return 0;
}

// Finds the polygon through the intersect's two indices, and gives a zeroed polygon when either
// leads nowhere. The result is a shallow copy: whatever it points to still belongs to the image's
// overlap region, so it must not be freed and must not outlive that region.
Ymos_Polygon ymso_GetPolygonFromIntersect(const Ymso_MosaicInfo* p, const Ymso_Intersect* in) {
  Ymos_Polygon none{};
  if (!p || !in) return none;
  // imageIndex is a position in the project's list, not an image_ID.
  const Ymso_Image* im = in->imageIndex >= 0 && in->imageIndex < ydlm_CountList(p->images)
                             ? entry<Ymso_Image>(p->images, in->imageIndex)
                             : nullptr;
  const Ymos_Region* r = im ? im->overlapRegion : nullptr;
  if (!r || !r->polygons || in->polygonIndex < 0 || in->polygonIndex >= r->npolygons) return none;
  return r->polygons[in->polygonIndex];
}

// Builds a new intersect, owned by the caller, around the polygon's outline. Only the native area
// is filled in here; the image and polygon indices stay as ymso_IntersectCreate left them. A
// polygon with fewer than two names gives null without a report.
Ymso_Intersect* ymso_GetIntersectFromPolygon(Ymos_Polygon polygon, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_GetIntersectFromPolygon";
  // An overlap is covered by two images at least; anything else is not one.
  if (ystr_StringListCount(polygon.names) < 2) return nullptr;
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Block block(ymos_PolygonToCoordinateBlock(&polygon, &cause));
  if (!block)
    return e.fail(kOrigin, __LINE__, cause, u"Cannot make the polygon's outline"), nullptr;
  Ymos_CoordinateBlockArray* native = ymos_CoordinateBlockArrayCreate(1, &cause);
  if (!native) return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), nullptr;
  // From here the array owns the block, so the failure path below deletes only the array.
  native->blocks[0] = block.release();
  Ymso_Intersect* in = ymso_IntersectCreate(&cause);
  if (!in) {
    ymos_CoordinateBlockArrayDelete(native, nullptr);
    return e.set(cause), nullptr;
  }
  in->object->native = native;
  return in;
}

Ymos_Region* ymso_GetRegionFromCoordblock(Yfga_CoordBlock* block, const Ytxt_Text* name,
                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_GetRegionFromCoordblock";
  Yerr_ErrorReport* cause = nullptr;
  Ymos_CoordinateBlockArray* a = ymos_CoordinateBlockArrayCreate(1, &cause);
  if (!a) return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), nullptr;
  a->names[0] = ystr_StringListCreate(0);
  if (!a->names[0] || ystr_StringListAppend(a->names[0], name) != 0) {
    // The caller's block is not yet in the array, so this deletion cannot reach it.
    ymos_CoordinateBlockArrayDelete(a, nullptr);
    return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  }
  // The block is the caller's: it is lent to the array for the conversion.
  a->blocks[0] = block;
  Ymos_Region* r = ymos_CoordinateBlocksToRegion(a, e);
  // Taken back before the array is deleted, whether or not the conversion succeeded; otherwise the
  // caller's block would be deleted with it.
  a->blocks[0] = nullptr;
  ymos_CoordinateBlockArrayDelete(a, nullptr);
  return r;
}

}  // extern "C"
