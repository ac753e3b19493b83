// The feather operations and their blends: one overlap region's polygons
// blended block by block through the engine's block loop, with the mask of
// polygon (1), edge-1 side (+1) and buffer around the piece (+2), the
// feather kernels and the clipped writes.
//
// The C functions walk fast with indexed distances; the straight walk with
// the reference distances is the form they are compared with bit for bit.
#include <algorithm>
#include <cmath>

#include "feather_distances.hpp"
#include "feather_kernels_internal.hpp"
#include "feather_operations_internal.hpp"
#include "simple_operations_internal.hpp"
#include "ymos_aoi.h"
#include "ymos_buffer.h"

namespace {

using sc::eng::FeatherLines;
using sc::eng::Walk;

// Blends an input layer stack into an output layer stack inside one polygon, one block at a time.
// The four entry points bundle the feather settings and hand a matching step to one of two loops,
// one working band by band with a single mosaic block, the other on all bands at once. Both loops
// run through a common block loop that completes the mask and selects the distances before the
// pixel work. In each block the input is read and matched first, then the output is read, blended
// and written back. The mask, mosaic and input blocks are the caller's and are overwritten from
// block to block. A failure goes into the error slot, and a false return carries it outwards.
constexpr const char16_t* kHistogramOrigin = u"featherOperationWithHistogram";
constexpr const char16_t* kIntensityOrigin = u"featherOperationWithIntensity";
constexpr const char16_t* kHistogramXOrigin = u"featherOperationWithHistogramX";
constexpr const char16_t* kIntensityXOrigin = u"featherOperationWithIntensityX";

// What every blend shares: the rule, its lines and reach, the two blocks.
struct Blend {
  // Chooses the kernel: 0 works from the edges and a reach, 1 from the edges and the piece, 2 from
  // all of these. The range is checked in arguments, not here.
  int32_t featherType;
  // Borrowed pointers: the polylines must stay alive and unchanged for the whole blend, as the
  // distance index is built from them once and the kernels receive them again for each block.
  FeatherLines lines;
  // Null leaves the mask without the side contribution; the same holds for the buffer block below.
  const Yfga_CoordBlock* side;
  const Yfga_CoordBlock* buffer;
};

// Runs before the arguments are validated, so it only copies pointers and numbers and follows none
// of them.
Blend blendOf(int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
              const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* side,
              const Yfga_CoordBlock* buffer) {
  // Only one reach survives. With reach1 = 8 and reach2 = 20, type 0 keeps 8, type 2 keeps 20 and
  // type 1 gets 0, since its kernel takes no reach. An out-of-range type also gets 0 here and is
  // turned away later by arguments.
  const double reach = featherType == 0 ? reach1 : featherType == 2 ? reach2 : 0.0;
  return {featherType, {edge1, edge2, piece, reach}, side, buffer};
}

// The common gate of both loops. The mosaic is reduced to a flag because one loop holds a single
// block and the other a stack of them. Only the first layer of each stack is tested, the one that
// later supplies the size, the background and the null values.
bool arguments(const char16_t* origin, Yimg_LayerStack* output, Yimg_LayerStack* input,
               const Ymos_Polygon* polygon, bool haveMosaic, const Yimg_PixelRectStack* inputBlock,
               int32_t featherType, sc::yerr::Slot& e) {
  // The order matters: each pointer is tested before it is followed, and a count before element 0
  // is touched, so a null or empty stack ends the expression early.
  const bool ok = output && output->count > 0 && output->layers && output->layers[0] && input &&
                  input->count > 0 && input->layers && input->layers[0] && polygon && haveMosaic &&
                  inputBlock && inputBlock->count > 0 && inputBlock->rects && featherType >= 0 &&
                  featherType <= 2;
  // There is no lower-level report to attach, hence the null cause.
  if (!ok) e.fail(origin, __LINE__, nullptr, u"Invalid input");
  return ok;
}

// The loop every blend shares: the polygon placed (by division by the pixel
// size, or through the output transform), per block the polygon's mask with
// the side and buffer blocks added, the distances selected for the block,
// then body(c0, r0, w, h, index or null).
template <typename Body>
bool blendLoop(Walk walk, const char16_t* origin, Yimg_LayerStack* output,
               const Ymos_Polygon* polygon, const Yprj_MapInfo* mapInfo,
               const Yxfr_XForm* outputTransform, Yimg_PixelRect* mask, int32_t bw, int32_t bh,
               Ymet_MeterInfo* meter, double share, bool wholePercent, const Blend& blend,
               sc::yerr::Slot& e, Body&& body) {
  // The first output layer stands for the whole stack when the polygon is placed against the
  // output's width and height.
  const Yimg_Layer* first = output->layers[0];
  sc::eng::PolygonPass pass(origin, e);
  pass.divideByPixelSize();
  if (wholePercent) pass.wholePercent();
  // A false result ends the blend before the index is built and before any block is read or
  // written.
  if (!pass.place(polygon, mapInfo, outputTransform, first->width, first->height, walk))
    return false;
  // The reference form asks every segment; the fast form an index built
  // once for the polygon.
  sc::eng::IndexedDistances index;
  // The index lives in this frame, and body gets only a pointer to it, so that pointer must not be
  // kept beyond the run.
  const bool indexed = walk == Walk::Fast;
  // The cast relies on arguments having limited the type to 0 to 2. Building after the placement
  // spares the work when the polygon cannot be placed.
  if (indexed) index.build(static_cast<sc::eng::FeatherRule>(blend.featherType), blend.lines);
  // The block size bw x bh comes from the mosaic block's own columns and rows, so a block the loop
  // hands out is meant to fit that buffer.
  return pass.run(mask, bw, bh, meter, share, [&](int32_t c0, int32_t r0, int32_t w, int32_t h) {
    Yerr_ErrorReport* cause = nullptr;
    if (blend.side) {
      // Adds 1 on the edge-1 side, on top of the polygon's own 1. A polygon pixel on that side
      // becomes 2, one on the other side stays 1.
      ymos_GetMaskFromFileCoordinateBlock(c0, r0, w, h, blend.side, mask, 1, 1, &cause);
      // The comma operator records the failure first and then makes the lambda return false,
      // whatever fail itself gives back.
      if (cause) return e.fail(origin, __LINE__, cause, u"Cannot modify a mask"), false;
    }
    if (blend.buffer) {
      // Adding 2 keeps the side readable next to the buffer. Polygon pixels hold 1 or 2 before
      // this step and 3 or 4 after it inside the buffer: 1 + 1 + 2 = 4 on the edge-1 side, 1 + 0 +
      // 2 = 3 on the other.
      ymos_GetMaskFromFileCoordinateBlock(c0, r0, w, h, blend.buffer, mask, 2, 1, &cause);
      if (cause) return e.fail(origin, __LINE__, cause, u"Cannot modify a mask"), false;
    }
    // Must come before body: the kernels measure through the index, and without this step they
    // would work with the selection of an earlier block.
    if (indexed) index.select(c0, r0, w, h);
    return body(c0, r0, w, h, indexed ? &index : nullptr);
  });
}

// Turns the reader's convention round: the stack read gives 0 on success, while this gives true,
// as the block lambdas expect.
bool readInput(const char16_t* origin, Yimg_LayerStack* input, int32_t c0, int32_t r0, int32_t w,
               int32_t h, Yimg_PixelRectStack* block, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  if (yimg_LayerStackRead(input, c0, r0, w, h, block, &cause) == 0) return true;
  e.fail(origin, __LINE__, cause, u"LayerStackRead failed");
  return false;
}

// ---- The stack blends ----

template <typename Match>
void stackBlend(Walk walk, const char16_t* origin, const char16_t* mosaicReadFailure,
                bool wholePercent, Yimg_LayerStack* output, Yimg_LayerStack* input,
                const Ymos_Polygon* polygon, const Blend& blend, const Yprj_MapInfo* mapInfo,
                Yimg_PixelRect* mask, Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
                Yimg_Layer* clip, const Yxfr_XForm* outputTransform, sc::yerr::Slot& e,
                Match&& match) {
  // Element 0 is needed because its dimensions set the block size.
  const bool haveMosaic = mosaic && mosaic->count > 0 && mosaic->rects && mosaic->rects[0];
  // The input block must have at least as many bands as the mosaic block: with 4 mosaic bands, an
  // input block of 3 is rejected as invalid input.
  if (!arguments(origin, output, input, polygon,
                 haveMosaic && inputBlock && inputBlock->count >= mosaic->count, inputBlock,
                 blend.featherType, e))
    return;
  // Read only after the check above, which proves that layers[0] exists. This one value serves the
  // kernels and the clipped write for all bands.
  const double background = sc::eng::layerBackground(output->layers[0]);
  // Points into the input's first layer and is not a copy; its null values are used for the whole
  // stack.
  const Yimg_NullValues* nulls = &input->layers[0]->nullValues;
  const bool haveNulls = nulls->count > 0 && nulls->values;
  const Yimg_PixelRect* size = mosaic->rects[0];
  // The result is kept because the option change at the end depends on it.
  const bool done = blendLoop(
      walk, origin, output, polygon, mapInfo, outputTransform, mask, size->columns, size->rows,
      meter, share, wholePercent, blend, e,
      [&](int32_t c0, int32_t r0, int32_t w, int32_t h, const sc::eng::IndexedDistances* index) {
        // Fills inputBlock anew, so the changes matching made to the previous block are gone.
        if (!readInput(origin, input, c0, r0, w, h, inputBlock, e)) return false;
        const Yimg_PixelRect* nm = nullptr;
        // The null mask has to be taken from the values as read, before match changes them. If a
        // null value of 0 were matched to 12 first, the pixel could no longer be recognised.
        // Without null values or without a nullMask buffer, nm stays null and is passed on as
        // such.
        if (haveNulls && nullMask) {
          CreateNullMask(nulls, inputBlock, w, h, nullMask);
          nm = nullMask;
        }
        match(w, h, nm);
        Yerr_ErrorReport* cause = nullptr;
        // Loads the output's present content, which the kernel blends into and the write then
        // returns. The failure text is a parameter because the two callers report different
        // wording.
        if (yimg_LayerStackRead(output, c0, r0, w, h, mosaic, &cause) != 0) {
          e.fail(origin, __LINE__, cause, mosaicReadFailure);
          return false;
        }
        // Both branches leave their result in mosaic, so the write below is common to them.
        if (walk == Walk::Straight) {
          // The reference: the C kernels, every segment for every pixel.
          const FeatherLines& l = blend.lines;
          // Each type passes just the lines its kernel uses: 0 both edges and the reach, 1 both
          // edges and the piece, 2 both edges, the piece and the reach.
          if (blend.featherType == 0)
            featherByEdgesX(inputBlock, mosaic, mask, c0, r0, w, h, background, l.edge1, l.edge2,
                            l.reach, nm, &cause);
          else if (blend.featherType == 1)
            featherByCutlineX(inputBlock, mosaic, mask, c0, r0, w, h, background, l.edge1, l.edge2,
                              l.piece, nm, &cause);
          else
            featherByCutlineDistanceX(inputBlock, mosaic, mask, c0, r0, w, h, background, l.edge1,
                                      l.edge2, l.piece, l.reach, nm, &cause);
          if (cause) return e.fail(origin, __LINE__, cause, u"Feather failed"), false;
        } else {
          // This kernel is given no error argument, so there is nothing to test after it; the
          // cause checked further down is that of the write.
          sc::eng::featherKernelX(blend.featherType, inputBlock, mosaic, mask, c0, r0, w, h,
                                  background, nm, blend.lines, index);
        }
        // Writes the blended block back through the clip layer. Success is judged by cause, not by
        // a return value.
        ymos_LayerStackWriteWithClipBoundary(output, c0, r0, w, h, mosaic, clip, background,
                                             &cause);
        if (cause)
          return e.fail(origin, __LINE__, cause, u"Error writing to output mosaic!"), false;
        return true;
      });
  // After a failed or abandoned loop the input stack's options stay as they were.
  if (!done) return;
  // Takes any report from the option call without passing it to e, so a failure there does not
  // turn a finished blend into an error.
  sc::yerr::Owned dropped;
  yimg_LayerStackChangeOptions(input, &dropped, YIMG_OPT_RECORD_4, -4, 0);
}

// ---- The one-band blends ----

// Output layer i's block: read, blended with input band i, written back.
bool blendBand(Walk walk, const char16_t* origin, Yimg_LayerStack* output, int32_t i,
               const Blend& blend, int32_t c0, int32_t r0, int32_t w, int32_t h,
               const Yimg_PixelRect* band, Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask,
               double background, const Yimg_NullValues* nulls, Yimg_Layer* clip,
               const sc::eng::IndexedDistances* index, sc::yerr::Slot& e) {
  // The one mosaic block is reused for each band, so read, blend and write must be complete for
  // band i before band i + 1 starts.
  Yerr_ErrorReport* cause = nullptr;
  if (yimg_LayerRead(output->layers[i], c0, r0, w, h, mosaic, &cause) != 0) {
    e.fail(origin, __LINE__, cause, u"LayerRead failed");
    return false;
  }
  const FeatherLines& l = blend.lines;
  // Unlike the stack kernels, the one-band kernels receive the null values themselves and not a
  // prepared mask.
  if (walk == Walk::Straight) {
    if (blend.featherType == 0)
      featherByEdges(band, mosaic, mask, c0, r0, w, h, background, nulls, l.edge1, l.edge2, l.reach,
                     &cause);
    else if (blend.featherType == 1)
      featherByCutline(band, mosaic, mask, c0, r0, w, h, background, nulls, l.edge1, l.edge2,
                       l.piece, &cause);
    else
      featherByCutlineDistance(band, mosaic, mask, c0, r0, w, h, background, nulls, l.edge1,
                               l.edge2, l.piece, l.reach, &cause);
    if (cause) return e.fail(origin, __LINE__, cause, u"Feather failed"), false;
  } else {
    sc::eng::featherKernel(blend.featherType, band, mosaic, mask, c0, r0, w, h, background, nulls,
                           l, index);
  }
  // Only layer i is written. If a later band fails, the bands before it have already been written
  // for this block; nothing here rolls them back.
  ymos_LayerWriteWithClipBoundary(output->layers[i], c0, r0, w, h, mosaic, clip, background,
                                  &cause);
  if (!cause) return true;
  e.fail(origin, __LINE__, cause, u"Error writing to output mosaic!");
  return false;
}

// The loop both one-band blends share: per block the input read, then
// bands(c0, r0, w, h, index), which balances, matches and blends.
template <typename Bands>
void bandBlend(Walk walk, const char16_t* origin, bool wholePercent, Yimg_LayerStack* output,
               Yimg_LayerStack* input, const Ymos_Polygon* polygon, const Blend& blend,
               const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask, Yimg_PixelRect* mosaic,
               Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
               const Yxfr_XForm* outputTransform, sc::yerr::Slot& e, Bands&& bands) {
  // One mosaic block is enough here, so the test is only for null, and no band counts are
  // compared; the band loops limit themselves to the smaller count.
  if (!arguments(origin, output, input, polygon, mosaic != nullptr, inputBlock, blend.featherType,
                 e))
    return;
  // The result is dropped: errors are already in e, and nothing follows that depends on success.
  blendLoop(
      walk, origin, output, polygon, mapInfo, outputTransform, mask, mosaic->columns, mosaic->rows,
      meter, share, wholePercent, blend, e,
      [&](int32_t c0, int32_t r0, int32_t w, int32_t h, const sc::eng::IndexedDistances* index) {
        if (!readInput(origin, input, c0, r0, w, h, inputBlock, e)) return false;
        // A false from bands becomes the block's result, so a failed band is passed on to the
        // pass.
        return bands(c0, r0, w, h, index);
      });
}

// Checked ahead of the loop, so an unusable range is reported before any pixel is touched.
bool rangeUsable(const char16_t* origin, const Ygda_BaseData* table,
                 const Ymos_IntensityRange* range, sc::yerr::Slot& e) {
  // Without a table the range is irrelevant and may be null. With one, three bands and both limit
  // arrays are required: a bandCount of 2 fails even when the arrays are present.
  if (!table || (range && range->bandCount >= 3 && range->minimum && range->maximum)) return true;
  e.fail(origin, __LINE__, nullptr, u"Intensity matching needs the image's band range");
  return false;
}

}  // namespace

