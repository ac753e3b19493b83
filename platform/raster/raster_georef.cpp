// Map information and projections of layers, from and to GDAL geotransforms
// and spatial references.
//
// GDAL's geotransform GT places pixel corners: x = GT0 + P GT1 + L GT2,
// y = GT3 + P GT4 + L GT5 at pixel edge position (P, L).  Our pixel centres
// (c, r) sit at P = c + 0.5, L = r + 0.5.
#include <cmath>
#include <cstring>

#include <cpl_string.h>

#include "gdal_util.hpp"
#include "projection.hpp"
#include "raster_internal.hpp"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

// The pixel-centre affine map (c, r) -> (x, y) of a geotransform.
sc::yxfr::Affine centreMap(const double gt[6]) {
  sc::yxfr::Affine m;
  m.a = gt[1];
  m.b = gt[2];
  // The centre of pixel (0, 0) lies half a column and half a row inside the corner, so the
  // constant terms take half of each step. With gt = {100, 10, 0, 500, 0, -10} the first centre is
  // (105, 495).
  m.c = gt[0] + 0.5 * gt[1] + 0.5 * gt[2];
  m.d = gt[4];
  m.e = gt[5];
  m.f = gt[3] + 0.5 * gt[4] + 0.5 * gt[5];
  return m;
}

// The north-up (or flipped) geotransform of a map information; the order
// of its corners gives the signs of the pixel size.
void geotransformOf(const Yprj_MapInfo* mi, double gt[6]) {
  // The sizes are stored positive, so the direction comes from comparing the two corner centres.
  // When they coincide, as in a layer one pixel wide or high, the tests fall to x growing with
  // columns and y falling with rows, which is north-up.
  const double sx =
      mi->lowerRightCenter.x >= mi->upperLeftCenter.x ? mi->pixelSize.width : -mi->pixelSize.width;
  const double sy = mi->lowerRightCenter.y <= mi->upperLeftCenter.y ? -mi->pixelSize.height
                                                                    : mi->pixelSize.height;
  // Goes from the first pixel's centre back to its outer corner by half a signed step: centre 105
  // with width 10 gives 100, and with an east-to-west step of -10 gives 110.
  gt[0] = mi->upperLeftCenter.x - 0.5 * sx;
  gt[1] = sx;
  gt[2] = 0;
  gt[3] = mi->upperLeftCenter.y - 0.5 * sy;
  gt[4] = 0;
  gt[5] = sy;
}

// What georefOf gathers from a layer, held by value. The flags has and hasSrs are independent: a
// layer may have a spatial reference without a geotransform or the reverse, so gt means something
// only when has is set.
struct Georef {
  bool has = false;
  double gt[6] = {0, 1, 0, 0, 0, 1};
  bool hasSrs = false;
  OGRSpatialReference srs;
  std::u16string units;
  std::u16string proName;
};

// Takes the georeference from the virtual layer's own records if there is one, otherwise from the
// GDAL dataset. Names given by a spatial reference then replace the stored ones, and fixed
// defaults fill what is still empty.
Georef georefOf(Yimg_Layer* layer) {
  Georef g;
  Yimg_LayerPrivate* p = layer->priv;
  if (p->virt) {
    Yprj_MapInfo* mi = p->virt->mapInfo();
    if (mi) {
      g.has = true;
      geotransformOf(mi, g.gt);
      g.units = sc::ytxt::view(mi->units);
      g.proName = sc::ytxt::view(mi->proName);
      // The strings in g own their characters, so the record can be freed once they are assigned.
      yprj_MapInfoFree(mi);
    }
    if (Yprj_ProParameters* pp = p->virt->proParameters()) {
      // The reason for a failed conversion is dropped here: the layer then counts as having no
      // spatial reference, and the units and name read above stay.
      std::string why;
      g.hasSrs = sc::prj::srsFromParameters(pp, g.srs, why);
      yprj_ProParametersFree(pp);
    }
  } else {
    sc::gdalu::ErrorScope scope;
    // A dataset without a geotransform is not an error here; has just stays false.
    g.has = GDALGetGeoTransform(p->ds->handle, g.gt) == CE_None;
    if (OGRSpatialReferenceH h = GDALGetSpatialRef(p->ds->handle)) {
      // The handle belongs to the dataset, so gisOrder works on a copy and leaves the dataset's
      // own reference as it was.
      g.srs = *OGRSpatialReference::FromHandle(h);
      sc::prj::gisOrder(g.srs);
      g.hasSrs = true;
    }
    // These are the items writeGeotransform stores. They carry the names for datasets that have no
    // spatial reference to derive them from.
    const char* u = GDALGetMetadataItem(p->ds->handle, "MAP_UNITS", sc::rst::kDomain);
    const char* n = GDALGetMetadataItem(p->ds->handle, "PRO_NAME", sc::rst::kDomain);
    if (u) g.units = sc::ytxt::fromUtf8(u);
    if (n) g.proName = sc::ytxt::fromUtf8(n);
  }
  if (g.hasSrs) {
    g.units = sc::prj::unitsName(g.srs);
    // If no parameters can be made from the reference, proName keeps the value read before.
    if (Yprj_ProParameters* pp = sc::prj::parametersFromSrs(g.srs)) {
      g.proName = sc::ytxt::view(pp->proName);
      yprj_ProParametersFree(pp);
    }
  }
  if (g.units.empty()) g.units = u"other";
  if (g.proName.empty()) g.proName = u"Unknown";
  return g;
}

