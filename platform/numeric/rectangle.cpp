// Rectangles and resampling method names.
#include "yirf.h"
#include "ymsc.h"
#include "ytxt.hpp"

extern "C" {

Yirf_Rectangle* yirf_RectangleCreate(double xmin, double ymin, double xmax, double ymax) {
  auto* r = static_cast<Yirf_Rectangle*>(ymsc_HeapCalloc(1, sizeof(Yirf_Rectangle)));
  if (r) *r = {xmin, ymin, xmax, ymax};
  return r;
}

void yirf_RectangleDestroy(Yirf_Rectangle* rect) { ymsc_HeapFree(rect); }

// An unknown type names nearest neighbour, the one method that never makes
// up values between pixels.
Ytxt_Text* yirf_ResampleMethodFromInterpolationType(int32_t, int32_t, int32_t type) {
  switch (type) {
    case YIRF_BILINEAR:
      return sc::ytxt::heapCopy(u"Bilinear Interpolation");
    case YIRF_CUBIC:
      return sc::ytxt::heapCopy(u"Cubic Convolution");
    default:
      return sc::ytxt::heapCopy(u"Nearest Neighbor");
  }
}

}  // extern "C"
