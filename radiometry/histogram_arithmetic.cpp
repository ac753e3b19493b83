// Arithmetic on histograms: masked counting of pixel rectangles, count
// totals, merging histograms of different bins, and carrying histograms
// through match tables into a reference's bins.
#include <algorithm>
#include <cstring>
#include <vector>

#include "matching_internal.hpp"
#include "sc_owners.hpp"

namespace {

using sc::mtc::at;
using sc::mtc::binCount;
using sc::mtc::usableBins;

// The bins of a carry's target: its bin function's, or its rows without one
// (a match table used as the reference).
int32_t targetBins(const Ygda_BaseData* d) {
  // Anything that is not a table counts as having no bins, which callers treat as nothing to carry
  // into. The smaller of the two counts is taken so that a bin index never runs past the rows.
  if (!sc::mtc::isTable(d)) return 0;
  return d->binFunction ? std::min(ydsc_BinFunctionNumBins(d->binFunction), d->rows) : d->rows;
}

}  // namespace

extern "C" {

// Adds to the counts already present, so several rectangles can be gathered by repeated calls. A
// pixel counts where its mask byte is not zero. Missing data, pixels other than F64 or a histogram
// without bins leave the histogram unchanged, with no error.
void ymos_AccumulateMaskedHistogram(Ysta_Histogram* histogram, const Yimg_PixelRect* pixels,
                                    const Yimg_PixelRect* mask, int32_t columns, int32_t rows,
                                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!histogram || !pixels || !mask || !pixels->data || !mask->data ||
      pixels->pixelType != YGDA_F64 || usableBins(histogram) < 1)
    return;
  // The area is cut down to what both rectangles cover, so neither is read past its end.
  columns = std::min({columns, pixels->columns, mask->columns});
  rows = std::min({rows, pixels->rows, mask->rows});
  if (columns < 1 || rows < 1) return;
  // Counting by ydsc_BinFunctionApply's rule, worked out once: a row's bins
  // first (masked pixels to a spare bin n), then integer counts, kept in
  // four interleaved sets for small histograms so that runs of one value
  // do not wait on each other; the counts are added to the histogram at
  // the end, which gives the sums that adding 1.0 per pixel gives.
  const sc::mtc::PixelBinner binner(histogram->binFunction);
  const int32_t n = usableBins(histogram);
  const int32_t sets = n <= 4096 ? 4 : 1;
  // One slot more than there are bins: slot n of each set collects the masked pixels and is left
  // out of the final sums.
  const size_t span = static_cast<size_t>(n) + 1;
  std::vector<uint64_t> counts(span * static_cast<size_t>(sets), 0);
  std::vector<int32_t> bins(static_cast<size_t>(columns));
  // Left empty when the doubles already lie side by side; the row loop uses that emptiness to tell
  // whether a row has to be gathered first.
  std::vector<double> packed(
      pixels->elementStride == sizeof(double) ? 0 : static_cast<size_t>(columns));
  for (int32_t r = 0; r < rows; ++r) {
    const char* p =
        static_cast<const char*>(pixels->data) + static_cast<std::ptrdiff_t>(r) * pixels->rowStride;
    const auto* m =
        static_cast<const uint8_t*>(mask->data) + static_cast<std::ptrdiff_t>(r) * mask->rowStride;
    const double* v = reinterpret_cast<const double*>(p);
    if (!packed.empty()) {
      // Copies one value per stride into a dense row, since the binner takes consecutive doubles.
      // memcpy also copes with values that are not aligned for a double.
      for (int32_t c = 0; c < columns; ++c)
        std::memcpy(&packed[static_cast<size_t>(c)],
                    p + static_cast<std::ptrdiff_t>(c) * pixels->elementStride, sizeof(double));
      v = packed.data();
    }
    // Bins the whole row, masked pixels included; their results are replaced by n just below.
    binner.bins(v, columns, bins.data());
    const std::ptrdiff_t ms = mask->elementStride;
    int32_t* b = bins.data();
    // A mask of adjacent bytes gets its own loop without the multiplication. The choice between
    // bin and n is written as a value and not as a jump, which leaves the compiler free to
    // vectorise it.
    if (ms == 1) {
      for (int32_t c = 0; c < columns; ++c) b[c] = m[c] ? b[c] : n;
    } else {
      for (int32_t c = 0; c < columns; ++c) b[c] = m[c * ms] ? b[c] : n;
    }
    if (sets == 4) {
      int32_t c = 0;
      // Neighbouring pixels go to different sets. With 10 columns, two rounds handle columns 0 to
      // 7, and the loop after this one puts 8 and 9 into set 0.
      for (; c + 4 <= columns; c += 4) {
        ++counts[static_cast<size_t>(bins[static_cast<size_t>(c)])];
        ++counts[span + static_cast<size_t>(bins[static_cast<size_t>(c + 1)])];
        ++counts[2 * span + static_cast<size_t>(bins[static_cast<size_t>(c + 2)])];
        ++counts[3 * span + static_cast<size_t>(bins[static_cast<size_t>(c + 3)])];
      }
      for (; c < columns; ++c) ++counts[static_cast<size_t>(bins[static_cast<size_t>(c)])];
    } else {
      for (int32_t c = 0; c < columns; ++c)
        ++counts[static_cast<size_t>(bins[static_cast<size_t>(c)])];
    }
  }
  // Stops before n, so the spare slots are dropped. Bin b is the sum of counts[b], counts[span +
  // b] and so on over the sets.
  for (int32_t b = 0; b < n; ++b) {
    uint64_t total = 0;
    for (int32_t k = 0; k < sets; ++k)
      total += counts[static_cast<size_t>(k) * span + static_cast<size_t>(b)];
    if (total) at(histogram, b) += static_cast<double>(total);
  }
}

