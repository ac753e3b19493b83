// The simple operations: an input image combined with the mosaic inside the
// polygons of a region by one fixed rule, the operation code
//   0 overlay (the input replaces the mosaic), 1 average, 2 maximum,
//   3 minimum
// (the stitch types 0 to 3; a cutline seam is an overlay of the image's side
// of the cutline).  C linkage, not exported.
//
// Kernels, one call per block: the one-band forms combine one input band
// into one mosaic band with the input's null values; the stack forms every
// band of a pixel at once with a null mask.  A pixel takes part where its
// mask byte is set and it is not null.  A mosaic value equal to the
// background value is empty (a stack pixel when every band is): the average
// takes the input there, maximum and minimum take any input there.  Equal
// values leave the mosaic unchanged.  The kernels change the mosaic block in
// place and report nothing.
//
// Per-polygon forms walk the polygon's blocks (block_walk.hpp) and, per
// block: mask, input read, colour balancing (one-band forms), null mask
// (stack forms), matching, mosaic read, kernel, clipped write, meter.
// Blocks written before a failure stay in the output.  The one-band forms
// combine input band i into output layer i; the stack histogram form sets
// option 4 of the input stack to -4 after its last block.
//
// Dispatchers, one call per region: every polygon in order with an equal
// share of the meter, by the histogram form (no match flag, or match types
// 0 and 1) or the intensity form (match types 2 and 3); reports are made
// under "simpleOperations".
#ifndef ENGINE_SIMPLE_OPERATIONS_INTERNAL_HPP
#define ENGINE_SIMPLE_OPERATIONS_INTERNAL_HPP

#include <algorithm>

#include "block_routines_internal.hpp"
#include "block_walk.hpp"
#include "ymos_mosaic.h"

YPLAT_BEGIN_C

// ---- Kernels ----

void simpleOverlay(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask,
                   int32_t width, int32_t height, double background,
                   const Yimg_NullValues* nullValues, Yerr_ErrorReport** err);
void simpleAverage(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask,
                   int32_t width, int32_t height, double background,
                   const Yimg_NullValues* nullValues, Yerr_ErrorReport** err);
void simpleMaximum(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask,
                   int32_t width, int32_t height, double background,
                   const Yimg_NullValues* nullValues, Yerr_ErrorReport** err);
void simpleMinimum(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask,
                   int32_t width, int32_t height, double background,
                   const Yimg_NullValues* nullValues, Yerr_ErrorReport** err);

void simpleOverlayX(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                    const Yimg_PixelRect* mask, int32_t width, int32_t height, double background,
                    const Yimg_PixelRect* nullMask, Yerr_ErrorReport** err);
void simpleAverageX(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                    const Yimg_PixelRect* mask, int32_t width, int32_t height, double background,
                    const Yimg_PixelRect* nullMask, Yerr_ErrorReport** err);
void simpleMaximumX(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                    const Yimg_PixelRect* mask, int32_t width, int32_t height, double background,
                    const Yimg_PixelRect* nullMask, Yerr_ErrorReport** err);
void simpleMinimumX(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                    const Yimg_PixelRect* mask, int32_t width, int32_t height, double background,
                    const Yimg_PixelRect* nullMask, Yerr_ErrorReport** err);

// ---- Per-polygon forms ----

// One band at a time over the input stack's bands: per band its colour
// balancing (cbInfos[i], absent: none), its match table where the tables hold
// one, the kernel with the null values, the clipped write of output layer i.
// The polygon is placed by the map information.
void simpleOperationsWithHistogram(Yimg_LayerStack* output, Yimg_LayerStack* input,
                                   const Ymos_Polygon* polygon, int32_t operation,
                                   const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                   Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                                   const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter,
                                   double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
                                   Yerr_ErrorReport** err);
// The colour balancing of every input band, the intensity table over bands
// 0 to 2 with the band range, then one band at a time over the output's
// bands.  A table without a band range is a report.
void simpleOperationsWithIntensity(Yimg_LayerStack* output, Yimg_LayerStack* input,
                                   const Ymos_Polygon* polygon, int32_t operation,
                                   const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                   Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                                   const Ygda_BaseData* intensityTable,
                                   const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter,
                                   double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
                                   Yerr_ErrorReport** err);

// All bands at once: the block hook of the input stack has applied colour
// balancing and dodging; with match tables, band b goes through table b.
// With an output transform (output pixel -> map, a rotated output) the
// polygon is placed through its inverse.
void simpleOperationsWithHistogramX(Yimg_LayerStack* output, Yimg_LayerStack* input,
                                    const Ymos_Polygon* polygon, int32_t operation,
                                    const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                    Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                                    const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter,
                                    double share, Yimg_Layer* clip, Yimg_PixelRect* nullMask,
                                    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err);
// All bands at once with the intensity table over bands 0 to 2; the
// polygon is placed as by the histogram form, through the output transform
// when there is one.  A table without a band range is a report.
void simpleOperationsWithIntensityX(Yimg_LayerStack* output, Yimg_LayerStack* input,
                                    const Ymos_Polygon* polygon, int32_t operation,
                                    const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                    Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                                    const Ygda_BaseData* intensityTable,
                                    const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter,
                                    double share, Yimg_Layer* clip, Yimg_PixelRect* nullMask,
                                    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err);

// ---- Dispatchers ----
//
// Intensity matching needs the image's match tables (the first is the
// intensity table) and its band range; an image without them is a report.

