// Growth of rings and regions, and lengthening of open lines to a polygon's
// boundary.
//
// Growth moves every edge of a ring parallel to itself by the distance,
// given in pixels (so the map distance differs between the axes when the
// pixels are not square), and puts each vertex where the moved lines of its
// two edges meet: a mitre join, so a sharp corner reaches further out than
// the distance and the edges keep their directions.  The side to move to
// comes from the ring's orientation, not from a point test, so thin parts
// move the right way as well.  A shrinking ring (a hole) that turns inside
// out has closed up.
#include <algorithm>
#include <cmath>
#include <new>

#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymos_predicates.h"

namespace {

void writePoint(Ygda_BaseData* m, int32_t c, const Ymos_Point& p) {
  if (m->pixelType == YGDA_F64) {
    sc::geom::matrixX(m, c) = p.x;
    sc::geom::matrixY(m, c) = p.y;
  } else {
    ygda_BaseDataSetElement(m, 0, c, p.x);
    ygda_BaseDataSetElement(m, 1, c, p.y);
  }
}

// The offset line of an edge: through (x0, y0) parallel to the edge, written
// as y over x for a flat edge (|dx| >= |dy|) and as x over y for a steep one.
struct OffsetLine {
  bool steep;
  double slope;
  double x0, y0;
  double dx, dy;
};

OffsetLine offsetLine(const Ymos_Point& a, const Ymos_Point& b, double d, double px, double py,
                      bool toLeft) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::atan2(dy, dx);
  const double sx = std::sin(t) * d * px, cy = std::cos(t) * d * py;
  const double k = (sx * sx + cy * cy) / (dx * dx + dy * dy);
  const double s = std::sqrt(k);
  const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0;
  OffsetLine l;
  l.dx = dx;
  l.dy = dy;
  l.x0 = toLeft ? mx - s * dy : mx + s * dy;
  l.y0 = toLeft ? my + s * dx : my - s * dx;
  l.steep = std::fabs(dx) < std::fabs(dy);
  l.slope = l.steep ? dx / dy : dy / dx;
  return l;
}

// Where the offset lines of the edges before and after a vertex meet.
Ymos_Point meet(const OffsetLine& p, const OffsetLine& c, const Ymos_Point& old) {
  if (p.steep == c.steep && p.slope == c.slope) {
    // Parallel edges: the foot of the perpendicular from the old vertex.
    const double len2 = p.dx * p.dx + p.dy * p.dy;
    const double u = ((old.x - p.x0) * p.dx + (old.y - p.y0) * p.dy) / len2;
    return {p.x0 + u * p.dx, p.y0 + u * p.dy};
  }
  Ymos_Point r;
  if (!p.steep && !c.steep) {
    r.x = (c.y0 - p.y0 + p.slope * p.x0 - c.slope * c.x0) / (p.slope - c.slope);
    r.y = p.y0 + p.slope * (r.x - p.x0);
  } else if (p.steep && c.steep) {
    r.y = (c.x0 - p.x0 + p.slope * p.y0 - c.slope * c.y0) / (p.slope - c.slope);
    r.x = p.x0 + p.slope * (r.y - p.y0);
  } else if (!p.steep) {  // previous flat, current steep
    r.x = (c.x0 + c.slope * (p.y0 - p.slope * p.x0 - c.y0)) / (1.0 - c.slope * p.slope);
    r.y = p.y0 + p.slope * (r.x - p.x0);
  } else {  // previous steep, current flat
    r.x = (p.x0 + p.slope * (c.y0 - c.slope * c.x0 - p.y0)) / (1.0 - p.slope * c.slope);
    r.y = c.y0 + c.slope * (r.x - c.x0);
  }
  return r;
}