double ymos_HistogramCountTotal(const Ysta_Histogram* histogram) {
  double total = 0.0;
  for (int32_t i = 0, n = usableBins(histogram); i < n; ++i) total += at(histogram, i);
  return total;
}

// The caller must go on with the returned pointer: it is the target itself, a copy of the source
// when there was no target, or a larger histogram that replaces the target. The source is not
// changed. If the copy fails, the result is null and the target still belongs to the caller.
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
  // With 64 bins in the target and 256 in the source, a copy of the source receives the target's
  // counts. At equal sizes the target is kept.
  if (binCount(target) < binCount(source)) {
    result = ysta_HistogramCopy(source, nullptr);
    if (!result) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    // Takes the target over only after the copy has succeeded. It must live until the function
    // returns, because the loop still reads it through adding.
    oldTarget.reset(target);
    adding = target;
  }
  const int32_t n = usableBins(adding), bins = usableBins(result);
  for (int32_t i = 0; i < n; ++i) {
    const double count = at(adding, i);
    // Written as a negation so that a NaN count is skipped too.
    if (!(count > 0.0)) continue;
    // The count moves as a whole to the bin that holds this bin's value. Nothing is spread over
    // neighbours, so going from few bins to many can leave gaps between filled ones.
    const double value = sc::mtc::binValue(adding->binFunction, i);
    at(result, sc::mtc::valueBin(result->binFunction, value, bins)) += count;
  }
  return result;
}

// Each bin's count moves to the bin where the table's value for it falls, so the total is kept.
// Without a usable table or a reference the histogram is copied unchanged.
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
    // Clears the result before anything is read from histogram, so out must be a different object.
    // Its bins are expected to match the reference's, as the values are placed with the
    // reference's bin function.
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
    // Bins beyond the table use its last row: with 256 rows, bin 300 takes the value of row 255.
    const double v = at(table, std::min(i, rows - 1));
    // If the table gives 37 for bin 10, the count of bin 10 is added to the bin that holds 37.
    // Several bins may land on the same one, hence the addition.
    at(result, sc::mtc::valueBin(targetBf, v, bins)) += at(histogram, i);
  }
  return result;
}

// Takes ownership of out once histograms is known to be present. A stack that is too small is
// released and replaced, and a failure releases the whole result, so afterwards only the returned
// pointer may be used.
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
    // An empty entry leaves its slot as it is, so a reused stack keeps the histogram it had there.
    if (!h) continue;
    // A band beyond either table stack is copied, as without tables.
    const bool carry = tables && reference && b < tables->count && b < reference->count;
    Yerr_ErrorReport* cause = nullptr;
    Ysta_Histogram* made = carry ? ymos_TransHistogramByMatchTable(slot, h, tables->entries[b],
                                                                   reference->entries[b], &cause)
                                 : ysta_HistogramCopy(h, slot);
    if (!made) return e.fail(origin, __LINE__, cause, u"Couldn't carry band %d!", b + 1), nullptr;
    // On failure the slot is not overwritten, so what it held is still released with the stack.
    slot = made;
  }
  return result.release();
}

void ymos_HistogramStackDelete(Ygda_BaseDataStack* stack) { ygda_BaseDataStackDelete(stack); }

}  // extern "C"
