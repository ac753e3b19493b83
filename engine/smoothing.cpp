// The smoothing pass along cutlines: a (2k+1) x (2k+1) box mean over a
// buffer around each smoothed overlap polygon's cutline piece, in tiles of
// 64 x 64 output pixels.
//
// Only values as they were before the pass feed the filter: each tile row
// reads the k rows below it before anything of it is written and keeps the
// last k rows of itself (read before its tiles are written) as the next
// row's strip above; each tile likewise reads the k columns right of it and
// keeps its own last k columns for the next tile.  A tile that does not
// properly meet the buffer is neither read nor written.
//
// A pixel is smoothed when its centre lies in the buffer (boundary
// included), inside the output's area where it has one, and it is not empty
// (the background in every band).  Its mean runs over the neighbours inside
// the output that are not empty, rows outermost then columns, so the result
// is the same whatever the tiling.  Writes go through the clip boundary.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "feather_operations_internal.hpp"
#include "kernels.hpp"
#include "region_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "simple_operations_internal.hpp"
#include "smoothing_internal.hpp"
#include "ymos_buffer.h"
#include "ymos_predicates.h"

namespace {

constexpr const char16_t* kOrigin = u"smoothOperationX";
constexpr int32_t kTile = 64;

// Point-in-region tests along rows of constant y: each polygon's ring
// segments are bucketed by y once; a row's crossings with every polygon are
// found once and sorted, and a point is inside a polygon when an odd number
// of crossings lie to its right.  Where a point lies on or next to the
// boundary (a crossing within rounding of it, or a row through a vertex),
// the exact test decides (ymos_PointInsidePoly, boundary included).
class RegionScan {
 public:
  explicit RegionScan(const Ymos_Region* region) : region_(region) {
    if (!region || region->npolygons < 1) return;
    polygons_.resize(static_cast<size_t>(region->npolygons));
    for (int32_t p = 0; p < region->npolygons; ++p) {
      const Ymos_Polygon& poly = region->polygons[p];
      for (int32_t a = 0; a < poly.narcs; ++a) {
        const Ymos_Arc* arc = poly.arcs[a];
        for (int32_t k = 1; k < arc->npoints; ++k) {
          const Ymos_Point& p0 = region->points[arc->pointIdx[k - 1]];
          const Ymos_Point& p1 = region->points[arc->pointIdx[k]];
          segments_.push_back({p0, p1, p});
        }
      }
    }
    if (segments_.empty()) return;
    std::vector<std::pair<double, double>> ranges;
    ranges.reserve(segments_.size());
    for (const Segment& g : segments_)
      ranges.push_back({std::min(g.a.y, g.b.y), std::max(g.a.y, g.b.y)});
    buckets_ = sc::eng::YBuckets(ranges);
  }

  // Whether the rectangle (xmin, xmax, ymin, ymax) lies wholly inside: no
  // boundary segment's box meets it and its centre is inside.  A segment
  // that reaches the rectangle's rows lies in a bucket of them (the lowest
  // y they share is in both ranges), so only those buckets are looked at.
  bool covers(const double* rect) {
    const auto meets = [rect](const Segment& g) {
      return std::max(g.a.x, g.b.x) >= rect[0] && std::min(g.a.x, g.b.x) <= rect[1] &&
             std::max(g.a.y, g.b.y) >= rect[2] && std::min(g.a.y, g.b.y) <= rect[3];
    };
    if (segments_.empty()) return false;
    if (rect[2] <= rect[3]) {
      for (size_t k = buckets_.bucketOf(rect[2]); k <= buckets_.bucketOf(rect[3]); ++k)
        for (const int32_t s : buckets_.bucket(k))
          if (meets(segments_[static_cast<size_t>(s)])) return false;
    } else {
      for (const Segment& g : segments_)
        if (meets(g)) return false;
    }
    return exact(0.5 * (rect[0] + rect[1]), 0.5 * (rect[2] + rect[3]));
  }

