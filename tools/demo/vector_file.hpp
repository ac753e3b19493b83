// GeoPackage files of the demo's overlap polygons, centre lines and bands,
// written through GDAL's vector interface, so that a user can open them in a
// GIS beside the GeoTIFFs.
#ifndef DEMO_VECTOR_FILE_HPP
#define DEMO_VECTOR_FILE_HPP

#include <string>
#include <vector>

#include "ymos_polyline.h"
#include "ymos_region.h"

namespace demo {

// One feature: a polygon (its rings, the outer one first) or a line (one
// part), with the names of its images.
struct Feature {
  std::vector<std::vector<Ymos_Point>> parts;
  std::string images;       // the images the polygon lies in, comma separated
  std::string left, right;  // a line's images on its left and right
  double measure = 0.0;     // a polygon's area (m2) or a line's length (m)
};

// A polygon of a region as a feature; no parts when its rings cannot be had.
Feature polygonFeature(const Ymos_Polygon& polygon);
// A polyline as a feature.
Feature lineFeature(const Ymos_Polyline& line);

// A new GeoPackage (an older file of that name is replaced) whose layers are
// in the CRS of the EPSG code.  A failure is kept in error() and makes every
// later call do nothing.
class VectorFile {
 public:
  VectorFile(const std::string& path, int epsg);
  ~VectorFile();
  VectorFile(const VectorFile&) = delete;
  VectorFile& operator=(const VectorFile&) = delete;

  // Adds a layer of polygons (fields images, area_m2) or of lines (fields
  // left_images, right_images, length_m).
  void addLayer(const char* name, bool lines, const std::vector<Feature>& features);
  // Closes the file; false with error() when anything failed.
  bool close();
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  bool fail(const std::string& what);
  std::string path_;
  std::string error_;
  void* dataset_ = nullptr;  // GDALDatasetH
  void* srs_ = nullptr;      // OGRSpatialReferenceH
};

}  // namespace demo

#endif
