// Reprojection transforms: the PROJ kind of transform node, and the
// transforms and map informations made from projection pairs and layers.
//
// A reprojection node keeps its two projections as text (WKT2) with a unit
// scale on either side: a point is scaled into the source projection's
// units, carried by PROJ (through OGR, always in GIS axis order: easting or
// longitude first), and scaled into the caller's units.  Keeping the text
// lets the node be stored, encoded and cloned (each clone makes its own OGR
// transformation from the projections).  Its inverse is the
// reprojection the other way with the scales inverted.  A point PROJ cannot
// carry fails the whole call, and the points are then left part carried:
// a caller that wants the others carries them again one by one.
#include "transform_reproject.hpp"

#include <cmath>
#include <vector>

#include "gdal_util.hpp"
#include "projection.hpp"
#include "yerr.hpp"
#include "yimg.h"
#include "ymsc.h"
#include "ytxt.hpp"

namespace sc::reproj {
namespace {

std::u16string wkt2Of(const OGRSpatialReference& srs) {
  char* text = nullptr;
  const char* options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
  std::u16string out;
  if (srs.exportToWkt(&text, options) == OGRERR_NONE && text) out = sc::ytxt::fromUtf8(text);
  CPLFree(text);
  return out;
}

class ReprojectionNode final : public sc::yxfr::Node {
 public:
  ReprojectionNode(std::u16string from, std::u16string to, double scaleIn, double scaleOut)
      : from_(std::move(from)), to_(std::move(to)), scaleIn_(scaleIn), scaleOut_(scaleOut) {}

  bool init(Yerr_ErrorReport** err) {
    sc::yerr::Slot e(err);
    const char16_t* origin = u"yxfr_Reprojection";
    sc::gdalu::ErrorScope scope;
    sc::prj::gisOrder(src_);
    sc::prj::gisOrder(dst_);
    if (sc::prj::readDefinition(src_, sc::ytxt::toUtf8(from_)) != OGRERR_NONE ||
        sc::prj::readDefinition(dst_, sc::ytxt::toUtf8(to_)) != OGRERR_NONE)
      return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                    u"cannot read the projections of a reprojection"),
             false;
    sc::prj::gisOrder(src_);
    sc::prj::gisOrder(dst_);
    ct_.reset(OGRCreateCoordinateTransformation(&src_, &dst_));
    if (!ct_)
      return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                    u"no operation between the two projections"),
             false;
    return true;
  }

  std::string_view kind() const override { return kKind; }

  bool apply(double* x, double* y, std::size_t n, Yerr_ErrorReport** err) const override {
    sc::yerr::Slot e(err);
    if (n == 0) return true;
    if (scaleIn_ != 1.0)
      for (std::size_t i = 0; i < n; ++i) {
        x[i] *= scaleIn_;
        y[i] *= scaleIn_;
      }
    std::vector<int> ok(n, 0);
    sc::gdalu::ErrorScope scope;
    ct_->Transform(static_cast<int>(n), x, y, nullptr, ok.data());
    for (std::size_t i = 0; i < n; ++i)
      if (!ok[i] || !std::isfinite(x[i]) || !std::isfinite(y[i]))
        return e.fail(u"yxfr_Reprojection", __LINE__,
                      sc::gdalu::causeReport(scope, u"yxfr_Reprojection", __LINE__),
                      u"point %d cannot be projected", static_cast<int32_t>(i)),
               false;
    if (scaleOut_ != 1.0)
      for (std::size_t i = 0; i < n; ++i) {
        x[i] *= scaleOut_;
        y[i] *= scaleOut_;
      }
    return true;
  }

  std::unique_ptr<sc::yxfr::Node> clone() const override {
    auto c = std::make_unique<ReprojectionNode>(from_, to_, scaleIn_, scaleOut_);
    c->src_ = src_;
    c->dst_ = dst_;
    sc::prj::gisOrder(c->src_);
    sc::prj::gisOrder(c->dst_);
    c->ct_.reset(OGRCreateCoordinateTransformation(&c->src_, &c->dst_));
    if (!c->ct_) return nullptr;
    return c;
  }

  std::unique_ptr<sc::yxfr::Node> inverse(Yerr_ErrorReport** err) const override {
    return makeNode(to_, from_, 1.0 / scaleOut_, 1.0 / scaleIn_, err);
  }

  void save(sc::yxfr::Encoder& out) const override {
    out.setKind(std::string(kKind));
    out.putText("from", from_);
    out.putText("to", to_);
    out.putNumber("scaleIn", scaleIn_);
    out.putNumber("scaleOut", scaleOut_);
  }

