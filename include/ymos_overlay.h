/* Arc-node overlay of two regions: union and intersection of their polygons,
 * each piece of the result named with the images of the input polygons that
 * cover it; the crossing table the overlays and the feather edges share; and
 * the region built from a coordinate-block array by uniting its blocks.
 *
 * Naming: a is an overlay's first region argument, b its second.  Results
 * list b's points, arcs and polygons before a's. */
#ifndef YMOS_OVERLAY_H
#define YMOS_OVERLAY_H

#include "ymos_polyline.h"
#include "ymos_region.h"

YPLAT_BEGIN_C

/* Marker stored in Ymos_Inter.angle when a crossing has been matched to an
 * existing point; readers test angle > YMOS_VERTEX_MARKER_TEST. */
#define YMOS_VERTEX_MARKER 8888.0
#define YMOS_VERTEX_MARKER_TEST 8000.0

/* One crossing of two segments. */
typedef struct Ymos_Inter {
  int32_t vertex; /* -1 plain crossing; else the index of the point it coincides
                     with (-2: a duplicate being removed) */
  int32_t arc1;   /* arc of the first segment (in the overlays: an arc of b) */
  int32_t arc2;   /* arc of the second segment (an arc of a) */
  int32_t seg1;   /* first segment, as the index of its end point */
  int32_t seg2;   /* second segment, likewise */
  double angle;   /* radians from the first segment's direction to the second's,
                     or YMOS_VERTEX_MARKER */
  double x;
  double y;
} Ymos_Inter;

/* The crossing table: count records, grown by interPtrCreate. */
typedef struct Ymos_InterPtr {
  int32_t count;
  Ymos_Inter* data;
} Ymos_InterPtr;

/* Sets the table's record array to n records (new records zeroed) and its
 * count to n; "Error allocating intersectPtr->data" when the heap refuses
 * (the table is then left as it was).  The table record must exist (a null
 * table is reported).  n below 1 frees the table, head included, through
 * interPtrFree: it must not be used again. */
YPLAT_API void interPtrCreate(int32_t n, Ymos_InterPtr* table, Yerr_ErrorReport** err);
/* Frees the record array and the table record; null is accepted. */
YPLAT_API void interPtrFree(Ymos_InterPtr* table);

/* Every piece of the plane that a or b covers, named with the names of the
 * covering polygons of b then a.  A missing or empty b gives a copy of a (and
 * a missing or empty a a copy of b); regions whose boxes do not meet are
 * merged without overlay (ymos_RegionMerge(b, a)).  The tolerance is used
 * when above 1e-7; otherwise points match when their differences relative to
 * the largest coordinate involved are below 1e-12.  Null without a report
 * when no polygon results. */
YPLAT_API Ymos_Region* ymos_PolyUnion(const Ymos_Region* a, const Ymos_Region* b, double tolerance,
                                      Yerr_ErrorReport** err);
/* The pieces covered by both a and b (absolute tolerance, at least 1e-7).
 * "Invalid input region(s)" for a missing region or one without polygons or
 * arcs; null without a report when nothing is covered by both. */
YPLAT_API Ymos_Region* ymos_PolyIntersect(const Ymos_Region* a, const Ymos_Region* b,
                                          double tolerance, Yerr_ErrorReport** err);

/* One region of all blocks of the array: each block with its names becomes a
 * one-polygon region and the pieces are united in order (ymos_PolyUnion of
 * the new piece and the result so far, tolerance 0).  Blocks that cannot be
 * converted are skipped; a union that fails leaves that block out with a
 * warning, keeping the result so far.  "Invalid input blockarray" for a
 * missing or empty array; null when no block converted. */
YPLAT_API Ymos_Region* ymos_CoordinateBlocksToRegion(const Ymos_CoordinateBlockArray* array,
                                                     Yerr_ErrorReport** err);

YPLAT_END_C

#endif
