// Demo steps: cutlines.  A project of three generated tiles in a row
// (images set up from their files, carried into UTM 32, their overlaps
// derived) gets a cutline along the longest centre line of each overlap;
// the cutlines and the overlaps are written as shape files and listed with
// their "Int Index"; then the tiles are mosaicked along those cutlines (a
// hard seam on each) through the project's mosaic request, and a quick-look
// of the mosaic marks the cutlines, which the seams must follow.  The next
// step does the same for the weighted cutlines and the most-nadir lines.
#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo.hpp"
#include "mosaic_view.hpp"
#include "project_file_internal.hpp"
#include "project_request.hpp"
#include "sc_mosaic_owners.hpp"
#include "scenegen.hpp"
#include "ymso.h"
#include "ytxt.hpp"

namespace {

using sc::ytxt::fromUtf8;
using sc::ytxt::toUtf8;

// The project of the tiles: each image set up from its file with its whole
// area (between its outer pixel centres) active; the output space UTM 32 over
// all tiles at their pixel size, which carries the images into it; the
// overlaps derived as a project file read derives them; one output tile.
bool buildProject(const scenegen::Scene& scene, const std::string& mosaic, Ymso_MosaicInfo* p) {
  Yerr_ErrorReport* err = nullptr;
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL, px = 0;
  for (const scenegen::TileInfo& t : scene.tiles) {
    const std::u16string file = fromUtf8(t.path);
    Ymso_Image* im = ymso_ImageCreate(file.c_str(), &err);
    if (!im || !demo::append(p->images, im)) {
      ymso_ImageDelete(im, nullptr);
      return demo::say("%s: %s", t.path.c_str(), demo::why(err).c_str()), false;
    }
    im->image_ID = ymso_FindUniqueImageID(p, ydlm_CountList(p->images) - 1);
    ymso_SetImageParameters(p, im, yint_GetInit(), &err);
    if (err || !im->mapInfo)
      return demo::say("%s: %s", t.path.c_str(), demo::why(err).c_str()), false;
    // The whole tile between its outer pixel centres, at millimetres: the
    // generator places each tile on its own, so that edges meant to be
    // collinear differ in their last bits, which the overlay's exact
    // (tolerance 0) union does not survive.
    auto mm = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    const Yprj_Coordinate ul = im->mapInfo->upperLeftCenter, lr = im->mapInfo->lowerRightCenter;
    const double corners[] = {mm(ul.x), mm(ul.y), mm(lr.x), mm(ul.y),
                              mm(lr.x), mm(lr.y), mm(ul.x), mm(lr.y)};
    ymso_SetImageAreaEntireBlk(p, im, corners, &err);
    if (err) return demo::say("%s: %s", t.path.c_str(), demo::why(err).c_str()), false;
    x0 = std::min(x0, im->mapInfo->upperLeftCenter.x);
    x1 = std::max(x1, im->mapInfo->lowerRightCenter.x);
    y0 = std::min(y0, im->mapInfo->lowerRightCenter.y);
    y1 = std::max(y1, im->mapInfo->upperLeftCenter.y);
    px = im->mapInfo->pixelSize.width;
  }
  p->outputType = YGDA_U8;
  sc::own::ProParams utm(yprj_ProParametersCreateFromDefinition(u"EPSG:32632", &err));
  sc::own::MapInfo grid(yprj_MapInfoCreate());
  if (!utm || !grid) return demo::say("output space: %s", demo::why(err).c_str()), false;
  grid->proName = ystr_Duplicate(u"UTM");
  grid->units = ystr_Duplicate(u"meters");
  grid->upperLeftCenter = {x0, y1};
  grid->lowerRightCenter = {x1, y0};
  grid->pixelSize = {px, px};
  // Nearest-neighbour resampling, so that every mosaic pixel is a pixel of
  // one tile.
  sc::own::ResampleInfo nearest(ymso_ResampleInfoCreate(nullptr));
  if (nearest) nearest->interpolation_type = YMSO_INTERP_NEAREST;
  ymso_SetOutputProjection(p, grid.get(), utm.get(), YMOS_STITCH_CUTLINE, nearest.get(), &err);
  if (err) return demo::say("output projection: %s", demo::why(err).c_str()), false;
  if (!sc::mso::deriveOverlaps(p, nullptr, 0.0, 0.0, u"demo", &err))
    return demo::say("overlaps: %s", demo::why(err).c_str()), false;

  Ymso_Output* out = ymso_OutputCreate(&err);
  if (!out || !demo::append(p->outputs, out)) {
    ymso_OutputDelete(out, nullptr);
    return demo::say("output: %s", demo::why(err).c_str()), false;
  }
  out->filename = ystr_Duplicate(fromUtf8(mosaic).c_str());
  out->mapInfo = yprj_MapInfoCopy(p->mapInfo, 0, nullptr);
  return out->filename && out->mapInfo;
}

// The records of a shape file with their "Int Index": through ogrinfo when
// it is installed, else read back here through OGR.
void listShapeFile(const std::string& path) {
  if (std::system("command -v ogrinfo >/dev/null 2>&1") == 0) {
    const std::string command = "ogrinfo -ro -al -geom=SUMMARY '" + path + "' 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      demo::say("$ ogrinfo -ro -al -geom=SUMMARY %s", path.c_str());
      char line[512];
      while (std::fgets(line, sizeof line, pipe)) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        // The records, their index and geometry; ogrinfo's header lines
        // about the file are left out.
        if (l.find("OGRFeature") != std::string::npos || l.find("Int Index") != std::string::npos ||
            l.find("Feature Count") != std::string::npos || l.find("Geometry:") == 0 ||
            l.find("  LINESTRING") == 0 || l.find("  POLYGON") == 0 || l.find("  MULTI") == 0)
          demo::say("  %s", l.c_str());
      }
      if (pclose(pipe) == 0) return;
    }
  }
  GDALDatasetH ds =
      GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  OGRLayerH layer = ds ? GDALDatasetGetLayer(ds, 0) : nullptr;
  if (!layer) {
    demo::say("cannot read %s back", path.c_str());
    if (ds) GDALClose(ds);
    return;
  }
  demo::say("%s read back through OGR: %lld records", path.c_str(),
            static_cast<long long>(OGR_L_GetFeatureCount(layer, 1)));
  OGR_L_ResetReading(layer);
  const int field = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), "Int Index");
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    demo::say("  record %lld, %s: Int Index %d", static_cast<long long>(OGR_F_GetFID(f) + 1),
              g ? OGR_G_GetGeometryName(g) : "no geometry",
              field >= 0 ? OGR_F_GetFieldAsInteger(f, field) : -1);
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
}

