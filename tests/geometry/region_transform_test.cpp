// Regions carried through polynomials and transforms: measures of rigid
// motions, the pure-shift shortcut, densification of long edges, and the
// input left unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "geometry_fixtures.hpp"
#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "ymos_polyline.h"
#include "ymos_reprojection.h"

namespace {

using sctest::Poly;
using sctest::XForm;
using sctest::geomtest::Region;

// Row 0 of the constants and coefficients gives x', row 1 gives y'. The vectors list the terms by
// column: x, y, then for order 2 x squared in column 2, so order 1 takes two values and order 2 is
// given five.
Poly makePoly(int32_t order, double cx, double cy, const std::vector<double>& ax,
              const std::vector<double>& ay) {
  Poly p(yfga_BasePolynomialCreate(order, 2, 2, YGDA_F64, nullptr));
  ygda_BaseDataSetElement(p->constants, 0, 0, cx);
  ygda_BaseDataSetElement(p->constants, 1, 0, cy);
  // Order 0 comes with empty vectors, so neither loop runs and the coefficients are not touched.
  for (size_t t = 0; t < ax.size(); ++t)
    ygda_BaseDataSetElement(p->coefficients, 0, static_cast<int32_t>(t), ax[t]);
  for (size_t t = 0; t < ay.size(); ++t)
    ygda_BaseDataSetElement(p->coefficients, 1, static_cast<int32_t>(t), ay[t]);
  return p;
}

// A one-polygon region of the ring (counter-clockwise), with a hole when
// given.
Region regionOf(const std::vector<Ymos_Point>& outer, const std::vector<Ymos_Point>& hole = {}) {
  Yfga_CoordBlock* block = yfga_CoordBlockPtrCreate(hole.empty() ? 1 : 2, nullptr);
  // Points run along the columns, x in row 0 and y in row 1. The first point is not repeated at
  // the end: four corners give a region of 4 points.
  auto ring = [](const std::vector<Ymos_Point>& pts) {
    Ygda_BaseData* m = ygda_BaseDataCreate(2, static_cast<int32_t>(pts.size()), YGDA_F64,
                                           YGDA_OBJECT_COORDS, 0, nullptr);
    for (size_t i = 0; i < pts.size(); ++i) {
      ygda_BaseDataSetElement(m, 0, static_cast<int32_t>(i), pts[i].x);
      ygda_BaseDataSetElement(m, 1, static_cast<int32_t>(i), pts[i].y);
    }
    return m;
  };
  block->matrices[0] = ring(outer);
  if (!hole.empty()) block->matrices[1] = ring(hole);
  Yerr_ErrorReport* err = nullptr;
  Region r(ymos_SingleCoordBlockToRegion(block, nullptr, &err));
  // EXPECT, since ASSERT cannot be used in a function that returns a value. The chain is read
  // before the report is deleted.
  EXPECT_TRUE(r) << sctest::chain(err);
  yerr_DeleteErrorReport(err);
  yfga_CoordBlockDelete(block, nullptr);
  return r;
}

// The outer ring is 1000 by 500; the 100 by 100 hole is listed clockwise, against the outer ring.
// The area is 500000 - 10000 = 490000 and the perimeter 3000 + 400 = 3400.
Region square() {
  return regionOf({{100, 200}, {1100, 200}, {1100, 700}, {100, 700}},
                  {{400, 300}, {400, 400}, {500, 400}, {500, 300}});
}

double totalLength(const Ymos_Region* r) {
  double s = 0.0;
  for (int32_t i = 0; i < r->narcs; ++i) s += r->arcs[i].length;
  return s;
}

TEST(PolyTransRegion, PureShiftKeepsMeasuresAndMovesBoxes) {
  Region in = square();
  ASSERT_TRUE(in);
  // The linear part is exactly the identity, which makes this a pure shift: x moves by 30 and y by
  // -5.
  Poly shift = makePoly(1, 30.0, -5.0, {1, 0}, {0, 1});
  Yerr_ErrorReport* err = nullptr;
  Region out(ymos_PolyTransRegion(shift.get(), in.get(), 0.01, 1, &err));
  ASSERT_TRUE(out) << sctest::chain(err);
  ASSERT_EQ(out->npoints, in->npoints);
  for (int32_t i = 0; i < in->npoints; ++i) {
    EXPECT_DOUBLE_EQ(out->points[i].x, in->points[i].x + 30.0);
    EXPECT_DOUBLE_EQ(out->points[i].y, in->points[i].y - 5.0);
  }
  // Compared with no tolerance: lengths, areas and perimeters must come through a shift bit for
  // bit, which measuring the moved coordinates again would not guarantee.
  EXPECT_EQ(totalLength(out.get()), totalLength(in.get()));
  for (int32_t i = 0; i < in->npolygons; ++i) {
    EXPECT_EQ(out->polygons[i].area, in->polygons[i].area);
    EXPECT_EQ(out->polygons[i].perimeter, in->polygons[i].perimeter);
    ASSERT_TRUE(out->polygons[i].bbox);
    EXPECT_DOUBLE_EQ(out->polygons[i].bbox->xmin, in->polygons[i].bbox->xmin + 30.0);
    EXPECT_DOUBLE_EQ(out->polygons[i].bbox->ymax, in->polygons[i].bbox->ymax - 5.0);
  }
  ASSERT_TRUE(out->bbox);
  // The outer box (100, 200) to (1100, 700) moved by (30, -5); the hole lies inside it and has no
  // effect.
  EXPECT_DOUBLE_EQ(out->bbox->xmin, 130.0);
  EXPECT_DOUBLE_EQ(out->bbox->ymin, 195.0);
  EXPECT_DOUBLE_EQ(out->bbox->xmax, 1130.0);
  EXPECT_DOUBLE_EQ(out->bbox->ymax, 695.0);
  // The input is left as it was.
  EXPECT_DOUBLE_EQ(in->points[0].x, 100.0);
}

TEST(PolyTransRegion, RotationKeepsAreaAndPerimeterAndRecomputesBoxes) {
  Region in = square();
  ASSERT_TRUE(in);
  double a = 30.0 * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  // A counter-clockwise turn by 30 degrees: x' = c x - s y and y' = s x + c y, the formulas used
  // for the expected corners below.
  Poly rot = makePoly(1, 0.0, 0.0, {c, -s}, {s, c});
  Region out(ymos_PolyTransRegion(rot.get(), in.get(), 0.01, 1, nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->npoints, in->npoints);  // an affine carrier adds no points
  ASSERT_EQ(out->npolygons, 1);
  EXPECT_NEAR(out->polygons[0].area, 1000.0 * 500.0 - 100.0 * 100.0, 1e-6);
  EXPECT_NEAR(out->polygons[0].perimeter, 3000.0 + 400.0, 1e-9);
  EXPECT_NEAR(totalLength(out.get()), totalLength(in.get()), 1e-9);
  // The box of the rotated outer ring.
  double xs[4], ys[4];
  const Ymos_Point corners[4] = {{100, 200}, {1100, 200}, {1100, 700}, {100, 700}};
  for (int i = 0; i < 4; ++i) {
    xs[i] = c * corners[i].x - s * corners[i].y;
    ys[i] = s * corners[i].x + c * corners[i].y;
  }
  // Each side comes from a different corner: xmin is about -263.4 from (100, 700), ymax about
  // 1156.2 from (1100, 700) and xmax about 852.6 from (1100, 200).
  EXPECT_NEAR(out->bbox->xmin, *std::min_element(xs, xs + 4), 1e-9);
  EXPECT_NEAR(out->bbox->ymax, *std::max_element(ys, ys + 4), 1e-9);
  EXPECT_NEAR(out->polygons[0].bbox->xmax, *std::max_element(xs, xs + 4), 1e-9);
}

TEST(PolyTransRegion, DensifiesLongEdgesOnly) {
  // y' = y + k x^2 bends the long horizontal edges; the short vertical ones
  // (x constant) stay straight.
  Region in = regionOf({{0, 0}, {1000, 0}, {1000, 10}, {0, 10}});
  ASSERT_TRUE(in);
  // A chord spanning L in x strays k (L / 2)^2 from the curve, so n even pieces divide the error
  // by n^2. For a long edge, four pieces leave 1 / 16 = 0.0625, above t, and five leave 0.04,
  // which fits: hence four inserted points.
  const double k = 4e-6, t = 0.05;
  Poly p = makePoly(2, 0.0, 0.0, {1, 0, 0, 0, 0}, {0, 1, k, 0, 0});
  Yerr_ErrorReport* err = nullptr;
  Region out(ymos_PolyTransRegion(p.get(), in.get(), t, 1, &err));
  ASSERT_TRUE(out) << sctest::chain(err);
  // Each long edge strays k * 500^2 = 1 = 20 t: 4 points each.
  EXPECT_EQ(out->npoints, in->npoints + 8);
  int32_t arcPoints = 0;
  for (int32_t i = 0; i < out->narcs; ++i) {
    const Ymos_Arc& arc = out->arcs[i];
    // Counts index entries, where a point used twice counts twice. That is why the total is
    // compared with the same sum over the input and not with npoints.
    arcPoints += arc.npoints;
    for (int32_t j = 0; j < arc.npoints; ++j) {
      ASSERT_GE(arc.pointIdx[j], 0);
      ASSERT_LT(arc.pointIdx[j], out->npoints);
      // Pointers follow the indexes into the grown point array.
      EXPECT_EQ(arc.points[j], &out->points[arc.pointIdx[j]]);
      // Every point lies on the carried curve.
      const Ymos_Point& q = out->points[arc.pointIdx[j]];
      // Undoing the bend must give back one of the two original heights. The corner (1000, 10) is
      // carried to y = 14, and 14 - 4e-6 * 1000^2 = 10.
      double y0 = q.y - k * q.x * q.x;
      EXPECT_TRUE(std::fabs(y0) < 1e-9 || std::fabs(y0 - 10.0) < 1e-9) << q.x << " " << q.y;
    }
  }
  int32_t inPoints = 0;
  for (int32_t i = 0; i < in->narcs; ++i) inPoints += in->arcs[i].npoints;
  EXPECT_EQ(arcPoints, inPoints + 8);
  // The measures follow the densified outline: the polygon is now longer.
  EXPECT_GT(out->polygons[0].perimeter, 2020.0);
  // The single polygon uses each arc once, so both sums must agree if they were taken from the
  // same densified points.
  EXPECT_NEAR(out->polygons[0].perimeter, totalLength(out.get()), 1e-9);
  // The input region keeps its points.
  EXPECT_EQ(in->npoints, 4);
  // Without densify no point is added.
  Region plain(ymos_PolyTransRegion(p.get(), in.get(), t, 0, nullptr));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->npoints, in->npoints);
}

TEST(XformTransRegion, MatchesThePolynomialAndSkipsAffineTransforms) {
  Region in = regionOf({{0, 0}, {1000, 0}, {1000, 10}, {0, 10}});
  ASSERT_TRUE(in);
  Poly p = makePoly(2, 0.0, 0.0, {1, 0, 0, 0, 0}, {0, 1, 4e-6, 0, 0});
  XForm t(yxfr_XFormCreateFromPolyPair(p.get(), nullptr, nullptr));
  ASSERT_TRUE(t);
  Region viaPoly(ymos_PolyTransRegion(p.get(), in.get(), 0.05, 1, nullptr));
  Region viaXform(ymos_XformTransRegion(t.get(), in.get(), 0.05, 1, nullptr));
  ASSERT_TRUE(viaPoly && viaXform);
  // Equal counts mean both routes split the edges alike; the loop below also relies on this to
  // index both arrays.
  ASSERT_EQ(viaXform->npoints, viaPoly->npoints);
  for (int32_t i = 0; i < viaPoly->npoints; ++i) {
    EXPECT_NEAR(viaXform->points[i].x, viaPoly->points[i].x, 1e-9);
    EXPECT_NEAR(viaXform->points[i].y, viaPoly->points[i].y, 1e-9);
  }
  // An affine transform adds nothing even with densify set.
  XForm scale(yxfr_XFormScaleXY(0, 2.0, 3.0, nullptr));
  // The tolerance is tiny on purpose: any curvature found would force extra points, so 4 points
  // show that none was looked for or found.
  Region scaled(ymos_XformTransRegion(scale.get(), in.get(), 1e-9, 1, nullptr));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->npoints, 4);
  // The input area 1000 * 10 grows by 2 * 3 = 6. The absolute value keeps the sign of the area out
  // of the check.
  EXPECT_NEAR(std::fabs(scaled->polygons[0].area), 6.0 * 10000.0, 1e-6);
  EXPECT_DOUBLE_EQ(scaled->bbox->xmax, 2000.0);
}

