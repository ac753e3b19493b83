/*
 * Turns point rings into arc-node regions and measures regions by plain geometry that does not
 * call the overlay. Rings pass through blockOf and nameList into regionOf, which returns a raw
 * region that the caller must own. The convex helpers need counter-clockwise rings without a
 * closing point, since left of an edge means inside. checkRegion rebuilds rings with polygonRings
 * and compares their signed area with the stored one, while interiorPoint picks a spot where a
 * test can compare names with coverage.
 */
#include "overlay_fixtures.hpp"

#include <array>
#include <map>
#include <set>
#include <sstream>

#include "ymsc.h"
#include "ytxt.hpp"

namespace sctest::ovt {

std::string label(const char* prefix, long n) {
  std::ostringstream s;
  s << prefix << n;
  return s.str();
}

Ystr_StringList* nameList(std::initializer_list<const char*> names) {
  Ystr_StringList* l = ystr_StringListCreate(0);
  for (const char* n : names) {
    std::u16string w = sctest::wide(n);
    ystr_StringListAppend(l, w.c_str());
  }
  return l;
}

Yfga_CoordBlock* blockOf(const std::vector<Ring>& rings) {
  return sctest::geomtest::block(rings).release();
}

Ymos_Region* regionOf(const std::vector<Ring>& rings, std::initializer_list<const char*> names) {
  Block b(blockOf(rings));
  Names n(nameList(names));
  return ymos_SingleCoordBlockToRegion(b.get(), n.get(), nullptr);
}

Ring rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Ymos_Region* rectRegion(double x0, double y0, double x1, double y1,
                        std::initializer_list<const char*> names) {
  return regionOf({rect(x0, y0, x1, y1)}, names);
}

Ring rotatedRect(double cx, double cy, double w, double h, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  Ring r;
  for (auto [u, v] : {std::pair{-w / 2, -h / 2}, std::pair{w / 2, -h / 2}, std::pair{w / 2, h / 2},
                      std::pair{-w / 2, h / 2}})
    r.push_back({cx + u * c - v * s, cy + u * s + v * c});
  return r;
}

// Counter-clockwise rings give a positive area and clockwise ones a negative area, which lets
// checkRegion add outer rings and holes together. The modulo supplies the closing edge. For
// rect(0, 0, 2, 1) the terms are 0, 2, 2 and 0, so the area is 2.
double ringArea(const Ring& r) {
  double s = 0.0;
  for (size_t i = 0; i < r.size(); ++i) {
    const Ymos_Point& a = r[i];
    const Ymos_Point& b = r[(i + 1) % r.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2.0;
}

// Cuts the subject by the line through each clip edge in turn and keeps the left side. Rings that
// only touch can leave a ring of zero area instead of an empty one, so test the area, not the
// size.
Ring clipConvex(const Ring& subject, const Ring& clip) {
  Ring out = subject;
  for (size_t i = 0; i < clip.size() && !out.empty(); ++i) {
    const Ymos_Point a = clip[i], b = clip[(i + 1) % clip.size()];
    auto side = [&](const Ymos_Point& p) {
      return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    };
    Ring in = out;
    out.clear();
    for (size_t k = 0; k < in.size(); ++k) {
      const Ymos_Point p = in[k], q = in[(k + 1) % in.size()];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) out.push_back(p);
      if ((sp >= 0) != (sq >= 0)) {
        // One side is at or above zero and the other below, so the divisor cannot be zero. Sides 3
        // and -1 give t = 0.75.
        const double t = sp / (sp - sq);
        out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
      }
    }
  }
  return out;
}

double unionAreaOfRects(const std::vector<std::array<double, 4>>& rects) {
  std::vector<double> xs, ys;
  for (const auto& r : rects) {
    xs.push_back(r[0]);
    xs.push_back(r[2]);
    ys.push_back(r[1]);
    ys.push_back(r[3]);
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  double area = 0.0;
  for (size_t i = 0; i + 1 < xs.size(); ++i)
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      // The rectangles' edges cut the plane into cells that lie wholly inside or outside each
      // rectangle, so the centre settles it. The break counts a cell once however many cover it:
      // {0, 0, 2, 1} and {1, 0, 3, 1} give 3, not 4. Repeated edges make cells of no width, which
      // add nothing.
      const double mx = (xs[i] + xs[i + 1]) / 2, my = (ys[j] + ys[j + 1]) / 2;
      for (const auto& r : rects)
        if (r[0] < mx && mx < r[2] && r[1] < my && my < r[3]) {
          area += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
          break;
        }
    }
  return area;
}

bool insideConvex(const Ring& r, const Ymos_Point& p, double margin) {
  for (size_t i = 0; i < r.size(); ++i) {
    const Ymos_Point a = r[i], b = r[(i + 1) % r.size()];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    // The cross product is the distance from the edge's line times len, so margin acts as a plain
    // distance. Points on the edge count as outside when margin is zero or more.
    if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) <= margin * len) return false;
  }
  return true;
}

double totalArea(const Ymos_Region* r) {
  double s = 0.0;
  for (int32_t i = 0; r && i < r->npolygons; ++i) s += r->polygons[i].area;
  return s;
}

