/* The project: the editable description of a mosaic that is kept from one
 * use to the next (its images, their overlaps or "intersects", cutlines,
 * output tiles, output projection, clip boundary and the radiometric,
 * exclusion and terrain settings), and the operations that create, copy and
 * free its records and look things up in it.
 *
 * Conventions of every record (ymso_image.h as well): a zero-filled block of
 * the ymsc_ heap with the defaults named at its fields; strings are owned
 * copies; lists are ydlm_ lists of pointers (a missing list counts 0).
 * A Create returns a record the caller owns; a Delete frees it with all it
 * owns and accepts null; a Copy returns a deep copy, keeping the defaults
 * that its comment names.  Every operation but ymso_FindUniqueImageID,
 * ymso_NameOnList, ymso_GetPolygonFromIntersect and
 * ymso_SpectralExcludeAreaDelete takes the error pointer last (null is
 * accepted); failures of the platform's copies are reported there and the
 * copy goes on with what it got. */
#ifndef YMSO_PROJECT_H
#define YMSO_PROJECT_H

#include "ydlm.h"
#include "yfio.h" /* ymos_radiometry.h's method table names Yfio_File */
#include "ymos_radiometry.h"
#include "ymso_image.h"

YPLAT_BEGIN_C

/* Cutline codes of an intersect. */
enum { YMSO_CUTLINE_NONE = 0, YMSO_CUTLINE_DEFAULT = 1, YMSO_CUTLINE_AOI = 2 };
enum { YMSO_CUTLINE_SIDE_UNKNOWN = 0, YMSO_CUTLINE_SIDE_LEFT = 1, YMSO_CUTLINE_SIDE_RIGHT = 2 };

/* One overlap polygon of one image.  stitchtype, feathertype and smoothtype
 * are the codes the engine shares. */
typedef struct Ymso_Intersect {
  int32_t imageIndex;   /* position of the owning image in images; -1 at creation */
  int32_t polygonIndex; /* polygon of that image's overlapRegion; -1 at creation */
  int32_t stitchtype;
  int32_t feathertype;
  double feather_distance;
  int32_t smoothtype;
  double smooth_distance;
  Ymso_Object* object;   /* the overlap polygon (new and empty at creation) */
  int32_t cutline_type;  /* YMSO_CUTLINE_ */
  int32_t cutline_side;  /* YMSO_CUTLINE_SIDE_: the side of the cutline the image is on */
  int32_t cutline_index; /* position of its cutline in cutlines; -1 none */
} Ymso_Intersect;

/* A cutline: the working line of the cutline operations and the stored
 * geometry with its georeference. */
typedef struct Ymso_Cutline {
  Ymos_Polyline* polyline;
  Yprj_MapInfo* mapInfo;
  Yprj_ProParameters* proParameters;
  Yprj_Projection* projection;
  Ytxt_Text* units;
  Ymso_Object* object; /* new and empty at creation */
} Ymso_Cutline;

/* One output tile. */
typedef struct Ymso_Output {
  Ymos_Region* region;
  Yprj_MapInfo* mapInfo;
  Yprj_ProParameters* proParameters;
  Yprj_Projection* projection;
  Ytxt_Text* units;
  Ytxt_Text* filename;
  Ymso_Object* object;  /* the tile boundary (new and empty at creation) */
  Yxfr_XForm* rotation; /* transform of a rotated output, or null */
} Ymso_Output;

/* Output areas of a project. */
enum {
  YMSO_AREA_UNION = 0,
  YMSO_AREA_MULTI_AOI = 1,
  YMSO_AREA_SINGLE_AOI = 2,
  YMSO_AREA_MAP_SERIES = 3,
  YMSO_AREA_USGS = 4,
  YMSO_AREA_VECTOR = 5,
  YMSO_AREA_VECTOR_ATTRIBUTE = 6
};

/* The project.  The lists hold pointers to records the project owns;
 * dtmCacheSources and dtmCacheFiles hold owned strings (entry i of the one
 * belongs to entry i of the other), and the files of dtmCacheFiles are
 * temporary DEMs that the project removes when it is deleted. */
