// A later-generation mosaic request over image files, for the tests, the
// demo and the benchmarks: it owns its entries and outputs, and frees
// everything the engine or the caller put into them.  Also a one-band or
// three-band GeoTIFF of constant or computed values on a UTM grid.  Header
// only and free of the test framework; the programs that include it link the
// library.
#ifndef SC_MOSAIC_REQUEST_HPP
#define SC_MOSAIC_REQUEST_HPP

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sc_mosaic_owners.hpp"
#include "scenegen.hpp"
#include "ymos_mosaic.h"
#include "ymsc.h"
#include "ytxt.hpp"

namespace sctest {

// Frees one entry with everything it holds.
inline void freeImageX(Ymos_MosaicImageX* im) {
  if (!im) return;
  if (im->layerStack) yimg_LayerStackClose(im->layerStack, nullptr);
  if (im->overlapRegion != im->footprint) ymos_RegionFree(im->overlapRegion);
  ymos_RegionFree(im->footprint);
  for (int32_t k = 0; k < im->noverlaps && im->overlaps; ++k)
    ymos_PolylineFree(im->overlaps[k].cutline);
  ymsc_HeapFree(im->overlaps);
  yxfr_XFormFree(&im->xform, nullptr);
  yxfr_XFormFree(&im->mapXform, nullptr);
  ygda_BaseDataDelete(im->nullValue);
  ymos_IDInfoDestroy(im->idInfo);
  ygda_BaseDataStackDelete(im->matchTables);
  if (im->bandRange) {
    ymsc_HeapFree(im->bandRange->minimum);
    ymsc_HeapFree(im->bandRange->maximum);
    ymsc_HeapFree(im->bandRange);
  }
  ymsc_HeapFree(im->imagename);
  yprj_MapInfoFree(im->mapInfo);
  if (im->activeArea) ymos_CoordinateBlockArrayDelete(im->activeArea, nullptr);
  ymsc_HeapFree(im);
}

class MosaicRequestX {
 public:
  explicit MosaicRequestX(int32_t nbands) : r_(ymos_MosaicInfoXInit(nullptr)) {
    if (r_) r_->nbands = nbands;
  }
  ~MosaicRequestX() {
    if (!r_) return;
    for (Ymos_MosaicImageX* im : entries_) {
      if (im && im->cbInfos) {
        for (int32_t b = 0; b < r_->nbands; ++b) ymos_CBInfoDestroy(im->cbInfos[b]);
        ymsc_HeapFree(im->cbInfos);
      }
      freeImageX(im);
    }
    if (r_->images && r_->images != list_.data()) ymsc_HeapFree(r_->images);
    for (Ymos_MosaicOutput* o : outputs_) {
      ymsc_HeapFree(o->filename);
      ymos_RegionFree(o->area);
      yprj_MapInfoFree(o->mapInfo);
      yxfr_XFormFree(&o->rotation, nullptr);
      ymsc_HeapFree(o);
    }
    ymos_ExtReferenceDelete(r_->extReference);
    ydlm_FreeList(r_->dtmCacheSources);
    ydlm_FreeList(r_->dtmCacheFiles);
    ygda_BaseDataDelete(r_->background);
    yprj_MapInfoFree(r_->mapInfo);
    ymsc_HeapFree(r_->units);
    yprj_ProjectionFree(r_->projection);
    yprj_ProParametersFree(r_->proParameters);
    ymsc_HeapFree(r_);
  }
  MosaicRequestX(const MosaicRequestX&) = delete;
  MosaicRequestX& operator=(const MosaicRequestX&) = delete;

  Ymos_MosaicInfoX* get() const { return r_; }
  Ymos_MosaicInfoX* operator->() const { return r_; }
  // Every entry added, whether the run dropped it or not.
  Ymos_MosaicImageX* entry(size_t i) const { return entries_[i]; }

  // A new entry for the file, appended to the request's images.
  Ymos_MosaicImageX* addImage(const std::string& path) {
    auto* im = static_cast<Ymos_MosaicImageX*>(ymsc_HeapCalloc(1, sizeof(Ymos_MosaicImageX)));
    im->imagename = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(path));
    im->rms_tolerance = 0.1;
    entries_.push_back(im);
    list_.push_back(im);
    r_->images = list_.data();
    r_->nimages = static_cast<int32_t>(list_.size());
    return im;
  }
  // A new output of the grid of pixel centres (ulx, uly) .. (lrx, lry).
  Ymos_MosaicOutput* addOutput(const std::string& file, double ulx, double uly, double lrx,
                               double lry, double px, double py) {
    auto* o = static_cast<Ymos_MosaicOutput*>(ymsc_HeapCalloc(1, sizeof(Ymos_MosaicOutput)));
    o->filename = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(file));
    o->mapInfo = yprj_MapInfoCreate();
    o->mapInfo->upperLeftCenter = {ulx, uly};
    o->mapInfo->lowerRightCenter = {lrx, lry};
    o->mapInfo->pixelSize = {px, py};
    o->mapInfo->units = yprj_CharStrCreate(u"meters");
    outputs_.push_back(o);
    r_->outputs = outputs_.data();
    r_->noutputs = static_cast<int32_t>(outputs_.size());
    if (!r_->units) r_->units = sc::ytxt::heapCopy(u"meters");
    return o;
  }

 private:
  Ymos_MosaicInfoX* r_;
  std::vector<Ymos_MosaicImageX*> entries_;
  std::vector<Ymos_MosaicImageX*> list_;
  std::vector<Ymos_MosaicOutput*> outputs_;
};

// The map information of an image file's first layer (new), or null.
inline Yprj_MapInfo* fileMapInfo(const std::string& path) {
  const std::u16string name = sc::ytxt::fromUtf8(path);
  sc::own::Names names(yimg_LayerGetNames(name.c_str(), yint_GetInit(), nullptr));
  if (!names || names->count < 1) return nullptr;
  sc::own::Layer layer(yimg_LayerOpen(names->strings[0], yint_GetInit(), nullptr, 0));
  return layer ? yimg_LayerMapInfoGet(layer.get(), nullptr) : nullptr;
}

// A GeoTIFF of columns x rows pixels of 1 m whose upper-left pixel corner is
// (x0, y0) in UTM zone 32 north (EPSG 32600 + zone), pixel (b, c, r) =
// value(b, c, r).
inline bool writeUtmImage(const std::string& path, int columns, int rows, int bands, double x0,
                          double y0, const std::function<double(int, int, int)>& value,
                          std::string& error, int zone = 32, double pixel = 1.0,
                          std::optional<double> nodata = std::nullopt) {
  const std::array<double, 6> gt{x0, pixel, 0.0, y0, 0.0, -pixel};
  return scenegen::writeImage(path, columns, rows, bands, scenegen::PixelType::U8, gt, 32600 + zone,
                              value, nodata, error, true);
}

}  // namespace sctest

#endif
