// Grid and image statistics of a dodging target: the grid of cells over the
// target's active area, each band read cell by cell and sampled every
// xSkipStep-th column of every ySkipStep-th row.  Only the sampled rows of a
// cell are read (sc::yimg::readRows), the masks' as the pixels'.
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "aoi_masks_internal.hpp"
#include "dodging_internal.hpp"
#include "radiometry_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "sc_owners.hpp"
#include "yimg.hpp"
#include "yirf.h"

namespace sc::rad {

GridShape gridShape(int32_t width, int32_t height, int32_t n) {
  const double ratio = static_cast<double>(width) / static_cast<double>(height);
  // The stretched counts are limited to the box in doubles, so that a large
  // n cannot overflow before the division.
  double nx = n, ny = n;
  if (ratio >= 1.2)
    nx = std::trunc(n * ratio);
  else if (ratio < 0.8)
    ny = std::trunc(n / ratio);
  auto even = [](double count, int32_t side) {
    int32_t c = static_cast<int32_t>(std::min(count, static_cast<double>(side)));
    c = side / (side / c);
    return std::max(c, 1);
  };
  GridShape g{};
  g.nx = even(nx, width);
  g.ny = even(ny, height);
  g.tileWidth = width / g.nx;
  g.tileHeight = height / g.ny;
  return g;
}

bool userBreak(Ymet_MeterInfo* meter, const char16_t* origin, sc::yerr::Slot& e) {
  sc::yerr::Owned cause;
  int32_t cancel = ymet_MeterCancelQuery(nullptr, &cause);
  if (cancel != 1) cancel = ymet_MeterCancelQuery(meter, &cause);
  if (cancel != 1) return false;
  e.fail(origin, __LINE__, cause.release(), u"User break!");
  return true;
}

namespace {

constexpr const char16_t* kOrigin = u"ymos_IDTargetComputeStats";

// A value of the box converted to a pixel index, when it is one.
bool toIndex(double v, int32_t& out) {
  if (!std::isfinite(v) || v < -1073741824.0 || v > 1073741824.0) return false;
  out = static_cast<int32_t>(std::trunc(v));
  return true;
}

// The pixel type a cell is read in: small unsigned types as u8, u16 as is,
// everything else as f64.
int32_t cellPixelType(int32_t layerType) {
  if (layerType >= YGDA_U1 && layerType <= YGDA_U8) return YGDA_U8;
  if (layerType == YGDA_U16) return YGDA_U16;
  return YGDA_F64;
}

// Running sums of one cell or band.
struct Sums {
  int64_t count = 0;
  double sum = 0, sumSq = 0;
  void add(double v) {
    ++count;
    sum += v;
    sumSq += v * v;
  }
};

// The sample standard deviation of n values; a variance made negative by
// rounding counts as 0.
double sampleStd(const Sums& s, double n) {
  if (n <= 1) return 0;
  const double var = (s.sumSq - s.sum * s.sum / n) / (n - 1);
  return var > 0 ? std::sqrt(var) : 0.0;
}

// The sum and the sum of squares of the bytes of a row whose mask byte is
// 0xff (the sampled columns), read sixteen at a time: the masked bytes are
// summed by psadbw and squared and summed in pairs by pmaddwd.  Exact, like
// every sum of these integers.
struct ByteSums {
  uint64_t sum = 0, sumSq = 0;
};
#if defined(__x86_64__)
// The same 32 bytes at a time with AVX2, on processors that have it (chosen
// once at run time); the bytes done.
__attribute__((target("avx2"))) int32_t maskedByteSumsAvx2(const uint8_t* row, const uint8_t* mask,
                                                           int32_t n, ByteSums& r) {
  const __m256i zero = _mm256_setzero_si256();
  int32_t c = 0;
  while (c + 32 <= n) {
    __m256i sums = zero, squares = zero;
    for (int chunk = 0; chunk < 2048 && c + 32 <= n; ++chunk, c += 32) {
      const __m256i v =
          _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + c)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + c)));
      sums = _mm256_add_epi64(sums, _mm256_sad_epu8(v, zero));
      const __m256i lo = _mm256_unpacklo_epi8(v, zero), hi = _mm256_unpackhi_epi8(v, zero);
      squares = _mm256_add_epi32(
          squares, _mm256_add_epi32(_mm256_madd_epi16(lo, lo), _mm256_madd_epi16(hi, hi)));
    }
    alignas(32) uint64_t s4[4];
    alignas(32) uint32_t q8[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(s4), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(q8), squares);
    r.sum += s4[0] + s4[1] + s4[2] + s4[3];
    for (uint32_t q : q8) r.sumSq += q;
  }
  return c;
}
#endif

