// Byte masks of image tiles: polygons rasterised into a tile through the
// platform's polygon scan, masks inverted and subtracted, and coordinate
// blocks carried into pixel coordinates in place.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "aoi_masks_internal.hpp"
#include "yerr.hpp"
#include "yfga.h"
#include "ymos_aoi.h"

namespace {

// A mask of one byte per pixel whose rows hold its columns.
bool validMask(const Yimg_PixelRect* m) {
  return m && m->data && m->columns >= 0 && m->rows >= 0 &&
         ygda_NumBytesPerPixel(m->pixelType) == 1 &&
         (m->elementStride == 0 || m->elementStride == 1) && m->rowStride >= m->columns;
}

inline uint8_t* maskRow(Yimg_PixelRect* m, int32_t row) {
  return static_cast<uint8_t*>(m->data) + static_cast<std::ptrdiff_t>(row) * m->rowStride;
}

// A coordinate rounded half away from zero, less the tile's origin, as a
// vertex of the scan (saturated to the i32 range).  Rings are in pixel
// coordinates, so rounding puts each vertex on the centre of a pixel;
// saturation keeps a vertex far outside the tile (or NaN) from wrapping
// around into it.
int32_t vertex(double v, int32_t origin) {
  const double rounded = v >= 0.0 ? v + 0.5 : v - 0.5;
  double t = std::trunc(rounded) - static_cast<double>(origin);
  constexpr double lo = std::numeric_limits<int32_t>::min(),
                   hi = std::numeric_limits<int32_t>::max();
  if (!(t >= lo)) t = lo;  // also NaN
  if (t > hi) t = hi;
  return static_cast<int32_t>(t);
}

}  // namespace

extern "C" {

void ymos_GetMaskFromFileCoordinateBlock(int32_t col0, int32_t row0, int32_t width, int32_t height,
                                         const Yfga_CoordBlock* block, Yimg_PixelRect* mask,
                                         uint8_t value, int32_t mode, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetMaskFromFileCoordinateBlock";
  sc::yerr::guard(origin, e, [&] {
    if (!validMask(mask)) {
      e.fail(origin, __LINE__, nullptr, u"Invalid mask!");
      return;
    }
    if (width < 0 || height < 0 || width > mask->columns || height > mask->rows) {
      e.fail(origin, __LINE__, nullptr,
             u"A tile of %d x %d pixels does not fit the mask of %d x %d pixels", width, height,
             mask->columns, mask->rows);
      return;
    }
    if (width == 0 || height == 0 || !block || block->count < 1 || !block->matrices) return;

    // One component per ring, all scanned together (inner rings are holes).
    std::vector<Yfga_PolyComponent*> components;
    components.reserve(static_cast<size_t>(block->count));
    auto release = [&] {
      for (Yfga_PolyComponent* c : components) yfga_FreePolyComponent(c);
    };
    for (int32_t k = 0; k < block->count; ++k) {
      const Ygda_BaseData* m = block->matrices[k];
      if (!m || m->rows < 2 || m->columns < 1) continue;
      Yfga_PolyComponent* c = yfga_CreatePolyComponent(m->columns, nullptr);
      if (!c) {
        release();
        e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
        return;
      }
      components.push_back(c);
      for (int32_t i = 0; i < m->columns; ++i) {
        c->xy[2 * i] = vertex(ygda_BaseDataGetElement(m, 0, i), col0);
        c->xy[2 * i + 1] = vertex(ygda_BaseDataGetElement(m, 1, i), row0);
      }
    }
    if (components.empty()) return;
    // The scan gives, row by row, the spans of pixels inside the rings; each
    // span is clipped to the tile.  Mode 0 writes value into the span; any
    // other mode adds value to the bytes already set and leaves unset ones 0,
    // so the mask then marks where this polygon and the earlier ones meet.
    const Yfga_PolyDescriptor descriptor{2, static_cast<int32_t>(components.size()),
                                         components.data()};
    Yfga_PolyData* data = yfga_GetPolyData(&descriptor, nullptr);
    if (data) {
      for (int32_t y = 0; y < height; ++y) {
        const int32_t n = yfga_GetSegments(y, data, nullptr);
        uint8_t* row = maskRow(mask, y);
        for (int32_t s = 0; s < n; ++s) {
          const int32_t first = data->spans[2 * s], last = data->spans[2 * s + 1];
          if (last < 0) continue;
          if (first >= width) break;
          const int32_t a = first > 0 ? first : 0, b = last < width - 1 ? last : width - 1;
          if (a > b) continue;
          if (mode == 0) {
            std::memset(row + a, value, static_cast<size_t>(b - a + 1));
          } else {
            // Every byte of the span is written, so that the loop vectorises.
            for (int32_t x = a; x <= b; ++x)
              row[x] = static_cast<uint8_t>(row[x] + (row[x] ? value : 0));
          }
        }
      }
      yfga_FreePolyData(data);
    }
    release();
  });
}

void ymos_MaskInvert(Yimg_PixelRect* mask, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!validMask(mask)) {
    e.fail(u"ymos_MaskInvert", __LINE__, nullptr, u"Invalid mask!");
    return;
  }
  // The sizes are read once: the bytes written could alias the record.
  const int32_t rows = mask->rows, columns = mask->columns;
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* row = maskRow(mask, r);
    for (int32_t c = 0; c < columns; ++c) row[c] = row[c] == 0 ? 1 : 0;
  }
}

void ymos_MaskSubtract(Yimg_PixelRect* mask, const Yimg_PixelRect* other, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!validMask(mask) || !validMask(other) || other->rows < mask->rows ||
      other->columns < mask->columns) {
    e.fail(u"ymos_MaskSubtract", __LINE__, nullptr, u"Invalid mask!");
    return;
  }
  const int32_t rows = mask->rows, columns = mask->columns;
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* row = maskRow(mask, r);
    const uint8_t* sub = static_cast<const uint8_t*>(other->data) +
                         static_cast<std::ptrdiff_t>(r) * other->rowStride;
    for (int32_t c = 0; c < columns; ++c) row[c] = sub[c] ? 0 : row[c];
  }
}

void ymos_PolynomialConvertCoordinateBlock(Yfga_CoordBlock* block,
                                           const Yfga_Polynomial* polynomial,
                                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!block || !block->matrices) return;
  for (int32_t k = 0; k < block->count; ++k)
    if (yfga_PolyTransCoords(block->matrices[k], block->matrices[k], polynomial, 0, e) != 0) return;
}

void ymos_XFormConvertCoordinateBlock(Yfga_CoordBlock* block, const Yxfr_XForm* xform,
                                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!block) return;
  // Carried into a new block first, so a failing transform leaves the
  // caller's block as it was.
  Yfga_CoordBlock* converted = yxfr_CoordBlockTransform(xform, block, nullptr, e);
  if (!converted) return;
  yfga_CoordBlockCopy(converted, block, e);
  yfga_CoordBlockDelete(converted, nullptr);
}

}  // extern "C"
