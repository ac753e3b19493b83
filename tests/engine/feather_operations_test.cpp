// The feather operations on real layers: the reaches in pixels, the masks of
// the side and buffer blocks, and the indexed distances against the
// reference, bit for bit, on random polygons with densified edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine_fixtures.hpp"
#include "feather_distances.hpp"
#include "feather_operations_internal.hpp"
#include "sc_regions.hpp"
#include "ymsc.h"

using namespace sctest::engtest;

namespace {

constexpr int32_t kBlock = 64;
using Points = std::vector<Ymos_Point>;

sc::own::Polyline line(const Points& pts) {
  sc::own::Polyline l(ymos_PolylineCreate(nullptr));
  l->npoints = static_cast<int32_t>(pts.size());
  l->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(pts.size(), sizeof(Ymos_Point)));
  std::copy(pts.begin(), pts.end(), l->points);
  return l;
}

// An output of n x n pixels of size pw whose pixel (c, r) lies at map
// (c pw, -r pw), and an input on the same grid.
struct Scene {
  sctest::TempDir dir;
  int32_t n;
  double pw;
  sc::own::MapInfo map;
  sc::own::Stack output, input;
  Ymos_MosaicOutput entry{};
  Ymos_MosaicImageX image{};
  Block mask = sctest::engtest::mask(kBlock, kBlock, 0);
  Block nullMask = sctest::engtest::mask(kBlock, kBlock, 0);
  Block mosaic{1, kBlock, kBlock};
  Block inputBlock{1, kBlock, kBlock};

  Scene(int32_t size, double pixel, const std::function<double(int32_t, int32_t)>& mos,
        const std::function<double(int32_t, int32_t)>& in, double background = -1.0,
        const char* name = "out.tif")
      : n(size),
        pw(pixel),
        map(mapInfo(0, 0, (size - 1) * pixel, -(size - 1) * pixel, pixel, pixel)) {
    output = createStack(dir.file(name), n, n, 1, YGDA_F64, 16, background);
    input = createStack(dir.file(std::string("in_") + name), n, n, 1, YGDA_F64, 16, background);
    fill(output.get(), mos);
    fill(input.get(), in);
    entry.mapInfo = map.get();
    image.layerStack = input.get();
  }
  static void fill(Yimg_LayerStack* s, const std::function<double(int32_t, int32_t)>& f) {
    const int32_t w = s->layers[0]->width, h = s->layers[0]->height;
    Block b(1, w, h);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) b.set(0, c, r, f(c, r));
    ASSERT_EQ(yimg_LayerWrite(s->layers[0], 0, 0, w, h, b.rect(0), nullptr), 0);
  }
  // The polygon of the whole output, in map coordinates.
  sc::own::Region whole() const {
    const double lo = -0.5 * pw, hi = (n - 0.5) * pw;
    return sc::own::Region(sctest::ringRegion({{lo, -hi}, {hi, -hi}, {hi, -lo}, {lo, -lo}}, u"in"));
  }
  std::string run(sc::eng::Walk walk, const Ymos_Region* region, int32_t type, double distance,
                  const Ymos_Polyline* e1, const Ymos_Polyline* e2, const Ymos_Polyline* piece,
                  double width) {
    Yerr_ErrorReport* err = nullptr;
    sc::eng::featherOperationXX(walk, output.get(), region, &entry, &image, type, distance, e1, e2,
                                piece, width, 0, 0, mask.rect(0), nullMask.rect(0), mosaic.get(),
                                inputBlock.get(), nullptr, 100.0, nullptr, &err);
    std::string s = err ? sctest::chain(err) : "";
    Report(err).reset();
    return s;
  }
};

