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

class Mix {
 public:
  Mix(const Ymos_Region* a, const Ymos_Region* b, double tolerance)
      : ov_(a, b, ovl::Matcher::absolute(tolerance)) {}
  Ymos_Region* run(Yerr_ErrorReport** err);

 private:
  // The new sides of an arc or piece from its own sides and the other
  // region's polygons beside it; false when it lies inside the other region.
  static bool newSides(const Ymos_Arc& own, const ovl::Sides& other, int32_t* l, int32_t* r) {
    if (other.left != -1 && other.right != -1) return false;
    *l = (other.left == -1 && own.lpoly == -1) ? -1 : 0;
    *r = (other.right == -1 && own.rpoly == -1) ? -1 : 0;
    return true;
  }
  bool addUnique(const Ymos_Arc& arc) {
    const int32_t added = addUniqueArc(&arc, r_, used_);
    if (added < 0) return false;
    if (added > 0) ++used_;
    return true;
  }
  bool takeArcs(bool ofB);
  bool compact();
  bool buildPolygons();

  ovl::Overlay ov_;
  Ymos_Region* r_ = nullptr;
  int32_t used_ = 0;
};

bool Mix::takeArcs(bool ofB) {
  const Ymos_Region* src = ofB ? ov_.b : ov_.a;
  const std::vector<int32_t>& flags = ofB ? ov_.arcFlagB : ov_.arcFlagA;
  for (int32_t i = 0; i < src->narcs; ++i) {
    const Ymos_Arc& own = src->arcs[i];
    if (own.npoints < 2) continue;
    if (flags[i] == 0) {
      int32_t l, r;
      if (!newSides(own, ov_.uncutSides(ofB, i, r_->points), &l, &r)) continue;
      std::vector<int32_t> idx = ov_.resultIndexes(ofB, own);
      Ymos_Arc arc = own;
      arc.points = nullptr;
      arc.pointIdx = idx.data();
      arc.fnode = idx.front();
      arc.tnode = idx.back();
      arc.lpoly = l;
      arc.rpoly = r;
      arc.id = 1;
      if (ofB) {
        if (!copyArc(&arc, &r_->arcs[used_])) return false;
        ++used_;
      } else if (l != r && !addUnique(arc)) {
        return false;
      }
      continue;
    }
    for (ovl::Piece& piece : ov_.cutArc(ofB, i, r_->points)) {
      int32_t l, r;
      if (!newSides(own, piece.other, &l, &r) || l == r) continue;
      Ymos_Arc arc{};
      arc.id = 2;
      arc.npoints = static_cast<int32_t>(piece.idx.size());
      arc.pointIdx = piece.idx.data();
      arc.fnode = piece.idx.front();
      arc.tnode = piece.idx.back();
      arc.lpoly = l;
      arc.rpoly = r;
      if (!addUnique(arc)) return false;
    }
  }
  return true;
}

// Drops the unused arc slots and points, renumbers what stays.
bool Mix::compact() {
  r_->narcs = used_;
  if (used_ == 0) return true;
  geom::heapResize(r_->arcs, static_cast<size_t>(used_));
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
  for (int32_t k = 0; k < used_; ++k) {
    Ymos_Arc& arc = r_->arcs[k];
    for (int32_t q = 0; q < arc.npoints; ++q) arc.pointIdx[q] = renum[arc.pointIdx[q]];
    arc.fnode = arc.pointIdx[0];
    arc.tnode = arc.pointIdx[arc.npoints - 1];
    geom::rebuildArcPoints(arc, r_->points, r_->npoints);
    arc.id = k;
  }
  return true;
}

bool Mix::buildPolygons() {
  const Ymos_Arc* arcs = r_->arcs;
  const int32_t n = r_->narcs;
  std::vector<char> inRing(static_cast<size_t>(n), 0);
  ovl::PolygonList rings;
  for (int32_t s = 0; s < n; ++s) {
    if (inRing[s] || arcs[s].lpoly == arcs[s].rpoly) continue;
    inRing[s] = 1;
    const bool fwd = arcs[s].lpoly == 0;
    const int32_t start = fwd ? arcs[s].fnode : arcs[s].tnode;
    int32_t open = fwd ? arcs[s].tnode : arcs[s].fnode;
    std::vector<int32_t> ringArcs{s}, dirs{fwd ? 0 : 1};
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
        dirs.push_back(hole.dirs[k] + 2);
      }
      area += hole.area;
    }
    Ymos_Polygon poly{};
    if (!ovl::makeRing(r_, arcIdx, dirs, &poly)) return false;
    poly.area = area;
    polys.items.push_back(poly);
  }
  for (Ymos_Polygon& p : polys.items) p.id = 0;
  return polys.release(&r_->polygons, &r_->npolygons);
}

Ymos_Region* Mix::run(Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  ov_.findCrossings();
  ov_.removeDuplicates();

  Yerr_ErrorReport* cause = nullptr;
  geom::RegionPtr result(ymos_RegionInit(&cause));
  if (!result) {
    e.fail(u"regionMix", __LINE__, cause, u"Cannot initialize the new region");
    return nullptr;
  }
  r_ = result.get();
  if (!ov_.buildPoints(r_)) return nullptr;
  const int32_t room = ov_.b->narcs + ov_.a->narcs + 2 * static_cast<int32_t>(ov_.records.size());
  r_->arcs = geom::heapArray<Ymos_Arc>(static_cast<size_t>(room));
  if (!r_->arcs) return nullptr;
  r_->narcs = room;
  used_ = 0;
  if (!takeArcs(true) || !takeArcs(false)) {
    r_->narcs = used_;
    return nullptr;
  }
  if (!compact() || used_ == 0) return nullptr;
  if (!buildPolygons() || r_->npolygons == 0) return nullptr;

  // The region's box.
  yerr::Owned be;
  if (r_->npolygons == 1)
    r_->bbox = yvec_BboxUnionBbox(r_->polygons[0].bbox, nullptr, &be);
  else if (r_->npolygons == 2)
    r_->bbox = yvec_BboxUnionBbox(r_->polygons[0].bbox, r_->polygons[1].bbox, &be);
  else
    r_->bbox = ymos_BboxByPoints(nullptr, r_->points, r_->npoints, &be);
  if (!r_->bbox) return nullptr;
  return result.release();
}

}  // namespace

Ymos_Region* regionMix(const Ymos_Region* a, const Ymos_Region* b, double tolerance,
                       Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  if (!a || !b) return nullptr;
  try {
    Mix mix(a, b, std::max(tolerance, geom::kTol));
    return mix.run(e);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
