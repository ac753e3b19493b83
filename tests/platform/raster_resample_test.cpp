// Reads through a transform (option 41): nearest neighbour, the
// interpolating kernels, null values, edges, and the block hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "raster_test_util.hpp"
#include "transform_reproject.hpp"
#include "yxfr.hpp"

using namespace sctest::rtest;

namespace {

XForm affine(double a, double b, double c, double d, double e, double f) {
  return XForm(yxfr_XFormCreateAffine(a, b, c, d, e, f, nullptr));
}

std::vector<double> readRow(Yimg_Layer* l, int c, int r, int w, int type = YGDA_F64) {
  Rect out = rect(w, 1, type);
  Err err;
  EXPECT_EQ(yimg_LayerRead(l, c, r, w, 1, out.get(), &err), 0) << err.text();
  std::vector<double> v;
  for (int i = 0; i < w; ++i) v.push_back(at(out.get(), i, 0));
  return v;
}

}  // namespace

TEST(Resample, NearestNeighbourRoundsFromPixelCentres) {
  sctest::TempDir dir;
  writeU8(dir.file("a.tif"), 4, 3, [](int c, int r) { return 10 * r + c; });
  Layer l = openLayer(dir.file("a.tif"));
  XForm shift = affine(1, 0, 0.4, 0, 1, -0.6);  // (u, v) -> (u + 0.4, v - 0.6)
  Err err;
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_RESAMPLE, shift.get(),
                                    u"Nearest Neighbor", 0),
            0)
      << err.text();
  shift.reset();  // the layer keeps its own copy
  EXPECT_EQ(readRow(l.get(), 0, 1, 3), (std::vector<double>{0, 1, 2}));
  // Row 2 maps to y = 1.4 (row 1); column -1 maps to x = -0.6, outside.
  EXPECT_EQ(readRow(l.get(), -1, 2, 5), (std::vector<double>{0, 10, 11, 12, 13}));
  // Positions outside get the fill (0 here); row 0 maps to y = -0.6.
  EXPECT_EQ(readRow(l.get(), 0, 0, 4), (std::vector<double>{0, 0, 0, 0}));
  // Reset: (null, "Nearest Neighbor") reads the file's pixels again.
  ASSERT_EQ(
      yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_RESAMPLE, nullptr, u"Nearest Neighbor", 0),
      0);
  EXPECT_EQ(readRow(l.get(), 0, 1, 3), (std::vector<double>{10, 11, 12}));
  XForm id = affine(1, 0, 0, 0, 1, 0);
  EXPECT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_RESAMPLE, id.get(), u"Sinc", 0), -1);
  EXPECT_TRUE(err);
}

TEST(Resample, KernelsReproduceWhatTheyShould) {
  sctest::TempDir dir;
  // A linear ramp in f32: every kernel but the B-spline interpolates it exactly inside.
  std::string error;
  ASSERT_TRUE(scenegen::writeImage(
      dir.file("ramp.tif"), 16, 16, 1, scenegen::PixelType::F32,
      std::array<double, 6>{0, 1, 0, 0, 0, -1}, 0,
      [](int, int c, int r) { return 2.0 * c + 3.0 * r; }, std::nullopt, error));
  Layer l = openLayer(dir.file("ramp.tif"));
  XForm shift = affine(1, 0, 0.25, 0, 1, 0.5);
  struct Case {
    const char16_t* method;
    double expect;  // at read pixel (5, 6) -> (5.25, 6.5)
  };
  const Case cases[] = {{u"Nearest Neighbor", 2 * 5 + 3 * 7},
                        {u"Bilinear Interpolation", 2 * 5.25 + 3 * 6.5},
                        {u"Cubic Convolution", 2 * 5.25 + 3 * 6.5},
                        {u"Lagrange", 2 * 5.25 + 3 * 6.5},
                        {u"Bicubic Spline", 2 * 5.25 + 3 * 6.5}};
  Err err;
  for (const Case& c : cases) {
    ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_RESAMPLE, shift.get(), c.method, 0),
              0);
    EXPECT_NEAR(readRow(l.get(), 5, 6, 1)[0], c.expect, 1e-9) << sctest::utf8(c.method);
  }
  // On a quadratic the kernels differ: Keys and Lagrange by their known
  // errors, the B-spline smooths by one sixth of the second difference.
  ASSERT_TRUE(scenegen::writeImage(
      dir.file("sq.tif"), 16, 16, 1, scenegen::PixelType::F32,
      std::array<double, 6>{0, 1, 0, 0, 0, -1}, 0, [](int, int c, int) { return double(c * c); },
      std::nullopt, error));
  Layer q = openLayer(dir.file("sq.tif"));
  XForm half = affine(1, 0, 0.5, 0, 1, 0);
  const std::pair<const char16_t*, double> quad[] = {{u"Bilinear Interpolation", 5 * 5 + 5 + 0.5},
                                                     {u"Cubic Convolution", 5.5 * 5.5 - 0.125 * 0},
                                                     {u"Lagrange", 5.5 * 5.5},
                                                     {u"Bicubic Spline", 5.5 * 5.5 + 1.0 / 3.0}};
  for (const auto& [method, expect] : quad) {
    ASSERT_EQ(yimg_LayerChangeOptions(q.get(), &err, YIMG_OPT_RESAMPLE, half.get(), method, 0), 0);
    EXPECT_NEAR(readRow(q.get(), 5, 4, 1)[0], expect, 1e-9) << sctest::utf8(method);
  }
}

