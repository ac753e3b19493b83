// Hostile input files given to the platform's readers: a FIFO, a device or a
// folder where a file is expected, and text inputs beyond their size limit.
// Each reader runs in a child process with a bounded wait, so that a reader
// that blocks makes the test fail instead of hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sc_child.hpp"
#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "yfio.h"
#include "yhfs.h"
#include "yimg.h"
#include "yint.h"
#include "ypho.h"
#include "ypmg.h"

namespace {

// Long enough for a loaded machine, short beside a hang.
constexpr int kWait = 30;

// A reader given a file name: the chain of its report, or "" when it read
// the file.
using Reader = std::function<std::string(const std::string& path)>;

std::string chainOf(Yerr_ErrorReport* err) {
  sctest::Report owned(err);
  return sctest::chain(err);
}

std::string viaYfio(const std::string& path) {
  Yerr_ErrorReport* err = nullptr;
  Yfio_File* f = yfio_Open(sctest::wide(path).c_str(), u"r", &err);
  if (f) yfio_Close(f, nullptr);
  return chainOf(err);
}

std::string viaHfs(const std::string& path) {
  Yerr_ErrorReport* err = nullptr;
  Yhfs_File* f = yhfs_FileOpen(sctest::wide(path).c_str(), u"rb", yint_GetInit(), &err);
  if (f) yhfs_FileClose(f, nullptr);
  return chainOf(err);
}

std::string viaBlock(const std::string& path) {
  Ypho_BlockData* block = ypho_BlockDataCreate();
  block->readFlag = 1;
  Yerr_ErrorReport* err = nullptr;
  ypho_BlockDataRead(block, sctest::wide(path).c_str(), &err);
  ypho_BlockDataFree(block);
  return chainOf(err);
}

std::string viaRaster(const std::string& path) {
  Yerr_ErrorReport* err = nullptr;
  sctest::Layer layer(yimg_LayerOpen(sctest::wide(path).c_str(), yint_GetInit(), &err, 0));
  return chainOf(err);
}

std::string viaRasterAoi(const std::string& path) { return viaRaster(path + "(:BitMask)"); }

// The preference file: what is not read is told on the message log.
std::string viaPreferences(const std::string& path) {
  sctest::LogCapture log;
  setenv("YOVAR_PREFERENCES", path.c_str(), 1);
  ypmg_Reload();
  const double v = ypmg_GetNumberPreference(u"seamcraft", u"ac_sx", 4.0, nullptr);
  unsetenv("YOVAR_PREFERENCES");
  ypmg_Reload();
  return v == 4.0 ? log.joined() : "a value was read";
}

struct NamedReader {
  const char* name;
  Reader read;
};

const std::vector<NamedReader>& readers() {
  static const std::vector<NamedReader> all = {
      {"yfio_Open", viaYfio},           {"yhfs_FileOpen", viaHfs},
      {"ypho_BlockDataRead", viaBlock}, {"yimg_LayerOpen", viaRaster},
      {"raster AOI", viaRasterAoi},     {"preference file", viaPreferences},
  };
  return all;
}

// A sparse file of the given size: it takes no room on the disk.
std::string sparseFile(const sctest::TempDir& dir, const std::string& name, off_t size) {
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary).put('{');
  EXPECT_EQ(truncate(path.c_str(), size), 0);
  return path;
}

}  // namespace

// A FIFO would make a reader wait for a writer that never comes, a device
// feeds it without end: each is refused at once, before anything is read.
TEST(InputFiles, WhatIsNotARegularFileIsRefusedAtOnce) {
  sctest::TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.file("folder");
  std::filesystem::create_directory(folder);
  struct Kind {
    std::string path;
    const char* refusal;  // in the report of each reader but GDAL's open
  } kinds[] = {
      {fifo, "a FIFO, not a regular file"},
      {"/dev/zero", "a device, not a regular file"},
      {folder, "a folder, not a regular file"},
  };
  for (const Kind& k : kinds) {
    if (access(k.path.c_str(), F_OK) != 0) continue;  // no /dev/zero in this sandbox
    for (const NamedReader& r : readers()) {
      SCOPED_TRACE(std::string(r.name) + " on " + k.path);
      const sctest::ChildRun run = sctest::runInChild([&] { return r.read(k.path) + "\n"; }, kWait);
      ASSERT_TRUE(run.finished) << sctest::describe(run);
      const bool gdal = std::string(r.name) == "yimg_LayerOpen";
      if (gdal && k.path == folder) {
        // A folder may be a dataset of some formats: GDAL's to judge.
        EXPECT_NE(run.output, "\n");
      } else if (gdal) {
        EXPECT_NE(run.output.find("not a regular file"), std::string::npos) << run.output;
      } else {
        EXPECT_NE(run.output.find(k.refusal), std::string::npos) << run.output;
      }
    }
  }
}

// A text input is read only up to its limit; a larger one is refused from
// its size, without being read, so that a huge file costs no memory.  The
// readers run under an address-space limit well below the largest file.
TEST(InputFiles, TextInputsBeyondTheLimitAreRefusedUnread) {
  sctest::TempDir dir;
  constexpr size_t kMiB = size_t{1} << 20;
  constexpr size_t kLimit = YFIO_MAX_TEXT_BYTES;
  ASSERT_EQ(kLimit, 64 * kMiB);
  struct Case {
    off_t size;
    bool opens;  // by yfio_Open
  } cases[] = {
      {static_cast<off_t>(kLimit), true},
      {static_cast<off_t>(kLimit + 1), false},
      {off_t{1} << 30, false},
  };
  for (const Case& c : cases) {
    const std::string path = sparseFile(dir, "big" + std::to_string(c.size), c.size);
    const std::vector<NamedReader> textReaders = {{"yfio_Open", viaYfio},
                                                  {"ypho_BlockDataRead", viaBlock},
                                                  {"preference file", viaPreferences}};
    for (const NamedReader& r : textReaders) {
      if (c.opens && std::string(r.name) != "yfio_Open") continue;
      SCOPED_TRACE(std::string(r.name) + " of " + std::to_string(c.size) + " bytes");
      const sctest::ChildRun run =
          sctest::runInChild([&] { return r.read(path) + "\n"; }, kWait, 512 * kMiB);
      ASSERT_TRUE(run.finished) << sctest::describe(run);
      if (c.opens)
        EXPECT_EQ(run.output, "\n");
      else
        EXPECT_NE(run.output.find("larger than the 64 MiB a text input may hold"),
                  std::string::npos)
            << run.output;
    }
  }
}
