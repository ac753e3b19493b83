// The active area of an image: tracing and the two corner searches on
// GeoTIFF fixtures read through the raster layer services.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "raster_fixtures.hpp"
#include "scenegen.hpp"
#include "yimg.hpp"
#include "ymet.h"
#include "ymos_active_area.h"
#include "yxfr.h"

namespace {

using sctest::geomtest::Pts;
using sctest::geomtest::Region;
using sctest::geomtest::Report;
using sctest::rastertest::mapOf;
using sctest::rastertest::ringPixels;

enum class Strategy { Trace, BlockCorners, DiagonalCorners };

const char* nameOf(Strategy s) {
  return s == Strategy::Trace          ? "trace"
         : s == Strategy::BlockCorners ? "block corners"
                                       : "diagonal corners";
}
// Test listings name the strategy instead of printing its bytes.
void PrintTo(Strategy s, std::ostream* os) { *os << nameOf(s); }

struct Outline {
  Region region;
  Report report;
};

// Strips give blocks as wide as the image (the block search), tiles wider
// than these small images the diagonal search.
Outline boundaryOf(const std::string& path, Strategy s, double low = 0.0, double high = 0.0) {
  const double range[2] = {low, high};
  Yerr_ErrorReport* err = nullptr;
  Ymos_Region* r =
      ymos_ImageMapBoundaryX(sctest::wide(path).c_str(), 0, range, s == Strategy::Trace ? 1 : 0,
                             0.0, 0.0, nullptr, nullptr, &err);
  return {Region(r), Report(err)};
}

std::string fixture(const sctest::TempDir& dir, const std::string& name,
                    const std::vector<std::string>& grid, Strategy s) {
  return sctest::rastertest::writeGrid(dir.file(name + ".tif"), grid,
                                       s == Strategy::DiagonalCorners);
}

// A 10 x 8 image whose data area (8 x 6) sits inside a one-pixel collar.
const std::vector<std::string> kCollar = {
    "..........", ".########.", ".########.", ".########.",
    ".########.", ".########.", ".########.", "..........",
};

// The outline as a one-polygon region: one closed arc with the polygon on its
// left, names and boxes, lengths and area.
void expectRingRegion(const Ymos_Region* r, const std::string& path) {
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->narcs, 1);
  ASSERT_EQ(r->npolygons, 1);
  const Ymos_Arc& arc = r->arcs[0];
  EXPECT_EQ(arc.npoints, r->npoints + 1);
  EXPECT_EQ(arc.fnode, 0);
  EXPECT_EQ(arc.tnode, 0);
  EXPECT_EQ(arc.lpoly, 0);
  EXPECT_EQ(arc.rpoly, -1);
  for (int32_t i = 0; i < r->npoints; ++i) EXPECT_EQ(arc.pointIdx[i], i);
  EXPECT_EQ(arc.pointIdx[r->npoints], 0);
  EXPECT_EQ(arc.points[r->npoints], &r->points[0]);
  const Ymos_Polygon& p = r->polygons[0];
  EXPECT_EQ(p.narcs, 1);
  EXPECT_EQ(p.arcIdx[0], 0);
  EXPECT_EQ(p.dirs[0], YMOS_DIR_OUTER_FORWARD);
  EXPECT_GT(p.area, 0.0) << "counter-clockwise in map coordinates";
  EXPECT_DOUBLE_EQ(p.perimeter, arc.length);
  EXPECT_EQ(sctest::geomtest::namesOf(r->names), std::vector<std::string>{path});
  EXPECT_EQ(sctest::geomtest::namesOf(p.names), std::vector<std::string>{path});
  ASSERT_NE(r->bbox, nullptr);
  ASSERT_NE(p.bbox, nullptr);
  EXPECT_NE(r->bbox, p.bbox);
  EXPECT_DOUBLE_EQ(p.bbox->xmin, r->bbox->xmin);
  EXPECT_DOUBLE_EQ(p.bbox->ymax, r->bbox->ymax);
}

void expectPixels(const Pts& got, const Pts& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << "point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << "point " << i;
  }
}

class EveryStrategy : public ::testing::TestWithParam<Strategy> {};

