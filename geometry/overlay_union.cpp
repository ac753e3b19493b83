// The union overlay: every piece of the plane that either region covers,
// named with the images of the polygons that cover it.
#include <algorithm>
#include <new>

#include "overlay_internal.hpp"
#include "dropped_report.hpp"
#include "yerr.hpp"

namespace {

bool hasGeometry(const Ymos_Region* r) { return r && r->npolygons > 0 && r->narcs > 0; }

int32_t maxPolygonId(const Ymos_Region* r) {
  int32_t m = -1;
  for (int32_t i = 0; i < r->npolygons; ++i) m = std::max(m, r->polygons[i].id);
  return m;
}

// Polygon flags of step 1: 0 for polygons whose box meets a polygon box of
// the other region (inside the other's region box), -1 for the rest.  True
// when some polygon takes part.
bool flagPolygons(ovl::Overlay& ov) {
  const Ymos_Region* a = ov.a;
  const Ymos_Region* b = ov.b;
  const Yvec_Bbox boxA = ovl::regionBox(*a), boxB = ovl::regionBox(*b);
  std::vector<Yvec_Bbox> pa(a->npolygons), pb(b->npolygons);
  for (int32_t i = 0; i < a->npolygons; ++i) pa[i] = ovl::polygonBox(a->polygons[i]);
  for (int32_t j = 0; j < b->npolygons; ++j) pb[j] = ovl::polygonBox(b->polygons[j]);
  std::fill(ov.polyFlagA.begin(), ov.polyFlagA.end(), 1);
  bool any = false;
  for (int32_t j = 0; j < b->npolygons; ++j) {
    ov.polyFlagB[j] = -1;
    if (!ovl::boxesOverlap(pb[j], boxA)) continue;
    for (int32_t i = 0; i < a->npolygons; ++i) {
      if (ovl::boxesOverlap(pa[i], pb[j])) {
        ov.polyFlagB[j] = 0;
        ov.polyFlagA[i] = 0;
        any = true;
        break;
      }
    }
  }
  for (int32_t i = 0; i < a->npolygons; ++i) {
    if (ov.polyFlagA[i] != 1) continue;
    ov.polyFlagA[i] = -1;
    if (!ovl::boxesOverlap(pa[i], boxB)) continue;
    for (int32_t j = 0; j < b->npolygons; ++j) {
      if (ovl::boxesOverlap(pa[i], pb[j])) {
        ov.polyFlagA[i] = 0;
        any = true;
        break;
      }
    }
  }
  return any;
}

// Arc flags: -1 for the arcs of polygons left out, 0 for the others.
void flagArcs(const Ymos_Region* r, const std::vector<int32_t>& polyFlags,
              std::vector<int32_t>& arcFlags) {
  std::fill(arcFlags.begin(), arcFlags.end(), 0);
  for (int32_t p = 0; p < r->npolygons; ++p) {
    if (polyFlags[p] >= 0) continue;
    const Ymos_Polygon& poly = r->polygons[p];
    for (int32_t k = 0; k < poly.narcs; ++k)
      if (poly.arcIdx[k] >= 0 && poly.arcIdx[k] < r->narcs) arcFlags[poly.arcIdx[k]] = -1;
  }
}

Ymos_Region* merged(const Ymos_Region* b, const Ymos_Region* a) {
  geom::DroppedReport e;
  return ymos_RegionMerge(b, a, &e);
}

class Union {
 public:
  Union(const Ymos_Region* a, const Ymos_Region* b, double tolerance)
      : ov_(a, b, ovl::Matcher::forUnion(tolerance)) {}

  // Null when nothing results or an allocation failed; *merge when the
  // regions do not meet and should be merged instead.
  Ymos_Region* run(bool* merge, Yerr_ErrorReport** err);

 private:
  int32_t side(int32_t idB, int32_t idA) {
    return getPolidIndexOffset(idB, idA, offset_, base_, ov_.b, ov_.a, pairs_, &pairCount_,
                               start_, &failed_);
  }
  bool copyUncut();
  bool addArc(const Ymos_Arc& arc);
  bool cutArcs(bool ofB, int32_t i);

