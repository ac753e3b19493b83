// Calibration records of block images and calibrated images: recognising
// them, validating a block image, its model transform, footprint and pixel
// grid over the terrain.
#include <cfloat>
#include <cmath>
#include <string>

#include "block_image_internal.hpp"
#include "region_internal.hpp"
#include "sc_owners.hpp"
#include "yblk.h"
#include "yerr.hpp"
#include "yfio.h"
#include "ymos_block.h"
#include "ymsc.h"
#include "ytxt.hpp"
#include "yvec.h"

namespace {

using sc::geom::matrixX;
using sc::geom::matrixY;
using sc::own::Data;
using sc::own::Layer;
using sc::own::XForm;

// Rounding of a footprint to whole map units: lower edges round halves down,
// upper edges halves up.
double roundLow(double v) { return std::ceil(v - 0.5); }
// Both functions round to the nearest unit and differ only at halves: 2.5 becomes 2 as a lower
// edge and 3 as an upper edge, while 2.4 becomes 2 in both. Negative values follow the same rule,
// -2.5 giving -3 and -2.
double roundHigh(double v) { return std::floor(v + 0.5); }
// Halves away from zero.
double roundAway(double v) { return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The elevation of a block image as its caller's record gives it.
struct Elevation {
  // Only the value 1 selects the terrain file; with any other value the constant is used.
  int32_t isFile = 0;
  // Points at the record's own pointer rather than at the text, so that calibrationInfoGet can
  // swap another name in for a while and put the old one back.
  Ytxt_Text** dtmSlot = nullptr;  // the record's terrain-model name
  double constant = 0.0;
  const Ytxt_Text* units = nullptr;
};

// The mosaic record wins when both are given. With neither, or with a project image that has no
// elevation, the defaults stand: constant height 0.0 and no units.
Elevation elevationOf(Ymos_MosaicImageX* mosaicImage, Ymso_Image* projectImage) {
  Elevation el;
  if (mosaicImage) {
    el.isFile = mosaicImage->is_file;
    el.dtmSlot = &mosaicImage->dtm_file;
    el.constant = mosaicImage->const_value;
    el.units = mosaicImage->elevation_units;
  } else if (projectImage && projectImage->elevation) {
    el.isFile = projectImage->elevation->is_file;
    el.dtmSlot = &projectImage->elevation->dtm_file;
    el.constant = projectImage->elevation->const_value;
    el.units = projectImage->elevation->units;
  }
  return el;
}

// The list stores pointers, so the address of an entry is dereferenced once more. Null can
// therefore mean a failed lookup or an entry that holds null.
Ypho_ImageInfo* blockImage(Ypho_BlockData* b, int32_t index, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!b) {
    e.fail(u"blockImage", __LINE__, nullptr, u"No block given");
    return nullptr;
  }
  auto* slot = static_cast<Ypho_ImageInfo**>(ydlm_GetAddr(b->images, index, e.ptr()));
  return slot ? *slot : nullptr;
}

bool replaceText(Ytxt_Text*& slot, const Ytxt_Text* value) {
  // The copy is made before the old text is freed, so value may be the same text as slot, and a
  // failed copy leaves slot as it was. A null value clears the slot.
  Ytxt_Text* copy = value ? ystr_Duplicate(value) : nullptr;
  if (value && !copy) return false;
  ymsc_HeapFree(slot);
  slot = copy;
  return true;
}

// The twins ymos_/ymso_BlkReadCalibration.
Yrec_CalibrationInfo* readCalibration(const char16_t* origin, Ypho_BlockData* block, int32_t index,
                                      const Elevation& el, const Ytxt_Text* cornersDem,
                                      Yerr_ErrorReport** err) {
  // Works in a fixed order: elevation settings go into the block, the model transform is made over
  // them, the image extent is carried to the map, the pixel size and box are settled, and all of
  // it goes into a record. The block keeps the changed elevation settings afterwards, on failure
  // too.
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  Ypho_ImageInfo* image = blockImage(block, index, &cause);
  if (!image) {
    e.fail(origin, __LINE__, cause, u"Couldn't extract image information from block!");
    return nullptr;
  }
  // The elevation settings the model transform is made over.
  const Ytxt_Text* dem = el.isFile == 1 && el.dtmSlot ? *el.dtmSlot : nullptr;
  // These settings have to be in place before ymos_GetBlkXForm makes the transform, and useDem
  // also decides later whether the box is cut to the DEM.
  if (el.isFile == 1) {
    block->useDem = 1;
    if (!replaceText(block->demFile, dem)) {
      e.fail(origin, __LINE__, nullptr, u"No memory");
      return nullptr;
    }
  } else {
    // The old demFile may stay in the block, since the corner step looks at it only while useDem
    // is set.
    block->useDem = 0;
    block->constantElevation = el.constant;
  }
  if (!replaceText(block->elevationUnits, el.units)) {
    e.fail(origin, __LINE__, nullptr, u"No memory");
    return nullptr;
  }
  Yxfr_XForm* xf = nullptr;
  Yxfr_XForm* inv = nullptr;
  ymos_GetBlkXForm(block, &xf, &inv, index, &cause);
  // Owned straight away, so each return below frees them. ymos_GetBlkXForm sets both or neither.
  XForm xform(xf), inverse(inv);
  if (!xform || !inverse) {
    e.fail(origin, __LINE__, cause, u"Unable to read block transform!");
    return nullptr;
  }
  // The transform kept in the record leads from map to pixel, so it is the inverse that carries
  // the pixel edges out to the map.
  Yirf_Rectangle* rect =
      transformedImageExtent(inverse.get(), nullptr, image->columns, image->rows, &cause);
  if (!rect) {
    e.fail(origin, __LINE__, cause, u"Unable to calculate image corners!");
    return nullptr;
  }
  // The order is xmin, ymin, xmax, ymax, which the corner functions below rely on too.
  double box[4] = {rect->xmin, rect->ymin, rect->xmax, rect->ymax};
  yirf_RectangleDestroy(rect);
  // The extent runs between outer pixel edges, so it is divided by the full pixel count, not by
  // the count less one.
  double px = (box[2] - box[0]) / image->columns;
  double py = (box[3] - box[1]) / image->rows;
  // Pixels are made square with the finer of the two sizes, so neither direction loses detail: an
  // extent of 2000 x 1500 units over 1000 columns and 500 rows gives 2 and 3, and 2 is used for
  // both.
  px = py = std::min(px, py);
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(px > 0.0) || !std::isfinite(px)) {
    e.fail(origin, __LINE__, nullptr, u"Unable to calculate image corners!");
    return nullptr;
  }
  // Coarse pixels go to whole map units: a size of 2.4 becomes 2, a lower edge of 100.5 becomes
  // 100 and an upper edge of 900.5 becomes 901. Sizes below one unit keep their exact values,
  // since rounding 0.4 would give a pixel size of zero.
  if (px >= 1.0 && py >= 1.0) {
    px = py = std::floor(px + 0.5);
    box[0] = roundLow(box[0]);
    box[1] = roundLow(box[1]);
    box[2] = roundHigh(box[2]);
    box[3] = roundHigh(box[3]);
  }
  // Changes box in place, cutting it to the DEM if one is in use and fitting it to whole pixels.
  // The function returns nothing, so a report in cause is the only sign of trouble, and even a
  // warning ends the calibration here.
  ymos_BlkSetDefaultCornersWithElevation(block, box, px, py, cornersDem, &cause);
  if (cause) {
    e.warn(origin, __LINE__, cause, u"ymos_BlkSetDefaultCornersWithElevation failed.");
    return nullptr;
  }
  sc::own::MapInfo mi(yprj_MapInfoCreate());
  if (!mi) {
    e.fail(origin, __LINE__, nullptr, u"No memory");
    return nullptr;
  }
  // From here the box edges are read as pixel centres, which is how the corner step counted its
  // rows and columns. Map y grows upwards, so the upper-left corner pairs xmin with ymax.
  mi->upperLeftCenter = {box[0], box[3]};
  mi->lowerRightCenter = {box[2], box[1]};
  mi->pixelSize = {px, py};
  sc::own::ProParams pp;
  // A block without projection parameters still gets a record, with the projection name "Unknown"
  // and no parameters.
  if (block->proParameters) {
    pp.reset(yprj_ProParametersCopy(block->proParameters, 0, &cause));
    if (!pp) {
      e.fail(origin, __LINE__, cause, u"yprj_ProParametersCopy failed!");
      return nullptr;
    }
    if (yprj_CharStrCopy(&mi->proName, block->proParameters->proName) != 0) {
      e.fail(origin, __LINE__, nullptr, u"yprj_CharStrCopy failed!");
      return nullptr;
    }
  } else {
    mi->proName = yprj_CharStrCreate(u"Unknown");
  }
  mi->units = yprj_CharStrCreate(block->units ? block->units : u"other");
  if (!mi->proName || !mi->units) {
    e.fail(origin, __LINE__, nullptr, u"No memory");
    return nullptr;
  }
  Yrec_CalibrationInfo* record = yrec_CalibrationInfoCreate(xform.get(), mi.get(), pp.get());
  if (!record) {
    e.fail(origin, __LINE__, nullptr, u"No memory");
    return nullptr;
  }
  // Released only once the record exists, since it now holds these three; before that, a failure
  // leaves them to their owners. The inverse is not part of the record and is freed on return.
  xform.release();
  mi.release();
  pp.release();
  return record;
}

