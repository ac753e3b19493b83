// Dodging infos: creation, copies, destruction, setters, and the grids and
// per-band arrays that the statistics fill.
#include "radiometry_internal.hpp"
#include "yerr.hpp"
#include "ymos_dodging.h"

namespace sc::rad {
namespace {

// The number of cells of an info's grid (0 for a grid without cells).
size_t cellCount(const Ymos_IDInfo* info) {
  if (info->numTilesX <= 0 || info->numTilesY <= 0) return 0;
  return static_cast<size_t>(info->numTilesX) * static_cast<size_t>(info->numTilesY);
}
size_t bandCount(const Ymos_IDInfo* info) {
  return info->layer_count > 0 ? static_cast<size_t>(info->layer_count) : 0;
}

// The five grids of an info, in the order of the record.
double** Ymos_IDInfo::*const kGrids[] = {&Ymos_IDInfo::meanGrid, &Ymos_IDInfo::stdGrid,
                                         &Ymos_IDInfo::newMeanGrid, &Ymos_IDInfo::botGainGrid,
                                         &Ymos_IDInfo::topGainGrid};
// The eight per-band arrays.
double* Ymos_IDInfo::*const kBandArrays[] = {&Ymos_IDInfo::bandSum,
                                             &Ymos_IDInfo::bandSumSq,
                                             &Ymos_IDInfo::mean,
                                             &Ymos_IDInfo::std,
                                             &Ymos_IDInfo::alpha_wallis_mean,
                                             &Ymos_IDInfo::one_wallis_alpha,
                                             &Ymos_IDInfo::minGrey,
                                             &Ymos_IDInfo::maxGrey};

void freeGridArray(double**& grid, size_t bands) {
  if (grid)
    for (size_t b = 0; b < bands; ++b) ymsc_HeapFree(grid[b]);
  ymsc_HeapFree(grid);
  grid = nullptr;
}

// Every grid and gridStatus the info holds (whatever its flag says, so that
// a record rebuilt field by field frees what it was given).
void freeGrids(Ymos_IDInfo* info) {
  for (auto g : kGrids) freeGridArray(info->*g, bandCount(info));
  ymsc_HeapFree(info->gridStatus);
  info->gridStatus = nullptr;
  info->grid_allocated = 0;
}

void freeBandArrays(Ymos_IDInfo* info) {
  for (auto a : kBandArrays) {
    ymsc_HeapFree(info->*a);
    info->*a = nullptr;
  }
}

// A grid array of `bands` grids of `cells` values, each a copy of src's
// grid (zeroed when src is null); null when out of memory.
double** makeGridArray(const double* const* src, size_t bands, size_t cells) {
  auto** g = heapArray<double*>(bands);
  if (!g) return nullptr;
  for (size_t b = 0; b < bands; ++b) {
    g[b] = src ? (src[b] ? heapCopy(src[b], cells) : heapArray<double>(cells))
               : heapArray<double>(cells);
    if (!g[b]) {
      freeGridArray(g, bands);
      return nullptr;
    }
  }
  return g;
}

// Copies everything but the transform and the resampling method from src
// into the zeroed dst; false (dst holding only what it got, to be freed by
// the caller) when out of memory.
bool copyContent(const Ymos_IDInfo* src, Ymos_IDInfo* dst) {
  dst->stats_valid = src->stats_valid;
  dst->correctionParam_valid = src->correctionParam_valid;
  dst->ignore = src->ignore;
  dst->use_image_dodging = src->use_image_dodging;
  dst->layer_count = src->layer_count;
  dst->individual = src->individual;
  dst->numTilesShorterSide = src->numTilesShorterSide;
  dst->numTilesX = src->numTilesX;
  dst->numTilesY = src->numTilesY;
  dst->xSkipStep = src->xSkipStep;
  dst->ySkipStep = src->ySkipStep;
  dst->activeXInit = src->activeXInit;
  dst->activeYInit = src->activeYInit;
  dst->activeWidth = src->activeWidth;
  dst->activeHeight = src->activeHeight;
  dst->layerwidth = src->layerwidth;
  dst->layerheight = src->layerheight;
  dst->tilesizeX = src->tilesizeX;
  dst->tilesizeY = src->tilesizeY;
  dst->numLines = src->numLines;
  dst->numSamples = src->numSamples;
  dst->grid_allocated = src->grid_allocated;
  dst->validPixelCount = src->validPixelCount;
  dst->band_independent = src->band_independent;

  if ((src->imageName && !(dst->imageName = duplicate(src->imageName))) ||
      (src->fileName && !(dst->fileName = duplicate(src->fileName))))
    return false;
  const size_t bands = bandCount(src), cells = cellCount(src);
  for (auto g : kGrids)
    if (src->*g && !(dst->*g = makeGridArray(src->*g, bands, cells))) return false;
  for (auto a : kBandArrays)
    if (src->*a && !(dst->*a = heapCopy(src->*a, bands))) return false;
  if (src->gridStatus && !(dst->gridStatus = heapCopy(src->gridStatus, cells))) return false;
  if (src->draParams && !(dst->draParams = ymos_DRAParameterSetCopy(src->draParams, nullptr)))
    return false;
  return true;
}

// Frees what an info owns, except the transform and the resampling method.
void freeContent(Ymos_IDInfo* info) {
  ymsc_HeapFree(info->imageName);
  ymsc_HeapFree(info->fileName);
  info->imageName = nullptr;
  info->fileName = nullptr;
  freeGrids(info);
  freeBandArrays(info);
  ymos_DRAParameterSetDestroy(info->draParams);
  info->draParams = nullptr;
}

}  // namespace
}  // namespace sc::rad

