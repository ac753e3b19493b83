// Buffers of straight, bent, closed and degenerate lines against their
// closed-form areas, and the region mix that merges the segment shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "buffer_internal.hpp"
#include "geometry_fixtures.hpp"
#include "overlay_fixtures.hpp"
#include "overlay_internal.hpp"
#include "ymos_buffer.h"
#include "ymos_predicates.h"

namespace {

using sctest::ovt::Region;
using sctest::ovt::Report;
using Pts = std::vector<Ymos_Point>;

const double kSqrt2 = std::sqrt(2.0);
// The two half-octagon caps of a segment's band of half-width w.
double caps(double w) { return 2.0 * kSqrt2 * w * w; }
// The perimeter of both caps (eight edges of 2 w sin(pi/8)).
double capsPerimeter(double w) { return 16.0 * w * std::sin(M_PI / 8.0); }

Ymos_Polyline lineOf(Pts& pts, Ystr_StringList* left = nullptr, Ystr_StringList* right = nullptr) {
  Ymos_Polyline l{};
  l.npoints = static_cast<int32_t>(pts.size());
  l.points = pts.data();
  l.leftNames = left;
  l.rightNames = right;
  return l;
}

Region buffer(Pts pts, double w, double tol = 0.0, Yerr_ErrorReport** err = nullptr) {
  Ymos_Polyline l = lineOf(pts);
  return Region(ymos_LineBuffer(&l, w, tol, err));
}

int32_t holeArcs(const Ymos_Polygon& p) {
  int32_t n = 0;
  for (int32_t k = 0; k < p.narcs; ++k) n += (p.dirs[k] & 2) ? 1 : 0;
  return n;
}

TEST(LineBuffer, StraightSegmentMatchesTheClosedForm) {
  struct Case {
    double dx, dy, w;
  };
  // Axis-parallel and diagonal directions, where the table's normals are
  // exact: area 2wL plus two half-octagon caps.
  const Case cases[] = {{10, 0, 1},  {0, 10, 1},   {-10, 0, 2.5},  {0, -10, 0.5},
                        {7, 7, 1.5}, {-7, 7, 1.0}, {-3, -3, 0.25}, {4, -4, 3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.dx << "," << c.dy << " w " << c.w);
    const double L = std::hypot(c.dx, c.dy);
    Yerr_ErrorReport* err = nullptr;
    Region r = buffer({{5, 5}, {5 + c.dx, 5 + c.dy}}, c.w, 0.0, &err);
    ASSERT_TRUE(r);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(sctest::ovt::checkRegion(r.get()), "");
    ASSERT_EQ(r->npolygons, 1);
    const Ymos_Polygon& p = r->polygons[0];
    EXPECT_NEAR(p.area, 2 * c.w * L + caps(c.w), 1e-9);
    EXPECT_NEAR(p.perimeter, 2 * L + capsPerimeter(c.w), 1e-9);
    ASSERT_NE(p.bbox, nullptr);
    ASSERT_NE(r->bbox, nullptr);
    EXPECT_NEAR(r->bbox->xmin, std::min(5.0, 5 + c.dx) - c.w, 1e-12);
    EXPECT_NEAR(r->bbox->ymax, std::max(5.0, 5 + c.dy) + c.w, 1e-12);
    Ymos_Point mid{5 + c.dx / 2, 5 + c.dy / 2};
    EXPECT_TRUE(ymos_PointInsidePolyProper(&mid, &p));
  }
}

TEST(LineBuffer, TwoPointShapeRunsCounterClockwiseFromTheLeftNormal) {
  Region r = buffer({{0, 0}, {10, 0}}, 1.0);
  ASSERT_TRUE(r);
  const double h = std::sqrt(0.5);
  const double want[10][2] = {{0, 1},   {-h, h},      {-1, 0}, {-h, -h},    {0, -1},
                              {10, -1}, {10 + h, -h}, {11, 0}, {10 + h, h}, {10, 1}};
  ASSERT_EQ(r->npoints, 10);
  ASSERT_EQ(r->narcs, 1);
  const Ymos_Arc& a = r->arcs[0];
  EXPECT_EQ(a.npoints, 11);
  EXPECT_EQ(a.fnode, a.tnode);
  EXPECT_EQ(a.lpoly, 0);
  EXPECT_EQ(a.rpoly, -1);
  for (int k = 0; k < 10; ++k) {
    EXPECT_NEAR(a.points[k]->x, want[k][0], 1e-12) << k;
    EXPECT_NEAR(a.points[k]->y, want[k][1], 1e-12) << k;
  }
  EXPECT_NEAR(a.length, r->polygons[0].perimeter, 1e-12);
}

TEST(LineBuffer, OnePointGivesAnOctagonWithItsArea) {
  Region r = buffer({{3, 4}}, 2.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(sctest::ovt::checkRegion(r.get()), "");
  ASSERT_EQ(r->npoints, 8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(r->points[k].x, 3 + 2 * std::cos(k * M_PI / 4), 1e-12) << k;
    EXPECT_NEAR(r->points[k].y, 4 + 2 * std::sin(k * M_PI / 4), 1e-12) << k;
  }
  ASSERT_EQ(r->npolygons, 1);
  EXPECT_NEAR(r->polygons[0].area, caps(2.0), 1e-9);  // a whole octagon
  EXPECT_NEAR(r->polygons[0].perimeter, capsPerimeter(2.0), 1e-9);
  ASSERT_NE(r->bbox, nullptr);
  ASSERT_NE(r->polygons[0].bbox, nullptr);
  EXPECT_NEAR(r->bbox->xmin, 1.0, 1e-12);
  EXPECT_NEAR(r->polygons[0].bbox->ymax, 6.0, 1e-12);
}

TEST(LineBuffer, BentAndClosedLinesMergeIntoOutlines) {
  struct Case {
    const char* name;
    Pts line;
    double w;
    double area;
    bool hole;
  };
  const Case cases[] = {
      // The inner caps of collinear segments lie inside each other.
      {"collinear", {{0, 0}, {10, 0}, {20, 0}}, 1.0, 2 * 20 + caps(1), false},
      // Two bands of 20 overlapping in a unit square, a quarter octagon on
      // the outer corner and half octagons at both ends.
      {"right angle", {{0, 0}, {10, 0}, {10, 10}}, 1.0, 39 + 2.5 * kSqrt2, false},
      // A square loop: the 12 x 12 square with its corners rounded, less the
      // 8 x 8 hole.
      {"square loop", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1.0, 76 + 2 * kSqrt2, true},
      // A staircase of unit steps at half-width 2: the bands overlap widely.
      {"staircase",
       {{0, 0}, {4, 0}, {4, 4}, {8, 4}, {8, 8}},
       0.5,
       // four bands of 4 x 1, unit-half-width overlaps at the three bends,
       // quarter octagons outside them and half octagons at the ends
       4 * 4.0 - 3 * 0.25 + 3 * (kSqrt2 / 2 * 0.25) + caps(0.5),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Yerr_ErrorReport* err = nullptr;
    Region r = buffer(c.line, c.w, 0.0, &err);
    ASSERT_TRUE(r);
    EXPECT_EQ(err, nullptr) << sctest::chain(err);
    EXPECT_EQ(sctest::ovt::checkRegion(r.get()), "");
    ASSERT_EQ(r->npolygons, 1);
    const Ymos_Polygon& p = r->polygons[0];
    EXPECT_EQ(p.id, 0);
    EXPECT_NEAR(p.area, c.area, 1e-9);
    EXPECT_EQ(holeArcs(p) > 0, c.hole);
    // Every arc keeps the band on one side and the outside on the other.
    for (int32_t k = 0; k < r->narcs; ++k) {
      EXPECT_NE(r->arcs[k].lpoly, r->arcs[k].rpoly) << k;
      EXPECT_TRUE(r->arcs[k].lpoly == -1 || r->arcs[k].rpoly == -1) << k;
    }
    double perimeter = 0;
    for (int32_t k = 0; k < p.narcs; ++k) perimeter += p.arcs[k]->length;
    EXPECT_NEAR(p.perimeter, perimeter, 1e-9);
    // The line itself lies inside the band.
    for (size_t i = 0; i + 1 < c.line.size(); ++i) {
      Ymos_Point mid{(c.line[i].x + c.line[i + 1].x) / 2, (c.line[i].y + c.line[i + 1].y) / 2};
      EXPECT_TRUE(ymos_PointInsidePolyProper(&mid, &p)) << i;
    }
  }
}

TEST(LineBuffer, SquareLoopLeavesItsMiddleOut) {
  Region r = buffer({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1.0);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->npolygons, 1);
  Ymos_Point middle{5, 5}, corner{-0.5, -0.5}, band{5, 0.5};
  EXPECT_FALSE(ymos_PointInsidePoly(&middle, &r->polygons[0]));
  EXPECT_TRUE(ymos_PointInsidePoly(&corner, &r->polygons[0]));
  EXPECT_TRUE(ymos_PointInsidePoly(&band, &r->polygons[0]));
}

TEST(LineBuffer, RepeatedPointsCountOnce) {
  Region plain = buffer({{0, 0}, {10, 0}}, 1.0);
  ASSERT_TRUE(plain);
  struct Case {
    const char* name;
    Pts line;
    double tol;
  };
  const Case same[] = {
      {"exact repeats", {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 0}}, 0.0},
      {"repeats within the tolerance", {{0, 0}, {0.004, 0.003}, {10, 0}, {10.001, 0}}, 0.01},
  };
  for (const Case& c : same) {
    SCOPED_TRACE(c.name);
    Yerr_ErrorReport* err = nullptr;
    Region r = buffer(c.line, 1.0, c.tol, &err);
    ASSERT_TRUE(r);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(sctest::ovt::checkRegion(r.get()), "");
    EXPECT_TRUE(ymos_RegionsSame(r.get(), plain.get(), 1e-12));
    ASSERT_EQ(r->npolygons, 1);
    EXPECT_NEAR(r->polygons[0].area, 20 + caps(1), 1e-9);
  }
  // A line whose points all coincide is a point.
  Region r = buffer({{1, 1}, {1, 1}, {1, 1}}, 1.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->npoints, 8);
  EXPECT_NEAR(r->polygons[0].area, caps(1), 1e-9);
}

TEST(LineBuffer, MissingLineOrTooSmallDistanceGivesNull) {
  Pts pts{{0, 0}, {1, 0}};
  Ymos_Polyline l = lineOf(pts);
  Ymos_Polyline none{};
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_LineBuffer(nullptr, 1.0, 0.0, &err), nullptr);
  EXPECT_EQ(ymos_LineBuffer(&none, 1.0, 0.0, &err), nullptr);
  EXPECT_EQ(ymos_LineBuffer(&l, 0.5e-7, 0.0, &err), nullptr);  // below the raised tolerance
  EXPECT_EQ(ymos_LineBuffer(&l, 0.09, 0.1, &err), nullptr);
  EXPECT_EQ(ymos_LineBuffer(&l, std::nan(""), 0.0, &err), nullptr);
  EXPECT_EQ(err, nullptr);
  // A distance equal to the tolerance is accepted.
  Region r(ymos_LineBuffer(&l, 0.1, 0.1, &err));
  EXPECT_TRUE(r);
  Region tiny(ymos_LineBuffer(&l, 1e-7, 0.0, &err));
  EXPECT_TRUE(tiny);
  EXPECT_EQ(err, nullptr);
}

TEST(LineBuffer, NamesAreTheLeftNamesThenTheNewRightNames) {
  sctest::ovt::Names left(sctest::ovt::nameList({"a.img", "b.img"}));
  sctest::ovt::Names right(sctest::ovt::nameList({"b.img", "c.img"}));
  Pts pts{{0, 0}, {10, 0}, {10, 10}};
  Ymos_Polyline l = lineOf(pts, left.get(), right.get());
  Region r(ymos_LineBuffer(&l, 1.0, 0.0, nullptr));
  ASSERT_TRUE(r);
  const std::vector<std::string> want{"a.img", "b.img", "c.img"};
  EXPECT_EQ(sctest::ovt::namesOf(r->names), want);
  ASSERT_EQ(r->npolygons, 1);
  EXPECT_EQ(sctest::ovt::namesOf(r->polygons[0].names), want);
  EXPECT_NE(r->polygons[0].names, r->names);
  EXPECT_EQ(sctest::ovt::namesOf(left.get()), (std::vector<std::string>{"a.img", "b.img"}));
}

// Under every single allocation failure the buffer either fails with an
// error or returns a sound band; a band with a segment left out always comes
// with a warning.
TEST(LineBuffer, AFailedMergeIsNeverSilent) {
  Pts line{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}};
  Region full = buffer(line, 1.0);
  ASSERT_TRUE(full);
  const double fullArea = sctest::ovt::totalArea(full.get());
  full.reset();
  sctest::geomtest::HeapBalance balance;
  int warnings = 0, errors = 0;
  for (int32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    Yerr_ErrorReport* err = nullptr;
    Ymos_Polyline l = lineOf(line);
    ymsc_TestFailAfter(n);
    Region r(ymos_LineBuffer(&l, 1.0, 0.0, &err));
    // The probe takes the failure when the buffer made fewer allocations.
    void* probe = ymsc_HeapCalloc(1, 1);
    ymsc_TestFailAfter(0);
    Report report(err);
    if (!probe) break;
    ymsc_HeapFree(probe);
    if (!r) {
      ASSERT_NE(err, nullptr);
      EXPECT_EQ(err->errorClass, YERR_CLASS_ERROR);
      ++errors;
      continue;
    }
    EXPECT_EQ(sctest::ovt::checkRegion(r.get()), "");
    const double area = sctest::ovt::totalArea(r.get());
    if (std::fabs(area - fullArea) < 1e-9) {
      EXPECT_EQ(err, nullptr) << sctest::chain(err);
    } else {
      EXPECT_LT(area, fullArea);
      ASSERT_NE(err, nullptr) << "band smaller by " << fullArea - area << " without a report";
      EXPECT_EQ(err->errorClass, YERR_CLASS_WARNING);
      EXPECT_NE(sctest::message(err).find("leaves out 1 of the 4 segments"), std::string::npos)
          << sctest::message(err);
      ++warnings;
    }
  }
  EXPECT_GT(errors, 0);
  EXPECT_GT(warnings, 0);
}

