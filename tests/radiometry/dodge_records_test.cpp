// "-dodgeparams" records: the text written, records read back into the
// targets of a list, and the records and lists that are refused.
#include <fstream>
#include <sstream>

#include "radiometry_fixtures.hpp"

namespace sctest::radtest {
namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A list over image files, each target's statistics computed once.
struct Images {
  TempDir dir;
  IDTargetList list{ymos_IDTargetListCreate(nullptr, nullptr, yint_GetInit(), nullptr)};
  std::vector<std::string> paths;
  // Adds an image of `bands` bands whose band b holds base + 10 b, with a
  // spread of 8 grey levels around it.
  void add(const std::string& name, int bands, double base) {
    paths.push_back(writeImage(dir.file(name), 40, 40, bands, [=](int b, int c, int r) {
      return base + 10 * b + ((c + r) % 3 - 1) * 8;
    }));
    Yerr_ErrorReport* e = nullptr;
    ASSERT_NE(ymos_IDTargetListAdd(list.get(), sctest::wide(paths.back()).c_str(), 0, 0, u"a", &e),
              nullptr);
    ASSERT_EQ(chainOf(e), "");
  }
  Ymos_IDInfo* info(int k) { return ymos_IDTargetListGetTarget(list.get(), k, nullptr)->idInfo; }
  // Loads the text as a settings file; the report chain ("" for none).
  std::string load(const std::string& text, int32_t* result = nullptr) {
    const std::string path = dir.file("settings.txt");
    writeText(path, text);
    Yerr_ErrorReport* e = nullptr;
    const int32_t r =
        ymos_IDTargetListLoadASCII(list.get(), sctest::wide(path).c_str(), 0, nullptr, &e);
    if (result) *result = r;
    return chainOf(e);
  }
};

TEST(DodgeRecords, WrittenText) {
  TempDir dir;
  const std::string path = dir.file("dodge.txt");
  const std::u16string file = sctest::wide(path);
  IDInfo info(ymos_IDInfoCreate(3, YGDA_U8, 0, 0));
  info->draParams->targetMean[0] = 120;
  info->draParams->targetStdDev[0] = 40;
  ASSERT_EQ(ymos_IDInfoSaveASCII(info.get(), file.c_str(), u"a.tif", 0, nullptr), 0);
  const std::string across = " -dodgeparams a.tif across 10 3 3 -1 120 40 0 255 1 1.3 100 32 2.5";
  EXPECT_EQ(fileText(path), across);

  // Band-independent: the layer count and one group per band, appended.
  info->band_independent = 1;
  info->individual = 1;
  info->draParams->targetMean[1] = 1.0 / 3;
  ASSERT_EQ(ymos_IDInfoSaveASCII(info.get(), file.c_str(), u"b.tif", 1, nullptr), 0);
  EXPECT_EQ(fileText(path), across +
                                " -dodgeparams b.tif individual 10 3 3 3 120 40 0 255 1 1.3 100 32"
                                " 2.5 0.3333333333333333 0 0 255 1 1.3 100 32 2.5 0 0 0 255 1 1.3"
                                " 100 32 2.5");
  // Without append the file holds the new record only.
  info->band_independent = 0;
  ASSERT_EQ(ymos_IDInfoSaveASCII(info.get(), file.c_str(), u"c.tif", 0, nullptr), 0);
  EXPECT_EQ(fileText(path),
            " -dodgeparams c.tif individual 10 3 3 -1 120 40 0 255 1 1.3 100 32 2.5");
}

// Names that would not read back as one token are quoted; one that needs
// quotes but holds a quote is refused before the file is touched.
TEST(DodgeRecords, ImageNamesThatNeedQuotes) {
  TempDir dir;
  const std::string path = dir.file("dodge.txt");
  writeText(path, "kept");
  IDInfo info(ymos_IDInfoCreate(1, YGDA_U8, 0, 0));
  struct Case {
    const char16_t* name;
    const char* written;  // null: refused
  };
  const Case cases[] = {
      {u"my image.tif", "\"my image.tif\""},
      {u"tab\tname", "\"tab\tname\""},
      {u"\"quoted", nullptr},
      {u"with \"quote\" and blank", nullptr},
      {u"plain\"quote", "plain\"quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sctest::utf8(c.name));
    Yerr_ErrorReport* e = nullptr;
    const int32_t r = ymos_IDInfoSaveASCII(info.get(), sctest::wide(path).c_str(), c.name, 1, &e);
    if (!c.written) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(chainOf(e), "ymos_IDInfoSaveASCII: The image name " + sctest::utf8(c.name) +
                                " holds a double quote and cannot be written!");
      EXPECT_EQ(fileText(path), "kept");
      continue;
    }
    EXPECT_EQ(r, 0) << chainOf(e);
    const std::string text = fileText(path);
    EXPECT_EQ(text, "kept -dodgeparams " + std::string(c.written) +
                        " across 10 3 3 -1 0 0 0 255 1 1.3 100 32 2.5");
    writeText(path, "kept");
  }
  // A name with blanks reads back as the name of one target.
  Images images;
  images.add("my image.tif", 1, 100);
  IDInfo other(ymos_IDInfoCreate(1, YGDA_U8, 1, 1));
  other->numTilesShorterSide = 4;
  const std::string settings = images.dir.file("named.txt");
  ASSERT_EQ(ymos_IDInfoSaveASCII(other.get(), sctest::wide(settings).c_str(),
                                 sctest::wide(images.paths[0]).c_str(), 0, nullptr),
            0);
  Yerr_ErrorReport* e = nullptr;
  EXPECT_EQ(
      ymos_IDTargetListLoadASCII(images.list.get(), sctest::wide(settings).c_str(), 0, nullptr, &e),
      1);
  EXPECT_EQ(chainOf(e), "");
  EXPECT_EQ(images.info(0)->numTilesShorterSide, 4);
}

// Saved records read back into other targets restore every setting; in
// individual mode the targets are the image's own and the DRA values those
// just read.
TEST(DodgeRecords, RoundTrips) {
  for (int bandIndependent : {1, 0}) {
    SCOPED_TRACE(bandIndependent);
    Images images;
    images.add("a.tif", 3, 60);
    IDInfo saved(ymos_IDInfoCreate(3, YGDA_U8, bandIndependent, 1));
    saved->numTilesShorterSide = 4;
    saved->xSkipStep = 2;
    saved->ySkipStep = 1;
    for (int b = 0; b < 3; ++b) {
      saved->draParams->targetMean[b] = 90 + b;
      saved->draParams->targetStdDev[b] = 30 + b;
      saved->draParams->values[b][YMOS_DRA_PERCENT_ADJUSTMENT] = 50 + b;
      saved->draParams->values[b][YMOS_DRA_MAX_CONTRAST] = 2 + b;
    }
    const std::string settings = images.dir.file("saved.txt");
    ASSERT_EQ(ymos_IDInfoSaveASCII(saved.get(), sctest::wide(settings).c_str(),
                                   sctest::wide(images.paths[0]).c_str(), 0, nullptr),
              0);
    ASSERT_EQ(images.load(fileText(settings)), "");
    const Ymos_IDInfo* info = images.info(0);
    EXPECT_EQ(info->band_independent, bandIndependent);
    EXPECT_EQ(info->individual, 1);
    EXPECT_EQ(info->numTilesShorterSide, 4);
    EXPECT_EQ(info->xSkipStep, 2);
    EXPECT_EQ(info->ySkipStep, 1);
    EXPECT_EQ(info->stats_valid, 1u);
    EXPECT_EQ(info->correctionParam_valid, 1u);
    // The targets are the image's own mean and deviation ...
    EXPECT_NEAR(info->draParams->targetMean[0], 60, 1);
    EXPECT_NEAR(info->draParams->targetMean[2], 80, 1);
    // ... and the correction parameters were computed with the percent
    // adjustment just read, not the one held before.
    const double pa = bandIndependent ? 0.52 : 0.50;
    EXPECT_DOUBLE_EQ(info->one_wallis_alpha[2], 1 - pa);
    EXPECT_DOUBLE_EQ(info->alpha_wallis_mean[2], pa * info->draParams->targetMean[2]);
    const int groups = bandIndependent ? 3 : 1;
    for (int b = 0; b < groups; ++b)
      EXPECT_EQ(info->draParams->values[b][YMOS_DRA_MAX_CONTRAST], 2 + b);
  }
}

// "<all>", names in other letter case and names listed twice: one record
// body for each matching target.  Tokens outside records, records of other
// images and foreign options are passed over.  Across-mode records end in
// the common targets of the list.
TEST(DodgeRecords, MatchingTargets) {
  Images images;
  images.add("a.tif", 1, 100);
  images.add("b.tif", 1, 140);
  const std::string a = images.paths[0], b = images.paths[1];
  std::string upper = b;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  int32_t result = 0;
  ASSERT_EQ(images.load("-foo 1 2 -dodgeparams other.tif across 5 5 5 -1 1 2 3 4 5 6 7 8 9 "
                        "-cbparams x 0 -DODGEPARAMS <ALL> across 4 1 1 -1 0 0 0 255 1 1.3 100 32 "
                        "2.5 across 6 1 1 -1 0 0 0 255 1 1.2 100 32 2.5 -dodgeparams " +
                            upper + " individual 8 1 1 1 0 0 0 255 1 1.1 100 32 2.5 trailing",
                        &result),
            "");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(images.info(0)->numTilesShorterSide, 4);
  EXPECT_EQ(images.info(0)->draParams->values[0][YMOS_DRA_MAX_CONTRAST], 1.3);
  EXPECT_EQ(images.info(1)->numTilesShorterSide, 8);
  EXPECT_EQ(images.info(1)->individual, 1);
  EXPECT_EQ(images.info(1)->draParams->values[0][YMOS_DRA_MAX_CONTRAST], 1.1);
  // An across record was read, so the list computes its targets at the end;
  // the last target's mode, individual, makes each target's its own.
  for (int k = 0; k < 2; ++k) EXPECT_EQ(images.info(k)->correctionParam_valid, 1u);
  EXPECT_NEAR(images.info(0)->draParams->targetMean[0], 100, 0.5);
  EXPECT_NEAR(images.info(1)->draParams->targetMean[0], 140, 0.5);

  // A file without records changes nothing and says so.
  Images none;
  none.add("c.tif", 1, 100);
  EXPECT_EQ(none.load("-other 1 2 3", &result), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(none.info(0)->stats_valid, 0u);
}

TEST(DodgeRecords, AcrossRecordsComputeTheCommonTargets) {
  Images images;
  images.add("a.tif", 1, 100);
  images.add("b.tif", 1, 140);
  ASSERT_EQ(images.load(" -dodgeparams <all> across 10 3 3 -1 7 7 0 255 1 1.3 100 32 2.5 across 10 "
                        "3 3 -1 7 7 0 255 1 1.3 100 32 2.5"),
            "");
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(images.info(k)->correctionParam_valid, 1u);
    EXPECT_NEAR(images.info(k)->draParams->targetMean[0], 120, 0.5);
  }
}

// Records refused, and what they leave: the fields read so far are not
// applied, and the correction parameters are not valid.
TEST(DodgeRecords, RefusedRecords) {
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"", "Expected dodge mode after image name!"},
      {"sideways 10 3 3 -1", "Unknown dodge mode!"},
      {"ACROSS", "Expected grid size after dodge mode!"},
      {"across 10", "Expected skip factor X after grid size!"},
      {"across 10 3 3", "Expected layer count after skip factor Y!"},
      {"across 0 3 3 -1", "Invalid grid size 0!"},
      {"across -2 3 3 -1", "Invalid grid size -2!"},
      {"across ten 3 3 -1", "Invalid grid size ten!"},
      {"across 10 0 3 -1", "Invalid skip factor X 0!"},
      {"across 10 3 -5 -1", "Invalid skip factor Y -5!"},
      {"across 10 3 3 2", "File specified the wrong number of layers!"},
      {"across 10 3 3 -1", "Expected brightness!"},
      {"across 10 3 3 -1 120", "Expected contrast after brightness!"},
      {"across 10 3 3 -1 120 40 0 255 1 1.3 100 32", "Expected clip limit after max grey shift!"},
      {"across 10 3 3 -1 120 40 0x 255 1 1.3 100 32 2.5", "Expected min grey after brightness!"},
      {"individual 10 3 3 -1 120 40 0 255 1 1.3 nan 32 2.5",
       "Expected percent adjustment after max contrast!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Images images;
    images.add("a.tif", 3, 100);
    images.info(0)->correctionParam_valid = 1;
    const std::string chain = images.load(" -dodgeparams " + images.paths[0] + " " + c.body);
    EXPECT_EQ(chain, std::string("ymos_IDTargetListLoadASCII: Error loading settings! <- "
                                 "ymos_IDTargetLoadASCII: ") +
                         c.message);
    const Ymos_IDInfo* info = images.info(0);
    EXPECT_EQ(info->correctionParam_valid, 0u);
    EXPECT_EQ(info->numTilesShorterSide, 10);
    EXPECT_EQ(info->band_independent, 1);
    EXPECT_EQ(info->draParams->targetMean[0], 0);
  }
}

