/* yimg_: raster layers and layer stacks of image files, read and written in
 * pixel rectangles.
 *
 * Names.  A layer is named "file(:Layer_n)", n counted from 1; the name is
 * split at the last "(:" whose ")" ends it, so the file part may itself hold
 * parentheses.  "file(:BitMask)" opens the mask layer of a raster-AOI file.
 * Any file GDAL reads opens; created files are always GeoTIFF.
 *
 * Pixels.  Positions are (column, row) of pixel centres, 0 at the upper-left
 * pixel, rows counted downward.  Reads and writes convert between the
 * layer's and the rectangle's pixel types (see ypxm.h).  A read of any window
 * succeeds: positions outside the layer get, in this order, the fill argument
 * of yimg_LayerRasterPixelRectGet, the value of option 6, the first null
 * value, the background of a created layer, else 0.  Writes drop the part
 * outside the layer.
 *
 * Options, given as a code followed by its values and ended by 0:
 *   3                       open for reading (no effect)
 *   4, int                  recorded only
 *   6, Yimg_PixelRect*      (change) 1 x 1 value of pixels read beyond the
 *                           edges; null clears it
 *   6, Ygda_BaseData*       (create) background value recorded; the file
 *                           starts at 0
 *   7                       compute statistics when the stack closes
 *   14, Ymet_MeterInfo*     progress meter of long work (statistics,
 *                           pyramids)
 *   22, Ygda_BaseData*      values excluded from statistics, or null
 *   23, Ygda_BaseData*      (create) background: every pixel reads back as
 *                           this value until written
 *   25                      on a writable stack, build pyramid layers
 *                           (internal overviews) at close; else no effect
 *   27, void*               an AOI the layer keeps a copy of; it limits the
 *                           statistics of option 7; null clears it
 *   28, Ygda_BaseData*      null values: statistics and histograms skip them
 *                           and resampling does not blend them; null goes
 *                           back to the layer's raster null value
 *   30                      recorded only
 *   37, const Ytxt_Text*    (create) "KEY=VALUE[,KEY=VALUE...]" creation
 *                           options of the GeoTIFF writer
 *   41, Yxfr_XForm*, const Ytxt_Text*
 *                           later reads are resampled: read-grid pixel ->
 *                           layer pixel by the transform (copied), with the
 *                           method "Nearest Neighbor", "Bilinear
 *                           Interpolation", "Cubic Convolution", "Bicubic
 *                           Spline" or "Lagrange"; (null, "Nearest Neighbor")
 *                           resets
 *   4098, int               recorded only
 *   4101, Yimg_BlockHook, void*, void* client data, void*, int32_t* state
 *                           runs the hook on every source block read from
 *                           the file, before resampling; a null hook removes
 *                           it; a report of the hook fails the read
 * Value lists (options 22 and 28, background values, null values) are base
 * data whose elements are read as doubles, in row order.  Values shown as
 * pointers must be passed as pointers: a missing one as NULL or nullptr,
 * not as a plain 0. */
#ifndef YIMG_H
#define YIMG_H

#include "ygda.h"
#include "yint.h"
#include "ymet.h"
#include "yprj.h"
#include "ysta.h"
#include "ystr.h"

YPLAT_BEGIN_C

struct Yxfr_XForm;
struct Ymif_Design;

enum {
  YIMG_OPT_READ = 3,
  YIMG_OPT_RECORD_4 = 4,
  YIMG_OPT_EDGE_VALUE = 6,
  YIMG_OPT_COMPUTE_STATS = 7,
  YIMG_OPT_METER = 14,
  YIMG_OPT_STATS_EXCLUDED = 22,
  YIMG_OPT_BACKGROUND = 23,
  YIMG_OPT_PYRAMIDS = 25,
  YIMG_OPT_AOI = 27,
  YIMG_OPT_NULL_VALUES = 28,
  YIMG_OPT_RECORD_30 = 30,
  YIMG_OPT_CREATE_OPTIONS = 37,
  YIMG_OPT_RESAMPLE = 41,
  YIMG_OPT_RECORD_4098 = 4098,
  YIMG_OPT_BLOCK_HOOK = 4101
};

