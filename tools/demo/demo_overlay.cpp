// Demo step: the overlap polygons of four overlapping image footprints, built
// as the mosaic engine builds them (each footprint united with the outline of
// all earlier ones), also written into a GeoPackage.
#include <cmath>
#include <string>
#include <vector>

#include "demo.hpp"
#include "demo_footprints.hpp"
#include "vector_file.hpp"
#include "yfga.h"
#include "ygda.h"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymos_polyline.h"
#include "ystr.h"
#include "ytxt.hpp"

namespace {

using demo::footprint;
using demo::joined;

demo::Step step(40, "Overlap polygons of four overlapping footprints", [](demo::Context& c) {
  struct Spec {
    const char* name;
    double cx, cy, angle;
  };
  // Four scenes of 6 x 4 km in a 2 x 2 block, a little turned, in metres of
  // UTM zone 32 north.
  const Spec specs[4] = {{"scene_nw.tif", 503000, 4105000, 2.0},
                         {"scene_ne.tif", 508200, 4105300, -1.5},
                         {"scene_sw.tif", 503300, 4101600, 1.0},
                         {"scene_se.tif", 508500, 4101900, -2.5}};
  // The order of this list matters: later on each footprint is united with the ones placed before
  // it.
  std::vector<Ymos_Region*> fps;
  for (const Spec& s : specs) fps.push_back(footprint(s.name, s.cx, s.cy, 6000, 4000, s.angle));
  for (Ymos_Region* f : fps)
    if (!f) {
      // A single missing footprint ends the step. The list still holds the others, so the whole
      // list is passed to the free function, null entries included.
      for (Ymos_Region* g : fps) ymos_RegionFree(g);
      return false;
    }

  std::vector<demo::Feature> footprints, overlaps, pairwise, outer;
  for (Ymos_Region* f : fps) footprints.push_back(demo::polygonFeature(f->polygons[0]));
  bool ok = true;
  Ymos_Region* previous = nullptr;  // the union of the image before
  for (size_t i = 1; i < fps.size() && ok; ++i) {
    // In the first round there is no union yet, so fps[0] itself is the earlier part and outline
    // stays null. From i = 2 on, the last union is reduced to its outer outline first, so its
    // inner overlap pieces do not take part again. Keeping fps[0] out of outline lets outline be
    // freed below without touching a footprint.
    Ymos_Region* outline = i == 1 ? nullptr : ymos_DeriveExternalRegion(previous, nullptr);
    const Ymos_Region* earlier = i == 1 ? fps[0] : outline;
    Ymos_Region* u = earlier ? ymos_PolyUnion(fps[i], earlier, 0.0, nullptr) : nullptr;
    // Both can go only now, because earlier may point to outline while the union is computed.
    // Storing u at once keeps a single union alive, and the free at the end covers it after a
    // break too.
    ymos_RegionFree(outline);
    ymos_RegionFree(previous);
    previous = u;
    if (!u) {
      ok = false;
      break;
    }
    demo::say("%s united with the outline of the images before it: %d polygons", specs[i].name,
              u->npolygons);
    const std::u16string self = sc::ytxt::fromUtf8(specs[i].name);
    for (int32_t p = 0; p < u->npolygons; ++p) {
      const Ymos_Polygon& poly = u->polygons[p];
      // A piece is an overlap of this round only if it names at least two images and the new one
      // is among them. Pieces that name earlier images alone are passed over.
      if (!poly.names || poly.names->count < 2 || ystr_StringListFind(poly.names, self.c_str()) < 0)
        continue;
      demo::say("  overlap polygon %d: %.0f m2, images {%s}", poly.id, poly.area,
                joined(poly.names).c_str());
      overlaps.push_back(demo::polygonFeature(poly));
    }
  }
  // Pairwise overlaps, from the intersection of two footprints.
  for (size_t i = 0; i < fps.size() && ok; ++i)
    for (size_t j = i + 1; j < fps.size(); ++j) {
      // With j starting at i + 1 four footprints give six pairs, and none is met twice. A null
      // result adds no piece and leaves ok as it is.
      Ymos_Region* x = ymos_PolyIntersect(fps[j], fps[i], 0.0, nullptr);
      for (int32_t p = 0; x && p < x->npolygons; ++p) {
        demo::say("pairwise overlap: %.0f m2, images {%s}", x->polygons[p].area,
                  joined(x->polygons[p].names).c_str());
        pairwise.push_back(demo::polygonFeature(x->polygons[p]));
      }
      ymos_RegionFree(x);
    }
  if (ok) {
    Ymos_Region* all = ymos_DeriveExternalRegion(previous, nullptr);
    // The four scenes must join into one connected block; two or more outlines fail the step,
    // though they are still reported and collected.
    ok = all && all->npolygons == 1;
    if (all) {
      demo::say("outline of all four: %d polygon(s), %.0f m2, images {%s}", all->npolygons,
                all->polygons[0].area, joined(all->names).c_str());
      for (int32_t p = 0; p < all->npolygons; ++p)
        outer.push_back(demo::polygonFeature(all->polygons[p]));
    }
    ymos_RegionFree(all);
  }
  if (ok) {
    demo::VectorFile file(c.outDir + "/overlaps.gpkg", 32632);
    file.addLayer("footprints", false, footprints);
    file.addLayer("overlaps", false, overlaps);
    file.addLayer("pairwise_overlaps", false, pairwise);
    file.addLayer("outline", false, outer);
    // The result of the close decides whether the file counts as written, so the message with the
    // layer sizes waits for it.
    ok = file.close();
    if (ok)
      demo::say(
          "wrote %s (UTM 32N): layers footprints (%zu), overlaps (%zu), pairwise_overlaps (%zu), "
          "outline (%zu)",
          file.path().c_str(), footprints.size(), overlaps.size(), pairwise.size(), outer.size());
    else
      demo::say("%s", file.error().c_str());
  }
  ymos_RegionFree(previous);
  for (Ymos_Region* f : fps) ymos_RegionFree(f);
  return ok;
});

}  // namespace
