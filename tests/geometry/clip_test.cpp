// Clipping by cutlines: the piece of a polygon on one side of a cutline, a
// region clipped for an image group, and a line clipped to a polygon.
#include <random>

#include <gtest/gtest.h>

#include <ostream>

#include "overlay_fixtures.hpp"
#include "ymos_clip.h"
#include "ymos_overlay.h"
#include "ymsc.h"

using namespace sctest::ovt;

namespace {

using Names_ = std::vector<std::string>;

// A cutline of region polygon `index` with leftNames {A} and rightNames {B}.
Ymos_Polyline* cutline(const Ring& pts, int32_t index = 0,
                       std::initializer_list<const char*> left = {"A"},
                       std::initializer_list<const char*> right = {"B"}) {
  Ymos_Polyline* l = ymos_PolylineCreate(nullptr);
  l->polygonIndex = index;
  l->leftNames = nameList(left);
  l->rightNames = nameList(right);
  l->npoints = static_cast<int32_t>(pts.size());
  l->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(pts.size(), sizeof(Ymos_Point)));
  std::copy(pts.begin(), pts.end(), l->points);
  return l;
}

// The piece's points in order.
Ring pointsOf(const Ymos_Region* r) { return Ring(r->points, r->points + r->npoints); }

void expectPoints(const Ring& got, const Ring& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k].x, want[k].x, 1e-9) << k;
    EXPECT_NEAR(got[k].y, want[k].y, 1e-9) << k;
  }
}

