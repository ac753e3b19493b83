// Regions carried through a polynomial or a transform, densified where a
// non-linear carrier bends their edges.
//
// The region is copied and its points carried in place, so the topology (arcs,
// polygons, their ids and sides) stays as it was.  Densification works arc by
// arc: an arc shared by two polygons is densified once, so neighbours keep an
// identical common boundary.  The bend of each segment is measured as in
// poly_transform.cpp: the carried midpoint's distance from the middle of the
// carried ends, and sqrt(d / t) points are inserted where it exceeds t.
// Points are carried in batches (all midpoints of an arc, then all division
// points), because a transform call (a reprojection above all) costs far more
// than the arithmetic per point.
#include <algorithm>
#include <vector>

#include "poly_eval.hpp"
#include "region_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "ymos_reprojection.h"

namespace {

// What carries the points: a polynomial or a transform.
class Carrier {
 public:
  virtual ~Carrier() = default;
  // Carries the points in place; false with a report.
  virtual bool apply(Ymos_Point* pts, size_t n, Yerr_ErrorReport** err) const = 0;
  // The message of a failure of apply.
  virtual const char16_t* failure() const = 0;
};

class PolyCarrier final : public Carrier {
 public:
  explicit PolyCarrier(const sc::geom::PolyEvaluator& ev) : ev_(ev) {}
  bool apply(Ymos_Point* pts, size_t n, Yerr_ErrorReport**) const override {
    ev_.apply(pts, n);
    return true;
  }
  const char16_t* failure() const override { return u"2DPolyTransPoints failed"; }

 private:
  const sc::geom::PolyEvaluator& ev_;
};

class XFormCarrier final : public Carrier {
 public:
  explicit XFormCarrier(const Yxfr_XForm* t) : t_(t) {}
  bool apply(Ymos_Point* pts, size_t n, Yerr_ErrorReport** err) const override {
    sc::yerr::Slot e(err);
    if (n == 0) return true;
    Yerr_ErrorReport* cause = nullptr;
    matrixFailed_ = false;
    sc::own::Data m(sc::geom::makeMatrix(pts, static_cast<int32_t>(n), &cause));
    if (!m) {
      matrixFailed_ = true;
      e.set(cause);
      return false;
    }
    if (yxfr_Transform(t_, m.get(), m.get(), &cause) != 0) {
      e.set(cause);
      return false;
    }
    for (size_t i = 0; i < n; ++i)
      pts[i] = {sc::geom::matrixX(m.get(), static_cast<int32_t>(i)),
                sc::geom::matrixY(m.get(), static_cast<int32_t>(i))};
    return true;
  }
  const char16_t* failure() const override {
    return matrixFailed_ ? u"MatrixCreate failed" : u"Transform failed";
  }

