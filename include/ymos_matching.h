/* Histogram and intensity matching: the histograms of images inside their
 * active areas, inside overlap polygons and on the HLS lightness of
 * three-band images, the external reference, the match tables that carry
 * each image's tones to a reference, the whole-image and overlap drivers
 * that fill every image's tables, and reading pixels through the tables.
 *
 * Every operation with an error argument clears *err on entry and accepts a
 * null err; every report is an error.
 *
 * Value and bin.  A bin function is direct from 0 when its type is direct
 * and its minimum limit is 0.0.  With such a function, or with none, a
 * value v falls into bin round(v) (half away from zero) and bin i stands for
 * the value i; with any other function the platform converts
 * (yrga_DataToBin, yrga_BinToData).  Pixels are counted into the bin
 * ydsc_BinFunctionApply gives, clamped to the histogram's bins.
 *
 * Match tables.  A table is an n x 1 f64 base data, n the bin count of the
 * source histogram it was made from: row i is the output value of every
 * pixel of source bin i.  It carries a copy of the source's bin function
 * when that one is present and not direct from 0.  A value v is looked up
 * in row round(v) (no bin function) or yrga_DataToBin (table's function,
 * v), clamped to [0, n - 1].  A table made against a reference holds
 * reference data values; an identity table (no reference) holds each source
 * bin's own value.
 *
 * Histogram stacks are base-data stacks of one histogram per band, in the
 * band order of the layer stack they describe, freed with
 * ymos_HistogramStackDelete.  Builders given a stack or histogram to reuse
 * clear and refill it unless said otherwise; given null they make one.
 *
 * Work tiles.  Whole layers and polygon boxes are read in tiles grown from
 * a base tile: when neither base side exceeds 1000 both are multiplied by
 * floor(1000 / larger side) (64 x 64 gives 960 x 960; a side of 1001 keeps
 * the base tile).  The pixels of a tile are read with the image's dodging
 * and then its colour balancing applied; a pixel equal to an ignore value of
 * its layer is not counted.  A read, dodging, balancing or masking step
 * that fails ends the gathering with its report.
 *
 * Areas.  The whole-image operations and the X generation take AOIs in the
 * image's file coordinates; the first-generation polygon operations take
 * them in output map coordinates.  The spectral-exclusion file is a raster
 * whose first layer marks excluded pixels with non-zero values.
 *
 * Meters follow the library's two styles: a narrowed range printed 0 to
 * 100, or a share in percent added to the meter's current percentage.
 * Cancellation is asked of the process-wide flag (the null meter). */
#ifndef YMOS_MATCHING_H
#define YMOS_MATCHING_H

#include "yaoi.h"
#include "ydsc.h"
#include "yfga.h"
#include "ygda.h"
#include "yimg.h"
#include "ymet.h"
#include "ymos_radiometry.h"
#include "ymos_region.h"
#include "ysta.h"
#include "yxfr.h"

YPLAT_BEGIN_C

/* ---- Work records ---- */

/* A new record of imageCount images (borrowed 0, region, names and external
 * reference null, every per-image array of imageCount null entries), or
 * null when imageCount is negative or the heap is exhausted.  Nothing is
 * reported. */
YPLAT_API Ymos_LayerStackArrayStruc* ymos_LayerStackArrayStrucCreate(int32_t imageCount,
                                                                     Yerr_ErrorReport** err);
YPLAT_API Ymos_LayerStackArrayXStruc* ymos_LayerStackArrayXStrucCreate(int32_t imageCount,
                                                                       Yerr_ErrorReport** err);
/* Frees the record and its arrays; with borrowed 0 first the name list, the
 * region and, per image, its layer stack (closed), match tables, polynomial
 * pair or transform and intensity range.  AOIs, colour-balancing infos,
 * spectral-exclusion names, dodging infos and the external reference stay
 * their owners'.  Null accepted; nothing is reported. */
YPLAT_API void ymos_LayerStackArrayStrucDelete(Ymos_LayerStackArrayStruc* record,
                                               Yerr_ErrorReport** err);
YPLAT_API void ymos_LayerStackArrayXStrucDelete(Ymos_LayerStackArrayXStruc* record,
                                                Yerr_ErrorReport** err);

/* ---- External reference ---- */

