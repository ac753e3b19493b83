// Centre lines of overlap polygons between two image groups, the common
// polygons of two groups, and the ring thinning behind them.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <vector>

#include "centre_line_internal.hpp"
#include "geometry_fixtures.hpp"
#include "overlay_fixtures.hpp"
#include "region_internal.hpp"
#include "ymos_centre_line.h"
#include "ymos_overlay.h"
#include "ymos_predicates.h"

namespace {

using sc::own::CommonPolygons;
using sc::own::Polylines;
using sctest::ovt::Names;
using sctest::ovt::Region;
using sctest::ovt::Ring;
using Pts = std::vector<Ymos_Point>;
using Strings = std::vector<std::string>;

void expectPoints(const Ymos_Polyline& l, const Pts& want, double tol = 1e-9) {
  ASSERT_EQ(l.npoints, static_cast<int32_t>(want.size()));
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(l.points[k].x, want[k].x, tol) << "point " << k;
    EXPECT_NEAR(l.points[k].y, want[k].y, tol) << "point " << k;
  }
}

// Every point of the line, sampled along its segments, lies in the polygon
// (its boundary included, holes excluded).
bool liesInside(const Ymos_Polyline& l, const Ymos_Polygon& p, std::string* where) {
  for (int32_t k = 1; k < l.npoints; ++k) {
    for (int s = 0; s <= 40; ++s) {
      const double t = s / 40.0;
      Ymos_Point q{l.points[k - 1].x + t * (l.points[k].x - l.points[k - 1].x),
                   l.points[k - 1].y + t * (l.points[k].y - l.points[k - 1].y)};
      if (ymos_PointInsidePoly(&q, &p)) continue;
      if (ymos_DistanceBetwnPtAndPolygon(&q, &p, nullptr, 1.0, 1.0) < 1e-9) continue;
      std::ostringstream text;
      text << "(" << q.x << ", " << q.y << ")";
      *where = text.str();
      return false;
    }
  }
  return true;
}

// +1 when ref lies on the left of the line's segment nearest to it, -1 on
// its right.
int sideOf(const Ymos_Polyline& l, const Ymos_Point& ref) {
  double best = 1e300;
  int side = 0;
  for (int32_t k = 1; k < l.npoints; ++k) {
    const Ymos_Point& a = l.points[k - 1];
    const Ymos_Point& b = l.points[k];
    const double d = ymos_DistanceBetwnPtAndSeg(&ref, &a, &b, nullptr, 1.0, 1.0);
    if (d >= best) continue;
    best = d;
    const double c = (b.x - a.x) * (ref.y - a.y) - (b.y - a.y) * (ref.x - a.x);
    side = c > 0 ? 1 : -1;
  }
  return side;
}

const Ymos_Polygon* overlapOf(const Ymos_Region* r) {
  for (int32_t p = 0; r && p < r->npolygons; ++p)
    if (r->polygons[p].names && r->polygons[p].names->count == 2) return &r->polygons[p];
  return nullptr;
}

// The worked rectangle: polygon 0 = (0,0)-(100,10) named A and B, its
// bottom bordering polygon 1 (A), its top polygon 2 (B), its short sides the
// outside.
sctest::geomtest::Region workedRectangle() {
  return sctest::geomtest::buildRegion(
      {{0, 0}, {100, 0}, {100, 10}, {0, 10}, {0, -10}, {100, -10}, {100, 20}, {0, 20}},
      {
          {{0, 1}, 0, 1},         // 0 bottom
          {{1, 2}, 0, -1},        // 1 right
          {{2, 3}, 0, 2},         // 2 top
          {{3, 0}, 0, -1},        // 3 left
          {{1, 5, 4, 0}, -1, 1},  // 4 around A
          {{2, 6, 7, 3}, 2, -1},  // 5 around B
      },
      {
          {0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {u"A", u"B"}},
          {1, {{0, 1}, {4, 1}}, {u"A"}},
          {2, {{5, 0}, {2, 1}}, {u"B"}},
      });
}

