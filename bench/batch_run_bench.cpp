// A batch job through Run against the same job run in-process by the batch
// program's job function: four generated 2048 x 2048 tiles in a 2 x 2 grid
// with geometric cutlines into one GeoTIFF.  Run starts tilemerge, which
// reads the parameter file, loads the options and runs that same function,
// so the difference is the cost of the process, the parameter file and the
// option table.  Both outputs must be byte for byte the same ("identical").
//
// The started program pays cold what a host pays once: loading GDAL's
// hundred-odd libraries and their constructors, registering the drivers,
// opening the projection database, first touching the memory of the job
// (the in-process jobs reuse the heap of the one before; the program asks
// for huge pages, program_faults counts its page faults a run), and tearing
// the process down.  The parent's wait adds nothing: the end of the program
// wakes the pump at once.  Neither side keeps blocks in GDAL's cache from a
// job before (cached_bytes: what the in-process job left, dropped before
// the next).
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_tile.hpp"
#include "merge_job.hpp"
#include "scenegen.hpp"
#include "ymos_batch.h"
#include "ysmg.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSize = 2048;

struct Scene {
  std::string folder;
  std::vector<std::u16string> tiles;
};

const Scene& scene() {
  static Scene s = [] {
    Scene out;
    std::string tmpl = "/tmp/seamcraft_batch_run_XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    out.folder = tmpl;
    scenegen::SceneSpec spec;
    spec.folder = out.folder;
    spec.tileColumns = spec.tileRows = kSize;
    spec.tilesX = spec.tilesY = 2;
    spec.bands = 3;
    spec.dem = false;
    scenegen::Scene made;
    std::string error;
    if (!scenegen::generate(spec, made, error)) std::abort();
    for (const auto& t : made.tiles) out.tiles.push_back(sc::bench::wide(t.path));
    // The batch program of this build tree, started by its bare name.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    setenv("VISTRA_HOME", (exe.parent_path().parent_path() / "vistra-home").c_str(), 1);
    setenv("TMPDIR", out.folder.c_str(), 1);
    setenv("SEAMCRAFT_TILEMERGE_LOG", (out.folder + "/tilemerge.log").c_str(), 1);
    // The tiles and the two mosaics take some 130 MB: they go with the run.
    // The handler runs after the scene is destroyed, so it keeps its own
    // copy of the name (a plain array, which is never destroyed).
    static char folder[64];
    std::snprintf(folder, sizeof folder, "%s", out.folder.c_str());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(folder, ec);
    });
    return out;
  }();
  return s;
}

void makeJob(YovarMosaic::CommandLineCreator& job, const std::string& root) {
  std::vector<const Ytxt_Text*> names;
  for (const auto& t : scene().tiles) names.push_back(t.c_str());
  job.AddImages(static_cast<int32_t>(names.size()), names.data());
  job.SetCutlineType(YovarMosaic::CUTLINE_GEOMETRIC);
  job.SetImageResampleMethod(u"nearestneighbor");
  job.SetOutputRootFile(sc::bench::wide(root).c_str());
}

// Drops every block GDAL still caches, so that each in-process job starts
// with an empty block cache as the started program does; cached adds what
// was left (the job closes its datasets, so it should be nothing).
void emptyBlockCache(int64_t& cached) {
  cached += GDALGetCacheUsed64();
  const int64_t limit = GDALGetCacheMax64();
  GDALSetCacheMax64(0);
  GDALSetCacheMax64(limit);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The page faults of the programs this process has reaped so far.
long childFaults() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_minflt;
}

void BM_Run(benchmark::State& state) {
  scene();  // the tiles are made before the clock runs
  const std::string root = scene().folder + "/run.tif";
  const long faults = childFaults();
  for (auto _ : state) {
    fs::remove(root);
    YovarMosaic::CommandLineCreator job;
    makeJob(job, root);
    job.Run(true, nullptr);
    // The pump returns as soon as the end of the program is delivered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (ysmg_ProcessPump(1000) == 0 && std::chrono::steady_clock::now() < deadline) {
    }
    if (!fs::exists(root)) state.SkipWithError("the run wrote no mosaic");
  }
  // What the program pays for first touching its memory, a run.
  state.counters["program_faults"] =
      static_cast<double>(childFaults() - faults) / static_cast<double>(state.iterations());
}

// One job in this process, writing root; false when it failed.
bool runInProcess(const std::string& root) {
  fs::remove(root);
  YovarMosaic::CommandLineCreator job;
  makeJob(job, root);
  sc::tilemerge::JobOptions options;
  sc::tilemerge::JobResult result;
  return sc::tilemerge::runJob(job, options, result) == 0;
}

// The in-process figure is that of a host that has run a job before: one
// untimed job first registers the drivers and opens the projection
// database, whatever the number of iterations.  What the started program
// pays for them is the difference the two figures show.
void BM_InProcess(benchmark::State& state) {
  scene();
  const std::string root = scene().folder + "/job.tif";
  int64_t cached = 0;
  if (!runInProcess(root)) state.SkipWithError("the job failed");
  emptyBlockCache(cached);
  cached = 0;
  for (auto _ : state) {
    if (!runInProcess(root)) state.SkipWithError("the job failed");
    state.PauseTiming();
    emptyBlockCache(cached);
    state.ResumeTiming();
  }
  state.counters["cached_bytes"] =
      static_cast<double>(cached) / static_cast<double>(state.iterations());
  const std::string run = scene().folder + "/run.tif";
  state.counters["identical"] = fs::exists(run) && slurp(run) == slurp(root) ? 1 : 0;
}

BENCHMARK(BM_Run)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