TEST(RegionMix, KeepsTheOuterBoundaryOfTheUnion) {
  sctest::geomtest::HeapBalance balance;
  struct Case {
    const char* name;
    sctest::ovt::Ring a, b;
    int32_t polygons;
    double area;
  };
  const Case cases[] = {
      {"overlapping squares", sctest::ovt::rect(1, 1, 3, 3), sctest::ovt::rect(0, 0, 2, 2), 1, 7.0},
      {"square inside", sctest::ovt::rect(1, 1, 2, 2), sctest::ovt::rect(0, 0, 4, 4), 1, 16.0},
      {"square around", sctest::ovt::rect(0, 0, 4, 4), sctest::ovt::rect(1, 1, 2, 2), 1, 16.0},
      {"apart", sctest::ovt::rect(5, 5, 6, 6), sctest::ovt::rect(0, 0, 1, 1), 2, 2.0},
      {"sharing an edge", sctest::ovt::rect(2, 0, 4, 2), sctest::ovt::rect(0, 0, 2, 2), 1, 8.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Region a(sctest::ovt::regionOf({c.a}, {"A"}));
    Region b(sctest::ovt::regionOf({c.b}, {"B"}));
    Yerr_ErrorReport* err = nullptr;
    Region m(regionMix(a.get(), b.get(), 0.0, &err));
    EXPECT_EQ(err, nullptr);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->npolygons, c.polygons);
    double area = 0;
    for (int32_t p = 0; p < m->npolygons; ++p) {
      EXPECT_EQ(m->polygons[p].id, 0);
      EXPECT_EQ(m->polygons[p].names, nullptr);
      area += m->polygons[p].area;
    }
    EXPECT_NEAR(area, c.area, 1e-12);
    EXPECT_EQ(m->names, nullptr);
    ASSERT_NE(m->bbox, nullptr);
    // Only the outline remains: each kept arc has the union on exactly one
    // side, and every point is used.
    for (int32_t k = 0; k < m->narcs; ++k) {
      const Ymos_Arc& arc = m->arcs[k];
      EXPECT_EQ(arc.id, k);
      EXPECT_TRUE((arc.lpoly == 0 && arc.rpoly == -1) || (arc.lpoly == -1 && arc.rpoly == 0)) << k;
    }
    std::vector<int> used(m->npoints, 0);
    for (int32_t k = 0; k < m->narcs; ++k)
      for (int32_t q = 0; q < m->arcs[k].npoints; ++q) used[m->arcs[k].pointIdx[q]] = 1;
    for (int32_t i = 0; i < m->npoints; ++i) EXPECT_EQ(used[i], 1) << "point " << i;
  }
  Region a(sctest::ovt::rectRegion(0, 0, 1, 1, {"A"}));
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(regionMix(a.get(), nullptr, 0.0, &err), nullptr);
  EXPECT_EQ(regionMix(nullptr, a.get(), 0.0, &err), nullptr);
  EXPECT_EQ(err, nullptr);
}

}  // namespace

