// The statistics grid of one colour-balancing layer: a grid of windows over
// the sampled box, each window's dodged pixels reduced to one sample point by
// a trimmed mean (the pixels within one standard deviation of the window's
// mean), optionally after a first pass over the whole box that bounds the
// values taken into the windows' first pass.
#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "colour_balance_internal.hpp"
#include "dodging_internal.hpp"
#include "radiometry_internal.hpp"
#include "sc_owners.hpp"
#include "yirf.h"

namespace sc::rad {
namespace {

constexpr const char16_t* kOrigin = u"ymos_CalcStats";
// A window is at most this many pixels across and down, which bounds the
// buffers of one call however large the cells are.
constexpr int32_t kMaxWindow = 1024;
// The blocks of the detailed first pass.
constexpr int32_t kBlock = 64;

// Running sums of counted pixels.
struct Sums {
  int64_t count = 0;
  double sum = 0, sumSq = 0;
};

// The grid along one side: n windows of size s, spacing apart, the first at
// first (in pixels of the layer).
struct Axis {
  int32_t n = 0, spacing = 0, size = 0, first = 0;
};

// The grid rule along one side of length len starting at lo: cells of
// len / n pixels (integer division); cells narrower than a pixel become n =
// min(n, len) one-pixel windows side by side; windows are at most
// kMaxWindow and the group of them is centred in the box.
Axis axisOf(int32_t n, int32_t len, double lo) {
  Axis a;
  a.n = n;
  a.spacing = len / n;
  if (a.spacing < 1) {
    a.n = std::min(n, len);
    a.spacing = 1;
    a.size = 1;
  } else {
    a.size = std::min(a.spacing, kMaxWindow);
  }
  const int32_t q = (len - (a.n - 1) * a.spacing - a.size) / 2;
  a.first = static_cast<int32_t>(std::trunc(q + lo));
  return a;
}

// What one call holds while it runs; released on every path.
struct Work {
  Ymos_CBInfo* info = nullptr;
  Yimg_Layer* layer = nullptr;
  sc::own::Rect block, window, mask, excluded, spectral;
  MaskLayer area, exclusion;
  sc::own::Names spectralNames;
  sc::own::Layer spectralLayer;
  // The windows of integer layers of up to 16 bits that are not dodged are
  // read in their own type and reduced through a histogram of their values
  // (0 when the windows are read as doubles).
  int32_t integerType = 0;
  std::vector<uint32_t> histogram;
};

// The type in which a layer's windows can be reduced exactly through a
// histogram: its integer values then sum exactly in doubles, in any order,
// so the histogram gives the same sums as the pixels one by one.  Dodged
// layers are read as doubles.
int32_t integerTypeOf(const Yimg_Layer* layer, const Ymos_IDInfo* dodging) {
  if (dodging && dodging->use_image_dodging != 0) return 0;
  if (layer->pixelType >= YGDA_U1 && layer->pixelType <= YGDA_U8) return YGDA_U8;
  if (layer->pixelType == YGDA_U16) return YGDA_U16;
  return 0;
}

// Reads one window (pixels dodged, masks) at (c, r), w x h, into rect and
// the work's masks.
bool readWindow(Work& w, int32_t c, int32_t r, int32_t wd, int32_t ht, Yimg_PixelRect* rect,
                sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  const int32_t status =
      rect->pixelType == YGDA_F64
          ? ymos_LayerRasterPixelRectGetAndApplyDodging(
                w.layer, c, r, wd, ht, rect, w.layer->backgroundValue, w.info->dodging, &cause)
          : yimg_LayerRasterPixelRectGet(w.layer, c, r, wd, ht, w.layer->backgroundValue, rect,
                                         &cause);
  if (status != 0)
    return e.fail(kOrigin, __LINE__, cause, u"ymos_LayerRasterPixelRectGetAndApplyDodging failed"),
           false;
  if (w.area.layer && yimg_LayerRead(w.area.layer, c, r, wd, ht, w.mask.get(), &cause) != 0)
    return e.fail(kOrigin, __LINE__, cause, u"Couldn't render exclusion mask!"), false;
  if (w.exclusion.layer &&
      yimg_LayerRead(w.exclusion.layer, c, r, wd, ht, w.excluded.get(), &cause) != 0)
    return e.fail(kOrigin, __LINE__, cause, u"Couldn't render exclusion mask!"), false;
  if (w.spectralLayer &&
      yimg_LayerRead(w.spectralLayer.get(), c, r, wd, ht, w.spectral.get(), &cause) != 0)
    return e.fail(kOrigin, __LINE__, cause, u"Couldn't render exclusion mask!"), false;
  return true;
}

// Walks the counted pixels of a window read into rect (w x h): a pixel
// counts when it lies in the active area (when there is one), outside the
// exclusion area and unmarked by the spectral mask.  f(v) is called with
// each counted value.
template <typename T = double, typename F>
void forCounted(const Work& w, const Yimg_PixelRect* rect, int32_t wd, int32_t ht, F&& f) {
  const bool area = w.area.layer != nullptr, spectral = w.spectralLayer != nullptr;
  const bool excl = w.exclusion.layer != nullptr;
  for (int32_t r = 0; r < ht; ++r) {
    const T* row = rowOf<const T>(rect, r);
    const uint8_t* m = area ? rowOf<const uint8_t>(w.mask.get(), r) : nullptr;
    const uint8_t* s = spectral ? rowOf<const uint8_t>(w.spectral.get(), r) : nullptr;
    const uint8_t* x = excl ? rowOf<const uint8_t>(w.excluded.get(), r) : nullptr;
    if (!m && !s && !x && rect->elementStride == static_cast<int32_t>(sizeof(T))) {
      for (int32_t c = 0; c < wd; ++c) f(row[c]);
      continue;
    }
    for (int32_t c = 0; c < wd; ++c) {
      if (m && at(m, w.mask.get(), c) == 0) continue;
      if (x && at(x, w.excluded.get(), c) != 0) continue;
      if (s && at(s, w.spectral.get(), c) != 0) continue;
      f(at(row, rect, c));
    }
  }
}

// Range tests skip: a value is left out when it lies below lo or above hi,
// so a bound that is not a number leaves nothing out.
inline bool outside(double v, double lo, double hi) { return v < lo || v > hi; }

// The population standard deviation of the sums (NaN when rounding makes the
// variance negative, which then skips nothing in the range tests).
inline double popSd(const Sums& s, double mean) {
  return std::sqrt(s.sumSq / static_cast<double>(s.count) - mean * mean);
}

// The two passes of a window read as doubles: the sums of the counted
// pixels (with detailed, within [lo, hi]), then the count and sum of those
// within one deviation of their mean.
void trimmed(const Work& w, int32_t wd, int32_t ht, bool detailed, double lo, double hi,
             Sums& first, Sums& second) {
  forCounted(w, w.window.get(), wd, ht, [&](double v) {
    if (detailed && outside(v, lo, hi)) return;
    ++first.count;
    first.sum += v;
    first.sumSq += v * v;
  });
  if (first.count < 1) return;
  const double mean = first.sum / static_cast<double>(first.count);
  const double sd = popSd(first, mean), cl = mean - sd, ch = mean + sd;
  forCounted(w, w.window.get(), wd, ht, [&](double v) {
    if (outside(v, cl, ch)) return;
    ++second.count;
    second.sum += v;
  });
}

// The count, sum and sum of squares of the bytes of a window that lie in
// [lo, hi] (a bound that is not a number leaves that side open).  Integer
// sums are exact, so they equal the sums in doubles pixel by pixel.  Sixteen
// bytes at a time: a byte lies in range when min and max with the bounds
// leave it as it is; the masked bytes are summed by SAD, their squares by
// multiply-add of 16-bit halves.
struct ByteSums {
  uint64_t n = 0, s = 0, q = 0;
};
#if defined(__x86_64__)
// The same sums thirty-two bytes at a time, for processors with AVX2 (chosen
// at run time); rows are walked as by byteSums and the tail is left to it.
__attribute__((target("avx2"))) int32_t byteSumsAvx2(const uint8_t* row, int32_t wd, uint8_t from,
                                                     uint8_t to, ByteSums& t) {
  const __m256i va = _mm256_set1_epi8(static_cast<char>(from));
  const __m256i vb = _mm256_set1_epi8(static_cast<char>(to));
  const __m256i one = _mm256_set1_epi8(1), zero = _mm256_setzero_si256();
  __m256i n = zero, sum = zero, sq = zero;
  int32_t c = 0;
  for (; c + 32 <= wd; c += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + c));
    const __m256i in = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(v, va), v),
                                        _mm256_cmpeq_epi8(_mm256_min_epu8(v, vb), v));
    const __m256i m = _mm256_and_si256(v, in);
    n = _mm256_add_epi64(n, _mm256_sad_epu8(_mm256_and_si256(in, one), zero));
    sum = _mm256_add_epi64(sum, _mm256_sad_epu8(m, zero));
    const __m256i l = _mm256_unpacklo_epi8(m, zero), h = _mm256_unpackhi_epi8(m, zero);
    sq = _mm256_add_epi32(sq, _mm256_add_epi32(_mm256_madd_epi16(l, l), _mm256_madd_epi16(h, h)));
  }
  alignas(32) uint64_t n4[4], s4[4];
  alignas(32) uint32_t q8[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(n4), n);
  _mm256_store_si256(reinterpret_cast<__m256i*>(s4), sum);
  _mm256_store_si256(reinterpret_cast<__m256i*>(q8), sq);
  for (int i = 0; i < 4; ++i) {
    t.n += n4[i];
    t.s += s4[i];
  }
  for (int i = 0; i < 8; ++i) t.q += q8[i];
  return c;
}
#endif