  bool inside(double x, double y) {
    if (segments_.empty()) return false;
    if (y != rowY_) crossings(y);
    if (exactRow_) return exact(x, y);
    const double eps = 1e-9 * (1.0 + std::fabs(x));
    for (const std::vector<double>& xs : polygons_) {
      auto it = std::upper_bound(xs.begin(), xs.end(), x);
      if ((it != xs.end() && *it - x <= eps) || (it != xs.begin() && x - *(it - 1) <= eps))
        return exact(x, y);
      if (((xs.end() - it) & 1) != 0) return true;
    }
    return false;
  }

 private:
  struct Segment {
    Ymos_Point a, b;
    int32_t polygon;
  };

  void crossings(double y) {
    rowY_ = y;
    exactRow_ = false;
    for (std::vector<double>& xs : polygons_) xs.clear();
    const double eps = 1e-9 * (1.0 + std::fabs(y));
    const double k = buckets_.position(y);
    if (k < -1.0 || k > static_cast<double>(buckets_.buckets())) return;
    for (const int32_t s : buckets_.bucket(buckets_.bucketOf(y))) {
      const Segment& g = segments_[static_cast<size_t>(s)];
      if (std::fabs(g.a.y - y) <= eps || std::fabs(g.b.y - y) <= eps) exactRow_ = true;
      if ((g.a.y <= y) == (g.b.y <= y)) continue;
      polygons_[static_cast<size_t>(g.polygon)].push_back(g.a.x + (y - g.a.y) * (g.b.x - g.a.x) /
                                                                      (g.b.y - g.a.y));
    }
    for (std::vector<double>& xs : polygons_) std::sort(xs.begin(), xs.end());
  }

  bool exact(double x, double y) const {
    const Ymos_Point p{x, y};
    for (int32_t q = 0; q < region_->npolygons; ++q)
      if (ymos_PointInsidePoly(&p, &region_->polygons[q])) return true;
    return false;
  }

  const Ymos_Region* region_;
  std::vector<Segment> segments_;
  sc::eng::YBuckets buckets_;                  // the segments by bucket of y
  std::vector<std::vector<double>> polygons_;  // the current row's crossings
  double rowY_ = std::numeric_limits<double>::quiet_NaN();
  bool exactRow_ = false;
};

}  // namespace

