// The import of a project into a batch job: the project's inputs, their
// areas and its settings become settings of the job, and what the batch
// program cannot take as a setting (active areas, cutlines, dodging and
// colour-balancing results) goes into files the caller chooses.
#include <string>
#include <vector>

#include "batch_internal.hpp"
#include "colour_balance_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yaoi.h"
#include "yfio.h"
#include "yhfs.h"
#include "yint.h"
#include "ymos_aoi.h"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymso_cutline.h"
#include "ysmg.h"
#include "ytxt.hpp"

using YovarMosaic::CommandLineCreator;

namespace {

// Origin text given with the reports stored through fail() and to the guard in importProject;
// findProjection reports under an origin of its own.
constexpr const char16_t* kOrigin = u"CommandLineCreator::LoadMOS";
// The %s takes the name area() was given: the located block file, or the image name as the project
// holds it.
constexpr const char16_t* kAoiPrompt =
    u"The image area for\n%s\nhas already been calculated. Please select a file\nto save the "
    u"area into for processing.";
constexpr const char16_t* kCutlinePrompt =
    u"Cutlines have already been calculated for this\nproject. Please select a file to save the "
    u"cutlines\ninto for processing.";
constexpr const char16_t* kDodgePrompt =
    u"Image dodging settings have already been\ncalculated for this project Please select a "
    u"file to\nsave the settings into for processing.";
constexpr const char16_t* kBalancePrompt =
    u"Color balancing settings have already been\ncalculated for this project Please select a "
    u"file to\nsave the settings into for processing.";
// Passed as text where a setter wants a name: the feathering and smoothing calls and both names of
// a projection.
constexpr const char16_t* kDefault = u"<Default>";

// The list holds pointers, so the address ydlm_GetAddr returns is that of a slot, read once to get
// the T*. The index is not checked here; callers stay below countOf() of the same list.
template <typename T>
T* entry(const Ydlm_List* list, int32_t i) {
  return *static_cast<T**>(ydlm_GetAddr(const_cast<Ydlm_List*>(list), i, nullptr));
}

// A null list counts as empty, so loops over it do not run and the steps that need a first element
// return early.
int32_t countOf(const Ydlm_List* list) { return list ? ydlm_CountList(list) : 0; }

// The import's steps share the target, the project and the report slot;
// each step returns false after it has stored the report.
class Import {
 public:
  // Keeps references, no copies: the target, the project, the callbacks and the slot must outlive
  // the object.
  Import(CommandLineCreator& c, const Ymso_MosaicInfo& p, const sc::batch::ChooseFuncs& ch,
         sc::yerr::Slot& e)
      : c_(c), p_(p), ch_(ch), e_(e) {}

  // The && chain stops at the first step that returns false, and what earlier steps set in the job
  // stays set. inputs() must come first: it adds the entries and fills entryOf_, which label()
  // indexes during dodging() and balancing().
  bool run() {
    return inputs() && resampling() && pixelType() && cutlines() && dodging() && balancing() &&
           matching() && projection() && cellAndType() && outputs() && clipBoundary();
  }

 private:
  // Returns false so that a step can store its report and leave in one return statement. A null
  // cause is passed where the import itself found the problem.
  bool fail(int line, Yerr_ErrorReport* cause, const char16_t* message) {
    e_.fail(kOrigin, line, cause, message);
    return false;
  }
  int32_t imageCount() const { return countOf(p_.images); }
  const Ymso_Image* image(int32_t i) const { return entry<Ymso_Image>(p_.images, i); }
  // The job's entries so far.
  int32_t entryCount() const {
    // Probes indexes from 0 until GetInputImage gives null: with two entries, index 2 is null and
    // the result is 2. Entries the job held before the import are counted too.
    int32_t n = 0;
    while (c_.GetInputImage(n)) ++n;
    return n;
  }
  // The name a record of image i is labelled with: its own entry's (the
  // block's, for an image merged into its block's entry).
  const Ytxt_Text* label(int32_t i) const {
    // Valid once inputs() has dealt with image i, since entryOf_ has no element for it before
    // then.
    const YovarMosaic::_Ymos_InputImage* in = c_.GetInputImage(entryOf_[static_cast<size_t>(i)]);
    return in ? in->fileName : nullptr;
  }
  // Asks a choose callback; the new name, or null.
  static sc::own::Heap<Ytxt_Text> choose(YovarMosaic::ChooseFileFunc f, void* data,
                                         const Ytxt_Text* prompt, Yerr_ErrorReport** cause) {
    // A callback that was not supplied gives the same null as one that returns no name, with cause
    // left untouched. The callers treat both as a failed step.
    if (!f) return nullptr;
    return sc::own::Heap<Ytxt_Text>(f(data, prompt, cause));
  }

