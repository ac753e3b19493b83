// Bin functions, default bins of layers, single-raster histograms, masks,
// the ignored-values-to-mask table, and calibration records.
#include <gtest/gtest.h>

#include <cmath>

#include "raster_test_util.hpp"
#include "yrec.h"
#include "yrga.h"

using namespace sctest::rtest;

// These tests follow pixel values through the raster statistics calls. A bin function turns a
// value into a bin number and back, a default one is picked from a layer's pixel type and value
// range, and a histogram counts a layer's pixels through such a function. The mask test turns a
// list of ignored values into zeros in a mask, and the last test shows who frees the parts of a
// calibration record. Layers are written to or read from a temporary directory that each test
// makes for itself. Objects returned as raw pointers are freed by hand, while the wrapped ones go
// with their scope.
TEST(Bins, LinearAndDirectRules) {
  // The width is (9.5 - -0.5) / 10 = 1, so bin i covers i - 0.5 up to i + 0.5 and its centre is
  // the integer i.
  Ydsc_BinFunction* lin = ydsc_BinFunctionCreateLinear(-0.5, 9.5, 10);
  Ydsc_BinFunction* dir = ydsc_BinFunctionCreateDirect(0.0, 256);
  ASSERT_TRUE(lin && dir);
  // Linear: floor((v - lo) / w), clamped; the bin stands for its centre.
  const std::pair<double, int> lcases[] = {{-0.5, 0}, {0.49, 0}, {0.5, 1}, {9.49, 9},
                                           {100, 9},  {-100, 0}, {NAN, 0}};
  // 0.49 gives floor(0.99) = 0 and 0.5 gives floor(1.0) = 1. Values beyond the limits go to the
  // nearest end bin, and NaN lands in bin 0.
  for (auto [v, b] : lcases) EXPECT_EQ(yrga_DataToBin(lin, v), b) << v;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(yrga_BinToData(lin, i), i) << "integer centres";
    EXPECT_EQ(yrga_DataToBin(lin, yrga_BinToData(lin, i)), i);
  }
  // Direct: round half away from zero of v - min.
  const std::pair<double, int> dcases[] = {{2.5, 3}, {2.49, 2},    {-0.4, 0},
                                           {-3, 0},  {255.5, 255}, {1e9, 255}};
  // 255.5 rounds to 256, one past the last bin, and is clamped to 255.
  for (auto [v, b] : dcases) EXPECT_EQ(ydsc_BinFunctionApply(dir, v), b) << v;
  EXPECT_EQ(yrga_BinToData(dir, 17), 17);
  EXPECT_EQ(ydsc_BinFunctionType(dir), YDSC_DIRECT);
  EXPECT_EQ(ydsc_BinFunctionMinLimit(dir), 0.0);
  // The upper limit is the minimum plus the number of bins, 0 + 256, so it lies one above the last
  // bin's value.
  EXPECT_EQ(ydsc_BinFunctionMaxLimit(dir), 256.0);
  Ydsc_BinFunction* copy = ydsc_BinFunctionCopy(lin);
  EXPECT_EQ(ydsc_BinFunctionNumBins(copy), 10);
  // A bin count of zero, or an upper limit below the lower one, yields null instead of a function.
  EXPECT_EQ(ydsc_BinFunctionCreateLinear(0, 1, 0), nullptr);
  EXPECT_EQ(ydsc_BinFunctionCreateLinear(2, 1, 5), nullptr);
  ydsc_BinFunctionFree(copy);
  ydsc_BinFunctionFree(lin);
  ydsc_BinFunctionFree(dir);
}

