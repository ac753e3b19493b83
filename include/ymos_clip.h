/* Clipping by cutlines.  A cutline (Ymos_Polyline) names the region polygon
 * it cuts (polygonIndex) and the images on its left (leftNames) and right
 * (rightNames) as it runs from its first point to its last.  Side names
 * select a side when they hold exactly as many names as that side's list and
 * each of them occurs in it. */
#ifndef YMOS_CLIP_H
#define YMOS_CLIP_H

#include "ymos_polyline.h"
#include "ymos_region.h"

YPLAT_BEGIN_C

/* The piece of the cut polygon on the side of the cutline that the side
 * names select, as a new one-polygon region without names.  A closed
 * cutline inside the polygon gives the area it encloses to the side on its
 * inside (leftNames when it runs counter-clockwise) and the rest of the
 * polygon's outer ring to the other side.  The piece may reach beyond the
 * polygon where the line's ends lie outside it.  Errors: "Invalid input",
 * "Invalid names", "The polyline is outside of the polygon". */
YPLAT_API Ymos_Region* getClipRegion(const Ymos_Region* region, const Ymos_Polyline* cutline,
                                     const Ystr_StringList* sideNames, double tolerance,
                                     Yerr_ErrorReport** err);

/* The outline of the part of the region that belongs to the image group of
 * the side names: the group's polygons that no cutline cuts, and the group's
 * side of every polygon a cutline cuts (the whole polygon when the cut
 * fails and the polygon carries the group's names), every polygon named with
 * the side names.  "Invalid input data" for a missing region, cutline array
 * or side names; null without a report when nothing belongs to the group. */
YPLAT_API Ymos_Region* ymos_ClipRegionByPolylines(const Ymos_Region* region,
                                                  const Ymos_PolylinePtr* cutlines,
                                                  const Ystr_StringList* sideNames,
                                                  double tolerance, Yerr_ErrorReport** err);

/* The stretch of the open line between its first two crossings with the
 * polygon's boundary, as a new cutline with copies of the given side lists;
 * ends inside the polygon's box are first pushed out along the line.  A
 * polygon with fewer than 2 names is not clipped.  Errors: "Invalid input
 * data block", "The polyline is outside of the polygon", "ymsc_New failed". */
YPLAT_API Ymos_Polyline* ymos_ClipCoordinateBlockToPolyline(
    const Yfga_CoordBlock* line, const Ymos_Region* region, const Ymos_Polygon* polygon,
    const Ystr_StringList* leftNames, const Ystr_StringList* rightNames, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