namespace sc::eng {

TileMeets::TileMeets(const Ymos_Region* region) : region_(region) {
  plain_ =
      !region || !region->bbox || region->npolygons < 1 || !region->polygons || region->narcs < 1;
  for (int32_t i = 0; !plain_ && i < region->npoints; ++i)
    plain_ = !std::isfinite(region->points[i].x) || !std::isfinite(region->points[i].y);
  for (int32_t p = 0; !plain_ && p < region->npolygons; ++p) {
    const Ymos_Polygon& poly = region->polygons[p];
    plain_ = !poly.bbox;
    std::vector<Span> arcs;
    for (int32_t k = 0; !plain_ && k < poly.narcs && poly.arcs; ++k) {
      const Ymos_Arc* arc = poly.arcs[k];
      Span sp{arc, std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
              -std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
      for (int32_t j = 0; arc && arc->points && j < arc->npoints; ++j) {
        const Ymos_Point* q = arc->points[j];
        if (!q) continue;
        plain_ = plain_ || !std::isfinite(q->x) || !std::isfinite(q->y);
        sp.xmin = std::min(sp.xmin, q->x), sp.xmax = std::max(sp.xmax, q->x);
        sp.ymin = std::min(sp.ymin, q->y), sp.ymax = std::max(sp.ymax, q->y);
      }
      if (arc && arc->points && arc->npoints >= 2 && sp.xmin <= sp.xmax) arcs.push_back(sp);
    }
    arcs_.push_back(std::move(arcs));
  }
  for (int32_t p = 0; !plain_ && p < region->npolygons; ++p) {
    RowIndex ix;
    sc::geom::forEachSegment(region->polygons[p], [&](const Ymos_Point& a, const Ymos_Point& b) {
      ix.segs.push_back({a, b});
      return false;
    });
    std::vector<std::pair<double, double>> ranges;
    ranges.reserve(ix.segs.size());
    for (const auto& [a, b] : ix.segs) ranges.push_back({std::min(a.y, b.y), std::max(a.y, b.y)});
    ix.buckets = YBuckets(ranges);
    index_.push_back(std::move(ix));
  }
}

// Counted, each bucket filled from its start, the starts put back.
YBuckets::YBuckets(const std::vector<std::pair<double, double>>& ranges) {
  if (ranges.empty()) return;
  double ymin = std::numeric_limits<double>::max(), ymax = -ymin;
  for (const auto& [lo, hi] : ranges) ymin = std::min(ymin, lo), ymax = std::max(ymax, hi);
  const size_t n = std::min<size_t>(ranges.size(), 4096);
  y0_ = ymin;
  cell_ = std::max((ymax - ymin) / static_cast<double>(n), 1e-12);
  first_.assign(n + 1, 0);
  for (const auto& [lo, hi] : ranges)
    for (size_t k = bucketOf(lo); k <= bucketOf(hi); ++k) ++first_[k + 1];
  for (size_t k = 1; k <= n; ++k) first_[k] += first_[k - 1];
  items_.resize(first_[n]);
  for (size_t i = 0; i < ranges.size(); ++i)
    for (size_t k = bucketOf(ranges[i].first); k <= bucketOf(ranges[i].second); ++k)
      items_[first_[k]++] = static_cast<int32_t>(i);
  for (size_t k = n; k > 0; --k) first_[k] = first_[k - 1];
  first_[0] = 0;
}

size_t YBuckets::bucketOf(double y) const {
  const double k = position(y);
  if (!(k > 0.0)) return 0;
  return std::min(static_cast<size_t>(std::min(k, 1e15)), first_.size() - 2);
}

bool TileMeets::meets(const double* rect) {
  const bool finite = std::isfinite(rect[0]) && std::isfinite(rect[1]) && std::isfinite(rect[2]) &&
                      std::isfinite(rect[3]);
  if (plain_ || !finite || rect[0] > rect[1] || rect[2] > rect[3]) {
    sc::yerr::Owned dropped;
    return ymos_RectProperIntersectWithRegion(rect, region_, &dropped) != 0;
  }
  if (!ymos_RectProperIntersectWithBbox(rect, region_->bbox)) return false;
  const Ymos_Point probes[5] = {{(rect[0] + rect[1]) / 2.0, (rect[2] + rect[3]) / 2.0},
                                {rect[0], rect[2]},
                                {rect[1], rect[2]},
                                {rect[1], rect[3]},
                                {rect[0], rect[3]}};
  for (int32_t i = 0; i < region_->npolygons; ++i) {
    const Ymos_Polygon& poly = region_->polygons[i];
    if (!ymos_RectProperIntersectWithBbox(rect, poly.bbox)) continue;
    for (const Ymos_Point& p : probes)
      if (inside(p, i)) return true;
    for (const Span& sp : arcs_[static_cast<size_t>(i)])
      if (sp.xmin < rect[1] && rect[0] < sp.xmax && sp.ymin < rect[3] && rect[2] < sp.ymax &&
          ymos_RectProperIntersectWithArc(rect, sp.arc))
        return true;
  }
  return false;
}

const TileMeets::Row& TileMeets::row(double y, int32_t polygon) {
  for (const Row& r : rows_)
    if (r.y == y && r.polygon == polygon) return r;
  if (rows_.size() >= 16) rows_.clear();
  Row r{polygon, y, {}, {}, {}};
  // Only a segment whose y range holds y adds to the row: those of y's
  // bucket, in the boundary's order.
  const RowIndex& ix = index_[static_cast<size_t>(polygon)];
  for (const int32_t s : ix.buckets.bucket(ix.buckets.bucketOf(y))) {
    const auto& [a, b] = ix.segs[static_cast<size_t>(s)];
    if (a.y == y) r.vertices.push_back(a.x);
    if (b.y == y) r.vertices.push_back(b.x);
    if (a.y == b.y) {
      if (a.y == y) r.level.push_back({a.x, b.x});
    } else if (sc::geom::crossesRow(a, b, y)) {
      r.crossings.push_back(sc::geom::rowCrossing(a, b, y));
    }
  }
  std::sort(r.vertices.begin(), r.vertices.end());
  std::sort(r.crossings.begin(), r.crossings.end());
  rows_.push_back(std::move(r));
  return rows_.back();
}

// The box, inclusive, then the row.
bool TileMeets::inside(const Ymos_Point& p, int32_t polygon) {
  const Ymos_Polygon& poly = region_->polygons[polygon];
  if (plain_ || !std::isfinite(p.x) || !std::isfinite(p.y))
    return ymos_PointInsidePoly(&p, &poly) != 0;
  const Yvec_Bbox& box = *poly.bbox;
  if (p.x < box.xmin || p.x > box.xmax || p.y < box.ymin || p.y > box.ymax) return false;
  if (poly.narcs < 1 || !poly.arcs) return false;
  const Row& r = row(p.y, polygon);
  if (std::binary_search(r.vertices.begin(), r.vertices.end(), p.x) ||
      std::binary_search(r.crossings.begin(), r.crossings.end(), p.x))
    return true;
  for (const auto& [x0, x1] : r.level)
    if (x0 <= x1 ? (x0 <= p.x && p.x <= x1) : (x1 <= p.x && p.x <= x0)) return true;
  const auto at = std::lower_bound(r.crossings.begin(), r.crossings.end(), p.x);
  const auto left = at - r.crossings.begin(), right = r.crossings.end() - at;
  return left % 2 == 1 || right % 2 == 1;
}

}  // namespace sc::eng

namespace {

// A stack of f64 rectangles holding the pixels of columns [c0, c0 + w) and
// rows [r0, r0 + h) of the output (empty when w or h is 0).
struct Strip {
  sc::own::RectStack rects;
  int32_t c0 = 0, r0 = 0, w = 0, h = 0;
  double at(int32_t band, int32_t c, int32_t r) const {
    const Yimg_PixelRect* x = rects->rects[band];
    return *reinterpret_cast<const double*>(static_cast<const char*>(x->data) +
                                            static_cast<std::ptrdiff_t>(r - r0) * x->rowStride +
                                            static_cast<std::ptrdiff_t>(c - c0) * 8);
  }
  bool holds(int32_t c, int32_t r) const { return c >= c0 && c < c0 + w && r >= r0 && r < r0 + h; }
};

double& pixel(Yimg_PixelRect* x, int32_t c, int32_t r) {
  return *reinterpret_cast<double*>(static_cast<char*>(x->data) +
                                    static_cast<std::ptrdiff_t>(r) * x->rowStride +
                                    static_cast<std::ptrdiff_t>(c) * 8);
}

// One polygon's pass.
class Pass {
 public:
  Pass(Yimg_LayerStack* output, const Ymos_MosaicOutput* entry, int32_t bands, Yimg_Layer* clip,
       Ymet_MeterInfo* meter, double* running, sc::yerr::Slot& e)
      : output_(output),
        entry_(entry),
        bands_(bands),
        clip_(clip),
        meter_(meter),
        running_(running),
        e_(e),
        columns_(output->layers[0]->width),
        rows_(output->layers[0]->height),
        background_(sc::eng::layerBackground(output->layers[0])),
        area_(entry->area && entry->area->npolygons > 0 ? entry->area : nullptr),
        areaScan_(area_) {}

