// The first half of the mosaic drivers: the request's inputs opened, given
// their geometry and set up for the stitch operations.  One implementation
// for the four generations, read off the table below.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "driver_inputs_internal.hpp"
#include "radiometric_setup_internal.hpp"
#include "reprojection_internal.hpp"
#include "request_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymos_reprojection.h"
#include "ymsc.h"
#include "ypmg.h"
#include "ysmg.h"
#include "ysta.h"
#include "ytxt.hpp"

namespace {

// How an input's null value is found and set.
enum class NullRule {
  None,        // the first two generations leave null values alone
  FirstLayer,  // the first layer's value on the other layers, and into the entry
  Entry        // the entry's value, else the first layer's, on the first nbands layers
};
// Which reprojection makes the input's transforms.
enum class Reprojection { Pair, Layer, LayerWithTarget };

// The generation table of the first half.
struct InputsGeneration {
  int32_t generation;
  const char16_t* origin;
  bool filterPreference;  // "null_value_filter" off while each input opens
  NullRule nullRule;
  Reprojection reprojection;
  bool dodging;       // the dodging infos' names and set-up
  bool stackBuffers;  // two stacks and two masks, else a block, a stack and a mask
  bool abutting;      // the abutting-tiles test
};

// A row is found by position, generation minus one, so the rows must stay in ascending generation
// order; the generation column itself takes no part in the lookup.
constexpr InputsGeneration kInputGenerations[4] = {
    {1, u"ymos_Mosaic", false, NullRule::None, Reprojection::Pair, false, false, false},
    {2, u"ymos_Mosaic", false, NullRule::None, Reprojection::Layer, true, false, false},
    {3, u"ymos_MosaicXX", true, NullRule::FirstLayer, Reprojection::Layer, true, true, false},
    {4, u"ymos_MosaicXXX", true, NullRule::Entry, Reprojection::LayerWithTarget, true, true, true},
};

// An out-of-range number is clamped to the nearest row instead of being refused: 0 gives the first
// generation's row and 7 the fourth's.
const InputsGeneration& inputsGeneration(int32_t g) {
  return kInputGenerations[std::clamp(g, 1, 4) - 1];
}

constexpr const char16_t* kFilterCategory = u"filepref";
constexpr const char16_t* kFilterKey = u"null_value_filter";
// Width and height, in pixels, of every work buffer that makeBuffers creates.
constexpr int32_t kBlock = 64;

// "null_value_filter" switched off while one input opens, and back on when
// it was on, on every path out of the scope.
class FilterOff {
 public:
  // With wasOn false both the constructor and the destructor leave the preference alone, so a
  // filter that was off is not switched on by mistake.
  explicit FilterOff(bool wasOn) : on_(wasOn) {
    if (on_) ypmg_PutBooleanPreference(kFilterCategory, kFilterKey, 0, nullptr);
  }
  ~FilterOff() {
    if (on_) ypmg_PutBooleanPreference(kFilterCategory, kFilterKey, 1, nullptr);
  }
  // A copy would run the destructor a second time and could switch the filter back on while an
  // input is still being opened.
  FilterOff(const FilterOff&) = delete;
  FilterOff& operator=(const FilterOff&) = delete;

