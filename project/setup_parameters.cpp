// The parameters of a project image, read from its file: contrast tables,
// calibration, georeference and projection; the first image of a project
// fixes the band count and layer type every later one must share.
#include "block_image_internal.hpp"
#include "project_internal.hpp"
#include "setup_internal.hpp"
#include "ymos_block.h"
#include "ymso_setup.h"
#include "ysta.h"

namespace sc::mso {

int32_t checkContrastTables(Yimg_LayerStack* stack) {
  if (!stack || stack->count < 1) return 0;
  for (int32_t i = 0; i < stack->count; ++i) {
    Ysta_ContrastTable* t = ysta_ContrastTableRead(stack->layers[i], 0, 0, -1, nullptr);
    if (!t) return 0;
    ysta_ContrastTableDelete(t);
  }
  return 1;
}

}  // namespace sc::mso

namespace {

const char16_t* const kOrigin = u"ymso_SetImageParameters";
const char16_t* const kOriginBlk = u"ymso_SetImageParametersBlk";

// The calibration of the image file and, without one, the georeference of
// the first layer.
void readGeoreference(Ymso_Image* im, Yimg_Layer* first) {
  yrec_CalibrationInfoDelete(im->calibration);
  im->calibration = yrec_CalibrationInfoNodeReadFile(im->imagename, nullptr);
  if (im->calibration) return;
  yprj_MapInfoFree(im->mapInfo);
  im->mapInfo = yimg_LayerMapInfoGet(first, nullptr);
  yprj_ProParametersFree(im->proParameters);
  im->proParameters = nullptr;
  sc::own::Projection read(yimg_LayerMapProjectionRead(first, nullptr));
  if (const Yprj_ProParameters* pp =
          read ? yprj_MapProjectionCSRGet(read.get(), u"Yprj_ProParameters") : nullptr)
    im->proParameters = yprj_ProParametersCopy(pp, 0, nullptr);
}

// Projection, units and the project's band count and layer type from the
// georeference in use; false with a report numbered by the failing check.
bool finish(Ymso_MosaicInfo* p, Ymso_Image* im, Yimg_LayerStack* stack, const char16_t* origin,
            sc::yerr::Slot& e) {
  Yimg_Layer* first = stack->layers[0];
  const Yprj_MapInfo* mi = im->calibration ? im->calibration->mapInfo : im->mapInfo;
  const Yprj_ProParameters* pp =
      im->calibration ? im->calibration->proParameters : im->proParameters;
  if (!pp && p->proParameters)
    return e.fail(origin, 1, nullptr, u"Image cannot be projected to output projection"), false;
  yprj_ProjectionFree(im->projection);
  im->projection = pp ? yprj_ProjectionInit(pp, nullptr, nullptr) : nullptr;
  if (!im->projection) p->allProjected = 0;
  ymsc_HeapFree(im->units);
  im->units = mi && mi->units ? ystr_Duplicate(mi->units) : nullptr;
  if (p->nbands < 0) {  // the first image set up
    p->nbands = stack->count;
    p->layerType = first->layerType;
    return true;
  }
  if (stack->count != p->nbands)
    return e.fail(origin, 1, nullptr, u"Number of layers does not match previous images"), false;
  if (first->layerType != p->layerType)
    return e.fail(origin, 1, nullptr, u"Layer type does not match previous images"), false;
  return true;
}

// The open stack of the image file; null with a report.
Yimg_LayerStack* openImage(Ymso_MosaicInfo* p, Ymso_Image* im, Yint_InitData* init,
                           const char16_t* origin, sc::yerr::Slot& e) {
  if (!p || !im || !im->imagename || !im->object)
    return e.fail(origin, 1, nullptr, u"Could not get layer names from file: %s",
                  im && im->imagename ? im->imagename : u""),
           nullptr;
  sc::yerr::Owned cause;
  sc::own::Names names(yimg_LayerGetNames(im->imagename, init, &cause));
  if (!names || ystr_StringListCount(names.get()) < 1)
    return e.fail(origin, 1, cause.release(), u"Could not get layer names from file: %s",
                  im->imagename),
           nullptr;
  sc::own::Stack stack(yimg_LayerStackOpen(names.get(), init, &cause, 0));
  // A report of a lower class than an error is dropped and the stack used.
  if (!stack || stack->count < 1 || (cause && cause.get()->errorClass == YERR_CLASS_ERROR))
    return e.fail(origin, 2, cause.release(), u"Error reported from yimg_LayerStackOpen"), nullptr;
  im->hasContrastTables = sc::mso::checkContrastTables(stack.get());
  return stack.release();
}

// Puts the raster DEM in place of the terrain model file for the time of
// the calibration read, and the file back on every path.
class DemInPlace {
 public:
  explicit DemInPlace(Ymso_ElevationInfo* el) : el_(el), saved_(el->dtm_file) {
    el_->dtm_file = el_->rasterDem;
  }
  ~DemInPlace() { el_->dtm_file = saved_; }
  DemInPlace(const DemInPlace&) = delete;
  DemInPlace& operator=(const DemInPlace&) = delete;