TEST(FeatherOperations, EdgeReachFromTheWidthEstimate) {
  // Width 40 map units at pixel size 2: D = 40 * 0.25 / 2 = 5 pixels from
  // the one edge along column 0.
  Scene s(
      20, 2.0, [](int32_t, int32_t) { return 0.0; }, [](int32_t, int32_t) { return 100.0; });
  sc::own::Region region = s.whole();
  sc::own::Polyline e1 = line({{0, -1}, {0, 21}});
  EXPECT_EQ(s.run(sc::eng::Walk::Fast, region.get(), 0, 0.0, e1.get(), nullptr, nullptr, 40.0), "");
  Block back = readBack(s.output.get(), 0, 0, 20, 20);
  for (int32_t c = 0; c < 8; ++c) {
    const double w = c < 5 ? (25.0 - c * c) / 25.0 : 0.0;
    EXPECT_NEAR(back.at(0, c, 7), 100.0 * w, 1e-9) << c;
  }
}

TEST(FeatherOperations, SideAndBufferMasks) {
  // The piece runs down column 10 (south on the map): the named images lie
  // to its left on the map, east, where edge 1 closes the polygon.
  struct Case {
    int32_t type;
    double distance;
    std::vector<std::pair<int32_t, int32_t>> columnMask;
  };
  const std::vector<Case> cases = {
      {0, 0.0, {{2, 1}, {9, 1}, {11, 1}, {18, 1}}},
      {1, 0.0, {{2, 1}, {9, 1}, {11, 2}, {18, 2}}},
      // R = 3 pixels: the buffer adds 2 within about 3 pixels of the piece.
      {2, 3.0, {{2, 1}, {5, 1}, {8, 3}, {9, 3}, {11, 4}, {13, 4}, {16, 2}, {18, 2}}},
  };
  for (const Case& c : cases) {
    Scene s(
        20, 1.0, [](int32_t, int32_t) { return 0.0; }, [](int32_t, int32_t) { return 100.0; });
    sc::own::Region region = s.whole();
    sc::own::Polyline piece = line({{10, -0.5}, {10, 19.5}});
    sc::own::Polyline e1 = line({{10, 19.5}, {19.5, 19.5}, {19.5, -0.5}, {10, -0.5}});
    sc::own::Polyline e2 = line({{10, -0.5}, {-0.5, -0.5}, {-0.5, 19.5}, {10, 19.5}});
    EXPECT_EQ(s.run(sc::eng::Walk::Fast, region.get(), c.type, c.distance, e1.get(), e2.get(),
                    piece.get(), 0.0),
              "");
    for (auto [col, m] : c.columnMask) EXPECT_EQ(s.mask.at(0, col, 10), m) << c.type << " " << col;
  }
}

TEST(FeatherOperations, RotatedOutputsPlaceThePolygonThroughTheGrid) {
  // Output pixel (c, r) -> map (1000 + r, 2000 + c): map x 1010..1030 is
  // rows 10..30, map y 2020..2040 columns 20..40.  Without edges the blend
  // weighs both halves alike.
  for (bool intensity : {false, true}) {
    Scene s(
        64, 1.0, [](int32_t, int32_t) { return 0.0; }, [](int32_t, int32_t) { return 100.0; });
    sc::own::XForm rotation(yxfr_XFormCreateAffine(0, 1, 1000, 1, 0, 2000, nullptr));
    sc::own::Region p(
        sctest::ringRegion({{1010, 2020}, {1030, 2020}, {1030, 2040}, {1010, 2040}}, u"in"));
    Yerr_ErrorReport* err = nullptr;
    if (intensity)
      featherOperationWithIntensityX(
          s.output.get(), s.input.get(), &p->polygons[0], 0, nullptr, nullptr, nullptr, 0.0, 0.0,
          nullptr, nullptr, s.map.get(), s.mask.rect(0), s.nullMask.rect(0), s.mosaic.get(),
          s.inputBlock.get(), nullptr, nullptr, nullptr, 0.0, nullptr, rotation.get(), &err);
    else
      featherOperationWithHistogramX(
          s.output.get(), s.input.get(), &p->polygons[0], 0, nullptr, nullptr, nullptr, 0.0, 0.0,
          nullptr, nullptr, s.map.get(), s.mask.rect(0), s.nullMask.rect(0), s.mosaic.get(),
          s.inputBlock.get(), nullptr, nullptr, 0.0, nullptr, rotation.get(), &err);
    ASSERT_EQ(err, nullptr) << sctest::chain(err);
    Block back = readBack(s.output.get(), 0, 0, 64, 64);
    EXPECT_EQ(back.at(0, 20, 10), 50.0) << intensity;
    EXPECT_EQ(back.at(0, 40, 30), 50.0) << intensity;
    EXPECT_EQ(back.at(0, 10, 20), 0.0) << intensity;
  }
}

