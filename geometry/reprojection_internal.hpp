// The library-internal part of the reprojection (ymos_reprojection.h): the
// angular-unit test and the layer transform that also takes the target's map
// information and projection parameters.  C linkage, not exported.
#ifndef GEOMETRY_REPROJECTION_INTERNAL_HPP
#define GEOMETRY_REPROJECTION_INTERNAL_HPP

#include "ymos_reprojection.h"

YPLAT_BEGIN_C

// 1 when the unit name begins with "d" or "r" in either case (degrees,
// radians), 0 otherwise and for null.
int32_t isAngularUnit(const Ytxt_Text* units);

// The transform from target map coordinates into the layer (pixels when the
// flag is 1, the layer's map coordinates when 0): through a calibration when
// the image has one; else, when the layer's projection parameters and
// targetProParameters differ, the exact reprojection (rms untouched);
// else the identity pair of the map information and units.
Yxfr_XForm* ymos_LayerReprojectionXX(
    Yimg_Layer* layer, const Ytxt_Text* targetUnits, const Yprj_Projection* targetProjection,
    const Yprj_MapInfo* targetMapInfo, const Yprj_ProParameters* targetProParameters, int32_t nx,
    int32_t ny, double tolerance, double* rms, int32_t fileCoordFlag,
    Ymos_MosaicImageX* mosaicImage, Ymso_Image* projectImage, Ydlm_List* srcDtmNames,
    Ydlm_List* demNames, Yint_InitData* init, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
