/* AOIs and byte masks: the bridge between regions, AOIs and pixels.
 *
 * File coordinates.  An image's pixels are addressed in file coordinates as
 * (column, minus row), (0, 0) being the centre of the upper-left pixel.  An
 * AOI in file coordinates carries the unit map information of the image in
 * its annotations: projection "Unknown", upper-left centre (0, 0),
 * lower-right centre (ncols - 1, 1 - nrows), pixels of 1 x 1, units "other".
 * Map coordinates become file coordinates either through a map information
 * M of the image (column = (x - ulx) / width, and minus the row from the y
 * offset, whichever way M's y runs) or through a transform from map
 * coordinates to (column, row), whose y results are negated.
 *
 * Mask layers.  An AOI is rasterised by the raster layer services through
 * two temporary files made for each loader call: a hierarchical file holding
 * the AOI and a raster-AOI file naming it, opened as "<file>(:BitMask)".
 * Reads of the layer give non-zero bytes inside the AOI and 0 outside.  The
 * caller gives the layer and both names back to ymos_CloseAoiLayer, which
 * removes the files and frees the names.
 *
 * Byte masks are u8 pixel rectangles; a byte is set when it is non-zero.
 *
 * Every AOI returned is new and belongs to the caller
 * (yaoi_AreaOfInterestDelete). */
#ifndef YMOS_AOI_H
#define YMOS_AOI_H

#include "yaoi.h"
#include "yfga.h"
#include "yhfs.h"
#include "yimg.h"
#include "yint.h"
#include "ymos_region.h"
#include "yprj.h"
#include "yxfr.h"

YPLAT_BEGIN_C

/* ---- Active-area AOIs from regions ---- */

/* An AOI with one polygon object per polygon of the region (map coordinates
 * of mapInfo, which is required; proParameters may be null).  On a failing
 * polygon: the AOI made from the polygons before it, with the report. */
YPLAT_API Yaoi_AreaOfInterest* ymos_MakeActiveAreaAOI(const Yprj_MapInfo* mapInfo,
                                                      const Yprj_ProParameters* proParameters,
                                                      const Ymos_Region* region,
                                                      Yint_InitData* init, Yerr_ErrorReport** err);
/* The same with every polygon carried through xform (mirrored in y when
 * mapInfo is a file-coordinate one, both its upper-left and lower-right y
 * being at most 0).  proParameters is not read. */
YPLAT_API Yaoi_AreaOfInterest* ymos_MakeActiveAreaAOIFile(
    const Yprj_MapInfo* mapInfo, const Yprj_ProParameters* proParameters, const Yxfr_XForm* xform,
    const Ymos_Region* region, Yint_InitData* init, Yerr_ErrorReport** err);
/* An AOI in the file coordinates of an image of ncols x nrows pixels.  The
 * region is converted in place (through xform, map -> (column, row), when
 * given, else through mapInfo; with neither its points stay) and its boxes
 * and its polygons' boxes are recomputed.  Null on a failure before the
 * polygons are merged. */
YPLAT_API Yaoi_AreaOfInterest* ymos_MakeActiveAreaFileAOI(const Yprj_MapInfo* mapInfo,
                                                          const Yxfr_XForm* xform,
                                                          Ymos_Region* region, int32_t ncols,
                                                          int32_t nrows, Yint_InitData* init,
                                                          Yerr_ErrorReport** err);
/* A new AOI holding the rectangle and polygon objects of aoi in the file
 * coordinates of an image of ncols x nrows pixels, with aoi's mode.  With a
 * transform, objects whose map information is named "Unknown" are taken as
 * already in file coordinates.  With neither a transform nor a map
 * information the new AOI has no objects.  On a failing object: the AOI as
 * far as it was built, with the report. */
YPLAT_API Yaoi_AreaOfInterest* ymos_ConvertAOIToFileCoords(
    const Yprj_MapInfo* mapInfo, const Yxfr_XForm* xform, const Yaoi_AreaOfInterest* aoi,
    int32_t ncols, int32_t nrows, Yint_InitData* init, Yerr_ErrorReport** err);
/* The AOI stored at (nodePath, name) of an open hierarchical file, with the
 * map information of every annotation object reset to the AOI's map box. */
YPLAT_API Yaoi_AreaOfInterest* ymos_ReadAndRepairAOI(Yhfs_File* hfsFile, const Ytxt_Text* nodePath,
                                                     const Ytxt_Text* name, Yerr_ErrorReport** err);

/* ---- Mask layers ---- */

/* A mask layer of an AOI in the file coordinates of an image: its pixel
 * (column, row) is the image's pixel (column, row).  The outputs receive
 * new copies of the two temporary file names; on failure nothing is left on
 * disk, both outputs are null and null is returned. */
YPLAT_API Yimg_Layer* ymos_LoadFileAoiLayer(const Yaoi_AreaOfInterest* aoi, Ytxt_Text** aoiFileOut,
                                            Ytxt_Text** rasterAoiFileOut, Yerr_ErrorReport** err);
/* Closes the layer and removes and frees the two files named; every
 * argument may be null; nothing is reported. */
YPLAT_API void ymos_CloseAoiLayer(Yimg_Layer* maskLayer, Ytxt_Text* aoiFile,
                                  Ytxt_Text* rasterAoiFile);

/* ---- Byte masks and coordinate blocks ---- */

/* Rasterises the polygon rings of block (in the (column, row) pixel
 * coordinates of a raster, rows growing downwards) into the u8 mask of the
 * tile of width x height pixels whose upper-left pixel is (col0, row0) of
 * that raster.  Mode 0 writes value into every covered byte; any other mode
 * adds value (modulo 256) to every covered byte that is already set.  A
 * tile larger than the mask, a negative size or a mask that is not a byte
 * rectangle is reported and nothing is written. */
YPLAT_API void ymos_GetMaskFromFileCoordinateBlock(int32_t col0, int32_t row0, int32_t width,
                                                   int32_t height, const Yfga_CoordBlock* block,
                                                   Yimg_PixelRect* mask, uint8_t value,
                                                   int32_t mode, Yerr_ErrorReport** err);
/* Carries every matrix of the block in place through the polynomial; the
 * first failing matrix stops (earlier ones stay converted) and its report is
 * passed on. */
YPLAT_API void ymos_PolynomialConvertCoordinateBlock(Yfga_CoordBlock* block,
                                                     const Yfga_Polynomial* polynomial,
                                                     Yerr_ErrorReport** err);
/* Carries the block in place through the transform; on failure the block is
 * unchanged and the platform's report is passed on. */
YPLAT_API void ymos_XFormConvertCoordinateBlock(Yfga_CoordBlock* block, const Yxfr_XForm* xform,
                                                Yerr_ErrorReport** err);

YPLAT_END_C

#endif
