// The command reader: batch files read back through the option table, row by
// row with each row's effect and messages, the load's own failures, the
// search folder of one load, loads on two threads and the refusal of a
// nested load.
#include <atomic>
#include <clocale>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../batch/batch_internal.hpp"
#include "batch_fixtures.hpp"
#include "yfio.h"
#include "ymsc.h"

namespace sctest::batchtest {
namespace {

using namespace YovarMosaic;

// Start of a batch file up to and including the program. Options count only after the word that
// names tilemerge.exe, and its folder need not match the environment. The blank at the end lets a
// test append its words directly.
constexpr const char* kHead = "set VISTRA_BATCH_RUN=1 \n\"/opt/vistra/bin/x86/tilemerge.exe\" ";

// A test folder with the files the batch files name: "img.tif" (one band),
// "other.tif", "plain.txt", "dem.img", "b.blk" and "a.aoi"; the batch files
// name them without folder, so they are found through the batch file's own
// folder.
class ReaderTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    // The images are real GeoTIFFs, since adding an image counts its layers. The other files are
    // mostly just looked up by name, so one character is enough.
    writeImage(file("img.tif"), 1);
    writeImage(file("other.tif"), 1);
    for (const char* f : {"plain.txt", "dem.img", "b.blk", "a.aoi"}) writeText(file(f), "x");
  }

  // Loads head + tokens from "job.bat"; the creator is the test's.
  std::unique_ptr<CommandLineCreator> load(const std::string& tokens,
                                           Yerr_ErrorReport** err = nullptr,
                                           const std::string& head = kHead) {
    // Each call overwrites job.bat, so a test may load several times in turn.
    writeText(file("job.bat"), head + tokens);
    // base only starts the load. The returned creator is a separate object owned by the caller, so
    // it may outlive base.
    CommandLineCreator base;
    return std::unique_ptr<CommandLineCreator>(base.LoadMosaic(wfile("job.bat").c_str(), err));
  }
};

// ---- Every row with its effect and messages ----

struct RowCase {
  const char* name;
  std::string tokens;
  // Checks the loaded job. The fixture comes along because located files are expected with the
  // path of its folder, which is known only when the test runs.
  std::function<void(const CommandLineCreator&, const ReaderTest&)> expect;
  std::vector<std::string> messages;  // the printed reports' first lines, in order
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowTest : public ReaderTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowTest, EffectAndMessages) {
  // The capture must start before the load: a row that fails prints its report and leaves err
  // empty.
  LogCapture log;
  Slot err;
  auto c = load(GetParam().tokens, &err);
  ASSERT_TRUE(c);
  EXPECT_FALSE(err) << chain(err.get());
  GetParam().expect(*c, *this);
  // Each expected report, in order; its causes may follow it.
  size_t at = 0;
  // The index at moves only forward, passing over lines that are not expected. If a message is
  // missing, at stops at the end of the log and the check fails; the messages after it then fail
  // as well, without reading past the end.
  for (const std::string& m : GetParam().messages) {
    while (at < log.lines().size() && log.lines()[at] != m) ++at;
    EXPECT_LT(at, log.lines().size()) << "missing: " << m << "\n" << log.joined();
    // Steps past the matched line, so a message expected twice needs two lines, as in
    // smoothing_distance_not_a_number.
    ++at;
  }
  // The walk above accepts extra lines, so a case that expects no message is held to an empty log
  // here.
  if (GetParam().messages.empty()) {
    EXPECT_EQ(log.joined(), "");
  }
}

using C = const CommandLineCreator&;
using T = const ReaderTest&;

double background(C c) { return c.GetBackgroundValue(); }

