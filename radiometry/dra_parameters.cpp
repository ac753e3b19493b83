// DRA parameter sets: the seven descriptors of each pixel type, their
// defaults per band, copies and destruction.
#include <cfloat>

#include "radiometry_internal.hpp"
#include "ymos_dodging.h"

namespace sc::rad {
namespace {

// The value range of a pixel type and its default maximum grey shift.
struct TypeLimits {
  double minimum;
  double maximum;
  double greyShift;
};

// The range is the whole span of values the type can hold. A pixelType outside the list gets the
// same row as U16, so an unknown type does not make the creation of a set fail.
TypeLimits limitsOf(int32_t pixelType) {
  switch (pixelType) {
    case YGDA_U1:
      return {0, 1, 1};
    case YGDA_U2:
      return {0, 3, 2};
    case YGDA_U4:
      return {0, 15, 4};
    case YGDA_U8:
      return {0, 255, 32};
    case YGDA_S8:
      return {-128, 127, 32};
    case YGDA_U16:
      return {0, 65535, 8192};
    case YGDA_S16:
      return {-32768, 32767, 8192};
    case YGDA_U32:
      return {0, 4294967295.0, YMOS_DRA_GREY_SHIFT_INT32};
    case YGDA_S32:
      return {-2147483648.0, 2147483647.0, YMOS_DRA_GREY_SHIFT_INT32};
    case YGDA_F32:
      return {-YMOS_DRA_F32_LIMIT, YMOS_DRA_F32_LIMIT, YMOS_DRA_GREY_SHIFT_FLOAT};
    case YGDA_F64:
      // DBL_MIN is the smallest positive normal double, not the lowest value, so the lower end has
      // to be -DBL_MAX.
      return {-DBL_MAX, DBL_MAX, YMOS_DRA_GREY_SHIFT_FLOAT};
    default:
      return {0, 65535, 8192};
  }
}

// The fixed labels, keys and flags, in descriptor order.
struct DescriptorText {
  const Ytxt_Text* key;
  const Ytxt_Text* label;
  uint32_t flag;
};
// The row number ties three places together: row i here, row i of the table in
// ymos_SetDRAParameterDefaults and values[band][i] all belong to one descriptor. Reordering one
// means reordering the others. A missing row would compile and leave null texts and flag 0.
constexpr DescriptorText kText[YMOS_DRA_PARAM_COUNT] = {
    {u"MIN_GREY", u"Minimum Grey Value", 1},
    {u"MAX_GREY", u"Maximum Grey Value", 1},
    {u"MIN_CONTRAST", u"Minimum Contrast", 0},
    {u"MAX_CONTRAST", u"Maximum Contrast", 0},
    {u"PERCENT_ADJUSTMENT", u"Percent Adjustment", 1},
    {u"MAX_GREY_SHIFT", u"Maximum Grey Shift", 1},
    {u"COMPRESSION_LIMIT", u"Clip Limit", 0},
};

// Stores pointers to string literals, which live as long as the program. Sets share them, and
// freeArrays must leave them alone.
void setText(Ymos_DRAParameterSet* set) {
  for (int i = 0; i < YMOS_DRA_PARAM_COUNT; ++i) {
    set->parameters[i].key = kText[i].key;
    set->parameters[i].label = kText[i].label;
    set->parameters[i].flag = kText[i].flag;
  }
}

// Releases the arrays but not the set itself. The pointers are cleared so that a set which goes on
// living, as in a copy onto an existing destination, does not keep dangling ones.
void freeArrays(Ymos_DRAParameterSet* set) {
  ymsc_HeapFree(set->values);
  ymsc_HeapFree(set->targetMean);
  ymsc_HeapFree(set->targetStdDev);
  set->values = nullptr;
  set->targetMean = nullptr;
  set->targetStdDev = nullptr;
}

// New zeroed arrays for the set's bandCount bands; false (nothing held)
// when out of memory.
bool allocArrays(Ymos_DRAParameterSet* set) {
  const size_t n = set->bandCount > 0 ? static_cast<size_t>(set->bandCount) : 0;
  // One block holds all bands, a row of descriptors for each, so a single free releases it: 3
  // bands of 7 descriptors take 21 doubles. With no bands one row is still requested, because a
  // null from an empty request would look like exhausted memory below.
  set->values = static_cast<double(*)[YMOS_DRA_PARAM_COUNT]>(
      ymsc_HeapCalloc(n ? n : 1, sizeof(double[YMOS_DRA_PARAM_COUNT])));
  set->targetMean = heapArray<double>(n);
  set->targetStdDev = heapArray<double>(n);
  if (set->values && set->targetMean && set->targetStdDev) return true;
  // One or two of the three requests may have succeeded, so all are released together.
  freeArrays(set);
  return false;
}

}  // namespace
}  // namespace sc::rad

