// Clipping an open line to the stretch between its first two crossings with
// a polygon's boundary.
//
// The algorithm, in steps:
//   1. drop repeated points, so that each end has a direction;
//   2. push an end that lies inside the polygon's box out along the line to
//      just past the box, so that the line surely crosses the boundary where
//      it leaves the polygon (a line drawn to end inside still gets a cut);
//   3. list the line's crossings with every ring of the polygon, a crossing
//      within kTol of one already listed counted once (a line through a
//      vertex meets two edges there);
//   4. order the crossings along the line: by segment, then by distance from
//      the segment's start;
//   5. the result is the first crossing, the line's points between the first
//      two crossings, and the second crossing, cleaned of loops and
//      redundant points.
#include <algorithm>
#include <cmath>
#include <new>

#include "clip_internal.hpp"
#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymos_clip.h"
#include "ymos_predicates.h"

namespace {

constexpr const char16_t* kOrigin = u"ymos_ClipCoordinateBlockToPolyline";

Ymos_Polyline* clipLine(const Yfga_CoordBlock* line, const Ymos_Region* region,
                        const Ymos_Polygon* polygon, const Ystr_StringList* leftNames,
                        const Ystr_StringList* rightNames, sc::yerr::Slot& e) {
  if (!line || line->count < 1 || !line->matrices || !sc::geom::isCoordMatrix(line->matrices[0]) ||
      line->matrices[0]->columns < 2) {
    e.fail(kOrigin, __LINE__, nullptr, u"Invalid input data block");
    return nullptr;
  }
  // A polygon of fewer than two images has no seam to cut: the line is
  // returned whole.
  if (!region || region->npolygons < 1 || !polygon || !polygon->names ||
      polygon->names->count < 2) {
    sc::yerr::Owned dropped;
    return ymos_CoordinateBlockToPolyline(line, leftNames, rightNames, &dropped);
  }
  // Repeated points first: a line end needs a direction to be pushed out.
  std::vector<Ymos_Point> pts;
  for (const Ymos_Point& p : sc::geom::readMatrix(line->matrices[0]))
    if (pts.empty() || !sc::geom::samePoint(p, pts.back())) pts.push_back(p);
  const int32_t n = static_cast<int32_t>(pts.size());
  if (n < 2) {
    e.fail(kOrigin, __LINE__, nullptr, u"Invalid input data block");
    return nullptr;
  }
  // Strictly inside: an end on the box side or beyond is outside the polygon
  // or on its boundary already.
  const Yvec_Bbox box = sc::geom::storedBox(*polygon);
  auto inBox = [&](const Ymos_Point& p) {
    return box.xmin < p.x && p.x < box.xmax && box.ymin < p.y && p.y < box.ymax;
  };
  const Ymos_Point start = inBox(pts[0]) ? sc::clip::pushOut(pts[0], pts[1], box) : pts[0];
  const Ymos_Point end =
      inBox(pts[n - 1]) ? sc::clip::pushOut(pts[n - 1], pts[n - 2], box) : pts[n - 1];
  auto linePoint = [&](int32_t k) { return k == 0 ? start : (k == n - 1 ? end : pts[k]); };

  sc::clip::InterTable table;
  sc::yerr::Owned held;
  const bool listed = sc::geom::forEachCrossing(
      n, linePoint, *polygon,
      [&](int32_t i, int32_t a, int32_t k, const Ymos_Point& p, double angle) {
        for (int32_t r = 0; r < table.count(); ++r)
          if (std::fabs(table.t->data[r].x - p.x) < sc::geom::kTol &&
              std::fabs(table.t->data[r].y - p.y) < sc::geom::kTol)
            return true;  // seen
        held.reset();
        return table.add({-1, 0, a, i, k, angle, p.x, p.y}, &held);
      });
  if (!listed) {
    e.fail(kOrigin, __LINE__, held.release(), u"ymsc_New failed");
    return nullptr;
  }
  if (table.count() < 2) {
    e.fail(kOrigin, __LINE__, held.release(), u"The polyline is outside of the polygon");
    return nullptr;
  }
  Ymos_Inter* rec = table.t->data;
  // Along each segment from where it really starts (a pushed-out first end).
  sc::clip::orderAlongLine(rec, table.count(), [&](int32_t seg) { return linePoint(seg - 1); });

  // Crossing r lies on segment seg1 - 1 .. seg1 of the line, so the points
  // strictly between the two crossings are pts[i1] .. pts[i2 - 1].
  const int32_t i1 = rec[0].seg1, i2 = rec[1].seg1;
  int32_t count = 2 + std::max(0, i2 - i1);
  Ymos_Point* out = static_cast<Ymos_Point*>(ymsc_New(sizeof(Ymos_Point) * count));
  if (!out) {
    e.fail(kOrigin, __LINE__, held.release(), u"ymsc_New failed");
    return nullptr;
  }
  int32_t w = 0;
  out[w++] = {rec[0].x, rec[0].y};
  for (int32_t k = i1; k < i2; ++k) out[w++] = pts[k];
  out[w++] = {rec[1].x, rec[1].y};
  out = cleanUp(out, &w);
  out = removeRedundantPoints(out, &w, sc::geom::kTol, sc::geom::kTol);
  Yerr_ErrorReport* cause = nullptr;
  Ymos_Polyline* result = ymos_PolylineCreate(&cause);
  if (!result) {
    ymsc_HeapFree(out);
    e.fail(kOrigin, __LINE__, cause, u"ymsc_New failed");
    return nullptr;
  }
  result->points = out;
  result->npoints = w;
  result->polygonIndex = 0;
  result->leftNames = leftNames ? ystr_StringListCopy(leftNames) : nullptr;
  result->rightNames = rightNames ? ystr_StringListCopy(rightNames) : nullptr;
  return result;
}

}  // namespace

extern "C" Ymos_Polyline* ymos_ClipCoordinateBlockToPolyline(
    const Yfga_CoordBlock* line, const Ymos_Region* region, const Ymos_Polygon* polygon,
    const Ystr_StringList* leftNames, const Ystr_StringList* rightNames, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ymos_ClipCoordinateBlockToPolyline", e, nullptr,
                         [&]() -> Ymos_Polyline* {
                           return clipLine(line, region, polygon, leftNames, rightNames, e);
                         });
}
