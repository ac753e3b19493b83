// The radiometric set-up of a mosaic run: the request's images collected
// into the dodging and colour-balancing target lists and the matching work
// record, their active and exclusion areas, the fit, and the results copied
// back into the image entries.
#include <type_traits>
#include <vector>

#include "colour_balance_internal.hpp"
#include "radiometric_setup_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "request_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "ymos_aoi.h"
#include "ymos_matching.h"
#include "ymos_overlay.h"
#include "ymos_reprojection.h"
#include "ymsc.h"
#include "ypmg.h"
#include "ytxt.hpp"

namespace {

// Feeds a request's images to three fits: image dodging, colour balancing, and histogram or
// intensity matching. Dodging and balancing build a target list, attach areas to each target, run
// the fit and copy the fitted infos back into the image entries. Matching first completes the
// entries, then hands the driver a record of borrowed pointers, so its tables need no copying
// back. Dodging belongs before balancing, because balancing samples its statistics through the
// entries' dodging infos. Templates serve both request kinds. Helpers that take the error slot
// report their own failures, so callers just return when one fails.
constexpr const char16_t* kDodgingOrigin = u"ymos_SetupDodging";
constexpr const char16_t* kBalanceOrigin = u"ymos_MosaicColorBalance";

// Owner takes its release function as a template argument and calls it with the pointer alone, so
// this wrapper fills in the error argument. Errors while destroying the list are dropped.
void cbListDestroy(Ymos_CBTargetList* l) { ymos_CBTargetListDestroy(l, nullptr); }
using CBTargetList = sc::own::Owner<Ymos_CBTargetList, cbListDestroy>;

// Whether a match type matches intensities (else histograms).
bool intensityMatch(int32_t matchType) {
  return matchType == YMOS_MATCH_INTENS_OVERLAP || matchType == YMOS_MATCH_INTENS_WHOLE;
}

// True for an info that is switched on but has no valid parameters yet. An entry without an info
// counts as needing nothing, so callers may pass any slot of the image array, null included.
bool needsDodgingSetup(const Ymos_MosaicImageX* image) {
  return image && image->idInfo && image->idInfo->use_image_dodging != 0 &&
         image->idInfo->correctionParam_valid == 0;
}

// The first layer of an image file, opened only to learn its size (and map
// information); the two messages are the caller's.
sc::own::Layer openFirstLayer(const Ytxt_Text* file, Yint_InitData* init, const char16_t* origin,
                              const char16_t* namesFailed, const char16_t* openFailed,
                              sc::yerr::Slot& e) {
  // A null result means that the failure is already in the slot, under the caller's origin. The
  // names list is released on return; the layer goes to the caller, who owns and closes it.
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Names names(yimg_LayerGetNames(file, init, &cause));
  // An empty list is refused along with a null one, because the open below reads the first name
  // without a further test.
  if (!names || names->count < 1)
    return e.fail(origin, __LINE__, cause, u"%s", namesFailed), nullptr;
  sc::own::Layer layer(yimg_LayerOpen(names->strings[0], init, &cause, 0));
  if (!layer) e.fail(origin, __LINE__, cause, u"%s", openFailed);
  return layer;
}

// The georeference an image's areas are converted with: its calibration's
// transform where it has one, else its own map information.
const Yprj_MapInfo* areaMapInfo(const Ymos_MosaicImageX* image, const Yprj_MapInfo* fallback) {
  // Goes together with areaTransform: when the calibration has a transform this returns null and
  // the other returns the transform, otherwise the other returns null and this returns the
  // fallback. The conversion therefore gets one georeference, not two competing ones. Both tests
  // must change together.
  return image->calibration && image->calibration->transform ? nullptr : fallback;
}
const Yxfr_XForm* areaTransform(const Ymos_MosaicImageX* image) {
  return image->calibration ? image->calibration->transform : nullptr;
}

// The footprint carried into the image's map coordinates, then made an AOI
// in the image's file coordinates.
sc::own::Aoi activeFileArea(const Ymos_MosaicImageX* image, const Yprj_MapInfo* mapInfo,
                            const Yimg_Layer& layer, double tolerance, Yint_InitData* init,
                            const char16_t* origin, const char16_t* aoiFailed, sc::yerr::Slot& e) {
  // Two steps: mapXform takes the footprint from the mosaic's coordinates to the image's own, then
  // the AOI is made for a file of the layer's width and height. The carried region is temporary
  // and ends here. The layer is needed only for its size, so the caller may close it while the AOI
  // stays in use.
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Region carried(
      ymos_XformTransRegion(image->mapXform, image->footprint, tolerance, 0, &cause));
  if (!carried) return e.fail(origin, __LINE__, cause, u"ymos_XformTransRegion failed"), nullptr;
  sc::own::Aoi aoi(ymos_MakeActiveAreaFileAOI(areaMapInfo(image, mapInfo), areaTransform(image),
                                              carried.get(), layer.width, layer.height, init,
                                              &cause));
  if (!aoi) e.fail(origin, __LINE__, cause, u"%s", aoiFailed);
  return aoi;
}

// Empty colour-balancing slots, one per band, for every entry without.
template <typename Request>
bool giveCBSlots(Request& r, sc::yerr::Slot& e) {
  // Entries that already have an array keep it, so filters and dodging links held in its slots
  // survive into the fit. The balancing drivers call this before they test whether balancing is
  // wanted, so the arrays exist even in a run that balances nothing.
  for (int32_t i = 0; i < r.nimages; ++i) {
    if (!r.images[i] || r.images[i]->cbInfos) continue;
    // Zeroed memory makes each new slot a null info, which the later code tests for. With no bands
    // one slot is still requested, so that a null result can only mean failure and not a request
    // for zero bytes.
    r.images[i]->cbInfos = static_cast<Ymos_CBInfo**>(
        ymsc_HeapCalloc(r.nbands > 0 ? r.nbands : 1, sizeof(Ymos_CBInfo*)));
    if (!r.images[i]->cbInfos)
      return e.fail(kBalanceOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  }
  return true;
}

// The fitted infos copied into every image's slots, switched on, with the
// image's null values as ignore values and (later generations) the filter
// data and dodging link the slot held before.
template <typename Request>
void copyFittedInfos(Request& r, Ymos_CBTargetList* list, bool keepLinks) {
  // Image i is matched with target i. This holds because both balancing drivers add one target per
  // image in image order and stop at the first image they cannot add. An image whose target is
  // missing keeps its slots as they were.
  for (int32_t i = 0; i < r.nimages; ++i) {
    Ymos_CBTarget* target = ymos_CBTargetListGetTarget(list, i, nullptr);
    for (int32_t b = 0; b < r.nbands && target; ++b) {
      Ymos_CBInfo*& slot = r.images[i]->cbInfos[b];
      // Both links must be read before the slot is overwritten below, as the old info is the only
      // place they are looked up. An empty slot yields null for both.
      Ywaf_FilterData* filter = slot && keepLinks ? ymos_CBInfoGetFilter(slot, nullptr) : nullptr;
      Ymos_IDInfo* dodging = slot && keepLinks ? ymos_CBInfoGetDodging(slot) : nullptr;
      Ymos_CBInfo* copy = ymos_CBInfoCopy(ymos_CBTargetGetCBInfo(target, b, nullptr), nullptr);
      // If a band cannot be copied, its slot keeps the previous info and the remaining bands are
      // still handled. No error is reported.
      if (!copy) continue;
      slot = copy;
      ymos_CBInfoSetIgnore(copy, r.images[i]->nullValue, nullptr);
      // The links from the old slot replace whatever the fitted info carried. The dodging link set
      // for sampling during the fit is thus not handed on: an entry whose slot was empty ends with
      // no dodging link. Switching balancing on also happens in this branch only.
      if (keepLinks) {
        ymos_CBInfoSetFilter(copy, filter, nullptr);
        ymos_CBInfoSetDodging(copy, dodging, nullptr);
        ymos_CBInfoUseColorBalancing(copy, 1, nullptr);
      }
    }
  }
}

// ---- Matching ----

// New match tables: one empty slot for intensity matching, else one per band.
bool completeMatchSlots(Ygda_BaseDataStack*& tables, Ymos_IntensityRange*& range, int32_t nbands,
                        bool intensity) {
  // Ranges and tables that exist are kept unchanged, whatever match type they were made for. A
  // range is made only for intensity matching and has three bands, in line with normaliseMatch,
  // which turns a new intensity match on any other band count into a histogram match.
  if (intensity && !range) {
    auto* r = static_cast<Ymos_IntensityRange*>(ymsc_HeapCalloc(1, sizeof(Ymos_IntensityRange)));
    if (!r) return false;
    r->minimum = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
    r->maximum = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
    // The range is handed to the entry only once both arrays exist. If either allocation fails,
    // the partial record is released here and the entry's range stays null, so a later call starts
    // afresh.
    if (!r->minimum || !r->maximum) {
      ymsc_HeapFree(r->minimum);
      ymsc_HeapFree(r->maximum);
      ymsc_HeapFree(r);
      return false;
    }
    r->bandCount = 3;
    for (int k = 0; k < 3; ++k) {
      r->minimum[k] = YMOS_INTENSITY_DEFAULT_MINIMUM;
      r->maximum[k] = YMOS_INTENSITY_DEFAULT_MAXIMUM;
    }
    range = r;
  }
  // Intensity matching gets 1 slot. Histogram matching gets one per band, so 4 bands give 4 slots,
  // and a band count of zero or less still gives 1.
  if (!tables)
    tables = ygda_BaseDataStackPtrCreate(intensity ? 1 : (nbands > 0 ? nbands : 1), nullptr);
  return tables != nullptr;
}

// Changes the request itself, so the caller sees the adjusted type and action afterwards. Success
// guarantees at least one image, at least one output and an image array, which footprintUnion and
// the loops of mosaicMatch rely on.
template <typename Request>
bool normaliseMatch(Request* r, const char16_t* origin, sc::yerr::Slot& e) {
  if (!r || r->nimages < 1 || r->noutputs < 1 || !r->images)
    return e.fail(origin, __LINE__, nullptr, u"Invalid input mosaicinfo"), false;
  // Intensity matching works on three bands, so another band count falls back to histograms over
  // the same kind of area. The subtraction depends on the numbering of the constants: each
  // intensity type must lie two above its histogram counterpart. Renumbering them breaks this
  // line.
  if (r->nbands != 3 && r->matchAction == YMOS_MATCH_CREATE_NEW && intensityMatch(r->matchType))
    r->matchType -= 2;
  // A single image has nothing to be matched to. The action becomes none, and mosaicMatch then
  // returns without an error and without touching the image.
  if (r->nimages < 2 && r->matchAction == YMOS_MATCH_CREATE_NEW) r->matchAction = YMOS_MATCH_NONE;
  return true;
}

// The entry's missing members for matching, in order.
template <typename Request, typename Image>
bool completeEntry(Request& r, Image* image, Yint_InitData* init, const char16_t* origin,
                   sc::yerr::Slot& e) {
  // The order matters: the stack supplies the layer, the layer the transforms, and the transforms
  // the footprint. Members already present are kept. What is made here is stored in the entry at
  // once and stays there if a later step fails, so a repeated call continues from that point.
  if (!image || !image->imagename)
    return e.fail(origin, __LINE__, nullptr, u"Invalid input filename"), false;
  Yerr_ErrorReport* cause = nullptr;
  if (!image->layerStack) {
    sc::own::Names names(yimg_LayerGetNames(image->imagename, init, &cause));
    if (!names) return e.fail(origin, __LINE__, cause, u"LayerGetNames failed"), false;
    image->layerStack = yimg_LayerStackOpen(names.get(), init, &cause, 0);
    if (!image->layerStack) return e.fail(origin, __LINE__, cause, u"LayerStackOpen failed"), false;
  }
  Yimg_Layer* layer = image->layerStack->layers[0];
  double rms = 0.0;
  if constexpr (std::is_same_v<Image, Ymos_MosaicImageX>) {
    // The flag picks both the slot and the direction asked for: 1 fills xform, 0 fills mapXform.
    // The later code uses mapXform to bring footprints into the image's map coordinates, and the
    // inverse of xform to bring the file's boundary into the mosaic's.
    for (int32_t flag = 1; flag >= 0; --flag) {
      Yxfr_XForm*& slot = flag ? image->xform : image->mapXform;
      if (slot) continue;
      slot = ymos_LayerReprojectionX(layer, r.units, r.projection, 4, 4, image->rms_tolerance, &rms,
                                     flag, image, nullptr, r.dtmCacheSources, r.dtmCacheFiles, init,
                                     &cause);
      if (!slot) return e.fail(origin, __LINE__, cause, u"LayerReprojection failed"), false;
    }
  } else {
    if (!image->xform) {
      image->xform = ymos_LayerReprojection(layer, r.units, r.projection, 4, 4,
                                            image->rms_tolerance, &rms, 1, init, &cause);
      if (!image->xform) return e.fail(origin, __LINE__, cause, u"LayerReprojection failed"), false;
    }
  }
  // Without a given footprint the whole file counts as the image's area. Its boundary is taken
  // from the layer's width and height and carried into the mosaic's coordinates, so that
  // footprints of different images can be united.
  if (!image->footprint) {
    sc::own::Region boundary(
        ymos_EntireFileBoundary(image->imagename, layer->width, layer->height, &cause));
    if (!boundary) return e.fail(origin, __LINE__, cause, u"ymos_EntireFileBoundary failed"), false;
    if constexpr (std::is_same_v<Image, Ymos_MosaicImageX>) {
      // xform leads towards the file, so the boundary needs its inverse. If inverting fails, the
      // footprint stays null and the shared test after both branches reports it, with the cause
      // set here.
      sc::own::XForm inverse(yxfr_XFormInvert(image->xform, 0, &cause));
      if (inverse)
        image->footprint =
            ymos_XformTransRegion(inverse.get(), boundary.get(), r.tolerance, 1, &cause);
    } else {
      // In the earlier request xform is an array holding both directions, so its second element
      // does the work of the inverse above and nothing has to be inverted.
      image->footprint =
          ymos_PolyTransRegion(image->xform[1], boundary.get(), r.tolerance, 1, &cause);
    }
    if (!image->footprint) return e.fail(origin, __LINE__, cause, u"PolyTransRegion failed"), false;
  }
  const bool intensity = intensityMatch(r.matchType);
  if (!completeMatchSlots(image->matchTables, image->bandRange, r.nbands, intensity))
    return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  return true;
}

// The union of every footprint in image order.
template <typename Request>
sc::own::Region footprintUnion(const Request& r, const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  // Starting from a copy leaves the first entry's footprint untouched and gives the result an
  // owner of its own. Needs at least one image, and a footprint in each entry, which completeEntry
  // provides.
  sc::own::Region all(ymos_RegionCopy(r.images[0]->footprint, &cause));
  if (!all) return e.fail(origin, __LINE__, cause, u"PolyUnion failed"), nullptr;
  for (int32_t i = 1; i < r.nimages; ++i) {
    sc::own::Region next(ymos_PolyUnion(all.get(), r.images[i]->footprint, 0.0, &cause));
    if (!next) return e.fail(origin, __LINE__, cause, u"PolyUnion failed"), nullptr;
    // The new union is complete before the old one is released by this move. For three images the
    // result is (first with second) with third.
    all = std::move(next);
  }
  return all;
}

// The stored exclusion values of every image's first layer as options 28
// and 22 of its stack (on), or both cleared (off).
template <typename Request>
void exclusionOptions(Request& r, bool on) {
  // Works on the stacks held by the entries, so the options outlast this call. mosaicMatch
  // switches them on just before the driver runs and clears them once it has succeeded. Entries
  // without a stack or with an empty one are passed over.
  for (int32_t i = 0; i < r.nimages; ++i) {
    Yimg_LayerStack* s = r.images[i]->layerStack;
    if (!s || s->count < 1) continue;
    if (!on) {
      // The option list has variable length and ends with the 0. The casts make the empty values
      // travel as the same pointer type that is passed when switching on.
      yimg_LayerStackChangeOptions(s, nullptr, YIMG_OPT_NULL_VALUES,
                                   static_cast<Ygda_BaseData*>(nullptr), YIMG_OPT_STATS_EXCLUDED,
                                   static_cast<Ygda_BaseData*>(nullptr), 0);
      continue;
    }
    // The two kinds of exclusion are looked up and set separately, since a layer may have one
    // without the other. A missing one leaves that option as it is.
    sc::own::Data histogram(yimg_HistogramAreValuesExcluded(s->layers[0], nullptr));
    sc::own::Data statistics(yimg_StatisticsAreValuesExcluded(s->layers[0], nullptr));
    if (histogram)
      yimg_LayerStackChangeOptions(s, nullptr, YIMG_OPT_NULL_VALUES, histogram.get(), 0);
    if (statistics)
      yimg_LayerStackChangeOptions(s, nullptr, YIMG_OPT_STATS_EXCLUDED, statistics.get(), 0);
  }
}

// Renaming comes before the 0 percent print so that the first progress shown already carries the
// new task name. Without a meter nothing happens.
void meterTask(Ymet_MeterInfo* meter, int32_t matchType) {
  if (!meter) return;
  const bool intensity = intensityMatch(matchType);
  ymet_MeterInfoChangeTaskName(
      meter, intensity ? u"Intensity Matching ..." : u"Histogram Matching ...", nullptr);
  ymet_MeterInfoPrint(meter, 0.0, nullptr);
}

// The matching drivers by matchType, for both work records.
void runDriver(Ymos_LayerStackArrayXStruc* w, int32_t type, int32_t ref, Ymet_MeterInfo* m,
               Yerr_ErrorReport** err) {
  // The overload follows from the record type, so mosaicMatch needs no branch of its own. The
  // default case takes whole-image intensity matching and also any value not listed. Drivers
  // return nothing; failure shows only in the error pointer.
  switch (type) {
    case YMOS_MATCH_HIST_OVERLAP:
      return ymos_HistogramMatchOverlapX(w, ref, m, err);
    case YMOS_MATCH_HIST_WHOLE:
      return ymos_HistogramMatchWholeX(w, ref, m, err);
    case YMOS_MATCH_INTENS_OVERLAP:
      return ymos_IntensityMatchOverlapX(w, ref, m, err);
    default:
      return ymos_IntensityMatchWholeX(w, ref, m, err);
  }
}
void runDriver(Ymos_LayerStackArrayStruc* w, int32_t type, int32_t ref, Ymet_MeterInfo* m,
               Yerr_ErrorReport** err) {
  switch (type) {
    case YMOS_MATCH_HIST_OVERLAP:
      return ymos_HistogramMatchOverlap(w, ref, m, err);
    case YMOS_MATCH_HIST_WHOLE:
      return ymos_HistogramMatchWhole(w, ref, m, err);
    case YMOS_MATCH_INTENS_OVERLAP:
      return ymos_IntensityMatchOverlap(w, ref, m, err);
    default:
      return ymos_IntensityMatchWhole(w, ref, m, err);
  }
}

// The projection parameters of a request's projection, or none.
const Yprj_ProParameters* projectionParameters(const Yprj_Projection* projection) {
  // A request without a projection is allowed and gives null, which is passed on to the AOI call
  // as it is.
  return projection ? yprj_MapProjectionCSRGet(projection, u"Yprj_ProParameters") : nullptr;
}

// The matching set-up of either request kind.
template <typename Request>
void mosaicMatch(Request* r, Yint_InitData* init, Ymet_MeterInfo* meter, const char16_t* origin,
                 sc::yerr::Slot& e) {
  constexpr bool later = std::is_same_v<Request, Ymos_MosaicInfoX>;
  // Runs in a fixed order: adjust the request, complete all entries, build the record, then match.
  // The completion loop finishes before any area is made, because areas and the union need the
  // footprints and mapXform it creates.
  if (!normaliseMatch(r, origin, e)) return;
  if (r->matchAction != YMOS_MATCH_CREATE_NEW) return;
  for (int32_t i = 0; i < r->nimages; ++i)
    if (!completeEntry(*r, r->images[i], init, origin, e)) return;

  Yerr_ErrorReport* cause = nullptr;
  std::conditional_t<later, sc::own::WorkX, sc::own::Work> work;
  if constexpr (later)
    work.reset(ymos_LayerStackArrayXStrucCreate(r->nimages, &cause));
  else
    work.reset(ymos_LayerStackArrayStrucCreate(r->nimages, &cause));
  if (!work) return e.fail(origin, __LINE__, cause, u"Space allocation failed");
  // The record points into the entries; its delete frees only itself.
  work->borrowed = 1;
  if constexpr (later) work->extReference = r->extReference;

  // The record holds raw pointers to these AOIs. They stay valid as the vector grows, since
  // growing moves the owners and not the AOIs themselves. On return the union and the AOIs go
  // before the record, which is fine only because the record is marked as borrowing.
  std::vector<sc::own::Aoi> areas;  // the set-up's own, freed with the record
  for (int32_t i = 0; i < r->nimages; ++i) {
    auto* image = r->images[i];
    work->spectralExcludeFiles[i] = image->spectralExcludeFile;
    if constexpr (later) {
      // The later request describes areas in file coordinates, which takes each file's size and
      // map information; hence this extra open besides the entry's layer stack.
      sc::own::Layer layer =
          openFirstLayer(image->imagename, init, origin, u"Error reading layer names!",
                         u"Error opening layer!", e);
      if (!layer) return;
      sc::own::MapInfo mapInfo(yimg_LayerMapInfoGet(layer.get(), &cause));
      if (!mapInfo) return e.fail(origin, __LINE__, cause, u"Error reading map information!");
      areas.push_back(activeFileArea(image, mapInfo.get(), *layer, r->tolerance, init, origin,
                                     u"Error creating active area aoi!", e));
      // activeFileArea has already reported the failure, so another message here would be wrong.
      // The empty owner left in the vector does no harm.
      if (!areas.back()) return;
      work->activeAreas[i] = areas.back().get();
      // The conversion makes a new AOI, which joins the vector so that it lives as long as the
      // record's use of it. An image without an exclusion area leaves its slot in the record
      // unset.
      if (image->exclusionAoi) {
        areas.emplace_back(ymos_ConvertAOIToFileCoords(areaMapInfo(image, mapInfo.get()),
                                                       areaTransform(image), image->exclusionAoi,
                                                       layer->width, layer->height, init, &cause));
        if (!areas.back())
          return e.fail(origin, __LINE__, cause, u"ymos_ConvertAOIToFileCoords failed");
        work->exclusionAois[i] = areas.back().get();
      }
      // Closing by hand lets a failure be reported. release() gives up ownership first, so the
      // owner does not close the same layer a second time at the end of the block; the layer must
      // not be used after this.
      if (yimg_LayerClose(layer.release(), &cause) != 0)
        return e.fail(origin, __LINE__, cause, u"Couldn't create Active Area AOI!");
      work->idInfos[i] = image->idInfo;
    } else {
      // The earlier request passes the exclusion AOI on unconverted, still owned by the entry, and
      // makes the active area from the request's own map information, so no file is opened here.
      work->exclusionAois[i] = image->exclusionAoi;
      areas.emplace_back(ymos_MakeActiveAreaAOI(r->mapInfo, projectionParameters(r->projection),
                                                image->footprint, init, &cause));
      if (!areas.back())
        return e.fail(origin, __LINE__, cause, u"Couldn't create Active Area AOI!");
      work->activeAreas[i] = areas.back().get();
    }
    work->cbInfos[i] = image->cbInfos;
  }
  sc::own::Region all = footprintUnion(*r, origin, e);
  if (!all) return;
  // Both the region and its names belong to the union, so it has to stay alive until the driver
  // has returned.
  work->region = all.get();
  work->imageNames = all->names;
  for (int32_t i = 0; i < r->nimages; ++i) {
    auto* image = r->images[i];
    work->layerStacks[i] = image->layerStack;
    // The entries' own tables and ranges go into the record, so what the driver stores in them is
    // in the request straight away.
    work->matchTables[i] = image->matchTables;
    if constexpr (later)
      work->transforms[i] = image->xform;
    else
      work->polyPairs[i] = image->xform;
    work->intensityRanges[i] = image->bandRange;
  }
  exclusionOptions(*r, true);
  meterTask(meter, r->matchType);
  runDriver(work.get(), r->matchType, r->reference_image, meter, &cause);
  // The driver's only sign of failure is a cause. On success the meter is brought to 100 whatever
  // the driver last printed.
  if (cause) return e.fail(origin, __LINE__, cause, u"Image matching failed");
  if (meter) ymet_MeterInfoPrint(meter, 100.0, nullptr);
  exclusionOptions(*r, false);
}

}  // namespace

extern "C" {

// Answers 1 when at least one image needs a fit, but may also change the request: with dodging off
// in the run, infos that lack parameters are switched off and the answer is 0. The loop does not
// stop at the first hit.
int32_t ymos_DodgingNeedSetup(Ymos_MosaicInfoX* request) {
  if (!request || !request->images) return 0;
  int32_t needed = 0;
  for (int32_t i = 0; i < request->nimages; ++i) {
    Ymos_MosaicImageX* image = request->images[i];
    if (!needsDodgingSetup(image)) continue;
    // Without dodging in the run an info that still needs its parameters
    // cannot be used; one whose parameters are valid stays on.
    if (request->dodge_images == 0)
      image->idInfo->use_image_dodging = 0;
    else
      needed = 1;
  }
  return needed;
}

// With dodging off, NeedSetup is called purely for its effect of switching off infos that have no
// parameters; its answer is ignored.
void ymos_DodgingSetupIfNeeded(Ymos_MosaicInfoX* request, Yint_InitData* init,
                               Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!request || !request->images) return;
  if (request->dodge_images == 0) {
    ymos_DodgingNeedSetup(request);
    return;
  }
  // The null value must be in the infos before the fit, because ymos_SetupDodging copies each
  // switched-on info into its target and fits from that copy. Infos that need no set-up receive it
  // too.
  for (int32_t i = 0; i < request->nimages; ++i)
    if (request->images[i] && request->images[i]->idInfo)
      ymos_IDInfoSetIgnore(request->images[i]->idInfo, request->images[i]->nullValue, nullptr);
  if (ymos_DodgingNeedSetup(request)) ymos_SetupDodging(request, init, meter, e.ptr());
}

// Fits all images whose dodging is on, including those whose parameters are already valid: one
// image that needs set-up causes the whole group to be fitted again. The entries receive results
// only after the fit succeeds, so a failure before that leaves their infos as they were.
void ymos_SetupDodging(Ymos_MosaicInfoX* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                       Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The lambda returns 0 on success and failure alike, so the outcome is to be read from the error
  // slot.
  sc::yerr::guard(kDodgingOrigin, e, 0, [&]() -> int {
    if (!request || request->nimages < 1 || !request->images) return 0;
    Yerr_ErrorReport* cause = nullptr;
    // The AOIs outlive the list, whose targets point to them.
    std::vector<sc::own::Aoi> areas;
    sc::own::IDTargetList list(ymos_IDTargetListCreate(nullptr, nullptr, init, &cause));
    if (!list) return e.fail(kDodgingOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), 0;
    auto enabled = [](const Ymos_MosaicImageX* im) {
      return im && im->idInfo && im->idInfo->use_image_dodging != 0;
    };
    // Counts targets, not images, because switched-off images are left out of the list. With
    // images 0, 1 and 2 and dodging off for image 1, target 0 is image 0 and target 1 is image 2.
    int32_t k = 0;
    for (int32_t i = 0; i < request->nimages; ++i) {
      Ymos_MosaicImageX* image = request->images[i];
      if (!enabled(image)) continue;
      sc::own::Layer layer =
          openFirstLayer(image->imagename, init, kDodgingOrigin, u"yimg_LayerGetNames failed!",
                         u"yimg_LayerOpen failed!", e);
      if (!layer) return 0;
      // Where the info has draParams, their pixel type takes precedence over that of the file's
      // layer.
      const int32_t pixelType =
          image->idInfo->draParams ? image->idInfo->draParams->pixelType : layer->pixelType;
      if (!ymos_IDTargetListAdd(list.get(), image->imagename, request->nbands, pixelType, u"a",
                                &cause))
        return e.fail(kDodgingOrigin, __LINE__, cause, u"Unable to add %s to image dodging list!",
                      image->imagename),
               0;
      Ymos_IDTarget* target = ymos_IDTargetListGetTarget(list.get(), k++, &cause);
      if (!target)
        return e.fail(kDodgingOrigin, __LINE__, cause, u"Unable to add %s to image dodging list!",
                      image->imagename),
               0;
      ymos_IDTargetSetMeter(target, meter, nullptr);
      ymos_IDTargetSetExclusionArea(target, image->exclusionAoi, image->spectralExcludeFile,
                                    nullptr);
      areas.push_back(activeFileArea(image, image->mapInfo, *layer, request->tolerance, init,
                                     kDodgingOrigin, u"ymos_MakeActiveAreaAOI failed", e));
      if (!areas.back()) return 0;
      ymos_IDTargetSetActiveArea(target, areas.back().get(), nullptr);
      // The source comes first: the entry's settings, with the null value set earlier, go into the
      // target. After the fit the same call with the arguments swapped brings them back.
      ymos_IDInfoCopy(image->idInfo, ymos_IDTargetGetIDInfo(target, nullptr), nullptr);
    }
    if (ymos_ComputeCorrectionParams(list.get(), &cause) != 0 || cause)
      return e.fail(kDodgingOrigin, __LINE__, cause,
                    u"Couldn't compute dodging correction parameters!"),
             0;
    // The second pass must skip exactly the images the first one skipped, or results would land in
    // the wrong entries. Both therefore use the same test, and the count starts again from 0.
    k = 0;
    for (int32_t i = 0; i < request->nimages; ++i) {
      Ymos_MosaicImageX* image = request->images[i];
      if (!enabled(image)) continue;
      Ymos_IDTarget* target = ymos_IDTargetListGetTarget(list.get(), k++, nullptr);
      if (target) ymos_IDInfoCopy(ymos_IDTargetGetIDInfo(target, nullptr), image->idInfo, nullptr);
    }
    return 0;
  });
}

// Balances the later request, whose areas are in file coordinates. Bands are fitted in the target
// list and reach the entries only at the end, so an error on the way leaves existing infos in
// place.
void ymos_MosaicColorBalanceX(Ymos_MosaicInfoX* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                              Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kBalanceOrigin, e, 0, [&]() -> int {
    if (!request || !request->images) return 0;
    if (!giveCBSlots(*request, e)) return 0;
    if (!request->balance_images || !request->computeColorBalance) return 0;
    Yerr_ErrorReport* cause = nullptr;
    // Declared before the list so that it is destroyed after it; the targets hold plain pointers
    // to these AOIs.
    std::vector<sc::own::Aoi> areas;
    CBTargetList list(ymos_CBTargetListCreate(nullptr, nullptr, init, &cause));
    if (!list) return e.fail(kBalanceOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), 0;
    // A centre common to several bands means nothing for a single one. The setting is cleared in
    // the request itself, not just for this call.
    if (request->nbands < 2) request->useCommonCenter = 0;
    for (int32_t i = 0; i < request->nimages; ++i) {
      Ymos_MosaicImageX* image = request->images[i];
      sc::own::Layer layer =
          openFirstLayer(image->imagename, init, kBalanceOrigin, u"yimg_LayerGetNames failed!",
                         u"yimg_LayerOpen failed!", e);
      if (!layer) return 0;
      Ymos_CBTarget* target = nullptr;
      if (ymos_CBTargetListAdd(list.get(), image->imagename, request->nbands, u"a", &cause))
        target = ymos_CBTargetListGetTarget(list.get(), i, &cause);
      if (!target)
        return e.fail(kBalanceOrigin, __LINE__, cause, u"Unable to add %s to color balancing list!",
                      image->imagename),
               0;
      sc::own::Aoi active = activeFileArea(image, image->mapInfo, *layer, request->tolerance, init,
                                           kBalanceOrigin, u"ymos_MakeActiveAreaAOI failed", e);
      if (!active) return 0;
      if (image->exclusionAoi) {
        areas.emplace_back(ymos_ConvertAOIToFileCoords(areaMapInfo(image, image->mapInfo),
                                                       areaTransform(image), image->exclusionAoi,
                                                       layer->width, layer->height, init, &cause));
        if (!areas.back())
          return e.fail(kBalanceOrigin, __LINE__, cause, u"ymos_ConvertAOIToFileCoords failed"), 0;
        ymos_CBTargetSetExclusionArea(target, areas.back().get(), image->spectralExcludeFile,
                                      nullptr);
      }
      // The move hands the AOI to the vector, so the target must be given the pointer from there;
      // the local owner is empty afterwards.
      areas.push_back(std::move(active));
      ymos_CBTargetSetActiveArea(target, areas.back().get(), nullptr);
      // IHS and the common centre belong to the target, not to a band, so setting them in this
      // loop merely repeats the same values. The surface method, filter and dodging link are set
      // for each band.
      for (int32_t b = 0; b < request->nbands; ++b) {
        Ymos_CBInfo* info = ymos_CBTargetGetCBInfo(target, b, nullptr);
        ymos_SetSurfaceMethod(info, request->surfaceMethod, 0.0, 0.0, nullptr);
        ymos_CBTargetUseIHS(target, 0, nullptr);
        ymos_CBTargetUseCommonCenter(target, request->useCommonCenter, nullptr);
        if (image->cbInfos[b])
          ymos_CBInfoSetFilter(info, ymos_CBInfoGetFilter(image->cbInfos[b], nullptr), nullptr);
        // The statistics are sampled on dodged pixels.
        ymos_CBInfoSetDodging(info, image->idInfo, nullptr);
      }
    }
    ymos_CBTargetListSetMeter(list.get(), meter, nullptr);
    if (ymos_CBTargetListCalculateParams(list.get(), &cause) != 0 || cause)
      return e.fail(kBalanceOrigin, __LINE__, cause, u"Failed to calculate parameters!"), 0;
    // Passing true keeps the filter and dodging link of each old slot and switches balancing on in
    // the copies.
    copyFittedInfos(*request, list.get(), true);
    return 0;
  });
}

