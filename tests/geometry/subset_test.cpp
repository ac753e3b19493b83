// Rebuilding polygons from boundary arcs (extractPolygons) and region
// subsets that dissolve the arcs their polygons share.
#include <gtest/gtest.h>

#include "geometry_fixtures.hpp"
#include "region_internal.hpp"
#include "ymos_subset.h"

using namespace sctest::geomtest;
using sctest::message;

namespace {

// A region of bare arcs (no polygons) for extractPolygons.
Region arcsOnly(const Pts& points, const std::vector<ArcSpec>& arcs) {
  Region r = buildRegion(points, arcs, {});
  ymsc_HeapFree(r->polygons);
  r->polygons = nullptr;
  return r;
}

// An outer 6 x 6 square (inside on the left), a 2 x 2 hole inside it stored
// counter-clockwise with the inside on its right, and a ring far away stored
// clockwise with the inside on its right (so it is an outer ring).
Region squareHoleAndFarRing() {
  return arcsOnly({{0, 0},
                   {6, 0},
                   {6, 6},
                   {0, 6},
                   {2, 2},
                   {4, 2},
                   {4, 4},
                   {2, 4},
                   {20, 0},
                   {20, 1},
                   {21, 1},
                   {21, 0}},
                  {{{0, 1, 2, 3, 0}, 0, -1}, {{4, 5, 6, 7, 4}, -1, 0}, {{8, 9, 10, 11, 8}, -1, 0}});
}

std::vector<double> boxOf(const Ymos_Region* r) {
  return {r->bbox->xmin, r->bbox->ymin, r->bbox->xmax, r->bbox->ymax};
}

}  // namespace

TEST(ExtractPolygons, GivesEachHoleToTheOuterRingAroundIt) {
  HeapBalance balance;
  Region r = squareHoleAndFarRing();
  Yerr_ErrorReport* err = nullptr;
  Ymos_Region* out = extractPolygons(r.release(), &err);
  r.reset(out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(err, nullptr);
  ASSERT_EQ(out->npolygons, 2);
  const Ymos_Polygon& holed = out->polygons[0];
  ASSERT_EQ(holed.narcs, 2);
  EXPECT_EQ(holed.arcIdx[1], 1);
  EXPECT_EQ(holed.dirs[0], 0);
  EXPECT_EQ(holed.dirs[1], 3);  // walked backward, as a hole
  EXPECT_DOUBLE_EQ(holed.area, 36.0 - 4.0);
  EXPECT_DOUBLE_EQ(holed.perimeter, 24.0 + 8.0);
  ASSERT_NE(holed.bbox, nullptr);
  EXPECT_DOUBLE_EQ(holed.bbox->xmax, 6.0);
  EXPECT_EQ(out->polygons[1].id, 1);
  EXPECT_EQ(out->polygons[1].dirs[0], 1);
  EXPECT_DOUBLE_EQ(out->polygons[1].area, 1.0);
  // The far ring's arc now names its polygon's new id.
  EXPECT_EQ(out->arcs[2].rpoly, 1);
}

TEST(ExtractPolygons, DropsAHoleOutsideEveryRingAndRetriesPastDeadEnds) {
  HeapBalance balance;
  // A triangle 0 -> 1 -> 2 -> 0 with a spur 1 -> 3 listed before the arc
  // that continues the ring, and a lone hole ring.
  Region r = arcsOnly(
      {{0, 0}, {4, 0}, {2, 4}, {6, 2}, {10, 10}, {11, 10}, {11, 11}},
      {{{0, 1}, 0, -1}, {{1, 3}, 0, -1}, {{1, 2}, 0, -1}, {{2, 0}, 0, -1}, {{4, 5, 6, 4}, -1, 0}});
  Ymos_Region* out = extractPolygons(r.release(), nullptr);
  r.reset(out);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->npolygons, 1);
  const Ymos_Polygon& tri = out->polygons[0];
  ASSERT_EQ(tri.narcs, 3);
  EXPECT_EQ((std::vector<int32_t>{tri.arcIdx[0], tri.arcIdx[1], tri.arcIdx[2]}),
            (std::vector<int32_t>{0, 2, 3}));
  EXPECT_DOUBLE_EQ(tri.area, 8.0);
}

TEST(ExtractPolygons, NoClosedRingFreesTheRegion) {
  HeapBalance balance;
  Region chain = arcsOnly({{0, 0}, {1, 0}, {1, 1}}, {{{0, 1}, 0, -1}, {{1, 2}, 0, -1}});
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(extractPolygons(chain.release(), &err), nullptr);
  EXPECT_EQ(err, nullptr);

  Region bare(ymos_RegionInit(nullptr));
  Ymos_Region* same = extractPolygons(bare.get(), &err);
  EXPECT_EQ(same, bare.get());
  EXPECT_EQ(message(err), "Invalid input data");
  yerr_DeleteErrorReport(err);
}

