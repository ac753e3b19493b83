// Fitted reprojection pairs: identity pairs of equal projections and units,
// the order chosen for known projection changes checked against PROJ
// directly, round trips, small grids, and the calibrated forms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <ogr_spatialref.h>

#include "geometry_fixtures.hpp"
#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "ymos_reprojection.h"
#include "ymsc.h"

namespace {

using sctest::MapInfo;
using sctest::Projection;
using sctest::XForm;
using sctest::geomtest::PolyPair;

// Both corners are pixel centres, so the lower right one is cols - 1 and rows - 1 steps away, with
// y falling as rows grow. For 100 x 50 pixels of 20 x 10 at (500010, 5000990) it is (501990,
// 5000500).
MapInfo mapInfo(double ulx, double uly, double px, double py, int cols, int rows,
                const char16_t* units) {
  MapInfo mi(yprj_MapInfoCreate());
  mi->upperLeftCenter = {ulx, uly};
  mi->lowerRightCenter = {ulx + (cols - 1) * px, uly - (rows - 1) * py};
  mi->pixelSize = {px, py};
  mi->units = yprj_CharStrCreate(units);
  mi->proName = yprj_CharStrCreate(u"UTM");
  return mi;
}

// The parameters are only a step on the way and are freed here, so the returned projection is used
// without them. The checks are EXPECT because the function returns a value.
Projection projection(const char16_t* def) {
  Yerr_ErrorReport* err = nullptr;
  Yprj_ProParameters* pp = yprj_ProParametersCreateFromDefinition(def, &err);
  EXPECT_TRUE(pp) << sctest::chain(err);
  Projection p(yprj_ProjectionInit(pp, yint_GetInit(), &err));
  EXPECT_TRUE(p) << sctest::chain(err);
  yprj_ProParametersFree(pp);
  yerr_DeleteErrorReport(err);
  return p;
}

// Works in place on the by-value copy: with no output array given, the result is read back from q
// and the caller's point is unchanged.
Ymos_Point eval(const Yfga_Polynomial* p, Ymos_Point q) {
  ymos_2DPolyTransPoints(p, &q, nullptr, 1, nullptr);
  return q;
}

// PROJ directly, with longitude as x.
class Proj {
 public:
  Proj(int from, int to) {
    a_.importFromEPSG(from);
    b_.importFromEPSG(to);
    // Without this, EPSG:4326 would be taken as latitude first and the geographic checks would
    // swap x and y. It has to be set before the transformation is created from the two references.
    a_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    b_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    ct_.reset(OGRCreateCoordinateTransformation(&a_, &b_));
  }
  Ymos_Point operator()(Ymos_Point p) const {
    EXPECT_TRUE(ct_->Transform(1, &p.x, &p.y));
    return p;
  }