extern "C" {

Ymos_IDInfo* ymos_IDInfoCreate(int32_t layerCount, int32_t pixelType, int32_t bandIndependent,
                               int32_t individual) {
  auto* info = sc::rad::heapArray<Ymos_IDInfo>(1);
  if (!info) return nullptr;
  info->use_image_dodging = 1;
  info->layer_count = layerCount;
  info->band_independent = bandIndependent;
  info->individual = individual;
  info->numTilesShorterSide = YMOS_DODGE_DEFAULT_GRID;
  info->xSkipStep = YMOS_DODGE_DEFAULT_SKIP;
  info->ySkipStep = YMOS_DODGE_DEFAULT_SKIP;
  info->draParams = ymos_DRAParameterSetCreate(pixelType, layerCount);
  if (!info->draParams) {
    ymsc_HeapFree(info);
    return nullptr;
  }
  return info;
}

Ymos_IDInfo* ymos_IDInfoCopy(const Ymos_IDInfo* source, Ymos_IDInfo* destination,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!source) {
    if (destination) e.fail(u"ymos_IDInfoCopy", __LINE__, nullptr, u"Invalid object!");
    return destination;
  }
  if (source == destination) return destination;
  // The copy is made aside, so that a destination stays whole when memory
  // runs out.
  Ymos_IDInfo fresh{};
  if (!sc::rad::copyContent(source, &fresh)) {
    sc::rad::freeContent(&fresh);
    e.fail(u"ymos_IDInfoCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  Ymos_IDInfo* d = destination;
  if (!d) {
    d = sc::rad::heapArray<Ymos_IDInfo>(1);
    if (!d) {
      sc::rad::freeContent(&fresh);
      e.fail(u"ymos_IDInfoCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory);
      return nullptr;
    }
  } else {
    sc::rad::freeContent(d);
  }
  fresh.xform = d->xform;
  fresh.resamplingMethod = d->resamplingMethod;
  *d = fresh;
  return d;
}

void ymos_IDInfoDestroy(Ymos_IDInfo* info) {
  if (!info) return;
  sc::rad::freeContent(info);
  yxfr_XFormFree(&info->xform, nullptr);
  ymsc_HeapFree(info->resamplingMethod);
  ymsc_HeapFree(info);
}

void ymos_IDInfoInvalidateStats(Ymos_IDInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_IDInfoInvalidateStats", __LINE__, nullptr, u"Invalid object!");
  info->stats_valid = 0;
}

void ymos_IDInfoSetIgnore(Ymos_IDInfo* info, Ygda_BaseData* ignore, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_IDInfoSetIgnore", __LINE__, nullptr, u"Invalid object!");
  info->ignore = ignore;
}

void ymos_IDInfoSetXForm(Ymos_IDInfo* info, const Yxfr_XForm* xform,
                         const Ytxt_Text* resamplingMethod, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_IDInfoSetXForm", __LINE__, nullptr, u"Invalid object!");
  // The compacted copy is the info's own; the one held before goes.
  Yxfr_XForm* compact = xform ? yxfr_XFormCompact(xform, nullptr) : nullptr;
  yxfr_XFormFree(&info->xform, nullptr);
  info->xform = compact;
  if (resamplingMethod) {
    Ytxt_Text* name = sc::rad::duplicate(resamplingMethod);
    if (!name) return e.fail(u"ymos_IDInfoSetXForm", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    ymsc_HeapFree(info->resamplingMethod);
    info->resamplingMethod = name;
  }
}

void ymos_IDInfoUseColorDodging(Ymos_IDInfo* info, int32_t on, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_IDInfoUseColorDodging", __LINE__, nullptr, u"Invalid object!");
  info->use_image_dodging = on;
}

void ymos_SetParameterValid(Ymos_IDInfo* info, uint32_t value) {
  if (info) info->correctionParam_valid = value;
}

void ymos_SetStatsValid(Ymos_IDInfo* info, uint32_t value) {
  if (info) info->stats_valid = value;
}

int32_t ymos_AllocGridStats(Ymos_IDInfo* info) {
  if (!info) return -1;
  sc::rad::freeGrids(info);
  const size_t bands = sc::rad::bandCount(info), cells = sc::rad::cellCount(info);
  for (auto g : sc::rad::kGrids)
    if (!(info->*g = sc::rad::makeGridArray(nullptr, bands, cells))) {
      sc::rad::freeGrids(info);
      return -1;
    }
  info->gridStatus = sc::rad::heapArray<uint32_t>(cells);
  if (!info->gridStatus) {
    sc::rad::freeGrids(info);
    return -1;
  }
  info->grid_allocated = 1;
  return 0;
}

void ymos_FreeGridStats(Ymos_IDInfo* info) {
  if (info) sc::rad::freeGrids(info);
}

int32_t ymos_AllocTargetParams(Ymos_IDInfo* info) {
  if (!info) return -1;
  sc::rad::freeBandArrays(info);
  for (auto a : sc::rad::kBandArrays)
    if (!(info->*a = sc::rad::heapArray<double>(sc::rad::bandCount(info)))) {
      sc::rad::freeBandArrays(info);
      return -1;
    }
  return 0;
}

void ymos_FreeTargetParams(Ymos_IDInfo* info) {
  if (!info) return;
  sc::rad::freeBandArrays(info);
  info->correctionParam_valid = 0;
}

}  // extern "C"