TEST(RegionTransforms, InvalidInputs) {
  Region in = square();
  Region empty(ymos_RegionInit(nullptr));
  Poly constant = makePoly(0, 1.0, 1.0, {}, {});
  Poly ok = makePoly(1, 0.0, 0.0, {1, 0}, {0, 1});
  // Expects a null result and copies the message into a string, so the report can be deleted
  // before the text is compared.
  auto poly = [](const Yfga_Polynomial* p, const Ymos_Region* r) {
    Yerr_ErrorReport* err = nullptr;
    Ymos_Region* out = ymos_PolyTransRegion(p, r, 0.1, 1, &err);
    EXPECT_EQ(out, nullptr);
    std::string m = sctest::message(err);
    yerr_DeleteErrorReport(err);
    return m;
  };
  EXPECT_EQ(poly(nullptr, in.get()), "Invalid inputs");
  EXPECT_EQ(poly(constant.get(), in.get()), "Invalid inputs");
  EXPECT_EQ(poly(ok.get(), empty.get()), "Invalid inputs");
  EXPECT_EQ(poly(ok.get(), nullptr), "Invalid inputs");
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_XformTransRegion(nullptr, in.get(), 0.1, 1, &err), nullptr);
  EXPECT_EQ(sctest::message(err), "Invalid inputs");
  yerr_DeleteErrorReport(err);
}

}  // namespace
