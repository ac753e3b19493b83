// The smoothing pass: the box means across a step, the output's edges,
// empty pixels, tiles against one global filter, the clip boundary and the
// output's area.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "engine_fixtures.hpp"
#include "feather_operations_internal.hpp"
#include "sc_regions.hpp"
#include "smoothing_internal.hpp"
#include "ymos_buffer.h"
#include "ymos_predicates.h"
#include "ymsc.h"

using namespace sctest::engtest;

namespace {

using Points = std::vector<Ymos_Point>;

sc::own::Names names(const char16_t* a) {
  sc::own::Names n(ystr_StringListCreate(0));
  ystr_StringListAppend(n.get(), a);
  return n;
}

// An output of w x h one-band f64 pixels of size 1 whose pixel (c, r) lies
// at map (c, -r); the input "img" overlaps all of it with one polygon, cut by
// a cutline with "img" on its left.
struct Smoothing {
  sctest::TempDir dir;
  int32_t w, h;
  double background;
  sc::own::MapInfo map;
  sc::own::Stack output;
  sc::own::Region overlap, footprint, area;
  sc::own::XForm rotation;
  Ymos_OverlapInfo overlapInfo{};
  Ymos_MosaicOutput entry{};
  Ymos_MosaicOutput* entries[1] = {&entry};
  Ymos_MosaicImageX image{};
  Ymos_MosaicImageX* images[1] = {&image};
  Ymos_MosaicInfoX request{};

  Smoothing(int32_t width, int32_t height, double bg, const std::function<double(int, int)>& f,
            const Points& cut, int32_t smoothtype, double distance, bool transposed = false)
      : w(width), h(height), background(bg), map(mapInfo(0, 0, w - 1, -(h - 1), 1, 1)) {
    output = createStack(dir.file("out.tif"), w, h, 1, YGDA_F64, 16, bg);
    Block b(1, w, h);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) b.set(0, c, r, f(c, r));
    EXPECT_EQ(yimg_LayerWrite(output->layers[0], 0, 0, w, h, b.rect(0), nullptr), 0);
    Points ring = {{-0.5, -(h - 0.5)}, {w - 0.5, -(h - 0.5)}, {w - 0.5, 0.5}, {-0.5, 0.5}};
    if (transposed) {
      // A rotated output: pixel (c, r) lies at map (r, c).
      rotation.reset(yxfr_XFormCreateAffine(0, 1, 0, 1, 0, 0, nullptr));
      entry.rotation = rotation.get();
      ring = {{-0.5, -0.5}, {h - 0.5, -0.5}, {h - 0.5, w - 0.5}, {-0.5, w - 0.5}};
    }
    overlap.reset(sctest::ringRegion(ring, u"img"));
    footprint.reset(sctest::ringRegion(ring, u"img"));
    Ymos_Polyline* line = ymos_PolylineCreate(nullptr);
    line->leftNames = names(u"img").release();
    line->rightNames = names(u"other").release();
    line->npoints = static_cast<int32_t>(cut.size());
    line->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(cut.size(), sizeof(Ymos_Point)));
    std::copy(cut.begin(), cut.end(), line->points);
    overlapInfo.cutline = line;
    overlapInfo.smoothtype = smoothtype;
    overlapInfo.smooth_distance = distance;
    entry.mapInfo = map.get();
    image.footprint = footprint.get();
    image.overlapRegion = overlap.get();
    image.noverlaps = 1;
    image.overlaps = &overlapInfo;
    request.nbands = 1;
    request.nimages = 1;
    request.images = images;
    request.noutputs = 1;
    request.outputs = entries;
  }
  ~Smoothing() { ymos_PolylineFree(overlapInfo.cutline); }

  std::string run(Yimg_Layer* clip = nullptr, Ymet_MeterInfo* meter = nullptr) {
    Yerr_ErrorReport* err = nullptr;
    smoothOperationX(output.get(), &request, 0, 0, meter, 10.0, clip, &err);
    std::string s = err ? sctest::chain(err) : "";
    Report(err).reset();
    return s;
  }
  Block pixels() { return readBack(output.get(), 0, 0, w, h); }
};

