// Reprojection transforms: from a projection pair, from two layers, map
// information carried into another projection, the frame-centre estimate,
// and reads resampled through a reprojection.
#include <gtest/gtest.h>

#include <cmath>

#include "raster_test_util.hpp"
#include "yxfr.hpp"

using namespace sctest::rtest;
using sctest::utf8;

namespace {

// Moves one point through t in place, so the input is lost. The assertion ends only this helper:
// after a failure the caller still goes on to compare whatever x and y then hold.
void carry(const Yxfr_XForm* t, double& x, double& y) {
  Err err;
  ASSERT_TRUE(sc::yxfr::apply(t, &x, &y, 1, &err)) << err.text();
}

Pro pro(const char* def) {
  return Pro(yprj_ProParametersCreateFromDefinition(sctest::wide(def).c_str(), nullptr));
}

// A UTM 32 map information of 200 x 100 pixels of 10 m.
Yprj_MapInfo utmInfo() {
  Yprj_MapInfo mi{};
  // Both corners are pixel centres, which makes the span one pixel short of the full width: 651995
  // - 650005 = 1990 = 199 steps of 10 m, and 990 = 99 steps down. The outer corner of the image is
  // thus at (650000, 5151000).
  mi.upperLeftCenter = {650005, 5150995};
  mi.lowerRightCenter = {651995, 5150005};
  mi.pixelSize = {10, 10};
  // The text is a literal behind a const_cast, so nothing may write to it or free it.
  mi.units = const_cast<Ytxt_Text*>(u"meters");
  return mi;
}

}  // namespace

