// The project file: projects of GDAL-written images written and read back
// with everything they hold; rewrites from smaller projects that must leave
// no surplus node; writes that fail at every change (injected in the
// platform) and must leave the old file byte for byte; the read-only flag;
// and damaged or disagreeing files.
#include <gdal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "node_records.hpp"
#include "node_table.hpp"
#include "project_file_internal.hpp"
#include "project_fixtures.hpp"
#include "sc_gtiff.hpp"
#include "ymso.h"

namespace sctest::prj {
namespace {

// The file is read in binary so that comparisons are exact to the byte. A file that can't be
// opened gives an empty string, not an error.
std::string bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A GeoTIFF of three u8 bands of 20 x 10 pixels of 10 m in UTM zone 32 with
// its upper-left corner at (x, 5300100).
std::string tiff(const TempDir& dir, const std::string& name, double x) {
  const std::string path = dir.file(name);
  // The order is GDAL's: origin x, pixel width, row rotation, origin y, column rotation, pixel
  // height. The height is negative because rows run south, so the image covers x to x + 200 and
  // 5300100 down to 5300000. The last argument, 32632, is the EPSG code of WGS 84 / UTM zone 32N.
  const double gt[6] = {x, 10, 0, 5300100, 0, -10};
  EXPECT_TRUE(writeBlankTiff(path, 20, 10, 3, GDT_Byte, gt, 32632)) << path;
  return path;
}

// Makes an array of one block holding a line of two points. The block is not closed into a ring,
// so it keeps two columns, which the read-back test checks. The caller owns the array.
Ymos_CoordinateBlockArray* lineArray(double x0, double y0, double x1, double y1) {
  Ymos_CoordinateBlockArray* a = ymos_CoordinateBlockArrayCreate(1, nullptr);
  a->blocks[0] = ringBlock({{{x0, y0}, {x1, y1}}});
  return a;
}

// Tests build a project in memory, pass it through the whole-file write and read, and use edit()
// and children() to change or list single nodes through the platform. These helpers close the file
// before they return, so the next step works from what is on disk.
class ProjectFile : public ::testing::Test {
 protected:
  // A project of n images in a row, each overlapping the one before by half
  // its width, set up from their files and carried into UTM zone 32; the
  // intersects derived, each with a cutline through its overlap; an output
  // with a rotation; colour balancing of every model, exclusions, dodging
  // and the output parameters of a vector output area.
  MosaicInfo project(int n) {
    // The map system of the project is set before the images are added, because the calls made for
    // each image take the project and carry the image's points into that system.
    MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
    p->mapInfo = mapInfo(700000, 5300100);
    p->proParameters = utm32();
    p->projection = yprj_ProjectionInit(p->proParameters, nullptr, nullptr);
    p->units = text(u"meters");
    p->outputType = YGDA_U8;
    for (int k = 0; k < n; ++k) {
      // Images are 200 m wide and start 100 m apart: image 0 covers 700000 to 700200 and image 1
      // covers 700100 to 700300. Image 2 starts at 700200 and so only touches image 0, which is
      // why n images give n - 1 intersects.
      const std::string path = tiff(dir, "tile" + std::to_string(k) + ".tif", 700000 + 100.0 * k);
      Ymso_Image* im = ymso_ImageCreate(wide(path).c_str(), nullptr);
      add(p->images, im);
      Yerr_ErrorReport* err = nullptr;
      ymso_SetImageParameters(p.get(), im, yint_GetInit(), &err);
      EXPECT_EQ(err, nullptr) << chain(err);
      ymso_SetImageAreaCrop(im, 0, nullptr);
      ymso_ReprojectImagePoints(p.get(), im, yint_GetInit(), nullptr);
      im->active_type = YMSO_ACTIVE_CROP;
      im->image_ID = 20 + k;
      im->color[1] = 0.25 * k;
      im->cbInfos = static_cast<Ymos_CBInfo**>(ymsc_HeapCalloc(3, sizeof(Ymos_CBInfo*)));
      // The models rotate with image and band: image 0 gets 0, 1, 2 and image 1 gets 1, 2, 3, so
      // two images already cover all four. Only the first band carries statistics.
      for (int32_t b = 0; b < 3; ++b) im->cbInfos[b] = cbInfo((k + b) % 4, b == 0 ? 3 : 0);
      im->idInfo = idInfo(3, k == 0);
      im->matchInfo = ymso_MatchInfoCreate(nullptr);
      im->matchInfo->match_table =
          ygda_BaseDataCreate(256, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr);
      im->blk_file = text(u"/blocks/b.blk");
      im->blk_index = k;
      im->exclusionAoi = squareAoi(700010 + 100.0 * k, 5300010, 20);
    }
    // Overlaps are derived from the finished list of images, so this has to come after the loop
    // above. The loop below then fills in the intersects it made.
    EXPECT_TRUE(sc::mso::deriveOverlaps(p.get(), nullptr, 0, 0, u"test", nullptr));
    for (int32_t i = 0; i < ydlm_CountList(p->intersects); ++i) {
      Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, i);
      in->stitchtype = 4;
      in->feathertype = 2;
      in->feather_distance = 12.5 + i;
      in->cutline_type = YMSO_CUTLINE_DEFAULT;
      in->cutline_side = YMSO_CUTLINE_SIDE_LEFT;
      // The index is a position in the project's list of cutlines. It holds because cutline i is
      // appended in this same pass.
      in->cutline_index = i;
      in->smoothtype = 1;
      in->smooth_distance = 3;
      Ymso_Cutline* c = ymso_CutlineCreate(nullptr);
      // This is the middle of the overlap: images 0 and 1 share 700100 to 700200, so the line
      // stands at 700150. It runs from 5299950 to 5300150, 50 m past the images at both ends, so
      // it cuts right through.
      const double x = 700150 + 100.0 * i;
      c->object->native = lineArray(x, 5299950, x, 5300150);
      add(p->cutlines, c);
    }
    Ymso_Output* o = ymso_OutputCreate(nullptr);
    o->filename = text(u"/out/mosaic.img");
    o->object->native = squareArray(700000, 5300000, 100);
    o->rotation = yxfr_XFormCreateRotation(0.1, nullptr);
    add(p->outputs, o);
    p->autoBalance = 0;
    p->balance_images = 1;
    p->dodge_images = 1;
    p->outputArea = YMSO_AREA_VECTOR;
    p->vecOutputFile = text(u"/vec/tiles.shp");
    p->vecAttrName = text(u"NAME");
    p->collarUnits = text(u"meters");
    p->collarExtent = 5;
    // Only the second image gets exclusion ranges, so a project of one image has none.
    Ymso_Image* second = n > 1 ? at<Ymso_Image>(p->images, 1) : nullptr;
    if (second) {
      second->spectralExcludeArea = ymso_SpectralExcludeAreaCreate(3, 1, nullptr);
      second->spectralExcludeArea->bSpectralExcludeArea = 1;
      for (int b = 0; b < 3; ++b) second->spectralExcludeArea->maxpixelvalue[b] = 4;
    }
    return p;
  }

