// Helpers shared by the geometry sources: the internal operations on regions
// that the overlay, clipping, centre-line, growth and tracing code also call,
// and small C++ tools over the C records.
//
//   - tolerances: kTol (1e-7, the absolute tolerance of the conversions and
//     the clean-up) and the comparisons on it;
//   - BoxAccumulator: a box grown point by point from (1e10, 1e10, -1e10,
//     -1e10), written into a Yvec_Bbox at the end;
//   - ringArea: the signed area of a point ring;
//   - heap arrays: heapArray<T>(n) (zeroed) and heapResize<T>(p, n) (grown
//     or shrunk, the tail zeroed, p kept on failure), owned by
//     sc::own::Heap<T>; the owners of the records (sc::own::Region, Names,
//     Block, ...) come with sc_mosaic_owners.hpp, included here;
//   - pointer arrays: rebuildArcPoints / rebuildPolygonArcs /
//     rebuildRegionPointers make Ymos_Arc.points and Ymos_Polygon.arcs point
//     at the entries their index arrays name (null for an index out of range);
//     call them after every copy or reallocation of the point or arc array;
//   - walking: arcPoint(arc, k, backward) gives the k-th point of an arc in
//     its walking direction;
//   - boxes and crossings: polygonBox / storedBox, and forEachCrossing of a
//     line with a polygon's boundary;
//   - coordinate matrices: matrixX / matrixY address the elements of a 2 x n
//     f64 matrix, readMatrix copies any matrix into points.
#ifndef GEOMETRY_REGION_INTERNAL_HPP
#define GEOMETRY_REGION_INTERNAL_HPP

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "sc_mosaic_owners.hpp"
#include "yfga.h"
#include "ymos_polyline.h"
#include "ymos_predicates.h"
#include "ymos_region.h"
#include "ymsc.h"
#include "ystr.h"
#include "yvec.h"

// Internal operations of the geometry (declared with the region records, so
// that every geometry source can call them).

// Copies src's fields into dst and gives dst new pointIdx and points arrays
// (dst's old ones are freed); points is left zeroed for the caller to rebuild.
// 1, or 0 when the arrays cannot be allocated (dst then has no arrays and
// npoints 0).
int32_t copyArc(const Ymos_Arc* src, Ymos_Arc* dst);
// Copies arc into region->arcs[index] (copyArc) unless one of the first index
// arcs with id above 0 is the same arc, taken either way (same sides, nodes
// and point count): 1 when copied, 0 when refused, -1 when the copy failed.
int32_t addUniqueArc(const Ymos_Arc* arc, Ymos_Region* region, int32_t index);
// Copies src's id, names, box corners, measures, arc indexes and directions
// into dst; dst->arcs becomes a zeroed array for the caller to rebuild.
// 1, or 0 when an allocation failed (dst then holds what was copied so far
// and stays freeable).
int32_t ymos_PolygonCopy(const Ymos_Polygon* src, Ymos_Polygon* dst);
// The polygon's vertices in walking order without the closing point: a new
// heap array of *count points, or null with *count 0.
Ymos_Point* getPolygonPoints(const Ymos_Polygon* polygon, int32_t* count);
// Gives every later holder of a polygon id a new id past the largest one and
// moves the sides of its arcs along.
void makePolygonIdsUnique(Ymos_Region* region);
// cleanUp with the later segments found in a grid (indexed) or by trying
// every one: the same list either way.
Ymos_Point* cleanUpWith(Ymos_Point* p, int32_t* count, bool indexed);
// Thins nearly collinear points; takes points over and returns the array to
// use (new when a point was removed), *count updated.
Ymos_Point* removeRedundantPoints(Ymos_Point* points, int32_t* count, double minChord,
                                  double maxOffset);
// ymos_SegmentIntersect with the angle given by its sign alone (1, -1, or
// the angle itself when it is 0, pi or not a number): the overlays read only
// which way the segments turn, and the arc tangent is the dearest step.
int32_t segmentIntersectTurn(Ymos_Point* const* segA, Ymos_Point* const* segB, Ymos_Point* out,
                             double* turn, double tolerance);
