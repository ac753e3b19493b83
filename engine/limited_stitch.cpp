// The Limited stitch: touch predicates and the temporary grid of abutting
// tiles.
//
// Touch test, from cheap to dear: one box comparison, then every pair of
// segments, then containment.  Crossing or meeting boundaries are found by
// the segment pairs; what is left is one side lying wholly inside the other,
// which one point of each polygon of that side decides.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "limited_stitch_internal.hpp"
#include "request_internal.hpp"
#include "ymos_predicates.h"

namespace {

// The box of a set of arcs (the stored box may be missing).
bool arcsBox(Ymos_Arc* const* arcs, int32_t n, Yvec_Bbox* box) {
  box->xmin = box->ymin = std::numeric_limits<double>::infinity();
  box->xmax = box->ymax = -std::numeric_limits<double>::infinity();
  bool any = false;
  for (int32_t a = 0; a < n; ++a)
    for (int32_t k = 0; k < arcs[a]->npoints; ++k) {
      const Ymos_Point& p = *arcs[a]->points[k];
      box->xmin = std::min(box->xmin, p.x);
      box->xmax = std::max(box->xmax, p.x);
      box->ymin = std::min(box->ymin, p.y);
      box->ymax = std::max(box->ymax, p.y);
      any = true;
    }
  return any;
}

// The arcs of a region as an array of pointers.
std::vector<Ymos_Arc*> regionArcs(const Ymos_Region& r) {
  std::vector<Ymos_Arc*> arcs;
  arcs.reserve(static_cast<size_t>(std::max(r.narcs, 0)));
  for (int32_t a = 0; a < r.narcs; ++a) arcs.push_back(&r.arcs[a]);
  return arcs;
}

bool anySegmentsTouch(const std::vector<Ymos_Arc*>& a, const std::vector<Ymos_Arc*>& b) {
  for (const Ymos_Arc* x : a)
    for (int32_t i = 1; i < x->npoints; ++i)
      for (const Ymos_Arc* y : b)
        for (int32_t j = 1; j < y->npoints; ++j)
          if (segmentsTouch(x->points[i - 1], x->points[i], y->points[j - 1], y->points[j], 0.0))
            return true;
  return false;
}

// A point of the polygon's boundary: the last point of its last arc.
const Ymos_Point* polygonPoint(const Ymos_Polygon& p) {
  if (p.narcs < 1 || p.arcs[p.narcs - 1]->npoints < 1) return nullptr;
  const Ymos_Arc& last = *p.arcs[p.narcs - 1];
  return last.points[last.npoints - 1];
}

bool insideAny(const Ymos_Point* pt, const Ymos_Region& r) {
  if (!pt) return false;
  for (int32_t i = 0; i < r.npolygons; ++i)
    if (ymos_PointInsidePoly(pt, &r.polygons[i])) return true;
  return false;
}

// Some polygon of `inner` with a point inside or on a polygon of `outer`.
bool somePolygonInside(const Ymos_Polygon* const* inner, int32_t n, const Ymos_Region& outer) {
  for (int32_t i = 0; i < n; ++i)
    if (insideAny(polygonPoint(*inner[i]), outer)) return true;
  return false;
}

std::vector<const Ymos_Polygon*> regionPolygons(const Ymos_Region& r) {
  std::vector<const Ymos_Polygon*> polys;
  for (int32_t i = 0; i < r.npolygons; ++i) polys.push_back(&r.polygons[i]);
  return polys;
}

bool touches(const std::vector<Ymos_Arc*>& arcsA, const std::vector<const Ymos_Polygon*>& polysA,
             const Ymos_Region& b) {
  const std::vector<Ymos_Arc*> arcsB = regionArcs(b);
  Yvec_Bbox boxA, boxB;
  if (!arcsBox(arcsA.data(), static_cast<int32_t>(arcsA.size()), &boxA) ||
      !arcsBox(arcsB.data(), static_cast<int32_t>(arcsB.size()), &boxB))
    return false;
  if (yvec_BboxOverlapBbox(&boxA, &boxB, nullptr, nullptr) == 0) return false;
  if (anySegmentsTouch(arcsA, arcsB)) return true;
  if (somePolygonInside(polysA.data(), static_cast<int32_t>(polysA.size()), b)) return true;
  // The other way round: a polygon of b inside one of a's polygons.
  for (int32_t i = 0; i < b.npolygons; ++i) {
    const Ymos_Point* pt = polygonPoint(b.polygons[i]);
    if (!pt) continue;
    for (const Ymos_Polygon* p : polysA)
      if (ymos_PointInsidePoly(pt, p)) return true;
  }
  return false;
}

}  // namespace

