// Colour-balancing infos: creation with a surface model, copies, the
// statistics grids, accessors and the parameter-block copies.
#include <cmath>

#include "radiometry_internal.hpp"
#include "surface_models.hpp"
#include "yerr.hpp"
#include "ypmg.h"

namespace sc::rad {
namespace {

// A grid size from a preference: truncated toward zero and held to 1 ..
// 1024 cells, so that a stray preference cannot ask for no grid or for a
// grid beyond any image.
int32_t gridSize(const Ytxt_Text* key) {
  // The order matters: NaN and infinities turn into the default first, then truncation and
  // clamping run before the cast, since converting a double outside the range of int32_t is
  // undefined. So 12.9 gives 12, 0.7 gives 0 and then 1, and 5000 gives 1024.
  double v = ypmg_GetNumberPreference(u"Seamcraft", key, YMOS_CB_DEFAULT_GRID_SIZE, nullptr);
  if (!std::isfinite(v)) v = YMOS_CB_DEFAULT_GRID_SIZE;
  v = std::trunc(v);
  return static_cast<int32_t>(v < 1 ? 1 : v > 1024 ? 1024 : v);
}

// The pointers are cleared so that the record keeps no reference to freed memory; its sizes and
// counts stay.
void freeStatsArrays(Ymos_CBStats& s) {
  ymsc_HeapFree(s.x);
  ymsc_HeapFree(s.y);
  ymsc_HeapFree(s.z);
  s.x = s.y = s.z = nullptr;
}

// A statistics grid of size_x x size_y zeroed points; false when out of
// memory.
bool makeStats(Ymos_CBStats& s, int32_t sx, int32_t sy) {
  // Arrays that s held are dropped without being freed, so s must own none on entry. The clearing
  // also sets npts to 0.
  s = {};
  s.size_x = sx;
  s.size_y = sy;
  // With both sizes from gridSize the product is at most 1024 * 1024 = 1048576, well inside
  // int32_t.
  s.t_count = sx * sy;
  s.detailed = ypmg_GetBooleanPreference(u"Seamcraft", u"detail_stats", 0, nullptr);
  const size_t n = static_cast<size_t>(s.t_count);
  s.x = heapArray<double>(n);
  s.y = heapArray<double>(n);
  s.z = heapArray<double>(n);
  if (s.x && s.y && s.z) return true;
  freeStatsArrays(s);
  return false;
}

// dst becomes a copy of src's scalars with arrays of t_count values whose
// first npts are src's (a missing source array stays missing).
bool copyStats(Ymos_CBStats& dst, const Ymos_CBStats& src) {
  // The work is done in c, whose pointers start out null, so a failed allocation frees just the
  // new arrays and leaves dst as it was.
  Ymos_CBStats c = src;
  c.x = c.y = c.z = nullptr;
  const size_t n = src.t_count > 0 ? static_cast<size_t>(src.t_count) : 0;
  // With t_count 16 and npts 5, an array gets 16 places and 5 values are copied; an npts above 16
  // is cut to 16, so the copy stays inside the new array.
  const size_t used = std::min(n, src.npts > 0 ? static_cast<size_t>(src.npts) : size_t{0});
  double* Ymos_CBStats::*const arrays[] = {&Ymos_CBStats::x, &Ymos_CBStats::y, &Ymos_CBStats::z};
  for (auto a : arrays) {
    if (!(src.*a)) continue;
    c.*a = heapArray<double>(n);
    if (!(c.*a)) {
      freeStatsArrays(c);
      return false;
    }
    std::memcpy(c.*a, src.*a, used * sizeof(double));
  }
  // The old arrays of dst go only once the copies have succeeded; from here dst owns those of c.
  freeStatsArrays(dst);
  dst = c;
  return true;
}

// The parameter-block copy of a model.
void copyBlock(double* dest, const double* src, int count) {
  std::memcpy(dest, src, static_cast<size_t>(count) * sizeof(double));
}

// Shared body of the exported copy functions. Both blocks must hold count doubles and must not
// overlap; a null pointer is reported and nothing is copied.
void copyParams(const char16_t* origin, double* dest, const double* src, int count,
                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!dest) return e.fail(origin, __LINE__, nullptr, u"Destination is NULL!");
  if (!src) return e.fail(origin, __LINE__, nullptr, u"Source is NULL!");
  copyBlock(dest, src, count);
}

}  // namespace
}  // namespace sc::rad

