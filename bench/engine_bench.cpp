// The simple operations of the stack form over one polygon (an octagon
// inscribed in a 4096 x 4096 three-band u8 tile), read through an option-41
// transform into a 64 x 64 block grid: overlay and average beside their
// floor, the same reads of the input and the mosaic and the same writes of
// the blocks the operation visits, without masks or kernels.  MPixel/s
// counts the tile's pixels.  Sheet 2048: the same polygon into an output
// sheet of a quarter of the tile's area, whose blocks outside the sheet the
// operation does not visit.
//
// Bars: overlay and average at least 0.8 x the floor's rate on the whole
// tile; into the quarter sheet at most 0.3 x their whole-tile time.  On a
// shared machine compare medians of interleaved repetitions:
//   --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
// BM_Kernel: the kernels alone, in memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_tile.hpp"
#include "sc_mosaic_owners.hpp"
#include "sc_regions.hpp"
#include "simple_operations_internal.hpp"
#include "yimg.h"
#include "yprj.h"
#include "yrga.h"
#include "yxfr.h"

namespace {

constexpr int32_t kSize = 4096;
constexpr int32_t kBlock = 64;

using sc::bench::wide;

// The tile, the two output sheets, the polygon and the work buffers, made
// once in a temporary folder.
struct Scene {
  std::string folder, tile;
  std::vector<std::string> sheets;
  sc::own::Stack input;
  sc::own::Stack whole, quarter;
  sc::own::MapInfo mapInfo;
  sc::own::Region polygon;

  Scene() {
    tile = sc::bench::generateTile("engine_bench", kSize, folder);
    sc::own::Names names(yimg_LayerGetNames(wide(tile).c_str(), yint_GetInit(), nullptr));
    input.reset(yimg_LayerStackOpen(names.get(), yint_GetInit(), nullptr, 0));
    // Output pixel (c, r) reads input pixel (c + 3, r + 2).
    sc::own::XForm t(yxfr_XFormCreateAffine(1, 0, 3, 0, 1, 2, nullptr));
    yimg_LayerStackChangeOptions(input.get(), nullptr, YIMG_OPT_RESAMPLE, t.get(),
                                 u"Nearest Neighbor", 0);
    whole = sheet("whole.tif", kSize);
    quarter = sheet("quarter.tif", kSize / 2);
    // Output pixel (c, r) is map (c, 4095 - r); the octagon is centred on the
    // tile with a radius of 2040 pixels.
    mapInfo.reset(yprj_MapInfoCreate());
    mapInfo->upperLeftCenter = {0, kSize - 1.0};
    mapInfo->lowerRightCenter = {kSize - 1.0, 0};
    mapInfo->pixelSize = {1, 1};
    std::vector<Ymos_Point> ring;
    for (int k = 0; k < 8; ++k) {
      const double a = M_PI / 8 + k * M_PI / 4;
      ring.push_back({kSize / 2.0 + 2040 * std::cos(a), kSize / 2.0 + 2040 * std::sin(a)});
    }
    polygon.reset(sctest::ringRegion(ring, u"tile"));
    if (!input || !whole || !quarter || !polygon) std::abort();
  }
  ~Scene() {
    input.reset();
    whole.reset();
    quarter.reset();
    for (const std::string& f : sheets) std::remove(f.c_str());
    std::remove(tile.c_str());
    rmdir(folder.c_str());
  }

