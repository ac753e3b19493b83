// The stitch of 2 x 2 generated 3-band tiles of 1024 x 1024 pixels into one
// output (the driver's first half has opened them, set up dodging and colour
// balancing, and given them their default feathered overlaps), with the
// block hook correcting their pixels as they are read and without it,
// beside the two appliers run once over every source tile of the four
// inputs.  Bar: the stitch with the hook less the stitch without it takes at
// most 1.2 times the appliers' time: the hook corrects each source tile once
// per input (the corrected tiles outlive the option changes of the polygon
// passes), and costs little beyond the corrections themselves.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block_routines_internal.hpp"
#include "driver_inputs_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "sc_mosaic_request.hpp"
#include "stitch_internal.hpp"
#include "ymos_dodging.h"

namespace {

constexpr int kTile = 1024;
constexpr int kSourceTile = 256;  // the raster services' hook tiles

struct Run {
  std::string folder;
  scenegen::Scene scene;
  sctest::MosaicRequestX request{3};
  sc::eng::MosaicInputs inputs;
  int32_t columns = 0, rows = 0;

  Run() {
    std::string tmpl = "/tmp/seamcraft_stitch_bench_XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    folder = tmpl;
    scenegen::SceneSpec spec;
    spec.folder = folder;
    spec.tileColumns = spec.tileRows = kTile;
    spec.tilesX = spec.tilesY = 2;
    spec.bands = 3;
    spec.dem = false;
    spec.projections = {"utm:32"};
    std::string error;
    if (!scenegen::generate(spec, scene, error)) {
      std::fprintf(stderr, "stitch_bench: %s\n", error.c_str());
      std::abort();
    }
    double x0 = 1e300, y0 = -1e300, x1 = -1e300, y1 = 1e300;
    const double px = scene.tiles[0].geotransform[1];
    for (const scenegen::TileInfo& t : scene.tiles) {
      Ymos_MosaicImageX* im = request.addImage(t.path);
      im->mapInfo = sctest::fileMapInfo(t.path);
      im->idInfo = ymos_IDInfoCreate(3, YGDA_U8, 1, 0);
      im->idInfo->use_image_dodging = 1;
      x0 = std::min(x0, t.geotransform[0] + 0.5 * px);
      y0 = std::max(y0, t.geotransform[3] - 0.5 * px);
      x1 = std::max(x1, t.geotransform[0] + (t.columns - 0.5) * px);
      y1 = std::min(y1, t.geotransform[3] - (t.rows - 0.5) * px);
    }
    request.addOutput(folder + "/out.tif", x0, y0, x1, y1, px, px);
    columns = static_cast<int32_t>((x1 - x0) / px + 1.5);
    rows = static_cast<int32_t>((y0 - y1) / px + 1.5);
    request->dodge_images = 1;
    request->balance_images = 1;
    request->computeColorBalance = 1;
    Yerr_ErrorReport* err = nullptr;
    sc::yerr::Slot e(&err);
    if (!sc::eng::mosaicInputsX(4, request.get(), yint_GetInit(), nullptr, {}, &inputs, e)) {
      std::fprintf(stderr, "stitch_bench: the inputs could not be set up\n");
      std::abort();
    }
  }
  ~Run() {
    for (const scenegen::TileInfo& t : scene.tiles) {
      std::remove(t.path.c_str());
      std::remove((t.path + ".aux.xml").c_str());
    }
    std::remove((folder + "/out.tif").c_str());
    rmdir(folder.c_str());
  }

  // Switches the corrections on or off for every input.
  void corrections(bool on) {
    request->balance_images = on ? 1 : 0;
    for (int32_t i = 0; i < request->nimages; ++i)
      request->images[i]->idInfo->use_image_dodging = on ? 1 : 0;
  }

