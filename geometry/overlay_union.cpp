// The union overlay: every piece of the plane that either region covers,
// named with the images of the polygons that cover it.
#include <algorithm>
#include <new>

#include "overlay_internal.hpp"
#include "yerr.hpp"

namespace {

bool hasGeometry(const Ymos_Region* r) { return r && r->npolygons > 0 && r->narcs > 0; }

int32_t maxPolygonId(const Ymos_Region* r) {
  int32_t m = -1;
  for (int32_t i = 0; i < r->npolygons; ++i) m = std::max(m, r->polygons[i].id);
  return m;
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
  sc::yerr::Owned e;
  return ymos_RegionMerge(b, a, &e);
}

// One union of a over b.  The result's arcs are b's then a's, the arcs of
// polygons that meet the other region cut at the crossings and every piece
// given the polygons of both regions on its sides; the polygons left out
// (whose box meets nothing of the other region) are copied as they are.
//
// Polygon ids: b's keep theirs, a's are moved past b's by offset_, and a
// piece covered by both gets offset_ + base_ + k for its k-th pair in the
// pair table, so that the three kinds never collide.
class Union {
 public:
  Union(const Ymos_Region* a, const Ymos_Region* b, double tolerance)
      : ov_(a, b, sc::ovl::Matcher::forUnion(tolerance)) {}

  // Null when nothing results or an allocation failed; *merge when the
  // regions do not meet and should be merged instead.
  Ymos_Region* run(bool* merge, Yerr_ErrorReport** err);

 private:
  int32_t side(int32_t idB, int32_t idA) {
    return getPolidIndexOffset(idB, idA, offset_, base_, ov_.b, ov_.a, pairs_.get(), &pairs_.count,
                               start_, &failed_);
  }
  void numberSides();
  bool pairTable();
  bool addPair(const Ymos_Polid& rec);
  bool arcsOfB();
  bool arcsOfA();
  bool cutArcs(bool ofB, int32_t i);
  bool copyLeftOut(const Ymos_Region* src, const std::vector<int32_t>& pflags,
                   const std::vector<int32_t>& aflags, int32_t shift, sc::ovl::PolygonList& polys);

