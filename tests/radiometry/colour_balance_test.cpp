// Colour-balancing infos: creation and copies, the statistics handed over,
// the four surfaces, the table slots and the appliers of the block hook.
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pixel_types.hpp"
#include "radiometry_fixtures.hpp"
#include "radiometry_records_internal.hpp"
#include "surface_models.hpp"
#include "ymsx.h"

namespace sctest::radtest {
namespace {

CBInfo withMethod(int method, double cx = 0, double cy = 0) {
  return CBInfo(ymos_SetSurfaceMethod(nullptr, method, cx, cy, nullptr));
}

// The surface at (x, y): slot 4 on a one-pixel rectangle of 0 there.
double surfaceAt(const Ymos_CBInfo* info, uint32_t x, uint32_t y) {
  Rect r = f64Rect(1, 1, [](int, int) { return 0; });
  info->methodTable->applyBuffer(r.get(), x, y, 1, 1, info->methodTable->params, nullptr, nullptr);
  return px(r.get(), 0, 0);
}

TEST(ColourBalanceInfos, NewInfos) {
  CBInfo info = withMethod(YMOS_SURFACE_PARABOLIC);
  ASSERT_NE(info, nullptr);
  for (const Ymos_CBStats* s : {&info->layerStats, &info->intensityStats}) {
    EXPECT_EQ(s->size_x, 4);
    EXPECT_EQ(s->size_y, 4);
    EXPECT_EQ(s->t_count, 16);
    EXPECT_EQ(s->npts, 0);
    EXPECT_NE(s->x, nullptr);
  }
  EXPECT_NE(info->layerStats.x, info->intensityStats.x);
  EXPECT_EQ(info->useColorBalancing, 0);
  EXPECT_NE(info->filter, nullptr);
  EXPECT_EQ(surfaceAt(info.get(), 17, 3), 0);
  EXPECT_EQ(surfaceAt(withMethod(YMOS_SURFACE_EXPONENTIAL).get(), 17, 3), -1);
  // The parabolic and the conic model share their writer; the linear model
  // has no common-centre fit.
  EXPECT_EQ(info->methodTable->saveASCII, withMethod(YMOS_SURFACE_CONIC)->methodTable->saveASCII);
  EXPECT_EQ(withMethod(YMOS_SURFACE_LINEAR)->methodTable->autoCalcCC, nullptr);

  // A method out of range: an existing info keeps its model and parameters.
  info->methodTable->params[3] = 2.5;
  ymos_CBInfoUseColorBalancing(info.get(), 1, nullptr);
  Yerr_ErrorReport* e = nullptr;
  EXPECT_EQ(ymos_SetSurfaceMethod(info.get(), 4, 1, 1, &e), info.get());
  EXPECT_EQ(chainOf(e), "ymos_SetSurfaceMethod: Unknown surface method!");
  EXPECT_EQ(info->surfaceMethod, YMOS_SURFACE_PARABOLIC);
  EXPECT_EQ(info->methodTable->params[3], 2.5);
  EXPECT_EQ(info->useColorBalancing, 0);
  EXPECT_EQ(ymos_SetSurfaceMethod(nullptr, -1, 0, 0, &e), nullptr);
  EXPECT_EQ(chainOf(e), "ymos_SetSurfaceMethod: Unknown surface method!");
  // To the linear model: the centre is not kept.
  ASSERT_EQ(ymos_SetSurfaceMethod(info.get(), YMOS_SURFACE_LINEAR, 40, 50, nullptr), info.get());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(info->methodTable->params[i], 0);
  ASSERT_EQ(ymos_SetSurfaceMethod(info.get(), YMOS_SURFACE_CONIC, 40, 50, nullptr), info.get());
  EXPECT_EQ(info->methodTable->params[0], 40);
  EXPECT_EQ(info->methodTable->params[1], 50);
}

TEST(ColourBalanceInfos, SurfacesAtHandComputedPoints) {
  struct Case {
    const char* name;
    int method;
    std::vector<double> params;
    uint32_t x, y;
    double want;
  };
  // Blocks: parabolic/conic (cx, cy, offset, scale, ratio, mean), exponential
  // (cx, cy, offset, scale, constant, mean, ratio), linear (offset, sx, sy,
  // mean).
  const Case cases[] = {
      {"parabolic", YMOS_SURFACE_PARABOLIC, {10, 20, 5, 0.5, 2, 0}, 13, 24, 0.5 * (9 + 32) + 5},
      {"parabolic at the centre", YMOS_SURFACE_PARABOLIC, {10, 20, 5, 0.5, 2, 0}, 10, 20, 5},
      {"exponential",
       YMOS_SURFACE_EXPONENTIAL,
       {0, 0, -1, 0.25, 30, 0, 4},
       2,
       1,
       30 - std::exp(0.25 * (4 + 4) - 1)},
      {"linear", YMOS_SURFACE_LINEAR, {7, 0.5, -2, 0}, 10, 3, 7 + 5 - 6},
      {"conic", YMOS_SURFACE_CONIC, {1, 1, 3, 2, 1, 0}, 4, 5, 2 * 5 + 3},
      {"conic at the centre", YMOS_SURFACE_CONIC, {1, 1, 3, 2, 9, 0}, 1, 1, 3},
      {"conic with a ratio", YMOS_SURFACE_CONIC, {0, 0, 0, 1, 0.25, 0}, 0, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBInfo info = withMethod(c.method);
    for (size_t i = 0; i < c.params.size(); ++i) info->methodTable->params[i] = c.params[i];
    EXPECT_DOUBLE_EQ(surfaceAt(info.get(), c.x, c.y), c.want);
  }
  // Coordinates are integer sums, also beyond the range of int32.
  CBInfo linear = withMethod(YMOS_SURFACE_LINEAR);
  linear->methodTable->params[1] = 1;
  EXPECT_EQ(surfaceAt(linear.get(), 3000000000u, 0), 3000000000.0);
}

// The appliers walk a rectangle row by row with the row's term once per row;
// with a coordinate block they evaluate the formula at each pair.  Both stay
// within 1e-9 of each other.
TEST(ColourBalanceInfos, RowTermsMatchTheFormula) {
  const double blocks[4][7] = {{300, 200, 4, 1e-4, 1.7, 0, 0},
                               {300, 200, -2, -2e-5, 25, 0, 0.6},
                               {3, 0.01, -0.02, 0, 0, 0, 0},
                               {300, 200, 1, 0.05, 0.8, 0, 0}};
  const int w = 97, h = 61;
  const uint32_t x0 = 211, y0 = 143;
  sctest::Data coords(ygda_BaseDataCreate(2, w * h, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
  for (int r = 0, k = 0; r < h; ++r)
    for (int c = 0; c < w; ++c, ++k) {
      ygda_BaseDataSetElement(coords.get(), 0, k, x0 + c);
      ygda_BaseDataSetElement(coords.get(), 1, k, y0 + r);
    }
  for (int method = 0; method < 4; ++method) {
    SCOPED_TRACE(method);
    CBInfo info = withMethod(method);
    for (int i = 0; i < 7 && i < (method == 2 ? 4 : method == 1 ? 7 : 6); ++i)
      info->methodTable->params[i] = blocks[method][i];
    Rect rows = f64Rect(w, h, [](int c, int r) { return c + r; });
    Rect pairs = f64Rect(w, h, [](int c, int r) { return c + r; });
    const Ymos_SurfaceMethodTable* t = info->methodTable;
    t->applyOutsideMask(rows.get(), x0, y0, w, h, t->params, nullptr, nullptr);
    t->applyOutsideMask(pairs.get(), x0, y0, w, h, t->params, coords.get(), nullptr);
    double worst = 0, moved = 0;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        worst = std::max(worst, std::fabs(px(rows.get(), c, r) - px(pairs.get(), c, r)));
        moved = std::max(moved, std::fabs(px(rows.get(), c, r) - (c + r)));
      }
    EXPECT_LE(worst, 1e-9);
    EXPECT_GT(moved, 0.1);
  }
}

TEST(ColourBalanceInfos, CopiesShareLinksAndOwnTheirParts) {
  CBInfo src = withMethod(YMOS_SURFACE_EXPONENTIAL, 3, 4);
  src->methodTable->params[4] = 9;
  Data ignore = valueList({0});
  IDInfo dodging(ymos_IDInfoCreate(1, YGDA_U8, 1, 0));
  ymos_CBInfoSetIgnore(src.get(), ignore.get(), nullptr);
  ymos_CBInfoSetDodging(src.get(), dodging.get(), nullptr);
  sctest::XForm shift(yxfr_XFormCreateTranslation(5, 6, nullptr));
  ymos_CBInfoSetXForm(src.get(), shift.get(), nullptr);
  src->layerName = ystr_Duplicate(u"band 1");
  src->layerStats.npts = 2;
  src->layerStats.z[1] = 42;
  src->layerStatsValid = 1;
  ymos_CBInfoUseColorBalancing(src.get(), 1, nullptr);

  CBInfo copy(ymos_CBInfoCopy(src.get(), nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->surfaceMethod, YMOS_SURFACE_EXPONENTIAL);
  EXPECT_EQ(copy->methodTable->params[0], 3);
  EXPECT_EQ(copy->methodTable->params[4], 9);
  EXPECT_NE(copy->methodTable->params, src->methodTable->params);
  EXPECT_EQ(copy->ignore, ignore.get());
  EXPECT_EQ(copy->dodging, dodging.get());
  EXPECT_EQ(copy->useColorBalancing, 1);
  EXPECT_EQ(copy->layerStats.z[1], 42);
  EXPECT_EQ(copy->layerStats.t_count, 16);
  EXPECT_NE(copy->layerStats.z, src->layerStats.z);
  EXPECT_EQ(sctest::utf8(copy->layerName), "band 1");
  // Transform and filter data are equal but the copy's own, so that each
  // info frees what it holds.
  ASSERT_NE(copy->xform, nullptr);
  EXPECT_NE(copy->xform, src->xform);
  EXPECT_NE(copy->filter, nullptr);
  EXPECT_NE(copy->filter, src->filter);
  copy.reset();
  EXPECT_EQ(src->ignore, ignore.get());
  EXPECT_EQ(surfaceAt(src.get(), 0, 0), surfaceAt(src.get(), 0, 0));

  // A filter handed over replaces the one held.
  Ywaf_FilterData* f = ywaf_CreateFilterData(nullptr);
  ymos_CBInfoSetFilter(src.get(), f, nullptr);
  EXPECT_EQ(ymos_CBInfoGetFilter(src.get(), nullptr), f);
  ymos_CBInfoSetFilter(src.get(), f, nullptr);
  EXPECT_EQ(src->filter, f);

  // Statistics made invalid are not handed out, without a report.
  ymos_CBInfoInvalidateStats(src.get(), nullptr);
  Yerr_ErrorReport* e = nullptr;
  EXPECT_EQ(ymos_CBInfoGetStats(src.get(), &e), nullptr);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(ymos_CBInfoCopy(nullptr, &e), nullptr);
  EXPECT_EQ(chainOf(e), "ymos_CBInfoCopy: Invalid object!");
}

// Statistics handed over (a project file's): the info keeps arrays of
// t_count values of its own, so that a later sampling of t_count points fits,
// and frees those it was given; counts that do not describe their arrays
// are refused and the arrays freed all the same.
TEST(ColourBalanceInfos, StatisticsHandedOver) {
  auto handed = [](int32_t sx, int32_t sy, int32_t t, int32_t n) {
    Ymos_CBStats s{};
    s.size_x = sx;
    s.size_y = sy;
    s.t_count = t;
    s.npts = n;
    s.detailed = 1;
    const size_t len = n > 0 ? size_t(n) : 1;
    s.x = static_cast<double*>(ymsc_HeapCalloc(len, sizeof(double)));
    s.y = static_cast<double*>(ymsc_HeapCalloc(len, sizeof(double)));
    s.z = static_cast<double*>(ymsc_HeapCalloc(len, sizeof(double)));
    for (int i = 0; i < n; ++i) s.x[i] = i, s.y[i] = 2 * i, s.z[i] = 100 + i;
    return s;
  };
  CBInfo info = withMethod(YMOS_SURFACE_PARABOLIC);
  const int64_t live = ymsc_HeapLiveBlocks();
  Ymos_CBStats s = handed(3, 2, 6, 2);
  Yerr_ErrorReport* e = nullptr;
  ymos_CBInfoSetStats(info.get(), &s, &e);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(s.x, nullptr);
  EXPECT_EQ(ymsc_HeapLiveBlocks(), live) << "the arrays given and those held before are freed";
  const Ymos_CBStats* held = ymos_CBInfoGetStats(info.get(), nullptr);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->t_count, 6);
  EXPECT_EQ(held->npts, 2);
  EXPECT_EQ(held->detailed, 1);
  EXPECT_EQ(held->z[1], 101);
  EXPECT_EQ(ymsc_HeapBlockSize(held->z), 6 * sizeof(double));
  for (int i = 0; i < held->t_count; ++i) held->z[i] = i;  // a re-sample fills them all

  // Its own statistics handed back keep their points.
  Ymos_CBStats own = *held;
  ymos_CBInfoSetStats(info.get(), &own, &e);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(info->layerStats.npts, 2);
  EXPECT_EQ(info->layerStats.z[1], 1);

  struct Case {
    const char* name;
    int32_t sx, sy, t, n;
  };
  const Case refused[] = {
      {"no cells across", 0, 4, 0, 0},         {"negative rows", 4, -1, -4, 0},
      {"t_count not the product", 4, 4, 8, 2}, {"product beyond 32 bits", 65536, 65536, 0, 0},
      {"more points than cells", 2, 2, 4, 5},  {"negative points", 2, 2, 4, -1},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    Ymos_CBStats bad = handed(c.sx, c.sy, c.t, c.n);
    ymos_CBInfoSetStats(info.get(), &bad, &e);
    EXPECT_EQ(chainOf(e), "ymos_CBInfoSetStats: Invalid stat object!");
    EXPECT_EQ(ymsc_HeapLiveBlocks(), live) << "refused arrays are freed too";
    EXPECT_EQ(info->layerStats.t_count, 6);
  }
  ymos_CBInfoSetStats(info.get(), nullptr, &e);
  EXPECT_EQ(chainOf(e), "ymos_CBInfoSetStats: Invalid stat object!");
}

// Which pixels each rectangle slot leaves alone: slot 4 the ignore values,
// slot 5 the masked pixels (with no ignore test), slot 6 the unmasked ones and
// the ignore values.
TEST(ColourBalanceSlots, SkipRules) {
  CBInfo info = withMethod(YMOS_SURFACE_LINEAR);
  info->methodTable->params[0] = 10;  // S = 10 everywhere
  Data ignore = valueList({0, 7});
  const Ymos_SurfaceMethodTable* t = info->methodTable;
  // Pixels (value, mask byte): (0, 0) (0, 1) (5, 0) (5, 1).
  auto run = [&](int slot) {
    Rect r = f64Rect(4, 1, [](int c, int) { return c < 2 ? 0 : 5; });
    Rect mask = byteRect(4, 1, [](int c, int) { return c % 2; });
    if (slot == 4) t->applyBuffer(r.get(), 0, 0, 4, 1, t->params, nullptr, ignore.get());
    if (slot == 5) t->applyOutsideMask(r.get(), 0, 0, 4, 1, t->params, nullptr, mask.get());
    if (slot == 6)
      t->applyInMask(r.get(), 0, 0, 4, 1, t->params, nullptr, ignore.get(), mask.get());
    return std::vector<double>{px(r.get(), 0, 0), px(r.get(), 1, 0), px(r.get(), 2, 0),
                               px(r.get(), 3, 0)};
  };
  EXPECT_EQ(run(4), (std::vector<double>{0, 0, 15, 15}));
  EXPECT_EQ(run(5), (std::vector<double>{10, 0, 15, 5}));
  EXPECT_EQ(run(6), (std::vector<double>{0, 0, 5, 15}));
}

// Slot 3 balances a whole layer: with scale 2 a 100 x 60 layer has its
// upper-left 50 x 30 pixels processed, pixel (c, r) at S(2c, 2r).
TEST(ColourBalanceSlots, WholeLayerWithScale) {
  TempDir dir;
  const std::string src = writeImage(
      dir.file("src.tif"), 100, 60, 1, [](int, int c, int r) { return c + 1000 * r; },
      scenegen::PixelType::F32);
  sctest::Layer source(
      yimg_LayerOpen(sctest::wide(src + "(:Layer_1)").c_str(), yint_GetInit(), nullptr, 0));
  Names names(ystr_StringListCreate(0));
  ystr_StringListAppend(names.get(), sctest::wide(dir.file("dst.tif") + "(:Layer_1)").c_str());
  sctest::Stack dest(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, YGDA_F64, 100, 60,
                                           yint_GetInit(), nullptr, 0));
  ASSERT_NE(source, nullptr);
  ASSERT_NE(dest, nullptr);
  CBInfo info = withMethod(YMOS_SURFACE_LINEAR);
  info->methodTable->params[1] = 1;  // S = x + 0.5 y
  info->methodTable->params[2] = 0.5;
  Ymet_MeterInfo* meter = ymet_MeterInfoCreate(nullptr, u"balance", nullptr, nullptr);
  sctest::Owner<Ymet_MeterInfo, ymet_MeterInfoDelete> meterOwner(meter);
  Data ignore = valueList({3});
  Yerr_ErrorReport* e = nullptr;
  ASSERT_EQ(
      info->methodTable->applyParams(info->methodTable->params, 2, source.get(), dest->layers[0],
                                     nullptr, nullptr, ignore.get(), meter, &e),
      0)
      << chainOf(e);
  EXPECT_GT(meter->printCount, 1) << "the meter is set to 0, then after each block";
  Rect out = f64Rect(100, 60, [](int, int) { return -1; });
  ASSERT_EQ(yimg_LayerRead(dest->layers[0], 0, 0, 100, 60, out.get(), nullptr), 0);
  EXPECT_EQ(px(out.get(), 10, 4), 10 + 4000 + 20 + 4);
  EXPECT_EQ(px(out.get(), 49, 29), 49 + 29000 + 98 + 29);
  EXPECT_EQ(px(out.get(), 3, 0), 3) << "an ignore value is left as it is";
  EXPECT_EQ(px(out.get(), 50, 0), 0) << "outside the processed extent nothing is written";
  EXPECT_EQ(px(out.get(), 0, 30), 0);
}

// The surface as the whole-layer applier has always evaluated it at a
// pixel: the model's row term of y, then its value at x in that row.
template <typename S>
double rowWise(const double* p, double x, double y) {
  const S m(p);
  return m.at(x, m.rowTerm(y));
}
double slotThreeSurface(int method, const double* p, double x, double y) {
  switch (method) {
    case YMOS_SURFACE_PARABOLIC:
      return rowWise<sc::rad::Parabolic>(p, x, y);
    case YMOS_SURFACE_EXPONENTIAL:
      return rowWise<sc::rad::Exponential>(p, x, y);
    case YMOS_SURFACE_LINEAR:
      return rowWise<sc::rad::Linear>(p, x, y);
    default:
      return rowWise<sc::rad::Conic>(p, x, y);
  }
}

// Slot 3 against the formula pixel by pixel, v + S(c * s, r * s) as the
// model's value at a point: every model, scales that do and do not divide the
// layer, blocks cut at the layer's edges, pixel values at the edges of the
// conversion into the destination's type (NaN, negatives, beyond 255,
// halves), with and without an ignore list.
TEST(ColourBalanceSlots, WholeLayerMatchesTheFormulaPixelByPixel) {
  TempDir dir;
  constexpr int kW = 333, kH = 300;
  const double edges[] = {std::nan(""), -3.5, -0.5, 0.5, 2.5, 254.5, 255.5, 300, 1e9};
  auto value = [&](int, int c, int r) {
    return (c + r) % 7 == 0 ? edges[(c * 3 + r) % 9] : 0.37 * c - 0.21 * r + 0.5;
  };
  for (int kind : {0, 1, 2}) {  // tiled, striped, tiled and resampled
    const bool tiled = kind != 1;
    const std::string src = dir.file(tiled ? "tiled.tif" : "strips.tif");
    std::string error;
    ASSERT_TRUE(scenegen::writeImage(src, kW, kH, 1, scenegen::PixelType::F32, std::nullopt, 0,
                                     value, std::nullopt, error, tiled))
        << error;
    sctest::Layer source(
        yimg_LayerOpen(sctest::wide(src + "(:Layer_1)").c_str(), yint_GetInit(), nullptr, 0));
    ASSERT_NE(source, nullptr);
    if (kind == 2) {
      // Read through a transform, the source is balanced from doubles in strips.
      sctest::XForm shift(yxfr_XFormCreateAffine(1, 0, 0.25, 0, 1, -0.5, nullptr));
      ASSERT_EQ(yimg_LayerChangeOptions(source.get(), nullptr, YIMG_OPT_RESAMPLE, shift.get(),
                                        u"Bilinear Interpolation", 0),
                0);
    }
    Rect in = f64Rect(kW, kH, [](int, int) { return 0; });
    ASSERT_EQ(yimg_LayerRead(source.get(), 0, 0, kW, kH, in.get(), nullptr), 0);
    for (int method : {YMOS_SURFACE_PARABOLIC, YMOS_SURFACE_EXPONENTIAL, YMOS_SURFACE_LINEAR,
                       YMOS_SURFACE_CONIC})
      for (double scale : {1.0, 1.3, 0.7})
        for (bool withIgnore : {false, true})
          for (int type : {YGDA_F64, YGDA_U8, YGDA_S16}) {
            SCOPED_TRACE(testing::Message()
                         << "tiled " << tiled << " method " << method << " scale " << scale
                         << " ignore " << withIgnore << " type " << type);
            CBInfo info = withMethod(method, 120.25, 80.5);
            double* p = info->methodTable->params;
            if (method == YMOS_SURFACE_LINEAR) {
              p[0] = 3.3, p[1] = 0.0625, p[2] = -0.1;
            } else if (method == YMOS_SURFACE_EXPONENTIAL) {
              p[2] = -3, p[3] = -1e-4, p[4] = 20, p[6] = 1.2;
            } else {
              p[2] = -20.5, p[3] = method == YMOS_SURFACE_CONIC ? 0.3 : 4e-3, p[4] = 1.2;
            }
            Data ignore = valueList({0.5, 300});
            Names names(ystr_StringListCreate(0));
            const std::string out = dir.file("out.tif");
            ystr_StringListAppend(names.get(), sctest::wide(out + "(:Layer_1)").c_str());
            sctest::Stack dest(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, type, kW,
                                                     kH, yint_GetInit(), nullptr, 0));
            ASSERT_NE(dest, nullptr);
            Yerr_ErrorReport* e = nullptr;
            ASSERT_EQ(p == nullptr ? -1
                                   : info->methodTable->applyParams(
                                         p, scale, source.get(), dest->layers[0], nullptr, nullptr,
                                         withIgnore ? ignore.get() : nullptr, nullptr, &e),
                      0)
                << chainOf(e);
            Rect got(yimg_PixelRectCreate(kW, kH, type, nullptr));
            ASSERT_EQ(yimg_LayerRead(dest->layers[0], 0, 0, kW, kH, got.get(), nullptr), 0);
            // The pixel-by-pixel form, from the model's value at a point.
            const int32_t ncols = static_cast<int32_t>(std::trunc(kW / scale));
            const int32_t nrows = static_cast<int32_t>(std::trunc(kH / scale));
            int wrong = 0;
            for (int r = 0; r < kH; ++r)
              for (int c = 0; c < kW; ++c) {
                const double v = px(in.get(), c, r);
                double want = 0;
                if (c < ncols && r < nrows) {
                  const bool skip = withIgnore && (v == 0.5 || v == 300);
                  want = skip ? v : v + slotThreeSurface(method, p, c * scale, r * scale);
                }
                unsigned char wantBytes[16] = {}, gotBytes[16] = {};
                sc::pxm::writeFromDouble(want, wantBytes, type);
                const int size = sc::pxm::typeSize(type);
                std::memcpy(gotBytes, static_cast<char*>(got->data) + r * got->rowStride + c * size,
                            static_cast<size_t>(size));
                if (std::memcmp(wantBytes, gotBytes, static_cast<size_t>(size)) != 0 &&
                    !(std::isnan(want) && type == YGDA_F64 &&
                      std::isnan(*reinterpret_cast<double*>(gotBytes))) &&
                    wrong++ < 3)
                  ADD_FAILURE() << "pixel (" << c << ", " << r << ") from " << v << ": want "
                                << want;
              }
            EXPECT_EQ(wrong, 0);
          }
  }
}

// Slots 7 and 8: the record values in their order, and the reader's
// messages, each value stored as soon as it is parsed.
TEST(ColourBalanceSlots, ParameterRecords) {
  TempDir dir;
  const std::string path = dir.file("cb.txt");
  struct Case {
    int method;
    std::vector<double> params;
    const char* written;
  };
  const Case cases[] = {
      {YMOS_SURFACE_PARABOLIC, {10, 20, 5, 0.5, 2, 99}, " 5 0.5 10 20 2"},
      {YMOS_SURFACE_EXPONENTIAL, {1, 2, 3, 4, 5, 99, 7}, " 3 4 1 2 7 5"},
      {YMOS_SURFACE_LINEAR, {1.0 / 3, 2, 3, 99}, " 0.3333333333333333 2 3"},
      {YMOS_SURFACE_CONIC, {1, 2, 3, 4, 5, 99}, " 3 4 1 2 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    CBInfo info = withMethod(c.method);
    for (size_t i = 0; i < c.params.size(); ++i) info->methodTable->params[i] = c.params[i];
    sctest::File f(yfio_Open(sctest::wide(path).c_str(), u"w", nullptr));
    ASSERT_EQ(info->methodTable->saveASCII(f.get(), info->methodTable->params, nullptr), 0);
    f.reset();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), c.written);
    CBInfo back = withMethod(c.method);
    sctest::File g(yfio_Open(sctest::wide(path).c_str(), u"r", nullptr));
    int32_t index = 0;
    ASSERT_EQ(back->methodTable->loadASCII(g.get(), &index, 0, nullptr, back->methodTable->params,
                                           nullptr),
              0);
    for (size_t i = 0; i + 1 < c.params.size(); ++i)
      if (!(c.method == YMOS_SURFACE_EXPONENTIAL && i == 5)) {
        EXPECT_EQ(back->methodTable->params[i], c.params[i]) << i;
      }
  }
  // From an argument vector: a token with letters after its number stops the
  // reader after the number is stored.
  struct Bad {
    int method;
    std::vector<std::u16string> tokens;
    int field;
    double stored;
    const char* message;
  };
  const Bad bad[] = {
      {YMOS_SURFACE_PARABOLIC, {u"12abc"}, 2, 12, "Expected offset after parabolic!"},
      {YMOS_SURFACE_EXPONENTIAL,
       {u"1", u"2", u"3", u"4", u"5"},
       6,
       5,
       "Expected constant after axis ratio!"},
      {YMOS_SURFACE_LINEAR, {u"1", u"x"}, 1, 0, "Expected scale x after offset!"},
      {YMOS_SURFACE_CONIC, {u"1", u"2", u"3"}, 0, 3, "Expected center y after center x!"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    CBInfo info = withMethod(b.method);
    std::vector<Ytxt_Text*> argv;
    for (const auto& t : b.tokens) argv.push_back(const_cast<Ytxt_Text*>(t.c_str()));
    int32_t index = 0;
    Yerr_ErrorReport* e = nullptr;
    EXPECT_EQ(info->methodTable->loadASCII(nullptr, &index, static_cast<int32_t>(argv.size()),
                                           argv.data(), info->methodTable->params, &e),
              -1);
    EXPECT_EQ(sctest::message(Report(e).get()), b.message);
    EXPECT_EQ(info->methodTable->params[b.field], b.stored);
  }
}

// The block hook's balancing: bands with a rectangle and an info that is on,
// at the coordinates of the first transform met; a coordinate block that
// cannot be made is reported and changes no band.
TEST(ColourBalanceAppliers, BlockHook) {
  CBInfo a = withMethod(YMOS_SURFACE_LINEAR);
  a->methodTable->params[1] = 1;  // S = x
  CBInfo b(ymos_CBInfoCopy(a.get(), nullptr));
  CBInfo off(ymos_CBInfoCopy(a.get(), nullptr));
  for (Ymos_CBInfo* i : {a.get(), b.get()}) ymos_CBInfoUseColorBalancing(i, 1, nullptr);
  Rect r0 = f64Rect(4, 2, [](int, int) { return 0; });
  Rect r1 = f64Rect(4, 2, [](int, int) { return 0; });
  Rect r2 = f64Rect(4, 2, [](int, int) { return 0; });
  Rect mask = byteRect(4, 2, [](int c, int r) { return c == 1 && r == 1; });
  std::vector<Ymos_CBInfo*> infos = {a.get(), nullptr, b.get(), off.get()};
  StackView stack({r0.get(), r1.get(), nullptr, r2.get()});
  Yerr_ErrorReport* e = nullptr;
  ymos_ApplyColorBalancingToOriginalFilePixels(10, 5, 4, 2, &stack.stack, infos.data(), mask.get(),
                                               &e);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(px(r0.get(), 3, 0), 13);
  EXPECT_EQ(px(r0.get(), 1, 1), 0) << "masked";
  EXPECT_EQ(px(r1.get(), 3, 0), 0) << "no info";
  EXPECT_EQ(px(r2.get(), 3, 0), 0) << "balancing off";

  // Through transforms: one coordinate block, made with the first transform
  // met (x + 100), serves every band of the image.
  sctest::XForm shift(yxfr_XFormCreateTranslation(100, 0, nullptr));
  sctest::XForm other(yxfr_XFormCreateTranslation(200, 0, nullptr));
  ymos_CBInfoSetXForm(a.get(), shift.get(), nullptr);
  ymos_CBInfoSetXForm(b.get(), other.get(), nullptr);
  StackView again({r0.get(), nullptr, r1.get()});
  std::vector<Ymos_CBInfo*> two = {a.get(), nullptr, b.get()};
  ymos_ApplyColorBalancingToOriginalFilePixels(10, 5, 4, 2, &again.stack, two.data(), nullptr, &e);
  EXPECT_EQ(px(r0.get(), 3, 0), 13 + 113);
  EXPECT_EQ(px(r1.get(), 3, 0), 113);

  // The coordinate block cannot be made: a report, no band changed.
  ymsc_TestFailAfter(1);
  ymos_ApplyColorBalancingToOriginalFilePixels(10, 5, 4, 2, &again.stack, two.data(), nullptr, &e);
  ymsc_TestFailAfter(0);
  EXPECT_EQ(sctest::message(Report(e).get()), "Couldn't create the coordinate block!");
  EXPECT_EQ(px(r0.get(), 3, 0), 13 + 113);
  EXPECT_EQ(px(r1.get(), 3, 0), 113);

  // The layer applier the same way, with the ignore values.
  Data ignore = valueList({113});
  ymos_CBInfoSetIgnore(a.get(), ignore.get(), nullptr);
  ymsc_TestFailAfter(1);
  ymos_LayerApplyColorBalance(nullptr, 10, 5, 4, 2, r1.get(), a.get(), nullptr, nullptr, &e);
  ymsc_TestFailAfter(0);
  EXPECT_EQ(sctest::message(Report(e).get()), "Couldn't create the coordinate block!");
  ymos_LayerApplyColorBalance(nullptr, 10, 5, 4, 2, r1.get(), a.get(), nullptr, nullptr, &e);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(px(r1.get(), 3, 0), 113) << "an ignore value";
  EXPECT_EQ(px(r1.get(), 2, 0), 112 + 112);
  // At plain pixel coordinates, the transform not used.
  ymos_PixelRectApplyColorBalance(nullptr, 10, 5, 4, 2, nullptr, r1.get(), a.get(), &e);
  EXPECT_EQ(px(r1.get(), 2, 0), 112 + 112 + 12);
}

}  // namespace
}  // namespace sctest::radtest
