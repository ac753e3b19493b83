// Pixel-type conversion: one templated loop per pair of types, gathered in
// the table that ymsc_AddressOf_ypxm_Convert hands out.
//
// Every element goes through convertOne<S, D> (pixel_types.hpp), the one rule
// for all conversions: integers round half away from zero and saturate, NaN
// becomes 0.  Doubles into the integer types up to 32 bits, the conversion
// of every write of computed pixels, take a vector form of the same rule
// (roundDoubles).  Elements are loaded and stored by memcpy, so buffers need
// no alignment.  The tables are built at compile time from the type codes, a
// row per source type and a column per destination type.
#include <array>
#include <cstdlib>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixel_types.hpp"
#include "ymsc.h"
#include "ypxm.h"

namespace sc::pxm {
namespace {

// AVX2 where the processor has it (asked once); SEAMCRAFT_NO_AVX2 keeps the
// baseline loops, for the tests that compare the two.
bool haveAvx2() {
#if defined(__x86_64__)
  static const bool have =
      (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && !std::getenv("SEAMCRAFT_NO_AVX2"));
  return have;
#else
  return false;
#endif
}

// n values between buffers that do not overlap: a loop the compiler can
// vectorise.
template <int S, int D>
[[gnu::always_inline]] inline void convertApartBody(const char* __restrict s, char* __restrict d,
                                                    int32_t n) {
  using SS = typename Type<S>::S;
  using DS = typename Type<D>::S;
  for (int32_t i = 0; i < n; ++i) {
    SS v;
    std::memcpy(&v, s + i * sizeof(SS), sizeof v);
    const DS r = convertOne<S, D>(v);
    std::memcpy(d + i * sizeof(DS), &r, sizeof r);
  }
}

// Integers of up to 16 bits into doubles (every read of stored pixels for
// computing) take the same loop in wider vectors where AVX2 is there: each
// value converts exactly either way.
template <int S, int D>
constexpr bool kWidensInAvx2 = D == YGDA_F64&& kInt<S> && sizeof(typename Type<S>::S) <= 2;

#if defined(__x86_64__)
template <int S, int D>
__attribute__((target("avx2"))) void convertApartAvx2(const char* __restrict s, char* __restrict d,
                                                      int32_t n) {
  convertApartBody<S, D>(s, d, n);
}
#endif

template <int S, int D>
void convertApart(const char* __restrict s, char* __restrict d, int32_t n) {
#if defined(__x86_64__)
  if constexpr (kWidensInAvx2<S, D>)
    if (haveAvx2()) return convertApartAvx2<S, D>(s, d, n);
#endif
  convertApartBody<S, D>(s, d, n);
}

// Doubles into an integer type of at most 32 bits, in vectors: the rule of
// roundSaturate in a form without branches, which gives the same value for
// every input (the tests hold the two together on the edge values):
//   - NaN becomes +0 (an and with the ordered mask), then the value is
//     clamped into [lo, hi], 0 lying in every range;
//   - the clamped c is rounded half away from zero as trunc(c +- kBelowHalf),
//     the sign of c's: for |c| < 2^31 a fraction of exactly one half carries
//     the sum past the next whole number and anything below it
//     (0.49999999999999994 among them, which a plain 0.5 would carry up)
//     stays short of it.
// The rounded values, in range, are narrowed sixteen at a time by the
// packing instructions (their saturation never acts on values in range).
constexpr double kBelowHalf = 0.49999999999999994;

typedef double Doubles __attribute__((vector_size(32)));
typedef int64_t DoubleMask __attribute__((vector_size(32)));
typedef int32_t Ints __attribute__((vector_size(16)));

template <int D>
constexpr bool kRoundsInVectors = kInt<D>&& D != YGDA_U32;

// Four doubles rounded into int32 by the rule.
template <int D>
[[gnu::always_inline]] inline Ints roundFour(const char* s) {
  constexpr double lo = static_cast<double>(Type<D>::lo), hi = static_cast<double>(Type<D>::hi);
  const Doubles vlo = {lo, lo, lo, lo}, vhi = {hi, hi, hi, hi};
  const Doubles half = {kBelowHalf, kBelowHalf, kBelowHalf, kBelowHalf};
  Doubles v;
  std::memcpy(&v, s, sizeof v);
  Doubles c = reinterpret_cast<Doubles>(reinterpret_cast<DoubleMask>(v) & (v == v));
  const DoubleMask under = c < vlo;
  const DoubleMask over = c > vhi;
  c = reinterpret_cast<Doubles>((under & reinterpret_cast<DoubleMask>(vlo)) |
                                (~under & reinterpret_cast<DoubleMask>(c)));
  c = reinterpret_cast<Doubles>((over & reinterpret_cast<DoubleMask>(vhi)) |
                                (~over & reinterpret_cast<DoubleMask>(c)));
  Doubles step = half;
  if constexpr (Type<D>::lo < 0) {
    const Doubles zero = {0.0, 0.0, 0.0, 0.0};
    const DoubleMask negative = c < zero;
    step = reinterpret_cast<Doubles>((negative & reinterpret_cast<DoubleMask>(-half)) |
                                     (~negative & reinterpret_cast<DoubleMask>(half)));
  }
  return __builtin_convertvector(c + step, Ints);
}

// Sixteen rounded values (four vectors) stored in type D.
template <int D>
[[gnu::always_inline]] inline void storeSixteen(const Ints (&q)[4], char* d) {
  using DS = typename Type<D>::S;
#if defined(__SSE2__)
  __m128i v[4];
  std::memcpy(v, q, sizeof v);
  if constexpr (sizeof(DS) == 1) {
    const __m128i lo = _mm_packs_epi32(v[0], v[1]), hi = _mm_packs_epi32(v[2], v[3]);
    const __m128i bytes = Type<D>::lo < 0 ? _mm_packs_epi16(lo, hi) : _mm_packus_epi16(lo, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), bytes);
  } else if constexpr (sizeof(DS) == 2) {
    // Unsigned halves are packed from a bias of -32768 (SSE2 packs signed).
    const __m128i bias = _mm_set1_epi32(Type<D>::lo < 0 ? 0 : 32768);
    const __m128i flip = _mm_set1_epi16(Type<D>::lo < 0 ? 0 : static_cast<int16_t>(-32768));
    for (int k = 0; k < 2; ++k) {
      const __m128i h =
          _mm_packs_epi32(_mm_sub_epi32(v[2 * k], bias), _mm_sub_epi32(v[2 * k + 1], bias));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), _mm_xor_si128(h, flip));
    }
  } else {
    std::memcpy(d, v, sizeof v);
  }
