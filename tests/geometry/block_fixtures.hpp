// Fixtures of the block-image tests: block files of vertical frame cameras,
// flat raster DEMs, point terrain models, and the terrain library's home.
#ifndef BLOCK_FIXTURES_HPP
#define BLOCK_FIXTURES_HPP

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "ydlm.h"
#include "ymsc.h"
#include "ypho.h"

namespace sctest::blockfx {

// A frame image of the block file.
struct Frame {
  std::string file = "frame.tif";
  int columns = 1000, rows = 800;
  double focal = 150.0, pixel = 0.02;  // mm
  double x = 500000.0, y = 5000000.0, z = 15250.0;
  double omega = 0.0, phi = 0.0, kappa = 0.0;
  bool active = true, interior = true, exterior = true;
  std::string model = "frame";
};

struct Block {
  std::string projection = "EPSG:32632";
  std::string units = "meters";
  std::string elevationSource = "constant";
  double elevation = 250.0;
  std::string elevationUnits;  // empty: not given
  std::string dem;
  std::vector<Frame> frames = {Frame{}};
};

inline std::string json(const Block& b) {
  std::ostringstream s;
  s.precision(17);
  s << "{\n  \"format\": \"seamcraft-block\",\n  \"version\": 1,\n";
  if (!b.projection.empty()) s << "  \"projection\": \"" << b.projection << "\",\n";
  if (!b.units.empty()) s << "  \"units\": \"" << b.units << "\",\n";
  s << "  \"elevation\": {\"source\": \"" << b.elevationSource << "\", \"value\": " << b.elevation;
  if (!b.elevationUnits.empty()) s << ", \"units\": \"" << b.elevationUnits << "\"";
  if (!b.dem.empty()) s << ", \"dem\": \"" << b.dem << "\"";
  s << "},\n  \"images\": [\n";
  for (size_t i = 0; i < b.frames.size(); ++i) {
    const Frame& f = b.frames[i];
    s << "    {\"file\": \"" << f.file << "\", \"columns\": " << f.columns
      << ", \"rows\": " << f.rows << ", \"active\": " << (f.active ? "true" : "false")
      << ", \"model\": \"" << f.model << "\"";
    if (f.interior)
      s << ",\n     \"interior\": {\"focal_length\": " << f.focal
        << ", \"principal_point\": [0, 0], \"pixel_size\": " << f.pixel << "}";
    if (f.exterior)
      s << ",\n     \"exterior\": {\"centre\": [" << f.x << ", " << f.y << ", " << f.z
        << "], \"angles\": [" << f.omega << ", " << f.phi << ", " << f.kappa << "]}";
    s << "}" << (i + 1 < b.frames.size() ? "," : "") << "\n";
  }
  s << "  ]\n}\n";
  return s.str();
}

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string writeBlock(const sctest::TempDir& dir, const Block& b,
                              const std::string& name = "block.json") {
  std::string path = dir.file(name);
  writeText(path, json(b));
  return path;
}

inline sctest::BlockData readBlock(const std::string& path) {
  sctest::BlockData b(ypho_BlockDataCreate());
  b->readFlag = 1;
  std::u16string name = sctest::wide(path);
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ypho_BlockDataRead(b.get(), name.c_str(), &err), 0) << sctest::chain(err);
  yerr_DeleteErrorReport(err);
  return b;
}

// A north-up f32 GeoTIFF of constant height z over [x0, x1] x [y0, y1]
// (pixel edges) in the CRS (may be empty).
inline void writeFlatDem(const std::string& path, double x0, double y0, double x1, double y1,
                         double cell, double z, const std::string& crs = "EPSG:32632") {
  GDALAllRegister();
  int nx = static_cast<int>((x1 - x0) / cell + 0.5), ny = static_cast<int>((y1 - y0) / cell + 0.5);
  GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("GTiff");
  std::unique_ptr<GDALDataset> ds(drv->Create(path.c_str(), nx, ny, 1, GDT_Float32, nullptr));
  ASSERT_TRUE(ds);
  double gt[6] = {x0, cell, 0.0, y1, 0.0, -cell};
  ds->SetGeoTransform(gt);
  if (!crs.empty()) {
    OGRSpatialReference srs;
    srs.SetFromUserInput(crs.c_str());
    ds->SetSpatialRef(&srs);
  }
  std::vector<float> row(static_cast<size_t>(nx), static_cast<float>(z));
  for (int r = 0; r < ny; ++r)
    ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, r, nx, 1, row.data(), nx, 1, GDT_Float32,
                                             0, 0, nullptr),
              CE_None);
}

// "x y z" lines of a grid of points on the plane z = z0 + gx x' + gy y'
// (x', y' relative to the grid's lower-left point).
inline void writePointModel(const std::string& path, double x0, double y0, double x1, double y1,
                            double step, double z0, double gx = 0.0, double gy = 0.0) {
  std::ostringstream s;
  s.precision(17);
  s << "# x y z\n";
  for (double y = y0; y <= y1 + 1e-9; y += step)
    for (double x = x0; x <= x1 + 1e-9; x += step)
      s << x << " " << y << " " << z0 + gx * (x - x0) + gy * (y - y0) << "\n";
  writeText(path, s.str());
}

// Points terrain conversion at the terrain library built in the tree.
inline std::string vistraHome() { return sctest::binaryDir() + "/vistra-home"; }
inline void useTerrainLibrary() { setenv("VISTRA_HOME", vistraHome().c_str(), 1); }

// Files in a folder whose names start with the prefix.
inline std::vector<std::string> filesStartingWith(const std::string& folder,
                                                  const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
  return out;
}

// Sets TMPDIR for the scope (temporary DEMs go there).
using sctest::TmpDirScope;

}  // namespace sctest::blockfx

#endif