// Builds a heap record that the caller must free with yprj_MapInfoFree, or returns null when
// memory runs out. Expects g.has to be set and w and h to be the layer's size.
Yprj_MapInfo* mapInfoOf(const Georef& g, int32_t w, int32_t h) {
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  if (!mi) return nullptr;
  const double* gt = g.gt;
  const sc::yxfr::Affine m = centreMap(gt);
  if (gt[2] == 0.0 && gt[4] == 0.0 && gt[1] != 0.0 && gt[5] != 0.0) {
    // North-up or flipped (south-up, east to west): the corners are the
    // centres of the first and the last pixel, in whatever order the steps
    // put them, and carry the orientation; the sizes are positive.
    mi->upperLeftCenter = {m.c, m.f};
    // Between the first and last centres there are w - 1 steps, not w: three columns of 10
    // starting at 105 end at 125. A negative gt[5] puts the lower y below the upper one, from
    // which geotransformOf recovers the sign.
    mi->lowerRightCenter = {m.c + (w - 1) * gt[1], m.f + (h - 1) * gt[5]};
    mi->pixelSize = {std::fabs(gt[1]), std::fabs(gt[5])};
  } else {
    // Rotated: the box of the pixel centres.
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    // An affine map reaches its extremes over a rectangle at the corners, so four centres are
    // enough to find the box.
    for (int c : {0, w - 1})
      for (int r : {0, h - 1}) {
        const double x = m.a * c + m.b * r + m.c, y = m.d * c + m.e * r + m.f;
        minX = std::fmin(minX, x);
        maxX = std::fmax(maxX, x);
        minY = std::fmin(minY, y);
        maxY = std::fmax(maxY, y);
      }
    // The box cannot express the rotation; a caller who needs it must ask
    // yimg_LayerMapInformationRead for the transform as well.
    mi->upperLeftCenter = {minX, maxY};
    mi->lowerRightCenter = {maxX, minY};
    // The sizes are the lengths of one column step and one row step on the map: gt[1] = 3 and
    // gt[4] = 4 give a width of 5.
    mi->pixelSize = {std::hypot(gt[1], gt[4]), std::hypot(gt[2], gt[5])};
  }
  mi->proName = sc::ytxt::heapCopy(g.proName);
  mi->units = sc::ytxt::heapCopy(g.units);
  if (!mi->proName || !mi->units) {
    yprj_MapInfoFree(mi);
    return nullptr;
  }
  return mi;
}

// The check shared by the writing functions: it reports into e and returns false for a null layer,
// a virtual layer or one without a dataset. After true, layer->priv->ds may be used.
bool writable(Yimg_Layer* layer, const char16_t* origin, sc::yerr::Slot& e) {
  if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), false;
  if (layer->priv->virt || !layer->priv->ds)
    return e.fail(origin, __LINE__, nullptr, u"%s takes no georeference", layer->name), false;
  return true;
}

// The last step of writing map information. The caller must have passed writable first, since the
// dataset is used unchecked.
bool writeGeotransform(Yimg_Layer* layer, const double gt[6], const Ytxt_Text* units,
                       const Ytxt_Text* proName, const char16_t* origin, sc::yerr::Slot& e) {
  GDALDatasetH ds = layer->priv->ds->handle;
  sc::gdalu::ErrorScope scope;
  double copy[6];
  std::memcpy(copy, gt, sizeof copy);
  // The geotransform goes first, so that when it is refused the stored names are left alone.
  if (GDALSetGeoTransform(ds, copy) != CE_None)
    return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                  u"cannot write the map information of %s", layer->name),
           false;
  // A null or empty text passes a null value, which clears the item rather than keeping a name
  // from an earlier write. The temporary UTF-8 string lives until the end of the full expression,
  // so its pointer is valid during the call.
  GDALSetMetadataItem(ds, "MAP_UNITS", units && *units ? sc::ytxt::toUtf8(units).c_str() : nullptr,
                      sc::rst::kDomain);
  GDALSetMetadataItem(ds, "PRO_NAME",
                      proName && *proName ? sc::ytxt::toUtf8(proName).c_str() : nullptr,
                      sc::rst::kDomain);
  return true;
}

}  // namespace