namespace {

// Two regions equal record for record: every point, arc, polygon and box in
// the same order, doubles compared by their bits.
std::string recordDifference(const Ymos_Region* a, const Ymos_Region* b) {
  auto bits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  auto boxes = [&](const Yvec_Bbox* p, const Yvec_Bbox* q) {
    if (!p || !q) return p == q;
    return bits(p->xmin, q->xmin) && bits(p->ymin, q->ymin) && bits(p->xmax, q->xmax) &&
           bits(p->ymax, q->ymax);
  };
  auto names = [](const Ystr_StringList* p, const Ystr_StringList* q) {
    if (ystr_StringListCount(p) != ystr_StringListCount(q)) return false;
    for (int32_t i = 0; i < ystr_StringListCount(p); ++i)
      if (std::u16string(ystr_StringListGet(p, i)) != ystr_StringListGet(q, i)) return false;
    return true;
  };
  if (!a || !b) return a == b ? "" : "one region is null";
  if (a->npoints != b->npoints || a->narcs != b->narcs || a->npolygons != b->npolygons)
    return "counts differ";
  if (!boxes(a->bbox, b->bbox) || !names(a->names, b->names)) return "region box or names";
  for (int32_t i = 0; i < a->npoints; ++i)
    if (!bits(a->points[i].x, b->points[i].x) || !bits(a->points[i].y, b->points[i].y))
      return "point " + std::to_string(i);
  for (int32_t i = 0; i < a->narcs; ++i) {
    const Ymos_Arc& p = a->arcs[i];
    const Ymos_Arc& q = b->arcs[i];
    bool same = p.id == q.id && p.fnode == q.fnode && p.tnode == q.tnode && p.lpoly == q.lpoly &&
                p.rpoly == q.rpoly && bits(p.length, q.length) && p.npoints == q.npoints;
    for (int32_t k = 0; same && k < p.npoints; ++k)
      same = p.pointIdx[k] == q.pointIdx[k] && p.points[k] == a->points + p.pointIdx[k] &&
             q.points[k] == b->points + q.pointIdx[k];
    if (!same) return "arc " + std::to_string(i);
  }
  for (int32_t i = 0; i < a->npolygons; ++i) {
    const Ymos_Polygon& p = a->polygons[i];
    const Ymos_Polygon& q = b->polygons[i];
    bool same = p.id == q.id && bits(p.area, q.area) && bits(p.perimeter, q.perimeter) &&
                p.narcs == q.narcs && boxes(p.bbox, q.bbox) && names(p.names, q.names);
    for (int32_t k = 0; same && k < p.narcs; ++k)
      same = p.arcIdx[k] == q.arcIdx[k] && p.dirs[k] == q.dirs[k] &&
             p.arcs[k] == a->arcs + p.arcIdx[k] && q.arcs[k] == b->arcs + q.arcIdx[k];
    if (!same) return "polygon " + std::to_string(i);
  }
  return "";
}

// The buffer as ymos_LineBuffer makes it and as the plain form makes it,
// with their reports, must agree record for record.
void expectSameAsByCopies(Pts pts, double w, double tol) {
  sctest::geomtest::HeapBalance balance;
  Ymos_Polyline l = lineOf(pts);
  Yerr_ErrorReport* fastErr = nullptr;
  Yerr_ErrorReport* plainErr = nullptr;
  Region fast(ymos_LineBuffer(&l, w, tol, &fastErr));
  Region plain(lineBufferByCopies(&l, w, tol, &plainErr));
  Report fastReport(fastErr), plainReport(plainErr);
  EXPECT_EQ(recordDifference(fast.get(), plain.get()), "");
  ASSERT_EQ(fastErr == nullptr, plainErr == nullptr);
  if (fastErr) {
    EXPECT_EQ(sctest::message(fastErr), sctest::message(plainErr));
  }
}

// Lines that make the mixes cut arcs at vertices, on collinear runs and
// where the line touches or crosses itself, each at a width that makes the
// bands overlap widely and one that barely spans a step.
TEST(LineBuffer, EqualsTheBufferMadeByCopyingMixes) {
  struct Case {
    const char* name;
    Pts line;
  };
  Pts wave, spiral, grid;
  for (int32_t i = 0; i <= 300; ++i)
    wave.push_back({0.5 * i, 20 * std::sin(i / 17.0)});  // densified like a long cutline
  for (int32_t i = 0; i < 80; ++i)
    spiral.push_back({std::cos(i * 0.7) * (3 + i * 0.08), std::sin(i * 0.7) * (3 + i * 0.08)});
  // A walk over the integer grid: vertices on one another's rows and
  // columns, runs that double back over themselves.
  for (int32_t i = 0; i < 60; ++i) grid.push_back({double((i * 7) % 5), double((i * 3) % 4)});
  const Case cases[] = {
      {"zigzag", {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 0}}},
      {"figure eight", {{0, 0}, {4, 4}, {8, 0}, {8, 4}, {4, 0}, {0, 4}, {0, 0}}},
      {"touching itself at a vertex", {{0, 0}, {6, 0}, {6, 6}, {3, 0}, {3, -4}}},
      {"collinear and doubling back", {{0, 0}, {2, 0}, {5, 0}, {3, 0}, {8, 0}, {8, 0.5}, {0, 0.5}}},
      {"square loop", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"grid walk", grid},
      {"spiral", spiral},
      {"wave", wave},
  };
  for (const Case& c : cases) {
    for (double w : {0.25, 1.0, 3.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(w));
      expectSameAsByCopies(c.line, w, 0.0);
    }
  }
  // Random scribbles, on a half-unit grid (shared vertices and collinear
  // segments) and anywhere, some with a matching tolerance.
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> cell(-12, 12);
  std::uniform_real_distribution<double> any(-6.0, 6.0);
  for (int32_t t = 0; t < 60; ++t) {
    Pts line;
    const int32_t n = 3 + t % 25;
    for (int32_t i = 0; i < n; ++i)
      line.push_back(t % 2 ? Ymos_Point{cell(rng) * 0.5, cell(rng) * 0.5}
                           : Ymos_Point{any(rng), any(rng)});
    SCOPED_TRACE("scribble " + std::to_string(t));
    expectSameAsByCopies(line, 0.3 + 0.2 * (t % 7), t % 3 == 0 ? 0.01 : 0.0);
  }
}

