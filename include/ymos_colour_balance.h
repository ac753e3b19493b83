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

/* ==================== Colour-balancing targets ====================
 *
 * A target is one image to balance: its layer stack while it is open, one
 * owned info per layer, the areas its statistics are taken from and the way
 * its surfaces are fitted (layer by layer, around a common centre, or on the
 * intensity of a three-layer image).  A target list opens each image only
 * while it is worked on.  The reports "Inavlid object!" and "Invalid
 * object!" are those each operation names. */

/* The info of a layer (not a copy): "Inavlid object!" for a null target,
 * "Invalid layer number!" outside [0, layerCount). */
YPLAT_API Ymos_CBInfo* ymos_CBTargetGetCBInfo(const Ymos_CBTarget* target, int32_t layer,
                                              Yerr_ErrorReport** err);
/* Replaces the layer's info by info, which the target then owns (it is not
 * copied; a caller that keeps its infos hands over copies). */
YPLAT_API void ymos_CBTargetSetCBInfo(Ymos_CBTarget* target, int32_t layer, Ymos_CBInfo* info,
                                      Yerr_ErrorReport** err);
YPLAT_API int32_t ymos_CBTargetGetLayerCount(const Ymos_CBTarget* target, Yerr_ErrorReport** err);
YPLAT_API int32_t ymos_CBTargetHasData(const Ymos_CBTarget* target, Yerr_ErrorReport** err);
/* The areas and the spectral-exclusion file name are stored, not copied. */
YPLAT_API void ymos_CBTargetSetActiveArea(Ymos_CBTarget* target, Yaoi_AreaOfInterest* aoi,
                                          Yerr_ErrorReport** err);
YPLAT_API void ymos_CBTargetSetExclusionArea(Ymos_CBTarget* target, Yaoi_AreaOfInterest* aoi,
                                             Ytxt_Text* spectralExcludeFile,
                                             Yerr_ErrorReport** err);
YPLAT_API void ymos_CBTargetSetIgnore(Ymos_CBTarget* target, Ygda_BaseData* ignore,
                                      Yerr_ErrorReport** err);
YPLAT_API void ymos_CBTargetSetScale(Ymos_CBTarget* target, double scale, Yerr_ErrorReport** err);
/* Warns (class 1) when the centre cannot be used: one layer or intensity
 * space; the flag is stored all the same. */
YPLAT_API void ymos_CBTargetUseCommonCenter(Ymos_CBTarget* target, int32_t on,
                                            Yerr_ErrorReport** err);
/* Intensity space needs three layers; else an error and the flag stays. */
YPLAT_API void ymos_CBTargetUseIHS(Ymos_CBTarget* target, int32_t on, Yerr_ErrorReport** err);
YPLAT_API int32_t ymos_CBTargetUsingCC(const Ymos_CBTarget* target, Yerr_ErrorReport** err);
YPLAT_API int32_t ymos_CBTargetUsingIHS(const Ymos_CBTarget* target, Yerr_ErrorReport** err);

YPLAT_API Ymos_CBTargetList* ymos_CBTargetListCreate(Ymos_ReopenFunc reopen, void* reopenData,
                                                     Yint_InitData* init, Yerr_ErrorReport** err);
/* Closes what is open and frees the list with its targets and names. */
YPLAT_API void ymos_CBTargetListDestroy(Ymos_CBTargetList* list, Yerr_ErrorReport** err);
/* Appends a target for the file (layerCount below 1: the file's count),
 * opens the image to give every info the first layer's centre and closes
 * it.  A failure after the append returns the target, which stays in the
 * list, with the report: callers test the report. */
YPLAT_API Ymos_CBTarget* ymos_CBTargetListAdd(Ymos_CBTargetList* list, const Ytxt_Text* fileName,
                                              int32_t layerCount, const Ytxt_Text* destination,
                                              Yerr_ErrorReport** err);
/* Closes target k's image; a number the list does not hold is reported. */
YPLAT_API void ymos_CBTargetListCloseTarget(Ymos_CBTargetList* list, int32_t targetNumber,
                                            Yerr_ErrorReport** err);
YPLAT_API int32_t ymos_CBTargetListGetCount(const Ymos_CBTargetList* list, Yerr_ErrorReport** err);
/* The stored name (not a copy). */
YPLAT_API const Ytxt_Text* ymos_CBTargetListGetFile(const Ymos_CBTargetList* list,
                                                    int32_t targetNumber, Yerr_ErrorReport** err);
YPLAT_API Ymos_CBTarget* ymos_CBTargetListGetTarget(const Ymos_CBTargetList* list,
                                                    int32_t targetNumber, Yerr_ErrorReport** err);
/* Opens target k's image when it is closed, under the reopen callback's
 * name when the list has one (a callback that names no file fails). */