TEST(CentreLine, WorkedRectangleRunsBetweenItsLongSides) {
  sctest::geomtest::Region r = workedRectangle();
  ASSERT_EQ(sctest::ovt::checkRegion(r.get()), "");
  Names a(sctest::ovt::nameList({"A"})), b(sctest::ovt::nameList({"B"}));
  const Pts want{{100, 10}, {95, 5}, {5, 5}, {0, 10}};

  Polylines lines(
      ymos_DerivePolygonCenterlines(r.get(), &r->polygons[0], a.get(), b.get(), nullptr));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->count, 1);
  expectPoints(lines->data[0], want);
  EXPECT_EQ(sctest::ovt::namesOf(lines->data[0].rightNames), Strings{"B"});
  EXPECT_EQ(sctest::ovt::namesOf(lines->data[0].leftNames), Strings{"A"});
  EXPECT_EQ(lines->data[0].polygonIndex, 0);

  // Taken straight from the region's arcs, the same line.
  Polylines direct(ymos_PolyCenterLine(r.get(), a.get(), b.get(), nullptr));
  ASSERT_TRUE(direct);
  ASSERT_EQ(direct->count, 1);
  expectPoints(direct->data[0], want);
  EXPECT_EQ(sctest::ovt::namesOf(direct->data[0].rightNames), Strings{"B"});

  // With the lists the other way round the groups swap sides.
  Polylines swapped(
      ymos_DerivePolygonCenterlines(r.get(), &r->polygons[0], b.get(), a.get(), nullptr));
  ASSERT_TRUE(swapped);
  ASSERT_EQ(swapped->count, 1);
  const Ymos_Polyline& s = swapped->data[0];
  EXPECT_EQ(sideOf(s, {50, -5}) == 1 ? sctest::ovt::namesOf(s.leftNames)
                                     : sctest::ovt::namesOf(s.rightNames),
            Strings{"A"});
}

struct OverlapCase {
  const char* name;
  std::vector<Ring> a;  // footprint of image A (outer ring, holes)
  Ring b;               // footprint of image B
  Ymos_Point onlyA, onlyB;
  Pts want;  // the one centre line
  bool closed;
};

TEST(CentreLine, OverlapsOfTwoFootprints) {
  const OverlapCase cases[] = {
      {"two rectangles",
       {sctest::ovt::rect(0, 0, 100, 100)},
       sctest::ovt::rect(60, 20, 160, 120),
       {30, 50},
       {130, 60},
       {{100, 20}, {80, 40}, {80, 80}, {60, 100}},
       false},
      // Top and bottom border the outside and count with A (a tie): the line
      // follows B's side.
      {"same height",
       {sctest::ovt::rect(0, 0, 100, 100)},
       sctest::ovt::rect(60, 0, 160, 100),
       {30, 50},
       {130, 50},
       {{100, 0}, {80, 20}, {80, 80}, {100, 100}},
       false},
      // The overlap is an L with arms 20 wide; the line runs along their middle.
      {"L-shaped overlap",
       {{{0, 0}, {100, 0}, {100, 60}, {60, 60}, {60, 100}, {0, 100}}},
       sctest::ovt::rect(40, 40, 140, 140),
       {20, 70},
       {80, 80},
       {{40, 100}, {50, 90}, {50, 50}, {90, 50}, {100, 40}},
       false},
      // A's hole lies where the middle of the overlap would be; the line
      // passes east of it.
      {"overlap with a hole",
       {sctest::ovt::rect(0, 0, 100, 100), {{62, 42}, {62, 58}, {72, 58}, {72, 42}}},
       sctest::ovt::rect(30, 0, 130, 100),
       {15, 50},
       {115, 50},
       {{100, 0}, {82.5, 17.5}, {82.5, 82.5}, {100, 100}},
       false},
      // B lies inside A: one closed line a quarter of the width inside.
      {"B inside A",
       {sctest::ovt::rect(0, 0, 100, 100)},
       sctest::ovt::rect(20, 30, 80, 70),
       {10, 50},
       {50, 50},
       {{30, 40}, {70, 40}, {70, 60}, {30, 60}, {30, 40}},
       true},
  };
  sctest::geomtest::HeapBalance balance;
  Names a(sctest::ovt::nameList({"A"})), b(sctest::ovt::nameList({"B"}));
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    Region fa(sctest::ovt::regionOf(c.a, {"A"}));
    Region fb(sctest::ovt::regionOf({c.b}, {"B"}));
    Region u(ymos_PolyUnion(fa.get(), fb.get(), 0.0, nullptr));
    ASSERT_TRUE(u);
    const Ymos_Polygon* overlap = overlapOf(u.get());
    ASSERT_NE(overlap, nullptr);

    Yerr_ErrorReport* err = nullptr;
    Polylines lines(ymos_DerivePolygonCenterlines(u.get(), overlap, a.get(), b.get(), &err));
    EXPECT_EQ(err, nullptr);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->count, 1);
    const Ymos_Polyline& l = lines->data[0];
    expectPoints(l, c.want);
    std::string where;
    EXPECT_TRUE(liesInside(l, *overlap, &where)) << "outside at " << where;
    const Ymos_Point& first = l.points[0];
    const Ymos_Point& last = l.points[l.npoints - 1];
    EXPECT_EQ(first.x == last.x && first.y == last.y, c.closed);

    // Each group lies on the side its names say.
    const Strings left = sctest::ovt::namesOf(l.leftNames),
                  right = sctest::ovt::namesOf(l.rightNames);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_NE(left, right);
    EXPECT_EQ(sideOf(l, c.onlyA), left[0] == "A" ? 1 : -1);
    if (!c.closed) {
      EXPECT_EQ(sideOf(l, c.onlyB), left[0] == "B" ? 1 : -1);
    }
  }
}

