// A blank GeoTIFF written through GDAL, the input of the tests and fuzz
// targets that set images up from files.  Header-only, so that the fuzz
// targets, which do not link the test helpers, can use it.
#ifndef SC_GTIFF_HPP
#define SC_GTIFF_HPP

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <string>

namespace sctest {

// A GeoTIFF of columns x rows pixels of `bands` bands of `type`, all zero,
// with the geotransform gt when it is not null and the projection of the
// EPSG code epsg (as WKT) when it is not 0.  False when GDAL cannot create it.
inline bool writeBlankTiff(const std::string& path, int columns, int rows, int bands,
                           GDALDataType type, const double* gt, int epsg) {
  GDALAllRegister();
  GDALDatasetH ds =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), columns, rows, bands, type, nullptr);
  if (!ds) return false;
  if (gt) GDALSetGeoTransform(ds, const_cast<double*>(gt));
  if (epsg) {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, epsg);
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    GDALSetProjection(ds, wkt);
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
  }
  GDALClose(ds);
  return true;
}

}  // namespace sctest

#endif