namespace sc::eng {

// Leaves balancing and matching to histogramBands, which calls back with each prepared band for
// blendBand to blend and write.
void featherOperationWithHistogram(
    Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock, const Ymos_MatchTables* matchTables,
    Ymet_MeterInfo* meter, double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err) {
  const char16_t* origin = kHistogramOrigin;
  sc::yerr::Slot e(err);
  // The lambdas capture this local by reference, which holds because the loop finishes before the
  // function returns.
  const Blend blend =
      blendOf(featherType, edge1, edge2, piece, reach1, reach2, sideBlock, bufferBlock);
  bandBlend(walk, origin, false, output, input, polygon, blend, mapInfo, mask, mosaic, inputBlock,
            meter, share, outputTransform, e,
            [&](int32_t c0, int32_t r0, int32_t w, int32_t h, const IndexedDistances* index) {
              // Looked up inside the lambda on purpose: layers[0] is validated within bandBlend,
              // so reading it before that call could follow a null pointer.
              const double background = layerBackground(output->layers[0]);
              const Yimg_NullValues* nulls = &input->layers[0]->nullValues;
              // The inner lambda's result tells histogramBands whether the band went through, and
              // its own result in turn decides the block.
              return histogramBands(origin, output, input, inputBlock, cbInfos, matchTables, mask,
                                    c0, r0, w, h, e, [&](int32_t i, Yimg_PixelRect* band) {
                                      return blendBand(walk, origin, output, i, blend, c0, r0, w, h,
                                                       band, mosaic, mask, background, nulls, clip,
                                                       index, e);
                                    });
            });
}

// Works in three passes over a block, balancing, matching, then blending, because the intensity
// match needs several bands together.
void featherOperationWithIntensity(
    Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock, const Ygda_BaseData* intensityTable,
    const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter, double share,
    Ymos_CBInfo** cbInfos, Yimg_Layer* clip, const Yxfr_XForm* outputTransform,
    Yerr_ErrorReport** err) {
  const char16_t* origin = kIntensityOrigin;
  sc::yerr::Slot e(err);
  // Comes before the general argument check, so when both would fail, the band range is the error
  // reported.
  if (!rangeUsable(origin, intensityTable, bandRange, e)) return;
  const Blend blend =
      blendOf(featherType, edge1, edge2, piece, reach1, reach2, sideBlock, bufferBlock);
  bandBlend(walk, origin, true, output, input, polygon, blend, mapInfo, mask, mosaic, inputBlock,
            meter, share, outputTransform, e,
            [&](int32_t c0, int32_t r0, int32_t w, int32_t h, const IndexedDistances* index) {
              const double background = layerBackground(output->layers[0]);
              const Yimg_NullValues* nulls = &input->layers[0]->nullValues;
              // The smaller count keeps both arrays in bounds: 4 input layers with 3 blocks give 3
              // bands.
              const int32_t inputBands = std::min(input->count, inputBlock->count);
              // All bands are balanced before the match below, which would otherwise combine
              // balanced and unbalanced ones. A null cbInfos hands balanceBand a null info for
              // each band.
              for (int32_t i = 0; i < inputBands; ++i)
                if (!balanceBand(origin, input->layers[i], c0, r0, w, h, inputBlock->rects[i],
                                 cbInfos ? cbInfos[i] : nullptr, e))
                  return false;
              // Called even when the table is null, since rangeUsable lets that case through.
              applyIntensityMatchRgb(w, h, inputBlock, intensityTable, bandRange, mask, nulls,
                                     nullptr);
              // Extra input bands take part in balancing but are not written: 4 input bands and 3
              // output layers blend bands 0 to 2.
              const int32_t bands = std::min(inputBands, output->count);
              for (int32_t i = 0; i < bands; ++i) {
                // An absent block skips its band and leaves that output layer unchanged, without
                // an error.
                if (!inputBlock->rects[i]) continue;
                if (!blendBand(walk, origin, output, i, blend, c0, r0, w, h, inputBlock->rects[i],
                               mosaic, mask, background, nulls, clip, index, e))
                  return false;
              }
              return true;
            });
}

// Takes no colour-balancing infos, unlike the one-band form; matching is the only change made to
// the input before the kernel.
void featherOperationWithHistogramX(
    Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
    const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter, double share, Yimg_Layer* clip,
    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const Blend blend =
      blendOf(featherType, edge1, edge2, piece, reach1, reach2, sideBlock, bufferBlock);
  // The text is the one reported when reading the output block fails, and false leaves
  // whole-percent metering off.
  stackBlend(walk, kHistogramXOrigin, u"LayerStackRead failed", false, output, input, polygon,
             blend, mapInfo, mask, nullMask, mosaic, inputBlock, meter, share, clip,
             outputTransform, e, [&](int32_t w, int32_t h, const Yimg_PixelRect* nm) {
               // Without tables the input block goes to the kernel as read.
               if (matchTables)
                 histogramMatchBlockX(w, h, inputBlock, matchTables, mask, nm, nullptr);
             });
}

// The matching runs on the whole stack in a single step, so no band loop or band count is needed
// here.
void featherOperationWithIntensityX(
    Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
    const Ygda_BaseData* intensityTable, const Ymos_IntensityRange* bandRange,
    Ymet_MeterInfo* meter, double share, Yimg_Layer* clip, const Yxfr_XForm* outputTransform,
    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // As in the one-band form, the range is settled before stackBlend looks at the other arguments.
  if (!rangeUsable(kIntensityXOrigin, intensityTable, bandRange, e)) return;
  const Blend blend =
      blendOf(featherType, edge1, edge2, piece, reach1, reach2, sideBlock, bufferBlock);
  // Differs from the histogram form in the read-failure text and in metering by whole percent.
  stackBlend(walk, kIntensityXOrigin, u"LayerRead failed", true, output, input, polygon, blend,
             mapInfo, mask, nullMask, mosaic, inputBlock, meter, share, clip, outputTransform, e,
             [&](int32_t w, int32_t h, const Yimg_PixelRect* nm) {
               // The null mask built from the unmatched values is passed along; it is null when
               // the input has no null values or the caller gave no buffer.
               applyIntensityMatchRgbX(w, h, inputBlock, intensityTable, bandRange, mask, nm,
                                       nullptr);
             });
}

}  // namespace sc::eng