// Many cases give an option several times. The rows act in the order of the words, so a good value
// followed by a bad one shows whether the bad one leaves the first in place. The answer differs
// from option to option.
std::vector<RowCase> rowCases() {
  return {
      {"output_name_short",
       "-o \"r.img\"",
       [](C c, T) { EXPECT_EQ(utf8(c.GetOutputRootFile()), "r.img"); },
       {}},
      {"output_name_full_any_case",
       "-OUTPUTNAME r2.img",
       [](C c, T) { EXPECT_EQ(utf8(c.GetOutputRootFile()), "r2.img"); },
       {}},
      {"output_definition_is_not_the_output_name",
       "-outputdef usgsmapdb 50000",
       [](C c, T) {
         // "-o" matches only in its short and its full form, so the words of "-outputdef" must not
         // end up as an output name.
         EXPECT_EQ(c.GetOutputRootFile(), nullptr);
         EXPECT_EQ(c.GetOutputType(), OUTPUT_MAP_SERIES);
         EXPECT_EQ(utf8(c.GetUSGSDBName()), "50000");
       },
       {}},
      {"background_negative_number",
       "-b -9999",
       [](C c, T) { EXPECT_EQ(background(c), -9999.0); },
       {}},
      {"background_not_a_number",
       "-b 5 -background ten",
       [](C c, T) { EXPECT_EQ(background(c), 5.0); },
       {"set_backgroundvalue: Error reading background value from command line!"}},
      {"background_empty_is_not_a_number",
       "-b 5 -b \"\"",
       [](C c, T) { EXPECT_EQ(background(c), 5.0); },
       {"set_backgroundvalue: Error reading background value from command line!"}},
      {"exclude_and_statignore",
       "-e 3 -statignore -1.5",
       [](C c, T) {
         // Both words write the same value, so the later -1.5 replaces the 3.
         EXPECT_TRUE(c.GetUseStatIgnoreValue());
         EXPECT_EQ(c.GetStatIgnoreValue(), -1.5);
       },
       {}},
      {"exclude_not_a_number",
       "-e 3x",
       [](C c, T) { EXPECT_FALSE(c.GetUseStatIgnoreValue()); },
       {"set_excludevalue: Error reading stat ignore value!"}},
      {"ignore_values",
       "-i \"0 255\"",
       [](C c, T) { EXPECT_EQ(utf8(c.GetInputIgnoreValues()), "0 255"); },
       {}},
      {"jp2_lossless_keeps_ratio_20",
       "-jp2 35 -jp2 LOSSLESS",
       [](C c, T) {
         // The variables start at values the test does not expect, so a getter that wrote nothing
         // would be noticed. LOSSLESS also puts the ratio back from 35 to 20.
         bool lossy = true;
         double ratio = 0;
         c.GetJPEG2000Compression(&lossy, &ratio);
         EXPECT_FALSE(lossy);
         EXPECT_EQ(ratio, 20.0);
       },
       {}},
      {"jp2_leading_number",
       "-jp2 12abc",
       [](C c, T) {
         // A leading number is enough for -jp2, without a report: "12abc" gives 12. The option -e
         // refuses "3x" instead.
         bool lossy = false;
         double ratio = 0;
         c.GetJPEG2000Compression(&lossy, &ratio);
         EXPECT_TRUE(lossy);
         EXPECT_EQ(ratio, 12.0);
       },
       {}},
      {"ignored_rows_change_nothing",
       "-t -d -meter \"Quick Join\" -s -p -sidblksize 3 -m x -dir y -blk a b c d -img a b c "
       "-inputarea a b -computeareaopts a 1 2 3 -resamplegrid 1 2 -resamplermstolerance 0.5 "
       "-overlapfunction x -clipandmergecutlines -tiffcompression lzw -reference r "
       "-cbparams a 1 b 1 2 3 -dodgeparams a b 1 2 3 4 1 2 3 4 5 6 7 8 9 -deleteparamfiles "
       "mosaic",
       [](C c, T) {
         // These rows must also take the right number of values: a word left over would be logged
         // as unknown, and this case expects an empty log. Comparing with the command line of a
         // fresh creator shows that no setting written there has moved. c is const, so a copy
         // builds the line.
         CommandLineCreator fresh;
         CommandLineCreator copy(c);
         fresh.CreateCommandLine(false);
         copy.CreateCommandLine(false);
         EXPECT_EQ(arguments(copy), arguments(fresh));
       },
       {}},
      {"clut_resampling_contrast_pyramids",
       "-c -resamplemethod lagrange -usecontrasttables -nopyramids",
       [](C c, T) {
         EXPECT_TRUE(c.GetProduceCommonLUT());
         EXPECT_EQ(utf8(c.GetImageResampleMethod()), "lagrange");
         EXPECT_EQ(c.GetInputPixelType(), PIXEL_CONTRAST_TABLES);
         EXPECT_FALSE(c.GetProduceRRDs());
       },
       {}},
      {"output_definition_files",
       "-outputdef AOI a.aoi -outputdef ascii plain.txt",
       [](C c, T t) {
         // The later -outputdef decides the type, but the polygon file of the earlier one stays.
         EXPECT_EQ(c.GetOutputType(), OUTPUT_TILES);
         EXPECT_EQ(utf8(c.GetOutputPolygonFile()), t.file("a.aoi"));
         EXPECT_EQ(utf8(c.GetOutputTileFile()), t.file("plain.txt"));
       },
       {}},
      {"output_definition_not_found_keeps_the_type",
       "-outputdef vector gone.shp",
       [](C c, T) {
         // The type is set although the search fails, so a missing file leaves OUTPUT_POLYGONS
         // without a file name.
         EXPECT_EQ(c.GetOutputType(), OUTPUT_POLYGONS);
         EXPECT_EQ(c.GetOutputPolygonFile(), nullptr);
       },
       {"set_output_type: Error finding polygon output file!"}},
      {"output_definition_tiles_not_found",
       "-outputdef mapseries gone.msh",
       [](C c, T) { EXPECT_EQ(c.GetOutputType(), OUTPUT_TILES); },
       {"set_output_type: Error finding tile output file!"}},
      {"output_definition_unknown",
       "-outputdef sheets x",
       [](C c, T) { EXPECT_EQ(c.GetOutputType(), OUTPUT_SINGLE); },
       {"set_output_type: Unknown output definition type!"}},
      {"colour_balance_words",
       "-colorbalance conic no",
       [](C c, T) {
         EXPECT_TRUE(c.GetColorBalancing());
         EXPECT_EQ(c.GetCBSurfaceMethod(), YMOS_SURFACE_CONIC);
       },
       {}},
      {"colour_balance_alone_and_file",
       "-colorbalance -colorbalance file plain.txt",
       [](C c, T t) {
         EXPECT_TRUE(c.GetColorBalancing());
         EXPECT_EQ(utf8(c.GetCBFile()), t.file("plain.txt"));
       },
       {}},
      {"colour_balance_errors",
       "-colorbalance wavy no -colorbalance file gone.txt",
       [](C c, T) {
         // Balancing is on although both uses fail: the switch does not depend on the words that
         // follow being understood.
         EXPECT_TRUE(c.GetColorBalancing());
         EXPECT_EQ(c.GetCBFile(), nullptr);
       },
       {"set_color_balance: Unknown color balance surface type!",
        "set_color_balance: Error finding color balance file!"}},
      {"dodge_words",
       "-dodge bandindep individual",
       [](C c, T) {
         EXPECT_TRUE(c.GetDodging());
         EXPECT_TRUE(c.GetDodgeBandsIndependantly());
         EXPECT_FALSE(c.GetDodgeAcrossImages());
       },
       {}},
      {"dodge_first_word_stays",
       "-dodge bandindep sideways",
       [](C c, T) {
         // The words act one after the other: "bandindep" has taken effect when "sideways" is
         // refused, and dodging across images remains true.
         EXPECT_TRUE(c.GetDodgeBandsIndependantly());
         EXPECT_TRUE(c.GetDodgeAcrossImages());
       },
       {"set_dodging: Unknown argument for -dodge!"}},
      {"dodge_file_and_errors",
       "-dodge file plain.txt -dodge file gone.txt -dodge twice across",
       [](C c, T t) {
         // The failed search for gone.txt must not clear the file found before it.
         EXPECT_TRUE(c.GetDodging());
         EXPECT_EQ(utf8(c.GetDodgingFile()), t.file("plain.txt"));
       },
       {"set_dodging: Error finding dodge file!", "set_dodging: Unknown argument for -dodge!"}},
      {"radiometric_correction",
       "-arc gone.txt",
       [](C c, T) {
         EXPECT_TRUE(c.GetARC());
         EXPECT_EQ(c.GetARCParameterFile(), nullptr);
       },
       {"set_automatic_radiometric_correction: Error finding Automatic Radiometric Correction "
        "Parameters file!"}},
      {"histogram_match",
       "-histomatch -histomatch overlaps intensity",
       [](C c, T) {
         EXPECT_EQ(c.GetHistogramSource(), HISTOGRAM_SOURCE_IMAGES);
         EXPECT_EQ(c.GetHistogramArea(), HISTOGRAM_AREA_OVERLAPS);
         EXPECT_EQ(c.GetHistogramType(), HISTOGRAM_INTENSITY);
       },
       {}},
      {"histogram_match_errors",
       "-histomatch everywhere -histomatch allimages shapes",
       [](C c, T) { EXPECT_EQ(c.GetHistogramSource(), HISTOGRAM_SOURCE_IMAGES); },
       {"set_hist_match: Unknown histogram matching method!",
        "set_hist_match: Unknown histogram type!"}},
      {"cutline_file",
       "-cut plain.txt",
       [](C c, T t) {
         EXPECT_EQ(c.GetCutlineType(), CUTLINE_USER_FILE);
         EXPECT_EQ(utf8(c.GetUserCutlines()), t.file("plain.txt"));
       },
       {}},
      {"cutline_file_not_found_keeps_the_type",
       "-cutlinefile gone.shp",
       [](C c, T) { EXPECT_EQ(c.GetCutlineType(), CUTLINE_USER_FILE); },
       {"set_cutlines: Error finding cutline file!"}},
      {"feather_distance_not_read_in_full",
       "-cutlinefeather 12x",
       [](C c, T) {
         // "12x" is reported, yet its leading 12 is kept and feathering is on. Without a second
         // word the type reads as "<Default>".
         double d = 0;
         const Ytxt_Text* type = nullptr;
         EXPECT_TRUE(c.GetFeathering(&d, &type));
         EXPECT_EQ(d, 12.0);
         EXPECT_EQ(utf8(type), "<Default>");
       },
       {"set_feathering: Error reading feather distance from command line!"}},
      {"feather_entire_with_type",
       "-cutlinefeather entire linear",
       [](C c, T) {
         // "entire" is stored as a distance of 0; the variable starts at 1 so that this shows.
         double d = 1;
         const Ytxt_Text* type = nullptr;
         EXPECT_TRUE(c.GetFeathering(&d, &type));
         EXPECT_EQ(d, 0.0);
         EXPECT_EQ(utf8(type), "linear");
       },
       {}},
      {"smoothing",
       "-cutlinesmoothtype 3x3filter 4 box",
       [](C c, T) {
         double d = 0;
         const Ytxt_Text* type = nullptr;
         EXPECT_TRUE(c.GetSmoothing(&d, &type));
         EXPECT_EQ(d, 4.0);
         EXPECT_EQ(utf8(type), "box");
       },
       {}},
      {"smoothing_distance_not_a_number",
       "-cutlinesmoothtype 3x3filter four -cutlinesmoothtype x",
       [](C c, T) { EXPECT_FALSE(c.GetSmoothing(nullptr, nullptr)); },
       {"set_smoothing: Error reading smoothing distance from command line!",
        "set_smoothing: Error reading smoothing distance from command line!"}},
      {"tiled_tiff_and_world_file",
       "-tiledtiff 256 -3 -tiffworldfile YES",
       [](C c, T) {
         // The two numbers are width and height. The height -3 is stored as it stands: the row
         // reads a number and does not hold it to a range.
         int32_t w = 0, h = 0;
         c.GetTIFFTileSize(&w, &h);
         EXPECT_EQ(w, 256);
         EXPECT_EQ(h, -3);
         EXPECT_TRUE(c.GetProduceTIFFWorldFile());
       },
       {}},
      {"weighted_cutlines",
       "-weightedcutlines 5 6 0.5 1 2",
       [](C c, T) {
         // The five values are search radius, corridor width and the weights for similarity,
         // direction and standard deviation, in this order. The fourth, 1, is not checked here.
         EXPECT_EQ(c.GetCutlineType(), CUTLINE_WEIGHTED);
         const _Ymos_WeightedCutlineParams* w = c.GetWeightedCutlineOptions();
         EXPECT_EQ(w->searchRadius, 5);
         EXPECT_EQ(w->corridorWidth, 6);
         EXPECT_EQ(w->similarityWeight, 0.5);
         EXPECT_EQ(w->stdDevWeight, 2.0);
       },
       {}},
      {"weighted_cutlines_errors",
       "-weightedcutlines 5 6 x 1 2 -weightedcutlines 5 6 1 y 2 -weightedcutlines 5 6 1 1 z "
       "-weightedcutlines 5 6",
       [](C c, T) {
         // The type changes even when a value is bad, but the numbers are stored together or not
         // at all: the radius stays 10 although the 5 could be read in each of the four uses.
         EXPECT_EQ(c.GetCutlineType(), CUTLINE_WEIGHTED);
         EXPECT_EQ(c.GetWeightedCutlineOptions()->searchRadius, 10);
       },
       {"set_weighted_cutlines: Error reading pixel value similarity weight from command line!",
        "set_weighted_cutlines: Error reading direction weight from command line!",
        "set_weighted_cutlines: Error reading standard deviation weight from command line!",
        "set_weighted_cutlines: Wrong number of arguments for -weightedcutlines!"}},
      {"geometric_then_nadir",
       "-geomcutlines -nadircutlines",
       [](C c, T) { EXPECT_EQ(c.GetCutlineType(), CUTLINE_MOST_NADIR); },
       {}},
      {"data_type_word_kept_on_unknown",
       "-datatype U16 -datatype u64",
       [](C c, T) { EXPECT_EQ(c.GetDataType(), 5); },
       {"set_data_type: Error reading data type from command line!"}},
      {"cell_size",
       "-cellsize 2.5 -3 -cellsize 1 x -cellsize y 1",
       [](C c, T) {
         // Width and height are stored together or not at all: "1 x" has a good width, but 2.5 and
         // -3 stay.
         double x = 0, y = 0;
         c.GetCellSize(&x, &y);
         EXPECT_EQ(x, 2.5);
         EXPECT_EQ(y, -3.0);
       },
       {"set_cell_size: Error reading cell height from command line!",
        "set_cell_size: Error reading cell width from command line!"}},
      {"clip_and_exclude_areas",
       "-clip a.aoi -excludeareas plain.txt -clip gone -excludeareas gone",
       [](C c, T t) {
         // The failed searches for "gone" leave the files found before them in place.
         EXPECT_EQ(utf8(c.GetClipFile()), t.file("a.aoi"));
         EXPECT_EQ(utf8(c.GetExcludeFile()), t.file("plain.txt"));
       },
       {"set_clip: Error finding clip boundary file!",
        "set_exclude_areas: Error finding exclude area file!"}},
      {"projection",
       "-proj \"UTM WGS84 North\" \"UTM Zone 32\"",
       [](C c, T) {
         // The quotes keep the blanks inside a value, so -proj gets two values here and not six.
         EXPECT_EQ(utf8(c.GetProjectionCategory()), "UTM WGS84 North");
         EXPECT_EQ(utf8(c.GetProjectionName()), "UTM Zone 32");
       },
       {}},
      {"jpeg_quality_leading_number_stored",
       "-tiffjpgquality 80q",
       [](C c, T) { EXPECT_EQ(c.GetTIFFJPEGCompressionQuality(), 80.0); },
       {"set_tiff_jpg_quality: Error reading TIFF JPEG quality!"}},
      {"output_files_unchanged",
       "-outputcutlines c.shp o.shp -createmos p.mos",
       [](C c, T) {
         // These names are not searched for: no such files exist in the test folder, and the names
         // stay without a folder and without a report.
         EXPECT_EQ(utf8(c.GetOutputCutlineFile()), "c.shp");
         EXPECT_EQ(utf8(c.GetOutputOverlapFile()), "o.shp");
         EXPECT_EQ(utf8(c.GetOutputMOSFile()), "p.mos");
       },
       {}},
      {"exclude_empty",
       "-excludeempty 2",
       [](C c, T) { EXPECT_TRUE(c.GetExcludeEmptyTiles()); },
       {}},
      {"overwrite_is_not_read_back",
       "-d -o r.img",
       [](C c, T) {
         // A creator set to overwrite ends its command line with "-d". Its absence in the copy
         // shows that the word was accepted without effect.
         CommandLineCreator copy(c);
         copy.CreateCommandLine(false);
         EXPECT_NE(arguments(copy).back(), "-d");
       },
       {}},
      {"unknown_words_are_skipped",
       "-bogus -o r.img",
       [](C c, T) { EXPECT_EQ(utf8(c.GetOutputRootFile()), "r.img"); },
       {"yarg_DoArgs: Unknown option -bogus skipped!"}},

      // Histogram sources.
      {"histogram_source_image",
       "-histosource image other.tif",
       [](C c, T t) {
         EXPECT_EQ(c.GetHistogramSource(), HISTOGRAM_SOURCE_EXTERNAL);
         EXPECT_EQ(utf8(c.GetExternalHistogramFile()), t.file("other.tif"));
       },
       {}},
      {"histogram_source_image_errors",
       "-histosource image -histosource image gone.tif",
       [](C c, T) {
         EXPECT_EQ(c.GetHistogramSource(), HISTOGRAM_SOURCE_EXTERNAL);  // set before the search
         EXPECT_EQ(c.GetExternalHistogramFile(), nullptr);
       },
       {"set_hist_source: Wrong number of arguments for -histosource image!",
        "set_hist_source: Error finding histogram source file!"}},
      {"histogram_source_ideal",
       "-addimg img.tif entire -histosource ideal 1 100 12.5",
       [](C c, T) {
         // The image has to come first: an ideal histogram is accepted only if its count equals
         // the layer count of the images, here 1. One mean, 100, and one deviation, 12.5, follow
         // the count.
         EXPECT_EQ(c.GetHistogramSource(), HISTOGRAM_SOURCE_IDEAL);
         EXPECT_EQ(c.GetIdealHistogramMeans()[0], 100.0);
         EXPECT_EQ(c.GetIdealHistogramStdDevs()[0], 12.5);
       },
       {}},
      {"histogram_source_ideal_counts",
       "-histosource ideal 2 1 2 3 -histosource ideal -2147483647 1 2 "
       "-histosource ideal 1 5 6 -histosource",
       [](C c, T) {
         // A count of n needs 2 * n numbers, so 2 with three numbers fails. Doubling -2147483647
         // in 32 bits would wrap to 2, just the count of numbers given, and it must still be
         // refused. The third use has the right count, but without images the layer count is -1.
         // None of the uses stores a source or a mean.
         EXPECT_EQ(c.GetHistogramSource(), HISTOGRAM_SOURCE_NONE);
         EXPECT_EQ(c.GetIdealHistogramMeans(), nullptr);
       },
       {"set_hist_source: Wrong number of arguments for -histomach ideal 2!",
        "set_hist_source: Wrong number of arguments for -histomach ideal -2147483647!",
        "set_hist_source: Ideal histogram of 1 layers for images of -1 layers!",
        "set_hist_source: Unknown source type for -histosource!"}},
      {"histogram_source_ideal_values",
       "-addimg img.tif entire -histosource ideal 1 x 1 -histosource ideal 1 1 y "
       "-histosource ideal 2 1 1 1 1 -histosource other",
       [](C c, T) {
         // With an image added there is a mean to read, and it is still 0: the second use had a
         // readable mean of 1, but its bad deviation "y" kept that from being stored.
         EXPECT_EQ(c.GetHistogramSource(), HISTOGRAM_SOURCE_NONE);
         EXPECT_EQ(c.GetIdealHistogramMeans()[0], 0.0);
       },
       {"set_hist_source: Error reading ideal mean from command line!",
        "set_hist_source: Error reading ideal standard deviation from command line!",
        "set_hist_source: Ideal histogram of 2 layers for images of 1 layers!",
        "set_hist_source: Unknown source type for -histosource!"}},

      // Inputs and their areas.
      {"add_image_computed_area",
       "-addimg img.tif compute 2 0 10 corner 5",
       [](C c, T t) {
         // Layer 2 of the command is stored as 1, since layers count from 0 in memory. The 5 after
         // "corner" goes to both crop and cornerCrop, and the distance tolerance, which an edge
         // search would set, stays -1.
         ASSERT_EQ(c.GetDisplayedImageCount(), 1);
         const _Ymos_InputImage* e = c.GetInputImage(0);
         EXPECT_EQ(utf8(e->fileName), t.file("img.tif"));
         EXPECT_EQ(e->areaType, AREA_COMPUTE);
         EXPECT_EQ(e->computeArea.bgLayer, 1);
         EXPECT_EQ(e->computeArea.bgMin, 0.0);
         EXPECT_EQ(e->computeArea.bgMax, 10.0);
         EXPECT_EQ(e->computeArea.searchType, YMOS_SEARCH_CORNER);
         EXPECT_EQ(e->crop, 5.0);
         EXPECT_EQ(e->computeArea.cornerCrop, 5.0);
         EXPECT_EQ(e->computeArea.distanceTolerance, -1.0);
       },
       {}},
      {"add_image_layer_held_to_32_bits",
       "-addimg img.tif compute -2147483648 0 10 corner 5",
       [](C c, T) {
         // Turning a layer counted from 1 into one counted from 0 would take this number below the
         // smallest 32-bit integer, so it has to stop at INT32_MIN.
         ASSERT_EQ(c.GetDisplayedImageCount(), 1);
         EXPECT_EQ(c.GetInputImage(0)->computeArea.bgLayer, INT32_MIN);
       },
       {}},
      {"add_image_edge_search_and_aoi_kept_as_written",
       "-addimg img.tif compute 1 -5 5 edge 3 0.5 -addimg other.tif templateaoi t.aoi",
       [](C c, T) {
         // After "edge" the two numbers are the distance and the angle tolerance, and the crop is
         // 0.
         ASSERT_EQ(c.GetDisplayedImageCount(), 2);
         const _Ymos_InputImage* e = c.GetInputImage(0);
         EXPECT_EQ(e->computeArea.bgLayer, 0);
         EXPECT_EQ(e->computeArea.searchType, YMOS_SEARCH_EDGE);
         EXPECT_EQ(e->computeArea.distanceTolerance, 3.0);
         EXPECT_EQ(e->computeArea.angleTolerance, 0.5);
         EXPECT_EQ(e->crop, 0.0);
         // Without a computed area the layer is -1. t.aoi does not exist: the area file of an
         // image is not searched for, unlike that of a block.
         const _Ymos_InputImage* t = c.GetInputImage(1);
         EXPECT_EQ(t->areaType, AREA_TEMPLATE);
         EXPECT_EQ(utf8(t->areaAOI), "t.aoi");
         EXPECT_EQ(t->computeArea.bgLayer, -1);
       },
       {}},
      {"add_image_bad_crop_changes_nothing",
       "-addimg img.tif entire 25 -addimg other.tif entire ten",
       [](C c, T) {
         // The unreadable "ten" has to stop the second -addimg before it adds an image or changes
         // the current crop.
         ASSERT_EQ(c.GetDisplayedImageCount(), 1);
         EXPECT_EQ(c.GetInputImage(0)->areaType, AREA_CROP);
         // The crop in force after the load is read through a further input, added to a copy
         // because c is const. It lands at index 1, behind img.tif.
         CommandLineCreator copy(c);
         copy.AddBlock(u"probe.blk", u"m", false, nullptr, 0.0);  // copies the current area
         EXPECT_EQ(copy.GetInputImage(1)->crop, 25.0);
       },
       {"set_add_img: Error reading crop percentage from command line!"}},
      {"add_image_word_errors",
       "-addimg img.tif compute 1 0 10 diagonal 5 -addimg img.tif circle -addimg img.tif "
       "-addimg img.tif compute 1 0 10 corner -addimg img.tif compute 1 x 10 corner 5 "
       "-addimg img.tif compute 1 0 y corner 5 -addimg img.tif compute 1 0 1 edge 1 q "
       "-addimg img.tif compute 1 0 1 edge q 1",
       [](C c, T) { EXPECT_EQ(c.GetDisplayedImageCount(), 0); },
       {"set_add_img: Invalid search type for -addimg!",
        "set_add_img: Invalid area type for -addimg!",
        "set_add_img: Wrong number of arguments for -addimg!",
        "set_add_img: Wrong number of arguments for -addimg!",
        "set_add_img: Error reading search minimum from command line!",
        "set_add_img: Error reading search maximum from command line!",
        "set_add_img: Error reading angle tolerance from command line!",
        "set_add_img: Error reading distance tolerance from command line!"}},
      {"add_image_not_found_keeps_the_area",
       "-addimg gone.tif individualaoi x.aoi",
       [](C c, T) {
         // The area takes effect although the image is not found: no input is added, but the
         // individual area stays in force, as the probe at index 0 shows.
         EXPECT_EQ(c.GetDisplayedImageCount(), 0);
         CommandLineCreator copy(c);
         copy.AddBlock(u"probe.blk", u"m", false, nullptr, 0.0);
         EXPECT_EQ(copy.GetInputImage(0)->areaType, AREA_INDIVIDUAL);
       },
       {"set_add_img: Error finding image!"}},
      {"add_image_failing_goes_on",
       "-addimg plain.txt entire -o r.img",
       [](C c, T) {
         // plain.txt is found but is no image, so AddImages fails on counting its layers. The
         // row's report is printed with that cause, and the load carries on with -o.
         EXPECT_EQ(c.GetDisplayedImageCount(), 0);
         EXPECT_EQ(utf8(c.GetOutputRootFile()), "r.img");
       },
       {"set_add_img: Error adding image!",
        "CommandLineCreator::AddImages: Error counting layers in reference image!"}},
      {"add_block_constant",
       "-addblk b.blk constant 100 meters entire",
       [](C c, T t) {
         ASSERT_EQ(c.GetDisplayedImageCount(), 1);
         const _Ymos_InputImage* e = c.GetInputImage(0);
         EXPECT_TRUE(e->isBlock);
         EXPECT_EQ(utf8(e->fileName), t.file("b.blk"));
         EXPECT_FALSE(e->elevationFromFile);
         EXPECT_EQ(e->constantElevation, 100.0);
         EXPECT_EQ(utf8(e->elevationUnits), "meters");
         // A block leaves the layer count at the -1 of a job without images.
         EXPECT_EQ(c.GetLayerCount(), -1);
       },
       {}},
      {"add_block_terrain_and_located_aoi",
       "-addblk b.blk dtm dem.img feet individualaoi a.aoi",
       [](C c, T t) {
         // The terrain file and the area file of a block are both located and stored with their
         // folder.
         ASSERT_EQ(c.GetDisplayedImageCount(), 1);
         const _Ymos_InputImage* e = c.GetInputImage(0);
         EXPECT_TRUE(e->elevationFromFile);
         EXPECT_EQ(utf8(e->dtmFile), t.file("dem.img"));
         EXPECT_EQ(utf8(e->areaAOI), t.file("a.aoi"));
         EXPECT_EQ(e->areaType, AREA_INDIVIDUAL);
       },
       {}},
      {"add_block_errors",
       "-addblk b.blk sky 1 m entire -addblk b.blk constant high m entire "
       "-addblk b.blk dtm gone.img m entire -addblk b.blk constant 1 m templateaoi gone.aoi "
       "-addblk gone.blk constant 1 m entire -addblk b.blk constant 1 m",
       [](C c, T) { EXPECT_EQ(c.GetDisplayedImageCount(), 0); },
       {"set_add_blk: Invalid elevation source for -addblk!",
        "set_add_blk: Error constant elevation from command line!",
        "set_add_blk: Error finding DTM file!", "set_add_blk: Error finding AOI file!",
        "set_add_blk: Error finding block file!",
        "set_add_blk: Wrong number of arguments for -addimg!"}},
  };
}

