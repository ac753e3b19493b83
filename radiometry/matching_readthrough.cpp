// Reading pixels through match tables: a layer's window dodged, balanced
// and looked up in its histogram table, and three bands' windows whose HLS
// lightness is looked up in an intensity table while hue and saturation
// stay.
#include <algorithm>
#include <cstring>

#include "histogram_tiles.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"

namespace {

constexpr const char16_t* kInvalid = u"Invalid data input";

bool isF64Rect(const Yimg_PixelRect* r, int32_t columns, int32_t rows) {
  return r && r->data && r->pixelType == YGDA_F64 && r->columns >= columns && r->rows >= rows;
}

double* pixelRow(Yimg_PixelRect* r, int32_t row) {
  return reinterpret_cast<double*>(static_cast<char*>(r->data) +
                                   static_cast<std::ptrdiff_t>(row) * r->rowStride);
}

}  // namespace

extern "C" {

void ymos_IntensityChangeToRGB(double range, double r, double g, double b, double min, double max,
                               double oldLightness, double newLightness, double* rOut, double* gOut,
                               double* bOut) {
  double outR = r, outG = g, outB = b;
  if (newLightness == oldLightness) {
    // Unchanged.
  } else if (max == min) {
    // Grey stays grey, moved by the change of lightness.
    outR = outG = outB = max + (newLightness - oldLightness);
  } else {
    // The new largest value keeps the saturation; the branch follows the
    // old lightness (lower or upper half of the scale).
    const double d = max - min;
    const double newMax =
        range >= 2.0 * oldLightness
            ? (d / (min + max) + 1.0) * newLightness
            : (range - newLightness) * d / (2.0 * range - max - min) + newLightness;
    const double newMin = 2.0 * newLightness - newMax;
    const double dNew = newMax - newMin;
    // The band holding the largest value (r, then g, then b) takes it; of
    // the other two the larger keeps its distance from the smaller, scaled.
    if (r == max) {
      outR = newMax;
      if (b > g) {
        outG = newMin;
        outB = newMin + (b - g) * dNew / d;
      } else {
        outB = newMin;
        outG = newMin + (g - b) * dNew / d;
      }
    } else if (g == max) {
      outG = newMax;
      if (r > b) {
        outB = newMin;
        outR = newMin + (r - b) * dNew / d;
      } else {
        outR = newMin;
        outB = newMin + (b - r) * dNew / d;
      }
    } else {
      outB = newMax;
      if (g > r) {
        outR = newMin;
        outG = newMin + (g - r) * dNew / d;
      } else {
        outG = newMin;
        outR = newMin + (r - g) * dNew / d;
      }
    }
  }
  if (rOut) *rOut = outR;
  if (gOut) *gOut = outG;
  if (bOut) *bOut = outB;
}

int32_t ymos_LayerReadThroughHistogramMatchTable(Yimg_Layer* layer, const Ygda_BaseData* table,
                                                 const Ygda_BaseData* ignore, int32_t column,
                                                 int32_t row, int32_t columns, int32_t rows,
                                                 Yimg_PixelRect* rect, Ymos_CBInfo* cbInfo,
                                                 Ymos_IDInfo* idInfo, void* reserved1,
                                                 void* reserved2, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_LayerReadThroughHistogramMatchTable";
  if (!layer || columns < 0 || rows < 0 || !isF64Rect(rect, columns, rows) ||
      (table && !sc::mtc::isTable(table)))
    return e.fail(origin, __LINE__, nullptr, kInvalid), -1;
  Yerr_ErrorReport* cause = nullptr;
  if (ymos_LayerReadAndApplyDodging(layer, column, row, columns, rows, rect, idInfo, &cause) != 0 ||
      cause)
    return e.fail(origin, __LINE__, cause, u"ymos_LayerReadAndApplyDodging failed"), -1;
  ymos_LayerApplyColorBalance(layer, static_cast<uint32_t>(column), static_cast<uint32_t>(row),
                              columns, rows, rect, cbInfo, reserved1, reserved2, &cause);
  if (cause) return e.fail(origin, __LINE__, cause, u"ymos_LayerBalance failed"), -1;
  if (!table || table->rows < 1) return 0;

  // Every pixel by its table row; a pixel equal to the first ignore value
  // keeps its value.
  const sc::mtc::TableLookup lookup(table);
  const bool hasIgnore = ignore && ignore->rows > 0 && ignore->columns > 0 && ignore->data;
  const double skip = hasIgnore ? ygda_BaseDataGetElement(ignore, 0, 0) : 0.0;
  const std::ptrdiff_t step = rect->elementStride;
  for (int32_t r = 0; r < rows; ++r) {
    char* p = reinterpret_cast<char*>(pixelRow(rect, r));
    for (int32_t c = 0; c < columns; ++c, p += step) {
      double v;
      std::memcpy(&v, p, sizeof v);
      if (hasIgnore && v == skip) continue;
      v = lookup(v);
      std::memcpy(p, &v, sizeof v);
    }
  }
  return 0;
}

int32_t ymos_LayerStackReadThroughIntensityMatchTable(
    Yimg_LayerStack* layerStack, const Ygda_BaseData* table, int32_t column, int32_t row,
    int32_t columns, int32_t rows, Yimg_PixelRectStack* rects, Yimg_PixelRect* mask,
    const Ymos_IntensityRange* range, Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo,
    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_LayerStackReadThroughIntensityMatchTable";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!layerStack || layerStack->count != 3 || !range || range->bandCount < 3 ||
        !range->minimum || !range->maximum || columns < 0 || rows < 0 || !rects ||
        rects->count < 3 || !mask || !mask->data || mask->pixelType != YGDA_U8 ||
        mask->columns < columns || mask->rows < rows || (table && !sc::mtc::isTable(table)))
      return e.fail(origin, __LINE__, nullptr, kInvalid), -1;
    for (int32_t b = 0; b < 3; ++b)
      if (!layerStack->layers[b] || !isF64Rect(rects->rects[b], columns, rows))
        return e.fail(origin, __LINE__, nullptr, kInvalid), -1;

    // Each band read, dodged and balanced; its ignored pixels out of the
    // mask.  A step that fails is reported: its pixels cannot be mapped.
    yrga_MaskSetToTrue(mask);
    const Ymsc_IgnoredValuesToMaskFunction* ignoreTable =
        ymsc_AddressOf_yrga_FeatureIgnoredValuesToMask();
    for (int32_t b = 0; b < 3; ++b) {
      Yimg_Layer* layer = layerStack->layers[b];
      Yimg_PixelRect* rect = rects->rects[b];
      Yerr_ErrorReport* cause = nullptr;
      if (ymos_GetPixelRectangleAndApplyDodging(layer, column, row, columns, rows,
                                                layer->backgroundValue, rect, idInfo,
                                                &cause) != 0 ||
          cause)
        return e.fail(origin, __LINE__, cause, u"Couldn't read band %d!", b + 1), -1;
      ymos_PixelRectApplyColorBalance(layer, static_cast<uint32_t>(column),
                                      static_cast<uint32_t>(row), static_cast<uint32_t>(columns),
                                      static_cast<uint32_t>(rows), layer->backgroundValue, rect,
                                      cbInfos ? cbInfos[b] : nullptr, &cause);
      if (cause) return e.fail(origin, __LINE__, cause, u"Couldn't balance band %d!", b + 1), -1;
      if (sc::own::Data ignore = sc::mtc::ignoreValues(layer))
        ignoreTable[rect->pixelType](ignore.get(), mask, rect);
    }
    if (!table || table->rows < 1) return 0;

    // Lightness bins 0 .. n.  Each band's value is held within the scale,
    // so no divisor of the lightness change vanishes; a band whose range is
    // empty has no scale and keeps its values.
    const int32_t n = table->rows - 1;
    double scale[3];
    for (int b = 0; b < 3; ++b) {
      const double span = range->maximum[b] - range->minimum[b];
      scale[b] = span != 0.0 ? n / span : 0.0;
    }
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* m = static_cast<const uint8_t*>(mask->data) +
                         static_cast<std::ptrdiff_t>(r) * mask->rowStride;
      char* v[3] = {reinterpret_cast<char*>(pixelRow(rects->rects[0], r)),
                    reinterpret_cast<char*>(pixelRow(rects->rects[1], r)),
                    reinterpret_cast<char*>(pixelRow(rects->rects[2], r))};
      auto value = [&](int b, int32_t c) -> double& {
        return *reinterpret_cast<double*>(v[b] + static_cast<std::ptrdiff_t>(c) *
                                                     rects->rects[b]->elementStride);
      };
      for (int32_t c = 0; c < columns; ++c) {
        if (!m[static_cast<std::ptrdiff_t>(c) * mask->elementStride]) continue;
        double x[3];
        for (int b = 0; b < 3; ++b)
          x[b] =
              std::clamp((value(b, c) - range->minimum[b]) * scale[b], 0.0, static_cast<double>(n));
        double lo, hi, lightness;
        ymos_RgbToMinMaxIntensity(x[0], x[1], x[2], &lo, &hi, &lightness);
        const int32_t k = static_cast<int32_t>(sc::mtc::roundHalfAway(lightness, 0, n));
        double out[3];
        ymos_IntensityChangeToRGB(n, x[0], x[1], x[2], lo, hi, k, sc::mtc::at(table, k), &out[0],
                                  &out[1], &out[2]);
        for (int b = 0; b < 3; ++b)
          if (scale[b] != 0.0) value(b, c) = out[b] / scale[b] + range->minimum[b];
      }
    }
    return 0;
  });
}

}  // extern "C"
