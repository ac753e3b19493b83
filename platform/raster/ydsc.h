/* ydsc_: bin functions, which map data values to histogram bins.
 *
 * A direct function has bin i stand for the value minLimit + i: a value v
 * falls into bin round(v - minLimit), rounding half away from zero.  A linear
 * function divides [minLimit, maxLimit] into numBins bins of width
 * w = (maxLimit - minLimit) / numBins: v falls into floor((v - minLimit) / w)
 * and bin i stands for its centre minLimit + (i + 0.5) w.  Bins are clamped
 * to [0, numBins - 1].  A function is "direct from 0" when it is direct with
 * minLimit 0.  The record is one flat heap block. */
#ifndef YDSC_H
#define YDSC_H

#include "yerr.h"

YPLAT_BEGIN_C

enum { YDSC_DIRECT = 0, YDSC_LINEAR = 1 };

typedef struct Ydsc_BinFunction {
  int32_t type; /* YDSC_DIRECT or YDSC_LINEAR */
  int32_t numBins;
  double minLimit;
  double maxLimit; /* the end of the last bin (direct: minLimit + numBins) */
} Ydsc_BinFunction;

/* A linear function over [minLimit, maxLimit] with numBins bins; null for
 * numBins < 1 or a limit that is not finite. */
YPLAT_API Ydsc_BinFunction* ydsc_BinFunctionCreateLinear(double minLimit, double maxLimit,
                                                         int32_t numBins);
/* A direct function from minLimit with numBins bins; null for numBins < 1. */
YPLAT_API Ydsc_BinFunction* ydsc_BinFunctionCreateDirect(double minLimit, int32_t numBins);
YPLAT_API Ydsc_BinFunction* ydsc_BinFunctionCopy(const Ydsc_BinFunction* bf);
YPLAT_API void ydsc_BinFunctionFree(Ydsc_BinFunction* bf);
YPLAT_API int32_t ydsc_BinFunctionType(const Ydsc_BinFunction* bf);
YPLAT_API int32_t ydsc_BinFunctionNumBins(const Ydsc_BinFunction* bf);
YPLAT_API double ydsc_BinFunctionMinLimit(const Ydsc_BinFunction* bf);
YPLAT_API double ydsc_BinFunctionMaxLimit(const Ydsc_BinFunction* bf);
/* The bin of a value, clamped to [0, numBins - 1]; 0 for a null function. */
YPLAT_API int32_t ydsc_BinFunctionApply(const Ydsc_BinFunction* bf, double value);
/* The value a bin stands for. */
YPLAT_API double ydsc_BinFunctionBinValue(const Ydsc_BinFunction* bf, int32_t bin);

YPLAT_END_C

#endif