TEST(Resample, NullsNeverBlendIntoValues) {
  sctest::TempDir dir;
  // A null pixel (0) at (5, 5); values 100 elsewhere.
  writeU8(
      dir.file("n.tif"), 10, 10, [](int c, int r) { return c == 5 && r == 5 ? 0 : 100; },
      std::array<double, 6>{0, 1, 0, 0, 0, -1}, 0, 0.0);
  Layer l = openLayer(dir.file("n.tif"));
  Err err;
  XForm shift = affine(1, 0, 0.5, 0, 1, 0);
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_RESAMPLE, shift.get(),
                                    u"Bilinear Interpolation", 0),
            0);
  // Read pixel (4, 5) maps to (4.5, 5): taps (4, 5) and (5, 5) -> null.
  // Read pixel (5, 4) maps to (5.5, 4): taps (5, 4), (6, 4) -> 100.
  EXPECT_EQ(readRow(l.get(), 3, 5, 3), (std::vector<double>{100, 0, 0}));
  EXPECT_EQ(readRow(l.get(), 5, 4, 1), (std::vector<double>{100}));
  // With another list the first value of option 28 is the null result.
  Values nulls{7, 0};
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_NULL_VALUES, nulls.d, 0), 0);
  EXPECT_EQ(readRow(l.get(), 4, 5, 1), (std::vector<double>{7}));
  // An exact hit has zero weight on its neighbour: (5.0, 6) reads 100.
  XForm none = affine(1, 0, 0, 0, 1, 0);
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_RESAMPLE, none.get(),
                                    u"Bilinear Interpolation", 0),
            0);
  EXPECT_EQ(readRow(l.get(), 4, 5, 1), (std::vector<double>{100}));
  // Taps beyond the edge of a layer with nulls are null too; positions
  // outside take the first null value.
  XForm edge = affine(1, 0, 0.4, 0, 1, 0);
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_RESAMPLE, edge.get(),
                                    u"Bilinear Interpolation", 0),
            0);
  EXPECT_EQ(readRow(l.get(), 8, 0, 3), (std::vector<double>{100, 7, 7}));
}

TEST(Resample, EdgesReplicateWithoutNullsAndTakeOption6) {
  sctest::TempDir dir;
  writeU8(dir.file("e.tif"), 4, 4, [](int c, int) { return 50 + 10 * c; });
  Layer l = openLayer(dir.file("e.tif"));
  Err err;
  XForm shift = affine(1, 0, 0.4, 0, 1, 0);
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_RESAMPLE, shift.get(),
                                    u"Bilinear Interpolation", 0),
            0);
  // Read pixel 3 -> 3.4: taps 3 and 4 (beyond), replicated: 80.
  EXPECT_NEAR(readRow(l.get(), 2, 0, 2)[1], 80.0, 1e-12);
  EXPECT_NEAR(readRow(l.get(), 2, 0, 2)[0], 74.0, 1e-12);
  Rect six = rect(1, 1, YGDA_U8);
  set(six.get(), 0, 0, 0);
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_EDGE_VALUE, six.get(), 0), 0);
  EXPECT_NEAR(readRow(l.get(), 3, 0, 1)[0], 80 * 0.6, 1e-12);
}

