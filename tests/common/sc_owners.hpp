// Owners of platform records for the tests: each frees its record with the
// platform's own release function at the end of the scope.
#ifndef SC_OWNERS_HPP
#define SC_OWNERS_HPP

#include <memory>

#include "yerr.h"
#include "yfga.h"
#include "ygda.h"
#include "yimg.h"
#include "yprj.h"
#include "ystr.h"
#include "yxfr.h"

namespace sctest {

// The release function is a template argument, so the deleter has no state and an owner needs no
// function pointer beside its record. It fits functions that can be called with the record alone.
template <typename T, auto release>
struct Releaser {
  // unique_ptr calls its deleter for a non-null pointer only, so release never sees null from an
  // empty owner.
  void operator()(T* p) const { release(p); }
};

using Report =
    std::unique_ptr<Yerr_ErrorReport, Releaser<Yerr_ErrorReport, yerr_DeleteErrorReport>>;
using Data = std::unique_ptr<Ygda_BaseData, Releaser<Ygda_BaseData, ygda_BaseDataDelete>>;
using Poly = std::unique_ptr<Yfga_Polynomial, Releaser<Yfga_Polynomial, yfga_PolynomialDelete>>;
using Names = std::unique_ptr<Ystr_StringList, Releaser<Ystr_StringList, ystr_StringListDelete>>;
using MapInfo = std::unique_ptr<Yprj_MapInfo, Releaser<Yprj_MapInfo, yprj_MapInfoFree>>;
using ProParams =
    std::unique_ptr<Yprj_ProParameters, Releaser<Yprj_ProParameters, yprj_ProParametersFree>>;
using Projection = std::unique_ptr<Yprj_Projection, Releaser<Yprj_Projection, yprj_ProjectionFree>>;
using Rect = std::unique_ptr<Yimg_PixelRect, Releaser<Yimg_PixelRect, yimg_PixelRectDelete>>;

// The release functions that take more than the record.
struct XFormFree {
  // yxfr_XFormFree takes the address of the pointer. It gets that of the parameter t, a copy, and
  // so cannot reach the pointer kept in the owner.
  void operator()(Yxfr_XForm* t) const { yxfr_XFormFree(&t, nullptr); }
};
// Releaser cannot be used here, because its one-argument call would leave out the second parameter
// of yfga_CoordBlockDelete.
struct BlockFree {
  void operator()(Yfga_CoordBlock* b) const { yfga_CoordBlockDelete(b, nullptr); }
};
struct LayerClose {
  void operator()(Yimg_Layer* l) const { yimg_LayerClose(l, nullptr); }
};
struct StackClose {
  void operator()(Yimg_LayerStack* s) const { yimg_LayerStackClose(s, nullptr); }
};
using XForm = std::unique_ptr<Yxfr_XForm, XFormFree>;
using Block = std::unique_ptr<Yfga_CoordBlock, BlockFree>;
using Layer = std::unique_ptr<Yimg_Layer, LayerClose>;
using Stack = std::unique_ptr<Yimg_LayerStack, StackClose>;

}  // namespace sctest

#endif
