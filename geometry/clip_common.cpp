// Side names, line-end push-out and the crossing table of the clipping.
//
// The clipping of lines and regions by a polygon shares three small tools:
// the test that a list of names selects the sides of a polygon (same count,
// every name present: the order of names is free), the push-out that carries a
// line end lying inside the polygon's box to just outside it, and a crossing
// table owned by a scope.
#include <cmath>

#include "clip_internal.hpp"
#include "yerr.hpp"

namespace sc::clip {

bool containsAll(const Ystr_StringList* list, const Ystr_StringList* names) {
  if (!names) return true;
  for (int32_t i = 0; i < names->count; ++i)
    if (ystr_StringListFind(list, names->strings[i]) < 0) return false;
  return true;
}

bool selects(const Ystr_StringList* names, const Ystr_StringList* list) {
  return names && list && names->count == list->count && containsAll(list, names);
}

// A point outside the polygon's box is surely outside the polygon, so a line
// end prolonged to there crosses the ring wherever the line leaves the
// polygon, and the clipping then finds that crossing like any other.  The end
// is moved along the line through N and E, in the direction N -> E, to the
// side of the box it heads for along its dominant axis: dividing by the larger
// of dx, dy keeps the other coordinate well conditioned, and crossing that side
// puts the point past the box whatever the other coordinate.  The margin kTol
// puts it strictly outside, since a point on the box side would still count as
// "in the box" for the ends' test of the callers.
Ymos_Point pushOut(const Ymos_Point& E, const Ymos_Point& N, const Yvec_Bbox& box) {
  const double dx = N.x - E.x, dy = N.y - E.y;
  if (dx == 0.0 && dy == 0.0) return E;
  const double t = sc::geom::kTol;
  Ymos_Point p;
  if (std::fabs(dy) > std::fabs(dx)) {
    if (dy > 0.0) {
      p.y = box.ymin - t;
      p.x = E.x - (E.y - box.ymin + t) * dx / dy;
    } else {
      p.y = box.ymax + t;
      p.x = E.x - (E.y - box.ymax - t) * dx / dy;
    }
  } else if (dx > 0.0) {
    p.x = box.xmin - t;
    p.y = E.y - (E.x - box.xmin + t) * dy / dx;
  } else {
    p.x = box.xmax + t;
    p.y = E.y - (E.x - box.xmax - t) * dy / dx;
  }
  return p;
}

// A failed allocation leaves t null; add() then fails, so the table needs no
// separate state of its own.
InterTable::InterTable() {
  t = static_cast<Ymos_InterPtr*>(ymsc_HeapCalloc(1, sizeof(Ymos_InterPtr)));
}

bool InterTable::add(const Ymos_Inter& r, Yerr_ErrorReport** err) {
  if (!t) return false;
  // interPtrCreate grows the table in place to n + 1 entries and leaves it as it
  // was when that fails, so the count tells whether the entry has room.
  const int32_t n = t->count;
  interPtrCreate(n + 1, t, err);
  if (t->count != n + 1) return false;
  t->data[n] = r;
  return true;
}

}  // namespace sc::clip
