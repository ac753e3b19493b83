// Reads beyond the edges (the fill order), clipped writes, and the two
// background options of created layers.
#include <gtest/gtest.h>

#include <vector>

#include "raster_test_util.hpp"

using namespace sctest::rtest;
using sctest::wide;

namespace {

// Reads a 3 x 3 window at (-1, -1) of a layer and returns its corner and centre.
std::pair<double, double> cornerAndCentre(Yimg_Layer* l, const void* fill = nullptr) {
  Rect r = rect(3, 3, YGDA_F64);
  Err err;
  const int rc = fill ? yimg_LayerRasterPixelRectGet(l, -1, -1, 3, 3, fill, r.get(), &err)
                      : yimg_LayerRead(l, -1, -1, 3, 3, r.get(), &err);
  EXPECT_EQ(rc, 0) << err.text();
  return {at(r.get(), 0, 0), at(r.get(), 1, 1)};
}

}  // namespace

TEST(LayerEdges, FillOrderOfPositionsOutside) {
  sctest::TempDir dir;
  writeU8(dir.file("a.tif"), 4, 4, [](int c, int r) { return 10 + c + 4 * r; });
  Layer l = openLayer(dir.file("a.tif"));
  // Nothing set: 0.
  EXPECT_EQ(cornerAndCentre(l.get()), std::make_pair(0.0, 10.0));
  // A null value (option 28) comes next.
  Values nulls{9, 3};
  Err err;
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_NULL_VALUES, nulls.d, 0), 0)
      << err.text();
  EXPECT_EQ(cornerAndCentre(l.get()).first, 9.0);
  EXPECT_EQ(*static_cast<const uint8_t*>(l->backgroundValue), 9);
  // The option-6 value before it.
  Rect six = rect(1, 1, YGDA_F64);
  set(six.get(), 0, 0, 77);
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_EDGE_VALUE, six.get(), 0), 0);
  EXPECT_EQ(cornerAndCentre(l.get()).first, 77.0);
  EXPECT_EQ(*static_cast<const uint8_t*>(l->backgroundValue), 77);
  // And the fill argument, in the layer's pixel type, before everything.
  const uint8_t fill = 200;
  EXPECT_EQ(cornerAndCentre(l.get(), &fill), std::make_pair(200.0, 10.0));
  // A window wholly outside, at negative positions and far beyond.
  Rect r = rect(2, 2, YGDA_U8);
  ASSERT_EQ(yimg_LayerRead(l.get(), -100, 50, 2, 2, r.get(), &err), 0);
  EXPECT_EQ(at(r.get(), 1, 1), 77);
  // Clearing option 6 and 28 goes back to 0.
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_EDGE_VALUE, nullptr,
                                    YIMG_OPT_NULL_VALUES, nullptr, 0),
            0);
  EXPECT_EQ(cornerAndCentre(l.get()).first, 0.0);
  EXPECT_EQ(l->nullValues.count, 0);
}

TEST(LayerEdges, FillTouchesOnlyTheElementsOfAnInterleavedRectangle) {
  sctest::TempDir dir;
  writeU8(dir.file("i.tif"), 4, 4, [](int c, int r) { return 10 + c + 4 * r; });
  Layer l = openLayer(dir.file("i.tif"));
  // Band 1 of three interleaved in one buffer: elements 3 bytes apart; the
  // window reaches 3 columns left and 2 right of the layer.
  std::vector<uint8_t> bytes(9 * 5 * 3, 0xEE);
  Yimg_PixelRect r{9, 5, YGDA_U8, bytes.data(), 27, 3};
  const uint8_t fill = 200;
  Err err;
  ASSERT_EQ(yimg_LayerRasterPixelRectGet(l.get(), -3, -1, 9, 5, &fill, &r, &err), 0) << err.text();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      const int c = x - 3, row = y - 1;
      const bool inside = c >= 0 && c < 4 && row >= 0 && row < 4;
      const uint8_t* px = &bytes[y * 27 + x * 3];
      EXPECT_EQ(px[0], inside ? 10 + c + 4 * row : 200) << x << "," << y;
      EXPECT_EQ(px[1], 0xEE) << x << "," << y;
      EXPECT_EQ(px[2], 0xEE) << x << "," << y;
    }
}