  sc::ovl::Overlay ov_;
  sc::ovl::Result res_;
  sc::ovl::PairTable pairs_;
  int32_t start_ = 0;
  int32_t offset_ = 0, base_ = 0;
  bool failed_ = false;
};

// The id offsets, and the arcs of the polygons left out flagged -1.
void Union::numberSides() {
  offset_ = 1 + std::max(0, maxPolygonId(ov_.b));
  base_ = 1 + std::max(0, maxPolygonId(ov_.a));
  flagArcs(ov_.a, ov_.polyFlagA, ov_.arcFlagA);
  flagArcs(ov_.b, ov_.polyFlagB, ov_.arcFlagB);
}

bool Union::addPair(const Ymos_Polid& rec) {
  for (int32_t k = 0; k < pairs_.count; ++k) {
    const Ymos_Polid& o = pairs_.get()->data[k];
    if (o.id == rec.id && o.idB == rec.idB && o.idA == rec.idA) return true;
  }
  sc::yerr::Owned pe;
  polidPtrCreate(pairs_.count + 1, pairs_.get(), &pe);
  if (pe) return false;
  pairs_.get()->data[pairs_.count++] = rec;
  return true;
}

// The pair table: one record per polygon taking part, b's then a's; the
// pairs of pieces covered by both are appended from start_ on while the arcs
// are written.
bool Union::pairTable() {
  const Ymos_Region* a = ov_.a;
  const Ymos_Region* b = ov_.b;
  if (!pairs_.allocate()) return false;
  for (int32_t j = 0; j < b->npolygons; ++j)
    if (ov_.polyFlagB[j] == 0 && !addPair({b->polygons[j].id, b->polygons[j].id, -1, j, -1}))
      return false;
  for (int32_t i = 0; i < a->npolygons; ++i)
    if (ov_.polyFlagA[i] == 0 &&
        !addPair({a->polygons[i].id + offset_, -1, a->polygons[i].id + offset_, -1, i}))
      return false;
  start_ = pairs_.count;
  return true;
}

// The pieces of a cut arc, each with the combined sides.
bool Union::cutArcs(bool ofB, int32_t i) {
  const Ymos_Arc& src = ofB ? ov_.b->arcs[i] : ov_.a->arcs[i];
  for (sc::ovl::Piece& piece : ov_.cutArc(ofB, i, res_.get()->points)) {
    Ymos_Arc arc = sc::ovl::pieceArc(piece);
    if (ofB) {
      arc.lpoly = side(src.lpoly, piece.other.left);
      arc.rpoly = side(src.rpoly, piece.other.right);
    } else {
      arc.lpoly = side(piece.other.left, src.lpoly);
      arc.rpoly = side(piece.other.right, src.rpoly);
    }
    if (!res_.addUnique(arc)) return false;
  }
  return true;
}

// b's arcs: cut ones in pieces, uncut ones copied with the sides they get
// from a, those of polygons left out copied as they are (id 0, their flag
// turned into the index of the copy, for copyLeftOut).
bool Union::arcsOfB() {
  const Ymos_Region* b = ov_.b;
  Ymos_Region* r = res_.get();
  for (int32_t i = 0; i < b->narcs; ++i) {
    const Ymos_Arc& src = b->arcs[i];
    int32_t& flag = ov_.arcFlagB[i];
    if (flag > 0) {
      if (!cutArcs(true, i)) return false;
      continue;
    }
    if (!res_.copy(src)) return false;
    Ymos_Arc& dst = r->arcs[res_.used - 1];
    if (flag < 0) {
      dst.id = 0;
      flag = res_.used - 1;
    } else {
      sc::ovl::Sides s = ov_.uncutSides(true, ov_.resultIndexes(true, src), r->points);
      dst.lpoly = side(src.lpoly, s.left);
      dst.rpoly = side(src.rpoly, s.right);
      dst.id = 1;
    }
  }
  return true;
}

// a's arcs, likewise; an uncut arc of a that repeats one of b's is written
// once (addUnique), which is where shared boundaries merge.
bool Union::arcsOfA() {
  const Ymos_Region* a = ov_.a;
  Ymos_Region* r = res_.get();
  for (int32_t i = 0; i < a->narcs; ++i) {
    const Ymos_Arc& src = a->arcs[i];
    int32_t& flag = ov_.arcFlagA[i];
    if (flag > 0) {
      if (!cutArcs(false, i)) return false;
      continue;
    }
    std::vector<int32_t> idx = ov_.resultIndexes(false, src);
    Ymos_Arc arc = sc::ovl::uncutArc(src, idx);
    if (flag < 0) {
      // a's polygons left out keep their ids moved by the offset, and so do
      // their arcs' sides.
      if (arc.lpoly != -1) arc.lpoly += offset_;
      if (arc.rpoly != -1) arc.rpoly += offset_;
      arc.id = 0;
      if (!res_.copy(arc)) return false;
      flag = res_.used - 1;
    } else {
      sc::ovl::Sides s = ov_.uncutSides(false, idx, r->points);
      arc.lpoly = side(s.left, src.lpoly);
      arc.rpoly = side(s.right, src.rpoly);
      if (!res_.addUnique(arc)) return false;
    }
  }
  return true;
}

// Polygons left out, redirected to the copies of their arcs.
bool Union::copyLeftOut(const Ymos_Region* src, const std::vector<int32_t>& pflags,
                        const std::vector<int32_t>& aflags, int32_t shift,
                        sc::ovl::PolygonList& polys) {
  Ymos_Region* r = res_.get();
  for (int32_t p = 0; p < src->npolygons; ++p) {
    if (pflags[p] >= 0) continue;
    polys.items.push_back(Ymos_Polygon{});
    Ymos_Polygon& dst = polys.items.back();
    if (!ymos_PolygonCopy(&src->polygons[p], &dst)) return false;
    dst.id += shift;
    for (int32_t k = 0; k < dst.narcs; ++k) {
      int32_t ai = dst.arcIdx[k];
      dst.arcIdx[k] = (ai >= 0 && ai < src->narcs) ? aflags[ai] : -1;
      dst.arcs[k] = dst.arcIdx[k] >= 0 ? &r->arcs[dst.arcIdx[k]] : nullptr;
    }
  }
  return true;
}

Ymos_Region* Union::run(bool* merge, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  *merge = false;
  if (!ov_.flagPolygons()) {
    *merge = true;
    return nullptr;
  }
  numberSides();
  if (!res_.begin(ov_, u"ymos_PolyUnion", e)) return nullptr;
  if (!pairTable()) return nullptr;
  if (!res_.reserveArcs(ov_.maxArcs())) return nullptr;
  if (!arcsOfB() || !arcsOfA()) return nullptr;
  res_.closeArcs();
  if (failed_) return nullptr;
  res_.finishArcs(true);

  sc::ovl::PolygonList polys;
  if (!copyLeftOut(ov_.b, ov_.polyFlagB, ov_.arcFlagB, 0, polys)) return nullptr;
  if (!copyLeftOut(ov_.a, ov_.polyFlagA, ov_.arcFlagA, offset_, polys)) return nullptr;
  // Polygons of the covered area, one id at a time in pair-table order.
  Ymos_Region* r = res_.get();
  if (!sc::ovl::pairPolygons(r, pairs_, ov_.a, ov_.b, polys)) return nullptr;
  sc::yerr::Owned ne;
  Yvec_Bbox boxA = sc::ovl::regionBox(*ov_.a), boxB = sc::ovl::regionBox(*ov_.b);
  r->bbox = yvec_BboxUnionBbox(&boxB, &boxA, &ne);
  makePolygonIdsUnique(r);
  return res_.release();
}

}  // namespace

extern "C" Ymos_Region* ymos_PolyUnion(const Ymos_Region* a, const Ymos_Region* b, double tolerance,
                                       Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::Owned dropped;
  if (!hasGeometry(b)) return a ? ymos_RegionCopy(a, &dropped) : nullptr;
  if (!hasGeometry(a)) return ymos_RegionCopy(b, &dropped);
  if (!sc::ovl::boxesOverlap(sc::ovl::regionBox(*a), sc::ovl::regionBox(*b))) return merged(b, a);
  return sc::yerr::guard(u"ymos_PolyUnion", e, nullptr, [&]() -> Ymos_Region* {
    Union u(a, b, tolerance);
    bool merge = false;
    Ymos_Region* r = u.run(&merge, e);
    if (merge) return merged(b, a);
    return r;
  });
}
