// Looking inside hierarchical files without knowing their objects: the
// objects of a node (its own and its attached ones) with their kinds, sizes
// and stored layouts, and the inspector seamcraft_hfsdump run on a file the
// test writes and on damaged ones.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sc_aoi.hpp"
#include "sc_test.hpp"
#include "yaoi.h"
#include "yhfs.h"
#include "ymif.h"
#include "yxfr.h"

using sctest::message;

namespace {

struct ImageNode {
  int32_t id;
  Ymif_String name;
  double color[3];
};

const Ymif_Design* imageNodeDesign(Ymif_Dictionary* dict) {
  return ymif_DesignCreate(dict, u"Ymso_ImageNode", nullptr, YMIF_LONG, u"image_ID", YMIF_STRING,
                           u"imagename", YMIF_DOUBLE_FIXED, 3, u"color", 0);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes a file of: an image node with an object and map information,
// projection parameters and a transform attached; a node holding a long
// text under a name with a control sequence; and an AOI (an outline with a
// hole).
void writeSample(const std::string& path) {
  const std::u16string name = sctest::wide(path);
  Yerr_ErrorReport* err = nullptr;
  Yhfs_File* f = yhfs_FileCreate(name.c_str(), yint_GetInit(), &err, 0);
  ASSERT_NE(f, nullptr) << message(err);
  ImageNode n{7, {10, const_cast<Ytxt_Text*>(u"north.tif")}, {1, 0.5, 0}};
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"Image_1", nullptr, YHFS_WRITE_CREATE, &n,
                             imageNodeDesign(yhfs_FileDesignDictionary(f)), &err),
            0)
      << message(err);
  Yprj_MapInfo mi{};
  mi.proName = const_cast<Ytxt_Text*>(u"UTM");
  mi.units = const_cast<Ytxt_Text*>(u"meters");
  mi.upperLeftCenter = {500005, 4200005};
  mi.lowerRightCenter = {500195, 4199905};
  mi.pixelSize = {10, 10};
  Yprj_ProParameters* pp = yprj_ProParametersCreateFromDefinition(u"EPSG:32632", &err);
  ASSERT_NE(pp, nullptr) << message(err);
  Yxfr_XForm* t = yxfr_XFormCreateFromMapInfo(&mi, &err);
  ASSERT_NE(t, nullptr) << message(err);
  EXPECT_EQ(yprj_MapInfoWrite(f, u":Image_1", &mi, &err), 0) << message(err);
  EXPECT_EQ(yprj_ProParametersWrite(f, u":Image_1", pp, &err), 0) << message(err);
  EXPECT_EQ(yxfr_XFormWrite(f, u":Image_1", t, &err), 0) << message(err);
  yprj_ProParametersFree(pp);
  yxfr_XFormFree(&t, nullptr);
  // A long text under a name that would clear the screen.
  const Ymif_Design* note =
      ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"Note", nullptr, YMIF_STRING, u"text", 0);
  const std::u16string longText(200, u'x');
  Ymif_String text{201, const_cast<Ytxt_Text*>(longText.c_str())};
  EXPECT_EQ(
      yhfs_ObjectWrite(f, u":", u"bad\x1b[2Jname", nullptr, YHFS_WRITE_CREATE, &text, note, &err),
      0)
      << message(err);
  // The AOI, an outline with a hole in a 40 x 12 grid.
  Yprj_MapInfo* unit = sctest::unitMapInfo(40, 12);
  Yfga_CoordBlock* rings = sctest::ringBlock(
      {{{2, -1}, {37, -1}, {30, -10}, {6, -10}}, {{14, -3}, {24, -3}, {24, -7}, {14, -7}}});
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(yint_GetInit());
  info->mapInfo = yprj_MapInfoCopy(unit, 0, nullptr);
  EXPECT_EQ(sctest::setPolygonElement(info, rings, u"other", nullptr, nullptr), 0);
  Yaoi_AreaOfInterest* aoi = yaoi_AreaOfInterestCreate(YAOI_MODE_UNION);
  EXPECT_EQ(sctest::addAnnotationObject(aoi, info), 0);
  EXPECT_EQ(yaoi_WriteAoiToHfsFile(f, u":", u"Mask", aoi, &err), 0) << message(err);
  yaoi_AreaOfInterestDelete(aoi);
  yant_AnnotationInfoFree(info);
  yfga_CoordBlockDelete(rings, nullptr);
  yprj_MapInfoFree(unit);
  ASSERT_EQ(yhfs_FileClose(f, &err), 0) << message(err);
}

