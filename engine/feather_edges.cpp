// Feather edges of an overlap polygon, and the piece of a cutline through it.
//
// The outer ring of a polygon is walked with the polygon on its left (arcs of
// direction code 0 forwards, 1 backwards), so that the part of the polygon
// left of a cutline piece running from F to L is closed by the ring from L
// back round to F: that ring part is edge 1, the named images' side.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clip_internal.hpp"
#include "feather_operations_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "ymos_overlay.h"
#include "ymos_predicates.h"
#include "ymsc.h"

namespace {

using Points = std::vector<Ymos_Point>;

// Points closer than this in both coordinates are one point (the clean-up's
// rule), and ends pushed out of the polygon's box land this far beyond it.
constexpr double kSame = 1e-7;

bool near(const Ymos_Point& a, const Ymos_Point& b, double t) {
  return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t;
}

double manhattan(const Ymos_Point& a, const Ymos_Point& b) {
  return std::fabs(a.x - b.x) + std::fabs(a.y - b.y);
}

// A new polyline of the points, polygon index given, no name lists; null
// when the heap refuses.
Ymos_Polyline* newLine(const Points& pts, int32_t polygonIndex) {
  sc::own::Polyline line(ymos_PolylineCreate(nullptr));
  if (!line) return nullptr;
  line->polygonIndex = polygonIndex;
  if (!pts.empty()) {
    line->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(pts.size(), sizeof(Ymos_Point)));
    if (!line->points) return nullptr;
    std::copy(pts.begin(), pts.end(), line->points);
  }
  line->npoints = static_cast<int32_t>(pts.size());
  return line.release();
}

const Ymos_Polygon* polygonWithId(const Ymos_Region* region, int32_t id) {
  for (int32_t p = 0; p < region->npolygons; ++p)
    if (region->polygons[p].id == id) return &region->polygons[p];
  return nullptr;
}

// Whether some name of a equals some name of b (the same text, or equal wide
// strings, case-sensitive).
bool shareName(const Ystr_StringList* a, const Ystr_StringList* b) {
  if (!a || !b || !a->strings || !b->strings) return false;
  for (int32_t i = 0; i < a->count; ++i)
    for (int32_t j = 0; j < b->count; ++j) {
      const Ytxt_Text* x = a->strings[i];
      const Ytxt_Text* y = b->strings[j];
      if (x == y || (x && y && ytxt_Text_strcmp(x, y) == 0)) return true;
    }
  return false;
}

// Appends an arc's points in ring direction: all of them for the first arc
// taken, all but the first (the previous arc's last) for every later one.
void appendArc(const Ymos_Region* region, const Ymos_Arc* arc, int32_t dir, bool first,
               Points* ring) {
  const int32_t n = arc->npoints;
  for (int32_t k = first ? 0 : 1; k < n; ++k) {
    const int32_t at = (dir & 1) ? n - 1 - k : k;
    ring->push_back(region->points[arc->pointIdx[at]]);
  }
}

// The arcs of the outer ring (codes 0 and 1) in arc order.
Points outerRing(const Ymos_Region* region, const Ymos_Polygon* polygon) {
  Points ring;
  for (int32_t a = 0; a < polygon->narcs; ++a) {
    if (polygon->dirs[a] > 1) continue;
    appendArc(region, polygon->arcs[a], polygon->dirs[a], ring.empty(), &ring);
  }
  return ring;
}

// The shorter side of the rectangle of the polygon's perimeter and area.
double widthEstimate(const Ymos_Polygon* polygon) {
  const double p = polygon->perimeter;
  const double d = p * p - 16.0 * polygon->area;
  return (p - (d < 0.0 ? 0.0 : std::sqrt(d))) * 0.25;
}

// ---- The edges of a polygon without a cutline ----

