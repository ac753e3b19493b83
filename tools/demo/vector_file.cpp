// GeoPackage files through GDAL's vector (OGR) C interface.
#include "vector_file.hpp"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <filesystem>

#include "ygda.h"
#include "ymsc.h"
#include "ytxt.h"

namespace demo {

namespace {

std::string lastGdalError() {
  // CPLGetLastErrorMsg returns the text of the latest GDAL error, so this has to be read before
  // another GDAL call replaces it.
  const char* m = CPLGetLastErrorMsg();
  return m && *m ? m : "no reason given";
}

// A null list gives an empty string; names A, B and C give "A, B, C".
std::string joinedNames(const Ystr_StringList* l) {
  std::string s;
  for (int32_t i = 0; l && i < l->count; ++i) {
    if (i) s += ", ";
    // The conversion allocates a new UTF-8 text, which the ymsc_HeapFree below gives back once it
    // is appended.
    char* narrow = ytxt_Text_DTextToUtf8(l->strings[i]);
    if (narrow) s += narrow;
    ymsc_HeapFree(narrow);
  }
  return s;
}

}  // namespace

// The names and area are set before the rings are sought, so a polygon without a coordinate block
// still yields a feature that carries both.
Feature polygonFeature(const Ymos_Polygon& polygon) {
  Feature f;
  f.images = joinedNames(polygon.names);
  f.measure = polygon.area;
  Yfga_CoordBlock* block = ymos_PolygonToCoordinateBlock(&polygon, nullptr);
  for (int32_t r = 0; block && r < block->count; ++r) {
    const Ygda_BaseData* m = block->matrices[r];
    // Each matrix is one ring with a point per column: row 0 holds x, row 1 holds y.
    std::vector<Ymos_Point> ring;
    for (int32_t k = 0; m && k < m->columns; ++k)
      ring.push_back({ygda_BaseDataGetElement(m, 0, k), ygda_BaseDataGetElement(m, 1, k)});
    // Fewer than three points enclose nothing. Dropping them here also lets addLayer take front()
    // and back() of a ring made here.
    if (ring.size() >= 3) f.parts.push_back(std::move(ring));
  }
  yfga_CoordBlockDelete(block, nullptr);
  return f;
}

Feature lineFeature(const Ymos_Polyline& line) {
  Feature f;
  f.left = joinedNames(line.leftNames);
  f.right = joinedNames(line.rightNames);
  f.parts.emplace_back(line.points, line.points + line.npoints);
  // Sums the segment lengths: (0,0), (3,4), (3,10) gives 5 + 6 = 11. A single point leaves 0.
  for (int32_t k = 1; k < line.npoints; ++k)
    f.measure += std::hypot(line.points[k].x - line.points[k - 1].x,
                            line.points[k].y - line.points[k - 1].y);
  return f;
}

VectorFile::VectorFile(const std::string& path, int epsg) : path_(path) {
  GDALAllRegister();
  std::error_code ec;
  // The error code overload does not throw, and having no older file to remove is not an error.
  std::filesystem::remove(path, ec);
  GDALDriverH driver = GDALGetDriverByName("GPKG");
  if (!driver) {
    fail("GDAL has no GeoPackage driver");
    return;
  }
  // Zero size and zero bands make a dataset for vector layers only.
  dataset_ = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (!dataset_) {
    fail("cannot create it: " + lastGdalError());
    return;
  }
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  // Stored before the import is checked, so that close() releases it on failure too.
  srs_ = srs;
  if (!srs || OSRImportFromEPSG(srs, epsg) != OGRERR_NONE) {
    fail("no CRS EPSG:" + std::to_string(epsg));
    return;
  }
  // Keeps coordinates in x, y order even for a CRS whose EPSG definition puts latitude first.
  OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
}

VectorFile::~VectorFile() { close(); }

bool VectorFile::fail(const std::string& what) {
  // Only the first failure is kept, since later ones may merely follow from it.
  if (error_.empty()) error_ = path_ + ": " + what;
  return false;
}

void VectorFile::addLayer(const char* name, bool lines, const std::vector<Feature>& features) {
  if (!error_.empty()) return;
  GDALDatasetH ds = static_cast<GDALDatasetH>(dataset_);
  OGRLayerH layer = GDALDatasetCreateLayer(ds, name, static_cast<OGRSpatialReferenceH>(srs_),
                                           lines ? wkbLineString : wkbPolygon, nullptr);
  if (!layer) {
    fail(std::string("cannot create the layer ") + name + ": " + lastGdalError());
    return;
  }
  // The empty middle slot keeps the measure at index 2 for both kinds. Skipped slots create no
  // field, so the layer's own indices are 0, 1, 2 for lines but 0, 1 for polygons, as the setters
  // below expect.
  const char* const fields[] = {lines ? "left_images" : "images", lines ? "right_images" : nullptr,
                                lines ? "length_m" : "area_m2"};
  for (const char* field : fields) {
    if (!field) continue;
    const bool real = field == fields[2];
    OGRFieldDefnH d = OGR_Fld_Create(field, real ? OFTReal : OFTString);
    const OGRErr e = OGR_L_CreateField(layer, d, TRUE);
    OGR_Fld_Destroy(d);
    if (e != OGRERR_NONE) {
      fail(std::string("cannot add the field ") + field + " to " + name);
      return;
    }
  }
  // One transaction holds all features of the layer. The layer and its fields are created before
  // it, so a rollback does not cover them.
  if (GDALDatasetStartTransaction(ds, FALSE) != OGRERR_NONE) {
    fail("cannot start a transaction");
    return;
  }
  for (const Feature& f : features) {
    OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    if (lines) {
      OGR_F_SetFieldString(feature, 0, f.left.c_str());
      OGR_F_SetFieldString(feature, 1, f.right.c_str());
      OGR_F_SetFieldDouble(feature, 2, f.measure);
    } else {
      OGR_F_SetFieldString(feature, 0, f.images.c_str());
      OGR_F_SetFieldDouble(feature, 1, f.measure);
    }
    OGRGeometryH g = OGR_G_CreateGeometry(lines ? wkbLineString : wkbPolygon);
    for (const auto& part : f.parts) {
      if (lines) {
        for (const Ymos_Point& p : part) OGR_G_AddPoint_2D(g, p.x, p.y);
        break;  // a line has one part
      }
      // A ring of a GeoPackage ends where it starts.
      OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
      for (const Ymos_Point& p : part) OGR_G_AddPoint_2D(ring, p.x, p.y);
      // Three points A, B, C are written as A, B, C, A; a ring that already ends at A is left as
      // it is.
      if (part.front().x != part.back().x || part.front().y != part.back().y)
        OGR_G_AddPoint_2D(ring, part.front().x, part.front().y);
      OGR_G_AddGeometryDirectly(g, ring);
    }
    // The feature takes ownership of the geometry, as the polygon did of its rings, so
    // OGR_F_Destroy frees them all.
    OGR_F_SetGeometryDirectly(feature, g);
    const OGRErr e = OGR_L_CreateFeature(layer, feature);
    OGR_F_Destroy(feature);
    if (e != OGRERR_NONE) {
      GDALDatasetRollbackTransaction(ds);
      fail(std::string("cannot write a feature of ") + name + ": " + lastGdalError());
      return;
    }
  }
  if (GDALDatasetCommitTransaction(ds) != OGRERR_NONE)
    fail(std::string("cannot write the layer ") + name + ": " + lastGdalError());
}

// Both handles are cleared once released, so the destructor can call this again after an explicit
// close. The dataset is closed before a failed file is removed.
bool VectorFile::close() {
  if (srs_) OSRRelease(static_cast<OGRSpatialReferenceH>(srs_));
  srs_ = nullptr;
  if (dataset_) GDALClose(static_cast<GDALDatasetH>(dataset_));
  dataset_ = nullptr;
  if (!error_.empty()) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);  // never leave a half-written file
  }
  return error_.empty();
}

}  // namespace demo
