// Segment intersection, crossing and touching tests, point in polygon,
// distances and the rectangle tests.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "geometry_fixtures.hpp"
#include "region_internal.hpp"
#include "ymos_predicates.h"

using namespace sctest::geomtest;

namespace {

// One row of the table below. The points stand in the order the function must return them, and the
// angle is the signed turn from A's direction to B's. Rows with count 0 leave the points empty,
// and their angle is not compared.
struct SegCase {
  const char* what;
  Ymos_Point a1, a2, b1, b2;
  int32_t count;
  std::vector<Ymos_Point> points;
  double angle;
};

// Computed here because M_PI is not part of standard C++.
const double kPi = std::acos(-1.0);

}  // namespace

// The sign of the angle depends on B's direction: with A along +x, B running up gives pi/2 and B
// running down gives -pi/2. In the near-parallel crossing B falls 2e-5 over a run of 10, hence
// -2e-6.
TEST(SegmentIntersect, CrossingsOverlapsAndMisses) {
  const SegCase cases[] = {
      {"perpendicular crossing", {-1, 0}, {1, 0}, {0, -1}, {0, 1}, 1, {{0, 0}}, kPi / 2},
      {"B reversed", {-1, 0}, {1, 0}, {0, 1}, {0, -1}, 1, {{0, 0}}, -kPi / 2},
      {"collinear overlap: A2 in B, then B1 inside A",
       {0, 0},
       {2, 0},
       {1, 0},
       {3, 0},
       2,
       {{2, 0}, {1, 0}},
       0},
      {"collinear, B inside A", {0, 0}, {4, 0}, {1, 0}, {3, 0}, 2, {{1, 0}, {3, 0}}, 0},
      {"parallel one unit apart", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 0, {}, 0},
      {"point on the other segment", {1, 1}, {1, 1}, {0, 0}, {2, 2}, 1, {{1, 1}}, 0},
      {"point off the other segment's line", {1, 1.2}, {1, 1.2}, {0, 0}, {2, 2}, 0, {}, 0},
      {"two equal points", {1, 1}, {1, 1}, {1, 1}, {1, 1}, 1, {{1, 1}}, 0},
      {"boxes apart", {0, 0}, {1, 0}, {2, -1}, {2, 1}, 0, {}, 0},
      {"lines cross outside B", {0, 0}, {4, 4}, {3, 1}, {4, 0}, 0, {}, 0},
      {"T junction at B's start", {0, 0}, {2, 0}, {1, 0}, {1, 1}, 1, {{1, 0}}, kPi / 2},
      {"near-parallel crossing", {0, 0}, {10, 0}, {0, 1e-5}, {10, -1e-5}, 1, {{5, 0}}, -2e-6},
      {"near-parallel within 1e-8: an overlap",
       {0, 0},
       {10, 0},
       {0, 1e-9},
       {10, -1e-9},
       2,
       {{0, 0}, {10, 0}},
       0},
      {"near-parallel, 1e-3 apart", {0, 0}, {10, 0}, {0, 1e-3}, {10, 1e-3 + 1e-9}, 0, {}, 0},
  };
  for (const SegCase& c : cases) {
    // The rows are const while the functions take arrays of pointers to mutable points, so each
    // row is copied into locals first.
    Ymos_Point a1 = c.a1, a2 = c.a2, b1 = c.b1, b2 = c.b2;
    Ymos_Point* segA[2] = {&a1, &a2};
    Ymos_Point* segB[2] = {&b1, &b2};
    Ymos_Point out[2] = {};
    // A value outside the expected angles, so a hit that leaves the angle unwritten fails the
    // comparison below.
    double angle = 99.0;
    // This has to be an ASSERT: a wrong count ends the test before the loop relies on output
    // points that were not produced.
    ASSERT_EQ(ymos_SegmentIntersect(segA, segB, out, &angle, 0.0), c.count) << c.what;
    for (int32_t k = 0; k < c.count; ++k) {
      // Points are compared by position, not as a set. The first overlap row therefore wants (2,
      // 0), the end of A, before (1, 0), the start of B.
      EXPECT_NEAR(out[k].x, c.points[k].x, 1e-12) << c.what;
      EXPECT_NEAR(out[k].y, c.points[k].y, 1e-12) << c.what;
    }
    if (c.count > 0) {
      EXPECT_NEAR(angle, c.angle, 1e-9) << c.what;
    }
    // The yes/no test must agree with the counting one on each row, so an overlap with two points
    // also has to give 1.
    EXPECT_EQ(ymos_SegmentsIntersected(segA, segB, 0.0), c.count > 0 ? 1 : 0) << c.what;
  }
}

