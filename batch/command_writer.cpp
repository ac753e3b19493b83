// The command writer: the job's settings as the batch program's argument
// list, option by option in a fixed order, and the length test of the batch
// file that would hold them.
//
// The token format of the command line has no escape: a file name is
// written between double quotes and a keyword bare, and the reader splits at
// white space and at quotes.  Every value is therefore checked before its
// option joins the list: a value that would not read back as written is
// refused with a report naming its setting.
#include <string>
#include <vector>

#include "batch_internal.hpp"
#include "ytxt.hpp"

using YovarMosaic::_Ymos_InputImage;
using YovarMosaic::CommandLineCreator;

namespace sc::batch {

// A double quote, a control character (line breaks included) or half a
// surrogate pair: none reads back between quotes as written.
bool holdsUnsafeCharacter(std::u16string_view v) {
  for (size_t i = 0; i < v.size(); ++i) {
    char16_t c = v[i];
    // The blank, 0x20, is let through because the quotes keep it inside the value. Tab and line
    // feed, 0x09 and 0x0a, lie below it and are refused.
    if (c == u'"' || c < 0x20 || c == 0x7f) return true;
    // A high surrogate counts only with a low one directly behind it: 0xd83d 0xde00 passes and
    // both units are skipped, while 0xd83d before a letter or at the end is refused. The length
    // test has to come before v[i + 1] is read.
    if (c >= 0xd800 && c <= 0xdbff) {
      if (i + 1 >= v.size() || v[i + 1] < 0xdc00 || v[i + 1] > 0xdfff) return true;
      ++i;
    } else if (c >= 0xdc00 && c <= 0xdfff) {
      return true;
    }
  }
  return false;
}

}  // namespace sc::batch

namespace {

constexpr const char16_t* kOrigin = u"CommandLineCreator::CreateCommandLine";
// This text in a feather type, smoothing type or projection category makes the writer leave that
// value off the list.
constexpr const char16_t* kDefault = u"<Default>";
// The batch file's interpreter expands "%" even between quotes.
constexpr char16_t kBatchExpansion = u'%';

// Where a value stands: in an option of fixed values (read whatever it is),
// or in one whose values end at the next option word.
enum class Place { kFixed, kUntilOption };

bool isSet(const Ytxt_Text* s) { return s && *s; }

// One plain word: ASCII letters, digits, ".", "_", "+" and "-", not
// beginning with "-" unless the whole word is a number.
bool isPlainWord(const Ytxt_Text* v) {
  // Bare words carry no quotes, so an empty one would vanish from the command line; it is refused
  // like null.
  if (!v || !*v) return false;
  for (const Ytxt_Text* p = v; *p; ++p) {
    char16_t c = *p;
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
              c == u'.' || c == u'_' || c == u'+' || c == u'-';
    if (!ok) return false;
  }
  // A leading "-" would look like the start of an option: "-3.5" is accepted as a number, "-sid"
  // is not.
  return v[0] != u'-' || sc::batch::readNumber(v, nullptr);
}

const char16_t* dataTypeWord(int32_t type) {
  static const char16_t* kWords[] = {
      u"u1",           u"u2",  u"u4",  u"u8",          u"s8",          u"u16",
      u"s16",          u"u32", u"s32", u"singlefloat", u"doublefloat", u"singlecomplex",
      u"doublecomplex"};
  // The stored type is an index into the words, 3 giving u8 and 9 singlefloat, so their order must
  // not change and the bound 12 must match the last one. Null sends the caller to noWord().
  return type >= 0 && type <= 12 ? kWords[type] : nullptr;
}

const char16_t* surfaceWord(int32_t method) {
  static const char16_t* kWords[] = {u"parabolic", u"exponential", u"linear", u"conic"};
  return method >= 0 && method <= 3 ? kWords[method] : nullptr;
}

// Extension test of a name, ignoring case.
bool hasExtension(const Ytxt_Text* name, const char16_t* ext, bool& failed) {
  sc::own::Heap<Ytxt_Text> part(ystr_GetExtPart(name));
  // The flag is set but never cleared here, so it can gather several calls; BuildArguments tests
  // it once near its end and reports it as out of memory.
  if (!part) failed = true;
  return part && ystr_Eqic(part.get(), ext);
}

// Collects one option at a time and adds it to the list when all its values
// passed.  Once a check fails nothing more is added.
class Writer {
 public:
  // The writer keeps a reference to the report slot and a bare pointer to the list, so both must
  // outlive it.
  Writer(bool check, bool forBatchFile, sc::yerr::Slot& e, Ydlm_List* list)
      : check_(check), forBatchFile_(forBatchFile), e_(e), list_(list) {}

