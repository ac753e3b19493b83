// Feathering: the seamless way to combine an input with the mosaic across
// one overlap polygon, and the smoothing pass along a cutline.  C linkage,
// not exported.
//
// Feather edges (map coordinates of the output): the two parts of an overlap
// polygon's outer ring across which the two sides continue, edge 1 bordering
// the named images' own area (the new input's side), edge 2 the area of the
// images already in the mosaic; with a cutline also the cutline's piece
// through the polygon, oriented with the named images on its left, the
// edges then running between the piece's two ends.  Every result belongs to
// the caller (ymos_PolylineFree).
//
// Feather operations (one call per overlap polygon region): the edges and
// the piece in output pixel coordinates; the reaches D = width * 0.25 / pw
// and R = feather distance / pw in pixels (pw the x pixel size); the side
// block (feather types 1 and 2) and the buffer block (type 2); then a blend
// per polygon of the region with an equal share of the meter.  The blends
// walk the polygon's blocks (block_walk.hpp), build the mask (1 polygon, +1
// edge 1 side, +2 within R of the piece), read, match, run the feather
// kernel and write through the clip boundary.
//
// Smoothing: a (2k+1) x (2k+1) box mean of the output over a buffer around
// the cutline's piece through each smoothed overlap polygon, in 64 x 64
// tiles, from the values as they were before the pass.
#ifndef ENGINE_FEATHER_OPERATIONS_INTERNAL_HPP
#define ENGINE_FEATHER_OPERATIONS_INTERNAL_HPP

#include "block_routines_internal.hpp"
#include "block_walk.hpp"
#include "ymet.h"
#include "ymos_mosaic.h"
#include "ymos_polyline.h"
#include "ymos_region.h"
#include "ystr.h"

YPLAT_BEGIN_C

// ---- Feather edges ----

// The edges of one polygon of the region without a cutline: its outer arcs
// classified by the polygon across them (1 its names hold one of names, 2
// another image's, 3 none), the ring split between the classes.  A ring of
// one class is one edge with the width estimate (p - sqrt(max(0, p^2 -
// 16a))) / 4; otherwise the width is 0.  Reports nothing; a degenerate
// polygon gives no edges.
void getFeatherEdges(const Ymos_Region* region, const Ymos_Polygon* polygon,
                     const Ystr_StringList* names, Ymos_Polyline** edge1, Ymos_Polyline** edge2,
                     double* width, Yerr_ErrorReport** err);

// The edges and the piece of the cutline through the polygon its polygon
// index names: the cutline oriented towards names, ends inside the polygon
// pushed out to its boundary, cut from its first to its last crossing with
// the outer ring; edge 1 runs from the piece's last point back to its first
// along the ring, edge 2 from its first to its last.  A closed loop inside
// is returned whole with the polygon's own edges.  On failure every output
// is null and the width 0.
void getFeatherEdgesAndCutline(const Ymos_Region* region, const Ymos_Polyline* cutline,
                               const Ystr_StringList* names, double tolerance,
                               Ymos_Polyline** edge1, Ymos_Polyline** edge2, Ymos_Polyline** piece,
                               double* width, Yerr_ErrorReport** err);

// The piece alone, as getFeatherEdgesAndCutline makes it (a closed loop: the
// cleaned, oriented copy); reports under "getCutline".  The width is 0.
void getCutline(const Ymos_Region* region, const Ymos_Polyline* cutline,
                const Ystr_StringList* names, double tolerance, Ymos_Polyline** piece,
                double* width, Yerr_ErrorReport** err);

// ---- Blends, one polygon each ----
//
// featherType 0, 1, 2; edges and piece in output pixels (each may be null);
// reach1 = D, reach2 = R in pixels; the side and buffer blocks in output
// pixels or null.  With an output transform (output pixel -> map, a rotated
// output) the polygon is placed through its inverse.

// One band at a time: per band its colour balancing (cbInfos[i]), its match
// table, the one-band kernel with the input's null values, the clipped write.
void featherOperationWithHistogram(
    Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock, const Ymos_MatchTables* matchTables,
    Ymet_MeterInfo* meter, double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err);
// Every band balanced, the intensity table over bands 0 to 2, then band by
// band; the meter in whole percent.
void featherOperationWithIntensity(
    Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock, const Ygda_BaseData* intensityTable,
    const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter, double share,
    Ymos_CBInfo** cbInfos, Yimg_Layer* clip, const Yxfr_XForm* outputTransform,
    Yerr_ErrorReport** err);
// All bands at once with a null mask; option 4 of the input stack set to -4
// after the last block.
void featherOperationWithHistogramX(
    Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
    const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter, double share, Yimg_Layer* clip,
    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err);
void featherOperationWithIntensityX(
    Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
    const Ygda_BaseData* intensityTable, const Ymos_IntensityRange* bandRange,
    Ymet_MeterInfo* meter, double share, Yimg_Layer* clip, const Yxfr_XForm* outputTransform,
    Yerr_ErrorReport** err);

