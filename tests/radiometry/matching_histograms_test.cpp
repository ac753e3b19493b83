// Histogram arithmetic (counting, merging, carrying through tables), bin
// functions and statistics of layers, and the external reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "matching_fixtures.hpp"
#include "ymsc.h"
#include "ypmg.h"
#include "ystr.h"

namespace sctest {
namespace {

using matchtest::histogram;
using matchtest::Histogram;
using matchtest::HistogramStack;
using matchtest::values;

// ---- Counting ----

TEST(AccumulateMaskedHistogram, CountsAsTheBinFunctionApplies) {
  // Values around the bin edges, halves, negatives, out of range and NaN,
  // under a mask that leaves every third pixel out.
  std::mt19937 rng(7);
  // The range runs past both ends of the two direct bin functions below, 0 .. 255 and -10 .. 89,
  // so the comparison covers values that belong to no bin as well as ordinary ones.
  std::uniform_real_distribution<double> any(-40.0, 300.0);
  const int32_t w = 37, h = 11;
  sc::own::Rect pixels(yimg_PixelRectCreate(w, h, YGDA_F64, nullptr));
  // The mask is three columns wider than the pixels, so the two rectangles differ in row length as
  // well as in element size. Each has to be stepped by its own rowStride, which is in bytes; hence
  // the casts to byte pointers in the fill loop.
  sc::own::Rect mask(yimg_PixelRectCreate(w + 3, h, YGDA_U8, nullptr));
  std::vector<double> vs;
  for (int32_t i = 0; i < w * h; ++i) {
    // Every fifth value is a whole number plus 0.5, a tie between two whole numbers, where a
    // different rounding rule would move the count to the neighbouring bin.
    double v = i % 5 == 0 ? std::round(any(rng)) + 0.5 : any(rng);
    // Index 3 is divisible by 3 and therefore masked out, so the NaN must leave no trace in the
    // counts. Indexes 4 and 5 are not masked and do count.
    if (i == 3) v = std::numeric_limits<double>::quiet_NaN();
    if (i == 4) v = -0.5;
    // This is the largest double below 0.5. Adding 0.5 to it rounds up to 1.0, so a shortcut such
    // as floor(v + 0.5) would put it one bin higher than rounding the value itself does.
    if (i == 5) v = 0.49999999999999994;
    vs.push_back(v);
  }
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      reinterpret_cast<double*>(static_cast<char*>(pixels->data) + r * pixels->rowStride)[c] =
          vs[static_cast<size_t>(r * w + c)];
      static_cast<uint8_t*>(mask->data)[r * mask->rowStride + c] = (r * w + c) % 3 ? 1 : 0;
    }
  sc::own::BinFunction functions[] = {
      sc::own::BinFunction(ydsc_BinFunctionCreateDirect(0.0, 256)),
      sc::own::BinFunction(ydsc_BinFunctionCreateDirect(-10.0, 100)),
      sc::own::BinFunction(ydsc_BinFunctionCreateLinear(-20.5, 250.5, 271)),
      sc::own::BinFunction(ydsc_BinFunctionCreateLinear(0.0, 1.0, 65536))};
  // The same pixels are counted under each function. The expected counts are built one pixel at a
  // time with ydsc_BinFunctionApply, so any faster path in the accumulation has to agree with it
  // exactly, bin by bin.
  for (const auto& bf : functions) {
    Histogram got(ysta_HistogramCreate(bf->numBins, bf.get()));
    ymos_AccumulateMaskedHistogram(got.get(), pixels.get(), mask.get(), w, h, nullptr);
    std::vector<double> want(static_cast<size_t>(bf->numBins));
    for (int32_t i = 0; i < w * h; ++i)
      if (i % 3)
        want[static_cast<size_t>(ydsc_BinFunctionApply(bf.get(), vs[static_cast<size_t>(i)]))] += 1;
    EXPECT_EQ(values(got.get()), want) << bf->type << " " << bf->minLimit;
    // Indexes 0, 3, .. 405 are masked: (407 + 2) / 3 = 136 of the 407 pixels, which leaves 271.
    // The total is the same for all four functions because values beyond the bins are counted too,
    // not dropped.
    EXPECT_EQ(ymos_HistogramCountTotal(got.get()), w * h - (w * h + 2) / 3);
  }
  // A null histogram has a total of 0, so the count can be asked for without a check first.
  EXPECT_EQ(ymos_HistogramCountTotal(nullptr), 0.0);
}

// ---- Merging ----

TEST(HistogramMerge, TheHistogramWithMoreBinsReceives) {
  // Bins 10, 20, 255 and 300 are picked to tell the cases apart: 10 is filled on both sides (3 + 5
  // = 8), 20 holds a negative count, 255 is the last bin of the small histogram and 300 exists
  // only in the large one.
  std::vector<double> small(256, 0.0), large(65536, 0.0);
  small[10] = 3;
  small[255] = 1;
  small[20] = -2;  // adds nothing
  large[10] = 5;
  large[300] = 7;

  // 65536 bins into 256: a copy of the source receives; the target is freed
  // (the sanitizer sees it go).
  {
    // The merge takes this target over, so the test gives up its ownership with release(). Keeping
    // it in a Histogram here would free it a second time.
    Ysta_Histogram* target = histogram(small).release();
    auto source = histogram(large);
    Yerr_ErrorReport* err = nullptr;
    Histogram merged(ymos_HistogramMerge(target, source.get(), &err));
    ASSERT_TRUE(merged) << chain(err);
    EXPECT_NE(merged.get(), source.get());
    EXPECT_EQ(merged->rows, 65536);
    EXPECT_EQ(sc::mtc::at(merged.get(), 10), 8.0);
    EXPECT_EQ(sc::mtc::at(merged.get(), 255), 1.0);
    EXPECT_EQ(sc::mtc::at(merged.get(), 300), 7.0);
    EXPECT_EQ(sc::mtc::at(merged.get(), 20), 0.0);
    // The source is only read: its bin 10 still holds 5 after the merged copy has reached 8.
    EXPECT_EQ(sc::mtc::at(source.get(), 10), 5.0);
  }
  // 256 bins into 65536: the target itself; nothing clamps.
  {
    auto target = histogram(large);
    auto source = histogram(small);
    // Here the result is the target itself, which already has an owner, so the returned pointer is
    // compared and not wrapped in a second Histogram.
    EXPECT_EQ(ymos_HistogramMerge(target.get(), source.get(), nullptr), target.get());
    EXPECT_EQ(sc::mtc::at(target.get(), 10), 8.0);
    EXPECT_EQ(sc::mtc::at(target.get(), 255), 1.0);
    EXPECT_EQ(sc::mtc::at(target.get(), 20), 0.0);
  }
  // Into fewer, coarser bins: each count goes to the bin of its value,
  // clamped; no target gives a copy.
  {
    // Ten bins over -0.5 .. 99.5 are each 10 wide. Values 0 and 9 both fall into the first one,
    // -0.5 .. 9.5, so bin 0 receives 1 + 2 = 3.
    sc::own::BinFunction coarse(ydsc_BinFunctionCreateLinear(-0.5, 99.5, 10));
    auto target = histogram(std::vector<double>(10, 0.0), coarse.get());
    auto source = histogram({1, 0, 0, 0, 0, 0, 0, 0, 0, 2});  // values 0 and 9
    // Both sides have 10 bins, and with equal counts the target receives and keeps its own bin
    // function. Adding bin to bin would be wrong here, as the bins stand for different values.
    ASSERT_EQ(ymos_HistogramMerge(target.get(), source.get(), nullptr), target.get());
    EXPECT_EQ(sc::mtc::at(target.get(), 0), 3.0);
    Histogram copy(ymos_HistogramMerge(nullptr, source.get(), nullptr));
    EXPECT_EQ(values(copy.get()), values(source.get()));
  }
}

// ---- Carrying through tables ----

TEST(TransHistogramByMatchTable, CarriesEachBinThroughItsRow) {
  // The counts 1, 2, 3, 4 are all different, so each output bin shows which input bins reached it.
  // With rows 5, 0, 2 the 1 goes to bin 5, the 2 to bin 0, and the 3 and the 4 together to bin 2,
  // giving 7.
  auto h = histogram({1, 2, 3, 4});
  auto reference = histogram(std::vector<double>(8, 0.0));
  // Three rows over four bins: bin 3 takes the last row.
  auto table = matchtest::table({5, 0, 2});
  Histogram out(
      ymos_TransHistogramByMatchTable(nullptr, h.get(), table.get(), reference.get(), nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(values(out.get()), (std::vector<double>{2, 0, 7, 0, 0, 1, 0, 0}));

  // Rows beyond the reference's bins clamp into its first and last bins; a
  // given out is cleared and keeps its own bins.
  auto wide = matchtest::table({-4, 300, 3.5, 1});
  auto given = histogram({9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(
      ymos_TransHistogramByMatchTable(given.get(), h.get(), wide.get(), reference.get(), nullptr),
      given.get());
  // Row by row: -4 clamps to bin 0 (count 1), 300 clamps to bin 7 (count 2), 3.5 rounds up to bin
  // 4 (count 3) and 1 is bin 1 (count 4). The nines that were there before are gone.
  EXPECT_EQ(values(given.get()), (std::vector<double>{1, 4, 0, 0, 3, 0, 0, 2}));

  // An identity table as the reference (no bin function): its rows are the
  // bins, direct from 0.
  auto identity = matchtest::table({0, 1, 2, 3, 4, 5});
  Histogram carried(
      ymos_TransHistogramByMatchTable(nullptr, h.get(), table.get(), identity.get(), nullptr));
  ASSERT_TRUE(carried);
  EXPECT_EQ(values(carried.get()), (std::vector<double>{2, 0, 7, 0, 0, 1}));
  // The table used as reference has no bin function of its own, so the result has to be given one,
  // with as many bins as the table has rows.
  ASSERT_NE(carried->binFunction, nullptr);
  EXPECT_EQ(carried->binFunction->numBins, 6);

  // Without a table or a reference: a copy.
  Histogram copy(
      ymos_TransHistogramByMatchTable(nullptr, h.get(), nullptr, reference.get(), nullptr));
  EXPECT_EQ(values(copy.get()), values(h.get()));
}

// The stacks are of unequal length on purpose: two histograms and two references, but a single
// table.
TEST(TransHistogramsByMatchTables, EveryBandThroughItsTable) {
  sc::own::DataStack hs(ygda_BaseDataStackPtrCreate(2, nullptr));
  hs->entries[0] = histogram({1, 2}).release();
  hs->entries[1] = histogram({3, 4}).release();
  sc::own::DataStack tables(ygda_BaseDataStackPtrCreate(1, nullptr));
  // Both rows name bin 1, so the counts 1 and 2 of band 0 meet there as 3.
  tables->entries[0] = matchtest::table({1, 1}).release();
  sc::own::DataStack refs(ygda_BaseDataStackPtrCreate(2, nullptr));
  refs->entries[0] = histogram({0, 0, 0}).release();
  refs->entries[1] = histogram({0, 0, 0}).release();
  // Band 1 has no table: it is copied, not read past the table stack.
  HistogramStack out(
      ymos_TransHistogramsByMatchTables(nullptr, hs.get(), tables.get(), refs.get(), nullptr));
  ASSERT_TRUE(out);
  EXPECT_EQ(values(out->entries[0]), (std::vector<double>{0, 3, 0}));
  // The copied band keeps the two bins of its source; it is not spread over the three bins of its
  // reference.
  EXPECT_EQ(values(out->entries[1]), (std::vector<double>{3, 4}));
  // Refilled in place.
  Ygda_BaseDataStack* again =
      ymos_TransHistogramsByMatchTables(out.get(), hs.get(), tables.get(), refs.get(), nullptr);
  EXPECT_EQ(again, out.get());
  // The second pass starts from cleared bins. If it added to the first result, bin 1 would hold 6.
  EXPECT_EQ(values(out->entries[0]), (std::vector<double>{0, 3, 0}));
}

// ---- Layers: bins and statistics ----

TEST(CreateDefaultBinfunction, FloatingLayersFollowThePreference) {
  TempDir dir;
  auto f32 = matchtest::openStack(matchtest::writeImage(
      dir.file("f.tif"), 8, 8, 1, [](int, int c, int r) { return (c + r) / 7.0 - 1.0; },
      scenegen::PixelType::F32));
  auto u16 = matchtest::openStack(matchtest::writeImage(
      dir.file("u.tif"), 8, 8, 1, [](int, int c, int) { return 1000.0 * c; },
      scenegen::PixelType::U16));
  ASSERT_TRUE(f32 && u16);
  Yerr_ErrorReport* err = nullptr;
  sc::own::Statistics stats(ymos_ComputeLayerStats(f32->layers[0], nullptr, &err));
  ASSERT_TRUE(stats) << chain(err);
  // (c + r) / 7 - 1 runs from -1 at pixel (0, 0) to 14 / 7 - 1 = 1 at pixel (7, 7). These limits
  // come back below as the limits of the linear bins.
  EXPECT_DOUBLE_EQ(stats->minimum, -1.0);
  EXPECT_DOUBLE_EQ(stats->maximum, 1.0);
  // Computed into a given record, which is returned.
  Ysta_Statistics mine{};
  EXPECT_EQ(ymos_ComputeLayerStats(u16->layers[0], &mine, nullptr), &mine);
  EXPECT_EQ(mine.maximum, 7000.0);

  // The word 1024 is neither of the two bin counts that come out; it gives 65536 bins, as the word
  // 65536 does.
  for (auto [word, bins] : {std::pair{u"256", 256}, {u"65536", 65536}, {u"1024", 65536}}) {
    ypmg_PutEnumPreference(u"seamcraft", u"numbins_floating", word, nullptr);
    sc::own::BinFunction bf(
        ymos_CreateDefaultBinfunction(f32->layers[0], nullptr, stats.get(), nullptr, &err));
    ASSERT_TRUE(bf) << chain(err);
    EXPECT_EQ(bf->type, YDSC_LINEAR);
    EXPECT_EQ(bf->numBins, bins);
    EXPECT_EQ(bf->minLimit, -1.0);
    EXPECT_EQ(bf->maxLimit, 1.0);
    // The u16 layer is asked under each preference word as well and has to answer the same each
    // time: direct bins, 65536 of them, whatever the floating preference says.
    sc::own::BinFunction platform(
        ymos_CreateDefaultBinfunction(u16->layers[0], nullptr, &mine, nullptr, nullptr));
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->type, YDSC_DIRECT);
    EXPECT_EQ(platform->numBins, 65536);
  }
  ypmg_PutEnumPreference(u"Seamcraft", u"numbins_floating", u"256", nullptr);
  // Without statistics there are no limits to lay linear bins between, so a floating layer gets no
  // bin function and the reason is left in err, which the caller has to delete.
  EXPECT_EQ(ymos_CreateDefaultBinfunction(f32->layers[0], nullptr, nullptr, nullptr, &err),
            nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
}

// ---- The external reference ----

TEST(ExtReference, CopiesTakeTheirBandCount) {
  sc::own::ExtReference ref(ymos_ExtReferenceCreate());
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->useExternalReference, 0);
  EXPECT_EQ(ref->sourceFile.text, nullptr);
  ref->useExternalReference = 1;
  ref->usingParams = 1;
  ref->sourceFile.text = ystr_Duplicate(u"ref.tif");
  // The 8 is the seven characters of the name and its terminator. The copy is expected to carry
  // the field over unchanged.
  ref->sourceFile.length = 8;
  ref->mean = static_cast<double*>(ymsc_HeapCalloc(2, sizeof(double)));
  ref->stdDev = static_cast<double*>(ymsc_HeapCalloc(2, sizeof(double)));
  ref->mean[1] = 128;
  ref->stdDev[1] = 20;
  // A band count of 0 copies the flags and the file name but leaves both arrays null. The name is
  // duplicated, so the two references do not share one buffer.
  sc::own::ExtReference none(ymos_ExtReferenceCopy(ref.get(), 0));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->useExternalReference, 1);
  EXPECT_EQ(none->usingParams, 1);
  EXPECT_EQ(none->sourceFile.length, 8);
  EXPECT_EQ(utf8(none->sourceFile.text), "ref.tif");
  EXPECT_NE(none->sourceFile.text, ref->sourceFile.text);
  EXPECT_EQ(none->mean, nullptr);
  EXPECT_EQ(none->stdDev, nullptr);
  // More bands than the source holds: the rest are 0, nothing read past it.
  sc::own::ExtReference three(ymos_ExtReferenceCopy(ref.get(), 3));
  ASSERT_TRUE(three && three->mean && three->stdDev);
  EXPECT_EQ(three->mean[1], 128);
  EXPECT_EQ(three->stdDev[2], 0);
  // A null source gives null whatever the band count, and deleting null does nothing.
  EXPECT_EQ(ymos_ExtReferenceCopy(nullptr, 3), nullptr);
  ymos_ExtReferenceDelete(nullptr);
}

// A reference of the means and deviations for the image.
sc::own::ExtReference gaussian(std::vector<double> means, std::vector<double> sds) {
  sc::own::ExtReference ref(ymos_ExtReferenceCreate());
  ref->useExternalReference = 1;
  ref->usingParams = 1;
  // Each array is exactly as long as its vector, and no band count is stored beside it. The short
  // arrays case further down depends on this: one entry has to be recognised as too few for three
  // bands.
  auto array = [](const std::vector<double>& v) {
    auto* a = static_cast<double*>(ymsc_HeapCalloc(v.size(), sizeof(double)));
    for (size_t i = 0; i < v.size(); ++i) a[i] = v[i];
    return a;
  };
  ref->mean = array(means);
  ref->stdDev = array(sds);
  return ref;
}

TEST(ExternalHistograms, GaussiansOfTheMeansAndDeviations) {
  TempDir dir;
  // The image supplies the bins and the number of pixels, 1000 * 1000 = 1e6. Its own values do not
  // shape the curve.
  auto image = matchtest::openStack(matchtest::writeImage(
      dir.file("ref.tif"), 1000, 1000, 1, [](int, int c, int r) { return (c + r) % 256; }));
  ASSERT_TRUE(image);
  auto ref = gaussian({128}, {20});
  Yerr_ErrorReport* err = nullptr;
  HistogramStack hs(
      ymos_GetExternalHistogramStackX(nullptr, ref.get(), image.get(), nullptr, &err));
  ASSERT_TRUE(hs) << chain(err);
  ASSERT_EQ(hs->count, 1);
  const Ysta_Histogram* h = hs->entries[0];
  // The height of a normal curve at its mean, 1 / (sd * sqrt(2 * pi)), times the pixel count; with
  // bins one value wide no further factor is needed.
  const double peak = 1e6 / (20.0 * std::sqrt(2.0 * M_PI));
  EXPECT_NEAR(sc::mtc::at(h, 128), peak, 1e-6);
  EXPECT_NEAR(peak, 19947.11, 0.01);
  EXPECT_DOUBLE_EQ(sc::mtc::at(h, 108), sc::mtc::at(h, 148));
  // Bins 0 and 255 lie more than six deviations from the mean, so the tails cut off there are far
  // smaller than the tolerance of one pixel.
  EXPECT_NEAR(ymos_HistogramCountTotal(h), 1e6, 1.0);
  for (int i = 0; i < 256; ++i) EXPECT_LE(sc::mtc::at(h, i), sc::mtc::at(h, 128));
}

TEST(ExternalHistograms, GaussiansOfWideIntegersPeakAtTheMeanValue) {
  // s16 bins centre on the values -100 .. 300: bin 228 stands for 128.
  TempDir dir;
  auto image = matchtest::openStack(matchtest::writeTyped(
      dir.file("s16.tif"), 401, 3, 1, GDT_Int16, [](int, int c, int) { return c - 100.0; }));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->layers[0]->pixelType, YGDA_S16);
  auto ref = gaussian({128}, {20});
  Yerr_ErrorReport* err = nullptr;
  HistogramStack hs(
      ymos_GetExternalHistogramStackX(nullptr, ref.get(), image.get(), nullptr, &err));
  ASSERT_TRUE(hs) << chain(err);
  const Ysta_Histogram* h = hs->entries[0];
  ASSERT_EQ(sc::mtc::binCount(h), 401);
  // Bins start at -100, so bin 228 stands for 228 - 100 = 128. Code that took the bin number for
  // the value would put the peak at bin 128 instead.
  ASSERT_DOUBLE_EQ(yrga_BinToData(h->binFunction, 228), 128.0);
  EXPECT_NEAR(sc::mtc::at(h, 228), 1203.0 / (20.0 * std::sqrt(2.0 * M_PI)), 1e-9);
  EXPECT_DOUBLE_EQ(sc::mtc::at(h, 208), sc::mtc::at(h, 248));
  // At five deviations the curve has fallen to exp(-12.5), about 3.7e-6 of its peak.
  EXPECT_LT(sc::mtc::at(h, 128), sc::mtc::at(h, 228) * 1e-5);  // value 28: five deviations off
}

TEST(ExternalHistograms, UnusableParametersAreReported) {
  TempDir dir;
  auto image = matchtest::openStack(matchtest::writeImage(
      dir.file("ref.tif"), 10, 10, 3, [](int b, int c, int) { return b * 50 + c; }));
  ASSERT_TRUE(image);
  struct Case {
    const char* what;
    sc::own::ExtReference ref;
    const char* text;
  };
  // Messages count bands from 1, so the 0 at index 1 is reported as band 2.
  Case cases[] = {{"sd 0", gaussian({1, 2, 3}, {5, 0, 5}), "band 2 is not above 0"},
                  {"short arrays", gaussian({1}, {5}), "each of its 3 bands"},
                  {"no arrays", gaussian({}, {}), "each of its 3 bands"}};
  // The mean array is freed and then set to null, so that the reference does not free it again
  // when the case is destroyed.
  ymsc_HeapFree(cases[2].ref->mean);
  cases[2].ref->mean = nullptr;
  for (Case& c : cases) {
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(ymos_GetExternalHistogramStackX(nullptr, c.ref.get(), image.get(), nullptr, &err),
              nullptr)
        << c.what;
    EXPECT_EQ(message(err), "Couldn't get external histogram from parameters!") << c.what;
    // The outer message is the same for all cases; what tells them apart stands deeper in the
    // chain.
    EXPECT_NE(chain(err).find(c.text), std::string::npos) << chain(err);
    yerr_DeleteErrorReport(err);
  }
}

TEST(ExternalHistograms, AReferenceFileGivesItsWholeLayerHistograms) {
  TempDir dir;
  const std::string path = matchtest::writeImage(
      dir.file("ext.tif"), 20, 10, 2, [](int b, int c, int r) { return b ? 255 - c : c + r; });
  auto image = matchtest::openStack(
      matchtest::writeImage(dir.file("img.tif"), 5, 5, 2, [](int, int, int) { return 1; }));
  sc::own::ExtReference ref(ymos_ExtReferenceCreate());
  // No means or deviations are set and usingParams is left as created, so the histograms have to
  // come from sourceFile.
  ref->useExternalReference = 1;
  std::u16string name = sc::ytxt::fromUtf8(path);
  ref->sourceFile.text = ystr_Duplicate(name.c_str());
  Yerr_ErrorReport* err = nullptr;
  HistogramStack hs(
      ymos_GetExternalHistogramStackX(nullptr, ref.get(), image.get(), nullptr, &err));
  ASSERT_TRUE(hs) << chain(err);
  ASSERT_EQ(hs->count, 2);
  auto file = matchtest::openStack(path);
  for (int b = 0; b < 2; ++b) {
    Histogram platform(
        yrga_FeatureSingleRasterHistogram(file->layers[b], nullptr, nullptr, nullptr, nullptr));
    // The image is 5 x 5 and holds only ones, while the file is 20 x 10 with varied values, so
    // this equality can hold only if the file was read, and read whole.
    EXPECT_EQ(values(hs->entries[b]), values(platform.get())) << b;
  }
  // The old name is freed before the pointer is overwritten, otherwise it would leak.
  ymsc_HeapFree(ref->sourceFile.text);
  ref->sourceFile.text = ystr_Duplicate(u"/no/such/file.tif");
  EXPECT_EQ(ymos_GetExternalHistogramStackX(nullptr, ref.get(), image.get(), nullptr, &err),
            nullptr);
  EXPECT_EQ(message(err), "Couldn't get external histogram from file!");
  EXPECT_NE(chain(err).find("Couldn't get layer names from external histogram reference file!"),
            std::string::npos);
  yerr_DeleteErrorReport(err);
}

}  // namespace
}  // namespace sctest
