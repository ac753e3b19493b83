// The command reader: the batch program's option table, one handler per
// option, each turning the option's values into settings of the job being
// loaded.
//
// Handlers report nothing to their caller: a handler that fails prints its
// report (under its own origin), counts it in the load's context and
// returns, and the load goes on with the next option.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "batch_internal.hpp"
#include "yfio.h"
#include "yvsl.h"

using namespace YovarMosaic;

namespace {

// The load of this thread (see sc::batch::LoadScope).
thread_local sc::batch::LoadScope* tlContext = nullptr;

// The creator being loaded on this thread, or null outside a load. The handlers use the result
// unchecked because guarded() has already tested it before calling them.
CommandLineCreator* current() { return tlContext ? tlContext->target() : nullptr; }

// Takes ownership of r: the report is printed, freed and counted against the load in progress. A
// null r means success and leaves the count alone, so callers can pass a setter's result without
// testing it first.
void printReport(Yerr_ErrorReport* r) {
  if (!r) return;
  yerr_PrintErrorReport(r, 1, 0);
  yerr_DeleteErrorReport(r);
  if (tlContext) tlContext->countFailure();
}

// A handler's failure: a class-2 report under the handler's origin, printed
// and dropped.
template <typename... A>
void fail(const char16_t* origin, int line, Yerr_ErrorReport* cause, const char16_t* format,
          A... args) {
  // Callers do not touch cause after handing it over here. The null after args closes the argument
  // list, so it has to stay last when the call is changed.
  printReport(
      yerr_CreateErrorReport(origin, line, YERR_CLASS_ERROR, cause, format, args..., nullptr));
}

// What a setter reported (it can only run out of memory), printed as it is.
void printSetter(sc::yerr::Owned& r) { printReport(r.release()); }

// Compares without regard to case. A null word matches nothing, which lets handlers test an
// optional value they have set to null instead of checking argc again.
bool is(const Ytxt_Text* word, const char16_t* keyword) { return word && ystr_Eqic(word, keyword); }

using sc::batch::locate;

// ---- Options of one value or none ----

void ignored(int32_t, Ytxt_Text* const*) {}

// Handlers that ignore argc, like this one, index argv on the strength of their row in
// kOptionTable: the row's "%s" is what promises argv[1]. Loosening a row to an optional value
// therefore needs an argc check in its handler.
void outputName(int32_t, Ytxt_Text* const* argv) {
  sc::yerr::Owned r;
  current()->SetOutputRootFile(argv[1], &r);
  printSetter(r);
}

// The value has to be a number in full: "12abc" is reported and the job keeps the background value
// it had.
void backgroundValue(int32_t, Ytxt_Text* const* argv) {
  double v = 0.0;
  if (!sc::batch::readNumber(argv[1], &v))
    return fail(u"set_backgroundvalue", __LINE__, nullptr,
                u"Error reading background value from command line!");
  current()->SetBackgroundValue(v);
}

// Serves both the -e[xclude] and the -statignore rows. The number is read before the switch is
// turned on, so a bad value changes neither setting.
void excludeValue(int32_t, Ytxt_Text* const* argv) {
  double v = 0.0;
  if (!sc::batch::readNumber(argv[1], &v))
    return fail(u"set_excludevalue", __LINE__, nullptr, u"Error reading stat ignore value!");
  current()->UseStatIgnoreValue(true);
  current()->SetStatIgnoreValue(v);
}

void ignoreValues(int32_t, Ytxt_Text* const* argv) {
  sc::yerr::Owned r;
  current()->SetInputIgnoreValues(argv[1], &r);
  printSetter(r);
}

// "lossless", in any letter case, selects the first form. Otherwise the leading number is taken,
// so "10:1" passes 10.
void jpeg2000(int32_t, Ytxt_Text* const* argv) {
  if (is(argv[1], u"lossless"))
    current()->SetJPEG2000Compression(false, 20.0);
  else
    current()->SetJPEG2000Compression(true, sc::batch::leadingNumber(argv[1]));
}

void commonLut(int32_t, Ytxt_Text* const*) { current()->ProduceCommonLUT(true); }

void resampleMethod(int32_t, Ytxt_Text* const* argv) {
  sc::yerr::Owned r;
  current()->SetImageResampleMethod(argv[1], &r);
  printSetter(r);
}

// The correction is switched on before the file is looked for, so a file that cannot be found is
// reported but leaves the switch on and the file setting as it was.
void automaticCorrection(int32_t, Ytxt_Text* const* argv) {
  static const char16_t* kOrigin = u"set_automatic_radiometric_correction";
  CommandLineCreator* c = current();
  c->SetAutomaticRadiometricCorrection(true);
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Heap<Ytxt_Text> file = locate(argv[1], &cause);
  if (!file)
    return fail(kOrigin, __LINE__, cause,
                u"Error finding Automatic Radiometric Correction Parameters file!");
  // The located name is freed when this handler returns, so the setter has to hold a copy of its
  // own; the same goes for the other handlers that pass on file.get().
  sc::yerr::Owned r;
  c->SetAutomaticRadiometricCorrectionFile(file.get(), &r);
  printSetter(r);
}

// As with the radiometric correction, the type is set first: when the file is not found the job
// stays on CUTLINE_USER_FILE with whatever cutline file it had before.
void cutlineFile(int32_t, Ytxt_Text* const* argv) {
  CommandLineCreator* c = current();
  c->SetCutlineType(CUTLINE_USER_FILE);
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Heap<Ytxt_Text> file = locate(argv[1], &cause);
  if (!file) return fail(u"set_cutlines", __LINE__, cause, u"Error finding cutline file!");
  sc::yerr::Owned r;
  c->SetUserCutlines(file.get(), &r);
  printSetter(r);
}

void tiledTiff(int32_t, Ytxt_Text* const* argv) {
  current()->SetTIFFTileSize(ytxt_Text_atoi(argv[1]), ytxt_Text_atoi(argv[2]));
}

void geometricCutlines(int32_t, Ytxt_Text* const*) { current()->SetCutlineType(CUTLINE_GEOMETRIC); }

void nadirCutlines(int32_t, Ytxt_Text* const*) { current()->SetCutlineType(CUTLINE_MOST_NADIR); }

// Maps the type word to the number SetDataType takes. The numbers do not follow the order of the
// rows ("u16" is 5 but "s8" is 4), so a new row needs its number given explicitly, not taken from
// its position.
void dataType(int32_t, Ytxt_Text* const* argv) {
  static const struct {
    const char16_t* word;
    int32_t type;
  } kTypes[] = {{u"u1", 0},
                {u"u2", 1},
                {u"u4", 2},
                {u"u8", 3},
                {u"u16", 5},
                {u"u32", 7},
                {u"s8", 4},
                {u"s16", 6},
                {u"s32", 8},
                {u"singlefloat", 9},
                {u"doublefloat", 10},
                {u"singlecomplex", 11},
                {u"doublecomplex", 12}};
  // The first match stores the type and ends the handler; reaching the line after the loop means
  // that no word matched, and the job's data type is left alone.
  for (const auto& t : kTypes)
    if (is(argv[1], t.word)) return current()->SetDataType(t.type);
  fail(u"set_data_type", __LINE__, nullptr, u"Error reading data type from command line!");
}

// Both numbers are read before either is stored, so a bad height does not leave a new width paired
// with the old height.
void cellSize(int32_t, Ytxt_Text* const* argv) {
  double x = 0.0, y = 0.0;
  if (!sc::batch::readNumber(argv[1], &x))
    return fail(u"set_cell_size", __LINE__, nullptr,
                u"Error reading cell width from command line!");
  if (!sc::batch::readNumber(argv[2], &y))
    return fail(u"set_cell_size", __LINE__, nullptr,
                u"Error reading cell height from command line!");
  current()->SetCellSize(x, y);
}

void contrastTables(int32_t, Ytxt_Text* const*) {
  current()->SetInputPixelType(PIXEL_CONTRAST_TABLES);
}

// Nothing is set until the file has been found, so a failed search keeps the earlier clip file.
void clipFile(int32_t, Ytxt_Text* const* argv) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Heap<Ytxt_Text> file = locate(argv[1], &cause);
  if (!file) return fail(u"set_clip", __LINE__, cause, u"Error finding clip boundary file!");
  sc::yerr::Owned r;
  current()->SetClipFile(file.get(), &r);
  printSetter(r);
}