TEST(SegmentIntersect, AMeetingAtAnEndPointReturnsThatPointItself) {
  // Large map coordinates: the solved crossing differs from A2 in its last
  // bits, the snap returns A2 exactly.
  Ymos_Point a1{500000.1, 4000000.3}, a2{500123.7, 4000456.9};
  // The same literals as a2, so both ends hold identical doubles and the exact comparisons below
  // are meaningful.
  Ymos_Point b1{500123.7, 4000456.9}, b2{500000.0, 4000999.1};
  Ymos_Point* segA[2] = {&a1, &a2};
  Ymos_Point* segB[2] = {&b1, &b2};
  Ymos_Point out[2];
  double angle = 0.0;
  ASSERT_EQ(ymos_SegmentIntersect(segA, segB, out, &angle, 0.0), 1);
  // Compared with EXPECT_EQ on purpose; a tolerance would also accept the solved crossing that is
  // off in its last bits.
  EXPECT_EQ(out[0].x, a2.x);
  EXPECT_EQ(out[0].y, a2.y);
  // The segments pass the box test only with a tolerance; the crossing itself
  // still has to lie on both.
  Ymos_Point c1{0, 0}, c2{1, 0}, d1{1.05, -1}, d2{1.05, 1};
  Ymos_Point* segC[2] = {&c1, &c2};
  Ymos_Point* segD[2] = {&d1, &d2};
  // D runs at x = 1.05 and C ends at x = 1. The gap of 0.05 is within the tolerance of 0.1, but
  // the lines meet at (1.05, 0), which is not on C, so the result is 0.
  EXPECT_EQ(ymos_SegmentIntersect(segC, segD, out, &angle, 0.1), 0);
  EXPECT_EQ(ymos_SegmentsIntersected(segC, segD, 0.1), 0);
}

// The two predicates part on collinear overlap, which touches but does not cross, and on the row
// with a tolerance. Segments that merely share an end point count for both.
TEST(SegmentTests, CrossAndTouch) {
  // In the last two rows B's line meets A's line at (-0.05, -0.05). Each coordinate is 0.05 short
  // of A's start, and a tolerance of 0.05 is expected to make that a touch, although the straight
  // distance is about 0.071.
  struct Case {
    const char* what;
    Ymos_Point a1, a2, b1, b2;
    double tolerance;
    int32_t cross, touch;
  } cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 0, 1, 1},
      {"B's line crosses A but B stops short of it", {0, 0}, {4, 4}, {3, 1}, {4, 0}, 0, 0, 0},
      {"A stops short of B's line", {3, 1}, {4, 0}, {0, 0}, {4, 4}, 0, 0, 0},
      {"end to end", {0, 0}, {2, 0}, {2, 0}, {3, 1}, 0, 1, 1},
      {"T junction", {0, 0}, {2, 0}, {1, 0}, {1, 1}, 0, 1, 1},
      {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 0, 0, 1},
      {"parallel, apart", {0, 0}, {2, 2}, {1, 0}, {3, 2}, 0, 0, 0},
      {"intervals apart", {0, 0}, {1, 0}, {2, -1}, {2, 1}, 0, 0, 0},
      {"just before A's start", {0, 0}, {2, 2}, {-0.2, 0.1}, {0.1, -0.2}, 0, 0, 0},
      {"just before A's start, within the tolerance",
       {0, 0},
       {2, 2},
       {-0.2, 0.1},
       {0.1, -0.2},
       0.05,
       0,
       1},
  };
  for (const Case& c : cases) {
    // This function takes no tolerance, so the last row must still give 0 here while the touch
    // test gives 1.
    EXPECT_EQ(segmentsCross(c.a1.x, c.a1.y, c.a2.x, c.a2.y, c.b1.x, c.b1.y, c.b2.x, c.b2.y),
              c.cross)
        << c.what;
    EXPECT_EQ(segmentsTouch(&c.a1, &c.a2, &c.b1, &c.b2, c.tolerance), c.touch) << c.what;
  }
}