extern "C" {

// Shares its name with the function in sc::eng, which differs by its leading walk parameter; the
// qualified call below picks that one.
void featherOperationWithHistogram(
    Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock, const Ymos_MatchTables* matchTables,
    Ymet_MeterInfo* meter, double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The work runs inside guard under the same origin name the inner function reports with. The 0
  // values only satisfy guard's result type, as this function returns nothing.
  sc::yerr::guard(kHistogramOrigin, e, 0, [&] {
    // Passing e where an error pointer is expected makes the inner slot report into this one, and
    // so to the caller.
    sc::eng::featherOperationWithHistogram(Walk::Fast, output, input, polygon, featherType, edge1,
                                           edge2, piece, reach1, reach2, sideBlock, bufferBlock,
                                           mapInfo, mask, mosaic, inputBlock, matchTables, meter,
                                           share, cbInfos, clip, outputTransform, e);
    return 0;
  });
}

// Fixes the fast walk; the band range check happens inside the called function, under the same
// guard.
void featherOperationWithIntensity(
    Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock, const Ygda_BaseData* intensityTable,
    const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter, double share,
    Ymos_CBInfo** cbInfos, Yimg_Layer* clip, const Yxfr_XForm* outputTransform,
    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kIntensityOrigin, e, 0, [&] {
    sc::eng::featherOperationWithIntensity(
        Walk::Fast, output, input, polygon, featherType, edge1, edge2, piece, reach1, reach2,
        sideBlock, bufferBlock, mapInfo, mask, mosaic, inputBlock, intensityTable, bandRange, meter,
        share, cbInfos, clip, outputTransform, e);
    return 0;
  });
}

