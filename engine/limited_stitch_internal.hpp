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

// The Limited stitch operations, one per driver, with the stitch
// operations' parameters.  An output without an area is filled by the
// plain form ("stitchOperation failed" around its report).  Reports under
// "stitchOperationLimited" (first generation) or "stitchOperationLimitedX".
void stitchOperationLimited(Yimg_LayerStack* output, Ymos_MosaicInfo* request, int32_t outputIndex,
                            Yimg_PixelRect* mask, Yimg_PixelRect* mosaic,
                            Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter,
                            Yerr_ErrorReport** err);
void stitchOperationLimitedX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request,
                             int32_t outputIndex, Yimg_PixelRect* mask, Yimg_PixelRect* mosaic,
                             Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter,
                             Yerr_ErrorReport** err);
void stitchOperationLimitedXX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request,
                              int32_t outputIndex, Yimg_PixelRect* mask, Yimg_PixelRect* nullMask,
                              Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                              Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
// With the abutting-tiles flag set, the touching inputs are overlaid each
// over its active area into a temporary raster on their own grid, which is
// then carried into the output polygon by polygon of the area and
// destroyed on every path.  Without a touching input the output stays as
// created and no temporary raster is made.
void stitchOperationLimitedXXX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request,
                               int32_t outputIndex, Yimg_PixelRect* mask, Yimg_PixelRect* nullMask,
                               Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                               int32_t abuttingTiles, Ymet_MeterInfo* meter,
                               Yerr_ErrorReport** err);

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