/* A new record with every field zero or null, or null when out of memory. */
YPLAT_API Ymos_ExtReference* ymos_ExtReferenceCreate(void);
/* Frees the file name, both arrays and the record; null accepted. */
YPLAT_API void ymos_ExtReferenceDelete(Ymos_ExtReference* reference);

/* ---- Bin functions and histograms ---- */

/* The bin function for a layer: the platform's default for integer layers;
 * for floating-point layers linear over the statistics' [minimum, maximum]
 * with 256 bins, or 65536 when the preference "Seamcraft" /
 * "numbins_floating" is other than "256".  The reserved arguments are not
 * read; stats is required for floating-point layers. */
YPLAT_API Ydsc_BinFunction* ymos_CreateDefaultBinfunction(Yimg_Layer* layer, void* reserved1,
                                                          const Ysta_Statistics* stats,
                                                          void* reserved2, Yerr_ErrorReport** err);

/* The histograms of every layer of the stack inside the active area less
 * the exclusion area (file coordinates), dodged with idInfo (or not) and
 * balanced with cbInfos[k] (one per layer).  Without an active area (and no
 * exclusion area) each histogram is the platform's whole-layer histogram.
 * A given stack with at least as many entries as the stack has layers is
 * cleared and refilled, a smaller one freed.  On failure the stack, a
 * given one too, is freed and null returned. */
YPLAT_API Ygda_BaseDataStack* ymos_GetHistogramStack(
    Ygda_BaseDataStack* stack, Yimg_LayerStack* layerStack, const Yaoi_AreaOfInterest* activeArea,
    const Yaoi_AreaOfInterest* exclusionArea, const Ytxt_Text* spectralExcludeFile,
    Ymet_MeterInfo* meter, Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo, Yerr_ErrorReport** err);

/* The merged histogram: with a target, the one of the two with more bins
 * (the target on a tie) receives the other's positive counts, each carried
 * to the receiver's bin of its bin's value and clamped; without one, a copy
 * of the source.  When the result is not the target given, that target has
 * been freed.  Null only when a copy cannot be made (the target then stays
 * the caller's). */
YPLAT_API Ysta_Histogram* ymos_HistogramMerge(Ysta_Histogram* target, const Ysta_Histogram* source,
                                              Yerr_ErrorReport** err);
/* The histogram carried through the match table into the reference's bins:
 * each bin i's count goes to the bin of table row i (the last row for bins
 * beyond the table), clamped.  out, when given, is cleared and keeps its
 * own bins; else a histogram with the reference's bin function (a direct one
 * from 0 when it has none, its bin count then being its rows) is made.
 * Without a table or reference the result is a copy of the histogram. */
YPLAT_API Ysta_Histogram* ymos_TransHistogramByMatchTable(Ysta_Histogram* out,
                                                          const Ysta_Histogram* histogram,
                                                          const Ygda_BaseData* table,
                                                          const Ygda_BaseData* reference,
                                                          Yerr_ErrorReport** err);
/* The same for every band: entry b of the result is histogram b carried
 * through tables entry b into reference entry b, or a copy of histogram b
 * when either stack is missing.  A given out stack smaller than the
 * histogram stack is freed; returns the out stack. */
YPLAT_API Ygda_BaseDataStack* ymos_TransHistogramsByMatchTables(
    Ygda_BaseDataStack* out, const Ygda_BaseDataStack* histograms, const Ymos_MatchTables* tables,
    const Ymos_MatchTables* reference, Yerr_ErrorReport** err);
/* Frees the stack with its histograms; null accepted. */
YPLAT_API void ymos_HistogramStackDelete(Ygda_BaseDataStack* stack);

/* The reference histograms the external reference stands for: ideal
 * Gaussians (usingParams 1) of mean[b] and stdDev[b] in the bins of the
 * reference image's layers, scaled to the pixel count of its first layer and
 * evaluated at each bin's value; otherwise the whole-layer histograms of the
 * file sourceFile, which must have at least as many layers as the
 * reference image.  A given stack is cleared and refilled.  On failure
 * nothing is returned. */
YPLAT_API Ygda_BaseDataStack* ymos_GetExternalHistogramStackX(Ygda_BaseDataStack* stack,
                                                              const Ymos_ExtReference* reference,
                                                              Yimg_LayerStack* referenceStack,
                                                              Ymet_MeterInfo* meter,
                                                              Yerr_ErrorReport** err);

/* ---- Overlap polygons and intensities ---- */