// Here mosaic is a stack of blocks and nullMask follows mask, so the argument lists of the
// one-band and stack forms are not interchangeable.
void featherOperationWithHistogramX(
    Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
    const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter, double share, Yimg_Layer* clip,
    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kHistogramXOrigin, e, 0, [&] {
    sc::eng::featherOperationWithHistogramX(Walk::Fast, output, input, polygon, featherType, edge1,
                                            edge2, piece, reach1, reach2, sideBlock, bufferBlock,
                                            mapInfo, mask, nullMask, mosaic, inputBlock,
                                            matchTables, meter, share, clip, outputTransform, e);
    return 0;
  });
}

// Takes the table and band range of the intensity form with the block stack and null mask of the
// stack form.
void featherOperationWithIntensityX(
    Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
    const Ygda_BaseData* intensityTable, const Ymos_IntensityRange* bandRange,
    Ymet_MeterInfo* meter, double share, Yimg_Layer* clip, const Yxfr_XForm* outputTransform,
    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Uses the stack form's own origin, so its errors can be told from those of the one-band
  // intensity blend.
  sc::yerr::guard(kIntensityXOrigin, e, 0, [&] {
    sc::eng::featherOperationWithIntensityX(
        Walk::Fast, output, input, polygon, featherType, edge1, edge2, piece, reach1, reach2,
        sideBlock, bufferBlock, mapInfo, mask, nullMask, mosaic, inputBlock, intensityTable,
        bandRange, meter, share, clip, outputTransform, e);
    return 0;
  });
}

}  // extern "C"