// rowCases runs when the tests are registered, before a fixture exists, so paths in the test
// folder can be formed only inside expect. The names become parts of test names: they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, RowTest, ::testing::ValuesIn(rowCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- The load itself ----

// Numbers are read in the C locale whatever the process locale.
TEST_F(ReaderTest, NumbersReadInTheCLocale) {
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // before the locale changes.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  // Systems spell this locale in two ways, so both are tried. A failed call leaves the locale
  // unchanged.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "de_DE.UTF-8 is not installed (tools/deps.sh installs it)";
  LogCapture log;
  auto c = load("-b 5.5 -cellsize 0.5 2,5 -statignore 1e-3");
  // Restored before the checks, since the locale belongs to the whole process and later tests
  // would inherit it.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(c->GetBackgroundValue(), 5.5);
  double x = 0, y = 0;
  // The width 0.5 was readable, but the bad height keeps both out, so -1 remains. Read by the
  // rules of the German locale, "2,5" would have been 2.5.
  c->GetCellSize(&x, &y);
  EXPECT_EQ(x, -1.0);  // "2,5" is not a number here
  EXPECT_EQ(c->GetStatIgnoreValue(), 1e-3);
  EXPECT_EQ(log.joined(), "set_cell_size: Error reading cell height from command line!\n");
}

