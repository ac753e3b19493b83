// Rasterising AOIs by scan lines over pixel centres: even-odd crossings
// with the half-open vertex rule, spans from ceil(left) to floor(right),
// plus the centres lying on horizontal edges and on vertices, so that every
// centre on a boundary counts as inside.
#include "aoi_raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "yerr.hpp"

namespace sc::aoi {

namespace {

// Coordinates closer than this to a pixel centre (in pixels) count as on it,
// so that centres on an edge survive the rounding of the map-to-pixel step.
constexpr double kEps = 1e-9;
// Columns far outside any grid are clamped before they become integers: 4e15
// is beyond any grid yet below 2^53, where doubles still hold whole numbers
// exactly, and far inside the int64_t range.
constexpr double kLimit = 4.0e15;

int64_t ceilCol(double x) {
  return static_cast<int64_t>(std::ceil(std::clamp(x - kEps, -kLimit, kLimit)));
}
int64_t floorCol(double x) {
  return static_cast<int64_t>(std::floor(std::clamp(x + kEps, -kLimit, kLimit)));
}

// Sorts spans and merges those that overlap or touch (b + 1 == next a), so a
// row's spans are disjoint and in order: the invariant the intersection and
// the fill rely on.
void normalise(std::vector<Raster::Span>& s) {
  std::sort(s.begin(), s.end());
  size_t w = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (w > 0 && s[i].first <= s[w - 1].second + 1) {
      s[w - 1].second = std::max(s[w - 1].second, s[i].second);
    } else {
      s[w++] = s[i];
    }
  }
  s.resize(w);
}

// The common part of two normalised span lists, by a merge walk: the span
// that ends first cannot meet anything further in the other list.
void intersect(const std::vector<Raster::Span>& a, const std::vector<Raster::Span>& b,
               std::vector<Raster::Span>& out) {
  out.clear();
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int64_t lo = std::max(a[i].first, b[j].first);
    int64_t hi = std::min(a[i].second, b[j].second);
    if (lo <= hi) out.emplace_back(lo, hi);
    if (a[i].second < b[j].second)
      ++i;
    else
      ++j;
  }
}

}  // namespace

bool Raster::prepare(const Yaoi_AreaOfInterest* aoi, const ToPixel& toPixel,
                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  objects_.clear();
  mode_ = aoi ? aoi->mode : 0;
  if (!aoi) return true;
  std::vector<Ring> rings;
  for (int32_t i = 0; i < aoi->count; ++i) {
    if (!objectRings(aoi->objects[i], rings)) {
      e.fail(u"yimg_LayerRead", __LINE__, nullptr,
             u"AOI object %d is neither a polygon nor a rectangle with vector data", i + 1);
      return false;
    }
    // Every ring of the object becomes closed edges in pixel coordinates; an
    // object's holes are simply more edges, which the even-odd rule makes
    // holes.  A point that is not finite would make every crossing undefined
    // and is refused.
    Object o;
    for (Ring& r : rings) {
      std::vector<double> xs, ys;
      for (const auto& [x, y] : r) xs.push_back(x), ys.push_back(y);
      Yerr_ErrorReport* cause = nullptr;
      if (!xs.empty() && !toPixel(xs.data(), ys.data(), xs.size(), &cause)) {
        e.fail(u"yimg_LayerRead", __LINE__, cause, u"Cannot carry AOI object %d into the grid",
               i + 1);
        return false;
      }
      for (size_t k = 0; k < xs.size(); ++k) {
        size_t n = (k + 1) % xs.size();
        if (!std::isfinite(xs[k]) || !std::isfinite(ys[k])) {
          e.fail(u"yimg_LayerRead", __LINE__, nullptr,
                 u"AOI object %d has a point that is not finite", i + 1);
          return false;
        }
        o.edges.push_back({xs[k], ys[k], xs[n], ys[n]});
      }
    }
    objects_.push_back(std::move(o));
  }
  return true;
}