  bool failed() const { return failed_; }

  // Starts the next option; the previous one joins the list first.
  void option(const char16_t* word) {
    // The commit has to come first: clearing pending_ earlier would lose the previous option, and
    // resetting skip_ earlier would bring back one that was to be left out.
    commit();
    pending_.clear();
    skip_ = false;
    pending_.emplace_back(word);
  }
  void word(const char16_t* w) { pending_.emplace_back(w); }
  void number(double v) { pending_.push_back(sc::batch::formatNumber(v)); }
  void integer(int64_t v) { pending_.push_back(sc::batch::formatInteger(v)); }

  // A file name, between double quotes.
  void file(const std::u16string& label, const Ytxt_Text* value, Place place) {
    // Null may merely drop the option, depending on check. A value that is present but would not
    // read back is refused with or without check.
    if (!value) return missing(label);
    if (!safe(label, value, place)) return;
    std::u16string quoted;
    quoted.reserve(sc::ytxt::view(value).size() + 2);
    // The quotes become part of the argument: a b.img, seven characters, joins the list as "a
    // b.img", nine characters.
    quoted.append(1, u'"').append(value).append(1, u'"');
    pending_.push_back(std::move(quoted));
  }

  // A keyword copied bare.
  void text(const std::u16string& label, const Ytxt_Text* value, Place place) {
    if (!value) return missing(label);
    if (!safe(label, value, place)) return;
    // Without quotes nothing holds a blank inside the value, so this test is stricter than the one
    // for files: two words that file() would accept fail here, as does an empty string.
    if (!isPlainWord(value))
      return (void)refuse(label, u"Unable to write %s: \"%s\" is not one plain word!", value);
    pending_.emplace_back(value);
  }

  // A setting the option needs is not there: with check a report, without
  // it the option is left out.
  void missing(const std::u16string& label) {
    // Leaving out covers the whole option, words already pending included: with no projection
    // name, -proj and its category are dropped together.
    if (check_)
      (void)refuse(label, u"Unable to write %s: it is not set!");
    else
      skip_ = true;
  }
  void noWord(const std::u16string& label, int32_t value) {
    if (check_) {
      if (!failed_)
        e_.fail(kOrigin, __LINE__, nullptr, u"Unable to write %s: the value %d has no word!",
                label.c_str(), value);
      failed_ = true;
    } else {
      skip_ = true;
    }
  }

  void fail(const char16_t* message) {
    // The first failure keeps its report; later ones find failed_ set and do not overwrite it.
    if (!failed_) e_.fail(kOrigin, __LINE__, nullptr, message);
    failed_ = true;
  }

  // The last option joins the list.
  bool finish() {
    commit();
    // BuildArguments goes on using the writer after a first finish(). The next option() commits
    // again, and words still pending would then join the list twice.
    pending_.clear();
    return !failed_;
  }

 private:
  bool safe(const std::u16string& label, const Ytxt_Text* value, Place place) {
    std::u16string_view v(value);
    if (sc::batch::holdsUnsafeCharacter(v))
      return refuse(label, u"Unable to write %s: it holds a double quote or a control character!");
    // A name such as 50%.img is refused when the list is meant for a batch file and accepted
    // otherwise.
    if (forBatchFile_ && v.find(kBatchExpansion) != std::u16string_view::npos)
      return refuse(label, u"Unable to write %s: it holds a \"%%\", which a batch file expands!");
    if (place == Place::kUntilOption && sc::batch::isOptionWord(value))
      return refuse(label, u"Unable to write %s: \"%s\" would be read as an option!", value);
    return true;
  }

  // Returns false so that safe() can pass the result straight on. Messages with one %s show the
  // label alone, those with two also the value.
  bool refuse(const std::u16string& label, const char16_t* message,
              const Ytxt_Text* value = nullptr) {
    if (!failed_) e_.fail(kOrigin, __LINE__, nullptr, message, label.c_str(), value);
    failed_ = true;
    return false;
  }

