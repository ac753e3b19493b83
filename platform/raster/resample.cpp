// Reads through a transform (option 41): every pixel (c, r) of the read grid
// is carried to a position of the layer's pixel grid and sampled there by
// nearest neighbour or an interpolating kernel of our own.
//
// Positions come from the transform row by row; a transform that holds a
// reprojection is evaluated exactly on a coarse grid of the window and
// interpolated bilinearly in between, the grid being refined until the
// interpolation agrees with the exact positions within kGridTolerance pixels
// at the centre of every cell.
//
// The positions are then sampled part by part (samplePart): a part whose
// source window is too large, or wasteful, is split in halves; otherwise its
// source window is read as f64 once (or, when it lies inside one of the block
// hook's corrected tiles, sampled where the tile is kept) and every row is
// sampled from it by the kernel, the results going straight into the
// rectangle or through one f64 row converted into its pixel type.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pixel_types.hpp"
#include "raster_internal.hpp"

namespace {

constexpr double kGridTolerance = 0.01;        // pixels
constexpr int kGridStep = 16;                  // first grid step, pixels
constexpr int64_t kMaxSourcePixels = 1 << 22;  // source window before splitting
constexpr int64_t kMinSplitPixels = 1 << 14;   // source window worth splitting
constexpr double kFarAway = 1e9;               // positions beyond count as outside

inline int64_t ifloor(double v) {
  const int64_t i = static_cast<int64_t>(v);
  return i - (v < static_cast<double>(i) ? 1 : 0);
}

inline bool usable(double x, double y) {
  return std::fabs(x) < kFarAway && std::fabs(y) < kFarAway;  // false for NaN too
}

struct KernelShape {
  int taps;   // per axis
  int first;  // offset of the first tap from floor(x)
};

KernelShape shapeOf(sc::rst::Method m) {
  switch (m) {
    case sc::rst::Method::Nearest:
      return {1, 0};
    case sc::rst::Method::Bilinear:
      return {2, 0};
    default:
      return {4, -1};
  }
}

// Weights of the taps for the fraction t in [0, 1), in tap order.
inline void weights(sc::rst::Method m, double t, double* w) {
  switch (m) {
    case sc::rst::Method::Nearest:
      w[0] = 1.0;
      break;
    case sc::rst::Method::Bilinear:
      w[0] = 1.0 - t;
      w[1] = t;
      break;
    case sc::rst::Method::Cubic: {
      const double a = -0.5;
      const double x0 = 1.0 + t, x2 = 1.0 - t, x3 = 2.0 - t;
      w[0] = ((a * x0 - 5.0 * a) * x0 + 8.0 * a) * x0 - 4.0 * a;
      w[1] = ((a + 2.0) * t - (a + 3.0)) * t * t + 1.0;
      w[2] = ((a + 2.0) * x2 - (a + 3.0)) * x2 * x2 + 1.0;
      w[3] = ((a * x3 - 5.0 * a) * x3 + 8.0 * a) * x3 - 4.0 * a;
      break;
    }
    case sc::rst::Method::BSpline: {
      const double u = 1.0 - t, t2 = t * t, t3 = t2 * t;
      w[0] = u * u * u / 6.0;
      w[1] = (3.0 * t3 - 6.0 * t2 + 4.0) / 6.0;
      w[2] = (-3.0 * t3 + 3.0 * t2 + 3.0 * t + 1.0) / 6.0;
      w[3] = t3 / 6.0;
      break;
    }
    case sc::rst::Method::Lagrange:
      w[0] = -t * (t - 1.0) * (t - 2.0) / 6.0;
      w[1] = (t + 1.0) * (t - 1.0) * (t - 2.0) / 2.0;
      w[2] = -(t + 1.0) * t * (t - 2.0) / 2.0;
      w[3] = (t + 1.0) * t * (t - 1.0) / 6.0;
      break;
  }
}

// Carries n points in place.  When some point cannot be carried, the points
// are carried again one by one from the copy kept in `keep`, so that the
// others survive; those that fail become NaN.
void carry(const Yxfr_XForm* t, double* x, double* y, size_t n, std::vector<double>& keep) {
  if (n == 0) return;
  keep.assign(x, x + n);
  keep.insert(keep.end(), y, y + n);
  {
    sc::yerr::Owned drop;
    if (sc::yxfr::apply(t, x, y, n, &drop)) return;
  }
  for (size_t i = 0; i < n; ++i) {
    double px = keep[i], py = keep[n + i];
    sc::yerr::Owned drop;
    if (sc::yxfr::apply(t, &px, &py, 1, &drop)) {
      x[i] = px;
      y[i] = py;
    } else {
      x[i] = y[i] = NAN;
    }
  }
}

// Positions of every pixel of the window, row-major, into xs, ys.
void positions(const sc::rst::Resampling& rs, int32_t c, int32_t r, int32_t w, int32_t h,
               std::vector<double>& xs, std::vector<double>& ys) {
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  xs.resize(n);
  ys.resize(n);
  if (rs.affine) {
    const sc::yxfr::Affine& m = rs.coeff;
    for (int32_t j = 0; j < h; ++j) {
      const double rr = static_cast<double>(r) + j;
      const double bx = m.b * rr + m.c, by = m.e * rr + m.f;
      double* px = xs.data() + static_cast<size_t>(j) * w;
      double* py = ys.data() + static_cast<size_t>(j) * w;
      for (int32_t i = 0; i < w; ++i) {
        const double cc = static_cast<double>(c) + i;
        px[i] = m.a * cc + bx;
        py[i] = m.d * cc + by;
      }
    }
    return;
  }
  std::vector<double> keep;
  if (!rs.expensive) {
    for (int32_t j = 0; j < h; ++j) {
      double* px = xs.data() + static_cast<size_t>(j) * w;
      double* py = ys.data() + static_cast<size_t>(j) * w;
      for (int32_t i = 0; i < w; ++i) {
        px[i] = static_cast<double>(c) + i;
        py[i] = static_cast<double>(r) + j;
      }
      carry(rs.xform, px, py, static_cast<size_t>(w), keep);
    }
    return;
  }
  // A reprojection: exact on a grid, interpolated in between.
  for (int step = std::min(kGridStep, std::max(1, std::max(w, h) - 1));;
       step = std::max(1, step / 2)) {
    std::vector<int32_t> gx, gy;
    for (int32_t i = 0; i < w - 1; i += step) gx.push_back(i);
    gx.push_back(w - 1);
    for (int32_t j = 0; j < h - 1; j += step) gy.push_back(j);
    gy.push_back(h - 1);
    const size_t nx = gx.size(), ny = gy.size();
    std::vector<double> nodeX(nx * ny), nodeY(nx * ny);
    for (size_t j = 0; j < ny; ++j)
      for (size_t i = 0; i < nx; ++i) {
        nodeX[j * nx + i] = static_cast<double>(c) + gx[i];
        nodeY[j * nx + i] = static_cast<double>(r) + gy[j];
      }
    carry(rs.xform, nodeX.data(), nodeY.data(), nodeX.size(), keep);
    bool good = true;
    if (step > 1) {
      // The exact positions at the cells' centres against the interpolated ones.
      std::vector<double> midX, midY, estX, estY;
      for (size_t j = 0; j + 1 < ny && good; ++j) {
        for (size_t i = 0; i + 1 < nx; ++i) {
          const size_t k = j * nx + i;
          const double cx[4] = {nodeX[k], nodeX[k + 1], nodeX[k + nx], nodeX[k + nx + 1]};
          const double cy[4] = {nodeY[k], nodeY[k + 1], nodeY[k + nx], nodeY[k + nx + 1]};
          if (!std::isfinite(cx[0] + cx[1] + cx[2] + cx[3] + cy[0] + cy[1] + cy[2] + cy[3])) {
            good = false;
            break;
          }
          const int32_t mi = (gx[i] + gx[i + 1]) / 2, mj = (gy[j] + gy[j + 1]) / 2;
          const double u = gx[i + 1] > gx[i] ? double(mi - gx[i]) / (gx[i + 1] - gx[i]) : 0.0;
          const double v = gy[j + 1] > gy[j] ? double(mj - gy[j]) / (gy[j + 1] - gy[j]) : 0.0;
          midX.push_back(static_cast<double>(c) + mi);
          midY.push_back(static_cast<double>(r) + mj);
          estX.push_back((1 - v) * ((1 - u) * cx[0] + u * cx[1]) +
                         v * ((1 - u) * cx[2] + u * cx[3]));
          estY.push_back((1 - v) * ((1 - u) * cy[0] + u * cy[1]) +
                         v * ((1 - u) * cy[2] + u * cy[3]));
        }
      }
      if (good) {
        carry(rs.xform, midX.data(), midY.data(), midX.size(), keep);
        for (size_t k = 0; k < midX.size() && good; ++k)
          if (!(std::fabs(midX[k] - estX[k]) <= kGridTolerance &&
                std::fabs(midY[k] - estY[k]) <= kGridTolerance))
            good = false;
      }
    }
    if (!good && step > 1) continue;
    // Interpolate every pixel from its cell (exact where the step is 1).
    size_t cj = 0;
    for (int32_t j = 0; j < h; ++j) {
      while (cj + 2 < ny && gy[cj + 1] <= j) ++cj;
      const int32_t j0 = gy[cj], j1 = ny > 1 ? gy[cj + 1] : gy[cj];
      const double v = j1 > j0 ? double(j - j0) / (j1 - j0) : 0.0;
      const size_t r0 = cj * nx, r1 = (ny > 1 ? cj + 1 : cj) * nx;
      size_t ci = 0;
      double* px = xs.data() + static_cast<size_t>(j) * w;
      double* py = ys.data() + static_cast<size_t>(j) * w;
      for (int32_t i = 0; i < w; ++i) {
        while (ci + 2 < nx && gx[ci + 1] <= i) ++ci;
        const int32_t i0 = gx[ci], i1 = nx > 1 ? gx[ci + 1] : gx[ci];
        const double u = i1 > i0 ? double(i - i0) / (i1 - i0) : 0.0;
        const size_t a = r0 + ci, b = r0 + (nx > 1 ? ci + 1 : ci), cc = r1 + ci,
                     d = r1 + (nx > 1 ? ci + 1 : ci);
        if (u == 0.0 && v == 0.0) {
          px[i] = nodeX[a];
          py[i] = nodeY[a];
        } else {
          px[i] = (1 - v) * ((1 - u) * nodeX[a] + u * nodeX[b]) +
                  v * ((1 - u) * nodeX[cc] + u * nodeX[d]);
          py[i] = (1 - v) * ((1 - u) * nodeY[a] + u * nodeY[b]) +
                  v * ((1 - u) * nodeY[cc] + u * nodeY[d]);
        }
      }
    }
    return;
  }
}

// Writes one row of f64 results into the rectangle.
inline void storeRow(const double* values, int32_t w, Yimg_PixelRect* rect, int32_t dx,
                     int32_t dy) {
  char* dst = static_cast<char*>(rect->data) + static_cast<std::ptrdiff_t>(dy) * rect->rowStride +
              static_cast<std::ptrdiff_t>(dx) * rect->elementStride;
  sc::pxm::convertStrided(values, YGDA_F64, sizeof(double), dst, rect->pixelType,
                          rect->elementStride, w);
}

// Work buffers of the calling thread; the positions are kept for the next
// layer of a stack read through the same option call and window.
struct Scratch {
  uint64_t serial = 0;
  int32_t c = 0, r = 0, w = -1, h = -1;
  std::vector<double> xs, ys, src, row;
};

Scratch& scratch() {
  static thread_local Scratch s;
  return s;
}

// The positions of a part of the window: row j starts at x + j * stride.
struct Part {
  const double* x;
  const double* y;
  std::ptrdiff_t stride;
  int32_t w, h;
  Part left(int32_t a) const { return {x, y, stride, a, h}; }
  Part right(int32_t a) const { return {x + a, y + a, stride, w - a, h}; }
  Part top(int32_t a) const { return {x, y, stride, w, a}; }
  Part bottom(int32_t a) const { return {x + a * stride, y + a * stride, stride, w, h - a}; }
};

// Layer pixels, inclusive; empty when x0 > x1 or y0 > y1.
struct Box {
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  bool empty() const { return x0 > x1 || y0 > y1; }
  int64_t area() const { return empty() ? 0 : (x1 - x0 + 1) * (y1 - y0 + 1); }
};

// The source window of a part: every tap of every position inside the layer
// (for an affine transform the positions at the part's corners bound them
// all), clipped to the layer.
Box sourceBox(const Part& pt, bool affine, KernelShape ks, int64_t W, int64_t H) {
  Box b;
  auto include = [&](double x, double y) {
    if (!usable(x, y)) return;
    const int64_t fx = ks.taps == 1 ? ifloor(x + 0.5) : ifloor(x) + ks.first;
    const int64_t fy = ks.taps == 1 ? ifloor(y + 0.5) : ifloor(y) + ks.first;
    b.x0 = std::min(b.x0, fx);
    b.y0 = std::min(b.y0, fy);
    b.x1 = std::max(b.x1, fx + ks.taps - 1);
    b.y1 = std::max(b.y1, fy + ks.taps - 1);
  };
  if (affine) {
    const std::ptrdiff_t last = (pt.h - 1) * pt.stride;
    for (std::ptrdiff_t k : {std::ptrdiff_t(0), std::ptrdiff_t(pt.w - 1), last, last + pt.w - 1})
      include(pt.x[k], pt.y[k]);
  } else {
    const double dW = static_cast<double>(W), dH = static_cast<double>(H);
    for (int32_t j = 0; j < pt.h; ++j) {
      const double* px = pt.x + j * pt.stride;
      const double* py = pt.y + j * pt.stride;
      for (int32_t i = 0; i < pt.w; ++i) {
        const double tx = px[i] + 0.5, ty = py[i] + 0.5;
        if (tx >= 0 && ty >= 0 && tx < dW && ty < dH) include(px[i], py[i]);
      }
    }
  }
  b.x0 = std::max<int64_t>(b.x0, 0);
  b.y0 = std::max<int64_t>(b.y0, 0);
  b.x1 = std::min<int64_t>(b.x1, W - 1);
  b.y1 = std::min<int64_t>(b.y1, H - 1);
  return b;
}

// The halves of a part read in two: the first at the part's origin, the
// second (dx, dy) beyond it in the rectangle, each with its source window.
struct Halves {
  Part first, second;
  Box b1, b2;
  int32_t dx = 0, dy = 0;
};

// Whether the part (whose source window is box) is read in halves, cut
// across its longer side: when its source window is too large to hold, or
// when the halves need much less source than the whole (a long window across
// a rotated grid reads a wide band of source it never samples).
bool splitInHalves(const Part& pt, const Box& box, bool affine, KernelShape ks, int64_t W,
                   int64_t H, Halves& halves) {
  const int32_t w = pt.w, h = pt.h;
  if (!(static_cast<int64_t>(w) * h > 1 && box.area() > kMinSplitPixels)) return false;
  const int32_t a = w >= h ? w / 2 : h / 2;
  halves.first = w >= h ? pt.left(a) : pt.top(a);
  halves.second = w >= h ? pt.right(a) : pt.bottom(a);
  halves.b1 = sourceBox(halves.first, affine, ks, W, H);
  halves.b2 = sourceBox(halves.second, affine, ks, W, H);
  halves.dx = w >= h ? a : 0;
  halves.dy = w >= h ? 0 : a;
  // A split pays for its second read and its second pass over the positions
  // only when it saves a quarter of the source or more.
  return box.area() > kMaxSourcePixels ||
         static_cast<double>(halves.b1.area()) + static_cast<double>(halves.b2.area()) <
             0.75 * static_cast<double>(box.area());
}

// Where the rows of a part's results go: straight into the rectangle when it
// holds f64 elements side by side, else into one f64 row converted into the
// rectangle when the row is finished.
struct RowSink {
  Yimg_PixelRect* rect;
  int32_t dx, dy, w;
  bool direct;
  double* buffer;

