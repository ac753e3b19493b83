/* ybgm_: the ground geometry of a block image. */
#ifndef YBGM_H
#define YBGM_H

#include "yblk.h"
#include "yprj.h"

YPLAT_BEGIN_C

/* An image of the model set: its size and the map coordinates of its four
 * outer corners (upper-left, upper-right, lower-right, lower-left pixel
 * edges) on the plane of the block's constant elevation. */
typedef struct Ybgm_Image {
  int32_t columns;
  int32_t rows;
  Yprj_Coordinate corners[4];
} Ybgm_Image;

/* The image record of the model set (borrowed; valid until the next call
 * for the same image or until the block is freed), or null when the index
 * is out of range or the image has no model. */
YPLAT_API const Ybgm_Image* ybgm_ImageGet(Yblk_ModelSet* modelSet, int32_t index);

YPLAT_END_C

#endif