typedef struct Ymso_MosaicInfo {
  Yprj_MapInfo* mapInfo; /* the output space */
  Yprj_ProParameters* proParameters;
  Yprj_Projection* projection; /* made from proParameters */
  Ytxt_Text* units;            /* map units of mapInfo */
  int32_t outputType;          /* output pixel type; -1 not set */
  int32_t outputArea;          /* YMSO_AREA_; 0 at creation */
  int32_t nbands;              /* band count (entries of every image's cbInfos); -1 */
  int32_t layerType;           /* layer type of the first image set up */
  int32_t reference_image;     /* reference image of matching; -1 */
  Ydlm_List* images;           /* Ymso_Image*, in mosaic order */
  Ydlm_List* intersects;       /* Ymso_Intersect* */
  Ydlm_List* cutlines;         /* Ymso_Cutline* */
  Ydlm_List* outputs;          /* Ymso_Output* */
  int32_t matchAction;
  int32_t matchType;
  Ymos_Region* auxRegion;             /* owned; only copied and freed here */
  int32_t (*auxPairs)[2];             /* four owned pairs, or null; only copied and freed */
  int32_t allProjected;               /* 1 at creation; 0 once an image has no projection */
  int32_t autoBalance;                /* colour balancing computed automatically (1 at
                                         creation); "auto" in the project file */
  int32_t balance_images;             /* colour balancing on */
  Ymos_ExtReference* extReference;    /* external histogram reference (new at creation) */
  int32_t msh_extent_is_pixel_center; /* preference "seamcraft" / "msh_center" */
  int32_t orthoWarningGiven;
  Yaoi_AreaOfInterest* clipAoi; /* clip boundary */
  Ytxt_Text* boundaryAoiFile;
  Ymso_Object* clipObject;   /* the clip boundary as geometry */
  Yprj_MapInfo* clipMapInfo; /* georeference of the clip boundary */
  Yprj_ProParameters* clipProParameters;
  Yprj_Projection* clipProjection;
  int32_t dodge_images; /* image dodging on */
  int32_t apply_exclude_areas;
  Ydlm_List* dtmCacheSources; /* terrain models converted for this project */
  Ydlm_List* dtmCacheFiles;   /* the temporary raster DEMs made from them */
  Ytxt_Text* aoiOutputFile;   /* outputArea 1 or 2 */
  Ytxt_Text* mshOutputFile;   /* outputArea 3 */
  Ytxt_Text* usgsSeriesName;  /* outputArea 4 */
  Ytxt_Text* asciiOutputFile; /* outputArea 1 or 2 without an AOI file */
  Ytxt_Text* vecOutputFile;   /* outputArea 5 or 6 */
  Ytxt_Text* vecAttrName;
  Ytxt_Text* collarUnits; /* a collar exists when set */
  double collarExtent;
} Ymso_MosaicInfo;

/* ---- The project ---- */

/* A new project with the defaults above and empty lists. */
YPLAT_API Ymso_MosaicInfo* ymso_MosaicInfoCreate(Yerr_ErrorReport** err);
/* A copy of the project with copies of its images (and their colour-
 * balancing infos), intersects, cutlines and outputs.  It keeps the create
 * defaults of outputArea, layerType, autoBalance, balance_images,
 * dodge_images, apply_exclude_areas and the terrain caches (empty).  Null
 * gives null. */
YPLAT_API Ymso_MosaicInfo* ymso_MosaicInfoCopy(const Ymso_MosaicInfo* source,
                                               Yerr_ErrorReport** err);
/* Frees the project with all its lists and records, and removes the
 * temporary DEM files of its terrain cache. */
YPLAT_API void ymso_MosaicInfoDelete(Ymso_MosaicInfo* project, Yerr_ErrorReport** err);

/* ---- Images ---- */

/* A new image for the file name (copied): image_ID -1, colour 1, 1, 1, a new
 * empty object. */
YPLAT_API Ymso_Image* ymso_ImageCreate(const Ytxt_Text* fileName, Yerr_ErrorReport** err);
/* A copy of the image.  It keeps the create defaults of active_type, color,
 * exclusionAoi, cbInfos (the project copy fills them), useCommonCenter,
 * useIntensitySpace, blk_index, spectralExcludeArea, excludeAreaFile and
 * idInfo.  Null gives null. */
YPLAT_API Ymso_Image* ymso_ImageCopy(const Ymso_Image* source, Yerr_ErrorReport** err);
/* Frees the image with all it owns but cbInfos (see ymso_ImageCBInfoDelete)
 * and removes its temporary exclusion raster and that raster's ".rrd" file;
 * a file already gone is no error. */
YPLAT_API void ymso_ImageDelete(Ymso_Image* image, Yerr_ErrorReport** err);
/* Destroys the image's colour-balancing infos (the project's nbands of them,
 * every entry of the array when that count changed since) and the array;
 * nothing when the image or its array is missing. */
YPLAT_API void ymso_ImageCBInfoDelete(const Ymso_MosaicInfo* project, Ymso_Image* image,
                                      Yerr_ErrorReport** err);

/* ---- Intersects ---- */

YPLAT_API Ymso_Intersect* ymso_IntersectCreate(Yerr_ErrorReport** err);
/* A copy of imageIndex, polygonIndex, stitchtype, feathertype,
 * feather_distance, cutline_type and the object; smoothtype,
 * smooth_distance, cutline_side and cutline_index keep the create defaults
 * (0, 0.0, 0 and -1).  Null gives null. */
YPLAT_API Ymso_Intersect* ymso_IntersectCopy(const Ymso_Intersect* source, Yerr_ErrorReport** err);
YPLAT_API void ymso_IntersectDelete(Ymso_Intersect* intersect, Yerr_ErrorReport** err);
/* Appends the intersect to the list; nothing when either is null. */
YPLAT_API void ymso_IntersectAddToList(Ydlm_List* list, Ymso_Intersect* intersect,
                                       Yerr_ErrorReport** err);