void projection(int32_t, Ytxt_Text* const* argv) {
  sc::yerr::Owned r;
  current()->SetProjection(argv[1], argv[2], &r);
  printSetter(r);
}

void noPyramids(int32_t, Ytxt_Text* const*) { current()->ProduceRRDs(false); }

// The leading number is stored even when the value is not read in full.
void tiffJpegQuality(int32_t, Ytxt_Text* const* argv) {
  // The null target asks only whether the text is a whole number; the value itself comes from
  // leadingNumber below. For "85x" the report is printed, the failure is counted, and 85 is still
  // stored.
  if (!sc::batch::readNumber(argv[1], nullptr))
    fail(u"set_tiff_jpg_quality", __LINE__, nullptr, u"Error reading TIFF JPEG quality!");
  current()->SetTIFFJPEGCompressionQuality(sc::batch::leadingNumber(argv[1]));
}

// "yes" in any letter case turns the world file on; every other word turns it off without a
// report.
void tiffWorldFile(int32_t, Ytxt_Text* const* argv) {
  current()->ProduceTIFFWorldFile(is(argv[1], u"yes"));
}

// The second file is optional. printSetter releases the report out of r, which leaves r empty for
// the second setter, and a failure to store the first name does not keep the second from being
// tried.
void outputCutlines(int32_t argc, Ytxt_Text* const* argv) {
  sc::yerr::Owned r;
  if (argc >= 2) current()->SetOutputCutlineFile(argv[1], &r);
  printSetter(r);
  if (argc >= 3) current()->SetOutputOverlapFile(argv[2], &r);
  printSetter(r);
}

void createMos(int32_t, Ytxt_Text* const* argv) {
  sc::yerr::Owned r;
  current()->SetOutputMOSFile(argv[1], &r);
  printSetter(r);
}

