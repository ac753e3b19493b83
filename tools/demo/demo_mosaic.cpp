// Demo step, the last: the main job.  Nine overlapping RGB tiles in two
// neighbouring UTM zones, each with its own gain and offset, a brightness
// surface and a rotated nodata collar, are mosaicked into one seamless
// GeoTIFF in one zone: footprints and active areas from the traced
// valid-pixel outlines, dodging and colour balancing computed in the run,
// overlaps feathered by their edges.  The same tiles are also laid by plain
// overlay, and the step across the seam lines is measured in both.
//
// Seam step: along the footprint edge of every later tile where an earlier
// tile lies underneath, pixel pairs one pixel either side of the edge; per
// stretch of 256 such pairs the mean signed difference (inside minus
// outside the later tile), its magnitude averaged over stretches and bands.
// The texture of the ground averages out within a stretch; what remains is
// the change of brightness across the seam.  The same measure on pairs 16
// pixels inside the later tile is the baseline of a place without a seam.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_utils.h>

#include "demo.hpp"
#include "mosaic_job.hpp"
#include "scenegen.hpp"

namespace {

struct Image {
  int columns = 0, rows = 0, bands = 0;
  std::vector<uint8_t> px;  // band-interleaved by pixel
  bool read(const std::string& path) {
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!ds) return false;
    columns = GDALGetRasterXSize(ds), rows = GDALGetRasterYSize(ds);
    bands = std::min(3, GDALGetRasterCount(ds));
    px.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows) * static_cast<size_t>(bands),
              0);
    const CPLErr rc =
        GDALDatasetRasterIO(ds, GF_Read, 0, 0, columns, rows, px.data(), columns, rows, GDT_Byte,
                            bands, nullptr, bands, columns * bands, 1);
    GDALClose(ds);
    return rc == CE_None;
  }
  const uint8_t* at(int c, int r) const {
    if (c < 0 || r < 0 || c >= columns || r >= rows) return nullptr;
    const uint8_t* p =
        &px[(static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)) *
            static_cast<size_t>(bands)];
    for (int b = 0; b < bands; ++b)
      if (p[b] != 0) return p;
    return nullptr;  // background
  }
};

using Ring = std::vector<std::pair<double, double>>;