// Long lines, where the band is kept from mix to mix while it is one ring
// and handed to the plain mixes when it is not: a densified wave like a
// long cutline, random smooth walks, walks on a grid (shapes sharing cap
// points and edges), a spiral and a ring that close on themselves (holes),
// a hairpin whose sides come within the width of each other.
TEST(LineBuffer, KeptBandEqualsTheBufferMadeByCopyingMixes) {
  struct Case {
    std::string name;
    Pts line;
  };
  std::vector<Case> cases;
  Pts wave, ring, spiral, hairpin;
  for (int32_t i = 0; i < 1000; ++i) {
    const double x = -20.0 + 1064.0 * i / 999.0;
    wave.push_back({x, 512.0 + 120.0 * std::sin(x / 97.0)});
  }
  cases.push_back({"wave", wave});
  for (int32_t i = 0; i <= 240; ++i)
    ring.push_back({30.0 * std::cos(i * M_PI / 120.0), 30.0 * std::sin(i * M_PI / 120.0)});
  cases.push_back({"ring", ring});
  for (int32_t i = 0; i < 300; ++i)
    spiral.push_back({std::cos(i * 0.1) * (2.0 + i * 0.02), std::sin(i * 0.1) * (2.0 + i * 0.02)});
  cases.push_back({"spiral", spiral});
  for (int32_t i = 0; i < 100; ++i) hairpin.push_back({i * 0.5, 0.0});
  for (int32_t i = 0; i < 100; ++i) hairpin.push_back({49.5 - i * 0.5, 1.5 + 0.01 * i});
  cases.push_back({"hairpin", hairpin});
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> turn(-0.35, 0.35), step(0.3, 2.0);
  std::uniform_int_distribution<int> move(0, 3);
  for (int32_t t = 0; t < 4; ++t) {
    Pts walk{{0.0, 0.0}};
    double heading = 0.0;
    for (int32_t i = 0; i < 400; ++i) {
      heading += turn(rng);
      const double s = step(rng);
      walk.push_back(
          {walk.back().x + s * std::cos(heading), walk.back().y + s * std::sin(heading)});
    }
    cases.push_back({"smooth walk " + std::to_string(t), walk});
    Pts grid{{0.0, 0.0}};
    for (int32_t i = 0; i < 300; ++i) {
      const int m = move(rng);
      grid.push_back({grid.back().x + (m == 0   ? 1.0
                                       : m == 1 ? -1.0
                                                : 0.0),
                      grid.back().y +
                          (m == 2   ? 1.0
                           : m == 3 ? -1.0
                                    : 0.0) +
                          (m > 1 ? 0.0 : 0.5)});
    }
    cases.push_back({"grid walk " + std::to_string(t), grid});
  }
  for (const Case& c : cases) {
    for (double w : {0.4, 2.0, 6.0}) {
      SCOPED_TRACE(c.name + " at " + std::to_string(w));
      expectSameAsByCopies(c.line, w, 0.0);
    }
  }
}

}  // namespace

