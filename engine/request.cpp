// The mosaic request: its two initialisers, dropping the inputs that could
// not be opened and the whole-file boundary of an input.
#include <new>

#include "request_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "ymos_matching.h"
#include "ymos_radiometry.h"
#include "ypmg.h"
#include "ystr.h"

namespace {

// The defaults both request generations begin with.
template <typename Request>
void setFirstDefaults(Request& r) {
  // Both initialisers call this on a zeroed block, so a field that is not set here or later in the
  // initialiser starts as 0 or null.
  r.nbands = 1;
  r.computeStats = 1;
  r.closeInputs = 1;
}

}  // namespace

// The report of a failing read goes to a local owner, so an unreadable preference does not become
// an error of the caller. The null test has to come before ystr_Eqic sees the word. Conic is what
// remains after the three names, so a misspelt word gives conic and not the default.
int32_t sc::eng::preferredSurfaceMethod() {
  sc::yerr::Owned dropped;
  sc::own::Heap<Ytxt_Text> word(
      ypmg_GetEnumPreference(u"Seamcraft", u"auto_surf_method", u"Parabolic", &dropped));
  if (!word || ystr_Eqic(word.get(), u"Parabolic")) return YMOS_SURFACE_PARABOLIC;
  if (ystr_Eqic(word.get(), u"Exponential")) return YMOS_SURFACE_EXPONENTIAL;
  if (ystr_Eqic(word.get(), u"Linear")) return YMOS_SURFACE_LINEAR;
  return YMOS_SURFACE_CONIC;
}

namespace {

// The terrain caches of a request: lists of pointers to heap strings.
constexpr int32_t kCacheElementSize = 8;
constexpr int32_t kCacheGrowth = 8;

}  // namespace

