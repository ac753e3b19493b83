/* Setting up a project image: its parameters (layer count and type,
 * georeference, projection, contrast tables) and its active area, the part
 * of the image that goes into the mosaic, kept in object.native in the map
 * coordinates of the image (one block of one part).
 *
 * Where an image has a calibration, the calibration's map information and
 * projection parameters stand for the image's own.  Failures are class-2
 * reports whose line is the number of the failing check. */
#ifndef YMSO_SETUP_H
#define YMSO_SETUP_H

#include "yant.h"
#include "yint.h"
#include "ymso_project.h"
#include "ypho.h"

YPLAT_BEGIN_C

/* Reads the image file's layers and georeference into the image: contrast
 * tables, calibration, map information and projection parameters (those of
 * the first layer when there is no calibration), projection and units.  The
 * first image of the project sets nbands and layerType; a later image must
 * match both.  An image without projection parameters fails in a project
 * with output projection parameters and otherwise clears allProjected.  What
 * was replaced before a failure stays replaced. */
YPLAT_API void ymso_SetImageParameters(Ymso_MosaicInfo* project, Ymso_Image* image,
                                       Yint_InitData* init, Yerr_ErrorReport** err);

/* The same for image `index` of a photogrammetric block.  An image that can
 * be rectified gets its calibration from the block over its terrain (a
 * terrain model file is converted to a raster DEM, kept in rasterDem and
 * the project's terrain caches; dtm_file is the same afterwards on every
 * path); another is set up as an ordinary image, and when it has no
 * calibration of its own the project prints "Images in block file have not
 * been orthocalibrated. Results may be incorrect." once.  The first image
 * sets the project's outputType when it is still -1. */
YPLAT_API void ymso_SetImageParametersBlk(Ymso_MosaicInfo* project, Ymso_Image* image,
                                          Ypho_BlockData* block, int32_t index, Yint_InitData* init,
                                          Yerr_ErrorReport** err);

/* A centred rectangle keeping `percent` per cent less of the extent between
 * the outer pixel centres (each side shrinks by sqrt((100 - percent) / 100),
 * 100 - percent taken at single precision) replaces object.native.
 * active_type is left to the caller. */
YPLAT_API void ymso_SetImageAreaCrop(Ymso_Image* image, double percent, Yerr_ErrorReport** err);

/* The outline of the image's valid pixels in layer `layer` (0-based; pixels
 * within [low, high] are background) becomes activeRegion and, as blocks,
 * object.native; active_type becomes 2.  searchType 0 searches the four
 * corners, 1 traces the edge.  With percent other than 0 the first four
 * points are drawn toward their centroid by sqrt((100 - percent) / 100).
 * On a failure ("Image boundary search failed. ...", check 8) object.native
 * stays and activeRegion is what the search gave. */
YPLAT_API void ymso_SetImageAreaCompute(Ymso_Image* image, double percent, int32_t layer,
                                        double low, double high, int32_t searchType,
                                        double distanceTolerance, double angleTolerance,
                                        Yint_InitData* init, Yerr_ErrorReport** err);

/* The four corners (x0, y0 .. x3, y3) replace object.native in the order
 * p0, p3, p2, p1; active_type becomes 0.  "Invalid Args to setImageEntireBlk"
 * when the project, the image or the corners are missing. */
YPLAT_API void ymso_SetImageAreaEntireBlk(Ymso_MosaicInfo* project, Ymso_Image* image,
                                          const double* corners, Yerr_ErrorReport** err);

/* Makes the image's exclusion raster when it has exclusion ranges in use
 * and none yet: a temporary u1 file of the image's size (1 where every band
 * of a pixel lies within one range, else 0) whose name becomes
 * excludeAreaFile.  Ranges whose band count is not the image's layer count
 * are reported and nothing is written; on any failure excludeAreaFile stays
 * unset and no file is left. */
YPLAT_API void ymso_CreateExcludeAreaFile(Ymso_Image* image, Yint_InitData* init,
                                          Yerr_ErrorReport** err);

/* ---- Areas from AOI files ----
 * An AOI file holds one annotation object (":"), a polygon without islands
 * or a rectangle, whose layer has map information.  The check numbers of
 * the reports: 1 no AOI or the file cannot be opened, 2 no AOI in it, 3 more
 * than one object, 4 not an annotation, 5 no map information, 6 the element
 * cannot be read, 7 islands, 8 another element. */

/* The vector data of the element as a new block, or null with a report
 * (origin "getCoordblockFromElement"). */
YPLAT_API Yfga_CoordBlock* ymso_GetCoordblockFromElement(const Yant_Element* element,
                                                         Yerr_ErrorReport** err);
/* The polygon or rectangle of one AOI object as a new block, or null with a
 * report (origin "getCoordblockFromAOIPolygon", checks 1 to 5 as 4 to 8
 * above). */
YPLAT_API Yfga_CoordBlock* ymso_GetCoordblockFromAOIPolygon(const Yaoi_AoiObject* object,
                                                            Yerr_ErrorReport** err);
/* The area of the AOI file replaces object.native and active_type becomes
 * 1.  The names "none" and "cancel" mean that no AOI was chosen.  On a
 * failure object.native stays and active_type becomes 0 (origin
 * "ymso_SetImageAreasAOI"). */
YPLAT_API void ymso_SetImageAreaAOI(Ymso_Image* image, const Ytxt_Text* fileName,
                                    Yerr_ErrorReport** err);

/* A template cache kept by the caller between calls of
 * ymso_SetImageAreaTemplate: the template's block in the pixel grid of its
 * AOI and the file it came from (compared ignoring case). */
typedef struct Ymso_AreaTemplate {
  Yfga_CoordBlock* block;
  Ytxt_Text* fileName;
} Ymso_AreaTemplate;
YPLAT_API Ymso_AreaTemplate* ymso_AreaTemplateCreate(void);
YPLAT_API void ymso_AreaTemplateDelete(Ymso_AreaTemplate* cache);
/* The template of the AOI file (read once per file name into the cache)
 * placed on the image at the same pixel positions replaces object.native.
 * active_type is left to the caller.  "Could AOI template has been
 * specified" when the template cannot be read. */
YPLAT_API void ymso_SetImageAreaTemplate(Ymso_Image* image, const Ytxt_Text* fileName,
                                         Ymso_AreaTemplate* cache, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
