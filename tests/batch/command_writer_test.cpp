// The command writer: golden argument lists per option family, numbers in
// any locale, the length boundary of the batch file, failures with their
// partial lists, and values the command line cannot carry.
#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "batch_fixtures.hpp"
#include "ymsc.h"

namespace sctest::batchtest {
namespace {

using namespace YovarMosaic;

// A job of one image "IMG" (a one-band file of the test folder); the golden
// lists name it IMG.
class WriterTest : public BatchTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before the image is written, because file() below belongs to it
    // and names a place in the test folder.
    BatchTest::SetUp();
    image_ = wide(writeImage(file("a.tif"), 2));
  }
  void addImage(CommandLineCreator& c) {
    // The array is a local that lives only for this call, while the text it points to is the
    // member image_, which lasts as long as the test.
    const Ytxt_Text* names[] = {image_.c_str()};
    c.AddImages(1, names);
  }
  // The list with the image's path written as IMG.
  std::string written(const CommandLineCreator& c) {
    // The replacement works on the joined UTF-8 text, so the UTF-16 path is converted to the same
    // form before the search.
    std::string s = joined(arguments(c));
    std::string path = utf8(image_.c_str());
    // Each round searches from the start again. This ends because the replacement "IMG" is shorter
    // than the path and cannot contain it. A list without the path, such as a job of blocks only,
    // comes back unchanged.
    for (size_t p; (p = s.find(path)) != std::string::npos;) s.replace(p, path.size(), "IMG");
    return s;
  }
  std::u16string image_;
};

// What a job with untouched settings writes between its inputs and its output. A case that puts an
// option inside this stretch has to spell out its whole list, because the tests compare the order
// as well as the words. If a default of the writer changes, this text and those spelled-out lists
// change together.
constexpr const char* kDefaultMiddle =
    "-resamplemethod nearestneighbor -ignore \"0\" -background 0 -tiffjpgquality 75 "
    "-tiffworldfile no -excludeempty 0";

struct GoldenCase {
  const char* name;
  std::function<void(CommandLineCreator&)> setup;  // after one image was added
  std::string expected;
};
// GoogleTest finds this overload by the argument's type and prints the case name in its messages.
// Without it the struct would be shown as raw bytes, since a std::function has no printed form.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenTest : public WriterTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenTest, ArgumentsInTheirOrderAndForms) {
  CommandLineCreator c;
  addImage(c);
  // The root name is given before setup runs, so a case can replace it (out.JP2) or take it away
  // with a null.
  c.SetOutputRootFile(u"out.img");
  GetParam().setup(c);
  Slot err;
  // Check is on, so every golden case has to be a complete job: a setting that is missing would
  // end the list early and fail the assertion below.
  c.CreateCommandLine(true, &err);
  ASSERT_FALSE(err) << err.get() << chain(err.get());
  EXPECT_EQ(written(c), GetParam().expected);
}

// Joins the three parts with single blanks, for cases whose changes lie only before or after the
// default stretch. The default tail is the root name set by the test body.
std::string withMiddle(const std::string& inputs, const std::string& tail = "-o \"out.img\"") {
  return inputs + " " + kDefaultMiddle + " " + tail;
}

