// Mosaic runs end to end: the entry points from the inputs to the output
// file, the Limited stitch within an output's area, and its temporary path
// for abutting tiles (grid, meter, no temporary file left behind).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver_inputs_internal.hpp"
#include "engine_fixtures.hpp"
#include "limited_stitch_internal.hpp"
#include "sc_mosaic_request.hpp"
#include "sc_regions.hpp"
#include "yfio.h"

using namespace sctest::engtest;

namespace {

// Builds small tiles of constant value, mosaics them and reads single pixels of the output to see
// which tile, if either, wrote there. TwoTiles sets up files and request, a test may then narrow
// the output's area, and the run goes through a public entry point or straight into the limited
// stitch. Map coordinates are offsets from kX0 and kY0, so the value at kX0 + 10 is that of column
// 10. Errors come back through a raw pointer that a Report then owns; Prints collects what the
// meter shows, and tempFiles is compared before and after a stitch.
constexpr double kX0 = 500000.0, kY0 = 5000100.0;  // UTM 32N, upper-left corner of tile 0

// Two 100 x 100 one-band tiles of 1 m side by side (x offset `shift`
// pixels for the second), constant values 50 and 150, into a request with
// one output over both.
struct TwoTiles {
  // Declared before the request so that it is destroyed after it: the request names files in this
  // folder.
  sctest::TempDir dir;
  sctest::MosaicRequestX request{1};
  Ymos_MosaicOutput* out = nullptr;

  // A shift of 100 makes the tiles abut; a smaller one makes them share 100 - shift columns.
  explicit TwoTiles(int shift = 100) {
    std::string error;
    for (int t = 0; t < 2; ++t) {
      const std::string path = dir.file("tile" + std::to_string(t) + ".tif");
      // EXPECT, not ASSERT: the ASSERT macros return from the function, which a constructor does
      // not allow. After a failed write the setup goes on.
      EXPECT_TRUE(sctest::writeUtmImage(
          path, 100, 100, 1, kX0 + t * shift, kY0, [t](int, int, int) { return t ? 150 : 50; },
          error))
          << error;
      request.addImage(path);
    }
    // Centre of the last column: with shift 80 it is 80 + 99.5 = 179.5, so centres 0.5 to 179.5
    // give 180 columns.
    const double right = kX0 + shift + 99.5;
    out = request.addOutput(dir.file("out.tif"), kX0 + 0.5, kY0 - 0.5, right, kY0 - 99.5, 1, 1);
    request->outputType = YGDA_U8;
    // Tests still read the input stacks after the run, so it must not close them.
    request->closeInputs = 0;
    request->computeStats = 0;
  }
  double at(double x, double y) {
    sc::own::Stack s = openStack(dir.file("out.tif"));
    // Turns map coordinates into column and row by truncation: y = kY0 - 50 is row 50, counted
    // down from the top.
    Block b = readBack(s.get(), static_cast<int32_t>(x - kX0), static_cast<int32_t>(kY0 - y), 1, 1);
    return b.at(0, 0, 0);
  }
};

// Callers pass the lower left corner first, then the upper right. The first corner is not repeated
// at the end of the ring.
sc::own::Region box(double x0, double y0, double x1, double y1) {
  return sc::own::Region(sctest::ringRegion({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, u"area"));
}

// The meter's printed percentages.
struct Prints {
  // Declared before the meter, so it outlives the meter that writes into it.
  std::vector<double> shown;
  sc::own::Meter meter;
  Prints() {
    Ymet_MeterCallbacks cb{};
    // The callback finds its object through this address, so a Prints must stay where it was
    // built.
    cb.context = this;
    cb.show = [](void* c, const Ytxt_Text*, const Ytxt_Text*, double v) {
      static_cast<Prints*>(c)->shown.push_back(v);
    };
    meter.reset(ymet_MeterInfoCreateWithCallbacks(u"test", &cb, nullptr));
  }
};

int tempFiles() {
  sc::own::Heap<Ytxt_Text> folder(yfio_TempFolder());
  int n = 0;
  for (const auto& f : std::filesystem::directory_iterator(sctest::utf8(folder.get())))
    if (f.path().filename().string().rfind("brenn_qtx_mosaic_temp_out", 0) == 0) ++n;
  return n;
}

}  // namespace

TEST(MosaicRun, TwoOverlappingTilesEndToEndInEveryGeneration) {
  for (auto run : {ymos_MosaicX, ymos_MosaicXX, ymos_MosaicXXX}) {
    // A new fixture for each entry point, so no run sees the output or the changed request of the
    // one before.
    TwoTiles t(80);  // 20 pixels of overlap
    Yerr_ErrorReport* raw = nullptr;
    run(t.request.get(), yint_GetInit(), nullptr, &raw);
    Report err(raw);
    ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
    EXPECT_EQ(t.at(kX0 + 10, kY0 - 50), 50);
    EXPECT_EQ(t.at(kX0 + 170, kY0 - 50), 150);
    // Column 90 lies in the shared columns 80 to 99. The strict bounds below fail if either tile's
    // value is taken unblended.
    const double seam = t.at(kX0 + 90, kY0 - 50);  // feathered by default
    EXPECT_GT(seam, 50);
    EXPECT_LT(seam, 150);
  }
}

TEST(MosaicRun, InvalidRequestAndCancelledStitch) {
  Yerr_ErrorReport* raw = nullptr;
  ymos_MosaicXXX(nullptr, yint_GetInit(), nullptr, &raw);
  Report err(raw);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::message(err.get()), "Invalid input mosaicinfo");

