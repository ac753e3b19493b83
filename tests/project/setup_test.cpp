// Image set-up on GeoTIFF files written by GDAL: the band count and layer
// type the first image fixes, images without a projection, and the active
// areas cut from the image's own extent.
#include <gdal.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "project_fixtures.hpp"
#include "sc_gtiff.hpp"
#include "ymso.h"

namespace sctest::prj {
namespace {

// A GeoTIFF of `bands` u8 bands of 20 x 10 pixels of 10 m at (700000,
// 5300000) in UTM zone 32, or without georeference when epsg is 0.
std::string tiff(const TempDir& dir, const std::string& name, int bands, int epsg,
                 GDALDataType type = GDT_Byte) {
  const std::string path = dir.file(name);
  // The origin is the top edge: 5300000 plus 10 rows of 10 m gives 5300100.
  const double gt[6] = {700000, 10, 0, 5300100, 0, -10};
  // With epsg 0 the geotransform is dropped along with the projection, which gives the unprojected
  // case.
  EXPECT_TRUE(writeBlankTiff(path, 20, 10, bands, type, epsg ? gt : nullptr, epsg)) << path;
  return path;
}

// Creates an image and puts its pointer in the project's list. The tests go on using the returned
// pointer while p lives and do not delete it themselves.
Ymso_Image* newImage(MosaicInfo& p, const std::string& path) {
  Ymso_Image* im = ymso_ImageCreate(wide(path).c_str(), nullptr);
  // The list takes the address of the pointer. The result is a status, not an index: it is 0 for
  // later images too.
  EXPECT_EQ(ydlm_Add(p->images, &im, nullptr), 0);
  return im;
}

TEST(SetImageParameters, FirstImageFixesBandsLaterOnesAreChecked) {
  TempDir dir;
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  Ymso_Image* first = newImage(p, tiff(dir, "three.tif", 3, 32632));
  Yerr_ErrorReport* err = nullptr;
  ymso_SetImageParameters(p.get(), first, nullptr, &err);
  ASSERT_EQ(err, nullptr) << chain(err);
  EXPECT_EQ(p->nbands, 3);
  ASSERT_NE(first->mapInfo, nullptr);
  // Map information holds pixel centres, so the outer corner 700000 moves in by half a pixel to
  // 700005, and the lower edge 5300000 moves up to 5300005.
  EXPECT_DOUBLE_EQ(first->mapInfo->upperLeftCenter.x, 700005);
  EXPECT_DOUBLE_EQ(first->mapInfo->lowerRightCenter.y, 5300005);
  EXPECT_NE(first->projection, nullptr);
  EXPECT_EQ(utf8(first->units), "meters");
  EXPECT_EQ(first->hasContrastTables, 0);
  EXPECT_EQ(p->allProjected, 1);

  struct Case {
    int bands;
    GDALDataType type;
    // Null means that the image must be accepted.
    const char* message;
  } cases[] = {{4, GDT_Byte, "Number of layers does not match previous images"},
               {3, GDT_Byte, nullptr}};
  int n = 0;
  for (const Case& c : cases) {
    // The running number gives each image a file of its own, so a file already in the project is
    // not overwritten.
    Ymso_Image* later =
        newImage(p, tiff(dir, "later" + std::to_string(n++) + ".tif", c.bands, 32632, c.type));
    ymso_SetImageParameters(p.get(), later, nullptr, &err);
    if (c.message) {
      ASSERT_NE(err, nullptr);
      EXPECT_EQ(message(err), c.message);
      EXPECT_EQ(err->line, 1);
      EXPECT_EQ(utf8(err->origin), "ymso_SetImageParameters");
    } else {
      EXPECT_EQ(err, nullptr) << chain(err);
    }
    yerr_DeleteErrorReport(err);
    // The report is gone after the deletion; the next pass must start from null, or its check for
    // no error would see the old pointer.
    err = nullptr;
    // The refused image of four bands must not change the count the first image fixed.
    EXPECT_EQ(p->nbands, 3);
  }
}

TEST(SetImageParameters, UnprojectedImage) {
  TempDir dir;
  // One file serves both passes, so the output projection alone decides between acceptance and
  // refusal.
  const std::string plain = tiff(dir, "plain.tif", 1, 0);
  for (bool outputProjection : {false, true}) {
    SCOPED_TRACE(outputProjection);
    MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
    // The output projection has to be in place before the image is set up, since the set-up tests
    // the image against it.
    if (outputProjection) p->proParameters = utm32();
    Ymso_Image* im = newImage(p, plain);
    Yerr_ErrorReport* err = nullptr;
    ymso_SetImageParameters(p.get(), im, nullptr, &err);
    if (outputProjection) {
      ASSERT_NE(err, nullptr);
      EXPECT_EQ(message(err), "Image cannot be projected to output projection");
      EXPECT_EQ(err->line, 1);
    } else {
      EXPECT_EQ(err, nullptr) << chain(err);
      // An image without projection is accepted here, but it clears the flag for the whole project
      // while still fixing the band count.
      EXPECT_EQ(p->allProjected, 0);
      EXPECT_EQ(im->projection, nullptr);
      EXPECT_EQ(p->nbands, 1);
    }
    yerr_DeleteErrorReport(err);
  }
}

TEST(SetImageParameters, MissingFileAndNullErrorPointer) {
  TempDir dir;
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  Ymso_Image* im = newImage(p, dir.file("absent.tif"));
  Yerr_ErrorReport* err = nullptr;
  ymso_SetImageParameters(p.get(), im, nullptr, &err);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->errorClass, YERR_CLASS_ERROR);
  // -1 means that no image has fixed the band count yet; a file that cannot be opened must leave
  // it so.
  EXPECT_EQ(p->nbands, -1);
  yerr_DeleteErrorReport(err);
  // The same failure with nowhere to report it, then null for every argument: these two calls pass
  // by returning.
  ymso_SetImageParameters(p.get(), im, nullptr, nullptr);
  ymso_SetImageParameters(nullptr, nullptr, nullptr, nullptr);
}

// The extent of the first part of the native area.
struct Extent {
  // The limits start reversed at infinity, so the first point replaces all four.
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
};
// Row 0 of the matrix holds x, row 1 holds y, with one column per point. The native area must have
// been set before, as nothing is checked here.
Extent extent(const Ymso_Image* im) {
  const Ygda_BaseData* m = im->object->native->blocks[0]->matrices[0];
  Extent e;
  for (int32_t k = 0; k < m->columns; ++k) {
    e.minX = std::min(e.minX, ygda_BaseDataGetElement(m, 0, k));
    e.maxX = std::max(e.maxX, ygda_BaseDataGetElement(m, 0, k));
    e.minY = std::min(e.minY, ygda_BaseDataGetElement(m, 1, k));
    e.maxY = std::max(e.maxY, ygda_BaseDataGetElement(m, 1, k));
  }
  return e;
}

TEST(SetImageArea, CropKeepsCentredShareOfExtent) {
  Ymso_Image* raw = ymso_ImageCreate(u"a.tif", nullptr);
  sc::own::Image im(raw);
  im->mapInfo = mapInfo(1000, 2000);  // centres 1000..1990, 2000..1010
  struct Case {
    double percent, minX, maxX, minY, maxY;
  } cases[] = {{0, 1000, 1990, 1010, 2000}, {75, 1247.5, 1742.5, 1257.5, 1752.5}};
  for (const Case& c : cases) {
    ymso_SetImageAreaCrop(im.get(), c.percent, nullptr);
    const Extent e = extent(im.get());
    EXPECT_NEAR(e.minX, c.minX, 1e-9);
    EXPECT_NEAR(e.maxX, c.maxX, 1e-9);
    EXPECT_NEAR(e.minY, c.minY, 1e-9);
    EXPECT_NEAR(e.maxY, c.maxY, 1e-9);
    // Four points: the first corner is not repeated to close the ring.
    EXPECT_EQ(im->object->native->blocks[0]->matrices[0]->columns, 4);
  }
  // The kept share is rounded to single precision before its root.
  ymso_SetImageAreaCrop(im.get(), 19.3, nullptr);
  // About 0.8983 for the kept 80.7 percent, which puts the left side near 1050.3. The 990 is the
  // full extent although the image was cropped by 75 just before: a crop starts from the map
  // information, not from the previous area.
  const double s = std::sqrt(static_cast<double>(static_cast<float>(100.0 - 19.3)) / 100.0);
  EXPECT_DOUBLE_EQ(extent(im.get()).minX, 1000 + (1 - s) * 990 / 2);
  // Without map information nothing changes.
  Ymso_Image* bare = ymso_ImageCreate(u"b.tif", nullptr);
  Yerr_ErrorReport* err = nullptr;
  ymso_SetImageAreaCrop(bare, 10, &err);
  EXPECT_NE(err, nullptr);
  EXPECT_EQ(bare->object->native, nullptr);
  yerr_DeleteErrorReport(err);
  // This image has no owner object, unlike the one above, and is deleted by hand.
  ymso_ImageDelete(bare, nullptr);
}

// A one-band image of background 0 with a block of data at columns 4..15,
// rows 2..7.
std::string dataBlockTiff(const TempDir& dir) {
  // The block's outer edges are x 700040 to 700160 and y 5300020 to 5300080, well inside the blank
  // image that is opened again for update.
  const std::string path = tiff(dir, "block.tif", 1, 32632);
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_Update);
  std::vector<uint8_t> px(200, 0);
  for (int r = 2; r <= 7; ++r)
    for (int c = 4; c <= 15; ++c) px[static_cast<size_t>(r * 20 + c)] = 100;
  EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, 20, 10, px.data(), 20, 10,
                         GDT_Byte, 0, 0),
            CE_None);
  GDALClose(ds);
  return path;
}