extern "C" {

// With a null info this builds a new one with empty statistics grids; otherwise it swaps the model
// of the info given and keeps its statistics, scale, transform and filter. The result can be
// non-null although an error was reported, so callers must look at err too.
Ymos_CBInfo* ymos_SetSurfaceMethod(Ymos_CBInfo* info, int32_t method, double center_x,
                                   double center_y, Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_SetSurfaceMethod";
  sc::yerr::Slot e(err);
  // Failures below destroy the info only if it was made here; one passed in still belongs to the
  // caller.
  const bool made = info == nullptr;
  if (made) {
    // Fields not set below, the filter among them, are read or freed later, so this relies on
    // heapArray handing out zeroed memory.
    info = sc::rad::heapArray<Ymos_CBInfo>(1);
    if (!info) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    info->methodTable = sc::rad::heapArray<Ymos_SurfaceMethodTable>(1);
    const int32_t sx = sc::rad::gridSize(u"ac_sx"), sy = sc::rad::gridSize(u"ac_sy");
    if (!info->methodTable || !sc::rad::makeStats(info->layerStats, sx, sy) ||
        !sc::rad::makeStats(info->intensityStats, sx, sy)) {
      ymos_CBInfoDestroy(info);
      return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    }
  }
  const int count = sc::rad::parameterCount(method);
  // A count of 0 marks an unknown method. A new info is then discarded, while an existing one
  // keeps its old model but still goes through the steps after this branch.
  if (count == 0) {
    e.fail(kOrigin, __LINE__, nullptr, u"Unknown surface method!");
    if (made) {
      ymos_CBInfoDestroy(info);
      return nullptr;
    }
  } else {
    // The new block is obtained before the old model is touched, so running out of memory here
    // leaves an existing info unchanged.
    double* block = sc::rad::heapArray<double>(static_cast<size_t>(count));
    if (!block) {
      if (made) ymos_CBInfoDestroy(info);
      return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), made ? nullptr : info;
    }
    // The linear block starts with its offset and scales: the centre is not
    // kept there.
    if (method != YMOS_SURFACE_LINEAR) block[0] = center_x, block[1] = center_y;
    // Assigning the whole table overwrites its params pointer, so the old block is remembered
    // first and freed once the new one is in place.
    double* previous = info->methodTable->params;
    *info->methodTable = sc::rad::methodTableOf(method);
    info->methodTable->params = block;
    ymsc_HeapFree(previous);
    info->surfaceMethod = method;
  }
  // Balancing goes off even if the method is the same as before; ymos_CBInfoUseColorBalancing has
  // to turn it on again.
  info->useColorBalancing = 0;
  // An existing filter survives a change of model. If none can be created, the error is reported
  // but the info is still returned, with a null filter.
  if (!info->filter) {
    Yerr_ErrorReport* cause = nullptr;
    info->filter = ywaf_CreateFilterData(&cause);
    if (!info->filter) e.fail(kOrigin, __LINE__, cause, u"Error creating filter data!");
  }
  return info;
}