TEST(Resample, RotationThroughAWholeBlockMatchesPerPixelSampling) {
  sctest::TempDir dir;
  writeU8(dir.file("big.tif"), 200, 150, [](int c, int r) { return (c * 7 + r * 3) % 251; });
  Layer l = openLayer(dir.file("big.tif"));
  const double a = 0.3, s = std::sin(a), co = std::cos(a);
  XForm rot = affine(co, -s, 80, s, co, 10);
  Err err;
  ASSERT_EQ(
      yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_RESAMPLE, rot.get(), u"Nearest Neighbor", 0),
      0);
  Rect block = rect(64, 64, YGDA_U8);
  ASSERT_EQ(yimg_LayerRead(l.get(), -10, 20, 64, 64, block.get(), &err), 0) << err.text();
  for (int r = 0; r < 64; r += 7)
    for (int c = 0; c < 64; c += 5) {
      const double x = co * (c - 10) - s * (r + 20) + 80, y = s * (c - 10) + co * (r + 20) + 10;
      const int ix = int(std::floor(x + 0.5)), iy = int(std::floor(y + 0.5));
      const double expect =
          ix >= 0 && iy >= 0 && ix < 200 && iy < 150 ? (ix * 7 + iy * 3) % 251 : 0;
      EXPECT_EQ(at(block.get(), c, r), expect) << c << "," << r;
    }
}

TEST(Resample, LongWindowsAcrossTheGridReadAsTheirPixelsDo) {
  sctest::TempDir dir;
  writeU8(dir.file("d.tif"), 400, 400, [](int c, int r) { return (c * 7 + r * 3) % 251; });
  Layer l = openLayer(dir.file("d.tif"));
  // A rotation by 45 degrees about the centre, by its kind affine and as a
  // polynomial: windows of one row or column cross the layer diagonally.
  const double co = std::cos(M_PI / 4), si = std::sin(M_PI / 4);
  const double tc = 200 - co * 200 + si * 200, tr = 200 - si * 200 - co * 200;
  XForm rotation = affine(co, -si, tc, si, co, tr);
  sctest::Poly poly(yfga_BasePolynomialCreate(1, 2, 2, YGDA_F64, nullptr));
  ygda_BaseDataSetElement(poly->constants, 0, 0, tc);
  ygda_BaseDataSetElement(poly->constants, 1, 0, tr);
  ygda_BaseDataSetElement(poly->coefficients, 0, 0, co);
  ygda_BaseDataSetElement(poly->coefficients, 0, 1, -si);
  ygda_BaseDataSetElement(poly->coefficients, 1, 0, si);
  ygda_BaseDataSetElement(poly->coefficients, 1, 1, co);
  XForm polynomial(yxfr_XFormCreateFromPolyPair(poly.get(), nullptr, nullptr));
  ASSERT_TRUE(polynomial);
  struct Window {
    int c, r, w, h;
  };
  const Window windows[] = {{-80, 200, 560, 1}, {200, -80, 1, 560}, {-80, 190, 560, 3}};
  Err err;
  for (const Yxfr_XForm* t : {rotation.get(), polynomial.get()})
    for (const char16_t* method : {u"Nearest Neighbor", u"Cubic Convolution"}) {
      ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_RESAMPLE, t, method, 0), 0)
          << err.text();
      for (const Window& win : windows) {
        Rect whole = rect(win.w, win.h, YGDA_F64), one = rect(1, 1, YGDA_F64);
        ASSERT_EQ(yimg_LayerRead(l.get(), win.c, win.r, win.w, win.h, whole.get(), &err), 0)
            << err.text();
        for (int j = 0; j < win.h; ++j)
          for (int i = 0; i < win.w; ++i) {
            ASSERT_EQ(yimg_LayerRead(l.get(), win.c + i, win.r + j, 1, 1, one.get(), &err), 0);
            ASSERT_EQ(at(whole.get(), i, j), at(one.get(), 0, 0))
                << sctest::utf8(method) << " " << win.w << "x" << win.h << " at " << i << "," << j;
          }
      }
    }
}

