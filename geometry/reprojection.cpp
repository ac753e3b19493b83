// Fitting polynomial pairs and transforms between an image and the output
// map: from map information and projections, from a calibration, and for the
// image of a raster layer.
//
// A reprojection between two systems is not polynomial, so it is fitted:
//   1. a grid of nx x ny points spans the image's pixel centres, corner to
//      corner;
//   2. the grid is carried into the target system (with its units);
//   3. polynomial pairs of order 1, 2, then 3 are fitted by least squares
//      (element 0 target to source, element 1 source to target) until the
//      RMS of element 0 falls within the tolerance, in pixels;
//   4. the lowest order that fits is kept, or the highest that could be
//      fitted, with its RMS for the caller to judge.
// When both systems are the same the pair is exact: the identity scaled by
// the units (and, in file coordinates, the map information's own affine
// map), with no fit and an RMS of 0.
#include <cmath>

#include "block_image_internal.hpp"
#include "region_internal.hpp"
#include "reprojection_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "ymos_block.h"
#include "ymos_reprojection.h"
#include "ymsc.h"

namespace {

using sc::geom::matrixX;
using sc::geom::matrixY;
using sc::own::Data;
using sc::own::Poly;
using sc::own::PolyPair;

constexpr double kTolFloor = 1e-7;
constexpr int32_t kMaxFitOrder = 3;

Ygda_BaseData* newMatrix(int32_t n, Yerr_ErrorReport** err) {
  return ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, err);
}

Ymos_PolyPair* newPair() {
  return static_cast<Ymos_PolyPair*>(ymsc_HeapCalloc(2, sizeof(Ymos_PolyPair)));
}

// Projects the points of a coordinate matrix into a new matrix.
Ygda_BaseData* projectMatrix(const Ygda_BaseData* in, const Ytxt_Text* fromUnits,
                             const Yprj_Projection* from, const Ytxt_Text* toUnits,
                             const Yprj_Projection* to, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  int32_t n = in->columns;
  sc::own::Points src(yprj_PointsCreate(n)), dst(yprj_PointsCreate(n));
  Data out(newMatrix(n, nullptr));
  if (!src || !dst || !out) {
    e.fail(u"projectMatrix", __LINE__, nullptr, u"No memory");
    return nullptr;
  }
  auto* m = const_cast<Ygda_BaseData*>(in);
  for (int32_t i = 0; i < n; ++i) src->points[i] = {matrixX(m, i), matrixY(m, i)};
  Yerr_ErrorReport* cause = nullptr;
  if (yprj_ProjectWithUnits(src.get(), fromUnits, from, dst.get(), toUnits, to, n, &cause) != 0) {
    e.set(cause);
    return nullptr;
  }
  for (int32_t i = 0; i < n; ++i) {
    matrixX(out.get(), i) = dst->points[i].x;
    matrixY(out.get(), i) = dst->points[i].y;
  }
  return out.release();
}

// The scale of the point (1, 1) converted from one unit into another.
bool unitScale(const Ytxt_Text* from, const Ytxt_Text* to, double& s, bool& created,
               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::own::Points pt(yprj_PointsCreate(1));
  created = pt != nullptr;
  if (!pt) return false;
  pt->points[0] = {1.0, 1.0};
  Yerr_ErrorReport* cause = nullptr;
  if (yprj_PointsConvertByUnitName(pt.get(), from, to, &cause) != 0) {
    e.set(cause);
    return false;
  }
  s = pt->points[0].x;
  return true;
}

