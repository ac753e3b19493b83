// Demo step: a synthetic scene of three overlapping tiles, each in its own
// projection (UTM 32, geographic, UTM 33), opened through the raster layer
// services; the footprint corners of every tile in its own projection and in
// the output projection (UTM 32), the output grid that covers them all, one
// block of each tile read through its reprojection into that grid, and the
// grid filled with every tile so read.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "demo.hpp"
#include "scenegen.hpp"
#include "yimg.h"
#include "yprj.h"
#include "ytxt.hpp"
#include "yxfr.h"

namespace {

// Works in two passes over the generated tiles. The first opens each tile, carries its outer
// corners into UTM 32 and collects the common box and each tile's x range; a failure there ends
// the step before a grid exists. The box fixes the origin and size of the grid, and the grid's
// layer is then the target of the second pass, in which each tile is read in grid pixels and
// merged into an overlay in memory. The overlay goes to the file in one write at the end, and the
// step succeeds only if the stack also closes without an error.
bool run(demo::Context& c) {
  scenegen::SceneSpec spec;
  spec.folder = c.outDir;
  spec.prefix = "scene";
  spec.seed = 7;
  spec.tileColumns = spec.tileRows = 512;
  spec.tilesX = 3;
  spec.projections = {"utm:32", "geo", "utm:33"};
  spec.collarDegrees = 6;
  spec.dem = false;  // no step here uses a terrain model
  scenegen::Scene scene;
  std::string error;
  if (!scenegen::generate(spec, scene, error)) return demo::say("scene: %s", error.c_str()), false;
  demo::say(
      "scene of %zu tiles of %d x %d pixels, 3 bands, 10 m, seed %llu, written as %s/%s_*.tif",
      scene.tiles.size(), spec.tileColumns, spec.tileRows,
      static_cast<unsigned long long>(spec.seed), c.outDir.c_str(), spec.prefix.c_str());

  Yerr_ErrorReport* err = nullptr;
  Yprj_ProParameters* outPP = yprj_ProParametersCreateFromDefinition(u"EPSG:32632", &err);
  Yprj_Projection* outPrj = outPP ? yprj_ProjectionInit(outPP, yint_GetInit(), &err) : nullptr;
  if (!outPrj) return demo::say("output projection: %s", demo::why(err, "").c_str()), false;
  // The box starts inside out, so the first projected corner replaces all four bounds.
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
  std::vector<std::pair<double, double>> spans;  // each tile's x range in the output
  bool ok = true;
  for (const scenegen::TileInfo& t : scene.tiles) {
    Ystr_StringList* names =
        yimg_LayerGetNames(sc::ytxt::fromUtf8(t.path).c_str(), yint_GetInit(), &err);
    Yimg_Layer* layer =
        names ? yimg_LayerOpen(names->strings[0], yint_GetInit(), &err, YIMG_OPT_READ, 0) : nullptr;
    ystr_StringListDelete(names);
    Yprj_MapInfo* mi = layer ? yimg_LayerMapInfoGet(layer, &err) : nullptr;
    Yprj_Projection* prj = mi ? yimg_LayerMapProjectionRead(layer, &err) : nullptr;
    // Each call above runs only if the one before it gave a result, so a null prj stands for a
    // failure at any of them. The loop goes on to the next tile so that every bad tile is
    // reported; ok ends the step after the loop.
    if (!prj) {
      demo::say("%s: %s", t.path.c_str(), demo::why(err, "").c_str());
      yprj_MapInfoFree(mi);
      yimg_LayerClose(layer, nullptr);
      ok = false;
      continue;
    }
    // pp is not freed here; it is read only while prj is still alive.
    const Yprj_ProParameters* pp = yprj_MapProjectionCSRGet(prj, u"Yprj_ProParameters");
    const std::string zone = pp->proZone ? ", zone " + std::to_string(pp->proZone) : "";
    demo::say("%s: %s%s, units %s", t.path.substr(t.path.find_last_of('/') + 1).c_str(),
              sc::ytxt::toUtf8(pp->proName).c_str(), zone.c_str(),
              sc::ytxt::toUtf8(mi->units).c_str());
    // The outer corners of the corner pixels: UL, UR, LR, LL.
    const double hx = 0.5 * mi->pixelSize.width, hy = 0.5 * mi->pixelSize.height;
    Yprj_Points* own = yprj_PointsCreate(4);
    // The map info holds pixel centres and map y grows upwards, so the outer corner lies half a
    // pixel left of and above the upper left centre. With 10 m pixels, a centre at (500005,
    // 5199995) gives the corner (500000, 5200000).
    own->points[0] = {mi->upperLeftCenter.x - hx, mi->upperLeftCenter.y + hy};
    own->points[1] = {mi->lowerRightCenter.x + hx, mi->upperLeftCenter.y + hy};
    own->points[2] = {mi->lowerRightCenter.x + hx, mi->lowerRightCenter.y - hy};
    own->points[3] = {mi->upperLeftCenter.x - hx, mi->lowerRightCenter.y - hy};
    Yprj_Points* out = yprj_PointsCreate(4);
    if (yprj_ProjectWithUnits(own, mi->units, prj, out, u"meters", outPrj, 4, &err) != 0) {
      demo::say("  cannot project the corners: %s", demo::why(err, "").c_str());
      ok = false;
    } else {
      static const char* corner[] = {"UL", "UR", "LR", "LL"};
      // One span is added per projected tile. Since a single failure ends the step before spans is
      // used, spans[i] belongs to scene.tiles[i] by then.
      spans.emplace_back(HUGE_VAL, -HUGE_VAL);
      // Degrees need more decimals than metres: the sixth decimal of a degree of latitude is about
      // 0.11 m on the ground.
      const bool degrees = pp->proType == 0 && pp->proNumber == 0;
      for (int k = 0; k < 4; ++k) {
        demo::say(degrees ? "  %s  own (%.6f, %.6f)  ->  UTM 32 (%.2f, %.2f)"
                          : "  %s  own (%.2f, %.2f)  ->  UTM 32 (%.2f, %.2f)",
                  corner[k], own->points[k].x, own->points[k].y, out->points[k].x,
                  out->points[k].y);
        minX = std::min(minX, out->points[k].x), maxX = std::max(maxX, out->points[k].x);
        spans.back().first = std::min(spans.back().first, out->points[k].x);
        spans.back().second = std::max(spans.back().second, out->points[k].x);
        minY = std::min(minY, out->points[k].y), maxY = std::max(maxY, out->points[k].y);
      }
    }
    yprj_PointsFree(own);
    yprj_PointsFree(out);
    yprj_ProjectionFree(prj);
    yprj_MapInfoFree(mi);
    yimg_LayerClose(layer, nullptr);
  }
  // Past this point every tile has contributed to the box and has a span; the grid size and the
  // block position below depend on both.
  if (!ok) {
    yprj_ProjectionFree(outPrj);
    yprj_ProParametersFree(outPP);
    return false;
  }

  // The output grid of 10 m pixels over every footprint.
  const double px = 10.0;
  // Rounding up keeps the last column and row over the far edges: a width of 15361 m gives 1536.1,
  // hence 1537 columns. The origin is the box corner itself, not a multiple of 10 m.
  const int cols = static_cast<int>(std::ceil((maxX - minX) / px)),
            rows = static_cast<int>(std::ceil((maxY - minY) / px));
  demo::say("output grid in UTM 32: %d x %d pixels of %.0f m from (%.2f, %.2f)", cols, rows, px,
            minX, maxY);
  const std::string outFile = c.outDir + "/scene_output_grid.tif";
  Ystr_StringList* outNames = yimg_LayerNameStackCreate(1);
  ystr_StringListSet(outNames, 0, (sc::ytxt::fromUtf8(outFile) + u"(:Layer_1)").c_str());
  Yimg_LayerStack* grid = yimg_LayerStackCreate(outNames, YIMG_LAYER_ATHEMATIC, YGDA_U8, cols, rows,
                                                yint_GetInit(), &err, 0);
  ystr_StringListDelete(outNames);
  Yprj_MapInfo gmi{};
  // Centres again, so the box corner is moved half a pixel inwards. With minX 500000 and 1537
  // columns, the centres run from 500005 to 515365.
  gmi.upperLeftCenter = {minX + 0.5 * px, maxY - 0.5 * px};
  gmi.lowerRightCenter = {minX + (cols - 0.5) * px, maxY - (rows - 0.5) * px};
  gmi.pixelSize = {px, px};
  // The units field is not const, hence the cast; the literal must be neither changed nor freed,
  // so gmi must not be passed to yprj_MapInfoFree.
  gmi.units = const_cast<Ytxt_Text*>(u"meters");
  // The grid needs its map info and projection before the tile loop, because each tile's transform
  // is built from this layer.
  if (!grid || yimg_MapInfoWrite(grid->layers[0], &gmi, &err) != 0 ||
      yimg_ProParametersWrite(grid->layers[0], outPP, &err) != 0) {
    demo::say("output grid: %s", demo::why(err, "").c_str());
    yimg_LayerStackClose(grid, nullptr);
    yprj_ProjectionFree(outPrj);
    yprj_ProParametersFree(outPP);
    return false;
  }
  // The block of the grid where the first two tiles overlap, read from each
  // tile through its reprojection: how many of its pixels each tile covers.
  // Then the whole grid from each tile, band 1, later tiles over earlier
  // ones: a plain overlay, without seams or tone matching.
  const int bc = static_cast<int>((0.5 * (spans[0].second + spans[1].first) - minX) / px) - 32,
            br = rows / 2 - 32;
  // The column is the midpoint between the first tile's right edge and the second's left edge,
  // less half the block. With minX 500000 and edges at 505200 and 505000, the midpoint is column
  // 510 and the block starts at 478.
  demo::say(
      "the 64 x 64 block at (%d, %d) of the grid, where the first two tiles overlap, read "
      "through each tile's reprojection:",
      bc, br);
  Yimg_PixelRect* block = yimg_PixelRectCreate(64, 64, YGDA_U8, &err);
  // Each buffer is made only if the one before it was, so testing overlay alone covers all three.
  // whole receives one tile at a time, overlay gathers them.
  Yimg_PixelRect* whole = block ? yimg_PixelRectCreate(cols, rows, YGDA_U8, &err) : nullptr;
  Yimg_PixelRect* overlay = whole ? yimg_PixelRectCreate(cols, rows, YGDA_U8, &err) : nullptr;
  if (!overlay) {
    demo::say("output grid: %s", demo::why(err, "").c_str());
    ok = false;
  } else {
    // Rows are cleared one by one through rowStride, which need not equal cols. Zero means not
    // covered in the merge below, so pixels that no tile reaches stay zero.
    for (int r = 0; r < rows; ++r)
      std::fill_n(static_cast<uint8_t*>(overlay->data) + r * overlay->rowStride, cols, 0);
  }
  for (const scenegen::TileInfo& t : scene.tiles) {
    if (!ok) break;
    Ystr_StringList* names =
        yimg_LayerGetNames(sc::ytxt::fromUtf8(t.path).c_str(), yint_GetInit(), &err);
    Yimg_Layer* layer =
        names ? yimg_LayerOpen(names->strings[0], yint_GetInit(), &err, 0) : nullptr;
    ystr_StringListDelete(names);
    Yxfr_XForm* xf =
        layer ? yxfr_XFormCreateReprojFromLayers(layer, grid->layers[0], 2, yint_GetInit(), &err)
              : nullptr;
    // Stays -1 unless the transform, the option change and both reads succeed. A tile that misses
    // the block gives 0, which is a valid count and not a failure.
    int covered = -1;
    // The transform has to be set on the layer before the reads: from then on their windows are
    // given in grid pixels, which is why the same bc, br and the full grid size serve every tile.
    if (xf &&
        yimg_LayerChangeOptions(layer, &err, YIMG_OPT_RESAMPLE, xf, u"Bilinear Interpolation", 0) ==
            0 &&
        yimg_LayerRead(layer, bc, br, 64, 64, block, &err) == 0 &&
        yimg_LayerRead(layer, 0, 0, cols, rows, whole, &err) == 0) {
      covered = 0;
      for (int r = 0; r < 64; ++r)
        for (int k = 0; k < 64; ++k)
          covered += static_cast<const uint8_t*>(block->data)[r * block->rowStride + k] != 0;
      for (int r = 0; r < rows; ++r) {
        const uint8_t* from = static_cast<const uint8_t*>(whole->data) + r * whole->rowStride;
        uint8_t* to = static_cast<uint8_t*>(overlay->data) + r * overlay->rowStride;
        // A zero leaves what earlier tiles put there: over 120, a 0 keeps 120 while a 35 replaces
        // it.
        for (int k = 0; k < cols; ++k)
          if (from[k]) to[k] = from[k];
      }
    }
    if (covered < 0) {
      demo::say("%s: %s", t.path.c_str(), demo::why(err, "").c_str());
      ok = false;
    } else {
      demo::say("  from %s: %d of 4096 pixels covered",
                t.path.substr(t.path.find_last_of('/') + 1).c_str(), covered);
    }
    yxfr_XFormFree(&xf, nullptr);
    yimg_LayerClose(layer, nullptr);
  }
  const double nodata = scene.nodata;
  // Written once, after all tiles are merged; a failed tile leaves the overlay unwritten.
  if (ok && (yimg_LayerWrite(grid->layers[0], 0, 0, cols, rows, overlay, &err) != 0 ||
             yimg_LayerRasterNullValueSet(grid->layers[0], &nodata, &err) != 0)) {
    demo::say("output grid: %s", demo::why(err, "").c_str());
    ok = false;
  }
  yimg_PixelRectDelete(block);
  yimg_PixelRectDelete(whole);
  yimg_PixelRectDelete(overlay);
  // The close reports errors of its own, so its result counts towards the step and comes before
  // the success message.
  if (yimg_LayerStackClose(grid, &err) != 0) {
    demo::say("output grid: %s", demo::why(err, "").c_str());
    ok = false;
  }
  if (ok)
    demo::say(
        "wrote %s: band 1 of the three tiles read through their reprojections into the "
        "grid, later tiles over earlier ones (a plain overlay: no seams, no tone matching)",
        outFile.c_str());
  yprj_ProjectionFree(outPrj);
  yprj_ProParametersFree(outPP);
  return ok;
}

demo::Step step(30, "Synthetic scene: tile footprints in their own and the output projection", run);

}  // namespace