INSTANTIATE_TEST_SUITE_P(ActiveArea, EveryStrategy,
                         ::testing::Values(Strategy::Trace, Strategy::BlockCorners,
                                           Strategy::DiagonalCorners),
                         [](const auto& p) {
                           std::string n = nameOf(p.param);
                           for (char& c : n) c = c == ' ' ? '_' : c;
                           return n;
                         });

// Every point of a traced ring lies on the border of the rectangle of data
// pixels, and the ring runs through its corners in order, down first.
void expectRectangleRing(const Pts& ring, double c0, double r0, double c1, double r1) {
  ASSERT_GE(ring.size(), 4u);
  for (const Ymos_Point& p : ring) {
    EXPECT_TRUE(p.x >= c0 && p.x <= c1 && p.y >= r0 && p.y <= r1) << p.x << ", " << p.y;
    EXPECT_TRUE(p.x == c0 || p.x == c1 || p.y == r0 || p.y == r1) << p.x << ", " << p.y;
  }
  const Pts corners = {{c0, r0}, {c0, r1}, {c1, r1}, {c1, r0}};
  size_t next = 0;
  for (const Ymos_Point& p : ring)
    if (next < corners.size() && p.x == corners[next].x && p.y == corners[next].y) ++next;
  EXPECT_EQ(next, corners.size()) << "the corners in order";
  EXPECT_EQ(ring[0].x, c0);
  EXPECT_EQ(ring[0].y, r0);
  EXPECT_EQ(ring[1].x, c0) << "down the left side first";
}

