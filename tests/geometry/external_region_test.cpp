// External regions (outlines), region growth and the lengthening of lines to
// a polygon's boundary; the region of a coordinate-block array.
#include <gtest/gtest.h>

#include <ostream>

#include "overlay_fixtures.hpp"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymsc.h"

using namespace sctest::ovt;

namespace {

using Names_ = std::vector<std::string>;

// Two adjacent squares: one chain of shared arcs.
Ymos_Region* adjacentSquares() {
  // The squares touch along x = 2, from y = 0 to y = 2, so the union keeps two polygons with that
  // edge as an arc between them. The caller owns the raw pointer and has to check it for null.
  Region l(rectRegion(0, 0, 2, 2, {"L"}));
  Region r(rectRegion(2, 0, 4, 2, {"R"}));
  return ymos_PolyUnion(r.get(), l.get(), 0.0, nullptr);
}

TEST(ExternalRegion, CopiesWhenNothingIsShared) {
  Region one(rectRegion(0, 0, 1, 1, {"A"}));
  Yerr_ErrorReport* err = nullptr;
  Region c(ymos_DeriveExternalRegion(one.get(), &err));
  EXPECT_EQ(err, nullptr);
  ASSERT_TRUE(c);
  // A separate object is required even when there is nothing to dissolve, since both owners delete
  // what they hold.
  EXPECT_NE(c.get(), one.get());
  EXPECT_TRUE(ymos_RegionsSame(c.get(), one.get(), 1e-12));

  // The gap from x = 1 to x = 3 means no arc has a polygon on both sides, so both polygons must
  // come through, in order and with their own names.
  Region s1(rectRegion(0, 0, 1, 1, {"A"}));
  Region s2(rectRegion(3, 0, 4, 1, {"B"}));
  Region apart(ymos_RegionMerge(s1.get(), s2.get(), nullptr));
  Region c2(ymos_DeriveExternalRegion(apart.get(), &err));
  EXPECT_EQ(err, nullptr);
  ASSERT_TRUE(c2);
  EXPECT_TRUE(ymos_RegionsSame(c2.get(), apart.get(), 1e-12));
  EXPECT_EQ(namesOf(c2->polygons[1].names), (Names_{"B"}));
}

TEST(ExternalRegion, InvalidInput) {
  Region empty(ymos_RegionInit(nullptr));
  // The casts give both list entries one type; a bare nullptr next to a region pointer would leave
  // the loop's list without a deducible element type.
  for (const Ymos_Region* r :
       {static_cast<const Ymos_Region*>(nullptr), static_cast<const Ymos_Region*>(empty.get())}) {
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(ymos_DeriveExternalRegion(r, &err), nullptr);
    EXPECT_EQ(sctest::message(err), "Invalid input block");
    yerr_DeleteErrorReport(err);
  }
}

TEST(ExternalRegion, SharedChainDissolvesIntoTheOuterBoundary) {
  Region two(adjacentSquares());
  ASSERT_TRUE(two);
  ASSERT_EQ(two->npolygons, 2);
  Yerr_ErrorReport* err = nullptr;
  Region out(ymos_DeriveExternalRegion(two.get(), &err));
  EXPECT_EQ(err, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(checkRegion(out.get()), "");
  ASSERT_EQ(out->npolygons, 1);
  // Two squares of 4 make 8. Their perimeters add up to 16, and the shared edge of length 2 drops
  // out of both, which leaves 12.
  EXPECT_NEAR(out->polygons[0].area, 8.0, 1e-12);
  EXPECT_NEAR(out->polygons[0].perimeter, 12.0, 1e-12);
  // The single polygon stands for all the dissolved ones, so it takes the name list of the whole
  // input region.
  EXPECT_EQ(namesOf(out->polygons[0].names), namesOf(two->names));
  EXPECT_EQ(namesOf(out->names), namesOf(two->names));
  // The boundary arcs in input order, direction and point order; -1 exactly
  // where the input had it; only the points they use.
  std::vector<const Ymos_Arc*> boundary;
  for (int32_t k = 0; k < two->narcs; ++k) {
    const Ymos_Arc& a = two->arcs[k];
    // An outer arc has -1 on exactly one side. The shared arc has a polygon on both sides and is
    // left out.
    if (a.lpoly != a.rpoly && (a.lpoly == -1 || a.rpoly == -1)) boundary.push_back(&a);
  }
  // This has to stop the test on a mismatch, because the loop below indexes boundary by the
  // output's arc number.
  ASSERT_EQ(out->narcs, static_cast<int32_t>(boundary.size()));
  for (int32_t k = 0; k < out->narcs; ++k) {
    const Ymos_Arc& o = out->arcs[k];
    const Ymos_Arc& in = *boundary[k];
    EXPECT_EQ(o.id, k);
    ASSERT_EQ(o.npoints, in.npoints);
    for (int32_t j = 0; j < o.npoints; ++j) {
      // Compared without a tolerance: the coordinates are expected to be carried over, not
      // computed again.
      EXPECT_EQ(o.points[j]->x, in.points[j]->x);
      EXPECT_EQ(o.points[j]->y, in.points[j]->y);
    }
    // Only the outside marker can be compared, since the two input polygons have become one and
    // the other side's id may differ.
    EXPECT_EQ(o.lpoly == -1, in.lpoly == -1);
    EXPECT_EQ(o.rpoly == -1, in.rpoly == -1);
  }
  // Four outer corners plus (2,0) and (2,2), the ends of the dissolved edge. Those two lie on
  // straight sides but stay, because the arcs are not cleaned.
  EXPECT_EQ(out->npoints, 6);
  ASSERT_NE(out->bbox, nullptr);
  EXPECT_EQ(out->bbox->xmax, 4.0);
}

// A U-shaped polygon whose arms a bar closes: the two meet along two separate
// stretches around the enclosed gap.  The region comes back undissolved, and
// the caller is told so.
TEST(ExternalRegion, SeparateStretchesGiveACopyWithAWarning) {
  Region u(regionOf({Ring{{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}, {"U"}));
  // The bar rests on the arms along y = 2, from x = 0 to 1 and from x = 2 to 3; between them the
  // square from (1,1) to (2,2) stays open.
  Region bar(rectRegion(0, 2, 3, 3, {"T"}));
  Region both(ymos_PolyUnion(bar.get(), u.get(), 0.0, nullptr));
  ASSERT_TRUE(both);
  ASSERT_EQ(both->npolygons, 2);
  Yerr_ErrorReport* err = nullptr;
  Region out(ymos_DeriveExternalRegion(both.get(), &err));
  ASSERT_TRUE(out);
  // Result and report come together here, so a report alone does not mean failure: its class has
  // to be checked, and both have to be released.
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->errorClass, YERR_CLASS_WARNING);
  yerr_DeleteErrorReport(err);
  EXPECT_TRUE(ymos_RegionsSame(out.get(), both.get(), 1e-12));
}

// Polygon ids far beyond the polygon count: the chain test works on the
// polygons there are, not on a table of every id up to the largest.
TEST(ExternalRegion, LargePolygonIdsNeedNoTableOfThatSize) {
  Region two(adjacentSquares());
  ASSERT_TRUE(two);
  // A third polygon for the chain test to run: a square above the left one.
  Region top(rectRegion(0, 2, 2, 4, {"T"}));
  Region three(ymos_PolyUnion(top.get(), two.get(), 0.0, nullptr));
  ASSERT_TRUE(three);
  ASSERT_EQ(three->npolygons, 3);
  // All three fit in int32_t, whose largest value is 2147483647. A table indexed by id would need
  // about two billion entries for three polygons.
  const int32_t big[3] = {1 << 20, (1 << 30) + 7, 2000000000};
  // Renumbering takes two passes. The arcs first get the placeholders -100, -101 and -102, which
  // match neither -1 nor an id still to be replaced; the second pass turns them into the new ids.
  // In a single pass a new id could be taken for an old one.
  for (int32_t p = 0; p < 3; ++p) {
    const int32_t old = three->polygons[p].id;
    for (int32_t k = 0; k < three->narcs; ++k) {
      if (three->arcs[k].lpoly == old) three->arcs[k].lpoly = -100 - p;
      if (three->arcs[k].rpoly == old) three->arcs[k].rpoly = -100 - p;
    }
  }
  for (int32_t p = 0; p < 3; ++p) {
    three->polygons[p].id = big[p];
    for (int32_t k = 0; k < three->narcs; ++k) {
      if (three->arcs[k].lpoly == -100 - p) three->arcs[k].lpoly = big[p];
      if (three->arcs[k].rpoly == -100 - p) three->arcs[k].rpoly = big[p];
    }
  }
  // Polygons and arcs must agree on the new ids before the call, or a failure below could come
  // from the renumbering.
  ASSERT_EQ(checkRegion(three.get()), "");
  Yerr_ErrorReport* err = nullptr;
  Region out(ymos_DeriveExternalRegion(three.get(), &err));
  EXPECT_EQ(err, nullptr);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->npolygons, 1);
  EXPECT_NEAR(out->polygons[0].area, 12.0, 1e-12);
}

// Region outline with a hole: a ring of four squares around a gap.
TEST(ExternalRegion, RingOfPolygonsKeepsTheHole) {
  Region acc(rectRegion(0, 0, 3, 1, {"S"}));
  // Together with the bottom strip of area 3 these pieces of 2, 2 and 1 surround the unit square
  // from (1,1) to (2,2): 3 * 3 - 1 = 8, the area expected below.
  for (auto r : {std::array<double, 4>{2, 1, 3, 3}, {0, 2, 2, 3}, {0, 1, 1, 2}}) {
    Region piece(rectRegion(r[0], r[1], r[2], r[3], {"P"}));
    Region u(ymos_PolyUnion(piece.get(), acc.get(), 0.0, nullptr));
    ASSERT_TRUE(u);
    // The union is complete before acc is replaced, because the move deletes the region that was
    // passed in.
    acc = std::move(u);
  }
  Yerr_ErrorReport* err = nullptr;
  Region out(ymos_DeriveExternalRegion(acc.get(), &err));
  ASSERT_TRUE(out);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(checkRegion(out.get()), "");
  ASSERT_EQ(out->npolygons, 1);
  EXPECT_NEAR(out->polygons[0].area, 8.0, 1e-12);
  bool hole = false;
  // Both hole codes, 2 and 3, have bit 2 set, so the test holds whichever way the hole's arcs run.
  for (int32_t k = 0; k < out->polygons[0].narcs; ++k) hole |= (out->polygons[0].dirs[k] & 2) != 0;
  EXPECT_TRUE(hole);
}

// --- Growth of rings -------------------------------------------------------

Ymos_CoordinateBlockArray* ringsOf(const std::vector<Ring>& rings) {
  // Each ring gets a block of its own, and the array owns the blocks, so deleting the array is all
  // the caller has to do. The name slots are left alone.
  Ymos_CoordinateBlockArray* arr =
      ymos_CoordinateBlockArrayCreate(static_cast<int32_t>(rings.size()), nullptr);
  for (size_t i = 0; i < rings.size(); ++i) arr->blocks[i] = blockOf({rings[i]});
  return arr;
}

// Points are stored by column, with x in row 0 and y in row 1.
Ring ringAt(const Ymos_CoordinateBlockArray* arr, int32_t i) {
  const Ygda_BaseData* m = arr->blocks[i]->matrices[0];
  Ring r;
  for (int32_t c = 0; c < m->columns; ++c)
    r.push_back({ygda_BaseDataGetElement(m, 0, c), ygda_BaseDataGetElement(m, 1, c)});
  return r;
}

void expectRing(const Ring& got, const Ring& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k].x, want[k].x, 1e-9) << k;
    EXPECT_NEAR(got[k].y, want[k].y, 1e-9) << k;
  }
}