enum { YIMG_LAYER_THEMATIC = 0, YIMG_LAYER_ATHEMATIC = 1 };

/* A rectangle of pixels: element (column c, row r) is at
 * (char*)data + r * rowStride + c * elementStride. */
typedef struct Yimg_PixelRect {
  int32_t columns;
  int32_t rows;
  int32_t pixelType;
  void* data;
  int32_t rowStride;     /* bytes */
  int32_t elementStride; /* bytes */
} Yimg_PixelRect;

/* count rectangles; an entry may be null (absent). */
typedef struct Yimg_PixelRectStack {
  int32_t count;
  Yimg_PixelRect** rects;
} Yimg_PixelRectStack;

/* The hook of option 4101: called with the client data, the upper-left pixel
 * and the size of a source block in the grid of the layer read, and the
 * block's f64 pixels, one rectangle per layer of the stack (those not read
 * are absent), which it may change.  A report through err fails the read. */
typedef void (*Yimg_BlockHook)(void* clientData, uint32_t column, uint32_t row, int32_t width,
                               int32_t height, Yimg_PixelRectStack* block, void* reserved,
                               Yerr_ErrorReport** err);

typedef struct Yimg_NullValues {
  int32_t count;
  double* values;
} Yimg_NullValues;

struct Yimg_LayerPrivate;
struct Yimg_StackPrivate;

/* An open layer.  The fields are read by the library and kept up to date by
 * the layer services; they are not to be written. */
typedef struct Yimg_Layer {
  int32_t width;
  int32_t height;
  int32_t pixelType;
  int32_t blockWidth;
  int32_t blockHeight;
  int32_t layerType; /* YIMG_LAYER_THEMATIC or YIMG_LAYER_ATHEMATIC */
  /* The fill value of window reads (the first of option 6, the first null
   * value, the background of a created layer, 0), one value of the layer's
   * pixel type.  A created layer's background is this value until options
   * change it. */
  const void* backgroundValue;
  Yimg_NullValues nullValues;     /* option 28, else the raster null value */
  int32_t bandNumber;             /* band of the file, from 1; 0 for none */
  Ytxt_Text* name;                /* "file(:Layer_n)" */
  void* aoi;                      /* the option-27 AOI (the layer's own copy) */
  struct Yimg_Layer* linkedLayer; /* always null here */
  int32_t writable;
  struct Yimg_LayerPrivate* priv;
} Yimg_Layer;

typedef struct Yimg_LayerStack {
  int32_t count;
  Yimg_Layer** layers;
  struct Yimg_StackPrivate* priv;
} Yimg_LayerStack;

/* A file name and the layer part of a "file(:layer)" name. */
typedef struct Yimg_LayerNameParts {
  Ytxt_Text* fileName;
  Ytxt_Text* layerPart; /* null when the name has none */
} Yimg_LayerNameParts;

/* ---- Names ---- */

/* The full names of the file's layers in layer order. */
YPLAT_API Ystr_StringList* yimg_LayerGetNames(const Ytxt_Text* fileName, Yint_InitData* init,
                                              Yerr_ErrorReport** err);
/* A list of n empty names for the caller to fill. */
YPLAT_API Ystr_StringList* yimg_LayerNameStackCreate(int32_t n);
YPLAT_API Yimg_LayerNameParts* yimg_LayerNameParse(const Ytxt_Text* name, Yerr_ErrorReport** err);
YPLAT_API void yimg_LayerNamePartsFree(Yimg_LayerNameParts* parts);
/* "file(:layerPart)"; a null or empty layer part gives the file name. */
YPLAT_API Ytxt_Text* yimg_LayerNameCreate(const Ytxt_Text* fileName, const Ytxt_Text* layerPart,
                                          Yerr_ErrorReport** err);

/* ---- Layers and stacks ---- */

