// Bin functions: values to histogram bins and back.  Two kinds:
//   direct  bin i holds the value minLimit + i (integer data, one bin per value;
//           maxLimit is kept as minLimit + numBins, the end of the last bin);
//   linear  numBins equal bins over [minLimit, maxLimit], bin i covering
//           [minLimit + i w, minLimit + (i + 1) w) with w = (max - min) / numBins.
// Values map to bins through sc::bins::Binner (bins.hpp), which clamps to the
// first and last bin, so every value lands in some bin.  The creators refuse
// what would give no bin or a bin of undefined width by returning null.
#include <cmath>

#include "bins.hpp"
#include "ydsc.h"
#include "ymsc.h"
#include "yrga.h"

namespace {

Ydsc_BinFunction* make(int32_t type, double lo, double hi, int32_t bins) {
  auto* bf = static_cast<Ydsc_BinFunction*>(ymsc_HeapCalloc(1, sizeof(Ydsc_BinFunction)));
  if (!bf) return nullptr;
  bf->type = type;
  bf->numBins = bins;
  bf->minLimit = lo;
  bf->maxLimit = hi;
  return bf;
}

int32_t dataToBin(const Ydsc_BinFunction* bf, double v) { return sc::bins::Binner(bf)(v); }

// The value a bin stands for: its own value for a direct function, the centre
// of the bin for a linear one (so a value's bin and back lands mid-bin, the
// best estimate of the values it collected).  A null function is the identity.
double binToData(const Ydsc_BinFunction* bf, int32_t bin) {
  if (!bf) return bin;
  if (bf->type == YDSC_DIRECT) return bf->minLimit + bin;
  const double w = bf->numBins > 0 ? (bf->maxLimit - bf->minLimit) / bf->numBins : 0.0;
  return bf->minLimit + (bin + 0.5) * w;
}

}  // namespace

extern "C" {

// A linear function of zero width (maxLimit == minLimit) is accepted: every
// value then falls in bin 0, the useful answer for a constant layer.
Ydsc_BinFunction* ydsc_BinFunctionCreateLinear(double minLimit, double maxLimit, int32_t numBins) {
  if (numBins < 1 || !std::isfinite(minLimit) || !std::isfinite(maxLimit) || maxLimit < minLimit)
    return nullptr;
  return make(YDSC_LINEAR, minLimit, maxLimit, numBins);
}

Ydsc_BinFunction* ydsc_BinFunctionCreateDirect(double minLimit, int32_t numBins) {
  if (numBins < 1 || !std::isfinite(minLimit)) return nullptr;
  return make(YDSC_DIRECT, minLimit, minLimit + numBins, numBins);
}

Ydsc_BinFunction* ydsc_BinFunctionCopy(const Ydsc_BinFunction* bf) {
  return bf ? make(bf->type, bf->minLimit, bf->maxLimit, bf->numBins) : nullptr;
}

void ydsc_BinFunctionFree(Ydsc_BinFunction* bf) { ymsc_HeapFree(bf); }

// Accessors of a null function read as an empty direct function.
int32_t ydsc_BinFunctionType(const Ydsc_BinFunction* bf) { return bf ? bf->type : YDSC_DIRECT; }
int32_t ydsc_BinFunctionNumBins(const Ydsc_BinFunction* bf) { return bf ? bf->numBins : 0; }
double ydsc_BinFunctionMinLimit(const Ydsc_BinFunction* bf) { return bf ? bf->minLimit : 0.0; }
double ydsc_BinFunctionMaxLimit(const Ydsc_BinFunction* bf) { return bf ? bf->maxLimit : 0.0; }
int32_t ydsc_BinFunctionApply(const Ydsc_BinFunction* bf, double value) {
  return dataToBin(bf, value);
}
double ydsc_BinFunctionBinValue(const Ydsc_BinFunction* bf, int32_t bin) {
  return binToData(bf, bin);
}

// The same two mappings under the names of the raster statistics interface.
int32_t yrga_DataToBin(const Ydsc_BinFunction* bf, double value) { return dataToBin(bf, value); }
double yrga_BinToData(const Ydsc_BinFunction* bf, int32_t bin) { return binToData(bf, bin); }

}  // extern "C"
