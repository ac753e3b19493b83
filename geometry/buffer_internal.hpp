// The region mix behind the line buffer: an overlay of two regions that
// keeps only the outer boundary of their union.
#ifndef GEOMETRY_BUFFER_INTERNAL_HPP
#define GEOMETRY_BUFFER_INTERNAL_HPP

#include "overlay_internal.hpp"
#include "ymos_polyline.h"
#include "ymos_region.h"

// A new region of the outline of the union of a (the new shape) and b (the
// buffer so far), holes included: every arc keeps 0 on its inside and -1 on
// its outside, polygons have id 0 and no names, and arc lengths and
// perimeters are left for the caller.  Points match when both coordinate
// differences are below max(tolerance, 1e-7).  Null without a report for a
// missing input or when nothing closes; "Cannot initialize the new region"
// when the region cannot be created.
Ymos_Region* regionMix(const Ymos_Region* a, const Ymos_Region* b, double tolerance,
                       Yerr_ErrorReport** err);
// The same mix for a b the caller gives up once the mix has succeeded: the
// result takes over the arrays of b's arcs that it keeps whole, so b is left
// fit only to be freed.  Faster for a b far larger than a (a line buffer
// growing segment by segment), the same region bit for bit.  When the
// result is null without a report b is as it was; after a report it can
// only be freed.
Ymos_Region* regionMixInto(const Ymos_Region* a, Ymos_Region* b, double tolerance,
                           Yerr_ErrorReport** err);

// The mix's sides of an arc or piece from its own sides and the other
// region's polygons beside it; false when it lies inside the other region.
bool mixSides(const Ymos_Arc& own, const sc::ovl::Sides& other, int32_t* l, int32_t* r);
// The mix's last steps over a region whose arcs are final: its polygons
// traced from the arcs, holes joined, ids 0, and its box.  False when no
// polygon closes or an allocation fails.
bool closeMixedRegion(Ymos_Region* r);

// ymos_LineBuffer built with the copying mix (regionMix) at every segment:
// the plain form, the same region bit for bit, kept to check the other
// against.
Ymos_Region* lineBufferByCopies(const Ymos_Polyline* line, double distance, double tolerance,
                                Yerr_ErrorReport** err);

#endif