  // An empty path stands for the fixture's own project file. The function returns void because
  // ASSERT needs that, and a failure here does not end the calling test.
  void write(const Ymso_MosaicInfo* p, const std::string& path = "") {
    Yerr_ErrorReport* err = nullptr;
    ymso_MosaicWrite(wide(path.empty() ? file : path).c_str(), p, yint_GetInit(), &err);
    ASSERT_EQ(err, nullptr) << chain(err);
  }
  // A function that returns a value can't use ASSERT, so a failed read is recorded and null is
  // returned. Callers must check the project before they use it.
  MosaicInfo read(int32_t* readOnly = nullptr) {
    Yerr_ErrorReport* err = nullptr;
    MosaicInfo p(ymso_MosaicRead(wide(file).c_str(), yint_GetInit(), readOnly, &err));
    EXPECT_NE(p, nullptr) << chain(err);
    yerr_DeleteErrorReport(err);
    return p;
  }
  // The report of a read that must fail (and return no project).
  std::string failedRead() {
    // The whole chain of reports is returned as text, so a test can search for a message at
    // whatever depth it was raised.
    Yerr_ErrorReport* err = nullptr;
    MosaicInfo p(ymso_MosaicRead(wide(file).c_str(), yint_GetInit(), nullptr, &err));
    EXPECT_EQ(p, nullptr);
    std::string s = chain(err);
    yerr_DeleteErrorReport(err);
    return s;
  }
  // Changes the file through the platform: f is open for update.
  template <typename Edit>
  void edit(Edit change) {
    // An ASSERT that fails inside the change leaves only that lambda, so the close still runs. The
    // close is what saves the changes, hence the check on its result.
    Yhfs_File* f = yhfs_FileOpen(wide(file).c_str(), u"r+b", yint_GetInit(), nullptr);
    ASSERT_NE(f, nullptr);
    change(f);
    ASSERT_EQ(yhfs_FileClose(f, nullptr), 0);
  }
  // The names of a node's children (none for a missing node).
  std::vector<std::string> children(const char16_t* path) {
    std::vector<std::string> names;
    Yhfs_File* f = yhfs_FileOpen(wide(file).c_str(), u"rb", yint_GetInit(), nullptr);
    // Takes the report of a seek that finds nothing, so that a node which isn't there gives an
    // empty list. An empty result therefore doesn't tell a childless node from an absent one.
    sc::yerr::Owned dropped;
    const Yhfs_Entry* e = f ? yhfs_EntrySeek(f, YHFS_SEEK_PATH, path, &dropped) : nullptr;
    for (int32_t i = 0; e && i < yhfs_EntryChildCount(e); ++i)
      names.push_back(utf8(yhfs_EntryChildName(e, i)));
    yhfs_FileClose(f, nullptr);
    // Sorting makes the comparison independent of sibling order, which changes when a node is
    // replaced instead of overwritten.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are initialised in the order they are declared, and the path below is made from the
  // directory, so dir must stay first.
  TempDir dir;
  std::string file = dir.file("project.mos");
};

using Names = std::vector<std::string>;

TEST_F(ProjectFile, ProjectsOfTwoAndThreeImagesReadBackAsWritten) {
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    MosaicInfo p = project(n);
    ASSERT_EQ(ydlm_CountList(p->intersects), n - 1);
    write(p.get());
    MosaicInfo q = read();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->nbands, 3);
    EXPECT_EQ(q->outputArea, YMSO_AREA_VECTOR);
    EXPECT_EQ(utf8(q->vecOutputFile), "/vec/tiles.shp");
    EXPECT_EQ(utf8(q->collarUnits), "meters");
    EXPECT_EQ(q->balance_images, 1);
    EXPECT_EQ(q->autoBalance, 0);
    EXPECT_EQ(q->msh_extent_is_pixel_center, p->msh_extent_is_pixel_center);
    ASSERT_EQ(ydlm_CountList(q->images), n);
    for (int32_t k = 0; k < n; ++k) {
      const Ymso_Image* a = at<Ymso_Image>(p->images, k);
      const Ymso_Image* b = at<Ymso_Image>(q->images, k);
      EXPECT_EQ(utf8(b->imagename), utf8(a->imagename));
      EXPECT_EQ(b->image_ID, 20 + k);
      EXPECT_EQ(b->color[1], 0.25 * k);
      EXPECT_EQ(b->active_type, YMSO_ACTIVE_CROP);
      ASSERT_NE(b->object->output, nullptr);
      EXPECT_NE(b->matchInfo, nullptr);
      EXPECT_EQ(b->blk_index, k);
      EXPECT_NE(b->exclusionAoi, nullptr);
      ASSERT_NE(b->idInfo, nullptr);
      EXPECT_EQ(b->idInfo->layer_count, 3);
      ASSERT_NE(b->cbInfos, nullptr);
      for (int32_t band = 0; band < 3; ++band) {
        ASSERT_NE(b->cbInfos[band], nullptr);
        EXPECT_EQ(ymos_CBInfoGetSurfaceMethod(b->cbInfos[band], nullptr), (k + band) % 4);
      }
      // An intersect is counted at the later of its two images. The first image therefore has no
      // intersect and no overlap region, and each one after it has exactly one.
      EXPECT_EQ(b->intersectCount, k == 0 ? 0 : 1);
      EXPECT_EQ(b->overlapRegion == nullptr, k == 0);
    }
    // The second image's exclusion ranges are in use: its raster is made.
    const Ymso_Image* second = at<Ymso_Image>(q->images, 1);
    ASSERT_NE(second->spectralExcludeArea, nullptr);
    EXPECT_EQ(second->spectralExcludeArea->bSpectralExcludeArea, 1);
    EXPECT_NE(second->excludeAreaFile, nullptr);
    ASSERT_EQ(ydlm_CountList(q->intersects), n - 1);
    ASSERT_EQ(ydlm_CountList(q->cutlines), n - 1);
    for (int32_t i = 0; i < n - 1; ++i) {
      const Ymso_Intersect* in = at<Ymso_Intersect>(q->intersects, i);
      // Intersect i joins images i and i + 1 and stores the index of the later one.
      EXPECT_EQ(in->imageIndex, i + 1);
      EXPECT_EQ(in->stitchtype, 4);
      EXPECT_EQ(in->feather_distance, 12.5 + i);
      EXPECT_EQ(in->cutline_index, i);
      EXPECT_EQ(in->cutline_side, YMSO_CUTLINE_SIDE_LEFT);
      EXPECT_EQ(in->smooth_distance, 3);
      const Ymso_Cutline* c = at<Ymso_Cutline>(q->cutlines, i);
      ASSERT_NE(c->object->native, nullptr);
      EXPECT_EQ(c->object->native->blocks[0]->matrices[0]->columns, 2);
      // The cutline cuts the later image: its clipped area is what lies
      // left of the line.
      EXPECT_NE(at<Ymso_Image>(q->images, i + 1)->object->clipped, nullptr);
    }
    ASSERT_EQ(ydlm_CountList(q->outputs), 1);
    const Ymso_Output* o = at<Ymso_Output>(q->outputs, 0);
    EXPECT_EQ(utf8(o->filename), "/out/mosaic.img");
    EXPECT_NE(o->rotation, nullptr);
    // Writing the project again overwrites every node and duplicates none
    // (an AOI node is replaced, so it may move among its siblings).
    const size_t first = bytes(file).size();
    const Names exclusions = children(u":Exclude_Info");
    write(p.get());
    EXPECT_EQ(bytes(file).size(), first);
    EXPECT_EQ(children(u":Exclude_Info"), exclusions);
    // The file goes so that the next round writes a new one. Otherwise the project of three images
    // would be written over that of two, which is the business of the rewrite tests.
    std::filesystem::remove(file);
  }
}

