// Histograms of whole layers inside an active area, or inside an active
// area less an exclusion area, on dodged and colour-balanced pixels, and the
// histogram stack of a layer stack gathered layer by layer.
#include "aoi_masks_internal.hpp"
#include "histogram_tiles.hpp"

namespace {

// One layer's histogram inside the AOI (file coordinates), the counts added
// to histogram (or a new one).  A given histogram stays the caller's on
// failure; only one made here is freed.
Ysta_Histogram* gatherLayer(Ysta_Histogram* histogram, Yimg_Layer* layer,
                            const Yaoi_AreaOfInterest* area, const Ytxt_Text* spectralExcludeFile,
                            Ymet_MeterInfo* meter, Ymos_CBInfo* cbInfo, Ymos_IDInfo* idInfo,
                            const char16_t* origin, sc::yerr::Slot& e) {
  // made stays empty for a given histogram, so the error returns below free nothing of the
  // caller's. The counts of a given histogram are not cleared here: a caller that wants to start
  // from 0 has to clear them first.
  sc::own::Histogram made;
  if (!histogram) {
    made.reset(sc::mtc::newLayerHistogram(layer, false, origin, u"Couldn't get layer stats!", e));
    if (!made) return nullptr;
    histogram = made.get();
  }
  sc::mtc::TileSource src;
  src.layers = {layer};
  // One layer and one balancing entry, kept at the same index. The entry may be null when the
  // caller has no balancing for this layer.
  src.cbInfos = {cbInfo};
  src.dodging = idInfo;
  src.columns = layer->width;
  src.rows = layer->height;
  // The tile size is worked out from the layer's own block size, not from the 64 by 64 limit used
  // for intensities.
  src.tile = sc::mtc::workTile(layer->blockWidth, layer->blockHeight);

  sc::own::Layer spectral;
  if (spectralExcludeFile) {
    spectral = sc::mtc::openSpectralLayer(spectralExcludeFile, origin, e);
    // A spectral layer that cannot be opened ends the work with null here, where intensity() would
    // return the prepared histogram.
    if (!spectral) return nullptr;
    src.spectral = spectral.get();
  }
  sc::mtc::AreaMask mask;
  Yerr_ErrorReport* cause = nullptr;
  // The null layer argument means that the area is already in file coordinates. The mask is loaded
  // for whatever area comes in, with no shortcut for a missing one.
  if (!mask.load(area, nullptr, &cause))
    return e.fail(origin, __LINE__, cause, u"Failed to load AOI raster layer!"), nullptr;
  src.area = mask.layer();

  sc::mtc::TileLoop loop;
  if (!loop.prepare(src, origin, e)) return nullptr;
  // The tiles together cover 0 to 100 percent of the range the meter is set to.
  // ymos_GetHistogramStack narrows that range for each layer, so this code need not know how many
  // layers there are.
  const double step = 100.0 / sc::mtc::tileCount(src.columns, src.rows, src.tile);
  double percent = 0.0;
  const bool done = loop.run(
      [&](const sc::mtc::Tile& t) {
        // The counts of each tile are added to those already there, so the histogram is complete
        // only after the last tile.
        ymos_AccumulateMaskedHistogram(histogram, t.pixels[0], t.mask, t.columns, t.rows, nullptr);
        if (meter) ymet_MeterInfoPrint(meter, percent += step, nullptr);
        return true;
      },
      origin, e);
  if (!done) return nullptr;
  // Success: a new histogram passes to the caller. With a given one made is empty and this does
  // nothing.
  made.release();
  return histogram;
}

}  // namespace