  // ---- Inputs, image by image; the images of one block make one entry ----
  bool inputs() {
    // blocks and blockEntries run in parallel: blocks[b] was added as entry blockEntries[b]. A
    // failure between the two pushes leaves the function, so the lengths agree whenever the search
    // below runs. The names are kept as the project spells them, not as located.
    std::vector<std::u16string> blocks;  // compared ignoring case
    std::vector<int32_t> blockEntries;
    for (int32_t i = 0; i < imageCount(); ++i) {
      const Ymso_Image* img = image(i);
      Yerr_ErrorReport* cause = nullptr;
      if (img->blk_file) {
        // Images naming a.blk, no block, then A.BLK, imported into an empty job, give entryOf_ =
        // {0, 1, 0}: the third finds b = 0 and reuses that entry.
        size_t b = 0;
        while (b < blocks.size() && !ystr_Eqic(blocks[b].c_str(), img->blk_file)) ++b;
        if (b < blocks.size()) {
          entryOf_.push_back(blockEntries[b]);
          // Leaving here skips area() and AddBlock, so the active area and elevation of a block's
          // entry come from the first image that names it.
          continue;
        }
        blocks.emplace_back(img->blk_file);
        sc::own::Heap<Ytxt_Text> block = sc::batch::locate(img->blk_file, &cause);
        if (!block) return fail(__LINE__, cause, u"Error finding file!");
        // The area is a current setting that the next added entry takes up, so area() has to run
        // before AddBlock, and likewise before AddImages in the other branch.
        if (!area(img, block.get())) return false;
        const Ymso_ElevationInfo* el = img->elevation;
        // The units and the constant height are read from this record below, so a block image
        // without one ends the import.
        if (!el) return fail(__LINE__, nullptr, u"Error loading block file!");
        sc::own::Heap<Ytxt_Text> dtm;
        // With any other is_file value dtm stays null and AddBlock is told that the elevation is
        // not a file.
        if (el->is_file == 1) {
          dtm = sc::batch::locate(el->dtm_file, &cause);
          if (!dtm) return fail(__LINE__, cause, u"Error finding file!");
        }
        c_.AddBlock(block.get(), el->units, el->is_file == 1, dtm.get(), el->const_value, &cause);
        // Failure of AddBlock is judged by cause alone, as it is for AddImages and the setters.
        if (cause) return fail(__LINE__, cause, u"Error loading block file!");
        blockEntries.push_back(entryCount() - 1);
      } else {
        if (!area(img, img->imagename)) return false;
        sc::own::Heap<Ytxt_Text> name = sc::batch::locate(img->imagename, &cause);
        if (!name) return fail(__LINE__, cause, u"Error finding file!");
        const Ytxt_Text* names[] = {name.get()};
        c_.AddImages(1, names, &cause);
        if (cause) return fail(__LINE__, cause, u"Error adding image!");
      }
      // The entry just added is the last one, hence the count less one. Together with the push
      // before the continue above, this gives entryOf_ exactly one element per image, in project
      // order.
      entryOf_.push_back(entryCount() - 1);
    }
    return true;
  }