ByteSums byteSums(const Yimg_PixelRect* rect, int32_t wd, int32_t ht, double lo, double hi) {
  ByteSums t;
  const double a = std::isnan(lo) ? 0.0 : std::max(0.0, std::ceil(lo));
  const double b = std::isnan(hi) ? 255.0 : std::min(255.0, std::floor(hi));
  if (!(a <= b)) return t;
  const auto from = static_cast<uint8_t>(a), to = static_cast<uint8_t>(b);
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(from)),
                vb = _mm_set1_epi8(static_cast<char>(to));
  const __m128i one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
#endif
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
  for (int32_t r = 0; r < ht; ++r) {
    const uint8_t* row = rowOf<const uint8_t>(rect, r);
    int32_t c = 0;
#if defined(__x86_64__)
    if (avx2) c = byteSumsAvx2(row, wd, from, to, t);
#endif
#if defined(__SSE2__)
    __m128i n = zero, sum = zero, sq = zero;  // sq: 32-bit lanes, at most 1024 squares a row
    for (; c + 16 <= wd; c += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
      const __m128i in = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, va), v),
                                       _mm_cmpeq_epi8(_mm_min_epu8(v, vb), v));
      const __m128i m = _mm_and_si128(v, in);
      n = _mm_add_epi64(n, _mm_sad_epu8(_mm_and_si128(in, one), zero));
      sum = _mm_add_epi64(sum, _mm_sad_epu8(m, zero));
      const __m128i l = _mm_unpacklo_epi8(m, zero), h = _mm_unpackhi_epi8(m, zero);
      sq = _mm_add_epi32(sq, _mm_add_epi32(_mm_madd_epi16(l, l), _mm_madd_epi16(h, h)));
    }
    alignas(16) uint64_t n2[2], s2[2];
    alignas(16) uint32_t q4[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(n2), n);
    _mm_store_si128(reinterpret_cast<__m128i*>(s2), sum);
    _mm_store_si128(reinterpret_cast<__m128i*>(q4), sq);
    t.n += n2[0] + n2[1];
    t.s += s2[0] + s2[1];
    t.q += uint64_t{q4[0]} + q4[1] + q4[2] + q4[3];