namespace {

// The mix tests the sides of the new shape's arcs against the band's
// polygons through the part of them in a band of rows: every point, on a
// vertex, on a horizontal edge, at the apex of a notch, in a hole, inside or
// outside the band of rows, gets the plain test's answer.
TEST(RegionMix, SideTestsInARowBandAgreeWithThePlainTest) {
  Region r(sctest::ovt::regionOf(
      {{{0, 0}, {6, 0}, {6, 4}, {4, 4}, {3, 2}, {2, 4}, {0, 4}}, sctest::ovt::rect(1, 1, 2, 2)},
      {"A"}));
  ASSERT_TRUE(r);
  const Ymos_Polygon& poly = r->polygons[0];
  const double bands[][2] = {{1.0, 3.0}, {-10.0, 10.0}, {2.0, 2.0}, {4.5, 9.0}};
  for (const auto& band : bands) {
    SCOPED_TRACE(band[0]);
    sc::ovl::PolygonBand rows(r.get(), band[0], band[1]);
    for (double y = -0.5; y <= 4.5; y += 0.25)
      for (double x = -0.5; x <= 6.5; x += 0.25) {
        const Ymos_Point p{x, y};
        EXPECT_EQ(rows.inside(p, 0), ymos_PointInsidePoly(&p, &poly) != 0) << x << ", " << y;
      }
    // The side probes of segments along and across the boundary.
    const Ymos_Point s[][2] = {
        {{0, 2}, {6, 2}}, {{3, 1}, {3, 3}}, {{1, 1}, {2, 1}}, {{5, 5}, {5, 5}}};
    for (const auto& seg : s) {
      const Ymos_Point* ends[2] = {&seg[0], &seg[1]};
      int32_t r1, l1, r2, l2;
      rows.leftRight(ends, 0.25, nullptr, &r1, &l1);
      getLeftRightPolygons(ends, 0.25, r->polygons, nullptr, r->npolygons, &r2, &l2);
      EXPECT_EQ(r1, r2);
      EXPECT_EQ(l1, l2);
    }
  }
}

}  // namespace
