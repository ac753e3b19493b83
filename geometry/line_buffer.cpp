// The buffer of a polyline: a half-octagon-capped shape around each segment,
// merged one by one into the band built so far.
//
// The caps use the eight directions of a regular octagon (its corners at
// the buffer distance, its sides within 8% of it), starting at the multiple
// of 45 degrees nearest to the segment's left normal, so that every shape
// has ten points whatever the distance.  Each shape is merged into the band
// by the region mix (line_buffer_mix.cpp), the outline of the union of the
// two, run over the arcs near the shape alone while the band is one ring
// (line_buffer_band.hpp).
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "buffer_internal.hpp"
#include "line_buffer_band.hpp"
#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_buffer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr char16_t kOrigin[] = u"ymos_LineBuffer";

// Offsets of the buffer distance in the eight directions k * pi / 4; entry 8
// repeats entry 0, and an index above 8 stands for the index minus 8.
class Directions {
 public:
  explicit Directions(double d) {
    for (int k = 0; k < 8; ++k) v_[k] = {d * std::cos(k * kPi / 4.0), d * std::sin(k * kPi / 4.0)};
    v_[8] = v_[0];
  }
  const Ymos_Point& operator[](int k) const { return v_[k > 8 ? k - 8 : k]; }

 private:
  std::array<Ymos_Point, 9> v_;
};

// A one-polygon region of one closed arc over the points (counter-clockwise),
// with its region and polygon boxes.  Null when an allocation fails.
Ymos_Region* shapeRegion(const std::vector<Ymos_Point>& pts) {
  const int32_t n = static_cast<int32_t>(pts.size());
  sc::own::Region r(ymos_RegionInit(nullptr));
  if (!r) return nullptr;
  r->points = sc::geom::heapArray<Ymos_Point>(pts.size());
  r->arcs = sc::geom::heapArray<Ymos_Arc>(1);
  r->polygons = sc::geom::heapArray<Ymos_Polygon>(1);
  if (!r->points || !r->arcs || !r->polygons) return nullptr;
  r->npoints = n;
  std::copy(pts.begin(), pts.end(), r->points);
  r->narcs = 1;
  Ymos_Arc& arc = r->arcs[0];
  arc.pointIdx = sc::geom::heapArray<int32_t>(pts.size() + 1);
  arc.points = sc::geom::heapArray<Ymos_Point*>(pts.size() + 1);
  if (!arc.pointIdx || !arc.points) return nullptr;
  arc.npoints = n + 1;
  for (int32_t k = 0; k <= n; ++k) arc.pointIdx[k] = k % n;
  arc.id = 0;
  arc.fnode = arc.tnode = 0;
  arc.lpoly = 0;
  arc.rpoly = -1;
  sc::geom::rebuildArcPoints(arc, r->points, r->npoints);
  r->npolygons = 1;
  Ymos_Polygon& poly = r->polygons[0];
  poly.arcs = sc::geom::heapArray<Ymos_Arc*>(1);
  poly.arcIdx = sc::geom::heapArray<int32_t>(1);
  poly.dirs = sc::geom::heapArray<int32_t>(1);
  if (!poly.arcs || !poly.arcIdx || !poly.dirs) return nullptr;
  poly.narcs = 1;
  poly.arcs[0] = &arc;
  sc::yerr::Owned e;
  r->bbox = ymos_BboxByPoints(nullptr, r->points, r->npoints, &e);
  if (!r->bbox) return nullptr;
  poly.bbox = yvec_BboxCopy(r->bbox, &e);
  if (!poly.bbox) return nullptr;
  return r.release();
}

// The shape around the segment p-q: from the left normal over the back to
// the right normal at p, then over the front back to the left normal at q.
// Written into slot when it holds a shape already (its ten points and its
// boxes are all that change from segment to segment), else into a new
// region there; false when an allocation fails.
bool segmentShape(const Directions& dir, const Ymos_Point& p, const Ymos_Point& q,
                  sc::own::Region& slot) {
  double t = std::atan2(q.y - p.y, q.x - p.x) + kPi / 2.0;
  if (t < 0.0) t += 2.0 * kPi;
  int k0 = 0;
  for (int k = 0; k <= 8; ++k) {
    if (std::fabs(t - k * kPi / 4.0) <= kPi / 8.0) {
      k0 = k;
      break;
    }
  }
  std::array<Ymos_Point, 10> pts;
  for (int j = 0; j <= 4; ++j) pts[j] = {p.x + dir[k0 + j].x, p.y + dir[k0 + j].y};
  for (int j = 0; j <= 4; ++j) pts[5 + j] = {q.x + dir[k0 + 4 + j].x, q.y + dir[k0 + 4 + j].y};
  if (!slot) {
    slot.reset(shapeRegion(std::vector<Ymos_Point>(pts.begin(), pts.end())));
    return static_cast<bool>(slot);
  }
  Ymos_Region& r = *slot;
  std::copy(pts.begin(), pts.end(), r.points);
  sc::yerr::Owned e;
  if (!ymos_BboxByPoints(r.bbox, r.points, r.npoints, &e)) return false;
  *r.polygons[0].bbox = *r.bbox;
  return true;
}

