// Coordinate blocks to regions and back, coordinate-block arrays, polylines
// and their growable array.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry_fixtures.hpp"

using namespace sctest::geomtest;
using sctest::message;

namespace {

// The size check is an ASSERT, which returns from this helper only: it keeps the loop from
// indexing past a shorter result, but the calling test still runs on. Points are compared index by
// index, so the start point and the direction of a ring count as well as its shape.
void expectPoints(const Pts& got, const Pts& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << "point " << i;
    EXPECT_DOUBLE_EQ(got[i].y, want[i].y) << "point " << i;
  }
}

// An arc holds pointers to its points, so each one is dereferenced into a plain copy. The closing
// point of a ring is kept: a square gives five points here, where a block's matrix gives four.
Pts arcPoints(const Ymos_Arc& arc) {
  Pts out;
  for (int32_t k = 0; k < arc.npoints; ++k) out.push_back(*arc.points[k]);
  return out;
}

}  // namespace

TEST(BlockToRegion, RingsBecomeOneClosedArcEachWithOrientedDirections) {
  // Keep this as the first local. Locals are destroyed in reverse order, so the owners declared
  // below release their regions and blocks before this object's destructor runs.
  HeapBalance balance;
  const Pts ccw = {{0, 0}, {4, 0}, {0, 3}};
  const Pts cw = {{0, 0}, {0, 3}, {4, 0}};
  // Walking (0,0), (4,0), (0,3) keeps the inside on the left, so polygon 0 is lpoly, the outside
  // (-1) is rpoly and the direction code is 0. The reversed ring swaps the two sides and takes
  // code 1.
  struct Case {
    Pts ring;
    int32_t dir, lpoly, rpoly;
  } cases[] = {{ccw, 0, 0, -1}, {cw, 1, -1, 0}};
  for (const Case& c : cases) {
    Region r = ringRegion({c.ring}, {u"img"});
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->npolygons, 1);
    ASSERT_EQ(r->narcs, 1);
    // Three stored points serve four arc entries, because the closing entry repeats the first
    // index instead of adding a point.
    EXPECT_EQ(r->npoints, 3);
    const Ymos_Arc& arc = r->arcs[0];
    EXPECT_EQ(arc.npoints, 4);
    EXPECT_EQ(arc.pointIdx[3], arc.pointIdx[0]);
    EXPECT_EQ(arc.fnode, arc.tnode);
    EXPECT_EQ(arc.id, 0);
    EXPECT_EQ(arc.lpoly, c.lpoly);
    EXPECT_EQ(arc.rpoly, c.rpoly);
    // The sides are 4, 5 and 3, which gives 12; the area below is 4 * 3 / 2 = 6.
    EXPECT_DOUBLE_EQ(arc.length, 12.0);
    const Ymos_Polygon& p = r->polygons[0];
    EXPECT_EQ(p.dirs[0], c.dir);
    EXPECT_DOUBLE_EQ(p.area, 6.0);
    EXPECT_DOUBLE_EQ(p.perimeter, 12.0);
    EXPECT_EQ(namesOf(p.names), std::vector<std::string>{"img"});
    EXPECT_EQ(namesOf(r->names), std::vector<std::string>{"img"});
    ASSERT_NE(r->bbox, nullptr);
    // The region's box must be a separate object from its polygon's box, even though both cover
    // the same single ring.
    EXPECT_NE(r->bbox, p.bbox);
    EXPECT_DOUBLE_EQ(r->bbox->xmax, 4.0);
    EXPECT_DOUBLE_EQ(r->bbox->ymax, 3.0);
  }
}