TEST(HfsEntryObjects, KindsSizesTypeNamesAndStoredDesigns) {
  sctest::TempDir dir;
  const std::string path = dir.file("sample.mos");
  writeSample(path);
  Yerr_ErrorReport* err = nullptr;
  Yhfs_File* f = yhfs_FileOpen(sctest::wide(path).c_str(), u"rb", yint_GetInit(), &err);
  ASSERT_NE(f, nullptr) << message(err);

  // The node's own object first, then its attached objects in kind order.
  const Yhfs_Entry* image = yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":Image_1", &err);
  ASSERT_NE(image, nullptr) << message(err);
  ASSERT_EQ(yhfs_EntryObjectCount(image), 4);
  const char* types[] = {"Ymso_ImageNode", "Yprj_MapInfo", "Yprj_ProParameters", "Yxfr_XForm"};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(yhfs_EntryObjectKind(image, i), i);
    EXPECT_EQ(sctest::utf8(yhfs_EntryObjectTypeName(image, i)), types[i]);
    EXPECT_GT(yhfs_EntryObjectSize(image, i), 0);
  }
  // id (4 bytes), "north.tif" (4 + 9 x 2), three doubles (24).
  EXPECT_EQ(yhfs_EntryObjectSize(image, 0), 50);
  for (int32_t bad : {-1, 4}) {
    EXPECT_EQ(yhfs_EntryObjectKind(image, bad), -1);
    EXPECT_EQ(yhfs_EntryObjectSize(image, bad), -1);
    EXPECT_EQ(yhfs_EntryObjectTypeName(image, bad), nullptr);
    EXPECT_EQ(yhfs_EntryObjectDesign(image, bad, &err), nullptr);
    EXPECT_NE(err, nullptr);
    yerr_DeleteErrorReport(err);
    err = nullptr;
  }
  // A node with only children, and the null entry.
  const Yhfs_Entry* root = yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":", &err);
  EXPECT_EQ(yhfs_EntryObjectCount(root), 0);
  EXPECT_EQ(yhfs_EntryObjectCount(nullptr), 0);
  EXPECT_EQ(yhfs_EntryObjectKind(nullptr, 0), -1);

  // The stored layout as a design reads the object back without the
  // writer's design, and the record of the writer's layout matches it.
  const Ymif_Design* d = yhfs_EntryObjectDesign(image, 0, &err);
  ASSERT_NE(d, nullptr) << message(err);
  EXPECT_EQ(sctest::utf8(d->name), "Ymso_ImageNode");
  const Ymif_Design* writer = imageNodeDesign(nullptr);
  ASSERT_EQ(d->fieldCount, writer->fieldCount);
  for (int32_t i = 0; i < d->fieldCount; ++i) {
    EXPECT_EQ(sctest::utf8(d->fields[i].name), sctest::utf8(writer->fields[i].name));
    EXPECT_EQ(d->fields[i].code, writer->fields[i].code);
    EXPECT_EQ(d->fields[i].offset, writer->fields[i].offset);
  }
  ImageNode back{};
  ASSERT_EQ(yhfs_EntryObjectRead(image, 0, &back, d, &err), 0) << message(err);
  EXPECT_EQ(back.id, 7);
  EXPECT_EQ(sctest::utf8(back.name.text), "north.tif");
  EXPECT_DOUBLE_EQ(back.color[1], 0.5);
  ymif_RecordClear(d, &back);
  // A design of another type for a field fails the read and leaves the
  // record alone.
  const Ymif_Design* wrong =
      ymif_DesignCreate(nullptr, u"Wrong", nullptr, YMIF_DOUBLE, u"image_ID", 0);
  double untouched = 3.0;
  EXPECT_EQ(yhfs_EntryObjectRead(image, 0, &untouched, wrong, &err), -1);
  EXPECT_NE(message(err).find("image_ID"), std::string::npos) << message(err);
  EXPECT_EQ(untouched, 3.0);
  yerr_DeleteErrorReport(err);
  err = nullptr;
  ymif_DesignDestroy(wrong);
  ymif_DesignDestroy(writer);
  ymif_DesignDestroy(d);

  // An attached object reads the same way.
  d = yhfs_EntryObjectDesign(image, 1, &err);
  ASSERT_NE(d, nullptr) << message(err);
  const Ymif_Field* ul = ymif_DesignFindField(d, u"upperLeftCenter");
  ASSERT_NE(ul, nullptr);
  std::vector<uint64_t> record(static_cast<size_t>(d->recordSize) / 8 + 1, 0);
  ASSERT_EQ(yhfs_EntryObjectRead(image, 1, record.data(), d, &err), 0) << message(err);
  const double* xy =
      reinterpret_cast<const double*>(reinterpret_cast<const char*>(record.data()) + ul->offset);
  EXPECT_EQ(xy[0], 500005);
  EXPECT_EQ(xy[1], 4200005);
  ymif_RecordClear(d, record.data());
  ymif_DesignDestroy(d);
  EXPECT_EQ(yhfs_FileClose(f, &err), 0);
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the inspector with the arguments (each quoted for the shell).
Outcome inspect(const sctest::TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = "'" SC_HFSDUMP "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
  cmd += " >'" + out + "' 2>'" + err + "'";
  Outcome r;
  const int s = std::system(cmd.c_str());
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// True when the lines appear in text in this order.
::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& l : lines) {
    const size_t found = text.find(l, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << l << "\" not found (in order) in:\n" << text;
    at = found + l.size() - (l.ends_with('\n') ? 1 : 0);  // the next may start at that line end
  }
  return ::testing::AssertionSuccess();
}

