// The most-nadir line of an intersect: the boundary of the part of the
// overlap polygon P in which the intersect's own image K is the image whose
// centre lies nearest, among the images that cover each point.
//
// Two paths build it.  The zoned path cuts P into the areas where each
// earlier image J is nearer than K (J's part of P on J's side of the
// bisector of the two centres), unites them and takes the outline's
// boundary.  When that fails (a bisector crosses J's part more than twice,
// the areas do not make one polygon, fewer than two areas), the fallback
// keeps the pieces of the bisectors inside both J and P, joins them where
// they cross (keeping what K's centre sees), continues their loose ends
// along the earlier images' outlines and drops the chains hidden behind
// others.  Both paths end with the stretches of P's own boundary where K
// meets another image.
#include <algorithm>
#include <cmath>
#include <limits>

#include "cutline_internal.hpp"
#include "yerr.hpp"
#include "ymos_clip.h"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymos_predicates.h"
#include "ymsc.h"
#include "ystr.h"

namespace sc::mso::cut {
namespace {

// Distances below it (in map units, squared for chain ends) count as none.
constexpr double kTiny = 1e-7;
// Probes stand this share of a pixel off a boundary point.
constexpr double kProbe = 1e-5;
// Boundary samples lie at most this many pixels apart; transitions between
// them are located to this many pixels.
constexpr double kSampleSpacing = 4.0;
constexpr double kTransition = 0.01;
// Chain ends this close (in pixels) are snapped together.
constexpr double kSnap = 0.01;
// The most samples of one boundary segment (a segment of 16 million pixels
// at 4 pixels a sample): beyond it the map information cannot be the
// overlap's, and the samples grow sparser instead of the work unbounded.
constexpr int kMaxSamples = 1 << 22;

double squared(const Ymos_Point& a, const Ymos_Point& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

Ymos_Point midpoint(const Ymos_Point& a, const Ymos_Point& b) {
  return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

Ymos_Point lerp(const Ymos_Point& a, const Ymos_Point& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

const Ymos_Polygon* firstPolygon(const Ymos_Region* r) {
  return r && r->npolygons > 0 && r->polygons ? &r->polygons[0] : nullptr;
}

// The number of points (0, 1 or 2) where segments a0 a1 and b0 b1 meet.
int32_t meet(Ymos_Point a0, Ymos_Point a1, Ymos_Point b0, Ymos_Point b1, Ymos_Point* out) {
  Ymos_Point* a[2] = {&a0, &a1};
  Ymos_Point* b[2] = {&b0, &b1};
  Ymos_Point local[2];
  return ymos_SegmentIntersect(a, b, out ? out : local, nullptr, 0.0);
}

bool touches(Ymos_Point a0, Ymos_Point a1, Ymos_Point b0, Ymos_Point b1) {
  Ymos_Point* a[2] = {&a0, &a1};
  Ymos_Point* b[2] = {&b0, &b1};
  return ymos_SegmentsIntersected(a, b, 0.0) != 0;
}

// Every segment of every arc of the polygon, in stored point order, with
// the direction code of its arc.
template <typename F>
void forEachSegment(const Ymos_Polygon& polygon, F&& f) {
  for (int32_t k = 0; k < polygon.narcs && polygon.arcs; ++k) {
    const Ymos_Arc* arc = polygon.arcs[k];
    if (!arc || !arc->points) continue;
    const int32_t dir = polygon.dirs ? polygon.dirs[k] : 0;
    for (int32_t j = 1; j < arc->npoints; ++j)
      if (arc->points[j - 1] && arc->points[j]) f(*arc->points[j - 1], *arc->points[j], dir);
  }
}

// Walked in its stored order, an arc has the polygon on its left unless its
// direction code says it is walked backwards (odd codes, outer ring or hole
// alike).
bool walkedForward(int32_t dir) { return (dir & 1) == 0; }

// A one-name list.
sc::own::Names nameList(std::u16string_view name) {
  sc::own::Names list(ystr_StringListCreate(0));
  if (!list || ystr_StringListAppend(list.get(), std::u16string(name).c_str()) != 0)
    throw std::bad_alloc();
  return list;
}

// The names of images 0 .. k-1.
sc::own::Names othersList(const NadirScene& scene) {
  sc::own::Names list(ystr_StringListCreate(0));
  if (!list) throw std::bad_alloc();
  for (size_t j = 0; j < scene.k(); ++j)
    if (ystr_StringListAppend(list.get(), scene.images[j].name.c_str()) != 0)
      throw std::bad_alloc();
  return list;
}

int32_t imagePosition(const NadirScene& scene, const std::u16string& name) {
  for (size_t j = 0; j < scene.images.size(); ++j)
    if (scene.images[j].name == name) return static_cast<int32_t>(j);
  return std::numeric_limits<int32_t>::max();
}

double boundaryDistance(const Ymos_Point& p, const NadirScene& scene) {
  return ymos_DistanceBetwnPtAndPolygon(&p, scene.overlap, nullptr, 1.0, 1.0);
}

// The polygon's stored box, or the box of its arcs' points.
Yvec_Bbox polygonBox(const Ymos_Polygon& polygon) {
  if (polygon.bbox) return *polygon.bbox;
  Yvec_Bbox box{0.0, 0.0, 0.0, 0.0};
  bool first = true;
  forEachSegment(polygon, [&](const Ymos_Point& p0, const Ymos_Point& p1, int32_t) {
    for (const Ymos_Point* p : {&p0, &p1}) {
      if (first || p->x < box.xmin) box.xmin = p->x;
      if (first || p->x > box.xmax) box.xmax = p->x;
      if (first || p->y < box.ymin) box.ymin = p->y;
      if (first || p->y > box.ymax) box.ymax = p->y;
      first = false;
    }
  });
  return box;
}

// ---- The bisector of two centres ----

// The bisector of cK and cJ drawn across P's box widened by 1.0, J's centre
// on its left from A to B; false when the centres (nearly) coincide.
bool bisector(const NadirScene& scene, const Ymos_Point& cK, const Ymos_Point& cJ, Ymos_Point& a,
              Ymos_Point& b) {
  const double dx = cK.x - cJ.x, dy = cK.y - cJ.y;
  if (std::fabs(dx) < kTiny && std::fabs(dy) < kTiny) return false;
  const Ymos_Point m = midpoint(cK, cJ);
  const Yvec_Bbox box = polygonBox(*scene.overlap);
  if (std::fabs(dy) <= std::fabs(dx)) {
    const double y0 = box.ymin - 1.0, y1 = box.ymax + 1.0;
    a = {m.x - (y0 - m.y) * dy / dx, y0};
    b = {m.x - (y1 - m.y) * dy / dx, y1};
    if (dx < 0.0) std::swap(a, b);
  } else {
    const double x0 = box.xmin - 1.0, x1 = box.xmax + 1.0;
    a = {x0, m.y - (x0 - m.x) * dx / dy};
    b = {x1, m.y - (x1 - m.x) * dx / dy};
    if (dy > 0.0) std::swap(a, b);
  }
  return true;
}

// Zoned bisector step: the crossings of the bisector with J's part of P
// decide J's area there: none or one, the whole part or nothing by the
// first of its boundary segments not equally far from both centres; two, the
// part on J's side of the chord, and the chord joins the chains.
void zonedPieces(const NadirScene& scene, size_t j, const Ymos_Region* rj, const Ymos_Point& a,
                 const Ymos_Point& b, bool& zoned, Chains& chains,
                 std::vector<sc::own::Region>& pieces) {
  const NadirImage& K = scene.own();
  const NadirImage& J = scene.images[j];
  const Ymos_Polygon* rp = firstPolygon(rj);
  const std::vector<Ymos_Point> x = polylineClipToPolygon(a, b, *rp);
  if (x.size() > 2) {
    zoned = false;
    return;
  }
  if (x.size() < 2) {
    bool decided = false, nearerJ = false;
    forEachSegment(*rp, [&](const Ymos_Point& p0, const Ymos_Point& p1, int32_t) {
      if (decided) return;
      const Ymos_Point m = midpoint(p0, p1);
      const double dJ = squared(m, J.centre), dK = squared(m, K.centre);
      if (dJ == dK) return;
      decided = true;
      nearerJ = dJ <= dK;
    });
    if (nearerJ) {
      sc::yerr::Owned dropped;
      sc::own::Region copy(ymos_RegionCopy(rj, &dropped));
      if (copy) pieces.push_back(std::move(copy));
    }
    return;
  }
  chainNew(chains, x[0], x[1], J.name, K.name);
  // The chord's first-side list is K's, so K's names select its left side,
  // where J's centre lies.
  sc::own::Polylines chord(ymos_PolylinePtrCreate(1, nullptr, nullptr));
  if (!chord || chord->count != 1) throw std::bad_alloc();
  Ymos_Polyline& line = chord->data[0];
  line.points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(2, sizeof(Ymos_Point)));
  if (!line.points) throw std::bad_alloc();
  line.points[0] = x[0], line.points[1] = x[1], line.npoints = 2;
  line.leftNames = nameList(K.name).release();
  line.rightNames = othersList(scene).release();
  const sc::own::Names side = nameList(K.name);
  sc::yerr::Owned dropped;
  sc::own::Region piece(ymos_ClipRegionByPolylines(rj, chord.get(), side.get(), 0.0, &dropped));
  if (piece) pieces.push_back(std::move(piece));
}

// Fallback bisector step: AB cut at its crossings with J's polygon; of each
// part inside J, the stretches inside P become chains.
void fallbackChains(const NadirScene& scene, size_t j, const Ymos_Region* rj, const Ymos_Point& a,
                    const Ymos_Point& b, Chains& chains, std::vector<sc::own::Region>& pieces) {
  const NadirImage& K = scene.own();
  const NadirImage& J = scene.images[j];
  const Ymos_Polygon* jp = firstPolygon(J.active);
  if (!jp) return;
  std::vector<Ymos_Point> cuts = polylineClipToPolygon(a, b, *jp);
  if (cuts.empty() && rj) {
    sc::yerr::Owned dropped;
    sc::own::Region copy(ymos_RegionCopy(rj, &dropped));
    if (copy) pieces.push_back(std::move(copy));
  }
  cuts.insert(cuts.begin(), a);
  cuts.push_back(b);
  auto near = [](const Ymos_Point& p, const Ymos_Point& q) {
    return std::fabs(p.x - q.x) + std::fabs(p.y - q.y) < kTiny;
  };
  for (size_t s = 1; s < cuts.size(); ++s) {
    const Ymos_Point& s0 = cuts[s - 1];
    const Ymos_Point& s1 = cuts[s];
    const Ymos_Point ms = midpoint(s0, s1);
    if (!ymos_PointInsidePolyProper(&ms, jp)) continue;
    std::vector<Ymos_Point> inP = polylineClipToPolygon(s0, s1, *scene.overlap);
    // A crossing with P at the part's own ends (J's and P's boundaries
    // meeting there) would leave a part of no length.
    for (int pass = 0; pass < 2 && !inP.empty(); ++pass)
      if (near(inP.front(), s0) || near(inP.front(), s1)) inP.erase(inP.begin());
    inP.insert(inP.begin(), s0);
    inP.push_back(s1);
    for (size_t t = 1; t < inP.size(); ++t) {
      const Ymos_Point mt = midpoint(inP[t - 1], inP[t]);
      if (ymos_PointInsidePolyProper(&mt, scene.overlap))
        chainNew(chains, inP[t - 1], inP[t], J.name, K.name);
    }
  }
}

// ---- Crossing resolution ----

// A point of a chain: the segment it lies on and how far along it.
struct Spot {
  size_t segment;
  double t;
};

double along(const Ymos_Point& p0, const Ymos_Point& p1, const Ymos_Point& q) {
  const double dx = p1.x - p0.x, dy = p1.y - p0.y, l = dx * dx + dy * dy;
  return l > 0.0 ? ((q.x - p0.x) * dx + (q.y - p0.y) * dy) / l : 0.0;
}

struct Crossing {
  Ymos_Point x;
  Spot onA;             // on chain a
  double fromE;         // squared distance from b's first point
  int overlap = 0;      // 1 entering a collinear stretch (along b), 2 leaving it
  bool preferA = true;  // along a stretch: which line continues
};

// The straight piece of a line that reaches a point of it (in) or leaves it
// (out): from the nearest earlier (to the nearest later) vertex or crossing
// that differs from the point.  Of no length at the line's own ends.
struct Piece {
  Ymos_Point from, to;
  bool has() const { return !samePoint(from, to); }
  double length2() const { return squared(from, to); }
};

// Points of a line keyed by their position along it (vertex v at v, a point
// of segment s at s + t).
using Keyed = std::vector<std::pair<double, Ymos_Point>>;

Piece pieceAt(const Keyed& keyed, double key, const Ymos_Point& x, bool in) {
  Ymos_Point best = x;
  double bestKey = in ? -1.0 : std::numeric_limits<double>::max();
  for (const auto& [k, p] : keyed) {
    if (samePoint(p, x)) continue;
    if (in ? (k < key && k > bestKey) : (k > key && k < bestKey)) best = p, bestKey = k;
  }
  return in ? Piece{best, x} : Piece{x, best};
}

// The visibility test: the piece survives when the sight line from K's
// centre to its midpoint crosses none of the other line's segments given.
bool visible(const Ymos_Point& cK, const Piece& piece, const std::vector<Piece>& others) {
  const Ymos_Point m = midpoint(piece.from, piece.to);
  for (const Piece& o : others)
    if (o.has() && touches(cK, m, o.from, o.to)) return false;
  return true;
}

// Which of two pieces that meet at a crossing is kept (true: a's): the
// shorter is tested against the other line, and kept when K's centre sees
// it; a piece of no length gives way to one that has length.
bool keepA(const Ymos_Point& cK, const Piece& pa, const std::vector<Piece>& aSegs, const Piece& pb,
           const std::vector<Piece>& bSegs) {
  if (!pb.has()) return true;
  if (!pa.has()) return false;
  if (pa.length2() <= pb.length2()) return visible(cK, pa, bSegs);
  return !visible(cK, pb, aSegs);
}

// The chain of the pieces kept at the crossings of b's first segment with
// a, or nothing when they do not cross.
//   1. the crossings, ordered by distance from b's first point E; a
//      collinear stretch gives its two ends, and the line whose left image
//      comes first in the image list continues along it;
//   2. at each crossing, one of the pieces that reach it and one of those
//      that leave it are kept (keepA);
//   3. the walk starts on the line whose piece is kept at the first
//      crossing and changes line at each crossing where the other line's
//      leaving piece is kept.
std::optional<Chain> resolvePair(const Chain& a, const Chain& b, const NadirScene& scene) {
  if (a.points.size() < 2 || b.points.size() < 2) return std::nullopt;
  const Ymos_Point e = b.points[0], c = b.points[1];
  std::vector<Crossing> xs;
  auto known = [&](const Ymos_Point& p) {
    return std::any_of(xs.begin(), xs.end(), [&](const Crossing& k) { return samePoint(k.x, p); });
  };
  for (size_t s = 0; s + 1 < a.points.size(); ++s) {
    Ymos_Point out[2];
    const int32_t n = meet(e, c, a.points[s], a.points[s + 1], out);
    const bool stretch = n == 2 && !samePoint(out[0], out[1]);
    const bool preferA = imagePosition(scene, a.left[s]) <= imagePosition(scene, b.left[0]);
    for (int32_t i = 0; i < n; ++i) {
      if (known(out[i])) continue;
      Crossing k;
      k.x = out[i];
      k.onA = {s, along(a.points[s], a.points[s + 1], out[i])};
      k.fromE = squared(out[i], e);
      k.preferA = preferA;
      k.overlap = stretch ? (squared(out[i], e) <= squared(out[1 - i], e) ? 1 : 2) : 0;
      xs.push_back(k);
    }
  }
  if (xs.empty()) return std::nullopt;
  std::stable_sort(xs.begin(), xs.end(),
                   [](const Crossing& p, const Crossing& q) { return p.fromE < q.fromE; });
  const size_t m = xs.size();

  auto keyA = [&](const Crossing& k) { return static_cast<double>(k.onA.segment) + k.onA.t; };
  auto keyB = [&](const Crossing& k) { return along(e, c, k.x); };
  Keyed onA, onB;
  for (size_t v = 0; v < a.points.size(); ++v)
    onA.emplace_back(static_cast<double>(v), a.points[v]);
  for (size_t v = 0; v < b.points.size(); ++v)
    onB.emplace_back(static_cast<double>(v), b.points[v]);
  for (const Crossing& k : xs) onA.emplace_back(keyA(k), k.x), onB.emplace_back(keyB(k), k.x);
  const std::vector<Piece> bSegs = {Piece{e, c}};

  // Order of the crossings along a.
  std::vector<size_t> orderA(m);
  for (size_t i = 0; i < m; ++i) orderA[i] = i;
  std::stable_sort(orderA.begin(), orderA.end(),
                   [&](size_t p, size_t q) { return keyA(xs[p]) < keyA(xs[q]); });
  std::vector<size_t> nextA(m, m);
  for (size_t r = 0; r + 1 < m; ++r) nextA[orderA[r]] = orderA[r + 1];

  std::vector<bool> inA(m), outA(m);
  const Ymos_Point& cK = scene.own().centre;
  for (size_t i = 0; i < m; ++i) {
    const Crossing& k = xs[i];
    // The segments of a at the crossing (both, at a vertex), against which
    // b's pieces are tested.
    const size_t s = k.onA.segment;
    std::vector<Piece> aSegs = {Piece{a.points[s], a.points[s + 1]}};
    if (k.onA.t <= 0.0 && s > 0) aSegs.push_back({a.points[s - 1], a.points[s]});
    if (k.onA.t >= 1.0 && s + 2 < a.points.size())
      aSegs.push_back({a.points[s + 1], a.points[s + 2]});
    const Piece ai = pieceAt(onA, keyA(k), k.x, true), ao = pieceAt(onA, keyA(k), k.x, false);
    const Piece bi = pieceAt(onB, keyB(k), k.x, true), bo = pieceAt(onB, keyB(k), k.x, false);
    inA[i] = k.overlap == 2 ? k.preferA : keepA(cK, ai, aSegs, bi, bSegs);
    outA[i] = k.overlap == 1 ? k.preferA : keepA(cK, ao, aSegs, bo, bSegs);
  }

  // The walk.
  Chain out;
  auto add = [&](const Ymos_Point& p, const std::u16string& l, const std::u16string& r) {
    if (!out.points.empty() && samePoint(out.last(), p)) return;
    if (!out.points.empty()) out.left.push_back(l), out.right.push_back(r);
    out.points.push_back(p);
  };
  // Points of a after spot `from` up to and including spot `to` (x).
  auto walkA = [&](Spot from, const Ymos_Point& to, Spot toSpot) {
    for (size_t v = from.segment + 1; v <= toSpot.segment && v < a.points.size(); ++v)
      if (static_cast<double>(v) > static_cast<double>(from.segment) + from.t)
        add(a.points[v], a.left[v - 1], a.right[v - 1]);
    add(to, a.left[toSpot.segment], a.right[toSpot.segment]);
  };
  auto walkB = [&](const Ymos_Point& to, size_t toSegment) {
    add(to, b.left[toSegment], b.right[toSegment]);
  };

  size_t cur;
  if (!inA[0]) {
    cur = 0;
    add(e, b.left[0], b.right[0]);
    walkB(xs[0].x, 0);
  } else {
    cur = orderA[0];
    add(a.points[0], a.left[0], a.right[0]);
    walkA(Spot{0, 0.0}, xs[cur].x, xs[cur].onA);
  }
  std::vector<bool> visited(m, false);
  visited[cur] = true;
  for (;;) {
    const bool goA = outA[cur];
    const size_t next = goA ? nextA[cur] : cur + 1;
    if (next >= m) {
      if (goA) {
        const size_t last = a.points.size() - 1;
        walkA(xs[cur].onA, a.points[last], Spot{last - 1, 1.0});
      } else {
        walkB(c, 0);
        for (size_t v = 2; v < b.points.size(); ++v) walkB(b.points[v], v - 1);
      }
      break;
    }
    if (goA)
      walkA(xs[cur].onA, xs[next].x, xs[next].onA);
    else
      walkB(xs[next].x, 0);
    if (visited[next]) break;
    visited[next] = true;
    cur = next;
  }
  if (out.points.size() < 2) return std::nullopt;
  return out;
}

// ---- End extension ----

// The outer ring of a polygon as its vertices in walking order, each once.
std::vector<Ymos_Point> outerRing(const Ymos_Polygon& polygon) {
  std::vector<Ymos_Point> ring;
  for (int32_t k = 0; k < polygon.narcs && polygon.arcs; ++k) {
    const Ymos_Arc* arc = polygon.arcs[k];
    const int32_t dir = polygon.dirs ? polygon.dirs[k] : 0;
    if (!arc || !arc->points || dir > 1) continue;
    const int32_t n = arc->npoints;
    for (int32_t j = 0; j < n; ++j) {
      const Ymos_Point* p = arc->points[dir == 0 ? j : n - 1 - j];
      if (!p || (!ring.empty() && samePoint(ring.back(), *p))) continue;
      ring.push_back(*p);
    }
  }
  if (ring.size() > 1 && samePoint(ring.front(), ring.back())) ring.pop_back();
  return ring;
}

bool crossesBoundary(const Ymos_Polygon& jp, const Ymos_Polygon& p) {
  bool found = false;
  forEachSegment(jp, [&](const Ymos_Point& a0, const Ymos_Point& a1, int32_t) {
    if (found) return;
    forEachSegment(p, [&](const Ymos_Point& b0, const Ymos_Point& b1, int32_t) {
      if (!found && touches(a0, a1, b0, b1)) found = true;
    });
  });
  return found;
}

// ---- Boundary chains ----

using Pair = std::pair<int32_t, int32_t>;

bool validPair(const Pair& p, int32_t k) {
  return p.first >= 0 && p.second >= 0 && p.first != p.second && (p.first == k || p.second == k);
}

}  // namespace

double NadirScene::pixelDistance(const Ymos_Point& a, const Ymos_Point& b) const {
  const double dx = (a.x - b.x) / psx, dy = (a.y - b.y) / psy;
  return std::sqrt(dx * dx + dy * dy);
}

// Crossings: every segment of every arc against AB; a crossing on the arc
// segment's end point is skipped (the next segment starts there); the rest
// sorted by squared distance from A (selection sort: a later point displaces
// an earlier one only when strictly nearer).
std::vector<Ymos_Point> polylineClipToPolygon(const Ymos_Point& a, const Ymos_Point& b,
                                              const Ymos_Polygon& polygon) {
  std::vector<Ymos_Point> out;
  forEachSegment(polygon, [&](const Ymos_Point& p0, const Ymos_Point& p1, int32_t) {
    Ymos_Point x[2];
    const int32_t n = meet(a, b, p0, p1, x);
    for (int32_t i = 0; i < n; ++i)
      if (!samePoint(x[i], p1)) out.push_back(x[i]);
  });
  for (size_t i = 0; i < out.size(); ++i)
    for (size_t j = i + 1; j < out.size(); ++j)
      if (squared(out[j], a) < squared(out[i], a)) std::swap(out[i], out[j]);
  return out;
}

// Nearest images: a pair of probes across the boundary point (vertical
// first, horizontal when not exactly one of them is strictly inside), and
// for each probe the image among those that cover it whose centre is
// nearest (the first of equal ones).
std::pair<int32_t, int32_t> segmentNearestCenters(const Ymos_Point& q, const NadirScene& scene,
                                                  const Ymos_Polygon* polygon) {
  const Ymos_Polygon* g = polygon ? polygon : scene.overlap;
  std::pair<int32_t, int32_t> result{-1, -1};
  if (!g) return result;
  const Ymos_Point offsets[2] = {{0.0, scene.psy * kProbe}, {scene.psx * kProbe, 0.0}};
  Ymos_Point inside{}, outside{};
  bool found = false;
  for (const Ymos_Point& o : offsets) {
    const Ymos_Point lo{q.x - o.x, q.y - o.y}, hi{q.x + o.x, q.y + o.y};
    const bool inLo = ymos_PointInsidePolyProper(&lo, g) != 0;
    const bool inHi = ymos_PointInsidePolyProper(&hi, g) != 0;
    if (inLo == inHi) continue;
    inside = inLo ? lo : hi;
    outside = inLo ? hi : lo;
    found = true;
    break;
  }
  if (!found) return result;
  auto nearest = [&](const Ymos_Point& probe) {
    int32_t best = -1;
    double bestD = 0.0;
    for (size_t j = 0; j < scene.images.size(); ++j) {
      const Ymos_Polygon* jp = firstPolygon(scene.images[j].active);
      if (!jp || !ymos_PointInsidePoly(&probe, jp)) continue;
      const double d = squared(probe, scene.images[j].centre);
      if (best < 0 || d < bestD) best = static_cast<int32_t>(j), bestD = d;
    }
    return best;
  };
  return {nearest(inside), nearest(outside)};
}

void cutlineClipPieces(const NadirScene& scene, size_t j, const Ymos_Region* rj, bool& zoned,
                       Chains& chains, std::vector<sc::own::Region>& pieces) {
  Ymos_Point a, b;
  if (!scene.overlap || !bisector(scene, scene.own().centre, scene.images[j].centre, a, b)) return;
  if (zoned && firstPolygon(rj)) zonedPieces(scene, j, rj, a, b, zoned, chains, pieces);
  if (!zoned) fallbackChains(scene, j, rj, a, b, chains, pieces);
}

void chainsResolveCrossings(Chains& chains, const NadirScene& scene) {
  for (size_t a = 0; a < chains.size(); ++a) {
    for (size_t b = a + 1; b < chains.size();) {
      std::optional<Chain> joined = resolvePair(chains[a], chains[b], scene);
      if (!joined) {
        ++b;
        continue;
      }
      chains[a] = std::move(*joined);
      chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(b));
      b = a + 1;
    }
  }
}

// End extension: from the end E, along the outline of the earlier image J
// named on the chain's left there, one ring segment at a time (forwards for
// the end, backwards for the start, each segment given in the ring's own
// direction with J on its left), up to the first crossing with P's boundary.
size_t chainExtend(Chains& chains, size_t index, bool atEnd, const NadirScene& scene) {
  if (index >= chains.size() || chains[index].points.size() < 2 || !scene.overlap) return index;
  const Chain& c0 = chains[index];
  const std::u16string name = atEnd ? c0.left.back() : c0.left.front();
  const NadirImage* J = nullptr;
  for (size_t j = scene.k(); j-- > 0;)
    if (scene.images[j].name == name) {
      J = &scene.images[j];
      break;
    }
  const Ymos_Polygon* jp = J ? firstPolygon(J->active) : nullptr;
  if (!jp || !crossesBoundary(*jp, *scene.overlap)) return index;
  const std::vector<Ymos_Point> ring = outerRing(*jp);
  const size_t n = ring.size();
  if (n < 2) return index;
  const Ymos_Point e = atEnd ? c0.last() : c0.first();
  size_t on = n;
  for (size_t i = 0; i < n && on == n; ++i)
    if (ymos_DistanceBetwnPtAndSeg(&e, &ring[i], &ring[(i + 1) % n], nullptr, scene.psx,
                                   scene.psy) < kTiny)
      on = i;
  if (on == n) return index;

  if (!atEnd) polylineReverse(chains[index]);
  const std::u16string& K = scene.own().name;
  Ymos_Point cur = e;
  // Forwards the walk runs to ring[on + 1], ring[on + 2], ...; backwards to
  // ring[on], ring[on - 1], ...
  size_t next = atEnd ? (on + 1) % n : on;
  for (size_t step = 0; step <= n; ++step) {
    const Ymos_Point target = ring[next];
    const std::vector<Ymos_Point> x = polylineClipToPolygon(cur, target, *scene.overlap);
    const Ymos_Point* stop = nullptr;
    for (const Ymos_Point& p : x)
      if (!samePoint(p, cur)) {
        stop = &p;
        break;
      }
    const Ymos_Point to = stop ? *stop : target;
    if (!samePoint(cur, to))
      index = atEnd ? chainAddSegment(chains, cur, to, J->name, K)
                    : chainAddSegment(chains, to, cur, J->name, K);
    if (stop) break;
    cur = to;
    next = atEnd ? (next + 1) % n : (next + n - 1) % n;
  }
  if (!atEnd) polylineReverse(chains[index]);
  return index;
}

// Hidden chains: a chain goes when the sight line from K's centre to the
// start of one of its segments crosses a segment of another chain that is
// closed or runs from P's boundary to P's boundary.
void chainsDropHidden(Chains& chains, const NadirScene& scene) {
  const Ymos_Point cK = scene.own().centre;
  auto complete = [&](const Chain& c) {
    return c.closed() || (boundaryDistance(c.first(), scene) <= kTiny &&
                          boundaryDistance(c.last(), scene) <= kTiny);
  };
  for (size_t i = 0; i < chains.size();) {
    bool hidden = false;
    for (size_t s = 0; s + 1 < chains[i].points.size() && !hidden; ++s) {
      const Ymos_Point& S = chains[i].points[s];
      for (size_t o = 0; o < chains.size() && !hidden; ++o) {
        if (o == i || !complete(chains[o])) continue;
        const Chain& c = chains[o];
        for (size_t t = 0; t + 1 < c.points.size() && !hidden; ++t)
          hidden = meet(cK, S, c.points[t], c.points[t + 1], nullptr) > 0;
      }
    }
    if (hidden)
      chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

// Boundary chains: along every segment of P, samples at most 4 pixels
// apart (the two ends moved 1/1024 of a step inwards) are classified; runs
// of one valid pair become segments, their ends located by halving to 0.01
// pixel, K's name on the side where K is nearest.
Chains chainsBuild(const NadirScene& scene) {
  Chains out;
  if (!scene.overlap) return out;
  const int32_t k = static_cast<int32_t>(scene.k());
  const std::u16string& K = scene.own().name;
  forEachSegment(*scene.overlap, [&](const Ymos_Point& p0, const Ymos_Point& p1, int32_t dir) {
    const double length = scene.pixelDistance(p0, p1);
    if (!std::isfinite(length)) return;
    int n = 1;
    for (double l = length; l / kSampleSpacing > 1.0 && n < kMaxSamples; l /= 2.0) n *= 2;
    const double edge = 1.0 / (1024.0 * n);
    auto param = [&](int t) { return t == 0 ? edge : t == n ? 1.0 - edge : double(t) / n; };
    auto classify = [&](double u) {
      return segmentNearestCenters(lerp(p0, p1, u), scene, nullptr);
    };
    auto emit = [&](const Ymos_Point& from, const Ymos_Point& to, const Pair& pair) {
      if (samePoint(from, to)) return;
      const int32_t other = pair.first == k ? pair.second : pair.first;
      const bool kLeft = walkedForward(dir) ? pair.first == k : pair.second == k;
      const std::u16string& o = scene.images[static_cast<size_t>(other)].name;
      chainAddSegment(out, from, to, kLeft ? K : o, kLeft ? o : K);
    };
    Pair prev = classify(param(0));
    bool running = validPair(prev, k);
    Ymos_Point start = p0;
    double prevU = param(0);
    for (int t = 1; t <= n; ++t) {
      const double u = param(t);
      const Pair pair = classify(u);
      if (pair != prev) {
        // The transition: halve the interval whose ends classify differently.
        double lo = prevU, hi = u;
        while (length * (hi - lo) > kTransition) {
          const double mid = (lo + hi) / 2.0;
          if (classify(mid) != prev)
            hi = mid;
          else
            lo = mid;
        }
        const Ymos_Point atLo = lerp(p0, p1, lo), atHi = lerp(p0, p1, hi);
        if (running) {
          emit(start, atLo, prev);
          start = atLo;  // a valid pair after the run starts where it ended
        } else {
          start = atHi;
        }
        running = validPair(pair, k);
        prev = pair;
      }
      prevU = u;
    }
    if (running) emit(start, p1, prev);
  });
  chainsMergeWhileFalling(out);
  return out;
}

Chains chainsFromOutline(const Ymos_Polygon& outline, const NadirScene& scene) {
  Chains chains;
  const int32_t k = static_cast<int32_t>(scene.k());
  forEachSegment(outline, [&](const Ymos_Point& p0, const Ymos_Point& p1, int32_t dir) {
    const auto [in, out] = segmentNearestCenters(midpoint(p0, p1), scene, &outline);
    if (out != k || in < 0 || in == k) return;
    const std::u16string& J = scene.images[static_cast<size_t>(in)].name;
    if (walkedForward(dir))
      chainNew(chains, p0, p1, J, scene.own().name);
    else
      chainNew(chains, p1, p0, J, scene.own().name);
  });
  chainsMergeWhileFalling(chains);
  return chains;
}

// The most-nadir line:
//   1. P as a region; the zoned flag set unless K is the first image;
//   2. for each earlier image J: its part of P (zoned), the bisector step;
//   3. with fewer than two areas the zoned path is left;
//   4. zoned: the areas united into one outline, whose boundary gives the
//      chains;
//   5. fallback: crossings resolved, loose ends extended along the earlier
//      outlines, hidden chains dropped;
//   6. the boundary chains, snapped to the chains' ends and added to them.
Chains mostNadirChains(const NadirScene& scene) {
  Chains chains;
  if (scene.images.empty() || !scene.overlap) return chains;
  std::vector<sc::own::Region> pieces;
  bool zoned = scene.k() > 0;
  sc::yerr::Owned dropped;
  sc::own::Region regionP(ymos_PolygonToRegion(scene.overlap, &dropped));
  if (!regionP) zoned = false;

  for (size_t j = 0; j < scene.k(); ++j) {
    sc::own::Region rj;
    if (zoned) {
      rj.reset(ymos_PolyIntersect(scene.images[j].active, regionP.get(), 0.0, &dropped));
      if (!rj) continue;
      if (rj->npolygons != 1) {
        rj.reset();
        zoned = false;
      }
    }
    cutlineClipPieces(scene, j, rj.get(), zoned, chains, pieces);
  }
  if (pieces.size() < 2) zoned = false;

  if (zoned) {
    sc::own::Region outline(ymos_RegionCopy(pieces[0].get(), &dropped));
    for (size_t i = 1; i < pieces.size() && outline; ++i) {
      sc::own::Region united(ymos_PolyUnion(outline.get(), pieces[i].get(), 0.0, &dropped));
      outline.reset(united ? ymos_DeriveExternalRegion(united.get(), &dropped) : nullptr);
    }
    if (!outline || outline->npolygons != 1)
      zoned = false;
    else
      chains = chainsFromOutline(outline->polygons[0], scene);
  }

  if (!zoned) {
    chainsResolveCrossings(chains, scene);
    const size_t before = chains.size();
    for (size_t i = 0; i < chains.size(); ++i) {
      if (squared(chains[i].first(), chains[i].last()) >= kTiny) {
        if (boundaryDistance(chains[i].first(), scene) > kTiny)
          i = chainExtend(chains, i, false, scene);
        if (boundaryDistance(chains[i].last(), scene) > kTiny)
          i = chainExtend(chains, i, true, scene);
      } else if (!chains[i].closed()) {
        chains[i].points.back() = chains[i].first();
      }
    }
    if (before > 1) chainsDropHidden(chains, scene);
  }

  Chains boundary = chainsBuild(scene);
  if (chains.empty()) return boundary;
  if (boundary.empty()) return chains;
  for (const Chain& c : chains) {
    for (Chain& d : boundary) {
      if (scene.pixelDistance(d.first(), c.first()) <= kSnap)
        d.points.front() = c.first();
      else if (scene.pixelDistance(d.first(), c.last()) <= kSnap)
        d.points.front() = c.last();
      else if (scene.pixelDistance(d.last(), c.first()) <= kSnap)
        d.points.back() = c.first();
      else if (scene.pixelDistance(d.last(), c.last()) <= kSnap)
        d.points.back() = c.last();
    }
  }
  for (const Chain& d : boundary) {
    for (size_t s = 0; s + 1 < d.points.size(); ++s) {
      const Ymos_Point& p0 = d.points[s];
      const Ymos_Point& p1 = d.points[s + 1];
      bool alongChain = false;
      for (size_t ci = 0; zoned && ci < chains.size() && !alongChain; ++ci)
        for (size_t t = 0; t + 1 < chains[ci].points.size() && !alongChain; ++t)
          alongChain = meet(p0, p1, chains[ci].points[t], chains[ci].points[t + 1], nullptr) == 2;
      if (!alongChain) chainAddSegment(chains, p0, p1, d.left[s], d.right[s]);
    }
  }
  chainsMergeWhileFalling(chains);
  return chains;
}

}  // namespace sc::mso::cut
