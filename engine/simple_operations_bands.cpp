// The simple operations of the one-band forms (the first two generations):
// one polygon's blocks read from the input, colour-balanced and matched band
// by band, each band combined into its output layer and written through the
// clip boundary.
#include <algorithm>

#include "radiometry_records_internal.hpp"
#include "simple_operations_internal.hpp"
#include "ymos_colour_balance.h"

namespace {

// Combines one polygon of an input stack into an output stack, one band at a time through a single
// mosaic rectangle. A shared template checks the arguments, places the polygon and reads each
// input block once for all bands; a callback then balances, matches and combines. The histogram
// form finishes each band before it starts the next, whereas the intensity form balances every
// band, matches them together and only then combines. Because the mosaic rectangle is reused, each
// band must be read, combined and written before another band takes its place.
constexpr const char16_t* kHistogramOrigin = u"simpleOperationsWithHistogram";
constexpr const char16_t* kIntensityOrigin = u"simpleOperationsWithIntensity";

// Unlike the stack forms, this asks for just one mosaic rectangle and does not compare band
// counts. The band loops take the smallest count themselves and skip missing rectangles, so single
// entries of inputBlock->rects may be null.
bool bandFormArguments(const char16_t* origin, Yimg_LayerStack* output, Yimg_LayerStack* input,
                       const Ymos_Polygon* polygon, const Yimg_PixelRect* mosaic,
                       const Yimg_PixelRectStack* inputBlock, sc::yerr::Slot& e) {
  const bool ok = output && output->count > 0 && output->layers && output->layers[0] && input &&
                  input->count > 0 && input->layers && input->layers[0] && polygon && mosaic &&
                  inputBlock && inputBlock->count > 0 && inputBlock->rects;
  if (!ok) e.fail(origin, __LINE__, nullptr, u"Invalid input");
  return ok;
}

// Output layer i's block: read into the mosaic rectangle, combined with
// input band i, written back.
bool combineBand(const char16_t* origin, Yimg_LayerStack* output, int32_t i, int32_t operation,
                 int32_t c0, int32_t r0, int32_t w, int32_t h, const Yimg_PixelRect* band,
                 Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask, double background,
                 const Yimg_NullValues* nulls, Yimg_Layer* clip, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  // Replaces whatever the previous band left in the shared rectangle. The kernel changes only
  // pixels that take part, so the others must already hold this layer's own values when the block
  // is written.
  if (yimg_LayerRead(output->layers[i], c0, r0, w, h, mosaic, &cause) != 0) {
    e.fail(origin, __LINE__, cause, u"LayerRead failed");
    return false;
  }
  // The result is not tested because bandForm has already limited the operation to 0 to 3, the
  // codes that have a kernel.
  sc::eng::simpleKernel(operation, band, mosaic, mask, w, h, background, nulls);
  ymos_LayerWriteWithClipBoundary(output->layers[i], c0, r0, w, h, mosaic, clip, background,
                                  &cause);
  // The report is the only sign of failure taken from the write. Bands of this block that were
  // written earlier stay in the output.
  if (!cause) return true;
  e.fail(origin, __LINE__, cause, u"Error writing to output mosaic!");
  return false;
}

// The loop both one-band forms share: per block the input read, then
// bands(c0, r0, w, h), which balances, matches and combines.
template <typename Bands>
void bandForm(sc::eng::Walk walk, const char16_t* origin, Yimg_LayerStack* output,
              Yimg_LayerStack* input, const Ymos_Polygon* polygon, int32_t operation,
              const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask, Yimg_PixelRect* mosaic,
              Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
              sc::yerr::Slot& e, Bands&& bands) {
  if (!bandFormArguments(origin, output, input, polygon, mosaic, inputBlock, e)) return;
  // Tested once here, so an unknown code fails before any block is read and not in the middle of a
  // polygon.
  if (operation < 0 || operation > 3) {
    e.fail(origin, __LINE__, nullptr, u"operation failed");
    return;
  }
  const Yimg_Layer* first = output->layers[0];
  sc::eng::PolygonPass pass(origin, e);
  // The null argument is the output transform: these forms place the polygon by the map
  // information only.
  if (!pass.place(polygon, mapInfo, nullptr, first->width, first->height, walk)) return;
  // The result of the pass is not used, since nothing follows it. A failing callback has already
  // put its report into e.
  pass.run(mask, mosaic->columns, mosaic->rows, meter, share,
           [&](int32_t c0, int32_t r0, int32_t w, int32_t h) {
             Yerr_ErrorReport* cause = nullptr;
             if (yimg_LayerStackRead(input, c0, r0, w, h, inputBlock, &cause) != 0) {
               e.fail(origin, __LINE__, cause, u"LayerStackRead failed");
               return false;
             }
             // The callback's result becomes the block's result, so a band that fails also fails
             // the block.
             return bands(c0, r0, w, h);
           });
}

}  // namespace