void excludeAreas(int32_t, Ytxt_Text* const* argv) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Heap<Ytxt_Text> file = locate(argv[1], &cause);
  if (!file)
    return fail(u"set_exclude_areas", __LINE__, cause, u"Error finding exclude area file!");
  sc::yerr::Owned r;
  current()->SetExcludeFile(file.get(), &r);
  printSetter(r);
}

// Any nonzero integer turns the exclusion on and 0 turns it off.
void excludeEmpty(int32_t, Ytxt_Text* const* argv) {
  current()->SetExcludeEmptyTiles(ytxt_Text_atoi(argv[1]) != 0);
}

// ---- Options with keywords ----

void outputDefinition(int32_t, Ytxt_Text* const* argv) {
  static const char16_t* kOrigin = u"set_output_type";
  CommandLineCreator* c = current();
  sc::yerr::Owned r;
  Yerr_ErrorReport* cause = nullptr;
  // Each kind of output has its own setter, and the two file kinds accept two keywords each. The
  // output type is set before the file is searched for, so it stays changed when the search fails.
  if (is(argv[1], u"aoi") || is(argv[1], u"vector")) {
    c->SetOutputType(OUTPUT_POLYGONS);
    sc::own::Heap<Ytxt_Text> file = locate(argv[2], &cause);
    if (!file) return fail(kOrigin, __LINE__, cause, u"Error finding polygon output file!");
    c->SetOutputPolygonFile(file.get(), &r);
  } else if (is(argv[1], u"mapseries") || is(argv[1], u"ascii")) {
    c->SetOutputType(OUTPUT_TILES);
    sc::own::Heap<Ytxt_Text> file = locate(argv[2], &cause);
    if (!file) return fail(kOrigin, __LINE__, cause, u"Error finding tile output file!");
    c->SetOutputTileFile(file.get(), &r);
  } else if (is(argv[1], u"usgsmapdb")) {
    // The second value is a database name here, not a file, so it goes to the setter as written,
    // without locate().
    c->SetOutputType(OUTPUT_MAP_SERIES);
    c->SetUSGSDBName(argv[2], &r);
  } else {
    return fail(kOrigin, __LINE__, nullptr, u"Unknown output definition type!");
  }
  // One branch at most has run a setter by now, so a single report slot and a single print serve
  // all of them.
  printSetter(r);
}

// The bare option only switches balancing on and keeps the surface method the job has. With a
// value, the word is either a surface name or "file" followed by a file name; an unknown word is
// reported with balancing already on.
void colorBalance(int32_t argc, Ytxt_Text* const* argv) {
  static const char16_t* kOrigin = u"set_color_balance";
  CommandLineCreator* c = current();
  c->SetColorBalancing(true);
  if (argc < 2) return;
  static const struct {
    const char16_t* word;
    _ymos_SurfaceMethod method;
  } kSurfaces[] = {{u"parabolic", YMOS_SURFACE_PARABOLIC},
                   {u"conic", YMOS_SURFACE_CONIC},
                   {u"linear", YMOS_SURFACE_LINEAR},
                   {u"exponential", YMOS_SURFACE_EXPONENTIAL}};
  for (const auto& s : kSurfaces)
    if (is(argv[1], s.word)) return c->SetCBSurfaceMethod(s.method);  // "no" is not read
  if (!is(argv[1], u"file"))
    return fail(kOrigin, __LINE__, nullptr, u"Unknown color balance surface type!");
  Yerr_ErrorReport* cause = nullptr;
  // A missing file name and a name that is not found end in the same report; in the first case
  // locate() is not called and cause stays null.
  sc::own::Heap<Ytxt_Text> file = argc >= 3 ? locate(argv[2], &cause) : nullptr;
  if (!file) return fail(kOrigin, __LINE__, cause, u"Error finding color balance file!");
  sc::yerr::Owned r;
  c->SetCBFile(file.get(), &r);
  printSetter(r);
}

// Settings are applied word by word, so a failure keeps what came before it. With "-dodge
// bandindep" alone, dodging is on and the bands are independent when the missing second word is
// reported.
void dodge(int32_t argc, Ytxt_Text* const* argv) {
  static const char16_t* kOrigin = u"set_dodging";
  CommandLineCreator* c = current();
  c->SetDodging(true);
  if (argc < 2) return;
  if (is(argv[1], u"file")) {
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Heap<Ytxt_Text> file = argc >= 3 ? locate(argv[2], &cause) : nullptr;
    if (!file) return fail(kOrigin, __LINE__, cause, u"Error finding dodge file!");
    sc::yerr::Owned r;
    c->SetDodgingFile(file.get(), &r);
    return printSetter(r);
  }
  if (!is(argv[1], u"bandindep") && !is(argv[1], u"singleband"))
    return fail(kOrigin, __LINE__, nullptr, u"Unknown argument for -dodge!");
  // The check above has narrowed the word to two choices, so false here can only mean
  // "singleband". The "across" test further down relies on its own check in the same way.
  c->SetDodgeBandsIndependantly(is(argv[1], u"bandindep"));
  if (argc < 3 || (!is(argv[2], u"across") && !is(argv[2], u"individual")))
    return fail(kOrigin, __LINE__, nullptr, u"Unknown argument for -dodge!");
  c->SetDodgeAcrossImages(is(argv[2], u"across"));
}

