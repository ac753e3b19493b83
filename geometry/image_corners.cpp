// Image corner objects: the four corners of an image, in its own map
// coordinates and in geographic coordinates on WGS 84, computed from the
// image's first layer and kept inside the image file as the named object
// "ImageCorners" under "<file>(:Corners)".
//
// The record is 16 doubles: the geographic corners (decimal degrees, x the
// longitude) UL, UR, LR, LL first, then the same corners in the image's own
// map coordinates.  Kept inside the image, the corners travel with it and let
// a footprint be drawn without opening the pixels or knowing the image's
// projection.
#include <cmath>
#include <cstring>
#include <memory>

#include "image_corners_internal.hpp"
#include "region_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "yimg.h"
#include "yint.h"
#include "ymif.h"
#include "ymos_active_area.h"
#include "ymos_corners.h"
#include "ymos_polyline.h"
#include "ymsc.h"
#include "yprj.h"
#include "ystr.h"
#include "yxfr.h"

namespace {

// Field names in record order; readers find the values by these names, so
// the order of the fields in a stored object does not matter.
constexpr int kFields = 16;
const Ytxt_Text* const kFieldNames[kFields] = {
    u"ULX",       u"ULY",       u"URX",       u"URY",       u"LRX",       u"LRY",
    u"LLX",       u"LLY",       u"ULXNative", u"ULYNative", u"URXNative", u"URYNative",
    u"LRXNative", u"LRYNative", u"LLXNative", u"LLYNative"};

// Geographic WGS 84 parameters; null with the message of the failing step.
Yprj_ProParameters* geographicWgs84(Yerr_ErrorReport** cause, const char16_t** failed,
                                    const char16_t* createMsg, const char16_t* spheroidMsg,
                                    const char16_t* datumMsg) {
  *cause = nullptr;
  Yprj_ProParameters* pp = yprj_ProParametersCreateByName(u"Geographic (Lat/Lon)");
  if (!pp) {
    *failed = createMsg;
    return nullptr;
  }
  if (yprj_SpheroidByName(pp, u"WGS 84", cause) != 0) {
    *failed = spheroidMsg;
    yprj_ProParametersFree(pp);
    return nullptr;
  }
  if (yprj_DatumByName(pp, u"WGS 84", u"WGS 84", cause) != 0) {
    *failed = datumMsg;
    yprj_ProParametersFree(pp);
    return nullptr;
  }
  return pp;
}

}  // namespace

