// Coordinate-block arrays and the conversions between blocks, polygons and
// regions.
//
// A block stores a polygon as one 2 x n matrix per ring, matrix 0 the outer
// ring, the others holes, each ring's vertices once (not closed).  A region
// stores it as arcs over shared points.  Polygon to block walks the arcs in
// their directions; block to region makes one closed arc per ring and orients
// it by the sign of its area, so that the polygon lies on the left of every
// arc walked in its direction (outer counter-clockwise, holes clockwise),
// whatever orientation the block's rings had.
#include <algorithm>

#include "region_internal.hpp"
#include "yerr.hpp"

namespace sc::geom {

// At least the x and y rows (a z row may follow and is ignored).
bool isCoordMatrix(const Ygda_BaseData* m) {
  return m && m->rows >= 2 && m->columns >= 0 && (m->columns == 0 || m->data);
}

std::vector<Ymos_Point> readMatrix(const Ygda_BaseData* m) {
  std::vector<Ymos_Point> pts;
  if (!isCoordMatrix(m)) return pts;
  pts.resize(static_cast<size_t>(m->columns));
  // f64 matrices are read directly; any other type through the element
  // accessor, which converts.
  if (m->pixelType == YGDA_F64) {
    auto* mm = const_cast<Ygda_BaseData*>(m);
    for (int32_t c = 0; c < m->columns; ++c) pts[c] = {matrixX(mm, c), matrixY(mm, c)};
  } else {
    for (int32_t c = 0; c < m->columns; ++c)
      pts[c] = {ygda_BaseDataGetElement(m, 0, c), ygda_BaseDataGetElement(m, 1, c)};
  }
  return pts;
}

Ygda_BaseData* makeMatrix(const Ymos_Point* points, int32_t n, Yerr_ErrorReport** err) {
  Ygda_BaseData* m = ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, err);
  if (!m) return nullptr;
  for (int32_t c = 0; c < n; ++c) {
    matrixX(m, c) = points[c].x;
    matrixY(m, c) = points[c].y;
  }
  return m;
}

}  // namespace sc::geom

namespace {

// A block of one matrix per ring; "MatrixCreate failed" when a matrix
// cannot be made.
Yfga_CoordBlock* blockOfRings(const std::vector<std::vector<Ymos_Point>>& rings,
                              const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Block block(yfga_CoordBlockPtrCreate(static_cast<int32_t>(rings.size()), &cause));
  if (!block) return e.fail(origin, __LINE__, cause, u"MatrixCreate failed"), nullptr;
  for (size_t i = 0; i < rings.size(); ++i) {
    block->matrices[i] =
        sc::geom::makeMatrix(rings[i].data(), static_cast<int32_t>(rings[i].size()), &cause);
    if (!block->matrices[i])
      return e.fail(origin, __LINE__, cause, u"MatrixCreate failed"), nullptr;
  }
  return block.release();
}

// cleanUp and removeRedundantPoints (1e-7) of a closed copy of a ring.  The
// result is closed (its last point repeats its first); a ring that keeps
// fewer than 4 points then (3 corners and the closing point) encloses no area.
std::vector<Ymos_Point> cleanRing(const std::vector<Ymos_Point>& ring, bool& ok) {
  ok = true;
  int32_t n = static_cast<int32_t>(ring.size()) + 1;
  auto* pts = sc::geom::heapArray<Ymos_Point>(n);
  if (!pts) {
    ok = false;
    return {};
  }
  std::copy(ring.begin(), ring.end(), pts);
  pts[n - 1] = ring.front();
  pts = cleanUp(pts, &n);
  pts = removeRedundantPoints(pts, &n, sc::geom::kTol, sc::geom::kTol);
  sc::own::Heap<Ymos_Point> held(pts);
  return std::vector<Ymos_Point>(pts, pts + n);
}

}  // namespace

extern "C" {

Ymos_CoordinateBlockArray* ymos_CoordinateBlockArrayCreate(int32_t count, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymos_CoordinateBlockArrayCreate";
  if (count < 1) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input count"), nullptr;
  auto* array = sc::geom::heapArray<Ymos_CoordinateBlockArray>(1);
  if (array) {
    array->names = sc::geom::heapArray<Ystr_StringList*>(count);
    array->blocks = sc::geom::heapArray<Yfga_CoordBlock*>(count);
    array->count = count;
  }
  if (!array || !array->names || !array->blocks) {
    ymos_CoordinateBlockArrayDelete(array, nullptr);
    return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
  }
  return array;
}

void ymos_CoordinateBlockArrayDelete(Ymos_CoordinateBlockArray* array, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!array) return;
  for (int32_t i = 0; i < array->count; ++i) {
    if (array->names) ystr_StringListDelete(array->names[i]);
    if (array->blocks) {
      sc::yerr::Owned dropped;
      yfga_CoordBlockDelete(array->blocks[i], &dropped);
    }
  }
  ymsc_HeapFree(array->names);
  ymsc_HeapFree(array->blocks);
  ymsc_HeapFree(array);
}

