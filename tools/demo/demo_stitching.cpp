// Demo step: four generated tiles in two UTM zones opened and set up
// through the driver's first half, with dodging, colour balancing and
// histogram matching on; each input's overlap entries, dodging targets,
// fitted surfaces and match tables; then one output of the whole extent in
// UTM 32, created here, filled by the newest stitch operation into a
// GeoTIFF.
#include <algorithm>
#include <cmath>
#include <string>

#include "demo.hpp"
#include "driver_inputs_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "sc_mosaic_request.hpp"
#include "scenegen.hpp"
#include "stitch_internal.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ytxt.hpp"

namespace {

// Builds a mosaic request from four generated tiles and takes it through two stages. mosaicInputsX
// opens the inputs and fills their records, which printInputs then shows; the footprints it leaves
// in the request give the output grid. stitchOperationXXX fills the stack created on that grid,
// using the masks and buffers held in inputs, so the request and inputs must outlive it. Errors
// travel in one report pointer, printed with chainOf and then deleted before the step returns
// false.
const char* stitchWord(int32_t t) {
  static const char* words[] = {"overlay", "average", "maximum", "minimum", "cutline", "feather"};
  // The range test keeps the index within the six words.
  return t >= 0 && t <= 5 ? words[t] : "?";
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
// returned; "out/stitched.tif" gives "stitched.tif".
std::string baseName(const std::string& p) { return p.substr(p.find_last_of('/') + 1); }

// Only reads the request, and is of use only after mosaicInputsX has filled it. Dodging targets,
// surfaces and match tables are each tested first and left out of the listing where an input has
// none.
void printInputs(const sctest::MosaicRequestX& request) {
  for (int32_t i = 0; i < request->nimages; ++i) {
    const Ymos_MosaicImageX* im = request->images[i];
    const std::string name = baseName(sc::ytxt::toUtf8(im->imagename));
    demo::say("%s: union region of %d polygons, %d overlap entries", name.c_str(),
              im->overlapRegion ? im->overlapRegion->npolygons : 0, im->noverlaps);
    for (int32_t k = 0; k < im->noverlaps; ++k) {
      // polygonIndex refers to this input's own overlapRegion; the name list of that polygon gives
      // the number of images that share it.
      const Ymos_OverlapInfo& o = im->overlaps[k];
      demo::say("  polygon %d (%d images): %s, feather type %d, distance %.1f", o.polygonIndex,
                im->overlapRegion->polygons[o.polygonIndex].names->count, stitchWord(o.stitchtype),
                o.feathertype, o.feather_distance);
    }
    const Ymos_IDInfo* d = im->idInfo;
    if (d && d->draParams && d->draParams->targetMean)
      demo::say("  dodging target %d: valid %u, target mean %.1f %.1f %.1f, deviation %.1f", i,
                d->correctionParam_valid, d->draParams->targetMean[0], d->draParams->targetMean[1],
                d->draParams->targetMean[2], d->draParams->targetStdDev[0]);
    for (int32_t b = 0; b < request->nbands && im->cbInfos; ++b) {
      const double* p = im->cbInfos[b] ? ymos_CBInfoGetParams(im->cbInfos[b], nullptr) : nullptr;
      if (p)
        demo::say("  band %d surface %d: centre (%.0f, %.0f) offset %.3g scale %.3g ratio %.3g",
                  b + 1, ymos_CBInfoGetSurfaceMethod(im->cbInfos[b], nullptr), p[0], p[1], p[2],
                  p[3], p[4]);
    }
    const Ygda_BaseDataStack* t = im->matchTables;
    // The row of the table is the input pixel value and the element in column 0 its replacement,
    // so three samples show the shape of the curve.
    if (t && t->count > 0 && t->entries[0])
      demo::say("  match table of band 1: 64 -> %.0f, 128 -> %.0f, 192 -> %.0f",
                ygda_BaseDataGetElement(t->entries[0], 64, 0),
                ygda_BaseDataGetElement(t->entries[0], 128, 0),
                ygda_BaseDataGetElement(t->entries[0], 192, 0));
  }
}

demo::Step step(61, "engine: stitching", [](demo::Context& c) {
  scenegen::SceneSpec spec;
  spec.folder = c.outDir;
  spec.prefix = "stitch_tile";
  spec.tileColumns = spec.tileRows = 256;
  spec.tilesX = spec.tilesY = 2;
  spec.projections = {"utm:32", "utm:33"};
  spec.dem = false;
  scenegen::Scene scene;
  if (!demo::generateTiles(spec, scene)) return false;
  sctest::MosaicRequestX request(3);
  for (const scenegen::TileInfo& t : scene.tiles) {
    demo::say("wrote %s in %s: gain %.2f, offset %+.1f", baseName(t.path).c_str(),
              t.projection.c_str(), t.gain, t.offset);
    Ymos_MosaicImageX* im = request.addImage(t.path);
    im->mapInfo = sctest::fileMapInfo(t.path);
    im->idInfo = ymos_IDInfoCreate(3, YGDA_U8, 1, 0);
    im->idInfo->use_image_dodging = 1;
  }
  // The output space is UTM 32, named by its projection alone: the inputs
  // of zone 33 are reprojected all the same.
  sc::own::ProParams utm32(yprj_ProParametersCreateFromDefinition(u"EPSG:32632", nullptr));
  request->projection = utm32 ? yprj_ProjectionInit(utm32.get(), yint_GetInit(), nullptr) : nullptr;
  if (!request->projection) {
    demo::say("cannot make the output projection");
    return false;
  }
  const std::string outPath = c.outDir + "/stitched.tif";
  // The corners are not known yet. The pointer is kept so that they can be set in output->mapInfo
  // once the footprints have been computed.
  Ymos_MosaicOutput* output = request.addOutput(outPath, 0, 0, 0, 0, 10.0, 10.0);
  // These switches must be set before mosaicInputsX is called, since it sets up the inputs from
  // this request.
  request->dodge_images = 1;
  request->balance_images = 1;
  request->computeColorBalance = 1;
  request->matchAction = YMOS_MATCH_CREATE_NEW;
  request->matchType = YMOS_MATCH_HIST_OVERLAP;
  request->outputType = YGDA_U8;

  sc::eng::MosaicInputs inputs;
  Yerr_ErrorReport* err = nullptr;
  bool opened = false;
  {
    // The inner braces end the Slot's life before err is read below.
    sc::yerr::Slot e(&err);
    opened = sc::eng::mosaicInputsX(4, request.get(), yint_GetInit(), nullptr, {}, &inputs, e);
  }
  if (!opened) {
    demo::say("first half: %s", demo::chainOf(err).c_str());
    yerr_DeleteErrorReport(err);
    return false;
  }
  demo::say("%d inputs opened and set up; abutting tiles: %d", request->nimages,
            inputs.abuttingTiles);
  printInputs(request);

  // The output grid: the pixel centres of 10 m over every footprint.
  double x0 = HUGE_VAL, y0 = -HUGE_VAL, x1 = -HUGE_VAL, y1 = HUGE_VAL;
  // y0 is the upper edge and y1 the lower one, so y0 takes the maximum and y1 the minimum, the
  // reverse of x0 and x1.
  for (int32_t i = 0; i < request->nimages; ++i) {
    const Yvec_Bbox* b = request->images[i]->footprint->bbox;
    x0 = std::min(x0, b->xmin), x1 = std::max(x1, b->xmax);
    y1 = std::min(y1, b->ymin), y0 = std::max(y0, b->ymax);
  }
  // Moves the upper left corner outwards to a multiple of 10 m, then half a pixel in to the
  // centre: x 500003 becomes 500000 and then 500005, y 5200017 becomes 5200020 and then 5200015.
  x0 = std::floor(x0 / 10.0) * 10.0 + 5.0, y0 = std::ceil(y0 / 10.0) * 10.0 - 5.0;
  // The quotient counts steps between centres, and the added 1 makes it a count of pixels. With x0
  // 500005 and x1 500042, 3.7 rounds up to 4 and gives 5 columns, the last one spanning 500040 to
  // 500050.
  const int32_t columns = static_cast<int32_t>(std::ceil((x1 - x0) / 10.0)) + 1;
  const int32_t rows = static_cast<int32_t>(std::ceil((y0 - y1) / 10.0)) + 1;
  output->mapInfo->upperLeftCenter = {x0, y0};
  output->mapInfo->lowerRightCenter = {x0 + 10.0 * (columns - 1), y0 - 10.0 * (rows - 1)};
  sc::own::Names names(yimg_LayerNameStackCreate(3));
  for (int32_t b = 0; b < 3; ++b)
    ystr_StringListSet(
        names.get(), b,
        sc::ytxt::fromUtf8(outPath + "(:Layer_" + std::to_string(b + 1) + ")").c_str());
  sc::own::Stack out(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, YGDA_U8, columns,
                                           rows, yint_GetInit(), &err, 0));
  if (!out || yimg_MapInfoWrite(out->layers[0], output->mapInfo, &err) != 0 ||
      yimg_ProParametersWrite(out->layers[0], utm32.get(), &err) != 0) {
    demo::say("output: %s", demo::chainOf(err).c_str());
    yerr_DeleteErrorReport(err);
    return false;
  }
  sc::own::Meter meter(ymet_MeterInfoCreate(nullptr, u"stitching", nullptr, nullptr));
  // The call's result is not used: err alone tells whether it failed, so it has to be null on
  // entry.
  stitchOperationXXX(out.get(), request.get(), 0, inputs.mask.get(), inputs.nullMask.get(),
                     inputs.mosaicStack.get(), inputs.inputBlock.get(), inputs.abuttingTiles,
                     meter.get(), &err);
  if (err) {
    demo::say("stitch: %s", demo::chainOf(err).c_str());
    yerr_DeleteErrorReport(err);
    return false;
  }
  // release hands the stack over, so that it is closed once, here, where an error on closing can
  // still fail the step.
  if (yimg_LayerStackClose(out.release(), &err) != 0) {
    demo::say("closing the output: %s", demo::chainOf(err).c_str());
    yerr_DeleteErrorReport(err);
    return false;
  }
  demo::say("stitched %s: %d x %d pixels of 10 m in UTM 32, meter at %.0f %% after %d prints",
            baseName(outPath).c_str(), columns, rows, meter->percent, meter->printCount);
  return true;
});

}  // namespace