TEST(FeatherOperations, LineBufferFailureIsReported) {
  Scene s(
      20, 1.0, [](int32_t, int32_t) { return 0.0; }, [](int32_t, int32_t) { return 100.0; });
  sc::own::Region region = s.whole();
  // No piece to buffer.
  EXPECT_NE(s.run(sc::eng::Walk::Fast, region.get(), 2, 3.0, nullptr, nullptr, nullptr, 0.0)
                .find("LineBuffer failed"),
            std::string::npos);
}

// A random star-shaped ring around (cx, cy), densified to steps of about
// one pixel.
Points densify(const Points& pts, double step, bool closed) {
  Points out;
  const size_t n = pts.size();
  for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
    const Ymos_Point a = pts[i], b = pts[(i + 1) % n];
    const int32_t k = std::max(1, static_cast<int32_t>(std::hypot(b.x - a.x, b.y - a.y) / step));
    for (int32_t j = 0; j < k; ++j)
      out.push_back({a.x + (b.x - a.x) * j / k, a.y + (b.y - a.y) * j / k});
  }
  out.push_back(closed ? pts[0] : pts.back());
  return out;
}

TEST(FeatherOperations, IndexedDistancesAreTheReference) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int32_t n = 150;
  for (int trial = 0; trial < 6; ++trial) {
    const int32_t type = trial % 3;
    // The ring in pixel coordinates; the polygon on the map (y = -row).
    Points ring;
    for (int32_t i = 0; i < 24; ++i) {
      const double a = 2.0 * M_PI * i / 24.0, r = 30.0 + 40.0 * unit(rng);
      ring.push_back({75.0 + r * std::cos(a), 75.0 + r * std::sin(a)});
    }
    const Points dense = densify(ring, 0.7, true);
    Points mapRing;
    for (size_t i = 0; i + 1 < dense.size(); ++i) mapRing.push_back({dense[i].x, -dense[i].y});
    sc::own::Region region(sctest::ringRegion(mapRing, u"in"));
    const size_t half = dense.size() / 2;
    sc::own::Polyline e1 = line(Points(dense.begin(), dense.begin() + half + 1));
    sc::own::Polyline e2 = line(Points(dense.begin() + half, dense.end()));
    Points wiggle;
    for (int32_t i = 0; i <= 12; ++i)
      wiggle.push_back({5.0 + 140.0 * i / 12.0, 75.0 + 20.0 * (unit(rng) - 0.5)});
    sc::own::Polyline piece = line(densify(wiggle, 0.9, false));
    const double distance = trial < 3 ? 6.0 : 0.05;  // R below the piece's test at 0.1
    auto mos = [&](int32_t c, int32_t r) { return (c * 7 + r * 13) % 5 == 0 ? -1.0 : c + 0.5 * r; };
    auto in = [](int32_t c, int32_t r) { return 200.0 - c + 0.25 * r; };
    Scene fast(n, 1.0, mos, in, -1.0, "fast.tif");
    Scene straight(n, 1.0, mos, in, -1.0, "straight.tif");
    const double width = trial == 0 ? 0.0 : 60.0;
    const Ymos_Polyline* second = trial == 3 ? nullptr : e2.get();  // a single edge too
    EXPECT_EQ(fast.run(sc::eng::Walk::Fast, region.get(), type, distance, e1.get(), second,
                       piece.get(), width),
              "");
    EXPECT_EQ(straight.run(sc::eng::Walk::Straight, region.get(), type, distance, e1.get(), second,
                           piece.get(), width),
              "");
    Block a = readBack(fast.output.get(), 0, 0, n, n);
    Block b = readBack(straight.output.get(), 0, 0, n, n);
    int64_t differing = 0, changed = 0;
    for (int32_t r = 0; r < n; ++r)
      for (int32_t c = 0; c < n; ++c) {
        const double x = a.at(0, c, r), y = b.at(0, c, r);
        differing += std::memcmp(&x, &y, sizeof x) != 0;
        changed += x != mos(c, r);
      }
    EXPECT_EQ(differing, 0) << "trial " << trial;
    EXPECT_GT(changed, 1000) << "trial " << trial;
  }
}

}  // namespace

