/* Line buffers: the band within a distance of a polyline (the band in which
 * feathering blends two images along a cutline, and in which the smoothing
 * pass filters the written output). */
#ifndef YMOS_BUFFER_H
#define YMOS_BUFFER_H

#include "ymos_polyline.h"
#include "ymos_region.h"

YPLAT_BEGIN_C

/* A new region of the area within distance map units of the line, its ends
 * and bends rounded by half-octagons (eight directions a quarter of pi apart),
 * built segment by segment and merged into outer boundaries with their holes.
 * Points of the line repeated within the tolerance (raised to at least 1e-7)
 * count once; a line of one point gives an octagon.  The region and each
 * polygon are named with the line's leftNames followed by those of its
 * rightNames not yet present; areas, perimeters, arc lengths and boxes are
 * set.
 *
 * Null without a report for a null line, a line without points or a
 * distance below the tolerance.  When the band around a segment cannot be
 * merged into the band built so far, that segment is left out and a warning
 * (class 1) says so, with the rest of the band returned; an allocation
 * failure is an error (class 2) with a null result.  The caller frees the
 * region with ymos_RegionFree. */
YPLAT_API Ymos_Region* ymos_LineBuffer(const Ymos_Polyline* line, double distance, double tolerance,
                                       Yerr_ErrorReport** err);

YPLAT_END_C

#endif
