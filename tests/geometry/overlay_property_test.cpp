// Properties of the overlay over many random rectangles, and the chain of
// footprints the mosaic engine builds.
#include <array>
#include <random>

#include <gtest/gtest.h>

#include "overlay_fixtures.hpp"
#include "ymos_outline.h"
#include "ymos_overlay.h"

using namespace sctest::ovt;

namespace {

// The kind's value is added to the seed of the random test, so reordering these changes which
// rectangles each kind draws. AxisInteger and LatticeDiamonds use integer corners, where shared
// edges and vertices on edges are common.
enum class Kind { AxisInteger, AxisFractional, Rotated, LatticeDiamonds };

std::string nameOf(Kind k) {
  switch (k) {
    case Kind::AxisInteger:
      return "AxisInteger";
    case Kind::AxisFractional:
      return "AxisFractional";
    case Kind::LatticeDiamonds:
      return "LatticeDiamonds";
    default:
      return "Rotated";
  }
}
// Test listings name the kind instead of printing its bytes.
void PrintTo(Kind k, std::ostream* os) { *os << nameOf(k); }

struct Pair {
  Ring a, b;
};

// Both rings come out counter-clockwise, as clipConvex and insideConvex need and as a positive
// ringArea requires. Side lengths are at least 1, so no ring is degenerate.
Pair randomPair(std::mt19937& rng, Kind kind) {
  std::uniform_real_distribution<double> pos(0.0, 10.0), size(1.0, 8.0), ang(0.0, 3.14159);
  std::uniform_int_distribution<int> ipos(0, 10), isize(1, 8);
  auto one = [&]() -> Ring {
    switch (kind) {
      case Kind::AxisInteger: {
        double x = ipos(rng), y = ipos(rng);
        return rect(x, y, x + isize(rng), y + isize(rng));
      }
      case Kind::AxisFractional: {
        double x = pos(rng), y = pos(rng);
        return rect(x, y, x + size(rng), y + size(rng));
      }
      case Kind::Rotated:
        return rotatedRect(pos(rng), pos(rng), size(rng), size(rng), ang(rng));
      case Kind::LatticeDiamonds: {
        // Squares turned by 45 degrees or axis-parallel, on integer corners:
        // vertices on edges and edges along edges in both directions.
        double x = ipos(rng), y = ipos(rng), k = isize(rng) / 2 + 1, l = isize(rng) / 2 + 1;
        if (ipos(rng) % 2) return rect(x, y, x + k, y + l);
        // k and l lie between 1 and 5. For x = 2, y = 3, k = 1, l = 2 the corners are (2, 3), (3,
        // 4), (1, 6) and (0, 5), with an area of 2 * k * l = 4.
        return Ring{{x, y}, {x + k, y + k}, {x + k - l, y + k + l}, {x - l, y + l}};
      }
    }
    return {};
  };
  Pair p{one(), one()};
  return p;
}

// The names a point is covered by: b's then a's.
std::vector<std::string> coverage(const Pair& p, const Ymos_Point& q) {
  std::vector<std::string> n;
  // A point within 1e-7 of an edge counts as outside, so the points asked about must lie well
  // within a piece, as those of interiorPoint are meant to.
  if (insideConvex(p.b, q, 1e-7)) n.push_back("B");
  if (insideConvex(p.a, q, 1e-7)) n.push_back("A");
  return n;
}

// The order of the names is compared too, not just the set. A failed ASSERT leaves only this
// helper; the caller goes on with the test marked as failed.
void checkNames(const Ymos_Region* r, const Pair& p) {
  for (int32_t i = 0; i < r->npolygons; ++i) {
    Ymos_Point q;
    ASSERT_TRUE(interiorPoint(r->polygons[i], &q)) << "polygon " << i;
    EXPECT_EQ(namesOf(r->polygons[i].names), coverage(p, q))
        << "polygon " << i << " at (" << q.x << ", " << q.y << ")";
  }
}

class OverlayProperties : public ::testing::TestWithParam<Kind> {};

TEST_P(OverlayProperties, AreasNamesAndStructureOverRandomRectangles) {
  // The seed is fixed for each kind, so a failing case number comes up again with the same
  // standard library.
  std::mt19937 rng(1234 + static_cast<int>(GetParam()));
  for (int iter = 0; iter < 400; ++iter) {
    Pair p = randomPair(rng, GetParam());
    SCOPED_TRACE(label("case ", iter));
    Region a(regionOf({p.a}, {"A"}));
    Region b(regionOf({p.b}, {"B"}));
    ASSERT_TRUE(a && b);
    const double areaA = ringArea(p.a), areaB = ringArea(p.b);
    // The expected overlap comes from the convex clipper, not from the library under test. Rings
    // that lie apart give 0.
    const double overlap = std::fabs(ringArea(clipConvex(p.a, p.b)));
    const double eps = 1e-9 * (areaA + areaB);

    Yerr_ErrorReport* err = nullptr;
    Region u(ymos_PolyUnion(a.get(), b.get(), 0.0, &err));
    EXPECT_EQ(err, nullptr);
    ASSERT_TRUE(u);
    // Structure is asserted first because checkNames then follows the arc pointers.
    ASSERT_EQ(checkRegion(u.get()), "");
    // Shared ground counts once: areas of 12 and 10 with 4 in common give 18.
    EXPECT_NEAR(totalArea(u.get()), areaA + areaB - overlap, eps);
    checkNames(u.get(), p);

    Region x(ymos_PolyIntersect(a.get(), b.get(), 0.0, &err));
    EXPECT_EQ(err, nullptr);
    // For rectangles that lie apart or only touch, a null result and a region of next to no area
    // are both accepted; the checks after this need a real region.
    if (overlap < 1e-9) {
      EXPECT_FALSE(x && totalArea(x.get()) > 1e-9);
      continue;
    }
    ASSERT_TRUE(x);
    ASSERT_EQ(checkRegion(x.get()), "");
    EXPECT_NEAR(totalArea(x.get()), overlap, eps);
    checkNames(x.get(), p);
  }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, OverlayProperties,
                         ::testing::Values(Kind::AxisInteger, Kind::AxisFractional, Kind::Rotated,
                                           Kind::LatticeDiamonds),
                         [](const ::testing::TestParamInfo<Kind>& i) { return nameOf(i.param); });

// Each new image united with the outline of all earlier ones, as the engine
// does it: input 1 with input 0's footprint, input i >= 2 with the external
// region of input i-1's union.
struct Chain {
  // unions[i - 1] is made when image i is added and covers images 0 to i, so there is one entry
  // fewer than in rects.
  std::vector<Region> unions;
  std::vector<std::array<double, 4>> rects;
};

// Needs at least two rectangles for callers that read unions.back(); with one, unions stays empty.
// The new footprint goes in as the first argument and the earlier outline as the second.
Chain buildChain(const std::vector<std::array<double, 4>>& rects) {
  Chain c;
  c.rects = rects;
  std::vector<Region> footprints;
  for (size_t i = 0; i < rects.size(); ++i) {
    const std::string name = label("img", i);
    footprints.emplace_back(
        rectRegion(rects[i][0], rects[i][1], rects[i][2], rects[i][3], {name.c_str()}));
  }
  for (size_t i = 1; i < rects.size(); ++i) {
    // Declared outside the branch because acc points to its region until the union below is done.
    Region outline;
    const Ymos_Region* acc = footprints[0].get();
    if (i >= 2) {
      outline.reset(ymos_DeriveExternalRegion(c.unions.back().get(), nullptr));
      acc = outline.get();
    }
    c.unions.emplace_back(ymos_PolyUnion(footprints[i].get(), acc, 0.0, nullptr));
  }
  return c;
}

// Compares each step with areas worked out from the plain rectangles: first the whole union, then
// the part of image i that earlier images already covered.
void checkChain(const Chain& c) {
  for (size_t i = 1; i < c.rects.size(); ++i) {
    SCOPED_TRACE(label("image ", i));
    const Ymos_Region* u = c.unions[i - 1].get();
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(checkRegion(u), "");
    std::vector<std::array<double, 4>> upto(c.rects.begin(), c.rects.begin() + i + 1);
    std::vector<std::array<double, 4>> before(c.rects.begin(), c.rects.begin() + i);
    EXPECT_NEAR(totalArea(u), unionAreaOfRects(upto), 1e-9);
    // The overlaps of image i: its pieces named with it and an earlier one.
    const std::string self = label("img", i);
    double overlapArea = 0.0;
    const auto& r = c.rects[i];
    for (int32_t p = 0; p < u->npolygons; ++p) {
      std::vector<std::string> names = namesOf(u->polygons[p].names);
      Ymos_Point q;
      ASSERT_TRUE(interiorPoint(u->polygons[p], &q));
      const bool inSelf = r[0] < q.x && q.x < r[2] && r[1] < q.y && q.y < r[3];
      const bool hasSelf = std::find(names.begin(), names.end(), self) != names.end();
      EXPECT_EQ(hasSelf, inSelf) << "polygon " << p;
      if (hasSelf && names.size() > 1) overlapArea += u->polygons[p].area;
      if (!hasSelf) {
        // A piece of the earlier outline carries every earlier name.
        EXPECT_EQ(names.size(), i) << "polygon " << p;
      }
    }
    std::vector<std::array<double, 4>> clipped;
    // Each earlier rectangle is cut down to image i and dropped if nothing is left. In the grid
    // test, {0, 0, 10.5, 8.25} cut to {9, 0.5, 19.5, 8.75} gives {9, 0.5, 10.5, 8.25}. The union
    // of the cuts, not their sum, is compared, since ground shared by several earlier images is
    // one overlap.
    for (const auto& e : before) {
      std::array<double, 4> k{std::max(e[0], r[0]), std::max(e[1], r[1]), std::min(e[2], r[2]),
                              std::min(e[3], r[3])};
      if (k[0] < k[2] && k[1] < k[3]) clipped.push_back(k);
    }
    EXPECT_NEAR(overlapArea, unionAreaOfRects(clipped), 1e-9);
  }
  Region outline(ymos_DeriveExternalRegion(c.unions.back().get(), nullptr));
  ASSERT_TRUE(outline);
  EXPECT_EQ(checkRegion(outline.get()), "");
  EXPECT_NEAR(totalArea(outline.get()), unionAreaOfRects(c.rects), 1e-9);
  for (int32_t p = 0; p < outline->npolygons; ++p)
    EXPECT_EQ(namesOf(outline->polygons[p].names).size(), c.rects.size());
}

TEST(OverlayChain, FourByFourGridOfOverlappingFootprints) {
  std::vector<std::array<double, 4>> rects;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      // Steps of 9 and 7 against sizes of 10.5 and 8.25 make neighbours overlap by 1.5 and 1.25,
      // so a single outline is expected. The coordinates are multiples of 0.25 and thus exact in
      // binary.
      const double x = col * 9.0 + 0.25 * row, y = row * 7.0 + 0.5 * col;
      rects.push_back({x, y, x + 10.5, y + 8.25});
    }
  Chain c = buildChain(rects);
  checkChain(c);
  Region outline(ymos_DeriveExternalRegion(c.unions.back().get(), nullptr));
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->npolygons, 1);
}

