// The entry points of dynamic range adjustment: the block hook's dodging of
// a source block, the adjustment of rectangles in memory, and the reads
// that dodge what they read.
#include <vector>

#include "dodging_internal.hpp"
#include "radiometry_internal.hpp"

namespace sc::rad {
namespace {

// The band of the image that a layer stands for (the layer record counts
// bands from 1; a layer without one stands for band 0).
int32_t bandOfLayer(const Yimg_Layer* layer) {
  // Band number 3 gives index 2; a null layer or a number below 1 gives 0.
  return layer && layer->bandNumber >= 1 ? layer->bandNumber - 1 : 0;
}

// Selects the layer call in readAndDodge; only WithFill hands the fill value on.
enum class Read { Plain, WithFill };

// Reads the window, then dodges it when the info is given and enabled; an
// enabled info without correction parameters fails after the read.
int32_t readAndDodge(const char16_t* origin, const char16_t* readFailure, Read how,
                     Yimg_Layer* layer, int32_t column, int32_t row, int32_t width, int32_t height,
                     const void* fill, Yimg_PixelRect* rect, Ymos_IDInfo* info, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  // Both calls report into cause, which then becomes the inner report of the failure raised below.
  const int32_t status =
      how == Read::Plain
          ? yimg_LayerRead(layer, column, row, width, height, rect, &cause)
          : yimg_LayerRasterPixelRectGet(layer, column, row, width, height, fill, rect, &cause);
  if (status != 0) return e.fail(origin, __LINE__, cause, readFailure), -1;
  // Without an info, or with dodging switched off, this is an ordinary read and counts as success.
  if (!info || info->use_image_dodging == 0) return 0;
  // Checked only after the read, so on this failure rect already holds the pixels as read, without
  // any adjustment.
  if (info->correctionParam_valid != 1)
    return e.fail(origin, __LINE__, nullptr, u"Dodging correction params not set!"), -1;
  // applyDRAInternal works on arrays of rectangles and bands, so the single rectangle is wrapped
  // as an array of one and the band is passed by address.
  Yimg_PixelRect* rects[1] = {rect};
  const int32_t band = bandOfLayer(layer);
  if (applyDRAInternal(info, column, row, width, height, rects, &band, 1, true, true, nullptr,
                       nullptr, e) != 0)
    return e.fail(origin, __LINE__, e.take(), u"applyDRAInternal failed!"), -1;
  return 0;
}

}  // namespace
}  // namespace sc::rad

