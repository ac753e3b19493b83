// Pixel-type conversion: rounding half away from zero with saturation, NaN,
// complex parts, in-place conversion, and the address-of tables.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pixel_types.hpp"
#include "sc_child.hpp"
#include "ymsc.h"
#include "ypxm.h"
#include "yrga.h"

namespace {

// Sends one double into the given type and back to f64, so a caller sees the value that type
// really holds. The scratch buffer's 16 bytes fit the widest pixel, the two doubles of C128.
// Rounding and clamping happen on the way in; an integer comes back to f64 unchanged. The checks
// are EXPECT because a function that returns a value can't use ASSERT.
double convertVia(double v, int type) {
  unsigned char buf[16] = {};
  double out = 0;
  EXPECT_EQ(ypxm_ConvertPixels(&v, YGDA_F64, buf, type, 1), 0);
  EXPECT_EQ(ypxm_ConvertPixels(buf, type, &out, YGDA_F64, 1), 0);
  return out;
}

}  // namespace

TEST(PixelConvert, DoubleToIntegerRoundsHalfAwayFromZeroAndSaturates) {
  struct Case {
    int type;
    double in;
    double out;
  };
  // Rounding comes before clamping: -128.7 becomes -129 and then -128 in s8, and -0.5 becomes -1
  // and then 0 in u8. 0.49999999999999994 is the largest double below one half; adding 0.5 to it
  // gives exactly 1.0, so a rule that adds and truncates would answer 1. The 2.5 cases tell this
  // rule from rounding to even, which gives 2.
  const Case cases[] = {
      {YGDA_U8, 2.5, 3},
      {YGDA_U8, 2.4999999, 2},
      {YGDA_U8, 0.49999999999999994, 0},
      {YGDA_U8, -0.5, 0},
      {YGDA_U8, 255.5, 255},
      {YGDA_U8, 1e300, 255},
      {YGDA_S8, -2.5, -3},
      {YGDA_S8, -128.7, -128},
      {YGDA_S8, 127.5, 127},
      {YGDA_S16, -32768.5, -32768},
      {YGDA_S16, -1.5, -2},
      {YGDA_U16, 65535.4, 65535},
      {YGDA_U16, 7.5, 8},
      {YGDA_S32, -2147483648.9, -2147483648.0},
      {YGDA_S32, 2147483647.5, 2147483647.0},
      {YGDA_U32, 4294967295.2, 4294967295.0},
      {YGDA_U32, -3.0, 0},
      {YGDA_U1, 0.5, 1},
      {YGDA_U1, 7, 1},
      {YGDA_U2, 2.5, 3},
      {YGDA_U2, 9, 3},
      {YGDA_U4, 14.5, 15},
      {YGDA_U4, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convertVia(c.in, c.type), c.out) << "type " << c.type << " value " << c.in;
}

TEST(PixelConvert, NanBecomesZeroAndFloatsKeepValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int t : {YGDA_U8, YGDA_S8, YGDA_U16, YGDA_S16, YGDA_U32, YGDA_S32})
    EXPECT_EQ(convertVia(nan, t), 0.0) << t;
  EXPECT_TRUE(std::isnan(convertVia(nan, YGDA_F32)));
  EXPECT_EQ(convertVia(0.1, YGDA_F64), 0.1);
  EXPECT_EQ(convertVia(0.1, YGDA_F32), static_cast<double>(0.1f));
  // A finite value too large for f32 stops at the largest float, while a true infinity stays
  // infinite. A plain cast would not keep the two apart.
  EXPECT_EQ(convertVia(1e300, YGDA_F32), static_cast<double>(std::numeric_limits<float>::max()));
  EXPECT_TRUE(std::isinf(convertVia(HUGE_VAL, YGDA_F32)));
}

TEST(PixelConvert, IntegerToIntegerSaturates) {
  const int16_t s[] = {-300, -1, 0, 200, 300};
  uint8_t u[5];
  ASSERT_EQ(ypxm_ConvertPixels(s, YGDA_S16, u, YGDA_U8, 5), 0);
  // Low values clamp to 0 and 300 to 255; keeping just the low byte would give 212 for -300 and 44
  // for 300. The bytes are widened to int so that a failure prints numbers, not characters.
  EXPECT_EQ(std::vector<int>(u, u + 5), (std::vector<int>{0, 0, 0, 200, 255}));
  const uint32_t big[] = {4000000000u};
  int32_t out;
  ypxm_ConvertPixels(big, YGDA_U32, &out, YGDA_S32, 1);
  EXPECT_EQ(out, INT32_MAX);
}