// A reopen callback that names no file fails the reopen, whether it reports
// or not; one that names the stored file in other letter case keeps it.
TEST(DodgeRecords, ReopenCallbacks) {
  TempDir dir;
  const std::string path =
      writeImage(dir.file("a.tif"), 20, 20, 1, [](int, int, int) { return 5.0; });
  struct State {
    std::u16string name;
    bool report = false;
  } state;
  auto reopen = [](void* data, int32_t, int32_t a3, int32_t a4,
                   Yerr_ErrorReport** err) -> const Ytxt_Text* {
    auto* s = static_cast<State*>(data);
    EXPECT_EQ(a3, 0);
    EXPECT_EQ(a4, 1);
    if (s->report) *err = yerr_CreateErrorReport(u"callback", 1, 2, nullptr, u"gone", nullptr);
    return s->name.empty() ? nullptr : s->name.c_str();
  };
  IDTargetList list(ymos_IDTargetListCreate(reopen, &state, yint_GetInit(), nullptr));
  state.name = sctest::wide(path);
  ASSERT_NE(ymos_IDTargetListAdd(list.get(), sctest::wide(path).c_str(), 1, YGDA_U8, u"a", nullptr),
            nullptr);
  const std::string stored =
      sctest::utf8(*static_cast<Ytxt_Text**>(ydlm_GetAddr(list->files, 0, nullptr)));
  EXPECT_EQ(stored, path);

  Yerr_ErrorReport* e = nullptr;
  state.name.clear();
  EXPECT_EQ(ymos_IDTargetListReOpenTarget(list.get(), 0, &e), -1);
  EXPECT_EQ(chainOf(e), "ymos_IDTargetListReOpenTarget: Couldn't reopen file!");
  state.name = sctest::wide(dir.file("elsewhere.tif"));
  state.report = true;
  EXPECT_EQ(ymos_IDTargetListReOpenTarget(list.get(), 0, &e), -1);
  EXPECT_EQ(chainOf(e), "ymos_IDTargetListReOpenTarget: Couldn't reopen file! <- callback: gone");
  EXPECT_EQ(ymos_IDTargetListGetTarget(list.get(), 0, nullptr)->layerStack, nullptr);
}

