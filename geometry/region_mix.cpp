// The region mix: the outline of the union of two regions, for growing a
// line buffer shape by shape.
#include <algorithm>
#include <new>
#include <vector>

#include "buffer_internal.hpp"
#include "overlay_internal.hpp"
#include "yerr.hpp"
#include "ymos_predicates.h"

namespace {

// run takes the arcs of b, then those of a, into res_, and buildPolygons then traces rings from
// them. The two steps share one side code: 0 where either region covers that side of an arc, -1
// where neither does. An arc therefore bounds the result only when its two sides differ.
class Mix {
 public:
  Mix(const Ymos_Region* a, const Ymos_Region* b, double tolerance)
      : ov_(a, b, ovl::Matcher::absolute(tolerance)) {}
  Ymos_Region* run(Yerr_ErrorReport** err);

 private:
  // The new sides of an arc or piece from its own sides and the other
  // region's polygons beside it; false when it lies inside the other region.
  static bool newSides(const Ymos_Arc& own, const ovl::Sides& other, int32_t* l, int32_t* r) {
    // Only an arc covered by the other region on both sides is dropped here. With own sides 0 and
    // -1 and the other region on the right alone, both results are 0, so the callers must still
    // compare l with r.
    if (other.left != -1 && other.right != -1) return false;
    *l = (other.left == -1 && own.lpoly == -1) ? -1 : 0;
    *r = (other.right == -1 && own.rpoly == -1) ? -1 : 0;
    return true;
  }
  bool takeArcs(bool ofB);
  bool buildPolygons();

