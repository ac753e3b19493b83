// The mosaic job: the request of a tile list built and run through
// ymos_MosaicXXX.  The output grid is the union of the tiles carried into the
// output projection, snapped outwards to whole pixels of the output tile's
// grid; every input gets null value 0 and, on request, its traced valid-pixel
// outline as footprint (in the output map) and active area (in its own map),
// so that statistics and feathering follow the data and not the collars.
#include "mosaic_job.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include <gdal.h>

#include "driver_inputs_internal.hpp"
#include "sc_mosaic_request.hpp"
#include "scenegen.hpp"
#include "ymos_active_area.h"
#include "ymos_dodging.h"
#include "ymos_polyline.h"
#include "ytxt.hpp"

namespace mosaicjob {
namespace {

// Walks from the outermost report down its cause links, so the root cause comes last; a null
// report gives an empty string. It frees nothing: callers build the text first and delete the
// report afterwards, an order the comma expressions in their return statements guarantee.
std::string chainOf(const Yerr_ErrorReport* r) {
  std::string s;
  for (; r; r = r->cause)
    s += (s.empty() ? "" : " <- ") + sc::ytxt::toUtf8(r->origin) + ": " +
         sc::ytxt::toUtf8(r->message);
  return s;
}

// Reads only the header. The dataset is closed before the checks, so that their early returns
// leave no handle open.
bool readTile(const std::string& path, Input& in, std::string& error) {
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  if (!ds) return error = "cannot open " + path, false;
  in.path = path;
  in.columns = GDALGetRasterXSize(ds);
  in.rows = GDALGetRasterYSize(ds);
  in.bands = GDALGetRasterCount(ds);
  GDALGetGeoTransform(ds, in.gt);
  // The returned text belongs to the dataset, hence the copy into in.crs before the close.
  const char* wkt = GDALGetProjectionRef(ds);
  in.crs = wkt ? wkt : "";
  GDALClose(ds);
  if (in.crs.empty()) return error = path + " has no spatial reference", false;
  // The grid arithmetic in run uses only the origin and the two pixel sizes, which holds only when
  // both rotation terms are zero.
  if (in.gt[2] != 0.0 || in.gt[4] != 0.0) return error = path + " is rotated", false;
  return true;
}

// A region's points carried from one CRS to another in place.
bool carryRegion(Ymos_Region* r, const std::string& from, const std::string& to,
                 std::string& error) {
  // The comparison is of the text, so two spellings of one system still go through the projection.
  if (from == to) return true;
  // The projection works on copies, so a failure leaves the region's points as they were.
  std::vector<double> xs(static_cast<size_t>(r->npoints)), ys(xs.size());
  for (int32_t i = 0; i < r->npoints; ++i)
    xs[static_cast<size_t>(i)] = r->points[i].x, ys[static_cast<size_t>(i)] = r->points[i].y;
  if (!scenegen::project(from, to, xs.data(), ys.data(), xs.size(), error)) return false;
  for (int32_t i = 0; i < r->npoints; ++i)
    r->points[i] = {xs[static_cast<size_t>(i)], ys[static_cast<size_t>(i)]};
  ymos_RegionBbox(r, nullptr);
  ymos_PolyBbox(r->polygons, r->npolygons, nullptr);
  return true;
}

// The result is empty when the matrix cannot be created; otherwise the caller owns it until it
// calls release.
sc::own::Data oneValue(double v) {
  sc::own::Data d(ygda_BaseDataCreate(1, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  if (d) ygda_BaseDataSetElement(d.get(), 0, 0, v);
  return d;
}

}  // namespace

bool run(const std::vector<std::string>& tiles, const std::string& output, const Options& o,
         Result& result, std::string& error) {
  // A reused result must not keep inputs of an earlier run, since the tiles are appended below.
  result = Result{};
  GDALAllRegister();
  if (tiles.empty()) return error = "no tiles", false;
  for (const std::string& t : tiles) {
    Input in;
    if (!readTile(t, in, error)) return false;
    result.inputs.push_back(in);
  }
  // An index out of range is clamped: with 3 tiles, -1 gives tile 0 and 9 gives tile 2. The
  // reference stays valid because no input is added after this point.
  const Input& ref = result.inputs[static_cast<size_t>(
      std::clamp(o.outputTile, 0, static_cast<int>(tiles.size()) - 1))];
  result.outputCrs = ref.crs;
  const double px = ref.gt[1];
  // The union of the tiles' outlines (edges sampled) in the output CRS.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const Input& in : result.inputs) {
    std::vector<double> xs, ys;
    const double w = in.columns, h = in.rows;
    // A straight edge can bend in another projection, so the corners alone could miss the extreme.
    // Each step takes one point on each edge: for a tile of 1000 x 800 and f = 0.25 these are
    // (250, 0), (1000, 200), (750, 800) and (0, 600).
    for (int k = 0; k <= 16; ++k) {
      const double f = k / 16.0;
      const double c[4][2] = {{f * w, 0}, {w, f * h}, {(1 - f) * w, h}, {0, (1 - f) * h}};
      for (const auto& p : c) {
        xs.push_back(in.gt[0] + p[0] * in.gt[1]);
        ys.push_back(in.gt[3] + p[1] * in.gt[5]);
      }
    }
    if (in.crs != ref.crs &&
        !scenegen::project(in.crs, ref.crs, xs.data(), ys.data(), xs.size(), error))
      return false;
    for (size_t k = 0; k < xs.size(); ++k) {
      x0 = std::min(x0, xs[k]), x1 = std::max(x1, xs[k]);
      y0 = std::min(y0, ys[k]), y1 = std::max(y1, ys[k]);
    }
  }
  // Snapped outwards onto the output tile's pixel grid.
  const double gx = ref.gt[0], gy = ref.gt[3];
  // With gx = 100 and px = 10, x0 = 87 goes to 80 and x1 = 123 to 130. Rows count downwards from
  // gy, so y is measured as gy - y: with gy = 500, y1 = 512 goes to 520 and y0 = 455 to 450.
  x0 = gx + std::floor((x0 - gx) / px) * px, x1 = gx + std::ceil((x1 - gx) / px) * px;
  y1 = gy - std::floor((gy - y1) / px) * px, y0 = gy - std::ceil((gy - y0) / px) * px;
  result.ulx = x0, result.uly = y1, result.pixel = px;
  // The quotient is whole but for floating-point error, so it is rounded; truncation could lose a
  // column or row. The example above gives 5 columns and 7 rows.
  result.columns = static_cast<int>(std::lround((x1 - x0) / px));
  result.rows = static_cast<int>(std::lround((y1 - y0) / px));

  const int32_t bands = ref.bands;
  sctest::MosaicRequestX request(bands);
  Ymos_MosaicInfoX* r = request.get();
  if (!r) return error = "out of memory", false;
  Yerr_ErrorReport* err = nullptr;
  sc::own::ProParams pp(
      yprj_ProParametersCreateFromDefinition(sc::ytxt::fromUtf8(ref.crs).c_str(), &err));
  if (!pp) return error = chainOf(err), yerr_DeleteErrorReport(err), false;
  r->projection = yprj_ProjectionInit(pp.get(), yint_GetInit(), &err);
  if (!r->projection) return error = chainOf(err), yerr_DeleteErrorReport(err), false;
  // The output entry takes the centres of the corner pixels, not the outer edges, hence the half
  // pixels: edges 80 and 130 become centres 85 and 125.
  Ymos_MosaicOutput* out =
      request.addOutput(output, x0 + 0.5 * px, y1 - 0.5 * px, x1 - 0.5 * px, y0 + 0.5 * px, px, px);
  r->mapInfo = yprj_MapInfoCopy(out->mapInfo, 0, nullptr);
  r->outputType = YGDA_U8;
  r->background = oneValue(o.nodata).release();
  r->computeStats = o.stats ? 1 : 0;
  r->closeInputs = 0;  // the request's owner closes them
  r->tiled = 1;
  r->tile_width = 256;
  r->tile_height = 256;
  r->dodge_images = o.balance ? 1 : 0;
  r->balance_images = o.balance ? 1 : 0;
  r->computeColorBalance = o.balance ? 1 : 0;
  const double background[2] = {o.nodata, o.nodata};
  for (Input& in : result.inputs) {
    Ymos_MosaicImageX* im = request.addImage(in.path);
    im->nullValue = oneValue(o.nodata).release();
    im->interpolation_type = o.interpolation;
    im->mapInfo = sctest::fileMapInfo(in.path);
    if (o.balance) {
      im->idInfo = ymos_IDInfoCreate(bands, YGDA_U8, 1, 0);
      if (!im->idInfo) return error = "out of memory", false;
      im->idInfo->use_image_dodging = 1;
    }
    if (o.traced) {
      const std::u16string name = sc::ytxt::fromUtf8(in.path);
      sc::own::Region outline(
          ymos_ImageMapBoundary(name.c_str(), 0, background, 1, 0, 0, yint_GetInit(), &err));
      if (!outline) return error = chainOf(err), yerr_DeleteErrorReport(err), false;
      // The active area must be taken while the outline is still in the tile's own map, because
      // carryRegion then overwrites its points in place. The outline is released to the request
      // last, so that an early return still frees it.
      im->activeArea = ymos_RegionToCoordinateBlocks(outline.get(), &err);
      if (!im->activeArea) return error = chainOf(err), yerr_DeleteErrorReport(err), false;
      if (!carryRegion(outline.get(), in.crs, ref.crs, error)) return false;
      im->footprint = outline.release();
    }
  }

  // Overlay: the inputs are opened first, so that their overlap entries,
  // which the run keeps, can be set to overlay.
  if (o.overlay) {
    sc::yerr::Slot e(&err);
    if (!sc::eng::mosaicOpenInputsX(4, r, yint_GetInit(), e))
      return error = chainOf(err), yerr_DeleteErrorReport(e.take()), false;
    for (int32_t i = 0; i < r->nimages; ++i)
      for (int32_t k = 0; k < r->images[i]->noverlaps; ++k)
        r->images[i]->overlaps[k].stitchtype = YMOS_STITCH_OVERLAY;
  }

  sc::own::Meter meter;
  if (o.progress) {
    Ymet_MeterCallbacks cb = ymet_TerminalCallbacks();
    meter.reset(ymet_MeterInfoCreateWithCallbacks(u"Mosaic", &cb, nullptr));
  }
  // Inputs opened above for overlay are not part of the measured time.
  const auto start = std::chrono::steady_clock::now();
  ymos_MosaicXXX(r, yint_GetInit(), meter.get(), &err);
  meter.reset();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (err) return error = chainOf(err), yerr_DeleteErrorReport(err), false;

  result.surfaceMethod = r->surfaceMethod;
  // Entries are matched by name and not by index, as the engine may drop inputs it cannot open. An
  // input without an entry keeps its defaults.
  for (int32_t i = 0; i < r->nimages; ++i) {
    const Ymos_MosaicImageX* im = r->images[i];
    Input* in = nullptr;
    for (Input& x : result.inputs)
      if (sc::ytxt::fromUtf8(x.path) == im->imagename) in = &x;
    if (!in) continue;
    in->overlaps = im->noverlaps;
    // Only the first polygon is reported, its arcs joined in order.
    if (im->footprint && im->footprint->npolygons > 0) {
      const Ymos_Polygon& p = im->footprint->polygons[0];
      for (int32_t a = 0; a < p.narcs; ++a)
        for (int32_t k = 0; k < p.arcs[a]->npoints; ++k)
          in->footprint.emplace_back(p.arcs[a]->points[k]->x, p.arcs[a]->points[k]->y);
    }
    const Ymos_IDInfo* id = im->idInfo;
    if (id && id->correctionParam_valid && id->grid_allocated && id->newMeanGrid) {
      in->dodged = true;
      const int32_t n = id->numTilesX * id->numTilesY;
      // dodgeTarget has room for three bands. Each value is the plain mean over the grid: 90, 100,
      // 110 and 120 on a 2 x 2 grid give 105.
      for (int32_t b = 0; b < std::min(bands, 3); ++b) {
        double s = 0;
        for (int32_t k = 0; k < n; ++k) s += id->newMeanGrid[b][k];
        in->dodgeTarget[b] = n > 0 ? s / n : 0;
      }
    }
  }
  return true;
}

}  // namespace mosaicjob
