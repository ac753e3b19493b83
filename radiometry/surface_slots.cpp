// The table slots of the four surface models: the appliers of a rectangle
// (slots 4 to 6), of a whole layer (slot 3), and the "-cbparams" value
// writer and reader (slots 7 and 8), each written once over the model.
// Slots 1 and 2 hand over to the surface fits.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <memory>
#include <vector>

#include "dodging_internal.hpp"
#include "pixel_types.hpp"
#include "radiometry_internal.hpp"
#include "sc_owners.hpp"
#include "surface_fit.hpp"
#include "surface_models.hpp"
#include "yimg.hpp"
#include "ymsx.h"
#include "ypxm.h"

namespace sc::rad {
namespace {

// Which pixels a rectangle applier skips.
enum class Skip { Ignore, OutsideMask, InMask };

// S added to n packed pixels of a row at the columns' x; with AVX2 and FMA
// where the processor has them (chosen once at run time).
template <typename S>
void addRowPlain(double* __restrict row, const double* __restrict x, int32_t n, const S& surface,
                 double rowTerm) {
  for (int32_t c = 0; c < n; ++c) row[c] += surface.at(x[c], rowTerm);
}
#if defined(__x86_64__)
template <typename S>
__attribute__((target("avx2,fma"))) void addRowAvx2(double* __restrict row,
                                                    const double* __restrict x, int32_t n,
                                                    const S& surface, double rowTerm) {
  for (int32_t c = 0; c < n; ++c) row[c] += surface.at(x[c], rowTerm);
}
#endif
template <typename S>
void addRow(double* row, const double* x, int32_t n, const S& surface, double rowTerm) {
#if defined(__x86_64__)
  if (haveAvx2Fma()) return addRowAvx2(row, x, n, surface, rowTerm);
#endif
  addRowPlain(row, x, n, surface, rowTerm);
}

// The same sum for the whole-layer applier (slot 3), whose pixels have
// always had every operation of the formula rounded on its own: AVX2 only
// widens the vectors (without FMA nothing can be fused), so both forms give
// the values of the pixel-by-pixel loop on every processor.
#if defined(__x86_64__)
template <typename S>
__attribute__((target("avx2"))) void addRowUnfusedAvx2(double* __restrict row,
                                                       const double* __restrict x, int32_t n,
                                                       const S& surface, double rowTerm) {
  for (int32_t c = 0; c < n; ++c) row[c] += surface.at(x[c], rowTerm);
}
#endif
template <typename S>
void addRowUnfused(double* row, const double* x, int32_t n, const S& surface, double rowTerm) {
#if defined(__x86_64__)
  if (haveAvx2Fma()) return addRowUnfusedAvx2(row, x, n, surface, rowTerm);
#endif
  addRowPlain(row, x, n, surface, rowTerm);
}

// A row of bytes balanced into bytes in one pass, for the whole-layer
// applier: each pixel becomes a double, gets the surface and is rounded
// into a byte by the conversion rule (sc::pxm), the operations of the
// general form (convert, add, convert) without its passes over memory.  The
// surface comes from its column terms (made once per block) and the row
// term, with the operations of the model's value at a point.  Into bytes
// the rule's NaN and saturation are one maximum with 0 (which gives 0 for
// NaN and for -0) and one minimum with 255, then the rounding of roundFour.
#if defined(__x86_64__)
template <typename S>
__attribute__((target("avx2"))) void balanceByteRowAvx2(const uint8_t* __restrict src,
                                                        const double* __restrict columns, int32_t n,
                                                        const S& surface, double rowTerm,
                                                        uint8_t* __restrict out) {
  const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255.0);
  const sc::pxm::Doubles half = {sc::pxm::kBelowHalf, sc::pxm::kBelowHalf, sc::pxm::kBelowHalf,
                                 sc::pxm::kBelowHalf};
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    sc::pxm::Ints q[4];
    // Sixteen bytes widened four at a time (zero-extended, then converted
    // exactly into doubles).
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i four[4] = {bytes, _mm_srli_si128(bytes, 4), _mm_srli_si128(bytes, 8),
                             _mm_srli_si128(bytes, 12)};
    for (int k = 0; k < 4; ++k) {
      sc::pxm::Doubles column;
      std::memcpy(&column, columns + i + 4 * k, sizeof column);
      sc::pxm::Doubles v =
          reinterpret_cast<sc::pxm::Doubles>(_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(four[k])));
      surface.addFromColumn(v, column, rowTerm);
      const sc::pxm::Doubles c = reinterpret_cast<sc::pxm::Doubles>(
          _mm256_min_pd(_mm256_max_pd(reinterpret_cast<__m256d>(v), zero), top));
      q[k] = __builtin_convertvector(c + half, sc::pxm::Ints);
    }
    sc::pxm::storeSixteen<YGDA_U8>(q, reinterpret_cast<char*>(out + i));
  }
  for (; i < n; ++i)
    out[i] = sc::pxm::fromDouble<YGDA_U8>(static_cast<double>(src[i]) +
                                          surface.fromColumn(columns[i], rowTerm));
}
#endif