YPLAT_API Yimg_Layer* yimg_LayerOpen(const Ytxt_Text* layerName, Yint_InitData* init,
                                     Yerr_ErrorReport** err, ...);
/* Closes the layer and frees it with the options it holds; null accepted. */
YPLAT_API int32_t yimg_LayerClose(Yimg_Layer* layer, Yerr_ErrorReport** err);
/* A stack of the listed layers in list order. */
YPLAT_API Yimg_LayerStack* yimg_LayerStackOpen(const Ystr_StringList* names, Yint_InitData* init,
                                               Yerr_ErrorReport** err, ...);
/* A writable stack in a new GeoTIFF file named by the layer names (one file;
 * one band per name). */
YPLAT_API Yimg_LayerStack* yimg_LayerStackCreate(const Ystr_StringList* names, int32_t layerType,
                                                 int32_t pixelType, int32_t columns, int32_t rows,
                                                 Yint_InitData* init, Yerr_ErrorReport** err, ...);
/* Flushes, computes statistics (option 7) and pyramids (option 25), closes
 * and frees every layer and the stack; null accepted.  A failure is
 * reported and the stack is freed all the same. */
YPLAT_API int32_t yimg_LayerStackClose(Yimg_LayerStack* stack, Yerr_ErrorReport** err);
/* An empty stack of count null slots for the caller to fill with open
 * layers; the structure delete frees it without closing the layers. */
YPLAT_API Yimg_LayerStack* yimg_LayerStackStructureCreate(int32_t count, Yerr_ErrorReport** err);
YPLAT_API void yimg_LayerStackStructureDelete(Yimg_LayerStack* stack);
/* Removes an image file with its companions (world file, .aux.xml, .ovr,
 * .rrd); 0, or -1 with a report when the file cannot be removed. */
YPLAT_API int32_t yimg_FileDestroy(const Ytxt_Text* fileName, Yerr_ErrorReport** err);

/* ---- Options ---- */

YPLAT_API int32_t yimg_LayerChangeOptions(Yimg_Layer* layer, Yerr_ErrorReport** err, ...);
/* The options applied to every layer of the stack. */
YPLAT_API int32_t yimg_LayerStackChangeOptions(Yimg_LayerStack* stack, Yerr_ErrorReport** err, ...);
/* The option-27 AOI of the layer (borrowed), or null. */
YPLAT_API void* yimg_LayerAoiGet(const Yimg_Layer* layer);
/* The last value given with a recorded option (4, 30, 4098), or 0. */
YPLAT_API int32_t yimg_LayerRecordedOptionGet(const Yimg_Layer* layer, int32_t code);

/* ---- Pixel rectangles ---- */

YPLAT_API Yimg_PixelRect* yimg_PixelRectCreate(int32_t columns, int32_t rows, int32_t pixelType,
                                               Yerr_ErrorReport** err);
YPLAT_API void yimg_PixelRectDelete(Yimg_PixelRect* rect);
YPLAT_API Yimg_PixelRectStack* yimg_PixelRectStackCreate(int32_t count, int32_t columns,
                                                         int32_t rows, int32_t pixelType,
                                                         Yerr_ErrorReport** err);
YPLAT_API void yimg_PixelRectStackDelete(Yimg_PixelRectStack* stack);
/* Copies the pixels of every rectangle present in both (converted when the
 * types differ); the sizes must agree. */
YPLAT_API int32_t yimg_PixelRectStackCopy(const Yimg_PixelRectStack* source,
                                          Yimg_PixelRectStack* destination, Yerr_ErrorReport** err);

/* ---- Pixels ---- */

/* Reads the window into the upper-left of the rectangle (at least columns x
 * rows), resampled when option 41 is set; 0, or -1 with a report. */
YPLAT_API int32_t yimg_LayerRead(Yimg_Layer* layer, int32_t column, int32_t row, int32_t columns,
                                 int32_t rows, Yimg_PixelRect* rect, Yerr_ErrorReport** err);
/* As yimg_LayerRead, positions outside the layer taking fill, one value of
 * the layer's pixel type (null: the rule of the header comment). */