extern "C" {

int32_t regionTouchesRegion(const Ymos_Region* a, const Ymos_Region* b) {
  if (!a || !b || a->narcs < 1 || b->narcs < 1) return 0;
  return touches(regionArcs(*a), regionPolygons(*a), *b) ? 1 : 0;
}

int32_t polygonTouchesRegion(const Ymos_Polygon* p, const Ymos_Region* r) {
  if (!p || !r || p->narcs < 1 || r->narcs < 1) return 0;
  std::vector<Ymos_Arc*> arcs(p->arcs, p->arcs + p->narcs);
  return touches(arcs, {p}, *r) ? 1 : 0;
}

}  // extern "C"

namespace sc::eng {

const Yprj_MapInfo* inputGeoreference(const Ymos_MosaicImageX& image) {
  if (image.calibration && image.calibration->mapInfo) return image.calibration->mapInfo;
  return image.mapInfo;
}

namespace {

// Whole pixels from lo to hi at the pixel size, plus one when the leftover
// beyond the last passes the "min_pixel_perc" rule.
bool gridCount(double lo, double hi, double size, int32_t* count) {
  const double whole = std::trunc((hi - lo) / size + 1.0);
  if (!(whole >= 1.0 && whole < static_cast<double>(std::numeric_limits<int32_t>::max())))
    return false;
  int32_t n = static_cast<int32_t>(whole);
  const double last = lo + (n - 1.0) * size;
  if (last < hi && CheckMinPixelPercent(hi - last, size)) ++n;
  *count = n;
  return true;
}

}  // namespace

bool temporaryGrid(const Ymos_MosaicInfoX& r, const Ymos_Region& area, TemporaryGrid* grid) {
  *grid = TemporaryGrid{};
  for (int32_t i = 0; i < r.nimages; ++i) {
    const Ymos_MosaicImageX* im = r.images[i];
    if (!im || !regionTouchesRegion(&area, im->footprint)) continue;
    const Yprj_MapInfo* m = inputGeoreference(*im);
    if (!m) continue;
    const double x0 = std::min(m->upperLeftCenter.x, m->lowerRightCenter.x);
    const double x1 = std::max(m->upperLeftCenter.x, m->lowerRightCenter.x);
    const double y0 = std::min(m->upperLeftCenter.y, m->lowerRightCenter.y);
    const double y1 = std::max(m->upperLeftCenter.y, m->lowerRightCenter.y);
    if (!grid->touching) {
      grid->touching = true;
      grid->pixelWidth = std::fabs(m->pixelSize.width);
      grid->pixelHeight = std::fabs(m->pixelSize.height);
      grid->minX = x0, grid->maxX = x1, grid->minY = y0, grid->maxY = y1;
    } else {
      grid->minX = std::min(grid->minX, x0), grid->maxX = std::max(grid->maxX, x1);
      grid->minY = std::min(grid->minY, y0), grid->maxY = std::max(grid->maxY, y1);
    }
  }
  // No touching input, or one without a usable pixel size: no grid.
  if (!grid->touching) return true;
  if (!(grid->pixelWidth > 0.0) || !(grid->pixelHeight > 0.0) || !std::isfinite(grid->pixelWidth) ||
      !std::isfinite(grid->pixelHeight)) {
    grid->touching = false;
    return true;
  }
  return gridCount(grid->minX, grid->maxX, grid->pixelWidth, &grid->columns) &&
         gridCount(grid->minY, grid->maxY, grid->pixelHeight, &grid->rows);
}

}  // namespace sc::eng
