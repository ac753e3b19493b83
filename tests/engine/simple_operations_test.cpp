// The stack form of the simple operations on real layers: an input read
// through an option-41 transform, combined into an output sheet polygon by
// polygon; its range and meter, its failures, and the fast walk against the
// straight one, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "engine_fixtures.hpp"
#include "sc_regions.hpp"
#include "scenegen.hpp"
#include "simple_operations_internal.hpp"
#include "ymos_colour_balance.h"

using namespace sctest::engtest;
using sc::eng::Walk;

namespace {

constexpr int32_t kBlock = 64;

// The input: a 3-band u8 image whose pixel (c, r) holds (c + 2 r + 40 b) %
// 251 + 1 in band b, with 0 as its null value on a square of pixels, read
// through a transform from the output's pixels.
struct Input {
  std::string path;
  sc::own::Stack stack;
  Input(const sctest::TempDir& dir, int32_t w, int32_t h, const char* name = "input.tif") {
    path = dir.file(name);
    std::string error;
    EXPECT_TRUE(scenegen::writeImage(
        path, w, h, 3, scenegen::PixelType::U8, std::nullopt, 0,
        [](int b, int c, int r) {
          if (c >= 40 && c < 50 && r >= 40 && r < 50) return 0.0;
          return static_cast<double>((c + 2 * r + 40 * b) % 251 + 1);
        },
        0.0, error, true))
        << error;
    stack = openStack(path);
  }
  static double value(int b, int c, int r) {
    if (c >= 40 && c < 50 && r >= 40 && r < 50) return 0.0;
    return (c + 2 * r + 40 * b) % 251 + 1;
  }
  // Reads of output pixel (c, r) come from input pixel transform(c, r).
  void through(const Yxfr_XForm* t, const char16_t* method = u"Nearest Neighbor") {
    ASSERT_EQ(yimg_LayerStackChangeOptions(stack.get(), nullptr, YIMG_OPT_RESAMPLE, t, method, 0),
              0);
  }
};

// The work buffers of the stack forms.
struct Buffers {
  Block mask = sctest::engtest::mask(kBlock, kBlock, 0);
  Block nullMask = sctest::engtest::mask(kBlock, kBlock, 0);
  Block mosaic{3, kBlock, kBlock};
  Block input{3, kBlock, kBlock};
};

struct Polygon {
  sc::own::Region region;
  explicit Polygon(const std::vector<Ymos_Point>& ring)
      : region(sctest::ringRegion(ring, u"input")) {
    EXPECT_NE(region, nullptr);
  }
  const Ymos_Polygon* get() const { return &region->polygons[0]; }
};

// Every pixel of every band of an output, in order.
std::vector<double> pixels(Yimg_LayerStack* s) {
  const int32_t w = s->layers[0]->width, h = s->layers[0]->height;
  Block b = readBack(s, 0, 0, w, h);
  std::vector<double> out;
  for (int32_t k = 0; k < s->count; ++k)
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) out.push_back(b.at(k, c, r));
  return out;
}

// One call of the stack histogram form.
struct Call {
  Yimg_LayerStack* output;
  Yimg_LayerStack* input;
  const Ymos_Polygon* polygon;
  int32_t operation = 0;
  const Yprj_MapInfo* mapInfo = nullptr;
  const Ymos_MatchTables* tables = nullptr;
  Ymet_MeterInfo* meter = nullptr;
  double share = 0.0;
  Yimg_Layer* clip = nullptr;
  const Yxfr_XForm* rotation = nullptr;
  Walk walk = Walk::Fast;
  Report run(Buffers& b) const {
    Yerr_ErrorReport* err = nullptr;
    if (walk == Walk::Fast)
      simpleOperationsWithHistogramX(output, input, polygon, operation, mapInfo, b.mask.rect(0),
                                     b.mosaic.get(), b.input.get(), tables, meter, share, clip,
                                     b.nullMask.rect(0), rotation, &err);
    else
      sc::eng::simpleOperationsWithHistogramX(
          walk, output, input, polygon, operation, mapInfo, b.mask.rect(0), b.mosaic.get(),
          b.input.get(), tables, meter, share, clip, b.nullMask.rect(0), rotation, &err);
    return Report(err);
  }
};

sc::own::XForm shift(double dx, double dy) {
  return sc::own::XForm(yxfr_XFormCreateAffine(1, 0, dx, 0, 1, dy, nullptr));
}

}  // namespace

