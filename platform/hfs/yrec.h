/* yrec_: calibration records of block images and calibrated images: the
 * transform from the image's map coordinates into its pixels (column, row of
 * pixel centres), its map information and its projection parameters (which
 * may be null).  The record owns what it holds. */
#ifndef YREC_H
#define YREC_H

#include "yprj.h"

YPLAT_BEGIN_C

struct Yxfr_XForm;

typedef struct Yrec_CalibrationInfo {
  struct Yxfr_XForm* transform;
  Yprj_MapInfo* mapInfo;
  Yprj_ProParameters* proParameters;
} Yrec_CalibrationInfo;

/* A new record that takes the three over (each may be null); null when out
 * of memory, in which case the three stay the caller's. */
YPLAT_API Yrec_CalibrationInfo* yrec_CalibrationInfoCreate(struct Yxfr_XForm* transform,
                                                           Yprj_MapInfo* mapInfo,
                                                           Yprj_ProParameters* proParameters);
/* A deep copy, or null with a report. */
YPLAT_API Yrec_CalibrationInfo* yrec_CalibrationInfoCopy(const Yrec_CalibrationInfo* info,
                                                         Yerr_ErrorReport** err);
/* Frees the record with whatever it still holds; a cleared slot is skipped
 * and null is accepted. */
YPLAT_API void yrec_CalibrationInfoDelete(Yrec_CalibrationInfo* info);
/* The calibration stored in an image file as the named object
 * "<file>(:Calibration)", or null with a report when it has none. */
YPLAT_API Yrec_CalibrationInfo* yrec_CalibrationInfoNodeReadFile(const Ytxt_Text* imageFile,
                                                                 Yerr_ErrorReport** err);

YPLAT_END_C

#endif
