// Image corner objects: the four corners of an image, in its own map
// coordinates and in geographic coordinates on WGS 84, computed from the
// image's first layer and kept inside the image file as the named object
// "ImageCorners" under "<file>(:Corners)".
#include <cstring>
#include <memory>

#include "region_internal.hpp"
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

constexpr int kFields = 16;
const Ytxt_Text* const kFieldNames[kFields] = {
    u"ULX",       u"ULY",       u"URX",       u"URY",       u"LRX",       u"LRY",
    u"LLX",       u"LLY",       u"ULXNative", u"ULYNative", u"URXNative", u"URYNative",
    u"LRXNative", u"LRYNative", u"LLXNative", u"LLYNative"};

struct Cleanup {
  Ystr_StringList* names = nullptr;
  Yimg_Layer* layer = nullptr;
  Yprj_Projection* projection = nullptr;
  Yprj_MapInfo* mapInfo = nullptr;
  Ytxt_Text* units = nullptr;
  Yxfr_XForm* mapToPixel = nullptr;
  Yxfr_XForm* pixelToMap = nullptr;
  Yprj_ProParameters* geographic = nullptr;
  Yprj_ProjectionPair* pair = nullptr;
  Ymos_Region* region = nullptr;
  Yfga_CoordBlock* block = nullptr;
  Ygda_BaseData* matrix = nullptr;
  Yprj_Points* points = nullptr;
  ~Cleanup() {
    yprj_PointsFree(points);
    ygda_BaseDataDelete(matrix);
    yfga_CoordBlockDelete(block, nullptr);
    ymos_RegionFree(region);
    if (pair) {
      yprj_ProjectionPairQuit(pair);
      yprj_ProjectionPairFree(pair);
    }
    yprj_ProParametersFree(geographic);
    yxfr_XFormFree(&pixelToMap, nullptr);
    yxfr_XFormFree(&mapToPixel, nullptr);
    ymsc_HeapFree(units);
    yprj_MapInfoFree(mapInfo);
    yprj_ProjectionFree(projection);
    if (layer) yimg_LayerClose(layer, nullptr);
    ystr_StringListDelete(names);
  }
};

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

struct DesignReleaser {
  void operator()(const Ymif_Design* d) const { ymif_DesignDestroy(d); }
};
using DesignPtr = std::unique_ptr<const Ymif_Design, DesignReleaser>;

}  // namespace

