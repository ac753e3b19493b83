// The batch job's settings: construction with its defaults and preferences,
// the deep copy, the image list and the active-area setters.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "batch_internal.hpp"
#include "sc_owners.hpp"
#include "yimg.h"
#include "yint.h"
#include "ypmg.h"
#include "ytxt.hpp"

using YovarMosaic::_Ymos_InputImage;
using YovarMosaic::CommandLineCreator;

namespace {

using ImageOwner = sc::own::Owner<_Ymos_InputImage, ymos_InputImageDelete>;

// Pointer lists of the job grow by 10 entries.
constexpr int32_t kListGrowth = 10;
// The job's lists store pointers, not records, so each element is one pointer wide. The owned
// object behind an element is freed separately from its slot.
constexpr int32_t kPointerSize = static_cast<int32_t>(sizeof(void*));

// ydlm_GetAddr gives the address of the slot, and the slot holds the entry's pointer, hence the
// extra dereference. An index below 0 or at or past the count gives null; callers that loop up to
// ydlm_CountList rely on that and use the result unchecked.
_Ymos_InputImage* entryAt(const Ydlm_List* list, int32_t index) {
  if (index < 0 || index >= ydlm_CountList(list)) return nullptr;
  return *static_cast<_Ymos_InputImage**>(ydlm_GetAddr(list, index, nullptr));
}

// A copy for the deep copy, which has no report slot: a failed copy is the
// language's own out-of-memory failure.
Ytxt_Text* copyOrThrow(const Ytxt_Text* s) {
  // A null source is a legitimate "not set" and stays null; only a null result for a real string
  // counts as a failure.
  Ytxt_Text* c = ystr_Duplicate(s);
  if (s && !c) throw std::bad_alloc();
  return c;
}

// The copy belongs to the caller and must go with delete[], not ymsc_HeapFree. A null array or a
// count below 1 gives null, so a job whose layerCount is still -1 copies to no array at all. The
// source must hold at least n values.
double* copyArray(const double* a, int32_t n) {
  if (!a || n < 1) return nullptr;
  double* c = new double[static_cast<size_t>(n)];
  std::copy(a, a + n, c);
  return c;
}

ImageOwner copyEntry(const _Ymos_InputImage& source) {
  // The value copy shares the source's four strings for a moment. They are cleared before the
  // first copy that can throw; otherwise the owner, unwinding, would free strings that still
  // belong to the source entry.
  ImageOwner entry(new _Ymos_InputImage(source));
  entry->fileName = entry->elevationUnits = entry->dtmFile = entry->areaAOI = nullptr;
  entry->fileName = copyOrThrow(source.fileName);
  entry->elevationUnits = copyOrThrow(source.elevationUnits);
  entry->dtmFile = copyOrThrow(source.dtmFile);
  entry->areaAOI = copyOrThrow(source.areaAOI);
  return entry;
}

// The resampling keyword of the preference's word.
const char16_t* resampleKeyword(const Ytxt_Text* word) {
  // Two different fallbacks apply: no word at all gives nearestneighbor, while a word that matches
  // none of the table's entries gives bicubicspline at the end.
  if (!word) return u"nearestneighbor";
  static const struct {
    const char16_t* word;
    const char16_t* keyword;
  } kMethods[] = {{u"Nearest Neighbor", u"nearestneighbor"},
                  {u"Bilinear Interpolation", u"bilinearinterpolation"},
                  {u"Cubic Convolution", u"cubicconvolution"},
                  {u"Lagrange", u"lagrange"}};
  for (const auto& m : kMethods)
    if (ystr_Eqic(word, m.word)) return m.keyword;
  return u"bicubicspline";
}

// A preference's number as a tile size: truncated, and held to the 32-bit
// range (a value beyond it, or not a number, cannot be converted).
int32_t tileSize(double v) {
  // Converting a double outside the int32_t range is undefined behaviour in C++, so the limits are
  // tested first. For example 64.9 becomes 64, 3e9 becomes INT32_MAX, and NaN becomes -1, the same
  // value the constructor uses when tiling is off.
  if (std::isnan(v)) return -1;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

// Makes an entry with every field zero or null apart from areaType. The nothrow allocation turns a
// failure into a report and a null result instead of an exception crossing the C interface.
extern "C" _Ymos_InputImage* ymos_InputImageCreate(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* image = new (std::nothrow) _Ymos_InputImage{};
  if (!image) {
    e.fail(u"ymos_InputImageCreate", __LINE__, nullptr, u"Error allocating memory for image!");
    return nullptr;
  }
  // Value initialisation would leave 0 here, which could be read as a chosen kind. AddImages and
  // AddBlock replace the -1 with the job's current area type.
  image->areaType = static_cast<YovarMosaic::Ymos_AreaType>(-1);
  return image;
}

// The counterpart of ymos_InputImageCreate and the deleter behind ImageOwner. The strings go
// through ymsc_HeapFree and the record through delete, so a string stored in an entry must come
// from the library's heap, as ystr_Duplicate's do. The entry must already be out of the job's
// list, or about to leave it along with the list.
extern "C" void ymos_InputImageDelete(_Ymos_InputImage* image) {
  if (!image) return;
  ymsc_HeapFree(image->fileName);
  // A plain image has neither; a caller may still have set them.
  ymsc_HeapFree(image->elevationUnits);
  ymsc_HeapFree(image->dtmFile);
  ymsc_HeapFree(image->areaAOI);
  delete image;
}

namespace YovarMosaic {

// All pointers start null so that Release can run on a half-built object. A failed allocation
// leaves as an exception rather than as a report in err.
CommandLineCreator::CommandLineCreator(Yerr_ErrorReport** err)
    : inputSettings(nullptr),
      cutlineSettings(nullptr),
      radiometrySettings(nullptr),
      outputSettings(nullptr),
      outputFiles(nullptr),
      arguments(nullptr),
      processPath(nullptr),
      waitingOnProcess(false),
      chooseAOIFunc(nullptr),
      chooseAOIData(nullptr),
      chooseShapeFunc(nullptr),
      chooseShapeData(nullptr),
      chooseTextFunc(nullptr),
      chooseTextData(nullptr) {
  sc::yerr::Slot e(err);
  try {
    // The braces zero each record, so the strings, flags and numbers not named below start as
    // null, false or 0.
    inputSettings = new _Ymos_InputSettings{};
    cutlineSettings = new _Ymos_CutlineSettings{};
    radiometrySettings = new _Ymos_RadiometrySettings{};
    outputSettings = new _Ymos_OutputSettings{};
    outputFiles = new _Ymos_OutputFiles{};

    _Ymos_InputSettings& in = *inputSettings;
    in.imageList = ydlm_InitList(kPointerSize, kListGrowth);
    if (!in.imageList) throw std::bad_alloc();
    // Failing preference reads give their defaults.
    sc::own::Heap<Ytxt_Text> method(
        ypmg_GetEnumPreference(u"seamcraft", u"resample_method", u"Nearest Neighbor", nullptr));
    // Even a constant keyword is duplicated, because Release frees this string; storing the
    // literal itself would hand static memory to ymsc_HeapFree.
    in.resampleMethod = copyOrThrow(resampleKeyword(method.get()));
    in.ignoreValues = copyOrThrow(u"0");
    // -1 means that the layer count is not known yet. AddImages tests for exactly this value to
    // decide whether to read the layers, and SetIdealHistogram refuses to work until it is
    // replaced.
    in.layerCount = -1;

    _Ymos_CutlineSettings& cut = *cutlineSettings;
    cut.featherType = copyOrThrow(u"<Default>");
    cut.smoothType = copyOrThrow(u"<Default>");
    cut.weightedOptions = {10, 200, 1.0, 1.0, 1.0};

    radiometrySettings->dodgeAcrossImages = true;

    _Ymos_OutputSettings& out = *outputSettings;
    out.projectionCategory = copyOrThrow(u"<Default>");
    out.projectionName = copyOrThrow(u"<Default>");
    out.cellSizeX = out.cellSizeY = -1.0;
    out.dataType = -1;
    out.produceRRDs = true;
    out.tiffJpegQuality =
        ypmg_GetNumberPreference(u"tiff", u"compression_quality_jpeg", 75.0, nullptr);
    // Both sizes stay -1 unless the tiling preference is on. When it is on, each is read on its
    // own and falls back to 64, so a width of 128 with no height set gives tiles 128 wide and 64
    // high.
    out.tiffTileWidth = out.tiffTileHeight = -1;
    if (ypmg_GetBooleanPreference(u"tiff", u"create_tiled_images", 0, nullptr)) {
      out.tiffTileHeight =
          tileSize(ypmg_GetNumberPreference(u"tiff", u"tile_height", 64.0, nullptr));
      out.tiffTileWidth = tileSize(ypmg_GetNumberPreference(u"tiff", u"tile_width", 64.0, nullptr));
    }
    sc::own::Heap<Ytxt_Text> tfw(
        ypmg_GetEnumPreference(u"tiff", u"tfw_access", u"Ignore", nullptr));
    // The world file is asked for only by the word Write; a missing preference or a different word
    // leaves it off.
    out.tiffWorldFile = tfw && ystr_Eqic(tfw.get(), u"Write");
    out.jp2Lossy = true;
    out.jp2Ratio = 20.0;

    outputFiles->usgsDBName = copyOrThrow(u"24000");
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so whatever was already
    // allocated has to be released here before the exception goes on.
    Release();
    throw;
  }
}

// Detaching comes first. processEnded uses its creator pointer while holding the mutex that
// detachEndContexts takes, so after that call a run that ends later finds a null creator instead
// of this object's freed memory. The started process itself is not stopped.
CommandLineCreator::~CommandLineCreator() {
  sc::batch::detachEndContexts(this);
  Release();
}

// Frees everything the object owns and leaves every pointer null.
void CommandLineCreator::Release() {
  // Each group is tested because the constructors call this after a failure at an arbitrary point,
  // when later records do not exist yet. Setting the pointers to null afterwards means a second
  // call finds nothing left to free.
  if (inputSettings) {
    EmptyImageLists();
    // EmptyImageLists has deleted the entries and put a new, empty list in place of the old one;
    // it is that new list which is freed here.
    ydlm_FreeList(inputSettings->imageList);
    ymsc_HeapFree(inputSettings->resampleMethod);
    ymsc_HeapFree(inputSettings->ignoreValues);
    ymsc_HeapFree(inputSettings->areaAOI);
    delete inputSettings;
    inputSettings = nullptr;
  }
  if (cutlineSettings) {
    ymsc_HeapFree(cutlineSettings->userCutlines);
    ymsc_HeapFree(cutlineSettings->featherType);
    ymsc_HeapFree(cutlineSettings->smoothType);
    delete cutlineSettings;
    cutlineSettings = nullptr;
  }
  if (radiometrySettings) {
    _Ymos_RadiometrySettings& r = *radiometrySettings;
    for (Ytxt_Text* s : {r.excludeFile, r.dodgingFile, r.arcParameterFile, r.arcInputFile,
                         r.arcOutputFile, r.cbFile, r.externalHistogramFile})
      ymsc_HeapFree(s);
    // These arrays come from new double[], in AddImages, SetIdealHistogram or copyArray, and so
    // need delete[], unlike the strings above.
    delete[] r.idealMeans;
    delete[] r.idealStdDevs;
    delete radiometrySettings;
    radiometrySettings = nullptr;
  }
  if (outputSettings) {
    ymsc_HeapFree(outputSettings->projectionCategory);
    ymsc_HeapFree(outputSettings->projectionName);
    delete outputSettings;
    outputSettings = nullptr;
  }
  if (outputFiles) {
    _Ymos_OutputFiles& f = *outputFiles;
    for (Ytxt_Text* s : {f.polygonFile, f.tileFile, f.usgsDBName, f.clipFile, f.cutlineFile,
                         f.overlapFile, f.batchFile, f.mosFile, f.rootFile})
      ymsc_HeapFree(s);
    delete outputFiles;
    outputFiles = nullptr;
  }
  sc::own::HeapList(arguments).reset();
  arguments = nullptr;
  ymsc_HeapFree(processPath);
  processPath = nullptr;
}

// A deep copy: entries, strings, arrays and arguments are duplicated, so either object can be
// changed or destroyed without the other. The chooser functions and their data pointers are the
// exception; both objects then call with the same data, whose lifetime is the caller's concern.
CommandLineCreator::CommandLineCreator(const CommandLineCreator& other)
    : inputSettings(nullptr),
      cutlineSettings(nullptr),
      radiometrySettings(nullptr),
      outputSettings(nullptr),
      outputFiles(nullptr),
      arguments(nullptr),
      processPath(nullptr),
      // A run of the source's is the source's to wait for.
      waitingOnProcess(false),
      chooseAOIFunc(other.chooseAOIFunc),
      chooseAOIData(other.chooseAOIData),
      chooseShapeFunc(other.chooseShapeFunc),
      chooseShapeData(other.chooseShapeData),
      chooseTextFunc(other.chooseTextFunc),
      chooseTextData(other.chooseTextData) {
  try {
    // Every record is copied by value first, with its strings cleared, so
    // that a failure part way leaves only owned pointers to release.
    inputSettings = new _Ymos_InputSettings(*other.inputSettings);
    _Ymos_InputSettings& in = *inputSettings;
    // The copied list pointer is the source's and must be gone before anything can throw, or
    // Release would delete the source's entries.
    in.imageList = nullptr;
    in.resampleMethod = in.ignoreValues = in.areaAOI = nullptr;
    in.imageList = ydlm_InitList(kPointerSize, kListGrowth);
    if (!in.imageList) throw std::bad_alloc();
    for (int32_t i = 0; i < ydlm_CountList(other.inputSettings->imageList); ++i) {
      ImageOwner entry = copyEntry(*entryAt(other.inputSettings->imageList, i));
      // ydlm_Add takes the address of the pointer to store. Ownership passes only once the add has
      // succeeded: released earlier, a failed add would leak the entry, and never released, the
      // entry would be freed while still listed.
      _Ymos_InputImage* raw = entry.get();
      if (ydlm_Add(in.imageList, &raw, nullptr) != 0) throw std::bad_alloc();
      entry.release();
    }
    in.resampleMethod = copyOrThrow(other.inputSettings->resampleMethod);
    in.ignoreValues = copyOrThrow(other.inputSettings->ignoreValues);
    in.areaAOI = copyOrThrow(other.inputSettings->areaAOI);

    cutlineSettings = new _Ymos_CutlineSettings(*other.cutlineSettings);
    _Ymos_CutlineSettings& cut = *cutlineSettings;
    cut.userCutlines = cut.featherType = cut.smoothType = nullptr;
    cut.userCutlines = copyOrThrow(other.cutlineSettings->userCutlines);
    cut.featherType = copyOrThrow(other.cutlineSettings->featherType);
    cut.smoothType = copyOrThrow(other.cutlineSettings->smoothType);

    radiometrySettings = new _Ymos_RadiometrySettings(*other.radiometrySettings);
    _Ymos_RadiometrySettings& r = *radiometrySettings;
    const _Ymos_RadiometrySettings& o = *other.radiometrySettings;
    r.excludeFile = r.dodgingFile = r.arcParameterFile = r.arcInputFile = r.arcOutputFile =
        r.cbFile = r.externalHistogramFile = nullptr;
    r.idealMeans = r.idealStdDevs = nullptr;
    r.excludeFile = copyOrThrow(o.excludeFile);
    r.dodgingFile = copyOrThrow(o.dodgingFile);
    r.arcParameterFile = copyOrThrow(o.arcParameterFile);
    r.arcInputFile = copyOrThrow(o.arcInputFile);
    r.arcOutputFile = copyOrThrow(o.arcOutputFile);
    r.cbFile = copyOrThrow(o.cbFile);
    r.externalHistogramFile = copyOrThrow(o.externalHistogramFile);
    // The arrays carry no length of their own; layerCount is their length. It arrived with the
    // value copy of the input settings, which is why those have to be copied before the radiometry
    // settings.
    r.idealMeans = copyArray(o.idealMeans, in.layerCount);
    r.idealStdDevs = copyArray(o.idealStdDevs, in.layerCount);

    outputSettings = new _Ymos_OutputSettings(*other.outputSettings);
    outputSettings->projectionCategory = outputSettings->projectionName = nullptr;
    outputSettings->projectionCategory = copyOrThrow(other.outputSettings->projectionCategory);
    outputSettings->projectionName = copyOrThrow(other.outputSettings->projectionName);

    outputFiles = new _Ymos_OutputFiles(*other.outputFiles);
    _Ymos_OutputFiles& f = *outputFiles;
    const _Ymos_OutputFiles& of = *other.outputFiles;
    f.polygonFile = f.tileFile = f.usgsDBName = f.clipFile = f.cutlineFile = f.overlapFile =
        f.batchFile = f.mosFile = f.rootFile = nullptr;
    f.polygonFile = copyOrThrow(of.polygonFile);
    f.tileFile = copyOrThrow(of.tileFile);
    f.usgsDBName = copyOrThrow(of.usgsDBName);
    f.clipFile = copyOrThrow(of.clipFile);
    f.cutlineFile = copyOrThrow(of.cutlineFile);
    f.overlapFile = copyOrThrow(of.overlapFile);
    f.batchFile = copyOrThrow(of.batchFile);
    f.mosFile = copyOrThrow(of.mosFile);
    f.rootFile = copyOrThrow(of.rootFile);

    // A source that has built no arguments has a null list, and the copy keeps null rather than an
    // empty list.
    if (other.arguments) {
      arguments = ydlm_InitList(kPointerSize, kListGrowth);
      if (!arguments) throw std::bad_alloc();
      for (int32_t i = 0; i < ydlm_CountList(other.arguments); ++i) {
        // As with the image entries, the string stays with its owner until the list has accepted
        // the pointer.
        sc::own::Heap<Ytxt_Text> a(
            copyOrThrow(*static_cast<Ytxt_Text**>(ydlm_GetAddr(other.arguments, i, nullptr))));
        Ytxt_Text* raw = a.get();
        if (ydlm_Add(arguments, &raw, nullptr) != 0) throw std::bad_alloc();
        a.release();
      }
    }
    processPath = copyOrThrow(other.processPath);
  } catch (...) {
    Release();
    throw;
  }
}

// Copy and swap: a failed copy leaves the target as it was, and assigning an
// object to itself copies it first.
CommandLineCreator& CommandLineCreator::operator=(const CommandLineCreator& other) {
  // Self-assignment ends here, with nothing copied or changed.
  if (this == &other) return *this;
  // This is the one step that can throw, and it comes before the target is touched. The swaps
  // below then leave the old state in the local copy, whose destructor frees it on return. Runs
  // still pending for the target stay attached, since detachEndContexts compares addresses and the
  // local copy has a different one.
  CommandLineCreator copy(other);
  std::swap(inputSettings, copy.inputSettings);
  std::swap(cutlineSettings, copy.cutlineSettings);
  std::swap(radiometrySettings, copy.radiometrySettings);
  std::swap(outputSettings, copy.outputSettings);
  std::swap(outputFiles, copy.outputFiles);
  std::swap(arguments, copy.arguments);
  std::swap(processPath, copy.processPath);
  // The target's own waiting flag is its own run's; the source's is not
  // taken over.
  chooseAOIFunc = other.chooseAOIFunc;
  chooseAOIData = other.chooseAOIData;
  chooseShapeFunc = other.chooseShapeFunc;
  chooseShapeData = other.chooseShapeData;
  chooseTextFunc = other.chooseTextFunc;
  chooseTextData = other.chooseTextData;
  return *this;
}

/* Image list */

void CommandLineCreator::EmptyImageLists() {
  Ydlm_List* list = inputSettings->imageList;
  // The entries are owned through the pointers in the list, so they are deleted while the list can
  // still be walked.
  for (int32_t i = 0; i < ydlm_CountList(list); ++i) ymos_InputImageDelete(entryAt(list, i));
  ydlm_FreeList(list);
  // A fresh list keeps the object ready for AddImages. The layer count and the ideal arrays are
  // not reset, so images added afterwards are not used to count layers again.
  inputSettings->imageList = ydlm_InitList(kPointerSize, kListGrowth);
}

void CommandLineCreator::AddImages(int32_t count, const Ytxt_Text* const* names,
                                   Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::AddImages";
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&]() -> int {
    // A count of zero or less is a request for nothing and returns without a report, even when
    // names is null.
    if (count < 1) return 0;
    if (!names) return e.fail(kOrigin, __LINE__, nullptr, u"No image names given!"), 0;
    _Ymos_InputSettings& in = *inputSettings;
    if (in.layerCount == -1) {
      // The first image added gives the layer count, once for the object's
      // life; a file without layers gives none.
      Yerr_ErrorReport* cause = nullptr;
      // Only the first name is opened, and only while the count is unknown; the other names are
      // not compared with it.
      sc::own::Names layers(yimg_LayerGetNames(names[0], yint_GetInit(), &cause));
      int32_t n = ystr_StringListCount(layers.get());
      if (!layers || n < 1) {
        return e.fail(kOrigin, __LINE__, cause, u"Error counting layers in reference image!"), 0;
      }
      // The layers were read, so a report left by the call is no failure and is dropped rather
      // than passed on.
      yerr_DeleteErrorReport(cause);
      // Both arrays are allocated, filled with zeros, before the old ones are deleted. If the
      // second new throws, the settings still hold their former arrays and layerCount is still -1.
      // The count is stored last, so it never announces arrays that do not exist.
      std::unique_ptr<double[]> means(new double[static_cast<size_t>(n)]());
      std::unique_ptr<double[]> stdDevs(new double[static_cast<size_t>(n)]());
      delete[] radiometrySettings->idealMeans;
      delete[] radiometrySettings->idealStdDevs;
      radiometrySettings->idealMeans = means.release();
      radiometrySettings->idealStdDevs = stdDevs.release();
      in.layerCount = n;
    }

    // All entries are made before any joins the list, so that a failure
    // adds none.
    std::vector<ImageOwner> entries;
    for (int32_t i = 0; i < count; ++i) {
      Yerr_ErrorReport* cause = nullptr;
      ImageOwner entry(ymos_InputImageCreate(&cause));
      if (!entry) return e.set(cause), 0;
      entry->isBlock = false;
      entry->constantElevation = -1.0;
      // A new entry takes the area settings as they stand at this moment. Later changes to the
      // job's settings reach it only through the setters that also walk the list.
      entry->areaType = in.areaType;
      entry->crop = in.crop;
      entry->computeArea = in.computeArea;
      entry->fileName = ystr_Duplicate(names[i]);
      entry->areaAOI = ystr_Duplicate(in.areaAOI);
      // A null name is accepted and gives an entry without a file name; only a failed copy of a
      // real string is an error.
      if ((names[i] && !entry->fileName) || (in.areaAOI && !entry->areaAOI))
        return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), 0;
      entries.push_back(std::move(entry));
    }
    // The count before the call marks how far a failure must roll back. With 3 entries in the list
    // and the third add failing, the list stands at 5; indices 4 and 3 are removed and the count
    // is 3 again.
    int32_t before = ydlm_CountList(in.imageList);
    for (ImageOwner& entry : entries) {
      Yerr_ErrorReport* cause = nullptr;
      // While the loop runs, the list and the vector both hold the pointer, but the vector remains
      // the owner until every add has succeeded.
      _Ymos_InputImage* raw = entry.get();
      if (ydlm_Add(in.imageList, &raw, &cause) != 0) {
        // The entries added by this call leave again.
        while (ydlm_CountList(in.imageList) > before) {
          int32_t last = ydlm_CountList(in.imageList) - 1;
          // Only the slot is removed. The entry itself is freed by the vector when the function
          // returns, so deleting it here as well would free it twice.
          ydlm_Delete(in.imageList, last, nullptr);
        }
        return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), 0;
      }
    }
    // With every pointer in the list, ownership moves over in one step that cannot fail.
    for (ImageOwner& entry : entries) entry.release();
    return 0;
  });
}