// A plain image: calibrated when its map-to-pixel transform is more than the
// map information says.
Yrec_CalibrationInfo* plainCalibration(Yimg_Layer* layer, Yerr_ErrorReport** err) {
  // Null has two meanings here: with a report the reading failed, without one the image simply
  // needs no calibration. Callers have to look at the report to tell them apart.
  constexpr const char16_t* kOrigin = u"calibrationInfoGet";
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  // Starts empty and is filled field by field, so that any early return frees whatever has been
  // attached so far.
  sc::own::Calibration record(yrec_CalibrationInfoCreate(nullptr, nullptr, nullptr));
  if (!record) {
    e.fail(kOrigin, __LINE__, nullptr, u"No memory");
    return nullptr;
  }
  record->mapInfo = yimg_LayerMapInfoGet(layer, &cause);
  if (!record->mapInfo) {
    e.fail(kOrigin, __LINE__, cause, u"yimg_LayerMapInfoGet failed");
    return nullptr;
  }
  // A report counts as failure even when the status is 0.
  if (yimg_LayerMapInformationRead(layer, nullptr, nullptr, &record->transform, &cause) != 0 ||
      cause) {
    e.fail(kOrigin, __LINE__, cause, u"yimg_LayerMapInfoGet failed");
    return nullptr;
  }
  // No transform means there is nothing beyond the map information, so the answer is null without
  // a report.
  if (!record->transform) return nullptr;
  Data abc(ygda_BaseDataCreate(2, 3, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
  if (abc) {
    sc::yerr::Owned dropped;
    // Only an affine transform can equal what the map information says. If none can be extracted,
    // the comparison is skipped and the image counts as calibrated.
    if (yxfr_XFormAffineExtractIfPresent(record->transform, abc.get(), &dropped) != 0) {
      auto at = [&](int r, int c) { return ygda_BaseDataGetElement(abc.get(), r, c); };
      const Yprj_MapInfo* mi = record->mapInfo;
      double ulx = mi->upperLeftCenter.x, uly = mi->upperLeftCenter.y;
      double px = mi->pixelSize.width, py = mi->pixelSize.height;
      constexpr double eps = 1e-7;
      // The map information alone means column = (x - ulx) / px and row = (uly - y) / py. For ulx
      // 1000, uly 5000 and pixels of 2 the coefficients are 0.5, 0, -500 and 0, -0.5, 2500, and
      // all six terms come to zero. Multiplying by the pixel size first makes the offset check a
      // tolerance in map units.
      if (std::fabs(at(0, 0) * px - 1.0) < eps && std::fabs(at(0, 1)) < eps &&
          std::fabs(at(0, 2) * px + ulx) < eps && std::fabs(at(1, 0)) < eps &&
          std::fabs(at(1, 1) * py + 1.0) < eps && std::fabs(at(1, 2) * py - uly) < eps)
        return nullptr;
    }
  }
  sc::own::Projection projection(yimg_LayerMapProjectionRead(layer, &cause));
  if (cause) {
    e.fail(kOrigin, __LINE__, cause, u"yimg_LayerMapProjectionRead failed");
    return nullptr;
  }
  // A layer without a projection, or whose projection has no such parameters, still gives a
  // calibrated record with proParameters left null.
  if (projection) {
    const Yprj_ProParameters* part =
        yprj_MapProjectionCSRGet(projection.get(), u"Yprj_ProParameters");
    if (part) {
      // The record gets its own copy because the projection is freed when this function returns.
      record->proParameters = yprj_ProParametersCopy(part, 0, &cause);
      if (!record->proParameters) {
        e.fail(kOrigin, __LINE__, cause, u"yprj_ProParametersCopy failed");
        return nullptr;
      }
    }
  }
  return record.release();
}

}  // namespace

extern "C" {

// Returns 1 for a usable image and 0 otherwise, and 0 comes in two kinds: a failed lookup raises a
// report, while an unsuitable image raises none and only sets message. calibrationInfoGet relies
// on this, stopping on the first kind and falling back to the plain calibration on the second.
int32_t ymos_ValidateBlkImage(Ypho_BlockData* blockData, int32_t imageIndex, Ytxt_Text** message,
                              Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_ValidateBlkImage";
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  auto* slot =
      blockData ? static_cast<Ypho_ImageInfo**>(ydlm_GetAddr(blockData->images, imageIndex, &cause))
                : nullptr;
  if (!slot) {
    e.fail(kOrigin, __LINE__, cause, u"Couldn't extract image information from block!");
    return 0;
  }
  const Ypho_ImageInfo* image = *slot;
  const char16_t* reason = nullptr;
  // The null test must stay first, as the other tests read through image. The first one that
  // applies gives the reason.
  if (!image)
    reason = u"the image could not be found in the block file";
  else if (!image->interiorOrientation)
    reason = u"the image does not have interior orientation defined";
  else if (!image->exteriorOrientation)
    reason = u"the image does not have exterior orientation defined";
  else if (!image->active)
    reason = u"the image is not active in the block";
  else if (!image->model)
    reason = u"the image model is not defined";
  if (!reason) return 1;
  // The text is a heap copy that the caller frees. It is not written for a valid image or a failed
  // lookup, so the caller should set its pointer to null beforehand.
  if (message) *message = sc::ytxt::heapCopy(reason);
  return 0;
}

void ymos_GetBlkXForm(Ypho_BlockData* blockData, Yxfr_XForm** xformOut, Yxfr_XForm** inverseOut,
                      int32_t imageIndex, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_GetBlkXForm";
  sc::yerr::Slot e(err);
  // Cleared first and filled only after both transforms exist, so a caller finds either every
  // requested output set or none.
  if (xformOut) *xformOut = nullptr;
  if (inverseOut) *inverseOut = nullptr;
  Yerr_ErrorReport* cause = nullptr;
  XForm xf(blockData ? yblk_ModelXFormGet(blockData->modelSet, imageIndex, &cause) : nullptr);
  XForm inv(xf ? yxfr_XFormInvert(xf.get(), 0, &cause) : nullptr);
  if (!xf || !inv) {
    e.fail(kOrigin, __LINE__, cause, u"yxfr_XFormInvert failed.");
    return;
  }
  // An output that was not asked for stays with its owner and is freed on return.
  if (xformOut) *xformOut = xf.release();
  if (inverseOut) *inverseOut = inv.release();
}

// The box of the image's outer pixel edges (-0.5 to size - 0.5) carried
// through the transform, sampled on a 3 x 3 grid: corners, edge midpoints
// and the centre, so that a model transform whose edges bow outward between
// the corners still gets its bulge inside the box.
Yirf_Rectangle* transformedImageExtent(const Yxfr_XForm* transform, Yirf_Rectangle* rect,
                                       int32_t width, int32_t height, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"transformedImageExtent";
  sc::yerr::Slot e(err);
  // A rectangle passed in is overwritten, not extended, and remains the caller's even on failure;
  // only one created here is destroyed by failed.
  bool own = rect == nullptr;
  if (own) rect = yirf_RectangleCreate(DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX);
  if (!rect) {
    e.fail(kOrigin, __LINE__, nullptr, u"No memory");
    return nullptr;
  }
  *rect = Yirf_Rectangle{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
  auto failed = [&](Yerr_ErrorReport* cause) {
    if (own) yirf_RectangleDestroy(rect);
    e.fail(kOrigin, __LINE__, cause, u"Unable to carry the image corners through the transform");
    return nullptr;
  };
  Data row(ygda_BaseDataCreate(2, 3, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
  if (!transform || !row) return failed(nullptr);
  // Pixel centres lie on whole numbers, so the outer edges are half a pixel further out: a width
  // of 100 gives -0.5, 49.5 and 99.5.
  const double xs[3] = {-0.5, width / 2.0 - 0.5, width - 0.5};
  const double ys[3] = {-0.5, height / 2.0 - 0.5, height - 0.5};
  for (double y : ys) {
    for (int i = 0; i < 3; ++i) {
      // Both coordinates are refilled for every row of points, because the transform below writes
      // its results back into the same matrix.
      matrixX(row.get(), i) = xs[i];
      matrixY(row.get(), i) = y;
    }
    Yerr_ErrorReport* cause = nullptr;
    if (yxfr_Transform(transform, row.get(), row.get(), &cause) != 0) return failed(cause);
    for (int i = 0; i < 3; ++i) {
      double x = matrixX(row.get(), i), yy = matrixY(row.get(), i);
      // NaN has to be caught before the comparisons: std::min and std::max would keep the old
      // bound, and the point would silently drop out of the box.
      if (!std::isfinite(x) || !std::isfinite(yy)) return failed(nullptr);
      rect->xmin = std::min(rect->xmin, x);
      rect->xmax = std::max(rect->xmax, x);
      rect->ymin = std::min(rect->ymin, yy);
      rect->ymax = std::max(rect->ymax, yy);
    }
  }
  return rect;
}

// The image's box cut to the DEM's extent: the DEM's corner pixel centres
// are carried into the block's system when the two differ, and the common
// box is rounded to whole map units (halves outward) when the pixels are a
// unit or more; finer pixels keep the exact box.
double* ymos_BlkGetImageMapCornersWithDTM(Ypho_BlockData* blockData, const double* box, double px,
                                          double py, const Ytxt_Text* demFile,
                                          Yerr_ErrorReport** err) {
  // The result is a heap array of xmin, ymin, xmax, ymax that the caller frees. Null comes with a
  // report, which is only a warning when the DEM is missing or does not overlap the image.
  constexpr const char16_t* kOrigin = u"ymos_BlkGetImageMapCornersWithDTM";
  sc::yerr::Slot e(err);
  if (!blockData || !box) {
    e.fail(kOrigin, __LINE__, nullptr, u"Invalid inputs");
    return nullptr;
  }
  // An explicit demFile takes precedence over the one stored in the block.
  const Ytxt_Text* file = demFile ? demFile : blockData->demFile;
  if (!file || !yfio_FileExists(file)) {
    e.warn(kOrigin, __LINE__, nullptr, u"DEM file does not exist.");
    return nullptr;
  }
  Yint_InitData* init = yint_GetInit();
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Names names(yimg_LayerGetNames(file, init, &cause));
  // The file's first layer supplies the georeference.
  Layer layer(names && names->count > 0 ? yimg_LayerOpen(names->strings[0], init, &cause, 0)
                                        : nullptr);
  Yxfr_XForm* toPixel = nullptr;
  if (layer) yimg_LayerMapInformationRead(layer.get(), nullptr, nullptr, &toPixel, &cause);
  XForm mapToPixel(toPixel);
  // Each step is skipped when the one before it gave nothing, so the single test below covers the
  // layer names, the layer, its transform and the inversion.
  XForm pixelToMap(mapToPixel ? yxfr_XFormInvert(mapToPixel.get(), 0, &cause) : nullptr);
  if (!pixelToMap) {
    e.fail(kOrigin, __LINE__, cause, u"Unable to read the georeference of the DEM %s", file);
    return nullptr;
  }
  sc::own::Projection blockProjection, demProjection;
  sc::own::MapInfo demMapInfo;
  const Yprj_ProParameters* bpp = blockData->proParameters;
  // For a block of unknown spheroid none of the three is read, and the DEM corners are then used
  // as they stand.
  if (bpp && !ystr_Eqic(bpp->spheroidName, u"Unknown")) {
    // Failures here are dropped on purpose: whatever could not be read stays null, and the
    // comparison below then treats the two systems as the same.
    sc::yerr::Owned d1, d2, d3;
    blockProjection.reset(yprj_ProjectionInit(bpp, init, &d1));
    demProjection.reset(yimg_LayerMapProjectionRead(layer.get(), &d2));
    demMapInfo.reset(yimg_LayerMapInfoGet(layer.get(), &d3));
  }
  int32_t w = layer->width, h = layer->height;
  Data corners(ygda_BaseDataCreate(2, 4, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
  if (!corners) {
    e.fail(kOrigin, __LINE__, nullptr, u"No memory");
    return nullptr;
  }
  // Corner pixel centres, not outer edges: a DEM 100 pixels wide runs from 0 to 99.
  const double cc[4][2] = {{0.0, 0.0}, {0.0, h - 1.0}, {w - 1.0, h - 1.0}, {w - 1.0, 0.0}};
  for (int i = 0; i < 4; ++i) {
    matrixX(corners.get(), i) = cc[i][0];
    matrixY(corners.get(), i) = cc[i][1];
  }
  if (yxfr_Transform(pixelToMap.get(), corners.get(), corners.get(), &cause) != 0) {
    e.fail(kOrigin, __LINE__, cause, u"Unable to read the georeference of the DEM %s", file);
    return nullptr;
  }
  const Yprj_ProParameters* dpp =
      demProjection ? yprj_MapProjectionCSRGet(demProjection.get(), u"Yprj_ProParameters")
                    : nullptr;
  // The null tests come first because the later terms read through those pointers. Projection
  // parameters and units both have to match; the same projection in other units still needs the
  // conversion.
  bool sameSystem =
      !blockProjection || !dpp || !demMapInfo || ystr_Eqic(demMapInfo->proName, u"Unknown") ||
      (yprj_ProParametersEqual(dpp, bpp) && ystr_Eqic(demMapInfo->units, blockData->units));
  if (!sameSystem) {
    sc::own::Points pts(yprj_PointsCreate(4));
    if (!pts) {
      e.fail(kOrigin, __LINE__, nullptr, u"No memory");
      return nullptr;
    }
    for (int i = 0; i < 4; ++i)
      pts->points[i] = {matrixX(corners.get(), i), matrixY(corners.get(), i)};
    // The same points serve as input and output, so they are projected in place and then copied
    // back into the corner matrix.
    if (yprj_ProjectWithUnits(pts.get(), demMapInfo->units, demProjection.get(), pts.get(),
                              blockData->units, blockProjection.get(), 4, &cause) != 0) {
      e.fail(kOrigin, __LINE__, cause,
             u"Unable to carry the DEM's extent into the block's projection");
      return nullptr;
    }
    for (int i = 0; i < 4; ++i) {
      matrixX(corners.get(), i) = pts->points[i].x;
      matrixY(corners.get(), i) = pts->points[i].y;
    }
  }
  sc::geom::BoxAccumulator demBox;
  // All four corners are needed, since after a transform or projection the extent may be rotated
  // or skewed and any corner can hold an extreme.
  for (int i = 0; i < 4; ++i) demBox.add(matrixX(corners.get(), i), matrixY(corners.get(), i));
  Yvec_Bbox image{box[0], box[1], box[2], box[3]};
  Yvec_Bbox dem{};
  demBox.store(&dem);
  sc::yerr::Owned dropped;
  sc::own::Bbox common(yvec_BboxIntersectBbox(&image, &dem, &dropped));
  // No common box is passed on as a warning; the dropped report is not used as its cause.
  if (!common) {
    e.warn(kOrigin, __LINE__, nullptr, u"Unable to intersect input image and DEM.");
    return nullptr;
  }
  auto* out = static_cast<double*>(ymsc_HeapCalloc(4, sizeof(double)));
  if (!out) {
    e.fail(kOrigin, __LINE__, nullptr, u"No memory");
    return nullptr;
  }
  out[0] = common->xmin;
  out[1] = common->ymin;
  out[2] = common->xmax;
  out[3] = common->ymax;
  // The cut can bring in fractional DEM edges, so the box is rounded again in the same way as in
  // readCalibration.
  if (px >= 1.0 && py >= 1.0) {
    out[0] = roundLow(out[0]);
    out[1] = roundLow(out[1]);
    out[2] = roundHigh(out[2]);
    out[3] = roundHigh(out[3]);
  }
  return out;
}

void ymos_BlkSetDefaultCornersWithElevation(Ypho_BlockData* blockData, double* box, double px,
                                            double py, const Ytxt_Text* demFile,
                                            Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_BlkSetDefaultCornersWithElevation";
  sc::yerr::Slot e(err);
  // The negated comparisons also refuse NaN pixel sizes, which would otherwise spoil the divisions
  // below.
  if (!blockData || !box || !(px > 0.0) || !(py > 0.0)) {
    e.fail(kOrigin, __LINE__, nullptr, u"Invalid inputs");
    return;
  }
  if (blockData->useDem) {
    Yerr_ErrorReport* cause = nullptr;
    double* dem = ymos_BlkGetImageMapCornersWithDTM(blockData, box, px, py, demFile, &cause);
    // The box stays uncut and the fitting to whole pixels still takes place, with the report
    // passed on as a warning. readCalibration takes that warning as a reason to give up.
    if (cause) {
      ymsc_HeapFree(dem);
      e.warn(kOrigin, __LINE__, cause, u"Unable to get map corners with DTM.");
    } else if (dem) {
      for (int i = 0; i < 4; ++i) box[i] = dem[i];
      ymsc_HeapFree(dem);
    }
  }
  // Whole pixels from the upper-left corner.
  double rows = roundAway((box[3] - box[1]) / py + 1.0);
  // One is added because the box runs from centre to centre: a width of 1000 with pixels of 2 has
  // 501 columns. A width of 999 gives 500.5, rounded to 501, and the right edge then moves to 1000
  // from the left one.
  double cols = roundAway((box[2] - box[0]) / px + 1.0);
  // The upper-left corner stays fixed, so only the lower and right edges move to fit whole pixels.
  box[1] = box[3] - (rows - 1.0) * py;
  box[2] = box[0] + (cols - 1.0) * px;
}

Yrec_CalibrationInfo* ymos_BlkReadCalibration(Ypho_BlockData* blockData, int32_t imageIndex,
                                              Ymos_MosaicImageX* mosaicImage,
                                              Ymso_Image* projectImage, Yerr_ErrorReport** err) {
  // Without a separate corner DEM, the box is cut to the terrain file that was just set in the
  // block.
  return readCalibration(u"ymos_BlkReadCalibration", blockData, imageIndex,
                         elevationOf(mosaicImage, projectImage), nullptr, err);
}

Yrec_CalibrationInfo* ymso_BlkReadCalibration(Ypho_BlockData* blockData, int32_t imageIndex,
                                              Ymso_Image* projectImage, Yerr_ErrorReport** err) {
  // The project's raster DEM is used only for cutting the box; the block's demFile still comes
  // from the elevation record's dtm_file.
  const Ytxt_Text* dem =
      projectImage && projectImage->elevation ? projectImage->elevation->rasterDem : nullptr;
  return readCalibration(u"ymso_BlkReadCalibration", blockData, imageIndex,
                         elevationOf(nullptr, projectImage), dem, err);
}

// Tries the block route first when the image record names a block file, and turns to the layer
// itself when there is no such file or the block image is not usable. Null without a report means
// that the image needs no calibration.
Yrec_CalibrationInfo* calibrationInfoGet(Ydlm_List* srcDtmNames, Ydlm_List* demNames,
                                         Yimg_Layer* layer, Ymos_MosaicImageX* mosaicImage,
                                         Ymso_Image* projectImage, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"calibrationInfoGet";
  sc::yerr::Slot e(err);
  // The mosaic record decides alone when it is given: if it has no block file, that of the project
  // image is not consulted.
  const Ytxt_Text* blkFile = mosaicImage    ? mosaicImage->blk_file
                             : projectImage ? projectImage->blk_file
                                            : nullptr;
  if (blkFile) {
    int32_t index = mosaicImage ? mosaicImage->blk_index : projectImage->blk_index;
    Yerr_ErrorReport* cause = nullptr;
    sc::own::BlockData block(ypho_BlockDataCreate());
    if (block) {
      block->readFlag = 1;
      // A failed read empties the owner, so the one test below covers both creating and reading
      // the block.
      if (ypho_BlockDataRead(block.get(), blkFile, &cause) != 0) block.reset();
    }
    if (!block) {
      e.fail(kOrigin, __LINE__, cause, u"Error opening block file!");
      return nullptr;
    }
    Ytxt_Text* reason = nullptr;
    int32_t valid = ymos_ValidateBlkImage(block.get(), index, &reason, &cause);
    // The reason is not passed on, because an unsuitable block image is no error here: the code
    // goes on to the plain calibration.
    ymsc_HeapFree(reason);
    if (cause) {
      e.fail(kOrigin, __LINE__, cause, u"Error validating input file for orthorectification!");
      return nullptr;
    }
    if (valid == 1) {
      Elevation el = elevationOf(mosaicImage, projectImage);
      sc::own::Heap<Ytxt_Text> dem;
      if (el.isFile == 1) {
        // The model needs raster heights, so a terrain file is converted first. The name lists
        // serve as caches of earlier conversions.
        dem.reset(ymos_ConvertDTMToDEM(block.get(), srcDtmNames, demNames,
                                       el.dtmSlot ? *el.dtmSlot : nullptr, el.units, index,
                                       &cause));
        if (!dem) {
          e.fail(kOrigin, __LINE__, cause, u"Error converting DTM to raster DTM!");
          return nullptr;
        }
      }
      // The calibration reads the raster DEM in place of the terrain model.
      Ytxt_Text* saved = nullptr;
      // ymos_BlkReadCalibration reads the elevation from the record again, so the swap has to be
      // made in the record itself. Without a terrain file dem is null and the slot is null for the
      // length of the call, which does no harm because the name is used only when isFile is 1.
      if (el.dtmSlot) {
        saved = *el.dtmSlot;
        *el.dtmSlot = dem.get();
      }
      Yrec_CalibrationInfo* record =
          ymos_BlkReadCalibration(block.get(), index, mosaicImage, projectImage, &cause);
      // Restored before any return: dem is freed at the end of this block, and the record would be
      // left pointing at freed text.
      if (el.dtmSlot) *el.dtmSlot = saved;
      // Without caches to record it, a DEM converted for this call is removed
      // now (the model transform holds its heights).
      if (dem && (!srcDtmNames || !demNames) && saved &&
          sc::ytxt::view(dem.get()) != sc::ytxt::view(saved)) {
        // Reached only when the converted name differs from the original, so a terrain file that
        // was already usable as it was is not deleted. A failed removal does not affect the
        // calibration.
        sc::yerr::Owned dropped;
        yimg_FileDestroy(dem.get(), &dropped);
      }
      // Tested only after the name is restored and the temporary DEM removed, so a failed
      // calibration is cleaned up in the same way as a good one.
      if (!record) {
        e.fail(kOrigin, __LINE__, cause, u"Error reading calibration info from block file!");
        return nullptr;
      }
      return record;
    }
  }
  // A layer is needed only on this route; with a usable block image it may be null.
  if (!layer) {
    e.fail(kOrigin, __LINE__, nullptr, u"No layer given");
    return nullptr;
  }
  return plainCalibration(layer, e.ptr());
}

}  // extern "C"