TEST(BlockToRegion, HolesTakeHoleCodesWhateverTheirOrientation) {
  HeapBalance balance;
  const Pts outer = square(0, 0, 10);
  const Pts holeCcw = square(2, 2, 2);
  const Pts holeCw = {{6, 6}, {6, 8}, {8, 8}, {8, 6}};
  Region r = ringRegion({outer, holeCcw, holeCw});
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->narcs, 3);
  const Ymos_Polygon& p = r->polygons[0];
  ASSERT_EQ(p.narcs, 3);
  // Bit 2 marks a hole and bit 1 an arc walked backward. The first hole is stored
  // counter-clockwise and has to be walked clockwise, hence 2 + 1 = 3; the second is clockwise
  // already, hence 2.
  EXPECT_EQ((std::vector<int32_t>{p.dirs[0], p.dirs[1], p.dirs[2]}),
            (std::vector<int32_t>{0, 3, 2}));
  // The sides follow the stored direction of the arc, not the direction code's walk: left of a
  // counter-clockwise hole is the gap (-1) and right of it is the polygon. The clockwise hole has
  // them the other way round.
  EXPECT_EQ(r->arcs[1].lpoly, -1);
  EXPECT_EQ(r->arcs[1].rpoly, 0);
  EXPECT_EQ(r->arcs[2].lpoly, 0);
  EXPECT_EQ(r->arcs[2].rpoly, -1);
  EXPECT_EQ(r->arcs[2].id, 2);
  EXPECT_DOUBLE_EQ(p.area, 100.0 - 4.0 - 4.0);
  // Three rings of four corners each; no closing point is stored twice.
  EXPECT_EQ(r->npoints, 12);
}

