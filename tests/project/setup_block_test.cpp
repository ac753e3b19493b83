// Set-up of photogrammetric block images: images that cannot be rectified
// are set up as ordinary ones with one warning a project, and a rectifiable
// image reads its calibration over its raster DEM, its terrain model file
// named as before afterwards.
#include <gdal.h>
#include <gtest/gtest.h>

#include <string>

#include "../geometry/block_fixtures.hpp"
#include "project_fixtures.hpp"
#include "ymso.h"

namespace sctest::prj {
namespace {

// The image has one band of bytes, 100 by 80, and is given no georeference; the first test expects
// that band count and type in the project. Closing the dataset completes the file on disk, so the
// path is usable only after that.
std::string plainTiff(const TempDir& dir, const std::string& name) {
  GDALAllRegister();
  const std::string path = dir.file(name);
  GDALDatasetH ds =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 100, 80, 1, GDT_Byte, nullptr);
  GDALClose(ds);
  return path;
}

TEST(SetImageParametersBlk, UnorientedImagesWarnOncePerProject) {
  TempDir dir;
  blockfx::Block b;
  b.frames.clear();
  for (int i = 0; i < 3; ++i) {
    blockfx::Frame f;
    // A frame without exterior orientation cannot be rectified, which sends its image down the
    // ordinary set-up path.
    f.exterior = false;
    b.frames.push_back(f);
  }
  auto block = blockfx::readBlock(blockfx::writeBlock(dir, b));
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  // The capture has to exist before the loop, or a warning given for the first image would be
  // missed.
  LogCapture log;
  const char* files[] = {"f0.tif", "f1.tif", "f2.tif"};
  for (int i = 0; i < 3; ++i) {
    Ymso_Image* im = ymso_ImageCreate(wide(plainTiff(dir, files[i])).c_str(), nullptr);
    add(p->images, im);
    Yerr_ErrorReport* err = nullptr;
    ymso_SetImageParametersBlk(p.get(), im, block.get(), i, nullptr, &err);
    EXPECT_EQ(err, nullptr) << chain(err);
    yerr_DeleteErrorReport(err);
    EXPECT_EQ(im->calibration, nullptr);
  }
  int warnings = 0;
  for (const std::string& line : log.lines())
    warnings += line.find("have not been orthocalibrated") != std::string::npos;
  // Three images qualify for the warning but share one project, which remembers it in
  // orthoWarningGiven. A new project for each image would not test the limit.
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(p->orthoWarningGiven, 1);
  // A new project holds -1 in both fields, so these values come from setting up the images.
  EXPECT_EQ(p->nbands, 1);
  EXPECT_EQ(p->outputType, YGDA_U8);
}

TEST(SetImageParametersBlk, CalibrationOverRasterDemKeepsTheTerrainFile) {
  TempDir dir;
  const std::string dem = dir.file("dem.tif");
  blockfx::writeFlatDem(dem, 490000, 4990000, 510000, 5010000, 100, 250);
  blockfx::Block b;
  auto block = blockfx::readBlock(blockfx::writeBlock(dir, b));
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  Ymso_Image* im = ymso_ImageCreate(wide(plainTiff(dir, "frame.tif")).c_str(), nullptr);
  add(p->images, im);
  // Zeroed memory leaves rasterDem null, so a non-null value after the call shows that the DEM was
  // loaded. The record comes from the heap because deleting the project frees it with its image.
  im->elevation = static_cast<Ymso_ElevationInfo*>(ymsc_HeapCalloc(1, sizeof(Ymso_ElevationInfo)));
  im->elevation->is_file = 1;
  im->elevation->dtm_file = ystr_Duplicate(wide(dem).c_str());
  im->elevation->units = text(u"meters");
  const Ytxt_Text* before = im->elevation->dtm_file;
  Yerr_ErrorReport* err = nullptr;
  ymso_SetImageParametersBlk(p.get(), im, block.get(), 0, nullptr, &err);
  EXPECT_EQ(err, nullptr) << chain(err);
  yerr_DeleteErrorReport(err);
  // Comparing the pointer as well as the text shows that the image still holds the very same name
  // object, not an equal copy.
  EXPECT_EQ(im->elevation->dtm_file, before);
  EXPECT_EQ(utf8(im->elevation->dtm_file), dem);
  EXPECT_NE(im->elevation->rasterDem, nullptr);
  ASSERT_NE(im->calibration, nullptr);
  EXPECT_NE(im->projection, nullptr);
  EXPECT_EQ(p->orthoWarningGiven, 0);
  // A terrain file that cannot be read fails, and the name stays.
  Ymso_Image* other = ymso_ImageCreate(wide(plainTiff(dir, "other.tif")).c_str(), nullptr);
  add(p->images, other);
  other->elevation =
      static_cast<Ymso_ElevationInfo*>(ymsc_HeapCalloc(1, sizeof(Ymso_ElevationInfo)));
  other->elevation->is_file = 1;
  other->elevation->dtm_file = ystr_Duplicate(wide(dir.file("absent.dem")).c_str());
  // This is the same frame that was set up successfully above, so the unreadable terrain file is
  // what makes the call fail.
  ymso_SetImageParametersBlk(p.get(), other, block.get(), 0, nullptr, &err);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->errorClass, YERR_CLASS_ERROR);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(utf8(other->elevation->dtm_file), dir.file("absent.dem"));
}

}  // namespace
}  // namespace sctest::prj
