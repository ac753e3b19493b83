// Terrain models: conversion into raster DEMs through the terrain library,
// the caches, the library's discovery, null caches and failures that leave
// no temporary DEM behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "block_fixtures.hpp"
#include "block_image_internal.hpp"
#include "sc_test.hpp"
#include "ymos_block.h"
#include "ymsc.h"

namespace {

namespace fs = std::filesystem;
using sctest::blockfx::Block;

// The point-model test checks this prefix on the path the converter returns, which keeps
// leftovers() honest: if the naming changed, leftovers() would match nothing and its emptiness
// checks would pass without testing anything.
const char* kDemPrefix = "brenn_qtx_vistra_mosaic_dtm";

using sctest::HeapList;

// ydlm_GetAddr gives the address of slot i, and the slot holds a text pointer, hence the double
// pointer and one dereference. i has to be an existing entry.
std::string entry(Ydlm_List* l, int i) {
  return sctest::utf8(*static_cast<Ytxt_Text**>(ydlm_GetAddr(l, i, nullptr)));
}

// Converts through the caches; the name, or "" with the report's chain in why.
std::string convert(Ypho_BlockData* b, Ydlm_List* src, Ydlm_List* dem, const std::string& file,
                    std::string* why) {
  std::u16string name = sctest::wide(file);
  Yerr_ErrorReport* err = nullptr;
  Ytxt_Text* out = ymos_ConvertDTMToDEM(b, src, dem, name.c_str(), u"meters", 0, &err);
  // The name and the report's chain are copied into std::string before both owners are released
  // below. A failed conversion comes out as an empty string, which the tests use as the sign of
  // failure.
  std::string s = sctest::utf8(out);
  if (why) *why = sctest::chain(err);
  ymsc_HeapFree(out);
  yerr_DeleteErrorReport(err);
  return s;
}

// A copy of band 1 and its georeference in memory, so the dataset is closed and the file can be
// removed while the values are still being checked.
struct Dem {
  int width = 0, height = 0;
  // GDAL's affine order: 0 and 3 are the outer corner of the top left cell, 1 is the cell width
  // and 5 the cell height, negative when rows run southwards.
  double gt[6] = {};
  double nodata = 0.0;
  bool hasNodata = false;
  std::vector<float> z;
  std::string crs;
  // Column first, then row, over row-major cells. The product is formed in size_t; with a width of
  // 401, at(1, 250) reads z[250 * 401 + 1] = z[100251].
  float at(int c, int r) const { return z[static_cast<size_t>(r) * width + c]; }
};

Dem readDem(const std::string& path) {
  GDALAllRegister();
  Dem d;
  std::unique_ptr<GDALDataset> ds(
      GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void. On failure the caller gets a Dem of zero size.
  EXPECT_TRUE(ds) << path;
  if (!ds) return d;
  d.width = ds->GetRasterXSize();
  d.height = ds->GetRasterYSize();
  ds->GetGeoTransform(d.gt);
  int has = 0;
  // The call returns a number even when the band has no nodata value; only the flag tells the two
  // apart.
  d.nodata = ds->GetRasterBand(1)->GetNoDataValue(&has);
  d.hasNodata = has != 0;
  d.z.resize(static_cast<size_t>(d.width) * d.height);
  // GDAL converts to float whatever type the band stores. Window and buffer have the same size, so
  // nothing is resampled, and zero spacings mean tightly packed cells.
  EXPECT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, d.width, d.height, d.z.data(), d.width,
                                           d.height, GDT_Float32, 0, 0, nullptr),
            CE_None);
  if (const OGRSpatialReference* srs = ds->GetSpatialRef()) {
    // A null argument asks for the code of the whole system, not of one node. The string belongs
    // to the dataset's reference, so it is copied before the dataset closes; without a reference
    // or code, crs stays empty.
    const char* code = srs->GetAuthorityCode(nullptr);
    d.crs = code ? code : "";
  }
  return d;
}

class TerrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sctest::blockfx::useTerrainLibrary();
    // The block goes into dir_, not tmp_, so that the fixtures never mix with the directory
    // leftovers() scans.
    block_ = sctest::blockfx::readBlock(sctest::blockfx::writeBlock(dir_, Block{}));
  }
  std::vector<std::string> leftovers() const {
    return sctest::blockfx::filesStartingWith(tmp_.path(), kDemPrefix);
  }

  sctest::TempDir dir_;
  sctest::TempDir tmp_;
  // Members are built in declaration order and destroyed in reverse: scope_ needs tmp_ to exist
  // already, and it ends before tmp_ goes away.
  sctest::blockfx::TmpDirScope scope_{tmp_.path()};
  sctest::BlockData block_;
};