#else
  for (int k = 0; k < 16; ++k) {
    const DS r = static_cast<DS>(q[k / 4][k % 4]);
    std::memcpy(d + static_cast<size_t>(k) * sizeof(DS), &r, sizeof r);
  }
#endif
}

template <int D>
[[gnu::always_inline]] inline void roundApart(const char* __restrict s, char* __restrict d,
                                              int32_t n) {
  using DS = typename Type<D>::S;
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const char* from = s + static_cast<size_t>(i) * sizeof(double);
    const Ints q[4] = {roundFour<D>(from), roundFour<D>(from + 32), roundFour<D>(from + 64),
                       roundFour<D>(from + 96)};
    storeSixteen<D>(q, d + static_cast<size_t>(i) * sizeof(DS));
  }
  for (; i < n; ++i) {
    double v;
    std::memcpy(&v, s + static_cast<size_t>(i) * sizeof(double), sizeof v);
    const DS r = fromDouble<D>(v);
    std::memcpy(d + static_cast<size_t>(i) * sizeof(DS), &r, sizeof r);
  }
}

template <int D>
void roundApartBaseline(const char* __restrict s, char* __restrict d, int32_t n) {
  roundApart<D>(s, d, n);
}
#if defined(__x86_64__)
template <int D>
__attribute__((target("avx2"))) void roundApartAvx2(const char* __restrict s, char* __restrict d,
                                                    int32_t n) {
  roundApart<D>(s, d, n);
}
#endif

template <int D>
void roundDoubles(const char* __restrict s, char* __restrict d, int32_t n) {
#if defined(__x86_64__)
  if (haveAvx2()) return roundApartAvx2<D>(s, d, n);
#endif
  roundApartBaseline<D>(s, d, n);
}

template <int S, int D>
void convertPacked(const void* src, void* dst, int32_t n) {
  using SS = typename Type<S>::S;
  using DS = typename Type<D>::S;
  const char* s = static_cast<const char*>(src);
  char* d = static_cast<char*>(dst);
  const uintptr_t s0 = reinterpret_cast<uintptr_t>(s), d0 = reinterpret_cast<uintptr_t>(d);
  // The same type is a plain copy, except for the sub-byte types, whose bytes
  // may hold out-of-range values that the conversion saturates.
  if constexpr (S == D && !(kInt<S> && S < YGDA_U8)) {
    if (src != dst && n > 0) std::memmove(dst, src, static_cast<size_t>(n) * sizeof(SS));
  } else if (n <= 0) {
    return;
  } else if (d0 + static_cast<size_t>(n) * sizeof(DS) <= s0 ||
             s0 + static_cast<size_t>(n) * sizeof(SS) <= d0) {
    if constexpr (S == YGDA_F64 && kRoundsInVectors<D>)
      roundDoubles<D>(s, d, n);
    else
      convertApart<S, D>(s, d, n);
  } else {
    // In place: forwards when the size shrinks or stays, backwards when it
    // grows, so that no value is overwritten before it is read.
    constexpr bool backwards = sizeof(DS) > sizeof(SS);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t i = backwards ? n - 1 - k : k;
      SS v;
      std::memcpy(&v, s + i * sizeof(SS), sizeof v);
      const DS r = convertOne<S, D>(v);
      std::memcpy(d + i * sizeof(DS), &r, sizeof r);
    }
  }
}

