// The matching drivers and the overlap builders: the 5 % rule, the
// candidates of an image, cancellation, the external reference, the checks
// of the work record, the first generation's areas, and matching generated
// tiles of different gains end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "matching_fixtures.hpp"
#include "matching_work.hpp"
#include "sc_match_scene.hpp"

namespace sctest {
namespace {

using matchtest::HistogramStack;
using matchtest::NamedRing;
using matchtest::PixelFn;

// A run over images of w x h pixels that share the georeference of
// matchtest::writeImage at (0, 0), named i0, i1, ..., with the overlap
// polygons given; whole-image active areas; tables null entries each.
struct MatchRun {
  TempDir dir;
  std::vector<sc::own::Aoi> areas;
  sc::own::ExtReference ext{ymos_ExtReferenceCreate()};
  sc::own::WorkX x;
  sc::own::Work first;

  MatchRun(const std::vector<PixelFn>& images, int w, int h, int bands,
           const std::vector<NamedRing>& polygons, int32_t tables, bool firstGeneration = false) {
    const int32_t n = static_cast<int32_t>(images.size());
    sc::own::Region region = matchtest::overlapRegion(polygons);
    Ystr_StringList* names = ystr_StringListCreate(0);
    std::vector<Yimg_LayerStack*> stacks;
    for (int32_t k = 0; k < n; ++k) {
      const std::string path =
          matchtest::writeImage(dir.file("i" + std::to_string(k) + ".tif"), w, h, bands,
                                images[static_cast<size_t>(k)], scenegen::PixelType::U8, 0, 0, 0.0);
      stacks.push_back(matchtest::openStack(path).release());
      ystr_StringListAppend(names, sc::ytxt::fromUtf8("i" + std::to_string(k)).c_str());
      areas.push_back(firstGeneration ? matchtest::mapAoi(stacks.back()->layers[0],
                                                          matchtest::pixelRing(0, 0, w - 1, h - 1))
                                      : matchtest::wholeAoi(w, h));
    }
    if (firstGeneration) {
      first.reset(ymos_LayerStackArrayStrucCreate(n, nullptr));
      fill(first.get(), region, names, stacks, tables);
      for (int32_t k = 0; k < n; ++k) first->polyPairs[k] = matchtest::pairToPixels(0, 0);
    } else {
      x.reset(ymos_LayerStackArrayXStrucCreate(n, nullptr));
      fill(x.get(), region, names, stacks, tables);
      x->extReference = ext.get();
      for (int32_t k = 0; k < n; ++k) x->transforms[k] = matchtest::toPixels(0, 0).release();
    }
  }
  template <typename R>
  void fill(R* r, sc::own::Region& region, Ystr_StringList* names,
            const std::vector<Yimg_LayerStack*>& stacks, int32_t tables) {
    r->region = region.release();
    r->imageNames = names;
    for (int32_t k = 0; k < r->imageCount; ++k) {
      r->layerStacks[k] = stacks[static_cast<size_t>(k)];
      r->matchTables[k] = ygda_BaseDataStackPtrCreate(tables, nullptr);
      r->activeAreas[k] = areas[static_cast<size_t>(k)].get();
      auto* range =
          static_cast<Ymos_IntensityRange*>(ymsc_HeapCalloc(1, sizeof(Ymos_IntensityRange)));
      range->bandCount = 3;
      range->minimum = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
      range->maximum = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
      for (int b = 0; b < 3; ++b) range->maximum[b] = 255;
      r->intensityRanges[k] = range;
    }
  }
  Ymos_MatchTables* tables(int32_t k) const {
    return x ? x->matchTables[k] : first->matchTables[k];
  }
  // Row v of image k's table of band b.
  double row(int32_t k, int32_t b, int32_t v) const {
    const Ygda_BaseData* t = tables(k)->entries[b];
    return t ? sc::mtc::at(t, v) : NAN;
  }
};

// ---- The 5 % rule ----

struct FivePercent {
  const char* name;
  bool intensity, firstGeneration;
  bool nullPixel;  // one overlap pixel of image 1 is null: 499 of 10000
  double expected;
};

void PrintTo(const FivePercent& c, std::ostream* os) { *os << c.name; }

class FivePercentRule : public ::testing::TestWithParam<FivePercent> {};

TEST_P(FivePercentRule, ExactlyFivePercentTakesTheOverlap) {
  const FivePercent& c = GetParam();
  const int bands = c.intensity ? 3 : 1;
  // The reference is 200 in its overlap (columns 0 .. 4) and 100 elsewhere;
  // image 1 is 50 everywhere.  Matched on the overlap, 50 goes to 200; on
  // the whole reference, to 100.
  MatchRun run(
      {[](int, int col, int) { return col < 5 ? 200.0 : 100.0; },
       [&](int, int col, int row) { return c.nullPixel && col == 2 && row == 50 ? 0.0 : 50.0; }},
      100, 100, bands, {{matchtest::pixelRing(0, 0, 4, 99), {u"i0", u"i1"}}}, bands,
      c.firstGeneration);
  Yerr_ErrorReport* err = nullptr;
  if (c.intensity)
    ymos_IntensityMatchOverlapX(run.x.get(), 0, nullptr, &err);
  else if (c.firstGeneration)
    ymos_HistogramMatchOverlap(run.first.get(), 0, nullptr, &err);
  else
    ymos_HistogramMatchOverlapX(run.x.get(), 0, nullptr, &err);
  ASSERT_EQ(err, nullptr) << chain(err);
  EXPECT_EQ(run.row(1, 0, 50), c.expected);
  // The reference holds identity tables.
  EXPECT_EQ(run.row(0, 0, 77), 77.0);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, FivePercentRule,
    ::testing::Values(FivePercent{"histogram_500", false, false, false, 200},
                      FivePercent{"histogram_499", false, false, true, 100},
                      FivePercent{"first_generation_500", false, true, false, 200},
                      FivePercent{"first_generation_499", false, true, true, 100},
                      FivePercent{"intensity_500", true, false, false, 200},
                      FivePercent{"intensity_499", true, false, true, 100}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Candidates ----

TEST(OverlapPairs, CandidatesAreEarlierImagesThenALaterReference) {
  auto whole = [](int, int, int) { return 10.0; };
  auto ring = matchtest::pixelRing(0, 0, 3, 3);
  MatchRun run({whole, whole, whole, whole}, 4, 4, 1,
               {{ring, {u"i0", u"i2"}},
                {ring, {u"i1", u"i0", u"i2"}},
                {ring, {u"i3", u"i2", u"i1"}},
                {ring, {u"i1"}},
                {ring, {u"i2", u"i3"}},
                {ring, {u"i0", u"i1"}}},
               1);
  const sc::mtc::Work w = sc::mtc::Work::of(run.x.get());
  auto pairsOf = [&](int32_t image, std::vector<int32_t> candidates) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& p : sc::mtc::overlapPairs(w, image, candidates))
      out.push_back({p.polygon, p.neighbour});
    return out;
  };
  using P = std::vector<std::pair<int32_t, int32_t>>;
  // Reference 2 of 4: image 0 meets only the reference; image 1 its
  // overlaps with 0 and 2; image 3 takes 1 before 2 where both stand.
  EXPECT_EQ(pairsOf(0, {2}), (P{{0, 2}, {1, 2}}));
  EXPECT_EQ(pairsOf(1, {0, 2}), (P{{1, 0}, {2, 2}, {5, 0}}));
  EXPECT_EQ(pairsOf(3, {0, 1, 2}), (P{{2, 1}, {4, 2}}));
  // The external builders' candidates: the earlier images only.
  EXPECT_EQ(pairsOf(0, {}), P{});
  EXPECT_EQ(pairsOf(2, {0, 1}), (P{{0, 0}, {1, 0}, {2, 1}}));

  // The run matches every image, each on its overlaps.
  Yerr_ErrorReport* err = nullptr;
  ymos_HistogramMatchOverlapX(run.x.get(), 2, nullptr, &err);
  ASSERT_EQ(err, nullptr) << chain(err);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(run.row(k, 0, 10), 10.0) << k;
}

TEST(OverlapBuilders, NeighboursAfterTheirMatching) {
  // Image 1 overlaps images 0 (the reference, 100) and 2 (matched before
  // it, 60, whose table sends 60 to 150).
  auto ring = matchtest::pixelRing(0, 0, 9, 4);
  auto ring2 = matchtest::pixelRing(0, 5, 9, 9);
  MatchRun run({[](int, int, int) { return 100.0; }, [](int, int, int) { return 30.0; },
                [](int, int, int) { return 60.0; }},
               10, 10, 1, {{ring, {u"i1", u"i0"}}, {ring2, {u"i1", u"i2"}}}, 1);
  std::vector<double> rows(256);
  for (int i = 0; i < 256; ++i) rows[static_cast<size_t>(i)] = i == 60 ? 150 : i;
  ygda_BaseDataStackSet(run.tables(2), 0, matchtest::table(rows).release(), nullptr);
  std::vector<double> id(256);
  for (int i = 0; i < 256; ++i) id[static_cast<size_t>(i)] = i;
  ygda_BaseDataStackSet(run.tables(0), 0, matchtest::table(id).release(), nullptr);
  Ygda_BaseDataStack* own = nullptr;
  Ygda_BaseDataStack* neighbours = nullptr;
  Yerr_ErrorReport* err = nullptr;
  // Reference 0 comes before image 1; image 2 is not a candidate of image 1.
  ymos_OverlapHistogramsCreateX(run.x.get(), 1, 0, &own, &neighbours, nullptr, &err);
  HistogramStack o(own), nb(neighbours);
  ASSERT_EQ(err, nullptr) << chain(err);
  ASSERT_TRUE(o && nb);
  EXPECT_EQ(ymos_HistogramCountTotal(o->entries[0]), 50.0);
  EXPECT_EQ(sc::mtc::at(nb->entries[0], 100), 50.0);
  // With reference 2 both polygons pair: image 0 (before image 1) carried
  // through its own (identity) table, the reference merged as it is.
  ymos_OverlapHistogramsCreateX(run.x.get(), 1, 2, &own, &neighbours, nullptr, &err);
  o.reset(own);
  nb.reset(neighbours);
  ASSERT_EQ(err, nullptr) << chain(err);
  EXPECT_EQ(sc::mtc::at(nb->entries[0], 100), 50.0);
  EXPECT_EQ(sc::mtc::at(nb->entries[0], 60), 50.0);
  // Out of range: nothing, no report.
  ymos_OverlapHistogramsCreateX(run.x.get(), 1, 1, &own, &neighbours, nullptr, &err);
  EXPECT_EQ(own, nullptr);
  EXPECT_EQ(err, nullptr);
  ymos_OverlapHistogramsCreateX(run.x.get(), 7, 0, &own, &neighbours, nullptr, &err);
  EXPECT_EQ(own, nullptr);
  EXPECT_EQ(err, nullptr);

  // A carried neighbour without its table yet is reported, not copied.
  ygda_BaseDataStackSet(run.tables(0), 0, nullptr, nullptr);
  ymos_OverlapHistogramsCreateX(run.x.get(), 1, 2, &own, &neighbours, nullptr, &err);
  EXPECT_EQ(own, nullptr);
  EXPECT_EQ(message(err), "Image 1 has no match table for band 1 yet!");
  yerr_DeleteErrorReport(err);
}

// ---- Cancellation ----

struct CancelAt {
  double threshold;
  static void show(void* context, const Ytxt_Text*, const Ytxt_Text*, double shown) {
    if (shown >= static_cast<CancelAt*>(context)->threshold) ymet_SetGlobalCancel(1);
  }
};

TEST(Cancellation, EarlierImagesKeepTheirNewTables) {
  auto value = [](double v) { return [v](int, int, int) { return v; }; };
  MatchRun run({value(100), value(50), value(70)}, 8, 8, 2, {}, 2);
  // Old tables, to see which are replaced.
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t b = 0; b < 2; ++b)
      ygda_BaseDataStackSet(run.tables(k), b, matchtest::table({-1}).release(), nullptr);
  // Bands outer, images inner: the ranges of (band 0, image 1) .. (band 1,
  // image 2) are the sixths from 33.3 on; the cancel is raised once band 1
  // of image 1 is done.
  CancelAt at{83.0};
  Ymet_MeterCallbacks callbacks{&at, &CancelAt::show, nullptr, nullptr};
  sc::own::Meter meter(ymet_MeterInfoCreateWithCallbacks(u"matching", &callbacks, nullptr));
  Yerr_ErrorReport* err = nullptr;
  ymos_HistogramMatchWholeX(run.x.get(), 0, meter.get(), &err);
  ymet_SetGlobalCancel(0);
  EXPECT_EQ(message(err), "Histogram matching aborted");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(run.row(1, 0, 50), 100.0);
  EXPECT_EQ(run.row(2, 0, 70), 100.0);
  EXPECT_EQ(run.row(1, 1, 50), 100.0);
  EXPECT_EQ(run.tables(2)->entries[1]->rows, 1);  // still the old one

