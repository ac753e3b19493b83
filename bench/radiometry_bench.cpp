// Radiometry on a 4096 x 4096 3-band byte GeoTIFF, side by side with GDAL
// doing the least the same work needs:
//   - every 64 x 64 window read into f64 rectangles and given to both block
//     hook appliers (dodging with bands apart, then parabolic colour
//     balancing), against GDAL's RasterIO of the same windows into f64;
//   - the dodging statistics of the image (grid 10, skip steps 3), against
//     GDAL's exact statistics of the three bands.
// One core; the image is made by the scene generator when the program starts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gdal.h>

#include "bench_tile.hpp"
#include "radiometry_records_internal.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"

namespace {

constexpr int kSize = 4096;
constexpr int kBlock = 64;

const sc::bench::GeneratedTile& image() {
  static sc::bench::GeneratedTile img("radiometry_bench", kSize);
  return img;
}

using sc::bench::wide;

Yimg_LayerStack* openStack() { return sc::bench::openTileStack(image().path); }

void setRate(benchmark::State& state, int64_t pixelsPerIteration) {
  state.counters["MPixel"] = benchmark::Counter(
      static_cast<double>(pixelsPerIteration) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

// A target of the open image, its statistics not computed.
Ymos_IDTarget* newTarget(Yimg_LayerStack* s) {
  return ymos_IDTargetCreate(s, 3, YGDA_U8, yint_GetInit(), nullptr, nullptr);
}

// The floor of the first pair: GDAL's RasterIO of every window into f64.
void BM_GdalRasterIOF64(benchmark::State& state) {
  GDALAllRegister();
  GDALDatasetH ds = GDALOpen(image().path.c_str(), GA_ReadOnly);
  std::vector<double> buf(kBlock * kBlock);
  for (auto _ : state) {
    for (int r = 0; r < kSize; r += kBlock)
      for (int c = 0; c < kSize; c += kBlock)
        for (int b = 1; b <= 3; ++b)
          if (GDALRasterIO(GDALGetRasterBand(ds, b), GF_Read, c, r, kBlock, kBlock, buf.data(),
                           kBlock, kBlock, GDT_Float64, 0, 0) != CE_None)
            state.SkipWithError("RasterIO failed");
    benchmark::DoNotOptimize(buf.data());
  }
  setRate(state, int64_t(kSize) * kSize * 3);
  GDALClose(ds);
}
BENCHMARK(BM_GdalRasterIOF64)->Unit(benchmark::kMillisecond);

// The same windows read into f64 rectangles, each given to the dodging and
// the colour balancing of the block hook.
void BM_ReadDodgeAndBalance(benchmark::State& state) {
  Yimg_LayerStack* s = openStack();
  Ymos_IDTarget* target = newTarget(s);
  Yerr_ErrorReport* err = nullptr;
  if (ymos_IDTargetComputeStats(target, &err) != 0 ||
      setTargetMeanStd(target->idInfo, target->idInfo->mean, target->idInfo->std, &err) != 0 ||
      ymos_ComputeSingleImageCorrectionParams(target, &err) != 0) {
    state.SkipWithError("dodging set-up failed");
    return;
  }
  std::vector<Ymos_CBInfo*> infos;
  for (int b = 0; b < 3; ++b) {
    Ymos_CBInfo* info =
        ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_PARABOLIC, kSize / 2.0, kSize / 2.0, nullptr);
    info->methodTable->params[2] = 3.0;    // offset
    info->methodTable->params[3] = -2e-6;  // scale
    info->methodTable->params[4] = 1.1;    // axis ratio
    ymos_CBInfoUseColorBalancing(info, 1, nullptr);
    infos.push_back(info);
  }
  Yimg_PixelRectStack* rects = yimg_PixelRectStackCreate(3, kBlock, kBlock, YGDA_F64, nullptr);
  for (auto _ : state) {
    for (int r = 0; r < kSize; r += kBlock)
      for (int c = 0; c < kSize; c += kBlock) {
        if (yimg_LayerStackRead(s, c, r, kBlock, kBlock, rects, nullptr) != 0 ||
            ymos_ApplyDodgingToOriginalFilePixels(uint32_t(c), uint32_t(r), kBlock, kBlock, rects,
                                                  target->idInfo, nullptr, nullptr) != 0)
          state.SkipWithError("read or dodging failed");
        ymos_ApplyColorBalancingToOriginalFilePixels(uint32_t(c), uint32_t(r), kBlock, kBlock,
                                                     rects, infos.data(), nullptr, nullptr);
      }
    benchmark::DoNotOptimize(rects->rects[2]->data);
  }
  setRate(state, int64_t(kSize) * kSize * 3);
  for (Ymos_CBInfo* info : infos) ymos_CBInfoDestroy(info);
  yimg_PixelRectStackDelete(rects);
  ymos_IDTargetDestroy(target, nullptr);
  yimg_LayerStackClose(s, nullptr);
}
BENCHMARK(BM_ReadDodgeAndBalance)->Unit(benchmark::kMillisecond);

// The floor of the second pair: GDAL's exact statistics of the three bands.
void BM_GdalExactStatistics(benchmark::State& state) {
  GDALAllRegister();
  GDALDatasetH ds = GDALOpen(image().path.c_str(), GA_ReadOnly);
  for (auto _ : state) {
    for (int b = 1; b <= 3; ++b) {
      double mn, mx, mean, sd;
      if (GDALComputeRasterStatistics(GDALGetRasterBand(ds, b), FALSE, &mn, &mx, &mean, &sd,
                                      nullptr, nullptr) != CE_None)
        state.SkipWithError("statistics failed");
      benchmark::DoNotOptimize(sd);
    }
  }
  setRate(state, int64_t(kSize) * kSize * 3);
  GDALClose(ds);
}
BENCHMARK(BM_GdalExactStatistics)->Unit(benchmark::kMillisecond);

// The dodging statistics of the image: 10 cells along the shorter side, every
// third column of every third row, computed anew each time.
void BM_DodgingStatistics(benchmark::State& state) {
  Yimg_LayerStack* s = openStack();
  Ymos_IDTarget* target = newTarget(s);
  for (auto _ : state) {
    target->idInfo->stats_valid = 0;
    if (ymos_IDTargetComputeStats(target, nullptr) != 0) state.SkipWithError("statistics failed");
    benchmark::DoNotOptimize(target->idInfo->mean[2]);
  }
  setRate(state, int64_t(kSize) * kSize * 3);
  ymos_IDTargetDestroy(target, nullptr);
  yimg_LayerStackClose(s, nullptr);
}
BENCHMARK(BM_DodgingStatistics)->Unit(benchmark::kMillisecond);

}  // namespace
