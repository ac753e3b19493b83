// Demo step: the active area of a generated UTM image whose valid pixels form
// a rotated rectangle inside a collar of nodata.  The outline is traced and
// the extreme data corners are searched; the corners are written into the
// image as its corner object and read back, natively and in geographic
// coordinates.
#include <string>

#include "demo.hpp"
#include "scenegen.hpp"
#include "yimg.h"
#include "ymos_active_area.h"
#include "ymos_corners.h"
#include "ytxt.hpp"

namespace {

// Prints one line for each report in the cause chain, outermost first. A null report prints
// nothing, so the step can call this without a test at its end. The chain stays the caller's, who
// deletes it afterwards.
void sayReport(const Yerr_ErrorReport* err) {
  for (const Yerr_ErrorReport* r = err; r; r = r->cause)
    demo::say("report: %s: %s", sc::ytxt::toUtf8(r->origin).c_str(),
              sc::ytxt::toUtf8(r->message).c_str());
}

// In the matrix the first index picks the coordinate (0 for x, 1 for y) and the second the corner.
// The names run clockwise from the upper left, unlike the corner search further down, which lists
// its points counter-clockwise. The format must take a string and then two doubles.
void sayCorners(const char* what, const Ygda_BaseData* m, const char* format) {
  static const char* const kNames[4] = {"UL", "UR", "LR", "LL"};
  std::string line = what;
  char buf[96];
  for (int32_t k = 0; k < 4; ++k) {
    std::snprintf(buf, sizeof buf, format, kNames[k], ygda_BaseDataGetElement(m, 0, k),
                  ygda_BaseDataGetElement(m, 1, k));
    line += buf;
  }
  demo::say("%s", line.c_str());
}

demo::Step step(48, "Active area of an image with a rotated nodata collar", [](demo::Context& c) {
  scenegen::SceneSpec spec;
  spec.seed = 7;
  spec.tileColumns = 240;
  spec.tileRows = 180;
  spec.tilesX = 1;
  spec.tilesY = 1;
  spec.bands = 1;
  spec.collarDegrees = 18.0;
  spec.tiled = false;
  spec.dem = false;
  // 240 x 180 pixels of 20 m make 4800 m x 3600 m, or 17.28 km2, a yardstick for the areas printed
  // below.
  spec.pixelSize = 20.0;
  spec.folder = c.outDir;
  spec.prefix = "active_area";
  scenegen::Scene scene;
  std::string error;
  // The test for an empty scene protects the access to the first tile below.
  if (!scenegen::generate(spec, scene, error) || scene.tiles.empty()) {
    demo::say("cannot generate the image: %s", error.c_str());
    return false;
  }
  const scenegen::TileInfo& tile = scene.tiles[0];
  const std::u16string image = sc::ytxt::fromUtf8(tile.path);
  // The angle comes back in radians although the spec takes degrees: 18 degrees is about 0.314.
  demo::say("%s: %d x %d pixels in %s, valid area turned by %.1f degrees, nodata %g",
            tile.path.c_str(), tile.columns, tile.rows, tile.projection.c_str(),
            tile.collarAngle * 180.0 / 3.141592653589793, scene.nodata);

  const double background[2] = {scene.nodata, scene.nodata};
  Yerr_ErrorReport* err = nullptr;
  // The fourth argument is the only difference between the two boundary calls: 1 traces the
  // outline, 0 searches for the corners. A null result means failure, with the reason in err.
  Ymos_Region* traced = ymos_ImageMapBoundary(image.c_str(), 0, background, 1, 0, 0, nullptr, &err);
  if (!traced) {
    sayReport(err);
    yerr_DeleteErrorReport(err);
    return false;
  }
  // A reference into the region, so it must not be used once the region is freed.
  const Ymos_Polygon& p = traced->polygons[0];
  demo::say(
      "traced outline: %d points, perimeter %.0f m, area %.3f km2, box (%.0f, %.0f) - "
      "(%.0f, %.0f)",
      traced->npoints, p.perimeter, p.area / 1e6, traced->bbox->xmin, traced->bbox->ymin,
      traced->bbox->xmax, traced->bbox->ymax);
  // Prints six points at most; an outline of 10 is followed by "4 more points".
  for (int32_t i = 0; i < traced->npoints && i < 6; ++i)
    demo::say("  point %d: (%.1f, %.1f)", i, traced->points[i].x, traced->points[i].y);
  if (traced->npoints > 6) demo::say("  ... %d more points", traced->npoints - 6);
  ymos_RegionFree(traced);

  Ymos_Region* corners =
      ymos_ImageMapBoundary(image.c_str(), 0, background, 0, 0, 0, nullptr, &err);
  if (!corners) {
    sayReport(err);
    yerr_DeleteErrorReport(err);
    return false;
  }
  demo::say("corner search (upper-left, lower-left, lower-right, upper-right): area %.3f km2",
            corners->polygons[0].area / 1e6);
  for (int32_t i = 0; i < corners->npoints; ++i)
    demo::say("  corner %d: (%.1f, %.1f)", i, corners->points[i].x, corners->points[i].y);
  ymos_RegionFree(corners);

  // The corner object of the data area, stored in the GeoTIFF.
  ymos_WriteCornersToImage(image.c_str(), 1, &err);
  // The write is judged by its report alone, so err has to be null when the call is made.
  if (err) {
    sayReport(err);
    yerr_DeleteErrorReport(err);
    return false;
  }
  // Without a map information and a projection the corners come back in the image's own
  // coordinates.
  Ygda_BaseData* native = ymos_ReadCornersFromImage(image.c_str(), nullptr, nullptr, &err);
  Yprj_ProParameters* geo = yprj_ProParametersCreateFromDefinition(u"EPSG:4326", nullptr);
  Yprj_MapInfo* degrees = yprj_MapInfoCreate();
  if (degrees) degrees->units = yprj_CharStrCreate(u"degrees");
  // A second report keeps the two reads apart, so that both can be printed and freed below.
  Yerr_ErrorReport* err2 = nullptr;
  Ygda_BaseData* lonLat =
      native ? ymos_ReadCornersFromImage(image.c_str(), degrees, geo, &err2) : nullptr;
  // There is no early return from here on: success and failure share the cleanup, where some of
  // the pointers may be null.
  const bool ok = native && lonLat;
  if (native) sayCorners("corner object, native:", native, " %s (%.1f, %.1f)");
  if (lonLat) sayCorners("corner object, WGS 84:", lonLat, " %s (%.5f, %.5f)");
  sayReport(err);
  sayReport(err2);
  yerr_DeleteErrorReport(err);
  yerr_DeleteErrorReport(err2);
  ygda_BaseDataDelete(native);
  ygda_BaseDataDelete(lonLat);
  yprj_MapInfoFree(degrees);
  yprj_ProParametersFree(geo);
  return ok;
});

}  // namespace
