// The crossing table and the polygon-pair table of the overlays, the side
// test of a segment and the ordering of crossings along an arc.
#include <algorithm>
#include <cmath>

#include "overlay_internal.hpp"
#include "yerr.hpp"
#include "ymos_predicates.h"

namespace {

// Grows or shrinks a table record array to n records, the new ones zeroed.
template <typename Table, typename Record>
bool resizeTable(Table* table, int32_t n) {
  void* q = ymsc_HeapReCalloc(table->data, static_cast<size_t>(n) * sizeof(Record));
  if (!q) return false;
  table->data = static_cast<Record*>(q);
  table->count = n;
  return true;
}

int32_t polygonIndexById(const Ymos_Region* r, int32_t id) {
  if (!r || id == -1) return -1;
  for (int32_t i = 0; i < r->npolygons; ++i)
    if (r->polygons[i].id == id) return i;
  return -1;
}

// Appends a record at *count, growing the table by one record when it is full.
bool appendPolid(Ymos_PolidPtr* table, int32_t* count, const Ymos_Polid& rec) {
  if (*count >= table->count) {
    sc::yerr::Owned e;
    polidPtrCreate(*count + 1, table, &e);
    if (e || *count >= table->count) return false;
  }
  table->data[*count] = rec;
  ++*count;
  return true;
}

}  // namespace

extern "C" void interPtrCreate(int32_t n, Ymos_InterPtr* table, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (n < 1) {
    // The table goes with its head: callers must not use it again.
    interPtrFree(table);
    return;
  }
  if (!table) {
    e.fail(u"interPtrCreate", __LINE__, nullptr, u"Invalid input intersection table");
    return;
  }
  if (!resizeTable<Ymos_InterPtr, Ymos_Inter>(table, n))
    e.fail(u"interPtrCreate", __LINE__, nullptr, u"Error allocating intersectPtr->data");
}

extern "C" void interPtrFree(Ymos_InterPtr* table) {
  if (!table) return;
  ymsc_HeapFree(table->data);
  ymsc_HeapFree(table);
}

void polidPtrCreate(int32_t n, Ymos_PolidPtr* table, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (n < 1) {
    polidPtrFree(table);
    return;
  }
  if (!table) {
    e.fail(u"polidPtrCreate", __LINE__, nullptr, u"Invalid input pair table");
    return;
  }
  if (!resizeTable<Ymos_PolidPtr, Ymos_Polid>(table, n))
    e.fail(u"polidPtrCreate", __LINE__, nullptr, u"Error allocating polidPtr->data");
}

void polidPtrFree(Ymos_PolidPtr* table) {
  if (!table) return;
  ymsc_HeapFree(table->data);
  ymsc_HeapFree(table);
}

int32_t getPolidIndex(int32_t idB, int32_t idA, const Ymos_Region* b, const Ymos_Region* a,
                      Ymos_PolidPtr* table, int32_t* count) {
  if (idB == -1 || idA == -1) return -1;
  for (int32_t k = 0; k < *count; ++k)
    if (table->data[k].idB == idB && table->data[k].idA == idA) return k;
  int32_t index = *count;
  Ymos_Polid rec{index, idB, idA, polygonIndexById(b, idB), polygonIndexById(a, idA)};
  if (!appendPolid(table, count, rec)) return -1;
  return index;
}

int32_t getPolidIndexOffset(int32_t idB, int32_t idA, int32_t offset, int32_t base,
                            const Ymos_Region* b, const Ymos_Region* a, Ymos_PolidPtr* table,
                            int32_t* count, int32_t start, bool* failed) {
  if (idA == -1) return idB;
  if (idB == -1) return idA + offset;
  for (int32_t k = start; k < *count; ++k)
    if (table->data[k].idB == idB && table->data[k].idA == idA + offset) return table->data[k].id;
  int32_t id = (*count - start) + offset + base;
  Ymos_Polid rec{id, idB, idA + offset, polygonIndexById(b, idB), polygonIndexById(a, idA)};
  if (!appendPolid(table, count, rec)) {
    if (failed) *failed = true;
    return -1;
  }
  return id;
}

// The side probes: points `offset` to either side of the segment's
// midpoint, at right angles to it.  The overlays pass kSideOffset, 5e-8,
// half their smallest point tolerance: boundaries nearer to each other than
// that have been merged, so a probe stays in the piece beside its segment.
bool sideProbes(const Ymos_Point* const* segment, double offset, Ymos_Point* right,
                Ymos_Point* left) {
  const Ymos_Point& s = *segment[0];
  const Ymos_Point& t = *segment[1];
  double dx = t.x - s.x, dy = t.y - s.y;
  double len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0)) return false;
  double f = offset / len;
  double mx = (s.x + t.x) / 2.0, my = (s.y + t.y) / 2.0;
  *right = {mx + dy * f, my - dx * f};
  *left = {mx - dy * f, my + dx * f};
  return true;
}

