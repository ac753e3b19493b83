// The projection objects behind yprj_, for the raster and transform sources.
#ifndef SC_PROJECTION_HPP
#define SC_PROJECTION_HPP

#include <memory>
#include <string>

#include <ogr_spatialref.h>

#include "yprj.h"

struct Yprj_Projection {
  OGRSpatialReference srs;           // axis order: longitude (easting) first
  Yprj_ProParameters* pp = nullptr;  // owned
  ~Yprj_Projection();
};

struct Yprj_ProjectionPair {
  OGRSpatialReference from;
  OGRSpatialReference to;
  Yprj_ProParameters* fromPP = nullptr;  // owned
  Yprj_ProParameters* toPP = nullptr;    // owned
  std::unique_ptr<OGRCoordinateTransformation> ct;
  ~Yprj_ProjectionPair();
};

namespace sc::prj {

// Reads a projection definition (WKT, PROJJSON, a PROJ string, "EPSG:n" and
// the other forms of its own that GDAL reads) into srs.  Definitions come
// from the files the library reads (block files, stored transforms and
// parameters), so a definition is never taken as the name of a file to open
// or of a network address to fetch.
OGRErr readDefinition(OGRSpatialReference& srs, const std::string& definition);

// The spatial reference of projection parameters (from the definition, else
// from the classic fields); false with the reason.
bool srsFromParameters(const Yprj_ProParameters* pp, OGRSpatialReference& srs, std::string& why);
// New parameters describing srs (definition and classic fields), or null.
Yprj_ProParameters* parametersFromSrs(const OGRSpatialReference& srs);
// The factor to metres (linear) or radians (angular) of the CRS's own unit.
struct NativeUnit {
  double factor = 1.0;
  bool angular = false;
};
NativeUnit nativeUnit(const OGRSpatialReference& srs);
// The units name the library uses for the CRS's own unit.
const char16_t* unitsName(const OGRSpatialReference& srs);

// A unit by name: false for an unknown name; "other" gives identity = true.
struct Unit {
  double factor = 1.0;
  bool angular = false;
  bool identity = false;
};
bool unitByName(const Ytxt_Text* name, Unit& unit);

// Scale that takes values in `units` into the CRS's own unit; false with the
// reason when they do not match (angular against linear, unknown name).
bool scaleToNative(const Ytxt_Text* units, const OGRSpatialReference& srs, double& scale,
                   std::string& why);

// Sets the traditional GIS axis order (x = longitude / easting).
void gisOrder(OGRSpatialReference& srs);

}  // namespace sc::prj

#endif