/* Removes the entry at index (the intersect is not freed); nothing for a
 * null list. */
YPLAT_API void ymso_IntersectDeleteFromList(Ydlm_List* list, int32_t index, Yerr_ErrorReport** err);

/* ---- Cutlines and outputs ---- */

YPLAT_API Ymso_Cutline* ymso_CutlineCreate(Yerr_ErrorReport** err);
/* A copy of the object and the georeference; the copy has no polyline.
 * Null gives null. */
YPLAT_API Ymso_Cutline* ymso_CutlineCopy(const Ymso_Cutline* source, Yerr_ErrorReport** err);
YPLAT_API void ymso_CutlineDelete(Ymso_Cutline* cutline, Yerr_ErrorReport** err);

YPLAT_API Ymso_Output* ymso_OutputCreate(Yerr_ErrorReport** err);
/* A copy of every member present.  Null gives null. */
YPLAT_API Ymso_Output* ymso_OutputCopy(const Ymso_Output* source, Yerr_ErrorReport** err);
YPLAT_API void ymso_OutputDelete(Ymso_Output* output, Yerr_ErrorReport** err);

/* ---- Geometry objects ---- */

/* A new object with its three states null. */
YPLAT_API Ymso_Object* ymso_ObjectCreate(Yerr_ErrorReport** err);
/* Each present state becomes a new array of the same count holding copies
 * of its coordinate blocks; the name lists are not copied.  Null gives
 * null. */
YPLAT_API Ymso_Object* ymso_ObjectCopy(const Ymso_Object* source, Yerr_ErrorReport** err);
YPLAT_API void ymso_ObjectDelete(Ymso_Object* object, Yerr_ErrorReport** err);

/* ---- Reprojection settings, match tables, exclusion ranges ---- */

/* A unity transform, sampling grid 1 x 1, all else 0. */
YPLAT_API Ymso_ResampleInfo* ymso_ResampleInfoCreate(Yerr_ErrorReport** err);
YPLAT_API Ymso_ResampleInfo* ymso_ResampleInfoCopy(const Ymso_ResampleInfo* source,
                                                   Yerr_ErrorReport** err);
YPLAT_API void ymso_ResampleInfoDelete(Ymso_ResampleInfo* info, Yerr_ErrorReport** err);

YPLAT_API Ymso_MatchInfo* ymso_MatchInfoCreate(Yerr_ErrorReport** err);
YPLAT_API Ymso_MatchInfo* ymso_MatchInfoCopy(const Ymso_MatchInfo* source, Yerr_ErrorReport** err);
YPLAT_API void ymso_MatchInfoDelete(Ymso_MatchInfo* info, Yerr_ErrorReport** err);

/* A new record of rangeCount ranges of bandCount values, not in use, colour
 * 1, 1, 0; both value arrays zeroed when bandCount * rangeCount is positive,
 * else null.  "Out of memory" when it cannot be had (also for counts whose
 * product passes the 32-bit range). */
YPLAT_API Ymso_SpectralExcludeArea* ymso_SpectralExcludeAreaCreate(int32_t bandCount,
                                                                   int32_t rangeCount,
                                                                   Yerr_ErrorReport** err);
YPLAT_API void ymso_SpectralExcludeAreaDelete(Ymso_SpectralExcludeArea* area);

/* ---- Lookups ---- */

/* The smallest ID from wanted up that no image of the project carries;
 * -1 without an image list. */
YPLAT_API int32_t ymso_FindUniqueImageID(const Ymso_MosaicInfo* project, int32_t wanted);
/* 1 when an image of the project has the file name (exact), else 0. */
YPLAT_API int32_t ymso_ImageNameOnList(const Ymso_MosaicInfo* project, const Ytxt_Text* fileName,
                                       Yerr_ErrorReport** err);
/* 1 when an entry of the list is the name itself or, both being set, equal
 * to it (exact); 0 for a missing or empty list. */
YPLAT_API int32_t ymso_NameOnList(const Ytxt_Text* name, const Ystr_StringList* list);
/* Polygon polygonIndex of the overlapRegion of image imageIndex (borrowed:
 * it points into that region); a zeroed polygon when either index does not
 * fit the project. */
YPLAT_API Ymos_Polygon ymso_GetPolygonFromIntersect(const Ymso_MosaicInfo* project,
                                                    const Ymso_Intersect* intersect);
/* A new intersect whose object holds the polygon's outline as its one
 * native entry (imageIndex and polygonIndex stay -1); null without a report
 * for a polygon that fewer than two images cover. */
YPLAT_API Ymso_Intersect* ymso_GetIntersectFromPolygon(Ymos_Polygon polygon,
                                                       Yerr_ErrorReport** err);
/* A new region of the block (not copied, not taken over) named name. */
YPLAT_API Ymos_Region* ymso_GetRegionFromCoordblock(Yfga_CoordBlock* block, const Ytxt_Text* name,
                                                    Yerr_ErrorReport** err);

YPLAT_END_C

#endif
