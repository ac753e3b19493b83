// Demo step: hierarchical files and AOIs.  Stores a record, a map
// information and a transform in a hierarchical file and reads them back,
// writes an AOI (an outline with a hole) into an AOI file, names it in a
// raster-AOI file and reads its mask layer.
#include <string>

#include "demo.hpp"
#include "sc_aoi.hpp"
#include "yaoi.h"
#include "yfio.h"
#include "yfnp.h"
#include "yimg.h"
#include "ymsc.h"
#include "ytxt.hpp"
#include "yxfr.h"

namespace {

// Writes the node and closes the file, then opens it again, so that the values printed come from
// the stored file and not from the variables they were written from.
bool fileStep(const std::string& dir, const std::string& inspector) {
  std::u16string name = sc::ytxt::fromUtf8(dir + "/demo.mos");
  // The members must match the design below in order and type: a long, a string, then three
  // doubles.
  struct Node {
    int32_t id;
    Ymif_String name;
    double color[3];
  };
  Yhfs_File* f = yhfs_FileCreate(name.c_str(), yint_GetInit(), nullptr, 0);
  if (!f) return false;
  // Each field is given as a type and a name, with a count before the name for the fixed array;
  // the final 0 ends the list.
  const Ymif_Design* d =
      ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"Ymso_ImageNode", nullptr, YMIF_LONG,
                        u"image_ID", YMIF_STRING, u"imagename", YMIF_DOUBLE_FIXED, 3, u"color", 0);
  // The string's length 10 counts the nine characters of "north.tif" and the terminating zero. Its
  // text is a literal, so this record must not be cleared the way the one read back is.
  Node n{7, {10, const_cast<Ytxt_Text*>(u"north.tif")}, {1, 0.5, 0}};
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  mi->proName = yprj_CharStrCreate(u"UTM");
  mi->units = yprj_CharStrCreate(u"meters");
  // Both corners are pixel centres, so the extent is one pixel more than their distance: 190 / 10
  // + 1 = 20 columns and 100 / 10 + 1 = 11 rows.
  mi->upperLeftCenter = {500005, 4200005};
  mi->lowerRightCenter = {500195, 4199905};
  mi->pixelSize = {10, 10};
  Yxfr_XForm* t = yxfr_XFormCreateFromMapInfo(mi, nullptr);
  // The record goes first because it creates the node Image_1, under which the map information and
  // the transform are then stored. The chain stops at the first failure.
  bool ok =
      yhfs_ObjectWrite(f, u":", u"Image_1", nullptr, YHFS_WRITE_CREATE, &n, d, nullptr) == 0 &&
      yprj_MapInfoWrite(f, u":Image_1", mi, nullptr) == 0 &&
      yxfr_XFormWrite(f, u":Image_1", t, nullptr) == 0;
  // The close stands before "&& ok" so that it runs even after a failed write; a failed close
  // fails the step too.
  ok = yhfs_FileClose(f, nullptr) == 0 && ok;
  yprj_MapInfoFree(mi);
  yxfr_XFormFree(&t, nullptr);
  if (!ok) return false;

  f = yhfs_FileOpen(name.c_str(), u"rb", yint_GetInit(), nullptr);
  if (!f) return false;
  // The design is built again because the first one came from the dictionary of the file handle
  // closed above.
  d = ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"Ymso_ImageNode", nullptr, YMIF_LONG,
                        u"image_ID", YMIF_STRING, u"imagename", YMIF_DOUBLE_FIXED, 3, u"color", 0);
  // Zeroed, so that the clearing below finds defined members even when the read fails.
  Node back{};
  ok = yhfs_ObjectRead(f, u":", u"Image_1", YHFS_BY_NAME, &back, d, nullptr) == 0;
  mi = yprj_MapInfoRead(f, u":Image_1", 0, 0, nullptr);
  t = yxfr_XFormRead(f, u":Image_1", nullptr);
  ok = ok && mi && t;
  if (ok) {
    Ygda_BaseData* p = ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
    // The point lies 100 m east and 50 m south of the upper-left pixel's centre, which is 10
    // columns and 5 rows at 10 m a pixel. The transform overwrites p in place, so the map
    // coordinates in the message are written out as text.
    ygda_BaseDataSetElement(p, 0, 0, 500105);
    ygda_BaseDataSetElement(p, 1, 0, 4199955);
    ok = yxfr_Transform(t, p, p, nullptr) == 0;
    demo::say(
        "read back Image_1: id %d, \"%s\", map UL (%.0f, %.0f); (500105, 4199955) -> pixel (%.1f, "
        "%.1f)",
        back.id, sc::ytxt::toUtf8(back.name.text).c_str(), mi->upperLeftCenter.x,
        mi->upperLeftCenter.y, ygda_BaseDataGetElement(p, 0, 0), ygda_BaseDataGetElement(p, 1, 0));
    ygda_BaseDataDelete(p);
  }
  if (ok)
    demo::say("wrote %s: a hierarchical file; inspect with: %s %s", sc::ytxt::toUtf8(name).c_str(),
              inspector.c_str(), sc::ytxt::toUtf8(name).c_str());
  // The design tells which members of the record hold memory, here the name. This is done while
  // the file whose dictionary supplied the design is still open.
  ymif_RecordClear(d, &back);
  yprj_MapInfoFree(mi);
  yxfr_XFormFree(&t, nullptr);
  yhfs_FileClose(f, nullptr);
  return ok;
}

