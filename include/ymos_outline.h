/* Outlines and growth: the external region of a region (its inner boundaries
 * dissolved), rings and regions grown outward, and open lines lengthened to
 * a polygon's boundary. */
#ifndef YMOS_OUTLINE_H
#define YMOS_OUTLINE_H

#include "ymos_polyline.h"
#include "ymos_region.h"

YPLAT_BEGIN_C

/* A new region of the boundary arcs of region rebuilt into polygons (one per
 * connected part, with its holes), every polygon and the region named with
 * all the region's names.  A region of one polygon, or of polygons that
 * share no arc, comes back as a copy; so does one where two polygons meet
 * along more than one separate stretch, with a warning.  "Invalid input
 * block" for a missing region or one without polygons. */
YPLAT_API Ymos_Region* ymos_DeriveExternalRegion(const Ymos_Region* region, Yerr_ErrorReport** err);

/* Moves every edge of the first matrix of every block outward (away from the
 * inside of the ring, whatever its orientation and thickness) by distance
 * pixels of pixelX by pixelY map units; the sign of distance does not matter.
 * A ring whose last point equals its first stays closed.  Rings of fewer
 * than 3 points, or without area, are left as they are. */
YPLAT_API void ymos_ExtendRegionByPixels(Ymos_CoordinateBlockArray* rings, double distance,
                                         double pixelX, double pixelY);

/* A new region grown by distance map units: outer rings move out, holes
 * shrink, and grown polygons that now overlap are overlaid. */
YPLAT_API Ymos_Region* ymos_ExtendRegion(const Ymos_Region* region, double distance,
                                         Yerr_ErrorReport** err);

/* A copy of the open line whose ends that lie inside the polygon are moved
 * along the line to the polygon's boundary (just outside it); *startExtended
 * and *endExtended say which moved.  A closed line inside the polygon, or a
 * line with both ends outside that crosses the boundary at two places, comes
 * back unchanged; one that misses the polygon or touches it at one place
 * gives null without a report.  "Invalid input data block" for a missing line
 * or one of fewer than 2 points. */
YPLAT_API Yfga_CoordBlock* ymos_ExtendCoordBlockWithPolygon(const Yfga_CoordBlock* line,
                                                            const Ymos_Polygon* polygon,
                                                            int32_t* startExtended,
                                                            int32_t* endExtended,
                                                            Yerr_ErrorReport** err);

YPLAT_END_C

#endif
