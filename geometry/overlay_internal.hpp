// The arc-node overlay machinery that the union, the intersection and the
// line buffer's region mix share:
//
//   - the polygon-pair table (Ymos_PolidPtr) that gives each piece of an
//     overlay its polygon id, with getPolidIndex (intersection ids 0, 1, ...)
//     and getPolidIndexOffset (union ids: b's, a's + offset, offset + base +
//     k for pieces covered by both);
//   - getLeftRightPolygons and sortIntersections;
//   - sc::ovl::Matcher, the point matching of the overlays (relative 1e-12 for a
//     union without tolerance, absolute otherwise);
//   - sc::ovl::Overlay: crossing search, duplicate removal, the result's points
//     and the cutting of arcs at their crossings, in the b-first numbering;
//   - sc::ovl::RingBuilder: the rebuilding of the polygons of one id from the
//     result's arcs, over traceRings and joinHoles (which the common
//     polygons and the polygon rebuilding of subsets and outlines use too);
//   - sc::ovl::Result and sc::ovl::PairTable: the result region while it is built
//     (points, arc slots, compaction) and the pair table that names its
//     polygons.
#ifndef GEOMETRY_OVERLAY_INTERNAL_HPP
#define GEOMETRY_OVERLAY_INTERNAL_HPP

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_overlay.h"
#include "ymos_region.h"

// One record of the pair table: the result polygon id and the input polygons
// of b and a it covers (-1 for none).
struct Ymos_Polid {
  int32_t id;
  int32_t idB;
  int32_t idA;  // in the union shifted by the union's offset
  int32_t indexB;
  int32_t indexA;
};

struct Ymos_PolidPtr {
  int32_t count;
  Ymos_Polid* data;
};

// As interPtrCreate, for the pair table ("Error allocating polidPtr->data").
void polidPtrCreate(int32_t n, Ymos_PolidPtr* table, Yerr_ErrorReport** err);
void polidPtrFree(Ymos_PolidPtr* table);

// The intersection's pair id of (idB, idA): -1 when either is -1, the index of
// the record holding the pair, or a new record appended at *count.  The
// table grows when *count reaches its size; -1 when it cannot.
int32_t getPolidIndex(int32_t idB, int32_t idA, const Ymos_Region* b, const Ymos_Region* a,
                      Ymos_PolidPtr* table, int32_t* count);
// The union's polygon id of (idB, idA): idB when idA is -1, idA + offset when
// idB is -1, else the id of the record from start on holding (idB, idA +
// offset), or a new one with id (position - start) + offset + base.  -1 (and
// *failed set) when the table cannot grow.
int32_t getPolidIndexOffset(int32_t idB, int32_t idA, int32_t offset, int32_t base,
                            const Ymos_Region* b, const Ymos_Region* a, Ymos_PolidPtr* table,
                            int32_t* count, int32_t start, bool* failed = nullptr);

// The ids of the first polygons (in array order, flag not negative; null
// flags accept all) that contain the points offset to the right and to the
// left of the segment's midpoint; -1 for none.  A segment of zero length has
// no sides: both -1.
void getLeftRightPolygons(const Ymos_Point* const* segment, double offset,
                          const Ymos_Polygon* polygons, const int32_t* flags, int32_t n,
                          int32_t* rightOut, int32_t* leftOut);

// The probes of getLeftRightPolygons: the points offset to the right and to
// the left of the segment's midpoint; false for a segment of zero length.
bool sideProbes(const Ymos_Point* const* segment, double offset, Ymos_Point* right,
                Ymos_Point* left);

// Orders the n record indexes of order (already sorted by segment position,
// seg1 when which is 1, else seg2) so that records of one segment follow each
// other by increasing |dx| + |dy| from the segment's start points[seg - 1].
void sortIntersections(int32_t* order, int32_t n, const Ymos_Inter* records,
                       Ymos_Point* const* points, int32_t which);

namespace sc::ovl {

constexpr double kSideOffset = 5e-8;

// Point matching of the overlays.
struct Matcher {
  double t = 1e-7;
  bool relative = false;