  bool run(const Ymos_Region* buffer, int32_t k, double share) {
    const Yprj_MapInfo& m = *entry_->mapInfo;
    x0_ = m.upperLeftCenter.x, y0_ = m.upperLeftCenter.y;
    px_ = m.pixelSize.width, py_ = m.pixelSize.height;
    if (entry_->rotation) {
      Yerr_ErrorReport* cause = nullptr;
      inverse_.reset(yxfr_XFormInvert(entry_->rotation, 0, &cause));
      if (!inverse_)
        return e_.fail(kOrigin, __LINE__, cause, u"Cannot invert the output grid"), false;
    }
    // Step 4.3: the window of the buffer's box.
    int64_t left, top, right, bottom;
    if (!window(buffer, &left, &top, &right, &bottom)) return false;
    if (left >= right || top >= bottom) return true;
    k_ = k;
    scan_ = std::make_unique<RegionScan>(buffer);
    meets_ = std::make_unique<sc::eng::TileMeets>(buffer);
    const int32_t l = static_cast<int32_t>(left), t = static_cast<int32_t>(top);
    const int32_t rr = static_cast<int32_t>(right), b = static_cast<int32_t>(bottom);
    stripL_ = std::max(0, l - k);
    stripR_ = std::min(rr + k, columns_);
    // Step 4.4: the stacks.
    const int32_t sw = stripR_ - stripL_;
    if (!make(&tileIn_, kTile, kTile) || !make(&tileOut_, kTile, kTile) || !make(&above_, sw, k) ||
        !make(&below_, sw, k) || !make(&nextAbove_, sw, k) || !make(&left_, k, kTile) ||
        !make(&right_, k, kTile) || !make(&nextLeft_, k, kTile))
      return false;
    // Step 4.5.
    const int64_t tiles = ((b - t + kTile - 1) / kTile) * ((rr - l + kTile - 1) / kTile);
    const double step = share / static_cast<double>(tiles);
    // Step 4.6.
    if (!read(&nextAbove_, stripL_, std::max(0, t - k), sw, t - std::max(0, t - k))) return false;
    for (int32_t y = t; y < b; y += kTile) {
      const int32_t ye = std::min(y + kTile, b);
      if (!copy(nextAbove_, &above_)) return false;
      below_.w = below_.h = 0;
      if (ye < rows_) {
        if (!read(&below_, stripL_, ye, sw, std::min(ye + k, rows_) - ye) ||
            !read(&nextAbove_, stripL_, ye - k, sw, k))
          return false;
      }
      if (!read(&nextLeft_, std::max(0, l - k), y, l - std::max(0, l - k), ye - y)) return false;
      for (int32_t x = l; x < rr; x += kTile) {
        const int32_t xe = std::min(x + kTile, rr);
        if (ymet_MeterCancelQuery(meter_, nullptr))
          return e_.fail(kOrigin, __LINE__, nullptr, u"Process interrupted"), false;
        if (!copy(nextLeft_, &left_)) return false;
        right_.w = right_.h = 0;
        if (xe < columns_) {
          if (!read(&right_, xe, y, std::min(xe + k, columns_) - xe, ye - y) ||
              !read(&nextLeft_, xe - k, y, k, ye - y))
            return false;
        }
        if (meets(x, y, xe, ye) && !tile(x, y, xe, ye)) return false;
        if (meter_) {
          *running_ += step;
          Yerr_ErrorReport* cause = nullptr;
          if (ymet_MeterInfoPrint(meter_, *running_, &cause) != 0 || cause)
            return e_.fail(kOrigin, __LINE__, cause, u"ymet_MeterInfoPrint failed"), false;
        }
      }
    }
    return true;
  }

