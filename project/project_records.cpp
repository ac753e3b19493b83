// The project record: create, copy and delete.
//
// The project owns its four lists and every record in them, its georeference
// and clip boundary, its strings, its external reference and its terrain
// cache, whose DEM files are temporary files the library made: deleting the
// project removes them.  The images' colour-balancing infos are released
// here, since only the project knows their count.
#include "matching_internal.hpp"
#include "project_internal.hpp"
#include "yfio.h"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymos_matching.h"
#include "ypmg.h"

namespace {

using sc::mso::Copies;
using sc::mso::entry;
using sc::mso::heapEntries;

// Frees every string of a list of strings, then the list; removes each file
// first when removeFiles is set (with its ".rrd" pyramid file, which the
// raster services may have added), failures dropped.
void freeStringList(Ydlm_List* list, bool removeFiles) {
  for (int32_t i = 0; i < ydlm_CountList(list); ++i) {
    Ytxt_Text* s = entry<Ytxt_Text>(list, i);
    if (removeFiles && s) {
      yfio_FileUnlink(s, nullptr);
      if (Ytxt_Text* rrd = ystr_Sprintf(nullptr, u"%s.rrd", nullptr, s)) {
        yfio_FileUnlink(rrd, nullptr);
        ymsc_HeapFree(rrd);
      }
    }
    ymsc_HeapFree(s);
  }
  ydlm_FreeList(list);
}

// Destroys an image's colour-balancing infos and the array: every entry the
// array holds, which is nbands of them unless the project's count changed
// after the array was made (the entries are then neither read past the
// array nor left behind).
void destroyCBInfos(Ymso_Image* image) {
  if (!image || !image->cbInfos) return;
  const int32_t n = heapEntries(image->cbInfos, INT32_MAX);
  for (int32_t b = 0; b < n; ++b) ymos_CBInfoDestroy(image->cbInfos[b]);
  ymsc_HeapFree(image->cbInfos);
  image->cbInfos = nullptr;
}

// A copy of an image's colour-balancing infos for nbands bands (null
// entries stay null).
Ymos_CBInfo** copyCBInfos(const Ymso_Image* src, int32_t nbands, Copies& c) {
  if (!src->cbInfos || nbands <= 0) return nullptr;
  auto* out = sc::mso::heapNew<Ymos_CBInfo*>(static_cast<size_t>(nbands));
  if (!out) return c.outOfMemory(), nullptr;
  const int32_t n = heapEntries(src->cbInfos, nbands);
  for (int32_t b = 0; b < n; ++b)
    if (src->cbInfos[b]) out[b] = c.take(ymos_CBInfoCopy(src->cbInfos[b], c.slot()));
  return out;
}

}  // namespace

