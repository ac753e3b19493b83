// The shared steps of the arc-node overlays: crossing search, duplicate
// removal, result points, cutting arcs at their crossings and rebuilding the
// polygons of one id.
//
// An overlay of region a over region b (the union, the intersection and the
// line buffer's region mix all run it):
//   1. flagPolygons: only the polygons whose box meets a polygon box of the
//      other region take part; the others are copied or dropped whole.
//   2. findCrossings: every segment of b's arcs against every segment of a's
//      (pairs whose boxes are apart skipped, per arc and per segment), by
//      ymos_SegmentIntersect with its box test widened to kTol.  A crossing
//      that matches a segment end stands for that vertex (angle
//      YMOS_VERTEX_MARKER); a's end points that match b's are mapped onto
//      b's points.
//   3. removeDuplicates: a crossing at a vertex is found on both segments
//      that meet there; where one finding matched the vertex, the plain one
//      is the same point again and goes.
//   4. buildPoints: the result's points in the b-first numbering: b's points,
//      a's unmapped points, then one new point per crossing (crossings that
//      match each other share it).
//   5. cutArc: an arc with crossings is cut at them, in order along the arc;
//      each piece gets the other region's polygons on its sides from the
//      crossing's angle (a proper crossing enters the crossed arc's left or
//      right polygon) or, after a vertex, from a probe beside its first
//      segment.
//   6. RingBuilder::rebuild: the polygons of one result id are traced from
//      the arcs that carry the id, node to node (traceRings), and the outer
//      rings (positive area) take the holes that lie in them (joinHoles).
// The callers (overlay_union.cpp, overlay_intersect.cpp) decide the ids of
// the pieces and which pieces are kept.
#include <algorithm>
#include <cmath>
#include <utility>

#include "overlay_internal.hpp"
#include "yerr.hpp"
#include "ymos_predicates.h"

