// The operations of the dodging and colour-balancing interfaces that stay
// inside the library: the project file, the engine's block hook and the
// radiometry itself call them; programs that link the library do not.  C
// linkage, like the exported operations beside them, so that their names
// stay those the rest of the library knows.
#ifndef RADIOMETRY_RECORDS_INTERNAL_HPP
#define RADIOMETRY_RECORDS_INTERNAL_HPP

#include "sc_mosaic_owners.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"

extern "C" {

// ---- dodging ----
/* A new set for bandCount bands with the defaults of the pixel type, or null
 * when out of memory. */
Ymos_DRAParameterSet* ymos_DRAParameterSetCreate(int32_t pixelType, int32_t bandCount);
void ymos_DRAParameterSetDestroy(Ymos_DRAParameterSet* set);
/* The descriptors of the set's pixel type, and every band's defaults. */
void ymos_SetDRAParameterDefaults(Ymos_DRAParameterSet* set);
/* Grids and per-band arrays of an info: 0, or -1 when out of memory. */
int32_t ymos_AllocGridStats(Ymos_IDInfo* info);
void ymos_FreeGridStats(Ymos_IDInfo* info);
int32_t ymos_AllocTargetParams(Ymos_IDInfo* info);
void ymos_FreeTargetParams(Ymos_IDInfo* info);

/* The block hook's dodging of a source block (f64 rectangles, an entry may
 * be null): every band when all are present, else the first present one as
 * the band of its position ("Wrong data!" when none is).  Pixels whose null
 * mask byte is set are left alone.  A failure of the adjustment is
 * "applyDRAInternal failed!". */
int32_t ymos_ApplyDodgingToOriginalFilePixels(uint32_t x0, uint32_t y0, int32_t width,
                                              int32_t height, Yimg_PixelRectStack* stack,
                                              Ymos_IDInfo* info, const Yimg_PixelRect* nullMask,
                                              Yerr_ErrorReport** err);
/* One rectangle holding band, through the transform, without masks. */
int32_t applyDRAtoLayerBuffer(Ymos_IDInfo* info, uint32_t x0, uint32_t y0, uint32_t width,
                              uint32_t height, Yimg_PixelRect* rect, int32_t band,
                              Yerr_ErrorReport** err);
/* The target's record body after its image name (mode to the value
 * groups).  A record failing half-way leaves correctionParam_valid 0. */
int32_t ymos_IDTargetLoadASCII(Ymos_IDTarget* target, Yfio_File* file, int32_t* argIndex,
                               int32_t argCount, Ytxt_Text* const* argv, Yerr_ErrorReport** err);

// ---- colour balancing ----
int32_t ymos_CBInfoGetSurfaceMethod(const Ymos_CBInfo* info, Yerr_ErrorReport** err);
/* The parameter block (slot 0), read and written in place by the caller. */
double* ymos_CBInfoGetParams(const Ymos_CBInfo* info, Yerr_ErrorReport** err);
/* layerStats when valid, else null (no report). */
Ymos_CBStats* ymos_CBInfoGetStats(const Ymos_CBInfo* info, Yerr_ErrorReport** err);
/* Copies the scalars of stats into layerStats and makes arrays of t_count
 * values of its own holding the first npts values of stats' arrays; the
 * arrays handed over are freed in every case (the info no longer holds them,
 * nor the caller).  "Invalid stat object!" (nothing else changed) for a null
 * record, size_x or size_y below 1, t_count other than their product, npts
 * outside 0 .. t_count, or a missing array while npts is above 0.  stats'
 * array pointers are cleared. */
void ymos_CBInfoSetStats(Ymos_CBInfo* info, Ymos_CBStats* stats, Yerr_ErrorReport** err);
void ymos_CBInfoSetScale(Ymos_CBInfo* info, double scale, Yerr_ErrorReport** err);
/* The dodging link; null for a null info. */
Ymos_IDInfo* ymos_CBInfoGetDodging(const Ymos_CBInfo* info);

/* 1 when value equals one of the ignore values exactly, else 0 (also for a
 * null or empty list). */
int32_t ymos_IsIgnoreValue(const Ygda_BaseData* ignore, double value);

/* The block hook's colour balancing: stack holds one f64 rectangle per band
 * (an entry may be null), infos as many entries.  Every band whose rectangle
 * and info are present and whose balancing is on gets its surface through
 * slot 5 with the mask (non-zero bytes: leave the pixel).  One coordinate
 * block is made per call and carried through the first transform met.  A
 * coordinate block that cannot be made or transformed is reported and no
 * band is changed. */
void ymos_ApplyColorBalancingToOriginalFilePixels(uint32_t x0, uint32_t y0, int32_t width,
                                                  int32_t height, Yimg_PixelRectStack* stack,
                                                  Ymos_CBInfo** infos, const Yimg_PixelRect* mask,
                                                  Yerr_ErrorReport** err);
/* One f64 rectangle balanced through the info's transform (slot 4, with the
 * ignore values), when the info is present and on.  layer and the two
 * further arguments are not used.  Failures of the coordinate block are
 * reported, the rectangle unchanged. */
void ymos_LayerApplyColorBalance(Yimg_Layer* layer, uint32_t x0, uint32_t y0, int32_t width,
                                 int32_t height, Yimg_PixelRect* rect, Ymos_CBInfo* info,
                                 void* reserved1, void* reserved2, Yerr_ErrorReport** err);
/* The same at plain pixel coordinates (the transform is not used); layer and
 * fill are not used. */
void ymos_PixelRectApplyColorBalance(Yimg_Layer* layer, uint32_t x0, uint32_t y0, uint32_t width,
                                     uint32_t height, const void* fill, Yimg_PixelRect* rect,
                                     Ymos_CBInfo* info, Yerr_ErrorReport** err);

}  // extern "C"

namespace sc::own {
using DRAParameterSet = Owner<Ymos_DRAParameterSet, ymos_DRAParameterSetDestroy>;
}  // namespace sc::own

#endif
