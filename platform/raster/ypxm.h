/* ypxm_: converting pixel values between pixel types.
 *
 * Conversions into an integer type round half away from zero and saturate to
 * the type's range (u1, u2 and u4 to 0..1, 0..3 and 0..15); NaN becomes 0.
 * Complex types convert to real ones by their real part, and real values
 * become complex ones with a zero imaginary part.  Buffers hold one pixel per
 * element of the type's size (u1, u2 and u4 one byte each). */
#ifndef YPXM_H
#define YPXM_H

#include "yplat.h"

YPLAT_BEGIN_C

/* Converts n packed values of srcType at src into dstType at dst; 0, or -1
 * for an unknown type code or a negative n.  src and dst must not overlap
 * unless they are the same buffer and the types have the same size. */
YPLAT_API int32_t ypxm_ConvertPixels(const void* src, int32_t srcType, void* dst, int32_t dstType,
                                     int32_t n);
/* Converts n values with element strides in bytes (0 means packed). */
YPLAT_API int32_t ypxm_ConvertPixelsStrided(const void* src, int32_t srcType, int32_t srcStride,
                                            void* dst, int32_t dstType, int32_t dstStride,
                                            int32_t n);

/* One converter of the table: n packed values from src to dst. */
typedef void (*Ypxm_ConvertFunction)(const void* src, void* dst, int32_t n);
typedef Ypxm_ConvertFunction Ypxm_ConvertRow[13];

YPLAT_END_C

#endif
