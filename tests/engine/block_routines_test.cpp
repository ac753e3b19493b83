// The clipped writes through the raster layer services, and the comparison
// of image-name lists.
#include <gtest/gtest.h>

#include <functional>

#include "block_routines_internal.hpp"
#include "engine_fixtures.hpp"

using namespace sctest::engtest;

namespace {

// A u8 clip layer of w x h pixels on the output grid: clip(c, r) at each
// pixel.
sc::own::Stack clipLayer(const std::string& file, int32_t w, int32_t h,
                         const std::function<int(int32_t, int32_t)>& clip) {
  // A pixel of 0 is outside the clip and gets the background; the tests use 1 for inside.
  sc::own::Stack s = createStack(file, w, h, 1, YGDA_U8);
  Block values(1, w, h);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) values.set(0, c, r, clip(c, r));
  // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this function
  // returns the stack.
  EXPECT_EQ(yimg_LayerWrite(s->layers[0], 0, 0, w, h, values.rect(0), nullptr), 0);
  return s;
}

// A block hook that fails every read.
void failingHook(void*, uint32_t, uint32_t, int32_t, int32_t, Yimg_PixelRectStack*, void*,
                 Yerr_ErrorReport** err) {
  *err = yerr_CreateErrorReport(u"failingHook", __LINE__, 2, nullptr, u"no pixels", nullptr);
}

}  // namespace

// The clip is a checkerboard over layer coordinates. The block's corner lands on (15, 15), where
// 15 + 15 = 30 is even, so 7 is kept; its right neighbour (16, 15) has the odd sum 31 and becomes
// the background 3.
TEST(ClippedWrite, TwoByTwoBlock) {
  sctest::TempDir dir;
  sc::own::Stack out = createStack(dir.file("out.tif"), 32, 32, 1, YGDA_F64);
  sc::own::Stack clip = clipLayer(dir.file("clip.tif"), 32, 32,
                                  [](int32_t c, int32_t r) { return (c + r) % 2 == 0 ? 1 : 0; });
  Block block(1, 2, 2);
  // The arguments are band, column, row and value, so 8 stands to the right of 7 and 9 below it.
  block.set(0, 0, 0, 7);
  block.set(0, 1, 0, 8);
  block.set(0, 0, 1, 9);
  block.set(0, 1, 1, 10);
  Yerr_ErrorReport* err = nullptr;
  ymos_LayerWriteWithClipBoundary(out->layers[0], 15, 15, 2, 2, block.rect(0), clip->layers[0], 3.0,
                                  &err);
  ASSERT_EQ(err, nullptr) << sctest::chain(err);
  Block back = readBack(out.get(), 15, 15, 2, 2);
  EXPECT_EQ(back.at(0, 0, 0), 7.0);
  EXPECT_EQ(back.at(0, 1, 0), 3.0);  // clip 0: the background
  EXPECT_EQ(back.at(0, 0, 1), 3.0);
  EXPECT_EQ(back.at(0, 1, 1), 10.0);
}

TEST(ClippedWrite, PiecesOfTheTileSizeOverEveryBand) {
  sctest::TempDir dir;
  // 7 is 2 modulo 5, so along a row the zeros come at every fifth column. At (8, 3) the sum is 56
  // + 9 = 65, a multiple of 5, so that pixel is outside.
  const auto inside = [](int32_t c, int32_t r) { return (c * 7 + r * 3) % 5 == 0 ? 0 : 1; };
  sc::own::Stack out = createStack(dir.file("out.tif"), 64, 48, 3, YGDA_U8, 16);
  sc::own::Stack clip = clipLayer(dir.file("clip.tif"), 64, 48, inside);
  // A 40 x 20 block at (5, 3) crosses pieces of 16 x 16 and tiles.
  Block block(3, 40, 20);
  // Each band has its own value (100, 101, 102), so bands written in the wrong order would show,
  // and none equals the background 9.
  for (int32_t b = 0; b < 3; ++b) block.fill(b, 100 + b);
  Yerr_ErrorReport* err = nullptr;
  ymos_LayerStackWriteWithClipBoundary(out.get(), 5, 3, 40, 20, block.get(), clip->layers[0], 9.0,
                                       &err);
  ASSERT_EQ(err, nullptr) << sctest::chain(err);
  Block back = readBack(out.get(), 5, 3, 40, 20);
  int outside = 0;
  for (int32_t r = 0; r < 20; ++r)
    for (int32_t c = 0; c < 40; ++c) {
      // The pattern is defined on the layer, so the block's pixel (c, r) is looked up at (5 + c, 3
      // + r). Block pixel (3, 0) is layer pixel (8, 3), which must hold 9 in each band.
      const bool in = inside(5 + c, 3 + r) != 0;
      outside += in ? 0 : 1;
      for (int32_t b = 0; b < 3; ++b)
        ASSERT_EQ(back.at(b, c, r), in ? 100.0 + b : 9.0) << c << ", " << r << " band " << b;
    }
  // Guards against a pattern that clips next to nothing. Each row of 40 has 8 outside pixels,
  // which makes 160 in 20 rows.
  EXPECT_GT(outside, 100);

  // Without a clip layer the block is written as it is.
  for (int32_t b = 0; b < 3; ++b) block.fill(b, 50);
  ymos_LayerStackWriteWithClipBoundary(out.get(), 5, 3, 40, 20, block.get(), nullptr, 9.0, &err);
  ASSERT_EQ(err, nullptr);
  Block plain = readBack(out.get(), 5, 3, 40, 20);
  // These two corners held 102 and 100 after the clipped write, so 50 shows that the second write
  // arrived.
  EXPECT_EQ(plain.at(2, 39, 19), 50.0);
  EXPECT_EQ(plain.at(0, 0, 0), 50.0);
}

