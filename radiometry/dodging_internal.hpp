// Internal pieces of dodging shared by its sources: the grid rule, the mask
// layers a computation holds, the meter steps, and the interpolation of the
// grids and the transfer of one piece of a rectangle.
#ifndef SC_DODGING_INTERNAL_HPP
#define SC_DODGING_INTERNAL_HPP

#include <cstdint>

#include "yerr.hpp"
#include "ymos_aoi.h"
#include "ymos_dodging.h"

namespace sc::rad {

// The cells of a W x H box with n cells along the shorter side.
struct GridShape {
  int32_t nx;
  int32_t ny;
  int32_t tileWidth;
  int32_t tileHeight;
};
// The grid rule (W and H at least 1, n at least 1): the longer side gets
// trunc(n * ratio) cells when the ratio is at least 1.2 (or below 0.8 the
// other way), then each count is evened out to W / (W / nx) in integers so
// that whole cells divide the box as evenly as they can.
GridShape gridShape(int32_t width, int32_t height, int32_t n);

// A mask layer with its two temporary files, closed and removed at the end
// of the scope.
class MaskLayer {
 public:
  MaskLayer() = default;
  ~MaskLayer() { ymos_CloseAoiLayer(layer, aoiFile, rasterFile); }
  MaskLayer(const MaskLayer&) = delete;
  MaskLayer& operator=(const MaskLayer&) = delete;
  Yimg_Layer* layer = nullptr;
  Ytxt_Text* aoiFile = nullptr;
  Ytxt_Text* rasterFile = nullptr;
};

// Asks for cancellation the way subsystem 2 does (the global flag first,
// then the meter); true with "User break!" in e when the answer is cancel.
bool userBreak(Ymet_MeterInfo* meter, const char16_t* origin, sc::yerr::Slot& e);

// The grids and per-band arrays of corrected infos are all present.
bool hasGrids(const Ymos_IDInfo* info);

// The five grid values of one band at one image position.
struct CornerValues {
  double mean, std, newMean, botGain, topGain;
};

// Interpolates the five grids of every band at an image position (row,
// column), clamped into the active area: bilinear between the four cell
// centres around it, a cell without values taking its neighbour's.  False
// (out untouched) when none of the four cells has values.  out holds
// layer_count entries.
bool gridNodes(const Ymos_IDInfo* info, int64_t row, int64_t column, CornerValues* out);

// The next value above (up) or below v that a pixel of the type can hold:
// the next f32 or f64, or one grey level for integer types.
double greyStep(double v, int32_t pixelType, bool up);

// Dynamic range adjustment of a rectangle at (x0, y0), w x h pixels: rects
// holds count f64 rectangles, entry k holding band bands[k] (oneRect: a
// single rectangle, mode 0 of the Part).  With useTransform the info's
// transform carries the rectangle's pixels into the image.  Pixels whose
// null-mask byte is set, or whose area-mask byte is 0, are left alone.  0, or
// -1 with a report (the rectangles then hold what they held).
int32_t applyDRAInternal(Ymos_IDInfo* info, int64_t x0, int64_t y0, int32_t w, int32_t h,
                         Yimg_PixelRect* const* rects, const int32_t* bands, int32_t count,
                         bool oneRect, bool useTransform, const Yimg_PixelRect* nullMask,
                         const Yimg_PixelRect* areaMask, sc::yerr::Slot& e);

}  // namespace sc::rad

#endif
