// The block loop of the engine's per-polygon operations: where a polygon
// lies in output pixels, which blocks of the work buffers' size cover it,
// the polygon's mask of each block, cancellation and progress.
//
// The blocks form the grid of the polygon's pixel range: columns [left,
// right) and rows [top, bottom) from its bounding box, rounded half away from
// zero (a rotated output: the whole output, from pixel (0, 0)), visited rows
// of blocks outermost, each row from left to right, each block cut at the
// range's end.  Each block adds share / (block rows * block columns) to the
// meter, starting from the meter's current percentage.
//
// Two walks of that grid give the same output, bit for bit:
// - Straight visits every block of the grid and draws its mask afresh
//   (ymos_GetMaskFromFileCoordinateBlock), as the rule reads; it is the
//   reference that the fast walk is compared with.
// - Fast visits only the blocks that meet the output and the box of the
//   polygon's rounded vertices, and of those only the blocks whose mask is
//   not empty (a block outside the polygon would only be read and written
//   back, and outside the clip boundary the output holds the background
//   already).  The polygon is scanned once, in output pixels: each block
//   takes its rows of the scan (exact, because the vertices are rounded
//   before the block's offset is taken off).  Skipped blocks still add their
//   step, so the meter ends where the straight walk leaves it.
// Both walks read and write the same windows of the grid, so reads through
// any transform, the block hook included, see what the straight walk sees.
#ifndef ENGINE_BLOCK_WALK_HPP
#define ENGINE_BLOCK_WALK_HPP

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "sc_owners.hpp"
#include "yerr.hpp"
#include "yimg.h"
#include "ymet.h"
#include "ymos_region.h"
#include "yprj.h"
#include "yxfr.h"

namespace sc::eng {

enum class Walk { Straight, Fast };

// A half-open range of output pixels, [left, right) x [top, bottom).
struct PixelRange {
  int64_t left = 0, right = 0, top = 0, bottom = 0;
  bool meets(int64_t c0, int64_t r0, int64_t w, int64_t h) const {
    return c0 < right && c0 + w > left && r0 < bottom && r0 + h > top;
  }
};

// The pixel range of a map box on the output grid of mapInfo: (x - ulx) *
// (1 / width) and (uly - y) * (1 / height), rounded half away from zero, the
// right and bottom ends one past the last pixel.
PixelRange rangeOfBox(double xmin, double ymin, double xmax, double ymax,
                      const Yprj_MapInfo& mapInfo);
// The same with (x - ulx) / width and (uly - y) / height, the form of the
// feather blends (the two differ in the last bit, and each operation keeps
// its own).
PixelRange rangeOfBoxDivided(double xmin, double ymin, double xmax, double ymax,
                             const Yprj_MapInfo& mapInfo);

// The mask of one polygon in output pixels, block by block.
class PolygonMask {
 public:
  // block: the polygon's rings in output pixel coordinates (kept, not
  // owned).  Fast: the scan is prepared once here; false with a report when
  // it cannot be.
  bool prepare(const Yfga_CoordBlock* block, Walk walk, Yerr_ErrorReport** err);
  // The box of the rings' rounded vertices (every pixel of the mask lies in
  // it); false for a block without vertices.
  bool vertexBox(PixelRange* box) const;
  // Fast: whether any pixel of the w x h block at (c0, r0) lies in the
  // polygon (*any); false with a report when the scan fails.
  bool covers(int32_t c0, int32_t r0, int32_t w, int32_t h, bool* any, Yerr_ErrorReport** err);
  // Clears the mask and sets 1 on the polygon's pixels of the w x h block at
  // (c0, r0); *any tells whether a byte was set.  False with a report.
  bool draw(int32_t c0, int32_t r0, int32_t w, int32_t h, Yimg_PixelRect* mask, bool* any,
            Yerr_ErrorReport** err);

  ~PolygonMask();
  PolygonMask() = default;
  PolygonMask(const PolygonMask&) = delete;
  PolygonMask& operator=(const PolygonMask&) = delete;

 private:
  bool scanRows(int32_t r0, int32_t h, Yerr_ErrorReport** err);

