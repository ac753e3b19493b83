// The stitch operation on real inputs opened by the driver's first half: the
// combining rules over an overlap, feathering and the cutline seam, match
// tables and the reference input, the block hook by generation and its
// removal, the hook's own rules, the whole-input cutline path, the meter, and
// the corrected-tile cache against dropping it at every option.
#include <gtest/gtest.h>

#include <cmath>

#include "driver_inputs_internal.hpp"
#include "engine_fixtures.hpp"
#include "radiometry_records_internal.hpp"
#include "raster_internal.hpp"
#include "sc_mosaic_request.hpp"
#include "stitch_internal.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"

using namespace sctest::engtest;

namespace {

constexpr double kTop = 5000020.0;

// Input 0 of value 10 over output columns 0 .. 99 and input 1 of value 30
// over columns 50 .. 149, 20 rows each, one band, opened through the
// driver's first half; the output 150 x 20 in the same UTM zone.
struct TwoInputs {
  sctest::TempDir dir;
  sctest::MosaicRequestX request{1};
  sc::eng::MosaicInputs inputs;
  sc::own::Stack output;
  std::string paths[2];

  // bands: the layers of the files, of which the run uses the first.
  explicit TwoInputs(int generation = 4, int bands = 1) {
    const double values[2] = {10.0, 30.0};
    for (int i = 0; i < 2; ++i) {
      paths[i] = dir.file("in" + std::to_string(i) + ".tif");
      std::string error;
      EXPECT_TRUE(sctest::writeUtmImage(
          paths[i], 100, 20, bands, 500000.0 + 50.0 * i, kTop,
          [v = values[i]](int, int, int) { return v; }, error))
          << error;
      request.addImage(paths[i]);
    }
    request.addOutput(dir.file("out.tif"), 500000.5, kTop - 0.5, 500149.5, kTop - 19.5, 1.0, 1.0);
    Yerr_ErrorReport* err = nullptr;
    {
      sc::yerr::Slot e(&err);
      EXPECT_TRUE(sc::eng::mosaicInputsX(generation, request.get(), yint_GetInit(), nullptr, {},
                                         &inputs, e));
    }
    EXPECT_EQ(err, nullptr) << sctest::chain(err);
    Report(err).reset();
    output = createStack(dir.file("out.tif"), 150, 20, 1, YGDA_U8, 16, 0.0);
  }
  Ymos_MosaicImageX* image(int i) const { return request->images[i]; }
  void setStitchType(int32_t type) {
    for (int32_t k = 0; k < image(1)->noverlaps; ++k) image(1)->overlaps[k].stitchtype = type;
  }
  // The stitch of the newest generation; its report (null on success).
  Report stitch(Ymet_MeterInfo* meter = nullptr) {
    Yerr_ErrorReport* err = nullptr;
    stitchOperationXXX(output.get(), request.get(), 0, inputs.mask.get(), inputs.nullMask.get(),
                       inputs.mosaicStack.get(), inputs.inputBlock.get(), 0, meter, &err);
    return Report(err);
  }
  double at(int32_t c, int32_t r = 10) const {
    return readBack(output.get(), c, r, 1, 1).at(0, 0, 0);
  }
};

// A cutline through the overlap at x = 500075.2 (0.3 pixel west of the
// centre of column 75), run southwards, so that input 1 (east) lies on its
// left.
Ymos_Polyline* cutlineAt75(const TwoInputs& s) {
  Ymos_Polyline* line = ymos_PolylineCreate(nullptr);
  line->polygonIndex = s.image(1)->overlaps[0].polygonIndex;
  line->npoints = 2;
  line->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(2, sizeof(Ymos_Point)));
  line->points[0] = {500075.2, kTop + 5.0};
  line->points[1] = {500075.2, kTop - 25.0};
  line->leftNames = ystr_StringListCreate(0);
  line->rightNames = ystr_StringListCreate(0);
  ystr_StringListAppend(line->leftNames, s.image(1)->footprint->names->strings[0]);
  ystr_StringListAppend(line->rightNames, s.image(0)->footprint->names->strings[0]);
  return line;
}

