// Cutting a region polygon along a cutline, and clipping a whole region for
// one image group by a set of cutlines.
//
// The cut (clipPolygon) works on the polygon's outer ring only: the piece
// on the kept side is closed by the line between its first and last crossing
// with the ring and by the ring back from the exit to the entry, and may
// reach beyond the polygon; the region clip then intersects every piece with
// its polygon, so holes and overshoots fall away there.
//
// The region clip (ymos_ClipRegionByPolylines):
//   1. the group's polygons that no cutline cuts are kept whole;
//   2. each cut polygon contributes its piece on the group's side, or the
//      whole polygon when the cut fails and the polygon is the group's;
//   3. the pieces and whole polygons are united, and the outline of the
//      union, named with the side names, is the result.
#include <algorithm>
#include <cmath>
#include <new>

#include "clip_internal.hpp"
#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_clip.h"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymos_predicates.h"
#include "ymos_subset.h"

namespace {

constexpr const char16_t* kClip = u"getClipRegion";

// The outer ring of a polygon, in walking order, closed (last = first).
std::vector<Ymos_Point> outerRing(const Ymos_Polygon& p) {
  std::vector<Ymos_Point> q;
  for (int32_t k = 0; k < p.narcs; ++k) {
    if (sc::geom::isHole(p.dirs[k]) || !p.arcs[k]) continue;
    const Ymos_Arc& arc = *p.arcs[k];
    const bool back = sc::geom::isBackward(p.dirs[k]);
    for (int32_t j = q.empty() ? 0 : 1; j < arc.npoints; ++j)
      q.push_back(*sc::geom::arcPoint(arc, j, back));
  }
  return q;
}

// A one-polygon region without names from rings (the first the outer ring,
// each given without its closing point).
Ymos_Region* regionOfRings(const std::vector<std::vector<Ymos_Point>>& rings,
                           Yerr_ErrorReport** err) {
  sc::yerr::Owned dropped;
  sc::own::Block block(yfga_CoordBlockPtrCreate(static_cast<int32_t>(rings.size()), &dropped));
  if (!block) return nullptr;
  for (size_t i = 0; i < rings.size(); ++i) {
    block->matrices[i] =
        sc::geom::makeMatrix(rings[i].data(), static_cast<int32_t>(rings[i].size()), &dropped);
    if (!block->matrices[i]) return nullptr;
  }
  return ymos_SingleCoordBlockToRegion(block.get(), nullptr, err);
}

bool hasName(const Ystr_StringList* l, const char16_t* name) {
  return ystr_StringListFind(l, name) >= 0;
}

// The part of ring q outside the closed line w: the outline of the union of
// both, less the pieces w covers.
Ymos_Region* ringLessLoop(const std::vector<Ymos_Point>& q, const std::vector<Ymos_Point>& w,
                          Yerr_ErrorReport** err) {
  sc::yerr::Owned dropped;
  std::vector<Ymos_Point> outer(q.begin(), q.end() - 1);
  sc::own::Region ringRegion(regionOfRings({outer}, err));
  sc::own::Region loopRegion(regionOfRings({w}, &dropped));
  if (!ringRegion) return nullptr;
  if (!loopRegion) return ringRegion.release();
  const char16_t* kRing = u"ring";
  const char16_t* kLoop = u"loop";
  for (auto [r, name] : {std::pair{ringRegion.get(), kRing}, std::pair{loopRegion.get(), kLoop}}) {
    for (int32_t p = 0; p < r->npolygons; ++p)
      r->polygons[p].names = ystr_StringListAppendUniq(nullptr, name, &dropped);
  }
  sc::own::Region both(ymos_PolyUnion(loopRegion.get(), ringRegion.get(), 0.0, &dropped));
  if (!both) return nullptr;
  std::vector<int32_t> keep;
  for (int32_t p = 0; p < both->npolygons; ++p)
    if (!hasName(both->polygons[p].names, kLoop) && hasName(both->polygons[p].names, kRing))
      keep.push_back(p);
  if (keep.empty()) return nullptr;
  Ymos_Region* out =
      subsetRegion(both.get(), keep.data(), static_cast<int32_t>(keep.size()), &dropped);
  if (!out) return nullptr;
  ystr_StringListDelete(out->names);
  out->names = nullptr;
  for (int32_t p = 0; p < out->npolygons; ++p) {
    ystr_StringListDelete(out->polygons[p].names);
    out->polygons[p].names = nullptr;
  }
  return out;
}

// The steps of clipPolygon.

// The cutline's input holds together: a polygon to cut, a line of two points
// or more, both side lists and side names as long as one of them.
bool cutInputValid(const Ymos_Region* region, const Ymos_Polyline* cutline,
                   const Ystr_StringList* sideNames) {
  return region && region->npolygons >= 1 && region->polygons && cutline && cutline->npoints >= 2 &&
         cutline->points && cutline->leftNames && cutline->rightNames && sideNames &&
         (sideNames->count == cutline->leftNames->count ||
          sideNames->count == cutline->rightNames->count) &&
         cutline->polygonIndex >= 0 && cutline->polygonIndex < region->npolygons;
}

// The working line: the cutline turned so that the kept side lies on its
// left, cleaned of repeats and of nearly collinear points.  False when the
// heap refuses the copy.
bool workingLine(const Ymos_Polyline& cutline, bool left, std::vector<Ymos_Point>& W) {
  int32_t n = cutline.npoints;
  Ymos_Point* wp = sc::geom::heapArray<Ymos_Point>(static_cast<size_t>(n));
  if (!wp) return false;
  for (int32_t i = 0; i < n; ++i) wp[i] = cutline.points[left ? i : n - 1 - i];
  wp = cleanUp(wp, &n);
  wp = removeRedundantPoints(wp, &n, sc::geom::kTol, sc::geom::kTol);
  W.assign(wp, wp + n);
  ymsc_HeapFree(wp);
  return true;
}

// p lies strictly inside the polygon (box first, as the cheaper test).
bool insideProper(const Ymos_Point& p, const Ymos_Polygon& P, const Yvec_Bbox& box) {
  return box.xmin < p.x && p.x < box.xmax && box.ymin < p.y && p.y < box.ymax &&
         ymos_PointInsidePolyProper(&p, &P);
}

// A closed line inside the polygon: walked counter-clockwise its left is the
// area it encloses; walked clockwise, the rest of the polygon's outer ring.
Ymos_Region* closedLinePiece(const std::vector<Ymos_Point>& W, const std::vector<Ymos_Point>& Q,
                             sc::yerr::Slot& e) {
  std::vector<Ymos_Point> loop(W.begin(), W.end() - 1);
  Yerr_ErrorReport* cause = nullptr;
  Ymos_Region* piece = sc::geom::ringArea(loop.data(), loop.size()) > 0.0
                           ? regionOfRings({loop}, &cause)
                           : ringLessLoop(Q, loop, &cause);
  if (!piece)
    e.fail(kClip, __LINE__, cause, u"The polyline is outside of the polygon");
  else
    yerr_DeleteErrorReport(cause);
  return piece;
}

// An end inside the polygon carried to where the line, prolonged from its
// neighbour nb through it, leaves the polygon: the ring crossing of the
// prolongation nearest to the point pushed out past the box (that point
// itself when the prolongation crosses nothing).
Ymos_Point carriedEnd(const Ymos_Point& end, const Ymos_Point& nb, const Yvec_Bbox& box,
                      const std::vector<Ymos_Point>& Q) {
  const int32_t m = static_cast<int32_t>(Q.size());
  Ymos_Point F = sc::clip::pushOut(end, nb, box);
  Ymos_Point s0 = nb, s1 = F;
  Ymos_Point* seg[2] = {&s0, &s1};
  auto d2 = [&](const Ymos_Point& p) {
    return (p.x - F.x) * (p.x - F.x) + (p.y - F.y) * (p.y - F.y);
  };
  double best = d2(nb);
  Ymos_Point result = F;
  bool found = false;
  for (int32_t k = 1; k < m; ++k) {
    Ymos_Point q0 = Q[k - 1], q1 = Q[k];
    Ymos_Point* rs[2] = {&q0, &q1};
    Ymos_Point out[2];
    double angle;
    int32_t c = ymos_SegmentIntersect(seg, rs, out, &angle, 0.0);
    for (int32_t j = 0; j < c && j < 2; ++j) {
      if (d2(out[j]) < best) {
        best = d2(out[j]);
        result = out[j];
        found = true;
      }
    }
  }
  return found ? result : F;
}

// The ring segment (as the index of its end point) nearest to p.
int32_t nearestSegment(const Ymos_Point& p, const std::vector<Ymos_Point>& Q) {
  const int32_t m = static_cast<int32_t>(Q.size());
  int32_t best = 1;
  double bestD = -1.0;
  for (int32_t k = 1; k < m; ++k) {
    double d = ymos_DistanceBetwnPtAndSeg(&p, &Q[k - 1], &Q[k], nullptr, 1.0, 1.0);
    if (bestD < 0.0 || d < bestD) {
      bestD = d;
      best = k;
    }
  }
  return best;
}

// The crossings of the working line W with the ring Q, segment by segment of
// W (seg1 its segment, seg2 the ring's).  A first or last segment that
// crosses nothing stands for a crossing at its outer end, on the nearest ring
// segment, so that a line ending short of the boundary still cuts.  False
// when the table cannot grow (the cause in held).
bool findCrossings(const std::vector<Ymos_Point>& W, const std::vector<Ymos_Point>& Q,
                   sc::clip::InterTable& table, sc::yerr::Owned& held) {
  const int32_t n = static_cast<int32_t>(W.size());
  const int32_t m = static_cast<int32_t>(Q.size());
  for (int32_t i = 1; i < n; ++i) {
    Ymos_Point l0 = W[i - 1], l1 = W[i];
    Ymos_Point* ls[2] = {&l0, &l1};
    int32_t before = table.count();
    for (int32_t k = 1; k < m; ++k) {
      Ymos_Point q0 = Q[k - 1], q1 = Q[k];
      Ymos_Point* rs[2] = {&q0, &q1};
      Ymos_Point out[2];
      double angle = 0.0;
      int32_t c = ymos_SegmentIntersect(ls, rs, out, &angle, 0.0);
      for (int32_t j = 0; j < c && j < 2; ++j)
        if (!table.add({-1, 0, 0, i, k, angle, out[j].x, out[j].y}, &held)) return false;
    }
    if (table.count() == before) {
      if (i == 1) {
        if (!table.add({-1, 0, 0, 1, nearestSegment(W[0], Q), 0.0, W[0].x, W[0].y}, &held))
          return false;
      }
      if (i == n - 1 && n > 2) {
        if (!table.add({-1, 0, 0, i, nearestSegment(W[n - 1], Q), 0.0, W[n - 1].x, W[n - 1].y},
                       &held))
          return false;
      }
    }
  }
  return true;
}

bool near(const Ymos_Point& p, const Ymos_Point& q, double tol) {
  return std::fabs(p.x - q.x) <= tol && std::fabs(p.y - q.y) <= tol;
}
bool differs(const Ymos_Point& p, const Ymos_Point& q, double tol) {
  return std::fabs(p.x - q.x) > tol || std::fabs(p.y - q.y) > tol;
}

// The cut: the stretch of W from the entry A to the exit B (the first and
// the last crossing along the line), without a vertex of W that repeats
// either within the tolerance.
std::vector<Ymos_Point> cutStretch(const Ymos_Inter& A, const Ymos_Inter& B,
                                   const std::vector<Ymos_Point>& W, double tol) {
  const int32_t ia = A.seg1, ib = B.seg1;
  const Ymos_Point Ap{A.x, A.y}, Bp{B.x, B.y};
  std::vector<Ymos_Point> cut;
  if (!(ia < ib && near(Ap, W[ia], tol))) cut.push_back(Ap);
  for (int32_t i = ia; i < ib; ++i) cut.push_back(W[i]);
  if (cut.empty() || !near(Bp, cut.back(), tol)) cut.push_back(Bp);
  return cut;
}

// The ring from the exit back to the entry, counter-clockwise, without the
// ring vertices that repeat the cut's ends.  When entry and exit lie on the
// same ring segment, the way round depends on which end of the cut lies
// nearer that segment's start.
std::vector<Ymos_Point> ringBack(const Ymos_Inter& A, const Ymos_Inter& B,
                                 const std::vector<Ymos_Point>& Q,
                                 const std::vector<Ymos_Point>& cut, double tol) {
  const int32_t m = static_cast<int32_t>(Q.size());
  const int32_t s = B.seg2;
  int32_t en = A.seg2;
  if (en < s) {
    en += m - 1;
  } else if (en == s) {
    const Ymos_Point& q = Q[s - 1];
    const bool firstNearer = std::fabs(cut.front().x - q.x) < std::fabs(cut.back().x - q.x) ||
                             std::fabs(cut.front().y - q.y) < std::fabs(cut.back().y - q.y);
    if (firstNearer) en += m - 1;
  }
  std::vector<Ymos_Point> part;
  for (int32_t j = s; j < en; ++j) part.push_back(Q[j > m - 1 ? j - (m - 1) : j]);
  std::vector<Ymos_Point> ring;
  if (part.size() == 1) {
    if (differs(part[0], cut.back(), tol) && differs(part[0], cut.front(), tol))
      ring.push_back(part[0]);
  } else if (!part.empty()) {
    for (size_t j = 0; j < part.size(); ++j) {
      if (j == 0 && !differs(part[j], cut.back(), tol)) continue;
      if (j + 1 == part.size() && !differs(part[j], cut.front(), tol)) continue;
      ring.push_back(part[j]);
    }
  }
  return ring;
}

// The piece as a one-polygon region: arc 0 along the cut, arc 1 back over
// the ring from the cut's last point to its first.
Ymos_Region* pieceRegion(const std::vector<Ymos_Point>& cut, const std::vector<Ymos_Point>& ring,
                         sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Region out(ymos_RegionInit(&cause));
  if (!out) {
    e.fail(kClip, __LINE__, cause, u"Invalid input");
    return nullptr;
  }
  auto refused = [&](Yerr_ErrorReport* why) {
    e.fail(kClip, __LINE__, why, sc::yerr::kOutOfMemory);
    return nullptr;
  };
  const int32_t nc = static_cast<int32_t>(cut.size());
  const int32_t nq = static_cast<int32_t>(ring.size());
  out->points = sc::geom::heapArray<Ymos_Point>(static_cast<size_t>(nc + nq));
  out->arcs = sc::geom::heapArray<Ymos_Arc>(2);
  out->polygons = sc::geom::heapArray<Ymos_Polygon>(1);
  if (!out->points || !out->arcs || !out->polygons) return refused(nullptr);
  out->npoints = nc + nq;
  std::copy(cut.begin(), cut.end(), out->points);
  std::copy(ring.begin(), ring.end(), out->points + nc);
  out->narcs = 2;
  Ymos_Arc& a0 = out->arcs[0];
  Ymos_Arc& a1 = out->arcs[1];
  a0.npoints = nc;
  a1.npoints = nq + 2;
  a0.pointIdx = sc::geom::heapArray<int32_t>(static_cast<size_t>(a0.npoints));
  a1.pointIdx = sc::geom::heapArray<int32_t>(static_cast<size_t>(a1.npoints));
  a0.points = sc::geom::heapArray<Ymos_Point*>(static_cast<size_t>(a0.npoints));
  a1.points = sc::geom::heapArray<Ymos_Point*>(static_cast<size_t>(a1.npoints));
  if (!a0.pointIdx || !a1.pointIdx || !a0.points || !a1.points) return refused(nullptr);
  for (int32_t k = 0; k < nc; ++k) a0.pointIdx[k] = k;
  a1.pointIdx[0] = nc - 1;
  for (int32_t k = 0; k < nq; ++k) a1.pointIdx[k + 1] = nc + k;
  a1.pointIdx[nq + 1] = 0;
  a0.id = 0;
  a0.fnode = 0;
  a0.tnode = nc - 1;
  a1.id = 1;
  a1.fnode = nc - 1;
  a1.tnode = 0;
  a0.lpoly = a1.lpoly = 0;
  a0.rpoly = a1.rpoly = -1;
  Ymos_Polygon& poly = out->polygons[0];
  out->npolygons = 1;
  poly.narcs = 2;
  poly.arcs = sc::geom::heapArray<Ymos_Arc*>(2);
  poly.arcIdx = sc::geom::heapArray<int32_t>(2);
  poly.dirs = sc::geom::heapArray<int32_t>(2);
  if (!poly.arcs || !poly.arcIdx || !poly.dirs) return refused(nullptr);
  poly.arcIdx[0] = 0;
  poly.arcIdx[1] = 1;
  sc::geom::rebuildRegionPointers(out.get());
  sc::yerr::Owned be;
  ymos_PolyBbox(&poly, 1, &be);
  if (be || !poly.bbox) return refused(be.release());
  out->bbox = yvec_BboxCopy(poly.bbox, &be);
  if (!out->bbox) return refused(be.release());
  return out.release();
}

// Cutting one polygon along a cutline: the piece on the side the names
// select.
//   1. The working line: the cutline with the kept side on its left.
//   2. A closed line inside the polygon gives its inside or the rest.
//   3. Ends inside the polygon are carried out to its boundary.
//   4. The crossings of the line with the outer ring, ordered along the line.
//   5. The cut: the line from the first crossing to the last.
//   6. The ring from the exit back to the entry closes the piece.
// Holes of the polygon are not looked at: the piece is cut from the outer
// ring, and the caller intersects it with the polygon.
Ymos_Region* clipPolygon(const Ymos_Region* region, const Ymos_Polyline* cutline,
                         const Ystr_StringList* sideNames, double tolerance, sc::yerr::Slot& e) {
  if (!cutInputValid(region, cutline, sideNames)) {
    e.fail(kClip, __LINE__, nullptr, u"Invalid input");
    return nullptr;
  }
  const bool left = sc::clip::selects(sideNames, cutline->leftNames);
  const bool right = sc::clip::selects(sideNames, cutline->rightNames);
  if (left == right) {
    e.fail(kClip, __LINE__, nullptr, u"Invalid names");
    return nullptr;
  }
  const double tol = std::max(tolerance, sc::geom::kTol);
  const Ymos_Polygon& P = region->polygons[cutline->polygonIndex];

  std::vector<Ymos_Point> W;
  if (!workingLine(*cutline, left, W)) {
    e.fail(kClip, __LINE__, nullptr, u"Invalid input");
    return nullptr;
  }
  const int32_t n = static_cast<int32_t>(W.size());
  if (n < 2) {
    e.fail(kClip, __LINE__, nullptr, u"The polyline is outside of the polygon");
    return nullptr;
  }
  const std::vector<Ymos_Point> Q = outerRing(P);
  if (Q.size() < 4) {
    e.fail(kClip, __LINE__, nullptr, u"Invalid input");
    return nullptr;
  }
  const Yvec_Bbox box = sc::geom::storedBox(P);
  const bool in0 = insideProper(W[0], P, box), inN = insideProper(W[n - 1], P, box);
  if (in0 && inN && std::fabs(W[0].x - W[n - 1].x) < sc::geom::kTol &&
      std::fabs(W[0].y - W[n - 1].y) < sc::geom::kTol)
    return closedLinePiece(W, Q, e);

  if (in0) W[0] = carriedEnd(W[0], W[1], box, Q);
  if (inN) W[n - 1] = carriedEnd(W[n - 1], W[n - 2], box, Q);

  sc::clip::InterTable table;
  sc::yerr::Owned held;
  if (!findCrossings(W, Q, table, held)) {
    e.fail(kClip, __LINE__, held.release(), sc::yerr::kOutOfMemory);
    return nullptr;
  }
  if (table.count() < 2) {
    e.fail(kClip, __LINE__, held.release(), u"The polyline is outside of the polygon");
    return nullptr;
  }
  Ymos_Inter* rec = table.t->data;
  const int32_t nr = table.count();
  sc::clip::orderAlongLine(rec, nr, [&](int32_t seg) { return W[seg - 1]; });
  const Ymos_Inter& A = rec[0];
  const Ymos_Inter& B = rec[nr - 1];

  const std::vector<Ymos_Point> cut = cutStretch(A, B, W, tol);
  if (cut.size() < 2) {
    e.fail(kClip, __LINE__, nullptr, u"The polyline is outside of the polygon");
    return nullptr;
  }
  return pieceRegion(cut, ringBack(A, B, Q, cut, tol), e);
}

void freeNames(Ystr_StringList*& l) {
  ystr_StringListDelete(l);
  l = nullptr;
}

}  // namespace

