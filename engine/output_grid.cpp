// Output grids: how many columns and rows an output gets from its map
// information (straight) or from its area (rotated), and the largest output
// size of a request.
#include <algorithm>
#include <cmath>
#include <limits>

#include "request_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "ymos_polyline.h"
#include "ypmg.h"

namespace {

// The count of whole pixels of one axis and the leftover rule: the extent
// |b - a| holds count = |b - a| / size + 1 pixel centres (truncated); what
// lies beyond the last whole pixel adds one more pixel when it is a large
// enough share of a pixel (with anyLeftover, the first driver's rule: any
// leftover at all).
bool axisCount(double a, double b, double size, bool anyLeftover, int32_t* count, bool* added) {
  if (!(size > 0.0) || !std::isfinite(size) || !std::isfinite(a) || !std::isfinite(b)) return false;
  const double whole = std::trunc(std::fabs(b - a) / size + 1.0);
  // One more than the largest count, so that the added pixel still fits.
  if (!(whole < static_cast<double>(std::numeric_limits<int32_t>::max()))) return false;
  int32_t n = static_cast<int32_t>(whole);
  double leftover = 0.0;
  if (b > a) {
    const double end = a + (n - 1.0) * size;
    if (b > end) leftover = b - end;
  } else {
    const double end = b + (n - 1.0) * size;
    if (a > end) leftover = a - end;
  }
  *added = leftover > 0.0 && (anyLeftover || CheckMinPixelPercent(leftover, size));
  if (*added) ++n;
  *count = n;
  return true;
}

// A 2 x n matrix of the points.
sc::own::Data pointMatrix(const double* xs, const double* ys, int32_t n) {
  sc::own::Data m(ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
  if (m)
    for (int32_t i = 0; i < n; ++i) {
      ygda_BaseDataSetElement(m.get(), 0, i, xs[i]);
      ygda_BaseDataSetElement(m.get(), 1, i, ys[i]);
    }
  return m;
}

}  // namespace

namespace sc::eng {

bool outputGridSize(const Yprj_MapInfo& mapInfo, int32_t* columns, int32_t* rows, bool* columnAdded,
                    bool* rowAdded, bool anyLeftover) {
  int32_t c = 0, r = 0;
  bool ca = false, ra = false;
  if (!axisCount(mapInfo.upperLeftCenter.x, mapInfo.lowerRightCenter.x, mapInfo.pixelSize.width,
                 anyLeftover, &c, &ca) ||
      !axisCount(mapInfo.upperLeftCenter.y, mapInfo.lowerRightCenter.y, mapInfo.pixelSize.height,
                 anyLeftover, &r, &ra))
    return false;
  *columns = c;
  *rows = r;
  if (columnAdded) *columnAdded = ca;
  if (rowAdded) *rowAdded = ra;
  return true;
}

}  // namespace sc::eng

extern "C" {

bool CheckMinPixelPercent(double leftover, double pixelSize) {
  sc::yerr::Owned dropped;
  const double percent = ypmg_GetNumberPreference(u"seamcraft", u"min_pixel_perc", 10.0, &dropped);
  return leftover / pixelSize >= percent / 100.0;
}

void ymos_CalculateRotationXForm(Ymos_MosaicInfoX* request, Ymos_MosaicOutput* output,
                                 int32_t* columns, int32_t* rows, Yerr_ErrorReport** err) {
  (void)request;
  constexpr const char16_t* kOrigin = u"ymos_CalculateRotationXForm";
  sc::yerr::Slot e(err);
  if (!output) return;
  yxfr_XFormFree(&output->rotation, nullptr);
  if (!output->area) return;
  Yerr_ErrorReport* cause = nullptr;

  // The first four points of the area's first ring.
  sc::own::BlockArray blocks(ymos_RegionToCoordinateBlocks(output->area, &cause));
  if (!blocks) {
    e.fail(kOrigin, __LINE__, cause, u"RegionToCoordinateBlocks failed");
    return;
  }
  const Yfga_CoordBlock* first = blocks->count > 0 ? blocks->blocks[0] : nullptr;
  const Ygda_BaseData* ring = first && first->count > 0 ? first->matrices[0] : nullptr;
  if (!ring || ring->rows < 2 || ring->columns < 4) {
    e.fail(kOrigin, __LINE__, nullptr, u"The output area needs four points, it has %d",
           ring ? ring->columns : 0);
    return;
  }
  double xs[4], ys[4];
  for (int32_t i = 0; i < 4; ++i) {
    xs[i] = ygda_BaseDataGetElement(ring, 0, i);
    ys[i] = ygda_BaseDataGetElement(ring, 1, i);
  }
  sc::own::Data points = pointMatrix(xs, ys, 4);
  if (!points) {
    e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return;
  }
  auto get = [&](int32_t row, int32_t i) { return ygda_BaseDataGetElement(points.get(), row, i); };
  auto carry = [&](const Yxfr_XForm* t) {
    if (yxfr_Transform(t, points.get(), points.get(), &cause) == 0) return true;
    e.fail(kOrigin, __LINE__, cause, u"Error transforming points!");
    return false;
  };

  // Map -> output pixels.
  sc::own::XForm toPixels(yxfr_XFormCreateFromMapInfo(output->mapInfo, &cause));
  if (!toPixels) {
    e.fail(kOrigin, __LINE__, cause, u"Error creating map to file transform!");
    return;
  }
  if (!carry(toPixels.get())) return;
  // The first point to the origin, the first edge onto the x axis, the
  // smallest coordinates to 0.
  sc::own::XForm shift(yxfr_XFormCreateTranslation(-get(0, 0), -get(1, 0), &cause));
  if (!shift || !carry(shift.get())) {
    if (!shift) e.fail(kOrigin, __LINE__, cause, u"Error transforming points!");
    return;
  }
  const double ex = get(0, 1), ey = get(1, 1);
  const double angle = ex == 0.0 && ey == 0.0 ? 0.0 : std::atan2(ey, ex);
  sc::own::XForm turn(yxfr_XFormCreateRotation(-angle, &cause));
  if (!turn || !carry(turn.get())) {
    if (!turn) e.fail(kOrigin, __LINE__, cause, u"Error transforming points!");
    return;
  }
  double minX = get(0, 0), minY = get(1, 0);
  for (int32_t i = 1; i < 4; ++i) {
    minX = std::min(minX, get(0, i));
    minY = std::min(minY, get(1, i));
  }
  sc::own::XForm corner(yxfr_XFormCreateTranslation(-minX, -minY, &cause));
  if (!corner || !carry(corner.get())) {
    if (!corner) e.fail(kOrigin, __LINE__, cause, u"Error transforming points!");
    return;
  }
  double maxX = get(0, 0), maxY = get(1, 0);
  for (int32_t i = 1; i < 4; ++i) {
    maxX = std::max(maxX, get(0, i));
    maxY = std::max(maxY, get(1, i));
  }
  const double cols = std::ceil(maxX), rws = std::ceil(maxY);
  constexpr double kLimit = std::numeric_limits<int32_t>::max();
  if (!(cols >= 0.0 && cols <= kLimit && rws >= 0.0 && rws <= kLimit)) {
    e.fail(kOrigin, __LINE__, nullptr, u"The rotated output grid is too large");
    return;
  }

  // map -> pixels -> shifted -> turned -> cornered, then inverted.
  sc::own::XForm a(yxfr_XFormCompose(corner.get(), turn.get(), 0, &cause));
  sc::own::XForm b(a ? yxfr_XFormCompose(a.get(), shift.get(), 0, &cause) : nullptr);
  sc::own::XForm c(b ? yxfr_XFormCompose(b.get(), toPixels.get(), 0, &cause) : nullptr);
  Yxfr_XForm* inverse = c ? yxfr_XFormInvert(c.get(), 0, &cause) : nullptr;
  if (!inverse) {
    e.fail(kOrigin, __LINE__, cause, u"Error composing the rotation transform!");
    return;
  }
  output->rotation = inverse;
  if (columns) *columns = static_cast<int32_t>(cols);
  if (rows) *rows = static_cast<int32_t>(rws);
}

int32_t ymos_MosaicGetMaxOutSize(Ymos_MosaicInfoX* request, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_MosaicGetMaxOutSize";
  sc::yerr::Slot e(err);
  if (!request) return 0;
  // Sizes in 64 bits: three bands of 40000 x 40000 pixels overflow 32.
  int64_t largest = 0;
  for (int32_t i = 0; i < request->noutputs; ++i) {
    Ymos_MosaicOutput* output = request->outputs ? request->outputs[i] : nullptr;
    int32_t columns = 0, rows = 0;
    if (output && output->rotation) {
      Yerr_ErrorReport* cause = nullptr;
      ymos_CalculateRotationXForm(request, output, &columns, &rows, &cause);
      if (cause) {
        e.fail(kOrigin, __LINE__, cause, u"Error calculating rotation angle!");
        return static_cast<int32_t>(largest);
      }
    }
    if (!output || !output->rotation) {
      if (!output || !output->mapInfo) {
        e.fail(kOrigin, __LINE__, nullptr, u"Error getting map information!");
        return static_cast<int32_t>(largest);
      }
      if (!sc::eng::outputGridSize(*output->mapInfo, &columns, &rows)) {
        e.fail(kOrigin, __LINE__, nullptr, u"Invalid output grid of output %d!", i + 1);
        return static_cast<int32_t>(largest);
      }
    }
    const int64_t size = static_cast<int64_t>(request->nbands) * columns * rows;
    if (size > std::numeric_limits<int32_t>::max()) {
      e.fail(kOrigin, __LINE__, nullptr, u"Output %d is too large: %lld values", i + 1,
             static_cast<long long>(size));
      return static_cast<int32_t>(largest);
    }
    largest = std::max(largest, size);
  }
  return static_cast<int32_t>(largest);
}

}  // extern "C"