// The entry's one band balanced by a linear surface that changes every
// pixel it is applied to, in place of the slots the set-up gave it.
void linearBalance(Ymos_MosaicImageX* im) {
  if (im->cbInfos) {
    ymos_CBInfoDestroy(im->cbInfos[0]);
    ymsc_HeapFree(im->cbInfos);
  }
  auto** infos = static_cast<Ymos_CBInfo**>(ymsc_HeapCalloc(1, sizeof(Ymos_CBInfo*)));
  Ymos_CBInfo* info = ymos_SetSurfaceMethod(nullptr, 2, 0.0, 0.0, nullptr);
  double* p = ymos_CBInfoGetParams(info, nullptr);
  p[0] = 4.0;
  p[1] = 0.05;
  p[2] = 0.1;
  p[3] = 30.0;
  ymos_CBInfoUseColorBalancing(info, 1, nullptr);
  infos[0] = info;
  im->cbInfos = infos;
}

}  // namespace

TEST(Stitch, SimpleRulesOverTheOverlapInOnePass) {
  struct Case {
    int32_t type;
    double overlap;
  } cases[] = {{YMOS_STITCH_OVERLAY, 30},
               {YMOS_STITCH_AVERAGE, 20},
               {YMOS_STITCH_MAXIMUM, 30},
               {YMOS_STITCH_MINIMUM, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TwoInputs s;
    ASSERT_EQ(s.image(1)->noverlaps, 1);
    s.setStitchType(c.type);
    Report err = s.stitch();
    ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
    EXPECT_EQ(s.at(25), 10);
    EXPECT_EQ(s.at(75), c.overlap);
    EXPECT_EQ(s.at(125), 30);
  }
}

TEST(Stitch, FeatheringByEdgesRisesAcrossTheOverlap) {
  TwoInputs s;  // the default entries feather by the edges
  Report err = s.stitch();
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  Block row = readBack(s.output.get(), 0, 10, 150, 1);
  for (int32_t c = 51; c <= 99; ++c) EXPECT_GE(row.at(0, c, 0), row.at(0, c - 1, 0)) << c;
  EXPECT_LT(row.at(0, 55, 0), row.at(0, 95, 0));
  EXPECT_GT(row.at(0, 75, 0), 10);
  EXPECT_LT(row.at(0, 75, 0), 30);
  EXPECT_EQ(row.at(0, 25, 0), 10);
  EXPECT_EQ(row.at(0, 125, 0), 30);
}

TEST(Stitch, AFeatherDistanceBelowHalfAPixelIsAHardSeam) {
  for (double distance : {0.49, 0.5}) {
    SCOPED_TRACE(distance);
    TwoInputs s;
    Ymos_OverlapInfo& entry = s.image(1)->overlaps[0];
    entry.cutline = cutlineAt75(s);
    entry.feathertype = YMOS_FEATHER_CUTLINE_DISTANCE;
    entry.feather_distance = distance;
    Report err = s.stitch();
    ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
    const bool seam = s.at(74) == 10 && s.at(75) == 30;
    EXPECT_EQ(seam, distance < 0.5) << s.at(74) << " " << s.at(75);
    EXPECT_EQ(s.at(60), 10);
    EXPECT_EQ(s.at(90), 30);
  }
}

TEST(Stitch, MatchTablesAndTheReferenceInput) {
  for (int32_t external : {0, 1}) {
    SCOPED_TRACE(external);
    TwoInputs s;
    s.setStitchType(YMOS_STITCH_OVERLAY);
    // T[i] = 2 i for both inputs.
    for (int i = 0; i < 2; ++i) {
      sc::own::Data table(ygda_BaseDataCreate(256, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
      for (int32_t v = 0; v < 256; ++v) ygda_BaseDataSetElement(table.get(), v, 0, 2.0 * v);
      s.image(i)->matchTables = ygda_BaseDataStackPtrCreate(1, nullptr);
      s.image(i)->matchTables->entries[0] = table.release();
    }
    s.request->matchAction = YMOS_MATCH_CREATE_NEW;
    s.request->matchType = YMOS_MATCH_HIST_WHOLE;
    s.request->extReference->useExternalReference = external;
    Report err = s.stitch();
    ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
    EXPECT_EQ(s.at(25), external ? 20 : 10);  // the reference input
    EXPECT_EQ(s.at(125), 60);
  }
}

TEST(Stitch, InputsReadUnresampledAndUnhookedAfterTheStitch) {
  TwoInputs s;
  s.request->balance_images = 1;  // the hook goes on every input
  Report err = s.stitch();
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  for (int i = 0; i < 2; ++i) {
    Yimg_LayerStack* in = s.image(i)->layerStack;
    EXPECT_EQ(in->layers[0]->priv->hook.fn, nullptr);
    // The input's own grid: pixel (99, 19) is inside it, (100, 0) is not.
    Block b = readBack(in, 98, 18, 3, 2);
    EXPECT_EQ(b.at(0, 1, 1), i == 0 ? 10 : 30);
    EXPECT_EQ(b.at(0, 2, 0), 0);
  }
}

// Which hook each generation installs, from the balance flag and an enabled
// dodging info, and that the reset removes it.
TEST(StitchSteps, TheHookByGeneration) {
  struct Case {
    int32_t generation, balance, dodging;
    Yimg_BlockHook hook;
  } cases[] = {
      {1, 1, 0, nullptr},
      {2, 1, 0, nullptr},
      {2, 0, 1, PixelDodgingProcessing},  // the second generation balances resampled blocks
      {3, 0, 0, nullptr},
      {3, 1, 0, PixelCustomProcessing},
      {3, 0, 1, PixelCustomProcessing},
      {4, 1, 1, PixelCustomProcessing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.generation << " " << c.balance << " " << c.dodging);
    TwoInputs s(c.generation == 1 ? 4 : c.generation);
    s.request->balance_images = c.balance;
    Ymos_MosaicImageX* im = s.image(1);
    if (c.dodging) {
      im->idInfo = ymos_IDInfoCreate(1, YGDA_U8, 1, 1);
      im->idInfo->use_image_dodging = 1;
    }
    // The first generation's request and entry over the same stack.
    Ymos_MosaicImage first{};
    first.layerStack = im->layerStack;
    Ymos_MosaicImage* firstList[1] = {&first};
    Ymos_MosaicInfo request1{};
    request1.nbands = 1;
    request1.nimages = 1;
    request1.images = firstList;
    request1.balance_images = c.balance;

    sc::eng::StitchCall call;
    call.gen = &sc::eng::stitchGeneration(c.generation);
    if (c.generation == 1)
      call.request1 = &request1;
    else
      call.requestX = s.request.get();
    const int32_t i = c.generation == 1 ? 0 : 1;
    sc::own::XForm identity(yxfr_XFormCreateAffine(1, 0, 0, 0, 1, 0, nullptr));
    Yerr_ErrorReport* err = nullptr;
    {
      sc::yerr::Slot e(&err);
      ASSERT_TRUE(sc::eng::stitchSetUpInput(call, i, identity.get(), e));
    }
    EXPECT_EQ(im->layerStack->layers[0]->priv->hook.fn, c.hook);
    EXPECT_EQ(yimg_LayerRecordedOptionGet(im->layerStack->layers[0], YIMG_OPT_RECORD_30),
              c.generation >= 3 ? 1 : 0);
    sc::eng::stitchResetInput(call, i);
    EXPECT_EQ(im->layerStack->layers[0]->priv->hook.fn, nullptr);
  }
}

TEST(StitchHook, ABlockWithoutRectanglesAndAFailedDodging) {
  TwoInputs s;
  Ymos_MosaicImageX* im = s.image(1);
  im->idInfo = ymos_IDInfoCreate(1, YGDA_U8, 1, 1);
  im->idInfo->use_image_dodging = 1;  // no correction parameters: dodging fails
  Yimg_PixelRect* none[1] = {nullptr};
  Yimg_PixelRectStack empty{1, none};
  Yerr_ErrorReport* err = nullptr;
  PixelCustomProcessing(im, 0, 0, 8, 8, &empty, nullptr, &err);
  EXPECT_EQ(err, nullptr) << sctest::chain(err);  // nothing to correct

  linearBalance(im);
  Block balanced(1, 8, 8);
  balanced.fill(0, 30.0);
  im->idInfo->use_image_dodging = 0;
  PixelCustomProcessing(im, 0, 0, 8, 8, balanced.get(), nullptr, &err);
  ASSERT_EQ(err, nullptr) << sctest::chain(err);
  EXPECT_NE(balanced.at(0, 3, 3), 30.0);  // the balancing changes the block

  Block block(1, 8, 8);
  block.fill(0, 30.0);
  im->idInfo->use_image_dodging = 1;
  PixelCustomProcessing(im, 0, 0, 8, 8, block.get(), nullptr, &err);
  Report failed(err);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(sctest::message(failed.get()), "ymos_ApplyDodingToOriginalFilePixels failed!");
  EXPECT_EQ(block.at(0, 3, 3), 30.0);  // no colour balancing after a failed dodging
}

TEST(StitchHook, FileCoordinatesThroughARotation) {
  // Output pixel -> map: a quarter turn and a shift.
  sc::own::XForm rotation(yxfr_XFormCreateAffine(0, -2, 100, 2, 0, 50, nullptr));
  double points[4] = {100.0 - 2.0 * 3.0, 50.0 + 2.0 * 5.0, 100.0, 50.0};  // pixels (5, 3), (0, 0)
  fileCoordinatesFromMap(nullptr, points, nullptr, 2, rotation.get());
  EXPECT_NEAR(points[0], 5.0, 1e-12);
  EXPECT_NEAR(points[1], 3.0, 1e-12);
  EXPECT_NEAR(points[2], 0.0, 1e-12);
  EXPECT_NEAR(points[3], 0.0, 1e-12);
  sc::own::MapInfo m = mapInfo(10.0, 20.0, 30.0, 0.0, 0.5, 2.0);
  double in[2] = {12.0, 14.0}, out[2] = {0, 0};
  fileCoordinatesFromMap(m.get(), in, out, 1, nullptr);
  EXPECT_EQ(out[0], 4.0);
  EXPECT_EQ(out[1], 3.0);
  EXPECT_EQ(in[0], 12.0);  // not in place
}

TEST(Stitch, AWholeCutlinePathWithoutACutlineIsAnInvalidInput) {
  TwoInputs s;
  s.setStitchType(YMOS_STITCH_CUTLINE);
  Report err = s.stitch();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::message(err.get()), "ClipRegionByPolylines failed");
  EXPECT_NE(sctest::chain(err.get()).find("Invalid input"), std::string::npos);
  EXPECT_EQ(s.image(1)->layerStack->layers[0]->priv->hook.fn, nullptr);
}

TEST(Stitch, TheMeterEndsAtTheWholeWithAndWithoutSmoothing) {
  for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth);
    TwoInputs s;  // input 1 polygon by polygon: three polygons in its union region
    if (smooth) {
      Ymos_OverlapInfo& entry = s.image(1)->overlaps[0];
      entry.cutline = cutlineAt75(s);
      entry.feathertype = YMOS_FEATHER_CUTLINE_NO_DISTANCE;
      entry.smoothtype = YMOS_SMOOTH_3X3;
      entry.smooth_distance = 3.0;
    }
    sc::own::Meter meter(ymet_MeterInfoCreate(nullptr, u"stitch", nullptr, nullptr));
    Report err = s.stitch(meter.get());
    ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
    EXPECT_NEAR(meter->percent, 100.0, 1e-9);
    EXPECT_EQ(s.at(25), 10);
    EXPECT_EQ(s.at(125), 30);
  }
}

