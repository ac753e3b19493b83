// The intersection overlay: the pieces of the plane that both regions cover.
#include <algorithm>
#include <new>

#include "overlay_internal.hpp"
#include "dropped_report.hpp"
#include "yerr.hpp"

namespace {

bool hasGeometry(const Ymos_Region* r) { return r && r->npolygons > 0 && r->narcs > 0; }

class Intersection {
 public:
  Intersection(const Ymos_Region* a, const Ymos_Region* b, double tolerance)
      : ov_(a, b, ovl::Matcher::absolute(tolerance)) {}
  Ymos_Region* run(Yerr_ErrorReport** err);

 private:
  int32_t side(int32_t idB, int32_t idA) {
    int32_t before = pairCount_;
    int32_t id = getPolidIndex(idB, idA, ov_.b, ov_.a, pairs_, &pairCount_);
    if (id == -1 && idB != -1 && idA != -1 && pairCount_ == before) failed_ = true;
    return id;
  }
  // Adds an arc unless it bounds no piece of the result.
  bool keep(Ymos_Arc& arc, bool unique);
  bool flagPolygons();

  ovl::Overlay ov_;
  Ymos_Region* r_ = nullptr;
  Ymos_PolidPtr* pairs_ = nullptr;
  int32_t pairCount_ = 0;
  bool failed_ = false;
  int32_t used_ = 0;  // arcs written; narcs holds the slots while building
};

bool Intersection::flagPolygons() {
  const Ymos_Region* a = ov_.a;
  const Ymos_Region* b = ov_.b;
  const Yvec_Bbox boxA = ovl::regionBox(*a), boxB = ovl::regionBox(*b);
  std::vector<Yvec_Bbox> pa(a->npolygons), pb(b->npolygons);
  for (int32_t i = 0; i < a->npolygons; ++i) pa[i] = ovl::polygonBox(a->polygons[i]);
  for (int32_t j = 0; j < b->npolygons; ++j) pb[j] = ovl::polygonBox(b->polygons[j]);
  std::fill(ov_.polyFlagA.begin(), ov_.polyFlagA.end(), 1);
  bool any = false;
  for (int32_t j = 0; j < b->npolygons; ++j) {
    ov_.polyFlagB[j] = -1;
    if (!ovl::boxesOverlap(pb[j], boxA)) continue;
    for (int32_t i = 0; i < a->npolygons; ++i) {
      if (ovl::boxesOverlap(pa[i], pb[j])) {
        ov_.polyFlagB[j] = ov_.polyFlagA[i] = 0;
        any = true;
        break;
      }
    }
  }
  for (int32_t i = 0; i < a->npolygons; ++i) {
    if (ov_.polyFlagA[i] != 1) continue;
    ov_.polyFlagA[i] = -1;
    if (!ovl::boxesOverlap(pa[i], boxB)) continue;
    for (int32_t j = 0; j < b->npolygons; ++j) {
      if (ovl::boxesOverlap(pa[i], pb[j])) {
        ov_.polyFlagA[i] = 0;
        any = true;
        break;
      }
    }
  }
  return any;
}

bool Intersection::keep(Ymos_Arc& arc, bool unique) {
  // With no result polygon on either side the arc bounds nothing: it only
  // touches the other region from outside.
  if (arc.lpoly == -1 && arc.rpoly == -1) return true;
  if (!unique) {
    if (!copyArc(&arc, &r_->arcs[used_])) return false;
    ++used_;
    return true;
  }
  int32_t added = addUniqueArc(&arc, r_, used_);
  if (added < 0) return false;
  if (added > 0) ++used_;
  return true;
}

Ymos_Region* Intersection::run(Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  const Ymos_Region* a = ov_.a;
  const Ymos_Region* b = ov_.b;
  if (!flagPolygons()) return nullptr;
  // Only the arcs of polygons that take part are overlaid.
  std::fill(ov_.arcFlagA.begin(), ov_.arcFlagA.end(), -1);
  std::fill(ov_.arcFlagB.begin(), ov_.arcFlagB.end(), -1);
  auto flagArcs = [](const Ymos_Region* r, const std::vector<int32_t>& pf,
                     std::vector<int32_t>& af) {
    for (int32_t p = 0; p < r->npolygons; ++p) {
      if (pf[p] < 0) continue;
      for (int32_t k = 0; k < r->polygons[p].narcs; ++k) {
        int32_t ai = r->polygons[p].arcIdx[k];
        if (ai >= 0 && ai < r->narcs) af[ai] = 0;
      }
    }
  };
  flagArcs(a, ov_.polyFlagA, ov_.arcFlagA);
  flagArcs(b, ov_.polyFlagB, ov_.arcFlagB);

  ov_.findCrossings();
  ov_.removeDuplicates();

  Yerr_ErrorReport* cause = nullptr;
  geom::RegionPtr result(ymos_RegionInit(&cause));
  if (!result) {
    e.fail(u"ymos_PolyIntersect", __LINE__, cause, u"Cannot initialize the new region");
    return nullptr;
  }
  r_ = result.get();
  if (!ov_.buildPoints(r_)) return nullptr;

  struct PairsFreer {
    Ymos_PolidPtr*& p;
    ~PairsFreer() { polidPtrFree(p); }
  } freePairs{pairs_};
  pairs_ = static_cast<Ymos_PolidPtr*>(ymsc_HeapCalloc(1, sizeof(Ymos_PolidPtr)));
  if (!pairs_) return nullptr;

  r_->arcs = geom::heapArray<Ymos_Arc>(static_cast<size_t>(ov_.maxArcs()));
  if (!r_->arcs) return nullptr;
  r_->narcs = ov_.maxArcs();
  used_ = 0;

  for (int pass = 0; pass < 2; ++pass) {
    const bool ofB = pass == 0;
    const Ymos_Region* src = ofB ? b : a;
    std::vector<int32_t>& flags = ofB ? ov_.arcFlagB : ov_.arcFlagA;
    for (int32_t i = 0; i < src->narcs; ++i) {
      const Ymos_Arc& s = src->arcs[i];
      if (flags[i] < 0) continue;
      if (!ofB && s.npoints < 2) continue;
      auto combine = [&](Ymos_Arc& arc, const ovl::Sides& other) {
        arc.lpoly = ofB ? side(s.lpoly, other.left) : side(other.left, s.lpoly);
        arc.rpoly = ofB ? side(s.rpoly, other.right) : side(other.right, s.rpoly);
      };
      if (flags[i] == 0) {
        ovl::Sides other = ov_.uncutSides(ofB, i, r_->points);
        if (other.left == -1 && other.right == -1) continue;
        std::vector<int32_t> idx = ov_.resultIndexes(ofB, s);
        Ymos_Arc arc = s;
        arc.points = nullptr;
        arc.pointIdx = idx.data();
        arc.fnode = idx.front();
        arc.tnode = idx.back();
        arc.id = 1;
        combine(arc, other);
        if (!keep(arc, !ofB)) return nullptr;
        continue;
      }
      for (ovl::Piece& piece : ov_.cutArc(ofB, i, r_->points)) {
        if (piece.other.left == -1 && piece.other.right == -1) continue;
        Ymos_Arc arc{};
        arc.id = 2;
        arc.npoints = static_cast<int32_t>(piece.idx.size());
        arc.pointIdx = piece.idx.data();
        arc.fnode = piece.idx.front();
        arc.tnode = piece.idx.back();
        combine(arc, piece.other);
        if (!keep(arc, true)) return nullptr;
      }
    }
  }
  r_->narcs = used_;
  if (failed_ || used_ == 0 || pairCount_ == 0) return nullptr;

  // Points no arc uses are removed; the others keep their order.
  std::vector<int32_t> renum(r_->npoints, -1);
  for (int32_t k = 0; k < used_; ++k)
    for (int32_t q = 0; q < r_->arcs[k].npoints; ++q) renum[r_->arcs[k].pointIdx[q]] = 0;
  int32_t np = 0;
  for (int32_t i = 0; i < r_->npoints; ++i)
    if (renum[i] == 0) {
      r_->points[np] = r_->points[i];
      renum[i] = np++;
    }
  r_->npoints = np;
  geom::heapResize(r_->points, static_cast<size_t>(np));
  geom::heapResize(r_->arcs, static_cast<size_t>(used_));
  for (int32_t k = 0; k < used_; ++k) {
    Ymos_Arc& arc = r_->arcs[k];
    for (int32_t q = 0; q < arc.npoints; ++q) arc.pointIdx[q] = renum[arc.pointIdx[q]];
    arc.fnode = arc.pointIdx[0];
    arc.tnode = arc.pointIdx[arc.npoints - 1];
    geom::rebuildArcPoints(arc, r_->points, r_->npoints);
    if (arc.id > 1) ymos_ArcLength(&arc, 1);
    arc.id = k;
  }

  ovl::PolygonList polys;
  ovl::RingBuilder rings(r_);
  for (int32_t k = 0; k < pairCount_; ++k) {
    const Ymos_Polid rec = pairs_->data[k];
    size_t first = polys.items.size();
    if (!rings.rebuild(rec.id, polys)) return nullptr;
    for (size_t q = first; q < polys.items.size(); ++q) {
      Ymos_Polygon& poly = polys.items[q];
      geom::DroppedReport ne;
      if (rec.indexB >= 0)
        poly.names = ymos_NamesMerge(poly.names, b->polygons[rec.indexB].names, &ne);
      if (rec.indexA >= 0)
        poly.names = ymos_NamesMerge(poly.names, a->polygons[rec.indexA].names, &ne);
    }
  }
  if (polys.items.empty()) return nullptr;
  if (!polys.release(&r_->polygons, &r_->npolygons)) return nullptr;
  geom::rebuildRegionPointers(r_);

  geom::DroppedReport ne;
  r_->names = ymos_NamesMerge(ystr_StringListCopy(b->names), a->names, &ne);
  r_->bbox = ymos_BboxByPoints(nullptr, r_->points, r_->npoints, &ne);
  makePolygonIdsUnique(r_);
  return result.release();
}

}  // namespace

extern "C" Ymos_Region* ymos_PolyIntersect(const Ymos_Region* a, const Ymos_Region* b,
                                           double tolerance, Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  if (!hasGeometry(a) || !hasGeometry(b)) {
    e.fail(u"ymos_PolyIntersect", __LINE__, nullptr, u"Invalid input region(s)");
    return nullptr;
  }
  if (!ovl::boxesOverlap(ovl::regionBox(*a), ovl::regionBox(*b))) return nullptr;
  try {
    Intersection x(a, b, tolerance);
    return x.run(e);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