 private:
  std::u16string from_, to_;
  double scaleIn_, scaleOut_;
  OGRSpatialReference src_, dst_;
  std::unique_ptr<OGRCoordinateTransformation> ct_;
};

std::unique_ptr<sc::yxfr::Node> load(const sc::yxfr::Encoder& in, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const std::u16string* from = in.text("from");
  const std::u16string* to = in.text("to");
  const double* si = in.number("scaleIn");
  const double* so = in.number("scaleOut");
  if (!from || !to)
    return e.fail(u"yxfr_Reprojection", __LINE__, nullptr,
                  u"a reprojection without its projections"),
           nullptr;
  return makeNode(*from, *to, si ? *si : 1.0, so ? *so : 1.0, e.ptr());
}

[[maybe_unused]] const bool registered = sc::yxfr::registerLoader(kKind, &load);

// The map -> pixel affine of a map information.
sc::yxfr::Affine mapToPixel(const Yprj_MapInfo* mi) {
  sc::yxfr::Affine m;
  m.a = 1.0 / mi->pixelSize.width;
  m.b = 0;
  m.c = -mi->upperLeftCenter.x / mi->pixelSize.width;
  m.d = 0;
  m.e = -1.0 / mi->pixelSize.height;
  m.f = mi->upperLeftCenter.y / mi->pixelSize.height;
  return m;
}

// Scale from the CRS's own unit into `units` (1 for unknown or "other").
double scaleFromNative(const Ytxt_Text* units, const OGRSpatialReference& srs) {
  double s = 1.0;
  std::string why;
  if (!sc::prj::scaleToNative(units, srs, s, why) || !(s > 0)) return 1.0;
  return 1.0 / s;
}

}  // namespace

std::unique_ptr<sc::yxfr::Node> makeNode(const std::u16string& from, const std::u16string& to,
                                         double scaleIn, double scaleOut, Yerr_ErrorReport** err) {
  auto node = std::make_unique<ReprojectionNode>(from, to, scaleIn, scaleOut);
  if (!node->init(err)) return nullptr;
  return node;
}

}  // namespace sc::reproj

extern "C" {

Yxfr_XForm* yxfr_XFormCreateReprojFromProjPair(const Yprj_ProjectionPair* pair,
                                               const Yprj_MapInfo* layerMapInfo,
                                               const Yprj_MapInfo*, int32_t fileCoordFlag,
                                               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_XFormCreateReprojFromProjPair";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yxfr_XForm* {
    if (!pair) return e.fail(origin, __LINE__, nullptr, u"no projection pair"), nullptr;
    if (fileCoordFlag && !layerMapInfo)
      return e.fail(origin, __LINE__, nullptr,
                    u"pixel coordinates need the layer's map information"),
             nullptr;
    if (fileCoordFlag &&
        (!(layerMapInfo->pixelSize.width > 0) || !(layerMapInfo->pixelSize.height > 0)))
      return e.fail(origin, __LINE__, nullptr, u"the layer's pixel size is not positive"), nullptr;
    // Target map -> layer map is the pair reversed.
    const double out =
        layerMapInfo ? sc::reproj::scaleFromNative(layerMapInfo->units, pair->from) : 1.0;
    Yerr_ErrorReport* cause = nullptr;
    std::unique_ptr<sc::yxfr::Node> node = sc::reproj::makeNode(
        sc::reproj::wkt2Of(pair->to), sc::reproj::wkt2Of(pair->from), 1.0, out, &cause);
    if (!node) return e.fail(origin, __LINE__, cause, u"cannot make the reprojection"), nullptr;
    if (fileCoordFlag) {
      std::vector<std::unique_ptr<sc::yxfr::Node>> parts;
      parts.push_back(std::move(node));
      parts.push_back(sc::yxfr::makeAffine(sc::reproj::mapToPixel(layerMapInfo)));
      node = sc::yxfr::makeComposition(std::move(parts));
    }
    Yxfr_XForm* t = sc::yxfr::wrap(std::move(node), &cause);
    if (!t) e.fail(origin, __LINE__, cause, u"cannot make the reprojection");
    return t;
  });
}

