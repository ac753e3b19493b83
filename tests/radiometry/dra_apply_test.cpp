// Dynamic range adjustment of rectangles: the piece rule, the transfer,
// bands moved together, the grey limits kept off the ignore values, masks,
// rectangles at and beyond the image's edges, and the readers that dodge.
#include <cfloat>
#include <cmath>
#include <random>

#include "radiometry_fixtures.hpp"

namespace sctest::radtest {
namespace {

// Dodges rectangles through the exported entry point (bands apart unless
// the info says otherwise); the report chain.
std::string dodge(Ymos_IDInfo* info, uint32_t x0, uint32_t y0, std::vector<Yimg_PixelRect*> rects,
                  std::vector<int32_t> bands, const Yimg_PixelRect* area = nullptr) {
  StackView view(std::move(rects));
  Yerr_ErrorReport* e = nullptr;
  applyDRAtoBuffer(info, x0, y0, static_cast<uint32_t>(view.rects[0]->columns),
                   static_cast<uint32_t>(view.rects[0]->rows), &view.stack, bands.data(), area, &e);
  return chainOf(e);
}

// Two cells of 100 x 100 whose new means are 100 and 140, every local mean
// 100: the new mean is interpolated from the cell centres (columns 50 and
// 150) and stepped linearly in the rectangle's pixels from the corners of
// each piece, so a result depends on where a rectangle starts and ends.
TEST(DodgingPieces, CornerValuesSteppedAcrossEachPiece) {
  IDInfo info = handInfo(1, 200, 100, 2, 1, 100, 100, [](int, int i, int) {
    return Cell{.mean = 100, .std = 0, .newMean = i == 0 ? 100.0 : 140.0};
  });
  Rect whole = f64Rect(200, 100, [](int, int) { return 100; });
  ASSERT_EQ(dodge(info.get(), 0, 0, {whole.get()}, {0}), "");
  for (int row : {0, 57, 99}) {
    SCOPED_TRACE(row);
    EXPECT_DOUBLE_EQ(px(whole.get(), 0, row), 100);
    EXPECT_DOUBLE_EQ(px(whole.get(), 50, row), 110);
    EXPECT_DOUBLE_EQ(px(whole.get(), 100, row), 120);
    EXPECT_DOUBLE_EQ(px(whole.get(), 150, row), 130);
    EXPECT_DOUBLE_EQ(px(whole.get(), 199, row), 139.8);
  }
  // A block of 50 columns ends at column 50, where the interpolation still
  // gives the first cell's value: every pixel stays 100.
  Rect left = f64Rect(50, 100, [](int, int) { return 100; });
  ASSERT_EQ(dodge(info.get(), 0, 0, {left.get()}, {0}), "");
  for (int c : {0, 25, 49}) EXPECT_DOUBLE_EQ(px(left.get(), c, 40), 100);
  // The same pixels in a block of their own, from column 100 on.
  Rect right = f64Rect(100, 100, [](int, int) { return 100; });
  ASSERT_EQ(dodge(info.get(), 100, 0, {right.get()}, {0}), "");
  EXPECT_DOUBLE_EQ(px(right.get(), 50, 0), 130);
  EXPECT_DOUBLE_EQ(px(right.get(), 99, 0), 139.8);
}

TEST(DodgingPieces, Transfer) {
  IDInfo info = handInfo(1, 10, 10, 1, 1, 10, 10, [](int, int, int) {
    return Cell{.mean = 100, .newMean = 120, .botGain = 0.5, .topGain = 2};
  });
  struct Case {
    double value, dodged;
  };
  // At the local mean the upper gain applies (and gives the new mean).
  const Case cases[] = {{100, 120}, {90, 115}, {110, 140}, {200, 255}, {-300, 0}};
  for (const Case& c : cases) {
    Rect r = f64Rect(10, 10, [&](int, int) { return c.value; });
    ASSERT_EQ(dodge(info.get(), 0, 0, {r.get()}, {0}), "");
    EXPECT_DOUBLE_EQ(px(r.get(), 3, 3), c.dodged) << c.value;
  }
  // A pixel that is not a number stays one (in the vector loops too).
  Rect r = f64Rect(10, 10, [](int c, int) { return c == 5 ? NAN : 100.0; });
  ASSERT_EQ(dodge(info.get(), 0, 0, {r.get()}, {0}), "");
  EXPECT_TRUE(std::isnan(px(r.get(), 5, 2)));
  EXPECT_DOUBLE_EQ(px(r.get(), 4, 2), 120);
}

// Bands dodged together move by the amount their average moves under the
// first band's transfer.
TEST(DodgingPieces, BandsTogether) {
  TempDir dir;
  const std::string path =
      writeImage(dir.file("rgb.tif"), 10, 10, 3, [](int b, int, int) { return 10.0 + 10 * b; });
  IDInfo info = handInfo(
      3, 10, 10, 1, 1, 10, 10,
      [](int b, int, int) { return Cell{.mean = b == 0 ? 20.0 : 999.0, .newMean = 26}; }, 0, 255,
      YGDA_U8, 0);
  std::vector<Rect> rgb;
  for (int b = 0; b < 3; ++b)
    rgb.push_back(f64Rect(10, 10, [b](int, int) { return 10.0 + 10 * b; }));
  ASSERT_EQ(dodge(info.get(), 0, 0, {rgb[0].get(), rgb[1].get(), rgb[2].get()}, {0, 1, 2}), "");
  EXPECT_DOUBLE_EQ(px(rgb[0].get(), 4, 4), 16);
  EXPECT_DOUBLE_EQ(px(rgb[1].get(), 4, 4), 26);
  EXPECT_DOUBLE_EQ(px(rgb[2].get(), 4, 4), 36);

  // A block of one band: the others are read from the image again.
  Rect green = f64Rect(10, 10, [](int, int) { return 20.0; });
  info->fileName = ystr_Duplicate(sctest::wide(path).c_str());
  std::vector<Yimg_PixelRect*> entries = {nullptr, green.get(), nullptr};
  StackView block(entries);
  Yerr_ErrorReport* e = nullptr;
  ASSERT_EQ(
      ymos_ApplyDodgingToOriginalFilePixels(0, 0, 10, 10, &block.stack, info.get(), nullptr, &e), 0)
      << chainOf(e);
  EXPECT_DOUBLE_EQ(px(green.get(), 9, 9), 26);

  // When the image cannot be read again the block fails and keeps its pixels.
  ymsc_HeapFree(info->fileName);
  info->fileName = ystr_Duplicate(u"/nonexistent/rgb.tif");
  Rect blue = f64Rect(10, 10, [](int, int) { return 30.0; });
  entries = {nullptr, nullptr, blue.get()};
  StackView again(entries);
  EXPECT_EQ(
      ymos_ApplyDodgingToOriginalFilePixels(0, 0, 10, 10, &again.stack, info.get(), nullptr, &e),
      -1);
  EXPECT_EQ(sctest::message(Report(e).get()), "applyDRAInternal failed!");
  EXPECT_DOUBLE_EQ(px(blue.get(), 0, 0), 30);
}

// The first band's grey limits are moved off the ignore values to the next
// value the image's pixel type can hold, so that no dodged pixel becomes an
// ignore value (the f32 minimum moved by 1.0 would stay where it is).
TEST(DodgingPieces, GreyLimitsLeaveTheIgnoreValues) {
  const float f32Low = std::nextafter(-FLT_MAX, 0.0f);
  const float f32High = std::nextafter(FLT_MAX, 0.0f);
  struct Case {
    const char* name;
    int type;
    std::vector<double> ignore;
    double lo, hi, newMean;
    double wantLo, wantHi;
  };
  const Case cases[] = {
      {"u8 {0}", YGDA_U8, {0}, 0, 255, -50, 1, 255},
      {"u8 {0, 1}", YGDA_U8, {1, 0}, 0, 255, -50, 2, 255},
      {"u8 {255}", YGDA_U8, {255}, 0, 255, 900, 0, 254},
      {"f32 minimum", YGDA_F32, {-FLT_MAX}, -FLT_MAX, FLT_MAX, -FLT_MAX, f32Low, FLT_MAX},
      {"f32 maximum", YGDA_F32, {FLT_MAX}, -FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, f32High},
      {"f64 minimum",
       YGDA_F64,
       {-DBL_MAX},
       -DBL_MAX,
       DBL_MAX,
       -DBL_MAX,
       std::nextafter(-DBL_MAX, 0.0),
       DBL_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDInfo info = handInfo(
        2, 10, 10, 1, 1, 10, 10,
        [&](int, int, int) { return Cell{.mean = 0, .newMean = c.newMean}; }, c.lo, c.hi, c.type);
    sctest::Data ignore(ygda_BaseDataCreate(static_cast<int32_t>(c.ignore.size()), 1, YGDA_F64,
                                            YGDA_OBJECT_TABLE, 0, nullptr));
    for (size_t i = 0; i < c.ignore.size(); ++i)
      ygda_BaseDataSetElement(ignore.get(), static_cast<int32_t>(i), 0, c.ignore[i]);
    ymos_IDInfoSetIgnore(info.get(), ignore.get(), nullptr);
    Rect r0 = f64Rect(10, 10, [](int, int) { return 0; });
    Rect r1 = f64Rect(10, 10, [](int, int) { return 0; });
    ASSERT_EQ(dodge(info.get(), 0, 0, {r0.get(), r1.get()}, {0, 1}), "");
    EXPECT_EQ(info->minGrey[0], c.wantLo);
    EXPECT_EQ(info->maxGrey[0], c.wantHi);
    EXPECT_EQ(info->minGrey[1], c.lo) << "only the first band's limits move";
    const double v = px(r0.get(), 5, 5);
    EXPECT_EQ(
        v, c.newMean < 0 || c.newMean == -FLT_MAX || c.newMean == -DBL_MAX ? c.wantLo : c.wantHi);
    for (double x : c.ignore) EXPECT_NE(v, x);
    if (c.type == YGDA_F32) {
      EXPECT_NE(static_cast<float>(v), static_cast<float>(c.ignore[0]));
    }
  }
}

// A masked pixel keeps its value, and the pixels after it in the row are
// dodged exactly as if it had not been masked.
TEST(DodgingPieces, MaskedPixelsStillAdvanceTheRunningValues) {
  IDInfo info = handInfo(1, 200, 10, 2, 1, 100, 10, [](int, int i, int) {
    return Cell{.mean = 100, .std = 0, .newMean = i == 0 ? 100.0 : 140.0};
  });
  Rect plain = f64Rect(200, 10, [](int, int) { return 100; });
  ASSERT_EQ(dodge(info.get(), 0, 0, {plain.get()}, {0}), "");

  Rect masked = f64Rect(200, 10, [](int, int) { return 100; });
  Rect nullMask = byteRect(200, 10, [](int c, int r) { return c == 60 && r == 2; });
  std::vector<Yimg_PixelRect*> entries = {masked.get()};
  StackView view(entries);
  ASSERT_EQ(ymos_ApplyDodgingToOriginalFilePixels(0, 0, 200, 10, &view.stack, info.get(),
                                                  nullMask.get(), nullptr),
            0);
  Rect area = f64Rect(200, 10, [](int, int) { return 100; });
  Rect areaMask = byteRect(200, 10, [](int c, int r) { return !(c == 60 && r == 2); });
  ASSERT_EQ(dodge(info.get(), 0, 0, {area.get()}, {0}, areaMask.get()), "");
  for (const Rect* r : {&masked, &area}) {
    EXPECT_EQ(px(r->get(), 60, 2), 100);
    for (int c = 0; c < 200; ++c)
      if (c != 60) {
        ASSERT_EQ(px(r->get(), c, 2), px(plain.get(), c, 2)) << c;
      }
  }
}

// Rectangles at and beyond the image's edges, and parts of a rectangle far
// outside the active area, which take the values of the nearest edge cells.
TEST(DodgingPieces, EdgesOfTheImageAndOfTheActiveArea) {
  auto cells = [](int, int i, int) {
    return Cell{.mean = 100, .std = 0, .newMean = 100.0 + 40 * i};
  };
  IDInfo info = handInfo(1, 200, 100, 2, 1, 100, 100, cells);
  struct Case {
    uint32_t x0, y0;
    double want;  // at the rectangle's first pixel
  };
  const Case cases[] = {{199, 0, 140}, {0, 99, 100}, {200, 0, 100}, {0, 100, 100}};
  for (const Case& c : cases) {
    Rect r = f64Rect(4, 4, [](int, int) { return 100; });
    ASSERT_EQ(dodge(info.get(), c.x0, c.y0, {r.get()}, {0}), "");
    EXPECT_DOUBLE_EQ(px(r.get(), 0, 0), c.want) << c.x0 << ", " << c.y0;
  }
  // An active area from column 300 of a 600-wide image: the rectangle's
  // columns 0 to 299 lie three cells left of it and get the first cell's
  // values, like the columns just before it.
  IDInfo inner = handInfo(1, 600, 100, 2, 1, 100, 100, cells);
  inner->activeXInit = 300;
  inner->activeWidth = 200;
  Rect r = f64Rect(600, 10, [](int, int) { return 100; });
  ASSERT_EQ(dodge(inner.get(), 0, 0, {r.get()}, {0}), "");
  for (int c : {0, 150, 299, 300}) EXPECT_DOUBLE_EQ(px(r.get(), c, 0), 100) << c;
  EXPECT_DOUBLE_EQ(px(r.get(), 350, 0), 110);
  EXPECT_DOUBLE_EQ(px(r.get(), 450, 0), 130);
  for (int c : {500, 599}) EXPECT_DOUBLE_EQ(px(r.get(), c, 0), 140) << c;
}

// The dodging loops step the corner values by index (a multiply-add per
// pixel) instead of the running additions of the plain description; the
// two stay within 1e-9.  The reference here walks the description literally,
// through a translating transform as well as without one.
TEST(DodgingPieces, SteppedLoopsMatchTheRunningValues) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  const int nx = 4, ny = 3, tx = 37, ty = 41;
  IDInfo info = handInfo(2, nx * tx + 5, ny * ty + 3, nx, ny, tx, ty, [&](int, int, int) {
    return Cell{.mean = 60 + 80 * u(rng),
                .newMean = 60 + 80 * u(rng),
                .botGain = 0.8 + 0.5 * u(rng),
                .topGain = 0.8 + 0.5 * u(rng),
                .status = u(rng) > 0.15};
  });
  const int W = info->layerwidth, H = info->layerheight;
  const int x0 = 13, y0 = 22, w = 120, h = 90;

  // The grids at an image position, by the rules written out.
  auto grid = [&](int b, long row, long col, double out[4]) {
    row = std::clamp<long>(row, 0, H - 1), col = std::clamp<long>(col, 0, W - 1);
    const double fx = double(col - tx / 2) / tx, fy = double(row - ty / 2) / ty;
    const double fix = std::floor(fx), fiy = std::floor(fy);
    const long ix = long(fix), iy = long(fiy);
    const double wx = fx - fix, wy = fy - fiy;
    long base = iy * nx + ix, tl = base, tr = base + 1, bl = base + nx, br = base + nx + 1;
    if (iy < 0) tl = base + nx, tr = base + nx + 1;
    if (iy >= ny - 1) bl = tl, br = tr;
    if (iy > ny - 1) tl -= nx, tr -= nx, bl -= nx, br -= nx;
    if (ix < 0) tl += 1, bl += 1;
    if (ix >= nx - 1) tr = tl, br = bl;
    if (ix > nx - 1) tl -= 1, tr -= 1, bl -= 1, br -= 1;
    const uint32_t* s = info->gridStatus;
    if (!s[tl] && !s[tr] && !s[bl] && !s[br]) return false;
    if (s[tl] && !s[tr]) tr = tl;
    if (s[tr] && !s[tl]) tl = tr;
    if (s[bl] && !s[br]) br = bl;
    if (s[br] && !s[bl]) bl = br;
    const bool top = s[tl] || s[tr], bottom = s[bl] || s[br];
    if (top && !bottom) bl = tl, br = tr;
    if (bottom && !top) tl = bl, tr = br;
    double* g[4] = {info->meanGrid[b], info->newMeanGrid[b], info->botGainGrid[b],
                    info->topGainGrid[b]};
    for (int q = 0; q < 4; ++q) {
      const double t = g[q][tl] + (g[q][tr] - g[q][tl]) * wx;
      const double d = g[q][bl] + (g[q][br] - g[q][bl]) * wx;
      out[q] = t + (d - t) * wy;
    }
    return true;
  };
  auto pixel = [](int b, int c, int r) { return 40.0 + ((c * 7 + r * 3 + b * 11) % 150); };
  std::vector<double> want(size_t(2) * w * h);
  for (int b = 0; b < 2; ++b)
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) want[(size_t(b) * h + r) * w + c] = pixel(b, c, r);
  // The cells the rectangle meets, as the description counts them.
  const int firstRow = y0 / ty, endRow = (y0 + h - 1 + ty) / ty;
  const int firstCol = x0 / tx, endCol = (x0 + w - 1 + tx) / tx;
  for (int j = firstRow; j < endRow; ++j)
    for (int i = firstCol; i < endCol; ++i) {
      const int r0 = std::clamp(j * ty, y0, y0 + h - 1), r1 = std::clamp((j + 1) * ty, y0, y0 + h);
      const int c0 = std::clamp(i * tx, x0, x0 + w - 1), c1 = std::clamp((i + 1) * tx, x0, x0 + w);
      if (r1 <= r0 || c1 <= c0) continue;
      for (int b = 0; b < 2; ++b) {
        double A[4], B[4], C[4], D[4];
        if (!grid(b, r0, c0, A) || !(grid(b, r0, c1, B) || grid(b, r0, c1 - 1, B)) ||
            !(grid(b, r1, c0, C) || grid(b, r1 - 1, c0, C)) ||
            !(grid(b, r1, c1, D) || grid(b, r1 - 1, c1 - 1, D)))
          continue;
        double left[4], right[4], run[4], step[4];
        for (int q = 0; q < 4; ++q) left[q] = A[q], right[q] = B[q];
        for (int r = r0; r < r1; ++r) {
          for (int q = 0; q < 4; ++q) step[q] = (right[q] - left[q]) / (c1 - c0), run[q] = left[q];
          for (int c = c0; c < c1; ++c) {
            double& v = want[(size_t(b) * h + (r - y0)) * w + (c - x0)];
            const double g = v < run[0] ? run[2] : run[3];
            v = std::clamp(run[1] + (v - run[0]) * g, 0.0, 255.0);
            for (int q = 0; q < 4; ++q) run[q] += step[q];
          }
          for (int q = 0; q < 4; ++q)
            left[q] += (C[q] - A[q]) / (r1 - r0), right[q] += (D[q] - B[q]) / (r1 - r0);
        }
      }
    }

