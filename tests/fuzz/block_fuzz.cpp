// libFuzzer target of the block file: the input is read as a block file
// (first the map system and elevation only, then whole), and every model
// transform of what was read is made and applied both ways, with the image
// ground corners.  A refused file leaves the block empty, with a report.
// Where a camera is plainly sane (constant terrain, a moderate tilt, a ground
// pixel of a fair size), carrying the centre pixel to the ground and back
// gives it again.
//
// A DEM is read only when it is the target's own small one ("dem.tif" beside
// the block file), so that the inputs name no other file of the machine.
#include <gdal.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_util.hpp"
#include "gdal_util.hpp"
#include "ybgm.h"
#include "yblk.h"
#include "ydlm.h"
#include "yerr.h"
#include "ypho.h"

namespace {

// A 4 x 4 DEM in UTM 32N about (500000, 5000000), 100 m cells, one without
// a value.
std::string makeDem() {
  sc::gdalu::ensureRegistered();
  scfuzz::quietGdal();
  std::string path = scfuzz::folder() + "/dem.tif";
  GDALDatasetH ds =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 4, 4, 1, GDT_Float32, nullptr);
  if (!ds) __builtin_trap();
  double gt[6] = {499800, 100, 0, 5000200, 0, -100};
  GDALSetGeoTransform(ds, gt);
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(srs, 32632);
  GDALSetSpatialRef(ds, srs);
  OSRDestroySpatialReference(srs);
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  GDALSetRasterNoDataValue(band, -9999);
  float z[16];
  for (int i = 0; i < 16; ++i) z[i] = static_cast<float>(200 + 7 * i);
  z[5] = -9999;
  if (GDALRasterIO(band, GF_Write, 0, 0, 4, 4, z, 4, 4, GDT_Float32, 0, 0) != CE_None)
    __builtin_trap();
  GDALClose(ds);
  return path;
}

const std::u16string& demPath() {
  static const std::u16string path = scfuzz::wide(makeDem());
  return path;
}

bool empty(const Ypho_BlockData* b) {
  return !b->fileName && !b->images && !b->units && !b->proParameters && !b->demFile &&
         !b->elevationUnits && !b->modelSet && b->useDem == 0;
}

bool sane(const Ypho_BlockData* b, const Yblk_Model& m) {
  const double h = m.centreZ - b->constantElevation;
  const double ground = m.pixelSize * h / m.focalLength;
  return !b->useDem && !(b->units && b->elevationUnits) && std::fabs(m.omega) <= 30 &&
         std::fabs(m.phi) <= 30 && m.focalLength >= 1 && m.focalLength <= 1e4 &&
         std::fabs(m.principalX) <= m.focalLength / 2 &&
         std::fabs(m.principalY) <= m.focalLength / 2 && h >= 1 && h <= 1e6 &&
         std::fabs(m.centreX) <= 1e7 && std::fabs(m.centreY) <= 1e7 &&
         std::fabs(b->constantElevation) <= 1e5 && ground >= 1e-3;
}

// The model transform of image i both ways; the round trip of the centre
// pixel where the camera is sane.
void model(Ypho_BlockData* b, int32_t i) {
  Yblk_ModelSet* set = b->modelSet;
  Yerr_ErrorReport* err = nullptr;
  Yxfr_XForm* t = yblk_ModelXFormGet(set, i, &err);
  const Yblk_Model* m = set->models[i];
  if (!t) {
    if (!err) __builtin_trap();
    yerr_DeleteErrorReport(err);
    // Only a DEM or units the model cannot use refuse a model.
    if (m && !b->useDem && !(b->units && b->elevationUnits)) __builtin_trap();
    return;
  }
  if (!m) __builtin_trap();
  const double h = m->centreZ - b->constantElevation;
  double spread = std::fabs(m->pixelSize * h / m->focalLength) * (m->columns + m->rows);
  if (!std::isfinite(spread)) spread = 1;
  scfuzz::exercise(t, m->centreX, m->centreY, spread);

  Yxfr_XForm* inv = yxfr_XFormInvert(t, 0, &err);
  if (!inv) __builtin_trap();  // a model transform is invertible by its kind
  double col = (m->columns - 1) / 2.0, row = (m->rows - 1) / 2.0;
  double x = col, y = row;
  const bool there = scfuzz::apply(inv, &x, &y, 1);
  const bool back = there && scfuzz::apply(t, &x, &y, 1);
  if (sane(b, *m) && (!back || std::fabs(x - col) > 1e-3 || std::fabs(y - row) > 1e-3)) {
    std::fprintf(stderr, "centre pixel (%.17g, %.17g) comes back as (%.17g, %.17g)%s\n", col, row,
                 x, y, back ? "" : " (refused)");
    __builtin_trap();
  }
  yxfr_XFormFree(&inv, nullptr);
  yxfr_XFormFree(&t, nullptr);
  ybgm_ImageGet(set, i);
}

void readBlock(const std::u16string& file, int32_t flag) {
  Ypho_BlockData* b = ypho_BlockDataCreate();
  if (!b) __builtin_trap();
  b->readFlag = flag;
  Yerr_ErrorReport* err = nullptr;
  if (ypho_BlockDataRead(b, file.c_str(), &err) != 0) {
    if (!err || !empty(b)) __builtin_trap();
    yerr_DeleteErrorReport(err);
    ypho_BlockDataFree(b);
    return;
  }
  if (err) __builtin_trap();
  if (b->useDem && b->demFile && std::u16string_view(b->demFile) != demPath()) b->useDem = 0;
  if (flag) {
    if (!b->modelSet || b->modelSet->count != ydlm_CountList(b->images)) __builtin_trap();
    for (int32_t i = 0; i < b->modelSet->count; ++i) {
      auto* im = static_cast<Ypho_ImageInfo**>(ydlm_GetAddr(b->images, i, nullptr));
      if (!im || !*im || (*im)->model != b->modelSet->models[i] || !(*im)->fileName)
        __builtin_trap();
      model(b, i);
    }
  } else if (b->modelSet || ydlm_CountList(b->images) != 0) {
    __builtin_trap();  // the images are read only when asked for
  }
  ypho_BlockDataFree(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  demPath();
  const std::u16string file = scfuzz::wide(scfuzz::writeInput("block.json", data, size));
  scfuzz::HeapBalance balance;
  readBlock(file, 0);
  readBlock(file, 1);
  return 0;
}