/* The smallest and the largest of r, g and b and the HLS lightness
 * (min + max) / 2. */
YPLAT_API void ymos_RgbToMinMaxIntensity(double r, double g, double b, double* min, double* max,
                                         double* intensity);

/* The histograms of every layer inside the overlap polygon (output map
 * coordinates), carried into the image's (column, row) by the polynomial
 * (first generation; AOIs in map coordinates) or the transform (X; AOIs in
 * file coordinates), inside the active area less the exclusion area.  A
 * pixel that any layer ignores is left out of every layer's histogram.  A
 * polygon outside the image gives empty histograms.  Without a polygon the
 * result is that of ymos_GetHistogramStack.  When the spectral-exclusion
 * file or the area mask cannot be opened the stack as prepared so far is
 * returned with the report; any other failure returns null. */
YPLAT_API Ygda_BaseDataStack* ymos_GetHistogramStackInPolygon(
    Ygda_BaseDataStack* stack, Yimg_LayerStack* layerStack, const Ymos_Polygon* polygon,
    const Yfga_Polynomial* polynomial, const Yaoi_AreaOfInterest* activeArea,
    const Yaoi_AreaOfInterest* exclusionArea, const Ytxt_Text* spectralExcludeFile,
    Ymet_MeterInfo* meter, Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo, Yerr_ErrorReport** err);
YPLAT_API Ygda_BaseDataStack* ymos_GetHistogramStackInPolygonX(
    Ygda_BaseDataStack* stack, Yimg_LayerStack* layerStack, const Ymos_Polygon* polygon,
    const Yxfr_XForm* transform, const Yaoi_AreaOfInterest* activeArea,
    const Yaoi_AreaOfInterest* exclusionArea, const Ytxt_Text* spectralExcludeFile,
    Ymet_MeterInfo* meter, Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo, Yerr_ErrorReport** err);

/* Intensity histograms of three-layer stacks.  Each band's value v is
 * scaled to s = (v - minimum[b]) * (bins - 1) / (maximum[b] - minimum[b])
 * (0 for a band whose range is empty); the pixel's lightness (smallest +
 * largest of the three) / 2 counts in bin round(lightness), clamped.  The
 * bin count is that of a given histogram's bin function, else round(d) + 1
 * for the largest band range d, raised to 256 when the first layer is wider
 * than s8.  Bins are direct from 0.  The range needs at least 3 bands.
 *
 * The window is rectangle[0] columns x rectangle[1] rows from column
 * rectangle[2], row rectangle[3], or the first layer's extent without one;
 * the meter advances by share over the call. */
YPLAT_API Ysta_Histogram* ymos_GetIntensityHistogram(
    Ysta_Histogram* histogram, Yimg_LayerStack* layerStack, const Ymos_IntensityRange* range,
    const int32_t* rectangle, const Yaoi_AreaOfInterest* activeArea,
    const Yaoi_AreaOfInterest* exclusionArea, const Ytxt_Text* spectralExcludeFile,
    Ymet_MeterInfo* meter, double share, Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo,
    Yerr_ErrorReport** err);
/* The intensity histogram inside an overlap polygon, as the polygon stacks
 * above; the first generation reads without dodging. */
YPLAT_API Ysta_Histogram* ymos_GetIntensityHistogramInPolygon(
    Ysta_Histogram* histogram, Yimg_LayerStack* layerStack, const Ymos_IntensityRange* range,
    const Ymos_Polygon* polygon, const Yfga_Polynomial* polynomial,
    const Yaoi_AreaOfInterest* activeArea, const Yaoi_AreaOfInterest* exclusionArea,
    const Ytxt_Text* spectralExcludeFile, Ymet_MeterInfo* meter, double share,
    Ymos_CBInfo** cbInfos, Yerr_ErrorReport** err);
YPLAT_API Ysta_Histogram* ymos_GetIntensityHistogramInPolygonX(
    Ysta_Histogram* histogram, Yimg_LayerStack* layerStack, const Ymos_IntensityRange* range,
    const Ymos_Polygon* polygon, const Yxfr_XForm* transform, const Yaoi_AreaOfInterest* activeArea,
    const Yaoi_AreaOfInterest* exclusionArea, const Ytxt_Text* spectralExcludeFile,
    Ymet_MeterInfo* meter, double share, Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo,
    Yerr_ErrorReport** err);