std::vector<std::vector<Ymos_Point>> polygonRings(const Ymos_Polygon& p) {
  std::vector<std::vector<Ymos_Point>> rings;
  std::vector<Ymos_Point> cur;
  int32_t startNode = -1, node = -1;
  for (int32_t k = 0; k < p.narcs; ++k) {
    const Ymos_Arc& a = *p.arcs[k];
    const bool back = (p.dirs[k] & 1) != 0;
    const int32_t from = back ? a.tnode : a.fnode, to = back ? a.fnode : a.tnode;
    if (cur.empty()) startNode = from;
    // Later arcs of a ring skip their first point, which the arc before has already added as its
    // last.
    for (int32_t j = cur.empty() ? 0 : 1; j < a.npoints; ++j)
      cur.push_back(*a.points[back ? a.npoints - 1 - j : j]);
    node = to;
    if (node == startNode) {
      rings.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) rings.push_back(cur);
  return rings;
}

bool interiorPoint(const Ymos_Polygon& p, Ymos_Point* out) {
  std::vector<std::pair<Ymos_Point, Ymos_Point>> segs;
  std::vector<double> ys;
  for (int32_t k = 0; k < p.narcs; ++k) {
    const Ymos_Arc& a = *p.arcs[k];
    for (int32_t j = 0; j < a.npoints; ++j) {
      if (j > 0) segs.push_back({*a.points[j - 1], *a.points[j]});
      ys.push_back(a.points[j]->y);
    }
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // The widest span of the scan line in the thickest band between vertex
  // heights (a band one rounding step high is no place to test a point).
  double best = 0.0;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    for (double f : {0.5, 0.25, 0.75}) {
      const double y = ys[i] + f * (ys[i + 1] - ys[i]);
      std::vector<double> xs;
      // The half-open test counts a vertex on the scan line once where the boundary passes through
      // it, and leaves out horizontal edges, which would divide by zero.
      for (const auto& [a, b] : segs)
        if ((a.y < y) != (b.y < y)) xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
      std::sort(xs.begin(), xs.end());
      // Sorted crossings alternate between entering and leaving the polygon, so spans starting at
      // even positions are inside and holes fall between them.
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        const double w = (xs[k + 1] - xs[k]) * (ys[i + 1] - ys[i]);
        if (w > best) {
          best = w;
          *out = {(xs[k] + xs[k + 1]) / 2, y};
        }
      }
    }
  }
  return best > 0.0;
}

std::string checkRegion(const Ymos_Region* r) {
  std::ostringstream bad;
  if (!r) return "null region";
  std::set<int32_t> ids;
  for (int32_t p = 0; p < r->npolygons; ++p)
    if (!ids.insert(r->polygons[p].id).second)
      bad << "repeated polygon id " << r->polygons[p].id << "; ";
  for (int32_t i = 0; i < r->narcs; ++i) {
    const Ymos_Arc& a = r->arcs[i];
    if (a.npoints < 2) bad << "arc " << i << " has " << a.npoints << " points; ";
    for (int32_t k = 0; k < a.npoints; ++k) {
      if (a.pointIdx[k] < 0 || a.pointIdx[k] >= r->npoints) {
        bad << "arc " << i << " point index out of range; ";
        break;
      }
      if (a.points[k] != &r->points[a.pointIdx[k]]) bad << "arc " << i << " stale pointer; ";
    }
    if (a.npoints > 0 && (a.fnode != a.pointIdx[0] || a.tnode != a.pointIdx[a.npoints - 1]))
      bad << "arc " << i << " nodes differ from its ends; ";
    for (int32_t side : {a.lpoly, a.rpoly})
      if (side != -1 && !ids.count(side))
        bad << "arc " << i << " names missing polygon " << side << "; ";
    if (a.lpoly == -1 && a.rpoly == -1) bad << "arc " << i << " bounds nothing; ";
  }
  for (int32_t p = 0; p < r->npolygons; ++p) {
    const Ymos_Polygon& poly = r->polygons[p];
    int32_t startNode = -1, node = -1;
    bool open = false;
    for (int32_t k = 0; k < poly.narcs; ++k) {
      if (poly.arcIdx[k] < 0 || poly.arcIdx[k] >= r->narcs ||
          poly.arcs[k] != &r->arcs[poly.arcIdx[k]]) {
        bad << "polygon " << p << " arc " << k << " invalid; ";
        // The steps below read through this pointer, so a bad arc reference ends the check at
        // once; other faults are gathered and reported together.
        return bad.str();
      }
      const Ymos_Arc& a = *poly.arcs[k];
      const bool back = (poly.dirs[k] & 1) != 0;
      // Walking an arc backwards swaps its sides, so the polygon on the left is then the arc's
      // rpoly.
      const int32_t side = back ? a.rpoly : a.lpoly;
      if (side != poly.id)
        bad << "polygon " << p << " not on the left of arc " << poly.arcIdx[k] << "; ";
      const int32_t from = back ? a.tnode : a.fnode, to = back ? a.fnode : a.tnode;
      if (!open) {
        startNode = from;
        open = true;
      } else if (from != node) {
        bad << "polygon " << p << " ring breaks at arc " << k << "; ";
      }
      node = to;
      if (node == startNode) open = false;
    }
    if (open) bad << "polygon " << p << " has an open ring; ";
    double area = 0.0;
    for (const auto& ring : polygonRings(poly)) {
      // polygonRings repeats the first point at the end and ringArea closes the ring itself, so
      // the copy drops it. Holes run clockwise and subtract: an outer ring of 48 and a hole of 8
      // leave 40.
      Ring rr(ring.begin(), ring.end() - 1);
      area += ringArea(rr);
    }
    if (std::fabs(area - poly.area) > 1e-6 * std::max(1.0, std::fabs(area)))
      bad << "polygon " << p << " area " << poly.area << " but rings give " << area << "; ";
    // The negated form also catches a NaN area, which slips past the comparison above because
    // comparisons with NaN are false.
    if (!(poly.area > 0.0)) bad << "polygon " << p << " area not positive; ";
  }
  return bad.str();
}

}  // namespace sctest::ovt