ByteSums maskedByteSums(const uint8_t* row, const uint8_t* mask, int32_t n) {
  ByteSums r;
  int32_t c = 0;
#if defined(__x86_64__)
  if (haveAvx2Fma()) c = maskedByteSumsAvx2(row, mask, n, r);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (c + 16 <= n) {
    // 32-bit lanes of squares: at most 4096 chunks of 2 * 255^2 each.
    __m128i sums = zero, squares = zero;
    for (int chunk = 0; chunk < 4096 && c + 16 <= n; ++chunk, c += 16) {
      const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + c)));
      sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
      const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
      squares =
          _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    alignas(16) uint64_t s2[2];
    alignas(16) uint32_t q4[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(s2), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(q4), squares);
    r.sum += s2[0] + s2[1];
    r.sumSq += uint64_t{q4[0]} + q4[1] + q4[2] + q4[3];
  }
#endif
  for (; c < n; ++c) {
    const uint32_t v = row[c] & mask[c];
    r.sum += v;
    r.sumSq += v * v;
  }
  return r;
}

// What one computation holds while it runs.  The rectangles hold the
// sampled rows of a cell, row k being the cell's row k * ySkipStep.
struct Work {
  Ymos_IDInfo* info = nullptr;
  Yimg_LayerStack* stack = nullptr;
  int32_t tw = 0, th = 0;
  int32_t rows = 0;  // the sampled rows of a cell
  sc::own::Rect pixels, exclusion, spectral, active;
  MaskLayer exclusionLayer, activeLayer;
  sc::own::Names spectralNames;
  sc::own::Layer spectralLayer;
  int64_t valid = 0;  // counted pixels of all bands
  // For byte cells: 0xff at the sampled columns of a row, 0 elsewhere.
  std::vector<uint8_t> sampleMask;
};

// Samples one cell of band b at (x, y) into its cell and band sums.
template <typename T>
void sampleCell(Work& w, int32_t b, Sums& cell) {
  const Ymos_IDInfo* info = w.info;
  const bool haveActive = w.activeLayer.layer != nullptr;
  const bool haveExclusion = w.exclusionLayer.layer != nullptr;
  const bool haveSpectral = w.spectralLayer != nullptr;
  Sums band;
  const bool plain = !haveActive && !haveExclusion && !haveSpectral;
  if (plain) {
    // Every sample counts for both: one pass, and for the integer types
    // integer sums (exact, as the sums of doubles are for these values, and
    // without the latency of a chain of floating-point additions).
    using Acc = std::conditional_t<std::is_integral_v<T>, uint64_t, double>;
    Acc sum = 0, sumSq = 0;
    int64_t count = 0;
    const int32_t xs = info->xSkipStep;
    const int32_t perRow = (w.tw + xs - 1) / xs;
    for (int32_t k = 0; k < w.rows; ++k) {
      const T* row = rowOf<const T>(w.pixels.get(), k);
      if constexpr (std::is_same_v<T, uint8_t>) {
        if (!w.sampleMask.empty()) {
          const ByteSums bs = maskedByteSums(row, w.sampleMask.data(), w.tw);
          sum += bs.sum;
          sumSq += bs.sumSq;
          count += perRow;
          continue;
        }
      }
      for (int32_t c = 0; c < w.tw; c += xs) {
        const Acc v = static_cast<Acc>(row[c]);
        sum += v;
        sumSq += v * v;
      }
      count += perRow;
    }
    cell = {count, static_cast<double>(sum), static_cast<double>(sumSq)};
    band = cell;
  }
  for (int32_t k = 0; !plain && k < w.rows; ++k) {
    const T* row = rowOf<const T>(w.pixels.get(), k);
    const uint8_t* act = haveActive ? rowOf<const uint8_t>(w.active.get(), k) : nullptr;
    const uint8_t* exc = haveExclusion ? rowOf<const uint8_t>(w.exclusion.get(), k) : nullptr;
    const uint8_t* spe = haveSpectral ? rowOf<const uint8_t>(w.spectral.get(), k) : nullptr;
    for (int32_t c = 0; c < w.tw; c += info->xSkipStep) {
      if (act && !act[c]) continue;
      const double v = static_cast<double>(row[c]);
      cell.add(v);
      if ((exc && exc[c]) || (spe && spe[c])) continue;
      band.add(v);
    }
  }
  info->bandSum[b] += band.sum;
  info->bandSumSq[b] += band.sumSq;
  w.valid += band.count;
}

bool readMask(Yimg_Layer* layer, int32_t x, int32_t y, Work& w, Yimg_PixelRect* mask,
              sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  if (sc::yimg::readRows(layer, x, y, w.tw, w.th, w.info->ySkipStep, mask, &cause)) return true;
  e.fail(kOrigin, __LINE__, cause, u"Couldn't render exclusion mask!");
  return false;
}

