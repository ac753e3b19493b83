// The batch job's settings: preferences read by the constructor, layer
// counting, the active-area setters, the image list's indices and the deep
// copy.
#include <functional>
#include <string>
#include <vector>

#include "batch_fixtures.hpp"
#include "ymsc.h"

namespace sctest::batchtest {
namespace {

using namespace YovarMosaic;

// ---- Preferences ----

struct PreferenceCase {
  const char* name;
  // Runs before the job is constructed, because the constructor is what reads the preferences; a
  // preference stored later would not show in that job.
  std::function<void()> put;
  // Expected method word: the stored text in lower case with its space removed, so "CUBIC
  // convolution" is expected as "cubicconvolution".
  const char* resample;
  double jpegQuality;
  // Both are -1 when tiling is not switched on, whatever sizes are stored.
  int32_t tileWidth, tileHeight;
  // True when tfw_access is the word "write" in any case. The whole text has to match: "Write
  // Always" gives false.
  bool worldFile;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name when a test fails,
// instead of the raw bytes of the struct.
void PrintTo(const PreferenceCase& c, std::ostream* os) { *os << c.name; }

class PreferenceTest : public BatchTest, public ::testing::WithParamInterface<PreferenceCase> {};

TEST_P(PreferenceTest, ConstructorReadsThePreferences) {
  // Must come before the declaration of c on the next line, since the constructor takes the values
  // in once.
  GetParam().put();
  CommandLineCreator c;
  EXPECT_EQ(utf8(c.GetImageResampleMethod()), GetParam().resample);
  EXPECT_EQ(c.GetTIFFJPEGCompressionQuality(), GetParam().jpegQuality);
  int32_t w = 0, h = 0;
  c.GetTIFFTileSize(&w, &h);
  EXPECT_EQ(w, GetParam().tileWidth);
  EXPECT_EQ(h, GetParam().tileHeight);
  EXPECT_EQ(c.GetProduceTIFFWorldFile(), GetParam().worldFile);
}

void putEnum(const char16_t* category, const char16_t* key, const char16_t* word) {
  ypmg_PutEnumPreference(category, key, word, nullptr);
}

// Note the two different fallbacks for the resample method: with no preference stored the job uses
// "nearestneighbor", but a stored word it does not know, such as "Sinc", gives "bicubicspline".
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferenceTest,
    ::testing::Values(
        PreferenceCase{"none", [] {}, "nearestneighbor", 75.0, -1, -1, false},
        PreferenceCase{"bilinear",
                       [] { putEnum(u"seamcraft", u"resample_method", u"Bilinear Interpolation"); },
                       "bilinearinterpolation", 75.0, -1, -1, false},
        PreferenceCase{"cubic_any_case",
                       [] { putEnum(u"seamcraft", u"resample_method", u"CUBIC convolution"); },
                       "cubicconvolution", 75.0, -1, -1, false},
        PreferenceCase{"lagrange", [] { putEnum(u"seamcraft", u"resample_method", u"lagrange"); },
                       "lagrange", 75.0, -1, -1, false},
        PreferenceCase{"unknown_word", [] { putEnum(u"seamcraft", u"resample_method", u"Sinc"); },
                       "bicubicspline", 75.0, -1, -1, false},
        PreferenceCase{"tiled_truncated",
                       [] {
                         // The sizes count only once this flag is set. The fractions are then cut
                         // off rather than rounded: 128.9 becomes 128, where rounding would give
                         // 129, and 32.2 becomes 32.
                         ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", 1, nullptr);
                         ypmg_PutNumberPreference(u"tiff", u"tile_width", 128.9, nullptr);
                         ypmg_PutNumberPreference(u"tiff", u"tile_height", 32.2, nullptr);
                       },
                       "nearestneighbor", 75.0, 128, 32, false},
        PreferenceCase{"tiled_sizes_held_to_32_bits",
                       [] {
                         // 1e12 does not fit in an int32_t, whose largest value is 2147483647, and
                         // converting such a double directly is undefined behaviour in C++. The
                         // expected result is the nearest limit: INT32_MAX for the width and
                         // INT32_MIN for the negative height.
                         ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", 1, nullptr);
                         ypmg_PutNumberPreference(u"tiff", u"tile_width", 1e12, nullptr);
                         ypmg_PutNumberPreference(u"tiff", u"tile_height", -1e12, nullptr);
                       },
                       "nearestneighbor", 75.0, INT32_MAX, INT32_MIN, false},
        PreferenceCase{
            "tiled_default_size",
            [] { ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", 1, nullptr); },
            "nearestneighbor", 75.0, 64, 64, false},
        PreferenceCase{"untiled_ignores_sizes",
                       [] {
                         // create_tiled_images is left unset here, so the stored 128 and 32 must
                         // not come through and both sizes stay -1.
                         ypmg_PutNumberPreference(u"tiff", u"tile_width", 128.0, nullptr);
                         ypmg_PutNumberPreference(u"tiff", u"tile_height", 32.0, nullptr);
                       },
                       "nearestneighbor", 75.0, -1, -1, false},
        PreferenceCase{"world_file_write_any_case",
                       [] { putEnum(u"tiff", u"tfw_access", u"wRiTe"); }, "nearestneighbor", 75.0,
                       -1, -1, true},
        PreferenceCase{"world_file_other_word",
                       [] { putEnum(u"tiff", u"tfw_access", u"Write Always"); }, "nearestneighbor",
                       75.0, -1, -1, false},
        PreferenceCase{
            "jpeg_quality",
            [] { ypmg_PutNumberPreference(u"tiff", u"compression_quality_jpeg", 40.0, nullptr); },
            "nearestneighbor", 40.0, -1, -1, false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Layer counting ----

// One step of a sequence on a new job: the images are files of the test
// folder with the given number of bands ("missing" names no file).
struct LayerStep {
  // kAddBlock and kRemove use fixed arguments in the test body: a block always has the same name
  // and a removal always takes entry 0. The images list matters for kAddImages alone.
  enum Kind { kAddImages, kAddBlock, kRemove } kind;
  std::vector<std::string> images;  // "3" = a three-band image, "missing" = no file
  const char* report;               // the expected message, or ""
};

struct LayerCase {
  const char* name;
  std::vector<LayerStep> steps;
  // The count after the last step; -1 means that no image has been counted yet.
  int32_t layerCount;
  // Images and blocks together, as both share one list.
  int32_t entries;
};
void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

class LayerCountTest : public BatchTest, public ::testing::WithParamInterface<LayerCase> {};

// The layer count is taken from the first image that is read successfully and then stays fixed. In
// "three_then_one" the three-band file sets it to 3, and the one-band file adds a second entry
// without changing it.
TEST_P(LayerCountTest, FirstAddImagesCountsOnce) {
  CommandLineCreator c;
  // Runs on across the steps, so that no two images of a case share a file name.
  int n = 0;
  for (const LayerStep& step : GetParam().steps) {
    // Filled completely before any pointer is taken from it. Growing the vector moves the strings,
    // and a short string keeps its characters inside the object, so earlier c_str() pointers could
    // dangle.
    std::vector<std::u16string> names;
    for (const std::string& bands : step.images) {
      std::string path = file("image" + std::to_string(n++) + ".tif");
      // A "missing" image still gets a path, but nothing is written there, so the job is handed a
      // name it cannot open.
      if (bands != "missing") writeImage(path, std::stoi(bands));
      names.push_back(wide(path));
    }
    std::vector<const Ytxt_Text*> ptrs;
    for (const auto& s : names) ptrs.push_back(s.c_str());
    // A new slot for each step, so a report from one step cannot be mistaken for the result of the
    // next.
    Slot err;
    if (step.kind == LayerStep::kAddImages)
      c.AddImages(static_cast<int32_t>(ptrs.size()), ptrs.data(), &err);
    else if (step.kind == LayerStep::kAddBlock)
      c.AddBlock(u"a.blk", u"meters", false, nullptr, 100.0, &err);
    else
      c.RemoveImage(0, &err);
    EXPECT_EQ(message(err.get()), step.report);
  }
  // An ASSERT, because the loop below uses the expected count to index the job's arrays; with a
  // smaller real count it would read past their end.
  ASSERT_EQ(c.GetLayerCount(), GetParam().layerCount);
  EXPECT_EQ(c.GetDisplayedImageCount(), GetParam().entries);
  const double* means = c.GetIdealHistogramMeans();
  const double* stdDevs = c.GetIdealHistogramStdDevs();
  // The ideal histogram arrays exist only once the layers are counted. Before that both getters
  // give null; afterwards each array holds one zero per layer.
  if (GetParam().layerCount < 0) {
    EXPECT_EQ(means, nullptr);
    EXPECT_EQ(stdDevs, nullptr);
  } else {
    ASSERT_NE(means, nullptr);
    ASSERT_NE(stdDevs, nullptr);
    for (int32_t i = 0; i < GetParam().layerCount; ++i) {
      EXPECT_EQ(means[i], 0.0);
      EXPECT_EQ(stdDevs[i], 0.0);
    }
  }
}

// In "unreadable_first_adds_nothing" the failed count drops the whole call, including the readable
// second file. The next call then counts 2 layers and leaves one entry. With the order reversed,
// "only_the_first_name_is_read" adds both names without a report, because the second file is never
// opened for counting.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerCountTest,
    ::testing::Values(
        LayerCase{"three_then_one",
                  {{LayerStep::kAddImages, {"3"}, ""}, {LayerStep::kAddImages, {"1"}, ""}},
                  3,
                  2},
        LayerCase{"block_does_not_count", {{LayerStep::kAddBlock, {}, ""}}, -1, 1},
        LayerCase{"block_then_image",
                  {{LayerStep::kAddBlock, {}, ""}, {LayerStep::kAddImages, {"1"}, ""}},
                  1,
                  2},
        LayerCase{
            "unreadable_first_adds_nothing",
            {{LayerStep::kAddImages, {"missing", "2"}, "Error counting layers in reference image!"},
             {LayerStep::kAddImages, {"2"}, ""}},
            2,
            1},
        LayerCase{
            "only_the_first_name_is_read", {{LayerStep::kAddImages, {"2", "missing"}, ""}}, 2, 2},
        LayerCase{"not_counted_again_after_removal",
                  {{LayerStep::kAddImages, {"3"}, ""},
                   {LayerStep::kRemove, {}, ""},
                   {LayerStep::kAddImages, {"1"}, ""}},
                  3,
                  1},
        LayerCase{"empty_call", {{LayerStep::kAddImages, {}, ""}}, -1, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// The report names the method that failed and also carries a nested cause from the failed read, so
// the reason is not lost under the general message.
TEST_F(BatchTest, LayerCountFailureCarriesThePlatformCause) {
  CommandLineCreator c;
  std::u16string missing = wfile("none.tif");
  const Ytxt_Text* names[] = {missing.c_str()};
  Slot err;
  c.AddImages(1, names, &err);
  // Stops the test here if there is no report, since the next lines dereference it.
  ASSERT_TRUE(err);
  EXPECT_EQ(utf8(err.get()->origin), "CommandLineCreator::AddImages");
  EXPECT_NE(err.get()->cause, nullptr);
}

// ---- Entries and the current area settings ----

TEST_F(BatchTest, EntriesCopyTheCurrentAreaSettings) {
  CommandLineCreator c;
  std::u16string image = wide(writeImage(file("a.tif"), 1));
  // The values in order: background layer 2, background range 1.0 to 9.0, search type, corner crop
  // 4.0, then 0.5, and angle tolerance 3.0 last.
  _Ymos_ComputeAreaParams area{2, 1.0, 9.0, YMOS_SEARCH_EDGE, 4.0, 0.5, 3.0};
  // The settings come before the adds because an entry copies the current settings at the moment
  // it is added.
  c.SetAreaType(AREA_COMPUTE);
  c.SetComputeAreaOptions(&area);
  c.SetCrop(12.0);
  c.SetAreaAOI(u"area.aoi");
  const Ytxt_Text* names[] = {image.c_str()};
  c.AddImages(1, names);
  // With the flag true the entry keeps the terrain file and drops the number: the 55.0 passed here
  // is stored as 0.0.
  c.AddBlock(u"b.blk", u"feet", true, u"terrain.img", 55.0);
  // With the flag false it is the other way round: the file name is dropped and 55.0 is kept.
  c.AddBlock(u"c.blk", u"meters", false, u"ignored.img", 55.0);
  ASSERT_EQ(c.GetDisplayedImageCount(), 3);

  const _Ymos_InputImage* img = c.GetInputImage(0);
  EXPECT_FALSE(img->isBlock);
  EXPECT_EQ(img->elevationUnits, nullptr);
  EXPECT_EQ(img->dtmFile, nullptr);
  // An image has no elevation data, and -1.0 marks that. A block that reads its elevation from a
  // file has 0.0 instead.
  EXPECT_EQ(img->constantElevation, -1.0);
  const _Ymos_InputImage* dtm = c.GetInputImage(1);
  EXPECT_TRUE(dtm->isBlock);
  EXPECT_TRUE(dtm->elevationFromFile);
  EXPECT_EQ(utf8(dtm->dtmFile), "terrain.img");
  EXPECT_EQ(dtm->constantElevation, 0.0);
  EXPECT_EQ(utf8(dtm->elevationUnits), "feet");
  const _Ymos_InputImage* constant = c.GetInputImage(2);
  EXPECT_FALSE(constant->elevationFromFile);
  EXPECT_EQ(constant->dtmFile, nullptr);
  EXPECT_EQ(constant->constantElevation, 55.0);
  // Images and blocks take the same area settings, so one set of checks serves all three entries.
  // The modulo in the last check compares entries 0 with 1, 1 with 2 and 2 with 0, which covers
  // every pair.
  for (int32_t i = 0; i < 3; ++i) {
    const _Ymos_InputImage* e = c.GetInputImage(i);
    EXPECT_EQ(e->areaType, AREA_COMPUTE);
    EXPECT_EQ(e->crop, 12.0);
    EXPECT_EQ(e->computeArea.bgLayer, 2);
    EXPECT_EQ(e->computeArea.searchType, YMOS_SEARCH_EDGE);
    EXPECT_EQ(e->computeArea.angleTolerance, 3.0);
    EXPECT_EQ(utf8(e->areaAOI), "area.aoi");
    EXPECT_NE(e->areaAOI, c.GetInputImage((i + 1) % 3)->areaAOI);  // each its own copy
  }
  // Both getters return the list's own entry, not a copy, so the pointers are equal. The first
  // block is entry 1, even though entry 2 is a block as well.
  EXPECT_EQ(c.GetFirstImage(), img);
  EXPECT_EQ(c.GetFirstBlock(), dtm);
}

// ---- Area setters ----

// A job with an image entry and a block entry, both entire; the current
// settings are then prepared and the setter applied.
struct AreaState {
  // A flat selection of an entry's fields, so that one expected value covers both the entry's own
  // type and crop and those inside its computeArea.
  Ymos_AreaType type;
  double crop, cornerCrop;
  Ymos_SearchType search;
  int32_t bgLayer;
  double bgMin, bgMax;
};

struct AreaCase {
  const char* name;
  std::function<void(CommandLineCreator&)> prepare;  // on the current settings, after the adds
  std::function<void(CommandLineCreator&, Yerr_ErrorReport**)> apply;
  // What an entry added after the setter would receive.
  AreaState current;
  // Expected of the image entry and the block entry alike.
  AreaState entries;
  const char* report;
};
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

AreaState stateOf(const _Ymos_InputImage& e) {
  return {e.areaType,
          e.crop,
          e.computeArea.cornerCrop,
          e.computeArea.searchType,
          e.computeArea.bgLayer,
          e.computeArea.bgMin,
          e.computeArea.bgMax};
}

// Uses EXPECT throughout, so one run shows every field that differs; the label tells which of the
// three entries it belongs to.
void expectState(const AreaState& got, const AreaState& want, const std::string& what) {
  EXPECT_EQ(got.type, want.type) << what;
  EXPECT_EQ(got.crop, want.crop) << what;
  EXPECT_EQ(got.cornerCrop, want.cornerCrop) << what;
  EXPECT_EQ(got.search, want.search) << what;
  EXPECT_EQ(got.bgLayer, want.bgLayer) << what;
  EXPECT_EQ(got.bgMin, want.bgMin) << what;
  EXPECT_EQ(got.bgMax, want.bgMax) << what;
}

class AreaSetterTest : public BatchTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(AreaSetterTest, CurrentSettingsAndEntries) {
  CommandLineCreator c;
  std::u16string image = wide(writeImage(file("a.tif"), 1));
  const Ytxt_Text* names[] = {image.c_str()};
  // Both entries are added before prepare runs, so they start from the defaults. Anything they
  // later show from prepare must have been carried over by the setter under test.
  c.AddImages(1, names);
  c.AddBlock(u"b.blk", u"meters", false, nullptr, 0.0);
  GetParam().prepare(c);
  Slot err;
  GetParam().apply(c, &err);
  EXPECT_EQ(message(err.get()), GetParam().report);

  // The current settings, as a new entry copies them.
  c.AddBlock(u"probe.blk", u"meters", false, nullptr, 0.0);
  // Entry 2 is the probe just added. Reading the settings this way also checks that new entries
  // really pick them up.
  expectState(stateOf(*c.GetInputImage(2)), GetParam().current, "current");
  for (int32_t i = 0; i < 2; ++i)
    expectState(stateOf(*c.GetInputImage(i)), GetParam().entries, "entry " + std::to_string(i));
}

// The area settings of a new job, used as the base from which the expected states are built.
constexpr AreaState kEntire{AREA_ENTIRE, 0.0, 0.0, YMOS_SEARCH_CORNER, 0, 0.0, 0.0};

// Takes the state by value, so the caller's kEntire is not touched and each case gets a changed
// copy of its own.
AreaState with(AreaState s, const std::function<void(AreaState&)>& f) {
  f(s);
  return s;
}

// The crop of 7.0 differs from the 50.0 that the case applies, which shows that SetCropAll leaves
// the plain crop alone for a compute area.
void prepareCompute(CommandLineCreator& c) {
  c.SetAreaType(AREA_COMPUTE);
  c.SetCrop(7.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AreaSetterTest,
    ::testing::Values(
        AreaCase{
            "type_word_any_case_all", [](CommandLineCreator&) {},
            [](CommandLineCreator& c, Yerr_ErrorReport** e) { c.SetAreaType(u"CoMpUtE", true, e); },
            with(kEntire, [](AreaState& s) { s.type = AREA_COMPUTE; }),
            with(kEntire, [](AreaState& s) { s.type = AREA_COMPUTE; }), ""},
        AreaCase{"type_word_current_only", [](CommandLineCreator&) {},
                 [](CommandLineCreator& c, Yerr_ErrorReport** e) {
                   // With false as the second argument the entries keep the type they had.
                   c.SetAreaType(u"individual", false, e);
                 },
                 with(kEntire, [](AreaState& s) { s.type = AREA_INDIVIDUAL; }), kEntire, ""},
        AreaCase{"unknown_word_still_copies_current_type",
                 [](CommandLineCreator& c) { c.SetAreaType(AREA_CROP); },
                 [](CommandLineCreator& c, Yerr_ErrorReport** e) {
                   // The unknown word is reported and does not change the current type. The copy
                   // to the entries still takes place, so they go from AREA_ENTIRE to the current
                   // AREA_CROP despite the report.
                   c.SetAreaType(u"everything", true, e);
                 },
                 with(kEntire, [](AreaState& s) { s.type = AREA_CROP; }),
                 with(kEntire, [](AreaState& s) { s.type = AREA_CROP; }),
                 "Unknown active area type: everything!"},
        AreaCase{"crop_all_from_entire", [](CommandLineCreator&) {},
                 [](CommandLineCreator& c, Yerr_ErrorReport** e) { c.SetCropAll(50.0, e); },
                 with(kEntire,
                      [](AreaState& s) {
                        // Cropping all from an entire area also switches the type to AREA_CROP.
                        // The current corner crop stays 0.0, unlike that of the entries below.
                        s.type = AREA_CROP;
                        s.crop = 50.0;
                      }),
                 with(kEntire,
                      [](AreaState& s) {
                        // Existing entries get the value twice, as crop and as corner crop, so
                        // their state differs from the current settings after the same call.
                        s.type = AREA_CROP;
                        s.crop = 50.0;
                        s.cornerCrop = 50.0;
                      }),
                 ""},
        AreaCase{"crop_all_of_a_crop", [](CommandLineCreator& c) { c.SetAreaType(AREA_CROP); },
                 [](CommandLineCreator& c, Yerr_ErrorReport** e) { c.SetCropAll(30.0, e); },
                 with(kEntire,
                      [](AreaState& s) {
                        // The type is already AREA_CROP here, and the result has the same pattern
                        // as from an entire area: corner crop 0.0 in the current settings, but
                        // 30.0 in the entries.
                        s.type = AREA_CROP;
                        s.crop = 30.0;
                      }),
                 with(kEntire,
                      [](AreaState& s) {
                        s.type = AREA_CROP;
                        s.crop = 30.0;
                        s.cornerCrop = 30.0;
                      }),
                 ""},
        AreaCase{"crop_all_of_a_compute_area_is_its_corner_crop", prepareCompute,
                 [](CommandLineCreator& c, Yerr_ErrorReport** e) { c.SetCropAll(50.0, e); },
                 with(kEntire,
                      [](AreaState& s) {
                        // For a compute area the value goes to the corner crop, so the type and
                        // the crop of 7.0 stay as prepared.
                        s.type = AREA_COMPUTE;
                        s.crop = 7.0;
                        s.cornerCrop = 50.0;
                      }),
                 with(kEntire,
                      [](AreaState& s) {
                        // The entries were added as entire areas with crop 0.0, so this type and
                        // the 7.0 can only have come from the current settings: the call hands on
                        // more than the value it was given.
                        s.type = AREA_COMPUTE;
                        s.crop = 7.0;
                        s.cornerCrop = 50.0;
                      }),
                 ""},
        AreaCase{"search_type_all", [](CommandLineCreator&) {},
                 [](CommandLineCreator& c, Yerr_ErrorReport** e) {
                   c.SetSearchType(YMOS_SEARCH_EDGE, true, e);
                 },
                 with(kEntire, [](AreaState& s) { s.search = YMOS_SEARCH_EDGE; }),
                 with(kEntire, [](AreaState& s) { s.search = YMOS_SEARCH_EDGE; }), ""},
        AreaCase{"search_type_current_only", [](CommandLineCreator&) {},
                 [](CommandLineCreator& c, Yerr_ErrorReport** e) {
                   c.SetSearchType(YMOS_SEARCH_EDGE, false, e);
                 },
                 with(kEntire, [](AreaState& s) { s.search = YMOS_SEARCH_EDGE; }), kEntire, ""},
        AreaCase{"background_range_always_all", [](CommandLineCreator&) {},
                 [](CommandLineCreator& c, Yerr_ErrorReport** e) {
                   // These three take no flag for the current settings alone; they change the
                   // current settings and the existing entries together.
                   c.SetComputeAreaBGLayerAll(4, e);
                   c.SetComputeAreaBGMinAll(-3.0, e);
                   c.SetComputeAreaBGMaxAll(12.5, e);
                 },
                 with(kEntire,
                      [](AreaState& s) {
                        s.bgLayer = 4;
                        s.bgMin = -3.0;
                        s.bgMax = 12.5;
                      }),
                 with(kEntire,
                      [](AreaState& s) {
                        s.bgLayer = 4;
                        s.bgMin = -3.0;
                        s.bgMax = 12.5;
                      }),
                 ""},
        AreaCase{"options_and_crop_current_only", [](CommandLineCreator&) {},
                 [](CommandLineCreator& c, Yerr_ErrorReport** e) {
                   // The options replace the whole compute block, corner crop 4.0 included.
                   // Neither this call nor SetCrop changes the area type, which stays AREA_ENTIRE
                   // even with a crop of 8.0.
                   _Ymos_ComputeAreaParams p{1, 2.0, 3.0, YMOS_SEARCH_EDGE, 4.0, 5.0, 6.0};
                   c.SetComputeAreaOptions(&p, e);
                   c.SetCrop(8.0, e);
                 },
                 AreaState{AREA_ENTIRE, 8.0, 4.0, YMOS_SEARCH_EDGE, 1, 2.0, 3.0}, kEntire, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BatchTest, AoiAndElevationSettersReachTheirEntries) {
  CommandLineCreator c;
  std::u16string image = wide(writeImage(file("a.tif"), 1));
  const Ytxt_Text* names[] = {image.c_str()};
  c.AddImages(1, names);
  c.AddBlock(u"b.blk", u"meters", false, nullptr, 10.0);

  // Without the flag the name goes into the current settings alone, so the entry added earlier
  // still has none.
  c.SetAreaAOI(u"current.aoi");
  EXPECT_EQ(c.GetInputImage(0)->areaAOI, nullptr);
  c.SetAreaAOI(u"all.aoi", true);
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(utf8(c.GetInputImage(i)->areaAOI), "all.aoi");
  // Each entry must own its string, because entries can be removed one by one.
  EXPECT_NE(c.GetInputImage(0)->areaAOI, c.GetInputImage(1)->areaAOI);

  // Applies to blocks only; the image entry checked below keeps its null strings and -1.0. Unlike
  // AddBlock, which stores 0.0 when a file is used, this keeps the 3.0 next to the file name.
  c.SetElevationAll(u"feet", true, u"dem.img", 3.0);
  const _Ymos_InputImage* block = c.GetInputImage(1);
  EXPECT_EQ(utf8(block->elevationUnits), "feet");
  EXPECT_EQ(utf8(block->dtmFile), "dem.img");
  EXPECT_TRUE(block->elevationFromFile);
  EXPECT_EQ(block->constantElevation, 3.0);  // all four, whatever the flag
  const _Ymos_InputImage* img = c.GetInputImage(0);
  EXPECT_EQ(img->elevationUnits, nullptr);
  EXPECT_EQ(img->dtmFile, nullptr);
  EXPECT_EQ(img->constantElevation, -1.0);
}

// ---- Indices ----

TEST_F(BatchTest, IndicesOutOfRangeNegativeIncluded) {
  CommandLineCreator c;
  c.AddBlock(u"a.blk", u"meters", false, nullptr, 0.0);
  c.AddBlock(u"b.blk", u"meters", false, nullptr, 0.0);
  // With two entries the valid indices are 0 and 1, so 2 is the first one past the end. The
  // negative values check the lower bound.
  for (int32_t index : {2, -1, INT32_MIN}) {
    Slot err;
    c.RemoveImage(index, &err);
    EXPECT_EQ(message(err.get()), "Trying to delete non-existant image!") << index;
    EXPECT_EQ(utf8(err.get()->origin), "CommandLineCreator::RemoveImage");
    // The two getters answer a bad index with null, while RemoveImage answers with a report.
    EXPECT_EQ(c.GetDisplayedImageName(index), nullptr) << index;
    EXPECT_EQ(c.GetInputImage(index), nullptr) << index;
  }
  EXPECT_EQ(c.GetDisplayedImageCount(), 2);
  // Removing an entry moves the later ones down, so "b.blk" goes from index 1 to index 0.
  c.RemoveImage(0);
  ASSERT_EQ(c.GetDisplayedImageCount(), 1);
  EXPECT_EQ(utf8(c.GetDisplayedImageName(0)), "b.blk");
}

// ---- Reports ----

TEST_F(BatchTest, ReportSlotClearedOrLeftAsThePartSays) {
  CommandLineCreator c;
  // A real report placed in the slot beforehand, which makes it visible whether a call writes to
  // the slot at all, even when it succeeds.
  Yerr_ErrorReport* sentinel =
      yerr_CreateErrorReport(u"test", 1, YERR_CLASS_ERROR, nullptr, u"earlier", nullptr);
  Yerr_ErrorReport* err = sentinel;
  c.GetFirstImage(&err);
  c.GetFirstBlock(&err);
  // GetProcessPath returns a heap string that belongs to the caller, so it is released at once;
  // the same holds at the other calls in these tests.
  ymsc_HeapFree(c.GetProcessPath(&err));
  c.SetWaitingOnProcess(false, &err);
  c.GetWaitingOnProcess(&err);
  EXPECT_EQ(err, sentinel);
  // This getter does reset the slot on success, unlike the five calls above.
  c.GetOutputRootFile(&err);
  EXPECT_EQ(err, nullptr);
  // Clearing the slot does not free the report that was in it, so it is deleted here through the
  // pointer kept from the start.
  yerr_DeleteErrorReport(sentinel);
}

TEST_F(BatchTest, StringSetterOutOfMemoryKeepsTheOldValue) {
  CommandLineCreator c;
  c.SetOutputRootFile(u"old.img");
  Slot err;
  // Switched on directly before the setter and reset with 0 directly after it, so that the checks
  // below are not affected.
  ymsc_TestFailAfter(1);
  c.SetOutputRootFile(u"new.img", &err);
  ymsc_TestFailAfter(0);
  EXPECT_EQ(message(err.get()), "Out of memory");
  // This holds only if the setter has its copy of the new text before it gives up the old one;
  // releasing first would leave the job without a name.
  EXPECT_EQ(utf8(c.GetOutputRootFile()), "old.img");
}

// ---- Smaller setters ----

TEST_F(BatchTest, SettersWithRulesOfTheirOwn) {
  CommandLineCreator c;
  const Ytxt_Text* type = nullptr;
  double distance = 0.0;
  c.SetFeathering(true, 12.0, u"linear");
  // A null type means "leave as it is", while the flag and the distance are still replaced: 12.0
  // becomes 3.0.
  c.SetFeathering(false, 3.0, nullptr);  // keeps the type
  EXPECT_FALSE(c.GetFeathering(&distance, &type));
  EXPECT_EQ(distance, 3.0);
  EXPECT_EQ(utf8(type), "linear");
  // The flag is the return value, and both output pointers may be null when the caller wants
  // nothing else.
  EXPECT_FALSE(c.GetFeathering(nullptr, nullptr));

  // Here no type was set earlier, so a null type reads back as "<Default>" rather than as null.
  c.SetSmoothing(true, 2.0, nullptr);
  EXPECT_TRUE(c.GetSmoothing(&distance, &type));
  EXPECT_EQ(utf8(type), "<Default>");

  // The folder text directly followed by the program's name.
  for (auto [folder, path] : {std::pair{u"tools/", "tools/tilemerge"},
                              std::pair{u"tools", "toolstilemerge"}, std::pair{u"", "tilemerge"}}) {
    // No separator is added, so a caller must end the folder with one: "tools/" gives
    // "tools/tilemerge", but "tools" gives "toolstilemerge".
    c.SetBinPath(folder);
    Ytxt_Text* got = c.GetProcessPath();
    EXPECT_EQ(utf8(got), path);
    ymsc_HeapFree(got);
  }
  Slot err;
  // A null folder is refused with a report, and the folder from the last pass of the loop stays in
  // use.
  c.SetBinPath(nullptr, &err);
  EXPECT_TRUE(err);
  Ytxt_Text* kept = c.GetProcessPath();
  EXPECT_EQ(utf8(kept), "tilemerge");
  ymsc_HeapFree(kept);

  EXPECT_EQ(c.GetARCInputFile(), nullptr);
  EXPECT_EQ(c.GetARCOutputFile(), nullptr);
}

// The arrays are passed without a length; the job takes their size from its layer count. Before an
// image has been counted it cannot know how much to copy, so it reports an error and stores
// nothing.
TEST_F(BatchTest, IdealHistogramNeedsTheLayerCount) {
  CommandLineCreator c;
  const double means[] = {10.0, 20.0};
  const double stdDevs[] = {1.0, 2.0};
  Slot err;
  c.SetIdealHistogram(means, stdDevs, &err);
  EXPECT_TRUE(err);
  EXPECT_EQ(utf8(err.get()->origin), "CommandLineCreator::SetIdealHistogram");
  EXPECT_EQ(c.GetIdealHistogramMeans(), nullptr);

  std::u16string image = wide(writeImage(file("a.tif"), 2));
  const Ytxt_Text* names[] = {image.c_str()};
  // The two-band file sets the layer count to 2, which matches the length of the two arrays, so
  // the same call now succeeds.
  c.AddImages(1, names);
  c.SetIdealHistogram(means, stdDevs, &err);
  EXPECT_FALSE(err);
  EXPECT_EQ(c.GetIdealHistogramMeans()[1], 20.0);
  EXPECT_EQ(c.GetIdealHistogramStdDevs()[0], 1.0);
}

TEST_F(BatchTest, InputImageCreateGivesAnUnsetAreaType) {
  _Ymos_InputImage* e = ymos_InputImageCreate(nullptr);
  ASSERT_NE(e, nullptr);
  // A bare entry has -1, which is none of the named area types. Entries made through AddImages and
  // AddBlock get the current type instead.
  EXPECT_EQ(e->areaType, static_cast<Ymos_AreaType>(-1));
  EXPECT_EQ(e->fileName, nullptr);
  EXPECT_FALSE(e->isBlock);
  ymos_InputImageDelete(e);
  // Deleting null is allowed and does nothing.
  ymos_InputImageDelete(nullptr);
}

// ---- Copies ----

Ytxt_Text* chooseNothing(void*, const Ytxt_Text*, Yerr_ErrorReport**) { return nullptr; }

// A job that owns something of every kind: entries with strings, ideal
// arrays, argument list, process path.
void fill(CommandLineCreator& c, const std::u16string& image) {
  const Ytxt_Text* names[] = {image.c_str()};
  // Set before the adds, so that both entries take their own copy of the name.
  c.SetAreaAOI(u"a.aoi");
  // Has to come before SetIdealHistogram, which needs the layer count. The image must have two
  // bands to match the two-element arrays below.
  c.AddImages(1, names);
  c.AddBlock(u"b.blk", u"feet", true, u"dem.img", 0.0);
  const double means[] = {5.0, 6.0};
  const double stdDevs[] = {1.0, 1.5};
  c.SetIdealHistogram(means, stdDevs);
  c.SetUserCutlines(u"cut.shp");
  c.SetExcludeFile(u"ex.aoi");
  c.SetProjection(u"cat", u"name");
  c.SetOutputRootFile(u"out.img");
  c.SetProcessPath(u"/opt/tilemerge");
  c.SetChooseAOIFunc(chooseNothing, &c);
  // Comes last, so that the argument list is built from the settings made above.
  c.CreateCommandLine(false);
}

TEST_F(BatchTest, AssignmentIsADeepCopy) {
  std::u16string image = wide(writeImage(file("a.tif"), 2));
  // Declared outside the block so that it outlives the source; a string or array shared between
  // the two would be found dangling by the checks after the block.
  CommandLineCreator target;
  {
    CommandLineCreator source;
    fill(source, image);
    source.SetWaitingOnProcess(true);
    target = source;
    EXPECT_FALSE(target.GetWaitingOnProcess());  // the source's run is not the copy's
    // Different addresses show that entries, strings, arrays and arguments were duplicated, while
    // the comparison of the argument lists shows that the contents are equal.
    EXPECT_NE(target.GetInputImage(0), source.GetInputImage(0));
    EXPECT_NE(target.GetInputImage(0)->areaAOI, source.GetInputImage(0)->areaAOI);
    EXPECT_NE(target.GetIdealHistogramMeans(), source.GetIdealHistogramMeans());
    EXPECT_NE(target.GetArgument(0), source.GetArgument(0));
    EXPECT_EQ(arguments(target), arguments(source));
    // Changes made to the source after the assignment must not show in the copy, which still has
    // "cut.shp" and both of its entries below.
    source.SetUserCutlines(u"changed.shp");
    source.RemoveImage(0);
  }  // the source is gone; the copy owns nothing of it
  EXPECT_EQ(utf8(target.GetUserCutlines()), "cut.shp");
  ASSERT_EQ(target.GetDisplayedImageCount(), 2);
  EXPECT_EQ(utf8(target.GetInputImage(1)->dtmFile), "dem.img");
  EXPECT_EQ(target.GetIdealHistogramStdDevs()[1], 1.5);
  EXPECT_EQ(target.GetLayerCount(), 2);
  Ytxt_Text* path = target.GetProcessPath();
  EXPECT_EQ(utf8(path), "/opt/tilemerge");
  ymsc_HeapFree(path);

  // The copy constructor has to give the same result as assignment, here starting from a target
  // that was itself a copy.
  CommandLineCreator copied(target);
  EXPECT_EQ(utf8(copied.GetProjectionName()), "name");
  // Going through a reference avoids a plain "target = target", which some compilers warn about.
  CommandLineCreator& alias = target;
  target = alias;  // self-assignment keeps everything
  // An assignment that released its own strings before copying would have nothing left to copy
  // from here.
  EXPECT_EQ(utf8(target.GetInputImage(0)->areaAOI), "a.aoi");
  EXPECT_EQ(utf8(target.GetExcludeFile()), "ex.aoi");
}

// The counterpart of the check in the previous test: the waiting flag is neither taken from the
// source nor reset, so a target that is waiting still says so after the assignment.
TEST_F(BatchTest, AssignmentKeepsTheTargetsOwnRun) {
  CommandLineCreator source, target;
  target.SetWaitingOnProcess(true);
  target = source;
  EXPECT_TRUE(target.GetWaitingOnProcess());
}

}  // namespace
}  // namespace sctest::batchtest
