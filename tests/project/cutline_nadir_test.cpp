// The most-nadir line over footprints with known centres: crossings of a
// segment with a polygon, the nearest images across a boundary point, the
// bisector chord of two images, a chord continued along an earlier outline
// with the boundary stretches of three images, centres that coincide,
// holes, and a property test over random pairs of overlapping rectangles.
#include <gtest/gtest.h>

#include <random>

#include "cutline_fixtures.hpp"

namespace sctest::cut {
namespace {

using namespace sc::mso::cut;

TEST(CutlineNadir, CrossingsOfASegmentWithAPolygonNearestFirst) {
  sc::own::Region r = area({rect(0, 0, 10, 10)}, u"r");
  const Ymos_Polygon& p = r->polygons[0];
  struct Case {
    const char* what;
    Ymos_Point a, b;
    Points expected;
  };
  const Case cases[] = {
      {"across", {15, 5}, {-5, 5}, {{10, 5}, {0, 5}}},
      {"through two corners, each found once", {-1, -1}, {11, 11}, {{0, 0}, {10, 10}}},
      {"ending inside", {5, 5}, {5, 20}, {{5, 10}}},
      {"outside", {20, 0}, {20, 10}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(str(polylineClipToPolygon(c.a, c.b, p)), str(c.expected)) << c.what;
}

// Two images side by side: J = [0,10] x [0,10] centred (5,5) and K =
// [6,16] x [0,10] centred (11,5); their overlap [6,10] x [0,10].
Scene twoImages(Ymos_Point cJ = {5, 5}, Ymos_Point cK = {11, 5}) {
  Scene s;
  s.image(u"J", {rect(0, 0, 10, 10)}, cJ);
  s.image(u"K", {rect(6, 0, 16, 10)}, cK);
  s.overlap({rect(6, 0, 10, 10)});
  return s;
}

TEST(CutlineNadir, NearestImagesAcrossABoundaryPoint) {
  const Scene s = twoImages();
  struct Case {
    const char* what;
    Ymos_Point q;
    int32_t inside, outside;
  };
  const Case cases[] = {
      {"K's left edge: J inside and out", {6, 5}, 0, 0},
      {"J's right edge: K inside, K alone outside", {10, 5}, 1, 1},
      {"the bottom edge near J: nothing outside", {7, 0}, 0, -1},
      {"the bottom edge near K", {9, 0}, 1, -1},
      {"a point off the boundary", {8, 5}, -1, -1},
  };
  for (const Case& c : cases) {
    const auto [in, out] = segmentNearestCenters(c.q, s.scene, nullptr);
    EXPECT_EQ(in, c.inside) << c.what;
    EXPECT_EQ(out, c.outside) << c.what;
  }
}

// The line of two images is the chord of the bisector of their centres
// through the overlap, J's centre on its left.
TEST(CutlineNadir, TwoImagesGiveTheBisectorChord) {
  const Scene s = twoImages();
  const Chains chains = mostNadirChains(s.scene);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(str(chains[0].points), str({{8, 0}, {8, 10}}));
  EXPECT_EQ(chains[0].left, (std::vector<std::u16string>{u"J"}));
  EXPECT_EQ(chains[0].right, (std::vector<std::u16string>{u"K"}));

  // A tilted bisector, 12x - 10y = 71 for centres (5,5) and (11,0), crosses
  // the overlap from (6, 0.1) to (10, 4.9); beyond the overlap's left edge
  // below it and its right edge above it lies one image alone, so those
  // stretches of the edges join the line.
  const Scene t = twoImages({5, 5}, {11, 0});
  const Chains tilted = mostNadirChains(t.scene);
  ASSERT_EQ(tilted.size(), 1u);
  ASSERT_EQ(tilted[0].points.size(), 4u) << str(tilted[0].points);
  const Points expected = {{10, 10}, {10, 4.9}, {6, 0.1}, {6, 0}};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(same(tilted[0].points[i], expected[i], 1e-9)) << str(tilted[0].points);
  expectSidesHold(t.scene, tilted, 1e-3, "tilted");
}

// Centres closer than 1e-7 in both coordinates give no bisector: only
// stretches of the overlap's boundary remain.  Centres 1e-6 apart give the
// chord.
TEST(CutlineNadir, CentresCloserThanTheToleranceGiveNoBisector) {
  for (const double d : {5e-8, 1e-6}) {
    const Scene s = twoImages({8, 5}, {8 + d, 5 - d});
    const Chains chains = mostNadirChains(s.scene);
    bool inside = false;
    for (const Chain& c : chains)
      for (size_t i = 0; i + 1 < c.points.size(); ++i) {
        const Ymos_Point m{(c.points[i].x + c.points[i + 1].x) / 2,
                           (c.points[i].y + c.points[i + 1].y) / 2};
        inside = inside || ymos_PointInsidePolyProper(&m, s.scene.overlap);
      }
    EXPECT_EQ(inside, d > 1e-7) << d;
  }
}

// Three images whose areas nearest to J0 and to J1 do not touch, so that
// the zoned path fails over to the chords: the K-J0 chord ends on J0's
// outline inside the overlap (where J1 covers beyond J0) and is continued
// along it to the overlap's boundary, then along the boundary stretch
// where J0 meets K alone; the K-J1 chord is joined by the boundary stretch
// where J1 meets K alone.
TEST(CutlineNadir, ThreeImagesContinueAChordAlongTheEarlierOutline) {
  Scene s;
  s.image(u"J0", {rect(-20, 0, 12, 6)}, {-4, 3});
  s.image(u"J1", {rect(3, 4, 50, 10)}, {26.5, 7});
  s.image(u"K", {rect(0, 0, 30, 10)}, {15, 5});
  s.overlap({{{0, 0}, {12, 0}, {12, 4}, {30, 4}, {30, 10}, {3, 10}, {3, 6}, {0, 6}}});
  const Chains chains = mostNadirChains(s.scene);
  ASSERT_EQ(chains.size(), 2u) << str(chains[0].points);

  // The K-J0 bisector: x = 5.5 - (y - 4) * 2 / 19.
  const Chain& c0 = chains[0];
  ASSERT_EQ(c0.points.size(), 4u) << str(c0.points);
  EXPECT_TRUE(same(c0.points[0], {5.5 + 8.0 / 19, 0}, 1e-9)) << str(c0.points);
  EXPECT_TRUE(same(c0.points[1], {5.5 - 4.0 / 19, 6}, 1e-9)) << str(c0.points);
  EXPECT_TRUE(same(c0.points[2], {3, 6})) << str(c0.points);
  EXPECT_TRUE(same(c0.points[3], {0, 6})) << str(c0.points);
  EXPECT_EQ(c0.left, (std::vector<std::u16string>(3, u"J0")));
  EXPECT_EQ(c0.right, (std::vector<std::u16string>(3, u"K")));

  // The K-J1 bisector from the top edge down to J1's lower edge, then along
  // that edge to the overlap's corner.
  const Chain& c1 = chains[1];
  ASSERT_EQ(c1.points.size(), 3u) << str(c1.points);
  const double slope = 2.0 / 11.5;  // dx per unit of y along the K-J1 bisector
  EXPECT_TRUE(same(c1.points[0], {20.75 - 4 * slope, 10}, 1e-9)) << str(c1.points);
  EXPECT_TRUE(same(c1.points[1], {20.75 + 2 * slope, 4}, 1e-9)) << str(c1.points);
  EXPECT_TRUE(same(c1.points[2], {30, 4})) << str(c1.points);
  EXPECT_EQ(c1.left, (std::vector<std::u16string>(2, u"J1")));
  expectSidesHold(s.scene, chains, 1e-3, "three images");
}

// Where the overlap has a hole, the line runs around the hole too, with
// the images on the sides where they are nearest (a hole is walked with
// the polygon on its left as an outer ring is).
TEST(CutlineNadir, HolesAreSidedLikeOuterRings) {
  // K does not cover [20,24] x [8,12], which J covers; K is nearer there
  // but for the hole, which is J's alone.
  Scene s;
  s.image(u"J", {rect(0, 0, 30, 20)}, {10, 10});
  s.image(u"K", {rect(5, 0, 40, 20), rect(20, 8, 24, 12)}, {25, 10});
  // The hole's ring given clockwise, so that its arc is stored with the
  // polygon on its left.
  s.overlap({rect(5, 0, 30, 20), clockwise(rect(20, 8, 24, 12))});
  const Chains chains = mostNadirChains(s.scene);
  ASSERT_FALSE(chains.empty());
  bool aroundHole = false;
  for (const Chain& c : chains)
    for (const Ymos_Point& p : c.points) aroundHole = aroundHole || (p.x == 20 && p.y == 8);
  EXPECT_TRUE(aroundHole);
  expectSidesHold(s.scene, chains, 1e-3, "overlap with a hole");

  // The zoned path's outline with a hole: J alone covers around the hole,
  // and K, whose centre lies in the hole, is nearest inside it.
  Scene o;
  o.image(u"J", {rect(0, 0, 30, 30)}, {0, 0});
  o.image(u"K", {rect(10, 10, 20, 20)}, {15, 15});
  o.overlap({rect(0, 0, 30, 30)});
  const sc::own::Region outline = area({rect(0, 0, 30, 30), clockwise(rect(10, 10, 20, 20))}, u"J");
  const Chains ring = chainsFromOutline(outline->polygons[0], o.scene);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_TRUE(ring[0].closed());
  EXPECT_EQ(ring[0].points.size(), 5u);
  expectSidesHold(o.scene, ring, 1e-3, "outline with a hole");
}

// Random pairs of overlapping rectangles with their centres: every segment
// of the line lies in the overlap, and the images on its sides are the
// nearest ones there.
TEST(CutlineNadir, RandomOverlappingRectangles) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> pos(0.0, 100.0), size(20.0, 80.0);
  int lines = 0;
  for (int round = 0; round < 200; ++round) {
    const double jx = pos(rng), jy = pos(rng), jw = size(rng), jh = size(rng);
    const double kx = jx + (pos(rng) - 50.0) * jw / 100.0, ky = jy + (pos(rng) - 50.0) * jh / 100.0;
    const double kw = size(rng), kh = size(rng);
    const double ox0 = std::max(jx, kx), oy0 = std::max(jy, ky);
    const double ox1 = std::min(jx + jw, kx + kw), oy1 = std::min(jy + jh, ky + kh);
    if (ox1 - ox0 < 1.0 || oy1 - oy0 < 1.0) continue;
    Scene s;
    s.image(u"J", {rect(jx, jy, jx + jw, jy + jh)}, {jx + jw / 2, jy + jh / 2});
    s.image(u"K", {rect(kx, ky, kx + kw, ky + kh)}, {kx + kw / 2, ky + kh / 2});
    s.overlap({rect(ox0, oy0, ox1, oy1)});
    const Chains chains = mostNadirChains(s.scene);
    lines += chains.empty() ? 0 : 1;
    expectSidesHold(s.scene, chains, 1e-4, "round " + std::to_string(round));
    if (HasFailure()) break;
  }
  EXPECT_GT(lines, 100);
}

}  // namespace
}  // namespace sctest::cut
