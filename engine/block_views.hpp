// Views of the platform's pixel rectangles for the kernels: a rectangle or a
// stack of them as Planes of its pixel type, and a u8 rectangle as a
// ByteView.  Only f64 and f32 blocks have views; a rectangle of another type,
// an absent one, one smaller than the block or one whose elements are not
// packed has none, and the routines then leave the block alone.
#ifndef ENGINE_BLOCK_VIEWS_HPP
#define ENGINE_BLOCK_VIEWS_HPP

#include <vector>

#include "kernels.hpp"
#include "yimg.h"

namespace sc::eng {

template <std::floating_point T>
constexpr int32_t kPixelTypeOf = sizeof(T) == sizeof(double) ? YGDA_F64 : YGDA_F32;

template <std::floating_point T>
bool viewable(const Yimg_PixelRect* r, int32_t w, int32_t h) {
  return r && r->data && r->pixelType == kPixelTypeOf<T> &&
         (r->elementStride == 0 || r->elementStride == static_cast<int32_t>(sizeof(T))) &&
         w <= r->columns && h <= r->rows &&
         r->rowStride >= r->columns * static_cast<int32_t>(sizeof(T));
}

// The planes of the first count rectangles of a stack (all present and of
// type T), stepping rows with the first rectangle's row step.  ptrs holds
// the plane pointers for the life of the view.
template <std::floating_point T>
bool stackPlanes(const Yimg_PixelRectStack* s, int32_t count, int32_t w, int32_t h,
                 std::vector<T*>& ptrs, Planes<T>* out) {
  if (!s || count < 0 || count > s->count || !s->rects) return false;
  ptrs.assign(static_cast<size_t>(count), nullptr);
  for (int32_t b = 0; b < count; ++b) {
    if (!viewable<T>(s->rects[b], w, h)) return false;
    ptrs[static_cast<size_t>(b)] = static_cast<T*>(s->rects[b]->data);
  }
  *out = {ptrs.data(), count, count > 0 ? s->rects[0]->rowStride : 0};
  return true;
}

// One rectangle as a block of one band; plane holds its pointer.
template <std::floating_point T>
bool rectPlanes(const Yimg_PixelRect* r, int32_t w, int32_t h, T*& plane, Planes<T>* out) {
  if (!viewable<T>(r, w, h)) return false;
  plane = static_cast<T*>(r->data);
  *out = {&plane, 1, r->rowStride};
  return true;
}

inline bool byteView(const Yimg_PixelRect* r, int32_t w, int32_t h, ByteView* out) {
  if (!r || !r->data || ygda_NumBytesPerPixel(r->pixelType) != 1 || w > r->columns || h > r->rows ||
      (r->elementStride != 0 && r->elementStride != 1))
    return false;
  *out = {static_cast<uint8_t*>(r->data), r->rowStride};
  return true;
}

// Calls f with a value of the block's pixel type (double or float), or
// returns false for another type.
template <typename F>
bool withPixelType(int32_t pixelType, F&& f) {
  if (pixelType == YGDA_F64) {
    f(double{});
    return true;
  }
  if (pixelType == YGDA_F32) {
    f(float{});
    return true;
  }
  return false;
}

// The pixel type of a stack's first rectangle, or -1.
inline int32_t stackType(const Yimg_PixelRectStack* s) {
  return s && s->count > 0 && s->rects && s->rects[0] ? s->rects[0]->pixelType : -1;
}

// One input band onto one mosaic band of the same pixel type: the views of
// both bands and of the mask, then kernel(in, mos, mask, background, test)
// with the background in the bands' type and the null test chosen once for
// the values (none, one, or a list).  Bands of different types or rectangles
// too small for the block leave the mosaic as it is.
template <typename K>
void withBandPair(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask,
                  int32_t width, int32_t height, double background,
                  const Yimg_NullValues* nullValues, K&& kernel) {
  ByteView m;
  if (!input || !mosaic || input->pixelType != mosaic->pixelType ||
      !byteView(mask, width, height, &m))
    return;
  withPixelType(mosaic->pixelType, [&](auto t) {
    using T = decltype(t);
    T* ip = nullptr;
    T* mp = nullptr;
    Planes<T> in, mos;
    if (!rectPlanes(input, width, height, ip, &in) || !rectPlanes(mosaic, width, height, mp, &mos))
      return;
    const double* values = nullValues && nullValues->count > 0 ? nullValues->values : nullptr;
    withNullValues(values, values ? nullValues->count : 0,
                   [&](auto test) { kernel(in, mos, m, static_cast<T>(background), test); });
  });
}

}  // namespace sc::eng

#endif
