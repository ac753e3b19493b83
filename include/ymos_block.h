/* Photogrammetric block images and terrain models: recognising calibrated
 * images and making their calibration records (the transform from map
 * coordinates into the image's pixels, a map information of the footprint
 * and the projection parameters).
 *
 * A block image is rectified over a terrain model: a raster DEM, or a
 * non-raster model (".pro", ".shp", ".dat", ".dth", compared ignoring case)
 * converted once per terrain cache into a temporary raster DEM by the terrain
 * library "YovarATM", loaded at run time when the script
 * "$VISTRA_HOME/scripts/tiedesk.vsl" exists.
 *
 * Terrain caches: two parallel lists owned by the caller, one of terrain
 * model names and one of the raster DEMs made from them (entry i belongs to
 * entry i); the caller removes the DEM files and frees the lists. */
#ifndef YMOS_BLOCK_H
#define YMOS_BLOCK_H

#include "ydlm.h"
#include "yimg.h"
#include "yirf.h"
#include "ymos_mosaic_image.h"
#include "ymso_image.h"
#include "ypho.h"
#include "yprj.h"
#include "yrec.h"
#include "yxfr.h"

YPLAT_BEGIN_C

/* 1 when image imageIndex of the block can be rectified: it exists, has
 * interior and exterior orientation, is active and has a model.  Otherwise 0
 * with *message set to a new copy of the reason (the caller frees it);
 * *message is left alone when the result is 1. */
YPLAT_API int32_t ymos_ValidateBlkImage(Ypho_BlockData* blockData, int32_t imageIndex,
                                        Ytxt_Text** message, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
