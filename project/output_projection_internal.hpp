// Helpers of the output-space operations: the polynomial fit of a record's
// map space into the project's, and the carrying of an area through it.
#ifndef PROJECT_OUTPUT_PROJECTION_INTERNAL_HPP
#define PROJECT_OUTPUT_PROJECTION_INTERNAL_HPP

#include "project_internal.hpp"
#include "ymos_polyline.h"
#include "ymos_reprojection.h"

namespace sc::mso {

// A one-name list of the name (null when the heap refuses it).
Ystr_StringList* oneName(const Ytxt_Text* name);

// The best state of an object: clipped, else output, else native (null when
// it has none).
const Ymos_CoordinateBlockArray* bestState(const Ymso_Object* object);

// The area carried through the source-to-output polynomial of the pair: one
// entry per native entry, every part densified at 0.15 of the distance that
// one diagonal pixel step of mapInfo's centre covers in the output space.
// The first name list holds firstName when it is given.  Null with a report
// in e when a part cannot be carried.
Ymos_CoordinateBlockArray* carryArea(const Ymos_PolyPair* pair, const Yprj_MapInfo* mapInfo,
                                     const Ymos_CoordinateBlockArray* native,
                                     const Ytxt_Text* firstName, Yerr_ErrorReport** err);

}  // namespace sc::mso

#endif
