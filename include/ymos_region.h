/* Arc-node regions: points, arcs, polygons and the region that owns them.
 *
 * A region is a shared point array, arcs that run between nodes over those
 * points, and polygons made of arcs walked in a recorded direction.  Every
 * index stored in a region is a 0-based position in that region's own arrays;
 * the pointer arrays (Ymos_Arc.points, Ymos_Polygon.arcs) mirror the index
 * arrays and are rebuilt from them after every copy or reallocation.
 *
 * Everything a region holds comes from the ymsc_ heap and is freed by
 * ymos_RegionFree. */
#ifndef YMOS_REGION_H
#define YMOS_REGION_H

#include "yerr.h"
#include "ystr.h"
#include "yvec.h"

YPLAT_BEGIN_C

/* One entry of a region's point array. */
typedef struct Ymos_Point {
  double x; /* easting (or file column) */
  double y; /* northing (or minus the file row) */
} Ymos_Point;

/* One entry of a region's arc array. */
typedef struct Ymos_Arc {
  int32_t id;          /* the arc's number */
  int32_t fnode;       /* index of the first point */
  int32_t tnode;       /* index of the last point; equal to fnode for a closed ring */
  int32_t lpoly;       /* id of the polygon on the left, -1 for none */
  int32_t rpoly;       /* id of the polygon on the right, -1 for none */
  double length;       /* sum of the segment lengths (ymos_ArcLength) */
  int32_t npoints;     /* 2 or more; a closed ring repeats its first point */
  Ymos_Point** points; /* npoints pointers into the region's points, owned array */
  int32_t* pointIdx;   /* npoints indexes into the region's points, owned */
} Ymos_Arc;

/* Direction codes of a polygon's arcs: bit 0 backward, bit 1 hole. */
enum {
  YMOS_DIR_OUTER_FORWARD = 0,
  YMOS_DIR_OUTER_BACKWARD = 1,
  YMOS_DIR_HOLE_FORWARD = 2,
  YMOS_DIR_HOLE_BACKWARD = 3
};

/* One entry of a region's polygon array.  Walked in their directions, the
 * arcs keep the polygon on the left: the outer ring runs counter-clockwise,
 * holes clockwise. */
typedef struct Ymos_Polygon {
  int32_t id;             /* the value arcs carry in lpoly and rpoly; never -1 */
  Ystr_StringList* names; /* images covering the polygon, owned, may be null */
  Yvec_Bbox* bbox;        /* owned, null until ymos_PolyBbox */
  double area;            /* outer area less the holes (ymos_PolyArea) */
  double perimeter;       /* sum of the arc lengths, holes included */
  int32_t narcs;
  Ymos_Arc** arcs; /* narcs pointers into the region's arcs, owned array */
  int32_t* arcIdx; /* narcs indexes into the region's arcs, owned */
  int32_t* dirs;   /* narcs direction codes, owned */
} Ymos_Polygon;

/* The region: owner of everything below it. */
typedef struct Ymos_Region {
  int32_t id;             /* for the caller's use */
  Ystr_StringList* names; /* images the region stands for, owned, may be null */
  Yvec_Bbox* bbox;        /* owned, may be null */
  int32_t npoints;
  Ymos_Point* points;
  int32_t narcs;
  Ymos_Arc* arcs;
  int32_t npolygons;
  Ymos_Polygon* polygons;
} Ymos_Region;

/* Creation, freeing, copies */
/* A new region with every field zero or null. */
YPLAT_API Ymos_Region* ymos_RegionInit(Yerr_ErrorReport** err);
/* Frees the region with everything it owns; null is accepted. */
YPLAT_API void ymos_RegionFree(Ymos_Region* region);
/* Frees what each of the n polygon records owns, then the array. */
YPLAT_API void ymos_PolygonFree(Ymos_Polygon* polygons, int32_t n);
/* A deep copy (null for null, without a report). */
YPLAT_API Ymos_Region* ymos_RegionCopy(const Ymos_Region* src, Yerr_ErrorReport** err);
/* Copies x and y when both pointers are given. */
YPLAT_API void ymos_PointCopy(const Ymos_Point* src, Ymos_Point* dst);

/* A new region holding a's points, arcs and polygons followed by b's, with
 * b's polygon ids moved past a's; no intersection work. */
YPLAT_API Ymos_Region* ymos_RegionMerge(const Ymos_Region* a, const Ymos_Region* b,
                                        Yerr_ErrorReport** err);

/* Measures and boxes */
YPLAT_API void ymos_ArcLength(Ymos_Arc* arcs, int32_t n);
/* Signed areas: positive for a counter-clockwise outer ring. */
YPLAT_API void ymos_PolyArea(Ymos_Polygon* polygons, int32_t n);
/* Perimeters from the stored arc lengths (run ymos_ArcLength first). */
YPLAT_API void ymos_PolyLenByArcLen(Ymos_Polygon* polygons, int32_t n);
YPLAT_API void ymos_PolyBbox(Ymos_Polygon* polygons, int32_t n, Yerr_ErrorReport** err);
/* Every polygon's box and the region's box around them. */
YPLAT_API void ymos_RegionBbox(Ymos_Region* region, Yerr_ErrorReport** err);
/* The box of n points, in bbox or (with a null bbox) in a new box. */
YPLAT_API Yvec_Bbox* ymos_BboxByPoints(Yvec_Bbox* bbox, const Ymos_Point* points, int32_t n,
                                       Yerr_ErrorReport** err);

/* Image-name lists */
/* list (created when null) extended by every name of add not yet in it. */
YPLAT_API Ystr_StringList* ymos_NamesMerge(Ystr_StringList* list, const Ystr_StringList* add,
                                           Yerr_ErrorReport** err);
/* list extended by the names of add that occur in ref1 or ref2. */
YPLAT_API Ystr_StringList* ymos_NamesMergeWithCheck(Ystr_StringList* list,
                                                    const Ystr_StringList* add,
                                                    const Ystr_StringList* ref1,
                                                    const Ystr_StringList* ref2,
                                                    Yerr_ErrorReport** err);

/* Comparison (1 or 0) */
YPLAT_API int32_t ymos_RegionsSame(const Ymos_Region* a, const Ymos_Region* b, double tolerance);
YPLAT_API int32_t ymos_PolygonsSame(const Ymos_Polygon* a, const Ymos_Polygon* b, double tolerance);

/* Printing to the console (yfio_Printf) */
YPLAT_API void ymos_PrintPoints(const Ymos_Point* points, int32_t n);
YPLAT_API void ymos_PrintArcs(const Ymos_Arc* arcs, int32_t n);
YPLAT_API void ymos_PrintPolygons(const Ymos_Polygon* polygons, int32_t n);
YPLAT_API void ymos_PrintRegion(const Ymos_Region* region, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
