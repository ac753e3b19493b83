// Owners of the platform records that the georeferencing sources make and
// hand over: polynomial pairs, polynomials, matrices, transforms, records of
// calibrations, map systems and points, projection pairs and open layers.
#ifndef GEOMETRY_POLY_PAIR_HPP
#define GEOMETRY_POLY_PAIR_HPP

#include <memory>

#include "ymos_reprojection.h"
#include "ymsc.h"

namespace sc::geom {

// Frees a polynomial pair: both polynomials, then the block.
inline void freePolyPair(Ymos_PolyPair* pair) {
  if (!pair) return;
  yfga_PolynomialDelete(pair[0]);
  yfga_PolynomialDelete(pair[1]);
  ymsc_HeapFree(pair);
}
struct PolyPairFreer {
  void operator()(Ymos_PolyPair* p) const { freePolyPair(p); }
};
using PolyPairPtr = std::unique_ptr<Ymos_PolyPair, PolyPairFreer>;

struct PolynomialFreer {
  void operator()(Yfga_Polynomial* p) const { yfga_PolynomialDelete(p); }
};
using PolynomialPtr = std::unique_ptr<Yfga_Polynomial, PolynomialFreer>;

struct MatrixFreer {
  void operator()(Ygda_BaseData* d) const { ygda_BaseDataDelete(d); }
};
using MatrixPtr = std::unique_ptr<Ygda_BaseData, MatrixFreer>;

struct XFormFreer {
  void operator()(Yxfr_XForm* t) const { yxfr_XFormFree(&t, nullptr); }
};
using XFormPtr = std::unique_ptr<Yxfr_XForm, XFormFreer>;

struct CalibrationFreer {
  void operator()(Yrec_CalibrationInfo* c) const { yrec_CalibrationInfoDelete(c); }
};
using CalibrationPtr = std::unique_ptr<Yrec_CalibrationInfo, CalibrationFreer>;

struct MapInfoFreer {
  void operator()(Yprj_MapInfo* m) const { yprj_MapInfoFree(m); }
};
using MapInfoPtr = std::unique_ptr<Yprj_MapInfo, MapInfoFreer>;

struct ProParametersFreer {
  void operator()(Yprj_ProParameters* p) const { yprj_ProParametersFree(p); }
};
using ProParametersPtr = std::unique_ptr<Yprj_ProParameters, ProParametersFreer>;

struct ProjectionFreer {
  void operator()(Yprj_Projection* p) const { yprj_ProjectionFree(p); }
};
using ProjectionPtr = std::unique_ptr<Yprj_Projection, ProjectionFreer>;

struct PointsFreer {
  void operator()(Yprj_Points* p) const { yprj_PointsFree(p); }
};
using PointsPtr = std::unique_ptr<Yprj_Points, PointsFreer>;

// A projection pair is quit, then freed.
struct ProjectionPairFreer {
  void operator()(Yprj_ProjectionPair* p) const {
    yprj_ProjectionPairQuit(p);
    yprj_ProjectionPairFree(p);
  }
};
using ProjectionPairPtr = std::unique_ptr<Yprj_ProjectionPair, ProjectionPairFreer>;

struct LayerCloser {
  void operator()(Yimg_Layer* l) const { yimg_LayerClose(l, nullptr); }
};
using LayerPtr = std::unique_ptr<Yimg_Layer, LayerCloser>;

}  // namespace sc::geom

#endif
