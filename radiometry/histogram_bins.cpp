// Bin functions and statistics for matching histograms: the default bin
// function of a layer, the statistics of one layer, the statistics read
// with their computed fallback, and new histograms for layers.
#include "matching_internal.hpp"
#include "sc_owners.hpp"
#include "ypmg.h"
#include "ystr.h"

namespace {

// Floating-point layers get 256 bins, or 65536 for any other word of the
// preference (compared ignoring case).
int32_t floatingBins() {
  sc::own::Heap<Ytxt_Text> word(
      ypmg_GetEnumPreference(u"Seamcraft", u"numbins_floating", u"256", nullptr));
  return word && ystr_Eqic(word.get(), u"256") ? 256 : 65536;
}

}  // namespace

extern "C" {

Ydsc_BinFunction* ymos_CreateDefaultBinfunction(Yimg_Layer* layer, void*,
                                                const Ysta_Statistics* stats, void*,
                                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_CreateDefaultBinfunction";
  if (!layer) return e.fail(origin, __LINE__, nullptr, u"Invalid layer!"), nullptr;
  // Integer layers: the platform's own.  (A platform whose layer record
  // carries a member that makes floating-point layers go without bins would
  // return null here; ours has none.)
  if (layer->pixelType < YGDA_F32) {
    Yerr_ErrorReport* cause = nullptr;
    Ydsc_BinFunction* bf = yrga_CreateDefaultBinfunction(layer, nullptr, stats, &cause);
    if (!bf) e.fail(origin, __LINE__, cause, u"yrga_CreateDefaultBinfunction failed");
    return bf;
  }
  // The range of floating-point bins comes from the statistics alone.
  if (!stats)
    return e.fail(origin, __LINE__, nullptr,
                  u"No statistics for the bins of a floating-point layer!"),
           nullptr;
  Ydsc_BinFunction* bf =
      ydsc_BinFunctionCreateLinear(stats->minimum, stats->maximum, floatingBins());
  if (!bf) e.fail(origin, __LINE__, nullptr, u"BinFunctionCreateLinear failed");
  return bf;
}

Ysta_Statistics* ymos_ComputeLayerStats(Yimg_Layer* layer, Ysta_Statistics* stats,
                                        Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_ComputeLayerStats";
  Yerr_ErrorReport* cause = nullptr;
  sc::own::StackStructure one(yimg_LayerStackStructureCreate(1, &cause));
  if (!one) return e.fail(origin, __LINE__, cause, u"Couldn't create layer stack!"), stats;
  one->layers[0] = layer;
  sc::own::AllStats all(yimg_LayerStackAllStatsStackCompute(one.get(), &cause));
  if (!all) return e.fail(origin, __LINE__, cause, u"Failed to compute statistics!"), stats;
  const Ysta_Statistics* first = all->count > 0 ? all->stats[0] : nullptr;
  Ysta_Statistics* copied = first ? ysta_StatisticsCopy(first, stats) : nullptr;
  if (!copied) return e.fail(origin, __LINE__, nullptr, u"Failed to copy stats!"), stats;
  return copied;
}

}  // extern "C"

namespace sc::mtc {

Ysta_Statistics* statisticsWithFallback(Yimg_Layer* layer, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::Owned dropped;
  if (Ysta_Statistics* stored = yimg_StatisticsRead(layer, nullptr, &dropped)) return stored;
  return ymos_ComputeLayerStats(layer, nullptr, e);
}

Ysta_Histogram* newLayerHistogram(Yimg_Layer* layer, bool mosaicBins, const char16_t* origin,
                                  const char16_t* statsMessage, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Statistics stats(statisticsWithFallback(layer, &cause));
  if (!stats) return e.fail(origin, __LINE__, cause, statsMessage), nullptr;
  sc::own::BinFunction bf(
      mosaicBins ? ymos_CreateDefaultBinfunction(layer, nullptr, stats.get(), nullptr, &cause)
                 : yrga_CreateDefaultBinfunction(layer, nullptr, stats.get(), &cause));
  if (!bf) return e.fail(origin, __LINE__, cause, u"CreateBinFunction failed"), nullptr;
  Ysta_Histogram* h = ysta_HistogramCreate(ydsc_BinFunctionNumBins(bf.get()), bf.get());
  if (!h) e.fail(origin, __LINE__, nullptr, u"CreateBinFunction failed");
  return h;
}

void clearCounts(Ysta_Histogram* histogram) {
  if (histogram) ygda_BaseDataSetScalar(histogram, 0.0, 0, 0, nullptr);
}

Ygda_BaseDataStack* prepareLayerStack(Ygda_BaseDataStack* stack, Yimg_LayerStack* layerStack,
                                      const char16_t* origin, sc::yerr::Slot& e) {
  if (stack) {
    // A slot left empty gets a histogram of its layer.
    for (int32_t k = 0; k < stack->count; ++k)
      if (stack->entries[k])
        clearCounts(stack->entries[k]);
      else if (k < layerStack->count &&
               !(stack->entries[k] = newLayerHistogram(layerStack->layers[k], false, origin,
                                                       u"StatisticsRead failed", e)))
        return nullptr;
    return stack;
  }
  Yerr_ErrorReport* cause = nullptr;
  sc::own::DataStack made(ygda_BaseDataStackPtrCreate(layerStack->count, &cause));
  if (!made) return e.fail(origin, __LINE__, cause, u"BaseDataStackPtrCreate failed"), nullptr;
  for (int32_t k = 0; k < layerStack->count; ++k)
    if (!(made->entries[k] =
              newLayerHistogram(layerStack->layers[k], false, origin, u"StatisticsRead failed", e)))
      return nullptr;
  return made.release();
}

}  // namespace sc::mtc