// A vertical cutline between columns 4 and 5 (map x = 4.5), running south.
const Points kDown = {{4.5, 5}, {4.5, -30}};

TEST(Smoothing, StepBecomesARamp) {
  struct Case {
    double background;
    int32_t smoothtype;
    double distance;
    std::vector<double> columns3to6;
  };
  const std::vector<Case> cases = {
      {-1.0, 1, 1.0, {0, 30, 60, 90}},
      {-1.0, 2, 1.6, {18, 36, 54, 72}},
      {-1.0, 4, 1.0, {0, 30, 60, 90}},  // beyond 3: a 3 x 3 mean
      // An empty pixel stays empty and counts in no mean.
      {0.0, 1, 1.0, {0, 0, 90, 90}},
  };
  for (const Case& c : cases) {
    Smoothing s(
        10, 20, c.background, [](int col, int) { return col < 5 ? 0.0 : 90.0; }, kDown,
        c.smoothtype, c.distance);
    ASSERT_EQ(s.run(), "");
    Block b = s.pixels();
    for (int32_t r : {0, 10, 19})
      for (int32_t col = 3; col <= 6; ++col)
        EXPECT_NEAR(b.at(0, col, r), c.columns3to6[static_cast<size_t>(col - 3)], 1e-12)
            << "type " << c.smoothtype << " row " << r << " column " << col;
    EXPECT_EQ(b.at(0, 0, 10), 0.0);
    EXPECT_EQ(b.at(0, 9, 10), 90.0);
  }
}

TEST(Smoothing, RotatedOutputPlacesPixelsThroughItsGrid) {
  // The step between columns 4 and 5 lies along map y = 4.5 on the rotated
  // grid; the map information alone would place the pixels elsewhere.
  Smoothing s(
      10, 20, -1.0, [](int col, int) { return col < 5 ? 0.0 : 90.0; }, {{-5, 4.5}, {30, 4.5}}, 1,
      1.0, true);
  ASSERT_EQ(s.run(), "");
  Block b = s.pixels();
  EXPECT_NEAR(b.at(0, 4, 10), 30.0, 1e-12);
  EXPECT_NEAR(b.at(0, 5, 10), 60.0, 1e-12);
  EXPECT_EQ(b.at(0, 3, 10), 0.0);
}

TEST(Smoothing, CornerPixelAveragesWhatLiesInside) {
  Smoothing s(
      10, 10, -1.0, [](int c, int r) { return c == 0 && r == 0 ? 9.0 : 0.0; }, {{-3, 2}, {12, -13}},
      1, 0.8);
  ASSERT_EQ(s.run(), "");
  EXPECT_DOUBLE_EQ(s.pixels().at(0, 0, 0), 2.25);
}

TEST(Smoothing, NothingToSmoothAndFailures) {
  {
    Smoothing s(
        10, 10, -1.0, [](int, int) { return 5.0; }, kDown, 0, 1.0);
    EXPECT_EQ(s.run(), "");
  }
  {
    Smoothing s(
        10, 10, -1.0, [](int, int) { return 5.0; }, {{40, 40}, {50, 50}}, 1, 1.0);
    const std::string report = s.run();
    EXPECT_NE(report.find("getCutline failed"), std::string::npos) << report;
    EXPECT_NE(report.find("The polyline is outside of the polygon"), std::string::npos);
  }
}