// Adds one block entry to the same list that holds the plain images, so both share one numbering.
// It does not read layers: a job holding only blocks added this way still has its layerCount at
// -1.
void CommandLineCreator::AddBlock(const Ytxt_Text* blockFile, const Ytxt_Text* elevationUnits,
                                  bool elevationFromFile, const Ytxt_Text* dtmFile,
                                  double constantElevation, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::AddBlock";
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  ImageOwner entry(ymos_InputImageCreate(&cause));
  if (!entry) return e.set(cause);
  const _Ymos_InputSettings& in = *inputSettings;
  entry->isBlock = true;
  entry->elevationFromFile = elevationFromFile;
  // The elevation has one source. From a file, the constant is stored as 0.0 whatever was passed;
  // otherwise the constant is kept and dtmFile is ignored.
  entry->constantElevation = elevationFromFile ? 0.0 : constantElevation;
  entry->areaType = in.areaType;
  entry->crop = in.crop;
  entry->computeArea = in.computeArea;
  entry->fileName = ystr_Duplicate(blockFile);
  entry->elevationUnits = ystr_Duplicate(elevationUnits);
  entry->dtmFile = elevationFromFile ? ystr_Duplicate(dtmFile) : nullptr;
  entry->areaAOI = ystr_Duplicate(in.areaAOI);
  // Each copy is checked against its source, so arguments that were null to begin with are not
  // taken for failed allocations. On failure the owner frees the entry and the list is unchanged.
  if ((blockFile && !entry->fileName) || (elevationUnits && !entry->elevationUnits) ||
      (elevationFromFile && dtmFile && !entry->dtmFile) || (in.areaAOI && !entry->areaAOI))
    return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
  _Ymos_InputImage* raw = entry.get();
  if (ydlm_Add(in.imageList, &raw, &cause) != 0)
    return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory);
  entry.release();
}