// The earlier request has no surface method or common centre of its own here: both are taken from
// preferences, once for all images. Areas are made from the request's map information, so no image
// file is opened to learn its size.
void ymos_MosaicColorBalance(Ymos_MosaicInfo* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kBalanceOrigin, e, 0, [&]() -> int {
    if (!request || !request->images) return 0;
    if (!giveCBSlots(*request, e)) return 0;
    if (!request->balance_images || !request->computeColorBalance) return 0;
    const int32_t method = sc::eng::preferredSurfaceMethod();
    // With fewer than two bands the result is 0 and the preference is not even read.
    const int32_t commonCentre =
        request->nbands >= 2 &&
        ypmg_GetBooleanPreference(u"Seamcraft", u"auto_use_cc", 0, nullptr) != 0;
    Yerr_ErrorReport* cause = nullptr;
    std::vector<sc::own::Aoi> areas;
    CBTargetList list(ymos_CBTargetListCreate(nullptr, nullptr, init, &cause));
    if (!list) return e.fail(kBalanceOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), 0;
    for (int32_t i = 0; i < request->nimages; ++i) {
      Ymos_MosaicImage* image = request->images[i];
      Ymos_CBTarget* target = nullptr;
      if (ymos_CBTargetListAdd(list.get(), image->imagename, request->nbands, u"a", &cause))
        target = ymos_CBTargetListGetTarget(list.get(), i, &cause);
      if (!target)
        return e.fail(kBalanceOrigin, __LINE__, cause, u"Unable to add %s to color balancing list!",
                      image->imagename),
               0;
      // The target gets the entry's own AOI, which is not placed in the vector and stays the
      // entry's to release.
      ymos_CBTargetSetExclusionArea(target, image->exclusionAoi, image->spectralExcludeFile,
                                    nullptr);
      areas.emplace_back(ymos_MakeActiveAreaAOI(request->mapInfo,
                                                projectionParameters(request->projection),
                                                image->footprint, init, &cause));
      if (!areas.back())
        return e.fail(kBalanceOrigin, __LINE__, cause, u"Couldn't create Active Area AOI!"), 0;
      ymos_CBTargetSetActiveArea(target, areas.back().get(), nullptr);
      for (int32_t b = 0; b < request->nbands; ++b) {
        ymos_SetSurfaceMethod(ymos_CBTargetGetCBInfo(target, b, nullptr), method, 0.0, 0.0,
                              nullptr);
        ymos_CBTargetUseIHS(target, 0, nullptr);
        ymos_CBTargetUseCommonCenter(target, commonCentre, nullptr);
      }
    }
    ymos_CBTargetListSetMeter(list.get(), meter, nullptr);
    if (ymos_CBTargetListCalculateParams(list.get(), &cause) != 0 || cause)
      return e.fail(kBalanceOrigin, __LINE__, cause, u"Failed to calculate parameters!"), 0;
    // With false, the copies get the image's null value but no links from the old slots, and
    // balancing is not switched on here.
    copyFittedInfos(*request, list.get(), false);
    return 0;
  });
}

// The request type selects the branches inside mosaicMatch that use map coordinates and transform
// pairs. The name passed along becomes the origin of its error reports.
void ymos_MosaicMatch(Ymos_MosaicInfo* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(u"ymos_MosaicMatch", e, 0, [&]() -> int {
    mosaicMatch(request, init, meter, u"ymos_MosaicMatch", e);
    return 0;
  });
}

// Selects the branches for file coordinates, which also give the record the dodging infos and the
// external reference.
void ymos_MosaicMatchX(Ymos_MosaicInfoX* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                       Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(u"ymos_MosaicMatchX", e, 0, [&]() -> int {
    mosaicMatch(request, init, meter, u"ymos_MosaicMatchX", e);
    return 0;
  });
}

}  // extern "C"