TEST(SimpleOperationsX, RangeOfTheBoxAndTheMeterOverItsBlocks) {
  sc::own::MapInfo m = mapInfo(0, 100, 200, -100, 1, 1);
  const sc::eng::PixelRange r = sc::eng::rangeOfBox(-2.5, 29.5, 125.2, 97.5, *m);
  EXPECT_EQ(r.left, -3);
  EXPECT_EQ(r.right, 126);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.bottom, 72);

  // That box as a polygon over a 300 x 200 sheet: 3 x 2 blocks of 64, each
  // adding share / 6 from the meter's current percentage.
  sctest::TempDir dir;
  Input in(dir, 300, 200);
  sc::own::XForm t = shift(0, 0);
  in.through(t.get());
  Polygon p({{-2.5, 97.5}, {-2.5, 29.5}, {125.2, 29.5}, {125.2, 97.5}});
  for (Walk walk : {Walk::Straight, Walk::Fast}) {
    sc::own::Stack out =
        createStack(dir.file(walk == Walk::Fast ? "f.tif" : "s.tif"), 300, 200, 3, YGDA_F64);
    sc::own::Meter meter(ymet_MeterInfoCreate(nullptr, u"test", nullptr, nullptr));
    ymet_MeterInfoPrint(meter.get(), 10.0, nullptr);
    Buffers b;
    Call call{out.get(), in.stack.get(), p.get()};
    call.mapInfo = m.get();
    call.meter = meter.get();
    call.share = 30.0;
    call.walk = walk;
    Report err = call.run(b);
    ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
    EXPECT_DOUBLE_EQ(meter->percent, 40.0);
    if (walk == Walk::Straight) {
      EXPECT_EQ(meter->printCount, 1 + 6);
    }
    EXPECT_EQ(meter->queryCount, 6);
    // Overlay: the input inside (pixel centres of columns -3..125 and rows
    // 3..71; the vertices are rounded), the background outside.
    Block back = readBack(out.get(), 0, 0, 300, 200);
    EXPECT_EQ(back.at(0, 0, 3), Input::value(0, 0, 3));
    EXPECT_EQ(back.at(2, 125, 71), Input::value(2, 125, 71));
    EXPECT_EQ(back.at(0, 126, 50), 0.0);
    EXPECT_EQ(back.at(1, 50, 2), 0.0);
    EXPECT_EQ(back.at(1, 50, 72), 0.0);
    // After a successful stack form, option 4 of the input is -4.
    EXPECT_EQ(yimg_LayerRecordedOptionGet(in.stack->layers[0], 4), -4);
  }
}

TEST(SimpleOperationsX, NullsMatchTablesAndTheClipBoundary) {
  sctest::TempDir dir;
  Input in(dir, 128, 128);
  sc::own::XForm t = shift(0, 0);
  in.through(t.get());
  sc::own::MapInfo m = mapInfo(0, 127, 127, 0, 1, 1);
  Polygon p({{0, 127}, {0, 0}, {127, 0}, {127, 127}});
  sc::own::Stack out = createStack(dir.file("out.tif"), 128, 128, 3, YGDA_F64, 16, 255.0);
  // Band 0 maps v to 2 v, band 1 has no table, band 2 maps v to 1.
  Ygda_BaseDataStack* tables = ygda_BaseDataStackPtrCreate(3, nullptr);
  Ygda_BaseData* doubled = ygda_BaseDataCreate(256, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr);
  Ygda_BaseData* ones = ygda_BaseDataCreate(256, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr);
  for (int32_t i = 0; i < 256; ++i) {
    ygda_BaseDataSetElement(doubled, i, 0, 2.0 * i);
    ygda_BaseDataSetElement(ones, i, 0, 1.0);
  }
  ygda_BaseDataStackSet(tables, 0, doubled, nullptr);
  ygda_BaseDataStackSet(tables, 2, ones, nullptr);
  // The clip boundary keeps the left half.
  sc::own::Stack clip = createStack(dir.file("clip.tif"), 128, 128, 1, YGDA_U8);
  Block left(1, 128, 128);
  for (int32_t r = 0; r < 128; ++r)
    for (int32_t c = 0; c < 64; ++c) left.set(0, c, r, 1);
  ASSERT_EQ(yimg_LayerWrite(clip->layers[0], 0, 0, 128, 128, left.rect(0), nullptr), 0);

  Buffers b;
  Call call{out.get(), in.stack.get(), p.get()};
  call.mapInfo = m.get();
  call.tables = tables;
  call.clip = clip->layers[0];
  call.operation = 1;  // average: the empty output takes the input
  Report err = call.run(b);
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  Block back = readBack(out.get(), 0, 0, 128, 128);
  EXPECT_EQ(back.at(0, 10, 20), 2 * Input::value(0, 10, 20));
  EXPECT_EQ(back.at(1, 10, 20), Input::value(1, 10, 20));
  EXPECT_EQ(back.at(2, 10, 20), 1.0);
  EXPECT_EQ(back.at(0, 45, 45), 255.0);  // null in every band: untouched
  EXPECT_EQ(back.at(2, 45, 45), 255.0);
  EXPECT_EQ(back.at(0, 100, 20), 255.0);  // outside the clip boundary
  // Averaging again: (v' + v') / 2 leaves the tables' values.
  err = call.run(b);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(readBack(out.get(), 10, 20, 1, 1).at(0, 0, 0), 2 * Input::value(0, 10, 20));
  ygda_BaseDataStackDelete(tables);
}