struct ClipCase {
  const char* name;
  Ring line;
  const char* side;
  Ring want;  // the piece's points: the cut, then the ring part
};
// Test names show the case's name rather than its bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipPolygon : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipPolygon, PieceOnTheSelectedSide) {
  const ClipCase& c = GetParam();
  Region sq(rectRegion(0, 0, 10, 10, {"A", "B"}));
  Polyline line(cutline(c.line));
  Names side(nameList({c.side}));
  Yerr_ErrorReport* err = nullptr;
  Region piece(getClipRegion(sq.get(), line.get(), side.get(), 0.0, &err));
  EXPECT_EQ(sctest::chain(err), "");
  yerr_DeleteErrorReport(err);
  ASSERT_TRUE(piece);
  expectPoints(pointsOf(piece.get()), c.want);
  // Two arcs, one polygon, no names; the piece lies to the left of the
  // working line, so its ring runs counter-clockwise.
  ASSERT_EQ(piece->narcs, 2);
  ASSERT_EQ(piece->npolygons, 1);
  EXPECT_EQ(piece->polygons[0].names, nullptr);
  EXPECT_EQ(piece->arcs[0].fnode, 0);
  EXPECT_EQ(piece->arcs[1].tnode, 0);
  EXPECT_GT(ringArea(c.want), 0.0);
  ASSERT_NE(piece->bbox, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipPolygon,
    ::testing::Values(
        ClipCase{
            "LeftOfAStraightCut", {{-5, 5}, {15, 5}}, "A", {{0, 5}, {10, 5}, {10, 10}, {0, 10}}},
        ClipCase{
            "RightOfAStraightCut", {{-5, 5}, {15, 5}}, "B", {{10, 5}, {0, 5}, {0, 0}, {10, 0}}},
        ClipCase{"StartInsideIsCarriedToTheBoundary",
                 {{5, 5}, {15, 5}},
                 "A",
                 {{0, 5}, {10, 5}, {10, 10}, {0, 10}}},
        ClipCase{"EndInsideIsCarriedToTheBoundary",
                 {{-5, 5}, {5, 5}},
                 "A",
                 {{0, 5}, {10, 5}, {10, 10}, {0, 10}}},
        ClipCase{"BiteOutOfTheBottomKept",
                 {{2, -1}, {2, 3}, {8, 3}, {8, -1}},
                 "A",
                 {{2, 0}, {2, 3}, {8, 3}, {8, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        ClipCase{"TheBiteItself",
                 {{2, -1}, {2, 3}, {8, 3}, {8, -1}},
                 "B",
                 {{8, 0}, {8, 3}, {2, 3}, {2, 0}}},
        // The first segment ends short: its start stands for the entry.
        ClipCase{"FirstSegmentEndsShort",
                 {{-5, 5}, {-1, 6}, {15, 6}},
                 "A",
                 {{-5, 5}, {-1, 6}, {10, 6}, {10, 10}, {0, 10}}}),
    [](const ::testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.name); });

TEST(ClipPolygonErrors, InputsNamesAndMisses) {
  Region sq(rectRegion(0, 0, 10, 10, {"A", "B"}));
  auto run = [&](Ymos_Polyline* l, std::initializer_list<const char*> side) {
    Polyline line(l);
    Names s(nameList(side));
    Yerr_ErrorReport* err = nullptr;
    Region piece(getClipRegion(sq.get(), line.get(), s.get(), 0.0, &err));
    EXPECT_FALSE(piece);
    std::string m = sctest::message(err);
    yerr_DeleteErrorReport(err);
    return m;
  };
  EXPECT_EQ(run(cutline({{-5, 5}, {15, 5}}), {"A", "B"}), "Invalid input");
  EXPECT_EQ(run(cutline({{-5, 5}, {15, 5}}, 0, {"A"}, {"A"}), {"A"}), "Invalid names");
  EXPECT_EQ(run(cutline({{-5, 5}, {15, 5}}), {"C"}), "Invalid names");
  EXPECT_EQ(run(cutline({{-5, 5}}), {"A"}), "Invalid input");
  EXPECT_EQ(run(cutline({{-5, 5}, {15, 5}}, 3), {"A"}), "Invalid input");
  EXPECT_EQ(run(cutline({{-5, 20}, {15, 20}}), {"A"}), "The polyline is outside of the polygon");
  Names s(nameList({"A"}));
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(getClipRegion(nullptr, nullptr, s.get(), 0.0, &err), nullptr);
  EXPECT_EQ(sctest::message(err), "Invalid input");
  yerr_DeleteErrorReport(err);
}

// A closed cutline inside the polygon: the side it encloses gets the area
// inside it, the other side the rest of the polygon, never both the same.
TEST(ClipPolygonClosed, EachSideGetsItsOwnPart) {
  Region sq(rectRegion(0, 0, 10, 10, {"A", "B"}));
  // Counter-clockwise: A (on the left) is inside.
  Polyline loop(cutline({{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}));
  Names a(nameList({"A"})), b(nameList({"B"}));
  Region inside(getClipRegion(sq.get(), loop.get(), a.get(), 0.0, nullptr));
  Region outside(getClipRegion(sq.get(), loop.get(), b.get(), 0.0, nullptr));
  ASSERT_TRUE(inside && outside);
  EXPECT_EQ(checkRegion(inside.get()), "");
  EXPECT_EQ(checkRegion(outside.get()), "");
  EXPECT_NEAR(totalArea(inside.get()), 16.0, 1e-9);
  EXPECT_NEAR(totalArea(outside.get()), 84.0, 1e-9);
  EXPECT_EQ(inside->polygons[0].names, nullptr);
  EXPECT_EQ(outside->polygons[0].names, nullptr);
}

// A heap that refuses at any point gives null with a report (a bare null
// reads as "nothing to cut" to the caller) or the whole piece, and never
// loses a block: an open cut and a closed one, every allocation refused in
// turn (some are recovered from, so a completed call does not end the sweep).
TEST(ClipPolygonErrors, EveryRefusalOfTheHeapIsReported) {
  Region sq(rectRegion(0, 0, 10, 10, {"A", "B"}));
  Names a(nameList({"A"}));
  const Ring lines[] = {{{2, -1}, {2, 3}, {8, 3}, {8, -1}},
                        {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}};
  for (const Ring& pts : lines) {
    Polyline line(cutline(pts));
    bool refused = false, completed = false;
    for (int32_t n = 1; n < 120; ++n) {
      sctest::geomtest::HeapBalance balance;
      Yerr_ErrorReport* err = nullptr;
      ymsc_TestFailAfter(n);
      Region piece(getClipRegion(sq.get(), line.get(), a.get(), 0.0, &err));
      ymsc_TestFailAfter(0);
      const bool reported = err != nullptr;
      yerr_DeleteErrorReport(err);
      if (!piece) {
        EXPECT_TRUE(reported) << "refusal " << n << " gave null without a report";
        refused = true;
        continue;
      }
      EXPECT_FALSE(reported) << n;
      EXPECT_EQ(piece->npolygons, 1) << n;
      EXPECT_NE(piece->bbox, nullptr) << n;
      completed = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(completed);
  }
}

// A region of polygon 0 {A} and polygon 1 {A, B} (an overlap), the overlap
// cut by a vertical line x = 5 running north: A on its left, B on its right.
struct OverlapRegion : ::testing::Test {
  Region fa{rectRegion(-10, 0, 10, 10, {"A"})};
  Region fb{rectRegion(0, 0, 10, 10, {"B"})};
  Region region{ymos_PolyUnion(fb.get(), fa.get(), 0.0, nullptr)};

  void SetUp() override {
    ASSERT_TRUE(region);
    ASSERT_EQ(region->npolygons, 2);
    ASSERT_EQ(namesOf(region->polygons[1].names), (Names_{"A", "B"}));
  }

  Region clip(const std::vector<Ring>& lines, std::initializer_list<const char*> side,
              Yerr_ErrorReport** err = nullptr, int32_t index = 1,
              std::initializer_list<const char*> left = {"A"},
              std::initializer_list<const char*> right = {"B"}) {
    Ymos_PolylinePtr* arr =
        ymos_PolylinePtrCreate(static_cast<int32_t>(lines.size()), nullptr, nullptr);
    for (size_t k = 0; k < lines.size(); ++k) {
      Ymos_Polyline* l = cutline(lines[k], index, left, right);
      arr->data[k] = *l;
      ymsc_HeapFree(l);
    }
    Names s(nameList(side));
    Region r(ymos_ClipRegionByPolylines(region.get(), arr, s.get(), 0.0, err));
    ymos_PolylinePtrFree(arr);
    return r;
  }
};

TEST_F(OverlapRegion, EachGroupGetsItsSideAsOneNamedOutline) {
  Yerr_ErrorReport* err = nullptr;
  Region a = clip({{{5, -5}, {5, 15}}}, {"A"}, &err);
  EXPECT_EQ(err, nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(checkRegion(a.get()), "");
  ASSERT_EQ(a->npolygons, 1);
  EXPECT_NEAR(a->polygons[0].area, 150.0, 1e-9);
  EXPECT_NEAR(a->polygons[0].perimeter, 50.0, 1e-9);
  EXPECT_EQ(namesOf(a->polygons[0].names), (Names_{"A"}));
  EXPECT_EQ(namesOf(a->names), (Names_{"A"}));

  Region b = clip({{{5, -5}, {5, 15}}}, {"B"});
  ASSERT_TRUE(b);
  ASSERT_EQ(b->npolygons, 1);
  EXPECT_NEAR(b->polygons[0].area, 50.0, 1e-9);
  EXPECT_NEAR(b->polygons[0].perimeter, 30.0, 1e-9);
  EXPECT_EQ(namesOf(b->polygons[0].names), (Names_{"B"}));
}

TEST_F(OverlapRegion, InvalidInputs) {
  Names s(nameList({"A"}));
  Names empty(nameList({}));
  Ymos_PolylinePtr* none = ymos_PolylinePtrCreate(0, nullptr, nullptr);
  auto message = [&](const Ymos_Region* r, const Ymos_PolylinePtr* l, const Ystr_StringList* n) {
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(ymos_ClipRegionByPolylines(r, l, n, 0.0, &err), nullptr);
    std::string m = sctest::message(err);
    yerr_DeleteErrorReport(err);
    return m;
  };
  EXPECT_EQ(message(nullptr, none, s.get()), "Invalid input data");
  EXPECT_EQ(message(region.get(), none, s.get()), "Invalid input data");
  EXPECT_EQ(message(region.get(), nullptr, s.get()), "Invalid input data");
  ymos_PolylinePtrFree(none);
}

// No cutline names a polygon of the region: the group still has its own
// uncut polygons, and gets them.
TEST_F(OverlapRegion, UncutPolygonsOfTheGroupAreKeptWhenNoLineCuts) {
  Yerr_ErrorReport* err = nullptr;
  Region a = clip({{{5, -5}, {5, 15}}}, {"A"}, &err, 7);
  EXPECT_EQ(err, nullptr);
  ASSERT_TRUE(a);
  // Both polygons carry A and no line cuts either: the whole region.
  ASSERT_EQ(a->npolygons, 1);
  EXPECT_NEAR(a->polygons[0].area, 200.0, 1e-9);
  // B's polygon is uncut too.
  Region b = clip({{{5, -5}, {5, 15}}}, {"B"}, &err, 7);
  ASSERT_TRUE(b);
  EXPECT_NEAR(totalArea(b.get()), 100.0, 1e-9);
  EXPECT_EQ(namesOf(b->polygons[0].names), (Names_{"B"}));
  // A group without polygons: nothing, and no report.
  Region c = clip({{{5, -5}, {5, 15}}}, {"C"}, &err, 7);
  EXPECT_FALSE(c);
  EXPECT_EQ(err, nullptr);
}

// A cut that fails hands its polygon over whole only to a group whose names
// it carries.
TEST_F(OverlapRegion, FailedCutGoesWholeOnlyToItsOwnGroup) {
  // The line misses the polygon: the cut fails.
  Region a = clip({{{20, -5}, {20, 15}}}, {"A"});
  ASSERT_TRUE(a);
  EXPECT_NEAR(totalArea(a.get()), 200.0, 1e-9);
  // C's lists name C, but polygon 1 does not carry C.
  Yerr_ErrorReport* err = nullptr;
  Region c = clip({{{20, -5}, {20, 15}}}, {"C"}, &err, 1, {"C"}, {"B"});
  EXPECT_FALSE(c);
  EXPECT_EQ(err, nullptr);
}

TEST_F(OverlapRegion, ClosedCutlineSplitsTheOverlapBetweenTheGroups) {
  const Ring loop{{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}};  // A inside
  Region a = clip({loop}, {"A"});
  Region b = clip({loop}, {"B"});
  ASSERT_TRUE(a && b);
  // A: polygon 0 and the inside of the loop; B: the overlap less the loop.
  EXPECT_NEAR(totalArea(a.get()), 100.0 + 16.0, 1e-9);
  EXPECT_NEAR(totalArea(b.get()), 100.0 - 16.0, 1e-9);
  EXPECT_EQ(checkRegion(b.get()), "");
}

// --- A line clipped to a polygon -------------------------------------------

struct LineClip {
  Polyline line;
  Report err;
};

LineClip clipLine(const Ring& pts, const Ymos_Region* r, const Ymos_Polygon* p) {
  Block b(blockOf({pts}));
  Names l(nameList({"L"})), rn(nameList({"R"}));
  LineClip out;
  Yerr_ErrorReport* err = nullptr;
  out.line.reset(ymos_ClipCoordinateBlockToPolyline(b.get(), r, p, l.get(), rn.get(), &err));
  out.err.reset(err);
  return out;
}

struct OverlapPolygon : ::testing::Test {
  Region sq{rectRegion(0, 0, 10, 10, {"A", "B"})};
  const Ymos_Polygon* P() const { return &sq->polygons[0]; }
};

TEST_F(OverlapPolygon, StretchBetweenTheFirstTwoCrossings) {
  // Crosses the boundary four times: only the first stretch is kept.
  LineClip c = clipLine({{-5, 2}, {5, 2}, {5, 12}, {8, 12}, {8, -5}}, sq.get(), P());
  ASSERT_TRUE(c.line);
  expectPoints(Ring(c.line->points, c.line->points + c.line->npoints), {{0, 2}, {5, 2}, {5, 10}});
  EXPECT_EQ(namesOf(c.line->leftNames), (Names_{"L"}));
  EXPECT_EQ(namesOf(c.line->rightNames), (Names_{"R"}));
  EXPECT_EQ(c.line->polygonIndex, 0);
}

// An end inside the polygon's box is pushed out along the line; the
// crossings are then taken in order along the pushed segment, so the line
// keeps its direction.
TEST_F(OverlapPolygon, PushedOutStartKeepsTheLinesDirection) {
  LineClip c = clipLine({{5, 5}, {15, 5}}, sq.get(), P());
  ASSERT_TRUE(c.line);
  expectPoints(Ring(c.line->points, c.line->points + c.line->npoints), {{0, 5}, {10, 5}});
}

// A repeated end point gives the push-out no direction: the line is cleaned
// first, and the result stays finite.
TEST_F(OverlapPolygon, RepeatedEndPointIsCleanedFirst) {
  LineClip c = clipLine({{5, 5}, {5, 5}, {15, 5}}, sq.get(), P());
  ASSERT_TRUE(c.line);
  expectPoints(Ring(c.line->points, c.line->points + c.line->npoints), {{0, 5}, {10, 5}});
}

TEST_F(OverlapPolygon, ErrorsAndUnclippedLines) {
  LineClip miss = clipLine({{-5, 20}, {15, 20}}, sq.get(), P());
  EXPECT_FALSE(miss.line);
  EXPECT_EQ(sctest::message(miss.err.get()), "The polyline is outside of the polygon");
  LineClip shortLine = clipLine({{1, 1}}, sq.get(), P());
  EXPECT_EQ(sctest::message(shortLine.err.get()), "Invalid input data block");
  LineClip same = clipLine({{3, 3}, {3, 3}}, sq.get(), P());
  EXPECT_EQ(sctest::message(same.err.get()), "Invalid input data block");
  // A polygon of one image is not clipped: the whole line comes back.
  Region one(rectRegion(0, 0, 10, 10, {"A"}));
  LineClip whole = clipLine({{-5, 5}, {15, 5}}, one.get(), &one->polygons[0]);
  ASSERT_TRUE(whole.line);
  expectPoints(Ring(whole.line->points, whole.line->points + whole.line->npoints),
               {{-5, 5}, {15, 5}});
  EXPECT_FALSE(whole.err);
}

}  // namespace

namespace {

// Random cutlines across random turned rectangles: each side gets the part
// of the polygon on its side of the line (checked against a convex clip by
// the half-plane), and the two parts fill the polygon.  A line may start or
// end inside the polygon (it is carried to the boundary along itself), or
// bend inside it (then only the sum is checked).
TEST(ClipProperties, CutsSplitThePolygonExactly) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> pos(-5.0, 5.0), size(2.0, 9.0), ang(0.0, 6.283);
  int cut = 0;
  for (int iter = 0; iter < 400; ++iter) {
    SCOPED_TRACE(label("case ", iter));
    const int variant = iter % 4;  // 0 straight, 1 start inside, 2 end inside, 3 bent
    const Ring P = rotatedRect(pos(rng), pos(rng), size(rng), size(rng), ang(rng));
    Region region(regionOf({P}, {"A", "B"}));
    ASSERT_TRUE(region);
    Ymos_Point c{0, 0};
    for (const Ymos_Point& p : P) c = {c.x + p.x / 4, c.y + p.y / 4};
    const double t = ang(rng);
    const Ymos_Point d{std::cos(t), std::sin(t)};
    const Ymos_Point o{c.x + 0.2 * pos(rng), c.y + 0.2 * pos(rng)};
    const Ymos_Point s{o.x - 40 * d.x, o.y - 40 * d.y}, e{o.x + 40 * d.x, o.y + 40 * d.y};
    const Ring leftHalf{s, e, {e.x - 80 * d.y, e.y + 80 * d.x}, {s.x - 80 * d.y, s.y + 80 * d.x}};
    const Ring rightHalf{e, s, {s.x + 80 * d.y, s.y - 80 * d.x}, {e.x + 80 * d.y, e.y - 80 * d.x}};
    const double wantA = std::fabs(ringArea(clipConvex(P, leftHalf)));
    const double wantB = std::fabs(ringArea(clipConvex(P, rightHalf)));
    const double areaP = ringArea(P);
    if (wantA < 1e-3 * areaP || wantB < 1e-3 * areaP) continue;  // the line grazes a corner
    if (!insideConvex(P, o, 1e-3)) continue;                     // the kink or end must lie inside

    Ring line{s, e};
    if (variant == 1) line = {o, e};
    if (variant == 2) line = {s, o};
    if (variant == 3) {
      const double u = 0.5 * pos(rng) / 5.0;  // a kink of up to +-0.5 rad at o
      const Ymos_Point d2{std::cos(t + u), std::sin(t + u)};
      line = {s, o, {o.x + 40 * d2.x, o.y + 40 * d2.y}};
    }
    Ymos_PolylinePtr* arr = ymos_PolylinePtrCreate(1, nullptr, nullptr);
    Ymos_Polyline* l = cutline(line, 0);
    arr->data[0] = *l;
    ymsc_HeapFree(l);
    Names a(nameList({"A"})), b(nameList({"B"}));
    Region ra(ymos_ClipRegionByPolylines(region.get(), arr, a.get(), 0.0, nullptr));
    Region rb(ymos_ClipRegionByPolylines(region.get(), arr, b.get(), 0.0, nullptr));
    ymos_PolylinePtrFree(arr);
    ++cut;
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(checkRegion(ra.get()), "");
    EXPECT_EQ(checkRegion(rb.get()), "");
    EXPECT_NEAR(totalArea(ra.get()) + totalArea(rb.get()), areaP, 1e-7 * areaP);
    if (variant != 3) {
      EXPECT_NEAR(totalArea(ra.get()), wantA, 1e-7 * areaP);
      EXPECT_NEAR(totalArea(rb.get()), wantB, 1e-7 * areaP);
    }
  }
  EXPECT_GT(cut, 250);
}

}  // namespace

namespace {

// An image with an overlap on either side, each cut by its own cutline: each
// image gets its own part and its side of every overlap, as one outline.
TEST(ClipSeveral, EveryImageGetsItsSideOfEveryOverlap) {
  Region fa(rectRegion(0, 0, 20, 10, {"A"}));
  Region fb(rectRegion(15, 0, 30, 10, {"B"}));
  Region fc(rectRegion(-10, 0, 5, 10, {"C"}));
  Region ac(ymos_PolyUnion(fa.get(), fc.get(), 0.0, nullptr));
  Region all(ymos_PolyUnion(fb.get(), ac.get(), 0.0, nullptr));
  ASSERT_TRUE(all);
  int32_t withC = -1, withB = -1;
  for (int32_t p = 0; p < all->npolygons; ++p) {
    Names_ n = namesOf(all->polygons[p].names);
    if (n == Names_{"C", "A"}) withC = p;
    if (n == Names_{"A", "B"}) withB = p;
  }
  ASSERT_GE(withC, 0);
  ASSERT_GE(withB, 0);
  Ymos_PolylinePtr* arr = ymos_PolylinePtrCreate(2, nullptr, nullptr);
  // Both run north: C west of x = 2.5, A west of x = 17.5.
  Ymos_Polyline* l0 = cutline({{2.5, -5}, {2.5, 15}}, withC, {"C"}, {"A"});
  Ymos_Polyline* l1 = cutline({{17.5, -5}, {17.5, 15}}, withB, {"A"}, {"B"});
  arr->data[0] = *l0;
  arr->data[1] = *l1;
  ymsc_HeapFree(l0);
  ymsc_HeapFree(l1);
  struct Want {
    const char* side;
    double area, xmin, xmax;
  };
  for (const Want& w :
       {Want{"A", 150, 2.5, 17.5}, Want{"B", 125, 17.5, 30}, Want{"C", 125, -10, 2.5}}) {
    SCOPED_TRACE(w.side);
    Names side(nameList({w.side}));
    Region r(ymos_ClipRegionByPolylines(all.get(), arr, side.get(), 0.0, nullptr));
    ASSERT_TRUE(r);
    EXPECT_EQ(checkRegion(r.get()), "");
    ASSERT_EQ(r->npolygons, 1);
    EXPECT_NEAR(r->polygons[0].area, w.area, 1e-9);
    ASSERT_NE(r->polygons[0].bbox, nullptr);
    EXPECT_NEAR(r->polygons[0].bbox->xmin, w.xmin, 1e-9);
    EXPECT_NEAR(r->polygons[0].bbox->xmax, w.xmax, 1e-9);
    EXPECT_EQ(namesOf(r->polygons[0].names), (Names_{w.side}));
  }
  ymos_PolylinePtrFree(arr);
}

}  // namespace