namespace sc::eng {

bool balanceBand(const char16_t* origin, Yimg_Layer* layer, int32_t c0, int32_t r0, int32_t w,
                 int32_t h, Yimg_PixelRect* rect, Ymos_CBInfo* info, sc::yerr::Slot& e) {
  // A band without balancing information, or without a rectangle, counts as done, so callers can
  // loop over all bands without testing either first.
  if (!info || !rect) return true;
  // The number of columns and rows that lie before the output's origin. For c0 = -5 and r0 = 10,
  // dc is 5 and dr is 0.
  const int32_t dc = c0 < 0 ? -c0 : 0, dr = r0 < 0 ? -r0 : 0;
  // The block lies wholly left of or above the output, as with c0 = -300 and w = 256. Going on
  // would give a width or height of zero or less.
  if (dc >= w || dr >= h) return true;
  // A copy of the rectangle's description that still points at the same pixels: balancing through
  // it changes the band itself, while the caller's rect keeps its start and size.
  Yimg_PixelRect view = *rect;
  // Strides are in bytes, hence the char pointer. With dr = 2, dc = 5, a row stride of 1024 and an
  // element stride of 4, the view starts 2 * 1024 + 5 * 4 = 2068 bytes in. The casts widen the
  // factors before they are multiplied.
  view.data = static_cast<char*>(rect->data) + static_cast<std::ptrdiff_t>(dr) * rect->rowStride +
              static_cast<std::ptrdiff_t>(dc) * rect->elementStride;
  // Shrunk by the same amount as the start moved, so the view still ends where the rectangle ends:
  // 256 columns with dc = 5 leave 251.
  view.columns = rect->columns - dc;
  view.rows = rect->rows - dr;
  Yerr_ErrorReport* cause = nullptr;
  // Adding dc turns a negative c0 into 0 and leaves other values alone, so the unsigned casts
  // cannot wrap. For c0 = -5 and w = 256, columns 0 to 250 of the output are balanced.
  ymos_LayerApplyColorBalance(layer, static_cast<uint32_t>(c0 + dc), static_cast<uint32_t>(r0 + dr),
                              w - dc, h - dr, &view, info, nullptr, nullptr, &cause);
  if (!cause) return true;
  e.fail(origin, __LINE__, cause, u"ymos_LayerBalance failed");
  return false;
}

void simpleOperationsWithHistogram(Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input,
                                   const Ymos_Polygon* polygon, int32_t operation,
                                   const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                   Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                                   const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter,
                                   double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
                                   Yerr_ErrorReport** err) {
  const char16_t* origin = kHistogramOrigin;
  sc::yerr::Slot e(err);
  bandForm(walk, origin, output, input, polygon, operation, mapInfo, mask, mosaic, inputBlock,
           meter, share, e, [&](int32_t c0, int32_t r0, int32_t w, int32_t h) {
             // Background and null values are fetched inside the callback because bandForm checks
             // both layer 0 pointers first. Moved in front of that call, these lines would follow
             // unchecked pointers.
             const double background = layerBackground(output->layers[0]);
             const Yimg_NullValues* nulls = &input->layers[0]->nullValues;
             return histogramBands(origin, output, input, inputBlock, cbInfos, matchTables, mask,
                                   c0, r0, w, h, e, [&](int32_t i, Yimg_PixelRect* band) {
                                     // The band arrives here already balanced and matched in
                                     // place. Returning false makes histogramBands leave its loop,
                                     // and the later bands of the block are not handled.
                                     return combineBand(origin, output, i, operation, c0, r0, w, h,
                                                        band, mosaic, mask, background, nulls, clip,
                                                        e);
                                   });
           });
}

void simpleOperationsWithIntensity(Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input,
                                   const Ymos_Polygon* polygon, int32_t operation,
                                   const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                   Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                                   const Ygda_BaseData* intensityTable,
                                   const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter,
                                   double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
                                   Yerr_ErrorReport** err) {
  const char16_t* origin = kIntensityOrigin;
  sc::yerr::Slot e(err);
  // The range matters only when there is a table. The test comes before bandForm, so a table with
  // a two-band range is reported without reading or writing a block.
  if (intensityTable &&
      !(bandRange && bandRange->bandCount >= 3 && bandRange->minimum && bandRange->maximum)) {
    e.fail(origin, __LINE__, nullptr, u"Intensity matching needs the image's band range");
    return;
  }
  bandForm(walk, origin, output, input, polygon, operation, mapInfo, mask, mosaic, inputBlock,
           meter, share, e, [&](int32_t c0, int32_t r0, int32_t w, int32_t h) {
             const double background = layerBackground(output->layers[0]);
             const Yimg_NullValues* nulls = &input->layers[0]->nullValues;
             // Index i is used on both the input's layers and the block's rectangles, so the loop
             // must stay within the smaller count.
             const int32_t inputBands = std::min(input->count, inputBlock->count);
             // All bands are balanced before any matching, because the intensity step uses several
             // bands of a pixel together and would otherwise mix balanced with unbalanced values.
             for (int32_t i = 0; i < inputBands; ++i)
               if (!balanceBand(origin, input->layers[i], c0, r0, w, h, inputBlock->rects[i],
                                cbInfos ? cbInfos[i] : nullptr, e))
                 return false;
             applyIntensityMatchRgb(w, h, inputBlock, intensityTable, bandRange, mask, nulls,
                                    nullptr);
             // The output may hold fewer bands than the input. With 4 input bands, 4 rectangles
             // and 3 output layers, four bands are balanced but only bands 0 to 2 are combined.
             const int32_t bands = std::min(inputBands, output->count);
             for (int32_t i = 0; i < bands; ++i) {
               // Skipping keeps the numbering: if rectangle 1 is missing, band 2 still goes to
               // output layer 2 and layer 1 stays unchanged.
               if (!inputBlock->rects[i]) continue;
               if (!combineBand(origin, output, i, operation, c0, r0, w, h, inputBlock->rects[i],
                                mosaic, mask, background, nulls, clip, e))
                 return false;
             }
             return true;
           });
}

}  // namespace sc::eng