  ovl::Overlay ov_;
  Ymos_Region* r_ = nullptr;
  Ymos_PolidPtr* pairs_ = nullptr;
  int32_t pairCount_ = 0;
  int32_t start_ = 0;
  int32_t offset_ = 0, base_ = 0;
  bool failed_ = false;
  int32_t used_ = 0;  // arcs written; narcs holds the slots while building
};

bool Union::addArc(const Ymos_Arc& arc) {
  int32_t added = addUniqueArc(&arc, r_, used_);
  if (added < 0) return false;
  if (added > 0) ++used_;
  return true;
}

// The pieces of a cut arc, each with the combined sides.
bool Union::cutArcs(bool ofB, int32_t i) {
  const Ymos_Arc& src = ofB ? ov_.b->arcs[i] : ov_.a->arcs[i];
  for (ovl::Piece& piece : ov_.cutArc(ofB, i, r_->points)) {
    Ymos_Arc arc{};
    arc.id = 2;
    arc.npoints = static_cast<int32_t>(piece.idx.size());
    arc.pointIdx = piece.idx.data();
    arc.fnode = piece.idx.front();
    arc.tnode = piece.idx.back();
    if (ofB) {
      arc.lpoly = side(src.lpoly, piece.other.left);
      arc.rpoly = side(src.rpoly, piece.other.right);
    } else {
      arc.lpoly = side(piece.other.left, src.lpoly);
      arc.rpoly = side(piece.other.right, src.rpoly);
    }
    if (!addArc(arc)) return false;
  }
  return true;
}

Ymos_Region* Union::run(bool* merge, Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  *merge = false;
  const Ymos_Region* a = ov_.a;
  const Ymos_Region* b = ov_.b;
  if (!flagPolygons(ov_)) {
    *merge = true;
    return nullptr;
  }
  offset_ = 1 + std::max(0, maxPolygonId(b));
  base_ = 1 + std::max(0, maxPolygonId(a));
  flagArcs(a, ov_.polyFlagA, ov_.arcFlagA);
  flagArcs(b, ov_.polyFlagB, ov_.arcFlagB);

  ov_.findCrossings();
  ov_.removeDuplicates();

  Yerr_ErrorReport* cause = nullptr;
  geom::RegionPtr result(ymos_RegionInit(&cause));
  if (!result) {
    e.fail(u"ymos_PolyUnion", __LINE__, cause, u"Cannot initialize the new region");
    return nullptr;
  }
  r_ = result.get();
  if (!ov_.buildPoints(r_)) return nullptr;

  // The pair table: one record per polygon taking part, b's then a's.
  struct PairsFreer {
    Ymos_PolidPtr*& p;
    ~PairsFreer() { polidPtrFree(p); }
  } freePairs{pairs_};
  pairs_ = static_cast<Ymos_PolidPtr*>(ymsc_HeapCalloc(1, sizeof(Ymos_PolidPtr)));
  if (!pairs_) return nullptr;
  auto addPair = [&](const Ymos_Polid& rec) {
    for (int32_t k = 0; k < pairCount_; ++k) {
      const Ymos_Polid& o = pairs_->data[k];
      if (o.id == rec.id && o.idB == rec.idB && o.idA == rec.idA) return true;
    }
    geom::DroppedReport pe;
    polidPtrCreate(pairCount_ + 1, pairs_, &pe);
    if (pe) return false;
    pairs_->data[pairCount_++] = rec;
    return true;
  };
  for (int32_t j = 0; j < b->npolygons; ++j)
    if (ov_.polyFlagB[j] == 0 &&
        !addPair({b->polygons[j].id, b->polygons[j].id, -1, j, -1}))
      return nullptr;
  for (int32_t i = 0; i < a->npolygons; ++i)
    if (ov_.polyFlagA[i] == 0 &&
        !addPair({a->polygons[i].id + offset_, -1, a->polygons[i].id + offset_, -1, i}))
      return nullptr;
  start_ = pairCount_;

  r_->arcs = geom::heapArray<Ymos_Arc>(static_cast<size_t>(ov_.maxArcs()));
  if (!r_->arcs) return nullptr;
  r_->narcs = ov_.maxArcs();
  used_ = 0;

  // Arcs of b, then arcs of a.
  for (int32_t i = 0; i < b->narcs; ++i) {
    const Ymos_Arc& src = b->arcs[i];
    int32_t& flag = ov_.arcFlagB[i];
    if (flag > 0) {
      if (!cutArcs(true, i)) return nullptr;
      continue;
    }
    Ymos_Arc& dst = r_->arcs[used_];
    if (!copyArc(&src, &dst)) return nullptr;
    if (flag < 0) {
      dst.id = 0;
      flag = used_;
    } else {
      ovl::Sides s = ov_.uncutSides(true, i, r_->points);
      dst.lpoly = side(src.lpoly, s.left);
      dst.rpoly = side(src.rpoly, s.right);
      dst.id = 1;
    }
    ++used_;
  }
  for (int32_t i = 0; i < a->narcs; ++i) {
    const Ymos_Arc& src = a->arcs[i];
    int32_t& flag = ov_.arcFlagA[i];
    if (flag > 0) {
      if (!cutArcs(false, i)) return nullptr;
      continue;
    }
    std::vector<int32_t> idx = ov_.resultIndexes(false, src);
    Ymos_Arc arc = src;
    arc.points = nullptr;
    arc.pointIdx = idx.data();
    arc.fnode = idx.front();
    arc.tnode = idx.back();
    if (flag < 0) {
      // a's polygons left out keep their ids moved by the offset, and so do
      // their arcs' sides.
      if (arc.lpoly != -1) arc.lpoly += offset_;
      if (arc.rpoly != -1) arc.rpoly += offset_;
      arc.id = 0;
      if (!copyArc(&arc, &r_->arcs[used_])) return nullptr;
      flag = used_++;
    } else {
      ovl::Sides s = ov_.uncutSides(false, i, r_->points);
      arc.lpoly = side(s.left, src.lpoly);
      arc.rpoly = side(s.right, src.rpoly);
      arc.id = 1;
      if (!addArc(arc)) return nullptr;
    }
  }
  r_->narcs = used_;
  if (failed_) return nullptr;

  // Arc bookkeeping.
  if (used_ > 0) geom::heapResize(r_->arcs, static_cast<size_t>(used_));
  for (int32_t k = 0; k < used_; ++k) {
    Ymos_Arc& arc = r_->arcs[k];
    geom::rebuildArcPoints(arc, r_->points, r_->npoints);
    if (arc.id > 1) ymos_ArcLength(&arc, 1);
    arc.id = k;
  }

  // Polygons left out, redirected to the copies of their arcs.
  ovl::PolygonList polys;
  auto copyLeftOut = [&](const Ymos_Region* src, const std::vector<int32_t>& pflags,
                         const std::vector<int32_t>& aflags, int32_t shift) {
    for (int32_t p = 0; p < src->npolygons; ++p) {
      if (pflags[p] >= 0) continue;
      polys.items.push_back(Ymos_Polygon{});
      Ymos_Polygon& dst = polys.items.back();
      if (!ymos_PolygonCopy(&src->polygons[p], &dst)) return false;
      dst.id += shift;
      for (int32_t k = 0; k < dst.narcs; ++k) {
        int32_t ai = dst.arcIdx[k];
        dst.arcIdx[k] = (ai >= 0 && ai < src->narcs) ? aflags[ai] : -1;
        dst.arcs[k] = dst.arcIdx[k] >= 0 ? &r_->arcs[dst.arcIdx[k]] : nullptr;
      }
    }
    return true;
  };
  if (!copyLeftOut(b, ov_.polyFlagB, ov_.arcFlagB, 0)) return nullptr;
  if (!copyLeftOut(a, ov_.polyFlagA, ov_.arcFlagA, offset_)) return nullptr;

  // Polygons of the covered area, one id at a time in pair-table order.
  {
    Ymos_Polygon* tmp = nullptr;
    int32_t ntmp = 0;
    ovl::RingBuilder rings(r_, &polys.items);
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
    if (!polys.release(&tmp, &ntmp)) return nullptr;
    r_->polygons = tmp;
    r_->npolygons = ntmp;
  }
  geom::rebuildRegionPointers(r_);

  geom::DroppedReport ne;
  r_->names = ymos_NamesMerge(ystr_StringListCopy(b->names), a->names, &ne);
  Yvec_Bbox boxA = ovl::regionBox(*a), boxB = ovl::regionBox(*b);
  r_->bbox = yvec_BboxUnionBbox(&boxB, &boxA, &ne);
  makePolygonIdsUnique(r_);
  return result.release();
}

}  // namespace

extern "C" Ymos_Region* ymos_PolyUnion(const Ymos_Region* a, const Ymos_Region* b,
                                       double tolerance, Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  geom::DroppedReport dropped;
  if (!hasGeometry(b)) return a ? ymos_RegionCopy(a, &dropped) : nullptr;
  if (!hasGeometry(a)) return ymos_RegionCopy(b, &dropped);
  if (!ovl::boxesOverlap(ovl::regionBox(*a), ovl::regionBox(*b))) return merged(b, a);
  try {
    Union u(a, b, tolerance);
    bool merge = false;
    Ymos_Region* r = u.run(&merge, e);
    if (merge) return merged(b, a);
    return r;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
