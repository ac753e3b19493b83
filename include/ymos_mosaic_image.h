/* The input entries of a mosaic request and their overlap entries.
 *
 * A request holds one input entry per input image: a Ymos_MosaicImage for the
 * first generation of the mosaic drivers, a Ymos_MosaicImageX for the later
 * ones.  Both share their members up to `use`; the later entry then adds the
 * photogrammetric block image, the dodging info and the input's own
 * georeference.  The caller allocates every entry zero-filled and fills the
 * members it knows; the drivers fill the members it left empty (null or 0)
 * and leave them to the caller, who frees everything an entry holds.
 *
 * The radiometric records an entry points to (colour-balancing and dodging
 * infos, match tables, band ranges) are those of ymos_radiometry.h; they are
 * only declared here, so that the geometry, which reads the block-image
 * members, does not depend on the radiometry. */
#ifndef YMOS_MOSAIC_IMAGE_H
#define YMOS_MOSAIC_IMAGE_H

#include "yaoi.h"
#include "yfga.h"
#include "ygda.h"
#include "yimg.h"
#include "ymos_polyline.h"
#include "ymos_region.h"
#include "yprj.h"
#include "yrec.h"
#include "ytxt.h"
#include "yxfr.h"

YPLAT_BEGIN_C

struct Ymos_CBInfo;
struct Ymos_IDInfo;
struct Ymos_IntensityRange;

/* How an input is combined with the mosaic in one overlap polygon (the words
 * of the project file in quotes). */
typedef enum Ymos_StitchType {
  YMOS_STITCH_OVERLAY = 0, /* "overlay": the input replaces the mosaic */
  YMOS_STITCH_AVERAGE = 1, /* "average" */
  YMOS_STITCH_MAXIMUM = 2, /* "maximum" */
  YMOS_STITCH_MINIMUM = 3, /* "minimum" */
  YMOS_STITCH_CUTLINE = 4, /* "cutline": a hard seam along the cutline */
  YMOS_STITCH_FEATHER = 5  /* "feather" */
} Ymos_StitchType;

/* The kind of feathering. */
typedef enum Ymos_FeatherType {
  YMOS_FEATHER_NO_CUTLINE = 0,          /* "no_cutline": by the distances to the edges */
  YMOS_FEATHER_CUTLINE_NO_DISTANCE = 1, /* "cutline_no_distance" */
  YMOS_FEATHER_CUTLINE_DISTANCE = 2     /* "cutline_distance" */
} Ymos_FeatherType;

/* Smoothing along a cutline. */
typedef enum Ymos_SmoothType {
  YMOS_SMOOTH_NONE = 0, /* "no smooth" */
  YMOS_SMOOTH_3X3 = 1,  /* "smooth with 3x3 low pass" */
  YMOS_SMOOTH_5X5 = 2,  /* "smooth with 5x5 low pass" */
  YMOS_SMOOTH_7X7 = 3   /* "smooth with 7x7 low pass" */
} Ymos_SmoothType;

/* One overlap of an input with the inputs before it: a polygon of the
 * input's overlapRegion and how the input is combined there.  The engine's
 * default entry feathers by the edge distances (stitchtype 5, feathertype 0,
 * distances 0.0). */
typedef struct Ymos_OverlapInfo {
  int32_t polygonIndex;    /* index of the polygon in the input's overlapRegion */
  Ymos_Polyline* cutline;  /* cutline through the overlap, owned by the entry, or null */
  int32_t stitchtype;      /* Ymos_StitchType */
  int32_t feathertype;     /* Ymos_FeatherType */
  double feather_distance; /* map units */
  int32_t smoothtype;      /* Ymos_SmoothType */
  double smooth_distance;  /* map units */
} Ymos_OverlapInfo;

/* The input entry of the first generation (ymos_Mosaic). */
typedef struct Ymos_MosaicImage {
  Ytxt_Text* imagename;        /* input file name (required) */
  Yimg_LayerStack* layerStack; /* the opened input; opened by the engine when null */
  /* The input's active area in output map coordinates, named after the
   * image; made by the engine when null. */
  Ymos_Region* footprint;
  int32_t interpolation_type;            /* 0 nearest, 1 bilinear, 2 cubic */
  struct Ymos_IntensityRange* bandRange; /* minimum and maximum of three bands */
  Ygda_BaseDataStack* matchTables;       /* Ymos_MatchTables: one match table per band */
  Yfga_Polynomial** xform;               /* Ymos_PolyPair: output map -> input (column, row) */
  double rms_tolerance;                  /* fit tolerance of xform, in pixels */
  Ygda_BaseData* nullValue;              /* null value of the input, or null */
  /* The footprint united with the outline of all earlier inputs; for the
   * first input the engine makes it the footprint itself (one region, freed
   * once). */
  Ymos_Region* overlapRegion;
  int32_t noverlaps;                 /* entries in overlaps */
  Ymos_OverlapInfo* overlaps;        /* one per polygon shared with another input */
  Yaoi_AreaOfInterest* exclusionAoi; /* in the input's own map coordinates */
  void* clientData;                  /* the caller's; not read by the library */
  struct Ymos_CBInfo** cbInfos;      /* nbands colour-balancing infos */
  int32_t use;                       /* 1 used; 0 could not be opened (dropped) */
  Ytxt_Text* spectralExcludeFile;    /* spectral-exclusion raster of the input */
} Ymos_MosaicImage;

/* The input entry of the later generations (ymos_MosaicX, ymos_MosaicXX,
 * ymos_MosaicXXX): the members of Ymos_MosaicImage up to `use`, with xform a
 * transform, then the block image, the dodging info and the input's own
 * georeference. */
typedef struct Ymos_MosaicImageX {
  Ytxt_Text* imagename;
  Yimg_LayerStack* layerStack;
  Ymos_Region* footprint;
  int32_t interpolation_type;
  struct Ymos_IntensityRange* bandRange;
  Ygda_BaseDataStack* matchTables; /* Ymos_MatchTables */
  Yxfr_XForm* xform;               /* output map -> input (column, row); rows grow downwards */
  double rms_tolerance;
  Ygda_BaseData* nullValue; /* null: the first layer's own null value */
  Ymos_Region* overlapRegion;
  int32_t noverlaps;
  Ymos_OverlapInfo* overlaps;
  Yaoi_AreaOfInterest* exclusionAoi;
  void* clientData;
  struct Ymos_CBInfo** cbInfos;
  int32_t use;
  int32_t use_bicubic_spline_resampling; /* non-zero: "Bicubic Spline" */
  /* A photogrammetric block image: its block file (null otherwise), its
   * index in the block and its terrain (dtm_file when is_file is 1, else the
   * constant elevation const_value), in elevation_units. */
  Ytxt_Text* blk_file;
  int32_t blk_index;
  int32_t is_file;
  Ytxt_Text* dtm_file;
  double const_value;
  Ytxt_Text* elevation_units;
  Ytxt_Text* spectralExcludeFile;
  struct Ymos_IDInfo* idInfo;            /* dodging info; its image name set by the engine */
  Yprj_MapInfo* mapInfo;                 /* the input's own map information */
  Yprj_ProParameters* proParameters;     /* the input's projection parameters */
  Yprj_Projection* projection;           /* the input's projection */
  Yrec_CalibrationInfo* calibration;     /* of a block image; its map information wins */
  void* clientData2;                     /* the caller's; not read by the library */
  Yxfr_XForm* mapXform;                  /* output map -> input map coordinates */
  Ymos_CoordinateBlockArray* activeArea; /* in the input's own map coordinates */
} Ymos_MosaicImageX;

YPLAT_END_C

#endif