// Footprints that only touch are overlaid as well (the box test is
// inclusive), and the outline dissolves the shared edges.
TEST(OverlayChain, TouchingFootprintsDissolveIntoOneOutline) {
  Chain c = buildChain({{0, 0, 2, 2}, {2, 0, 4, 2}, {4, 0, 6, 2}, {0, 2, 6, 3}});
  checkChain(c);
  // The first two squares share only the edge x = 2, so their union has two pieces and no overlap
  // piece.
  ASSERT_EQ(c.unions[0]->npolygons, 2);
  Region outline(ymos_DeriveExternalRegion(c.unions.back().get(), nullptr));
  ASSERT_TRUE(outline);
  ASSERT_EQ(outline->npolygons, 1);
  // Three squares of area 4 and the 6 by 1 strip above them: 12 + 6 = 18.
  EXPECT_NEAR(outline->polygons[0].area, 18.0, 1e-12);
  EXPECT_EQ(namesOf(outline->polygons[0].names),
            (std::vector<std::string>{"img0", "img1", "img2", "img3"}));
  // The outline has only the boundary: no arc with a polygon on both sides.
  for (int32_t k = 0; k < outline->narcs; ++k)
    EXPECT_TRUE(outline->arcs[k].lpoly == -1 || outline->arcs[k].rpoly == -1);
}

