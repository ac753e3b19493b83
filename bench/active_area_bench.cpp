// Benchmarks of the bridge between regions and pixels: tracing the active
// area of a large image and searching its corners (in strips and in tiles),
// and rasterising a many-vertex polygon into the 64 x 64 masks of a raster.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scenegen.hpp"
#include "yimg.h"
#include "ymos_active_area.h"
#include "ymos_aoi.h"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

constexpr int kSize = 2000;

std::string tempFolder() {
  static std::string dir = [] {
    char pattern[] = "/tmp/sc-bench-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

// A kSize x kSize u8 image whose data is a rectangle turned by 20 degrees
// inside a nodata collar, in strips or in 256 x 256 tiles.
const std::string& image(bool tiled) {
  static std::string paths[2];
  std::string& path = paths[tiled];
  if (!path.empty()) return path;
  path = tempFolder() + (tiled ? "/tiled.tif" : "/strips.tif");
  const double a = 20.0 * M_PI / 180.0, c = kSize / 2.0;
  std::string error;
  scenegen::writeImage(
      path, kSize, kSize, 1, scenegen::PixelType::U8,
      std::array<double, 6>{500000, 10, 0, 4300000, 0, -10}, 32632,
      [&](int, int x, int r) {
        const double dx = x - c, dy = r - c;
        const double u = dx * std::cos(a) + dy * std::sin(a),
                     v = -dx * std::sin(a) + dy * std::cos(a);
        return std::fabs(u) < 0.6 * c && std::fabs(v) < 0.45 * c ? 1.0 + (x + r) % 200 : 0.0;
      },
      std::nullopt, error, tiled);
  return path;
}

void run(benchmark::State& state, bool tiled, int32_t trace) {
  const std::u16string name = sc::ytxt::fromUtf8(image(tiled));
  const double range[2] = {0.0, 0.0};
  int64_t points = 0;
  for (auto _ : state) {
    Ymos_Region* r =
        ymos_ImageMapBoundaryX(name.c_str(), 0, range, trace, 0, 0, nullptr, nullptr, nullptr);
    if (!r) {
      state.SkipWithError("no boundary");
      return;
    }
    points = r->npoints;
    ymos_RegionFree(r);
  }
  state.counters["outline_points"] = static_cast<double>(points);
}

void BM_TraceOutline(benchmark::State& state) { run(state, false, 1); }
void BM_BlockCornerSearch(benchmark::State& state) { run(state, false, 0); }
void BM_DiagonalCornerSearch(benchmark::State& state) { run(state, true, 0); }

// A 1000-vertex ring over a 1024 x 1024 raster, rasterised tile by tile:
// mode 0 sets the covered bytes, mode 1 adds to those already set (here all).
void BM_MaskFromBlock(benchmark::State& state) {
  const int32_t mode = static_cast<int32_t>(state.range(0));
  const int n = 1000;
  Yfga_CoordBlock* block = yfga_CoordBlockPtrCreate(1, nullptr);
  block->matrices[0] = ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n, radius = 480 + 30 * std::sin(9 * t);
    ygda_BaseDataSetElement(block->matrices[0], 0, i, 512 + radius * std::cos(t));
    ygda_BaseDataSetElement(block->matrices[0], 1, i, 512 + radius * std::sin(t));
  }
  Yimg_PixelRect* mask = yimg_PixelRectCreate(64, 64, YGDA_U8, nullptr);
  for (int32_t r = 0; r < 64; ++r)
    std::memset(static_cast<uint8_t*>(mask->data) + r * mask->rowStride, 1, 64);
  for (auto _ : state) {
    for (int r = 0; r < 1024; r += 64)
      for (int c = 0; c < 1024; c += 64)
        ymos_GetMaskFromFileCoordinateBlock(c, r, 64, 64, block, mask, 1, mode, nullptr);
    benchmark::DoNotOptimize(mask->data);
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
  yimg_PixelRectDelete(mask);
  yfga_CoordBlockDelete(block, nullptr);
}

}  // namespace

BENCHMARK(BM_TraceOutline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockCornerSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagonalCornerSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskFromBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