TEST(ClippedWrite, AFailedClipReadWritesNothing) {
  sctest::TempDir dir;
  // The layers start at 5, which differs from both the block's 77 and the background 0, so a write
  // of either kind would be seen.
  sc::own::Stack out = createStack(dir.file("out.tif"), 32, 32, 2, YGDA_U8, 16, 5.0);
  // The clip is 1 everywhere: if its read did not fail, the whole block would be written.
  sc::own::Stack clip = clipLayer(dir.file("clip.tif"), 32, 32, [](int32_t, int32_t) { return 1; });
  int32_t state = 0;
  // The hook is set on the clip stack alone, so the output can still be read back below.
  ASSERT_EQ(yimg_LayerStackChangeOptions(clip.get(), nullptr, YIMG_OPT_BLOCK_HOOK, &failingHook, 0,
                                         nullptr, 0, &state, 0),
            0);
  Block block(2, 20, 20);
  block.fill(0, 77);
  block.fill(1, 77);
  Yerr_ErrorReport* err = nullptr;
  ymos_LayerStackWriteWithClipBoundary(out.get(), 0, 0, 20, 20, block.get(), clip->layers[0], 0.0,
                                       &err);
  // The owner is set up before the first ASSERT, since a failing ASSERT leaves the test at once
  // and the report would leak. err still points to the report for the checks.
  Report stackReport(err);
  ASSERT_NE(err, nullptr);
  // The call went to the stack function, yet the outermost report names the layer function: the
  // stack function passes the report on without wrapping it.
  EXPECT_EQ(sctest::utf8(err->origin), "ymos_LayerWriteWithClipBoundary");
  EXPECT_EQ(sctest::message(err), "Unable to read raster AOI layer!");
  // The hook's own report must survive as the cause beneath the general message.
  EXPECT_NE(err->cause, nullptr);
  ymos_LayerWriteWithClipBoundary(out->layers[1], 0, 0, 20, 20, block.rect(1), clip->layers[0], 0.0,
                                  &err);
  Report layerReport(err);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::utf8(err->origin), "ymos_LayerWriteWithClipBoundary");
  Block back = readBack(out.get(), 0, 0, 20, 20);
  EXPECT_EQ(back.at(0, 0, 0), 5.0);  // nothing was written
  EXPECT_EQ(back.at(1, 19, 19), 5.0);

  // A layer that cannot be written is the other failure.
  out.reset();
  // The output stack is closed first, so that the same file can be opened again for reading.
  sc::own::Stack readOnly = openStack(dir.file("out.tif"));
  // Without a clip layer there is no clip read that could fail, which leaves the write as the
  // source of the error.
  ymos_LayerWriteWithClipBoundary(readOnly->layers[0], 0, 0, 2, 2, block.rect(0), nullptr, 0.0,
                                  &err);
  Report writeReport(err);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::utf8(err->origin), "ymos_LayerWriteWithClipBoundary");
  EXPECT_EQ(sctest::message(err), "Unable to write to output mosaic!");
}

TEST(StringListsEqual, NamesAreMatchedNotPairedOff) {
  struct Case {
    std::vector<const char16_t*> a, b;
    bool aPresent, bPresent;
    int32_t equal;
  };
  // The first case can be equal only if the names of a are looked up in b: both find u"a", and the
  // unmatched u"b" goes unnoticed. In the fourth case u"a" is found as well, but the counts 1 and
  // 2 differ.
  const Case cases[] = {
      {{u"a", u"a"}, {u"a", u"b"}, true, true, 1},  // weak: a name may match one entry twice
      {{u"a", u"b"}, {u"b", u"a"}, true, true, 1},
      {{u"a", u"b"}, {u"a", u"c"}, true, true, 0},
      {{u"a"}, {u"a", u"b"}, true, true, 0},
      {{u"A"}, {u"a"}, true, true, 0},  // case matters
      {{}, {}, false, false, 1},
      {{}, {}, false, true, 0},  // absent and empty
      {{}, {}, true, true, 1},
  };
  for (const Case& c : cases) {
    // An absent list is a null pointer, not a list of no names. The cases with an absent list have
    // no names for it, so the loops below do not append to null.
    sc::own::Names a(c.aPresent ? ystr_StringListCreate(0) : nullptr);
    sc::own::Names b(c.bPresent ? ystr_StringListCreate(0) : nullptr);
    for (const char16_t* s : c.a) ystr_StringListAppend(a.get(), s);
    for (const char16_t* s : c.b) ystr_StringListAppend(b.get(), s);
    EXPECT_EQ(stringListsEqual(a.get(), b.get()), c.equal);
  }
}
