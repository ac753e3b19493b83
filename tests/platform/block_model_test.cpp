// The frame model of a block image over a raster DEM held in another map
// system than the block's, and over a DEM too large to hold.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "numeric_fixtures.hpp"
#include "sc_block.hpp"
#include "sc_test.hpp"
#include "scenegen.hpp"
#include "yblk.h"
#include "ypho.h"

namespace {

using sctest::numtest::Data;
using sctest::numtest::Report;
using sctest::numtest::row;
using sctest::numtest::XForm;

using sctest::BlockData;

// The block of sctest::writeFrameBlock: a pixel of 0.02 mm covers 2 m of
// ground at 250 m and 2.0333 m at 0 m.
BlockData readBlock(const sctest::TempDir& dir, const std::string& dem) {
  BlockData b(ypho_BlockDataCreate());
  b->readFlag = 1;
  std::u16string name = sctest::wide(sctest::writeFrameBlock(dir.path(), dem));
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ypho_BlockDataRead(b.get(), name.c_str(), &err), 0) << sctest::chain(err);
  Report r(err);
  return b;
}

// The pixel of map point (x, y) on flat ground at z.
std::array<double, 2> pixelOver(double x, double y, double z) {
  const double ground = 0.02 * (15250.0 - z) / 150.0;
  return {499.5 + (x - 500000.0) / ground, 399.5 - (y - 5000000.0) / ground};
}

TEST(FrameModel, SamplesADemOfAnotherMapSystem) {
  sctest::TempDir dir;
  // 250 m over longitudes 8.9 to 9 east: the block's map points west of the
  // zone's central meridian (x < 500000) lie on it, those east of it do not.
  std::string error;
  ASSERT_TRUE(scenegen::writeImage(
      dir.file("dem.tif"), 100, 100, 1, scenegen::PixelType::F32,
      std::array<double, 6>{8.9, 0.001, 0, 45.2, 0, -0.001}, 4326,
      [](int, int, int) { return 250.0; }, std::nullopt, error))
      << error;
  BlockData block = readBlock(dir, "dem.tif");
  Yerr_ErrorReport* err = nullptr;
  XForm toPixel(yblk_ModelXFormGet(block->modelSet, 0, &err));
  ASSERT_TRUE(toPixel) << sctest::chain(err);
  XForm toMap(yxfr_XFormInvert(toPixel.get(), 0, &err));
  ASSERT_TRUE(toMap) << sctest::chain(err);

  // Points on and off the DEM in one call.
  const std::vector<std::array<double, 2>> map = {{499500, 5000300},
                                                  {500600, 5000300},
                                                  {499200, 4999400},
                                                  {500900, 4999700},
                                                  {499990, 5000000}};
  Data points = sctest::numtest::points(map);
  ASSERT_EQ(yxfr_Transform(toPixel.get(), points.get(), points.get(), &err), 0)
      << sctest::chain(err);
  for (size_t i = 0; i < map.size(); ++i) {
    SCOPED_TRACE(i);
    const double z = map[i][0] < 500000 ? 250.0 : 0.0;
    const auto expected = pixelOver(map[i][0], map[i][1], z);
    EXPECT_NEAR(row(points.get(), 0)[i], expected[0], 1e-6);
    EXPECT_NEAR(row(points.get(), 1)[i], expected[1], 1e-6);
    // Back to the map through the terrain.
    const auto back = sctest::numtest::apply(toMap.get(), expected[0], expected[1]);
    EXPECT_NEAR(back[0], map[i][0], 1e-5);
    EXPECT_NEAR(back[1], map[i][1], 1e-5);
  }
}

TEST(FrameModel, ADemTooLargeToHoldIsAReport) {
  sctest::TempDir dir;
  std::ofstream(dir.file("huge.vrt"))
      << R"(<VRTDataset rasterXSize="2000000000" rasterYSize="2000000000">
  <SRS>EPSG:32632</SRS>
  <GeoTransform>0, 1, 0, 6000000, 0, -1</GeoTransform>
  <VRTRasterBand dataType="Float32" band="1"/>
</VRTDataset>)";
  BlockData block = readBlock(dir, "huge.vrt");
  Yerr_ErrorReport* err = nullptr;
  XForm t(yblk_ModelXFormGet(block->modelSet, 0, &err));
  Report r(err);
  EXPECT_FALSE(t);
  EXPECT_NE(sctest::chain(err).find("too large"), std::string::npos) << sctest::chain(err);
}

}  // namespace