extern "C" {

double* GetCornerCoords(double* corners, const Ytxt_Text* imageFile, int32_t mode,
                        Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  constexpr const char16_t* origin = u"GetCornerCoords";
  auto fail = [&](int line, Yerr_ErrorReport* cause, const char16_t* message) -> double* {
    e.fail(origin, line, cause, u"%s", message);
    return nullptr;
  };
  if (!corners) return fail(__LINE__, nullptr, u"Error finding corners");
  Yint_InitData* init = yint_GetInit();
  Yerr_ErrorReport* cause = nullptr;
  Cleanup c;
  c.names = yimg_LayerGetNames(imageFile, init, &cause);
  if (!c.names || c.names->count < 1 || !c.names->strings[0])
    return fail(__LINE__, cause, u"Error getting layer names");
  c.layer = yimg_LayerOpen(c.names->strings[0], init, &cause, YIMG_OPT_READ, 0);
  if (!c.layer) return fail(__LINE__, cause, u"Error opening layer");
  c.projection = yimg_LayerMapProjectionRead(c.layer, &cause);
  if (!c.projection && cause) return fail(__LINE__, cause, u"Error getting map projection");
  if (yimg_LayerMapInformationRead(c.layer, &c.mapInfo, &c.units, &c.mapToPixel, &cause) != 0)
    return fail(__LINE__, cause, u"Error reading map information");

  const char16_t* failed = nullptr;
  c.geographic = geographicWgs84(&cause, &failed, u"Error Creating Projection Parameters",
                                 u"Error Setting Spheroid Name", u"Error Setting Datum");
  if (!c.geographic) return fail(__LINE__, cause, failed);
  const Yprj_ProParameters* own =
      c.projection ? yprj_MapProjectionCSRGet(c.projection, u"Yprj_ProParameters") : nullptr;
  if (!own) return fail(__LINE__, nullptr, u"Projection information is necessary to find footprint.");
  c.pair = yprj_ProjectionPairInit(own, c.geographic, init, &cause);
  if (!c.pair) return fail(__LINE__, cause, u"Error Initializing Projection Pair");
  if (!c.mapToPixel) return fail(__LINE__, nullptr, u"Error Inverting XForm");
  c.pixelToMap = yxfr_XFormInvert(c.mapToPixel, 0, &cause);
  if (!c.pixelToMap) return fail(__LINE__, cause, u"Error Inverting XForm");

  // The native corners UL, UR, LR, LL.
  double native[8];
  bool haveNative = false;
  if (mode == 1) {
    const double range[2] = {0.0, 0.0};
    c.region = ymos_ImageMapBoundary(imageFile, 0, range, 0, 0.0, 0.0, init, &cause);
    if (!c.region) return fail(__LINE__, cause, u"Error finding corners");
    c.block = ymos_PolygonToCoordinateBlock(&c.region->polygons[0], &cause);
    if (!c.block) return fail(__LINE__, cause, u"Error converting polygon");
    const Ygda_BaseData* ring = c.block->count > 0 ? c.block->matrices[0] : nullptr;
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
    const double w1 = c.layer->width - 1, h1 = c.layer->height - 1;
    const Ymos_Point pixels[4] = {{0.0, 0.0}, {w1, 0.0}, {w1, h1}, {0.0, h1}};
    c.matrix = geom::makeMatrix(pixels, 4, &cause);
    if (!c.matrix) return fail(__LINE__, cause, u"Error Creating Matrix");
    if (yxfr_Transform(c.pixelToMap, c.matrix, c.matrix, &cause) != 0)
      return fail(__LINE__, cause, u"Error Performing Transform");
    for (int k = 0; k < 4; ++k) {
      native[2 * k] = geom::matrixX(c.matrix, k);
      native[2 * k + 1] = geom::matrixY(c.matrix, k);
    }
  }
  for (int k = 0; k < 8; ++k) corners[8 + k] = native[k];

  // The geographic ring, starting at its north-west corner.
  c.points = yprj_PointsCreate(4);
  if (!c.points) return fail(__LINE__, nullptr, u"Error Projecting Points");
  for (int k = 0; k < 4; ++k) c.points->points[k] = {native[2 * k], native[2 * k + 1]};
  if (yprj_ProjectPairWithUnits(c.pair, c.units, u"dd", c.points, &cause) != 0)
    return fail(__LINE__, cause, u"Error Projecting Points");
  double meanX = 0.0, meanY = 0.0;
  for (int k = 0; k < 4; ++k) {
    meanX += c.points->points[k].x / 4.0;
    meanY += c.points->points[k].y / 4.0;
  }
  int start = 0;
  for (int k = 0; k < 4; ++k) {
    if (c.points->points[k].x < meanX && c.points->points[k].y > meanY) {
      start = k;
      break;
    }
  }
  for (int k = 0; k < 4; ++k) {
    const Yprj_Coordinate& p = c.points->points[(start + k) % 4];
    corners[2 * k] = p.x;
    corners[2 * k + 1] = p.y;
  }
  return corners;
}

void ymos_WriteCornersToImage(const Ytxt_Text* imageFile, int32_t mode, Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_WriteCornersToImage";
  Yerr_ErrorReport* cause = nullptr;
  DesignPtr design(ymif_DesignCreate(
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
  yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_ReadCornersFromImage";
  Yerr_ErrorReport* cause = nullptr;
  std::unique_ptr<Ygda_BaseData, void (*)(Ygda_BaseData*)> result(
      ygda_BaseDataCreate(2, 4, YGDA_F64, YGDA_OBJECT_COORDS, 0, &cause), &ygda_BaseDataDelete);
  if (!result) {
    e.fail(origin, __LINE__, cause, u"Error creating matrix");
    return nullptr;
  }
  geom::HeapPtr<Ytxt_Text> node(ystr_Sprintf(nullptr, u"%s(:Corners)", &cause, imageFile));
  if (!node) {
    e.fail(origin, __LINE__, cause, u"Error creating string");
    return nullptr;
  }
  Ymif_Design* read = nullptr;
  void* data = nullptr;
  const int32_t status = yimg_FileDataRead(node.get(), &read, &data, &cause);
  DesignPtr design(read);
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
  }

  double out[8];
  if (!mapInfo || !proParameters) {
    for (int k = 0; k < 8; ++k) out[k] = values[8 + k];
  } else {
    const char16_t* failed = nullptr;
    std::unique_ptr<Yprj_ProParameters, void (*)(Yprj_ProParameters*)> geographic(
        geographicWgs84(&cause, &failed, u"Error creating pro params", u"Error setting spheroid",
                        u"Error setting datum"),
        &yprj_ProParametersFree);
    if (!geographic) {
      e.fail(origin, __LINE__, cause, u"%s", failed);
      return nullptr;
    }
    Yprj_ProjectionPair* pair =
        yprj_ProjectionPairInit(geographic.get(), proParameters, yint_GetInit(), &cause);
    if (!pair) {
      e.fail(origin, __LINE__, cause, u"Error getting corners to the image file");
      return nullptr;
    }
    Yprj_Points* points = yprj_PointsCreate(4);
    bool ok = points != nullptr;
    if (ok) {
      for (int k = 0; k < 4; ++k) points->points[k] = {values[2 * k], values[2 * k + 1]};
      ok = yprj_ProjectPairWithUnits(pair, u"dd", mapInfo->units, points, &cause) == 0;
    }
    if (ok)
      for (int k = 0; k < 4; ++k) {
        out[2 * k] = points->points[k].x;
        out[2 * k + 1] = points->points[k].y;
      }
    yprj_PointsFree(points);
    yprj_ProjectionPairQuit(pair);
    yprj_ProjectionPairFree(pair);
    if (!ok) {
      e.fail(origin, __LINE__, cause, u"Error getting corners to the image file");
      return nullptr;
    }
  }
  for (int k = 0; k < 4; ++k) {
    ygda_BaseDataSetElement(result.get(), 0, k, out[2 * k]);
    ygda_BaseDataSetElement(result.get(), 1, k, out[2 * k + 1]);
  }
  return result.release();
}

}  // extern "C"