// Moves every edge of the ring in matrix m by |d| pixels: away from the
// ring's inside (grow), or towards it (shrink, for holes).  The side comes
// from the ring's orientation, so thin parts move the right way too.  The
// result is the ring's signed area before the move (0 when left alone).
double offsetRing(Ygda_BaseData* m, double d, double px, double py, bool shrink) {
  if (!sc::geom::isCoordMatrix(m)) return 0.0;
  std::vector<Ymos_Point> pts = sc::geom::readMatrix(m);
  const int32_t n = static_cast<int32_t>(pts.size());
  if (n < 3) return 0.0;
  const bool closed = pts[n - 1].x == pts[0].x && pts[n - 1].y == pts[0].y;
  const int32_t nv = closed ? n - 1 : n;  // vertices computed
  // Distinct vertices in ring order (an edge of zero length has no side).
  std::vector<Ymos_Point> v;
  std::vector<int32_t> rep(nv);
  for (int32_t j = 0; j < nv; ++j) {
    if (v.empty() || pts[j].x != v.back().x || pts[j].y != v.back().y) v.push_back(pts[j]);
    rep[j] = static_cast<int32_t>(v.size()) - 1;
  }
  while (v.size() > 1 && v.back().x == v.front().x && v.back().y == v.front().y) {
    v.pop_back();
    for (int32_t& r : rep)
      if (r == static_cast<int32_t>(v.size())) r = 0;
  }
  if (v.size() < 3) return 0.0;
  const double area = sc::geom::ringArea(v.data(), v.size());
  if (!(area != 0.0) || !std::isfinite(area)) return 0.0;
  // A counter-clockwise ring has its inside on the left of its edges.
  const bool insideLeft = area > 0.0;
  const bool toLeft = shrink ? insideLeft : !insideLeft;
  const size_t k = v.size();
  std::vector<OffsetLine> lines(k);
  for (size_t j = 0; j < k; ++j) lines[j] = offsetLine(v[j], v[(j + 1) % k], d, px, py, toLeft);
  std::vector<Ymos_Point> moved(k);
  for (size_t j = 0; j < k; ++j) moved[j] = meet(lines[(j + k - 1) % k], lines[j], v[j]);
  for (const Ymos_Point& p : moved)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0.0;
  for (int32_t j = 0; j < nv; ++j) writePoint(m, j, moved[rep[j]]);
  if (closed) writePoint(m, n - 1, moved[rep[0]]);
  return area;
}

// A shrunk ring that turned inside out.
bool closedUp(const std::vector<Ymos_Point>& before, const std::vector<Ymos_Point>& after,
              double areaBefore) {
  if ((sc::geom::ringArea(after.data(), after.size()) > 0.0) != (areaBefore > 0.0)) return true;
  bool anyEdge = false;
  const size_t n = before.size();
  for (size_t k = 0; k < n; ++k) {
    const Ymos_Point &a = before[k], &b = before[(k + 1) % n];
    const Ymos_Point &c = after[k], &d = after[(k + 1) % n];
    const double dot = (b.x - a.x) * (d.x - c.x) + (b.y - a.y) * (d.y - c.y);
    if (b.x == a.x && b.y == a.y) continue;
    anyEdge = true;
    if (dot > 0.0) return false;
  }
  return anyEdge;
}