INSTANTIATE_TEST_SUITE_P(
    Families, GoldenTest,
    ::testing::Values(
        GoldenCase{"new_job", [](CommandLineCreator&) {}, withMiddle("-addimg \"IMG\" entire")},
        GoldenCase{"inputs_and_areas",
                   [](CommandLineCreator& c) {
                     // The setting reaches the image that is already in the job, so 12.5 stands
                     // behind "entire"; none of the blocks added after it shows the value.
                     c.SetCropAll(12.5);  // the image: a crop
                     c.SetAreaType(AREA_COMPUTE);
                     // The leading 0 is written as 1, so this index counts from zero here and from
                     // one on the command line. A corner search writes only its own value, 5; the
                     // two -1 belong to the edge search and are left out, which gives "compute 1 0
                     // 10 corner 5".
                     _Ymos_ComputeAreaParams corner{0, 0.0, 10.0, YMOS_SEARCH_CORNER, 5.0, -1, -1};
                     c.SetComputeAreaOptions(&corner);
                     // An added block keeps the area settings in force at that moment: this one is
                     // written with the corner search although the options change to an edge
                     // search two lines below. The true selects the terrain model form, "dtm" with
                     // its file, and the constant 0.0 is not written.
                     c.AddBlock(u"dtm.blk", u"meters", true, u"dem.img", 0.0);
                     // The mirror case: index 2 becomes 3, the corner value 0.0 is left out and
                     // the two edge values follow, giving "compute 3 -1.5 250 edge 3 0.5".
                     _Ymos_ComputeAreaParams edge{2, -1.5, 250.0, YMOS_SEARCH_EDGE, 0.0, 3.0, 0.5};
                     c.SetComputeAreaOptions(&edge);
                     // With false the height is the constant, so the list has "constant 100 feet"
                     // and needs no terrain file.
                     c.AddBlock(u"const.blk", u"feet", false, nullptr, 100.0);
                     // Type and AOI file are set before AddBlock for the same reason as the search
                     // options. The next block gets its own pair, and the template block must not
                     // pick up the later file.
                     c.SetAreaType(AREA_TEMPLATE);
                     c.SetAreaAOI(u"template.aoi");
                     c.AddBlock(u"t.blk", u"feet", false, nullptr, -20.0);
                     c.SetAreaType(AREA_INDIVIDUAL);
                     c.SetAreaAOI(u"own area.aoi");
                     c.AddBlock(u"i.blk", u"feet", false, nullptr, 0.25);
                   },
                   withMiddle("-addimg \"IMG\" entire 12.5 "
                              "-addblk \"dtm.blk\" dtm \"dem.img\" meters compute 1 0 10 corner 5 "
                              "-addblk \"const.blk\" constant 100 feet compute 3 -1.5 250 edge 3 "
                              "0.5 -addblk \"t.blk\" constant -20 feet templateaoi "
                              "\"template.aoi\" -addblk \"i.blk\" constant 0.25 feet "
                              "individualaoi \"own area.aoi\"")},
        GoldenCase{"weighted_cutlines_feathered_and_smoothed",
                   [](CommandLineCreator& c) {
                     // The five members are written in the order of the struct, the whole doubles
                     // without a decimal point: 2.0 becomes 2.
                     _Ymos_WeightedCutlineParams w{12, 150, 0.5, 2.0, 0.25};
                     c.SetWeightedCutlineOptions(&w);
                     // The options alone write nothing; it is this type that brings
                     // "-weightedcutlines" into the list.
                     c.SetCutlineType(CUTLINE_WEIGHTED);
                     c.SetFeathering(true, 20.0, u"linear");
                     // The placeholder is matched in any case and means different things for the
                     // two options: smoothing writes its standard word 3x3filter, whereas
                     // feathering, in a case below, writes the distance with no type at all.
                     c.SetSmoothing(true, 4.0, u"<DEFAULT>");
                   },
                   "-addimg \"IMG\" entire -resamplemethod nearestneighbor -ignore \"0\" "
                   "-weightedcutlines 12 150 0.5 2 0.25 -cutlinefeather 20 linear "
                   "-cutlinesmoothtype 3x3filter 4 -background 0 -tiffjpgquality 75 "
                   "-tiffworldfile no -excludeempty 0 -o \"out.img\""},
        GoldenCase{"feathering_needs_cutlines",
                   [](CommandLineCreator& c) {
                     // No cutline type is chosen here, so both settings are dropped without a
                     // report even though check is on. They take effect only together with
                     // cutlines.
                     c.SetFeathering(true, 20.0, nullptr);
                     c.SetSmoothing(true, 4.0, nullptr);
                   },
                   withMiddle("-addimg \"IMG\" entire")},
        GoldenCase{"cutline_file_and_geometry_kinds",
                   [](CommandLineCreator& c) {
                     c.SetCutlineType(CUTLINE_USER_FILE);
                     c.SetUserCutlines(u"cuts.shp");
                     // A distance of 0 is still written, because the switch and not the number
                     // decides whether the option appears.
                     c.SetFeathering(true, 0.0, u"<Default>");
                     c.SetInputPixelType(PIXEL_CONTRAST_TABLES);
                     // An empty text is a value of its own here and is written as a pair of
                     // quotes. Only a null, as in the next case, leaves the option out.
                     c.SetInputIgnoreValues(u"");
                   },
                   "-addimg \"IMG\" entire -resamplemethod nearestneighbor -ignore \"\" "
                   "-usecontrasttables -cutlinefile \"cuts.shp\" -cutlinefeather 0 "
                   "-background 0 -tiffjpgquality 75 -tiffworldfile no -excludeempty 0 "
                   "-o \"out.img\""},
        GoldenCase{"radiometry_by_words",
                   [](CommandLineCreator& c) {
                     // Null removes "-ignore" altogether, default "0" included.
                     c.SetInputIgnoreValues(nullptr);
                     c.SetExcludeFile(u"ex.aoi");
                     c.SetDodging(true);
                     // Each flag picks one of two words: true here gives "bandindep", and false
                     // for the images gives "individual".
                     c.SetDodgeBandsIndependantly(true);
                     c.SetDodgeAcrossImages(false);
                     c.SetAutomaticRadiometricCorrection(true);
                     c.SetAutomaticRadiometricCorrectionFile(u"arc.txt");
                     c.SetColorBalancing(true);
                     // The surface word is followed by "no", the value of a further setting that
                     // this case leaves at its default.
                     c.SetCBSurfaceMethod(YMOS_SURFACE_LINEAR);
                     // Only an external source names a file, written after "-histosource image".
                     // Area and type go into "-histomatch" as words of their own.
                     c.SetHistogramSource(HISTOGRAM_SOURCE_EXTERNAL);
                     c.SetHistogramArea(HISTOGRAM_AREA_OVERLAPS);
                     c.SetHistogramType(HISTOGRAM_INTENSITY);
                     c.SetExternalHistogramFile(u"ref.tif");
                   },
                   "-addimg \"IMG\" entire -resamplemethod nearestneighbor "
                   "-excludeareas \"ex.aoi\" -dodge bandindep individual -arc \"arc.txt\" "
                   "-colorbalance linear no -histomatch overlaps intensity "
                   "-histosource image \"ref.tif\" -background 0 -tiffjpgquality 75 "
                   "-tiffworldfile no -excludeempty 0 -o \"out.img\""},
        GoldenCase{"radiometry_by_files",
                   [](CommandLineCreator& c) {
                     // Unlike the ignore values, an empty file name counts as no name, so no
                     // "-excludeareas" appears.
                     c.SetExcludeFile(u"");  // empty: not set
                     c.SetDodging(true);
                     // A file takes the place of the words: "file" and its name are written
                     // instead of the band and image choices. Colour balancing below follows the
                     // same rule.
                     c.SetDodgingFile(u"dodge.txt");
                     c.SetAutomaticRadiometricCorrection(true);  // without its file: not written
                     c.SetColorBalancing(true);
                     c.SetCBFile(u"cb.txt");
                     // Matching against the images themselves needs no "-histosource"; the area
                     // and type words shown are the defaults.
                     c.SetHistogramSource(HISTOGRAM_SOURCE_IMAGES);
                   },
                   "-addimg \"IMG\" entire -resamplemethod nearestneighbor -ignore \"0\" "
                   "-dodge file \"dodge.txt\" -colorbalance file \"cb.txt\" "
                   "-histomatch allimages bandwise -background 0 -tiffjpgquality 75 "
                   "-tiffworldfile no -excludeempty 0 -o \"out.img\""},
        GoldenCase{"ideal_histogram_interleaved",
                   [](CommandLineCreator& c) {
                     // The list starts with the number of layers and then pairs mean and deviation
                     // layer by layer: 2, then 100 30, then 127.5 0.125. Writing one array after
                     // the other would give 100 127.5 30 0.125 and mix up the layers.
                     const double means[] = {100.0, 127.5};
                     const double stdDevs[] = {30.0, 0.125};
                     c.SetIdealHistogram(means, stdDevs);
                     c.SetHistogramSource(HISTOGRAM_SOURCE_IDEAL);
                   },
                   "-addimg \"IMG\" entire -resamplemethod nearestneighbor -ignore \"0\" "
                   "-histomatch allimages bandwise -histosource ideal 2 100 30 127.5 0.125 "
                   "-background 0 -tiffjpgquality 75 -tiffworldfile no -excludeempty 0 "
                   "-o \"out.img\""},
        GoldenCase{"output_raster_options",
                   [](CommandLineCreator& c) {
                     c.SetProjection(u"UTM WGS84 North", u"UTM Zone 32");
                     c.SetCellSize(0.000123456789, 2.5);
                     // The number is turned into a word, 6 into s16. A number without a word is a
                     // reported failure, as the missing settings below show with 42.
                     c.SetDataType(6);
                     c.SetBackgroundValue(16777215.0);
                     // The switch and the value are separate settings, and this case sets both to
                     // get "-statignore -9999".
                     c.UseStatIgnoreValue(true);
                     c.SetStatIgnoreValue(-9999.0);
                     c.ProduceCommonLUT(true);
                     // Only the refusal has an option: false writes "-nopyramids", while the
                     // default list has no word for pyramids at all.
                     c.ProduceRRDs(false);
                     c.SetTIFFJPEGCompressionQuality(60.0);
                     c.SetTIFFTileSize(256, 128);
                     // Two yes-or-no settings with different spellings: this one is written as yes
                     // or no, the empty tiles setting below as 1 or 0.
                     c.ProduceTIFFWorldFile(true);
                     c.SetExcludeEmptyTiles(true);
                     c.SetImageResampleMethod(u"cubicconvolution");
                   },
                   "-addimg \"IMG\" entire -resamplemethod cubicconvolution -ignore \"0\" "
                   "-proj \"UTM WGS84 North\" \"UTM Zone 32\" -cellsize 0.000123456789 2.5 "
                   "-datatype s16 -background 16777215 -statignore -9999 -clut -nopyramids "
                   "-tiffjpgquality 60 -tiledtiff 256 128 -tiffworldfile yes -excludeempty 1 "
                   "-o \"out.img\""},
        GoldenCase{"output_files",
                   [](CommandLineCreator& c) {
                     c.SetClipFile(u"clip.aoi");
                     c.SetOutputCutlineFile(u"cut.shp");
                     // The overlap file has no option of its own. It is the second value of
                     // "-outputcutlines", so it is written only when a cutline file is set too.
                     c.SetOutputOverlapFile(u"over.shp");
                     c.SetOutputMOSFile(u"job.mos");
                     // The overwrite flag "-d" comes after the root name, at the very end of the
                     // list.
                     c.SetOverwrite(true);
                   },
                   withMiddle("-addimg \"IMG\" entire",
                              "-clip \"clip.aoi\" -outputcutlines \"cut.shp\" \"over.shp\" "
                              "-createmos \"job.mos\" -o \"out.img\" -d")},
        GoldenCase{"overlap_file_needs_a_cutline_file",
                   [](CommandLineCreator& c) { c.SetOutputOverlapFile(u"over.shp"); },
                   withMiddle("-addimg \"IMG\" entire")},
        GoldenCase{"root_name_jp2_any_case",
                   [](CommandLineCreator& c) { c.SetOutputRootFile(u"out.JP2"); },
                   withMiddle("-addimg \"IMG\" entire", "-o \"out.JP2\" -jp2 20")},
        GoldenCase{"root_name_jp2_lossless",
                   [](CommandLineCreator& c) {
                     c.SetOutputRootFile(u"out.jp2");
                     // With false the quality is ignored, so 35 does not appear and "lossless" is
                     // written in its place.
                     c.SetJPEG2000Compression(false, 35.0);
                   },
                   withMiddle("-addimg \"IMG\" entire", "-o \"out.jp2\" -jp2 lossless")},
        GoldenCase{"root_name_sid", [](CommandLineCreator& c) { c.SetOutputRootFile(u"o.Sid"); },
                   withMiddle("-addimg \"IMG\" entire", "-o \"o.Sid\" -sid")},
        GoldenCase{"cutline_file_without_root_name",
                   [](CommandLineCreator& c) {
                     // A cutline file is output enough for the check to pass without a root name.
                     // A MOS file is not, as CheckedFailuresKeepTheListBuiltBefore shows.
                     c.SetOutputRootFile(nullptr);
                     c.SetOutputCutlineFile(u"cut.shp");
                     // Without a root name there is no extension to rule the format out, so the
                     // JPEG 2000 setting is written here, while a job named out.img leaves it out.
                     c.SetJPEG2000Compression(true, 7.5);
                   },
                   withMiddle("-addimg \"IMG\" entire", "-outputcutlines \"cut.shp\" -jp2 7.5")}),
    [](const auto& p) { return std::string(p.param.name); });