// The collar and the full raster: every strategy finds the corners of the
// data rectangle, down the left side first, in map coordinates.
TEST_P(EveryStrategy, RectangularDataGivesItsCorners) {
  struct Case {
    const char* name;
    std::vector<std::string> grid;
    double c0, r0, c1, r1;
  };
  const std::vector<Case> cases = {
      {"collar", kCollar, 1, 1, 8, 6},
      {"full", std::vector<std::string>(8, "##########"), 0, 0, 9, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sctest::TempDir dir;
    const std::string path = fixture(dir, c.name, c.grid, GetParam());
    Outline o = boundaryOf(path, GetParam());
    ASSERT_EQ(o.report, nullptr) << sctest::chain(o.report.get());
    expectRingRegion(o.region.get(), path);
    const Pts ring = ringPixels(o.region.get());
    const Pts corners = {{c.c0, c.r0}, {c.c0, c.r1}, {c.c1, c.r1}, {c.c1, c.r0}};
    if (GetParam() == Strategy::Trace) {
      expectRectangleRing(ring, c.c0, c.r0, c.c1, c.r1);
    } else if (GetParam() == Strategy::BlockCorners || c.c0 == 0) {
      expectPixels(ring, corners);
    } else {
      // The diagonal lines sample the raster at 45 degrees: a corner may be
      // found one pixel along the data's edge.
      ASSERT_EQ(ring.size(), 4u);
      for (size_t k = 0; k < 4; ++k) {
        EXPECT_LE(std::fabs(ring[k].x - corners[k].x) + std::fabs(ring[k].y - corners[k].y), 1.0)
            << "corner " << k;
        EXPECT_TRUE(ring[k].x == c.c0 || ring[k].x == c.c1 || ring[k].y == c.r0 ||
                    ring[k].y == c.r1);
      }
      continue;
    }
    EXPECT_DOUBLE_EQ(o.region->points[0].x, mapOf(c.c0, c.r0).x);
    EXPECT_DOUBLE_EQ(o.region->points[0].y, mapOf(c.c0, c.r0).y);
    EXPECT_NEAR(o.region->polygons[0].area, 100.0 * (c.c1 - c.c0) * (c.r1 - c.r0), 1e-6);
  }
}

// Data reaching the image's edges, a collar of ones and a background range
// whose low bound becomes 0 in the u8 pixel type: what lies beyond the edges
// must still be background, so the outline equals the one of range (1, 1).
TEST_P(EveryStrategy, BeyondTheEdgesIsBackgroundWhateverTheFillConvertsTo) {
  sctest::TempDir dir;
  const std::string path = fixture(dir, "edges",
                                   {
                                       "1111######",
                                       "111#######",
                                       "11########",
                                       "##########",
                                       "#########1",
                                       "########11",
                                       "#######111",
                                       "######1111",
                                   },
                                   GetParam());
  Outline exact = boundaryOf(path, GetParam(), 1.0, 1.0);
  Outline converted = boundaryOf(path, GetParam(), 0.4, 1.0);
  ASSERT_EQ(exact.report, nullptr) << sctest::chain(exact.report.get());
  ASSERT_EQ(converted.report, nullptr) << sctest::chain(converted.report.get());
  const Pts want = ringPixels(exact.region.get());
  expectPixels(ringPixels(converted.region.get()), want);
  for (const Ymos_Point& p : want) {
    EXPECT_TRUE(p.x >= 0 && p.x <= 9 && p.y >= 0 && p.y <= 7) << p.x << ", " << p.y;
  }
  if (GetParam() == Strategy::BlockCorners) expectPixels(want, {{0, 3}, {0, 7}, {5, 7}, {9, 0}});
}

// No data pixel at all: tracing has no boundary, the corner searches give
// the image rectangle.  The diagonal search reads every one of its lines on
// such an image, the longest about twice as long as the number of lines.
TEST_P(EveryStrategy, NoDataPixel) {
  sctest::TempDir dir;
  const int w = 40, h = 30;
  const std::string path = sctest::rastertest::writeImage(
      dir.file("empty.tif"), w, h, [](int, int) { return 0.0; },
      GetParam() == Strategy::DiagonalCorners);
  Outline o = boundaryOf(path, GetParam());
  if (GetParam() == Strategy::Trace) {
    EXPECT_EQ(o.region, nullptr);
    EXPECT_EQ(sctest::chain(o.report.get()), "ymos_ImageMapBoundaryX: No boundary found");
    return;
  }
  ASSERT_EQ(o.report, nullptr) << sctest::chain(o.report.get());
  expectRingRegion(o.region.get(), path);
  expectPixels(ringPixels(o.region.get()), {{0, 0}, {0, h - 1}, {w - 1, h - 1}, {w - 1, 0}});
}

// A scene rotated by 25 degrees inside a frame of nodata: the corner
// searches find the extreme data pixels towards the four corners, tracing
// follows the data's boundary pixels around the whole scene.
TEST_P(EveryStrategy, RotatedSceneInsideANodataFrame) {
  const int w = 64, h = 48;
  const double angle = 25.0 * M_PI / 180.0, cx = 31.3, cy = 23.6, hw = 20.0, hh = 11.0;
  auto inside = [&](int c, int r) {
    const double dx = c - cx, dy = r - cy;
    const double u = dx * std::cos(angle) + dy * std::sin(angle);
    const double v = -dx * std::sin(angle) + dy * std::cos(angle);
    return std::fabs(u) <= hw && std::fabs(v) <= hh;
  };
  sctest::TempDir dir;
  const std::string path = sctest::rastertest::writeImage(
      dir.file("rotated.tif"), w, h,
      [&](int c, int r) { return inside(c, r) ? 90.0 + (c + r) % 7 : 0.0; },
      GetParam() == Strategy::DiagonalCorners);
  Outline o = boundaryOf(path, GetParam());
  ASSERT_EQ(o.report, nullptr) << sctest::chain(o.report.get());
  expectRingRegion(o.region.get(), path);
  const Pts ring = ringPixels(o.region.get());

  if (GetParam() == Strategy::Trace) {
    int dataPixels = 0;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) dataPixels += inside(c, r);
    for (const Ymos_Point& p : ring) {
      const int c = static_cast<int>(p.x), r = static_cast<int>(p.y);
      ASSERT_EQ(c, p.x);
      ASSERT_EQ(r, p.y);
      EXPECT_TRUE(inside(c, r)) << c << ", " << r;
      bool edge = false;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) edge = edge || !inside(c + dc, r + dr);
      EXPECT_TRUE(edge) << c << ", " << r << " is no boundary pixel";
    }
    // The ring through the boundary pixel centres encloses about the data
    // pixels less half a pixel along the outline.
    const double area = o.region->polygons[0].area / 100.0;
    EXPECT_GT(area, 0.9 * dataPixels);
    EXPECT_LT(area, dataPixels);
    return;
  }
  // The extreme data pixels by brute force, towards TL, BL, BR, TR.
  ASSERT_EQ(ring.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    const bool right = k >= 2, bottom = k == 1 || k == 2;
    int best = -1;
    std::set<std::pair<int, int>> extremes;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        if (!inside(c, r)) continue;
        const int value = (right ? w - 1 - c : c) + (bottom ? h - 1 - r : r);
        if (best < 0 || value < best) extremes.clear(), best = value;
        if (value == best) extremes.insert({c, r});
      }
    const int c = static_cast<int>(ring[static_cast<size_t>(k)].x);
    const int r = static_cast<int>(ring[static_cast<size_t>(k)].y);
    EXPECT_TRUE(inside(c, r)) << "corner " << k;
    if (GetParam() == Strategy::BlockCorners) {
      EXPECT_TRUE(extremes.count({c, r})) << "corner " << k << " at " << c << ", " << r;
    } else {
      // The diagonal lines sample the raster at 45 degrees: within a pixel.
      const int value = (right ? w - 1 - c : c) + (bottom ? h - 1 - r : r);
      EXPECT_LE(value - best, 2) << "corner " << k << " at " << c << ", " << r;
    }
  }
}

