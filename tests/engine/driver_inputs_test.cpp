// The first half of a mosaic run: inputs that cannot be opened, the union
// regions and default overlap entries, the checks of the reference index and
// of the layer count, the normalisation, the reprojection without explicit
// projection parameters, and the abutting-tiles test.
#include <gtest/gtest.h>

#include <cmath>

#include "driver_inputs_internal.hpp"
#include "engine_fixtures.hpp"
#include "sc_mosaic_request.hpp"
#include "sc_regions.hpp"
#include "ypmg.h"

using namespace sctest::engtest;

namespace {

constexpr double kTop = 5000020.0;

// n one-band inputs of 120 x 20 pixels, input i from x = 500000 + 50 i.
struct Row {
  sctest::TempDir dir;
  sctest::MosaicRequestX request;
  std::vector<std::string> paths;
  Row(int n, int32_t nbands = 1, int bands = 1) : request(nbands) {
    for (int i = 0; i < n; ++i) {
      paths.push_back(dir.file("in" + std::to_string(i) + ".tif"));
      std::string error;
      EXPECT_TRUE(sctest::writeUtmImage(
          paths.back(), 120, 20, bands, 500000.0 + 50.0 * i, kTop,
          [i](int b, int c, int) { return 10.0 + i + b + (c % 7); }, error))
          << error;
      request.addImage(paths.back());
    }
    request.addOutput(dir.file("out.tif"), 500000.5, kTop - 0.5, 500000.5 + 50.0 * n + 69.0,
                      kTop - 19.5, 1.0, 1.0);
  }
  Report open(int generation = 4) {
    Yerr_ErrorReport* err = nullptr;
    {
      sc::yerr::Slot e(&err);
      sc::eng::mosaicOpenInputsX(generation, request.get(), yint_GetInit(), e);
    }
    return Report(err);
  }
};

bool filterPreference() {
  return ypmg_GetBooleanPreference(u"filepref", u"null_value_filter", 1, nullptr) != 0;
}

}  // namespace

TEST(MosaicInputs, AnInputThatCannotBeOpenedIsLoggedAndDropped) {
  for (int missing : {0, 1, 2}) {
    SCOPED_TRACE(missing);
    Row row(3);
    ymsc_HeapFree(row.request.entry(missing)->imagename);
    row.request.entry(missing)->imagename =
        sc::ytxt::heapCopy(sc::ytxt::fromUtf8(row.dir.file("absent.tif")));
    ypmg_PutBooleanPreference(u"filepref", u"null_value_filter", 1, nullptr);
    sctest::LogCapture log;
    Report err = row.open();
    ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
    EXPECT_TRUE(filterPreference());
    EXPECT_NE(log.joined().find("Results will be incomplete"), std::string::npos);
    ASSERT_EQ(row.request->nimages, 2);
    EXPECT_EQ(row.request.entry(missing)->use, 0);
    for (int32_t i = 0; i < 2; ++i) {
      const Ymos_MosaicImageX* im = row.request->images[i];
      ASSERT_NE(im->overlapRegion, nullptr) << i;
      // Every input but the first opened shares a piece with one before it.
      EXPECT_EQ(im->noverlaps, i == 0 ? 0 : 1) << i;
    }
  }
}

TEST(MosaicInputs, TheEntriesOfTwoOverlappingInputs) {
  Row row(2);
  Report err = row.open();
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  const Ymos_MosaicImageX* first = row.request->images[0];
  const Ymos_MosaicImageX* second = row.request->images[1];
  EXPECT_EQ(first->noverlaps, 0);
  EXPECT_EQ(first->overlapRegion, first->footprint);
  ASSERT_EQ(second->noverlaps, 1);
  const Ymos_OverlapInfo& entry = second->overlaps[0];
  EXPECT_EQ(entry.stitchtype, YMOS_STITCH_FEATHER);
  EXPECT_EQ(entry.feathertype, YMOS_FEATHER_NO_CUTLINE);
  EXPECT_EQ(entry.feather_distance, 0.0);
  EXPECT_EQ(entry.cutline, nullptr);
  ASSERT_EQ(second->overlapRegion->npolygons, 3);
  EXPECT_EQ(second->overlapRegion->polygons[entry.polygonIndex].names->count, 2);
  // Footprints are pixel-centre rings in output map coordinates.
  const Yvec_Bbox* box = second->footprint->bbox;
  ASSERT_NE(box, nullptr);
  EXPECT_NEAR(box->xmin, 500050.5, 1e-6);
  EXPECT_NEAR(box->xmax, 500169.5, 1e-6);
}

