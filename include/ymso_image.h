/* The project's image record, as far as the block-image calibration reads
 * it.  The project subsystem completes this record with its other fields; the
 * fields here keep their names and their order. */
#ifndef YMSO_IMAGE_H
#define YMSO_IMAGE_H

#include "ytxt.h"

YPLAT_BEGIN_C

/* The terrain used to rectify a block image (owned by one image). */
typedef struct Ymso_ElevationInfo {
  int32_t is_file;      /* 1: a terrain model file, 0: a constant height */
  Ytxt_Text* dtm_file;  /* terrain model file */
  double const_value;   /* constant height */
  Ytxt_Text* units;     /* units of the elevation */
  Ytxt_Text* rasterDem; /* raster DEM made from dtm_file by the image set-up */
} Ymso_ElevationInfo;

typedef struct Ymso_Image {
  Ytxt_Text* blk_file;           /* photogrammetric block file of a block image */
  int32_t blk_index;             /* index of the image in the block */
  Ymso_ElevationInfo* elevation; /* terrain of a block image, or null */
} Ymso_Image;

YPLAT_END_C

#endif