// One output definition and the text expected from "-outputdef" to the end of the list. These jobs
// have no root name, which is why each expected text still ends in "-jp2 20".
struct OutputKindCase {
  const char* name;
  Ymos_OutputType kind;
  const char16_t* file;
  const char* expected;
};
void PrintTo(const OutputKindCase& c, std::ostream* os) { *os << c.name; }

class OutputKindTest : public WriterTest, public ::testing::WithParamInterface<OutputKindCase> {};

TEST_P(OutputKindTest, DefinitionWordByKindAndExtension) {
  CommandLineCreator c;
  c.SetOutputType(GetParam().kind);
  // The same name goes to both setters, so the kind alone decides which one is used, and the
  // extension then picks the word: .AOI in any case gives aoi, .shp gives vector. The map series
  // kind uses neither file.
  c.SetOutputPolygonFile(GetParam().file);
  c.SetOutputTileFile(GetParam().file);
  c.SetUSGSDBName(u"100000");
  // Check is off because the job has no input image, which would otherwise stop the writer at
  // once.
  c.CreateCommandLine(false);
  std::string all = written(c);
  // Whatever stands before the definition is covered by the golden lists and is cut off here.
  size_t start = all.find("-outputdef");
  ASSERT_NE(start, std::string::npos) << all;
  EXPECT_EQ(all.substr(start), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OutputKindTest,
    ::testing::Values(OutputKindCase{"polygons_aoi", OUTPUT_POLYGONS, u"areas.AOI",
                                     "-outputdef aoi \"areas.AOI\" -jp2 20"},
                      OutputKindCase{"polygons_vector", OUTPUT_POLYGONS, u"areas.shp",
                                     "-outputdef vector \"areas.shp\" -jp2 20"},
                      OutputKindCase{"tiles_map_series", OUTPUT_TILES, u"sheets.msh",
                                     "-outputdef mapseries \"sheets.msh\" -jp2 20"},
                      OutputKindCase{"tiles_ascii", OUTPUT_TILES, u"tiles.txt",
                                     "-outputdef ascii \"tiles.txt\" -jp2 20"},
                      OutputKindCase{"map_series_database", OUTPUT_MAP_SERIES, u"unused",
                                     "-outputdef usgsmapdb 100000 -jp2 20"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Numbers ----

// Numbers are written in the C locale and as the shortest text that reads
// back to the same double; a process locale with a decimal comma changes
// nothing.
TEST_F(WriterTest, NumbersReadBackExactlyInAnyLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // The text behind the returned pointer may be overwritten by the next setlocale call, so it is
  // copied before the locale is changed.
  std::string saved = previous ? previous : "C";
  // Systems spell the encoding in two ways, so both are tried. A failed call leaves the locale as
  // it was, and the skip has nothing to restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "de_DE.UTF-8 is not installed (tools/deps.sh installs it)";
  // Whole numbers, a fraction with no exact binary form (0.1), a value large enough for the
  // exponent form, and both ends of the normal double range: the smallest normal number and the
  // largest finite one.
  struct Case {
    double value;
    const char* text;
  } cases[] = {{16777215.0, "16777215"},
               {0.000123456789, "0.000123456789"},
               {5.5, "5.5"},
               {75.0, "75"},
               {0.0, "0"},
               {-9999.0, "-9999"},
               {0.1, "0.1"},
               {1e21, "1e+21"},
               {2.2250738585072014e-308, "2.2250738585072014e-308"},
               {1.7976931348623157e308, "1.7976931348623157e+308"}};
  for (const Case& k : cases) {
    CommandLineCreator c;
    c.SetBackgroundValue(k.value);
    // The job has no image, so it can be written only without check.
    c.CreateCommandLine(false);
    std::vector<std::string> a = arguments(c);
    auto at = std::find(a.begin(), a.end(), "-background");
    ASSERT_NE(at, a.end());
    // The value is the argument right after its option. Comparing the text catches a decimal comma
    // as well as surplus digits such as 0.1000000000000000055.
    EXPECT_EQ(*(at + 1), k.text);
    Ytxt_Text* end = nullptr;
    std::u16string w = wide(*(at + 1));
    // The comparison is exact, with no tolerance, and the German locale is still active, so the
    // reader must ignore it just as the writer does.
    EXPECT_EQ(ytxt_Text_strtod(w.c_str(), &end), k.value) << k.text;
  }
  // The locale belongs to the whole process; tests that run later would otherwise inherit the
  // decimal comma.
  std::setlocale(LC_ALL, saved.c_str());
}

// ---- Length of the batch file ----

TEST_F(WriterTest, TooLongAtExactly8192WithoutTheBlanks) {
  // The program path in the batch file depends on these two variables, so fixed values give the
  // head a known length.
  setenv("VISTRA_HOME", "/v", 1);
  setenv("ARCHM", "x", 1);
  // The head: "set VISTRA_BATCH_RUN=1 \n\"/v/bin/x/tilemerge.exe\" ".
  const int64_t head = 22 + 3 + 22 + 2;
  // Jobs from here differ only in the length of the root name, so one more letter makes the
  // counted length exactly one greater.
  auto job = [&](size_t rootLength) {
    CommandLineCreator c;
    addImage(c);
    c.SetOutputRootFile(std::u16string(rootLength, u'r').c_str());
    return c;
  };
  CommandLineCreator probe = job(1);
  probe.CreateCommandLine(true);
  // Adds up the arguments of the probe, quotes included, in UTF-16 units rather than UTF-8 bytes,
  // so a path outside ASCII would not shift the boundary.
  int64_t lengths = 0;
  for (const std::string& a : arguments(probe))
    lengths += static_cast<int64_t>(sctest::wide(a).size());
  const int64_t blanks = probe.GetArgumentCount();
  for (auto [total, tooLong] :
       {std::pair{8191, false}, std::pair{8192, true}, std::pair{8193, true}}) {
    // The probe already holds one letter and counts head + lengths, so the name needs total - head
    // - lengths further letters. If the arguments come to 100, a total of 8191 takes 1 + 8191 - 49
    // - 100 = 8043 letters.
    CommandLineCreator c = job(static_cast<size_t>(1 + total - head - lengths));
    Slot err;
    EXPECT_EQ(c.CheckCommandLineTooLong(true, &err), tooLong) << total;
    EXPECT_FALSE(err);
  }
  EXPECT_GT(blanks, 1);  // at 8191 the blanks would have passed the limit
  unsetenv("VISTRA_HOME");
  unsetenv("ARCHM");
}

TEST_F(WriterTest, TooLongReportsAWriterFailure) {
  CommandLineCreator c;
  Slot err;
  // A false answer does not mean that the job fits: here it stands for a list that could not be
  // built, and only err tells the two apart.
  EXPECT_FALSE(c.CheckCommandLineTooLong(true, &err));
  EXPECT_EQ(chain(err.get()),
            "CommandLineCreator::CheckCommandLineTooLong: Error creating command line! <- "
            "CommandLineCreator::CreateCommandLine: No input images have been added!");
  // The same empty job can be written without check. The slot still held the report of the call
  // before and has to be empty after this success.
  EXPECT_FALSE(c.CheckCommandLineTooLong(false, &err));
  EXPECT_FALSE(err);
}

// ---- Failures and missing settings ----

struct MissingCase {
  const char* name;
  std::function<void(CommandLineCreator&)> setup;  // on a job of one block and a root name
  const char* report;                              // with check
  const char* optionLeftOut;                       // without check
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingTest : public WriterTest, public ::testing::WithParamInterface<MissingCase> {};

// With check, the writer stops before the option with a report naming the
// setting; without, the option is left out and everything else written.
TEST_P(MissingTest, ReportedWithCheckLeftOutWithout) {
  // Both creators are filled by the same steps, so the two lists can differ only through the check
  // argument.
  auto make = [&](CommandLineCreator& c) {
    c.AddBlock(u"a.blk", u"meters", false, nullptr, 0.0);
    c.SetOutputRootFile(u"out.img");
    GetParam().setup(c);
  };
  CommandLineCreator unchecked;
  make(unchecked);
  Slot err;
  unchecked.CreateCommandLine(false, &err);
  ASSERT_FALSE(err) << chain(err.get());
  std::vector<std::string> all = arguments(unchecked);
  EXPECT_EQ(std::count(all.begin(), all.end(), GetParam().optionLeftOut), 0) << joined(all);
  // The root name is the last thing this job writes, so finding it at the end proves that the
  // writer went on past the option it left out.
  EXPECT_EQ(all.back(), "\"out.img\"");

  CommandLineCreator checked;
  make(checked);
  checked.CreateCommandLine(true, &err);
  EXPECT_EQ(message(err.get()), GetParam().report);
  EXPECT_EQ(utf8(err.get()->origin), "CommandLineCreator::CreateCommandLine");
  std::vector<std::string> partial = arguments(checked);
  // std::equal with three iterators reads as many elements from the second list as the first one
  // has, so the lengths must be compared before it runs.
  ASSERT_LE(partial.size(), all.size());
  // The list kept after the failure has to be a prefix of the unchecked one: nothing is reordered
  // and nothing of the failing option remains.
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), all.begin())) << joined(partial);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingTest,
    ::testing::Values(
        MissingCase{"data_type_without_word", [](CommandLineCreator& c) { c.SetDataType(42); },
                    "Unable to write the data type: the value 42 has no word!", "-datatype"},
        MissingCase{"area_type_without_word",
                    [](CommandLineCreator& c) {
                      // The value 9 has no enumerator. The block added by the test body came
                      // earlier and keeps a valid type, so the report names input 2; inputs are
                      // counted from one in messages.
                      c.SetAreaType(static_cast<Ymos_AreaType>(9));
                      c.AddBlock(u"c.blk", u"m", false, nullptr, 0.0);
                    },
                    "Unable to write the area type of input 2: the value 9 has no word!",
                    "\"c.blk\""},
        MissingCase{"aoi_file_of_a_template_area",
                    [](CommandLineCreator& c) { c.SetAreaType(u"template", true); },
                    "Unable to write the AOI file of input 1: it is not set!", "-addblk"},
        MissingCase{"elevation_units",
                    [](CommandLineCreator& c) { c.SetElevationAll(nullptr, false, nullptr, 1.0); },
                    "Unable to write the elevation units of input 1: it is not set!", "-addblk"},
        MissingCase{"terrain_model_file",
                    [](CommandLineCreator& c) { c.SetElevationAll(u"m", true, nullptr, 0.0); },
                    "Unable to write the terrain model file of input 1: it is not set!", "-addblk"},
        MissingCase{"resampling_method",
                    [](CommandLineCreator& c) { c.SetImageResampleMethod(nullptr); },
                    "Unable to write the resampling method: it is not set!", "-resamplemethod"},
        MissingCase{"user_cutline_file",
                    [](CommandLineCreator& c) { c.SetCutlineType(CUTLINE_USER_FILE); },
                    "Unable to write the user cutline file: it is not set!", "-cutlinefile"},
        MissingCase{"external_histogram_file",
                    [](CommandLineCreator& c) { c.SetHistogramSource(HISTOGRAM_SOURCE_EXTERNAL); },
                    "Unable to write the external histogram file: it is not set!", "-histosource"},
        MissingCase{"ideal_histogram_without_layers",
                    [](CommandLineCreator& c) { c.SetHistogramSource(HISTOGRAM_SOURCE_IDEAL); },
                    "Unable to write the ideal histogram: it is not set!", "-histosource"},
        MissingCase{"projection_name",
                    [](CommandLineCreator& c) { c.SetProjection(u"UTM", nullptr); },
                    "Unable to write the projection name: it is not set!", "-proj"},
        MissingCase{"polygon_file", [](CommandLineCreator& c) { c.SetOutputType(OUTPUT_POLYGONS); },
                    "Unable to write the polygon definition file: it is not set!", "-outputdef"},
        MissingCase{"tile_file", [](CommandLineCreator& c) { c.SetOutputType(OUTPUT_TILES); },
                    "Unable to write the tile definition file: it is not set!", "-outputdef"},
        MissingCase{"map_series_name",
                    [](CommandLineCreator& c) {
                      c.SetOutputType(OUTPUT_MAP_SERIES);
                      // A null name counts as not set, whatever the creator held before.
                      c.SetUSGSDBName(nullptr);
                    },
                    "Unable to write the map series name: it is not set!", "-outputdef"},
        MissingCase{"output_type_without_word",
                    [](CommandLineCreator& c) { c.SetOutputType(static_cast<Ymos_OutputType>(5)); },
                    "Unable to write the output type: the value 5 has no word!", "-outputdef"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(WriterTest, CheckedFailuresKeepTheListBuiltBefore) {
  CommandLineCreator empty;
  Slot err;
  empty.CreateCommandLine(true, &err);
  EXPECT_EQ(message(err.get()), "No input images have been added!");
  // The missing inputs are noticed before anything is written, so this partial list is empty.
  EXPECT_EQ(empty.GetArgumentCount(), 0);
  empty.CreateCommandLine(false, &err);  // without check the job is written all the same
  EXPECT_FALSE(err);
  // With no inputs the list simply starts at the first general option.
  EXPECT_EQ(arguments(empty).front(), "-resamplemethod");

  CommandLineCreator noName;
  addImage(noName);
  // This file is written just before the root name, which makes it the last entry of the partial
  // list.
  noName.SetOutputMOSFile(u"job.mos");
  noName.CreateCommandLine(true, &err);
  EXPECT_EQ(message(err.get()), "Please set the output root name!");
  // The root name is checked only when its turn comes, so all options before it are already in the
  // list, unlike the check for inputs, which comes at the start.
  EXPECT_EQ(written(noName), withMiddle("-addimg \"IMG\" entire", "-createmos \"job.mos\""));
}

// ---- Values the command line cannot carry ----

struct UnsafeCase {
  const char* name;
  std::function<void(CommandLineCreator&)> setup;  // on a job of one block and a root name
  const char* report;
};
void PrintTo(const UnsafeCase& c, std::ostream* os) { *os << c.name; }

class UnsafeTest : public WriterTest, public ::testing::WithParamInterface<UnsafeCase> {};

// Refused whatever check says, naming the setting, and no batch file is
// written (an older one is kept).
TEST_P(UnsafeTest, RefusedWhateverCheckSays) {
  // Check governs missing settings only. A value that would change the meaning of the command line
  // is an error in both modes, with the same report.
  for (bool check : {false, true}) {
    CommandLineCreator c;
    c.AddBlock(u"a.blk", u"meters", false, nullptr, 0.0);
    c.SetOutputRootFile(u"out.img");
    GetParam().setup(c);
    Slot err;
    c.CreateCommandLine(check, &err);
    EXPECT_EQ(message(err.get()), GetParam().report) << check;
  }
  CommandLineCreator c;
  c.AddBlock(u"a.blk", u"meters", false, nullptr, 0.0);
  c.SetOutputRootFile(u"out.img");
  GetParam().setup(c);
  // An existing file with known text makes a write visible even when it would leave the file
  // empty.
  std::string bat = writeText(file("job.bat"), "older");
  Slot err;
  c.SaveMosaic(wide(bat).c_str(), &err);
  EXPECT_EQ(message(err.get()), "Error saving as *.bat file!");
  // The old text must survive in full, so SaveMosaic may not truncate the target before the list
  // has been built without an error.
  EXPECT_EQ(readText(bat), "older");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsafeTest,
    ::testing::Values(
        UnsafeCase{"quote_injection",
                   [](CommandLineCreator& c) { c.SetOutputRootFile(u"a.img\" -d -createmos \"x"); },
                   "Unable to write the output root name: it holds a double quote or a control "
                   "character!"},
        UnsafeCase{"line_break_in_a_file_name",
                   [](CommandLineCreator& c) { c.SetClipFile(u"clip\n-d.aoi"); },
                   "Unable to write the clip file: it holds a double quote or a control "
                   "character!"},
        UnsafeCase{"tab_in_an_aoi_file",
                   [](CommandLineCreator& c) {
                     // The overloads with true change inputs already in the job: the block was
                     // added before setup ran, and the report names it as input 1.
                     c.SetAreaType(u"individual", true);
                     c.SetAreaAOI(u"a\tb.aoi", true);
                   },
                   "Unable to write the AOI file of input 1: it holds a double quote or a "
                   "control character!"},
        UnsafeCase{"half_a_surrogate_pair",
                   [](CommandLineCreator& c) {
                     // The name is spelled as an array because a string literal cannot hold a lone
                     // surrogate. 0xd800 must be followed by a low surrogate, but a dot comes
                     // next, so the text is not valid UTF-16. The final 0 ends the string.
                     const char16_t name[] = {u'a', 0xd800, u'.', u's', u'h', u'p', 0};
                     c.SetExcludeFile(name);
                   },
                   "Unable to write the exclusion area file: it holds a double quote or a "
                   "control character!"},
        UnsafeCase{"input_named_as_an_option",
                   [](CommandLineCreator& c) {
                     // The index counts from zero and covers blocks as well. With the first block
                     // gone the new one becomes input 1 of the report.
                     c.RemoveImage(0);
                     // Option words are compared in any case, so "-O" is taken for "-o". The
                     // quotes around a file name do not help, because the word inside is what gets
                     // compared.
                     c.AddBlock(u"-O", u"meters", false, nullptr, 0.0);
                   },
                   "Unable to write the block file of input 1: \"-O\" would be read as an "
                   "option!"},
        UnsafeCase{"terrain_file_named_as_the_bare_option_word",
                   [](CommandLineCreator& c) { c.SetElevationAll(u"m", true, u"MOSAIC", 0.0); },
                   "Unable to write the terrain model file of input 1: \"MOSAIC\" would be read "
                   "as an option!"},
        UnsafeCase{"overlap_file_named_as_an_option",
                   [](CommandLineCreator& c) {
                     // The overlap file is written only behind a cutline file, so without this
                     // line the bad name would never reach the list.
                     c.SetOutputCutlineFile(u"c.shp");
                     c.SetOutputOverlapFile(u"-outputname");
                   },
                   "Unable to write the output overlap file: \"-outputname\" would be read as an "
                   "option!"},
        UnsafeCase{"feather_type_named_as_an_option",
                   [](CommandLineCreator& c) {
                     // Feathering needs a cutline type before it is written at all; the same holds
                     // for the smoothing case further down.
                     c.SetCutlineType(CUTLINE_GEOMETRIC);
                     c.SetFeathering(true, 3.0, u"-clut");
                   },
                   "Unable to write the feather type: \"-clut\" would be read as an option!"},
        UnsafeCase{"resampling_word_of_two_words",
                   [](CommandLineCreator& c) { c.SetImageResampleMethod(u"cubic convolution"); },
                   "Unable to write the resampling method: \"cubic convolution\" is not one "
                   "plain word!"},
        UnsafeCase{"resampling_word_like_an_option",
                   [](CommandLineCreator& c) { c.SetImageResampleMethod(u"-d"); },
                   "Unable to write the resampling method: \"-d\" is not one plain word!"},
        UnsafeCase{"empty_elevation_units",
                   [](CommandLineCreator& c) { c.SetElevationAll(u"", false, nullptr, 0.0); },
                   "Unable to write the elevation units of input 1: \"\" is not one plain word!"},
        UnsafeCase{"smoothing_type_with_a_slash",
                   [](CommandLineCreator& c) {
                     c.SetCutlineType(CUTLINE_MOST_NADIR);
                     c.SetSmoothing(true, 3.0, u"3x3/5x5");
                   },
                   "Unable to write the smoothing type: \"3x3/5x5\" is not one plain word!"},
        UnsafeCase{"map_series_name_with_a_blank",
                   [](CommandLineCreator& c) {
                     c.SetOutputType(OUTPUT_MAP_SERIES);
                     // Such words are written without quotes, so the blank would turn one value
                     // into two arguments.
                     c.SetUSGSDBName(u"24 000");
                   },
                   "Unable to write the map series name: \"24 000\" is not one plain word!"}),
    [](const auto& p) { return std::string(p.param.name); });

// A failure of the heap while the list is built is reported: the call never
// succeeds with a shorter list.
TEST_F(WriterTest, HeapFailuresAreReportedNeverAShorterList) {
  CommandLineCreator c;
  addImage(c);
  c.SetOutputRootFile(u"out.jp2");
  c.SetProjection(u"a", u"b");
  // This run without a planned failure supplies the complete list that the later successes are
  // measured against.
  c.CreateCommandLine(true);
  const std::vector<std::string> full = arguments(c);
  int failures = 0;
  for (int32_t n = 1; n <= 3 * static_cast<int32_t>(full.size()); ++n) {
    Slot err;
    ymsc_TestFailAfter(n);
    // The same creator is used in every round, so each call must start its list afresh, even after
    // one that failed halfway. Arguments left over from an earlier round would break the
    // comparison below.
    c.CreateCommandLine(true, &err);
    // Zero switches the planned failure off again, so that reading the list and comparing it run
    // undisturbed.
    ymsc_TestFailAfter(0);
    if (err) {
      ++failures;
      EXPECT_EQ(message(err.get()), "Out of memory") << n;
    } else {
      EXPECT_EQ(arguments(c), full) << n;
    }
  }
  // Guards the test itself: if no round had hit an allocation of the writer, the loop would have
  // proved nothing.
  EXPECT_GT(failures, 0);
}

// What is safe: a root name equal to an option word (its option takes one
// value, whatever it is), numbers with a leading minus, file names with
// blanks.
TEST_F(WriterTest, ValuesThatAreSafe) {
  CommandLineCreator c;
  // The units must be one plain word, and "-3" passes where "-d" is refused for the resampling
  // method, so a leading minus alone is not the obstacle. The blank in the block name is harmless
  // inside its quotes.
  c.AddBlock(u"my block.blk", u"-3", false, nullptr, -1.0);
  c.SetOutputRootFile(u"-d");
  // Shows which signs a plain word may hold besides letters and digits: underscore, plus and
  // point. The slash and the blank are refused in the cases above.
  c.SetImageResampleMethod(u"nearest_neighbor+2.0");
  Slot err;
  c.CreateCommandLine(true, &err);
  EXPECT_FALSE(err) << chain(err.get());
  EXPECT_EQ(arguments(c).front(), "-addblk");
  EXPECT_EQ(arguments(c)[1], "\"my block.blk\"");
}

}  // namespace
}  // namespace sctest::batchtest