// The copy starts as a fresh info of the same model and then takes the source's fields.
// Parameters, statistics, transform, layer name and filter become its own; the ignore list and the
// dodging record are the same objects as the source's and must outlive both infos.
Ymos_CBInfo* ymos_CBInfoCopy(const Ymos_CBInfo* src, Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_CBInfoCopy";
  sc::yerr::Slot e(err);
  if (!src) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid object!"), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  // The centre 0, 0 is only a filler: the source's whole parameter block is copied over it below.
  Ymos_CBInfo* c = ymos_SetSurfaceMethod(nullptr, src->surfaceMethod, 0, 0, &cause);
  if (!c) return e.fail(kOrigin, __LINE__, cause, u"Unknown surface method!"), nullptr;
  yerr_DeleteErrorReport(cause);
  if (src->methodTable && src->methodTable->params)
    sc::rad::copyBlock(c->methodTable->params, src->methodTable->params,
                       sc::rad::parameterCount(src->surfaceMethod));
  c->ignore = src->ignore;
  c->scale = src->scale;
  c->layerStatsValid = src->layerStatsValid;
  c->useIntensityStats = src->useIntensityStats;
  c->intensityStatsValid = src->intensityStatsValid;
  // ymos_SetSurfaceMethod has switched balancing off, so the source's setting can only be restored
  // after that call.
  c->useColorBalancing = src->useColorBalancing;
  // The copy's transform is its own, equal to the source's.
  if (src->xform) c->xform = yxfr_XFormCopy(src->xform, nullptr);
  c->layerName = sc::rad::duplicate(src->layerName);
  // copyStats replaces the grids sized from the preferences with grids of the source's size. A
  // null transform or name counts as a failure only if the source had one.
  if (!sc::rad::copyStats(c->layerStats, src->layerStats) ||
      !sc::rad::copyStats(c->intensityStats, src->intensityStats) || (src->xform && !c->xform) ||
      (src->layerName && !c->layerName)) {
    ymos_CBInfoDestroy(c);
    return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  }
  // The default filter made by ymos_SetSurfaceMethod is released first, as overwriting the pointer
  // would leak it.
  ywaf_FreeFilterData(c->filter);
  c->filter = ywaf_CopyFilterData(src->filter, &cause);
  if (!c->filter) {
    e.fail(kOrigin, __LINE__, cause, u"Error copying filter data!");
    return c;
  }
  c->dodging = src->dodging;
  return c;
}

// Carries over only the model and its parameter block; dest keeps its statistics, scale, ignore
// list, transform and filter. A successful change of model leaves dest with balancing off,
// whatever src has.
void ymos_CBInfoCopyParams(Ymos_CBInfo* dest, const Ymos_CBInfo* src, Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_CBInfoCopyParams";
  sc::yerr::Slot e(err);
  if (!dest) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid destination object!");
  if (!src) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid source object!");
  Yerr_ErrorReport* cause = nullptr;
  ymos_SetSurfaceMethod(dest, src->surfaceMethod, 0, 0, &cause);
  // An unknown model is recognised by its zero parameter count rather than by cause, which may
  // also carry a filter error.
  if (sc::rad::parameterCount(src->surfaceMethod) == 0)
    return e.fail(kOrigin, __LINE__, cause, u"Unknown surface method!");
  yerr_DeleteErrorReport(cause);
  // If the change of model failed, dest still has its old block, perhaps of another length;
  // comparing the methods keeps the copy from overrunning it.
  if (src->methodTable && src->methodTable->params && dest->surfaceMethod == src->surfaceMethod)
    sc::rad::copyBlock(dest->methodTable->params, src->methodTable->params,
                       sc::rad::parameterCount(src->surfaceMethod));
}

// Also used on half-built infos, hence the test of methodTable before params is read. The ignore
// list and the dodging record are not freed, as the info only points to them.
void ymos_CBInfoDestroy(Ymos_CBInfo* info) {
  if (!info) return;
  sc::rad::freeStatsArrays(info->layerStats);
  sc::rad::freeStatsArrays(info->intensityStats);
  if (info->methodTable) ymsc_HeapFree(info->methodTable->params);
  ymsc_HeapFree(info->methodTable);
  ymsc_HeapFree(info->layerName);
  ywaf_FreeFilterData(info->filter);
  yxfr_XFormFree(&info->xform, nullptr);
  ymsc_HeapFree(info);
}

int32_t ymos_CBInfoGetSurfaceMethod(const Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info)
    return e.fail(u"ymos_CBInfoGetSurfaceMethod", __LINE__, nullptr, u"Invalid object!"), 0;
  return info->surfaceMethod;
}