void histogramMatch(int32_t argc, Ytxt_Text* const* argv) {
  static const char16_t* kOrigin = u"set_hist_match";
  CommandLineCreator* c = current();
  // A source chosen by an earlier -histosource is kept; images are the source only when none has
  // been set. Without this test the result would depend on the order of the two options in the
  // file.
  if (c->GetHistogramSource() == HISTOGRAM_SOURCE_NONE)
    c->SetHistogramSource(HISTOGRAM_SOURCE_IMAGES);
  if (argc < 2) return;
  if (is(argv[1], u"allimages"))
    c->SetHistogramArea(HISTOGRAM_AREA_ALL);
  else if (is(argv[1], u"overlaps"))
    c->SetHistogramArea(HISTOGRAM_AREA_OVERLAPS);
  else
    return fail(kOrigin, __LINE__, nullptr, u"Unknown histogram matching method!");
  // The area has been stored by this point, so a missing or unknown type is reported but does not
  // undo it.
  if (argc >= 3 && is(argv[2], u"bandwise"))
    c->SetHistogramType(HISTOGRAM_BANDWISE);
  else if (argc >= 3 && is(argv[2], u"intensity"))
    c->SetHistogramType(HISTOGRAM_INTENSITY);
  else
    fail(kOrigin, __LINE__, nullptr, u"Unknown histogram type!");
}

// The distance is the value's leading number ("entire" for none), stored
// with a report when the value is not read in full.
void feathering(int32_t argc, Ytxt_Text* const* argv) {
  // argv[1] is read only when argc shows that it exists; a null value then fails the "entire" test
  // and goes on to the number reading.
  const Ytxt_Text* value = argc >= 2 ? argv[1] : nullptr;
  double distance = 0.0;
  if (!is(value, u"entire")) {
    // Unlike most number options this one does not return after its report: "30m" is reported and
    // a distance of 30 is still applied. "entire" skips the reading and keeps 0.
    if (!sc::batch::readNumber(value, nullptr))
      fail(u"set_feathering", __LINE__, nullptr,
           u"Error reading feather distance from command line!");
    distance = sc::batch::leadingNumber(value);
  }
  sc::yerr::Owned r;
  // The third word is optional, and "<Default>" stands in for it when it is absent.
  current()->SetFeathering(true, distance, argc >= 3 ? argv[2] : u"<Default>", &r);
  printSetter(r);
}

// The first value (the smoothing filter) is not read.
void smoothing(int32_t argc, Ytxt_Text* const* argv) {
  double distance = 0.0;
  if (argc < 3 || !sc::batch::readNumber(argv[2], &distance))
    return fail(u"set_smoothing", __LINE__, nullptr,
                u"Error reading smoothing distance from command line!");
  sc::yerr::Owned r;
  current()->SetSmoothing(true, distance, argc >= 4 ? argv[3] : u"<Default>", &r);
  printSetter(r);
}

// The bare option selects weighted cutlines and keeps the current parameters. Otherwise all five
// must follow, which makes argc 6 with the option word.
void weightedCutlines(int32_t argc, Ytxt_Text* const* argv) {
  static const char16_t* kOrigin = u"set_weighted_cutlines";
  CommandLineCreator* c = current();
  c->SetCutlineType(CUTLINE_WEIGHTED);
  if (argc < 2) return;
  if (argc != 6)
    return fail(kOrigin, __LINE__, nullptr, u"Wrong number of arguments for -weightedcutlines!");
  // The parameters are collected in a local and handed over together at the end, so one unreadable
  // weight leaves the old set whole, although the cutline type has already changed.
  _Ymos_WeightedCutlineParams p{ytxt_Text_atoi(argv[1]), ytxt_Text_atoi(argv[2]), 0.0, 0.0, 0.0};
  if (!sc::batch::readNumber(argv[3], &p.similarityWeight))
    return fail(kOrigin, __LINE__, nullptr,
                u"Error reading pixel value similarity weight from command line!");
  if (!sc::batch::readNumber(argv[4], &p.directionWeight))
    return fail(kOrigin, __LINE__, nullptr, u"Error reading direction weight from command line!");
  if (!sc::batch::readNumber(argv[5], &p.stdDevWeight))
    return fail(kOrigin, __LINE__, nullptr,
                u"Error reading standard deviation weight from command line!");
  c->SetWeightedCutlineOptions(&p);
}

