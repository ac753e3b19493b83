// The library-internal part of the image corner objects (ymos_corners.h):
// computing the sixteen corner fields without writing them.  C linkage, not
// exported.
#ifndef GEOMETRY_IMAGE_CORNERS_INTERNAL_HPP
#define GEOMETRY_IMAGE_CORNERS_INTERNAL_HPP

#include "ymos_corners.h"

YPLAT_BEGIN_C

// Fills corners[16] in the field order of the object; returns corners, or
// null with a report.
double* GetCornerCoords(double* corners, const Ytxt_Text* imageFile, int32_t mode,
                        Yerr_ErrorReport** err);

YPLAT_END_C

#endif
