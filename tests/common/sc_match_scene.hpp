// A matching run over generated tiles, for the tests, the demo and the
// benchmarks: the X work record the engine would fill for images that
// share one projection (transforms from the output map to each tile, the
// region of the union of their footprints with its names, active areas in
// each tile's file coordinates), and the mean of a band over an overlap
// polygon read through the tile's match tables.  Header only and free of
// the test framework; the programs that include it link the library.
#ifndef SC_MATCH_SCENE_HPP
#define SC_MATCH_SCENE_HPP

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sc_mosaic_owners.hpp"
#include "ymos_aoi.h"
#include "ymos_matching.h"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymos_polyline.h"
#include "ymsc.h"
#include "ytxt.hpp"

namespace sctest {

struct MatchScene {
  std::vector<sc::own::Aoi> activeAreas;  // not the record's
  sc::own::ExtReference external;         // not the record's
  sc::own::WorkX work;                    // owns the rest (borrowed 0)
  std::string error;
};

// The footprint of a tile: its pixel-centre rectangle in map coordinates,
// a one-polygon region named name; null on failure.
inline Ymos_Region* tileFootprint(Yimg_Layer* layer, const Ytxt_Text* name) {
  sc::own::MapInfo mi(yimg_LayerMapInfoGet(layer, nullptr));
  if (!mi) return nullptr;
  const double x0 = mi->upperLeftCenter.x, y0 = mi->upperLeftCenter.y;
  const double x1 = mi->lowerRightCenter.x, y1 = mi->lowerRightCenter.y;
  sc::own::Block block(yfga_CoordBlockPtrCreate(1, nullptr));
  Ygda_BaseData* m = ygda_BaseDataCreate(2, 4, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  if (!block || !m) {
    ygda_BaseDataDelete(m);
    return nullptr;
  }
  block->matrices[0] = m;
  // Counter-clockwise for a north-up tile.
  const double xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y1, y0};
  for (int32_t k = 0; k < 4; ++k) {
    ygda_BaseDataSetElement(m, 0, k, xs[k]);
    ygda_BaseDataSetElement(m, 1, k, ys[k]);
  }
  sc::own::Names names(ystr_StringListCreate(0));
  ystr_StringListAppend(names.get(), name);
  return ymos_SingleCoordBlockToRegion(block.get(), names.get(), nullptr);
}

// Opens the tiles (paths in UTF-8, one projection) and fills the record:
// tables of `tables` null entries per image (the band count for histogram
// matching, 1 for intensity matching), intensity ranges 0 .. 255.  Each
// footprint is united with the outline of the earlier ones, as the engine
// builds its overlaps.  On failure error says why.
inline MatchScene matchScene(const std::vector<std::string>& paths, int32_t tables) {
  MatchScene s;
  const int32_t n = static_cast<int32_t>(paths.size());
  s.external.reset(ymos_ExtReferenceCreate());
  s.work.reset(ymos_LayerStackArrayXStrucCreate(n, nullptr));
  if (!s.work || !s.external) {
    s.error = "out of memory";
    return s;
  }
  Ymos_LayerStackArrayXStruc* w = s.work.get();
  w->extReference = s.external.get();
  w->imageNames = ystr_StringListCreate(0);
  sc::own::Region united;
  for (int32_t k = 0; k < n; ++k) {
    const std::u16string file = sc::ytxt::fromUtf8(paths[static_cast<size_t>(k)]);
    Yerr_ErrorReport* err = nullptr;
    sc::own::Names layers(yimg_LayerGetNames(file.c_str(), yint_GetInit(), &err));
    if (layers) w->layerStacks[k] = yimg_LayerStackOpen(layers.get(), yint_GetInit(), &err, 0);
    yerr_DeleteErrorReport(err);
    if (!w->layerStacks[k]) {
      s.error = "cannot open " + paths[static_cast<size_t>(k)];
      return s;
    }
    Yimg_Layer* first = w->layerStacks[k]->layers[0];
    ystr_StringListAppend(w->imageNames, file.c_str());
    // Output map -> the tile's (column, row).
    yimg_LayerMapInformationRead(first, nullptr, nullptr, &w->transforms[k], nullptr);
    sc::own::Region fp(tileFootprint(first, file.c_str()));
    sc::own::MapInfo mi(yimg_LayerMapInfoGet(first, nullptr));
    if (!w->transforms[k] || !fp || !mi) {
      s.error = "no georeference";
      return s;
    }
    sc::own::Region converted(ymos_RegionCopy(fp.get(), nullptr));
    s.activeAreas.emplace_back(ymos_MakeActiveAreaFileAOI(mi.get(), w->transforms[k],
                                                          converted.get(), first->width,
                                                          first->height, yint_GetInit(), nullptr));
    w->activeAreas[k] = s.activeAreas.back().get();
    if (!w->activeAreas[k]) {
      s.error = "no active area";
      return s;
    }
    w->matchTables[k] = ygda_BaseDataStackPtrCreate(tables, nullptr);
    auto* range =
        static_cast<Ymos_IntensityRange*>(ymsc_HeapCalloc(1, sizeof(Ymos_IntensityRange)));
    w->intensityRanges[k] = range;
    if (range) {
      range->bandCount = 3;
      range->minimum = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
      range->maximum = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
      for (int b = 0; range->maximum && b < 3; ++b)
        range->maximum[b] = YMOS_INTENSITY_DEFAULT_MAXIMUM;
    }
    if (k == 0) {
      united = std::move(fp);
      continue;
    }
    sc::own::Region outline(ymos_DeriveExternalRegion(united.get(), nullptr));
    united.reset(ymos_PolyUnion(fp.get(), outline ? outline.get() : united.get(), 0.0, nullptr));
    if (!united) {
      s.error = "no union of the footprints";
      return s;
    }
  }
  w->region = united.release();
  return s;
}

// The overlap polygons of the region (those naming two or more images).
inline std::vector<const Ymos_Polygon*> overlapPolygons(const Ymos_LayerStackArrayXStruc* w) {
  std::vector<const Ymos_Polygon*> out;
  for (int32_t p = 0; w->region && p < w->region->npolygons; ++p)
    if (w->region->polygons[p].names && w->region->polygons[p].names->count >= 2)
      out.push_back(&w->region->polygons[p]);
  return out;
}

// The mean of band b of image k over the pixels of the polygon, read
// through its table of that band (without a table, as read); NaN when it
// covers none or a read fails.
inline double polygonMean(const Ymos_LayerStackArrayXStruc* w, int32_t k, int32_t band,
                          const Ymos_Polygon* polygon, bool throughTables) {
  Yimg_Layer* layer = w->layerStacks[k]->layers[band];
  sc::own::Block block(ymos_PolygonToCoordinateBlock(polygon, nullptr));
  if (!block) return NAN;
  ymos_XFormConvertCoordinateBlock(block.get(), w->transforms[k], nullptr);
  double c0 = 1e300, r0 = 1e300, c1 = -1e300, r1 = -1e300;
  for (int32_t i = 0; i < block->matrices[0]->columns; ++i) {
    const double c = ygda_BaseDataGetElement(block->matrices[0], 0, i);
    const double r = ygda_BaseDataGetElement(block->matrices[0], 1, i);
    c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
  }
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(c0)));
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(r0)));
  const int32_t x1 = std::min(layer->width - 1, static_cast<int32_t>(std::ceil(c1)));
  const int32_t y1 = std::min(layer->height - 1, static_cast<int32_t>(std::ceil(r1)));
  if (x1 < x0 || y1 < y0) return NAN;
  const int32_t cols = x1 - x0 + 1, rows = y1 - y0 + 1;
  sc::own::Rect mask(yimg_PixelRectCreate(cols, rows, YGDA_U8, nullptr));
  sc::own::Rect px(yimg_PixelRectCreate(cols, rows, YGDA_F64, nullptr));
  if (!mask || !px) return NAN;
  yrga_MaskSetToFalse(mask.get());
  ymos_GetMaskFromFileCoordinateBlock(x0, y0, cols, rows, block.get(), mask.get(), 1, 0, nullptr);
  const Ymos_MatchTables* t = w->matchTables[k];
  const Ygda_BaseData* table = throughTables && t && band < t->count ? t->entries[band] : nullptr;
  if (ymos_LayerReadThroughHistogramMatchTable(layer, table, nullptr, x0, y0, cols, rows, px.get(),
                                               nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
    return NAN;
  double sum = 0.0, count = 0.0;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      if (!static_cast<uint8_t*>(mask->data)[r * mask->rowStride + c]) continue;
      sum += reinterpret_cast<double*>(static_cast<char*>(px->data) + r * px->rowStride)[c];
      count += 1.0;
    }
  return count > 0 ? sum / count : NAN;
}

}  // namespace sctest

#endif