// Samples every cell of every band.
bool sampleBands(Work& w, Ymet_MeterInfo* meter, sc::yerr::Slot& e) {
  Ymos_IDInfo* info = w.info;
  const double step =
      100.0 / (static_cast<double>(info->layer_count) * info->numTilesY * info->numTilesX);
  double percent = 0;
  for (int32_t b = 0; b < info->layer_count; ++b) {
    if (meter) {
      sc::own::Heap<Ytxt_Text> task(
          ystr_Sprintf(nullptr, u"Calculating stats for layer %d of the image %s", nullptr, b + 1,
                       info->imageName ? info->imageName : u""));
      ymet_MeterInfoChangeTaskName(meter, task.get(), nullptr);
    }
    Yimg_Layer* layer = w.stack->layers[b];
    int32_t k = 0;
    for (int32_t j = 0; j < info->numTilesY; ++j) {
      for (int32_t i = 0; i < info->numTilesX; ++i, ++k) {
        const int32_t x = info->activeXInit + i * w.tw, y = info->activeYInit + j * w.th;
        Yerr_ErrorReport* cause = nullptr;
        if (!sc::yimg::readRows(layer, x, y, w.tw, w.th, info->ySkipStep, w.pixels.get(), &cause))
          return e.fail(kOrigin, __LINE__, cause, u"Error reading layer!"), false;
        if (w.exclusionLayer.layer &&
            !readMask(w.exclusionLayer.layer, x, y, w, w.exclusion.get(), e))
          return false;
        if (w.activeLayer.layer && !readMask(w.activeLayer.layer, x, y, w, w.active.get(), e))
          return false;
        if (w.spectralLayer && !readMask(w.spectralLayer.get(), x, y, w, w.spectral.get(), e))
          return false;
        Sums cell;
        switch (w.pixels->pixelType) {
          case YGDA_U8:
            sampleCell<uint8_t>(w, b, cell);
            break;
          case YGDA_U16:
            sampleCell<uint16_t>(w, b, cell);
            break;
          default:
            sampleCell<double>(w, b, cell);
            break;
        }
        if (cell.count >= 1) {
          const double c = static_cast<double>(cell.count);
          info->meanGrid[b][k] = cell.sum / c;
          info->stdGrid[b][k] = sampleStd(cell, c);
          info->gridStatus[k] = 1;
        } else {
          info->gridStatus[k] = 0;
        }
        if (meter) {
          percent += step;
          if (userBreak(meter, kOrigin, e)) return false;
          ymet_MeterInfoPrint(meter, percent, nullptr);
        }
      }
    }
  }
  return true;
}

// The box of the active area in columns and rows (D14: the AOI's box of
// pixel centres, computed from its vertices when it has none yet).
bool activeBox(Yaoi_AreaOfInterest* aoi, Yvec_Bbox& box) {
  if (!aoi->boxComputed) {
    Yirf_Rectangle* r = yaoi_FindBoundingBoxOfAoiStructure(aoi, nullptr, 0, 0, 0);
    if (!r) return false;
    yirf_RectangleDestroy(r);
  }
  box = aoi->box;
  return true;
}