extern "C" {

Ysta_Histogram* ymos_GetHistogramWithActiveArea(Ysta_Histogram* histogram, Yimg_Layer* layer,
                                                const Yaoi_AreaOfInterest* activeArea,
                                                const Ytxt_Text* spectralExcludeFile,
                                                Ymet_MeterInfo* meter, Ymos_CBInfo* cbInfo,
                                                Ymos_IDInfo* idInfo, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetHistogramWithActiveArea";
  return sc::yerr::guard(
      origin, e, static_cast<Ysta_Histogram*>(nullptr), [&]() -> Ysta_Histogram* {
        if (!layer) return e.fail(origin, __LINE__, nullptr, u"Invalid layer!"), nullptr;
        if (!activeArea) {
          // The whole layer, as the platform counts it.
          Yerr_ErrorReport* cause = nullptr;
          // The result is a new histogram and the given one is neither filled nor freed. A caller
          // that passed one in must compare the two pointers and decide which to keep. The
          // spectral file, balancing and dodging have no part in this count.
          Ysta_Histogram* whole =
              yrga_FeatureSingleRasterHistogram(layer, nullptr, nullptr, meter, &cause);
          if (!whole) e.fail(origin, __LINE__, cause, u"Failed to get histogram!");
          return whole;
        }
        return gatherLayer(histogram, layer, activeArea, spectralExcludeFile, meter, cbInfo, idInfo,
                           origin, e);
      });
}

Ysta_Histogram* ymos_GetHistogramWithExclude(Ysta_Histogram* histogram, Yimg_Layer* layer,
                                             const Yaoi_AreaOfInterest* activeArea,
                                             const Yaoi_AreaOfInterest* exclusionArea,
                                             const Ytxt_Text* spectralExcludeFile,
                                             Ymet_MeterInfo* meter, Ymos_CBInfo* cbInfo,
                                             Ymos_IDInfo* idInfo, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetHistogramWithExclude";
  return sc::yerr::guard(
      origin, e, static_cast<Ysta_Histogram*>(nullptr), [&]() -> Ysta_Histogram* {
        if (!layer) return e.fail(origin, __LINE__, nullptr, u"Invalid layer!"), nullptr;
        Yerr_ErrorReport* cause = nullptr;
        if (!exclusionArea) {
          // Null is passed in place of the given histogram, so without an exclusion area the
          // result is a new one even when an active area is set.
          Ysta_Histogram* h = ymos_GetHistogramWithActiveArea(
              nullptr, layer, activeArea, spectralExcludeFile, meter, cbInfo, idInfo, &cause);
          if (!h) e.fail(origin, __LINE__, cause, u"Failed to get histogram!");
          return h;
        }
        // Active area less exclusion area, as one area that gatherLayer can load like any other.
        // cut owns it until the counting is done.
        sc::own::Aoi cut(ymos_AoiCut(activeArea, exclusionArea, yint_GetInit(), &cause));
        yerr_DeleteErrorReport(cause);
        return gatherLayer(histogram, layer, cut.get(), spectralExcludeFile, meter, cbInfo, idInfo,
                           origin, e);
      });
}

Ygda_BaseDataStack* ymos_GetHistogramStack(Ygda_BaseDataStack* stack, Yimg_LayerStack* layerStack,
                                           const Yaoi_AreaOfInterest* activeArea,
                                           const Yaoi_AreaOfInterest* exclusionArea,
                                           const Ytxt_Text* spectralExcludeFile,
                                           Ymet_MeterInfo* meter, Ymos_CBInfo** cbInfos,
                                           Ymos_IDInfo* idInfo, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetHistogramStack";
  // The stack is freed on every failure, a given one too.
  sc::own::DataStack result(stack);
  return sc::yerr::guard(
      origin, e, static_cast<Ygda_BaseDataStack*>(nullptr), [&]() -> Ygda_BaseDataStack* {
        if (!layerStack || layerStack->count < 1)
          return e.fail(origin, __LINE__, nullptr, u"Invalid layer stack!"), nullptr;
        const int32_t n = layerStack->count;
        // A stack with too few slots is freed and replaced by a new one, so the caller must go on
        // with the returned pointer and drop its own. A stack with more slots than layers is kept,
        // and its extra histograms stay at 0.
        if (result && result->count < n) result.reset();
        if (result) {
          // Kept with its bins; the counts start again from 0.
          for (int32_t k = 0; k < result->count; ++k) sc::mtc::clearCounts(result->entries[k]);
        } else {
          Yerr_ErrorReport* cause = nullptr;
          result.reset(ygda_BaseDataStackPtrCreate(n, &cause));
          if (!result)
            return e.fail(origin, __LINE__, cause, u"BaseDataStackPtrCreate failed"), nullptr;
          // New entries get the mosaic's default bins, which give a floating-point layer 256 or
          // 65536 linear bins between its minimum and maximum. On failure the half-filled stack is
          // freed by result.
          for (int32_t k = 0; k < n; ++k)
            if (!(result->entries[k] = sc::mtc::newLayerHistogram(
                      layerStack->layers[k], true, origin, u"StatisticsRead failed", e)))
              return nullptr;
        }
        double from = 0.0, to = 100.0;
        if (meter) ymet_MeterInfoGetRange(meter, &from, &to);
        // The meter's present range is divided among the layers. With a range of 20 to 80 and
        // three layers the share is 20, and the second layer runs from 40 to 60.
        const double share = (to - from) / n;
        for (int32_t k = 0; k < n; ++k) {
          if (meter) ymet_MeterInfoSet(meter, from + k * share, from + (k + 1) * share);
          // A reference to the slot, not a copy of the pointer, so that the assignment at the end
          // of the loop changes the stack itself.
          Ysta_Histogram*& entry = result->entries[k];
          Ymos_CBInfo* cb = cbInfos ? cbInfos[k] : nullptr;
          Yerr_ErrorReport* cause = nullptr;
          Ysta_Histogram* h =
              exclusionArea
                  ? ymos_GetHistogramWithExclude(entry, layerStack->layers[k], activeArea,
                                                 exclusionArea, spectralExcludeFile, meter, cb,
                                                 idInfo, &cause)
                  : ymos_GetHistogramWithActiveArea(entry, layerStack->layers[k], activeArea,
                                                    spectralExcludeFile, meter, cb, idInfo, &cause);
          // The slot still holds its old histogram at this point, so result frees it once, along
          // with the rest of the stack.
          if (!h)
            return e.fail(origin, __LINE__, cause,
                          exclusionArea ? u"ymos_GetHistogramWithExclude failed"
                                        : u"ymos_GetHistogramWithActiveArea failed"),
                   nullptr;
          // A whole-layer histogram comes new: it takes the entry's place.
          if (h != entry) ysta_HistogramDelete(entry);
          entry = h;
        }
        return result.release();
      });
}

}  // extern "C"