// "image" and one file, or "ideal", n and n pairs of mean and standard
// deviation.  n must be the job's layer count: SetIdealHistogram copies that
// many values, so the file may not decide how far the copy reads.
void histogramSource(int32_t argc, Ytxt_Text* const* argv) {
  static const char16_t* kOrigin = u"set_hist_source";
  CommandLineCreator* c = current();
  const Ytxt_Text* kind = argc >= 2 ? argv[1] : nullptr;
  if (is(kind, u"image")) {
    if (argc != 3)
      return fail(kOrigin, __LINE__, nullptr, u"Wrong number of arguments for -histosource image!");
    // In this form the source is switched before the file is searched for, so it stays external
    // when the file is not found. The "ideal" form below switches only once all its values have
    // been read.
    c->SetHistogramSource(HISTOGRAM_SOURCE_EXTERNAL);
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Heap<Ytxt_Text> file = locate(argv[2], &cause);
    if (!file) return fail(kOrigin, __LINE__, cause, u"Error finding histogram source file!");
    sc::yerr::Owned r;
    c->SetExternalHistogramFile(file.get(), &r);
    return printSetter(r);
  }
  if (!is(kind, u"ideal"))
    return fail(kOrigin, __LINE__, nullptr, u"Unknown source type for -histosource!");
  // Without a count n is 0, and the length test below then rejects the option, since argc is 2 and
  // not 3.
  const int32_t n = argc >= 3 ? ytxt_Text_atoi(argv[2]) : 0;
  // The words are the option, "ideal", n and 2n numbers: three layers need 2 * 3 + 3 = 9. The sum
  // is made in 64 bits because a large n from the file would overflow 32. The test also rejects a
  // negative n, whose sum is at most 1 while argc is at least 3, so n can size the vectors below.
  if (static_cast<int64_t>(argc) != 2 * static_cast<int64_t>(n) + 3)
    return fail(kOrigin, __LINE__, nullptr, u"Wrong number of arguments for -histomach ideal %d!",
                n);
  // The count is taken as it stands when this option is handled, so it reflects the options before
  // it and not those after it.
  const int32_t layers = c->GetLayerCount();
  if (n != layers)
    return fail(kOrigin, __LINE__, nullptr,
                u"Ideal histogram of %d layers for images of %d layers!", n, layers);
  std::vector<double> means(static_cast<size_t>(n)), stdDevs(static_cast<size_t>(n));
  // Layer l has its mean at argv[3 + 2l] and its deviation at argv[4 + 2l]. For n = 3 the last
  // pair is argv[7] and argv[8], which is the last word of the nine that the length test required.
  for (int32_t l = 0; l < n; ++l) {
    if (!sc::batch::readNumber(argv[3 + 2 * l], &means[static_cast<size_t>(l)]))
      return fail(kOrigin, __LINE__, nullptr, u"Error reading ideal mean from command line!");
    if (!sc::batch::readNumber(argv[4 + 2 * l], &stdDevs[static_cast<size_t>(l)]))
      return fail(kOrigin, __LINE__, nullptr,
                  u"Error reading ideal standard deviation from command line!");
  }
  // Set only after every pair has been read, so a bad number leaves both the source and the
  // earlier ideal values alone.
  c->SetHistogramSource(HISTOGRAM_SOURCE_IDEAL);
  sc::yerr::Owned r;
  c->SetIdealHistogram(means.data(), stdDevs.data(), &r);
  printSetter(r);
}

// ---- Inputs ----

// The active area of an input: its words from argv[k] on (k counts the
// option word and the words before the area).
struct Area {
  // The defaults describe an entire area without crop. readArea fills in only what its words
  // mention, and the rest reaches the job with these values.
  Ymos_AreaType type = AREA_ENTIRE;
  double crop = 0.0;
  _Ymos_ComputeAreaParams compute{-1, -1.0, -1.0, YMOS_SEARCH_CORNER, 0.0, -1.0, -1.0};
  // Borrowed, never freed here: it points to a word of argv or, for a block, to the located name
  // that addBlock holds.
  const Ytxt_Text* aoi = nullptr;
};