 private:
  const Yxfr_XForm* t_;
  mutable bool matrixFailed_ = false;
};

// Inserts points into the segments of the copy's arcs that the carrier bends
// by more than t.  src is the untransformed region the copy was made from.
bool densifyRegion(const Ymos_Region* src, Ymos_Region* copy, const Carrier& carrier, double t,
                   Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  bool added = false;
  for (int32_t a = 0; a < copy->narcs && a < src->narcs; ++a) {
    const Ymos_Arc& in = src->arcs[a];
    Ymos_Arc& arc = copy->arcs[a];
    int32_t segs = std::min(in.npoints, arc.npoints) - 1;
    if (segs < 1 || !in.pointIdx || !arc.pointIdx) continue;
    auto srcPoint = [&](int32_t k) { return src->points[in.pointIdx[k]]; };
    bool indexesOk = true;
    for (int32_t k = 0; k <= segs; ++k)
      if (in.pointIdx[k] < 0 || in.pointIdx[k] >= src->npoints || arc.pointIdx[k] < 0 ||
          arc.pointIdx[k] >= copy->npoints)
        indexesOk = false;
    if (!indexesOk) continue;
    // The carried midpoints of all segments at once.  The index checks above
    // make every point access below safe on a damaged region, which is then
    // carried without densifying the arc.
    std::vector<Ymos_Point> mids(static_cast<size_t>(segs));
    for (int32_t k = 0; k < segs; ++k) {
      Ymos_Point p = srcPoint(k), q = srcPoint(k + 1);
      mids[k] = {(p.x + q.x) / 2.0, (p.y + q.y) / 2.0};
    }
    Yerr_ErrorReport* cause = nullptr;
    if (!carrier.apply(mids.data(), mids.size(), &cause)) {
      e.set(cause);
      return false;
    }
    std::vector<int32_t> ins(static_cast<size_t>(segs));
    std::vector<Ymos_Point> fresh;
    for (int32_t k = 0; k < segs; ++k) {
      const Ymos_Point& qa = copy->points[arc.pointIdx[k]];
      const Ymos_Point& qb = copy->points[arc.pointIdx[k + 1]];
      ins[k] = sc::geom::insertedPoints(sc::geom::strayOf(mids[k], qa, qb), t);
      if (ins[k] == 1) {
        fresh.push_back(mids[k]);
      } else if (ins[k] >= 2) {
        Ymos_Point p = srcPoint(k), q = srcPoint(k + 1);
        for (int32_t j = 1; j <= ins[k]; ++j) {
          double f = static_cast<double>(j) / (ins[k] + 1);
          fresh.push_back({p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)});
        }
      }
    }
    if (fresh.empty()) continue;
    // Division points are carried; a single midpoint is already.
    {
      std::vector<Ymos_Point> toCarry;
      std::vector<size_t> where;
      size_t at = 0;
      for (int32_t k = 0; k < segs; ++k) {
        if (ins[k] >= 2)
          for (int32_t j = 0; j < ins[k]; ++j) {
            toCarry.push_back(fresh[at + j]);
            where.push_back(at + j);
          }
        at += static_cast<size_t>(ins[k]);
      }
      if (!carrier.apply(toCarry.data(), toCarry.size(), &cause)) {
        e.set(cause);
        return false;
      }
      for (size_t i = 0; i < where.size(); ++i) fresh[where[i]] = toCarry[i];
    }
    // Append the new points to the copy and rebuild the arc's index list.
    int32_t first = copy->npoints;
    int32_t extra = static_cast<int32_t>(fresh.size());
    int32_t npts = arc.npoints + extra;
    if (!sc::geom::heapResize(copy->points, static_cast<size_t>(first + extra))) {
      e.fail(u"ymos_PolyTransRegion", __LINE__, nullptr, u"No memory");
      return false;
    }
    std::copy(fresh.begin(), fresh.end(), copy->points + first);
    copy->npoints = first + extra;
    added = true;
    sc::own::Heap<int32_t> idx(sc::geom::heapArray<int32_t>(static_cast<size_t>(npts)));
    sc::own::Heap<Ymos_Point*> ptrs(sc::geom::heapArray<Ymos_Point*>(static_cast<size_t>(npts)));
    if (!idx || !ptrs) {
      sc::geom::rebuildRegionPointers(copy);
      e.fail(u"ymos_PolyTransRegion", __LINE__, nullptr, u"No memory");
      return false;
    }
    int32_t w = 0, next = first;
    for (int32_t k = 0; k < segs; ++k) {
      idx.get()[w++] = arc.pointIdx[k];
      for (int32_t j = 0; j < ins[k]; ++j) idx.get()[w++] = next++;
    }
    for (int32_t k = segs; k < arc.npoints; ++k) idx.get()[w++] = arc.pointIdx[k];
    ymsc_HeapFree(arc.pointIdx);
    ymsc_HeapFree(arc.points);
    arc.pointIdx = idx.release();
    arc.points = ptrs.release();
    arc.npoints = npts;
  }
  // The point array may have moved: every arc's pointers follow its indexes.
  if (added) sc::geom::rebuildRegionPointers(copy);
  return true;
}

