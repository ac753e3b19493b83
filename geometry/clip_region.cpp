// Cutting a region polygon along a cutline, and clipping a whole region for
// one image group by a set of cutlines.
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
  sc::geom::CoordBlockPtr block(
      yfga_CoordBlockPtrCreate(static_cast<int32_t>(rings.size()), &dropped));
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
  sc::geom::RegionPtr ringRegion(regionOfRings({outer}, err));
  sc::geom::RegionPtr loopRegion(regionOfRings({w}, &dropped));
  if (!ringRegion) return nullptr;
  if (!loopRegion) return ringRegion.release();
  const char16_t* kRing = u"ring";
  const char16_t* kLoop = u"loop";
  for (auto [r, name] : {std::pair{ringRegion.get(), kRing}, std::pair{loopRegion.get(), kLoop}}) {
    for (int32_t p = 0; p < r->npolygons; ++p)
      r->polygons[p].names = ystr_StringListAppendUniq(nullptr, name, &dropped);
  }
  sc::geom::RegionPtr both(ymos_PolyUnion(loopRegion.get(), ringRegion.get(), 0.0, &dropped));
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

Ymos_Region* clipPolygon(const Ymos_Region* region, const Ymos_Polyline* cutline,
                         const Ystr_StringList* sideNames, double tolerance, sc::yerr::Slot& e) {
  if (!region || region->npolygons < 1 || !region->polygons || !cutline || cutline->npoints < 2 ||
      !cutline->points || !cutline->leftNames || !cutline->rightNames || !sideNames ||
      (sideNames->count != cutline->leftNames->count &&
       sideNames->count != cutline->rightNames->count) ||
      cutline->polygonIndex < 0 || cutline->polygonIndex >= region->npolygons) {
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

  // The working line: the kept side is always on its left.
  int32_t n = cutline->npoints;
  Ymos_Point* wp = sc::geom::heapArray<Ymos_Point>(static_cast<size_t>(n));
  if (!wp) {
    e.fail(kClip, __LINE__, nullptr, u"Invalid input");
    return nullptr;
  }
  for (int32_t i = 0; i < n; ++i) wp[i] = cutline->points[left ? i : n - 1 - i];
  wp = cleanUp(wp, &n);
  wp = removeRedundantPoints(wp, &n, sc::geom::kTol, sc::geom::kTol);
  std::vector<Ymos_Point> W(wp, wp + n);
  ymsc_HeapFree(wp);
  if (n < 2) {
    e.fail(kClip, __LINE__, nullptr, u"The polyline is outside of the polygon");
    return nullptr;
  }
  const std::vector<Ymos_Point> Q = outerRing(P);
  const int32_t m = static_cast<int32_t>(Q.size());
  if (m < 4) {
    e.fail(kClip, __LINE__, nullptr, u"Invalid input");
    return nullptr;
  }
  const Yvec_Bbox box = sc::geom::storedBox(P);
  auto inside = [&](const Ymos_Point& p) {
    return box.xmin < p.x && p.x < box.xmax && box.ymin < p.y && p.y < box.ymax &&
           ymos_PointInsidePolyProper(&p, &P);
  };
  const bool in0 = inside(W[0]), inN = inside(W[n - 1]);

  if (in0 && inN && std::fabs(W[0].x - W[n - 1].x) < sc::geom::kTol &&
      std::fabs(W[0].y - W[n - 1].y) < sc::geom::kTol) {
    // A closed line: walked counter-clockwise its left is the area it
    // encloses; walked clockwise, the rest of the polygon.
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

  // Ends inside are carried to where the prolonged line leaves the polygon.
  auto carry = [&](const Ymos_Point& end, const Ymos_Point& nb) {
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
  };
  if (in0) W[0] = carry(W[0], W[1]);
  if (inN) W[n - 1] = carry(W[n - 1], W[n - 2]);

  // Crossings of the line with the ring.
  sc::clip::InterTable table;
  sc::yerr::Owned held;
  auto nearestSegment = [&](const Ymos_Point& p) {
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
  };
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
        if (!table.add({-1, 0, 0, i, k, angle, out[j].x, out[j].y}, &held)) return nullptr;
    }
    if (table.count() == before) {
      if (i == 1) {
        if (!table.add({-1, 0, 0, 1, nearestSegment(W[0]), 0.0, W[0].x, W[0].y}, &held))
          return nullptr;
      }
      if (i == n - 1 && n > 2) {
        if (!table.add({-1, 0, 0, i, nearestSegment(W[n - 1]), 0.0, W[n - 1].x, W[n - 1].y}, &held))
          return nullptr;
      }
    }
  }
  if (table.count() < 2) {
    e.fail(kClip, __LINE__, held.release(), u"The polyline is outside of the polygon");
    return nullptr;
  }
  Ymos_Inter* rec = table.t->data;
  const int32_t nr = table.count();
  sc::clip::orderAlongLine(rec, nr, [&](int32_t seg) { return W[seg - 1]; });

  auto near = [&](const Ymos_Point& p, const Ymos_Point& q) {
    return std::fabs(p.x - q.x) <= tol && std::fabs(p.y - q.y) <= tol;
  };
  auto differs = [&](const Ymos_Point& p, const Ymos_Point& q) {
    return std::fabs(p.x - q.x) > tol || std::fabs(p.y - q.y) > tol;
  };
  const Ymos_Inter& A = rec[0];
  const Ymos_Inter& B = rec[nr - 1];
  const int32_t ia = A.seg1, ib = B.seg1;
  const Ymos_Point Ap{A.x, A.y}, Bp{B.x, B.y};
  std::vector<Ymos_Point> cut;
  if (!(ia < ib && near(Ap, W[ia]))) cut.push_back(Ap);
  for (int32_t i = ia; i < ib; ++i) cut.push_back(W[i]);
  if (cut.empty() || !near(Bp, cut.back())) cut.push_back(Bp);
  if (cut.size() < 2) {
    e.fail(kClip, __LINE__, nullptr, u"The polyline is outside of the polygon");
    return nullptr;
  }

  // The ring from the exit back to the entry, counter-clockwise.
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
    if (differs(part[0], cut.back()) && differs(part[0], cut.front())) ring.push_back(part[0]);
  } else if (!part.empty()) {
    for (size_t j = 0; j < part.size(); ++j) {
      if (j == 0 && !differs(part[j], cut.back())) continue;
      if (j + 1 == part.size() && !differs(part[j], cut.front())) continue;
      ring.push_back(part[j]);
    }
  }

  // The piece: arc 0 along the cut, arc 1 back over the ring.
  Yerr_ErrorReport* cause = nullptr;
  sc::geom::RegionPtr out(ymos_RegionInit(&cause));
  if (!out) {
    e.fail(kClip, __LINE__, cause, u"Invalid input");
    return nullptr;
  }
  const int32_t nc = static_cast<int32_t>(cut.size());
  const int32_t nq = static_cast<int32_t>(ring.size());
  out->points = sc::geom::heapArray<Ymos_Point>(static_cast<size_t>(nc + nq));
  out->arcs = sc::geom::heapArray<Ymos_Arc>(2);
  out->polygons = sc::geom::heapArray<Ymos_Polygon>(1);
  if (!out->points || !out->arcs || !out->polygons) return nullptr;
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
  if (!a0.pointIdx || !a1.pointIdx || !a0.points || !a1.points) return nullptr;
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
  if (!poly.arcs || !poly.arcIdx || !poly.dirs) return nullptr;
  poly.arcIdx[0] = 0;
  poly.arcIdx[1] = 1;
  sc::geom::rebuildRegionPointers(out.get());
  sc::yerr::Owned be;
  ymos_PolyBbox(&poly, 1, &be);
  if (be || !poly.bbox) return nullptr;
  out->bbox = yvec_BboxCopy(poly.bbox, &be);
  if (!out->bbox) return nullptr;
  return out.release();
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

    sc::geom::RegionPtr result;
    for (int32_t c = 0; c < cutlines->count; ++c) {
      const Ymos_Polyline& line = cutlines->data[c];
      const int32_t p = line.polygonIndex;
      if (p < 0 || p >= region->npolygons) continue;
      sc::yerr::Owned ce;
      sc::geom::RegionPtr piece(getClipRegion(region, &line, sideNames, tol, &ce));
      sc::geom::RegionPtr part;
      if (piece && !ce) {
        sc::yerr::Owned se, ie;
        sc::geom::RegionPtr polygon(subsetRegion(region, &p, 1, &se));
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
      sc::geom::RegionPtr united(ymos_PolyUnion(result.get(), part.get(), tol, &ue));
      if (united) result = std::move(united);
    }

    if (!whole.empty()) {
      sc::yerr::Owned se;
      sc::geom::RegionPtr polys(
          subsetRegion(region, whole.data(), static_cast<int32_t>(whole.size()), &se));
      if (polys && !result) {
        result = std::move(polys);
      } else if (polys) {
        sc::yerr::Owned ue;
        sc::geom::RegionPtr united(ymos_PolyUnion(result.get(), polys.get(), tol, &ue));
        if (united) result = std::move(united);
      }
    }
    if (!result) return nullptr;

    sc::yerr::Owned oe;
    sc::geom::RegionPtr outline(ymos_DeriveExternalRegion(result.get(), &oe));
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
