// Byte masks of tiles: polygons rasterised through the polygon scan, masks
// inverted and subtracted, coordinate blocks carried in place.
#include <gtest/gtest.h>

#include <cstring>

#include "aoi_masks_internal.hpp"
#include "geometry_fixtures.hpp"
#include "sctest_owners.hpp"
#include "yimg.h"
#include "ymos_aoi.h"
#include "yxfr.h"

namespace {

using sctest::geomtest::Block;
using sctest::geomtest::Pts;
using sctest::geomtest::Report;

using sctest::Rect;

// A u8 mask drawn from rows of '#' (1), '.' (0) or digits; a row pitch wider
// than the columns leaves guard bytes of 0xEE after each row.
Rect maskOf(const std::vector<std::string>& rows, int32_t pitch = 0) {
  const int32_t h = static_cast<int32_t>(rows.size()), w = static_cast<int32_t>(rows[0].size());
  Yimg_PixelRect* m = yimg_PixelRectCreate(w, h, YGDA_U8, nullptr);
  if (pitch > w) {
    // A rectangle over a wider buffer, as a tile of a larger mask.
    ymsc_HeapFree(m->data);
    m->data = ymsc_HeapCalloc(static_cast<size_t>(pitch) * h, 1);
    m->rowStride = pitch;
    std::memset(m->data, 0xEE, static_cast<size_t>(pitch) * h);
  }
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const char ch = rows[r][c];
      static_cast<uint8_t*>(m->data)[r * m->rowStride + c] = ch == '#' ? 1
                                                             : ch == '.'
                                                                 ? 0
                                                                 : static_cast<uint8_t>(ch - '0');
    }
  return Rect(m);
}

uint8_t at(const Yimg_PixelRect* m, int32_t c, int32_t r) {
  return static_cast<const uint8_t*>(m->data)[r * m->rowStride + c];
}

std::vector<std::string> rowsOf(const Yimg_PixelRect* m) {
  std::vector<std::string> out;
  for (int32_t r = 0; r < m->rows; ++r) {
    std::string s;
    for (int32_t c = 0; c < m->columns; ++c) {
      const uint8_t v = at(m, c, r);
      s += v == 0 ? '.' : v == 1 ? '#' : static_cast<char>('0' + v % 10);
    }
    out.push_back(s);
  }
  return out;
}

