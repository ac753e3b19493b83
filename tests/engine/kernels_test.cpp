// The pixel kernels from tables of cases, in memory: the simple rules in
// their one-band and stack forms, the feather weights, the null masks and
// the match-table lookups.
#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <vector>

#include "block_routines_internal.hpp"
#include "engine_fixtures.hpp"
#include "feather_kernels_internal.hpp"
#include "simple_operations_internal.hpp"
#include "ydsc.h"

using namespace sctest::engtest;

namespace {

using OneBandKernel = void (*)(const Yimg_PixelRect*, Yimg_PixelRect*, const Yimg_PixelRect*,
                               int32_t, int32_t, double, const Yimg_NullValues*,
                               Yerr_ErrorReport**);
using StackKernel = void (*)(const Yimg_PixelRectStack*, Yimg_PixelRectStack*,
                             const Yimg_PixelRect*, int32_t, int32_t, double, const Yimg_PixelRect*,
                             Yerr_ErrorReport**);
const OneBandKernel kOneBand[4] = {simpleOverlay, simpleAverage, simpleMaximum, simpleMinimum};
const StackKernel kStack[4] = {simpleOverlayX, simpleAverageX, simpleMaximumX, simpleMinimumX};

// One pixel through a one-band kernel.
double oneBand(int code, double mosaic, double input, double background = 0.0,
               std::vector<double> nulls = {}, uint8_t maskByte = 1, int32_t type = YGDA_F64) {
  Block in(1, 1, 1, type), mos(1, 1, 1, type);
  Block m = mask(1, 1, maskByte);
  in.set(0, 0, 0, input);
  mos.set(0, 0, 0, mosaic);
  Yimg_NullValues nv{static_cast<int32_t>(nulls.size()), nulls.data()};
  kOneBand[code](in.rect(0), mos.rect(0), m.rect(0), 1, 1, background, &nv, nullptr);
  return mos.at(0, 0, 0);
}

// One pixel of several bands through a stack kernel; nullByte is the null
// mask's byte, or none without a null mask.
std::vector<double> stack(int code, std::vector<double> mosaic, std::vector<double> input,
                          double background = 0.0, std::optional<uint8_t> nullByte = {}) {
  const int32_t n = static_cast<int32_t>(mosaic.size());
  Block in(n, 1, 1), mos(n, 1, 1);
  for (int32_t b = 0; b < n; ++b) {
    in.set(b, 0, 0, input[b]);
    mos.set(b, 0, 0, mosaic[b]);
  }
  Block m = mask(1, 1), nm = mask(1, 1, nullByte.value_or(0));
  kStack[code](in.get(), mos.get(), m.rect(0), 1, 1, background, nullByte ? nm.rect(0) : nullptr,
               nullptr);
  std::vector<double> out;
  for (int32_t b = 0; b < n; ++b) out.push_back(mos.at(b, 0, 0));
  return out;
}

// A vertical line x = at through the block's column space.
struct Line {
  Ymos_Point points[2];
  Ymos_Polyline line;
  explicit Line(double at)
      : points{{at, -100.0}, {at, 100.0}}, line{0, nullptr, nullptr, 2, points} {}
  Line(const Line&) = delete;
};

}  // namespace

TEST(SimpleKernels, RulesOfOneBand) {
  struct Case {
    int code;
    double mosaic, input, expected;
    const char* what;
  };
  const Case cases[] = {
      {0, 0, 20, 20, "overlay over an empty pixel"},
      {0, 10, 20, 20, "overlay over a full pixel"},
      {1, 0, 20, 20, "average: an empty pixel takes the input"},
      {1, 10, 20, 15, "average"},
      {1, DBL_MAX, DBL_MAX, DBL_MAX, "average of equal values leaves them"},
      {2, 0, -5, -5, "maximum: an empty pixel takes any input"},
      {2, 10, 5, 10, "maximum keeps the larger mosaic"},
      {2, 10, 12, 12, "maximum takes the larger input"},
      {3, 10, 5, 5, "minimum"},
      {3, 0, 7, 7, "minimum: an empty pixel takes the input"},
      {3, 4, 9, 4, "minimum keeps the smaller mosaic"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oneBand(c.code, c.mosaic, c.input), c.expected) << c.what;
    // f32 blocks run the same loop.
    EXPECT_EQ(oneBand(c.code, c.mosaic, c.input, 0.0, {}, 1, YGDA_F32),
              static_cast<float>(c.expected))
        << c.what << " (f32)";
  }
  // The background is the empty value, whatever it is.
  EXPECT_EQ(oneBand(1, 255, 20, 255), 20);
  EXPECT_EQ(oneBand(1, 0, 20, 255), 10);
}

