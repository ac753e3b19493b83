// Statistics of layers (minimum, maximum, mean, population standard
// deviation over every pixel but the excluded ones), their records, and the
// colour and contrast table records.
//
// The statistics rule: one pass over the layer in windows (windowShape), every
// pixel counted except NaN, the layer's null values, the values excluded from
// its statistics and, when the layer has an AOI, the pixels outside it.  The
// sums are taken about the first counted value (a shifted data set), so that
// the variance s2 / n - mean^2 does not lose its digits to cancellation when
// the values are large and close together (heights of a few metres around
// 1000, say).  A layer with no counted pixel has no statistics.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster_internal.hpp"
#include "ymsc.h"
#include "ysta.h"

namespace sc::rst {

// Three cases by what fits in a window: whole rows of blocks, whole blocks
// across part of a row, or parts of one block (which GDAL then serves from
// its cache).  Windows are whole multiples of the storage block wherever they
// can be, so that no block is decoded twice in a pass.
WindowShape windowShape(const Yimg_Layer* layer) {
  const int64_t W = layer->width, H = layer->height;
  if (W < 1 || H < 1) return {};
  const int64_t bw = std::clamp<int64_t>(layer->priv->gdalBlockW, 1, W);
  const int64_t bh = std::clamp<int64_t>(layer->priv->gdalBlockH, 1, H);
  int64_t w, h;
  if (W * bh <= kWindowPixels) {
    w = W;
    h = std::max(bh, kWindowPixels / W / bh * bh);
  } else if (bw * bh <= kWindowPixels) {
    h = bh;
    w = std::max(bw, kWindowPixels / bh / bw * bw);
  } else {
    w = std::min(bw, kWindowPixels);
    h = std::clamp<int64_t>(kWindowPixels / w, 1, bh);
  }
  return {static_cast<int32_t>(std::min(w, W)), static_cast<int32_t>(std::min(h, H))};
}

namespace {

// Layers of these pixel types hold integers in [-128, 255] (u1 to u8, s8).
// Their sums about the shift are sums of integers, exact in doubles while
// they stay below 2^53 (kExactPixels pixels at the largest deviation), so
// counting the values and summing the counts gives the very sums, bit for
// bit, that the pass adding pixel after pixel gives, without its chain of
// dependent additions.
constexpr int kSmallLow = -128, kSmallBins = 384;
constexpr double kExactPixels = 1e11;

bool smallIntegers(const Yimg_Layer* layer) {
  return layer->pixelType >= YGDA_U1 && layer->pixelType <= YGDA_S8;
}

bool isExcluded(double v, const std::vector<double>& excluded) {
  for (double x : excluded)
    if (v == x) return true;
  return false;
}

// The sums of one window, pixel after pixel.
struct Sums {
  double n = 0, shift = 0, s1 = 0, s2 = 0, mn = DBL_MAX, mx = -DBL_MAX;
  void add(const double* buf, const uint8_t* mask, size_t count,
           const std::vector<double>& excluded) {
    for (size_t k = 0; k < count; ++k) {
      const double v = buf[k];
      if (std::isnan(v) || (mask && !mask[k]) || isExcluded(v, excluded)) continue;
      if (n == 0) shift = v;
      const double d = v - shift;
      s1 += d;
      s2 += d * d;
      n += 1;
      mn = std::min(mn, v);
      mx = std::max(mx, v);
    }
  }
};

// The counts of the values of a small-integer layer and the first counted
// value (the shift).  false when a value is not such an integer (the caller
// then takes the pass pixel by pixel).
struct Counts {
  // Four sets of bins taken in turn, so that runs of one value (most of a
  // mask layer) do not wait on the bin they have just incremented.
  std::vector<int64_t> bins = std::vector<int64_t>(4 * kSmallBins, 0);
  bool found = false;
  double shift = 0;
  bool add(const double* buf, const uint8_t* mask, size_t count,
           const std::vector<double>& excluded) {
    size_t k = 0;
    // The shift first: the first value counted in the layer's order.
    for (; k < count && !found; ++k) {
      if (mask && !mask[k]) continue;
      if (!addOne(buf[k], 0)) return false;
      if (!isExcluded(buf[k], excluded)) {
        found = true;
        shift = buf[k];
      }
    }
    if (!mask && addZerosAndOnes(buf + k, count - k)) return true;
    for (; k < count; ++k) {
      if (mask && !mask[k]) continue;
      if (!addOne(buf[k], k & 3)) return false;
    }
    return true;
  }
  // Values that are all 0 or 1 (a mask layer, most often) need no bins: the
  // ones are their sum.  false, with nothing counted, at another value.
  bool addZerosAndOnes(const double* v, size_t n) {
    double ones = 0;
    size_t k = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    __m128d sum = zero;
    while (k + 2 <= n) {
      // A run of pairs, then one look at whether all were 0 or 1.
      __m128d good = _mm_castsi128_pd(_mm_set1_epi32(-1));
      for (size_t end = std::min(n & ~size_t{1}, k + 64); k < end; k += 2) {
        const __m128d x = _mm_loadu_pd(v + k);
        good = _mm_and_pd(good, _mm_or_pd(_mm_cmpeq_pd(x, zero), _mm_cmpeq_pd(x, one)));
        sum = _mm_add_pd(sum, x);
      }
      if (_mm_movemask_pd(good) != 3) return false;
    }
    double halves[2];
    _mm_storeu_pd(halves, sum);
    ones = halves[0] + halves[1];
#endif
    for (; k < n; ++k) {
      if (v[k] != 0 && v[k] != 1) return false;
      ones += v[k];
    }
    bins[static_cast<size_t>(1 - kSmallLow)] += static_cast<int64_t>(ones);
    bins[static_cast<size_t>(0 - kSmallLow)] += static_cast<int64_t>(static_cast<double>(n) - ones);
    return true;
  }
  bool addOne(double v, size_t set) {
    const int i = v >= kSmallLow && v < kSmallLow + kSmallBins ? static_cast<int>(v) : kSmallLow;
    if (static_cast<double>(i) != v) return false;
    ++bins[set * kSmallBins + static_cast<size_t>(i - kSmallLow)];
    return true;
  }
  // The sums the pass pixel by pixel would have made (excluded values drop
  // out with their bins).
  Sums sums(const std::vector<double>& excluded) const {
    Sums s;
    if (!found) return s;
    s.shift = shift;
    for (int b = 0; b < kSmallBins; ++b) {
      const double v = b + kSmallLow;
      const size_t at = static_cast<size_t>(b);
      const int64_t c =
          bins[at] + bins[kSmallBins + at] + bins[2 * kSmallBins + at] + bins[3 * kSmallBins + at];
      if (c == 0 || isExcluded(v, excluded)) continue;
      const double d = v - shift;
      const double m = static_cast<double>(c);
      s.n += m;
      s.s1 += m * d;
      s.s2 += m * d * d;
      s.mn = std::min(s.mn, v);
      s.mx = std::max(s.mx, v);
    }
    return s;
  }
};

}  // namespace

bool computeStatistics(Yimg_Layer* layer, Ysta_Statistics& out, Ymet_MeterInfo* meter,
                       const char16_t* origin, sc::yerr::Slot& e) {
  Yimg_LayerPrivate* p = layer->priv;
  out = Ysta_Statistics{DBL_MAX, -DBL_MAX, 0.0, 0.0, 0.0};
  const int32_t W = layer->width, H = layer->height;
  if (W < 1 || H < 1) return true;
  std::vector<double> excluded = p->nullRecord;
  if (p->statsExcludedSet)
    excluded.insert(excluded.end(), p->statsExcluded.begin(), p->statsExcluded.end());
  const sc::yimg::AoiHooks& hooks = aoiHooks();
  const bool masked = layer->aoi && hooks.statisticsMask;
  const WindowShape shape = windowShape(layer);
  std::vector<double> buf(shape.pixels());
  std::vector<uint8_t> mask(masked ? buf.size() : 0);
  const double total = static_cast<double>(W) * H;
  // Invariant of the loop: the counts (or the sums) cover the windows done.
  bool counting = smallIntegers(layer) && total <= kExactPixels;
  Counts counts;
  Sums sums;
  for (bool again = true; again;) {
    again = false;
    for (int32_t r = 0; r < H && !again; r += shape.h) {
      const int32_t h = std::min(shape.h, H - r);
      for (int32_t c = 0; c < W && !again; c += shape.w) {
        const int32_t w = std::min(shape.w, W - c);
        if (!readRawF64(layer, c, r, w, h, buf.data(), w, origin, e)) return false;
        if (masked &&
            !hooks.statisticsMask(layer->aoi, layer, c, r, w, h, mask.data(), w, e.ptr())) {
          e.fail(origin, __LINE__, e.take(), u"cannot rasterise the AOI of %s", layer->name);
          return false;
        }
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        const uint8_t* m = masked ? mask.data() : nullptr;
        if (counting && !counts.add(buf.data(), m, count, excluded)) {
          // A value that is no small integer: the pass starts again pixel by
          // pixel.
          counting = false;
          again = true;
          continue;
        }
        if (!counting) sums.add(buf.data(), m, count, excluded);
        // The meter shows pixels done; a cancel is honoured between windows,
        // the finest step at which nothing is left half done.
        if (meter) {
          const double done = static_cast<double>(r) * W + static_cast<double>(c + w) * h;
          ymet_MeterInfoPrint(meter, 100.0 * done / total, nullptr);
          if (ymet_MeterCancelQuery(meter, nullptr)) {
            e.fail(origin, __LINE__, nullptr, u"Process interrupted");
            return false;
          }
        }
      }
    }
  }
  const Sums s = counting ? counts.sums(excluded) : sums;
  if (s.n == 0) return true;
  const double mean = s.s1 / s.n;
  // Rounding can leave a tiny negative variance for constant data.
  const double var = std::max(0.0, s.s2 / s.n - mean * mean);
  out = Ysta_Statistics{s.mn, s.mx, s.shift + mean, std::sqrt(var), s.n};
  return true;
}

}  // namespace sc::rst

