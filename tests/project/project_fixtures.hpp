// Projects built by hand for the project tests: every record filled with
// everything it can own, and small helpers over files and lists.
#ifndef TESTS_PROJECT_FIXTURES_HPP
#define TESTS_PROJECT_FIXTURES_HPP

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sc_aoi.hpp"
#include "sc_mosaic_owners.hpp"
#include "sc_regions.hpp"
#include "sc_test.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymos_matching.h"
#include "ymos_overlay.h"
#include "ymso.h"
#include "ytxt.hpp"

namespace sctest::prj {

using sc::own::MosaicInfo;

// A new heap copy of a text.
inline Ytxt_Text* text(const char16_t* s) { return ystr_Duplicate(s); }

// Entry i of a project list.
template <typename T>
T* at(const Ydlm_List* list, int32_t i) {
  // ydlm_GetAddr yields the address of the slot, not the entry. These lists hold pointers, so the
  // slot is read as a T** and followed once. A missing entry comes back as null, and T is not
  // checked against what the list really holds.
  void* slot = ydlm_GetAddr(list, i, nullptr);
  return slot ? *static_cast<T**>(slot) : nullptr;
}

// The element stored is the pointer itself, which is why the address of the parameter is passed
// and why at() can read it back as a T*.
template <typename T>
void add(Ydlm_List* list, T* item) {
  // A fatal assertion returns from this helper alone. The calling test or fixture constructor
  // carries on after a failed add.
  ASSERT_EQ(ydlm_Add(list, &item, nullptr), 0);
}

// A one-entry coordinate-block array of one square ring at (x, y).
inline Ymos_CoordinateBlockArray* squareArray(double x, double y, double side) {
  // Corners run counter-clockwise from the lower left, and the first is not repeated here:
  // squareArray(1, 1, 90) passes (1,1), (91,1), (91,91), (1,91).
  Ymos_CoordinateBlockArray* a = ymos_CoordinateBlockArrayCreate(1, nullptr);
  a->blocks[0] = sctest::ringBlock({{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}});
  return a;
}

// Takes the same four corners in the same order as squareArray, so a region and an array made from
// equal arguments cover the same square.
inline Ymos_Region* squareRegion(double x, double y, double side, const char16_t* name) {
  return sctest::ringRegion({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, name);
}

// (x, y) is the centre of the upper left pixel and y falls downwards. With 10-unit pixels a span
// of 990 between centres makes 990 / 10 + 1 = 100 pixels, or 1000 units from edge to edge. The
// labels are UTM and meters whatever the caller projects to.
inline Yprj_MapInfo* mapInfo(double x, double y) {
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  mi->proName = yprj_CharStrCreate(u"UTM");
  mi->units = yprj_CharStrCreate(u"meters");
  mi->upperLeftCenter = {x, y};
  mi->lowerRightCenter = {x + 990, y - 990};
  mi->pixelSize = {10, 10};
  return mi;
}

// Creates a new object on each call, which the caller owns. Holders such as an image and its
// calibration must therefore call it separately rather than share one result.
inline Yprj_ProParameters* utm32() { return yprj_ProParametersCreateByName(u"EPSG:32632"); }

// A one-object AOI of a square.
inline Yaoi_AreaOfInterest* squareAoi(double x, double y, double side) {
  Yaoi_AreaOfInterest* aoi = yaoi_AreaOfInterestCreate(YAOI_MODE_UNION);
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
  Yfga_CoordBlock* ring =
      sctest::ringBlock({{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}});
  // The map information wants the upper left corner while (x, y) is the lower left one, hence y +
  // side.
  info->mapInfo = mapInfo(x, y + side);
  sctest::setPolygonElement(info, ring, u"meters", nullptr, nullptr);
  sctest::addAnnotationObject(aoi, info);
  // The ring and the annotation are released after the last call that takes them, so the returned
  // AOI is all the caller has left to manage.
  yfga_CoordBlockDelete(ring, nullptr);
  yant_AnnotationInfoFree(info);
  return aoi;
}

// A band's colour balancing of the model, its parameters 1, 2, 3, ... and,
// with points > 0, valid statistics of a 4 x 4 grid holding that many
// sample points.
inline Ymos_CBInfo* cbInfo(int32_t method, int32_t points = 0) {
  Ymos_CBInfo* info = ymos_SetSurfaceMethod(nullptr, method, 0.0, 0.0, nullptr);
  double* p = ymos_CBInfoGetParams(info, nullptr);
  // Indexed by method without a check, so method must lie in 0 to 3 and this order must match the
  // values of the YMOS_SURFACE constants.
  const int n[] = {YMOS_PARABOLIC_PARAM_COUNT, YMOS_EXPONENTIAL_PARAM_COUNT,
                   YMOS_LINEAR_PARAM_COUNT, YMOS_CONIC_PARAM_COUNT};
  // The step of 1.5 and the added method number make both position and method visible: method 2
  // gets 3.5, 5.0, 6.5 and so on.
  for (int k = 0; k < n[method]; ++k) p[k] = 1.5 * (k + 1) + method;
  if (points > 0) {
    Ymos_CBStats stats{4, 4, 16, points, nullptr, nullptr, nullptr, 1};
    stats.x = static_cast<double*>(ymsc_HeapCalloc(static_cast<size_t>(points), sizeof(double)));
    stats.y = static_cast<double*>(ymsc_HeapCalloc(static_cast<size_t>(points), sizeof(double)));
    stats.z = static_cast<double*>(ymsc_HeapCalloc(static_cast<size_t>(points), sizeof(double)));
    // The three coordinates follow different rules, so swapped arrays or shifted points show up.
    // Point 2 is (2.5, 4.25, 98).
    for (int32_t k = 0; k < points; ++k) {
      stats.x[k] = k + 0.5;
      stats.y[k] = 2 * k + 0.25;
      stats.z[k] = 100.0 - k;
    }
    ymos_CBInfoSetStats(info, &stats, nullptr);
  }
  return info;
}

// A dodging record of `layers` bands; with grids, an nx x ny grid whose
// values tell band, cell and grid apart, per-band statistics and cell
// status.
inline Ymos_IDInfo* idInfo(int32_t layers, bool grids, int32_t nx = 3, int32_t ny = 2) {
  Ymos_IDInfo* info = ymos_IDInfoCreate(layers, YGDA_U16, 1, 0);
  // The tile counts must be in place before ymos_AllocGridStats and ymos_AllocTargetParams run,
  // since those receive nothing but info to size the grids by.
  info->numTilesX = nx;
  info->numTilesY = ny;
  info->stats_valid = 1;
  info->correctionParam_valid = 1;
  // The active area of 600 x 400 at (4, 5) fits inside the 640 x 480 layer, and with 200-pixel
  // tiles gives 3 x 2, the default nx and ny. Other tile counts leave these sizes unchanged.
  info->activeXInit = 4;
  info->activeYInit = 5;
  info->activeWidth = 600;
  info->activeHeight = 400;
  info->layerwidth = 640;
  info->layerheight = 480;
  info->tilesizeX = 200;
  info->tilesizeY = 200;
  info->numLines = 480;
  info->numSamples = 640;
  // Band 2, parameter 3 holds 23. Values stay distinct across bands as long as a band has no more
  // than ten parameters.
  for (int32_t b = 0; b < layers; ++b)
    for (int k = 0; k < YMOS_DRA_PARAM_COUNT; ++k) info->draParams->values[b][k] = 10 * b + k;
  for (int32_t b = 0; b < layers; ++b) {
    info->draParams->targetMean[b] = 120.0 + b;
    info->draParams->targetStdDev[b] = 40.0 + b;
  }
  if (grids) {
    ymos_AllocGridStats(info);
    ymos_AllocTargetParams(info);
    // The grid pointers are copied into g, so this must follow the allocations; gathered earlier,
    // g would hold the old pointers.
    double** g[] = {info->meanGrid, info->stdGrid, info->newMeanGrid, info->botGainGrid,
                    info->topGainGrid};
    // Grid 4 (topGainGrid), band 2, cell 5 holds 4205. The digits stay readable while there are at
    // most 100 cells and ten bands.
    for (int k = 0; k < 5; ++k)
      for (int32_t b = 0; b < layers; ++b)
        for (int32_t c = 0; c < nx * ny; ++c) g[k][b][c] = 1000.0 * k + 100.0 * b + c;
    // The status is one array shared by all bands, alternating 0 and 1 from cell to cell.
    for (int32_t c = 0; c < nx * ny; ++c) info->gridStatus[c] = c % 2;
    double* s[] = {info->mean,    info->std,    info->alpha_wallis_mean, info->one_wallis_alpha,
                   info->minGrey, info->maxGrey};
    // Unlike the grids, these values can coincide: array 2 of band 0 and array 0 of band 1 both
    // hold 1.0.
    for (int k = 0; k < 6; ++k)
      for (int32_t b = 0; b < layers; ++b) s[k][b] = 0.5 * k + b;
  }
  return info;
}

// An image holding something in every member it owns.
inline Ymso_Image* fullImage(const char16_t* name, int32_t id, const std::u16string& excludeFile) {
  Ymso_Image* im = ymso_ImageCreate(name, nullptr);
  im->image_ID = id;
  im->active_type = YMSO_ACTIVE_CROP;
  im->activeRegion = squareRegion(0, 0, 100, name);
  im->mapInfo = mapInfo(500000, 5000000);
  im->proParameters = utm32();
  // The projection is built from the image's own parameters, so those must be assigned first.
  im->projection = yprj_ProjectionInit(im->proParameters, nullptr, nullptr);
  im->units = text(u"meters");
  im->calibration = yrec_CalibrationInfoCreate(yxfr_XFormCreateTranslation(1, 2, nullptr),
                                               mapInfo(1, 2), utm32());
  im->object->native = squareArray(0, 0, 100);
  // Placed and sized differently from the native square, so a test can tell the two states apart.
  im->object->output = squareArray(1, 1, 90);
  im->resampleInfo = ymso_ResampleInfoCreate(nullptr);
  im->resampleInfo->rms_tolerance = 0.5;
  im->matchInfo = ymso_MatchInfoCreate(nullptr);
  im->matchInfo->match_table = ygda_BaseDataCreate(256, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr);
  im->color[0] = 0.0;
  im->color[1] = 0.0;
  im->overlapRegion = squareRegion(0, 0, 50, name);
  im->intersectCount = 2;
  im->intersectIndices = static_cast<int32_t*>(ymsc_HeapCalloc(2, sizeof(int32_t)));
  // The zeroed allocation already supplies entry 0, so the list reads 0, 1: the two intersects
  // that fullProject adds.
  im->intersectIndices[1] = 1;
  im->exclusionAoi = squareAoi(10, 10, 5);
  im->useCommonCenter = 1;
  im->useIntensitySpace = 1;
  im->use_bicubic_spline_resampling = 1;
  im->blk_file = text(u"/blocks/b.blk");
  im->blk_index = 7;
  im->elevation = static_cast<Ymso_ElevationInfo*>(ymsc_HeapCalloc(1, sizeof(Ymso_ElevationInfo)));
  im->elevation->is_file = 1;
  im->elevation->dtm_file = text(u"/dtm/terrain.dem");
  im->elevation->units = text(u"meters");
  im->elevation->rasterDem = text(u"/tmp/raster.img");
  im->spectralExcludeArea = ymso_SpectralExcludeAreaCreate(3, 2, nullptr);
  if (!excludeFile.empty()) im->excludeAreaFile = text(excludeFile.c_str());
  im->idInfo = idInfo(3, true);
  im->hasContrastTables = 1;
  return im;
}

// A project of two images of three bands with colour balancing, two
// intersects, a cutline with its polyline, an output with a rotation, and
// every string, clip record and cache entry.
inline Ymso_MosaicInfo* fullProject() {
  Ymso_MosaicInfo* p = ymso_MosaicInfoCreate(nullptr);
  p->mapInfo = mapInfo(500000, 5000000);
  p->proParameters = utm32();
  p->projection = yprj_ProjectionInit(p->proParameters, nullptr, nullptr);
  p->units = text(u"meters");
  p->outputType = YGDA_U8;
  p->outputArea = YMSO_AREA_MAP_SERIES;
  p->nbands = 3;
  p->layerType = 2;
  p->reference_image = 1;
  for (int32_t i = 0; i < 2; ++i) {
    Ymso_Image* im = fullImage(i ? u"/img/b.tif" : u"/img/a.tif", 10 + i, u"");
    // One slot per band. Slot 1 stays null from the zeroed allocation, so readers of this project
    // must cope with a gap; band 0 has statistics and band 2 parameters alone.
    im->cbInfos = static_cast<Ymos_CBInfo**>(ymsc_HeapCalloc(3, sizeof(Ymos_CBInfo*)));
    im->cbInfos[0] = cbInfo(YMOS_SURFACE_PARABOLIC, 3);
    im->cbInfos[2] = cbInfo(YMOS_SURFACE_LINEAR);
    add(p->images, im);
  }
  for (int32_t i = 0; i < 2; ++i) {
    Ymso_Intersect* in = ymso_IntersectCreate(nullptr);
    // Both intersects belong to the second image, as its polygons 0 and 1, and share the single
    // cutline at index 0.
    in->imageIndex = 1;
    in->polygonIndex = i;
    in->stitchtype = 5;
    in->smoothtype = 2;
    in->cutline_index = 0;
    in->object->native = squareArray(i, i, 10);
    add(p->intersects, in);
  }
  Ymso_Cutline* c = ymso_CutlineCreate(nullptr);
  c->polyline = ymos_PolylineCreate(nullptr);
  c->mapInfo = mapInfo(0, 0);
  c->units = text(u"meters");
  c->object->native = squareArray(0, 0, 1);
  add(p->cutlines, c);
  Ymso_Output* o = ymso_OutputCreate(nullptr);
  o->region = squareRegion(0, 0, 1000, u"out");
  o->filename = text(u"/out/mosaic.tif");
  o->mapInfo = mapInfo(0, 1000);
  o->rotation = yxfr_XFormCreateRotation(0.1, nullptr);
  add(p->outputs, o);
  p->matchAction = 2;
  p->matchType = 3;
  p->auxRegion = squareRegion(5, 5, 5, u"aux");
  p->auxPairs = static_cast<int32_t(*)[2]>(ymsc_HeapCalloc(4, sizeof *p->auxPairs));
  // Just the last number of the four pairs is non-zero, so a copy that stops short loses the 42.
  p->auxPairs[3][1] = 42;
  p->autoBalance = 0;
  p->balance_images = 1;
  p->extReference->useExternalReference = 1;
  p->extReference->sourceFile = {7, text(u"ref.tif")};
  // Three doubles, one for each of the nbands bands. The last mean is set to 128 further down so
  // that a short copy is noticed.
  p->extReference->mean = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
  p->extReference->stdDev = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
  p->extReference->mean[2] = 128.0;
  p->msh_extent_is_pixel_center = 1;
  p->orthoWarningGiven = 1;
  p->clipAoi = squareAoi(0, 0, 500);
  p->boundaryAoiFile = text(u"/aoi/clip.aoi");
  p->clipObject = ymso_ObjectCreate(nullptr);
  p->clipObject->native = squareArray(0, 0, 500);
  p->clipMapInfo = mapInfo(0, 500);
  p->clipProParameters = utm32();
  p->clipProjection = yprj_ProjectionInit(p->clipProParameters, nullptr, nullptr);
  p->dodge_images = 1;
  p->apply_exclude_areas = 1;
  Ytxt_Text* source = text(u"/dtm/model.pro");
  ydlm_Add(p->dtmCacheSources, &source, nullptr);
  p->aoiOutputFile = text(u"/aoi/out.aoi");
  p->mshOutputFile = text(u"/msh/series.msh");
  p->usgsSeriesName = text(u"24k");
  p->asciiOutputFile = text(u"/out/tiles.txt");
  p->vecOutputFile = text(u"/vec/tiles.shp");
  p->vecAttrName = text(u"NAME");
  p->collarUnits = text(u"meters");
  p->collarExtent = 12.5;
  return p;
}

// The temporary stream closes at the end of the statement, so the byte is on disk when this
// returns. An existing file is truncated, and a failed open goes unreported.
inline void touch(const std::string& path) { std::ofstream(path) << "x"; }
inline bool present(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace sctest::prj

#endif