// ---- Feather operations, one region each ----
//
// Match flag 0: no tables; match types 0 and 1 the histogram blend with the
// image's match tables, 2 and 3 the intensity blend with the first table and
// the image's band range.  The output entry's rotation is the output
// transform.

// The one-band blends with the image's colour-balancing infos, no clip layer.
void featherOperation(Yimg_LayerStack* output, const Ymos_Region* region,
                      const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImage* image,
                      int32_t featherType, double featherDistance, const Ymos_Polyline* edge1,
                      const Ymos_Polyline* edge2, const Ymos_Polyline* piece, double width,
                      int32_t matchFlag, int32_t matchType, Yimg_PixelRect* mask,
                      Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                      Ymet_MeterInfo* meter, double share, Yerr_ErrorReport** err);
// As featherOperation, with the clip layer.
void featherOperationX(Yimg_LayerStack* output, const Ymos_Region* region,
                       const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                       int32_t featherType, double featherDistance, const Ymos_Polyline* edge1,
                       const Ymos_Polyline* edge2, const Ymos_Polyline* piece, double width,
                       int32_t matchFlag, int32_t matchType, Yimg_PixelRect* mask,
                       Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                       Ymet_MeterInfo* meter, double share, Yimg_Layer* clip,
                       Yerr_ErrorReport** err);
// The stack blends, for the third and fourth generations.
void featherOperationXX(Yimg_LayerStack* output, const Ymos_Region* region,
                        const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                        int32_t featherType, double featherDistance, const Ymos_Polyline* edge1,
                        const Ymos_Polyline* edge2, const Ymos_Polyline* piece, double width,
                        int32_t matchFlag, int32_t matchType, Yimg_PixelRect* mask,
                        Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                        Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
                        Yimg_Layer* clip, Yerr_ErrorReport** err);

// ---- Smoothing ----

// The smoothing pass after input inputIndex of the request was combined into
// output outputIndex (stack output): every overlap polygon whose entry asks
// for it, along its cutline's piece.  Writes go through the clip layer (the
// stitch operation's clip boundary, or null): no pixel outside it changes;
// with the output's area only pixels whose centres lie in it change.
void smoothOperationX(Yimg_LayerStack* output, const Ymos_MosaicInfoX* request, int32_t outputIndex,
                      int32_t inputIndex, Ymet_MeterInfo* meter, double share, Yimg_Layer* clip,
                      Yerr_ErrorReport** err);

YPLAT_END_C

namespace sc::eng {

// The blends and the stack feather operation with the walk chosen: Fast (the
// C functions) walks the blocks that meet the polygon and indexes the
// lines' segments; Straight visits every block of the range and runs the
// kernels over every segment, the reference the fast form is compared with
// bit for bit.
void featherOperationWithHistogram(
    Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock, const Ymos_MatchTables* matchTables,
    Ymet_MeterInfo* meter, double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip,
    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err);
void featherOperationWithIntensity(
    Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock, const Ygda_BaseData* intensityTable,
    const Ymos_IntensityRange* bandRange, Ymet_MeterInfo* meter, double share,
    Ymos_CBInfo** cbInfos, Yimg_Layer* clip, const Yxfr_XForm* outputTransform,
    Yerr_ErrorReport** err);
void featherOperationWithHistogramX(
    Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
    const Ymos_MatchTables* matchTables, Ymet_MeterInfo* meter, double share, Yimg_Layer* clip,
    const Yxfr_XForm* outputTransform, Yerr_ErrorReport** err);
void featherOperationWithIntensityX(
    Walk walk, Yimg_LayerStack* output, Yimg_LayerStack* input, const Ymos_Polygon* polygon,
    int32_t featherType, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
    const Ymos_Polyline* piece, double reach1, double reach2, const Yfga_CoordBlock* sideBlock,
    const Yfga_CoordBlock* bufferBlock, const Yprj_MapInfo* mapInfo, Yimg_PixelRect* mask,
    Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
    const Ygda_BaseData* intensityTable, const Ymos_IntensityRange* bandRange,
    Ymet_MeterInfo* meter, double share, Yimg_Layer* clip, const Yxfr_XForm* outputTransform,
    Yerr_ErrorReport** err);
void featherOperationXX(Walk walk, Yimg_LayerStack* output, const Ymos_Region* region,
                        const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                        int32_t featherType, double featherDistance, const Ymos_Polyline* edge1,
                        const Ymos_Polyline* edge2, const Ymos_Polyline* piece, double width,
                        int32_t matchFlag, int32_t matchType, Yimg_PixelRect* mask,
                        Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                        Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
                        Yimg_Layer* clip, Yerr_ErrorReport** err);

// The side block of a piece in pixel coordinates (feather types 1 and 2):
// an open piece and edge 1 as one ring; a closed loop by its orientation,
// its inside (S > 0) or the polygon's ring of both edges with the loop as a
// hole.  Null with "CoordBlockPtrCreate failed" or "MatrixCreate failed".
Yfga_CoordBlock* featherSideBlock(const char16_t* origin, const Ymos_Polyline* edge1,
                                  const Ymos_Polyline* edge2, const Ymos_Polyline* piece,
                                  sc::yerr::Slot& e);

}  // namespace sc::eng

#endif