// Adds S to the pixels of the rectangle that the rule does not skip.
// Without coordinates the row term is computed once per row and x = x0 + c;
// with coordinates pair k belongs to pixel k in row-major order (and the
// pair index advances also for pixels that are skipped).
template <typename S, Skip rule>
void applyRect(Yimg_PixelRect* rect, uint32_t x0, uint32_t y0, int32_t width, int32_t height,
               const double* params, const Ygda_BaseData* coords, const Ygda_BaseData* ignoreData,
               const Yimg_PixelRect* mask) {
  if (!params || !isF64Rect(rect, width, height) || width < 1 || height < 1) return;
  const int64_t n = static_cast<int64_t>(width) * height;
  const double* xs = nullptr;
  const double* ys = nullptr;
  if (coords) {
    if (coords->pixelType != YGDA_F64 || coords->rows < 2 || coords->columns < n || !coords->data)
      return;
    xs = static_cast<const double*>(coords->data);
    ys =
        reinterpret_cast<const double*>(static_cast<const char*>(coords->data) + coords->rowStride);
  }
  if (mask && !isByteRect(mask, width, height)) mask = nullptr;
  const S surface(params);
  const IgnoreList ignore(rule == Skip::OutsideMask ? nullptr : ignoreData);
  const bool testIgnore = !ignore.empty();
  const bool packed = rect->elementStride == static_cast<int32_t>(sizeof(double));
  // The columns' x, x0 + c: integer sums, exact in doubles.
  std::vector<double> xs0(static_cast<size_t>(width));
  for (int32_t c = 0; c < width; ++c)
    xs0[static_cast<size_t>(c)] = static_cast<double>(uint64_t{x0} + uint64_t(c));
  for (int32_t r = 0; r < height; ++r) {
    double* row = rowOf<double>(rect, r);
    const uint8_t* m = mask ? rowOf<const uint8_t>(mask, r) : nullptr;
    auto skip = [&](int32_t c, double v) {
      if (rule == Skip::OutsideMask) return m && at(m, mask, c) != 0;
      if (rule == Skip::InMask && m && at(m, mask, c) == 0) return true;
      return testIgnore && ignore.contains(v);
    };
    if (xs) {
      const int64_t k0 = static_cast<int64_t>(r) * width;
      for (int32_t c = 0; c < width; ++c) {
        double& v = at(row, rect, c);
        if (!skip(c, v)) v += surface(xs[k0 + c], ys[k0 + c]);
      }
      continue;
    }
    const double rowTerm = surface.rowTerm(static_cast<double>(uint64_t{y0} + uint64_t(r)));
    if (packed && rule == Skip::OutsideMask && !m) {
      // Nothing to skip: a plain loop the compiler can vectorise.
      addRow(row, xs0.data(), width, surface, rowTerm);
      continue;
    }
    for (int32_t c = 0; c < width; ++c) {
      double& v = at(row, rect, c);
      if (!skip(c, v)) v += surface.at(xs0[static_cast<size_t>(c)], rowTerm);
    }
  }
}

