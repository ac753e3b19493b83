// The library-internal operations of the mosaic request (ymos_mosaic.h) that
// every driver shares: dropping the inputs that could not be opened, the
// whole-file boundary of an input, the output grids (straight and rotated)
// and the largest output size.  C linkage, not exported.
#ifndef ENGINE_REQUEST_INTERNAL_HPP
#define ENGINE_REQUEST_INTERNAL_HPP

#include <cstdint>
#include <type_traits>

#include "ymos_mosaic.h"
#include "ymsc.h"

YPLAT_BEGIN_C

// Drops the input entries whose `use` is 0: when any is dropped, `images`
// becomes a new array (the caller's) of the others in their order and
// `nimages` their count; the dropped entries and the former array are left
// to the caller.  Nothing changes when every entry is used, nor when the new
// array cannot be made (a report).
void ymos_MosaicRemoveUnusedImages(Ymos_MosaicInfoX* request, Yerr_ErrorReport** err);

// A new one-polygon region of the whole raster in pixel coordinates (column,
// row): the ring of the corner pixel centres (0, 0), (0, height - 1),
// (width - 1, height - 1), (width - 1, 0), named imageName on the region and
// on its polygon.  Null with a report on failure.
Ymos_Region* ymos_EntireFileBoundary(const Ytxt_Text* imageName, int32_t width, int32_t height,
                                     Yerr_ErrorReport** err);

// True when leftover / pixelSize is at least the preference "seamcraft" /
// "min_pixel_perc" (default 10.0) divided by 100.  The preference is read at
// every call; a failing read gives the default.
bool CheckMinPixelPercent(double leftover, double pixelSize);

// The rotated grid of an output with an area: frees `rotation` and, when the
// output has an area, sets it to the transform from the grid's pixels to map
// coordinates, the grid running along the first edge of the area's first
// ring, and *columns and *rows to the grid's size.  On failure `rotation`
// stays null and the counts untouched, with a report.  request is not read.
void ymos_CalculateRotationXForm(Ymos_MosaicInfoX* request, Ymos_MosaicOutput* output,
                                 int32_t* columns, int32_t* rows, Yerr_ErrorReport** err);

// The largest nbands x columns x rows over the outputs (rotated outputs get
// their `rotation` replaced on the way); 0 without outputs.  A failure is
// reported and gives the largest size of the outputs before it; so does an
// output whose size does not fit 32 bits.
int32_t ymos_MosaicGetMaxOutSize(Ymos_MosaicInfoX* request, Yerr_ErrorReport** err);

YPLAT_END_C

namespace sc::eng {

// The surface model of automatic colour balancing named by the preference
// "Seamcraft" / "auto_surf_method": "Parabolic" 0, "Exponential" 1,
// "Linear" 2, any other word 3 (conic), ignoring case; a failing read gives
// "Parabolic".
int32_t preferredSurfaceMethod();

// The grid of a straight output: columns = |lrx - ulx| / px + 1 truncated,
// plus one when the leftover beyond the last whole pixel passes
// CheckMinPixelPercent; rows likewise.  The corners may come in either order.
// False for a map information without a finite positive pixel size or whose
// counts do not fit 32 bits.  columnAdded and rowAdded, when given, tell
// whether the leftover rule added the last column and the last row.
// anyLeftover is the first driver's rule: any leftover at all adds the pixel,
// whatever the preference says.
bool outputGridSize(const Yprj_MapInfo& mapInfo, int32_t* columns, int32_t* rows,
                    bool* columnAdded = nullptr, bool* rowAdded = nullptr,
                    bool anyLeftover = false);

// The rule of ymos_MosaicRemoveUnusedImages for a request of either
// generation: false when the new array cannot be made (the request is then
// unchanged).
template <typename Request>
bool removeUnusedImages(Request& request) {
  int32_t used = 0;
  for (int32_t i = 0; i < request.nimages; ++i)
    if (request.images[i] && request.images[i]->use) ++used;
  if (used == request.nimages) return true;
  using Entry = std::remove_pointer_t<decltype(request.images)>;
  auto* kept = static_cast<Entry*>(ymsc_HeapCalloc(used > 0 ? used : 1, sizeof(Entry)));
  if (!kept) return false;
  int32_t k = 0;
  for (int32_t i = 0; i < request.nimages; ++i)
    if (request.images[i] && request.images[i]->use) kept[k++] = request.images[i];
  request.images = kept;
  request.nimages = used;
  return true;
}

}  // namespace sc::eng

#endif