  // The current area for the next entry: an area worked out already is
  // written as an AOI file the caller names; the file is closed and the AOI
  // freed on every path.
  bool area(const Ymso_Image* img, const Ytxt_Text* promptName) {
    Yerr_ErrorReport* cause = nullptr;
    // Types 1 to 4 mean that an active area exists. For the rest the entire area is set
    // explicitly, so that the area of an image handled earlier does not carry over to this entry.
    if (img->active_type < 1 || img->active_type > 4) {
      c_.SetAreaType(YovarMosaic::AREA_ENTIRE, &cause);
      return cause ? fail(__LINE__, cause, sc::yerr::kOutOfMemory) : true;
    }
    sc::own::Heap<Ytxt_Text> prompt(ystr_Sprintf(nullptr, kAoiPrompt, &cause, promptName));
    if (!prompt) return fail(__LINE__, cause, sc::yerr::kOutOfMemory);
    sc::own::Heap<Ytxt_Text> file = choose(ch_.aoi, ch_.aoiData, prompt.get(), &cause);
    if (!file) return fail(__LINE__, cause, u"Unable to find file to store image area AOIs!");
    // Without an active region or map information no AOI can be made; aoi is then null and the
    // test below fails the step.
    sc::own::Aoi aoi(img->activeRegion && p_.mapInfo
                         ? ymos_MakeActiveAreaAOI(p_.mapInfo, p_.proParameters, img->activeRegion,
                                                  yint_GetInit(), &cause)
                         : nullptr);
    // An AOI returned together with a report also counts as failed; the wrapper frees it on
    // return.
    if (!aoi || cause) return fail(__LINE__, cause, u"Error generating active area AOI!");
    // Created after the AOI exists, so a failed generation leaves the chosen file untouched.
    sc::own::HfsFile hfs(yhfs_FileCreate(file.get(), yint_GetInit(), &cause, 0));
    if (!hfs) return fail(__LINE__, cause, u"Error creating active area file!");
    if (yaoi_WriteAoiToHfsFile(hfs.get(), u":", nullptr, aoi.get(), &cause) != 0)
      return fail(__LINE__, cause, u"Error writing AOI to file!");
    // release() hands the file to this explicit close, so an error that shows up at closing is
    // reported and the wrapper does not close the file a second time.
    if (yhfs_FileClose(hfs.release(), &cause) != 0)
      return fail(__LINE__, cause, u"Error writing AOI to file!");
    c_.SetAreaAOI(file.get(), &cause);
    // Skipped when SetAreaAOI failed, which keeps the first report in cause.
    if (!cause) c_.SetAreaType(YovarMosaic::AREA_INDIVIDUAL, &cause);
    return cause ? fail(__LINE__, cause, sc::yerr::kOutOfMemory) : true;
  }

  // Returns true on failure, the reverse of the steps, so callers negate it. The line is a
  // parameter because __LINE__ in here would name this function instead of the calling step.
  bool setterFailed(Yerr_ErrorReport* cause, int line) {
    return cause ? (fail(line, cause, sc::yerr::kOutOfMemory), true) : false;
  }

  // ---- Resampling, from the first image ----
  bool resampling() {
    if (imageCount() == 0) return true;
    const Ymso_Image* first = image(0);
    const char16_t* method = nullptr;
    // This flag outranks resampleInfo: with the flag at 1 and interpolation_type 1 the method is
    // still bicubicspline.
    if (first->use_bicubic_spline_resampling == 1) {
      method = u"bicubicspline";
    } else if (first->resampleInfo) {
      switch (first->resampleInfo->interpolation_type) {
        case 1:
          method = u"bilinearinterpolation";
          break;
        case 2:
          method = u"cubicconvolution";
          break;
        case 3:
          method = u"lagrange";
          break;
        case 4:
          method = u"bicubicspline";
          break;
        // Takes 0 and any value above 4 or below 0.
        default:
          method = u"nearestneighbor";
          break;
      }
    }
    // Neither the flag nor a resampleInfo was present, so the job keeps the method it has.
    if (!method) return true;
    Yerr_ErrorReport* cause = nullptr;
    c_.SetImageResampleMethod(method, &cause);
    return !setterFailed(cause, __LINE__);
  }

  // Value 1 of matchAction is handled here and value 2 in matching(); the setter takes no report
  // slot, so this step cannot fail.
  bool pixelType() {
    c_.SetInputPixelType(p_.matchAction == 1 ? YovarMosaic::PIXEL_CONTRAST_TABLES
                                             : YovarMosaic::PIXEL_FILE_VALUES);
    return true;
  }