TEST_F(ProjectFile, RewritesFromSmallerProjectsLeaveNoSurplusNode) {
  MosaicInfo big = project(5);
  // The first image's area in two pieces, of which the rewrite keeps one.
  Ymso_Image* b0 = at<Ymso_Image>(big->images, 0);
  Ymos_CoordinateBlockArray* two = ymos_CoordinateBlockArrayCreate(2, nullptr);
  // The block moves to the new array and its old slot is cleared before the old array is deleted.
  // Without the null, the deletion would free a block that the new array still holds.
  two->blocks[0] = b0->object->native->blocks[0];
  b0->object->native->blocks[0] = nullptr;
  two->blocks[1] = ringBlock({{{700000, 5300000}, {700010, 5300000}, {700010, 5300010}}});
  ymos_CoordinateBlockArrayDelete(b0->object->native, nullptr);
  b0->object->native = two;
  write(big.get());
  // A node the writer does not know survives every rewrite.
  edit([](Yhfs_File* f) {
    // The record goes in under a name the project writer doesn't use. Clearing surplus nodes must
    // therefore pick out its own and not empty Mosaic_Info as a whole.
    Ymso_FillerNode filler{7};
    sc::yerr::Slot e(nullptr);
    ASSERT_EQ(
        sc::mso::writeRecord(f, sc::mso::kRotation, u":Mosaic_Info", u"Notes", &filler, u"test", e),
        0);
  });

  // The three tiles have the names and places of the first three of the big project, so Image_1 to
  // Image_3 are overwritten while Image_4 and Image_5 become surplus.
  MosaicInfo small = project(3);
  Ymso_Image* first = at<Ymso_Image>(small->images, 0);
  ymso_MatchInfoDelete(first->matchInfo, nullptr);
  first->matchInfo = nullptr;
  // The slot is set to null after the band is destroyed, because null is how a band without colour
  // balancing is marked. At index 2 this is the third band, so Layer_3 has to go from the file.
  ymos_CBInfoDestroy(first->cbInfos[2]);
  first->cbInfos[2] = nullptr;  // a band without colour balancing
  // Band 1 changes its surface model and loses its statistics.
  ymos_CBInfoDestroy(first->cbInfos[0]);
  first->cbInfos[0] = cbInfo(YMOS_SURFACE_CONIC);
  // The third image loses its dodging record, block file and exclusion area. Its entries under
  // ImageDodging, Elevation and Exclude_Info must vanish, while those of images 1 and 2 stay.
  Ymso_Image* third = at<Ymso_Image>(small->images, 2);
  ymos_IDInfoDestroy(third->idInfo);
  third->idInfo = nullptr;
  ymsc_HeapFree(third->blk_file);
  third->blk_file = nullptr;
  yaoi_AreaOfInterestDelete(third->exclusionAoi);
  third->exclusionAoi = nullptr;
  Ymso_Output* out = at<Ymso_Output>(small->outputs, 0);
  yxfr_XFormFree(&out->rotation, nullptr);
  // The vector file name is still set in the project, but the output area no longer calls for it.
  // It must not be written, and the node left by the first write must go.
  small->outputArea = YMSO_AREA_UNION;
  write(small.get());

  // The big project left five images, four intersects and four cutlines. Three, two and two
  // remain, beside the one output and the foreign Notes node.
  EXPECT_EQ(children(u":Mosaic_Info"),
            (Names{"Cutline_1", "Cutline_2", "Image_1", "Image_2", "Image_3", "Intersect_1",
                   "Intersect_2", "Notes", "Output_1"}));
  // Object_1 alone shows that the second piece of the area was removed. The node of the deleted
  // match information is gone as well.
  EXPECT_EQ(children(u":Mosaic_Info:Image_1"), (Names{"Object_1", "Resample_Info"}));
  EXPECT_EQ(children(u":CB_Info"), (Names{"Image_1", "Image_2", "Image_3"}));
  EXPECT_EQ(children(u":CB_Info:Image_1"), (Names{"Layer_1", "Layer_2"}));
  // The layer held another surface model and statistics before. Had the new model merely been
  // added, the old nodes would still be listed beside it.
  EXPECT_EQ(children(u":CB_Info:Image_1:Layer_1"), (Names{"ConicCBInfo"}));
  EXPECT_EQ(children(u":Exclude_Info"), (Names{"Image_1", "Image_2", "Image_2_LikeArea"}));
  EXPECT_EQ(children(u":Elevation"), (Names{"Image_1", "Image_2"}));
  EXPECT_EQ(children(u":ImageDodging"), (Names{"Image_1", "Image_2"}));
  EXPECT_EQ(children(u":Rotation"), Names{});
  EXPECT_EQ(children(u":OutputParameters"), (Names{"COLLAR"}));

  MosaicInfo back = read();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ydlm_CountList(back->images), 3);
  EXPECT_EQ(ydlm_CountList(back->intersects), 2);
  EXPECT_EQ(at<Ymso_Image>(back->images, 0)->matchInfo, nullptr);
  // The band without colour balancing comes back as null in its own slot, so the bands are not
  // moved up to close the gap.
  EXPECT_EQ(at<Ymso_Image>(back->images, 0)->cbInfos[2], nullptr);
  EXPECT_EQ(at<Ymso_Image>(back->images, 2)->idInfo, nullptr);
  EXPECT_EQ(at<Ymso_Output>(back->outputs, 0)->rotation, nullptr);
  EXPECT_EQ(back->vecOutputFile, nullptr);

  // With the exclusions and colour balancing gone their image nodes go.
  for (int32_t k = 0; k < 3; ++k) {
    Ymso_Image* im = at<Ymso_Image>(small->images, k);
    yaoi_AreaOfInterestDelete(im->exclusionAoi);
    im->exclusionAoi = nullptr;
    ymso_SpectralExcludeAreaDelete(im->spectralExcludeArea);
    im->spectralExcludeArea = nullptr;
  }
  // The images still hold colour balancing for their bands in memory. Switching on autoBalance is
  // what keeps it out of the file, so the image nodes under CB_Info must disappear.
  small->autoBalance = 1;
  write(small.get());
  EXPECT_EQ(children(u":Exclude_Info"), Names{});
  EXPECT_EQ(children(u":CB_Info"), Names{});
}