TEST(DtmNameMatch, SamePointerOrEqualText) {
  const Ytxt_Text* a = u"dem.dat";
  // b has equal text in other storage, so its match must come from comparing characters; c differs
  // in case only and must not match.
  std::u16string b = u"dem.dat", c = u"DEM.dat";
  EXPECT_EQ(dtmNameMatch(a, a), 1);
  // Two nulls count as the same name, while a null against a text is no match from either side.
  EXPECT_EQ(dtmNameMatch(nullptr, nullptr), 1);
  EXPECT_EQ(dtmNameMatch(a, b.c_str()), 1);
  EXPECT_EQ(dtmNameMatch(a, c.c_str()), 0);
  EXPECT_EQ(dtmNameMatch(a, nullptr), 0);
  EXPECT_EQ(dtmNameMatch(nullptr, a), 0);
}

TEST_F(TerrainTest, RasterModelsAreReturnedUnchanged) {
  // No file is written for the path used here, so the name alone has to be enough, and neither
  // list gains a DEM.
  HeapList src(ydlm_InitList(8, 8)), dem(ydlm_InitList(8, 8));
  EXPECT_EQ(convert(block_.get(), src.get(), dem.get(), "/data/terrain.img", nullptr),
            "/data/terrain.img");
  EXPECT_EQ(ydlm_CountList(dem.get()), 0);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(TerrainTest, PointModelBecomesADemOnceAndIsCached) {
  // A tilted plane: linear interpolation reproduces it exactly inside.
  std::string model = dir_.file("terrain.DTH");
  // Heights follow 200 + 0.01 per metre east - 0.02 per metre north of the south-west corner, so
  // over 4000 m they range from 120 to 240.
  sctest::blockfx::writePointModel(model, 498000, 4998000, 502000, 5002000, 250.0, 200.0, 0.01,
                                   -0.02);
  HeapList src(ydlm_InitList(8, 8)), dem(ydlm_InitList(8, 8));
  std::string why;
  std::string first = convert(block_.get(), src.get(), dem.get(), model, &why);
  ASSERT_FALSE(first.empty()) << why;
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(tmp_.path()));
  // rfind with position 0 can match only at the start, which makes it a starts-with test.
  EXPECT_EQ(fs::path(first).filename().string().rfind(kDemPrefix, 0), 0u);
  ASSERT_EQ(ydlm_CountList(dem.get()), 1);
  // The two lists run in parallel: entry 0 of src names the model whose DEM is entry 0 of dem.
  EXPECT_EQ(entry(dem.get(), 0), first);
  EXPECT_EQ(entry(src.get(), 0), model);

  Dem d = readDem(first);
  // Cells of five ground pixels (2 m), centred on the model's corners.
  EXPECT_DOUBLE_EQ(d.gt[1], 10.0);
  EXPECT_DOUBLE_EQ(d.gt[5], -10.0);
  // Half a cell outside the model, because the corner point is the centre of the first cell.
  EXPECT_DOUBLE_EQ(d.gt[0], 498000.0 - 5.0);
  EXPECT_DOUBLE_EQ(d.gt[3], 5002000.0 + 5.0);
  // 4000 m / 10 m gives 400 steps, plus one because both end points get a cell.
  EXPECT_EQ(d.width, 401);
  EXPECT_EQ(d.height, 401);
  EXPECT_EQ(d.crs, "32632");  // the block's projection
  // Rows and columns 0 and 400 have their centres on the model's edge and are left out.
  for (int c : {1, 100, 399})
    for (int r : {1, 250, 399}) {
      // The centre of the cell, half a cell in from the corner above. For c = 100, r = 250 this is
      // (499000, 4999500), with height 200 + 10 - 30 = 180.
      double x = 498000.0 + 10.0 * c, y = 5002000.0 - 10.0 * r;
      EXPECT_NEAR(d.at(c, r), 200.0 + 0.01 * (x - 498000.0) - 0.02 * (y - 4998000.0), 1e-3);
    }
  // Asked again: the same DEM, without converting (the model may even be gone).
  fs::remove(model);
  std::string second = convert(block_.get(), src.get(), dem.get(), model, &why);
  EXPECT_EQ(second, first) << why;
  // A hit adds no second entry.
  EXPECT_EQ(ydlm_CountList(dem.get()), 1);
  fs::remove(first);
}