 private:
  Ymso_ElevationInfo* el_;
  Ytxt_Text* saved_;
};

// The calibration of a block image that can be rectified, over its raster
// DEM when its terrain is a model file.
bool readBlockCalibration(Ymso_MosaicInfo* p, Ymso_Image* im, Ypho_BlockData* block, int32_t index,
                          sc::yerr::Slot& e) {
  sc::yerr::Owned cause;
  Ymso_ElevationInfo* el = im->elevation;
  if (el && el->is_file) {
    if (!p->dtmCacheSources) p->dtmCacheSources = sc::mso::newPointerList();
    if (!p->dtmCacheFiles) p->dtmCacheFiles = sc::mso::newPointerList();
    Ytxt_Text* dem = ymos_ConvertDTMToDEM(block, p->dtmCacheSources, p->dtmCacheFiles, el->dtm_file,
                                          el->units, index, &cause);
    if (!dem)
      return e.fail(kOriginBlk, __LINE__, cause.release(), u"Error converting DTM to raster DTM!"),
             false;
    ymsc_HeapFree(el->rasterDem);
    el->rasterDem = dem;
  }
  Yrec_CalibrationInfo* cal = nullptr;
  if (el && el->is_file) {
    DemInPlace swap(el);
    cal = ymso_BlkReadCalibration(block, index, im, &cause);
  } else {
    cal = ymso_BlkReadCalibration(block, index, im, &cause);
  }
  if (!cal)
    return e.fail(kOriginBlk, __LINE__, cause.release(),
                  u"Error reading calibration from block file!"),
           false;
  yrec_CalibrationInfoDelete(im->calibration);
  im->calibration = cal;
  if (cal->mapInfo && !cal->mapInfo->proName && cal->proParameters && cal->proParameters->proName)
    yprj_CharStrCopy(&cal->mapInfo->proName, cal->proParameters->proName);
  return true;
}

}  // namespace

extern "C" {

void ymso_SetImageParameters(Ymso_MosaicInfo* project, Ymso_Image* image, Yint_InitData* init,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, [&] {
    sc::own::Stack stack(openImage(project, image, init, kOrigin, e));
    if (!stack) return;
    readGeoreference(image, stack->layers[0]);
    finish(project, image, stack.get(), kOrigin, e);
  });
}

void ymso_SetImageParametersBlk(Ymso_MosaicInfo* project, Ymso_Image* image, Ypho_BlockData* block,
                                int32_t index, Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOriginBlk, e, [&] {
    sc::own::Stack stack(openImage(project, image, init, kOriginBlk, e));
    if (!stack) return;
    sc::yerr::Owned cause;
    Ytxt_Text* why = nullptr;
    const int32_t valid = block ? ymos_ValidateBlkImage(block, index, &why, &cause) : 0;
    ymsc_HeapFree(why);
    if (cause)
      return e.fail(kOriginBlk, __LINE__, cause.release(),
                    u"Couldn't validate block image for rectification!");
    if (valid) {
      if (!readBlockCalibration(project, image, block, index, e)) return;
    } else {
      // Treated as an ordinary image; the warning is given once a project.
      readGeoreference(image, stack->layers[0]);
      if (!image->calibration && !project->orthoWarningGiven) {
        sc::own::Report w(yerr_CreateErrorReport(
            kOriginBlk, __LINE__, YERR_CLASS_WARNING, nullptr,
            u"Images in block file have not been orthocalibrated. Results may be incorrect.",
            nullptr));
        yerr_PrintErrorReport(w.get(), 1, 0);
        project->orthoWarningGiven = 1;
      }
    }
    if (!finish(project, image, stack.get(), kOriginBlk, e)) return;
    if (project->outputType == -1) project->outputType = stack->layers[0]->pixelType;
  });
}

}  // extern "C"