TEST(PixelConvert, ComplexTakesTheRealPartAndRealsGetZeroImaginary) {
  const std::complex<double> c[] = {{2.6, -9}, {-1.5, 4}};
  int16_t s[2];
  // The imaginary part is dropped, not folded into a magnitude: (2.6, -9) gives 3 from its real
  // part, where the magnitude would give 9. The real part then follows the usual rounding, so -1.5
  // becomes -2.
  ASSERT_EQ(ypxm_ConvertPixels(c, YGDA_C128, s, YGDA_S16, 2), 0);
  EXPECT_EQ(s[0], 3);
  EXPECT_EQ(s[1], -2);
  const uint8_t u[] = {7};
  std::complex<float> f;
  ypxm_ConvertPixels(u, YGDA_U8, &f, YGDA_C64, 1);
  EXPECT_EQ(f, std::complex<float>(7.0f, 0.0f));
  std::complex<float> g;
  ypxm_ConvertPixels(c, YGDA_C128, &g, YGDA_C64, 1);
  EXPECT_EQ(g, std::complex<float>(2.6f, -9.0f));
}

TEST(PixelConvert, GrowingAndShrinkingInPlace) {
  // Declared as doubles so that the one buffer is large enough and aligned for each type it holds
  // in turn.
  double buf[4] = {};
  auto* bytes = reinterpret_cast<uint8_t*>(buf);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(10 * i + 1);
  // Growing overlaps the hard way: the four source bytes all lie inside the first double of the
  // result. Writing element 0 first would destroy elements 1 to 3 before they are read, so the
  // conversion has to work from the end or from a copy.
  ASSERT_EQ(ypxm_ConvertPixels(buf, YGDA_U8, buf, YGDA_F64, 4), 0);
  EXPECT_EQ(std::vector<double>(buf, buf + 4), (std::vector<double>{1, 11, 21, 31}));
  // Shrinking is the mirror case: result i ends at byte 2i + 2, never past the end of source i at
  // 8i + 8, so here a front-to-back order keeps the unread values intact.
  ASSERT_EQ(ypxm_ConvertPixels(buf, YGDA_F64, buf, YGDA_U16, 4), 0);
  const auto* w = reinterpret_cast<const uint16_t*>(buf);
  EXPECT_EQ(std::vector<int>(w, w + 4), (std::vector<int>{1, 11, 21, 31}));
}

TEST(PixelConvert, BadArgumentsAndTheAddressOfTables) {
  double v = 1;
  // 13 is one past the last type code; the size table below has 13 entries, for codes 0 to 12.
  EXPECT_EQ(ypxm_ConvertPixels(&v, 13, &v, YGDA_F64, 1), -1);
  EXPECT_EQ(ypxm_ConvertPixels(&v, YGDA_F64, &v, -1, 1), -1);
  EXPECT_EQ(ypxm_ConvertPixels(&v, YGDA_F64, &v, YGDA_F64, -1), -1);
  // A count of zero succeeds even with null pointers, whereas a negative count is refused.
  EXPECT_EQ(ypxm_ConvertPixels(nullptr, YGDA_F64, nullptr, YGDA_U8, 0), 0);

  // The table converts as ypxm_ConvertPixels does: a layer's u8 background
  // into f64 and the f64 low bound into s16.
  const Ypxm_ConvertRow* table = ymsc_AddressOf_ypxm_Convert();
  // The first index is the source type and the second the destination type; swapping them would
  // read the byte as a double.
  const uint8_t bg = 200;
  double d = 0;
  table[YGDA_U8][YGDA_F64](&bg, &d, 1);
  EXPECT_EQ(d, 200.0);
  const double low = -40000.6;
  int16_t s = 0;
  table[YGDA_F64][YGDA_S16](&low, &s, 1);
  EXPECT_EQ(s, -32768);

  const int32_t* sizes = ymsc_AddressOf_ygda_NumBytesPerPixel();
  EXPECT_EQ(std::vector<int32_t>(sizes, sizes + 13),
            (std::vector<int32_t>{1, 1, 1, 1, 1, 2, 2, 4, 4, 4, 8, 8, 16}));
}

