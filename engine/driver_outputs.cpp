// The outputs of a mosaic run, each in turn: checks before any file is made,
// the grid and the area corners, creation under the "tiff" preferences, the
// georeference, the stitch operation, statistics and pyramid options, the
// close, the colour table and class names of a thematic reference, and the
// statistics gathered for common contrast tables.  Then the finishing:
// common contrast tables, closing of the inputs, removal of the terrain
// models this run made.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

#include "driver_outputs_internal.hpp"
#include "matching_internal.hpp"
#include "request_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "yfio.h"
#include "ymos_overlay.h"
#include "ymos_polyline.h"
#include "ypmg.h"
#include "ysmg.h"
#include "ytxt.hpp"

namespace {

using sc::eng::Generation;

bool sameText(const Ytxt_Text* a, const Ytxt_Text* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return std::u16string_view(a) == std::u16string_view(b);
}

bool usablePixelSize(double v) { return std::isfinite(v) && v != 0.0; }

// The request of the later drivers, with the members the first lacks.
template <typename Request>
constexpr bool kLater = std::is_same_v<Request, Ymos_MosaicInfoX>;

// The first-generation request has no terrain caches.
template <typename Request>
void removeTerrain(Request& r, const std::vector<const Ytxt_Text*>& callerFiles) {
  if constexpr (kLater<Request>) sc::eng::removeRunTerrainModels(r, callerFiles);
}

// Step 1 to 3 of an output: its file name, an empty area dropped, a map
// information with a finite non-zero pixel size in the request's units
// (compared exactly: "meters" is not "Meters").
template <typename Request>
bool checkOutput(const Request& request, Ymos_MosaicOutput& out, const char16_t* origin,
                 sc::yerr::Slot& e) {
  if (!out.filename || !*out.filename)
    return e.fail(origin, __LINE__, nullptr, u"Invalid output filename"), false;
  if (out.area && out.area->npolygons < 1) {
    ymos_RegionFree(out.area);
    out.area = nullptr;
  }
  const Yprj_MapInfo* m = out.mapInfo;
  if (!m || !usablePixelSize(m->pixelSize.width) || !usablePixelSize(m->pixelSize.height) ||
      !std::isfinite(m->upperLeftCenter.x) || !std::isfinite(m->upperLeftCenter.y) ||
      !std::isfinite(m->lowerRightCenter.x) || !std::isfinite(m->lowerRightCenter.y) ||
      !sameText(m->units, request.units))
    return e.fail(origin, __LINE__, nullptr, u"Invalid output mapinfo"), false;
  return true;
}

// "file(:Layer_n)" for n from 1 to nbands.
sc::own::Names layerNames(const Ytxt_Text* file, int32_t nbands) {
  sc::own::Names names(yimg_LayerNameStackCreate(nbands));
  if (!names) return names;
  for (int32_t b = 0; b < nbands; ++b) {
    const std::u16string n =
        std::u16string(file) + u"(:Layer_" + sc::ytxt::fromUtf8(std::to_string(b + 1)) + u")";
    if (ystr_StringListSet(names.get(), b, n.c_str()) != 0) return sc::own::Names();
  }
  return names;
}

// Area corners: a four-point one-polygon area along the extent of a grid
// that gained a column (row) is moved one pixel outwards on that side, so
// that it covers the added pixels.
void moveAreaCorners(Ymos_MosaicOutput& out, bool columnAdded, bool rowAdded) {
  Ymos_Region* area = out.area;
  if (!(columnAdded || rowAdded) || !area || area->npolygons != 1) return;
  // The points of the polygon's one ring; a closed ring repeats its first.
  if (area->narcs != 1 || area->arcs[0].npoints < 4 || area->arcs[0].npoints > 5) return;
  const Ymos_Arc& arc = area->arcs[0];
  const int32_t n = arc.npoints == 5 ? 4 : arc.npoints;
  if (n != 4) return;
  const Yprj_MapInfo& m = *out.mapInfo;
  const double px = std::fabs(m.pixelSize.width), py = std::fabs(m.pixelSize.height);
  const double ulx = m.upperLeftCenter.x, uly = m.upperLeftCenter.y;
  const double lrx = m.lowerRightCenter.x, lry = m.lowerRightCenter.y;
  auto near = [](double a, double b, double tol) { return std::fabs(a - b) <= tol; };
  for (int32_t i = 0; i < n; ++i) {
    const Ymos_Point& p = *arc.points[i];
    if (!(near(p.x, ulx, 1e-4 * px) || near(p.x, lrx, 1e-4 * px)) ||
        !(near(p.y, uly, 1e-4 * py) || near(p.y, lry, 1e-4 * py)))
      return;
  }
  // The shared point array holds each corner once (and the closing point
  // again only as an index): move each distinct point once.
  std::vector<int32_t> moved;
  for (int32_t i = 0; i < arc.npoints; ++i) {
    const int32_t idx = arc.pointIdx[i];
    if (std::find(moved.begin(), moved.end(), idx) != moved.end()) continue;
    moved.push_back(idx);
    Ymos_Point& p = area->points[idx];
    if (columnAdded && near(p.x, lrx, 1e-4 * px)) p.x += lrx <= ulx ? -px : px;
    if (rowAdded && near(p.y, lry, 1e-4 * py)) p.y += lry >= uly ? py : -py;
  }
  sc::yerr::Owned dropped;
  ymos_RegionBbox(area, &dropped);
}

// The layer type of the reference input's first layer (athematic when the
// reference has no open stack).
template <typename Request>
int32_t referenceLayerType(const Request& r) {
  const auto* ref = r.reference_image >= 0 && r.reference_image < r.nimages
                        ? r.images[r.reference_image]
                        : nullptr;
  if (!ref || !ref->layerStack || ref->layerStack->count < 1 || !ref->layerStack->layers[0])
    return YIMG_LAYER_ATHEMATIC;
  return ref->layerStack->layers[0]->layerType;
}

template <typename Request>
Yimg_Layer* referenceFirstLayer(const Request& r, int32_t band) {
  const auto* ref = r.reference_image >= 0 && r.reference_image < r.nimages
                        ? r.images[r.reference_image]
                        : nullptr;
  if (!ref || !ref->layerStack || band >= ref->layerStack->count) return nullptr;
  return ref->layerStack->layers[band];
}

// The second driver's rotated georeference of one layer: its map
// information read back, with the transform map -> pixel composed after the
// caller's rotation (rotation first), written again.
bool composeRotation(Yimg_Layer* layer, const Ymos_MosaicOutput& out, const char16_t* origin,
                     sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  Yprj_MapInfo* readInfo = nullptr;
  Ytxt_Text* readUnits = nullptr;
  Yxfr_XForm* readTransform = nullptr;
  const int32_t failed =
      yimg_LayerMapInformationRead(layer, &readInfo, &readUnits, &readTransform, &cause);
  sc::own::MapInfo info(readInfo);
  sc::own::Heap<Ytxt_Text> units(readUnits);
  sc::own::XForm transform(readTransform);
  if (failed != 0 || !info || !transform)
    return e.fail(origin, __LINE__, cause, u"MapInfoWrite failed"), false;
  sc::own::XForm composed(yxfr_XFormCompose(transform.get(), out.rotation, 0, &cause));
  if (!composed) return e.fail(origin, __LINE__, cause, u"MapInfoWrite failed"), false;
  if (yimg_LayerMapInformationWrite(layer, info.get(), units.get(), composed.get(), &cause) != 0)
    return e.fail(origin, __LINE__, cause, u"MapInfoWrite failed"), false;
  return true;
}

// Step 11: the georeference of every band.
template <typename Request>
bool writeGeoreference(const Request& r, const Ymos_MosaicOutput& out, Yimg_LayerStack* stack,
                       Generation gen, const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::XForm inverse;
  if (out.rotation && gen >= Generation::Third) {
    inverse.reset(yxfr_XFormInvert(out.rotation, 0, &cause));
    if (!inverse) return e.fail(origin, __LINE__, cause, u"MapInfoWrite failed"), false;
  }
  const Yprj_ProParameters* pp =
      r.projection ? yprj_MapProjectionCSRGet(r.projection, u"Yprj_ProParameters") : nullptr;
  if constexpr (kLater<Request>)
    if (!pp) pp = r.proParameters;
  for (int32_t b = 0; b < stack->count; ++b) {
    Yimg_Layer* layer = stack->layers[b];
    if (inverse) {
      if (yimg_LayerMapInformationWrite(layer, out.mapInfo, r.units, inverse.get(), &cause) != 0)
        return e.fail(origin, __LINE__, cause, u"MapInfoWrite failed"), false;
    }
    if (pp && yimg_ProParametersWrite(layer, pp, &cause) != 0)
      return e.fail(origin, __LINE__, cause, u"ProParametersWrite failed"), false;
    if (!inverse && yimg_MapInfoWrite(layer, out.mapInfo, &cause) != 0)
      return e.fail(origin, __LINE__, cause, u"MapInfoWrite failed"), false;
    // The second driver lays its grid straight and turns only the written
    // georeference: the map information read back, its transform (map ->
    // pixel) taking the caller's rotation first.
    if (out.rotation && gen == Generation::Second && !composeRotation(layer, out, origin, e))
      return false;
  }
  return true;
}

// The common statistics of the bands over the outputs written: minimum and
// maximum over all of them, means and deviations averaged over those
// written (an output skipped by the extent check counts for nothing).
struct CommonStats {
  std::vector<Ysta_Statistics> bands;
  int32_t written = 0;
  explicit CommonStats(int32_t nbands) : bands(static_cast<size_t>(std::max(nbands, 0))) {}
  void add(int32_t band, const Ysta_Statistics& s) {
    Ysta_Statistics& c = bands[static_cast<size_t>(band)];
    if (written == 0) {
      c = s;
      c.mean = s.mean;
      c.stddev = s.stddev;
      return;
    }
    c.minimum = std::min(c.minimum, s.minimum);
    c.maximum = std::max(c.maximum, s.maximum);
    c.mean += s.mean;
    c.stddev += s.stddev;
  }
  void finish() {
    if (written < 1) return;
    for (Ysta_Statistics& c : bands) {
      c.mean /= written;
      c.stddev /= written;
    }
  }
};

// Step 19: the statistics of each band of a closed output.
bool gatherStats(const Ytxt_Text* file, int32_t nbands, Yint_InitData* init, CommonStats& common,
                 const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Names names(layerNames(file, nbands));
  if (!names) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  sc::own::Stack stack(yimg_LayerStackOpen(names.get(), init, &cause, 0));
  if (!stack) return e.fail(origin, __LINE__, cause, u"Couldn't get layer stats!"), false;
  for (int32_t b = 0; b < nbands && b < stack->count; ++b) {
    Ysta_Statistics s{};
    sc::yerr::Owned dropped;
    if (!yimg_StatisticsRead(stack->layers[b], &s, &dropped)) {
      ymos_ComputeLayerStats(stack->layers[b], &s, &cause);
      if (cause) return e.fail(origin, __LINE__, cause, u"Couldn't get layer stats!"), false;
    }
    common.add(b, s);
  }
  ++common.written;
  return true;
}

// One output, steps 4 to 19; false with a report.  *skipped tells an output
// left out by the extent check.
template <typename Request>
bool makeOutput(Request& r, int32_t k, Generation gen, Yint_InitData* init, Ymet_MeterInfo* meter,
                const sc::eng::OutputStitch& stitch, CommonStats* common,
                const std::vector<const Ytxt_Text*>& callerFiles, const char16_t* origin,
                sc::yerr::Slot& e) {
  Ymos_MosaicOutput& out = *r.outputs[k];
  if (!checkOutput(r, out, origin, e)) return false;
  Yerr_ErrorReport* cause = nullptr;
  if constexpr (kLater<Request>)
    if (gen == Generation::Fourth && r.checkExtent == 1) {
      const int32_t meets = ymos_CheckExtentIntersectsRegions(&r, &out, &cause);
      if (cause) return e.fail(origin, __LINE__, cause, u"Invalid output mapinfo"), false;
      if (!meets) return true;
    }
  sc::own::Names names(layerNames(out.filename, r.nbands));
  if (!names) return e.fail(origin, __LINE__, nullptr, u"LayerNameStackCreate failed"), false;

  int32_t columns = 0, rows = 0;
  bool columnAdded = false, rowAdded = false;
  if (out.rotation && gen >= Generation::Third) {
    ymos_CalculateRotationXForm(nullptr, &out, &columns, &rows, &cause);
    if (cause) {
      removeTerrain(r, callerFiles);
      return e.fail(origin, __LINE__, cause, u"Error calculating rotation angle!"), false;
    }
  }
  if (!out.rotation || gen < Generation::Third) {
    if (!sc::eng::outputGridSize(*out.mapInfo, &columns, &rows, &columnAdded, &rowAdded,
                                 gen == Generation::First))
      return e.fail(origin, __LINE__, nullptr, u"Invalid output mapinfo"), false;
    if (gen == Generation::Fourth) moveAreaCorners(out, columnAdded, rowAdded);
  }

  // Creation, with the "tiff" preferences of the later drivers around it.
  sc::own::Stack stack;
  {
    std::optional<sc::eng::TiffPreferences> prefs;
    const Ytxt_Text* createOptions = nullptr;
    if constexpr (kLater<Request>) {
      if (gen >= Generation::Third) prefs.emplace(r);
      if (gen >= Generation::Third) createOptions = r.createOptionValue;
    }
    const int32_t bgCode = gen == Generation::Fourth ? YIMG_OPT_BACKGROUND : YIMG_OPT_EDGE_VALUE;
    stack.reset(yimg_LayerStackCreate(
        names.get(), referenceLayerType(r), r.outputType, columns, rows, init, &cause, bgCode,
        r.background, createOptions ? YIMG_OPT_CREATE_OPTIONS : 0, createOptions, 0));
    if (!stack) return e.fail(origin, __LINE__, cause, u"LayerStackCreate failed"), false;
  }
  names.reset();

  // From here on a failure destroys the file: no half-written output.
  auto destroy = [&](int line, Yerr_ErrorReport* why, const char16_t* message) {
    stack.reset();
    sc::yerr::Owned dropped;
    yimg_FileDestroy(out.filename, &dropped);
    return e.fail(origin, line, why, message), false;
  };
  if (gen <= Generation::Third) {
    double bg = 0.0;
    if (r.background) bg = ygda_BaseDataGetElement(r.background, 0, 0);
    if (bg != 0.0) {
      initLayerStackWithValue(stack.get(), bg, meter, &cause);
      if (cause) return destroy(__LINE__, cause, u"Cannot initialize output layers");
    }
  }
  if (!writeGeoreference(r, out, stack.get(), gen, origin, e)) {
    Yerr_ErrorReport* why = e.take();
    stack.reset();
    sc::yerr::Owned dropped;
    yimg_FileDestroy(out.filename, &dropped);
    e.set(why);
    return false;
  }
  if (meter) {
    ymet_MeterInfoChangeTaskName(
        meter, sc::ytxt::format(u"Mosaic Operation: %s", out.filename).c_str(), nullptr);
    ymet_MeterInfoPrint(meter, 0.0, nullptr);
  }
  stitch(stack.get(), k, &cause);
  if (cause) return destroy(__LINE__, cause, u"Stitching failed");
  if (meter) ymet_MeterInfoPrint(meter, 100.0, nullptr);
  if (r.computeStats) {
    if (yimg_LayerStackChangeOptions(stack.get(), &cause, YIMG_OPT_COMPUTE_STATS, YIMG_OPT_METER,
                                     meter, YIMG_OPT_STATS_EXCLUDED, r.statsIgnoreValue,
                                     YIMG_OPT_AOI, nullptr, 0) != 0)
      return destroy(__LINE__, cause, u"Stitching failed");
    if (meter) {
      ymet_MeterInfoChangeTaskName(meter, u"Stitching : calculate stats ...", nullptr);
      ymet_MeterInfoPrint(meter, 0.0, nullptr);
    }
  }
  if (r.postStitchOption &&
      yimg_LayerStackChangeOptions(stack.get(), &cause, YIMG_OPT_PYRAMIDS, 0) != 0)
    return destroy(__LINE__, cause, u"Stitching failed");
  if (yimg_LayerStackClose(stack.release(), &cause) != 0) {
    sc::yerr::Owned dropped;
    yimg_FileDestroy(out.filename, &dropped);
    return e.fail(origin, __LINE__, cause, u"Stitching failed"), false;
  }
  if (meter) ymet_MeterInfoPrint(meter, 100.0, nullptr);

  // A thematic reference lends the output its colours and class names.
  if (referenceLayerType(r) == YIMG_LAYER_THEMATIC) {
    sc::own::Names again(layerNames(out.filename, r.nbands));
    sc::yerr::Owned dropped;
    sc::own::Stack reopened(again ? yimg_LayerStackOpen(again.get(), init, &dropped, 0) : nullptr);
    if (reopened)
      for (int32_t b = 0; b < reopened->count; ++b)
        extendColorTableAndClassNames(referenceFirstLayer(r, b), reopened->layers[b]);
  }
  if (common && !gatherStats(out.filename, r.nbands, init, *common, origin, e)) {
    removeTerrain(r, callerFiles);
    return false;
  }
  return true;
}

}  // namespace