// Classes of the outer arcs: 1 named side, 2 other side, 3 boundary.
void featherEdges(const Ymos_Region* region, const Ymos_Polygon* polygon,
                  const Ystr_StringList* names, Ymos_Polyline** edge1, Ymos_Polyline** edge2,
                  double* width) {
  // Step 1: classify the arcs up to the first of an inner ring.
  std::vector<int32_t> cls;
  int32_t c[4] = {0, 0, 0, 0};
  for (int32_t a = 0; a < polygon->narcs && polygon->dirs[a] < 2; ++a) {
    const Ymos_Arc* arc = polygon->arcs[a];
    const int32_t id = polygon->dirs[a] == 0 ? arc->rpoly : arc->lpoly;
    const Ymos_Polygon* other = id == -1 ? nullptr : polygonWithId(region, id);
    const int32_t k = !other ? 3 : shareName(other->names, names) ? 1 : 2;
    cls.push_back(k);
    ++c[k];
  }
  const int32_t n = static_cast<int32_t>(cls.size());
  if (n == 0) return;
  auto ringFrom = [&](int32_t start, std::vector<int32_t>* arcStarts) {
    Points ring;
    for (int32_t q = 0; q < n; ++q) {
      const int32_t a = (start + q) % n;
      if (arcStarts) arcStarts->push_back(ring.empty() ? 0 : static_cast<int32_t>(ring.size()) - 1);
      appendArc(region, polygon->arcs[a], polygon->dirs[a], ring.empty(), &ring);
    }
    return ring;
  };
  // Step 3: one class all round, one edge and the width estimate.
  if (c[1] == n || c[2] == n) {
    Ymos_Polyline* line = newLine(ringFrom(0, nullptr), 0);
    (c[1] == n ? *edge1 : *edge2) = line;
    if (line) *width = widthEstimate(polygon);
    return;
  }
  if (c[3] == n) return;
  // Step 5: boundary arcs join the smaller side's partner; the ring splits
  // at the first two changes of class.
  const int32_t joined = c[1] > c[2] ? 2 : 1;
  for (int32_t& k : cls)
    if (k == 3) k = joined;
  auto at = [&](int32_t i) { return cls[static_cast<size_t>(i % n)]; };
  int32_t i = 1;
  while (i <= n && at(i) == at(i - 1)) ++i;
  int32_t j = i + 1;
  while (j <= n && at(j) == at(j - 1)) ++j;
  if (i > n || j > n) return;  // cannot happen: two classes remain
  std::vector<int32_t> starts;
  const Points ring = ringFrom(i % n, &starts);
  const int32_t k =
      j - i < n ? starts[static_cast<size_t>(j - i)] : static_cast<int32_t>(ring.size()) - 1;
  const Points firstPart(ring.begin(), ring.begin() + k + 1);
  const Points secondPart(ring.begin() + k, ring.end());
  sc::own::Polyline a(newLine(firstPart, 0)), b(newLine(secondPart, 0));
  if (!a || !b) return;
  const bool firstIsEdge1 = at(i) == 1;
  *edge1 = (firstIsEdge1 ? a : b).release();
  *edge2 = (firstIsEdge1 ? b : a).release();
}

// ---- The piece of a cutline ----

struct Crossing {
  int32_t pieceSegment;
  int32_t ringSegment;
  double angle;
  double x, y;
};

struct CutResult {
  sc::own::Polyline edge1, edge2, piece;
  double width = 0.0;
};

// The oriented, cleaned copy of the cutline's points: reversed when the
// names match its right-hand list, repeated points dropped (the clean-up
// keeps them in short lists, where they would make an end its own
// neighbour).  False when the heap refuses.
bool orientedPoints(const Ymos_Polyline* cutline, bool reversed, Points* out) {
  Points pts(cutline->points, cutline->points + cutline->npoints);
  if (reversed) std::reverse(pts.begin(), pts.end());
  Points kept;
  for (const Ymos_Point& p : pts)
    if (kept.empty() ||
        !(std::fabs(p.x - kept.back().x) < kSame && std::fabs(p.y - kept.back().y) < kSame))
      kept.push_back(p);
  int32_t count = static_cast<int32_t>(kept.size());
  auto* heap = static_cast<Ymos_Point*>(ymsc_HeapCalloc(kept.size(), sizeof(Ymos_Point)));
  if (!heap) return false;
  std::copy(kept.begin(), kept.end(), heap);
  Ymos_Point* cleaned = cleanUp(heap, &count);
  if (!cleaned) return false;
  out->assign(cleaned, cleaned + count);
  ymsc_HeapFree(cleaned);
  return true;
}

