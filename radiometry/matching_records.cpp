// The matching work records: creation with their per-image arrays, and
// deletion by the borrowed flag.  A record always owns its arrays; with
// borrowed 0 it also owns the name list, the region and each image's layer
// stack, match tables, polynomial pair or transform and intensity range.
// AOIs, colour-balancing infos, spectral-exclusion names, dodging infos and
// the external reference belong to whoever put them there.
#include "matching_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "ymsc.h"

namespace {

// One array of n null entries (a block of 0 bytes for n = 0).
template <typename T>
bool allocArray(T*& slot, int32_t n) {
  slot = static_cast<T*>(ymsc_HeapCalloc(static_cast<size_t>(n), sizeof(T)));
  return slot != nullptr;
}

void freeRange(Ymos_IntensityRange* range) {
  if (!range) return;
  ymsc_HeapFree(range->minimum);
  ymsc_HeapFree(range->maximum);
  ymsc_HeapFree(range);
}

// What both records share, in their field order.
template <typename R>
bool allocShared(R* r, int32_t n) {
  return allocArray(r->layerStacks, n) && allocArray(r->matchTables, n) &&
         allocArray(r->intensityRanges, n) && allocArray(r->exclusionAois, n) &&
         allocArray(r->activeAreas, n) && allocArray(r->cbInfos, n) &&
         allocArray(r->spectralExcludeFiles, n);
}

template <typename R>
void freeSharedArrays(R* r) {
  ymsc_HeapFree(r->layerStacks);
  ymsc_HeapFree(r->matchTables);
  ymsc_HeapFree(r->intensityRanges);
  ymsc_HeapFree(r->exclusionAois);
  ymsc_HeapFree(r->activeAreas);
  ymsc_HeapFree(r->cbInfos);
  ymsc_HeapFree(r->spectralExcludeFiles);
}

// The owned entries of a record with borrowed 0: the name list and the
// region first, then each image's stack, tables, carrier and range.
template <typename R, typename F>
void freeOwnedEntries(R* r, F freeCarrier) {
  ystr_StringListDelete(r->imageNames);
  r->imageNames = nullptr;
  ymos_RegionFree(r->region);
  r->region = nullptr;
  for (int32_t k = 0; k < r->imageCount; ++k) {
    if (r->layerStacks && r->layerStacks[k]) yimg_LayerStackClose(r->layerStacks[k], nullptr);
    if (r->matchTables && r->matchTables[k]) ygda_BaseDataStackDelete(r->matchTables[k]);
    freeCarrier(k);
    if (r->intensityRanges) freeRange(r->intensityRanges[k]);
  }
}

}  // namespace

extern "C" {

Ymos_LayerStackArrayStruc* ymos_LayerStackArrayStrucCreate(int32_t imageCount,
                                                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (imageCount < 0) return nullptr;
  auto* r = static_cast<Ymos_LayerStackArrayStruc*>(
      ymsc_HeapCalloc(1, sizeof(Ymos_LayerStackArrayStruc)));
  if (!r) return nullptr;
  r->imageCount = imageCount;
  if (!allocShared(r, imageCount) || !allocArray(r->polyPairs, imageCount)) {
    ymos_LayerStackArrayStrucDelete(r, nullptr);
    return nullptr;
  }
  return r;
}

Ymos_LayerStackArrayXStruc* ymos_LayerStackArrayXStrucCreate(int32_t imageCount,
                                                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (imageCount < 0) return nullptr;
  auto* r = static_cast<Ymos_LayerStackArrayXStruc*>(
      ymsc_HeapCalloc(1, sizeof(Ymos_LayerStackArrayXStruc)));
  if (!r) return nullptr;
  r->imageCount = imageCount;
  if (!allocShared(r, imageCount) || !allocArray(r->transforms, imageCount) ||
      !allocArray(r->idInfos, imageCount)) {
    ymos_LayerStackArrayXStrucDelete(r, nullptr);
    return nullptr;
  }
  return r;
}

void ymos_LayerStackArrayStrucDelete(Ymos_LayerStackArrayStruc* record, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!record) return;
  if (record->borrowed == 0)
    freeOwnedEntries(record, [&](int32_t k) {
      if (record->polyPairs) sc::own::freePolyPair(record->polyPairs[k]);
    });
  freeSharedArrays(record);
  ymsc_HeapFree(record->polyPairs);
  ymsc_HeapFree(record);
}

void ymos_LayerStackArrayXStrucDelete(Ymos_LayerStackArrayXStruc* record, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!record) return;
  if (record->borrowed == 0)
    freeOwnedEntries(record, [&](int32_t k) {
      if (record->transforms) yxfr_XFormFree(&record->transforms[k], nullptr);
    });
  freeSharedArrays(record);
  ymsc_HeapFree(record->transforms);
  ymsc_HeapFree(record->idInfos);
  ymsc_HeapFree(record);
}

}  // extern "C"
