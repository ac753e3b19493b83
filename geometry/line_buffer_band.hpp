// The line buffer's band kept from mix to mix.
//
// A mix makes a new region of the whole band: every point and arc is
// copied and renumbered and the polygons are traced again, though the ten
// points of a segment's shape change the band only where they lie, so a
// line of n segments costs n^2.  Band keeps the band instead as records
// that live from mix to mix: points under numbers that never change (the
// region's numbering is their order, the unused ones left out), arcs in a
// list ordered by labels (the region's arc order), found by grid cell and
// by node.  A mix runs the overlay's own steps over the shape and the arcs
// near it alone (a region of those arcs), since the arcs far from the shape
// take no part: they have no crossings, keep their sides and stay where they
// are, and a piece is compared for a repeat only with the arcs at its nodes
// that come before it.
//
// The one thing a mix reads of the rest of the band is its polygons, to
// tell on which side of the band the pieces of the shape lie.  While the
// band is a single ring (every arc on its boundary walked once, each node
// entered and left once, its area clearly positive) its one polygon is that
// ring, and the side test is the even-odd test against the ring's segments
// in the probe's row.  Each mix proves that the ring stays one: the arcs it
// takes out run as one path between two nodes and the arcs it puts in run
// as one path between the same nodes.  When the proof fails the band is
// made into the region the plain mix makes and its polygons traced: when
// none closes the mix is undone (the plain mix leaves the segment out); when
// they are one ring the band goes on; otherwise the region is handed back
// and the buffer goes on with plain mixes.
#ifndef GEOMETRY_LINE_BUFFER_BAND_HPP
#define GEOMETRY_LINE_BUFFER_BAND_HPP

#include <cstdint>
#include <memory>
#include <queue>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "overlay_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "ymos_region.h"

namespace sc::ovl {

// A short list of record numbers, two of them held in place (a node of
// the ring starts and ends one arc each) and the rest, seldom any, apart:
// small and cheap to move, as the band holds one per point.
class FewIds {
 public:
  size_t size() const { return n_; }
  int32_t operator[](size_t i) const { return i < 2 ? in_[i] : (*more_)[i - 2]; }
  void push_back(int32_t v) {
    if (n_ < 2) {
      in_[n_] = v;
    } else {
      if (!more_) more_ = std::make_unique<std::vector<int32_t>>();
      more_->push_back(v);
    }
    ++n_;
  }
  // Takes v out; the last one takes its place.
  void erase(int32_t v) {
    for (size_t i = 0; i < n_; ++i) {
      if ((*this)[i] != v) continue;
      const int32_t last = (*this)[n_ - 1];
      (i < 2 ? in_[i] : (*more_)[i - 2]) = last;
      if (--n_ >= 2) more_->pop_back();
      return;
    }
  }

 private:
  uint32_t n_ = 0;
  int32_t in_[2] = {-1, -1};
  std::unique_ptr<std::vector<int32_t>> more_;
};

// Lists by grid cell: in an array over the cells of a given range while
// they are no more than the limit, else (and outside it) in a hash map.
template <class T>
class CellLists {
 public:
  CellLists() = default;
  CellLists(int64_t cx0, int64_t cy0, int64_t cx1, int64_t cy1, int64_t limit) {
    if (cx1 < cx0 || cy1 < cy0) return;
    const int64_t nx = cx1 - cx0 + 1, ny = cy1 - cy0 + 1;
    if (nx > limit || ny > limit || nx * ny > limit) return;
    cx0_ = cx0;
    cy0_ = cy0;
    nx_ = nx;
    ny_ = ny;
    dense_.resize(static_cast<size_t>(nx * ny));
  }
  std::vector<T>& at(int64_t cx, int64_t cy) {
    if (std::vector<T>* d = denseAt(cx, cy)) return *d;
    return sparse_[cx * 0x100000007LL + cy];
  }
  std::vector<T>* find(int64_t cx, int64_t cy) {
    if (std::vector<T>* d = denseAt(cx, cy)) return d;
    auto it = sparse_.find(cx * 0x100000007LL + cy);
    return it == sparse_.end() ? nullptr : &it->second;
  }

