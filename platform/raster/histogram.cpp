// Histograms: records, the default bin function of a layer, the histogram of
// a whole layer, byte masks and the ignored-values-to-mask functions.
//
// A histogram is a numBins x 1 f64 table of counts carrying its bin function.
// Counts are f64, which holds any pixel count of a layer exactly (up to 2^53).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "bins.hpp"
#include "pixel_types.hpp"
#include "raster_internal.hpp"
#include "ymsc.h"
#include "yrga.h"
#include "ysta.h"

namespace {

// Clears the mask byte of every buffer pixel equal to one of the ignore
// values.  Equality is exact on purpose: an ignore value is a code (a no-data
// value, a fill value), never a measurement to be matched approximately.  Only
// the part both rectangles cover is visited; mask bytes of pixels that match
// nothing are left as they were, so several lists can be applied in turn.
template <int T>
void ignoredToMask(const Ygda_BaseData* ignore, Yimg_PixelRect* mask,
                   const Yimg_PixelRect* buffer) {
  if (!ignore || !mask || !buffer || !mask->data || !buffer->data) return;
  const std::vector<double> values = sc::rst::valueList(ignore);
  if (values.empty()) return;
  using S = typename sc::pxm::Type<T>::S;
  const int32_t w = std::min(buffer->columns, mask->columns),
                h = std::min(buffer->rows, mask->rows);
  for (int32_t y = 0; y < h; ++y) {
    const char* src =
        static_cast<const char*>(buffer->data) + static_cast<std::ptrdiff_t>(y) * buffer->rowStride;
    char* m = static_cast<char*>(mask->data) + static_cast<std::ptrdiff_t>(y) * mask->rowStride;
    for (int32_t x = 0; x < w; ++x) {
      S s;
      std::memcpy(&s, src + static_cast<std::ptrdiff_t>(x) * buffer->elementStride, sizeof s);
      const double v = sc::pxm::toDouble<T>(s);
      for (double z : values)
        if (v == z) {
          m[static_cast<std::ptrdiff_t>(x) * mask->elementStride] = 0;
          break;
        }
    }
  }
}

// One instance per pixel type, indexed by the type code, built at compile time.
template <int... T>
constexpr std::array<Yrga_IgnoredValuesToMaskFunction, sc::pxm::kTypeCount> ignoredTable(
    std::integer_sequence<int, T...>) {
  return {&ignoredToMask<T>...};
}

void fillMask(Yimg_PixelRect* mask, double v) {
  if (!mask || !mask->data || !sc::pxm::validType(mask->pixelType)) return;
  sc::rst::fillRect(mask, 0, 0, mask->columns, mask->rows, v);
}

// The bit depth of the unsigned types small enough for one bin per value
// (at most 65536 bins); 0 for every other type.
int bitsOf(int t) {
  switch (t) {
    case YGDA_U1:
      return 1;
    case YGDA_U2:
      return 2;
    case YGDA_U4:
      return 4;
    case YGDA_U8:
      return 8;
    case YGDA_U16:
      return 16;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

Ysta_Histogram* ysta_HistogramCreate(int32_t numBins, const Ydsc_BinFunction* bf) {
  if (numBins < 0) return nullptr;
  Ysta_Histogram* h = ygda_BaseDataCreate(numBins, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr);
  if (!h) return nullptr;
  if (bf && !(h->binFunction = ydsc_BinFunctionCopy(bf))) {
    ygda_BaseDataDelete(h);
    return nullptr;
  }
  return h;
}

Ysta_Histogram* ysta_HistogramCopy(const Ysta_Histogram* source, Ysta_Histogram* destination) {
  if (!source) return nullptr;
  Ysta_Histogram* copy = ygda_BaseDataCopy(source, 0, nullptr);
  if (!copy || !destination) return copy;
  // The destination takes the copy's contents; the copy takes the old ones.
  std::swap(*destination, *copy);
  ygda_BaseDataDelete(copy);
  return destination;
}

void ysta_HistogramDelete(Ysta_Histogram* histogram) { ygda_BaseDataDelete(histogram); }

int32_t ysta_HistogramNumBins(const Ysta_Histogram* histogram) {
  return histogram && histogram->binFunction ? histogram->binFunction->numBins : 0;
}

Ydsc_BinFunction* yrga_CreateDefaultBinfunction(Yimg_Layer* layer, void*,
                                                const Ysta_Statistics* stats,
                                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yrga_CreateDefaultBinfunction";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Ydsc_BinFunction* {
    if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
    // The default bin function of a layer:
    //   u1 .. u16         direct from 0, one bin per possible value (2^bits);
    //   other integers    linear over [min - 0.5, max + 0.5], one bin per
    //                     integer of the range, at most 65536 bins;
    //   floating types    linear over [min, max] with 256 bins.
    // The half-unit margins put the centre of each integer bin on the integer
    // itself, so a value's bin and the bin's value round-trip exactly and
    // tables built over the bins return exact values for integer layers.  The
    // range comes from the given statistics, else from the layer's stored
    // ones, else from statistics computed now.
    if (const int bits = bitsOf(layer->pixelType)) {
      Ydsc_BinFunction* bf = ydsc_BinFunctionCreateDirect(0.0, 1 << bits);
      if (!bf) e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
      return bf;
    }
    Ysta_Statistics s{};
    if (stats) {
      s = *stats;
    } else {
      sc::yerr::Owned none;
      if (!yimg_StatisticsRead(layer, &s, &none)) {
        Yerr_ErrorReport* cause = nullptr;
        Ysta_Statistics* computed = yimg_StatisticsCompute(layer, 0, nullptr, &cause);
        if (!computed)
          return e.fail(origin, __LINE__, cause, u"no statistics for the bins of %s", layer->name),
                 nullptr;
        s = *computed;
        ysta_StatisticsDelete(computed);
      }
    }
    // Written so that NaN limits fail too (every comparison with NaN is false).
    if (!(s.maximum >= s.minimum) || !std::isfinite(s.minimum) || !std::isfinite(s.maximum))
      return e.fail(origin, __LINE__, nullptr, u"the statistics of %s give no range", layer->name),
             nullptr;
    Ydsc_BinFunction* bf;
    if (sc::pxm::isInteger(layer->pixelType)) {
      // Stored statistics may hold limits that are not integers: they are
      // rounded to the nearest integer first.  Past 65536 integers each bin
      // covers several of them.
      const double lo = std::floor(s.minimum + 0.5), hi = std::floor(s.maximum + 0.5);
      const double count = std::min(65536.0, hi - lo + 1.0);
      bf = ydsc_BinFunctionCreateLinear(lo - 0.5, hi + 0.5, static_cast<int32_t>(count));
    } else {
      bf = ydsc_BinFunctionCreateLinear(s.minimum, s.maximum, 256);
    }
    if (!bf) e.fail(origin, __LINE__, nullptr, u"cannot make the bin function of %s", layer->name);
    return bf;
  });
}

Ysta_Histogram* yrga_FeatureSingleRasterHistogram(Yimg_Layer* layer, void*, void*,
                                                  Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yrga_FeatureSingleRasterHistogram";
  if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  Ydsc_BinFunction* bf = yrga_CreateDefaultBinfunction(layer, nullptr, nullptr, &cause);
  if (!bf) return e.fail(origin, __LINE__, cause, u"no bin function for %s", layer->name), nullptr;
  Ysta_Histogram* h = ysta_HistogramCreate(bf->numBins, bf);
  if (!h) {
    ydsc_BinFunctionFree(bf);
    return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  }
  // The counts are made inside the guard, so that the bin function and the
  // histogram are freed also when their buffers cannot be had.
  const bool counted = sc::yerr::guard(origin, e, false, [&] {
    // The layer is read window by window in the shape its storage prefers;
    // NaN and null pixels are not counted.  The meter advances by pixels
    // done, rows of windows above plus the windows of this row so far.
    const int32_t W = layer->width, H = layer->height;
    const sc::rst::WindowShape shape = sc::rst::windowShape(layer);
    std::vector<double> buf(shape.pixels());
    std::vector<double> counts(static_cast<size_t>(bf->numBins), 0.0);
    const sc::bins::Binner toBin(bf);
    const double total = static_cast<double>(W) * H;
    for (int32_t r = 0; r < H; r += shape.h) {
      const int32_t n = std::min(shape.h, H - r);
      for (int32_t c = 0; c < W; c += shape.w) {
        const int32_t w = std::min(shape.w, W - c);
        if (!sc::rst::readRawF64(layer, c, r, w, n, buf.data(), w, origin, e)) return false;
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(n);
        for (size_t k = 0; k < count; ++k) {
          const double v = buf[k];
          if (std::isnan(v) || sc::rst::isNull(layer, v)) continue;
          counts[static_cast<size_t>(toBin(v))] += 1.0;
        }
        if (meter) {
          const double done = static_cast<double>(r) * W + static_cast<double>(c + w) * n;
          ymet_MeterInfoPrint(meter, 100.0 * done / total, nullptr);
        }
      }
    }
    // The table's rows are rowStride bytes apart; the counts go in only when
    // every window was read, so a failed read never leaves partial counts.
    for (size_t i = 0; i < counts.size(); ++i)
      std::memcpy(static_cast<char*>(h->data) + i * static_cast<size_t>(h->rowStride), &counts[i],
                  sizeof(double));
    return true;
  });
  ydsc_BinFunctionFree(bf);
  if (!counted) {
    ysta_HistogramDelete(h);
    return nullptr;
  }
  return h;
}

void yrga_MaskSetToFalse(Yimg_PixelRect* mask) { fillMask(mask, 0.0); }
void yrga_MaskSetToTrue(Yimg_PixelRect* mask) { fillMask(mask, 1.0); }

const Ymsc_IgnoredValuesToMaskFunction* ymsc_AddressOf_yrga_FeatureIgnoredValuesToMask(void) {
  static constexpr auto table =
      ignoredTable(std::make_integer_sequence<int, sc::pxm::kTypeCount>());
  return table.data();
}

}  // extern "C"