extern "C" {

Ysta_Statistics* yimg_StatisticsCompute(Yimg_Layer* layer, int32_t store, Ymet_MeterInfo* meter,
                                        Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_StatisticsCompute";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Ysta_Statistics* {
    if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
    Ysta_Statistics s{};
    if (!sc::rst::computeStatistics(layer, s, meter, origin, e)) return nullptr;
    // A layer of only excluded pixels is a failure here (the caller asked for
    // numbers there are none of), while the stack form below leaves its slot
    // empty and goes on with the other layers.
    if (s.count == 0)
      return e.fail(origin, __LINE__, nullptr, u"%s has no valid pixel", layer->name), nullptr;
    if (store && !sc::rst::storeStatistics(layer, s, origin, e)) return nullptr;
    Ysta_Statistics* out = ysta_StatisticsCopy(&s, nullptr);
    if (!out) e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return out;
  });
}

Ysta_AllStatsStack* yimg_LayerStackAllStatsStackCompute(Yimg_LayerStack* stack,
                                                        Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerStackAllStatsStackCompute";
  if (!stack) return e.fail(origin, __LINE__, nullptr, u"no layer stack"), nullptr;
  Ysta_AllStatsStack* all = ysta_AllStatsStackCreate(stack->count);
  if (!all) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  for (int32_t i = 0; i < stack->count; ++i) {
    Yimg_Layer* layer = stack->layers[i];
    if (!layer) continue;
    // Each layer under its own guard, so that a refused buffer frees the
    // statistics gathered so far.
    Ysta_Statistics s{};
    if (!sc::yerr::guard(origin, e, false, [&] {
          return sc::rst::computeStatistics(layer, s, layer->priv->meter, origin, e);
        })) {
      ysta_AllStatsStackDelete(all);
      return nullptr;
    }
    if (s.count == 0) continue;  // no valid pixel: no statistics
    if (!(all->stats[i] = ysta_StatisticsCopy(&s, nullptr))) {
      ysta_AllStatsStackDelete(all);
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    }
  }
  return all;
}

