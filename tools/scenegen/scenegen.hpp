// Synthetic scenes for tests, demos and benchmarks: overlapping
// georeferenced GeoTIFF tiles of one seeded ground pattern, each tile in a
// projection of its own, with its own gain and offset, a smooth brightness
// surface across it and, optionally, a rotated collar of nodata pixels, plus
// a constant-elevation DEM of the whole scene.
//
// The generator writes with GDAL and projects with PROJ directly, so that it
// does not share code with the raster layer services it feeds.
#ifndef SCENEGEN_HPP
#define SCENEGEN_HPP

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace scenegen {

enum class PixelType { U8, U16, F32 };

// A tile's projection: "utm" (the UTM zone of the tile's centre), "utm:N" or
// "utm:-N" (zone N north or south), "geo" (geographic WGS 84) or "epsg:N".
using ProjectionSpec = std::string;

struct SceneSpec {
  uint64_t seed = 1;
  int tileColumns = 256;
  int tileRows = 256;
  int tilesX = 2;
  int tilesY = 1;
  int bands = 3;  // 1 or 3
  PixelType type = PixelType::U8;
  double overlap = 0.2;     // share of a tile's width and height shared with its neighbour
  double pixelSize = 10.0;  // metres on the ground
  double centerLon = 11.9;  // scene centre (near the border of UTM zones 32 and 33)
  double centerLat = 46.5;
  std::vector<ProjectionSpec> projections{"utm"};  // cycled over the tiles, row by row
  double gainSpread = 0.15;                        // tiles get gains in [1 - spread, 1 + spread]
  double offsetSpread = 12.0;      // and offsets in [-spread, spread] (in u8 grey levels)
  double surfaceAmplitude = 0.12;  // brightness surface: +-amplitude across a tile
  double collarDegrees = 0.0;      // > 0: the valid area is a rectangle rotated by up to this angle
  bool tiled = true;               // 256 x 256 blocks, else strips
  bool dem = true;
  double demElevation = 250.0;  // metres
  double demPixelSize = 30.0;   // metres
  std::string folder;           // where the files go (must exist)
  std::string prefix = "tile";
};

struct TileInfo {
  std::string path;
  std::string projection;  // the CRS as "EPSG:n"
  int columns = 0;
  int rows = 0;
  std::array<double, 6> geotransform{};  // GDAL's, of pixel corners
  double gain = 1.0;
  double offset = 0.0;
  double collarAngle = 0.0;  // radians
  // Longitude and latitude of the outer corners of the corner pixels:
  // upper-left, upper-right, lower-right, lower-left.
  std::array<std::array<double, 2>, 4> cornersLonLat{};
};

struct Scene {
  std::vector<TileInfo> tiles;
  std::string demPath;  // empty without a DEM
  std::string demProjection;
  double nodata = 0.0;  // the nodata value of every tile
};

// Writes the scene; false with the reason in error.
bool generate(const SceneSpec& spec, Scene& out, std::string& error);

// The ground pattern's grey level (0..1) at a longitude and latitude.
double groundValue(uint64_t seed, int band, double lon, double lat);

// A single GeoTIFF of the given size whose pixel (band, column, row) is
// value(band, column, row), for small test fixtures.  epsg 0 writes no
// spatial reference; an empty geotransform writes none.
bool writeImage(const std::string& path, int columns, int rows, int bands, PixelType type,
                const std::optional<std::array<double, 6>>& geotransform, int epsg,
                const std::function<double(int band, int column, int row)>& value,
                std::optional<double> nodata, std::string& error, bool tiled = false);

// Carries n points (x, y) in place from one CRS to another (any text PROJ
// reads), in the traditional GIS order (longitude first).
bool project(const std::string& from, const std::string& to, double* x, double* y, size_t n,
             std::string& error);

}  // namespace scenegen

#endif