// Pixels whose centres lie in the buffer of the request's cutline piece.
std::vector<bool> inBuffer(Smoothing& s, double distance) {
  Ymos_Polyline* cut = nullptr;
  double width = 0.0;
  getCutline(s.overlap.get(), s.overlapInfo.cutline, s.footprint->names, 0.0, &cut, &width,
             nullptr);
  sc::own::Polyline piece(cut);
  sc::own::Region buffer(ymos_LineBuffer(piece.get(), distance, 0.0, nullptr));
  std::vector<bool> in(static_cast<size_t>(s.w * s.h), false);
  for (int32_t r = 0; r < s.h; ++r)
    for (int32_t c = 0; c < s.w; ++c) {
      const Ymos_Point p{static_cast<double>(c), -static_cast<double>(r)};
      for (int32_t q = 0; q < buffer->npolygons; ++q)
        if (ymos_PointInsidePoly(&p, &buffer->polygons[q]))
          in[static_cast<size_t>(r * s.w + c)] = true;
    }
  return in;
}

TEST(Smoothing, TilesEqualOneGlobalFilter) {
  // A window far larger than a tile, with empty pixels scattered in it: a
  // broad band around a three-point line; a narrow one around a dense wave
  // whose edges run through many tiles with their centres inside (a tile is
  // taken whole only when no edge of the band comes into it); and a level
  // band whose upper edge passes a tenth of a pixel below the top row of
  // the second row of tiles, its lower edge below them.
  const int32_t n = 150, k = 3;
  Points wave;
  for (int32_t i = 0; i <= 400; ++i) {
    const double x = -10.0 + 170.0 * i / 400.0;
    wave.push_back({x, -75.0 + 50.0 * std::sin(x / 15.0)});
  }
  const struct {
    Points cut;
    double distance;
    int64_t least;  // pixels smoothed at least
  } cases[] = {{{{-10, 10}, {70, -80}, {160, -120}}, 40.0, 5000},
               {wave, 20.0, 5000},
               {{{-10, -97.05}, {160, -97.05}}, 32.95, 5000}};
  for (const auto& cs : cases) {
    std::mt19937 rng(5);
    std::vector<double> data(static_cast<size_t>(n * n));
    for (double& v : data) v = rng() % 7 == 0 ? -1.0 : static_cast<double>(rng() % 1000) / 7.0;
    auto value = [&](int c, int r) { return data[static_cast<size_t>(r * n + c)]; };
    Smoothing s(n, n, -1.0, value, cs.cut, 3, cs.distance);
    ASSERT_EQ(s.run(), "");
    const std::vector<bool> in = inBuffer(s, cs.distance);
    Block b = s.pixels();
    int64_t smoothed = 0;
    for (int32_t r = 0; r < n; ++r)
      for (int32_t c = 0; c < n; ++c) {
        double expected = value(c, r);
        if (in[static_cast<size_t>(r * n + c)] && expected != -1.0) {
          double sum = 0.0;
          int32_t count = 0;
          for (int32_t rr = r - k; rr <= r + k; ++rr)
            for (int32_t cc = c - k; cc <= c + k; ++cc) {
              if (cc < 0 || cc >= n || rr < 0 || rr >= n || value(cc, rr) == -1.0) continue;
              sum += value(cc, rr);
              ++count;
            }
          expected = sum / count;
          ++smoothed;
        }
        const double got = b.at(0, c, r);
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
            << c << " " << r << " (" << cs.cut.size() << "-point cutline)";
      }
    EXPECT_GT(smoothed, cs.least);
  }
}