// Reads the area words; false after a printed report.
bool readArea(const char16_t* origin, int32_t argc, Ytxt_Text* const* argv, int32_t k, Area& a) {
  // Returns whether the number was read, so that calls can be chained: the first failure prints
  // its report and stops the chain, giving one report for each bad option.
  auto number = [&](int32_t i, double* v, const char16_t* message) {
    if (sc::batch::readNumber(argv[i], v)) return true;
    fail(origin, __LINE__, nullptr, message);
    return false;
  };
  // Returns false so that a branch can print the report and leave readArea in one statement.
  auto wrongCount = [&] {
    fail(origin, __LINE__, nullptr, u"Wrong number of arguments for -addimg!");
    return false;
  };
  // Makes argv[k] valid. For an image k is 2, for a block it is 5.
  if (argc <= k) return wrongCount();
  const Ytxt_Text* word = argv[k];
  // "entire" by itself keeps the default type. With one more word it becomes a crop: "-addimg a
  // entire 10" has argc 4, which is k + 2, and stores AREA_CROP with 10.
  if (is(word, u"entire")) {
    if (argc == k + 1) return true;
    if (argc != k + 2) return wrongCount();
    a.type = AREA_CROP;
    return number(k + 1, &a.crop, u"Error reading crop percentage from command line!");
  }
  if (is(word, u"templateaoi") || is(word, u"individualaoi")) {
    if (argc != k + 2) return wrongCount();
    a.type = is(word, u"templateaoi") ? AREA_TEMPLATE : AREA_INDIVIDUAL;
    a.aoi = argv[k + 1];
    return true;
  }
  if (!is(word, u"compute")) {
    fail(origin, __LINE__, nullptr, u"Invalid area type for -addimg!");
    return false;
  }
  // "compute" needs at least the layer, the two limits, the search word and one number, which are
  // argv[k + 1] to argv[k + 5]. This covers each index read before the exact count for the search
  // type is checked.
  if (argc < k + 6) return wrongCount();
  a.type = AREA_COMPUTE;
  // The file counts layers from 1; held to the 32-bit range.
  int64_t layer = static_cast<int64_t>(ytxt_Text_atoi(argv[k + 1])) - 1;
  // Layer 1 of the file is stored as 0, and 0 as -1. Subtracting 1 can leave the 32-bit range only
  // at its lower end, so that is the one bound tested.
  a.compute.bgLayer = static_cast<int32_t>(layer < INT32_MIN ? INT32_MIN : layer);
  if (!number(k + 2, &a.compute.bgMin, u"Error reading search minimum from command line!") ||
      !number(k + 3, &a.compute.bgMax, u"Error reading search maximum from command line!"))
    return false;
  const Ytxt_Text* search = argv[k + 4];
  if (is(search, u"corner")) {
    // A corner search takes one number and an edge search two, so for an image the exact counts
    // are 8 and 9 words.
    if (argc != k + 6) return wrongCount();
    a.compute.searchType = YMOS_SEARCH_CORNER;
    if (!number(k + 5, &a.crop, u"Error reading crop percentage from command line!")) return false;
    // The corner crop is kept in two places, the general crop and the compute parameters, and
    // applyArea passes on both.
    a.compute.cornerCrop = a.crop;
    return true;
  }
  if (is(search, u"edge")) {
    if (argc != k + 7) return wrongCount();
    a.compute.searchType = YMOS_SEARCH_EDGE;
    return number(k + 5, &a.compute.distanceTolerance,
                  u"Error reading distance tolerance from command line!") &&
           number(k + 6, &a.compute.angleTolerance,
                  u"Error reading angle tolerance from command line!");
  }
  fail(origin, __LINE__, nullptr, u"Invalid search type for -addimg!");
  return false;
}

// The area becomes the job's current area settings, which the input added
// next copies.
void applyArea(CommandLineCreator& c, const Area& a) {
  // Every area setting is written, including a null AOI and a zero crop, so nothing from the
  // previous input's area carries over to this one.
  sc::yerr::Owned r;
  c.SetAreaType(a.type);
  c.SetAreaAOI(a.aoi, &r);
  printSetter(r);
  c.SetCrop(a.crop);
  c.SetComputeAreaOptions(&a.compute);
}

void addImage(int32_t argc, Ytxt_Text* const* argv) {
  static const char16_t* kOrigin = u"set_add_img";
  CommandLineCreator* c = current();
  Area area;
  if (argc < 2) return fail(kOrigin, __LINE__, nullptr, u"Wrong number of arguments for -addimg!");
  // The area is read into a local first, so wrong area words end the handler before the job has
  // changed.
  if (!readArea(kOrigin, argc, argv, 2, area)) return;
  // Has to come before AddImages, which takes the area from the job's current settings. When the
  // image is then not found, these settings remain until the next input replaces them.
  applyArea(*c, area);
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Heap<Ytxt_Text> image = locate(argv[1], &cause);
  if (!image) return fail(kOrigin, __LINE__, cause, u"Error finding image!");
  const Ytxt_Text* names[] = {image.get()};
  c->AddImages(1, names, &cause);
  // AddImages is judged by its report alone: cause is still null after a successful locate(), so a
  // value here comes from the adding.
  if (cause) fail(kOrigin, __LINE__, cause, u"Error adding image!");
}

