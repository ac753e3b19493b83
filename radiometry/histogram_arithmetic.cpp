// Arithmetic on histograms: masked counting of pixel rectangles, count
// totals, merging histograms of different bins, and carrying histograms
// through match tables into a reference's bins.
#include <algorithm>
#include <cstring>

#include "matching_internal.hpp"
#include "sc_owners.hpp"

namespace {

using sc::mtc::at;
using sc::mtc::binCount;
using sc::mtc::usableBins;

// The bins of a carry's target: its bin function's, or its rows without one
// (a match table used as the reference).
int32_t targetBins(const Ygda_BaseData* d) {
  if (!d) return 0;
  return d->binFunction ? std::min(ydsc_BinFunctionNumBins(d->binFunction), d->rows) : d->rows;
}

}  // namespace

extern "C" {

void ymos_AccumulateMaskedHistogram(Ysta_Histogram* histogram, const Yimg_PixelRect* pixels,
                                    const Yimg_PixelRect* mask, int32_t columns, int32_t rows,
                                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!histogram || !pixels || !mask || !pixels->data || !mask->data ||
      pixels->pixelType != YGDA_F64 || usableBins(histogram) < 1)
    return;
  columns = std::min({columns, pixels->columns, mask->columns});
  rows = std::min({rows, pixels->rows, mask->rows});
  // Counting by ydsc_BinFunctionApply's rule, worked out once.
  const sc::mtc::PixelBinner bin(histogram->binFunction);
  const int32_t n = usableBins(histogram);
  char* counts = static_cast<char*>(histogram->data);
  const std::ptrdiff_t countStride = histogram->rowStride;
  for (int32_t r = 0; r < rows; ++r) {
    const char* p =
        static_cast<const char*>(pixels->data) + static_cast<std::ptrdiff_t>(r) * pixels->rowStride;
    const auto* m =
        static_cast<const uint8_t*>(mask->data) + static_cast<std::ptrdiff_t>(r) * mask->rowStride;
    for (int32_t c = 0; c < columns; ++c) {
      if (!m[static_cast<std::ptrdiff_t>(c) * mask->elementStride]) continue;
      double v;
      std::memcpy(&v, p + static_cast<std::ptrdiff_t>(c) * pixels->elementStride, sizeof v);
      const int32_t b = std::min(bin(v), n - 1);
      *reinterpret_cast<double*>(counts + b * countStride) += 1.0;
    }
  }
}

double ymos_HistogramCountTotal(const Ysta_Histogram* histogram) {
  double total = 0.0;
  for (int32_t i = 0, n = usableBins(histogram); i < n; ++i) total += at(histogram, i);
  return total;
}

Ysta_Histogram* ymos_HistogramMerge(Ysta_Histogram* target, const Ysta_Histogram* source,
                                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_HistogramMerge";
  if (!source) return target;
  if (!target) {
    Ysta_Histogram* copy = ysta_HistogramCopy(source, nullptr);
    if (!copy) e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return copy;
  }
  // The histogram with more bins receives the other's counts.
  Ysta_Histogram* result = target;
  const Ysta_Histogram* adding = source;
  sc::own::Histogram oldTarget;
  if (binCount(target) < binCount(source)) {
    result = ysta_HistogramCopy(source, nullptr);
    if (!result) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    oldTarget.reset(target);
    adding = target;
  }
  const int32_t n = usableBins(adding), bins = usableBins(result);
  for (int32_t i = 0; i < n; ++i) {
    const double count = at(adding, i);
    if (!(count > 0.0)) continue;
    const double value = sc::mtc::binValue(adding->binFunction, i);
    at(result, sc::mtc::valueBin(result->binFunction, value, bins)) += count;
  }
  return result;
}

Ysta_Histogram* ymos_TransHistogramByMatchTable(Ysta_Histogram* out,
                                                const Ysta_Histogram* histogram,
                                                const Ygda_BaseData* table,
                                                const Ygda_BaseData* reference,
                                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_TransHistogramByMatchTable";
  if (!histogram) return nullptr;
  if (!sc::mtc::isTable(table) || table->rows < 1 || !reference) {
    Ysta_Histogram* copy = ysta_HistogramCopy(histogram, out);
    if (!copy) e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return copy;
  }
  // The target bins are the reference's; a reference without a bin function
  // (an identity table of direct bins) gets a direct one from 0.
  const Ydsc_BinFunction* targetBf = reference->binFunction;
  Ysta_Histogram* result = out;
  if (result) {
    sc::mtc::clearCounts(result);
  } else {
    const int32_t m = targetBins(reference);
    sc::own::BinFunction direct(targetBf ? nullptr : ydsc_BinFunctionCreateDirect(0.0, m));
    if (m < 1 || !(targetBf || direct) ||
        !(result = ysta_HistogramCreate(m, targetBf ? targetBf : direct.get())))
      return e.fail(origin, __LINE__, nullptr, u"The reference has no bins to carry into!"),
             nullptr;
  }
  const int32_t bins = targetBins(result), n = usableBins(histogram), rows = table->rows;
  if (bins < 1) return result;
  for (int32_t i = 0; i < n; ++i) {
    const double v = at(table, std::min(i, rows - 1));
    at(result, sc::mtc::valueBin(targetBf, v, bins)) += at(histogram, i);
  }
  return result;
}

Ygda_BaseDataStack* ymos_TransHistogramsByMatchTables(Ygda_BaseDataStack* out,
                                                      const Ygda_BaseDataStack* histograms,
                                                      const Ymos_MatchTables* tables,
                                                      const Ymos_MatchTables* reference,
                                                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_TransHistogramsByMatchTables";
  if (!histograms) return out;
  const int32_t n = histograms->count;
  sc::own::DataStack result(out);
  if (result && result->count < n) result.reset();
  if (!result) {
    Yerr_ErrorReport* cause = nullptr;
    result.reset(ygda_BaseDataStackPtrCreate(n, &cause));
    if (!result) return e.fail(origin, __LINE__, cause, u"BaseDataStackPtrCreate failed"), nullptr;
  }
  for (int32_t b = 0; b < n; ++b) {
    const Ysta_Histogram* h = histograms->entries[b];
    Ysta_Histogram*& slot = result->entries[b];
    if (!h) continue;
    // A band beyond either table stack is copied, as without tables.
    const bool carry = tables && reference && b < tables->count && b < reference->count;
    Yerr_ErrorReport* cause = nullptr;
    Ysta_Histogram* made = carry ? ymos_TransHistogramByMatchTable(slot, h, tables->entries[b],
                                                                   reference->entries[b], &cause)
                                 : ysta_HistogramCopy(h, slot);
    if (!made) return e.fail(origin, __LINE__, cause, u"Couldn't carry band %d!", b + 1), nullptr;
    slot = made;
  }
  return result.release();
}

void ymos_HistogramStackDelete(Ygda_BaseDataStack* stack) { ygda_BaseDataStackDelete(stack); }

}  // extern "C"
