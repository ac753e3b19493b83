// Demo step: one generated UTM image carried into geographic coordinates by a
// fitted polynomial pair; its footprint is carried and densified, and its
// corners are checked against PROJ.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "demo.hpp"
#include "sc_mosaic_owners.hpp"
#include "scenegen.hpp"
#include "yimg.h"
#include "ymos_polyline.h"
#include "ymos_reprojection.h"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

demo::Step step(50, "Reprojection of an image footprint", [](demo::Context& c) {
  // A 1000 x 800 image of 30 m pixels in UTM zone 32, near its eastern edge.
  const int cols = 1000, rows = 800;
  const double ulx = 690000.0, uly = 5170000.0, px = 30.0;
  std::string path = c.outDir + "/reprojection_utm32.tif";
  std::string error;
  std::array<double, 6> gt{ulx, px, 0.0, uly, 0.0, -px};
  if (!scenegen::writeImage(
          path, cols, rows, 1, scenegen::PixelType::U8, gt, 32632,
          [](int, int col, int row) { return (col / 10 + row / 10) % 2 ? 200.0 : 50.0; },
          std::nullopt, error)) {
    demo::say("cannot write the image: %s", error.c_str());
    return false;
  }
  demo::say("wrote %s: %d x %d pixels of %.0f m in UTM 32N, a checkerboard", path.c_str(), cols,
            rows, px);
  Yint_InitData* init = yint_GetInit();
  std::u16string name = sc::ytxt::fromUtf8(path);
  Yerr_ErrorReport* err = nullptr;
  Ystr_StringList* names = yimg_LayerGetNames(name.c_str(), init, &err);
  Yimg_Layer* layer = names ? yimg_LayerOpen(names->strings[0], init, &err, 0) : nullptr;
  ystr_StringListDelete(names);
  Yprj_ProParameters* geo = yprj_ProParametersCreateFromDefinition(u"EPSG:4326", nullptr);
  Yprj_Projection* target = geo ? yprj_ProjectionInit(geo, init, nullptr) : nullptr;
  yprj_ProParametersFree(geo);
  if (!layer || !target) {
    demo::say("cannot open the image or the geographic projection");
    yerr_DeleteErrorReport(err);
    yimg_LayerClose(layer, nullptr);
    yprj_ProjectionFree(target);
    return false;
  }

  // Target map -> pixels (element 0) and back (element 1), fitted on a 10 x 10
  // grid to 0.01 pixels.
  const double tolerance = 0.01;
  double rms = 0.0;
  Ymos_PolyPair* pair =
      ymos_LayerReprojection(layer, u"degrees", target, 10, 10, tolerance, &rms, 1, init, &err);
  yimg_LayerClose(layer, nullptr);
  yprj_ProjectionFree(target);
  if (!pair) {
    for (const Yerr_ErrorReport* r = err; r; r = r->cause)
      demo::say("report: %s: %s", sc::ytxt::toUtf8(r->origin).c_str(),
                sc::ytxt::toUtf8(r->message).c_str());
    yerr_DeleteErrorReport(err);
    return false;
  }
  demo::say("UTM 32N -> geographic: polynomial order %d, RMS %.2e pixels (tolerance %.2g)",
            pair[0]->order, rms, tolerance);

  // The footprint: the ring of the corner pixel centres, in pixels.
  Yfga_CoordBlock* block = yfga_CoordBlockPtrCreate(1, nullptr);
  block->matrices[0] = ygda_BaseDataCreate(2, 4, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  const double ring[4][2] = {{0, 0}, {0, rows - 1.0}, {cols - 1.0, rows - 1.0}, {cols - 1.0, 0}};
  for (int i = 0; i < 4; ++i) {
    ygda_BaseDataSetElement(block->matrices[0], 0, i, ring[i][0]);
    ygda_BaseDataSetElement(block->matrices[0], 1, i, ring[i][1]);
  }
  Ymos_Region* footprint = ymos_SingleCoordBlockToRegion(block, nullptr, nullptr);
  yfga_CoordBlockDelete(block, nullptr);
  // Carried with densification to a hundredth of a pixel, in degrees.
  const double degTolerance = tolerance * px / 111000.0;
  Ymos_Region* carried =
      footprint ? ymos_PolyTransRegion(pair[1], footprint, degTolerance, 1, &err) : nullptr;
  sc::own::freePolyPair(pair);
  if (!carried) {
    demo::say("cannot carry the footprint: %s",
              err ? sc::ytxt::toUtf8(err->message).c_str() : "no region");
    yerr_DeleteErrorReport(err);
    ymos_RegionFree(footprint);
    return false;
  }
  demo::say("footprint: %d points in pixels, %d after densification", footprint->npoints,
            carried->npoints);

  // The corners against PROJ, and the box.
  double worst = 0.0;
  for (int i = 0; i < 4; ++i) {
    double x = ulx + px * (ring[i][0] + 0.5), y = uly - px * (ring[i][1] + 0.5);
    if (!scenegen::project("EPSG:32632", "EPSG:4326", &x, &y, 1, error)) return false;
    // The carried point nearest to this corner.
    const Ymos_Point* best = nullptr;
    double bestD = 1e300;  // in degrees, to pick the nearest
    for (int32_t k = 0; k < carried->npoints; ++k) {
      double d = std::hypot(carried->points[k].x - x, carried->points[k].y - y);
      if (d < bestD) bestD = d, best = &carried->points[k];
    }
    // Metres on the ground, from degrees at this latitude.
    double metres = std::hypot((best->x - x) * 111320.0 * std::cos(y * 3.14159265358979 / 180.0),
                               (best->y - y) * 110574.0);
    worst = std::max(worst, metres);
    demo::say("corner (%4.0f, %4.0f): lon %.7f lat %.7f  (PROJ: %.7f %.7f, %.3f m apart)",
              ring[i][0], ring[i][1], best->x, best->y, x, y, metres);
  }
  demo::say("box: lon %.6f .. %.6f, lat %.6f .. %.6f", carried->bbox->xmin, carried->bbox->xmax,
            carried->bbox->ymin, carried->bbox->ymax);
  bool ok = worst < 5.0 * tolerance * px;
  ymos_RegionFree(footprint);
  ymos_RegionFree(carried);
  return ok;
});

}  // namespace