void addBlock(int32_t argc, Ytxt_Text* const* argv) {
  static const char16_t* kOrigin = u"set_add_blk";
  constexpr int32_t k = 5;  // the option word, block file, source, its value, units
  CommandLineCreator* c = current();
  Area area;
  if (argc < k + 1)
    return fail(kOrigin, __LINE__, nullptr, u"Wrong number of arguments for -addimg!");
  // The area words begin at argv[5], after the block file, elevation source, its value and the
  // units. They are parsed before any file is searched for, so a malformed option costs no lookup.
  if (!readArea(kOrigin, argc, argv, k, area)) return;

  Yerr_ErrorReport* cause = nullptr;
  // The source word decides how argv[3] is read: as a file name for "dtm", as a number for
  // "constant". The other of dtm and elevation keeps its empty or zero value, and fromFile tells
  // AddBlock which one counts.
  const bool fromFile = is(argv[2], u"dtm");
  sc::own::Heap<Ytxt_Text> dtm;
  double elevation = 0.0;
  if (fromFile) {
    dtm = locate(argv[3], &cause);
    if (!dtm) return fail(kOrigin, __LINE__, cause, u"Error finding DTM file!");
  } else if (is(argv[2], u"constant")) {
    if (!sc::batch::readNumber(argv[3], &elevation))
      return fail(kOrigin, __LINE__, nullptr, u"Error constant elevation from command line!");
  } else {
    return fail(kOrigin, __LINE__, nullptr, u"Invalid elevation source for -addblk!");
  }
  // Declared outside the branch because area.aoi will point into it: the located name has to live
  // until applyArea has passed it to the setter.
  sc::own::Heap<Ytxt_Text> aoi;
  if (area.aoi) {
    aoi = locate(area.aoi, &cause);
    if (!aoi) return fail(kOrigin, __LINE__, cause, u"Error finding AOI file!");
    area.aoi = aoi.get();
  }
  // Applied once the elevation source and the AOI are settled, so a failure in either leaves the
  // job's area settings alone, and before AddBlock, so that the block is added under them.
  applyArea(*c, area);
  sc::own::Heap<Ytxt_Text> block = locate(argv[1], &cause);
  if (!block) return fail(kOrigin, __LINE__, cause, u"Error finding block file!");
  c->AddBlock(block.get(), argv[4], fromFile, dtm.get(), elevation, &cause);
  if (cause) fail(kOrigin, __LINE__, cause, u"Error adding block file!");
}

// Every row's handler runs only inside a load, and no exception leaves it:
// running out of memory is the handler's printed report.
template <void (*F)(int32_t, Ytxt_Text* const*)>
void guarded(int32_t argc, Ytxt_Text* const* argv) noexcept {
  // This test is what lets the handlers dereference current() without checking it. It also
  // guarantees argv[0]; further words are each handler's own concern.
  if (!current() || argc < 1 || !argv) return;
  try {
    F(argc, argv);
  } catch (const std::bad_alloc&) {
    // Reported under the load's origin because the handler's own is not known here. Settings made
    // before the exception stay, and the load goes on with the next option.
    fail(u"CommandLineCreator::LoadBAT", __LINE__, nullptr, sc::yerr::kOutOfMemory);
  } catch (...) {
    fail(u"CommandLineCreator::LoadBAT", __LINE__, nullptr, u"Internal error");
  }
}