template <int S, int D>
void convertStridedT(const void* src, std::ptrdiff_t ss, void* dst, std::ptrdiff_t ds, int64_t n) {
  using SS = typename Type<S>::S;
  using DS = typename Type<D>::S;
  const char* s = static_cast<const char*>(src);
  char* d = static_cast<char*>(dst);
  for (int64_t i = 0; i < n; ++i, s += ss, d += ds) {
    SS v;
    std::memcpy(&v, s, sizeof v);
    const DS r = convertOne<S, D>(v);
    std::memcpy(d, &r, sizeof r);
  }
}

using StridedFn = void (*)(const void*, std::ptrdiff_t, void*, std::ptrdiff_t, int64_t);

template <int S, int... D>
constexpr std::array<ConvertFn, kTypeCount> rowOf(std::integer_sequence<int, D...>) {
  return {&convertPacked<S, D>...};
}
template <int... S>
constexpr std::array<std::array<ConvertFn, kTypeCount>, kTypeCount> tableOf(
    std::integer_sequence<int, S...>) {
  return {rowOf<S>(std::make_integer_sequence<int, kTypeCount>())...};
}
template <int S, int... D>
constexpr std::array<StridedFn, kTypeCount> stridedRowOf(std::integer_sequence<int, D...>) {
  return {&convertStridedT<S, D>...};
}
template <int... S>
constexpr std::array<std::array<StridedFn, kTypeCount>, kTypeCount> stridedTableOf(
    std::integer_sequence<int, S...>) {
  return {stridedRowOf<S>(std::make_integer_sequence<int, kTypeCount>())...};
}

constexpr auto kTable = tableOf(std::make_integer_sequence<int, kTypeCount>());
constexpr auto kStrided = stridedTableOf(std::make_integer_sequence<int, kTypeCount>());

// The C table: rows of plain arrays, built on first use (a function-local
// static, so callers in other static initialisers find it ready).
struct CTable {
  Ypxm_ConvertRow rows[kTypeCount];
  CTable() {
    for (int s = 0; s < kTypeCount; ++s)
      for (int d = 0; d < kTypeCount; ++d) rows[s][d] = kTable[s][d];
  }
};

const CTable& cTable() {
  static const CTable t;
  return t;
}

}  // namespace

const ConvertFn (&converters())[kTypeCount][kTypeCount] { return cTable().rows; }

void convertStrided(const void* src, int srcType, std::ptrdiff_t srcStride, void* dst, int dstType,
                    std::ptrdiff_t dstStride, int64_t n) {
  if (!validType(srcType) || !validType(dstType) || n <= 0) return;
  // A stride of 0 means packed.  Packed runs take the packed loop, which also
  // handles conversion in place and vectorises.
  const std::ptrdiff_t ss = srcStride ? srcStride : typeSize(srcType);
  const std::ptrdiff_t ds = dstStride ? dstStride : typeSize(dstType);
  if (ss == typeSize(srcType) && ds == typeSize(dstType) && n <= INT32_MAX) {
    kTable[srcType][dstType](src, dst, static_cast<int32_t>(n));
    return;
  }
  kStrided[srcType][dstType](src, ss, dst, ds, n);
}

}  // namespace sc::pxm

extern "C" {

int32_t ypxm_ConvertPixels(const void* src, int32_t srcType, void* dst, int32_t dstType,
                           int32_t n) {
  if (!sc::pxm::validType(srcType) || !sc::pxm::validType(dstType) || n < 0) return -1;
  if (n == 0) return 0;
  if (!src || !dst) return -1;
  sc::pxm::kTable[srcType][dstType](src, dst, n);
  return 0;
}

int32_t ypxm_ConvertPixelsStrided(const void* src, int32_t srcType, int32_t srcStride, void* dst,
                                  int32_t dstType, int32_t dstStride, int32_t n) {
  if (!sc::pxm::validType(srcType) || !sc::pxm::validType(dstType) || n < 0) return -1;
  if (n == 0) return 0;
  if (!src || !dst) return -1;
  sc::pxm::convertStrided(src, srcType, srcStride, dst, dstType, dstStride, n);
  return 0;
}

const Ypxm_ConvertRow* ymsc_AddressOf_ypxm_Convert(void) { return sc::pxm::cTable().rows; }

const int32_t* ymsc_AddressOf_ygda_NumBytesPerPixel(void) { return sc::pxm::kTypeSizes; }

}  // extern "C"