// Builds the AOI in memory, writes it out and deletes it, then opens the mask through the
// raster-AOI file, so the picture printed depends on both files.
bool maskStep(const std::string& dir, const std::string& inspector) {
  // A 40 x 12 image in file coordinates; the AOI is an outline with a hole.
  Yprj_MapInfo* unit = sctest::unitMapInfo(40, 12);
  // Rows count downwards as negative y. The outline covers (35 + 24) / 2 * 9 = 265.5 pixels and
  // the hole 10 * 4 = 40, which leaves 225.5 to hold against the printed count.
  Yfga_CoordBlock* rings = sctest::ringBlock(
      {{{2, -1}, {37, -1}, {30, -10}, {6, -10}}, {{14, -3}, {24, -3}, {24, -7}, {14, -7}}});
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(yint_GetInit());
  // A copy, because the annotation and the unit map information are freed separately below.
  info->mapInfo = yprj_MapInfoCopy(unit, 0, nullptr);
  bool ok = sctest::setPolygonElement(info, rings, u"other", nullptr, nullptr) == 0;
  Yaoi_AreaOfInterest* aoi = yaoi_AreaOfInterestCreate(0);
  ok = ok && sctest::addAnnotationObject(aoi, info) == 0;
  yant_AnnotationInfoFree(info);
  yfga_CoordBlockDelete(rings, nullptr);
  yprj_MapInfoFree(unit);

  std::u16string aoiFile = sc::ytxt::fromUtf8(dir + "/demo.aoi");
  std::u16string rasterFile = sc::ytxt::fromUtf8(dir + "/demo.raoi");
  ok = ok && sctest::writeMaskFiles(aoi, u":", aoiFile, rasterFile);
  yaoi_AreaOfInterestDelete(aoi);
  if (!ok) return false;
  demo::say("wrote %s (the AOI; inspect with: %s %s) and %s (a raster-AOI file naming it)",
            sc::ytxt::toUtf8(aoiFile).c_str(), inspector.c_str(), sc::ytxt::toUtf8(aoiFile).c_str(),
            sc::ytxt::toUtf8(rasterFile).c_str());

  Yerr_ErrorReport* err = nullptr;
  // The suffix in parentheses names the mask layer inside the raster-AOI file.
  Yimg_Layer* mask = yimg_LayerOpen((rasterFile + u"(:BitMask)").c_str(), yint_GetInit(), &err, 0);
  if (!mask) {
    demo::say("mask layer: %s", sc::ytxt::toUtf8(err ? err->message : u"?").c_str());
    yerr_DeleteErrorReport(err);
    return false;
  }
  Yimg_PixelRect* rect = yimg_PixelRectCreate(mask->width, mask->height, YGDA_U8, nullptr);
  ok = rect && yimg_LayerRead(mask, 0, 0, mask->width, mask->height, rect, nullptr) == 0;
  long inside = 0;
  demo::say("mask layer %s(:BitMask), %d x %d, the AOI rasterised (an outline with a hole):",
            sc::ytxt::toUtf8(rasterFile).c_str(), mask->width, mask->height);
  // With ok false no row is visited, so a missing or unread rectangle is not touched.
  for (int r = 0; ok && r < mask->height; ++r) {
    std::string line;
    for (int c = 0; c < mask->width; ++c) {
      // Rows are rowStride elements apart, which need not equal the width; any nonzero byte counts
      // as inside.
      bool in = static_cast<const uint8_t*>(rect->data)[r * rect->rowStride + c] != 0;
      inside += in;
      line += in ? '#' : '.';
    }
    demo::say("  %s", line.c_str());
  }
  demo::say("%ld pixels inside", inside);
  yimg_PixelRectDelete(rect);
  yimg_LayerClose(mask, nullptr);
  // A mask that reads well but holds no inside pixel also fails the step.
  return ok && inside > 0;
}

demo::Step step(30, "Hierarchical files, AOIs and mask layers", [](demo::Context& c) {
  return fileStep(c.outDir, c.inspector) && maskStep(c.outDir, c.inspector);
});

}  // namespace
