/* Image dodging: dodging infos and DRA parameter sets, grid statistics and
 * correction parameters, dynamic range adjustment of pixel rectangles,
 * dodging targets and target lists, and the "-dodgeparams" records.
 *
 * Every operation with an error argument clears *err on entry and accepts a
 * null err; every report is an error.  Status results are 0, or -1 with a
 * report.
 *
 * Statistics.  A target's active area gives the box (D14: the AOI's box of
 * pixel centres x0, y0, x1, y1): activeXInit = trunc(x0), activeYInit =
 * trunc(y0), W = trunc(x1 - x0 + 1), H = trunc(y1 - y0 + 1); a target without
 * an active area samples the whole image.  The grid has numTilesShorterSide
 * cells along the shorter side (W / H >= 1.2 or < 0.8 stretches the other
 * side), evened out by nx = W / (W / nx) in integers.  Cell statistics take
 * every sampled pixel in the active area; the image statistics only those
 * outside the exclusion area and the spectral exclusion.
 *
 * Correction.  Each cell gets a new mean (toward the target by the percent
 * adjustment, at most the maximum grey shift away) and a lower and an upper
 * gain (toward the target standard deviation, within the contrast limits,
 * the compression limit times the cell's deviation kept within the grey
 * limits).  Dodging a rectangle interpolates the cell values at the corners
 * of each piece (the part of the rectangle in one cell) and steps them
 * linearly in the rectangle's pixel indices inside it, so that a result
 * depends on how an image is cut into rectangles. */
#ifndef YMOS_DODGING_H
#define YMOS_DODGING_H

#include "yfio.h"
#include "ymos_radiometry.h"

YPLAT_BEGIN_C

/* ---- DRA parameter sets ---- */

/* source into destination (whose arrays are replaced) or into a new set;
 * null for a null source (the destination untouched) or when out of
 * memory. */
YPLAT_API Ymos_DRAParameterSet* ymos_DRAParameterSetCopy(const Ymos_DRAParameterSet* source,
                                                         Ymos_DRAParameterSet* destination);
/* Every band's row becomes the descriptors' defaults. */
YPLAT_API void ymo_ResetDRAParamDefaultValue(Ymos_DRAParameterSet* set);
/* Row band becomes the defaults; a band outside 0 .. bandCount - 1 changes
 * nothing. */
YPLAT_API void ymo_ResetDRAParamDefaultValueForABand(Ymos_DRAParameterSet* set, int32_t band);

/* ---- Dodging infos ---- */

/* A new enabled info (grid 10, skip steps 3, the DRA defaults of the pixel
 * type), or null when out of memory. */
YPLAT_API Ymos_IDInfo* ymos_IDInfoCreate(int32_t layerCount, int32_t pixelType,
                                         int32_t bandIndependent, int32_t individual);
/* source into destination (whose content is replaced; its transform and
 * resampling method stay) or into a new info.  A null source gives null,
 * or with a destination "Invalid object!" and the destination unchanged. */
YPLAT_API Ymos_IDInfo* ymos_IDInfoCopy(const Ymos_IDInfo* source, Ymos_IDInfo* destination,
                                       Yerr_ErrorReport** err);
/* Frees the info with what it owns; null accepted. */
YPLAT_API void ymos_IDInfoDestroy(Ymos_IDInfo* info);
YPLAT_API void ymos_IDInfoInvalidateStats(Ymos_IDInfo* info, Yerr_ErrorReport** err);
/* Stores the pointer (not owned). */
YPLAT_API void ymos_IDInfoSetIgnore(Ymos_IDInfo* info, Ygda_BaseData* ignore,
                                    Yerr_ErrorReport** err);
/* Stores a compacted copy of xform (the info owns it and frees the one it
 * held; null clears it) and, when given, a copy of the resampling method. */
YPLAT_API void ymos_IDInfoSetXForm(Ymos_IDInfo* info, const Yxfr_XForm* xform,
                                   const Ytxt_Text* resamplingMethod, Yerr_ErrorReport** err);
YPLAT_API void ymos_IDInfoUseColorDodging(Ymos_IDInfo* info, int32_t on, Yerr_ErrorReport** err);
/* The flags stored as given; info must not be null. */
YPLAT_API void ymos_SetParameterValid(Ymos_IDInfo* info, uint32_t value);
YPLAT_API void ymos_SetStatsValid(Ymos_IDInfo* info, uint32_t value);

/* ---- Statistics and correction parameters ---- */

