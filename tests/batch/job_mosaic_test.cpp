// A four-tile job through Run, end to end: the batch program sets the tiles
// up as a project, makes geometric cutlines, runs the engine into a GeoTIFF
// and writes the project; on each side of every cutline the mosaic holds
// the tile that side names.
#include <gdal.h>
#include <ogr_srs_api.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "batch_fixtures.hpp"
#include "sc_mosaic_owners.hpp"
#include "yint.h"
#include "ymso_project_file.h"
#include "ysmg.h"

namespace sctest::batchtest {
namespace {

namespace fs = std::filesystem;

// Tile (tx, ty) of a 2 x 2 grid: 64 x 64 pixels of 10 m in UTM zone 32,
// 16 pixels shared with each neighbour, every pixel the tile's own value.
std::string writeTile(const std::string& path, int tx, int ty, uint8_t value) {
  GDALAllRegister();
  GDALDatasetH ds =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 64, 64, 1, GDT_Byte, nullptr);
  double gt[6] = {500000.0 + tx * 480.0, 10.0, 0.0, 5000000.0 - ty * 480.0, 0.0, -10.0};
  GDALSetGeoTransform(ds, gt);
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(srs, 32632);
  GDALSetSpatialRef(ds, srs);
  OSRDestroySpatialReference(srs);
  std::vector<uint8_t> px(64 * 64, value);
  CPLErr rc = GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, 64, 64, px.data(), 64, 64,
                           GDT_Byte, 0, 0);
  EXPECT_EQ(rc, CE_None);
  GDALClose(ds);
  return path;
}

std::string numbered(const char* head, int k, const char* tail) {
  std::string s(head);
  s += std::to_string(k);
  s += tail;
  return s;
}

class MosaicRunTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    fs::create_directories(file("home/bin"));
    fs::create_directories(file("tmp"));
    fs::create_symlink(binaryDir() + "/vistra-home/bin/tilemerge", file("home/bin/tilemerge"));
    setenv("VISTRA_HOME", file("home").c_str(), 1);
    setenv("TMPDIR", file("tmp").c_str(), 1);
    setenv("SEAMCRAFT_TILEMERGE_LOG", file("tilemerge.log").c_str(), 1);
    for (const char* v : {"SEAMCRAFT_TILEMERGE_GATE", "SEAMCRAFT_TILEMERGE_EXIT",
                          "SEAMCRAFT_TILEMERGE_NO_MOS", "YOVAR_TMPDIR"})
      unsetenv(v);
  }
  void TearDown() override {
    for (const char* v : {"VISTRA_HOME", "TMPDIR", "SEAMCRAFT_TILEMERGE_LOG"}) unsetenv(v);
    BatchTest::TearDown();
  }

 public:
  // The job of the four tiles (written once), without cutlines.
  void fourTiles(CommandLineCreator& c) {
    const uint8_t values[4] = {40, 90, 140, 190};
    if (names_.empty())
      for (int k = 0; k < 4; ++k)
        names_.push_back(wide(writeTile(file(numbered("t", k, ".tif")), k % 2, k / 2, values[k])));
    std::vector<const Ytxt_Text*> argv;
    for (const auto& n : names_) argv.push_back(n.c_str());
    c.AddImages(4, argv.data());
    c.SetImageResampleMethod(u"nearestneighbor");
  }
  // Runs the job and waits for the program's record; its status.
  std::string runAndWait(CommandLineCreator& c) {
    const size_t before = readText(file("tilemerge.log")).size();
    Slot err;
    c.Run(true, &err);
    EXPECT_FALSE(err) << chain(err.get());
    // The end of the program is delivered once it has written its record.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ysmg_ProcessPump(100) == 0 && std::chrono::steady_clock::now() < deadline) {
    }
    return readText(file("tilemerge.log")).substr(before);
  }

 private:
  std::vector<std::u16string> names_;
};

TEST_F(MosaicRunTest, ACutlineFileWrittenByOneRunCutsTheNextAlike) {
  CommandLineCreator a;
  fourTiles(a);
  a.SetCutlineType(YovarMosaic::CUTLINE_GEOMETRIC);
  a.SetOutputRootFile(wfile("a.tif").c_str());
  a.SetOutputCutlineFile(wfile("cut.shp").c_str());
  const std::string first = runAndWait(a);
  ASSERT_NE(first.find("\"status\":0"), std::string::npos) << first;
  ASSERT_TRUE(fs::exists(file("cut.shp")) && fs::exists(file("cut.dbf")));
  CommandLineCreator b;
  fourTiles(b);
  b.SetCutlineType(YovarMosaic::CUTLINE_USER_FILE);
  b.SetUserCutlines(wfile("cut.shp").c_str());
  b.SetOutputRootFile(wfile("b.tif").c_str());
  const std::string second = runAndWait(b);
  ASSERT_NE(second.find("\"status\":0"), std::string::npos) << second;
  // Pixel for pixel the same mosaic.
  auto pixels = [](const std::string& path) {
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    std::vector<uint8_t> v;
    if (!ds) return v;
    const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    v.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, w, h, v.data(), w, h, GDT_Byte, 0,
                     0) != CE_None)
      v.clear();
    GDALClose(ds);
    return v;
  };
  const auto pa = pixels(file("a.tif")), pb = pixels(file("b.tif"));
  ASSERT_FALSE(pa.empty());
  EXPECT_EQ(pa, pb);

  // A failing run (a cutline file without its records' column) leaves the
  // earlier output as it was and no temporary file.
  writeText(file("bad.shp"), "not a shape file");
  const std::string before = readText(file("b.tif"));
  b.SetUserCutlines(wfile("bad.shp").c_str());
  const std::string third = runAndWait(b);
  EXPECT_NE(third.find("\"status\":1"), std::string::npos) << third;
  EXPECT_EQ(readText(file("b.tif")), before);
  for (const auto& e : fs::directory_iterator(dir().path()))
    EXPECT_EQ(e.path().filename().string().find(".tilemerge-"), std::string::npos) << e.path();
}

