// Match tables from two histograms, lookups, and the work records' life
// cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "matching_fixtures.hpp"
#include "ymsc.h"

namespace sctest {
namespace {

using matchtest::histogram;
using matchtest::values;

struct MatchCase {
  const char* name;
  std::vector<double> source;
  std::vector<double> reference;
  std::vector<double> table;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class HistogramMatchCases : public ::testing::TestWithParam<MatchCase> {};

TEST_P(HistogramMatchCases, WalksBothDistributionsOnce) {
  const MatchCase& c = GetParam();
  auto src = histogram(c.source);
  auto ref = histogram(c.reference);
  Yerr_ErrorReport* err = nullptr;
  sc::own::Data table(ymos_HistogramMatch(nullptr, ref.get(), src.get(), &err));
  ASSERT_TRUE(table) << chain(err);
  EXPECT_EQ(values(table.get()), c.table);
  // Direct bins from 0 give a table without a bin function.
  EXPECT_EQ(table->binFunction, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Tables, HistogramMatchCases,
                         ::testing::Values(
                             // Midpoints 0.5 and 1.5 reach the cumulative 2 of bin 1, 2.5 and 3.5
                             // the 4 of bin 3.
                             MatchCase{"midpoints", {1, 1, 1, 1}, {0, 2, 0, 2}, {1, 1, 3, 3}},
                             // A midpoint equal to a cumulative count stays in that bin.
                             MatchCase{"ties_stay_low", {2, 2}, {1, 1, 1, 1}, {0, 2}},
                             // An empty bin between counted ones goes where the one before went.
                             MatchCase{"empty_bin", {1, 0, 1}, {1, 0, 1}, {0, 0, 2}},
                             // Totals 8 and 2: the reference is scaled by 4.
                             MatchCase{"scaled_reference", {2, 2, 2, 2}, {1, 1}, {0, 0, 1, 1}},
                             // Totals within 1 of each other: no scaling (3.5 against 4; scaled,
                             // the table would be 0, 1, 2).
                             MatchCase{"unscaled_reference", {0.5, 1, 2}, {1, 1, 1, 1}, {0, 0, 2}},
                             // Bins before the first counted one, and an empty source, go to 0.
                             MatchCase{"leading_empty", {0, 0, 4}, {1, 3}, {0, 0, 1}},
                             MatchCase{"empty_source", {0, 0, 0}, {1, 2, 3}, {0, 0, 0}},
                             // A reference without counts sends everything to its bin 0.
                             MatchCase{"zero_reference", {5, 1, 7}, {0, 0, 0, 0}, {0, 0, 0}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(HistogramMatch, IdentityTablesHoldTheBinValues) {
  // Direct bins: 0 .. n - 1 and no bin function.
  auto direct = histogram(std::vector<double>(256, 1.0));
  sc::own::Data id(ymos_HistogramMatch(nullptr, nullptr, direct.get(), nullptr));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->rows, 256);
  EXPECT_EQ(sc::mtc::at(id.get(), 200), 200.0);
  EXPECT_EQ(id->binFunction, nullptr);

  // Linear bins of an f32 layer: the bin centres, and a copy of the bins so
  // that a pixel looks up its own bin's value.
  sc::own::BinFunction linear(ydsc_BinFunctionCreateLinear(-1.0, 1.0, 256));
  auto f32 = histogram(std::vector<double>(256, 1.0), linear.get());
  sc::own::Data table(ymos_HistogramMatch(nullptr, nullptr, f32.get(), nullptr));
  ASSERT_TRUE(table);
  ASSERT_NE(table->binFunction, nullptr);
  EXPECT_EQ(table->binFunction->type, YDSC_LINEAR);
  for (int32_t i : {0, 17, 128, 255})
    EXPECT_DOUBLE_EQ(sc::mtc::at(table.get(), i), yrga_BinToData(linear.get(), i));
  const sc::mtc::TableLookup lookup(table.get());
  EXPECT_DOUBLE_EQ(lookup(0.3), yrga_BinToData(linear.get(), yrga_DataToBin(linear.get(), 0.3)));
}

TEST(HistogramMatch, ReferenceBinsGiveReferenceValues) {
  // A reference of s16-like bins centred on -10 .. -7: the table holds its
  // data values, not bin indices.
  sc::own::BinFunction bins(ydsc_BinFunctionCreateLinear(-10.5, -6.5, 4));
  auto ref = histogram({0, 2, 0, 2}, bins.get());
  auto src = histogram({1, 1, 1, 1});
  sc::own::Data table(ymos_HistogramMatch(nullptr, ref.get(), src.get(), nullptr));
  ASSERT_TRUE(table);
  EXPECT_EQ(values(table.get()), (std::vector<double>{-9, -9, -7, -7}));
}

TEST(HistogramMatch, GivenTablesAndFailures) {
  auto src = histogram({1, 1, 1, 1});
  auto ref = histogram({0, 2, 0, 2});
  // A given table large enough is filled in place.
  sc::own::Data given(ygda_BaseDataCreate(5, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  sc::mtc::at(given.get(), 4) = 42.0;
  EXPECT_EQ(ymos_HistogramMatch(given.get(), ref.get(), src.get(), nullptr), given.get());
  EXPECT_EQ(values(given.get()), (std::vector<double>{1, 1, 3, 3, 42}));

  // One that is too short is refused and left alone (it would be written
  // past its end).
  sc::own::Data shorter(ygda_BaseDataCreate(3, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_HistogramMatch(shorter.get(), ref.get(), src.get(), &err), nullptr);
  EXPECT_NE(message(err).find("3 rows for a source of 4 bins"), std::string::npos) << chain(err);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(values(shorter.get()), (std::vector<double>{0, 0, 0}));

  // Out of memory at each allocation in turn (the table, the working
  // counts): a report and nothing left behind.
  for (int32_t n = 1; n <= 4; ++n) {
    const int64_t live = ymsc_HeapLiveBlocks();
    ymsc_TestFailAfter(n);
    err = nullptr;
    sc::own::Data t(ymos_HistogramMatch(nullptr, ref.get(), src.get(), &err));
    ymsc_TestFailAfter(0);
    if (t) {
      EXPECT_EQ(values(t.get()), (std::vector<double>{1, 1, 3, 3})) << n;
    } else {
      EXPECT_NE(err, nullptr) << n;
    }
    yerr_DeleteErrorReport(err);
    t.reset();
    EXPECT_EQ(ymsc_HeapLiveBlocks(), live) << n;
  }
}

TEST(TableLookup, RoundsAndClampsTheRow) {
  std::vector<double> rows(256);
  for (int i = 0; i < 256; ++i) rows[static_cast<size_t>(i)] = 1000.0 + i;
  auto t = matchtest::table(rows);
  const sc::mtc::TableLookup lookup(t.get());
  EXPECT_EQ(lookup(300.0), 1255.0);
  EXPECT_EQ(lookup(-2.4), 1000.0);
  EXPECT_EQ(lookup(2.5), 1003.0);  // half away from zero
  EXPECT_EQ(lookup(2.4999), 1002.0);
}

// ---- Work records ----

TEST(WorkRecords, BorrowedEntriesStayWithTheirOwner) {
  TempDir dir;
  const std::string path =
      matchtest::writeImage(dir.file("a.tif"), 4, 4, 1, [](int, int c, int) { return c; });
  auto stack = matchtest::openStack(path);
  sc::own::DataStack tables(ygda_BaseDataStackPtrCreate(1, nullptr));
  sc::own::XForm xf(yxfr_XFormCreateUnity());
  sc::own::Region region(ringRegion({{0, 0}, {1, 0}, {1, 1}}, u"a"));

  Ymos_LayerStackArrayXStruc* x = ymos_LayerStackArrayXStrucCreate(2, nullptr);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->imageCount, 2);
  EXPECT_EQ(x->borrowed, 0);
  EXPECT_EQ(x->extReference, nullptr);
  EXPECT_EQ(x->idInfos[1], nullptr);
  x->borrowed = 1;
  x->region = region.get();
  x->imageNames = region->polygons[0].names;
  x->layerStacks[0] = stack.get();
  x->matchTables[0] = tables.get();
  x->transforms[0] = xf.get();
  ymos_LayerStackArrayXStrucDelete(x, nullptr);
  // Everything lent is still usable.
  EXPECT_EQ(stack->count, 1);
  EXPECT_EQ(tables->count, 1);
  EXPECT_EQ(region->npolygons, 1);

  Ymos_LayerStackArrayStruc* first = ymos_LayerStackArrayStrucCreate(0, nullptr);
  ASSERT_NE(first, nullptr);
  ymos_LayerStackArrayStrucDelete(first, nullptr);
  ymos_LayerStackArrayStrucDelete(nullptr, nullptr);
  EXPECT_EQ(ymos_LayerStackArrayStrucCreate(-1, nullptr), nullptr);
}

TEST(WorkRecords, OwnedEntriesAreFreedOnce) {
  TempDir dir;
  const std::string path =
      matchtest::writeImage(dir.file("a.tif"), 4, 4, 1, [](int, int c, int) { return c; });
  const int64_t live = ymsc_HeapLiveBlocks();
  {
    // The AOI, the infos and the external reference are not the record's.
    sc::own::Aoi aoi(matchtest::wholeAoi(4, 4));
    sc::own::ExtReference ext(ymos_ExtReferenceCreate());
    Ymos_LayerStackArrayStruc* r = ymos_LayerStackArrayStrucCreate(3, nullptr);
    ASSERT_NE(r, nullptr);
    r->region = ringRegion({{0, 0}, {1, 0}, {1, 1}}, u"a");
    r->imageNames = ystr_StringListCopy(r->region->polygons[0].names);
    r->layerStacks[0] = matchtest::openStack(path).release();
    r->matchTables[0] = ygda_BaseDataStackPtrCreate(2, nullptr);
    r->matchTables[0]->entries[1] = ygda_BaseDataCreate(4, 1, YGDA_F64, 1, 0, nullptr);
    r->polyPairs[2] = static_cast<Ymos_PolyPair*>(ymsc_HeapCalloc(2, sizeof(Yfga_Polynomial*)));
    r->polyPairs[2][0] = yfga_PolyCreate2DIdentity(0, nullptr);
    auto* range =
        static_cast<Ymos_IntensityRange*>(ymsc_HeapCalloc(1, sizeof(Ymos_IntensityRange)));
    range->bandCount = 3;
    range->minimum = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
    range->maximum = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
    r->intensityRanges[1] = range;
    r->activeAreas[0] = aoi.get();
    r->exclusionAois[0] = aoi.get();
    ymos_LayerStackArrayStrucDelete(r, nullptr);

    Ymos_LayerStackArrayXStruc* x = ymos_LayerStackArrayXStrucCreate(2, nullptr);
    ASSERT_NE(x, nullptr);
    x->transforms[1] = yxfr_XFormCreateUnity();
    x->extReference = ext.get();
    ymos_LayerStackArrayXStrucDelete(x, nullptr);
    EXPECT_EQ(aoi->count, 1);
  }
  EXPECT_EQ(ymsc_HeapLiveBlocks(), live);
}

TEST(WorkRecords, CreatorsReturnNullWhenTheHeapFails) {
  // Every allocation of either creator in turn.
  for (int32_t n = 1; n <= 12; ++n) {
    const int64_t live = ymsc_HeapLiveBlocks();
    ymsc_TestFailAfter(n);
    Ymos_LayerStackArrayStruc* r = ymos_LayerStackArrayStrucCreate(4, nullptr);
    ymsc_TestFailAfter(0);
    if (r) {
      EXPECT_NE(r->spectralExcludeFiles, nullptr);
      EXPECT_NE(r->polyPairs, nullptr);
    }
    ymos_LayerStackArrayStrucDelete(r, nullptr);
    ymsc_TestFailAfter(n);
    Ymos_LayerStackArrayXStruc* x = ymos_LayerStackArrayXStrucCreate(4, nullptr);
    ymsc_TestFailAfter(0);
    if (x) {
      EXPECT_NE(x->idInfos, nullptr);
    }
    ymos_LayerStackArrayXStrucDelete(x, nullptr);
    EXPECT_EQ(ymsc_HeapLiveBlocks(), live) << n;
  }
}

}  // namespace
}  // namespace sctest
