// Intensity histograms and the lightness change of pixels, and reading
// pixels through histogram and intensity match tables.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "matching_fixtures.hpp"

namespace sctest {
namespace {

using matchtest::Histogram;
using matchtest::values;

// An intensity range of three bands.
struct Range {
  // The range points into the two arrays of this same object. A later write to maximum[2] is
  // therefore seen through range, and a copied Range would still point at the arrays of the one it
  // was copied from.
  double minimum[3], maximum[3];
  Ymos_IntensityRange range{3, minimum, maximum};
  Range(double lo, double hi) : minimum{lo, lo, lo}, maximum{hi, hi, hi} {}
};

// Each case goes there and back: the colour is split into minimum, maximum and lightness, moved to
// the new lightness, and split again to see that the new lightness was really reached.
TEST(IntensityChangeToRGB, KeepsHueAndSaturation) {
  struct Case {
    const char* what;
    double r, g, b, oldL, newL, er, eg, eb;
  };
  // The old lightness picks the formula, not the new one: the first case starts at 125, below the
  // middle of 127.5, and is scaled by 150 / 125 = 1.2 although it ends in the upper half. Grey has
  // no difference between maximum and minimum, so its three values simply become the new
  // lightness.
  const Case cases[] = {
      // Lower half by the old lightness: the ratio d / (min + max) stays 0.6.
      {"lower half", 200, 100, 50, 125, 150, 240, 120, 60},
      // Upper half: M' = (255 - 180) * 100 / (510 - 300) + 180.
      {"upper half", 200, 150, 100, 150, 180, 180 + 75.0 * 100 / 210, 180,
       2 * 180 - (180 + 75.0 * 100 / 210)},
      {"grey", 100, 100, 100, 100, 120, 120, 120, 120},
      {"unchanged", 10, 200, 30, 105, 105, 10, 200, 30},
      // Red is tested first: green, equal to it, is the larger of the rest
      // and becomes M' as well.
      {"red and green equal", 200, 200, 50, 125, 150, 240, 240, 60},
      {"green largest", 100, 200, 50, 125, 150, 120, 240, 60},
      {"blue largest", 50, 100, 200, 125, 150, 60, 120, 240},
  };
  for (const Case& c : cases) {
    double mn, mx, l;
    // Lightness is the mean of the smallest and the largest value: (200 + 50) / 2 = 125 in the
    // first case. The middle value has no part in it.
    ymos_RgbToMinMaxIntensity(c.r, c.g, c.b, &mn, &mx, &l);
    EXPECT_DOUBLE_EQ(l, c.oldL) << c.what;
    double r, g, b;
    // The change takes the minimum, maximum and lightness that were just computed, so they have to
    // belong to the same r, g and b. The leading 255 is the top of the scale, the same 255 that
    // stands in the upper half formula.
    ymos_IntensityChangeToRGB(255, c.r, c.g, c.b, mn, mx, l, c.newL, &r, &g, &b);
    EXPECT_NEAR(r, c.er, 1e-9) << c.what;
    EXPECT_NEAR(g, c.eg, 1e-9) << c.what;
    EXPECT_NEAR(b, c.eb, 1e-9) << c.what;
    ymos_RgbToMinMaxIntensity(r, g, b, &mn, &mx, &l);
    EXPECT_NEAR(l, c.newL, 1e-9) << c.what;
  }
}

class IntensityHistograms : public ::testing::Test {
 protected:
  // A 3-band u8 image; pixel (c, r) is red (c * 5, r * 3, 0) except that
  // the first pixel is (255, 0, 0).
  void SetUp() override {
    // Blue is 0 everywhere, so the minimum is 0 and the lightness is half the larger of red and
    // green. Apart from the first pixel that is at most 95 / 2 = 47.5, which leaves bin 128 to the
    // first pixel alone; several tests below use that bin to tell whether it was counted.
    path_ = matchtest::writeImage(dir_.file("rgb.tif"), 20, 10, 3, [](int b, int c, int r) {
      if (c == 0 && r == 0) return b == 0 ? 255.0 : 0.0;
      return b == 0 ? c * 5.0 : b == 1 ? r * 3.0 : 0.0;
    });
    stack_ = matchtest::openStack(path_);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use stack_
    // without checking it.
    ASSERT_TRUE(stack_);
  }
  // Members are destroyed in reverse order, so the stack goes before the directory that holds its
  // file.
  TempDir dir_;
  std::string path_;
  sc::own::Stack stack_;
};

TEST_F(IntensityHistograms, BinsAndLightness) {
  Range full(0, 255);
  Yerr_ErrorReport* err = nullptr;
  // A window one pixel wide and high at the origin, so only the pixel (255, 0, 0) is read.
  const int32_t first[4] = {1, 1, 0, 0};
  Histogram one(ymos_GetIntensityHistogram(nullptr, stack_.get(), &full.range, first, nullptr,
                                           nullptr, nullptr, nullptr, 0, nullptr, nullptr, &err));
  ASSERT_TRUE(one) << chain(err);
  ASSERT_EQ(sc::mtc::binCount(one.get()), 256);
  // (255, 0, 0): lightness 127.5, counted in bin 128.
  EXPECT_EQ(sc::mtc::at(one.get(), 128), 1.0);
  EXPECT_EQ(ymos_HistogramCountTotal(one.get()), 1.0);

  // The whole image: pixel (c, r) has lightness max(5c, 3r) / 2.
  Histogram all(ymos_GetIntensityHistogram(nullptr, stack_.get(), &full.range, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, 0, nullptr, nullptr, &err));
  ASSERT_TRUE(all) << chain(err);
  std::vector<double> want(256, 0.0);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 20; ++c) {
      const double l = c == 0 && r == 0 ? 127.5 : std::max(5.0 * c, 3.0 * r) / 2;
      // Halves go up: pixel (1, 0) has lightness 2.5 and is expected in bin 3, just as 127.5 goes
      // to bin 128.
      want[static_cast<size_t>(std::floor(l + 0.5))] += 1;
    }
  EXPECT_EQ(values(all.get()), want);
}

TEST_F(IntensityHistograms, BinCountsFollowTheRangeAndThePixelType) {
  auto u16 = matchtest::openStack(matchtest::writeImage(
      dir_.file("u16.tif"), 4, 4, 3, [](int, int c, int) { return c; }, scenegen::PixelType::U16));
  struct Case {
    Yimg_LayerStack* stack;
    double hi;
    int32_t bins;
  };
  // The u8 stack gets one bin for each whole value of the range, 101 for 0 .. 100. The u16 stack
  // does the same for 0 .. 4095 but does not go below 256 bins, so 0 .. 100 gives it 256 and not
  // 101.
  for (const Case& c : {Case{stack_.get(), 100, 101}, Case{stack_.get(), 255, 256},
                        Case{u16.get(), 100, 256}, Case{u16.get(), 4095, 4096}}) {
    Range range(0, c.hi);
    Histogram h(ymos_GetIntensityHistogram(nullptr, c.stack, &range.range, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                           nullptr));
    ASSERT_TRUE(h);
    EXPECT_EQ(sc::mtc::binCount(h.get()), c.bins) << c.hi;
  }
}

TEST_F(IntensityHistograms, EmptyRangesAndInvalidInput) {
  // Band 2's range is empty: it scales to 0, no pixel is lost to an
  // infinite scale.
  Range range(0, 255);
  // The write reaches the call through range.range, which points at this array. Minimum and
  // maximum of the band are now both 0, and scaling by 255 / (maximum - minimum) would divide by
  // zero.
  range.maximum[2] = 0;
  Histogram h(ymos_GetIntensityHistogram(nullptr, stack_.get(), &range.range, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr));
  ASSERT_TRUE(h);
  // All 20 * 10 pixels are still counted; a lightness that was not finite would show as a missing
  // count.
  EXPECT_EQ(ymos_HistogramCountTotal(h.get()), 200.0);
  EXPECT_EQ(sc::mtc::at(h.get(), 128), 1.0);

  auto two = matchtest::openStack(
      matchtest::writeImage(dir_.file("two.tif"), 4, 4, 2, [](int, int, int) { return 1; }));
  Range ok(0, 255);
  Ymos_IntensityRange shortRange{2, ok.minimum, ok.maximum};
  // Each pair has one thing wrong and the other right: a stack of two bands with a full range,
  // then a stack of three bands with a range of two. Both are refused with the same message.
  for (auto [stack, r] : {std::pair{two.get(), &ok.range}, {stack_.get(), &shortRange}}) {
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(ymos_GetIntensityHistogram(nullptr, stack, r, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, 0, nullptr, nullptr, &err),
              nullptr);
    EXPECT_EQ(message(err), "Invalid data input");
    yerr_DeleteErrorReport(err);
  }
}

TEST_F(IntensityHistograms, AreasAndTheSpectralExclusionCount) {
  Range full(0, 255);
  // Columns 0 .. 9; the spectral file marks row 0.
  auto active = matchtest::fileAoi(20, 10, 0, 0, 9, 9);
  const std::string spectral = matchtest::writeImage(
      dir_.file("spectral.tif"), 20, 10, 1, [](int, int, int r) { return r == 0 ? 9 : 0; });
  std::u16string name = sc::ytxt::fromUtf8(spectral);
  Yerr_ErrorReport* err = nullptr;
  Histogram h(ymos_GetIntensityHistogram(nullptr, stack_.get(), &full.range, nullptr, active.get(),
                                         nullptr, name.c_str(), nullptr, 0, nullptr, nullptr,
                                         &err));
  ASSERT_TRUE(h) << chain(err);
  // The area covers 10 columns and 10 rows, 100 pixels, and the marked row 0 takes 10 of them
  // away. The area and the exclusion file apply together.
  EXPECT_EQ(ymos_HistogramCountTotal(h.get()), 90.0);
  EXPECT_EQ(sc::mtc::at(h.get(), 128), 0.0);  // the first pixel is in row 0

  // Inside a polygon: columns 2 .. 5, rows 0 .. 3, less row 0.
  auto region = matchtest::overlapRegion({{matchtest::pixelRing(2, 0, 5, 3), {u"a", u"b"}}});
  // The polygon is in map coordinates while the counting is done on pixels, so a transform has to
  // be passed along with it.
  auto xf = matchtest::toPixels(0, 0);
  Histogram p(ymos_GetIntensityHistogramInPolygonX(
      nullptr, stack_.get(), &full.range, &region->polygons[0], xf.get(), active.get(), nullptr,
      name.c_str(), nullptr, 0, nullptr, nullptr, &err));
  ASSERT_TRUE(p) << chain(err);
  // Four columns by four rows are 16 pixels, less the four in row 0. The polygon lies inside the
  // active area, which therefore removes nothing more.
  EXPECT_EQ(ymos_HistogramCountTotal(p.get()), 12.0);
  sc::own::PolyPair pair(matchtest::pairToPixels(0, 0));
  auto mapActive = matchtest::mapAoi(stack_->layers[0], matchtest::pixelRing(0, 0, 9, 9));
  // The same count asked for in the other form, with a transform from a pair and the active area
  // as a map polygon. It has to match bin by bin, not only in its total.
  Histogram first(ymos_GetIntensityHistogramInPolygon(
      nullptr, stack_.get(), &full.range, &region->polygons[0], pair.get()[0], mapActive.get(),
      nullptr, name.c_str(), nullptr, 0, nullptr, &err));
  ASSERT_TRUE(first) << chain(err);
  EXPECT_EQ(values(first.get()), values(p.get()));
}

TEST_F(IntensityHistograms, TheExternalReferenceGaussian) {
  Range full(0, 255);
  sc::own::ExtReference ref(ymos_ExtReferenceCreate());
  ref->useExternalReference = ref->usingParams = 1;
  // One mean and one deviation are enough although the stack has three bands, as lightness is a
  // single value for each pixel.
  ref->mean = static_cast<double*>(ymsc_HeapCalloc(1, sizeof(double)));
  ref->stdDev = static_cast<double*>(ymsc_HeapCalloc(1, sizeof(double)));
  ref->mean[0] = 100;
  ref->stdDev[0] = 10;
  Yerr_ErrorReport* err = nullptr;
  Histogram h(ymos_GetExternalIntensityHistogramX(nullptr, ref.get(), stack_.get(), &full.range,
                                                  nullptr, 0, &err));
  ASSERT_TRUE(h) << chain(err);
  // The stack has 20 * 10 = 200 pixels, so the peak is 200 / (10 * sqrt(2 * pi)), about 7.98, in
  // the bin of the mean.
  EXPECT_NEAR(sc::mtc::at(h.get(), 100), 200.0 / (10 * std::sqrt(2 * M_PI)), 1e-9);
  EXPECT_DOUBLE_EQ(sc::mtc::at(h.get(), 90), sc::mtc::at(h.get(), 110));
  // A deviation of 0 would divide by zero in the curve, so it has to be refused with a report
  // instead of filling the bins.
  ref->stdDev[0] = 0;
  EXPECT_EQ(ymos_GetExternalIntensityHistogramX(nullptr, ref.get(), stack_.get(), &full.range,
                                                nullptr, 0, &err),
            nullptr);
  EXPECT_NE(message(err).find("not above 0"), std::string::npos);
  yerr_DeleteErrorReport(err);
}

// ---- Reading through tables ----

TEST(ReadThroughHistogramMatchTable, LooksEveryPixelUp) {
  TempDir dir;
  // Values 0 .. 255 with a null value of 7.
  auto stack = matchtest::openStack(matchtest::writeImage(
      dir.file("img.tif"), 16, 16, 1, [](int, int c, int r) { return r * 16 + c; },
      scenegen::PixelType::U8, 0, 0, 7.0));
  // The table turns the values round, v to 255 - v. Only values near the middle stay close to
  // themselves, so a pixel that was not looked up is easy to see.
  std::vector<double> rows(256);
  for (int i = 0; i < 256; ++i) rows[static_cast<size_t>(i)] = 255 - i;
  auto table = matchtest::table(rows);
  auto ignore = matchtest::table({7});
  sc::own::Rect rect(yimg_PixelRectCreate(16, 16, YGDA_F64, nullptr));
  Yerr_ErrorReport* err = nullptr;
  ASSERT_EQ(ymos_LayerReadThroughHistogramMatchTable(stack->layers[0], table.get(), ignore.get(), 0,
                                                     0, 16, 16, rect.get(), nullptr, nullptr,
                                                     nullptr, nullptr, &err),
            0)
      << chain(err);
  // The lambda reads whatever rect holds at the time, so each check speaks of the latest read into
  // it.
  auto px = [&](int c, int r) {
    return reinterpret_cast<double*>(static_cast<char*>(rect->data) + r * rect->rowStride)[c];
  };
  EXPECT_EQ(px(0, 0), 255.0);
  // Looked up, 7 would have become 255 - 7 = 248.
  EXPECT_EQ(px(7, 0), 7.0);  // the ignore value passes unchanged
  EXPECT_EQ(px(15, 15), 0.0);
  // Balanced by +100: values beyond the table clamp to its last row.
  auto plus = matchtest::offsetInfo(100.0);
  ASSERT_EQ(ymos_LayerReadThroughHistogramMatchTable(stack->layers[0], table.get(), nullptr, 0, 0,
                                                     16, 16, rect.get(), plus.get(), nullptr,
                                                     nullptr, nullptr, &err),
            0);
  // The offset is added before the lookup: 0 + 100 takes row 100, which holds 155. Added
  // afterwards it would have given 255 + 100.
  EXPECT_EQ(px(0, 0), 155.0);
  EXPECT_EQ(px(15, 15), 0.0);  // 355 -> row 255
  // A dodging info that cannot dodge is reported.
  auto dodging = matchtest::unreadyDodging(1);
  EXPECT_EQ(ymos_LayerReadThroughHistogramMatchTable(stack->layers[0], table.get(), nullptr, 0, 0,
                                                     16, 16, rect.get(), nullptr, dodging.get(),
                                                     nullptr, nullptr, &err),
            -1);
  EXPECT_EQ(message(err), "ymos_LayerReadAndApplyDodging failed");
  yerr_DeleteErrorReport(err);
}

TEST(TableLookup, EqualsTheRuleOfRowsAndBins) {
  // The inline lookup against the rule spelled out: row round(v) without a
  // bin function, yrga_DataToBin with one, clamped.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> any(-50.0, 320.0);
  std::vector<double> rows(200);
  // Steps of 1.5 make all rows different, so a lookup that is off by one row cannot pass.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<double>(i) * 1.5;
  auto plain = matchtest::table(rows);
  auto binned = matchtest::table(rows);
  // 200 bins over 300 units are 1.5 wide, so the two tables disagree on most values: 5.2 is row 5
  // without the function, but (5.2 + 10.5) / 1.5 = 10.47, row 10, with it. The function is set
  // before the lookup b is built from this table.
  binned->binFunction = ydsc_BinFunctionCreateLinear(-10.5, 289.5, 200);
  const sc::mtc::TableLookup a(plain.get()), b(binned.get());
  for (int k = 0; k < 5000; ++k) {
    // Every seventh value lies exactly between two whole numbers, where rounding half away from
    // zero and rounding half to even can differ: 2.5 has to take row 3.
    const double v = k % 7 ? any(rng) : std::round(any(rng)) + 0.5;
    const double r = std::round(v);  // half away from zero
    // The value is clamped while it is still a double, so the conversion to an integer stays
    // within the rows. The random range of -50 .. 320 reaches past both ends of 0 .. 199.
    const int32_t rowA = static_cast<int32_t>(std::clamp(r, 0.0, 199.0));
    const int32_t rowB = std::clamp(yrga_DataToBin(binned->binFunction, v), 0, 199);
    ASSERT_EQ(a(v), rows[static_cast<size_t>(rowA)]) << v;
    ASSERT_EQ(b(v), rows[static_cast<size_t>(rowB)]) << v;
  }
}

TEST(ReadThroughIntensityMatchTable, ChangesTheLightnessOfUnmaskedPixels) {
  TempDir dir;
  // (200, 100, 50) everywhere but a pixel of the null value 0 in band 1.
  auto stack = matchtest::openStack(matchtest::writeImage(
      dir.file("rgb.tif"), 8, 4, 3,
      [](int b, int c, int r) {
        // Only the second band holds the null value here; the other two keep 200 and 50, which
        // lets the test see whether one null band holds back the whole pixel.
        if (b == 1 && c == 2 && r == 1) return 0.0;
        return b == 0 ? 200.0 : b == 1 ? 100.0 : 50.0;
      },
      scenegen::PixelType::U8, 0, 0, 0.0));
  // Lightness 125 becomes 150 on the scale 0 .. 255.
  std::vector<double> rows(256);
  // Every row but 125 maps to itself. A pixel moves only if its lightness was computed as (200 +
  // 50) / 2 = 125, and then all three bands grow by 150 / 125 = 1.2.
  for (int i = 0; i < 256; ++i) rows[static_cast<size_t>(i)] = i == 125 ? 150 : i;
  auto table = matchtest::table(rows);
  Range range(0, 255);
  sc::own::RectStack rects(yimg_PixelRectStackCreate(3, 8, 4, YGDA_F64, nullptr));
  sc::own::Rect mask(yimg_PixelRectCreate(8, 4, YGDA_U8, nullptr));
  Yerr_ErrorReport* err = nullptr;
  ASSERT_EQ(ymos_LayerStackReadThroughIntensityMatchTable(stack.get(), table.get(), 0, 0, 8, 4,
                                                          rects.get(), mask.get(), &range.range,
                                                          nullptr, nullptr, &err),
            0)
      << chain(err);
  auto px = [&](int b, int c, int r) {
    const Yimg_PixelRect* rect = rects->rects[b];
    return reinterpret_cast<double*>(static_cast<char*>(rect->data) + r * rect->rowStride)[c];
  };
  EXPECT_NEAR(px(0, 0, 0), 240, 1e-9);
  EXPECT_NEAR(px(1, 0, 0), 120, 1e-9);
  EXPECT_NEAR(px(2, 0, 0), 60, 1e-9);
  // The ignored pixel stays as read in every band.
  EXPECT_EQ(px(0, 2, 1), 200);
  EXPECT_EQ(px(1, 2, 1), 0);
  // The call writes the mask as well: 0 marks the pixel at column 2, row 1 as left out. The index
  // steps one row by rowStride, which may be longer than the eight columns.
  EXPECT_EQ(static_cast<uint8_t*>(mask->data)[mask->rowStride + 2], 0);

  // An empty range in band 2 keeps its values; the others still move.
  range.maximum[2] = 0;
  ASSERT_EQ(ymos_LayerStackReadThroughIntensityMatchTable(stack.get(), table.get(), 0, 0, 8, 4,
                                                          rects.get(), mask.get(), &range.range,
                                                          nullptr, nullptr, &err),
            0);
  // The band comes back as it was read, 50, and not as the 0 it counted as on the common scale.
  EXPECT_EQ(px(2, 0, 0), 50.0);
  EXPECT_TRUE(std::isfinite(px(0, 0, 0)) && std::isfinite(px(1, 0, 0)));

  // Values beyond the range are held within it, so nothing divides by 0:
  // a range of 0 .. 100 puts (200, 100, 50) at (255, 255, 127.5).
  Range narrow(0, 100);
  ASSERT_EQ(ymos_LayerStackReadThroughIntensityMatchTable(stack.get(), table.get(), 0, 0, 8, 4,
                                                          rects.get(), mask.get(), &narrow.range,
                                                          nullptr, nullptr, &err),
            0);
  // Only finiteness is checked. On the scale the minimum and maximum are 127.5 and 255, so the
  // divisor of the upper half, 510 less their sum, stays above 0.
  for (int b = 0; b < 3; ++b) EXPECT_TRUE(std::isfinite(px(b, 0, 0))) << b;

  // Reads that fail are reported, not mapped.
  auto dodging = matchtest::unreadyDodging(3);
  EXPECT_EQ(ymos_LayerStackReadThroughIntensityMatchTable(stack.get(), table.get(), 0, 0, 8, 4,
                                                          rects.get(), mask.get(), &range.range,
                                                          nullptr, dodging.get(), &err),
            -1);
  // Bands are counted from 1 in the message, so this is the first one. The dodging info was made
  // for three bands.
  EXPECT_EQ(message(err), "Couldn't read band 1!");
  yerr_DeleteErrorReport(err);
}

}  // namespace
}  // namespace sctest