TEST(PointInPolygon, BoundaryCountsForTheInclusiveTestOnly) {
  // Declared before the region, so it is destroyed after it and its scope spans the region's whole
  // life.
  HeapBalance balance;
  // A 4 x 4 square with a 2 x 2 hole from (1, 1) to (3, 3).
  Region r = ringRegion({square(0, 0, 4), square(1, 1, 2)});
  ASSERT_NE(r, nullptr);
  // The two expected values differ just for points on an edge or vertex, of the outer ring or of
  // the hole: inclusive gives 1 there and proper gives 0.
  struct Case {
    const char* what;
    Ymos_Point p;
    int32_t inclusive, proper;
  } cases[] = {
      {"inside the ring", {0.5, 0.5}, 1, 1},
      {"inside the ring, right", {3.5, 2}, 1, 1},
      {"in the hole", {2, 2}, 0, 0},
      {"outer vertex", {0, 0}, 1, 0},
      {"box corner vertex", {4, 4}, 1, 0},
      {"horizontal outer edge", {2, 0}, 1, 0},
      {"vertical outer edge", {0, 2}, 1, 0},
      {"vertical hole edge", {1, 2}, 1, 0},
      {"horizontal hole edge", {2, 3}, 1, 0},
      {"outside", {5, 5}, 0, 0},
      {"outside, beside the box", {-1, 2}, 0, 0},
  };
  // The first pass runs with the polygon's stored box and the second without one, so the box may
  // speed up an answer but must not change it.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      EXPECT_EQ(ymos_PointInsidePoly(&c.p, &r->polygons[0]), c.inclusive) << c.what << " " << pass;
      EXPECT_EQ(ymos_PointInsidePolyProper(&c.p, &r->polygons[0]), c.proper)
          << c.what << " " << pass;
    }
    // The same answers for a polygon whose box was never computed.
    yvec_BboxDelete(r->polygons[0].bbox);
    // Without this reset the second pass would read a freed box, and the delete above would free
    // it a second time.
    r->polygons[0].bbox = nullptr;
  }
  // A zeroed polygon has no arcs and therefore no inside. Even the inclusive test must answer 0
  // for it, as it does for a null polygon.
  Ymos_Polygon none{};
  const Ymos_Point p{0, 0};
  EXPECT_EQ(ymos_PointInsidePoly(&p, &none), 0);
  EXPECT_EQ(ymos_PointInsidePoly(&p, nullptr), 0);
}

// Every vertex and every edge midpoint of a polygon without horizontal or
// vertical edges lies on its boundary, whichever way its neighbours run: the
// top (a vertex above both neighbours), the bottom, the far left and right,
// and a notch's apex (above both neighbours, the polygon above it).
TEST(PointInPolygon, VerticesAndEdgeMidpointsAreOnTheBoundary) {
  HeapBalance balance;
  // A diamond with a notch cut up from its bottom: left, the two feet of the
  // notch, its apex, right, top.
  Region r = ringRegion({{{0, 4}, {2, 0}, {4, 2}, {6, 0}, {8, 4}, {4, 8}}});
  ASSERT_NE(r, nullptr);
  // The level y = 1 meets the outline at x = 1.5, 3, 5 and 6.5, so (1, 1) is outside and (4, 1) is
  // in the notch. At y = 2.5 only the two outer edges remain, at 0.75 and 7.25, and (4, 2.5) is
  // inside. The midpoints have whole coordinates, so they lie exactly on their edges.
  struct Case {
    const char* what;
    Ymos_Point p;
    int32_t inclusive, proper;
  } cases[] = {
      {"top vertex", {4, 8}, 1, 0},
      {"bottom vertex (a foot)", {2, 0}, 1, 0},
      {"left vertex", {0, 4}, 1, 0},
      {"right vertex", {8, 4}, 1, 0},
      {"concave vertex (the apex)", {4, 2}, 1, 0},
      {"midpoint, left to foot", {1, 2}, 1, 0},
      {"midpoint, foot to apex", {3, 1}, 1, 0},
      {"midpoint, apex to foot", {5, 1}, 1, 0},
      {"midpoint, foot to right", {7, 2}, 1, 0},
      {"midpoint, right to top", {6, 6}, 1, 0},
      {"midpoint, top to left", {2, 6}, 1, 0},
      {"inside", {4, 5}, 1, 1},
      {"inside, just above the apex", {4, 2.5}, 1, 1},
      {"in the notch", {4, 1}, 0, 0},
      {"outside, level with the top", {3, 8}, 0, 0},
      {"outside, level with the notch", {1, 1}, 0, 0},
  };
  // As in the test above, the second pass repeats the rows with the box removed.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      EXPECT_EQ(ymos_PointInsidePoly(&c.p, &r->polygons[0]), c.inclusive) << c.what << " " << pass;
      EXPECT_EQ(ymos_PointInsidePolyProper(&c.p, &r->polygons[0]), c.proper)
          << c.what << " " << pass;
    }
    yvec_BboxDelete(r->polygons[0].bbox);
    r->polygons[0].bbox = nullptr;
  }
}