TEST_F(TerrainTest, BackgroundLiesBelowTheLowestHeight) {
  // The background is a whole number below the lowest height and never above 0: -12.7 gives -13, 0
  // gives -1 because 0 is itself a height, and 5 gives 0 rather than 4.
  struct Case {
    double lowest, background;
  } cases[] = {{-12.7, -13.0}, {0.0, -1.0}, {5.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lowest);
    std::string model = dir_.file("low.dat");
    // The slope rises eastwards only, so c.lowest really is the minimum, along the west edge; the
    // east edge is 2 higher.
    sctest::blockfx::writePointModel(model, 499000, 4999000, 501000, 5001000, 1000.0, c.lowest,
                                     0.001, 0.0);
    std::string why;
    // Without caches each round converts afresh. With them, the reused file name would bring back
    // the DEM of the first case.
    std::string dem = convert(block_.get(), nullptr, nullptr, model, &why);
    ASSERT_FALSE(dem.empty()) << why;
    Dem d = readDem(dem);
    EXPECT_TRUE(d.hasNodata);
    EXPECT_DOUBLE_EQ(d.nodata, c.background);
    fs::remove(dem);
  }
}

TEST_F(TerrainTest, PointShapeFilesCarryTheirProjection) {
  std::string shp = dir_.file("spots.shp");
  {
    // The dataset lives in this inner scope because closing it writes the shapefile out, which
    // must happen before the conversion opens it.
    GDALAllRegister();
    GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    ASSERT_TRUE(drv);
    std::unique_ptr<GDALDataset> ds(drv->Create(shp.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference srs;
    // One zone east of the block's 32632, so the code read back shows which projection was used.
    srs.importFromEPSG(32633);
    OGRLayer* layer = ds->CreateLayer("spots", &srs, wkbPoint25D, nullptr);
    ASSERT_TRUE(layer);
    // Nine points 400 m apart at one height: any linear interpolation between them gives 120.
    for (double x : {300000.0, 300400.0, 300800.0})
      for (double y : {5000000.0, 5000400.0, 5000800.0}) {
        OGRFeature f(layer->GetLayerDefn());
        OGRPoint p(x, y, 120.0);
        f.SetGeometry(&p);
        ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
      }
  }
  std::string why;
  std::string dem = convert(block_.get(), nullptr, nullptr, shp, &why);
  ASSERT_FALSE(dem.empty()) << why;
  Dem d = readDem(dem);
  EXPECT_EQ(d.crs, "32633");
  EXPECT_NEAR(d.at(d.width / 2, d.height / 2), 120.0, 1e-4);
  fs::remove(dem);
}

TEST_F(TerrainTest, FailuresLeaveNoTemporaryDem) {
  std::string garbage = dir_.file("bad.dat");
  sctest::blockfx::writeText(garbage, "500000 5000000 10\n500100 five 11\n");
  std::string two = dir_.file("two.pro");
  // Both lines parse, so this case passes the reading step and fails later, when a surface needs a
  // third point; hence its different message.
  sctest::blockfx::writeText(two, "500000 5000000 10\n500100 5000100 11\n");
  struct Case {
    std::string file, message, cause;
  } cases[] = {{garbage, "Error getting TIN info!", "line 2"},
               {two, "Error converting non-raster DTM!", "at least 3 points"},
               {dir_.file("missing.dat"), "Error getting TIN info!", "unable to open"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    HeapList src(ydlm_InitList(8, 8)), dem(ydlm_InitList(8, 8));
    std::string why;
    EXPECT_EQ(convert(block_.get(), src.get(), dem.get(), c.file, &why), "");
    // The message must open the chain, while the cause may stand anywhere behind it.
    EXPECT_EQ(why.rfind("ymos_ConvertDTMToDEM: " + c.message, 0), 0u) << why;
    EXPECT_NE(why.find(c.cause), std::string::npos) << why;
    // A failed model is not remembered in the cache.
    EXPECT_EQ(ydlm_CountList(dem.get()), 0);
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(TerrainTest, NullCachesNeitherCrashNorLeaveDems) {
  std::string model = dir_.file("flat.dat");
  sctest::blockfx::writePointModel(model, 497000, 4997000, 503000, 5003000, 500.0, 250.0);
  std::string block = sctest::blockfx::writeBlock(dir_, Block{}, "calib.json");
  // e stores raw pointers into these strings, so they must outlive both calls.
  std::u16string blk = sctest::wide(block), dtm = sctest::wide(model), units = u"meters";
  Ymos_MosaicImageX e{};
  e.blk_file = blk.data();
  e.is_file = 1;
  e.dtm_file = dtm.data();
  e.elevation_units = units.data();
  Yerr_ErrorReport* err = nullptr;
  Yrec_CalibrationInfo* cal = calibrationInfoGet(nullptr, nullptr, nullptr, &e, nullptr, &err);
  ASSERT_TRUE(cal) << sctest::chain(err);
  EXPECT_DOUBLE_EQ(cal->mapInfo->pixelSize.width, 2.0);
  yrec_CalibrationInfoDelete(cal);
  // With no cache to keep the DEM for later, the call has to remove it itself.
  EXPECT_TRUE(leftovers().empty());
  // One cache list missing: the other is not touched either.
  HeapList src(ydlm_InitList(8, 8));
  cal = calibrationInfoGet(src.get(), nullptr, nullptr, &e, nullptr, &err);
  ASSERT_TRUE(cal) << sctest::chain(err);
  yrec_CalibrationInfoDelete(cal);
  EXPECT_EQ(ydlm_CountList(src.get()), 0);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(TerrainTest, DefaultCellSizeFollowsTheDemUnitsAndProjection) {
  double cell[2] = {0, 0};
  Yerr_ErrorReport* err = nullptr;
  // The unit name is accepted in capitals here and in small letters below.
  ASSERT_EQ(ymos_GetDefaultDemCellSize(block_.get(), u"METERS", nullptr, cell, 0, &err), 1)
      << sctest::chain(err);
  // Five ground pixels of 2 m.
  EXPECT_NEAR(cell[0], 10.0, 1e-9);
  EXPECT_NEAR(cell[1], 10.0, 1e-9);
  ASSERT_EQ(ymos_GetDefaultDemCellSize(block_.get(), u"feet", nullptr, cell, 0, &err), 1)
      << sctest::chain(err);
  // The same 10 m in international feet, about 32.8.
  EXPECT_NEAR(cell[0], 10.0 / 0.3048, 1e-9);
  // Another projection: five ground pixels at the image centre, carried.
  Yprj_ProParameters* geo = yprj_ProParametersCreateFromDefinition(u"EPSG:4326", &err);
  ASSERT_TRUE(geo) << sctest::chain(err);
  ASSERT_EQ(ymos_GetDefaultDemCellSize(block_.get(), u"degrees", geo, cell, 0, &err), 1)
      << sctest::chain(err);
  yprj_ProParametersFree(geo);
  OGRSpatialReference utm, wgs;
  utm.importFromEPSG(32632);
  wgs.importFromEPSG(4326);
  // Keeps easting or longitude in xs and northing or latitude in ys; EPSG:4326 by itself puts
  // latitude first.
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> ct(OGRCreateCoordinateTransformation(&utm, &wgs));
  double xs[2] = {500000.0, 500010.0}, ys[2] = {5000000.0, 5000010.0};
  ASSERT_TRUE(ct->Transform(2, xs, ys));
  // The root mean square of the two offsets gives one size for a square cell. Applied to the
  // untransformed points it is sqrt((100 + 100) / 2) = 10.
  double expect =
      std::sqrt(((xs[1] - xs[0]) * (xs[1] - xs[0]) + (ys[1] - ys[0]) * (ys[1] - ys[0])) / 2.0);
  EXPECT_NEAR(cell[0], expect, 1e-10);
  EXPECT_DOUBLE_EQ(cell[1], cell[0]);
}

// The discovery of the terrain library is process-wide state, so it is
// watched in a fresh child process.
TEST(TerrainLibrary, FoundOnlyWithItsScriptAndLookedUpUntilFound) {
  // This style starts the test binary anew for the child, so no earlier test can have loaded the
  // library there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Results are gathered in a bool because the child reports to the parent through its exit code.
  auto run = [] {
    sctest::TempDir dir, home;
    sctest::blockfx::TmpDirScope scope(dir.path());
    auto block = sctest::blockfx::readBlock(sctest::blockfx::writeBlock(dir, Block{}));
    std::string model = dir.file("terrain.pro");
    sctest::blockfx::writePointModel(model, 499000, 4999000, 501000, 5001000, 500.0, 100.0);
    // The library in place, but no script: conversion is off.
    fs::create_directories(home.file("lib"));
    fs::copy_file(sctest::blockfx::vistraHome() + "/lib/libYovarATM.so",
                  home.file("lib/libYovarATM.so"));
    setenv("VISTRA_HOME", home.path().c_str(), 1);
    std::string why;
    bool off = convert(block.get(), nullptr, nullptr, model, &why).empty() &&
               why.find("Couldn't find yatm_DtmFileInfoGet in YovarATM.dll!") != std::string::npos;
    unsetenv("VISTRA_HOME");
    // why is not checked here, only that the conversion still fails with the variable unset.
    off = off && convert(block.get(), nullptr, nullptr, model, &why).empty();
    // The script appears: the next conversion finds the library.
    fs::create_directories(home.file("scripts"));
    sctest::blockfx::writeText(home.file("scripts/tiedesk.vsl"), "");
    setenv("VISTRA_HOME", home.path().c_str(), 1);
    // Same process and same model as the failures before, so this succeeds only if a failed lookup
    // is not remembered.
    std::string dem = convert(block.get(), nullptr, nullptr, model, &why);
    bool on = !dem.empty() && fs::exists(dem);
    if (on) fs::remove(dem);
    return off && on;
  };
  // run() returns before std::exit is called, so its temporary directories are destroyed;
  // std::exit does not unwind locals.
  EXPECT_EXIT(std::exit(run() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
