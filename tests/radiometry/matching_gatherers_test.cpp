// The histogram gatherers: whole layers inside active areas, stacks, the
// work-tile rule, overlap polygons with their shared ignore mask, and what
// a failing tile step now reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "histogram_tiles.hpp"
#include "matching_fixtures.hpp"
#include "ypmg.h"

namespace sctest {
namespace {

using matchtest::Histogram;
using matchtest::HistogramStack;
using matchtest::values;

TEST(WorkTiles, GrowByTheLargestWholeFactor) {
  struct Case {
    int32_t w, h, ew, eh;
  };
  for (const Case& c : {Case{64, 64, 960, 960}, Case{100, 300, 300, 900}, Case{1000, 10, 1000, 10},
                        Case{1001, 10, 1001, 10}, Case{10, 1001, 10, 1001},
                        Case{256, 256, 768, 768}, Case{7, 3, 994, 426}}) {
    const sc::mtc::TileSize t = sc::mtc::workTile(c.w, c.h);
    EXPECT_EQ(t.width, c.ew) << c.w << " x " << c.h;
    EXPECT_EQ(t.height, c.eh) << c.w << " x " << c.h;
  }
}

// Counts of a histogram by value (direct bins from 0).
std::vector<double> countsOf(std::initializer_list<std::pair<int, double>> bins, int n = 256) {
  std::vector<double> v(static_cast<size_t>(n), 0.0);
  for (auto [b, c] : bins) v[static_cast<size_t>(b)] = c;
  return v;
}

class LayerHistograms : public ::testing::Test {
 protected:
  void SetUp() override {
    // 40 x 30 pixels: value = column + 1 (1 .. 40) in band 0, 100 + row in
    // band 1, whose pixels at column 3 hold the null value 0.
    path_ = matchtest::writeImage(
        dir_.file("img.tif"), 40, 30, 2,
        [](int b, int c, int r) { return b == 0 ? c + 1 : (c == 3 ? 0 : 100 + r); },
        scenegen::PixelType::U8, 0, 0, 0.0);
    stack_ = matchtest::openStack(path_);
    ASSERT_TRUE(stack_);
  }
  TempDir dir_;
  std::string path_;
  sc::own::Stack stack_;
};

TEST_F(LayerHistograms, InsideTheActiveAreaLessTheExclusion) {
  Yimg_Layer* band0 = stack_->layers[0];
  Yerr_ErrorReport* err = nullptr;
  // Columns 10 .. 19 of rows 5 .. 9: 10 columns of 5 pixels each.
  auto active = matchtest::fileAoi(40, 30, 10, 5, 19, 9);
  Histogram h(ymos_GetHistogramWithActiveArea(nullptr, band0, active.get(), nullptr, nullptr,
                                              nullptr, nullptr, &err));
  ASSERT_TRUE(h) << chain(err);
  std::vector<double> want(256, 0.0);
  for (int c = 10; c <= 19; ++c) want[static_cast<size_t>(c + 1)] = 5;
  EXPECT_EQ(values(h.get()), want);

  // A given histogram is added to.
  EXPECT_EQ(ymos_GetHistogramWithActiveArea(h.get(), band0, active.get(), nullptr, nullptr, nullptr,
                                            nullptr, nullptr),
            h.get());
  EXPECT_EQ(sc::mtc::at(h.get(), 12), 10.0);

  // Less columns 15 .. 30 (a ring between pixel centres: centres on the
  // edge of a hole stay inside).
  auto exclusion = matchtest::fileAoi(40, 30, 14.5, -0.5, 30.5, 29.5);
  Histogram less(ymos_GetHistogramWithExclude(nullptr, band0, active.get(), exclusion.get(),
                                              nullptr, nullptr, nullptr, nullptr, &err));
  ASSERT_TRUE(less) << chain(err);
  for (int c = 15; c <= 19; ++c) want[static_cast<size_t>(c + 1)] = 0;
  EXPECT_EQ(values(less.get()), want);

  // Balanced pixels: +5 moves every count five bins up.
  auto plus5 = matchtest::offsetInfo(5.0);
  Histogram balanced(ymos_GetHistogramWithActiveArea(nullptr, band0, active.get(), nullptr, nullptr,
                                                     plus5.get(), nullptr, &err));
  ASSERT_TRUE(balanced) << chain(err);
  EXPECT_EQ(sc::mtc::at(balanced.get(), 16), 5.0);
  EXPECT_EQ(sc::mtc::at(balanced.get(), 11), 0.0);
}

TEST_F(LayerHistograms, ASpectralExclusionMarksPixelsOut) {
  // Its first layer marks rows 0 .. 6.
  const std::string spectral = matchtest::writeImage(dir_.file("spectral.tif"), 40, 30, 1,
                                                     [](int, int, int r) { return r < 7 ? 1 : 0; });
  auto active = matchtest::fileAoi(40, 30, 10, 5, 19, 9);
  std::u16string name = sc::ytxt::fromUtf8(spectral);
  Yerr_ErrorReport* err = nullptr;
  Histogram h(ymos_GetHistogramWithActiveArea(nullptr, stack_->layers[0], active.get(),
                                              name.c_str(), nullptr, nullptr, nullptr, &err));
  ASSERT_TRUE(h) << chain(err);
  EXPECT_EQ(sc::mtc::at(h.get(), 11), 3.0);  // rows 7 .. 9

  EXPECT_EQ(ymos_GetHistogramWithActiveArea(nullptr, stack_->layers[0], active.get(), u"/no/file",
                                            nullptr, nullptr, nullptr, &err),
            nullptr);
  EXPECT_EQ(message(err), "Couldn't get layernames of the spectralexcludeareafile!");
  yerr_DeleteErrorReport(err);
}

TEST_F(LayerHistograms, StacksLeaveIgnoredPixelsOutOfTheirOwnBandOnly) {
  auto active = matchtest::wholeAoi(40, 30);
  Yerr_ErrorReport* err = nullptr;
  HistogramStack hs(ymos_GetHistogramStack(nullptr, stack_.get(), active.get(), nullptr, nullptr,
                                           nullptr, nullptr, nullptr, &err));
  ASSERT_TRUE(hs) << chain(err);
  ASSERT_EQ(hs->count, 2);
  // Band 0 counts column 3 whole; band 1 leaves its null pixels out.
  EXPECT_EQ(sc::mtc::at(hs->entries[0], 4), 30.0);
  EXPECT_EQ(ymos_HistogramCountTotal(hs->entries[0]), 1200.0);
  EXPECT_EQ(ymos_HistogramCountTotal(hs->entries[1]), 1170.0);
  EXPECT_EQ(sc::mtc::at(hs->entries[1], 0), 0.0);

  // Refilled in place; without an area each band is the platform's
  // whole-layer histogram.
  Ygda_BaseDataStack* same = hs.get();
  EXPECT_EQ(ymos_GetHistogramStack(hs.release(), stack_.get(), nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, &err),
            same);
  hs.reset(same);
  for (int b = 0; b < 2; ++b) {
    Histogram platform(
        yrga_FeatureSingleRasterHistogram(stack_->layers[b], nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(values(hs->entries[b]), values(platform.get())) << b;
  }
  // A smaller stack given is replaced.
  Ygda_BaseDataStack* small = ygda_BaseDataStackPtrCreate(1, nullptr);
  HistogramStack replaced(ymos_GetHistogramStack(small, stack_.get(), active.get(), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, &err));
  ASSERT_TRUE(replaced) << chain(err);
  EXPECT_EQ(replaced->count, 2);
}

TEST(HistogramStack, FloatingLayersTakeTheirBinsFromThePreference) {
  TempDir dir;
  auto f32 = matchtest::openStack(matchtest::writeImage(
      dir.file("f.tif"), 16, 16, 1, [](int, int c, int r) { return c * 0.5 - r; },
      scenegen::PixelType::F32));
  auto active = matchtest::wholeAoi(16, 16);
  ypmg_PutEnumPreference(u"Seamcraft", u"numbins_floating", u"65536", nullptr);
  Yerr_ErrorReport* err = nullptr;
  HistogramStack hs(ymos_GetHistogramStack(nullptr, f32.get(), active.get(), nullptr, nullptr,
                                           nullptr, nullptr, nullptr, &err));
  ypmg_PutEnumPreference(u"Seamcraft", u"numbins_floating", u"256", nullptr);
  ASSERT_TRUE(hs) << chain(err);
  EXPECT_EQ(sc::mtc::binCount(hs->entries[0]), 65536);
  EXPECT_EQ(ymos_HistogramCountTotal(hs->entries[0]), 256.0);
}

TEST_F(LayerHistograms, FailingTileStepsAreReported) {
  // An enabled dodging info without correction parameters cannot dodge: the
  // count of undodged pixels is not a result.
  auto dodging = matchtest::unreadyDodging(2);
  auto active = matchtest::wholeAoi(40, 30);
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_GetHistogramWithActiveArea(nullptr, stack_->layers[0], active.get(), nullptr,
                                            nullptr, nullptr, dodging.get(), &err),
            nullptr);
  EXPECT_NE(chain(err).find("ymos_GetPixelRectangleAndApplyDodging failed"), std::string::npos)
      << chain(err);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ymos_GetHistogramStack(nullptr, stack_.get(), active.get(), nullptr, nullptr, nullptr,
                                   nullptr, dodging.get(), &err),
            nullptr);
  EXPECT_EQ(message(err), "ymos_GetHistogramWithActiveArea failed");
  yerr_DeleteErrorReport(err);
}

// ---- Overlap polygons ----

class PolygonHistograms : public LayerHistograms {
 protected:
  // The polygon over the pixel centres [2, 5] x [1, 3] (12 pixels), named by
  // two images.
  sc::own::Region polygon() {
    return matchtest::overlapRegion({{matchtest::pixelRing(2, 1, 5, 3), {u"a", u"b"}}});
  }
};

TEST_F(PolygonHistograms, OneMaskForAllLayers) {
  auto region = polygon();
  auto xf = matchtest::toPixels(0, 0);
  auto active = matchtest::wholeAoi(40, 30);
  Yerr_ErrorReport* err = nullptr;
  HistogramStack hs(ymos_GetHistogramStackInPolygonX(nullptr, stack_.get(), &region->polygons[0],
                                                     xf.get(), active.get(), nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, &err));
  ASSERT_TRUE(hs) << chain(err);
  // Column 3 is null in band 1: its 3 pixels leave band 0 too.
  EXPECT_EQ(values(hs->entries[0]), countsOf({{3, 3}, {5, 3}, {6, 3}}));
  EXPECT_EQ(values(hs->entries[1]), countsOf({{101, 3}, {102, 3}, {103, 3}}));

  // The first generation: a polynomial and areas in map coordinates; the
  // same pixels.
  sc::own::PolyPair pair(matchtest::pairToPixels(0, 0));
  auto mapActive = matchtest::mapAoi(stack_->layers[0], matchtest::pixelRing(0, 0, 39, 29));
  HistogramStack first(ymos_GetHistogramStackInPolygon(nullptr, stack_.get(), &region->polygons[0],
                                                       pair.get()[0], mapActive.get(), nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, &err));
  ASSERT_TRUE(first) << chain(err);
  EXPECT_EQ(values(first->entries[0]), values(hs->entries[0]));
  EXPECT_EQ(values(first->entries[1]), values(hs->entries[1]));
}

TEST_F(PolygonHistograms, OutsideTheImageOrWithoutAPolygon) {
  auto active = matchtest::wholeAoi(40, 30);
  auto xf = matchtest::toPixels(0, 0);
  // Entirely to the left of the image: empty histograms, not a tile of
  // no pixels.
  auto outside = matchtest::overlapRegion({{matchtest::pixelRing(-20, 2, -5, 9), {u"a", u"b"}}});
  Yerr_ErrorReport* err = nullptr;
  HistogramStack empty(ymos_GetHistogramStackInPolygonX(
      nullptr, stack_.get(), &outside->polygons[0], xf.get(), active.get(), nullptr, nullptr,
      nullptr, nullptr, nullptr, &err));
  ASSERT_TRUE(empty) << chain(err);
  EXPECT_EQ(ymos_HistogramCountTotal(empty->entries[0]), 0.0);
  EXPECT_EQ(sc::mtc::binCount(empty->entries[0]), 256);
  // Without a polygon: the whole stack inside the area.
  HistogramStack whole(ymos_GetHistogramStackInPolygonX(nullptr, stack_.get(), nullptr, xf.get(),
                                                        active.get(), nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, &err));
  ASSERT_TRUE(whole) << chain(err);
  EXPECT_EQ(ymos_HistogramCountTotal(whole->entries[0]), 1200.0);
}

TEST_F(PolygonHistograms, KeepsTheLayersAoiAndReportsWhatCannotOpen) {
  auto region = polygon();
  auto xf = matchtest::toPixels(0, 0);
  auto active = matchtest::wholeAoi(40, 30);
  auto held = matchtest::fileAoi(40, 30, 1, 1, 2, 2);
  Yimg_Layer* first = stack_->layers[0];
  ASSERT_EQ(
      yimg_LayerChangeOptions(first, nullptr, YIMG_OPT_AOI, static_cast<void*>(held.get()), 0), 0);
  // The spectral file cannot be opened: the stack as prepared, with the
  // report.
  Yerr_ErrorReport* err = nullptr;
  HistogramStack hs(ymos_GetHistogramStackInPolygonX(nullptr, stack_.get(), &region->polygons[0],
                                                     xf.get(), active.get(), nullptr, u"/no/file",
                                                     nullptr, nullptr, nullptr, &err));
  ASSERT_TRUE(hs);
  EXPECT_EQ(message(err), "Couldn't get layernames of the spectralexcludeareafile!");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ymos_HistogramCountTotal(hs->entries[0]), 0.0);
  // Without an active area there is no area mask.
  hs.reset(ymos_GetHistogramStackInPolygonX(hs.release(), stack_.get(), &region->polygons[0],
                                            xf.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, &err));
  ASSERT_TRUE(hs);
  EXPECT_EQ(message(err), "Couldn't create raster AOI!");
  yerr_DeleteErrorReport(err);
  // Option 27 holds the AOI it held before, on every path.
  const auto* after = static_cast<const Yaoi_AreaOfInterest*>(yimg_LayerAoiGet(first));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->count, held->count);
  // A dodging info that cannot dodge ends the gathering with its report.
  auto dodging = matchtest::unreadyDodging(2);
  EXPECT_EQ(ymos_GetHistogramStackInPolygonX(nullptr, stack_.get(), &region->polygons[0], xf.get(),
                                             active.get(), nullptr, nullptr, nullptr, nullptr,
                                             dodging.get(), &err),
            nullptr);
  EXPECT_NE(chain(err).find("ymos_GetPixelRectangleAndApplyDodging failed"), std::string::npos);
  yerr_DeleteErrorReport(err);
}

}  // namespace
}  // namespace sctest
