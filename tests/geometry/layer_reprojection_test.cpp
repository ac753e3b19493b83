// Reprojection of the image of a raster layer: plain georeferenced images,
// images with a calibration transform, the exact path of differing
// projections, and round trips image -> map -> image.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "block_fixtures.hpp"
#include "block_image_internal.hpp"
#include "geometry_fixtures.hpp"
#include "reprojection_internal.hpp"
#include "sc_test.hpp"
#include "scenegen.hpp"
#include "sctest_owners.hpp"
#include "ymos_block.h"
#include "ymos_reprojection.h"
#include "ymsc.h"

namespace {

using sctest::Layer;
using sctest::Projection;
using sctest::ProParams;
using sctest::XForm;
using sctest::geomtest::PolyPair;

// A 300 x 200 UTM 32 image of 30 m pixels near the zone's eastern edge.
constexpr double kUlx = 700000.0, kUly = 5160000.0, kPixel = 30.0;
// At 30 m a pixel the image covers 9000 m by 6000 m, eastings 700000 to 709000 and northings
// 5160000 down to 5154000 when it is not rotated.
constexpr int kCols = 300, kRows = 200;

// The rotation is in radians. The path is returned even when writing fails; the expectation below
// then marks the test as failed.
std::string writeUtmImage(const sctest::TempDir& dir, const std::string& name,
                          double rotation = 0.0, int epsg = 32632) {
  std::string path = dir.file(name);
  std::string error;
  double c = std::cos(rotation), s = std::sin(rotation);
  // GDAL's order: x origin, x per column, x per row, y origin, y per column, y per row. Rotation 0
  // gives 700000, 30, 0, 5160000, 0, -30, a north-up image. Rotation 0.1 makes one column step
  // about 29.85 m east and 2.995 m north.
  std::array<double, 6> gt{kUlx, kPixel * c, kPixel * s, kUly, kPixel * s, -kPixel * c};
  EXPECT_TRUE(scenegen::writeImage(
      path, kCols, kRows, 1, scenegen::PixelType::U8, gt, epsg,
      [](int, int col, int row) { return (col + row) % 200; }, std::nullopt, error))
      << error;
  return path;
}

// The file name is first resolved to layer names, and the first of these is opened. If that lookup
// fails the result is an empty Layer, which the tests catch with ASSERT_TRUE.
Layer openLayer(const std::string& path) {
  std::u16string name = sctest::wide(path);
  Yerr_ErrorReport* err = nullptr;
  Ystr_StringList* names = yimg_LayerGetNames(name.c_str(), yint_GetInit(), &err);
  EXPECT_TRUE(names) << sctest::chain(err);
  // The name list must outlive this call, which reads its first string; it is deleted only
  // afterwards.
  Layer l(names ? yimg_LayerOpen(names->strings[0], yint_GetInit(), &err, 0) : nullptr);
  EXPECT_TRUE(l) << sctest::chain(err);
  ystr_StringListDelete(names);
  yerr_DeleteErrorReport(err);
  return l;
}

// The parameters are released on return and only the projection is handed out. No report is
// requested from either call, so a failure shows up only in the result.
Projection projection(const char16_t* def) {
  ProParams pp(yprj_ProParametersCreateFromDefinition(def, nullptr));
  return Projection(yprj_ProjectionInit(pp.get(), yint_GetInit(), nullptr));
}

// Sends one point through a transform as a 2 by 1 matrix that serves as both input and output. A
// return value other than 0 fails the test, but the matrix is still read and deleted.
Ymos_Point carry(const Yxfr_XForm* t, Ymos_Point p) {
  Ygda_BaseData* m = ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  ygda_BaseDataSetElement(m, 0, 0, p.x);
  ygda_BaseDataSetElement(m, 1, 0, p.y);
  EXPECT_EQ(yxfr_Transform(t, m, m, nullptr), 0);
  p = {ygda_BaseDataGetElement(m, 0, 0), ygda_BaseDataGetElement(m, 1, 0)};
  ygda_BaseDataDelete(m);
  return p;
}

// With null in place of an output array the result is written over q. As q is a parameter taken by
// value, the caller's point is unchanged.
Ymos_Point eval(const Yfga_Polynomial* p, Ymos_Point q) {
  ymos_2DPolyTransPoints(p, &q, nullptr, 1, nullptr);
  return q;
}

// PROJ directly: a pixel of the north-up image in geographic coordinates.
Ymos_Point lonLat(Ymos_Point pix, const char* to = "EPSG:4326") {
  // Pixel coordinates name pixel centres, hence the added half: pixel (0, 0) lies at 700015,
  // 5159985. Rows count southwards, so y falls as they grow. The projection call then overwrites x
  // and y.
  double x = kUlx + kPixel * (pix.x + 0.5), y = kUly - kPixel * (pix.y + 0.5);
  std::string error;
  EXPECT_TRUE(scenegen::project("EPSG:32632", to, &x, &y, 1, error)) << error;
  return {x, y};
}

TEST(LayerReprojection, RoundTripsOfAGeoreferencedImage) {
  sctest::TempDir dir;
  Layer layer = openLayer(writeUtmImage(dir, "utm.tif"));
  ASSERT_TRUE(layer);
  // Georeferenced by its map information alone: no calibration, no report.
  Yerr_ErrorReport* err = nullptr;
  // Null alone does not mean failure here; only a report beside it does. The block file test below
  // shows the other case.
  EXPECT_EQ(calibrationInfoGet(nullptr, nullptr, layer.get(), nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(err, nullptr);

  Projection geo = projection(u"EPSG:4326");
  const double tol = 0.01;
  double rms = -1.0;
  PolyPair pair(ymos_LayerReprojection(layer.get(), u"degrees", geo.get(), 10, 10, tol, &rms, 1,
                                       nullptr, &err));
  ASSERT_TRUE(pair) << sctest::chain(err);
  EXPECT_LE(rms, tol);
  // This transform runs from map to image, so it has to be inverted before it can take pixels to
  // the map.
  XForm t(ymos_LayerReprojectionX(layer.get(), u"degrees", geo.get(), 10, 10, tol, nullptr, 1,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, &err));
  ASSERT_TRUE(t) << sctest::chain(err);
  XForm back(yxfr_XFormInvert(t.get(), 0, nullptr));
  ASSERT_TRUE(back);
  // The fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> uc(0.0, kCols - 1.0), ur(0.0, kRows - 1.0);
  for (int i = 0; i < 25; ++i) {
    Ymos_Point pix{uc(rng), ur(rng)};
    // Element 1 of the pair goes from image to map and element 0 from map to image.
    Ymos_Point map = eval(pair.get()[1], pix);
    Ymos_Point truth = lonLat(pix);
    // Within the fit tolerance, measured in pixels at this latitude.
    EXPECT_NEAR(map.x, truth.x, 5 * tol * kPixel / 77000.0);
    // Five tolerances are 0.05 pixel or 1.5 m, which is about 0.0000135 degrees of latitude at
    // 111000 m a degree. Longitude uses 77000 m, since its degrees are shorter here.
    EXPECT_NEAR(map.y, truth.y, 5 * tol * kPixel / 111000.0);
    // Starts from the fitted map point, so the errors of both polynomials add up in this check.
    Ymos_Point again = eval(pair.get()[0], map);
    EXPECT_NEAR(again.x, pix.x, 5 * tol);
    EXPECT_NEAR(again.y, pix.y, 5 * tol);
    // Starts from PROJ's own coordinates, so this check does not depend on the polynomial pair.
    Ymos_Point viaX = carry(t.get(), truth);
    EXPECT_NEAR(viaX.x, pix.x, 5 * tol);
    EXPECT_NEAR(viaX.y, pix.y, 5 * tol);
    Ymos_Point viaInverse = carry(back.get(), pix);
    EXPECT_NEAR(viaInverse.x, truth.x, 5 * tol * kPixel / 77000.0);
  }
}

TEST(LayerReprojection, ExactTransformWhenTheProjectionsDiffer) {
  sctest::TempDir dir;
  Layer layer = openLayer(writeUtmImage(dir, "utm.tif"));
  ASSERT_TRUE(layer);
  ProParams target(yprj_ProParametersCreateFromDefinition(u"EPSG:32633", nullptr));
  Projection targetProjection(yprj_ProjectionInit(target.get(), yint_GetInit(), nullptr));
  Yprj_MapInfo* targetMi = yprj_MapInfoCreate();
  targetMi->units = yprj_CharStrCreate(u"meters");
  // No rms can be negative, so finding this value unchanged after the call shows that the exact
  // path never wrote to it.
  double rms = -5.0;
  Yerr_ErrorReport* err = nullptr;
  XForm t(ymos_LayerReprojectionXX(layer.get(), u"meters", targetProjection.get(), targetMi,
                                   target.get(), 4, 4, 0.1, &rms, 1, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, &err));
  ASSERT_TRUE(t) << sctest::chain(err);
  EXPECT_EQ(rms, -5.0);  // no fit
  // Two opposite corner pixels and a position between pixel centres. The limit of 1e-6 pixel is
  // far below the 0.1 passed as tolerance, so an approximate fit within that tolerance could still
  // fail.
  for (Ymos_Point pix : {Ymos_Point{0.0, 0.0}, Ymos_Point{299.0, 199.0}, Ymos_Point{123.4, 56.7}}) {
    Ymos_Point map = lonLat(pix, "EPSG:32633");
    Ymos_Point got = carry(t.get(), map);
    EXPECT_NEAR(got.x, pix.x, 1e-6);
    EXPECT_NEAR(got.y, pix.y, 1e-6);
  }
  // Equal projections: the affine map of the map information, in map
  // coordinates with the flag 0.
  ProParams same(yprj_ProParametersCreateFromDefinition(u"EPSG:32632", nullptr));
  // The flag before the null arguments is 0 here and 1 above, where the results are pixels. With
  // equal projections and map coordinates on both sides, a point must come back as itself. The one
  // used lies inside the image, near column 41 and row 148.
  XForm identity(ymos_LayerReprojectionXX(layer.get(), u"meters", nullptr, targetMi, same.get(), 4,
                                          4, 0.1, &rms, 0, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, &err));
  ASSERT_TRUE(identity) << sctest::chain(err);
  Ymos_Point q = carry(identity.get(), {701234.5, 5155555.5});
  EXPECT_NEAR(q.x, 701234.5, 1e-7);
  EXPECT_NEAR(q.y, 5155555.5, 1e-7);
  // Freed by hand because no owner holds it; both calls above use it, so it must last until here.
  yprj_MapInfoFree(targetMi);
}

TEST(LayerReprojection, CalibrationTransformOfARotatedImage) {
  sctest::TempDir dir;
  Layer layer = openLayer(writeUtmImage(dir, "rotated.tif", 0.1));
  ASSERT_TRUE(layer);
  Yerr_ErrorReport* err = nullptr;
  // The same call gives null for the north-up image in the first test; the rotated one yields a
  // full calibration, which the caller has to delete.
  Yrec_CalibrationInfo* cal =
      calibrationInfoGet(nullptr, nullptr, layer.get(), nullptr, nullptr, &err);
  ASSERT_TRUE(cal) << sctest::chain(err);
  EXPECT_TRUE(cal->transform);
  EXPECT_TRUE(cal->mapInfo);
  EXPECT_TRUE(cal->proParameters);
  yrec_CalibrationInfoDelete(cal);
  // Through the calibration: the rotated pixel grid into UTM 33.
  Projection utm33 = projection(u"EPSG:32633");
  double rms = -1.0;
  XForm t(ymos_LayerReprojectionX(layer.get(), u"meters", utm33.get(), 6, 6, 0.01, &rms, 1, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, &err));
  ASSERT_TRUE(t) << sctest::chain(err);
  double c = std::cos(0.1), s = std::sin(0.1);
  for (Ymos_Point pix : {Ymos_Point{10.0, 10.0}, Ymos_Point{250.0, 150.0}}) {
    // GDAL's geotransform of pixel corners, at the pixel's centre.
    double u = pix.x + 0.5, v = pix.y + 0.5;
    // The same coefficients as in writeUtmImage, written out. For pixel (10, 10) both u and v are
    // 10.5, which gives about x 700344.87 and y 5159718.02 before the change to zone 33.
    double x = kUlx + kPixel * (c * u + s * v), y = kUly + kPixel * (s * u - c * v);
    std::string error;
    ASSERT_TRUE(scenegen::project("EPSG:32632", "EPSG:32633", &x, &y, 1, error));
    Ymos_Point got = carry(t.get(), {x, y});
    EXPECT_NEAR(got.x, pix.x, 0.05);
    EXPECT_NEAR(got.y, pix.y, 0.05);
  }
}

TEST(LayerReprojection, InactiveBlockImageIsAPlainImage) {
  sctest::TempDir dir;
  std::string image = writeUtmImage(dir, "frame.tif");
  sctest::blockfx::Block b;
  // Must be set before writeBlock, so that the file on disk carries the inactive state.
  b.frames[0].active = false;
  std::u16string blk = sctest::wide(sctest::blockfx::writeBlock(dir, b));
  Ymos_MosaicImageX entry{};
  // The entry only borrows the string's buffer, so blk has to outlive each call that reads the
  // entry; the same holds for missing below.
  entry.blk_file = blk.data();
  Layer layer = openLayer(image);
  Yerr_ErrorReport* err = nullptr;
  // Although an entry with a block file is passed, the outcome is the one for a plain image: null
  // and no report.
  EXPECT_EQ(calibrationInfoGet(nullptr, nullptr, layer.get(), &entry, nullptr, &err), nullptr);
  EXPECT_EQ(err, nullptr) << sctest::chain(err);
  // A block file that cannot be read is a failure.
  std::u16string missing = sctest::wide(dir.file("none.json"));
  entry.blk_file = missing.data();
  // The return value is null as in the inactive case, so only the report tells the two apart.
  EXPECT_EQ(calibrationInfoGet(nullptr, nullptr, layer.get(), &entry, nullptr, &err), nullptr);
  EXPECT_EQ(sctest::message(err), "Error opening block file!");
  yerr_DeleteErrorReport(err);
  // The unreadable block file must also stop the caller: it returns no transform and names the
  // failed step, and does not go on as if the image were plain.
  XForm t(ymos_LayerReprojectionX(layer.get(), u"meters", nullptr, 4, 4, 0.1, nullptr, 1, &entry,
                                  nullptr, nullptr, nullptr, nullptr, &err));
  EXPECT_FALSE(t);
  EXPECT_EQ(sctest::message(err), "calibrationInfoGet failed");
  yerr_DeleteErrorReport(err);
}

}  // namespace