TEST(Distances, ToASegment) {
  // The factors sx and sy divide the offsets before the distance is taken. With 3 and 2, the
  // offset (3, 4) becomes (1, 2) and the distance sqrt(5). The nearest point stays in unscaled
  // coordinates.
  struct Case {
    const char* what;
    Ymos_Point p, a, b;
    double sx, sy;
    Ymos_Point nearest;
    double distance;
  } cases[] = {
      {"foot on a flat segment", {1, 3}, {0, 0}, {4, 0}, 1, 1, {1, 0}, 3},
      {"beyond the end", {6, 3}, {0, 0}, {4, 0}, 1, 1, {4, 0}, std::sqrt(13.0)},
      {"before the start", {-1, -1}, {0, 0}, {4, 0}, 1, 1, {0, 0}, std::sqrt(2.0)},
      {"foot on a steep segment", {2, 1}, {0, 0}, {0, 4}, 1, 1, {0, 1}, 2},
      {"diagonal", {0, 2}, {0, 0}, {2, 2}, 1, 1, {1, 1}, std::sqrt(2.0)},
      {"zero-length segment", {4, 5}, {1, 1}, {1, 1}, 1, 1, {1, 1}, 5},
      {"x scaled by 2", {2, 1}, {0, 0}, {0, 4}, 2, 1, {0, 1}, 1},
      {"both scaled", {3, 4}, {0, 0}, {0, 0}, 3, 2, {0, 0}, std::sqrt(5.0)},
  };
  for (const Case& c : cases) {
    // No row expects -99, so a nearest point that is never written shows up as a failure.
    Ymos_Point nearest{-99, -99};
    EXPECT_NEAR(ymos_DistanceBetwnPtAndSeg(&c.p, &c.a, &c.b, &nearest, c.sx, c.sy), c.distance,
                1e-12)
        << c.what;
    EXPECT_NEAR(nearest.x, c.nearest.x, 1e-12) << c.what;
    EXPECT_NEAR(nearest.y, c.nearest.y, 1e-12) << c.what;
    // The nearest point is optional; passing null must leave the distance unchanged.
    EXPECT_NEAR(ymos_DistanceBetwnPtAndSeg(&c.p, &c.a, &c.b, nullptr, c.sx, c.sy), c.distance,
                1e-12)
        << c.what;
  }
}

TEST(Distances, ToAPolygonHolesIncluded) {
  HeapBalance balance;
  Region r = ringRegion({square(0, 0, 4), square(1, 1, 2)});
  // The centre lies in the hole, 1 away from each of its four sides and 2 away from the outer
  // ring. A result of 1 therefore shows that hole edges are measured and that being within the
  // outer ring does not yield 0.
  const Ymos_Point centre{2, 2};
  Ymos_Point nearest{};
  EXPECT_DOUBLE_EQ(ymos_DistanceBetwnPtAndPolygon(&centre, &r->polygons[0], &nearest, 1, 1), 1.0);
  EXPECT_DOUBLE_EQ(nearest.x, 2.0);  // the first hole segment that gives the minimum
  EXPECT_DOUBLE_EQ(nearest.y, 1.0);
  // Level with the top edge, so the nearest point is the corner (4, 4), 3 units to the left.
  const Ymos_Point outside{7, 4};
  EXPECT_DOUBLE_EQ(ymos_DistanceBetwnPtAndPolygon(&outside, &r->polygons[0], &nearest, 1, 1), 3.0);
  EXPECT_DOUBLE_EQ(nearest.x, 4.0);
  Ymos_Polygon none{};
  // A real distance cannot be negative, so -1 marks a polygon that has no segments to measure.
  EXPECT_DOUBLE_EQ(ymos_DistanceBetwnPtAndPolygon(&centre, &none, &nearest, 1, 1), -1.0);
}

