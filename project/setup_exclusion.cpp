// The exclusion raster of an image: a temporary one-layer u1 file marking
// the pixels whose values fall into one of the image's exclusion ranges
// (every band within the range's bounds), so that the mosaic can leave them
// out.  The ranges are laid out by their own band count; an image whose
// layer count differs cannot be tested against them and gets no raster.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "project_internal.hpp"
#include "radiometry_internal.hpp"
#include "ymso_setup.h"

namespace {

const char16_t* const kOrigin = u"ymso_CreateExcludeAreaFile";

// The georeference of the image's first layer onto the new one; reports
// are dropped (a raster without it still marks the right pixels).
void copyGeoreference(Yimg_Layer* from, Yimg_Layer* to) {
  sc::own::Projection proj(yimg_LayerMapProjectionRead(from, nullptr));
  if (proj)
    if (const Yprj_ProParameters* pp = yprj_MapProjectionCSRGet(proj.get(), u"Yprj_ProParameters"))
      yimg_ProParametersWrite(to, pp, nullptr);
  Yprj_MapInfo* mi = nullptr;
  Ytxt_Text* units = nullptr;
  Yxfr_XForm* xf = nullptr;
  yimg_LayerMapInformationRead(from, &mi, &units, &xf, nullptr);
  if (mi && units && xf)
    yimg_LayerMapInformationWrite(to, mi, units, xf, nullptr);
  else if (mi)
    yimg_MapInfoWrite(to, mi, nullptr);
  yprj_MapInfoFree(mi);
  ymsc_HeapFree(units);
  yxfr_XFormFree(&xf, nullptr);
}

// Table, class names and colour table of the two classes.
bool describe(Yimg_Layer* out, const double (&color)[3], sc::yerr::Slot& e) {
  sc::yerr::Owned cause;
  if (yimg_TableCreate(out, u"Descriptor_Table", 2, &cause) != 0)
    return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_TableCreate failed!"), false;
  sc::own::Names names(ystr_StringListCreate(0));
  if (!names || ystr_StringListAppend(names.get(), u"Background") != 0 ||
      ystr_StringListAppend(names.get(), u"Excluded") != 0)
    return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  if (yimg_ClassNamesWrite(out, names.get(), &cause) != 0)
    return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_ClassNamesWrite failed!"), false;
  Ysta_ColorTable* ct = ysta_ColorTableCreate(2, &cause);
  if (!ct) return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_ColorTableWrite failed"), false;
  for (int c = 0; c < 3; ++c) {
    ct->channels[c][0] = 0.0;
    ct->channels[c][1] = color[c];
  }
  const bool written = yimg_ColorTableWrite(out, ct, &cause) == 0;
  if (!written) e.fail(kOrigin, __LINE__, cause.release(), u"yimg_ColorTableWrite failed");
  if (ysta_ColorTableDelete(ct, nullptr) != 0 && written)
    return e.fail(kOrigin, __LINE__, nullptr, u"ysta_ColorTableDelete failed"), false;
  return written;
}

// The marks of one row of w pixels: 1 where some range holds the pixel in
// every one of the b bands (NaN is outside every range).  bounds holds
// (lo, hi) of range k, band i at k * b + i.  With SSE2 pixels go in pairs,
// their comparisons combined as all-ones masks in registers; the
// pixel left over, and every pixel elsewhere, goes alone.
struct Bounds {
  double lo, hi;
};

bool inside(const double* const* band, int32_t b, const Bounds* bounds, int32_t ranges, int32_t c) {
  for (int32_t k = 0; k < ranges; ++k) {
    bool in = true;
    for (int32_t i = 0; i < b && in; ++i) {
      const double v = band[i][c];
      in = bounds[k * b + i].lo <= v && v <= bounds[k * b + i].hi;
    }
    if (in) return true;
  }
  return false;
}

#if defined(__x86_64__)
// The same with AVX2, eight pixels at a time as two vectors of four, for a
// band count known when compiled, on processors that have it (chosen at run
// time); the number of pixels done (a multiple of eight).
template <int B>
__attribute__((target("avx2"))) int32_t markRowAvx2(const double* const* band, const Bounds* bounds,
                                                    int32_t ranges, int32_t w, uint8_t* out,
                                                    ptrdiff_t stride) {
  int32_t c = 0;
  for (; c + 8 <= w; c += 8) {
    __m256d xa[B], xb[B];
    for (int32_t i = 0; i < B; ++i) {
      xa[i] = _mm256_loadu_pd(band[i] + c);
      xb[i] = _mm256_loadu_pd(band[i] + c + 4);
    }
    __m256d hitA = _mm256_setzero_pd(), hitB = hitA;
    for (int32_t k = 0; k < ranges; ++k) {
      __m256d inA = _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), inB = inA;
      for (int32_t i = 0; i < B; ++i) {
        const Bounds& r = bounds[k * B + i];
        const __m256d lo = _mm256_set1_pd(r.lo), hi = _mm256_set1_pd(r.hi);
        inA = _mm256_and_pd(inA, _mm256_and_pd(_mm256_cmp_pd(lo, xa[i], _CMP_LE_OS),
                                               _mm256_cmp_pd(xa[i], hi, _CMP_LE_OS)));
        inB = _mm256_and_pd(inB, _mm256_and_pd(_mm256_cmp_pd(lo, xb[i], _CMP_LE_OS),
                                               _mm256_cmp_pd(xb[i], hi, _CMP_LE_OS)));
      }
      hitA = _mm256_or_pd(hitA, inA);
      hitB = _mm256_or_pd(hitB, inB);
    }
    const int bits = _mm256_movemask_pd(hitA) | _mm256_movemask_pd(hitB) << 4;
    for (int j = 0; j < 8; ++j) out[(c + j) * stride] = static_cast<uint8_t>((bits >> j) & 1);
  }
  return c;
}
#endif