// 1 when the segments cross or touch exactly.
int32_t segmentsCross(double a1x, double a1y, double a2x, double a2y, double b1x, double b1y,
                      double b2x, double b2y);
// Rebuilds the polygons of a region whose arcs carry the inside on one side
// and -1 on the other.  Returns the region, or null when no ring closes or an
// allocation fails, in which case the region has been freed.  Invalid input
// ("Invalid input data") returns the region unchanged with a report.
Ymos_Region* extractPolygons(Ymos_Region* region, Yerr_ErrorReport** err);

namespace sc::geom {

constexpr double kTol = 1e-7;
constexpr double kBoxStart = 1e10;

inline bool within(double v, double a, double b) {
  return a <= b ? (a <= v && v <= b) : (b <= v && v <= a);
}
// Whether segment a-b takes part in the even-odd count of the horizontal
// line at y (half-open in y, so a vertex between two segments counts once),
// and where it crosses that line.  The one expression of every even-odd
// test: a caller that counts a row's crossings ahead counts them exactly
// where the point-in-polygon test does.
inline bool crossesRow(const Ymos_Point& a, const Ymos_Point& b, double y) {
  return (y >= a.y && b.y > y) || (a.y > y && y >= b.y);
}
inline double rowCrossing(const Ymos_Point& a, const Ymos_Point& b, double y) {
  return (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x;
}
// Calls f(a, b) for every segment of the polygon's arcs in order, passing
// over missing points; stops at the first call that returns true and says
// whether one did.
template <class F>
bool forEachSegment(const Ymos_Polygon& polygon, F&& f) {
  for (int32_t k = 0; k < polygon.narcs && polygon.arcs; ++k) {
    const Ymos_Arc* arc = polygon.arcs[k];
    if (!arc || !arc->points) continue;
    for (int32_t j = 1; j < arc->npoints; ++j) {
      const Ymos_Point* a = arc->points[j - 1];
      const Ymos_Point* b = arc->points[j];
      if (a && b && f(*a, *b)) return true;
    }
  }
  return false;
}
// One boundary segment a-b in the even-odd test of point p: true when p lies
// on it; else a crossing of the horizontal line through p is counted on the
// side of p where it falls.  Only a segment whose closed y range holds p.y
// can do either.
inline bool onSegmentElseCount(const Ymos_Point& p, const Ymos_Point& a, const Ymos_Point& b,
                               int32_t& right, int32_t& left) {
  if ((a.x == p.x && a.y == p.y) || (b.x == p.x && b.y == p.y)) return true;
  if (a.y == b.y) return a.y == p.y && within(p.x, a.x, b.x);
  if (crossesRow(a, b, p.y)) {
    const double xi = rowCrossing(a, b, p.y);
    if (xi == p.x) return true;
    if (xi > p.x)
      ++right;
    else
      ++left;
  }
  return false;
}
inline bool samePoint(const Ymos_Point& a, const Ymos_Point& b, double tol = kTol) {
  return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol;
}

struct BoxAccumulator {
  double xmin = kBoxStart, ymin = kBoxStart, xmax = -kBoxStart, ymax = -kBoxStart;
  void add(double x, double y) {
    if (x < xmin) xmin = x;
    if (x > xmax) xmax = x;
    if (y < ymin) ymin = y;
    if (y > ymax) ymax = y;
  }
  void add(const Ymos_Point& p) { add(p.x, p.y); }
  void add(const Yvec_Bbox& b) {
    if (b.xmin < xmin) xmin = b.xmin;
    if (b.xmax > xmax) xmax = b.xmax;
    if (b.ymin < ymin) ymin = b.ymin;
    if (b.ymax > ymax) ymax = b.ymax;
  }
  void store(Yvec_Bbox* b) const {
    b->xmin = xmin;
    b->ymin = ymin;
    b->xmax = xmax;
    b->ymax = ymax;
  }
};

// The signed area of a ring of n points given without its closing point
// (trapezoid sum; positive when counter-clockwise).  A closing point equal
// to the first adds nothing.
inline double ringArea(const Ymos_Point* p, size_t n) {
  double s = 0.0;
  for (size_t i = 0; i + 1 < n; ++i) s += (p[i + 1].y - p[i].y) * (p[i].x + p[i + 1].x);
  if (n > 0) s += (p[0].y - p[n - 1].y) * (p[n - 1].x + p[0].x);
  return s / 2.0;
}

// Heap arrays of the platform heap.
template <typename T>
T* heapArray(size_t n) {
  return static_cast<T*>(ymsc_HeapCalloc(n ? n : 1, sizeof(T)));
}
template <typename T>
bool heapResize(T*& p, size_t n) {
  void* q = ymsc_HeapReCalloc(p, (n ? n : 1) * sizeof(T));
  if (!q) return false;
  p = static_cast<T*>(q);
  return true;
}

// What an arc or a polygon owns (the record itself stays).
void freeArcContents(Ymos_Arc& arc);
void freePolygonContents(Ymos_Polygon& polygon);

// Pointer arrays from index arrays.
void rebuildArcPoints(Ymos_Arc& arc, Ymos_Point* points, int32_t npoints);
void rebuildPolygonArcs(Ymos_Polygon& polygon, Ymos_Arc* arcs, int32_t narcs);
void rebuildRegionPointers(Ymos_Region* region);

// The k-th point of the arc in its walking direction (backward from the last
// point when the direction code has bit 0 set), or null.
inline const Ymos_Point* arcPoint(const Ymos_Arc& arc, int32_t k, bool backward) {
  if (!arc.points || k < 0 || k >= arc.npoints) return nullptr;
  return arc.points[backward ? arc.npoints - 1 - k : k];
}
inline bool isBackward(int32_t dir) { return (dir & 1) != 0; }
inline bool isHole(int32_t dir) { return (dir & 2) != 0; }

// The box of the points of all arcs of a polygon.
BoxAccumulator polygonBox(const Ymos_Polygon& polygon);
// The polygon's stored box, or the box of its arcs' points when it has none.
Yvec_Bbox storedBox(const Ymos_Polygon& polygon);

// Calls visit(i, a, k, point, angle) for each crossing of segment i of a line
// (from line(i - 1) to line(i), i from 1 to n - 1) with segment k of arc a of
// the polygon, in that order; stops, returning false, when visit does.
template <typename LinePoint, typename Visit>
bool forEachCrossing(int32_t n, LinePoint line, const Ymos_Polygon& polygon, Visit visit) {
  for (int32_t i = 1; i < n; ++i) {
    Ymos_Point l0 = line(i - 1), l1 = line(i);
    Ymos_Point* ls[2] = {&l0, &l1};
    for (int32_t a = 0; a < polygon.narcs; ++a) {
      const Ymos_Arc* arc = polygon.arcs[a];
      if (!arc || !arc->points) continue;
      for (int32_t k = 1; k < arc->npoints; ++k) {
        Ymos_Point* as[2] = {arc->points[k - 1], arc->points[k]};
        Ymos_Point out[2];
        double angle = 0.0;
        const int32_t found = ymos_SegmentIntersect(ls, as, out, &angle, 0.0);
        for (int32_t q = 0; q < found && q < 2; ++q)
          if (!visit(i, a, k, out[q], angle)) return false;
      }
    }
  }
  return true;
}

// Elements of a 2 x n f64 coordinate matrix.
inline double& matrixX(Ygda_BaseData* m, int32_t c) { return static_cast<double*>(m->data)[c]; }
inline double& matrixY(Ygda_BaseData* m, int32_t c) {
  return reinterpret_cast<double*>(static_cast<char*>(m->data) + m->rowStride)[c];
}
// A usable coordinate matrix: at least 2 rows, columns and data.
bool isCoordMatrix(const Ygda_BaseData* m);
// The columns of a coordinate matrix as points (any pixel type).
std::vector<Ymos_Point> readMatrix(const Ygda_BaseData* m);
// A new 2 x n f64 coordinate matrix holding the points.
Ygda_BaseData* makeMatrix(const Ymos_Point* points, int32_t n, Yerr_ErrorReport** err);

}  // namespace sc::geom

#endif