extern "C" {

Ymso_MosaicInfo* ymso_MosaicInfoCreate(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_MosaicInfoCreate";
  auto* p = sc::mso::heapNew<Ymso_MosaicInfo>();
  if (!p) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  p->outputType = -1;
  p->nbands = -1;
  p->reference_image = -1;
  p->allProjected = 1;
  p->autoBalance = 1;
  p->images = sc::mso::newPointerList();
  p->intersects = sc::mso::newPointerList();
  p->cutlines = sc::mso::newPointerList();
  p->outputs = sc::mso::newPointerList();
  p->dtmCacheSources = sc::mso::newPointerList();
  p->dtmCacheFiles = sc::mso::newPointerList();
  p->extReference = ymos_ExtReferenceCreate();
  if (!p->images || !p->intersects || !p->cutlines || !p->outputs || !p->dtmCacheSources ||
      !p->dtmCacheFiles || !p->extReference) {
    ymso_MosaicInfoDelete(p, nullptr);
    return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  }
  // A preference that cannot be read leaves the default (false).
  sc::yerr::Owned dropped;
  p->msh_extent_is_pixel_center =
      ypmg_GetBooleanPreference(u"seamcraft", u"msh_center", 0, &dropped) ? 1 : 0;
  return p;
}

Ymso_MosaicInfo* ymso_MosaicInfoCopy(const Ymso_MosaicInfo* s, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!s) return nullptr;
  Yerr_ErrorReport* cause = nullptr;
  Ymso_MosaicInfo* p = ymso_MosaicInfoCreate(&cause);
  if (!p) return e.set(cause), nullptr;
  Copies c(e, u"ymso_MosaicInfoCopy");
  p->outputType = s->outputType;
  if (s->mapInfo) p->mapInfo = c.take(yprj_MapInfoCopy(s->mapInfo, 0, c.slot()));
  if (s->proParameters)
    p->proParameters = c.take(yprj_ProParametersCopy(s->proParameters, 0, c.slot()));
  if (s->projection && !(p->projection = yprj_ProjectionCopy(s->projection))) c.outOfMemory();
  p->units = c.text(s->units);
  p->reference_image = s->reference_image;
  p->nbands = s->nbands;
  for (int32_t i = 0; i < ydlm_CountList(s->images); ++i) {
    const Ymso_Image* from = entry<Ymso_Image>(s->images, i);
    Ymso_Image* to = c.take(ymso_ImageCopy(from, c.slot()));
    if (!to) continue;
    to->cbInfos = copyCBInfos(from, s->nbands, c);
    if (c.take(sc::mso::append(p->images, to, c.slot())) != 0) {
      destroyCBInfos(to);
      ymso_ImageDelete(to, nullptr);
    }
  }
  for (int32_t i = 0; i < ydlm_CountList(s->intersects); ++i) {
    Ymso_Intersect* to =
        c.take(ymso_IntersectCopy(entry<Ymso_Intersect>(s->intersects, i), c.slot()));
    if (to && c.take(sc::mso::append(p->intersects, to, c.slot())) != 0)
      ymso_IntersectDelete(to, nullptr);
  }
  for (int32_t i = 0; i < ydlm_CountList(s->cutlines); ++i) {
    Ymso_Cutline* to = c.take(ymso_CutlineCopy(entry<Ymso_Cutline>(s->cutlines, i), c.slot()));
    if (to && c.take(sc::mso::append(p->cutlines, to, c.slot())) != 0)
      ymso_CutlineDelete(to, nullptr);
  }
  for (int32_t i = 0; i < ydlm_CountList(s->outputs); ++i) {
    Ymso_Output* to = c.take(ymso_OutputCopy(entry<Ymso_Output>(s->outputs, i), c.slot()));
    if (to && c.take(sc::mso::append(p->outputs, to, c.slot())) != 0)
      ymso_OutputDelete(to, nullptr);
  }
  p->matchAction = s->matchAction;
  p->matchType = s->matchType;
  if (s->auxRegion) p->auxRegion = c.take(ymos_RegionCopy(s->auxRegion, c.slot()));
  if (s->auxPairs) {
    p->auxPairs =
        static_cast<int32_t(*)[2]>(ymsc_HeapDuplicate(s->auxPairs, 4 * sizeof *s->auxPairs));
    if (!p->auxPairs) c.outOfMemory();
  }
  p->allProjected = s->allProjected;
  // The copy of the reference has the project's band count; a source
  // without one keeps the new project's own.
  if (s->extReference) {
    if (Ymos_ExtReference* ref = ymos_ExtReferenceCopy(s->extReference, s->nbands)) {
      ymos_ExtReferenceDelete(p->extReference);
      p->extReference = ref;
    } else {
      c.outOfMemory();
    }
  }
  p->msh_extent_is_pixel_center = s->msh_extent_is_pixel_center;
  p->orthoWarningGiven = s->orthoWarningGiven;
  if (s->clipAoi) p->clipAoi = c.take(yaoi_AreaOfInterestCopy(s->clipAoi, c.slot()));
  p->aoiOutputFile = c.text(s->aoiOutputFile);
  p->mshOutputFile = c.text(s->mshOutputFile);
  p->usgsSeriesName = c.text(s->usgsSeriesName);
  p->asciiOutputFile = c.text(s->asciiOutputFile);
  p->boundaryAoiFile = c.text(s->boundaryAoiFile);
  p->vecOutputFile = c.text(s->vecOutputFile);
  p->vecAttrName = c.text(s->vecAttrName);
  p->collarUnits = c.text(s->collarUnits);
  if (s->clipObject) p->clipObject = c.take(ymso_ObjectCopy(s->clipObject, c.slot()));
  if (s->clipMapInfo) p->clipMapInfo = c.take(yprj_MapInfoCopy(s->clipMapInfo, 0, c.slot()));
  if (s->clipProParameters)
    p->clipProParameters = c.take(yprj_ProParametersCopy(s->clipProParameters, 0, c.slot()));
  if (s->clipProjection && !(p->clipProjection = yprj_ProjectionCopy(s->clipProjection)))
    c.outOfMemory();
  p->collarExtent = s->collarExtent;
  return p;
}

void ymso_MosaicInfoDelete(Ymso_MosaicInfo* p, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!p) return;
  yprj_MapInfoFree(p->mapInfo);
  yprj_ProParametersFree(p->proParameters);
  yprj_ProjectionFree(p->projection);
  ymsc_HeapFree(p->units);
  for (int32_t i = 0; i < ydlm_CountList(p->images); ++i) {
    Ymso_Image* image = entry<Ymso_Image>(p->images, i);
    destroyCBInfos(image);
    ymso_ImageDelete(image, nullptr);
  }
  ydlm_FreeList(p->images);
  for (int32_t i = 0; i < ydlm_CountList(p->intersects); ++i)
    ymso_IntersectDelete(entry<Ymso_Intersect>(p->intersects, i), nullptr);
  ydlm_FreeList(p->intersects);
  for (int32_t i = 0; i < ydlm_CountList(p->cutlines); ++i)
    ymso_CutlineDelete(entry<Ymso_Cutline>(p->cutlines, i), nullptr);
  ydlm_FreeList(p->cutlines);
  for (int32_t i = 0; i < ydlm_CountList(p->outputs); ++i)
    ymso_OutputDelete(entry<Ymso_Output>(p->outputs, i), nullptr);
  ydlm_FreeList(p->outputs);
  ymos_RegionFree(p->auxRegion);
  ymsc_HeapFree(p->auxPairs);
  yaoi_AreaOfInterestDelete(p->clipAoi);
  freeStringList(p->dtmCacheSources, false);
  freeStringList(p->dtmCacheFiles, true);
  ymsc_HeapFree(p->aoiOutputFile);
  ymsc_HeapFree(p->mshOutputFile);
  ymsc_HeapFree(p->usgsSeriesName);
  ymsc_HeapFree(p->asciiOutputFile);
  ymsc_HeapFree(p->boundaryAoiFile);
  ymso_ObjectDelete(p->clipObject, nullptr);
  yprj_MapInfoFree(p->clipMapInfo);
  yprj_ProParametersFree(p->clipProParameters);
  yprj_ProjectionFree(p->clipProjection);
  ymsc_HeapFree(p->vecOutputFile);
  ymsc_HeapFree(p->vecAttrName);
  ymsc_HeapFree(p->collarUnits);
  ymos_ExtReferenceDelete(p->extReference);
  ymsc_HeapFree(p);
}

void ymso_ImageCBInfoDelete(const Ymso_MosaicInfo* project, Ymso_Image* image,
                            Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The array's own length is the count: the project is not needed for it.
  (void)project;
  destroyCBInfos(image);
}

}  // extern "C"