  for (bool transformed : {false, true}) {
    SCOPED_TRACE(transformed ? "through a transform" : "plain");
    // Through a translation the rectangle at (0, 0) lands where the plain
    // one at (x0, y0) lies.
    sctest::XForm shift(yxfr_XFormCreateTranslation(x0, y0, nullptr));
    ymos_IDInfoSetXForm(info.get(), transformed ? shift.get() : nullptr, nullptr, nullptr);
    std::vector<Rect> rects;
    for (int b = 0; b < 2; ++b)
      rects.push_back(f64Rect(w, h, [&](int c, int r) { return pixel(b, c, r); }));
    const uint32_t at0 = transformed ? 0 : x0, at1 = transformed ? 0 : y0;
    ASSERT_EQ(dodge(info.get(), at0, at1, {rects[0].get(), rects[1].get()}, {0, 1}), "");
    double worst = 0;
    for (int b = 0; b < 2; ++b)
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
          worst = std::max(worst,
                           std::fabs(px(rects[b].get(), c, r) - want[(size_t(b) * h + r) * w + c]));
    EXPECT_LE(worst, 1e-9);
  }
}

// The readers dodge what they read when the info is enabled and ready; an
// enabled info without correction parameters fails after the read (the
// colour-balancing statistics' reader too, which would otherwise turn every
// pixel into 0 with an info whose grids were never filled).
TEST(DodgingReaders, CorrectionParametersAreChecked) {
  TempDir dir;
  const std::string path =
      writeImage(dir.file("a.tif"), 20, 20, 1, [](int, int, int) { return 100.0; });
  Yimg_Layer* layer = nullptr;
  sctest::Layer owner(layer = yimg_LayerOpen(sctest::wide(path + "(:Layer_1)").c_str(),
                                             yint_GetInit(), nullptr, 0));
  ASSERT_NE(layer, nullptr);
  using Reader = int32_t (*)(Yimg_Layer*, Ymos_IDInfo*, Yimg_PixelRect*, Yerr_ErrorReport**);
  struct Case {
    const char* name;
    Reader read;
  };
  const Case cases[] = {
      {"ymos_GetPixelRectangleAndApplyDodging",
       [](Yimg_Layer* l, Ymos_IDInfo* i, Yimg_PixelRect* r, Yerr_ErrorReport** e) {
         return ymos_GetPixelRectangleAndApplyDodging(l, 0, 0, 20, 20, nullptr, r, i, e);
       }},
      {"ymos_LayerRasterPixelRectGetAndApplyDodging",
       [](Yimg_Layer* l, Ymos_IDInfo* i, Yimg_PixelRect* r, Yerr_ErrorReport** e) {
         return ymos_LayerRasterPixelRectGetAndApplyDodging(l, 0, 0, 20, 20, r, nullptr, i, e);
       }},
      {"ymos_LayerReadAndApplyDodging",
       [](Yimg_Layer* l, Ymos_IDInfo* i, Yimg_PixelRect* r, Yerr_ErrorReport** e) {
         return ymos_LayerReadAndApplyDodging(l, 0, 0, 20, 20, r, i, e);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDInfo info = handInfo(1, 20, 20, 1, 1, 20, 20,
                           [](int, int, int) { return Cell{.mean = 100, .newMean = 130}; });
    Rect r = f64Rect(20, 20, [](int, int) { return 0; });
    Yerr_ErrorReport* e = nullptr;
    EXPECT_EQ(c.read(layer, info.get(), r.get(), &e), 0) << chainOf(e);
    EXPECT_EQ(px(r.get(), 7, 7), 130);
    info->correctionParam_valid = 0;
    EXPECT_EQ(c.read(layer, info.get(), r.get(), &e), -1);
    EXPECT_EQ(chainOf(e), std::string(c.name) + ": Dodging correction params not set!");
    EXPECT_EQ(px(r.get(), 7, 7), 100) << "the rectangle holds what was read";
    info->use_image_dodging = 0;
    EXPECT_EQ(c.read(layer, info.get(), r.get(), &e), 0);
    EXPECT_EQ(c.read(layer, nullptr, r.get(), &e), 0);
  }
}

TEST(DodgingReaders, HookBlocksWithoutRectangles) {
  IDInfo info = handInfo(2, 10, 10, 1, 1, 10, 10,
                         [](int b, int, int) { return Cell{.mean = 100, .newMean = 110.0 + b}; });
  std::vector<Yimg_PixelRect*> none = {nullptr, nullptr};
  StackView empty(none);
  Yerr_ErrorReport* e = nullptr;
  EXPECT_EQ(
      ymos_ApplyDodgingToOriginalFilePixels(0, 0, 10, 10, &empty.stack, info.get(), nullptr, &e),
      -1);
  EXPECT_EQ(chainOf(e), "ymos_ApplyDodgingToOriginalFilePixels: Wrong data!");
  // Only the present rectangle is dodged, as the band of its position.
  Rect second = f64Rect(10, 10, [](int, int) { return 100; });
  std::vector<Yimg_PixelRect*> one = {nullptr, second.get()};
  StackView partial(one);
  EXPECT_EQ(
      ymos_ApplyDodgingToOriginalFilePixels(0, 0, 10, 10, &partial.stack, info.get(), nullptr, &e),
      0);
  EXPECT_EQ(px(second.get(), 0, 0), 111);
}

}  // namespace
}  // namespace sctest::radtest