// Every edge moves outward by the size of d, scaled by px across and by py upward. In
// "PixelSizes", d = 1 with px = 2 and py = 1 takes the corner (0,0) to (-2,-1). The sign of d does
// not matter.
struct GrowCase {
  const char* name;
  Ring ring;
  double d, px, py;
  Ring want;
};
// Test names show the case's name rather than its bytes.
void PrintTo(const GrowCase& c, std::ostream* os) { *os << c.name; }

class RingGrowth : public ::testing::TestWithParam<GrowCase> {};

TEST_P(RingGrowth, MovesEveryEdgeOutward) {
  const GrowCase& c = GetParam();
  sc::own::BlockArray arr(ringsOf({c.ring}));
  // The rings are changed in place and nothing is returned, so the result is read from the same
  // array.
  ymos_ExtendRegionByPixels(arr.get(), c.d, c.px, c.py);
  expectRing(ringAt(arr.get(), 0), c.want);
}

// Closed rings repeat their first point. The pair covers the same square in both directions, since
// outward lies right of the edges in one and left of them in the other.
const Ring kSquareCCW{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
const Ring kSquareCW{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};

// "OpenTriangle" traced: the legs move to x = -1 and y = -1, and the slanted side 3x + 4y = 12
// moves out by 1 to 3x + 4y = 17, as its normal (3,4) has length 5. It meets y = -1 at x = 7 and x
// = -1 at y = 5. "ThinRectangle" is 1 high and grows by 2 on both sides, so it ends up 5 high.
INSTANTIATE_TEST_SUITE_P(
    Cases, RingGrowth,
    ::testing::Values(
        GrowCase{"ClosedCounterClockwise",
                 kSquareCCW,
                 1,
                 1,
                 1,
                 {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}, {-1, -1}}},
        GrowCase{"ClosedClockwise",
                 kSquareCW,
                 1,
                 1,
                 1,
                 {{-1, -1}, {-1, 11}, {11, 11}, {11, -1}, {-1, -1}}},
        GrowCase{"NegativeDistanceGrowsToo",
                 kSquareCCW,
                 -2,
                 1,
                 1,
                 {{-2, -2}, {12, -2}, {12, 12}, {-2, 12}, {-2, -2}}},
        GrowCase{"ZeroDistance", kSquareCCW, 0, 1, 1, kSquareCCW},
        GrowCase{
            "PixelSizes", kSquareCCW, 1, 2, 1, {{-2, -1}, {12, -1}, {12, 11}, {-2, 11}, {-2, -1}}},
        GrowCase{
            "OpenTriangle", Ring{{0, 0}, {4, 0}, {0, 3}}, 1, 1, 1, {{-1, -1}, {7, -1}, {-1, 5}}},
        GrowCase{"TooFewPoints", Ring{{0, 0}, {4, 0}}, 1, 1, 1, Ring{{0, 0}, {4, 0}}},
        // Thinner than the distance: still outward on both long sides.
        GrowCase{"ThinRectangle",
                 Ring{{0, 0}, {10, 0}, {10, 1}, {0, 1}, {0, 0}},
                 2,
                 1,
                 1,
                 {{-2, -2}, {12, -2}, {12, 3}, {-2, 3}, {-2, -2}}},
        GrowCase{"ThinRectangleClockwise",
                 Ring{{0, 0}, {0, 1}, {10, 1}, {10, 0}, {0, 0}},
                 2,
                 1,
                 1,
                 {{-2, -2}, {-2, 3}, {12, 3}, {12, -2}, {-2, -2}}},
        // A repeated point (an edge of zero length) moves with its twin.
        GrowCase{"RepeatedPoint",
                 Ring{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
                 1,
                 1,
                 1,
                 {{-1, -1}, {11, -1}, {11, -1}, {11, 11}, {-1, 11}, {-1, -1}}}),
    [](const ::testing::TestParamInfo<GrowCase>& i) { return std::string(i.param.name); });

// Closure is decided ring by ring: the first repeats its start and has to stay closed, the second
// stays open with three points, and the third is too short to be a ring and keeps its points.
TEST(RingGrowthArray, EveryRingByItsOwnClosureRule) {
  Ymos_CoordinateBlockArray* arr =
      ringsOf({kSquareCCW, Ring{{0, 0}, {4, 0}, {0, 3}}, Ring{{1, 1}, {2, 2}}});
  ymos_CoordinateBlockArrayDelete(nullptr, nullptr);
  ymos_ExtendRegionByPixels(arr, 1, 1, 1);
  expectRing(ringAt(arr, 0), {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}, {-1, -1}});
  expectRing(ringAt(arr, 1), {{-1, -1}, {7, -1}, {-1, 5}});
  expectRing(ringAt(arr, 2), {{1, 1}, {2, 2}});
  ymos_CoordinateBlockArrayDelete(arr, nullptr);
  ymos_ExtendRegionByPixels(nullptr, 1, 1, 1);
}