extern "C" {

// Each output may be null if not wanted. Returns 0 with null outputs for a layer without
// georeference and -1 on failure; the caller owns what it receives.
int32_t yimg_LayerMapInformationRead(Yimg_Layer* layer, Yprj_MapInfo** mapInfo, Ytxt_Text** units,
                                     Yxfr_XForm** transform, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerMapInformationRead";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    // Cleared before anything can fail, so a caller never sees stale pointers after an error.
    if (mapInfo) *mapInfo = nullptr;
    if (units) *units = nullptr;
    if (transform) *transform = nullptr;
    if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), -1;
    const Georef g = georefOf(layer);
    if (!g.has) return 0;
    sc::yxfr::Affine toPixel;
    // A geotransform maps pixels to the map, while the transform handed out goes from map to
    // pixels. The inversion is tried even if no transform was asked for, so a degenerate
    // georeference is refused in either case.
    if (!sc::yxfr::invert(centreMap(g.gt), &toPixel))
      return e.fail(origin, __LINE__, nullptr, u"the georeference of %s is degenerate",
                    layer->name),
             -1;
    // The transform's node is made before the heap's records, which nothing
    // would free if making it threw.
    std::unique_ptr<sc::yxfr::Node> node;
    if (transform) node = sc::yxfr::makeAffine(toPixel);
    // Results stay in locals until all of them exist; each failure below frees those already made,
    // and the outputs are set together at the end.
    Yprj_MapInfo* mi = nullptr;
    Ytxt_Text* u = nullptr;
    Yxfr_XForm* t = nullptr;
    if (mapInfo && !(mi = mapInfoOf(g, layer->width, layer->height)))
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
    if (units && !(u = sc::ytxt::heapCopy(g.units))) {
      yprj_MapInfoFree(mi);
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
    }
    if (transform) {
      Yerr_ErrorReport* cause = nullptr;
      t = sc::yxfr::wrap(std::move(node), &cause);
      if (!t) {
        yprj_MapInfoFree(mi);
        ymsc_HeapFree(u);
        return e.fail(origin, __LINE__, cause, u"cannot make the map-to-pixel transform"), -1;
      }
    }
    if (mapInfo) *mapInfo = mi;
    if (units) *units = u;
    if (transform) *transform = t;
    return 0;
  });
}

// Unlike yimg_LayerMapInformationRead, treats a layer without map information as a failure, so a
// null result comes with a report.
Yprj_MapInfo* yimg_LayerMapInfoGet(Yimg_Layer* layer, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerMapInfoGet";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yprj_MapInfo* {
    Yprj_MapInfo* mi = nullptr;
    Yerr_ErrorReport* cause = nullptr;
    if (yimg_LayerMapInformationRead(layer, &mi, nullptr, nullptr, &cause) != 0)
      return e.fail(origin, __LINE__, cause, u"cannot read the map information"), nullptr;
    // A null layer has already failed in the read above, so its name can be used here.
    if (!mi)
      return e.fail(origin, __LINE__, nullptr, u"%s has no map information", layer->name), nullptr;
    return mi;
  });
}