YPLAT_API int32_t yimg_LayerRasterPixelRectGet(Yimg_Layer* layer, int32_t column, int32_t row,
                                               int32_t columns, int32_t rows, const void* fill,
                                               Yimg_PixelRect* rect, Yerr_ErrorReport** err);
YPLAT_API int32_t yimg_LayerWrite(Yimg_Layer* layer, int32_t column, int32_t row, int32_t columns,
                                  int32_t rows, const Yimg_PixelRect* rect, Yerr_ErrorReport** err);
/* One window of every layer into the rectangle of the same index (absent
 * rectangles are skipped). */
YPLAT_API int32_t yimg_LayerStackRead(Yimg_LayerStack* stack, int32_t column, int32_t row,
                                      int32_t columns, int32_t rows, Yimg_PixelRectStack* rects,
                                      Yerr_ErrorReport** err);
YPLAT_API int32_t yimg_LayerStackWrite(Yimg_LayerStack* stack, int32_t column, int32_t row,
                                       int32_t columns, int32_t rows,
                                       const Yimg_PixelRectStack* rects, Yerr_ErrorReport** err);

/* ---- Georeference ---- */

/* The layer's map information (the centres of the first and the last pixel,
 * in the order a flipped image puts them; for a rotated image the north-up
 * box of its pixel centres), the units name and the exact transform map -> pixel
 * (column, row of pixel centres), each new and each out pointer optional.
 * A layer without a georeference gives 0 and three nulls. */
YPLAT_API int32_t yimg_LayerMapInformationRead(Yimg_Layer* layer, Yprj_MapInfo** mapInfo,
                                               Ytxt_Text** units, struct Yxfr_XForm** transform,
                                               Yerr_ErrorReport** err);
/* Writes the georeference: with an affine transform map -> pixel that one
 * (rotated when it is not north-up), else the map information.  units, when
 * given, replace those of the map information. */
YPLAT_API int32_t yimg_LayerMapInformationWrite(Yimg_Layer* layer, const Yprj_MapInfo* mapInfo,
                                                const Ytxt_Text* units,
                                                const struct Yxfr_XForm* transform,
                                                Yerr_ErrorReport** err);
/* A new copy of the layer's map information, or null with a report when it
 * has none. */
YPLAT_API Yprj_MapInfo* yimg_LayerMapInfoGet(Yimg_Layer* layer, Yerr_ErrorReport** err);
/* Writes a north-up georeference. */
YPLAT_API int32_t yimg_MapInfoWrite(Yimg_Layer* layer, const Yprj_MapInfo* mapInfo,
                                    Yerr_ErrorReport** err);
/* A new projection of the layer's spatial reference, or null (without a
 * report) when the file has none. */
YPLAT_API Yprj_Projection* yimg_LayerMapProjectionRead(Yimg_Layer* layer, Yerr_ErrorReport** err);
YPLAT_API Yprj_ProParameters* yimg_ProParametersRead(Yimg_Layer* layer, int32_t reserved,
                                                     Yerr_ErrorReport** err);
YPLAT_API int32_t yimg_ProParametersWrite(Yimg_Layer* layer, const Yprj_ProParameters* pp,
                                          Yerr_ErrorReport** err);

/* ---- Null values, statistics, excluded values ---- */

/* A new heap double holding the layer's raster null value, or null when it
 * has none (no report). */
YPLAT_API double* yimg_LayerRasterNullValueGet(Yimg_Layer* layer, Yerr_ErrorReport** err);
/* Sets (or, with null, clears) the raster null value; it is stored in the
 * file when the layer is writable and kept with the open layer otherwise. */
YPLAT_API int32_t yimg_LayerRasterNullValueSet(Yimg_Layer* layer, const double* value,
                                               Yerr_ErrorReport** err);
/* The stored statistics, into destination or a new record; a report when
 * the layer has none. */
YPLAT_API Ysta_Statistics* yimg_StatisticsRead(Yimg_Layer* layer, Ysta_Statistics* destination,
                                               Yerr_ErrorReport** err);
