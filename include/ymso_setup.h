/* Setting up a project image: its parameters (layer count and type,
 * georeference, projection, contrast tables) and its active area, the part
 * of the image that goes into the mosaic, kept in object.native in the map
 * coordinates of the image (one block of one part).
 *
 * Where an image has a calibration, the calibration's map information and
 * projection parameters stand for the image's own.  Failures are class-2
 * reports whose line is the number of the failing check. */
#ifndef YMSO_SETUP_H
#define YMSO_SETUP_H

#include "yint.h"
#include "ymso_project.h"

YPLAT_BEGIN_C

/* Reads the image file's layers and georeference into the image: contrast
 * tables, calibration, map information and projection parameters (those of
 * the first layer when there is no calibration), projection and units.  The
 * first image of the project sets nbands and layerType; a later image must
 * match both.  An image without projection parameters fails in a project
 * with output projection parameters and otherwise clears allProjected.  What
 * was replaced before a failure stays replaced. */
YPLAT_API void ymso_SetImageParameters(Ymso_MosaicInfo* project, Ymso_Image* image,
                                       Yint_InitData* init, Yerr_ErrorReport** err);

/* A centred rectangle keeping `percent` per cent less of the extent between
 * the outer pixel centres (each side shrinks by sqrt((100 - percent) / 100),
 * 100 - percent taken at single precision) replaces object.native.
 * active_type is left to the caller. */
YPLAT_API void ymso_SetImageAreaCrop(Ymso_Image* image, double percent, Yerr_ErrorReport** err);

/* The four corners (x0, y0 .. x3, y3) replace object.native in the order
 * p0, p3, p2, p1; active_type becomes 0.  "Invalid Args to setImageEntireBlk"
 * when the project, the image or the corners are missing. */
YPLAT_API void ymso_SetImageAreaEntireBlk(Ymso_MosaicInfo* project, Ymso_Image* image,
                                          const double* corners, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