// The block itself is returned, not a copy: writing to it changes the surface, and the pointer
// goes stale once ymos_SetSurfaceMethod replaces the block.
double* ymos_CBInfoGetParams(const Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_CBInfoGetParams", __LINE__, nullptr, u"Invalid object!"), nullptr;
  return info->methodTable ? info->methodTable->params : nullptr;
}

// Statistics not marked valid give null without an error report. Otherwise the result points into
// the info and shares its arrays.
Ymos_CBStats* ymos_CBInfoGetStats(const Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_CBInfoGetStats", __LINE__, nullptr, u"Invalid object!"), nullptr;
  return info->layerStatsValid ? const_cast<Ymos_CBStats*>(&info->layerStats) : nullptr;
}

// Takes the arrays out of the caller's record and, on success, stores fresh copies of them as the
// layer statistics. The intensity statistics are not touched.
void ymos_CBInfoSetStats(Ymos_CBInfo* info, Ymos_CBStats* stats, Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_CBInfoSetStats";
  sc::yerr::Slot e(err);
  if (!info) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid object!");
  if (!stats) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid stat object!");
  // The arrays handed over are released whatever happens (each block once:
  // the record may hand back the info's own arrays).
  double* handed[3] = {stats->x, stats->y, stats->z};
  stats->x = stats->y = stats->z = nullptr;
  auto release = [&](double* const* blocks, int n) {
    for (int i = 0; i < n; ++i) {
      bool seen = false;
      for (int j = 0; j < i; ++j) seen = seen || blocks[j] == blocks[i];
      if (!seen) ymsc_HeapFree(blocks[i]);
    }
  };
  // The record's counts must describe its arrays: a grid of at least one
  // cell, t_count cells in all, and at most t_count points.
  const int64_t cells = static_cast<int64_t>(stats->size_x) * stats->size_y;
  // A 4 x 3 grid needs t_count 12 and npts from 0 to 12. The product is formed in 64 bits so that
  // large sizes cannot wrap into a match. Arrays may be missing only when there are no points.
  const bool valid = stats->size_x >= 1 && stats->size_y >= 1 && stats->t_count == cells &&
                     stats->npts >= 0 && stats->npts <= stats->t_count &&
                     (stats->npts == 0 || (handed[0] && handed[1] && handed[2]));
  if (!valid) {
    bool own = false;
    for (double* h : handed)
      own = own || h == info->layerStats.x || h == info->layerStats.y || h == info->layerStats.z;
    if (!own) release(handed, 3);
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid stat object!");
  }
  Ymos_CBStats fresh = *stats;
  fresh.x = fresh.y = fresh.z = nullptr;
  const size_t n = static_cast<size_t>(stats->t_count), used = static_cast<size_t>(stats->npts);
  // The new arrays have room for all t_count cells, whereas the handed ones need only hold npts
  // values, which is why just the used part is copied.
  fresh.x = sc::rad::heapArray<double>(n);
  fresh.y = sc::rad::heapArray<double>(n);
  fresh.z = sc::rad::heapArray<double>(n);
  if (!fresh.x || !fresh.y || !fresh.z) {
    sc::rad::freeStatsArrays(fresh);
    return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
  }
  if (used) {
    std::memcpy(fresh.x, handed[0], used * sizeof(double));
    std::memcpy(fresh.y, handed[1], used * sizeof(double));
    std::memcpy(fresh.z, handed[2], used * sizeof(double));
  }
  // Freed only after the copying, because the handed arrays may be the very ones the info holds;
  // listing both sets together lets release spot such pairs.
  double* all[6] = {handed[0],          handed[1],          handed[2],
                    info->layerStats.x, info->layerStats.y, info->layerStats.z};
  release(all, 6);
  info->layerStats = fresh;
  info->layerStatsValid = 1;
}

// Only the flags are cleared: the arrays stay allocated, but ymos_CBInfoGetStats returns null
// until ymos_CBInfoSetStats succeeds again.
void ymos_CBInfoInvalidateStats(Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_CBInfoInvalidateStats", __LINE__, nullptr, u"Invalid object!");
  info->layerStatsValid = 0;
  info->intensityStatsValid = 0;
}

