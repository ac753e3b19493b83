// Small hand-built regions, blocks and helpers shared by the geometry tests.
#ifndef TESTS_GEOMETRY_FIXTURES_HPP
#define TESTS_GEOMETRY_FIXTURES_HPP

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sc_mosaic_owners.hpp"
#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "yfga.h"
#include "yfio.h"
#include "ymos_polyline.h"
#include "ymos_region.h"
#include "ymos_reprojection.h"
#include "ymsc.h"
#include "ystr.h"
#include "ytxt.hpp"
#include "yvec.h"

namespace sctest::geomtest {

using Pts = std::vector<Ymos_Point>;

using sc::own::BlockArray;
using sc::own::CommonPolygons;
using sc::own::Polyline;
using sc::own::Polylines;
using sc::own::PolyPair;
using sc::own::Region;
using sctest::Block;
using sctest::Names;
using sctest::Report;

// Ownership of the new list passes to the returned Names. An empty initializer list still goes
// through the create call, so a caller that means "no names" has to pass null itself, as
// ringRegion does.
inline Names names(std::initializer_list<const char16_t*> items) {
  Ystr_StringList* l = ystr_StringListCreate(0);
  for (const char16_t* s : items) ystr_StringListAppend(l, s);
  return Names(l);
}

// A null list gives an empty vector, because the loop condition tests the pointer before it reads
// the count. The strings are converted into copies, so the result stays usable after the list is
// deleted.
inline std::vector<std::string> namesOf(const Ystr_StringList* l) {
  std::vector<std::string> out;
  for (int32_t i = 0; l && i < l->count; ++i) out.push_back(sctest::utf8(l->strings[i]));
  return out;
}

// A block with one matrix per ring (each point once).
inline Block block(const std::vector<Pts>& rings) {
  Yfga_CoordBlock* b = yfga_CoordBlockPtrCreate(static_cast<int32_t>(rings.size()), nullptr);
  int32_t i = 0;
  for (const Pts& ring : rings) {
    // Points are stored by column, x in row 0 and y in row 1, so a ring of four points becomes a 2
    // by 4 matrix. matrixPoints reads the same layout back.
    Ygda_BaseData* m = ygda_BaseDataCreate(2, static_cast<int32_t>(ring.size()), YGDA_F64,
                                           YGDA_OBJECT_COORDS, 0, nullptr);
    for (size_t c = 0; c < ring.size(); ++c) {
      ygda_BaseDataSetElement(m, 0, static_cast<int32_t>(c), ring[c].x);
      ygda_BaseDataSetElement(m, 1, static_cast<int32_t>(c), ring[c].y);
    }
    b->matrices[i++] = m;
  }
  return Block(b);
}

// The inverse of block for a single matrix; a null matrix gives no points.
inline Pts matrixPoints(const Ygda_BaseData* m) {
  Pts out;
  for (int32_t c = 0; m && c < m->columns; ++c)
    out.push_back({ygda_BaseDataGetElement(m, 0, c), ygda_BaseDataGetElement(m, 1, c)});
  return out;
}

// A one-polygon region from rings (the first the outer ring).
inline Region ringRegion(std::initializer_list<Pts> rings,
                         std::initializer_list<const char16_t*> imageNames = {}) {
  // Both owners live until the return, so the block and the names stay valid for the whole
  // conversion.
  Block b = block(rings);
  Names n = names(imageNames);
  Yerr_ErrorReport* err = nullptr;
  // Without image names the converter gets a null pointer and not an empty list.
  Ymos_Region* r =
      ymos_SingleCoordBlockToRegion(b.get(), imageNames.size() ? n.get() : nullptr, &err);
  // A report fails the test but does not end it, so the returned Region can be null and callers
  // should check it. The chain text is made before the report is deleted.
  EXPECT_EQ(err, nullptr) << sctest::chain(err);
  yerr_DeleteErrorReport(err);
  return Region(r);
}

// The corners run counterclockwise with y pointing up, and the first is not repeated at the end:
// square(0, 0, 2) gives (0,0), (2,0), (2,2), (0,2).
inline Pts square(double x0, double y0, double size) {
  return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

// A region built arc by arc: arcs are lists of point indexes with their
// sides, polygons lists of (arc index, direction code).
struct ArcSpec {
  // Indexes into the point list given to buildRegion. The first and last become the arc's end
  // nodes, so the list must not be empty.
  std::vector<int32_t> points;
  // The polygons to the left and right when the arc is walked in the order of its points;
  // threeSquares uses -1 for the outside.
  int32_t lpoly, rpoly;
  int32_t id = 0;
};
struct PolySpec {
  int32_t id;
  // Direction 0 walks the arc as stored and 1 walks it backwards, as the rings in threeSquares
  // show.
  std::vector<std::pair<int32_t, int32_t>> arcs;
  std::vector<const char16_t*> names = {};
};

// Fills the tables in the order points, arcs, polygons, because arcs keep pointers into the point
// table and polygons keep pointers into the arc table. Indexes are used unchecked, so each must
// lie within its list.
inline Region buildRegion(const Pts& points, const std::vector<ArcSpec>& arcs,
                          const std::vector<PolySpec>& polys) {
  Ymos_Region* r = ymos_RegionInit(nullptr);
  r->npoints = static_cast<int32_t>(points.size());
  // One element more than needed keeps the request above zero bytes for an empty list; npoints
  // still holds the real count.
  r->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(points.size() + 1, sizeof(Ymos_Point)));
  for (size_t i = 0; i < points.size(); ++i) r->points[i] = points[i];
  r->narcs = static_cast<int32_t>(arcs.size());
  r->arcs = static_cast<Ymos_Arc*>(ymsc_HeapCalloc(arcs.size() + 1, sizeof(Ymos_Arc)));
  for (size_t i = 0; i < arcs.size(); ++i) {
    Ymos_Arc& a = r->arcs[i];
    const ArcSpec& s = arcs[i];
    a.id = s.id;
    a.npoints = static_cast<int32_t>(s.points.size());
    a.pointIdx = static_cast<int32_t*>(ymsc_HeapCalloc(s.points.size(), sizeof(int32_t)));
    a.points = static_cast<Ymos_Point**>(ymsc_HeapCalloc(s.points.size(), sizeof(Ymos_Point*)));
    for (size_t k = 0; k < s.points.size(); ++k) {
      a.pointIdx[k] = s.points[k];
      // The index and the pointer must name the same point. Moving r->points after this would
      // leave the pointers of the arcs stale.
      a.points[k] = &r->points[s.points[k]];
    }
    // An arc with points 6, 7, 0, 1 starts at node 6 and ends at node 1.
    a.fnode = s.points.front();
    a.tnode = s.points.back();
    a.lpoly = s.lpoly;
    a.rpoly = s.rpoly;
  }
  r->npolygons = static_cast<int32_t>(polys.size());
  r->polygons = static_cast<Ymos_Polygon*>(ymsc_HeapCalloc(polys.size() + 1, sizeof(Ymos_Polygon)));
  for (size_t i = 0; i < polys.size(); ++i) {
    Ymos_Polygon& p = r->polygons[i];
    const PolySpec& s = polys[i];
    p.id = s.id;
    p.narcs = static_cast<int32_t>(s.arcs.size());
    p.arcs = static_cast<Ymos_Arc**>(ymsc_HeapCalloc(s.arcs.size(), sizeof(Ymos_Arc*)));
    p.arcIdx = static_cast<int32_t*>(ymsc_HeapCalloc(s.arcs.size(), sizeof(int32_t)));
    p.dirs = static_cast<int32_t*>(ymsc_HeapCalloc(s.arcs.size(), sizeof(int32_t)));
    for (size_t k = 0; k < s.arcs.size(); ++k) {
      p.arcIdx[k] = s.arcs[k].first;
      p.dirs[k] = s.arcs[k].second;
      p.arcs[k] = &r->arcs[s.arcs[k].first];
    }
    if (!s.names.empty()) {
      p.names = ystr_StringListCreate(0);
      for (const char16_t* n : s.names) ystr_StringListAppend(p.names, n);
    }
  }
  // Derived values come last, when all arcs and polygons are linked, with the arc lengths ahead of
  // the polygon lengths that build on them.
  ymos_ArcLength(r->arcs, r->narcs);
  ymos_PolyArea(r->polygons, r->npolygons);
  ymos_PolyLenByArcLen(r->polygons, r->npolygons);
  ymos_RegionBbox(r, nullptr);
  return Region(r);
}

// Three unit squares side by side along x (0..3 by 0..1), polygons 0, 1, 2,
// sharing the arcs at x = 1 and x = 2.
//   points: 0 (0,0) 1 (1,0) 2 (2,0) 3 (3,0) 4 (3,1) 5 (2,1) 6 (1,1) 7 (0,1)
inline Region threeSquares() {
  // Each shared side is stored once and used by two polygons in opposite directions. The middle
  // square goes 1 to 2, 2 to 5, 5 to 6, then takes arc 1 (points 1, 6) backwards from 6 to 1,
  // which closes its ring.
  return buildRegion({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {1, 1}, {0, 1}},
                     {
                         {{6, 7, 0, 1}, 0, -1, 1},  // left square's outer boundary
                         {{1, 6}, 0, 1, 2},         // shared x = 1 (left square on its left)
                         {{1, 2}, 1, -1, 3},        // middle bottom
                         {{2, 5}, 1, 2, 4},         // shared x = 2
                         {{5, 6}, 1, -1, 5},        // middle top
                         {{2, 3, 4, 5}, 2, -1, 6},  // right square's outer boundary
                     },
                     {
                         {0, {{0, 0}, {1, 0}}, {u"a"}},
                         {1, {{2, 0}, {3, 0}, {4, 0}, {1, 1}}, {u"a", u"b"}},
                         {2, {{5, 0}, {3, 1}}, {u"b"}},
                     });
}

// Everything yfio_Printf writes while alive.
class PrintCapture {
 public:
  // The hook keeps this object's address as its context, so the object must stay where it is; that
  // is why copying is deleted.
  PrintCapture() { yfio_SetPrintfHook(&PrintCapture::hook, this); }
  // Sets the hook to null and does not put back an earlier one, so the lifetimes of two captures
  // must not overlap.
  ~PrintCapture() { yfio_SetPrintfHook(nullptr, nullptr); }
  PrintCapture(const PrintCapture&) = delete;
  PrintCapture& operator=(const PrintCapture&) = delete;
  const std::string& text() const { return text_; }

 private:
  static void hook(void* ctx, const Ytxt_Text* t) {
    static_cast<PrintCapture*>(ctx)->text_ += sc::ytxt::toUtf8(t);
  }
  std::string text_;
};

// Fails the test when the platform heap holds more or fewer blocks at the end
// of the scope than at its start.
class HeapBalance {
 public:
  // Declare this before the owners in a scope: locals are destroyed in reverse order, so their
  // blocks are then released before the destructor compares the counts.
  HeapBalance() : start_(ymsc_HeapLiveBlocks()) {}
  ~HeapBalance() {
    EXPECT_EQ(ymsc_HeapLiveBlocks(), start_) << "heap blocks leaked or freed twice";
  }
  HeapBalance(const HeapBalance&) = delete;
  HeapBalance& operator=(const HeapBalance&) = delete;

 private:
  int64_t start_;
};

}  // namespace sctest::geomtest

#endif