TEST(Resample, PositionsThatCannotBeCarriedReadAsOutside) {
  sctest::TempDir dir;
  // A layer in an orthographic projection centred on (0, 0), 64 km pixels;
  // the read grid is geographic, 1 degree pixels from 130 W, so its western
  // columns lie on the far side of the globe and cannot be projected.
  writeU8(dir.file("o.tif"), 200, 200, [](int c, int r) { return (c * 7 + r * 3) % 251; });
  Layer l = openLayer(dir.file("o.tif"));
  Err err;
  std::vector<std::unique_ptr<sc::yxfr::Node>> parts;
  sc::yxfr::Affine toGeo{1, 0, -130, 0, -1, 40}, toPixel{1.0 / 64000, 0, 100, 0, -1.0 / 64000, 100};
  parts.push_back(sc::yxfr::makeAffine(toGeo));
  parts.push_back(
      sc::reproj::makeNode(u"EPSG:4326", u"+proj=ortho +lat_0=0 +lon_0=0 +R=6370000", 1, 1, &err));
  ASSERT_TRUE(parts.back()) << err.text();
  parts.push_back(sc::yxfr::makeAffine(toPixel));
  XForm t(sc::yxfr::wrap(sc::yxfr::makeComposition(std::move(parts)), &err));
  ASSERT_TRUE(t) << err.text();
  ASSERT_EQ(
      yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_RESAMPLE, t.get(), u"Nearest Neighbor", 0),
      0);
  Rect block = rect(100, 64, YGDA_F64);
  ASSERT_EQ(yimg_LayerRead(l.get(), 0, 0, 100, 64, block.get(), &err), 0) << err.text();
  int failed = 0, inside = 0;
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 100; ++c) {
      double x = c, y = r;
      Err none;
      if (!sc::yxfr::apply(t.get(), &x, &y, 1, &none)) {
        ++failed;
        ASSERT_EQ(at(block.get(), c, r), 0) << c << "," << r;
        continue;
      }
      const double fx = x + 0.5 - std::floor(x + 0.5), fy = y + 0.5 - std::floor(y + 0.5);
      if (fx < 0.01 || fx > 0.99 || fy < 0.01 || fy > 0.99) continue;
      const int ix = int(std::floor(x + 0.5)), iy = int(std::floor(y + 0.5));
      const bool in = ix >= 0 && iy >= 0 && ix < 200 && iy < 200;
      inside += in;
      ASSERT_EQ(at(block.get(), c, r), in ? (ix * 7 + iy * 3) % 251 : 0) << c << "," << r;
    }
  EXPECT_GT(failed, 1000);
  EXPECT_GT(inside, 1000);
}

namespace {

struct HookLog {
  int calls = 0;
  std::vector<std::array<int, 5>> blocks;  // column, row, width, height, bands present
  bool fail = false;
};

void addHundred(void* client, uint32_t column, uint32_t row, int32_t width, int32_t height,
                Yimg_PixelRectStack* block, void*, Yerr_ErrorReport** err) {
  auto* log = static_cast<HookLog*>(client);
  ++log->calls;
  int present = 0;
  for (int i = 0; i < block->count; ++i)
    if (block->rects[i]) {
      ++present;
      for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) set(block->rects[i], c, r, at(block->rects[i], c, r) + 100);
    }
  log->blocks.push_back({int(column), int(row), width, height, present});
  if (log->fail)
    *err = yerr_CreateErrorReport(u"PixelCustomProcessing", 1, YERR_CLASS_ERROR, nullptr,
                                  u"hook broke", nullptr);
}

}  // namespace

