/* yaoi_: areas of interest.
 *
 * An AOI is a list of objects, each an annotation (kind 0) holding one
 * element with its own map information.  What an AOI covers:
 *   - within an object, ring 0 is the outer ring and further rings are holes
 *     (even-odd); a rectangle element is a filled rectangle;
 *   - mode 1 covers the intersection of its objects, any other mode (0 in
 *     general) their union.
 * A pixel is inside when its centre is inside a ring or on its boundary.
 *
 * Every operation copies what it is given: an object added to an AOI, the
 * objects of a merge and the annotation info of a new object are deep
 * copies, and the caller keeps (and frees) its own.
 *
 * The AOI keeps a bounding box in (column, row) of pixel centres: the one
 * yaoi_FindBoundingBoxOfAoiStructure computed last, or, until it has been
 * called, the box of all vertices, each object's vertices taken into
 * (column, row) through its own map information (under a unit map
 * information column = x and row = -y), kept up to date as objects are
 * added.
 *
 * In a hierarchical file an AOI is a subtree: a node of type
 * "Yaoi_AreaOfInterest" with children "AoiObject_1", "AoiObject_2", ... of
 * type "Yaoi_AoiObject", each with its map information and projection
 * parameters attached.  An AOI file keeps its AOI at the root ":".
 *
 * The mask layer "file(:BitMask)" of a raster-AOI file (yimg.h) rasterises
 * the AOI of the named AOI file in the pixel grid of its first object's map
 * information, taking every object's map coordinates into that grid: u8
 * pixels, 1 inside, 0 outside and beyond the grid, 256 x 256 blocks. */
#ifndef YAOI_H
#define YAOI_H

#include "yant.h"
#include "yhfs.h"
#include "yirf.h"

YPLAT_BEGIN_C

enum { YAOI_MODE_UNION = 0, YAOI_MODE_INTERSECTION = 1 };

enum { YAOI_OBJECT_ANNOTATION = 0 };

typedef struct Yaoi_AoiObject {
  int32_t kind;                    /* 0: an annotation */
  Yant_AnnotationInfo* annotation; /* owned */
} Yaoi_AoiObject;

typedef struct Yaoi_AreaOfInterest {
  int32_t count;            /* objects */
  int32_t mode;             /* 1 intersection, else union */
  Yaoi_AoiObject** objects; /* owned */
  Yvec_Bbox box;            /* (column, row): xmin = first column, ymin = first row,
                               xmax = last column, ymax = last row; empty
                               (1e10, 1e10, -1e10, -1e10) without vertices */
  int32_t boxComputed;      /* 1 once yaoi_FindBoundingBoxOfAoiStructure set box */
} Yaoi_AreaOfInterest;

/* A new empty AOI of the mode, or null. */
YPLAT_API Yaoi_AreaOfInterest* yaoi_AreaOfInterestCreate(int32_t mode);
/* A deep copy, or null with a report (also for a null AOI). */
YPLAT_API Yaoi_AreaOfInterest* yaoi_AreaOfInterestCopy(const Yaoi_AreaOfInterest* aoi,
                                                       Yerr_ErrorReport** err);
/* Frees the AOI with its objects; null is accepted. */
YPLAT_API void yaoi_AreaOfInterestDelete(Yaoi_AreaOfInterest* aoi);

/* A new object of kind 0 holding a copy of the annotation info, or null. */
YPLAT_API Yaoi_AoiObject* yaoi_AntAoiObjectCreate(int32_t reserved1, int32_t reserved2,
                                                  const Yant_AnnotationInfo* info);
/* Frees an object that belongs to no AOI; null is accepted. */
YPLAT_API void yaoi_AoiObjectDelete(Yaoi_AoiObject* object);
/* Adds a deep copy of the object (the caller keeps its own); 0, or -1. */
YPLAT_API int32_t yaoi_AddAoiObject(Yaoi_AreaOfInterest* aoi, const Yaoi_AoiObject* object);
/* A new AOI holding copies of the objects of a, then of b, with the mode of
 * a (of b when a is null); null when both are null or out of memory. */
YPLAT_API Yaoi_AreaOfInterest* yaoi_AoiMerge(const Yaoi_AreaOfInterest* a,
                                             const Yaoi_AreaOfInterest* b);

/* A new rectangle (yirf_RectangleDestroy) of the box of all vertices in
 * (column, row) of the pixel grid of mapInfo (null: each object's own map
 * information), which the AOI also keeps as its box.  Null when the AOI has
 * no vertices. */
YPLAT_API Yirf_Rectangle* yaoi_FindBoundingBoxOfAoiStructure(Yaoi_AreaOfInterest* aoi,
                                                             const Yprj_MapInfo* mapInfo,
                                                             int32_t reserved1, int32_t reserved2,
                                                             int32_t reserved3);
/* A new 2 x 2 f64 coordinate matrix of the map box of all vertices: point 0
 * (xmin, ymin), point 1 (xmax, ymax); null when there are no vertices. */
YPLAT_API Ygda_BaseData* yaoi_AreaOfInterestMapBBoxCompute(const Yaoi_AreaOfInterest* aoi);

/* Stores the AOI as the child `name` of parent (replacing a node of that
 * name), or with a null name at parent itself (replacing the AOI it held,
 * keeping its other children).  A null AOI is refused with a report.
 * 0, or -1 with a report. */
YPLAT_API int32_t yaoi_WriteAoiToHfsFile(Yhfs_File* file, const Ytxt_Text* parent,
                                         const Ytxt_Text* name, const Yaoi_AreaOfInterest* aoi,
                                         Yerr_ErrorReport** err);
/* A new AOI read from the child `name` of parent (null: parent itself), or
 * null with a report. */
YPLAT_API Yaoi_AreaOfInterest* yaoi_ReadAoiFromHfsFile(Yhfs_File* file, const Ytxt_Text* parent,
                                                       const Ytxt_Text* name,
                                                       Yerr_ErrorReport** err);

YPLAT_END_C

#endif
