// The weighted cutline of two generated 4096 x 4096 tiles that overlap by
// a fifth, with the default parameters (step 10, corridor 200, all weights
// 1), against its floor: the very windows the walk read, read again through
// stacks opened the same way (each image's transform to the project's grid
// made once, nearest-neighbour reads of grid cells) without a cost
// computed.  The walk is a pixel path, so the bar is the floor's time
// times 1.5; the counters give the pixels read per step beside what two
// nominal (2N + 2)-cell windows of every band would hold.
//
// Measured (one core, processor time, a shared 15-core machine under a
// load of 15 to 24): 512 steps, 1183 pixels read per step against 2904 in
// two nominal windows (a step heading north reads about 21 x 9 cells);
// the whole call 16 to 26 ms against a floor of 11 to 18 ms, the ratio
// 1.42 to 1.49 over runs (median 1.46), the line 514 vertices with the
// digest 79df798761200c46 before and after every speed-up.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_tile.hpp"
#include "cutline_weighted_internal.hpp"
#include "project_file_internal.hpp"
#include "project_internal.hpp"
#include "sc_regions.hpp"
#include "scenegen.hpp"
#include "ymso.h"
#include "ymso_cutline.h"
#include "ymso_setup.h"

namespace {

namespace cut = sc::mso::cut;

constexpr int kSize = 4096;
constexpr int32_t kStep = 10, kCorridor = 200;

// The two tiles in UTM zone 32 (where the scene lies), their files removed
// at the end.
struct Tiles {
  std::string folder;
  scenegen::Scene scene;
  Tiles() {
    std::string tmpl = "/tmp/seamcraft_weighted_cutline_bench_XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    folder = tmpl;
    scenegen::SceneSpec spec;
    spec.folder = folder;
    spec.tileColumns = spec.tileRows = kSize;
    spec.tilesX = 2;
    spec.tilesY = 1;
    spec.bands = 3;
    spec.overlap = 0.2;
    spec.centerLon = 9.0;
    spec.projections = {"utm:32"};
    spec.dem = false;
    std::string error;
    if (!scenegen::generate(spec, scene, error)) {
      std::fprintf(stderr, "weighted_cutline_bench: %s\n", error.c_str());
      std::abort();
    }
  }
  ~Tiles() {
    for (const scenegen::TileInfo& t : scene.tiles) std::remove(t.path.c_str());
    rmdir(folder.c_str());
  }
};

const Tiles& tiles() {
  static Tiles t;
  return t;
}

using sc::bench::wide;

// A project of the two tiles: each set up from its file, its active area
// its footprint, the overlaps derived, the grid the union of the tiles at
// their pixel size.
sc::own::MosaicInfo makeProject() {
  sc::own::MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  p->proParameters = yprj_ProParametersCreateByName(u"EPSG:32632");
  p->projection = yprj_ProjectionInit(p->proParameters, nullptr, nullptr);
  p->units = ystr_Duplicate(u"meters");
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0, ps = 0;
  bool first = true;
  for (const scenegen::TileInfo& t : tiles().scene.tiles) {
    const std::array<double, 6>& g = t.geotransform;
    const double l = g[0], r = g[0] + g[1] * t.columns, top = g[3], bottom = g[3] + g[5] * t.rows;
    if (first || l < x0) x0 = l;
    if (first || r > x1) x1 = r;
    if (first || bottom < y0) y0 = bottom;
    if (first || top > y1) y1 = top;
    ps = g[1];
    first = false;
    const std::u16string name = wide(t.path);
    Ymso_Image* im = ymso_ImageCreate(name.c_str(), nullptr);
    im->activeRegion =
        sctest::ringRegion({{l, bottom}, {r, bottom}, {r, top}, {l, top}}, name.c_str());
    void* slot = im;
    ydlm_Add(p->images, &slot, nullptr);
    ymso_SetImageParameters(p.get(), im, nullptr, nullptr);
  }
  p->mapInfo = yprj_MapInfoCreate();
  p->mapInfo->units = yprj_CharStrCreate(u"meters");
  p->mapInfo->pixelSize = {ps, ps};
  p->mapInfo->upperLeftCenter = {x0 + ps / 2, y1 - ps / 2};
  p->mapInfo->lowerRightCenter = {x1 - ps / 2, y0 + ps / 2};
  if (!sc::mso::deriveOverlaps(p.get(), nullptr, 0, 100, u"bench", nullptr)) std::abort();
  return p;
}

// A digest (FNV-1a) of the bytes of the cutline's vertices: a change meant
// to speed the walk up must leave it as it is.
std::string digest(const Ymso_MosaicInfo* p) {
  const Ymso_Cutline* c = sc::mso::entry<Ymso_Cutline>(p->cutlines, 0);
  const std::vector<Ymos_Point> points = cut::blockPoints(c->object->native->blocks[0]);
  uint64_t h = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(points.data());
  for (size_t i = 0; i < points.size() * sizeof(Ymos_Point); ++i)
    h = (h ^ bytes[i]) * 1099511628211ull;
  char text[64];
  std::snprintf(text, sizeof text, "%zu vertices, digest %016llx", points.size(),
                static_cast<unsigned long long>(h));
  return text;
}

std::string gDigest;

// One weighted run on a fresh project, its walks traced.
cut::WalkTrace weightedRun(double weight) {
  sc::own::MosaicInfo p = makeProject();
  cut::WalkTrace trace;
  cut::WalkTrace* previous = cut::setWalkTrace(&trace);
  Yerr_ErrorReport* err = nullptr;
  ymso_GenerateWeightedCutlines(p.get(), nullptr, kStep, kCorridor, weight, weight, weight, 0, 0,
                                0.0, 0, 0.0, &err);
  cut::setWalkTrace(previous);
  if (err || ydlm_CountList(p->cutlines) != 1) std::abort();
  gDigest = digest(p.get());
  return trace;
}

const cut::WalkTrace& visited() {
  static const cut::WalkTrace t = weightedRun(1.0);
  return t;
}

// The floor of one run: both images opened onto the grid through a new
// reader (their transforms made as the run makes them) and every visited
// window read from both into blocks of the walk's size.
void floorRun(Ymso_MosaicInfo* p, const cut::WalkTrace& trace) {
  const cut::Grid grid = *cut::gridOf(p->mapInfo);
  sc::yerr::Slot e(nullptr);
  std::unique_ptr<cut::GridReader> reader = cut::GridReader::make(p, grid, e, u"bench");
  sc::own::Stack a = reader->open(1, e, u"bench");
  sc::own::Stack b = reader->open(0, e, u"bench");
  if (!a || !b) std::abort();
  const auto [bw, bh] = cut::blockSize(kStep, grid);
  sc::own::RectStack ba(yimg_PixelRectStackCreate(a->count, bw, bh, YGDA_F64, nullptr));
  sc::own::RectStack bb(yimg_PixelRectStackCreate(b->count, bw, bh, YGDA_F64, nullptr));
  for (const cut::CellRect& w : trace.windows) {
    if (yimg_LayerStackRead(a.get(), w.x, w.y, w.width, w.height, ba.get(), nullptr) != 0 ||
        yimg_LayerStackRead(b.get(), w.x, w.y, w.width, w.height, bb.get(), nullptr) != 0)
      std::abort();
  }
  benchmark::DoNotOptimize(ba->rects[0]->data);
}

void setCounters(benchmark::State& state, const cut::WalkTrace& trace) {
  const double steps = static_cast<double>(trace.windows.size());
  state.counters["steps"] = steps;
  state.counters["pixels_per_step"] = steps > 0 ? static_cast<double>(trace.pixelsRead) / steps : 0;
  // Two windows of 2N + 2 cells square in each of the three bands.
  state.counters["nominal_per_step"] = 2.0 * 3.0 * (2 * kStep + 2) * (2 * kStep + 2);
  state.SetLabel(gDigest);
}

// The whole call: most-nadir line, the walk, finishing, the images cut.
void BM_WeightedCutline(benchmark::State& state) {
  const cut::WalkTrace& trace = visited();
  for (auto _ : state) {
    state.PauseTiming();
    sc::own::MosaicInfo p = makeProject();
    state.ResumeTiming();
    ymso_GenerateWeightedCutlines(p.get(), nullptr, kStep, kCorridor, 1.0, 1.0, 1.0, 0, 0, 0.0, 0,
                                  0.0, nullptr);
    state.PauseTiming();
    p.reset();
    state.ResumeTiming();
  }
  setCounters(state, trace);
}
BENCHMARK(BM_WeightedCutline)->Unit(benchmark::kMillisecond);

// The floor: the visited windows read through the same stacks.
void BM_WeightedCutlineFloor(benchmark::State& state) {
  const cut::WalkTrace& trace = visited();
  sc::own::MosaicInfo p = makeProject();
  for (auto _ : state) floorRun(p.get(), trace);
  setCounters(state, trace);
}
BENCHMARK(BM_WeightedCutlineFloor)->Unit(benchmark::kMillisecond);

// The processor time of this thread in seconds: the bar is for one core,
// and a machine shared with other work would blur wall-clock figures.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Both in turn each iteration, the ratio of their processor times as a
// counter: the bar holds when it is at most 1.5.
void BM_WeightedCutlineOverFloor(benchmark::State& state) {
  const cut::WalkTrace& trace = visited();
  double walk = 0.0, floor = 0.0;
  for (auto _ : state) {
    sc::own::MosaicInfo p = makeProject();
    const double t0 = cpuSeconds();
    ymso_GenerateWeightedCutlines(p.get(), nullptr, kStep, kCorridor, 1.0, 1.0, 1.0, 0, 0, 0.0, 0,
                                  0.0, nullptr);
    const double t1 = cpuSeconds();
    sc::own::MosaicInfo q = makeProject();
    const double t2 = cpuSeconds();
    floorRun(q.get(), trace);
    const double t3 = cpuSeconds();
    walk += t1 - t0;
    floor += t3 - t2;
  }
  state.counters["walk_ms"] = walk * 1e3 / static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floor * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = floor > 0 ? walk / floor : 0.0;
  setCounters(state, trace);
}
BENCHMARK(BM_WeightedCutlineOverFloor)->Unit(benchmark::kMillisecond);

}  // namespace