TEST_F(ProjectFile, FailedWriteLeavesTheOldFileByteForByte) {
  MosaicInfo old = project(3);
  write(old.get());
  const std::string before = bytes(file);
  MosaicInfo next = project(2);
  // Every change of the write fails in turn, the close's save last; the
  // sweep ends at the first write that no longer reaches the injected one.
  int32_t failures = 0;
  // The platform fails the n-th change, and 0 switches that off again, which is done before
  // anything else touches the file. A failed attempt must leave the old file, so the attempts all
  // start from the same state. The first n beyond the last change lets the write succeed and ends
  // the loop.
  for (int32_t n = 1;; ++n) {
    yhfs_TestFailChangeAfter(n);
    Yerr_ErrorReport* err = nullptr;
    ymso_MosaicWrite(wide(file).c_str(), next.get(), yint_GetInit(), &err);
    yhfs_TestFailChangeAfter(0);
    if (!err) break;
    ++failures;
    EXPECT_EQ(sctest::utf8(err->origin), "ymso_MosaicWrite") << n;
    EXPECT_NE(err->cause, nullptr) << n;
    yerr_DeleteErrorReport(err);
    // Comparing inside ASSERT_TRUE keeps two binary files out of the failure message. Stopping
    // here matters, since later rounds would start from a file that is already changed.
    ASSERT_TRUE(bytes(file) == before) << "after a failure at change " << n;
  }
  // Guards the sweep itself: if the injection never fired, the first write would succeed and the
  // loop would have tested nothing.
  EXPECT_GT(failures, 20);
  // The attempt that ended the loop went through, so the file now holds the new project.
  EXPECT_FALSE(bytes(file) == before);

  // A new file that fails is never made.
  const std::string fresh = dir.file("fresh.mos");
  // The failure comes at the fifth change, when the write is already under way, and still no file
  // may appear under the new name.
  yhfs_TestFailChangeAfter(5);
  Yerr_ErrorReport* err = nullptr;
  ymso_MosaicWrite(wide(fresh).c_str(), next.get(), yint_GetInit(), &err);
  yhfs_TestFailChangeAfter(0);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  EXPECT_FALSE(present(fresh));
}