template <typename S>
void applyBuffer(Yimg_PixelRect* rect, uint32_t x0, uint32_t y0, int32_t w, int32_t h,
                 const double* p, const Ygda_BaseData* coords, const Ygda_BaseData* ignore) {
  applyRect<S, Skip::Ignore>(rect, x0, y0, w, h, p, coords, ignore, nullptr);
}
template <typename S>
void applyOutsideMask(Yimg_PixelRect* rect, uint32_t x0, uint32_t y0, int32_t w, int32_t h,
                      const double* p, const Ygda_BaseData* coords, const Yimg_PixelRect* mask) {
  applyRect<S, Skip::OutsideMask>(rect, x0, y0, w, h, p, coords, nullptr, mask);
}
template <typename S>
void applyInMask(Yimg_PixelRect* rect, uint32_t x0, uint32_t y0, int32_t w, int32_t h,
                 const double* p, const Ygda_BaseData* coords, const Ygda_BaseData* ignore,
                 const Yimg_PixelRect* mask) {
  applyRect<S, Skip::InMask>(rect, x0, y0, w, h, p, coords, ignore, mask);
}

// What differs between the models in their reports and records.
template <typename S>
struct Words;
template <>
struct Words<Parabolic> {
  static constexpr int32_t method = YMOS_SURFACE_PARABOLIC;
  static constexpr const char16_t* apply = u"ymos_ApplyParamsParabolic";
  static constexpr const char16_t* rectFailure = u"Failed to create a pixel rect!";
  static constexpr const char16_t* load = u"ymos_LoadASCIIParabolic";
  static constexpr const char16_t* first = u"Expected offset after parabolic!";
};
template <>
struct Words<Exponential> {
  static constexpr int32_t method = YMOS_SURFACE_EXPONENTIAL;
  static constexpr const char16_t* apply = u"ymos_ApplyParamsExponential";
  static constexpr const char16_t* rectFailure = u"Failed to create pixel rect!";
  static constexpr const char16_t* load = u"ymos_LoadASCIIExponential";
  static constexpr const char16_t* first = u"Expected offset after exponential!";
};
template <>
struct Words<Linear> {
  static constexpr int32_t method = YMOS_SURFACE_LINEAR;
  static constexpr const char16_t* apply = u"ymos_ApplyParamsLinear";
  static constexpr const char16_t* rectFailure = u"Failed to create a pixel rect!";
  static constexpr const char16_t* load = u"ymos_LoadASCIILinear";
  static constexpr const char16_t* first = u"Expected offset after linear!";
};
template <>
struct Words<Conic> {
  static constexpr int32_t method = YMOS_SURFACE_CONIC;
  static constexpr const char16_t* apply = u"ymos_ApplyParamsConic";
  static constexpr const char16_t* rectFailure = u"Failed to create a pixel rect!";
  static constexpr const char16_t* load = u"ymos_LoadASCIIConic";
  static constexpr const char16_t* first = u"Expected offset after conic!";
};

// The record's values of a model: their places in the parameter block, in
// the order they are written, with the message of each missing value.
struct RecordValue {
  int index;
  const char16_t* message;  // null: the model's first message
};
constexpr RecordValue kCentred[] = {{2, nullptr},
                                    {3, u"Expected scale after offset!"},
                                    {0, u"Expected center x after scale!"},
                                    {1, u"Expected center y after center x!"},
                                    {4, u"Expected axis ratio after center y!"}};
constexpr RecordValue kExponential[] = {{2, nullptr},
                                        {3, u"Expected scale after offset!"},
                                        {0, u"Expected center x after scale!"},
                                        {1, u"Expected center y after center x!"},
                                        {6, u"Expected axis ratio after center y!"},
                                        {4, u"Expected constant after axis ratio!"}};
