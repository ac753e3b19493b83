// What a raster file may make the library spend: blocks larger than a read
// may hold, rows wider than a statistics window, and GDAL's threads.  The
// hostile files are a few hundred bytes: the sizes they declare are header
// fields.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>

#include "raster_test_util.hpp"
#include "sc_child.hpp"
#include "yrga.h"
#include "ysta.h"

using namespace sctest::rtest;
using sctest::wide;

namespace {

// A little-endian classic TIFF of u8 samples whose every strip or tile is
// sparse (offset and byte count 0), which GDAL reads as zeros: the file
// stays small whatever size it declares.
struct TiffShape {
  uint32_t width, height;
  uint32_t blockW, blockH;  // blockW 0: strips of blockH rows
  uint16_t samples = 1;     // interleaved by pixel
  uint16_t compression = 1;
};

void writeSparseTiff(const std::string& path, const TiffShape& s) {
  const bool tiled = s.blockW > 0;
  const uint64_t across = tiled ? (s.width + uint64_t{s.blockW} - 1) / s.blockW : 1;
  const uint64_t down = (s.height + uint64_t{s.blockH} - 1) / s.blockH;
  const uint32_t blocks = static_cast<uint32_t>(across * down);
  struct Entry {
    uint16_t tag, type;  // type 3 SHORT, 4 LONG
    std::vector<uint32_t> values;
  };
  std::vector<Entry> entries{{256, 4, {s.width}},
                             {257, 4, {s.height}},
                             {258, 3, std::vector<uint32_t>(s.samples, 8)},
                             {259, 3, {s.compression}},
                             {262, 3, {s.samples == 3 ? 2u : 1u}}};
  if (!tiled) entries.push_back({273, 4, std::vector<uint32_t>(blocks, 0)});
  entries.push_back({277, 3, {s.samples}});
  if (!tiled) {
    entries.push_back({278, 4, {s.blockH}});
    entries.push_back({279, 4, std::vector<uint32_t>(blocks, 0)});
  }
  entries.push_back({284, 3, {1}});
  if (tiled) {
    entries.push_back({322, 4, {s.blockW}});
    entries.push_back({323, 4, {s.blockH}});
    entries.push_back({324, 4, std::vector<uint32_t>(blocks, 0)});
    entries.push_back({325, 4, std::vector<uint32_t>(blocks, 0)});
  }
  std::string out;
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const uint32_t ifd = 8;
  uint32_t extra = ifd + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  std::string data;  // values longer than 4 bytes, after the directory
  put(0x4949, 2);
  put(42, 2);
  put(ifd, 4);
  put(entries.size(), 2);
  for (const Entry& en : entries) {
    const int size = en.type == 3 ? 2 : 4;
    put(en.tag, 2);
    put(en.type, 2);
    put(en.values.size(), 4);
    std::string v;
    for (uint32_t x : en.values)
      for (int i = 0; i < size; ++i) v.push_back(static_cast<char>((x >> (8 * i)) & 0xff));
    if (v.size() <= 4) {
      v.resize(4, '\0');
      out += v;
    } else {
      put(extra + data.size(), 4);
      data += v;
    }
  }
  put(0, 4);
  out += data;
  std::ofstream(path, std::ios::binary) << out;
}

constexpr uint64_t kMiB = uint64_t{1} << 20;

// Runs f in a child process whose address space may grow by at most `budget`
// bytes beyond what it holds when it starts (no limit under the address
// sanitizer, whose shadow memory exceeds any useful one; that build checks
// for memory errors, the optimised one for the bound); gives what f returned
// ("" for nothing wrong) or how the child ended.
std::string underAddressLimit(uint64_t budget, const std::function<std::string()>& f) {
  const sctest::ChildRun run = sctest::runInChild(f, 120, static_cast<size_t>(budget));
  return run.finished ? run.output : sctest::describe(run);
}

int threadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

// A layer whose strip or tile would take more than a read may hold is
// refused at open, naming the file, and costs nothing; one within the bound
// opens and reads.
TEST(HostileRaster, OversizedBlocksAreRefusedAtOpen) {
  GDALAllRegister();
  sctest::TempDir dir;
  struct Case {
    const char* name;
    TiffShape shape;
    bool opens;
  };
  const Case cases[] = {
      {"strip of 2^31-1 pixels", {2147483647u, 1, 0, 1}, false},
      {"tile of 4 GiB", {65536, 65536, 65536, 65536}, false},
      {"compressed strip of 2^31-1 pixels", {2147483647u, 1, 0, 1, 1, 8}, false},
      {"3 interleaved bands, 3 x 96 MiB", {100000000, 1, 0, 1, 3}, false},
      {"strip of 96 MiB", {100000000, 1, 0, 1}, true},
  };
  for (const Case& c : cases) {
    const std::string file = dir.file(std::to_string(&c - cases) + ".tif");
    writeSparseTiff(file, c.shape);
    const std::string outcome = underAddressLimit(384 * kMiB, [&]() -> std::string {
      Err err;
      Layer l(yimg_LayerOpen(layerName(file, 1).c_str(), yint_GetInit(), &err, 0));
      if (!l) {
        const std::string why = err.text();
        return std::string(why.find(file) == std::string::npos ? "a report not naming the file: "
                                                               : "refused: ")
            .append(why);
      }
      Rect r = rect(64, 1, YGDA_U8);
      if (yimg_LayerRead(l.get(), 0, 0, 64, 1, r.get(), &err) != 0)
        return std::string("read: ").append(err.text());
      return at(r.get(), 63, 0) == 0 ? "read" : "read a wrong value";
    });
    if (c.opens)
      EXPECT_EQ(outcome, "read") << c.name;
    else
      EXPECT_TRUE(outcome.rfind("refused: ", 0) == 0 && outcome.find("MiB") != std::string::npos)
          << c.name << ": " << outcome;
  }
}

// Statistics and histograms hold a bounded window whatever the width of a
// row: a row of 16 Mi pixels once cost 128 MiB of doubles.
TEST(HostileRaster, StatisticsOfAVeryWideLayerStayInABoundedWindow) {
  sctest::TempDir dir;
  const std::string file = dir.file("wide.tif");
  writeSparseTiff(file, {16u << 20, 1, 0, 1});
  const std::string outcome = underAddressLimit(96 * kMiB, [&]() -> std::string {
    Err err;
    Layer l(yimg_LayerOpen(layerName(file, 1).c_str(), yint_GetInit(), &err, 0));
    if (!l) return std::string("open: ").append(err.text());
    Ysta_Statistics* s = yimg_StatisticsCompute(l.get(), 0, nullptr, &err);
    if (!s) return std::string("statistics: ").append(err.text());
    const bool right = s->count == 16.0 * kMiB && s->minimum == 0 && s->maximum == 0;
    ysta_StatisticsDelete(s);
    if (!right) return "wrong statistics";
    Ysta_Histogram* h = yrga_FeatureSingleRasterHistogram(l.get(), nullptr, nullptr, nullptr, &err);
    if (!h) return std::string("histogram: ").append(err.text());
    const double zeros = ygda_BaseDataGetElement(h, 0, 0);
    ysta_HistogramDelete(h);
    return zeros == 16.0 * kMiB ? "" : "wrong histogram";
  });
  EXPECT_EQ(outcome, "");
}

// Windows of whole block rows, of blocks across part of a row, and of parts
// of one block: every pixel is counted once.
TEST(HostileRaster, WindowsCoverEveryPixelOnce) {
  GDALAllRegister();
  sctest::TempDir dir;
  struct Case {
    int cols, rows;
    const char* options;
  };
  const Case cases[] = {
      {1000, 3000, "BLOCKYSIZE=7"},                            // rows of strips
      {3000, 700, "TILED=YES,BLOCKXSIZE=512,BLOCKYSIZE=512"},  // blocks across a row
      {1500000, 2, "BLOCKYSIZE=2"},                            // parts of one strip
  };
  for (const Case& c : cases) {
    const std::string file = dir.file(std::to_string(&c - cases) + ".tif");
    auto value = [](int64_t x, int64_t y) { return static_cast<uint8_t>((x * 7 + y * 13) % 251); };
    GDALDriverH gtiff = GDALGetDriverByName("GTiff");
    char** opts = CSLTokenizeString2(c.options, ",", 0);
    GDALDatasetH ds = GDALCreate(gtiff, file.c_str(), c.cols, c.rows, 1, GDT_Byte, opts);
    CSLDestroy(opts);
    ASSERT_NE(ds, nullptr);
    std::vector<uint8_t> row(static_cast<size_t>(c.cols));
    std::vector<double> bins(251, 0.0);
    double sum = 0, sum2 = 0;
    for (int y = 0; y < c.rows; ++y) {
      for (int x = 0; x < c.cols; ++x) {
        const uint8_t v = value(x, y);
        row[static_cast<size_t>(x)] = v;
        sum += v;
        sum2 += static_cast<double>(v) * v;
        bins[v] += 1;
      }
      ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, y, c.cols, 1, row.data(),
                             c.cols, 1, GDT_Byte, 0, 0),
                CE_None);
    }
    GDALClose(ds);
    const double n = double{1} * c.cols * c.rows, mean = sum / n;
    Layer l = openLayer(file);
    Err err;
    Ysta_Statistics* s = yimg_StatisticsCompute(l.get(), 0, nullptr, &err);
    ASSERT_NE(s, nullptr) << err.text();
    EXPECT_EQ(s->count, n) << c.options;
    EXPECT_EQ(s->minimum, 0) << c.options;
    EXPECT_EQ(s->maximum, 250) << c.options;
    EXPECT_NEAR(s->mean, mean, 1e-9) << c.options;
    EXPECT_NEAR(s->stddev, std::sqrt(sum2 / n - mean * mean), 1e-6) << c.options;
    ysta_StatisticsDelete(s);
    Ysta_Histogram* h = yrga_FeatureSingleRasterHistogram(l.get(), nullptr, nullptr, nullptr, &err);
    ASSERT_NE(h, nullptr) << err.text();
    for (int b = 0; b < 251; ++b)
      ASSERT_EQ(ygda_BaseDataGetElement(h, b, 0), bins[static_cast<size_t>(b)])
          << c.options << " bin " << b;
    ysta_HistogramDelete(h);
  }
}