  void commit() {
    if (failed_ || skip_ || pending_.empty()) return;
    for (const std::u16string& a : pending_) {
      Ytxt_Text* s = sc::ytxt::heapCopy(a);
      Yerr_ErrorReport* cause = nullptr;
      // The list stores the pointer, so a successful add hands the copy over to it; after a failed
      // one the copy is still held here and is freed. Words of the option added before that stay
      // in the list, which is why failed_ must mark the build as failed.
      if (!s || ydlm_Add(list_, &s, &cause) != 0) {
        ymsc_HeapFree(s);
        e_.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory);
        failed_ = true;
        return;
      }
    }
  }

  bool check_, forBatchFile_;
  sc::yerr::Slot& e_;
  Ydlm_List* list_;
  // Words of the option in progress. They reach the list together in commit(), so until then the
  // option can still be dropped as a whole.
  std::vector<std::u16string> pending_;
  bool skip_ = false;
  bool failed_ = false;
};

// Reports count inputs from 1: "file" with index 0 gives "the file of input 1".
std::u16string inputLabel(const char16_t* what, int32_t index) {
  return sc::ytxt::format(u"the %s of input %d", what, index + 1);
}

// The active area of an entry.
void writeArea(Writer& w, const _Ymos_InputImage& entry, int32_t index) {
  using namespace YovarMosaic;
  const _Ymos_ComputeAreaParams& a = entry.computeArea;
  switch (entry.areaType) {
    case AREA_ENTIRE:
      w.word(u"entire");
      break;
    case AREA_CROP:
      w.word(u"entire");
      w.number(entry.crop);
      break;
    case AREA_COMPUTE:
      w.word(u"compute");
      // Widening to 64 bits before adding 1 keeps the largest 32-bit layer number from
      // overflowing.
      w.integer(static_cast<int64_t>(a.bgLayer) + 1);  // the file counts layers from 1
      w.number(a.bgMin);
      w.number(a.bgMax);
      if (a.searchType == YMOS_SEARCH_CORNER) {
        w.word(u"corner");
        w.number(a.cornerCrop);
      } else {
        w.word(u"edge");
        w.number(a.distanceTolerance);
        w.number(a.angleTolerance);
      }
      break;
    case AREA_TEMPLATE:
    case AREA_INDIVIDUAL:
      w.word(entry.areaType == AREA_TEMPLATE ? u"templateaoi" : u"individualaoi");
      w.file(inputLabel(u"AOI file", index), entry.areaAOI, Place::kUntilOption);
      break;
    default:
      // Without check this drops the whole input, because its file name and its area belong to the
      // same pending option.
      w.noWord(inputLabel(u"area type", index), entry.areaType);
  }
}

}  // namespace

