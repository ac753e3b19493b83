// The simple operations of the stack forms: one polygon's blocks read
// through the input's transform, null-masked, matched, combined by the rule
// of the operation code and written through the clip boundary, all bands of
// a pixel at once.
#include "simple_operations_internal.hpp"

namespace {

// Combines one polygon of an input stack into an output stack, handling a whole stack of bands per
// block. Both public forms feed one shared template, which checks its arguments, places the
// polygon with a PolygonPass and lets the pass call back for each block. The forms differ in the
// matching step they hand in as a lambda and in the text of one report. The input and mosaic
// blocks are caller-owned work buffers, refilled for each block, so nothing in them carries over.
// Failures go into the Slot wrapped around the caller's err, and a callback that returns false
// marks its block as failed.
constexpr const char16_t* kHistogramOrigin = u"simpleOperationsWithHistogram";
constexpr const char16_t* kIntensityOrigin = u"simpleOperationsWithIntensityX";

// The stacks and work buffers a stack form needs: both stacks with a first
// layer, a mosaic block of rectangles (the block size is its first
// rectangle's), an input block with at least as many.  False with a report
// otherwise.
bool stackFormArguments(const char16_t* origin, Yimg_LayerStack* output, Yimg_LayerStack* input,
                        const Ymos_Polygon* polygon, const Yimg_PixelRectStack* mosaic,
                        const Yimg_PixelRectStack* inputBlock, sc::yerr::Slot& e) {
  // The tests run left to right and stop at the first failure, so each pointer is checked before
  // it is followed. The last one compares the block counts: a mosaic of 4 rectangles with an input
  // block of 3 is refused, while 3 with 4 passes.
  const bool ok = output && output->count > 0 && output->layers && output->layers[0] && input &&
                  input->count > 0 && input->layers && input->layers[0] && polygon && mosaic &&
                  mosaic->count > 0 && mosaic->rects && mosaic->rects[0] && inputBlock &&
                  inputBlock->count >= mosaic->count;
  if (!ok) e.fail(origin, __LINE__, nullptr, u"Invalid input");
  return ok;
}

// The loop both stack forms share.  Per block: the input read, the null mask
// when the input has null values, match(w, h, nullMask or null), the mosaic
// read (mosaicReadFailure), the kernel, the clipped write, the meter; then
// option 4 of the input stack is set to -4.
template <typename Match>
void stackForm(sc::eng::Walk walk, const char16_t* origin, const char16_t* mosaicReadFailure,
               Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
               int32_t operation, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
               Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter,
               double share, Yimg_Layer* clip, Yimg_PixelRect* nullMask,
               const Yxfr_XForm* outputTransform, sc::yerr::Slot& e, Match&& match) {
  if (!stackFormArguments(origin, output, input, polygon, mosaic, inputBlock, e)) return;
  // A code without a rule fails before any block is read.
  if (operation < 0 || operation > 3) {
    e.fail(origin, __LINE__, nullptr, u"operation failed");
    return;
  }
  // Layer 0 stands for the whole output: its width and height place the polygon, and its
  // background value is used for every band in the kernel and in the write.
  const Yimg_Layer* first = output->layers[0];
  const double background = sc::eng::layerBackground(first);
  // The null values of input layer 0 serve all bands. A positive count without a value array is
  // treated as having no null values.
  const Yimg_NullValues* nulls = &input->layers[0]->nullValues;
  const bool haveNulls = nulls->count > 0 && nulls->values;

  sc::eng::PolygonPass pass(origin, e);
  // A false result ends the call before any block is read, and also before the input stack's
  // option is touched.
  if (!pass.place(polygon, mapInfo, outputTransform, first->width, first->height, walk)) return;
  const Yimg_PixelRect* size = mosaic->rects[0];
  const bool done =
      pass.run(mask, size->columns, size->rows, meter, share,
               [&](int32_t c0, int32_t r0, int32_t w, int32_t h) {
                 Yerr_ErrorReport* cause = nullptr;
                 // The input is read before the output because the null mask and the matching work
                 // on this block alone. A failure here leaves the current block of the output as
                 // it was.
                 if (yimg_LayerStackRead(input, c0, r0, w, h, inputBlock, &cause) != 0) {
                   e.fail(origin, __LINE__, cause, u"LayerStackRead failed");
                   return false;
                 }
                 // Stays null when there are no null values or no mask buffer. The matching and
                 // the kernel receive this pointer rather than nullMask, so they are not handed a
                 // buffer that was not filled for this block.
                 const Yimg_PixelRect* nm = nullptr;
                 if (haveNulls && nullMask) {
                   // Built from the values as read, before matching changes them. With a null
                   // value of 0, a valid 7 that matching turns into 0 would be taken for null if
                   // the mask were made afterwards.
                   CreateNullMask(nulls, inputBlock, w, h, nullMask);
                   nm = nullMask;
                 }
                 // Matching has to come before the kernel, which merges the input block into the
                 // mosaic block; after that, a change to the input block would no longer reach the
                 // output.
                 match(w, h, nm);
                 // The kernel works in place and leaves pixels outside the mask alone, so the
                 // mosaic block must first hold the output's present values. Otherwise the write
                 // would be given values left from an earlier block.
                 if (yimg_LayerStackRead(output, c0, r0, w, h, mosaic, &cause) != 0) {
                   e.fail(origin, __LINE__, cause, mosaicReadFailure);
                   return false;
                 }
                 // The kernel's false result for an unknown code needs no test here, because codes
                 // outside 0 to 3 were turned away before the pass started.
                 sc::eng::simpleKernelX(operation, inputBlock, mosaic, mask, w, h, background, nm);
                 ymos_LayerStackWriteWithClipBoundary(output, c0, r0, w, h, mosaic, clip,
                                                      background, &cause);
                 // Failure of the write is judged by the report alone. Since cause starts as null
                 // for each block, a report found here belongs to this block.
                 if (cause) {
                   e.fail(origin, __LINE__, cause, u"Error writing to output mosaic!");
                   return false;
                 }
                 return true;
               });
  // After a failed pass the input stack keeps its option 4 as it was; only a completed pass goes
  // on to change it.
  if (!done) return;
  // The option change gets a report holder of its own, so a failure there does not reach the
  // caller's err: the polygon's blocks have been processed by then.
  sc::yerr::Owned dropped;
  yimg_LayerStackChangeOptions(input, &dropped, YIMG_OPT_RECORD_4, -4, 0);
}

// An intensity table needs a band range of three bands.
bool intensityRangeUsable(const char16_t* origin, const Ygda_BaseData* table,
                          const Ymos_IntensityRange* range, sc::yerr::Slot& e) {
  // Without a table the range is not looked at, so a null range is fine. With one, a bandCount of
  // 3 or 4 passes if both arrays are present, while a bandCount of 1 is reported.
  if (!table || (range && range->bandCount >= 3 && range->minimum && range->maximum)) return true;
  e.fail(origin, __LINE__, nullptr, u"Intensity matching needs the image's band range");
  return false;
}

}  // namespace

