/* yblk_: the sensor models of a photogrammetric block and their model
 * transforms.
 *
 * A frame-camera model: interior orientation (focal length, principal point
 * and pixel size, in millimetres) and exterior orientation (projection
 * centre in the block's map units and the angles omega, phi, kappa in
 * degrees).  Image coordinates are x to the right and y up, measured from
 * the centre of the image ((columns - 1) / 2, (rows - 1) / 2 in pixel-centre
 * coordinates).  The rotation R = Rx(omega) Ry(phi) Rz(kappa) turns image
 * vectors into map vectors:
 *   (X - Xc, Y - Yc, Z - Zc) = s R (x - xp, y - yp, -f).
 * The model transform maps map coordinates (X, Y) to pixels (column, row of
 * pixel centres), taking Z from the block's elevation settings at the moment
 * the transform is made: a raster DEM (sampled bilinearly; cells without a
 * value and points outside it take the constant elevation) or the constant
 * elevation, converted from the elevation units into the map units.  Its
 * inverse intersects the pixel's ray with the terrain. */
#ifndef YBLK_H
#define YBLK_H

#include "yerr.h"

YPLAT_BEGIN_C

struct Yxfr_XForm;
struct Ypho_BlockData;
struct Ybgm_Image;

enum { YBLK_MODEL_FRAME = 1 };

typedef struct Yblk_Model {
  int32_t kind; /* YBLK_MODEL_FRAME */
  int32_t columns;
  int32_t rows;
  double focalLength; /* mm */
  double principalX;  /* mm, from the image centre */
  double principalY;
  double pixelSize; /* mm */
  double centreX;   /* projection centre, map units */
  double centreY;
  double centreZ;
  double omega; /* degrees */
  double phi;
  double kappa;
} Yblk_Model;

/* The models of a block, one slot per image (null: the image has none). */
typedef struct Yblk_ModelSet {
  int32_t count;
  Yblk_Model** models;
  struct Ybgm_Image** images;   /* ybgm_ImageGet's records */
  struct Ypho_BlockData* block; /* the owning block (borrowed) */
} Yblk_ModelSet;

/* A new, invertible model transform map -> pixel of the image, over the
 * block's current elevation settings; null with a report. */
YPLAT_API struct Yxfr_XForm* yblk_ModelXFormGet(Yblk_ModelSet* modelSet, int32_t imageIndex,
                                                Yerr_ErrorReport** err);

YPLAT_END_C

#endif