  TwoTiles t;
  Prints p;
  p.meter->cancelAtQuery = 2;
  ymos_MosaicXXX(t.request.get(), yint_GetInit(), p.meter.get(), &raw);
  err.reset(raw);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::message(err.get()), "Stitching failed");
  // A cancelled run must not leave a partial output behind.
  EXPECT_FALSE(std::filesystem::exists(t.dir.file("out.tif")));
}

TEST(LimitedStitch, OnlyTheAreaIsWrittenAndSkippedInputsAdvanceTheMeter) {
  TwoTiles t;
  // The area covers the left half of tile 0 only: tile 1 is skipped.
  t.out->area = box(kX0, kY0 - 100, kX0 + 50, kY0).release();
  Prints p;
  Yerr_ErrorReport* raw = nullptr;
  ymos_MosaicXXX(t.request.get(), yint_GetInit(), p.meter.get(), &raw);
  Report err(raw);
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  EXPECT_EQ(t.at(kX0 + 10, kY0 - 50), 50);
  EXPECT_EQ(t.at(kX0 + 80, kY0 - 50), 0);   // tile 0 outside the area
  EXPECT_EQ(t.at(kX0 + 150, kY0 - 50), 0);  // tile 1 skipped
  // The skipped input changed no option of its stack.
  EXPECT_EQ(
      yimg_LayerRecordedOptionGet(t.request.entry(1)->layerStack->layers[0], YIMG_OPT_RECORD_4098),
      0);
  ASSERT_FALSE(p.shown.empty());
  EXPECT_DOUBLE_EQ(p.shown.back(), 100.0);
}

TEST(LimitedStitch, AnEdgeSharedWithTheAreaTouchesAndWritesNothing) {
  TwoTiles t;
  // The area ends where tile 1's footprint begins (pixel centres 100.5 on).
  t.out->area = box(kX0, kY0 - 100, kX0 + 100.5, kY0).release();
  Yerr_ErrorReport* raw = nullptr;
  ymos_MosaicXXX(t.request.get(), yint_GetInit(), nullptr, &raw);
  Report err(raw);
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  EXPECT_EQ(t.at(kX0 + 150, kY0 - 50), 0);
  // Tile 0 must still be written; otherwise the zero above could come from an output that was
  // never stitched.
  EXPECT_EQ(t.at(kX0 + 50, kY0 - 50), 50);
}

