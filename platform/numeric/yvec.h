/* yvec_: boxes and arc length. */
#ifndef YVEC_H
#define YVEC_H

#include "yfga.h"

YPLAT_BEGIN_C

/* A box read and written directly. */
typedef struct Yvec_Bbox {
  double xmin;
  double ymin;
  double xmax;
  double ymax;
} Yvec_Bbox;

/* A new box, initialised to (1e10, 1e10, -1e10, -1e10). */
YPLAT_API Yvec_Bbox* yvec_BboxCreate(Yerr_ErrorReport** err);
YPLAT_API void yvec_BboxDelete(Yvec_Bbox* box);
YPLAT_API Yvec_Bbox* yvec_BboxCopy(const Yvec_Bbox* box, Yerr_ErrorReport** err);
/* A new box holding both; a null operand gives a copy of the other (both
 * null: a report). */
YPLAT_API Yvec_Bbox* yvec_BboxUnionBbox(const Yvec_Bbox* a, const Yvec_Bbox* b,
                                        Yerr_ErrorReport** err);
/* 1 when the boxes overlap or touch (shared edges and corners count), else
 * 0; the common box into overlap (may be null) when they do.  A null box is
 * 0 with a report. */
YPLAT_API int32_t yvec_BboxOverlapBbox(const Yvec_Bbox* a, const Yvec_Bbox* b, Yvec_Bbox* overlap,
                                       Yerr_ErrorReport** err);
/* A new box of the common part (degenerate for touching boxes), or null:
 * without a report for disjoint boxes, with one for a null box. */
YPLAT_API Yvec_Bbox* yvec_BboxIntersectBbox(const Yvec_Bbox* a, const Yvec_Bbox* b,
                                            Yerr_ErrorReport** err);
/* The length of the first matrix of the block as a polyline (open: the last
 * point is not joined to the first), or -1 with a report. */
YPLAT_API double yvec_LengthOfArc(const Yfga_CoordBlock* block, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