#endif
    for (; c < wd; ++c) {
      const uint32_t v = row[c];
      if (v < from || v > to) continue;
      ++t.n;
      t.s += v;
      t.q += v * v;
    }
  }
  return t;
}

// The same passes over the histogram of an integer window: one walk of the
// pixels, then both passes over the values present.
void trimmedByHistogram(Work& w, int32_t wd, int32_t ht, bool detailed, double lo, double hi,
                        Sums& first, Sums& second) {
  const size_t bins = w.integerType == YGDA_U8 ? 256 : 65536;
  w.histogram.assign(bins, 0);
  uint32_t* h = w.histogram.data();
  const bool plain =
      !w.area.layer && !w.exclusion.layer && !w.spectralLayer && w.window->elementStride == 1;
  if (w.integerType == YGDA_U8 && plain) {
    // Without masks both passes run over the bytes themselves.
    const ByteSums a =
        byteSums(w.window.get(), wd, ht, detailed ? lo : -HUGE_VAL, detailed ? hi : HUGE_VAL);
    first.count = static_cast<int64_t>(a.n);
    first.sum = static_cast<double>(a.s);
    first.sumSq = static_cast<double>(a.q);
    if (first.count < 1) return;
    const double mean = first.sum / static_cast<double>(first.count);
    const double sd = popSd(first, mean);
    const ByteSums b = byteSums(w.window.get(), wd, ht, mean - sd, mean + sd);
    second.count = static_cast<int64_t>(b.n);
    second.sum = static_cast<double>(b.s);
    return;
  } else if (w.integerType == YGDA_U8)
    forCounted<uint8_t>(w, w.window.get(), wd, ht, [&](uint8_t v) { ++h[v]; });
  else
    forCounted<uint16_t>(w, w.window.get(), wd, ht, [&](uint16_t v) { ++h[v]; });
  for (size_t v = 0; v < bins; ++v) {
    if (!h[v]) continue;
    const double dv = static_cast<double>(v), n = h[v];
    if (detailed && outside(dv, lo, hi)) continue;
    first.count += h[v];
    first.sum += dv * n;
    first.sumSq += dv * dv * n;
  }
  if (first.count < 1) return;
  const double mean = first.sum / static_cast<double>(first.count);
  const double sd = popSd(first, mean), cl = mean - sd, ch = mean + sd;
  for (size_t v = 0; v < bins; ++v) {
    if (!h[v]) continue;
    const double dv = static_cast<double>(v);
    if (outside(dv, cl, ch)) continue;
    second.count += h[v];
    second.sum += dv * h[v];
  }
}