// A null result has two meanings here, told apart only by err: a report for input that is refused,
// none for input that is accepted but encloses nothing.
TEST(BlockToRegion, BadOrDegenerateBlocks) {
  HeapBalance balance;
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_SingleCoordBlockToRegion(nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input block");
  yerr_DeleteErrorReport(err);
  // Two points cannot form a ring, so this is refused as invalid rather than cleaned down to
  // nothing.
  Block two = block({{{0, 0}, {1, 1}}});
  EXPECT_EQ(ymos_SingleCoordBlockToRegion(two.get(), nullptr, &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input block");
  yerr_DeleteErrorReport(err);
  Block empty(yfga_CoordBlockPtrCreate(0, nullptr));
  EXPECT_EQ(ymos_SingleCoordBlockToRegion(empty.get(), nullptr, &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input block");
  yerr_DeleteErrorReport(err);

  // Valid data that cleans down to nothing: null without a report.
  Block collinear = block({{{0, 0}, {1, 0}, {2, 0}}});
  EXPECT_EQ(ymos_SingleCoordBlockToRegion(collinear.get(), nullptr, &err), nullptr);
  EXPECT_EQ(err, nullptr);
  // A hole that cleans down to nothing is dropped; the outer ring stays.
  Block thinHole = block({square(0, 0, 4), {{1, 1}, {2, 1}, {3, 1}}});
  // The points (1,1), (2,1), (3,1) lie on one line and enclose no area, so only the outer arc is
  // left and the area is the full 4 * 4 = 16.
  Region r(ymos_SingleCoordBlockToRegion(thinHole.get(), nullptr, &err));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->narcs, 1);
  EXPECT_DOUBLE_EQ(r->polygons[0].area, 16.0);
}

TEST(PolygonToBlock, RoundTripKeepsTheRingsAndTheirOrder) {
  HeapBalance balance;
  Region r = ringRegion({square(0, 0, 10), square(2, 2, 2), {{6, 6}, {6, 8}, {8, 8}, {8, 6}}});
  ASSERT_NE(r, nullptr);
  Yerr_ErrorReport* err = nullptr;
  Block b(ymos_PolygonToCoordinateBlock(&r->polygons[0], &err));
  ASSERT_NE(b, nullptr) << sctest::chain(err);
  // One matrix per ring, outer ring first, each with its four corners and no closing point.
  ASSERT_EQ(b->count, 3);
  expectPoints(matrixPoints(b->matrices[0]), square(0, 0, 10));
  // The counter-clockwise hole is walked backward (clockwise).
  expectPoints(matrixPoints(b->matrices[1]), {{2, 2}, {2, 4}, {4, 4}, {4, 2}});
  expectPoints(matrixPoints(b->matrices[2]), {{6, 6}, {6, 8}, {8, 8}, {8, 6}});

  Region back(ymos_SingleCoordBlockToRegion(b.get(), nullptr, &err));
  ASSERT_NE(back, nullptr);
  // The first hole comes back clockwise while r still stores it counter-clockwise, so this
  // comparison has to accept arcs that differ in direction but bound the same area.
  EXPECT_EQ(ymos_RegionsSame(back.get(), r.get(), 1e-12), 1);
  EXPECT_DOUBLE_EQ(back->polygons[0].area, r->polygons[0].area);

  // A hole made of two arcs stays one matrix.
  Region split = buildRegion({{0, 0}, {6, 0}, {6, 6}, {0, 6}, {2, 2}, {2, 4}, {4, 4}, {4, 2}},
                             {{{0, 1, 2, 3, 0}, 0, -1}, {{4, 5, 6}, 0, -1}, {{6, 7, 4}, 0, -1}},
                             {{0, {{0, 0}, {1, 2}, {2, 2}}}});
  // The hole's arcs run through points 4, 5, 6 and then 6, 7, 4. Joining them must drop the
  // repeated point 6 and the closing point 4, which leaves four points.
  Block sb(ymos_PolygonToCoordinateBlock(&split->polygons[0], &err));
  ASSERT_NE(sb, nullptr);
  ASSERT_EQ(sb->count, 2);
  expectPoints(matrixPoints(sb->matrices[1]), {{2, 2}, {2, 4}, {4, 4}, {4, 2}});

  // Value-initialised, so it has no arcs and its pointers are null.
  Ymos_Polygon none{};
  EXPECT_EQ(ymos_PolygonToCoordinateBlock(&none, &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input polygon");
  yerr_DeleteErrorReport(err);
}

TEST(PolygonToBlock, RegionGivesOneNamedBlockPerPolygon) {
  HeapBalance balance;
  Region r = threeSquares();
  Yerr_ErrorReport* err = nullptr;
  Ymos_CoordinateBlockArray* a = ymos_RegionToCoordinateBlocks(r.get(), &err);
  ASSERT_NE(a, nullptr) << sctest::chain(err);
  ASSERT_EQ(a->count, 3);
  EXPECT_EQ(namesOf(a->names[1]), (std::vector<std::string>{"a", "b"}));
  // The expected ring starts at (1,1) and not at the lowest corner; the start point is part of
  // what is checked.
  expectPoints(matrixPoints(a->blocks[0]->matrices[0]), {{1, 1}, {0, 1}, {0, 0}, {1, 0}});
  expectPoints(matrixPoints(a->blocks[2]->matrices[0]), {{2, 0}, {3, 0}, {3, 1}, {2, 1}});
  ymos_CoordinateBlockArrayDelete(a, &err);
  EXPECT_EQ(err, nullptr);
  ymos_CoordinateBlockArrayDelete(nullptr, nullptr);

  Region empty(ymos_RegionInit(nullptr));
  EXPECT_EQ(ymos_RegionToCoordinateBlocks(empty.get(), &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input region");
  yerr_DeleteErrorReport(err);
  // An array of blocks needs at least one entry, unlike the polyline array further down, which may
  // be created with a count of 0.
  EXPECT_EQ(ymos_CoordinateBlockArrayCreate(0, &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input count");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ymos_CoordinateBlockArrayCreate(-1, nullptr), nullptr);
}

TEST(PolygonToRegion, KeepsTheOuterRingOnly) {
  HeapBalance balance;
  Region holed = ringRegion({square(0, 0, 4), square(1, 1, 2)}, {u"x"});
  Yerr_ErrorReport* err = nullptr;
  Region outer(ymos_PolygonToRegion(&holed->polygons[0], &err));
  ASSERT_NE(outer, nullptr) << sctest::chain(err);
  EXPECT_EQ(outer->narcs, 1);
  // 16 is the whole 4 x 4 square; had the 2 x 2 hole been kept, the area would be 12.
  EXPECT_DOUBLE_EQ(outer->polygons[0].area, 16.0);
  EXPECT_EQ(namesOf(outer->polygons[0].names), std::vector<std::string>{"x"});

  // The middle square's outer ring uses a backward arc.
  Region squares = threeSquares();
  Region middle(ymos_PolygonToRegion(&squares->polygons[1], &err));
  ASSERT_NE(middle, nullptr);
  // The new arc holds the points in the order the polygon walks them, counter-clockwise, and ends
  // on its first point again.
  expectPoints(arcPoints(middle->arcs[0]), {{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0}});

  Ymos_Polygon none{};
  EXPECT_EQ(ymos_PolygonToRegion(&none, &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input polyline");
  yerr_DeleteErrorReport(err);
}

TEST(Polylines, BlockToPolylineCleansThePointsAndCopiesTheNames) {
  HeapBalance balance;
  // A repeated point and a collinear point are dropped.
  Block b = block({{{0, 0}, {0, 0}, {1, 0}, {2, 0}, {2, 3}}});
  Names left = names({u"l"});
  Yerr_ErrorReport* err = nullptr;
  Ymos_Polyline* line = ymos_CoordinateBlockToPolyline(b.get(), left.get(), nullptr, &err);
  ASSERT_NE(line, nullptr) << sctest::chain(err);
  // Five points become three: the second (0,0) repeats the first, and (1,0) lies on the straight
  // run from (0,0) to (2,0).
  expectPoints(Pts(line->points, line->points + line->npoints), {{0, 0}, {2, 0}, {2, 3}});
  EXPECT_EQ(namesOf(line->leftNames), std::vector<std::string>{"l"});
  // The caller keeps its own list, which left releases at the end of the test. The line needs a
  // separate one, or the same list would be freed twice.
  EXPECT_NE(line->leftNames, left.get());
  EXPECT_EQ(line->rightNames, nullptr);
  EXPECT_EQ(line->polygonIndex, 0);

  Block back(ymos_PolylineToCoordinateBlock(line, &err));
  ASSERT_NE(back, nullptr);
  expectPoints(matrixPoints(back->matrices[0]), {{0, 0}, {2, 0}, {2, 3}});
  ymos_PolylineFree(line);
  ymos_PolylineFree(nullptr);

  EXPECT_EQ(ymos_CoordinateBlockToPolyline(nullptr, nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input data block");
  yerr_DeleteErrorReport(err);
  Ymos_Polyline empty{};
  EXPECT_EQ(ymos_PolylineToCoordinateBlock(&empty, &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input polyline");
  yerr_DeleteErrorReport(err);
}

TEST(Polylines, ArraysConvertBothWaysAndStopAtABadBlock) {
  HeapBalance balance;
  Yerr_ErrorReport* err = nullptr;
  Ymos_CoordinateBlockArray* blocks = ymos_CoordinateBlockArrayCreate(2, &err);
  ASSERT_NE(blocks, nullptr);
  // release() hands the block to the array, which frees it when deleted. Without it the temporary
  // owner would delete the block at the end of this statement and leave a dangling pointer.
  blocks->blocks[0] = block({{{0, 0}, {1, 1}}}).release();
  blocks->blocks[1] = block({{{5, 5}, {6, 5}, {6, 7}}}).release();
  blocks->names[0] = names({u"ignored"}).release();
  Ymos_PolylinePtr* lines = ymos_CoordinateBlocksToPolylinePtr(blocks, &err);
  ASSERT_NE(lines, nullptr) << sctest::chain(err);
  ASSERT_EQ(lines->count, 2);
  EXPECT_EQ(lines->data[0].npoints, 2);
  EXPECT_EQ(lines->data[1].npoints, 3);
  // The names set on block 0 are not carried over to the line.
  EXPECT_EQ(lines->data[0].leftNames, nullptr);

  Ymos_CoordinateBlockArray* again = ymos_PolylinePtrToCoordinateBlocks(lines, &err);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->count, 2);
  EXPECT_EQ(again->names[0], nullptr);
  expectPoints(matrixPoints(again->blocks[1]->matrices[0]), {{5, 5}, {6, 5}, {6, 7}});
  ymos_CoordinateBlockArrayDelete(again, nullptr);
  ymos_PolylinePtrFree(lines);

  // A block without columns stops the conversion with its report.
  yfga_CoordBlockDelete(blocks->blocks[1], nullptr);
  // The old block is deleted before its slot is overwritten, since nothing else points to it. The
  // array owns the replacement in the same way.
  blocks->blocks[1] = yfga_CoordBlockPtrCreate(1, nullptr);
  blocks->blocks[1]->matrices[0] =
      ygda_BaseDataCreate(2, 0, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  // Block 0 could still be converted, but the result is all or nothing: the caller gets no partial
  // list to free.
  EXPECT_EQ(ymos_CoordinateBlocksToPolylinePtr(blocks, &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input data block");
  yerr_DeleteErrorReport(err);
  ymos_CoordinateBlockArrayDelete(blocks, nullptr);

  EXPECT_EQ(ymos_CoordinateBlocksToPolylinePtr(nullptr, &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input blockarray");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ymos_PolylinePtrToCoordinateBlocks(nullptr, &err), nullptr);
  EXPECT_EQ(message(err), "Invalid input line list");
  yerr_DeleteErrorReport(err);
}

TEST(PolylineArray, GrowsKeepingRecordsAndZeroingNewOnes) {
  HeapBalance balance;
  Yerr_ErrorReport* err = nullptr;
  // Passing null makes a new array; passing an existing one resizes it and returns the same
  // pointer, as the calls below expect.
  Ymos_PolylinePtr* a = ymos_PolylinePtrCreate(0, nullptr, &err);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(ymos_PolylinePtrCreate(1, a, &err), a);
  a->data[0].npoints = 1;
  // The points come from the ymsc heap because the array takes them over and frees them with the
  // record.
  a->data[0].points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(1, sizeof(Ymos_Point)));
  a->data[0].leftNames = names({u"l"}).release();
  EXPECT_EQ(ymos_PolylinePtrCreate(3, a, &err), a);
  ASSERT_EQ(a->count, 3);
  EXPECT_EQ(a->data[0].npoints, 1);
  EXPECT_EQ(a->data[2].npoints, 0);
  EXPECT_EQ(a->data[2].points, nullptr);
  // Shrinking frees the records it drops.
  a->data[2].points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(4, sizeof(Ymos_Point)));
  // Going from three records to one drops records 1 and 2, including the four points just attached
  // to record 2.
  EXPECT_EQ(ymos_PolylinePtrCreate(1, a, &err), a);
  EXPECT_EQ(a->count, 1);
  ymos_PolylinePtrFree(a);
  ymos_PolylinePtrFree(nullptr);
}

TEST(PolylineArray, FailedGrowthLeavesCountAndDataAsTheyWere) {
  HeapBalance balance;
  Ymos_PolylinePtr* a = ymos_PolylinePtrCreate(2, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 2);
  Ymos_Polyline* before = a->data;
  Yerr_ErrorReport* err = nullptr;
  // With 1, the first heap request of the next call fails. Setting it back to 0 straight
  // afterwards keeps the failure away from later requests.
  ymsc_TestFailAfter(1);
  // The array itself is returned even on failure, so a caller has to look at err, or at count, to
  // learn that it did not grow.
  EXPECT_EQ(ymos_PolylinePtrCreate(5, a, &err), a);
  ymsc_TestFailAfter(0);
  EXPECT_EQ(message(err), "Error allocating plPtr->data");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(a->count, 2);
  EXPECT_EQ(a->data, before);
  ymos_PolylinePtrFree(a);

  // A fresh array whose records cannot be allocated comes back empty.
  ymsc_TestFailAfter(2);
  // The first request, for the array itself, succeeds and the second, for its records, fails. The
  // result is therefore not null and still has to be freed.
  Ymos_PolylinePtr* fresh = ymos_PolylinePtrCreate(4, nullptr, &err);
  ymsc_TestFailAfter(0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->count, 0);
  EXPECT_EQ(fresh->data, nullptr);
  EXPECT_EQ(message(err), "Error allocating plPtr->data");
  yerr_DeleteErrorReport(err);
  ymos_PolylinePtrFree(fresh);
}
