// Region records: creation and freeing, deep copies, merging, measures,
// name lists, comparison, id bookkeeping and the text dump.
#include <gtest/gtest.h>

#include "geometry_fixtures.hpp"
#include "region_internal.hpp"

using namespace sctest::geomtest;
using sctest::message;

namespace {

// Every pointer of the region points into the region's own arrays.
void expectPointersInto(const Ymos_Region* r) {
  // Addresses are compared, not coordinates: a pointer still aimed at another region's array would
  // hold equal values and pass a comparison by value.
  for (int32_t i = 0; i < r->narcs; ++i)
    for (int32_t k = 0; k < r->arcs[i].npoints; ++k)
      EXPECT_EQ(r->arcs[i].points[k], &r->points[r->arcs[i].pointIdx[k]]);
  for (int32_t i = 0; i < r->npolygons; ++i)
    for (int32_t k = 0; k < r->polygons[i].narcs; ++k)
      EXPECT_EQ(r->polygons[i].arcs[k], &r->arcs[r->polygons[i].arcIdx[k]]);
}

}  // namespace

TEST(RegionRecord, InitIsZeroAndReportsAllocationFailure) {
  HeapBalance balance;
  Yerr_ErrorReport* err = nullptr;
  Region r(ymos_RegionInit(&err));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(r->npoints + r->narcs + r->npolygons + r->id, 0);
  EXPECT_EQ(r->names, nullptr);
  EXPECT_EQ(r->bbox, nullptr);

  // The argument picks which coming allocation fails, here the very next one, and 0 switches the
  // failure off again. It has to be off before the message check, which may allocate itself.
  ymsc_TestFailAfter(1);
  EXPECT_EQ(ymos_RegionInit(&err), nullptr);
  ymsc_TestFailAfter(0);
  EXPECT_EQ(message(err), "Cannot allocate space for Ymos_Region");
  EXPECT_EQ(err->errorClass, 2);
  yerr_DeleteErrorReport(err);

  // Both calls must accept null, the second even with a count of 3, so the count alone must not
  // lead to reading the array.
  ymos_RegionFree(nullptr);
  ymos_PolygonFree(nullptr, 3);
}

