// The library-internal operations of AOIs and masks (ymos_aoi.h): one-object
// AOIs of region polygons, the AOI cut, mask layers over a target layer's
// grid and the raster-AOI file behind them, and byte-mask arithmetic.  They
// keep C linkage, as the C interface they serve, but are not exported.
#ifndef GEOMETRY_AOI_MASKS_INTERNAL_HPP
#define GEOMETRY_AOI_MASKS_INTERNAL_HPP

#include "ymos_aoi.h"

YPLAT_BEGIN_C

// One-object AOIs (mode 0) of a region polygon: in the map coordinates of
// mapInfo (required); carried through xform; already in file coordinates.
// Null on failure.
Yaoi_AreaOfInterest* ymos_CreateAoiFromPolygon(const Ymos_Polygon* polygon,
                                               const Yprj_MapInfo* mapInfo,
                                               const Yprj_ProParameters* proParameters,
                                               Yint_InitData* init, Yerr_ErrorReport** err);
Yaoi_AreaOfInterest* ymos_CreateAoiFromPolygonWithXForm(const Ymos_Polygon* polygon,
                                                        const Yprj_MapInfo* mapInfo,
                                                        const Yprj_ProParameters* proParameters,
                                                        const Yxfr_XForm* xform,
                                                        Yint_InitData* init,
                                                        Yerr_ErrorReport** err);
Yaoi_AreaOfInterest* ymos_CreateFileAoiFromPolygon(const Ymos_Polygon* polygon,
                                                   const Yprj_MapInfo* mapInfo, Yint_InitData* init,
                                                   Yerr_ErrorReport** err);

// A new AOI (mode 1) covering the first object of aoi less every object of
// cutAoi: that object (copied) plus, per cut object, the rectangle around
// both with the cut object's rings as holes.  A null aoi gives null without
// a report; a null cutAoi a copy of aoi.  On a failing object: the AOI as far
// as it was built, with the report.
Yaoi_AreaOfInterest* ymos_AoiCut(const Yaoi_AreaOfInterest* aoi, const Yaoi_AreaOfInterest* cutAoi,
                                 Yint_InitData* init, Yerr_ErrorReport** err);

// Sets the upper-left and lower-right pixel centres of the annotation's map
// information (when it has one) to the corners of box, a 2 x 2 matrix of
// the points (x0, y0), (x1, y1): (x0, y1) and (x1, y0).
void repairAoiElementMapInfo(Yant_AnnotationInfo* annotation, const Ygda_BaseData* box,
                             Yerr_ErrorReport** err);

// A mask layer whose reads follow targetLayer's pixel grid, or, with an
// extra transform (read-grid pixel -> target map coordinates), the grid
// that transform defines.  Outputs and failure as ymos_LoadFileAoiLayer.
Yimg_Layer* ymos_LoadAoiLayer(Yimg_Layer* targetLayer, const Yaoi_AreaOfInterest* aoi,
                              Ytxt_Text** aoiFileOut, Ytxt_Text** rasterAoiFileOut,
                              const Yxfr_XForm* extra, Yerr_ErrorReport** err);

// Writes the raster-AOI file that names aoiFile: the header "VISTRA
// Rasterized AOI Access", the AOI file's external name and a line feed.
// 0, or -1 after printing the report to the message log.
int32_t raoiRAOIFileCreate(const Ytxt_Text* rasterAoiFile, const Ytxt_Text* aoiFile);

// Every byte of the mask becomes 1 where it was 0 and 0 elsewhere.
void ymos_MaskInvert(Yimg_PixelRect* mask, Yerr_ErrorReport** err);
// Clears every byte of mask whose byte in other is set; other must have at
// least mask's rows and columns.
void ymos_MaskSubtract(Yimg_PixelRect* mask, const Yimg_PixelRect* other, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