// With GDAL_NUM_THREADS=ALL_CPUS in the environment, reading, statistics,
// histograms, writing compressed files and building their pyramids start no
// thread, and the process's own setting is left as it was.
TEST(HostileRaster, GdalStartsNoThreadWhateverTheEnvironment) {
  GDALAllRegister();
  sctest::TempDir dir;
  const std::string src = dir.file("deflate.tif");
  {
    GDALDriverH gtiff = GDALGetDriverByName("GTiff");
    const char* opts[] = {"TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128", "COMPRESS=DEFLATE",
                          nullptr};
    GDALDatasetH ds =
        GDALCreate(gtiff, src.c_str(), 1024, 1024, 1, GDT_Byte, const_cast<char**>(opts));
    ASSERT_NE(ds, nullptr);
    std::vector<uint8_t> pixels(1024 * 1024);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 % 253);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, 1024, 1024, pixels.data(),
                           1024, 1024, GDT_Byte, 0, 0),
              CE_None);
    GDALClose(ds);
  }
  const int before = threadCount();
  setenv("GDAL_NUM_THREADS", "ALL_CPUS", 1);
  {
    Err err;
    Layer l = openLayer(src);
    ASSERT_TRUE(l);
    Rect whole = rect(1024, 1024, YGDA_U8);
    ASSERT_EQ(yimg_LayerRead(l.get(), 0, 0, 1024, 1024, whole.get(), &err), 0) << err.text();
    EXPECT_EQ(at(whole.get(), 5, 1), (1029 * 31) % 253);
    Ysta_Statistics* s = yimg_StatisticsCompute(l.get(), 0, nullptr, &err);
    ASSERT_NE(s, nullptr) << err.text();
    ysta_StatisticsDelete(s);
    Ysta_Histogram* h = yrga_FeatureSingleRasterHistogram(l.get(), nullptr, nullptr, nullptr, &err);
    ASSERT_NE(h, nullptr) << err.text();
    ysta_HistogramDelete(h);

    const std::string out = dir.file("copy.tif");
    Names names = layerNames(out, 1);
    Stack copy(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, YGDA_U8, 1024, 1024,
                                     yint_GetInit(), &err, YIMG_OPT_CREATE_OPTIONS,
                                     u"COMPRESS=DEFLATE,TILED=YES", YIMG_OPT_PYRAMIDS, 0));
    ASSERT_TRUE(copy) << err.text();
    ASSERT_EQ(yimg_LayerWrite(copy->layers[0], 0, 0, 1024, 1024, whole.get(), &err), 0)
        << err.text();
    ASSERT_EQ(yimg_LayerStackClose(copy.release(), &err), 0) << err.text();
  }
  EXPECT_STREQ(CPLGetConfigOption("GDAL_NUM_THREADS", nullptr), "ALL_CPUS");
  unsetenv("GDAL_NUM_THREADS");
  EXPECT_EQ(threadCount(), before);
}