 private:
  OGRSpatialReference a_, b_;
  std::unique_ptr<OGRCoordinateTransformation> ct_;
};

TEST(Reprojection, IdentityPairsOfEqualOrMissingProjections) {
  MapInfo mi = mapInfo(500010.0, 5000990.0, 20.0, 10.0, 100, 50, u"meters");
  Projection utm = projection(u"EPSG:32632");
  struct Case {
    const char16_t* target;
    const Yprj_Projection* src;
    const Yprj_Projection* dst;
    double scale;
  } cases[] = {{u"meters", utm.get(), utm.get(), 1.0},
               {u"meters", nullptr, utm.get(), 1.0},
               {u"feet", utm.get(), nullptr, 1.0 / 0.3048}};
  for (const Case& c : cases) {
    // The flag picks the source side of the pair: 1 for pixel coordinates of the image, 0 for its
    // map coordinates. The target side is in map coordinates either way.
    for (int32_t flag : {0, 1}) {
      SCOPED_TRACE(flag);
      // Starts at a value no RMS can have, so a result that was not written fails the check for
      // zero.
      double rms = -1.0;
      Yerr_ErrorReport* err = nullptr;
      PolyPair pair(ymos_Reprojection(mi.get(), c.src, c.target, c.dst, 4, 4, 0.1, &rms, flag,
                                      nullptr, &err));
      ASSERT_TRUE(pair) << sctest::chain(err);
      EXPECT_EQ(rms, 0.0);
      EXPECT_EQ(pair.get()[0]->order, 1);
      Ymos_Point target{c.scale * 500250.0, c.scale * 5000700.0};
      // Element 0 runs from target to source, element 1 the other way. For the feet case x starts
      // as 500250 / 0.3048; with the flag set it must land on column 240 / 20 = 12 and row 290 /
      // 10 = 29.
      Ymos_Point src = eval(pair.get()[0], target);
      if (flag) {
        EXPECT_NEAR(src.x, (500250.0 - 500010.0) / 20.0, 1e-9);
        EXPECT_NEAR(src.y, (5000990.0 - 5000700.0) / 10.0, 1e-9);
      } else {
        EXPECT_NEAR(src.x, 500250.0, 1e-7);
        EXPECT_NEAR(src.y, 5000700.0, 1e-7);
      }
      Ymos_Point back = eval(pair.get()[1], src);
      EXPECT_NEAR(back.x, target.x, 1e-6);
      EXPECT_NEAR(back.y, target.y, 1e-6);
    }
  }
  // Angular against linear units cannot be scaled; two angular units can.
  Yerr_ErrorReport* err = nullptr;
  EXPECT_FALSE(PolyPair(ymos_Reprojection(mi.get(), nullptr, u"degrees", nullptr, 2, 2, 0.1,
                                          nullptr, 0, nullptr, &err)));
  EXPECT_EQ(
      sctest::message(err),
      "Cannot reproject input image to output projection because the unit types do not match!");
  yerr_DeleteErrorReport(err);
  MapInfo rad = mapInfo(0.1, 0.8, 0.001, 0.001, 10, 10, u"radians");
  PolyPair deg(ymos_Reprojection(rad.get(), nullptr, u"degrees", nullptr, 2, 2, 0.1, nullptr, 0,
                                 nullptr, &err));
  ASSERT_TRUE(deg) << sctest::chain(err);
  // Element 1 runs from source to target, here radians to degrees, so 1 becomes about 57.2958.
  EXPECT_NEAR(eval(deg.get()[1], {1.0, 0.0}).x, 180.0 / std::numbers::pi, 1e-9);
  EXPECT_FALSE(PolyPair(ymos_Reprojection(nullptr, nullptr, u"meters", nullptr, 2, 2, 0.1, nullptr,
                                          0, nullptr, &err)));
  EXPECT_EQ(sctest::message(err), "Source mapinfo empty.");
  yerr_DeleteErrorReport(err);
}

// A 20 km image of UTM zone 32 near its eastern edge, carried into the
// neighbouring zone 33 and into geographic coordinates.
struct Change {
  const char* name;
  // The target is named twice: this code goes to PROJ and def to the library. They must mean the
  // same system, or the reference values would not apply.
  int to;
  const char16_t* def;
  const char16_t* units;
};
const Change kChanges[] = {{"UTM 32 -> UTM 33", 32633, u"EPSG:32633", u"meters"},
                           {"UTM 32 -> geographic", 4326, u"EPSG:4326", u"degrees"}};

// The RMS of element 0 over the grid, computed with PROJ directly, in pixels.
double gridRms(const Ymos_PolyPair* pair, const Yprj_MapInfo* mi, int nx, int ny, const Proj& proj,
               int flag) {
  double px = mi->pixelSize.width, py = mi->pixelSize.height;
  // Grid steps in pixels, with the first and last nodes on the corner pixel centres. 2000 columns
  // and nx = 10 give 1999 / 9, about 222.1. Both counts must be at least 2, as 1 would divide by
  // zero.
  double cs = (mi->lowerRightCenter.x - mi->upperLeftCenter.x) / ((nx - 1) * px);
  double rs = (mi->upperLeftCenter.y - mi->lowerRightCenter.y) / ((ny - 1) * py);
  double sum = 0.0;
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      Ymos_Point pix{c * cs, r * rs};
      Ymos_Point map{mi->upperLeftCenter.x + pix.x * px, mi->upperLeftCenter.y - pix.y * py};
      // PROJ carries the node to the target exactly, and element 0 brings it back; what is left is
      // the error of the fit alone.
      Ymos_Point fit = eval(pair[0], proj(map));
      Ymos_Point want = flag ? pix : map;
      sum += (fit.x - want.x) * (fit.x - want.x) + (fit.y - want.y) * (fit.y - want.y);
    }
  double rms = std::sqrt(sum / (nx * ny));
  // Without the flag the residuals are in map units, so they are divided by the geometric mean of
  // the pixel sides: 5 m on 10 m pixels counts as 0.5.
  return flag ? rms : rms / std::sqrt(px * py);
}

