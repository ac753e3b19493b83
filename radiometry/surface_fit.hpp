// The surface fits of colour balancing: one layer's surface fitted to its
// statistics grid (table slot 1), or the surfaces of all layers of an image
// around one centre they share (slot 2), and the solvers behind them.
#ifndef SC_SURFACE_FIT_HPP
#define SC_SURFACE_FIT_HPP

#include "colour_balance_internal.hpp"
#include "yerr.hpp"

namespace sc::rad {

// The smallest number of sample points each model's solver accepts
// (parabolic 4, although its refinement then needs 5).
int32_t minimumPoints(int32_t method);

// Fits the info's model to the points of stats and writes the whole
// parameter block; too few points or a failed fit leave the block all 0 and
// report "Couldn't solve image!".  0 or -1.
int32_t solveLayer(Ymos_CBInfo* info, const Ymos_CBStats* stats, sc::yerr::Slot& e);

// Fits count infos (one per layer, the model of the first) around one
// centre from the points of their layerStats; width and height are those
// of the image's first layer.  Layers with fewer than 5 points get all-0
// blocks; on a failure every block is 0.  0 or -1.
int32_t solveCommonCentre(Ymos_CBInfo** infos, int32_t count, int32_t width, int32_t height,
                          sc::yerr::Slot& e);

// The slots: the exclusion area put into the layer's (or stack's) option
// 27 for the sampling and the AOI held before put back on every path, the
// statistics sampled while they are not valid, then the solve.
Ymos_CBInfo* autoCalcLayer(int32_t method, Ymos_CBInfo* info, Yimg_Layer* layer,
                           Yaoi_AreaOfInterest* exclusion, Yaoi_AreaOfInterest* active,
                           const Ytxt_Text* spectralFile, Ymet_MeterInfo* meter,
                           Yerr_ErrorReport** err);
Ymos_CBInfo** autoCalcCommonCentre(int32_t method, Ymos_CBInfo** infos, Yimg_LayerStack* stack,
                                   Yaoi_AreaOfInterest* exclusion, Yaoi_AreaOfInterest* active,
                                   const Ytxt_Text* spectralFile, Ymet_MeterInfo* meter,
                                   Yerr_ErrorReport** err);

}  // namespace sc::rad

#endif
