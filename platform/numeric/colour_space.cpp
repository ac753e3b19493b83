// RGB and IHS: the linear IHS transform and its exact inverse.
//
// The transform rotates RGB space so that one axis runs along the grey line:
// intensity is the mean of the three channels, and (v1, v2) are the
// coordinates of the colour in the plane orthogonal to grey, on the
// orthonormal axes (2b - r - g) / sqrt 6 and (r - g) / sqrt 2.  Hue is the
// angle and saturation the length of (v1, v2).  Being linear and
// orthonormal, it inverts exactly: RGB -> IHS -> RGB gives back the input
// within rounding, with no clipping or branches (a grey colour has s = 0 and
// any hue).
#include <cmath>

#include "yclb.h"

namespace {
const double kSqrt2 = std::sqrt(2.0);
const double kSqrt6 = std::sqrt(6.0);
}  // namespace

extern "C" {

void yclb_RgbToIhs(double r, double g, double b, double* i, double* h, double* s) {
  const double v1 = (2 * b - r - g) / kSqrt6;
  const double v2 = (r - g) / kSqrt2;
  if (i) *i = (r + g + b) / 3;
  if (h) *h = std::atan2(v2, v1);
  if (s) *s = std::hypot(v1, v2);
}

void yclb_IhsToRgb(double i, double h, double s, double* r, double* g, double* b) {
  const double v1 = s * std::cos(h);
  const double v2 = s * std::sin(h);
  if (r) *r = i - v1 / kSqrt6 + v2 / kSqrt2;
  if (g) *g = i - v1 / kSqrt6 - v2 / kSqrt2;
  if (b) *b = i + 2 * v1 / kSqrt6;
}

}  // extern "C"