 private:
  std::vector<T>* denseAt(int64_t cx, int64_t cy) {
    const int64_t x = cx - cx0_, y = cy - cy0_;
    if (x < 0 || y < 0 || x >= nx_ || y >= ny_) return nullptr;
    return &dense_[static_cast<size_t>(y * nx_ + x)];
  }
  int64_t cx0_ = 0, cy0_ = 0, nx_ = 0, ny_ = 0;
  std::vector<std::vector<T>> dense_;
  std::unordered_map<int64_t, std::vector<T>> sparse_;
};

class Band final : public SidesOfB {
 public:
  // Points match when both coordinate differences are below tolerance
  // (already raised); cell is the side of the grid's cells, row the height
  // of the rows of the ring's segments, and the band lies mostly in the box
  // (x0, y0)-(x1, y1); the cells and rows held in arrays are no more than
  // limit (a few per segment of the line), the others are hashed.
  Band(double tolerance, double cell, double row, double x0, double y0, double x1, double y1,
       int64_t limit)
      : tol_(tolerance),
        cell_(cell),
        row_(row),
        x0_(x0),
        y0_(y0),
        x1_(x1),
        y1_(y1),
        limit_(limit),
        cells_(cellOf(x0, cell), cellOf(y0, cell), cellOf(x1, cell), cellOf(y1, cell), limit),
        rows_(0, cellOf(y0, row), 0, cellOf(y1, row), limit) {}

  // Takes r (a mixed region, or the first shape) when it is one ring that
  // is its only polygon; false, with r left to the caller, otherwise.
  bool adopt(sc::own::Region& r);
  bool active() const { return active_; }

  enum class Outcome {
    Mixed,    // the shape is in the band
    LeftOut,  // the plain mix gives nothing: the band is as it was
    Handed,   // the band is no longer one ring: *out is the mixed region
    Failed    // an allocation failed: the band is as it was
  };
  Outcome mix(const Ymos_Region* shape, sc::own::Region* out);

  // The band as the region the plain mixes make, arcs and polygons; the
  // band is empty after.  Null when an allocation fails.
  Ymos_Region* release();

  // The side test of the shape's pieces against the band's one ring.
  void leftRight(const Ymos_Point* const* segment, double offset, int32_t* rightOut,
                 int32_t* leftOut) const override;

 private:
  struct Rec {
    Ymos_Arc f{};                  // the arc's fields; nodes are point numbers
    uint32_t at = 0, n = 0;        // its point numbers: n in the pool from at
    uint64_t label = 0;            // its place in the region's order
    int32_t prev = -1, next = -1;  // the list, taken-out records included
    bool alive = false;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // the box of its points
    bool walked() const { return f.lpoly != f.rpoly; }
    // Walked with the band on its left: backward when its left is outside.
    int32_t start() const { return f.lpoly != 0 ? f.tnode : f.fnode; }
    int32_t end() const { return f.lpoly != 0 ? f.fnode : f.tnode; }
  };
  struct Box {
    double xmin, ymin, xmax, ymax;
  };
  // A segment of the ring in a row: its record, its number there and its
  // points in the arc's order.
  struct RowSeg {
    int32_t rec, seg;
    Ymos_Point a, b;
    bool operator==(const RowSeg& o) const { return rec == o.rec && seg == o.seg; }
  };

