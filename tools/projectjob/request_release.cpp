// Freeing a request made from a project, with what the engine put into it:
// the request has no destroyer of its own, its entries and all they hold
// being the caller's.
#include "project_request.hpp"
#include "sc_mosaic_owners.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymos_matching.h"

namespace sc::pjob {

namespace {

void freeXForm(Yxfr_XForm*& t) {
  if (t) yxfr_XFormFree(&t, nullptr);
  t = nullptr;
}

void freeRange(Ymos_IntensityRange* r) {
  if (!r) return;
  ymsc_HeapFree(r->minimum);
  ymsc_HeapFree(r->maximum);
  ymsc_HeapFree(r);
}

// One input entry.  For the first input the engine makes the overlap region
// the footprint itself: it is freed once.
void freeInput(Ymos_MosaicImageX* x, int32_t nbands, bool closeStack) {
  if (!x) return;
  ymsc_HeapFree(x->imagename);
  if (closeStack && x->layerStack) yimg_LayerStackClose(x->layerStack, nullptr);
  if (x->overlapRegion != x->footprint) ymos_RegionFree(x->overlapRegion);
  ymos_RegionFree(x->footprint);
  freeRange(x->bandRange);
  ygda_BaseDataStackDelete(x->matchTables);
  freeXForm(x->xform);
  ygda_BaseDataDelete(x->nullValue);
  for (int32_t j = 0; x->overlaps && j < x->noverlaps; ++j)
    ymos_PolylineFree(x->overlaps[j].cutline);
  ymsc_HeapFree(x->overlaps);
  yaoi_AreaOfInterestDelete(x->exclusionAoi);
  for (int32_t b = 0; x->cbInfos && b < nbands; ++b) ymos_CBInfoDestroy(x->cbInfos[b]);
  ymsc_HeapFree(x->cbInfos);
  for (Ytxt_Text* s : {x->blk_file, x->dtm_file, x->elevation_units, x->spectralExcludeFile})
    ymsc_HeapFree(s);
  ymos_IDInfoDestroy(x->idInfo);
  yprj_MapInfoFree(x->mapInfo);
  yprj_ProParametersFree(x->proParameters);
  yprj_ProjectionFree(x->projection);
  yrec_CalibrationInfoDelete(x->calibration);
  freeXForm(x->mapXform);
  ymos_CoordinateBlockArrayDelete(x->activeArea, nullptr);
  ymsc_HeapFree(x);
}

void freeOutput(Ymos_MosaicOutput* o) {
  if (!o) return;
  ymsc_HeapFree(o->filename);
  ymos_RegionFree(o->area);
  yprj_MapInfoFree(o->mapInfo);
  freeXForm(o->rotation);
  ymsc_HeapFree(o);
}

// The terrain models a run converted and left behind (after a failure) are
// temporary files: removed with the lists.
void freeCache(Ydlm_List* list, bool files) {
  for (int32_t i = 0; i < ydlm_CountList(list); ++i) {
    auto* name = *static_cast<Ytxt_Text**>(ydlm_GetAddr(list, i, nullptr));
    if (files && name) yimg_FileDestroy(name, nullptr);
    ymsc_HeapFree(name);
  }
  ydlm_FreeList(list);
}

}  // namespace

void Request::ran(bool succeeded) {
  if (succeeded && request_ && request_->closeInputs) stacksClosed_ = true;
}

Request::~Request() {
  Ymos_MosaicInfoX* r = request_;
  if (!r) return;
  for (Ymos_MosaicImageX* x : entries_) freeInput(x, r->nbands, !stacksClosed_);
  if (r->images != array_) ymsc_HeapFree(r->images);
  ymsc_HeapFree(array_);
  for (int32_t i = 0; r->outputs && i < r->noutputs; ++i) freeOutput(r->outputs[i]);
  ymsc_HeapFree(r->outputs);
  ymsc_HeapFree(r->units);
  yprj_ProjectionFree(r->projection);
  ygda_BaseDataDelete(r->background);
  ygda_BaseDataDelete(r->statsIgnoreValue);
  yprj_MapInfoFree(r->mapInfo);
  ymos_ExtReferenceDelete(r->extReference);
  yaoi_AreaOfInterestDelete(r->clipAoi);
  freeCache(r->dtmCacheFiles, true);
  freeCache(r->dtmCacheSources, false);
  yprj_ProParametersFree(r->proParameters);
  ymsc_HeapFree(r);
}

}  // namespace sc::pjob
