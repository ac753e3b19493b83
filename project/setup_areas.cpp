// Active areas set from the image's own extent: a centred crop, and the four
// corners of a block image.
#include <cmath>

#include "project_internal.hpp"
#include "ymso_setup.h"

namespace {

// A one-entry array of one block of one part of the four points, or null.
Ymos_CoordinateBlockArray* quad(const double (&x)[4], const double (&y)[4]) {
  sc::own::Block b(yfga_BaseCoordBlockCreate(2, 4, 1, YGDA_F64, nullptr));
  if (!b) return nullptr;
  for (int32_t i = 0; i < 4; ++i) {
    ygda_BaseDataSetElement(b->matrices[0], 0, i, x[i]);
    ygda_BaseDataSetElement(b->matrices[0], 1, i, y[i]);
  }
  Ymos_CoordinateBlockArray* a = ymos_CoordinateBlockArrayCreate(1, nullptr);
  if (a) a->blocks[0] = b.release();
  return a;
}

void replaceNative(Ymso_Image* im, Ymos_CoordinateBlockArray* a) {
  ymos_CoordinateBlockArrayDelete(im->object->native, nullptr);
  im->object->native = a;
}

}  // namespace

extern "C" {

void ymso_SetImageAreaCrop(Ymso_Image* image, double percent, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"ymso_SetImageAreaCrop";
  sc::yerr::guard(origin, e, [&] {
    const Yprj_MapInfo* mi = !image ? nullptr
                             : image->calibration && image->calibration->mapInfo
                                 ? image->calibration->mapInfo
                                 : image->mapInfo;
    if (!mi || !image->object) return e.fail(origin, 1, nullptr, u"No map information");
    const double x0 = mi->upperLeftCenter.x, y0 = mi->upperLeftCenter.y;
    const double x1 = mi->lowerRightCenter.x, y1 = mi->lowerRightCenter.y;
    // The kept share is taken at single precision, as the editor hands it.
    const double k = static_cast<double>(static_cast<float>(100.0 - percent)) / 100.0;
    const double s = std::sqrt(k);
    const double dx = (1 - s) * (x1 - x0) / 2, dy = (1 - s) * (y0 - y1) / 2;
    Ymos_CoordinateBlockArray* a =
        quad({x0 + dx, x0 + dx, x1 - dx, x1 - dx}, {y0 - dy, y1 + dy, y1 + dy, y0 - dy});
    if (!a) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    replaceNative(image, a);
  });
}

void ymso_SetImageAreaEntireBlk(Ymso_MosaicInfo* project, Ymso_Image* image, const double* c,
                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"setImageEntireBlk";
  sc::yerr::guard(origin, e, [&] {
    if (!project || !image || !image->object || !c)
      return e.fail(origin, __LINE__, nullptr, u"Invalid Args to setImageEntireBlk");
    Ymos_CoordinateBlockArray* a = quad({c[0], c[6], c[4], c[2]}, {c[1], c[7], c[5], c[3]});
    if (!a) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    replaceNative(image, a);
    image->active_type = YMSO_ACTIVE_ENTIRE;
  });
}

}  // extern "C"
