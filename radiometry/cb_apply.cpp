// The colour-balancing appliers: a surface added to the blocks of an input
// as the block hook reads them, and to rectangles of doubles in memory.
#include "radiometry_internal.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "ymos_colour_balance.h"

namespace sc::rad {
namespace {

// The coordinate block of a width x height rectangle at (x0, y0): pair k =
// (x0 + c, y0 + r) of pixel k in row-major order, formed as integer sums,
// carried in place through xform.  Null with the report in e on failure.
Ygda_BaseData* coordinateBlock(const char16_t* origin, uint32_t x0, uint32_t y0, int32_t width,
                               int32_t height, const Yxfr_XForm* xform, sc::yerr::Slot& e) {
  const int64_t n = static_cast<int64_t>(width) * height;
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Data block(
      n > 0 && n <= INT32_MAX
          ? ygda_BaseDataCreate(2, static_cast<int32_t>(n), YGDA_F64, YGDA_OBJECT_COORDS, 0, &cause)
          : nullptr);
  if (!block)
    return e.fail(origin, __LINE__, cause, u"Couldn't create the coordinate block!"), nullptr;
  double* xs = static_cast<double*>(block->data);
  double* ys = reinterpret_cast<double*>(static_cast<char*>(block->data) + block->rowStride);
  for (int32_t r = 0, k = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c, ++k) {
      xs[k] = static_cast<double>(uint64_t{x0} + uint64_t(c));
      ys[k] = static_cast<double>(uint64_t{y0} + uint64_t(r));
    }
  if (yxfr_Transform(xform, block.get(), block.get(), &cause) != 0)
    return e.fail(origin, __LINE__, cause, u"Couldn't transform the coordinate block!"), nullptr;
  return block.release();
}

bool balancing(const Ymos_CBInfo* info) {
  return info && info->useColorBalancing == 1 && info->methodTable && info->methodTable->params;
}

}  // namespace
}  // namespace sc::rad

extern "C" {

int32_t ymos_IsIgnoreValue(const Ygda_BaseData* ignore, double value) {
  return sc::rad::IgnoreList(ignore).contains(value) ? 1 : 0;
}

void ymos_ApplyColorBalancingToOriginalFilePixels(uint32_t x0, uint32_t y0, int32_t width,
                                                  int32_t height, Yimg_PixelRectStack* stack,
                                                  Ymos_CBInfo** infos, const Yimg_PixelRect* mask,
                                                  Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_ApplyColorBalancingToOriginalFilePixels";
  sc::yerr::Slot e(err);
  if (!infos || !stack || stack->count < 1 || !stack->rects) return;
  sc::yerr::guard(kOrigin, e, 0, [&] {
    // An image's bands share one transform: the coordinate block is made
    // once, with the first transform met, before any band is changed.
    sc::own::Data coords;
    for (int32_t i = 0; i < stack->count && !coords; ++i) {
      const Ymos_CBInfo* info = infos[i];
      if (!stack->rects[i] || !sc::rad::balancing(info) || !info->xform) continue;
      coords.reset(sc::rad::coordinateBlock(kOrigin, x0, y0, width, height, info->xform, e));
      if (!coords) return 0;
    }
    for (int32_t i = 0; i < stack->count; ++i) {
      const Ymos_CBInfo* info = infos[i];
      if (!stack->rects[i] || !sc::rad::balancing(info)) continue;
      info->methodTable->applyOutsideMask(stack->rects[i], x0, y0, width, height,
                                          info->methodTable->params,
                                          info->xform ? coords.get() : nullptr, mask);
    }
    return 0;
  });
}

void ymos_LayerApplyColorBalance(Yimg_Layer*, uint32_t x0, uint32_t y0, int32_t width,
                                 int32_t height, Yimg_PixelRect* rect, Ymos_CBInfo* info, void*,
                                 void*, Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_LayerApplyColorBalance";
  sc::yerr::Slot e(err);
  if (!sc::rad::balancing(info)) return;
  sc::yerr::guard(kOrigin, e, 0, [&] {
    sc::own::Data coords;
    if (info->xform) {
      coords.reset(sc::rad::coordinateBlock(kOrigin, x0, y0, width, height, info->xform, e));
      if (!coords) return 0;
    }
    info->methodTable->applyBuffer(rect, x0, y0, width, height, info->methodTable->params,
                                   coords.get(), info->ignore);
    return 0;
  });
}

void ymos_PixelRectApplyColorBalance(Yimg_Layer*, uint32_t x0, uint32_t y0, uint32_t width,
                                     uint32_t height, const void*, Yimg_PixelRect* rect,
                                     Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!sc::rad::balancing(info) || width > INT32_MAX || height > INT32_MAX) return;
  sc::yerr::guard(u"ymos_PixelRectApplyColorBalance", e, 0, [&] {
    info->methodTable->applyBuffer(rect, x0, y0, static_cast<int32_t>(width),
                                   static_cast<int32_t>(height), info->methodTable->params, nullptr,
                                   info->ignore);
    return 0;
  });
}

}  // extern "C"