void CommandLineCreator::RemoveImage(int32_t index, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Ydlm_List* list = inputSettings->imageList;
  // The pointer is fetched before its slot is deleted, since afterwards the index no longer leads
  // to it. Pointers handed out earlier by GetInputImage for this entry, and its name from
  // GetDisplayedImageName, end here too.
  _Ymos_InputImage* entry = entryAt(list, index);
  if (!entry)
    return e.fail(u"CommandLineCreator::RemoveImage", __LINE__, nullptr,
                  u"Trying to delete non-existant image!");
  ydlm_Delete(list, index, nullptr);
  ymos_InputImageDelete(entry);
}

// Counts plain images and blocks alike, as the index arguments of the other methods do.
int32_t CommandLineCreator::GetDisplayedImageCount(Yerr_ErrorReport** err) const {
  sc::yerr::Slot e(err);
  return ydlm_CountList(inputSettings->imageList);
}

// Null has two meanings: the index is out of range, or the entry has no file name. Neither is
// reported. The string belongs to the entry and must not be freed by the caller.
const Ytxt_Text* CommandLineCreator::GetDisplayedImageName(int32_t index,
                                                           Yerr_ErrorReport** err) const {
  sc::yerr::Slot e(err);
  const _Ymos_InputImage* entry = entryAt(inputSettings->imageList, index);
  return entry ? entry->fileName : nullptr;
}

