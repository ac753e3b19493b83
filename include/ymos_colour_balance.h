/* Colour-balancing infos: creation, copies, accessors, the surface
 * parameter blocks and the appliers that add a surface to pixels.
 *
 * Every operation with an error argument clears *err on entry and accepts a
 * null err.  "Invalid object!" is the report of every record operation given
 * a null info.
 *
 * Coordinates.  The pixel at column c, row r of a rectangle whose upper-left
 * pixel is (x0, y0) has the coordinates (x0 + c, y0 + r), formed as integer
 * sums and converted to double; where the info has a transform they are
 * first carried through it.  An image's bands share one transform: the
 * block hook makes and transforms one coordinate block per call.
 *
 * Ownership of what an info links:
 * - ymos_CBInfoSetXForm stores a compacted copy of the transform given; the
 *   info owns it (a later SetXForm and ymos_CBInfoDestroy free it) and a copy
 *   of the info gets a transform of its own.
 * - The filter data is the info's own: created with the info, copied with it
 *   (ywaf_CopyFilterData), freed with it.  ymos_CBInfoSetFilter hands the
 *   filter over to the info, which frees the one it held; to give several
 *   infos the same filter, give each its own copy.  ymos_CBInfoGetFilter
 *   returns the info's own, which stays the info's.
 * - Ignore values and the dodging link are not owned. */
#ifndef YMOS_COLOUR_BALANCE_H
#define YMOS_COLOUR_BALANCE_H

#include "yfio.h"
#include "ymos_radiometry.h"

YPLAT_BEGIN_C

/* ---- Life cycle ---- */

/* With a null info creates one (4 x 4 statistics grids from the
 * preferences, balancing off, statistics invalid); sets the model, fills
 * the method table and makes a new parameter block holding the centre
 * (not for the linear model, whose block is all zero).  Balancing is
 * switched off.  A method out of range reports "Unknown surface method!":
 * an existing info keeps its model; a new one is destroyed and null
 * returned. */
YPLAT_API Ymos_CBInfo* ymos_SetSurfaceMethod(Ymos_CBInfo* info, int32_t method, double center_x,
                                             double center_y, Yerr_ErrorReport** err);
/* A deep copy, or null. */
YPLAT_API Ymos_CBInfo* ymos_CBInfoCopy(const Ymos_CBInfo* src, Yerr_ErrorReport** err);
/* dest takes src's model (balancing off) and a copy of its parameters. */
YPLAT_API void ymos_CBInfoCopyParams(Ymos_CBInfo* dest, const Ymos_CBInfo* src,
                                     Yerr_ErrorReport** err);
/* Frees the info with what it owns; null accepted. */
YPLAT_API void ymos_CBInfoDestroy(Ymos_CBInfo* info);

/* ---- Accessors ---- */

YPLAT_API Ywaf_FilterData* ymos_CBInfoGetFilter(const Ymos_CBInfo* info, Yerr_ErrorReport** err);
YPLAT_API void ymos_CBInfoSetFilter(Ymos_CBInfo* info, Ywaf_FilterData* filter,
                                    Yerr_ErrorReport** err);
/* Clears both statistics' valid flags; the arrays stay. */
YPLAT_API void ymos_CBInfoInvalidateStats(Ymos_CBInfo* info, Yerr_ErrorReport** err);
YPLAT_API void ymos_CBInfoSetDodging(Ymos_CBInfo* info, Ymos_IDInfo* dodging,
                                     Yerr_ErrorReport** err);
YPLAT_API void ymos_CBInfoSetIgnore(Ymos_CBInfo* info, Ygda_BaseData* ignore,
                                    Yerr_ErrorReport** err);
/* Stores a compacted copy of xform (null clears it). */
YPLAT_API void ymos_CBInfoSetXForm(Ymos_CBInfo* info, const Yxfr_XForm* xform,
                                   Yerr_ErrorReport** err);
YPLAT_API void ymos_CBInfoUseColorBalancing(Ymos_CBInfo* info, int32_t on, Yerr_ErrorReport** err);

/* Parameter-block copies: 6, 7, 4 and 6 values.  "Destination is NULL!",
 * else "Source is NULL!". */
YPLAT_API void ymos_CopyParabolicSurfaceParams(double* dest, const double* src,
                                               Yerr_ErrorReport** err);
YPLAT_API void ymos_CopyExponentialSurfaceParams(double* dest, const double* src,
                                                 Yerr_ErrorReport** err);
YPLAT_API void ymos_CopyLinearSurfaceParams(double* dest, const double* src,
                                            Yerr_ErrorReport** err);
YPLAT_API void ymos_CopyConicSurfaceParams(double* dest, const double* src, Yerr_ErrorReport** err);

/* ---- Library-internal ---- */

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

/* ---- Statistics sampling (library-internal) ---- */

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

YPLAT_END_C

#endif
