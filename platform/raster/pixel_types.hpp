// Pixel types as C++ types: storage, range and the conversion rule shared by
// ypxm_, the raster layer services and the statistics.
#ifndef SC_PIXEL_TYPES_HPP
#define SC_PIXEL_TYPES_HPP

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ygda.h"

namespace sc::pxm {

constexpr int kTypeCount = 13;

inline bool validType(int t) { return t >= 0 && t < kTypeCount; }

// Bytes a pixel of each type takes in buffers.
inline constexpr int32_t kTypeSizes[kTypeCount] = {1, 1, 1, 1, 1, 2, 2, 4, 4, 4, 8, 8, 16};

inline int typeSize(int t) { return validType(t) ? kTypeSizes[t] : 0; }

inline bool isFloating(int t) { return t == YGDA_F32 || t == YGDA_F64; }
inline bool isComplex(int t) { return t == YGDA_C64 || t == YGDA_C128; }
inline bool isInteger(int t) { return validType(t) && t <= YGDA_S32; }

// Range of an integer type (the real range for the others).
inline double typeMin(int t) {
  switch (t) {
    case YGDA_S8:
      return -128.0;
    case YGDA_S16:
      return -32768.0;
    case YGDA_S32:
      return -2147483648.0;
    case YGDA_F32:
    case YGDA_C64:
      return -FLT_MAX;
    case YGDA_F64:
    case YGDA_C128:
      return -DBL_MAX;
    default:
      return 0.0;
  }
}
inline double typeMax(int t) {
  switch (t) {
    case YGDA_U1:
      return 1.0;
    case YGDA_U2:
      return 3.0;
    case YGDA_U4:
      return 15.0;
    case YGDA_U8:
      return 255.0;
    case YGDA_S8:
      return 127.0;
    case YGDA_U16:
      return 65535.0;
    case YGDA_S16:
      return 32767.0;
    case YGDA_U32:
      return 4294967295.0;
    case YGDA_S32:
      return 2147483647.0;
    case YGDA_F32:
    case YGDA_C64:
      return FLT_MAX;
    default:
      return DBL_MAX;
  }
}

// Storage of each code, with the range of the narrow unsigned types.
template <int T>
struct Type;
template <>
struct Type<YGDA_U1> {
  using S = uint8_t;
  static constexpr int64_t lo = 0, hi = 1;
};
template <>
struct Type<YGDA_U2> {
  using S = uint8_t;
  static constexpr int64_t lo = 0, hi = 3;
};
template <>
struct Type<YGDA_U4> {
  using S = uint8_t;
  static constexpr int64_t lo = 0, hi = 15;
};
template <>
struct Type<YGDA_U8> {
  using S = uint8_t;
  static constexpr int64_t lo = 0, hi = 255;
};
template <>
struct Type<YGDA_S8> {
  using S = int8_t;
  static constexpr int64_t lo = -128, hi = 127;
};
template <>
struct Type<YGDA_U16> {
  using S = uint16_t;
  static constexpr int64_t lo = 0, hi = 65535;
};
template <>
struct Type<YGDA_S16> {
  using S = int16_t;
  static constexpr int64_t lo = -32768, hi = 32767;
};
template <>
struct Type<YGDA_U32> {
  using S = uint32_t;
  static constexpr int64_t lo = 0, hi = 4294967295LL;
};
template <>
struct Type<YGDA_S32> {
  using S = int32_t;
  static constexpr int64_t lo = INT32_MIN, hi = INT32_MAX;
};
template <>
struct Type<YGDA_F32> {
  using S = float;
};
template <>
struct Type<YGDA_F64> {
  using S = double;
};
template <>
struct Type<YGDA_C64> {
  using S = std::complex<float>;
};
template <>
struct Type<YGDA_C128> {
  using S = std::complex<double>;
};

template <int T>
constexpr bool kInt = T <= YGDA_S32;
template <int T>
constexpr bool kCplx = T == YGDA_C64 || T == YGDA_C128;

// A value of type T as a double (complex: the real part).
template <int T>
inline double toDouble(typename Type<T>::S v) {
  if constexpr (kCplx<T>)
    return static_cast<double>(v.real());
  else
    return static_cast<double>(v);
}

// A double into an integer range: round half away from zero, saturate; NaN 0.
inline int64_t roundSaturate(double v, int64_t lo, int64_t hi) {
  if (std::isnan(v)) return 0 < lo ? lo : (0 > hi ? hi : 0);
  const double dlo = static_cast<double>(lo), dhi = static_cast<double>(hi);
  if (v <= dlo) return lo;
  if (v >= dhi) return hi;
  int64_t t = static_cast<int64_t>(v);  // toward zero, exact within the range
  const double frac = v - static_cast<double>(t);
  if (frac >= 0.5)
    ++t;
  else if (frac <= -0.5)
    --t;
  return t;
}

// A double into a float: finite values saturate to +-FLT_MAX.
inline float toFloat(double v) {
  if (v > FLT_MAX && v != HUGE_VAL) return FLT_MAX;
  if (v < -FLT_MAX && v != -HUGE_VAL) return -FLT_MAX;
  return static_cast<float>(v);
}

// A double into type T by the conversion rule.
template <int T>
inline typename Type<T>::S fromDouble(double v) {
  using S = typename Type<T>::S;
  if constexpr (kInt<T>)
    return static_cast<S>(roundSaturate(v, Type<T>::lo, Type<T>::hi));
  else if constexpr (T == YGDA_F32)
    return toFloat(v);
  else if constexpr (T == YGDA_F64)
    return v;
  else if constexpr (T == YGDA_C64)
    return S(toFloat(v), 0.0f);
  else
    return S(v, 0.0);
}

// One value of type S into type D.
template <int S, int D>
inline typename Type<D>::S convertOne(typename Type<S>::S v) {
  using DS = typename Type<D>::S;
  if constexpr (S == D && !(kInt<S> && S < YGDA_U8)) {
    return v;
  } else if constexpr (kInt<S> && kInt<D>) {
    int64_t x = static_cast<int64_t>(v);
    if (x < Type<D>::lo) x = Type<D>::lo;
    if (x > Type<D>::hi) x = Type<D>::hi;
    return static_cast<DS>(x);
  } else if constexpr (kCplx<S> && kCplx<D>) {
    if constexpr (D == YGDA_C64)
      return DS(toFloat(static_cast<double>(v.real())), toFloat(static_cast<double>(v.imag())));
    else
      return DS(static_cast<double>(v.real()), static_cast<double>(v.imag()));
  } else {
    return fromDouble<D>(toDouble<S>(v));
  }
}

// Dispatches f.template operator()<T>() on a runtime type code; false for an
// unknown code.
template <typename F>
inline bool dispatch(int t, F&& f) {
  switch (t) {
    case 0:
      f.template operator()<0>();
      return true;
    case 1:
      f.template operator()<1>();
      return true;
    case 2:
      f.template operator()<2>();
      return true;
    case 3:
      f.template operator()<3>();
      return true;
    case 4:
      f.template operator()<4>();
      return true;
    case 5:
      f.template operator()<5>();
      return true;
    case 6:
      f.template operator()<6>();
      return true;
    case 7:
      f.template operator()<7>();
      return true;
    case 8:
      f.template operator()<8>();
      return true;
    case 9:
      f.template operator()<9>();
      return true;
    case 10:
      f.template operator()<10>();
      return true;
    case 11:
      f.template operator()<11>();
      return true;
    case 12:
      f.template operator()<12>();
      return true;
    default:
      return false;
  }
}

// Reads element i of a buffer of type t as a double.
inline double readAsDouble(const void* p, int t) {
  double out = 0.0;
  dispatch(t, [&]<int T>() {
    typename Type<T>::S v;
    std::memcpy(&v, p, sizeof v);
    out = toDouble<T>(v);
  });
  return out;
}

// Writes a double into one element of type t by the conversion rule.
inline void writeFromDouble(double v, void* p, int t) {
  dispatch(t, [&]<int T>() {
    typename Type<T>::S s = fromDouble<T>(v);
    std::memcpy(p, &s, sizeof s);
  });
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

// Four doubles rounded into int32 by the rule (the values fit the type).
template <int D>
[[gnu::always_inline]] inline Ints roundFour(const Doubles& v) {
  constexpr double lo = static_cast<double>(Type<D>::lo), hi = static_cast<double>(Type<D>::hi);
  const Doubles vlo = {lo, lo, lo, lo}, vhi = {hi, hi, hi, hi};
  const Doubles half = {kBelowHalf, kBelowHalf, kBelowHalf, kBelowHalf};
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

// The converter table [source][destination] of packed buffers.
using ConvertFn = void (*)(const void* src, void* dst, int32_t n);
const ConvertFn (&converters())[kTypeCount][kTypeCount];

// Converts n values with element strides in bytes.
void convertStrided(const void* src, int srcType, std::ptrdiff_t srcStride, void* dst, int dstType,
                    std::ptrdiff_t dstStride, int64_t n);

}  // namespace sc::pxm

#endif