extern "C" Ymos_Region* getClipRegion(const Ymos_Region* region, const Ymos_Polyline* cutline,
                                      const Ystr_StringList* sideNames, double tolerance,
                                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"getClipRegion", e, nullptr, [&]() -> Ymos_Region* {
    return clipPolygon(region, cutline, sideNames, tolerance, e);
  });
}

extern "C" Ymos_Region* ymos_ClipRegionByPolylines(const Ymos_Region* region,
                                                   const Ymos_PolylinePtr* cutlines,
                                                   const Ystr_StringList* sideNames,
                                                   double tolerance, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const double tol = std::max(tolerance, sc::geom::kTol);
  if (!region || region->npolygons < 1 || !region->polygons || !cutlines || cutlines->count < 1 ||
      !cutlines->data || !sideNames || sideNames->count < 1) {
    e.fail(u"ymos_ClipRegionByPolylines", __LINE__, nullptr, u"Invalid input data");
    return nullptr;
  }
  return sc::yerr::guard(u"ymos_ClipRegionByPolylines", e, nullptr, [&]() -> Ymos_Region* {
    // The group's polygons: they carry every side name.
    auto ofGroup = [&](int32_t p) {
      const Ystr_StringList* names = region->polygons[p].names;
      return names && names->count >= sideNames->count && sc::clip::containsAll(names, sideNames);
    };
    std::vector<int32_t> whole;
    auto addWhole = [&](int32_t p) {
      if (std::find(whole.begin(), whole.end(), p) == whole.end()) whole.push_back(p);
    };
    for (int32_t p = 0; p < region->npolygons; ++p) {
      bool cut = false;
      for (int32_t c = 0; c < cutlines->count && !cut; ++c)
        cut = cutlines->data[c].polygonIndex == p;
      if (!cut && ofGroup(p)) addWhole(p);
    }

    sc::own::Region result;
    for (int32_t c = 0; c < cutlines->count; ++c) {
      const Ymos_Polyline& line = cutlines->data[c];
      const int32_t p = line.polygonIndex;
      if (p < 0 || p >= region->npolygons) continue;
      sc::yerr::Owned ce;
      sc::own::Region piece(getClipRegion(region, &line, sideNames, tol, &ce));
      sc::own::Region part;
      if (piece && !ce) {
        sc::yerr::Owned se, ie;
        sc::own::Region polygon(subsetRegion(region, &p, 1, &se));
        if (polygon && !se) part.reset(ymos_PolyIntersect(polygon.get(), piece.get(), tol, &ie));
        if (ie) part.reset();
      }
      if (!part) {
        // The cut failed: the polygon goes in whole, when it is the group's.
        if (ofGroup(p)) addWhole(p);
        continue;
      }
      if (!result) {
        result = std::move(part);
        continue;
      }
      sc::yerr::Owned ue;
      sc::own::Region united(ymos_PolyUnion(result.get(), part.get(), tol, &ue));
      if (united) result = std::move(united);
    }

    if (!whole.empty()) {
      sc::yerr::Owned se;
      sc::own::Region polys(
          subsetRegion(region, whole.data(), static_cast<int32_t>(whole.size()), &se));
      if (polys && !result) {
        result = std::move(polys);
      } else if (polys) {
        sc::yerr::Owned ue;
        sc::own::Region united(ymos_PolyUnion(result.get(), polys.get(), tol, &ue));
        if (united) result = std::move(united);
      }
    }
    if (!result) return nullptr;

    sc::yerr::Owned oe;
    sc::own::Region outline(ymos_DeriveExternalRegion(result.get(), &oe));
    if (!outline) return nullptr;
    ymos_ArcLength(outline->arcs, outline->narcs);
    ymos_PolyLenByArcLen(outline->polygons, outline->npolygons);
    freeNames(outline->names);
    if (!(outline->names = ystr_StringListCopy(sideNames))) return nullptr;
    for (int32_t p = 0; p < outline->npolygons; ++p) {
      freeNames(outline->polygons[p].names);
      if (!(outline->polygons[p].names = ystr_StringListCopy(sideNames))) return nullptr;
    }
    return outline.release();
  });
}