extern "C" {

double* GetCornerCoords(double* corners, const Ytxt_Text* imageFile, int32_t mode,
                        Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"GetCornerCoords";
  auto fail = [&](int line, Yerr_ErrorReport* cause, const char16_t* message) -> double* {
    e.fail(origin, line, cause, u"%s", message);
    return nullptr;
  };
  if (!corners) return fail(__LINE__, nullptr, u"Error finding corners");
  Yint_InitData* init = yint_GetInit();
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Names names(yimg_LayerGetNames(imageFile, init, &cause));
  if (!names || names->count < 1 || !names->strings[0])
    return fail(__LINE__, cause, u"Error getting layer names");
  sc::own::Layer layer(yimg_LayerOpen(names->strings[0], init, &cause, YIMG_OPT_READ, 0));
  if (!layer) return fail(__LINE__, cause, u"Error opening layer");
  sc::own::Projection projection(yimg_LayerMapProjectionRead(layer.get(), &cause));
  if (!projection && cause) return fail(__LINE__, cause, u"Error getting map projection");
  Yprj_MapInfo* mapInfoRead = nullptr;
  Ytxt_Text* unitsRead = nullptr;
  Yxfr_XForm* mapToPixelRead = nullptr;
  const int32_t status =
      yimg_LayerMapInformationRead(layer.get(), &mapInfoRead, &unitsRead, &mapToPixelRead, &cause);
  const sc::own::MapInfo mapInfo(mapInfoRead);
  const sc::own::Heap<Ytxt_Text> units(unitsRead);
  const sc::own::XForm mapToPixel(mapToPixelRead);
  if (status != 0) return fail(__LINE__, cause, u"Error reading map information");

  const char16_t* failed = nullptr;
  const sc::own::ProParams geographic(
      geographicWgs84(&cause, &failed, u"Error Creating Projection Parameters",
                      u"Error Setting Spheroid Name", u"Error Setting Datum"));
  if (!geographic) return fail(__LINE__, cause, failed);
  const Yprj_ProParameters* own =
      projection ? yprj_MapProjectionCSRGet(projection.get(), u"Yprj_ProParameters") : nullptr;
  if (!own)
    return fail(__LINE__, nullptr, u"Projection information is necessary to find footprint.");
  const sc::own::ProjectionPair pair(yprj_ProjectionPairInit(own, geographic.get(), init, &cause));
  if (!pair) return fail(__LINE__, cause, u"Error Initializing Projection Pair");
  if (!mapToPixel) return fail(__LINE__, nullptr, u"Error Inverting XForm");
  const sc::own::XForm pixelToMap(yxfr_XFormInvert(mapToPixel.get(), 0, &cause));
  if (!pixelToMap) return fail(__LINE__, cause, u"Error Inverting XForm");

  // The native corners UL, UR, LR, LL: mode 1 takes the corners of the data
  // area (the image's active boundary) when that is a quadrilateral; else,
  // and in every other mode, the centres of the four corner pixels carried
  // through the pixel-to-map transform.
  double native[8];
  bool haveNative = false;
  if (mode == 1) {
    const double range[2] = {0.0, 0.0};
    const sc::own::Region region(
        ymos_ImageMapBoundary(imageFile, 0, range, 0, 0.0, 0.0, init, &cause));
    if (!region) return fail(__LINE__, cause, u"Error finding corners");
    const sc::own::Block block(ymos_PolygonToCoordinateBlock(&region->polygons[0], &cause));
    if (!block) return fail(__LINE__, cause, u"Error converting polygon");
    const Ygda_BaseData* ring = block->count > 0 ? block->matrices[0] : nullptr;
    if (ring && ring->columns == 4) {
      // The data area's corners run upper-left, lower-left, lower-right,
      // upper-right.
      static constexpr int kOrder[4] = {0, 3, 2, 1};
      for (int k = 0; k < 4; ++k) {
        native[2 * k] = ygda_BaseDataGetElement(ring, 0, kOrder[k]);
        native[2 * k + 1] = ygda_BaseDataGetElement(ring, 1, kOrder[k]);
      }
      haveNative = true;
    }
  }
  if (!haveNative) {
    const double w1 = layer->width - 1, h1 = layer->height - 1;
    const Ymos_Point pixels[4] = {{0.0, 0.0}, {w1, 0.0}, {w1, h1}, {0.0, h1}};
    const sc::own::Data matrix(sc::geom::makeMatrix(pixels, 4, &cause));
    if (!matrix) return fail(__LINE__, cause, u"Error Creating Matrix");
    if (yxfr_Transform(pixelToMap.get(), matrix.get(), matrix.get(), &cause) != 0)
      return fail(__LINE__, cause, u"Error Performing Transform");
    for (int k = 0; k < 4; ++k) {
      native[2 * k] = sc::geom::matrixX(matrix.get(), k);
      native[2 * k + 1] = sc::geom::matrixY(matrix.get(), k);
    }
  }
  for (int k = 0; k < 8; ++k) corners[8 + k] = native[k];

  // The geographic ring, starting at its north-west corner: the first corner
  // west and north of the corners' mean.  A rotated or flipped image thus
  // stores its geographic corners in the same order as a north-up one; when
  // no corner qualifies (a strongly rotated image) the order stays as
  // projected.
  const sc::own::Points points(yprj_PointsCreate(4));
  if (!points) return fail(__LINE__, nullptr, u"Error Projecting Points");
  for (int k = 0; k < 4; ++k) points->points[k] = {native[2 * k], native[2 * k + 1]};
  if (yprj_ProjectPairWithUnits(pair.get(), units.get(), u"dd", points.get(), &cause) != 0)
    return fail(__LINE__, cause, u"Error Projecting Points");
  double meanX = 0.0, meanY = 0.0;
  for (int k = 0; k < 4; ++k) {
    meanX += points->points[k].x / 4.0;
    meanY += points->points[k].y / 4.0;
  }
  int start = 0;
  for (int k = 0; k < 4; ++k) {
    if (points->points[k].x < meanX && points->points[k].y > meanY) {
      start = k;
      break;
    }
  }
  for (int k = 0; k < 4; ++k) {
    const Yprj_Coordinate& p = points->points[(start + k) % 4];
    corners[2 * k] = p.x;
    corners[2 * k + 1] = p.y;
  }
  return corners;
}

void ymos_WriteCornersToImage(const Ytxt_Text* imageFile, int32_t mode, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_WriteCornersToImage";
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Design design(ymif_DesignCreate(
      nullptr, u"ImageCorners", &cause, YMIF_DOUBLE, kFieldNames[0], YMIF_DOUBLE, kFieldNames[1],
      YMIF_DOUBLE, kFieldNames[2], YMIF_DOUBLE, kFieldNames[3], YMIF_DOUBLE, kFieldNames[4],
      YMIF_DOUBLE, kFieldNames[5], YMIF_DOUBLE, kFieldNames[6], YMIF_DOUBLE, kFieldNames[7],
      YMIF_DOUBLE, kFieldNames[8], YMIF_DOUBLE, kFieldNames[9], YMIF_DOUBLE, kFieldNames[10],
      YMIF_DOUBLE, kFieldNames[11], YMIF_DOUBLE, kFieldNames[12], YMIF_DOUBLE, kFieldNames[13],
      YMIF_DOUBLE, kFieldNames[14], YMIF_DOUBLE, kFieldNames[15], 0));
  if (!design) {
    e.fail(origin, __LINE__, cause, u"Error creating corners to the image file");
    return;
  }
  double corners[kFields] = {};
  if (!GetCornerCoords(corners, imageFile, mode, &cause)) {
    e.fail(origin, __LINE__, cause, u"Error getting corners");
    return;
  }
  Ytxt_Text* node = ystr_Sprintf(nullptr, u"%s(:Corners)", &cause, imageFile);
  if (!node) {
    e.fail(origin, __LINE__, cause, u"Error creating object name");
    return;
  }
  if (yimg_FileDataWrite(node, design.get(), corners, &cause) != 0)
    e.fail(origin, __LINE__, cause, u"Error creating corners to the image file");
  ymsc_HeapFree(node);
}

Ygda_BaseData* ymos_ReadCornersFromImage(const Ytxt_Text* imageFile, const Yprj_MapInfo* mapInfo,
                                         const Yprj_ProParameters* proParameters,
                                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_ReadCornersFromImage";
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Data result(ygda_BaseDataCreate(2, 4, YGDA_F64, YGDA_OBJECT_COORDS, 0, &cause));
  if (!result) {
    e.fail(origin, __LINE__, cause, u"Error creating matrix");
    return nullptr;
  }
  sc::own::Heap<Ytxt_Text> node(ystr_Sprintf(nullptr, u"%s(:Corners)", &cause, imageFile));
  if (!node) {
    e.fail(origin, __LINE__, cause, u"Error creating string");
    return nullptr;
  }
  Ymif_Design* read = nullptr;
  void* data = nullptr;
  const int32_t status = yimg_FileDataRead(node.get(), &read, &data, &cause);
  sc::own::Design design(read);
  struct Record {
    const Ymif_Design* design;
    void* data;
    ~Record() {
      if (data && design) ymif_RecordClear(design, data);
      ymsc_HeapFree(data);
    }
    void* get() const { return data; }
  } record{read, data};
  if (status != 0 || !design || !record.get()) {
    e.fail(origin, __LINE__, cause, u"Error getting corners to the image file");
    return nullptr;
  }
  // The values by their field names: an object of another layout is refused.
  // Each field must lie inside both the design's record and the block read
  // (a stored design may claim more than was allocated).
  double values[kFields];
  const size_t recordSize = ymsc_HeapBlockSize(record.get());  // 0 when not known
  for (int k = 0; k < kFields; ++k) {
    const Ymif_Field* f = ymif_DesignFindField(design.get(), kFieldNames[k]);
    if (!f || f->code != YMIF_DOUBLE || f->offset < 0 ||
        static_cast<size_t>(f->offset) + sizeof(double) > static_cast<size_t>(design->recordSize) ||
        (recordSize != 0 && static_cast<size_t>(f->offset) + sizeof(double) > recordSize)) {
      e.fail(origin, __LINE__,
             yerr_CreateErrorReport(origin, __LINE__, YERR_CLASS_ERROR, nullptr,
                                    u"The object %s has no f64 field %s", node.get(),
                                    kFieldNames[k], nullptr),
             u"Error getting corners to the image file");
      return nullptr;
    }
    std::memcpy(&values[k], static_cast<const char*>(record.get()) + f->offset, sizeof(double));
    // A stored "nan" or "inf" is no corner (and would make every footprint
    // built on it meaningless).
    if (!std::isfinite(values[k])) {
      e.fail(origin, __LINE__,
             yerr_CreateErrorReport(origin, __LINE__, YERR_CLASS_ERROR, nullptr,
                                    u"The field %s of the object %s is not a finite number",
                                    kFieldNames[k], node.get(), nullptr),
             u"Error getting corners to the image file");
      return nullptr;
    }
  }

  // Without a target georeference the native corners are returned as stored;
  // with one, the geographic corners are projected into that system and its
  // units.
  double out[8];
  if (!mapInfo || !proParameters) {
    for (int k = 0; k < 8; ++k) out[k] = values[8 + k];
  } else {
    const char16_t* failed = nullptr;
    const sc::own::ProParams geographic(
        geographicWgs84(&cause, &failed, u"Error creating pro params", u"Error setting spheroid",
                        u"Error setting datum"));
    if (!geographic) {
      e.fail(origin, __LINE__, cause, u"%s", failed);
      return nullptr;
    }
    const sc::own::ProjectionPair pair(
        yprj_ProjectionPairInit(geographic.get(), proParameters, yint_GetInit(), &cause));
    const sc::own::Points points(pair ? yprj_PointsCreate(4) : nullptr);
    if (points) {
      for (int k = 0; k < 4; ++k) points->points[k] = {values[2 * k], values[2 * k + 1]};
    }
    if (!points ||
        yprj_ProjectPairWithUnits(pair.get(), u"dd", mapInfo->units, points.get(), &cause) != 0) {
      e.fail(origin, __LINE__, cause, u"Error getting corners to the image file");
      return nullptr;
    }
    for (int k = 0; k < 4; ++k) {
      out[2 * k] = points->points[k].x;
      out[2 * k + 1] = points->points[k].y;
    }
  }
  for (int k = 0; k < 4; ++k) {
    ygda_BaseDataSetElement(result.get(), 0, k, out[2 * k]);
    ygda_BaseDataSetElement(result.get(), 1, k, out[2 * k + 1]);
  }
  return result.release();
}

}  // extern "C"