// Three footprints: C splits the overlap of A and B in two.
struct ThreeImages : ::testing::Test {
  void SetUp() override {
    Region fa(sctest::ovt::rectRegion(0, 0, 100, 100, {"A"}));
    Region fb(sctest::ovt::rectRegion(50, 0, 150, 100, {"B"}));
    Region fc(sctest::ovt::rectRegion(75, -50, 200, 150, {"C"}));
    Region ab(ymos_PolyUnion(fa.get(), fb.get(), 0.0, nullptr));
    ASSERT_TRUE(ab);
    region.reset(ymos_PolyUnion(fc.get(), ab.get(), 0.0, nullptr));
    ASSERT_TRUE(region);
  }
  Region region;
  Names a{sctest::ovt::nameList({"A"})};
  Names b{sctest::ovt::nameList({"B"})};
};

TEST_F(ThreeImages, CommonPolygonsMergeAcrossInnerArcs) {
  sctest::geomtest::HeapBalance balance;
  int32_t pieces = 0;  // polygons carrying both A and B
  for (int32_t p = 0; p < region->npolygons; ++p) {
    const Strings n = sctest::ovt::namesOf(region->polygons[p].names);
    std::set<std::string> s(n.begin(), n.end());
    pieces += s.count("A") && s.count("B");
  }
  ASSERT_EQ(pieces, 2);

  CommonPolygons plain(ymos_DeriveCommonPolygons(region.get(), a.get(), b.get(), 0, nullptr));
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->count, 1);
  EXPECT_EQ(plain->centerlines, nullptr);
  const Ymos_Polygon& merged = plain->polygons[0];
  EXPECT_EQ(merged.id, 0);
  EXPECT_NEAR(merged.area, 5000.0, 1e-9);
  EXPECT_NEAR(merged.perimeter, 300.0, 1e-9);
  ASSERT_NE(merged.bbox, nullptr);
  EXPECT_NEAR(merged.bbox->xmin, 50.0, 1e-12);
  EXPECT_NEAR(merged.bbox->xmax, 100.0, 1e-12);
  const Strings names = sctest::ovt::namesOf(merged.names);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"A", "B"}));
  for (int32_t k = 0; k < merged.narcs; ++k) {
    EXPECT_GE(merged.arcIdx[k], 0);
    EXPECT_EQ(merged.arcs[k], &region->arcs[merged.arcIdx[k]]);
  }
  plain.reset();  // freed before the region, as documented

  CommonPolygons lined(ymos_DeriveCommonPolygons(region.get(), a.get(), b.get(), 1, nullptr));
  ASSERT_TRUE(lined);
  ASSERT_NE(lined->centerlines, nullptr);
  ASSERT_NE(lined->centerlines[0], nullptr);
  ASSERT_EQ(lined->centerlines[0]->count, 1);
  const Ymos_Polyline& l = lined->centerlines[0]->data[0];
  std::string where;
  EXPECT_TRUE(liesInside(l, lined->polygons[0], &where)) << where;
  EXPECT_EQ(sctest::ovt::namesOf(l.leftNames), Strings{"A"});  // the line runs south to north
  EXPECT_EQ(sctest::ovt::namesOf(l.rightNames), Strings{"B"});
  EXPECT_EQ(sideOf(l, {25, 50}), 1);
}