TEST_F(MosaicRunTest, EachSideOfACutlineComesFromTheTileItNames) {
  const uint8_t values[4] = {40, 90, 140, 190};
  std::vector<std::u16string> names;
  for (int k = 0; k < 4; ++k)
    names.push_back(wide(writeTile(file(numbered("t", k, ".tif")), k % 2, k / 2, values[k])));
  std::vector<const Ytxt_Text*> argv;
  for (const auto& n : names) argv.push_back(n.c_str());
  CommandLineCreator c;
  c.AddImages(4, argv.data());
  c.SetCutlineType(YovarMosaic::CUTLINE_GEOMETRIC);
  c.SetImageResampleMethod(u"nearestneighbor");
  c.SetOutputRootFile(wfile("out.tif").c_str());
  c.SetOutputMOSFile(wfile("job.mos").c_str());
  Slot err;
  c.Run(true, &err);
  ASSERT_FALSE(err) << chain(err.get());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ysmg_ProcessPump(100) == 0 && std::chrono::steady_clock::now() < deadline) {
  }
  const std::string log = readText(file("tilemerge.log"));
  ASSERT_NE(log.find("\"status\":0"), std::string::npos) << log;
  ASSERT_TRUE(fs::exists(file("out.tif")));
  for (const auto& e : fs::directory_iterator(dir().path()))
    EXPECT_EQ(e.path().filename().string().find(".tilemerge-"), std::string::npos) << e.path();

  // The cutlines and their sides, from the project the run wrote.
  sc::own::MosaicInfo p(ymso_MosaicRead(wfile("job.mos").c_str(), yint_GetInit(), nullptr, &err));
  ASSERT_TRUE(p) << chain(err.get());
  GDALDatasetH ds = GDALOpen(file("out.tif").c_str(), GA_ReadOnly);
  ASSERT_NE(ds, nullptr);
  double gt[6];
  GDALGetGeoTransform(ds, gt);
  auto pixel = [&](double x, double y) {
    const int col = static_cast<int>(std::floor((x - gt[0]) / gt[1]));
    const int row = static_cast<int>(std::floor((y - gt[3]) / gt[5]));
    uint8_t v = 0;
    if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, col, row, 1, 1, &v, 1, 1, GDT_Byte, 0, 0) !=
        CE_None)
      return -1;
    return static_cast<int>(v);
  };
  int checked = 0;
  for (int32_t i = 0; i < ydlm_CountList(p->intersects); ++i) {
    const Ymso_Intersect* in =
        *static_cast<Ymso_Intersect**>(ydlm_GetAddr(p->intersects, i, nullptr));
    if (in->cutline_index < 0) continue;
    const Ymso_Cutline* cut =
        *static_cast<Ymso_Cutline**>(ydlm_GetAddr(p->cutlines, in->cutline_index, nullptr));
    const Ymos_CoordinateBlockArray* a =
        cut->object->output ? cut->object->output : cut->object->native;
    ASSERT_TRUE(a && a->count > 0 && a->blocks[0]);
    const Ygda_BaseData* m = a->blocks[0]->matrices[0];
    ASSERT_GE(m->columns, 2);
    // The middle of the line's middle segment, and 3 pixels to each side.
    const int32_t s = (m->columns - 1) / 2;
    const double x0 = ygda_BaseDataGetElement(m, 0, s), y0 = ygda_BaseDataGetElement(m, 1, s);
    const double x1 = ygda_BaseDataGetElement(m, 0, s + 1),
                 y1 = ygda_BaseDataGetElement(m, 1, s + 1);
    const double len = std::hypot(x1 - x0, y1 - y0);
    ASSERT_GT(len, 0);
    const double nx = -(y1 - y0) / len * 30.0, ny = (x1 - x0) / len * 30.0;  // to the left
    const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    const int own = values[in->imageIndex];
    const bool left = in->cutline_side == YMSO_CUTLINE_SIDE_LEFT;
    SCOPED_TRACE(numbered("intersect ", i, ""));
    EXPECT_EQ(left ? pixel(mx + nx, my + ny) : pixel(mx - nx, my - ny), own);
    EXPECT_NE(left ? pixel(mx - nx, my - ny) : pixel(mx + nx, my + ny), own);
    ++checked;
  }
  GDALClose(ds);
  EXPECT_GE(checked, 3);
}

}  // namespace
}  // namespace sctest::batchtest
