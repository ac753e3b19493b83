// Demo step: image dodging across two overlapping tiles of different gains,
// offsets and brightness surfaces.  The dodging statistics of both tiles are
// sampled, the common target is the tiles' average, and every cell gets its
// correction parameters; each tile's "-dodgeparams" record is printed, with
// the spread of its cell means and the two tiles' mean difference over their
// overlap, before and after dodging.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo.hpp"
#include "radiometry_records_internal.hpp"
#include "scenegen.hpp"
#include "ymos_dodging.h"
#include "ytxt.hpp"

namespace {

// The mean of band 0 of a window of the image, as stored or dodged (the
// window dodged as one block, as the engine's block hook would).
bool windowMean(Yimg_LayerStack* stack, Ymos_IDInfo* info, int x, int y, int w, int h, bool dodged,
                double& mean) {
  Yimg_PixelRectStack* rects = yimg_PixelRectStackCreate(stack->count, w, h, YGDA_F64, nullptr);
  bool ok = rects && yimg_LayerStackRead(stack, x, y, w, h, rects, nullptr) == 0;
  Yerr_ErrorReport* err = nullptr;
  if (ok && dodged &&
      ymos_ApplyDodgingToOriginalFilePixels(static_cast<uint32_t>(x), static_cast<uint32_t>(y), w,
                                            h, rects, info, nullptr, &err) != 0) {
    demo::say("dodging failed: %s", demo::why(err, "").c_str());
    ok = false;
  }
  if (ok) {
    double sum = 0;
    const Yimg_PixelRect* r = rects->rects[0];
    for (int row = 0; row < h; ++row)
      for (int c = 0; c < w; ++c)
        sum += *reinterpret_cast<const double*>(static_cast<const char*>(r->data) +
                                                row * r->rowStride + c * r->elementStride);
    mean = sum / (static_cast<double>(w) * h);
  }
  yimg_PixelRectStackDelete(rects);
  return ok;
}

// The smallest and largest mean of band 0 over the info's grid cells.
bool cellSpread(Yimg_LayerStack* stack, Ymos_IDInfo* info, bool dodged, double& lo, double& hi) {
  lo = HUGE_VAL, hi = -HUGE_VAL;
  for (int j = 0; j < info->numTilesY; ++j)
    for (int i = 0; i < info->numTilesX; ++i) {
      double m = 0;
      if (!windowMean(stack, info, info->activeXInit + i * info->tilesizeX,
                      info->activeYInit + j * info->tilesizeY, info->tilesizeX, info->tilesizeY,
                      dodged, m))
        return false;
      lo = std::min(lo, m), hi = std::max(hi, m);
    }
  return true;
}

bool run(demo::Context& c) {
  scenegen::SceneSpec spec;
  spec.folder = c.outDir;
  spec.prefix = "dodge";
  spec.seed = 11;
  spec.tileColumns = spec.tileRows = 400;
  spec.tilesX = 2;
  spec.overlap = 0.3;
  spec.projections = {"utm:32"};
  spec.gainSpread = 0.25;
  spec.offsetSpread = 18;
  spec.surfaceAmplitude = 0.2;
  spec.dem = false;
  scenegen::Scene scene;
  std::string error;
  if (!scenegen::generate(spec, scene, error)) return demo::say("scene: %s", error.c_str()), false;
  demo::say("two tiles of %d x %d pixels, 3 bands, gains %.3f and %.3f, offsets %.1f and %.1f",
            spec.tileColumns, spec.tileRows, scene.tiles[0].gain, scene.tiles[1].gain,
            scene.tiles[0].offset, scene.tiles[1].offset);

  // A target list of both tiles, dodged across images, bands apart.
  Yerr_ErrorReport* err = nullptr;
  Ymos_IDTargetList* list = ymos_IDTargetListCreate(nullptr, nullptr, yint_GetInit(), &err);
  bool ok = list != nullptr;
  for (size_t k = 0; ok && k < scene.tiles.size(); ++k)
    ok = ymos_IDTargetListAdd(list, sc::ytxt::fromUtf8(scene.tiles[k].path).c_str(), 0, 0, u"a",
                              &err) != nullptr &&
         err == nullptr;
  if (ok && ymos_ComputeCorrectionParams(list, &err) != 0) ok = false;
  if (!ok) {
    demo::say("dodging set-up: %s", demo::why(err, "").c_str());
    ymos_IDTargetListDestroy(list, nullptr);
    return false;
  }

  // The records, appended to one settings file.
  const std::string records = c.outDir + "/dodging.txt";
  for (size_t k = 0; ok && k < scene.tiles.size(); ++k) {
    const Ymos_IDInfo* info = ymos_IDTargetListGetTarget(list, int32_t(k), nullptr)->idInfo;
    const std::string name = scene.tiles[k].path.substr(scene.tiles[k].path.find_last_of('/') + 1);
    ok = ymos_IDInfoSaveASCII(info, sc::ytxt::fromUtf8(records).c_str(),
                              sc::ytxt::fromUtf8(name).c_str(), k == 0 ? 0 : 1, &err) == 0;
  }
  if (!ok) {
    demo::say("records: %s", demo::why(err, "").c_str());
    ymos_IDTargetListDestroy(list, nullptr);
    return false;
  }
  std::ifstream in(records);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  for (size_t at = all.find(" -dodgeparams"); at != std::string::npos;) {
    const size_t next = all.find(" -dodgeparams", at + 1);
    demo::say("record:%s", all.substr(at, next == std::string::npos ? next : next - at).c_str());
    at = next;
  }

  // The spread of each tile's cell means, and the tiles' mean difference over
  // their overlap (the same ground in both: their pixel grids share the
  // projection and the pixel size), before and after.
  const auto& g0 = scene.tiles[0].geotransform;
  const auto& g1 = scene.tiles[1].geotransform;
  const double x0 = std::max(g0[0], g1[0]);
  const double x1 =
      std::min(g0[0] + g0[1] * scene.tiles[0].columns, g1[0] + g1[1] * scene.tiles[1].columns);
  const double y1 = std::min(g0[3], g1[3]);
  const double y0 =
      std::max(g0[3] + g0[5] * scene.tiles[0].rows, g1[3] + g1[5] * scene.tiles[1].rows);
  double overlapMean[2][2] = {};
  for (size_t k = 0; ok && k < 2; ++k) {
    ok = ymos_IDTargetListReOpenTarget(list, int32_t(k), &err) == 0;
    if (!ok) break;
    Ymos_IDTarget* t = ymos_IDTargetListGetTarget(list, int32_t(k), nullptr);
    const auto& g = scene.tiles[k].geotransform;
    const int cx = static_cast<int>(std::lround((x0 - g[0]) / g[1]));
    const int cy = static_cast<int>(std::lround((y1 - g[3]) / g[5]));
    const int w = static_cast<int>(std::lround((x1 - x0) / g[1]));
    const int h = static_cast<int>(std::lround((y0 - y1) / g[5]));
    double lo[2], hi[2];
    for (int dodged = 0; ok && dodged < 2; ++dodged)
      ok = cellSpread(t->layerStack, t->idInfo, dodged, lo[dodged], hi[dodged]) &&
           windowMean(t->layerStack, t->idInfo, cx, cy, w, h, dodged, overlapMean[k][dodged]);
    if (ok)
      demo::say(
          "tile %zu: %d x %d cells of %d x %d; cell means of band 1 from %.1f to %.1f "
          "(spread %.1f), dodged from %.1f to %.1f (spread %.1f)",
          k + 1, t->idInfo->numTilesX, t->idInfo->numTilesY, t->idInfo->tilesizeX,
          t->idInfo->tilesizeY, lo[0], hi[0], hi[0] - lo[0], lo[1], hi[1], hi[1] - lo[1]);
    ymos_IDTargetListCloseTarget(list, int32_t(k), nullptr);
  }
  if (ok)
    demo::say(
        "overlap of %.0f x %.0f m: band 1 means %.1f and %.1f (difference %.1f), dodged "
        "%.1f and %.1f (difference %.1f)",
        x1 - x0, y1 - y0, overlapMean[0][0], overlapMean[1][0],
        std::fabs(overlapMean[0][0] - overlapMean[1][0]), overlapMean[0][1], overlapMean[1][1],
        std::fabs(overlapMean[0][1] - overlapMean[1][1]));
  else
    demo::say("dodging the tiles: %s", demo::why(err, "").c_str());
  ymos_IDTargetListDestroy(list, nullptr);
  return ok;
}

demo::Step step(60, "Dodging two overlapping tiles across images", run);

}  // namespace