  // ---- Cutlines, feathering and smoothing, from the first intersect ----
  bool cutlines() {
    if (countOf(p_.intersects) == 0) return true;
    const Ymso_Intersect* first = entry<Ymso_Intersect>(p_.intersects, 0);
    Yerr_ErrorReport* cause = nullptr;
    // Returns before the feathering and smoothing below, so a first intersect of type 0 leaves
    // those settings of the job alone as well.
    if (first->cutline_type == 0) return true;
    if (first->cutline_type == 1 || first->cutline_type == 2) {
      sc::own::Heap<Ytxt_Text> file = choose(ch_.shape, ch_.shapeData, kCutlinePrompt, &cause);
      if (!file) return fail(__LINE__, cause, u"Unable to find file to store cutlines!");
      // Takes the whole project, not just the first intersect, and must write the file before its
      // name goes to the job.
      ymso_SaveCutlines(&p_, file.get(), &cause);
      if (cause) return fail(__LINE__, cause, u"Error saving cutlines!");
      c_.SetUserCutlines(file.get(), &cause);
      if (setterFailed(cause, __LINE__)) return false;
      c_.SetCutlineType(YovarMosaic::CUTLINE_USER_FILE);
    } else {
      c_.SetCutlineType(YovarMosaic::CUTLINE_NONE);
    }
    // The distance is handed over for feathertype 2 alone: a feather_distance of 10 gives 10.0
    // with type 2 and 0.0 with type 1.
    if (first->stitchtype == 5 && first->feathertype != 0) {
      c_.SetFeathering(true, first->feathertype == 2 ? first->feather_distance : 0.0, kDefault,
                       &cause);
      if (setterFailed(cause, __LINE__)) return false;
    }
    // Independent of stitchtype and of whether feathering was set.
    if (first->smoothtype != 0) {
      c_.SetSmoothing(true, first->smooth_distance, kDefault, &cause);
      if (setterFailed(cause, __LINE__)) return false;
    }
    return true;
  }

  // ---- Dodging: the images' records into one chosen file ----
  bool dodging() {
    if (p_.dodge_images != 1) return true;
    bool any = false;
    // Looks for a record before asking for a file, so the caller is not prompted when there is
    // nothing to save. Dodging is then switched on without a file.
    for (int32_t i = 0; i < imageCount(); ++i) any = any || image(i)->idInfo;
    if (!any) return c_.SetDodging(true), true;
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Heap<Ytxt_Text> file = choose(ch_.text, ch_.textData, kDodgePrompt, &cause);
    if (!file) return fail(__LINE__, cause, u"Unable to find file to store dodge settings!");
    // The first record replaces what the chosen file held; the later ones
    // append.
    int32_t append = 0;
    for (int32_t i = 0; i < imageCount(); ++i) {
      if (!image(i)->idInfo) continue;
      if (ymos_IDInfoSaveASCII(image(i)->idInfo, file.get(), label(i), append, &cause) != 0)
        return fail(__LINE__, cause, u"Error saving dodging settings!");
      // Set after the first record written, not after image 0: if image 0 has no idInfo, the
      // record of image 1 is still the one that replaces the old contents.
      append = 1;
    }
    c_.SetDodging(true);
    c_.SetDodgingFile(file.get(), &cause);
    return !setterFailed(cause, __LINE__);
  }