TEST_F(ProjectFile, ReadOnlyFileReadsWithTheFlagAndIsNeverWritten) {
  MosaicInfo p = project(2);
  write(p.get());
  const std::string before = bytes(file);
  // The starting value is neither 0 nor 1, so the 0 found afterwards must have been stored by the
  // read.
  int32_t readOnly = 7;
  EXPECT_NE(read(&readOnly), nullptr);
  EXPECT_EQ(readOnly, 0);
  EXPECT_TRUE(bytes(file) == before);
  // Takes the write permission from everybody. The read must still give a project and now set the
  // flag to 1.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  EXPECT_NE(read(&readOnly), nullptr);
  EXPECT_EQ(readOnly, 1);
  EXPECT_TRUE(bytes(file) == before);
  // A write into it fails and leaves it.
  Yerr_ErrorReport* err = nullptr;
  ymso_MosaicWrite(wide(file).c_str(), p.get(), yint_GetInit(), &err);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  EXPECT_TRUE(bytes(file) == before);
}

// Each case removes one thing from a sound file and expects the read to fail with the message
// belonging to it.
TEST_F(ProjectFile, RequiredNodesAndTheIntersectCount) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the edits are lambdas without captures. Writing a
    // null map information is how the second case clears the stored one.
    void (*change)(Yhfs_File*);
    const char* message;
  } cases[] = {
      {"no Mosaic_Info",
       [](Yhfs_File* f) { yhfs_ObjectDelete(f, u":", u"Mosaic_Info", YHFS_BY_NAME, nullptr); },
       "ymso_MosaicNodeRead failed!"},
      {"no map information",
       [](Yhfs_File* f) { yprj_MapInfoWrite(f, u":Mosaic_Info", nullptr, nullptr); },
       "yprj_MapInfoRead failed!"},
      {"no intersect node",
       [](Yhfs_File* f) {
         yhfs_ObjectDelete(f, u":Mosaic_Info", u"Intersect_1", YHFS_BY_NAME, nullptr);
       },
       "Intersection Count Mismatch!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MosaicInfo p = project(2);
    // The project is written anew for each case, which puts back what the case before took out, so
    // only one thing is wrong at a time.
    write(p.get());
    edit(c.change);
    // The count is taken after the project is built and the file edited, so only the failed read
    // lies between the two counts. It must free whatever it had built before it gave up.
    const int64_t live = ymsc_HeapLiveBlocks();
    EXPECT_NE(failedRead().find(c.message), std::string::npos);
    EXPECT_EQ(ymsc_HeapLiveBlocks(), live);
  }
  // The file still lacks the intersect node of the last case. Reading it again fails in the same
  // way, so a failed read does not mend the file.
  EXPECT_NE(failedRead().find("Intersection Count Mismatch!"), std::string::npos);
  std::filesystem::remove(file);
  EXPECT_NE(failedRead().find("yhfs_FileOpen failed!"), std::string::npos);
}