TEST(RegionGrowth, GrowsOuterRingsAndShrinksHoles) {
  Region holed(regionOf({rect(0, 0, 10, 10), rect(3, 3, 7, 7)}, {"A"}));
  ASSERT_TRUE(holed);
  ASSERT_NEAR(totalArea(holed.get()), 84.0, 1e-12);
  Yerr_ErrorReport* err = nullptr;
  // The hole's edges move into the hole, so 3..7 becomes 4..6 in both directions, while the outer
  // ring grows to -1..11.
  Region grown(ymos_ExtendRegion(holed.get(), 1.0, &err));
  EXPECT_EQ(err, nullptr);
  ASSERT_TRUE(grown);
  EXPECT_EQ(checkRegion(grown.get()), "");
  // 12 x 12 less a hole of 2 x 2.
  EXPECT_NEAR(totalArea(grown.get()), 140.0, 1e-9);
  EXPECT_EQ(namesOf(grown->polygons[0].names), (Names_{"A"}));

  // A hole that closes up goes.
  Region closed(ymos_ExtendRegion(holed.get(), 2.5, nullptr));
  ASSERT_TRUE(closed);
  EXPECT_NEAR(totalArea(closed.get()), 225.0, 1e-9);
  ASSERT_EQ(closed->npolygons, 1);
  EXPECT_EQ(closed->polygons[0].narcs, 1);
}