  static Matcher forUnion(double tolerance);
  static Matcher absolute(double tolerance);
  // The scale D of a test over these points (1 for absolute matching).
  double scale(std::initializer_list<const Ymos_Point*> pts) const;
  bool same(const Ymos_Point& p, const Ymos_Point& q, double D) const {
    return std::fabs(p.x - q.x) / D < t && std::fabs(p.y - q.y) / D < t;
  }
};

// The other region's polygons on either side of a piece of an arc.
struct Sides {
  int32_t left = -1;
  int32_t right = -1;
};

// A piece of a cut arc: result point indexes and the other region's sides.
struct Piece {
  std::vector<int32_t> idx;
  Sides other;
};

// The pieces of a cut arc in one list of point indexes, for a caller that
// cuts many arcs and keeps the list from one to the next.
struct PieceList {
  struct Item {
    size_t at, n;  // its point indexes: n in idx from at
    Sides other;
  };
  std::vector<int32_t> idx;
  std::vector<Item> items;
  int32_t* points(const Item& item) { return idx.data() + item.at; }
};

// ymos_PointInsidePoly against each polygon of a region, for many points in
// one band of y: each polygon's boundary segments that reach into the band
// are kept once, and a point of the band is tried only against those (the
// others cannot count for it: onSegmentElseCount); a point outside the band
// takes the plain test.  The same answers as ymos_PointInsidePoly, for the
// region as it was when this was made.
class PolygonBand {
 public:
  PolygonBand(const Ymos_Region* region, double ymin, double ymax);
  bool inside(const Ymos_Point& p, int32_t polygon) const;
  // getLeftRightPolygons over the region's polygons with these tests.
  void leftRight(const Ymos_Point* const* segment, double offset, const int32_t* flags,
                 int32_t* rightOut, int32_t* leftOut) const;

 private:
  struct Segment {
    Ymos_Point a, b;
  };
  const Ymos_Region* region_;
  double ymin_, ymax_;
  std::vector<size_t> first_;  // polygon i's segments: [first_[i], first_[i + 1])
  std::vector<Segment> segments_;
};

// The first segment of positive length of the points (start index), or -1.
int32_t firstProperSegment(const Ymos_Point* pts, const int32_t* idx, int32_t n);

// The other region's polygons beside the polyline of points idx[0..n-1] of
// pts, taken at its first segment of positive length.
Sides sidesOf(const Ymos_Point* pts, const int32_t* idx, int32_t n, const Ymos_Region* other,
              const int32_t* flags);

// The sides against b of a segment of a, answered without b's polygons:
// as getLeftRightPolygons over them would answer (the line buffer's band
// keeps its one ring apart from a region).
class SidesOfB {
 public:
  virtual void leftRight(const Ymos_Point* const* segment, double offset, int32_t* rightOut,
                         int32_t* leftOut) const = 0;

 protected:
  ~SidesOfB() = default;
};

// One overlay of a over b.  Set the flags, then run findCrossings,
// removeDuplicates and buildPoints (or writePoints) in that order
// (Result::begin does); then cut the arcs.
class Overlay {
 public:
  Overlay(const Ymos_Region* a, const Ymos_Region* b, Matcher matcher);
  // Starts a new overlay of a over b as the constructor does, keeping the
  // working arrays' room (for a caller that runs many small overlays).
  void reset(const Ymos_Region* a, const Ymos_Region* b, Matcher matcher);

  const Ymos_Region* a;
  const Ymos_Region* b;
  Matcher match;
  int32_t nb = 0;  // b's point count: a's points follow in the b-first numbering

  std::vector<int32_t> polyFlagA, polyFlagB;  // 0 taken part, -1 left out
  std::vector<int32_t> arcFlagA, arcFlagB;    // -1 left out, else crossing count
  std::vector<int32_t> pointMap;              // result index of each point of a
  std::vector<Ymos_Inter> records;
  Yvec_Bbox boxA{}, boxB{};  // the regions' boxes

  // Polygon flags: 0 for the polygons whose box meets a polygon box of the
  // other region (inside the other's region box), -1 for the rest.  True
  // when some polygon takes part.
  bool flagPolygons();

  // Crossings of every b arc with every a arc whose flags are not negative.
  void findCrossings();
  // Drops plain crossings that repeat a crossing matched to a vertex.
  void removeDuplicates();
  // Writes b's points, a's unmapped points and the new crossing points into
  // region (points and npoints) and turns every record's vertex into its
  // result point index.  False when the array cannot be allocated.
  bool buildPoints(Ymos_Region* region);
  // The same into pts, room for pointCapacity() points; the count written.
  size_t pointCapacity() const;
  int32_t writePoints(Ymos_Point* pts);