Yfga_CoordBlock* ymos_PolygonToCoordinateBlock(const Ymos_Polygon* polygon,
                                               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymos_PolygonToCoordinateBlock";
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Yfga_CoordBlock* {
    if (!polygon || polygon->narcs < 1 || !polygon->arcs)
      return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input polygon"), nullptr;

    // Matrix 0 takes the outer arcs; a hole arc that does not start where the
    // previous hole arc ended starts a new matrix.
    std::vector<std::vector<Ymos_Point>> rings(1);
    bool havePrevious = false;
    int32_t previousEnd = -1;
    for (int32_t k = 0; k < polygon->narcs; ++k) {
      const Ymos_Arc* arc = polygon->arcs[k];
      if (!arc || arc->npoints < 1 || !arc->pointIdx) continue;
      const int32_t dir = polygon->dirs ? polygon->dirs[k] : 0;
      const bool backward = sc::geom::isBackward(dir);
      const int32_t n = arc->npoints;
      std::vector<Ymos_Point>* ring = &rings[0];
      if (sc::geom::isHole(dir)) {
        const int32_t start = backward ? arc->pointIdx[n - 1] : arc->pointIdx[0];
        if (!havePrevious || start != previousEnd) rings.emplace_back();
        previousEnd = backward ? arc->pointIdx[0] : arc->pointIdx[n - 1];
        havePrevious = true;
        ring = &rings.back();
      }
      for (int32_t j = 0; j < n - 1; ++j) {
        const Ymos_Point* p = sc::geom::arcPoint(*arc, j, backward);
        ring->push_back(p ? *p : Ymos_Point{0.0, 0.0});
      }
    }
    return blockOfRings(rings, kOrigin, e);
  });
}

Ymos_CoordinateBlockArray* ymos_RegionToCoordinateBlocks(const Ymos_Region* region,
                                                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymos_RegionToCoordinateBlocks";
  if (!region || region->npolygons < 1 || !region->polygons)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input region"), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  Ymos_CoordinateBlockArray* array = ymos_CoordinateBlockArrayCreate(region->npolygons, &cause);
  if (!array) return e.fail(kOrigin, __LINE__, cause, u"Unable to allocate space"), nullptr;
  // One entry per polygon, in polygon order.  A polygon that cannot be
  // converted leaves its entry null rather than failing the whole region, so
  // the entries stay aligned with the polygons.
  for (int32_t i = 0; i < region->npolygons; ++i) {
    const Ymos_Polygon& poly = region->polygons[i];
    array->names[i] = ystr_StringListCopy(poly.names);
    array->blocks[i] = ymos_PolygonToCoordinateBlock(&poly, nullptr);
  }
  return array;
}

