// The bin of a value by a bin function, with what the function needs worked
// out once, for loops over many pixels.
#ifndef SC_BINS_HPP
#define SC_BINS_HPP

#include <cmath>
#include <cstdint>

#include "pixel_types.hpp"
#include "ydsc.h"

namespace sc::bins {

class Binner {
 public:
  explicit Binner(const Ydsc_BinFunction* bf)
      : n_(bf ? bf->numBins : 0),
        direct_(bf && bf->type == YDSC_DIRECT),
        min_(bf ? bf->minLimit : 0.0),
        width_(bf && bf->numBins > 0 ? (bf->maxLimit - bf->minLimit) / bf->numBins : 0.0) {}

  // Clamped to [0, numBins - 1]; 0 for a null function or one of no width.
  int32_t operator()(double v) const {
    if (n_ < 1) return 0;
    if (direct_)
      return clamp(static_cast<double>(sc::pxm::roundSaturate(v - min_, INT32_MIN, INT32_MAX)));
    if (!(width_ > 0)) return 0;
    return clamp(std::floor((v - min_) / width_));
  }

 private:
  int32_t clamp(double b) const {
    if (!(b > 0)) return 0;  // also NaN
    if (b >= n_ - 1) return n_ - 1;
    return static_cast<int32_t>(b);
  }

  int32_t n_;
  bool direct_;
  double min_, width_;
};

}  // namespace sc::bins

#endif