namespace {

// The index alone: every pixel of blocks around random densified lines,
// pixels on and next to the line among them (the reference's early exit),
// against shortestDistSq bit for bit; with a cap, the same below it and at
// least the cap at or beyond it.
TEST(FeatherOperations, SegmentIndexIsTheReferenceDistance) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 4; ++trial) {
    Points coarse;
    for (int32_t i = 0; i < 9; ++i) coarse.push_back({200.0 * unit(rng), 200.0 * unit(rng)});
    const Points dense = densify(coarse, trial % 2 ? 0.4 : 1.7, false);
    sc::own::Polyline l = line(dense);
    const double cap = trial < 2 ? std::numeric_limits<double>::infinity() : 9.0;
    sc::eng::SegmentIndex index;
    index.build(l.get(), cap);
    int64_t near = 0;
    for (int32_t r0 = 0; r0 < 200; r0 += 64)
      for (int32_t c0 = 0; c0 < 200; c0 += 64) {
        index.select(c0, r0, 64, 64);
        // Every pixel of the block, then points of the block exactly on the
        // line's vertices.
        std::vector<Ymos_Point> at;
        for (int32_t r = 0; r < 64; ++r)
          for (int32_t c = 0; c < 64; ++c) at.push_back({c0 + c + 0.0, r0 + r + 0.0});
        for (const Ymos_Point& v : dense)
          if (v.x >= c0 && v.x <= c0 + 63 && v.y >= r0 && v.y <= r0 + 63) at.push_back(v);
        for (const Ymos_Point& p : at) {
          const double want = shortestDistSq(l->points, l->npoints, p.x, p.y);
          const double got = index.distSq(p.x, p.y);
          if (want < cap) {
            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << p.x << " " << p.y;
          } else {
            ASSERT_GE(got, cap);
          }
          near += want <= 0.01;
        }
      }
    EXPECT_GT(near, 0) << trial;
  }
}

// The tree of a long line (one for the whole line, over 2,048 segments):
// halves of random star-shaped rings densified to steps of 0.07 (most
// pixels far from the line, many segments nearly as near as the nearest),
// every pixel of each block asked in a random order (the bound from the
// previous pixel's nearest segment then says little), with and without a
// cap.
TEST(FeatherOperations, SegmentTreeIsTheReferenceOnDenseRings) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 4; ++trial) {
    Points ring;
    for (int32_t i = 0; i < 9; ++i) {
      const double a = 2.0 * M_PI * i / 9.0, r = 60.0 + 50.0 * unit(rng);
      ring.push_back({80.0 + r * std::cos(a), 80.0 + r * std::sin(a)});
    }
    const Points dense = densify(ring, 0.07, true);
    const Points half(dense.begin(), dense.begin() + static_cast<long>(dense.size() / 2 + 1));
    ASSERT_GT(half.size(), 2049u);
    sc::own::Polyline l = line(half);
    const double cap = trial < 2 ? std::numeric_limits<double>::infinity() : 30.0;
    sc::eng::SegmentIndex index;
    index.build(l.get(), cap);
    int64_t near = 0;
    for (int32_t r0 = 0; r0 < 160; r0 += 64)
      for (int32_t c0 = 0; c0 < 160; c0 += 64) {
        index.select(c0, r0, 64, 64);
        std::vector<Ymos_Point> at;
        for (int32_t r = 0; r < 64; ++r)
          for (int32_t c = 0; c < 64; ++c) at.push_back({c0 + c + 0.0, r0 + r + 0.0});
        for (size_t v = 0; v < half.size(); v += 7)
          if (half[v].x >= c0 && half[v].x <= c0 + 63 && half[v].y >= r0 && half[v].y <= r0 + 63)
            at.push_back(half[v]);
        if (trial % 2) std::shuffle(at.begin(), at.end(), rng);
        for (const Ymos_Point& p : at) {
          const double want = shortestDistSq(l->points, l->npoints, p.x, p.y);
          const double got = index.distSq(p.x, p.y);
          if (want < cap) {
            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                << trial << " " << p.x << " " << p.y;
          } else {
            ASSERT_GE(got, cap);
          }
          near += want <= 0.01;
        }
      }
    EXPECT_GT(near, 0) << trial;
  }
}

}  // namespace

