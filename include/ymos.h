/* The whole exported ymos_ interface: geometry and georeferencing (regions,
 * overlays, clipping, buffers, centre lines, outlines, AOIs and masks,
 * active areas, image corners, reprojection, block images), radiometric
 * balancing (colour balancing, dodging, histogram and intensity matching)
 * and the records they share with the engine, and the mosaic request with
 * its input and output entries. */
#ifndef YMOS_H
#define YMOS_H

#include "ymos_active_area.h"
#include "ymos_aoi.h"
#include "ymos_block.h"
#include "ymos_buffer.h"
#include "ymos_centre_line.h"
#include "ymos_clip.h"
#include "ymos_colour_balance.h"
#include "ymos_corners.h"
#include "ymos_dodging.h"
#include "ymos_filelist.h"
#include "ymos_matching.h"
#include "ymos_mosaic.h"
#include "ymos_mosaic_image.h"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymos_polyline.h"
#include "ymos_predicates.h"
#include "ymos_radiometry.h"
#include "ymos_region.h"
#include "ymos_reprojection.h"
#include "ymos_subset.h"
#include "ymsx.h"

#endif