constexpr RecordValue kLinear[] = {
    {0, nullptr}, {1, u"Expected scale x after offset!"}, {2, u"Expected scale y after scale x!"}};

template <typename S>
struct Values {
  static constexpr const RecordValue* begin() { return kCentred; }
  static constexpr const RecordValue* end() { return kCentred + 5; }
};
template <>
struct Values<Exponential> {
  static constexpr const RecordValue* begin() { return kExponential; }
  static constexpr const RecordValue* end() { return kExponential + 6; }
};
template <>
struct Values<Linear> {
  static constexpr const RecordValue* begin() { return kLinear; }
  static constexpr const RecordValue* end() { return kLinear + 3; }
};

// Slot 7: the values in record order, each as " %.16g"; mean is not
// written.  The conic writer serves the parabolic model too.
template <typename S>
int32_t saveASCII(Yfio_File* file, const double* params, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!file || !params) return e.fail(u"ymos_SaveASCII", __LINE__, nullptr, u"Invalid object!"), -1;
  for (const RecordValue& v : Values<S>())
    if (yfio_Fprintf(file, u" %.16g", params[v.index]) < 0)
      return e.fail(u"ymos_SaveASCII", __LINE__, nullptr, u"Unable to write output file!"), -1;
  return 0;
}

// Slot 8: one token per value, each stored as soon as it is parsed; a token
// with characters left after the number (or one that is not finite) stops
// the reader with that value's message.
template <typename S>
int32_t loadASCII(Yfio_File* file, int32_t* argIndex, int32_t argCount, Ytxt_Text* const* argv,
                  double* params, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = Words<S>::load;
  if (!params || (!file && !argIndex))
    return e.fail(origin, __LINE__, nullptr, u"Invalid object!"), -1;
  for (const RecordValue& v : Values<S>()) {
    const char16_t* message = v.message ? v.message : Words<S>::first;
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Heap<Ytxt_Text> token(ymsx_ReadArg(file, argIndex, argCount, argv, &cause));
    if (cause) return e.fail(origin, __LINE__, cause, u"Error reading file!"), -1;
    if (!token) return e.fail(origin, __LINE__, nullptr, message), -1;
    Ytxt_Text* end = nullptr;
    params[v.index] = ytxt_Text_strtod(token.get(), &end);
    if (end == token.get() || !end || *end || !std::isfinite(params[v.index]))
      return e.fail(origin, __LINE__, nullptr, message), -1;
  }
  return 0;
}

// The work of slot 3 for one layer, a block of the processed extent at a
// time: the pixel at (c, r) of the extent gets S(c * s, r * s).  Each row of
// a block gets its surface as doubles and is converted into the
// destination's type (by the layer's conversion rule, ypxm) while it is
// still in the processor's cache; the block is then written whole in that
// type, which the layer writes as it is (bytes into bytes go straight into
// the destination's stored pixels, sc::yimg::writeRows).  A source whose reads give its
// stored pixels (no block hook, no resampling) is read a block at a time in
// its own type and each row converted into doubles by the same rule a read
// into doubles applies; any other is read as doubles in strips of at most
// kStripPixels.  A pixel's value depends on nothing else, so the pixels are
// those of a block read, balanced and written as doubles, and they do not
// depend on the order or the partition of the blocks.
template <typename S>
class Balancer final : public LayerBalancer {
 public:
  Balancer(const double* params, double s, Yimg_Layer* source, Yimg_Layer* destination,
           const Ygda_BaseData* ignoreData)
      : s_(s), source_(source), destination_(destination), surface_(params), ignore_(ignoreData) {
    columns = static_cast<int32_t>(std::trunc(source->width / s));
    rows = static_cast<int32_t>(std::trunc(source->height / s));
    blockWidth = source->blockWidth > 0 ? source->blockWidth : 64;
    blockHeight = source->blockHeight > 0 ? source->blockHeight : 64;
  }

