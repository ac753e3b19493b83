// RGB and IHS, selections and filter data.
#include <gtest/gtest.h>

#include <cmath>

#include "sc_test.hpp"
#include "yclb.h"
#include "ymsc.h"
#include "ysel.h"
#include "ywaf.h"

// Three small modules are tested here: conversion between RGB and IHS colours, a selection of
// numbered positions, and filter data objects. Colours go to IHS and back and must return to where
// they started. Selections and filter data are created, changed or copied, and freed, with
// failures seen through both the return value and the error report.
TEST(ColourSpace, IntensityFirstAndExactRoundTrip) {
  struct {
    double r, g, b;
  } colours[] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},       {0, 255, 0},    {0, 0, 255},
                 {12, 200, 77}, {-3, 1e4, 0.5},  {65535, 1, 30000}, {100, 100, 100}};
  for (auto c : colours) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
    double i, h, s, r, g, b;
    yclb_RgbToIhs(c.r, c.g, c.b, &i, &h, &s);
    EXPECT_NEAR(i, (c.r + c.g + c.b) / 3, 1e-9);
    // These are the two colour axes at right angles to grey, and saturation is the distance from
    // grey in their plane. For (255, 0, 0) they are about -104.1 and 180.3, so s is about 208.2.
    const double v1 = (2 * c.b - c.r - c.g) / std::sqrt(6.0), v2 = (c.r - c.g) / std::sqrt(2.0);
    EXPECT_NEAR(s, std::hypot(v1, v2), 1e-9);
    yclb_IhsToRgb(i, h, s, &r, &g, &b);
    // Rounding error grows with the channel values, so the tolerance does too: about 1e-4 for
    // (65535, 1, 30000). Values such as -3 and 1e4 must come back unclamped.
    const double tol = 1e-9 * (1 + std::fabs(c.r) + std::fabs(c.g) + std::fabs(c.b));
    EXPECT_NEAR(r, c.r, tol);
    EXPECT_NEAR(g, c.g, tol);
    EXPECT_NEAR(b, c.b, tol);
  }
  // Grey has no hue and no saturation.
  double i, h, s;
  yclb_RgbToIhs(7, 7, 7, &i, &h, &s);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  yclb_RgbToIhs(1, 2, 3, nullptr, nullptr, &s);  // outputs may be skipped
}

TEST(Selection, SetClearCountAndIsSet) {
  // A null selection reads as an empty one.
  EXPECT_EQ(ysel_SelectionCount(nullptr), 0);
  EXPECT_EQ(ysel_SelectionIsSet(nullptr, 0), 0);
  Ysel_Selection* s = ysel_SelectionCreate(130, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ysel_SelectionCount(s), 0);
  // These are the first and last valid positions and the pair on either side of a 64-bit boundary.
  for (int i : {0, 63, 64, 129}) EXPECT_EQ(ysel_SelectionSet(s, i, nullptr), 0);
  EXPECT_EQ(ysel_SelectionSet(s, 64, nullptr), 0);  // twice counts once
  EXPECT_EQ(ysel_SelectionCount(s), 4);
  EXPECT_EQ(ysel_SelectionIsSet(s, 63), 1);
  EXPECT_EQ(ysel_SelectionIsSet(s, 62), 0);
  EXPECT_EQ(ysel_SelectionClear(s, 63, nullptr), 0);
  EXPECT_EQ(ysel_SelectionIsSet(s, 63), 0);
  EXPECT_EQ(ysel_SelectionCount(s), 3);
  Yerr_ErrorReport* err = nullptr;
  // Positions run from 0 to 129, so 130 is the first one refused. Setting it is an error, whereas
  // asking about a position outside the range just answers 0.
  EXPECT_EQ(ysel_SelectionSet(s, 130, &err), -1);
  EXPECT_EQ(sctest::message(err), "Position 130 is outside the selection");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ysel_SelectionIsSet(s, -1), 0);
  EXPECT_EQ(ysel_SelectionIsSet(s, 1000), 0);
  ysel_SelectionFree(s);
  ysel_SelectionFree(nullptr);
}

TEST(FilterData, CreateCopyFreeAndTheirReports) {
  Ywaf_FilterData* f = ywaf_CreateFilterData(nullptr);
  ASSERT_NE(f, nullptr);
  Ywaf_FilterData* c = ywaf_CopyFilterData(f, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, f);
  // The original goes first, so the copy must not depend on it.
  ywaf_FreeFilterData(f);
  ywaf_FreeFilterData(c);
  ywaf_FreeFilterData(nullptr);

  Yerr_ErrorReport* err = nullptr;
  // This makes the next allocation fail; the call with 0 afterwards switches the injection off.
  ymsc_TestFailAfter(1);
  EXPECT_EQ(ywaf_CreateFilterData(&err), nullptr);
  ymsc_TestFailAfter(0);
  EXPECT_EQ(sctest::message(err), "Error creating filter data!");
  // The next call reuses err, so the old report has to be deleted before its pointer is
  // overwritten.
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ywaf_CopyFilterData(nullptr, &err), nullptr);
  EXPECT_EQ(sctest::message(err), "Error copying filter data!");
  yerr_DeleteErrorReport(err);
}