void Raster::objectSpans(const std::vector<const Edge*>& edges, double r, std::vector<Span>& out) {
  out.clear();
  // The crossings of row r with the edges, half-open in y so that a vertex on
  // the row is counted once; sorted, they pair up into inside stretches.
  std::vector<double> xs;
  for (const Edge* e : edges) {
    bool up = e->y0 <= r && r < e->y1;
    bool down = e->y1 <= r && r < e->y0;
    if (up || down) xs.push_back(e->x0 + (r - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0));
  }
  std::sort(xs.begin(), xs.end());
  for (size_t k = 0; k + 1 < xs.size(); k += 2) {
    int64_t a = ceilCol(xs[k]), b = floorCol(xs[k + 1]);
    if (a <= b) out.emplace_back(a, b);
  }
  // Centres on horizontal edges and on vertices of this line.
  for (const Edge* e : edges) {
    if (std::fabs(e->y0 - r) <= kEps) {
      if (std::fabs(e->y1 - r) <= kEps) {
        int64_t a = ceilCol(std::min(e->x0, e->x1)), b = floorCol(std::max(e->x0, e->x1));
        if (a <= b) out.emplace_back(a, b);
      } else {
        double rx = std::round(e->x0);
        if (std::fabs(e->x0 - rx) <= kEps) out.emplace_back(ceilCol(rx), ceilCol(rx));
      }
    }
  }
  normalise(out);
}

void Raster::spansWith(const std::vector<std::vector<const Edge*>>& active, int64_t row,
                       std::vector<Span>& out) const {
  out.clear();
  std::vector<Span> one, tmp;
  double r = static_cast<double>(row);
  for (size_t i = 0; i < active.size(); ++i) {
    objectSpans(active[i], r, one);
    // Mode 1 keeps the pixels inside every object, any other mode those inside
    // any; an empty intersection can only stay empty, so the walk stops.
    if (i == 0) {
      out = one;
    } else if (mode_ == YAOI_MODE_INTERSECTION) {
      intersect(out, one, tmp);
      out.swap(tmp);
    } else {
      out.insert(out.end(), one.begin(), one.end());
      normalise(out);
    }
    if (mode_ == YAOI_MODE_INTERSECTION && out.empty()) return;
  }
}

void Raster::rowSpans(int64_t row, std::vector<Span>& out) const {
  std::vector<std::vector<const Edge*>> active(objects_.size());
  for (size_t i = 0; i < objects_.size(); ++i)
    for (const Edge& e : objects_[i].edges) active[i].push_back(&e);
  spansWith(active, row, out);
}

void Raster::fill(int64_t column, int64_t row, int32_t columns, int32_t rows, uint8_t* out,
                  std::ptrdiff_t rowStride, uint8_t value) const {
  if (columns <= 0 || rows <= 0) return;
  for (int32_t r = 0; r < rows; ++r)
    std::memset(out + r * rowStride, 0, static_cast<size_t>(columns));
  // Only the edges that reach the window's rows take part.
  double lo = static_cast<double>(row) - 1.0, hi = static_cast<double>(row + rows);
  std::vector<std::vector<const Edge*>> active(objects_.size());
  for (size_t i = 0; i < objects_.size(); ++i)
    for (const Edge& e : objects_[i].edges)
      if (std::max(e.y0, e.y1) >= lo && std::min(e.y0, e.y1) <= hi) active[i].push_back(&e);
  std::vector<Span> spans;
  for (int32_t r = 0; r < rows; ++r) {
    spansWith(active, row + r, spans);
    uint8_t* line = out + r * rowStride;
    for (const Span& s : spans) {
      int64_t a = std::max(s.first, column), b = std::min(s.second, column + columns - 1);
      if (a <= b) std::memset(line + (a - column), value, static_cast<size_t>(b - a + 1));
    }
  }
}

}  // namespace sc::aoi
