// DRA parameter sets and dodging infos: the defaults of every pixel type,
// the band resets, and copies that stay whole.
#include <cfloat>

#include "radiometry_fixtures.hpp"

namespace sctest::radtest {
namespace {

// Default values of the seven columns by pixel type.
TEST(DRAParameterSets, DefaultsPerPixelType) {
  // Only these three values depend on the pixel type; the other four columns have one default for
  // every type.
  struct Case {
    int type;
    double minimum, maximum, shift;
  };
  // From 8 bits up, the integer shift is an eighth of the number of grey levels: 256 / 8 = 32,
  // 65536 / 8 = 8192. The smaller types have larger shares (4 of 16 levels, 2 of 4), and the real
  // types F32 and F64 a fixed 10000. C64 and the number 99 expect the same row as U16.
  const Case cases[] = {
      {YGDA_U1, 0, 1, 1},
      {YGDA_U2, 0, 3, 2},
      {YGDA_U4, 0, 15, 4},
      {YGDA_U8, 0, 255, 32},
      {YGDA_S8, -128, 127, 32},
      {YGDA_U16, 0, 65535, 8192},
      {YGDA_S16, -32768, 32767, 8192},
      {YGDA_U32, 0, 4294967295.0, 536870912.0},
      {YGDA_S32, -2147483648.0, 2147483647.0, 536870912.0},
      {YGDA_F32, -3.4028234663852886e38, 3.4028234663852886e38, 10000},
      {YGDA_F64, -DBL_MAX, DBL_MAX, 10000},
      {YGDA_C64, 0, 65535, 8192},
      {99, 0, 65535, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    DRAParameterSet set(ymos_DRAParameterSetCreate(c.type, 2));
    ASSERT_NE(set, nullptr);
    for (int b = 0; b < 2; ++b) {
      // The order is that of the columns in values[b], so a U8 band reads 0, 255, 1, 1.3, 100, 32,
      // 2.5.
      const double want[7] = {c.minimum, c.maximum, 1.0, 1.3, 100.0, c.shift, 2.5};
      for (int i = 0; i < 7; ++i) EXPECT_EQ(set->values[b][i], want[i]) << b << ", " << i;
      // The targets lie outside the seven columns and start at 0 until statistics or a caller set
      // them.
      EXPECT_EQ(set->targetMean[b], 0);
      EXPECT_EQ(set->targetStdDev[b], 0);
    }
    // The grey shift's range starts at the type minimum, not at 0.
    EXPECT_EQ(set->parameters[YMOS_DRA_MAX_GREY_SHIFT].minimum, c.minimum);
    EXPECT_EQ(set->parameters[YMOS_DRA_MAX_GREY_SHIFT].maximum, c.maximum);
    EXPECT_EQ(set->parameters[YMOS_DRA_PERCENT_ADJUSTMENT].minimum, 1.0);
    EXPECT_EQ(sctest::utf8(set->parameters[YMOS_DRA_COMPRESSION_LIMIT].label), "Clip Limit");
    EXPECT_EQ(sctest::utf8(set->parameters[YMOS_DRA_MIN_GREY].key), "MIN_GREY");
  }
}

TEST(DRAParameterSets, BandResetsAndCopies) {
  DRAParameterSet set(ymos_DRAParameterSetCreate(YGDA_U8, 3));
  for (int b = 0; b < 3; ++b) {
    // The bands get 2, 3 and 4: all differ from each other and from the default 1.3, so a reset
    // that hits the wrong band shows.
    set->values[b][YMOS_DRA_MAX_CONTRAST] = 2.0 + b;
    set->targetMean[b] = 100 + b;
  }
  // Band numbers outside the set change nothing.
  for (int band : {-1, 3}) ymo_ResetDRAParamDefaultValueForABand(set.get(), band);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(set->values[b][YMOS_DRA_MAX_CONTRAST], 2.0 + b);
  ymo_ResetDRAParamDefaultValueForABand(set.get(), 1);
  EXPECT_EQ(set->values[1][YMOS_DRA_MAX_CONTRAST], 1.3);
  EXPECT_EQ(set->values[2][YMOS_DRA_MAX_CONTRAST], 4.0);

  // A copy into an existing set replaces its arrays with the source's bands.
  DRAParameterSet other(ymos_DRAParameterSetCreate(YGDA_U16, 1));
  // The destination starts with one band, so reading band 2 below is valid only because the copy
  // has replaced its arrays.
  ASSERT_EQ(ymos_DRAParameterSetCopy(set.get(), other.get()), other.get());
  EXPECT_EQ(other->bandCount, 3);
  EXPECT_EQ(other->pixelType, YGDA_U8);
  EXPECT_EQ(other->values[2][YMOS_DRA_MAX_CONTRAST], 4.0);
  EXPECT_EQ(other->targetMean[2], 102);
  // Separate arrays keep the reset of the source further down from changing the copy.
  EXPECT_NE(other->values, set->values);
  // A null source returns null even with a destination given, and leaves that destination's three
  // bands alone.
  EXPECT_EQ(ymos_DRAParameterSetCopy(nullptr, other.get()), nullptr);
  EXPECT_EQ(other->bandCount, 3);

  ymo_ResetDRAParamDefaultValue(set.get());
  for (int b = 0; b < 3; ++b) EXPECT_EQ(set->values[b][YMOS_DRA_MAX_CONTRAST], 1.3);
}

TEST(DodgingInfos, CopyKeepsDestinationTransformAndNames) {
  // Two bands of 2 x 1 cells, each 20 x 30 pixels; band 1, cell 1 gets the mean 10 * 1 + 1 = 11,
  // which the copy must show.
  IDInfo src = handInfo(2, 40, 30, 2, 1, 20, 30, [](int b, int i, int) {
    return Cell{.mean = 10.0 * b + i, .newMean = 50};
  });
  src->imageName = ystr_Duplicate(u"a");
  src->fileName = ystr_Duplicate(u"a.tif");
  src->draParams->targetMean[1] = 77;
  Data ignore = valueList({0});
  // The info only borrows this list: the local variable still owns it, and the copy below shares
  // the same pointer while its grids are its own.
  src->ignore = ignore.get();

  // A new copy has no transform; a given destination keeps its own.
  Report err;
  IDInfo copy(ymos_IDInfoCopy(src.get(), nullptr, nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->xform, nullptr);
  EXPECT_EQ(copy->meanGrid[1][1], 11);
  EXPECT_NE(copy->meanGrid[1], src->meanGrid[1]);
  EXPECT_EQ(copy->draParams->targetMean[1], 77);
  EXPECT_EQ(sctest::utf8(copy->fileName), "a.tif");
  EXPECT_EQ(copy->ignore, ignore.get());

  // Band count and pixel type differ from the source, so the checks after the copy can tell
  // replaced fields from kept ones.
  IDInfo dest(ymos_IDInfoCreate(1, YGDA_U16, 1, 0));
  sctest::XForm shift(yxfr_XFormCreateTranslation(1, 2, nullptr));
  ymos_IDInfoSetXForm(dest.get(), shift.get(), u"Bilinear Interpolation", nullptr);
  // Remembered to compare by address: the copy must keep this very object, not an equal one.
  const Yxfr_XForm* own = dest->xform;
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shift.get()) << "the info keeps a compacted copy of its own";
  EXPECT_EQ(ymos_IDInfoCopy(src.get(), dest.get(), nullptr), dest.get());
  EXPECT_EQ(dest->xform, own);
  EXPECT_EQ(sctest::utf8(dest->resamplingMethod), "Bilinear Interpolation");
  EXPECT_EQ(dest->layer_count, 2);
  EXPECT_EQ(dest->draParams->pixelType, YGDA_U8);

  // A null source: with a destination a report and the destination as it
  // was; without one null and no report.
  Yerr_ErrorReport* e = nullptr;
  // The return value is the destination on success and failure alike, so only the report tells a
  // caller that nothing was copied.
  EXPECT_EQ(ymos_IDInfoCopy(nullptr, dest.get(), &e), dest.get());
  EXPECT_EQ(chainOf(e), "ymos_IDInfoCopy: Invalid object!");
  EXPECT_EQ(ymos_IDInfoCopy(nullptr, nullptr, &e), nullptr);
  EXPECT_EQ(e, nullptr);
}

TEST(DodgingInfos, NullInfoReports) {
  Yerr_ErrorReport* e = nullptr;
  ymos_IDInfoInvalidateStats(nullptr, &e);
  EXPECT_EQ(chainOf(e), "ymos_IDInfoInvalidateStats: Invalid object!");
  ymos_IDInfoSetXForm(nullptr, nullptr, nullptr, &e);
  EXPECT_EQ(chainOf(e), "ymos_IDInfoSetXForm: Invalid object!");
  // The means and deviations are null as well, so the info has to be checked before any of them is
  // read.
  EXPECT_EQ(setTargetMeanStd(nullptr, nullptr, nullptr, &e), -1);
  EXPECT_EQ(chainOf(e), "setTargetMeanStd: The Ymos_IDInfo object is not valid");
}

}  // namespace
}  // namespace sctest::radtest