  sc::own::Stack sheet(const char* name, int32_t size) {
    const std::string file = folder + "/" + name;
    sheets.push_back(file);
    sc::own::Names names(yimg_LayerNameStackCreate(3));
    for (int i = 0; i < 3; ++i) {
      std::u16string n = wide(file + "(:Layer_" + std::to_string(i + 1) + ")");
      ystr_StringListSet(names.get(), i, n.c_str());
    }
    sc::own::Data background(ygda_BaseDataCreate(1, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
    return sc::own::Stack(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, YGDA_U8, size,
                                                size, yint_GetInit(), nullptr, YIMG_OPT_BACKGROUND,
                                                background.get(), YIMG_OPT_CREATE_OPTIONS,
                                                u"TILED=YES,BLOCKXSIZE=256,BLOCKYSIZE=256", 0));
  }
  Yimg_LayerStack* output(int64_t size) const {
    return size == kSize ? whole.get() : quarter.get();
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

using Buffers = sc::bench::StitchBuffers<kBlock>;

void setRate(benchmark::State& state) {
  state.counters["MPixel/s"] = benchmark::Counter(
      double(kSize) * kSize * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The blocks the operation visits on a sheet: those of the polygon's grid
// that meet the sheet and the polygon.
struct Window {
  int32_t c0, r0, w, h;
};
std::vector<Window> visitedBlocks(const Scene& s, Yimg_LayerStack* out) {
  std::vector<Window> blocks;
  Buffers b;
  sc::yerr::Slot e(nullptr);
  sc::eng::PolygonPass pass(u"engine_bench", e);
  if (!pass.place(&s.polygon->polygons[0], s.mapInfo.get(), nullptr, out->layers[0]->width,
                  out->layers[0]->height, sc::eng::Walk::Fast) ||
      !pass.run(b.mask.get(), kBlock, kBlock, nullptr, 0.0,
                [&](int32_t c0, int32_t r0, int32_t w, int32_t h) {
                  blocks.push_back({c0, r0, w, h});
                  return true;
                }))
    std::abort();
  return blocks;
}

// The floor: the blocks the operation visits read from the input through
// the transform, read from the output and written back.
void BM_Floor(benchmark::State& state) {
  Scene& s = scene();
  Yimg_LayerStack* out = s.output(state.range(0));
  Buffers b;
  const std::vector<Window> blocks = visitedBlocks(s, out);
  for (auto _ : state) {
    for (const Window& k : blocks)
      if (yimg_LayerStackRead(s.input.get(), k.c0, k.r0, k.w, k.h, b.input.get(), nullptr) != 0 ||
          yimg_LayerStackRead(out, k.c0, k.r0, k.w, k.h, b.mosaic.get(), nullptr) != 0 ||
          yimg_LayerStackWrite(out, k.c0, k.r0, k.w, k.h, b.mosaic.get(), nullptr) != 0)
        state.SkipWithError("block I/O failed");
  }
  setRate(state);
}

// One operation code over the polygon.
void simple(benchmark::State& state, int32_t operation) {
  Scene& s = scene();
  Yimg_LayerStack* out = s.output(state.range(0));
  Buffers b;
  for (auto _ : state) {
    Yerr_ErrorReport* err = nullptr;
    simpleOperationsWithHistogramX(out, s.input.get(), &s.polygon->polygons[0], operation,
                                   s.mapInfo.get(), b.mask.get(), b.mosaic.get(), b.input.get(),
                                   nullptr, nullptr, 0.0, nullptr, b.nullMask.get(), nullptr, &err);
    if (err) {
      state.SkipWithError("the operation failed");
      yerr_DeleteErrorReport(err);
    }
  }
  setRate(state);
}

// The kernel alone, in memory: the tile's 4096 blocks of 64 x 64 pixels
// combined by the operation code given, every pixel inside the mask.
void BM_Kernel(benchmark::State& state) {
  Buffers b;
  yrga_MaskSetToTrue(b.mask.get());
  for (int32_t k = 0; k < 3; ++k) {
    auto* in = static_cast<double*>(b.input->rects[k]->data);
    auto* mos = static_cast<double*>(b.mosaic->rects[k]->data);
    for (int32_t i = 0; i < kBlock * kBlock; ++i) {
      in[i] = (i * 7 + k) % 251;
      mos[i] = (i * 3 + k) % 7;
    }
  }
  const int32_t operation = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    for (int32_t n = 0; n < (kSize / kBlock) * (kSize / kBlock); ++n)
      sc::eng::simpleKernelX(operation, b.input.get(), b.mosaic.get(), b.mask.get(), kBlock, kBlock,
                             0.0, nullptr);
    benchmark::DoNotOptimize(b.mosaic->rects[0]->data);
  }
  setRate(state);
}

void BM_Overlay(benchmark::State& state) { simple(state, 0); }
void BM_Average(benchmark::State& state) { simple(state, 1); }

}  // namespace

BENCHMARK(BM_Kernel)->DenseRange(0, 3)->ArgName("operation")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Arg(kSize)->ArgName("sheet")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overlay)->Arg(kSize)->Arg(kSize / 2)->ArgName("sheet")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Average)->Arg(kSize)->Arg(kSize / 2)->ArgName("sheet")->Unit(benchmark::kMillisecond);