TEST(Reprojection, OrderChosenForKnownProjectionChangesAgainstProj) {
  MapInfo mi = mapInfo(690005.0, 5300995.0, 10.0, 10.0, 2000, 2000, u"meters");
  Projection src = projection(u"EPSG:32632");
  for (const Change& ch : kChanges) {
    SCOPED_TRACE(ch.name);
    Projection dst = projection(ch.def);
    Proj proj(32632, ch.to);
    int previous = 0;
    // The order from loose to tight matters: the check against the previous order below depends on
    // it.
    for (double tol : {1e6, 1.0, 1e-2, 1e-4, 1e-9}) {
      SCOPED_TRACE(tol);
      for (int32_t flag : {1, 0}) {
        double rms = -1.0;
        Yerr_ErrorReport* err = nullptr;
        PolyPair pair(ymos_Reprojection(mi.get(), src.get(), ch.units, dst.get(), 10, 10, tol, &rms,
                                        flag, nullptr, &err));
        ASSERT_TRUE(pair) << sctest::chain(err);
        int order = pair.get()[0]->order;
        EXPECT_EQ(pair.get()[1]->order, order);
        // The RMS reported is the one PROJ gives on the grid, in pixels.
        EXPECT_NEAR(rms, gridRms(pair.get(), mi.get(), 10, 10, proj, flag), 1e-6 * (1.0 + rms));
        // It meets the tolerance, unless the third order is not enough.
        if (order < 3) {
          EXPECT_LE(rms, tol);
        }
        if (tol == 1e6) {
          EXPECT_EQ(order, 1);
        }
        if (tol == 1e-9) {
          EXPECT_EQ(order, 3);
        }
        if (flag == 1) {
          // Tighter tolerances never choose a lower order.
          EXPECT_GE(order, previous);
          previous = order;
          // Round trips image -> map -> image off the grid, and the fitted
          // map positions against PROJ.
          std::mt19937 rng(11);
          std::uniform_real_distribution<double> u(0.0, 1999.0);
          // Single points between the nodes may miss by more than the RMS, hence the factor 20.
          // The floor leaves 2e-5 pixels for rounding when the RMS is close to zero.
          double bound = std::max(rms, 1e-6) * 20.0;
          for (int i = 0; i < 20; ++i) {
            Ymos_Point pix{u(rng), u(rng)};
            Ymos_Point map = eval(pair.get()[1], pix);
            Ymos_Point truth = proj({690005.0 + 10.0 * pix.x, 5300995.0 - 10.0 * pix.y});
            // This uses the true position from PROJ, so it tests element 0 alone. The second trip
            // below starts from the position element 1 gave, so it tests whether the two elements
            // undo each other.
            Ymos_Point back = eval(pair.get()[0], truth);
            EXPECT_NEAR(back.x, pix.x, bound);
            EXPECT_NEAR(back.y, pix.y, bound);
            Ymos_Point again = eval(pair.get()[0], map);
            EXPECT_NEAR(again.x, pix.x, bound);
            EXPECT_NEAR(again.y, pix.y, bound);
          }
        }
      }
    }
  }
}

TEST(Reprojection, SmallGridsFallBackToTheOrderTheyDetermine) {
  MapInfo mi = mapInfo(690005.0, 5300995.0, 10.0, 10.0, 2000, 2000, u"meters");
  Projection src = projection(u"EPSG:32632");
  Projection dst = projection(u"EPSG:4326");
  Proj proj(32632, 4326);
  // A second order polynomial has six terms per coordinate. A 2 x 2 grid has only four points, and
  // 2 x 3 has six but just two distinct columns, which cannot tell x squared from a straight line.
  struct Case {
    int nx, ny;
  } cases[] = {{2, 2}, {0, 1}, {2, 3}, {3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nx * 10 + c.ny);
    double rms = -1.0;
    Yerr_ErrorReport* err = nullptr;
    PolyPair pair(ymos_Reprojection(mi.get(), src.get(), u"degrees", dst.get(), c.nx, c.ny, 1e-9,
                                    &rms, 1, nullptr, &err));
    ASSERT_TRUE(pair) << sctest::chain(err);
    // Orders 2 and 3 are not determined by these grids: the first order is
    // kept, a sound fit with its true RMS.
    EXPECT_EQ(pair.get()[0]->order, 1);
    // Four or more points against three unknowns per coordinate leave a real residual, so the
    // tight tolerance is missed and the result must still be returned.
    EXPECT_GT(rms, 1e-9);
    EXPECT_TRUE(std::isfinite(rms));
    // Counts below 2 are expected to act as 2, so {0, 1} is compared on a 2 x 2 grid; this also
    // keeps gridRms from dividing by zero.
    int nx = std::max(c.nx, 2), ny = std::max(c.ny, 2);
    EXPECT_NEAR(rms, gridRms(pair.get(), mi.get(), nx, ny, proj, 1), 1e-6 * (1.0 + rms));
  }
}

