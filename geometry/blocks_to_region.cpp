// One region from a coordinate-block array: every block becomes a
// one-polygon region and the pieces are united in order.
#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_overlay.h"

extern "C" Ymos_Region* ymos_CoordinateBlocksToRegion(const Ymos_CoordinateBlockArray* array,
                                                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!array || array->count < 1 || !array->blocks) {
    e.fail(u"ymos_CoordinateBlocksToRegion", __LINE__, nullptr, u"Invalid input blockarray");
    return nullptr;
  }
  sc::own::Region result;
  int32_t leftOut = 0;
  for (int32_t i = 0; i < array->count; ++i) {
    sc::yerr::Owned ce;
    sc::own::Region piece(ymos_SingleCoordBlockToRegion(
        array->blocks[i], array->names ? array->names[i] : nullptr, &ce));
    if (ce || !piece) continue;  // a block that does not convert is skipped
    if (!result) {
      result = std::move(piece);
      continue;
    }
    sc::yerr::Owned ue;
    sc::own::Region united(ymos_PolyUnion(piece.get(), result.get(), 0.0, &ue));
    if (!united) {
      // Keep what was built so far; this block is left out.
      ++leftOut;
      continue;
    }
    result = std::move(united);
  }
  if (leftOut > 0)
    e.warn(u"ymos_CoordinateBlocksToRegion", __LINE__, nullptr,
           u"%d block(s) could not be united with the region and were left out", leftOut);
  return result.release();
}
