// Boxes, arc length, rectangles and resampling method names.
#include <gtest/gtest.h>

#include <memory>

#include "numeric_fixtures.hpp"
#include "sc_test.hpp"
#include "yirf.h"
#include "ymsc.h"
#include "yvec.h"

using namespace sctest::numtest;

namespace {
using sctest::Bbox;

// These tests check bounding boxes, the length of a line, plain rectangles and the names of
// resampling methods. The helper here compares the four bounds exactly and first demands a
// non-null box; that assertion leaves only the helper, so the calling test goes on. Boxes returned
// by the library are held in owning wrappers, whereas error reports, rectangles and texts are
// released by hand.
void expectBox(const Yvec_Bbox* b, double xmin, double ymin, double xmax, double ymax) {
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->xmin, xmin);
  EXPECT_EQ(b->ymin, ymin);
  EXPECT_EQ(b->xmax, xmax);
  EXPECT_EQ(b->ymax, ymax);
}
}  // namespace

TEST(Box, CreateCopyAndUnion) {
  Bbox b(yvec_BboxCreate(nullptr));
  // A fresh box is inside out, with its minimum above its maximum, so taking the smaller minimum
  // and larger maximum in a union yields the other box unchanged.
  expectBox(b.get(), 1e10, 1e10, -1e10, -1e10);
  *b = {0, 0, 2, 1};
  Bbox c(yvec_BboxCopy(b.get(), nullptr));
  expectBox(c.get(), 0, 0, 2, 1);
  *c = {-1, 0.5, 1, 3};
  Bbox u(yvec_BboxUnionBbox(b.get(), c.get(), nullptr));
  // The bounds are min(0, -1), min(0, 0.5), max(2, 1) and max(1, 3).
  expectBox(u.get(), -1, 0, 2, 3);
  // Union with nothing is a copy; with a fresh box too.
  Bbox one(yvec_BboxUnionBbox(nullptr, c.get(), nullptr));
  expectBox(one.get(), -1, 0.5, 1, 3);
  Bbox fresh(yvec_BboxCreate(nullptr));
  Bbox withFresh(yvec_BboxUnionBbox(fresh.get(), b.get(), nullptr));
  expectBox(withFresh.get(), 0, 0, 2, 1);
  Yerr_ErrorReport* err = nullptr;
  // One missing box is accepted, but with both missing there is nothing to return, so the result
  // is null and a report.
  EXPECT_EQ(yvec_BboxUnionBbox(nullptr, nullptr, &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  yvec_BboxDelete(nullptr);
}

// Touching boxes overlap; their intersection is the degenerate common box.
TEST(Box, TouchingBoxesOverlap) {
  const Yvec_Bbox a{0, 0, 10, 10};
  struct Case {
    const char* name;
    Yvec_Bbox b;
    bool overlap;
    Yvec_Bbox common;
  } cases[] = {
      {"overlapping", {5, 5, 15, 15}, true, {5, 5, 10, 10}},
      {"shared edge", {10, 2, 20, 8}, true, {10, 2, 10, 8}},
      {"shared corner", {10, 10, 20, 20}, true, {10, 10, 10, 10}},
      {"inside", {2, 3, 4, 5}, true, {2, 3, 4, 5}},
      {"disjoint by a hair", {10.000001, 0, 20, 10}, false, {}},
      {"disjoint in y", {0, -5, 10, -0.5}, false, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Yvec_Bbox out{};
    EXPECT_EQ(yvec_BboxOverlapBbox(&a, &c.b, &out, nullptr), c.overlap ? 1 : 0);
    // The answer must not depend on the order of the boxes, and the output box may be left out.
    EXPECT_EQ(yvec_BboxOverlapBbox(&c.b, &a, nullptr, nullptr), c.overlap ? 1 : 0);
    // Boxes that only touch still give a box, of zero width or height; null is kept for disjoint
    // ones.
    Bbox i(yvec_BboxIntersectBbox(&a, &c.b, nullptr));
    if (c.overlap) {
      expectBox(&out, c.common.xmin, c.common.ymin, c.common.xmax, c.common.ymax);
      expectBox(i.get(), c.common.xmin, c.common.ymin, c.common.xmax, c.common.ymax);
    } else {
      EXPECT_EQ(i, nullptr);
    }
  }
  Yerr_ErrorReport* err = nullptr;
  // A missing box returns 0 just as disjoint boxes do, so only the report tells the two apart.
  EXPECT_EQ(yvec_BboxOverlapBbox(&a, nullptr, nullptr, &err), 0);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
}

TEST(Box, LengthOfArcFollowsTheFirstMatrix) {
  Block b(yfga_CoordBlockPtrCreate(2, nullptr));
  // Releasing the matrix hands it to the block, which then owns it.
  b->matrices[0] = points({{0, 0}, {3, 4}, {3, 0}}).release();
  b->matrices[1] = points({{0, 0}, {100, 0}}).release();
  // The segments measure 5 (a 3-4-5 triangle) and 4, giving 9; the 100 of the second matrix is not
  // added.
  EXPECT_DOUBLE_EQ(yvec_LengthOfArc(b.get(), nullptr), 9);
  Yerr_ErrorReport* err = nullptr;
  Block empty(yfga_CoordBlockPtrCreate(1, nullptr));
  // The block has one slot but no matrix in it, so the length is -1, a value no real line can
  // have.
  EXPECT_EQ(yvec_LengthOfArc(empty.get(), &err), -1);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
}

TEST(Rectangle, CreateAndMethodNames) {
  Yirf_Rectangle* r = yirf_RectangleCreate(1, 2, 3, 4);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->xmin, 1);
  EXPECT_EQ(r->ymax, 4);
  yirf_RectangleDestroy(r);
  yirf_RectangleDestroy(nullptr);

  struct {
    int32_t type;
    const char* name;
  } names[] = {{0, "Nearest Neighbor"},
               {1, "Bilinear Interpolation"},
               {2, "Cubic Convolution"},
               {3, "Nearest Neighbor"},
               {-1, "Nearest Neighbor"}};
  for (auto n : names) {
    // Types other than 1 and 2, negative ones included, give the nearest neighbour name. The text
    // belongs to the caller, so each pass frees it.
    Ytxt_Text* m = yirf_ResampleMethodFromInterpolationType(0, -1, n.type);
    EXPECT_EQ(sctest::utf8(m), n.name);
    ymsc_HeapFree(m);
  }
}