  // The result index of point k of an arc of b (ofB) or of a.
  int32_t resultIndex(bool ofB, int32_t pointIndex) const {
    return ofB ? pointIndex : pointMap[pointIndex];
  }
  // The arc's point indexes in the result numbering.
  std::vector<int32_t> resultIndexes(bool ofB, const Ymos_Arc& arc) const;
  // The pieces of a cut arc (flag above 0) with the other region's
  // polygons beside each; pts are the result's points.
  std::vector<Piece> cutArc(bool ofB, int32_t arcIndex, const Ymos_Point* pts) const;
  // The same pieces into out (emptied first).
  void cutArcInto(bool ofB, int32_t arcIndex, const Ymos_Point* pts, PieceList& out) const;
  // The other region's polygons beside an uncut arc of b (ofB) or of a,
  // given by its result indexes (resultIndexes): -1 both when the midpoint of
  // its first segment lies outside the other region's box.
  Sides uncutSides(bool ofB, const std::vector<int32_t>& idx, const Ymos_Point* pts) const {
    return uncutSides(ofB, idx.data(), static_cast<int32_t>(idx.size()), pts);
  }
  // The same over n result indexes (an arc of b's own pointIdx: b's points
  // keep their indexes in the result).
  Sides uncutSides(bool ofB, const int32_t* idx, int32_t n, const Ymos_Point* pts) const;

  // Number of records, an upper bound of the result's arcs.
  int32_t maxArcs() const;

  // The sides of a's arcs against b come from the part of b's polygons in
  // the band of a's box, kept at the first such test (for a b far larger
  // than a: the answers are the same, and a test costs that part, not all
  // of b).
  bool indexB = false;
  // With indexB, the sides of a's arcs against b come from here instead.
  const SidesOfB* sidesOfB = nullptr;

  // The box of an arc or a segment, and whether two lie too far apart to
  // meet (overlay_core.cpp).
  struct Span {
    double xmin, ymin, xmax, ymax;
    bool apart(const Span& o) const;
  };

 private:
  // The other region's polygons beside the points (sidesOf), for an arc of
  // b (ofB) or of a.
  Sides otherSides(bool ofB, const Ymos_Point* pts, const int32_t* idx, int32_t n) const;

  // Each arc's records, by arc of b (1) and of a (2): arc i's are
  // ids[at[i]] to ids[at[i + 1]].
  struct ByArc {
    std::vector<int32_t> at, ids;
    void build(const std::vector<Ymos_Inter>& recs, int32_t narcs, bool ofB);
  };
  ByArc byArc1_, byArc2_;
  mutable std::unique_ptr<PolygonBand> bBand_;
  // Working arrays kept from one overlay to the next (reset): the boxes of
  // a's arcs and segments, the records given new points, and a cut's
  // records in order, its arc's result indexes and its pieces.
  std::vector<Span> spansA_, segSpansA_;
  std::vector<size_t> firstSegA_;
  std::vector<int32_t> fresh_;
  mutable std::vector<int32_t> order_, arcIdx_;
  mutable PieceList pieces_;
};

// A result arc over an uncut input arc: its fields over the given result
// point indexes (id 1, point pointers for the caller to rebuild).
inline Ymos_Arc uncutArc(const Ymos_Arc& src, std::vector<int32_t>& idx) {
  Ymos_Arc arc = src;
  arc.points = nullptr;
  arc.pointIdx = idx.data();
  arc.fnode = idx.front();
  arc.tnode = idx.back();
  arc.id = 1;
  return arc;
}
// A result arc over a piece of a cut arc, its n point indexes idx (id 2,
// sides for the caller).
inline Ymos_Arc pieceArc(int32_t* idx, size_t n) {
  Ymos_Arc arc{};
  arc.id = 2;
  arc.npoints = static_cast<int32_t>(n);
  arc.pointIdx = idx;
  arc.fnode = idx[0];
  arc.tnode = idx[n - 1];
  return arc;
}
inline Ymos_Arc pieceArc(Piece& piece) { return pieceArc(piece.idx.data(), piece.idx.size()); }

// The result region of an overlay while it is built: its points first, then
// its arcs, written one by one into slots made up front (narcs counts the
// slots until closeArcs).
class Result {
 public:
  // Runs ov's crossing search and duplicate removal, makes the region and
  // writes its points.  False on failure: a report under origin when the
  // region cannot be made, none when its points cannot.
  bool begin(Overlay& ov, const char16_t* origin, sc::yerr::Slot& e);
  Ymos_Region* get() const { return region_.get(); }
  Ymos_Region* release() { return region_.release(); }

  // Room for n arcs; false when it cannot be allocated.
  bool reserveArcs(int32_t n);
  // Copies the arc into the next slot (copyArc); false when that failed.
  bool copy(const Ymos_Arc& arc);
  // Copies the arc into the next slot unless an arc written before is the
  // same (addUniqueArc); false when the copy failed.
  bool addUnique(const Ymos_Arc& arc);
  // Ends the writing: narcs becomes the number of arcs written.
  void closeArcs() { region_->narcs = used; }