// ---- Records ----

Ysta_Statistics* ysta_StatisticsCreate(void) {
  auto* s = static_cast<Ysta_Statistics*>(ymsc_HeapCalloc(1, sizeof(Ysta_Statistics)));
  if (!s) return nullptr;
  // The statistics of no pixel: extremes that any first value replaces.
  s->minimum = DBL_MAX;
  s->maximum = -DBL_MAX;
  return s;
}

Ysta_Statistics* ysta_StatisticsCopy(const Ysta_Statistics* source, Ysta_Statistics* destination) {
  if (!source) return nullptr;
  Ysta_Statistics* d = destination ? destination : ysta_StatisticsCreate();
  if (d) *d = *source;
  return d;
}

void ysta_StatisticsDelete(Ysta_Statistics* stats) { ymsc_HeapFree(stats); }

Ysta_AllStatsStack* ysta_AllStatsStackCreate(int32_t count) {
  if (count < 0) return nullptr;
  auto* s = static_cast<Ysta_AllStatsStack*>(ymsc_HeapCalloc(1, sizeof(Ysta_AllStatsStack)));
  if (!s) return nullptr;
  if (count > 0 && !(s->stats = static_cast<Ysta_Statistics**>(
                         ymsc_HeapCalloc(static_cast<size_t>(count), sizeof(Ysta_Statistics*))))) {
    ymsc_HeapFree(s);
    return nullptr;
  }
  s->count = count;
  return s;
}

