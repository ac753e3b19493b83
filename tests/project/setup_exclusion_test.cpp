// The exclusion raster of an image, read back through GDAL: the pixels of
// each range marked, the classes and colours described, and nothing written
// when the ranges and the image disagree on the band count.
#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "project_fixtures.hpp"
#include "ymso.h"

namespace sctest::prj {
namespace {

// A two-band u8 image of 20 x 10 pixels of (100, 100) with three pixels set.
std::string twoBands(const TempDir& dir) {
  // GDALGetDriverByName finds the GTiff driver only once the drivers are registered; calling this
  // again from a later test does no harm.
  GDALAllRegister();
  const std::string path = dir.file("two.tif");
  GDALDatasetH ds =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 20, 10, 2, GDT_Byte, nullptr);
  // The transform names the outer corner of the top left pixel; the row step is -10 because rows
  // run south.
  double gt[6] = {700000, 10, 0, 5300100, 0, -10};
  GDALSetGeoTransform(ds, gt);
  std::vector<uint8_t> a(200, 100), b(200, 100);
  // Offsets are row * 20 + column, so this is column 2 of row 1, and 5 and 7 both lie in 0..10.
  a[1 * 20 + 2] = 5, b[1 * 20 + 2] = 7;      // in the first range
  // 255 is the upper limit of the range itself, so the mark expected for this pixel also shows
  // that this limit is inclusive.
  a[3 * 20 + 4] = 255, b[3 * 20 + 4] = 200;  // in the second
  // 5 fits the first range but 20 does not: a pixel is marked when both of its bands lie in the
  // same range.
  a[5 * 20 + 6] = 5, b[5 * 20 + 6] = 20;     // in neither
  EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, 20, 10, a.data(), 20, 10,
                         GDT_Byte, 0, 0),
            CE_None);
  EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 2), GF_Write, 0, 0, 20, 10, b.data(), 20, 10,
                         GDT_Byte, 0, 0),
            CE_None);
  // Closing writes the pixels out; the tests open the file again by its path.
  GDALClose(ds);
  return path;
}

// Ranges (0, 0)-(10, 10) and (200, 200)-(255, 255) of `bands` values each.
Ymso_SpectralExcludeArea* ranges(int32_t bands, int32_t count = 2) {
  Ymso_SpectralExcludeArea* x = ymso_SpectralExcludeAreaCreate(bands, count, nullptr);
  x->bSpectralExcludeArea = 1;
  // Two pairs of limits are given, so count may be 0, 1 or 2.
  const double lo[2] = {0, 200}, hi[2] = {10, 255};
  for (int32_t r = 0; r < count; ++r)
    for (int32_t i = 0; i < bands; ++i) {
      // Limits lie range after range: with two bands the second range takes elements 2 and 3.
      x->minpixelvalue[r * bands + i] = lo[r];
      x->maxpixelvalue[r * bands + i] = hi[r];
    }
  return x;
}

// Points TMPDIR at a directory of its own for a scope, so that files() counts what the code under
// test leaves there. The input images live in another TempDir and are not counted.
struct TmpdirHere {
  TempDir dir;
  std::string old;
  TmpdirHere() {
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* t = std::getenv("TMPDIR")) old = t;
    setenv("TMPDIR", dir.path().c_str(), 1);
  }
  ~TmpdirHere() {
    if (old.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", old.c_str(), 1);
  }
  size_t files() const {
    size_t n = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) n += entry.exists();
    return n;
  }
};

std::vector<uint8_t> pixels(const std::string& path) {
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  EXPECT_NE(ds, nullptr);
  // 9 is neither a mark nor background, so pixels left unread cannot pass for either.
  std::vector<uint8_t> v(200, 9);
  if (ds) {
    EXPECT_EQ(GDALGetRasterCount(ds), 1);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, 20, 10, v.data(), 20, 10,
                           GDT_Byte, 0, 0),
              CE_None);
    GDALClose(ds);
  }
  return v;
}