TEST_F(ProjectFile, NodesThatDisagreeWithTheProjectAreSkipped) {
  MosaicInfo p = project(2);
  // An external reference of two bands in a project of three.
  p->extReference->useExternalReference = 1;
  p->extReference->mean = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
  p->extReference->stdDev = static_cast<double*>(ymsc_HeapCalloc(3, sizeof(double)));
  // The band count decides how many values the reference node stores. Lowering it for this write
  // alone leaves a reference of two values beside images of three bands. The arrays have room for
  // three, so either count stays within them.
  p->nbands = 2;
  write(p.get());
  p->nbands = 3;
  // A dodging record of two layers, an intersect naming a fifth cutline.
  Ymso_Image* second = at<Ymso_Image>(p->images, 1);
  ymos_IDInfoDestroy(second->idInfo);
  second->idInfo = idInfo(2, false);
  // The project has one cutline, at index 0, so index 4 points past the end of the list.
  at<Ymso_Intersect>(p->intersects, 0)->cutline_index = 4;
  // The node writers are called directly on the stored file, so just these two nodes come to
  // disagree with the rest.
  edit([&](Yhfs_File* f) {
    ASSERT_EQ(ymso_ImageIDInfoNodeWrite(f, u":ImageDodging", u"Image_2", second->idInfo, nullptr),
              0);
    ASSERT_EQ(ymso_IntersectNodeWrite(f, u":Mosaic_Info", u"Intersect_1",
                                      at<Ymso_Intersect>(p->intersects, 0), nullptr),
              0);
  });
  // The capture has to exist before the read, since the skipped nodes are reported only in the log
  // and the read itself succeeds.
  LogCapture log;
  MosaicInfo q = read();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->extReference->useExternalReference, 0);
  EXPECT_EQ(q->extReference->mean, nullptr);
  EXPECT_NE(at<Ymso_Image>(q->images, 0)->idInfo, nullptr);
  EXPECT_EQ(at<Ymso_Image>(q->images, 1)->idInfo, nullptr);
  const Ymso_Intersect* in = at<Ymso_Intersect>(q->intersects, 0);
  // An index out of range is reset together with its side. With no cutline to apply, the later
  // image is left without a clipped area.
  EXPECT_EQ(in->cutline_index, -1);
  EXPECT_EQ(in->cutline_side, YMSO_CUTLINE_SIDE_UNKNOWN);
  EXPECT_EQ(at<Ymso_Image>(q->images, 1)->object->clipped, nullptr);
  const std::string said = log.joined();
  for (const char* node :
       {":ExternalReference", ":ImageDodging:Image_2", ":Mosaic_Info:Intersect_1"})
    EXPECT_NE(said.find(node), std::string::npos) << node;
}