// The band so far is given up to each mix that replaces it (regionMixInto)
// unless byCopies, when every mix copies what it keeps (regionMix).
Ymos_Region* lineBuffer(const Ymos_Polyline* line, double distance, double tolerance, bool byCopies,
                        Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  tolerance = std::max(tolerance, sc::geom::kTol);
  if (!line || line->npoints < 1 || !line->points || !(distance >= tolerance)) return nullptr;
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Ymos_Region* {
    // Points repeated within the tolerance count once; their original
    // positions name the segments in the warning.
    std::vector<Ymos_Point> pts;
    std::vector<int32_t> at;
    for (int32_t i = 0; i < line->npoints; ++i) {
      const Ymos_Point& p = line->points[i];
      if (!pts.empty() && sc::geom::samePoint(p, pts.back(), tolerance)) continue;
      pts.push_back(p);
      at.push_back(i);
    }
    const Directions dir(distance);
    auto noSpace = [&]() {
      e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space for the buffer");
      return nullptr;
    };

    sc::own::Region buffer;
    int32_t leftOut = 0, firstLeftOut = -1;
    auto leaveOut = [&](size_t i) {
      // The band around this segment stays out; the caller hears of it.
      if (leftOut++ == 0) firstLeftOut = static_cast<int32_t>(i);
    };
    // Unless byCopies, the band is kept from mix to mix while it is one
    // ring (line_buffer_band.hpp), for a line of finite points.
    bool keep = !byCopies;
    for (const Ymos_Point& p : pts) keep = keep && std::fabs(p.x) < 1e15 && std::fabs(p.y) < 1e15;
    double x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
    for (const Ymos_Point& p : pts) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    sc::ovl::Band band(tolerance, distance, distance / 4.0, x0 - 2.0 * distance,
                       y0 - 2.0 * distance, x1 + 2.0 * distance, y1 + 2.0 * distance,
                       keep ? 64 * static_cast<int64_t>(pts.size()) + 4096 : 0);
    if (pts.size() == 1) {
      std::vector<Ymos_Point> octagon;
      for (int k = 0; k < 8; ++k) octagon.push_back({pts[0].x + dir[k].x, pts[0].y + dir[k].y});
      buffer.reset(shapeRegion(octagon));
      if (!buffer) return noSpace();
    } else {
      // Every mix reads the shape and leaves it as it was, so one region
      // serves every segment but the first, which starts the buffer.
      sc::own::Region shape;
      for (size_t i = 1; i < pts.size(); ++i) {
        if (!segmentShape(dir, pts[i - 1], pts[i], shape)) return noSpace();
        if (!buffer && !band.active()) {
          buffer = std::move(shape);
          if (keep) band.adopt(buffer);
          continue;
        }
        if (band.active()) {
          sc::own::Region handed;
          const sc::ovl::Band::Outcome outcome = band.mix(shape.get(), &handed);
          if (outcome == sc::ovl::Band::Outcome::Mixed) continue;
          if (outcome == sc::ovl::Band::Outcome::LeftOut) {
            leaveOut(i);
            continue;
          }
          if (outcome == sc::ovl::Band::Outcome::Handed) {
            buffer = std::move(handed);
            continue;
          }
          // An allocation failed in the band: the plain mix takes this
          // segment and reports what fails there.
          buffer.reset(band.release());
          if (!buffer) return noSpace();
        }
        Yerr_ErrorReport* cause = nullptr;
        Ymos_Region* mixed = byCopies ? regionMix(shape.get(), buffer.get(), tolerance, &cause)
                                      : regionMixInto(shape.get(), buffer.get(), tolerance, &cause);
        if (mixed) {
          yerr_DeleteErrorReport(cause);
          buffer.reset(mixed);
          if (keep) band.adopt(buffer);
        } else if (cause) {
          e.fail(kOrigin, __LINE__, cause, u"Cannot merge the band of segment %d into the buffer",
                 static_cast<int32_t>(i));
          return nullptr;
        } else {
          leaveOut(i);
        }
      }
    }
    if (band.active()) {
      buffer.reset(band.release());
      if (!buffer) return noSpace();
    }

    Ymos_Region* r = buffer.get();
    sc::yerr::Owned ne;
    r->names = ystr_StringListCopy(line->leftNames);
    if (line->leftNames && !r->names) return noSpace();
    r->names = ymos_NamesMerge(r->names, line->rightNames, &ne);
    if (ne) return noSpace();
    for (int32_t p = 0; p < r->npolygons; ++p) {
      Ymos_Polygon& poly = r->polygons[p];
      ystr_StringListDelete(poly.names);
      poly.names = ystr_StringListCopy(r->names);
      if (r->names && !poly.names) return noSpace();
    }
    // A band with a segment left out may fall apart; its parts get ids of
    // their own.
    makePolygonIdsUnique(r);
    ymos_ArcLength(r->arcs, r->narcs);
    ymos_PolyArea(r->polygons, r->npolygons);
    ymos_PolyLenByArcLen(r->polygons, r->npolygons);

    if (leftOut > 0)
      e.warn(kOrigin, __LINE__, nullptr,
             u"The buffer leaves out %d of the %d segments of the line, the first from point "
             u"%d to point %d: their bands could not be merged",
             leftOut, static_cast<int32_t>(pts.size() - 1), at[firstLeftOut - 1], at[firstLeftOut]);
    return buffer.release();
  });
}

}  // namespace

Ymos_Region* lineBufferByCopies(const Ymos_Polyline* line, double distance, double tolerance,
                                Yerr_ErrorReport** err) {
  return lineBuffer(line, distance, tolerance, true, err);
}

extern "C" Ymos_Region* ymos_LineBuffer(const Ymos_Polyline* line, double distance,
                                        double tolerance, Yerr_ErrorReport** err) {
  return lineBuffer(line, distance, tolerance, false, err);
}
