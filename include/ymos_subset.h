/* Region subsets: the chosen polygons of a region with the arcs they share
 * dissolved, so that adjacent chosen polygons merge into one. */
#ifndef YMOS_SUBSET_H
#define YMOS_SUBSET_H

#include "ymos_region.h"

YPLAT_BEGIN_C

/* A new region of the polygons of region listed in indexes[0..n-1] (0-based
 * polygon positions), merged where they share arcs; a copy of the whole
 * region when n equals its polygon count.  Null when nothing is left. */
YPLAT_API Ymos_Region* subsetRegion(const Ymos_Region* region, const int32_t* indexes, int32_t n,
                                    Yerr_ErrorReport** err);

YPLAT_END_C

#endif
