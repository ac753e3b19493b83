// The library-internal part of histogram and intensity matching
// (ymos_matching.h): the operations the engine and the project reach beside
// the exported ones (layer statistics, copies of the external reference),
// the single-layer gatherers, and the C++ helpers the matching sources
// share: the value-to-bin rule, table lookups, work tiles and the
// statistics with their fallback.  The C functions keep C linkage, as the
// interface they serve, but are not exported.
#ifndef RADIOMETRY_MATCHING_INTERNAL_HPP
#define RADIOMETRY_MATCHING_INTERNAL_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sc_owners.hpp"
#include "yerr.hpp"
#include "ygda.hpp"
#include "ymos_matching.h"
#include "yrga.h"

YPLAT_BEGIN_C

// The statistics of one layer, computed now through a one-layer stack and
// copied into stats (returned) or a new record.  On failure the record
// passed in is returned unchanged (null when none was) with the report.
Ysta_Statistics* ymos_ComputeLayerStats(Yimg_Layer* layer, Ysta_Statistics* stats,
                                        Yerr_ErrorReport** err);

// A deep copy: both flags, the file name and, for bands of at least 1, new
// arrays of bands means and standard deviations (none where the source has
// none).  Null for a null reference or when out of memory.
Ymos_ExtReference* ymos_ExtReferenceCopy(const Ymos_ExtReference* reference, int32_t bands);

// The histogram of one layer inside the active area (file coordinates),
// dodged and balanced: the given histogram with the counts added (it is not
// cleared), or a new one with the platform's default bin function.  Without
// an active area a new whole-layer histogram, the given one untouched.
Ysta_Histogram* ymos_GetHistogramWithActiveArea(Ysta_Histogram* histogram, Yimg_Layer* layer,
                                                const Yaoi_AreaOfInterest* activeArea,
                                                const Ytxt_Text* spectralExcludeFile,
                                                Ymet_MeterInfo* meter, Ymos_CBInfo* cbInfo,
                                                Ymos_IDInfo* idInfo, Yerr_ErrorReport** err);
// The same inside the active area less the exclusion area; without an
// exclusion area what ymos_GetHistogramWithActiveArea gives for a null
// histogram.
Ysta_Histogram* ymos_GetHistogramWithExclude(Ysta_Histogram* histogram, Yimg_Layer* layer,
                                             const Yaoi_AreaOfInterest* activeArea,
                                             const Yaoi_AreaOfInterest* exclusionArea,
                                             const Ytxt_Text* spectralExcludeFile,
                                             Ymet_MeterInfo* meter, Ymos_CBInfo* cbInfo,
                                             Ymos_IDInfo* idInfo, Yerr_ErrorReport** err);

// Adds 1 to the bin of every pixel of the f64 rectangle whose byte in the u8
// mask is set, over columns x rows from the upper-left, each walked by its
// own strides.  Nothing is reported.
void ymos_AccumulateMaskedHistogram(Ysta_Histogram* histogram, const Yimg_PixelRect* pixels,
                                    const Yimg_PixelRect* mask, int32_t columns, int32_t rows,
                                    Yerr_ErrorReport** err);
// The sum of the histogram's counts over its bins (0 without a bin
// function).
double ymos_HistogramCountTotal(const Ysta_Histogram* histogram);

// The two sources of the external reference histograms.
Ygda_BaseDataStack* ymos_GetExternalHistogramStackFromFileX(Ygda_BaseDataStack* stack,
                                                            const Ymos_ExtReference* reference,
                                                            Ymet_MeterInfo* meter,
                                                            Yerr_ErrorReport** err);
Ygda_BaseDataStack* ymos_GetExternalHistogramStackFromParamsX(Ygda_BaseDataStack* stack,
                                                              const Ymos_ExtReference* reference,
                                                              Yimg_LayerStack* referenceStack,
                                                              Yerr_ErrorReport** err);

YPLAT_END_C