 private:
  bool on_;
};

void logUnopened(const Ytxt_Text* name) {
  ysmg_LogMessage(1, u"Unable to open input file %s! Results will be incomplete.", name);
}

// The null value of a newly opened input (the table's rule).
template <typename Image>
void setNullValues(const InputsGeneration& g, Image* image, int32_t nbands) {
  Yimg_LayerStack* s = image->layerStack;
  // The count is tested before layers[0] is read. Under the None rule nothing is looked up at all.
  if (g.nullRule == NullRule::None || nbands < 1 || s->count < 1) return;
  sc::own::Heap<double> own(yimg_LayerRasterNullValueGet(s->layers[0], nullptr));
  if (g.nullRule == NullRule::FirstLayer) {
    // The first layer's value (or none) on layers 2 .. nbands; with a value
    // the entry gets it as a further f64 row.
    for (int32_t b = 1; b < nbands && b < s->count; ++b)
      yimg_LayerRasterNullValueSet(s->layers[b], own.get(), nullptr);
    // With no value on the first layer, the loop above has handed null to the other layers, and
    // the entry keeps the rows it had.
    if (!own) return;
    // The new value goes after the existing rows: an entry with 2 rows becomes one with 3, the old
    // values in rows 0 and 1 and the layer's value in row 2. An entry without a table gets a
    // single row.
    const int32_t rows = image->nullValue ? image->nullValue->rows : 0;
    sc::own::Data values(ygda_BaseDataCreate(rows + 1, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
    if (!values) return;
    for (int32_t r = 0; r < rows; ++r)
      ygda_BaseDataSetElement(values.get(), r, 0, ygda_BaseDataGetElement(image->nullValue, r, 0));
    ygda_BaseDataSetElement(values.get(), rows, 0, *own);
    // The old table is deleted only now, after its rows have been copied; a failed creation above
    // returns early and leaves the entry with its old table.
    ygda_BaseDataDelete(image->nullValue);
    image->nullValue = values.release();
    return;
  }
  // Entry rule: row 0 of the entry's table wins over the value stored in the first layer, and with
  // neither present the layers are left as they are.
  double value = 0.0;
  if (image->nullValue && image->nullValue->rows > 0)
    value = ygda_BaseDataGetElement(image->nullValue, 0, 0);
  else if (own)
    value = *own;
  else
    return;
  // This loop starts at layer 0, unlike the one for the FirstLayer rule, because the value may
  // come from the entry and then has to replace the first layer's own.
  for (int32_t b = 0; b < nbands && b < s->count; ++b)
    yimg_LayerRasterNullValueSet(s->layers[b], &value, nullptr);
}

// Opens input i's stack when the caller did not.  False: the input could
// not be opened (logged, `use` 0); the run goes on without it.
template <typename Image>
bool openInput(const InputsGeneration& g, Image* image, int32_t nbands, bool filterOn,
               Yint_InitData* init) {
  // Two cases follow. A stack opened here gets its null values and has `use` set to 1; one brought
  // by the caller is only checked for its layer count, and its null values stay untouched.
  if (!image->layerStack) {
    // Error reports of the opening calls are collected here and not passed on, since an unopened
    // input is logged and skipped and does not fail the run.
    sc::yerr::Owned dropped;
    sc::own::Names names(yimg_LayerGetNames(image->imagename, init, &dropped));
    if (!names) {
      logUnopened(image->imagename);
      image->use = 0;
      return false;
    }
    // The scope lasts to the end of this branch, so the filter is still off while setNullValues
    // reads and writes the layers' values.
    FilterOff off(g.filterPreference && filterOn);
    image->layerStack = yimg_LayerStackOpen(names.get(), init, &dropped, 0);
    if (!image->layerStack) {
      logUnopened(image->imagename);
      image->use = 0;
      return false;
    }
    // An input with fewer layers than the run's bands would be read past
    // its last layer: it is dropped like one that cannot be opened.
    if (image->layerStack->count < nbands) {
      ysmg_LogMessage(1, u"Input file %s has fewer than %d layers! Results will be incomplete.",
                      image->imagename, nbands);
      yimg_LayerStackClose(image->layerStack, nullptr);
      // The pointer is cleared with the close, so that later code testing layerStack does not meet
      // a closed stack.
      image->layerStack = nullptr;
      image->use = 0;
      return false;
    }
    setNullValues(g, image, nbands);
    image->use = 1;
    return true;
  }
  // A caller's stack that is too short is marked unused but not closed here, in contrast to one
  // opened above.
  if (image->layerStack->count < nbands) {
    ysmg_LogMessage(1, u"Input file %s has fewer than %d layers! Results will be incomplete.",
                    image->imagename, nbands);
    image->use = 0;
    return false;
  }
  // A caller can leave out an input it has opened itself by setting `use` to 0; the input then
  // gets no geometry.
  return image->use != 0;
}

// The projection parameters of the output space: the request's, else those
// of its projection (a request left at its default null member still
// reprojects its inputs).
const Yprj_ProParameters* outputProParameters(const Ymos_MosaicInfoX& r) {
  if (r.proParameters) return r.proParameters;
  return r.projection ? yprj_MapProjectionCSRGet(r.projection, u"Yprj_ProParameters") : nullptr;
}

// The transforms of a later entry (xform, then mapXform).
bool makeTransforms(const InputsGeneration& g, Ymos_MosaicInfoX& r, Ymos_MosaicImageX* image,
                    Yint_InitData* init, sc::yerr::Slot& e) {
  Yimg_Layer* layer = image->layerStack->layers[0];
  // Flag 1 makes xform and flag 0 mapXform. If the second fails, the first stays in the entry, and
  // a transform already supplied by the caller is not made again.
  for (int32_t flag = 1; flag >= 0; --flag) {
    // A reference to the member itself, so the assignment below stores the new transform straight
    // into the entry.
    Yxfr_XForm*& slot = flag ? image->xform : image->mapXform;
    if (slot) continue;
    double rms = 0.0;
    Yerr_ErrorReport* cause = nullptr;
    slot = g.reprojection == Reprojection::LayerWithTarget
               ? ymos_LayerReprojectionXX(layer, r.units, r.projection, r.mapInfo,
                                          outputProParameters(r), 4, 4, image->rms_tolerance, &rms,
                                          flag, image, nullptr, r.dtmCacheSources, r.dtmCacheFiles,
                                          init, &cause)
               : ymos_LayerReprojectionX(layer, r.units, r.projection, 4, 4, image->rms_tolerance,
                                         &rms, flag, image, nullptr, r.dtmCacheSources,
                                         r.dtmCacheFiles, init, &cause);
    if (!slot) return e.fail(g.origin, __LINE__, cause, u"LayerReprojection failed"), false;
  }
  return true;
}

// The first request's entries get one transform from one call, without the terrain caches and the
// second direction that the later overload handles.
bool makeTransforms(const InputsGeneration& g, Ymos_MosaicInfo& r, Ymos_MosaicImage* image,
                    Yint_InitData* init, sc::yerr::Slot& e) {
  if (image->xform) return true;
  double rms = 0.0;
  Yerr_ErrorReport* cause = nullptr;
  image->xform = ymos_LayerReprojection(image->layerStack->layers[0], r.units, r.projection, 4, 4,
                                        image->rms_tolerance, &rms, 1, init, &cause);
  if (!image->xform) return e.fail(g.origin, __LINE__, cause, u"LayerReprojection failed"), false;
  return true;
}

// The footprint: the whole-file boundary carried into the output map.
template <typename Request, typename Image>
bool makeFootprint(const InputsGeneration& g, Request& r, Image* image, sc::yerr::Slot& e) {
  // A footprint supplied by the caller is kept as it is, without a check against the transform.
  if (image->footprint) return true;
  const Yimg_Layer* layer = image->layerStack->layers[0];
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Region boundary(
      ymos_EntireFileBoundary(image->imagename, layer->width, layer->height, &cause));
  if (!boundary) return e.fail(g.origin, __LINE__, cause, u"ymos_EntireFileBoundary failed"), false;
  // The two requests hold their transforms differently. The first one's xform is indexed, and
  // element 1 carries the boundary into the map; the later one's single xform runs the other way
  // for this purpose and must be inverted first.
  if constexpr (std::is_same_v<Image, Ymos_MosaicImage>) {
    image->footprint =
        ymos_PolyTransRegion(image->xform[1], boundary.get(), r.tolerance, 1, &cause);
  } else {
    // A failed inversion is not reported at once: the footprint stays null, and the check after
    // this branch reports it with the cause set here.
    sc::own::XForm inverse(yxfr_XFormInvert(image->xform, 0, &cause));
    if (inverse)
      image->footprint =
          ymos_XformTransRegion(inverse.get(), boundary.get(), r.tolerance, 1, &cause);
  }
  if (!image->footprint) return e.fail(g.origin, __LINE__, cause, u"PolyTransRegion failed"), false;
  return true;
}

// The cutlines go before the array that points to them. Pointer and count are cleared together, so
// a second call finds nothing to free.
template <typename Image>
void freeOverlaps(Image* image) {
  for (int32_t k = 0; k < image->noverlaps && image->overlaps; ++k)
    ymos_PolylineFree(image->overlaps[k].cutline);
  ymsc_HeapFree(image->overlaps);
  image->overlaps = nullptr;
  image->noverlaps = 0;
}

// The union region and the default overlap entries of input i.  The
// accumulated region comes from the last earlier input that was opened: its
// footprint when it was the first opened, else the outline of its union
// region; with none opened before, the union is a copy of the footprint
// (an input that could not be opened has no region to take).
template <typename Request, typename Image>
bool makeOverlapRegion(const InputsGeneration& g, Request& r, int32_t i, sc::yerr::Slot& e) {
  Image* image = r.images[i];
  // A union region given by the caller is kept together with its overlap entries, as both belong
  // to the same polygon numbering.
  if (image->overlapRegion) return true;
  // Entries left from before refer to polygons by index, and those indexes would mean nothing in
  // the region about to be made.
  freeOverlaps(image);
  if (i == 0) {
    // Both members now point to the same region, not to two copies. Code that frees or changes one
    // of them has to allow for the other.
    image->overlapRegion = image->footprint;
  } else {
    int32_t last = -1, opened = 0;
    // Unopened inputs are still in the list at this point, since they are dropped only after the
    // whole loop in openAll; hence the test of `use` and footprint.
    for (int32_t j = 0; j < i; ++j)
      if (r.images[j] && r.images[j]->use && r.images[j]->footprint) {
        last = j;
        ++opened;
      }
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Region derived;
    const Ymos_Region* accumulated = nullptr;
    // With inputs 0 and 2 opened and 1 not, input 2 finds last 0 and opened 1 and takes input 0's
    // footprint. Input 3 then finds last 2 and opened 2, and takes the outline of input 2's union
    // region, which already covers input 0.
    if (last >= 0 && opened == 1) {
      accumulated = r.images[last]->footprint;
    } else if (last >= 0) {
      const Ymos_Region* before =
          r.images[last]->overlapRegion ? r.images[last]->overlapRegion : r.images[last]->footprint;
      // The outline is a new region held by `derived`, which must outlive the union below because
      // `accumulated` only borrows it.
      derived.reset(ymos_DeriveExternalRegion(before, &cause));
      if (!derived) return e.fail(g.origin, __LINE__, cause, u"DeriveExternalRegion failed"), false;
      accumulated = derived.get();
    }
    image->overlapRegion = ymos_PolyUnion(image->footprint, accumulated, 0.0, &cause);
    // The report decides about failure, not the result: a null union without a report is accepted,
    // and the input simply ends up with no overlap entries.
    if (cause) return e.fail(g.origin, __LINE__, cause, u"PolyUnion failed"), false;
  }
  if (!image->overlapRegion) return true;
  int32_t count = 0;
  // The polygons wanted carry all the footprint's names and at least one more, which marks ground
  // shared with another input.
  sc::own::Heap<int32_t> found(findPolygonsWithNames(
      image->overlapRegion, image->footprint ? image->footprint->names : nullptr, &count));
  if (count < 1) return true;
  // The memory comes zeroed, so members not set below, the cutline among them, start out null or
  // zero.
  auto* entries = static_cast<Ymos_OverlapInfo*>(ymsc_HeapCalloc(count, sizeof(Ymos_OverlapInfo)));
  if (!entries) return e.fail(g.origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  for (int32_t k = 0; k < count; ++k) {
    entries[k].polygonIndex = found.get()[k];
    entries[k].stitchtype = YMOS_STITCH_FEATHER;
    entries[k].feathertype = YMOS_FEATHER_NO_CUTLINE;
  }
  image->overlaps = entries;
  image->noverlaps = count;
  return true;
}

// Entry checks and normalisation.
template <typename Request>
bool checkRequest(const InputsGeneration& g, Request* r, sc::yerr::Slot& e) {
  // The null test comes first, so the other conditions can read through r. This also protects the
  // callers that pass the request on unchecked.
  if (!r || r->nimages < 1 || r->noutputs < 1 || !r->images || !r->outputs)
    return e.fail(g.origin, __LINE__, nullptr, u"Invalid input mosaicinfo"), false;
  // Intensity matching needs three bands: it becomes histogram matching of
  // the same extent; a single input has nothing to match with.
  if (r->nbands != 3 && r->matchAction == YMOS_MATCH_CREATE_NEW && r->matchType > 1)
    r->matchType -= 2;
  // Only the creation of a new match is cancelled for a single input; using the current match
  // remains in force.
  if (r->nimages < 2 && r->matchAction == YMOS_MATCH_CREATE_NEW) r->matchAction = YMOS_MATCH_NONE;
  return true;
}

template <typename Request>
bool openAll(const InputsGeneration& g, Request* r, Yint_InitData* init, sc::yerr::Slot& e) {
  using Image = std::remove_pointer_t<std::remove_pointer_t<decltype(r->images)>>;
  // The preference is read once before the loop, and counts as on when it has no stored value.
  // FilterOff switches it off and on again around each input.
  const bool filterOn =
      g.filterPreference && ypmg_GetBooleanPreference(kFilterCategory, kFilterKey, 1, nullptr) != 0;
  for (int32_t i = 0; i < r->nimages; ++i) {
    Image* image = r->images[i];
    // A missing entry or name ends the whole run with a report, whereas a named file that cannot
    // be opened is merely skipped.
    if (!image || !image->imagename)
      return e.fail(g.origin, __LINE__, nullptr, u"Invalid input filename"), false;
    if (!openInput(g, image, r->nbands, filterOn, init)) continue;
    // The order is fixed: the footprint is computed with the transform, and the union region with
    // the footprint of this input and those of earlier ones.
    if (!makeTransforms(g, *r, image, init, e)) return false;
    if (!makeFootprint(g, *r, image, e)) return false;
    if (!makeOverlapRegion<Request, Image>(g, *r, i, e)) return false;
    if constexpr (std::is_same_v<Image, Ymos_MosaicImageX>) {
      if (image->idInfo && !image->idInfo->imageName)
        image->idInfo->imageName = ystr_Duplicate(image->imagename);
    }
  }
  // The drop waits until the loop is over, because makeOverlapRegion looks back at earlier inputs
  // by their index.
  if (!sc::eng::removeUnusedImages(*r))
    return e.fail(g.origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  // The reference index names one of the inputs left, or no set-up can use it.
  if (r->reference_image < 0 || r->reference_image >= r->nimages)
    return e.fail(g.origin, __LINE__, nullptr,
                  u"Invalid reference image %d: %d inputs could be opened", r->reference_image,
                  r->nimages),
           false;
  return true;
}

// The work buffers of the stitch operations.
bool makeBuffers(const InputsGeneration& g, int32_t nbands, sc::eng::MosaicInputs& out,
                 sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  if (g.stackBuffers) {
    out.mosaicStack.reset(yimg_PixelRectStackCreate(nbands, kBlock, kBlock, YGDA_F64, &cause));
    if (!out.mosaicStack)
      return e.fail(g.origin, __LINE__, cause, u"PixelRectCreate failed"), false;
  } else {
    out.mosaicBlock.reset(yimg_PixelRectCreate(kBlock, kBlock, YGDA_F64, &cause));
    if (!out.mosaicBlock)
      return e.fail(g.origin, __LINE__, cause, u"PixelRectCreate failed"), false;
  }
  out.inputBlock.reset(yimg_PixelRectStackCreate(nbands, kBlock, kBlock, YGDA_F64, &cause));
  if (!out.inputBlock) {
    // Frees what was made so far, including the statistics records gathered before this function
    // was called, so `out` holds no partial set.
    out.release();
    return e.fail(g.origin, __LINE__, cause, u"PixelRectStackCreate failed"), false;
  }
  out.mask.reset(yimg_PixelRectCreate(kBlock, kBlock, YGDA_U8, &cause));
  // The null mask is tried only when the first mask exists, so a report in `cause` from the first
  // failure is not overwritten by a second call.
  if (out.mask && g.stackBuffers)
    out.nullMask.reset(yimg_PixelRectCreate(kBlock, kBlock, YGDA_U8, &cause));
  if (!out.mask || (g.stackBuffers && !out.nullMask)) {
    out.release();
    return e.fail(g.origin, __LINE__, cause, u"PixelRectCreate failed"), false;
  }
  return true;
}

template <typename Request>
bool runFirstHalf(const InputsGeneration& g, Request* r, Yint_InitData* init, Ymet_MeterInfo* meter,
                  const sc::eng::ContrastTableStep& contrastTable, sc::eng::MosaicInputs* out,
                  sc::yerr::Slot& e) {
  // Set before the first check, so that the caller can read the generation and origin even when
  // the run fails early.
  out->generation = g.generation;
  out->origin = g.origin;
  if (!checkRequest(g, r, e)) return false;
  if (!openAll(g, r, init, e)) return false;
  if (r->commonLUT == 1) {
    for (int32_t b = 0; b < r->nbands; ++b) {
      out->statistics.emplace_back(ysta_StatisticsCreate());
      if (!out->statistics.back())
        return e.fail(g.origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
    }
  }
  Yerr_ErrorReport* cause = nullptr;
  // Dodging is set up before the colour balancing, and exists only for the later request. A
  // failure of either sets radiometryFailed, while a failure in the matching below does not.
  if constexpr (std::is_same_v<Request, Ymos_MosaicInfoX>) {
    ymos_DodgingSetupIfNeeded(r, init, meter, &cause);
    if (cause) {
      out->radiometryFailed = true;
      return e.fail(g.origin, __LINE__, cause, u"Dodging Setup failed!"), false;
    }
    ymos_MosaicColorBalanceX(r, init, meter, &cause);
  } else {
    ymos_MosaicColorBalance(r, init, meter, &cause);
  }
  if (cause) {
    out->radiometryFailed = true;
    return e.fail(g.origin, __LINE__, cause, u"Color balancing failed!"), false;
  }
  // Matching comes after the balancing. A new match is computed here from the request; a current
  // one is left to the driver's step, and skipped when that step is empty.
  if (r->matchAction == YMOS_MATCH_CREATE_NEW) {
    if constexpr (std::is_same_v<Request, Ymos_MosaicInfoX>)
      ymos_MosaicMatchX(r, init, meter, &cause);
    else
      ymos_MosaicMatch(r, init, meter, &cause);
    if (cause) return e.fail(g.origin, __LINE__, cause, u"MosaicMatch failed"), false;
  } else if (r->matchAction == YMOS_MATCH_USE_CURRENT && contrastTable) {
    if (!contrastTable(e)) return false;
  }
  if (!makeBuffers(g, r->nbands, *out, e)) return false;
  // Only the first element is taken, as one background value for all bands; without a table it is
  // 0.
  out->background = r->background ? ygda_BaseDataGetElement(r->background, 0, 0) : 0.0;
  if constexpr (std::is_same_v<Request, Ymos_MosaicInfoX>) {
    out->abuttingTiles = g.abutting ? sc::eng::mosaicAbuttingTiles(r) : 0;
    // The index can be used directly, because openAll has checked it against the inputs that
    // remained after the drop.
    out->referenceX = r->images[r->reference_image];
    out->referenceLayerType = out->referenceX->layerStack->layers[0]->layerType;
  } else {
    out->reference1 = r->images[r->reference_image];
    out->referenceLayerType = out->reference1->layerStack->layers[0]->layerType;
  }
  return true;
}

// ---- Abutting tiles ----

struct Extent {
  // Bounds run through the centres of the corner pixels, not their outer edges, with the smaller
  // value first on each axis.
  double x0, x1, y0, y1;
};

// Centres of neighbouring pixels lie one pixel apart, so tiles that touch show a gap of about one
// pixel. With a size of 30, gaps above 18 and up to 30 pass; 15 means overlap, 40 a real gap, and
// a negative gap fails as well.
bool gapAbuts(double gap, double size) { return gap > 0.6 * size && gap <= size; }

bool nearLine(double v, double a, double b, double reach) {
  return std::fabs(v - a) <= reach || std::fabs(v - b) <= reach;
}

// Two null texts count as equal and one null text differs from any present one, so strcmp is
// reached with two real texts.
bool sameText(const Ytxt_Text* a, const Ytxt_Text* b) {
  if (!a || !b) return a == b;
  return ytxt_Text_strcmp(a, b) == 0;
}

}  // namespace

int32_t* findPolygonsWithNames(const Ymos_Region* region, const Ystr_StringList* names,
                               int32_t* count) {
  *count = 0;
  if (!region || region->npolygons < 1) return nullptr;
  // Without a name list nothing has to be found, and every polygon with at least one name
  // qualifies.
  const int32_t want = names ? names->count : 0;
  std::vector<int32_t> found;
  for (int32_t p = 0; p < region->npolygons; ++p) {
    const Ystr_StringList* have = region->polygons[p].names;
    const int32_t n = have ? have->count : 0;
    // The count alone rules out polygons without an extra name. For names {A} and polygon lists
    // {A}, {A, B} and {B, C}, the first fails here, the third fails the search for A, and the
    // result is index 1. Entries are counted, not distinct names, so {A, A} would pass too.
    if (n <= want) continue;
    bool all = true;
    for (int32_t k = 0; k < want && all; ++k) {
      const Ytxt_Text* name = names->strings[k];
      bool hit = false;
      for (int32_t m = 0; m < n && !hit; ++m)
        hit = have->strings[m] == name ||
              (have->strings[m] && name && ytxt_Text_strcmp(have->strings[m], name) == 0);
      all = hit;
    }
    if (all) found.push_back(p);
  }
  if (found.empty()) return nullptr;
  // The result is copied out of the vector into memory from the library's heap, because the caller
  // takes it over and frees it.
  auto* out =
      static_cast<int32_t*>(ymsc_HeapCalloc(static_cast<int32_t>(found.size()), sizeof(int32_t)));
  if (!out) return nullptr;
  // The count is stored only after the allocation has succeeded, so a null result goes with a
  // count of 0.
  std::memcpy(out, found.data(), found.size() * sizeof(int32_t));
  *count = static_cast<int32_t>(found.size());
  return out;
}

namespace sc::eng {

// Generation, origin, background and the reference pointers are left as they are. The inputs
// belong to the request and are not freed here.
void MosaicInputs::release() {
  statistics.clear();
  mask.reset();
  nullMask.reset();
  mosaicBlock.reset();
  mosaicStack.reset();
  inputBlock.reset();
}

// Each input must pass all tests in the first loop, and one failure ends the search with 0. Only
// then are the extents compared pair by pair, where the first abutting pair gives 1.
int32_t mosaicAbuttingTiles(const Ymos_MosaicInfoX* request) {
  const Ymos_MosaicInfoX& r = *request;
  if (r.nimages < 2 || r.noutputs < 1 || !r.outputs[0] || !r.outputs[0]->mapInfo) return 0;
  std::vector<Extent> extents;
  double px = 0.0, py = 0.0;
  const Yprj_MapInfo* first = nullptr;
  for (int32_t i = 0; i < r.nimages; ++i) {
    const Ymos_MosaicImageX* image = r.images[i];
    // The map information of the calibration takes precedence over the entry's own when both are
    // present.
    const Yprj_MapInfo* geo = image->calibration && image->calibration->mapInfo
                                  ? image->calibration->mapInfo
                                  : image->mapInfo;
    if (!geo) return 0;
    if (i == 0) {
      // Tiles cut from one grid are told apart from reprojected images by
      // their own projection, which must differ from the output's.
      if (sameText(r.outputs[0]->mapInfo->proName, geo->proName)) return 0;
      // The first input sets the measure: the others must match its projection name, units and
      // pixel size exactly, without a tolerance.
      first = geo;
      px = geo->pixelSize.width;
      py = geo->pixelSize.height;
    } else if (!sameText(geo->proName, first->proName) || geo->pixelSize.width != px ||
               geo->pixelSize.height != py || !sameText(geo->units, first->units)) {
      return 0;
    }
    // Overlap entries mean the input shares ground with another, so it is no plain tile. The
    // footprint must also be a single polygon of four points.
    if (image->noverlaps != 0 || !image->footprint || image->footprint->npoints != 4 ||
        image->footprint->npolygons != 1)
      return 0;
    const Ymos_CoordinateBlockArray* area = image->activeArea;
    if (!area || area->count != 1 || !area->blocks[0] || area->blocks[0]->count < 1) return 0;
    const Ygda_BaseData* ring = area->blocks[0]->matrices[0];
    // Each of the four columns is a corner of the active area, with x in row 0 and y in row 1.
    if (!ring || ring->columns != 4) return 0;
    const double ulx = geo->upperLeftCenter.x, uly = geo->upperLeftCenter.y;
    const double lrx = geo->lowerRightCenter.x, lry = geo->lowerRightCenter.y;
    for (int32_t k = 0; k < 4; ++k) {
      const double x = ygda_BaseDataGetElement(ring, 0, k), y = ygda_BaseDataGetElement(ring, 1, k);
      // A corner drawn at the pixel's outer edge lies half a pixel from the centre line, so 0.8 of
      // a pixel lets it pass: with pixels of 30 the reach is 24 and the edge is 15 away. A corner
      // cut a full pixel inwards fails.
      if (!nearLine(x, ulx, lrx, 0.8 * px) || !nearLine(y, uly, lry, 0.8 * py)) return 0;
    }
    extents.push_back(
        {std::min(ulx, lrx), std::max(ulx, lrx), std::min(uly, lry), std::max(uly, lry)});
  }
  const double ax = std::fabs(px), ay = std::fabs(py);
  for (size_t i = 0; i < extents.size(); ++i)
    for (size_t j = i + 1; j < extents.size(); ++j) {
      const Extent &a = extents[i], &b = extents[j];
      const bool yOverlap = a.y1 > b.y0 && b.y1 > a.y0;
      const bool xOverlap = a.x1 > b.x0 && b.x1 > a.x0;
      // For pixels of 30, a tile with x from 0 to 270 and one from 300 to 570 leave a gap of 30
      // and abut if their y ranges overlap. Both differences are tried because the pair may come
      // in either order.
      if (yOverlap && (gapAbuts(b.x0 - a.x1, ax) || gapAbuts(a.x0 - b.x1, ax))) return 1;
      // Tiles one above the other need overlapping x ranges. Two that meet only at a corner
      // overlap on neither axis and do not count.
      if (!yOverlap && xOverlap && (gapAbuts(b.y0 - a.y1, ay) || gapAbuts(a.y0 - b.y1, ay)))
        return 1;
    }
  return 0;
}

bool mosaicOpenInputsX(int32_t generation, Ymos_MosaicInfoX* request, Yint_InitData* init,
                       sc::yerr::Slot& e) {
  const InputsGeneration& g = inputsGeneration(generation);
  return sc::yerr::guard(g.origin, e, false, [&] {
    // The inputs are not touched unless the request passes its checks, which may also change its
    // matching members.
    return checkRequest(g, request, e) && openAll(g, request, init, e);
  });
}

bool mosaicOpenInputs(Ymos_MosaicInfo* request, Yint_InitData* init, sc::yerr::Slot& e) {
  const InputsGeneration& g = inputsGeneration(1);
  return sc::yerr::guard(g.origin, e, false, [&] {
    return checkRequest(g, request, e) && openAll(g, request, init, e);
  });
}

bool mosaicInputsX(int32_t generation, Ymos_MosaicInfoX* request, Yint_InitData* init,
                   Ymet_MeterInfo* meter, const ContrastTableStep& contrastTable, MosaicInputs* out,
                   sc::yerr::Slot& e) {
  // The later request has no first-generation form, so smaller numbers are raised to 2; numbers
  // above 4 are clamped by the lookup.
  const InputsGeneration& g = inputsGeneration(generation < 2 ? 2 : generation);
  return sc::yerr::guard(g.origin, e, false, [&] {
    return runFirstHalf(g, request, init, meter, contrastTable, out, e);
  });
}

bool mosaicInputs(Ymos_MosaicInfo* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                  const ContrastTableStep& contrastTable, MosaicInputs* out, sc::yerr::Slot& e) {
  const InputsGeneration& g = inputsGeneration(1);
  return sc::yerr::guard(g.origin, e, false, [&] {
    return runFirstHalf(g, request, init, meter, contrastTable, out, e);
  });
}

}  // namespace sc::eng