void ymos_CBInfoSetScale(Ymos_CBInfo* info, double scale, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_CBInfoSetScale", __LINE__, nullptr, u"Invalid object!");
  info->scale = scale;
}

// The list is borrowed: the info neither copies nor frees it, so it must stay alive as long as the
// info uses it.
void ymos_CBInfoSetIgnore(Ymos_CBInfo* info, Ygda_BaseData* ignore, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_CBInfoSetIgnore", __LINE__, nullptr, u"Invalid object!");
  info->ignore = ignore;
}

Ywaf_FilterData* ymos_CBInfoGetFilter(const Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_CBInfoGetFilter", __LINE__, nullptr, u"Invalid object!"), nullptr;
  return info->filter;
}

// A null filter is accepted and leaves the info without one until a later ymos_SetSurfaceMethod
// creates a default.
void ymos_CBInfoSetFilter(Ymos_CBInfo* info, Ywaf_FilterData* filter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_CBInfoSetFilter", __LINE__, nullptr, u"Invalid object!");
  // The info takes the filter over and frees the one it held.
  if (info->filter != filter) ywaf_FreeFilterData(info->filter);
  info->filter = filter;
}

void ymos_CBInfoSetDodging(Ymos_CBInfo* info, Ymos_IDInfo* dodging, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_CBInfoSetDodging", __LINE__, nullptr, u"Invalid object!");
  info->dodging = dodging;
}

Ymos_IDInfo* ymos_CBInfoGetDodging(const Ymos_CBInfo* info) {
  return info ? info->dodging : nullptr;
}

// Keeps the form made by yxfr_XFormCompact, not the caller's pointer. A null xform removes the
// transform, and the appliers then pass no coordinate block.
void ymos_CBInfoSetXForm(Ymos_CBInfo* info, const Yxfr_XForm* xform, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_CBInfoSetXForm", __LINE__, nullptr, u"Invalid object!");
  Yerr_ErrorReport* cause = nullptr;
  Yxfr_XForm* compact = xform ? yxfr_XFormCompact(xform, &cause) : nullptr;
  if (xform && !compact)
    return e.fail(u"ymos_CBInfoSetXForm", __LINE__, cause, u"Couldn't keep the transform!");
  // The old transform goes only after the new one exists, so a failure leaves the info as it was.
  yxfr_XFormFree(&info->xform, nullptr);
  info->xform = compact;
}

// The value is stored as given, but the appliers act only on exactly 1: a value of 2 leaves
// balancing off.
void ymos_CBInfoUseColorBalancing(Ymos_CBInfo* info, int32_t on, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(u"ymos_CBInfoUseColorBalancing", __LINE__, nullptr, u"Invalid object!");
  info->useColorBalancing = on;
}

// Like the copy functions after it, this one only fixes the count; the blocks carry no model mark,
// so the caller must know that both belong to this model.
void ymos_CopyParabolicSurfaceParams(double* dest, const double* src, Yerr_ErrorReport** err) {
  sc::rad::copyParams(u"ymos_CopyParabolicSurfaceParams", dest, src, YMOS_PARABOLIC_PARAM_COUNT,
                      err);
}
void ymos_CopyExponentialSurfaceParams(double* dest, const double* src, Yerr_ErrorReport** err) {
  sc::rad::copyParams(u"ymos_CopyExponentialSurfaceParams", dest, src, YMOS_EXPONENTIAL_PARAM_COUNT,
                      err);
}
void ymos_CopyLinearSurfaceParams(double* dest, const double* src, Yerr_ErrorReport** err) {
  sc::rad::copyParams(u"ymos_CopyLinearSurfaceParams", dest, src, YMOS_LINEAR_PARAM_COUNT, err);
}
void ymos_CopyConicSurfaceParams(double* dest, const double* src, Yerr_ErrorReport** err) {
  sc::rad::copyParams(u"ymos_CopyConicSurfaceParams", dest, src, YMOS_CONIC_PARAM_COUNT, err);
}

}  // extern "C"