Rect blank(int32_t w, int32_t h) {
  return maskOf(
      std::vector<std::string>(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.')));
}

void draw(int32_t c0, int32_t r0, int32_t w, int32_t h, const Block& b, Yimg_PixelRect* m,
          uint8_t value = 1, int32_t mode = 0) {
  Yerr_ErrorReport* err = nullptr;
  ymos_GetMaskFromFileCoordinateBlock(c0, r0, w, h, b.get(), m, value, mode, &err);
  EXPECT_EQ(err, nullptr) << sctest::chain(err);
  yerr_DeleteErrorReport(err);
}

// Vertices are rounded half away from zero, then the tile's origin is taken
// off; the pixels whose centres lie inside or on the ring are covered.
TEST(MaskFromBlock, RoundsVerticesAndCoversClosedRings) {
  Block ring = sctest::geomtest::block({{{2.5, 0.6}, {6.4, 0.6}, {6.4, 3.4}, {2.5, 3.4}}});
  Rect m = blank(10, 5);
  draw(0, 0, 10, 5, ring, m.get());
  EXPECT_EQ(rowsOf(m.get()), (std::vector<std::string>{"..........", "...####...", "...####...",
                                                       "...####...", ".........."}));
  // The same ring in the tile whose upper-left pixel is (2, 1).
  m = blank(10, 5);
  draw(2, 1, 10, 5, ring, m.get());
  EXPECT_EQ(rowsOf(m.get())[0], ".####.....");
  EXPECT_EQ(rowsOf(m.get())[3], "..........");
  // x = -2.5 rounds to column -3: the ring reaches columns -3 to 1.
  Block left = sctest::geomtest::block({{{-2.5, 0}, {1, 0}, {1, 1}, {-2.5, 1}}});
  m = blank(5, 2);
  draw(-1, 0, 5, 2, left, m.get());
  EXPECT_EQ(rowsOf(m.get())[0], "###..");
}

// Spans are clipped to the tile: one from column -4 to 2 fills 0 to 2, one
// starting beyond the tile ends the line; rings inside rings are holes.
TEST(MaskFromBlock, ClipsSpansAndKeepsHoles) {
  Block two = sctest::geomtest::block(
      {{{-4, 0}, {2, 0}, {2, 2}, {-4, 2}}, {{7, 0}, {9, 0}, {9, 2}, {7, 2}}});
  Rect m = blank(5, 3);
  draw(0, 0, 5, 3, two, m.get());
  EXPECT_EQ(rowsOf(m.get()), (std::vector<std::string>{"###..", "###..", "###.."}));

  Block holed =
      sctest::geomtest::block({{{0, 0}, {8, 0}, {8, 6}, {0, 6}}, {{2, 2}, {6, 2}, {6, 4}, {2, 4}}});
  m = blank(9, 7);
  draw(0, 0, 9, 7, holed, m.get());
  EXPECT_EQ(rowsOf(m.get()),
            (std::vector<std::string>{"#########", "#########", "#########", "###...###",
                                      "#########", "#########", "#########"}));
  // The tile's rows only: bytes beyond the width (the row pitch) stay.
  Rect wide = maskOf({"....", "....", "...."}, 8);
  draw(0, 0, 4, 3, holed, wide.get());
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 4; c < 8; ++c) EXPECT_EQ(at(wide.get(), c, r), 0xEE);
}

// Mode 0 writes the value; any other mode adds it (modulo 256) to the bytes
// already set.
TEST(MaskFromBlock, WriteOrAddToSetBytes) {
  Block ring = sctest::geomtest::block({{{0, 0}, {3, 0}, {3, 0}, {0, 0}}});
  Rect m = blank(4, 1);
  static_cast<uint8_t*>(m->data)[0] = 100;
  static_cast<uint8_t*>(m->data)[2] = 7;
  draw(0, 0, 4, 1, ring, m.get(), 200, 1);
  EXPECT_EQ(at(m.get(), 0, 0), 44);
  EXPECT_EQ(at(m.get(), 1, 0), 0);
  EXPECT_EQ(at(m.get(), 2, 0), 207);
  draw(0, 0, 4, 1, ring, m.get(), 9, 0);
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(at(m.get(), c, 0), 9);
}

// A tile that does not fit its mask is refused before a byte is written.
TEST(MaskFromBlock, TileMustFitTheMask) {
  Block ring = sctest::geomtest::block({{{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}});
  struct Case {
    const char* name;
    int32_t w, h;
    bool report;
  };
  for (const Case& c :
       {Case{"wider", 5, 2, true}, Case{"taller", 4, 3, true}, Case{"negative width", -1, 2, true},
        Case{"negative height", 4, -2, true}, Case{"empty", 0, 2, false}}) {
    SCOPED_TRACE(c.name);
    Rect m = blank(4, 2);
    Yerr_ErrorReport* err = nullptr;
    ymos_GetMaskFromFileCoordinateBlock(0, 0, c.w, c.h, ring.get(), m.get(), 1, 0, &err);
    Report report(err);
    EXPECT_EQ(report != nullptr, c.report);
    EXPECT_EQ(rowsOf(m.get()), (std::vector<std::string>{"....", "...."}));
  }
  Yimg_PixelRect* f64 = yimg_PixelRectCreate(4, 2, YGDA_F64, nullptr);
  Yerr_ErrorReport* err = nullptr;
  ymos_GetMaskFromFileCoordinateBlock(0, 0, 4, 2, ring.get(), f64, 1, 0, &err);
  EXPECT_EQ(sctest::message(err), "Invalid mask!");
  yerr_DeleteErrorReport(err);
  ymos_GetMaskFromFileCoordinateBlock(0, 0, 4, 2, ring.get(), nullptr, 1, 0, &err);
  EXPECT_EQ(sctest::message(err), "Invalid mask!");
  yerr_DeleteErrorReport(err);
  yimg_PixelRectDelete(f64);
  // No block: nothing to draw, nothing to report.
  Rect m = blank(4, 2);
  ymos_GetMaskFromFileCoordinateBlock(0, 0, 4, 2, nullptr, m.get(), 1, 0, &err);
  EXPECT_EQ(err, nullptr);
}

TEST(MaskOperations, InvertAndSubtract) {
  Rect m = maskOf({".#", "2."}, 4);
  static_cast<uint8_t*>(m->data)[m->rowStride] = 255;
  Yerr_ErrorReport* err = nullptr;
  ymos_MaskInvert(m.get(), &err);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(rowsOf(m.get()), (std::vector<std::string>{"#.", ".#"}));
  EXPECT_EQ(at(m.get(), 2, 0), 0xEE) << "bytes beyond the columns stay";

  // Subtraction walks the first mask's rows and columns, each mask with its
  // own row pitch.
  Rect a = maskOf({"####", "####"});
  Rect b = maskOf({"#..#.", ".#..#", "#####"}, 9);
  ymos_MaskSubtract(a.get(), b.get(), &err);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(rowsOf(a.get()), (std::vector<std::string>{".##.", "#.##"}));

  struct Case {
    const char* name;
    Yimg_PixelRect* mask;
    const Yimg_PixelRect* other;
  };
  Rect small = maskOf({"##", "##"});
  for (const Case& c : {Case{"no mask", nullptr, b.get()}, Case{"no other", a.get(), nullptr},
                        Case{"other smaller", a.get(), small.get()}}) {
    SCOPED_TRACE(c.name);
    ymos_MaskSubtract(c.mask, c.other, &err);
    EXPECT_EQ(sctest::message(err), "Invalid mask!");
    yerr_DeleteErrorReport(err);
  }
  EXPECT_EQ(rowsOf(a.get()), (std::vector<std::string>{".##.", "#.##"}));
  ymos_MaskInvert(nullptr, &err);
  EXPECT_EQ(sctest::chain(err), "ymos_MaskInvert: Invalid mask!");
  yerr_DeleteErrorReport(err);
}

TEST(CoordinateBlockConversion, PolynomialInPlaceStopsAtTheFirstFailure) {
  Yfga_Polynomial* p = yfga_PolyCreate2DIdentity(0, nullptr);
  ygda_BaseDataSetElement(p->constants, 0, 0, 10.0);  // x + 10
  Block b = sctest::geomtest::block({{{1, 2}, {3, 4}}, {{5, 6}}});
  Yerr_ErrorReport* err = nullptr;
  ymos_PolynomialConvertCoordinateBlock(b.get(), p, &err);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(sctest::geomtest::matrixPoints(b->matrices[0])[1].x, 13);
  EXPECT_EQ(sctest::geomtest::matrixPoints(b->matrices[1])[0].x, 15);

  // A matrix the polynomial cannot read stops the conversion; the report is
  // the platform's own.
  Block c = sctest::geomtest::block({{{1, 2}}, {{0, 0}}, {{3, 3}}});
  ygda_BaseDataDelete(c->matrices[1]);
  c->matrices[1] = ygda_BaseDataCreate(1, 2, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr);
  ymos_PolynomialConvertCoordinateBlock(c.get(), p, &err);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::utf8(err->origin), "yfga_PolyTransCoords");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(sctest::geomtest::matrixPoints(c->matrices[0])[0].x, 11);
  EXPECT_EQ(sctest::geomtest::matrixPoints(c->matrices[2])[0].x, 3);
  yfga_PolynomialDelete(p);
}

TEST(CoordinateBlockConversion, TransformInPlaceOrUnchanged) {
  Yxfr_XForm* shift = yxfr_XFormCreateTranslation(1.0, -2.0, nullptr);
  Block b = sctest::geomtest::block({{{1, 2}, {3, 4}}, {{5, 6}}});
  Yerr_ErrorReport* err = nullptr;
  ymos_XFormConvertCoordinateBlock(b.get(), shift, &err);
  EXPECT_EQ(err, nullptr);
  ASSERT_EQ(b->count, 2);
  EXPECT_EQ(sctest::geomtest::matrixPoints(b->matrices[0])[1].x, 4);
  EXPECT_EQ(sctest::geomtest::matrixPoints(b->matrices[1])[0].y, 4);
  yxfr_XFormFree(&shift, nullptr);

  ymos_XFormConvertCoordinateBlock(b.get(), nullptr, &err);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::utf8(err->origin), "yxfr_CoordBlockTransform");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(sctest::geomtest::matrixPoints(b->matrices[0])[1].x, 4);
}

}  // namespace
