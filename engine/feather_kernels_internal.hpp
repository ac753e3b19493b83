// The feather kernels: one block of a new input blended into the mosaic
// with a weight per pixel from its squared distances, in output pixels, to
// the feather edges (edge 1 on the input's side of the overlap, edge 2 on
// the mosaic's) and to the cutline piece.  C linkage, not exported.
//
//   featherByEdges            type 0: mask 0 or 1; reach D
//   featherByCutline          type 1: mask 1 edge 2 side, 2 edge 1 side
//   featherByCutlineDistance  type 2: 2 and 1 beyond the buffer, 4 and 3 in
//                             it on the side of edge 1 and edge 2; reach R
//
// The pixel at block offset (c, r) sits at (column + c, row + r), the
// coordinates of the lines.  A blended band becomes mosaic + (input - mosaic)
// * w: w = 1 copies the input, w = 0 leaves the mosaic; a band equal to the
// input is left alone.  The one-band forms test the input's null values, the
// stack forms a null mask; an empty mosaic pixel (the background in every
// band) takes the input without distances (type 2: on masks 3 and 4).  The
// kernels change the mosaic block in place and report nothing.
#ifndef ENGINE_FEATHER_KERNELS_INTERNAL_HPP
#define ENGINE_FEATHER_KERNELS_INTERNAL_HPP

#include "yimg.h"
#include "ymos_polyline.h"

YPLAT_BEGIN_C

void featherByEdges(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask,
                    int32_t column, int32_t row, int32_t width, int32_t height, double background,
                    const Yimg_NullValues* nullValues, const Ymos_Polyline* edge1,
                    const Ymos_Polyline* edge2, double reach, Yerr_ErrorReport** err);
void featherByCutline(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic,
                      const Yimg_PixelRect* mask, int32_t column, int32_t row, int32_t width,
                      int32_t height, double background, const Yimg_NullValues* nullValues,
                      const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
                      const Ymos_Polyline* piece, Yerr_ErrorReport** err);
void featherByCutlineDistance(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic,
                              const Yimg_PixelRect* mask, int32_t column, int32_t row,
                              int32_t width, int32_t height, double background,
                              const Yimg_NullValues* nullValues, const Ymos_Polyline* edge1,
                              const Ymos_Polyline* edge2, const Ymos_Polyline* piece, double reach,
                              Yerr_ErrorReport** err);

void featherByEdgesX(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                     const Yimg_PixelRect* mask, int32_t column, int32_t row, int32_t width,
                     int32_t height, double background, const Ymos_Polyline* edge1,
                     const Ymos_Polyline* edge2, double reach, const Yimg_PixelRect* nullMask,
                     Yerr_ErrorReport** err);
void featherByCutlineX(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                       const Yimg_PixelRect* mask, int32_t column, int32_t row, int32_t width,
                       int32_t height, double background, const Ymos_Polyline* edge1,
                       const Ymos_Polyline* edge2, const Ymos_Polyline* piece,
                       const Yimg_PixelRect* nullMask, Yerr_ErrorReport** err);
void featherByCutlineDistanceX(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                               const Yimg_PixelRect* mask, int32_t column, int32_t row,
                               int32_t width, int32_t height, double background,
                               const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
                               const Ymos_Polyline* piece, double reach,
                               const Yimg_PixelRect* nullMask, Yerr_ErrorReport** err);

YPLAT_END_C

namespace sc::eng {

struct FeatherLines;
class IndexedDistances;

// The kernel of a feather type (0, 1, else 2) over one band or a stack, with
// the distances of a prepared index (selected for this block) or, without
// one, the reference distances.  Pixels are the same either way.
void featherKernel(int32_t featherType, const Yimg_PixelRect* input, Yimg_PixelRect* mosaic,
                   const Yimg_PixelRect* mask, int32_t column, int32_t row, int32_t width,
                   int32_t height, double background, const Yimg_NullValues* nullValues,
                   const FeatherLines& lines, const IndexedDistances* index);
void featherKernelX(int32_t featherType, const Yimg_PixelRectStack* input,
                    Yimg_PixelRectStack* mosaic, const Yimg_PixelRect* mask, int32_t column,
                    int32_t row, int32_t width, int32_t height, double background,
                    const Yimg_PixelRect* nullMask, const FeatherLines& lines,
                    const IndexedDistances* index);

}  // namespace sc::eng

#endif
