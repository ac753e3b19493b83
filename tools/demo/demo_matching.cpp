// Demo step: two generated overlapping tiles of clearly different gains
// matched to the first, on their overlap and on their whole histograms, as
// the engine's X generation drives it (transforms from the output map to
// each tile, the region of the union of their footprints, active areas in
// each tile's file coordinates); each tile's mean over the overlap, read
// through its match tables, before and after.
#include <cmath>
#include <string>
#include <vector>

#include "demo.hpp"
#include "sc_match_scene.hpp"
#include "scenegen.hpp"
#include "ymet.h"

namespace {

demo::Step step(60, "Histogram matching of two tiles of different gains", [](demo::Context& c) {
  scenegen::SceneSpec spec;
  spec.folder = c.outDir;
  spec.prefix = "matching";
  spec.seed = 4;  // gains 0.76 and 1.13
  spec.tileColumns = 400;
  spec.tileRows = 300;
  spec.tilesX = 2;
  spec.bands = 3;
  spec.overlap = 0.3;
  spec.projections = {"utm:32"};
  spec.gainSpread = 0.3;
  spec.offsetSpread = 4.0;
  spec.dem = false;
  scenegen::Scene scene;
  if (!demo::generateTiles(spec, scene)) return false;
  std::vector<std::string> paths;
  for (const scenegen::TileInfo& t : scene.tiles) {
    paths.push_back(t.path);
    demo::say("wrote %s: %d x %d pixels, 3 bands, gain %.2f, offset %+.1f", t.path.c_str(),
              t.columns, t.rows, t.gain, t.offset);
  }

  bool ok = true;
  for (bool overlap : {true, false}) {
    sctest::MatchScene s = sctest::matchScene(paths, 3);
    if (!s.error.empty()) {
      demo::say("cannot set the run up: %s", s.error.c_str());
      return false;
    }
    const auto polygons = sctest::overlapPolygons(s.work.get());
    if (polygons.size() != 1) {
      demo::say("the footprints give %zu overlap polygons, not one", polygons.size());
      return false;
    }
    Yerr_ErrorReport* err = nullptr;
    Ymet_MeterInfo* meter =
        ymet_MeterInfoCreate(nullptr, u"Histogram Matching ...", nullptr, nullptr);
    if (overlap)
      ymos_HistogramMatchOverlapX(s.work.get(), 0, meter, &err);
    else
      ymos_HistogramMatchWholeX(s.work.get(), 0, meter, &err);
    ymet_MeterInfoDelete(meter);
    if (err) {
      demo::say("matching failed: %s", sc::ytxt::toUtf8(err->message).c_str());
      yerr_DeleteErrorReport(err);
      return false;
    }
    demo::say("%s, tile 1 the reference (identity tables), mean over the overlap:",
              overlap ? "matched on the overlap" : "matched on the whole images");
    for (int32_t b = 0; b < 3; ++b) {
      double before[2], after[2];
      for (int32_t k = 0; k < 2; ++k) {
        before[k] = sctest::polygonMean(s.work.get(), k, b, polygons[0], false);
        after[k] = sctest::polygonMean(s.work.get(), k, b, polygons[0], true);
      }
      demo::say("  band %d: tile 1 %6.2f -> %6.2f, tile 2 %6.2f -> %6.2f (apart %5.2f -> %5.2f)",
                b + 1, before[0], after[0], before[1], after[1], std::fabs(before[0] - before[1]),
                std::fabs(after[0] - after[1]));
      const double gap = std::fabs(after[0] - after[1]), was = std::fabs(before[0] - before[1]);
      ok = ok && std::isfinite(gap) && (overlap ? gap < 2.0 : gap <= was / 2);
    }
  }
  return ok;
});

}  // namespace