/* The intensity histogram of the external reference: a Gaussian of the
 * first mean and standard deviation in the bins the reference image's range
 * gives, scaled to the pixel count of its first layer; or the intensity
 * histogram of the file sourceFile scaled with the reference image's
 * range. */
YPLAT_API Ysta_Histogram* ymos_GetExternalIntensityHistogramX(
    Ysta_Histogram* histogram, const Ymos_ExtReference* reference, Yimg_LayerStack* referenceStack,
    const Ymos_IntensityRange* range, Ymet_MeterInfo* meter, double share, Yerr_ErrorReport** err);

/* With an external reference: image i's histograms inside its overlaps with
 * the earlier images (imageOut) and those images' histograms in the same
 * polygons carried through their tables into the external reference's bins
 * (referenceOut, through the identity tables of the external histograms).
 * Both outputs are new, or null when image i has no pair (or for a null
 * record or region, or i outside the images).  A failing pair ends the call
 * with its report and both outputs null. */
YPLAT_API void ymos_ExternalOverlapHistogramsCreateX(Ymos_LayerStackArrayXStruc* work,
                                                     int32_t image, Ygda_BaseDataStack** imageOut,
                                                     Ygda_BaseDataStack** referenceOut,
                                                     const Ymos_MatchTables* externalTables,
                                                     Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
/* The same with intensity histograms, the neighbours' carried through their
 * first table into the bins of the external intensity histogram. */
YPLAT_API void ymos_ExternalOverlapIntensityCreateX(Ymos_LayerStackArrayXStruc* work, int32_t image,
                                                    Ysta_Histogram** imageOut,
                                                    Ysta_Histogram** referenceOut,
                                                    const Ysta_Histogram* externalHistogram,
                                                    Ymet_MeterInfo* meter, double share,
                                                    Yerr_ErrorReport** err);

/* ---- Match tables ---- */

/* The table sending each source bin to the reference value of the same
 * rank: row i is the value of the lowest reference bin whose cumulative
 * count reaches the source's cumulative count at the middle of bin i (ties
 * stay in the lower bin), the reference scaled to the source's total when
 * the totals differ by 1 or more; a reference without counts sends every
 * bin to its bin 0.  Without a reference an identity table.  A given table
 * must have at least as many rows as the source has bins.  On failure null:
 * a table the call made is freed, a given one stays the caller's. */
YPLAT_API Ygda_BaseData* ymos_HistogramMatch(Ygda_BaseData* table, const Ysta_Histogram* reference,
                                             const Ysta_Histogram* source, Yerr_ErrorReport** err);

/* ---- Drivers ----
 *
 * Each fills the images' match tables for the reference image ref: entry b
 * of every image for every band (histogram matching; the band count B is
 * the count of image 0's tables) or entry 0 (intensity matching of
 * three-band images).  The reference gets identity tables, except when an
 * X record's external reference is in use: every image, the reference too,
 * is then matched to the external histograms.  Tables are stored image by
 * image once complete; after a failure or a cancel ("Histogram matching
 * aborted") the images handled earlier keep their new tables.
 *
 * Whole drivers match each image's histograms inside its active area.
 * Overlap drivers match the images in index order, each on its overlaps
 * with the images matched before it (and the reference), against those
 * neighbours' histograms in the same areas after their own matching; an
 * image whose band-0 overlaps count fewer than 5 % of its first layer's
 * pixels is matched on its whole histograms against the reference's.
 *
 * Every image must have B layers and tables (three layers and a table for
 * intensity matching) and ref must name one of the images. */
YPLAT_API void ymos_HistogramMatchWhole(Ymos_LayerStackArrayStruc* work, int32_t ref,
                                        Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
YPLAT_API void ymos_HistogramMatchWholeX(Ymos_LayerStackArrayXStruc* work, int32_t ref,
                                         Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
YPLAT_API void ymos_IntensityMatchWhole(Ymos_LayerStackArrayStruc* work, int32_t ref,
                                        Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
YPLAT_API void ymos_IntensityMatchWholeX(Ymos_LayerStackArrayXStruc* work, int32_t ref,
                                         Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
YPLAT_API void ymos_HistogramMatchOverlap(Ymos_LayerStackArrayStruc* work, int32_t ref,
                                          Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
YPLAT_API void ymos_HistogramMatchOverlapX(Ymos_LayerStackArrayXStruc* work, int32_t ref,
                                           Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
YPLAT_API void ymos_IntensityMatchOverlap(Ymos_LayerStackArrayStruc* work, int32_t ref,
                                          Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
YPLAT_API void ymos_IntensityMatchOverlapX(Ymos_LayerStackArrayXStruc* work, int32_t ref,
                                           Ymet_MeterInfo* meter, Yerr_ErrorReport** err);

/* The overlap histograms of image i: its histograms inside every polygon it
 * shares with a candidate (the images before it, then ref when it comes
 * later; the first candidate the polygon names is its neighbour), and the
 * neighbours' histograms in the same polygons, carried through their tables
 * into the bins of the reference's tables (the reference's own merged
 * unchanged).  Both outputs are new, or null without a pair or for
 * arguments out of range (no report).  A failure sets both to null and
 * passes the report on. */
YPLAT_API void ymos_OverlapHistogramsCreate(Ymos_LayerStackArrayStruc* work, int32_t image,
                                            int32_t ref, Ygda_BaseDataStack** imageOut,
                                            Ygda_BaseDataStack** neighbourOut,
                                            Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
YPLAT_API void ymos_OverlapHistogramsCreateX(Ymos_LayerStackArrayXStruc* work, int32_t image,
                                             int32_t ref, Ygda_BaseDataStack** imageOut,
                                             Ygda_BaseDataStack** neighbourOut,
                                             Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
YPLAT_API void ymos_OverlapIntensityCreate(Ymos_LayerStackArrayStruc* work, int32_t image,
                                           int32_t ref, Ysta_Histogram** imageOut,
                                           Ysta_Histogram** neighbourOut, Ymet_MeterInfo* meter,
                                           double share, Yerr_ErrorReport** err);
YPLAT_API void ymos_OverlapIntensityCreateX(Ymos_LayerStackArrayXStruc* work, int32_t image,
                                            int32_t ref, Ysta_Histogram** imageOut,
                                            Ysta_Histogram** neighbourOut, Ymet_MeterInfo* meter,
                                            double share, Yerr_ErrorReport** err);

/* ---- Reading through match tables ---- */

/* The three values of one pixel for a new HLS lightness on the scale 0 ..
 * range, its hue and saturation kept.  min and max are the smallest and
 * largest of r, g and b and oldLightness their mean, as
 * ymos_RgbToMinMaxIntensity gives them; the branch of the new largest value
 * follows the old lightness. */
YPLAT_API void ymos_IntensityChangeToRGB(double range, double r, double g, double b, double min,
                                         double max, double oldLightness, double newLightness,
                                         double* rOut, double* gOut, double* bOut);
/* Reads columns x rows pixels of the layer from (column, row) into the f64
 * rectangle with dodging (idInfo) and balancing (cbInfo) applied, then
 * replaces every pixel by its table lookup; a pixel equal to the first
 * ignore value keeps its value.  Without a table the pixels stay as read.
 * The two reserved pointers are handed to the balancing.  0, or -1 with a
 * report (the rectangle holding what was read so far). */
YPLAT_API int32_t ymos_LayerReadThroughHistogramMatchTable(
    Yimg_Layer* layer, const Ygda_BaseData* table, const Ygda_BaseData* ignore, int32_t column,
    int32_t row, int32_t columns, int32_t rows, Yimg_PixelRect* rect, Ymos_CBInfo* cbInfo,
    Ymos_IDInfo* idInfo, void* reserved1, void* reserved2, Yerr_ErrorReport** err);
/* Reads the window of the three layers into the three f64 rectangles with
 * dodging and balancing applied, clears the mask bytes of ignored pixels and
 * gives every other pixel the lightness its table row names (the lightness
 * scaled by the range into the table's rows, each band's scaled value held
 * within [0, rows - 1]); a band whose range is empty keeps its values.
 * Without a table the pixels stay as read.  0, or -1 with a report. */
YPLAT_API int32_t ymos_LayerStackReadThroughIntensityMatchTable(
    Yimg_LayerStack* layerStack, const Ygda_BaseData* table, int32_t column, int32_t row,
    int32_t columns, int32_t rows, Yimg_PixelRectStack* rects, Yimg_PixelRect* mask,
    const Ymos_IntensityRange* range, Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo,
    Yerr_ErrorReport** err);

YPLAT_END_C

#endif