  bool stitch() {
    Ystr_StringList* names = ystr_StringListCreate(0);
    for (int b = 1; b <= 3; ++b)
      ystr_StringListAppend(
          names, sc::ytxt::fromUtf8(folder + "/out.tif(:Layer_" + std::to_string(b) + ")").c_str());
    Yimg_LayerStack* out = yimg_LayerStackCreate(names, YIMG_LAYER_ATHEMATIC, YGDA_U8, columns,
                                                 rows, yint_GetInit(), nullptr, 0);
    ystr_StringListDelete(names);
    if (!out) return false;
    Yerr_ErrorReport* err = nullptr;
    stitchOperationXXX(out, request.get(), 0, inputs.mask.get(), inputs.nullMask.get(),
                       inputs.mosaicStack.get(), inputs.inputBlock.get(), 0, nullptr, &err);
    const bool ok = err == nullptr;
    yerr_DeleteErrorReport(err);
    yimg_LayerStackClose(out, nullptr);
    return ok;
  }
};

Run& run() {
  static Run r;
  return r;
}

void stitchWith(benchmark::State& state, bool hook) {
  Run& r = run();
  r.corrections(hook);
  for (auto _ : state)
    if (!r.stitch()) state.SkipWithError("the stitch failed");
  r.corrections(true);
  state.counters["MPixel"] = benchmark::Counter(
      static_cast<double>(r.columns) * r.rows * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

void BM_StitchWithHook(benchmark::State& state) { stitchWith(state, true); }
BENCHMARK(BM_StitchWithHook)->Unit(benchmark::kMillisecond);

void BM_StitchWithoutHook(benchmark::State& state) { stitchWith(state, false); }
BENCHMARK(BM_StitchWithoutHook)->Unit(benchmark::kMillisecond);

// Dodging and colour balancing of every source tile of every input, as the
// hook applies them (with the tile's null mask, made beforehand, where the
// input has null values), on copies of the raw pixels read beforehand.
void BM_AppliersOverEverySourceTile(benchmark::State& state) {
  Run& r = run();
  struct Tile {
    uint32_t x, y;
    int32_t w, h;
    int32_t input;
    std::vector<double> raw;  // 3 bands, band after band
    std::vector<uint8_t> nullMask;
  };
  std::vector<Tile> tiles;
  for (int32_t i = 0; i < r.request->nimages; ++i) {
    Yimg_LayerStack* s = r.request->images[i]->layerStack;
    const int32_t w = s->layers[0]->width, h = s->layers[0]->height;
    for (int32_t y = 0; y < h; y += kSourceTile)
      for (int32_t x = 0; x < w; x += kSourceTile) {
        Tile t{static_cast<uint32_t>(x),
               static_cast<uint32_t>(y),
               std::min(kSourceTile, w - x),
               std::min(kSourceTile, h - y),
               i,
               {},
               {}};
        Yimg_PixelRectStack* block = yimg_PixelRectStackCreate(3, t.w, t.h, YGDA_F64, nullptr);
        yimg_LayerStackRead(s, x, y, t.w, t.h, block, nullptr);
        for (int b = 0; b < 3; ++b) {
          const auto* d = static_cast<const double*>(block->rects[b]->data);
          t.raw.insert(t.raw.end(), d, d + static_cast<size_t>(t.w) * t.h);
        }
        if (s->layers[0]->nullValues.count > 0) {
          Yimg_PixelRect* mask = yimg_PixelRectCreate(t.w, t.h, YGDA_U8, nullptr);
          CreateNullMask(&s->layers[0]->nullValues, block, t.w, t.h, mask);
          const auto* m = static_cast<const uint8_t*>(mask->data);
          t.nullMask.assign(m, m + static_cast<size_t>(t.w) * t.h);
          yimg_PixelRectDelete(mask);
        }
        yimg_PixelRectStackDelete(block);
        tiles.push_back(std::move(t));
      }
  }
  Yimg_PixelRectStack* work =
      yimg_PixelRectStackCreate(3, kSourceTile, kSourceTile, YGDA_F64, nullptr);
  Yimg_PixelRect* mask = yimg_PixelRectCreate(kSourceTile, kSourceTile, YGDA_U8, nullptr);
  int64_t pixels = 0;
  for (auto _ : state) {
    for (const Tile& t : tiles) {
      const size_t n = static_cast<size_t>(t.w) * t.h;
      Yimg_PixelRect rects[3];
      Yimg_PixelRect* slots[3];
      for (int b = 0; b < 3; ++b) {
        rects[b] = *work->rects[b];
        rects[b].columns = t.w;
        rects[b].rows = t.h;
        rects[b].rowStride = static_cast<int32_t>(t.w * sizeof(double));
        std::memcpy(rects[b].data, t.raw.data() + b * n, n * sizeof(double));
        slots[b] = &rects[b];
      }
      // The hook's null mask, where the input has null values.
      Yimg_PixelRect m = *mask;
      m.columns = t.w;
      m.rows = t.h;
      m.rowStride = t.w;
      if (!t.nullMask.empty()) std::memcpy(m.data, t.nullMask.data(), n);
      const Yimg_PixelRect* nulls = t.nullMask.empty() ? nullptr : &m;
      Yimg_PixelRectStack block{3, slots};
      Ymos_MosaicImageX* im = r.request->images[t.input];
      Yerr_ErrorReport* err = nullptr;
      ymos_ApplyDodgingToOriginalFilePixels(t.x, t.y, t.w, t.h, &block, im->idInfo, nulls, &err);
      if (!err)
        ymos_ApplyColorBalancingToOriginalFilePixels(t.x, t.y, t.w, t.h, &block, im->cbInfos, nulls,
                                                     &err);
      if (err) state.SkipWithError("an applier failed");
      yerr_DeleteErrorReport(err);
      pixels += static_cast<int64_t>(n);
    }
  }
  yimg_PixelRectDelete(mask);
  yimg_PixelRectStackDelete(work);
  state.counters["MPixel"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppliersOverEverySourceTile)->Unit(benchmark::kMillisecond);

}  // namespace
