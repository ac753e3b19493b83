// Side names, line-end push-out and the crossing table of the clipping.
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

InterTable::InterTable() {
  t = static_cast<Ymos_InterPtr*>(ymsc_HeapCalloc(1, sizeof(Ymos_InterPtr)));
}

bool InterTable::add(const Ymos_Inter& r, Yerr_ErrorReport** err) {
  if (!t) return false;
  const int32_t n = t->count;
  interPtrCreate(n + 1, t, err);
  if (t->count != n + 1) return false;
  t->data[n] = r;
  return true;
}

}  // namespace sc::clip