namespace sc::ovl {

int32_t firstProperSegment(const Ymos_Point* pts, const int32_t* idx, int32_t n) {
  for (int32_t k = 0; k + 1 < n; ++k) {
    const Ymos_Point& p = pts[idx[k]];
    const Ymos_Point& q = pts[idx[k + 1]];
    if (p.x != q.x || p.y != q.y) return k;
  }
  return -1;
}

Sides sidesOf(const Ymos_Point* pts, const int32_t* idx, int32_t n, const Ymos_Region* other,
              const int32_t* flags) {
  Sides s;
  int32_t k = firstProperSegment(pts, idx, n);
  if (k < 0 || !other) return s;
  const Ymos_Point* seg[2] = {&pts[idx[k]], &pts[idx[k + 1]]};
  getLeftRightPolygons(seg, kSideOffset, other->polygons, flags, other->npolygons, &s.right,
                       &s.left);
  return s;
}

Overlay::Overlay(const Ymos_Region* a_, const Ymos_Region* b_, Matcher matcher) {
  reset(a_, b_, matcher);
}

void Overlay::reset(const Ymos_Region* a_, const Ymos_Region* b_, Matcher matcher) {
  a = a_;
  b = b_;
  match = matcher;
  nb = b_->npoints;
  records.clear();
  indexB = false;
  sidesOfB = nullptr;
  bBand_.reset();
  polyFlagA.assign(a->npolygons, 0);
  polyFlagB.assign(b->npolygons, 0);
  arcFlagA.assign(a->narcs, 0);
  arcFlagB.assign(b->narcs, 0);
  pointMap.assign(a->npoints, -1);
  boxA = regionBox(*a);
  boxB = regionBox(*b);
}

// Polygon boxes against polygon boxes: a polygon whose box meets none of
// the other region's cannot cross it, so its arcs stay out of the crossing
// search (the callers flag them -1).
bool Overlay::flagPolygons() {
  std::vector<Yvec_Bbox> pa(a->npolygons), pb(b->npolygons);
  for (int32_t i = 0; i < a->npolygons; ++i) pa[i] = sc::geom::storedBox(a->polygons[i]);
  for (int32_t j = 0; j < b->npolygons; ++j) pb[j] = sc::geom::storedBox(b->polygons[j]);
  std::fill(polyFlagA.begin(), polyFlagA.end(), 1);
  bool any = false;
  for (int32_t j = 0; j < b->npolygons; ++j) {
    polyFlagB[j] = -1;
    if (!boxesOverlap(pb[j], boxA)) continue;
    for (int32_t i = 0; i < a->npolygons; ++i) {
      if (boxesOverlap(pa[i], pb[j])) {
        polyFlagB[j] = polyFlagA[i] = 0;
        any = true;
        break;
      }
    }
  }
  for (int32_t i = 0; i < a->npolygons; ++i) {
    if (polyFlagA[i] != 1) continue;
    polyFlagA[i] = -1;
    if (!boxesOverlap(pa[i], boxB)) continue;
    for (int32_t j = 0; j < b->npolygons; ++j) {
      if (boxesOverlap(pa[i], pb[j])) {
        polyFlagA[i] = 0;
        any = true;
        break;
      }
    }
  }
  return any;
}

namespace {

// How far apart the boxes of two segments may lie and the segments still be
// tried: kTol, the distance below which the overlays take boundaries for
// one (the side probes rely on it).  An exact box test would throw out two
// edges collinear but for the last bits of their common coordinate (tiles of
// one grid whose origins differ in the last bit) before the segment test
// could find them collinear, while the crossings of the edges across them
// still snap to their end points: the nodes then lie on one edge but not on
// the other, and the pieces between them get the wrong sides.
constexpr double kNear = sc::geom::kTol;

using Span = Overlay::Span;

Span spanOf(const Ymos_Point* const* pts, int32_t n) {
  Span s{pts[0]->x, pts[0]->y, pts[0]->x, pts[0]->y};
  for (int32_t k = 1; k < n; ++k) {
    s.xmin = std::min(s.xmin, pts[k]->x);
    s.xmax = std::max(s.xmax, pts[k]->x);
    s.ymin = std::min(s.ymin, pts[k]->y);
    s.ymax = std::max(s.ymax, pts[k]->y);
  }
  return s;
}

}  // namespace

// Boxes of arcs and segments: pairs whose boxes are apart by more than kNear
// cannot meet (the segment test, given kNear, rejects them too), so they are
// not tried.
bool Overlay::Span::apart(const Span& o) const {
  return xmin - kNear > o.xmax || o.xmin - kNear > xmax || ymin - kNear > o.ymax ||
         o.ymin - kNear > ymax;
}

void Overlay::findCrossings() {
  records.clear();
  // The boxes of a's arcs and of their segments, made once for all of b's
  // segments.
  std::vector<Span>& spansA = spansA_;
  std::vector<size_t>& firstSegA = firstSegA_;
  std::vector<Span>& segSpansA = segSpansA_;
  spansA.assign(static_cast<size_t>(a->narcs), Span{});
  firstSegA.assign(static_cast<size_t>(a->narcs), 0);
  segSpansA.clear();
  for (int32_t ia = 0; ia < a->narcs; ++ia) {
    const Ymos_Arc& arcA = a->arcs[ia];
    firstSegA[ia] = segSpansA.size();
    if (arcFlagA[ia] < 0 || arcA.npoints < 1) continue;
    spansA[ia] = spanOf(arcA.points, arcA.npoints);
    for (int32_t m = 1; m < arcA.npoints; ++m) segSpansA.push_back(spanOf(arcA.points + m - 1, 2));
  }
  for (int32_t ib = 0; ib < b->narcs; ++ib) {
    if (arcFlagB[ib] < 0) continue;
    const Ymos_Arc& arcB = b->arcs[ib];
    if (arcB.npoints < 2) continue;
    const Span spanB = spanOf(arcB.points, arcB.npoints);
    for (int32_t ia = 0; ia < a->narcs; ++ia) {
      if (arcFlagA[ia] < 0) continue;
      const Ymos_Arc& arcA = a->arcs[ia];
      if (arcA.npoints < 2 || spanB.apart(spansA[ia])) continue;
      const Span* segSpans = segSpansA.data() + firstSegA[ia];
      for (int32_t k = 1; k < arcB.npoints; ++k) {
        Ymos_Point* segB[2] = {arcB.points[k - 1], arcB.points[k]};
        const Span sb = spanOf(segB, 2);
        if (sb.apart(spansA[ia])) continue;
        for (int32_t m = 1; m < arcA.npoints; ++m) {
          if (sb.apart(segSpans[m - 1])) continue;
          Ymos_Point* segA[2] = {arcA.points[m - 1], arcA.points[m]};
          Ymos_Point out[2];
          double angle = 0.0;
          int32_t found = segmentIntersectTurn(segB, segA, out, &angle, kNear);
          if (found <= 0) continue;
          const int32_t vb[2] = {arcB.pointIdx[k - 1], arcB.pointIdx[k]};
          const int32_t va[2] = {arcA.pointIdx[m - 1], arcA.pointIdx[m]};
          for (int32_t q = 0; q < found && q < 2; ++q) {
            Ymos_Inter r{-1, ib, ia, k, m, angle, out[q].x, out[q].y};
            double D = match.scale({&out[q], segB[0], segB[1], segA[0], segA[1]});
            // The first end point the crossing matches gives its vertex.
            const Ymos_Point* ends[4] = {segB[0], segB[1], segA[0], segA[1]};
            const int32_t endIdx[4] = {vb[0], vb[1], va[0] + nb, va[1] + nb};
            for (int32_t j = 0; j < 4; ++j) {
              if (match.same(out[q], *ends[j], D)) {
                r.vertex = endIdx[j];
                r.angle = YMOS_VERTEX_MARKER;
                break;
              }
            }
            records.push_back(r);
            ++arcFlagB[ib];
            ++arcFlagA[ia];
            // End points of a that coincide with end points of b take b's point.
            for (int32_t j = 0; j < 2; ++j) {
              int32_t pa = va[j];
              if (pointMap[pa] != -1) continue;
              if (match.same(*segA[j], *segB[0], D))
                pointMap[pa] = vb[0];
              else if (match.same(*segA[j], *segB[1], D))
                pointMap[pa] = vb[1];
            }
          }
        }
      }
    }
  }
}

// A vertex record of point v of b rules out the plain records of the same
// two arcs on the same segment of a whose segment of b ends at v (and the
// other way round for a point of a).  The arcs' crossing counts follow.
void Overlay::removeDuplicates() {
  const int32_t n = static_cast<int32_t>(records.size());
  for (int32_t i = 0; i < n; ++i) {
    const Ymos_Inter& r = records[i];
    if (r.vertex < 0 || !(r.angle > YMOS_VERTEX_MARKER_TEST)) continue;
    const int32_t v = r.vertex;
    for (int32_t j = 0; j < n; ++j) {
      Ymos_Inter& o = records[j];
      if (o.vertex != -1 || o.arc1 != r.arc1 || o.arc2 != r.arc2) continue;
      if (v < nb) {
        if (o.seg2 != r.seg2) continue;
        const Ymos_Arc& arcB = b->arcs[o.arc1];
        if (arcB.pointIdx[o.seg1 - 1] == v || arcB.pointIdx[o.seg1] == v) o.vertex = -2;
      } else {
        if (o.seg1 != r.seg1) continue;
        const Ymos_Arc& arcA = a->arcs[o.arc2];
        if (arcA.pointIdx[o.seg2 - 1] == v - nb || arcA.pointIdx[o.seg2] == v - nb) o.vertex = -2;
      }
    }
  }
  size_t w = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].vertex == -2) {
      --arcFlagB[records[i].arc1];
      --arcFlagA[records[i].arc2];
      continue;
    }
    records[w++] = records[i];
  }
  records.resize(w);
  byArc1_.at.clear();
  byArc2_.at.clear();
}

