// The pixel side of the weighted cutlines: the project's grid, the search
// corridor around a segment, the window, candidates and costs of a walk
// step, and the images read onto the grid.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "cutline_weighted_internal.hpp"
#include "project_internal.hpp"
#include "yfga.h"
#include "ygda.hpp"
#include "yint.h"
#include "ymos_predicates.h"
#include "ymos_reprojection.h"
#include "yxfr.h"

namespace sc::mso::cut {
namespace {

// The angles of the walk as the construction fixes them: a step turns at
// most 60 degrees off the way to the end, and angles are compared modulo a
// full turn taken to 14 digits.
constexpr double kSixty = 1.04719755119659;
constexpr double kTurn = 6.28318530717954;

thread_local WalkTrace* gTrace = nullptr;

double angleBetween(double u, double v) {
  return std::min({std::fabs(u - v), std::fabs(u - v + kTurn), std::fabs(u - v - kTurn)});
}

// The value of band `band` at (column, row) of an f64 block.
inline double sample(const Yimg_PixelRect& r, int32_t column, int32_t row) {
  const char* p = static_cast<const char*>(r.data) +
                  static_cast<std::ptrdiff_t>(row) * r.rowStride +
                  static_cast<std::ptrdiff_t>(column) * r.elementStride;
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

WalkTrace* setWalkTrace(WalkTrace* trace) {
  WalkTrace* previous = gTrace;
  gTrace = trace;
  return previous;
}

WalkTrace* walkTrace() { return gTrace; }

void pixelRectIntersect(CellRect& a, const CellRect& b) {
  const int64_t x0 = std::max<int64_t>(a.x, b.x), y0 = std::max<int64_t>(a.y, b.y);
  const int64_t x1 = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
  const int64_t y1 = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
  if (x1 <= x0 || y1 <= y0 || a.empty() || b.empty()) {
    a = CellRect{0, 0, static_cast<int32_t>(x0), static_cast<int32_t>(y0)};
    return;
  }
  a = CellRect{static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0),
               static_cast<int32_t>(x0), static_cast<int32_t>(y0)};
}

std::pair<int32_t, int32_t> Grid::cell(const Ymos_Point& p) const {
  // Truncation towards zero, clamped to the 32-bit range so that a point far
  // off the grid stays a cell far off it.
  auto trunc = [](double v) {
    if (!(v > -2147483647.0)) return -2147483647;
    if (!(v < 2147483647.0)) return 2147483647;
    return static_cast<int32_t>(v);
  };
  return {trunc((p.x - ulx) / psx), trunc(std::fabs(uly - p.y) / psy)};
}

Ymos_Point Grid::point(int32_t column, int32_t row) const {
  return {ulx + column * psx, rowsDown ? uly - row * psy : uly + row * psy};
}

std::optional<Grid> gridOf(const Yprj_MapInfo* mi) {
  if (!mi || !(mi->pixelSize.width > 0.0) || !(mi->pixelSize.height > 0.0)) return std::nullopt;
  Grid g;
  g.ulx = mi->upperLeftCenter.x;
  g.uly = mi->upperLeftCenter.y;
  g.psx = mi->pixelSize.width;
  g.psy = mi->pixelSize.height;
  g.rowsDown = mi->lowerRightCenter.y < mi->upperLeftCenter.y;
  const double columns = (mi->lowerRightCenter.x - g.ulx) / g.psx + 1.0;
  const double rows = std::fabs(g.uly - mi->lowerRightCenter.y) / g.psy + 1.0;
  if (!(columns >= 1.0) || !(rows >= 1.0) || columns > 2147483647.0 || rows > 2147483647.0)
    return std::nullopt;
  g.columns = static_cast<int32_t>(columns);
  g.rows = static_cast<int32_t>(rows);
  return g;
}

// Corridor: the rectangle of half-width W / 2 on either side of the segment
// in cell space, corners in ring order, each truncated to a cell and taken
// at that cell's map point.
sc::own::Region searchCorridor(const Ymos_Point* s, const Ymos_Point* e, std::u16string_view a,
                               std::u16string_view b, int32_t width, const Grid* grid) {
  if (!s || !e || !grid || width < 1 || (s->x == e->x && s->y == e->y)) return nullptr;
  const auto [c0i, r0i] = grid->cell(*s);
  const auto [c1i, r1i] = grid->cell(*e);
  const double c0 = c0i, r0 = r0i, c1 = c1i, r1 = r1i;
  const double h = width / 2.0;
  struct Corner {
    double c, r;
  };
  Corner k[4];
  if (c0i == c1i) {
    if (r0 < r1)
      k[0] = {c0 - h, r0}, k[1] = {c0 - h, r1}, k[2] = {c0 + h, r1}, k[3] = {c0 + h, r0};
    else
      k[0] = {c0 - h, r0}, k[1] = {c0 + h, r0}, k[2] = {c0 + h, r1}, k[3] = {c0 - h, r1};
  } else if (r0i == r1i) {
    if (c0 < c1)
      k[0] = {c0, r0 - h}, k[1] = {c0, r0 + h}, k[2] = {c1, r0 + h}, k[3] = {c1, r0 - h};
    else
      k[0] = {c0, r0 - h}, k[1] = {c1, r0 - h}, k[2] = {c1, r0 + h}, k[3] = {c0, r0 + h};
  } else {
    const double m = (c0 - c1) / (r1 - r0);
    const double f = 1.0 / std::sqrt(m * m + 1.0);
    const double oc = h * f, orr = h * m * f;
    const Corner sp{c0 + oc, r0 + orr}, sm{c0 - oc, r0 - orr};
    const Corner ep{c1 + oc, r1 + orr}, em{c1 - oc, r1 - orr};
    if ((m > 0 && c0 < c1) || (m < 0 && c0 > c1))
      k[0] = sp, k[1] = ep, k[2] = em, k[3] = sm;
    else
      k[0] = sp, k[1] = sm, k[2] = em, k[3] = ep;
  }
  std::vector<Ymos_Point> ring;
  for (const Corner& q : k) {
    auto cellIndex = [](double v) {
      return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
    };
    ring.push_back(grid->point(cellIndex(q.c), cellIndex(q.r)));
  }
  sc::yerr::Owned dropped;
  sc::own::Block block(pointsBlock(ring, &dropped));
  sc::own::Names names(ystr_StringListCreate(0));
  if (!block || !names) throw std::bad_alloc();
  const std::u16string sa(a), sb(b);
  if (ystr_StringListAppend(names.get(), sa.c_str()) != 0) throw std::bad_alloc();
  if (sb != sa && ystr_StringListAppend(names.get(), sb.c_str()) != 0) throw std::bad_alloc();
  // A rectangle that truncation flattens has no area and gives no region.
  return sc::own::Region(ymos_SingleCoordBlockToRegion(block.get(), names.get(), &dropped));
}

// Window: the box of the three points, floored and ceiled, one cell more on
// every side (the cost's 3 x 3 neighbourhood of an outer candidate).
CellRect walkWindow(int32_t cc, int32_t rc, int32_t n, double a, const Grid& grid) {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  const double t[3] = {a, a + kSixty, a - kSixty};
  for (int i = 0; i < 3; ++i) {
    const double x = cc + n * std::cos(t[i]), y = rc + n * std::sin(t[i]);
    if (i == 0 || x < xmin) xmin = x;
    if (i == 0 || x > xmax) xmax = x;
    if (i == 0 || y < ymin) ymin = y;
    if (i == 0 || y > ymax) ymax = y;
  }
  CellRect w{static_cast<int32_t>(std::ceil(xmax) - std::floor(xmin) + 1 + 2),
             static_cast<int32_t>(std::ceil(ymax) - std::floor(ymin) + 1 + 2),
             static_cast<int32_t>(std::floor(xmin) - 1),
             static_cast<int32_t>(std::floor(ymin) - 1)};
  pixelRectIntersect(w, grid.all());
  return w;
}

// The three points lie within a 120-degree arc of radius |n|, so their box
// spans at most sqrt(3) |n| one way; flooring and ceiling add up to 2, the
// window's margin 3 more.  Below about 11 that exceeds 2n + 2.
std::pair<int32_t, int32_t> blockSize(int32_t n, const Grid& grid) {
  const int64_t an = n < 0 ? -int64_t{n} : int64_t{n};
  const int64_t bound = std::max<int64_t>(
      2 * an + 2, static_cast<int64_t>(std::ceil(std::sqrt(3.0) * static_cast<double>(an))) + 5);
  return {static_cast<int32_t>(std::min<int64_t>(bound, grid.columns)),
          static_cast<int32_t>(std::min<int64_t>(bound, grid.rows))};
}

bool isCandidateCell(const Ymos_Point& p, int32_t c, int32_t r, int32_t cc, int32_t rc,
                     int64_t lower, int64_t upper, double a, const Ymos_Region& search) {
  const int64_t dc = int64_t{c} - cc, dr = int64_t{r} - rc;
  const int64_t d2 = dc * dc + dr * dr;
  if (!(lower < d2 && d2 < upper)) return false;
  const double t = std::atan2(static_cast<double>(dr), static_cast<double>(dc));
  if (!(std::fabs(t - a) < kSixty || std::fabs(t - a + kTurn) < kSixty ||
        std::fabs(t - a - kTurn) < kSixty))
    return false;
  for (int32_t i = 0; i < search.npolygons; ++i) {
    const Ymos_Polygon& poly = search.polygons[i];
    if (const Yvec_Bbox* box = poly.bbox;
        box && (p.x < box->xmin || p.x > box->xmax || p.y < box->ymin || p.y > box->ymax))
      continue;
    if (ymos_PointInsidePolyProper(&p, &poly)) return true;
  }
  return false;
}

// Cost: the direction term D, the mean band difference M, and the local
// variation V of A over the size x size neighbourhood clipped to the block:
// per band sqrt(sum of squared deviations) / count, averaged over the bands.
double weightedCellCost(int32_t c, int32_t r, int32_t ce, int32_t re, const CellRect& window,
                        const Yimg_PixelRectStack& a, const Yimg_PixelRectStack& b,
                        double direction, const Weights& w, int32_t size) {
  const int32_t lc = std::clamp(c - window.x, 0, std::max(window.width - 1, 0));
  const int32_t lr = std::clamp(r - window.y, 0, std::max(window.height - 1, 0));
  double d = 0.0;
  if (w.direction > 0) {
    const double u = std::atan2(static_cast<double>(re - r), static_cast<double>(ce - c));
    d = angleBetween(u, direction);
  }
  double m = 0.0;
  if (w.similarity > 0) {
    const int32_t bands = std::min(a.count, b.count);
    int32_t n = 0;
    for (int32_t i = 0; i < bands; ++i) {
      if (!a.rects[i] || !b.rects[i]) continue;
      m += std::fabs(sample(*a.rects[i], lc, lr) - sample(*b.rects[i], lc, lr));
      ++n;
    }
    if (n > 0) m /= n;
  }
  const int32_t half = size / 2;
  const int32_t x0 = std::max(lc - half, 0), x1 = std::min(lc + half, window.width - 1);
  const int32_t y0 = std::max(lr - half, 0), y1 = std::min(lr + half, window.height - 1);
  double v = 0.0;
  int32_t bands = 0;
  for (int32_t i = 0; i < a.count; ++i) {
    if (!a.rects[i]) continue;
    const Yimg_PixelRect& rect = *a.rects[i];
    double sum = 0.0;
    int32_t q = 0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) sum += sample(rect, x, y), ++q;
    if (q == 0) continue;
    const double mu = sum / q;
    double dev = 0.0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const double t = sample(rect, x, y) - mu;
        dev += t * t;
      }
    v += std::sqrt(dev) / q;
    ++bands;
  }
  if (bands > 0) v /= bands;
  v = std::max(v, 0.01);
  return w.stdDev / v + m * w.similarity + d * w.direction;
}

