// The engine's pixel kernels: pure functions over one block of pixels,
// templated over the pixel type of the blocks (the engine's work buffers are
// f64; f32 blocks work alike) and over the null test, so that the choice of
// test is made once per call, outside the pixel loops.
//
// Layers of the engine: the request (the records), the operations (block
// loops, masks, reads and writes, simple_operations.cpp and block_walk.cpp)
// and these kernels, which touch nothing but the views they are given.  The
// one-band and the stack form of a rule run the same loop: the one-band form
// is a block of one band whose null test looks at the input value, the stack
// form a block of every band whose null test looks at a null mask.
//
// Blocks are views: a band's pixel (c, r) lies at plane + r * rowStride
// bytes + c elements; every band of a block steps its rows with the block's
// one row step (a stack's first rectangle's), masks with their own.
#ifndef ENGINE_KERNELS_HPP
#define ENGINE_KERNELS_HPP

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "matching_internal.hpp"
#include "ymos_matching.h"
#include "ymos_polyline.h"
#include "ymos_predicates.h"

namespace sc::eng {

// ---- Views ----

template <std::floating_point T>
struct Planes {
  T* const* plane;           // count planes, each at its pixel (0, 0)
  int32_t count;             // bands
  std::ptrdiff_t rowStride;  // bytes between rows, for every band
  T* row(int32_t band, int32_t r) const {
    return reinterpret_cast<T*>(reinterpret_cast<std::byte*>(plane[band]) + r * rowStride);
  }
};

struct ByteView {
  uint8_t* data;
  std::ptrdiff_t rowStride;
  uint8_t* row(int32_t r) const { return data + r * rowStride; }
};

// The row pointers of every band of a block, kept without allocating for the
// band counts of images (up to 16 bands).
template <typename T>
class BandRows {
 public:
  explicit BandRows(int32_t count) : count_(count) {
    if (count > static_cast<int32_t>(small_.size())) big_.resize(static_cast<size_t>(count));
  }
  T** data() { return big_.empty() ? small_.data() : big_.data(); }
  template <std::floating_point P>
  void point(const Planes<P>& p, int32_t r) {
    T** rows = data();
    for (int32_t b = 0; b < count_; ++b) rows[b] = p.row(b, r);
  }

 private:
  int32_t count_;
  std::array<T*, 16> small_{};
  std::vector<T*> big_;
};

// ---- Null tests ----
//
// A test is given the row before its pixels (row) and then, per pixel, the
// column and the pixel's first input band (skip: true when the pixel is
// null and must be left alone).

// 1 when the count is below 1 or no entry equals the value, 0 when one does.
inline int32_t valueNotIn(double value, const double* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (values[i] == value) return 0;
  return 1;
}

struct NoNulls {
  void row(int32_t) {}
  bool skip(int32_t, double) const { return false; }
};

struct OneNull {
  double value;
  void row(int32_t) {}
  bool skip(int32_t, double v) const { return v == value; }
};

struct NullList {
  const double* values;
  int32_t count;
  void row(int32_t) {}
  bool skip(int32_t, double v) const { return valueNotIn(v, values, count) == 0; }
};

// The stack test: a pixel is null where the null mask has a non-zero byte.
struct NullMaskTest {
  ByteView mask;
  const uint8_t* current = nullptr;
  void row(int32_t r) { current = mask.row(r); }
  bool skip(int32_t c, double) const { return current[c] != 0; }
};

// Calls f with the test of a list of null values: none, a direct comparison
// with the one value, or the list search.
template <typename F>
decltype(auto) withNullValues(const double* values, int32_t count, F&& f) {
  if (!values || count < 1) return f(NoNulls{});
  if (count == 1) return f(OneNull{values[0]});
  return f(NullList{values, count});
}

// Calls f with the stack test of a null mask, or with no test without one.
template <typename F>
decltype(auto) withNullMask(ByteView nullMask, F&& f) {
  if (!nullMask.data) return f(NoNulls{});
  return f(NullMaskTest{nullMask});
}

// ---- Null masks ----

// Every byte of the w x h null mask: 1 where every band of the block is null,
// else 0.  The bands are examined in passes over whole rows (a band that is
// not null settles the pixel; the later ones cannot change it).
template <std::floating_point T, typename Test>
void buildNullMask(const Planes<T>& in, int32_t w, int32_t h, ByteView out, Test test);

// ---- Simple rules ----

enum class SimpleRule : int32_t { Overlay = 0, Average = 1, Maximum = 2, Minimum = 3 };

// The new mosaic value from the mosaic value m and the input value v; empty
// tells whether the mosaic pixel holds the background in every band.  Equal
// values leave the mosaic as it is.  Written as selections, so that the
// band loops vectorise.
template <SimpleRule R>
struct Simple {
  static constexpr bool kNeedsEmpty = R != SimpleRule::Overlay;
  template <std::floating_point T>
  static T apply(T m, T v, bool empty) {
    if constexpr (R == SimpleRule::Overlay) {
      return v;
    } else if constexpr (R == SimpleRule::Average) {
      const T mean = static_cast<T>((m + v) * static_cast<T>(0.5));
      const T kept = m == v ? m : mean;
      return empty ? v : kept;
    } else if constexpr (R == SimpleRule::Maximum) {
      return (empty | (v > m)) ? v : m;
    } else {
      return (empty | (v < m)) ? v : m;
    }
  }
};

// The flags of one row of a block (which pixels take part, which are
// empty) as 0 or 1 of the pixels' own type, so that the band loops select
// with the pixels' compares; no allocation for rows of up to 256 pixels.
// The flags are written before they are read, so they start uncleared.
template <std::floating_point T>
class RowFlags {
 public:
  explicit RowFlags(int32_t w) {
    if (w > static_cast<int32_t>(small_.size())) big_.resize(static_cast<size_t>(w));
  }
  T* data() { return big_.empty() ? small_.data() : big_.data(); }