TEST_F(ThreeImages, ThePolyCenterLineFollowsTheMergedOutline) {
  Polylines lines(ymos_PolyCenterLine(region.get(), a.get(), b.get(), nullptr));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->count, 1);
  CommonPolygons common(ymos_DeriveCommonPolygons(region.get(), a.get(), b.get(), 0, nullptr));
  ASSERT_TRUE(common);
  const Ymos_Polyline& l = lines->data[0];
  std::string where;
  EXPECT_TRUE(liesInside(l, common->polygons[0], &where)) << where;
  EXPECT_EQ(sideOf(l, {25, 50}), sctest::ovt::namesOf(l.leftNames) == Strings{"A"} ? 1 : -1);
  EXPECT_EQ(sideOf(l, {125, 50}), sctest::ovt::namesOf(l.leftNames) == Strings{"B"} ? 1 : -1);
}

TEST(CommonPolygons, HolesStayWithTheirPolygon) {
  Region fa(sctest::ovt::regionOf(
      {sctest::ovt::rect(0, 0, 100, 100), {{62, 42}, {62, 58}, {72, 58}, {72, 42}}}, {"A"}));
  Region fb(sctest::ovt::rectRegion(30, 0, 130, 100, {"B"}));
  Region u(ymos_PolyUnion(fa.get(), fb.get(), 0.0, nullptr));
  ASSERT_TRUE(u);
  Names a(sctest::ovt::nameList({"A"})), b(sctest::ovt::nameList({"B"}));
  CommonPolygons c(ymos_DeriveCommonPolygons(u.get(), a.get(), b.get(), 1, nullptr));
  ASSERT_TRUE(c);
  ASSERT_EQ(c->count, 1);
  const Ymos_Polygon& p = c->polygons[0];
  EXPECT_NEAR(p.area, 70 * 100 - 10 * 16, 1e-9);
  int32_t holeArcs = 0;
  for (int32_t k = 0; k < p.narcs; ++k) holeArcs += (p.dirs[k] & 2) ? 1 : 0;
  EXPECT_GT(holeArcs, 0);
  Ymos_Point inHole{67, 50};
  EXPECT_FALSE(ymos_PointInsidePoly(&inHole, &p));
  ASSERT_NE(c->centerlines[0], nullptr);
  std::string where;
  for (int32_t k = 0; k < c->centerlines[0]->count; ++k)
    EXPECT_TRUE(liesInside(c->centerlines[0]->data[k], p, &where)) << where;
}

// Under every single allocation failure the operations give a result or
// none, and leave nothing behind.
TEST(CommonPolygons, AllocationFailuresLeaveNothingBehind) {
  Region fa(sctest::ovt::regionOf(
      {sctest::ovt::rect(0, 0, 100, 100), {{62, 42}, {62, 58}, {72, 58}, {72, 42}}}, {"A"}));
  Region fb(sctest::ovt::rectRegion(30, 0, 130, 100, {"B"}));
  Region u(ymos_PolyUnion(fa.get(), fb.get(), 0.0, nullptr));
  ASSERT_TRUE(u);
  Names a(sctest::ovt::nameList({"A"})), b(sctest::ovt::nameList({"B"}));
  sctest::geomtest::HeapBalance balance;
  int failed = 0;
  for (int32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    ymsc_TestFailAfter(n);
    CommonPolygons c(ymos_DeriveCommonPolygons(u.get(), a.get(), b.get(), 1, nullptr));
    Polylines direct(ymos_PolyCenterLine(u.get(), a.get(), b.get(), nullptr));
    void* probe = ymsc_HeapCalloc(1, 1);
    ymsc_TestFailAfter(0);
    if (!probe) break;
    ymsc_HeapFree(probe);
    if (!c || !direct || !c->centerlines[0]) {
      ++failed;
      continue;
    }
    ASSERT_EQ(c->count, 1);
    EXPECT_NEAR(c->polygons[0].area, 6840.0, 1e-9);
    ASSERT_EQ(c->centerlines[0]->count, 1);
    ASSERT_EQ(direct->count, 1);
  }
  EXPECT_GT(failed, 0);
}