 private:
  bool make(Strip* s, int32_t w, int32_t h) {
    Yerr_ErrorReport* cause = nullptr;
    s->rects.reset(
        yimg_PixelRectStackCreate(bands_, std::max(w, 1), std::max(h, 1), YGDA_F64, &cause));
    if (s->rects) return true;
    e_.fail(kOrigin, __LINE__, cause, u"PixelRectStackCreate failed");
    return false;
  }

  bool read(Strip* s, int32_t c0, int32_t r0, int32_t w, int32_t h) {
    s->c0 = c0, s->r0 = r0, s->w = std::max(w, 0), s->h = std::max(h, 0);
    if (w <= 0 || h <= 0) return true;
    Yerr_ErrorReport* cause = nullptr;
    if (yimg_LayerStackRead(output_, c0, r0, w, h, s->rects.get(), &cause) == 0) return true;
    e_.fail(kOrigin, __LINE__, cause, u"yimg_LayerStackRead failed");
    return false;
  }

  bool copy(const Strip& from, Strip* to) {
    Yerr_ErrorReport* cause = nullptr;
    if (yimg_PixelRectStackCopy(from.rects.get(), to->rects.get(), &cause) != 0) {
      e_.fail(kOrigin, __LINE__, cause, u"yimg_PixelRectStackCopy failed");
      return false;
    }
    to->c0 = from.c0, to->r0 = from.r0, to->w = from.w, to->h = from.h;
    return true;
  }