// Fits the pair over the grid: element 0 target -> source, element 1 source
// -> target, orders 1, 2 and 3 in turn until the total RMS of element 0 is
// within t (in source units).  An order that the grid does not determine
// ends the search with the previous order's pair.  Null when not even the
// first order can be fitted.
Ymos_PolyPair* fitPair(const Ygda_BaseData* target, const Ygda_BaseData* source, double t,
                       double& rms, int32_t& order) {
  int32_t n = target->columns;
  Data residuals(newMatrix(n, nullptr));
  Data axis(ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  if (!residuals || !axis) return nullptr;
  PolyPair best;
  rms = t + 1.0;
  order = 0;
  do {
    if (rms <= t) break;
    int32_t k = order + 1;
    Poly e0(yfga_BasePolynomialCreate(k, 2, 2, YGDA_F64, nullptr));
    Poly e1(yfga_BasePolynomialCreate(k, 2, 2, YGDA_F64, nullptr));
    double total = 0.0;
    if (!e0 || !e1 || yfga_DerivePolyCoefs(source, target, e0.get(), nullptr) != 0 ||
        yfga_DerivePolyCoefs(target, source, e1.get(), nullptr) != 0 ||
        yfga_ComputePolyErrors(target, source, e0.get(), residuals.get(), axis.get(), &total,
                               nullptr) != 0 ||
        !std::isfinite(total))
      break;
    Ymos_PolyPair* pair = newPair();
    if (!pair) break;
    pair[0] = e0.release();
    pair[1] = e1.release();
    best.reset(pair);
    order = k;
    rms = total;
  } while (order < kMaxFitOrder);
  return best.release();
}

// The pair fitted over the grid within the tolerance (at least kTolFloor)
// times scale, the map distance of a pixel (1 for file coordinates), with
// rms in pixels.  Null with a report under origin when no order fits.
Ymos_PolyPair* fitGrid(const char16_t* origin, const Ygda_BaseData* target,
                       const Ygda_BaseData* source, double tolerance, double scale, double& rms,
                       sc::yerr::Slot& e) {
  int32_t order = 0;
  Ymos_PolyPair* pair = fitPair(target, source, std::max(tolerance, kTolFloor) * scale, rms, order);
  if (!pair) {
    rms = 0.0;
    e.fail(origin, __LINE__, nullptr, u"Unable to fit a polynomial to the reprojection grid.");
    return nullptr;
  }
  rms /= scale;
  return pair;
}

bool validMapInfo(const Yprj_MapInfo* mi) {
  return std::isfinite(mi->pixelSize.width) && std::isfinite(mi->pixelSize.height) &&
         mi->pixelSize.width > 0.0 && mi->pixelSize.height > 0.0 &&
         std::isfinite(mi->upperLeftCenter.x) && std::isfinite(mi->upperLeftCenter.y) &&
         std::isfinite(mi->lowerRightCenter.x) && std::isfinite(mi->lowerRightCenter.y);
}

void setLinear(Yfga_Polynomial* p, double cx, double ax, double bx, double cy, double ay,
               double by) {
  ygda_BaseDataSetElement(p->constants, 0, 0, cx);
  ygda_BaseDataSetElement(p->constants, 1, 0, cy);
  ygda_BaseDataSetElement(p->coefficients, 0, 0, ax);
  ygda_BaseDataSetElement(p->coefficients, 0, 1, bx);
  ygda_BaseDataSetElement(p->coefficients, 1, 0, ay);
  ygda_BaseDataSetElement(p->coefficients, 1, 1, by);
}

// The fitted or identity pair of ymos_Reprojection, with *rms in pixels.
Ymos_PolyPair* reprojection(const Yprj_MapInfo* mi, const Yprj_Projection* srcProjection,
                            const Ytxt_Text* targetUnits, const Yprj_Projection* targetProjection,
                            int32_t nx, int32_t ny, double tolerance, double& rms,
                            int32_t fileCoordFlag, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_Reprojection";
  sc::yerr::Slot e(err);
  rms = 0.0;
  nx = std::max(nx, 2);
  ny = std::max(ny, 2);
  if (!mi) {
    e.fail(kOrigin, __LINE__, nullptr, u"Source mapinfo empty.");
    return nullptr;
  }
  if (!validMapInfo(mi)) {
    e.fail(kOrigin, __LINE__, nullptr, u"Source mapinfo has no valid pixel size or corners.");
    return nullptr;
  }
  double ulx = mi->upperLeftCenter.x, uly = mi->upperLeftCenter.y;
  double lrx = mi->lowerRightCenter.x, lry = mi->lowerRightCenter.y;
  double px = mi->pixelSize.width, py = mi->pixelSize.height;

  if (srcProjection && targetProjection &&
      !yprj_MapProjectionEqual(srcProjection, targetProjection)) {
    int32_t n = nx * ny;
    Data pixel(newMatrix(n, nullptr)), map(newMatrix(n, nullptr));
    if (!pixel || !map) {
      e.fail(kOrigin, __LINE__, nullptr, u"No memory");
      return nullptr;
    }
    double cstep = (lrx - ulx) / ((nx - 1) * px);
    double rstep = (uly - lry) / ((ny - 1) * py);
    double r = 0.0;
    for (int32_t row = 0; row < ny; ++row, r += rstep) {
      double c = 0.0;
      for (int32_t col = 0; col < nx; ++col, c += cstep) {
        int32_t i = row * nx + col;
        matrixX(pixel.get(), i) = c;
        matrixY(pixel.get(), i) = r;
        matrixX(map.get(), i) = ulx + c * px;
        matrixY(map.get(), i) = uly - r * py;
      }
    }
    Yerr_ErrorReport* cause = nullptr;
    Data target(
        projectMatrix(map.get(), mi->units, srcProjection, targetUnits, targetProjection, &cause));
    if (!target) {
      e.fail(kOrigin, __LINE__, cause, u"ProjectPairWithUnits failed");
      return nullptr;
    }
    const double scale = fileCoordFlag ? 1.0 : std::sqrt(px * py);
    return fitGrid(kOrigin, target.get(), fileCoordFlag ? pixel.get() : map.get(), tolerance, scale,
                   rms, e);
  }

  // Identity pair, scaled by the units.
  if (isAngularUnit(mi->units) != isAngularUnit(targetUnits)) {
    e.fail(
        kOrigin, __LINE__, nullptr,
        u"Cannot reproject input image to output projection because the unit types do not match!");
    return nullptr;
  }
  double s = 1.0;
  bool created = false;
  Yerr_ErrorReport* cause = nullptr;
  if (!unitScale(mi->units, targetUnits, s, created, &cause)) {
    e.fail(kOrigin, __LINE__, cause,
           created ? u"PointsConvertByUnitName failed" : u"PointsCreate failed");
    return nullptr;
  }
  PolyPair pair(newPair());
  if (!pair) {
    e.fail(kOrigin, __LINE__, nullptr, u"PolyCreate2DIdentity failed");
    return nullptr;
  }
  pair.get()[0] = yfga_PolyCreate2DIdentity(0, &cause);
  if (pair.get()[0]) pair.get()[1] = yfga_PolyCreate2DIdentity(0, &cause);
  if (!pair.get()[0] || !pair.get()[1]) {
    e.fail(kOrigin, __LINE__, cause, u"PolyCreate2DIdentity failed");
    return nullptr;
  }
  if (fileCoordFlag) {
    setLinear(pair.get()[1], s * ulx, s * px, 0.0, s * uly, 0.0, -s * py);
    setLinear(pair.get()[0], -ulx / px, 1.0 / (s * px), 0.0, uly / py, 0.0, -1.0 / (s * py));
  } else {
    setLinear(pair.get()[1], 0.0, s, 0.0, 0.0, 0.0, s);
    setLinear(pair.get()[0], 0.0, 1.0 / s, 0.0, 0.0, 0.0, 1.0 / s);
  }
  return pair.release();
}

// The pair of a calibrated image, with *rms in pixels.
Ymos_PolyPair* reprojectionCalib(const Yrec_CalibrationInfo* calib, double width, double height,
                                 const Ytxt_Text* targetUnits,
                                 const Yprj_Projection* targetProjection, int32_t nx, int32_t ny,
                                 double tolerance, double& rms, int32_t fileCoordFlag,
                                 Yint_InitData* init, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_ReprojectionCalib";
  sc::yerr::Slot e(err);
  rms = 0.0;
  nx = std::max(nx, 2);
  ny = std::max(ny, 2);
  if (!calib || !calib->transform || !calib->mapInfo) {
    e.fail(kOrigin, __LINE__, nullptr, u"Source calibinfo invalid.");
    return nullptr;
  }
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Projection projection;
  if (calib->proParameters) {
    projection.reset(yprj_ProjectionInit(calib->proParameters, init, &cause));
    if (!projection) {
      e.fail(kOrigin, __LINE__, cause, u"ProjectionInit failed");
      return nullptr;
    }
  }
  sc::own::XForm inverse(yxfr_XFormInvert(calib->transform, 0, &cause));
  if (!inverse) {
    e.fail(kOrigin, __LINE__, cause, u"XFormInvert failed");
    return nullptr;
  }
  int32_t n = nx * ny;
  Data pixel(newMatrix(n, nullptr)), map(newMatrix(n, nullptr));
  if (!pixel || !map) {
    e.fail(kOrigin, __LINE__, nullptr, u"No memory");
    return nullptr;
  }
  double cstep = (width - 1.0) / (nx - 1), rstep = (height - 1.0) / (ny - 1);
  for (int32_t row = 0; row < ny; ++row)
    for (int32_t col = 0; col < nx; ++col) {
      matrixX(pixel.get(), row * nx + col) = col * cstep;
      matrixY(pixel.get(), row * nx + col) = row * rstep;
    }
  if (yxfr_Transform(inverse.get(), pixel.get(), map.get(), &cause) != 0) {
    e.fail(kOrigin, __LINE__, cause, u"yxfr_Transform failed");
    return nullptr;
  }
  const Ytxt_Text* units = calib->mapInfo->units;
  Data target;
  if (!projection || !targetProjection ||
      yprj_MapProjectionEqual(projection.get(), targetProjection)) {
    double s = 1.0;
    bool created = false;
    if (!unitScale(units, targetUnits, s, created, &cause)) {
      e.fail(kOrigin, __LINE__, cause, u"PointsConvertByUnitName failed");
      return nullptr;
    }
    target.reset(newMatrix(n, nullptr));
    if (!target) {
      e.fail(kOrigin, __LINE__, nullptr, u"No memory");
      return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
      matrixX(target.get(), i) = s * matrixX(map.get(), i);
      matrixY(target.get(), i) = s * matrixY(map.get(), i);
    }
  } else {
    target.reset(
        projectMatrix(map.get(), units, projection.get(), targetUnits, targetProjection, &cause));
    if (!target) {
      e.fail(kOrigin, __LINE__, cause, u"ProjectPairWithUnits failed");
      return nullptr;
    }
  }
  // Map distance per pixel between the first two grid points.
  double scale = 1.0;
  if (!fileCoordFlag) {
    double mdx = matrixX(map.get(), 0) - matrixX(map.get(), 1),
           mdy = matrixY(map.get(), 0) - matrixY(map.get(), 1);
    double pdx = matrixX(pixel.get(), 0) - matrixX(pixel.get(), 1),
           pdy = matrixY(pixel.get(), 0) - matrixY(pixel.get(), 1);
    double pd = pdx * pdx + pdy * pdy;
    if (pd > 0.0) scale = std::sqrt((mdx * mdx + mdy * mdy) / pd);
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
  }
  return fitGrid(kOrigin, target.get(), fileCoordFlag ? pixel.get() : map.get(), tolerance, scale,
                 rms, e);
}

}  // namespace

