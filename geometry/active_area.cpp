// The active area of an image: the outline of the data pixels of one layer,
// traced pixel by pixel or reduced to the four extreme data pixels towards
// the image's corners, returned as a one-polygon region in map coordinates.
//
// Pixels are classified by position as well as by value: a position beyond
// the layer's edges is always background, so that the outline never leaves
// the raster whatever the fill value of the reads turns out to be once it is
// converted into the layer's pixel type.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "region_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "yimg.h"
#include "ymet.h"
#include "ymos_active_area.h"
#include "ymsc.h"
#include "ytxt.hpp"
#include "yxfr.h"

namespace {

constexpr const char16_t* kOrigin = u"ymos_ImageMapBoundaryX";
constexpr int32_t kWindow = 63;  // the tracing window, in pixels
constexpr int32_t kMargin = 2;   // the current pixel stays this far inside it
constexpr int32_t kCentre = 31;

// Direction offsets (column, row), rows counted downward: west, south-west,
// south, south-east, east, north-east, north, north-west.
constexpr int kDc[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kDr[8] = {0, 1, 1, 1, 0, -1, -1, -1};

struct Pixel {
  int64_t col = 0;
  int64_t row = 0;
  bool operator==(const Pixel& o) const { return col == o.col && row == o.row; }
};

struct PixelHash {
  size_t operator()(const Pixel& p) const {
    return std::hash<int64_t>()(p.col * 0x9E3779B97F4A7C15LL ^ p.row);
  }
};

// What one call holds, released on every path (in the reverse order).
struct Resources {
  sc::own::Names names;
  sc::own::Layer layer;
  sc::own::Meter meter;
  sc::own::Rect rowRect, window, edgeValue, block, line;
  sc::own::Poly polynomial;
  sc::own::XForm lineTransform, layerTransform, pixelToMap;
  sc::own::Data matrix;
};

inline double rectValue(const Yimg_PixelRect* r, int64_t c, int64_t row) {
  const char* p = static_cast<const char*>(r->data) + row * r->rowStride +
                  c * (r->elementStride > 0 ? r->elementStride : 8);
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline double roundHalfAway(double v) {
  return v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
}

// One call of the boundary operation.
class Boundary {
 public:
  Boundary(const double* range, sc::yerr::Slot& e) : low_(range[0]), high_(range[1]), e_(e) {}

  bool open(const Ytxt_Text* imageFile, int32_t layerIndex, Yint_InitData* init);
  bool trace();
  bool blockCorners();
  bool diagonalCorners();
  Ymos_Region* finish(const Ytxt_Text* imageFile, const Yxfr_XForm* mapToPixel);

  int32_t blockWidth() const { return layer()->blockWidth; }
  int32_t width() const { return static_cast<int32_t>(w_); }

 private:
  Yimg_Layer* layer() const { return res_.layer.get(); }
  bool background(double v) const { return low_ <= v && v <= high_; }
  bool inside(int64_t c, int64_t r) const { return c >= 0 && r >= 0 && c < w_ && r < h_; }

  bool fail(int line, Yerr_ErrorReport* cause, const char16_t* message) {
    e_.fail(kOrigin, line, cause, u"%s", message);
    return false;
  }
  bool print(double percent);
  bool cancelled(int line);

  // Tracing.
  bool readWindow(int64_t col0, int64_t row0);
  bool windowBackground(int64_t c, int64_t r) const;
  bool isBoundaryData(int64_t c, int64_t r) const;
  bool startPixel(int64_t r0, Pixel& s, bool& found);
  bool progressStep();
  void removeLoops();
  void setRectangle();
  void setCorners(const Pixel (&corners)[4]);

  double low_, high_;
  sc::yerr::Slot& e_;
  Resources res_;
  int64_t w_ = 0, h_ = 0;
  unsigned char fill_[16] = {};
  std::vector<Ymos_Point> list_;

  // The window of the walk: its upper-left pixel in the layer.
  int64_t winCol_ = 0, winRow_ = 0;
  double meterValue_ = 0.0, meterStep_ = 0.25;
  int64_t recentrings_ = 0;
};

bool Boundary::print(double percent) {
  sc::yerr::Owned cause;
  if (ymet_MeterInfoPrint(res_.meter.get(), percent, &cause) != 0)
    return fail(__LINE__, cause.release(), u"ymet_MeterInfoPrint failed");
  return true;
}

bool Boundary::cancelled(int line) {
  sc::yerr::Owned ignored;
  if (ymet_MeterCancelQuery(res_.meter.get(), &ignored) != 0) {
    fail(line, nullptr, u"Computing active area process interrupted");
    return true;
  }
  return false;
}

bool Boundary::open(const Ytxt_Text* imageFile, int32_t layerIndex, Yint_InitData* init) {
  Yerr_ErrorReport* cause = nullptr;
  res_.names.reset(yimg_LayerGetNames(imageFile, init, &cause));
  if (!res_.names) return fail(__LINE__, cause, u"yimg_LayerGetNames failed");
  if (layerIndex < 0 || layerIndex >= res_.names->count || !res_.names->strings[layerIndex]) {
    cause = yerr_CreateErrorReport(kOrigin, __LINE__, YERR_CLASS_ERROR, nullptr,
                                   u"Layer index %d is not one of the %d layers of %s", layerIndex,
                                   res_.names->count, imageFile, nullptr);
    return fail(__LINE__, cause, u"yimg_LayerOpen failed");
  }
  res_.layer.reset(yimg_LayerOpen(res_.names->strings[layerIndex], init, &cause, YIMG_OPT_READ, 0));
  if (!res_.layer) return fail(__LINE__, cause, u"yimg_LayerOpen failed");
  w_ = res_.layer->width;
  h_ = res_.layer->height;
  const int32_t type = res_.layer->pixelType;
  if (w_ < 1 || h_ < 1 || type < YGDA_U1 || type > YGDA_C128) {
    cause = yerr_CreateErrorReport(
        kOrigin, __LINE__, YERR_CLASS_ERROR, nullptr, u"The layer has %d x %d pixels of type %d",
        static_cast<int32_t>(w_), static_cast<int32_t>(h_), type, nullptr);
    return fail(__LINE__, cause, u"yimg_LayerOpen failed");
  }
  // The low bound in the layer's pixel type, the fill value of window reads.
  const Ypxm_ConvertRow* table = ymsc_AddressOf_ypxm_Convert();
  if (table && table[YGDA_F64][type]) table[YGDA_F64][type](&low_, fill_, 1);

  res_.meter.reset(ymet_MeterInfoCreate(nullptr, u"Computing Active Area", nullptr, nullptr));
  Ytxt_Text* task = ystr_Sprintf(nullptr, u"Computing active area for %s", nullptr, imageFile);
  ymet_MeterInfoChangeTaskName(res_.meter.get(), task, nullptr);
  ymsc_HeapFree(task);
  return print(0.0);
}

// ---- Tracing ----

bool Boundary::readWindow(int64_t col0, int64_t row0) {
  Yerr_ErrorReport* cause = nullptr;
  if (!res_.window) {
    res_.window.reset(yimg_PixelRectCreate(kWindow, kWindow, YGDA_F64, &cause));
    if (!res_.window) return fail(__LINE__, cause, u"yimg_PixelRectCreate failed");
  }
  if (yimg_LayerRasterPixelRectGet(layer(), static_cast<int32_t>(col0), static_cast<int32_t>(row0),
                                   kWindow, kWindow, fill_, res_.window.get(), &cause) != 0)
    return fail(__LINE__, cause, u"yimg_LayerRasterPixelRectGet failed");
  winCol_ = col0;
  winRow_ = row0;
  return true;
}

bool Boundary::windowBackground(int64_t c, int64_t r) const {
  if (!inside(c, r)) return true;
  return background(rectValue(res_.window.get(), c - winCol_, r - winRow_));
}

// A data pixel with at least one background neighbour.
bool Boundary::isBoundaryData(int64_t c, int64_t r) const {
  if (windowBackground(c, r)) return false;
  for (int k = 0; k < 8; ++k)
    if (windowBackground(c + kDc[k], r + kDr[k])) return true;
  return false;
}

// The first data pixel from the left of the first row from r0 down that has
// one.
bool Boundary::startPixel(int64_t r0, Pixel& s, bool& found) {
  found = false;
  Yerr_ErrorReport* cause = nullptr;
  if (!res_.rowRect) {
    res_.rowRect.reset(yimg_PixelRectCreate(static_cast<int32_t>(w_), 1, YGDA_F64, &cause));
    if (!res_.rowRect) return fail(__LINE__, cause, u"yimg_PixelRectCreate failed");
  }
  for (int64_t r = r0; r < h_; ++r) {
    if (yimg_LayerRasterPixelRectGet(layer(), 0, static_cast<int32_t>(r), static_cast<int32_t>(w_),
                                     1, fill_, res_.rowRect.get(), &cause) != 0)
      return fail(__LINE__, cause, u"yimg_LayerRasterPixelRectGet failed");
    for (int64_t c = 0; c < w_; ++c) {
      if (!background(rectValue(res_.rowRect.get(), c, 0))) {
        s = {c, r};
        found = true;
        return true;
      }
    }
  }
  return true;
}

bool Boundary::progressStep() {
  if (cancelled(__LINE__)) return false;
  ++recentrings_;
  if (recentrings_ % 101 == 0) meterStep_ = (100.0 - meterValue_) / 200.0;
  meterValue_ += meterStep_;
  return print(meterValue_);
}

// Drops the loops of the outline: after point i the walk goes on after the
// last later repetition of that point (the closing point excepted).
void Boundary::removeLoops() {
  const size_t n = list_.size();
  if (n < 3) return;
  std::unordered_map<Pixel, size_t, PixelHash> last;
  last.reserve(n);
  auto key = [](const Ymos_Point& p) {
    return Pixel{static_cast<int64_t>(p.x), static_cast<int64_t>(p.y)};
  };
  for (size_t j = 0; j + 1 < n; ++j) last[key(list_[j])] = j;
  std::vector<Ymos_Point> out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    out.push_back(list_[i]);
    auto it = last.find(key(list_[i]));
    size_t j = it != last.end() ? it->second : i;
    i = j > i ? j + 1 : i + 1;
  }
  if (out.size() < n) list_.swap(out);
}

bool Boundary::trace() {
  int64_t r0 = 0;
  for (;;) {
    Pixel s;
    bool found = false;
    if (!startPixel(r0, s, found)) return false;
    if (!found) return fail(__LINE__, nullptr, u"No boundary found");
    if (cancelled(__LINE__) || !print(50.0)) return false;
    meterValue_ = 50.0;
    meterStep_ = 0.25;
    recentrings_ = 0;

    list_.clear();
    list_.push_back({static_cast<double>(s.col), static_cast<double>(s.row)});
    if (!readWindow(s.col - kCentre, s.row - kMargin)) return false;

    // The walk is deterministic in (pixel, direction): a state seen twice
    // means it runs in a circle that misses the start.  Brent's cycle test
    // finds such a circle within a few rounds and keeps one state only.
    auto state = [&](const Pixel& p, int d) {
      return (static_cast<uint64_t>(p.row) * static_cast<uint64_t>(w_) +
              static_cast<uint64_t>(p.col)) *
                 8u +
             static_cast<uint64_t>(d);
    };
    uint64_t saved = state(s, 0), power = 1, steps = 0;
    Pixel c = s;
    int d = 0;
    for (;;) {
      Pixel n;
      bool accepted = false;
      // The first step also looks back north-west: below a skipped speck the
      // row above the start may hold data.
      const int tries = list_.size() == 1 ? 8 : 7;
      for (int k = 0; k < tries && !accepted; ++k) {
        const int dir = (d + k) % 8;
        n = {c.col + kDc[dir], c.row + kDr[dir]};
        accepted = isBoundaryData(n.col, n.row);
      }
      if (!accepted) {
        // A data pixel without a data neighbour is an outline of its own.
        bool isolated = c == s && list_.size() == 1;
        for (int k = 0; k < 8 && isolated; ++k)
          isolated = windowBackground(c.col + kDc[k], c.row + kDr[k]);
        if (!isolated) return fail(__LINE__, nullptr, u"No next pixel found");
        list_.push_back(list_.front());
        if (!progressStep()) return false;
        break;
      }
      const int64_t dc = n.col - c.col, dr = n.row - c.row;
      if (dr > 0)
        d = dc == 0 ? 0 : (dc > 0 ? 1 : 7);
      else if (dr == 0)
        d = dc > 0 ? 2 : 6;
      else
        d = dc == 0 ? 4 : (dc > 0 ? 3 : 5);
      list_.push_back({static_cast<double>(n.col), static_cast<double>(n.row)});
      if (n == s) {
        if (!progressStep()) return false;
        break;
      }
      c = n;
      const uint64_t now = state(c, d);
      if (now == saved) return fail(__LINE__, nullptr, u"No next pixel found");
      if (++steps == power) {
        saved = now;
        power *= 2;
        steps = 0;
      }
      const int64_t wc = c.col - winCol_, wr = c.row - winRow_;
      if (wc < kMargin || wc > kWindow - 1 - kMargin || wr < kMargin ||
          wr > kWindow - 1 - kMargin) {
        if (!readWindow(c.col - kCentre, c.row - kCentre) || !progressStep()) return false;
      }
    }
    if (cancelled(__LINE__) || !print(100.0)) return false;

    removeLoops();
    if (static_cast<double>(list_.size()) < 0.2 * static_cast<double>(w_ + h_)) {
      // A speck of data: look for the next outline below its start.
      list_.clear();
      r0 = s.row + 1;
      continue;
    }
    return true;
  }
}

// ---- Corner searches ----

void Boundary::setRectangle() {
  const double w1 = static_cast<double>(w_ - 1), h1 = static_cast<double>(h_ - 1);
  list_ = {{0.0, 0.0}, {0.0, h1}, {w1, h1}, {w1, 0.0}};
}

// The outline through the four corner pixels found.
void Boundary::setCorners(const Pixel (&corners)[4]) {
  list_.clear();
  for (const Pixel& p : corners)
    list_.push_back({static_cast<double>(p.col), static_cast<double>(p.row)});
}

// Read option 6: pixels read beyond the layer's edges take the low bound.
static bool setEdgeValue(Resources& res, double low, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  res.edgeValue.reset(yimg_PixelRectCreate(1, 1, YGDA_F64, &cause));
  if (!res.edgeValue) {
    e.fail(kOrigin, __LINE__, cause, u"yimg_PixelRectCreate failed");
    return false;
  }
  std::memcpy(res.edgeValue->data, &low, sizeof low);
  if (yimg_LayerChangeOptions(res.layer.get(), &cause, YIMG_OPT_EDGE_VALUE, res.edgeValue.get(),
                              0) != 0) {
    e.fail(kOrigin, __LINE__, cause, u"yimg_LayerChangeOptions failed");
    return false;
  }
  return true;
}

bool Boundary::blockCorners() {
  if (!setEdgeValue(res_, low_, e_)) return false;
  const int64_t bw = layer()->blockWidth > 0 ? layer()->blockWidth : w_;
  // Tall blocks (a single strip) are read a band of rows at a time.
  constexpr int64_t kMaxValues = int64_t{1} << 21;
  const int64_t bh =
      std::clamp<int64_t>(layer()->blockHeight, 1, std::max<int64_t>(1, kMaxValues / bw));
  Yerr_ErrorReport* cause = nullptr;
  res_.block.reset(
      yimg_PixelRectCreate(static_cast<int32_t>(bw), static_cast<int32_t>(bh), YGDA_F64, &cause));
  if (!res_.block) return fail(__LINE__, cause, u"yimg_PixelRectCreate failed");

  const int64_t blockRows = (h_ + bh - 1) / bh, blockCols = (w_ + bw - 1) / bw;
  const double share = 100.0 * static_cast<double>(bw * bh) / static_cast<double>(w_ * h_);
  Pixel corners[4];
  bool any = false;
  for (int k = 0; k < 4; ++k) {
    const bool fromBottom = k == 1 || k == 2, fromRight = k == 2 || k == 3;
    // The distance of a column or a row from the corner searched.
    auto colTerm = [&](int64_t c) { return fromRight ? w_ - 1 - c : c; };
    auto rowTerm = [&](int64_t r) { return fromBottom ? h_ - 1 - r : r; };
    ymet_MeterInfoSet(res_.meter.get(), 25.0 * k, 25.0 * (k + 1));
    double percent = 0.0;
    int64_t best = -1;
    Pixel bestPixel;
    for (int64_t bi = 0; bi < blockRows; ++bi) {
      const int64_t br = (fromBottom ? blockRows - 1 - bi : bi) * bh;
      const int64_t rows = std::min(bh, h_ - br);
      const int64_t rowNear = fromBottom ? br + rows - 1 : br;
      if (best >= 0 && rowTerm(rowNear) >= best) break;
      for (int64_t bj = 0; bj < blockCols; ++bj) {
        const int64_t bc = (fromRight ? blockCols - 1 - bj : bj) * bw;
        const int64_t cols = std::min(bw, w_ - bc);
        const int64_t colNear = fromRight ? bc + cols - 1 : bc;
        if (best >= 0 && rowTerm(rowNear) + colTerm(colNear) >= best) break;
        if (yimg_LayerRead(layer(), static_cast<int32_t>(bc), static_cast<int32_t>(br),
                           static_cast<int32_t>(cols), static_cast<int32_t>(rows), res_.block.get(),
                           &cause) != 0)
          return fail(__LINE__, cause, u"yimg_LayerRead failed");
        for (int64_t i = 0; i < rows; ++i) {
          const int64_t r = fromBottom ? br + rows - 1 - i : br + i;
          if (best >= 0 && rowTerm(r) + colTerm(colNear) >= best) break;
          for (int64_t j = 0; j < cols; ++j) {
            const int64_t c = fromRight ? bc + cols - 1 - j : bc + j;
            if (background(rectValue(res_.block.get(), c - bc, r - br))) continue;
            const int64_t value = rowTerm(r) + colTerm(c);
            if (best < 0 || value < best) {
              best = value;
              bestPixel = {c, r};
            }
            break;  // only the first data pixel of a row counts
          }
        }
        percent += share;
        if (!print(std::min(percent, 100.0))) return false;
        if (cancelled(__LINE__)) return false;
      }
    }
    corners[k] = bestPixel;
    any = any || best >= 0;
  }
  ymet_MeterInfoSet(res_.meter.get(), 0.0, 100.0);
  if (!any) {
    setRectangle();
    return true;
  }
  setCorners(corners);
  return true;
}

bool Boundary::diagonalCorners() {
  if (!setEdgeValue(res_, low_, e_)) return false;
  const double D = static_cast<double>(w_ + h_ - 2);
  const double s = std::sqrt(2.0) / 2.0;
  const int64_t n = static_cast<int64_t>(D * s);
  const double cx = static_cast<double>(w_ - 1) / 2.0, cy = static_cast<double>(h_ - 1) / 2.0;
  auto halfOf = [&](int k) {
    const double L = static_cast<double>((k == 0 || k == 2) ? h_ - 1 : w_ - 1);
    return L / (2.0 * s);
  };
  auto first = [](double half, int64_t v) {
    return static_cast<int64_t>(half - static_cast<double>(v));
  };
  auto last = [](double half, int64_t v) {
    return static_cast<int64_t>(half + 0.5 + static_cast<double>(v));
  };
  // Line v runs from u0 to u1 and gets longer with v, up to about twice the
  // number of lines.  It is read a piece at a time into a buffer of that
  // piece's size: the resampled read of a whole diagonal line would load the
  // square it spans.
  constexpr int64_t kPiece = 64;
  Yerr_ErrorReport* cause = nullptr;
  res_.line.reset(yimg_PixelRectCreate(static_cast<int32_t>(kPiece), 1, YGDA_F64, &cause));
  if (!res_.line) return fail(__LINE__, cause, u"yimg_PixelRectCreate failed");
  res_.polynomial.reset(yfga_BasePolynomialCreate(1, 2, 2, YGDA_F64, &cause));
  if (!res_.polynomial) return fail(__LINE__, cause, u"yxfr_XFormCreateFromPolyPair failed");

  static constexpr int kA[4] = {1, -1, -1, 1}, kB[4] = {-1, -1, 1, 1};
  Pixel corners[4];
  for (int k = 0; k < 4; ++k) {
    const double a = kA[k], b = kB[k], half = halfOf(k);
    // column = cx - (a - b) D / 4 + a s u - b s v, row = cy - (a + b) D / 4 + b s u + a s v:
    // line v = 0 touches the corner (TL, BL, BR, TR), later lines move inwards.
    const double c0 = cx - (a - b) * D / 4.0, r0 = cy - (a + b) * D / 4.0;
    Yfga_Polynomial* p = res_.polynomial.get();
    ygda_BaseDataSetElement(p->constants, 0, 0, c0);
    ygda_BaseDataSetElement(p->constants, 1, 0, r0);
    ygda_BaseDataSetElement(p->coefficients, 0, 0, a * s);
    ygda_BaseDataSetElement(p->coefficients, 0, 1, -b * s);
    ygda_BaseDataSetElement(p->coefficients, 1, 0, b * s);
    ygda_BaseDataSetElement(p->coefficients, 1, 1, a * s);
    res_.lineTransform.reset(yxfr_XFormCreateFromPolyPair(p, nullptr, &cause));
    if (!res_.lineTransform) return fail(__LINE__, cause, u"yxfr_XFormCreateFromPolyPair failed");
    if (yimg_LayerChangeOptions(layer(), &cause, YIMG_OPT_RESAMPLE, res_.lineTransform.get(),
                                u"Nearest Neighbor", 0) != 0)
      return fail(__LINE__, cause, u"yimg_LayerChangeOptions failed");

    bool found = false;
    for (int64_t v = 0; v < n && !found; ++v) {
      const int64_t u0 = first(half, v), u1 = last(half, v);
      for (int64_t p0 = u0; p0 <= u1 && !found; p0 += kPiece) {
        const int64_t count = std::min(kPiece, u1 - p0 + 1);
        // A piece whose positions all lie beyond the raster holds no data.
        const double ua = static_cast<double>(p0), ub = static_cast<double>(p0 + count - 1);
        const double vv0 = static_cast<double>(v);
        const double ca = c0 + a * s * ua - b * s * vv0, cb = c0 + a * s * ub - b * s * vv0;
        const double ra = r0 + b * s * ua + a * s * vv0, rb = r0 + b * s * ub + a * s * vv0;
        if (std::max(ca, cb) < -1.0 || std::min(ca, cb) > static_cast<double>(w_) ||
            std::max(ra, rb) < -1.0 || std::min(ra, rb) > static_cast<double>(h_))
          continue;
        if (yimg_LayerRead(layer(), static_cast<int32_t>(p0), static_cast<int32_t>(v),
                           static_cast<int32_t>(count), 1, res_.line.get(), &cause) != 0)
          return fail(__LINE__, cause, u"yimg_LayerRead failed");
        for (int64_t i = 0; i < count; ++i) {
          // The value first: the image pixel is needed only for data.
          if (background(rectValue(res_.line.get(), i, 0))) continue;
          const double u = static_cast<double>(p0 + i), vv = static_cast<double>(v);
          const double col = roundHalfAway(c0 + a * s * u - b * s * vv);
          const double row = roundHalfAway(r0 + b * s * u + a * s * vv);
          const auto ci = static_cast<int64_t>(col), ri = static_cast<int64_t>(row);
          if (!inside(ci, ri)) continue;
          corners[k] = {ci, ri};
          found = true;
          break;
        }
      }
      if (!found) {
        if (cancelled(__LINE__)) return false;
        if (!print(25.0 * k + 100.0 * static_cast<double>(v + 1) / (4.0 * static_cast<double>(n))))
          return false;
      }
    }
    res_.lineTransform.reset();
    if (!found && k == 0) {  // no data pixel at all
      setRectangle();
      return true;
    }
    // The lines sample the raster at 45 degrees and step over some pixels:
    // a data area of a few pixels may be missed from one corner although
    // another found it.  The corner found before stands in for it.
    if (!found) corners[k] = corners[k - 1];
  }
  setCorners(corners);
  return true;
}

// ---- The region ----

Ymos_Region* Boundary::finish(const Ytxt_Text* imageFile, const Yxfr_XForm* mapToPixel) {
  Yerr_ErrorReport* cause = nullptr;
  int32_t count = static_cast<int32_t>(list_.size());
  auto* points = sc::geom::heapArray<Ymos_Point>(static_cast<size_t>(count));
  if (!points) return fail(__LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  std::copy(list_.begin(), list_.end(), points);
  points = removeRedundantPoints(points, &count, 1.0, 0.01);
  if (count > 1 && points[0].x == points[count - 1].x && points[0].y == points[count - 1].y)
    --count;
  sc::own::Heap<Ymos_Point> owned(points);

  // Pixel centres to map coordinates.
  const Yxfr_XForm* toPixel = mapToPixel;
  if (!toPixel) {
    Yxfr_XForm* read = nullptr;
    const int32_t status = yimg_LayerMapInformationRead(layer(), nullptr, nullptr, &read, &cause);
    res_.layerTransform.reset(read);
    if (status != 0) return fail(__LINE__, cause, u"yimg_LayerMapInformationRead failed"), nullptr;
    toPixel = res_.layerTransform.get();
  }
  if (!toPixel) {
    cause = yerr_CreateErrorReport(kOrigin, __LINE__, YERR_CLASS_ERROR, nullptr,
                                   u"%s has no georeference", imageFile, nullptr);
    return fail(__LINE__, cause, u"yxfr_XFormInvert failed"), nullptr;
  }
  res_.pixelToMap.reset(yxfr_XFormInvert(toPixel, 0, &cause));
  if (!res_.pixelToMap) return fail(__LINE__, cause, u"yxfr_XFormInvert failed"), nullptr;
  res_.matrix.reset(sc::geom::makeMatrix(points, count, &cause));
  if (!res_.matrix) return fail(__LINE__, cause, u"yfga_MatrixCreate failed"), nullptr;
  if (yxfr_Transform(res_.pixelToMap.get(), res_.matrix.get(), res_.matrix.get(), &cause) != 0)
    return fail(__LINE__, cause, u"yxfr_Transform failed"), nullptr;
  for (int32_t i = 0; i < count; ++i)
    points[i] = {sc::geom::matrixX(res_.matrix.get(), i), sc::geom::matrixY(res_.matrix.get(), i)};

  // One ring: the region's points, one closed arc and one polygon on its left.
  sc::own::Region region(ymos_RegionInit(nullptr));
  if (!region) return fail(__LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  region->points = owned.release();
  region->npoints = count;
  region->arcs = sc::geom::heapArray<Ymos_Arc>(1);
  region->polygons = sc::geom::heapArray<Ymos_Polygon>(1);
  if (!region->arcs || !region->polygons)
    return fail(__LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  region->narcs = 1;
  region->npolygons = 1;
  Ymos_Arc& arc = region->arcs[0];
  arc.id = 0;
  arc.fnode = 0;
  arc.tnode = 0;
  arc.lpoly = 0;
  arc.rpoly = -1;
  arc.npoints = count + 1;
  arc.pointIdx = sc::geom::heapArray<int32_t>(static_cast<size_t>(count) + 1);
  arc.points = sc::geom::heapArray<Ymos_Point*>(static_cast<size_t>(count) + 1);
  Ymos_Polygon& polygon = region->polygons[0];
  polygon.id = 0;
  polygon.narcs = 1;
  polygon.arcIdx = sc::geom::heapArray<int32_t>(1);
  polygon.arcs = sc::geom::heapArray<Ymos_Arc*>(1);
  polygon.dirs = sc::geom::heapArray<int32_t>(1);
  if (!arc.pointIdx || !arc.points || !polygon.arcIdx || !polygon.arcs || !polygon.dirs)
    return fail(__LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  for (int32_t i = 0; i < count; ++i) arc.pointIdx[i] = i;
  arc.pointIdx[count] = 0;
  polygon.arcIdx[0] = 0;
  polygon.dirs[0] = YMOS_DIR_OUTER_FORWARD;
  sc::geom::rebuildRegionPointers(region.get());
  ymos_ArcLength(region->arcs, 1);
  ymos_PolyArea(region->polygons, 1);
  polygon.perimeter = arc.length;

  region->bbox = yvec_BboxCreate(&cause);
  if (!region->bbox) return fail(__LINE__, cause, sc::yerr::kOutOfMemory), nullptr;
  if (!ymos_BboxByPoints(region->bbox, region->points, count, &cause))
    return fail(__LINE__, cause, sc::yerr::kOutOfMemory), nullptr;
  polygon.bbox = yvec_BboxCopy(region->bbox, &cause);
  if (!polygon.bbox) return fail(__LINE__, cause, sc::yerr::kOutOfMemory), nullptr;
  region->names = ystr_StringListCreate(0);
  polygon.names = ystr_StringListCreate(0);
  if (!region->names || !polygon.names || ystr_StringListAppend(region->names, imageFile) != 0 ||
      ystr_StringListAppend(polygon.names, imageFile) != 0)
    return fail(__LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  region->id = 0;
  return region.release();
}

}  // namespace

extern "C" {

Ymos_Region* ymos_ImageMapBoundaryX(const Ytxt_Text* imageFile, int32_t layerIndex,
                                    const double* backgroundRange, int32_t trace, double /*x1*/,
                                    double /*x2*/, const Yxfr_XForm* mapToPixel,
                                    Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!imageFile || !backgroundRange || !(backgroundRange[0] <= backgroundRange[1])) {
    e.fail(kOrigin, __LINE__, nullptr, u"Not enough information available");
    return nullptr;
  }
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Ymos_Region* {
    Boundary b(backgroundRange, e);
    if (!b.open(imageFile, layerIndex, init)) return nullptr;
    bool ok;
    if (trace)
      ok = b.trace();
    else if (b.blockWidth() != b.width())
      ok = b.diagonalCorners();
    else
      ok = b.blockCorners();
    if (!ok) return nullptr;
    return b.finish(imageFile, mapToPixel);
  });
}

Ymos_Region* ymos_ImageMapBoundary(const Ytxt_Text* imageFile, int32_t layerIndex,
                                   const double* backgroundRange, int32_t trace, double x1,
                                   double x2, Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  Ymos_Region* region = ymos_ImageMapBoundaryX(imageFile, layerIndex, backgroundRange, trace, x1,
                                               x2, nullptr, init, &cause);
  if (!region) e.fail(u"ymos_ImageMapBoundary", __LINE__, cause, u"Error generating boundary!");
  return region;
}

}  // extern "C"