// Extends end E (neighbour N) along the line to the polygon's boundary: to
// the ring crossing nearest to E on the way to the polygon's box, then in
// steps of kTol outward until it is no longer inside (at most 1000 steps),
// so that the lengthened line always reaches the boundary and never stops a
// rounding error short of it.
Ymos_Point extendEnd(const Ymos_Point& E, const Ymos_Point& N, const Ymos_Polygon* polygon,
                     const Yvec_Bbox& box, const std::vector<Ymos_Point>& ring) {
  const double dx = E.x - N.x, dy = E.y - N.y;
  Ymos_Point F;
  if (dx == 0.0) {
    F = {E.x, dy > 0.0 ? box.ymax : box.ymin};
  } else {
    const double s = dy / dx, b = E.y - s * E.x;
    const double xs = dx > 0.0 ? box.xmax : box.xmin;
    const Ymos_Point A{xs, s * xs + b};
    F = A;
    if (dy != 0.0) {
      const double ys = dy > 0.0 ? box.ymax : box.ymin;
      const Ymos_Point B{(ys - b) / s, ys};
      auto d2 = [&](const Ymos_Point& p) {
        return (p.x - E.x) * (p.x - E.x) + (p.y - E.y) * (p.y - E.y);
      };
      if (d2(B) <= d2(A)) F = B;
    }
  }
  Ymos_Point end = F;
  double best = -1.0;
  Ymos_Point e0 = E, f0 = F;
  Ymos_Point* seg[2] = {&e0, &f0};
  const size_t m = ring.size();
  for (size_t k = 0; k < m; ++k) {
    Ymos_Point q0 = ring[k], q1 = ring[(k + 1) % m];
    Ymos_Point* rs[2] = {&q0, &q1};
    Ymos_Point out[2];
    double angle;
    int32_t found = ymos_SegmentIntersect(seg, rs, out, &angle, 0.0);
    for (int32_t q = 0; q < found && q < 2; ++q) {
      double d2 = (out[q].x - E.x) * (out[q].x - E.x) + (out[q].y - E.y) * (out[q].y - E.y);
      if (best < 0.0 || d2 < best) {
        best = d2;
        end = out[q];
      }
    }
  }
  if (dx != 0.0 || dy != 0.0) {
    const double stepX = dx > 0.0 ? sc::geom::kTol : (dx < 0.0 ? -sc::geom::kTol : 0.0);
    const double stepY = dy > 0.0 ? sc::geom::kTol : (dy < 0.0 ? -sc::geom::kTol : 0.0);
    for (int step = 0; step < 1000 && ymos_PointInsidePoly(&end, polygon); ++step) {
      end.x += stepX;
      end.y += stepY;
    }
  }
  return end;
}

// Moves the outer ring of every block outwards.
void offsetOuterRings(Ymos_CoordinateBlockArray* rings, double distance, double pixelX,
                      double pixelY) {
  for (int32_t i = 0; i < rings->count; ++i) {
    Yfga_CoordBlock* block = rings->blocks[i];
    if (!block || block->count < 1 || !block->matrices) continue;
    offsetRing(block->matrices[0], distance, pixelX, pixelY, false);
  }
}

}  // namespace

extern "C" void ymos_ExtendRegionByPixels(Ymos_CoordinateBlockArray* rings, double distance,
                                          double pixelX, double pixelY) {
  if (!rings || !rings->blocks) return;
  sc::yerr::guardQuiet(u"ymos_ExtendRegionByPixels",
                       [&] { offsetOuterRings(rings, distance, pixelX, pixelY); });
}

extern "C" Ymos_Region* ymos_ExtendRegion(const Ymos_Region* region, double distance,
                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  Ymos_CoordinateBlockArray* rings = ymos_RegionToCoordinateBlocks(region, &cause);
  if (!rings) {
    e.fail(u"ymos_ExtendRegion", __LINE__, cause, u"ymos_RegionToCoordinateBlocks failed");
    return nullptr;
  }
  yerr_DeleteErrorReport(cause);
  cause = nullptr;
  // The rings are moved inside the guard: a region grown only in part is no
  // result, and the rings are freed either way.  Every matrix stays in one
  // slot at any time, so that the rings can be freed wherever a move stops.
  const bool moved = sc::yerr::guard(u"ymos_ExtendRegion", e, false, [&] {
    offsetOuterRings(rings, distance, 1.0, 1.0);
    // The holes shrink by the same distance; a hole that closes up (its ring
    // turned inside out: every edge reversed, or its orientation flipped) goes.
    for (int32_t i = 0; i < rings->count; ++i) {
      Yfga_CoordBlock* block = rings->blocks[i];
      if (!block || !block->matrices) continue;
      int32_t w = 1;
      for (int32_t h = 1; h < block->count; ++h) {
        Ygda_BaseData* m = block->matrices[h];
        const std::vector<Ymos_Point> before = sc::geom::readMatrix(m);
        const double area = offsetRing(m, distance, 1.0, 1.0, true);
        const bool gone = area != 0.0 && closedUp(before, sc::geom::readMatrix(m), area);
        block->matrices[h] = nullptr;
        if (gone) {
          ygda_BaseDataDelete(m);
          continue;
        }
        block->matrices[w++] = m;
      }
      block->count = w;
    }
    return true;
  });
  Ymos_Region* grown = moved ? ymos_CoordinateBlocksToRegion(rings, &cause) : nullptr;
  ymos_CoordinateBlockArrayDelete(rings, nullptr);
  if (!moved) return nullptr;
  if (!grown) {
    e.fail(u"ymos_ExtendRegion", __LINE__, cause, u"ymos_CoordinateBlocksToRegion failed");
    return nullptr;
  }
  e.set(cause);  // a warning of the conversion goes to the caller
  return grown;
}