  // ---- Colour balancing: the stored infos, one record per image ----
  bool balancing() {
    if (p_.balance_images != 1) return true;
    // An image's array holds the project's nbands entries: no more are read.
    const int32_t layers = std::min(c_.GetLayerCount(), p_.nbands);
    // The first stored info, by image and then by layer, supplies the surface method for the whole
    // job; the !found conditions end both loops there.
    const Ymos_CBInfo* found = nullptr;
    for (int32_t i = 0; i < imageCount() && !found; ++i)
      for (int32_t k = 0; image(i)->cbInfos && k < layers && !found; ++k)
        found = image(i)->cbInfos[k];
    if (!found) {
      // With no stored infos there is no file to ask for. Balancing is switched on if the project
      // wanted it automatic; otherwise the job's setting stays as it is.
      if (p_.autoBalance == 1) c_.SetColorBalancing(true);
      return true;
    }
    const auto method = static_cast<_ymos_SurfaceMethod>(found->surfaceMethod);
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Heap<Ytxt_Text> file = choose(ch_.text, ch_.textData, kBalancePrompt, &cause);
    if (!file)
      return fail(__LINE__, cause, u"Unable to find file to store color balance settings!");
    int32_t append = 0;
    for (int32_t i = 0; i < imageCount(); ++i) {
      const Ymso_Image* img = image(i);
      // An image whose array exists but holds only null infos is not skipped; it still gets a
      // record.
      if (!img->cbInfos) continue;
      // The target owns copies; the project keeps and frees its own infos.
      Ymos_CBTarget* target =
          ymos_CBTargetCreate(nullptr, 0, 0, c_.GetLayerCount(), nullptr, nullptr, &cause);
      // From here failures clear ok instead of returning, so that control reaches the destroy call
      // below.
      bool ok = target != nullptr;
      // The target is made for all the job's layers but filled up to the smaller count: with 4
      // layers and 3 bands, indexes 0 to 2 are looked at and layer 3 gets no info.
      for (int32_t k = 0; ok && k < layers; ++k) {
        if (!img->cbInfos[k]) continue;
        Ymos_CBInfo* copy = ymos_CBInfoCopy(img->cbInfos[k], &cause);
        ok = copy != nullptr;
        if (ok) ymos_CBTargetSetCBInfo(target, k, copy, &cause);
        // ymos_CBTargetSetCBInfo reports failure through cause, so that is folded into ok before
        // the next layer.
        ok = ok && !cause;
      }
      ok = ok && ymos_CBTargetSaveASCII(target, file.get(), label(i), append, &cause) == 0;
      // Comes before the test of ok, so a failed copy or save frees the target too.
      ymos_CBTargetDestroy(target, nullptr);
      if (!ok) return fail(__LINE__, cause, u"Error saving color balancing settings!");
      append = 1;
    }
    // Reached after all the records are saved, so the job does not refer to a half-written file.
    c_.SetColorBalancing(true);
    c_.SetCBSurfaceMethod(method);
    c_.SetCBFile(file.get(), &cause);
    return !setterFailed(cause, __LINE__);
  }

  // ---- Matching ----
  bool matching() {
    if (p_.matchAction != 2) return true;
    using namespace YovarMosaic;
    // The type pairs an area with a histogram kind: 0 and 2 use overlaps, 1 and 3 whole images; 0
    // and 1 work by band, 2 and 3 on intensity. Another value leaves both settings alone, but the
    // source is still chosen below.
    switch (p_.matchType) {
      case 0:
        c_.SetHistogramArea(HISTOGRAM_AREA_OVERLAPS), c_.SetHistogramType(HISTOGRAM_BANDWISE);
        break;
      case 1:
        c_.SetHistogramArea(HISTOGRAM_AREA_ALL), c_.SetHistogramType(HISTOGRAM_BANDWISE);
        break;
      case 2:
        c_.SetHistogramArea(HISTOGRAM_AREA_OVERLAPS), c_.SetHistogramType(HISTOGRAM_INTENSITY);
        break;
      case 3:
        c_.SetHistogramArea(HISTOGRAM_AREA_ALL), c_.SetHistogramType(HISTOGRAM_INTENSITY);
        break;
      default:
        break;
    }
    Yerr_ErrorReport* cause = nullptr;
    const Ymos_ExtReference* ext = p_.extReference;
    // An external reference in use outranks reference_image, which is not looked at in that case.
    if (ext && ext->useExternalReference) {
      // Without parameters the reference is a file to locate; with them it is the stored means and
      // deviations.
      if (!ext->usingParams) {
        sc::own::Heap<Ytxt_Text> source = sc::batch::locate(ext->sourceFile.text, &cause);
        if (!source) return fail(__LINE__, cause, u"Error finding histogram source file!");
        c_.SetHistogramSource(HISTOGRAM_SOURCE_EXTERNAL);
        c_.SetExternalHistogramFile(source.get(), &cause);
        return !setterFailed(cause, __LINE__);
      }
      // One ideal value per band of the project; the job needs one per layer.
      if (!ext->mean || !ext->stdDev || p_.nbands < c_.GetLayerCount())
        return fail(__LINE__, nullptr, u"Error reading ideal histogram values!");
      c_.SetHistogramSource(HISTOGRAM_SOURCE_IDEAL);
      // No length is passed, which is why the band count was compared with the layer count first:
      // 3 bands for 4 layers is refused, 4 for 3 is accepted.
      c_.SetIdealHistogram(ext->mean, ext->stdDev, &cause);
      return cause ? fail(__LINE__, cause, u"Error reading ideal histogram values!") : true;
    }
    // A reference outside the image list (-1, the default, included) means
    // the images themselves.
    const int32_t ref = p_.reference_image;
    // Index 0 counts as the images themselves too. With 5 images, 1 to 4 select an external
    // histogram, while -1, 0 and 5 do not.
    if (ref <= 0 || ref >= imageCount()) {
      c_.SetHistogramSource(HISTOGRAM_SOURCE_IMAGES);
      return true;
    }
    c_.SetHistogramSource(HISTOGRAM_SOURCE_EXTERNAL);
    c_.SetExternalHistogramFile(image(ref)->imagename, &cause);
    return !setterFailed(cause, __LINE__);
  }

