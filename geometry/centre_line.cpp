// Centre lines along stretches of point rings, the thinning of a ring before
// that, and the centre lines of one overlap polygon between two image
// groups.
//
// The overlap's centre lines (ymos_DerivePolygonCenterlines):
//   1. every outer arc of the polygon is tagged with the group whose images
//      lie beyond it (the outside counts with the group of fewer arcs);
//   2. each change of tag along the ring ends a stretch; every stretch gives
//      one centre line between it and the rest of the ring, following the
//      shorter of the two parts (ringLines), and a ring of one tag gives one
//      closed line inside the polygon;
//   3. the line of a stretch (computePolygonCenterline): the working ring
//      with repeats dropped and the stretch's nearly collinear points
//      removed, or both parts thinned against each other (splitPointRing) by
//      a fifth of the polygon's width, so that the small steps of one side do
//      not bend the line; then the walk below; then the clean-up every
//      outside line gets.
// The walk (Walk::run) goes along the edges of the stretch: at both ends of
// an edge the bisector of the inner angle is cast across the polygon to the
// ring or a hole, and the centre point lies at the fraction f of the way
// (0.5, the middle; 0.25 for the closed line of a polygon without holes,
// which runs inside the ring), the step kept parallel to its edge where both
// casts hit the ring, and pulled in while it crosses the boundary.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "centre_line_internal.hpp"
#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_centre_line.h"
#include "ymos_predicates.h"

namespace {

constexpr double kEps = 1e-7;
constexpr double kPi = 3.14159265358979323846;

struct Vec {
  double x, y;
};
inline Vec operator-(const Ymos_Point& a, const Ymos_Point& b) { return {a.x - b.x, a.y - b.y}; }
inline double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
inline Vec turned(Vec u, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {u.x * c - u.y * s, u.x * s + u.y * c};
}
inline Ymos_Point along(const Ymos_Point& p, double d, Vec b) {
  return {p.x + d * b.x, p.y + d * b.y};
}

bool indexesValid(const int32_t* idx, int32_t n, int32_t npoints, bool separators) {
  for (int32_t k = 0; k < n; ++k) {
    if (separators && idx[k] == kHoleSeparator) continue;
    if (idx[k] < 0 || idx[k] >= npoints) return false;
  }
  return true;
}

// The consecutive segments of a hole list, never across a separator.
template <typename F>
void forHoleSegments(const int32_t* holes, int32_t nholes, F&& f) {
  for (int32_t k = 1; k < nholes; ++k)
    if (holes[k - 1] != kHoleSeparator && holes[k] != kHoleSeparator) f(holes[k - 1], holes[k]);
}

// One walk of computePolygonCenterline over the working ring W.
class Walk {
 public:
  Walk(const Ymos_Point* pts, std::vector<int32_t> W, const int32_t* holes, int32_t nholes,
       double far)
      : pts_(pts),
        W_(std::move(W)),
        m_(static_cast<int32_t>(W_.size())),
        holes_(holes),
        nholes_(nholes),
        far_(far) {}

  std::vector<Ymos_Point> run(int32_t from, int32_t to, bool closed, double f);

 private:
  struct Hit {
    double t;
    int32_t seg;  // ring segment (index of its end point), -1 for none
  };
  // The geometry of the ring's edge from point i to i + 1.
  struct Edge {
    Vec u;          // unit direction P -> Q
    double a1, a2;  // angles from u of the inner angles' bisectors at P and Q
    Vec b1, b2;     // the bisectors
    double d1, d2;  // distances along them to where they meet, far_ when they do not
  };
  const Ymos_Point& at(int32_t k) const { return pts_[W_[k]]; }
  bool edgeAt(int32_t i, Edge& g) const;
  Hit cast(int32_t io, Vec b) const;
  void stepDistances(int32_t i, const Edge& g, double hP, int32_t sP, double hQ, int32_t sQ,
                     double f, double& dP, double& dQ) const;
  void pullIn(int32_t i, const Edge& g, double& dP, double& dQ, Ymos_Point& C1,
              Ymos_Point& C2) const;
  void closeLine(std::vector<Ymos_Point>& out, int32_t from, int32_t to) const;
  // Lowers h (and sets flag) by the heights above P-Q of the points beyond
  // the step that come nearer the edge than the two hits.
  void lowerByFarPoints(int32_t i, int32_t sP, int32_t sQ, Vec u, Vec b1, Vec b2, double& h,
                        bool& flag) const;

