// The stitch operation of every generation, read off its generation table,
// and the steps the limited form shares.
#include <algorithm>
#include <cmath>
#include <vector>

#include "block_routines_internal.hpp"
#include "feather_operations_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "simple_operations_internal.hpp"
#include "stitch_internal.hpp"
#include "yaoi.h"
#include "yirf.h"
#include "ymos_aoi.h"
#include "ymos_clip.h"
#include "ymos_subset.h"
#include "ymsc.h"
#include "ystr.h"
#include "ytxt.hpp"

// Implemented beside the AOI layers of the geometry (not exported).
#include "aoi_masks_internal.hpp"

namespace sc::eng {

namespace {

// The generation table.  The first generation works on the first request
// kind with polynomial pairs and never installs the hook; the second applies
// colour balancing to the resampled blocks itself, so its hook (installed
// only for dodging) dodges and nothing else; the third and fourth read all
// bands at once, balance in the hook and smooth along cutlines.
constexpr StitchGeneration kGenerations[4] = {
    {1, u"stitchOperation", false, false, false, false, false, true, false, true, false},
    {2, u"stitchOperationX", false, true, false, false, false, false, true, true, true},
    {3, u"stitchOperationXX", true, true, true, true, true, false, true, false, false},
    {4, u"stitchOperationXX", true, true, true, true, true, false, true, false, false},
};

// Calls f with input i's entry of the request's own kind.
template <typename F>
decltype(auto) withImage(const StitchCall& call, int32_t i, F&& f) {
  // The request kind is picked by which pointer is set, so exactly one of request1 and requestX
  // must be filled. A generic lambda handed in is compiled for both image types: it must return
  // the same type for both, and it has to put members of one kind only behind if constexpr.
  if (call.request1) return f(call.request1->images[i]);
  return f(call.requestX->images[i]);
}

// The first request kind has no dodging here. This overload lets the generic set-up code ask the
// same question of either kind.
bool dodgingEnabled(const Ymos_MosaicImage*) { return false; }
bool dodgingEnabled(const Ymos_MosaicImageX* image) {
  return image->idInfo && image->idInfo->use_image_dodging != 0;
}

// Output pixel -> map of the output's map information: x = ulx + pw * column,
// y = uly - ph * row.
Yfga_Polynomial* pixelPolynomial(const Yprj_MapInfo& m, sc::yerr::Slot& e, const char16_t* origin) {
  // Builds the first-order polynomial with constants (ulx, uly) and a diagonal coefficient matrix.
  // The row term is negative because rows count downwards while map y grows upwards. With an upper
  // left centre of (1000, 500) and pixels of 2 by 2, column 10 and row 20 give x = 1020 and y =
  // 460.
  Yerr_ErrorReport* cause = nullptr;
  Yfga_Polynomial* p = yfga_BasePolynomialCreate(1, 2, 2, YGDA_F64, &cause);
  if (!p) return e.fail(origin, __LINE__, cause, u"BasePolynomialCreate failed"), nullptr;
  ygda_BaseDataSetElement(p->constants, 0, 0, m.upperLeftCenter.x);
  ygda_BaseDataSetElement(p->constants, 1, 0, m.upperLeftCenter.y);
  ygda_BaseDataSetElement(p->coefficients, 0, 0, m.pixelSize.width);
  ygda_BaseDataSetElement(p->coefficients, 0, 1, 0.0);
  ygda_BaseDataSetElement(p->coefficients, 1, 0, 0.0);
  ygda_BaseDataSetElement(p->coefficients, 1, 1, -m.pixelSize.height);
  return p;
}

// The simple operation of the generation over one region.
bool combineSimple(StitchCall& call, int32_t i, const Ymos_Region* region, int32_t operation,
                   int32_t matchFlag, double share, sc::yerr::Slot& e) {
  // The argument lists show where colour balancing happens: the first two generations hand over
  // the entry's cbInfos, since they balance the resampled blocks, while the later ones pass none
  // because their hook has already balanced the source pixels. The later form takes the null mask
  // and the mosaic stack in place of the single mosaic block.
  Yerr_ErrorReport* cause = nullptr;
  switch (call.gen->generation) {
    case 1:
      simpleOperations(call.output, region, call.outputEntry, call.request1->images[i], operation,
                       matchFlag, call.matchType(), call.mask, call.mosaicBlock, call.inputBlock,
                       call.meter, share, call.request1->images[i]->cbInfos, &cause);
      break;
    case 2:
      simpleOperationsX(call.output, region, call.outputEntry, call.requestX->images[i], operation,
                        matchFlag, call.matchType(), call.mask, call.mosaicBlock, call.inputBlock,
                        call.meter, share, call.requestX->images[i]->cbInfos, call.clip, &cause);
      break;
    default:
      simpleOperationsXX(call.output, region, call.outputEntry, call.requestX->images[i], operation,
                         matchFlag, call.matchType(), call.mask, call.nullMask, call.mosaicStack,
                         call.inputBlock, call.meter, share, call.clip, &cause);
  }
  // Success is judged by the report alone, as the operations return nothing that is looked at
  // here.
  if (cause) return e.fail(call.gen->origin, __LINE__, cause, u"simpleOperations failed"), false;
  return true;
}

// The feather operation of the generation over one polygon's region.
bool combineFeather(StitchCall& call, int32_t i, const Ymos_Region* region,
                    const Ymos_OverlapInfo& entry, const Ymos_Polyline* edge1,
                    const Ymos_Polyline* edge2, const Ymos_Polyline* piece, double width,
                    int32_t matchFlag, double share, sc::yerr::Slot& e) {
  // The edges and the cutline piece must already be in output pixel coordinates, which
  // stitchPolygon sees to, while width comes as it was computed with them. The piece is null when
  // the feathering has no cutline.
  Yerr_ErrorReport* cause = nullptr;
  switch (call.gen->generation) {
    case 1:
      featherOperation(call.output, region, call.outputEntry, call.request1->images[i],
                       entry.feathertype, entry.feather_distance, edge1, edge2, piece, width,
                       matchFlag, call.matchType(), call.mask, call.mosaicBlock, call.inputBlock,
                       call.meter, share, &cause);
      break;
    case 2:
      featherOperationX(call.output, region, call.outputEntry, call.requestX->images[i],
                        entry.feathertype, entry.feather_distance, edge1, edge2, piece, width,
                        matchFlag, call.matchType(), call.mask, call.mosaicBlock, call.inputBlock,
                        call.meter, share, call.clip, &cause);
      break;
    default:
      featherOperationXX(call.output, region, call.outputEntry, call.requestX->images[i],
                         entry.feathertype, entry.feather_distance, edge1, edge2, piece, width,
                         matchFlag, call.matchType(), call.mask, call.nullMask, call.mosaicStack,
                         call.inputBlock, call.meter, share, call.clip, &cause);
  }
  if (cause) return e.fail(call.gen->origin, __LINE__, cause, u"featherOperation failed"), false;
  return true;
}

// A polyline's points from map to output pixel coordinates, in place.
void toOutputPixels(const StitchCall& call, Ymos_Polyline* line) {
  // A null line is normal here, for instance the piece of a feather without a cutline. The points
  // are read as one flat run of x, y pairs from the first x, so the point record has to stay two
  // adjacent doubles. The conversion overwrites the points, so each line may go through it once
  // only.
  if (!line || line->npoints < 1) return;
  fileCoordinatesFromMap(call.outputEntry->mapInfo, &line->points[0].x, nullptr, line->npoints,
                         call.rotation);
}

// The region the limit leaves of `region` (a new one), or a copy-free pass
// through when there is no limit: *use is what to combine.
bool limited(StitchLimit* limit, const Ymos_Region* region, bool feather, sc::own::Region& owned,
             const Ymos_Region** use, sc::yerr::Slot& e) {
  *use = region;
  // Without a limit, or without a region, the input is used as it is and owned stays empty.
  if (!limit || !region) return true;
  Ymos_Region* out = nullptr;
  // On false the caller must stop at once, because *use still names the region before the limit.
  if (!limit->limit(region, feather, &out, e)) return false;
  // The limited region belongs to owned, so the caller has to keep owned alive for as long as it
  // uses *use. A null result with true makes *use null, which hasPolygon then turns into nothing
  // to combine.
  owned.reset(out);
  *use = out;
  return true;
}

// Treats a null region and an empty one alike, so both lead to the quiet nothing-to-combine exit.
bool hasPolygon(const Ymos_Region* r) { return r && r->npolygons > 0; }

}  // namespace

// Numbers outside the table are clamped to its ends: 0 gives the first row and 7 the fourth.
const StitchGeneration& stitchGeneration(int32_t generation) {
  return kGenerations[generation < 1 ? 0 : generation > 4 ? 3 : generation - 1];
}

// These four accessors read requestX whenever request1 is null, so they need a call with one of
// the two set.
int32_t StitchCall::nimages() const { return request1 ? request1->nimages : requestX->nimages; }
int32_t StitchCall::nbands() const { return request1 ? request1->nbands : requestX->nbands; }
int32_t StitchCall::matchAction() const {
  return request1 ? request1->matchAction : requestX->matchAction;
}
int32_t StitchCall::matchType() const {
  return request1 ? request1->matchType : requestX->matchType;
}

// Whatever this makes is stored in the call at once, so after a false return stitchEnd still finds
// and frees it.
bool stitchBegin(StitchCall& call, sc::yerr::Slot& e) {
  const char16_t* origin = call.gen->origin;
  Ymos_MosaicOutput** outputs = call.request1 ? call.request1->outputs : call.requestX->outputs;
  call.outputEntry = outputs[call.outputIndex];
  if (!call.outputEntry || !call.outputEntry->mapInfo)
    return e.fail(origin, __LINE__, nullptr, u"the output has no map information"), false;
  call.total = 0.0;
  // With four inputs and a meter each input is worth 25. Without a meter the share is 0, and so
  // are all the shares derived from it.
  call.imageShare = call.meter && call.nimages() > 0 ? 100.0 / call.nimages() : 0.0;
  call.firstInput = true;
  call.hookState = 0;
  // Only the generation that reads the rotation also composes it into the pixel transform below.
  // The later generations take it, in the next line, just for the clip layer and the feather
  // edges. The first generation leaves it null and works on the straight grid.
  if (call.gen->readsRotation) call.rotation = call.outputEntry->rotation;
  if (call.gen->stackForms) call.rotation = call.outputEntry->rotation;

  // A transform given by the caller skips this whole block, so no polynomial is made either. The
  // first generation composes through the polynomial and therefore has to come without a transform
  // of its own.
  if (!call.pixelTransform) {
    call.pixelPolynomial = pixelPolynomial(*call.outputEntry->mapInfo, e, origin);
    if (!call.pixelPolynomial) return false;
    Yerr_ErrorReport* cause = nullptr;
    call.pixelTransform = yxfr_XFormCreateFromPolyPair(call.pixelPolynomial, nullptr, &cause);
    if (!call.pixelTransform)
      return e.fail(origin, __LINE__, cause, u"BasePolynomialCreate failed"), false;
    // A rotated output of the second generation: the rotation is applied
    // first, then the straight grid.
    if (call.gen->readsRotation && call.outputEntry->rotation) {
      // The composition is a new transform. The straight one is freed only once the new one
      // exists; if composing fails it stays in the call for stitchEnd.
      Yxfr_XForm* composed =
          yxfr_XFormCompose(call.pixelTransform, call.outputEntry->rotation, 0, &cause);
      if (!composed) return e.fail(origin, __LINE__, cause, u"BasePolynomialCreate failed"), false;
      yxfr_XFormFree(&call.pixelTransform, nullptr);
      call.pixelTransform = composed;
    }
  }

  if (call.gen->clipLayer && call.requestX && call.requestX->clipAoi) {
    Yerr_ErrorReport* cause = nullptr;
    // The two file names go straight into the call, so stitchEnd can close whatever was recorded
    // even when no layer comes back.
    call.clip = ymos_LoadAoiLayer(call.output->layers[0], call.requestX->clipAoi, &call.clipAoiFile,
                                  &call.clipRasterFile, call.rotation, &cause);
    if (!call.clip)
      return e.fail(origin, __LINE__, cause, u"Unable to load AOI raster layer!"), false;
  }
  return true;
}

int32_t stitchMatchFlag(const StitchCall& call, int32_t i) {
  const int32_t action = call.matchAction();
  const int32_t reference =
      call.request1 ? call.request1->reference_image : call.requestX->reference_image;
  // With reference_image 2, input 2 gets flag 0 and every other input the request's action. The
  // exception is the action that uses the current state, which holds for the reference too.
  if (i != reference || action == YMOS_MATCH_USE_CURRENT) return action;
  // The table flag is tested first and is off for the first generation, which has no requestX to
  // look into.
  if (call.gen->externalReference && call.requestX->extReference &&
      call.requestX->extReference->useExternalReference)
    return action;
  return 0;
}

// The result belongs to the caller. For either request kind it leads from an output pixel through
// the map to an input pixel: first the output's pixel-to-map step, then the input's map-to-pixel
// step.
Yxfr_XForm* stitchComposeTransform(StitchCall& call, int32_t i, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  Yxfr_XForm* composed = nullptr;
  if (call.request1) {
    // The first generation's transforms are polynomial pairs: the input's
    // map -> pixel polynomial after the output's pixel -> map one.
    Yfga_Polynomial** pair = call.request1->images[i]->xform;
    // An entry without a polynomial pair gives no composition, and the failure below is then
    // reported without a cause.
    sc::own::Poly poly(pair ? yfga_PolynomialComposition(pair[0], call.pixelPolynomial, &cause)
                            : nullptr);
    if (poly) composed = yxfr_XFormCreateFromPolyPair(poly.get(), nullptr, &cause);
  } else {
    composed = yxfr_XFormCompose(call.requestX->images[i]->xform, call.pixelTransform, 0, &cause);
  }
  if (!composed) e.fail(call.gen->origin, __LINE__, cause, u"PolynomialComposition failed");
  return composed;
}

// A failure part way can leave the layers with the new resampling or with the hook on some bands,
// so the caller must run stitchResetInput after a false return as well as after a true one.
bool stitchSetUpInput(StitchCall& call, int32_t i, const Yxfr_XForm* composed, sc::yerr::Slot& e) {
  const StitchGeneration& g = *call.gen;
  const int32_t balance =
      call.request1 ? call.request1->balance_images : call.requestX->balance_images;
  return withImage(call, i, [&](auto* image) -> bool {
    // The first two generations balance the resampled blocks: their infos
    // carry output pixels into the input's.
    if (g.cbComposed && balance == 1 && image->cbInfos)
      for (int32_t b = 0; b < call.nbands(); ++b)
        if (image->cbInfos[b]) ymos_CBInfoSetXForm(image->cbInfos[b], composed, nullptr);

    // The method name is a heap string in every branch, because methodOwner frees it at the end.
    // That is why the bicubic name is duplicated and not passed as a literal.
    Ytxt_Text* method = nullptr;
    if constexpr (std::is_same_v<decltype(image), Ymos_MosaicImageX*>) {
      // The bicubic spline flag wins over the entry's interpolation type.
      method = image->use_bicubic_spline_resampling
                   ? ystr_Duplicate(u"Bicubic Spline")
                   : yirf_ResampleMethodFromInterpolationType(0, -1, image->interpolation_type);
    } else {
      method = yirf_ResampleMethodFromInterpolationType(0, -1, image->interpolation_type);
    }
    sc::own::Heap<Ytxt_Text> methodOwner(method);
    Yerr_ErrorReport* cause = nullptr;
    // The options form a variable argument list, to which an extra option cannot be added
    // conditionally, so the call is written out twice. A change to one list usually belongs in the
    // other too.
    const int32_t rc =
        g.option30
            ? yimg_LayerStackChangeOptions(image->layerStack, &cause, YIMG_OPT_NULL_VALUES,
                                           image->nullValue, YIMG_OPT_RESAMPLE, composed, method,
                                           YIMG_OPT_RECORD_4098, 1, YIMG_OPT_RECORD_30, 0)
            : yimg_LayerStackChangeOptions(image->layerStack, &cause, YIMG_OPT_NULL_VALUES,
                                           image->nullValue, YIMG_OPT_RESAMPLE, composed, method,
                                           YIMG_OPT_RECORD_4098, 1, 0);
    if (rc != 0) return e.fail(g.origin, __LINE__, cause, u"LayerStackChangeOptions failed"), false;

    // The first generation ends here with resampling alone.
    if (g.hookNever) return true;
    const bool dodging = dodgingEnabled(image);
    // The second generation gets the hook for dodging only. The later ones also get it for any
    // nonzero balance_images, whereas the colour-balancing transforms are set for the value 1
    // only.
    if (!(dodging || (g.hookOnBalance && balance != 0))) return true;
    if constexpr (std::is_same_v<decltype(image), Ymos_MosaicImageX*>) {
      // A layer linked to the first one (a reduced grid) would need its
      // pixel positions scaled to the first layer's grid before the
      // corrections: the factors are the two grids' size ratios rounded up.
      Yimg_Layer* first = image->layerStack->layers[0];
      // The size tests keep the divisions below from dividing by zero. Only the later generations
      // come here, and their table rows have cbComposed off, so this scale never replaces a
      // composed transform set above.
      if (g.stackForms && first->linkedLayer && first->linkedLayer->width > 0 &&
          first->linkedLayer->height > 0) {
        // The cast makes the division fractional before it is rounded up: a first layer 1000 wide
        // linked to one 300 wide gives 3.33 and so a factor of 4, where integer division would
        // already have cut it to 3.
        const double fx = std::ceil(static_cast<double>(first->width) / first->linkedLayer->width);
        const double fy =
            std::ceil(static_cast<double>(first->height) / first->linkedLayer->height);
        // A pure scale, without shift or cross terms. If it cannot be made, the infos keep the
        // transforms they have and the set-up goes on without a report.
        sc::own::XForm scale(yxfr_XFormCreateAffine(fx, 0.0, 0.0, 0.0, fy, 0.0, nullptr));
        if (scale) {
          if (dodging)
            ymos_IDInfoSetXForm(image->idInfo, scale.get(), u"Nearest Neighbor", nullptr);
          if (balance == 1 && image->cbInfos)
            for (int32_t b = 0; b < call.nbands(); ++b)
              if (image->cbInfos[b]) ymos_CBInfoSetXForm(image->cbInfos[b], scale.get(), nullptr);
        }
      }
      // The hook goes on the run's bands only: the radiometric records hold
      // one entry per band of the run, and the raster services hand the hook
      // no rectangle of a layer without it, so a block never reaches past
      // the records of an input with more layers than the run uses.
      Yimg_BlockHook hook = g.hookBalances ? PixelCustomProcessing : PixelDodgingProcessing;
      // The smaller count bounds the loop on both sides: a run of 3 bands over an input of 4
      // layers hooks 3, and a run of 4 over 3 layers also hooks 3.
      const int32_t bands = std::min(call.nbands(), image->layerStack->count);
      for (int32_t b = 0; b < bands; ++b) {
        Yimg_Layer* layer = image->layerStack->layers[b];
        // The hook is given the address of hookState inside the call and the image entry as client
        // data. The call must therefore stay where it is in memory until stitchResetInput has
        // removed the hook.
        const int32_t hrc =
            g.option30 ? yimg_LayerChangeOptions(layer, &cause, YIMG_OPT_BLOCK_HOOK, hook, 0,
                                                 static_cast<void*>(image), 0, &call.hookState,
                                                 YIMG_OPT_RECORD_30, 0)
                       : yimg_LayerChangeOptions(layer, &cause, YIMG_OPT_BLOCK_HOOK, hook, 0,
                                                 static_cast<void*>(image), 0, &call.hookState, 0);
        if (hrc != 0)
          return e.fail(g.origin, __LINE__, cause, u"LayerStackChangeOptions failed"), false;
      }
    }
    return true;
  });
}

// Decides from the overlap entries and from firstInput. The first-input mark is cleared only when
// something was really combined, so an input that contributed nothing leaves the next one to be
// treated as first as well.
StitchPath stitchChoosePath(const StitchCall& call, int32_t i) {
  return withImage(call, i, [&](auto* image) -> StitchPath {
    StitchPath path;
    // The default path is returned here: the whole footprint, type 0 and no smoothing. An entry's
    // request for smoothing is thus not followed while nothing has been combined yet.
    if (call.firstInput || image->noverlaps < 1 || !image->overlaps) return path;
    const int32_t type = image->overlaps[0].stitchtype;
    bool uniform = true;
    // The loop runs to the end even after the types differ, because a later entry may still ask
    // for smoothing.
    for (int32_t k = 0; k < image->noverlaps; ++k) {
      uniform = uniform && image->overlaps[k].stitchtype == type;
      if (call.gen->stackForms && image->overlaps[k].smoothtype > 0) path.smoothing = true;
    }
    // Three entries that all say cutline take the whole path with that type, while one entry of
    // another type among them sends the input polygon by polygon. Feathering goes by polygon even
    // when uniform, since its edges are worked out for one polygon at a time.
    path.whole = uniform && type != YMOS_STITCH_FEATHER;
    path.stitchType = path.whole ? type : 0;
    return path;
  });
}

// Returning true with *combined false means there was nothing to paint. The caller relies on this
// to skip the smoothing and to add the input's meter share itself.
bool stitchWholeInput(StitchCall& call, int32_t i, const StitchPath& path, int32_t matchFlag,
                      StitchLimit* limit, bool* combined, sc::yerr::Slot& e) {
  *combined = false;
  return withImage(call, i, [&](auto* image) -> bool {
    const char16_t* origin = call.gen->origin;
    sc::own::Region clipped;
    // The footprint serves every type but the cutline one, which replaces it by the union region
    // clipped to this input's side.
    const Ymos_Region* region = image->footprint;
    if (path.stitchType == YMOS_STITCH_CUTLINE) {
      // The input's side of all its cutlines.  The array holds copies of the
      // entries' records; their points and names stay the entries'.  An
      // entry without a cutline cannot be cut along.
      std::vector<Ymos_Polyline> lines(static_cast<size_t>(image->noverlaps));
      // A cutline path implies at least one entry, as stitchChoosePath returns type 0 for an input
      // without any.
      for (int32_t k = 0; k < image->noverlaps; ++k) {
        if (!image->overlaps[k].cutline) {
          // The invalid entry is reported first and then passed on as the cause, so the failure
          // has the same two levels as one coming from the clipping itself.
          Yerr_ErrorReport* cause = nullptr;
          sc::yerr::Slot inner(&cause);
          inner.fail(origin, __LINE__, nullptr, u"Invalid input");
          return e.fail(origin, __LINE__, cause, u"ClipRegionByPolylines failed"), false;
        }
        lines[static_cast<size_t>(k)] = *image->overlaps[k].cutline;
      }
      // The list points into lines, so lines has to live until the clipping has returned.
      Ymos_PolylinePtr array{image->noverlaps, lines.data()};
      Yerr_ErrorReport* cause = nullptr;
      // The footprint's names tell the clipping which input's side to keep. A null result without
      // a report is no failure: it ends at the polygon test below.
      clipped.reset(ymos_ClipRegionByPolylines(image->overlapRegion, &array,
                                               image->footprint ? image->footprint->names : nullptr,
                                               0.0, &cause));
      if (cause) return e.fail(origin, __LINE__, cause, u"ClipRegionByPolylines failed"), false;
      region = clipped.get();
    }
    sc::own::Region owned;
    const Ymos_Region* use = nullptr;
    if (!limited(limit, region, false, owned, &use, e)) return false;
    // Leaves firstInput set and the meter untouched.
    if (!hasPolygon(use)) return true;
    // Smoothing is given a tenth of the input's share: with 25 per input, 22.5 is spent here and
    // 2.5 in stitchSmooth.
    const double share = call.imageShare * (path.smoothing ? 0.9 : 1.0);
    // The cut is already in the region, so the simple operation runs as type 0 over what is left.
    const int32_t operation = path.stitchType == YMOS_STITCH_CUTLINE ? 0 : path.stitchType;
    if (!combineSimple(call, i, use, operation, matchFlag, share, e)) return false;
    // Cleared only after success; from then on later inputs may take the polygon path.
    call.firstInput = false;
    *combined = true;
    stitchAdvance(call, share);
    return true;
  });
}

// Decides for one polygon whether this input paints it and by which rule. Each quiet exit of the
// lambda returns true, so a polygon left alone still adds its share to the meter.
bool stitchPolygon(StitchCall& call, int32_t i, int32_t p, int32_t matchFlag, double share,
                   StitchLimit* limit, sc::yerr::Slot& e) {
  const bool ok = withImage(call, i, [&](auto* image) -> bool {
    const char16_t* origin = call.gen->origin;
    const Ymos_Region* overlap = image->overlapRegion;
    const Ymos_Polygon& polygon = overlap->polygons[p];
    const Ystr_StringList* names = image->footprint ? image->footprint->names : nullptr;
    // If two entries name the same polygon, the first one counts.
    const Ymos_OverlapInfo* entry = nullptr;
    for (int32_t k = 0; k < image->noverlaps && !entry; ++k)
      if (image->overlaps[k].polygonIndex == p) entry = &image->overlaps[k];
    int32_t type = YMOS_STITCH_OVERLAY;
    if (entry) {
      // An entry decides the type without any comparison of names. Without one, the polygon is
      // painted only when its list of names equals the footprint's, that is, when it belongs to
      // this input alone.
      type = entry->stitchtype;
    } else if (!stringListsEqual(polygon.names, names)) {
      return true;  // covered by earlier inputs only, or shared without an entry
    }
    // The limit is asked only about polygons that would be painted, and before any edges or
    // regions are made for them.
    if (limit && !limit->paintPolygon(polygon)) return true;

    // A cutline distance below half a pixel cannot be feathered: a seam.
    if (type == YMOS_STITCH_FEATHER && entry->feathertype == YMOS_FEATHER_CUTLINE_DISTANCE &&
        entry->feather_distance < 0.5 * call.outputEntry->mapInfo->pixelSize.width)
      type = YMOS_STITCH_CUTLINE;

    // With pixels 2 wide the threshold is 1: a distance of 0.8 has just become a cutline seam,
    // while exactly 1 is still feathered. Both of these types come from an entry only, so entry is
    // not null where they are handled.
    if (type == YMOS_STITCH_FEATHER) {
      Ymos_Polyline *e1 = nullptr, *e2 = nullptr, *piece = nullptr;
      double width = 0.0;
      Yerr_ErrorReport* cause = nullptr;
      if (entry->feathertype == YMOS_FEATHER_NO_CUTLINE) {
        // Needs no cutline and leaves piece null, which the conversion and the feather operation
        // accept.
        getFeatherEdges(overlap, &polygon, names, &e1, &e2, &width, &cause);
        if (cause) return e.fail(origin, __LINE__, cause, u"getFeatherEdges failed"), false;
      } else {
        getFeatherEdgesAndCutline(overlap, entry->cutline, names, 0.0, &e1, &e2, &piece, &width,
                                  &cause);
        if (cause)
          return e.fail(origin, __LINE__, cause, u"getFeatherEdgesAndCutline failed"), false;
      }
      // The owners free the edges on every exit from here on, while the raw pointers stay in use
      // for the conversion and the feathering.
      sc::own::Polyline edge1(e1), edge2(e2), pieceOwner(piece);
      // The edges are made from the union region in map coordinates and converted only afterwards,
      // because the feather operation works on output pixels.
      toOutputPixels(call, e1);
      toOutputPixels(call, e2);
      toOutputPixels(call, piece);
      // A subset that cannot be made is a failure when it says why; a null
      // one without a report leaves the polygon.
      sc::own::Region subset(subsetRegion(overlap, &p, 1, &cause));
      if (!subset) {
        if (cause) return e.fail(origin, __LINE__, cause, u"featherOperation failed"), false;
        return true;
      }
      sc::own::Region owned;
      const Ymos_Region* use = nullptr;
      // The true marks a feathered polygon, for which a limit that fails leaves nothing to combine
      // instead of reporting.
      if (!limited(limit, subset.get(), true, owned, &use, e)) return false;
      if (!hasPolygon(use)) return true;
      return combineFeather(call, i, use, *entry, e1, e2, piece, width, matchFlag, share, e);
    }

    Yerr_ErrorReport* cause = nullptr;
    // A cutline gives this input's side of the line within the union region; the other types take
    // polygon p alone. A feather turned into a seam above also arrives here as a cutline.
    sc::own::Region region(type == YMOS_STITCH_CUTLINE
                               ? getClipRegion(overlap, entry->cutline, names, 0.0, &cause)
                               : subsetRegion(overlap, &p, 1, &cause));
    // The message is passed through a format of its own, so its text is never read as a format. A
    // limit may word it by type.
    if (cause)
      return e.fail(origin, __LINE__, cause, u"%s",
                    limit ? limit->regionFailure(type) : u"Cannot get inregion"),
             false;
    sc::own::Region owned;
    const Ymos_Region* use = nullptr;
    if (!limited(limit, region.get(), false, owned, &use, e)) return false;
    if (!hasPolygon(use)) return true;
    return combineSimple(call, i, use, type == YMOS_STITCH_CUTLINE ? 0 : type, matchFlag, share, e);
  });
  // Advances once per polygon, painted or not, so the polygon shares add up to the input's. After
  // a failure the meter stays where it was.
  if (ok) stitchAdvance(call, share);
  return ok;
}

bool stitchPolygons(StitchCall& call, int32_t i, const StitchPath& path, int32_t matchFlag,
                    StitchLimit* limit, sc::yerr::Slot& e) {
  return withImage(call, i, [&](auto* image) -> bool {
    const Ymos_Region* overlap = image->overlapRegion;
    // Also keeps the division below from dividing by zero.
    if (!overlap || overlap->npolygons < 1) return true;
    // With 25 per input, smoothing and 5 polygons, each polygon is worth 22.5 / 5 = 4.5.
    const double share =
        call.imageShare * (path.smoothing ? 0.9 : 1.0) / static_cast<double>(overlap->npolygons);
    // Stops at the first failure; the polygons painted before it remain in the output.
    for (int32_t p = 0; p < overlap->npolygons; ++p)
      if (!stitchPolygon(call, i, p, matchFlag, share, limit, e)) return false;
    return true;
  });
}

void stitchResetInput(StitchCall& call, int32_t i) {
  // The nulls are cast to their exact pointer types because a variable argument list does not
  // convert them to what the callee reads. The call covers the whole layer stack, so it also
  // clears a hook that was put on only some of the bands.
  withImage(call, i, [&](auto* image) {
    // The hook holds this call's state: it goes with the resampling, so no
    // later read of the input is corrected again.
    yimg_LayerStackChangeOptions(image->layerStack, nullptr, YIMG_OPT_RESAMPLE,
                                 static_cast<Yxfr_XForm*>(nullptr), u"Nearest Neighbor",
                                 YIMG_OPT_BLOCK_HOOK, static_cast<Yimg_BlockHook>(nullptr), 0,
                                 static_cast<void*>(nullptr), 0, static_cast<int32_t*>(nullptr), 0);
  });
}

// Uses requestX directly, so it must not be reached in the first generation. That holds because
// stitchChoosePath sets smoothing only for the generations with stack forms.
bool stitchSmooth(StitchCall& call, int32_t i, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  smoothOperationX(call.output, call.requestX, call.outputIndex, i, call.meter,
                   0.1 * call.imageShare, call.clip, &cause);
  if (cause) return e.fail(call.gen->origin, __LINE__, cause, u"smoothOperationX failed"), false;
  // The tenth that the 0.9 factor of both paths left over.
  stitchAdvance(call, 0.1 * call.imageShare);
  return true;
}

void stitchAdvance(StitchCall& call, double share) {
  if (!call.meter) return;
  // The meter is given the running total and not the step, so every share has to be added in
  // exactly one place.
  call.total += share;
  ymet_MeterInfoPrint(call.meter, call.total, nullptr);
}

void stitchEnd(StitchCall& call) {
  // The files are tested as well as the layer, since a failed load may have left a file name
  // without a layer.
  if (call.clip || call.clipAoiFile || call.clipRasterFile)
    ymos_CloseAoiLayer(call.clip, call.clipAoiFile, call.clipRasterFile);
  // Clearing the pointers lets a repeated call find nothing left to close.
  call.clip = nullptr;
  call.clipAoiFile = call.clipRasterFile = nullptr;
  // Frees a transform supplied by the caller too, as the call has taken it over.
  yxfr_XFormFree(&call.pixelTransform, nullptr);
  yfga_PolynomialDelete(call.pixelPolynomial);
  call.pixelPolynomial = nullptr;
}

bool stitchInput(StitchCall& call, int32_t i, StitchLimit* limit, sc::yerr::Slot& e) {
  const int32_t matchFlag = stitchMatchFlag(call, i);
  {
    // The inner block frees the composed transform once the set-up is done, before any pixel is
    // combined.
    sc::own::XForm composed(stitchComposeTransform(call, i, e));
    if (!composed) return false;
    // The input is set back even here, since some of its layers may already carry the resampling
    // or the hook.
    if (!stitchSetUpInput(call, i, composed.get(), e)) {
      stitchResetInput(call, i);
      return false;
    }
  }
  const StitchPath path = stitchChoosePath(call, i);
  bool combined = false;
  const bool ok = path.whole ? stitchWholeInput(call, i, path, matchFlag, limit, &combined, e)
                             : stitchPolygons(call, i, path, matchFlag, limit, e);
  // Runs before ok is looked at, so a failed input is set back too, and before the smoothing,
  // which thus finds the input without its hook.
  stitchResetInput(call, i);
  if (!ok) return false;
  // The polygon path is smoothed whenever an entry asks for it, the whole path only if it painted
  // something.
  if (path.smoothing && (!path.whole || combined)) return stitchSmooth(call, i, e);
  // A whole input that painted nothing has added no share yet, so it adds the full one, for
  // example 25 of 100, even if smoothing was asked for.
  if (path.whole && !combined) stitchAdvance(call, call.imageShare);
  return true;
}

namespace {

// The plain stitch of any generation: every input through the steps.
template <typename Request>
void runStitch(int32_t generation, Yimg_LayerStack* output, Request* request, int32_t outputIndex,
               Yimg_PixelRect* mask, Yimg_PixelRect* nullMask, Yimg_PixelRect* mosaicBlock,
               Yimg_PixelRectStack* mosaicStack, Yimg_PixelRectStack* inputBlock,
               Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const StitchGeneration& gen = stitchGeneration(generation);
  sc::yerr::guard(gen.origin, e, 0, [&]() -> int {
    // The output index is checked against noutputs here because stitchBegin indexes the outputs
    // with it unchecked.
    if (!request || !output || outputIndex < 0 || outputIndex >= request->noutputs)
      return e.fail(gen.origin, __LINE__, nullptr, u"Invalid input"), 0;
    // The call lives in this frame for the whole run, which keeps the hookState address given to
    // the raster services valid.
    StitchCall call = stitchCallOf(gen, request, output, outputIndex, mask, nullMask, mosaicBlock,
                                   mosaicStack, inputBlock, meter);
    // The first input that fails ends the loop, with its report already stored in e.
    if (stitchBegin(call, e))
      for (int32_t i = 0; i < request->nimages; ++i)
        if (!stitchInput(call, i, nullptr, e)) break;
    // Reached after success, after a failed start and after a failed input alike.
    stitchEnd(call);
    return 0;
  });
}

}  // namespace

}  // namespace sc::eng