TEST(RegionRecord, CopyIsDeepAndPointsIntoItself) {
  HeapBalance balance;
  Region src = threeSquares();
  src->id = 42;
  // Releasing the list hands it to the region, which then owns it; keeping the owner as well would
  // free it twice.
  src->names = names({u"a", u"b"}).release();
  Yerr_ErrorReport* err = nullptr;
  Region copy(ymos_RegionCopy(src.get(), &err));
  ASSERT_NE(copy, nullptr) << sctest::chain(err);
  EXPECT_EQ(copy->id, 42);
  EXPECT_EQ(namesOf(copy->names), (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(copy->names, src->names);
  EXPECT_EQ(namesOf(copy->polygons[1].names), (std::vector<std::string>{"a", "b"}));
  expectPointersInto(copy.get());
  // A positive tolerance is needed, because two separate regions never compare as the same at 0.0,
  // even with equal coordinates.
  EXPECT_EQ(ymos_RegionsSame(copy.get(), src.get(), 1e-9), 1);
  ASSERT_NE(copy->bbox, nullptr);
  EXPECT_NE(copy->bbox, src->bbox);
  EXPECT_DOUBLE_EQ(copy->bbox->xmax, 3.0);
  EXPECT_DOUBLE_EQ(copy->polygons[2].area, 1.0);

  // Changing the copy leaves the source alone.
  copy->points[0].x = -5;
  // The index was 6 in both regions. If the copy shared its index list with the source, the check
  // below would find 3 there.
  copy->arcs[0].pointIdx[0] = 3;
  EXPECT_DOUBLE_EQ(src->points[0].x, 0.0);
  EXPECT_EQ(src->arcs[0].pointIdx[0], 6);

  // A null source is not an error: the result is null and no report is made.
  EXPECT_EQ(ymos_RegionCopy(nullptr, &err), nullptr);
  EXPECT_EQ(err, nullptr);
}

// The source is built before the loop and so lies outside the balance taken in each round, which
// covers just the copy and its report.
TEST(RegionRecord, CopyThatRunsOutOfMemoryLeaksNothing) {
  Region src = threeSquares();
  src->names = names({u"a"}).release();
  // Fail each allocation of the copy in turn until the copy succeeds.
  for (int32_t n = 1;; ++n) {
    // A new balance for each round ties a leak to the one allocation that failed in it.
    HeapBalance balance;
    Yerr_ErrorReport* err = nullptr;
    ymsc_TestFailAfter(n);
    Ymos_Region* copy = ymos_RegionCopy(src.get(), &err);
    ymsc_TestFailAfter(0);
    if (copy) {
      EXPECT_EQ(err, nullptr);
      ymos_RegionFree(copy);
      // Success at round n means that the n - 1 rounds before it failed, so this proves that at
      // least ten failure points were really exercised.
      EXPECT_GT(n, 10);
      break;
    }
    // Each failed copy must explain itself. This check also ends the otherwise unbounded loop if a
    // copy keeps returning null without a report.
    ASSERT_NE(err, nullptr) << "allocation " << n;
    // The wording depends on which allocation failed, so either message is accepted.
    EXPECT_TRUE(message(err) == "Cannot initialize the new region" ||
                message(err) == "Unable to allocate space")
        << message(err);
    yerr_DeleteErrorReport(err);
  }
}

// Region a has 4 points, 1 arc and 1 polygon. In the merged region b's point indices therefore
// move up by 4 (0 becomes 4, 3 becomes 7), its arc index 0 becomes 1 and its polygon id 0 becomes
// 1.
TEST(RegionMerge, ShiftsTheSecondRegionPastTheFirst) {
  HeapBalance balance;
  Region a = ringRegion({square(0, 0, 1)}, {u"a"});
  Region b = ringRegion({square(5, 0, 1)}, {u"b", u"a"});
  ASSERT_TRUE(a && b);
  Yerr_ErrorReport* err = nullptr;
  Region m(ymos_RegionMerge(a.get(), b.get(), &err));
  ASSERT_NE(m, nullptr) << sctest::chain(err);
  EXPECT_EQ(m->id, 0);
  ASSERT_EQ(m->npoints, 8);
  ASSERT_EQ(m->narcs, 2);
  ASSERT_EQ(m->npolygons, 2);
  EXPECT_EQ(m->polygons[0].id, 0);
  EXPECT_EQ(m->polygons[1].id, 1);  // offset = largest id of a (0) + 1
  EXPECT_EQ(m->arcs[1].lpoly, 1);
  EXPECT_EQ(m->arcs[1].rpoly, -1);  // -1 stays
  EXPECT_EQ(m->arcs[1].fnode, 4);
  EXPECT_EQ(m->arcs[1].pointIdx[3], 7);
  EXPECT_EQ(m->polygons[1].arcIdx[0], 1);
  EXPECT_DOUBLE_EQ(m->arcs[1].points[0]->x, 5.0);
  expectPointersInto(m.get());
  // The region's list takes a name once, so b's second "a" is dropped, while the polygon keeps its
  // own list in its own order.
  EXPECT_EQ(namesOf(m->names), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(namesOf(m->polygons[1].names), (std::vector<std::string>{"b", "a"}));
  ASSERT_NE(m->bbox, nullptr);
  EXPECT_DOUBLE_EQ(m->bbox->xmin, 0.0);
  EXPECT_DOUBLE_EQ(m->bbox->xmax, 6.0);

  Region onlyB(ymos_RegionMerge(nullptr, b.get(), &err));
  ASSERT_NE(onlyB, nullptr);
  // A single input still yields a new region, so the result and b can each be freed by their own
  // owner.
  EXPECT_NE(onlyB.get(), b.get());
  EXPECT_EQ(ymos_RegionsSame(onlyB.get(), b.get(), 1e-12), 1);
  EXPECT_EQ(ymos_RegionMerge(nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(err, nullptr);
}

TEST(RegionMeasures, AreaSignFollowsTheWalkingDirection) {
  HeapBalance balance;
  // A 2 x 2 square stored counter-clockwise: code 0 gives +4, code 1 gives -4.
  Region r =
      buildRegion({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{{0, 1, 2, 3, 0}, 0, -1}}, {{0, {{0, 0}}}});
  EXPECT_DOUBLE_EQ(r->polygons[0].area, 4.0);
  EXPECT_DOUBLE_EQ(r->arcs[0].length, 8.0);
  EXPECT_DOUBLE_EQ(r->polygons[0].perimeter, 8.0);
  r->polygons[0].dirs[0] = 1;
  // The area is a stored value, so changing a direction code has no effect on it until it is
  // computed again.
  ymos_PolyArea(r->polygons, 1);
  EXPECT_DOUBLE_EQ(r->polygons[0].area, -4.0);

  // A square with a hole: the hole's clockwise walk subtracts its area.
  Region holed = ringRegion({square(0, 0, 4), square(1, 1, 2)});
  ASSERT_NE(holed, nullptr);
  // The hole is walked against the outer ring, so 16 - 4 leaves 12. Lengths have no sign and add
  // up instead: 16 + 8 = 24.
  EXPECT_DOUBLE_EQ(holed->polygons[0].area, 12.0);
  EXPECT_DOUBLE_EQ(holed->polygons[0].perimeter, 24.0);
}

TEST(RegionMeasures, BoxesStartInvertedAndCoverEveryPolygon) {
  HeapBalance balance;
  Region r = threeSquares();
  // All boxes are removed first, so the values checked below can come only from the call under
  // test and not from the fixture.
  yvec_BboxDelete(r->bbox);
  r->bbox = nullptr;
  for (int32_t i = 0; i < r->npolygons; ++i) {
    yvec_BboxDelete(r->polygons[i].bbox);
    r->polygons[i].bbox = nullptr;
  }
  Yerr_ErrorReport* err = nullptr;
  ymos_RegionBbox(r.get(), &err);
  EXPECT_EQ(err, nullptr);
  ASSERT_NE(r->bbox, nullptr);
  EXPECT_EQ((std::vector<double>{r->bbox->xmin, r->bbox->ymin, r->bbox->xmax, r->bbox->ymax}),
            (std::vector<double>{0, 0, 3, 1}));
  ASSERT_NE(r->polygons[1].bbox, nullptr);
  EXPECT_DOUBLE_EQ(r->polygons[1].bbox->xmin, 1.0);
  EXPECT_DOUBLE_EQ(r->polygons[1].bbox->xmax, 2.0);

  // With no box given, a new one is allocated and returned to the caller. Its limits are inverted,
  // so the first point within 1e10 of zero replaces both the minimum and the maximum.
  Yvec_Bbox* empty = ymos_BboxByPoints(nullptr, nullptr, 0, &err);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ((std::vector<double>{empty->xmin, empty->ymin, empty->xmax, empty->ymax}),
            (std::vector<double>{1e10, 1e10, -1e10, -1e10}));
  const Ymos_Point pts[] = {{3, -1}, {-2, 4}};
  // A box that is passed in is filled in place and returned, so there is still just one box to
  // delete at the end.
  EXPECT_EQ(ymos_BboxByPoints(empty, pts, 2, &err), empty);
  EXPECT_EQ((std::vector<double>{empty->xmin, empty->ymin, empty->xmax, empty->ymax}),
            (std::vector<double>{-2, -1, 3, 4}));
  yvec_BboxDelete(empty);
}

TEST(RegionNames, MergeAppendsOnlyNewNames) {
  HeapBalance balance;
  Names add = names({u"b", u"a", u"c", u"b"});
  Yerr_ErrorReport* err = nullptr;
  // The target list is given up to the call, which appends to it and returns it, so only the
  // result has an owner afterwards.
  Names merged(ymos_NamesMerge(names({u"a"}).release(), add.get(), &err));
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(namesOf(merged.get()), (std::vector<std::string>{"a", "b", "c"}));
  Names fresh(ymos_NamesMerge(nullptr, add.get(), &err));
  // The second "b" is dropped although the target started out null: names are checked against what
  // has been added so far.
  EXPECT_EQ(namesOf(fresh.get()), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(ymos_NamesMerge(nullptr, nullptr, &err), nullptr);

  // Only names found in one of the reference lists are taken.
  Names ref1 = names({u"c"});
  Names ref2 = names({u"a", u"z"});
  // The result follows the order of the added list, not that of the references. "b" is in neither
  // reference and is left out.
  Names checked(ymos_NamesMergeWithCheck(nullptr, add.get(), ref1.get(), ref2.get(), &err));
  EXPECT_EQ(namesOf(checked.get()), (std::vector<std::string>{"a", "c"}));
  // Without references no name qualifies, and then no list is created at all.
  Names none(ymos_NamesMergeWithCheck(nullptr, add.get(), nullptr, nullptr, &err));
  EXPECT_EQ(none, nullptr);
}

TEST(RegionNames, MergeReportsAFailedAppendAndKeepsTheList) {
  HeapBalance balance;
  Names add = names({u"x", u"y"});
  Names list = names({u"a"});
  Yerr_ErrorReport* err = nullptr;
  ymsc_TestFailAfter(1);
  // Kept as a raw pointer because on return it is the same list that the owner above still holds;
  // a second owner would free it twice.
  Ystr_StringList* out = ymos_NamesMerge(list.get(), add.get(), &err);
  ymsc_TestFailAfter(0);
  EXPECT_EQ(out, list.get());
  EXPECT_EQ(message(err), "Unable to add string to string list");
  ASSERT_NE(err->cause, nullptr);  // the platform's report
  yerr_DeleteErrorReport(err);
}

TEST(RegionCompare, PointsMustMatchWithinTheTolerance) {
  HeapBalance balance;
  Region a = ringRegion({square(0, 0, 1)});
  Region b = ringRegion({square(0, 0, 1)});
  Region moved = ringRegion({square(0.5e-7, 0, 1)});
  Region other = ringRegion({square(0, 0, 2)});
  Region holed = ringRegion({square(0, 0, 4), square(1, 1, 2)});
  // At tolerance 0.0 a region equals itself but not an identical twin, so differences must be
  // below the tolerance. The moved square is off by 0.5e-7, which passes at 1e-7 and fails at
  // 1e-8. No tolerance makes up for a different number of points, as with the holed square.
  struct Case {
    const Ymos_Region* x;
    const Ymos_Region* y;
    double tol;
    int32_t same;
  } cases[] = {
      {a.get(), a.get(), 0.0, 1},      {a.get(), b.get(), 0.0, 0},
      {a.get(), b.get(), 1e-9, 1},     {a.get(), moved.get(), 1e-7, 1},
      {a.get(), moved.get(), 1e-8, 0}, {a.get(), other.get(), 0.5, 0},
      {a.get(), holed.get(), 10.0, 0}, {a.get(), nullptr, 1.0, 0},
      {nullptr, nullptr, 0.0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ymos_RegionsSame(c.x, c.y, c.tol), c.same) << "tolerance " << c.tol;
  EXPECT_EQ(ymos_PolygonsSame(&a->polygons[0], &moved->polygons[0], 1e-7), 1);
  EXPECT_EQ(ymos_PolygonsSame(&a->polygons[0], &b->polygons[0], 0.0), 0);
  EXPECT_EQ(ymos_PolygonsSame(&a->polygons[0], &a->polygons[0], 0.0), 1);
  EXPECT_EQ(ymos_PolygonsSame(&a->polygons[0], &holed->polygons[0], 100.0), 0);
}

TEST(RegionCompare, PolygonPointsFollowTheWalk) {
  HeapBalance balance;
  Region r = threeSquares();
  int32_t n = 0;
  // Middle square: arcs 2, 3, 4 forward, then arc 1 backward.
  sc::own::Heap<Ymos_Point> pts(getPolygonPoints(&r->polygons[1], &n));
  ASSERT_EQ(n, 4);
  const Pts want = {{1, 0}, {2, 0}, {2, 1}, {1, 1}};
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_DOUBLE_EQ(pts.get()[i].x, want[i].x) << i;
    EXPECT_DOUBLE_EQ(pts.get()[i].y, want[i].y) << i;
  }
  Ymos_Polygon none{};
  EXPECT_EQ(getPolygonPoints(&none, &n), nullptr);
  // The count still held 4 from the call above, so this shows that it is reset even when no array
  // is returned.
  EXPECT_EQ(n, 0);
}

TEST(RegionBookkeeping, RepeatedPolygonIdsBecomeUnique) {
  HeapBalance balance;
  Region r = threeSquares();
  // With all ids at 0, an arc's side number no longer tells which polygon it means. The arcs can
  // only be renumbered through the arc list of the polygon that receives the new id.
  for (int32_t i = 0; i < 3; ++i) r->polygons[i].id = 0;
  r->arcs[2].lpoly = r->arcs[4].lpoly = 0;  // middle square's own arcs
  r->arcs[5].lpoly = 0;                     // right square's own arc
  makePolygonIdsUnique(r.get());
  EXPECT_EQ(r->polygons[0].id, 0);
  EXPECT_EQ(r->polygons[1].id, 1);
  EXPECT_EQ(r->polygons[2].id, 2);
  EXPECT_EQ(r->arcs[0].lpoly, 0);
  EXPECT_EQ(r->arcs[2].lpoly, 1);
  EXPECT_EQ(r->arcs[4].lpoly, 1);
  EXPECT_EQ(r->arcs[5].lpoly, 2);
}

TEST(RegionBookkeeping, AddUniqueArcRefusesAnArcSeenEitherWay) {
  HeapBalance balance;
  Region r = threeSquares();
  // Arc 3 (2 -> 5, sides 1 | 2) reversed: 5 -> 2 with sides 2 | 1.
  Ymos_Arc reversed = r->arcs[3];
  std::swap(reversed.fnode, reversed.tnode);
  std::swap(reversed.lpoly, reversed.rpoly);
  // The 5 makes arcs 0 to 4 the ones to compare with, and slot 5 the place where an accepted arc
  // is stored.
  EXPECT_EQ(addUniqueArc(&reversed, r.get(), 5), 0);
  Ymos_Arc same = r->arcs[3];
  EXPECT_EQ(addUniqueArc(&same, r.get(), 5), 0);

  // With every earlier id 0 nothing is compared.
  for (int32_t i = 0; i < 5; ++i) r->arcs[i].id = 0;
  Ymos_Arc candidate = r->arcs[3];
  candidate.id = 9;
  EXPECT_EQ(addUniqueArc(&candidate, r.get(), 5), 1);
  EXPECT_EQ(r->arcs[5].id, 9);
  EXPECT_EQ(r->arcs[5].npoints, 2);
  EXPECT_EQ(r->arcs[5].pointIdx[1], 5);
  // The stored arc needs its own index list; sharing the one of arc 3 would lead to freeing it
  // twice along with the region.
  EXPECT_NE(r->arcs[5].pointIdx, r->arcs[3].pointIdx);
  // The point pointers are derived from the index lists, so they are rebuilt before they are read.
  sc::geom::rebuildRegionPointers(r.get());
  EXPECT_EQ(r->arcs[5].points[1], &r->points[5]);
}

TEST(RegionPrint, WritesTheListsInTheirFormat) {
  HeapBalance balance;
  // A right triangle with legs 2 and 1: area 1, perimeter 3 + sqrt(5) = 5.236068. The numbers 7
  // and 3 given to the arc and the polygon do not appear in the dump, which labels them arc_0 and
  // poly_0.
  Region r = buildRegion({{0, 0}, {2, 0}, {0, 1}}, {{{0, 1, 2, 0}, 0, -1, 7}},
                         {{3, {{0, 0}}, {u"img1", u"img2"}}});
  r->names = names({u"img1", u"img2"}).release();
  {
    // The inner block ends this capture before the second one starts below.
    PrintCapture out;
    Yerr_ErrorReport* err = nullptr;
    ymos_PrintRegion(r.get(), &err);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(out.text(),
              "\nRegion names: img1 img2\n"
              "\nRegion bbox: 0.000000 0.000000 2.000000 1.000000\n"
              "\nPoint list (id x y):\n"
              "    0  0.000000  0.000000\n"
              "    1  2.000000  0.000000\n"
              "    2  0.000000  1.000000\n"
              "\nArc list (id fnode tnode lpoly rpoly):\n"
              "    arc_0  0  0  0  -1\n"
              "        points(4): 0 1 2 0\n"
              "\nPolygon list (id area perimeter):\n"
              "    poly_0  1.000000  5.236068\n"
              "         names(2): img1 img2\n"
              "         arcs(1): 0\n"
              "         dirs(1): 0\n");
  }
  // An empty region still prints its list headings. The names line is absent, and the box heading
  // has neither numbers nor a line break of its own.
  Region bare(ymos_RegionInit(nullptr));
  PrintCapture out;
  ymos_PrintRegion(bare.get(), nullptr);
  EXPECT_EQ(out.text(),
            "\nRegion bbox:"
            "\nPoint list (id x y):\n"
            "\nArc list (id fnode tnode lpoly rpoly):\n"
            "\nPolygon list (id area perimeter):\n");
}
