// Block images: the block file, validation, the frame-camera model over
// flat terrain in closed form, the calibration record with its footprint
// rounding and pixel snap, and failures that must not pass as success.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "block_fixtures.hpp"
#include "block_image_internal.hpp"
#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "ybgm.h"
#include "yblk.h"
#include "ymos_block.h"
#include "ymsc.h"
#include "yxfr.hpp"

namespace {

using sctest::blockfx::Block;
using sctest::blockfx::Frame;

using sctest::Calibration;
using sctest::HeapList;
using sctest::XForm;

// Carries one point through a transform.
bool carry(const Yxfr_XForm* t, double& x, double& y) {
  // The point travels as a 2 by 1 matrix of doubles, x in element 0 and y in element 1. The same
  // matrix is source and destination, so x and y are overwritten whatever the status is; callers
  // have to test the returned bool before they use the values.
  Ygda_BaseData* m = ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  ygda_BaseDataSetElement(m, 0, 0, x);
  ygda_BaseDataSetElement(m, 1, 0, y);
  Yerr_ErrorReport* err = nullptr;
  bool ok = yxfr_Transform(t, m, m, &err) == 0;
  yerr_DeleteErrorReport(err);
  x = ygda_BaseDataGetElement(m, 0, 0);
  y = ygda_BaseDataGetElement(m, 1, 0);
  ygda_BaseDataDelete(m);
  return ok;
}

// The list stores pointers, so the address of slot i is a pointer to a pointer and is dereferenced
// once. There is no range check here: i must be below ydlm_CountList, which the caller asserts
// first. The result stays the block's and is not freed by the caller.
Ypho_ImageInfo* image(Ypho_BlockData* b, int i) {
  return *static_cast<Ypho_ImageInfo**>(ydlm_GetAddr(b->images, i, nullptr));
}

TEST(BlockFile, ReadsMapSystemElevationAndImages) {
  sctest::TempDir dir;
  Block b;
  b.elevationUnits = "feet";
  Frame second;
  second.file = "sub/second.tif";
  second.active = false;
  second.model = "none";
  b.frames.push_back(second);
  auto block = sctest::blockfx::readBlock(sctest::blockfx::writeBlock(dir, b));
  ASSERT_TRUE(block->images);
  ASSERT_EQ(ydlm_CountList(block->images), 2);
  Ypho_ImageInfo* a = image(block.get(), 0);
  EXPECT_EQ(sctest::utf8(a->fileName), dir.file("frame.tif"));
  EXPECT_EQ(a->columns, 1000);
  EXPECT_EQ(a->rows, 800);
  EXPECT_EQ(a->active, 1);
  EXPECT_EQ(a->interiorOrientation, 1);
  EXPECT_EQ(a->exteriorOrientation, 1);
  ASSERT_TRUE(a->model);
  EXPECT_DOUBLE_EQ(a->model->centreZ, 15250.0);
  Ypho_ImageInfo* s = image(block.get(), 1);
  // The name was given as the relative "sub/second.tif" and comes back joined to the block's
  // directory.
  EXPECT_EQ(sctest::utf8(s->fileName), dir.file("sub/second.tif"));
  EXPECT_EQ(s->active, 0);
  // A model of "none" leaves a null pointer, while the image itself stays in the list, so code
  // that walks the images has to test the model before using it.
  EXPECT_EQ(s->model, nullptr);
  EXPECT_EQ(sctest::utf8(block->units), "meters");
  EXPECT_TRUE(block->proParameters);
  EXPECT_EQ(block->useDem, 0);
  // The number is kept as it stands in the file, with its unit beside it. Converted to metres it
  // would read 76.2, not 250.
  EXPECT_DOUBLE_EQ(block->constantElevation, 250.0);
  EXPECT_EQ(sctest::utf8(block->elevationUnits), "feet");
}

// Editors may begin UTF-8 text with a byte-order mark: one at the very start
// is read past; anywhere else it is no JSON.
TEST(BlockFile, AByteOrderMarkAtTheStartIsRead) {
  sctest::TempDir dir;
  // These three bytes are U+FEFF in UTF-8. The cases below differ only in what stands before the
  // same valid text, so a refusal can come only from the prefix.
  const std::string bom = "\xEF\xBB\xBF";
  const std::string text = sctest::blockfx::json(Block{});
  struct Case {
    const char* what;
    std::string text;
    bool reads;
  } cases[] = {
      {"a mark at the start", bom + text, true},
      {"two marks", bom + bom + text, false},
      {"a mark after white space", " " + bom + text, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("bom" + std::to_string(n++) + ".json");
    sctest::blockfx::writeText(path, c.text);
    sctest::BlockData block(ypho_BlockDataCreate());
    block->readFlag = 1;
    Yerr_ErrorReport* err = nullptr;
    const int32_t status = ypho_BlockDataRead(block.get(), sctest::wide(path).c_str(), &err);
    if (c.reads) {
      EXPECT_EQ(status, 0) << sctest::chain(err);
      ASSERT_TRUE(block->images);
      EXPECT_EQ(ydlm_CountList(block->images), 1);
    } else {
      // A refused file has to give both the -1 status and a report that names the JSON as the
      // cause; either one alone would not pass.
      EXPECT_EQ(status, -1);
      EXPECT_NE(sctest::message(err).find("is not valid JSON"), std::string::npos)
          << sctest::message(err);
    }
    yerr_DeleteErrorReport(err);
  }
}

TEST(BlockFile, BadFilesAreReportedAndLeaveTheBlockEmpty) {
  sctest::TempDir dir;
  struct Case {
    std::string text;    // empty: no file at all
    std::string expect;  // part of the report
  } cases[] = {
      {"", "Unable to open"},
      {"{\n  \"format\": \"seamcraft-block\",\n  \"images\": [\n", "line 4"},
      {"{\"images\": []}", "format"},
      {"{\"format\": \"seamcraft-block\", \"images\": [{\"file\": \"a.tif\", \"rows\": 3}]}",
       "columns"},
      {"{\"format\": \"seamcraft-block\", \"images\": [{\"file\": \"a.tif\", \"columns\": 3, "
       "\"rows\": 3,\n"
       " \"interior\": {\"focal_length\": 150, \"pixel_size\": -1}}]}",
       "pixel_size\" (line 2) must be positive"},
      {"{\"format\": \"seamcraft-block\", \"elevation\": {\"source\": \"dem\"}, \"images\": []}",
       "names none"},
      {std::string(500, '[') + std::string(500, ']'), "nesting too deep"},
      // A projection is a definition, never a file to open (this one holds
      // a valid definition).
      {"{\"format\": \"seamcraft-block\", \"projection\": \"" + dir.file("crs.prj") +
           "\", \"images\": []}",
       "projection of the block cannot be read"},
  };
  {
    // The braces around these lines close the stream, so the definition is completely on disk
    // before the last case names this file.
    std::ofstream prj(dir.file("crs.prj"));
    prj << "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
           "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";
  }
  // There is one name for each case, in the same order, and the loop indexes this array without a
  // check. A new case needs a new name here as well.
  const char* names[] = {"b0.json", "b1.json", "b2.json", "b3.json",
                         "b4.json", "b5.json", "b6.json", "b7.json"};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    std::string path = dir.file(names[n++]);
    // With no file written, the path points at nothing and the read fails at opening, which is
    // what the first case expects.
    if (!c.text.empty()) sctest::blockfx::writeText(path, c.text);
    sctest::BlockData block(ypho_BlockDataCreate());
    block->readFlag = 1;
    std::u16string name = sctest::wide(path);
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(ypho_BlockDataRead(block.get(), name.c_str(), &err), -1);
    EXPECT_NE(sctest::message(err).find(c.expect), std::string::npos) << sctest::message(err);
    yerr_DeleteErrorReport(err);
    // Parts read before the fault must not remain: the images list and the model set are both null
    // after a failure, even where the text had a complete format entry before its error.
    EXPECT_EQ(block->images, nullptr);
    EXPECT_EQ(block->modelSet, nullptr);
  }
}

// Frames 1 to 3 have two defects each, and the reason returned shows which is tested first. No
// interior orientation wins over inactive, no exterior orientation wins over inactive, and
// inactive wins over a missing model.
TEST(ValidateBlkImage, ReasonsInTheirOrder) {
  sctest::TempDir dir;
  Block b;
  // The default frame is dropped so that image index i is the i-th call of add and lines up with
  // reasons[i].
  b.frames.clear();
  auto add = [&](auto change) {
    Frame f;
    change(f);
    b.frames.push_back(f);
  };
  add([](Frame&) {});
  add([](Frame& f) {
    f.interior = false;
    f.active = false;
  });
  add([](Frame& f) {
    f.exterior = false;
    f.active = false;
  });
  add([](Frame& f) {
    f.active = false;
    f.model = "none";
  });
  add([](Frame& f) { f.model = "none"; });
  auto block = sctest::blockfx::readBlock(sctest::blockfx::writeBlock(dir, b));
  // A null entry stands for a valid image; the other texts belong to frames 1 to 4 in the order
  // they were added.
  const char* reasons[] = {nullptr, "the image does not have interior orientation defined",
                           "the image does not have exterior orientation defined",
                           "the image is not active in the block",
                           "the image model is not defined"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    Ytxt_Text* why = nullptr;
    Yerr_ErrorReport* err = nullptr;
    int32_t ok = ymos_ValidateBlkImage(block.get(), i, &why, &err);
    // An unsuitable image is an answer, not an error: the function returns 0 with a reason and
    // leaves the report null.
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(ok, reasons[i] ? 0 : 1);
    EXPECT_EQ(sctest::utf8(why), reasons[i] ? reasons[i] : "");
    // The reason text is handed over to the caller, who frees it from the ymsc heap.
    ymsc_HeapFree(why);
  }
  Ytxt_Text* why = nullptr;
  Yerr_ErrorReport* err = nullptr;
  // Five images have indexes 0 to 4, so 5 is one past the end. The return value is 0 as for an
  // unsuitable image; only the report, together with the null reason, tells the two apart.
  EXPECT_EQ(ymos_ValidateBlkImage(block.get(), 5, &why, &err), 0);
  EXPECT_EQ(sctest::message(err), "Couldn't extract image information from block!");
  EXPECT_EQ(why, nullptr);
  yerr_DeleteErrorReport(err);
}

// A vertical camera 15000 m above flat ground at 250 m: ground pixels of
// 0.02 mm * 15000 m / 150 mm = 2 m, the image centre under the camera.
TEST(FrameModel, VerticalCameraOverFlatGroundInClosedForm) {
  sctest::TempDir dir;
  auto block = sctest::blockfx::readBlock(sctest::blockfx::writeBlock(dir, Block{}));
  Yerr_ErrorReport* err = nullptr;
  // The model's transform runs from map to pixel. Its inverse below gives pixel to map, and each
  // gets its own owner.
  XForm toPixel(yblk_ModelXFormGet(block->modelSet, 0, &err));
  ASSERT_TRUE(toPixel) << sctest::chain(err);
  XForm toMap(yxfr_XFormInvert(toPixel.get(), 0, &err));
  ASSERT_TRUE(toMap) << sctest::chain(err);
  // Whole numbers are pixel centres, so the outer edges of a 1000 by 800 image lie at -0.5, 999.5
  // and 799.5. The list holds the four outer corners, the image centre, the centre of the first
  // pixel and one point off any symmetry.
  struct Case {
    double col, row;
  } cases[] = {{-0.5, -0.5},   {999.5, -0.5}, {999.5, 799.5}, {-0.5, 799.5},
               {499.5, 399.5}, {0.0, 0.0},    {123.25, 700.0}};
  for (const Case& c : cases) {
    // Rows count downwards while y grows to the north, hence the minus sign. For column -0.5 and
    // row -0.5 this gives x = 500000 - 1000 = 499000 and y = 5000000 + 800 = 5000800.
    double x = 500000.0 + 2.0 * (c.col - 499.5), y = 5000000.0 - 2.0 * (c.row - 399.5);
    double px = x, py = y;
    ASSERT_TRUE(carry(toPixel.get(), px, py));
    EXPECT_NEAR(px, c.col, 1e-9);
    EXPECT_NEAR(py, c.row, 1e-9);
    // px and py now hold the computed pixel, not the exact one, so this step checks the whole way
    // there and back. Doubles near 5000000 are about 1e-9 apart, which is why the map tolerance is
    // wider than the pixel tolerance.
    ASSERT_TRUE(carry(toMap.get(), px, py));
    EXPECT_NEAR(px, x, 1e-7);
    EXPECT_NEAR(py, y, 1e-7);
  }
  // Corner 0 is the upper left and corner 2 the lower right, both at outer pixel edges: 500 pixels
  // of 2 m to either side of the centre and 400 above and below it.
  const Ybgm_Image* g = ybgm_ImageGet(block->modelSet, 0);
  ASSERT_TRUE(g);
  EXPECT_NEAR(g->corners[0].x, 499000.0, 1e-7);
  EXPECT_NEAR(g->corners[0].y, 5000800.0, 1e-7);
  EXPECT_NEAR(g->corners[2].x, 501000.0, 1e-7);
  EXPECT_NEAR(g->corners[2].y, 4999200.0, 1e-7);
}

TEST(FrameModel, RotationsElevationUnitsAndRoundTrips) {
  sctest::TempDir dir;
  Block b;
  b.frames[0].kappa = 90.0;
  // 820.2099737532808 feet = 250 m.
  b.elevation = 250.0 / 0.3048;
  // The unit matters for the result below. Read as metres, 820.21 would put the camera only
  // 14429.79 m above the ground, with pixels of about 1.924 m, and the 20 m step would span about
  // 10.4 pixels instead of 10.
  b.elevationUnits = "feet";
  Frame tilted;
  tilted.omega = 3.0;
  tilted.phi = -2.0;
  tilted.kappa = 31.0;
  b.frames.push_back(tilted);
  auto block = sctest::blockfx::readBlock(sctest::blockfx::writeBlock(dir, b));
  // kappa 90: the image's x axis points north.
  XForm t(yblk_ModelXFormGet(block->modelSet, 0, nullptr));
  ASSERT_TRUE(t);
  // The point lies 20 m north of the camera, which is 10 pixels of 2 m. Turned by 90 degrees, this
  // shows as 10 more columns and an unchanged row.
  double x = 500000.0, y = 5000000.0 + 20.0;
  ASSERT_TRUE(carry(t.get(), x, y));
  EXPECT_NEAR(x, 499.5 + 10.0, 1e-9);
  EXPECT_NEAR(y, 399.5, 1e-9);
  // A tilted camera: pixel -> map -> pixel.
  XForm tp(yblk_ModelXFormGet(block->modelSet, 1, nullptr));
  XForm tm(yxfr_XFormInvert(tp.get(), 0, nullptr));
  ASSERT_TRUE(tp && tm);
  // No closed form is used for the tilted camera. Nine points, from the corners to near the
  // middle, only have to come back to where they began, so this shows that the two directions
  // agree, not that either is right by itself.
  for (double c : {-0.5, 250.0, 999.5})
    for (double r : {-0.5, 400.0, 799.5}) {
      double u = c, v = r;
      ASSERT_TRUE(carry(tm.get(), u, v));
      ASSERT_TRUE(carry(tp.get(), u, v));
      EXPECT_NEAR(u, c, 1e-6);
      EXPECT_NEAR(v, r, 1e-6);
    }
}

TEST(FrameModel, StoredAndRebuiltWithItsDem) {
  sctest::TempDir dir;
  std::string dem = dir.file("flat.tif");
  // The DEM reaches 3000 m from the camera on every side, while the footprint reaches 1000 m and
  // 800 m, so each ray tested below meets the ground on the DEM.
  sctest::blockfx::writeFlatDem(dem, 497000, 4997000, 503000, 5003000, 10.0, 250.0);
  Block b;
  b.elevationSource = "dem";
  b.elevation = 0.0;  // where the DEM has no value
  b.dem = "flat.tif";
  auto block = sctest::blockfx::readBlock(sctest::blockfx::writeBlock(dir, b));
  ASSERT_EQ(block->useDem, 1);
  Yerr_ErrorReport* err = nullptr;
  XForm t(yblk_ModelXFormGet(block->modelSet, 0, &err));
  ASSERT_TRUE(t) << sctest::chain(err);
  // From here on only the decoded copy is used. Its inverse has to find the DEM again from what
  // was encoded.
  sc::yxfr::Encoder saved;
  sc::yxfr::encode(t.get(), saved);
  XForm again(sc::yxfr::decode(saved, &err));
  ASSERT_TRUE(again) << sctest::chain(err);
  XForm inverse(yxfr_XFormInvert(again.get(), 0, nullptr));
  ASSERT_TRUE(inverse);
  // Over the DEM's 250 m, as over a constant 250 m.
  double x = 499.5, y = 399.5;
  ASSERT_TRUE(carry(inverse.get(), x, y));
  EXPECT_NEAR(x, 500000.0, 1e-6);
  EXPECT_NEAR(y, 5000000.0, 1e-6);
  // The centre pixel lies under the camera at any ground height, so the check above cannot show
  // which height was used. The corner can: on the fallback height of 0 the pixels would be 2.0333
  // m wide and x would come out near 498983.3.
  x = -0.5, y = -0.5;
  ASSERT_TRUE(carry(inverse.get(), x, y));
  EXPECT_NEAR(x, 499000.0, 1e-6);
  EXPECT_NEAR(y, 5000800.0, 1e-6);
}

// Ymos_MosaicImageX of block image 0 of the file.
struct EngineEntry {
  // The entry's pointers lead into these strings, so the object must outlive every use of entry.
  // It must not be copied either: the copy's pointers would still lead into the first object's
  // strings.
  std::u16string blk, dtm, units = u"meters";
  Ymos_MosaicImageX entry{};
  EngineEntry(const std::string& block, int32_t isFile, const std::string& dtmFile, double value) {
    blk = sctest::wide(block);
    dtm = sctest::wide(dtmFile);
    entry.blk_file = blk.data();
    entry.blk_index = 0;
    entry.is_file = isFile;
    // An empty name becomes a null pointer, which is how the constant-height cases say that there
    // is no terrain file.
    entry.dtm_file = dtmFile.empty() ? nullptr : dtm.data();
    entry.const_value = value;
    entry.elevation_units = units.data();
  }
};

TEST(BlockCalibration, FlatTerrainGivesTheClosedFormFootprint) {
  sctest::TempDir dir;
  sctest::blockfx::TmpDirScope tmp(dir.path());
  sctest::blockfx::useTerrainLibrary();
  std::string block = sctest::blockfx::writeBlock(dir, Block{});
  std::string dem = dir.file("flat.tif");
  sctest::blockfx::writeFlatDem(dem, 497000, 4997000, 503000, 5003000, 10.0, 250.0);
  std::string points = dir.file("flat.dat");
  sctest::blockfx::writePointModel(points, 497000, 4997000, 503000, 5003000, 500.0, 250.0);
  // The same ground at 250 m is given in three ways, and all must lead to the same record. The two
  // file cases pass 0.0 as the constant, so a result that ignored the file would miss the expected
  // corners.
  struct Case {
    const char* name;
    int32_t isFile;
    std::string dtm;
    double value;
  } cases[] = {
      {"constant", 0, "", 250.0}, {"raster DEM", 1, dem, 0.0}, {"point model", 1, points, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lists are made anew for each case; otherwise the point model's entry could be counted in
    // another case.
    HeapList sources(ydlm_InitList(8, 8)), dems(ydlm_InitList(8, 8));
    EngineEntry e(block, c.isFile, c.dtm, c.value);
    // The pointer itself is kept and compared, not the text, so an equal name in another buffer
    // would fail the check below.
    const Ytxt_Text* before = e.entry.dtm_file;
    Yerr_ErrorReport* err = nullptr;
    Calibration cal(
        calibrationInfoGet(sources.get(), dems.get(), nullptr, &e.entry, nullptr, &err));
    ASSERT_TRUE(cal) << sctest::chain(err);
    EXPECT_EQ(e.entry.dtm_file, before);  // restored
    const Yprj_MapInfo* mi = cal->mapInfo;
    EXPECT_DOUBLE_EQ(mi->upperLeftCenter.x, 499000.0);
    EXPECT_DOUBLE_EQ(mi->upperLeftCenter.y, 5000800.0);
    EXPECT_DOUBLE_EQ(mi->lowerRightCenter.x, 501000.0);
    EXPECT_DOUBLE_EQ(mi->lowerRightCenter.y, 4999200.0);
    EXPECT_DOUBLE_EQ(mi->pixelSize.width, 2.0);
    EXPECT_DOUBLE_EQ(mi->pixelSize.height, 2.0);
    EXPECT_EQ(sctest::utf8(mi->units), "meters");
    EXPECT_TRUE(cal->proParameters);
    double x = 500000.0, y = 5000000.0;
    ASSERT_TRUE(carry(cal->transform, x, y));
    EXPECT_NEAR(x, 499.5, 1e-6);
    EXPECT_NEAR(y, 399.5, 1e-6);
    // Only the point model is converted, once, into the caches.
    EXPECT_EQ(ydlm_CountList(dems.get()), c.dtm == points ? 1 : 0);
    // The list holds the paths of converted files, and freeing the list is no reason for the files
    // to go, so they are deleted from disk here.
    for (int32_t i = 0; i < ydlm_CountList(dems.get()); ++i)
      std::filesystem::remove(
          sctest::utf8(*static_cast<Ytxt_Text**>(ydlm_GetAddr(dems.get(), i, nullptr))));
  }
}

// In the first case a pixel covers 0.01 mm * 15004.5 m / 150 mm = 1.0003 m, so the left edge falls
// at 500000 - 500.15 = 499499.85 and is rounded to 499500. In the second it covers 0.5 m, and the
// edge at 499750 is kept as computed.
TEST(BlockCalibration, RoundsTheFootprintToWholeUnitsAndSquarePixels) {
  sctest::TempDir dir;
  struct Case {
    double z;  // camera height above the ground at 250 m
    double ulx, uly, lrx, lry, pixel;
  } cases[] = {
      // Ground pixels of 1.0003 m: a 1000.3 x 800.24 m footprint, pixels of 1.
      {15004.5, 499500.0, 5000400.0, 500500.0, 4999600.0, 1.0},
      // Pixels below 1: no rounding.
      {7500.0, 499750.0, 5000200.0, 500250.0, 4999800.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    Block b;
    b.frames[0].pixel = 0.01;
    // The frame's z is a height in the map's system, not above the ground, so the ground's 250 m
    // is added to the flying height.
    b.frames[0].z = 250.0 + c.z;
    std::string path = sctest::blockfx::writeBlock(dir, b);
    EngineEntry e(path, 0, "", 250.0);
    Yerr_ErrorReport* err = nullptr;
    // Both lists are null here: a constant height needs no caches.
    Calibration cal(calibrationInfoGet(nullptr, nullptr, nullptr, &e.entry, nullptr, &err));
    ASSERT_TRUE(cal) << sctest::chain(err);
    EXPECT_NEAR(cal->mapInfo->upperLeftCenter.x, c.ulx, 1e-6);
    EXPECT_NEAR(cal->mapInfo->upperLeftCenter.y, c.uly, 1e-6);
    EXPECT_NEAR(cal->mapInfo->lowerRightCenter.x, c.lrx, 1e-6);
    EXPECT_NEAR(cal->mapInfo->lowerRightCenter.y, c.lry, 1e-6);
    EXPECT_DOUBLE_EQ(cal->mapInfo->pixelSize.width, c.pixel);
    EXPECT_DOUBLE_EQ(cal->mapInfo->pixelSize.height, c.pixel);
  }
}

// The box is xmin, ymin, xmax, ymax, and its edges count as pixel centres. The size is
// round(extent / pixel + 1); xmin and ymax stay, and the other two edges move. In the second case
// 2.5 + 1 = 3.5 becomes 4, so xmax = 0 + 3 = 3 and ymin = 2.5 - 3 = -0.5: the box can grow as well
// as shrink.
TEST(BlockCorners, SnapToWholePixelsFromTheUpperLeft) {
  sctest::TempDir dir;
  auto block = sctest::blockfx::readBlock(sctest::blockfx::writeBlock(dir, Block{}));
  struct Case {
    double box[4];
    double px, py;
    double expect[4];
  } cases[] = {
      {{0.0, 0.3, 10.4, 7.6},
       1.0,
       1.0,
       {0.0, 0.6, 10.0, 7.6}},                                  // 8.3 rows -> 8, 11.4 columns -> 11
      {{0.0, 0.0, 2.5, 2.5}, 1.0, 1.0, {0.0, -0.5, 3.0, 2.5}},  // halves away from zero: 4 and 4
      {{100.0, 50.0, 109.0, 52.9},
       2.0,
       0.5,
       {100.0, 49.9, 110.0, 52.9}},  // 5.5 -> 6 columns; 6.8 -> 7 rows
  };
  for (const Case& c : cases) {
    // The function rewrites the box in place, so it works on a copy and the case keeps its input.
    double box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
    Yerr_ErrorReport* err = nullptr;
    ymos_BlkSetDefaultCornersWithElevation(block.get(), box, c.px, c.py, nullptr, &err);
    EXPECT_EQ(err, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], c.expect[i], 1e-12) << i;
  }
}

TEST(BlockCorners, LimitedToTheDemWhenTheBlockUsesOne) {
  sctest::TempDir dir;
  auto block = sctest::blockfx::readBlock(sctest::blockfx::writeBlock(dir, Block{}));
  // A DEM covering the east half of the footprint (pixel centres 500005 ..
  // 501995 and 4999005 .. 5000995).
  std::string dem = dir.file("half.tif");
  sctest::blockfx::writeFlatDem(dem, 500000, 4999000, 502000, 5001000, 10.0, 250.0);
  std::u16string name = sctest::wide(dem);
  // The block was read with a constant height. The flag is set by hand so that the DEM name passed
  // below counts.
  block->useDem = 1;
  double box[4] = {499000.0, 4999200.0, 501000.0, 5000800.0};
  Yerr_ErrorReport* err = nullptr;
  ymos_BlkSetDefaultCornersWithElevation(block.get(), box, 2.0, 2.0, name.c_str(), &err);
  ASSERT_EQ(err, nullptr) << sctest::chain(err);
  // The left edge moves to the DEM's first pixel centre. The top edge stays, since the DEM reaches
  // higher, to 5000995.
  EXPECT_DOUBLE_EQ(box[0], 500005.0);
  EXPECT_DOUBLE_EQ(box[3], 5000800.0);
  // 498.5 is rounded up to 499 columns, so the right edge lands at 501001, one metre beyond the
  // box that was passed in.
  EXPECT_DOUBLE_EQ(box[2], 500005.0 + 498 * 2.0);  // round(995 / 2 + 1) = 499 columns
  // A DEM that does not exist: a warning, and the box only snapped.
  std::u16string missing = sctest::wide(dir.file("none.tif"));
  double box2[4] = {499000.0, 4999200.0, 501000.0, 5000800.0};
  // The function returns nothing, so the report is the only sign that the DEM was left out; its
  // class tells this warning from a failure, and the box is still usable.
  ymos_BlkSetDefaultCornersWithElevation(block.get(), box2, 2.0, 2.0, missing.c_str(), &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->errorClass, YERR_CLASS_WARNING);
  EXPECT_EQ(sctest::message(err), "Unable to get map corners with DTM.");
  ASSERT_TRUE(err->cause);
  EXPECT_EQ(sctest::message(err->cause), "DEM file does not exist.");
  yerr_DeleteErrorReport(err);
  EXPECT_DOUBLE_EQ(box2[0], 499000.0);
  EXPECT_DOUBLE_EQ(box2[2], 501000.0);
}

TEST(BlockCalibration, AFailedCornerTransformFailsTheCalibration) {
  sctest::TempDir dir;
  Block b;
  // Tilted almost to the horizon: the rays of the upper corners never meet
  // the ground.
  b.frames[0].phi = 88.0;
  std::string path = sctest::blockfx::writeBlock(dir, b);
  auto block = sctest::blockfx::readBlock(path);
  Yerr_ErrorReport* err = nullptr;
  Calibration direct(ymos_BlkReadCalibration(block.get(), 0, nullptr, nullptr, &err));
  EXPECT_FALSE(direct);
  EXPECT_EQ(sctest::message(err), "Unable to calculate image corners!");
  // The report may be null if the call wrongly succeeds. The -1 then makes the check fail instead
  // of the test crashing.
  EXPECT_EQ(err ? err->errorClass : -1, YERR_CLASS_ERROR);
  yerr_DeleteErrorReport(err);

  EngineEntry e(path, 0, "", 250.0);
  Calibration cal(calibrationInfoGet(nullptr, nullptr, nullptr, &e.entry, nullptr, &err));
  EXPECT_FALSE(cal);
  // Called directly, the reader gives the corner message on top; through calibrationInfoGet the
  // top message is this more general one.
  EXPECT_EQ(sctest::message(err), "Error reading calibration info from block file!");
  yerr_DeleteErrorReport(err);

  // The extent itself reports, also into a rectangle of the caller's.
  Yxfr_XForm* xf = nullptr;
  Yxfr_XForm* inv = nullptr;
  ymos_GetBlkXForm(block.get(), &xf, &inv, 0, nullptr);
  // Both transforms are handed to owners at once, so they are released however the test ends; inv
  // stays valid as long as holdInv lives.
  XForm hold(xf), holdInv(inv);
  ASSERT_TRUE(inv);
  Yirf_Rectangle rect{0, 0, 0, 0};
  // A caller who passes a rectangle must still look at the return value: it is null on failure,
  // and the rectangle alone would not show it.
  EXPECT_EQ(transformedImageExtent(inv, &rect, 1000, 800, &err), nullptr);
  EXPECT_TRUE(err);
  yerr_DeleteErrorReport(err);
}

TEST(BlockCalibration, ProjectImagesLimitTheirFootprintToTheirRasterDem) {
  sctest::TempDir dir;
  sctest::blockfx::useTerrainLibrary();
  std::string path = sctest::blockfx::writeBlock(dir, Block{});
  std::string wide = dir.file("wide.tif"), half = dir.file("half.tif");
  sctest::blockfx::writeFlatDem(wide, 497000, 4997000, 503000, 5003000, 10.0, 250.0);
  sctest::blockfx::writeFlatDem(half, 500000, 4999000, 502000, 5001000, 10.0, 250.0);
  std::u16string blk = sctest::wide(path), dtm = sctest::wide(wide), raster = sctest::wide(half),
                 units = u"meters";
  // The structures hold plain pointers into the strings above and to each other, so all of them
  // must stay alive through both calls. dtm_file names the DEM that covers the whole footprint,
  // rasterDem the one that covers only the east half; the results tell which was used.
  Ymso_ElevationInfo el{};
  el.is_file = 1;
  el.dtm_file = dtm.data();
  el.units = units.data();
  el.rasterDem = raster.data();
  Ymso_Image img{};
  img.blk_file = blk.data();
  img.blk_index = 0;
  img.elevation = &el;
  // The project's own set-up: the footprint ends where the raster DEM ends.
  auto block = sctest::blockfx::readBlock(path);
  Yerr_ErrorReport* err = nullptr;
  // The limit comes from rasterDem: x starts at its first pixel centre, 500005, while y keeps the
  // footprint's own top edge, which lies below the DEM's.
  Calibration own(ymso_BlkReadCalibration(block.get(), 0, &img, &err));
  ASSERT_TRUE(own) << sctest::chain(err);
  EXPECT_DOUBLE_EQ(own->mapInfo->upperLeftCenter.x, 500005.0);
  EXPECT_DOUBLE_EQ(own->mapInfo->upperLeftCenter.y, 5000800.0);
  // Through calibrationInfoGet the terrain model itself is the DEM.
  Calibration cal(calibrationInfoGet(nullptr, nullptr, nullptr, nullptr, &img, &err));
  ASSERT_TRUE(cal) << sctest::chain(err);
  EXPECT_DOUBLE_EQ(cal->mapInfo->upperLeftCenter.x, 499000.0);
  EXPECT_DOUBLE_EQ(cal->mapInfo->lowerRightCenter.x, 501000.0);
  EXPECT_EQ(el.dtm_file, dtm.data());
}

// Ten columns run from -0.5 to 9.5 and become -1 to 19. Four rows run from -0.5 to 3.5 and become
// 1.5 to -10.5; the negative factor turns their order round, so the extent has to sort out minimum
// and maximum afresh. Sampling pixel centres would give 0 to 18 in x.
TEST(BlockCalibration, ExtentSamplesThePixelEdges) {
  XForm scale(yxfr_XFormScaleXY(0, 2.0, -3.0, nullptr));
  Yerr_ErrorReport* err = nullptr;
  Yirf_Rectangle* r = transformedImageExtent(scale.get(), nullptr, 10, 4, &err);
  ASSERT_TRUE(r) << sctest::chain(err);
  EXPECT_DOUBLE_EQ(r->xmin, -1.0);
  EXPECT_DOUBLE_EQ(r->xmax, 19.0);
  EXPECT_DOUBLE_EQ(r->ymin, -10.5);
  EXPECT_DOUBLE_EQ(r->ymax, 1.5);
  // With no rectangle passed in, the function makes one, and the caller has to destroy it.
  yirf_RectangleDestroy(r);
}

}  // namespace
