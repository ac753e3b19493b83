/* Geometric predicates and distances: segment intersection, point in
 * polygon, distances to segments, polygons and polylines, and the proper
 * overlap of an axis-parallel rectangle with boxes, arcs, polygons and
 * regions.
 *
 * A segment argument is a pair of point pointers (start, end).  A rectangle
 * argument is four doubles in the order xmin, xmax, ymin, ymax. */
#ifndef YMOS_PREDICATES_H
#define YMOS_PREDICATES_H

#include "ymos_region.h"

YPLAT_BEGIN_C

/* The number of points (0, 1 or 2, the latter for a collinear overlap)
 * where the segments meet, written to out[0..1]; *angle receives the signed
 * crossing angle from A's direction to B's (0 when not crossing at an
 * angle).  |tolerance| widens only the box rejection. */
YPLAT_API int32_t ymos_SegmentIntersect(Ymos_Point* const* segA, Ymos_Point* const* segB,
                                        Ymos_Point* out, double* angle, double tolerance);
/* 1 when the segments meet, else 0. */
YPLAT_API int32_t ymos_SegmentsIntersected(Ymos_Point* const* segA, Ymos_Point* const* segB,
                                           double tolerance);
/* 1 when the segments a1-a2 and b1-b2 meet; the tolerance is in the units of
 * the cross product. */
YPLAT_API int32_t segmentsTouch(const Ymos_Point* a1, const Ymos_Point* a2, const Ymos_Point* b1,
                                const Ymos_Point* b2, double tolerance);

/* 1 when p lies in the polygon or on its boundary. */
YPLAT_API int32_t ymos_PointInsidePoly(const Ymos_Point* p, const Ymos_Polygon* polygon);
/* 1 only when p lies strictly inside the polygon. */
YPLAT_API int32_t ymos_PointInsidePolyProper(const Ymos_Point* p, const Ymos_Polygon* polygon);

/* Distance from p to the segment a-b as sqrt((dx/sx)^2 + (dy/sy)^2); the
 * nearest point of the segment into *nearest when given. */
YPLAT_API double ymos_DistanceBetwnPtAndSeg(const Ymos_Point* p, const Ymos_Point* a,
                                            const Ymos_Point* b, Ymos_Point* nearest, double sx,
                                            double sy);
/* The least such distance to any segment of the polygon; -1.0 without arcs. */
YPLAT_API double ymos_DistanceBetwnPtAndPolygon(const Ymos_Point* p, const Ymos_Polygon* polygon,
                                                Ymos_Point* nearest, double sx, double sy);
/* The squared distance from (x, y) to the polyline of n points, returned as
 * soon as a value of at most 0.01 is found. */
YPLAT_API double shortestDistSq(const Ymos_Point* points, int32_t n, double x, double y);

/* Proper (positive-area) overlap of the rectangle with a box, an arc, a
 * polygon or a region: 1 or 0. */
YPLAT_API int32_t ymos_RectProperIntersectWithBbox(const double* rect, const Yvec_Bbox* box);
YPLAT_API int32_t ymos_RectProperIntersectWithArc(const double* rect, const Ymos_Arc* arc);
YPLAT_API int32_t ymos_RectProperIntersectWithPolygon(const double* rect,
                                                      const Ymos_Polygon* polygon,
                                                      Yerr_ErrorReport** err);
YPLAT_API int32_t ymos_RectProperIntersectWithRegion(const double* rect, const Ymos_Region* region,
                                                     Yerr_ErrorReport** err);

YPLAT_END_C

#endif