namespace sc::mtc {

// ---- Value and bin ----

// Round half away from zero, saturated to [lo, hi]; NaN gives 0 clamped.
inline int64_t roundHalfAway(double v, int64_t lo, int64_t hi) {
  if (std::isnan(v)) return 0 < lo ? lo : (0 > hi ? hi : 0);
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  auto t = static_cast<int64_t>(v);  // toward zero, exact inside the range
  const double frac = v - static_cast<double>(t);
  if (frac >= 0.5)
    ++t;
  else if (frac <= -0.5)
    --t;
  return t;
}

// Bin i stands for the value i, and a value falls into bin round(v), when
// the function is direct from 0 or absent.
inline bool directFrom0(const Ydsc_BinFunction* bf) {
  return !bf || (ydsc_BinFunctionType(bf) == YDSC_DIRECT && ydsc_BinFunctionMinLimit(bf) == 0.0);
}

// The bins of a histogram: those of its bin function, 0 without one.
inline int32_t binCount(const Ygda_BaseData* h) {
  return h && h->binFunction ? ydsc_BinFunctionNumBins(h->binFunction) : 0;
}

// True for an n x 1 f64 table whose rows can be read.
inline bool isTable(const Ygda_BaseData* d) {
  return d && d->pixelType == YGDA_F64 && d->columns >= 1 && d->rows >= 0 &&
         (d->rows == 0 || d->data != nullptr);
}

// The bins of a histogram that its rows can hold: none unless it is a table
// of f64 counts.
inline int32_t usableBins(const Ygda_BaseData* h) {
  if (!isTable(h)) return 0;
  const int32_t n = binCount(h);
  return n < h->rows ? n : h->rows;
}

// The value bin i stands for.
inline double binValue(const Ydsc_BinFunction* bf, int32_t bin) {
  return directFrom0(bf) ? static_cast<double>(bin) : yrga_BinToData(bf, bin);
}

// The bin of a value by the rule above, clamped to [0, bins - 1].
inline int32_t valueBin(const Ydsc_BinFunction* bf, double v, int32_t bins) {
  if (bins < 1) return 0;
  const int64_t b =
      directFrom0(bf) ? roundHalfAway(v, 0, bins - 1) : static_cast<int64_t>(yrga_DataToBin(bf, v));
  return static_cast<int32_t>(b < 0 ? 0 : (b > bins - 1 ? bins - 1 : b));
}

// Element i of an n x 1 table or histogram (f64).
inline double& at(Ygda_BaseData* d, int32_t i) { return sc::ygda::row(d, i)[0]; }
inline double at(const Ygda_BaseData* d, int32_t i) { return sc::ygda::row(d, i)[0]; }

// The bins of count packed values by a direct function from minimum of bins
// bins, as PixelBinner gives them (matching_kernels.cpp).
void directBins(const double* v, int32_t count, double minimum, int32_t bins, int32_t* out);

// The bin of a pixel value for counting: ydsc_BinFunctionApply worked out
// once for a loop over many pixels (a test holds the two equal), clamped to
// the function's bins; 0 without a function.
class PixelBinner {
 public:
  explicit PixelBinner(const Ydsc_BinFunction* bf)
      : n_(bf ? bf->numBins : 0),
        direct_(bf && bf->type == YDSC_DIRECT),
        min_(bf ? bf->minLimit : 0.0),
        width_(bf && bf->numBins > 0 ? (bf->maxLimit - bf->minLimit) / bf->numBins : 0.0) {}

  int32_t operator()(double v) const {
    if (n_ < 1) return 0;
    if (direct_) return clamp(static_cast<double>(roundHalfAway(v - min_, INT32_MIN, INT32_MAX)));
    if (!(width_ > 0)) return 0;
    return clamp(std::floor((v - min_) / width_));
  }

  // The bins of count packed values, the same rule worked without branches:
  // clamping into [0, bins - 1] before rounding (direct) or truncating
  // (linear) gives the bins the rule clamps to, NaN going to 0.
  void bins(const double* v, int32_t count, int32_t* out) const {
    if (n_ < 1 || (!direct_ && !(width_ > 0))) {
      for (int32_t i = 0; i < count; ++i) out[i] = 0;
      return;
    }
    const double top = n_ - 1.0;
    if (direct_) {
      directBins(v, count, min_, n_, out);
    } else {
      for (int32_t i = 0; i < count; ++i) {
        double f = (v[i] - min_) / width_;
        f = f > 0.0 ? f : 0.0;
        f = f < top ? f : top;
        out[i] = static_cast<int32_t>(f);
      }
    }
  }

