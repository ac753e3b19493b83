// The internal steps of the centre lines: one centre line along a stretch of
// a point ring, the thinning of a ring before it, and the lines of one
// closed ring of tagged arcs (shared by the overlap-polygon and the
// common-polygon centre lines).
//
// A point ring is an array of indexes into a region's point array, walked
// with the polygon on its left, whose last entry stands for the same point
// as its first.  A stretch [from, to] is the run of ring entries from index
// from to index to.  A hole list holds the point indexes of hole rings one
// after another, kHoleSeparator between two rings whose points do not
// continue one another.
#ifndef GEOMETRY_CENTRE_LINE_INTERNAL_HPP
#define GEOMETRY_CENTRE_LINE_INTERNAL_HPP

#include <cstdint>
#include <vector>

#include "ymos_polyline.h"
#include "ymos_region.h"

constexpr int32_t kHoleSeparator = -999;

// Appends to result one line (without names) along the middle between the
// stretch [from, to] of the ring of m entries and the rest of the ring
// (closed 1: the stretch is the whole ring and the line is closed), kept
// clear of the holes.  w above 1e-7 thins the stretch and the rest first
// (splitPointRing).  Nothing is appended for missing input, m < 2, from >=
// to, indexes out of range, or a line of fewer than 2 points.
void computePolygonCenterline(Ymos_PolylinePtr* result, const Ymos_Region* region,
                              const int32_t* ring, int32_t m, int32_t from, int32_t to,
                              int32_t closed, const int32_t* holes, int32_t nholes, double w);

// A new ring (ymsc heap) made of the stretch [*from, *to] and the rest of
// the ring, each with its outward points that lie within w of the chord of
// their neighbours dropped, unless that chord would touch the other part or
// a hole.  *m, *from and *to describe the new ring (the stretch comes first).
// Null when an allocation fails or the input is unusable.
int32_t* splitPointRing(const Ymos_Region* region, const int32_t* ring, int32_t* m, int32_t* from,
                        int32_t* to, const int32_t* holes, int32_t nholes, double w);

namespace sc::centre {

// What lies beyond an outer arc of a polygon.
enum Tag : int32_t { kFirstGroup = 1, kOtherGroup = 2, kOutside = 3 };

// An arc of a ring: its index in the region, walking direction and tag.
struct RingArc {
  int32_t arc;
  bool backward;
  int32_t tag;
};

// True when names holds a name of group (the same text, or the same
// pointer).
bool sharesName(const Ystr_StringList* names, const Ystr_StringList* group);

// The tag of an outer arc walked in the given direction: kOutside when the
// polygon beyond names no polygon of the region, kFirstGroup when that
// polygon carries a name of group, else kOtherGroup.
int32_t tagBeyond(const Ymos_Region* region, const Ymos_Arc& arc, bool backward,
                  const Ystr_StringList* group);

// Appends to *result (created when null) the centre lines of one closed ring
// of outer arcs in walking order: one closed line when all arcs carry the
// same group's tag, else one line per run of arcs of one group (outside
// counting with the group of fewer arcs); none when all lie outside.  Each
// line's rightNames is a copy of sideA (tag 1) or sideB (tag 2) for the
// group beyond the stretch it follows, its leftNames a copy of the other.
// False when an allocation failed.
bool ringLines(Ymos_PolylinePtr** result, const Ymos_Region* region,
               const std::vector<RingArc>& ringArcs, const std::vector<int32_t>& holes, double w,
               const Ystr_StringList* sideA, const Ystr_StringList* sideB);

}  // namespace sc::centre

#endif