TEST(SimpleOperationsX, FailuresAndCancellation) {
  sctest::TempDir dir;
  Input in(dir, 256, 256);
  sc::own::XForm t = shift(0, 0);
  in.through(t.get());
  sc::own::MapInfo m = mapInfo(0, 255, 255, 0, 1, 1);
  Polygon p({{0, 255}, {0, 0}, {255, 0}, {255, 255}});  // 4 x 4 blocks
  sc::own::Stack out = createStack(dir.file("out.tif"), 256, 256, 3, YGDA_F64);
  Buffers b;
  Call call{out.get(), in.stack.get(), p.get()};
  call.mapInfo = m.get();

  // A code without a rule: "operation failed" without a cause, nothing
  // written.
  call.operation = 4;
  Report err = call.run(b);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::message(err.get()), "operation failed");
  EXPECT_EQ(sctest::utf8(err->origin), "simpleOperationsWithHistogram");
  EXPECT_EQ(err->cause, nullptr);
  EXPECT_EQ(readBack(out.get(), 0, 0, 1, 1).at(0, 0, 0), 0.0);

  // A cancel at the third block: the two blocks before it stay, option 4 is
  // not set.
  call.operation = 0;
  sc::own::Meter meter(ymet_MeterInfoCreate(nullptr, u"test", nullptr, nullptr));
  meter->cancelAtQuery = 3;
  call.meter = meter.get();
  call.share = 100;
  err = call.run(b);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::message(err.get()), "Process interrupted");
  EXPECT_EQ(err->cause, nullptr);
  Block back = readBack(out.get(), 0, 0, 256, 1);
  EXPECT_EQ(back.at(0, 100, 0), Input::value(0, 100, 0));  // block 2
  EXPECT_EQ(back.at(0, 130, 0), 0.0);                      // block 3 untouched
  EXPECT_EQ(meter->printCount, 2);
  EXPECT_EQ(yimg_LayerRecordedOptionGet(in.stack->layers[0], 4), 0);

  // An input that cannot be read.
  int32_t state = 0;
  auto hook = [](void*, uint32_t, uint32_t, int32_t, int32_t, Yimg_PixelRectStack*, void*,
                 Yerr_ErrorReport** e) {
    *e = yerr_CreateErrorReport(u"hook", __LINE__, 2, nullptr, u"no pixels", nullptr);
  };
  ASSERT_EQ(
      yimg_LayerStackChangeOptions(in.stack.get(), nullptr, YIMG_OPT_BLOCK_HOOK,
                                   static_cast<Yimg_BlockHook>(hook), 0, nullptr, 0, &state, 0),
      0);
  call.meter = nullptr;
  err = call.run(b);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::message(err.get()), "LayerStackRead failed");
  EXPECT_NE(err->cause, nullptr);
}

