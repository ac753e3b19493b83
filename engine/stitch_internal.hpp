// The stitch operation: one output of a mosaic run filled input by input.
// Per input: its resampling into the output grid is set up, the block hook
// that dodges and colour-balances its pixels as they are read is installed,
// and the input is combined with what the earlier inputs left, in one pass
// over its footprint or polygon by polygon of its union region, by the rule
// its overlap entries name; a smoothing pass along its cutlines may follow.
//
// The four generations of the operation differ only in what the table of
// StitchGeneration holds (request kind, buffers, options, when the hook is
// installed and what it applies, the operations called, the report origin);
// one implementation reads that table.  The steps are exposed one by one so
// that the limited form (an output with an area) runs the same steps with
// its own region limits (StitchLimit).  C linkage for the entry points and
// the hook; the steps are C++.  Nothing here is exported.
#ifndef ENGINE_STITCH_INTERNAL_HPP
#define ENGINE_STITCH_INTERNAL_HPP

#include <cstdint>
#include <type_traits>

#include "yerr.hpp"
#include "yimg.h"
#include "ymet.h"
#include "ymos_mosaic.h"
#include "yprj.h"
#include "yxfr.h"

YPLAT_BEGIN_C

// The four stitch operations, one per mosaic entry point.  The work buffers
// are the driver's (driver_inputs_internal.hpp): mask, mosaic block and
// input block for the first two generations; mask, null mask, mosaic stack
// and input block for the later ones.  Failures are reported through err
// (origin "stitchOperation", "stitchOperationX", "stitchOperationXX"); the
// inputs combined before a failure stay in the output.
void stitchOperation(Yimg_LayerStack* output, Ymos_MosaicInfo* request, int32_t outputIndex,
                     Yimg_PixelRect* mask, Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                     Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
void stitchOperationX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request, int32_t outputIndex,
                      Yimg_PixelRect* mask, Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                      Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
void stitchOperationXX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request, int32_t outputIndex,
                       Yimg_PixelRect* mask, Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                       Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter,
                       Yerr_ErrorReport** err);
// The abutting-tiles flag is taken and not used: only the limited form
// reads it.
void stitchOperationXXX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request, int32_t outputIndex,
                        Yimg_PixelRect* mask, Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                        Yimg_PixelRectStack* inputBlock, int32_t abuttingTiles,
                        Ymet_MeterInfo* meter, Yerr_ErrorReport** err);

// The block hook (option 4101) with the input entry (Ymos_MosaicImageX) as
// client data: a null mask of the block when the input's first layer has
// null values (of every band when every rectangle is present, else of the
// first present one), dodging when the entry's dodging info is enabled, then
// the entry's colour balancing (each band's info decides).  A failed dodging
// skips the colour balancing.  A block without any rectangle goes back
// untouched; absent rectangles after the last present one are not part of
// the block (the stitch installs the hook on the run's bands only).  Reports
// under "PixelCustomProcessing".
void PixelCustomProcessing(void* clientData, uint32_t column, uint32_t row, int32_t width,
                           int32_t height, Yimg_PixelRectStack* block, void* reserved,
                           Yerr_ErrorReport** err);
// The hook of the second generation: the same without colour balancing,
// which that generation applies to the resampled blocks itself.
void PixelDodgingProcessing(void* clientData, uint32_t column, uint32_t row, int32_t width,
                            int32_t height, Yimg_PixelRectStack* block, void* reserved,
                            Yerr_ErrorReport** err);

// Map points (pairs x, y) to output pixel coordinates, into out (null: in
// place).  Without a rotation: column = (x - ulx) * (1 / pixel width), row =
// (uly - y) * (1 / pixel height); with one (output pixel -> map), through
// its inverse, the map information unused.  Reports nothing; a rotation
// without an inverse leaves the points as they were.
void fileCoordinatesFromMap(const Yprj_MapInfo* mapInfo, const double* in, double* out,
                            int32_t count, const Yxfr_XForm* rotation);