  // The rectangles of a block; false with the model's report.
  bool init(sc::yerr::Slot& e) {
    constexpr int64_t kStripPixels = 16384;
    const int32_t bw = blockWidth, bh = blockHeight;
    stored_ = sc::yimg::readsStoredPixels(source_);
    readType_ = stored_ ? source_->pixelType : YGDA_F64;
    strip_ = stored_
                 ? bh
                 : static_cast<int32_t>(std::clamp<int64_t>(kStripPixels / bw, 1, std::max(bh, 1)));
    const int32_t dt = destination_->pixelType;
    Yerr_ErrorReport* cause = nullptr;
    rect_.reset(yimg_PixelRectCreate(bw, strip_, readType_, &cause));
    if (!rect_) return e.fail(Words<S>::apply, __LINE__, cause, Words<S>::rectFailure), false;
    out_.reset(yimg_PixelRectCreate(bw, bh, dt, &cause));
    if (!out_) return e.fail(Words<S>::apply, __LINE__, cause, Words<S>::rectFailure), false;
    converted_.resize(stored_ ? static_cast<size_t>(bw) : 0);
    xs_.resize(static_cast<size_t>(bw));
    // Bytes into bytes without values to skip take the one-pass row.
#if defined(__x86_64__)
    if constexpr (kVectorSurface<S>)
      bytes_ = stored_ && ignore_.empty() && readType_ == YGDA_U8 && dt == YGDA_U8 && haveAvx2Fma();
#endif
    if (bytes_) columns_.resize(static_cast<size_t>(bw));
    return true;
  }

  bool block(int32_t c0, int32_t r0, int32_t w, int32_t h, sc::yerr::Slot& e) override {
    const char16_t* origin = Words<S>::apply;
    const int32_t dt = destination_->pixelType;
    const double s = s_;
    // The x of each column of the block, (c0 + c) * s; a row without values
    // to skip is then one vector loop.
    for (int32_t c = 0; c < w; ++c) xs_[static_cast<size_t>(c)] = (c0 + c) * s;
#if defined(__x86_64__)
    if constexpr (kVectorSurface<S>)
      if (bytes_)
        for (int32_t c = 0; c < w; ++c)
          columns_[static_cast<size_t>(c)] = surface_.columnTerm(xs_[static_cast<size_t>(c)]);
#endif
    Yerr_ErrorReport* cause = nullptr;
#if defined(__x86_64__)
    if constexpr (kVectorSurface<S>)
      if (bytes_ && int64_t{c0} + w <= destination_->width &&
          int64_t{r0} + h <= destination_->height) {
        // The block read whole (strips are blocks here) and each row balanced
        // straight into the destination's stored pixels.
        if (yimg_LayerRead(source_, c0, r0, w, h, rect_.get(), &cause) != 0)
          return e.fail(origin, __LINE__, cause, u"Failed to read layer!"), false;
        const sc::yimg::RowFill fill = [&](char* pixels, int32_t y, int32_t x, int32_t n) {
          balanceByteRowAvx2(rowOf<const uint8_t>(rect_.get(), y) + x, columns_.data() + x, n,
                             surface_, surface_.rowTerm((r0 + y) * s),
                             reinterpret_cast<uint8_t*>(pixels));
        };
        if (!sc::yimg::writeRows(destination_, c0, r0, w, h, fill, &cause))
          return e.fail(origin, __LINE__, cause, u"Failed to write layer!"), false;
        return true;
      }
#endif
    for (int32_t s0 = r0; s0 < r0 + h; s0 += strip_) {
      const int32_t n = std::min(strip_, r0 + h - s0);
      if (yimg_LayerRead(source_, c0, s0, w, n, rect_.get(), &cause) != 0)
        return e.fail(origin, __LINE__, cause, u"Failed to read layer!"), false;
      for (int32_t r = 0; r < n; ++r) {
#if defined(__x86_64__)
        if constexpr (kVectorSurface<S>)
          if (bytes_) {
            balanceByteRowAvx2(rowOf<const uint8_t>(rect_.get(), r), columns_.data(), w, surface_,
                               surface_.rowTerm((s0 + r) * s),
                               rowOf<uint8_t>(out_.get(), s0 - r0 + r));
            continue;
          }
#endif
        double* row = rowOf<double>(rect_.get(), r);
        if (stored_) {
          row = converted_.data();
          ypxm_ConvertPixels(rowOf<char>(rect_.get(), r), readType_, row, YGDA_F64, w);
        }
        const double rowTerm = surface_.rowTerm((s0 + r) * s);
        if (ignore_.empty()) {
          addRowUnfused(row, xs_.data(), w, surface_, rowTerm);
        } else {
          for (int32_t c = 0; c < w; ++c) {
            double& v = row[c];
            if (!ignore_.contains(v)) v += surface_.at(xs_[static_cast<size_t>(c)], rowTerm);
          }
        }
        ypxm_ConvertPixels(row, YGDA_F64, rowOf<char>(out_.get(), s0 - r0 + r), dt, w);
      }
    }
    if (yimg_LayerWrite(destination_, c0, r0, w, h, out_.get(), &cause) != 0)
      return e.fail(origin, __LINE__, cause, u"Failed to write layer!"), false;
    return true;
  }