// The diagonal lines sample the raster at 45 degrees and step over some
// pixels, so a lone data pixel may be missed from some corners.  The outline
// must still hold that pixel only: a corner whose lines missed it takes the
// one found before, never a background pixel.  (Missed from the first corner,
// the image counts as empty and the outline is the image rectangle.)
TEST(ActiveAreaDiagonal, LoneDataPixelMissedFromSomeCorners) {
  const int w = 9, h = 7;
  sctest::TempDir dir;
  int single = 0;
  for (int pr = 0; pr < h; ++pr)
    for (int pc = 0; pc < w; ++pc) {
      SCOPED_TRACE(std::to_string(pc) + ", " + std::to_string(pr));
      const std::string path = sctest::rastertest::writeImage(
          dir.file("lone.tif"), w, h, [&](int c, int r) { return c == pc && r == pr ? 9.0 : 0.0; },
          true);
      Outline o = boundaryOf(path, Strategy::DiagonalCorners);
      ASSERT_EQ(o.report, nullptr) << sctest::chain(o.report.get());
      const Pts ring = ringPixels(o.region.get());
      const Pts rectangle = {{0, 0}, {0, h - 1}, {w - 1, h - 1}, {w - 1, 0}};
      if (ring.size() == 4 && ring[0].x == 0 && ring[0].y == 0 && ring[2].x == w - 1) {
        expectPixels(ring, rectangle);
        continue;
      }
      ++single;
      for (const Ymos_Point& p : ring) {
        EXPECT_EQ(p.x, pc);
        EXPECT_EQ(p.y, pr);
      }
    }
  EXPECT_GT(single, w * h / 2);
}

// Noise above the data: a single isolated pixel is skipped like a two-pixel
// speck, and the outline is the one of the image without noise.
TEST(ActiveAreaTrace, NoiseAboveTheDataIsSkipped) {
  const std::vector<std::string> clean = {
      "..........", "..........", "..........", ".########.",
      ".########.", ".########.", ".########.", "..........",
  };
  struct Case {
    const char* name;
    std::vector<std::string> grid;
  };
  const std::vector<Case> cases = {
      {"isolated pixel",
       {"..........", "....#.....", "..........", ".########.", ".########.", ".########.",
        ".########.", ".........."}},
      {"two isolated pixels",
       {"#.........", "......#...", "..........", ".########.", ".########.", ".########.",
        ".########.", ".........."}},
      {"two-pixel speck",
       {"..........", "...##.....", "..........", ".########.", ".########.", ".########.",
        ".########.", ".........."}},
      {"pixel beside the data",
       {"..........", "..........", "..........", ".########.", ".########.", ".########.",
        ".########.", "#........."}},
  };
  sctest::TempDir dir;
  Outline reference = boundaryOf(fixture(dir, "clean", clean, Strategy::Trace), Strategy::Trace);
  ASSERT_EQ(reference.report, nullptr) << sctest::chain(reference.report.get());
  const Pts want = ringPixels(reference.region.get());
  expectRectangleRing(want, 1, 3, 8, 6);
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outline o = boundaryOf(fixture(dir, "noise" + std::to_string(i++), c.grid, Strategy::Trace),
                           Strategy::Trace);
    ASSERT_EQ(o.report, nullptr) << sctest::chain(o.report.get());
    expectPixels(ringPixels(o.region.get()), want);
  }
}