extern "C" {

int32_t isAngularUnit(const Ytxt_Text* units) {
  if (!units) return 0;
  char16_t c = units[0];
  return (c == u'd' || c == u'D' || c == u'r' || c == u'R') ? 1 : 0;
}

Ymos_PolyPair* ymos_Reprojection(const Yprj_MapInfo* srcMapInfo,
                                 const Yprj_Projection* srcProjection, const Ytxt_Text* targetUnits,
                                 const Yprj_Projection* targetProjection, int32_t nx, int32_t ny,
                                 double tolerance, double* rms, int32_t fileCoordFlag,
                                 Yint_InitData* init, Yerr_ErrorReport** err) {
  (void)init;
  double r = 0.0;
  Ymos_PolyPair* pair = reprojection(srcMapInfo, srcProjection, targetUnits, targetProjection, nx,
                                     ny, tolerance, r, fileCoordFlag, err);
  if (rms) *rms = r;
  return pair;
}

Yxfr_XForm* ymos_ReprojectionX(const Yprj_MapInfo* srcMapInfo, const Yprj_Projection* srcProjection,
                               const Ytxt_Text* targetUnits,
                               const Yprj_Projection* targetProjection, int32_t nx, int32_t ny,
                               double tolerance, double* rms, int32_t fileCoordFlag,
                               Yint_InitData* init, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_ReprojectionX";
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  PolyPair pair(ymos_Reprojection(srcMapInfo, srcProjection, targetUnits, targetProjection, nx, ny,
                                  tolerance, rms, fileCoordFlag, init, &cause));
  if (!pair) {
    e.fail(kOrigin, __LINE__, cause, u"ymos_Reprojection failed");
    return nullptr;
  }
  Yxfr_XForm* t = yxfr_XFormCreateFromPolyPair(pair.get()[0], pair.get()[1], &cause);
  if (!t) e.fail(kOrigin, __LINE__, cause, u"yxfr_XFormCreateFromPolyPair failed");
  return t;
}

Ymos_PolyPair* ymos_ReprojectionCalib(const Yrec_CalibrationInfo* calibration, double width,
                                      double height, const Ytxt_Text* targetUnits,
                                      const Yprj_Projection* targetProjection, int32_t nx,
                                      int32_t ny, double tolerance, double* rms,
                                      int32_t fileCoordFlag, Yint_InitData* init,
                                      Yerr_ErrorReport** err) {
  double r = 0.0;
  Ymos_PolyPair* pair = reprojectionCalib(calibration, width, height, targetUnits, targetProjection,
                                          nx, ny, tolerance, r, fileCoordFlag, init, err);
  if (rms) *rms = r;
  return pair;
}

Yxfr_XForm* ymos_ReprojectionCalibX(Yrec_CalibrationInfo* calibration, double width, double height,
                                    const Ytxt_Text* targetUnits,
                                    const Yprj_Projection* targetProjection, int32_t nx, int32_t ny,
                                    double tolerance, double* rms, int32_t fileCoordFlag,
                                    Yint_InitData* init, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_ReprojectionCalibX";
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  double r = 0.0;
  PolyPair pair(ymos_ReprojectionCalib(calibration, width, height, targetUnits, targetProjection,
                                       nx, ny, tolerance, &r, fileCoordFlag, init, &cause));
  if (!pair) {
    e.fail(kOrigin, __LINE__, cause, u"ReprojectionCalib failed");
    return nullptr;
  }
  Yxfr_XForm* result = nullptr;
  if (fileCoordFlag == 1 && r > std::max(tolerance, kTolFloor)) {
    // Too far from the calibration in pixels: fit in map coordinates and let
    // the calibration's own transform carry them into the pixels.
    pair.reset(ymos_ReprojectionCalib(calibration, width, height, targetUnits, targetProjection, nx,
                                      ny, tolerance, &r, 0, init, &cause));
    if (!pair) {
      e.fail(kOrigin, __LINE__, cause, u"ReprojectionCalib failed");
      return nullptr;
    }
    sc::own::XForm fitted(yxfr_XFormCreateFromPolyPair(pair.get()[0], pair.get()[1], &cause));
    if (!fitted) {
      e.fail(kOrigin, __LINE__, cause, u"XFormCreateFromPolyPair failed");
      return nullptr;
    }
    result = yxfr_XFormComposition(fitted.get(), calibration->transform, &cause);
    if (!result) {
      e.fail(kOrigin, __LINE__, cause, u"XFormComposition failed");
      return nullptr;
    }
    fitted.release();
    calibration->transform = nullptr;
  } else {
    result = yxfr_XFormCreateFromPolyPair(pair.get()[0], pair.get()[1], &cause);
    if (!result) {
      e.fail(kOrigin, __LINE__, cause, u"XFormCreateFromPolyPair failed");
      return nullptr;
    }
  }
  if (rms) *rms = r;
  return result;
}

}  // extern "C"

