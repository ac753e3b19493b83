// Demo step: the engine's request and a first mosaic.  A request for four
// generated tiles in one projection gets its straight and rotated output
// grids; every input's footprint is laid, in order, into one GeoTIFF by
// overlay and into another by average through the stack form of the simple
// operations, each input read through its transform into the output grid.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "block_walk.hpp"
#include "demo.hpp"
#include "reprojection_internal.hpp"
#include "request_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "sc_regions.hpp"
#include "scenegen.hpp"
#include "simple_operations_internal.hpp"
#include "ymos_matching.h"
#include "ytxt.hpp"

namespace {

// Side in pixels of the square work blocks. The masks, both pixel stacks and the throughput figure
// use it, so they must change together; one block is 64 x 64 = 4096 pixels.
constexpr int32_t kBlock = 64;

// What the request holds for the step, freed at its end.
struct Run {
  Ymos_MosaicInfoX* request = nullptr;
  // Sized once, before pointers to the elements are taken. Growing it later would leave the
  // pointers in the image list dangling.
  std::vector<Ymos_MosaicImageX> images;
  std::vector<Ymos_MosaicImageX*> imageList;
  // Owns the characters that each image's name field points to, so it must live as long as the
  // request is used.
  std::vector<std::u16string> names;
  std::vector<Ymos_MosaicOutput> outputs;
  std::vector<Ymos_MosaicOutput*> outputList;
  std::vector<std::u16string> outputNames;