// Data that is only noise has no boundary: outlines of fewer points than a
// fifth of the image's width and height (here 4.8) belong to specks.
TEST(ActiveAreaTrace, OnlyNoiseHasNoBoundary) {
  sctest::TempDir dir;
  const std::vector<std::vector<std::string>> grids = {
      {"................", "...#............", "........#.......", "................",
       "....##..........", "................", ".........#......", "........##......"},
      {"#..............#", "................", "................", "................",
       "................", "................", "................", "#..............#"},
  };
  for (const auto& grid : grids) {
    Outline o = boundaryOf(fixture(dir, "specks", grid, Strategy::Trace), Strategy::Trace);
    EXPECT_EQ(o.region, nullptr);
    EXPECT_EQ(sctest::chain(o.report.get()), "ymos_ImageMapBoundaryX: No boundary found");
  }
}

// A calibration transform given by the caller replaces the layer's own
// georeference.
TEST(ActiveAreaTrace, CalibrationTransformCarriesThePixels) {
  sctest::TempDir dir;
  const std::string path = fixture(dir, "collar", kCollar, Strategy::BlockCorners);
  // map -> pixel: column = x / 2 - 10, row = 5 - y / 4.
  Yxfr_XForm* calibration = yxfr_XFormCreateAffine(0.5, 0.0, -10.0, 0.0, -0.25, 5.0, nullptr);
  ASSERT_NE(calibration, nullptr);
  const double range[2] = {0.0, 0.0};
  Yerr_ErrorReport* err = nullptr;
  Region r(ymos_ImageMapBoundaryX(sctest::wide(path).c_str(), 0, range, 0, 0.0, 0.0, calibration,
                                  nullptr, &err));
  Report report(err);
  yxfr_XFormFree(&calibration, nullptr);
  ASSERT_EQ(report, nullptr) << sctest::chain(report.get());
  ASSERT_EQ(r->npoints, 4);
  const Pts want = {{22, 16}, {22, -4}, {36, -4}, {36, 16}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(r->points[i].x, want[static_cast<size_t>(i)].x, 1e-9);
    EXPECT_NEAR(r->points[i].y, want[static_cast<size_t>(i)].y, 1e-9);
  }
}