// A stack with fewer layers than the target's info would be read past.
TEST(DodgeRecords, ShorterStacksAreRefused) {
  TempDir dir;
  const std::string path =
      writeImage(dir.file("two.tif"), 10, 10, 2, [](int, int, int) { return 5.0; });
  Names names(yimg_LayerGetNames(sctest::wide(path).c_str(), yint_GetInit(), nullptr));
  sctest::Stack stack(yimg_LayerStackOpen(names.get(), yint_GetInit(), nullptr, 0));
  IDTarget three(ymos_IDTargetCreate(nullptr, 3, YGDA_U8, yint_GetInit(), nullptr, nullptr));
  Yerr_ErrorReport* e = nullptr;
  ymos_IDTargetSetTarget(three.get(), stack.get(), &e);
  EXPECT_EQ(chainOf(e),
            "ymos_IDTargetSetTarget: Layer count for new target does not match original count!");
  EXPECT_EQ(three->layerStack, nullptr);
  IDTarget one(ymos_IDTargetCreate(nullptr, 1, YGDA_U8, yint_GetInit(), nullptr, nullptr));
  ymos_IDTargetSetTarget(one.get(), stack.get(), &e);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(one->layerStack, stack.get());
  one->layerStack = nullptr;

  // A list target of three bands over a two-band file fails to open.
  IDTargetList list(ymos_IDTargetListCreate(nullptr, nullptr, yint_GetInit(), nullptr));
  EXPECT_NE(ymos_IDTargetListAdd(list.get(), sctest::wide(path).c_str(), 3, YGDA_U8, u"a", &e),
            nullptr);
  EXPECT_EQ(chainOf(e),
            "ymos_IDTargetListAdd: Couldn't get image size! <- ymos_IDTargetListReOpenTarget: "
            "Failed to set target layer stack! <- ymos_IDTargetSetTarget: Layer count for new "
            "target does not match original count!");
}

TEST(DodgeRecords, TargetsWithoutLayers) {
  Yerr_ErrorReport* e = nullptr;
  EXPECT_EQ(ymos_IDTargetCreate(nullptr, 0, YGDA_U8, nullptr, nullptr, &e), nullptr);
  EXPECT_EQ(chainOf(e), "ymos_IDTargetCreate: Invalid number of layers!");
  IDTargetList list(ymos_IDTargetListCreate(nullptr, nullptr, yint_GetInit(), nullptr));
  EXPECT_EQ(ymos_IDTargetListAdd(list.get(), u"/nonexistent/x.tif", 0, 0, u"a", &e), nullptr);
  EXPECT_EQ(sctest::message(Report(e).get()), "Unable to open image /nonexistent/x.tif!");
  EXPECT_EQ(ydlm_CountList(list->files), 0);
}

}  // namespace
}  // namespace sctest::radtest
