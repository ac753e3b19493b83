// The library-internal operations of colour-balancing targets, target lists
// and statistics sampling (C linkage, under their own names; not part of the
// installed headers).
#ifndef SC_COLOUR_BALANCE_INTERNAL_HPP
#define SC_COLOUR_BALANCE_INTERNAL_HPP

#include "ymos_colour_balance.h"

extern "C" {

Ymos_CBTarget* ymos_CBTargetCreate(Yimg_LayerStack* stack, int32_t useCommonCenter,
                                   int32_t useIntensitySpace, int32_t layerCount,
                                   Yint_InitData* init, Ymet_MeterInfo* meter,
                                   Yerr_ErrorReport** err);
/* Frees the target, its infos and its intensity image; the layer stack is
 * the list's to close. */
void ymos_CBTargetDestroy(Ymos_CBTarget* target, Yerr_ErrorReport** err);
void ymos_CBTargetSetTarget(Ymos_CBTarget* target, Yimg_LayerStack* stack, Yerr_ErrorReport** err);
/* Appends a target built by the caller (the list owns it once it is in). */
Ymos_CBTarget* ymos_CBTargetListAddTarget(Ymos_CBTargetList* list, const Ytxt_Text* fileName,
                                          Ymos_CBTarget* target, const Ytxt_Text* destination,
                                          Yerr_ErrorReport** err);
void ymos_CBTargetListSetMeter(Ymos_CBTargetList* list, Ymet_MeterInfo* meter,
                               Yerr_ErrorReport** err);
/* Opens, computes and closes every target in list order; the first failure
 * ends it. */
int32_t ymos_CBTargetListCalculateParams(Ymos_CBTargetList* list, Yerr_ErrorReport** err);
/* Fits one layer through the info's slot 1 (a null info is made parabolic)
 * and returns the info. */
Ymos_CBInfo* ymos_CalculateLayerParams(Ymos_CBInfo* info, Yimg_Layer* layer,
                                       Yaoi_AreaOfInterest* exclusionArea,
                                       Yaoi_AreaOfInterest* activeArea,
                                       const Ytxt_Text* spectralExcludeFile, Ymet_MeterInfo* meter,
                                       Yerr_ErrorReport** err);

/* Fills stats with the sample points of the layer: a grid of size_x x
 * size_y windows (at most 1024 x 1024 pixels each, spread evenly and centred
 * as a group) over the active area's box of pixel centres clamped to the
 * layer, or over the whole layer without an active area.  A pixel counts
 * when it lies in the active area, outside the AOI the layer holds as its
 * option 27 (the exclusion area) and unmarked in the first layer of the
 * spectral-exclusion file; pixels are read dodged through the info's
 * dodging link.  Each window gives the mean of its counted pixels within one
 * population standard deviation of their mean, at the window's centre; with
 * detailed, a first pass over the box bounds the values of each window's
 * first pass to the box's mean +- standard deviation.  Windows without such
 * pixels give no point; the points are packed.  Grid sizes below 1 and a
 * t_count other than size_x * size_y are refused.  npts is 0 after any
 * failure or cancellation.  0, or -1 with a report. */
int32_t ymos_CalcStats(Ymos_CBInfo* info, Yimg_Layer* layer, Ymos_CBStats* stats,
                       Yaoi_AreaOfInterest* activeArea, const Ytxt_Text* spectralExcludeFile,
                       Ymet_MeterInfo* meter, Yerr_ErrorReport** err);

}  // extern "C"

#endif