// Centres about 8 and 6 apart with footprints of 10 by 8 let neighbours overlap. The expected area
// uses the library's own intersection, so this checks that union and intersection agree with each
// other, not with an outside reference.
TEST(OverlayChain, RandomChainsOfRotatedFootprints) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0), ang(-0.3, 0.3);
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE(label("trial ", trial));
    std::vector<Ring> rings;
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)
        rings.push_back(
            rotatedRect(col * 8.0 + jitter(rng), row * 6.0 + jitter(rng), 10.0, 8.0, ang(rng)));
    std::vector<Region> footprints;
    for (size_t i = 0; i < rings.size(); ++i) {
      const std::string name = label("img", i);
      footprints.emplace_back(regionOf({rings[i]}, {name.c_str()}));
    }
    // A copy, because acc is replaced at each step while footprints keeps its own regions.
    Region acc(ymos_RegionCopy(footprints[0].get(), nullptr));
    for (size_t i = 1; i < rings.size(); ++i) {
      // Both branches yield a new region for outline to own; at the first step there is no union
      // to dissolve yet.
      Region outline(i >= 2 ? ymos_DeriveExternalRegion(acc.get(), nullptr)
                            : ymos_RegionCopy(acc.get(), nullptr));
      ASSERT_TRUE(outline);
      Region u(ymos_PolyUnion(footprints[i].get(), outline.get(), 0.0, nullptr));
      ASSERT_TRUE(u) << "image " << i;
      ASSERT_EQ(checkRegion(u.get()), "") << "image " << i;
      // The union adds the footprint less what the outline already covers.
      Region x(ymos_PolyIntersect(footprints[i].get(), outline.get(), 0.0, nullptr));
      const double common = x ? totalArea(x.get()) : 0.0;
      EXPECT_NEAR(totalArea(u.get()), totalArea(outline.get()) + ringArea(rings[i]) - common, 1e-7)
          << "image " << i;
      acc = std::move(u);
    }
  }
}

}  // namespace