extern "C" Yfga_CoordBlock* ymos_ExtendCoordBlockWithPolygon(const Yfga_CoordBlock* line,
                                                             const Ymos_Polygon* polygon,
                                                             int32_t* startExtended,
                                                             int32_t* endExtended,
                                                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (startExtended) *startExtended = 0;
  if (endExtended) *endExtended = 0;
  if (!line || line->count < 1 || !line->matrices || !sc::geom::isCoordMatrix(line->matrices[0]) ||
      line->matrices[0]->columns < 2) {
    e.fail(u"ymos_ExtendCoordBlockWithPolygon", __LINE__, nullptr, u"Invalid input data block");
    return nullptr;
  }
  if (!polygon || polygon->narcs < 1 || !polygon->arcs) return nullptr;
  return sc::yerr::guard(
      u"ymos_ExtendCoordBlockWithPolygon", e, nullptr, [&]() -> Yfga_CoordBlock* {
        const std::vector<Ymos_Point> pts = sc::geom::readMatrix(line->matrices[0]);
        const int32_t n = static_cast<int32_t>(pts.size());
        const Ymos_Point P0 = pts[0], Pn = pts[n - 1];
        const Yvec_Bbox box = sc::geom::storedBox(*polygon);
        auto inside = [&](const Ymos_Point& p) {
          return box.xmin < p.x && p.x < box.xmax && box.ymin < p.y && p.y < box.ymax &&
                 ymos_PointInsidePoly(&p, polygon);
        };
        const bool in0 = inside(P0), inN = inside(Pn);
        sc::yerr::Owned dropped;
        sc::own::Block copy(yfga_CoordBlockCopy(line, nullptr, &dropped));
        if (!copy || copy->count < 1) return nullptr;
        if (in0 && inN && std::fabs(P0.x - Pn.x) < sc::geom::kTol &&
            std::fabs(P0.y - Pn.y) < sc::geom::kTol)
          return copy.release();
        if (in0 || inN) {
          sc::own::Block ringBlock(ymos_PolygonToCoordinateBlock(polygon, &dropped));
          if (!ringBlock || ringBlock->count < 1 ||
              !sc::geom::isCoordMatrix(ringBlock->matrices[0]))
            return nullptr;
          const std::vector<Ymos_Point> ring = sc::geom::readMatrix(ringBlock->matrices[0]);
          Ygda_BaseData* m = copy->matrices[0];
          if (in0) {
            writePoint(m, 0, extendEnd(P0, pts[1], polygon, box, ring));
            if (startExtended) *startExtended = 1;
          }
          if (inN) {
            writePoint(m, n - 1, extendEnd(Pn, pts[n - 2], polygon, box, ring));
            if (endExtended) *endExtended = 1;
          }
          return copy.release();
        }
        // Both ends outside: the line must cross the boundary at two places.
        bool haveFirst = false;
        Ymos_Point first{};
        const bool once = sc::geom::forEachCrossing(
            n, [&](int32_t i) { return pts[i]; }, *polygon,
            [&](int32_t, int32_t, int32_t, const Ymos_Point& p, double) {
              if (!haveFirst) {
                haveFirst = true;
                first = p;
                return true;
              }
              return !(std::fabs(p.x - first.x) > sc::geom::kTol ||
                       std::fabs(p.y - first.y) > sc::geom::kTol);
            });
        return once ? nullptr : copy.release();
      });
}