 private:
  double s_;
  Yimg_Layer* source_;
  Yimg_Layer* destination_;
  const S surface_;
  const IgnoreList ignore_;
  bool stored_ = false, bytes_ = false;
  int32_t readType_ = YGDA_F64, strip_ = 1;
  sc::own::Rect rect_, out_;
  std::vector<double> converted_, xs_, columns_;
};

// The scale of slot 3 (0 counts as 1), or 0 with a report when it is not a
// positive finite number.
double slotScale(double scale, const char16_t* origin, sc::yerr::Slot& e) {
  const double s = scale == 0 ? 1.0 : scale;
  if (!(s > 0) || !std::isfinite(s)) return e.fail(origin, __LINE__, nullptr, u"Invalid scale!"), 0;
  return s;
}

// Slot 3: the layer balanced block by block into the destination, block
// rows from the top and blocks from the left.
template <typename S>
int32_t applyParams(const double* params, double scale, Yimg_Layer* source, Yimg_Layer* destination,
                    const Yaoi_AreaOfInterest*, const Ytxt_Text*, const Ygda_BaseData* ignoreData,
                    Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  const char16_t* origin = Words<S>::apply;
  sc::yerr::Slot e(err);
  if (!params || !source || !destination)
    return e.fail(origin, __LINE__, nullptr, u"Invalid object!"), -1;
  const double s = slotScale(scale, origin, e);
  if (s == 0) return -1;
  Balancer<S> balancer(params, s, source, destination, ignoreData);
  const int32_t ncols = balancer.columns, nrows = balancer.rows;
  const int32_t bw = balancer.blockWidth, bh = balancer.blockHeight;
  double step = 0, percent = 0;
  if (meter) {
    ymet_MeterInfoPrint(meter, 0, nullptr);
    step = 100.0 / ((static_cast<double>(ncols) / bw) * (static_cast<double>(nrows) / bh));
  }
  if (!balancer.init(e)) return -1;
  for (int32_t r0 = 0; r0 < nrows; r0 += bh) {
    const int32_t h = std::min(bh, nrows - r0);
    for (int32_t c0 = 0; c0 < ncols; c0 += bw) {
      if (!balancer.block(c0, r0, std::min(bw, ncols - c0), h, e)) return -1;
      if (meter) {
        ymet_MeterInfoPrint(meter, percent, nullptr);
        percent += step;
        if (userBreak(meter, origin, e)) return -1;
      }
    }
  }
  return 0;
}

