// Feathering by edges over one overlap polygon (an octagon inscribed in a
// 1024 x 1024 three-band u8 tile) with edges of 10, 1,000 and 10,000
// vertices, beside the overlay of the same polygon; and the smoothing pass
// (7 x 7, k = 3) along a cutline of 10 and of 1,000 vertices of the same
// shape.  MPixel/s counts the tile's pixels for the blends and the pixels of
// the smoothing buffer for the smoothing pass.
//
// Bars, per pixel: feathering with edges of 10,000 vertices at most 1.5 x
// the time with 10; feathering at least 0.25 x the overlay's rate;
// smoothing along 1,000 vertices at most 2 x the time along 10 (LineBuffer_ms:
// the time of the pass's ymos_LineBuffer of the piece alone).  On a shared
// machine compare medians of interleaved repetitions:
//   --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_tile.hpp"
#include "feather_operations_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "sc_regions.hpp"
#include "simple_operations_internal.hpp"
#include "ymos_buffer.h"
#include "ymos_predicates.h"
#include "ymsc.h"

namespace {

constexpr int32_t kSize = 1024;
constexpr int32_t kBlock = 64;
constexpr double kSmoothDistance = 6.0;

using sc::bench::wide;
using Points = std::vector<Ymos_Point>;

// n points spaced evenly along the polyline (closed: round the ring back to
// its first point, which is repeated at the end).
Points resample(const Points& pts, int32_t n, bool closed) {
  Points path = pts;
  if (closed) path.push_back(pts[0]);
  std::vector<double> at{0.0};
  for (size_t i = 1; i < path.size(); ++i)
    at.push_back(at.back() + std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y));
  Points out;
  size_t seg = 1;
  for (int32_t k = 0; k < n; ++k) {
    const double s = at.back() * k / (n - 1);
    while (seg + 1 < path.size() && at[seg] < s) ++seg;
    const double t = (s - at[seg - 1]) / std::max(at[seg] - at[seg - 1], 1e-300);
    out.push_back({path[seg - 1].x + (path[seg].x - path[seg - 1].x) * t,
                   path[seg - 1].y + (path[seg].y - path[seg - 1].y) * t});
  }
  return out;
}

sc::own::Polyline line(const Points& pts, const char16_t* left = nullptr,
                       const char16_t* right = nullptr) {
  sc::own::Polyline l(ymos_PolylineCreate(nullptr));
  l->npoints = static_cast<int32_t>(pts.size());
  l->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(pts.size(), sizeof(Ymos_Point)));
  std::copy(pts.begin(), pts.end(), l->points);
  if (left) {
    l->leftNames = ystr_StringListCreate(0);
    ystr_StringListAppend(l->leftNames, left);
    l->rightNames = ystr_StringListCreate(0);
    ystr_StringListAppend(l->rightNames, right);
  }
  return l;
}

struct Scene {
  std::string folder, tile, sheetFile;
  sc::own::Stack input, output;
  sc::own::MapInfo mapInfo;
  sc::own::Region polygon, footprint;
  Points ringPixels;  // the octagon in output pixels