// The cutlines of the project and their two shape files: false with the
// reason said.
// Says what cutline each intersect has now; false when none has one.
bool sayCutlines(const Ymso_MosaicInfo* p) {
  int32_t made = 0;
  for (int32_t i = 0; i < ydlm_CountList(p->intersects); ++i) {
    const Ymso_Intersect* in = demo::item<Ymso_Intersect>(p->intersects, i);
    if (in->cutline_index < 0) continue;
    const Ymso_Cutline* cut = demo::item<Ymso_Cutline>(p->cutlines, in->cutline_index);
    const Ymos_CoordinateBlockArray* a =
        cut->object->output ? cut->object->output : cut->object->native;
    const Ygda_BaseData* m = a && a->blocks[0] ? a->blocks[0]->matrices[0] : nullptr;
    if (!m || m->columns < 2) continue;
    ++made;
    const int32_t last = m->columns - 1;
    demo::say(
        "intersect %d (image %d, polygon %d): cutline %d of %d points from (%.0f, %.0f) to "
        "(%.0f, %.0f), the image on its %s",
        i, in->imageIndex + 1, in->polygonIndex, in->cutline_index, m->columns,
        ygda_BaseDataGetElement(m, 0, 0), ygda_BaseDataGetElement(m, 1, 0),
        ygda_BaseDataGetElement(m, 0, last), ygda_BaseDataGetElement(m, 1, last),
        in->cutline_side == YMSO_CUTLINE_SIDE_LEFT    ? "left"
        : in->cutline_side == YMSO_CUTLINE_SIDE_RIGHT ? "right"
                                                      : "unknown side");
  }
  if (made == 0) return demo::say("no cutline was made"), false;
  return true;
}