TEST(MosaicInputs, TheReferenceIndexAndTheLayerCountAreChecked) {
  {
    Row row(2);
    ymsc_HeapFree(row.request.entry(1)->imagename);
    row.request.entry(1)->imagename = sc::ytxt::heapCopy(u"/nonexistent/absent.tif");
    row.request->reference_image = 1;  // names the input that is dropped
    sctest::LogCapture log;
    Report err = row.open();
    ASSERT_NE(err, nullptr);
    EXPECT_NE(sctest::message(err.get()).find("reference image 1"), std::string::npos);
  }
  {
    Row row(2, 3, 1);  // three bands asked of one-band files
    sctest::LogCapture log;
    Report err = row.open();
    ASSERT_NE(err, nullptr);  // nothing is left
    EXPECT_EQ(row.request->nimages, 0);
    EXPECT_NE(log.joined().find("fewer than 3 layers"), std::string::npos);
    EXPECT_EQ(row.request.entry(0)->layerStack, nullptr);
  }
}

TEST(MosaicInputs, MatchingIsNormalisedBeforeInputsAreDropped) {
  struct Case {
    int n, nbands, action, type, action2, type2;
  } cases[] = {{3, 2, 2, 3, 2, 1},
               {3, 2, 2, 2, 2, 0},
               {3, 3, 2, 3, 2, 3},
               {1, 1, 2, 1, 0, 1},
               {3, 2, 1, 3, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " " << c.nbands << " " << c.action << " " << c.type);
    Row row(c.n, c.nbands, 3);
    row.request->matchAction = c.action;
    row.request->matchType = c.type;
    Report err = row.open();
    ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
    EXPECT_EQ(row.request->matchAction, c.action2);
    EXPECT_EQ(row.request->matchType, c.type2);
  }
}

TEST(MosaicInputs, TheOutputProjectionWithoutParametersStillReprojects) {
  sctest::TempDir dir;
  // The output space is UTM zone 33, named only by its projection.
  std::string error;
  const std::string zone33 = dir.file("zone33.tif");
  ASSERT_TRUE(sctest::writeUtmImage(
      zone33, 4, 4, 1, 300000.0, 5100000.0, [](int, int, int) { return 1.0; }, error, 33))
      << error;
  const std::u16string name = sc::ytxt::fromUtf8(zone33);
  sc::own::Names names(yimg_LayerGetNames(name.c_str(), yint_GetInit(), nullptr));
  sc::own::Layer layer(yimg_LayerOpen(names->strings[0], yint_GetInit(), nullptr, 0));
  sc::own::ProParams params(yimg_ProParametersRead(layer.get(), 0, nullptr));
  ASSERT_NE(params, nullptr);

  sctest::MosaicRequestX request(1);
  const std::string input = dir.file("in.tif");
  ASSERT_TRUE(sctest::writeUtmImage(
      input, 50, 50, 1, 700000.0, 5100000.0, [](int, int, int) { return 5.0; }, error, 32))
      << error;
  request.addImage(input);
  request.addOutput(dir.file("out.tif"), 0.5, 0.5, 9.5, -9.5, 1.0, 1.0);
  request->projection = yprj_ProjectionInit(params.get(), yint_GetInit(), nullptr);
  ASSERT_NE(request->projection, nullptr);
  Yerr_ErrorReport* err = nullptr;
  {
    sc::yerr::Slot e(&err);
    sc::eng::mosaicOpenInputsX(4, request.get(), yint_GetInit(), e);
  }
  ASSERT_EQ(err, nullptr) << sctest::chain(err);
  EXPECT_EQ(request->proParameters, nullptr);  // the request keeps its null member
  const Yvec_Bbox* box = request->images[0]->footprint->bbox;
  ASSERT_NE(box, nullptr);
  // Zone 32's easting 700000 lies near zone 33's western edge, far from
  // where the identity would leave it.
  EXPECT_GT(std::fabs(box->xmin - 700000.5), 1000.0);
}