// The grid's transform: cell (c, r) to map (ulx + psx c, uly -+ psy r), a
// first-order polynomial pair.
std::unique_ptr<GridReader> GridReader::make(const Ymso_MosaicInfo* project, const Grid& grid,
                                             sc::yerr::Slot& e, const char16_t* origin) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Poly poly(yfga_BasePolynomialCreate(1, 2, 2, YGDA_F64, &cause));
  if (!poly) return e.fail(origin, __LINE__, cause, u"BasePolynomialCreate failed"), nullptr;
  ygda_BaseDataSetElement(poly->constants, 0, 0, grid.ulx);
  ygda_BaseDataSetElement(poly->constants, 1, 0, grid.uly);
  ygda_BaseDataSetElement(poly->coefficients, 0, 0, grid.psx);
  ygda_BaseDataSetElement(poly->coefficients, 0, 1, 0.0);
  ygda_BaseDataSetElement(poly->coefficients, 1, 0, 0.0);
  ygda_BaseDataSetElement(poly->coefficients, 1, 1, grid.rowsDown ? -grid.psy : grid.psy);
  auto reader = std::make_unique<GridReader>();
  reader->project_ = project;
  reader->grid_.reset(yxfr_XFormCreateFromPolyPair(poly.get(), nullptr, &cause));
  if (!reader->grid_)
    return e.fail(origin, __LINE__, cause, u"yxfr_XFormCreateFromPolyPair failed"), nullptr;
  reader->images_.resize(static_cast<size_t>(std::max(ydlm_CountList(project->images), 0)));
  return reader;
}

