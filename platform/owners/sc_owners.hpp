// Owners of the platform's records: std::unique_ptr aliases that free a
// record with the platform's own release function at the end of a scope.
// The library, the tests, the tools and the benchmarks all take their owners
// from here; a new record gets its alias here, never a hand-written deleter.
//
// This header stands above every platform layer (it names their records), so
// it is the one platform header that includes from all of them.
#ifndef SC_OWNERS_HPP
#define SC_OWNERS_HPP

#include <memory>

#include "yaoi.h"
#include "yerr.h"
#include "yfga.h"
#include "ygda.h"
#include "yimg.h"
#include "yprj.h"
#include "ystr.h"
#include "yxfr.h"

namespace sc::own {

// A deleter calling release(p): the one form of every owner.
template <typename T, auto release>
struct Releaser {
  void operator()(T* p) const { release(p); }
};

// A release function that takes more than the record (an error slot, a
// pointer to clear) is adapted by a plain function named here.
namespace detail {
inline void xformFree(Yxfr_XForm* t) { yxfr_XFormFree(&t, nullptr); }
inline void blockDelete(Yfga_CoordBlock* b) { yfga_CoordBlockDelete(b, nullptr); }
inline void layerClose(Yimg_Layer* l) { yimg_LayerClose(l, nullptr); }
inline void stackClose(Yimg_LayerStack* s) { yimg_LayerStackClose(s, nullptr); }
}  // namespace detail

template <typename T, auto release>
using Owner = std::unique_ptr<T, Releaser<T, release>>;

using Report = Owner<Yerr_ErrorReport, yerr_DeleteErrorReport>;
using Data = Owner<Ygda_BaseData, ygda_BaseDataDelete>;
using Poly = Owner<Yfga_Polynomial, yfga_PolynomialDelete>;
using Names = Owner<Ystr_StringList, ystr_StringListDelete>;
using MapInfo = Owner<Yprj_MapInfo, yprj_MapInfoFree>;
using ProParams = Owner<Yprj_ProParameters, yprj_ProParametersFree>;
using Projection = Owner<Yprj_Projection, yprj_ProjectionFree>;
using Rect = Owner<Yimg_PixelRect, yimg_PixelRectDelete>;
using XForm = Owner<Yxfr_XForm, detail::xformFree>;
using Block = Owner<Yfga_CoordBlock, detail::blockDelete>;
using Layer = Owner<Yimg_Layer, detail::layerClose>;
using Stack = Owner<Yimg_LayerStack, detail::stackClose>;
using Aoi = Owner<Yaoi_AreaOfInterest, yaoi_AreaOfInterestDelete>;

}  // namespace sc::own

#endif