TEST_F(ProjectFile, GeoreferenceAtTheImageNodeReplacesTheImageFiles) {
  MosaicInfo p = project(1);
  write(p.get());
  // Without one at the node the image keeps what its file gives.
  edit([](Yhfs_File* f) {
    ASSERT_EQ(yprj_MapInfoWrite(f, u":Mosaic_Info:Image_1", nullptr, nullptr), 0);
  });
  MosaicInfo fromFile = read();
  ASSERT_NE(fromFile, nullptr);
  const Yprj_MapInfo* kept = at<Ymso_Image>(fromFile->images, 0)->mapInfo;
  ASSERT_NE(kept, nullptr);
  // The corner of the file is at 700000 and its pixels are 10 m wide, so the centre of the first
  // pixel lies half a pixel further, at 700005.
  EXPECT_EQ(kept->upperLeftCenter.x, 700005);
  // One stored there replaces it.
  edit([](Yhfs_File* f) {
    // Lies 2000 m east of what the image file gives, so the value read back shows clearly which of
    // the two sources was used.
    sc::own::MapInfo moved(mapInfo(702005, 5300095));
    ASSERT_EQ(yprj_MapInfoWrite(f, u":Mosaic_Info:Image_1", moved.get(), nullptr), 0);
  });
  MosaicInfo fromNode = read();
  ASSERT_NE(fromNode, nullptr);
  EXPECT_EQ(at<Ymso_Image>(fromNode->images, 0)->mapInfo->upperLeftCenter.x, 702005);
}

