// Union and intersection of small hand-worked regions: exact points, arcs,
// polygon ids, order, names and areas.
#include <functional>

#include <gtest/gtest.h>

#include <ostream>

#include "overlay_fixtures.hpp"
#include "overlay_internal.hpp"
#include "ymos_clip.h"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymsc.h"

using namespace sctest::ovt;

namespace {

using Names_ = std::vector<std::string>;

struct PolyExpect {
  int32_t id;
  Names_ names;
  double area;
};

void expectPolygons(const Ymos_Region* r, const std::vector<PolyExpect>& want) {
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->npolygons, static_cast<int32_t>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(label("polygon ", i));
    EXPECT_EQ(r->polygons[i].id, want[i].id);
    EXPECT_EQ(namesOf(r->polygons[i].names), want[i].names);
    EXPECT_NEAR(r->polygons[i].area, want[i].area, 1e-9);
  }
}

bool hasPoint(const Ymos_Region* r, double x, double y, double tol = 1e-9) {
  for (int32_t i = 0; i < r->npoints; ++i)
    if (std::fabs(r->points[i].x - x) < tol && std::fabs(r->points[i].y - y) < tol) return true;
  return false;
}

int32_t countPointsAt(const Ymos_Region* r, double x, double y) {
  int32_t n = 0;
  for (int32_t i = 0; i < r->npoints; ++i)
    if (std::fabs(r->points[i].x - x) < 1e-9 && std::fabs(r->points[i].y - y) < 1e-9) ++n;
  return n;
}

// a = [0,2]^2 named A, b = [1,3]^2 named B: the worked example.
struct TwoSquares : ::testing::Test {
  Region a{rectRegion(0, 0, 2, 2, {"A"})};
  Region b{rectRegion(1, 1, 3, 3, {"B"})};
};

TEST_F(TwoSquares, UnionGivesBsPartAsPartAndOverlapInThatOrder) {
  Region u(ymos_PolyUnion(a.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(u);
  EXPECT_EQ(checkRegion(u.get()), "");
  // b's points, a's points, then the crossings in table order.
  ASSERT_EQ(u->npoints, 10);
  const double want[10][2] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}, {0, 0},
                              {2, 0}, {2, 2}, {0, 2}, {2, 1}, {1, 2}};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(u->points[i].x, want[i][0]) << i;
    EXPECT_EQ(u->points[i].y, want[i][1]) << i;
  }
  // b's three pieces then a's three, each with the combined sides.
  ASSERT_EQ(u->narcs, 6);
  const int32_t sides[6][2] = {{2, 1}, {0, -1}, {2, 1}, {1, -1}, {2, 0}, {1, -1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(u->arcs[i].id, i);
    EXPECT_EQ(u->arcs[i].lpoly, sides[i][0]) << i;
    EXPECT_EQ(u->arcs[i].rpoly, sides[i][1]) << i;
  }
  EXPECT_EQ(std::vector<int32_t>(u->arcs[1].pointIdx, u->arcs[1].pointIdx + 5),
            (std::vector<int32_t>{8, 1, 2, 3, 9}));
  expectPolygons(u.get(), {{0, {"B"}, 3.0}, {1, {"A"}, 3.0}, {2, {"B", "A"}, 1.0}});
  EXPECT_EQ(namesOf(u->names), (Names_{"B", "A"}));
  ASSERT_NE(u->bbox, nullptr);
  EXPECT_EQ(u->bbox->xmin, 0.0);
  EXPECT_EQ(u->bbox->xmax, 3.0);
  EXPECT_NEAR(u->polygons[2].perimeter, 4.0, 1e-12);
}