// Gives the job's own record, not a copy; an index out of range gives null without a report.
const _Ymos_InputImage* CommandLineCreator::GetInputImage(int32_t index,
                                                          Yerr_ErrorReport** err) const {
  sc::yerr::Slot e(err);
  return entryAt(inputSettings->imageList, index);
}

// The entry at index 0, whether it is a plain image or a block, or null when the list is empty.
const _Ymos_InputImage* CommandLineCreator::GetFirstImage(Yerr_ErrorReport**) const {
  return entryAt(inputSettings->imageList, 0);
}

const _Ymos_InputImage* CommandLineCreator::GetFirstBlock(Yerr_ErrorReport**) const {
  // Searches in list order, so the earliest block wins; null means that the job has none.
  for (int32_t i = 0; i < ydlm_CountList(inputSettings->imageList); ++i) {
    const _Ymos_InputImage* entry = entryAt(inputSettings->imageList, i);
    if (entry->isBlock) return entry;
  }
  return nullptr;
}

/* Active areas */

void CommandLineCreator::SetAreaType(const Ytxt_Text* word, bool all, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const struct {
    const char16_t* word;
    Ymos_AreaType type;
  } kTypes[] = {{u"entire", AREA_ENTIRE},
                {u"crop", AREA_CROP},
                {u"compute", AREA_COMPUTE},
                {u"template", AREA_TEMPLATE},
                {u"individual", AREA_INDIVIDUAL}};
  bool known = false;
  for (const auto& t : kTypes) {
    // A null word matches nothing and ends up as unknown, leaving the current type as it was.
    if (word && ystr_Eqic(word, t.word)) {
      inputSettings->areaType = t.type;
      known = true;
    }
  }
  if (!known)
    e.fail(u"CommandLineCreator::SetAreaType", __LINE__, nullptr, u"Unknown active area type: %s!",
           word);
  // The entries get the current type, also when the word was unknown.
  if (all)
    for (int32_t i = 0; i < ydlm_CountList(inputSettings->imageList); ++i)
      entryAt(inputSettings->imageList, i)->areaType = inputSettings->areaType;
}