TEST(SimpleOperationsX, RotatedOutputsPlaceThePolygonThroughTheInverse) {
  sctest::TempDir dir;
  Input in(dir, 256, 256);
  sc::own::XForm t = shift(0, 0);
  in.through(t.get());
  sc::own::Stack out = createStack(dir.file("out.tif"), 128, 128, 3, YGDA_F64);
  // Output pixel (c, r) -> map (1000 + r, 2000 + c): the grid turned.
  sc::own::XForm rotation(yxfr_XFormCreateAffine(0, 1, 1000, 1, 0, 2000, nullptr));
  Polygon p({{1010, 2020}, {1030, 2020}, {1030, 2040}, {1010, 2040}});
  Buffers b;
  Call call{out.get(), in.stack.get(), p.get()};
  call.rotation = rotation.get();
  Report err = call.run(b);
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  Block back = readBack(out.get(), 0, 0, 128, 128);
  // Map x 1010..1030 is rows 10..30, map y 2020..2040 columns 20..40.
  EXPECT_EQ(back.at(0, 20, 10), Input::value(0, 20, 10));
  EXPECT_EQ(back.at(0, 40, 30), Input::value(0, 40, 30));
  EXPECT_EQ(back.at(0, 10, 20), 0.0);
  EXPECT_EQ(back.at(0, 41, 30), 0.0);

  // An output transform that cannot be inverted ends the operation instead
  // of masking in map coordinates.
  sc::own::Poly square(yfga_BasePolynomialCreate(2, 2, 2, YGDA_F64, nullptr));
  ygda_BaseDataSetElement(square->coefficients, 0, 2, 1.0);  // x' = x^2
  ygda_BaseDataSetElement(square->coefficients, 1, 1, 1.0);  // y' = y
  sc::own::XForm bent(yxfr_XFormCreateFromPolyPair(square.get(), nullptr, nullptr));
  ASSERT_NE(bent, nullptr);
  call.rotation = bent.get();
  err = call.run(b);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::message(err.get()), "PolygonToCoordinateBlock failed");
  EXPECT_NE(err->cause, nullptr);
}

// The fast walk (ranges cut to the output, blocks outside the polygon
// skipped, one scan per polygon) against the straight walk of every block:
// the same output, bit for bit, and the same final meter.
TEST(SimpleOperationsX, FastWalkIsBitIdenticalToTheStraightWalk) {
  sctest::TempDir dir;
  Input in(dir, 420, 380);
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Sheet {
    int32_t w, h;
    bool rotated;
    const char16_t* method;
  };
  const Sheet sheets[] = {{200, 150, false, u"Nearest Neighbor"},
                          {150, 260, false, u"Bilinear Interpolation"},
                          {180, 180, true, u"Nearest Neighbor"}};
  int sheetIndex = 0;
  int32_t skipped = 0;  // blocks the fast walk did not visit
  for (const Sheet& s : sheets) {
    SCOPED_TRACE(sheetIndex);
    // The sheet's pixels map to map (x, y) = (ulx + c, uly - r) straight,
    // or through a turn of 30 degrees for the rotated sheet; input pixels
    // lie at map (x - 500, 1300 - y) less a little.
    sc::own::MapInfo m = mapInfo(510.3, 1210.7, 510.3 + s.w - 1, 1210.7 - s.h + 1, 1, 1);
    const double a = M_PI / 6, ca = std::cos(a), sa = std::sin(a);
    sc::own::XForm rotation(
        s.rotated ? yxfr_XFormCreateAffine(ca, -sa, 560, -sa, -ca, 1250, nullptr) : nullptr);
    sc::own::XForm mapToInput(yxfr_XFormCreateAffine(1, 0, -500.25, 0, -1, 1300.4, nullptr));
    sc::own::XForm mapToPixel(yxfr_XFormCreateFromMapInfo(m.get(), nullptr));
    sc::own::XForm pixelToMap(s.rotated ? yxfr_XFormCopy(rotation.get(), nullptr)
                                        : yxfr_XFormInvert(mapToPixel.get(), 0, nullptr));
    sc::own::XForm read(yxfr_XFormCompose(mapToInput.get(), pixelToMap.get(), 0, nullptr));
    in.through(read.get(), s.method);
    sc::own::Stack straight = createStack(dir.file("s.tif"), s.w, s.h, 3, YGDA_F64, 16, 7.0);
    sc::own::Stack fast = createStack(dir.file("f.tif"), s.w, s.h, 3, YGDA_F64, 16, 7.0);
    for (int k = 0; k < 6; ++k) {
      // A random star of 7 to 12 vertices around a point near the sheet,
      // reaching past its edges.
      const int n = 7 + static_cast<int>(unit(random) * 6);
      const double cx = 480 + unit(random) * (s.w + 60), cy = 1240 - unit(random) * (s.h + 60);
      std::vector<Ymos_Point> ring;
      for (int i = 0; i < n; ++i) {
        const double angle = 2 * M_PI * i / n, radius = 15 + unit(random) * 140;
        ring.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
      }
      Polygon p(ring);
      const int32_t code = k % 4;
      double ends[2];
      int32_t queries[2];
      for (Walk walk : {Walk::Straight, Walk::Fast}) {
        sc::own::Meter meter(ymet_MeterInfoCreate(nullptr, u"test", nullptr, nullptr));
        ymet_MeterInfoPrint(meter.get(), 3.0, nullptr);
        Buffers b;
        Call call{walk == Walk::Fast ? fast.get() : straight.get(), in.stack.get(), p.get()};
        call.operation = code;
        call.mapInfo = m.get();
        call.rotation = rotation.get();
        call.meter = meter.get();
        call.share = 11.0;
        call.walk = walk;
        Report err = call.run(b);
        ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
        ends[walk == Walk::Fast] = meter->percent;
        queries[walk == Walk::Fast] = meter->queryCount;
      }
      EXPECT_EQ(ends[0], ends[1]);
      EXPECT_LE(queries[1], queries[0]);
      skipped += queries[0] - queries[1];
    }
    const std::vector<double> sp = pixels(straight.get()), fp = pixels(fast.get());
    ASSERT_EQ(sp.size(), fp.size());
    EXPECT_EQ(std::memcmp(sp.data(), fp.data(), sp.size() * sizeof(double)), 0);
    size_t changed = 0;
    for (double v : sp) changed += v != 7.0;
    EXPECT_GT(changed, sp.size() / 20);  // the polygons did reach the sheet
    ++sheetIndex;
  }
  EXPECT_GT(skipped, 0);
}

