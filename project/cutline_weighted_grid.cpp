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

CandidateTest::CandidateTest(int32_t cc, int32_t rc, int64_t lower, int64_t upper, double a,
                             const Ymos_Region& search)
    : cc_(cc),
      rc_(rc),
      lower_(lower),
      upper_(upper),
      a_(a),
      hx_(std::cos(a)),
      hy_(std::sin(a)),
      search_(search) {}

// The cosine of the angle between the offset and the heading has a
// rounding error far below 1e-9, and the angle test's own (atan2, the
// 14-digit turn) is below 1e-13 radians; so a cosine more than 1e-9 off
// that of 60 degrees decides the cell as the angle test would, and only
// cells within that hair of the cone's edge take the angle test itself.
bool CandidateTest::cone(int32_t c, int32_t r) const {
  // In squares, to spare the root: cosine > e  <=>  dot > 0 and dot^2 > e^2 |d|^2.
  static const double kHigh = (std::cos(kSixty) + 1e-9) * (std::cos(kSixty) + 1e-9);
  static const double kLow = (std::cos(kSixty) - 1e-9) * (std::cos(kSixty) - 1e-9);
  const double dc = static_cast<double>(int64_t{c} - cc_);
  const double dr = static_cast<double>(int64_t{r} - rc_);
  const double d2 = dc * dc + dr * dr;
  if (d2 > 0.0) {
    const double dot = dc * hx_ + dr * hy_;
    if (dot <= 0.0) return false;
    const double q = dot * dot;
    if (q > kHigh * d2) return true;
    if (q < kLow * d2) return false;
  }
  const double t = std::atan2(dr, dc);
  return std::fabs(t - a_) < kSixty || std::fabs(t - a_ + kTurn) < kSixty ||
         std::fabs(t - a_ - kTurn) < kSixty;
}

bool CandidateTest::inside(const Ymos_Point& p) const {
  for (int32_t i = 0; i < search_.npolygons; ++i) {
    const Ymos_Polygon& poly = search_.polygons[i];
    if (const Yvec_Bbox* box = poly.bbox;
        box && (p.x < box->xmin || p.x > box->xmax || p.y < box->ymin || p.y > box->ymax))
      continue;
    if (ymos_PointInsidePolyProper(&p, &poly)) return true;
  }
  return false;
}

bool isCandidateCell(const Ymos_Point& p, int32_t c, int32_t r, int32_t cc, int32_t rc,
                     int64_t lower, int64_t upper, double a, const Ymos_Region& search) {
  const CandidateTest test(cc, rc, lower, upper, a, search);
  return test.ring(c, r) && test.cone(c, r) && test.inside(p);
}

// Cost: the direction term D, the mean band difference M, and the local
// variation V of A over the size x size neighbourhood clipped to the block:
// per band sqrt(sum of squared deviations) / count, averaged over the bands.
CellCost::CellCost(const CellRect& window, const Yimg_PixelRectStack& a,
                   const Yimg_PixelRectStack& b, int32_t ce, int32_t re, double direction,
                   const Weights& w, int32_t size)
    : window_(window), ce_(ce), re_(re), half_(size / 2), direction_(direction), w_(w) {
  // The shortcut needs every term to be at least 0.
  prune_ = w.stdDev >= 0 && w.similarity >= 0 && w.direction >= 0;
  for (int32_t i = 0; i < a.count; ++i)
    if (a.rects[i]) own_.push_back(view(*a.rects[i]));
  if (w.similarity > 0)
    for (int32_t i = 0; i < std::min(a.count, b.count); ++i)
      if (a.rects[i] && b.rects[i]) pairs_.push_back({view(*a.rects[i]), view(*b.rects[i])});
}

CellCost::Band CellCost::view(const Yimg_PixelRect& r) {
  return {static_cast<const char*>(r.data), r.rowStride, r.elementStride};
}