  double* row(int32_t j) const {
    return direct
               ? reinterpret_cast<double*>(static_cast<char*>(rect->data) +
                                           static_cast<std::ptrdiff_t>(dy + j) * rect->rowStride) +
                     dx
               : buffer;
  }
  void finish(int32_t j) const {
    if (!direct) storeRow(buffer, w, rect, dx, dy + j);
  }
};

RowSink rowSink(Yimg_PixelRect* rect, int32_t dx, int32_t dy, int32_t w,
                std::vector<double>& buffer) {
  const bool direct =
      rect->pixelType == YGDA_F64 && rect->elementStride == static_cast<int32_t>(sizeof(double));
  buffer.resize(static_cast<size_t>(w));
  return {rect, dx, dy, w, direct, buffer.data()};
}

// The source window of a part as f64 (from layer pixel (x0, y0), rows sw
// values apart: its own buffer, or a corrected tile seen in place), with
// what the kernels need to know of the layer.
struct Source {
  const Yimg_Layer* layer;
  const double* px;
  int64_t x0, y0, sw;
  int64_t W, H;    // the layer's size
  double dW, dH;   // the same as doubles, for the position tests
  bool hasNulls;   // the layer has null values: taps are tested against them
  double nullOut;  // the result of a sample that meets a null
  // The window's size, and whether px lies in a corrected tile of the
  // hook's cache rather than in a buffer of its own.
  int64_t columns, rows;
  bool inPlace;
};

// Asks for every cache line of n rows of a window, from its row `first`,
// ahead of the kernels.
void prefetchRows(const Source& in, int64_t first, int64_t n) {
  constexpr int64_t kLine = 64;
  const int64_t bytes = in.columns * static_cast<int64_t>(sizeof(double));
  for (int64_t y = first; y < first + n; ++y) {
    const char* row = reinterpret_cast<const char*>(in.px + y * in.sw);
    for (int64_t b = 0; b < bytes; b += kLine) __builtin_prefetch(row + b);
    __builtin_prefetch(row + bytes - 1);
  }
}

// Keeps the prefetches of a window seen in place kRowsAhead rows ahead of
// the row of results being sampled (taking the window's rows to follow the
// part's rows in proportion; a hint only, which a rotated or flipped grid
// merely makes less useful).  Such a window was corrected a while ago and
// lies in the outer caches or in memory; the kernels walk a few short rows
// at once, too short for the processor to fetch them ahead by itself, and
// would wait on every line.  A window read into its own buffer is in the
// inner caches already.
struct RowPrefetch {
  static constexpr int64_t kRowsAhead = 8;
  int64_t fetched = 0;
  void before(const Source& in, int32_t j, int32_t partRows) {
    if (!in.inPlace) return;
    const int64_t want = std::min(in.rows, (j + 1) * in.rows / partRows + kRowsAhead);
    if (want <= fetched) return;
    prefetchRows(in, fetched, want - fetched);
    fetched = want;
  }
};

// The source window of the box: in place when it lies inside one of the
// hook's corrected tiles, whose copy would cost as much as the sampling;
// otherwise read (and corrected, through the tiles) into buffer.
bool readSource(Yimg_Layer* layer, const Box& box, std::vector<double>& buffer, Source& in,
                const char16_t* origin, sc::yerr::Slot& e) {
  const int64_t x0 = box.x0, y0 = box.y0, sw = box.x1 - box.x0 + 1, sh = box.y1 - box.y0 + 1;
  const int32_t c = static_cast<int32_t>(x0), r = static_cast<int32_t>(y0);
  const int32_t w = static_cast<int32_t>(sw), h = static_cast<int32_t>(sh);
  const double* px = nullptr;
  std::ptrdiff_t stride = 0;
  if (!sc::rst::viewSourceF64(layer, c, r, w, h, &px, &stride, origin, e)) return false;
  in.inPlace = px != nullptr;
  if (!px) {
    buffer.resize(static_cast<size_t>(sw * sh));
    if (!sc::rst::readSourceF64(layer, c, r, w, h, buffer.data(), sw, origin, e)) return false;
    px = buffer.data();
    stride = sw;
  }
  const std::vector<double>& nulls = layer->priv->nullRecord;
  in.layer = layer;
  in.px = px;
  in.x0 = x0;
  in.y0 = y0;
  in.sw = stride;
  in.columns = sw;
  in.rows = sh;
  in.W = layer->width;
  in.H = layer->height;
  in.dW = static_cast<double>(in.W);
  in.dH = static_cast<double>(in.H);
  in.hasNulls = !nulls.empty();
  in.nullOut = in.hasNulls ? nulls[0] : 0.0;
  return true;
}

// Taps beyond the layer's edge: a given fill or option-6 value, else null
// (when the layer has null values), else the edge pixel.
enum class Edge { Constant, Null, Replicate };
struct EdgeRule {
  Edge edge = Edge::Replicate;
  double value = 0.0;
};

EdgeRule edgeRule(const Yimg_LayerPrivate* p, const double* fill, bool hasNulls) {
  EdgeRule r;
  if (fill || p->edgeValue) {
    r.edge = Edge::Constant;
    r.value = fill ? *fill : *p->edgeValue;
  } else if (hasNulls) {
    r.edge = Edge::Null;
  }
  return r;
}

// Nearest neighbour over one row of positions: the pixel whose square holds
// the position, `outside` beyond the layer.
void nearestRow(const Source& in, const double* px, const double* py, int32_t w, double outside,
                double* out) {
  for (int32_t i = 0; i < w; ++i) {
    const double tx = px[i] + 0.5, ty = py[i] + 0.5;
    double v = outside;
    if (tx >= 0 && ty >= 0 && tx < in.dW && ty < in.dH) {
      // Non-negative: truncation is the floor.
      v = in.px[(static_cast<int64_t>(ty) - in.y0) * in.sw + (static_cast<int64_t>(tx) - in.x0)];
      if (in.hasNulls && sc::rst::isNull(in.layer, v)) v = in.nullOut;
    }
    out[i] = v;
  }
}

// The weighted sum of the taps of a position at (fx, fy) + first, every tap
// tested: taps beyond the edge follow the edge rule, and a tap that is null
// (or beyond the edge of a layer with nulls) makes the sample null.  Taps of
// zero weight are not read, so an exact hit never turns null for its
// neighbour.
inline double checkedSum(const Source& in, KernelShape ks, const EdgeRule& edge, int64_t fx,
                         int64_t fy, const double* wx, const double* wy) {
  double acc = 0.0;
  bool null = false;
  for (int jj = 0; jj < ks.taps && !null; ++jj) {
    if (wy[jj] == 0.0) continue;
    int64_t yy = fy + ks.first + jj;
    const bool outY = yy < 0 || yy >= in.H;
    if (outY) yy = std::clamp<int64_t>(yy, 0, in.H - 1);
    const double* srow = in.px + (yy - in.y0) * in.sw;
    double rowAcc = 0.0;
    for (int ii = 0; ii < ks.taps; ++ii) {
      if (wx[ii] == 0.0) continue;
      int64_t xx = fx + ks.first + ii;
      const bool outX = xx < 0 || xx >= in.W;
      double s;
      if ((outX || outY) && edge.edge != Edge::Replicate) {
        if (edge.edge == Edge::Null) {
          null = true;
          break;
        }
        s = edge.value;
      } else {
        if (outX) xx = std::clamp<int64_t>(xx, 0, in.W - 1);
        s = srow[xx - in.x0];
        if (in.hasNulls && sc::rst::isNull(in.layer, s)) {
          null = true;
          break;
        }
      }
      rowAcc += wx[ii] * s;
    }
    acc += wy[jj] * rowAcc;
  }
  return null ? in.nullOut : acc;
}

// An interpolating kernel over one row of positions.  Positions whose taps
// all lie inside a layer without nulls, with weight on every tap, take the
// plain sums; the others go through checkedSum.
void kernelRow(const Source& in, sc::rst::Method method, const EdgeRule& edge, const double* px,
               const double* py, int32_t w, double outside, double* out) {
  const KernelShape ks = shapeOf(method);
  double wx[4], wy[4];
  for (int32_t i = 0; i < w; ++i) {
    const double x = px[i], y = py[i];
    double v = outside;
    const double tx = x + 0.5, ty = y + 0.5;
    if (tx >= 0 && ty >= 0 && tx < in.dW && ty < in.dH) {
      const int64_t fx = ifloor(x), fy = ifloor(y);
      const double ux = x - static_cast<double>(fx), uy = y - static_cast<double>(fy);
      weights(method, ux, wx);
      weights(method, uy, wy);
      const int64_t ax = fx + ks.first, ay = fy + ks.first;
      if (!in.hasNulls && ux != 0.0 && uy != 0.0 && ax >= 0 && ay >= 0 && ax + ks.taps <= in.W &&
          ay + ks.taps <= in.H) {
        // Every tap inside and weighted: the same sums without the checks.
        const double* b = in.px + (ay - in.y0) * in.sw + (ax - in.x0);
        const int64_t sw = in.sw;
        if (ks.taps == 2) {
          out[i] =
              wy[0] * (wx[0] * b[0] + wx[1] * b[1]) + wy[1] * (wx[0] * b[sw] + wx[1] * b[sw + 1]);
        } else {
          double acc = 0.0;
          for (int jj = 0; jj < 4; ++jj, b += sw)
            acc += wy[jj] * (((wx[0] * b[0] + wx[1] * b[1]) + wx[2] * b[2]) + wx[3] * b[3]);
          out[i] = acc;
        }
        continue;
      }
      v = checkedSum(in, ks, edge, fx, fy, wx, wy);
    }
    out[i] = v;
  }
}

// Samples the part (whose source window is box) into rect at (dx, dy):
// split, read the source window, sample row by row.
bool samplePart(Yimg_Layer* layer, const Part& pt, const Box& box, Yimg_PixelRect* rect, int32_t dx,
                int32_t dy, const double* fill, const char16_t* origin, sc::yerr::Slot& e) {
  const Yimg_LayerPrivate* p = layer->priv;
  const sc::rst::Resampling& rs = p->resample;
  Halves halves;
  if (splitInHalves(pt, box, rs.affine, shapeOf(rs.method), layer->width, layer->height, halves))
    return samplePart(layer, halves.first, halves.b1, rect, dx, dy, fill, origin, e) &&
           samplePart(layer, halves.second, halves.b2, rect, dx + halves.dx, dy + halves.dy, fill,
                      origin, e);

  Scratch& work = scratch();
  const double outside = fill ? *fill : sc::rst::outsideValue(layer);
  const RowSink rows = rowSink(rect, dx, dy, pt.w, work.row);
  if (box.empty()) {
    for (int32_t j = 0; j < pt.h; ++j) {
      double* out = rows.row(j);
      std::fill(out, out + pt.w, outside);
      rows.finish(j);
    }
    return true;
  }
  Source in;
  if (!readSource(layer, box, work.src, in, origin, e)) return false;
  const EdgeRule edge = edgeRule(p, fill, in.hasNulls);
  RowPrefetch ahead;
  for (int32_t j = 0; j < pt.h; ++j) {
    ahead.before(in, j, pt.h);
    const double* px = pt.x + j * pt.stride;
    const double* py = pt.y + j * pt.stride;
    if (rs.method == sc::rst::Method::Nearest)
      nearestRow(in, px, py, pt.w, outside, rows.row(j));
    else
      kernelRow(in, rs.method, edge, px, py, pt.w, outside, rows.row(j));
    rows.finish(j);
  }
  return true;
}

}  // namespace

namespace sc::rst {

bool readResampled(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h,
                   Yimg_PixelRect* rect, const double* fill, const char16_t* origin,
                   sc::yerr::Slot& e) {
  const sc::rst::Resampling& rs = layer->priv->resample;
  Scratch& sc = scratch();
  if (!(sc.serial == rs.serial && rs.serial != 0 && sc.c == c && sc.r == r && sc.w == w &&
        sc.h == h)) {
    sc.serial = 0;
    positions(rs, c, r, w, h, sc.xs, sc.ys);
    sc.serial = rs.serial;
    sc.c = c, sc.r = r, sc.w = w, sc.h = h;
  }
  const Part whole{sc.xs.data(), sc.ys.data(), w, w, h};
  return samplePart(layer, whole,
                    sourceBox(whole, rs.affine, shapeOf(rs.method), layer->width, layer->height),
                    rect, 0, 0, fill, origin, e);
}

}  // namespace sc::rst