TEST(Bins, DefaultBinFunctionOfEachPixelType) {
  sctest::TempDir dir;
  struct Case {
    int type;
    double lo, hi;  // pixel values written
    int kind, bins;
    double minLimit, maxLimit;
  };
  const Case cases[] = {
      {YGDA_U1, 0, 1, YDSC_DIRECT, 2, 0, 2},
      {YGDA_U4, 0, 9, YDSC_DIRECT, 16, 0, 16},
      {YGDA_U8, 3, 9, YDSC_DIRECT, 256, 0, 256},
      {YGDA_U16, 3, 9, YDSC_DIRECT, 65536, 0, 65536},
      {YGDA_S16, -5, 20, YDSC_LINEAR, 26, -5.5, 20.5},
      {YGDA_S32, -100000, 100000, YDSC_LINEAR, 65536, -100000.5, 100000.5},
      {YGDA_F32, -1.5, 2.5, YDSC_LINEAR, 256, -1.5, 2.5},
  };
  for (const Case& c : cases) {
    // The type number in the name gives each case its own raster file.
    const std::string file = dir.file(std::to_string(c.type).append("d.tif"));
    Names names = layerNames(file, 1);
    Err err;
    Stack s(yimg_LayerStackCreate(names.get(), 1, c.type, 2, 1, yint_GetInit(), &err, 0));
    ASSERT_TRUE(s);
    // The buffer is F64 for every case, so the write has to convert to the layer's pixel type.
    Rect r = rect(2, 1, YGDA_F64);
    set(r.get(), 0, 0, c.lo);
    set(r.get(), 1, 0, c.hi);
    ASSERT_EQ(yimg_LayerWrite(s->layers[0], 0, 0, 2, 1, r.get(), &err), 0);
    // Without stored statistics they are computed.
    Ydsc_BinFunction* bf = yrga_CreateDefaultBinfunction(s->layers[0], nullptr, nullptr, &err);
    ASSERT_NE(bf, nullptr) << c.type << ": " << err.text();
    EXPECT_EQ(bf->type, c.kind) << c.type;
    // Unsigned types get one bin for each value the type can hold, whatever was written. S16 gets
    // one for each integer in the data range, 20 - -5 + 1 = 26, while the 200001 integers of the
    // S32 case are held to 65536 bins.
    EXPECT_EQ(bf->numBins, c.bins) << c.type;
    // Integer types with linear bins have limits half a unit outside the data, so that whole
    // numbers fall on bin centres; F32 uses the data range itself.
    EXPECT_DOUBLE_EQ(bf->minLimit, c.minLimit) << c.type;
    EXPECT_DOUBLE_EQ(bf->maxLimit, c.maxLimit) << c.type;
    ydsc_BinFunctionFree(bf);
  }
  // Given statistics are used as they are.
  writeU8(dir.file("x.tif"), 1, 1, [](int, int) { return 0; });
  Names names = layerNames(dir.file("s16.tif"), 1);
  Err err;
  Stack s(yimg_LayerStackCreate(names.get(), 1, YGDA_S16, 1, 1, yint_GetInit(), &err, 0));
  // Minimum -2 and maximum 1 make 1 - -2 + 1 = 4 bins. No pixels are written to this layer, so the
  // count has to come from the statistics passed in.
  Ysta_Statistics st{-2, 1, 0, 0, 1};
  Ydsc_BinFunction* bf = yrga_CreateDefaultBinfunction(s->layers[0], nullptr, &st, &err);
  ASSERT_NE(bf, nullptr);
  EXPECT_EQ(bf->numBins, 4);
  ydsc_BinFunctionFree(bf);
}