// Table sizes a file declares in its metadata (descriptor rows, bins of a
// stored bin function) are taken only as whole numbers within the bound;
// others count as not stored.  The writers keep to the same bound.
TEST(HostileRaster, DeclaredTableSizesAreBounded) {
  GDALAllRegister();
  sctest::TempDir dir;
  struct Case {
    const char* rows;
    const char* binFunction;
    int32_t count, bins;  // what the layer gives
  };
  const Case cases[] = {
      {"7", "1,300,0,1", 7, 300},
      {"16777216", "0,16777216,0,256", 16777216, 16777216},
      {"16777217", "1,16777217,0,1", 0, 256},
      {"2147483647", "1,2147483647,0,1", 0, 256},
      {"99999999999", "1,1e300,0,1", 0, 256},
      {"-3", "1,-3,0,1", 0, 256},
      {"12abc", "1,nan,0,1", 0, 256},
      {"2.5", "1e300,2.5,0,1", 0, 256},
  };
  for (const Case& c : cases) {
    const std::string file = dir.file(std::to_string(&c - cases) + ".tif");
    writeU8(file, 4, 4, [](int, int) { return 3; });
    GDALDatasetH ds = GDALOpen(file.c_str(), GA_Update);
    ASSERT_NE(ds, nullptr);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALSetMetadataItem(band, "DESCRIPTOR_ROWS", c.rows, "YMOS");
    GDALSetMetadataItem(band, "BIN_FUNCTION", c.binFunction, "YMOS");
    GDALClose(ds);
    Layer l = openLayer(file);
    EXPECT_EQ(yimg_DescriptorEntryCount(l.get()), c.count) << c.rows;
    Err err;
    Ydsc_BinFunction* bf = yimg_LayerBinFunctionGet(l.get(), &err);
    ASSERT_NE(bf, nullptr) << err.text();
    EXPECT_EQ(bf->numBins, c.bins) << c.binFunction;
    ydsc_BinFunctionFree(bf);
  }
  Names names = layerNames(dir.file("w.tif"), 1);
  Err err;
  Stack s(yimg_LayerStackCreate(names.get(), YIMG_LAYER_THEMATIC, YGDA_U8, 4, 4, yint_GetInit(),
                                &err, 0));
  ASSERT_TRUE(s) << err.text();
  EXPECT_EQ(yimg_TableCreate(s->layers[0], u"Descriptor_Table", (1 << 24) + 1, &err), -1);
  EXPECT_TRUE(err);
  Ydsc_BinFunction* wide = ydsc_BinFunctionCreateLinear(0, 1, (1 << 24) + 1);
  EXPECT_EQ(yimg_LayerBinFunctionWrite(s->layers[0], wide, &err), -1);
  EXPECT_TRUE(err);
  ydsc_BinFunctionFree(wide);
}