 private:
  int32_t clamp(double b) const {
    if (!(b > 0)) return 0;  // NaN too
    if (b >= n_ - 1) return n_ - 1;
    return static_cast<int32_t>(b);
  }

  int32_t n_;
  bool direct_;
  double min_, width_;
};

// A match table's lookup: the row round(v) without a bin function, else
// yrga_DataToBin, clamped to the table's rows; worked out once for a loop
// over many pixels (a test holds it to the rule).
class TableLookup {
 public:
  explicit TableLookup(const Ygda_BaseData* table)
      : base_(table ? static_cast<const char*>(table->data) : nullptr),
        stride_(table ? table->rowStride : 0),
        n_(table ? table->rows : 0),
        binned_(table && table->binFunction),
        binner_(table ? table->binFunction : nullptr) {}
  int32_t row(double v) const {
    if (binned_) {
      const int32_t r = binner_(v);
      return r > n_ - 1 ? n_ - 1 : r;
    }
    // Round half away from zero: every value up to 0 (and NaN) rounds to a
    // row at or below 0.
    if (!(v > 0.0)) return 0;
    if (v >= n_ - 1) return n_ - 1;
    const auto t = static_cast<int32_t>(v);
    return t + (v - t >= 0.5 ? 1 : 0);
  }
  double operator()(double v) const { return at(row(v)); }
  double at(int32_t r) const {
    double out;
    std::memcpy(&out, base_ + static_cast<std::ptrdiff_t>(r) * stride_, sizeof out);
    return out;
  }

 private:
  const char* base_;
  std::ptrdiff_t stride_;
  int32_t n_;
  bool binned_;
  PixelBinner binner_;
};

// Every value of a packed row replaced by the value of its row of a table
// without a bin function (values[0 .. n - 1]), as TableLookup does it; with
// hasIgnore, values equal to skip stay.
void lookUpRow(double* v, int32_t count, const double* values, int32_t n, bool hasIgnore,
               double skip);

// ---- Work tiles ----

struct TileSize {
  int32_t width;
  int32_t height;
};

// The base tile grown by the largest whole factor that keeps both sides
// within 1000; a base side above 1000 (or below 1) keeps the base tile.
inline TileSize workTile(int32_t baseWidth, int32_t baseHeight) {
  const int32_t larger = baseWidth > baseHeight ? baseWidth : baseHeight;
  if (baseWidth < 1 || baseHeight < 1 || larger > 1000) return {baseWidth, baseHeight};
  const int32_t k = 1000 / larger;
  return {baseWidth * k, baseHeight * k};
}

// ---- Statistics and new histograms ----

// The layer's stored statistics, or, when there are none, the ones computed
// now; null with the computation's report.
Ysta_Statistics* statisticsWithFallback(Yimg_Layer* layer, Yerr_ErrorReport** err);

// A new zeroed histogram for the layer: statistics with fallback (failure
// statsMessage), the platform's default bin function or, with mosaicBins,
// ymos_CreateDefaultBinfunction (failure "CreateBinFunction failed").  The
// reports are made under origin.
Ysta_Histogram* newLayerHistogram(Yimg_Layer* layer, bool mosaicBins, const char16_t* origin,
                                  const char16_t* statsMessage, sc::yerr::Slot& e);

// Sets every count of the histogram to 0.
void clearCounts(Ysta_Histogram* histogram);

// A stack of one new histogram per layer of the stack (platform bins), or
// the given stack cleared.  Failures are reported under origin.
Ygda_BaseDataStack* prepareLayerStack(Ygda_BaseDataStack* stack, Yimg_LayerStack* layerStack,
                                      const char16_t* origin, sc::yerr::Slot& e);

// ---- The external reference's image file ----

// The file sourceFile opened as a layer stack, with its name list.
struct ReferenceFile {
  sc::own::Names names;
  sc::own::Stack stack;
};

// Opens the reference image file and sets the excluded values of its first
// layer on the whole stack (options 28 and 22); false with a report made
// under origin.
bool openReferenceFile(const Ymos_ExtReference* reference, ReferenceFile& out,
                       const char16_t* origin, sc::yerr::Slot& e);

}  // namespace sc::mtc

#endif