  // ---- Projection: the first image's, or one of a projection library ----
  bool projection() {
    Yerr_ErrorReport* cause = nullptr;
    if (imageCount() > 0) {
      const Ymso_Image* first = image(0);
      // A calibration, when present, decides the parameters even if the image has its own.
      const Yprj_ProParameters* pp =
          first->calibration ? first->calibration->proParameters : first->proParameters;
      // The project's output projection is that of the first image, so the default is enough and
      // no library is searched. A missing set of parameters on either side goes on to
      // findProjection.
      if (p_.proParameters && pp && yprj_ProParametersEqual(p_.proParameters, pp) == 1) {
        c_.SetProjection(kDefault, kDefault, &cause);
        return !setterFailed(cause, __LINE__);
      }
    }
    if (!sc::batch::findProjection(c_, p_.mapInfo, p_.proParameters, &cause))
      return fail(__LINE__, cause, u"Error determining output projection!");
    return true;
  }

  bool cellAndType() {
    // Without map information the job keeps its cell size.
    if (p_.mapInfo) c_.SetCellSize(p_.mapInfo->pixelSize.width, p_.mapInfo->pixelSize.height);
    c_.SetDataType(p_.outputType);
    return true;
  }

  // ---- Output kind and its definition file ----
  bool outputs() {
    using namespace YovarMosaic;
    Yerr_ErrorReport* cause = nullptr;
    // Values outside 1 to 6 mean a single output, 3 tiles and 4 a map series. For 1, 2, 5 and 6
    // the first file present decides, in the order ascii, aoi, vec: value 5 with both an ascii and
    // an aoi file gives tiles.
    const int32_t a = p_.outputArea;
    if (a <= 0 || a > 6) {
      c_.SetOutputType(OUTPUT_SINGLE);
    } else if (a == 3) {
      c_.SetOutputType(OUTPUT_TILES);
      // Without this file the kind stays tiles and no definition file is set.
      if (p_.mshOutputFile) return tileFile(p_.mshOutputFile);
    } else if (a == 4) {
      c_.SetOutputType(OUTPUT_MAP_SERIES);
      if (p_.usgsSeriesName) c_.SetUSGSDBName(p_.usgsSeriesName, &cause);
    } else if (p_.asciiOutputFile) {
      c_.SetOutputType(OUTPUT_TILES);
      return tileFile(p_.asciiOutputFile);
    } else if (p_.aoiOutputFile) {
      c_.SetOutputType(OUTPUT_POLYGONS);
      sc::own::Heap<Ytxt_Text> f = sc::batch::locate(p_.aoiOutputFile, &cause);
      if (!f) return fail(__LINE__, cause, u"Error finding polygon output file!");
      c_.SetOutputPolygonFile(f.get(), &cause);
    } else {
      c_.SetOutputType(OUTPUT_POLYGONS);
      if (p_.vecOutputFile) c_.SetOutputPolygonFile(p_.vecOutputFile, &cause);
    }
    // Shared end of the branches that did not return; cause is still null where no setter with a
    // report slot was called.
    return !setterFailed(cause, __LINE__);
  }
  // Takes either tile definition file, the msh or the ascii one; the output kind has been set by
  // the caller.
  bool tileFile(const Ytxt_Text* name) {
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Heap<Ytxt_Text> f = sc::batch::locate(name, &cause);
    if (!f) return fail(__LINE__, cause, u"Error finding tile output file!");
    c_.SetOutputTileFile(f.get(), &cause);
    return !setterFailed(cause, __LINE__);
  }