TEST(SimpleKernels, NullsAndTheMaskChangeNothing) {
  for (int code = 0; code < 4; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(oneBand(code, 10, 20, 0, {}, 0), 10);                          // outside the mask
    EXPECT_EQ(oneBand(code, 10, 20, 0, {20}), 10);                           // the one null value
    EXPECT_EQ(oneBand(code, 10, 20, 0, {1, 20, 3}), 10);                     // a null of a list
    EXPECT_EQ(oneBand(code, 10, 21, 0, {1, 20, 3}), oneBand(code, 10, 21));  // not null
    EXPECT_EQ(stack(code, {10, 11}, {20, 30}, 0, 1), (std::vector<double>{10, 11}));
  }
}

TEST(SimpleKernels, StackPixelsAreEmptyOnlyInEveryBand) {
  struct Case {
    int code;
    std::vector<double> mosaic, input, expected;
    const char* what;
  };
  const Case cases[] = {
      {2, {0, 7}, {3, 5}, {3, 7}, "not empty: maximum band by band"},
      {2, {0, 0}, {3, 5}, {3, 5}, "empty: the input"},
      // Emptiness is decided before any band changes: after band 0 takes 3,
      // band 1 still counts the pixel empty and takes -1.
      {2, {0, 0}, {3, -1}, {3, -1}, "empty decided once per pixel"},
      {3, {0, 7}, {3, 5}, {0, 5}, "minimum band by band"},
      {1, {0, 10}, {20, 20}, {10, 15}, "average of a pixel that is not empty"},
      {1, {0, 0}, {20, 20}, {20, 20}, "average of an empty pixel"},
      {0, {4, 4, 4}, {1, 2, 3}, {1, 2, 3}, "overlay of three bands"},
  };
  for (const Case& c : cases) EXPECT_EQ(stack(c.code, c.mosaic, c.input), c.expected) << c.what;
}

TEST(SimpleKernels, OneNullValueInTheStackAndTheOneBandForms) {
  // With the null value 0, input (0, 9) is not null in the stack forms (not
  // every band is) and is combined in both bands; the one-band forms skip
  // its first band and combine its second.
  Block in(2, 1, 1), nm = mask(1, 1, 7);
  in.set(0, 0, 0, 0);
  in.set(1, 0, 0, 9);
  double zero = 0.0;
  Yimg_NullValues nulls{1, &zero};
  CreateNullMask(&nulls, in.get(), 1, 1, nm.rect(0));
  EXPECT_EQ(nm.at(0, 0, 0), 0);
  EXPECT_EQ(stack(0, {5, 5}, {0, 9}, 255, static_cast<uint8_t>(nm.at(0, 0, 0))),
            (std::vector<double>{0, 9}));
  EXPECT_EQ(oneBand(0, 5, 0, 255, {0}), 5);
  EXPECT_EQ(oneBand(0, 5, 9, 255, {0}), 9);
}

TEST(NullMasks, EveryBandNullAndNothingWithoutNullValues) {
  Block in(3, 2, 1), nm = mask(2, 1, 7);
  // Pixel 0 is (0, 0, 0), pixel 1 (0, 9, 0).
  in.set(1, 1, 0, 9);
  CreateNullMask(nullptr, in.get(), 2, 1, nm.rect(0));
  EXPECT_EQ(nm.at(0, 0, 0), 7);  // left alone
  Yimg_NullValues none{0, nullptr};
  CreateNullMask(&none, in.get(), 2, 1, nm.rect(0));
  EXPECT_EQ(nm.at(0, 1, 0), 7);
  double zero = 0.0;
  Yimg_NullValues nulls{1, &zero};
  CreateNullMask(&nulls, in.get(), 2, 1, nm.rect(0));
  EXPECT_EQ(nm.at(0, 0, 0), 1);
  EXPECT_EQ(nm.at(0, 1, 0), 0);
  // One band: null where the value is.
  CreateNullMaskSingleBand(&nulls, in.rect(1), 2, 1, nm.rect(0));
  EXPECT_EQ(nm.at(0, 0, 0), 1);
  EXPECT_EQ(nm.at(0, 1, 0), 0);
  EXPECT_EQ(valueNotInList(3.0, nullptr, 0), 1);
  const double list[] = {1.0, 3.0};
  EXPECT_EQ(valueNotInList(3.0, list, 2), 0);
  EXPECT_EQ(valueNotInList(2.0, list, 2), 1);
}

