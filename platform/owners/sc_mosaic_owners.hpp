// Owners of the records of the library's own interface (include/ymos_*.h):
// the same Owner template as the platform's records in sc_owners.hpp.  They
// sit in a header of their own because the platform stands below the
// geometry: no platform source includes this one, so the platform never sees
// the records built on it.  A new interface record gets its alias here.
#ifndef SC_MOSAIC_OWNERS_HPP
#define SC_MOSAIC_OWNERS_HPP

#include "sc_owners.hpp"
#include "ymos_centre_line.h"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymos_matching.h"
#include "ymos_polyline.h"
#include "ymos_region.h"
#include "ymos_reprojection.h"

namespace sc::own {

// Frees a polynomial pair (what the reprojection fits return): both
// polynomials, then the block that holds them.
inline void freePolyPair(Ymos_PolyPair* pair) {
  if (!pair) return;
  yfga_PolynomialDelete(pair[0]);
  yfga_PolynomialDelete(pair[1]);
  ymsc_HeapFree(pair);
}

namespace detail {
inline void blockArrayDelete(Ymos_CoordinateBlockArray* a) {
  ymos_CoordinateBlockArrayDelete(a, nullptr);
}
inline void workDelete(Ymos_LayerStackArrayStruc* w) {
  ymos_LayerStackArrayStrucDelete(w, nullptr);
}
inline void workXDelete(Ymos_LayerStackArrayXStruc* w) {
  ymos_LayerStackArrayXStrucDelete(w, nullptr);
}
inline void idTargetDestroy(Ymos_IDTarget* t) { ymos_IDTargetDestroy(t, nullptr); }
inline void idTargetListDestroy(Ymos_IDTargetList* l) { ymos_IDTargetListDestroy(l, nullptr); }
}  // namespace detail

using Region = Owner<Ymos_Region, ymos_RegionFree>;
using Polyline = Owner<Ymos_Polyline, ymos_PolylineFree>;
using Polylines = Owner<Ymos_PolylinePtr, ymos_PolylinePtrFree>;
using CommonPolygons = Owner<Ymos_CommonPolygons, ymos_CommonPolygonsFree>;
using BlockArray = Owner<Ymos_CoordinateBlockArray, detail::blockArrayDelete>;
using PolyPair = Owner<Ymos_PolyPair, freePolyPair>;
using HistogramStack = Owner<Ygda_BaseDataStack, ymos_HistogramStackDelete>;
using ExtReference = Owner<Ymos_ExtReference, ymos_ExtReferenceDelete>;
using Work = Owner<Ymos_LayerStackArrayStruc, detail::workDelete>;
using WorkX = Owner<Ymos_LayerStackArrayXStruc, detail::workXDelete>;
using CBInfo = Owner<Ymos_CBInfo, ymos_CBInfoDestroy>;
using IDInfo = Owner<Ymos_IDInfo, ymos_IDInfoDestroy>;
using DRAParameterSet = Owner<Ymos_DRAParameterSet, ymos_DRAParameterSetDestroy>;
using IDTarget = Owner<Ymos_IDTarget, detail::idTargetDestroy>;
using IDTargetList = Owner<Ymos_IDTargetList, detail::idTargetListDestroy>;
using FilterData = Owner<Ywaf_FilterData, ywaf_FreeFilterData>;

}  // namespace sc::own

#endif
