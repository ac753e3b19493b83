// Colour balancing of a generated 4096 x 4096 3-band byte tile, one core,
// each beside its GDAL floor:
// - the statistics grid of one band (the default 4 x 4 windows of at most
//   1024 x 1024, each walked twice) against GDAL's exact statistics of the
//   band (bar: at most 3 times);
// - the balancing of the whole tile into a new byte GeoTIFF against a GDAL
//   block-by-block copy of the tile into a new GeoTIFF (bar: at most 1.5
//   times).  Both sides write the same layout: argument 1 tiles the new
//   file in the tile's own 256 x 256 blocks (the balancing through the
//   "tiff" preferences), argument 0 leaves GDAL's default strips (the
//   balancing's default), which cost GDAL more to write.
#include <benchmark/benchmark.h>
#include <gdal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_tile.hpp"
#include "colour_balance_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "ypmg.h"

namespace {

constexpr int kSize = 4096;

// The tile and the balanced image written beside it, which goes first.
struct Image : sc::bench::GeneratedTile {
  Image() : GeneratedTile("balance_bench", kSize) {}
  ~Image() { std::remove(out().c_str()); }
  std::string out() const { return folder + "/out.tif"; }
};

const Image& image() {
  static Image img;
  return img;
}

using sc::bench::wide;

Yimg_LayerStack* openStack() { return sc::bench::openTileStack(image().path); }

void setRate(benchmark::State& state, int64_t pixels) {
  state.counters["MPixel"] = benchmark::Counter(
      static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

// GDAL's exact statistics of band 1 (computed anew each time).
void BM_GdalComputeStatistics(benchmark::State& state) {
  GDALAllRegister();
  GDALDatasetH ds = GDALOpen(image().path.c_str(), GA_ReadOnly);
  double mn, mx, mean, sd;
  for (auto _ : state) {
    if (GDALComputeRasterStatistics(GDALGetRasterBand(ds, 1), FALSE, &mn, &mx, &mean, &sd, nullptr,
                                    nullptr) != CE_None)
      state.SkipWithError("statistics failed");
    benchmark::DoNotOptimize(mean);
  }
  setRate(state, int64_t(kSize) * kSize);
  GDALClose(ds);
}
BENCHMARK(BM_GdalComputeStatistics)->Unit(benchmark::kMillisecond);

// ymos_CalcStats of band 1 with the default grid and no areas.
void BM_CalcStats(benchmark::State& state) {
  Yimg_LayerStack* s = openStack();
  Ymos_CBInfo* info = ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_PARABOLIC, 0, 0, nullptr);
  for (auto _ : state) {
    Yerr_ErrorReport* err = nullptr;
    if (ymos_CalcStats(info, s->layers[0], &info->layerStats, nullptr, nullptr, nullptr, &err) != 0)
      state.SkipWithError("sampling failed");
    yerr_DeleteErrorReport(err);
    benchmark::DoNotOptimize(info->layerStats.z[0]);
  }
  setRate(state, int64_t(kSize) * kSize);
  ymos_CBInfoDestroy(info);
  yimg_LayerStackClose(s, nullptr);
}
BENCHMARK(BM_CalcStats)->Unit(benchmark::kMillisecond);

// The floor: every block of the three bands read and written into a new
// tiled GeoTIFF, then the file closed.
void BM_GdalCopyBlocks(benchmark::State& state) {
  GDALAllRegister();
  GDALDatasetH src = GDALOpen(image().path.c_str(), GA_ReadOnly);
  int bw = 0, bh = 0;
  GDALGetBlockSize(GDALGetRasterBand(src, 1), &bw, &bh);
  std::vector<uint8_t> buf(static_cast<size_t>(bw) * static_cast<size_t>(bh));
  const std::string bx = std::to_string(bw), by = std::to_string(bh);
  const char* options[] = {"TILED=YES", nullptr, nullptr, nullptr};
  const std::string ox = "BLOCKXSIZE=" + bx, oy = "BLOCKYSIZE=" + by;
  options[1] = ox.c_str();
  options[2] = oy.c_str();
  const bool tiled = state.range(0) != 0;
  for (auto _ : state) {
    GDALDatasetH dst = GDALCreate(GDALGetDriverByName("GTiff"), image().out().c_str(), kSize, kSize,
                                  3, GDT_Byte, tiled ? const_cast<char**>(options) : nullptr);
    for (int b = 1; b <= 3; ++b)
      for (int r = 0; r < kSize; r += bh)
        for (int c = 0; c < kSize; c += bw) {
          const int w = std::min(bw, kSize - c), h = std::min(bh, kSize - r);
          if (GDALRasterIO(GDALGetRasterBand(src, b), GF_Read, c, r, w, h, buf.data(), w, h,
                           GDT_Byte, 0, 0) != CE_None ||
              GDALRasterIO(GDALGetRasterBand(dst, b), GF_Write, c, r, w, h, buf.data(), w, h,
                           GDT_Byte, 0, 0) != CE_None)
            state.SkipWithError("copy failed");
        }
    GDALClose(dst);
  }
  setRate(state, int64_t(kSize) * kSize * 3);
  GDALClose(src);
}
BENCHMARK(BM_GdalCopyBlocks)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The "tiff" preferences of a tiled output in blocks of the tile's own
// size, or of strips, for the scope; the previous values come back after.
struct OutputLayout {
  int32_t tiled;
  double width, height;
  explicit OutputLayout(bool tile) {
    tiled = ypmg_GetBooleanPreference(u"tiff", u"create_tiled_images", 0, nullptr);
    width = ypmg_GetNumberPreference(u"tiff", u"tile_width", 64, nullptr);
    height = ypmg_GetNumberPreference(u"tiff", u"tile_height", 64, nullptr);
    ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", tile ? 1 : 0, nullptr);
    ypmg_PutNumberPreference(u"tiff", u"tile_width", 256, nullptr);
    ypmg_PutNumberPreference(u"tiff", u"tile_height", 256, nullptr);
  }
  ~OutputLayout() {
    ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", tiled, nullptr);
    ypmg_PutNumberPreference(u"tiff", u"tile_width", width, nullptr);
    ypmg_PutNumberPreference(u"tiff", u"tile_height", height, nullptr);
  }
};

// ymos_BalanceImage of the three bands (a parabolic surface each) into a
// new byte GeoTIFF, then the file closed.
void BM_BalanceImage(benchmark::State& state) {
  Yimg_LayerStack* s = openStack();
  Ymos_CBTarget* t = ymos_CBTargetCreate(s, 0, 0, 0, yint_GetInit(), nullptr, nullptr);
  for (int b = 0; b < 3; ++b) {
    double* p = ymos_CBInfoGetParams(t->infos[b], nullptr);
    const double block[6] = {2000, 2100, -20, 4e-6, 1.2, 100};
    std::copy(block, block + 6, p);
  }
  Ystr_StringList* names = ystr_StringListCreate(0);
  for (int b = 1; b <= 3; ++b)
    ystr_StringListAppend(names,
                          (wide(image().out()) + u"(:Layer_" + char16_t(u'0' + b) + u")").c_str());
  const OutputLayout layout(state.range(0) != 0);
  for (auto _ : state) {
    Yimg_LayerStack* dest = yimg_LayerStackCreate(names, YIMG_LAYER_ATHEMATIC, YGDA_U8, kSize,
                                                  kSize, yint_GetInit(), nullptr, 0);
    Yerr_ErrorReport* err = nullptr;
    if (!dest || ymos_BalanceImage(t, dest, &err) != 0) state.SkipWithError("balancing failed");
    yerr_DeleteErrorReport(err);
    yimg_LayerStackClose(dest, nullptr);
  }
  setRate(state, int64_t(kSize) * kSize * 3);
  ystr_StringListDelete(names);
  t->layerStack = nullptr;
  ymos_CBTargetDestroy(t, nullptr);
  yimg_LayerStackClose(s, nullptr);
}
BENCHMARK(BM_BalanceImage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