// Open: the image's layers as a stack; its transform on first use (the
// reprojection from the project's space to its pixels after the grid's
// cells to the project's space); the stack set to read through it.
sc::own::Stack GridReader::open(int32_t k, sc::yerr::Slot& e, const char16_t* origin) {
  Yint_InitData* init = yint_GetInit();
  Ymso_Image* image = entry<Ymso_Image>(project_->images, k);
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Names names(
      image && image->imagename ? yimg_LayerGetNames(image->imagename, init, &cause) : nullptr);
  if (!names) return e.fail(origin, __LINE__, cause, u"yimg_LayerGetNames failed"), nullptr;
  sc::own::Stack stack(yimg_LayerStackOpen(names.get(), init, &cause, 0));
  if (!stack || stack->count < 1)
    return e.fail(origin, __LINE__, cause, u"yimg_LayerStackOpen failed"), nullptr;
  sc::own::XForm& xf = images_[static_cast<size_t>(k)];
  if (!xf) {
    double rms = 0.0;
    sc::own::XForm layer(ymos_LayerReprojectionX(
        stack->layers[0], project_->units, project_->projection, 4, 4, 0.0, &rms, 1, nullptr, image,
        project_->dtmCacheSources, project_->dtmCacheFiles, init, &cause));
    if (!layer) return e.fail(origin, __LINE__, cause, u"LayerReprojection failed"), nullptr;
    xf.reset(yxfr_XFormCompose(layer.get(), grid_.get(), 0, &cause));
    if (!xf) return e.fail(origin, __LINE__, cause, u"yxfr_XFormCompose failed"), nullptr;
  }
  if (yimg_LayerStackChangeOptions(stack.get(), &cause, static_cast<int32_t>(YIMG_OPT_RESAMPLE),
                                   static_cast<void*>(xf.get()),
                                   static_cast<const void*>(u"Nearest Neighbor"),
                                   static_cast<int32_t>(YIMG_OPT_RECORD_4098), 1, 0) != 0)
    return e.fail(origin, __LINE__, cause, u"yimg_LayerStackChangeOptions failed"), nullptr;
  return stack;
}

}  // namespace sc::mso::cut