  // Runs on every return from the step, early ones included, so a failing path needs to free only
  // its error report. The vectors are still alive in this body because members are destroyed after
  // it.
  ~Run() {
    for (Ymos_MosaicImageX& im : images) {
      ymos_RegionFree(im.footprint);
      yxfr_XFormFree(&im.xform, nullptr);
      yimg_LayerStackClose(im.layerStack, nullptr);
    }
    for (Ymos_MosaicOutput& o : outputs) {
      yprj_MapInfoFree(o.mapInfo);
      yxfr_XFormFree(&o.rotation, nullptr);
      ymos_RegionFree(o.area);
    }
    if (!request) return;
    ymos_ExtReferenceDelete(request->extReference);
    // The temporary owner takes the list over and frees it at once.
    sc::own::HeapList(request->dtmCacheSources).reset();
    sc::own::HeapList(request->dtmCacheFiles).reset();
    yprj_ProjectionFree(request->projection);
    yprj_ProParametersFree(request->proParameters);
    ymsc_HeapFree(request->units);
    // Goes last, because the lines above still read its fields. Its image and output arrays belong
    // to the vectors and are not freed here.
    ymsc_HeapFree(request);
  }
};

// A new output stack of the request's bands and type on the output's grid,
// every pixel reading as the background 0, with its georeference.
sc::own::Stack createOutput(const Ymos_MosaicInfoX& r, const Ymos_MosaicOutput& o, int32_t cols,
                            int32_t rows, Yerr_ErrorReport** err) {
  sc::own::Names names(yimg_LayerNameStackCreate(r.nbands));
  for (int32_t i = 0; i < r.nbands; ++i) {
    // Layers are numbered from 1, so band 0 of "a.tif" is named "a.tif(:Layer_1)".
    const std::u16string n =
        o.filename + std::u16string(u"(:Layer_") + sc::ytxt::fromUtf8(std::to_string(i + 1)) + u")";
    ystr_StringListSet(names.get(), i, n.c_str());
  }
  sc::own::Data background(ygda_BaseDataCreate(1, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  sc::own::Stack s(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, r.outputType, cols,
                                         rows, yint_GetInit(), err, YIMG_OPT_BACKGROUND,
                                         background.get(), 0));
  // The georeference is written through the first layer only. If either write fails the stack is
  // dropped, so the caller has just a null result to test and finds the reason in the report.
  if (s && (yimg_MapInfoWrite(s->layers[0], o.mapInfo, err) != 0 ||
            yimg_ProParametersWrite(s->layers[0], r.proParameters, err) != 0))
    s.reset();
  return s;
}

demo::Step step(60, "engine: request and first mosaic", [](demo::Context& c) {
  // Four tiles of 256 x 256 pixels of 10 m in a 2 x 2 block, all in UTM 32.
  scenegen::SceneSpec spec;
  spec.folder = c.outDir;
  spec.prefix = "engine_tile";
  spec.tilesX = spec.tilesY = 2;
  spec.projections = {"utm:32"};
  spec.dem = false;
  scenegen::Scene scene;
  if (!demo::generateTiles(spec, scene)) return false;
  std::string tiles;
  for (const scenegen::TileInfo& t : scene.tiles)
    tiles += " " + t.path.substr(t.path.find_last_of('/') + 1);
  demo::say("wrote four overlapping tiles in UTM 32 into %s:%s", c.outDir.c_str(), tiles.c_str());
  // Declared ahead of everything it will own, so that each later return cleans up whatever has
  // been built by then.
  Run run;
  Yerr_ErrorReport* err = nullptr;
  run.request = ymos_MosaicInfoXInit(&err);
  if (!run.request) {
    demo::say("request: %s", demo::chainOf(err).c_str());
    yerr_DeleteErrorReport(err);
    return false;
  }
  Ymos_MosaicInfoX& r = *run.request;
  // Must agree with the band count of the two work stacks created further down.
  r.nbands = 3;
  r.outputType = YGDA_U8;
  r.units = ystr_Duplicate(u"meters");
  r.proParameters = yprj_ProParametersCreateFromDefinition(u"EPSG:32632", nullptr);
  r.projection =
      r.proParameters ? yprj_ProjectionInit(r.proParameters, yint_GetInit(), nullptr) : nullptr;
  if (!r.projection) {
    demo::say("cannot make the output projection");
    return false;
  }

  // The inputs, and the extent of their pixel corners.
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
  run.images.resize(scene.tiles.size());
  for (size_t i = 0; i < scene.tiles.size(); ++i) {
    const scenegen::TileInfo& t = scene.tiles[i];
    run.names.push_back(sc::ytxt::fromUtf8(t.path));
    // The geotransform starts at the outer corner of the upper left pixel and its row step is
    // negative: 256 rows of -10 m put the lower edge 2560 m below the top.
    const auto& gt = t.geotransform;
    minX = std::min(minX, gt[0]), maxX = std::max(maxX, gt[0] + t.columns * gt[1]);
    maxY = std::max(maxY, gt[3]), minY = std::min(minY, gt[3] + t.rows * gt[5]);
  }
  // A second loop, because the name pointers may be taken only when all names are stored: a
  // growing vector moves its strings, and a short string's characters move with it.
  for (size_t i = 0; i < run.images.size(); ++i) {
    run.images[i].imagename = run.names[i].data();
    run.images[i].use = 1;
    run.imageList.push_back(&run.images[i]);
  }
  r.nimages = static_cast<int32_t>(run.images.size());
  r.images = run.imageList.data();

  // Outputs: the straight grid over all tiles (twice: overlay and average)
  // and a grid turned by 20 degrees over an area inside them.
  const double px = 10.0;
  // Map info holds the centres of the outer pixels while the extent is of their corners, hence the
  // half pixel inwards: a left edge at 500000 gives a first centre at 500005. Each call makes a
  // new object because every output frees its own.
  auto straight = [&]() {
    Yprj_MapInfo* m = yprj_MapInfoCreate();
    m->upperLeftCenter = {minX + px / 2, maxY - px / 2};
    m->lowerRightCenter = {maxX - px / 2, minY + px / 2};
    m->pixelSize = {px, px};
    m->units = ystr_Duplicate(u"meters");
    return m;
  };
  // The third name is only a label. That output serves to compute a rotated grid, and no file is
  // created for it.
  run.outputNames = {sc::ytxt::fromUtf8(c.outDir + "/engine_overlay.tif"),
                     sc::ytxt::fromUtf8(c.outDir + "/engine_average.tif"), u"rotated"};
  run.outputs.resize(3);
  for (size_t k = 0; k < 3; ++k) {
    run.outputs[k].filename = run.outputNames[k].data();
    run.outputs[k].mapInfo = straight();
    run.outputList.push_back(&run.outputs[k]);
  }
  const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2, a = 20.0 * M_PI / 180.0;
  std::vector<Ymos_Point> ring;
  const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  // Turns each corner about the centre of the tiles. The corner (1500, -1000) moves to about
  // (1751.6, -426.7) from the centre.
  for (const auto& corner : corners) {
    const double x = corner[0] * 1500, y = corner[1] * 1000;
    ring.push_back(
        {cx + x * std::cos(a) - y * std::sin(a), cy + x * std::sin(a) + y * std::cos(a)});
  }
  run.outputs[2].area = sctest::ringRegion(ring, u"rotated");
  run.outputs[2].rotation = yxfr_XFormCreateUnity();  // asks for the rotated grid
  r.noutputs = 3;
  r.outputs = run.outputList.data();

  // Success is judged by the error report, not by the returned size.
  const int32_t largest = ymos_MosaicGetMaxOutSize(&r, &err);
  if (err) {
    demo::say("output sizes: %s", demo::chainOf(err).c_str());
    yerr_DeleteErrorReport(err);
    return false;
  }
  int32_t cols = 0, rows = 0, rcols = 0, rrows = 0;
  // The first two outputs have identical grids, so this one size serves for creating and walking
  // both.
  sc::eng::outputGridSize(*run.outputs[0].mapInfo, &cols, &rows);
  ymos_CalculateRotationXForm(&r, &run.outputs[2], &rcols, &rrows, &err);
  if (err) {
    demo::say("rotated grid: %s", demo::chainOf(err).c_str());
    yerr_DeleteErrorReport(err);
    return false;
  }
  demo::say("request: %d inputs of %d bands, output space UTM 32 in %.0f m pixels", r.nimages,
            r.nbands, px);
  demo::say("straight grid: %d x %d pixels from (%.1f, %.1f)", cols, rows,
            run.outputs[0].mapInfo->upperLeftCenter.x, run.outputs[0].mapInfo->upperLeftCenter.y);
  demo::say("rotated grid over a 3 x 2 km area turned by 20 degrees: %d x %d pixels", rcols, rrows);
  demo::say("largest output: %d values", largest);

  // Every input: opened, its null value (option 28), its transform into
  // the output grid's pixels (option 41) and its footprint in the output
  // map.
  sc::own::Data nulls(ygda_BaseDataCreate(1, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  // This pair links output pixels and map coordinates. The inverse is needed below to turn a
  // transform that starts from the map into one that starts from output pixels.
  sc::own::XForm mapToPixel(yxfr_XFormCreateFromMapInfo(run.outputs[0].mapInfo, nullptr));
  sc::own::XForm pixelToMap(mapToPixel ? yxfr_XFormInvert(mapToPixel.get(), 0, nullptr) : nullptr);
  for (Ymos_MosaicImageX& im : run.images) {
    sc::own::Names names(yimg_LayerGetNames(im.imagename, yint_GetInit(), &err));
    im.layerStack = names ? yimg_LayerStackOpen(names.get(), yint_GetInit(), &err, 0) : nullptr;
    double rms = 0.0;
    // Leads from output map coordinates to the input's pixels, as its two uses below show:
    // inverted, it carries the file boundary into the map; composed, it tells where to read.
    im.xform = im.layerStack
                   ? ymos_LayerReprojectionXX(im.layerStack->layers[0], r.units, r.projection,
                                              run.outputs[0].mapInfo, r.proParameters, 4, 4, 0.1,
                                              &rms, 1, &im, nullptr, r.dtmCacheSources,
                                              r.dtmCacheFiles, yint_GetInit(), &err)
                   : nullptr;
    // From here each result is made only if the one before it exists, so any failure ends as a
    // null read transform and is reported in one place.
    sc::own::Region pixels(
        im.xform ? ymos_EntireFileBoundary(im.imagename, im.layerStack->layers[0]->width,
                                           im.layerStack->layers[0]->height, &err)
                 : nullptr);
    sc::own::XForm toMap(pixels ? yxfr_XFormInvert(im.xform, 0, &err) : nullptr);
    im.footprint = toMap ? ymos_XformTransRegion(toMap.get(), pixels.get(), 0.5, 1, &err) : nullptr;
    // Chains output pixel to map and map to input pixel. With it set as the resampling option, the
    // input can be read by block positions of the output grid.
    sc::own::XForm read(im.footprint && pixelToMap
                            ? yxfr_XFormCompose(im.xform, pixelToMap.get(), 0, &err)
                            : nullptr);
    if (!read ||
        yimg_LayerStackChangeOptions(im.layerStack, &err, YIMG_OPT_NULL_VALUES, nulls.get(),
                                     YIMG_OPT_RESAMPLE, read.get(), u"Nearest Neighbor", 0) != 0) {
      demo::say("%s: %s", sc::ytxt::toUtf8(im.imagename).c_str(), demo::chainOf(err).c_str());
      yerr_DeleteErrorReport(err);
      return false;
    }
  }

  // The work buffers, and every footprint laid into each output in order.
  sc::own::Rect mask(yimg_PixelRectCreate(kBlock, kBlock, YGDA_U8, nullptr));
  sc::own::Rect nullMask(yimg_PixelRectCreate(kBlock, kBlock, YGDA_U8, nullptr));
  // These two stacks are plain pointers freed at the very end, so the loop below must leave
  // through the flag and a break; a return would leak them. All buffers are reused for every input
  // and both outputs.
  Yimg_PixelRectStack* mosaic = yimg_PixelRectStackCreate(3, kBlock, kBlock, YGDA_F64, nullptr);
  Yimg_PixelRectStack* input = yimg_PixelRectStackCreate(3, kBlock, kBlock, YGDA_F64, nullptr);
  bool ok = true;
  for (int32_t k = 0; k < 2 && ok; ++k) {
    const Ymos_MosaicOutput& o = run.outputs[k];
    sc::own::Stack out = createOutput(r, o, cols, rows, &err);
    if (!out) {
      demo::say("%s: %s", sc::ytxt::toUtf8(o.filename).c_str(), demo::chainOf(err).c_str());
      yerr_DeleteErrorReport(err);
      ok = false;
      break;
    }
    // The blocks each footprint's pass writes, counted by walking them.
    int64_t blocks = 0;
    // A dry walk that only counts blocks, done before the clock starts so that it doesn't lower
    // the measured speed. A footprint that can't be placed on the grid adds nothing, and errors
    // here stay out of the step's report.
    for (const Ymos_MosaicImageX& im : run.images) {
      sc::yerr::Slot quiet(nullptr);
      sc::eng::PolygonPass pass(u"demo", quiet);
      if (pass.place(&im.footprint->polygons[0], o.mapInfo, nullptr, cols, rows,
                     sc::eng::Walk::Fast))
        pass.run(mask.get(), kBlock, kBlock, nullptr, 0.0, [&](int32_t, int32_t, int32_t, int32_t) {
          ++blocks;
          return true;
        });
    }
    sc::own::Meter meter(ymet_MeterInfoCreate(
        nullptr, k == 0 ? u"Overlay of the footprints" : u"Average of the footprints", nullptr,
        nullptr));
    const auto start = std::chrono::steady_clock::now();
    for (Ymos_MosaicImageX& im : run.images) {
      // The output's index also picks the operation: 0 overlays, 1 averages. Each input advances
      // the meter by an equal share, 25 percent for four inputs.
      simpleOperationsXX(out.get(), im.footprint, &o, &im, k, 0, 0, mask.get(), nullMask.get(),
                         mosaic, input, meter.get(), 100.0 / r.nimages, nullptr, &err);
      if (err) {
        demo::say("%s: %s", sc::ytxt::toUtf8(im.imagename).c_str(), demo::chainOf(err).c_str());
        yerr_DeleteErrorReport(err);
        ok = false;
        // Leaves only the loop over the inputs, so the output is still closed below before the
        // step gives up.
        break;
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    meter.reset();
    // Ownership is released and the stack closed by hand, so that a failure while closing is seen
    // and fails the step.
    if (yimg_LayerStackClose(out.release(), &err) != 0) {
      demo::say("closing: %s", demo::chainOf(err).c_str());
      yerr_DeleteErrorReport(err);
      ok = false;
    }
    if (!ok) break;
    // Speed counts whole blocks, including their pixels outside the footprint: 1000 blocks in 0.5
    // s are 4.096 million pixels, or 8.2 MPixel/s. The lower bound on the time prevents a division
    // by zero.
    demo::say("%s: %d footprints by %s, %lld blocks of %d x %d written, %.1f MPixel/s",
              sc::ytxt::toUtf8(o.filename).c_str(), r.nimages, k == 0 ? "overlay" : "average",
              static_cast<long long>(blocks), kBlock, kBlock,
              static_cast<double>(blocks) * kBlock * kBlock / 1e6 / std::max(seconds, 1e-9));
  }
  yimg_PixelRectStackDelete(mosaic);
  yimg_PixelRectStackDelete(input);
  return ok;
});

}  // namespace