// The pair is built from UTM to geographic, yet both transforms take geographic coordinates and
// give back UTM pixels or UTM map positions. The expected values come from scenegen::project, a
// separate route to the same projection.
TEST(Reprojection, FromProjPairIsExactAndRunsTheOppositeWay) {
  Pro utm = pro("EPSG:32632"), geo = pro("EPSG:4326");
  Err err;
  Yprj_ProjectionPair* pair = yprj_ProjectionPairInit(utm.get(), geo.get(), yint_GetInit(), &err);
  ASSERT_NE(pair, nullptr) << err.text();
  Yprj_MapInfo mi = utmInfo();
  // The fourth argument picks the result: with 1 the transform ends in pixels, with 0 it stops at
  // map coordinates.
  XForm toPixel(yxfr_XFormCreateReprojFromProjPair(pair, &mi, nullptr, 1, &err));
  XForm toMap(yxfr_XFormCreateReprojFromProjPair(pair, &mi, nullptr, 0, &err));
  // The pair is freed before the first point is carried, so the checks below also cover that
  // neither transform leans on it.
  yprj_ProjectionPairFree(pair);  // the transforms keep what they need
  ASSERT_TRUE(toPixel && toMap) << err.text();
  // The first and last pixel centres, then a point between centres: (37.25, 81.5) is map
  // (650377.5, 5150180).
  for (auto [c, r] : {std::pair{0.0, 0.0}, std::pair{199.0, 99.0}, std::pair{37.25, 81.5}}) {
    const double mx = 650005 + 10 * c, my = 5150995 - 10 * r;
    double lon = mx, lat = my;
    std::string error;
    // The projection works in place: lon and lat enter as easting and northing and leave as
    // degrees.
    ASSERT_TRUE(scenegen::project("EPSG:32632", "EPSG:4326", &lon, &lat, 1, error));
    double x = lon, y = lat;
    carry(toPixel.get(), x, y);
    // With 10 m pixels, 1e-6 of a pixel equals the 1e-5 m allowed for the map coordinates below.
    EXPECT_NEAR(x, c, 1e-6);
    EXPECT_NEAR(y, r, 1e-6);
    x = lon, y = lat;
    carry(toMap.get(), x, y);
    EXPECT_NEAR(x, mx, 1e-5);
    EXPECT_NEAR(y, my, 1e-5);
  }
  // Never affine by its kind; invertible; saved and loaded by its CRSs.
  Ygda_BaseData* m = ygda_BaseDataCreate(2, 3, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  EXPECT_EQ(yxfr_XFormAffineExtractIfPresent(toPixel.get(), m, &err), 0);
  ygda_BaseDataDelete(m);
  // The inverse leads from pixels to geographic coordinates, so applying it and then toPixel must
  // return to the starting pixel.
  XForm back(yxfr_XFormInvert(toPixel.get(), 0, &err));
  ASSERT_TRUE(back) << err.text();
  double x = 37.25, y = 81.5;
  carry(back.get(), x, y);
  carry(toPixel.get(), x, y);
  EXPECT_NEAR(x, 37.25, 1e-6);
  EXPECT_NEAR(y, 81.5, 1e-6);
  sc::yxfr::Encoder enc;
  sc::yxfr::encode(toMap.get(), enc);
  XForm loaded(sc::yxfr::decode(enc, &err));
  ASSERT_TRUE(loaded) << err.text();
  double a = 9.0, b = 46.5, c = 9.0, d = 46.5;
  carry(toMap.get(), a, b);
  carry(loaded.get(), c, d);
  // The comparison is exact, without a tolerance: a decoded transform has to compute the very same
  // doubles as the one that was encoded.
  EXPECT_EQ(a, c);
  EXPECT_EQ(b, d);

  EXPECT_EQ(yxfr_XFormCreateReprojFromProjPair(nullptr, &mi, nullptr, 1, &err), nullptr);
  // Passing &err cleared any earlier report, so a report found here stems from the refused null
  // pair.
  EXPECT_TRUE(err);
}

// Mode 2 starts from a pixel of the target layer and mode 1 from a map position of the target.
// Both end in pixels of the source layer, so the same ground point has to give the same answer
// twice.
TEST(Reprojection, FromLayersInBothModes) {
  sctest::TempDir dir;
  // The layer in UTM 32 feet-free metres, the target in UTM 33.
  writeU8(
      dir.file("src.tif"), 50, 40, [](int, int) { return 1; },
      std::array<double, 6>{700000, 10, 0, 5160000, 0, -10}, 32632);
  writeU8(
      dir.file("dst.tif"), 30, 30, [](int, int) { return 1; },
      std::array<double, 6>{235000, 20, 0, 5162000, 0, -20}, 32633);
  Layer src = openLayer(dir.file("src.tif")), dst = openLayer(dir.file("dst.tif"));
  Err err;
  XForm pixels(yxfr_XFormCreateReprojFromLayers(src.get(), dst.get(), 2, yint_GetInit(), &err));
  XForm map(yxfr_XFormCreateReprojFromLayers(src.get(), dst.get(), 1, yint_GetInit(), &err));
  ASSERT_TRUE(pixels && map) << err.text();
  // Target pixel (3, 4) -> its map centre -> UTM 32 -> source pixel.
  const double tx = 235000 + 20 * 3.5, ty = 5162000 - 20 * 4.5;
  // The geotransform starts at the outer corner, hence the extra half pixel: tx = 235000 + 70 =
  // 235070 and ty = 5162000 - 90 = 5161910.
  double x = tx, y = ty;
  std::string error;
  ASSERT_TRUE(scenegen::project("EPSG:32633", "EPSG:32632", &x, &y, 1, error));
  // The centre of source pixel (0, 0) is (700005, 5159995), half a pixel inside the corner
  // (700000, 5160000). Rows grow as northing falls, so y is subtracted.
  const double col = (x - 700005) / 10, row = (5159995 - y) / 10;
  double a = 3, b = 4;
  carry(pixels.get(), a, b);
  EXPECT_NEAR(a, col, 1e-6);
  EXPECT_NEAR(b, row, 1e-6);
  a = tx, b = ty;
  carry(map.get(), a, b);
  EXPECT_NEAR(a, col, 1e-6);
  EXPECT_NEAR(b, row, 1e-6);

  // Same projection: only the grids (an affine composition).
  XForm self(yxfr_XFormCreateReprojFromLayers(src.get(), src.get(), 2, yint_GetInit(), &err));
  ASSERT_TRUE(self);
  a = 12, b = 7;
  carry(self.get(), a, b);
  // The tolerance is tighter than above because no projection is computed on the way, only the two
  // grids.
  EXPECT_NEAR(a, 12, 1e-9);
  EXPECT_NEAR(b, 7, 1e-9);
  EXPECT_EQ(yxfr_XFormCreateReprojFromLayers(src.get(), dst.get(), 3, yint_GetInit(), &err),
            nullptr);
  EXPECT_TRUE(err);
}

TEST(Reprojection, MapInfoCarriedOnAGridKeepsTheCounts) {
  Pro utm = pro("EPSG:32632"), geo = pro("EPSG:4326");
  Err err;
  Projection pu(yprj_ProjectionInit(utm.get(), yint_GetInit(), &err));
  Projection pg(yprj_ProjectionInit(geo.get(), yint_GetInit(), &err));
  Yprj_MapInfo mi = utmInfo();
  MapInfo out(yxfr_ReprojectMapInfo(&mi, nullptr, pu.get(), u"dd", pg.get(), 4, 4, &err));
  ASSERT_TRUE(out) << err.text();
  // The box of a 4 x 4 grid over the extent of pixel centres.
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Dividing by 3 puts the four steps exactly on both ends: i = 0 gives 650005, i = 1 about
      // 650668.33 and i = 3 gives 651995.
      double x = 650005 + (651995 - 650005) * i / 3.0, y = 5150995 + (5150005 - 5150995) * j / 3.0;
      std::string error;
      ASSERT_TRUE(scenegen::project("EPSG:32632", "EPSG:4326", &x, &y, 1, error));
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
      maxY = std::max(maxY, y);
    }
  // Latitude grows upwards, so the upper left corner pairs the smallest x with the largest y.
  EXPECT_NEAR(out->upperLeftCenter.x, minX, 1e-12);
  EXPECT_NEAR(out->upperLeftCenter.y, maxY, 1e-12);
  EXPECT_NEAR(out->lowerRightCenter.x, maxX, 1e-12);
  EXPECT_NEAR(out->lowerRightCenter.y, minY, 1e-12);
  // 200 pixel centres lie 199 steps apart, and 100 rows 99 steps. Dividing by the counts
  // themselves would give too small a pixel, and the counts could not be recovered from the box.
  EXPECT_NEAR(out->pixelSize.width, (maxX - minX) / 199, 1e-15);
  EXPECT_NEAR(out->pixelSize.height, (maxY - minY) / 99, 1e-15);
  EXPECT_EQ(yprj_MapInfoColumns(out.get()), 200);
  EXPECT_EQ(yprj_MapInfoRows(out.get()), 100);
  EXPECT_EQ(utf8(out->units), "dd");
  EXPECT_EQ(utf8(out->proName), "Geographic (Lat/Lon)");
}

