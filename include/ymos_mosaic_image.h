/* The mosaic engine's input entry, as far as the block-image calibration
 * reads it.  The mosaic engine completes this record with its other members;
 * the members here keep their names and their order. */
#ifndef YMOS_MOSAIC_IMAGE_H
#define YMOS_MOSAIC_IMAGE_H

#include "ytxt.h"

YPLAT_BEGIN_C

typedef struct Ymos_MosaicImage {
  Ytxt_Text* blk_file;        /* photogrammetric block file; null: not a block image */
  int32_t blk_index;          /* index of the image in its block */
  int32_t is_file;            /* 1: the elevation comes from dtm_file, else const_value */
  Ytxt_Text* dtm_file;        /* terrain model file */
  double const_value;         /* constant elevation */
  Ytxt_Text* elevation_units; /* units of the elevation */
} Ymos_MosaicImage;

YPLAT_END_C

#endif
