/* The mosaic request: the record a calling program fills to describe one
 * mosaic run, its output entries, the codes of matching, and the two
 * initialisers.
 *
 * Ymos_MosaicInfo is the request of the first generation of the mosaic
 * drivers; Ymos_MosaicInfoX, the request of the later generations, begins
 * with the same members in the same order and adds the external reference,
 * the clip boundary, dodging, the terrain caches, tiling and TIFF settings.
 * The input entries are those of ymos_mosaic_image.h.
 *
 * Ownership: the request, its entries and everything the caller or the
 * engine put into them belong to the caller, who frees them; there is no
 * destroyer.  The external reference is freed with ymos_ExtReferenceDelete,
 * regions with ymos_RegionFree, cutlines with ymos_PolylineFree, transforms
 * with yxfr_XFormFree, the two terrain caches (lists of heap strings) entry
 * by entry and then with ydlm_FreeList. */
#ifndef YMOS_MOSAIC_H
#define YMOS_MOSAIC_H

#include "yaoi.h"
#include "ydlm.h"
#include "ygda.h"
#include "yint.h"
#include "ymet.h"
#include "ymos_mosaic_image.h"
#include "ymos_region.h"
#include "yprj.h"
#include "ytxt.h"
#include "yxfr.h"

YPLAT_BEGIN_C

struct Ymos_ExtReference;

/* What a run does about matching the inputs' tones. */
typedef enum Ymos_MatchAction {
  YMOS_MATCH_NONE = 0,        /* "no_match" */
  YMOS_MATCH_USE_CURRENT = 1, /* "use_current_match": the inputs' stored tables */
  YMOS_MATCH_CREATE_NEW = 2   /* "create_new_match" */
} Ymos_MatchAction;

/* How new match tables are made. */
typedef enum Ymos_MatchType {
  YMOS_MATCH_HIST_OVERLAP = 0,   /* "hist_overlap" */
  YMOS_MATCH_HIST_WHOLE = 1,     /* "hist_whole" */
  YMOS_MATCH_INTENS_OVERLAP = 2, /* "intens_overlap" */
  YMOS_MATCH_INTENS_WHOLE = 3    /* "intens_whole" */
} Ymos_MatchType;

/* One output file of a request (allocated by the caller). */
typedef struct Ymos_MosaicOutput {
  Ytxt_Text* filename;   /* required */
  Ymos_Region* area;     /* optional output area; freed and cleared when it has no polygon */
  Yprj_MapInfo* mapInfo; /* required: upper-left and lower-right pixel centres, pixel size */
  /* Set by the caller to ask for a rotated output; the later drivers replace
   * it by the transform from the rotated grid's pixels to map coordinates,
   * computed from area. */
  Yxfr_XForm* rotation;
} Ymos_MosaicOutput;

/* The request of the first generation (ymos_Mosaic).  Defaults in brackets. */
typedef struct Ymos_MosaicInfo {
  int32_t nbands; /* [1] bands used of every input, layers of every output */
  int32_t nimages;
  /* Index of the reference image among the inputs that remain after those
   * that could not be opened are dropped. */
  int32_t reference_image;
  Ymos_MosaicImage** images; /* nimages entries; replaced when inputs are dropped */
  int32_t matchAction;       /* Ymos_MatchAction */
  int32_t matchType;         /* Ymos_MatchType */
  int32_t noutputs;
  Ymos_MosaicOutput** outputs;     /* created in this order */
  Ytxt_Text* units;                /* map units of the output space */
  Yprj_Projection* projection;     /* projection of the output space */
  int32_t outputType;              /* Ygda_PixelType of the output layers */
  Ygda_BaseData* background;       /* one value; null means 0.0 */
  Ygda_BaseData* statsIgnoreValue; /* values left out of the output statistics */
  double tolerance;                /* map units, for carrying footprints */
  int32_t computeStats;            /* [1] */
  int32_t postStitchOption;        /* non-zero: pyramid layers on every output */
  int32_t balance_images;          /* 1: apply the inputs' colour balancing */
  int32_t computeColorBalance;     /* with balance_images: compute it in this run */
  int32_t commonLUT;               /* 1: common contrast tables over all outputs */
  int32_t closeInputs;             /* [1] close the input stacks after a successful run */
  Yprj_MapInfo* mapInfo;           /* map information of the output space */
} Ymos_MosaicInfo;