// The box sampled, in columns and rows of the layer: the active area's box
// (its pixel centres, as the AOI keeps it) clamped to the layer, or the
// whole layer.
bool boxOf(Yaoi_AreaOfInterest* active, const Yimg_Layer* layer, double& left, double& top,
           double& right, double& bottom) {
  left = 0;
  top = 0;
  right = layer->width;
  bottom = layer->height;
  if (!active) return true;
  if (!active->boxComputed) {
    Yirf_Rectangle* r = yaoi_FindBoundingBoxOfAoiStructure(active, nullptr, 0, 0, 0);
    if (!r) return false;
    yirf_RectangleDestroy(r);
  }
  const Yvec_Bbox& b = active->box;
  if (!std::isfinite(b.xmin) || !std::isfinite(b.xmax) || !std::isfinite(b.ymin) ||
      !std::isfinite(b.ymax))
    return false;
  left = std::max(0.0, b.xmin);
  top = std::max(0.0, b.ymin);
  right = std::min(static_cast<double>(layer->width), b.xmax);
  bottom = std::min(static_cast<double>(layer->height), b.ymax);
  return true;
}

// The steps of the meter: cancellation asked, then the running percentage
// printed.
bool meterStep(Ymet_MeterInfo* meter, double step, double& percent, sc::yerr::Slot& e) {
  if (!meter) return true;
  percent += step;
  if (userBreak(meter, kOrigin, e)) return false;
  ymet_MeterInfoPrint(meter, percent, nullptr);
  return true;
}

