// Demo step: a project file made the way an editor makes one.  Generated
// tiles with a rotated collar in UTM zones 32 and 33 are set up as project
// images with computed active areas, the output projection is set to UTM
// zone 33, the overlaps are derived and the project is written with
// ymso_MosaicWrite; ymso_MosaicRead gives it back (images, intersects, fit
// RMS printed).  Then the project is rewritten with one image fewer and the
// tree dump shows that no node of the removed image is left.
#include <string>

#include "demo.hpp"
#include "project_file_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "scenegen.hpp"
#include "treedump.hpp"
#include "ymso.h"
#include "ytxt.hpp"

namespace {

using sc::ytxt::fromUtf8;
using sc::ytxt::toUtf8;

std::string base(const Ytxt_Text* path) {
  const std::string s = toUtf8(path);
  // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, so the whole name is
  // returned.
  return s.substr(s.find_last_of('/') + 1);
}

int32_t vertices(const Ymos_CoordinateBlockArray* a) {
  // Each level is tested before the next is followed, and a missing one gives 0. The count is the
  // number of columns of the first matrix in the first block, so further rings are not included.
  return a && a->count > 0 && a->blocks[0] && a->blocks[0]->matrices[0]
             ? a->blocks[0]->matrices[0]->columns
             : 0;
}

void printProject(const Ymso_MosaicInfo* p) {
  for (int32_t i = 0; i < ydlm_CountList(p->images); ++i) {
    const Ymso_Image* im = demo::item<Ymso_Image>(p->images, i);
    demo::say("  image %d: %s, id %d, active area of %d vertices, %d intersect(s), fit RMS %.4f px",
              i + 1, base(im->imagename).c_str(), im->image_ID, vertices(im->object->native),
              im->intersectCount, im->resampleInfo ? im->resampleInfo->computed_total_rms : 0.0);
  }
  for (int32_t i = 0; i < ydlm_CountList(p->intersects); ++i) {
    const Ymso_Intersect* in = demo::item<Ymso_Intersect>(p->intersects, i);
    // imageIndex counts from 0 and is printed plus 1 to match the image numbers above, while
    // polygonIndex is printed as stored.
    demo::say("  intersect %d: of image %d, polygon %d, stitch type %d, feather distance %g", i + 1,
              in->imageIndex + 1, in->polygonIndex, in->stitchtype, in->feather_distance);
  }
}

// The numbered children of parent past count (what a rewrite must remove).
int surplus(Yhfs_File* f, const char16_t* parent, const char16_t* prefix, int32_t count) {
  // A parent that does not exist is no failure here: its report is thrown away, e stays null and
  // the count is 0.
  Yerr_ErrorReport* dropped = nullptr;
  const Yhfs_Entry* e = yhfs_EntrySeek(f, YHFS_SEEK_PATH, parent, &dropped);
  yerr_DeleteErrorReport(dropped);
  int n = 0;
  // With two images left, a child Image_3 is surplus because 3 > 2, while Image_1 and Image_2 are
  // not.
  for (int32_t i = 0; e && i < yhfs_EntryChildCount(e); ++i)
    if (sc::mso::numberedChild(yhfs_EntryChildName(e, i), prefix, u"") > count) ++n;
  return n;
}

bool run(demo::Context& c) {
  scenegen::SceneSpec spec;
  spec.folder = c.outDir;
  spec.prefix = "projfile";
  spec.seed = 21;
  spec.tilesX = 3;
  spec.tilesY = 1;
  spec.projections = {"utm:32", "utm:33"};
  spec.collarDegrees = 4.0;
  spec.dem = false;
  scenegen::Scene scene;
  std::string error;
  if (!scenegen::generate(spec, scene, error)) return demo::say("scene: %s", error.c_str()), false;
  demo::say("tiles %s/projfile_*.tif: %zu of %d x %d pixels, UTM 32 and 33, rotated collars",
            c.outDir.c_str(), scene.tiles.size(), spec.tileColumns, spec.tileRows);

  // A new project takes the output space it is given: UTM zone 33 at the
  // tiles' pixel size.
  Yerr_ErrorReport* err = nullptr;
  sc::own::MosaicInfo p(ymso_MosaicInfoCreate(&err));
  if (!p) return demo::say("project: %s", demo::why(err).c_str()), false;
  sc::own::ProParams utm33(yprj_ProParametersCreateByName(u"EPSG:32633"));
  sc::own::MapInfo grid(yprj_MapInfoCreate());
  grid->proName = yprj_CharStrCreate(u"UTM");
  grid->units = yprj_CharStrCreate(u"meters");
  grid->upperLeftCenter = {300005, 5160005};
  // These are pixel centres, so 256 pixels of 10 m have 255 steps between the first and the last:
  // x ends at 302555 and y at 5157455.
  grid->lowerRightCenter = {300005 + 10.0 * 255, 5160005 - 10.0 * 255};
  grid->pixelSize = {spec.pixelSize, spec.pixelSize};
  // The output projection is set before the images come in, because their set-up and the
  // reprojection of their points work against the project. Success is judged by err alone, which
  // is why it has to be null before the call.
  ymso_SetOutputProjection(p.get(), grid.get(), utm33.get(), 0, nullptr, &err);
  if (err) return demo::say("output projection: %s", demo::why(err).c_str()), false;

  for (const scenegen::TileInfo& t : scene.tiles) {
    Ymso_Image* im = ymso_ImageCreate(fromUtf8(t.path).c_str(), &err);
    // The image is deleted here if it could not be added; after that it belongs to the project's
    // list.
    if (!im || ydlm_Add(p->images, &im, &err) != 0)
      return ymso_ImageDelete(im, nullptr),
             demo::say("%s: %s", t.path.c_str(), demo::why(err).c_str()), false;
    im->image_ID = ymso_FindUniqueImageID(p.get(), 0);
    // The three calls for an image build on each other: set-up first, then the active area, then
    // the reprojection of its points.
    ymso_SetImageParameters(p.get(), im, yint_GetInit(), &err);
    if (err) return demo::say("set-up of %s: %s", t.path.c_str(), demo::why(err).c_str()), false;
    // The valid pixels' outline (background 0 in band 1).
    ymso_SetImageAreaCompute(im, 0, 0, 0, 0, 0, 0, 0, yint_GetInit(), &err);
    if (err) return demo::say("area of %s: %s", t.path.c_str(), demo::why(err).c_str()), false;
    ymso_ReprojectImagePoints(p.get(), im, yint_GetInit(), &err);
    yerr_DeleteErrorReport(err);  // an RMS above the tolerance is only a warning
    // Without this reset the warning would still be in err for the next tile, and the test after
    // its set-up would take it for a failure.
    err = nullptr;
  }
  // Overlaps come from the active areas, so this waits until the loop has given each image its
  // own.
  if (!sc::mso::deriveOverlaps(p.get(), nullptr, 0, 0, u"demo", &err))
    return demo::say("overlaps: %s", demo::why(err).c_str()), false;
  for (int32_t i = 0; i < ydlm_CountList(p->intersects); ++i) {
    Ymso_Intersect* in = demo::item<Ymso_Intersect>(p->intersects, i);
    in->stitchtype = 5;  // feathering
    in->feather_distance = 40;
  }

  const std::string file = c.outDir + "/projfile.mos";
  const std::u16string name = fromUtf8(file);
  ymso_MosaicWrite(name.c_str(), p.get(), yint_GetInit(), &err);
  if (err) return demo::say("write: %s", demo::why(err).c_str()), false;
  int32_t readOnly = 0;
  // The project is read into a second record, so what is printed next comes from the file and not
  // from p.
  sc::own::MosaicInfo back(ymso_MosaicRead(name.c_str(), yint_GetInit(), &readOnly, &err));
  if (!back) return demo::say("read: %s", demo::why(err).c_str()), false;
  demo::say("wrote and read back %s (read-only %d): %d images, %d intersects", file.c_str(),
            readOnly, ydlm_CountList(back->images), ydlm_CountList(back->intersects));
  printProject(back.get());

  // One image fewer: the last one goes, with its intersects.
  const int32_t last = ydlm_CountList(back->images) - 1;
  // The order matters: each call finds the image through its list entry. The colour balancing goes
  // while the image still exists, then the image, and last the entry that pointed to it.
  ymso_ImageCBInfoDelete(back.get(), demo::item<Ymso_Image>(back->images, last), nullptr);
  ymso_ImageDelete(demo::item<Ymso_Image>(back->images, last), nullptr);
  ydlm_Delete(back->images, last, nullptr);
  // The intersects are derived anew for the remaining images, so that none refers to the index
  // just removed.
  if (!sc::mso::deriveOverlaps(back.get(), nullptr, 0, 0, u"demo", &err))
    return demo::say("overlaps: %s", demo::why(err).c_str()), false;
  // The rewrite goes to the same name, where the first write left nodes for three images. This is
  // the case the surplus count below checks.
  ymso_MosaicWrite(name.c_str(), back.get(), yint_GetInit(), &err);
  if (err) return demo::say("rewrite: %s", demo::why(err).c_str()), false;

  Yhfs_File* f = yhfs_FileOpen(name.c_str(), u"rb", yint_GetInit(), &err);
  if (!f) return demo::say("%s: %s", file.c_str(), demo::why(err).c_str()), false;
  sc::tools::TreeDumpOptions options;
  options.fields = false;
  bool read = true;
  const std::string tree = sc::tools::treeDump(f, u":", options, &read);
  demo::say("rewritten with %d images; the tree:", ydlm_CountList(back->images));
  for (size_t at = 0; at < tree.size();) {
    const size_t end = tree.find('\n', at);
    demo::say("  %s", tree.substr(at, end - at).c_str());
    at = end == std::string::npos ? tree.size() : end + 1;
  }
  const int32_t images = ydlm_CountList(back->images);
  // Images and intersects shrink by different numbers, so the intersect nodes are held against
  // their own count. The image count applies under each of the other parents.
  const int left = surplus(f, u":Mosaic_Info", u"Image_", images) +
                   surplus(f, u":Mosaic_Info", u"Intersect_", ydlm_CountList(back->intersects)) +
                   surplus(f, u":CB_Info", u"Image_", images) +
                   surplus(f, u":Exclude_Info", u"Image_", images) +
                   surplus(f, u":Elevation", u"Image_", images) +
                   surplus(f, u":ImageDodging", u"Image_", images);
  // The surplus count needed the open file; it is closed before the project is read from it again.
  yhfs_FileClose(f, nullptr);
  demo::say("surplus nodes of the removed image: %d", left);
  sc::own::MosaicInfo again(ymso_MosaicRead(name.c_str(), yint_GetInit(), nullptr, &err));
  if (!again) return demo::say("read of the rewrite: %s", demo::why(err).c_str()), false;
  demo::say("read back: %d images, %d intersects", ydlm_CountList(again->images),
            ydlm_CountList(again->intersects));
  demo::say("inspect with: %s %s", c.inspector.c_str(), file.c_str());
  // Three things must hold: the tree could be read, no numbered node lies past its count, and the
  // project read back has as many images as were written.
  return read && left == 0 && ydlm_CountList(again->images) == images;
}

demo::Step step(62, "Project file of images with computed areas, written, read and rewritten", run);

}  // namespace