/* The request of the later generations (ymos_MosaicX, ymos_MosaicXX,
 * ymos_MosaicXXX): the members of Ymos_MosaicInfo, with input entries of the
 * later kind, then the members below. */
typedef struct Ymos_MosaicInfoX {
  int32_t nbands;
  int32_t nimages;
  int32_t reference_image;
  Ymos_MosaicImageX** images;
  int32_t matchAction;
  int32_t matchType;
  int32_t noutputs;
  Ymos_MosaicOutput** outputs;
  Ytxt_Text* units;
  Yprj_Projection* projection;
  int32_t outputType;
  Ygda_BaseData* background;
  Ygda_BaseData* statsIgnoreValue;
  double tolerance;
  int32_t computeStats;
  int32_t postStitchOption;
  int32_t balance_images;
  int32_t computeColorBalance;
  int32_t commonLUT;
  int32_t closeInputs;
  Yprj_MapInfo* mapInfo;
  struct Ymos_ExtReference* extReference; /* [a new, unused external reference] */
  Yaoi_AreaOfInterest* clipAoi;           /* output pixels outside it become background */
  int32_t dodge_images;
  Ydlm_List* dtmCacheSources;   /* [empty] terrain models converted during the run */
  Ydlm_List* dtmCacheFiles;     /* [empty] the raster DEMs made from them */
  Ytxt_Text* createOptionValue; /* creation options of the outputs, or null */
  int32_t tiled;                /* non-zero: tiled outputs of tile_width x tile_height */
  int32_t tile_width;
  int32_t tile_height;
  int32_t surfaceMethod;   /* [preference "Seamcraft" / "auto_surf_method"] */
  int32_t useCommonCenter; /* [preference "Seamcraft" / "auto_use_cc"] */
  double jpegQuality;      /* [-1.0: the JPEG quality preference is left alone] */
  int32_t tfwMode;         /* 0 leave the world-file preference, 1 "Write", else "Ignore" */
  Yprj_ProParameters* proParameters; /* projection parameters of the output space */
  int32_t checkExtent;               /* 1: skip an output whose extent meets no input footprint */
} Ymos_MosaicInfoX;

/* A new first-generation request with its defaults, every other member 0 or
 * null; null with a report when out of memory.  err may be null. */
YPLAT_API Ymos_MosaicInfo* ymos_MosaicInfoInit(Yerr_ErrorReport** err);

/* A new request of the later generations: the defaults of
 * ymos_MosaicInfoInit, a new external reference, two new empty terrain
 * caches, jpegQuality -1.0, the surface method from the preference
 * "Seamcraft" / "auto_surf_method" ("Parabolic" 0, "Exponential" 1,
 * "Linear" 2, any other word 3, ignoring case; default "Parabolic") and the
 * common centre from "Seamcraft" / "auto_use_cc" (default false).  A
 * preference that cannot be read gives its default.  Null with a report when
 * out of memory.  err may be null. */
YPLAT_API Ymos_MosaicInfoX* ymos_MosaicInfoXInit(Yerr_ErrorReport** err);

