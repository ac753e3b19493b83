// Active areas read from AOI files: the one polygon or rectangle they may
// hold, each refusal with its message and check number, read-only files,
// and templates read once per file name whatever its letter case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "project_fixtures.hpp"
#include "yhfs.h"
#include "yint.h"
#include "ymso.h"

namespace sctest::prj {
namespace {

// Writes the AOI at ":" of a new hierarchical file.
std::string writeAoi(const TempDir& dir, const std::string& name, const Yaoi_AreaOfInterest* aoi) {
  const std::string path = dir.file(name);
  Yhfs_File* f = yhfs_FileCreate(wide(path).c_str(), yint_GetInit(), nullptr, 0);
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(yaoi_WriteAoiToHfsFile(f, u":", nullptr, aoi, nullptr), 0);
  // The file is closed before its path is handed back, so callers can reopen it, change its
  // permissions or remove it with no handle still open.
  EXPECT_EQ(yhfs_FileClose(f, nullptr), 0);
  return path;
}

// A one-object AOI of the annotation made by `make` on a layer with map
// information.
template <typename F>
Yaoi_AreaOfInterest* aoiOf(F make, bool withMapInfo = true) {
  Yaoi_AreaOfInterest* aoi = yaoi_AreaOfInterestCreate(YAOI_MODE_UNION);
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
  if (withMapInfo) info->mapInfo = mapInfo(0, 1000);
  make(info);
  addAnnotationObject(aoi, info);
  yant_AnnotationInfoFree(info);
  return aoi;
}

// A ring 200 wide and 300 high that starts at (100, 100). The tests count on these numbers: the
// smallest x is 100, the largest y is 400, and the template test reads column 0 as (100, 100).
void polygon(Yant_AnnotationInfo* info) {
  Yfga_CoordBlock* ring = ringBlock({{{100, 100}, {300, 100}, {300, 400}, {100, 400}}});
  setPolygonElement(info, ring, u"meters", nullptr, nullptr);
  yfga_CoordBlockDelete(ring, nullptr);
}

// The second ring is a triangle wholly inside the first, which makes it an island.
// ymso_SetImageAreaAOI refuses it with check 7, ymso_GetCoordblockFromAOIPolygon with check 4.
void holed(Yant_AnnotationInfo* info) {
  Yfga_CoordBlock* ring = ringBlock(
      {{{100, 100}, {300, 100}, {300, 400}, {100, 400}}, {{150, 150}, {200, 150}, {200, 200}}});
  setPolygonElement(info, ring, u"meters", nullptr, nullptr);
  yfga_CoordBlockDelete(ring, nullptr);
}

void rectangle(Yant_AnnotationInfo* info) {
  yant_RectangleElementSetValues(info, nullptr, 100, 100, 300, 400, nullptr);
}

// An element of a kind without vector data here (an ellipse).
void ellipse(Yant_AnnotationInfo* info) {
  polygon(info);
  // Just the type is changed: the element keeps the polygon data set above, so a refusal comes
  // from its kind and not from missing coordinates.
  info->element->type = 12;
}

TEST(SetImageAreaAOI, ReadsOnePolygonOrRectangleEvenFromReadOnlyFile) {
  TempDir dir;
  for (auto make : {polygon, rectangle}) {
    sc::own::Aoi aoi(aoiOf(make));
    const std::string path = writeAoi(dir, "area.aoi", aoi.get());
    // Replacing the whole permission set leaves just the owner's read bit, so opening the file for
    // update would fail for an ordinary user.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    sc::own::Image im(ymso_ImageCreate(u"a.tif", nullptr));
    Yerr_ErrorReport* err = nullptr;
    ymso_SetImageAreaAOI(im.get(), wide(path).c_str(), &err);
    EXPECT_EQ(err, nullptr) << chain(err);
    yerr_DeleteErrorReport(err);
    EXPECT_EQ(im->active_type, YMSO_ACTIVE_AOI);
    ASSERT_NE(im->object->native, nullptr);
    // Row 0 of the matrix holds x and row 1 holds y, with one point a column.
    const Ygda_BaseData* m = im->object->native->blocks[0]->matrices[0];
    // Extremes are compared rather than single points, so the test does not depend on which corner
    // comes first or on whether the ring is closed. The starting values lie far outside the
    // coordinates used here, so the first point replaces both.
    double minX = 1e300, maxY = -1e300;
    for (int32_t k = 0; k < m->columns; ++k) {
      minX = std::min(minX, ygda_BaseDataGetElement(m, 0, k));
      maxY = std::max(maxY, ygda_BaseDataGetElement(m, 1, k));
    }
    EXPECT_DOUBLE_EQ(minX, 100);
    EXPECT_DOUBLE_EQ(maxY, 400);
    // Both rounds use the same name, so the read-only file has to go before the next one is
    // written.
    std::filesystem::remove(path);
  }
}

TEST(SetImageAreaAOI, RefusalsKeepTheAreaAndClearTheType) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string path;
    const char* message;
    int check;
  };
  // aoiOf gives one object and the block below adds a second of the same valid shape, so it is the
  // count that gets refused.
  sc::own::Aoi two(aoiOf(polygon));
  {
    Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
    info->mapInfo = mapInfo(0, 1000);
    polygon(info);
    addAnnotationObject(two.get(), info);
    yant_AnnotationInfoFree(info);
  }
  sc::own::Aoi hole(aoiOf(holed)), oval(aoiOf(ellipse)), bare(aoiOf(polygon, false));
  // The AOI files are written here, before the loop starts. The words "none" and "cancel" are
  // passed bare, without a directory, and absent.aoi is never written, so that case fails at the
  // open.
  const Case cases[] = {
      {"two polygons", writeAoi(dir, "two.aoi", two.get()), "Only single object AOIs allowed", 3},
      {"hole", writeAoi(dir, "hole.aoi", hole.get()), "No island AOIs allowed", 7},
      {"ellipse", writeAoi(dir, "oval.aoi", oval.get()), "Only Polygon and Rectangle AOIs allowed",
       8},
      {"no map information", writeAoi(dir, "bare.aoi", bare.get()),
       "Annotation must have a valid mapinfo", 5},
      {"none", "none", "No AOI is specified for this image", 1},
      {"cancel", "cancel", "No AOI is specified for this image", 1},
      {"missing", dir.file("absent.aoi"), "Error returned from yhfs_FileOpen", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sc::own::Image im(ymso_ImageCreate(u"a.tif", nullptr));
    // The image starts with an area and the AOI type, so that a refusal has something to lose: the
    // pointer must survive while the type must change.
    im->object->native = squareArray(0, 0, 10);
    Ymos_CoordinateBlockArray* before = im->object->native;
    im->active_type = YMSO_ACTIVE_AOI;
    Yerr_ErrorReport* err = nullptr;
    ymso_SetImageAreaAOI(im.get(), wide(c.path).c_str(), &err);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(message(err), c.message);
    EXPECT_EQ(err->line, c.check);
    EXPECT_EQ(utf8(err->origin), "ymso_SetImageAreasAOI");
    EXPECT_EQ(err->errorClass, YERR_CLASS_ERROR);
    yerr_DeleteErrorReport(err);
    EXPECT_EQ(im->object->native, before);
    EXPECT_EQ(im->active_type, YMSO_ACTIVE_ENTIRE);
    // A null error pointer is accepted.
    ymso_SetImageAreaAOI(im.get(), wide(c.path).c_str(), nullptr);
  }
}

TEST(SetImageAreaTemplate, ReadOncePerFileNameIgnoringCaseAndPlacedByPixel) {
  TempDir dir;
  sc::own::Aoi aoi(aoiOf(polygon));
  const std::string path = writeAoi(dir, "Template.aoi", aoi.get());
  Ymso_AreaTemplate* cache = ymso_AreaTemplateCreate();
  sc::own::Image a(ymso_ImageCreate(u"a.tif", nullptr)), b(ymso_ImageCreate(u"b.tif", nullptr));
  // The two images differ in where their grids lie. At 10 map units a pixel, x 100 is column (100
  // - 0) / 10 = 10 and y 100 is row (1000 - 100) / 10 = 90. On the second image that gives 5000 +
  // 10 * 10 = 5100 and 9000 - 90 * 10 = 8100.
  a->mapInfo = mapInfo(0, 1000);
  b->mapInfo = mapInfo(5000, 9000);
  Yerr_ErrorReport* err = nullptr;
  ymso_SetImageAreaTemplate(a.get(), wide(path).c_str(), cache, &err);
  ASSERT_EQ(err, nullptr) << chain(err);
  const Yfga_CoordBlock* cached = cache->block;
  // The file is gone: the second image is served from the cache, its name
  // given in other letter case.
  std::filesystem::remove(path);
  std::string upper = path;
  // "Template.aoi" has 12 characters, so just the file name changes case and the directory part
  // stays as it was.
  upper.replace(upper.size() - 12, 12, "TEMPLATE.AOI");
  ymso_SetImageAreaTemplate(b.get(), wide(upper).c_str(), cache, &err);
  ASSERT_EQ(err, nullptr) << chain(err);
  EXPECT_EQ(cache->block, cached);
  // The same pixel positions on both images: (100, 100) is pixel (10, 90)
  // of the AOI's grid, so (5100, 8100) on the second image.
  const Ygda_BaseData* ma = a->object->native->blocks[0]->matrices[0];
  const Ygda_BaseData* mb = b->object->native->blocks[0]->matrices[0];
  EXPECT_NEAR(ygda_BaseDataGetElement(ma, 0, 0), 100, 1e-9);
  EXPECT_NEAR(ygda_BaseDataGetElement(ma, 1, 0), 100, 1e-9);
  EXPECT_NEAR(ygda_BaseDataGetElement(mb, 0, 0), 5100, 1e-9);
  EXPECT_NEAR(ygda_BaseDataGetElement(mb, 1, 0), 8100, 1e-9);
  // Another file that cannot be read fails and keeps the area.
  Ymos_CoordinateBlockArray* before = b->object->native;
  ymso_SetImageAreaTemplate(b.get(), wide(dir.file("other.aoi")).c_str(), cache, &err);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(message(err), "Could AOI template has been specified");
  ASSERT_NE(err->cause, nullptr);
  EXPECT_EQ(utf8(err->cause->origin), "setTemplateAOI");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(b->object->native, before);
  // The cache goes first, while both images live until the end of the scope, so their areas must
  // not point into the cached block.
  ymso_AreaTemplateDelete(cache);
}

TEST(GetCoordblockFromAOIPolygon, NumbersItsOwnChecks) {
  sc::own::Aoi hole(aoiOf(holed)), oval(aoiOf(ellipse));
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymso_GetCoordblockFromAOIPolygon(hole->objects[0], &err), nullptr);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->line, 4);
  EXPECT_EQ(utf8(err->origin), "getCoordblockFromAOIPolygon");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ymso_GetCoordblockFromAOIPolygon(oval->objects[0], &err), nullptr);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->line, 5);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ymso_GetCoordblockFromAOIPolygon(nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace sctest::prj
