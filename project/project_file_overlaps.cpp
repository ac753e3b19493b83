// The overlaps of a project are never taken from a file: they follow from
// the images' active areas, each image united with the outline of those
// before it, so that an overlap belongs to the later of its images.
#include "project_file_internal.hpp"
#include "project_internal.hpp"
#include "ymos_outline.h"
#include "ymos_overlay.h"

namespace sc::mso {

namespace {

// Rebuilds the project's intersects from nothing but the images' active areas. The old list is
// emptied first; then one walk over the images carries a running outline: each area is united with
// it, polygons of the union shared by several images become intersects, and the outline is remade
// from that union for the next image. Images and intersects refer to each other by index, so a
// change to the order of either list calls for a new derivation.
void dropIntersects(Ymso_MosaicInfo* p) {
  for (int32_t i = ydlm_CountList(p->intersects) - 1; i >= 0; --i) {
    ymso_IntersectDelete(entry<Ymso_Intersect>(p->intersects, i), nullptr);
    ydlm_Delete(p->intersects, i, nullptr);
  }
}

// The stored indices are positions in the project's intersect list, so they mean nothing once that
// list has been emptied. Pointer and count are reset together because the array is grown from both
// later.
void clearIndices(Ymso_Image* im) {
  ymsc_HeapFree(im->intersectIndices);
  im->intersectIndices = nullptr;
  im->intersectCount = 0;
}

}  // namespace

bool deriveOverlaps(Ymso_MosaicInfo* p, Ymet_MeterInfo* meter, double from, double to,
                    const char16_t* origin, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!p) return e.fail(origin, __LINE__, nullptr, u"No project"), false;
  if (!p->intersects && !(p->intersects = newPointerList()))
    return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  dropIntersects(p);
  const int32_t n = ydlm_CountList(p->images);
  // The first image reports no progress, so n images share n - 1 steps: 50 to 75 over six images
  // moves 5 per cent each. A single image would divide by zero, hence the 0.
  const double step = n > 1 ? (to - from) / (n - 1) : 0;
  double percent = from;
  sc::own::Region outline;  // of the images before image k
  for (int32_t k = 0; k < n; ++k) {
    Ymso_Image* im = entry<Ymso_Image>(p->images, k);
    if (!im) continue;
    clearIndices(im);
    ymos_RegionFree(im->overlapRegion);
    im->overlapRegion = nullptr;
    if (k > 0 && im->activeRegion && outline) {
      sc::yerr::Owned cause;
      im->overlapRegion = ymos_PolyUnion(im->activeRegion, outline.get(), 0.0, &cause);
      if (!im->overlapRegion)
        return e.fail(origin, __LINE__, cause.release(), u"Cannot unite the area of image %s",
                      im->imagename),
               false;
      const Ymos_Region* r = im->overlapRegion;
      for (int32_t g = 0; g < r->npolygons; ++g) {
        const Ymos_Polygon& poly = r->polygons[g];
        if (ystr_StringListCount(poly.names) < 2 || !ymso_NameOnList(im->imagename, poly.names))
          continue;
        Ymso_Intersect* x = ymso_GetIntersectFromPolygon(poly, &cause);
        if (!x)
          return e.fail(origin, __LINE__, cause.release(), u"Cannot make an intersect"), false;
        x->imageIndex = k;
        x->polygonIndex = g;
        // Taken before the append, the count is the position x will get in the list.
        const int32_t at = ydlm_CountList(p->intersects);
        auto* grown = static_cast<int32_t*>(ymsc_HeapReCalloc(
            im->intersectIndices, sizeof(int32_t) * static_cast<size_t>(im->intersectCount + 1)));
        // Growing may have moved the block, so the image takes the new pointer even when the
        // append failed; x is in no list then and is deleted here.
        if (!grown || append(p->intersects, x, nullptr) != 0) {
          if (grown) im->intersectIndices = grown;
          ymso_IntersectDelete(x, nullptr);
          return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
        }
        im->intersectIndices = grown;
        im->intersectIndices[im->intersectCount++] = at;
      }
    }
    // The outline for the next image.
    sc::yerr::Owned cause;
    if (im->overlapRegion)
      outline.reset(ymos_DeriveExternalRegion(im->overlapRegion, &cause));
    else if (im->activeRegion)
      outline.reset(ymos_RegionCopy(im->activeRegion, &cause));
    if ((im->overlapRegion || im->activeRegion) && !outline)
      return e.fail(origin, __LINE__, cause.release(), u"Cannot outline image %s", im->imagename),
             false;
    if (meter && k > 0) {
      if (ymet_MeterCancelQuery(meter, nullptr))
        return e.fail(origin, __LINE__, nullptr, u"Reading mosaic file process interrupted"), false;
      percent += step;
      ymet_MeterInfoPrint(meter, percent, nullptr);
    }
  }
  return true;
}

}  // namespace sc::mso
