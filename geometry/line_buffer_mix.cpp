// The region mix: the outline of the union of two regions, for growing a
// line buffer shape by shape.
//
// A buffer of n segments takes n - 1 mixes of a ten-point shape into a band
// of thousands of arcs, most of them far from the shape and copied whole.
// The mix that is given the band (regionMixInto) spends on them only what
// the result needs: their copies take over the band's arc arrays, the sides
// of the shape's pieces are tested against the band's boundary in the
// shape's rows only (PolygonBand), and a new arc is compared only with the
// arcs at its nodes.  Each gives what the plain step gives, so the result is
// the same region bit for bit.  While the band is one ring the line buffer
// does not make a region of it at every mix at all (line_buffer_band.hpp);
// the mix here takes the bands that are not, and the first segments.
#include <algorithm>
#include <new>
#include <vector>

#include "buffer_internal.hpp"
#include "overlay_internal.hpp"
#include "yerr.hpp"

namespace {

class Mix {
 public:
  // With a donor (b itself, given up by the caller) the copies of b's uncut
  // arcs take over b's arc arrays instead of allocating their own, the sides
  // against b come from the band of a's rows, and repeated arcs are found by
  // their nodes.  Without one every step takes its plain form, the reference
  // the faster one is checked against.
  Mix(const Ymos_Region* a, const Ymos_Region* b, double tolerance, Ymos_Region* donor)
      : ov_(a, b, sc::ovl::Matcher::absolute(tolerance)), donor_(donor), plainUnique_(!donor) {
    ov_.indexB = donor != nullptr;
  }
  Ymos_Region* run(Yerr_ErrorReport** err);

 private:
  static bool newSides(const Ymos_Arc& own, const sc::ovl::Sides& other, int32_t* l, int32_t* r) {
    return mixSides(own, other, l, r);
  }
  bool takeArcs(bool ofB);
  void enter(int32_t slot);
  bool addUnique(const Ymos_Arc& arc);
  bool takeUncutArcOfB(const Ymos_Arc& own, int32_t index, int32_t l, int32_t r);
  void takeOverDonorArrays();
  void giveBackDonorArrays();