// Changes only the type that entries added later will take; entries already in the list keep
// theirs.
void CommandLineCreator::SetAreaType(Ymos_AreaType type, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  inputSettings->areaType = type;
}

// Sets the job's own file only. The three-argument form with all set also replaces the file of
// every entry.
void CommandLineCreator::SetAreaAOI(const Ytxt_Text* file, Yerr_ErrorReport** err) {
  sc::batch::setString(&inputSettings->areaAOI, file, u"CommandLineCreator::SetAreaAOI", err);
}

void CommandLineCreator::SetAreaAOI(const Ytxt_Text* file, bool all, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::SetAreaAOI";
  sc::yerr::Slot e(err);
  Ydlm_List* list = inputSettings->imageList;
  // Every copy is made before any is stored, so that a failure changes
  // nothing.
  std::vector<sc::own::Heap<Ytxt_Text>> copies;
  bool ok = sc::yerr::guard(kOrigin, e, false, [&] {
    // One copy is for the job and one for each entry, because each is freed by its own holder.
    // With 3 entries and all set, n is 4: copies[0] goes to the job and copies[1] to copies[3] go
    // to entries 0 to 2. Without all, n is 1 and the second loop does nothing.
    int32_t n = all ? ydlm_CountList(list) + 1 : 1;
    for (int32_t i = 0; i < n; ++i) {
      copies.emplace_back(ystr_Duplicate(file));
      if (file && !copies.back()) return false;
    }
    return true;
  });
  if (!ok) {
    // Two failures arrive here: a copy that came back null, which has no report yet, and one that
    // the guard caught. The test keeps a report already in the slot from being replaced.
    if (!e.failed()) e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return;
  }
  // The old string is freed only now, after the copying, so a caller may pass the job's current
  // areaAOI as file.
  ymsc_HeapFree(inputSettings->areaAOI);
  inputSettings->areaAOI = copies[0].release();
  for (size_t i = 1; i < copies.size(); ++i) {
    _Ymos_InputImage* entry = entryAt(list, static_cast<int32_t>(i - 1));
    ymsc_HeapFree(entry->areaAOI);
    entry->areaAOI = copies[i].release();
  }
}

