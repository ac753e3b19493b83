/* Image corner objects: the four corners of an image in its own map
 * coordinates and in geographic coordinates on WGS 84 (decimal degrees,
 * longitude as x), stored inside the image file as the object
 * "ImageCorners" under "<image file>(:Corners)".
 *
 * The object holds sixteen f64 fields: "ULX", "ULY", "URX", "URY", "LRX",
 * "LRY", "LLX", "LLY" (geographic, starting at the corner west of the mean
 * longitude and north of the mean latitude of the four, clockwise), then
 * "ULXNative" ... "LLYNative" (the image's upper-left, upper-right,
 * lower-right and lower-left corners). */
#ifndef YMOS_CORNERS_H
#define YMOS_CORNERS_H

#include "ygda.h"
#include "yprj.h"

YPLAT_BEGIN_C

/* Computes the corners of the image and writes the object into the image
 * file.  mode 1: the corners of the data area (the extreme non-zero pixels
 * of the first layer) when it is a quadrilateral; any other mode: the centres
 * of the raster's corner pixels. */
YPLAT_API void ymos_WriteCornersToImage(const Ytxt_Text* imageFile, int32_t mode,
                                        Yerr_ErrorReport** err);
/* A new 2 x 4 f64 matrix (row 0 x, row 1 y; columns UL, UR, LR, LL) of the
 * stored corners: the native ones, or, with both mapInfo and proParameters
 * given, the geographic ones projected into that map system and the map
 * information's units.  Null with a report on failure. */
YPLAT_API Ygda_BaseData* ymos_ReadCornersFromImage(const Ytxt_Text* imageFile,
                                                   const Yprj_MapInfo* mapInfo,
                                                   const Yprj_ProParameters* proParameters,
                                                   Yerr_ErrorReport** err);

YPLAT_END_C

#endif
