// Dynamic range adjustment of pixel rectangles.  A rectangle is cut into
// pieces, one per grid cell it meets; the grids are interpolated only at
// the four corners of each piece, and inside a piece the local mean, the new
// mean and both gains are stepped linearly in the rectangle's own pixel
// indices (bilinearly between the corners).  Each pixel then gets the Wallis
// transfer t = nm + (v - m) * g (g the lower gain below the local mean, the
// upper one above), clamped to the grey limits.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "dodging_internal.hpp"
#include "radiometry_internal.hpp"
#include "sc_owners.hpp"

namespace sc::rad {

bool gridNodes(const Ymos_IDInfo* info, int64_t row, int64_t column, CornerValues* out) {
  const int64_t ax = info->activeXInit, ay = info->activeYInit;
  const int64_t tx = info->tilesizeX, ty = info->tilesizeY;
  row = std::clamp<int64_t>(row, ay, ay + std::max(info->activeHeight, 1) - 1);
  column = std::clamp<int64_t>(column, ax, ax + std::max(info->activeWidth, 1) - 1);
  // Cell centres lie at the active area's start + i * size + size / 2.
  const double fx = static_cast<double>(column - tx / 2 - ax) / static_cast<double>(tx);
  const double fy = static_cast<double>(row - ty / 2 - ay) / static_cast<double>(ty);
  const double fix = std::floor(fx), fiy = std::floor(fy);
  const double wx = fx - fix, wy = fy - fiy;
  const int64_t ix = static_cast<int64_t>(fix), iy = static_cast<int64_t>(fiy);
  const int64_t n = info->numTilesX, m = info->numTilesY;
  const int64_t base = iy * n + ix;
  int64_t tl = base, tr = base + 1, bl = base + n, br = base + n + 1;
  // The edge rules, in order: outside the first or last centre the cells
  // beside the position stand for the missing ones.
  if (iy < 0) tl = base + n, tr = base + n + 1;
  if (iy >= m - 1) bl = tl, br = tr;
  if (iy > m - 1) tl -= n, tr -= n, bl -= n, br -= n;
  if (ix < 0) tl += 1, bl += 1;
  if (ix >= n - 1) tr = tl, br = bl;
  if (ix > n - 1) tl -= 1, tr -= 1, bl -= 1, br -= 1;
  const int64_t cells = n * m;
  for (int64_t c : {tl, tr, bl, br})
    if (c < 0 || c >= cells) return false;
  const uint32_t* st = info->gridStatus;
  if (!st[tl] && !st[tr] && !st[bl] && !st[br]) return false;
  // A cell without values takes the one beside it, then the one above or
  // below.
  if (st[tl] && !st[tr]) tr = tl;
  if (st[tr] && !st[tl]) tl = tr;
  if (st[bl] && !st[br]) br = bl;
  if (st[br] && !st[bl]) bl = br;
  const bool top = st[tl] || st[tr], bottom = st[bl] || st[br];
  if (top && !bottom) bl = tl, br = tr;
  if (bottom && !top) tl = bl, tr = br;
  auto at = [&](const double* g) {
    const double t = g[tl] + (g[tr] - g[tl]) * wx;
    const double b = g[bl] + (g[br] - g[bl]) * wx;
    return t + (b - t) * wy;
  };
  for (int32_t b = 0; b < info->layer_count; ++b) {
    out[b].mean = at(info->meanGrid[b]);
    out[b].std = at(info->stdGrid[b]);
    out[b].newMean = at(info->newMeanGrid[b]);
    out[b].botGain = at(info->botGainGrid[b]);
    out[b].topGain = at(info->topGainGrid[b]);
  }
  return true;
}

double greyStep(double v, int32_t pixelType, bool up) {
  const double toward = up ? HUGE_VAL : -HUGE_VAL;
  double next;
  if (pixelType == YGDA_F32) {
    // The next f32: a limit written back into an f32 image stays off the
    // value it was moved from.
    const float f = static_cast<float>(v);
    next = std::nextafter(f, static_cast<float>(toward));
    if (up ? next <= v : next >= v) next = std::nextafter(next, toward);
  } else if (pixelType == YGDA_F64) {
    next = std::nextafter(v, toward);
  } else {
    next = up ? v + 1.0 : v - 1.0;
  }
  // A step too small to change v (a huge integer limit) takes the next
  // double, so that every step moves.
  if (next == v) next = std::nextafter(v, toward);
  return next;
}

namespace {

constexpr const char16_t* kOrigin = u"applyDRAInternal";

// Moves the first band's grey limits off the ignore values (the minimum up,
// the maximum down).  Each step moves the limit strictly, so the walk ends
// after at most as many steps as there are ignore values.
void walkGreyLimits(Ymos_IDInfo* info, const IgnoreList& ignore) {
  if (ignore.empty()) return;
  const int32_t type = info->draParams ? info->draParams->pixelType : YGDA_F64;
  for (int guard = 0; guard < 1 << 20 && ignore.contains(info->minGrey[0]); ++guard)
    info->minGrey[0] = greyStep(info->minGrey[0], type, true);
  for (int guard = 0; guard < 1 << 20 && ignore.contains(info->maxGrey[0]); ++guard)
    info->maxGrey[0] = greyStep(info->maxGrey[0], type, false);
}

// The index in the rectangle of image position p along one axis: the
// nearer of the two coordinates around it (ties to the right), else 0
// before the first and last (or last + 1 for an end) after them.
int32_t indexOf(const double* coords, int64_t stride, int32_t n, double p, bool end) {
  for (int32_t i = 0; i + 1 < n; ++i) {
    const double a = coords[i * stride], b = coords[(i + 1) * stride];
    if (a <= p && p <= b) return b - p <= p - a ? i + 1 : i;
  }
  if (n > 0 && p < coords[0]) return 0;
  return end ? n : n - 1;
}

// One call's pixels and geometry.
struct Job {
  Ymos_IDInfo* info;
  int32_t w, h;
  int64_t x0, y0;
  const double* xs = nullptr;  // transformed coordinates (row 0 x, row 1 y), or null
  const double* ys = nullptr;
  std::vector<Yimg_PixelRect*> in, out;  // in[k] / out[k]; together: in by band
  std::vector<int32_t> bands;            // band of out[k]
  bool together = false;
  bool inputIsOutput = true;
  const Yimg_PixelRect* nullMask = nullptr;
  const Yimg_PixelRect* areaMask = nullptr;
  std::vector<double> ramp;  // 0, 1, ..., w - 1
};

// One quantity over a piece: its values at the left and right edges of the
// first row and their steps from row to row (the divisions made once per
// piece, not per row).
struct Bilinear {
  double a, leftStep, b, rightStep;
  Bilinear() = default;
  Bilinear(double A, double B, double C, double D, double rows)
      : a(A), leftStep((C - A) / rows), b(B), rightStep((D - B) / rows) {}
};

// The transfer of one band stepped across a piece of rows x cols pixels.
struct BandPiece {
  Bilinear mean, newMean, bot, top;
  double perColumn;  // 1 / cols
};
BandPiece pieceOf(const CornerValues& A, const CornerValues& B, const CornerValues& C,
                  const CornerValues& D, double rows, double cols) {
  return {{A.mean, B.mean, C.mean, D.mean, rows},
          {A.newMean, B.newMean, C.newMean, D.newMean, rows},
          {A.botGain, B.botGain, C.botGain, D.botGain, rows},
          {A.topGain, B.topGain, C.topGain, D.topGain, rows},
          1.0 / cols};
}

// The values of a row: start and column step of each quantity.
struct RowTerms {
  double m, sm, nm, snm, gl, sgl, gu, sgu;
};
inline RowTerms rowTerms(const BandPiece& p, double rr) {
  auto one = [&](const Bilinear& q, double& v, double& s) {
    v = q.a + rr * q.leftStep;
    s = (q.b + rr * q.rightStep - v) * p.perColumn;
  };
  RowTerms t{};
  one(p.mean, t.m, t.sm);
  one(p.newMean, t.nm, t.snm);
  one(p.bot, t.gl, t.sgl);
  one(p.top, t.gu, t.sgu);
  return t;
}

inline double clampGrey(double t, double lo, double hi) {
  t = t < lo ? lo : t;
  return t > hi ? hi : t;
}

// The transfer of n packed pixels of one row of a piece; ramp holds 0, 1,
// 2, ... as doubles, so that every pixel's values come from its index alone.
// Two pixels at a time in vectors of two doubles, the choice of gain made by
// a mask instead of a branch (which half the pixels would mispredict).
typedef double Pair __attribute__((vector_size(16)));
typedef int64_t PairMask __attribute__((vector_size(16)));

void transferRow(double* __restrict px, const double* __restrict ramp, int32_t n, const RowTerms& t,
                 double lo, double hi) {
  const Pair m0 = {t.m, t.m}, sm = {t.sm, t.sm}, nm0 = {t.nm, t.nm}, snm = {t.snm, t.snm};
  const Pair gl0 = {t.gl, t.gl}, sgl = {t.sgl, t.sgl}, gu0 = {t.gu, t.gu}, sgu = {t.sgu, t.sgu};
  const Pair vlo = {lo, lo}, vhi = {hi, hi};
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    Pair cc, v;
    std::memcpy(&cc, ramp + i, sizeof cc);
    std::memcpy(&v, px + i, sizeof v);
    const Pair m = m0 + cc * sm, nm = nm0 + cc * snm;
    const Pair gl = gl0 + cc * sgl, gu = gu0 + cc * sgu;
    const PairMask below = v < m;
    const Pair g = reinterpret_cast<Pair>((below & reinterpret_cast<PairMask>(gl)) |
                                          (~below & reinterpret_cast<PairMask>(gu)));
    Pair x = nm + (v - m) * g;
    const PairMask under = x<vlo, over = x> vhi;
    x = reinterpret_cast<Pair>((under & reinterpret_cast<PairMask>(vlo)) |
                               (~under & reinterpret_cast<PairMask>(x)));
    x = reinterpret_cast<Pair>((over & reinterpret_cast<PairMask>(vhi)) |
                               (~over & reinterpret_cast<PairMask>(x)));
    std::memcpy(px + i, &x, sizeof x);
  }
  for (; i < n; ++i) {
    const double cc = ramp[i];
    const double m = t.m + cc * t.sm, nm = t.nm + cc * t.snm;
    const double v = px[i];
    const double g = v < m ? t.gl + cc * t.sgl : t.gu + cc * t.sgu;
    px[i] = clampGrey(nm + (v - m) * g, lo, hi);
  }
}

#if defined(__x86_64__)
// A whole piece of packed rows four pixels at a time with AVX2 and fused
// multiply-adds, on processors that have them (chosen once at run time): the
// row terms are made here too, so that a row costs no call of its own.
__attribute__((target("avx2,fma"))) void transferPieceAvx2(char* first, std::ptrdiff_t stride,
                                                           int32_t rows, int32_t n,
                                                           const double* ramp, const BandPiece& p,
                                                           double lo, double hi) {
  const __m256d vlo = _mm256_set1_pd(lo), vhi = _mm256_set1_pd(hi);
  for (int32_t r = 0; r < rows; ++r) {
    double* px = reinterpret_cast<double*>(first + r * stride);
    const RowTerms t = rowTerms(p, r);
    const __m256d m0 = _mm256_set1_pd(t.m), sm = _mm256_set1_pd(t.sm);
    const __m256d nm0 = _mm256_set1_pd(t.nm), snm = _mm256_set1_pd(t.snm);
    const __m256d gl0 = _mm256_set1_pd(t.gl), sgl = _mm256_set1_pd(t.sgl);
    const __m256d gu0 = _mm256_set1_pd(t.gu), sgu = _mm256_set1_pd(t.sgu);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m256d cc = _mm256_loadu_pd(ramp + i), v = _mm256_loadu_pd(px + i);
      const __m256d m = _mm256_fmadd_pd(cc, sm, m0), nm = _mm256_fmadd_pd(cc, snm, nm0);
      const __m256d gl = _mm256_fmadd_pd(cc, sgl, gl0), gu = _mm256_fmadd_pd(cc, sgu, gu0);
      const __m256d g = _mm256_blendv_pd(gu, gl, _mm256_cmp_pd(v, m, _CMP_LT_OQ));
      __m256d x = _mm256_fmadd_pd(_mm256_sub_pd(v, m), g, nm);
      // max and min return their second operand when one is NaN, so a NaN
      // pixel stays NaN, as with the comparisons of the scalar clamp.
      x = _mm256_min_pd(vhi, _mm256_max_pd(vlo, x));
      _mm256_storeu_pd(px + i, x);
    }
    for (; i < n; ++i) {
      const double cc = ramp[i];
      const double m = t.m + cc * t.sm, nm = t.nm + cc * t.snm;
      const double v = px[i];
      const double g = v < m ? t.gl + cc * t.sgl : t.gu + cc * t.sgu;
      px[i] = clampGrey(nm + (v - m) * g, lo, hi);
    }
  }
}
#endif

