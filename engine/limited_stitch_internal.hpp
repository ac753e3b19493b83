// The Limited stitch: an output with an area is filled by the stitch steps
// with three additions (inputs whose footprint does not touch the area are
// skipped, union-region polygons that do not touch it are left alone, and
// every region combined is first cut to the area), and, for abutting tiles
// of one grid, through a temporary raster in the tiles' own map space that
// is carried into the output once.  C linkage, not exported.
#ifndef ENGINE_LIMITED_STITCH_INTERNAL_HPP
#define ENGINE_LIMITED_STITCH_INTERNAL_HPP

#include "ymos_mosaic.h"

YPLAT_BEGIN_C

// 1 when the regions touch: their boxes overlap, and a segment of one meets
// a segment of the other (tolerance 0), or a point of a polygon of either
// lies inside or on a polygon of the other.  Every polygon of each side is
// tried for containment, so a side of several polygons is not judged by one
// of them.  A region without arcs touches nothing.  Reports nothing.
int32_t regionTouchesRegion(const Ymos_Region* a, const Ymos_Region* b);

// The same test for one polygon of a region against a region.
int32_t polygonTouchesRegion(const Ymos_Polygon* p, const Ymos_Region* r);

YPLAT_END_C

namespace sc::eng {

// The grid of the temporary raster: the pixel centres of the inputs whose
// footprint touches the area, joined, at the pixel size of the first such
// input.  touching is false (and the rest unset) when no input touches it.
struct TemporaryGrid {
  bool touching = false;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  double pixelWidth = 0, pixelHeight = 0;
  int32_t columns = 0, rows = 0;
};

// The georeference of an input: its calibration's map information when it
// has one, else its own.
const Yprj_MapInfo* inputGeoreference(const Ymos_MosaicImageX& image);

// The temporary grid of a request's inputs against an area; false for a
// grid whose counts do not fit 32 bits.
bool temporaryGrid(const Ymos_MosaicInfoX& request, const Ymos_Region& area, TemporaryGrid* grid);

}  // namespace sc::eng

#endif
