// Histogram stacks inside overlap polygons: the polygon carried into the
// image (by the first polynomial of its pair, or by its transform), its
// pixel box read in tiles with one mask shared by all layers, inside the
// active area less the exclusion area.
#include "aoi_masks_internal.hpp"
#include "histogram_tiles.hpp"
#include "matching_work.hpp"

namespace {

// The carrier of the polygon, and of the AOIs of the first generation.
struct Carrier {
  const Yfga_Polynomial* polynomial;  // first generation: AOIs in map coordinates
  const Yxfr_XForm* transform;        // X: AOIs in file coordinates
};

Ygda_BaseDataStack* stackInPolygon(Ygda_BaseDataStack* stack, Yimg_LayerStack* layerStack,
                                   const Ymos_Polygon* polygon, Carrier carrier, bool mapAois,
                                   const Yaoi_AreaOfInterest* activeArea,
                                   const Yaoi_AreaOfInterest* exclusionArea,
                                   const Ytxt_Text* spectralExcludeFile, Ymet_MeterInfo* meter,
                                   Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo,
                                   const char16_t* origin, sc::yerr::Slot& e) {
  // The stack is freed on every failure that returns null, a given one too.
  sc::own::DataStack result(stack);
  if (!layerStack || layerStack->count < 1 || !layerStack->layers[0])
    return e.fail(origin, __LINE__, nullptr, u"Invalid layer stack!"), nullptr;
  const int32_t n = layerStack->count;
  if (result && result->count < n) result.reset();
  Yerr_ErrorReport* cause = nullptr;
  if (!polygon) {
    // The whole image; the first generation's areas carried into its file
    // coordinates first.
    sc::mtc::FileAreas areas;
    if (mapAois && !sc::mtc::carryAreas(carrier.polynomial, activeArea, exclusionArea,
                                        layerStack->layers[0], areas, origin, e))
      return nullptr;
    Ygda_BaseDataStack* whole =
        ymos_GetHistogramStack(result.release(), layerStack, mapAois ? areas.active : activeArea,
                               mapAois ? areas.exclusion : exclusionArea, spectralExcludeFile,
                               meter, cbInfos, idInfo, &cause);
    if (!whole) e.fail(origin, __LINE__, cause, u"HistogramStackCreate failed");
    return whole;
  }

  Yimg_Layer* first = layerStack->layers[0];
  sc::own::Block block =
      sc::mtc::carryPolygon(polygon, carrier.polynomial, carrier.transform, origin, e);
  if (!block) return nullptr;
  const sc::mtc::Box box = sc::mtc::polygonBox(block.get(), first->width, first->height);
  if (result) {
    if (!sc::mtc::prepareLayerStack(result.get(), layerStack, origin, e)) return nullptr;
  } else {
    result.reset(sc::mtc::prepareLayerStack(nullptr, layerStack, origin, e));
    if (!result) return nullptr;
  }
  // A polygon outside the image covers no pixel.
  if (box.columns < 1 || box.rows < 1) return result.release();

  sc::mtc::TileSource src;
  src.layers.assign(layerStack->layers, layerStack->layers + n);
  if (cbInfos) src.cbInfos.assign(cbInfos, cbInfos + n);
  src.dodging = idInfo;
  src.column = box.column;
  src.row = box.row;
  src.columns = box.columns;
  src.rows = box.rows;
  src.tile = sc::mtc::workTile(std::min(64, box.columns), std::min(64, box.rows));
  src.polygon = block.get();

  const sc::mtc::Option27Guard option27(first);
  // The spectral layer and the area mask: when either cannot be opened the
  // stack goes back as prepared, with the report.
  sc::own::Layer spectral;
  if (spectralExcludeFile) {
    spectral = sc::mtc::openSpectralLayer(spectralExcludeFile, origin, e);
    if (!spectral) return result.release();
    src.spectral = spectral.get();
  }
  sc::own::Aoi cut(ymos_AoiCut(activeArea, exclusionArea, yint_GetInit(), &cause));
  yerr_DeleteErrorReport(cause);
  cause = nullptr;
  sc::mtc::AreaMask mask;
  if (!mask.load(cut.get(), mapAois ? first : nullptr, &cause))
    return e.fail(origin, __LINE__, cause, u"Couldn't create raster AOI!"), result.release();
  src.area = mask.layer();

  sc::mtc::TileLoop loop;
  if (!loop.prepare(src, origin, e)) return nullptr;
  if (meter) ymet_MeterInfoPrint(meter, 0.0, nullptr);
  const double step =
      100.0 / (static_cast<double>(sc::mtc::tileCount(box.columns, box.rows, src.tile)) * n);
  double percent = 0.0;
  const bool done = loop.run(
      [&](const sc::mtc::Tile& t) {
        for (int32_t k = 0; k < n; ++k) {
          ymos_AccumulateMaskedHistogram(result->entries[k], t.pixels[k], t.mask, t.columns, t.rows,
                                         nullptr);
          if (meter) ymet_MeterInfoPrint(meter, percent += step, nullptr);
        }
        return true;
      },
      origin, e);
  return done ? result.release() : nullptr;
}

}  // namespace

extern "C" {

Ygda_BaseDataStack* ymos_GetHistogramStackInPolygon(
    Ygda_BaseDataStack* stack, Yimg_LayerStack* layerStack, const Ymos_Polygon* polygon,
    const Yfga_Polynomial* polynomial, const Yaoi_AreaOfInterest* activeArea,
    const Yaoi_AreaOfInterest* exclusionArea, const Ytxt_Text* spectralExcludeFile,
    Ymet_MeterInfo* meter, Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetHistogramStackInPolygon";
  return sc::yerr::guard(origin, e, static_cast<Ygda_BaseDataStack*>(nullptr), [&] {
    return stackInPolygon(stack, layerStack, polygon, {polynomial, nullptr}, true, activeArea,
                          exclusionArea, spectralExcludeFile, meter, cbInfos, idInfo, origin, e);
  });
}

Ygda_BaseDataStack* ymos_GetHistogramStackInPolygonX(
    Ygda_BaseDataStack* stack, Yimg_LayerStack* layerStack, const Ymos_Polygon* polygon,
    const Yxfr_XForm* transform, const Yaoi_AreaOfInterest* activeArea,
    const Yaoi_AreaOfInterest* exclusionArea, const Ytxt_Text* spectralExcludeFile,
    Ymet_MeterInfo* meter, Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetHistogramStackInPolygonX";
  return sc::yerr::guard(origin, e, static_cast<Ygda_BaseDataStack*>(nullptr), [&] {
    return stackInPolygon(stack, layerStack, polygon, {nullptr, transform}, false, activeArea,
                          exclusionArea, spectralExcludeFile, meter, cbInfos, idInfo, origin, e);
  });
}

}  // extern "C"
