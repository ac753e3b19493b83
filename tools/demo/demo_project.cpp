// Demo step: a mosaic project of three generated tiles.  The project's
// records are filled from the tiles' georeference (footprints, overlaps as
// intersects, a cutline, the output tile) with colour balancing of every
// surface model, dodging, an exclusion range and an external reference; every
// node of the project file is written on its own into project.mos, the file
// is opened again and its node tree printed as it was read back.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "demo.hpp"
#include "node_records.hpp"
#include "node_table.hpp"
#include "sc_mosaic_owners.hpp"
#include "scenegen.hpp"
#include "treedump.hpp"
#include "yimg.h"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymos_overlay.h"
#include "ymso.h"
#include "ytxt.hpp"

namespace {

using sc::ytxt::fromUtf8;
using sc::ytxt::toUtf8;

// A one-ring block: the rectangle of the outer pixel corners of a map
// information.
Yfga_CoordBlock* outline(const Yprj_MapInfo* mi) {
  // The map information holds pixel centres, so the outer corners lie half a pixel further out.
  // With 10 m pixels and an upper left centre at x = 300005, x0 becomes 300000.
  const double hx = 0.5 * mi->pixelSize.width, hy = 0.5 * mi->pixelSize.height;
  const double x0 = mi->upperLeftCenter.x - hx, x1 = mi->lowerRightCenter.x + hx;
  // Map y grows upwards, so the lower right centre gives the smallest y and the upper left centre
  // the largest.
  const double y0 = mi->lowerRightCenter.y - hy, y1 = mi->upperLeftCenter.y + hy;
  Yfga_CoordBlock* b = yfga_CoordBlockPtrCreate(1, nullptr);
  Ygda_BaseData* m = ygda_BaseDataCreate(2, 4, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  if (!b || !m) {
    // Either of the two may be the one that failed, so both are released before giving up.
    ygda_BaseDataDelete(m);
    yfga_CoordBlockDelete(b, nullptr);
    return nullptr;
  }
  // The corners run counterclockwise from the lower left. The ring has four vertices and does not
  // repeat the first one at its end.
  const double xs[] = {x0, x1, x1, x0}, ys[] = {y0, y0, y1, y1};
  for (int32_t k = 0; k < 4; ++k) {
    ygda_BaseDataSetElement(m, 0, k, xs[k]);
    ygda_BaseDataSetElement(m, 1, k, ys[k]);
  }
  // The block now holds the matrix, and the caller gets no other pointer to it.
  b->matrices[0] = m;
  return b;
}

// A one-entry native state holding the block.
Ymos_CoordinateBlockArray* nativeOf(Yfga_CoordBlock* block) {
  Ymos_CoordinateBlockArray* a = ymos_CoordinateBlockArrayCreate(1, nullptr);
  // The array takes the pointer itself, not a copy, so the block must not be shared with another
  // record.
  if (a) a->blocks[0] = block;
  return a;
}

// The project's records from the tiles: false with the reason said.
bool buildProject(const scenegen::Scene& scene, const demo::Context& c, Ymso_MosaicInfo* p) {
  Yerr_ErrorReport* err = nullptr;
  p->proParameters = yprj_ProParametersCreateFromDefinition(u"EPSG:32632", &err);
  // The projection is tried only with valid parameters, which lets the one test below catch a
  // failure of either call.
  p->projection =
      p->proParameters ? yprj_ProjectionInit(p->proParameters, yint_GetInit(), &err) : nullptr;
  // The comma form used here and further down says the reason first and then returns false in the
  // same statement.
  if (!p->projection) return demo::say("output projection: %s", demo::why(err).c_str()), false;
  p->units = ystr_Duplicate(u"meters");
  p->outputType = YGDA_U8;
  // The literal 3 in the band loops and allocations below has to match this count, because
  // writeNodes runs over nbands when it reads cbInfos.
  p->nbands = 3;
  p->balance_images = 1;
  p->autoBalance = 0;
  p->dodge_images = 1;
  p->apply_exclude_areas = 1;
  p->matchAction = 1;
  p->reference_image = 0;

  // This gathers the union of the footprints seen so far. As an owner it is released on each early
  // return as well.
  sc::own::Region all;
  // The bounds start inside out, so the first tile replaces all four of them.
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL, px = 0;
  for (const scenegen::TileInfo& t : scene.tiles) {
    const std::u16string file = fromUtf8(t.path);
    Ystr_StringList* names = yimg_LayerGetNames(file.c_str(), yint_GetInit(), &err);
    // The layer is opened by the first name in the file's list. The name lies inside that list, so
    // the list can be deleted only after the open.
    sc::own::Layer layer(
        names ? yimg_LayerOpen(names->strings[0], yint_GetInit(), &err, YIMG_OPT_READ, 0)
              : nullptr);
    ystr_StringListDelete(names);
    // A layer that did not open leaves im null, so the next test handles a failed open, a failed
    // create and a failed append alike.
    Ymso_Image* im = layer ? ymso_ImageCreate(file.c_str(), &err) : nullptr;
    if (!im || !demo::append(p->images, im)) {
      // The image is deleted here because the project does not hold it yet. Once the append has
      // worked the project owns it, and later failures simply return.
      ymso_ImageDelete(im, nullptr);
      return demo::say("%s: %s", t.path.c_str(), demo::why(err).c_str()), false;
    }
    // Taken after the append, n is the tile's number counted from 1, and n - 1 is its index in the
    // list.
    const int32_t n = ydlm_CountList(p->images);
    im->image_ID = ymso_FindUniqueImageID(p, n - 1);
    im->mapInfo = yimg_LayerMapInfoGet(layer.get(), &err);
    im->projection = yimg_LayerMapProjectionRead(layer.get(), &err);
    if (!im->mapInfo || !im->projection)
      return demo::say("%s: %s", t.path.c_str(), demo::why(err).c_str()), false;
    // The image gets its own copy, so that it does not share the parameters reached through its
    // projection.
    im->proParameters = yprj_ProParametersCopy(
        yprj_MapProjectionCSRGet(im->projection, u"Yprj_ProParameters"), 0, nullptr);
    im->units = ystr_Duplicate(im->mapInfo->units);
    // This one block serves twice: it is turned into the footprint region below, and writeNodes
    // stores it as the image's Object_1.
    im->object->native = nativeOf(outline(im->mapInfo));
    im->resampleInfo = ymso_ResampleInfoCreate(nullptr);
    im->resampleInfo->interpolation_type = YMSO_INTERP_BILINEAR;
    // The flag is set for the third tile and stays off for the first two.
    im->use_bicubic_spline_resampling = n == 3;
    // Colour balancing of every band, the surface models taken in turn and
    // centred on the tile; dodging with the defaults of u8.
    im->cbInfos = static_cast<Ymos_CBInfo**>(ymsc_HeapCalloc(3, sizeof(Ymos_CBInfo*)));
    // The model number shifts by one with each tile and band and wraps at 4: the first tile gets
    // 0, 1, 2, the second 1, 2, 3 and the third 2, 3, 0.
    for (int32_t b = 0; im->cbInfos && b < 3; ++b)
      im->cbInfos[b] =
          ymos_SetSurfaceMethod(nullptr, (n - 1 + b) % 4, 0.5 * t.columns, 0.5 * t.rows, nullptr);
    im->idInfo = ymos_IDInfoCreate(3, YGDA_U8, 1, 0);
    // The footprints united, each piece named after the images covering it.
    if (Ymos_CoordinateBlockArray* a = im->object->native) {
      // The region is given the file name, which is what later tells which images cover a piece of
      // the union.
      sc::own::Region fp(ymso_GetRegionFromCoordblock(a->blocks[0], file.c_str(), &err));
      if (!fp)
        return demo::say("footprint of %s: %s", t.path.c_str(), demo::why(err).c_str()), false;
      // The first footprint is handed over with release and needs no union. For later tiles the
      // union is computed in full before reset frees the old region, so all can safely be an input
      // of its own replacement.
      all.reset(all ? ymos_PolyUnion(all.get(), fp.get(), 0.0, &err) : fp.release());
      if (!all) return demo::say("union of the footprints: %s", demo::why(err).c_str()), false;
    }
    // These are bounds of pixel centres, as a map information needs them. The half pixel up to the
    // outer edge is added when outline is called for the output tile.
    x0 = std::min(x0, im->mapInfo->upperLeftCenter.x);
    x1 = std::max(x1, im->mapInfo->lowerRightCenter.x);
    y0 = std::min(y0, im->mapInfo->lowerRightCenter.y);
    y1 = std::max(y1, im->mapInfo->upperLeftCenter.y);
    // The last tile's pixel width stays in px and is used for both axes of the output grid.
    px = im->mapInfo->pixelSize.width;
  }
  // The first image has a match table, the second an exclusion range.
  Ymso_Image* first = demo::item<Ymso_Image>(p->images, 0);
  first->matchInfo = ymso_MatchInfoCreate(nullptr);
  first->matchInfo->match_table =
      ygda_BaseDataCreate(256, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr);
  // The table maps each of the 256 values to itself, 0 to 0 up to 255 to 255, so it leaves pixel
  // values unchanged.
  for (int32_t v = 0; v < 256; ++v) ygda_BaseDataSetElement(first->matchInfo->match_table, v, 0, v);
  // Fetching index 1 relies on there being at least two tiles; the step below generates three.
  Ymso_Image* second = demo::item<Ymso_Image>(p->images, 1);
  second->spectralExcludeArea = ymso_SpectralExcludeAreaCreate(3, 1, nullptr);
  // writeNodes looks at this flag to decide what goes into the Exclude_Info node.
  second->spectralExcludeArea->bSpectralExcludeArea = 1;
  for (int32_t b = 0; b < 3; ++b) second->spectralExcludeArea->maxpixelvalue[b] = 5.0;

  // Every piece covered by two images is an overlap: an intersect of the
  // later image, feathered; the first gets a cutline across its middle.
  for (int32_t k = 0; k < all->npolygons; ++k) {
    Ymso_Intersect* in = ymso_GetIntersectFromPolygon(all->polygons[k], &err);
    // Null has two meanings: with a report it is a failure, without one the piece is not an
    // overlap and is skipped.
    if (!in) {
      if (err) return demo::say("overlap %d: %s", k, demo::why(err).c_str()), false;
      continue;
    }
    // The overlap belongs to the later of its images.
    const Ystr_StringList* covering = all->polygons[k].names;
    // The loop has no break on purpose of the rule above: a later match overwrites an earlier one.
    // For a piece named after the first two tiles, imageIndex becomes 0 and then 1, and 1 stays.
    for (int32_t i = 0; i < ydlm_CountList(p->images); ++i)
      if (ymso_NameOnList(demo::item<Ymso_Image>(p->images, i)->imagename, covering))
        in->imageIndex = i;
    // This is the position among all pieces of the union, skipped ones included, so it can differ
    // from the intersect's place in its own list.
    in->polygonIndex = k;
    in->stitchtype = 5;
    in->feathertype = 2;
    in->feather_distance = 40.0;
    if (!demo::append(p->intersects, in)) return ymso_IntersectDelete(in, nullptr), false;
  }
  if (ydlm_CountList(p->intersects) > 0) {
    Ymso_Intersect* in = demo::item<Ymso_Intersect>(p->intersects, 0);
    // Row 0 of the ring holds x and row 1 holds y, with one column for each vertex.
    const Ygda_BaseData* ring = in->object->native->blocks[0]->matrices[0];
    double lo = HUGE_VAL, hi = -HUGE_VAL, mid = 0;
    for (int32_t k = 0; k < ring->columns; ++k) {
      lo = std::min(lo, ygda_BaseDataGetElement(ring, 1, k));
      hi = std::max(hi, ygda_BaseDataGetElement(ring, 1, k));
      // Dividing each term by the number of vertices makes mid the mean x. Vertices at 0, 10, 10
      // and 0 add 0, 2.5, 2.5 and 0, which gives 5.
      mid += ygda_BaseDataGetElement(ring, 0, k) / ring->columns;
    }
    Ymso_Cutline* cut = ymso_CutlineCreate(nullptr);
    Yfga_CoordBlock* line = yfga_BaseCoordBlockCreate(2, 2, 1, YGDA_F64, nullptr);
    // The line runs from (mid, hi) down to (mid, lo). Its direction matters, since the side chosen
    // below is relative to it; swapping the two points would swap the sides.
    ygda_BaseDataSetElement(line->matrices[0], 0, 0, mid);
    ygda_BaseDataSetElement(line->matrices[0], 1, 0, hi);
    ygda_BaseDataSetElement(line->matrices[0], 0, 1, mid);
    ygda_BaseDataSetElement(line->matrices[0], 1, 1, lo);
    cut->object->native = nativeOf(line);
    cut->units = ystr_Duplicate(u"meters");
    // Up to a successful append the cutline belongs to this function; the intersect is in the
    // project already and needs no clean-up.
    if (!demo::append(p->cutlines, cut)) return ymso_CutlineDelete(cut, nullptr), false;
    in->cutline_type = YMSO_CUTLINE_DEFAULT;
    in->cutline_side = YMSO_CUTLINE_SIDE_LEFT;
    // The index counts from 0 and means the cutline just appended, the first in the project's
    // list.
    in->cutline_index = 0;
  }

  // One output tile over everything, in the output projection's grid.
  p->mapInfo = yprj_MapInfoCreate();
  p->mapInfo->proName = ystr_Duplicate(u"UTM");
  p->mapInfo->units = ystr_Duplicate(u"meters");
  // The upper left centre pairs the smallest x with the largest y, the lower right centre the
  // other two.
  p->mapInfo->upperLeftCenter = {x0, y1};
  p->mapInfo->lowerRightCenter = {x1, y0};
  p->mapInfo->pixelSize = {px, px};
  Ymso_Output* out = ymso_OutputCreate(nullptr);
  out->filename = ystr_Duplicate(fromUtf8(c.outDir + "/project_mosaic.tif").c_str());
  // The output gets a copy, so the project and its output each have a map information to release.
  out->mapInfo = yprj_MapInfoCopy(p->mapInfo, 0, nullptr);
  out->object->native = nativeOf(outline(p->mapInfo));
  if (!demo::append(p->outputs, out)) return ymso_OutputDelete(out, nullptr), false;

  p->extReference->usingParams = 1;
  // Both arrays need one entry per band, and they come from the library's heap because the project
  // takes them over.
  p->extReference->mean = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
  p->extReference->stdDev = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
  for (int32_t b = 0; b < 3; ++b) {
    p->extReference->mean[b] = 128.0;
    p->extReference->stdDev[b] = 48.0;
  }
  // Setting the collar units and the ASCII file name is also what makes writeNodes count the
  // COLLAR and ASCII nodes.
  p->collarUnits = ystr_Duplicate(u"meters");
  p->collarExtent = 50.0;
  p->asciiOutputFile = ystr_Duplicate(fromUtf8(c.outDir + "/project_tiles.txt").c_str());
  return true;
}

// Writes every node of the project on its own, in the tree a project file
// keeps; false with the first failure said.
bool writeNodes(Yhfs_File* f, const Ymso_MosaicInfo* p, int& nodes) {
  Yerr_ErrorReport* err = nullptr;
  bool ok = true;
  // The write itself happens while the argument rc is evaluated, so put only records the outcome.
  // A failure does not stop the remaining writes: the first one is said, later ones stay silent,
  // and ok remains false.
  auto put = [&](const char* what, int32_t rc) {
    if (rc == 0) {
      ++nodes;
      return;
    }
    if (ok) demo::say("writing %s: %s", what, demo::why(err).c_str());
    ok = false;
  };
  // List indices start at 0 and node names at 1: index 0 gives "Image_1", and index 1 with the
  // suffix "_LikeArea" gives "Image_2_LikeArea".
  auto numbered = [](const char* base, int32_t i, const char* suffix = "") {
    return fromUtf8(std::string(base) + std::to_string(i + 1) + suffix);
  };
  // Children name their parent by its path, so each parent node is written before the loop that
  // fills it. The same order holds for the other top nodes below.
  put("Mosaic_Info", ymso_MosaicNodeWrite(f, u"Mosaic_Info", p, &err));
  for (int32_t i = 0; i < ydlm_CountList(p->images); ++i) {
    const Ymso_Image* im = demo::item<Ymso_Image>(p->images, i);
    // The first image gives node "Image_1" and path ":Mosaic_Info:Image_1". The path is built from
    // node, so node has to be declared first.
    const std::u16string node = numbered("Image_", i), path = u":Mosaic_Info:" + node;
    put("an image", ymso_ImageNodeWrite(f, u":Mosaic_Info", node.c_str(), im, &err));
    put("a resample info",
        ymso_ResampleNodeWrite(f, path.c_str(), u"Resample_Info", im->resampleInfo, &err));
    // The match information is optional; buildProject gives one to the first image alone.
    if (im->matchInfo)
      put("a match info", ymso_MatchNodeWrite(f, path.c_str(), u"Match_Info", im->matchInfo, &err));
    put("an image outline",
        ymso_CblockNodeWrite(f, path.c_str(), u"Object_1", im->object->native->blocks[0], &err));
  }
  for (int32_t i = 0; i < ydlm_CountList(p->intersects); ++i) {
    const Ymso_Intersect* in = demo::item<Ymso_Intersect>(p->intersects, i);
    const std::u16string node = numbered("Intersect_", i), path = u":Mosaic_Info:" + node;
    put("an intersect", ymso_IntersectNodeWrite(f, u":Mosaic_Info", node.c_str(), in, &err));
    put("an overlap",
        ymso_CblockNodeWrite(f, path.c_str(), u"Object_1", in->object->native->blocks[0], &err));
  }
  for (int32_t i = 0; i < ydlm_CountList(p->cutlines); ++i) {
    const Ymso_Cutline* cut = demo::item<Ymso_Cutline>(p->cutlines, i);
    const std::u16string node = numbered("Cutline_", i), path = u":Mosaic_Info:" + node;
    put("a cutline", ymso_CutlineNodeWrite(f, u":Mosaic_Info", node.c_str(), cut, &err));
    put("a cutline's line",
        ymso_CblockNodeWrite(f, path.c_str(), u"Object_1", cut->object->native->blocks[0], &err));
  }
  for (int32_t i = 0; i < ydlm_CountList(p->outputs); ++i) {
    const Ymso_Output* out = demo::item<Ymso_Output>(p->outputs, i);
    const std::u16string node = numbered("Output_", i), path = u":Mosaic_Info:" + node;
    put("an output", ymso_OutputNodeWrite(f, u":Mosaic_Info", node.c_str(), out, &err));
    put("an output's tile",
        ymso_CblockNodeWrite(f, path.c_str(), u"Object_1", out->object->native->blocks[0], &err));
  }

  put("CB_Info", ymso_CBInfoNodeWrite(f, u"CB_Info", p, &err));
  int32_t excluded = 0;
  for (int32_t i = 0; i < ydlm_CountList(p->images); ++i) {
    const Ymso_Image* im = demo::item<Ymso_Image>(p->images, i);
    const std::u16string node = numbered("Image_", i), path = u":CB_Info:" + node;
    put("an image's colour balancing",
        ymso_ImageCBInfoNodeWrite(f, u":CB_Info", node.c_str(), im, &err));
    // Each band's record goes one level deeper, as in ":CB_Info:Image_1:Layer_1".
    for (int32_t b = 0; b < p->nbands; ++b) {
      const std::u16string layer = numbered("Layer_", b);
      put("a band's colour balancing",
          sc::mso::writeLayerCBInfo(f, path.c_str(), layer.c_str(), im->cbInfos[b], &err));
    }
    // One image with an active range is enough to set the flag for the whole project. It is
    // gathered in this loop because the Exclude_Info node below needs it before its children are
    // written.
    excluded |= im->spectralExcludeArea && im->spectralExcludeArea->bSpectralExcludeArea;
  }
  put("Exclude_Info", ymso_ExcludeInfoNodeWrite(f, u"Exclude_Info", &excluded, &err));
  for (int32_t i = 0; i < ydlm_CountList(p->images); ++i) {
    const Ymso_Image* im = demo::item<Ymso_Image>(p->images, i);
    // Images without a range leave a gap in the numbering, because the name keeps the image's own
    // number: here there is an Image_2_LikeArea but no Image_1_LikeArea.
    if (!im->spectralExcludeArea) continue;
    const std::u16string node = numbered("Image_", i, "_LikeArea");
    put("an exclusion range", ymso_SpectralExcludeAreaNodeWrite(f, u":Exclude_Info", node.c_str(),
                                                                im->spectralExcludeArea, &err));
  }
  put("ExternalReference", ymso_ExtReferenceNodeWrite(f, u"ExternalReference", p, &err));
  put("Elevation", ymso_ElevationNodeWrite(f, u"Elevation", &err));
  for (int32_t i = 0; i < ydlm_CountList(p->images); ++i)
    put("an image's elevation",
        ymso_ImageElevationNodeWrite(f, u":Elevation", numbered("Image_", i).c_str(),
                                     demo::item<Ymso_Image>(p->images, i), &err));
  put("86Specific", ymso_86SpecificNodeWrite(f, u"86Specific", p, &err));
  put("ImageDodging", ymso_ImageDodgingNodeWrite(f, u"ImageDodging", &p->dodge_images, &err));
  for (int32_t i = 0; i < ydlm_CountList(p->images); ++i)
    put("an image's dodging",
        ymso_ImageIDInfoNodeWrite(f, u":ImageDodging", numbered("Image_", i).c_str(),
                                  demo::item<Ymso_Image>(p->images, i)->idInfo, &err));
  put("Rotation", ymso_RotationNodeWrite(f, u"Rotation", &err));
  put("OutputParameters", ymso_OutputParamsNodeWrite(f, u"OutputParameters", &err));
  // Each output parameter is written only when it is set: here ASCII and COLLAR.
  auto maybe = [&](const char* what, int32_t rc, bool set) {
    // The write call has already run as an argument when set is tested. So set decides whether its
    // result is counted or reported, and the return code for a parameter that is not set is
    // ignored.
    if (set) put(what, rc);
  };
  const Ytxt_Text* P = u":OutputParameters";
  maybe("AOI", ymso_AOIOutputNodeWrite(f, P, u"AOI", p, &err), p->aoiOutputFile);
  maybe("ASCII", ymso_ASCIIOutputNodeWrite(f, P, u"ASCII", p, &err), p->asciiOutputFile);
  maybe("MSH", ymso_MSHOutputNodeWrite(f, P, u"MSH", p, &err), p->mshOutputFile);
  maybe("USGS", ymso_USGSOutputNodeWrite(f, P, u"USGS", p, &err), p->usgsSeriesName);
  maybe("VEC", ymso_VECOutputNodeWrite(f, P, u"VEC", p, &err), p->vecOutputFile);
  maybe("BoundaryAOI", ymso_ClipAOINameNodeWrite(f, P, u"BoundaryAOI", p, &err),
        p->boundaryAoiFile);
  maybe("COLLAR", ymso_CollarNodeWrite(f, P, u"COLLAR", p, &err), p->collarUnits);
  return ok;
}

demo::Step step(60, "Project of the generated tiles and its project file", [](demo::Context& c) {
  scenegen::SceneSpec spec;
  spec.folder = c.outDir;
  spec.prefix = "project";
  spec.seed = 11;
  spec.tilesX = 3;
  spec.tilesY = 1;
  spec.projections = {"utm:32"};
  spec.dem = false;
  scenegen::Scene scene;
  std::string error;
  // Generating comes first, since buildProject opens the tiles to read their georeference.
  if (!scenegen::generate(spec, scene, error)) return demo::say("scene: %s", error.c_str()), false;
  demo::say("tiles %s/project_*.tif: %zu of %d x %d pixels, 3 bands, UTM 32", c.outDir.c_str(),
            scene.tiles.size(), spec.tileColumns, spec.tileRows);

  Yerr_ErrorReport* err = nullptr;
  sc::own::MosaicInfo p(ymso_MosaicInfoCreate(&err));
  if (!p) return demo::say("project: %s", demo::why(err).c_str()), false;
  // The reason has been said by buildProject already, and the owner p releases whatever part of
  // the project was filled.
  if (!buildProject(scene, c, p.get())) return false;
  demo::say("project: %d images, %d intersects (overlaps), %d cutline, %d output tile, %d bands",
            ydlm_CountList(p->images), ydlm_CountList(p->intersects), ydlm_CountList(p->cutlines),
            ydlm_CountList(p->outputs), p->nbands);

  const std::string file = c.outDir + "/project.mos";
  const std::u16string name = fromUtf8(file);
  Yhfs_File* f = yhfs_FileCreate(name.c_str(), yint_GetInit(), &err, 0);
  if (!f) return demo::say("%s: %s", file.c_str(), demo::why(err).c_str()), false;
  int nodes = 0;
  bool ok = writeNodes(f, p.get(), nodes);
  // The file is closed even after a failed write, and a failed close fails the step as well.
  if (yhfs_FileClose(f, &err) != 0) {
    demo::say("%s: %s", file.c_str(), demo::why(err).c_str());
    ok = false;
  }
  if (!ok) return false;
  demo::say("wrote %d nodes into %s; the tree read back:", nodes, file.c_str());

  // Opening the file anew makes the tree below show what was stored, not the records still in
  // memory.
  f = yhfs_FileOpen(name.c_str(), u"rb", yint_GetInit(), &err);
  if (!f) return demo::say("%s: %s", file.c_str(), demo::why(err).c_str()), false;
  sc::tools::TreeDumpOptions options;
  options.maxValues = 3;
  bool read = true;
  // treeDump can clear read, which becomes the result of the step even though the dump is still
  // printed.
  const std::string tree = sc::tools::treeDump(f, u":", options, &read);
  for (size_t at = 0; at < tree.size();) {
    // A last line without a newline gives npos. The length passed to substr is then cut to the
    // rest of the text, and at is set to the size, which ends the loop.
    const size_t end = tree.find('\n', at);
    demo::say("  %s", tree.substr(at, end - at).c_str());
    at = end == std::string::npos ? tree.size() : end + 1;
  }
  // Two of the records the readers give back.
  sc::own::IDInfo dodging(ymso_ImageIDInfoNodeRead(f, u":ImageDodging", u"Image_2", &err));
  sc::own::ExtReference ref(ymso_ExtReferenceNode2Read(f, u":", &err));
  if (!dodging || !ref) {
    read = false;
    demo::say("reading back: %s", demo::why(err).c_str());
  } else {
    // The means should come back as the 128 that buildProject set for each of the three bands.
    demo::say(
        "read back: the second image's dodging over %d bands, percent adjustment %g; the "
        "external reference's means %g, %g, %g",
        dodging->layer_count, dodging->draParams->values[0][YMOS_DRA_PERCENT_ADJUSTMENT],
        ref->mean[0], ref->mean[1], ref->mean[2]);
  }
  yhfs_FileClose(f, nullptr);
  demo::say("inspect with: %s %s", c.inspector.c_str(), file.c_str());
  return read;
});

}  // namespace