  const Ymos_Point* pts_;
  std::vector<int32_t> W_;
  int32_t m_;
  const int32_t* holes_;
  int32_t nholes_;
  double far_;
};

Walk::Hit Walk::cast(int32_t io, Vec b) const {
  const Ymos_Point& O = at(io);
  int32_t skip1 = io, skip2 = io + 1;
  if (io == 0 || io == m_ - 1) skip1 = 1, skip2 = m_ - 1;
  Hit best{far_, -1};
  auto test = [&](const Ymos_Point& A, const Ymos_Point& B, bool ring, int32_t k) {
    const double sA = cross(b, A - O), sB = cross(b, B - O);
    if (!(sA <= 0.0 && 0.0 <= sB && sA != sB)) return;
    const double t = (dot(b, A - O) * sB - dot(b, B - O) * sA) / (sB - sA);
    if (t > 0.0 && t < best.t) {
      best.t = t;
      if (ring) best.seg = k;
    }
  };
  for (int32_t k = 1; k < m_; ++k) {
    if (k == skip1 || k == skip2) continue;
    test(at(k - 1), at(k), true, k);
  }
  forHoleSegments(holes_, nholes_,
                  [&](int32_t p, int32_t q) { test(pts_[p], pts_[q], false, -1); });
  return best;
}

void Walk::lowerByFarPoints(int32_t i, int32_t sP, int32_t sQ, Vec u, Vec b1, Vec b2, double& h,
                            bool& flag) const {
  const Ymos_Point& P = at(i);
  const Ymos_Point& Q = at(i + 1);
  auto lower = [&](const Ymos_Point& H) {
    const double height = cross(u, H - P);
    if (height > 0.0 && height < h) {
      h = height;
      flag = true;
    }
  };
  const int32_t next = i + 1;
  if (sQ < sP && (sQ > next || sP < next)) {
    for (int32_t k = sQ; k <= sP - 1; ++k) lower(at(k));
  } else if (sP < next && next < sQ) {
    for (int32_t k = sQ; k <= m_ - 1; ++k) lower(at(k));
    for (int32_t k = 0; k <= sP - 1; ++k) lower(at(k));
  }
  for (int32_t k = 0; k < nholes_; ++k) {
    if (holes_[k] == kHoleSeparator) continue;
    const Ymos_Point& H = pts_[holes_[k]];
    if (cross(b1, H - P) <= 0.0 && cross(b2, H - Q) >= 0.0) lower(H);
  }
}

// The edge from point i to i + 1: its direction, the bisectors of the inner
// angles at its ends and where they meet.  False for an edge of no length.
bool Walk::edgeAt(int32_t i, Edge& g) const {
  const Ymos_Point& P = at(i);
  const Ymos_Point& Q = at(i + 1);
  // The ring is closed: the neighbours of its first and last edges wrap.
  const Ymos_Point& before = at(i == 0 ? m_ - 2 : i - 1);
  const Ymos_Point& after = at(i == m_ - 2 ? 1 : i + 2);
  const Vec pq = Q - P;
  const double L = std::sqrt(dot(pq, pq));
  if (!(L > 0.0)) return false;
  g.u = Vec{pq.x / L, pq.y / L};
  const Vec v1 = before - P, v2 = after - Q;
  g.a1 = std::atan2(cross(g.u, v1), dot(g.u, v1)) / 2.0;
  if (g.a1 < 0.0) g.a1 += kPi;
  g.a2 = (kPi + std::atan2(cross(g.u, v2), dot(g.u, v2))) / 2.0;
  g.b1 = turned(g.u, g.a1);
  g.b2 = turned(g.u, g.a2);
  // The triangle over P-Q with the bisectors as its sides (law of sines).
  g.d1 = far_;
  g.d2 = far_;
  if (g.a1 < g.a2) {
    const double s = std::sin(g.a2 - g.a1);
    g.d1 = L * std::sin(g.a2) / s;
    g.d2 = L * std::sin(g.a1) / s;
  }
  return true;
}

// How far along the bisectors the step's centre points lie: the fraction f
// of the way across (hP, hQ, to the boundary the bisectors hit), never past
// where the bisectors meet.  When both hit the ring and meet beyond it, the
// step keeps one height over P-Q instead: the lower of the two hits, lowered
// again by the ring points between them and the hole points between the
// bisectors, so that the centre segment runs parallel to the edge and clear
// of them.
void Walk::stepDistances(int32_t i, const Edge& g, double hP, int32_t sP, double hQ, int32_t sQ,
                         double f, double& dP, double& dQ) const {
  bool flag = false;
  double h = 0.0;
  if (sP >= 0 && sQ >= 0 && g.d1 > hP && g.d2 > hQ) {
    const double atP = std::sin(g.a1) * hP, atQ = std::sin(g.a2) * hQ;
    h = std::min(atP, atQ);
    flag = atQ < atP;
    lowerByFarPoints(i, sP, sQ, g.u, g.b1, g.b2, h, flag);
  }
  if (flag) {
    dP = std::min(g.d1, h * f / std::sin(g.a1));
    dQ = std::min(g.d2, h * f / std::sin(g.a2));
  } else {
    dP = std::min(g.d1, hP * f);
    dQ = std::min(g.d2, hQ * f);
  }
}

// Pulls the step's centre segment C1-C2 in (halving both distances) while it
// crosses the ring (from 6 points on, away from the step's own edge and its
// neighbours, which it may touch) or a hole; a segment that no longer
// crosses drops out of the test, and the halving stops at kEps.
void Walk::pullIn(int32_t i, const Edge& g, double& dP, double& dQ, Ymos_Point& C1,
                  Ymos_Point& C2) const {
  const Ymos_Point& P = at(i);
  const Ymos_Point& Q = at(i + 1);
  std::vector<std::pair<int32_t, int32_t>> marked;  // point indexes
  if (m_ >= 6)
    for (int32_t k = 1; k < m_; ++k) {
      if (i != 0 && i != m_ - 2 && (k == i || k == i + 1 || k == i + 2)) continue;
      marked.push_back({W_[k - 1], W_[k]});
    }
  forHoleSegments(holes_, nholes_, [&](int32_t p, int32_t q) { marked.push_back({p, q}); });
  bool again = !marked.empty();
  while (again) {
    bool halved = false;
    std::vector<std::pair<int32_t, int32_t>> still;
    for (const auto& [ia, ib] : marked) {
      const Ymos_Point& A = pts_[ia];
      const Ymos_Point& B = pts_[ib];
      if (!segmentsCross(C1.x, C1.y, C2.x, C2.y, A.x, A.y, B.x, B.y)) continue;
      dP /= 2.0;
      dQ /= 2.0;
      C1 = along(P, dP, g.b1);
      C2 = along(Q, dQ, g.b2);
      halved = true;
      still.push_back({ia, ib});
    }
    marked.swap(still);
    again = halved && !marked.empty() && (dP > kEps || dQ > kEps);
  }
}

// A stretch that ends where it starts gives a closed line: its two ends
// become one, the one nearer the stretch's end point.
void Walk::closeLine(std::vector<Ymos_Point>& out, int32_t from, int32_t to) const {
  const Ymos_Point& start = at(from);
  const Ymos_Point& end = at(to);
  if (out.size() >= 2 && std::fabs(start.x - end.x) < kEps && std::fabs(start.y - end.y) < kEps) {
    auto l1 = [&](const Ymos_Point& p) { return std::fabs(p.x - end.x) + std::fabs(p.y - end.y); };
    if (l1(out.back()) <= l1(out.front()))
      out.front() = out.back();
    else
      out.back() = out.front();
  }
}

// The walk along the stretch from..to of the ring: for each edge the
// centre point over its start (and over its end for the last edge), taken
// along the bisectors at the fraction f of the way across the polygon.  The
// next edge starts on the same bisector and takes over the distance this
// step ended with there (dQ / f), so that consecutive steps share their
// centre point.  An open stretch starts and ends on the ring itself.
std::vector<Ymos_Point> Walk::run(int32_t from, int32_t to, bool closed, double f) {
  std::vector<Ymos_Point> out;
  auto append = [&](const Ymos_Point& c) {
    if (!out.empty() && std::fabs(c.x - out.back().x) <= kEps &&
        std::fabs(c.y - out.back().y) <= kEps)
      return;
    out.push_back(c);
  };
  if (!closed) out.push_back(at(from));

  double hP = far_;
  int32_t sP = -1;
  bool haveP = false;
  for (int32_t i = from; i < to; ++i) {
    Edge g;
    if (!edgeAt(i, g)) continue;
    if (!haveP) {
      const Hit hit = cast(i, g.b1);
      hP = hit.t;
      sP = hit.seg;
      haveP = true;
    }
    const Hit hitQ = cast(i + 1, g.b2);
    const double hQ = hitQ.t;
    const int32_t sQ = hitQ.seg;

    double dP, dQ;
    stepDistances(i, g, hP, sP, hQ, sQ, f, dP, dQ);
    Ymos_Point C1 = along(at(i), dP, g.b1), C2 = along(at(i + 1), dQ, g.b2);
    pullIn(i, g, dP, dQ, C1, C2);

    append(C1);
    if (i == to - 1) {
      append(C2);
    } else {
      hP = dQ / f;
      sP = sQ;
    }
  }
  if (!closed) out.push_back(at(to));
  closeLine(out, from, to);
  return out;
}

// The ring with consecutive repeats of a point removed; from and to follow.
void dropRepeats(const Ymos_Point* pts, std::vector<int32_t>& ring, int32_t& from, int32_t& to) {
  std::vector<int32_t> out;
  out.reserve(ring.size());
  const int32_t f0 = from, t0 = to;
  for (int32_t k = 0; k < static_cast<int32_t>(ring.size()); ++k) {
    if (!out.empty()) {
      const Ymos_Point& p = pts[ring[k]];
      const Ymos_Point& q = pts[out.back()];
      if (p.x == q.x && p.y == q.y) {
        if (k <= f0) --from;
        if (k <= t0) --to;
        continue;
      }
    }
    out.push_back(ring[k]);
  }
  ring.swap(out);
}

// One thinning of chain X against the other chain Y and the holes.
void thinChain(const Ymos_Point* pts, std::vector<int32_t>& X, const std::vector<int32_t>& Y,
               const int32_t* holes, int32_t nholes, double w) {
  bool dropped = true;
  while (X.size() >= 5 && dropped) {
    dropped = false;
    std::vector<int32_t> kept{X[0]};
    const size_t last = X.size() - 1;
    for (size_t c = 1; c < last; ++c) {
      const Ymos_Point& K = pts[kept.back()];
      const Ymos_Point& C = pts[X[c]];
      const Ymos_Point& N = pts[X[c + 1]];
      const double cv = (C.y - K.y) * (N.x - K.x) - (C.x - K.x) * (N.y - K.y);
      const Vec kn = N - K;
      if (cv > kEps || cv * cv > w * w * dot(kn, kn)) {
        kept.push_back(X[c]);
        continue;
      }
      // The chord K-N must stay clear of the other chain and the holes; the
      // other chain's segments that share an end with X are not held against
      // a chord that has that end.
      const bool skipFirst = c + 1 == last;    // N is X's last point
      const bool skipLast = kept.size() == 1;  // K is still X's first point
      bool touches = false;
      for (size_t j = 1; j < Y.size() && !touches; ++j) {
        if ((j == 1 && skipFirst) || (j == Y.size() - 1 && skipLast)) continue;
        touches = segmentsTouch(&K, &N, &pts[Y[j - 1]], &pts[Y[j]], kEps) != 0;
      }
      if (!touches)
        forHoleSegments(holes, nholes, [&](int32_t p, int32_t q) {
          if (!touches) touches = segmentsTouch(&K, &N, &pts[p], &pts[q], kEps) != 0;
        });
      if (touches)
        kept.push_back(X[c]);
      else
        dropped = true;
    }
    kept.push_back(X[last]);
    X.swap(kept);
  }
}

double regionFar(const Ymos_Region* region) {
  sc::geom::BoxAccumulator box;
  if (region->bbox) {
    box.add(*region->bbox);
  } else {
    for (int32_t i = 0; i < region->npoints; ++i) box.add(region->points[i]);
  }
  return (box.xmax - box.xmin) + (box.ymax - box.ymin);
}

}  // namespace

