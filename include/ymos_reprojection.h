/* Reprojection: the geometric link between an input image and the output
 * (target) map, and its application to points, point matrices and regions.
 *
 * Spaces: target map coordinates (x, y in the target units); the image's
 * source map coordinates (the units of its map information, or of its
 * calibration's map system); the image's pixel coordinates (column, row of
 * pixel centres, 0 at the upper-left pixel, rows counted downward).  The
 * file-coordinate flag (0 or 1) chooses the source side: 1 pixels, 0 source
 * map coordinates.
 *
 * A pair is fitted on an nx x ny grid spread over the image (values below 2
 * count as 2) by polynomials of order 1, 2 and 3 in turn, up to the first
 * whose RMS residual is within the tolerance, given in pixels.  The RMS is
 * always returned in pixels.  Every tolerance is raised to at least 1e-7. */
#ifndef YMOS_REPROJECTION_H
#define YMOS_REPROJECTION_H

#include "ydlm.h"
#include "yfga.h"
#include "yimg.h"
#include "yint.h"
#include "ymos_mosaic_image.h"
#include "ymos_region.h"
#include "ymso_image.h"
#include "yprj.h"
#include "yrec.h"
#include "yxfr.h"

YPLAT_BEGIN_C

/* A polynomial pair is a zeroed heap block of two polynomials:
 *   pair[0]  target map coordinates -> source coordinates,
 *   pair[1]  source coordinates -> target map coordinates.
 * The caller frees each non-null polynomial (yfga_PolynomialDelete) and then
 * the block (ymsc_HeapFree). */
typedef Yfga_Polynomial* Ymos_PolyPair;

/* The pair relating an image with map information srcMapInfo (and
 * projection srcProjection, may be null) and the target map.  Fitted when
 * both projections are given and differ; otherwise the identity scaled by
 * the ratio of the map units (in pixel coordinates, the affine map of the
 * map information).  *rms (may be null) receives the RMS residual in pixels,
 * 0 for an identity pair.  init is not used. */
YPLAT_API Ymos_PolyPair* ymos_Reprojection(const Yprj_MapInfo* srcMapInfo,
                                           const Yprj_Projection* srcProjection,
                                           const Ytxt_Text* targetUnits,
                                           const Yprj_Projection* targetProjection, int32_t nx,
                                           int32_t ny, double tolerance, double* rms,
                                           int32_t fileCoordFlag, Yint_InitData* init,
                                           Yerr_ErrorReport** err);
/* The pair of ymos_Reprojection as a transform (pair[0] forward). */
YPLAT_API Yxfr_XForm* ymos_ReprojectionX(const Yprj_MapInfo* srcMapInfo,
                                         const Yprj_Projection* srcProjection,
                                         const Ytxt_Text* targetUnits,
                                         const Yprj_Projection* targetProjection, int32_t nx,
                                         int32_t ny, double tolerance, double* rms,
                                         int32_t fileCoordFlag, Yint_InitData* init,
                                         Yerr_ErrorReport** err);

/* The pair of a calibrated image of width x height pixels, fitted through
 * its calibration (the calibration's projection is initialised with init). */
YPLAT_API Ymos_PolyPair* ymos_ReprojectionCalib(const Yrec_CalibrationInfo* calibration,
                                                double width, double height,
                                                const Ytxt_Text* targetUnits,
                                                const Yprj_Projection* targetProjection, int32_t nx,
                                                int32_t ny, double tolerance, double* rms,
                                                int32_t fileCoordFlag, Yint_InitData* init,
                                                Yerr_ErrorReport** err);
/* A transform from target map coordinates into the calibrated image.  With
 * pixel coordinates and a fit above the tolerance, the fit is made in map
 * coordinates and composed with the calibration's transform, which the
 * result takes over (the calibration's transform slot is then cleared). */
YPLAT_API Yxfr_XForm* ymos_ReprojectionCalibX(Yrec_CalibrationInfo* calibration, double width,
                                              double height, const Ytxt_Text* targetUnits,
                                              const Yprj_Projection* targetProjection, int32_t nx,
                                              int32_t ny, double tolerance, double* rms,
                                              int32_t fileCoordFlag, Yint_InitData* init,
                                              Yerr_ErrorReport** err);

/* The pair of the image of a raster layer: through its calibration when it
 * has one, else fitted from its map information and projection. */
YPLAT_API Ymos_PolyPair* ymos_LayerReprojection(Yimg_Layer* layer, const Ytxt_Text* targetUnits,
                                                const Yprj_Projection* targetProjection, int32_t nx,
                                                int32_t ny, double tolerance, double* rms,
                                                int32_t fileCoordFlag, Yint_InitData* init,
                                                Yerr_ErrorReport** err);
/* The transform of the image of a raster layer.  mosaicImage and
 * projectImage (either may be null) may name a photogrammetric block;
 * srcDtmNames and demNames are the caller's terrain caches. */
YPLAT_API Yxfr_XForm* ymos_LayerReprojectionX(Yimg_Layer* layer, const Ytxt_Text* targetUnits,
                                              const Yprj_Projection* targetProjection, int32_t nx,
                                              int32_t ny, double tolerance, double* rms,
                                              int32_t fileCoordFlag, Ymos_MosaicImageX* mosaicImage,
                                              Ymso_Image* projectImage, Ydlm_List* srcDtmNames,
                                              Ydlm_List* demNames, Yint_InitData* init,
                                              Yerr_ErrorReport** err);

/* Evaluates a 2-D polynomial on count points (x, y) of in into out, or in
 * place when out is null.  Orders up to 101. */
YPLAT_API void ymos_2DPolyTransPoints(const Yfga_Polynomial* polynomial, Ymos_Point* in,
                                      Ymos_Point* out, int32_t count, Yerr_ErrorReport** err);
/* A new 2 x m point matrix of the points (a 2 x n matrix, n >= 2) carried
 * through the polynomial; with densify, points are inserted where a
 * non-linear polynomial bends an edge by more than the tolerance.  closed:
 * the points form a ring (the first point is not repeated). */
YPLAT_API Ygda_BaseData* ymos_PolyTransMatrix(const Yfga_Polynomial* polynomial,
                                              const Ygda_BaseData* points, double tolerance,
                                              int32_t closed, int32_t densify,
                                              Yerr_ErrorReport** err);
/* A new region: a copy of region carried through the polynomial (or the
 * transform), densified like ymos_PolyTransMatrix, with lengths, areas,
 * perimeters and boxes recomputed.  The input region is not changed. */
YPLAT_API Ymos_Region* ymos_PolyTransRegion(const Yfga_Polynomial* polynomial,
                                            const Ymos_Region* region, double tolerance,
                                            int32_t densify, Yerr_ErrorReport** err);
YPLAT_API Ymos_Region* ymos_XformTransRegion(const Yxfr_XForm* transform, const Ymos_Region* region,
                                             double tolerance, int32_t densify,
                                             Yerr_ErrorReport** err);

YPLAT_END_C

#endif