TEST_F(ReaderTest, TokensBeforeTheProgramAreDropped) {
  // This head replaces kHead. Its -o stands before the program and must not reach a handler. The
  // program is recognised behind a Windows path with backslashes too.
  auto c = load("-b 7", nullptr, "-o \"before.img\"\nREM \"C:\\bin\\tilemerge.exe\" ");
  EXPECT_EQ(c->GetOutputRootFile(), nullptr);
  EXPECT_EQ(c->GetBackgroundValue(), 7.0);
}

struct LoadFailureCase {
  const char* name;
  std::string content;  // null: no file
  // Decides whether job.bat is written at all; the content is used only if this is true.
  bool exists;
  const char* chain;
};
void PrintTo(const LoadFailureCase& c, std::ostream* os) { *os << c.name; }

class LoadFailureTest : public ReaderTest, public ::testing::WithParamInterface<LoadFailureCase> {};

TEST_P(LoadFailureTest, FailsWithThePartsMessage) {
  if (GetParam().exists) writeText(file("job.bat"), GetParam().content);
  CommandLineCreator base;
  Slot err;
  std::unique_ptr<CommandLineCreator> c(base.LoadMosaic(wfile("job.bat").c_str(), &err));
  ASSERT_TRUE(c);  // returned also on failure
  std::string got = chain(err.get());
  // Only the start is compared, so a case need not spell out what follows names such as yfio_Open
  // or ymsx_ReadArg.
  EXPECT_EQ(got.substr(0, std::string(GetParam().chain).size()), GetParam().chain);
}