TEST(FeatherKernels, WeightsOfTheThreeRules) {
  // One pixel at (0, 0): mosaic 100, input 200; lines are vertical at the
  // given x, so each squared distance is x * x.
  struct Case {
    int type;
    uint8_t maskValue;
    std::optional<double> edge1, edge2, piece;
    double reach;
    double mosaic, expected;
    const char* what;
  };
  const double kMosaic = 100.0;
  const Case cases[] = {
      {0, 1, 0.0, 2.0, {}, 10, kMosaic, 200, "on edge 1: the input"},
      {0, 1, 2.0, 2.0, {}, 10, kMosaic, 150, "equal distances: the average"},
      {0, 1, 0.2, 0.2, {}, 10, kMosaic, 150, "where the edges meet (d1 + d2 <= 0.1)"},
      {0, 1, {}, 5.0, {}, 10, kMosaic, 125, "edge 2 only, d2 = 25, D = 10"},
      {0, 1, {}, 10.0, {}, 10, kMosaic, 200, "edge 2 only, d2 = D * D: the input"},
      {0, 1, 5.0, {}, {}, 10, kMosaic, 175, "edge 1 only, d1 = 25, D = 10"},
      {0, 1, 10.0, {}, {}, 10, kMosaic, 100, "edge 1 only, d1 = D * D: the mosaic"},
      {0, 1, 3.0, {}, {}, 0, kMosaic, 100, "D = 0, edge 1 only: the mosaic"},
      {0, 1, {}, 3.0, {}, 0, kMosaic, 200, "D = 0, edge 2 only: the input"},
      {0, 1, {}, {}, {}, 10, kMosaic, 150, "no edge: the average"},
      {0, 1, 5.0, {}, {}, 10, 0.0, 200, "an empty pixel takes the input"},
      {0, 0, 0.0, 2.0, {}, 10, kMosaic, 100, "outside the polygon"},
      {1, 1, 3.0, 3.0, 0.0, 0, kMosaic, 150, "on the cutline: the average"},
      {1, 2, 3.0, 3.0, 3.0, 0, kMosaic, 175, "edge 1 side, d1 = dc = 9: w = 0.75"},
      {1, 1, 3.0, 3.0, 3.0, 0, kMosaic, 125, "edge 2 side, d2 = dc = 9: w = 0.25"},
      {1, 2, {}, 3.0, 3.0, 0, kMosaic, 100, "edge 1 side without edge 1"},
      {1, 1, 3.0, 3.0, 3.0, 0, 0.0, 200, "an empty pixel takes the input"},
      {2, 4, 10.0, 10.0, 2.0, 4, kMosaic, 162.5, "mask 4, dc = 4, d1 = 100, R = 4"},
      {2, 3, 10.0, 10.0, 2.0, 4, kMosaic, 137.5, "mask 3, dc = 4, d2 = 100, R = 4"},
      {2, 4, 10.0, 10.0, 4.0, 4, kMosaic, 200, "mask 4, dc = R * R: the input"},
      {2, 3, 10.0, 10.0, 4.0, 4, kMosaic, 100, "mask 3, dc = R * R: the mosaic"},
      {2, 4, 10.0, 10.0, 0.0, 4, kMosaic, 150, "in the buffer on the cutline"},
      {2, 2, 10.0, 10.0, 2.0, 4, kMosaic, 200, "mask 2: the input"},
      {2, 1, 10.0, 10.0, 2.0, 4, 0.0, 0, "mask 1 stays empty"},
      {2, 3, 10.0, 10.0, 2.0, 4, 0.0, 200, "mask 3, empty: the input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Line e1(c.edge1.value_or(0)), e2(c.edge2.value_or(0)), piece(c.piece.value_or(0));
    const Ymos_Polyline* l1 = c.edge1 ? &e1.line : nullptr;
    const Ymos_Polyline* l2 = c.edge2 ? &e2.line : nullptr;
    const Ymos_Polyline* lp = c.piece ? &piece.line : nullptr;
    // One band and a stack of two, both bands alike.
    Block in(2, 1, 1), mos(2, 1, 1), m = mask(1, 1, c.maskValue);
    for (int32_t b = 0; b < 2; ++b) {
      in.set(b, 0, 0, 200);
      mos.set(b, 0, 0, c.mosaic);
    }
    Block one(1, 1, 1);
    one.set(0, 0, 0, c.mosaic);
    if (c.type == 0) {
      featherByEdges(in.rect(0), one.rect(0), m.rect(0), 0, 0, 1, 1, 0.0, nullptr, l1, l2, c.reach,
                     nullptr);
      featherByEdgesX(in.get(), mos.get(), m.rect(0), 0, 0, 1, 1, 0.0, l1, l2, c.reach, nullptr,
                      nullptr);
    } else if (c.type == 1) {
      featherByCutline(in.rect(0), one.rect(0), m.rect(0), 0, 0, 1, 1, 0.0, nullptr, l1, l2, lp,
                       nullptr);
      featherByCutlineX(in.get(), mos.get(), m.rect(0), 0, 0, 1, 1, 0.0, l1, l2, lp, nullptr,
                        nullptr);
    } else {
      featherByCutlineDistance(in.rect(0), one.rect(0), m.rect(0), 0, 0, 1, 1, 0.0, nullptr, l1, l2,
                               lp, c.reach, nullptr);
      featherByCutlineDistanceX(in.get(), mos.get(), m.rect(0), 0, 0, 1, 1, 0.0, l1, l2, lp,
                                c.reach, nullptr, nullptr);
    }
    EXPECT_EQ(one.at(0, 0, 0), c.expected);
    EXPECT_EQ(mos.at(0, 0, 0), c.expected);
    EXPECT_EQ(mos.at(1, 0, 0), c.expected);
  }
}

TEST(FeatherKernels, BlockPositionNullsAndEmptyStackPixels) {
  // A 3 x 1 block at column 10: the pixels sit at x = 10, 11, 12, edge 2 at
  // x = 15, D = 10: weights 0.25, 0.16, 0.09.
  Line e2(15.0);
  Block in(1, 3, 1), mos(1, 3, 1), m = mask(3, 1);
  in.fill(0, 200);
  mos.fill(0, 100);
  featherByEdges(in.rect(0), mos.rect(0), m.rect(0), 10, 4, 3, 1, 0.0, nullptr, nullptr, &e2.line,
                 10.0, nullptr);
  EXPECT_DOUBLE_EQ(mos.at(0, 0, 0), 125.0);
  EXPECT_DOUBLE_EQ(mos.at(0, 1, 0), 116.0);
  EXPECT_DOUBLE_EQ(mos.at(0, 2, 0), 109.0);

  // A null input never changes the mosaic: by value (one band), by the null
  // mask (stack).
  double null = 200.0;
  Yimg_NullValues nulls{1, &null};
  mos.fill(0, 100);
  featherByEdges(in.rect(0), mos.rect(0), m.rect(0), 0, 0, 3, 1, 0.0, &nulls, nullptr, nullptr,
                 10.0, nullptr);
  EXPECT_EQ(mos.at(0, 1, 0), 100.0);
  Block sin(2, 1, 1), smos(2, 1, 1), m1 = mask(1, 1), nm = mask(1, 1, 1);
  sin.fill(0, 200);
  sin.fill(1, 200);
  featherByEdgesX(sin.get(), smos.get(), m1.rect(0), 0, 0, 1, 1, 0.0, nullptr, nullptr, 10.0,
                  nm.rect(0), nullptr);
  EXPECT_EQ(smos.at(0, 0, 0), 0.0);

  // A stack pixel is empty only when every band is: (0, 50) is blended,
  // (0, 0) takes the input.
  smos.set(1, 0, 0, 50);
  featherByEdgesX(sin.get(), smos.get(), m1.rect(0), 0, 0, 1, 1, 0.0, nullptr, nullptr, 10.0,
                  nullptr, nullptr);
  EXPECT_EQ(smos.at(0, 0, 0), 100.0);
  EXPECT_EQ(smos.at(1, 0, 0), 125.0);
  smos.fill(0, 0);
  smos.fill(1, 0);
  featherByEdgesX(sin.get(), smos.get(), m1.rect(0), 0, 0, 1, 1, 0.0, nullptr, nullptr, 10.0,
                  nullptr, nullptr);
  EXPECT_EQ(smos.at(1, 0, 0), 200.0);
}

TEST(MatchTables, LookupRoundsHalfAwayFromZeroAndClamps) {
  // T[i] = i + 1 over five rows.
  sc::own::Data table(ygda_BaseDataCreate(5, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  for (int32_t i = 0; i < 5; ++i) ygda_BaseDataSetElement(table.get(), i, 0, i + 1.0);
  struct Case {
    double value, expected;
  };
  const Case cases[] = {{-0.5, 1}, {-3, 1}, {0.49, 1}, {2.5, 4}, {3.4, 4}, {1000, 5}};
  Block in(1, 6, 1), m = mask(6, 1);
  for (int32_t c = 0; c < 6; ++c) in.set(0, c, 0, cases[c].value);
  m.set(0, 5, 0, 1);
  histogramMatchBlock(6, 1, in.rect(0), table.get(), m.rect(0), nullptr, nullptr);
  for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(in.at(0, c, 0), cases[c].expected) << cases[c].value;

  // Outside the mask and null values stay; an absent table changes nothing.
  in.fill(0, 2.0);
  m.set(0, 0, 0, 0);
  double two = 2.0;
  Yimg_NullValues nulls{1, &two};
  histogramMatchBlock(2, 1, in.rect(0), table.get(), m.rect(0), nullptr, nullptr);
  EXPECT_EQ(in.at(0, 0, 0), 2.0);
  EXPECT_EQ(in.at(0, 1, 0), 3.0);
  histogramMatchBlock(3, 1, in.rect(0), table.get(), m.rect(0), &nulls, nullptr);
  EXPECT_EQ(in.at(0, 2, 0), 2.0);
  histogramMatchBlock(3, 1, in.rect(0), nullptr, m.rect(0), nullptr, nullptr);
  EXPECT_EQ(in.at(0, 2, 0), 2.0);

  // A table with a bin function looks the value's bin up: direct from 10.
  sc::own::Data binned(ygda_BaseDataCopy(table.get(), 0, nullptr));
  binned->binFunction = ydsc_BinFunctionCreateDirect(10.0, 5);
  in.set(0, 2, 0, 12.0);
  histogramMatchBlock(3, 1, in.rect(0), binned.get(), m.rect(0), nullptr, nullptr);
  EXPECT_EQ(in.at(0, 2, 0), 3.0);
}

TEST(MatchTables, StackBandsWithoutATableKeepTheirValues) {
  // Band 1's slot was left empty (the image had no table for it).
  sc::own::Data table(ygda_BaseDataCreate(4, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  for (int32_t i = 0; i < 4; ++i) ygda_BaseDataSetElement(table.get(), i, 0, 10.0 * i);
  Ygda_BaseDataStack* tables = ygda_BaseDataStackPtrCreate(3, nullptr);
  ygda_BaseDataStackSet(tables, 0, ygda_BaseDataCopy(table.get(), 0, nullptr), nullptr);
  ygda_BaseDataStackSet(tables, 2, ygda_BaseDataCopy(table.get(), 0, nullptr), nullptr);
  Block in(3, 2, 1), m = mask(2, 1), nm = mask(2, 1, 0);
  for (int32_t b = 0; b < 3; ++b) in.fill(b, 2.0);
  nm.set(0, 1, 0, 1);  // pixel 1 is null
  histogramMatchBlockX(2, 1, in.get(), tables, m.rect(0), nm.rect(0), nullptr);
  EXPECT_EQ(in.at(0, 0, 0), 20.0);
  EXPECT_EQ(in.at(1, 0, 0), 2.0);
  EXPECT_EQ(in.at(2, 0, 0), 20.0);
  EXPECT_EQ(in.at(0, 1, 0), 2.0);  // null
  // No tables at all: nothing changes.
  histogramMatchBlockX(2, 1, in.get(), nullptr, m.rect(0), nullptr, nullptr);
  EXPECT_EQ(in.at(2, 1, 0), 2.0);
  ygda_BaseDataStackDelete(tables);
}

TEST(IntensityMatch, LightnessFromTheTableWithHueAndSaturationKept) {
  // T[k] = k + 10 on the scale 0 .. 255; band ranges [0, 255] give scale 1.
  sc::own::Data table(ygda_BaseDataCreate(256, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  for (int32_t i = 0; i < 256; ++i) ygda_BaseDataSetElement(table.get(), i, 0, i + 10.0);
  double lo[4] = {0, 0, 0, 0}, hi[4] = {255, 255, 255, 255};
  Ymos_IntensityRange range{4, lo, hi};
  struct Case {
    std::vector<double> pixel, expected;
    const char* what;
  };
  const Case cases[] = {
      {{100, 100, 100, 7}, {110, 110, 110, 7}, "grey: each band moves by T[k] - k; band 3 stays"},
      // The old lightness handed on is k = 100, not 100.4: 100.4 + (110 - 100).
      {{100.4, 100.4, 100.4, 7}, {110.4, 110.4, 110.4, 7}, "the old lightness is k"},
  };
  for (const Case& c : cases) {
    Block in(4, 1, 1), m = mask(1, 1);
    for (int32_t b = 0; b < 4; ++b) in.set(b, 0, 0, c.pixel[b]);
    applyIntensityMatchRgb(1, 1, in.get(), table.get(), &range, m.rect(0), nullptr, nullptr);
    for (int32_t b = 0; b < 4; ++b) EXPECT_DOUBLE_EQ(in.at(b, 0, 0), c.expected[b]) << c.what;
  }

  // A band of constant range (min = max) has scale 0 and keeps its values:
  // (100, 50, 100) with G's range [50, 50] is scaled to (100, 0, 100),
  // lightness 50 becomes 60, and R and B go to 120.
  double clo[3] = {0, 50, 0}, chi[3] = {255, 50, 255};
  Ymos_IntensityRange constant{3, clo, chi};
  Block in(3, 1, 1), m = mask(1, 1);
  in.set(0, 0, 0, 100);
  in.set(1, 0, 0, 50);
  in.set(2, 0, 0, 100);
  applyIntensityMatchRgbX(1, 1, in.get(), table.get(), &constant, m.rect(0), nullptr, nullptr);
  EXPECT_DOUBLE_EQ(in.at(0, 0, 0), 120.0);
  EXPECT_EQ(in.at(1, 0, 0), 50.0);
  EXPECT_DOUBLE_EQ(in.at(2, 0, 0), 120.0);

  // A null R leaves the pixel, whatever G and B hold; so does a set byte of
  // the null mask, a pixel outside the mask, and an absent table.
  double null = 100.0;
  Yimg_NullValues nulls{1, &null};
  Block p(3, 2, 1), m2 = mask(2, 1), nm = mask(2, 1, 0);
  for (int32_t b = 0; b < 3; ++b) p.fill(b, 100);
  p.set(0, 1, 0, 90);
  nm.set(0, 1, 0, 1);
  applyIntensityMatchRgb(2, 1, p.get(), table.get(), &range, m2.rect(0), &nulls, nullptr);
  EXPECT_EQ(p.at(1, 0, 0), 100.0);
  EXPECT_NE(p.at(1, 1, 0), 100.0);
  for (int32_t b = 0; b < 3; ++b) p.fill(b, 100);
  applyIntensityMatchRgbX(2, 1, p.get(), table.get(), &range, m2.rect(0), nm.rect(0), nullptr);
  EXPECT_EQ(p.at(2, 0, 0), 110.0);
  EXPECT_EQ(p.at(2, 1, 0), 100.0);
  applyIntensityMatchRgbX(2, 1, p.get(), nullptr, &range, m2.rect(0), nullptr, nullptr);
  EXPECT_EQ(p.at(2, 1, 0), 100.0);

  // Values beyond the band range whose smallest and largest sum to 2 N
  // (265 and 245 on the scale 0 .. 255) leave the lightness change no
  // divisor: the pixel keeps its values instead of turning infinite.
  Block beyond(3, 1, 1);
  beyond.set(0, 0, 0, 265);
  beyond.set(1, 0, 0, 250);
  beyond.set(2, 0, 0, 245);
  applyIntensityMatchRgbX(1, 1, beyond.get(), table.get(), &range, m.rect(0), nullptr, nullptr);
  EXPECT_EQ(beyond.at(0, 0, 0), 265.0);
  EXPECT_EQ(beyond.at(1, 0, 0), 250.0);
  EXPECT_EQ(beyond.at(2, 0, 0), 245.0);
}
