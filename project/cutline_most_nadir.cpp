// The most-nadir line of a project's intersect: the images up to the
// intersect's own with their centres, the intersect's polygon and the
// project's pixel size make the scene of the line's construction.
#include <cmath>
#include <new>

#include "cutline_internal.hpp"
#include "project_internal.hpp"
#include "ymsc.hpp"
#include "yxfr.h"

namespace sc::mso::cut {
namespace {

// The middle of the box of a region's polygons (of its stored box when it
// has one); the origin for a region without polygons.
Ymos_Point boxMiddle(const Ymos_Region* r) {
  if (!r) return {0.0, 0.0};
  if (r->bbox)
    return {(r->bbox->xmin + r->bbox->xmax) / 2.0, (r->bbox->ymin + r->bbox->ymax) / 2.0};
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int32_t i = 0; i < r->npoints && r->points; ++i) {
    const Ymos_Point& p = r->points[i];
    if (!any || p.x < x0) x0 = p.x;
    if (!any || p.x > x1) x1 = p.x;
    if (!any || p.y < y0) y0 = p.y;
    if (!any || p.y > y1) y1 = p.y;
    any = true;
  }
  return {(x0 + x1) / 2.0, (y0 + y1) / 2.0};
}

}  // namespace

// Image centre: the frame-centre estimate at the centre pixel of the image's
// map information (the calibration's when the image has none), whose
// column and row are half the extent over the pixel size; else the middle
// of the active area's box.
Ymos_Point imageCenterPoint(const Ymso_Image& image) {
  const Yrec_CalibrationInfo* cal = image.calibration;
  const Yprj_MapInfo* mi = image.mapInfo ? image.mapInfo : cal ? cal->mapInfo : nullptr;
  if (cal && cal->transform && mi && mi->pixelSize.width > 0.0 && mi->pixelSize.height > 0.0) {
    const double column =
        std::fabs(mi->lowerRightCenter.x - mi->upperLeftCenter.x) / 2.0 / mi->pixelSize.width;
    const double row =
        std::fabs(mi->upperLeftCenter.y - mi->lowerRightCenter.y) / 2.0 / mi->pixelSize.height;
    sc::yerr::Owned dropped;
    sc::own::Heap<Yprj_Coordinate> c(
        yxfr_EstimateFrameCenter(cal->transform, column, row, &dropped));
    if (c) return {c->x, c->y};
  }
  return boxMiddle(image.activeRegion);
}

}  // namespace sc::mso::cut

namespace sc::mso {

// The scene: images 0 .. k with their names, centres and active areas, the
// polygon of the intersect in image K's overlap region, the pixel size of
// the project's map information (1 x 1 without one).  The steps take a null
// answer of a callee for "none" (an image centre from its area's box, a
// piece or an image left out, the fallback path), and many callees give one
// when the heap refuses them: a refusal anywhere in the construction is
// therefore told by the heap's count of refusals and reported as out of
// memory, never handed on as another line or none.
Ymos_PolylinePtr* GenerateMostNadirCutlineX(const Ymso_MosaicInfo* project,
                                            const Ymso_Intersect* intersect,
                                            Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(
      u"GenerateMostNadirCutlineX", e, static_cast<Ymos_PolylinePtr*>(nullptr),
      [&]() -> Ymos_PolylinePtr* {
        const int64_t refused = sc::msc::refusedOnThisThread();
        if (!project || !intersect || intersect->imageIndex < 0 ||
            intersect->imageIndex >= ydlm_CountList(project->images))
          return nullptr;
        cut::NadirScene scene;
        for (int32_t j = 0; j <= intersect->imageIndex; ++j) {
          const Ymso_Image* im = entry<Ymso_Image>(project->images, j);
          cut::NadirImage n;
          if (im) {
            n.name = im->imagename ? std::u16string(im->imagename) : std::u16string();
            n.centre = cut::imageCenterPoint(*im);
            n.active = im->activeRegion;
          }
          scene.images.push_back(std::move(n));
        }
        const Ymos_Polygon polygon = ymso_GetPolygonFromIntersect(project, intersect);
        if (const Yprj_MapInfo* mi = project->mapInfo;
            mi && mi->pixelSize.width > 0.0 && mi->pixelSize.height > 0.0) {
          scene.psx = mi->pixelSize.width;
          scene.psy = mi->pixelSize.height;
        }
        cut::Chains chains;
        if (polygon.narcs > 0 && polygon.arcs) {
          scene.overlap = &polygon;
          chains = cut::mostNadirChains(scene);
        }
        if (sc::msc::refusedOnThisThread() != refused) throw std::bad_alloc();
        return cut::chainsToPolylines(chains, e);
      });
}

}  // namespace sc::mso
