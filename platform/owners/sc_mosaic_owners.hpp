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
#include "ymso_project.h"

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
inline void idTargetDestroy(Ymos_IDTarget* t) { ymos_IDTargetDestroy(t, nullptr); }
inline void idTargetListDestroy(Ymos_IDTargetList* l) { ymos_IDTargetListDestroy(l, nullptr); }
inline void workDelete(Ymos_LayerStackArrayStruc* w) {
  ymos_LayerStackArrayStrucDelete(w, nullptr);
}
inline void workXDelete(Ymos_LayerStackArrayXStruc* w) {
  ymos_LayerStackArrayXStrucDelete(w, nullptr);
}
inline void mosaicInfoDelete(Ymso_MosaicInfo* p) { ymso_MosaicInfoDelete(p, nullptr); }
inline void imageDelete(Ymso_Image* p) { ymso_ImageDelete(p, nullptr); }
inline void intersectDelete(Ymso_Intersect* p) { ymso_IntersectDelete(p, nullptr); }
inline void cutlineDelete(Ymso_Cutline* p) { ymso_CutlineDelete(p, nullptr); }
inline void outputDelete(Ymso_Output* p) { ymso_OutputDelete(p, nullptr); }
inline void objectDelete(Ymso_Object* p) { ymso_ObjectDelete(p, nullptr); }
inline void resampleInfoDelete(Ymso_ResampleInfo* p) { ymso_ResampleInfoDelete(p, nullptr); }
inline void matchInfoDelete(Ymso_MatchInfo* p) { ymso_MatchInfoDelete(p, nullptr); }
}  // namespace detail

using Region = Owner<Ymos_Region, ymos_RegionFree>;
using Polyline = Owner<Ymos_Polyline, ymos_PolylineFree>;
using Polylines = Owner<Ymos_PolylinePtr, ymos_PolylinePtrFree>;
using CommonPolygons = Owner<Ymos_CommonPolygons, ymos_CommonPolygonsFree>;
using BlockArray = Owner<Ymos_CoordinateBlockArray, detail::blockArrayDelete>;
using PolyPair = Owner<Ymos_PolyPair, freePolyPair>;
using CBInfo = Owner<Ymos_CBInfo, ymos_CBInfoDestroy>;
using IDInfo = Owner<Ymos_IDInfo, ymos_IDInfoDestroy>;
using DRAParameterSet = Owner<Ymos_DRAParameterSet, ymos_DRAParameterSetDestroy>;
using IDTarget = Owner<Ymos_IDTarget, detail::idTargetDestroy>;
using IDTargetList = Owner<Ymos_IDTargetList, detail::idTargetListDestroy>;
using FilterData = Owner<Ywaf_FilterData, ywaf_FreeFilterData>;
using HistogramStack = Owner<Ygda_BaseDataStack, ymos_HistogramStackDelete>;
using ExtReference = Owner<Ymos_ExtReference, ymos_ExtReferenceDelete>;
using Work = Owner<Ymos_LayerStackArrayStruc, detail::workDelete>;
using WorkX = Owner<Ymos_LayerStackArrayXStruc, detail::workXDelete>;

// The project's records (ymso_project.h).  An image owned alone holds no
// colour-balancing infos (those are released with the project).
using MosaicInfo = Owner<Ymso_MosaicInfo, detail::mosaicInfoDelete>;
using Image = Owner<Ymso_Image, detail::imageDelete>;
using Intersect = Owner<Ymso_Intersect, detail::intersectDelete>;
using Cutline = Owner<Ymso_Cutline, detail::cutlineDelete>;
using Output = Owner<Ymso_Output, detail::outputDelete>;
using Object = Owner<Ymso_Object, detail::objectDelete>;
using ResampleInfo = Owner<Ymso_ResampleInfo, detail::resampleInfoDelete>;
using MatchInfo = Owner<Ymso_MatchInfo, detail::matchInfoDelete>;
using ExcludeArea = Owner<Ymso_SpectralExcludeArea, ymso_SpectralExcludeAreaDelete>;

}  // namespace sc::own

#endif