  sc::ovl::Overlay ov_;
  sc::ovl::Result res_;
  // The donor's arcs whose arrays a result slot takes over (slot, arc), and
  // their point indexes as the donor had them (the result renumbers them),
  // to give them back should the mix come to nothing.
  struct Taken {
    int32_t slot, arc;
  };
  Ymos_Region* donor_;
  // The arcs written so far by their from-node, for addUnique: a list per
  // node through nextByFrom_ (-1 ends it).  Plain (the scan of every arc
  // written) once a node falls outside the result's points.
  std::vector<int32_t> firstByFrom_, nextByFrom_;
  bool plainUnique_;
  std::vector<Taken> taken_;
  std::vector<int32_t> donorIndexes_;
  bool holding_ = false;
};

void Mix::enter(int32_t slot) {
  if (plainUnique_) return;
  const int32_t node = res_.get()->arcs[slot].fnode;
  if (node < 0 || node >= static_cast<int32_t>(firstByFrom_.size())) {
    plainUnique_ = true;
    return;
  }
  nextByFrom_[static_cast<size_t>(slot)] = firstByFrom_[static_cast<size_t>(node)];
  firstByFrom_[static_cast<size_t>(node)] = slot;
}

// Result::addUnique (addUniqueArc): the arc goes in unless an arc written
// before joins the same nodes with the same sides, either way round.  Such
// an arc starts at the arc's from-node (same way) or at its to-node
// (reversed), so only the arcs starting there are compared.
bool Mix::addUnique(const Ymos_Arc& arc) {
  const int32_t nodes = static_cast<int32_t>(firstByFrom_.size());
  if (plainUnique_ || arc.fnode < 0 || arc.fnode >= nodes || arc.tnode < 0 || arc.tnode >= nodes) {
    plainUnique_ = true;
    return res_.addUnique(arc);
  }
  const Ymos_Arc* arcs = res_.get()->arcs;
  for (int32_t k = firstByFrom_[static_cast<size_t>(arc.fnode)]; k >= 0;
       k = nextByFrom_[static_cast<size_t>(k)]) {
    const Ymos_Arc& w = arcs[k];
    if (w.id > 0 && w.npoints == arc.npoints && w.lpoly == arc.lpoly && w.rpoly == arc.rpoly &&
        w.tnode == arc.tnode)
      return true;
  }
  for (int32_t k = firstByFrom_[static_cast<size_t>(arc.tnode)]; k >= 0;
       k = nextByFrom_[static_cast<size_t>(k)]) {
    const Ymos_Arc& w = arcs[k];
    if (w.id > 0 && w.npoints == arc.npoints && w.lpoly == arc.rpoly && w.rpoly == arc.lpoly &&
        w.tnode == arc.fnode)
      return true;
  }
  // None: copied into the next slot, as addUniqueArc would (which refuses a
  // slot past the array).
  const int32_t slot = res_.used;
  if (slot >= res_.get()->narcs || !res_.copy(arc)) return false;
  enter(slot);
  return true;
}

// An uncut arc of b keeps b's point indexes (b's points come first in the
// result), so its copy is b's arc with the new sides.  With a donor the slot
// gets the fields now and the arrays once every arc is taken (the sides of
// a's arcs still read b's polygons through them).
bool Mix::takeUncutArcOfB(const Ymos_Arc& own, int32_t index, int32_t l, int32_t r) {
  Ymos_Arc arc = own;
  arc.points = nullptr;
  arc.fnode = own.pointIdx[0];
  arc.tnode = own.pointIdx[own.npoints - 1];
  arc.id = 1;
  arc.lpoly = l;
  arc.rpoly = r;
  const int32_t slot = res_.used;
  if (!donor_) {
    if (!res_.copy(arc)) return false;
  } else {
    arc.pointIdx = nullptr;
    taken_.push_back({slot, index});
    res_.get()->arcs[res_.used++] = arc;
  }
  enter(slot);
  return true;
}

void Mix::takeOverDonorArrays() {
  Ymos_Arc* slots = res_.get()->arcs;
  size_t total = 0;
  for (const Taken& t : taken_) total += static_cast<size_t>(donor_->arcs[t.arc].npoints);
  donorIndexes_.reserve(total);  // the only step that can fail, before anything moves
  for (const Taken& t : taken_) {
    Ymos_Arc& from = donor_->arcs[t.arc];
    donorIndexes_.insert(donorIndexes_.end(), from.pointIdx, from.pointIdx + from.npoints);
    slots[t.slot].pointIdx = from.pointIdx;
    slots[t.slot].points = from.points;
    from.pointIdx = nullptr;
    from.points = nullptr;
  }
  holding_ = true;
}

// The donor's arcs get their arrays back as they were: indexes and point
// pointers into the donor's own points.
void Mix::giveBackDonorArrays() {
  if (!holding_) return;
  Ymos_Arc* slots = res_.get()->arcs;
  size_t at = 0;
  for (const Taken& t : taken_) {
    Ymos_Arc& to = donor_->arcs[t.arc];
    Ymos_Arc& slot = slots[t.slot];
    std::copy_n(donorIndexes_.begin() + static_cast<std::ptrdiff_t>(at), to.npoints, slot.pointIdx);
    at += static_cast<size_t>(to.npoints);
    to.pointIdx = slot.pointIdx;
    to.points = slot.points;
    slot.pointIdx = nullptr;
    slot.points = nullptr;
    sc::geom::rebuildArcPoints(to, donor_->points, donor_->npoints);
  }
  holding_ = false;
}

bool Mix::takeArcs(bool ofB) {
  const Ymos_Region* src = ofB ? ov_.b : ov_.a;
  const std::vector<int32_t>& flags = ofB ? ov_.arcFlagB : ov_.arcFlagA;
  const Ymos_Point* pts = res_.get()->points;
  for (int32_t i = 0; i < src->narcs; ++i) {
    const Ymos_Arc& own = src->arcs[i];
    if (own.npoints < 2) continue;
    if (flags[i] == 0 && ofB) {
      int32_t l, r;
      if (!newSides(own, ov_.uncutSides(true, own.pointIdx, own.npoints, pts), &l, &r)) continue;
      if (!takeUncutArcOfB(own, i, l, r)) return false;
      continue;
    }
    if (flags[i] == 0) {
      int32_t l, r;
      std::vector<int32_t> idx = ov_.resultIndexes(false, own);
      if (!newSides(own, ov_.uncutSides(false, idx, pts), &l, &r)) continue;
      Ymos_Arc arc = sc::ovl::uncutArc(own, idx);
      arc.lpoly = l;
      arc.rpoly = r;
      if (l != r && !addUnique(arc)) return false;
      continue;
    }
    for (sc::ovl::Piece& piece : ov_.cutArc(ofB, i, pts)) {
      int32_t l, r;
      if (!newSides(own, piece.other, &l, &r) || l == r) continue;
      Ymos_Arc arc = sc::ovl::pieceArc(piece);
      arc.lpoly = l;
      arc.rpoly = r;
      if (!addUnique(arc)) return false;
    }
  }
  return true;
}

Ymos_Region* Mix::run(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!res_.begin(ov_, u"regionMix", e)) return nullptr;
  if (!res_.reserveArcs(ov_.maxArcs())) return nullptr;
  if (!plainUnique_) {
    firstByFrom_.assign(static_cast<size_t>(std::max(res_.get()->npoints, 0)), -1);
    nextByFrom_.assign(static_cast<size_t>(res_.get()->narcs), -1);
  }
  if (donor_) taken_.reserve(static_cast<size_t>(ov_.b->narcs));
  const bool taken = takeArcs(true) && takeArcs(false);
  if (taken && donor_) takeOverDonorArrays();
  res_.closeArcs();
  if (!taken || res_.used == 0) return nullptr;
  // Drops the unused arc slots and points, renumbers what stays.
  res_.dropUnusedPoints();
  res_.finishArcs(false);
  if (!closeMixedRegion(res_.get())) return giveBackDonorArrays(), nullptr;
  return res_.release();
}

}  // namespace