struct Box {
  double xmin, ymin, xmax, ymax;
};

Box ringBox(const Points& ring) {
  Box b{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
  for (const Ymos_Point& p : ring) {
    b.xmin = std::min(b.xmin, p.x);
    b.xmax = std::max(b.xmax, p.x);
    b.ymin = std::min(b.ymin, p.y);
    b.ymax = std::max(b.ymax, p.y);
  }
  return b;
}

bool inside(const Ymos_Point& p, const Box& b, const Ymos_Polygon* polygon) {
  return p.x > b.xmin && p.x < b.xmax && p.y > b.ymin && p.y < b.ymax &&
         ymos_PointInsidePoly(&p, polygon) != 0;
}

// Pushes an end that lies inside out along the line from its neighbour q
// (taken before any end moved) to just beyond the box.  Only when q itself
// lies inside does the end come back to the ring crossing nearest q; a q
// outside would pull it to the entry crossing, and the crossings of the
// piece then find the exit instead.
void pushOut(Ymos_Point* end, const Ymos_Point& q, const Box& box, const Points& ring,
             const Ymos_Polygon* polygon, double t) {
  const double dx = q.x - end->x, dy = q.y - end->y;
  Ymos_Point moved;
  if (std::fabs(dy) > std::fabs(dx)) {
    moved.y = dy > 0.0 ? box.ymin - kSame : box.ymax + kSame;
    moved.x = end->x + (moved.y - end->y) * dx / dy;
  } else {
    moved.x = dx > 0.0 ? box.xmin - kSame : box.xmax + kSame;
    moved.y = end->y + (moved.x - end->x) * dy / dx;
  }
  *end = moved;
  if (ymos_PointInsidePoly(&q, polygon) == 0) return;
  Ymos_Point qa = q;
  Ymos_Point* seg[2] = {&qa, &moved};
  double bestX = std::fabs(dx), bestY = std::fabs(dy);
  for (size_t r = 1; r < ring.size(); ++r) {
    Ymos_Point r0 = ring[r - 1], r1 = ring[r];
    Ymos_Point* other[2] = {&r0, &r1};
    Ymos_Point hit[2];
    double angle = 0.0;
    const int32_t count = ymos_SegmentIntersect(seg, other, hit, &angle, t);
    for (int32_t h = 0; h < count; ++h) {
      if (std::fabs(q.x - hit[h].x) < bestX) {
        bestX = std::fabs(q.x - hit[h].x);
        end->x = hit[h].x;
      }
      if (std::fabs(q.y - hit[h].y) < bestY) {
        bestY = std::fabs(q.y - hit[h].y);
        end->y = hit[h].y;
      }
    }
  }
}

// The piece (and, with edges, the feather edges) of the cutline: the steps
// shared by the feather edges and the smoothing pass.  Reports under origin.
bool cutlinePiece(const char16_t* origin, const Ymos_Region* region, const Ymos_Polyline* cutline,
                  const Ystr_StringList* names, double tolerance, bool edges, CutResult* out,
                  sc::yerr::Slot& e) {
  // Step 1: the arguments; the polygon index must name a polygon.
  if (!region || region->npolygons < 1 || !region->polygons || !cutline || cutline->npoints < 2 ||
      !cutline->points || !cutline->leftNames || !cutline->rightNames || !names ||
      (names->count != cutline->leftNames->count && names->count != cutline->rightNames->count) ||
      cutline->polygonIndex < 0 || cutline->polygonIndex >= region->npolygons) {
    e.fail(origin, __LINE__, nullptr, u"Invalid input");
    return false;
  }
  // Steps 2 and 3.
  const double t = std::max(tolerance, 1e-7);
  const Ymos_Polygon* polygon = &region->polygons[cutline->polygonIndex];
  const bool left = stringListsEqual(names, cutline->leftNames) != 0;
  const bool right = stringListsEqual(names, cutline->rightNames) != 0;
  if (left == right) {
    e.fail(origin, __LINE__, nullptr, u"Invalid names");
    return false;
  }
  // Step 4: the oriented, cleaned copy.
  Points piece;
  if (!orientedPoints(cutline, right, &piece)) {
    e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return false;
  }
  if (piece.size() < 2) {
    e.fail(origin, __LINE__, nullptr, u"Invalid input");
    return false;
  }
  // Step 5.
  const Points ring = outerRing(region, polygon);
  if (ring.size() < 2) {
    e.fail(origin, __LINE__, nullptr, u"The polyline is outside of the polygon");
    return false;
  }
  const Box box = ringBox(ring);
  const size_t last = piece.size() - 1;
  const bool aInside = inside(piece[0], box, polygon);
  const bool bInside = inside(piece[last], box, polygon);
  // Step 7: a closed loop inside is the piece as it is.
  if (aInside && bInside && std::fabs(piece[0].x - piece[last].x) < kSame &&
      std::fabs(piece[0].y - piece[last].y) < kSame) {
    out->piece.reset(newLine(piece, cutline->polygonIndex));
    if (!out->piece) {
      e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
      return false;
    }
    if (edges) {
      Ymos_Polyline* e1 = nullptr;
      Ymos_Polyline* e2 = nullptr;
      featherEdges(region, polygon, names, &e1, &e2, &out->width);
      out->edge1.reset(e1);
      out->edge2.reset(e2);
    }
    return true;
  }
  // Step 8: inside ends pushed out, neighbours taken before either moved.
  const Ymos_Point qa = piece[1], qb = piece[last - 1];
  if (aInside) pushOut(&piece[0], qa, box, ring, polygon, t);
  if (bInside) pushOut(&piece[last], qb, box, ring, polygon, t);
  // Step 9: every crossing of the piece with the ring, in segment order.
  std::vector<Crossing> hits;
  for (size_t s = 1; s < piece.size(); ++s) {
    Ymos_Point p0 = piece[s - 1], p1 = piece[s];
    Ymos_Point* seg[2] = {&p0, &p1};
    for (size_t r = 1; r < ring.size(); ++r) {
      Ymos_Point r0 = ring[r - 1], r1 = ring[r];
      Ymos_Point* other[2] = {&r0, &r1};
      Ymos_Point hit[2];
      double angle = 0.0;
      const int32_t count = ymos_SegmentIntersect(seg, other, hit, &angle, t);
      for (int32_t h = 0; h < count; ++h)
        hits.push_back(
            {static_cast<int32_t>(s), static_cast<int32_t>(r), angle, hit[h].x, hit[h].y});
    }
  }
  // Step 10.
  if (hits.size() < 2) {
    e.fail(origin, __LINE__, nullptr, u"The polyline is outside of the polygon");
    return false;
  }
  // Step 11: along each piece segment by the distance from its start,
  // in passes of neighbour exchanges.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t h = 1; h < hits.size(); ++h) {
      Crossing& a = hits[h - 1];
      Crossing& b = hits[h];
      if (a.pieceSegment != b.pieceSegment) continue;
      const Ymos_Point& start = piece[static_cast<size_t>(a.pieceSegment - 1)];
      if (manhattan({b.x, b.y}, start) < manhattan({a.x, a.y}, start)) {
        std::swap(a.x, b.x);
        std::swap(a.y, b.y);
        std::swap(a.ringSegment, b.ringSegment);
        swapped = true;
      }
    }
  }
  // Step 12: the piece from the first crossing F to the last L.
  const Crossing& f = hits.front();
  const Crossing& l = hits.back();
  const Ymos_Point fp{f.x, f.y}, lp{l.x, l.y};
  Points cut;
  if (!near(fp, piece[static_cast<size_t>(f.pieceSegment)], t)) cut.push_back(fp);
  for (int32_t s = f.pieceSegment; s < l.pieceSegment; ++s)
    cut.push_back(piece[static_cast<size_t>(s)]);
  if (cut.empty() || !near(lp, cut.back(), t)) cut.push_back(lp);
  out->piece.reset(newLine(cut, cutline->polygonIndex));
  if (!out->piece) {
    e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return false;
  }
  if (!edges) return true;
  // Steps 13 and 14: edge 1 from L forward round the ring to F, edge 2 from
  // F forward to L.
  const int32_t m = static_cast<int32_t>(ring.size()) - 1;
  const int32_t r0 = f.ringSegment, r1 = l.ringSegment;
  const Ymos_Point& s0 = ring[static_cast<size_t>(r0 - 1)];
  auto walk = [&](Points& line, int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k) {
      const Ymos_Point& p = ring[static_cast<size_t>(k > m ? k - m : k)];
      if (k == from && near(p, line.back(), t)) continue;
      line.push_back(p);
    }
  };
  Points e1{cut.back()};
  int32_t to1 = r0;
  if (r0 < r1 || (r0 == r1 && manhattan(fp, s0) < manhattan(lp, s0))) to1 += m;
  walk(e1, r1, to1);
  if (!near(fp, e1.back(), t)) e1.push_back(fp);
  Points e2{e1.back()};
  int32_t to2 = r1;
  if (r1 < r0 || (r1 == r0 && manhattan(lp, s0) < manhattan(fp, s0))) to2 += m;
  walk(e2, r0, to2);
  if (!near(lp, e2.back(), t)) e2.push_back(lp);
  out->edge1.reset(newLine(e1, 0));
  out->edge2.reset(newLine(e2, 0));
  if (!out->edge1 || !out->edge2) {
    e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

void getFeatherEdges(const Ymos_Region* region, const Ymos_Polygon* polygon,
                     const Ystr_StringList* names, Ymos_Polyline** edge1, Ymos_Polyline** edge2,
                     double* width, Yerr_ErrorReport** err) {
  if (err) *err = nullptr;
  if (edge1) *edge1 = nullptr;
  if (edge2) *edge2 = nullptr;
  if (width) *width = 0.0;
  if (!region || !polygon || !edge1 || !edge2 || !width || !polygon->arcs || !polygon->dirs) return;
  sc::yerr::guardQuiet(u"getFeatherEdges", 0, [&] {
    featherEdges(region, polygon, names, edge1, edge2, width);
    return 0;
  });
}

void getFeatherEdgesAndCutline(const Ymos_Region* region, const Ymos_Polyline* cutline,
                               const Ystr_StringList* names, double tolerance,
                               Ymos_Polyline** edge1, Ymos_Polyline** edge2, Ymos_Polyline** piece,
                               double* width, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"getFeatherEdgesAndCutline";
  if (edge1) *edge1 = nullptr;
  if (edge2) *edge2 = nullptr;
  if (piece) *piece = nullptr;
  if (width) *width = 0.0;
  sc::yerr::guard(kOrigin, e, 0, [&] {
    CutResult r;
    if (!edge1 || !edge2 || !piece || !width) {
      e.fail(kOrigin, __LINE__, nullptr, u"Invalid input");
      return 0;
    }
    if (!cutlinePiece(kOrigin, region, cutline, names, tolerance, true, &r, e)) return 0;
    *edge1 = r.edge1.release();
    *edge2 = r.edge2.release();
    *piece = r.piece.release();
    *width = r.width;
    return 0;
  });
}

void getCutline(const Ymos_Region* region, const Ymos_Polyline* cutline,
                const Ystr_StringList* names, double tolerance, Ymos_Polyline** piece,
                double* width, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"getCutline";
  if (piece) *piece = nullptr;
  if (width) *width = 0.0;
  sc::yerr::guard(kOrigin, e, 0, [&] {
    CutResult r;
    if (!piece) {
      e.fail(kOrigin, __LINE__, nullptr, u"Invalid input");
      return 0;
    }
    if (cutlinePiece(kOrigin, region, cutline, names, tolerance, false, &r, e))
      *piece = r.piece.release();
    return 0;
  });
}

}  // extern "C"
