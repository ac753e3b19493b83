// Calibration records: a map-to-pixel transform with the map information and
// projection parameters it belongs to.
//
// The create call takes its three parts over (any may be null); the copy is
// deep, and a copy that fails part way frees what it made, never the source's.
#include "yerr.hpp"
#include "ymsc.h"
#include "yrec.h"
#include "yxfr.h"

extern "C" {

Yrec_CalibrationInfo* yrec_CalibrationInfoCreate(Yxfr_XForm* transform, Yprj_MapInfo* mapInfo,
                                                 Yprj_ProParameters* proParameters) {
  auto* info = static_cast<Yrec_CalibrationInfo*>(ymsc_HeapCalloc(1, sizeof(Yrec_CalibrationInfo)));
  if (!info) return nullptr;
  info->transform = transform;
  info->mapInfo = mapInfo;
  info->proParameters = proParameters;
  return info;
}

Yrec_CalibrationInfo* yrec_CalibrationInfoCopy(const Yrec_CalibrationInfo* info,
                                               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yrec_CalibrationInfoCopy";
  if (!info) return e.fail(origin, __LINE__, nullptr, u"no calibration"), nullptr;
  Yrec_CalibrationInfo* c = yrec_CalibrationInfoCreate(nullptr, nullptr, nullptr);
  if (!c) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  if ((info->transform && !(c->transform = yxfr_XFormCopy(info->transform, &cause))) ||
      (info->mapInfo && !(c->mapInfo = yprj_MapInfoCopy(info->mapInfo, 0, &cause))) ||
      (info->proParameters &&
       !(c->proParameters = yprj_ProParametersCopy(info->proParameters, 0, &cause)))) {
    yrec_CalibrationInfoDelete(c);
    return e.fail(origin, __LINE__, cause, u"cannot copy the calibration"), nullptr;
  }
  return c;
}

void yrec_CalibrationInfoDelete(Yrec_CalibrationInfo* info) {
  if (!info) return;
  yxfr_XFormFree(&info->transform, nullptr);
  yprj_MapInfoFree(info->mapInfo);
  yprj_ProParametersFree(info->proParameters);
  ymsc_HeapFree(info);
}

}  // extern "C"