// The hook's corrected tiles kept across the options that cannot change
// them give the output that dropping them at every option gives.
TEST(StitchHook, CorrectedTilesKeptAcrossOptionsChangeNoPixel) {
  auto run = [](bool keep) {
    sc::rst::setHookCacheKeptAcrossOptions(keep);
    TwoInputs s;
    // A linear surface on input 1: its pixels change as the hook reads them.
    s.request->balance_images = 1;
    linearBalance(s.image(1));
    Report err = s.stitch();
    EXPECT_EQ(err, nullptr) << sctest::chain(err.get());
    sc::rst::setHookCacheKeptAcrossOptions(true);
    Block all = readBack(s.output.get(), 0, 0, 150, 20);
    std::vector<double> v;
    for (int32_t r = 0; r < 20; ++r)
      for (int32_t c = 0; c < 150; ++c) v.push_back(all.at(0, c, r));
    return v;
  };
  const std::vector<double> kept = run(true), dropped = run(false);
  EXPECT_EQ(kept, dropped);
  EXPECT_NE(kept[10 * 150 + 125], 30.0);  // input 1 was balanced
}

// An input of more layers than the run's bands: the hook sees the run's
// bands only, so the balancing never reads past the entry's one info.
TEST(StitchHook, AnInputWithMoreLayersThanTheRunsBands) {
  TwoInputs s(4, 3);
  s.setStitchType(YMOS_STITCH_OVERLAY);
  s.request->balance_images = 1;
  linearBalance(s.image(1));
  Report err = s.stitch();
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  EXPECT_NE(s.at(125), 30.0);  // balanced
  EXPECT_EQ(s.image(1)->layerStack->layers[2]->priv->hook.fn, nullptr);
}