int32_t* splitPointRing(const Ymos_Region* region, const int32_t* ring, int32_t* m, int32_t* from,
                        int32_t* to, const int32_t* holes, int32_t nholes, double w) {
  if (!region || !region->points || !ring || !m || !from || !to) return nullptr;
  const int32_t M = *m, F = *from, T = *to;
  if (M < 2 || F < 0 || T > M - 1 || F >= T) return nullptr;
  if (!indexesValid(ring, M, region->npoints, false)) return nullptr;
  if (nholes < 0 || (nholes > 0 && (!holes || !indexesValid(holes, nholes, region->npoints, true))))
    return nullptr;
  std::vector<int32_t> A(ring + F, ring + T + 1);
  std::vector<int32_t> B(ring + T, ring + M);
  B.insert(B.end(), ring + 1, ring + F + 1);
  thinChain(region->points, A, B, holes, nholes, w);
  thinChain(region->points, B, A, holes, nholes, w);
  const size_t n = A.size() + B.size() - 1;
  int32_t* out = sc::geom::heapArray<int32_t>(n);
  if (!out) return nullptr;
  std::copy(A.begin(), A.end(), out);
  std::copy(B.begin() + 1, B.end(), out + A.size());
  *from = 0;
  *to = static_cast<int32_t>(A.size()) - 1;
  *m = static_cast<int32_t>(n);
  return out;
}