// The cutlines' and the overlaps' shape files, listed: false with the reason
// said.
bool shapeFiles(const Ymso_MosaicInfo* p, const demo::Context& c) {
  Yerr_ErrorReport* err = nullptr;
  const std::string cutlines = c.outDir + "/cutlines.shp";
  const std::string overlaps = c.outDir + "/cutline_overlaps.shp";
  ymso_SaveCutlines(p, fromUtf8(cutlines).c_str(), &err);
  if (err) return demo::say("%s: %s", cutlines.c_str(), demo::why(err).c_str()), false;
  ymso_SaveOverlaps(p, fromUtf8(overlaps).c_str(), &err);
  if (err) return demo::say("%s: %s", overlaps.c_str(), demo::why(err).c_str()), false;
  demo::say("wrote %s (cutlines) and %s (overlaps), with their .shx and .dbf", cutlines.c_str(),
            overlaps.c_str());
  listShapeFile(cutlines);
  listShapeFile(overlaps);
  return true;
}

// The tiles of both steps (the same seed gives the same files) and their
// project: false with the reason said.
bool tilesAndProject(const demo::Context& c, const std::string& mosaic, Ymso_MosaicInfo* p) {
  scenegen::SceneSpec spec;
  spec.folder = c.outDir;
  spec.prefix = "cutline_tile";
  spec.seed = 23;
  spec.tilesX = 3;
  spec.tilesY = 1;
  spec.projections = {"utm:32"};
  spec.dem = false;
  scenegen::Scene scene;
  std::string error;
  if (!scenegen::generate(spec, scene, error)) return demo::say("scene: %s", error.c_str()), false;
  if (!buildProject(scene, mosaic, p)) return false;
  demo::say(
      "tiles %s/cutline_tile_*.tif: %zu of %d x %d pixels in a row, UTM 32; project: %d "
      "images, %d intersects",
      c.outDir.c_str(), scene.tiles.size(), spec.tileColumns, spec.tileRows,
      ydlm_CountList(p->images), ydlm_CountList(p->intersects));
  return true;
}

demo::Step geometric(70, "Geometric cutlines, their shape files and a mosaic along them",
                     [](demo::Context& c) {
                       Yerr_ErrorReport* err = nullptr;
                       sc::own::MosaicInfo p(ymso_MosaicInfoCreate(&err));
                       if (!p) return demo::say("project: %s", demo::why(err).c_str()), false;
                       const std::string mosaic = c.outDir + "/cutline_mosaic.tif";
                       if (!tilesAndProject(c, mosaic, p.get())) return false;
                       ymso_GenerateGeometricCutlines(p.get(), nullptr, YMOS_STITCH_CUTLINE,
                                                      YMOS_FEATHER_NO_CUTLINE, 0.0,
                                                      YMOS_SMOOTH_NONE, 0.0, nullptr);
                       return sayCutlines(p.get()) && shapeFiles(p.get(), c) &&
                              demo::mosaicAlongCutlines(p.get(), mosaic,
                                                        c.outDir + "/cutline_quicklook.png");
                     });

// The weighted cutlines with the default walk (search radius 10 cells,
// corridor 200 cells, all three weights 1), and the most-nadir lines (all
// weights 0), each on a project of its own and mosaicked beside the
// geometric one.
demo::Step weighted(71, "Weighted and most-nadir cutlines and the mosaics along them",
                    [](demo::Context& c) {
                      struct Variant {
                        const char* name;
                        double weight;
                      };
                      bool ok = true;
                      for (const Variant& v : {Variant{"weighted", 1.0}, Variant{"nadir", 0.0}}) {
                        demo::say("%s cutlines (weights %g):", v.name, v.weight);
                        Yerr_ErrorReport* err = nullptr;
                        sc::own::MosaicInfo p(ymso_MosaicInfoCreate(&err));
                        if (!p) return demo::say("project: %s", demo::why(err).c_str()), false;
                        const std::string mosaic = c.outDir + "/" + v.name + "_mosaic.tif";
                        if (!tilesAndProject(c, mosaic, p.get())) return false;
                        ymso_GenerateWeightedCutlines(p.get(), nullptr, 10, 200, v.weight, v.weight,
                                                      v.weight, YMOS_STITCH_CUTLINE,
                                                      YMOS_FEATHER_NO_CUTLINE, 0.0,
                                                      YMOS_SMOOTH_NONE, 0.0, &err);
                        if (err) {
                          demo::say("%s cutlines: %s", v.name, demo::why(err).c_str());
                          ok = false;
                          continue;
                        }
                        ok = sayCutlines(p.get()) &&
                             demo::mosaicAlongCutlines(
                                 p.get(), mosaic, c.outDir + "/" + v.name + "_quicklook.png") &&
                             ok;
                      }
                      return ok;
                    });

}  // namespace