// "merge.exe" does not count as the program, so reading fails without finding it. The unclosed
// quote fails earlier, inside the word, and adds ymsx_ReadArg as the cause. In the last case the
// program is found and the failure comes from parsing, as -o has no value.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailureTest,
    ::testing::Values(
        LoadFailureCase{"no_file", "", false,
                        "CommandLineCreator::LoadMosaic: Error loading *.bat file! <- "
                        "CommandLineCreator::LoadBAT: Unable to open ASCII file! <- yfio_Open"},
        LoadFailureCase{"no_program", "set X=1\n\"/bin/merge.exe\" -o r.img", true,
                        "CommandLineCreator::LoadMosaic: Error loading *.bat file! <- "
                        "CommandLineCreator::LoadBAT: Error reading parameter file!"},
        LoadFailureCase{"open_quote_before_the_program", "set X=1\n\"/bin/tilemerge", true,
                        "CommandLineCreator::LoadMosaic: Error loading *.bat file! <- "
                        "CommandLineCreator::LoadBAT: Error reading parameter file! <- "
                        "ymsx_ReadArg"},
        LoadFailureCase{"value_missing_at_the_end", std::string(kHead) + "-b 3 -o", true,
                        "CommandLineCreator::LoadMosaic: Error loading *.bat file! <- "
                        "CommandLineCreator::LoadBAT: Error parsing batch file! <- "
                        "yarg_DoArgs: Option -o needs 1 values!"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ReaderTest, DamagedFileKeepsWhatTheHandlersSet) {
  Slot err;
  // -b has run by the time -o turns out to lack its value. What a handler has set is not undone
  // when the load fails.
  auto c = load("-b 3 -o", &err);
  EXPECT_TRUE(err);
  EXPECT_EQ(c->GetBackgroundValue(), 3.0);

  // An open quote at the end: the unfinished token is dropped, the rest kept.
  auto d = load("-b 4 -o \"r.img", &err);
  EXPECT_EQ(message(err.get()), "Error loading *.bat file!");  // -o lost its value
  EXPECT_EQ(d->GetBackgroundValue(), 4.0);
  EXPECT_EQ(d->GetOutputRootFile(), nullptr);
}

TEST_F(ReaderTest, FileKindsByExtension) {
  writeText(file("job.BAT"), std::string(kHead) + "-b 9");
  CommandLineCreator base;
  Slot err;
  std::unique_ptr<CommandLineCreator> c(base.LoadMosaic(wfile("job.BAT").c_str(), &err));
  EXPECT_FALSE(err);
  EXPECT_EQ(c->GetBackgroundValue(), 9.0);

  // This test does not write job.txt, yet the report is about the file type and not about opening:
  // the extension is judged first. The creator returned holds the initial values, not the 9 loaded
  // before.
  c.reset(base.LoadMosaic(wfile("job.txt").c_str(), &err));
  ASSERT_TRUE(c);
  EXPECT_EQ(message(err.get()), "Unknown file type for " + file("job.txt") + "!");
  EXPECT_EQ(c->GetBackgroundValue(), 0.0);
  c.reset(base.LoadMosaic(wfile("job.MOS").c_str(), &err));
  ASSERT_TRUE(c);
  EXPECT_EQ(message(err.get()), "Error loading *.mos file!");
}

// The batch file's folder is searched only during its own load, also when
// the load fails.
TEST_F(ReaderTest, SearchFolderEndsWithTheLoad) {
  TempDir second;
  writeText(file("only.txt"), "x");
  writeText(file("broken.bat"), "no program here");
  CommandLineCreator base;
  Slot err;
  std::unique_ptr<CommandLineCreator> c(base.LoadMosaic(wfile("broken.bat").c_str(), &err));
  EXPECT_TRUE(err);
  c = load("-clip only.txt");
  EXPECT_EQ(utf8(c->GetClipFile()), file("only.txt"));
  // The load that found only.txt is over, so the same name is no longer found.
  EXPECT_EQ(yfio_FileNameLocateDefault(u"only.txt"), nullptr);

  // The words are the same, but this batch file lies in a folder without only.txt. A search folder
  // left over from the earlier loads would still find it in the first one.
  writeText(second.file("job.bat"), std::string(kHead) + "-clip only.txt");
  LogCapture log;
  c.reset(base.LoadMosaic(wide(second.file("job.bat")).c_str(), &err));
  EXPECT_EQ(c->GetClipFile(), nullptr);
  EXPECT_NE(log.joined().find("Error finding clip boundary file!"), std::string::npos);
}

TEST_F(ReaderTest, NestedLoadOnOneThreadIsRefused) {
  writeText(file("job.bat"), std::string(kHead) + "-b 9");
  CommandLineCreator outer;
  // The scope plays the part of a load in progress on this thread until the test ends, so the
  // LoadMosaic below meets the same state as one started from inside a handler.
  sc::batch::LoadScope scope(outer);
  ASSERT_TRUE(scope.active());
  Slot err;
  std::unique_ptr<CommandLineCreator> c(outer.LoadMosaic(wfile("job.bat").c_str(), &err));
  EXPECT_EQ(chain(err.get()),
            "CommandLineCreator::LoadMosaic: Error loading *.bat file! <- "
            "CommandLineCreator::LoadBAT: A batch file is already being loaded on this thread!");
  EXPECT_EQ(c->GetBackgroundValue(), 0.0);
  // The refused load must not have released the outer scope: a further scope on this thread still
  // does not become active.
  sc::batch::LoadScope inner(*c);
  EXPECT_FALSE(inner.active());
}

// Each thread's handlers reach its own job.
TEST_F(ReaderTest, LoadsOnTwoThreadsAtOnce) {
  TempDir dirs[2];
  for (int t = 0; t < 2; ++t) {
    std::string tokens;
    // The last -b wins, so the job of thread 0 ends with 49 and that of thread 1 with 1049. The
    // fifty repeats give the loads more time to overlap, and a final value that reached the wrong
    // job would be off by 1000.
    for (int i = 0; i < 50; ++i) tokens += "-b " + std::to_string(t * 1000 + i) + " ";
    tokens += "-o \"root" + std::to_string(t) + ".img\" -cellsize " + std::to_string(t + 1) + " 1";
    writeText(dirs[t].file("job.bat"), kHead + tokens);
  }
  // Atomic because both threads may add to it at the same time; the check waits until both are
  // joined.
  std::atomic<int> wrong{0};
  // The lambda holds dirs and wrong by reference, so both threads must be joined before this
  // function returns.
  auto run = [&](int t) {
    CommandLineCreator base;
    std::u16string name = wide(dirs[t].file("job.bat"));
    for (int k = 0; k < 40; ++k) {
      // A new slot in each round keeps the error of one round from being counted again in the
      // next.
      Slot err;
      std::unique_ptr<CommandLineCreator> c(base.LoadMosaic(name.c_str(), &err));
      double x = 0, y = 0;
      c->GetCellSize(&x, &y);
      if (err || c->GetBackgroundValue() != t * 1000 + 49 || x != t + 1 ||
          utf8(c->GetOutputRootFile()) != "root" + std::to_string(t) + ".img")
        ++wrong;
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace sctest::batchtest