YPLAT_END_C

namespace sc::eng {

// What one generation of the stitch operation does (the generation table).
struct StitchGeneration {
  int32_t generation;      // 1 .. 4
  const char16_t* origin;  // of every report
  bool stackForms;         // the stack operations (null mask, mosaic stack) and smoothing
  bool clipLayer;          // the request's clipAoi is rasterised
  bool option30;           // option 30 after the resampling and after the hook
  bool hookOnBalance;      // the hook also when balance_images is set
  bool hookBalances;       // the hook applies colour balancing too
  bool hookNever;          // the first generation installs none
  bool externalReference;  // the reference input keeps its match flag with an external reference
  bool cbComposed;         // the colour-balancing infos get the composed transform
  bool readsRotation;      // the output's rotation is composed into the pixel transform
};

// The table's row of a generation (1 .. 4).
const StitchGeneration& stitchGeneration(int32_t generation);

// The region limit of a stitch: the plain form has none; the limited form
// keeps only what lies in the output's area.
class StitchLimit {
 public:
  virtual ~StitchLimit() = default;
  // Whether polygon p of the union region, found to be painted, is painted
  // (false: it is left as it is).
  virtual bool paintPolygon(const Ymos_Polygon& polygon) = 0;
  // A new region to combine in place of `region` (which stays the
  // caller's); null with true means nothing is combined.  False with a
  // report through e stops the stitch.  feather: the region of a feathered
  // polygon, whose failures are not reported (nothing is combined then).
  virtual bool limit(const Ymos_Region* region, bool feather, Ymos_Region** out,
                     sc::yerr::Slot& e) = 0;
  // The report when the region of a polygon of this stitch type (4: its side
  // of the cutline, 0 to 3: the polygon) cannot be made.
  virtual const char16_t* regionFailure(int32_t /*stitchType*/) const {
    return u"Cannot get inregion";
  }
};

// The state of one stitch call that its steps share.
struct StitchCall {
  const StitchGeneration* gen = nullptr;
  Ymos_MosaicInfo* request1 = nullptr;   // the first generation
  Ymos_MosaicInfoX* requestX = nullptr;  // the later ones
  Yimg_LayerStack* output = nullptr;
  int32_t outputIndex = 0;
  Ymos_MosaicOutput* outputEntry = nullptr;
  // Work buffers (the driver's).
  Yimg_PixelRect* mask = nullptr;
  Yimg_PixelRect* nullMask = nullptr;          // later generations
  Yimg_PixelRect* mosaicBlock = nullptr;       // first two generations
  Yimg_PixelRectStack* mosaicStack = nullptr;  // later generations
  Yimg_PixelRectStack* inputBlock = nullptr;
  Ymet_MeterInfo* meter = nullptr;
  double imageShare = 0.0;  // 100 / nimages with a meter
  double total = 0.0;       // the running meter total
  bool firstInput = true;   // no input combined on the whole path yet
  // Output pixel (column, row) -> output map; made by stitchBegin unless the
  // caller gives its own (the limited form's rotated grid), which the call
  // then takes over: stitchEnd frees both.  The first generation composes
  // through the polynomial; the later ones only through the transform, and
  // the scale transform of a linked layer needs neither.
  Yfga_Polynomial* pixelPolynomial = nullptr;
  Yxfr_XForm* pixelTransform = nullptr;
  // The rotation that the clip layer and the feather edges take (the
  // output's rotation where the generation reads it).
  const Yxfr_XForm* rotation = nullptr;
  Yimg_Layer* clip = nullptr;
  Ytxt_Text* clipAoiFile = nullptr;
  Ytxt_Text* clipRasterFile = nullptr;
  int32_t hookState = 0;  // handed to the raster services with the hook

