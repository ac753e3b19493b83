/* The active area of an image: the outline of the valid (non-background)
 * pixels of one layer, as a one-polygon region in map coordinates named
 * after the image.
 *
 * A pixel whose value v lies in the background range (low <= v <= high)
 * is background; every other pixel is data, and positions beyond the
 * layer's edges are background.  Tracing follows the outline pixel by pixel
 * and gives a detailed ring; the corner search finds the four extreme data
 * pixels towards the image's corners (upper-left, lower-left, lower-right,
 * upper-right) and gives a quadrilateral, or the image rectangle when there
 * is no data pixel.  The ring runs down the image's left side first, which
 * is counter-clockwise in map coordinates for a north-up image.
 *
 * The operation shows a meter of its own ("Computing Active Area"), which
 * the caller may cancel. */
#ifndef YMOS_ACTIVE_AREA_H
#define YMOS_ACTIVE_AREA_H

#include "yint.h"
#include "ymos_region.h"
#include "yxfr.h"

YPLAT_BEGIN_C

/* The active area of the layer layerIndex (0-based) of imageFile.
 * backgroundRange points at (low, high); trace non-zero traces the outline,
 * 0 searches the corners; x1 and x2 are not read.  mapToPixel, when given,
 * carries the image's map coordinates into its pixels (a calibration);
 * without it the layer's own georeference is used.  A new region, or null
 * with a report. */
YPLAT_API Ymos_Region* ymos_ImageMapBoundaryX(const Ytxt_Text* imageFile, int32_t layerIndex,
                                              const double* backgroundRange, int32_t trace,
                                              double x1, double x2, const Yxfr_XForm* mapToPixel,
                                              Yint_InitData* init, Yerr_ErrorReport** err);
/* The same through the layer's own georeference; a failure is reported as
 * "Error generating boundary!" around the inner report. */
YPLAT_API Ymos_Region* ymos_ImageMapBoundary(const Ytxt_Text* imageFile, int32_t layerIndex,
                                             const double* backgroundRange, int32_t trace,
                                             double x1, double x2, Yint_InitData* init,
                                             Yerr_ErrorReport** err);

YPLAT_END_C

#endif
