/* Coordinate-block arrays, polylines and their conversions to and from
 * regions, and the point-list clean-up applied to outside data.
 *
 * A coordinate block (yfga_) holds rings or lines as 2 x n f64 matrices (row
 * 0 x, row 1 y); a ring stores each point once.  The first matrix of a
 * polygon's block is its outer ring, every further matrix a hole. */
#ifndef YMOS_POLYLINE_H
#define YMOS_POLYLINE_H

#include "yfga.h"
#include "ymos_region.h"

YPLAT_BEGIN_C

/* Named coordinate blocks; the array owns its lists and blocks. */
typedef struct Ymos_CoordinateBlockArray {
  int32_t count;            /* at least 1 */
  Ystr_StringList** names;  /* count entries, each may be null */
  Yfga_CoordBlock** blocks; /* count entries, each may be null */
} Ymos_CoordinateBlockArray;

/* A cutline or feather edge: an open point list with the images on either
 * side (left and right as the line runs from its first point to its last). */
typedef struct Ymos_Polyline {
  int32_t polygonIndex;        /* index of the region polygon the line cuts; 0 if unused */
  Ystr_StringList* leftNames;  /* owned, may be null */
  Ystr_StringList* rightNames; /* owned, may be null */
  int32_t npoints;
  Ymos_Point* points; /* owned */
} Ymos_Polyline;

/* A growable array of polylines stored by value. */
typedef struct Ymos_PolylinePtr {
  int32_t count;
  Ymos_Polyline* data;
} Ymos_PolylinePtr;

/* Coordinate-block arrays */
YPLAT_API Ymos_CoordinateBlockArray* ymos_CoordinateBlockArrayCreate(int32_t count,
                                                                     Yerr_ErrorReport** err);
YPLAT_API void ymos_CoordinateBlockArrayDelete(Ymos_CoordinateBlockArray* array,
                                               Yerr_ErrorReport** err);

/* Polygons and regions to blocks */
YPLAT_API Yfga_CoordBlock* ymos_PolygonToCoordinateBlock(const Ymos_Polygon* polygon,
                                                         Yerr_ErrorReport** err);
YPLAT_API Ymos_CoordinateBlockArray* ymos_RegionToCoordinateBlocks(const Ymos_Region* region,
                                                                   Yerr_ErrorReport** err);

/* Blocks to regions */
/* A one-polygon region from all matrices of the block (the first the outer
 * ring); null without a report when the outer ring is too small after
 * clean-up. */
YPLAT_API Ymos_Region* ymos_SingleCoordBlockToRegion(const Yfga_CoordBlock* block,
                                                     const Ystr_StringList* names,
                                                     Yerr_ErrorReport** err);
/* A one-polygon region of the polygon's outer ring, holes left out. */
YPLAT_API Ymos_Region* ymos_PolygonToRegion(const Ymos_Polygon* polygon, Yerr_ErrorReport** err);

/* Polylines */
YPLAT_API Ymos_Polyline* ymos_PolylineCreate(Yerr_ErrorReport** err);
YPLAT_API void ymos_PolylineFree(Ymos_Polyline* line);
/* Sets the array (new when null) to n records; new records are zero.  When
 * the allocation fails, count and data stay as they were. */
YPLAT_API Ymos_PolylinePtr* ymos_PolylinePtrCreate(int32_t n, Ymos_PolylinePtr* array,
                                                   Yerr_ErrorReport** err);
YPLAT_API void ymos_PolylinePtrFree(Ymos_PolylinePtr* array);
YPLAT_API Ymos_Polyline* ymos_CoordinateBlockToPolyline(const Yfga_CoordBlock* block,
                                                        const Ystr_StringList* leftNames,
                                                        const Ystr_StringList* rightNames,
                                                        Yerr_ErrorReport** err);
YPLAT_API Ymos_PolylinePtr* ymos_CoordinateBlocksToPolylinePtr(
    const Ymos_CoordinateBlockArray* array, Yerr_ErrorReport** err);
YPLAT_API Yfga_CoordBlock* ymos_PolylineToCoordinateBlock(const Ymos_Polyline* line,
                                                          Yerr_ErrorReport** err);
YPLAT_API Ymos_CoordinateBlockArray* ymos_PolylinePtrToCoordinateBlocks(
    const Ymos_PolylinePtr* array, Yerr_ErrorReport** err);

/* Removes self-intersection loops and repeated points (1e-7).  Takes the
 * array over and returns the one to use (it may be new); *count is updated.
 * Fewer than 4 points come back unchanged. */
YPLAT_API Ymos_Point* cleanUp(Ymos_Point* points, int32_t* count);

YPLAT_END_C

#endif