Ymos_Region* ymos_SingleCoordBlockToRegion(const Yfga_CoordBlock* block,
                                           const Ystr_StringList* names, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymos_SingleCoordBlockToRegion";
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Ymos_Region* {
    if (!block || block->count < 1 || !block->matrices ||
        !sc::geom::isCoordMatrix(block->matrices[0]) || block->matrices[0]->columns < 3)
      return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input block"), nullptr;

    // Steps: clean every ring, dropping holes that clean-up leaves without
    // area; lay the rings out as one closed arc each over consecutive points;
    // orient each by its area; then compute lengths, area, perimeter and
    // boxes as every region carries them.
    std::vector<std::vector<Ymos_Point>> rings;
    for (int32_t i = 0; i < block->count; ++i) {
      const Ygda_BaseData* m = block->matrices[i];
      if (!sc::geom::isCoordMatrix(m) || m->columns < 3) continue;
      bool ok = true;
      std::vector<Ymos_Point> ring = cleanRing(sc::geom::readMatrix(m), ok);
      if (!ok) return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
      if (ring.size() < 4) {
        if (i == 0) return nullptr;  // the outer ring is gone: nothing to report
        continue;
      }
      rings.push_back(std::move(ring));
    }

    Yerr_ErrorReport* cause = nullptr;
    sc::own::Region out(ymos_RegionInit(&cause));
    if (!out) return e.fail(kOrigin, __LINE__, cause, u"Cannot initialize the new region"), nullptr;
    Ymos_Region* r = out.get();
    int32_t npoints = 0;
    for (const auto& ring : rings) npoints += static_cast<int32_t>(ring.size()) - 1;
    const int32_t narcs = static_cast<int32_t>(rings.size());
    r->points = sc::geom::heapArray<Ymos_Point>(npoints);
    r->arcs = sc::geom::heapArray<Ymos_Arc>(narcs);
    r->polygons = sc::geom::heapArray<Ymos_Polygon>(1);
    if (!r->points || !r->arcs || !r->polygons)
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
    r->npoints = npoints;
    r->narcs = narcs;
    r->npolygons = 1;

    Ymos_Polygon& poly = r->polygons[0];
    poly.arcs = sc::geom::heapArray<Ymos_Arc*>(narcs);
    poly.arcIdx = sc::geom::heapArray<int32_t>(narcs);
    poly.dirs = sc::geom::heapArray<int32_t>(narcs);
    if (!poly.arcs || !poly.arcIdx || !poly.dirs)
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
    poly.narcs = narcs;

    int32_t next = 0;
    for (int32_t k = 0; k < narcs; ++k) {
      const auto& ring = rings[k];
      const int32_t m = static_cast<int32_t>(ring.size());
      Ymos_Arc& arc = r->arcs[k];
      arc.id = k;
      arc.lpoly = 0;
      arc.rpoly = -1;
      arc.pointIdx = sc::geom::heapArray<int32_t>(m);
      arc.points = sc::geom::heapArray<Ymos_Point*>(m);
      if (!arc.pointIdx || !arc.points)
        return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
      arc.npoints = m;
      for (int32_t j = 0; j < m - 1; ++j) {
        r->points[next] = ring[j];
        arc.pointIdx[j] = next++;
      }
      arc.pointIdx[m - 1] = arc.pointIdx[0];
      arc.fnode = arc.tnode = arc.pointIdx[0];

      // The ring as its arc closes it, on the first point.  The arc is stored
      // as the ring runs; when that is the wrong way round for its role (an
      // outer ring clockwise, a hole counter-clockwise) the polygon is put on
      // its right and the polygon walks it backward.  An outer ring of zero
      // area counts as clockwise.
      const double a = sc::geom::ringArea(ring.data(), static_cast<size_t>(m - 1));
      const bool outer = k == 0;
      const bool reversed = outer ? !(a > 0.0) : a > 0.0;
      poly.dirs[k] = (outer ? 0 : 2) | (reversed ? 1 : 0);
      if (reversed) {
        arc.lpoly = -1;
        arc.rpoly = 0;
      }
      poly.arcIdx[k] = k;
    }
    if (names && !(poly.names = ystr_StringListCopy(names)))
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
    sc::geom::rebuildRegionPointers(r);

    ymos_ArcLength(r->arcs, r->narcs);
    ymos_PolyArea(r->polygons, 1);
    ymos_PolyLenByArcLen(r->polygons, 1);
    ymos_PolyBbox(r->polygons, 1, &cause);
    if (cause) return e.fail(kOrigin, __LINE__, cause, u"Unable to allocate space"), nullptr;
    if (names && !(r->names = ystr_StringListCopy(names)))
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
    if (!(r->bbox = yvec_BboxCopy(poly.bbox, &cause)))
      return e.fail(kOrigin, __LINE__, cause, u"Unable to allocate space"), nullptr;
    r->id = 0;
    return out.release();
  });
}

Ymos_Region* ymos_PolygonToRegion(const Ymos_Polygon* polygon, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymos_PolygonToRegion";
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Ymos_Region* {
    if (!polygon || polygon->narcs < 1 || !polygon->arcs)
      return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input polyline"), nullptr;
    // The outer arcs in the polygon's order and directions, each without its
    // last point (the next arc starts there), make the outer ring.
    std::vector<std::vector<Ymos_Point>> outer(1);
    for (int32_t k = 0; k < polygon->narcs; ++k) {
      const Ymos_Arc* arc = polygon->arcs[k];
      const int32_t dir = polygon->dirs ? polygon->dirs[k] : 0;
      if (!arc || sc::geom::isHole(dir)) continue;
      for (int32_t j = 0; j < arc->npoints - 1; ++j) {
        const Ymos_Point* p = sc::geom::arcPoint(*arc, j, sc::geom::isBackward(dir));
        outer[0].push_back(p ? *p : Ymos_Point{0.0, 0.0});
      }
    }
    sc::own::Block block(blockOfRings(outer, kOrigin, e));
    if (!block) return nullptr;
    Yerr_ErrorReport* cause = nullptr;
    Ymos_Region* region = ymos_SingleCoordBlockToRegion(block.get(), polygon->names, &cause);
    if (!region) e.fail(kOrigin, __LINE__, cause, u"ymos_SingleCoordBlockToRegion failed");
    return region;
  });
}

}  // extern "C"