// The terms of the mean band difference (y = M similarity) and of the
// direction (z = D direction).
double CellCost::similarityTerm(int32_t lc, int32_t lr) const {
  double m = 0.0;
  if (w_.similarity > 0 && !pairs_.empty()) {
    for (const auto& [pa, pb] : pairs_) m += std::fabs(pa.at(lc, lr) - pb.at(lc, lr));
    m /= static_cast<double>(pairs_.size());
  }
  return m * w_.similarity;
}

double CellCost::directionTerm(int32_t c, int32_t r) const {
  double d = 0.0;
  if (w_.direction > 0) {
    const double u = std::atan2(static_cast<double>(re_ - r), static_cast<double>(ce_ - c));
    d = angleBetween(u, direction_);
  }
  return d * w_.direction;
}

double CellCost::variation(int32_t lc, int32_t lr) const {
  if (half_ == 1 && lc >= 1 && lr >= 1 && lc + 1 < window_.width && lr + 1 < window_.height)
    return variation3(lc, lr);
  const int32_t x0 = std::max(lc - half_, 0), x1 = std::min(lc + half_, window_.width - 1);
  const int32_t y0 = std::max(lr - half_, 0), y1 = std::min(lr + half_, window_.height - 1);
  double v = 0.0;
  int32_t bands = 0;
  for (const Band& band : own_) {
    double sum = 0.0;
    int32_t q = 0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) sum += band.at(x, y), ++q;
    if (q == 0) continue;
    const double mu = sum / q;
    double dev = 0.0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const double t = band.at(x, y) - mu;
        dev += t * t;
      }
    v += std::sqrt(dev) / q;
    ++bands;
  }
  if (bands > 0) v /= bands;
  return std::max(v, 0.01);
}

// The 3 x 3 neighbourhood wholly inside the window: the same sums in the
// same order, with the nine values of a band loaded once.
double CellCost::variation3(int32_t lc, int32_t lr) const {
  double v = 0.0;
  for (const Band& band : own_) {
    double p[9];
    for (int32_t y = 0, k = 0; y < 3; ++y)
      for (int32_t x = 0; x < 3; ++x) p[k++] = band.at(lc - 1 + x, lr - 1 + y);
    double sum = 0.0;
    for (double q : p) sum += q;
    const double mu = sum / 9;
    double dev = 0.0;
    for (double q : p) {
      const double t = q - mu;
      dev += t * t;
    }
    v += std::sqrt(dev) / 9;
  }
  if (!own_.empty()) v /= static_cast<int32_t>(own_.size());
  return std::max(v, 0.01);
}

CellCost::Terms& CellCost::terms(int32_t c, int32_t r) {
  if (last_.valid && last_.c == c && last_.r == r) return last_;
  last_ = Terms{};
  last_.valid = true;
  last_.c = c, last_.r = r;
  last_.lc = std::clamp(c - window_.x, 0, std::max(window_.width - 1, 0));
  last_.lr = std::clamp(r - window_.y, 0, std::max(window_.height - 1, 0));
  last_.y = similarityTerm(last_.lc, last_.lr);
  return last_;
}

double CellCost::operator()(int32_t c, int32_t r) {
  Terms& t = terms(c, r);
  if (!t.haveZ) t.z = directionTerm(c, r), t.haveZ = true;
  return w_.stdDev / variation(t.lc, t.lr) + t.y + t.z;
}

// Rounding is monotone: with the variation term x and z at least 0, the
// cost (x + y) + z is never below y, nor below y + z, so a cell whose y or
// y + z reaches the bound cannot be strictly cheaper.
bool CellCost::beaten(int32_t c, int32_t r, double bound) {
  if (!prune_) return false;
  Terms& t = terms(c, r);
  if (t.y >= bound) return true;
  if (!t.haveZ) t.z = directionTerm(c, r), t.haveZ = true;
  return t.y + t.z >= bound;
}

double weightedCellCost(int32_t c, int32_t r, int32_t ce, int32_t re, const CellRect& window,
                        const Yimg_PixelRectStack& a, const Yimg_PixelRectStack& b,
                        double direction, const Weights& w, int32_t size) {
  CellCost cost(window, a, b, ce, re, direction, w, size);
  return cost(c, r);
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