/* ---- Mosaic runs ----
 *
 * Each runs one request from the inputs to the output files: the inputs are
 * opened and given their geometry (members the caller left empty are
 * filled), dodging, colour balancing and matching are set up, and every
 * output is created in turn, filled input by input (only within its area
 * when it has one) and closed with its statistics.  ymos_Mosaic takes the
 * first-generation request; the three others the later one, ymos_MosaicXXX
 * being the newest (extent check, tiled and compressed outputs, abutting
 * tiles).  The toolkit init data goes to every raster open and create; the
 * meter, which may be null, shows progress and is asked for cancellation.
 *
 * The outcome is told only through err (which may be null): null after
 * success, else a report whose cause chain names the failing step.  An
 * output whose filling fails or is cancelled is removed ("Stitching
 * failed"); outputs finished before it stay.  ymos_MosaicXX and
 * ymos_MosaicXXX free the two terrain caches and remove from disk the
 * terrain models that the run itself converted (never those the caller
 * listed).  With closeInputs the input stacks are closed after a
 * successful run; their members then name closed stacks. */
YPLAT_API void ymos_Mosaic(Ymos_MosaicInfo* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                           Yerr_ErrorReport** err);
YPLAT_API void ymos_MosaicX(Ymos_MosaicInfoX* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                            Yerr_ErrorReport** err);
YPLAT_API void ymos_MosaicXX(Ymos_MosaicInfoX* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                             Yerr_ErrorReport** err);
YPLAT_API void ymos_MosaicXXX(Ymos_MosaicInfoX* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                              Yerr_ErrorReport** err);

/* ---- Radiometric set-up of a run ----
 *
 * Dodging, colour balancing and matching are prepared once per run, before
 * any output is stitched; the drivers call them, and so may a program that
 * fills the request's radiometric records itself.  Each changes the request
 * and its entries in place; everything it adds to an entry stays with the
 * entry and is the caller's.  Reports have the failing callee's report as
 * cause; err may be null. */

/* 1 when the request's dodge_images is set and some entry's dodging info is
 * present, enabled and without valid correction parameters; else 0.  With
 * dodge_images 0 those infos (only those) are switched off. */
YPLAT_API int32_t ymos_DodgingNeedSetup(Ymos_MosaicInfoX* request);

/* Computes the dodging correction parameters of every entry whose dodging
 * info is present and enabled, across the images in list order (one target
 * each, its active area the footprint in the image's file coordinates), and
 * copies them back into the infos.  Reports under "ymos_SetupDodging":
 * "yimg_LayerGetNames failed!", "yimg_LayerOpen failed!", "Unable to add %s
 * to image dodging list!", "ymos_XformTransRegion failed", "ymos_MakeActive
 * AreaAOI failed", "Couldn't compute dodging correction parameters!". */
YPLAT_API void ymos_SetupDodging(Ymos_MosaicInfoX* request, Yint_InitData* init,
                                 Ymet_MeterInfo* meter, Yerr_ErrorReport** err);

/* New match tables for every image of a first-generation request with
 * matchAction 2: the request is normalised first (intensity matching
 * without three bands becomes histogram matching of the same extent; a
 * single image is not matched), empty entry members are completed (stack,
 * transform, footprint, band range, tables), and the driver of matchType
 * fills the tables.  Reports under "ymos_MosaicMatch": "Invalid input
 * mosaicinfo", "Invalid input filename", "LayerGetNames failed",
 * "LayerStackOpen failed", "LayerReprojection failed", "ymos_EntireFile
 * Boundary failed", "PolyTransRegion failed", "Space allocation failed",
 * "Couldn't create Active Area AOI!", "PolyUnion failed", "Image matching
 * failed". */
YPLAT_API void ymos_MosaicMatch(Ymos_MosaicInfo* request, Yint_InitData* init,
                                Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
/* The same for the later request, through the dodging and colour-balancing
 * infos and the external reference; active and exclusion areas in each
 * image's file coordinates; options 28 and 22 of every input stack set to
 * the stored exclusion values around the driver.  Reports under
 * "ymos_MosaicMatchX"; further "Error reading layer names!", "Error opening
 * layer!", "Error reading map information!", "Error creating active area
 * aoi!", "ymos_ConvertAOIToFileCoords failed", "ymos_XformTransRegion
 * failed". */
YPLAT_API void ymos_MosaicMatchX(Ymos_MosaicInfoX* request, Yint_InitData* init,
                                 Ymet_MeterInfo* meter, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