TEST(SetImageArea, ComputeCropsTheCornersTowardTheirCentroid) {
  TempDir dir;
  const std::string path = dataBlockTiff(dir);
  // Corners without a crop in element 0, with the crop in element 1.
  std::vector<std::pair<double, double>> corners[2];
  int i = 0;
  // Cutting 19 percent keeps 0.81 of the area, so distances from the centroid shrink by the root,
  // 0.9.
  for (double crop : {0.0, 19.0}) {
    sc::own::Image im(ymso_ImageCreate(wide(path).c_str(), nullptr));
    Yerr_ErrorReport* err = nullptr;
    ymso_SetImageAreaCompute(im.get(), crop, 0, 0, 0, 0, 0, 0, nullptr, &err);
    ASSERT_EQ(err, nullptr) << chain(err);
    EXPECT_EQ(im->active_type, YMSO_ACTIVE_BOUNDARY);
    EXPECT_NE(im->activeRegion, nullptr);
    const Ygda_BaseData* m = im->object->native->blocks[0]->matrices[0];
    // Four corners are read below; the traced outline may have further points.
    ASSERT_GE(m->columns, 4);
    for (int32_t k = 0; k < 4; ++k)
      corners[i].push_back({ygda_BaseDataGetElement(m, 0, k), ygda_BaseDataGetElement(m, 1, k)});
    ++i;
  }
  double cx = 0, cy = 0;
  // The centroid here is the plain mean of the four corners, not that of the enclosed area.
  for (auto [x, y] : corners[0]) cx += x / 4, cy += y / 4;
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(corners[1][k].first, cx + 0.9 * (corners[0][k].first - cx), 1e-6);
    EXPECT_NEAR(corners[1][k].second, cy + 0.9 * (corners[0][k].second - cy), 1e-6);
  }
  // The data block lies inside the traced quadrilateral's corners.
  EXPECT_GT(corners[0][0].first, 700000 + 30);
  // A file that cannot be searched keeps the area.
  sc::own::Image im(ymso_ImageCreate(wide(dir.file("absent.tif")).c_str(), nullptr));
  im->object->native = squareArray(0, 0, 1);
  // The pointer itself is compared afterwards, so replacing the area by an equal copy would fail
  // as well.
  Ymos_CoordinateBlockArray* before = im->object->native;
  Yerr_ErrorReport* err = nullptr;
  ymso_SetImageAreaCompute(im.get(), 0, 0, 0, 0, 0, 0, 0, nullptr, &err);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(message(err),
            "Image boundary search failed. Please try some other methods to define the active "
            "area.");
  EXPECT_EQ(err->line, 8);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(im->object->native, before);
}