TEST(BlockHook, RunsOnSourceBlocksBeforeResampling) {
  sctest::TempDir dir;
  std::string error;
  const std::string file = dir.file("h.tif");
  ASSERT_TRUE(scenegen::writeImage(
      file, 300, 260, 2, scenegen::PixelType::U8, std::nullopt, 0,
      [](int b, int c, int) { return b * 10 + c % 10; }, std::nullopt, error));
  Names names = layerNames(file, 2);
  Err err;
  Stack s(yimg_LayerStackOpen(names.get(), yint_GetInit(), &err, 0));
  ASSERT_TRUE(s) << err.text();
  HookLog log;
  int32_t state = 0;
  ASSERT_EQ(yimg_LayerStackChangeOptions(s.get(), &err, YIMG_OPT_BLOCK_HOOK, &addHundred, 0, &log,
                                         0, &state, YIMG_OPT_RECORD_30, 0),
            0)
      << err.text();
  Yimg_PixelRectStack* rects = yimg_PixelRectStackCreate(2, 4, 1, YGDA_F64, &err);
  ASSERT_EQ(yimg_LayerStackRead(s.get(), 254, 10, 4, 1, rects, &err), 0) << err.text();
  EXPECT_EQ(at(rects->rects[0], 0, 0), 104);
  EXPECT_EQ(at(rects->rects[1], 3, 0), 117);
  // One call for each source block the window touches, with both bands.
  ASSERT_EQ(log.calls, 2);
  EXPECT_EQ(log.blocks[0], (std::array<int, 5>{0, 0, 256, 256, 2}));
  EXPECT_EQ(log.blocks[1], (std::array<int, 5>{256, 0, 44, 256, 2}));
  // Cached: a second read of the same blocks calls nothing.
  ASSERT_EQ(yimg_LayerStackRead(s.get(), 200, 100, 4, 1, rects, &err), 0);
  EXPECT_EQ(log.calls, 2);
  // Resampled reads see corrected source pixels: shift by 0.5 bilinear.
  XForm shift = affine(1, 0, 0.5, 0, 1, 0);
  ASSERT_EQ(yimg_LayerStackChangeOptions(s.get(), &err, YIMG_OPT_RESAMPLE, shift.get(),
                                         u"Bilinear Interpolation", 0),
            0);
  ASSERT_EQ(yimg_LayerStackRead(s.get(), 0, 0, 4, 1, rects, &err), 0);
  EXPECT_NEAR(at(rects->rects[0], 0, 0), 100.5, 1e-12);
  EXPECT_EQ(log.calls, 2) << "the resampling reads through the tiles kept";
  // The recorded options keep the tiles too; the null values drop them.
  ASSERT_EQ(yimg_LayerStackChangeOptions(s.get(), &err, YIMG_OPT_RECORD_4, -4, YIMG_OPT_RECORD_30,
                                         YIMG_OPT_RECORD_4098, 1, 0),
            0);
  ASSERT_EQ(yimg_LayerStackRead(s.get(), 0, 0, 4, 1, rects, &err), 0);
  EXPECT_EQ(log.calls, 2);
  ASSERT_EQ(yimg_LayerStackChangeOptions(s.get(), &err, YIMG_OPT_NULL_VALUES,
                                         static_cast<Ygda_BaseData*>(nullptr), 0),
            0);
  ASSERT_EQ(yimg_LayerStackRead(s.get(), 0, 0, 4, 1, rects, &err), 0);
  EXPECT_EQ(log.calls, 3) << "option 28 drops the cache";
  // A report of the hook fails the read with it as cause.
  log.fail = true;
  ASSERT_EQ(yimg_LayerStackChangeOptions(s.get(), &err, YIMG_OPT_NULL_VALUES,
                                         static_cast<Ygda_BaseData*>(nullptr), 0),
            0);
  EXPECT_EQ(yimg_LayerStackRead(s.get(), 0, 0, 4, 1, rects, &err), -1);
  EXPECT_NE(err.text().find("hook broke"), std::string::npos) << err.text();
  EXPECT_EQ(yimg_LayerRecordedOptionGet(s->layers[0], YIMG_OPT_RECORD_4), -4);
  // Uninstalled by a null hook.
  ASSERT_EQ(yimg_LayerStackChangeOptions(s.get(), &err, YIMG_OPT_BLOCK_HOOK, nullptr, 0, nullptr, 0,
                                         nullptr, 0),
            0);
  const int before = log.calls;
  ASSERT_EQ(yimg_LayerStackRead(s.get(), 0, 0, 4, 1, rects, &err), 0) << err.text();
  EXPECT_EQ(log.calls, before);
  EXPECT_NEAR(at(rects->rects[0], 0, 0), 0.5, 1e-12);
  EXPECT_EQ(state, 0) << "the state is never touched";
  yimg_PixelRectStackDelete(rects);
}

namespace {

// A correction exact in f32, that keeps the null value 0 null.
double halveAndLift(double v) { return v == 0 ? 0 : v * 0.5 + 0.25; }

void correctInPlace(void*, uint32_t, uint32_t, int32_t width, int32_t height,
                    Yimg_PixelRectStack* block, void*, Yerr_ErrorReport**) {
  for (int i = 0; i < block->count; ++i)
    if (block->rects[i])
      for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
          set(block->rects[i], c, r, halveAndLift(at(block->rects[i], c, r)));
}

}  // namespace