void CommandLineCreator::SetSearchType(Ymos_SearchType type, bool all, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The job's value is set in either case, so entries added later get it; all decides whether the
  // existing ones follow.
  inputSettings->computeArea.searchType = type;
  if (all)
    for (int32_t i = 0; i < ydlm_CountList(inputSettings->imageList); ++i)
      entryAt(inputSettings->imageList, i)->computeArea.searchType = type;
}

// Sets the background layer for the job and for every entry, replacing values that were set for
// single entries. The minimum and maximum setters below work the same way.
void CommandLineCreator::SetComputeAreaBGLayerAll(int32_t layer, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  inputSettings->computeArea.bgLayer = layer;
  for (int32_t i = 0; i < ydlm_CountList(inputSettings->imageList); ++i)
    entryAt(inputSettings->imageList, i)->computeArea.bgLayer = layer;
}

void CommandLineCreator::SetComputeAreaBGMinAll(double value, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  inputSettings->computeArea.bgMin = value;
  for (int32_t i = 0; i < ydlm_CountList(inputSettings->imageList); ++i)
    entryAt(inputSettings->imageList, i)->computeArea.bgMin = value;
}

void CommandLineCreator::SetComputeAreaBGMaxAll(double value, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  inputSettings->computeArea.bgMax = value;
  for (int32_t i = 0; i < ydlm_CountList(inputSettings->imageList); ++i)
    entryAt(inputSettings->imageList, i)->computeArea.bgMax = value;
}