// The union has one polygon, 0: a side is outside (-1) only when it is
// outside both regions.  An arc with the union on both sides (l == r) is an
// inner boundary of the union.
bool mixSides(const Ymos_Arc& own, const sc::ovl::Sides& other, int32_t* l, int32_t* r) {
  if (other.left != -1 && other.right != -1) return false;
  *l = (other.left == -1 && own.lpoly == -1) ? -1 : 0;
  *r = (other.right == -1 && own.rpoly == -1) ? -1 : 0;
  return true;
}

bool closeMixedRegion(Ymos_Region* r) {
  std::vector<sc::ovl::WalkedArc> bound;
  for (int32_t s = 0; s < r->narcs; ++s)
    if (r->arcs[s].lpoly != r->arcs[s].rpoly) bound.push_back({s, r->arcs[s].lpoly != 0});
  sc::ovl::PolygonList rings;
  for (const std::vector<size_t>& members : sc::ovl::traceRings(r, bound)) {
    // The slot is made first, so that the list frees the ring whatever follows.
    rings.items.emplace_back();
    if (!sc::ovl::ringPolygon(r, bound, members, &rings.items.back())) return false;
  }
  if (rings.items.empty()) return false;

  // Rings of area 0 or below are holes of the first outer ring holding them.
  sc::ovl::PolygonList polys;
  if (!sc::ovl::joinHoles(r, rings, polys, false)) return false;
  for (Ymos_Polygon& p : polys.items) p.id = 0;
  if (!polys.release(&r->polygons, &r->npolygons) || r->npolygons == 0) return false;

  // The region's box.
  sc::yerr::Owned be;
  if (r->npolygons == 1)
    r->bbox = yvec_BboxUnionBbox(r->polygons[0].bbox, nullptr, &be);
  else if (r->npolygons == 2)
    r->bbox = yvec_BboxUnionBbox(r->polygons[0].bbox, r->polygons[1].bbox, &be);
  else
    r->bbox = ymos_BboxByPoints(nullptr, r->points, r->npoints, &be);
  return r->bbox != nullptr;
}

Ymos_Region* regionMix(const Ymos_Region* a, const Ymos_Region* b, double tolerance,
                       Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!a || !b) return nullptr;
  return sc::yerr::guard(u"regionMix", e, nullptr, [&]() -> Ymos_Region* {
    Mix mix(a, b, std::max(tolerance, sc::geom::kTol), nullptr);
    return mix.run(e);
  });
}

Ymos_Region* regionMixInto(const Ymos_Region* a, Ymos_Region* b, double tolerance,
                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!a || !b) return nullptr;
  return sc::yerr::guard(u"regionMix", e, nullptr, [&]() -> Ymos_Region* {
    Mix mix(a, b, std::max(tolerance, sc::geom::kTol), b);
    return mix.run(e);
  });
}
