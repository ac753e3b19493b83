// Rasterising AOIs: which pixel centres of a grid an AOI covers.
#ifndef AOI_RASTER_HPP
#define AOI_RASTER_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "aoi_internal.hpp"

namespace sc::aoi {

// Carries n points in place into the (column, row) pixel coordinates of the
// grid; false with a report.
using ToPixel = std::function<bool(double* x, double* y, size_t n, Yerr_ErrorReport** err)>;

// An AOI prepared for one grid.  A pixel is inside an object when its centre
// is inside the object's rings (even-odd) or on one of their edges; the AOI
// covers the union of its objects, or their intersection in mode 1.
class Raster {
 public:
  // False with a report when an object has no polygon or rectangle data or a
  // point cannot be carried.
  bool prepare(const Yaoi_AreaOfInterest* aoi, const ToPixel& toPixel, Yerr_ErrorReport** err);

  // Fills the window (columns x rows bytes, rowStride apart) at (column,
  // row): value inside, 0 outside.
  void fill(int64_t column, int64_t row, int32_t columns, int32_t rows, uint8_t* out,
            std::ptrdiff_t rowStride, uint8_t value = 1) const;

  // The inclusive column spans inside on one row, in increasing order.
  using Span = std::pair<int64_t, int64_t>;
  void rowSpans(int64_t row, std::vector<Span>& out) const;

 private:
  struct Edge {
    double x0, y0, x1, y1;
  };
  struct Object {
    std::vector<Edge> edges;
  };
  static void objectSpans(const std::vector<const Edge*>& edges, double row,
                          std::vector<Span>& out);
  void spansWith(const std::vector<std::vector<const Edge*>>& active, int64_t row,
                 std::vector<Span>& out) const;
  int32_t mode_ = 0;
  std::vector<Object> objects_;
};

}  // namespace sc::aoi

#endif
