// The image record: create, copy and delete.
//
// A copy takes the image's georeference, geometry, reprojection and match
// settings, overlaps and terrain, but starts its display and radiometric
// state afresh (active_type 0, colour 1, 1, 1, no exclusion data, no
// colour-balancing or dodging info, blk_index 0): those belong to the image
// as it was set up, and the project copy adds the colour-balancing infos.
// Above all a copy never takes excludeAreaFile, so that the temporary
// exclusion raster has one owner and is removed once.
#include "project_internal.hpp"
#include "yfio.h"
#include "ymos_dodging.h"

namespace {

using sc::mso::Copies;

Ymso_ElevationInfo* copyElevation(const Ymso_ElevationInfo* s, Copies& c) {
  auto* el = sc::mso::heapNew<Ymso_ElevationInfo>();
  if (!el) return c.outOfMemory(), nullptr;
  el->is_file = s->is_file;
  el->const_value = s->const_value;
  el->dtm_file = c.text(s->dtm_file);
  el->units = c.text(s->units);
  return el;
}

// A calibration record holding copies of the source's three parts.
Yrec_CalibrationInfo* copyCalibration(const Yrec_CalibrationInfo* s, Copies& c) {
  Yxfr_XForm* t = s->transform ? c.take(yxfr_XFormCopy(s->transform, c.slot())) : nullptr;
  Yprj_MapInfo* mi = s->mapInfo ? c.take(yprj_MapInfoCopy(s->mapInfo, 0, c.slot())) : nullptr;
  Yprj_ProParameters* pp =
      s->proParameters ? c.take(yprj_ProParametersCopy(s->proParameters, 0, c.slot())) : nullptr;
  Yrec_CalibrationInfo* cal = yrec_CalibrationInfoCreate(t, mi, pp);
  if (!cal) {
    yxfr_XFormFree(&t, nullptr);
    yprj_MapInfoFree(mi);
    yprj_ProParametersFree(pp);
    c.outOfMemory();
  }
  return cal;
}

// Removes a file the library made, failures dropped.
void removeFile(const Ytxt_Text* name) {
  sc::yerr::Owned dropped;
  yfio_FileUnlink(name, &dropped);
}

}  // namespace

extern "C" {

Ymso_Image* ymso_ImageCreate(const Ytxt_Text* fileName, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_ImageCreate";
  auto* im = sc::mso::heapNew<Ymso_Image>();
  if (!im) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  im->image_ID = -1;
  im->color[0] = im->color[1] = im->color[2] = 1.0;
  im->imagename = fileName ? ystr_Duplicate(fileName) : nullptr;
  Yerr_ErrorReport* cause = nullptr;
  im->object = ymso_ObjectCreate(&cause);
  if ((fileName && !im->imagename) || !im->object) {
    ymso_ImageDelete(im, nullptr);
    return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), nullptr;
  }
  return im;
}

Ymso_Image* ymso_ImageCopy(const Ymso_Image* s, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!s) return nullptr;
  Yerr_ErrorReport* cause = nullptr;
  Ymso_Image* im = ymso_ImageCreate(s->imagename, &cause);
  if (!im) return e.set(cause), nullptr;
  Copies c(e, u"ymso_ImageCopy");
  im->image_ID = s->image_ID;
  if (s->activeRegion) im->activeRegion = c.take(ymos_RegionCopy(s->activeRegion, c.slot()));
  if (s->overlapRegion) im->overlapRegion = c.take(ymos_RegionCopy(s->overlapRegion, c.slot()));
  if (s->resampleInfo) im->resampleInfo = c.take(ymso_ResampleInfoCopy(s->resampleInfo, c.slot()));
  if (s->matchInfo) im->matchInfo = c.take(ymso_MatchInfoCopy(s->matchInfo, c.slot()));
  if (s->calibration) im->calibration = copyCalibration(s->calibration, c);
  if (s->object) {
    if (Ymso_Object* o = c.take(ymso_ObjectCopy(s->object, c.slot()))) {
      ymso_ObjectDelete(im->object, nullptr);
      im->object = o;
    }
  }
  if (s->projection && !(im->projection = yprj_ProjectionCopy(s->projection))) c.outOfMemory();
  if (s->proParameters)
    im->proParameters = c.take(yprj_ProParametersCopy(s->proParameters, 0, c.slot()));
  if (s->mapInfo) im->mapInfo = c.take(yprj_MapInfoCopy(s->mapInfo, 0, c.slot()));
  im->units = c.text(s->units);
  // The count never claims more entries than the copy holds.
  if (s->intersectCount > 0 && s->intersectIndices) {
    im->intersectIndices = static_cast<int32_t*>(ymsc_HeapDuplicate(
        s->intersectIndices, static_cast<size_t>(s->intersectCount) * sizeof(int32_t)));
    if (im->intersectIndices)
      im->intersectCount = s->intersectCount;
    else
      c.outOfMemory();
  }
  im->use_bicubic_spline_resampling = s->use_bicubic_spline_resampling;
  im->blk_file = c.text(s->blk_file);
  if (s->elevation) im->elevation = copyElevation(s->elevation, c);
  im->hasContrastTables = s->hasContrastTables;
  return im;
}

void ymso_ImageDelete(Ymso_Image* im, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!im) return;
  ymsc_HeapFree(im->imagename);
  ymos_RegionFree(im->activeRegion);
  ymos_RegionFree(im->overlapRegion);
  ymso_ResampleInfoDelete(im->resampleInfo, nullptr);
  ymso_MatchInfoDelete(im->matchInfo, nullptr);
  yrec_CalibrationInfoDelete(im->calibration);
  ymso_ObjectDelete(im->object, nullptr);
  yprj_MapInfoFree(im->mapInfo);
  yprj_ProParametersFree(im->proParameters);
  yprj_ProjectionFree(im->projection);
  ymsc_HeapFree(im->units);
  ymsc_HeapFree(im->intersectIndices);
  ymsc_HeapFree(im->blk_file);
  if (Ymso_ElevationInfo* el = im->elevation) {
    ymsc_HeapFree(el->dtm_file);
    ymsc_HeapFree(el->units);
    ymsc_HeapFree(el->rasterDem);
    ymsc_HeapFree(el);
  }
  ymso_SpectralExcludeAreaDelete(im->spectralExcludeArea);
  yaoi_AreaOfInterestDelete(im->exclusionAoi);
  ymos_IDInfoDestroy(im->idInfo);
  if (im->excludeAreaFile) {
    removeFile(im->excludeAreaFile);
    sc::yerr::Owned dropped;
    if (Ytxt_Text* rrd = ystr_Sprintf(nullptr, u"%s.rrd", &dropped, im->excludeAreaFile)) {
      removeFile(rrd);
      ymsc_HeapFree(rrd);
    }
    ymsc_HeapFree(im->excludeAreaFile);
  }
  ymsc_HeapFree(im);
}

}  // extern "C"
