// Small georeferenced GeoTIFF fixtures for the active-area, mask and corner
// tests, drawn from character grids or functions of the pixel position.
#ifndef TESTS_GEOMETRY_RASTER_FIXTURES_HPP
#define TESTS_GEOMETRY_RASTER_FIXTURES_HPP

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include "geometry_fixtures.hpp"

namespace sctest::rastertest {

// Pixels of 10 x 10 m, the upper-left pixel corner at (1000, 2000), UTM 32N.
constexpr std::array<double, 6> kGeotransform = {1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
constexpr int kEpsg = 32632;

inline Ymos_Point mapOf(double column, double row) {
  return {1005.0 + 10.0 * column, 1995.0 - 10.0 * row};
}
// Pixel coordinates of map coordinates, snapped to whole pixels within 1e-6.
inline Ymos_Point pixelOf(const Ymos_Point& p) {
  auto snap = [](double v) { return std::fabs(v - std::round(v)) < 1e-6 ? std::round(v) : v; };
  return {snap((p.x - 1005.0) / 10.0), snap((1995.0 - p.y) / 10.0)};
}

using PixelFn = std::function<double(int column, int row)>;

// A one-band GeoTIFF of value(column, row), in strips (blocks as wide as the
// image) or in 16 x 16 tiles (blocks of another width than these images).
inline std::string writeImage(const std::string& path, int columns, int rows, const PixelFn& value,
                              bool tiled = false, int epsg = kEpsg,
                              const std::array<double, 6>& geotransform = kGeotransform,
                              GDALDataType type = GDT_Byte) {
  GDALAllRegister();
  CPLStringList options;
  if (tiled) {
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", "16");
    options.SetNameValue("BLOCKYSIZE", "16");
  }
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), columns, rows, 1, type,
                               options.List());
  EXPECT_NE(ds, nullptr) << CPLGetLastErrorMsg();
  if (!ds) return path;
  double gt[6];
  std::copy(geotransform.begin(), geotransform.end(), gt);
  GDALSetGeoTransform(ds, gt);
  if (epsg) {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, epsg);
    GDALSetSpatialRef(ds, srs);
    OSRDestroySpatialReference(srs);
  }
  std::vector<double> line(static_cast<size_t>(columns));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) line[static_cast<size_t>(c)] = value(c, r);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, r, columns, 1, line.data(),
                           columns, 1, GDT_Float64, 0, 0),
              CE_None);
  }
  GDALClose(ds);
  return path;
}

// Rows of '#' (data, 200) and '.' (background, 0); any other character is
// its code minus '0' (so '1' is 1).
inline std::string writeGrid(const std::string& path, const std::vector<std::string>& grid,
                             bool tiled = false) {
  const int rows = static_cast<int>(grid.size());
  const int columns = static_cast<int>(grid[0].size());
  return writeImage(
      path, columns, rows,
      [&](int c, int r) {
        const char ch = grid[static_cast<size_t>(r)][static_cast<size_t>(c)];
        return ch == '#' ? 200.0 : ch == '.' ? 0.0 : static_cast<double>(ch - '0');
      },
      tiled);
}

// The region's points in pixel coordinates.
inline sctest::geomtest::Pts ringPixels(const Ymos_Region* region) {
  sctest::geomtest::Pts out;
  for (int32_t i = 0; region && i < region->npoints; ++i) out.push_back(pixelOf(region->points[i]));
  return out;
}

}  // namespace sctest::rastertest

#endif
