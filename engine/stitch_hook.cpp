// The block hook of the stitch operation, which corrects an input's source
// blocks as the raster services read them, and the map-to-output-pixel
// conversion of the feather edges.
#include "block_routines_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "sc_owners.hpp"
#include "stitch_internal.hpp"
#include "yerr.hpp"
#include "ygda.h"

namespace {

constexpr const char16_t* kHookOrigin = u"PixelCustomProcessing";

// One source block corrected: its null mask (when the first layer has null
// values), dodging, then (balance) colour balancing.  The mask is freed on
// every path.
void correctBlock(void* clientData, uint32_t column, uint32_t row, int32_t width, int32_t height,
                  Yimg_PixelRectStack* block, bool balance, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* image = static_cast<Ymos_MosaicImageX*>(clientData);
  if (!image || !block || block->count < 1 || !block->rects) return;
  // The block as far as its last present rectangle: the layers after it
  // carry no hook (they lie beyond the run's bands, and beyond the entries
  // of the radiometric records).  The first present rectangle, and whether
  // every one is there; a block without any has nothing to correct.
  int32_t count = block->count;
  while (count > 0 && !block->rects[count - 1]) --count;
  if (count == 0) return;
  Yimg_PixelRectStack view{count, block->rects};
  block = &view;
  Yimg_PixelRect* first = nullptr;
  bool all = true;
  for (int32_t b = 0; b < block->count; ++b) {
    if (block->rects[b] && !first) first = block->rects[b];
    if (!block->rects[b]) all = false;
  }

  sc::own::Rect mask;
  const Yimg_Layer* layer =
      image->layerStack && image->layerStack->count > 0 ? image->layerStack->layers[0] : nullptr;
  if (layer && layer->nullValues.count > 0) {
    Yerr_ErrorReport* cause = nullptr;
    mask.reset(yimg_PixelRectCreate(width, height, YGDA_U8, &cause));
    if (!mask) return e.fail(kHookOrigin, __LINE__, cause, u"yimg_PixelRectCreate failed!");
    if (all)
      CreateNullMask(&layer->nullValues, block, width, height, mask.get());
    else
      CreateNullMaskSingleBand(&layer->nullValues, first, width, height, mask.get());
  }

  if (image->idInfo && image->idInfo->use_image_dodging) {
    Yerr_ErrorReport* cause = nullptr;
    const int32_t rc = ymos_ApplyDodgingToOriginalFilePixels(column, row, width, height, block,
                                                             image->idInfo, mask.get(), &cause);
    if (rc != 0 || cause)
      return e.fail(kHookOrigin, __LINE__, cause, u"ymos_ApplyDodingToOriginalFilePixels failed!");
  }
  if (!balance || !image->cbInfos) return;
  Yerr_ErrorReport* cause = nullptr;
  ymos_ApplyColorBalancingToOriginalFilePixels(column, row, width, height, block, image->cbInfos,
                                               mask.get(), &cause);
  if (cause)
    e.fail(kHookOrigin, __LINE__, cause, u"ymos_ApplyColorBalancingToOriginalFilePixels failed!");
}

}  // namespace

void PixelCustomProcessing(void* clientData, uint32_t column, uint32_t row, int32_t width,
                           int32_t height, Yimg_PixelRectStack* block, void* /*reserved*/,
                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guardQuiet(kHookOrigin, [&] {
    correctBlock(clientData, column, row, width, height, block, true, e.ptr());
  });
}

void PixelDodgingProcessing(void* clientData, uint32_t column, uint32_t row, int32_t width,
                            int32_t height, Yimg_PixelRectStack* block, void* /*reserved*/,
                            Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guardQuiet(kHookOrigin, [&] {
    correctBlock(clientData, column, row, width, height, block, false, e.ptr());
  });
}

void fileCoordinatesFromMap(const Yprj_MapInfo* mapInfo, const double* in, double* out,
                            int32_t count, const Yxfr_XForm* rotation) {
  if (!in || count < 1) return;
  if (!out) out = const_cast<double*>(in);
  if (!rotation) {
    if (!mapInfo) return;
    // Multiplying by the reciprocals keeps the bits of the kernels' own
    // conversion of the same points.
    const double sx = 1.0 / mapInfo->pixelSize.width, sy = 1.0 / mapInfo->pixelSize.height;
    const double ulx = mapInfo->upperLeftCenter.x, uly = mapInfo->upperLeftCenter.y;
    for (int32_t k = 0; k < count; ++k) {
      const double x = in[2 * k], y = in[2 * k + 1];
      out[2 * k] = (x - ulx) * sx;
      out[2 * k + 1] = (uly - y) * sy;
    }
    return;
  }
  sc::yerr::Owned dropped;
  sc::own::XForm inverse(yxfr_XFormInvert(rotation, 0, &dropped));
  sc::own::Data points(ygda_BaseDataCreate(2, count, YGDA_F64, YGDA_OBJECT_COORDS, 0, &dropped));
  if (!inverse || !points) return;
  for (int32_t k = 0; k < count; ++k) {
    ygda_BaseDataSetElement(points.get(), 0, k, in[2 * k]);
    ygda_BaseDataSetElement(points.get(), 1, k, in[2 * k + 1]);
  }
  if (yxfr_Transform(inverse.get(), points.get(), points.get(), &dropped) != 0) return;
  for (int32_t k = 0; k < count; ++k) {
    out[2 * k] = ygda_BaseDataGetElement(points.get(), 0, k);
    out[2 * k + 1] = ygda_BaseDataGetElement(points.get(), 1, k);
  }
}