template <typename S>
std::unique_ptr<LayerBalancer> balancerOf(const Ymos_CBInfo* info, Yimg_Layer* source,
                                          Yimg_Layer* destination, sc::yerr::Slot& e) {
  const double* params = info->methodTable->params;
  if (!params || !source || !destination) return nullptr;
  const double s = slotScale(info->scale, Words<S>::apply, e);
  if (s == 0) return nullptr;
  auto b = std::make_unique<Balancer<S>>(params, s, source, destination, info->ignore);
  if (!b->init(e)) return nullptr;
  return b;
}

// Slots 1 and 2: the surface fits.
template <typename S>
Ymos_CBInfo* autoCalc(Ymos_CBInfo* info, Yimg_Layer* layer, Yaoi_AreaOfInterest* exclusion,
                      Yaoi_AreaOfInterest* active, const Ytxt_Text* spectral, Ymet_MeterInfo* meter,
                      Yerr_ErrorReport** err) {
  return autoCalcLayer(Words<S>::method, info, layer, exclusion, active, spectral, meter, err);
}
template <typename S>
Ymos_CBInfo** autoCalcCC(Ymos_CBInfo** infos, Yimg_LayerStack* stack,
                         Yaoi_AreaOfInterest* exclusion, Yaoi_AreaOfInterest* active,
                         const Ytxt_Text* spectral, Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  return autoCalcCommonCentre(Words<S>::method, infos, stack, exclusion, active, spectral, meter,
                              err);
}

template <typename S>
Ymos_SurfaceMethodTable tableOf(bool commonCentre) {
  Ymos_SurfaceMethodTable t{};
  t.autoCalc = autoCalc<S>;
  t.autoCalcCC = commonCentre ? autoCalcCC<S> : nullptr;
  t.applyParams = applyParams<S>;
  t.applyBuffer = applyBuffer<S>;
  t.applyOutsideMask = applyOutsideMask<S>;
  t.applyInMask = applyInMask<S>;
  t.saveASCII = saveASCII<S>;
  t.loadASCII = loadASCII<S>;
  return t;
}

}  // namespace

Ymos_SurfaceMethodTable methodTableOf(int32_t method) {
  switch (method) {
    case YMOS_SURFACE_PARABOLIC: {
      // The parabolic and the conic model share one writer (the values are
      // the same five).
      Ymos_SurfaceMethodTable t = tableOf<Parabolic>(true);
      t.saveASCII = saveASCII<Conic>;
      return t;
    }
    case YMOS_SURFACE_EXPONENTIAL:
      return tableOf<Exponential>(true);
    case YMOS_SURFACE_LINEAR:
      return tableOf<Linear>(false);
    case YMOS_SURFACE_CONIC:
      return tableOf<Conic>(true);
    default:
      return {};
  }
}

std::unique_ptr<LayerBalancer> layerBalancer(const Ymos_CBInfo* info, Yimg_Layer* source,
                                             Yimg_Layer* destination, sc::yerr::Slot& e) {
  if (!info || !info->methodTable || !info->methodTable->applyParams) return nullptr;
  // Only the model's own slot 3: a table whose applier was replaced keeps it.
  const Ymos_ApplyParamsFunc own = info->methodTable->applyParams;
  if (own == applyParams<Parabolic>) return balancerOf<Parabolic>(info, source, destination, e);
  if (own == applyParams<Exponential>) return balancerOf<Exponential>(info, source, destination, e);
  if (own == applyParams<Linear>) return balancerOf<Linear>(info, source, destination, e);
  if (own == applyParams<Conic>) return balancerOf<Conic>(info, source, destination, e);
  return nullptr;
}

int parameterCount(int32_t method) {
  switch (method) {
    case YMOS_SURFACE_PARABOLIC:
      return Parabolic::kCount;
    case YMOS_SURFACE_EXPONENTIAL:
      return Exponential::kCount;
    case YMOS_SURFACE_LINEAR:
      return Linear::kCount;
    case YMOS_SURFACE_CONIC:
      return Conic::kCount;
    default:
      return 0;
  }
}

}  // namespace sc::rad