TEST(ActiveAreaErrors, ReportsTheFailingStep) {
  sctest::TempDir dir;
  const std::string path = fixture(dir, "collar", kCollar, Strategy::Trace);
  const std::string bare = dir.file("bare.tif");
  std::string error;
  ASSERT_TRUE(scenegen::writeImage(
      bare, 4, 4, 1, scenegen::PixelType::U8, std::nullopt, 0, [](int, int, int) { return 7.0; },
      std::nullopt, error))
      << error;
  struct Case {
    const char* name;
    std::string file;
    int32_t layer;
    double low, high;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"low above high", path, 0, 2.0, 1.0, "Not enough information available"},
      {"missing file", dir.file("missing.tif"), 0, 0.0, 0.0, "yimg_LayerGetNames failed"},
      {"no such layer", path, 1, 0.0, 0.0, "yimg_LayerOpen failed"},
      {"negative layer", path, -1, 0.0, 0.0, "yimg_LayerOpen failed"},
      {"no georeference", bare, 0, 0.0, 0.0, "yxfr_XFormInvert failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double range[2] = {c.low, c.high};
    Yerr_ErrorReport* err = nullptr;
    Region r(ymos_ImageMapBoundaryX(sctest::wide(c.file).c_str(), c.layer, range, 1, 0.0, 0.0,
                                    nullptr, nullptr, &err));
    Report report(err);
    EXPECT_EQ(r, nullptr);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(sctest::utf8(report->origin), "ymos_ImageMapBoundaryX");
    EXPECT_EQ(sctest::message(report.get()), c.message);
    EXPECT_EQ(report->errorClass, YERR_CLASS_ERROR);
  }
  // Missing arguments.
  const double range[2] = {0.0, 0.0};
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_ImageMapBoundaryX(nullptr, 0, range, 1, 0, 0, nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(sctest::message(err), "Not enough information available");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ymos_ImageMapBoundaryX(sctest::wide(path).c_str(), 0, nullptr, 1, 0, 0, nullptr,
                                   nullptr, &err),
            nullptr);
  EXPECT_EQ(sctest::message(err), "Not enough information available");
  yerr_DeleteErrorReport(err);

  // The plain form wraps the inner report; a null error pointer is accepted.
  EXPECT_EQ(ymos_ImageMapBoundary(sctest::wide(dir.file("missing.tif")).c_str(), 0, range, 0, 0, 0,
                                  nullptr, &err),
            nullptr);
  EXPECT_EQ(sctest::chain(err).rfind("ymos_ImageMapBoundary: Error generating boundary! <- "
                                     "ymos_ImageMapBoundaryX: yimg_LayerGetNames failed",
                                     0),
            0u)
      << sctest::chain(err);
  yerr_DeleteErrorReport(err);
  Region traced(
      ymos_ImageMapBoundary(sctest::wide(path).c_str(), 0, range, 1, 0, 0, nullptr, nullptr));
  EXPECT_NE(traced, nullptr);
  EXPECT_EQ(ymos_ImageMapBoundary(nullptr, 0, range, 1, 0, 0, nullptr, nullptr), nullptr);
}

// A layer whose data changes while it is traced (a file rewritten under the
// walk): after the first window the start pixel is background, so the walk
// goes round and round without ever reaching it.  It must stop once it comes
// back to a pixel in a direction it has already taken.
class ChangingCorner : public sc::yimg::VirtualLayer {
 public:
  static inline int windowReads = 0;
  int32_t width() const override { return 300; }
  int32_t height() const override { return 300; }
  bool read(int32_t column, int32_t row, int32_t columns, int32_t rows, uint8_t* out,
            std::ptrdiff_t rowStride, Yerr_ErrorReport**) override {
    const bool later = rows > 1 && windowReads++ > 0;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c) {
        const int32_t x = column + c, y = row + r;
        const bool data =
            x >= 50 && x < 250 && y >= 50 && y < 200 && !(later && x == 50 && y == 50);
        out[r * rowStride + c] = data ? 1 : 0;
      }
    return true;
  }
};

TEST(ActiveAreaTrace, WalkThatNeverClosesStops) {
  sc::yimg::registerVirtualLayer(
      u"ChangingCorner", [](const Ytxt_Text*, Yint_InitData*, Yerr_ErrorReport**) {
        return std::unique_ptr<sc::yimg::VirtualLayer>(new ChangingCorner);
      });
  Yxfr_XForm* unity = yxfr_XFormCreateUnity();
  const double range[2] = {0.0, 0.0};
  Yerr_ErrorReport* err = nullptr;
  ChangingCorner::windowReads = 0;
  Region r(ymos_ImageMapBoundaryX(u"scene(:ChangingCorner)", 0, range, 1, 0.0, 0.0, unity, nullptr,
                                  &err));
  Report report(err);
  yxfr_XFormFree(&unity, nullptr);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(sctest::chain(report.get()), "ymos_ImageMapBoundaryX: No next pixel found");
  // One lap of the 200 x 150 outline takes about 24 windows; the walk stops
  // within a few.
  EXPECT_LT(ChangingCorner::windowReads, 150);
}

// The process-wide cancel stops every strategy.
TEST_P(EveryStrategy, CancelStops) {
  sctest::TempDir dir;
  const std::string path = fixture(dir, "collar", kCollar, GetParam());
  ymet_SetGlobalCancel(1);
  Outline o = boundaryOf(path, GetParam());
  ymet_SetGlobalCancel(0);
  EXPECT_EQ(o.region, nullptr);
  EXPECT_EQ(sctest::chain(o.report.get()),
            "ymos_ImageMapBoundaryX: Computing active area process interrupted");
}

}  // namespace