void CommandLineCreator::SetComputeAreaOptions(const _Ymos_ComputeAreaParams* options,
                                               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Without options the report is the only effect and the current settings stay.
  if (!options)
    return e.fail(u"CommandLineCreator::SetComputeAreaOptions", __LINE__, nullptr,
                  u"No compute area options given!");
  // The whole parameter record is replaced, for entries added from now on. Existing entries keep
  // their own copy, unlike with the setters ending in All.
  inputSettings->computeArea = *options;
}

void CommandLineCreator::SetCrop(double crop, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The area type is left alone, whereas SetCropAll may switch it to a crop.
  inputSettings->crop = crop;
}

// Crop all: a computed area takes the value as its corner crop; any other
// kind becomes a crop of the value.  Every entry then gets the current kind
// and crop, and the value as its corner crop.
void CommandLineCreator::SetCropAll(double value, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  _Ymos_InputSettings& in = *inputSettings;
  // Example with a value of 5: for a computed area the job's cornerCrop becomes 5, its crop stays,
  // and the entries become computed areas with cornerCrop 5. For an entire area the job turns to
  // AREA_CROP with crop 5, its own cornerCrop stays, and the entries get both crop 5 and
  // cornerCrop 5.
  if (in.areaType == AREA_COMPUTE) {
    in.computeArea.cornerCrop = value;
  } else {
    in.areaType = AREA_CROP;
    in.crop = value;
  }
  for (int32_t i = 0; i < ydlm_CountList(in.imageList); ++i) {
    _Ymos_InputImage* entry = entryAt(in.imageList, i);
    entry->areaType = in.areaType;
    entry->crop = in.crop;
    entry->computeArea.cornerCrop = value;
  }
}

