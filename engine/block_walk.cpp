// The block loop of the per-polygon operations: placing a polygon on the
// output grid, its block grid, its masks, cancellation and progress.
#include "block_walk.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "kernels.hpp"
#include "ymos_aoi.h"
#include "ymos_polyline.h"
#include "yrga.h"

namespace sc::eng {
namespace {

// Pixel positions the loops may reach: far beyond any raster, well inside
// 32 bits, so that block corners and sizes never overflow.
constexpr int64_t kFarthest = int64_t{1} << 30;

// A coordinate that roundedIndex held at plus or minus 2^31 falls outside these limits of 2^30,
// which is how place gets to refuse it. Once a range passes, run can cast its block corners to
// int32_t.
bool rangeUsable(const PixelRange& r) {
  return r.left >= -kFarthest && r.right <= kFarthest && r.top >= -kFarthest &&
         r.bottom <= kFarthest;
}

// Rounded half away from zero, held to twice the farthest position (NaN
// counts as far away), so that rangeUsable sees it.
int64_t roundedIndex(double v) {
  constexpr double kLimit = 2.0 * static_cast<double>(kFarthest);
  const double r = roundAway(v);
  // The comparison is negated so that NaN, which fails every comparison, also leaves here;
  // converting it to an integer below would be undefined.
  if (!(r >= -kLimit)) return -2 * kFarthest;
  if (r > kLimit) return 2 * kFarthest;
  return static_cast<int64_t>(r);
}

// A vertex of the scan: the coordinate rounded half away from zero, as the
// per-block mask rounds it before taking the block's offset off.
int32_t scanVertex(double v) {
  // For example 2.5 becomes 3.0, -2.5 becomes -3.0 and -0.4 becomes -0.9, which truncates to 0.
  const double rounded = v >= 0.0 ? v + 0.5 : v - 0.5;
  double t = std::trunc(rounded);
  constexpr double lo = std::numeric_limits<int32_t>::min(),
                   hi = std::numeric_limits<int32_t>::max();
  // NaN fails this test too and becomes the lowest int32_t, so the cast below stays defined for
  // every input.
  if (!(t >= lo)) t = lo;
  if (t > hi) t = hi;
  return static_cast<int32_t>(t);
}

// draw writes each span with one memset, so the mask's bytes must be adjacent within a row; an
// element stride of 0 is taken as packed, like 1.
bool byteMask(const Yimg_PixelRect* m, int32_t w, int32_t h) {
  return m && m->data && ygda_NumBytesPerPixel(m->pixelType) == 1 &&
         (m->elementStride == 0 || m->elementStride == 1) && m->rowStride >= m->columns && w >= 0 &&
         h >= 0 && w <= m->columns && h <= m->rows;
}

}  // namespace

// Rows count downwards while y grows upwards, so ymax gives the top and ymin the bottom. With uly
// 50 and height 2, a box from y 41 to 47 gives a top of 1.5, rounded to 2, and a bottom of 4.5,
// rounded to 5 and made 6: rows 2 to 5.
PixelRange rangeOfBox(double xmin, double ymin, double xmax, double ymax,
                      const Yprj_MapInfo& mapInfo) {
  const double ulx = mapInfo.upperLeftCenter.x, uly = mapInfo.upperLeftCenter.y;
  const double sx = 1.0 / mapInfo.pixelSize.width, sy = 1.0 / mapInfo.pixelSize.height;
  PixelRange r;
  r.left = roundedIndex((xmin - ulx) * sx);
  r.right = roundedIndex((xmax - ulx) * sx) + 1;
  r.top = roundedIndex((uly - ymax) * sy);
  r.bottom = roundedIndex((uly - ymin) * sy) + 1;
  return r;
}

// Where 1 / width is inexact, the product can land just beside a half that the quotient hits, and
// the two forms then round to different pixels. A pass must therefore use the same form for its
// range and its rings.
PixelRange rangeOfBoxDivided(double xmin, double ymin, double xmax, double ymax,
                             const Yprj_MapInfo& mapInfo) {
  const double ulx = mapInfo.upperLeftCenter.x, uly = mapInfo.upperLeftCenter.y;
  const double pw = mapInfo.pixelSize.width, ph = mapInfo.pixelSize.height;
  PixelRange r;
  r.left = roundedIndex((xmin - ulx) / pw);
  r.right = roundedIndex((xmax - ulx) / pw) + 1;
  r.top = roundedIndex((uly - ymax) / ph);
  r.bottom = roundedIndex((uly - ymin) / ph) + 1;
  return r;
}

// ---- PolygonMask ----

PolygonMask::~PolygonMask() { yfga_FreePolyData(scan_); }

// Call it once per object: box_, scan_ and the cached rows are not reset here. The vertex box is
// gathered for both walks, the scan only for the fast one. The block must outlive the mask,
// because the straight walk reads it again in every draw.
bool PolygonMask::prepare(const Yfga_CoordBlock* block, Walk walk, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  block_ = block;
  walk_ = walk;
  std::vector<Yfga_PolyComponent*> components;
  auto release = [&] {
    for (Yfga_PolyComponent* c : components) yfga_FreePolyComponent(c);
  };
  for (int32_t k = 0; block && block->matrices && k < block->count; ++k) {
    const Ygda_BaseData* m = block->matrices[k];
    // Row 0 holds the x and row 1 the y coordinates, so a matrix with fewer than two rows or
    // without columns gives no ring.
    if (!m || m->rows < 2 || m->columns < 1) continue;
    Yfga_PolyComponent* c =
        walk == Walk::Fast ? yfga_CreatePolyComponent(m->columns, nullptr) : nullptr;
    if (walk == Walk::Fast && !c) {
      release();
      e.fail(u"PolygonMask", __LINE__, nullptr, sc::yerr::kOutOfMemory);
      return false;
    }
    if (c) components.push_back(c);
    for (int32_t i = 0; i < m->columns; ++i) {
      const int32_t x = scanVertex(ygda_BaseDataGetElement(m, 0, i));
      const int32_t y = scanVertex(ygda_BaseDataGetElement(m, 1, i));
      if (c) {
        c->xy[2 * i] = x;
        c->xy[2 * i + 1] = y;
      }
      if (!hasBox_) {
        // The box is half-open: a single vertex (5, 7) gives columns [5, 6) and rows [7, 8). The
        // addition is done in 64 bits because scanVertex may return the largest int32_t.
        box_ = {x, int64_t{x} + 1, y, int64_t{y} + 1};
        hasBox_ = true;
      } else {
        box_.left = std::min<int64_t>(box_.left, x);
        box_.right = std::max<int64_t>(box_.right, int64_t{x} + 1);
        box_.top = std::min<int64_t>(box_.top, y);
        box_.bottom = std::max<int64_t>(box_.bottom, int64_t{y} + 1);
      }
    }
  }
  // Without components, on the straight walk or when no ring is usable, scan_ stays null. covers
  // then reports no pixels and still succeeds.
  if (!components.empty()) {
    const Yfga_PolyDescriptor descriptor{2, static_cast<int32_t>(components.size()),
                                         components.data()};
    Yerr_ErrorReport* cause = nullptr;
    scan_ = yfga_GetPolyData(&descriptor, &cause);
    release();
    if (!scan_) {
      e.fail(u"PolygonMask", __LINE__, cause, u"Cannot scan the polygon");
      return false;
    }
  }
  return true;
}

bool PolygonMask::vertexBox(PixelRange* box) const {
  if (hasBox_) *box = box_;
  return hasBox_;
}

// Keeps the spans of one row of blocks. run goes from left to right, so covers, draw and the
// following blocks of the same r0 and h share a single scan.
bool PolygonMask::scanRows(int32_t r0, int32_t h, Yerr_ErrorReport** err) {
  if (rowsCount_ == h && rowsFrom_ == r0) return true;
  sc::yerr::Slot e(err);
  // starts_ gets h + 1 entries, so that starts_[k + 1] exists for the last row too. Rows with 2, 0
  // and 1 spans give 0, 2, 2, 3.
  starts_.assign(1, 0);
  spans_.clear();
  for (int32_t k = 0; k < h; ++k) {
    const int64_t line = int64_t{r0} + k;
    // A row outside the vertex box is not asked for; it just gets an empty entry.
    if (scan_ && line >= box_.top && line < box_.bottom) {
      Yerr_ErrorReport* cause = nullptr;
      const int32_t n = yfga_GetSegments(static_cast<int32_t>(line), scan_, &cause);
      if (n < 0) {
        // The old spans are already gone, so the cache is marked invalid; otherwise a later call
        // with the former r0 and h would take the partial lists as complete.
        rowsCount_ = -1;
        e.fail(u"PolygonMask", __LINE__, cause, u"Cannot scan the polygon");
        return false;
      }
      for (int32_t s = 0; s < n; ++s)
        spans_.emplace_back(scan_->spans[2 * s], scan_->spans[2 * s + 1]);
    }
    starts_.push_back(static_cast<int32_t>(spans_.size()));
  }
  rowsFrom_ = r0;
  rowsCount_ = h;
  return true;
}

// Answers from the spans alone, without touching a mask, so an empty block costs neither a clear
// nor a draw.
bool PolygonMask::covers(int32_t c0, int32_t r0, int32_t w, int32_t h, bool* any,
                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  *any = false;
  if (!scan_ || !box_.meets(c0, r0, w, h)) return true;
  Yerr_ErrorReport* cause = nullptr;
  if (!scanRows(r0, h, &cause)) {
    e.set(cause);
    return false;
  }
  // Spans include their last column, so the block's end is made inclusive as well. With c0 64 and
  // w 64 it is 127: a span from 120 to 140 meets the block, one from 128 to 140 does not.
  const int64_t last = int64_t{c0} + w - 1;
  for (int32_t k = 0; k < h && !*any; ++k)
    for (int32_t s = starts_[k]; s < starts_[k + 1] && !*any; ++s)
      *any = spans_[s].first <= last && spans_[s].second >= c0;
  return true;
}

bool PolygonMask::draw(int32_t c0, int32_t r0, int32_t w, int32_t h, Yimg_PixelRect* mask,
                       bool* any, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  *any = false;
  if (!byteMask(mask, w, h)) {
    e.fail(u"PolygonMask", __LINE__, nullptr, u"Invalid mask!");
    return false;
  }
  // Cleared before the early returns below, so a block away from the polygon leaves zeros and not
  // the previous block's mask.
  yrga_MaskSetToFalse(mask);
  // Here any is set after every successful draw without looking at the bytes, as this walk visits
  // each block regardless.
  if (walk_ == Walk::Straight) {
    Yerr_ErrorReport* cause = nullptr;
    ymos_GetMaskFromFileCoordinateBlock(c0, r0, w, h, block_, mask, 1, 0, &cause);
    if (cause) {
      e.set(cause);
      return false;
    }
    *any = true;
    return true;
  }
  if (!scan_ || !box_.meets(c0, r0, w, h)) return true;
  Yerr_ErrorReport* cause = nullptr;
  if (!scanRows(r0, h, &cause)) {
    e.set(cause);
    return false;
  }
  const int64_t last = int64_t{c0} + w - 1;
  for (int32_t k = 0; k < h; ++k) {
    uint8_t* row =
        static_cast<uint8_t*>(mask->data) + static_cast<std::ptrdiff_t>(k) * mask->rowStride;
    for (int32_t s = starts_[k]; s < starts_[k + 1]; ++s) {
      // The span is cut to the block. With c0 64 and w 64, a span from 50 to 70 becomes 64 to 70
      // and sets 7 bytes from offset 0.
      const int64_t a = std::max<int64_t>(spans_[s].first, c0);
      const int64_t b = std::min<int64_t>(spans_[s].second, last);
      if (a > b) continue;
      std::memset(row + (a - c0), 1, static_cast<size_t>(b - a + 1));
      *any = true;
    }
  }
  return true;
}

// ---- PolygonPass ----

bool PolygonPass::place(const Ymos_Polygon* polygon, const Yprj_MapInfo* mapInfo,
                        const Yxfr_XForm* outputTransform, int32_t outWidth, int32_t outHeight,
                        Walk walk) {
  walk_ = walk;
  Yerr_ErrorReport* cause = nullptr;
  block_.reset(ymos_PolygonToCoordinateBlock(polygon, &cause));
  if (!block_) {
    e_.fail(origin_, __LINE__, cause, u"PolygonToCoordinateBlock failed");
    return false;
  }
  if (outputTransform) {
    // Output pixels of a rotated output: through the inverse of its
    // transform (output pixel -> map); the straight walk scans the whole
    // output.
    sc::own::XForm inverse(yxfr_XFormInvert(outputTransform, 0, &cause));
    if (!inverse || !yxfr_CoordBlockTransform(inverse.get(), block_.get(), block_.get(), &cause)) {
      e_.fail(origin_, __LINE__, cause, u"PolygonToCoordinateBlock failed");
      return false;
    }
    range_ = {0, outWidth, 0, outHeight};
  } else {
    // Written as negated comparisons so that a NaN pixel size is refused along with zero and
    // negative ones.
    if (!mapInfo || !(mapInfo->pixelSize.width > 0.0) || !(mapInfo->pixelSize.height > 0.0)) {
      e_.fail(origin_, __LINE__, nullptr, u"Invalid output map information");
      return false;
    }
    double xmin, ymin, xmax, ymax;
    if (polygon->bbox) {
      xmin = polygon->bbox->xmin, ymin = polygon->bbox->ymin;
      xmax = polygon->bbox->xmax, ymax = polygon->bbox->ymax;
    } else {
      // A polygon without its box: the box of its rings.
      xmin = ymin = std::numeric_limits<double>::max();
      // The bounds start crossed so that the first vertex replaces them; a NaN coordinate never
      // does, since it loses each comparison. Without vertices they stay crossed, and so does the
      // range, and run visits no block.
      xmax = ymax = -std::numeric_limits<double>::max();
      for (int32_t k = 0; k < block_->count; ++k)
        for (int32_t i = 0; block_->matrices[k] && i < block_->matrices[k]->columns; ++i) {
          const double x = ygda_BaseDataGetElement(block_->matrices[k], 0, i);
          const double y = ygda_BaseDataGetElement(block_->matrices[k], 1, i);
          xmin = std::min(xmin, x), xmax = std::max(xmax, x);
          ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        }
    }
    range_ = divide_ ? rangeOfBoxDivided(xmin, ymin, xmax, ymax, *mapInfo)
                     : rangeOfBox(xmin, ymin, xmax, ymax, *mapInfo);
    // The rings into output pixels, in place.
    const double ulx = mapInfo->upperLeftCenter.x, uly = mapInfo->upperLeftCenter.y;
    const double pw = mapInfo->pixelSize.width, ph = mapInfo->pixelSize.height;
    const double sx = 1.0 / pw, sy = 1.0 / ph;
    // This overwrites the map coordinates, so it must follow the box of the rings above and
    // precede prepare, which rounds output pixels.
    for (int32_t k = 0; k < block_->count; ++k) {
      Ygda_BaseData* m = block_->matrices[k];
      for (int32_t i = 0; m && i < m->columns; ++i) {
        const double x = ygda_BaseDataGetElement(m, 0, i), y = ygda_BaseDataGetElement(m, 1, i);
        ygda_BaseDataSetElement(m, 0, i, divide_ ? (x - ulx) / pw : (x - ulx) * sx);
        ygda_BaseDataSetElement(m, 1, i, divide_ ? (uly - y) / ph : (uly - y) * sy);
      }
    }
  }
  if (!rangeUsable(range_)) {
    e_.fail(origin_, __LINE__, nullptr, u"The polygon lies too far from the output");
    return false;
  }
  if (!mask_.prepare(block_.get(), walk, &cause)) {
    e_.fail(origin_, __LINE__, cause, u"Cannot obtain a mask");
    return false;
  }
  // Fast: the blocks worth visiting meet the output and the polygon.
  limit_ = {0, outWidth, 0, outHeight};
  PixelRange box;
  if (mask_.vertexBox(&box)) {
    limit_.left = std::max(limit_.left, box.left);
    limit_.right = std::min(limit_.right, box.right);
    limit_.top = std::max(limit_.top, box.top);
    limit_.bottom = std::min(limit_.bottom, box.bottom);
  } else {
    // No ring gave a vertex, so there is no scan either, and covers rejects whatever block might
    // still touch this empty range.
    limit_ = {};
  }
  return true;
}

bool PolygonPass::begin(Yimg_PixelRect* mask, int32_t w, int32_t h, Ymet_MeterInfo* meter,
                        double share) {
  if (w < 1 || h < 1 || !mask || mask->columns < w || mask->rows < h) {
    e_.fail(origin_, __LINE__, nullptr, u"Invalid work buffers");
    return false;
  }
  maskRect_ = mask;
  meter_ = meter;
  unprinted_ = false;
  if (meter) {
    percent_ = ymet_MeterInfoGetPercent(meter);
    // Division rounded up, to count the block cut at the end: 130 rows in blocks of 64 give 129 /
    // 64 + 1 = 3.
    const int64_t blockRows = (range_.bottom - range_.top - 1) / h + 1;
    const int64_t blockColumns = (range_.right - range_.left - 1) / w + 1;
    step_ = share / static_cast<double>(blockRows * blockColumns);
    // Cutting the step can leave the meter short of the full share: 30 over 8 blocks is 3.75, cut
    // to 3, which adds up to 24.
    if (whole_) {
      percent_ = std::trunc(percent_);
      step_ = std::trunc(step_);
    }
  }
  return true;
}

// The tests run from cheap to costly: the limit, then the spans, then the cancellation query and
// the mask. A skipped block returns before the query, so cancellation is noticed only at a block
// that is visited.
int PolygonPass::start(int32_t c0, int32_t r0, int32_t w, int32_t h) {
  Yerr_ErrorReport* cause = nullptr;
  bool any = false;
  if (walk_ == Walk::Fast) {
    // Only the blocks that meet the output and the polygon.
    if (!limit_.meets(c0, r0, w, h)) return 0;
    if (!mask_.covers(c0, r0, w, h, &any, &cause)) {
      e_.fail(origin_, __LINE__, cause, u"Cannot obtain a mask");
      return -1;
    }
    if (!any) return 0;
  }
  if (ymet_MeterCancelQuery(meter_, nullptr)) {
    e_.fail(origin_, __LINE__, nullptr, u"Process interrupted");
    return -1;
  }
  if (!mask_.draw(c0, r0, w, h, maskRect_, &any, &cause)) {
    e_.fail(origin_, __LINE__, cause, u"Cannot obtain a mask");
    return -1;
  }
  return 1;
}

// Skipped blocks move the percentage without printing it. From 10 with a step of 5, two visited
// and then two skipped blocks print 15 and 20, and finish prints 30.
void PolygonPass::advance(bool visited) {
  if (!meter_) return;
  percent_ += step_;
  if (visited) {
    ymet_MeterInfoPrint(meter_, percent_, nullptr);
    unprinted_ = false;
  } else {
    unprinted_ = true;
  }
}

// Reached only when every block succeeded; a failed or cancelled run returns earlier and leaves
// the meter at its last print.
void PolygonPass::finish() {
  if (meter_ && unprinted_) ymet_MeterInfoPrint(meter_, percent_, nullptr);
  unprinted_ = false;
}

}  // namespace sc::eng