// A transform, when given, decides the geometry and mapInfo then supplies just the names; without
// one, mapInfo is required and its corners and pixel size are used.
int32_t yimg_LayerMapInformationWrite(Yimg_Layer* layer, const Yprj_MapInfo* mapInfo,
                                      const Ytxt_Text* units, const Yxfr_XForm* transform,
                                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerMapInformationWrite";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!writable(layer, origin, e)) return -1;
    // A non-empty units argument wins over the units in mapInfo. With neither, u is null and the
    // stored item is cleared.
    const Ytxt_Text* u = units && *units ? units : (mapInfo ? mapInfo->units : nullptr);
    const Ytxt_Text* name = mapInfo ? mapInfo->proName : nullptr;
    double gt[6];
    if (transform) {
      sc::yxfr::Affine toPixel, toMap;
      const sc::yxfr::Node* node = sc::yxfr::node(transform);
      // A geotransform has six coefficients and can hold no more than an affine map, so other
      // transforms are refused rather than approximated.
      if (!node || !node->affine(&toPixel))
        return e.fail(origin, __LINE__, nullptr, u"the map-to-pixel transform of %s is not affine",
                      layer->name),
               -1;
      if (!sc::yxfr::invert(toPixel, &toMap))
        return e.fail(origin, __LINE__, nullptr, u"the map-to-pixel transform is singular"), -1;
      // Undoes centreMap: the constant terms go back from the first pixel's centre to its corner,
      // so 105 with a column step of 10 and no row term becomes 100.
      gt[1] = toMap.a;
      gt[2] = toMap.b;
      gt[0] = toMap.c - 0.5 * toMap.a - 0.5 * toMap.b;
      gt[4] = toMap.d;
      gt[5] = toMap.e;
      gt[3] = toMap.f - 0.5 * toMap.d - 0.5 * toMap.e;
    } else {
      if (!mapInfo) return e.fail(origin, __LINE__, nullptr, u"no map information"), -1;
      // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
      // geotransformOf relies on positive sizes, as it adds the sign itself.
      if (!(mapInfo->pixelSize.width > 0) || !(mapInfo->pixelSize.height > 0))
        return e.fail(origin, __LINE__, nullptr, u"the pixel size %g x %g is not positive",
                      mapInfo->pixelSize.width, mapInfo->pixelSize.height),
               -1;
      geotransformOf(mapInfo, gt);
    }
    return writeGeotransform(layer, gt, u, name, origin, e) ? 0 : -1;
  });
}

// Passes no separate units, so those in mapInfo are stored. The layer itself is checked by the
// function called.
int32_t yimg_MapInfoWrite(Yimg_Layer* layer, const Yprj_MapInfo* mapInfo, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yimg_MapInfoWrite", e, -1, [&]() -> int32_t {
    Yerr_ErrorReport* cause = nullptr;
    if (!mapInfo) return e.fail(u"yimg_MapInfoWrite", __LINE__, nullptr, u"no map information"), -1;
    if (yimg_LayerMapInformationWrite(layer, mapInfo, nullptr, nullptr, &cause) != 0)
      return e.fail(u"yimg_MapInfoWrite", __LINE__, cause, u"cannot write the map information"), -1;
    return 0;
  });
}

// A null result has two meanings: without a report the layer has no projection, with one the read
// failed. Callers tell them apart by err; a non-null result is theirs to free.
Yprj_ProParameters* yimg_ProParametersRead(Yimg_Layer* layer, int32_t, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_ProParametersRead";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yprj_ProParameters* {
    if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
    Yimg_LayerPrivate* p = layer->priv;
    if (p->virt) return p->virt->proParameters();
    OGRSpatialReferenceH h = GDALGetSpatialRef(p->ds->handle);
    if (!h) return nullptr;
    OGRSpatialReference srs(*OGRSpatialReference::FromHandle(h));
    sc::prj::gisOrder(srs);
    Yprj_ProParameters* pp = sc::prj::parametersFromSrs(srs);
    if (!pp) e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return pp;
  });
}

Yprj_Projection* yimg_LayerMapProjectionRead(Yimg_Layer* layer, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerMapProjectionRead";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yprj_Projection* {
    Yerr_ErrorReport* cause = nullptr;
    Yprj_ProParameters* pp = yimg_ProParametersRead(layer, 0, &cause);
    // With no cause the layer simply has no projection, and null is returned without a report.
    if (!pp) {
      if (cause) e.fail(origin, __LINE__, cause, u"cannot read the projection");
      return nullptr;
    }
    Yprj_Projection* prj = yprj_ProjectionInit(pp, nullptr, &cause);
    // Freed before the result is tested, so success and failure both release the parameters.
    yprj_ProParametersFree(pp);
    if (!prj) e.fail(origin, __LINE__, cause, u"cannot make the projection of %s", layer->name);
    return prj;
  });
}

// Replaces the dataset's spatial reference alone; the geotransform and the stored unit and
// projection names are not touched.
int32_t yimg_ProParametersWrite(Yimg_Layer* layer, const Yprj_ProParameters* pp,
                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_ProParametersWrite";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!writable(layer, origin, e)) return -1;
    OGRSpatialReference srs;
    std::string why;
    if (!sc::prj::srsFromParameters(pp, srs, why))
      return e.fail(origin, __LINE__, nullptr, u"%hs", why.c_str()), -1;
    sc::gdalu::ErrorScope scope;
    // GDAL keeps its own copy of the reference, so the local srs may go out of scope afterwards.
    if (GDALSetSpatialRef(layer->priv->ds->handle, OGRSpatialReference::ToHandle(&srs)) != CE_None)
      return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                    u"cannot write the projection of %s", layer->name),
             -1;
    return 0;
  });
}

}  // extern "C"