namespace {

// A 2-band input whose even columns are (0, 9) and odd ones (5, 9), with
// the null value 0.
sc::own::Stack pairInput(const sctest::TempDir& dir) {
  std::string error, path = dir.file("pair.tif");
  EXPECT_TRUE(scenegen::writeImage(
      path, 64, 64, 2, scenegen::PixelType::U8, std::nullopt, 0,
      [](int b, int c, int) { return b == 1 ? 9.0 : (c % 2 ? 5.0 : 0.0); }, 0.0, error))
      << error;
  return openStack(path);
}

// The work buffers of the one-band forms.
struct BandBuffers {
  Block mask = sctest::engtest::mask(kBlock, kBlock, 0);
  Block mosaic{1, kBlock, kBlock};
  Block input{3, kBlock, kBlock};
};

}  // namespace

TEST(SimpleOperations, OneNullValueSkipsABandInTheOneBandFormsOnly) {
  sctest::TempDir dir;
  sc::own::Stack in = pairInput(dir);
  sc::own::MapInfo m = mapInfo(0, 63, 63, 0, 1, 1);
  Polygon p({{0, 63}, {0, 0}, {63, 0}, {63, 63}});
  sc::own::Stack one = createStack(dir.file("one.tif"), 64, 64, 2, YGDA_F64, 16, 200.0);
  sc::own::Stack both = createStack(dir.file("both.tif"), 64, 64, 2, YGDA_F64, 16, 200.0);
  BandBuffers bb;
  Yerr_ErrorReport* err = nullptr;
  simpleOperationsWithHistogram(one.get(), in.get(), p.get(), 0, m.get(), bb.mask.rect(0),
                                bb.mosaic.rect(0), bb.input.get(), nullptr, nullptr, 0, nullptr,
                                nullptr, &err);
  ASSERT_EQ(err, nullptr) << sctest::chain(err);
  Buffers b;
  Block mosaic2(2, kBlock, kBlock), input2(2, kBlock, kBlock);
  simpleOperationsWithHistogramX(both.get(), in.get(), p.get(), 0, m.get(), b.mask.rect(0),
                                 mosaic2.get(), input2.get(), nullptr, nullptr, 0, nullptr,
                                 b.nullMask.rect(0), nullptr, &err);
  ASSERT_EQ(err, nullptr) << sctest::chain(err);
  Block a = readBack(one.get(), 0, 0, 2, 1), s = readBack(both.get(), 0, 0, 2, 1);
  EXPECT_EQ(a.at(0, 0, 0), 200.0);  // (0, 9): its first band is null here
  EXPECT_EQ(a.at(1, 0, 0), 9.0);
  EXPECT_EQ(s.at(0, 0, 0), 0.0);  // but not every band is: the stack takes it
  EXPECT_EQ(s.at(1, 0, 0), 9.0);
  EXPECT_EQ(a.at(0, 1, 0), 5.0);
  EXPECT_EQ(s.at(0, 1, 0), 5.0);
}