  Scene() {
    tile = sc::bench::generateTile("feather_bench", kSize, folder);
    sc::own::Names names(yimg_LayerGetNames(wide(tile).c_str(), yint_GetInit(), nullptr));
    input.reset(yimg_LayerStackOpen(names.get(), yint_GetInit(), nullptr, 0));
    sheetFile = folder + "/sheet.tif";
    sc::own::Names out(yimg_LayerNameStackCreate(3));
    for (int i = 0; i < 3; ++i) {
      std::u16string n = wide(sheetFile + "(:Layer_" + std::to_string(i + 1) + ")");
      ystr_StringListSet(out.get(), i, n.c_str());
    }
    sc::own::Data background(ygda_BaseDataCreate(1, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
    output.reset(yimg_LayerStackCreate(out.get(), YIMG_LAYER_ATHEMATIC, YGDA_U8, kSize, kSize,
                                       yint_GetInit(), nullptr, YIMG_OPT_BACKGROUND,
                                       background.get(), YIMG_OPT_CREATE_OPTIONS,
                                       u"TILED=YES,BLOCKXSIZE=256,BLOCKYSIZE=256", 0));
    // A mosaic to blend into: the tile itself, darker.
    {
      sc::own::RectStack b(yimg_PixelRectStackCreate(3, kSize, 64, YGDA_F64, nullptr));
      for (int32_t r = 0; r < kSize; r += 64) {
        yimg_LayerStackRead(input.get(), 0, r, kSize, 64, b.get(), nullptr);
        for (int32_t k = 0; k < 3; ++k) {
          auto* p = static_cast<double*>(b->rects[k]->data);
          for (int32_t i = 0; i < kSize * 64; ++i) p[i] = std::floor(p[i] * 0.6) + 1;
        }
        yimg_LayerStackWrite(output.get(), 0, r, kSize, 64, b.get(), nullptr);
      }
    }
    // Output pixel (c, r) is map (c, 1023 - r).
    mapInfo.reset(yprj_MapInfoCreate());
    mapInfo->upperLeftCenter = {0, kSize - 1.0};
    mapInfo->lowerRightCenter = {kSize - 1.0, 0};
    mapInfo->pixelSize = {1, 1};
    Points ring;
    for (int k = 0; k < 8; ++k) {
      const double a = M_PI / 8 + k * M_PI / 4;
      ring.push_back({kSize / 2.0 + 500 * std::cos(a), kSize / 2.0 + 500 * std::sin(a)});
      ringPixels.push_back({ring.back().x, kSize - 1.0 - ring.back().y});
    }
    polygon.reset(sctest::ringRegion(ring, u"tile"));
    footprint.reset(sctest::ringRegion(ring, u"tile"));
    if (!input || !output || !polygon) std::abort();
  }
  ~Scene() {
    input.reset();
    output.reset();
    std::remove(sheetFile.c_str());
    std::remove(tile.c_str());
    rmdir(folder.c_str());
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

using Buffers = sc::bench::StitchBuffers<kBlock>;

void setRate(benchmark::State& state, double pixels) {
  state.counters["MPixel/s"] =
      benchmark::Counter(pixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The overlay of the polygon: the floor of every blend.
void BM_Overlay(benchmark::State& state) {
  Scene& s = scene();
  Buffers b;
  for (auto _ : state) {
    Yerr_ErrorReport* err = nullptr;
    simpleOperationsWithHistogramX(s.output.get(), s.input.get(), &s.polygon->polygons[0], 0,
                                   s.mapInfo.get(), b.mask.get(), b.mosaic.get(), b.input.get(),
                                   nullptr, nullptr, 0.0, nullptr, b.nullMask.get(), nullptr, &err);
    if (err) state.SkipWithError("the overlay failed"), yerr_DeleteErrorReport(err);
  }
  setRate(state, double(kSize) * kSize);
}

// Feathering by edges: the octagon's ring split in two halves, each
// resampled to the vertex count given.
void BM_FeatherByEdges(benchmark::State& state) {
  Scene& s = scene();
  Buffers b;
  const int32_t n = static_cast<int32_t>(state.range(0));
  const Points& r = s.ringPixels;
  sc::own::Polyline e1 = line(resample({r[0], r[1], r[2], r[3], r[4]}, n, false));
  sc::own::Polyline e2 = line(resample({r[4], r[5], r[6], r[7], r[0]}, n, false));
  for (auto _ : state) {
    Yerr_ErrorReport* err = nullptr;
    featherOperationWithHistogramX(s.output.get(), s.input.get(), &s.polygon->polygons[0], 0,
                                   e1.get(), e2.get(), nullptr, 0.0, 0.0, nullptr, nullptr,
                                   s.mapInfo.get(), b.mask.get(), b.nullMask.get(), b.mosaic.get(),
                                   b.input.get(), nullptr, nullptr, 0.0, nullptr, nullptr, &err);
    if (err) state.SkipWithError("the feathering failed"), yerr_DeleteErrorReport(err);
  }
  setRate(state, double(kSize) * kSize);
}

// Smoothing along a wave across the octagon, resampled to the vertex count
// given; the rate counts the buffer's pixels.
void BM_Smooth(benchmark::State& state) {
  Scene& s = scene();
  const int32_t n = static_cast<int32_t>(state.range(0));
  Points wave;
  for (int32_t i = 0; i <= 200; ++i) {
    const double x = -20.0 + (kSize + 40.0) * i / 200.0;
    wave.push_back({x, kSize / 2.0 + 120.0 * std::sin(x / 97.0)});
  }
  Ymos_OverlapInfo overlap{};
  sc::own::Polyline cut = line(resample(wave, n, false), u"tile", u"other");
  overlap.cutline = cut.get();
  overlap.smoothtype = 3;
  overlap.smooth_distance = kSmoothDistance;
  Ymos_MosaicImageX image{};
  image.footprint = s.footprint.get();
  image.overlapRegion = s.polygon.get();
  image.noverlaps = 1;
  image.overlaps = &overlap;
  Ymos_MosaicImageX* images[1] = {&image};
  Ymos_MosaicOutput entry{};
  entry.mapInfo = s.mapInfo.get();
  Ymos_MosaicOutput* entries[1] = {&entry};
  Ymos_MosaicInfoX request{};
  request.nbands = 3;
  request.nimages = 1;
  request.images = images;
  request.noutputs = 1;
  request.outputs = entries;
  // The buffer's pixels: its area in map units, one pixel each.
  Ymos_Polyline* piece = nullptr;
  double width = 0.0;
  getCutline(s.polygon.get(), cut.get(), s.footprint->names, 0.0, &piece, &width, nullptr);
  sc::own::Polyline p(piece);
  // The buffer is made by the pass too; its own cost is counted apart.
  const auto start = std::chrono::steady_clock::now();
  sc::own::Region buffer(ymos_LineBuffer(p.get(), kSmoothDistance, 0.0, nullptr));
  const double bufferMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double area = 0.0;
  for (int32_t k = 0; buffer && k < buffer->npolygons; ++k) area += buffer->polygons[k].area;
  for (auto _ : state) {
    Yerr_ErrorReport* err = nullptr;
    smoothOperationX(s.output.get(), &request, 0, 0, nullptr, 0.0, nullptr, &err);
    if (err) state.SkipWithError("the smoothing failed"), yerr_DeleteErrorReport(err);
  }
  overlap.cutline = nullptr;
  setRate(state, area);
  state.counters["LineBuffer_ms"] = bufferMs;
}

}  // namespace

BENCHMARK(BM_Overlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeatherByEdges)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->ArgName("vertices")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth)->Arg(10)->Arg(1000)->ArgName("vertices")->Unit(benchmark::kMillisecond);