YPLAT_API int32_t ymos_CBTargetListReOpenTarget(Ymos_CBTargetList* list, int32_t targetNumber,
                                                Yerr_ErrorReport** err);
YPLAT_API const Ytxt_Text* ymos_CBTargetListGetImageNeedSSLayer(const Ymos_CBTargetList* list);
/* The list takes name over (no copy) and frees the one it held. */
YPLAT_API void ymos_CBTargetListSetImageNeedSSLayer(Ymos_CBTargetList* list, Ytxt_Text* name);
/* Fits the surfaces of a target whose image is open, in exactly one of the
 * three ways: intensity space (only the first info, on the intensity
 * layer), common centre (more than one layer and a first model that is not
 * linear), else layer by layer.  0, or -1 with a report. */
YPLAT_API int32_t ymos_CalculateImageParams(Ymos_CBTarget* target, Yerr_ErrorReport** err);

/* ==================== Whole-image balancing and records ==================== */

/* Balances every layer of the target's open image into the destination
 * layer of the same index; in intensity space writes the balanced
 * intensity, the hue and the saturation into destination layers 0 to 2.
 * With the target's meter the layers go one after another (the meter shows
 * each); without one they go together block by block, each pixel with the
 * same value.  On a failure the blocks written before stay written. */
YPLAT_API int32_t ymos_BalanceImage(Ymos_CBTarget* target, Yimg_LayerStack* destination,
                                    Yerr_ErrorReport** err);
/* Makes (once per target, in "YOVAR_TMPDIR", else $TMPDIR) the f64
 * intensity-hue-saturation image of a three-layer target and works on it
 * from then on; it is removed with the target, or on any failure. */
YPLAT_API int32_t ymos_CBTargetToIHS(Ymos_CBTarget* target, Yerr_ErrorReport** err);
/* Works on the target's own image again; the intensity image stays. */
YPLAT_API int32_t ymos_CBTargetToRGB(Ymos_CBTarget* target, Yerr_ErrorReport** err);
/* Converts the first three layers of a stack of at least three from
 * intensity, hue and saturation back to red, green and blue in place. */
YPLAT_API int32_t ymos_LayerStackToRGB(Yimg_LayerStack* stack, Ymet_MeterInfo* meter,
                                       Yerr_ErrorReport** err);
/* Copies *stackHolder into a new file of the pixel type (newFile, or a
 * temporary name in "YOVAR_TMPDIR") whose layers take the layer parts of
 * names (one per layer).  On success it closes the old stack, DELETES the
 * old file named by *fileHolder and puts the new stack and name into the
 * holders; on failure the new file is removed and the holders are
 * unchanged. */
YPLAT_API int32_t ymos_RestorePixelType(Ytxt_Text** fileHolder, Yimg_LayerStack** stackHolder,
                                        const Ystr_StringList* names, const Ytxt_Text* newFile,
                                        int32_t pixelType, Ymet_MeterInfo* meter,
                                        Yint_InitData* init, Yerr_ErrorReport** err);

/* Writes one "-cbparams" record (append 1: at the end of the file): the
 * image name (in double quotes when it holds white space), the layer count,
 * the model word and each layer's values as " %.16g", every token after one
 * blank, no line break.  A target whose layers mix models or lack an info
 * is refused before the file is opened. */
YPLAT_API int32_t ymos_CBTargetSaveASCII(const Ymos_CBTarget* target, const Ytxt_Text* fileName,
                                         const Ytxt_Text* imageName, int32_t append,
                                         Yerr_ErrorReport** err);
/* The most layers a record may declare. */
#define YMOS_CB_RECORD_MAX_LAYERS 4096
/* Reads the part of one record after the image name into a new target
 * without a layer stack; after a failure inside the values the target read
 * so far comes with the report. */
YPLAT_API Ymos_CBTarget* ymos_CBTargetLoadASCII(Yfio_File* file, int32_t* argIndex,
                                                int32_t argCount, Ytxt_Text* const* argv,
                                                Yerr_ErrorReport** err);
/* One target per record of the file (or of argv when fileName is null);
 * other tokens are skipped; after a failure the targets read before come
 * with the report. */
YPLAT_API Ymos_CBTargetList* ymos_CBTargetListLoadASCII(const Ytxt_Text* fileName, int32_t argCount,
                                                        Ytxt_Text* const* argv,
                                                        Yerr_ErrorReport** err);
YPLAT_API int32_t ymos_CBInfoSaveASCII(const Ymos_CBInfo* info, Yfio_File* file,
                                       Yerr_ErrorReport** err);
YPLAT_API int32_t ymos_CBInfoLoadASCII(Ymos_CBInfo* info, Yfio_File* file, int32_t* argIndex,
                                       int32_t argCount, Ytxt_Text* const* argv,
                                       Yerr_ErrorReport** err);

YPLAT_END_C

#endif
