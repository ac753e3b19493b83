// The library-internal operations of block images and terrain models
// (ymos_block.h): calibration records, terrain-model conversion and its
// caches, block transforms and footprints.  The reprojection and, later, the
// engine and the project set-up call them; they keep C linkage but are not
// exported.
#ifndef GEOMETRY_BLOCK_IMAGE_INTERNAL_HPP
#define GEOMETRY_BLOCK_IMAGE_INTERNAL_HPP

#include "ymos_block.h"

YPLAT_BEGIN_C

// The calibration record of the layer's image, or null: without a report
// when the image is georeferenced by its map information alone.  A block
// image is named by mosaicImage when given, else by projectImage.
Yrec_CalibrationInfo* calibrationInfoGet(Ydlm_List* srcDtmNames, Ydlm_List* demNames,
                                         Yimg_Layer* layer, Ymos_MosaicImageX* mosaicImage,
                                         Ymso_Image* projectImage, Yerr_ErrorReport** err);

// A new string naming a raster DEM for dtmFile: the cached conversion, a
// new temporary DEM (prefix "brenn_qtx_vistra_mosaic_dtm", added to both
// caches), or a copy of dtmFile when it is a raster already.
Ytxt_Text* ymos_ConvertDTMToDEM(Ypho_BlockData* blockData, Ydlm_List* srcDtmNames,
                                Ydlm_List* demNames, const Ytxt_Text* dtmFile,
                                const Ytxt_Text* dtmUnits, int32_t imageIndex,
                                Yerr_ErrorReport** err);

// The default cell size (x, y) of a DEM made for the image: five ground
// pixels, in the DEM's units and projection.  1 on success.
int32_t ymos_GetDefaultDemCellSize(Ypho_BlockData* blockData, const Ytxt_Text* demUnits,
                                   const Yprj_ProParameters* demProParameters, double* cellSize,
                                   int32_t imageIndex, Yerr_ErrorReport** err);

// The calibration of a block image; the elevation comes from mosaicImage
// when given, else from projectImage (whose elevation record must then hold
// the raster DEM's name in dtm_file when is_file is 1).
Yrec_CalibrationInfo* ymos_BlkReadCalibration(Ypho_BlockData* blockData, int32_t imageIndex,
                                              Ymos_MosaicImageX* mosaicImage,
                                              Ymso_Image* projectImage, Yerr_ErrorReport** err);
// The same for a project image; its footprint is intersected with the DEM
// named by its elevation record's raster DEM.
Yrec_CalibrationInfo* ymso_BlkReadCalibration(Ypho_BlockData* blockData, int32_t imageIndex,
                                              Ymso_Image* projectImage, Yerr_ErrorReport** err);

// The image's model transform (map -> pixel) and its inverse, both new; on
// failure both outputs are null.
void ymos_GetBlkXForm(Ypho_BlockData* blockData, Yxfr_XForm** xformOut, Yxfr_XForm** inverseOut,
                      int32_t imageIndex, Yerr_ErrorReport** err);

// The box of nine pixel-edge positions of a width x height image carried
// through the transform, in rect (or a new rectangle when rect is null).
Yirf_Rectangle* transformedImageExtent(const Yxfr_XForm* transform, Yirf_Rectangle* rect,
                                       int32_t width, int32_t height, Yerr_ErrorReport** err);

// The image's map box (xmin, ymin, xmax, ymax) intersected with the DEM's
// (demFile, or the block's DEM file when null): a new block of four doubles,
// or null with a warning.
double* ymos_BlkGetImageMapCornersWithDTM(Ypho_BlockData* blockData, const double* box, double px,
                                          double py, const Ytxt_Text* demFile,
                                          Yerr_ErrorReport** err);
// Limits box (xmin, ymin, xmax, ymax) to the DEM when the block uses one,
// then snaps it to whole pixels from its upper-left corner.
void ymos_BlkSetDefaultCornersWithElevation(Ypho_BlockData* blockData, double* box, double px,
                                            double py, const Ytxt_Text* demFile,
                                            Yerr_ErrorReport** err);

// 1 when "$VISTRA_HOME/scripts/tiedesk.vsl" exists.
int32_t ymos_TiedeskScriptExists(void);
// The predicate of the terrain caches: 1 when name and entry are the same
// pointer or equal wide strings, else 0.
int32_t dtmNameMatch(const void* name, const void* entry);

YPLAT_END_C

#endif