namespace {

// Regions of several polygons on both sides: random rectangles united one by
// one, the new one as a or as b in turn.  Every piece's names are the
// rectangles that cover it.
TEST(OverlayUnions, ManyRectanglesKeepAreaAndCoverage) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> ipos(0, 12), isize(1, 7);
  std::uniform_real_distribution<double> frac(0.0, 1.0);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(label("trial ", trial));
    // Even trials stay on integer corners, where edges often coincide; odd trials shift the
    // corners by fractions while the sizes stay whole.
    const bool fractional = trial % 2 == 1;
    std::vector<std::array<double, 4>> rects;
    Region acc;
    for (int i = 0; i < 6; ++i) {
      double x = ipos(rng), y = ipos(rng);
      if (fractional) {
        x += frac(rng);
        y += frac(rng);
      }
      std::array<double, 4> r{x, y, x + isize(rng), y + isize(rng)};
      rects.push_back(r);
      const std::string name = label("r", i);
      Region piece(rectRegion(r[0], r[1], r[2], r[3], {name.c_str()}));
      if (!acc) {
        acc = std::move(piece);
        continue;
      }
      Region u(i % 2 ? ymos_PolyUnion(piece.get(), acc.get(), 0.0, nullptr)
                     : ymos_PolyUnion(acc.get(), piece.get(), 0.0, nullptr));
      ASSERT_TRUE(u) << "step " << i;
      ASSERT_EQ(checkRegion(u.get()), "") << "step " << i;
      EXPECT_NEAR(totalArea(u.get()), unionAreaOfRects(rects), 1e-9) << "step " << i;
      for (int32_t p = 0; p < u->npolygons; ++p) {
        Ymos_Point q;
        ASSERT_TRUE(interiorPoint(u->polygons[p], &q));
        std::vector<std::string> want;
        for (size_t k = 0; k < rects.size(); ++k)
          if (rects[k][0] < q.x && q.x < rects[k][2] && rects[k][1] < q.y && q.y < rects[k][3])
            want.push_back(label("r", k));
        std::vector<std::string> got = namesOf(u->polygons[p].names);
        // The order of the names depends on which region came first, so got is sorted, while want
        // is built in index order. The two agree because the six labels have one digit each; with
        // more than ten rectangles, r10 would sort before r2.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "step " << i << " polygon " << p;
      }
      acc = std::move(u);
    }
  }
}

}  // namespace
