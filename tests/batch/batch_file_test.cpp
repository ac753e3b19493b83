// The batch file: its exact text, the file kinds of SaveMosaic, refusals
// and failed writes that leave no file, and jobs using every option saved and
// loaded back.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch_fixtures.hpp"

namespace sctest::batchtest {
namespace {

using namespace YovarMosaic;

// VISTRA_HOME and ARCHM decide the program path written into a batch file: "/v" and "x" give
// "/v/bin/x/tilemerge.exe". Single cases overwrite them, so SetUp sets both anew before each test.
class BatchFileTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    setenv("VISTRA_HOME", "/v", 1);
    setenv("ARCHM", "x", 1);
  }
  void TearDown() override {
    unsetenv("VISTRA_HOME");
    unsetenv("ARCHM");
    BatchTest::TearDown();
  }
  bool exists(const std::string& path) const { return std::filesystem::exists(path); }
};

TEST_F(BatchFileTest, TextOfTheBatchFile) {
  std::u16string image = wide(writeImage(file("a.tif"), 1));
  CommandLineCreator c;
  const Ytxt_Text* names[] = {image.c_str()};
  c.AddImages(1, names);
  c.SetOutputRootFile(u"out.img");
  c.SetProcessPath(u"/somewhere/else/tilemerge");  // not what the batch file runs
  Slot err;
  c.SaveMosaic(wfile("job.bat").c_str(), &err);
  ASSERT_FALSE(err) << chain(err.get());
  // The comparison is exact, so even the blank before the line break and the one at the end of the
  // file belong to the expected text.
  EXPECT_EQ(readText(file("job.bat")),
            "set VISTRA_BATCH_RUN=1 \n\"/v/bin/x/tilemerge.exe\" -addimg \"" + file("a.tif") +
                "\" entire -resamplemethod nearestneighbor -ignore \"0\" -background 0 "
                "-tiffjpgquality 75 -tiffworldfile no -excludeempty 0 -o \"out.img\" ");

  // Built without checks: a job without inputs or output name is saved too.
  CommandLineCreator empty;
  // With no input and no output name the text has neither -addimg nor -o, but it gains "-jp2 20",
  // which the job for out.img does not write. The upper-case extension counts as a batch file too.
  empty.SaveMosaic(wfile("empty.BAT").c_str(), &err);
  EXPECT_FALSE(err);
  EXPECT_EQ(readText(file("empty.BAT")),
            "set VISTRA_BATCH_RUN=1 \n\"/v/bin/x/tilemerge.exe\" -resamplemethod nearestneighbor "
            "-ignore \"0\" -background 0 -tiffjpgquality 75 -tiffworldfile no -excludeempty 0 "
            "-jp2 20 ");
}

// setup runs after the common output name is set, so it may replace that name or change the
// environment. chain holds only the start of the expected report chain.
struct SaveFailureCase {
  const char* name;
  std::function<void(CommandLineCreator&)> setup;
  std::string fileName;  // in the test folder
  std::string chain;
};
void PrintTo(const SaveFailureCase& c, std::ostream* os) { *os << c.name; }

class SaveFailureTest : public BatchFileTest,
                        public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveFailureTest, ReportedAndNothingWritten) {
  CommandLineCreator c;
  c.SetOutputRootFile(u"out.img");
  // The creator already exists when a case changes VISTRA_HOME or ARCHM here, so the program path
  // has to be built at save time and not in the constructor.
  GetParam().setup(c);
  Slot err;
  std::string target = file(GetParam().fileName);
  c.SaveMosaic(wide(target).c_str(), &err);
  std::string got = chain(err.get());
  // Only the start is compared, since the rest can differ from run to run, such as the temporary
  // folder in the message about an unknown file type.
  EXPECT_EQ(got.substr(0, GetParam().chain.size()), GetParam().chain) << got;
  EXPECT_FALSE(exists(target));
}