namespace {

// Several pixels at once and rows of pixels asked in order (as the blends
// ask them, with gaps), on lines where the search is hardest: a dense
// zigzag (many segments nearly as near as the nearest), a closed ring of
// long segments, a dense line that doubles back on itself (pixels behind
// most segments) and a dense closed ring; with and without a cap, in the
// plain and in the vector form; groups of one to four pixels among them
// the line's own vertices and repeated pixels.  Every value against
// shortestDistSq bit for bit (at or beyond the cap: at least the cap).
TEST(FeatherOperations, PixelsAskedTogetherAreTheReferenceDistance) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Points zigzag, back, star;
  for (int32_t i = 0; i < 3000; ++i)
    zigzag.push_back({5.0 + 0.06 * i, 60.0 + (i % 2 ? 3.0 : -3.0)});
  for (int32_t i = 0; i <= 1400; ++i) back.push_back({10.0 + 0.12 * i, 40.0 + 0.01 * i});
  for (int32_t i = 1400; i >= 0; --i) back.push_back({10.0 + 0.12 * i + 0.05, 47.0 - 0.01 * i});
  for (int32_t i = 0; i < 40; ++i) {
    const double a = 2.0 * M_PI * i / 40.0, r = 20.0 + 40.0 * unit(rng);
    star.push_back({96.0 + r * std::cos(a), 64.0 + r * std::sin(a)});
  }
  Points ring;
  for (int32_t i = 0; i < 7; ++i) {
    const double a = 2.0 * M_PI * i / 7.0, r = 35.0 + 25.0 * unit(rng);
    ring.push_back({96.0 + r * std::cos(a), 64.0 + r * std::sin(a)});
  }
  // Straight runs searched directly: an octagon's sides densified (longer
  // and shorter, one tree either way), a densified side running on into a
  // zigzag (too many items for one tree: a tree per block), a path along a
  // row of pixel centres with a repeated point and sides a hair off their
  // chords, and a side walked there and back on itself (not steady).
  Points octagon, path, there;
  Points sideThenZigzag = densify({{10.0, 90.0}, {150.0, 70.0}}, 0.3, false);
  for (int32_t i = 1; i <= 120; ++i)
    sideThenZigzag.push_back({150.0 + 0.5 * i, 70.0 + (i % 2 ? 2.0 : -2.0)});
  for (int32_t i = 0; i < 8; ++i) {
    const double a = M_PI * (i + 0.5) / 4.0;
    octagon.push_back({96.0 + 55.0 * std::cos(a), 64.0 + 55.0 * std::sin(a)});
  }
  path = densify({{4.0, 20.0}, {180.0, 20.0}, {180.0, 110.0}, {30.0, 100.0}}, 0.13, false);
  path.insert(path.begin() + 300, path[300]);
  for (size_t i = 1400; i < path.size(); i += 7) path[i].y += 4e-5 * ((i / 7) % 2 ? 1.0 : -1.0);
  // The octagon without its corners: a segment cuts each corner between
  // two stretches.
  Points cornerless;
  for (const Ymos_Point& v : densify(octagon, 0.15, true))
    if (std::none_of(octagon.begin(), octagon.end(),
                     [&](const Ymos_Point& c) { return c.x == v.x && c.y == v.y; }))
      cornerless.push_back(v);
  for (int32_t i = 0; i <= 900; ++i) there.push_back({20.0 + 0.15 * i, 30.0 + 0.1 * i});
  for (int32_t i = 899; i >= 0; --i) there.push_back({20.0 + 0.15 * i, 30.0 + 0.1 * i});
  // Where rounding is coarsest: the octagon densified some 70,000 pixels
  // away (every pixel far from every segment), and a long densified line
  // through the blocks from thousands of pixels off either side.
  Points faraway;
  for (const Ymos_Point& v : densify(octagon, 0.15, true))
    faraway.push_back({v.x + 51234.5, v.y - 48765.25});
  const Points across = densify({{-3000.0, 10.0}, {3000.0, 110.0}}, 0.7, false);
  const Points lines[] = {zigzag,
                          back,
                          densify(star, 40.0, true),
                          densify(ring, 0.1, true),
                          densify(octagon, 0.15, true),
                          densify(octagon, 0.5, true),
                          sideThenZigzag,
                          path,
                          cornerless,
                          there,
                          faraway,
                          across};
  for (const Points& pts : lines) {
    sc::own::Polyline l = line(pts);
    for (const double cap : {std::numeric_limits<double>::infinity(), 9.0})
      for (const bool vectors : {false, true}) {
        sc::eng::SegmentIndex index;
        index.build(l.get(), cap, vectors && sc::rad::haveAvx2Fma());
        int64_t near = 0;
        const auto check = [&](double x, double y, double got) {
          const double want = shortestDistSq(l->points, l->npoints, x, y);
          if (want < cap)
            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                << pts.size() << " " << cap << " " << vectors << " " << x << " " << y;
          else
            ASSERT_GE(got, cap);
          near += want <= 0.01;
        };
        for (int32_t r0 = 0; r0 < 128; r0 += 64)
          for (int32_t c0 = 0; c0 < 192; c0 += 64) {
            const int32_t w = c0 == 128 ? 61 : 64;  // a block of odd width too
            index.select(c0, r0, w, 64);
            for (int32_t r = 0; r < 64; ++r)
              for (int32_t c = 0; c < w; ++c) {
                if (unit(rng) < 0.3) continue;
                const double x = c0 + c, y = r0 + r;
                check(x, y, index.distSqInRow(x, y));
              }
            Points inBlock;
            for (const Ymos_Point& v : pts)
              if (v.x >= c0 && v.x <= c0 + w - 1 && v.y >= r0 && v.y <= r0 + 63)
                inBlock.push_back(v);
            for (int32_t g = 0; g < 200; ++g) {
              const int32_t n = 1 + g % 4;
              double xs[4], out[4];
              const double y = r0 + std::floor(64.0 * unit(rng));
              for (int32_t i = 0; i < n; ++i)
                xs[i] = i > 0 && g % 5 == 0 ? xs[i - 1] : c0 + std::floor(w * unit(rng));
              if (!inBlock.empty() && g % 3 == 0) {
                const Ymos_Point v = inBlock[static_cast<size_t>(g) % inBlock.size()];
                for (int32_t i = 0; i < n; ++i) xs[i] = v.x;
                index.distSqLanes(xs, n, v.y, out);
                for (int32_t i = 0; i < n; ++i) check(xs[i], v.y, out[i]);
                continue;
              }
              index.distSqLanes(xs, n, y, out);
              for (int32_t i = 0; i < n; ++i) check(xs[i], y, out[i]);
            }
          }
        if (pts.front().x < 1e4) {  // all but the far octagon
          EXPECT_GT(near, 0) << pts.size();
        }
      }
  }
}

}  // namespace
