// C++ helpers over base data for the platform's own numerical code.
#ifndef YGDA_HPP
#define YGDA_HPP

#include <cstddef>

#include "ygda.h"

namespace sc::ygda {

// Row r of an f64 matrix.
inline double* row(Ygda_BaseData* d, int32_t r) {
  return reinterpret_cast<double*>(static_cast<char*>(d->data) +
                                   static_cast<std::ptrdiff_t>(r) * d->rowStride);
}
inline const double* row(const Ygda_BaseData* d, int32_t r) {
  return reinterpret_cast<const double*>(static_cast<const char*>(d->data) +
                                         static_cast<std::ptrdiff_t>(r) * d->rowStride);
}

// True for an f64 matrix of at least two rows (x and y): a coordinate matrix.
inline bool isPoints(const Ygda_BaseData* d) {
  return d && d->pixelType == YGDA_F64 && d->rows >= 2 && d->columns >= 0 &&
         (d->columns == 0 || d->data != nullptr);
}

// True for an f64 matrix of exactly rows x columns or more.
inline bool isF64(const Ygda_BaseData* d, int32_t rows, int32_t columns) {
  return d && d->pixelType == YGDA_F64 && d->rows >= rows && d->columns >= columns &&
         (static_cast<long long>(d->rows) * d->columns == 0 || d->data != nullptr);
}

// A new zero-filled f64 matrix without a report (null when out of memory).
Ygda_BaseData* createF64(int32_t rows, int32_t columns, int32_t objectType);

}  // namespace sc::ygda

#endif
