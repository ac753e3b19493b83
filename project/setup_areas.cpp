// Active areas set from the image's own extent: a centred crop, the traced
// outline of the valid pixels, and the four corners of a block image.
#include <cmath>

#include "project_internal.hpp"
#include "ymos_active_area.h"
#include "ymso_setup.h"

namespace {

// A one-entry array of one block of one part of the four points, or null.
Ymos_CoordinateBlockArray* quad(const double (&x)[4], const double (&y)[4]) {
  // Two rows by four columns in one part: row 0 holds x and row 1 holds y, with a column for each
  // point.
  sc::own::Block b(yfga_BaseCoordBlockCreate(2, 4, 1, YGDA_F64, nullptr));
  if (!b) return nullptr;
  for (int32_t i = 0; i < 4; ++i) {
    ygda_BaseDataSetElement(b->matrices[0], 0, i, x[i]);
    ygda_BaseDataSetElement(b->matrices[0], 1, i, y[i]);
  }
  Ymos_CoordinateBlockArray* a = ymos_CoordinateBlockArrayCreate(1, nullptr);
  // Ownership moves only if the array exists; otherwise b frees the block on return.
  if (a) a->blocks[0] = b.release();
  return a;
}

// Takes over the array and deletes the old area. The callers build the new array first, so running
// out of memory leaves the image's previous area in place.
void replaceNative(Ymso_Image* im, Ymos_CoordinateBlockArray* a) {
  ymos_CoordinateBlockArrayDelete(im->object->native, nullptr);
  im->object->native = a;
}

}  // namespace

extern "C" {

// Sets a centred rectangle that leaves out percent of the area between the corner pixel centres.
// percent must not exceed 100, as the square root below would be NaN. active_type is left as it
// was, unlike in the other two setters here.
void ymso_SetImageAreaCrop(Ymso_Image* image, double percent, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"ymso_SetImageAreaCrop";
  sc::yerr::guard(origin, e, [&] {
    // The calibration's map information takes precedence over the image's own.
    const Yprj_MapInfo* mi = !image ? nullptr
                             : image->calibration && image->calibration->mapInfo
                                 ? image->calibration->mapInfo
                                 : image->mapInfo;
    if (!mi || !image->object) return e.fail(origin, 1, nullptr, u"No map information");
    const double x0 = mi->upperLeftCenter.x, y0 = mi->upperLeftCenter.y;
    const double x1 = mi->lowerRightCenter.x, y1 = mi->lowerRightCenter.y;
    // The kept share is taken at single precision, as the editor hands it.
    const double k = static_cast<double>(static_cast<float>(100.0 - percent)) / 100.0;
    // The share is one of area, so each side scales by its square root: percent 75 keeps k = 0.25,
    // hence s = 0.5, and a width of 100 loses dx = 25 at either end.
    const double s = std::sqrt(k);
    const double dx = (1 - s) * (x1 - x0) / 2, dy = (1 - s) * (y0 - y1) / 2;
    // The corners run upper left, lower left, lower right, upper right; the first is not repeated
    // at the end.
    Ymos_CoordinateBlockArray* a =
        quad({x0 + dx, x0 + dx, x1 - dx, x1 - dx}, {y0 - dy, y1 + dy, y1 + dy, y0 - dy});
    if (!a) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    replaceNative(image, a);
  });
}

// Searches for the boundary, turns the region found into coordinate blocks, optionally shrinks
// them, and only then replaces the image's area. After a failed search or conversion the old area
// and active_type remain, but the old activeRegion is already gone.
void ymso_SetImageAreaCompute(Ymso_Image* image, double percent, int32_t layer, double low,
                              double high, int32_t searchType, double distanceTolerance,
                              double angleTolerance, Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"ymso_SetImageAreaCompute";
  sc::yerr::guard(origin, e, [&] {
    const char16_t* failed =
        u"Image boundary search failed. Please try some other methods to define the active area.";
    if (!image || !image->object) return e.fail(origin, 8, nullptr, failed);
    ymos_RegionFree(image->activeRegion);
    // Cleared at once so that no freed region stays reachable if the search fails or throws.
    image->activeRegion = nullptr;
    const double range[2] = {low, high};
    sc::yerr::Owned cause;
    image->activeRegion = ymos_ImageMapBoundaryX(
        image->imagename, layer, range, searchType, distanceTolerance, angleTolerance,
        image->calibration ? image->calibration->transform : nullptr, init, &cause);
    sc::own::BlockArray a(
        image->activeRegion ? ymos_RegionToCoordinateBlocks(image->activeRegion, &cause) : nullptr);
    if (!a) return e.fail(origin, 8, cause.release(), failed);
    // A crop draws the four corners of a corner search toward their
    // centroid, so that p per cent of the quadrilateral's area goes.
    Ygda_BaseData* m =
        a->blocks[0] && a->blocks[0]->count >= 1 ? a->blocks[0]->matrices[0] : nullptr;
    // Only the first part of the first block is shrunk; one with fewer than four points is left
    // whole, without a report.
    if (percent != 0 && m && m->columns >= 4) {
      double cx = 0, cy = 0;
      for (int32_t i = 0; i < 4; ++i) {
        cx += ygda_BaseDataGetElement(m, 0, i) / 4;
        cy += ygda_BaseDataGetElement(m, 1, i) / 4;
      }
      // The centroid is complete before any corner moves. With percent 36, s is 0.8, so a corner
      // 10 units from the centroid ends up 8 units away.
      const double s = std::sqrt((100 - percent) / 100);
      for (int32_t i = 0; i < 4; ++i) {
        ygda_BaseDataSetElement(m, 0, i, cx + s * (ygda_BaseDataGetElement(m, 0, i) - cx));
        ygda_BaseDataSetElement(m, 1, i, cy + s * (ygda_BaseDataGetElement(m, 1, i) - cy));
      }
    }
    ymos_CoordinateBlockArrayDelete(image->object->native, nullptr);
    image->object->native = a.release();
    image->active_type = YMSO_ACTIVE_BOUNDARY;
  });
}

// c must hold eight values, four x, y pairs. project is only checked for null.
void ymso_SetImageAreaEntireBlk(Ymso_MosaicInfo* project, Ymso_Image* image, const double* c,
                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"setImageEntireBlk";
  sc::yerr::guard(origin, e, [&] {
    if (!project || !image || !image->object || !c)
      return e.fail(origin, __LINE__, nullptr, u"Invalid Args to setImageEntireBlk");
    // Takes the pairs in the order first, fourth, third, second, which reverses the direction but
    // keeps the starting corner: corners given clockwise from the upper left come out in the order
    // the crop uses.
    Ymos_CoordinateBlockArray* a = quad({c[0], c[6], c[4], c[2]}, {c[1], c[7], c[5], c[3]});
    if (!a) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    replaceNative(image, a);
    image->active_type = YMSO_ACTIVE_ENTIRE;
  });
}

}  // extern "C"