  std::span<const int32_t> pointsOf(const Rec& r) const { return {pool_.data() + r.at, r.n}; }
  void clear();
  int32_t addPoint(const Ymos_Point& p);
  // Puts a record in before record at (at the end for -1) under label, or
  // takes one out or back, keeping every index and tally; undo takes back
  // what this mix did.
  int32_t insert(Rec r, int32_t at, uint64_t label);
  void kill(int32_t id);
  void revive(int32_t id);
  void enter(int32_t id);
  void leave(int32_t id);
  void index(int32_t id, bool present);
  void undo();
  std::pair<double, double> trapezoids(const Rec& r) const;
  // A label between the record before at and at (after the last for -1),
  // the list relabelled when there is no room.
  bool labelBefore(int32_t at, uint64_t* label) const;
  void relabel();
  uint64_t labelFor(int32_t at);
  // Whether an arc written before label joins the same nodes with the same
  // sides (either way round) and has as many points: the plain mix writes
  // no repeat.
  bool repeated(const Ymos_Arc& arc, uint64_t label) const;
  // Mixes the arc in before at (at the end for -1) unless it repeats an arc
  // before it; idx are its point indexes in the mix's result (num_ gives
  // their numbers in the band).
  void addUnique(Ymos_Arc arc, std::span<const int32_t> idx, int32_t at);
  // The live records near the box, in the band's order.
  const std::vector<int32_t>& near(const Yvec_Bbox& box);
  bool ringStaysOne() const;
  Box box() const;
  bool inside(const Ymos_Point& p, const Box& box) const;
  // The band's points and arcs as the plain mix numbers them, no polygons.
  Ymos_Region* region() const;
  static int64_t cellOf(double v, double side);
  int64_t cellOf(double v) const { return cellOf(v, cell_); }
  int64_t rowOf(double y) const { return cellOf(y, row_); }

  double tol_, cell_, row_, x0_, y0_, x1_, y1_;
  int64_t limit_;
  bool active_ = false;
  sc::own::Region plain_;  // the region adopted, while no mix has changed it
  std::vector<Rec> recs_;
  int32_t head_ = -1, tail_ = -1, live_ = 0;
  std::vector<Ymos_Point> pts_;
  std::vector<int32_t> pool_;             // the records' point numbers
  std::vector<int32_t> refs_, ringRefs_;  // uses by arcs, and by the ring's arcs
  std::vector<FewIds> from_;              // live records by from-node
  std::vector<FewIds> out_, in_;          // live walked records by start, end
  CellLists<int32_t> cells_;              // records by cell
  // The ring's segments (record, segment number, points) by row.
  mutable CellLists<RowSeg> rows_;
  // Records and segments over too many cells for the lists above.
  std::vector<int32_t> bigCells_;
  mutable std::vector<RowSeg> bigRows_;
  // The ring's points by coordinate, largest first (the others negated),
  // for the ring's box; stale entries are dropped when they come up.
  mutable std::priority_queue<std::pair<double, int32_t>> boxHeaps_[4];
  double area_ = 0.0, areaAbs_ = 0.0;  // the ring's trapezoid sum and its size
  // This mix's records taken out and put in.
  std::vector<int32_t> killed_, added_;
  // The region of a mix's near arcs: a point's number in it (else -1), the
  // band's number of each of its points, and its arrays.
  std::vector<int32_t> localOf_, localGlobal_;
  // A mix's working lists: the near records, the band's number of each
  // point of its result, the shape's arcs kept (their result indexes in
  // shapeIdx_), and the paths taken off and put on the ring.
  struct ShapeArc {
    Ymos_Arc arc;
    size_t at, n;
  };
  std::vector<int32_t> nearIds_, num_, shapeIdx_;
  std::vector<ShapeArc> fromShape_;
  mutable std::vector<int32_t> gone_, come_;
  std::vector<Ymos_Point> localPoints_;
  std::vector<Ymos_Arc> localArcs_;
  std::vector<int32_t> localIdx_;
  std::vector<Ymos_Point*> localPtrs_;
  // The overlay of a mix, its result's points and the pieces of a cut arc.
  std::unique_ptr<Overlay> ov_;
  std::vector<Ymos_Point> resultPoints_;
  PieceList pieces_;
};

}  // namespace sc::ovl

#endif