// The batch program's option table.
const Yarg_TableEntry kOptionTable[] = {
    {guarded<ignored>, u"-t[emporary]", "", 0},
    {guarded<ignored>, u"-d[eleteexisting]", "", 0},
    {guarded<outputName>, u"-o[utputname] %s", "", 0},
    {guarded<backgroundValue>, u"-b[ackground] %lf", "", 0},
    {guarded<excludeValue>, u"-e[xclude] %lf", "", 0},
    {guarded<excludeValue>, u"-statignore %lf", "", 0},
    {guarded<ignoreValues>, u"-i[gnore] %s", "", 0},
    {guarded<ignored>, u"-meter %s", "", 0},
    {guarded<ignored>, u"-s[id]", "", 0},
    {guarded<jpeg2000>, u"-jp2 %s", "", 0},
    {guarded<ignored>, u"-p[review]", "", 0},
    {guarded<commonLut>, u"-c[lut]", "", 0},
    {guarded<ignored>, u"-sidblksize %lf", "", 0},
    {guarded<ignored>, u"-m[osaicfile] %s", "", 0},
    {guarded<ignored>, u"-dir[ectory] %s", "", 0},
    {guarded<ignored>, u"-blk[file] %s %s %s %s", "", 0},
    {guarded<ignored>, u"-img {%s}", "", 0},
    {guarded<ignored>, u"-inputarea %s %s", "", 0},
    {guarded<ignored>, u"-computeareaopts %s %d %d %d", "", 0},
    {guarded<ignored>, u"-resamplegrid %d %d", "", 0},
    {guarded<ignored>, u"-resamplermstolerance %lf", "", 0},
    {guarded<resampleMethod>, u"-resamplemethod %s", "", 0},
    {guarded<outputDefinition>, u"-outputdef %s %s", "", 0},
    {guarded<colorBalance>, u"-colorbalance [%s %s]", "", 0},
    {guarded<dodge>, u"-dodge [%s %s]", "", 0},
    {guarded<automaticCorrection>, u"-arc %s", "", 0},
    {guarded<histogramMatch>, u"-histomatch [%s %s]", "", 0},
    {guarded<ignored>, u"-overlapfunction %s", "", 0},
    {guarded<cutlineFile>, u"-cut[linefile] %s", "", 0},
    {guarded<ignored>, u"-clipandmergecutlines", "", 0},
    {guarded<feathering>, u"-cutlinefeather %s [%s]", "", 0},
    {guarded<smoothing>, u"-cutlinesmoothtype %s %s [%s]", "", 0},
    {guarded<ignored>, u"-tiffcompression %s", "", 0},
    {guarded<tiledTiff>, u"-tiledtiff %d %d", "", 0},
    {guarded<weightedCutlines>, u"-weightedcutlines [%d %d %lf %lf %lf]", "", 0},
    {guarded<geometricCutlines>, u"-geomcutlines", "", 0},
    {guarded<nadirCutlines>, u"-nadircutlines", "", 0},
    {guarded<dataType>, u"-datatype %s", "", 0},
    {guarded<cellSize>, u"-cellsize %lf %lf", "", 0},
    {guarded<ignored>, u"-reference %s", "", 0},
    {guarded<contrastTables>, u"-usecontrasttables", "", 0},
    {guarded<clipFile>, u"-clip %s", "", 0},
    {guarded<projection>, u"-proj %s %s", "", 0},
    {guarded<addImage>, u"-addimg %s %s [%s [%lf %lf %s %lf [%lf]]]", "", 0},
    {guarded<addBlock>, u"-addblk %s %s %s %s %s [%s [%lf %lf %s %lf [%lf]]]", "", 0},
    {guarded<noPyramids>, u"-nopyramids", "", 0},
    {guarded<tiffJpegQuality>, u"-tiffjpgquality %lf", "", 0},
    {guarded<tiffWorldFile>, u"-tiffworldfile %s", "", 0},
    {guarded<outputCutlines>, u"-outputcutlines %s [%s]", "", 0},
    {guarded<createMos>, u"-createmos %s", "", 0},
    {guarded<histogramSource>, u"-histosource %s %s [{%lf}]", "", 0},
    {guarded<ignored>, u"-cbparams %s %d %s {%lf %lf %lf [%lf %lf [%lf]]}", "", 0},
    {guarded<ignored>, u"-dodgeparams %s %s %d %d %d %d {%lf %lf %lf %lf %lf %lf %lf %lf %lf}", "",
     0},
    {guarded<excludeAreas>, u"-excludeareas %s", "", 0},
    {guarded<ignored>, u"-deleteparamfiles", "", 0},
    {guarded<excludeEmpty>, u"-excludeempty %d", "", 0},
    {guarded<ignored>, u"mosaic", "", 0},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace

namespace sc::batch {

// The search works on a private copy, so the caller's name is never altered. yfio_FileNameCorrect
// receives the address of copy, so the pointer to free or return afterwards is the one that copy
// holds then, not the one it held before.
sc::own::Heap<Ytxt_Text> locate(const Ytxt_Text* name, Yerr_ErrorReport** cause) {
  Ytxt_Text* copy = ystr_Duplicate(name);
  if (!copy) {
    *cause = yerr_CreateErrorReport(u"ystr_Duplicate", __LINE__, YERR_CLASS_ERROR, nullptr,
                                    sc::yerr::kOutOfMemory, nullptr);
    return nullptr;
  }
  if (yfio_FileNameCorrect(&copy, yvsl_FilenameVerify, yvsl_FilenameLocate, 0, cause) != 0) {
    ymsc_HeapFree(copy);
    return nullptr;
  }
  // Ownership passes to the caller, who has to keep the result alive for as long as its raw
  // pointer is in use.
  return sc::own::Heap<Ytxt_Text>(copy);
}

const Yarg_TableEntry* optionTable() { return kOptionTable; }

// yarg_MatchOption gives a negative result when no row matches, so 0, the first row, counts as a
// match.
bool isOptionWord(const Ytxt_Text* word) { return yarg_MatchOption(kOptionTable, word) >= 0; }

// LoadBAT asks this before it registers a search folder or opens the file, so a nested load is
// turned away before it has any effect.
bool loadingOnThisThread() { return tlContext != nullptr; }

// A second scope on the thread returns early with active_ still false and leaves the first one's
// context in place. Because tlContext is local to the thread, loads on other threads do not
// interfere.
LoadScope::LoadScope(CommandLineCreator& target) : target_(&target) {
  if (tlContext) return;
  tlContext = this;
  active_ = true;
}

LoadScope::~LoadScope() {
  // Only the scope that set the context clears it. Without the test, the end of a refused inner
  // scope would cut off the outer load, and its remaining options would be skipped by guarded().
  if (active_) tlContext = nullptr;
}

int32_t runOptionTable(CommandLineCreator& target, int32_t argc, Ytxt_Text* const* argv,
                       int32_t* handlerFailures, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Zeroed before the refusal below, so the caller gets a defined count on every path.
  if (handlerFailures) *handlerFailures = 0;
  LoadScope scope(target);
  // Callers other than LoadBAT may not have asked loadingOnThisThread() first, so the refusal is
  // made here as well, before any handler can run.
  if (!scope.active()) {
    e.fail(u"CommandLineCreator::LoadBAT", __LINE__, nullptr,
           u"A batch file is already being loaded on this thread!");
    return -1;
  }
  Yerr_ErrorReport* cause = nullptr;
  int32_t rc = yarg_DoArgs(kOptionTable, argc, argv, &cause);
  // Copied out before the result is tested, so the count is also given when the table stops with
  // an error, and before scope ends, since the count lives in it.
  if (handlerFailures) *handlerFailures = scope.failures();
  // Only the table's own result decides the return value. Handler failures have been printed
  // already and show up solely in the count, so 0 does not mean that every option was applied.
  if (rc != 0) {
    e.set(cause);
    return -1;
  }
  return 0;
}

}  // namespace sc::batch