// The transfer of a piece of packed rows (first: its first pixel).
void transferPiece(char* first, std::ptrdiff_t stride, int32_t rows, int32_t n, const double* ramp,
                   const BandPiece& p, double lo, double hi) {
#if defined(__x86_64__)
  if (haveAvx2Fma()) return transferPieceAvx2(first, stride, rows, n, ramp, p, lo, hi);
#endif
  for (int32_t r = 0; r < rows; ++r)
    transferRow(reinterpret_cast<double*>(first + r * stride), ramp, n, rowTerms(p, r), lo, hi);
}

// Whether the masks let pixel (r, c) of the rectangle be worked on.
inline bool workOn(const Job& j, const uint8_t* nullRow, const uint8_t* areaRow, int32_t c) {
  if (nullRow && at(nullRow, j.nullMask, c)) return false;
  if (areaRow && !at(areaRow, j.areaMask, c)) return false;
  return true;
}

void applyCell(Job& j, int32_t bc0, int32_t bc1, int32_t br0, int32_t br1,
               const std::vector<BandPiece>& piece) {
  Ymos_IDInfo* info = j.info;
  const bool masked = j.nullMask || j.areaMask;
  if (j.together) {
    // Every band moves by the amount the bands' average moves under the
    // first band's transfer, within the first band's grey limits.
    const double lo = info->minGrey[0], hi = info->maxGrey[0];
    const int32_t nb = info->layer_count;
    for (int32_t r = br0; r < br1; ++r) {
      const uint8_t* nullRow = j.nullMask ? rowOf<const uint8_t>(j.nullMask, r) : nullptr;
      const uint8_t* areaRow = j.areaMask ? rowOf<const uint8_t>(j.areaMask, r) : nullptr;
      const RowTerms t = rowTerms(piece[0], r - br0);
      for (int32_t c = bc0; c < bc1; ++c) {
        if (masked && !workOn(j, nullRow, areaRow, c)) continue;
        const double cc = c - bc0;
        const double m = t.m + cc * t.sm, nm = t.nm + cc * t.snm;
        double a = 0;
        for (int32_t b = 0; b < nb; ++b) a += at(rowOf<const double>(j.in[b], r), j.in[b], c);
        a /= nb;
        const double g = a < m ? t.gl + cc * t.sgl : t.gu + cc * t.sgu;
        const double shift = clampGrey(nm + (a - m) * g, lo, hi) - a;
        for (size_t k = 0; k < j.out.size(); ++k) {
          const int32_t b = j.inputIsOutput ? static_cast<int32_t>(k) : j.bands[k];
          const double v = at(rowOf<const double>(j.in[b], r), j.in[b], c);
          at(rowOf<double>(j.out[k], r), j.out[k], c) = clampGrey(v + shift, lo, hi);
        }
      }
    }
    return;
  }
  // Bands apart, band by band, each in place.
  for (size_t k = 0; k < j.out.size(); ++k) {
    const int32_t b = j.bands[k];
    const BandPiece& p = piece[static_cast<size_t>(b)];
    const double lo = info->minGrey[b], hi = info->maxGrey[b];
    const Yimg_PixelRect* rect = j.out[k];
    if (!masked && rect->elementStride == static_cast<int32_t>(sizeof(double))) {
      // The common case, packed rows without masks.
      transferPiece(reinterpret_cast<char*>(rowOf<double>(rect, br0) + bc0), rect->rowStride,
                    br1 - br0, bc1 - bc0, j.ramp.data(), p, lo, hi);
      continue;
    }
    for (int32_t r = br0; r < br1; ++r) {
      const RowTerms t = rowTerms(p, r - br0);
      double* row = rowOf<double>(rect, r);
      const uint8_t* nullRow = j.nullMask ? rowOf<const uint8_t>(j.nullMask, r) : nullptr;
      const uint8_t* areaRow = j.areaMask ? rowOf<const uint8_t>(j.areaMask, r) : nullptr;
      for (int32_t c = bc0; c < bc1; ++c) {
        if (masked && !workOn(j, nullRow, areaRow, c)) continue;
        const double cc = c - bc0;
        const double m = t.m + cc * t.sm, nm = t.nm + cc * t.snm;
        double& px = at(row, rect, c);
        const double g = px < m ? t.gl + cc * t.sgl : t.gu + cc * t.sgu;
        px = clampGrey(nm + (px - m) * g, lo, hi);
      }
    }
  }
}