namespace {

// The layer's map information and, as asked, its projection parameters and
// the projection made from them; missing or unreadable ones are none.
struct LayerGeoref {
  sc::own::MapInfo mapInfo;
  sc::own::ProParams proParameters;
  sc::own::Projection projection;
};
enum class Georef { MapInfo, Parameters, Projection };

bool readLayerGeoref(Yimg_Layer* layer, Georef what, Yint_InitData* init, LayerGeoref& g,
                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  g.mapInfo.reset(yimg_LayerMapInfoGet(layer, &cause));
  if (!g.mapInfo) {
    e.set(cause);
    return false;
  }
  if (what != Georef::MapInfo) {
    sc::yerr::Owned dropped;
    g.proParameters.reset(yimg_ProParametersRead(layer, 0, &dropped));
    if (g.proParameters && what == Georef::Projection) {
      sc::yerr::Owned dropped2;
      g.projection.reset(yprj_ProjectionInit(g.proParameters.get(), init, &dropped2));
    }
  }
  return true;
}

// Asks for the layer's calibration, the first step of every layer function;
// false with a report under origin when that failed.
bool calibrationOf(const char16_t* origin, Yimg_Layer* layer, Ymos_MosaicImageX* mosaicImage,
                   Ymso_Image* projectImage, Ydlm_List* srcDtmNames, Ydlm_List* demNames,
                   sc::own::Calibration& calib, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  calib.reset(calibrationInfoGet(srcDtmNames, demNames, layer, mosaicImage, projectImage, &cause));
  if (cause) {
    calib.reset();
    e.fail(origin, __LINE__, cause, u"calibrationInfoGet failed");
    return false;
  }
  return true;
}

// What the layer transforms hand on to the fits.
struct FitRequest {
  const Ytxt_Text* targetUnits;
  const Yprj_Projection* targetProjection;
  int32_t nx, ny;
  double tolerance;
  double* rms;
  int32_t fileCoordFlag;
  Yint_InitData* init;
};

// The first step of the layer transforms: a calibrated layer is carried by
// its calibration.  True when that answers (*out the transform, or null
// after a failure reported under origin); false for a layer without one.
bool byCalibration(const char16_t* origin, Yimg_Layer* layer, Ymos_MosaicImageX* mosaicImage,
                   Ymso_Image* projectImage, Ydlm_List* srcDtmNames, Ydlm_List* demNames,
                   const FitRequest& f, Yxfr_XForm** out, sc::yerr::Slot& e) {
  *out = nullptr;
  sc::own::Calibration calib;
  if (!calibrationOf(origin, layer, mosaicImage, projectImage, srcDtmNames, demNames, calib, e))
    return true;
  if (!calib) return false;
  Yerr_ErrorReport* cause = nullptr;
  *out = ymos_ReprojectionCalibX(calib.get(), layer->width, layer->height, f.targetUnits,
                                 f.targetProjection, f.nx, f.ny, f.tolerance, f.rms,
                                 f.fileCoordFlag, f.init, &cause);
  if (!*out) e.fail(origin, __LINE__, cause, u"ReprojectionCalibX failed");
  return true;
}

// The body of the X layer transforms: a calibrated layer is carried by its
// calibration; else, when the layer's and the target's projection
// parameters (both given) differ, by the exact reprojection (rms untouched);
// else by the transform fitted from the layer's map information and the
// georeference read as asked.  Null with a report under origin.
Yxfr_XForm* layerTransform(const char16_t* origin, Yimg_Layer* layer,
                           Ymos_MosaicImageX* mosaicImage, Ymso_Image* projectImage,
                           Ydlm_List* srcDtmNames, Ydlm_List* demNames,
                           const Yprj_MapInfo* targetMapInfo,
                           const Yprj_ProParameters* targetProParameters, Georef what,
                           const FitRequest& f, sc::yerr::Slot& e) {
  Yxfr_XForm* t = nullptr;
  if (byCalibration(origin, layer, mosaicImage, projectImage, srcDtmNames, demNames, f, &t, e))
    return t;
  Yerr_ErrorReport* cause = nullptr;
  LayerGeoref g;
  if (!readLayerGeoref(layer, what, f.init, g, &cause)) {
    e.fail(origin, __LINE__, cause, u"LayerMapInfoGet failed");
    return nullptr;
  }
  if (targetProParameters && g.proParameters &&
      !yprj_ProjectionsEqual(targetMapInfo, targetProParameters, g.mapInfo.get(),
                             g.proParameters.get())) {
    // Different projections: the exact transform, no fit.
    sc::own::ProjectionPair pair(yprj_ProjectionPairInit(g.proParameters.get(), targetProParameters,
                                                         yint_GetInit(), &cause));
    if (!pair) {
      e.fail(origin, __LINE__, cause,
             u"Unable to relate the image's projection to the output projection");
      return nullptr;
    }
    t = yxfr_XFormCreateReprojFromProjPair(pair.get(), g.mapInfo.get(), targetMapInfo,
                                           f.fileCoordFlag ? 1 : 0, &cause);
    if (!t)
      e.fail(origin, __LINE__, cause, u"Unable to make the reprojection transform of the image");
    return t;
  }
  t = ymos_ReprojectionX(g.mapInfo.get(), g.projection.get(), f.targetUnits, f.targetProjection,
                         f.nx, f.ny, f.tolerance, f.rms, f.fileCoordFlag, f.init, &cause);
  if (!t) e.fail(origin, __LINE__, cause, u"ReprojectionX failed");
  return t;
}

}  // namespace