Yxfr_XForm* yxfr_XFormCreateReprojFromLayers(Yimg_Layer* layer, Yimg_Layer* target, int32_t mode,
                                             Yint_InitData*, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_XFormCreateReprojFromLayers";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yxfr_XForm* {
    if (!layer || !target) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
    if (mode != 1 && mode != 2)
      return e.fail(origin, __LINE__, nullptr, u"unknown mode %d", mode), nullptr;
    Yerr_ErrorReport* cause = nullptr;
    Yprj_MapInfo* layerMi = nullptr;
    Yprj_MapInfo* targetMi = nullptr;
    Yxfr_XForm* layerToPixel = nullptr;
    Yxfr_XForm* targetToPixel = nullptr;
    Yprj_ProParameters* lpp = nullptr;
    Yprj_ProParameters* tpp = nullptr;
    struct Cleanup {
      Yprj_MapInfo** a;
      Yprj_MapInfo** b;
      Yxfr_XForm** c;
      Yxfr_XForm** d;
      Yprj_ProParameters** f;
      Yprj_ProParameters** g;
      ~Cleanup() {
        yprj_MapInfoFree(*a);
        yprj_MapInfoFree(*b);
        yxfr_XFormFree(c, nullptr);
        yxfr_XFormFree(d, nullptr);
        yprj_ProParametersFree(*f);
        yprj_ProParametersFree(*g);
      }
    } cleanup{&layerMi, &targetMi, &layerToPixel, &targetToPixel, &lpp, &tpp};

    if (yimg_LayerMapInformationRead(layer, &layerMi, nullptr, &layerToPixel, &cause) != 0 ||
        !layerMi)
      return e.fail(origin, __LINE__, cause, u"%s has no map information", layer->name), nullptr;
    if (yimg_LayerMapInformationRead(target, &targetMi, nullptr, &targetToPixel, &cause) != 0 ||
        !targetMi)
      return e.fail(origin, __LINE__, cause, u"%s has no map information", target->name), nullptr;
    lpp = yimg_ProParametersRead(layer, 0, nullptr);
    tpp = yimg_ProParametersRead(target, 0, nullptr);

    // The chain, in the order points go through it: (mode 2) target pixel to
    // target map; target map to layer map, by a reprojection when the two
    // projections differ, else by the ratio of the units alone; layer map to
    // layer pixel.  A layer whose projection is unknown is taken to share the
    // other's.
    std::vector<std::unique_ptr<sc::yxfr::Node>> parts;
    if (mode == 2) {
      std::unique_ptr<sc::yxfr::Node> back = sc::yxfr::node(targetToPixel)->inverse(&cause);
      if (!back)
        return e.fail(origin, __LINE__, cause, u"cannot invert the target's map information"),
               nullptr;
      parts.push_back(std::move(back));
    }
    if (lpp && tpp && !yprj_ProParametersEqual(lpp, tpp)) {
      OGRSpatialReference ls, ts;
      std::string why;
      if (!sc::prj::srsFromParameters(lpp, ls, why) || !sc::prj::srsFromParameters(tpp, ts, why))
        return e.fail(origin, __LINE__, nullptr, u"%hs", why.c_str()), nullptr;
      double in = 1.0;
      if (!sc::prj::scaleToNative(targetMi->units, ts, in, why)) in = 1.0;
      std::unique_ptr<sc::yxfr::Node> r =
          sc::reproj::makeNode(std::u16string(sc::ytxt::view(tpp->definition)),
                               std::u16string(sc::ytxt::view(lpp->definition)), in,
                               sc::reproj::scaleFromNative(layerMi->units, ls), &cause);
      if (!r) return e.fail(origin, __LINE__, cause, u"cannot make the reprojection"), nullptr;
      parts.push_back(std::move(r));
    } else {
      // Same or unknown projections: the units alone.
      double ft = 1.0, fl = 1.0;
      int32_t at = -1, al = -1;
      if (yprj_UnitFactor(targetMi->units, &ft, &at) == 0 &&
          yprj_UnitFactor(layerMi->units, &fl, &al) == 0 && at >= 0 && al >= 0) {
        if (at != al)
          return e.fail(origin, __LINE__, nullptr, u"the units \"%s\" and \"%s\" do not match",
                        targetMi->units, layerMi->units),
                 nullptr;
        // Linear and angular units never convert into each other; equal
        // units add no step at all.
        sc::yxfr::Affine s;
        s.a = s.e = ft / fl;
        if (s.a != 1.0) parts.push_back(sc::yxfr::makeAffine(s));
      }
    }
    parts.push_back(sc::yxfr::node(layerToPixel)->clone());
    Yxfr_XForm* t = sc::yxfr::wrap(sc::yxfr::makeComposition(std::move(parts)), &cause);
    if (!t) e.fail(origin, __LINE__, cause, u"cannot make the transform");
    return t;
  });
}

