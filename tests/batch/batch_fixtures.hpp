// Fixtures of the batch-job tests: preferences reset around each test, small
// GeoTIFF inputs, and the argument list and reports as UTF-8.
#ifndef TESTS_BATCH_BATCH_FIXTURES_HPP
#define TESTS_BATCH_BATCH_FIXTURES_HPP

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gdal.h>
#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "yerr.hpp"
#include "ymos_batch.h"
#include "ypmg.h"

namespace sctest::batchtest {

using YovarMosaic::CommandLineCreator;

// Every test starts from the built-in preferences (no file), and leaves them
// so for the next.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("YOVAR_PREFERENCES", (dir_.path() + "/no-preferences").c_str(), 1);
    ypmg_Reload();
  }
  void TearDown() override { ypmg_Reload(); }

 public:
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::u16string wfile(const std::string& name) const { return wide(dir_.file(name)); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

// A GeoTIFF of `bands` bands of 4 x 4 pixels.
inline std::string writeImage(const std::string& path, int bands) {
  GDALAllRegister();
  GDALDatasetH ds =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 4, 4, bands, GDT_Byte, nullptr);
  if (!ds) ADD_FAILURE() << "cannot create " << path;
  double gt[6] = {1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
  if (ds) {
    GDALSetGeoTransform(ds, gt);
    GDALClose(ds);
  }
  return path;
}

// A file with the given content.
inline std::string writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The argument list of the last CreateCommandLine.
inline std::vector<std::string> arguments(const CommandLineCreator& c) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < c.GetArgumentCount(); ++i) out.push_back(utf8(c.GetArgument(i)));
  return out;
}

// "a b c" of a list, for messages.
inline std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& a : v) s += (s.empty() ? "" : " ") + a;
  return s;
}

// A report slot for one call.
using Slot = sc::yerr::Owned;

}  // namespace sctest::batchtest

#endif
