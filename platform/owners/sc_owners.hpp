// Owners of the platform's records: std::unique_ptr aliases that free a
// record with the platform's own release function at the end of a scope.
// The library, the tests, the tools and the benchmarks all take their owners
// from here; a new record gets its alias here, never a hand-written deleter.
// The records of the library's own interface (include/ymos_*.h) have theirs
// in sc_mosaic_owners.hpp, over the same template.
//
// This header stands above every platform layer (it names their records), so
// it is the one platform header that includes from all of them.
#ifndef SC_OWNERS_HPP
#define SC_OWNERS_HPP

#include <memory>

#include "yant.h"
#include "yaoi.h"
#include "ydlm.h"
#include "ydsc.h"
#include "yerr.h"
#include "yfga.h"
#include "yfio.h"
#include "ygda.h"
#include "yhfs.h"
#include "yimg.h"
#include "ymet.h"
#include "ymif.h"
#include "ymsc.h"
#include "ypho.h"
#include "yprj.h"
#include "yrec.h"
#include "ysel.h"
#include "ysta.h"
#include "ystr.h"
#include "yvec.h"
#include "yxfr.h"

namespace sc::own {

// A deleter calling release(p): the one form of every owner.
template <typename T, auto release>
struct Releaser {
  void operator()(T* p) const { release(p); }
};

// A release function that takes more than the record (an error slot, a
// pointer to clear) or releases in more than one call is adapted by a plain
// function named here.
namespace detail {
inline void xformFree(Yxfr_XForm* t) { yxfr_XFormFree(&t, nullptr); }
inline void blockDelete(Yfga_CoordBlock* b) { yfga_CoordBlockDelete(b, nullptr); }
inline void layerClose(Yimg_Layer* l) { yimg_LayerClose(l, nullptr); }
inline void stackClose(Yimg_LayerStack* s) { yimg_LayerStackClose(s, nullptr); }
inline void fileClose(Yfio_File* f) { yfio_Close(f, nullptr); }
inline void colorTableDelete(Ysta_ColorTable* t) { ysta_ColorTableDelete(t, nullptr); }
// A projection pair is quit, then freed.
inline void projectionPairFree(Yprj_ProjectionPair* p) {
  yprj_ProjectionPairQuit(p);
  yprj_ProjectionPairFree(p);
}
// A list whose entries are heap blocks (the terrain cache's file names):
// the entries, then the list.
inline void heapListFree(Ydlm_List* l) {
  for (int32_t i = 0; i < ydlm_CountList(l); ++i)
    ymsc_HeapFree(*static_cast<void**>(ydlm_GetAddr(l, i, nullptr)));
  ydlm_FreeList(l);
}
}  // namespace detail

template <typename T, auto release>
using Owner = std::unique_ptr<T, Releaser<T, release>>;

// Any block of the platform heap (strings, arrays, records freed whole).
template <typename T>
using Heap = Owner<T, ymsc_HeapFree>;

using Report = Owner<Yerr_ErrorReport, yerr_DeleteErrorReport>;
using Data = Owner<Ygda_BaseData, ygda_BaseDataDelete>;
using Poly = Owner<Yfga_Polynomial, yfga_PolynomialDelete>;
using Names = Owner<Ystr_StringList, ystr_StringListDelete>;
using Bbox = Owner<Yvec_Bbox, yvec_BboxDelete>;
using MapInfo = Owner<Yprj_MapInfo, yprj_MapInfoFree>;
using ProParams = Owner<Yprj_ProParameters, yprj_ProParametersFree>;
using Projection = Owner<Yprj_Projection, yprj_ProjectionFree>;
using Points = Owner<Yprj_Points, yprj_PointsFree>;
using ProjectionPair = Owner<Yprj_ProjectionPair, detail::projectionPairFree>;
using ProjectionLibrary = Owner<Yprj_ProjectionLibrary, yprj_ProjectionLibraryFree>;
using Calibration = Owner<Yrec_CalibrationInfo, yrec_CalibrationInfoDelete>;
using Rect = Owner<Yimg_PixelRect, yimg_PixelRectDelete>;
using XForm = Owner<Yxfr_XForm, detail::xformFree>;
using Block = Owner<Yfga_CoordBlock, detail::blockDelete>;
using Layer = Owner<Yimg_Layer, detail::layerClose>;
using Stack = Owner<Yimg_LayerStack, detail::stackClose>;
using File = Owner<Yfio_File, detail::fileClose>;
using Meter = Owner<Ymet_MeterInfo, ymet_MeterInfoDelete>;
using Design = Owner<const Ymif_Design, ymif_DesignDestroy>;
using Aoi = Owner<Yaoi_AreaOfInterest, yaoi_AreaOfInterestDelete>;
// A hierarchical file written only by closing it: the owner abandons it.
using HfsFile = Owner<Yhfs_File, yhfs_FileAbandon>;
using AoiObject = Owner<Yaoi_AoiObject, yaoi_AoiObjectDelete>;
using AnnotationInfo = Owner<Yant_AnnotationInfo, yant_AnnotationInfoFree>;
using Conversion = Owner<Yant_CoordSysConversion, yant_CoordSysConversionFree>;
using BlockData = Owner<Ypho_BlockData, ypho_BlockDataFree>;
using HeapList = Owner<Ydlm_List, detail::heapListFree>;
using Selection = Owner<Ysel_Selection, ysel_SelectionFree>;
using BinFunction = Owner<Ydsc_BinFunction, ydsc_BinFunctionFree>;
using Histogram = Owner<Ysta_Histogram, ysta_HistogramDelete>;
using Statistics = Owner<Ysta_Statistics, ysta_StatisticsDelete>;
using ColorTable = Owner<Ysta_ColorTable, detail::colorTableDelete>;
using ContrastTable = Owner<Ysta_ContrastTable, ysta_ContrastTableDelete>;
using AllStats = Owner<Ysta_AllStatsStack, ysta_AllStatsStackDelete>;
using DataStack = Owner<Ygda_BaseDataStack, ygda_BaseDataStackDelete>;
using RectStack = Owner<Yimg_PixelRectStack, yimg_PixelRectStackDelete>;
// A stack structure holding layers it does not own: freed without closing
// them.
using StackStructure = Owner<Yimg_LayerStack, yimg_LayerStackStructureDelete>;

}  // namespace sc::own

#endif