  bool clipBoundary() {
    // No boundary file is not an error; the job's clip setting is left alone.
    if (!p_.boundaryAoiFile) return true;
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Heap<Ytxt_Text> f = sc::batch::locate(p_.boundaryAoiFile, &cause);
    if (!f) return fail(__LINE__, cause, u"Error finding clip boundary file!");
    c_.SetClipFile(f.get(), &cause);
    return !setterFailed(cause, __LINE__);
  }

  CommandLineCreator& c_;
  const Ymso_MosaicInfo& p_;
  const sc::batch::ChooseFuncs& ch_;
  sc::yerr::Slot& e_;
  std::vector<int32_t> entryOf_;  // the job's entry of each project image
};

}  // namespace

namespace sc::batch {

bool importProject(CommandLineCreator& target, const Ymso_MosaicInfo& project,
                   const ChooseFuncs& choose, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The Import is a temporary that lives for this one call, so the references it keeps to e and
  // choose stay valid throughout run().
  return sc::yerr::guard(kOrigin, e, false,
                         [&] { return Import(target, project, choose, e).run(); });
}

// The projection libraries are searched in the order found, items in file
// order; a library that cannot be read is skipped.
bool findProjection(CommandLineCreator& target, const Yprj_MapInfo* mapInfo,
                    const Yprj_ProParameters* pp, Yerr_ErrorReport** err) {
  static const char16_t* kGuess = u"CommandLineCreator::GuessProjection";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kGuess, e, false, [&]() -> bool {
    Yerr_ErrorReport* cause = nullptr;
    // No parameters, or a projection named "Unknown" in any letter case, leaves nothing to look
    // for. This comes before the environment lookup, so such projects import without the variable
    // set.
    if (!pp || (mapInfo && mapInfo->proName && ystr_Eqic(mapInfo->proName, u"Unknown"))) {
      target.SetProjection(kDefault, kDefault, &cause);
      return cause ? (e.fail(kGuess, __LINE__, cause, sc::yerr::kOutOfMemory), false) : true;
    }
    // Needed from here on: an unset variable is a failure, whereas a search without a match ends
    // in the default projection and success.
    const char* path = std::getenv("YOVAR_PROJECTION_PATH");
    if (!path)
      return e.fail(kGuess, __LINE__, nullptr, u"Unable to find projection library location!"),
             false;
    // Held in a local so that the pointer from c_str() stays valid during the folder search.
    const std::u16string pathText = sc::ytxt::fromUtf8(path);
    sc::own::Names folders(yfio_SearchListFromPath(pathText.c_str()));
    // If the folders give no list, files is null, the loop is skipped and the default at the end
    // applies.
    sc::own::Names files(folders ? yfio_SearchListGenerateAndIdentifyFiles(folders.get(), u"*.plb")
                                 : nullptr);
    for (int32_t i = 0; files && i < ystr_StringListCount(files.get()); ++i) {
      const Ytxt_Text* name = ystr_StringListGet(files.get(), i);
      // Takes the report of this one library, so a failed read reaches neither cause nor the
      // caller; lib is then null and the inner loop does not run.
      sc::yerr::Owned dropped;
      sc::own::ProjectionLibrary lib(yprj_ProjectionLibraryRead(name, &dropped));
      for (int32_t k = 0; lib && k < yprj_ProjectionLibraryItemCount(lib.get()); ++k) {
        const Yprj_ProjectionItem* item = yprj_ProjectionLibraryGetItemByIndex(lib.get(), k);
        // The first equal item wins, so a match in an earlier library hides equal ones in later
        // libraries.
        if (yprj_ProParametersEqual(yprj_ProjectionItemProParametersGet(item), pp) != 1) continue;
        // The library's file name serves as the first name and the item's name as the second. Both
        // are fetched from files and lib, which must still be alive for this call.
        target.SetProjection(name, yprj_ProjectionItemGetName(item), &cause);
        return cause ? (e.fail(kGuess, __LINE__, cause, sc::yerr::kOutOfMemory), false) : true;
      }
    }
    // A missing match is logged rather than reported as an error, and the function still returns
    // true if the default can be set.
    ysmg_LogMessage(1,
                    u"Unable to determine output projection category! Please reset it "
                    u"manually!");
    target.SetProjection(kDefault, kDefault, &cause);
    return cause ? (e.fail(kGuess, __LINE__, cause, sc::yerr::kOutOfMemory), false) : true;
  });
}

}  // namespace sc::batch