 private:
  std::array<T, 256> small_;
  std::vector<T> big_;
};

template <std::floating_point T, typename Test>
void buildNullMask(const Planes<T>& in, int32_t w, int32_t h, ByteView out, Test test) {
  if (w < 1) return;
  BandRows<T> rows(in.count);
  RowFlags<T> allRow(w);
  T* __restrict all = allRow.data();
  for (int32_t r = 0; r < h; ++r) {
    test.row(r);
    rows.point(in, r);
    T** p = rows.data();
    for (int32_t c = 0; c < w; ++c) all[c] = in.count > 0 ? 1 : 0;
    for (int32_t b = 0; b < in.count; ++b) {
      const T* __restrict v = p[b];
      for (int32_t c = 0; c < w; ++c) all[c] = test.skip(c, v[c]) ? all[c] : 0;
    }
    uint8_t* o = out.row(r);
    for (int32_t c = 0; c < w; ++c) o[c] = all[c] != 0 ? 1 : 0;
  }
}

// One rule over a block: every pixel whose mask byte is set and that passes
// the null test.  Emptiness is decided once per pixel, before any band
// changes.  The bands are the mosaic's; the input has at least as many.
// Each row is done in passes: the pixels that take part, their emptiness,
// then band by band the rule, so that the band loops run over plain rows.
template <SimpleRule R, std::floating_point T, typename Test>
[[gnu::always_inline]] inline void simpleCombine(const Planes<T>& in, const Planes<T>& mos,
                                                 ByteView mask, int32_t w, int32_t h, T background,
                                                 Test test) {
  const int32_t nb = mos.count;
  if (nb < 1 || w < 1) return;
  BandRows<T> ir(nb), mr(nb);
  RowFlags<T> takeRow(w), emptyRow(w);
  T* __restrict take = takeRow.data();
  T* __restrict empty = emptyRow.data();
  for (int32_t r = 0; r < h; ++r) {
    test.row(r);
    ir.point(in, r);
    mr.point(mos, r);
    T** iv = ir.data();
    T** mv = mr.data();
    const uint8_t* __restrict m = mask.row(r);
    const T* __restrict first = iv[0];
    int32_t taken = 0;
    for (int32_t c = 0; c < w; ++c) {
      const bool t = (m[c] != 0) & !test.skip(c, first[c]);
      take[c] = t ? 1 : 0;
      taken += t;
    }
    if (taken == 0) continue;
    int32_t emptyCount = 0;
    if constexpr (Simple<R>::kNeedsEmpty) {
      for (int32_t c = 0; c < w; ++c) empty[c] = 1;
      for (int32_t b = 0; b < nb; ++b) {
        const T* __restrict mb = mv[b];
        for (int32_t c = 0; c < w; ++c) empty[c] = mb[c] == background ? empty[c] : 0;
      }
      for (int32_t c = 0; c < w; ++c) emptyCount += empty[c] != 0;
    }
    // Rows wholly inside whose pixels are all empty (or all not) need no
    // selection per pixel: every rule copies the input onto empty pixels.
    const bool whole = taken == w;
    if (whole && (!Simple<R>::kNeedsEmpty || emptyCount == w)) {
      for (int32_t b = 0; b < nb; ++b)
        std::memcpy(mv[b], iv[b], sizeof(T) * static_cast<size_t>(w));
      continue;
    }
    if (whole && emptyCount == 0) {
      for (int32_t b = 0; b < nb; ++b) {
        T* __restrict mb = mv[b];
        const T* __restrict ib = iv[b];
        for (int32_t c = 0; c < w; ++c) mb[c] = Simple<R>::apply(mb[c], ib[c], false);
      }
      continue;
    }
    for (int32_t b = 0; b < nb; ++b) {
      T* __restrict mb = mv[b];
      const T* __restrict ib = iv[b];
      for (int32_t c = 0; c < w; ++c) {
        const T mc = mb[c];
        bool isEmpty = false;
        if constexpr (Simple<R>::kNeedsEmpty) isEmpty = empty[c] != 0;
        const T next = Simple<R>::apply(mc, ib[c], isEmpty);
        mb[c] = take[c] != 0 ? next : mc;
      }
    }
  }
}

// The rule of an operation code 0..3, or false for another code.
template <std::floating_point T, typename Test>
bool simpleCombine(int32_t code, const Planes<T>& in, const Planes<T>& mos, ByteView mask,
                   int32_t w, int32_t h, T background, Test test) {
  switch (code) {
    case 0:
      simpleCombine<SimpleRule::Overlay>(in, mos, mask, w, h, background, test);
      return true;
    case 1:
      simpleCombine<SimpleRule::Average>(in, mos, mask, w, h, background, test);
      return true;
    case 2:
      simpleCombine<SimpleRule::Maximum>(in, mos, mask, w, h, background, test);
      return true;
    case 3:
      simpleCombine<SimpleRule::Minimum>(in, mos, mask, w, h, background, test);
      return true;
    default:
      return false;
  }
}

// ---- Match tables ----

// Half away from zero.
inline double roundAway(double v) { return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// Every pixel of one band whose mask byte is set and that passes the test
// goes through the table (a callable value -> looked-up value).
template <std::floating_point T, typename Table, typename Test>
void matchBand(const Planes<T>& block, int32_t band, ByteView mask, int32_t w, int32_t h,
               const Table& table, Test test) {
  for (int32_t r = 0; r < h; ++r) {
    test.row(r);
    T* p = block.row(band, r);
    const uint8_t* m = mask.row(r);
    for (int32_t c = 0; c < w; ++c)
      if (m[c] && !test.skip(c, p[c])) p[c] = static_cast<T>(table(p[c]));
  }
}

// Intensity matching of one pixel's first three bands: each band scaled
// from the band range onto the table's scale 0 .. N (N = rows - 1; a band
// whose range is empty has scale 0 and keeps its value), the HLS lightness
// rounded half away from zero to k in 0 .. N, and the pixel given the
// lightness table[k] with its hue and saturation kept (the old lightness
// passed is k).  Every pixel whose mask byte is set and that passes the test
// (which looks at the first band) takes part; a pixel whose new values are
// not finite keeps its old ones.
template <std::floating_point T, typename Test>
void intensityMatch(const Planes<T>& rgb, ByteView mask, int32_t w, int32_t h,
                    const Ygda_BaseData* table, const double* minimum, const double* maximum,
                    Test test) {
  if (rgb.count < 3 || !table || table->rows < 1) return;
  const int32_t n = table->rows - 1;
  double scale[3];
  for (int b = 0; b < 3; ++b) {
    const double span = maximum[b] - minimum[b];
    scale[b] = span != 0.0 ? n / span : 0.0;
  }
  for (int32_t r = 0; r < h; ++r) {
    test.row(r);
    T* v[3] = {rgb.row(0, r), rgb.row(1, r), rgb.row(2, r)};
    const uint8_t* m = mask.row(r);
    for (int32_t c = 0; c < w; ++c) {
      if (!m[c] || test.skip(c, v[0][c])) continue;
      double x[3];
      for (int b = 0; b < 3; ++b) x[b] = (v[b][c] - minimum[b]) * scale[b];
      double lo, hi, lightness;
      ymos_RgbToMinMaxIntensity(x[0], x[1], x[2], &lo, &hi, &lightness);
      const int32_t k = static_cast<int32_t>(sc::mtc::roundHalfAway(lightness, 0, n));
      double out[3];
      ymos_IntensityChangeToRGB(n, x[0], x[1], x[2], lo, hi, k, sc::mtc::at(table, k), &out[0],
                                &out[1], &out[2]);
      double next[3];
      bool finite = true;
      for (int b = 0; b < 3; ++b) {
        next[b] = scale[b] != 0.0 ? out[b] / scale[b] + minimum[b] : v[b][c];
        finite = finite && std::isfinite(next[b]);
      }
      if (!finite) continue;
      for (int b = 0; b < 3; ++b) v[b][c] = static_cast<T>(next[b]);
    }
  }
}

// ---- Feather weights ----

enum class FeatherRule : int32_t { Edges = 0, Cutline = 1, CutlineDistance = 2 };

// The lines of a feather blend in output pixel coordinates (absent: null, or
// a line without points) and the reach: D of the edge rule, R of the
// cutline-distance rule, in pixels.
struct FeatherLines {
  const Ymos_Polyline* edge1;
  const Ymos_Polyline* edge2;
  const Ymos_Polyline* piece;
  double reach;
};

inline const Ymos_Polyline* present(const Ymos_Polyline* l) {
  return l && l->points && l->npoints > 0 ? l : nullptr;
}

inline double distSq(const Ymos_Polyline* l, double x, double y) {
  return shortestDistSq(l->points, l->npoints, x, y);
}

// The input's weight at (x, y) for a pixel of mask value mv that is not
// empty (for the cutline-distance rule: of mask value 3 or 4).  0 leaves the
// mosaic, 1 copies the input.  Each distance is computed at most once.
// The distances are dist's: edge1, edge2 and piece (x, y), asked only of the
// lines present.
template <FeatherRule F, typename Dist>
double featherWeight(uint8_t mv, double x, double y, const FeatherLines& l, const Dist& dist) {
  if constexpr (F == FeatherRule::Edges) {
    const double d2Reach = l.reach * l.reach;
    if (l.edge1 && l.edge2) {
      const double d1 = dist.edge1(x, y), d2 = dist.edge2(x, y);
      const double s = d1 + d2;
      return s <= 0.1 ? 0.5 : d2 / s;
    }
    if (l.edge1) {
      const double d1 = dist.edge1(x, y);
      return d1 < d2Reach ? (d2Reach - d1) / d2Reach : 0.0;
    }
    if (l.edge2) {
      const double d2 = dist.edge2(x, y);
      return d2 < d2Reach ? d2 / d2Reach : 1.0;
    }
    return 0.5;
  } else if constexpr (F == FeatherRule::Cutline) {
    if (!l.piece) return 0.0;
    const double dc = dist.piece(x, y);
    if (dc < 0.1) return 0.5;
    if (mv == 2) {
      if (!l.edge1) return 0.0;
      const double d1 = dist.edge1(x, y);
      return (d1 + 2.0 * dc) / (2.0 * (d1 + dc));
    }
    if (!l.edge2) return 0.0;
    const double d2 = dist.edge2(x, y);
    return d2 / (2.0 * (d2 + dc));
  } else {
    const double r2 = l.reach * l.reach;
    if (!l.piece) return 0.0;
    const double dc = dist.piece(x, y);
    if (dc < 0.1) return 0.5;
    if (mv == 4) {
      if (dc >= r2) return 1.0;
      if (!l.edge1) return 0.0;
      const double d1 = dist.edge1(x, y);
      const double s = std::min(d1 + dc, r2);
      return (s + dc) / (2.0 * s);
    }
    if (!l.edge2 || dc >= r2) return 0.0;
    const double d2 = dist.edge2(x, y);
    const double s = d2 + dc;
    return s < r2 ? d2 / (2.0 * s) : (r2 - dc) / (2.0 * r2);
  }
}

// The reference distances: every segment of each line (shortestDistSq).
struct LineDistances {
  const FeatherLines& l;
  double edge1(double x, double y) const { return distSq(l.edge1, x, y); }
  double edge2(double x, double y) const { return distSq(l.edge2, x, y); }
  double piece(double x, double y) const { return distSq(l.piece, x, y); }
};

template <FeatherRule F>
double featherWeight(uint8_t mv, double x, double y, const FeatherLines& l) {
  return featherWeight<F>(mv, x, y, l, LineDistances{l});
}

// One feather rule over a block whose pixel (c, r) sits at (col0 + c,
// row0 + r).  A pixel takes part from mask value 1 (value 2 for the
// cutline-distance rule) when it passes the null test; an empty mosaic pixel
// takes the input without distances (cutline-distance: on mask values 3 and
// 4 only; mask 2 copies the input untested; values beyond 4 are left).
// Every band gets mosaic + (input - mosaic) * w with the pixel's one weight;
// a band already equal to the input is left alone.
// Distances come from dist (a LineDistances or a prepared index, asked at
// the block's pixels).
template <FeatherRule F, std::floating_point T, typename Test, typename Dist>
void featherBlend(const Planes<T>& in, const Planes<T>& mos, ByteView mask, int32_t col0,
                  int32_t row0, int32_t w, int32_t h, T background, const FeatherLines& lines,
                  Test test, const Dist& dist) {
  const int32_t nb = mos.count;
  if (nb < 1) return;
  const FeatherLines l{present(lines.edge1), present(lines.edge2), present(lines.piece),
                       lines.reach};
  constexpr uint8_t kFirstMask = F == FeatherRule::CutlineDistance ? 2 : 1;
  BandRows<T> ir(nb), mr(nb);
  for (int32_t r = 0; r < h; ++r) {
    test.row(r);
    ir.point(in, r);
    mr.point(mos, r);
    T** iv = ir.data();
    T** mv = mr.data();
    const uint8_t* m = mask.row(r);
    const double y = static_cast<double>(row0) + r;
    for (int32_t c = 0; c < w; ++c) {
      const uint8_t v = m[c];
      if (v < kFirstMask || test.skip(c, iv[0][c])) continue;
      double weight;
      if (F == FeatherRule::CutlineDistance && v == 2) {
        weight = 1.0;
      } else if (F == FeatherRule::CutlineDistance && v > 4) {
        continue;
      } else {
        bool empty = true;
        for (int32_t b = 0; b < nb && empty; ++b) empty = mv[b][c] == background;
        weight = empty ? 1.0 : featherWeight<F>(v, static_cast<double>(col0) + c, y, l, dist);
      }
      if (weight == 0.0) continue;
      for (int32_t b = 0; b < nb; ++b) {
        T& mp = mv[b][c];
        const T ip = iv[b][c];
        if (mp == ip) continue;
        mp = weight == 1.0 ? ip : static_cast<T>(mp + (ip - mp) * weight);
      }
    }
  }
}

template <FeatherRule F, std::floating_point T, typename Test>
void featherBlend(const Planes<T>& in, const Planes<T>& mos, ByteView mask, int32_t col0,
                  int32_t row0, int32_t w, int32_t h, T background, const FeatherLines& lines,
                  Test test) {
  const FeatherLines l{present(lines.edge1), present(lines.edge2), present(lines.piece),
                       lines.reach};
  featherBlend<F>(in, mos, mask, col0, row0, w, h, background, lines, test, LineDistances{l});
}

}  // namespace sc::eng

#endif