// B > 0: the band count known when compiled (the common one, three, and
// one), so that the band loop unrolls; B = 0: b bands.  Four pixels go at a
// time as two pairs, each bound loaded once for both.
template <int B>
void markRow(const double* const* band, int32_t b, const Bounds* bounds, int32_t ranges, int32_t w,
             uint8_t* out, ptrdiff_t stride) {
  const int32_t bands = B > 0 ? B : b;
  int32_t c = 0;
#if defined(__x86_64__)
  if constexpr (B > 0)
    if (sc::rad::haveAvx2Fma()) c = markRowAvx2<B>(band, bounds, ranges, w, out, stride);
#endif
#if defined(__SSE2__)
  for (; c + 4 <= w; c += 4) {
    __m128d hitA = _mm_setzero_pd(), hitB = _mm_setzero_pd();
    for (int32_t k = 0; k < ranges; ++k) {
      __m128d inA = _mm_castsi128_pd(_mm_set1_epi32(-1)), inB = inA;
      for (int32_t i = 0; i < bands; ++i) {
        const __m128d a = _mm_loadu_pd(band[i] + c), bb = _mm_loadu_pd(band[i] + c + 2);
        const Bounds& r = bounds[k * bands + i];
        const __m128d lo = _mm_set1_pd(r.lo), hi = _mm_set1_pd(r.hi);
        inA = _mm_and_pd(inA, _mm_and_pd(_mm_cmple_pd(lo, a), _mm_cmple_pd(a, hi)));
        inB = _mm_and_pd(inB, _mm_and_pd(_mm_cmple_pd(lo, bb), _mm_cmple_pd(bb, hi)));
      }
      hitA = _mm_or_pd(hitA, inA);
      hitB = _mm_or_pd(hitB, inB);
    }
    const int bits = _mm_movemask_pd(hitA) | _mm_movemask_pd(hitB) << 2;
    for (int j = 0; j < 4; ++j) out[(c + j) * stride] = static_cast<uint8_t>((bits >> j) & 1);
  }
#endif
  for (; c < w; ++c) out[c * stride] = inside(band, bands, bounds, ranges, c) ? 1 : 0;
}