TEST(LimitedStitch, TemporaryPathGridMeterAndNoFileLeft) {
  // A folder of its own: a test beside it would add or remove the files counted.
  sctest::TempDir tmpDir;
  // Ends before tmpDir is destroyed, as it is declared after it.
  sctest::TmpDirScope tmp(tmpDir.path());
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "forced failure" : "success");
    TwoTiles t;
    // Three area polygons over the two tiles.
    sc::own::Region a = box(kX0, kY0 - 100, kX0 + 60, kY0);
    sc::own::Region b = box(kX0 + 70, kY0 - 100, kX0 + 130, kY0);
    sc::own::Region c = box(kX0 + 140, kY0 - 100, kX0 + 200, kY0);
    // A merge takes two regions, so three polygons need two calls; ab is only the intermediate
    // result.
    sc::own::Region ab(ymos_RegionMerge(a.get(), b.get(), nullptr));
    t.out->area = ymos_RegionMerge(ab.get(), c.get(), nullptr);
    sc::eng::MosaicInputs in;
    sc::yerr::Slot e(nullptr);
    ASSERT_TRUE(sc::eng::mosaicInputsX(4, t.request.get(), yint_GetInit(), nullptr, {}, &in, e))
        << sctest::chain(e.get());
    // The stitch is called directly here, so the test itself supplies each image's active area,
    // the whole footprint, and its map info.
    for (int i = 0; i < 2; ++i) {
      Ymos_MosaicImageX* im = t.request->images[i];
      im->activeArea = ymos_RegionToCoordinateBlocks(im->footprint, nullptr);
      im->mapInfo = sctest::fileMapInfo(t.dir.file("tile" + std::to_string(i) + ".tif"));
    }
    sc::own::Stack out = createStack(t.dir.file("out.tif"), 200, 100, 1, YGDA_U8, 16);
    ASSERT_EQ(yimg_MapInfoWrite(out->layers[0], t.out->mapInfo, nullptr), 0);
    const int before = tempFiles();
    Prints p;
    Yerr_ErrorReport* raw = nullptr;
    Ymet_MeterInfo* meter = p.meter.get();
    if (failing) meter->cancelAtQuery = 3;
    stitchOperationLimitedXXX(out.get(), t.request.get(), 0, in.mask.get(), in.nullMask.get(),
                              in.mosaicStack.get(), in.inputBlock.get(), 1, meter, &raw);
    Report err(raw);
    // Checked before the two cases part: the count must be back where it was after a failure too.
    EXPECT_EQ(tempFiles(), before);
    if (failing) {
      EXPECT_NE(err, nullptr);
    } else {
      ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
      // 30 and 60 after the two inputs, then 13 per area polygon.
      std::vector<double> marks;
      // Other percentages are ignored and immediate repeats dropped. A mark that returns after a
      // different one is kept and fails the comparison.
      for (double v : p.shown)
        if ((v == 30 || v == 60 || v == 73 || v == 86 || v == 99) &&
            (marks.empty() || marks.back() != v))
          marks.push_back(v);
      EXPECT_EQ(marks, (std::vector<double>{30, 60, 73, 86, 99}));
      Block px = readBack(out.get(), 0, 50, 200, 1);
      EXPECT_EQ(px.at(0, 10, 0), 50);
      EXPECT_EQ(px.at(0, 65, 0), 0);  // between area polygons
      EXPECT_EQ(px.at(0, 150, 0), 150);
    }
    // The inputs read straight again: no resampling into the destroyed
    // temporary grid is left on them.
    Block straight = readBack(t.request->images[1]->layerStack, 10, 10, 1, 1);
    EXPECT_EQ(straight.at(0, 0, 0), 150);
    in.release();
  }
}

TEST(LimitedStitch, TemporaryPathWithoutATouchingInputLeavesTheOutputAsCreated) {
  // A folder of its own: a test beside it would add or remove the files counted.
  sctest::TempDir tmpDir;
  sctest::TmpDirScope tmp(tmpDir.path());
  TwoTiles t;
  // 5000 m east of the tiles, which end at 200 m, so neither input touches the area.
  t.out->area = box(kX0 + 5000, kY0 - 100, kX0 + 5100, kY0).release();
  sc::eng::MosaicInputs in;
  sc::yerr::Slot e(nullptr);
  ASSERT_TRUE(sc::eng::mosaicInputsX(4, t.request.get(), yint_GetInit(), nullptr, {}, &in, e));
  // Filled with 7, so that an untouched pixel differs from one written as 0.
  sc::own::Stack out = createStack(t.dir.file("out.tif"), 200, 100, 1, YGDA_U8, 16, 7.0);
  const int before = tempFiles();
  Prints p;
  Yerr_ErrorReport* raw = nullptr;
  stitchOperationLimitedXXX(out.get(), t.request.get(), 0, in.mask.get(), in.nullMask.get(),
                            in.mosaicStack.get(), in.inputBlock.get(), 1, p.meter.get(), &raw);
  Report err(raw);
  EXPECT_EQ(err, nullptr) << sctest::chain(err.get());
  EXPECT_EQ(tempFiles(), before);
  EXPECT_EQ(readBack(out.get(), 50, 50, 1, 1).at(0, 0, 0), 7.0);
  ASSERT_FALSE(p.shown.empty());
  EXPECT_DOUBLE_EQ(p.shown.back(), 100.0);
  in.release();
}

