// The match table of two histograms: each source bin goes to the reference
// value of the same rank, found by one forward walk over both cumulative
// distributions.
#include <cmath>

#include "matching_internal.hpp"
#include "sc_owners.hpp"

namespace {

using sc::mtc::at;
using sc::mtc::usableBins;

}  // namespace

extern "C" {

Ygda_BaseData* ymos_HistogramMatch(Ygda_BaseData* table, const Ysta_Histogram* reference,
                                   const Ysta_Histogram* source, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_HistogramMatch";
  if (!sc::mtc::isTable(source))
    return e.fail(origin, __LINE__, nullptr, u"Invalid source histogram!"), nullptr;
  const int32_t n = usableBins(source);
  const Ydsc_BinFunction* bS = source->binFunction;

  // The table: the caller's, which must hold a row for every source bin, or
  // a new one of n rows.
  sc::own::Data made;
  if (table) {
    if (!sc::mtc::isTable(table) || table->rows < n)
      return e.fail(origin, __LINE__, nullptr,
                    u"The match table holds %d rows for a source of %d bins!",
                    sc::mtc::isTable(table) ? table->rows : 0, n),
             nullptr;
  } else {
    Yerr_ErrorReport* cause = nullptr;
    made.reset(ygda_BaseDataCreate(n, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, &cause));
    if (!made) return e.fail(origin, __LINE__, cause, u"TableCreate Failed"), nullptr;
    table = made.get();
  }

  if (!reference) {
    // Identity: each bin's own value.
    for (int32_t i = 0; i < n; ++i) at(table, i) = sc::mtc::binValue(bS, i);
  } else {
    const int32_t m = usableBins(reference);
    if (m < 1)
      return e.fail(origin, __LINE__, nullptr, u"The reference histogram has no bins!"), nullptr;
    const Ydsc_BinFunction* bR = reference->binFunction;
    double totalS = 0.0, totalR = 0.0;
    for (int32_t i = 0; i < n; ++i) totalS += at(source, i);
    for (int32_t j = 0; j < m; ++j) totalR += at(reference, j);
    if (totalR == 0.0) {
      // A reference without counts never lets the walk move on: every bin
      // goes to its bin 0 (the scale below would divide by 0).
      const double first = sc::mtc::binValue(bR, 0);
      for (int32_t i = 0; i < n; ++i) at(table, i) = first;
    } else {
      sc::own::Heap<double> counts(
          static_cast<double*>(ymsc_HeapCalloc(static_cast<size_t>(m), sizeof(double))));
      if (!counts) return e.fail(origin, __LINE__, nullptr, u"Cannot create space"), nullptr;
      double* c = counts.get();
      // The reference scaled to the source's total when they differ by 1 or
      // more.
      const double scale = std::fabs(totalS - totalR) >= 1.0 ? totalS / totalR : 1.0;
      for (int32_t j = 0; j < m; ++j) c[j] = at(reference, j) * scale;
      // The walk: row i names the lowest reference bin whose cumulative count
      // reaches the source's at the middle of bin i; it moves on only on
      // strictly greater, so a tie stays in the lower bin.
      int32_t k = 1;
      double cumR = c[0], cumS = 0.0;
      for (int32_t i = 0; i < n; ++i) {
        const double half = at(source, i) * 0.5;
        cumS += half;
        while (cumS > cumR && k < m) cumR += c[k++];
        cumS += half;
        at(table, i) = sc::mtc::binValue(bR, k - 1);
      }
    }
  }

  // The table looks values up through the source's bins unless they are
  // direct from 0.
  if (bS && !sc::mtc::directFrom0(bS)) {
    Ydsc_BinFunction* copy = ydsc_BinFunctionCopy(bS);
    if (!copy) return e.fail(origin, __LINE__, nullptr, u"BinFunctionCopy Failed"), nullptr;
    ydsc_BinFunctionFree(table->binFunction);
    table->binFunction = copy;
  }
  made.release();
  return table;
}

}  // extern "C"