void getLeftRightPolygons(const Ymos_Point* const* segment, double offset,
                          const Ymos_Polygon* polygons, const int32_t* flags, int32_t n,
                          int32_t* rightOut, int32_t* leftOut) {
  *rightOut = -1;
  *leftOut = -1;
  Ymos_Point right, left;
  if (!sideProbes(segment, offset, &right, &left)) return;
  for (int32_t i = 0; i < n && (*rightOut == -1 || *leftOut == -1); ++i) {
    if (flags && flags[i] < 0) continue;
    if (*rightOut == -1 && ymos_PointInsidePoly(&right, &polygons[i])) *rightOut = polygons[i].id;
    if (*leftOut == -1 && ymos_PointInsidePoly(&left, &polygons[i])) *leftOut = polygons[i].id;
  }
}

void sortIntersections(int32_t* order, int32_t n, const Ymos_Inter* records,
                       Ymos_Point* const* points, int32_t which) {
  auto seg = [&](int32_t r) { return which == 1 ? records[r].seg1 : records[r].seg2; };
  auto dist = [&](int32_t r) {
    const Ymos_Point* p = points[seg(r) - 1];
    return std::fabs(records[r].x - p->x) + std::fabs(records[r].y - p->y);
  };
  for (int32_t pass = 0; pass < n; ++pass) {
    bool swapped = false;
    for (int32_t k = 0; k + 1 < n; ++k) {
      if (seg(order[k]) != seg(order[k + 1])) continue;
      if (dist(order[k]) > dist(order[k + 1])) {
        std::swap(order[k], order[k + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

namespace sc::ovl {

// A union without a tolerance of its own matches points relative to their
// size (1e-12 of the largest coordinate): map coordinates of millions of
// metres and file coordinates of a few pixels get the same number of digits.
Matcher Matcher::forUnion(double tolerance) {
  if (tolerance > sc::geom::kTol) return {tolerance, false};
  return {1e-12, true};
}

Matcher Matcher::absolute(double tolerance) { return {std::max(tolerance, sc::geom::kTol), false}; }

double Matcher::scale(std::initializer_list<const Ymos_Point*> pts) const {
  if (!relative) return 1.0;
  double D = sc::geom::kTol;
  for (const Ymos_Point* p : pts) D = std::max({D, std::fabs(p->x), std::fabs(p->y)});
  return D;
}

Yvec_Bbox regionBox(const Ymos_Region& r) {
  if (r.bbox) return *r.bbox;
  sc::geom::BoxAccumulator acc;
  for (int32_t i = 0; i < r.npoints; ++i) acc.add(r.points[i]);
  Yvec_Bbox b;
  acc.store(&b);
  return b;
}

bool boxesOverlap(const Yvec_Bbox& a, const Yvec_Bbox& b) {
  sc::yerr::Owned e;  // the platform's report is not wanted here
  return yvec_BboxOverlapBbox(&a, &b, nullptr, &e) != 0;
}

}  // namespace sc::ovl

namespace sc::ovl {

PolygonBand::PolygonBand(const Ymos_Region* region, double ymin, double ymax)
    : region_(region), ymin_(ymin), ymax_(ymax) {
  const int32_t n = std::max(region->npolygons, 0);
  first_.assign(static_cast<size_t>(n) + 1, 0);
  for (int32_t i = 0; i < n; ++i) {
    sc::geom::forEachSegment(region->polygons[i], [&](const Ymos_Point& a, const Ymos_Point& b) {
      const bool apart = (a.y < ymin && b.y < ymin) || (a.y > ymax && b.y > ymax);
      if (!apart) segments_.push_back({a, b});
      return false;
    });
    first_[static_cast<size_t>(i) + 1] = segments_.size();
  }
}

// ymos_PointInsidePoly's steps: the box, inclusive; then the boundary test
// and the even-odd count, here over the segments that can take part.
bool PolygonBand::inside(const Ymos_Point& p, int32_t polygon) const {
  const Ymos_Polygon& poly = region_->polygons[polygon];
  if (!(p.y >= ymin_ && p.y <= ymax_)) return ymos_PointInsidePoly(&p, &poly) != 0;
  const Yvec_Bbox box = sc::geom::storedBox(poly);
  if (p.x < box.xmin || p.x > box.xmax || p.y < box.ymin || p.y > box.ymax) return false;
  if (poly.narcs < 1 || !poly.arcs) return false;
  int32_t right = 0, left = 0;
  const size_t i = static_cast<size_t>(polygon);
  for (size_t k = first_[i]; k < first_[i + 1]; ++k)
    if (sc::geom::onSegmentElseCount(p, segments_[k].a, segments_[k].b, right, left)) return true;
  return right % 2 == 1 || left % 2 == 1;
}

void PolygonBand::leftRight(const Ymos_Point* const* segment, double offset, const int32_t* flags,
                            int32_t* rightOut, int32_t* leftOut) const {
  *rightOut = -1;
  *leftOut = -1;
  Ymos_Point right, left;
  if (!sideProbes(segment, offset, &right, &left)) return;
  for (int32_t i = 0; i < region_->npolygons && (*rightOut == -1 || *leftOut == -1); ++i) {
    if (flags && flags[i] < 0) continue;
    const int32_t id = region_->polygons[i].id;
    if (*rightOut == -1 && inside(right, i)) *rightOut = id;
    if (*leftOut == -1 && inside(left, i)) *leftOut = id;
  }
}

}  // namespace sc::ovl