void CommandLineCreator::SetElevationAll(const Ytxt_Text* units, bool fromFile,
                                         const Ytxt_Text* dtmFile, double constantElevation,
                                         Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::SetElevationAll";
  sc::yerr::Slot e(err);
  Ydlm_List* list = inputSettings->imageList;
  // Holds one block's pair of new strings until they are stored; if a later copy fails, the pairs
  // already made free themselves.
  struct Copies {
    sc::own::Heap<Ytxt_Text> units, dtm;
  };
  // Pairs each block with its strings. The entry pointers remain valid because the list is not
  // changed between collecting and storing.
  std::vector<std::pair<_Ymos_InputImage*, Copies>> blocks;
  bool ok = sc::yerr::guard(kOrigin, e, false, [&] {
    for (int32_t i = 0; i < ydlm_CountList(list); ++i) {
      _Ymos_InputImage* entry = entryAt(list, i);
      // Plain images are passed over and keep their values; a job without blocks succeeds with
      // nothing changed.
      if (!entry->isBlock) continue;
      Copies c{sc::own::Heap<Ytxt_Text>(ystr_Duplicate(units)),
               sc::own::Heap<Ytxt_Text>(ystr_Duplicate(dtmFile))};
      if ((units && !c.units) || (dtmFile && !c.dtm)) return false;
      blocks.emplace_back(entry, std::move(c));
    }
    return true;
  });
  if (!ok) {
    if (!e.failed()) e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return;
  }
  for (auto& [entry, c] : blocks) {
    // From here on nothing can fail, so either every block is updated or none is. The old strings
    // are freed after all copies exist, which lets a caller pass strings taken from one of these
    // blocks.
    ymsc_HeapFree(entry->elevationUnits);
    ymsc_HeapFree(entry->dtmFile);
    entry->elevationUnits = c.units.release();
    entry->dtmFile = c.dtm.release();
    entry->elevationFromFile = fromFile;
    entry->constantElevation = constantElevation;
  }
}

// The arrays hold one value per layer, so nothing can be copied before the
// layer count is known: the caller's arrays have no length of their own.
void CommandLineCreator::SetIdealHistogram(const double* means, const double* stdDevs,
                                           Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::SetIdealHistogram";
  sc::yerr::Slot e(err);
  // The caller must supply at least this many values in each array; a shorter one would be read
  // past its end.
  const int32_t n = inputSettings->layerCount;
  if (n < 1)
    return e.fail(kOrigin, __LINE__, nullptr,
                  u"The layer count is not known: add an image before the ideal histogram!");
  if (!means || !stdDevs)
    return e.fail(kOrigin, __LINE__, nullptr, u"No ideal histogram values given!");
  _Ymos_RadiometrySettings& r = *radiometrySettings;
  // The arrays are made as a pair when either is absent. The nothrow form is used because no guard
  // surrounds this method, and both are checked before the old ones are deleted, so a failure
  // leaves the settings unchanged.
  if (!r.idealMeans || !r.idealStdDevs) {
    std::unique_ptr<double[]> m(new (std::nothrow) double[static_cast<size_t>(n)]());
    std::unique_ptr<double[]> s(new (std::nothrow) double[static_cast<size_t>(n)]());
    if (!m || !s) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    delete[] r.idealMeans;
    delete[] r.idealStdDevs;
    r.idealMeans = m.release();
    r.idealStdDevs = s.release();
  }
  // The values are copied into the job's own arrays, so the caller keeps its arrays and may free
  // them afterwards.
  std::copy(means, means + n, r.idealMeans);
  std::copy(stdDevs, stdDevs + n, r.idealStdDevs);
}

}  // namespace YovarMosaic