TEST(Histogram, WholeLayerSkippingNullValues) {
  sctest::TempDir dir;
  // Columns 0 to 4 hold 7 and the others 9, which is also the nodata value.
  writeU8(
      dir.file("h.tif"), 10, 10, [](int c, int) { return c < 5 ? 7 : 9; },
      std::array<double, 6>{0, 1, 0, 0, 0, -1}, 0, 9.0);
  Layer l = openLayer(dir.file("h.tif"));
  Err err;
  // No bin function is passed, so the U8 default applies: 256 direct bins, where the bin number
  // equals the pixel value.
  Ysta_Histogram* h = yrga_FeatureSingleRasterHistogram(l.get(), nullptr, nullptr, nullptr, &err);
  ASSERT_NE(h, nullptr) << err.text();
  EXPECT_EQ(ysta_HistogramNumBins(h), 256);
  // Five columns of ten rows hold the value 7.
  EXPECT_EQ(ygda_BaseDataGetElement(h, 7, 0), 50);
  EXPECT_EQ(ygda_BaseDataGetElement(h, 9, 0), 0) << "the nodata value is skipped";
  // Copy into an existing histogram replaces counts and bin function.
  Ydsc_BinFunction* small = ydsc_BinFunctionCreateDirect(0, 4);
  Ysta_Histogram* other = ysta_HistogramCreate(4, small);
  // The caller still owns the bin function after the create and frees it while the histogram lives
  // on.
  ydsc_BinFunctionFree(small);
  // The destination starts with 4 bins and must grow to 256; the call returns the destination
  // itself.
  ASSERT_EQ(ysta_HistogramCopy(h, other), other);
  EXPECT_EQ(ysta_HistogramNumBins(other), 256);
  EXPECT_EQ(ygda_BaseDataGetElement(other, 7, 0), 50);
  ysta_HistogramDelete(other);
  ysta_HistogramDelete(h);
  Ysta_Histogram* none = ysta_HistogramCreate(3, nullptr);
  // Without a bin function the histogram reports no bins, although 3 were asked for.
  EXPECT_EQ(ysta_HistogramNumBins(none), 0);
  ysta_HistogramDelete(none);
}

TEST(Masks, SetAndClearByIgnoredValues) {
  Rect mask = rect(3, 2, YGDA_U8);
  yrga_MaskSetToTrue(mask.get());
  EXPECT_EQ(at(mask.get(), 2, 1), 1);
  Rect buf = rect(3, 2, YGDA_S16);
  const double v[6] = {0, -5, 3, 7, -5, 0};
  // Index i maps to column i % 3 and row i / 3, so the second -5, at i = 4, sits at column 1, row
  // 1.
  for (int i = 0; i < 6; ++i) set(buf.get(), i % 3, i / 3, v[i]);
  Values ignore{-5, 0};
  // The table is indexed by the pixel type of the buffer, not of the mask, so the entry must match
  // how buf was created.
  const Ymsc_IgnoredValuesToMaskFunction* table = ymsc_AddressOf_yrga_FeatureIgnoredValuesToMask();
  // The mask starts as all ones; pixels equal to -5 or 0 become 0 and the others stay 1.
  table[YGDA_S16](ignore.d, mask.get(), buf.get());
  const double expect[6] = {0, 0, 1, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(at(mask.get(), i % 3, i / 3), expect[i]) << i;
  table[YGDA_S16](nullptr, mask.get(), buf.get());  // nothing to ignore
  // This pixel holds 3 and was 1 before the call, so a null list must leave it standing.
  EXPECT_EQ(at(mask.get(), 2, 0), 1);
  yrga_MaskSetToFalse(mask.get());
  EXPECT_EQ(at(mask.get(), 2, 0), 0);
}

TEST(Calibration, RecordsOwnWhatTheyHold) {
  Err err;
  Yxfr_XForm* t = yxfr_XFormCreateAffine(0.5, 0, -10, 0, -0.5, 20, &err);
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  mi->units = yprj_CharStrCreate(u"meters");
  Yprj_ProParameters* pp = yprj_ProParametersCreateFromDefinition(u"EPSG:32632", &err);
  // The record takes over the transform, map info and projection parameters; from here on they are
  // released only through it.
  Yrec_CalibrationInfo* info = yrec_CalibrationInfoCreate(t, mi, pp);
  ASSERT_NE(info, nullptr);
  Yrec_CalibrationInfo* copy = yrec_CalibrationInfoCopy(info, &err);
  ASSERT_NE(copy, nullptr) << err.text();
  // The copy has its own transform, which lets both records be deleted independently.
  EXPECT_NE(copy->transform, info->transform);
  EXPECT_EQ(copy->proParameters->proNumber, 32632);
  // A cleared slot is skipped by the delete (the caller took the transform).
  Yxfr_XForm* taken = copy->transform;
  copy->transform = nullptr;
  yrec_CalibrationInfoDelete(copy);
  // The transform outlives the record it came from, and whoever took it must free it.
  yxfr_XFormFree(&taken, nullptr);
  yrec_CalibrationInfoDelete(info);
  yrec_CalibrationInfoDelete(nullptr);
}