TEST_F(TwoSquares, IntersectionKeepsOnlyTheOverlapOverUsedPoints) {
  Region x(ymos_PolyIntersect(a.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(x);
  EXPECT_EQ(checkRegion(x.get()), "");
  expectPolygons(x.get(), {{0, {"B", "A"}, 1.0}});
  // Unused points are gone, the others keep their order.
  ASSERT_EQ(x->npoints, 4);
  const double want[4][2] = {{1, 1}, {2, 2}, {2, 1}, {1, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(x->points[i].x, want[i][0]);
    EXPECT_EQ(x->points[i].y, want[i][1]);
  }
  EXPECT_EQ(x->narcs, 3);
  ASSERT_NE(x->bbox, nullptr);
  EXPECT_EQ(x->bbox->xmin, 1.0);
  EXPECT_EQ(x->bbox->ymax, 2.0);
  EXPECT_NEAR(x->polygons[0].perimeter, 4.0, 1e-12);
}

TEST(OverlayTrivial, MissingOrEmptyInputs) {
  Region a(rectRegion(0, 0, 1, 1, {"A"}));
  Region empty(ymos_RegionInit(nullptr));
  Yerr_ErrorReport* err = nullptr;

  Region u(ymos_PolyUnion(a.get(), nullptr, 0.0, &err));
  EXPECT_EQ(err, nullptr);
  ASSERT_TRUE(u);
  EXPECT_NE(u.get(), a.get());
  EXPECT_TRUE(ymos_RegionsSame(u.get(), a.get(), 1e-12));
  Region u2(ymos_PolyUnion(empty.get(), a.get(), 0.0, &err));
  EXPECT_TRUE(ymos_RegionsSame(u2.get(), a.get(), 1e-12));
  Region u3(ymos_PolyUnion(a.get(), empty.get(), 0.0, &err));
  EXPECT_TRUE(ymos_RegionsSame(u3.get(), a.get(), 1e-12));
  EXPECT_EQ(ymos_PolyUnion(nullptr, nullptr, 0.0, &err), nullptr);
  EXPECT_EQ(err, nullptr);

  for (const Ymos_Region* other :
       {static_cast<const Ymos_Region*>(nullptr), static_cast<const Ymos_Region*>(empty.get())}) {
    EXPECT_EQ(ymos_PolyIntersect(a.get(), other, 0.0, &err), nullptr);
    EXPECT_EQ(sctest::message(err), "Invalid input region(s)");
    yerr_DeleteErrorReport(err);
    err = nullptr;
    EXPECT_EQ(ymos_PolyIntersect(other, a.get(), 0.0, &err), nullptr);
    EXPECT_EQ(sctest::message(err), "Invalid input region(s)");
    yerr_DeleteErrorReport(err);
    err = nullptr;
  }
}

TEST(OverlayTrivial, DisjointBoxesAreMergedBFirst) {
  Region a(rectRegion(0, 0, 1, 1, {"A"}));
  Region b(rectRegion(5, 5, 6, 6, {"B"}));
  Yerr_ErrorReport* err = nullptr;
  Region u(ymos_PolyUnion(a.get(), b.get(), 0.0, &err));
  EXPECT_EQ(err, nullptr);
  Region m(ymos_RegionMerge(b.get(), a.get(), nullptr));
  ASSERT_TRUE(u);
  EXPECT_TRUE(ymos_RegionsSame(u.get(), m.get(), 1e-12));
  expectPolygons(u.get(), {{0, {"B"}, 1.0}, {1, {"A"}, 1.0}});
  EXPECT_EQ(u->points[0].x, 5.0);

  EXPECT_EQ(ymos_PolyIntersect(a.get(), b.get(), 0.0, &err), nullptr);
  EXPECT_EQ(err, nullptr);
}

// Boxes that overlap although the polygons inside them do not meet go
// through the overlay and come out as the two polygons.
TEST(OverlayTrivial, OverlappingBoxesOfDisjointPolygons) {
  Region a(regionOf({{{0, 0}, {4, 0}, {0, 4}}}, {"A"}));
  Region b(regionOf({{{4, 4}, {1.5, 4}, {4, 1.5}}}, {"B"}));
  Region u(ymos_PolyUnion(a.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(u);
  EXPECT_EQ(checkRegion(u.get()), "");
  expectPolygons(u.get(), {{0, {"B"}, 3.125}, {1, {"A"}, 8.0}});
  EXPECT_EQ(ymos_PolyIntersect(a.get(), b.get(), 0.0, nullptr), nullptr);
}

TEST(OverlayNested, InnerSquareBecomesHoleAndOverlap) {
  Region big(rectRegion(0, 0, 10, 10, {"B"}));
  Region small(rectRegion(2, 2, 4, 4, {"A"}));
  // a inside b: b's polygon with a hole, then the overlap.
  Region u(ymos_PolyUnion(small.get(), big.get(), 0.0, nullptr));
  ASSERT_TRUE(u);
  EXPECT_EQ(checkRegion(u.get()), "");
  expectPolygons(u.get(), {{0, {"B"}, 96.0}, {2, {"B", "A"}, 4.0}});
  ASSERT_EQ(u->polygons[0].narcs, 2);
  EXPECT_EQ(u->polygons[0].dirs[1] & 2, 2);  // the second ring is a hole
  EXPECT_EQ(u->narcs, 2);
  // The inner ring keeps its shape: overlap on its left, b's part on its right.
  EXPECT_EQ(u->arcs[1].lpoly, 2);
  EXPECT_EQ(u->arcs[1].rpoly, 0);

  // b inside a: the same pieces with the roles exchanged.
  Region v(ymos_PolyUnion(big.get(), small.get(), 0.0, nullptr));
  ASSERT_TRUE(v);
  EXPECT_EQ(checkRegion(v.get()), "");
  expectPolygons(v.get(), {{1, {"B"}, 96.0}, {2, {"A", "B"}, 4.0}});

  Region x(ymos_PolyIntersect(small.get(), big.get(), 0.0, nullptr));
  ASSERT_TRUE(x);
  expectPolygons(x.get(), {{0, {"B", "A"}, 4.0}});
  EXPECT_EQ(x->npoints, 4);
}

// Contacts at vertices and along edges: (a, b, union pieces, overlap area).
struct ContactCase {
  const char* name;
  Ring a, b;
  std::vector<PolyExpect> union_;
  double overlap;
};
// Test names show the case's name rather than its bytes.
void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.name; }

class OverlayContacts : public ::testing::TestWithParam<ContactCase> {};

TEST_P(OverlayContacts, PiecesAreasAndNames) {
  const ContactCase& c = GetParam();
  Region a(regionOf({c.a}, {"A"}));
  Region b(regionOf({c.b}, {"B"}));
  Region u(ymos_PolyUnion(a.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(u);
  EXPECT_EQ(checkRegion(u.get()), "");
  expectPolygons(u.get(), c.union_);
  // No point is stored twice.
  for (int32_t i = 0; i < u->npoints; ++i)
    EXPECT_EQ(countPointsAt(u.get(), u->points[i].x, u->points[i].y), 1) << i;
  Region x(ymos_PolyIntersect(a.get(), b.get(), 0.0, nullptr));
  if (c.overlap == 0.0) {
    EXPECT_FALSE(x);
  } else {
    ASSERT_TRUE(x);
    EXPECT_EQ(checkRegion(x.get()), "");
    EXPECT_NEAR(totalArea(x.get()), c.overlap, 1e-9);
    for (int32_t p = 0; p < x->npolygons; ++p)
      EXPECT_EQ(namesOf(x->polygons[p].names), (Names_{"B", "A"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayContacts,
    ::testing::Values(
        ContactCase{"CornerOnCorner",
                    rect(0, 0, 2, 2),
                    rect(2, 2, 4, 4),
                    {{0, {"B"}, 4}, {1, {"A"}, 4}},
                    0},
        ContactCase{
            "SharedEdge", rect(0, 0, 2, 2), rect(2, 0, 4, 2), {{0, {"B"}, 4}, {1, {"A"}, 4}}, 0},
        ContactCase{"PartlySharedEdge",
                    rect(0, 0, 2, 2),
                    rect(2, 1, 4, 3),
                    {{0, {"B"}, 4}, {1, {"A"}, 4}},
                    0},
        ContactCase{"Identical", rect(0, 0, 2, 2), rect(0, 0, 2, 2), {{2, {"B", "A"}, 4}}, 4},
        ContactCase{"OverlapAlongBottomEdge",
                    rect(0, 0, 2, 2),
                    rect(1, 0, 3, 2),
                    {{0, {"B"}, 2}, {1, {"A"}, 2}, {2, {"B", "A"}, 2}},
                    2},
        ContactCase{"InsideTouchingEdge",
                    rect(0, 0, 4, 4),
                    rect(0, 1, 2, 3),
                    {{1, {"A"}, 12}, {2, {"B", "A"}, 4}},
                    4},
        ContactCase{"DiamondVerticesOnEdges",
                    rect(0, 0, 4, 4),
                    Ring{{2, 0}, {4, 2}, {2, 4}, {0, 2}},
                    // The corners touch at the diamond's vertices: one ring runs
                    // through two of them, the others are rings of their own.
                    {{1, {"A"}, 4}, {3, {"A"}, 2}, {4, {"A"}, 2}, {2, {"B", "A"}, 8}},
                    8},
        ContactCase{"VertexOnEdgeFromOutside",
                    rect(0, 0, 4, 4),
                    Ring{{4, 2}, {6, 0}, {8, 2}, {6, 4}},
                    {{0, {"B"}, 8}, {1, {"A"}, 16}},
                    0},
        // Touching along x = 4 from outside, overlapping above: the touching
        // stretch bounds no piece of the intersection.
        ContactCase{"TouchingAlongOneSideOverlappingElsewhere",
                    rect(0, 0, 4, 4),
                    Ring{{4, 0}, {6, 0}, {6, 6}, {2, 6}, {2, 3}, {4, 3}},
                    {{0, {"B"}, 16}, {1, {"A"}, 14}, {2, {"B", "A"}, 2}},
                    2},
        ContactCase{"CrossingThroughVertex",
                    rect(0, 0, 4, 4),
                    Ring{{2, 2}, {6, 6}, {2, 6}},
                    {{0, {"B"}, 6}, {1, {"A"}, 14}, {2, {"B", "A"}, 2}},
                    2}),
    [](const ::testing::TestParamInfo<ContactCase>& i) { return std::string(i.param.name); });

// Several overlaps at once: a bar across two separate squares of b.
TEST(OverlayMany, BarAcrossTwoSquares) {
  Region s1(rectRegion(0, 0, 2, 2, {"P"}));
  Region s2(rectRegion(4, 0, 6, 2, {"Q"}));
  Region b(ymos_RegionMerge(s1.get(), s2.get(), nullptr));
  Region a(rectRegion(1, 0.5, 5, 1.5, {"A"}));
  Region u(ymos_PolyUnion(a.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(u);
  EXPECT_EQ(checkRegion(u.get()), "");
  EXPECT_NEAR(totalArea(u.get()), 4 + 4 + 4 - 1 - 1, 1e-9);
  int overlaps = 0;
  for (int32_t p = 0; p < u->npolygons; ++p) {
    Names_ n = namesOf(u->polygons[p].names);
    if (n.size() == 2) {
      ++overlaps;
      EXPECT_EQ(n[1], "A");
      EXPECT_NEAR(u->polygons[p].area, 1.0, 1e-9);
    }
  }
  EXPECT_EQ(overlaps, 2);
  Region x(ymos_PolyIntersect(a.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(x);
  ASSERT_EQ(x->npolygons, 2);
  EXPECT_EQ(namesOf(x->polygons[0].names), (Names_{"P", "A"}));
  EXPECT_EQ(namesOf(x->polygons[1].names), (Names_{"Q", "A"}));
  EXPECT_EQ(x->polygons[0].id, 0);
  EXPECT_EQ(x->polygons[1].id, 1);
}

// a's polygons that take no part keep their ids moved by the offset, and so
// must the sides of their arcs: otherwise they would name b's polygons.
TEST(OverlayMany, LeftOutPolygonsOfAKeepConsistentSides) {
  Region left(rectRegion(0, 0, 2, 2, {"L"}));
  Region right(rectRegion(2, 0, 4, 2, {"R"}));
  Region pair(
      ymos_PolyUnion(right.get(), left.get(), 0.0, nullptr));  // two polygons, one arc shared
  ASSERT_TRUE(pair);
  Region far(rectRegion(3, 1, 5, 3, {"B"}));
  // Only "R" overlaps b's box.
  Region u(ymos_PolyUnion(pair.get(), far.get(), 0.0, nullptr));
  ASSERT_TRUE(u);
  EXPECT_EQ(checkRegion(u.get()), "");
  EXPECT_NEAR(totalArea(u.get()), 4 + 4 + 4 - 1, 1e-9);
  Region outline(ymos_DeriveExternalRegion(u.get(), nullptr));
  ASSERT_TRUE(outline);
  ASSERT_EQ(outline->npolygons, 1);
  EXPECT_NEAR(outline->polygons[0].area, 11.0, 1e-9);
}

TEST(OverlayTolerance, CrossingNearAVertexSnapsWithinTheTolerance) {
  Region b(rectRegion(0, 0, 4, 4, {"B"}));
  Region a(rectRegion(2, 0.3, 6, 4.3, {"A"}));
  Region exact(ymos_PolyUnion(a.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(exact);
  EXPECT_TRUE(hasPoint(exact.get(), 2, 4));
  Region loose(ymos_PolyUnion(a.get(), b.get(), 0.5, nullptr));
  ASSERT_TRUE(loose);
  // (2, 4) lies 0.3 from a's corner (2, 4.3): it is that corner.
  EXPECT_FALSE(hasPoint(loose.get(), 2, 4));
}

TEST(OverlayMatching, UnionRelativeAndAbsoluteThresholds) {
  const Ymos_Point p{1e6, 0};
  const Ymos_Point near{1e6 + 5e-7, 0}, farther{1e6 + 2e-6, 0};
  auto rel = sc::ovl::Matcher::forUnion(0.0);
  EXPECT_TRUE(rel.same(p, near, rel.scale({&p, &near})));
  EXPECT_FALSE(rel.same(p, farther, rel.scale({&p, &farther})));
  auto loose = sc::ovl::Matcher::forUnion(0.5);
  const Ymos_Point q{1e6 + 0.3, 0.3};
  EXPECT_TRUE(loose.same(p, q, loose.scale({&p, &q})));
  auto abs = sc::ovl::Matcher::absolute(0.0);
  EXPECT_TRUE(abs.same(Ymos_Point{0, 0}, Ymos_Point{5e-8, 5e-8}, abs.scale({})));
  EXPECT_FALSE(abs.same(Ymos_Point{0, 0}, Ymos_Point{2e-7, 0}, abs.scale({})));
}

// A crossing on a vertex found from both neighbouring segments is matched to
// that vertex, and only one point is stored there.
TEST(OverlayCrossings, VertexCrossingsAreMatchedAndStoredOnce) {
  Region b(rectRegion(0, 0, 4, 4, {"B"}));
  Region a(regionOf({{{2, 6}, {6, 2}, {8, 8}}}, {"A"}));
  sc::ovl::Overlay ov(a.get(), b.get(), sc::ovl::Matcher::forUnion(0.0));
  ov.findCrossings();
  ov.removeDuplicates();
  int marked = 0;
  for (const Ymos_Inter& r : ov.records)
    if (r.x == 4 && r.y == 4) {
      EXPECT_EQ(r.vertex, 2);  // b's corner (4, 4)
      EXPECT_EQ(r.angle, YMOS_VERTEX_MARKER);
      ++marked;
    }
  EXPECT_EQ(marked, 2);
  Region u(ymos_PolyUnion(a.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(u);
  EXPECT_EQ(countPointsAt(u.get(), 4, 4), 1);
}

TEST(OverlayHelpers, LeftRightPolygonsOfAnEastwardSegment) {
  Region below(rectRegion(0, -1, 2, 0, {"S"}));
  below->polygons[0].id = 7;
  Ymos_Point s{0.5, 0}, t{1.5, 0};
  const Ymos_Point* seg[2] = {&s, &t};
  int32_t right = -2, left = -2;
  getLeftRightPolygons(seg, 5e-8, below->polygons, nullptr, 1, &right, &left);
  EXPECT_EQ(right, 7);  // south of the midpoint
  EXPECT_EQ(left, -1);
  const int32_t flags[1] = {-1};
  getLeftRightPolygons(seg, 5e-8, below->polygons, flags, 1, &right, &left);
  EXPECT_EQ(right, -1);
  // A segment of zero length has no sides (and divides by nothing).
  const Ymos_Point* dot[2] = {&s, &s};
  getLeftRightPolygons(dot, 5e-8, below->polygons, nullptr, 1, &right, &left);
  EXPECT_EQ(right, -1);
  EXPECT_EQ(left, -1);
}

// An arc whose first segment has zero length: its sides are taken at the
// next segment, so the arc still gets the other region's polygon.
TEST(OverlayHelpers, SidesOfAPieceSkipAZeroLengthFirstSegment) {
  Region other(rectRegion(0, 0, 4, 4, {"O"}));
  const Ymos_Point pts[3] = {{1, 2}, {1, 2}, {3, 2}};
  const int32_t idx[3] = {0, 1, 2};
  sc::ovl::Sides s = sc::ovl::sidesOf(pts, idx, 3, other.get(), nullptr);
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.right, 0);
}

// One ring stored as given, without clean-up (a repeated point stays).
Ymos_Region* rawRing(const Ring& pts, const char* name) {
  const int32_t n = static_cast<int32_t>(pts.size());
  Ymos_Region* r = ymos_RegionInit(nullptr);
  r->npoints = n;
  r->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(n, sizeof(Ymos_Point)));
  std::copy(pts.begin(), pts.end(), r->points);
  r->narcs = 1;
  r->arcs = static_cast<Ymos_Arc*>(ymsc_HeapCalloc(1, sizeof(Ymos_Arc)));
  Ymos_Arc& a = r->arcs[0];
  a.npoints = n + 1;
  a.pointIdx = static_cast<int32_t*>(ymsc_HeapCalloc(n + 1, sizeof(int32_t)));
  a.points = static_cast<Ymos_Point**>(ymsc_HeapCalloc(n + 1, sizeof(Ymos_Point*)));
  for (int32_t k = 0; k <= n; ++k) {
    a.pointIdx[k] = k % n;
    a.points[k] = &r->points[k % n];
  }
  a.rpoly = -1;
  r->npolygons = 1;
  r->polygons = static_cast<Ymos_Polygon*>(ymsc_HeapCalloc(1, sizeof(Ymos_Polygon)));
  Ymos_Polygon& p = r->polygons[0];
  p.narcs = 1;
  p.arcs = static_cast<Ymos_Arc**>(ymsc_HeapCalloc(1, sizeof(Ymos_Arc*)));
  p.arcIdx = static_cast<int32_t*>(ymsc_HeapCalloc(1, sizeof(int32_t)));
  p.dirs = static_cast<int32_t*>(ymsc_HeapCalloc(1, sizeof(int32_t)));
  p.arcs[0] = &a;
  p.names = nameList({name});
  r->names = nameList({name});
  ymos_ArcLength(r->arcs, 1);
  ymos_PolyArea(r->polygons, 1);
  ymos_PolyLenByArcLen(r->polygons, 1);
  ymos_RegionBbox(r, nullptr);
  return r;
}

// An uncut arc whose first segment has zero length still finds the polygon
// around it (its sides are taken at the next segment).
TEST(OverlayHelpers, ZeroLengthFirstSegmentOfAnUncutArc) {
  Region a(rawRing({{2, 2}, {2, 2}, {4, 2}, {4, 4}, {2, 4}}, "A"));
  Region b(rectRegion(0, 0, 10, 10, {"B"}));
  Region u(ymos_PolyUnion(a.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(u);
  EXPECT_EQ(checkRegion(u.get()), "");
  expectPolygons(u.get(), {{0, {"B"}, 96.0}, {2, {"B", "A"}, 4.0}});
  Region x(ymos_PolyIntersect(a.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(x);
  expectPolygons(x.get(), {{0, {"B", "A"}, 4.0}});
}

TEST(OverlayHelpers, SortIntersectionsOrdersWithinASegment) {
  Ymos_Point p0{0, 0}, p1{10, 0}, p2{10, 10};
  Ymos_Point* pts[3] = {&p0, &p1, &p2};
  Ymos_Inter rec[4] = {{-1, 0, 0, 1, 1, 0, 7, 0},
                       {-1, 0, 0, 1, 1, 0, 2, 0},
                       {-1, 0, 0, 2, 1, 0, 10, 8},
                       {-1, 0, 0, 2, 1, 0, 10, 1}};
  int32_t order[4] = {0, 1, 2, 3};
  sortIntersections(order, 4, rec, pts, 1);
  EXPECT_EQ(std::vector<int32_t>(order, order + 4), (std::vector<int32_t>{1, 0, 3, 2}));
}

TEST(OverlayHelpers, PairIdsOfIntersectionAndUnion) {
  Region a(rectRegion(0, 0, 1, 1, {"A"}));
  Region b(rectRegion(0, 0, 1, 1, {"B"}));
  auto* table = static_cast<Ymos_PolidPtr*>(ymsc_HeapCalloc(1, sizeof(Ymos_PolidPtr)));
  int32_t count = 0;
  EXPECT_EQ(getPolidIndex(-1, 0, b.get(), a.get(), table, &count), -1);
  EXPECT_EQ(getPolidIndex(0, 0, b.get(), a.get(), table, &count), 0);
  EXPECT_EQ(getPolidIndex(0, 0, b.get(), a.get(), table, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(table->data[0].indexB, 0);
  EXPECT_EQ(table->data[0].indexA, 0);
  // Union ids: b's, a's + offset, offset + base + k for both.
  int32_t start = count;
  EXPECT_EQ(getPolidIndexOffset(0, -1, 1, 1, b.get(), a.get(), table, &count, start), 0);
  EXPECT_EQ(getPolidIndexOffset(-1, 0, 1, 1, b.get(), a.get(), table, &count, start), 1);
  EXPECT_EQ(getPolidIndexOffset(0, 0, 1, 1, b.get(), a.get(), table, &count, start), 2);
  EXPECT_EQ(getPolidIndexOffset(0, 0, 1, 1, b.get(), a.get(), table, &count, start), 2);
  EXPECT_EQ(table->data[1].idA, 1);
  EXPECT_EQ(count, 2);
  polidPtrFree(table);
}

TEST(InterPtr, GrowsZeroedFreesAndReports) {
  auto* t = static_cast<Ymos_InterPtr*>(ymsc_HeapCalloc(1, sizeof(Ymos_InterPtr)));
  Yerr_ErrorReport* err = nullptr;
  interPtrCreate(1, t, &err);
  EXPECT_EQ(err, nullptr);
  ASSERT_EQ(t->count, 1);
  t->data[0].x = 5;
  interPtrCreate(3, t, &err);
  ASSERT_EQ(t->count, 3);
  EXPECT_EQ(t->data[0].x, 5.0);
  EXPECT_EQ(t->data[2].vertex, 0);
  EXPECT_EQ(t->data[2].angle, 0.0);

  // The heap refuses: reported, the table as it was.
  ymsc_TestFailAfter(1);
  interPtrCreate(10, t, &err);
  ymsc_TestFailAfter(0);
  EXPECT_EQ(sctest::message(err), "Error allocating intersectPtr->data");
  yerr_DeleteErrorReport(err);
  err = nullptr;
  EXPECT_EQ(t->count, 3);

  // A missing table is reported, not dereferenced.
  interPtrCreate(2, nullptr, &err);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  err = nullptr;

  // n below 1 frees the table with its head (the sanitizer checks no leak).
  interPtrCreate(0, t, &err);
  EXPECT_EQ(err, nullptr);
  interPtrFree(nullptr);
}

}  // namespace

namespace {

// The heap refusing at any point inside the overlays, the outline, growth or
// the clipping: never a crash or a leak, and a region that comes back is
// sound.
TEST(OverlayAllocationFailures, EveryRefusalIsSurvived) {
  Region a(regionOf({rect(0, 0, 4, 4), rect(1, 1, 2, 2)}, {"A"}));
  Region b(regionOf({Ring{{2, -1}, {6, 3}, {2, 7}, {-2, 3}}}, {"B"}));
  Region u(ymos_PolyUnion(a.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(u);
  Ymos_PolylinePtr* cuts = ymos_PolylinePtrCreate(1, nullptr, nullptr);
  cuts->data[0].polygonIndex = u->npolygons - 1;
  cuts->data[0].leftNames = nameList({"A"});
  cuts->data[0].rightNames = nameList({"B"});
  cuts->data[0].npoints = 2;
  cuts->data[0].points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(2, sizeof(Ymos_Point)));
  cuts->data[0].points[0] = {-5, 2.5};
  cuts->data[0].points[1] = {10, 2.5};
  Names side(nameList({"A"}));

  using Op = std::function<Ymos_Region*(Yerr_ErrorReport**)>;
  const std::vector<std::pair<const char*, Op>> ops = {
      {"union", [&](Yerr_ErrorReport** e) { return ymos_PolyUnion(a.get(), b.get(), 0.0, e); }},
      {"intersection",
       [&](Yerr_ErrorReport** e) { return ymos_PolyIntersect(a.get(), b.get(), 0.0, e); }},
      {"outline", [&](Yerr_ErrorReport** e) { return ymos_DeriveExternalRegion(u.get(), e); }},
      {"growth", [&](Yerr_ErrorReport** e) { return ymos_ExtendRegion(a.get(), 0.5, e); }},
      {"clip", [&](Yerr_ErrorReport** e) {
         return ymos_ClipRegionByPolylines(u.get(), cuts, side.get(), 0.0, e);
       }}};
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    Region healthy(op(nullptr));
    ASSERT_TRUE(healthy);
    bool reached = false;  // an n past the operation's last allocation
    for (int32_t n = 1; n < 5000 && !reached; ++n) {
      Yerr_ErrorReport* err = nullptr;
      ymsc_TestFailAfter(n);
      Region r(op(&err));
      void* probe = ymsc_HeapCalloc(1, 1);  // fails when the refusal is still due
      reached = probe == nullptr;
      ymsc_HeapFree(probe);
      ymsc_TestFailAfter(0);
      yerr_DeleteErrorReport(err);
      if (r) {
        EXPECT_EQ(checkRegion(r.get()), "") << n;
      }
    }
    EXPECT_TRUE(reached);
  }
  ymos_PolylinePtrFree(cuts);
}

}  // namespace
