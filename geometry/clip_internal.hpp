// Helpers of the clipping by cutlines: side-name tests, the push-out of a
// line end past a box, and the ordering of crossings along a line.
#ifndef GEOMETRY_CLIP_INTERNAL_HPP
#define GEOMETRY_CLIP_INTERNAL_HPP

#include <vector>

#include "region_internal.hpp"
#include "ymos_overlay.h"

namespace sc::clip {

// Every name of names occurs in list.
bool containsAll(const Ystr_StringList* list, const Ystr_StringList* names);
// names select list: as many names, each occurring in list.
bool selects(const Ystr_StringList* names, const Ystr_StringList* list);

// End E (neighbour N on the line) moved along N -> E to just past the box.
// E itself when E and N coincide (the line has no direction there).
Ymos_Point pushOut(const Ymos_Point& E, const Ymos_Point& N, const Yvec_Bbox& box);

// Exchange passes that put the records of one line segment (seg1) in order
// of |dx| + |dy| from that segment's start, start(i).  x, y and the other
// segment (and arc) move; at most as many passes as records.
template <typename StartOf>
void orderAlongLine(Ymos_Inter* r, int32_t n, StartOf start) {
  for (int32_t pass = 0; pass < n; ++pass) {
    bool swapped = false;
    for (int32_t k = 0; k + 1 < n; ++k) {
      if (r[k].seg1 != r[k + 1].seg1) continue;
      const Ymos_Point s = start(r[k].seg1);
      double d0 = std::fabs(r[k].x - s.x) + std::fabs(r[k].y - s.y);
      double d1 = std::fabs(r[k + 1].x - s.x) + std::fabs(r[k + 1].y - s.y);
      if (d0 > d1) {
        std::swap(r[k].x, r[k + 1].x);
        std::swap(r[k].y, r[k + 1].y);
        std::swap(r[k].seg2, r[k + 1].seg2);
        std::swap(r[k].arc2, r[k + 1].arc2);
        std::swap(r[k].angle, r[k + 1].angle);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

// A crossing table owned by a scope.
struct InterTable {
  Ymos_InterPtr* t = nullptr;
  InterTable();
  ~InterTable() { interPtrFree(t); }
  InterTable(const InterTable&) = delete;
  InterTable& operator=(const InterTable&) = delete;
  // Appends a record; false (with the table unchanged) when it cannot grow.
  bool add(const Ymos_Inter& r, Yerr_ErrorReport** err);
  int32_t count() const { return t ? t->count : 0; }
};

}  // namespace sc::clip

#endif