// The last extension decides the kind: "job.MOS" is a project file and "job.bat.doc" is unknown
// despite its ".bat". A percent sign is refused in the output name and in the program path, and so
// is a double quote in the path, as it would end the quoted path early.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailureTest,
    ::testing::Values(
        SaveFailureCase{"project_file", [](CommandLineCreator&) {}, "job.MOS",
                        "CommandLineCreator::SaveMosaic: Error saving as *.mos file!"},
        SaveFailureCase{"unknown_kind", [](CommandLineCreator&) {}, "job.bat.doc",
                        "CommandLineCreator::SaveMosaic: Unknown file type for "},
        SaveFailureCase{"percent_in_a_value",
                        [](CommandLineCreator& c) { c.SetOutputRootFile(u"100%.img"); }, "job.bat",
                        "CommandLineCreator::SaveMosaic: Error saving as *.bat file! <- "
                        "CommandLineCreator::SaveBAT: Error creating command line! <- "
                        "CommandLineCreator::CreateCommandLine: Unable to write the output root "
                        "name: it holds a \"%\", which a batch file expands!"},
        SaveFailureCase{"percent_in_the_program_path",
                        [](CommandLineCreator&) { setenv("VISTRA_HOME", "/opt/%HOME%", 1); },
                        "job.bat",
                        "CommandLineCreator::SaveMosaic: Error saving as *.bat file! <- "
                        "CommandLineCreator::SaveBAT: Unable to write the program path "
                        "/opt/%HOME%/bin/x/tilemerge.exe: it holds a double quote, a control "
                        "character or a \"%\"!"},
        SaveFailureCase{"quote_in_the_program_path",
                        [](CommandLineCreator&) { setenv("ARCHM", "x\" -d \"", 1); }, "job.bat",
                        "CommandLineCreator::SaveMosaic: Error saving as *.bat file! <- "
                        "CommandLineCreator::SaveBAT: Unable to write the program path"},
        SaveFailureCase{"folder_missing", [](CommandLineCreator&) {}, "no/such/job.bat",
                        "CommandLineCreator::SaveMosaic: Error saving as *.bat file! <- "
                        "CommandLineCreator::SaveBAT: Error creating output batch file! <- "
                        "yfio_Open"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BatchFileTest, CommandLineWithPercentIsFineOutsideBatchFiles) {
  CommandLineCreator c;
  // This is the name that a batch file refuses: the percent check belongs to the batch file, not
  // to the setter. The block gives the job an input beside its output name.
  c.SetOutputRootFile(u"100%.img");
  c.AddBlock(u"b.blk", u"m", false, nullptr, 0.0);
  Slot err;
  c.CreateCommandLine(true, &err);
  EXPECT_FALSE(err);
}

TEST_F(BatchFileTest, FailedWriteLeavesNoFile) {
  CommandLineCreator c;
  c.SetOutputRootFile(u"out.img");
  Slot err;
  {
    // The inner braces end the limit before the checks run. The first line, "set
    // VISTRA_BATCH_RUN=1 " with its line break, already takes 24 bytes, so the file cannot fit
    // into 16: the report is about writing, not about creating the file, and no partial file may
    // remain.
    FileSizeLimit limit(16);
    if (!limit.active()) GTEST_SKIP() << "no file size limit";
    c.SaveMosaic(wfile("job.bat").c_str(), &err);
  }
  const std::string expected =
      "CommandLineCreator::SaveMosaic: Error saving as *.bat file! <- "
      "CommandLineCreator::SaveBAT: Error writing output batch file!";
  EXPECT_EQ(chain(err.get()).substr(0, expected.size()), expected);
  EXPECT_FALSE(exists(file("job.bat")));
}

// ---- Round trips ----

// A job using every option saved as a batch file and loaded back writes the
// same command line, but for the final "-d", which the reader ignores.
class RoundTripTest : public BatchFileTest {
 protected:
  std::u16string f(const std::string& name) { return wfile(name); }

  // A failed ASSERT returns from this function only and the calling test would go on, so the tests
  // call it as their last step.
  void roundTrip(CommandLineCreator& job) {
    Slot err;
    job.CreateCommandLine(true, &err);
    ASSERT_FALSE(err) << chain(err.get());
    // Copied out before SaveMosaic, which builds the command line again and so renews the list
    // behind GetArgument.
    std::vector<std::string> original = arguments(job);
    job.SaveMosaic(f("job.bat").c_str(), &err);
    ASSERT_FALSE(err) << chain(err.get());

    // The capture has to cover the load, because a handler that fails prints its report while the
    // load itself succeeds; err alone would not show it.
    LogCapture log;
    std::unique_ptr<CommandLineCreator> loaded(job.LoadMosaic(f("job.bat").c_str(), &err));
    ASSERT_FALSE(err) << chain(err.get());
    EXPECT_EQ(log.joined(), "");  // no handler failed
    loaded->CreateCommandLine(true, &err);
    ASSERT_FALSE(err) << chain(err.get());
    if (!original.empty() && original.back() == "-d") original.pop_back();
    EXPECT_EQ(joined(arguments(*loaded)), joined(original));
  }
};

TEST_F(RoundTripTest, EveryOptionByWords) {
  for (const char* n : {"i1.tif", "i2.tif", "i3.tif", "i4.tif"}) writeImage(file(n), 2);
  // The reader looks up files named by the options and reports those it cannot find, so they must
  // exist before the round trip; one character of content is enough.
  for (const char* n : {"b1.blk", "b2.blk", "dem.img", "areas.aoi", "ex.aoi", "arc.txt", "clip.aoi",
                        "block area.aoi"})
    writeText(file(n), "x");

  CommandLineCreator c;
  // An input takes over the area settings in force when it is added. The setters between the
  // additions and their order are therefore part of the case: moving one changes which input it
  // reaches.
  auto add = [&](const char* n) {
    std::u16string name = f(n);
    const Ytxt_Text* names[] = {name.c_str()};
    c.AddImages(1, names);
  };
  add("i1.tif");
  c.SetCropAll(12.5);
  add("i2.tif");
  c.SetAreaType(AREA_COMPUTE);
  // The layer counts from 0 here and from 1 in the batch file, so layer 0 is written as 1 and read
  // back as 0.
  _Ymos_ComputeAreaParams corner{0, 0.0, 10.0, YMOS_SEARCH_CORNER, 5.0, -1, -1};
  c.SetComputeAreaOptions(&corner);
  c.SetCrop(5.0);
  add("i3.tif");
  _Ymos_ComputeAreaParams edge{2, -1.5, 250.0, YMOS_SEARCH_EDGE, 0.0, 3.0, 0.5};
  c.SetComputeAreaOptions(&edge);
  c.SetCrop(0.0);
  c.AddBlock(f("b1.blk").c_str(), u"meters", true, f("dem.img").c_str(), 0.0);
  c.SetAreaType(AREA_TEMPLATE);
  c.SetAreaAOI(f("areas.aoi").c_str());
  add("i4.tif");
  c.SetAreaType(AREA_INDIVIDUAL);
  // The blank in this name needs quotes in the batch file, or it would be read back as two words.
  c.SetAreaAOI(f("block area.aoi").c_str());
  c.AddBlock(f("b2.blk").c_str(), u"feet", false, nullptr, -20.25);
  c.SetImageResampleMethod(u"bicubicspline");
  c.SetInputIgnoreValues(u"0 255");
  c.SetInputPixelType(PIXEL_CONTRAST_TABLES);
  _Ymos_WeightedCutlineParams w{12, 150, 0.5, 2.0, 0.25};
  c.SetWeightedCutlineOptions(&w);
  c.SetCutlineType(CUTLINE_WEIGHTED);
  c.SetFeathering(true, 20.0, u"linear");
  c.SetSmoothing(true, 4.0, u"box");
  c.SetExcludeFile(f("ex.aoi").c_str());
  c.SetDodging(true);
  c.SetDodgeBandsIndependantly(true);
  c.SetDodgeAcrossImages(false);
  c.SetAutomaticRadiometricCorrection(true);
  c.SetAutomaticRadiometricCorrectionFile(f("arc.txt").c_str());
  c.SetColorBalancing(true);
  c.SetCBSurfaceMethod(YMOS_SURFACE_EXPONENTIAL);
  c.SetHistogramSource(HISTOGRAM_SOURCE_IDEAL);
  c.SetHistogramArea(HISTOGRAM_AREA_OVERLAPS);
  c.SetHistogramType(HISTOGRAM_INTENSITY);
  // The setter gets bare pointers without a count, so each array needs one number per layer, here
  // two for images of two bands. One third has no finite decimal form, and 1e-7 would become
  // 0.000000 in fixed notation with six places.
  const double means[] = {100.0, 1.0 / 3.0};
  const double stdDevs[] = {30.0, 1e-7};
  c.SetIdealHistogram(means, stdDevs);
  c.SetProjection(u"UTM WGS84 North", u"UTM Zone 32");
  c.SetCellSize(0.000123456789, 2.5);
  c.SetDataType(10);
  c.SetBackgroundValue(16777215.0);
  c.UseStatIgnoreValue(true);
  c.SetStatIgnoreValue(-9999.0);
  c.ProduceCommonLUT(true);
  c.ProduceRRDs(false);
  c.SetTIFFJPEGCompressionQuality(60.0);
  c.SetTIFFTileSize(256, 128);
  c.ProduceTIFFWorldFile(true);
  c.SetExcludeEmptyTiles(true);
  c.SetOutputType(OUTPUT_POLYGONS);
  c.SetOutputPolygonFile(f("areas.aoi").c_str());
  c.SetClipFile(f("clip.aoi").c_str());
  c.SetOutputCutlineFile(u"cut.shp");
  c.SetOutputOverlapFile(u"over.shp");
  c.SetOutputMOSFile(u"job.mos");
  c.SetOutputRootFile(u"out.jp2");
  c.SetJPEG2000Compression(true, 7.5);
  // Overwriting adds the final "-d" that roundTrip removes before it compares.
  c.SetOverwrite(true);
  roundTrip(c);
}

TEST_F(RoundTripTest, EveryOptionByFiles) {
  writeImage(file("i1.tif"), 1);
  writeImage(file("ref.tif"), 1);
  for (const char* n : {"cuts.shp", "dodge.txt", "cb.txt", "sheets.msh"}) writeText(file(n), "x");
  CommandLineCreator c;
  std::u16string image = f("i1.tif");
  const Ytxt_Text* names[] = {image.c_str()};
  c.AddImages(1, names);
  // Cutlines, dodging, colour balance, histogram and tiles come from files here, the alternatives
  // to the words and numbers of the previous test.
  c.SetCutlineType(CUTLINE_USER_FILE);
  c.SetUserCutlines(f("cuts.shp").c_str());
  c.SetFeathering(true, 0.0, nullptr);
  c.SetDodging(true);
  c.SetDodgingFile(f("dodge.txt").c_str());
  c.SetColorBalancing(true);
  c.SetCBFile(f("cb.txt").c_str());
  c.SetHistogramSource(HISTOGRAM_SOURCE_EXTERNAL);
  c.SetExternalHistogramFile(f("ref.tif").c_str());
  c.SetDataType(0);
  c.SetOutputType(OUTPUT_TILES);
  c.SetOutputTileFile(f("sheets.msh").c_str());
  c.SetOutputCutlineFile(u"cut.shp");
  c.SetOutputMOSFile(u"-d");  // a name equal to an option word, in an option of one value
  c.SetJPEG2000Compression(false, 20.0);
  roundTrip(c);
}

TEST_F(RoundTripTest, MapSeriesAndGeometricCutlines) {
  writeImage(file("i1.tif"), 3);
  CommandLineCreator c;
  std::u16string image = f("i1.tif");
  const Ytxt_Text* names[] = {image.c_str()};
  c.AddImages(1, names);
  c.SetCutlineType(CUTLINE_GEOMETRIC);
  c.SetSmoothing(true, 1e-3, nullptr);
  c.SetDodging(true);
  c.SetHistogramSource(HISTOGRAM_SOURCE_IMAGES);
  c.SetColorBalancing(true);
  c.SetOutputType(OUTPUT_MAP_SERIES);
  // The output name equals the option word in front of it. It survives because a fixed value is
  // taken whatever it looks like.
  c.SetOutputRootFile(u"-o");
  roundTrip(c);
}

}  // namespace
}  // namespace sctest::batchtest