/* The grid and image statistics of the target's open image (nothing when
 * they are valid already).  A grid size or skip step below 1 is refused
 * before anything is read. */
YPLAT_API int32_t ymos_IDTargetComputeStats(Ymos_IDTarget* target, Yerr_ErrorReport** err);
/* Statistics of every target (each image opened only while it is sampled),
 * then the targets (the last target's mode: individual, or across with the
 * enabled targets' averages set on all) and every target's correction
 * parameters. */
YPLAT_API int32_t ymos_ComputeCorrectionParams(Ymos_IDTargetList* list, Yerr_ErrorReport** err);
/* The correction parameters of one target's info from its statistics and
 * DRA values (nothing when they are valid already). */
YPLAT_API int32_t ymos_ComputeSingleImageCorrectionParams(Ymos_IDTarget* target,
                                                          Yerr_ErrorReport** err);
/* Copies layer_count targets into the parameter set and invalidates the
 * correction parameters. */
YPLAT_API int32_t setTargetMeanStd(Ymos_IDInfo* info, const double* means, const double* stdDevs,
                                   Yerr_ErrorReport** err);

/* ---- Dynamic range adjustment ---- */

/* Dodges the stack's rectangles (f64; entry k holds band bands[k]) at
 * (x0, y0) through the info's transform, working only where the area mask
 * (or no mask) is set.  A failure (the image cannot be read again for
 * bands dodged together) is reported and the rectangles keep the pixels
 * they held. */
YPLAT_API int32_t applyDRAtoBuffer(Ymos_IDInfo* info, uint32_t x0, uint32_t y0, uint32_t width,
                                   uint32_t height, Yimg_PixelRectStack* stack,
                                   const int32_t* bands, const Yimg_PixelRect* areaMask,
                                   Yerr_ErrorReport** err);
/* Reads the window (positions outside the layer get fill) and dodges it when
 * the info is given and enabled: "Error reading layer!", "Dodging correction
 * params not set!". */
YPLAT_API int32_t ymos_GetPixelRectangleAndApplyDodging(Yimg_Layer* layer, int32_t column,
                                                        int32_t row, int32_t width, int32_t height,
                                                        const void* fill, Yimg_PixelRect* rect,
                                                        Ymos_IDInfo* info, Yerr_ErrorReport** err);
/* The same with a plain read. */
YPLAT_API int32_t ymos_LayerReadAndApplyDodging(Yimg_Layer* layer, int32_t column, int32_t row,
                                                int32_t width, int32_t height, Yimg_PixelRect* rect,
                                                Ymos_IDInfo* info, Yerr_ErrorReport** err);
/* The same as ymos_GetPixelRectangleAndApplyDodging, its arguments in the
 * platform's order. */
YPLAT_API int32_t ymos_LayerRasterPixelRectGetAndApplyDodging(Yimg_Layer* layer, int32_t column,
                                                              int32_t row, int32_t width,
                                                              int32_t height, Yimg_PixelRect* rect,
                                                              const void* fill, Ymos_IDInfo* info,
                                                              Yerr_ErrorReport** err);
/* Reads the window and dodges it as ymos_LayerReadAndApplyDodging does; the
 * two further arguments are not used ("Couldn't read layer!"). */
YPLAT_API int32_t ymos_LayerReadAndDodge(Yimg_Layer* layer, int32_t column, int32_t row,
                                         int32_t width, int32_t height, Yimg_PixelRect* rect,
                                         Ymos_IDInfo* info, void* reserved1, void* reserved2,
                                         Yerr_ErrorReport** err);

/* ---- Dodging targets ---- */

/* layerCount below 1 takes the stack's count ("Invalid number of layers!"
 * without one).  The new info is across, band-independent. */