  // Intensity: one poll per image; a cancel raised before the run ends it
  // before the first image.
  MatchRun rgb({value(100), value(50)}, 8, 8, 3, {}, 1);
  ygda_BaseDataStackSet(rgb.tables(1), 0, matchtest::table({-1}).release(), nullptr);
  ymet_SetGlobalCancel(1);
  ymos_IntensityMatchWholeX(rgb.x.get(), 0, nullptr, &err);
  ymet_SetGlobalCancel(0);
  EXPECT_EQ(message(err), "Histogram matching aborted");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(rgb.tables(1)->entries[0]->rows, 1);
  EXPECT_EQ(rgb.row(0, 0, 100), 100.0);  // the reference's identity came first
}

// ---- The external reference ----

struct MeterLog {
  std::vector<double> shown;
  static void show(void* context, const Ytxt_Text*, const Ytxt_Text*, double v) {
    static_cast<MeterLog*>(context)->shown.push_back(v);
  }
};

TEST(ExternalReference, EveryImageIsMatchedToIt) {
  auto value = [](double v) { return [v](int, int, int) { return v; }; };
  for (bool overlap : {false, true}) {
    SCOPED_TRACE(overlap ? "overlap" : "whole");
    MatchRun run({value(50), value(90)}, 20, 20, 1,
                 {{matchtest::pixelRing(0, 0, 19, 19), {u"i0", u"i1"}}}, 1);
    run.ext->useExternalReference = 1;
    run.ext->usingParams = 1;
    run.ext->mean = static_cast<double*>(ymsc_HeapCalloc(1, sizeof(double)));
    run.ext->stdDev = static_cast<double*>(ymsc_HeapCalloc(1, sizeof(double)));
    run.ext->mean[0] = 128;
    run.ext->stdDev[0] = 20;
    MeterLog log;
    Ymet_MeterCallbacks callbacks{&log, &MeterLog::show, nullptr, nullptr};
    sc::own::Meter meter(ymet_MeterInfoCreateWithCallbacks(u"matching", &callbacks, nullptr));
    Yerr_ErrorReport* err = nullptr;
    if (overlap)
      ymos_HistogramMatchOverlapX(run.x.get(), 0, meter.get(), &err);
    else
      ymos_HistogramMatchWholeX(run.x.get(), 0, meter.get(), &err);
    ASSERT_EQ(err, nullptr) << chain(err);
    // The reference image too: its 50 goes to the middle of the Gaussian.
    EXPECT_NEAR(run.row(0, 0, 50), 128.0, 1.0);
    EXPECT_NEAR(run.row(1, 0, 90), 128.0, 1.0);
    if (!overlap) {
      // Two images and the external histograms: the shares run one past 100
      // before the final 100.
      EXPECT_NEAR(*std::max_element(log.shown.begin(), log.shown.end()), 150.0, 1e-9);
      EXPECT_EQ(log.shown.back(), 100.0);
    }
  }
}

// ---- The record is checked before it is read ----

TEST(DriverChecks, ReferencesAndBandsOutOfRangeAreReported) {
  auto value = [](double v) { return [v](int, int, int) { return v; }; };
  MatchRun run({value(50), value(90)}, 6, 6, 2, {}, 2);
  struct Case {
    const char* what;
    void (*driver)(Ymos_LayerStackArrayXStruc*, int32_t, Ymet_MeterInfo*, Yerr_ErrorReport**);
    int32_t ref;
    const char* message;
  };
  for (const Case& c :
       {Case{"whole", ymos_HistogramMatchWholeX, 2, "Invalid reference image 3 of 2 images!"},
        Case{"overlap", ymos_HistogramMatchOverlapX, -1, "Invalid reference image 0 of 2 images!"},
        Case{"intensity", ymos_IntensityMatchWholeX, 0, "Invalid data input"}}) {
    Yerr_ErrorReport* err = nullptr;
    c.driver(run.x.get(), c.ref, nullptr, &err);
    EXPECT_EQ(message(err), c.message) << c.what;
    yerr_DeleteErrorReport(err);
  }
  // Image 1 with fewer layers than image 0 has tables: refused before any
  // table is made.
  MatchRun fewer({value(50), value(90)}, 6, 6, 1, {}, 1);
  ygda_BaseDataStackDelete(fewer.x->matchTables[0]);
  fewer.x->matchTables[0] = ygda_BaseDataStackPtrCreate(2, nullptr);
  Yerr_ErrorReport* err = nullptr;
  ymos_HistogramMatchWholeX(fewer.x.get(), 0, nullptr, &err);
  EXPECT_NE(message(err).find("Image 1 has 1 layers and 2 match tables"), std::string::npos)
      << chain(err);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(fewer.tables(0)->entries[0], nullptr);

  // An external reference file of one layer for a run of two bands.
  const std::string one = matchtest::writeImage(run.dir.file("one.tif"), 6, 6, 1, value(10));
  run.ext->useExternalReference = 1;
  std::u16string name = sc::ytxt::fromUtf8(one);
  run.ext->sourceFile.text = ystr_Duplicate(name.c_str());
  ymos_HistogramMatchWholeX(run.x.get(), 0, nullptr, &err);
  EXPECT_EQ(message(err), "The reference has no histogram for band 2!");
  yerr_DeleteErrorReport(err);
}

// ---- The first generation's areas ----

TEST(FirstGeneration, WholeImageAreasAreCarriedIntoTheImage) {
  // Images whose upper-left corner is at (1000, 2000): their map AOIs are
  // far from their file coordinates.  Image 1's area is its right half
  // (150); the left half (50) is outside it.
  TempDir dir;
  const double x0 = 1000, y0 = 2000;
  std::vector<sc::own::Aoi> areas;
  sc::own::Work w(ymos_LayerStackArrayStrucCreate(2, nullptr));
  for (int32_t k = 0; k < 2; ++k) {
    const std::string path = matchtest::writeImage(
        dir.file("g" + std::to_string(k) + ".tif"), 20, 10, 1,
        [k](int, int c, int) { return k == 0 ? 100.0 : (c < 10 ? 50.0 : 150.0); },
        scenegen::PixelType::U8, x0, y0);
    w->layerStacks[k] = matchtest::openStack(path).release();
    w->matchTables[k] = ygda_BaseDataStackPtrCreate(1, nullptr);
    w->polyPairs[k] = matchtest::pairToPixels(x0, y0);
    areas.push_back(k == 0 ? matchtest::mapAoi(w->layerStacks[k]->layers[0],
                                               matchtest::pixelRing(0, 0, 19, 9, x0, y0))
                           : matchtest::mapAoi(w->layerStacks[k]->layers[0],
                                               matchtest::pixelRing(10, 0, 19, 9, x0, y0)));
    w->activeAreas[k] = areas.back().get();
  }
  Yerr_ErrorReport* err = nullptr;
  ymos_HistogramMatchWhole(w.get(), 0, nullptr, &err);
  ASSERT_EQ(err, nullptr) << chain(err);
  const Ygda_BaseData* t = w->matchTables[1]->entries[0];
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(sc::mtc::at(t, 150), 100.0);
  EXPECT_EQ(sc::mtc::at(t, 50), 0.0);  // before the first counted bin
}

// ---- End to end ----

TEST(EndToEnd, GeneratedTilesOfDifferentGains) {
  TempDir dir;
  scenegen::SceneSpec spec;
  spec.folder = dir.path();
  spec.seed = 4;  // gains 0.76 and 1.13
  spec.tileColumns = spec.tileRows = 200;
  spec.tilesX = 2;
  spec.bands = 1;
  spec.overlap = 0.3;
  spec.projections = {"utm:32"};
  spec.gainSpread = 0.3;
  spec.offsetSpread = 0.0;
  spec.surfaceAmplitude = 0.0;
  spec.dem = false;
  scenegen::Scene scene;
  std::string error;
  ASSERT_TRUE(scenegen::generate(spec, scene, error)) << error;
  ASSERT_GT(std::fabs(scene.tiles[0].gain - scene.tiles[1].gain), 0.15);

  for (bool overlap : {true, false}) {
    SCOPED_TRACE(overlap ? "overlap" : "whole");
    MatchScene s = matchScene({scene.tiles[0].path, scene.tiles[1].path}, 1);
    ASSERT_TRUE(s.error.empty()) << s.error;
    const auto polygons = overlapPolygons(s.work.get());
    ASSERT_EQ(polygons.size(), 1u);
    const double before = std::fabs(polygonMean(s.work.get(), 0, 0, polygons[0], false) -
                                    polygonMean(s.work.get(), 1, 0, polygons[0], false));
    Yerr_ErrorReport* err = nullptr;
    if (overlap)
      ymos_HistogramMatchOverlapX(s.work.get(), 0, nullptr, &err);
    else
      ymos_HistogramMatchWholeX(s.work.get(), 0, nullptr, &err);
    ASSERT_EQ(err, nullptr) << chain(err);
    const double after = std::fabs(polygonMean(s.work.get(), 0, 0, polygons[0], true) -
                                   polygonMean(s.work.get(), 1, 0, polygons[0], true));
    EXPECT_GT(before, 10.0);
    if (overlap)
      EXPECT_LT(after, 2.0) << "before " << before;
    else
      EXPECT_LT(after, before / 2) << "before " << before;
  }
}

}  // namespace
}  // namespace sctest
