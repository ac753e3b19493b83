// RGB and IHS: the linear IHS transform and its exact inverse.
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