TEST(CreateExcludeAreaFile, MarksThePixelsOfEachRange) {
  TempDir images;
  TmpdirHere tmp;
  sc::own::Image im(ymso_ImageCreate(wide(twoBands(images)).c_str(), nullptr));
  im->spectralExcludeArea = ranges(2);
  im->spectralExcludeArea->color[0] = 1.0;
  // 0.5 becomes 127.5 of 255, hence the check for 128 within 1 below.
  im->spectralExcludeArea->color[1] = 0.5;
  Yerr_ErrorReport* err = nullptr;
  ymso_CreateExcludeAreaFile(im.get(), nullptr, &err);
  ASSERT_EQ(err, nullptr) << chain(err);
  ASSERT_NE(im->excludeAreaFile, nullptr);
  const std::string out = utf8(im->excludeAreaFile);
  EXPECT_NE(out.find("brenn_qtx_vistra_mosaic_likearea_"), std::string::npos);
  const std::vector<uint8_t> v = pixels(out);
  for (int k = 0; k < 200; ++k) {
    // Marks are due at offsets 22 and 64; offset 106, the pixel in neither range, must stay 0.
    const bool marked = k == 1 * 20 + 2 || k == 3 * 20 + 4;
    EXPECT_EQ(v[static_cast<size_t>(k)], marked ? 1 : 0) << k;
  }
  GDALDatasetH ds = GDALOpen(out.c_str(), GA_ReadOnly);
  GDALColorTableH ct = GDALGetRasterColorTable(GDALGetRasterBand(ds, 1));
  ASSERT_NE(ct, nullptr);
  // The entry belongs to the open dataset and has to be read before GDALClose.
  const GDALColorEntry* one = GDALGetColorEntry(ct, 1);
  EXPECT_EQ(one->c1, 255);
  EXPECT_NEAR(one->c2, 128, 1);
  EXPECT_EQ(GDALGetColorEntry(ct, 0)->c1, 0);
  double gt[6];
  EXPECT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
  EXPECT_DOUBLE_EQ(gt[0], 700000);
  GDALClose(ds);
  // The class names as the raster services read them back.
  sc::own::Layer layer(yimg_LayerOpen(im->excludeAreaFile, nullptr, nullptr, 0));
  ASSERT_NE(layer, nullptr);
  sc::own::Names names(yimg_ClassNamesRead(layer.get(), 2, nullptr));
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(utf8(ystr_StringListGet(names.get(), 0)), "Background");
  EXPECT_EQ(utf8(ystr_StringListGet(names.get(), 1)), "Excluded");
  // A second call keeps the raster it has.
  ymso_CreateExcludeAreaFile(im.get(), nullptr, nullptr);
  EXPECT_EQ(utf8(im->excludeAreaFile), out);
}

TEST(CreateExcludeAreaFile, NoRangesMarkNothing) {
  TempDir images;
  TmpdirHere tmp;
  sc::own::Image im(ymso_ImageCreate(wide(twoBands(images)).c_str(), nullptr));
  // With no ranges the band count still matches, so a raster is written and is background
  // throughout.
  im->spectralExcludeArea = ranges(2, 0);
  ymso_CreateExcludeAreaFile(im.get(), nullptr, nullptr);
  ASSERT_NE(im->excludeAreaFile, nullptr);
  for (uint8_t p : pixels(utf8(im->excludeAreaFile))) EXPECT_EQ(p, 0);
}

TEST(CreateExcludeAreaFile, RangesOfAnotherBandCountWriteNothing) {
  TempDir images;
  TmpdirHere tmp;
  const std::string path = twoBands(images);
  // One band fewer and one band more than the image has.
  for (int32_t bands : {1, 3}) {
    sc::own::Image im(ymso_ImageCreate(wide(path).c_str(), nullptr));
    im->spectralExcludeArea = ranges(bands);
    Yerr_ErrorReport* err = nullptr;
    ymso_CreateExcludeAreaFile(im.get(), nullptr, &err);
    ASSERT_NE(err, nullptr) << bands;
    EXPECT_EQ(err->errorClass, YERR_CLASS_ERROR);
    yerr_DeleteErrorReport(err);
    EXPECT_EQ(im->excludeAreaFile, nullptr);
    EXPECT_EQ(tmp.files(), 0u);
  }
  // A missing image as well.
  sc::own::Image gone(ymso_ImageCreate(wide(images.file("gone.tif")).c_str(), nullptr));
  // The band count is right here, so the failure comes from the file; a null error pointer must be
  // accepted too.
  gone->spectralExcludeArea = ranges(2);
  ymso_CreateExcludeAreaFile(gone.get(), nullptr, nullptr);
  EXPECT_EQ(gone->excludeAreaFile, nullptr);
  EXPECT_EQ(tmp.files(), 0u);
}

}  // namespace
}  // namespace sctest::prj
