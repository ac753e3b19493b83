// Demo step: the centre line of the overlap of two neighbouring image
// footprints (the geometric cutline between them) with its side names, and
// the band around it in which feathering would blend the two images, also
// written into a GeoPackage.
#include <cmath>
#include <string>
#include <vector>

#include "demo.hpp"
#include "demo_footprints.hpp"
#include "vector_file.hpp"
#include "yfga.h"
#include "ygda.h"
#include "ymos_buffer.h"
#include "ymos_centre_line.h"
#include "ymos_overlay.h"
#include "ymos_polyline.h"
#include "ystr.h"
#include "ytxt.hpp"

namespace {

using demo::footprint;
using demo::joined;
using demo::listOf;

// Each stage runs only while one flag, ok, holds. A failure therefore skips the rest and still
// reaches the frees at the end, and the flag becomes the step's result.
demo::Step step(45, "Centre line of the overlap of two footprints", [](demo::Context& c) {
  // Two scenes of 6 x 4 km side by side, overlapping by about a third, each
  // a little turned (metres of UTM zone 32 north).
  Ymos_Region* west = footprint("scene_w.tif", 503000, 4105000, 6000, 4000, 3.0);
  // The two scenes are placed 4000 m apart and each is 6000 m wide, so about 2000 m is common to
  // both before the small turns.
  Ymos_Region* east = footprint("scene_e.tif", 507000, 4105400, 6000, 4000, -2.0);
  Ystr_StringList* westNames = listOf("scene_w.tif");
  Ystr_StringList* eastNames = listOf("scene_e.tif");
  Ymos_Region* both = west && east ? ymos_PolyUnion(east, west, 0.0, nullptr) : nullptr;
  bool ok = both && westNames && eastNames;
  std::vector<demo::Feature> footprints, overlaps, centreLines, bands;
  if (ok)
    for (const Ymos_Region* r : {west, east})
      footprints.push_back(demo::polygonFeature(r->polygons[0]));

  // Points into the union and owns nothing, so the union must stay alive until the centre lines
  // have been derived.
  const Ymos_Polygon* overlap = nullptr;
  // The overlap is recognised by its name list: a piece carrying two image names is covered by
  // both scenes. If several pieces qualify, the last one is kept.
  for (int32_t p = 0; ok && p < both->npolygons; ++p)
    if (both->polygons[p].names && both->polygons[p].names->count == 2)
      overlap = &both->polygons[p];
  // Footprints that don't meet leave no piece with two names, and the step then fails here.
  ok = ok && overlap;
  Ymos_PolylinePtr* lines = nullptr;
  if (ok) {
    demo::say("overlap polygon %d: %.0f m2, perimeter %.0f m, images {%s}", overlap->id,
              overlap->area, overlap->perimeter, joined(overlap->names).c_str());
    overlaps.push_back(demo::polygonFeature(*overlap));
    Yerr_ErrorReport* err = nullptr;
    lines = ymos_DerivePolygonCenterlines(both, overlap, westNames, eastNames, &err);
    // The report is dropped unread, since success is judged by the returned lines alone; an empty
    // list counts as failure too.
    yerr_DeleteErrorReport(err);
    ok = lines && lines->count > 0;
  }
  for (int32_t k = 0; ok && k < lines->count; ++k) {
    const Ymos_Polyline& l = lines->data[k];
    demo::say("centre line %d: %d points, left {%s}, right {%s}", k, l.npoints,
              joined(l.leftNames).c_str(), joined(l.rightNames).c_str());
    centreLines.push_back(demo::lineFeature(l));
    for (int32_t q = 0; q < l.npoints; ++q)
      demo::say("  (%.1f, %.1f)", l.points[q].x, l.points[q].y);

    // The feathering band: 150 m either side of the line.
    Yerr_ErrorReport* err = nullptr;
    // A band can come back together with a report, which is then printed as a warning. Only a null
    // band fails the step.
    Ymos_Region* band = ymos_LineBuffer(&l, 150.0, 0.0, &err);
    if (band) {
      demo::say("  band of 150 m: %d polygon(s), %.0f m2, images {%s}%s", band->npolygons,
                band->npolygons ? band->polygons[0].area : 0.0, joined(band->names).c_str(),
                err ? " (with a warning)" : "");
      for (int32_t p = 0; p < band->npolygons; ++p) {
        bands.push_back(demo::polygonFeature(band->polygons[p]));
        // A polygon without image names of its own takes those of the whole band, so that its
        // record in the layer isn't left blank.
        if (bands.back().images.empty()) bands.back().images = joined(band->names);
      }
    } else {
      demo::say("  band of 150 m: none");
      ok = false;
    }
    yerr_DeleteErrorReport(err);
    ymos_RegionFree(band);
  }
  if (ok) {
    // 32632 is the EPSG code of UTM zone 32 north, the system the footprint coordinates are given
    // in.
    demo::VectorFile file(c.outDir + "/centre_line.gpkg", 32632);
    file.addLayer("footprints", false, footprints);
    file.addLayer("overlap", false, overlaps);
    file.addLayer("centre_lines", true, centreLines);
    file.addLayer("bands", false, bands);
    ok = file.close();
    if (ok)
      demo::say(
          "wrote %s (UTM 32N): layers footprints (%zu), overlap (%zu), centre_lines (%zu), "
          "bands (%zu)",
          file.path().c_str(), footprints.size(), overlaps.size(), centreLines.size(),
          bands.size());
    else
      demo::say("%s", file.error().c_str());
  }
  ymos_PolylinePtrFree(lines);
  ymos_RegionFree(both);
  ymos_RegionFree(west);
  ymos_RegionFree(east);
  ystr_StringListDelete(westNames);
  ystr_StringListDelete(eastNames);
  return ok;
});

}  // namespace
