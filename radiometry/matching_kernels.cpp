// The per-pixel kernels of matching: table lookups of a row of pixels and
// the bins of a row of pixels.  Each has a portable form and, where the
// radiometry's pixel loops may use AVX2 (sc::rad::haveAvx2Fma), a form that
// works four pixels at a time; both give exactly the rows and bins of the
// rules in matching_internal.hpp (clamp, then round half away from zero or
// truncate; NaN to 0), which the tests hold them to, the portable forms
// with SEAMCRAFT_NO_AVX2 set.
#include "matching_internal.hpp"
#include "radiometry_internal.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SC_MATCHING_AVX2 1
#endif

namespace sc::mtc {

namespace {

// The largest double below one half.  For y in [0, 2^31), y + kBelowHalf
// truncated is y rounded half away from zero: a fraction of one half
// carries the sum up to the next whole number, and anything below one
// half (0.49999999999999994 among them, which a plain + 0.5 would carry up)
// stays below it.
constexpr double kBelowHalf = 0.49999999999999994;

// Clamp into [0, top] (NaN to 0), then round half away from zero.
inline int32_t roundedRow(double x, double top) {
  double y = x > 0.0 ? x : 0.0;
  y = y < top ? y : top;
  return static_cast<int32_t>(y + kBelowHalf);
}

void lookUpRowPortable(double* v, int32_t count, const double* values, int32_t n, bool hasIgnore,
                       double skip) {
  const double top = n - 1.0;
  for (int32_t i = 0; i < count; ++i) {
    const double x = v[i];
    const double mapped = values[roundedRow(x, top)];
    v[i] = hasIgnore && x == skip ? x : mapped;
  }
}

void directBinsPortable(const double* v, int32_t count, double minimum, int32_t bins,
                        int32_t* out) {
  const double top = bins - 1.0;
  for (int32_t i = 0; i < count; ++i) out[i] = roundedRow(v[i] - minimum, top);
}

#ifdef SC_MATCHING_AVX2

// Four rows of four values: clamped (max with 0 first, which turns NaN into
// 0), then rounded as roundedRow does.
__attribute__((target("avx2"))) inline __m128i roundedRows4(__m256d x, __m256d top) {
  __m256d y = _mm256_max_pd(x, _mm256_setzero_pd());
  y = _mm256_min_pd(y, top);
  return _mm256_cvttpd_epi32(_mm256_add_pd(y, _mm256_set1_pd(kBelowHalf)));
}

// The rows of a chunk of pixels four at a time, then the table's values one
// at a time: on the processors measured, loads one by one beat the gather
// instruction.
__attribute__((target("avx2"))) void lookUpRowAvx2(double* v, int32_t count, const double* values,
                                                   int32_t n, bool hasIgnore, double skip) {
  const __m256d top = _mm256_set1_pd(n - 1.0);
  constexpr int32_t kChunk = 256;
  alignas(32) int32_t rows[kChunk];
  for (int32_t start = 0; start < count; start += kChunk) {
    const int32_t m = count - start < kChunk ? count - start : kChunk;
    double* x = v + start;
    int32_t i = 0;
    for (; i + 4 <= m; i += 4)
      _mm_store_si128(reinterpret_cast<__m128i*>(rows + i),
                      roundedRows4(_mm256_loadu_pd(x + i), top));
    for (; i < m; ++i) rows[i] = roundedRow(x[i], n - 1.0);
    // The table and the pixels are different arrays.
    double* __restrict out = x;
    const double* __restrict table = values;
    if (hasIgnore) {
      for (i = 0; i < m; ++i) out[i] = out[i] == skip ? out[i] : table[rows[i]];
    } else {
      for (i = 0; i < m; ++i) out[i] = table[rows[i]];
    }
  }
}

__attribute__((target("avx2"))) void directBinsAvx2(const double* v, int32_t count, double minimum,
                                                    int32_t bins, int32_t* out) {
  const __m256d top = _mm256_set1_pd(bins - 1.0), low = _mm256_set1_pd(minimum);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     roundedRows4(_mm256_sub_pd(_mm256_loadu_pd(v + i), low), top));
  directBinsPortable(v + i, count - i, minimum, bins, out + i);
}

#endif

}  // namespace

void lookUpRow(double* v, int32_t count, const double* values, int32_t n, bool hasIgnore,
               double skip) {
  if (n < 1) return;
#ifdef SC_MATCHING_AVX2
  if (sc::rad::haveAvx2Fma()) return lookUpRowAvx2(v, count, values, n, hasIgnore, skip);
#endif
  lookUpRowPortable(v, count, values, n, hasIgnore, skip);
}

void directBins(const double* v, int32_t count, double minimum, int32_t bins, int32_t* out) {
  if (bins < 1) {
    for (int32_t i = 0; i < count; ++i) out[i] = 0;
    return;
  }
#ifdef SC_MATCHING_AVX2
  if (sc::rad::haveAvx2Fma()) return directBinsAvx2(v, count, minimum, bins, out);
#endif
  directBinsPortable(v, count, minimum, bins, out);
}

}  // namespace sc::mtc