void markRow(const double* const* band, int32_t b, const Bounds* bounds, int32_t ranges, int32_t w,
             uint8_t* out, ptrdiff_t stride) {
  switch (b) {
    case 1:
      return markRow<1>(band, b, bounds, ranges, w, out, stride);
    case 3:
      return markRow<3>(band, b, bounds, ranges, w, out, stride);
    default:
      return markRow<0>(band, b, bounds, ranges, w, out, stride);
  }
}

// Walks the image block by block, rows of blocks outermost, marking the
// pixels that fall into a range (markRow).
bool mark(Yimg_LayerStack* in, Yimg_Layer* out, const Ymso_SpectralExcludeArea* x,
          Ymet_MeterInfo* meter, sc::yerr::Slot& e) {
  Yimg_Layer* first = in->layers[0];
  const int32_t bw = first->blockWidth > 0 ? first->blockWidth : 64;
  const int32_t bh = first->blockHeight > 0 ? first->blockHeight : 64;
  const int32_t b = in->count;
  sc::yerr::Owned cause;
  sc::own::RectStack rects(yimg_PixelRectStackCreate(b, bw, bh, YGDA_F64, &cause));
  if (!rects)
    return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_PixelRectStackCreate failed!"), false;
  sc::own::Rect mask(yimg_PixelRectCreate(bw, bh, YGDA_U1, &cause));
  if (!mask)
    return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_PixelRectCreate failed!"), false;
  const int32_t across = (first->width + bw - 1) / bw, down = (first->height + bh - 1) / bh;
  const double step = 50.0 / (static_cast<double>(across) * down);
  std::vector<const double*> band(static_cast<size_t>(b));
  // The bounds side by side, range-major as the ranges hold them.
  std::vector<Bounds> bounds(static_cast<size_t>(x->rangeCount) * static_cast<size_t>(b));
  for (size_t k = 0; k < bounds.size(); ++k) bounds[k] = {x->minpixelvalue[k], x->maxpixelvalue[k]};
  for (int32_t by = 0; by < down; ++by)
    for (int32_t bx = 0; bx < across; ++bx) {
      const int32_t col = bx * bw, row = by * bh;
      const int32_t w = std::min(bw, first->width - col), h = std::min(bh, first->height - row);
      if (yimg_LayerStackRead(in, col, row, w, h, rects.get(), &cause) != 0)
        return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_LayerStackRead failed!"), false;
      for (int32_t r = 0; r < h; ++r) {
        for (int32_t i = 0; i < b; ++i) {
          const Yimg_PixelRect* p = rects->rects[i];
          band[static_cast<size_t>(i)] =
              reinterpret_cast<const double*>(static_cast<const char*>(p->data) + r * p->rowStride);
        }
        markRow(band.data(), b, bounds.data(), x->rangeCount, w,
                static_cast<uint8_t*>(mask->data) + r * mask->rowStride, mask->elementStride);
      }
      if (yimg_LayerWrite(out, col, row, w, h, mask.get(), &cause) != 0)
        return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_LayerWrite failed!"), false;
      if (ymet_MeterCancelQuery(nullptr, nullptr))
        return e.fail(kOrigin, __LINE__, nullptr, u"Process interrupted"), false;
      if (meter) ymet_MeterInfoPrint(meter, ymet_MeterInfoGetPercent(meter) + step, nullptr);
    }
  return true;
}