extern "C" {

Ymos_PolyPair* ymos_LayerReprojection(Yimg_Layer* layer, const Ytxt_Text* targetUnits,
                                      const Yprj_Projection* targetProjection, int32_t nx,
                                      int32_t ny, double tolerance, double* rms,
                                      int32_t fileCoordFlag, Yint_InitData* init,
                                      Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_LayerReprojection";
  sc::yerr::Slot e(err);
  sc::own::Calibration calib;
  if (!calibrationOf(kOrigin, layer, nullptr, nullptr, nullptr, nullptr, calib, e)) return nullptr;
  Yerr_ErrorReport* cause = nullptr;
  if (calib) {
    Ymos_PolyPair* pair = ymos_ReprojectionCalib(calib.get(), layer->width, layer->height,
                                                 targetUnits, targetProjection, nx, ny, tolerance,
                                                 rms, fileCoordFlag, init, &cause);
    if (!pair) e.fail(kOrigin, __LINE__, cause, u"ReprojectionCalib failed");
    return pair;
  }
  LayerGeoref g;
  if (!readLayerGeoref(layer, targetProjection ? Georef::Projection : Georef::MapInfo, init, g,
                       &cause)) {
    e.fail(kOrigin, __LINE__, cause, u"MapInfoRead failed");
    return nullptr;
  }
  Ymos_PolyPair* pair =
      ymos_Reprojection(g.mapInfo.get(), g.projection.get(), targetUnits, targetProjection, nx, ny,
                        tolerance, rms, fileCoordFlag, init, &cause);
  if (!pair) e.fail(kOrigin, __LINE__, cause, u"Reprojection failed");
  return pair;
}

Yxfr_XForm* ymos_LayerReprojectionX(Yimg_Layer* layer, const Ytxt_Text* targetUnits,
                                    const Yprj_Projection* targetProjection, int32_t nx, int32_t ny,
                                    double tolerance, double* rms, int32_t fileCoordFlag,
                                    Ymos_MosaicImageX* mosaicImage, Ymso_Image* projectImage,
                                    Ydlm_List* srcDtmNames, Ydlm_List* demNames,
                                    Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const FitRequest fit{targetUnits, targetProjection, nx, ny, tolerance, rms, fileCoordFlag, init};
  return layerTransform(u"ymos_LayerReprojectionX", layer, mosaicImage, projectImage, srcDtmNames,
                        demNames, nullptr, nullptr,
                        targetProjection ? Georef::Projection : Georef::MapInfo, fit, e);
}

Yxfr_XForm* ymos_LayerReprojectionXX(
    Yimg_Layer* layer, const Ytxt_Text* targetUnits, const Yprj_Projection* targetProjection,
    const Yprj_MapInfo* targetMapInfo, const Yprj_ProParameters* targetProParameters, int32_t nx,
    int32_t ny, double tolerance, double* rms, int32_t fileCoordFlag,
    Ymos_MosaicImageX* mosaicImage, Ymso_Image* projectImage, Ydlm_List* srcDtmNames,
    Ydlm_List* demNames, Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const FitRequest fit{targetUnits, targetProjection, nx, ny, tolerance, rms, fileCoordFlag, init};
  return layerTransform(u"ymos_LayerReprojectionXX", layer, mosaicImage, projectImage, srcDtmNames,
                        demNames, targetMapInfo, targetProParameters,
                        targetProParameters ? Georef::Parameters : Georef::MapInfo, fit, e);
}

}  // extern "C"