TEST(ReprojectionX, TransformRunsTargetToImage) {
  MapInfo mi = mapInfo(690005.0, 5300995.0, 10.0, 10.0, 2000, 2000, u"meters");
  Projection src = projection(u"EPSG:32632");
  Projection dst = projection(u"EPSG:32633");
  double rms = -1.0;
  Yerr_ErrorReport* err = nullptr;
  XForm t(ymos_ReprojectionX(mi.get(), src.get(), u"meters", dst.get(), 4, 4, 0.01, &rms, 1,
                             nullptr, &err));
  ASSERT_TRUE(t) << sctest::chain(err);
  Proj proj(32632, 32633);
  // The target is made from a known pixel, column 1234 and row 567, which lies at (702345,
  // 5295325) in zone 32. The transform must return those two numbers.
  Ymos_Point target = proj({690005.0 + 10.0 * 1234.0, 5300995.0 - 10.0 * 567.0});
  Ygda_BaseData* m = ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  ygda_BaseDataSetElement(m, 0, 0, target.x);
  ygda_BaseDataSetElement(m, 1, 0, target.y);
  // The matrix is both input and output, so it now holds the pixel, and the inverse below carries
  // it back to the target.
  ASSERT_EQ(yxfr_Transform(t.get(), m, m, nullptr), 0);
  EXPECT_NEAR(ygda_BaseDataGetElement(m, 0, 0), 1234.0, 0.05);
  EXPECT_NEAR(ygda_BaseDataGetElement(m, 1, 0), 567.0, 0.05);
  XForm inv(yxfr_XFormInvert(t.get(), 0, nullptr));
  ASSERT_TRUE(inv);
  ASSERT_EQ(yxfr_Transform(inv.get(), m, m, nullptr), 0);
  // 0.5 m is the same allowance as the 0.05 pixels above, at 10 m per pixel.
  EXPECT_NEAR(ygda_BaseDataGetElement(m, 0, 0), target.x, 0.5);
  ygda_BaseDataDelete(m);
  EXPECT_FALSE(XForm(ymos_ReprojectionX(nullptr, nullptr, u"meters", nullptr, 2, 2, 0.1, nullptr, 1,
                                        nullptr, &err)));
  // The chain lists the outer function first and the cause last.
  EXPECT_EQ(
      sctest::chain(err),
      "ymos_ReprojectionX: ymos_Reprojection failed <- ymos_Reprojection: Source mapinfo empty.");
  yerr_DeleteErrorReport(err);
}

// A calibration: a rotated map -> pixel affine map in UTM zone 32, of
// 200 m pixels (an image wide enough that no cubic fits it to 1e-7 pixels).
constexpr double kCalPixel = 200.0;
Yrec_CalibrationInfo* rotatedCalibration(bool withProjection) {
  double a = 0.2, c = std::cos(a) / kCalPixel, s = std::sin(a) / kCalPixel;
  // column = c (x - x0) + s (y - y0), row = s (x - x0) - c (y - y0)
  double x0 = 690000.0, y0 = 5301000.0;
  // The terms of the formulas above multiplied out, with x0 and y0 gathered in the constants: the
  // point (x0, y0) gives column 0 and row 0.
  Yxfr_XForm* t = yxfr_XFormCreateAffine(c, s, -c * x0 - s * y0, s, -c, -s * x0 + c * y0, nullptr);
  MapInfo mi = mapInfo(x0, y0, kCalPixel, kCalPixel, 2000, 2000, u"meters");
  Yprj_ProParameters* pp =
      withProjection ? yprj_ProParametersCreateFromDefinition(u"EPSG:32632", nullptr) : nullptr;
  // The map info is released to the calibration, which is then the one to free it. It describes an
  // unrotated grid; the rotation is only in the transform.
  return yrec_CalibrationInfoCreate(t, mi.release(), pp);
}

