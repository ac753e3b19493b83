/* Centre lines of overlap polygons, and the polygons two image groups share.
 *
 * Where two groups of images overlap, a geometric cutline runs along the
 * middle of the overlap polygon, between the stretch of its outer boundary
 * beyond which the first group's images lie and the stretch beyond which the
 * other group's lie.  Each centre line carries in rightNames the group whose
 * stretch of boundary it follows and in leftNames the other group: the
 * images on its right and on its left as it runs from its first point to its
 * last.  polygonIndex is 0.
 *
 * None of these operations writes an error report: the error pointer is only
 * cleared (null is accepted), and missing or empty input gives a null
 * result. */
#ifndef YMOS_CENTRE_LINE_H
#define YMOS_CENTRE_LINE_H

#include "ymos_polyline.h"
#include "ymos_region.h"

YPLAT_BEGIN_C

/* The polygons of a region that two image groups share, merged across their
 * inner boundaries.
 *
 * The polygons' arc pointers and arc indexes address the arcs (and through
 * them the points) of the region they were derived from: read them only
 * while that region lives, and free the record with ymos_CommonPolygonsFree
 * before freeing the region. */
typedef struct Ymos_CommonPolygons {
  int32_t count;                  /* number of polygons */
  Ymos_Polygon* polygons;         /* count polygons, ids 0, 1, ... */
  Ymos_PolylinePtr** centerlines; /* count centre-line arrays (each may be
                                     null), or null when not asked for */
} Ymos_CommonPolygons;

/* The centre lines of one overlap polygon of region between the image group
 * of firstNames and that of secondNames.  The lines' name lists are copies of
 * the names of each list that occur in the polygon's names.  When every
 * outer arc borders the same group the result is one closed line inside the
 * polygon.  The polygon's area and perimeter must be set.  Null for a
 * missing region or polygon, a polygon without outer arcs or whose outer
 * arcs all border the outside, a missing or empty firstNames, or when no
 * line results.  The caller frees the result with ymos_PolylinePtrFree. */
YPLAT_API Ymos_PolylinePtr* ymos_DerivePolygonCenterlines(const Ymos_Region* region,
                                                          const Ymos_Polygon* polygon,
                                                          const Ystr_StringList* firstNames,
                                                          const Ystr_StringList* secondNames,
                                                          Yerr_ErrorReport** err);

/* The polygons of region that carry more than one name, one of them of the
 * shorter of the two lists and one of the longer (the first list counting
 * as the shorter on a tie), merged where they share arcs, each with the
 * names of both lists that the merged polygons carry, its area, perimeter
 * and box; with withCenterlines not 0 also the centre lines of each
 * (ymos_DerivePolygonCenterlines).  Null when no polygon qualifies.  Free
 * the result with ymos_CommonPolygonsFree, before the region. */
YPLAT_API Ymos_CommonPolygons* ymos_DeriveCommonPolygons(const Ymos_Region* region,
                                                         const Ystr_StringList* firstNames,
                                                         const Ystr_StringList* secondNames,
                                                         int32_t withCenterlines,
                                                         Yerr_ErrorReport** err);

/* Frees the record with its polygons and centre lines (not the region's arcs
 * they address); null is accepted. */
YPLAT_API void ymos_CommonPolygonsFree(Ymos_CommonPolygons* common);

/* The centre lines of the polygons ymos_DeriveCommonPolygons would merge,
 * taken straight from the outer boundaries of the merged areas (holes are
 * not looked at and the boundary is not thinned); the lines carry copies of
 * the shorter list and of the longer one.  Null when there are none. */
YPLAT_API Ymos_PolylinePtr* ymos_PolyCenterLine(const Ymos_Region* region,
                                                const Ystr_StringList* firstNames,
                                                const Ystr_StringList* secondNames,
                                                Yerr_ErrorReport** err);

YPLAT_END_C

#endif