  // Output pixel (c, r) on the map.
  void centre(double c, double r, double* x, double* y) const {
    if (!entry_->rotation) {
      *x = x0_ + c * px_;
      *y = y0_ - r * py_;
      return;
    }
    sc::own::Data p(ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
    *x = c, *y = r;
    if (!p) return;
    ygda_BaseDataSetElement(p.get(), 0, 0, c);
    ygda_BaseDataSetElement(p.get(), 1, 0, r);
    if (yxfr_Transform(entry_->rotation, p.get(), p.get(), nullptr) != 0) return;
    *x = ygda_BaseDataGetElement(p.get(), 0, 0);
    *y = ygda_BaseDataGetElement(p.get(), 1, 0);
  }

  // The window of the buffer's box in output pixels, clamped to the output
  // (a rotated output: the box's corners through the inverse of its grid).
  bool window(const Ymos_Region* buffer, int64_t* left, int64_t* top, int64_t* right,
              int64_t* bottom) {
    double xmin = std::numeric_limits<double>::max(), xmax = -xmin, ymin = xmin, ymax = -xmin;
    for (int32_t p = 0; p < buffer->npoints; ++p) {
      xmin = std::min(xmin, buffer->points[p].x), xmax = std::max(xmax, buffer->points[p].x);
      ymin = std::min(ymin, buffer->points[p].y), ymax = std::max(ymax, buffer->points[p].y);
    }
    if (buffer->bbox) {
      xmin = buffer->bbox->xmin, xmax = buffer->bbox->xmax;
      ymin = buffer->bbox->ymin, ymax = buffer->bbox->ymax;
    }
    double cl, ct, cr, cb;
    if (!inverse_) {
      cl = (xmin - x0_) / px_, cr = (xmax - x0_) / px_;
      ct = (y0_ - ymax) / py_, cb = (y0_ - ymin) / py_;
    } else {
      sc::own::Data p(ygda_BaseDataCreate(2, 4, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
      if (!p) return e_.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
      const double xs[4] = {xmin, xmax, xmax, xmin}, ys[4] = {ymin, ymin, ymax, ymax};
      for (int32_t i = 0; i < 4; ++i) {
        ygda_BaseDataSetElement(p.get(), 0, i, xs[i]);
        ygda_BaseDataSetElement(p.get(), 1, i, ys[i]);
      }
      Yerr_ErrorReport* cause = nullptr;
      if (yxfr_Transform(inverse_.get(), p.get(), p.get(), &cause) != 0)
        return e_.fail(kOrigin, __LINE__, cause, u"Cannot place the buffer on the output"), false;
      cl = ct = std::numeric_limits<double>::max(), cr = cb = -cl;
      for (int32_t i = 0; i < 4; ++i) {
        const double c = ygda_BaseDataGetElement(p.get(), 0, i);
        const double r = ygda_BaseDataGetElement(p.get(), 1, i);
        cl = std::min(cl, c), cr = std::max(cr, c), ct = std::min(ct, r), cb = std::max(cb, r);
      }
    }
    auto rounded = [](double v) {
      const double r = sc::eng::roundAway(v);
      return static_cast<int64_t>(std::clamp(r, -1e9, 1e9));
    };
    *left = std::max<int64_t>(0, rounded(cl));
    *top = std::max<int64_t>(0, rounded(ct));
    *right = std::min<int64_t>(rounded(cr) + 1, columns_);
    *bottom = std::min<int64_t>(rounded(cb) + 1, rows_);
    return true;
  }

  // Whether the tile's extent properly meets the buffer.
  bool meets(int32_t x, int32_t y, int32_t xe, int32_t ye) {
    double rect[4];
    if (!entry_->rotation) {
      rect[0] = x0_ + x * px_, rect[1] = x0_ + (xe - 1) * px_;
      rect[2] = y0_ - (ye - 1) * py_, rect[3] = y0_ - y * py_;
    } else {
      rect[0] = rect[2] = std::numeric_limits<double>::max();
      rect[1] = rect[3] = -rect[0];
      const double cs[2] = {static_cast<double>(x), static_cast<double>(xe - 1)};
      const double rs[2] = {static_cast<double>(y), static_cast<double>(ye - 1)};
      for (double c : cs)
        for (double r : rs) {
          double mx, my;
          centre(c, r, &mx, &my);
          rect[0] = std::min(rect[0], mx), rect[1] = std::max(rect[1], mx);
          rect[2] = std::min(rect[2], my), rect[3] = std::max(rect[3], my);
        }
    }
    return meets_->meets(rect);
  }

  // The value of output pixel (c, r), band b, as it was before the pass,
  // from whichever buffer holds it; false for a pixel no buffer holds.
  bool original(int32_t b, int32_t c, int32_t r, double* v) const {
    for (const Strip* s : {&tileIn_, &above_, &below_, &left_, &right_}) {
      if (s->holds(c, r)) {
        *v = s->at(b, c, r);
        return true;
      }
    }
    return false;
  }

  bool tile(int32_t x, int32_t y, int32_t xe, int32_t ye) {
    const int32_t tw = xe - x, th = ye - y, k = k_;
    if (!read(&tileIn_, x, y, tw, th) || !copy(tileIn_, &tileOut_)) return false;
    // The neighbourhood of the tile: values and whether each counts (inside
    // the output and not empty).
    const int32_t ew = tw + 2 * k, eh = th + 2 * k;
    values_.assign(static_cast<size_t>(bands_) * ew * eh, 0.0);
    counts_.assign(static_cast<size_t>(ew) * eh, 0);
    for (int32_t r = 0; r < eh; ++r)
      for (int32_t c = 0; c < ew; ++c) {
        const int32_t oc = x - k + c, orow = y - k + r;
        if (oc < 0 || oc >= columns_ || orow < 0 || orow >= rows_) continue;
        bool empty = true, held = true;
        for (int32_t b = 0; b < bands_ && held; ++b) {
          double v = 0.0;
          held = original(b, oc, orow, &v);
          values_[(static_cast<size_t>(b) * eh + r) * ew + c] = v;
          empty = empty && v == background_;
        }
        counts_[static_cast<size_t>(r) * ew + c] = held && !empty ? 1 : 0;
      }
    // A tile wholly inside the buffer needs no test per pixel.
    bool whole = false;
    if (!entry_->rotation) {
      const double rect[4] = {x0_ + x * px_, x0_ + (xe - 1) * px_, y0_ - (ye - 1) * py_,
                              y0_ - y * py_};
      whole = scan_->covers(rect);
    }
    for (int32_t r = 0; r < th; ++r)
      for (int32_t c = 0; c < tw; ++c) {
        if (!counts_[static_cast<size_t>(r + k) * ew + (c + k)]) continue;
        double mx, my;
        centre(x + c, y + r, &mx, &my);
        if (!whole && !scan_->inside(mx, my)) continue;
        if (area_ && !areaScan_.inside(mx, my)) continue;
        for (int32_t b = 0; b < bands_; ++b) {
          double sum = 0.0;
          int32_t n = 0;
          for (int32_t dr = 0; dr <= 2 * k; ++dr)
            for (int32_t dc = 0; dc <= 2 * k; ++dc) {
              const size_t at = static_cast<size_t>(r + dr) * ew + (c + dc);
              if (!counts_[at]) continue;
              sum += values_[static_cast<size_t>(b) * eh * ew + at];
              ++n;
            }
          pixel(tileOut_.rects->rects[b], c, r) = sum / n;
        }
      }
    Yerr_ErrorReport* cause = nullptr;
    ymos_LayerStackWriteWithClipBoundary(output_, x, y, tw, th, tileOut_.rects.get(), clip_,
                                         background_, &cause);
    if (!cause) return true;
    e_.fail(kOrigin, __LINE__, cause, u"yimg_LayerStackWrite failed");
    return false;
  }

  Yimg_LayerStack* output_;
  const Ymos_MosaicOutput* entry_;
  int32_t bands_;
  Yimg_Layer* clip_;
  Ymet_MeterInfo* meter_;
  double* running_;
  sc::yerr::Slot& e_;
  int32_t columns_, rows_;
  double background_;
  const Ymos_Region* area_;
  RegionScan areaScan_;
  sc::own::XForm inverse_;
  double x0_ = 0, y0_ = 0, px_ = 1, py_ = 1;
  int32_t k_ = 1, stripL_ = 0, stripR_ = 0;
  std::unique_ptr<RegionScan> scan_;
  std::unique_ptr<sc::eng::TileMeets> meets_;
  Strip tileIn_, tileOut_, above_, below_, nextAbove_, left_, right_, nextLeft_;
  std::vector<double> values_;
  std::vector<uint8_t> counts_;
};

// The first overlap entry of polygon p, or null.
const Ymos_OverlapInfo* entryOf(const Ymos_MosaicImageX* image, int32_t p) {
  for (int32_t i = 0; i < image->noverlaps; ++i)
    if (image->overlaps[i].polygonIndex == p) return &image->overlaps[i];
  return nullptr;
}

void smooth(Yimg_LayerStack* output, const Ymos_MosaicInfoX* request, int32_t outputIndex,
            int32_t inputIndex, Ymet_MeterInfo* meter, double share, Yimg_Layer* clip,
            sc::yerr::Slot& e) {
  if (!output || output->count < 1 || !output->layers || !output->layers[0] || !request ||
      outputIndex < 0 || outputIndex >= request->noutputs || !request->outputs ||
      !request->outputs[outputIndex] || !request->outputs[outputIndex]->mapInfo || inputIndex < 0 ||
      inputIndex >= request->nimages || !request->images || !request->images[inputIndex]) {
    e.fail(kOrigin, __LINE__, nullptr, u"Invalid input");
    return;
  }
  // Step 1.
  const Ymos_MosaicOutput* entry = request->outputs[outputIndex];
  const Ymos_MosaicImageX* image = request->images[inputIndex];
  double running = meter ? ymet_MeterInfoGetPercent(meter) : 0.0;
  // Steps 2 and 3: the polygons to smooth and their share.
  const Ymos_Region* region = image->overlapRegion;
  int32_t smoothed = 0;
  for (int32_t p = 0; region && p < region->npolygons; ++p) {
    const Ymos_OverlapInfo* o = entryOf(image, p);
    if (o && o->smoothtype != 0) ++smoothed;
  }
  if (smoothed == 0) {
    if (meter && ymet_MeterInfoPrint(meter, running + share, nullptr) != 0)
      e.fail(kOrigin, __LINE__, nullptr, u"ymet_MeterInfoPrint failed");
    return;
  }
  const double polygonShare = share / smoothed;
  const int32_t bands =
      std::min(request->nbands > 0 ? request->nbands : output->count, output->count);
  const Ystr_StringList* names = image->footprint ? image->footprint->names : nullptr;
  // Step 4: every smoothed polygon in order.
  for (int32_t p = 0; p < region->npolygons; ++p) {
    const Ymos_OverlapInfo* o = entryOf(image, p);
    if (!o || o->smoothtype == 0) continue;
    Yerr_ErrorReport* cause = nullptr;
    Ymos_Polyline* cut = nullptr;
    double width = 0.0;
    getCutline(region, o->cutline, names, 0.0, &cut, &width, &cause);
    sc::own::Polyline piece(cut);
    if (cause) return e.fail(kOrigin, __LINE__, cause, u"getCutline failed");
    if (!piece || piece->npoints < 1) continue;
    const double d =
        o->smooth_distance > 0.0 ? o->smooth_distance : 0.1 * entry->mapInfo->pixelSize.width;
    sc::own::Region buffer(ymos_LineBuffer(piece.get(), d, 0.0, &cause));
    if (cause || !buffer || buffer->npolygons < 1)
      return e.fail(kOrigin, __LINE__, cause, u"ymos_LineBuffer failed");
    const int32_t k = o->smoothtype == 2 ? 2 : o->smoothtype == 3 ? 3 : 1;
    Pass pass(output, entry, bands, clip, meter, &running, e);
    if (!pass.run(buffer.get(), k, polygonShare)) return;
  }
}

}  // namespace

extern "C" {

void smoothOperationX(Yimg_LayerStack* output, const Ymos_MosaicInfoX* request, int32_t outputIndex,
                      int32_t inputIndex, Ymet_MeterInfo* meter, double share, Yimg_Layer* clip,
                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&] {
    smooth(output, request, outputIndex, inputIndex, meter, share, clip, e);
    return 0;
  });
}

}  // extern "C"