TEST(ReprojectionCalib, FitsThroughTheCalibrationAndComposesWhenTooCoarse) {
  Projection dst = projection(u"EPSG:32633");
  Proj proj(32632, 32633);
  double a = 0.2, c = std::cos(a) / kCalPixel, s = std::sin(a) / kCalPixel;
  // Repeats the calibration's formulas by hand, so the expected pixels do not depend on the
  // library. (700000, 5295000) has dx = 10000 and dy = -6000, which gives about column 43.04 and
  // row 39.34.
  auto pixelOf = [&](Ymos_Point utm32) {
    double dx = utm32.x - 690000.0, dy = utm32.y - 5301000.0;
    return Ymos_Point{c * dx + s * dy, s * dx - c * dy};
  };
  // A loose tolerance: the fitted pixel transform, the calibration untouched.
  {
    // Each block makes its own calibration, because the call can take the transform out of it.
    sctest::Calibration cal(rotatedCalibration(true));
    double rms = -1.0;
    Yerr_ErrorReport* err = nullptr;
    XForm t(ymos_ReprojectionCalibX(cal.get(), 2000, 2000, u"meters", dst.get(), 10, 10, 1.0, &rms,
                                    1, nullptr, &err));
    ASSERT_TRUE(t) << sctest::chain(err);
    EXPECT_LE(rms, 1.0);
    EXPECT_TRUE(cal->transform);
  }
  // A tolerance the pixel fit misses: fitted in map coordinates and composed
  // with the calibration's transform, which the result takes over.
  {
    sctest::Calibration cal(rotatedCalibration(true));
    double rms = -1.0;
    Yerr_ErrorReport* err = nullptr;
    XForm t(ymos_ReprojectionCalibX(cal.get(), 2000, 2000, u"meters", dst.get(), 10, 10, 1e-12,
                                    &rms, 1, nullptr, &err));
    ASSERT_TRUE(t) << sctest::chain(err);
    // The pointer must be cleared once the result holds the transform, or both owners would free
    // it.
    EXPECT_EQ(cal->transform, nullptr);
    Ymos_Point utm32{700000.0, 5295000.0};
    Ymos_Point want = pixelOf(utm32);
    Ymos_Point target = proj(utm32);
    Ygda_BaseData* m = ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
    ygda_BaseDataSetElement(m, 0, 0, target.x);
    ygda_BaseDataSetElement(m, 1, 0, target.y);
    ASSERT_EQ(yxfr_Transform(t.get(), m, m, nullptr), 0);
    // A thousandth of a pixel is 0.2 m here, far looser than the requested 1e-12, which applies to
    // the fit and not to this check.
    EXPECT_NEAR(ygda_BaseDataGetElement(m, 0, 0), want.x, 1e-3);
    EXPECT_NEAR(ygda_BaseDataGetElement(m, 1, 0), want.y, 1e-3);
    ygda_BaseDataDelete(m);
  }
  // Without a projection only the units are converted.
  {
    sctest::Calibration cal(rotatedCalibration(false));
    double rms = -1.0;
    PolyPair pair(ymos_ReprojectionCalib(cal.get(), 2000, 2000, u"feet", dst.get(), 3, 3, 0.01,
                                         &rms, 1, nullptr, nullptr));
    ASSERT_TRUE(pair);
    // Changing units is a plain scaling and the calibration is affine, so a first order fit is
    // exact and only rounding is left, even though a target projection is passed.
    EXPECT_LT(rms, 1e-6);
    // The target is given in feet, so the metres are divided by 0.3048; the pixel must be the same
    // one the metres give.
    Ymos_Point p = eval(pair.get()[0], {700000.0 / 0.3048, 5295000.0 / 0.3048});
    Ymos_Point want = pixelOf({700000.0, 5295000.0});
    EXPECT_NEAR(p.x, want.x, 1e-6);
    EXPECT_NEAR(p.y, want.y, 1e-6);
  }
  Yerr_ErrorReport* err = nullptr;
  EXPECT_FALSE(PolyPair(ymos_ReprojectionCalib(nullptr, 10, 10, u"meters", nullptr, 2, 2, 0.1,
                                               nullptr, 1, nullptr, &err)));
  EXPECT_EQ(sctest::message(err), "Source calibinfo invalid.");
  yerr_DeleteErrorReport(err);
}

}  // namespace