// Makes the raster at the temporary name; false with a report, the files
// of a failed attempt being the caller's to remove.
bool build(Ymso_Image* im, const Ytxt_Text* tempName, Ymet_MeterInfo* meter, sc::yerr::Slot& e,
           Yint_InitData* init) {
  const Ymso_SpectralExcludeArea* x = im->spectralExcludeArea;
  sc::yerr::Owned cause;
  sc::own::Names names(yimg_LayerGetNames(im->imagename, init, &cause));
  if (!names || ystr_StringListCount(names.get()) < 1)
    return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_LayerGetNames failed!"), false;
  sc::own::Stack in(yimg_LayerStackOpen(names.get(), init, &cause, 0));
  if (!in || in->count < 1)
    return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_LayerStackOpen failed!"), false;
  if (x->rangeCount > 0 && (x->bandCount != in->count || !x->minpixelvalue || !x->maxpixelvalue))
    return e.fail(kOrigin, __LINE__, nullptr,
                  u"The exclusion ranges of image %s hold %d bands; the image has %d",
                  im->imagename, x->bandCount, in->count),
           false;
  Yimg_LayerNameParts* parts = yimg_LayerNameParse(tempName, &cause);
  if (!parts)
    return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_LayerNameParse failed!"), false;
  sc::own::Heap<Ytxt_Text> layerName(yimg_LayerNameCreate(parts->fileName, u"Layer_1", &cause));
  yimg_LayerNamePartsFree(parts);
  if (!layerName)
    return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_LayerNameCreate failed!"), false;
  sc::own::Names outNames(ystr_StringListCreate(0));
  if (!outNames || ystr_StringListAppend(outNames.get(), layerName.get()) != 0)
    return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  Yimg_Layer* first = in->layers[0];
  sc::own::Stack out(yimg_LayerStackCreate(outNames.get(), YIMG_LAYER_THEMATIC, YGDA_U1,
                                           first->width, first->height, init, &cause,
                                           YIMG_OPT_COMPUTE_STATS, 0));
  if (!out || out->count < 1)
    return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_LayerCreate failed!"), false;
  copyGeoreference(first, out->layers[0]);
  if (!describe(out->layers[0], x->color, e)) return false;
  if (!mark(in.get(), out->layers[0], x, meter, e)) return false;
  if (meter) yimg_LayerStackChangeOptions(out.get(), nullptr, YIMG_OPT_METER, meter, 0);
  if (yimg_LayerStackClose(out.release(), &cause) != 0)
    return e.fail(kOrigin, __LINE__, cause.release(), u"yimg_LayerStackClose failed!"), false;
  return true;
}

}  // namespace

extern "C" {

void ymso_CreateExcludeAreaFile(Ymso_Image* image, Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, [&] {
    if (!image || !image->spectralExcludeArea ||
        !image->spectralExcludeArea->bSpectralExcludeArea || image->excludeAreaFile)
      return;
    sc::own::Meter meter(
        ymet_MeterInfoCreate(nullptr, u"Creating Exclude Area file", nullptr, nullptr));
    if (meter) {
      sc::own::Heap<Ytxt_Text> task(
          ystr_Sprintf(nullptr, u"Creating pixel-value-based excluded area file for image %s",
                       nullptr, image->imagename));
      if (task) ymet_MeterInfoChangeTaskName(meter.get(), task.get(), nullptr);
      if (ymet_MeterInfoPrint(meter.get(), 0, nullptr) != 0)
        return e.fail(kOrigin, __LINE__, nullptr, u"ymet_MeterInfoPrint failed!");
    }
    sc::yerr::Owned cause;
    sc::own::Heap<Ytxt_Text> temp(
        yfio_TempNameInTmpdir(u"brenn_qtx_vistra_mosaic_likearea_", &cause));
    if (!temp) return e.fail(kOrigin, __LINE__, cause.release(), u"No temporary file name");
    if (!build(image, temp.get(), meter.get(), e, init)) {
      // Nothing half-made is left behind.
      yimg_FileDestroy(temp.get(), nullptr);
      yfio_FileUnlink(temp.get(), nullptr);
      return;
    }
    image->excludeAreaFile = temp.release();
  });
}

}  // extern "C"