Yprj_MapInfo* yxfr_ReprojectMapInfo(const Yprj_MapInfo* mapInfo, const Yxfr_XForm* xform,
                                    const Yprj_Projection* oldProjection, const Ytxt_Text* units,
                                    const Yprj_Projection* newProjection, int32_t nx, int32_t ny,
                                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_ReprojectMapInfo";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yprj_MapInfo* {
    if (!mapInfo) return e.fail(origin, __LINE__, nullptr, u"no map information"), nullptr;
    // A projection bends the grid's edges, so its extent is not the image of
    // the two corners: an nx x ny lattice over the pixel centres is carried
    // and the box of the carried lattice taken (at least the 2 x 2 corners).
    // The new pixel sizes spread that box over the same columns and rows.
    nx = std::max(nx, 2);
    ny = std::max(ny, 2);
    const int32_t cols = yprj_MapInfoColumns(mapInfo), rows = yprj_MapInfoRows(mapInfo);
    // The coordinates for a transform are made before the heap's points, so
    // that nothing is held when they cannot be.
    std::vector<double> x, y;
    if (xform) {
      x.resize(static_cast<size_t>(nx * ny));
      y.resize(x.size());
    }
    Yprj_Points* pts = yprj_PointsCreate(nx * ny);
    if (!pts) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    const Yprj_Coordinate ul = mapInfo->upperLeftCenter, lr = mapInfo->lowerRightCenter;
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i) {
        Yprj_Coordinate& p = pts->points[j * nx + i];
        p.x = ul.x + (lr.x - ul.x) * i / (nx - 1);
        p.y = ul.y + (lr.y - ul.y) * j / (ny - 1);
      }
    Yerr_ErrorReport* cause = nullptr;
    bool ok;
    if (xform) {
      for (size_t k = 0; k < x.size(); ++k) {
        x[k] = pts->points[k].x;
        y[k] = pts->points[k].y;
      }
      ok = sc::yxfr::apply(xform, x.data(), y.data(), x.size(), &cause);
      for (size_t k = 0; ok && k < x.size(); ++k) pts->points[k] = {x[k], y[k]};
    } else {
      ok = yprj_ProjectWithUnits(pts, mapInfo->units, oldProjection, pts, units, newProjection,
                                 nx * ny, &cause) == 0;
    }
    if (!ok) {
      yprj_PointsFree(pts);
      return e.fail(origin, __LINE__, cause, u"cannot carry the map information"), nullptr;
    }
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (int32_t k = 0; k < nx * ny; ++k) {
      minX = std::fmin(minX, pts->points[k].x);
      maxX = std::fmax(maxX, pts->points[k].x);
      minY = std::fmin(minY, pts->points[k].y);
      maxY = std::fmax(maxY, pts->points[k].y);
    }
    yprj_PointsFree(pts);
    Yprj_MapInfo* mi = yprj_MapInfoCreate();
    if (!mi) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    mi->upperLeftCenter = {minX, maxY};
    mi->lowerRightCenter = {maxX, minY};
    mi->pixelSize.width = cols > 1 ? (maxX - minX) / (cols - 1) : mapInfo->pixelSize.width;
    mi->pixelSize.height = rows > 1 ? (maxY - minY) / (rows - 1) : mapInfo->pixelSize.height;
    const Yprj_ProParameters* pp = yprj_MapProjectionCSRGet(newProjection, u"Yprj_ProParameters");
    const Ytxt_Text* name = pp && pp->proName ? pp->proName : mapInfo->proName;
    const Ytxt_Text* u = units && *units ? units : mapInfo->units;
    if ((name && !(mi->proName = sc::ytxt::heapCopy(name))) ||
        (u && !(mi->units = sc::ytxt::heapCopy(u)))) {
      yprj_MapInfoFree(mi);
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    }
    return mi;
  });
}

Yprj_Coordinate* yxfr_EstimateFrameCenter(const Yxfr_XForm* t, double column, double row,
                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_EstimateFrameCenter";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yprj_Coordinate* {
    if (!t) return e.fail(origin, __LINE__, nullptr, u"no transform"), nullptr;
    // t carries map to pixel, so the map position of a pixel is its inverse's
    // image of the pixel.
    Yerr_ErrorReport* cause = nullptr;
    std::unique_ptr<sc::yxfr::Node> back = sc::yxfr::node(t)->inverse(&cause);
    if (!back) return e.fail(origin, __LINE__, cause, u"the transform cannot be inverted"), nullptr;
    double x = column, y = row;
    if (!back->apply(&x, &y, 1, &cause))
      return e.fail(origin, __LINE__, cause, u"cannot carry the centre pixel"), nullptr;
    Yprj_Coordinate* c = yprj_CoordinateCreate();
    if (!c) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    c->x = x;
    c->y = y;
    return c;
  });
}

}  // extern "C"
