// Histogram matching on a 4096 x 4096 3-band byte GeoTIFF, side by side with
// GDAL: the histogram stack of the tile inside an active area over it
// against GDAL's exact 256-bucket histograms of the three bands (and the
// same stack with dodging and colour balancing on), and one layer read
// through a match table in 64 x 64 windows against GDAL's RasterIO of the
// same windows into f64.  The tile is made by the scene generator in a
// temporary folder, its statistics stored with it, when the program starts.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <gdal.h>

#include "bench_tile.hpp"
#include "radiometry_records_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "sc_regions.hpp"
#include "ymos_aoi.h"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymos_matching.h"

namespace {

constexpr int kSize = 4096;
constexpr int kWindow = 64;

struct Tile {
  std::string folder;
  std::string path;
  Tile() {
    path = sc::bench::generateTile("matching_bench", kSize, folder);
    // Statistics are a property of the image: stored once, so that neither
    // side computes them in the loop.
    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_Update);
    for (int b = 1; b <= 3; ++b) {
      double mn, mx, mean, sd;
      GDALComputeRasterStatistics(GDALGetRasterBand(ds, b), FALSE, &mn, &mx, &mean, &sd, nullptr,
                                  nullptr);
    }
    GDALClose(ds);
  }
  ~Tile() {
    std::remove(path.c_str());
    std::remove((path + ".aux.xml").c_str());
    rmdir(folder.c_str());
  }
};

const Tile& tile() {
  static Tile t;
  return t;
}

using sc::bench::wide;

sc::own::Stack openStack() {
  sc::own::Names names(yimg_LayerGetNames(wide(tile().path).c_str(), yint_GetInit(), nullptr));
  return sc::own::Stack(yimg_LayerStackOpen(names.get(), yint_GetInit(), nullptr, 0));
}