// A piece left uncorrected: when the input is not the caller's data its
// pixels are copied into the output as they are.
void copyCell(Job& j, int32_t bc0, int32_t bc1, int32_t br0, int32_t br1) {
  if (j.inputIsOutput) return;
  for (size_t k = 0; k < j.out.size(); ++k) {
    const Yimg_PixelRect* src = j.in[static_cast<size_t>(j.bands[k])];
    for (int32_t r = br0; r < br1; ++r)
      for (int32_t c = bc0; c < bc1; ++c)
        at(rowOf<double>(j.out[k], r), j.out[k], c) = at(rowOf<const double>(src, r), src, c);
  }
}

// The rectangle's index of image column (x) or row (y) p.
int32_t pieceIndex(const Job& j, bool column, int64_t p, bool end) {
  if (column) {
    if (!j.xs) return static_cast<int32_t>(std::clamp<int64_t>(p - j.x0, 0, j.w));
    return indexOf(j.xs, 1, j.w, static_cast<double>(p), end);
  }
  if (!j.ys) return static_cast<int32_t>(std::clamp<int64_t>(p - j.y0, 0, j.h));
  return indexOf(j.ys, j.w, j.h, static_cast<double>(p), end);
}

// Opens the image again and reads the rectangle of every band, for bands
// dodged together from an incomplete stack.
bool readAllBands(Job& j, bool useTransform, sc::own::Stack& stack,
                  sc::own::Owner<Yimg_PixelRectStack, yimg_PixelRectStackDelete>& rects,
                  sc::yerr::Slot& e) {
  Ymos_IDInfo* info = j.info;
  if (!info->fileName)
    return e.fail(kOrigin, __LINE__, nullptr, u"The dodging info names no image file!"), false;
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Names names(yimg_LayerGetNames(info->fileName, yint_GetInit(), &cause));
  if (!names || ystr_StringListCount(names.get()) < info->layer_count)
    return e.fail(kOrigin, __LINE__, cause, u"Couldn't reopen file %s!", info->fileName), false;
  const bool resample = useTransform && info->xform;
  const Ytxt_Text* method = info->resamplingMethod ? info->resamplingMethod : u"Nearest Neighbor";
  stack.reset(resample
                  ? yimg_LayerStackOpen(names.get(), yint_GetInit(), &cause, YIMG_OPT_PYRAMIDS,
                                        YIMG_OPT_RESAMPLE, info->xform, method, 0)
                  : yimg_LayerStackOpen(names.get(), yint_GetInit(), &cause, YIMG_OPT_PYRAMIDS, 0));
  if (!stack)
    return e.fail(kOrigin, __LINE__, cause, u"Couldn't reopen file %s!", info->fileName), false;
  rects.reset(yimg_PixelRectStackCreate(info->layer_count, j.w, j.h, YGDA_F64, &cause));
  if (!rects) return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), false;
  // Only the first layer_count layers are read.
  const int32_t keep = stack->count;
  stack->count = info->layer_count;
  const int32_t status =
      yimg_LayerStackRead(stack.get(), static_cast<int32_t>(j.x0), static_cast<int32_t>(j.y0), j.w,
                          j.h, rects.get(), &cause);
  stack->count = keep;
  if (status != 0)
    return e.fail(kOrigin, __LINE__, cause, u"Couldn't read file %s!", info->fileName), false;
  j.in.assign(rects->rects, rects->rects + info->layer_count);
  j.inputIsOutput = false;
  return true;
}

}  // namespace

