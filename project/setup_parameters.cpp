// The parameters of a project image, read from its file: contrast tables,
// calibration, georeference and projection; the first image of a project
// fixes the band count and layer type every later one must share.
#include "project_internal.hpp"
#include "setup_internal.hpp"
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

// Fills the image from its open stack; false with a report numbered by the
// failing check.
bool setParameters(Ymso_MosaicInfo* p, Ymso_Image* im, Yimg_LayerStack* stack, sc::yerr::Slot& e) {
  im->hasContrastTables = sc::mso::checkContrastTables(stack);
  yrec_CalibrationInfoDelete(im->calibration);
  im->calibration = yrec_CalibrationInfoNodeReadFile(im->imagename, nullptr);
  Yimg_Layer* first = stack->layers[0];
  if (!im->calibration) {
    yprj_MapInfoFree(im->mapInfo);
    im->mapInfo = yimg_LayerMapInfoGet(first, nullptr);
    yprj_ProParametersFree(im->proParameters);
    im->proParameters = nullptr;
    sc::own::Projection read(yimg_LayerMapProjectionRead(first, nullptr));
    if (const Yprj_ProParameters* pp =
            read ? yprj_MapProjectionCSRGet(read.get(), u"Yprj_ProParameters") : nullptr)
      im->proParameters = yprj_ProParametersCopy(pp, 0, nullptr);
  }
  const Yprj_MapInfo* mi = im->calibration ? im->calibration->mapInfo : im->mapInfo;
  const Yprj_ProParameters* pp =
      im->calibration ? im->calibration->proParameters : im->proParameters;
  if (!pp && p->proParameters)
    return e.fail(kOrigin, 1, nullptr, u"Image cannot be projected to output projection"), false;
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
    return e.fail(kOrigin, 1, nullptr, u"Number of layers does not match previous images"), false;
  if (first->layerType != p->layerType)
    return e.fail(kOrigin, 1, nullptr, u"Layer type does not match previous images"), false;
  return true;
}

}  // namespace

extern "C" {

void ymso_SetImageParameters(Ymso_MosaicInfo* project, Ymso_Image* image, Yint_InitData* init,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, [&] {
    if (!project || !image || !image->imagename)
      return e.fail(kOrigin, 1, nullptr, u"Could not get layer names from file: %s",
                    image ? image->imagename : u"");
    sc::yerr::Owned cause;
    sc::own::Names names(yimg_LayerGetNames(image->imagename, init, &cause));
    if (!names || ystr_StringListCount(names.get()) < 1)
      return e.fail(kOrigin, 1, cause.release(), u"Could not get layer names from file: %s",
                    image->imagename);
    sc::own::Stack stack(yimg_LayerStackOpen(names.get(), init, &cause, 0));
    if (!stack || stack->count < 1 || (cause && cause.get()->errorClass == YERR_CLASS_ERROR))
      return e.fail(kOrigin, 2, cause.release(), u"Error reported from yimg_LayerStackOpen");
    cause.reset();
    setParameters(project, image, stack.get(), e);
  });
}

}  // extern "C"