  ovl::Overlay ov_;
  ovl::Result res_;
};

bool Mix::takeArcs(bool ofB) {
  const Ymos_Region* src = ofB ? ov_.b : ov_.a;
  const std::vector<int32_t>& flags = ofB ? ov_.arcFlagB : ov_.arcFlagA;
  const Ymos_Point* pts = res_.get()->points;
  for (int32_t i = 0; i < src->narcs; ++i) {
    const Ymos_Arc& own = src->arcs[i];
    if (own.npoints < 2) continue;
    if (flags[i] == 0) {
      int32_t l, r;
      if (!newSides(own, ov_.uncutSides(ofB, i, pts), &l, &r)) continue;
      std::vector<int32_t> idx = ov_.resultIndexes(ofB, own);
      Ymos_Arc arc = ovl::uncutArc(own, idx);
      arc.lpoly = l;
      arc.rpoly = r;
      // An uncut arc of b is copied even when both its sides come out equal; buildPolygons passes
      // over it later. An arc of a has to separate covered from uncovered ground and goes through
      // addUnique, which is why b is taken first.
      if (ofB) {
        if (!res_.copy(arc)) return false;
      } else if (l != r && !res_.addUnique(arc)) {
        return false;
      }
      continue;
    }
    for (ovl::Piece& piece : ov_.cutArc(ofB, i, pts)) {
      int32_t l, r;
      if (!newSides(own, piece.other, &l, &r) || l == r) continue;
      Ymos_Arc arc = ovl::pieceArc(piece);
      arc.lpoly = l;
      arc.rpoly = r;
      if (!res_.addUnique(arc)) return false;
    }
  }
  return true;
}

bool Mix::buildPolygons() {
  Ymos_Region* r_ = res_.get();
  const Ymos_Arc* arcs = r_->arcs;
  const int32_t n = r_->narcs;
  std::vector<char> inRing(static_cast<size_t>(n), 0);
  ovl::PolygonList rings;
  for (int32_t s = 0; s < n; ++s) {
    if (inRing[s] || arcs[s].lpoly == arcs[s].rpoly) continue;
    inRing[s] = 1;
    // The walk keeps the covered side on its left, going backward when that side is the arc's
    // right. Outer rings thus get a positive area and holes a negative one.
    const bool fwd = arcs[s].lpoly == 0;
    const int32_t start = fwd ? arcs[s].fnode : arcs[s].tnode;
    int32_t open = fwd ? arcs[s].tnode : arcs[s].fnode;
    std::vector<int32_t> ringArcs{s}, dirs{fwd ? 0 : 1};
    // Each pass goes on from the arc just added, so one pass can add several, but an arc listed
    // earlier waits for the next pass. With arcs 1-2, 3-1 and 2-3 starting at the first, pass one
    // adds 2-3 and pass two adds 3-1. A pass that adds nothing ends the search.
    while (open != start) {
      bool added = false;
      for (int32_t j = 0; j < n && open != start; ++j) {
        if (inRing[j] || arcs[j].lpoly == arcs[j].rpoly) continue;
        if (arcs[j].fnode == open && arcs[j].lpoly == 0) {
          dirs.push_back(0);
          open = arcs[j].tnode;
        } else if (arcs[j].tnode == open && arcs[j].rpoly == 0) {
          dirs.push_back(1);
          open = arcs[j].fnode;
        } else {
          continue;
        }
        inRing[j] = 1;
        ringArcs.push_back(j);
        added = true;
      }
      if (!added) break;
    }
    // A chain that does not close gives no ring, and its arcs stay marked, so no later ring can
    // use them.
    if (open != start) continue;
    Ymos_Polygon ring{};
    if (!ovl::makeRing(r_, ringArcs, dirs, &ring)) return false;
    rings.items.push_back(ring);
  }
  if (rings.items.empty()) return true;

  // Rings of area 0 or below are holes of the first outer ring holding them.
  ovl::PolygonList polys;
  const size_t nr = rings.items.size();
  std::vector<std::vector<size_t>> holesOf(nr);
  for (size_t h = 0; h < nr; ++h) {
    if (rings.items[h].area > 0.0) continue;
    const Ymos_Arc& first = *rings.items[h].arcs[0];
    // The middle of a segment is tested instead of a vertex, since rings can meet at a node. A
    // hole that no outer ring holds gets no entry in holesOf and is left out.
    const Ymos_Point mid{(first.points[0]->x + first.points[1]->x) / 2.0,
                         (first.points[0]->y + first.points[1]->y) / 2.0};
    for (size_t o = 0; o < nr; ++o) {
      if (rings.items[o].area > 0.0 && ymos_PointInsidePoly(&mid, &rings.items[o])) {
        holesOf[o].push_back(h);
        break;
      }
    }
  }
  for (size_t o = 0; o < nr; ++o) {
    Ymos_Polygon& outer = rings.items[o];
    if (!(outer.area > 0.0)) continue;
    if (holesOf[o].empty()) {
      polys.items.push_back(outer);
      // The arrays now belong to the entry in polys, so the one in rings is blanked to keep a
      // single owner.
      outer = Ymos_Polygon{};
      continue;
    }
    std::vector<int32_t> arcIdx(outer.arcIdx, outer.arcIdx + outer.narcs);
    std::vector<int32_t> dirs(outer.dirs, outer.dirs + outer.narcs);
    double area = outer.area;
    for (size_t h : holesOf[o]) {
      const Ymos_Polygon& hole = rings.items[h];
      for (int32_t k = 0; k < hole.narcs; ++k) {
        arcIdx.push_back(hole.arcIdx[k]);
        // Adding 2 sets the hole bit and keeps the walking direction: 0 becomes 2 and 1 becomes 3.
        dirs.push_back(hole.dirs[k] + 2);
      }
      // A hole's area is zero or negative, so adding it subtracts: 100 and -20 give 80.
      area += hole.area;
    }
    Ymos_Polygon poly{};
    if (!ovl::makeRing(r_, arcIdx, dirs, &poly)) return false;
    poly.area = area;
    polys.items.push_back(poly);
  }
  // Id 0 matches the side code 0 that the arcs carry.
  for (Ymos_Polygon& p : polys.items) p.id = 0;
  return polys.release(&r_->polygons, &r_->npolygons);
}

Ymos_Region* Mix::run(Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  if (!res_.begin(ov_, u"regionMix", e)) return nullptr;
  if (!res_.reserveArcs(ov_.maxArcs())) return nullptr;
  const bool taken = takeArcs(true) && takeArcs(false);
  res_.closeArcs();
  if (!taken || res_.used == 0) return nullptr;
  // Drops the unused arc slots and points, renumbers what stays.
  res_.dropUnusedPoints();
  res_.finishArcs(false);
  Ymos_Region* r = res_.get();
  if (!buildPolygons() || r->npolygons == 0) return nullptr;

  // The region's box.
  yerr::Owned be;
  if (r->npolygons == 1)
    r->bbox = yvec_BboxUnionBbox(r->polygons[0].bbox, nullptr, &be);
  else if (r->npolygons == 2)
    r->bbox = yvec_BboxUnionBbox(r->polygons[0].bbox, r->polygons[1].bbox, &be);
  else
    r->bbox = ymos_BboxByPoints(nullptr, r->points, r->npoints, &be);
  if (!r->bbox) return nullptr;
  return res_.release();
}

}  // namespace

Ymos_Region* regionMix(const Ymos_Region* a, const Ymos_Region* b, double tolerance,
                       Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  if (!a || !b) return nullptr;
  try {
    // A tolerance below 1e-7, zero included, is raised to 1e-7.
    Mix mix(a, b, std::max(tolerance, geom::kTol));
    return mix.run(e);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