namespace YovarMosaic {

bool CommandLineCreator::BuildArguments(bool check, bool forBatchFile, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, false, [&]() -> bool {
    // The list of an earlier build is given up first, so repeated builds do not pile up options.
    sc::own::HeapList(arguments).reset();
    arguments = ydlm_InitList(static_cast<int32_t>(sizeof(Ytxt_Text*)), 10);
    if (!arguments) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;

    const _Ymos_InputSettings& in = *inputSettings;
    const _Ymos_CutlineSettings& cut = *cutlineSettings;
    const _Ymos_RadiometrySettings& rad = *radiometrySettings;
    const _Ymos_OutputSettings& out = *outputSettings;
    const _Ymos_OutputFiles& files = *outputFiles;
    Writer w(check, forBatchFile, e, arguments);

    const int32_t inputs = ydlm_CountList(in.imageList);
    if (check && inputs == 0) return w.fail(u"No input images have been added!"), false;

    // The inputs with their active areas.
    for (int32_t i = 0; i < inputs && !w.failed(); ++i) {
      const _Ymos_InputImage& entry =
          **static_cast<_Ymos_InputImage**>(ydlm_GetAddr(in.imageList, i, nullptr));
      if (!entry.isBlock) {
        w.option(u"-addimg");
        w.file(inputLabel(u"file", i), entry.fileName, Place::kUntilOption);
      } else {
        w.option(u"-addblk");
        w.file(inputLabel(u"block file", i), entry.fileName, Place::kUntilOption);
        // The elevation is dtm with a file or constant with a number, and the units follow either:
        // for instance -addblk "x.blk" constant 120 meters, then the area.
        if (entry.elevationFromFile) {
          w.word(u"dtm");
          w.file(inputLabel(u"terrain model file", i), entry.dtmFile, Place::kUntilOption);
        } else {
          w.word(u"constant");
          w.number(entry.constantElevation);
        }
        w.text(inputLabel(u"elevation units", i), entry.elevationUnits, Place::kUntilOption);
      }
      writeArea(w, entry, i);
    }

    w.option(u"-resamplemethod");
    w.text(u"the resampling method", in.resampleMethod, Place::kFixed);
    if (in.ignoreValues) {
      w.option(u"-ignore");
      // Going through file() gives the values quotes, so they may contain blanks, which text()
      // would refuse.
      w.file(u"the ignore values", in.ignoreValues, Place::kFixed);
    }
    if (in.pixelValueType == PIXEL_CONTRAST_TABLES) w.option(u"-usecontrasttables");

    // Cutlines, then their feathering and smoothing.
    switch (cut.cutlineType) {
      case CUTLINE_WEIGHTED:
        w.option(u"-weightedcutlines");
        w.integer(cut.weightedOptions.searchRadius);
        w.integer(cut.weightedOptions.corridorWidth);
        w.number(cut.weightedOptions.similarityWeight);
        w.number(cut.weightedOptions.directionWeight);
        w.number(cut.weightedOptions.stdDevWeight);
        break;
      case CUTLINE_GEOMETRIC:
        w.option(u"-geomcutlines");
        break;
      case CUTLINE_MOST_NADIR:
        w.option(u"-nadircutlines");
        break;
      case CUTLINE_USER_FILE:
        w.option(u"-cutlinefile");
        w.file(u"the user cutline file", cut.userCutlines, Place::kFixed);
        break;
      default:
        break;
    }
    if (cut.cutlineType != CUTLINE_NONE) {
      if (cut.feathering) {
        w.option(u"-cutlinefeather");
        w.number(cut.featherDistance);
        // A null or <Default> type leaves the option with its distance alone. The comparison must
        // come before text(), which would refuse the "<".
        if (cut.featherType && !ystr_Eqic(cut.featherType, kDefault))
          w.text(u"the feather type", cut.featherType, Place::kUntilOption);
      }
      if (cut.smoothing) {
        w.option(u"-cutlinesmoothtype");
        w.word(u"3x3filter");
        w.number(cut.smoothDistance);
        if (cut.smoothType && !ystr_Eqic(cut.smoothType, kDefault))
          w.text(u"the smoothing type", cut.smoothType, Place::kUntilOption);
      }
    }

    // Radiometry.
    if (isSet(rad.excludeFile)) {
      w.option(u"-excludeareas");
      w.file(u"the exclusion area file", rad.excludeFile, Place::kFixed);
    }
    if (rad.dodging) {
      w.option(u"-dodge");
      // A dodging file takes the place of the two flags: either -dodge file "d.dat" or, for
      // example, -dodge bandindep across.
      if (isSet(rad.dodgingFile)) {
        w.word(u"file");
        w.file(u"the dodging file", rad.dodgingFile, Place::kUntilOption);
      } else {
        w.word(rad.dodgeBandsIndependantly ? u"bandindep" : u"singleband");
        w.word(rad.dodgeAcrossImages ? u"across" : u"individual");
      }
    }
    if (rad.arc && isSet(rad.arcParameterFile)) {
      w.option(u"-arc");
      w.file(u"the radiometric correction file", rad.arcParameterFile, Place::kFixed);
    }
    if (rad.colorBalancing) {
      w.option(u"-colorbalance");
      if (isSet(rad.cbFile)) {
        w.word(u"file");
        w.file(u"the colour-balancing file", rad.cbFile, Place::kUntilOption);
      } else if (const char16_t* surface = surfaceWord(rad.cbSurfaceMethod)) {
        w.word(surface);
        w.word(u"no");
      } else {
        w.noWord(u"the colour-balancing surface method", rad.cbSurfaceMethod);
      }
    }
    // This relies on the enum order: a source above HISTOGRAM_SOURCE_NONE asks for matching, and
    // the external and ideal sources then add a -histosource option of their own.
    if (rad.histogramSource > HISTOGRAM_SOURCE_NONE) {
      w.option(u"-histomatch");
      if (rad.histogramArea == HISTOGRAM_AREA_ALL || rad.histogramArea == HISTOGRAM_AREA_OVERLAPS) {
        w.word(rad.histogramArea == HISTOGRAM_AREA_ALL ? u"allimages" : u"overlaps");
        w.word(rad.histogramType == HISTOGRAM_INTENSITY ? u"intensity" : u"bandwise");
      }
    }
    if (rad.histogramSource == HISTOGRAM_SOURCE_EXTERNAL) {
      w.option(u"-histosource");
      w.word(u"image");
      w.file(u"the external histogram file", rad.externalHistogramFile, Place::kUntilOption);
    } else if (rad.histogramSource == HISTOGRAM_SOURCE_IDEAL) {
      w.option(u"-histosource");
      w.word(u"ideal");
      // Both arrays must hold at least layerCount values, since the loop reads that many from
      // each. Three layers give -histosource ideal 3 followed by three pairs of mean and
      // deviation, six numbers.
      if (in.layerCount < 1 || !rad.idealMeans || !rad.idealStdDevs) {
        w.missing(u"the ideal histogram");
      } else {
        w.integer(in.layerCount);
        for (int32_t l = 0; l < in.layerCount; ++l) {
          w.number(rad.idealMeans[l]);
          w.number(rad.idealStdDevs[l]);
        }
      }
    }

    // The output raster.
    if (!out.projectionCategory || !ystr_Eqic(out.projectionCategory, kDefault)) {
      // A null category also comes this way, so that missing() can report it or drop the option.
      w.option(u"-proj");
      w.file(u"the projection category", out.projectionCategory, Place::kFixed);
      w.file(u"the projection name", out.projectionName, Place::kFixed);
    }
    if (out.cellSizeX != -1.0) {
      w.option(u"-cellsize");
      w.number(out.cellSizeX);
      w.number(out.cellSizeY);
    }
    if (out.dataType != -1) {
      w.option(u"-datatype");
      if (const char16_t* type = dataTypeWord(out.dataType))
        w.word(type);
      else
        w.noWord(u"the data type", out.dataType);
    }
    w.option(u"-background");
    w.number(out.backgroundValue);
    if (out.useStatIgnoreValue) {
      w.option(u"-statignore");
      w.number(out.statIgnoreValue);
    }
    if (out.produceCommonLUT) w.option(u"-clut");
    if (!out.produceRRDs) w.option(u"-nopyramids");
    w.option(u"-tiffjpgquality");
    w.number(out.tiffJpegQuality);
    if (out.tiffTileWidth != -1) {
      w.option(u"-tiledtiff");
      w.integer(out.tiffTileWidth);
      w.integer(out.tiffTileHeight);
    }
    w.option(u"-tiffworldfile");
    w.word(out.tiffWorldFile ? u"yes" : u"no");
    w.option(u"-excludeempty");
    w.word(out.excludeEmptyTiles ? u"1" : u"0");

    // The output files.
    bool extFailed = false;
    switch (files.outputKind) {
      case OUTPUT_SINGLE:
        break;
      case OUTPUT_POLYGONS:
        w.option(u"-outputdef");
        if (!files.polygonFile) {
          w.missing(u"the polygon definition file");
        } else {
          w.word(hasExtension(files.polygonFile, u"aoi", extFailed) ? u"aoi" : u"vector");
          w.file(u"the polygon definition file", files.polygonFile, Place::kFixed);
        }
        break;
      case OUTPUT_TILES:
        w.option(u"-outputdef");
        if (!files.tileFile) {
          w.missing(u"the tile definition file");
        } else {
          w.word(hasExtension(files.tileFile, u"msh", extFailed) ? u"mapseries" : u"ascii");
          w.file(u"the tile definition file", files.tileFile, Place::kFixed);
        }
        break;
      case OUTPUT_MAP_SERIES:
        w.option(u"-outputdef");
        w.word(u"usgsmapdb");
        w.text(u"the map series name", files.usgsDBName, Place::kFixed);
        break;
      default:
        w.option(u"-outputdef");
        w.noWord(u"the output type", files.outputKind);
    }
    if (isSet(files.clipFile)) {
      w.option(u"-clip");
      w.file(u"the clip file", files.clipFile, Place::kFixed);
    }
    // The overlap file is a second value of this option, so an overlap file without a cutline file
    // is not written.
    if (isSet(files.cutlineFile)) {
      w.option(u"-outputcutlines");
      w.file(u"the output cutline file", files.cutlineFile, Place::kUntilOption);
      if (isSet(files.overlapFile))
        w.file(u"the output overlap file", files.overlapFile, Place::kUntilOption);
    }
    if (isSet(files.mosFile)) {
      w.option(u"-createmos");
      w.file(u"the project file", files.mosFile, Place::kFixed);
    }
    // Committing here lets a failure in the settings above be reported ahead of a missing output
    // name.
    if (!w.finish()) return false;
    // A cutline file is output enough; without one the root name is required, though only under
    // check.
    if (check && !isSet(files.cutlineFile) && !isSet(files.rootFile))
      return w.fail(u"Please set the output root name!"), false;

    auto jp2 = [&] {
      w.option(u"-jp2");
      if (!out.jp2Lossy)
        w.word(u"lossless");
      else
        w.number(out.jp2Ratio);
    };
    // Without a root name there is no extension to go by, so the JPEG 2000 setting is written
    // regardless.
    if (!isSet(files.rootFile)) {
      jp2();
    } else {
      w.option(u"-o");
      w.file(u"the output root name", files.rootFile, Place::kFixed);
      if (hasExtension(files.rootFile, u"jp2", extFailed))
        jp2();
      else if (hasExtension(files.rootFile, u"sid", extFailed))
        w.option(u"-sid");
    }
    if (files.overwrite) w.option(u"-d");
    // A failed extension test may have picked the wrong keyword, so the build is rejected even if
    // its options passed.
    if (extFailed) return w.fail(sc::yerr::kOutOfMemory), false;
    return w.finish();
  });
}