// Every point is written once: b's as they are, a's unless mapped onto b's,
// and a crossing's point unless an earlier new crossing matches it.  The
// array is sized for the worst case and shrunk at the end.
bool Overlay::buildPoints(Ymos_Region* region) {
  const size_t cap = pointCapacity();
  Ymos_Point* pts = sc::geom::heapArray<Ymos_Point>(cap);
  if (!pts) return false;
  region->points = pts;  // the region frees them, also when a later step throws
  const int32_t n = writePoints(pts);
  if (n > 0 && static_cast<size_t>(n) < cap) sc::geom::heapResize(region->points, n);
  region->npoints = n;
  return true;
}

size_t Overlay::pointCapacity() const {
  return static_cast<size_t>(b->npoints) + a->npoints + records.size();
}

int32_t Overlay::writePoints(Ymos_Point* pts) {
  int32_t n = 0;
  for (int32_t i = 0; i < b->npoints; ++i) pts[n++] = b->points[i];
  for (int32_t i = 0; i < a->npoints; ++i) {
    if (pointMap[i] == -1) {
      pointMap[i] = n;
      pts[n++] = a->points[i];
    }
  }
  std::vector<int32_t>& fresh = fresh_;  // records that were given a new point
  fresh.clear();
  for (Ymos_Inter& r : records) {
    if (r.vertex >= nb) {
      r.vertex = pointMap[r.vertex - nb];
    } else if (r.vertex < 0) {
      Ymos_Point p{r.x, r.y};
      int32_t found = -1;
      for (int32_t f : fresh) {
        const Ymos_Point& q = pts[records[f].vertex];
        if (match.same(p, q, match.scale({&p, &q}))) {
          found = records[f].vertex;
          break;
        }
      }
      if (found >= 0) {
        r.vertex = found;
      } else {
        r.vertex = n;
        pts[n++] = p;
        fresh.push_back(static_cast<int32_t>(&r - records.data()));
      }
    }
  }
  byArc1_.build(records, b->narcs, true);
  byArc2_.build(records, a->narcs, false);
  return n;
}