namespace {

// Two tiles of 100 x 100 pixels in their own projection, the second to the
// right of the first with `gap` between their pixel-centre extents.
struct Tiles {
  sctest::MosaicRequestX request{1};
  Tiles(double gap, const char16_t* outputProjection = u"UTM Zone 33") {
    for (int i = 0; i < 2; ++i) {
      Ymos_MosaicImageX* im = request.addImage("tile" + std::to_string(i) + ".tif");
      const double x0 = i == 0 ? 0.0 : 100.0 + (gap - 1.0);
      im->mapInfo = yprj_MapInfoCreate();
      im->mapInfo->proName = yprj_CharStrCreate(u"UTM Zone 32");
      im->mapInfo->units = yprj_CharStrCreate(u"meters");
      im->mapInfo->upperLeftCenter = {x0 + 0.5, 99.5};
      im->mapInfo->lowerRightCenter = {x0 + 99.5, 0.5};
      im->mapInfo->pixelSize = {1.0, 1.0};
      const std::vector<Ymos_Point> ring{{x0, 0}, {x0 + 100, 0}, {x0 + 100, 100}, {x0, 100}};
      im->footprint = sctest::ringRegion(ring, u"tile");
      sc::own::Region area(sctest::ringRegion(ring, u"tile"));
      im->activeArea = ymos_RegionToCoordinateBlocks(area.get(), nullptr);
      im->use = 1;
    }
    Ymos_MosaicOutput* o = request.addOutput("out.tif", 0, 100, 200, 0, 1, 1);
    o->mapInfo->proName = yprj_CharStrCreate(outputProjection);
  }
};

}  // namespace

TEST(MosaicInputs, AbuttingTilesArePixelCentresOnePixelApart) {
  struct Case {
    double gap;
    int32_t flag;
  } cases[] = {{1.0, 1}, {1.5, 0}, {0.5, 0}, {0.7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    Tiles t(c.gap);
    EXPECT_EQ(sc::eng::mosaicAbuttingTiles(t.request.get()), c.flag);
  }
  Tiles same(1.0, u"UTM Zone 32");  // the output in the tiles' own projection
  EXPECT_EQ(sc::eng::mosaicAbuttingTiles(same.request.get()), 0);
  Tiles overlapping(1.0);
  overlapping.request->images[1]->noverlaps = 1;  // tiles with overlaps are no tiles of one grid
  EXPECT_EQ(sc::eng::mosaicAbuttingTiles(overlapping.request.get()), 0);
  overlapping.request->images[1]->noverlaps = 0;
}

// The first generation: polynomial pairs instead of transforms, the same
// union regions and entries, and its own matching set-up's normalisation.
TEST(MosaicInputs, TheFirstGenerationOpensItsInputsAlike) {
  Row row(2);  // only for its files
  Ymos_MosaicImage images[2]{};
  Ymos_MosaicImage* list[2] = {&images[0], &images[1]};
  std::u16string names[2];
  for (int i = 0; i < 2; ++i) {
    names[i] = sc::ytxt::fromUtf8(row.paths[static_cast<size_t>(i)]);
    images[i].imagename = names[i].data();
    images[i].rms_tolerance = 0.1;
  }
  Ymos_MosaicOutput* outputs[1] = {row.request->outputs[0]};
  Ymos_MosaicInfo request{};
  request.nbands = 1;
  request.nimages = 2;
  request.images = list;
  request.noutputs = 1;
  request.outputs = outputs;
  request.units = row.request->units;
  Yerr_ErrorReport* err = nullptr;
  {
    sc::yerr::Slot e(&err);
    EXPECT_TRUE(sc::eng::mosaicOpenInputs(&request, yint_GetInit(), e));
  }
  EXPECT_EQ(err, nullptr) << sctest::chain(err);
  Report(err).reset();
  ASSERT_NE(images[1].xform, nullptr);
  ASSERT_NE(images[1].footprint, nullptr);
  EXPECT_NEAR(images[1].footprint->bbox->xmin, 500050.5, 1e-3);
  EXPECT_EQ(images[0].noverlaps, 0);
  EXPECT_EQ(images[1].noverlaps, 1);

  // A single image is not matched.
  request.nimages = 1;
  request.matchAction = YMOS_MATCH_CREATE_NEW;
  ymos_MosaicMatch(&request, yint_GetInit(), nullptr, &err);
  EXPECT_EQ(err, nullptr) << sctest::chain(err);
  EXPECT_EQ(request.matchAction, YMOS_MATCH_NONE);

  for (Ymos_MosaicImage& im : images) {
    yimg_LayerStackClose(im.layerStack, nullptr);
    if (im.overlapRegion != im.footprint) ymos_RegionFree(im.overlapRegion);
    ymos_RegionFree(im.footprint);
    ymsc_HeapFree(im.overlaps);
    sc::own::freePolyPair(im.xform);
  }
}