  // Drops the points no arc uses (the others keep their order) and
  // renumbers the arcs' point indexes and nodes.
  void dropUnusedPoints();
  // Shrinks the arc array to the arcs written, points them at the region's
  // points, measures the pieces of cut arcs (id above 1) when measure is set
  // and numbers the arcs 0, 1, ...
  void finishArcs(bool measure);

  int32_t used = 0;  // arcs written

 private:
  sc::own::Region region_;
};

// The pair table of one overlay, freed with it, and its records in use.
struct PairTable {
  // The table's head; false when it cannot be allocated.
  bool allocate();
  Ymos_PolidPtr* get() const { return table.get(); }

  // The table is the overlay's own record: its owner is made here, over the
  // one owner template.
  sc::own::Owner<Ymos_PolidPtr, polidPtrFree> table;
  int32_t count = 0;
};

class PolygonList;

// Rebuilds the polygons of every record of the pair table, in table order,
// after those already in polys (which count as made), names each with the
// names of the polygons of b and a its record covers, moves them all into
// the region and names the region with b's names, then a's.  False when no
// polygon results or an allocation fails.
bool pairPolygons(Ymos_Region* region, const PairTable& pairs, const Ymos_Region* a,
                  const Ymos_Region* b, PolygonList& polys);

// The region's box (the stored box, or one computed from the points when
// there is none).
Yvec_Bbox regionBox(const Ymos_Region& r);
bool boxesOverlap(const Yvec_Bbox& a, const Yvec_Bbox& b);
// Strictly outside the box.
inline bool outsideBox(const Ymos_Point& p, const Yvec_Bbox& b) {
  return p.x < b.xmin || p.x > b.xmax || p.y < b.ymin || p.y > b.ymax;
}

// Polygon records under construction: freed unless handed over.
class PolygonList {
 public:
  PolygonList() = default;
  ~PolygonList();
  PolygonList(const PolygonList&) = delete;
  PolygonList& operator=(const PolygonList&) = delete;
  std::vector<Ymos_Polygon> items;
  // Moves the records into a new heap array (null for none, or on failure:
  // then the records stay here).
  bool release(Ymos_Polygon** out, int32_t* n);
};

// A polygon record over the given arcs of region, with direction codes
// dirs; area and box are computed.  False on allocation failure.
bool makeRing(const Ymos_Region* region, const std::vector<int32_t>& arcs,
              const std::vector<int32_t>& dirs, Ymos_Polygon* out);

// An arc of a ring, walked from its to-node to its from-node when backward.
struct WalkedArc {
  int32_t arc;
  bool backward;
};

// Closed rings through the walked arcs of region: each arc not yet used
// starts a ring in its direction, and any unused arc that continues the open
// end joins it, wherever it stands in the list, until the ring closes (of
// several, the first after the arc last taken, else the first in the list:
// the arc that repeated passes over the list in order would take).  Chains
// that do not close are left out (their arcs stay used); with retry, such a
// chain of more than one arc frees all its arcs but the last one taken and
// starts again from the same arc.  Each ring is the indexes into arcs of
// its members in walking order.
std::vector<std::vector<size_t>> traceRings(const Ymos_Region* region,
                                            const std::vector<WalkedArc>& arcs, bool retry = false);
// The polygon record of a traced ring (makeRing with codes 0 and 1).
bool ringPolygon(const Ymos_Region* region, const std::vector<WalkedArc>& arcs,
                 const std::vector<size_t>& ring, Ymos_Polygon* out);
// Moves the rings of positive area into out as polygons, in ring order, each
// with the holes that lie in it: a ring of area 0 or below goes to the first
// ring of positive area holding the midpoint of the first segment of its
// first arc.  A ring with holes becomes a new record over all their arcs
// (hole codes raised by 2, area the sum, the outer ring's names, and its box
// when outerBox, else the box of all the arcs).  Holes stay in rings.  False
// on allocation failure.
bool joinHoles(const Ymos_Region* region, PolygonList& rings, PolygonList& out, bool outerBox);

// Rebuilds polygons of one id at a time from the result's arcs (whose points
// and pointers are final).
class RingBuilder {
 public:
  // Use counts: 2 for arcs with equal sides, 1 for arcs with one side -1,
  // plus one per polygon already made (in the region, or in made) that uses
  // the arc.
  explicit RingBuilder(Ymos_Region* region, const std::vector<Ymos_Polygon>* made = nullptr);
  // Appends to out the polygons of this id (id set, no names, perimeter
  // computed).  False on allocation failure.
  bool rebuild(int32_t id, PolygonList& out);

 private:
  Ymos_Region* region_;
  std::vector<int32_t> use_;
};

}  // namespace sc::ovl

#endif
