// Grid and image statistics of dodging targets, and their correction
// parameters: the grid rule, the sampled pixels, the refusals of
// parameters that would divide by zero or never end, and the Wallis
// transfer of a cell.
#include <cmath>

#include "../geometry/geometry_fixtures.hpp"
#include "radiometry_fixtures.hpp"
#include "sc_aoi.hpp"
#include "ymos_aoi.h"

namespace sctest::radtest {
namespace {

// A target over the open image file, its statistics not yet computed.
struct OpenTarget {
  sctest::Stack stack;
  IDTarget target;
  OpenTarget(const std::string& path, int bands = -1) {
    const std::u16string name = sctest::wide(path);
    Names names(yimg_LayerGetNames(name.c_str(), yint_GetInit(), nullptr));
    stack.reset(yimg_LayerStackOpen(names.get(), yint_GetInit(), nullptr, 0));
    target.reset(ymos_IDTargetCreate(stack.get(), bands, stack->layers[0]->pixelType,
                                     yint_GetInit(), nullptr, nullptr));
  }
  Ymos_IDInfo* info() const { return target->idInfo; }
  std::string compute() {
    Yerr_ErrorReport* e = nullptr;
    ymos_IDTargetComputeStats(target.get(), &e);
    return chainOf(e);
  }
};

TEST(DodgingGrid, CellsOfTheBox) {
  struct Case {
    int w, h, nx, ny, tw, th;
  };
  const Case cases[] = {
      {3000, 1000, 30, 10, 100, 100}, {1050, 1000, 10, 10, 105, 100},
      {1005, 1000, 10, 10, 100, 100}, {1200, 1000, 12, 10, 100, 100},
      {1199, 1000, 10, 10, 119, 100}, {800, 1000, 10, 10, 80, 100},
      {799, 1000, 10, 12, 79, 83},    {25, 25, 12, 12, 2, 2},
      {3, 40, 3, 40, 1, 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    OpenTarget t(writeImage(dir.file("grid.tif"), c.w, c.h, 1, [](int, int, int) { return 7; }));
    ASSERT_EQ(t.compute(), "");
    const Ymos_IDInfo* info = t.info();
    EXPECT_EQ(info->numTilesX, c.nx);
    EXPECT_EQ(info->numTilesY, c.ny);
    EXPECT_EQ(info->tilesizeX, c.tw);
    EXPECT_EQ(info->tilesizeY, c.th);
    EXPECT_EQ(info->activeWidth, c.w);
    EXPECT_EQ(info->stats_valid, 1u);
    EXPECT_EQ(info->mean[0], 7);
  }
}

// The cell statistics take every sampled pixel of the active area; the image
// statistics only those outside the exclusion area.  The box comes from the
// active area's vertices (pixel centres 10..49, 5..24 in file coordinates).
TEST(DodgingGrid, ActiveAndExclusionAreas) {
  TempDir dir;
  // Band 0: 100 left of column 30, 200 from it; band 1 its double.
  OpenTarget t(writeImage(
      dir.file("areas.tif"), 60, 30, 2,
      [](int b, int c, int) { return (c < 30 ? 100.0 : 200.0) + b; }, scenegen::PixelType::U8,
      true));
  // The active area in the image's file coordinates (column, minus row).
  Aoi active(yaoi_AreaOfInterestCreate(0));
  MapInfo unit(sctest::unitMapInfo(60, 30));
  {
    Block rings(sctest::ringBlock({{{10, -5}, {49, -5}, {49, -24}, {10, -24}, {10, -5}}}));
    Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
    info->mapInfo = yprj_MapInfoCopy(unit.get(), 0, nullptr);
    ASSERT_EQ(sctest::setPolygonElement(info, rings.get(), u"other", nullptr, nullptr), 0);
    ASSERT_EQ(sctest::addAnnotationObject(active.get(), info), 0);
    yant_AnnotationInfoFree(info);
  }
  // Exclusion areas in the image's map coordinates, as the engine gives them.
  auto mapArea = [&](double c0, double r0, double c1, double r1) {
    auto at = [](double c, double r) { return Ymos_Point{1005 + 10 * c, 1995 - 10 * r}; };
    sctest::geomtest::Region region = sctest::geomtest::ringRegion(
        {{at(c0, r1), at(c1, r1), at(c1, r0), at(c0, r0)}}, {u"image"});
    MapInfo mi(yimg_LayerMapInfoGet(t.stack->layers[0], nullptr));
    ProParams pp(yimg_ProParametersRead(t.stack->layers[0], 0, nullptr));
    return Aoi(ymos_MakeActiveAreaAOI(mi.get(), pp.get(), region.get(), nullptr, nullptr));
  };
  Aoi exclusion = mapArea(29.5, -1, 60.5, 30.5);  // every column from 30 on
  ASSERT_NE(exclusion, nullptr);
  ymos_IDTargetSetActiveArea(t.target.get(), active.get(), nullptr);
  ymos_IDTargetSetExclusionArea(t.target.get(), exclusion.get(), nullptr, nullptr);
  t.info()->numTilesShorterSide = 1;
  t.info()->xSkipStep = t.info()->ySkipStep = 1;
  ASSERT_EQ(t.compute(), "");
  const Ymos_IDInfo* info = t.info();
  EXPECT_EQ(info->activeXInit, 10);
  EXPECT_EQ(info->activeYInit, 5);
  EXPECT_EQ(info->activeWidth, 40);
  EXPECT_EQ(info->activeHeight, 20);
  // 40 x 20: a ratio of 2 gives 2 x 1 cells of 20 x 20.
  ASSERT_EQ(info->numTilesX, 2);
  ASSERT_EQ(info->numTilesY, 1);
  // Cell 0 covers columns 10..29 (all 100), cell 1 columns 30..49 (all 200,
  // excluded from the image statistics but not from the cell's).
  EXPECT_EQ(info->meanGrid[0][0], 100);
  EXPECT_EQ(info->meanGrid[0][1], 200);
  EXPECT_EQ(info->mean[0], 100);
  EXPECT_EQ(info->std[0], 0);
  EXPECT_EQ(info->meanGrid[1][1], 201);
  EXPECT_EQ(info->mean[1], 101);
  EXPECT_EQ(info->gridStatus[1], 1u);
  EXPECT_EQ(info->validPixelCount, 2 * 20 * 20);

  // Excluding everything leaves no pixel for the image statistics.
  Aoi all = mapArea(-1, -1, 61, 31);
  ymos_IDTargetSetExclusionArea(t.target.get(), all.get(), nullptr, nullptr);
  EXPECT_EQ(t.compute(),
            "ymos_IDTargetComputeStats: Failed to compute the correction parameters since there "
            "are no valid pixels.!");
  EXPECT_EQ(t.info()->stats_valid, 0u);
}

// The statistics of byte images are summed sixteen pixels at a time; they
// equal the sums of the sampled pixels one by one, whatever the steps and
// the cell widths (rows of any length, with a tail).
TEST(DodgingGrid, SampledSumsOfEveryStep) {
  TempDir dir;
  auto value = [](int b, int c, int r) { return double((c * 37 + r * 11 + b * 5) % 256); };
  const std::string path = writeImage(dir.file("bytes.tif"), 211, 97, 2, value);
  for (int skipX : {1, 2, 3, 5, 17, 40}) {
    for (int skipY : {1, 3}) {
      SCOPED_TRACE(std::to_string(skipX) + ", " + std::to_string(skipY));
      OpenTarget t(path);
      t.info()->numTilesShorterSide = 3;
      t.info()->xSkipStep = skipX;
      t.info()->ySkipStep = skipY;
      ASSERT_EQ(t.compute(), "");
      const Ymos_IDInfo* info = t.info();
      for (int b = 0; b < 2; ++b) {
        double all = 0, allSq = 0, n = 0;
        for (int j = 0; j < info->numTilesY; ++j)
          for (int i = 0; i < info->numTilesX; ++i) {
            double s = 0, q = 0, c = 0;
            for (int r = 0; r < info->tilesizeY; r += skipY)
              for (int k = 0; k < info->tilesizeX; k += skipX) {
                const double v = value(b, i * info->tilesizeX + k, j * info->tilesizeY + r);
                s += v, q += v * v, ++c;
              }
            const int cell = j * info->numTilesX + i;
            EXPECT_EQ(info->meanGrid[b][cell], s / c);
            EXPECT_NEAR(info->stdGrid[b][cell],
                        c > 1 ? std::sqrt(std::max(0.0, (q - s * s / c) / (c - 1))) : 0, 1e-9);
            all += s, allSq += q, n += c;
          }
        EXPECT_EQ(info->bandSum[b], all);
        EXPECT_EQ(info->bandSumSq[b], allSq);
        EXPECT_EQ(info->mean[b], all / n);
      }
    }
  }
}

// A grid size or a skip step below 1 (from a project file, say) is refused
// before anything divides by it or samples with it.
TEST(DodgingGrid, RefusesGridAndSkipBelowOne) {
  TempDir dir;
  const std::string path =
      writeImage(dir.file("small.tif"), 20, 20, 1, [](int, int, int) { return 9; });
  struct Case {
    int grid, skipX, skipY;
    const char* message;
  };
  const Case cases[] = {{0, 3, 3, "Invalid grid size 0!"},
                        {-4, 3, 3, "Invalid grid size -4!"},
                        {10, 0, 3, "Invalid skip factor X 0!"},
                        {10, 3, -1, "Invalid skip factor Y -1!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    OpenTarget t(path);
    t.info()->numTilesShorterSide = c.grid;
    t.info()->xSkipStep = c.skipX;
    t.info()->ySkipStep = c.skipY;
    EXPECT_EQ(t.compute(), std::string("ymos_IDTargetComputeStats: ") + c.message);
    EXPECT_EQ(t.info()->stats_valid, 0u);
  }
}

// Constant pixels whose sums do not cancel exactly: the variance comes out a
// little below 0, which counts as 0 instead of making the deviation NaN.
TEST(DodgingGrid, RoundingNeverMakesADeviationNaN) {
  TempDir dir;
  const double v = 0.1;
  OpenTarget t(writeImage(
      dir.file("f64.tif"), 30, 30, 1, [&](int, int, int) { return v; }, scenegen::PixelType::F32));
  // The case is one where the plain formula does go below zero.
  const float f = static_cast<float>(v);
  double sum = 0, sumSq = 0;
  const int n = 100;  // 10 x 10 samples in each of the 3 x 3 cells of 10
  for (int i = 0; i < n; ++i) sum += f, sumSq += double(f) * f;
  const double raw = (sumSq - sum * sum / n) / (n - 1);
  ASSERT_LT(raw, 0) << "the case must round below zero";
  t.info()->numTilesShorterSide = 3;
  t.info()->xSkipStep = t.info()->ySkipStep = 1;
  ASSERT_EQ(t.compute(), "");
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(t.info()->stdGrid[0][k], 0.0);
  }
  EXPECT_EQ(t.info()->std[0], 0.0);
}

// The Wallis transfer of one cell, with the u8 defaults unless a case
// changes one value.
TEST(DodgingCorrection, CellTransfer) {
  struct Case {
    const char* name;
    double mean, std, targetMean, targetStd;
    int column;
    double value;
    double newMean, bot, top;
  };
  const Case cases[] = {
      {"shift limited to 32", 100, 20, 140, 20, -1, 0, 132, 1.0, 1.0},
      {"half the way", 100, 20, 120, 20, YMOS_DRA_PERCENT_ADJUSTMENT, 50, 110, 1.0, 1.0},
      {"both gains capped", 128, 20, 128, 40, -1, 0, 128, 1.3, 1.3},
      {"upper gain kept by the maximum grey", 200, 20, 200, 40, -1, 0, 200, 1.3, 1.1},
      {"one sampled pixel", 90, 0, 100, 30, -1, 0, 100, 1.0, 1.0},
      {"shift limited downward", 200, 20, 100, 20, YMOS_DRA_MAX_GREY_SHIFT, 10, 190, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDInfo info = handInfo(1, 10, 10, 1, 1, 10, 10,
                           [&](int, int, int) { return Cell{.mean = c.mean, .std = c.std}; });
    if (c.column >= 0) info->draParams->values[0][c.column] = c.value;
    const double m[1] = {c.targetMean}, s[1] = {c.targetStd};
    ASSERT_EQ(setTargetMeanStd(info.get(), m, s, nullptr), 0);
    EXPECT_EQ(info->correctionParam_valid, 0u);
    IDTarget target(ymos_IDTargetCreate(nullptr, 1, YGDA_U8, nullptr, nullptr, nullptr));
    ymos_IDTargetSetIDInfo(target.get(), info.release(), nullptr);
    ASSERT_EQ(ymos_ComputeSingleImageCorrectionParams(target.get(), nullptr), 0);
    const Ymos_IDInfo* out = target->idInfo;
    EXPECT_DOUBLE_EQ(out->newMeanGrid[0][0], c.newMean);
    EXPECT_DOUBLE_EQ(out->botGainGrid[0][0], c.bot);
    EXPECT_DOUBLE_EQ(out->topGainGrid[0][0], c.top);
    EXPECT_EQ(out->correctionParam_valid, 1u);
    // Valid parameters are not computed again.
    target->idInfo->newMeanGrid[0][0] = -1;
    ASSERT_EQ(ymos_ComputeSingleImageCorrectionParams(target.get(), nullptr), 0);
    EXPECT_EQ(target->idInfo->newMeanGrid[0][0], -1);
  }
}

// A list of two images dodged together: across images every target gets the
// enabled targets' averages (a disabled one too, without contributing);
// individually each its own.  A list that cannot be averaged is refused
// before anything is computed.
TEST(DodgingCorrection, TargetLists) {
  TempDir dir;
  const std::string dark =
      writeImage(dir.file("dark.tif"), 30, 30, 2, [](int b, int, int) { return 50.0 + b; });
  const std::string bright =
      writeImage(dir.file("bright.tif"), 30, 30, 2, [](int b, int, int) { return 150.0 + b; });
  const std::string grey =
      writeImage(dir.file("grey.tif"), 30, 30, 2, [](int b, int, int) { return 250.0 - b; });
  auto listOf = [&](std::vector<std::string> files, int bands = 0) {
    IDTargetList list(ymos_IDTargetListCreate(nullptr, nullptr, yint_GetInit(), nullptr));
    for (const std::string& f : files) {
      Yerr_ErrorReport* e = nullptr;
      EXPECT_NE(ymos_IDTargetListAdd(list.get(), sctest::wide(f).c_str(), bands, 0, u"a", &e),
                nullptr);
      EXPECT_EQ(chainOf(e), "");
    }
    return list;
  };
  auto info = [](const IDTargetList& l, int k) {
    return ymos_IDTargetListGetTarget(l.get(), k, nullptr)->idInfo;
  };

  IDTargetList across = listOf({dark, bright, grey});
  info(across, 2)->use_image_dodging = 0;
  Yerr_ErrorReport* e = nullptr;
  ASSERT_EQ(ymos_ComputeCorrectionParams(across.get(), &e), 0) << chainOf(e);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(info(across, k)->draParams->targetMean[0], 100);
    EXPECT_EQ(info(across, k)->draParams->targetMean[1], 101);
    EXPECT_EQ(info(across, k)->correctionParam_valid, 1u);
    EXPECT_EQ(ymos_IDTargetListGetTarget(across.get(), k, nullptr)->layerStack, nullptr);
  }
  EXPECT_EQ(sctest::utf8(info(across, 1)->imageName), "bright.tif");

  IDTargetList individual = listOf({dark, bright});
  info(individual, 1)->individual = 1;
  info(individual, 0)->band_independent = 0;
  ASSERT_EQ(ymos_ComputeCorrectionParams(individual.get(), nullptr), 0);
  // Bands together use the average of the bands for band 0.
  EXPECT_EQ(info(individual, 0)->draParams->targetMean[0], 50.5);
  EXPECT_EQ(info(individual, 1)->draParams->targetMean[0], 150);
  EXPECT_EQ(info(individual, 1)->draParams->targetMean[1], 151);

  // No enabled target: nothing to average, nothing computed.
  IDTargetList none = listOf({dark, bright});
  info(none, 0)->use_image_dodging = info(none, 1)->use_image_dodging = 0;
  EXPECT_EQ(ymos_ComputeCorrectionParams(none.get(), &e), -1);
  EXPECT_EQ(chainOf(e),
            "ymos_ComputeCorrectionParams: No target is enabled: there is no average across "
            "images!");
  EXPECT_EQ(info(none, 0)->stats_valid, 0u);

  // A target with more bands than the last one would be averaged past the
  // last one's arrays.
  const std::string three =
      writeImage(dir.file("three.tif"), 30, 30, 3, [](int, int, int) { return 10.0; });
  IDTargetList mixed = listOf({three, dark});
  EXPECT_EQ(ymos_ComputeCorrectionParams(mixed.get(), &e), -1);
  EXPECT_EQ(chainOf(e),
            "ymos_ComputeCorrectionParams: Target 0 has 3 bands, the last target 2: targets "
            "dodged across images need the same bands!");
  EXPECT_EQ(info(mixed, 0)->correctionParam_valid, 0u);
}

}  // namespace
}  // namespace sctest::radtest