YPLAT_API Ymos_IDTarget* ymos_IDTargetCreate(Yimg_LayerStack* stack, int32_t layerCount,
                                             int32_t pixelType, Yint_InitData* init,
                                             Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
/* Destroys the info and the record (the stack is not closed). */
YPLAT_API void ymos_IDTargetDestroy(Ymos_IDTarget* target, Yerr_ErrorReport** err);
YPLAT_API Ymos_IDInfo* ymos_IDTargetGetIDInfo(const Ymos_IDTarget* target, Yerr_ErrorReport** err);
YPLAT_API int32_t ymos_IDTargetHasData(const Ymos_IDTarget* target, Yerr_ErrorReport** err);
/* Store the areas (not owned) and invalidate the statistics. */
YPLAT_API void ymos_IDTargetSetActiveArea(Ymos_IDTarget* target, Yaoi_AreaOfInterest* aoi,
                                          Yerr_ErrorReport** err);
YPLAT_API void ymos_IDTargetSetExclusionArea(Ymos_IDTarget* target, Yaoi_AreaOfInterest* aoi,
                                             Ytxt_Text* spectralExcludeFile,
                                             Yerr_ErrorReport** err);
/* The target takes info over, destroying the one it held. */
YPLAT_API void ymos_IDTargetSetIDInfo(Ymos_IDTarget* target, Ymos_IDInfo* info,
                                      Yerr_ErrorReport** err);
YPLAT_API void ymos_IDTargetSetIgnore(Ymos_IDTarget* target, Ygda_BaseData* ignore,
                                      Yerr_ErrorReport** err);
YPLAT_API void ymos_IDTargetSetMeter(Ymos_IDTarget* target, Ymet_MeterInfo* meter,
                                     Yerr_ErrorReport** err);
/* Stores the open stack; one with fewer layers than the info's layer_count
 * is refused ("Layer count for new target does not match original
 * count!"). */
YPLAT_API void ymos_IDTargetSetTarget(Ymos_IDTarget* target, Yimg_LayerStack* stack,
                                      Yerr_ErrorReport** err);

/* ---- Dodging target lists ---- */

YPLAT_API Ymos_IDTargetList* ymos_IDTargetListCreate(Ymos_ReopenFunc reopen, void* reopenData,
                                                     Yint_InitData* init, Yerr_ErrorReport** err);
/* Closes what is open, destroys every target and frees the names and the
 * list; null accepted. */
YPLAT_API void ymos_IDTargetListDestroy(Ymos_IDTargetList* list, Yerr_ErrorReport** err);
/* Adds a target for the file (layerCount below 1: the file's layer count and
 * its first layer's pixel type), opening the image once to fill the info's
 * names.  A target appended stays in the list, also when the open fails. */
YPLAT_API Ymos_IDTarget* ymos_IDTargetListAdd(Ymos_IDTargetList* list, const Ytxt_Text* fileName,
                                              int32_t layerCount, int32_t pixelType,
                                              const Ytxt_Text* destination, Yerr_ErrorReport** err);
YPLAT_API Ymos_IDTarget* ymos_IDTargetListGetTarget(const Ymos_IDTargetList* list,
                                                    int32_t targetNumber, Yerr_ErrorReport** err);
/* Opens target k's image unless it is open (through the reopen callback
 * when the list has one). */
YPLAT_API int32_t ymos_IDTargetListReOpenTarget(Ymos_IDTargetList* list, int32_t targetNumber,
                                                Yerr_ErrorReport** err);
YPLAT_API void ymos_IDTargetListCloseTarget(Ymos_IDTargetList* list, int32_t targetNumber,
                                            Yerr_ErrorReport** err);
YPLAT_API void ymos_IDTargetListSetMeter(Ymos_IDTargetList* list, Ymet_MeterInfo* meter,
                                         Yerr_ErrorReport** err);
/* Does nothing. */
YPLAT_API void ymos_IDTargetListDodgeImages(void);

/* ---- "-dodgeparams" records ----
 *
 *  -dodgeparams <image> <individual|across> <grid> <skip x> <skip y> <layers>
 *  then per band (one group when <layers> is -1): brightness contrast
 *  min-grey max-grey min-contrast max-contrast percent max-shift clip-limit
 *
 * Every token is written after one blank, numbers of the groups as " %.16g"
 * in the C locale, no line break.  An image name holding white space or
 * starting with a double quote is written in double quotes. */

/* Writes the info's record into the file (append 1: at its end; otherwise
 * the file is emptied first).  A name that needs quotes but holds a double
 * quote is refused before the file is opened. */
YPLAT_API int32_t ymos_IDInfoSaveASCII(const Ymos_IDInfo* info, const Ytxt_Text* fileName,
                                       const Ytxt_Text* imageName, int32_t append,
                                       Yerr_ErrorReport** err);
/* Reads the records of a settings file (or of argv when fileName is null)
 * into the list's targets: names matched case-insensitively, "<all>" for
 * every target, one record body per matching target; other tokens skipped;
 * across-mode records computed together at the end.  1 when a
 * "-dodgeparams" token was met, else 0. */
YPLAT_API int32_t ymos_IDTargetListLoadASCII(Ymos_IDTargetList* list, const Ytxt_Text* fileName,
                                             int32_t argCount, Ytxt_Text* const* argv,
                                             Yerr_ErrorReport** err);

YPLAT_END_C

#endif