TEST(MosaicRun, FirstGenerationEndToEnd) {
  sctest::TempDir dir;
  std::string error;
  // Sized once and never grown, as list keeps pointers to the elements. They start zeroed, which
  // the cleanup at the end relies on.
  std::vector<Ymos_MosaicImage> images(2);
  std::vector<Ymos_MosaicImage*> list;
  for (int t = 0; t < 2; ++t) {
    const std::string path = dir.file("tile" + std::to_string(t) + ".tif");
    ASSERT_TRUE(sctest::writeUtmImage(
        path, 100, 100, 1, kX0 + t * 80, kY0, [t](int, int, int) { return t ? 150 : 50; }, error))
        << error;
    images[static_cast<size_t>(t)].imagename = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(path));
    images[static_cast<size_t>(t)].rms_tolerance = 0.1;
    list.push_back(&images[static_cast<size_t>(t)]);
  }
  sc::own::MapInfo m = mapInfo(kX0 + 0.5, kY0 - 0.5, kX0 + 179.5, kY0 - 99.5, 1, 1);
  const std::u16string file = sctest::wide(dir.file("out.tif"));
  Ymos_MosaicOutput out{};
  // The string keeps ownership and must outlive the run; the name is therefore not freed below,
  // unlike the image names.
  out.filename = const_cast<Ytxt_Text*>(file.c_str());
  out.mapInfo = m.get();
  Ymos_MosaicOutput* outs[1] = {&out};
  Ymos_MosaicInfo* r = ymos_MosaicInfoInit(nullptr);
  ASSERT_NE(r, nullptr);
  r->nimages = 2;
  r->images = list.data();
  r->noutputs = 1;
  r->outputs = outs;
  r->outputType = YGDA_U8;
  r->units = sc::ytxt::heapCopy(u"meters");
  r->closeInputs = 0;
  r->computeStats = 0;
  Yerr_ErrorReport* raw = nullptr;
  ymos_Mosaic(r, yint_GetInit(), nullptr, &raw);
  Report err(raw);
  // EXPECT, not ASSERT, so that the cleanup by hand below still runs after a failure.
  EXPECT_EQ(err, nullptr) << sctest::chain(err.get());
  sc::own::Stack s = openStack(dir.file("out.tif"));
  Block b = readBack(s.get(), 0, 50, 180, 1);
  EXPECT_EQ(b.at(0, 10, 0), 50);
  EXPECT_EQ(b.at(0, 170, 0), 150);
  for (Ymos_MosaicImage& im : images) {
    yimg_LayerStackClose(im.layerStack, nullptr);
    // Both fields may hold the same region, which must be freed once. The comparison comes before
    // the footprint is freed.
    if (im.overlapRegion != im.footprint) ymos_RegionFree(im.overlapRegion);
    ymos_RegionFree(im.footprint);
    // The cutlines go first, as they are reached through the array freed next.
    for (int32_t k = 0; k < im.noverlaps; ++k) ymos_PolylineFree(im.overlaps[k].cutline);
    ymsc_HeapFree(im.overlaps);
    sc::own::freePolyPair(im.xform);
    if (im.cbInfos) ymos_CBInfoDestroy(im.cbInfos[0]);
    ymsc_HeapFree(im.cbInfos);
    ymsc_HeapFree(im.imagename);
  }
  // The array handed in belongs to the vector; only one that the run put in its place is on the
  // heap.
  if (r->images != list.data()) ymsc_HeapFree(r->images);
  ymsc_HeapFree(r->units);
  ymsc_HeapFree(r);
}