// The one-band forms with the image's colour-balancing infos: the first
// generation without a clip layer, the second with one.
void simpleOperations(Yimg_LayerStack* output, const Ymos_Region* region,
                      const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImage* image,
                      int32_t operation, int32_t matchFlag, int32_t matchType, Yimg_PixelRect* mask,
                      Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                      Ymet_MeterInfo* meter, double share, Ymos_CBInfo** cbInfos,
                      Yerr_ErrorReport** err);
void simpleOperationsX(Yimg_LayerStack* output, const Ymos_Region* region,
                       const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                       int32_t operation, int32_t matchFlag, int32_t matchType,
                       Yimg_PixelRect* mask, Yimg_PixelRect* mosaic,
                       Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
                       Ymos_CBInfo** cbInfos, Yimg_Layer* clip, Yerr_ErrorReport** err);
// The stack forms, for the third and fourth generations; the output
// entry's rotation is the output transform of both.
void simpleOperationsXX(Yimg_LayerStack* output, const Ymos_Region* region,
                        const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                        int32_t operation, int32_t matchFlag, int32_t matchType,
                        Yimg_PixelRect* mask, Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                        Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
                        Yimg_Layer* clip, Yerr_ErrorReport** err);

YPLAT_END_C

namespace sc::eng {

// The kernel of an operation code over a stack block, or false for another
// code (the block is then untouched).
bool simpleKernelX(int32_t operation, const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                   const Yimg_PixelRect* mask, int32_t width, int32_t height, double background,
                   const Yimg_PixelRect* nullMask);

// The one-band kernel of an operation code, or false for another code.
bool simpleKernel(int32_t operation, const Yimg_PixelRect* input, Yimg_PixelRect* mosaic,
                  const Yimg_PixelRect* mask, int32_t width, int32_t height, double background,
                  const Yimg_NullValues* nullValues);

// The forms and dispatchers above with the walk of their blocks chosen:
// the C functions walk fast; the straight walk is the reference they are
// compared with.
void simpleOperationsWithHistogram(Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input,
                                   const Ymos_Polygon* polygon, int32_t operation,
                                   const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                   Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                                   const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter,
                                   double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
                                   Yerr_ErrorReport** err);
void simpleOperationsWithIntensity(Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input,
                                   const Ymos_Polygon* polygon, int32_t operation,
                                   const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                   Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                                   const Ygda_BaseData* intensityTable,
                                   const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter,
                                   double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
                                   Yerr_ErrorReport** err);
void simpleOperationsWithHistogramX(Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input,
                                    const Ymos_Polygon* polygon, int32_t operation,
                                    const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                    Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                                    const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter,
                                    double share, Yimg_Layer* clip, Yimg_PixelRect* nullMask,
                                    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err);
void simpleOperationsWithIntensityX(Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input,
                                    const Ymos_Polygon* polygon, int32_t operation,
                                    const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                    Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                                    const Ygda_BaseData* intensityTable,
                                    const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter,
                                    double share, Yimg_Layer* clip, Yimg_PixelRect* nullMask,
                                    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err);
void simpleOperationsXX(Walk walk, Yimg_LayerStack* output, const Ymos_Region* region,
                        const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                        int32_t operation, int32_t matchFlag, int32_t matchType,
                        Yimg_PixelRect* mask, Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                        Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
                        Yimg_Layer* clip, Yerr_ErrorReport** err);

// Colour-balances band i of the block at (c0, r0) (layer: the input's layer
// of that band; no info: nothing to do).  The balancing takes the block's
// position as unsigned pixel positions, so a block reaching left of or above
// the output is balanced from its first pixel inside the output (the pixels
// outside are never written).  False with "ymos_LayerBalance failed".
bool balanceBand(const char16_t* origin, Yimg_Layer* layer, int32_t c0, int32_t r0, int32_t w,
                 int32_t h, Yimg_PixelRect* rect, Ymos_CBInfo* info, sc::yerr::Slot& e);

// The background value a layer holds, as a double (0 without one).
double layerBackground(const Yimg_Layer* layer);

// The one-band histogram forms' band loop over one block: for every band
// present in the input block (up to the input's, the block's and the
// output's count), its colour balancing, its match table where the tables
// hold one, then combine(i, band), which blends or combines it into output
// layer i.  False as soon as a step fails (the step has reported).
template <typename Combine>
bool histogramBands(const char16_t* origin, Yimg_LayerStack* output, Yimg_LayerStack* input,
                    Yimg_PixelRectStack* inputBlock, Ymos_CBInfo** cbInfos,
                    const Ymos_MatchTables* matchTables, const Yimg_PixelRect* mask, int32_t c0,
                    int32_t r0, int32_t w, int32_t h, sc::yerr::Slot& e, Combine&& combine) {
  const Yimg_NullValues* nulls = &input->layers[0]->nullValues;
  const int32_t bands = std::min({input->count, inputBlock->count, output->count});
  for (int32_t i = 0; i < bands; ++i) {
    Yimg_PixelRect* band = inputBlock->rects[i];
    if (!band) continue;
    if (!balanceBand(origin, input->layers[i], c0, r0, w, h, band, cbInfos ? cbInfos[i] : nullptr,
                     e))
      return false;
    const Ygda_BaseData* table = matchTables && matchTables->entries && i < matchTables->count
                                     ? matchTables->entries[i]
                                     : nullptr;
    if (table) histogramMatchBlock(w, h, band, table, mask, nulls, nullptr);
    if (!combine(i, band)) return false;
  }
  return true;
}

}  // namespace sc::eng

#endif