// Resampled reads through the hook's corrected tiles, whether a window's
// source lies inside one tile (sampled where the tile is kept) or spans
// several (assembled from them), give the bits of the same reads of a file
// that holds the corrected pixels, without a hook.
TEST(BlockHook, ResampledReadsMatchAFileOfTheCorrectedPixels) {
  sctest::TempDir dir;
  std::string error;
  const int W = 600, H = 520;
  auto raw = [](int b, int c, int r) -> double {
    const int v = (b * 37 + c * 5 + r * 3 + (c * r) % 11) % 256;
    return (c * 7 + r * 3) % 53 == 0 ? 0 : v;  // scattered nulls
  };
  for (const bool nulls : {false, true}) {
    SCOPED_TRACE(nulls);
    const std::optional<double> nodata = nulls ? std::optional<double>(0.0) : std::nullopt;
    auto value = [&](int b, int c, int r) {
      return nulls ? raw(b, c, r) : std::min(raw(b, c, r) + 1, 255.0);
    };
    const std::string rawFile = dir.file(nulls ? "rn.tif" : "r.tif");
    const std::string fixedFile = dir.file(nulls ? "fn.tif" : "f.tif");
    ASSERT_TRUE(scenegen::writeImage(rawFile, W, H, 2, scenegen::PixelType::U8, std::nullopt, 0,
                                     value, nodata, error))
        << error;
    ASSERT_TRUE(scenegen::writeImage(
        fixedFile, W, H, 2, scenegen::PixelType::F32, std::nullopt, 0,
        [&](int b, int c, int r) { return halveAndLift(value(b, c, r)); }, nodata, error))
        << error;
    Err err;
    Names hookedNames = layerNames(rawFile, 2), plainNames = layerNames(fixedFile, 2);
    Stack hooked(yimg_LayerStackOpen(hookedNames.get(), yint_GetInit(), &err, 0));
    Stack plain(yimg_LayerStackOpen(plainNames.get(), yint_GetInit(), &err, 0));
    ASSERT_TRUE(hooked && plain) << err.text();
    int32_t state = 0;
    ASSERT_EQ(yimg_LayerStackChangeOptions(hooked.get(), &err, YIMG_OPT_BLOCK_HOOK, &correctInPlace,
                                           0, nullptr, 0, &state, 0),
              0)
        << err.text();
    // A slight rotation and scale with a fractional shift, so that windows
    // of the block walk below meet tiles in every way.
    XForm grid = affine(0.98, 0.05, 3.3, -0.04, 1.02, 2.7);
    for (const char16_t* method : {u"Nearest Neighbor", u"Bilinear Interpolation",
                                   u"Bicubic Spline", u"Cubic Convolution"}) {
      SCOPED_TRACE(sctest::utf8(method));
      for (Yimg_LayerStack* s : {hooked.get(), plain.get()})
        ASSERT_EQ(yimg_LayerStackChangeOptions(s, &err, YIMG_OPT_RESAMPLE, grid.get(), method, 0),
                  0)
            << err.text();
      Yimg_PixelRectStack* a = yimg_PixelRectStackCreate(2, 64, 64, YGDA_F64, &err);
      Yimg_PixelRectStack* b = yimg_PixelRectStackCreate(2, 64, 64, YGDA_F64, &err);
      int differing = 0, windows = 0;
      for (int r = -32; r < H + 32 && differing == 0; r += 64)
        for (int c = -32; c < W + 32 && differing == 0; c += 64) {
          ASSERT_EQ(yimg_LayerStackRead(hooked.get(), c, r, 64, 64, a, &err), 0) << err.text();
          ASSERT_EQ(yimg_LayerStackRead(plain.get(), c, r, 64, 64, b, &err), 0) << err.text();
          ++windows;
          for (int k = 0; k < 2; ++k)
            if (std::memcmp(a->rects[k]->data, b->rects[k]->data, 64 * 64 * sizeof(double)) != 0)
              ADD_FAILURE() << "window at " << c << ", " << r << " band " << k, ++differing;
        }
      EXPECT_GT(windows, 50);
      yimg_PixelRectStackDelete(a);
      yimg_PixelRectStackDelete(b);
    }
  }
}
