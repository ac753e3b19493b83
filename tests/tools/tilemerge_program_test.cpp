// The batch program against its job function run in this process: the
// program sets up its own memory (its heap in huge pages, large blocks from
// the heap), which must not change a byte of what the job writes.  Tiles
// with varied pixels in two projections make the mosaic depend on every
// step (reprojection, cutlines, statistics), so that a value read from
// memory the job never wrote shows as a difference.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "merge_job.hpp"
#include "sc_test.hpp"
#include "scenegen.hpp"
#include "ymos_batch.h"
#include "ysmg.h"

namespace sctest::tilemerge {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TilemergeProgram, WritesTheMosaicItsJobWritesInProcess) {
  TempDir dir;
  TmpDirScope tmp(dir.path());
  scenegen::SceneSpec spec;
  spec.folder = dir.path();
  spec.tileColumns = spec.tileRows = 384;
  spec.tilesX = spec.tilesY = 2;
  spec.projections = {"utm:32", "utm:33"};
  spec.dem = false;
  scenegen::Scene scene;
  std::string error;
  ASSERT_TRUE(scenegen::generate(spec, scene, error)) << error;
  std::vector<std::u16string> tiles;
  for (const auto& t : scene.tiles) tiles.push_back(wide(t.path));
  std::vector<const Ytxt_Text*> names;
  for (const auto& t : tiles) names.push_back(t.c_str());
  auto makeJob = [&](YovarMosaic::CommandLineCreator& job, const std::string& root) {
    job.AddImages(static_cast<int32_t>(names.size()), names.data());
    job.SetCutlineType(YovarMosaic::CUTLINE_GEOMETRIC);
    job.SetFeathering(true, 30.0, nullptr);
    job.SetImageResampleMethod(u"bilinearinterpolation");
    job.SetOutputRootFile(wide(root).c_str());
  };

  setenv("VISTRA_HOME", (binaryDir() + "/vistra-home").c_str(), 1);
  setenv("SEAMCRAFT_TILEMERGE_LOG", dir.file("tilemerge.log").c_str(), 1);
  const std::string run = dir.file("run.tif");
  {
    YovarMosaic::CommandLineCreator job;
    makeJob(job, run);
    Yerr_ErrorReport* err = nullptr;
    job.Run(true, &err);
    ASSERT_EQ(err, nullptr) << chain(err);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (ysmg_ProcessPump(100) == 0 && std::chrono::steady_clock::now() < deadline) {
    }
  }
  unsetenv("VISTRA_HOME");
  unsetenv("SEAMCRAFT_TILEMERGE_LOG");
  ASSERT_NE(slurp(dir.file("tilemerge.log")).find("\"status\":0"), std::string::npos)
      << slurp(dir.file("tilemerge.log"));

  const std::string here = dir.file("here.tif");
  YovarMosaic::CommandLineCreator job;
  makeJob(job, here);
  sc::tilemerge::JobOptions options;
  sc::tilemerge::JobResult result;
  ASSERT_EQ(sc::tilemerge::runJob(job, options, result), 0) << result.message;

  const std::string a = slurp(run), b = slurp(here);
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "the program's mosaic (" << a.size() << " bytes) differs from the job's ("
                      << b.size() << " bytes)";
}

}  // namespace
}  // namespace sctest::tilemerge