extern "C" {

Ymos_DRAParameterSet* ymos_DRAParameterSetCreate(int32_t pixelType, int32_t bandCount) {
  auto* set = sc::rad::heapArray<Ymos_DRAParameterSet>(1);
  if (!set) return nullptr;
  set->pixelType = pixelType;
  // A negative count is stored as 0, which makes the band loops do nothing and the band check
  // reject every index.
  set->bandCount = bandCount > 0 ? bandCount : 0;
  if (!sc::rad::allocArrays(set)) {
    ymsc_HeapFree(set);
    return nullptr;
  }
  // Needs pixelType, bandCount and the values array in place, so it comes last. The target means
  // and deviations keep their zeros.
  ymos_SetDRAParameterDefaults(set);
  return set;
}

void ymos_DRAParameterSetDestroy(Ymos_DRAParameterSet* set) {
  if (!set) return;
  sc::rad::freeArrays(set);
  ymsc_HeapFree(set);
}

// Rebuilds the descriptors from pixelType and then overwrites the values of every band, so
// adjustments made earlier are lost. For U8 the grey minimum defaults to 0, the grey maximum to
// 255 and the grey shift to 32, each limited to 0..255.
void ymos_SetDRAParameterDefaults(Ymos_DRAParameterSet* set) {
  if (!set) return;
  const sc::rad::TypeLimits t = sc::rad::limitsOf(set->pixelType);
  // defaultValue, minimum, maximum per descriptor.
  const double table[YMOS_DRA_PARAM_COUNT][3] = {
      {t.minimum, t.minimum, t.maximum},
      {t.maximum, t.minimum, t.maximum},
      {YMOS_DRA_DEFAULT_MIN_CONTRAST, 0.0, 10.0},
      {YMOS_DRA_DEFAULT_MAX_CONTRAST, 0.0, 10.0},
      {YMOS_DRA_DEFAULT_PERCENT_ADJUSTMENT, 1.0, 100.0},
      {t.greyShift, t.minimum, t.maximum},
      {YMOS_DRA_DEFAULT_COMPRESSION_LIMIT, 1.0, 10.0},
  };
  for (int i = 0; i < YMOS_DRA_PARAM_COUNT; ++i) {
    set->parameters[i].defaultValue = table[i][0];
    set->parameters[i].minimum = table[i][1];
    set->parameters[i].maximum = table[i][2];
  }
  sc::rad::setText(set);
  // Has to follow the loop above, since it copies the defaultValue fields into the bands.
  ymo_ResetDRAParamDefaultValue(set);
}

void ymo_ResetDRAParamDefaultValue(Ymos_DRAParameterSet* set) {
  if (!set) return;
  for (int32_t b = 0; b < set->bandCount; ++b) ymo_ResetDRAParamDefaultValueForABand(set, b);
}

void ymo_ResetDRAParamDefaultValueForABand(Ymos_DRAParameterSet* set, int32_t band) {
  // A band outside 0..bandCount-1 is ignored without any report.
  if (!set || !set->values || band < 0 || band >= set->bandCount) return;
  for (int i = 0; i < YMOS_DRA_PARAM_COUNT; ++i)
    set->values[band][i] = set->parameters[i].defaultValue;
}

// Returns the destination, or a new set that the caller releases with ymos_DRAParameterSetDestroy.
// A null result means failure, and the destination is then unchanged.
Ymos_DRAParameterSet* ymos_DRAParameterSetCopy(const Ymos_DRAParameterSet* source,
                                               Ymos_DRAParameterSet* destination) {
  if (!source) return nullptr;
  // The new arrays are made first, so that a destination keeps its own when
  // memory runs out.
  Ymos_DRAParameterSet fresh{};
  fresh.bandCount = source->bandCount > 0 ? source->bandCount : 0;
  if (!sc::rad::allocArrays(&fresh)) return nullptr;
  const size_t n = static_cast<size_t>(fresh.bandCount);
  // An array that the source lacks stays zeroed in the copy.
  if (source->values) std::memcpy(fresh.values, source->values, n * sizeof *fresh.values);
  if (source->targetMean) std::memcpy(fresh.targetMean, source->targetMean, n * sizeof(double));
  if (source->targetStdDev)
    std::memcpy(fresh.targetStdDev, source->targetStdDev, n * sizeof(double));

  Ymos_DRAParameterSet* d = destination;
  if (!d) {
    d = sc::rad::heapArray<Ymos_DRAParameterSet>(1);
    if (!d) {
      sc::rad::freeArrays(&fresh);
      return nullptr;
    }
  } else {
    // The source's arrays have been copied by now, so this also works when destination and source
    // are the same set.
    sc::rad::freeArrays(d);
  }
  d->pixelType = source->pixelType;
  d->bandCount = fresh.bandCount;
  for (int i = 0; i < YMOS_DRA_PARAM_COUNT; ++i) {
    d->parameters[i].defaultValue = source->parameters[i].defaultValue;
    d->parameters[i].minimum = source->parameters[i].minimum;
    d->parameters[i].maximum = source->parameters[i].maximum;
  }
  sc::rad::setText(d);
  // Ownership of the three arrays passes from the local set to d; nothing is freed on this path.
  d->values = fresh.values;
  d->targetMean = fresh.targetMean;
  d->targetStdDev = fresh.targetStdDev;
  return d;
}

}  // extern "C"