TEST(SimpleOperations, ColourBalancingPerBandAlsoLeftOfTheOutput) {
  sctest::TempDir dir;
  Input in(dir, 128, 128);
  sc::own::XForm t = shift(0, 0);
  in.through(t.get());
  sc::own::MapInfo m = mapInfo(0, 127, 127, 0, 1, 1);
  // The polygon reaches left of and above the output: its first block
  // starts at column and row -3.
  Polygon p({{-2.5, 129.5}, {-2.5, 60}, {60, 60}, {60, 129.5}});
  // Band 0 is balanced by the surface S = x (the pixel's column), band 1 by
  // none.
  Yerr_ErrorReport* err = nullptr;
  sc::own::CBInfo info(ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_LINEAR, 0, 0, &err));
  ASSERT_NE(info, nullptr) << sctest::chain(err);
  info->methodTable->params[0] = 0.0;  // offset
  info->methodTable->params[1] = 1.0;  // scale_x
  info->methodTable->params[2] = 0.0;  // scale_y
  ymos_CBInfoUseColorBalancing(info.get(), 1, &err);
  Ymos_CBInfo* infos[3] = {info.get(), nullptr, nullptr};
  sc::own::Stack out = createStack(dir.file("out.tif"), 128, 128, 3, YGDA_F64);
  BandBuffers bb;
  simpleOperationsWithHistogram(out.get(), in.stack.get(), p.get(), 0, m.get(), bb.mask.rect(0),
                                bb.mosaic.rect(0), bb.input.get(), nullptr, nullptr, 0, infos,
                                nullptr, &err);
  ASSERT_EQ(err, nullptr) << sctest::chain(err);
  Block back = readBack(out.get(), 0, 0, 64, 64);
  for (int32_t c : {0, 1, 10, 60}) {
    EXPECT_EQ(back.at(0, c, 10), Input::value(0, c, 10) + c) << c;
    EXPECT_EQ(back.at(1, c, 10), Input::value(1, c, 10)) << c;
  }
}

TEST(SimpleOperations, DispatchersShareTheMeterAndNeedIntensityInputs) {
  sctest::TempDir dir;
  Input in(dir, 256, 256);
  sc::own::XForm t = shift(0, 0);
  in.through(t.get());
  sc::own::MapInfo m = mapInfo(0, 255, 255, 0, 1, 1);
  sc::own::Stack out = createStack(dir.file("out.tif"), 256, 256, 3, YGDA_F64);
  // Two polygons in one region.
  sc::own::Region a(sctest::ringRegion({{0, 255}, {0, 200}, {100, 200}, {100, 255}}, u"i"));
  sc::own::Region b(sctest::ringRegion({{150, 100}, {150, 0}, {255, 0}, {255, 100}}, u"i"));
  sc::own::Region both(ymos_RegionMerge(a.get(), b.get(), nullptr));
  ASSERT_EQ(both->npolygons, 2);
  Ymos_MosaicOutput entry{};
  entry.mapInfo = m.get();
  Ymos_MosaicImageX image{};
  image.layerStack = in.stack.get();
  Buffers buf;
  for (Walk walk : {Walk::Straight, Walk::Fast}) {
    sc::own::Meter meter(ymet_MeterInfoCreate(nullptr, u"test", nullptr, nullptr));
    ymet_MeterInfoPrint(meter.get(), 20.0, nullptr);
    Yerr_ErrorReport* err = nullptr;
    sc::eng::simpleOperationsXX(walk, out.get(), both.get(), &entry, &image, 0, 0, 0,
                                buf.mask.rect(0), buf.nullMask.rect(0), buf.mosaic.get(),
                                buf.input.get(), meter.get(), 50.0, nullptr, &err);
    ASSERT_EQ(err, nullptr) << sctest::chain(err);
    EXPECT_NEAR(meter->percent, 70.0, 1e-9);
  }
  Block back = readBack(out.get(), 0, 0, 256, 256);
  EXPECT_EQ(back.at(0, 50, 30), Input::value(0, 50, 30));      // the first polygon
  EXPECT_EQ(back.at(0, 200, 200), Input::value(0, 200, 200));  // the second
  EXPECT_EQ(back.at(0, 128, 128), 0.0);

  // A form's failure is wrapped under the dispatchers' origin.
  Yerr_ErrorReport* err = nullptr;
  simpleOperationsXX(out.get(), both.get(), &entry, &image, 9, 0, 0, buf.mask.rect(0),
                     buf.nullMask.rect(0), buf.mosaic.get(), buf.input.get(), nullptr, 0, nullptr,
                     &err);
  Report wrapped(err);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::utf8(err->origin), "simpleOperations");
  EXPECT_EQ(sctest::message(err), "simpleOperationsWithHistogram failed");
  ASSERT_NE(err->cause, nullptr);
  EXPECT_EQ(sctest::message(err->cause), "operation failed");

  // Intensity matching of an image without match tables or band range (never
  // made for it) is a report, not a read through null.
  for (int32_t type : {2, 3}) {
    simpleOperationsXX(out.get(), both.get(), &entry, &image, 0, 1, type, buf.mask.rect(0),
                       buf.nullMask.rect(0), buf.mosaic.get(), buf.input.get(), nullptr, 0, nullptr,
                       &err);
    Report report(err);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(sctest::message(err), "simpleOperationsWithIntensity failed");
    BandBuffers bb;
    simpleOperationsX(out.get(), both.get(), &entry, &image, 0, 1, type, bb.mask.rect(0),
                      bb.mosaic.rect(0), bb.input.get(), nullptr, 0, nullptr, nullptr, &err);
    Report second(err);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(sctest::message(err), "simpleOperationsWithIntensity failed");
  }
}