namespace {

// Doubles that sit on the edges of the rounding rule in an integer range
// [lo, hi]: NaN and infinities, the bounds and half a unit beyond them, the
// halves of whole numbers and their neighbours, and random values around the
// range; n of them in all, cycled.
std::vector<double> roundingEdges(double lo, double hi, size_t n) {
  // The fixed values come to 305: 17 listed here, then 16 whole numbers, each with 2 signs, 3
  // offsets and 3 neighbours. Callers that use a short prefix see the NaNs and infinities first.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> v = {nan,
                           -nan,
                           std::numeric_limits<double>::signaling_NaN(),
                           HUGE_VAL,
                           -HUGE_VAL,
                           0.0,
                           -0.0,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(),
                           0.49999999999999994,
                           -0.49999999999999994,
                           2147483648.0,
                           -2147483649.0,
                           1e10,
                           -1e10};
  std::vector<double> wholes = {0, 1, 2, 7, 127, 254, 1000, 65534, 1048576, 1073741824};
  for (double b : {lo, hi}) wholes.insert(wholes.end(), {b, b - 1, b + 1});
  for (double k : wholes)
    for (double w : {k, -k})
      for (double x : {w, w + 0.5, w - 0.5}) {
        v.push_back(x);
        // The neighbours catch a rule that is off by one step of precision: 2.5 must give 3, but
        // the double just below it must give 2.
        v.push_back(std::nextafter(x, HUGE_VAL));
        v.push_back(std::nextafter(x, -HUGE_VAL));
      }
  // The seed is fixed, so a failing value turns up again on the next run.
  std::mt19937_64 g(42);
  std::uniform_real_distribution<double> around(lo - 3, hi + 3);
  std::uniform_int_distribution<int64_t> whole(static_cast<int64_t>(lo) - 2,
                                               static_cast<int64_t>(hi) + 2);
  while (v.size() < n) {
    v.push_back(around(g));
    // A random real almost never lands exactly on a half, so halves are built from whole numbers.
    // These are drawn as 64-bit integers because the u32 range does not fit in 32 signed bits.
    v.push_back(static_cast<double>(whole(g)) + (g() % 2 ? 0.5 : -0.5));
  }
  v.resize(n);
  return v;
}

}  // namespace

// Doubles into integer buffers go through a vector form of the rounding
// rule; every value must come out as the one-value rule (writeFromDouble)
// gives it, whatever the buffer's alignment and length (tails shorter than a
// vector, chunks of the vector loop).
TEST(PixelConvert, VectorRoundingOfDoublesMatchesTheOneValueRule) {
  for (int t :
       {YGDA_U1, YGDA_U2, YGDA_U4, YGDA_U8, YGDA_S8, YGDA_U16, YGDA_S16, YGDA_U32, YGDA_S32}) {
    const size_t size = static_cast<size_t>(sc::pxm::typeSize(t));
    const std::vector<double> values =
        roundingEdges(sc::pxm::typeMin(t), sc::pxm::typeMax(t), 1031);
    // 257 and 1031 are not multiples of a vector's length, so a few elements are left over after
    // the full vectors.
    for (size_t n : {size_t{1}, size_t{3}, size_t{4}, size_t{257}, values.size()})
      for (size_t offset : {size_t{0}, size_t{1}}) {
        // The spare byte leaves room for offset 1, which misaligns both source and result. The
        // source is filled with memcpy because a double can't be stored directly at such an
        // address.
        std::vector<unsigned char> src(n * sizeof(double) + 1), got(n * size + 1), want(n * size);
        std::memcpy(src.data() + offset, values.data(), n * sizeof(double));
        ASSERT_EQ(ypxm_ConvertPixels(src.data() + offset, YGDA_F64, got.data() + offset, t,
                                     static_cast<int32_t>(n)),
                  0);
        for (size_t i = 0; i < n; ++i) sc::pxm::writeFromDouble(values[i], &want[i * size], t);
        // Comparing bytes checks exactly what was stored. The hexfloat text tells apart
        // neighbouring doubles that print alike in decimal.
        for (size_t i = 0; i < n; ++i)
          ASSERT_EQ(std::memcmp(&got[offset + i * size], &want[i * size], size), 0)
              << "type " << t << " value " << values[i] << " (" << std::hexfloat << values[i]
              << ") at " << i << " of " << n;
      }
  }
}

TEST(PixelConvert, BaselineLoopsPassTheSameTests) {
  std::string out;
  // The filter must not match this test, or the rerun would start another rerun of itself.
  EXPECT_TRUE(sctest::rerunWithVariable("SEAMCRAFT_NO_AVX2",
                                        "PixelConvert.VectorRounding*:RasterFastPaths.*", out))
      << out;
}
