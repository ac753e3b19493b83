// The outputs half of the mosaic drivers: output checks before any file is
// made, the extent check, the "tiff" preferences around creation, no
// half-written output, colour tables and class names, common contrast
// tables and the removal of the run's terrain models.  Also the touch tests
// and the temporary grid of the Limited stitch.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "driver_outputs_internal.hpp"
#include "engine_fixtures.hpp"
#include "limited_stitch_internal.hpp"
#include "sc_regions.hpp"
#include "ydlm.h"
#include "yerr.hpp"
#include "ytxt.hpp"

using namespace sctest::engtest;

namespace {

using sc::eng::Generation;

// Builds a one-polygon region whose corners run anticlockwise, with y pointing up, from (x0, y0).
// The caller owns it. Tests that hang it on a footprint or an area call release(), and whoever
// holds that record then has to free it with ymos_RegionFree.
sc::own::Region box(double x0, double y0, double x1, double y1, const char16_t* name = u"a") {
  return sc::own::Region(sctest::ringRegion({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, name));
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Carries one point through a transform.
Ymos_Point carry(const Yxfr_XForm* t, double x, double y) {
  // The point travels as a matrix of two rows and one column, x above y. Source and destination
  // are the same object, so the transformed values replace the input ones and are read back from
  // the same two cells.
  sc::own::Data m(ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
  ygda_BaseDataSetElement(m.get(), 0, 0, x);
  ygda_BaseDataSetElement(m.get(), 1, 0, y);
  EXPECT_EQ(yxfr_Transform(t, m.get(), m.get(), nullptr), 0);
  return {ygda_BaseDataGetElement(m.get(), 0, 0), ygda_BaseDataGetElement(m.get(), 1, 0)};
}

// A request of later generations with one u8 input (a real file, so that the
// reference input has a first layer) and the given outputs.
struct OutputRun {
  // Members are destroyed in reverse order. The directory is declared first so that it outlives
  // `input`, whose open file lies inside it.
  sctest::TempDir dir;
  Ymos_MosaicInfoX* info = ymos_MosaicInfoXInit(nullptr);
  Ymos_MosaicImageX image{};
  // This array, like `image`, lives in the object itself and `info` points at it, so an OutputRun
  // has to stay where it was constructed.
  Ymos_MosaicImageX* images[1] = {&image};
  // These vectors own what the records in `outs` merely borrow. A test that replaces maps[k] frees
  // the old map information and therefore has to point outs[k].mapInfo at the new one.
  std::vector<sc::own::MapInfo> maps;
  std::vector<std::u16string> names;
  std::vector<Ymos_MosaicOutput> outs;
  std::vector<Ymos_MosaicOutput*> list;
  sc::own::Stack input;

  explicit OutputRun(int32_t outputs) {
    const std::string in = dir.file("in.tif");
    // Resetting the new stack at once closes the file, so that the next line opens a finished one
    // for reading.
    createStack(in, 8, 8, 1, YGDA_U8).reset();
    input = openStack(in);
    image.layerStack = input.get();
    // The footprint covers 0 to 100 on both axes, which are the outer pixel edges of the default
    // output grid below. Tests of the extent check move an output beyond it.
    image.footprint = box(0, 0, 100, 100).release();
    info->nbands = 1;
    info->nimages = 1;
    info->images = images;
    info->outputType = YGDA_U8;
    info->units = yprj_CharStrCreate(u"meters");
    // `input` owns the layer stack and closes it, so the run is told to leave its inputs open.
    info->closeInputs = 0;
    outs.resize(static_cast<size_t>(outputs));
    for (int32_t k = 0; k < outputs; ++k) {
      names.push_back(sctest::wide(dir.file("out" + std::to_string(k) + ".tif")));
      // Pixel centres from 0.5 to 99.5 with pixel size 1 give (99.5 - 0.5) / 1 + 1 = 100 columns,
      // and 100 rows likewise.
      maps.push_back(mapInfo(0.5, 99.5, 99.5, 0.5, 1, 1));
      outs[static_cast<size_t>(k)].filename = names.back().data();
      outs[static_cast<size_t>(k)].mapInfo = maps.back().get();
    }
    // Addresses are taken after `outs` has reached its final size. Resizing it later would leave
    // `list`, and with it info->outputs, pointing at freed memory.
    for (Ymos_MosaicOutput& o : outs) list.push_back(&o);
    info->noutputs = outputs;
    info->outputs = list.data();
  }
  // Frees what hangs on the raw records: areas, rotations, the footprint, the terrain lists and
  // the request itself. File names and map information are left out because `names` and `maps`
  // release them after this body has run.
  ~OutputRun() {
    for (Ymos_MosaicOutput& o : outs) ymos_RegionFree(o.area), yxfr_XFormFree(&o.rotation, nullptr);
    ymos_RegionFree(image.footprint);
    ymos_ExtReferenceDelete(info->extReference);
    sc::own::HeapList(info->dtmCacheSources).reset();
    sc::own::HeapList(info->dtmCacheFiles).reset();
    ymsc_HeapFree(info->units);
    ymsc_HeapFree(info);
  }
  std::string out(int32_t k) const { return sctest::utf8(names[static_cast<size_t>(k)].c_str()); }

  // The outputs half with a stitch that writes value into every pixel, or
  // runs `stitch` when given.
  Report run(Generation gen = Generation::Fourth, sc::eng::OutputStitch stitch = {}) {
    // An empty std::function tests false, which selects the default stitch. It fills an f64 block
    // of the full output size with 7 for each band and writes it in a single call.
    if (!stitch)
      stitch = [](Yimg_LayerStack* s, int32_t, Yerr_ErrorReport** err) {
        Block b(s->count, s->layers[0]->width, s->layers[0]->height);
        for (int32_t l = 0; l < s->count; ++l) b.fill(l, 7);
        yimg_LayerStackWrite(s, 0, 0, s->layers[0]->width, s->layers[0]->height, b.get(), err);
      };
    Yerr_ErrorReport* err = nullptr;
    // The list of the caller's terrain files is taken directly before the call, so whatever the
    // request lists at this moment counts as the caller's. A test that has to tell the two kinds
    // apart calls mosaicOutputs itself.
    const std::vector<const Ytxt_Text*> caller = sc::eng::callerTerrainFiles(*info);
    sc::eng::mosaicOutputs(*info, gen, yint_GetInit(), nullptr, stitch, caller, u"ymos_MosaicXXX",
                           &err);
    // The returned Report takes over the raw error, so a test can compare it with null and need
    // not free it.
    return Report(err);
  }
};

// Callers pass a fallback for a preference that has no value. For the JPEG quality it is 75,
// unlike the 80 stored and the 50 requested by the test, so a lost setting cannot pass for a
// restored one.
double number(const char16_t* key, double dflt) {
  return ypmg_GetNumberPreference(u"tiff", key, dflt, nullptr);
}
bool tiled() { return ypmg_GetBooleanPreference(u"tiff", u"create_tiled_images", 0, nullptr); }

}  // namespace

// Outputs are handled in turn. The first one is valid and is completed, then the spoiled second
// one fails its check before its file is created.
TEST(DriverOutputs, InvalidOutputsFailBeforeAnyFileIsMade) {
  struct Case {
    const char* what;
    std::function<void(Ymos_MosaicOutput&, Ymos_MosaicInfoX&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"no file name", [](Ymos_MosaicOutput& o, Ymos_MosaicInfoX&) { o.filename = nullptr; },
       "Invalid output filename"},
      {"no map information", [](Ymos_MosaicOutput& o, Ymos_MosaicInfoX&) { o.mapInfo = nullptr; },
       "Invalid output mapinfo"},
      {"units differ in case",
       [](Ymos_MosaicOutput& o, Ymos_MosaicInfoX&) {
         // The old string is freed before it is replaced; the new one goes with the map
         // information. The request says "meters", so this case holds the unit comparison to exact
         // case.
         ymsc_HeapFree(o.mapInfo->units);
         o.mapInfo->units = yprj_CharStrCreate(u"Meters");
       },
       "Invalid output mapinfo"},
      {"zero pixel size",
       [](Ymos_MosaicOutput& o, Ymos_MosaicInfoX&) { o.mapInfo->pixelSize.width = 0.0; },
       "Invalid output mapinfo"},
      {"pixel size not finite",
       [](Ymos_MosaicOutput& o, Ymos_MosaicInfoX&) { o.mapInfo->pixelSize.height = NAN; },
       "Invalid output mapinfo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OutputRun run(2);
    // Setting a file name or map pointer to null loses nothing, because the run's vectors still
    // own both.
    c.spoil(run.outs[1], *run.info);
    Report err = run.run();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(sctest::message(err.get()), c.message);
    EXPECT_TRUE(exists(run.out(0)));  // the output before stays
    EXPECT_FALSE(exists(run.out(1)));
  }
}

TEST(DriverOutputs, FailedOrCancelledStitchLeavesNoFileEarlierOutputsStay) {
  OutputRun run(2);
  // Writes 4 x 4 pixels of a 100 x 100 output in both calls, but reports an error just for output
  // 1. Output 0 thus counts as finished, although it is mostly unwritten, and its file must
  // remain.
  auto stitch = [](Yimg_LayerStack* s, int32_t k, Yerr_ErrorReport** err) {
    Block b(1, 4, 4);
    b.fill(0, 9);
    yimg_LayerStackWrite(s, 0, 0, 4, 4, b.get(), err);  // half written
    if (k == 1)
      *err = yerr_CreateErrorReport(u"block", __LINE__, YERR_CLASS_ERROR, nullptr,
                                    u"Process interrupted", nullptr);
  };
  Report err = run.run(Generation::Fourth, stitch);
  ASSERT_NE(err, nullptr);
  // The driver wraps the stitch's error: its own message is outermost and the report made in the
  // stitch hangs below it as the cause.
  EXPECT_EQ(sctest::message(err.get()), "Stitching failed");
  ASSERT_NE(err->cause, nullptr);
  EXPECT_EQ(sctest::message(err->cause), "Process interrupted");
  EXPECT_TRUE(exists(run.out(0)));
  EXPECT_FALSE(exists(run.out(1)));
}

TEST(DriverOutputs, TiffPreferencesHoldDuringCreationAndAreRestoredAfter) {
  // The stored values differ from those the request asks for (80 against 50, 64 against 256 and
  // 128, untiled against tiled), so each check can tell which of the two is in force.
  ypmg_PutNumberPreference(u"tiff", u"compression_quality_jpeg", 80.0, nullptr);
  ypmg_PutNumberPreference(u"tiff", u"tile_width", 64.0, nullptr);
  ypmg_PutNumberPreference(u"tiff", u"tile_height", 64.0, nullptr);
  ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", 0, nullptr);
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failed creation" : "creation");
    OutputRun run(1);
    run.info->jpegQuality = 50.0;
    run.info->tiled = 1;
    run.info->tile_width = 256;
    run.info->tile_height = 128;
    // The directory "missing" does not exist, so creating the file fails. The record must be
    // pointed at the new string's buffer again; the comma keeps both assignments under the `if`.
    if (failing)
      run.names[0] = sctest::wide(run.dir.file("missing/out.tif")),
      run.outs[0].filename = run.names[0].data();
    double during = 0, width = 0;
    bool tiledDuring = false;
    // Runs only when the creation succeeded. In the failing pass the captured variables keep their
    // initial values, which is why they are checked in the other branch alone.
    Report err = run.run(Generation::Fourth, [&](Yimg_LayerStack* s, int32_t, Yerr_ErrorReport**) {
      during = number(u"compression_quality_jpeg", 75.0);
      width = number(u"tile_width", 64.0);
      tiledDuring = tiled();
      // The block size of the finished layer shows that the request's tile size was in force at
      // creation, even though the preferences are already back at 64 by now.
      EXPECT_EQ(s->layers[0]->blockWidth, 256);
      EXPECT_EQ(s->layers[0]->blockHeight, 128);
    });
    if (failing) {
      ASSERT_NE(err, nullptr);
      EXPECT_EQ(sctest::message(err.get()), "LayerStackCreate failed");
    } else {
      EXPECT_EQ(err, nullptr) << sctest::chain(err.get());
      // The stitch runs after the creation: the preferences are back.
      EXPECT_EQ(during, 80.0);
      EXPECT_EQ(width, 64.0);
      EXPECT_FALSE(tiledDuring);
    }
    EXPECT_EQ(number(u"compression_quality_jpeg", 75.0), 80.0);
    EXPECT_EQ(number(u"tile_width", 64.0), 64.0);
    EXPECT_EQ(number(u"tile_height", 64.0), 64.0);
    EXPECT_FALSE(tiled());
  }
  // Set while they are in force.
  OutputRun run(1);
  run.info->jpegQuality = 50.0;
  // Allocated on the heap so that the test can end its lifetime in mid-scope: the constructor sets
  // the preferences and the destructor puts the earlier values back.
  sc::eng::TiffPreferences* prefs = new sc::eng::TiffPreferences(*run.info);
  EXPECT_EQ(number(u"compression_quality_jpeg", 75.0), 50.0);
  EXPECT_EQ(number(u"tile_width", 64.0), 64.0);  // not tiled: left alone
  delete prefs;
  EXPECT_EQ(number(u"compression_quality_jpeg", 75.0), 80.0);
}

TEST(DriverOutputs, CheckExtentSkipsAnOutputAwayFromEveryFootprint) {
  OutputRun run(2);
  run.info->checkExtent = 1;
  // Moves output 0 to about 1000 to 1100 on both axes, clear of the footprint at 0 to 100. Such an
  // output is passed over without an error and the next one is still made.
  run.maps[0] = mapInfo(1000.5, 1099.5, 1099.5, 1000.5, 1, 1);
  run.outs[0].mapInfo = run.maps[0].get();
  Report err = run.run();
  EXPECT_EQ(err, nullptr) << sctest::chain(err.get());
  EXPECT_FALSE(exists(run.out(0)));
  EXPECT_TRUE(exists(run.out(1)));
  EXPECT_EQ(ymos_CheckExtentIntersectsRegions(run.info, &run.outs[0], nullptr), 0);
  EXPECT_EQ(ymos_CheckExtentIntersectsRegions(run.info, &run.outs[1], nullptr), 1);
}

TEST(DriverOutputs, AreaCornersMoveWhereTheGridGainedAColumn) {
  OutputRun run(1);
  run.maps[0] = mapInfo(0.0, 10.0, 10.25, 0.0, 1, 1);  // 10.25 pixels: 12 columns, 11 rows
  run.outs[0].mapInfo = run.maps[0].get();
  // The right edge of the area lies on the grid's last requested centre, 10.25. When the grid
  // gains a column of width 1, the corners there move to 10.25 + 1 = 11.25, while those at x = 0
  // stay.
  run.outs[0].area = box(0.0, 0.0, 10.25, 10.0).release();
  int32_t width = 0;
  Report err = run.run(Generation::Fourth, [&](Yimg_LayerStack* s, int32_t, Yerr_ErrorReport**) {
    width = s->layers[0]->width;
  });
  EXPECT_EQ(err, nullptr) << sctest::chain(err.get());
  EXPECT_EQ(width, 12);
  // The corners were changed in place, so the bounding box is computed afresh before it is
  // compared.
  ymos_RegionBbox(run.outs[0].area, nullptr);
  EXPECT_DOUBLE_EQ(run.outs[0].area->bbox->xmax, 11.25);
  EXPECT_DOUBLE_EQ(run.outs[0].area->bbox->xmin, 0.0);
  EXPECT_DOUBLE_EQ(run.outs[0].area->bbox->ymin, 0.0);  // no row added
}

TEST(DriverOutputs, CommonContrastTablesAverageOnlyTheOutputsWritten) {
  // Output 0 lies away from the footprint and is skipped; outputs 1 and 2
  // have band means 10 and 30 with a deviation of 5 each.
  OutputRun run(3);
  run.info->checkExtent = 1;
  run.info->commonLUT = 1;
  run.info->computeStats = 1;
  run.maps[0] = mapInfo(1000.5, 1099.5, 1099.5, 1000.5, 1, 1);
  run.outs[0].mapInfo = run.maps[0].get();
  auto stitch = [](Yimg_LayerStack* s, int32_t k, Yerr_ErrorReport** err) {
    const int32_t w = s->layers[0]->width, h = s->layers[0]->height;
    Block b(1, w, h);
    const double mean = k == 1 ? 10.0 : 30.0;
    // The 100 columns alternate between mean - 5 and mean + 5, 50 of each. Output 1 holds 5 and
    // 15, output 2 holds 25 and 35, which gives exactly the stated means and a deviation of 5.
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) b.set(0, c, r, (c % 2) ? mean + 5 : mean - 5);
    yimg_LayerStackWrite(s, 0, 0, w, h, b.get(), err);
  };
  sctest::LogCapture log;
  Report err = run.run(Generation::Fourth, stitch);
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  EXPECT_EQ(log.joined(), "");
  sc::own::Stack out = openStack(run.out(2));
  EXPECT_GT(yimg_DescriptorEntryCount(out->layers[0]), 0);
  sc::own::ContrastTable table(yimg_ContrastTableRead(out->layers[0], nullptr));
  ASSERT_NE(table, nullptr);
  // Linear from 5 (mean 20 - 3 x 5) to 35 (the common maximum).
  sc::own::BinFunction bf(yimg_LayerBinFunctionGet(out->layers[0], nullptr));
  ASSERT_NE(bf, nullptr);
  // The expected table is (v - 5) / 30, so 5 gives 0, 20 gives 0.5 and 35 gives 1. The bin
  // function first turns the pixel value into the row of the table.
  for (double v : {5.0, 20.0, 35.0}) {
    const int32_t bin = ydsc_BinFunctionApply(bf.get(), v);
    EXPECT_NEAR(table->values[bin], (v - 5.0) / 30.0, 0.02) << v;
  }
}

TEST(DriverOutputs, TerrainCleanUpRemovesOnlyTheModelsOfTheRun) {
  OutputRun run(1);
  const std::string callers = run.dir.file("caller_dem.tif"), made = run.dir.file("run_dem.tif");
  for (const std::string& f : {callers, made, made + ".rrd"}) std::ofstream(f) << "x";
  auto add = [&](const std::string& f) {
    Ytxt_Text* n = sc::ytxt::heapCopy(sctest::wide(f));
    ydlm_Add(run.info->dtmCacheFiles, &n, nullptr);
  };
  add(callers);
  // The position of this call matters: it comes after the caller's model was listed and before the
  // run's. Models listed later are the ones the clean-up may delete.
  const std::vector<const Ytxt_Text*> caller = sc::eng::callerTerrainFiles(*run.info);
  add(made);  // as the run's terrain conversion adds one
  Yerr_ErrorReport* raw = nullptr;
  // Calls the driver directly because OutputRun::run would take the caller's list anew, now with
  // the run's model in it, and that file would then be kept.
  sc::eng::mosaicOutputs(
      *run.info, Generation::Fourth, yint_GetInit(), nullptr,
      [](Yimg_LayerStack*, int32_t, Yerr_ErrorReport**) {}, caller, u"ymos_MosaicXXX", &raw);
  Report err(raw);
  EXPECT_EQ(err, nullptr) << sctest::chain(err.get());
  EXPECT_TRUE(exists(callers));
  EXPECT_FALSE(exists(made));
  EXPECT_FALSE(exists(made + ".rrd"));
  // Both lists are gone and their members null, so the destructor of OutputRun does not free them
  // a second time.
  EXPECT_EQ(run.info->dtmCacheFiles, nullptr);
  EXPECT_EQ(run.info->dtmCacheSources, nullptr);
}

TEST(ColourTables, ExtensionRampsFromTheLastEntryAndNamesSkipThoseInUse) {
  struct Case {
    double last;
    std::vector<double> ramp;
    std::vector<std::u16string> names;     // the source's
    std::vector<std::u16string> expected;  // the new ones
  };
  // The two new entries go in equal steps from the last colour to a target. From 0.8 the target is
  // 1: 0.9, 1.0. From 0.999, almost at the top, it is 0.5: 0.999 - 0.2495 = 0.7495, then 0.5. In
  // the second case the source already uses Tmp_Name_1, so numbering starts at 2.
  const Case cases[] = {
      {0.8, {0.9, 1.0}, {u"a"}, {u"Tmp_Name_1", u"Tmp_Name_2"}},
      {0.999, {0.7495, 0.5}, {u"Tmp_Name_1"}, {u"Tmp_Name_2", u"Tmp_Name_3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    sctest::TempDir dir;
    // The source has m entries and the destination table n rows, so the extension has n - m = 2
    // rows to fill, starting at index m.
    const int32_t m = 1, n = 3;
    sc::own::Stack src = createStack(dir.file("src.tif"), 4, 4, 1, YGDA_U8);
    sc::own::Stack dst = createStack(dir.file("dst.tif"), 4, 4, 1, YGDA_U8);
    sc::own::ColorTable ct(ysta_ColorTableCreate(m, nullptr));
    for (double* ch : ct->channels) ch[0] = c.last;
    ASSERT_EQ(yimg_ColorTableWrite(src->layers[0], ct.get(), nullptr), 0);
    sc::own::Names names(ystr_StringListCreate(0));
    for (const auto& s : c.names) ystr_StringListAppend(names.get(), s.c_str());
    ASSERT_EQ(yimg_ClassNamesWrite(src->layers[0], names.get(), nullptr), 0);
    ASSERT_EQ(yimg_TableCreate(dst->layers[0], u"Descriptor_Table", n, nullptr), 0);
    extendColorTableAndClassNames(src->layers[0], dst->layers[0]);
    sc::own::ColorTable got(yimg_ColorTableRead(dst->layers[0], n, nullptr));
    ASSERT_NE(got, nullptr);
    for (int32_t i = 0; i < 2; ++i)
      EXPECT_NEAR(got->channels[0][m + i], c.ramp[static_cast<size_t>(i)], 1.0 / 255);
    sc::own::Names gotNames(yimg_ClassNamesRead(dst->layers[0], n, nullptr));
    ASSERT_NE(gotNames, nullptr);
    for (int32_t i = 0; i < 2; ++i)
      EXPECT_EQ(std::u16string(ystr_StringListGet(gotNames.get(), m + i)),
                c.expected[static_cast<size_t>(i)]);
  }
  // A source without entries extends nothing (and reads nothing).
  sctest::TempDir dir;
  sc::own::Stack src = createStack(dir.file("src.tif"), 4, 4, 1, YGDA_U8);
  sc::own::Stack dst = createStack(dir.file("dst.tif"), 4, 4, 1, YGDA_U8);
  ASSERT_EQ(yimg_TableCreate(dst->layers[0], u"Descriptor_Table", 3, nullptr), 0);
  extendColorTableAndClassNames(src->layers[0], dst->layers[0]);
  sc::yerr::Owned none;
  // No colour table was written to the destination, so reading one yields null. `none` receives
  // the report that the failed read may leave.
  EXPECT_EQ(sc::own::ColorTable(yimg_ColorTableRead(dst->layers[0], 3, &none)), nullptr);
}

TEST(TouchTests, FootprintsAgainstAreas) {
  struct Case {
    const char* what;
    sc::own::Region area, footprint;
    int32_t touches;
  };
  Case cases[] = {
      {"inside", box(0, 0, 100, 100), box(10, 10, 20, 20), 1},
      {"containing", box(10, 10, 20, 20), box(0, 0, 100, 100), 1},
      {"shared edge", box(0, 0, 10, 10), box(10, 0, 20, 10), 1},
      {"crossing", box(0, 0, 10, 10), box(5, 5, 15, 15), 1},
      {"apart, boxes overlap", box(0, 0, 10, 10),
       sc::own::Region(sctest::ringRegion({{11, 5}, {20, -5}, {20, 15}}, u"a")), 0},
      {"far", box(0, 0, 10, 10), box(50, 50, 60, 60), 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both functions must agree on each pair, though they take their arguments in opposite roles:
    // the first gets the area first, the second gets a polygon of the footprint and then the area.
    EXPECT_EQ(regionTouchesRegion(c.area.get(), c.footprint.get()), c.touches);
    EXPECT_EQ(polygonTouchesRegion(&c.footprint->polygons[0], c.area.get()), c.touches);
  }
  // A footprint wholly containing the first polygon of a two-polygon area,
  // far from the second (whose arc is the area's last), touches the area.
  sc::own::Region first = box(10, 10, 20, 20), second = box(500, 500, 510, 510);
  // No edges cross here, so contact can be found only through containment. A test that looked just
  // at the last arc, around 500 to 510, would find it outside the footprint's 0 to 100 and miss
  // the first polygon at 10 to 20.
  sc::own::Region area(ymos_RegionMerge(first.get(), second.get(), nullptr));
  sc::own::Region footprint = box(0, 0, 100, 100);
  EXPECT_EQ(regionTouchesRegion(area.get(), footprint.get()), 1);
  EXPECT_EQ(regionTouchesRegion(footprint.get(), area.get()), 1);
  EXPECT_EQ(polygonTouchesRegion(&footprint->polygons[0], area.get()), 1);
  // Regions without arcs touch nothing.
  sc::own::Region empty(ymos_RegionInit(nullptr));
  EXPECT_EQ(regionTouchesRegion(empty.get(), footprint.get()), 0);
}

TEST(TemporaryGrid, PixelCentresOfTheTouchingInputs) {
  struct Case {
    double maxX;
    int32_t columns;
  };
  // Columns come from the joint extent of the touching inputs, starting at 0.5. Up to 199.5 there
  // are 199 steps and so 200 centres; up to 200.0 there are 199.5 steps, which round up to 200 and
  // give 201 centres.
  for (const Case& c : {Case{199.5, 200}, Case{200.0, 201}}) {
    SCOPED_TRACE(c.maxX);
    sc::own::MapInfo far = mapInfo(1000.5, 1099.5, 1099.5, 1000.5, 5, 5);
    sc::own::MapInfo left = mapInfo(0.5, 99.5, 99.5, 0.5, 1, 1);
    sc::own::MapInfo right = mapInfo(100.5, 99.5, c.maxX, 0.5, 1, 1);
    Ymos_MosaicImageX a{}, b{}, away{};
    away.mapInfo = far.get();
    away.footprint = box(1000, 1000, 1100, 1100).release();
    a.mapInfo = left.get();
    a.footprint = box(0, 0, 100, 100).release();
    b.mapInfo = right.get();
    b.footprint = box(100, 0, 200, 100).release();
    // The distant input comes first and has pixel size 5, so taking the pixel size from the first
    // entry of the list would be noticed.
    Ymos_MosaicImageX* list[3] = {&away, &a, &b};
    Ymos_MosaicInfoX r{};
    r.nimages = 3;
    r.images = list;
    sc::own::Region area = box(0, 0, 200, 100);
    sc::eng::TemporaryGrid g;
    EXPECT_TRUE(sc::eng::temporaryGrid(r, *area, &g));
    EXPECT_TRUE(g.touching);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_EQ(g.rows, 100);
    EXPECT_EQ(g.pixelWidth, 1.0);  // the first touching input's, not the far one's
    EXPECT_EQ(g.minX, 0.5);
    EXPECT_EQ(g.maxY, 99.5);
    // No touching input: no grid.
    sc::own::Region elsewhere = box(5000, 5000, 5100, 5100);
    // Finding no input is not a failure: the call still returns true and reports the result
    // through `touching`. The same grid record is reused, so the flag set by the first call has to
    // be cleared.
    EXPECT_TRUE(sc::eng::temporaryGrid(r, *elsewhere, &g));
    EXPECT_FALSE(g.touching);
    // The footprints were released from their owners into these plain records, so they are freed
    // by hand. The map information still belongs to its owners above.
    for (Ymos_MosaicImageX* im : list) ymos_RegionFree(im->footprint);
  }
}

TEST(DriverOutputs, GridAndGeoreferenceOfTheOlderDrivers) {
  // 10.05 pixels across: the first driver adds a column for any leftover,
  // the later ones only for a leftover of at least min_pixel_perc (10 %).
  for (auto [gen, columns] :
       {std::pair{Generation::First, 12}, std::pair{Generation::Fourth, 11}}) {
    OutputRun run(1);
    // Ten whole steps make 11 centres, and the leftover is 0.05 of a pixel. The first generation
    // adds a twelfth column for it; for the fourth, 0.05 is below 0.10 and the grid stays at 11.
    run.maps[0] = mapInfo(0.0, 10.0, 10.05, 0.0, 1, 1);
    run.outs[0].mapInfo = run.maps[0].get();
    int32_t width = 0;
    Report err = run.run(
        gen, [&](Yimg_LayerStack* s, int32_t, Yerr_ErrorReport**) { width = s->layers[0]->width; });
    EXPECT_EQ(err, nullptr) << sctest::chain(err.get());
    EXPECT_EQ(width, columns) << "generation " << static_cast<int>(gen);
  }

  // The second driver lays its grid straight and composes the caller's
  // rotation (map -> map, applied first) into the written georeference.
  OutputRun run(1);
  // Turns by 30 degrees. The output record owns the transform, and the destructor of OutputRun
  // frees it.
  run.outs[0].rotation = yxfr_XFormCreateRotation(M_PI / 6, nullptr);
  Report err = run.run(Generation::Second);
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  sc::own::Stack written = openStack(run.out(0));
  ASSERT_TRUE(written);
  // The rotation does not enlarge the grid: it is still the 100 columns that the map information
  // asks for.
  EXPECT_EQ(written->layers[0]->width, 100);
  Yxfr_XForm* read = nullptr;
  ASSERT_EQ(yimg_LayerMapInformationRead(written->layers[0], nullptr, nullptr, &read, nullptr), 0);
  sc::own::XForm toPixel(read);
  ASSERT_TRUE(toPixel);
  const Ymos_Point turned = carry(run.outs[0].rotation, 10.0, 20.0);
  const Ymos_Point pixel = carry(toPixel.get(), 10.0, 20.0);
  // The file's transform leads from map to pixel coordinates. After the rotation, the upper left
  // centre (0.5, 99.5) is pixel (0, 0) and rows count downwards, hence x - 0.5 and 99.5 - y.
  // Unrotated, (10, 20) would land on (9.5, 79.5).
  EXPECT_NEAR(pixel.x, turned.x - 0.5, 1e-6);
  EXPECT_NEAR(pixel.y, 99.5 - turned.y, 1e-6);
}
