/* yxfr_: geometric transforms.
 *
 * A transform carries 2-D points (x, y) from one space into another: map
 * coordinates, pixel coordinates (column, row of pixel centres, rows counted
 * downward) or file coordinates.  Transforms are opaque heap objects; every
 * Create, Copy, Invert, Compose, Compact and Read gives a new one that the
 * caller frees with yxfr_XFormFree.
 *
 * Kinds: affine maps (unity, scale, translation, rotation, the map-to-pixel
 * map of a map information), polynomial pairs (a forward polynomial and an
 * optional inverse one), reprojections through a projection pair, and
 * compositions of these.
 *
 * Points are passed as 2 x n f64 base data (row 0 x, row 1 y, one column per
 * point); further rows are left alone. */
#ifndef YXFR_H
#define YXFR_H

#include "yfga.h"

YPLAT_BEGIN_C

typedef struct Yxfr_XForm Yxfr_XForm;

struct Yprj_ProjectionPair;
struct Yprj_Projection;
struct Yprj_MapInfo;
struct Yprj_Coordinate;
struct Yimg_Layer;
struct Yhfs_File;
struct Yint_InitData;

/* ---- Applying ---- */

/* Carries the columns of in (2 x n f64) into out, which may be in; out must
 * be a 2 x n f64 matrix too.  0, or -1 with a report (out is then undefined
 * for the points not yet done). */
YPLAT_API int32_t yxfr_Transform(const Yxfr_XForm* t, const Ygda_BaseData* in, Ygda_BaseData* out,
                                 Yerr_ErrorReport** err);
/* Carries every matrix of block into out: in place when out is block, into
 * the matrices of out (replaced by new ones of the right size) when it is
 * another block, or into a new block when out is null.  Returns the block
 * written, or null with a report (out then keeps its former matrices unless
 * it is block). */
YPLAT_API Yfga_CoordBlock* yxfr_CoordBlockTransform(const Yxfr_XForm* t, Yfga_CoordBlock* block,
                                                    Yfga_CoordBlock* out, Yerr_ErrorReport** err);

/* ---- Making ---- */

/* The identity, or null when out of memory. */
YPLAT_API Yxfr_XForm* yxfr_XFormCreateUnity(void);
/* x' = sx x, y' = sy y; (1, -1) mirrors y. */
YPLAT_API Yxfr_XForm* yxfr_XFormScaleXY(int32_t reserved, double sx, double sy,
                                        Yerr_ErrorReport** err);
/* x' = x + dx, y' = y + dy. */
YPLAT_API Yxfr_XForm* yxfr_XFormCreateTranslation(double dx, double dy, Yerr_ErrorReport** err);
/* A rotation by angle radians counter-clockwise about the origin:
 * x' = x cos a - y sin a, y' = x sin a + y cos a. */
YPLAT_API Yxfr_XForm* yxfr_XFormCreateRotation(double angle, Yerr_ErrorReport** err);
/* The affine map column = a x + b y + c, row = d x + e y + f. */
YPLAT_API Yxfr_XForm* yxfr_XFormCreateAffine(double a, double b, double c, double d, double e,
                                             double f, Yerr_ErrorReport** err);
/* Map coordinates to (column, row) of pixel centres of a map information:
 * column = (x - ulx) / width, row = (uly - y) / height. */
YPLAT_API Yxfr_XForm* yxfr_XFormCreateFromMapInfo(const struct Yprj_MapInfo* mapInfo,
                                                  Yerr_ErrorReport** err);
/* A polynomial pair: the transform applies forward, its inverse applies
 * inverse (null: the exact inverse of a first-order forward; none for higher
 * orders).  Both are copied; the caller keeps its polynomials. */
YPLAT_API Yxfr_XForm* yxfr_XFormCreateFromPolyPair(const Yfga_Polynomial* forward,
                                                   const Yfga_Polynomial* inverse,
                                                   Yerr_ErrorReport** err);

/* Reprojections.  From target map coordinates to the layer's pixels
 * (fileCoordFlag 1) or its map coordinates (0): the opposite direction to the
 * pair (layer -> target).  The target map information is accepted and not
 * used.  The pair is copied. */
YPLAT_API Yxfr_XForm* yxfr_XFormCreateReprojFromProjPair(const struct Yprj_ProjectionPair* pair,
                                                         const struct Yprj_MapInfo* layerMapInfo,
                                                         const struct Yprj_MapInfo* targetMapInfo,
                                                         int32_t fileCoordFlag,
                                                         Yerr_ErrorReport** err);
/* mode 2: target pixel -> layer pixel; mode 1: target map -> layer pixel;
 * through both layers' map information and projections. */