// The records of each arc in record order: counted, each arc's range
// filled from its start (at[i] then runs to its end), and the starts put
// back.
void Overlay::ByArc::build(const std::vector<Ymos_Inter>& recs, int32_t narcs, bool ofB) {
  at.assign(static_cast<size_t>(narcs) + 1, 0);
  const auto arcOf = [ofB](const Ymos_Inter& r) {
    return static_cast<size_t>(ofB ? r.arc1 : r.arc2);
  };
  for (const Ymos_Inter& r : recs) ++at[arcOf(r) + 1];
  for (size_t i = 1; i < at.size(); ++i) at[i] += at[i - 1];
  ids.resize(recs.size());
  for (int32_t k = 0; k < static_cast<int32_t>(recs.size()); ++k)
    ids[static_cast<size_t>(at[arcOf(recs[static_cast<size_t>(k)])]++)] = k;
  for (size_t i = at.size() - 1; i > 0; --i) at[i] = at[i - 1];
  at[0] = 0;
}

std::vector<int32_t> Overlay::resultIndexes(bool ofB, const Ymos_Arc& arc) const {
  std::vector<int32_t> idx(arc.npoints);
  for (int32_t k = 0; k < arc.npoints; ++k) idx[k] = resultIndex(ofB, arc.pointIdx[k]);
  return idx;
}

// Each record cuts at most one arc of b and one of a into one more piece.
int32_t Overlay::maxArcs() const {
  return b->narcs + a->narcs + 2 * static_cast<int32_t>(records.size());
}

Sides Overlay::uncutSides(bool ofB, const int32_t* idx, int32_t n, const Ymos_Point* pts) const {
  const Ymos_Region* other = ofB ? a : b;
  const std::vector<int32_t>& flags = ofB ? polyFlagA : polyFlagB;
  int32_t k = firstProperSegment(pts, idx, n);
  if (k < 0) return {};
  Ymos_Point mid{(pts[idx[k]].x + pts[idx[k + 1]].x) / 2.0,
                 (pts[idx[k]].y + pts[idx[k + 1]].y) / 2.0};
  if (outsideBox(mid, ofB ? boxA : boxB)) return {};
  if (!ofB && indexB) return otherSides(false, pts, idx + k, n - k);
  return sidesOf(pts, idx + k, n - k, other, flags.data());
}