  const Yfga_CoordBlock* block_ = nullptr;
  Walk walk_ = Walk::Straight;
  Yfga_PolyData* scan_ = nullptr;
  PixelRange box_{};
  bool hasBox_ = false;
  // The spans (first, last column, inclusive) of the rows [rowsFrom_,
  // rowsFrom_ + rows) last scanned: row k's are spans_[starts_[k] ..
  // starts_[k + 1]).
  int64_t rowsFrom_ = 0;
  int32_t rowsCount_ = -1;
  std::vector<int32_t> starts_;
  std::vector<std::pair<int32_t, int32_t>> spans_;
};

// One polygon's pass over its blocks.
class PolygonPass {
 public:
  PolygonPass(const char16_t* origin, sc::yerr::Slot& e) : origin_(origin), e_(e) {}

  // Makes the polygon's rings in output pixel coordinates and its block
  // grid: through the inverse of outputTransform (output pixel -> map) when
  // one is given, the whole output of outWidth x outHeight pixels being the
  // straight walk's range; else by the map information.  A polygon that
  // cannot be made into rings, or whose rings cannot be carried, is
  // "PolygonToCoordinateBlock failed".
  bool place(const Ymos_Polygon* polygon, const Yprj_MapInfo* mapInfo,
             const Yxfr_XForm* outputTransform, int32_t outWidth, int32_t outHeight, Walk walk);

  // Visits the blocks of w x h pixels (the work buffers' size): for each
  // (the fast walk: each that meets the polygon), the cancellation query
  // ("Process interrupted"), the polygon's mask (drawn into mask; "Cannot
  // obtain a mask"), then body(c0, r0, bw, bh),
  // which returns false after reporting through the slot; then the meter.
  // False when a block failed.
  template <typename Body>
  bool run(Yimg_PixelRect* mask, int32_t w, int32_t h, Ymet_MeterInfo* meter, double share,
           Body&& body) {
    if (!begin(mask, w, h, meter, share)) return false;
    for (int64_t r0 = range_.top; r0 < range_.bottom; r0 += h) {
      const int32_t bh = static_cast<int32_t>(std::min<int64_t>(h, range_.bottom - r0));
      for (int64_t c0 = range_.left; c0 < range_.right; c0 += w) {
        const int32_t bw = static_cast<int32_t>(std::min<int64_t>(w, range_.right - c0));
        int visit = start(static_cast<int32_t>(c0), static_cast<int32_t>(r0), bw, bh);
        if (visit < 0) return false;
        if (visit > 0 && !body(static_cast<int32_t>(c0), static_cast<int32_t>(r0), bw, bh))
          return false;
        advance(visit > 0);
      }
    }
    finish();
    return true;
  }

  const PixelRange& range() const { return range_; }

  // Before place: the map information is applied by division by the pixel
  // size (range and rings), as the feather blends do.
  void divideByPixelSize() { divide_ = true; }
  // Before run: the meter is held in whole percent, the step cut to an
  // integer, as the intensity blends of feathering do.
  void wholePercent() { whole_ = true; }

 private:
  bool begin(Yimg_PixelRect* mask, int32_t w, int32_t h, Ymet_MeterInfo* meter, double share);
  // 1: visit the block (mask drawn, no cancel); 0: skip it; -1: failed.
  int start(int32_t c0, int32_t r0, int32_t w, int32_t h);
  void advance(bool printed);
  void finish();

  const char16_t* origin_;
  sc::yerr::Slot& e_;
  Walk walk_ = Walk::Straight;
  sc::own::Block block_;
  PolygonMask mask_;
  PixelRange range_{};  // the grid
  PixelRange limit_{};  // fast: the blocks worth visiting meet this
  Yimg_PixelRect* maskRect_ = nullptr;
  Ymet_MeterInfo* meter_ = nullptr;
  double percent_ = 0.0;
  double step_ = 0.0;
  bool unprinted_ = false;
  bool divide_ = false;
  bool whole_ = false;
};

}  // namespace sc::eng

#endif