TEST_F(ProjectFile, DamagedFilesGiveNoProject) {
  MosaicInfo p = project(2);
  write(p.get());
  const std::string whole = bytes(file);
  // The lengths run from an empty file through a stub and a half to one that lacks its last byte.
  // Even that single byte must be noticed when the file is opened, before a node is read.
  for (size_t keep : {size_t{0}, size_t{16}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(keep);
    // The stream is a temporary that is closed at the end of this statement, so the shortened file
    // is complete on disk before the read.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(whole.data(), std::streamsize(keep));
    EXPECT_NE(failedRead().find("yhfs_FileOpen failed!"), std::string::npos);
  }
}

TEST_F(ProjectFile, CutlineWithoutGeometryIsLeftOutOfTheClip) {
  MosaicInfo p = project(2);
  write(p.get());
  edit([](Yhfs_File* f) {
    // Only the geometry below Cutline_1 is removed. The cutline node stays, so the list still has
    // its one entry and the intersect's index remains valid.
    ASSERT_EQ(yhfs_ObjectDelete(f, u":Mosaic_Info:Cutline_1", u"Object_1", YHFS_BY_NAME, nullptr),
              0);
  });
  MosaicInfo q = read();
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(ydlm_CountList(q->cutlines), 1);
  EXPECT_EQ(at<Ymso_Cutline>(q->cutlines, 0)->object->native, nullptr);
  EXPECT_EQ(at<Ymso_Image>(q->images, 1)->object->clipped, nullptr);
}

TEST_F(ProjectFile, ExtendedReadGrowsAreasOnlyWithoutIntersectNodes) {
  // One image: no intersect, so the extended read grows its area.
  MosaicInfo one = project(1);
  write(one.get());
  // Points are stored as columns with x in row 0, so the width is the spread of that row. Only the
  // first matrix of the first block is measured.
  auto width = [](const Ymso_MosaicInfo* p) {
    const Ygda_BaseData* m = at<Ymso_Image>(p->images, 0)->object->native->blocks[0]->matrices[0];
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (int32_t k = 0; k < m->columns; ++k) {
      lo = std::min(lo, ygda_BaseDataGetElement(m, 0, k));
      hi = std::max(hi, ygda_BaseDataGetElement(m, 0, k));
    }
    return hi - lo;
  };
  MosaicInfo plain = read();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(at<Ymso_Image>(plain->images, 0)->overlapRegion, nullptr);
  MosaicInfo grown(ymso_MosaicReadX(wide(file).c_str(), yint_GetInit(), nullptr, 1, nullptr));
  ASSERT_NE(grown, nullptr);
  // The area grows by 0.7 of a 10 m pixel on both sides: 2 * 0.7 * 10 = 14 m in width.
  EXPECT_NEAR(width(grown.get()) - width(plain.get()), 2 * 0.7 * 10, 1e-6);
  // Two images with their intersect node: as a plain read.
  MosaicInfo two = project(2);
  write(two.get());
  MosaicInfo a = read();
  MosaicInfo b(ymso_MosaicReadX(wide(file).c_str(), yint_GetInit(), nullptr, 1, nullptr));
  ASSERT_NE(b, nullptr);
  // The widths must match exactly, with no tolerance, because an extended read that finds
  // intersect nodes leaves the area alone.
  EXPECT_EQ(width(a.get()), width(b.get()));
  // Without :86Specific the map-series extent is at pixel centres.
  edit([](Yhfs_File* f) { yhfs_ObjectDelete(f, u":", u"86Specific", YHFS_BY_NAME, nullptr); });
  EXPECT_EQ(read()->msh_extent_is_pixel_center, 1);
}

}  // namespace
}  // namespace sctest::prj