YPLAT_API Yxfr_XForm* yxfr_XFormCreateReprojFromLayers(struct Yimg_Layer* layer,
                                                       struct Yimg_Layer* target, int32_t mode,
                                                       struct Yint_InitData* init,
                                                       Yerr_ErrorReport** err);
/* A new map information carried from oldProjection into newProjection (units
 * the new map units): the extent of pixel centres is sampled by an nx x ny
 * grid, the new extent is the grid's bounding box and the columns and rows
 * are kept.  xform is optional (the library passes null). */
YPLAT_API struct Yprj_MapInfo* yxfr_ReprojectMapInfo(
    const struct Yprj_MapInfo* mapInfo, const Yxfr_XForm* xform,
    const struct Yprj_Projection* oldProjection, const Ytxt_Text* units,
    const struct Yprj_Projection* newProjection, int32_t nx, int32_t ny, Yerr_ErrorReport** err);
/* The map position of pixel (column, row) of an image whose calibration
 * transform (map -> pixel) is t: a new coordinate (ymsc_HeapFree), or null
 * with a report. */
YPLAT_API struct Yprj_Coordinate* yxfr_EstimateFrameCenter(const Yxfr_XForm* t, double column,
                                                           double row, Yerr_ErrorReport** err);

/* ---- Combining ---- */

/* A new inverse: exact for affine and first-order transforms, the stored
 * inverse of a polynomial pair, swapped for reprojections, reversed for
 * compositions.  A polynomial of order 2 or more without a stored inverse
 * gives a report. */
YPLAT_API Yxfr_XForm* yxfr_XFormInvert(const Yxfr_XForm* t, int32_t reserved,
                                       Yerr_ErrorReport** err);
/* first, then second.  On success the result takes both over; on failure
 * they stay the caller's. */
YPLAT_API Yxfr_XForm* yxfr_XFormComposition(Yxfr_XForm* first, Yxfr_XForm* second,
                                            Yerr_ErrorReport** err);
/* A new transform p -> t(extra(p)): extra first, then t.  Both stay the
 * caller's. */
YPLAT_API Yxfr_XForm* yxfr_XFormCompose(const Yxfr_XForm* t, const Yxfr_XForm* extra,
                                        int32_t reserved, Yerr_ErrorReport** err);
/* A new transform that applies as t does, with nested compositions flattened
 * and runs of affine parts collapsed into one. */
YPLAT_API Yxfr_XForm* yxfr_XFormCompact(const Yxfr_XForm* t, Yerr_ErrorReport** err);
/* A deep copy. */
YPLAT_API Yxfr_XForm* yxfr_XFormCopy(const Yxfr_XForm* t, Yerr_ErrorReport** err);
/* Frees *slot and clears it; a null slot or *slot is accepted.  0. */
YPLAT_API int32_t yxfr_XFormFree(Yxfr_XForm** slot, Yerr_ErrorReport** err);

/* 1 with the coefficients in out (a 2 x 3 f64 matrix: a b c / d e f, column =
 * a x + b y + c, row = d x + e y + f) when t is affine by its kind: affine,
 * unity, scale, translation, rotation, first-order polynomial pairs and
 * compositions of only these.  0 for reprojections and higher orders, even
 * when they happen to be affine, and 0 with a report for a bad argument. */
YPLAT_API int32_t yxfr_XFormAffineExtractIfPresent(const Yxfr_XForm* t, Ygda_BaseData* out,
                                                   Yerr_ErrorReport** err);

/* ---- Storing in a hierarchical file ---- */

/* The transform attached to the node at path; 0 or -1 with a report. */
YPLAT_API int32_t yxfr_XFormWrite(struct Yhfs_File* file, const Ytxt_Text* path,
                                  const Yxfr_XForm* t, Yerr_ErrorReport** err);
/* The transform attached to the node at path, or null: without a report when
 * the node has none (a descendant's is never taken), with one on failure. */
YPLAT_API Yxfr_XForm* yxfr_XFormRead(struct Yhfs_File* file, const Ytxt_Text* path,
                                     Yerr_ErrorReport** err);
/* A transform stored as the child name of parent; 0 or -1 with a report. */
YPLAT_API int32_t yxfr_XFormWriteWithName(struct Yhfs_File* file, const Ytxt_Text* parent,
                                          const Yxfr_XForm* t, const Ytxt_Text* name,
                                          Yerr_ErrorReport** err);
/* The transform stored as the child name of parent, or null without a report
 * when there is none. */
YPLAT_API Yxfr_XForm* yxfr_XFormReadIfPresent(struct Yhfs_File* file, const Ytxt_Text* parent,
                                              const Ytxt_Text* name, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