// The overlap of A and B split by an inner arc into two polygons whose
// outer arcs come in an order that walks away from the ring's start: the
// left half lists its bottom before the shared arc and its top and left
// side after it.
//   0 (0,0)  1 (10,0)  2 (20,0)  3 (20,10)  4 (10,10)  5 (0,10)
TEST(CentreLine, RingsJoinWhateverOrderTheirArcsComeIn) {
  sctest::geomtest::Region r =
      sctest::geomtest::buildRegion({{0, 0},
                                     {10, 0},
                                     {20, 0},
                                     {20, 10},
                                     {10, 10},
                                     {0, 10},
                                     {0, -10},
                                     {20, -10},
                                     {20, 20},
                                     {0, 20}},
                                    {
                                        {{0, 1}, 0, 2},         // 0 bottom left, A below
                                        {{1, 2}, 1, 2},         // 1 bottom right
                                        {{2, 3}, 1, -1},        // 2 right side
                                        {{3, 4}, 1, 3},         // 3 top right, B above
                                        {{4, 5}, 0, 3},         // 4 top left
                                        {{5, 0}, 0, -1},        // 5 left side
                                        {{1, 4}, 0, 1},         // 6 shared
                                        {{0, 6, 7, 2}, 2, -1},  // 7 around A
                                        {{5, 9, 8, 3}, -1, 3},  // 8 around B
                                    },
                                    {
                                        {0, {{0, 0}, {6, 0}, {4, 0}, {5, 0}}, {u"A", u"B"}},
                                        {1, {{1, 0}, {2, 0}, {3, 0}, {6, 1}}, {u"A", u"B"}},
                                        {2, {{7, 0}, {1, 1}, {0, 1}}, {u"A"}},
                                        {3, {{4, 1}, {3, 1}, {8, 1}}, {u"B"}},
                                    });
  ASSERT_EQ(sctest::ovt::checkRegion(r.get()), "");
  Names a(sctest::ovt::nameList({"A"})), b(sctest::ovt::nameList({"B"}));
  Polylines lines(ymos_PolyCenterLine(r.get(), a.get(), b.get(), nullptr));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->count, 1);
  // The collinear point (10,10) of the top makes no vertex of its own.
  expectPoints(lines->data[0], {{20, 10}, {15, 5}, {5, 5}, {0, 10}});
  EXPECT_EQ(sctest::ovt::namesOf(lines->data[0].rightNames), Strings{"B"});
  EXPECT_EQ(sctest::ovt::namesOf(lines->data[0].leftNames), Strings{"A"});

  CommonPolygons c(ymos_DeriveCommonPolygons(r.get(), a.get(), b.get(), 0, nullptr));
  ASSERT_TRUE(c);
  ASSERT_EQ(c->count, 1);
  EXPECT_NEAR(c->polygons[0].area, 200.0, 1e-12);
}

