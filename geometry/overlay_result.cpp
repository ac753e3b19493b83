// The result region of an overlay while it is built: its points, its arc
// slots and their compaction, and the polygons named through the pair table.
#include <vector>

#include "overlay_internal.hpp"
#include "yerr.hpp"

namespace sc::ovl {

// The first steps of every overlay: find the crossings of the two regions'
// arcs, drop the duplicates among them, and lay out the result's points (the
// inputs' points and the crossings) before any arc refers to them.
bool Result::begin(Overlay& ov, const char16_t* origin, sc::yerr::Slot& e) {
  ov.findCrossings();
  ov.removeDuplicates();
  Yerr_ErrorReport* cause = nullptr;
  region_.reset(ymos_RegionInit(&cause));
  if (!region_) {
    e.fail(origin, __LINE__, cause, u"Cannot initialize the new region");
    return false;
  }
  return ov.buildPoints(region_.get());
}

// Room for the most arcs the overlay can make; `used` counts the slots
// filled, and finishArcs shrinks the array to them.
bool Result::reserveArcs(int32_t n) {
  region_->arcs = sc::geom::heapArray<Ymos_Arc>(static_cast<size_t>(n));
  if (!region_->arcs) return false;
  region_->narcs = n;
  used = 0;
  return true;
}

bool Result::copy(const Ymos_Arc& arc) {
  if (!copyArc(&arc, &region_->arcs[used])) return false;
  ++used;
  return true;
}

bool Result::addUnique(const Ymos_Arc& arc) {
  const int32_t added = addUniqueArc(&arc, region_.get(), used);
  if (added < 0) return false;
  if (added > 0) ++used;
  return true;
}

// Points that no kept arc uses (the ends of dropped arcs, crossings on
// discarded pieces) are removed and the rest renumbered in their order, so
// the result holds only the points its arcs use.
void Result::dropUnusedPoints() {
  Ymos_Region* r = region_.get();
  std::vector<int32_t> renum(r->npoints, -1);
  for (int32_t k = 0; k < r->narcs; ++k)
    for (int32_t q = 0; q < r->arcs[k].npoints; ++q) renum[r->arcs[k].pointIdx[q]] = 0;
  int32_t np = 0;
  for (int32_t i = 0; i < r->npoints; ++i)
    if (renum[i] == 0) {
      r->points[np] = r->points[i];
      renum[i] = np++;
    }
  r->npoints = np;
  sc::geom::heapResize(r->points, static_cast<size_t>(np));
  for (int32_t k = 0; k < r->narcs; ++k) {
    Ymos_Arc& arc = r->arcs[k];
    for (int32_t q = 0; q < arc.npoints; ++q) arc.pointIdx[q] = renum[arc.pointIdx[q]];
    arc.fnode = arc.pointIdx[0];
    arc.tnode = arc.pointIdx[arc.npoints - 1];
  }
}

// Only the pieces of cut arcs (id 2) are measured: the copies of input arcs
// keep the lengths they came with.
void Result::finishArcs(bool measure) {
  Ymos_Region* r = region_.get();
  if (used > 0) sc::geom::heapResize(r->arcs, static_cast<size_t>(used));
  for (int32_t k = 0; k < used; ++k) {
    Ymos_Arc& arc = r->arcs[k];
    sc::geom::rebuildArcPoints(arc, r->points, r->npoints);
    if (measure && arc.id > 1) ymos_ArcLength(&arc, 1);
    arc.id = k;
  }
}

bool PairTable::allocate() {
  table.reset(static_cast<Ymos_PolidPtr*>(ymsc_HeapCalloc(1, sizeof(Ymos_PolidPtr))));
  return table != nullptr;
}

// The polygons of the result, one pair-table id at a time and in table order
// (so that ids and polygon order follow the first appearance of each piece),
// after those already in polys; each is named with b's names, then a's.
// False when nothing results or an allocation failed.
bool pairPolygons(Ymos_Region* region, const PairTable& pairs, const Ymos_Region* a,
                  const Ymos_Region* b, PolygonList& polys) {
  RingBuilder rings(region, &polys.items);
  for (int32_t k = 0; k < pairs.count; ++k) {
    const Ymos_Polid rec = pairs.get()->data[k];
    const size_t first = polys.items.size();
    if (!rings.rebuild(rec.id, polys)) return false;
    for (size_t q = first; q < polys.items.size(); ++q) {
      Ymos_Polygon& poly = polys.items[q];
      sc::yerr::Owned ne;
      if (rec.indexB >= 0)
        poly.names = ymos_NamesMerge(poly.names, b->polygons[rec.indexB].names, &ne);
      if (rec.indexA >= 0)
        poly.names = ymos_NamesMerge(poly.names, a->polygons[rec.indexA].names, &ne);
    }
  }
  if (polys.items.empty()) return false;
  if (!polys.release(&region->polygons, &region->npolygons)) return false;
  sc::geom::rebuildRegionPointers(region);
  sc::yerr::Owned ne;
  region->names = ymos_NamesMerge(ystr_StringListCopy(b->names), a->names, &ne);
  return true;
}

}  // namespace sc::ovl