TEST(Reprojection, FrameCentreInvertsTheCalibration) {
  Err err;
  XForm t(yxfr_XFormCreateAffine(0.1, 0.02, -50, -0.01, -0.1, 300, &err));  // map -> pixel
  ASSERT_TRUE(t);
  Yprj_Coordinate* c = yxfr_EstimateFrameCenter(t.get(), 100, 50, &err);
  ASSERT_NE(c, nullptr) << err.text();
  double x = c->x, y = c->y;
  // Sending the estimate forward through t must land on the requested pixel (100, 50), which
  // checks the inversion without solving the affine equations by hand.
  carry(t.get(), x, y);
  EXPECT_NEAR(x, 100, 1e-9);
  EXPECT_NEAR(y, 50, 1e-9);
  // The coordinate is a heap block that passes to the caller, so the test has to release it.
  ymsc_HeapFree(c);
  EXPECT_EQ(yxfr_EstimateFrameCenter(nullptr, 1, 1, &err), nullptr);
  EXPECT_TRUE(err);
}

TEST(Reprojection, ResampledReadsFollowTheExactPositions) {
  sctest::TempDir dir;
  writeU8(
      dir.file("utm.tif"), 300, 300, [](int c, int r) { return (c * 13 + r * 7) % 256; },
      std::array<double, 6>{650000, 10, 0, 5152000, 0, -10}, 32632);
  // An output grid in geographic coordinates over the same ground.
  double lon = 650000 + 1000, lat = 5152000 - 1000;
  std::string error;
  ASSERT_TRUE(scenegen::project("EPSG:32632", "EPSG:4326", &lon, &lat, 1, error));
  // The grid starts 1000 m inside the source on both axes, at about source pixel (100, 100). Its
  // steps are roughly 8 m on the ground, so the window read below stays well within the 300 x 300
  // source. In the source pattern, neighbours differ by 13 across and 7 down, so a shift by one
  // pixel shows.
  writeU8(
      dir.file("geo.tif"), 100, 100, [](int, int) { return 0; },
      std::array<double, 6>{lon, 0.0001, 0, lat, 0, -0.00007}, 4326);
  Layer src = openLayer(dir.file("utm.tif")), out = openLayer(dir.file("geo.tif"));
  Err err;
  XForm t(yxfr_XFormCreateReprojFromLayers(src.get(), out.get(), 2, yint_GetInit(), &err));
  ASSERT_TRUE(t) << err.text();
  ASSERT_EQ(
      yimg_LayerChangeOptions(src.get(), &err, YIMG_OPT_RESAMPLE, t.get(), u"Nearest Neighbor", 0),
      0);
  Rect block = rect(64, 64, YGDA_F64);
  // With the transform set as an option, the window is given in pixels of the output grid: block
  // pixel (0, 0) is output pixel (20, 30).
  ASSERT_EQ(yimg_LayerRead(src.get(), 20, 30, 64, 64, block.get(), &err), 0) << err.text();
  int compared = 0;
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) {
      double x = 20 + c, y = 30 + r;
      carry(t.get(), x, y);
      // Positions interpolated within 0.01 pixels may round the other way
      // only next to a half.
      const double fx = x + 0.5 - std::floor(x + 0.5), fy = y + 0.5 - std::floor(y + 0.5);
      // For x = 12.497, x + 0.5 has the fraction 0.997, so a slightly different position could
      // pick pixel 13 instead of 12; such pixels are left out.
      if (fx < 0.01 || fx > 0.99 || fy < 0.01 || fy > 0.99) continue;
      // Floor is needed for negative positions: -0.7 gives -1, which is outside, while a plain
      // cast of -0.2 would give pixel 0.
      const int ix = int(std::floor(x + 0.5)), iy = int(std::floor(y + 0.5));
      const double expect =
          ix >= 0 && iy >= 0 && ix < 300 && iy < 300 ? (ix * 13 + iy * 7) % 256 : 0;
      ASSERT_EQ(at(block.get(), c, r), expect) << c << "," << r;
      ++compared;
    }
  // Of the 4096 pixels about 4 percent fall into the skipped bands. The bound keeps the test from
  // passing when nearly all are skipped.
  EXPECT_GT(compared, 3500);
}
