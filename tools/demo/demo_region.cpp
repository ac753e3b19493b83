// Demo step: two image footprints given as coordinate blocks become one
// arc-node region, printed in the region dump format.
#include <cstdio>

#include "demo.hpp"
#include "yerr.hpp"
#include "yfga.h"
#include "ymos_polyline.h"
#include "ymos_region.h"
#include "ystr.h"
#include "ytxt.hpp"

namespace {

// A block of one ring (each point once).
Yfga_CoordBlock* ringBlock(const double (*xy)[2], int32_t n) {
  Yfga_CoordBlock* block = yfga_CoordBlockPtrCreate(1, nullptr);
  if (!block) return nullptr;
  // Two rows by n columns: row 0 holds x, row 1 holds y, and column i is point i of the ring.
  block->matrices[0] = ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  if (!block->matrices[0]) {
    yfga_CoordBlockDelete(block, nullptr);
    return nullptr;
  }
  for (int32_t i = 0; i < n; ++i) {
    ygda_BaseDataSetElement(block->matrices[0], 0, i, xy[i][0]);
    ygda_BaseDataSetElement(block->matrices[0], 1, i, xy[i][1]);
  }
  return block;
}

// Turns one ring into a region labelled with its image name. The report chain is printed and
// deleted here, as are the block and the name list, so the caller gets only the region, which it
// must free and which is null if the conversion failed.
Ymos_Region* footprint(const double (*xy)[2], int32_t n, const Ytxt_Text* image) {
  Yfga_CoordBlock* block = ringBlock(xy, n);
  Ystr_StringList* names = ystr_StringListCreate(0);
  ystr_StringListAppend(names, image);
  Yerr_ErrorReport* err = nullptr;
  Ymos_Region* region = ymos_SingleCoordBlockToRegion(block, names, &err);
  for (const Yerr_ErrorReport* r = err; r; r = r->cause)
    demo::say("report: %s: %s", sc::ytxt::toUtf8(r->origin).c_str(),
              sc::ytxt::toUtf8(r->message).c_str());
  yerr_DeleteErrorReport(err);
  ystr_StringListDelete(names);
  yfga_CoordBlockDelete(block, nullptr);
  return region;
}

demo::Step step(20, "Arc-node region from two coordinate blocks", [](demo::Context&) {
  // A north-up footprint (clockwise as digitised) and a tilted one east of it,
  // in map units.
  const double west[][2] = {
      {500000, 4200000}, {500000, 4201000}, {501000, 4201000}, {501000, 4200000}};
  const double east[][2] = {
      {502000, 4200100}, {503000, 4200000}, {503100, 4201000}, {502100, 4201100}};
  // The two rings wind in opposite directions. Their plane areas are 1000 x 1000 = 1000000 and,
  // from the sides (1000, -100) and (100, 1000), 1010000, to compare with the printed ones.
  Ymos_Region* a = footprint(west, 4, u"west.img");
  Ymos_Region* b = footprint(east, 4, u"east.img");
  Yerr_ErrorReport* err = nullptr;
  Ymos_Region* both = ymos_RegionMerge(a, b, &err);
  // A report counts as a failure even when a merged region came back.
  bool ok = a && b && both && !err;
  if (both) {
    demo::say("%d points, %d arcs, %d polygons; areas %.1f and %.1f (direction codes %d and %d)",
              both->npoints, both->narcs, both->npolygons, both->polygons[0].area,
              both->polygons[1].area, both->polygons[0].dirs[0], both->polygons[1].dirs[0]);
    demo::say("the region as ymos_PrintRegion prints it:");
    // Pushes out the lines written so far, so that they stand before the dump.
    std::fflush(stdout);
    ymos_PrintRegion(both, &err);
    ok = ok && !err;
  }
  yerr_DeleteErrorReport(err);
  ymos_RegionFree(both);
  ymos_RegionFree(a);
  ymos_RegionFree(b);
  return ok;
});

}  // namespace