void ysta_AllStatsStackDelete(Ysta_AllStatsStack* stack) {
  if (!stack) return;
  for (int32_t i = 0; i < stack->count; ++i) ymsc_HeapFree(stack->stats[i]);
  ymsc_HeapFree(stack->stats);
  ymsc_HeapFree(stack);
}

Ysta_ColorTable* ysta_ColorTableCreate(int32_t count, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"ysta_ColorTableCreate";
  if (count < 0)
    return e.fail(origin, __LINE__, nullptr, u"a colour table of %d entries", count), nullptr;
  auto* t = static_cast<Ysta_ColorTable*>(ymsc_HeapCalloc(1, sizeof(Ysta_ColorTable)));
  if (!t) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  t->count = count;
  // Three channels (red, green, blue), each at least one entry long so that an
  // empty table still has three valid arrays.
  for (double*& ch : t->channels) {
    ch = static_cast<double*>(
        ymsc_HeapCalloc(static_cast<size_t>(std::max(count, 1)), sizeof(double)));
    if (!ch) {
      ysta_ColorTableDelete(t, nullptr);
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    }
  }
  return t;
}

Ysta_ColorTable* ysta_ColorTableCopy(const Ysta_ColorTable* table, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!table) return e.fail(u"ysta_ColorTableCopy", __LINE__, nullptr, u"no colour table"), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  Ysta_ColorTable* t = ysta_ColorTableCreate(table->count, &cause);
  if (!t)
    return e.fail(u"ysta_ColorTableCopy", __LINE__, cause, u"cannot copy the colour table"),
           nullptr;
  for (int c = 0; c < 3; ++c)
    if (table->channels[c])
      std::copy(table->channels[c], table->channels[c] + table->count, t->channels[c]);
  return t;
}

int32_t ysta_ColorTableDelete(Ysta_ColorTable* table, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!table) return 0;
  for (double* ch : table->channels) ymsc_HeapFree(ch);
  ymsc_HeapFree(table);
  return 0;
}

Ysta_ContrastTable* ysta_ContrastTableCreate(int32_t count, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"ysta_ContrastTableCreate";
  if (count < 0)
    return e.fail(origin, __LINE__, nullptr, u"a contrast table of %d entries", count), nullptr;
  auto* t = static_cast<Ysta_ContrastTable*>(ymsc_HeapCalloc(1, sizeof(Ysta_ContrastTable)));
  if (t)
    t->values = static_cast<double*>(
        ymsc_HeapCalloc(static_cast<size_t>(std::max(count, 1)), sizeof(double)));
  if (!t || !t->values) {
    ysta_ContrastTableDelete(t);
    return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  }
  t->count = count;
  return t;
}

void ysta_ContrastTableDelete(Ysta_ContrastTable* table) {
  if (!table) return;
  ymsc_HeapFree(table->values);
  ymsc_HeapFree(table);
}

Ysta_ContrastTable* ysta_ContrastTableRead(Yimg_Layer* layer, int32_t, int32_t, int32_t,
                                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  Ysta_ContrastTable* t = yimg_ContrastTableRead(layer, &cause);
  if (!t) e.fail(u"ysta_ContrastTableRead", __LINE__, cause, u"no contrast table");
  return t;
}

}  // extern "C"
