// Weighted cutlines over projects of real GeoTIFF images: the most-nadir
// line when every weight is 0, paths whose least-cost course is known
// (agreement, texture, direction), the walk's edge cases, the end of a run
// by a cancel or a failure, and the corridor and finishing steps alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "weighted_fixtures.hpp"
#include "yfga.h"
#include "ymsc.hpp"

namespace sctest::cut {
namespace {

namespace wc = sc::mso::cut;

// The meter tasks shown while alive; optionally cancelling once a task
// starting with `cancelAt` is shown.
struct Meter {
  std::vector<std::string> tasks;
  std::string cancelAt;
  bool cancelNow = false;
  Meter() {
    Ymet_MeterCallbacks cb{};
    cb.context = this;
    cb.show = [](void* ctx, const Ytxt_Text*, const Ytxt_Text* task, double) {
      auto* self = static_cast<Meter*>(ctx);
      const std::string t = utf8(task);
      if (!t.empty() && (self->tasks.empty() || self->tasks.back() != t)) self->tasks.push_back(t);
      if (!self->cancelAt.empty() && t.rfind(self->cancelAt, 0) == 0) self->cancelNow = true;
    };
    cb.cancel = [](void* ctx) -> int32_t { return static_cast<Meter*>(ctx)->cancelNow ? 1 : 0; };
    ymet_SetDefaultCallbacks(&cb);
  }
  ~Meter() { ymet_SetDefaultCallbacks(nullptr); }
  bool shown(const std::string& t) const {
    return std::find(tasks.begin(), tasks.end(), t) != tasks.end();
  }
};

// Every image shows the same texture.
double sameTexture(int, int band, double x, double y) { return texture(x, y, band); }

// The interior points of a line.
Points interior(const Points& line) {
  return line.size() < 2 ? Points{} : Points(line.begin() + 1, line.end() - 1);
}

// The most-nadir line of two images lies on x = kX0 + 80, where their
// centres are equally far.
constexpr double kMiddle = kX0 + 80.0;

// ---- All weights 0 ----

TEST(CutlineWeighted, WithoutWeightsTheMostNadirLineAndNoPixelRead) {
  WeightedScene s(2, 1, sameTexture);
  sc::own::Polylines nadir(sc::mso::GenerateMostNadirCutlineX(s.p.get(), s.intersect(0), nullptr));
  ASSERT_TRUE(nadir && nadir->count == 1);
  const Ymos_Polyline& l = nadir->data[0];
  const Points expected(l.points, l.points + l.npoints);
  Meter meter;
  WeightedRun run(s.p.get(), 10, 200, 0.0, 0.0, -1.0);
  EXPECT_EQ(run.err, nullptr) << chain(run.err);
  EXPECT_TRUE(run.trace.windows.empty());
  EXPECT_EQ(run.trace.pixelsRead, 0);
  EXPECT_TRUE(meter.shown("Generate Most Nadir Cutline for Intersect 1"));
  EXPECT_FALSE(meter.shown("Refine Cutline for Intersect 1"));
  const Points line = s.cutline(0);
  ASSERT_EQ(line.size(), expected.size()) << str(line);
  for (size_t i = 0; i < line.size(); ++i) EXPECT_TRUE(same(line[i], expected[i], 1e-9));
  for (const Ymos_Point& q : line) EXPECT_NEAR(q.x, kMiddle, 1e-6);
  // The records as the other generators leave them: B east of the line is
  // cut along it.
  EXPECT_EQ(ydlm_CountList(s.p->cutlines), 1);
  EXPECT_NE(s.intersect(0)->cutline_side, YMSO_CUTLINE_SIDE_UNKNOWN);
  const Ymso_Image* b = s.image(1);
  ASSERT_NE(b->object->clipped, nullptr);
  EXPECT_NEAR(std::fabs(ringArea(b->object->clipped->blocks[0])), 80.0 * 100.0, 1e-6);
}

// ---- Paths whose least-cost course is known ----

// The two images agree east of the diagonal x = kX0 + 84 - 0.2 (y - kY0)
// and differ west of it (where ties would take the walk); with the similarity weight alone every
// vertex the walk picks lies where they agree, while the most-nadir line starts on the side where
// they differ.  The same on a grid whose rows run north (its first centre the southern one): the
// pixels read for a cell are the cell's own.
TEST(CutlineWeighted, TheLineKeepsToWhereTheImagesAgree) {
  auto agree = [](double x, double y) { return x > kX0 + 84.0 - 0.2 * (y - kY0); };
  EXPECT_FALSE(agree(kMiddle, kY0 + 1.0)) << "the straight line would cross where they differ";
  for (const bool rowsNorth : {false, true}) {
    SCOPED_TRACE(rowsNorth ? "rows running north" : "rows running south");
    WeightedScene s(2, 3, [&](int image, int band, double x, double y) {
      const double v = texture(x, y, band);
      return image == 1 && !agree(x, y) ? 255.0 - v : v;
    });
    if (rowsNorth) std::swap(s.p->mapInfo->upperLeftCenter.y, s.p->mapInfo->lowerRightCenter.y);
    WeightedRun run(s.p.get(), 10, 200, 1.0, 0.0, 0.0);
    EXPECT_EQ(run.err, nullptr) << chain(run.err);
    const Points line = s.cutline(0);
    ASSERT_GE(line.size(), 5u) << str(line);
    EXPECT_FALSE(run.trace.windows.empty());
    for (const Ymos_Point& q : interior(line)) EXPECT_TRUE(agree(q.x, q.y)) << str(line);
  }
}

// A textured band in x in [kX0 + 70, kX0 + 74] on flat ground: the variation
// term draws the walk into the band (its cells or their neighbours).
TEST(CutlineWeighted, TheVariationTermPrefersTexture) {
  auto inBand = [](double x) { return x >= kX0 + 70.0 && x < kX0 + 75.0; };
  WeightedScene s(2, 1, [&](int, int band, double x, double y) {
    return inBand(x) ? texture(x, y, band) : 100.0;
  });
  WeightedRun run(s.p.get(), 10, 200, 0.0, 0.0, 1.0);
  EXPECT_EQ(run.err, nullptr) << chain(run.err);
  const Points line = s.cutline(0);
  ASSERT_GE(line.size(), 5u) << str(line);
  for (const Ymos_Point& q : interior(line))
    EXPECT_TRUE(inBand(q.x - 1.0) || inBand(q.x) || inBand(q.x + 1.0)) << str(line);
}

// On texture everywhere the variation term alone wanders off the segment;
// a strong direction term keeps every vertex on the segment's cells.
TEST(CutlineWeighted, TheDirectionTermStraightensThePath) {
  auto deviation = [](const Points& line) {
    double d = 0.0;
    for (const Ymos_Point& q : line) d = std::max(d, std::fabs(q.x - kMiddle));
    return d;
  };
  WeightedScene wander(2, 1, sameTexture);
  WeightedRun loose(wander.p.get(), 10, 200, 0.0, 0.0, 1.0);
  EXPECT_EQ(loose.err, nullptr) << chain(loose.err);
  EXPECT_GT(deviation(wander.cutline(0)), 2.0) << str(wander.cutline(0));

  WeightedScene straight(2, 1, sameTexture);
  WeightedRun strict(straight.p.get(), 10, 200, 0.0, 100.0, 1.0);
  EXPECT_EQ(strict.err, nullptr) << chain(strict.err);
  const Points line = straight.cutline(0);
  ASSERT_GE(line.size(), 5u) << str(line);
  EXPECT_LE(deviation(line), 1.0) << str(line);
}

// Three images: C north of A and B overlaps both, so its most-nadir line
// bends where it turns from running against A to running against B.  The
// segments are walked one after the other into one line that keeps the
// initial line's ends, stays in the overlap and gives C its side.
TEST(CutlineWeighted, ABentLineIsWalkedSegmentBySegment) {
  WeightedScene s(3, 1, sameTexture, {{0, 0}, {60, 0}, {30, 60}});
  ASSERT_GE(ydlm_CountList(s.p->intersects), 2);
  const int last = ydlm_CountList(s.p->intersects) - 1;
  Ymso_Intersect* in = s.intersect(last);
  ASSERT_EQ(in->imageIndex, 2);
  sc::own::Polylines nadir(sc::mso::GenerateMostNadirCutlineX(s.p.get(), in, nullptr));
  ASSERT_TRUE(nadir && nadir->count >= 1);
  const Ymos_Polyline& initial = *sc::mso::cut::longestLine(nadir.get());
  ASSERT_GE(initial.npoints, 3) << "a line that bends";
  std::vector<std::string> against;
  for (int32_t k = 0; k + 1 < initial.npoints; ++k) {
    against.push_back(utf8(ystr_StringListGet(initial.leftNames, k)) +
                      utf8(ystr_StringListGet(initial.rightNames, k)));
  }
  EXPECT_NE(against.front(), against.back()) << "the ends run against A and against B";

  WeightedRun run(s.p.get(), 5, 40, 1.0, 1.0, 1.0);
  EXPECT_EQ(run.err, nullptr) << chain(run.err);
  EXPECT_FALSE(run.trace.windows.empty());
  const Points line = s.cutline(last);
  ASSERT_GT(line.size(), static_cast<size_t>(initial.npoints)) << str(line);
  EXPECT_TRUE(same(line.front(), initial.points[0], 1e-9)) << str(line);
  EXPECT_TRUE(same(line.back(), initial.points[initial.npoints - 1], 1e-9)) << str(line);
  const Ymos_Polygon overlap = ymso_GetPolygonFromIntersect(s.p.get(), in);
  for (const Ymos_Point& q : interior(line)) {
    EXPECT_TRUE(ymos_PointInsidePoly(&q, &overlap)) << str({q});
  }
  EXPECT_NE(in->cutline_side, YMSO_CUTLINE_SIDE_UNKNOWN);
  EXPECT_NE(s.image(2)->object->clipped, nullptr);
}

// ---- The walk's edge cases ----

// On flat ground every candidate costs the same: the first step takes the
// candidate of the smallest column, then the smallest row.  Heading along
// the rows at N = 10, that is 9 columns back and 6 rows on (the ring's
// cells 60 degrees off the way either side give way to (-9, +-6)).
TEST(CutlineWeighted, EqualCostsGoToTheSmallerColumnThenRow) {
  WeightedScene s(2, 1, [](int, int, double, double) { return 50.0; });
  WeightedRun run(s.p.get(), 10, 200, 1.0, 0.0, 1.0);
  EXPECT_EQ(run.err, nullptr) << chain(run.err);
  const Points line = s.cutline(0);
  ASSERT_GE(line.size(), 3u) << str(line);
  const wc::Grid g = s.grid();
  const auto [c0, r0] = g.cell(line[0]);
  const auto [c1, r1] = g.cell(line[1]);
  const auto [ce, re] = g.cell(line.back());
  EXPECT_EQ(c1 - c0, -9) << str(line);
  EXPECT_EQ(r1 - r0, re > r0 ? 6 : -6) << str(line);
  (void)ce;
}

// Segments too short for a step, and walks that find no candidate (a
// corridor one cell wide has no cell strictly inside): the segment is kept
// straight; the note comes only when the walk is still beyond 3N cells.
TEST(CutlineWeighted, WalksThatStopAtOnce) {
  struct Case {
    int32_t n, w;
    size_t windows;
    bool note;
  };
  const Case cases[] = {
      {100, 200, 0, false},  // 99 cells are fewer than N + 3
      {10, 1, 1, true},      // no candidate 99 cells away, beyond 3N = 30
      {34, 1, 1, false},     // no candidate within 3N = 102
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.n << " W " << c.w);
    WeightedScene s(2, 1, sameTexture);
    LogCapture log;
    WeightedRun run(s.p.get(), c.n, c.w, 1.0, 1.0, 1.0);
    EXPECT_EQ(run.err, nullptr) << chain(run.err);
    EXPECT_EQ(run.trace.windows.size(), c.windows);
    const Points line = s.cutline(0);
    ASSERT_EQ(line.size(), 2u) << str(line);
    for (const Ymos_Point& q : line) EXPECT_NEAR(q.x, kMiddle, 1e-6);
    EXPECT_EQ(log.joined().find("Cutline refine error. No next vertex found for Intersect 1.") !=
                  std::string::npos,
              c.note)
        << log.joined();
  }
}

// Small and odd parameters: every run ends, reads only within its blocks
// (the sanitizers watch), and keeps the segment's ends.
TEST(CutlineWeighted, SmallAndOddParameters) {
  struct Case {
    int32_t n, w;
  };
  const Case cases[] = {{1, 200}, {2, 200}, {3, 200},  {5, 200}, {3, 3},
                        {5, 0},   {0, 200}, {-4, 200}, {11, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.n << " W " << c.w);
    WeightedScene s(2, 2, sameTexture);
    WeightedRun run(s.p.get(), c.n, c.w, 1.0, 1.0, 1.0);
    EXPECT_EQ(run.err, nullptr) << chain(run.err);
    const Points line = s.cutline(0);
    ASSERT_GE(line.size(), 2u);
    EXPECT_NEAR(line.front().x, kMiddle, 1e-6);
    EXPECT_NEAR(line.back().x, kMiddle, 1e-6);
    const wc::Grid g = s.grid();
    const auto [bw, bh] = wc::blockSize(c.n, g);
    for (const wc::CellRect& w : run.trace.windows) {
      EXPECT_LE(w.width, bw);
      EXPECT_LE(w.height, bh);
    }
    if (c.n >= 1 && c.n <= 5 && c.w >= 3) {
      EXPECT_GT(line.size(), 10u) << str(line);
    }
  }
}

// ---- A run that ends early ----

// Three images in a row: the first intersect gets its cutline, then the
// second's walk is cancelled, or its image cannot be read.  The report
// ends the run, the first cutline stays, and image B, touched by it, is
// cut all the same.
TEST(CutlineWeighted, AnEarlyEndStillCutsTheTouchedImages) {
  struct Case {
    const char* what;
    bool cancel;
    int cls;
    const char* message;
  };
  const Case cases[] = {
      {"cancel", true, YERR_CLASS_WARNING, "User abort"},
      {"missing file", false, YERR_CLASS_ERROR, "yimg_LayerGetNames failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WeightedScene s(3, 1, sameTexture);
    Meter meter;
    if (c.cancel)
      meter.cancelAt = "Refine Cutline for Intersect 2";
    else
      std::remove(s.files[2].c_str());
    WeightedRun run(s.p.get(), 10, 200, 1.0, 1.0, 1.0);
    ASSERT_NE(run.err, nullptr);
    EXPECT_EQ(utf8(run.err->origin), "ymso_GenerateCutlines");
    EXPECT_EQ(message(run.err), c.message) << chain(run.err);
    EXPECT_EQ(run.err->errorClass, c.cls);
    EXPECT_EQ(ydlm_CountList(s.p->cutlines), 1);
    EXPECT_EQ(s.intersect(0)->cutline_index, 0);
    EXPECT_EQ(s.intersect(1)->cutline_index, -1);
    EXPECT_NE(s.image(1)->object->clipped, nullptr) << "the touched image is cut";
    EXPECT_EQ(s.image(2)->object->clipped, nullptr) << "no cutline of its own";
  }
}

// A refusal of the platform heap at any point of a run (sampled ever more
// sparsely along its allocations): a report, or every intersect given its
// cutline (along the overlap's middle for two images); never a run that
// leaves an intersect without a line and says nothing, as one did when the
// refusal fell in the most-nadir line's construction; never a crash or a
// leak (the sanitizers watch).  Weighted and most-nadir runs (all weights
// 0) of two images, and of three where the third meets both, so that the
// most-nadir line unites the areas of two earlier images.
TEST(CutlineWeighted, HeapRefusalsAreReported) {
  struct Case {
    const char* what;
    bool three;
    double weight;
  };
  const Case cases[] = {
      {"two images, weighted", false, 1.0},
      {"two images, most-nadir", false, 0.0},
      {"three images, most-nadir", true, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int reported = 0, made = 0;
    // Beyond the run's last allocation the refusal never comes: such rounds
    // are plain runs.
    for (int n = 1; n < 200000; n += 1 + n / 4) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
      WeightedScene s = c.three ? WeightedScene(3, 1, sameTexture, {{0, 0}, {60, 0}, {30, 60}})
                                : WeightedScene(2, 1, sameTexture);
      Yerr_ErrorReport* err = nullptr;
      ymsc_TestFailAfter(n);
      ymso_GenerateWeightedCutlines(s.p.get(), nullptr, 10, 200, c.weight, c.weight, c.weight, 0, 0,
                                    0.0, 0, 0.0, &err);
      ymsc_TestFailAfter(0);
      if (err) {
        ++reported;
        EXPECT_FALSE(message(err).empty());
        EXPECT_EQ(utf8(err->origin), "ymso_GenerateCutlines") << chain(err);
      } else {
        ++made;
        const int intersects = ydlm_CountList(s.p->intersects);
        for (int i = 0; i < intersects; ++i)
          EXPECT_GE(s.intersect(i)->cutline_index, 0) << "intersect " << i << " left silently";
        if (!c.three) {
          const Points line = s.cutline(0);
          ASSERT_GE(line.size(), 2u);
          EXPECT_NEAR(line.front().x, kMiddle, 1e-6);
          EXPECT_NEAR(line.back().x, kMiddle, 1e-6);
        }
      }
      yerr_DeleteErrorReport(err);
    }
    EXPECT_GT(reported, 0);
    EXPECT_GT(made, 0);
  }
}

// Every allocation of the most-nadir line's construction refused in turn,
// over the intersect of an image that meets two earlier ones: no line and
// "Out of memory" each time, nothing left allocated; once the refusal no
// longer comes, the line of a plain run.
TEST(CutlineWeighted, EveryRefusalInTheMostNadirLineIsReported) {
  WeightedScene s(3, 1, sameTexture, {{0, 0}, {60, 0}, {30, 60}});
  const Ymso_Intersect* in = s.intersect(ydlm_CountList(s.p->intersects) - 1);
  ASSERT_EQ(in->imageIndex, 2);
  sc::own::Polylines plain(sc::mso::GenerateMostNadirCutlineX(s.p.get(), in, nullptr));
  ASSERT_TRUE(plain && plain->count >= 1);
  int refusals = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
    const int64_t live = ymsc_HeapLiveBlocks();
    const int64_t refused = sc::msc::refusedOnThisThread();
    Yerr_ErrorReport* err = nullptr;
    ymsc_TestFailAfter(n);
    sc::own::Polylines lines(sc::mso::GenerateMostNadirCutlineX(s.p.get(), in, &err));
    ymsc_TestFailAfter(0);
    if (sc::msc::refusedOnThisThread() == refused) {
      EXPECT_EQ(err, nullptr) << chain(err);
      ASSERT_TRUE(lines && lines->count == plain->count);
      for (int32_t i = 0; i < lines->count; ++i)
        EXPECT_EQ(lines->data[i].npoints, plain->data[i].npoints) << "line " << i;
      yerr_DeleteErrorReport(err);
      break;
    }
    ++refusals;
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(message(err), "Out of memory") << chain(err);
    yerr_DeleteErrorReport(err);
    lines.reset();
    ASSERT_EQ(ymsc_HeapLiveBlocks(), live);
  }
  EXPECT_GT(refusals, 0);
}

// ---- Corridors ----

TEST(CutlineWeighted, CorridorsAroundSegments) {
  // A grid of 1 m cells whose first centre is (0, 100): cell (c, r) is the
  // map point (c, 100 - r).
  wc::Grid g;
  g.ulx = 0, g.uly = 100, g.columns = 200, g.rows = 200;
  struct Case {
    const char* what;
    Ymos_Point s, e;
    int32_t w;
    Points corners;  // empty: no corridor
  };
  const Case cases[] = {
      {"vertical", {10, 90}, {10, 50}, 5, {{7, 90}, {7, 50}, {12, 50}, {12, 90}}},
      {"vertical, odd W truncated", {10, 50}, {10, 90}, 3, {{8, 50}, {8, 90}, {11, 90}, {11, 50}}},
      {"horizontal", {10, 90}, {60, 90}, 4, {{10, 92}, {10, 88}, {60, 88}, {60, 92}}},
      // Cells (10, 10) to (40, 50): offsets (3.6, -2.7) from a half-width of
      // 4.5, each corner truncated.
      {"sloped", {10, 90}, {40, 50}, 9, {{13, 93}, {6, 88}, {36, 48}, {43, 53}}},
      {"one cell wide", {10, 90}, {10, 50}, 1, {{9, 90}, {9, 50}, {10, 50}, {10, 90}}},
      {"flattened by truncation", {0, 90}, {0, 50}, 1, {}},
      {"W below 1", {10, 90}, {10, 50}, 0, {}},
      {"a point", {10, 90}, {10, 90}, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sc::own::Region r = wc::searchCorridor(&c.s, &c.e, u"A", u"B", c.w, &g);
    if (c.corners.empty()) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->npolygons, 1);
    EXPECT_EQ(ystr_StringListCount(r->names), 2);

    double area = 0.0;
    for (size_t i = 0; i < 4; ++i) {
      const Ymos_Point& u = c.corners[i];
      const Ymos_Point& v = c.corners[(i + 1) % 4];
      area += (u.x * v.y - v.x * u.y) / 2.0;
    }
    EXPECT_NEAR(std::fabs(r->polygons[0].area), std::fabs(area), 1e-9);
    ASSERT_EQ(r->npoints, 4);
    for (const Ymos_Point& q : c.corners) {
      const Ymos_Point* end = r->points + r->npoints;
      const Ymos_Point* begin = r->points;
      EXPECT_NE(std::find_if(begin, end, [&](const Ymos_Point& u) { return same(u, q); }), end)
          << str({q});
    }
    const Ymos_Point centre{(c.corners[0].x + c.corners[2].x) / 2,
                            (c.corners[0].y + c.corners[2].y) / 2};
    EXPECT_TRUE(ymos_PointInsidePolyProper(&centre, &r->polygons[0]));
  }
}

// ---- Finishing ----

TEST(CutlineWeighted, LoopsAreCutOut) {
  struct Case {
    const char* what;
    Points line, expected;
  };
  const Case cases[] = {
      {"one loop",
       {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, -5}, {5, -10}},
       {{0, 0}, {5, 0}, {5, -5}, {5, -10}}},
      {"two loops",
       {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, -5}, {20, -5}, {20, -10}, {15, -10}, {15, 0}},
       {{0, 0}, {5, 0}, {5, -5}, {15, -5}, {15, 0}}},
      {"closed line", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {}},
      {"turning back on itself", {{0, 0}, {10, 0}, {4, 0}}, {}},
      {"two points", {{0, 0}, {10, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Points line = c.line;
    wc::removeLoops(line);
    EXPECT_EQ(str(line), str(c.expected.empty() ? c.line : c.expected));
  }
}

TEST(CutlineWeighted, VerticesJustOutsideAreFittedIn) {
  sc::own::Region square = area({rect(0, 0, 100, 100)}, u"P");
  const Ymos_Polygon& poly = square->polygons[0];
  // A vertex just beyond the top edge goes to the edge where the segment
  // from the vertex before crosses it, then a tenth of a pixel inside; one
  // on the boundary moves in likewise; one inside stays; the ends, even
  // outside, never move.
  Points line = {{10, 50}, {50, 100.05}, {90, 50}, {100, 30}, {60, 20}, {120, 10}};
  wc::fitIntoPolygon(line, poly, 1.0, 1.0);
  ASSERT_EQ(line.size(), 6u);
  EXPECT_NEAR(line[1].x, 10 + 40 * (50 / 50.05), 1e-9);
  EXPECT_NEAR(line[1].y, 99.9, 1e-9);
  EXPECT_TRUE(same(line[2], {90, 50}));
  EXPECT_NEAR(line[3].x, 99.9, 1e-9);
  EXPECT_NEAR(line[3].y, 30, 1e-9);
  EXPECT_TRUE(same(line[4], {60, 20}));
  EXPECT_TRUE(same(line[5], {120, 10}));
  for (size_t i = 1; i + 1 < line.size(); ++i)
    EXPECT_TRUE(ymos_PointInsidePolyProper(&line[i], &poly)) << str(line);
}

// ---- The initial line ----

// Polylines of straight two-point lines of the lengths given.
sc::own::Polylines linesOf(const std::vector<double>& lengths) {
  sc::own::Polylines lines(
      ymos_PolylinePtrCreate(static_cast<int32_t>(lengths.size()), nullptr, nullptr));
  for (size_t i = 0; i < lengths.size(); ++i) {
    Ymos_Polyline& l = lines->data[i];
    l.npoints = 2;
    l.points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(2, sizeof(Ymos_Point)));
    l.points[1] = {0, lengths[i]};
  }
  return lines;
}

TEST(CutlineWeighted, TheInitialLine) {
  const std::string fallback =
      "Failed to generate weighted cutline for Intersect 3. Use geometry-based cutline instead.";
  const std::string nadirFallback =
      "Failed to generate most nadir cutline for Intersect 3. Use geometry-based cutline "
      "instead.";
  const std::string several =
      "Please inspect cutline generated for Intersect 3. More than one cutlines are generated "
      "and only the longest one is used.";
  struct Case {
    std::vector<double> pieces;
    int centreLines;
    bool weighted;
    int chosen;  // the piece, or -1 for the centre line
    std::string note;
  };
  const Case cases[] = {
      {{70, 30}, 1, true, -1, fallback},  // 0.7 of the length: the centre line
      {{30, 70}, 1, false, -1, nadirFallback},
      {{80, 20}, 1, true, 0, ""},       // 0.8: the longer piece
      {{25, 75}, 1, true, 1, ""},       // exactly three quarters suffice
      {{70, 30}, 0, true, 0, several},  // no centre line: the longest piece
      {{30, 70}, 2, true, 1, several},  // several centre lines: likewise
      {{0, 0}, 2, true, 0, several},    // no length at all
      {{70}, 1, true, 0, ""},           // one piece is the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pieces[0] << " with " << c.centreLines << " centre lines");
    sc::own::Polylines pieces = linesOf(c.pieces);
    sc::own::Polylines centres =
        linesOf(std::vector<double>(static_cast<size_t>(c.centreLines), 5));
    bool derived = false;
    LogCapture log;
    const wc::InitialLine got = wc::chooseInitialLine(
        pieces.get(),
        [&]() -> const Ymos_PolylinePtr* {
          derived = true;
          return centres.get();
        },
        2, c.weighted);
    if (c.chosen < 0) {
      EXPECT_EQ(got.line, &centres->data[0]);
      EXPECT_FALSE(got.refinable);
    } else {
      EXPECT_EQ(got.line, &pieces->data[c.chosen]);
      EXPECT_TRUE(got.refinable);
    }
    EXPECT_EQ(derived, !c.note.empty()) << "centre lines only when the longest does not suffice";
    EXPECT_EQ(log.joined().find(c.note.empty() ? "Intersect" : c.note) != std::string::npos,
              !c.note.empty())
        << log.joined();
  }
}

}  // namespace
}  // namespace sctest::cut