TEST(CentreLine, MissingOrUnsuitableInputGivesNull) {
  sctest::geomtest::HeapBalance balance;
  sctest::geomtest::Region r = workedRectangle();
  Region empty(ymos_RegionInit(nullptr));
  Names a(sctest::ovt::nameList({"A"})), b(sctest::ovt::nameList({"B"})),
      none(sctest::ovt::nameList({})), z(sctest::ovt::nameList({"Z"}));
  Ymos_Polygon noArcs{};
  const Ymos_Polygon* p0 = &r->polygons[0];

  // A lone overlap whose outer arcs all border the outside.
  Region lone(sctest::ovt::rectRegion(0, 0, 1, 1, {"A", "B"}));
  Yerr_ErrorReport* sentinel = reinterpret_cast<Yerr_ErrorReport*>(&balance);
  Yerr_ErrorReport* err = sentinel;
  EXPECT_EQ(ymos_DerivePolygonCenterlines(nullptr, p0, a.get(), b.get(), &err), nullptr);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(ymos_DerivePolygonCenterlines(r.get(), nullptr, a.get(), b.get(), nullptr), nullptr);
  EXPECT_EQ(ymos_DerivePolygonCenterlines(r.get(), &noArcs, a.get(), b.get(), nullptr), nullptr);
  EXPECT_EQ(ymos_DerivePolygonCenterlines(r.get(), p0, nullptr, b.get(), nullptr), nullptr);
  EXPECT_EQ(ymos_DerivePolygonCenterlines(r.get(), p0, none.get(), b.get(), nullptr), nullptr);
  EXPECT_EQ(
      ymos_DerivePolygonCenterlines(lone.get(), &lone->polygons[0], a.get(), b.get(), nullptr),
      nullptr);

  err = sentinel;
  EXPECT_EQ(ymos_DeriveCommonPolygons(nullptr, a.get(), b.get(), 1, &err), nullptr);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(ymos_DeriveCommonPolygons(empty.get(), a.get(), b.get(), 1, nullptr), nullptr);
  EXPECT_EQ(ymos_DeriveCommonPolygons(r.get(), a.get(), none.get(), 1, nullptr), nullptr);
  EXPECT_EQ(ymos_DeriveCommonPolygons(r.get(), a.get(), z.get(), 1, nullptr), nullptr);

  err = sentinel;
  EXPECT_EQ(ymos_PolyCenterLine(nullptr, a.get(), b.get(), &err), nullptr);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(ymos_PolyCenterLine(r.get(), nullptr, b.get(), nullptr), nullptr);
  EXPECT_EQ(ymos_PolyCenterLine(r.get(), z.get(), b.get(), nullptr), nullptr);
  EXPECT_EQ(ymos_PolyCenterLine(lone.get(), a.get(), b.get(), nullptr), nullptr);
  ymos_CommonPolygonsFree(nullptr);

  // A stretch that is empty or a ring too short adds nothing.
  Polylines lines(ymos_PolylinePtrCreate(0, nullptr, nullptr));
  const int32_t ring[] = {0, 1, 2, 3, 0};
  computePolygonCenterline(lines.get(), r.get(), ring, 5, 2, 2, 0, nullptr, 0, 0.0);
  computePolygonCenterline(lines.get(), r.get(), ring, 1, 0, 1, 0, nullptr, 0, 0.0);
  const int32_t bad[] = {0, 1, 99, 3, 0};
  computePolygonCenterline(lines.get(), r.get(), bad, 5, 0, 2, 0, nullptr, 0, 0.0);
  EXPECT_EQ(lines->count, 0);
}

TEST(SplitPointRing, ThinsOutwardBumpsUnlessTheChordWouldTouchTheRest) {
  // A ring whose bottom stretch (indexes 0 to 5) wobbles: (20,-1) and (80,0)
  // bulge outward within w = 2, (60,1) dents inward.
  sctest::geomtest::Region r = sctest::geomtest::buildRegion({{0, 0},
                                                              {20, -1},
                                                              {40, 0},
                                                              {60, 1},
                                                              {80, 0},
                                                              {100, 0},
                                                              {100, 10},
                                                              {0, 10},
                                                              {18, -0.5},
                                                              {22, -0.5},
                                                              {20, 0.5}},
                                                             {}, {});
  const int32_t ring[] = {0, 1, 2, 3, 4, 5, 6, 7, 0};
  int32_t m = 9, from = 0, to = 5;
  sc::own::Heap<int32_t> thinned(splitPointRing(r.get(), ring, &m, &from, &to, nullptr, 0, 2.0));
  ASSERT_TRUE(thinned);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 2);
  EXPECT_EQ(m, 6);
  EXPECT_EQ(std::vector<int32_t>(thinned.get(), thinned.get() + m),
            (std::vector<int32_t>{0, 3, 5, 6, 7, 0}));

  // A hole in the bulge that the chord from (0,0) to (40,0) would cut:
  // (20,-1) stays.
  const int32_t hole[] = {8, 10, 9, 8};
  m = 9, from = 0, to = 5;
  thinned.reset(splitPointRing(r.get(), ring, &m, &from, &to, hole, 4, 2.0));
  ASSERT_TRUE(thinned);
  const std::vector<int32_t> kept(thinned.get(), thinned.get() + to + 1);
  EXPECT_NE(std::find(kept.begin(), kept.end(), 1), kept.end());
}

}  // namespace