TEST(Distances, ShortestSquaredDistanceToAPolyline) {
  // In the first row the line runs through the query point itself, yet the expected value is 0.05
  // squared, from the first point. In the row with the skipped foot, (-3, 4) projects to x = -3,
  // before the segment, so the vertex (0, 0) decides: 9 + 16 = 25.
  struct Case {
    const char* what;
    Pts line;
    Ymos_Point p;
    double distSq;
  } cases[] = {
      {"first point close: returned at once although the line passes closer",
       {{0, 0.05}, {0, -5}},
       {0, 0},
       0.0025},
      {"perpendicular foot", {{0, 0}, {10, 0}}, {5, 2}, 4},
      {"beyond the last point", {{0, 0}, {10, 0}}, {12, 0}, 4},
      {"foot before the segment: skipped", {{0, 0}, {10, 0}, {10, 10}}, {-3, 4}, 25},
      {"the nearest of several segments", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {5, 9}, 1},
      {"repeated points", {{0, 0}, {0, 0}, {10, 0}}, {5, 3}, 9},
      {"one point", {{1, 1}}, {4, 5}, 25},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(
        shortestDistSq(c.line.data(), static_cast<int32_t>(c.line.size()), c.p.x, c.p.y), c.distSq)
        << c.what;
  // With no points there is no candidate, and the largest double is returned, which loses against
  // any real distance when a minimum is taken.
  EXPECT_EQ(shortestDistSq(nullptr, 0, 0, 0), DBL_MAX);
}

TEST(Rectangles, BoxesAndArcs) {
  // The rectangle lists both x limits before both y limits, whereas the boxes on the next line are
  // written as xmin, ymin, xmax, ymax. Mixing up the two orders gives a different shape.
  const double rect[4] = {0, 2, 0, 2};  // xmin, xmax, ymin, ymax
  const Yvec_Bbox overlapping{1, 1, 3, 3}, sharingAnEdge{2, 0, 4, 2}, inside{0.5, 0.5, 1, 1};
  EXPECT_EQ(ymos_RectProperIntersectWithBbox(rect, &overlapping), 1);
  // The shapes meet along x = 2 but share no area, which a proper intersection requires.
  EXPECT_EQ(ymos_RectProperIntersectWithBbox(rect, &sharingAnEdge), 0);
  EXPECT_EQ(ymos_RectProperIntersectWithBbox(rect, &inside), 1);
  EXPECT_EQ(ymos_RectProperIntersectWithBbox(rect, nullptr), 0);

  HeapBalance balance;
  const double big[4] = {0, 10, 0, 10};
  // Contact with the border alone is no hit, as for the line along x = 0 or the one that reaches
  // just the corner (0, 10). A line wholly inside crosses no side and must still count.
  struct Case {
    const char* what;
    Pts points;
    int32_t hit;
  } cases[] = {
      {"crossing", {{-5, 5}, {15, 5}}, 1},
      {"outside", {{20, 20}, {30, 30}}, 0},
      {"wholly inside", {{2, 2}, {3, 3}, {2, 3}}, 1},
      {"along an edge", {{0, 2}, {0, 8}}, 0},
      {"touching a corner from outside", {{-5, 5}, {0, 10}, {-5, 15}}, 0},
      {"one end inside", {{5, 5}, {20, 5}}, 1},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> idx;
    for (size_t i = 0; i < c.points.size(); ++i) idx.push_back(static_cast<int32_t>(i));
    // The indices run 0 to n - 1 once, giving an open arc through the points in order. The polygon
    // list is empty since the arc alone is tested.
    Region r = buildRegion(c.points, {{idx, 0, -1}}, {});
    EXPECT_EQ(ymos_RectProperIntersectWithArc(big, &r->arcs[0]), c.hit) << c.what;
  }
  EXPECT_EQ(ymos_RectProperIntersectWithArc(big, nullptr), 0);
}

TEST(Rectangles, PolygonsAndRegions) {
  HeapBalance balance;
  const double rect[4] = {0, 10, 0, 10};
  // The first two rows have no crossing edges, so the answer has to come from one shape containing
  // the other.
  struct Case {
    const char* what;
    Pts ring;
    int32_t hit;
  } cases[] = {
      {"polygon wholly inside the rectangle", square(2, 2, 1), 1},
      {"rectangle inside the polygon", square(-5, -5, 20), 1},
      {"apart", square(20, 20, 10), 0},
      {"sharing an edge only", square(10, 0, 10), 0},
      {"over a corner", square(8, 8, 4), 1},
  };
  for (const Case& c : cases) {
    Region r = ringRegion({c.ring});
    ASSERT_NE(r, nullptr) << c.what;
    // The error pointer starts out non-null to show that a successful call resets it. The second
    // pointer keeps the old report reachable, because the test still has to delete it once the
    // calls have cleared err.
    Yerr_ErrorReport* stale = yerr_CreateErrorReport(u"old", 1, 2, nullptr, u"x", nullptr);
    Yerr_ErrorReport* err = stale;
    EXPECT_EQ(ymos_RectProperIntersectWithPolygon(rect, &r->polygons[0], &err), c.hit) << c.what;
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(ymos_RectProperIntersectWithRegion(rect, r.get(), &err), c.hit) << c.what;
    yerr_DeleteErrorReport(stale);
    // Without boxes the answers stay.
    yvec_BboxDelete(r->polygons[0].bbox);
    r->polygons[0].bbox = nullptr;
    yvec_BboxDelete(r->bbox);
    r->bbox = nullptr;
    EXPECT_EQ(ymos_RectProperIntersectWithPolygon(rect, &r->polygons[0], nullptr), c.hit) << c.what;
    EXPECT_EQ(ymos_RectProperIntersectWithRegion(rect, r.get(), nullptr), c.hit) << c.what;
  }

  // A region whose small polygon lies inside the rectangle and whose other
  // polygon is far away: the block must be processed.
  Region near = ringRegion({square(2, 2, 1)});
  Region far = ringRegion({square(50, 50, 10)});
  // The far region goes first, so its polygon precedes the near one in the merged list, and a
  // search that gave up after the first polygon would miss the hit.
  Region both(ymos_RegionMerge(far.get(), near.get(), nullptr));
  EXPECT_EQ(ymos_RectProperIntersectWithRegion(rect, both.get(), nullptr), 1);

  // The rectangle in a hole does not meet the polygon; over the ring it does.
  Region holed = ringRegion({square(0, 0, 10), square(2, 2, 6)});
  const double inHole[4] = {3, 7, 3, 7};
  const double overRing[4] = {1, 3, 1, 3};
  const double overCorner[4] = {9, 12, 9, 12};
  // Here xmin is 7 and xmax is 3, so the rectangle contains no point.
  const double inverted[4] = {7, 3, 3, 7};
  EXPECT_EQ(ymos_RectProperIntersectWithRegion(inHole, holed.get(), nullptr), 0);
  EXPECT_EQ(ymos_RectProperIntersectWithPolygon(inHole, &holed->polygons[0], nullptr), 0);
  EXPECT_EQ(ymos_RectProperIntersectWithRegion(overRing, holed.get(), nullptr), 1);
  EXPECT_EQ(ymos_RectProperIntersectWithRegion(overCorner, holed.get(), nullptr), 1);
  EXPECT_EQ(ymos_RectProperIntersectWithRegion(inverted, holed.get(), nullptr), 0);
  EXPECT_EQ(ymos_RectProperIntersectWithPolygon(inverted, &holed->polygons[0], nullptr), 0);
  EXPECT_EQ(ymos_RectProperIntersectWithRegion(rect, nullptr, nullptr), 0);
}