namespace sc::eng {

TiffPreferences::TiffPreferences(const Ymos_MosaicInfoX& r) {
  sc::yerr::Owned dropped;
  if (r.jpegQuality != -1.0) {
    jpeg_ = true;
    jpegQuality_ = ypmg_GetNumberPreference(u"tiff", u"compression_quality_jpeg", 75.0, &dropped);
    ypmg_PutNumberPreference(u"tiff", u"compression_quality_jpeg", r.jpegQuality, &dropped);
  }
  if (r.tfwMode != 0) {
    tfw_ = true;
    sc::own::Heap<Ytxt_Text> word(
        ypmg_GetEnumPreference(u"tiff", u"tfw_access", u"Read", &dropped));
    tfwWord_ = word ? std::u16string(word.get()) : std::u16string(u"Read");
    ypmg_PutEnumPreference(u"tiff", u"tfw_access", r.tfwMode == 1 ? u"Write" : u"Ignore", &dropped);
  }
  if (r.tiled) {
    tiled_ = true;
    wasTiled_ = ypmg_GetBooleanPreference(u"tiff", u"create_tiled_images", 0, &dropped) != 0;
    tileWidth_ = std::trunc(ypmg_GetNumberPreference(u"tiff", u"tile_width", 64.0, &dropped));
    tileHeight_ = std::trunc(ypmg_GetNumberPreference(u"tiff", u"tile_height", 64.0, &dropped));
    ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", 1, &dropped);
    ypmg_PutNumberPreference(u"tiff", u"tile_width", r.tile_width, &dropped);
    ypmg_PutNumberPreference(u"tiff", u"tile_height", r.tile_height, &dropped);
  }
}

// In the order "create_tiled_images", "tile_width", "tile_height",
// "compression_quality_jpeg", "tfw_access"; each once.
void TiffPreferences::restore() {
  sc::yerr::Owned dropped;
  if (tiled_) {
    ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", wasTiled_ ? 1 : 0, &dropped);
    ypmg_PutNumberPreference(u"tiff", u"tile_width", tileWidth_, &dropped);
    ypmg_PutNumberPreference(u"tiff", u"tile_height", tileHeight_, &dropped);
  }
  if (jpeg_) ypmg_PutNumberPreference(u"tiff", u"compression_quality_jpeg", jpegQuality_, &dropped);
  if (tfw_) ypmg_PutEnumPreference(u"tiff", u"tfw_access", tfwWord_.c_str(), &dropped);
  jpeg_ = tfw_ = tiled_ = false;
}

std::vector<const Ytxt_Text*> callerTerrainFiles(const Ymos_MosaicInfoX& r) {
  std::vector<const Ytxt_Text*> names;
  const int32_t n = r.dtmCacheFiles ? ydlm_CountList(r.dtmCacheFiles) : 0;
  for (int32_t i = 0; i < n; ++i) {
    auto* slot = static_cast<Ytxt_Text**>(ydlm_GetAddr(r.dtmCacheFiles, i, nullptr));
    if (slot) names.push_back(*slot);
  }
  return names;
}

void removeRunTerrainModels(Ymos_MosaicInfoX& r, const std::vector<const Ytxt_Text*>& callerFiles) {
  sc::own::HeapList(r.dtmCacheSources).reset();
  r.dtmCacheSources = nullptr;
  const int32_t n = r.dtmCacheFiles ? ydlm_CountList(r.dtmCacheFiles) : 0;
  for (int32_t i = 0; i < n; ++i) {
    auto* slot = static_cast<Ytxt_Text**>(ydlm_GetAddr(r.dtmCacheFiles, i, nullptr));
    if (!slot || !*slot) continue;
    if (std::find(callerFiles.begin(), callerFiles.end(), *slot) != callerFiles.end()) continue;
    sc::yerr::Owned dropped;
    yfio_FileUnlink(*slot, &dropped);
    const std::u16string rrd = std::u16string(*slot) + u".rrd";
    sc::yerr::Owned dropped2;
    if (yfio_FileExists(rrd.c_str())) yfio_FileUnlink(rrd.c_str(), &dropped2);
  }
  sc::own::HeapList(r.dtmCacheFiles).reset();
  r.dtmCacheFiles = nullptr;
}

template <typename Request>
bool runOutputs(Request& r, Generation gen, Yint_InitData* init, Ymet_MeterInfo* meter,
                const OutputStitch& stitch, const std::vector<const Ytxt_Text*>& callerFiles,
                const char16_t* origin, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(origin, e, false, [&]() -> bool {
    std::optional<CommonStats> common;
    if (r.commonLUT == 1) common.emplace(r.nbands);
    for (int32_t k = 0; k < r.noutputs; ++k) {
      if (!r.outputs[k])
        return e.fail(origin, __LINE__, nullptr, u"Invalid output filename"), false;
      if (!makeOutput(r, k, gen, init, meter, stitch, common ? &*common : nullptr, callerFiles,
                      origin, e))
        return false;
    }
    // Common contrast tables: their failure leaves the outputs as written
    // and the run a success, but is told on the log.
    if (common && common->written > 0) {
      common->finish();
      std::vector<Ysta_Statistics*> stats;
      for (Ysta_Statistics& s : common->bands) stats.push_back(&s);
      sc::yerr::Owned failed;
      if constexpr (kLater<Request>)
        ymos_CreateCommonLUTsX(&r, stats.data(), init, &failed);
      else
        ymos_CreateCommonLUTs(&r, stats.data(), init, &failed);
      if (failed)
        ysmg_LogMessage(1, u"Common contrast tables could not be written: %s",
                        failed.get()->message ? failed.get()->message : u"");
    }
    if (r.closeInputs)
      for (int32_t i = 0; i < r.nimages; ++i)
        if (r.images[i] && r.images[i]->layerStack) {
          sc::yerr::Owned dropped;
          yimg_LayerStackClose(r.images[i]->layerStack, &dropped);
        }
    if (gen >= Generation::Third) removeTerrain(r, callerFiles);
    return true;
  });
}

bool mosaicOutputs(Ymos_MosaicInfoX& r, Generation gen, Yint_InitData* init, Ymet_MeterInfo* meter,
                   const OutputStitch& stitch, const std::vector<const Ytxt_Text*>& callerFiles,
                   const char16_t* origin, Yerr_ErrorReport** err) {
  return runOutputs(r, gen, init, meter, stitch, callerFiles, origin, err);
}

bool mosaicOutputs(Ymos_MosaicInfo& r, Yint_InitData* init, Ymet_MeterInfo* meter,
                   const OutputStitch& stitch, Yerr_ErrorReport** err) {
  return runOutputs(r, Generation::First, init, meter, stitch, {}, u"ymos_Mosaic", err);
}

}  // namespace sc::eng