TEST(RegionGrowth, GrownPolygonsThatMeetAreOverlaid) {
  Region s1(rectRegion(0, 0, 2, 2, {"A"}));
  Region s2(rectRegion(3, 0, 5, 2, {"B"}));
  Region two(ymos_RegionMerge(s1.get(), s2.get(), nullptr));
  Region grown(ymos_ExtendRegion(two.get(), 1.0, nullptr));
  ASSERT_TRUE(grown);
  EXPECT_EQ(checkRegion(grown.get()), "");
  // Two 4 x 4 squares overlapping in a 1 x 4 band.
  EXPECT_NEAR(totalArea(grown.get()), 28.0, 1e-9);
  EXPECT_EQ(grown->npolygons, 3);

  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_ExtendRegion(nullptr, 1.0, &err), nullptr);
  // The report is the one for the first step, turning the region into blocks, which already
  // refuses a null region.
  EXPECT_EQ(sctest::message(err), "ymos_RegionToCoordinateBlocks failed");
  yerr_DeleteErrorReport(err);
}

// --- Blocks to region ------------------------------------------------------

TEST(BlocksToRegion, UnitesTheBlocksAndSkipsBadOnes) {
  Ymos_CoordinateBlockArray* arr = ymos_CoordinateBlockArrayCreate(3, nullptr);
  arr->blocks[0] = blockOf({rect(0, 0, 2, 2)});
  arr->names[0] = nameList({"A"});
  arr->blocks[1] = blockOf({Ring{{5, 5}, {6, 6}}});  // too small to be a ring
  arr->blocks[2] = blockOf({rect(1, 1, 3, 3)});
  arr->names[2] = nameList({"C"});
  Yerr_ErrorReport* err = nullptr;
  Region r(ymos_CoordinateBlocksToRegion(arr, &err));
  // Skipping the two-point block is silent: no report, not even a warning.
  EXPECT_EQ(err, nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(checkRegion(r.get()), "");
  // Two squares of 4 that overlap in the unit square from (1,1) to (2,2): 4 + 4 - 1 = 7, in three
  // polygons.
  EXPECT_NEAR(totalArea(r.get()), 7.0, 1e-12);
  EXPECT_EQ(r->npolygons, 3);
  ymos_CoordinateBlockArrayDelete(arr, nullptr);

  EXPECT_EQ(ymos_CoordinateBlocksToRegion(nullptr, &err), nullptr);
  EXPECT_EQ(sctest::message(err), "Invalid input blockarray");
  yerr_DeleteErrorReport(err);
}

// A union that fails (here: the heap refuses inside it) leaves its block out
// but keeps the region built so far, with a warning; it never drops it.
TEST(BlocksToRegion, AFailedUnionKeepsTheResultSoFar) {
  Ymos_CoordinateBlockArray* arr = ymos_CoordinateBlockArrayCreate(2, nullptr);
  arr->blocks[0] = blockOf({rect(0, 0, 2, 2)});
  arr->blocks[1] = blockOf({rect(1, 1, 3, 3)});
  bool sawWarning = false;
  // Each round makes a later heap request fail, so the failure moves step by step through the
  // whole conversion. Only rounds that hit the union give a warning; early ones may fail before
  // there is a region to keep, and late ones may not fail at all.
  for (int32_t n = 1; n < 400; ++n) {
    Yerr_ErrorReport* err = nullptr;
    ymsc_TestFailAfter(n);
    Region r(ymos_CoordinateBlocksToRegion(arr, &err));
    ymsc_TestFailAfter(0);
    if (err && err->errorClass == YERR_CLASS_WARNING) {
      sawWarning = true;
      ASSERT_TRUE(r) << n;
      // 4 is the area of the first square alone: the second was left out and the first is intact.
      EXPECT_NEAR(totalArea(r.get()), 4.0, 1e-12) << n;
    }
    yerr_DeleteErrorReport(err);
  }
  // Without this the test would pass even if no round had reached the union.
  EXPECT_TRUE(sawWarning);
  ymos_CoordinateBlockArrayDelete(arr, nullptr);
}

// --- Lines lengthened to a polygon's boundary ------------------------------

struct LineResult {
  Block block;
  int32_t start = -1, end = -1;
  Report err;
};

// The input block is deleted on return, so the result has to be a block of its own. The report
// goes into an owner, and callers need not delete it.
LineResult extend(const Ring& line, const Ymos_Polygon* polygon) {
  Block in(blockOf({line}));
  LineResult r;
  Yerr_ErrorReport* err = nullptr;
  r.block.reset(ymos_ExtendCoordBlockWithPolygon(in.get(), polygon, &r.start, &r.end, &err));
  r.err.reset(err);
  return r;
}

Ring lineOf(const Yfga_CoordBlock* b) {
  const Ygda_BaseData* m = b->matrices[0];
  Ring r;
  for (int32_t c = 0; c < m->columns; ++c)
    r.push_back({ygda_BaseDataGetElement(m, 0, c), ygda_BaseDataGetElement(m, 1, c)});
  return r;
}

TEST(ExtendLine, EndsInsideReachTheBoundary) {
  Region sq(rectRegion(0, 0, 10, 10, {"A"}));
  const Ymos_Polygon* P = &sq->polygons[0];

  // The start (5,5) is inside, so it is moved back along y = 5, away from the next point, to the
  // side x = 0. The end (15,5) is already outside and stays.
  LineResult s = extend({{5, 5}, {15, 5}}, P);
  ASSERT_TRUE(s.block);
  EXPECT_EQ(s.start, 1);
  EXPECT_EQ(s.end, 0);
  Ring got = lineOf(s.block.get());
  EXPECT_NEAR(got[0].x, 0.0, 1e-6);
  EXPECT_LE(got[0].x, 0.0);  // on the boundary or just outside it
  EXPECT_EQ(got[0].y, 5.0);
  EXPECT_EQ(got[1].x, 15.0);

  // The last stretch from (3,4) to (6,5) rises 1 for every 3. Carried on to x = 10 it climbs
  // another 4/3, to y = 6 1/3. The end point itself moves; no point is added.
  LineResult e = extend({{-5, 2}, {3, 4}, {6, 5}}, P);
  ASSERT_TRUE(e.block);
  EXPECT_EQ(e.start, 0);
  EXPECT_EQ(e.end, 1);
  got = lineOf(e.block.get());
  EXPECT_EQ(got[0].x, -5.0);
  EXPECT_EQ(got[1].x, 3.0);
  EXPECT_NEAR(got[2].x, 10.0, 1e-6);
  EXPECT_NEAR(got[2].y, 6.0 + 1.0 / 3.0, 1e-6);

  // A closed line inside, and a line crossing the polygon: unchanged.
  for (const Ring& line : {Ring{{2, 2}, {8, 2}, {5, 8}, {2, 2}}, Ring{{-5, 5}, {15, 5}}}) {
    LineResult u = extend(line, P);
    ASSERT_TRUE(u.block);
    EXPECT_EQ(u.start, 0);
    EXPECT_EQ(u.end, 0);
    expectRing(lineOf(u.block.get()), line);
  }
}

TEST(ExtendLine, MissingOrTouchingGivesNothing) {
  Region sq(rectRegion(0, 0, 10, 10, {"A"}));
  const Ymos_Polygon* P = &sq->polygons[0];
  // The first line passes above the square; the second only touches its corner (0,10) and turns
  // back. Neither enters it, and both give null without a report, so null alone is no error here.
  for (const Ring& line : {Ring{{-5, 15}, {15, 15}}, Ring{{-5, 5}, {0, 10}, {-5, 15}}}) {
    LineResult r = extend(line, P);
    EXPECT_FALSE(r.block);
    EXPECT_FALSE(r.err);
  }
  LineResult none = extend({{1, 1}, {2, 2}}, nullptr);
  EXPECT_FALSE(none.block);
  EXPECT_FALSE(none.err);
  // A single point has no direction to be lengthened in, so it is refused with a report, unlike
  // the missing polygon above.
  LineResult bad = extend({{1, 1}}, P);
  EXPECT_FALSE(bad.block);
  EXPECT_EQ(sctest::message(bad.err.get()), "Invalid input data block");
}

}  // namespace