void computePolygonCenterline(Ymos_PolylinePtr* result, const Ymos_Region* region,
                              const int32_t* ring, int32_t m, int32_t from, int32_t to,
                              int32_t closed, const int32_t* holes, int32_t nholes, double w) {
  if (!result || !region || !region->points || !ring || m < 2 || from >= to) return;
  if (from < 0 || to > m - 1 || !indexesValid(ring, m, region->npoints, false)) return;
  if (nholes < 0 || (nholes > 0 && (!holes || !indexesValid(holes, nholes, region->npoints, true))))
    return;
  if (!holes) nholes = 0;
  const Ymos_Point* pts = region->points;
  const double f = (closed == 1 && nholes == 0) ? 0.25 : 0.5;
  const double far = regionFar(region);

  std::vector<int32_t> R(ring, ring + m);
  dropRepeats(pts, R, from, to);
  if (R.size() < 2 || from >= to) return;
  m = static_cast<int32_t>(R.size());

  // The working ring: the stretch's nearly collinear points removed, or
  // the whole ring thinned.
  std::vector<int32_t> W;
  if (closed == 1 || to <= from + 3 || w <= kEps) {
    W.assign(R.begin(), R.begin() + from + 1);
    int32_t removed = 0;
    for (int32_t k = from + 1; k <= to - 1; ++k) {
      const Ymos_Point& p = pts[R[k - 1]];
      const Ymos_Point& c = pts[R[k]];
      const Ymos_Point& n = pts[R[k + 1]];
      if (std::fabs((n.x - p.x) * (c.y - p.y) - (n.y - p.y) * (c.x - p.x)) <= kEps) {
        ++removed;
        continue;
      }
      W.push_back(R[k]);
    }
    W.insert(W.end(), R.begin() + to, R.end());
    to -= removed;
  } else {
    int32_t* split = splitPointRing(region, R.data(), &m, &from, &to, holes, nholes, w);
    if (!split) return;
    W.assign(split, split + m);
    ymsc_HeapFree(split);
  }
  if (W.size() < 2 || from >= to) return;

  Walk walk(pts, std::move(W), holes, nholes, far);
  std::vector<Ymos_Point> line = walk.run(from, to, closed == 1, f);
  if (line.size() < 2) return;

  int32_t n = static_cast<int32_t>(line.size());
  Ymos_Point* points = sc::geom::heapArray<Ymos_Point>(line.size());
  if (!points) return;
  std::copy(line.begin(), line.end(), points);
  points = cleanUp(points, &n);
  points = removeRedundantPoints(points, &n, kEps, kEps);
  if (n < 2) {
    ymsc_HeapFree(points);
    return;
  }
  const int32_t count = result->count;
  sc::yerr::Owned grow;
  ymos_PolylinePtrCreate(count + 1, result, &grow);
  if (grow || result->count != count + 1) {
    ymsc_HeapFree(points);
    return;
  }
  Ymos_Polyline& out = result->data[count];
  out = Ymos_Polyline{};
  out.npoints = n;
  out.points = points;
}