// The first generation has neither a null mask nor a mosaic stack, so both are passed as null.
void stitchOperation(Yimg_LayerStack* output, Ymos_MosaicInfo* request, int32_t outputIndex,
                     Yimg_PixelRect* mask, Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                     Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::eng::runStitch(1, output, request, outputIndex, mask, nullptr, mosaic, nullptr, inputBlock,
                     meter, err);
}

// Shares the buffers of the first generation; the different request type makes runStitch fill
// requestX.
void stitchOperationX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request, int32_t outputIndex,
                      Yimg_PixelRect* mask, Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                      Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::eng::runStitch(2, output, request, outputIndex, mask, nullptr, mosaic, nullptr, inputBlock,
                     meter, err);
}

// Here the mosaic is a stack, so the single mosaic block is the one passed as null.
void stitchOperationXX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request, int32_t outputIndex,
                       Yimg_PixelRect* mask, Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                       Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter,
                       Yerr_ErrorReport** err) {
  sc::eng::runStitch(3, output, request, outputIndex, mask, nullMask, nullptr, mosaic, inputBlock,
                     meter, err);
}

// Rows 3 and 4 of the table differ in their number only, and both combine functions send the two
// to the same branch. This therefore runs as stitchOperationXX does and reports under the same
// origin.
void stitchOperationXXX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request, int32_t outputIndex,
                        Yimg_PixelRect* mask, Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                        Yimg_PixelRectStack* inputBlock, int32_t /*abuttingTiles*/,
                        Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::eng::runStitch(4, output, request, outputIndex, mask, nullMask, nullptr, mosaic, inputBlock,
                     meter, err);
}
