// The intersection overlay: the pieces of the plane that both regions cover.
//
// After the shared crossing search (overlay_core.cpp) every arc of b, then
// every arc of a, cut at its crossings, gets on each side the pair of b's
// and a's polygons there.  A side is a result polygon only when both are
// present (getPolidIndex numbers the pairs 0, 1, ... as they appear), so an
// arc with the outside of either region on both sides bounds nothing and is
// left out.  The polygons are then traced pair by pair (pairPolygons), each
// named with the names of both of its polygons.
#include <algorithm>
#include <new>

#include "overlay_internal.hpp"
#include "yerr.hpp"

namespace {

bool hasGeometry(const Ymos_Region* r) { return r && r->npolygons > 0 && r->narcs > 0; }

class Intersection {
 public:
  Intersection(const Ymos_Region* a, const Ymos_Region* b, double tolerance)
      : ov_(a, b, sc::ovl::Matcher::absolute(tolerance)) {}
  Ymos_Region* run(Yerr_ErrorReport** err);

 private:
  // The result id of a side; a pair of real polygons that gets no id means
  // the table could not grow.
  int32_t side(int32_t idB, int32_t idA) {
    int32_t before = pairs_.count;
    int32_t id = getPolidIndex(idB, idA, ov_.b, ov_.a, pairs_.get(), &pairs_.count);
    if (id == -1 && idB != -1 && idA != -1 && pairs_.count == before) failed_ = true;
    return id;
  }
  // Adds an arc unless it bounds no piece of the result.
  bool keep(const Ymos_Arc& arc, bool unique);

  sc::ovl::Overlay ov_;
  sc::ovl::Result res_;
  sc::ovl::PairTable pairs_;
  bool failed_ = false;
};

bool Intersection::keep(const Ymos_Arc& arc, bool unique) {
  // With no result polygon on either side the arc bounds nothing: it only
  // touches the other region from outside.
  if (arc.lpoly == -1 && arc.rpoly == -1) return true;
  return unique ? res_.addUnique(arc) : res_.copy(arc);
}

Ymos_Region* Intersection::run(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const Ymos_Region* a = ov_.a;
  const Ymos_Region* b = ov_.b;
  if (!ov_.flagPolygons()) return nullptr;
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

  if (!res_.begin(ov_, u"ymos_PolyIntersect", e)) return nullptr;
  Ymos_Region* r = res_.get();
  if (!pairs_.allocate() || !res_.reserveArcs(ov_.maxArcs())) return nullptr;

  // b's arcs, then a's.  An uncut arc of a may repeat one of b's (a shared
  // boundary), so a's are added only when not already there; b's arcs and
  // every cut piece of a are new.
  for (int pass = 0; pass < 2; ++pass) {
    const bool ofB = pass == 0;
    const Ymos_Region* src = ofB ? b : a;
    std::vector<int32_t>& flags = ofB ? ov_.arcFlagB : ov_.arcFlagA;
    for (int32_t i = 0; i < src->narcs; ++i) {
      const Ymos_Arc& s = src->arcs[i];
      if (flags[i] < 0) continue;
      if (!ofB && s.npoints < 2) continue;
      auto combine = [&](Ymos_Arc& arc, const sc::ovl::Sides& other) {
        arc.lpoly = ofB ? side(s.lpoly, other.left) : side(other.left, s.lpoly);
        arc.rpoly = ofB ? side(s.rpoly, other.right) : side(other.right, s.rpoly);
      };
      if (flags[i] == 0) {
        std::vector<int32_t> idx = ov_.resultIndexes(ofB, s);
        sc::ovl::Sides other = ov_.uncutSides(ofB, idx, r->points);
        if (other.left == -1 && other.right == -1) continue;
        Ymos_Arc arc = sc::ovl::uncutArc(s, idx);
        combine(arc, other);
        if (!keep(arc, !ofB)) return nullptr;
        continue;
      }
      for (sc::ovl::Piece& piece : ov_.cutArc(ofB, i, r->points)) {
        if (piece.other.left == -1 && piece.other.right == -1) continue;
        Ymos_Arc arc = sc::ovl::pieceArc(piece);
        combine(arc, piece.other);
        if (!keep(arc, true)) return nullptr;
      }
    }
  }
  res_.closeArcs();
  if (failed_ || res_.used == 0 || pairs_.count == 0) return nullptr;

  // Points no arc uses are removed; the others keep their order.
  res_.dropUnusedPoints();
  res_.finishArcs(true);

  sc::ovl::PolygonList polys;
  if (!sc::ovl::pairPolygons(r, pairs_, a, b, polys)) return nullptr;
  sc::yerr::Owned ne;
  r->bbox = ymos_BboxByPoints(nullptr, r->points, r->npoints, &ne);
  makePolygonIdsUnique(r);
  return res_.release();
}

}  // namespace

extern "C" Ymos_Region* ymos_PolyIntersect(const Ymos_Region* a, const Ymos_Region* b,
                                           double tolerance, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!hasGeometry(a) || !hasGeometry(b)) {
    e.fail(u"ymos_PolyIntersect", __LINE__, nullptr, u"Invalid input region(s)");
    return nullptr;
  }
  if (!sc::ovl::boxesOverlap(sc::ovl::regionBox(*a), sc::ovl::regionBox(*b))) return nullptr;
  return sc::yerr::guard(u"ymos_PolyIntersect", e, nullptr, [&]() -> Ymos_Region* {
    Intersection x(a, b, tolerance);
    return x.run(e);
  });
}