extern "C" {

// Adjusts the caller's rectangles themselves. The info and the stack are checked first; a stack
// whose entries are all null is found only by the scan inside and fails with the same message as
// an empty one.
int32_t ymos_ApplyDodgingToOriginalFilePixels(uint32_t x0, uint32_t y0, int32_t width,
                                              int32_t height, Yimg_PixelRectStack* stack,
                                              Ymos_IDInfo* info, const Yimg_PixelRect* nullMask,
                                              Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_ApplyDodgingToOriginalFilePixels";
  sc::yerr::Slot e(err);
  if (!info) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  if (!stack || stack->count < 1 || !stack->rects)
    return e.fail(kOrigin, __LINE__, nullptr, u"Wrong data!"), -1;
  return sc::yerr::guard(kOrigin, e, -1, [&]() -> int32_t {
    // Every rectangle present: all bands in place, entry k as band k.  Else
    // only the first present one, as the band of its position.
    int32_t first = -1, present = 0;
    // Finds the lowest filled position and the number of filled ones. With entries {null, A, B},
    // first becomes 1 and present 2.
    for (int32_t k = 0; k < stack->count; ++k)
      if (stack->rects[k]) {
        if (first < 0) first = k;
        ++present;
      }
    if (first < 0) return e.fail(kOrigin, __LINE__, nullptr, u"Wrong data!"), -1;
    // Growing the vector can throw, which is why it is filled inside the callable given to guard
    // and not directly in this C function.
    std::vector<int32_t> bands;
    Yimg_PixelRect* const* rects = stack->rects;
    int32_t count = stack->count;
    // A full stack of 3 gives bands 0, 1, 2. For {null, A, B} only A is adjusted, as band 1, and B
    // stays as it was.
    if (present == stack->count) {
      for (int32_t k = 0; k < count; ++k) bands.push_back(k);
    } else {
      bands.push_back(first);
      // Points into the stack's own array, so entry 0 of rects is the rectangle that bands[0]
      // describes.
      rects = &stack->rects[first];
      count = 1;
    }
    if (sc::rad::applyDRAInternal(info, x0, y0, width, height, rects, bands.data(), count, false,
                                  true, nullMask, nullptr, e) != 0)
      return e.fail(kOrigin, __LINE__, e.take(), u"applyDRAInternal failed!"), -1;
    return 0;
  });
}

// The bands array runs parallel to stack->rects, with stack->count as the length of both, so the
// caller chooses the band of each rectangle. The result of applyDRAInternal is returned as it is,
// without a further report around it.
int32_t applyDRAtoBuffer(Ymos_IDInfo* info, uint32_t x0, uint32_t y0, uint32_t width,
                         uint32_t height, Yimg_PixelRectStack* stack, const int32_t* bands,
                         const Yimg_PixelRect* areaMask, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The sizes are tested while still unsigned: 2147483648 would turn negative in the casts to
  // int32_t below.
  if (!stack || !stack->rects || width > INT32_MAX || height > INT32_MAX)
    return e.fail(u"applyDRAtoBuffer", __LINE__, nullptr, u"Wrong data!"), -1;
  return sc::yerr::guard(u"applyDRAtoBuffer", e, -1, [&] {
    // areaMask goes in as the last mask argument, while ymos_ApplyDodgingToOriginalFilePixels
    // fills the one before it with its nullMask. The two are not interchangeable.
    return sc::rad::applyDRAInternal(info, x0, y0, static_cast<int32_t>(width),
                                     static_cast<int32_t>(height), stack->rects, bands,
                                     stack->count, false, true, nullptr, areaMask, e);
  });
}

// The variant for one rectangle in memory whose band index, counted from 0, the caller already
// knows. It passes the same flags as readAndDodge but reads no layer and does not look at
// use_image_dodging itself.
int32_t applyDRAtoLayerBuffer(Ymos_IDInfo* info, uint32_t x0, uint32_t y0, uint32_t width,
                              uint32_t height, Yimg_PixelRect* rect, int32_t band,
                              Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (width > INT32_MAX || height > INT32_MAX)
    return e.fail(u"applyDRAtoLayerBuffer", __LINE__, nullptr, u"Wrong data!"), -1;
  return sc::yerr::guard(u"applyDRAtoLayerBuffer", e, -1, [&] {
    // The array lives only for this call; the pixels stay in the caller's rectangle.
    Yimg_PixelRect* rects[1] = {rect};
    return sc::rad::applyDRAInternal(info, x0, y0, static_cast<int32_t>(width),
                                     static_cast<int32_t>(height), rects, &band, 1, true, true,
                                     nullptr, nullptr, e);
  });
}

// Does the same work as ymos_LayerRasterPixelRectGetAndApplyDodging, but takes fill before rect.
// Both are pointers, so calls must be checked against the right signature.
int32_t ymos_GetPixelRectangleAndApplyDodging(Yimg_Layer* layer, int32_t column, int32_t row,
                                              int32_t width, int32_t height, const void* fill,
                                              Yimg_PixelRect* rect, Ymos_IDInfo* info,
                                              Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_GetPixelRectangleAndApplyDodging";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    return sc::rad::readAndDodge(kOrigin, u"Error reading layer!", sc::rad::Read::WithFill, layer,
                                 column, row, width, height, fill, rect, info, e);
  });
}

int32_t ymos_LayerReadAndApplyDodging(Yimg_Layer* layer, int32_t column, int32_t row, int32_t width,
                                      int32_t height, Yimg_PixelRect* rect, Ymos_IDInfo* info,
                                      Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_LayerReadAndApplyDodging";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    // The null stands in the place of fill, which the Plain path does not use.
    return sc::rad::readAndDodge(kOrigin, u"Error reading layer!", sc::rad::Read::Plain, layer,
                                 column, row, width, height, nullptr, rect, info, e);
  });
}

// Here rect comes before fill; readAndDodge still receives them as fill, rect.
int32_t ymos_LayerRasterPixelRectGetAndApplyDodging(Yimg_Layer* layer, int32_t column, int32_t row,
                                                    int32_t width, int32_t height,
                                                    Yimg_PixelRect* rect, const void* fill,
                                                    Ymos_IDInfo* info, Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_LayerRasterPixelRectGetAndApplyDodging";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    return sc::rad::readAndDodge(kOrigin, u"Error reading layer!", sc::rad::Read::WithFill, layer,
                                 column, row, width, height, fill, rect, info, e);
  });
}

// Differs from ymos_LayerReadAndApplyDodging in the text of its read failure and in two unnamed
// pointers, which are accepted and ignored.
int32_t ymos_LayerReadAndDodge(Yimg_Layer* layer, int32_t column, int32_t row, int32_t width,
                               int32_t height, Yimg_PixelRect* rect, Ymos_IDInfo* info, void*,
                               void*, Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_LayerReadAndDodge";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    return sc::rad::readAndDodge(kOrigin, u"Couldn't read layer!", sc::rad::Read::Plain, layer,
                                 column, row, width, height, nullptr, rect, info, e);
  });
}

}  // extern "C"