// The shared plan of ymos_PolyTransRegion and ymos_XformTransRegion.
Ymos_Region* transRegion(const char16_t* origin, const Ymos_Region* region, const Carrier& carrier,
                         bool affine, bool shiftOnly, double tolerance, int32_t densify,
                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Region copy(ymos_RegionCopy(region, &cause));
  if (!copy) {
    e.fail(origin, __LINE__, cause, u"RegionCopy failed");
    return nullptr;
  }
  if (!carrier.apply(copy->points, static_cast<size_t>(copy->npoints), &cause)) {
    e.fail(origin, __LINE__, cause, carrier.failure());
    return nullptr;
  }
  // A pure shift changes no length, area or perimeter, so only the boxes are
  // recomputed.  An affine map keeps edges straight, so it is never densified.
  if (!(affine && shiftOnly)) {
    if (!affine && densify) {
      if (!densifyRegion(region, copy.get(), carrier, std::max(tolerance, 1e-7), &cause)) {
        e.fail(origin, __LINE__, cause, carrier.failure());
        return nullptr;
      }
    }
    ymos_ArcLength(copy->arcs, copy->narcs);
    ymos_PolyLenByArcLen(copy->polygons, copy->npolygons);
    ymos_PolyArea(copy->polygons, copy->npolygons);
  }
  ymos_PolyBbox(copy->polygons, copy->npolygons, nullptr);
  Yvec_Bbox* box = ymos_BboxByPoints(copy->bbox, copy->points, copy->npoints, &cause);
  if (!box) {
    e.fail(origin, __LINE__, cause, u"No memory");
    return nullptr;
  }
  copy->bbox = box;
  return copy.release();
}

bool hasPoints(const Ymos_Region* r) { return r && r->npoints > 0 && r->points; }

}  // namespace

extern "C" {

Ymos_Region* ymos_PolyTransRegion(const Yfga_Polynomial* polynomial, const Ymos_Region* region,
                                  double tolerance, int32_t densify, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_PolyTransRegion";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Ymos_Region* {
    sc::geom::PolyEvaluator ev;
    if (!polynomial || polynomial->order < 1 || !hasPoints(region)) {
      e.fail(kOrigin, __LINE__, nullptr, u"Invalid inputs");
      return nullptr;
    }
    if (!ev.load(polynomial)) {
      // Not a 2-D polynomial of an order the evaluator takes.
      e.fail(kOrigin, __LINE__, nullptr, u"2DPolyTransPoints failed");
      return nullptr;
    }
    bool affine = polynomial->order == 1;
    bool shift = affine && ygda_BaseDataGetElement(polynomial->coefficients, 0, 0) == 1.0 &&
                 ygda_BaseDataGetElement(polynomial->coefficients, 0, 1) == 0.0 &&
                 ygda_BaseDataGetElement(polynomial->coefficients, 1, 0) == 0.0 &&
                 ygda_BaseDataGetElement(polynomial->coefficients, 1, 1) == 1.0;
    PolyCarrier carrier(ev);
    return transRegion(kOrigin, region, carrier, affine, shift, tolerance, densify, e.ptr());
  });
}

Ymos_Region* ymos_XformTransRegion(const Yxfr_XForm* transform, const Ymos_Region* region,
                                   double tolerance, int32_t densify, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_XformTransRegion";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Ymos_Region* {
    if (!transform || !hasPoints(region)) {
      e.fail(kOrigin, __LINE__, nullptr, u"Invalid inputs");
      return nullptr;
    }
    // Whether the transform reduces to an affine map decides the plan as for a
    // polynomial; without the scratch matrix it is treated as non-linear, and
    // the bend test then finds nothing to insert.
    bool affine = false, shift = false;
    sc::own::Data abc(ygda_BaseDataCreate(2, 3, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
    if (abc) {
      sc::yerr::Owned dropped;
      affine = yxfr_XFormAffineExtractIfPresent(transform, abc.get(), &dropped) != 0;
      shift = affine && ygda_BaseDataGetElement(abc.get(), 0, 0) == 1.0 &&
              ygda_BaseDataGetElement(abc.get(), 0, 1) == 0.0 &&
              ygda_BaseDataGetElement(abc.get(), 1, 0) == 0.0 &&
              ygda_BaseDataGetElement(abc.get(), 1, 1) == 1.0;
    }
    XFormCarrier carrier(transform);
    return transRegion(kOrigin, region, carrier, affine, shift, tolerance, densify, e.ptr());
  });
}

}  // extern "C"
