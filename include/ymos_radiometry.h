/* The records of radiometric balancing: colour-balancing infos with their
 * surface models and statistics grids, colour-balancing targets and target
 * lists, dodging infos with their DRA parameter sets, dodging targets and
 * target lists, the external histogram reference, and the match tables and
 * matching work records.  The engine's input entries and the project's images
 * hold these records; their fields keep their names and their order, which
 * the project file and the engine rely on.
 *
 * Pixel order.  On an input's pixels the corrections apply in a fixed order:
 * the null mask, then dodging, then colour balancing.  A colour-balancing
 * surface S is added to the pixel values (v becomes v + S(x, y)) in the pixel
 * coordinates (column x, row y, rows growing downward) of the layer whose
 * statistics it was fitted to, carried through the info's transform where one
 * is set.
 *
 * Readiness.  A dodging info is ready when use_image_dodging is 1 and
 * correctionParam_valid is 1: a ready info is applied as it is, and only an
 * enabled info that is not ready has its correction parameters computed.
 *
 * Ownership, where the records hold platform objects:
 * - A colour-balancing info owns its method table, its parameter block, the
 *   arrays of both statistics grids, its layer name, its filter data and its
 *   transform (a compacted copy of the one given).  It does not own its
 *   ignore values or its dodging link.  A copy gets a filter data and a
 *   transform of its own, equal to the source's, so that every info frees
 *   exactly what it holds.
 * - A dodging info owns its names, grids, per-band arrays, gridStatus, DRA
 *   parameter set, resampling method name and its transform (a compacted
 *   copy of the one given); not its ignore values.
 * - Targets own their infos; target lists own their targets and the names
 *   they keep.  Areas, spectral-exclusion file names, meters and init data
 *   stay their callers'.
 * - The external reference owns its source file name and both arrays.
 * - A match-table stack owns its tables; a work record owns its per-image
 *   arrays, and their entries as its borrowed flag says. */
#ifndef YMOS_RADIOMETRY_H
#define YMOS_RADIOMETRY_H

#include "yaoi.h"
#include "ydlm.h"
#include "yfio.h"
#include "ygda.h"
#include "yimg.h"
#include "yint.h"
#include "ymet.h"
#include "ymos_region.h"
#include "ymos_reprojection.h"
#include "ystr.h"
#include "ytxt.h"
#include "ywaf.h"
#include "yxfr.h"

YPLAT_BEGIN_C

struct Ymos_CBInfo;
struct Ymos_IDInfo;

/* ===================== Colour balancing: surfaces ===================== */

/* The surface model of a colour-balancing info.  Any other value is out of
 * range. */
typedef enum _ymos_SurfaceMethod {
  YMOS_SURFACE_PARABOLIC = 0,
  YMOS_SURFACE_EXPONENTIAL = 1,
  YMOS_SURFACE_LINEAR = 2,
  YMOS_SURFACE_CONIC = 3
} _ymos_SurfaceMethod;

/* Parameter blocks, all f64 in this order (the field names are those of the
 * project file's surface nodes).  With dx = x - center_x, dy = y - center_y:
 *   parabolic    S = scale * (dx^2 + axis_ratio * dy^2) + offset
 *   exponential  S = constant - exp(scale * (dx^2 + axis_ratio * dy^2) + offset)
 *   linear       S = offset + scale_x * x + scale_y * y
 *   conic        S = scale * sqrt(dx^2 + axis_ratio * dy^2) + offset
 * mean is the mean of the samples the surface was fitted to; no applier
 * reads it. */
typedef struct Ymos_ParabolicParams {
  double center_x;
  double center_y;
  double offset;
  double scale;
  double axis_ratio;
  double mean;
} Ymos_ParabolicParams;

typedef struct Ymos_ExponentialParams {
  double center_x;
  double center_y;
  double offset;
  double scale;
  double constant;
  double mean;
  double axis_ratio;
} Ymos_ExponentialParams;

typedef struct Ymos_LinearParams {
  double offset;
  double scale_x;
  double scale_y;
  double mean;
} Ymos_LinearParams;