void setRate(benchmark::State& state, int64_t pixelsPerIteration) {
  state.counters["MPixel"] = benchmark::Counter(
      static_cast<double>(pixelsPerIteration) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

// The tile as an AOI in its file coordinates.
sc::own::Aoi wholeTile() {
  sc::own::Region region(sctest::ringRegion(
      {{0, 1.0 - kSize}, {kSize - 1.0, 1.0 - kSize}, {kSize - 1.0, 0}, {0, 0}}, u"tile"));
  sc::own::MapInfo unit(yprj_MapInfoCreate());
  unit->proName = yprj_CharStrCreate(u"Unknown");
  unit->units = yprj_CharStrCreate(u"other");
  unit->lowerRightCenter = {kSize - 1.0, 1.0 - kSize};
  unit->pixelSize = {1, 1};
  return sc::own::Aoi(
      ymos_MakeActiveAreaAOI(unit.get(), nullptr, region.get(), yint_GetInit(), nullptr));
}

// GDAL's exact histograms of the three bands, one bucket per grey value.
// GDAL keeps a histogram it has counted with the open dataset, and saves it
// beside the file when it closes, and answers the next call from it; so
// each iteration opens the tile anew (as the stack side does) without the
// auxiliary file.
void BM_GdalHistogramExact(benchmark::State& state) {
  const std::string& path = tile().path;  // made before the clock runs
  std::vector<GUIntBig> counts(256);
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
  for (auto _ : state) {
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    for (int b = 1; b <= 3; ++b)
      if (GDALGetRasterHistogramEx(GDALGetRasterBand(ds, b), -0.5, 255.5, 256, counts.data(), FALSE,
                                   FALSE, nullptr, nullptr) != CE_None)
        state.SkipWithError("histogram failed");
    GDALClose(ds);
    benchmark::DoNotOptimize(counts.data());
  }
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
  setRate(state, int64_t(kSize) * kSize * 3);
}
BENCHMARK(BM_GdalHistogramExact)->Unit(benchmark::kMillisecond);

// ymos_GetHistogramStack inside the active area over the tile; range 1 has
// dodging (a ready grid) and colour balancing (parabolic surfaces) on.
void BM_GetHistogramStack(benchmark::State& state) {
  sc::own::Stack stack = openStack();  // for the dodging parameters
  sc::own::Aoi area = wholeTile();
  const bool corrected = state.range(0) != 0;
  sc::own::IDTarget target;
  std::vector<sc::own::CBInfo> infos;
  std::vector<Ymos_CBInfo*> raw;
  Ymos_IDInfo* dodging = nullptr;
  if (corrected) {
    target.reset(ymos_IDTargetCreate(stack.get(), 3, YGDA_U8, yint_GetInit(), nullptr, nullptr));
    if (!target || ymos_IDTargetComputeStats(target.get(), nullptr) != 0 ||
        ymos_ComputeSingleImageCorrectionParams(target.get(), nullptr) != 0)
      return state.SkipWithError("no dodging parameters");
    dodging = ymos_IDTargetGetIDInfo(target.get(), nullptr);
    for (int b = 0; b < 3; ++b) {
      infos.emplace_back(
          ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_PARABOLIC, kSize / 2, kSize / 2, nullptr));
      double* p = ymos_CBInfoGetParams(infos.back().get(), nullptr);
      p[2] = 4.0;    // offset
      p[3] = -1e-6;  // scale
      p[4] = 1.0;    // axis ratio
      ymos_CBInfoUseColorBalancing(infos.back().get(), 1, nullptr);
      raw.push_back(infos.back().get());
    }
  }
  for (auto _ : state) {
    Yerr_ErrorReport* err = nullptr;
    sc::own::HistogramStack hs(
        ymos_GetHistogramStack(nullptr, stack.get(), area.get(), nullptr, nullptr, nullptr,
                               corrected ? raw.data() : nullptr, dodging, &err));
    if (!hs) {
      yerr_DeleteErrorReport(err);
      return state.SkipWithError("histogram stack failed");
    }
    benchmark::DoNotOptimize(hs->entries[2]->data);
  }
  setRate(state, int64_t(kSize) * kSize * 3);
}
BENCHMARK(BM_GetHistogramStack)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("corrected")
    ->Unit(benchmark::kMillisecond);

// GDAL's RasterIO of every 64 x 64 window of band 1 into f64.
void BM_GdalRasterIOWindows(benchmark::State& state) {
  GDALDatasetH ds = GDALOpen(tile().path.c_str(), GA_ReadOnly);
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  std::vector<double> buf(kWindow * kWindow);
  for (auto _ : state) {
    for (int r = 0; r < kSize; r += kWindow)
      for (int c = 0; c < kSize; c += kWindow)
        if (GDALRasterIO(band, GF_Read, c, r, kWindow, kWindow, buf.data(), kWindow, kWindow,
                         GDT_Float64, 0, 0) != CE_None)
          state.SkipWithError("RasterIO failed");
    benchmark::DoNotOptimize(buf.data());
  }
  setRate(state, int64_t(kSize) * kSize);
  GDALClose(ds);
}
BENCHMARK(BM_GdalRasterIOWindows)->Unit(benchmark::kMillisecond);

// The same windows of layer 1 read through a 256-row match table (range 0:
// without a table, the dodged and balanced read alone).
void BM_ReadThroughHistogramMatchTable(benchmark::State& state) {
  const bool withTable = state.range(0) != 0;
  sc::own::Stack stack = openStack();
  sc::own::Data table(ygda_BaseDataCreate(256, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  for (int i = 0; i < 256; ++i) ygda_BaseDataSetElement(table.get(), i, 0, 255.0 - i);
  sc::own::Rect rect(yimg_PixelRectCreate(kWindow, kWindow, YGDA_F64, nullptr));
  for (auto _ : state) {
    for (int r = 0; r < kSize; r += kWindow)
      for (int c = 0; c < kSize; c += kWindow)
        if (ymos_LayerReadThroughHistogramMatchTable(
                stack->layers[0], withTable ? table.get() : nullptr, nullptr, c, r, kWindow,
                kWindow, rect.get(), nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
          state.SkipWithError("read failed");
    benchmark::DoNotOptimize(rect->data);
  }
  setRate(state, int64_t(kSize) * kSize);
}
BENCHMARK(BM_ReadThroughHistogramMatchTable)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("table")
    ->Unit(benchmark::kMillisecond);

}  // namespace