int32_t calcStats(Ymos_CBInfo* info, Yimg_Layer* layer, Ymos_CBStats* stats,
                  Yaoi_AreaOfInterest* active, const Ytxt_Text* spectralFile, Ymet_MeterInfo* meter,
                  sc::yerr::Slot& e) {
  // A grid of fewer than one cell would divide by zero, and a record whose
  // arrays are shorter than its grid would be written past their end.
  if (stats->size_x < 1 || stats->size_y < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid grid size %d x %d!", stats->size_x,
                  stats->size_y),
           -1;
  const int64_t cells = static_cast<int64_t>(stats->size_x) * stats->size_y;
  if (stats->t_count != cells)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid stat object!"), -1;

  double left = 0, top = 0, right = 0, bottom = 0;
  if (!boxOf(active, layer, left, top, right, bottom))
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid active area!"), -1;
  const double wd = std::trunc(right - left), hd = std::trunc(bottom - top);
  const int32_t W = wd > 0 ? static_cast<int32_t>(wd) : 0;
  const int32_t H = hd > 0 ? static_cast<int32_t>(hd) : 0;

  for (double** a : {&stats->x, &stats->y, &stats->z}) {
    if (*a) continue;
    *a = heapArray<double>(static_cast<size_t>(stats->t_count));
    if (!*a) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
  }
  if (W < 1 || H < 1) return 0;  // nothing to sample: no points

  const Axis ax = axisOf(stats->size_x, W, left), ay = axisOf(stats->size_y, H, top);
  const bool detailed = stats->detailed == 1;
  const double step =
      detailed ? 100.0 / ((H * 0.015625) * (W * 0.015625) + static_cast<double>(ax.n) * ay.n)
               : 100.0 / (static_cast<double>(ax.n) * ay.n);
  double percent = 0;

  Work w;
  w.info = info;
  w.layer = layer;
  Yerr_ErrorReport* cause = nullptr;
  w.block.reset(yimg_PixelRectCreate(kBlock, kBlock, YGDA_F64, &cause));
  if (!w.block) return e.fail(kOrigin, __LINE__, cause, u"Failed to create pixel rect!"), -1;
  w.integerType = integerTypeOf(layer, info->dodging);
  w.window.reset(
      yimg_PixelRectCreate(ax.size, ay.size, w.integerType ? w.integerType : YGDA_F64, &cause));
  if (!w.window) return e.fail(kOrigin, __LINE__, cause, u"yimg_PixelRectCreate failed"), -1;
  const int32_t mw = std::max(kBlock, ax.size), mh = std::max(kBlock, ay.size);
  for (sc::own::Rect* m : {&w.mask, &w.excluded, &w.spectral}) {
    m->reset(yimg_PixelRectCreate(mw, mh, YGDA_U8, &cause));
    if (!*m) return e.fail(kOrigin, __LINE__, cause, u"Failed to create pixel mask!"), -1;
  }

  // The area: the active area less the AOI the layer holds as its option 27
  // (the exclusion area).  Each is rasterised as a mask layer of its own and
  // the two masks are combined per pixel, which is the cut of the two areas
  // without building the cut as a region.
  if (active) {
    w.area.layer = ymos_LoadFileAoiLayer(active, &w.area.aoiFile, &w.area.rasterFile, &cause);
    if (!w.area.layer) return e.fail(kOrigin, __LINE__, cause, u"Couldn't create raster AOI!"), -1;
  }
  if (const auto* exclusion = static_cast<const Yaoi_AreaOfInterest*>(yimg_LayerAoiGet(layer))) {
    w.exclusion.layer =
        ymos_LoadFileAoiLayer(exclusion, &w.exclusion.aoiFile, &w.exclusion.rasterFile, &cause);
    if (!w.exclusion.layer)
      return e.fail(kOrigin, __LINE__, cause, u"Couldn't merge active and exclude AOIs!"), -1;
  }
  if (spectralFile) {
    w.spectralNames.reset(yimg_LayerGetNames(spectralFile, yint_GetInit(), &cause));
    if (!w.spectralNames || ystr_StringListCount(w.spectralNames.get()) < 1)
      return e.fail(kOrigin, __LINE__, cause,
                    u"Couldn't get layernames of the spectralexcludeareafile!"),
             -1;
    w.spectralLayer.reset(
        yimg_LayerOpen(ystr_StringListGet(w.spectralNames.get(), 0), yint_GetInit(), &cause, 0));
    if (!w.spectralLayer) return e.fail(kOrigin, __LINE__, cause, u"yimg_LayerOpen failed!"), -1;
  }

  // The detailed first pass: the global range [mean - sd, mean + sd] of the
  // counted pixels of the whole box, in blocks of 64 x 64.
  double lo = -HUGE_VAL, hi = HUGE_VAL;
  if (detailed) {
    const int32_t L = static_cast<int32_t>(std::trunc(left)),
                  T = static_cast<int32_t>(std::trunc(top));
    Sums g;
    for (int32_t b = 0; b < H; b += kBlock) {
      const int32_t bh = std::min(kBlock, H - b);
      for (int32_t a = 0; a < W; a += kBlock) {
        const int32_t bw = std::min(kBlock, W - a);
        if (!readWindow(w, L + a, T + b, bw, bh, w.block.get(), e)) return -1;
        forCounted(w, w.block.get(), bw, bh, [&](double v) {
          ++g.count;
          g.sum += v;
          g.sumSq += v * v;
        });
        if (!meterStep(meter, step, percent, e)) return -1;
      }
    }
    if (g.count < 1) return 0;
    const double mean = g.sum / static_cast<double>(g.count), sd = popSd(g, mean);
    lo = mean - sd;
    hi = mean + sd;
  }

  // The cells: a two-pass trimmed mean of each window.
  int32_t k = 0;
  for (int32_t j = 0; j < ay.n; ++j) {
    const int32_t r = ay.first + j * ay.spacing;
    for (int32_t i = 0; i < ax.n; ++i) {
      const int32_t c = ax.first + i * ax.spacing;
      if (!readWindow(w, c, r, ax.size, ay.size, w.window.get(), e)) return -1;
      Sums first, second;
      if (w.integerType)
        trimmedByHistogram(w, ax.size, ay.size, detailed, lo, hi, first, second);
      else
        trimmed(w, ax.size, ay.size, detailed, lo, hi, first, second);
      if (first.count < 1) continue;
      if (second.count < 1) continue;
      stats->x[k] = c + (ax.size - 1) * 0.5;
      stats->y[k] = r + (ay.size - 1) * 0.5;
      stats->z[k] = second.sum / static_cast<double>(second.count);
      ++k;
      if (!meterStep(meter, step, percent, e)) return -1;
    }
  }
  stats->npts = k;
  return 0;
}

}  // namespace
}  // namespace sc::rad

int32_t ymos_CalcStats(Ymos_CBInfo* info, Yimg_Layer* layer, Ymos_CBStats* stats,
                       Yaoi_AreaOfInterest* activeArea, const Ytxt_Text* spectralExcludeFile,
                       Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info || !layer || !stats)
    return e.fail(sc::rad::kOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  // Nothing is fitted to partial statistics: no points after any failure.
  stats->npts = 0;
  const int32_t rc = sc::yerr::guard(sc::rad::kOrigin, e, -1, [&] {
    return sc::rad::calcStats(info, layer, stats, activeArea, spectralExcludeFile, meter, e);
  });
  if (rc != 0) stats->npts = 0;
  return rc;
}
