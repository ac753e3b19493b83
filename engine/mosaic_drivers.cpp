// The four mosaic entry points: the inputs half (driver_inputs_internal.hpp)
// joined with the outputs half (driver_outputs_internal.hpp), each output
// filled by the plain or the Limited stitch operation of the generation.
#include "driver_inputs_internal.hpp"
#include "driver_outputs_internal.hpp"
#include "limited_stitch_internal.hpp"
#include "stitch_internal.hpp"
#include "yerr.hpp"

namespace {

using sc::eng::Generation;
using sc::eng::MosaicInputs;

// Gives the name that runX puts on its reports. Generations 4 and 3 have their own; generation 2
// falls to the last arm, so a ymos_MosaicX run reports under the same name as ymos_Mosaic.
const char16_t* originOf(int32_t generation) {
  return generation == 4 ? u"ymos_MosaicXXX" : generation == 3 ? u"ymos_MosaicXX" : u"ymos_Mosaic";
}

// The stitch of one output of a later-generation run.
void stitchOutput(int32_t generation, Ymos_MosaicInfoX* r, MosaicInputs& in, Ymet_MeterInfo* meter,
                  Yimg_LayerStack* output, int32_t k, Yerr_ErrorReport** err) {
  // The area pointer alone decides between the Limited and the plain operation. It is read per
  // output, so one run can mix both kinds.
  const bool area = r->outputs[k]->area != nullptr;
  Yimg_PixelRect* mask = in.mask.get();
  // The generations differ in the buffers they hand on: 2 passes mosaicBlock, while 3 and the
  // default pass mosaicStack and nullMask. Only the default passes abuttingTiles.
  switch (generation) {
    case 2:
      if (area)
        stitchOperationLimitedX(output, r, k, mask, in.mosaicBlock.get(), in.inputBlock.get(),
                                meter, err);
      else
        stitchOperationX(output, r, k, mask, in.mosaicBlock.get(), in.inputBlock.get(), meter, err);
      return;
    case 3:
      if (area)
        stitchOperationLimitedXX(output, r, k, mask, in.nullMask.get(), in.mosaicStack.get(),
                                 in.inputBlock.get(), meter, err);
      else
        stitchOperationXX(output, r, k, mask, in.nullMask.get(), in.mosaicStack.get(),
                          in.inputBlock.get(), meter, err);
      return;
    default:
      if (area)
        stitchOperationLimitedXXX(output, r, k, mask, in.nullMask.get(), in.mosaicStack.get(),
                                  in.inputBlock.get(), in.abuttingTiles, meter, err);
      else
        stitchOperationXXX(output, r, k, mask, in.nullMask.get(), in.mosaicStack.get(),
                           in.inputBlock.get(), in.abuttingTiles, meter, err);
  }
}

// The inputs a driver made, released however its body ends.
struct ReleaseAtEnd {
  // Held by reference, so the MosaicInputs has to be declared before its ReleaseAtEnd: locals are
  // destroyed in reverse order, and release() then runs while the inputs still exist.
  MosaicInputs& inputs;
  ~ReleaseAtEnd() { inputs.release(); }
};

// Shared body of the X, XX and XXX drivers, called with generation 2, 3 or 4. It notes the
// caller's terrain files, prepares the inputs, then gives mosaicOutputs a callback that stitches
// one output. The terrain files have to be listed before mosaicInputsX runs, since models added by
// the run could not be told from the caller's afterwards.
void runX(int32_t generation, Ymos_MosaicInfoX* request, Yint_InitData* init, Ymet_MeterInfo* meter,
          Yerr_ErrorReport** err) {
  const char16_t* origin = originOf(generation);
  sc::yerr::Slot e(err);
  sc::yerr::guard(origin, e, 0, [&]() -> int {
    // The terrain models in the caches before the run are the caller's.
    const std::vector<const Ytxt_Text*> callerFiles =
        request ? sc::eng::callerTerrainFiles(*request) : std::vector<const Ytxt_Text*>{};
    MosaicInputs in;
    const ReleaseAtEnd release{in};
    auto contrastTable = [&](sc::yerr::Slot& s) {
      Yerr_ErrorReport* cause = nullptr;
      ymos_ContrastTableX(request, init, &cause);
      // The comma operator makes the report first and then yields false as the lambda's result,
      // which marks the step as failed.
      if (cause) return s.fail(origin, __LINE__, cause, u"ymos_ContrastTable failed"), false;
      return true;
    };
    if (!sc::eng::mosaicInputsX(generation, request, init, meter, contrastTable, &in, e)) {
      // This way out does not reach mosaicOutputs, so the run's terrain models are removed here;
      // callerFiles tells which ones were there before. Generation 2 does no such removal.
      if (in.radiometryFailed && generation >= 3)
        sc::eng::removeRunTerrainModels(*request, callerFiles);
      return 0;
    }
    // Everything is captured by reference, among it the local in, so the callback must not be kept
    // beyond this body.
    sc::eng::OutputStitch stitch = [&](Yimg_LayerStack* output, int32_t k,
                                       Yerr_ErrorReport** stitchErr) {
      stitchOutput(generation, request, in, meter, output, k, stitchErr);
    };
    // The outputs half reports into its own variable, which is then handed to e as it stands;
    // unlike a contrast table failure, it gets no message of this driver around it.
    Yerr_ErrorReport* cause = nullptr;
    sc::eng::mosaicOutputs(*request, static_cast<Generation>(generation), init, meter, stitch,
                           callerFiles, origin, &cause);
    e.set(cause);
    return 0;
  });
}

}  // namespace

extern "C" {

void ymos_Mosaic(Ymos_MosaicInfo* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                 Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(u"ymos_Mosaic", e, 0, [&]() -> int {
    // The same order as in runX, but for the first generation's request type and without a list of
    // the caller's terrain files.
    MosaicInputs in;
    const ReleaseAtEnd release{in};
    auto contrastTable = [&](sc::yerr::Slot& s) {
      Yerr_ErrorReport* cause = nullptr;
      ymos_ContrastTable(request, init, &cause);
      if (cause)
        return s.fail(u"ymos_Mosaic", __LINE__, cause, u"ymos_ContrastTable failed"), false;
      return true;
    };
    if (!sc::eng::mosaicInputs(request, init, meter, contrastTable, &in, e)) return 0;
    sc::eng::OutputStitch stitch = [&](Yimg_LayerStack* output, int32_t k,
                                       Yerr_ErrorReport** stitchErr) {
      // The first generation makes the same choice as stitchOutput, with its own pair of
      // operations.
      if (request->outputs[k]->area)
        stitchOperationLimited(output, request, k, in.mask.get(), in.mosaicBlock.get(),
                               in.inputBlock.get(), meter, stitchErr);
      else
        stitchOperation(output, request, k, in.mask.get(), in.mosaicBlock.get(),
                        in.inputBlock.get(), meter, stitchErr);
    };
    Yerr_ErrorReport* cause = nullptr;
    sc::eng::mosaicOutputs(*request, init, meter, stitch, &cause);
    e.set(cause);
    return 0;
  });
}

void ymos_MosaicX(Ymos_MosaicInfoX* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                  Yerr_ErrorReport** err) {
  runX(2, request, init, meter, err);
}

void ymos_MosaicXX(Ymos_MosaicInfoX* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                   Yerr_ErrorReport** err) {
  runX(3, request, init, meter, err);
}

void ymos_MosaicXXX(Ymos_MosaicInfoX* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                    Yerr_ErrorReport** err) {
  runX(4, request, init, meter, err);
}

}  // extern "C"