int32_t applyDRAInternal(Ymos_IDInfo* info, int64_t x0, int64_t y0, int32_t w, int32_t h,
                         Yimg_PixelRect* const* rects, const int32_t* bands, int32_t count,
                         bool oneRect, bool useTransform, const Yimg_PixelRect* nullMask,
                         const Yimg_PixelRect* areaMask, sc::yerr::Slot& e) {
  if (!info || !rects || !bands || count < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  if (info->correctionParam_valid != 1 || info->layer_count < 1 || !hasGrids(info) ||
      info->tilesizeX < 1 || info->tilesizeY < 1 || info->numTilesX < 1 || info->numTilesY < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"Dodging correction params not set!"), -1;
  if (w < 1 || h < 1) return 0;
  // Positions and pixel counts the platform's reads and coordinate blocks
  // can hold.
  if (static_cast<int64_t>(w) * h > INT32_MAX || x0 < INT32_MIN || x0 > INT32_MAX ||
      y0 < INT32_MIN || y0 > INT32_MAX)
    return e.fail(kOrigin, __LINE__, nullptr, u"Wrong data!"), -1;
  for (int32_t k = 0; k < count; ++k) {
    if (!isF64Rect(rects[k], w, h)) return e.fail(kOrigin, __LINE__, nullptr, u"Wrong data!"), -1;
    if (bands[k] < 0 || bands[k] >= info->layer_count)
      return e.fail(kOrigin, __LINE__, nullptr, u"Invalid band %d!", bands[k]), -1;
  }
  for (const Yimg_PixelRect* m : {nullMask, areaMask})
    if (m && !isByteRect(m, w, h)) return e.fail(kOrigin, __LINE__, nullptr, u"Wrong mask!"), -1;

  Job j{};
  j.info = info;
  j.w = w;
  j.h = h;
  j.x0 = x0;
  j.y0 = y0;
  j.nullMask = nullMask;
  j.areaMask = areaMask;
  j.out.assign(rects, rects + count);
  j.in = j.out;
  j.bands.assign(bands, bands + count);
  j.ramp.resize(static_cast<size_t>(w));
  for (int32_t i = 0; i < w; ++i) j.ramp[static_cast<size_t>(i)] = i;
  const int64_t W = info->layerwidth, H = info->layerheight;

  // The coordinate block, carried into the image by the transform.
  int64_t xmin = x0, xmax = x0 + w - 1, ymin = y0, ymax = y0 + h - 1;
  sc::own::Data coords;
  if (useTransform && info->xform) {
    Yerr_ErrorReport* cause = nullptr;
    const int32_t n = w * h;
    coords.reset(ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, &cause));
    if (!coords) return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), -1;
    double* xs = static_cast<double*>(coords->data);
    double* ys = xs + n;
    for (int32_t r = 0, i = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c, ++i) {
        xs[i] = static_cast<double>(x0 + c);
        ys[i] = static_cast<double>(y0 + r);
      }
    if (yxfr_Transform(info->xform, coords.get(), coords.get(), &cause) != 0)
      return e.fail(kOrigin, __LINE__, cause, u"Couldn't transform the rectangle!"), -1;
    j.xs = xs;
    j.ys = ys;
    // The bounds over the first and last row and column.
    double x1 = HUGE_VAL, x2 = -HUGE_VAL, y1 = HUGE_VAL, y2 = -HUGE_VAL;
    auto take = [&](int32_t r, int32_t c) {
      const int32_t i = r * w + c;
      x1 = std::min(x1, xs[i]), x2 = std::max(x2, xs[i]);
      y1 = std::min(y1, ys[i]), y2 = std::max(y2, ys[i]);
    };
    for (int32_t c = 0; c < w; ++c) take(0, c), take(h - 1, c);
    for (int32_t r = 0; r < h; ++r) take(r, 0), take(r, w - 1);
    if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) || !std::isfinite(y2))
      return 0;  // the rectangle does not reach the image
    auto toInt = [](double v) {
      return static_cast<int64_t>(std::trunc(std::clamp(v, -4e18, 4e18)));
    };
    xmin = toInt(x1), xmax = toInt(x2), ymin = toInt(y1), ymax = toInt(y2);
  }
  if (ymax < 0 || xmax < 0 || ymin > H - 1 || xmin > W - 1) return 0;
  ymin = std::clamp<int64_t>(ymin, 0, H - 1), ymax = std::clamp<int64_t>(ymax, 0, H - 1);
  xmin = std::clamp<int64_t>(xmin, 0, W - 1), xmax = std::clamp<int64_t>(xmax, 0, W - 1);

  // Bands together need every band of each pixel: an incomplete stack, or one
  // holding a band twice, is completed by reading the image again.
  j.together = info->band_independent == 0 && info->layer_count >= 2;
  sc::own::Stack again;
  sc::own::Owner<Yimg_PixelRectStack, yimg_PixelRectStackDelete> againRects;
  if (j.together) {
    bool complete = !oneRect && count == info->layer_count;
    std::vector<bool> seen(static_cast<size_t>(info->layer_count), false);
    for (int32_t k = 0; complete && k < count; ++k) {
      complete = !seen[static_cast<size_t>(bands[k])];
      seen[static_cast<size_t>(bands[k])] = true;
    }
    if (!complete && !readAllBands(j, useTransform, again, againRects, e)) return -1;
  }

  walkGreyLimits(info, IgnoreList(info->ignore));

  // The cells the rectangle meets; the row and column -1 and those past the
  // grid stand for the parts outside it, which take the edge cells' values.
  const int64_t ax = info->activeXInit, ay = info->activeYInit;
  const int64_t tx = info->tilesizeX, ty = info->tilesizeY;
  const int64_t firstRow = ymin < ay ? -1 : (ymin - ay) / ty;
  const int64_t endRow = std::max(firstRow + 1, (ymax - ay + ty) / ty);
  const int64_t firstCol = xmin < ax ? -1 : (xmin - ax) / tx;
  const int64_t endCol = std::max(firstCol + 1, (xmax - ax + tx) / tx);
  const size_t nb = static_cast<size_t>(info->layer_count);
  std::vector<CornerValues> A(nb), B(nb), C(nb), D(nb);
  std::vector<BandPiece> piece(nb);
  for (int64_t jr = firstRow; jr < endRow; ++jr) {
    // The piece of cell row -1 runs from the rectangle's top to the grid, so
    // that rows far above the active area are dodged with the edge values.
    const int64_t r0 = jr < 0 ? ymin : std::clamp(ay + jr * ty, ymin, ymax);
    const int64_t r1 = std::clamp(ay + (jr + 1) * ty, ymin, ymax + 1);
    for (int64_t ic = firstCol; ic < endCol; ++ic) {
      const int64_t c0 = ic < 0 ? xmin : std::clamp(ax + ic * tx, xmin, xmax);
      const int64_t c1 = std::clamp(ax + (ic + 1) * tx, xmin, xmax + 1);
      if (r1 <= r0 || c1 <= c0) continue;
      const int32_t bc0 = pieceIndex(j, true, c0, false), bc1 = pieceIndex(j, true, c1, true);
      const int32_t br0 = pieceIndex(j, false, r0, false), br1 = pieceIndex(j, false, r1, true);
      if (bc1 <= bc0 || br1 <= br0) continue;
      const bool corners =
          gridNodes(info, r0, c0, A.data()) &&
          (gridNodes(info, r0, c1, B.data()) || gridNodes(info, r0, c1 - 1, B.data())) &&
          (gridNodes(info, r1, c0, C.data()) || gridNodes(info, r1 - 1, c0, C.data())) &&
          (gridNodes(info, r1, c1, D.data()) || gridNodes(info, r1 - 1, c1 - 1, D.data()));
      if (!corners) {
        copyCell(j, bc0, bc1, br0, br1);
        continue;
      }
      for (size_t b = 0; b < nb; ++b)
        piece[b] = pieceOf(A[b], B[b], C[b], D[b], br1 - br0, bc1 - bc0);
      applyCell(j, bc0, bc1, br0, br1, piece);
    }
  }
  return 0;
}

}  // namespace sc::rad