  int32_t nimages() const;
  int32_t nbands() const;
  int32_t matchAction() const;
  int32_t matchType() const;
};

// The call over a driver's arguments, of either request kind; the rest of
// its state starts empty.
template <typename Request>
StitchCall stitchCallOf(const StitchGeneration& gen, Request* request, Yimg_LayerStack* output,
                        int32_t outputIndex, Yimg_PixelRect* mask, Yimg_PixelRect* nullMask,
                        Yimg_PixelRect* mosaicBlock, Yimg_PixelRectStack* mosaicStack,
                        Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter) {
  StitchCall call;
  call.gen = &gen;
  if constexpr (std::is_same_v<Request, Ymos_MosaicInfo>)
    call.request1 = request;
  else
    call.requestX = request;
  call.output = output;
  call.outputIndex = outputIndex;
  call.mask = mask;
  call.nullMask = nullMask;
  call.mosaicBlock = mosaicBlock;
  call.mosaicStack = mosaicStack;
  call.inputBlock = inputBlock;
  call.meter = meter;
  return call;
}

// The path an input takes (step "choice of path").
struct StitchPath {
  bool whole = true;       // whole footprint (else polygon by polygon)
  int32_t stitchType = 0;  // of the whole path
  bool smoothing = false;  // some overlap entry asks for smoothing
};

// Steps, in the order of the operation; each returns false after storing a
// report through e under the generation's origin.
//
// Start: the output entry, the meter share, the output pixel transform
// (unless call.pixelTransform is given) and the clip layer.
bool stitchBegin(StitchCall& call, sc::yerr::Slot& e);
// The match flag of input i: the request's matchAction, 0 for the reference
// input unless matchAction is 1 or (later generations) an external
// reference is in use.
int32_t stitchMatchFlag(const StitchCall& call, int32_t i);
// The composed transform of input i (output pixel -> input pixel), new;
// null with a report ("PolynomialComposition failed").
Yxfr_XForm* stitchComposeTransform(StitchCall& call, int32_t i, sc::yerr::Slot& e);
// Input i's resampling through the composed transform (kept by the layers,
// freed here), the colour-balancing transforms of the generation, and the
// block hook when the generation's rule asks for it.
bool stitchSetUpInput(StitchCall& call, int32_t i, const Yxfr_XForm* composed, sc::yerr::Slot& e);
// Which path input i takes.
StitchPath stitchChoosePath(const StitchCall& call, int32_t i);
// The whole-footprint path: *combined tells whether a region with a polygon
// was combined (which clears the first-input mark).
bool stitchWholeInput(StitchCall& call, int32_t i, const StitchPath& path, int32_t matchFlag,
                      StitchLimit* limit, bool* combined, sc::yerr::Slot& e);
// The per-polygon path: every polygon of the union region in order.
bool stitchPolygons(StitchCall& call, int32_t i, const StitchPath& path, int32_t matchFlag,
                    StitchLimit* limit, sc::yerr::Slot& e);
// One polygon p of input i's union region with the polygon share.
bool stitchPolygon(StitchCall& call, int32_t i, int32_t p, int32_t matchFlag, double share,
                   StitchLimit* limit, sc::yerr::Slot& e);
// The input's reading set back: no resampling and no hook.  Reports nothing.
void stitchResetInput(StitchCall& call, int32_t i);
// The smoothing pass of input i (later generations) with its meter share.
bool stitchSmooth(StitchCall& call, int32_t i, sc::yerr::Slot& e);
// Adds to the running total and prints it (with a meter).
void stitchAdvance(StitchCall& call, double share);
// End: the clip layer closed with its files, the pixel transform and
// polynomial freed.  Safe to call after any step.
void stitchEnd(StitchCall& call);

// One whole input through the steps (plain form): set-up, path, reset,
// smoothing and meter.
bool stitchInput(StitchCall& call, int32_t i, StitchLimit* limit, sc::yerr::Slot& e);

}  // namespace sc::eng

#endif
