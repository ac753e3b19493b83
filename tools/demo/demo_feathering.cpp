// Demo step: feathering.  Two generated tiles of one scene, the eastern one
// half again as bright, overlap by 96 columns.  The western tile is laid in
// by overlay, the eastern one by overlay outside the overlap and, inside it,
// once feathered by the distances to the overlap's edges and once feathered
// across the centre line of the overlap and smoothed along it with a 3 x 3
// mean.  Each result is a GeoTIFF beside the engine step's overlay; the step
// prints the mean step across the seam line in each, and that of a hard seam.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "demo.hpp"
#include "feather_operations_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "sc_regions.hpp"
#include "scenegen.hpp"
#include "simple_operations_internal.hpp"
#include "ymos_centre_line.h"
#include "ymos_overlay.h"
#include "ytxt.hpp"

namespace {

constexpr int32_t kBlock = 64;
constexpr int32_t kTile = 256, kOverlap = 96, kWidth = 2 * kTile - kOverlap;
constexpr double kPixel = 10.0, kX0 = 500000.0, kY0 = 4100000.0;  // UTM 32 north

// The scene at map (x, y): soft hills with a fine texture, per band.
double scene(int band, double x, double y) {
  return 70.0 + 45.0 * std::sin(x / 410.0) * std::cos(y / 270.0) +
         12.0 * std::sin(x / 37.0 + y / 53.0) + 10.0 * band;
}

// The footprint of the tile whose first column is column0 of the output.
Ymos_Region* footprintOf(int32_t column0, const char16_t* name) {
  const double x0 = kX0 + column0 * kPixel, x1 = x0 + kTile * kPixel, y1 = kY0,
               y0 = kY0 - kTile * kPixel;
  return sctest::ringRegion({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, name);
}

sc::own::Names listOf(const char16_t* name) {
  sc::own::Names n(ystr_StringListCreate(0));
  ystr_StringListAppend(n.get(), name);
  return n;
}

// A map line in output pixels (the lines the feather operations take).
sc::own::Polyline toPixels(const Ymos_Polyline* l, const Yprj_MapInfo& m) {
  if (!l) return nullptr;
  sc::own::Polyline p(ymos_PolylineCreate(nullptr));
  p->npoints = l->npoints;
  p->points = static_cast<Ymos_Point*>(
      ymsc_HeapCalloc(static_cast<size_t>(l->npoints), sizeof(Ymos_Point)));
  for (int32_t i = 0; i < l->npoints; ++i)
    p->points[i] = {(l->points[i].x - m.upperLeftCenter.x) / m.pixelSize.width,
                    (m.upperLeftCenter.y - l->points[i].y) / m.pixelSize.height};
  return p;
}

struct Input {
  std::string path;
  std::u16string name;
  sc::own::Stack stack;
  sc::own::Region footprint;
};

bool makeInput(const std::string& dir, const char* file, int32_t column0, double gain, Input* in,
               std::string& error) {
  in->path = dir + "/" + file;
  in->name = sc::ytxt::fromUtf8(file);
  const std::array<double, 6> gt = {
      kX0 + column0 * kPixel - kPixel / 2, kPixel, 0.0, kY0 + kPixel / 2, 0.0, -kPixel};
  if (!scenegen::writeImage(
          in->path, kTile, kTile, 3, scenegen::PixelType::U8, gt, 32632,
          [&](int b, int c, int r) {
            const double v = gain * scene(b, kX0 + (column0 + c) * kPixel, kY0 - r * kPixel);
            return std::clamp(std::round(v), 1.0, 255.0);
          },
          std::nullopt, error, true))
    return false;
  const std::u16string wide = sc::ytxt::fromUtf8(in->path);
  sc::own::Names names(yimg_LayerGetNames(wide.c_str(), yint_GetInit(), nullptr));
  in->stack.reset(names ? yimg_LayerStackOpen(names.get(), yint_GetInit(), nullptr, 0) : nullptr);
  // Output pixel (c, r) reads the tile's pixel (c - column0, r).
  sc::own::XForm t(yxfr_XFormCreateAffine(1, 0, -column0, 0, 1, 0, nullptr));
  in->footprint.reset(footprintOf(column0, in->name.c_str()));
  if (!in->stack || !t || !in->footprint ||
      yimg_LayerStackChangeOptions(in->stack.get(), nullptr, YIMG_OPT_RESAMPLE, t.get(),
                                   u"Nearest Neighbor", 0) != 0) {
    error = "cannot open " + in->path;
    return false;
  }
  return true;
}

struct Buffers {
  sc::own::Rect mask{yimg_PixelRectCreate(kBlock, kBlock, YGDA_U8, nullptr)};
  sc::own::Rect nullMask{yimg_PixelRectCreate(kBlock, kBlock, YGDA_U8, nullptr)};
  sc::own::RectStack mosaic{yimg_PixelRectStackCreate(3, kBlock, kBlock, YGDA_F64, nullptr)};
  sc::own::RectStack input{yimg_PixelRectStackCreate(3, kBlock, kBlock, YGDA_F64, nullptr)};
};

// The mean over the seam line's rows of the step between the pixels two
// columns either side of it (band 0), east less west: the scene's own texture
// averages out along the line, a seam does not.
double meanStep(Yimg_LayerStack* out, const Ymos_Polyline* seamPixels) {
  sc::own::RectStack row(yimg_PixelRectStackCreate(3, kWidth, 1, YGDA_F64, nullptr));
  double sum = 0.0;
  int32_t n = 0;
  for (int32_t r = 2; r < kTile - 2; ++r) {
    // The seam's column in this row, along the line.
    double column = -1.0;
    for (int32_t i = 1; i < seamPixels->npoints; ++i) {
      const Ymos_Point a = seamPixels->points[i - 1], b = seamPixels->points[i];
      if ((a.y - r) * (b.y - r) <= 0.0 && a.y != b.y)
        column = a.x + (r - a.y) * (b.x - a.x) / (b.y - a.y);
    }
    if (column < 2.0 || column > kWidth - 3.0) continue;
    if (yimg_LayerStackRead(out, 0, r, kWidth, 1, row.get(), nullptr) != 0) return -1.0;
    const double* v = static_cast<const double*>(row->rects[0]->data);
    const int32_t c = static_cast<int32_t>(std::lround(column));
    sum += v[c + 2] - v[c - 2];
    ++n;
  }
  return n ? std::fabs(sum / n) : 0.0;
}

demo::Step step(61, "engine: feathering", [](demo::Context& c) {
  std::string error;
  Input west, east;
  if (!makeInput(c.outDir, "feather_west.tif", 0, 1.0, &west, error) ||
      !makeInput(c.outDir, "feather_east.tif", kTile - kOverlap, 1.5, &east, error)) {
    demo::say("%s", error.c_str());
    return false;
  }
  demo::say("two tiles of %d x %d pixels of %.0f m overlapping by %d columns, gains 1.0 and 1.5",
            kTile, kTile, kPixel, kOverlap);
  // The eastern tile's overlap region: its footprint united with the
  // western one's; the overlap polygon carries both names.
  Yerr_ErrorReport* err = nullptr;
  sc::own::Region both(ymos_PolyUnion(east.footprint.get(), west.footprint.get(), 0.0, &err));
  int32_t overlap = -1;
  for (int32_t p = 0; both && p < both->npolygons; ++p)
    if (both->polygons[p].names && both->polygons[p].names->count == 2) overlap = p;
  if (overlap < 0) {
    demo::say("no overlap polygon: %s", demo::chainOf(err).c_str());
    yerr_DeleteErrorReport(err);
    return false;
  }
  sc::own::Names eastNames = listOf(east.name.c_str()), westNames = listOf(west.name.c_str());

  // The output grid over both tiles.
  sc::own::MapInfo map(yprj_MapInfoCreate());
  map->upperLeftCenter = {kX0, kY0};
  map->lowerRightCenter = {kX0 + (kWidth - 1) * kPixel, kY0 - (kTile - 1) * kPixel};
  map->pixelSize = {kPixel, kPixel};
  map->units = ystr_Duplicate(u"meters");
  sc::own::ProParams pro(yprj_ProParametersCreateFromDefinition(u"EPSG:32632", nullptr));
  Ymos_MosaicOutput entry{};
  entry.mapInfo = map.get();

  // The seam line: the overlap's centre line, the eastern images on its left.
  sc::own::Polylines centre(ymos_DerivePolygonCenterlines(both.get(), &both->polygons[overlap],
                                                          eastNames.get(), westNames.get(), &err));
  yerr_DeleteErrorReport(err);
  err = nullptr;
  if (!centre || centre->count < 1) {
    demo::say("no centre line of the overlap");
    return false;
  }
  Ymos_Polyline& cutline = centre->data[0];
  cutline.polygonIndex = overlap;
  sc::own::Polyline seamPixels = toPixels(&cutline, *map);

  Buffers b;
  double steps[2] = {0.0, 0.0};
  for (int32_t k = 0; k < 2; ++k) {
    const std::string file =
        c.outDir + (k == 0 ? "/engine_feather_edges.tif" : "/engine_feather_cutline.tif");
    sc::own::Names names(yimg_LayerNameStackCreate(3));
    for (int i = 0; i < 3; ++i) {
      const std::u16string n = sc::ytxt::fromUtf8(file + "(:Layer_" + std::to_string(i + 1) + ")");
      ystr_StringListSet(names.get(), i, n.c_str());
    }
    sc::own::Data background(ygda_BaseDataCreate(1, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
    sc::own::Stack out(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, YGDA_U8, kWidth,
                                             kTile, yint_GetInit(), &err, YIMG_OPT_BACKGROUND,
                                             background.get(), 0));
    if (!out || yimg_MapInfoWrite(out->layers[0], map.get(), &err) != 0 ||
        yimg_ProParametersWrite(out->layers[0], pro.get(), &err) != 0) {
      demo::say("%s: %s", file.c_str(), demo::chainOf(err).c_str());
      yerr_DeleteErrorReport(err);
      return false;
    }
    Ymos_MosaicImageX westEntry{}, eastEntry{};
    westEntry.layerStack = west.stack.get();
    eastEntry.layerStack = east.stack.get();
    eastEntry.footprint = east.footprint.get();
    eastEntry.overlapRegion = both.get();
    // The western tile, then the eastern one outside the overlap, by overlay.
    simpleOperationsXX(out.get(), west.footprint.get(), &entry, &westEntry, 0, 0, 0, b.mask.get(),
                       b.nullMask.get(), b.mosaic.get(), b.input.get(), nullptr, 0.0, nullptr,
                       &err);
    for (int32_t p = 0; !err && p < both->npolygons; ++p) {
      const Ymos_Polygon& poly = both->polygons[p];
      if (p == overlap || !poly.names || poly.names->count != 1 ||
          !stringListsEqual(poly.names, eastNames.get()))
        continue;
      sc::own::Region one(ymos_PolygonToRegion(&poly, nullptr));
      simpleOperationsXX(out.get(), one.get(), &entry, &eastEntry, 0, 0, 0, b.mask.get(),
                         b.nullMask.get(), b.mosaic.get(), b.input.get(), nullptr, 0.0, nullptr,
                         &err);
    }
    // The overlap: feathered by its edges, or across the centre line and
    // smoothed along it.
    Ymos_Polyline *e1 = nullptr, *e2 = nullptr, *piece = nullptr;
    double width = 0.0;
    if (!err) {
      if (k == 0)
        getFeatherEdges(both.get(), &both->polygons[overlap], eastNames.get(), &e1, &e2, &width,
                        &err);
      else
        getFeatherEdgesAndCutline(both.get(), &cutline, eastNames.get(), 0.0, &e1, &e2, &piece,
                                  &width, &err);
    }
    sc::own::Polyline edge1(e1), edge2(e2), cut(piece);
    sc::own::Polyline p1 = toPixels(e1, *map), p2 = toPixels(e2, *map), pc = toPixels(piece, *map);
    sc::own::Region one(ymos_PolygonToRegion(&both->polygons[overlap], nullptr));
    const double featherDistance = 40.0 * kPixel;
    if (!err)
      featherOperationXX(out.get(), one.get(), &entry, &eastEntry, k == 0 ? 0 : 2, featherDistance,
                         p1.get(), p2.get(), pc.get(), width, 0, 0, b.mask.get(), b.nullMask.get(),
                         b.mosaic.get(), b.input.get(), nullptr, 0.0, nullptr, &err);
    if (!err && k == 1) {
      Ymos_OverlapInfo info{};
      info.polygonIndex = overlap;
      info.cutline = &cutline;
      info.stitchtype = YMOS_STITCH_FEATHER;
      info.feathertype = YMOS_FEATHER_CUTLINE_DISTANCE;
      info.feather_distance = featherDistance;
      info.smoothtype = YMOS_SMOOTH_3X3;
      info.smooth_distance = 1.5 * kPixel;
      eastEntry.noverlaps = 1;
      eastEntry.overlaps = &info;
      Ymos_MosaicImageX* images[1] = {&eastEntry};
      Ymos_MosaicOutput* outputs[1] = {&entry};
      Ymos_MosaicInfoX request{};
      request.nbands = 3;
      request.nimages = 1;
      request.images = images;
      request.noutputs = 1;
      request.outputs = outputs;
      smoothOperationX(out.get(), &request, 0, 0, nullptr, 0.0, nullptr, &err);
    }
    if (err) {
      demo::say("%s: %s", file.c_str(), demo::chainOf(err).c_str());
      yerr_DeleteErrorReport(err);
      return false;
    }
    steps[k] = meanStep(out.get(), seamPixels.get());
    if (yimg_LayerStackClose(out.release(), &err) != 0) {
      demo::say("closing %s: %s", file.c_str(), demo::chainOf(err).c_str());
      yerr_DeleteErrorReport(err);
      return false;
    }
    if (k == 0)
      demo::say(
          "%s: feathered by the overlap's edges (width estimate %.0f m, %d and %d edge points)",
          file.c_str(), width, edge1 ? edge1->npoints : 0, edge2 ? edge2->npoints : 0);
    else
      demo::say("%s: feathered %.0f m either side of the centre line (%d points), smoothed 3 x 3",
                file.c_str(), featherDistance, cut ? cut->npoints : 0);
  }
  // A hard seam along the centre line steps by the difference of the gains.
  double hard = 0.0;
  int32_t n = 0;
  for (int32_t r = 2; r < kTile - 2; ++r) {
    const double x = kX0 + (kTile - kOverlap / 2) * kPixel, y = kY0 - r * kPixel;
    hard += std::round(1.5 * scene(0, x + 2 * kPixel, y)) - std::round(scene(0, x - 2 * kPixel, y));
    ++n;
  }
  demo::say(
      "mean step across the seam line (band 1, 4 pixels apart): hard seam %.1f, "
      "feathered by edges %.1f, across the centre line %.1f",
      hard / n, steps[0], steps[1]);
  return steps[0] < hard / n && steps[1] < hard / n;
});

}  // namespace
