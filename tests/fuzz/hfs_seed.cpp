// Writes the seed corpus of the hierarchical-file fuzz target: small valid
// files made through the yhfs_ interface, into the folder given.
#include <cstdio>
#include <string>

#include "sc_aoi.hpp"
#include "yaoi.h"
#include "yerr.hpp"
#include "yhfs.h"
#include "ymif.h"
#include "ytxt.hpp"
#include "yxfr.h"

namespace {

// The record that everyType writes as raw memory through a design, so its members must keep the
// order and types of the field list given to ymif_DesignCreate there; change both together.
struct Every {
  int32_t e;
  int32_t l;
  double d;
  double fixed[3];
  Ymif_String s;
  Ymif_DoubleArray da;
  Ymif_EnumArray ea;
  Ymif_BlockParts parts;
  Ygda_BaseData* table;
};

// Takes over err: a report is printed under the name of the step, then deleted, so the caller must
// not use it again. Null counts as success, which lets a caller return the result directly.
bool check(Yerr_ErrorReport* err, const char* what) {
  if (!err) return true;
  std::fprintf(stderr, "%s: %s\n", what, sc::ytxt::toUtf8(err->message).c_str());
  yerr_DeleteErrorReport(err);
  return false;
}

bool emptyFile(const std::u16string& name) {
  Yerr_ErrorReport* err = nullptr;
  Yhfs_File* f = yhfs_FileCreate(name.c_str(), nullptr, &err, 0);
  if (!f) return check(err, "create");
  return yhfs_FileClose(f, &err) == 0 || check(err, "close");
}

bool everyType(const std::u16string& name) {
  Yerr_ErrorReport* err = nullptr;
  Yhfs_File* f = yhfs_FileCreate(name.c_str(), nullptr, &err, 0);
  if (!f) return check(err, "create");
  // Each field is a type code, then its name; a fixed array puts its count (3) before the name,
  // the enumerations put their words after it, closed by nullptr. The final 0 ends the whole list.
  const Ymif_Design* d = ymif_DesignCreate(
      yhfs_FileDesignDictionary(f), u"Every", &err, YMIF_ENUM, u"e", u"false", u"true", nullptr,
      YMIF_LONG, u"l", YMIF_DOUBLE, u"d", YMIF_DOUBLE_FIXED, 3, u"fixed", YMIF_STRING, u"s",
      YMIF_DOUBLE_ARRAY, u"da", YMIF_ENUM_ARRAY, u"ea", u"a", u"b", nullptr, YMIF_BLOCK_PARTS,
      u"parts", YMIF_TABLE, u"table", 0);
  if (!d) return check(err, "design");
  double values[2] = {1.5, -2.25};
  int32_t enums[3] = {0, 1, 5};
  Ygda_BaseData* parts[1] = {sctest::coordMatrix({{0, 0}, {4, 0}, {4, -3}})};
  Ygda_BaseData* table = ygda_BaseDataCreate(3, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr);
  // The string's count of 4 takes in the terminator of "abc". The enumeration values -1 and 5 lie
  // outside their two-word lists, so the seed also holds values without a word.
  Every r{-1,          42,         3.25,       {1, 2, 3}, {4, const_cast<Ytxt_Text*>(u"abc")},
          {2, values}, {3, enums}, {1, parts}, table};
  // Node has to exist before Child can be put below it; && skips the second write if the first
  // fails.
  bool ok = yhfs_ObjectWrite(f, u":", u"Node", nullptr, YHFS_WRITE_CREATE, &r, d, &err) == 0 &&
            yhfs_ObjectWrite(f, u":Node", u"Child", u"Other", YHFS_WRITE_CREATE, &r, d, &err) == 0;
  // The record only points at these matrices, so they must outlive both writes; freeing them ahead
  // of the test covers the failure path too.
  ygda_BaseDataDelete(parts[0]);
  ygda_BaseDataDelete(table);
  if (!ok) return check(err, "write");
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  mi->proName = yprj_CharStrCreate(u"UTM");
  mi->units = yprj_CharStrCreate(u"meters");
  // Centres from 100 to 190 at a pixel size of 10 make 90 / 10 + 1 = 10 columns, and likewise 10
  // rows.
  mi->upperLeftCenter = {100, 200};
  mi->lowerRightCenter = {190, 110};
  mi->pixelSize = {10, 10};
  yprj_MapInfoWrite(f, u":Node", mi, nullptr);
  yprj_MapInfoFree(mi);
  Yxfr_XForm* shift = yxfr_XFormCreateTranslation(10, -5, nullptr);
  Yxfr_XForm* scale = yxfr_XFormScaleXY(0, 2, 2, nullptr);
  Yxfr_XForm* both = yxfr_XFormCompose(shift, scale, 0, nullptr);
  yxfr_XFormWrite(f, u":Node", both, nullptr);
  yxfr_XFormWriteWithName(f, u":", shift, u"Output_1", nullptr);
  yxfr_XFormFree(&shift, nullptr);
  yxfr_XFormFree(&scale, nullptr);
  yxfr_XFormFree(&both, nullptr);
  return yhfs_FileClose(f, &err) == 0 || check(err, "close");
}

bool aoiFile(const std::u16string& name, int32_t mode) {
  Yerr_ErrorReport* err = nullptr;
  Yaoi_AreaOfInterest* a = yaoi_AreaOfInterestCreate(mode);
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
  info->mapInfo = sctest::unitMapInfo(10, 10);
  // The second ring, a triangle, lies wholly inside the first, a square from (1, -1) to (8, -8).
  Yfga_CoordBlock* rings =
      sctest::ringBlock({{{1, -1}, {8, -1}, {8, -8}, {1, -8}}, {{3, -3}, {6, -3}, {6, -6}}});
  sctest::setPolygonElement(info, rings, u"other", nullptr, &err);
  sctest::addAnnotationObject(a, info);
  yant_RectangleElementSetValues(info, nullptr, 0, 0, 5, -5, nullptr);
  sctest::addAnnotationObject(a, info);
  yfga_CoordBlockDelete(rings, nullptr);
  yant_AnnotationInfoFree(info);
  if (err) return check(err, "polygon");
  Yhfs_File* f = yhfs_FileCreate(name.c_str(), nullptr, &err, 0);
  bool ok = f && yaoi_WriteAoiToHfsFile(f, u":", nullptr, a, &err) == 0;
  yaoi_AreaOfInterestDelete(a);
  // The file is closed even after a failed write, but then without &err, so that the write's
  // report is kept for check.
  if (f && yhfs_FileClose(f, ok ? &err : nullptr) != 0) ok = false;
  return ok || check(err, "aoi");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hfs_seed <folder>\n");
    return 2;
  }
  std::u16string dir = sc::ytxt::fromUtf8(argv[1]) + u"/";
  bool ok = emptyFile(dir + u"empty.hfs") && everyType(dir + u"types.hfs") &&
            aoiFile(dir + u"union.aoi", YAOI_MODE_UNION) &&
            aoiFile(dir + u"intersection.aoi", YAOI_MODE_INTERSECTION);
  return ok ? 0 : 1;
}