TEST(HfsInspector, PrintsTheTreeOfAFile) {
  sctest::TempDir dir;
  const std::string path = dir.file("sample.mos");
  writeSample(path);
  Outcome r = inspect(dir, {path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(inOrder(r.out, {
                                 path + ": hierarchical file of ",
                                 "\n: (root)  (3 children)\n",
                                 "\n  Image_1\n",
                                 "\n    object Ymso_ImageNode, 50 bytes, 3 fields\n",
                                 "\n      image_ID = 7\n",
                                 "\n      imagename = \"north.tif\"\n",
                                 "\n      color = [1, 0.5, 0]\n",
                                 "\n    map information Yprj_MapInfo, ",
                                 "\n      upperLeftCenter = [500005, 4200005]\n",
                                 "\n      units = \"meters\"\n",
                                 "\n    projection parameters Yprj_ProParameters, ",
                                 "\n      proZone = 32\n",
                                 "\n    transform Yxfr_XForm, ",
                                 "\n  bad\\x1B[2Jname\n",
                                 "\n      text = \"xxxx",
                                 "... (200 characters)\"\n",
                                 "\n  Mask  (1 child)\n",
                                 "\n    object Yaoi_AreaOfInterest, ",
                                 "\n    AOI: 1 object, their union, map box (2, -10) - (37, -1)\n",
                                 "\n    AoiObject_1\n",
                                 "\n        rings = 2 parts\n",
                                 "\n          part 0: table 2 x 4 f64: [(2, -1), (37, -1), "
                                 "(30, -10), (6, -10)]\n",
                             }));
  // A control sequence in a name is shown, never sent to the terminal.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);

  // --full shows long texts whole; --brief leaves the values out.
  r = inspect(dir, {"--full", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("text = \"" + std::string(200, 'x') + "\"\n"), std::string::npos);
  r = inspect(dir, {"-b", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(inOrder(r.out, {"\n  Image_1\n", "\n    object Ymso_ImageNode, 50 bytes, 3 fields\n",
                              "\n    transform Yxfr_XForm, "}));
  EXPECT_EQ(r.out.find(" = "), std::string::npos) << r.out;
}

TEST(HfsInspector, ReportsMissingAndDamagedFilesAndUsage) {
  sctest::TempDir dir;
  const std::string good = dir.file("good.mos");
  writeSample(good);
  const std::string bytes = slurp(good);
  struct Case {
    const char* name;
    std::string content;  // written as the file; "(none)" writes nothing
    const char* reason;   // part of the report
  };
  std::string flipped = bytes;
  flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x40);
  const Case cases[] = {
      {"missing.mos", "(none)", "No such file"},
      {"empty.mos", "", "not a hierarchical file"},
      {"text.mos", "Image_1 = north.tif\n", "not a hierarchical file"},
      {"truncated.mos", bytes.substr(0, bytes.size() - 7), "truncated"},
      {"flipped.mos", flipped, "checksum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    if (c.content != "(none)") std::ofstream(path, std::ios::binary) << c.content;
    Outcome r = inspect(dir, {path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("seamcraft_hfsdump: ")) << r.err;
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // A damaged file among good ones: the others are still printed.
  Outcome r = inspect(dir, {dir.file("truncated.mos"), good});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(good + ": hierarchical file of "), std::string::npos);
  EXPECT_NE(r.err.find("truncated.mos"), std::string::npos);

  r = inspect(dir, {});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("usage: seamcraft_hfsdump")) << r.err;
  r = inspect(dir, {"--frobnicate", good});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown option --frobnicate"), std::string::npos) << r.err;
  for (const char* help : {"-h", "--help"}) {
    r = inspect(dir, {help});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("usage: seamcraft_hfsdump")) << r.out;
  }
}

}  // namespace