TEST(LayerEdges, RasterNullValueIsTheFirstNullValue) {
  sctest::TempDir dir;
  writeU8(
      dir.file("n.tif"), 4, 4, [](int, int) { return 5; }, std::array<double, 6>{0, 1, 0, 0, 0, -1},
      0, 250.0);
  Layer l = openLayer(dir.file("n.tif"));
  ASSERT_EQ(l->nullValues.count, 1);
  EXPECT_EQ(l->nullValues.values[0], 250);
  EXPECT_EQ(cornerAndCentre(l.get()).first, 250.0);
  Err err;
  double* v = yimg_LayerRasterNullValueGet(l.get(), &err);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*v, 250);
  ymsc_HeapFree(v);
  // On a read-only layer the value set stays with the open layer.
  const double seven = 7;
  ASSERT_EQ(yimg_LayerRasterNullValueSet(l.get(), &seven, &err), 0) << err.text();
  EXPECT_EQ(l->nullValues.values[0], 7);
  ASSERT_EQ(yimg_LayerRasterNullValueSet(l.get(), nullptr, &err), 0);
  EXPECT_EQ(yimg_LayerRasterNullValueGet(l.get(), &err), nullptr);
  EXPECT_FALSE(err);
  l.reset();
  Layer again = openLayer(dir.file("n.tif"));
  EXPECT_EQ(again->nullValues.values[0], 250);
}

TEST(LayerEdges, ClippedWriteDropsThePartOutside) {
  sctest::TempDir dir;
  Names names = layerNames(dir.file("w.tif"), 1);
  Err err;
  Stack s(yimg_LayerStackCreate(names.get(), 1, YGDA_U8, 6, 6, yint_GetInit(), &err, 0));
  ASSERT_TRUE(s) << err.text();
  Rect block = rect(5, 5, YGDA_F64);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) set(block.get(), c, r, 10 * r + c);
  ASSERT_EQ(yimg_LayerWrite(s->layers[0], -3, -3, 5, 5, block.get(), &err), 0) << err.text();
  // Wholly outside is no error either.
  ASSERT_EQ(yimg_LayerWrite(s->layers[0], 6, 0, 5, 5, block.get(), &err), 0);
  Rect back = rect(6, 6, YGDA_U8);
  ASSERT_EQ(yimg_LayerRead(s->layers[0], 0, 0, 6, 6, back.get(), &err), 0);
  // Layer (0, 0) got block (3, 3); (1, 1) got (4, 4); (2, 0) stays 0.
  EXPECT_EQ(at(back.get(), 0, 0), 33);
  EXPECT_EQ(at(back.get(), 1, 1), 44);
  EXPECT_EQ(at(back.get(), 1, 0), 34);
  EXPECT_EQ(at(back.get(), 2, 0), 0);
  EXPECT_EQ(at(back.get(), 0, 2), 0);
}

TEST(LayerEdges, BackgroundOption23AgainstOption6) {
  sctest::TempDir dir;
  Values bg{40};
  Err err;
  for (int code : {YIMG_OPT_BACKGROUND, YIMG_OPT_EDGE_VALUE}) {
    const std::string file = dir.file(std::to_string(code).append("bg.tif"));
    Names names = layerNames(file, 2);
    Stack s(yimg_LayerStackCreate(names.get(), 1, YGDA_U16, 300, 300, yint_GetInit(), &err, code,
                                  bg.d, 0));
    ASSERT_TRUE(s) << err.text();
    // Both record the value as the layer's background.
    EXPECT_EQ(*static_cast<const uint16_t*>(s->layers[1]->backgroundValue), 40);
    // Part of one block written.
    Rect w = rect(3, 3, YGDA_U8);
    for (int i = 0; i < 9; ++i) set(w.get(), i % 3, i / 3, 5);
    ASSERT_EQ(yimg_LayerWrite(s->layers[1], 100, 100, 3, 3, w.get(), &err), 0) << err.text();
    Rect r = rect(2, 1, YGDA_F64);
    ASSERT_EQ(yimg_LayerRead(s->layers[1], 102, 100, 2, 1, r.get(), &err), 0);
    EXPECT_EQ(at(r.get(), 0, 0), 5);
    EXPECT_EQ(at(r.get(), 1, 0), code == YIMG_OPT_BACKGROUND ? 40 : 0);
    ASSERT_EQ(yimg_LayerStackClose(s.release(), &err), 0) << err.text();
    // After reopening: option 23 reads back as the background everywhere never written.
    for (int band : {1, 2}) {
      Layer l = openLayer(file, band);
      Rect all = rect(300, 300, YGDA_U16);
      ASSERT_EQ(yimg_LayerRead(l.get(), 0, 0, 300, 300, all.get(), &err), 0);
      EXPECT_EQ(at(all.get(), 299, 299), code == YIMG_OPT_BACKGROUND ? 40 : 0)
          << code << " band " << band;
      EXPECT_EQ(at(all.get(), 0, 150), code == YIMG_OPT_BACKGROUND ? 40 : 0);
      EXPECT_EQ(at(all.get(), 101, 101), band == 2 ? 5 : (code == YIMG_OPT_BACKGROUND ? 40 : 0));
    }
  }
}