// The result is dropped, so a caller learns of a failure from err; the list may then hold just
// part of the options.
void CommandLineCreator::CreateCommandLine(bool check, Yerr_ErrorReport** err) {
  BuildArguments(check, false, err);
}

// The batch file's length: its head as SaveBAT writes it, then every
// argument; the blanks between the arguments are not counted.
bool CommandLineCreator::CheckCommandLineTooLong(bool check, Yerr_ErrorReport** err) {
  static const char16_t* kCheckOrigin = u"CommandLineCreator::CheckCommandLineTooLong";
  constexpr int64_t kLimit = 8192;
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  // The test rebuilds the list and so replaces the one CreateCommandLine left. An error returns
  // false as well, so err has to be read before false is taken to mean that the command line fits.
  if (!BuildArguments(check, false, &cause))
    return e.fail(kCheckOrigin, __LINE__, cause, u"Error creating command line!"), false;
  sc::own::Heap<Ytxt_Text> path(ystr_PathExpand(u"$VISTRA_HOME/bin/$ARCHM/tilemerge.exe"));
  if (!path) return e.fail(kCheckOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  // The head adds 27 characters to the path: 22 for the set command, 3 for blank, line feed and
  // opening quote, 2 for closing quote and blank. A path of 40 gives 67.
  sc::own::Heap<Ytxt_Text> head(
      ystr_Sprintf(nullptr, u"%s \n\"%s\" ", &cause, u"set VISTRA_BATCH_RUN=1", path.get()));
  if (!head) return e.fail(kCheckOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), false;
  int64_t total = ytxt_Text_strlen(head.get());
  for (int32_t i = 0; i < ydlm_CountList(arguments); ++i) {
    total += ytxt_Text_strlen(*static_cast<Ytxt_Text**>(ydlm_GetAddr(arguments, i, nullptr)));
    if (total >= kLimit) return true;
  }
  // This decides for an empty list, where the loop has compared nothing.
  return total >= kLimit;
}

// Counts words, not options: -cellsize with its two numbers is three arguments.
int32_t CommandLineCreator::GetArgumentCount(Yerr_ErrorReport** err) const {
  if (err) *err = nullptr;
  return ydlm_CountList(arguments);
}

// The string belongs to the list, so the caller must not free it or keep it across the next build.
// An index out of range gives null without a report.
const Ytxt_Text* CommandLineCreator::GetArgument(int32_t index, Yerr_ErrorReport** err) const {
  if (err) *err = nullptr;
  if (index < 0 || index >= ydlm_CountList(arguments)) return nullptr;
  return *static_cast<Ytxt_Text**>(ydlm_GetAddr(arguments, index, nullptr));
}

}  // namespace YovarMosaic