TEST(Smoothing, ClipBoundaryAndOutputArea) {
  // The clip boundary keeps the rows above 10; the area the columns left of 5.
  for (bool withArea : {false, true}) {
    Smoothing s(
        10, 20, -1.0, [](int col, int) { return col < 5 ? 0.0 : 90.0; }, kDown, 1, 1.0);
    sc::own::Stack clip = createStack(s.dir.file("clip.tif"), 10, 20, 1, YGDA_U8);
    Block keep(1, 10, 20, YGDA_U8);
    for (int32_t r = 0; r < 20; ++r)
      for (int32_t c = 0; c < 10; ++c) keep.set(0, c, r, r < 10 ? 1 : 0);
    ASSERT_EQ(yimg_LayerWrite(clip->layers[0], 0, 0, 10, 20, keep.rect(0), nullptr), 0);
    if (withArea) {
      s.area.reset(
          sctest::ringRegion({{-0.5, -19.5}, {4.9, -19.5}, {4.9, 0.5}, {-0.5, 0.5}}, u"area"));
      s.entry.area = s.area.get();
    }
    ASSERT_EQ(s.run(withArea ? nullptr : clip->layers[0]), "");
    Block b = s.pixels();
    if (withArea) {
      EXPECT_EQ(b.at(0, 4, 15), 30.0);
      EXPECT_EQ(b.at(0, 5, 15), 90.0);  // outside the area
    } else {
      EXPECT_EQ(b.at(0, 4, 5), 30.0);
      EXPECT_EQ(b.at(0, 5, 5), 60.0);
      // Written pixels outside the clip boundary are background; pixels of
      // tiles that were not written keep their values.
      EXPECT_EQ(b.at(0, 4, 15), -1.0);
      EXPECT_EQ(b.at(0, 5, 15), -1.0);
      EXPECT_EQ(b.at(0, 0, 15), 0.0);
    }
  }
}

}  // namespace

namespace {

// The pass's tile test gives the plain rectangle test's answer, and its row
// probes the plain point-in-polygon answer, on buffers whose vertices lie
// on pixel rows and columns (integer lines at half-width 1: caps on the
// axes), with level edges, a notch, a loop with its hole, and on tiles
// whose edges run through vertices, degenerate tiles and tiles far away.
TEST(Smoothing, TileTestAgreesWithThePlainRectangleTest) {
  std::vector<sc::own::Region> regions;
  const Points lines[] = {
      {{0, 0}, {4, 4}, {8, 0}, {12, 4}, {16, 0}},          // zigzag
      {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},        // loop with a hole
      {{0, 0}, {6, 0}, {6, 6}, {3, 0}, {3, -4}},           // touching itself
      {{0, 0}, {3, 0}, {7, 0}, {5, 0}, {12, 0}, {12, 2}},  // collinear, doubling back
  };
  for (const Points& l : lines) {
    Points pts = l;
    Ymos_Polyline line{};
    line.npoints = static_cast<int32_t>(pts.size());
    line.points = pts.data();
    for (double w : {1.0, 2.5}) regions.emplace_back(ymos_LineBuffer(&line, w, 0.0, nullptr));
  }
  regions.emplace_back(
      sctest::ringRegion({{0, 0}, {8, 0}, {8, 6}, {5, 6}, {4, 3}, {3, 6}, {0, 6}}, u"notch"));
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> corner(-6, 18), size(0, 7);
  for (const sc::own::Region& r : regions) {
    ASSERT_TRUE(r);
    sc::eng::TileMeets tiles(r.get());
    for (int32_t t = 0; t < 3000; ++t) {
      const double x0 = corner(rng) * 0.5, y0 = corner(rng) * 0.5;
      const double rect[4] = {x0, x0 + size(rng) * 0.5, y0, y0 + size(rng) * 0.5};
      sc::yerr::Owned dropped;
      ASSERT_EQ(tiles.meets(rect), ymos_RectProperIntersectWithRegion(rect, r.get(), &dropped) != 0)
          << rect[0] << " " << rect[1] << " " << rect[2] << " " << rect[3];
    }
    for (double y = -6.0; y <= 18.0; y += 0.5)
      for (double x = -6.0; x <= 18.0; x += 0.5) {
        const Ymos_Point p{x, y};
        for (int32_t i = 0; i < r->npolygons; ++i)
          ASSERT_EQ(tiles.inside(p, i), ymos_PointInsidePoly(&p, &r->polygons[i]) != 0)
              << x << ", " << y;
      }
  }
}

}  // namespace