Sides Overlay::otherSides(bool ofB, const Ymos_Point* pts, const int32_t* idx, int32_t n) const {
  if (ofB || !indexB)
    return sidesOf(pts, idx, n, ofB ? a : b, ofB ? polyFlagA.data() : polyFlagB.data());
  Sides s;
  int32_t k = firstProperSegment(pts, idx, n);
  if (k < 0) return s;
  const Ymos_Point* seg[2] = {&pts[idx[k]], &pts[idx[k + 1]]};
  if (sidesOfB) {
    sidesOfB->leftRight(seg, kSideOffset, &s.right, &s.left);
    return s;
  }
  // The probes lie beside a's arcs; the band is a's box with room for the
  // tolerance and the probe offset (a probe outside it is tested plainly).
  if (!bBand_) {
    const double room = 1e-6 + 4.0 * match.t + 1e-9 * (std::fabs(boxA.ymin) + std::fabs(boxA.ymax));
    bBand_ = std::make_unique<PolygonBand>(b, boxA.ymin - room, boxA.ymax + room);
  }
  bBand_->leftRight(seg, kSideOffset, polyFlagB.data(), &s.right, &s.left);
  return s;
}

// The pieces run from crossing to crossing along the arc (the first from the
// arc's start, the last to its end); a crossing at the arc's last point cuts
// nothing.  The side rule: the angle is measured from b's segment to a's, so
// when it is positive a's segment turns left from b's direction; a piece of
// b that ends at the crossing then lies in the polygon on the left of the
// crossed arc of a (a piece of a: on the right of the crossed arc of b), and
// a piece that starts there on the other side.
void Overlay::cutArcInto(bool ofB, int32_t arcIndex, const Ymos_Point* pts, PieceList& out) const {
  out.idx.clear();
  out.items.clear();
  const Ymos_Arc& arc = ofB ? b->arcs[arcIndex] : a->arcs[arcIndex];
  const ByArc& by = ofB ? byArc1_ : byArc2_;
  std::vector<int32_t>& order = order_;
  order.assign(by.ids.begin() + by.at[static_cast<size_t>(arcIndex)],
               by.ids.begin() + by.at[static_cast<size_t>(arcIndex) + 1]);
  const int32_t n = static_cast<int32_t>(order.size());
  auto seg = [&](int32_t r) { return ofB ? records[r].seg1 : records[r].seg2; };

  // By segment position, then by distance along the segment.
  for (int32_t pass = 0; pass < n; ++pass) {
    bool swapped = false;
    for (int32_t k = 0; k + 1 < n; ++k) {
      if (seg(order[k + 1]) < seg(order[k])) {
        std::swap(order[k], order[k + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  sortIntersections(order.data(), n, records.data(), arc.points, ofB ? 1 : 2);

  std::vector<int32_t>& idx = arcIdx_;
  idx.resize(static_cast<size_t>(arc.npoints));
  for (int32_t k = 0; k < arc.npoints; ++k) idx[k] = resultIndex(ofB, arc.pointIdx[k]);
  const int32_t last = idx[arc.npoints - 1];
  while (order.size() > 1 && records[order.back()].vertex == last) order.pop_back();
  const int32_t c = static_cast<int32_t>(order.size());

  for (int32_t j = 0; j <= c; ++j) {
    const size_t at = out.idx.size();
    auto put = [&](int32_t p) {
      if (out.idx.size() == at || out.idx.back() != p) out.idx.push_back(p);
    };
    int32_t from, to;  // the arc's points the piece runs through
    if (j == 0) {
      from = 0;
    } else {
      put(records[order[j - 1]].vertex);
      from = seg(order[j - 1]);
    }
    to = (j == c) ? arc.npoints - 1 : seg(order[j]) - 1;
    for (int32_t k = from; k <= to; ++k) put(idx[k]);
    if (j < c) put(records[order[j]].vertex);
    const size_t count = out.idx.size() - at;
    if (count < 2) {
      out.idx.resize(at);
      continue;
    }

    PieceList::Item item{at, count, {}};
    const Ymos_Inter& r = records[order[j < c ? j : c - 1]];
    if (!(r.angle > YMOS_VERTEX_MARKER_TEST)) {
      const bool endsHere = j < c;
      const bool positive = r.angle > 0.0;
      const Ymos_Arc& crossed = ofB ? a->arcs[r.arc2] : b->arcs[r.arc1];
      int32_t poly;
      if (ofB)
        poly = ((endsHere && positive) || (!endsHere && !positive)) ? crossed.lpoly : crossed.rpoly;
      else
        poly = ((endsHere && positive) || (!endsHere && !positive)) ? crossed.rpoly : crossed.lpoly;
      item.other = {poly, poly};
    } else {
      item.other = otherSides(ofB, pts, out.idx.data() + at, static_cast<int32_t>(count));
    }
    out.items.push_back(item);
  }
}

std::vector<Piece> Overlay::cutArc(bool ofB, int32_t arcIndex, const Ymos_Point* pts) const {
  cutArcInto(ofB, arcIndex, pts, pieces_);
  std::vector<Piece> pieces;
  pieces.reserve(pieces_.items.size());
  for (const PieceList::Item& item : pieces_.items) {
    const int32_t* p = pieces_.idx.data() + item.at;
    pieces.push_back({std::vector<int32_t>(p, p + item.n), item.other});
  }
  return pieces;
}

PolygonList::~PolygonList() {
  for (Ymos_Polygon& p : items) sc::geom::freePolygonContents(p);
}

bool PolygonList::release(Ymos_Polygon** out, int32_t* n) {
  *out = nullptr;
  *n = 0;
  if (items.empty()) return true;
  Ymos_Polygon* arr = sc::geom::heapArray<Ymos_Polygon>(items.size());
  if (!arr) return false;
  std::copy(items.begin(), items.end(), arr);
  *out = arr;
  *n = static_cast<int32_t>(items.size());
  items.clear();
  return true;
}

bool makeRing(const Ymos_Region* region, const std::vector<int32_t>& arcs,
              const std::vector<int32_t>& dirs, Ymos_Polygon* out) {
  *out = Ymos_Polygon{};
  const size_t n = arcs.size();
  out->arcs = sc::geom::heapArray<Ymos_Arc*>(n);
  out->arcIdx = sc::geom::heapArray<int32_t>(n);
  out->dirs = sc::geom::heapArray<int32_t>(n);
  if (!out->arcs || !out->arcIdx || !out->dirs) {
    sc::geom::freePolygonContents(*out);
    *out = Ymos_Polygon{};
    return false;
  }
  out->narcs = static_cast<int32_t>(n);
  for (size_t k = 0; k < n; ++k) {
    out->arcIdx[k] = arcs[k];
    out->dirs[k] = dirs[k];
    out->arcs[k] = &region->arcs[arcs[k]];
  }
  ymos_PolyArea(out, 1);
  sc::yerr::Owned e;
  ymos_PolyBbox(out, 1, &e);
  if (e) {
    sc::geom::freePolygonContents(*out);
    *out = Ymos_Polygon{};
    return false;
  }
  return true;
}

// use_ counts the walks an arc has had out of the two it allows (one per
// side): an arc with one polygon on both sides bounds nothing and starts
// used up, an arc on the outside (-1) starts with one walk taken, and every
// arc of a polygon already made counts as walked for it.
RingBuilder::RingBuilder(Ymos_Region* region, const std::vector<Ymos_Polygon>* made)
    : region_(region), use_(region->narcs, 0) {
  for (int32_t i = 0; i < region->narcs; ++i) {
    const Ymos_Arc& arc = region->arcs[i];
    if (arc.lpoly == arc.rpoly)
      use_[i] = 2;
    else if (arc.lpoly == -1 || arc.rpoly == -1)
      use_[i] = 1;
  }
  auto count = [&](const Ymos_Polygon& poly) {
    for (int32_t k = 0; k < poly.narcs; ++k) {
      int32_t ai = poly.arcIdx[k];
      if (ai >= 0 && ai < region->narcs) ++use_[ai];
    }
  };
  for (int32_t p = 0; p < region->npolygons; ++p) count(region->polygons[p]);
  if (made)
    for (const Ymos_Polygon& poly : *made) count(poly);
}

std::vector<std::vector<size_t>> traceRings(const Ymos_Region* region,
                                            const std::vector<WalkedArc>& arcs, bool retry) {
  auto startOf = [&](size_t j) {
    const Ymos_Arc& a = region->arcs[arcs[j].arc];
    return arcs[j].backward ? a.tnode : a.fnode;
  };
  auto endOf = [&](size_t j) {
    const Ymos_Arc& a = region->arcs[arcs[j].arc];
    return arcs[j].backward ? a.fnode : a.tnode;
  };
  // The walked arcs by the node they start from, in list order within a
  // node, so that an open end finds its candidates without a scan of all.
  // Nodes are point indexes: when they all lie in [0, npoints) a counting
  // pass lays them out and each node's run starts at firstAt[node], with no
  // search; otherwise (a region that names a point it lacks) they are sorted
  // and each run is found by binary search.  Both give the same runs.
  const size_t n = arcs.size();
  std::vector<std::pair<int32_t, size_t>> byNode(n);
  std::vector<size_t> firstAt;
  bool counted = region->npoints > 0;
  for (size_t j = 0; j < n && counted; ++j) {
    const int32_t node = startOf(j);
    counted = node >= 0 && node < region->npoints;
  }
  if (counted) {
    firstAt.assign(static_cast<size_t>(region->npoints) + 1, 0);
    for (size_t j = 0; j < n; ++j) ++firstAt[static_cast<size_t>(startOf(j)) + 1];
    for (size_t k = 1; k < firstAt.size(); ++k) firstAt[k] += firstAt[k - 1];
    std::vector<size_t> fill(firstAt.begin(), firstAt.end() - 1);
    for (size_t j = 0; j < n; ++j) {
      const int32_t node = startOf(j);
      byNode[fill[static_cast<size_t>(node)]++] = {node, j};
    }
  } else {
    for (size_t j = 0; j < n; ++j) byNode[j] = {startOf(j), j};
    std::sort(byNode.begin(), byNode.end());
  }
  std::vector<char> used(n, 0);
  constexpr size_t kNone = static_cast<size_t>(-1);
  // The arc that passes over the list in order take next at an open end:
  // the first unused one from position from on, else the first unused one
  // (the next pass starts again at the top).
  auto next = [&](int32_t node, size_t from) {
    size_t first = kNone;
    auto it = byNode.begin();
    if (!counted)
      it = std::lower_bound(byNode.begin(), byNode.end(), std::pair<int32_t, size_t>{node, 0});
    else if (node >= 0 && node < region->npoints)
      it += static_cast<std::ptrdiff_t>(firstAt[static_cast<size_t>(node)]);
    else
      return kNone;
    for (; it != byNode.end() && it->first == node; ++it) {
      if (used[it->second]) continue;
      if (it->second >= from) return it->second;
      if (first == kNone) first = it->second;
    }
    return first;
  };

  std::vector<std::vector<size_t>> rings;
  for (size_t s = 0; s < n; ++s) {
    if (used[s]) continue;
    for (;;) {
      used[s] = 1;
      const int32_t start = startOf(s);
      int32_t open = endOf(s);
      std::vector<size_t> ring{s};
      size_t from = 0;
      while (open != start) {
        const size_t j = next(open, from);
        if (j == kNone) break;
        used[j] = 1;
        ring.push_back(j);
        open = endOf(j);
        from = j + 1;
      }
      if (open == start) {
        rings.push_back(std::move(ring));
        break;
      }
      if (!retry || ring.size() < 2) break;
      // The last arc taken stays used for good; the others are free again.
      for (size_t k = 0; k + 1 < ring.size(); ++k) used[ring[k]] = 0;
    }
  }
  return rings;
}

bool ringPolygon(const Ymos_Region* region, const std::vector<WalkedArc>& arcs,
                 const std::vector<size_t>& ring, Ymos_Polygon* out) {
  std::vector<int32_t> idx, dirs;
  for (size_t j : ring) {
    idx.push_back(arcs[j].arc);
    dirs.push_back(arcs[j].backward ? 1 : 0);
  }
  return makeRing(region, idx, dirs, out);
}

namespace {

// The midpoint of the first segment of the ring's first arc (its only
// point, or the origin, when the arc has no segment).
Ymos_Point probeOf(const Ymos_Polygon& ring) {
  const Ymos_Arc* arc = ring.arcs[0];
  if (!arc->points || arc->npoints < 2 || !arc->points[0] || !arc->points[1])
    return arc->points && arc->points[0] ? *arc->points[0] : Ymos_Point{0.0, 0.0};
  return Ymos_Point{(arc->points[0]->x + arc->points[1]->x) / 2.0,
                    (arc->points[0]->y + arc->points[1]->y) / 2.0};
}

}  // namespace

// A hole (a ring of negative area, walked clockwise) belongs to the first
// outer ring that holds the midpoint of its first segment; rings of one id
// never cross, so one point decides.  Its arcs join the outer ring's with
// the hole bit set in their directions, and its (negative) area is added.
bool joinHoles(const Ymos_Region* region, PolygonList& rings, PolygonList& out, bool outerBox) {
  std::vector<Ymos_Polygon>& items = rings.items;
  const size_t n = items.size();
  std::vector<std::vector<size_t>> holesOf(n);
  for (size_t h = 0; h < n; ++h) {
    if (items[h].area > 0.0) continue;
    const Ymos_Point mid = probeOf(items[h]);
    for (size_t o = 0; o < n; ++o) {
      if (items[o].area > 0.0 && ymos_PointInsidePoly(&mid, &items[o])) {
        holesOf[o].push_back(h);
        break;
      }
    }
  }
  out.items.reserve(out.items.size() + n);
  for (size_t o = 0; o < n; ++o) {
    Ymos_Polygon& outer = items[o];
    if (!(outer.area > 0.0)) continue;
    if (holesOf[o].empty()) {
      out.items.push_back(outer);
      outer = Ymos_Polygon{};
      continue;
    }
    std::vector<int32_t> arcIdx(outer.arcIdx, outer.arcIdx + outer.narcs);
    std::vector<int32_t> dirs(outer.dirs, outer.dirs + outer.narcs);
    double area = outer.area;
    for (size_t h : holesOf[o]) {
      const Ymos_Polygon& hole = items[h];
      for (int32_t k = 0; k < hole.narcs; ++k) {
        arcIdx.push_back(hole.arcIdx[k]);
        dirs.push_back(hole.dirs[k] + 2);
      }
      area += hole.area;
    }
    Ymos_Polygon poly{};
    if (!makeRing(region, arcIdx, dirs, &poly)) return false;
    poly.area = area;
    if (outerBox && outer.bbox) *poly.bbox = *outer.bbox;
    poly.names = outer.names;
    outer.names = nullptr;
    out.items.push_back(poly);
  }
  return true;
}

bool RingBuilder::rebuild(int32_t id, PolygonList& out) {
  const Ymos_Arc* arcs = region_->arcs;
  std::vector<WalkedArc> cand;
  for (int32_t i = 0; i < region_->narcs; ++i)
    if (use_[i] < 2 && (arcs[i].lpoly == id || arcs[i].rpoly == id))
      cand.push_back({i, arcs[i].lpoly != id});

  // Rings given up keep their arcs taken for this id.
  PolygonList rings;
  for (const std::vector<size_t>& members : traceRings(region_, cand)) {
    // The slot is made first, so that the list frees the ring whatever follows.
    rings.items.emplace_back();
    if (!ringPolygon(region_, cand, members, &rings.items.back())) return false;
    for (size_t m : members) ++use_[cand[m].arc];
  }
  if (rings.items.empty()) return true;

  // Outer rings (positive area) receive the holes that lie in them.
  PolygonList built;
  if (rings.items.size() == 1)
    built.items.swap(rings.items);
  else if (!joinHoles(region_, rings, built, true))
    return false;
  out.items.reserve(out.items.size() + built.items.size());
  for (Ymos_Polygon& p : built.items) {
    p.id = id;
    ymos_PolyLenByArcLen(&p, 1);
    out.items.push_back(p);
  }
  built.items.clear();
  return true;
}

}  // namespace sc::ovl