typedef struct Ymos_ConicParams {
  double center_x;
  double center_y;
  double offset;
  double scale;
  double axis_ratio;
  double mean;
} Ymos_ConicParams;

/* Values in each model's parameter block. */
enum {
  YMOS_PARABOLIC_PARAM_COUNT = 6,
  YMOS_EXPONENTIAL_PARAM_COUNT = 7,
  YMOS_LINEAR_PARAM_COUNT = 4,
  YMOS_CONIC_PARAM_COUNT = 6
};

/* The statistics grid of one layer: size_x x size_y cells (from the
 * preferences "Seamcraft" / "ac_sx" and "ac_sy"), t_count = size_x * size_y
 * values in each of the owned arrays x, y, z, of which the first npts
 * (0 .. t_count) are sample points: a cell centre's column and row and the
 * cell's sample value.  detailed comes from "Seamcraft" / "detail_stats". */
typedef struct Ymos_CBStats {
  int32_t size_x;
  int32_t size_y;
  int32_t t_count;
  int32_t npts;
  double* x;
  double* y;
  double* z;
  int32_t detailed;
} Ymos_CBStats;

/* The default grid of the statistics ("ac_sx" and "ac_sy"). */
#define YMOS_CB_DEFAULT_GRID_SIZE 4.0

/* The slots of a method table.  The slot operations take the parameter
 * block, not the info.  Pixel rectangles of the appliers hold f64; masks are
 * u8 rectangles of the same size (walked by their own strides); coordinate
 * blocks are 2 x (width * height) f64 base data holding one (x, y) pair per
 * pixel in row-major order; ignore values are base data read as doubles.
 * Status results are 0, or -1 with a report. */

