// Helpers shared by the radiometry sources: heap arrays, the ignore-value
// test, pixel-rectangle access and the names of the report origins.
#ifndef SC_RADIOMETRY_INTERNAL_HPP
#define SC_RADIOMETRY_INTERNAL_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ygda.h"
#include "yimg.h"
#include "ymsc.h"
#include "ytxt.h"

namespace sc::rad {

// A zeroed heap array of n elements (at least one element is allocated, so
// that an empty array is still a block of its own), or null.
template <typename T>
T* heapArray(size_t n) {
  return static_cast<T*>(ymsc_HeapCalloc(n ? n : 1, sizeof(T)));
}

// A heap copy of n elements of src (null for a null src), or null.
template <typename T>
T* heapCopy(const T* src, size_t n) {
  if (!src) return nullptr;
  T* d = heapArray<T>(n);
  if (d && n) std::memcpy(d, src, n * sizeof(T));
  return d;
}

// The ignore values of a base data (every element, row by row, as doubles).
// The appliers take them once per call and scan them linearly per pixel.
class IgnoreList {
 public:
  explicit IgnoreList(const Ygda_BaseData* ignore);
  bool contains(double v) const {
    for (double x : values_)
      if (x == v) return true;
    return false;
  }
  bool empty() const { return values_.empty(); }

 private:
  std::vector<double> values_;
};

// The address of row r of a rectangle's pixels.
template <typename T>
inline T* rowOf(const Yimg_PixelRect* rect, int32_t r) {
  return reinterpret_cast<T*>(static_cast<char*>(rect->data) +
                              static_cast<std::ptrdiff_t>(r) * rect->rowStride);
}
// Pixel c of a row, by the rectangle's element stride.
template <typename T>
inline T& at(T* row, const Yimg_PixelRect* rect, int32_t c) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(row) +
                               static_cast<std::ptrdiff_t>(c) * rect->elementStride);
}
template <typename T>
inline const T& at(const T* row, const Yimg_PixelRect* rect, int32_t c) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(row) +
                                     static_cast<std::ptrdiff_t>(c) * rect->elementStride);
}

// A rectangle of f64 pixels with at least width x height pixels.
inline bool isF64Rect(const Yimg_PixelRect* r, int32_t width, int32_t height) {
  return r && r->data && r->pixelType == YGDA_F64 && r->columns >= width && r->rows >= height;
}
// A rectangle of bytes with at least width x height pixels.
inline bool isByteRect(const Yimg_PixelRect* r, int32_t width, int32_t height) {
  return r && r->data && r->pixelType == YGDA_U8 && r->columns >= width && r->rows >= height;
}

// A heap copy of a wide string, or null for null.
Ytxt_Text* duplicate(const Ytxt_Text* s);

// Whether the pixel loops may use AVX2 and FMA: the processor has them and
// the environment variable SEAMCRAFT_NO_AVX2 is not set (which keeps the
// baseline loops, for tests and for comparing results).  Asked once.
bool haveAvx2Fma();

}  // namespace sc::rad

#endif