extern "C" {

Ymos_MosaicInfo* ymos_MosaicInfoInit(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* r = static_cast<Ymos_MosaicInfo*>(ymsc_HeapCalloc(1, sizeof(Ymos_MosaicInfo)));
  if (!r) {
    e.fail(u"ymos_MosaicInfoInit", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  setFirstDefaults(*r);
  return r;
}

Ymos_MosaicInfoX* ymos_MosaicInfoXInit(Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_MosaicInfoXInit";
  sc::yerr::Slot e(err);
  sc::own::Heap<Ymos_MosaicInfoX> r(
      static_cast<Ymos_MosaicInfoX*>(ymsc_HeapCalloc(1, sizeof(Ymos_MosaicInfoX))));
  if (!r) {
    e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  setFirstDefaults(*r);
  r->extReference = ymos_ExtReferenceCreate();
  r->dtmCacheSources = ydlm_InitList(kCacheElementSize, kCacheGrowth);
  r->dtmCacheFiles = ydlm_InitList(kCacheElementSize, kCacheGrowth);
  // The three parts are made before a single test, so one failure path serves them all. They are
  // released by hand here, while the owner r takes care of the request block itself on return.
  if (!r->extReference || !r->dtmCacheSources || !r->dtmCacheFiles) {
    ymos_ExtReferenceDelete(r->extReference);
    ydlm_FreeList(r->dtmCacheSources);
    ydlm_FreeList(r->dtmCacheFiles);
    e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  r->surfaceMethod = sc::eng::preferredSurfaceMethod();
  sc::yerr::Owned dropped;
  // A failing read is dropped as well, so it still gives a usable request; any nonzero answer is
  // stored as 1.
  r->useCommonCenter = ypmg_GetBooleanPreference(u"Seamcraft", u"auto_use_cc", 0, &dropped) ? 1 : 0;
  r->jpegQuality = -1.0;
  return r.release();
}

void ymos_MosaicRemoveUnusedImages(Ymos_MosaicInfoX* request, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // A null request is left alone without a report. Of three entries whose use is 1, 0, 1 the first
  // and third are kept and nimages becomes 2; a null entry counts as unused.
  if (request && !sc::eng::removeUnusedImages(*request))
    e.fail(u"ymos_MosaicRemoveUnusedImages", __LINE__, nullptr, sc::yerr::kOutOfMemory);
}

Ymos_Region* ymos_EntireFileBoundary(const Ytxt_Text* imageName, int32_t width, int32_t height,
                                     Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_EntireFileBoundary";
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Region region(ymos_RegionInit(&cause));
  if (!region) {
    e.fail(kOrigin, __LINE__, cause, u"RegionInit failed");
    return nullptr;
  }
  // The ring of the corner pixel centres, closed by its first point.
  const double right = static_cast<double>(width) - 1.0, bottom = static_cast<double>(height) - 1.0;
  // The far corners lie at size minus 1: 100 by 50 pixels give right 99 and bottom 49. Only four
  // points are stored; the arc's indices close the ring.
  const Ymos_Point corners[4] = {{0.0, 0.0}, {0.0, bottom}, {right, bottom}, {right, 0.0}};
  Ymos_Region& g = *region;
  g.points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(4, sizeof(Ymos_Point)));
  g.arcs = static_cast<Ymos_Arc*>(ymsc_HeapCalloc(1, sizeof(Ymos_Arc)));
  g.polygons = static_cast<Ymos_Polygon*>(ymsc_HeapCalloc(1, sizeof(Ymos_Polygon)));
  // Each count is set only beside an array that exists, so a half-built region never carries a
  // count without its array when its owner gives it up.
  if (g.points) g.npoints = 4;
  if (g.arcs) g.narcs = 1;
  if (g.polygons) g.npolygons = 1;
  bool ok = g.points && g.arcs && g.polygons;
  if (ok) {
    for (int k = 0; k < 4; ++k) g.points[k] = corners[k];
    Ymos_Arc& arc = g.arcs[0];
    arc.id = 0;
    arc.fnode = 0;
    arc.tnode = 0;
    arc.lpoly = 0;
    arc.rpoly = -1;
    // Twice the sum of the sides (width - 1) and (height - 1): 100 by 50 gives 2 * 148 = 296, and
    // the polygon's area is 99 * 49 = 4851.
    arc.length = 2.0 * (static_cast<double>(width) + static_cast<double>(height) - 2.0);
    arc.points = static_cast<Ymos_Point**>(ymsc_HeapCalloc(5, sizeof(Ymos_Point*)));
    arc.pointIdx = static_cast<int32_t*>(ymsc_HeapCalloc(5, sizeof(int32_t)));
    if (arc.points && arc.pointIdx) {
      arc.npoints = 5;
      // k % 4 brings the fifth entry back to point 0, so the indices run 0, 1, 2, 3, 0. The
      // pointers lead into g.points, which must not be moved while the arc is in use.
      for (int k = 0; k < 5; ++k) {
        arc.pointIdx[k] = k % 4;
        arc.points[k] = &g.points[k % 4];
      }
    }
    Ymos_Polygon& polygon = g.polygons[0];
    polygon.id = 0;
    polygon.area = right * bottom;
    polygon.perimeter = arc.length;
    polygon.arcs = static_cast<Ymos_Arc**>(ymsc_HeapCalloc(1, sizeof(Ymos_Arc*)));
    polygon.arcIdx = static_cast<int32_t*>(ymsc_HeapCalloc(1, sizeof(int32_t)));
    polygon.dirs = static_cast<int32_t*>(ymsc_HeapCalloc(1, sizeof(int32_t)));
    if (polygon.arcs && polygon.arcIdx && polygon.dirs) {
      polygon.narcs = 1;
      polygon.arcs[0] = &arc;
      polygon.arcIdx[0] = 0;
      polygon.dirs[0] = YMOS_DIR_OUTER_FORWARD;
    }
    g.bbox = ymos_BboxByPoints(nullptr, g.points, 4, &cause);
    if (!g.bbox) {
      e.fail(kOrigin, __LINE__, cause, u"BboxByPoints failed");
      return nullptr;
    }
    polygon.bbox = yvec_BboxCopy(g.bbox, nullptr);
    g.names = ystr_StringListCreate(0);
    polygon.names = ystr_StringListCreate(0);
    // A failed inner allocation leaves its count at 0, which is how it is noticed here. The lists
    // are tested before the appends use them, since && stops at the first false term.
    ok = arc.npoints == 5 && polygon.narcs == 1 && polygon.bbox && g.names && polygon.names &&
         ystr_StringListAppend(g.names, imageName) == 0 &&
         ystr_StringListAppend(polygon.names, imageName) == 0;
  }
  if (!ok) {
    e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  return region.release();
}

}  // extern "C"