/* Slot 1: fits one layer (the fits of the surface-fitting Part). */
typedef struct Ymos_CBInfo* (*Ymos_AutoCalcFunc)(struct Ymos_CBInfo* info, Yimg_Layer* layer,
                                                 Yaoi_AreaOfInterest* exclusionArea,
                                                 Yaoi_AreaOfInterest* activeArea,
                                                 const Ytxt_Text* spectralExcludeFile,
                                                 Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
/* Slot 2: fits all layers of an image around one common centre; infos holds
 * one info per layer of the stack.  Returns infos. */
typedef struct Ymos_CBInfo** (*Ymos_AutoCalcCCFunc)(struct Ymos_CBInfo** infos,
                                                    Yimg_LayerStack* layerStack,
                                                    Yaoi_AreaOfInterest* exclusionArea,
                                                    Yaoi_AreaOfInterest* activeArea,
                                                    const Ytxt_Text* spectralExcludeFile,
                                                    Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
/* Slot 3: balances a whole layer into another, block by block.  The
 * exclusion area and the file name are handed on and not used. */
typedef int32_t (*Ymos_ApplyParamsFunc)(const double* params, double scale, Yimg_Layer* source,
                                        Yimg_Layer* destination,
                                        const Yaoi_AreaOfInterest* exclusionArea,
                                        const Ytxt_Text* spectralExcludeFile,
                                        const Ygda_BaseData* ignore, Ymet_MeterInfo* meter,
                                        Yerr_ErrorReport** err);
/* Slot 4: every pixel that is not an ignore value gets v + S. */
typedef void (*Ymos_ApplyBufferFunc)(Yimg_PixelRect* rect, uint32_t x0, uint32_t y0, int32_t width,
                                     int32_t height, const double* params,
                                     const Ygda_BaseData* coords, const Ygda_BaseData* ignore);
/* Slot 5: every pixel whose mask byte is 0 gets v + S (no ignore test). */
typedef void (*Ymos_ApplyOutsideMaskFunc)(Yimg_PixelRect* rect, uint32_t x0, uint32_t y0,
                                          int32_t width, int32_t height, const double* params,
                                          const Ygda_BaseData* coords, const Yimg_PixelRect* mask);
/* Slot 6: every pixel whose mask byte is set and that is not an ignore value
 * gets v + S. */
typedef void (*Ymos_ApplyInMaskFunc)(Yimg_PixelRect* rect, uint32_t x0, uint32_t y0, int32_t width,
                                     int32_t height, const double* params,
                                     const Ygda_BaseData* coords, const Ygda_BaseData* ignore,
                                     const Yimg_PixelRect* mask);
/* Slot 7: writes the model's values, each as " %.16g". */
typedef int32_t (*Ymos_SaveASCIIFunc)(Yfio_File* file, const double* params,
                                      Yerr_ErrorReport** err);
/* Slot 8: reads them back, one token each (the token reader's source: the
 * file, or argv from *argIndex on). */
typedef int32_t (*Ymos_LoadASCIIFunc)(Yfio_File* file, int32_t* argIndex, int32_t argCount,
                                      Ytxt_Text* const* argv, double* params,
                                      Yerr_ErrorReport** err);

/* The nine slots, filled for the info's model.  params is the owned
 * parameter block; the linear model has no common-centre fit (autoCalcCC
 * null); the parabolic and the conic model share their writer. */
typedef struct Ymos_SurfaceMethodTable {
  double* params;                             /* 0 */
  Ymos_AutoCalcFunc autoCalc;                 /* 1 */
  Ymos_AutoCalcCCFunc autoCalcCC;             /* 2 */
  Ymos_ApplyParamsFunc applyParams;           /* 3 */
  Ymos_ApplyBufferFunc applyBuffer;           /* 4 */
  Ymos_ApplyOutsideMaskFunc applyOutsideMask; /* 5 */
  Ymos_ApplyInMaskFunc applyInMask;           /* 6 */
  Ymos_SaveASCIIFunc saveASCII;               /* 7 */
  Ymos_LoadASCIIFunc loadASCII;               /* 8 */
} Ymos_SurfaceMethodTable;

/* One image layer's colour balancing. */
typedef struct Ymos_CBInfo {
  int32_t surfaceMethod;                /* _ymos_SurfaceMethod */
  Ymos_SurfaceMethodTable* methodTable; /* owned */
  double scale;                         /* 0 counts as 1 (slot 3 only) */
  int32_t layerStatsValid;
  Ymos_CBStats layerStats;   /* of the layer itself; the project file stores it */
  int32_t useIntensityStats; /* 1: slot 1 samples and uses intensityStats */
  int32_t intensityStatsValid;
  Ymos_CBStats intensityStats;
  Yxfr_XForm* xform;           /* block pixels -> surface coordinates, or null; owned */
  Ytxt_Text* layerName;        /* owned, or null */
  Ygda_BaseData* ignore;       /* ignore values, or null; not owned */
  int32_t useColorBalancing;   /* 1: the appliers act on this layer */
  Ywaf_FilterData* filter;     /* carried for the engine; owned */
  struct Ymos_IDInfo* dodging; /* the image's dodging info, or null; not owned */
} Ymos_CBInfo;

/* ===================== Colour balancing: targets ===================== */

/* A target list's reopen callback: called as (reopenData, target number, 0,
 * 1, err), it names the file under which the target's image is to be opened
 * now; the name stays the callback's.  A report counts as its failure. */
typedef const Ytxt_Text* (*Ymos_ReopenFunc)(void* reopenData, int32_t targetNumber, int32_t arg3,
                                            int32_t arg4, Yerr_ErrorReport** err);

/* One image to balance. */
typedef struct Ymos_CBTarget {
  int32_t hasData;
  Yimg_LayerStack* layerStack;        /* open stack, or null while closed */
  int32_t layerCount;                 /* at least 1, fixed at creation */
  Yaoi_AreaOfInterest* exclusionArea; /* not owned */
  Yaoi_AreaOfInterest* activeArea;    /* not owned */
  Ymos_CBInfo** infos;                /* owned, layerCount owned infos */
  int32_t useCommonCenter;
  int32_t useIntensitySpace;
  int32_t inIHS;                  /* 1 while working on the IHS image */
  Yimg_LayerStack* ihsLayerStack; /* open stack of that image, or null */
  Ytxt_Text* ihsFile;             /* owned name of that temporary file */
  Yint_InitData* initData;
  Ymet_MeterInfo* meter;          /* not owned */
  Ytxt_Text* spectralExcludeFile; /* stored, not copied */
} Ymos_CBTarget;

/* The colour-balancing targets of one run.  The three lists hold pointers
 * (ydlm_InitList (8, 10)): owned targets, owned file names (index k for
 * target k) and owned destination names. */
typedef struct Ymos_CBTargetList {
  Ydlm_List* targets;
  Ydlm_List* files;
  Ydlm_List* destinations;
  Yint_InitData* initData;
  Ymos_ReopenFunc reopenFunc;
  void* reopenData;
  Ymet_MeterInfo* meter;       /* not owned; given to every target */
  Ytxt_Text* imageNeedSSLayer; /* owned, kept for the callers */
} Ymos_CBTargetList;

/* ===================== Dodging ===================== */

/* The columns of a DRA parameter set's values, in descriptor order. */
typedef enum Ymos_DRAParameterIndex {
  YMOS_DRA_MIN_GREY = 0,
  YMOS_DRA_MAX_GREY = 1,
  YMOS_DRA_MIN_CONTRAST = 2,
  YMOS_DRA_MAX_CONTRAST = 3,
  YMOS_DRA_PERCENT_ADJUSTMENT = 4,
  YMOS_DRA_MAX_GREY_SHIFT = 5,
  YMOS_DRA_COMPRESSION_LIMIT = 6,
  YMOS_DRA_PARAM_COUNT = 7
} Ymos_DRAParameterIndex;

/* One descriptor.  The library reads only defaultValue; the rest is there
 * for callers that present the parameters.
 *
 *   column key                  label                 default   min     max      flag
 *   0   "MIN_GREY"            "Minimum Grey Value"  type min  type min type max  1
 *   1   "MAX_GREY"            "Maximum Grey Value"  type max  type min type max  1
 *   2   "MIN_CONTRAST"        "Minimum Contrast"    1.0       0.0     10.0     0
 *   3   "MAX_CONTRAST"        "Maximum Contrast"    1.3       0.0     10.0     0
 *   4   "PERCENT_ADJUSTMENT"  "Percent Adjustment"  100.0     1.0     100.0    1
 *   5   "MAX_GREY_SHIFT"      "Maximum Grey Shift"  grey shift type min type max 1
 *   6   "COMPRESSION_LIMIT"   "Clip Limit"          2.5       1.0     10.0     0
 *
 * By pixel type (type minimum, type maximum, grey shift): u1 0, 1, 1; u2 0,
 * 3, 2; u4 0, 15, 4; u8 0, 255, 32; s8 -128, 127, 32; u16 0, 65535, 8192;
 * s16 -32768, 32767, 8192; u32 0, 4294967295, 2^29; s32 -2147483648,
 * 2147483647, 2^29; f32 -/+3.4028234663852886e38, 10000; f64 -/+DBL_MAX,
 * 10000; any other code 0, 65535, 8192.  The grey shift's minimum is the type
 * minimum (-128 for s8), not 0. */
typedef struct Ymos_DRAParameter {
  double defaultValue;
  double minimum;
  double maximum;
  const Ytxt_Text* label; /* static */
  const Ytxt_Text* key;   /* static */
  uint32_t flag;
} Ymos_DRAParameter;

#define YMOS_DRA_DEFAULT_MIN_CONTRAST 1.0
#define YMOS_DRA_DEFAULT_MAX_CONTRAST 1.3
#define YMOS_DRA_DEFAULT_PERCENT_ADJUSTMENT 100.0
#define YMOS_DRA_DEFAULT_COMPRESSION_LIMIT 2.5
#define YMOS_DRA_GREY_SHIFT_INT32 536870912.0 /* 2^29, u32 and s32 */
#define YMOS_DRA_GREY_SHIFT_FLOAT 10000.0     /* f32 and f64 */
#define YMOS_DRA_F32_LIMIT 3.4028234663852886e38

/* The DRA parameters of one image.  values holds bandCount rows of the
 * seven columns (values[b][YMOS_DRA_MIN_GREY] ...); the project file stores
 * them as user_min_grey, user_max_grey, user_min_gain, user_max_gain,
 * user_percent_change, user_max_delta and user_comp_limit.  targetMean and
 * targetStdDev (bandCount each) are a "-dodgeparams" record's brightness and
 * contrast. */
typedef struct Ymos_DRAParameterSet {
  int32_t pixelType; /* Ygda_PixelType; chooses the defaults (item pixeltype) */
  int32_t bandCount;
  Ymos_DRAParameter parameters[YMOS_DRA_PARAM_COUNT];
  double (*values)[YMOS_DRA_PARAM_COUNT]; /* owned, bandCount rows */
  double* targetMean;                     /* owned */
  double* targetStdDev;                   /* owned */
} Ymos_DRAParameterSet;

/* Defaults of a new dodging info. */
enum {
  YMOS_DODGE_DEFAULT_GRID = 10, /* numTilesShorterSide */
  YMOS_DODGE_DEFAULT_SKIP = 3   /* xSkipStep and ySkipStep */
};

/* The dodging record of one image.  Grid cell (i, j) has the index
 * j * numTilesX + i and its centre at column activeXInit + i * tilesizeX +
 * tilesizeX / 2, row activeYInit + j * tilesizeY + tilesizeY / 2 (halves by
 * integer division).  The eight per-band arrays exist from the first
 * statistics computation on; the five grids and gridStatus while
 * grid_allocated is 1.  individual is stored negated as across_images. */
typedef struct Ymos_IDInfo {
  uint32_t stats_valid;
  uint32_t correctionParam_valid;
  Ytxt_Text* imageName;  /* owned: name part of the first layer's name */
  Ytxt_Text* fileName;   /* owned: the file last opened as a dodging target */
  Ygda_BaseData* ignore; /* the image's ignore values, or null; not owned */
  int32_t use_image_dodging;
  int32_t layer_count;
  int32_t individual; /* 1: toward the image's own targets; 0: across images */
  int32_t numTilesShorterSide;
  int32_t numTilesX;
  int32_t numTilesY;
  int32_t xSkipStep;
  int32_t ySkipStep;
  int32_t activeXInit;
  int32_t activeYInit;
  int32_t activeWidth;
  int32_t activeHeight;
  int32_t layerwidth;
  int32_t layerheight;
  int32_t tilesizeX;
  int32_t tilesizeY;
  int32_t numLines;   /* kept and copied only */
  int32_t numSamples; /* kept and copied only */
  int32_t grid_allocated;
  double** meanGrid; /* layer_count owned grids of numTilesX * numTilesY */
  double** stdGrid;
  double** newMeanGrid;
  double** botGainGrid;
  double** topGainGrid;
  double* bandSum; /* layer_count each, owned */
  double* bandSumSq;
  double* mean;
  double* std;
  double* alpha_wallis_mean;
  double* one_wallis_alpha;
  double* minGrey;
  double* maxGrey;
  int32_t validPixelCount;         /* counted pixels over all bands */
  int32_t band_independent;        /* 1: band b uses row b of values; 0: row 0, bands together */
  Ymos_DRAParameterSet* draParams; /* owned */
  Yxfr_XForm* xform;               /* owned compacted copy, or null */
  Ytxt_Text* resamplingMethod;     /* owned, or null */
  uint32_t* gridStatus;            /* owned, numTilesX * numTilesY: 1 = sampled */
} Ymos_IDInfo;

/* One image to dodge.  idInfo's layer_count is the target's layer count. */
typedef struct Ymos_IDTarget {
  int32_t hasData;
  Yimg_LayerStack* layerStack;        /* open stack, or null while closed */
  Yaoi_AreaOfInterest* exclusionArea; /* not owned */
  Yaoi_AreaOfInterest* activeArea;    /* not owned */
  Ymos_IDInfo* idInfo;                /* owned */
  Yint_InitData* initData;
  Ymet_MeterInfo* meter;          /* not owned */
  Ytxt_Text* spectralExcludeFile; /* stored, not copied */
} Ymos_IDTarget;

/* The dodging targets of one run; the lists as in Ymos_CBTargetList. */
typedef struct Ymos_IDTargetList {
  Ydlm_List* targets;
  Ydlm_List* files;
  Ydlm_List* destinations;
  Yint_InitData* initData;
  Ymos_ReopenFunc reopenFunc;
  void* reopenData;
  Ymet_MeterInfo* meter; /* not owned; given to every target */
} Ymos_IDTargetList;

/* ===================== Matching ===================== */

/* A counted wide string: length as the project file's node stores it (in
 * characters with the terminator; 0 without a name), then the owned text. */
typedef struct Ymos_CountedText {
  int32_t length;
  Ytxt_Text* text;
} Ymos_CountedText;

/* The external histogram reference of a request or a project.  usingParams
 * 1: ideal Gaussian histograms from mean and stdDev (one per band); else the
 * histograms of the image file sourceFile.  The band count is not stored. */
typedef struct Ymos_ExtReference {
  int32_t useExternalReference;
  int32_t usingParams;
  Ymos_CountedText sourceFile;
  double* mean;   /* owned, or null */
  double* stdDev; /* owned, or null */
} Ymos_ExtReference;

/* One image's match tables: a base-data stack of count tables (n x 1 f64,
 * row i the output value of source bin i, with a bin function when the
 * source's was present and not direct from 0).  Histogram matching uses one
 * table per band, intensity matching entry 0.  The stack owns its tables. */
typedef Ygda_BaseDataStack Ymos_MatchTables;

/* One image's intensity range: each band scaled from [minimum, maximum]
 * into the bins of the intensity histogram (at least 3 bands). */
typedef struct Ymos_IntensityRange {
  int32_t bandCount;
  double* minimum;
  double* maximum;
} Ymos_IntensityRange;

/* The default intensity range the engine gives an image. */
#define YMOS_INTENSITY_DEFAULT_MINIMUM 0.0
#define YMOS_INTENSITY_DEFAULT_MAXIMUM 255.0

/* The work record of the first-generation matching drivers.  Per-image
 * arrays hold imageCount entries, entry k for image k.  The record owns its
 * arrays; with borrowed 0 also the entries of imageNames, region,
 * layerStacks, matchTables, polyPairs and intensityRanges; never those of
 * exclusionAois, activeAreas, cbInfos and spectralExcludeFiles. */
typedef struct Ymos_LayerStackArrayStruc {
  int32_t imageCount;
  int32_t borrowed;
  Ymos_Region* region;         /* union of the footprints, output map coordinates */
  Ystr_StringList* imageNames; /* name k stands for image k in the polygons */
  Yimg_LayerStack** layerStacks;
  Ymos_MatchTables** matchTables;
  Ymos_PolyPair** polyPairs; /* output map -> image (column, row) */
  Ymos_IntensityRange** intensityRanges;
  Yaoi_AreaOfInterest** exclusionAois; /* output map coordinates */
  Yaoi_AreaOfInterest** activeAreas;   /* output map coordinates */
  Ymos_CBInfo*** cbInfos;              /* one info per band */
  Ytxt_Text** spectralExcludeFiles;
} Ymos_LayerStackArrayStruc;

/* The work record of the X drivers: as above with transforms for the
 * polynomial pairs, AOIs in each image's file coordinates, the run's
 * external reference (never null, not owned) and per-image dodging infos
 * (not owned). */
typedef struct Ymos_LayerStackArrayXStruc {
  int32_t imageCount;
  int32_t borrowed;
  Ymos_Region* region;
  Ystr_StringList* imageNames;
  Yimg_LayerStack** layerStacks;
  Ymos_MatchTables** matchTables;
  Yxfr_XForm** transforms; /* output map -> image pixel */
  Ymos_IntensityRange** intensityRanges;
  Yaoi_AreaOfInterest** exclusionAois; /* image file coordinates */
  Yaoi_AreaOfInterest** activeAreas;   /* image file coordinates */
  Ymos_CBInfo*** cbInfos;
  Ymos_ExtReference* extReference;
  Ytxt_Text** spectralExcludeFiles;
  Ymos_IDInfo** idInfos;
} Ymos_LayerStackArrayXStruc;

YPLAT_END_C

#endif