/* Computes the statistics of the layer now: every pixel except the option-22
 * values, the null values and NaN (inside the option-27 AOI when a mask hook
 * is installed); a report when no pixel counts.  store non-zero also stores
 * them with the layer. */
YPLAT_API Ysta_Statistics* yimg_StatisticsCompute(Yimg_Layer* layer, int32_t store,
                                                  Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
/* The statistics of every layer of the stack, computed now. */
YPLAT_API Ysta_AllStatsStack* yimg_LayerStackAllStatsStackCompute(Yimg_LayerStack* stack,
                                                                  Yerr_ErrorReport** err);
/* New lists (n x 1 f64) of the values that the stored histogram and
 * statistics exclude, or null when there are none. */
YPLAT_API Ygda_BaseData* yimg_HistogramAreValuesExcluded(Yimg_Layer* layer, Yerr_ErrorReport** err);
YPLAT_API Ygda_BaseData* yimg_StatisticsAreValuesExcluded(Yimg_Layer* layer,
                                                          Yerr_ErrorReport** err);

/* ---- Thematic metadata ---- */

/* Gives the layer a descriptor table of rows entries (only the
 * "Descriptor_Table" name is known). */
YPLAT_API int32_t yimg_TableCreate(Yimg_Layer* layer, const Ytxt_Text* tableName, int32_t rows,
                                   Yerr_ErrorReport** err);
/* The number of descriptor entries: the rows of its descriptor table, else
 * its colour-table entries, class names or contrast-table entries; else, for
 * a layer with statistics, the maximum + 1 classes of a thematic layer or the
 * bins of any other layer's bin function; 0 when the layer has none. */
YPLAT_API int32_t yimg_DescriptorEntryCount(Yimg_Layer* layer);
/* The first n entries of the colour table (n < 1: all of them), entries
 * beyond the stored ones being 0; a report when there is none. */
YPLAT_API Ysta_ColorTable* yimg_ColorTableRead(Yimg_Layer* layer, int32_t n,
                                               Yerr_ErrorReport** err);
/* Stores the table (values in [0, 1] kept to 1/255). */
YPLAT_API int32_t yimg_ColorTableWrite(Yimg_Layer* layer, const Ysta_ColorTable* table,
                                       Yerr_ErrorReport** err);
/* The first n class names (n < 1: all), missing ones empty. */
YPLAT_API Ystr_StringList* yimg_ClassNamesRead(Yimg_Layer* layer, int32_t n,
                                               Yerr_ErrorReport** err);
YPLAT_API int32_t yimg_ClassNamesWrite(Yimg_Layer* layer, const Ystr_StringList* names,
                                       Yerr_ErrorReport** err);
YPLAT_API Ysta_ContrastTable* yimg_ContrastTableRead(Yimg_Layer* layer, Yerr_ErrorReport** err);
YPLAT_API int32_t yimg_ContrastTableWrite(Yimg_Layer* layer, const Ysta_ContrastTable* table,
                                          Yerr_ErrorReport** err);
/* The layer's bin function: the stored one, else its default one. */
YPLAT_API Ydsc_BinFunction* yimg_LayerBinFunctionGet(Yimg_Layer* layer, Yerr_ErrorReport** err);
YPLAT_API int32_t yimg_LayerBinFunctionWrite(Yimg_Layer* layer, const Ydsc_BinFunction* bf,
                                             Yerr_ErrorReport** err);

/* ---- Named objects inside image files ---- */

/* Stores data laid out by the design as the object named by nodeName
 * ("file(:Corners)"): inside the image file where its format allows, else
 * beside it. */
YPLAT_API int32_t yimg_FileDataWrite(const Ytxt_Text* nodeName, const struct Ymif_Design* design,
                                     const void* data, Yerr_ErrorReport** err);
/* The design and the data of the named object (both new); a report when the
 * object is missing. */
YPLAT_API int32_t yimg_FileDataRead(const Ytxt_Text* nodeName, struct Ymif_Design** design,
                                    void** data, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
