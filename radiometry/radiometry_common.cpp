// Helpers shared by the radiometry sources.
#include <cstdlib>

#include "radiometry_internal.hpp"
#include "ystr.h"

namespace sc::rad {

IgnoreList::IgnoreList(const Ygda_BaseData* ignore) {
  // A null or empty table leaves the list empty, so contains() is then false for every value.
  if (!ignore || !ignore->data || ignore->rows <= 0 || ignore->columns <= 0) return;
  values_.reserve(static_cast<size_t>(ignore->rows) * static_cast<size_t>(ignore->columns));
  // A NaN element is stored but never matches, because contains() compares with ==.
  for (int32_t r = 0; r < ignore->rows; ++r)
    for (int32_t c = 0; c < ignore->columns; ++c)
      values_.push_back(ygda_BaseDataGetElement(ignore, r, c));
}

Ytxt_Text* duplicate(const Ytxt_Text* s) { return s ? ystr_Duplicate(s) : nullptr; }

bool haveAvx2Fma() {
#if defined(__x86_64__)
  // The first call fixes the answer for the process, so setting the variable later has no effect;
  // any value, even 0, selects the baseline loops.
  static const bool have =
      (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                                 !std::getenv("SEAMCRAFT_NO_AVX2"));
  return have;
#else
  return false;
#endif
}

}  // namespace sc::rad