TEST(SetImageArea, EntireBlockTakesCornersInReverseOrder) {
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  sc::own::Image im(ymso_ImageCreate(u"a.tif", nullptr));
  // Begins with another type, so that the type checked below must come from the call.
  im->active_type = YMSO_ACTIVE_AOI;
  const double corners[8] = {0, 0, 10, 1, 11, 12, 2, 13};
  ymso_SetImageAreaEntireBlk(p.get(), im.get(), corners, nullptr);
  const Ygda_BaseData* m = im->object->native->blocks[0]->matrices[0];
  // The first corner stays first and the others follow backwards: point 1 is corner 3, (2, 13),
  // and point 3 is corner 1, (10, 1).
  const int order[4] = {0, 3, 2, 1};
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(ygda_BaseDataGetElement(m, 0, k), corners[2 * order[k]]);
    EXPECT_EQ(ygda_BaseDataGetElement(m, 1, k), corners[2 * order[k] + 1]);
  }
  EXPECT_EQ(im->active_type, YMSO_ACTIVE_ENTIRE);
  Yerr_ErrorReport* err = nullptr;
  ymso_SetImageAreaEntireBlk(p.get(), im.get(), nullptr, &err);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(message(err), "Invalid Args to setImageEntireBlk");
  EXPECT_EQ(utf8(err->origin), "setImageEntireBlk");
  yerr_DeleteErrorReport(err);
  // The refused call left the area of the first one: point 1 still has the x of corner 3.
  EXPECT_EQ(ygda_BaseDataGetElement(im->object->native->blocks[0]->matrices[0], 0, 1), 2.0);
}

}  // namespace
}  // namespace sctest::prj
