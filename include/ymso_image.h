/* The project's image record and the records it owns: the active-area
 * geometry in its three states, the reprojection settings, the match table,
 * the pixel-value exclusion ranges and the terrain of a block image.
 *
 * Every record is a zero-filled block of the ymsc_ heap; strings are owned
 * copies.  The block-image calibration reads blk_file, blk_index and
 * elevation; the project file keeps the fields named in snake_case under
 * those same names.  The operations are declared in ymso_project.h. */
#ifndef YMSO_IMAGE_H
#define YMSO_IMAGE_H

#include "yaoi.h"
#include "ygda.h"
#include "ymos_polyline.h"
#include "ymos_region.h"
#include "yprj.h"
#include "yrec.h"
#include "ytxt.h"
#include "yxfr.h"

YPLAT_BEGIN_C

/* The radiometric records an image owns (ymos_radiometry.h). */
struct Ymos_CBInfo;
struct Ymos_IDInfo;

/* The terrain used to rectify a block image (owned by one image). */
typedef struct Ymso_ElevationInfo {
  int32_t is_file;      /* 1: a terrain model file, 0: a constant height */
  Ytxt_Text* dtm_file;  /* terrain model file */
  double const_value;   /* constant height */
  Ytxt_Text* units;     /* units of the elevation */
  Ytxt_Text* rasterDem; /* raster DEM made from dtm_file by the image set-up; never stored */
} Ymso_ElevationInfo;

/* One geometry in three states, each an owned array or null.  A geometry is
 * used in its best state: clipped, else output, else native. */
typedef struct Ymso_Object {
  Ymos_CoordinateBlockArray* native;  /* as stored, in the record's own map space */
  Ymos_CoordinateBlockArray* output;  /* carried into the project's output space */
  Ymos_CoordinateBlockArray* clipped; /* the output-space geometry cut by cutlines */
} Ymso_Object;

/* Interpolation codes of a resample info. */
enum { YMSO_INTERP_NEAREST = 0, YMSO_INTERP_BILINEAR = 1, YMSO_INTERP_CUBIC = 2 };

/* An image's reprojection settings and the results of its last fit. */
typedef struct Ymso_ResampleInfo {
  Yxfr_XForm* transform;   /* image -> output space, owned (unity at creation) */
  int32_t grid_sampling_x; /* sampling grid of the fit (1 at creation) */
  int32_t grid_sampling_y; /* (1 at creation) */
  double rms_tolerance;    /* pixels */
  double computed_x_rms;   /* results of the last fit */
  double computed_y_rms;
  double computed_total_rms;
  int32_t interpolation_type; /* YMSO_INTERP_ */
  int32_t reserved;           /* copied, never stored */
} Ymso_ResampleInfo;

/* An image's match table. */
typedef struct Ymso_MatchInfo {
  Ygda_BaseData* match_table; /* owned, or null */
} Ymso_MatchInfo;

/* Pixel-value exclusion ranges: rangeCount ranges of bandCount values each,
 * range-major (band b of range r at r * bandCount + b). */
typedef struct Ymso_SpectralExcludeArea {
  int32_t bSpectralExcludeArea; /* the ranges are in use */
  int32_t bandCount;            /* values per range */
  int32_t rangeCount;           /* ranges ("pair_count" in the project file) */
  double* minpixelvalue;        /* owned, rangeCount * bandCount, or null */
  double* maxpixelvalue;        /* owned, rangeCount * bandCount, or null */
  double color[3];              /* display colour (1, 1, 0 at creation) */
} Ymso_SpectralExcludeArea;

/* How an image's active area was set. */
enum {
  YMSO_ACTIVE_ENTIRE = 0,
  YMSO_ACTIVE_AOI = 1,
  YMSO_ACTIVE_BOUNDARY = 2,
  YMSO_ACTIVE_TEMPLATE = 3,
  YMSO_ACTIVE_CROP = 4
};

/* One input image of a project.  It owns everything it points to; cbInfos
 * has the project's nbands entries (each may be null) and is released by the
 * project, which knows that count. */
typedef struct Ymso_Image {
  int32_t image_ID;          /* unique within the project; -1 at creation */
  Ytxt_Text* imagename;      /* image file name */
  int32_t active_type;       /* YMSO_ACTIVE_ */
  Ymos_Region* activeRegion; /* active area in the output space */
  Yprj_MapInfo* mapInfo;     /* georeference of the image */
  Yprj_ProParameters* proParameters;
  Yprj_Projection* projection;
  Ytxt_Text* units;
  Yrec_CalibrationInfo* calibration; /* of a block image; stands in for mapInfo and
                                        proParameters */
  Ymso_Object* object;               /* active-area geometry (new and empty at creation) */
  Ymso_ResampleInfo* resampleInfo;
  Ymso_MatchInfo* matchInfo;
  double color[3];                   /* display colour (1, 1, 1 at creation) */
  Ymos_Region* overlapRegion;        /* activeRegion united with the outline of the
                                        earlier images */
  int32_t intersectCount;            /* entries of intersectIndices */
  int32_t* intersectIndices;         /* positions of this image's intersects */
  Yaoi_AreaOfInterest* exclusionAoi; /* exclusion area */
  struct Ymos_CBInfo** cbInfos;      /* colour balancing per band */
  int32_t useCommonCenter;           /* colour balancing around a common centre */
  int32_t useIntensitySpace;         /* colour balancing in intensity space */
  int32_t use_bicubic_spline_resampling;
  Ytxt_Text* blk_file;           /* photogrammetric block file of a block image */
  int32_t blk_index;             /* index of the image in the block */
  Ymso_ElevationInfo* elevation; /* terrain of a block image, or null */
  Ymso_SpectralExcludeArea* spectralExcludeArea;
  Ytxt_Text* excludeAreaFile; /* temporary exclusion raster made by the library;
                                 removed with its ".rrd" when the image is deleted */
  struct Ymos_IDInfo* idInfo; /* dodging */
  int32_t hasContrastTables;  /* the image file carries contrast tables */
} Ymso_Image;

YPLAT_END_C

#endif