TEST(SimpleOperations, IntensityOfARotatedOutputGoesThroughTheInverse) {
  sctest::TempDir dir;
  Input in(dir, 256, 256);
  sc::own::XForm t = shift(0, 0);
  in.through(t.get());
  sc::own::Stack out = createStack(dir.file("out.tif"), 128, 128, 3, YGDA_F64);
  sc::own::XForm rotation(yxfr_XFormCreateAffine(0, 1, 1000, 1, 0, 2000, nullptr));
  sc::own::MapInfo m = mapInfo(0, 127, 127, 0, 1, 1);  // not the grid of this output
  Ymos_MosaicOutput entry{};
  entry.mapInfo = m.get();
  entry.rotation = rotation.get();
  // The identity table: every pixel keeps its values.
  Ygda_BaseDataStack* tables = ygda_BaseDataStackPtrCreate(1, nullptr);
  Ygda_BaseData* identity = ygda_BaseDataCreate(256, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr);
  for (int32_t i = 0; i < 256; ++i) ygda_BaseDataSetElement(identity, i, 0, i);
  ygda_BaseDataStackSet(tables, 0, identity, nullptr);
  double lo[3] = {0, 0, 0}, hi[3] = {255, 255, 255};
  Ymos_IntensityRange range{3, lo, hi};
  Ymos_MosaicImageX image{};
  image.layerStack = in.stack.get();
  image.matchTables = tables;
  image.bandRange = &range;
  sc::own::Region region(
      sctest::ringRegion({{1010, 2020}, {1030, 2020}, {1030, 2040}, {1010, 2040}}, u"i"));
  Buffers buf;
  Yerr_ErrorReport* err = nullptr;
  simpleOperationsXX(out.get(), region.get(), &entry, &image, 0, 1, 3, buf.mask.rect(0),
                     buf.nullMask.rect(0), buf.mosaic.get(), buf.input.get(), nullptr, 0, nullptr,
                     &err);
  ASSERT_EQ(err, nullptr) << sctest::chain(err);
  Block back = readBack(out.get(), 0, 0, 128, 128);
  EXPECT_NEAR(back.at(0, 20, 10), Input::value(0, 20, 10), 1e-9);
  EXPECT_NEAR(back.at(2, 40, 30), Input::value(2, 40, 30), 1e-9);
  EXPECT_EQ(back.at(0, 10, 20), 0.0);
  EXPECT_EQ(yimg_LayerRecordedOptionGet(in.stack->layers[0], 4), -4);
  ygda_BaseDataStackDelete(tables);
}