bool inside(const Ring& ring, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const auto [xi, yi] = ring[i];
    const auto [xj, yj] = ring[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

struct Steps {
  double seam = 0, away = 0;
  int stretches = 0;
};

// The seam and baseline steps of a mosaic (see the file comment).
Steps seamSteps(const Image& img, const mosaicjob::Result& res) {
  constexpr int kStretch = 256;
  constexpr double kAway = 16.0;
  const double px = res.pixel;
  auto pixel = [&](double x, double y) {
    return img.at(static_cast<int>(std::floor((x - res.ulx) / px)),
                  static_cast<int>(std::floor((res.uly - y) / px)));
  };
  Steps s;
  double seamSum = 0, awaySum = 0;
  int awayCount = 0;
  for (size_t j = 1; j < res.inputs.size(); ++j) {
    const Ring& ring = res.inputs[j].footprint;
    if (ring.size() < 4) continue;
    std::array<double, 3> seamAcc{}, awayAcc{};
    int seamN = 0, awayN = 0;
    auto flush = [&](bool last) {
      if (seamN >= (last ? kStretch / 4 : kStretch)) {
        double m = 0;
        for (int b = 0; b < img.bands; ++b) m += std::fabs(seamAcc[static_cast<size_t>(b)] / seamN);
        seamSum += m / img.bands;
        ++s.stretches;
        seamAcc = {}, seamN = 0;
      }
      if (awayN >= (last ? kStretch / 4 : kStretch)) {
        double m = 0;
        for (int b = 0; b < img.bands; ++b) m += std::fabs(awayAcc[static_cast<size_t>(b)] / awayN);
        awaySum += m / img.bands;
        ++awayCount;
        awayAcc = {}, awayN = 0;
      }
    };
    for (size_t k = 1; k < ring.size(); ++k) {
      const auto [x0, y0] = ring[k - 1];
      const auto [x1, y1] = ring[k];
      const double len = std::hypot(x1 - x0, y1 - y0);
      if (len <= 0) continue;
      double nx = -(y1 - y0) / len * px, ny = (x1 - x0) / len * px;  // one pixel across
      const double mx = 0.5 * (x0 + x1), my = 0.5 * (y0 + y1);
      if (!inside(ring, mx + 2 * nx, my + 2 * ny)) nx = -nx, ny = -ny;  // n points into tile j
      const int n = static_cast<int>(len / px);
      for (int t = 0; t < n; ++t) {
        const double x = x0 + (x1 - x0) * (t + 0.5) / n, y = y0 + (y1 - y0) * (t + 0.5) / n;
        bool under = false;
        for (size_t i = 0; i < j && !under; ++i)
          under = inside(res.inputs[i].footprint, x - 2 * nx, y - 2 * ny) &&
                  inside(res.inputs[i].footprint, x + 2 * nx, y + 2 * ny);
        if (!under) continue;
        const uint8_t* in = pixel(x + nx, y + ny);
        const uint8_t* out = pixel(x - nx, y - ny);
        if (in && out) {
          for (int b = 0; b < img.bands; ++b) seamAcc[static_cast<size_t>(b)] += in[b] - out[b];
          ++seamN;
        }
        const double ax = x + kAway * nx, ay = y + kAway * ny;
        const uint8_t* a1 = pixel(ax + nx, ay + ny);
        const uint8_t* a2 = pixel(ax - nx, ay - ny);
        if (a1 && a2 && inside(ring, ax - 2 * nx, ay - 2 * ny)) {
          for (int b = 0; b < img.bands; ++b) awayAcc[static_cast<size_t>(b)] += a1[b] - a2[b];
          ++awayN;
        }
        flush(false);
      }
    }
    flush(true);
  }
  s.seam = s.stretches ? seamSum / s.stretches : 0;
  s.away = awayCount ? awaySum / awayCount : 0;
  return s;
}

bool quickLook(const std::string& tif, const std::string& png, int longSide) {
  GDALDatasetH src = GDALOpen(tif.c_str(), GA_ReadOnly);
  if (!src) return false;
  const int w = GDALGetRasterXSize(src), h = GDALGetRasterYSize(src);
  const int ow = w >= h ? longSide : std::max(1, longSide * w / h);
  const int oh = h > w ? longSide : std::max(1, longSide * h / w);
  const std::string sw = std::to_string(ow), sh = std::to_string(oh);
  const char* argv[] = {"-of", "PNG", "-outsize", sw.c_str(), sh.c_str(), "-r", "average", nullptr};
  GDALTranslateOptions* opts = GDALTranslateOptionsNew(const_cast<char**>(argv), nullptr);
  int failed = 0;
  // No .aux.xml beside the picture: it holds nothing a viewer needs.
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
  GDALDatasetH out = GDALTranslate(png.c_str(), src, opts, &failed);
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
  GDALTranslateOptionsFree(opts);
  if (out) GDALClose(out);
  GDALClose(src);
  return out && !failed;
}

const char* surfaceName(int m) {
  return m == 0 ? "parabolic" : m == 1 ? "exponential" : m == 2 ? "linear" : "other";
}

std::string epsgOf(const std::string& wkt) {
  const size_t at = wkt.rfind("AUTHORITY[\"EPSG\",\"");
  if (at != std::string::npos)
    return "EPSG:" + wkt.substr(at + 18, wkt.find('"', at + 18) - at - 18);
  const size_t id = wkt.rfind("ID[\"EPSG\",");
  if (id != std::string::npos) return "EPSG:" + wkt.substr(id + 10, wkt.find(']', id) - id - 10);
  return "?";
}

bool run(demo::Context& c) {
  // SEAMCRAFT_DEMO_TILE makes the tiles smaller (the test suite's run).
  int side = 2048;
  if (const char* v = std::getenv("SEAMCRAFT_DEMO_TILE")) side = std::clamp(std::atoi(v), 64, 8192);
  scenegen::SceneSpec spec;
  spec.seed = 19;
  spec.tileColumns = side;
  spec.tileRows = side;
  spec.tilesX = 3;
  spec.tilesY = 3;
  spec.bands = 3;
  spec.overlap = 0.2;
  spec.pixelSize = 20480.0 / side;  // the scene spans about 53 km, over the zone border
  spec.centerLon = 12.0;
  spec.collarDegrees = 5.0;
  spec.gainSpread = 0.15;
  spec.offsetSpread = 14.0;
  spec.surfaceAmplitude = 0.12;
  spec.dem = false;
  spec.folder = c.outDir;
  spec.prefix = "main_tile";
  scenegen::Scene scene;
  if (!demo::generateTiles(spec, scene)) return false;
  std::string error;
  std::vector<std::string> tiles;
  for (const scenegen::TileInfo& t : scene.tiles) {
    tiles.push_back(t.path);
    demo::say("input %s: %d x %d RGB u8 in %s, gain %.3f, offset %+.1f, collar %.1f deg",
              t.path.c_str(), t.columns, t.rows, t.projection.c_str(), t.gain, t.offset,
              t.collarAngle * 180.0 / M_PI);
  }

  mosaicjob::Options o;
  o.balance = true;
  o.traced = true;
  o.stats = true;
  o.progress = true;
  o.interpolation = 1;
  const std::string mosaic = c.outDir + "/main_mosaic.tif";
  mosaicjob::Result res;
  if (!mosaicjob::run(tiles, mosaic, o, res, error)) {
    demo::say("the mosaic failed: %s", error.c_str());
    return false;
  }
  demo::say("output %s: %d x %d pixels of %.1f m in %s, written in %.1f s on one core",
            mosaic.c_str(), res.columns, res.rows, res.pixel, epsgOf(res.outputCrs).c_str(),
            res.seconds);
  demo::say("colour balancing: one %s surface per tile and band, fitted in the run",
            surfaceName(res.surfaceMethod));
  for (const mosaicjob::Input& in : res.inputs)
    demo::say(
        "  %s: %d overlap entries (feathered by edges), traced footprint of %zu points, "
        "dodging target mean %s%.1f %.1f %.1f",
        in.path.substr(in.path.rfind('/') + 1).c_str(), in.overlaps, in.footprint.size(),
        in.dodged ? "" : "(none) ", in.dodgeTarget[0], in.dodgeTarget[1], in.dodgeTarget[2]);

  mosaicjob::Options plain;
  plain.overlay = true;
  plain.traced = true;
  plain.interpolation = 1;
  const std::string overlay = c.outDir + "/main_overlay.tif";
  mosaicjob::Result resOverlay;
  if (!mosaicjob::run(tiles, overlay, plain, resOverlay, error)) {
    demo::say("the overlay failed: %s", error.c_str());
    return false;
  }
  demo::say("plain overlay of the same tiles for comparison: %s (%.1f s)", overlay.c_str(),
            resOverlay.seconds);

  const std::string png = c.outDir + "/main_mosaic.png";
  if (!quickLook(mosaic, png, 1500)) {
    demo::say("cannot write the quick-look %s", png.c_str());
    return false;
  }
  demo::say("quick-look %s (1500 pixels on the long side)", png.c_str());

  Image a, b;
  if (!a.read(mosaic) || !b.read(overlay)) {
    demo::say("cannot read the mosaics back");
    return false;
  }
  const Steps sm = seamSteps(a, res), so = seamSteps(b, resOverlay);
  demo::say("mean step across the seam lines (%d stretches of 256 pixel pairs):", sm.stretches);
  demo::say("  plain overlay %.2f grey levels, away from seams %.2f", so.seam, so.away);
  demo::say("  mosaic        %.2f grey levels, away from seams %.2f", sm.seam, sm.away);
  const bool ok = sm.seam <= 0.25 * so.seam;
  demo::say("  the mosaic's seams are %.0f %% of the overlay's (bar: at most 25 %%): %s",
            so.seam > 0 ? 100.0 * sm.seam / so.seam : 0.0, ok ? "met" : "NOT met");
  return ok;
}

demo::Step step(99, "engine: main job", run);

}  // namespace