namespace sc::eng {

// Leaves the whole block sequence to stackForm and supplies only the matching step. The walk
// parameter sets this overload apart from the C function of the same name, which fixes it.
void simpleOperationsWithHistogramX(Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input,
                                    const Ymos_Polygon* polygon, int32_t operation,
                                    const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                    Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                                    const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter,
                                    double share, Yimg_Layer* clip, Yimg_PixelRect* nullMask,
                                    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  stackForm(walk, kHistogramOrigin, u"LayerStackRead failed", output, input, polygon, operation,
            mapInfo, mask, mosaic, inputBlock, meter, share, clip, nullMask, outputTransform, e,
            [&](int32_t w, int32_t h, const Yimg_PixelRect* nm) {
              // Without match tables the step does nothing, and the kernel combines the input
              // block exactly as it was read.
              if (matchTables)
                histogramMatchBlockX(w, h, inputBlock, matchTables, mask, nm, nullptr);
            });
}

void simpleOperationsWithIntensityX(Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input,
                                    const Ymos_Polygon* polygon, int32_t operation,
                                    const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                    Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                                    const Ygda_BaseData* intensityTable,
                                    const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter,
                                    double share, Yimg_Layer* clip, Yimg_PixelRect* nullMask,
                                    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Checked ahead of the general arguments, so when both are wrong the caller gets the band range
  // report and stackForm is never entered.
  if (!intensityRangeUsable(kIntensityOrigin, intensityTable, bandRange, e)) return;
  stackForm(walk, kIntensityOrigin, u"LayerRead failed", output, input, polygon, operation, mapInfo,
            mask, mosaic, inputBlock, meter, share, clip, nullMask, outputTransform, e,
            [&](int32_t w, int32_t h, const Yimg_PixelRect* nm) {
              // Rewrites the input block in place, as the kernel reads the same inputBlock
              // afterwards. The three bands of a pixel are matched in one call, which is why the
              // range must cover bands 0 to 2.
              applyIntensityMatchRgbX(w, h, inputBlock, intensityTable, bandRange, mask, nm,
                                      nullptr);
            });
}

}  // namespace sc::eng

extern "C" {

void simpleOperationsWithHistogramX(Yimg_LayerStack* output, Yimg_LayerStack* input,
                                    const Ymos_Polygon* polygon, int32_t operation,
                                    const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                    Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                                    const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter,
                                    double share, Yimg_Layer* clip, Yimg_PixelRect* nullMask,
                                    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The function returns nothing; the lambda returns 0 only because guard works with a result
  // value, and that value is dropped.
  sc::yerr::guard(kHistogramOrigin, e, 0, [&] {
    // Here e is passed on as the inner function's err, where a second Slot wraps it, so a report
    // made inside travels back through this one.
    sc::eng::simpleOperationsWithHistogramX(sc::eng::Walk::Fast, output, input, polygon, operation,
                                            mapInfo, mask, mosaic, inputBlock, matchTables, meter,
                                            share, clip, nullMask, outputTransform, e);
    return 0;
  });
}

void simpleOperationsWithIntensityX(Yimg_LayerStack* output, Yimg_LayerStack* input,
                                    const Ymos_Polygon* polygon, int32_t operation,
                                    const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
                                    Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                                    const Ygda_BaseData* intensityTable,
                                    const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter,
                                    double share, Yimg_Layer* clip, Yimg_PixelRect* nullMask,
                                    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kIntensityOrigin, e, 0, [&] {
    // The walk is fixed to Fast for C callers. Code that needs the straight walk for comparison
    // has to call the namespace overload directly.
    sc::eng::simpleOperationsWithIntensityX(
        sc::eng::Walk::Fast, output, input, polygon, operation, mapInfo, mask, mosaic, inputBlock,
        intensityTable, bandRange, meter, share, clip, nullMask, outputTransform, e);
    return 0;
  });
}

}  // extern "C"