extern "C" {

void simpleOperationsWithHistogram(Yimg_LayerStack* output, Yimg_LayerStack* input,
                                   const Ymos_Polygon* polygon, int32_t operation,
                                   const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                   Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                                   const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter,
                                   double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
                                   Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kHistogramOrigin, e, 0, [&] {
    // Passes the caller's arguments through unchanged and adds only the Fast walk; the checks
    // happen in the overload called here.
    sc::eng::simpleOperationsWithHistogram(sc::eng::Walk::Fast, output, input, polygon, operation,
                                           mapInfo, mask, mosaic, inputBlock, matchTables, meter,
                                           share, cbInfos, clip, e);
    return 0;
  });
}

void simpleOperationsWithIntensity(Yimg_LayerStack* output, Yimg_LayerStack* input,
                                   const Ymos_Polygon* polygon, int32_t operation,
                                   const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                   Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                                   const Ygda_BaseData* intensityTable,
                                   const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter,
                                   double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
                                   Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kIntensityOrigin, e, 0, [&] {
    // The band range check also runs inside guard, because it belongs to the overload and not to
    // this C function.
    sc::eng::simpleOperationsWithIntensity(sc::eng::Walk::Fast, output, input, polygon, operation,
                                           mapInfo, mask, mosaic, inputBlock, intensityTable,
                                           bandRange, meter, share, cbInfos, clip, e);
    return 0;
  });
}

}  // extern "C"