int32_t computeStats(Ymos_IDTarget* target, sc::yerr::Slot& e) {
  Ymos_IDInfo* info = ymos_IDTargetGetIDInfo(target, e);
  if (!info) return e.fail(kOrigin, __LINE__, e.take(), u"Invalid object!"), -1;
  if (info->stats_valid == 1) return 0;
  Yimg_LayerStack* stack = target->layerStack;
  if (!stack || stack->count < 1 || !stack->layers || !stack->layers[0])
    return e.fail(kOrigin, __LINE__, nullptr, u"Layer not opened!"), -1;
  // Refused before anything divides by them.
  if (info->numTilesShorterSide < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid grid size %d!", info->numTilesShorterSide),
           -1;
  if (info->xSkipStep < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid skip factor X %d!", info->xSkipStep), -1;
  if (info->ySkipStep < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid skip factor Y %d!", info->ySkipStep), -1;
  if (info->layer_count < 1 || info->layer_count > stack->count)
    return e.fail(kOrigin, __LINE__, nullptr, u"The image has %d layers, the dodging info %d!",
                  stack->count, info->layer_count),
           -1;
  Yimg_Layer* first = stack->layers[0];

  // The box: the active area's, or without one the whole image.
  int32_t x0 = 0, y0 = 0, width = first->width, height = first->height;
  if (target->activeArea) {
    Yvec_Bbox box{};
    double w = 0, h = 0;
    if (activeBox(target->activeArea, box)) {
      w = std::trunc(box.xmax - box.xmin + 1.0);
      h = std::trunc(box.ymax - box.ymin + 1.0);
    }
    if (!(w >= 1 && h >= 1) || !toIndex(box.xmin, x0) || !toIndex(box.ymin, y0) ||
        !toIndex(w, width) || !toIndex(h, height))
      width = height = 0;
  }
  info->layerwidth = first->width;
  info->layerheight = first->height;
  if (width < 1 || height < 1)
    return e.fail(kOrigin, __LINE__, nullptr,
                  u"The tile size is too small. Please reduce the number of grids"),
           -1;
  info->activeXInit = x0;
  info->activeYInit = y0;
  info->activeWidth = width;
  info->activeHeight = height;
  const GridShape g = gridShape(width, height, info->numTilesShorterSide);
  info->numTilesX = g.nx;
  info->numTilesY = g.ny;
  info->tilesizeX = g.tileWidth;
  info->tilesizeY = g.tileHeight;

  Work w;
  w.info = info;
  w.stack = stack;
  w.tw = g.tileWidth;
  w.th = g.tileHeight;
  w.rows = static_cast<int32_t>((int64_t{w.th} + info->ySkipStep - 1) / info->ySkipStep);
  if (cellPixelType(first->pixelType) == YGDA_U8) {
    w.sampleMask.assign(static_cast<size_t>(w.tw), 0);
    for (int32_t c = 0; c < w.tw; c += info->xSkipStep) w.sampleMask[static_cast<size_t>(c)] = 0xff;
  }
  Yerr_ErrorReport* cause = nullptr;
  w.pixels.reset(yimg_PixelRectCreate(w.tw, w.rows, cellPixelType(first->pixelType), &cause));
  if (!w.pixels) return e.fail(kOrigin, __LINE__, cause, u"yimg_PixelRectCreate failed"), -1;
  for (sc::own::Rect* m : {&w.exclusion, &w.spectral, &w.active}) {
    m->reset(yimg_PixelRectCreate(w.tw, w.rows, YGDA_U8, &cause));
    if (!*m) return e.fail(kOrigin, __LINE__, cause, u"Failed to create pixel mask!"), -1;
  }

  if (target->exclusionArea) {
    w.exclusionLayer.layer =
        ymos_LoadAoiLayer(first, target->exclusionArea, &w.exclusionLayer.aoiFile,
                          &w.exclusionLayer.rasterFile, nullptr, &cause);
    if (!w.exclusionLayer.layer)
      return e.fail(kOrigin, __LINE__, cause, u"Couldn't create raster AOI!"), -1;
  }
  if (target->spectralExcludeFile) {
    w.spectralNames.reset(
        yimg_LayerGetNames(target->spectralExcludeFile, target->initData, &cause));
    if (!w.spectralNames || ystr_StringListCount(w.spectralNames.get()) < 1)
      return e.fail(kOrigin, __LINE__, cause,
                    u"Couldn't get layernames of the spectralexcludeareafile!"),
             -1;
    w.spectralLayer.reset(
        yimg_LayerOpen(ystr_StringListGet(w.spectralNames.get(), 0), target->initData, &cause, 0));
    if (!w.spectralLayer) return e.fail(kOrigin, __LINE__, cause, u"yimg_LayerOpen failed!"), -1;
  }
  if (target->activeArea) {
    w.activeLayer.layer = ymos_LoadFileAoiLayer(target->activeArea, &w.activeLayer.aoiFile,
                                                &w.activeLayer.rasterFile, &cause);
    if (!w.activeLayer.layer)
      return e.fail(kOrigin, __LINE__, cause, u"Couldn't create raster AOI!"), -1;
  }

  if (ymos_AllocGridStats(info) != 0 || ymos_AllocTargetParams(info) != 0)
    return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
  info->validPixelCount = 0;
  if (!sampleBands(w, target->meter, e)) return -1;

  // The image statistics over the counted pixels (the same pixels in every
  // band).  The count is kept in 64 bits and stored saturated.
  info->validPixelCount =
      static_cast<int32_t>(std::min<int64_t>(w.valid, std::numeric_limits<int32_t>::max()));
  const int64_t n = w.valid / info->layer_count;
  if (n == 0)
    return e.fail(kOrigin, __LINE__, nullptr,
                  u"Failed to compute the correction parameters since there are no valid "
                  u"pixels.!"),
           -1;
  const double dn = static_cast<double>(n);
  for (int32_t b = 0; b < info->layer_count; ++b) {
    info->mean[b] = info->bandSum[b] / dn;
    info->std[b] = sampleStd({n, info->bandSum[b], info->bandSumSq[b]}, dn);
  }
  info->stats_valid = 1;
  return 0;
}

}  // namespace
}  // namespace sc::rad

extern "C" {

int32_t ymos_IDTargetComputeStats(Ymos_IDTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(sc::rad::kOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  return sc::yerr::guard(sc::rad::kOrigin, e, -1, [&] { return sc::rad::computeStats(target, e); });
}

}  // extern "C"