// A heap that refuses at any point gives null (the region freed) or the
// whole result, and never loses a block.
TEST(ExtractPolygons, EveryRefusalOfTheHeapIsSurvived) {
  bool refused = false, completed = false;
  for (int32_t n = 1; n < 80 && !completed; ++n) {
    HeapBalance balance;
    Region r = squareHoleAndFarRing();
    Yerr_ErrorReport* err = nullptr;
    ymsc_TestFailAfter(n);
    Region out(extractPolygons(r.release(), &err));
    ymsc_TestFailAfter(0);
    yerr_DeleteErrorReport(err);
    if (!out) {
      refused = true;
      continue;
    }
    ASSERT_EQ(out->npolygons, 2) << n;
    EXPECT_DOUBLE_EQ(out->polygons[0].area, 32.0) << n;
    completed = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(completed);
}

TEST(SubsetRegion, MergesAdjacentPolygonsAndKeepsSeparateOnesApart) {
  HeapBalance balance;
  Region r = threeSquares();
  struct Case {
    std::vector<int32_t> indexes;
    std::vector<double> areas;
    std::vector<double> box;
    double perimeter;  // of the first polygon
  } cases[] = {
      {{0, 1}, {2.0}, {0, 0, 2, 1}, 6.0}, {{1, 2}, {2.0}, {1, 0, 3, 1}, 6.0},
      {{2, 1}, {2.0}, {1, 0, 3, 1}, 6.0}, {{0, 2}, {1.0, 1.0}, {0, 0, 3, 1}, 4.0},
      {{1}, {1.0}, {1, 0, 2, 1}, 4.0},
  };
  for (const Case& c : cases) {
    Yerr_ErrorReport* err = nullptr;
    Region sub(
        subsetRegion(r.get(), c.indexes.data(), static_cast<int32_t>(c.indexes.size()), &err));
    ASSERT_NE(sub, nullptr) << sctest::chain(err);
    ASSERT_EQ(sub->npolygons, static_cast<int32_t>(c.areas.size()));
    for (size_t i = 0; i < c.areas.size(); ++i) EXPECT_DOUBLE_EQ(sub->polygons[i].area, c.areas[i]);
    EXPECT_DOUBLE_EQ(sub->polygons[0].perimeter, c.perimeter);
    EXPECT_EQ(boxOf(sub.get()), c.box);
    EXPECT_EQ(sub->names, nullptr);
    EXPECT_EQ(sub->polygons[0].names, nullptr);
    // Only the points the kept arcs use, each once, and pointers into the result.
    for (int32_t a = 0; a < sub->narcs; ++a)
      for (int32_t k = 0; k < sub->arcs[a].npoints; ++k)
        EXPECT_EQ(sub->arcs[a].points[k], &sub->points[sub->arcs[a].pointIdx[k]]);
  }
  // Two adjacent squares: the shared arc is gone (4 of 5 arcs stay), 6 points remain.
  const int32_t two[] = {0, 1};
  Region pair(subsetRegion(r.get(), two, 2, nullptr));
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->narcs, 4);
  EXPECT_EQ(pair->npoints, 6);
}

TEST(SubsetRegion, AllPolygonsGiveAPlainCopy) {
  HeapBalance balance;
  Region r = threeSquares();
  r->names = names({u"a", u"b"}).release();
  const int32_t all[] = {2, 2, 2};  // not looked at
  Region copy(subsetRegion(r.get(), all, 3, nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->npolygons, 3);
  EXPECT_EQ(namesOf(copy->names), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ymos_RegionsSame(copy.get(), r.get(), 1e-12), 1);
}

TEST(SubsetRegion, MergedRegionsWithRepeatedArcIdsKeepEveryPolygon) {
  HeapBalance balance;
  // Each block region numbers its arc 0, so the merged region holds three
  // arcs with id 0; shared arcs must be found by index, not by id.
  Region a = ringRegion({square(0, 0, 1)});
  Region b = ringRegion({square(3, 0, 1)});
  Region c = ringRegion({square(6, 0, 1)});
  Region ab(ymos_RegionMerge(a.get(), b.get(), nullptr));
  Region abc(ymos_RegionMerge(ab.get(), c.get(), nullptr));
  ASSERT_EQ(abc->npolygons, 3);
  ASSERT_EQ(abc->arcs[0].id, abc->arcs[1].id);
  const int32_t pick[] = {0, 1};
  Yerr_ErrorReport* err = nullptr;
  Region sub(subsetRegion(abc.get(), pick, 2, &err));
  ASSERT_NE(sub, nullptr) << sctest::chain(err);
  ASSERT_EQ(sub->npolygons, 2);
  EXPECT_DOUBLE_EQ(sub->polygons[0].area, 1.0);
  EXPECT_DOUBLE_EQ(sub->polygons[1].area, 1.0);
  EXPECT_EQ(boxOf(sub.get()), (std::vector<double>{0, 0, 4, 1}));
}

TEST(SubsetRegion, NothingClosingGivesNullWithoutAFreeTwice) {
  HeapBalance balance;
  // Polygon 0 is made of one open arc: no ring closes, extractPolygons frees
  // the working region itself.
  Region r =
      buildRegion({{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5}, {6, 6}},
                  {{{0, 1, 2}, 0, -1}, {{3, 4, 5, 3}, 1, -1}}, {{0, {{0, 0}}}, {1, {{1, 0}}}});
  const int32_t first[] = {0};
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(subsetRegion(r.get(), first, 1, &err), nullptr);
  EXPECT_EQ(err, nullptr);
}

TEST(SubsetRegion, InvalidInput) {
  HeapBalance balance;
  Region r = threeSquares();
  const int32_t bad[] = {0, 3};
  const int32_t one[] = {0};
  struct Case {
    const Ymos_Region* region;
    const int32_t* indexes;
    int32_t n;
  } cases[] = {{nullptr, one, 1}, {r.get(), one, 0}, {r.get(), bad, 2}, {r.get(), nullptr, 1}};
  for (const Case& c : cases) {
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(subsetRegion(c.region, c.indexes, c.n, &err), nullptr);
    EXPECT_EQ(message(err), "Invalid input data");
    yerr_DeleteErrorReport(err);
  }
}