namespace sc::centre {

bool sharesName(const Ystr_StringList* names, const Ystr_StringList* group) {
  for (int32_t i = 0; names && names->strings && i < names->count; ++i)
    if (names->strings[i] && ystr_StringListFind(group, names->strings[i]) >= 0) return true;
  return false;
}

int32_t tagBeyond(const Ymos_Region* region, const Ymos_Arc& arc, bool backward,
                  const Ystr_StringList* group) {
  const int32_t id = backward ? arc.lpoly : arc.rpoly;
  if (id == -1) return kOutside;
  for (int32_t p = 0; p < region->npolygons; ++p)
    if (region->polygons[p].id == id)
      return sharesName(region->polygons[p].names, group) ? kFirstGroup : kOtherGroup;
  return kOutside;
}

namespace {

// The ring's points from arc start on, walking each arc in its direction;
// *split receives the ring index where arc splitArc begins.
std::vector<int32_t> ringPoints(const Ymos_Region* region, const std::vector<RingArc>& arcs,
                                size_t start, size_t splitArc, int32_t* split) {
  std::vector<int32_t> R;
  const size_t n = arcs.size();
  for (size_t q = 0; q < n; ++q) {
    const size_t k = (start + q) % n;
    const Ymos_Arc& arc = region->arcs[arcs[k].arc];
    if (k == splitArc && split) *split = R.empty() ? 0 : static_cast<int32_t>(R.size()) - 1;
    for (int32_t p = q == 0 ? 0 : 1; p < arc.npoints; ++p)
      R.push_back(arc.pointIdx[arcs[k].backward ? arc.npoints - 1 - p : p]);
  }
  return R;
}

bool addLine(Ymos_PolylinePtr** result, const Ymos_Region* region, const std::vector<int32_t>& R,
             int32_t from, int32_t to, bool closed, const std::vector<int32_t>& holes, double w,
             const Ystr_StringList* right, const Ystr_StringList* left) {
  if (!*result) {
    sc::yerr::Owned e;
    *result = ymos_PolylinePtrCreate(0, nullptr, &e);
    if (!*result) return false;
  }
  const int32_t before = (*result)->count;
  computePolygonCenterline(*result, region, R.data(), static_cast<int32_t>(R.size()), from, to,
                           closed ? 1 : 0, holes.empty() ? nullptr : holes.data(),
                           static_cast<int32_t>(holes.size()), w);
  if ((*result)->count == before) return true;
  Ymos_Polyline& line = (*result)->data[before];
  line.rightNames = ystr_StringListCopy(right);
  line.leftNames = ystr_StringListCopy(left);
  return (!right || line.rightNames) && (!left || line.leftNames);
}

}  // namespace

bool ringLines(Ymos_PolylinePtr** result, const Ymos_Region* region,
               const std::vector<RingArc>& ringArcs, const std::vector<int32_t>& holes, double w,
               const Ystr_StringList* sideA, const Ystr_StringList* sideB) {
  const size_t n = ringArcs.size();
  if (n == 0) return true;
  std::vector<int32_t> tags(n);
  int32_t count1 = 0, count2 = 0;
  for (size_t k = 0; k < n; ++k) {
    tags[k] = ringArcs[k].tag;
    if (tags[k] == kFirstGroup) ++count1;
    if (tags[k] == kOtherGroup) ++count2;
  }
  if (count1 == static_cast<int32_t>(n) || count2 == static_cast<int32_t>(n)) {
    const std::vector<int32_t> R = ringPoints(region, ringArcs, 0, n, nullptr);
    const bool first = count1 == static_cast<int32_t>(n);
    return addLine(result, region, R, 0, static_cast<int32_t>(R.size()) - 1, true, holes, w,
                   first ? sideA : sideB, first ? sideB : sideA);
  }
  if (count1 == 0 && count2 == 0) return true;

  // The outside counts with the group of fewer arcs.
  const int32_t outsideAs = count2 < count1 ? kOtherGroup : kFirstGroup;
  for (int32_t& t : tags)
    if (t == kOutside) t = outsideAs;
  std::vector<size_t> changes;
  for (size_t i = 1; i <= n; ++i)
    if (tags[i % n] != tags[i - 1]) changes.push_back(i);

  for (size_t p = 0; p + 1 < changes.size(); p += 2) {
    const size_t s = changes[p] % n, e = changes[p + 1] % n;
    int32_t split = 0;
    const std::vector<int32_t> R = ringPoints(region, ringArcs, s, e, &split);
    const int32_t m = static_cast<int32_t>(R.size());
    int32_t from = 0, to = split;
    int32_t t = tags[s];
    // The shorter part of the ring is followed.
    if (m < 2 * split + 1) {
      from = split;
      to = m - 1;
      t = t == kFirstGroup ? kOtherGroup : kFirstGroup;
    }
    const bool first = t == kFirstGroup;
    if (!addLine(result, region, R, from, to, false, holes, w, first ? sideA : sideB,
                 first ? sideB : sideA))
      return false;
  }
  return true;
}

}  // namespace sc::centre

