// The statistics grid of colour balancing: where the windows lie, the
// trimmed mean of a window, masked windows, the detailed first pass, grid
// sizes that would divide by zero, and records handed over by a project.
#include <cmath>

#include "cb_fixtures.hpp"
#include "colour_balance_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "ymos_aoi.h"

namespace sctest::radtest {
namespace {

// Samples the layer with an sx x sy grid; the report chain ("" for none).
std::string sample(Ymos_CBInfo* info, Yimg_Layer* layer, Ymos_CBStats* stats, int sx, int sy,
                   Yaoi_AreaOfInterest* active = nullptr, const char16_t* spectral = nullptr,
                   int detailed = 0) {
  stats->size_x = sx;
  stats->size_y = sy;
  stats->t_count = sx * sy;
  stats->detailed = detailed;
  Yerr_ErrorReport* e = nullptr;
  ymos_CalcStats(info, layer, stats, active, spectral, nullptr, &e);
  return chainOf(e);
}

// The sample record of a fresh info, freed with it.
struct Sampler {
  CBInfo info{ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_PARABOLIC, 0, 0, nullptr)};
  Ymos_CBStats& stats() { return info->layerStats; }
  void reset(int32_t count) {
    for (double** a : {&stats().x, &stats().y, &stats().z}) {
      ymsc_HeapFree(*a);
      *a = nullptr;
    }
    stats().t_count = count;
  }
};

TEST(ColourBalanceSampling, WindowsAcrossTheBox) {
  struct Case {
    int width, sx;
    int npts;
    double x0, dx;  // first window centre and spacing
  };
  // 10000 wide: cells of 2500, windows of 1024 centred in them (c0 = 738).
  // 3 wide with 4 cells: three one-pixel windows side by side.
  // 1000 wide: windows of 250 from column 0.
  const Case cases[] = {
      {10000, 4, 4, 738 + 511.5, 2500}, {3, 4, 3, 0, 1}, {1000, 4, 4, 124.5, 250}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    OpenLayer l(
        writeImage(dir.file("w.tif"), c.width, 2, 1, [](int, int x, int) { return x % 7; }));
    Sampler s;
    s.reset(0);
    ASSERT_EQ(sample(s.info.get(), l.layer.get(), &s.stats(), c.sx, 1), "");
    ASSERT_EQ(s.stats().npts, c.npts);
    for (int i = 0; i < c.npts; ++i) {
      EXPECT_EQ(s.stats().x[i], c.x0 + i * c.dx);
      EXPECT_EQ(s.stats().y[i], 0.5);
    }
  }
}

TEST(ColourBalanceSampling, TrimmedMeanOfAWindow) {
  TempDir dir;
  // 99 pixels of 100 and one of 1100: the outlier lies beyond one standard
  // deviation and is dropped in the second pass.  Integer windows are
  // reduced through a histogram, floating ones pixel by pixel: both ways.
  Sampler s;
  for (auto type : {scenegen::PixelType::U16, scenegen::PixelType::F32}) {
    OpenLayer l(writeImage(
        dir.file("t.tif"), 10, 10, 1,
        [](int, int x, int y) { return x == 3 && y == 4 ? 1100 : 100; }, type));
    s.reset(0);
    ASSERT_EQ(sample(s.info.get(), l.layer.get(), &s.stats(), 1, 1), "");
    ASSERT_EQ(s.stats().npts, 1);
    EXPECT_EQ(s.stats().z[0], 100);
    EXPECT_EQ(s.stats().x[0], 4.5);
    EXPECT_EQ(s.stats().y[0], 4.5);
  }

  // Two values in equal numbers lie exactly one deviation from the mean:
  // both are kept.
  OpenLayer two(
      writeImage(dir.file("two.tif"), 10, 10, 1, [](int, int x, int) { return x < 5 ? 10 : 30; }));
  ASSERT_EQ(sample(s.info.get(), two.layer.get(), &s.stats(), 1, 1), "");
  ASSERT_EQ(s.stats().npts, 1);
  EXPECT_EQ(s.stats().z[0], 20);
}

TEST(ColourBalanceSampling, MaskedWindowsGiveNoPointAndThePointsStayPacked) {
  TempDir dir;
  // Four cells of 10 x 10 across; cell values 10, 20, 30, 40.
  OpenLayer l(
      writeImage(dir.file("m.tif"), 40, 10, 1, [](int, int x, int) { return 10 * (x / 10 + 1); }));
  // The spectral-exclusion file marks the whole second cell.
  writeImage(dir.file("spectral.tif"), 40, 10, 1,
             [](int, int x, int) { return x >= 10 && x < 20 ? 1 : 0; });
  const std::u16string spectral = sctest::wide(dir.file("spectral.tif"));
  Sampler s;
  s.reset(0);
  ASSERT_EQ(sample(s.info.get(), l.layer.get(), &s.stats(), 4, 1, nullptr, spectral.c_str()), "");
  ASSERT_EQ(s.stats().npts, 3);
  EXPECT_EQ(s.stats().z[0], 10);
  EXPECT_EQ(s.stats().z[1], 30);
  EXPECT_EQ(s.stats().x[1], 24.5);
  EXPECT_EQ(s.stats().z[2], 40);

  // The layer's option-27 AOI (the exclusion area) leaves out the third
  // cell.
  Aoi exclusion = fileRect(40, 10, 19.5, -0.5, 29.5, 9.5);
  ASSERT_EQ(yimg_LayerChangeOptions(l.layer.get(), nullptr, YIMG_OPT_AOI, exclusion.get(), 0), 0);
  ASSERT_EQ(sample(s.info.get(), l.layer.get(), &s.stats(), 4, 1), "");
  ASSERT_EQ(s.stats().npts, 3);
  EXPECT_EQ(s.stats().z[0], 10);
  EXPECT_EQ(s.stats().z[1], 20);
  EXPECT_EQ(s.stats().z[2], 40);

  // The active area, pixel centres 0..29: W = 29, cells of 7 with windows
  // at 0, 7, 14 and 21.  The second window holds three pixels of 10 and four
  // of 20 a row (the 10s lie beyond one deviation), the third six of 20 and
  // one excluded, the fourth only excluded pixels.
  Aoi active = fileRect(40, 10, 0, 0, 29, 9);
  ASSERT_EQ(sample(s.info.get(), l.layer.get(), &s.stats(), 4, 1, active.get()), "");
  ASSERT_EQ(s.stats().npts, 3);
  EXPECT_EQ(s.stats().x[0], 3);
  EXPECT_EQ(s.stats().z[0], 10);
  EXPECT_EQ(s.stats().x[1], 10);
  EXPECT_EQ(s.stats().z[1], 20);
  EXPECT_EQ(s.stats().x[2], 17);
  EXPECT_EQ(s.stats().z[2], 20);
}

TEST(ColourBalanceSampling, DetailedFirstPassBoundsTheWindows) {
  TempDir dir;
  // Cells of 0, 100, 100, 100: the box's mean 75 +- 43.3 leaves the first
  // cell out entirely.
  OpenLayer l(
      writeImage(dir.file("d.tif"), 40, 10, 1, [](int, int x, int) { return x < 10 ? 0 : 100; }));
  Sampler s;
  s.reset(0);
  ASSERT_EQ(sample(s.info.get(), l.layer.get(), &s.stats(), 4, 1, nullptr, nullptr, 1), "");
  ASSERT_EQ(s.stats().npts, 3);
  EXPECT_EQ(s.stats().x[0], 14.5);
  EXPECT_EQ(s.stats().z[0], 100);
  // Without it every cell gives a point.
  ASSERT_EQ(sample(s.info.get(), l.layer.get(), &s.stats(), 4, 1), "");
  EXPECT_EQ(s.stats().npts, 4);

  // A constant image: the deviation is 0 and every pixel lies on both
  // bounds, so none is skipped.
  OpenLayer flat(writeImage(dir.file("f.tif"), 20, 20, 1, [](int, int, int) { return 100; }));
  ASSERT_EQ(sample(s.info.get(), flat.layer.get(), &s.stats(), 2, 2, nullptr, nullptr, 1), "");
  ASSERT_EQ(s.stats().npts, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.stats().z[i], 100);

  // No counted pixel in the box: no points and no report.
  Aoi everything = fileRect(20, 20, -0.5, -0.5, 19.5, 19.5);
  ASSERT_EQ(yimg_LayerChangeOptions(flat.layer.get(), nullptr, YIMG_OPT_AOI, everything.get(), 0),
            0);
  ASSERT_EQ(sample(s.info.get(), flat.layer.get(), &s.stats(), 2, 2, nullptr, nullptr, 1), "");
  EXPECT_EQ(s.stats().npts, 0);
}

TEST(ColourBalanceSampling, RefusalsAndHandedOverRecords) {
  TempDir dir;
  OpenLayer l(writeImage(dir.file("r.tif"), 30, 30, 1, [](int, int x, int y) { return x + y; }));
  Sampler s;
  // Grid sizes below 1 (from the preferences or a project) are refused
  // before they divide; the points are 0 after the failure.
  for (auto [sx, sy] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-2, -2}}) {
    s.reset(0);
    s.stats().npts = 5;
    EXPECT_EQ(sample(s.info.get(), l.layer.get(), &s.stats(), sx, sy),
              "ymos_CalcStats: Invalid grid size " + std::to_string(sx) + " x " +
                  std::to_string(sy) + "!");
    EXPECT_EQ(s.stats().npts, 0);
  }
  // A record whose arrays are shorter than its grid says.
  s.reset(0);
  s.stats().size_x = s.stats().size_y = 3;
  s.stats().t_count = 4;
  Yerr_ErrorReport* e = nullptr;
  EXPECT_EQ(ymos_CalcStats(s.info.get(), l.layer.get(), &s.stats(), nullptr, nullptr, nullptr, &e),
            -1);
  EXPECT_EQ(chainOf(e), "ymos_CalcStats: Invalid stat object!");
  EXPECT_EQ(ymos_CalcStats(nullptr, l.layer.get(), &s.stats(), nullptr, nullptr, nullptr, &e), -1);
  EXPECT_EQ(chainOf(e), "ymos_CalcStats: Invalid object!");

  // A cancel through the meter: "User break!" and no points; the meter
  // moved once per point given before.
  Ymet_MeterInfo* meter = ymet_MeterInfoCreate(nullptr, u"stats", nullptr, nullptr);
  sctest::Owner<Ymet_MeterInfo, ymet_MeterInfoDelete> meterOwner(meter);
  meter->cancelAtQuery = 3;
  s.reset(0);
  setGrid(s.stats(), 2, 2);
  EXPECT_EQ(ymos_CalcStats(s.info.get(), l.layer.get(), &s.stats(), nullptr, nullptr, meter, &e),
            -1);
  EXPECT_EQ(chainOf(e), "ymos_CalcStats: User break!");
  EXPECT_EQ(s.stats().npts, 0);
  EXPECT_EQ(meter->printCount, 2);
  EXPECT_EQ(meter->percent, 50);

  // A project hands over a 2 x 3 grid with its six points; sampling again
  // into the info's own arrays fills at most those six values.
  Ymos_CBStats handed{};
  handed.size_x = 2;
  handed.size_y = 3;
  handed.t_count = 6;
  handed.npts = 6;
  handed.x = static_cast<double*>(ymsc_HeapCalloc(6, sizeof(double)));
  handed.y = static_cast<double*>(ymsc_HeapCalloc(6, sizeof(double)));
  handed.z = static_cast<double*>(ymsc_HeapCalloc(6, sizeof(double)));
  ymos_CBInfoSetStats(s.info.get(), &handed, &e);
  ASSERT_EQ(chainOf(e), "");
  Ymos_CBStats& st = s.info->layerStats;
  ASSERT_EQ(ymos_CalcStats(s.info.get(), l.layer.get(), &st, nullptr, nullptr, nullptr, &e), 0);
  EXPECT_EQ(chainOf(e), "");
  ASSERT_EQ(st.npts, 6);
  EXPECT_EQ(st.x[5], 22);  // windows of 15 x 10: the last at (15, 20)
  EXPECT_EQ(st.y[5], 24.5);
  EXPECT_EQ(st.z[5], 22 + 24.5);
}

}  // namespace
}  // namespace sctest::radtest