namespace {

bool arcUsable(const Ymos_Region* region, int32_t ai) {
  if (ai < 0 || ai >= region->narcs) return false;
  const Ymos_Arc& arc = region->arcs[ai];
  return arc.npoints >= 2 && arc.pointIdx &&
         indexesValid(arc.pointIdx, arc.npoints, region->npoints, false);
}

}  // namespace

extern "C" Ymos_PolylinePtr* ymos_DerivePolygonCenterlines(const Ymos_Region* region,
                                                           const Ymos_Polygon* polygon,
                                                           const Ystr_StringList* firstNames,
                                                           const Ystr_StringList* secondNames,
                                                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!region || !region->arcs || !region->points || !polygon || polygon->narcs < 1 ||
      !polygon->arcIdx || !polygon->dirs || !firstNames || firstNames->count < 1)
    return nullptr;
  return sc::yerr::guard(u"ymos_DerivePolygonCenterlines", e, nullptr, [&]() -> Ymos_PolylinePtr* {
    sc::yerr::Owned dropped;
    sc::own::Names sideA(
        ymos_NamesMergeWithCheck(nullptr, firstNames, polygon->names, nullptr, &dropped));
    sc::own::Names sideB(
        ymos_NamesMergeWithCheck(nullptr, secondNames, polygon->names, nullptr, &dropped));

    std::vector<sc::centre::RingArc> ringArcs;
    std::vector<int32_t> holes;
    for (int32_t k = 0; k < polygon->narcs; ++k) {
      const int32_t ai = polygon->arcIdx[k];
      if (!arcUsable(region, ai)) return nullptr;
      const Ymos_Arc& arc = region->arcs[ai];
      const bool backward = sc::geom::isBackward(polygon->dirs[k]);
      if (!sc::geom::isHole(polygon->dirs[k])) {
        ringArcs.push_back(
            {ai, backward, sc::centre::tagBeyond(region, arc, backward, firstNames)});
        continue;
      }
      for (int32_t p = 0; p < arc.npoints; ++p) {
        const int32_t idx = arc.pointIdx[backward ? arc.npoints - 1 - p : p];
        if (p == 0 && !holes.empty()) {
          if (holes.back() == idx) continue;
          holes.push_back(kHoleSeparator);
        }
        holes.push_back(idx);
      }
    }
    if (ringArcs.empty()) return nullptr;

    // One fifth of the shorter side of the rectangle of the polygon's
    // perimeter and area.
    const double per = polygon->perimeter;
    const double disc = per * per - 16.0 * polygon->area;
    const double w = (per - (disc > 0.0 ? std::sqrt(disc) : 0.0)) * 0.2 * 0.25;

    // The lines made so far are freed also when a later one throws.
    Ymos_PolylinePtr* raw = nullptr;
    const bool ok = sc::yerr::guard(u"ymos_DerivePolygonCenterlines", e, false, [&] {
      return sc::centre::ringLines(&raw, region, ringArcs, holes, w, sideA.get(), sideB.get());
    });
    sc::own::Polylines lines(raw);
    if (!ok || !lines || lines->count < 1) return nullptr;
    return lines.release();
  });
}
