// AOI mask layers: the temporary AOI and raster-AOI files, the "(:BitMask)"
// layer read in an image's file coordinates or in a target layer's grid, and
// what the loaders leave behind when they fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "aoi_fixtures.hpp"
#include "aoi_masks_internal.hpp"
#include "raster_fixtures.hpp"
#include "yfnp.h"
#include "yimg.h"
#include "ymos_aoi.h"
#include "ymsc.h"
#include "yxfr.h"

namespace {

using sctest::aoitest::Aoi;
using sctest::aoitest::gridMapInfo;
using sctest::aoitest::twoSquares;
using sctest::geomtest::Pts;
using sctest::geomtest::Region;
using sctest::geomtest::Report;

// Every test runs with its own temporary folder, so that it can see what the
// loaders leave there.
class MaskLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    hadTmp_ = t != nullptr;
    if (t) savedTmp_ = t;
    setenv("TMPDIR", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp_)
      setenv("TMPDIR", savedTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tmp_.path()))
      out.push_back(e.path().filename().string());
    return out;
  }
  sctest::TempDir tmp_;
  sctest::TempDir data_;

 private:
  bool hadTmp_ = false;
  std::string savedTmp_;
};

// The data pixels of the two squares of twoSquares(): (2..6, 1..4) and
// (10..12, 7..9) of a 20 x 20 image.
bool inSquares(int c, int r) {
  return (c >= 2 && c <= 6 && r >= 1 && r <= 4) || (c >= 10 && c <= 12 && r >= 7 && r <= 9);
}

// The bytes of a window of the mask layer as '#' (set) and '.'.
std::vector<std::string> readMask(Yimg_Layer* layer, int32_t c0, int32_t r0, int32_t w, int32_t h) {
  Yimg_PixelRect* rect = yimg_PixelRectCreate(w, h, YGDA_U8, nullptr);
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yimg_LayerRead(layer, c0, r0, w, h, rect, &err), 0) << sctest::chain(err);
  yerr_DeleteErrorReport(err);
  std::vector<std::string> out(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c)
      if (static_cast<const uint8_t*>(rect->data)[r * rect->rowStride + c]) out[r][c] = '#';
  yimg_PixelRectDelete(rect);
  return out;
}

std::vector<std::string> expectedSquares(int dc, int dr) {
  std::vector<std::string> out(20, std::string(20, '.'));
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c)
      if (inSquares(c + dc, r + dr)) out[r][c] = '#';
  return out;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A region traced in map coordinates becomes a file-coordinate AOI whose mask
// layer matches the image pixel for pixel; closing removes both files.
TEST_F(MaskLayers, FileAoiLayerMatchesTheImagePixels) {
  Region r = twoSquares();
  sctest::aoitest::MapInfo mi = gridMapInfo();
  Yerr_ErrorReport* err = nullptr;
  Aoi aoi(ymos_MakeActiveAreaFileAOI(mi.get(), nullptr, r.get(), 20, 20, nullptr, &err));
  ASSERT_EQ(err, nullptr) << sctest::chain(err);

  Ytxt_Text* aoiFile = reinterpret_cast<Ytxt_Text*>(1);
  Ytxt_Text* rasterAoiFile = reinterpret_cast<Ytxt_Text*>(1);
  Yimg_Layer* mask = ymos_LoadFileAoiLayer(aoi.get(), &aoiFile, &rasterAoiFile, &err);
  Report report(err);
  ASSERT_NE(mask, nullptr) << sctest::chain(report.get());
  EXPECT_EQ(mask->width, 20);
  EXPECT_EQ(mask->height, 20);
  EXPECT_EQ(readMask(mask, 0, 0, 20, 20), expectedSquares(0, 0));

  // Both files live in the temporary folder under their prefixes.
  const std::string aoiName = sctest::utf8(aoiFile), maskName = sctest::utf8(rasterAoiFile);
  EXPECT_EQ(aoiName.rfind(tmp_.file("brenn_qtx_vistra_mosaic_maoi"), 0), 0u) << aoiName;
  EXPECT_EQ(maskName.rfind(tmp_.file("brenn_qtx_vistra_mosaic_mimg"), 0), 0u) << maskName;
  EXPECT_EQ(leftovers().size(), 2u);
  struct stat st;
  ASSERT_EQ(stat(maskName.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the raster-AOI file was created for its owner only";
  ASSERT_EQ(stat(aoiName.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the AOI file, saved over its placeholder, stays private";

  // The raster-AOI file: the header, the AOI file's external name and a line
  // feed, nothing else.
  Ytxt_Text* external = yfnp_FileNameInternalToExternal(aoiFile);
  const std::string want = "VISTRA Rasterized AOI Access" + sctest::utf8(external) + "\n";
  ymsc_HeapFree(external);
  EXPECT_EQ(fileText(maskName), want);

  ymos_CloseAoiLayer(mask, aoiFile, rasterAoiFile);
  EXPECT_TRUE(leftovers().empty());
  ymos_CloseAoiLayer(nullptr, nullptr, nullptr);
}

// A map-coordinate AOI read by the pixels of a target layer, directly and
// through an extra transform that defines a grid shifted by (2, 1) pixels.
TEST_F(MaskLayers, AoiLayerFollowsTheTargetGrid) {
  const std::string target = sctest::rastertest::writeImage(data_.file("target.tif"), 20, 20,
                                                            [](int, int) { return 1.0; });
  Yerr_ErrorReport* err = nullptr;
  Yimg_Layer* layer = yimg_LayerOpen(sctest::wide(target + "(:Layer_1)").c_str(), nullptr, &err, 0);
  ASSERT_NE(layer, nullptr) << sctest::chain(err);
  Region r = twoSquares();
  sctest::aoitest::MapInfo mi = gridMapInfo();
  Yprj_ProParameters* pp = yimg_ProParametersRead(layer, 0, nullptr);
  ASSERT_NE(pp, nullptr);
  Aoi aoi(ymos_MakeActiveAreaAOI(mi.get(), pp, r.get(), nullptr, &err));
  yprj_ProParametersFree(pp);
  ASSERT_EQ(err, nullptr) << sctest::chain(err);

  Yxfr_XForm* shifted = yxfr_XFormCreateAffine(10, 0, 1025, 0, -10, 1985, nullptr);
  struct Case {
    const char* name;
    const Yxfr_XForm* extra;
    int dc, dr;
  };
  for (const Case& c : {Case{"target grid", nullptr, 0, 0}, Case{"extra grid", shifted, 2, 1}}) {
    SCOPED_TRACE(c.name);
    Ytxt_Text* aoiFile = nullptr;
    Ytxt_Text* rasterAoiFile = nullptr;
    Yimg_Layer* mask = ymos_LoadAoiLayer(layer, aoi.get(), &aoiFile, &rasterAoiFile, c.extra, &err);
    Report report(err);
    ASSERT_NE(mask, nullptr) << sctest::chain(report.get());
    EXPECT_EQ(readMask(mask, 0, 0, 20, 20), expectedSquares(c.dc, c.dr));
    ymos_CloseAoiLayer(mask, aoiFile, rasterAoiFile);
  }
  yxfr_XFormFree(&shifted, nullptr);
  yimg_LayerClose(layer, nullptr);
  EXPECT_TRUE(leftovers().empty());
}

// Two mask layers open at once have their own files.
TEST_F(MaskLayers, SeveralLayersAtOnce) {
  sctest::aoitest::MapInfo unit = sctest::aoitest::mapInfo(0, 0, 9, -9, 1, 1, u"Unknown", u"other");
  Aoi left = sctest::aoitest::aoiOf(0), right = sctest::aoitest::aoiOf(0);
  sctest::aoitest::addObject(left.get(), {{{0, 0}, {4, 0}, {4, -9}, {0, -9}}}, unit.get());
  sctest::aoitest::addObject(right.get(), {{{5, 0}, {9, 0}, {9, -9}, {5, -9}}}, unit.get());
  Ytxt_Text *a1 = nullptr, *m1 = nullptr, *a2 = nullptr, *m2 = nullptr;
  Yimg_Layer* l1 = ymos_LoadFileAoiLayer(left.get(), &a1, &m1, nullptr);
  Yimg_Layer* l2 = ymos_LoadFileAoiLayer(right.get(), &a2, &m2, nullptr);
  ASSERT_NE(l1, nullptr);
  ASSERT_NE(l2, nullptr);
  EXPECT_NE(sctest::utf8(a1), sctest::utf8(a2));
  EXPECT_NE(sctest::utf8(m1), sctest::utf8(m2));
  EXPECT_EQ(leftovers().size(), 4u);
  EXPECT_EQ(readMask(l1, 0, 0, 10, 1)[0], "#####.....");
  EXPECT_EQ(readMask(l2, 0, 0, 10, 1)[0], ".....#####");
  ymos_CloseAoiLayer(l1, a1, m1);
  EXPECT_EQ(readMask(l2, 0, 5, 10, 1)[0], ".....#####");
  ymos_CloseAoiLayer(l2, a2, m2);
  EXPECT_TRUE(leftovers().empty());
}

// A loader that fails leaves no file behind and both outputs null.
TEST_F(MaskLayers, FailingLoaderLeavesNothing) {
  sctest::aoitest::MapInfo unit = sctest::aoitest::mapInfo(0, 0, 9, -9, 1, 1, u"Unknown", u"other");
  Aoi empty = sctest::aoitest::aoiOf(0);
  Aoi good = sctest::aoitest::aoiOf(0);
  sctest::aoitest::addObject(good.get(), {{{0, 0}, {4, 0}, {4, -4}}}, unit.get());
  struct Case {
    const char* name;
    const Yaoi_AreaOfInterest* aoi;
    bool missingFolder;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no AOI", nullptr, false, "Failed to store aoi in temp file!"},
      {"AOI without objects", empty.get(), false, "Failed to open raster AOI!"},
      {"no temporary folder", good.get(), true, "Couldn't get temp file name!"},
  };
  for (const Case& c : cases) {
    for (const bool file : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (file ? ", file coordinates" : ", target grid"));
      if (c.missingFolder) setenv("TMPDIR", tmp_.file("missing").c_str(), 1);
      Ytxt_Text* aoiFile = reinterpret_cast<Ytxt_Text*>(1);
      Ytxt_Text* rasterAoiFile = reinterpret_cast<Ytxt_Text*>(1);
      Yerr_ErrorReport* err = nullptr;
      Yimg_Layer* mask =
          file ? ymos_LoadFileAoiLayer(c.aoi, &aoiFile, &rasterAoiFile, &err)
               : ymos_LoadAoiLayer(nullptr, c.aoi, &aoiFile, &rasterAoiFile, nullptr, &err);
      Report report(err);
      setenv("TMPDIR", tmp_.path().c_str(), 1);
      EXPECT_EQ(mask, nullptr);
      EXPECT_EQ(aoiFile, nullptr);
      EXPECT_EQ(rasterAoiFile, nullptr);
      EXPECT_EQ(sctest::message(report.get()), c.message);
      EXPECT_EQ(sctest::utf8(report->origin), file ? "ymos_LoadFileAoiLayer" : "ymos_LoadAoiLayer");
      EXPECT_TRUE(leftovers().empty());
    }
  }
  // The mask opens, but there is no target to align it with.
  Ytxt_Text *aoiFile = nullptr, *rasterAoiFile = nullptr;
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_LoadAoiLayer(nullptr, good.get(), &aoiFile, &rasterAoiFile, nullptr, &err),
            nullptr);
  EXPECT_EQ(sctest::message(err), "Failed to get AOI to layer transform!");
  yerr_DeleteErrorReport(err);
  EXPECT_TRUE(leftovers().empty());
  // Without a place for the names the files could never be removed.
  EXPECT_EQ(ymos_LoadFileAoiLayer(good.get(), nullptr, &rasterAoiFile, &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(MaskLayers, RasterAoiFileFailureIsPrinted) {
  sctest::LogCapture log;
  EXPECT_EQ(raoiRAOIFileCreate(sctest::wide(tmp_.file("missing/raster")).c_str(), u"/a/b"), -1);
  EXPECT_NE(log.joined().find("raoiRAOIFileCreate: yfio_Open failed"), std::string::npos)
      << log.joined();
  const std::string path = tmp_.file("raster");
  EXPECT_EQ(raoiRAOIFileCreate(sctest::wide(path).c_str(), u"/a/b.aoi"), 0);
  EXPECT_EQ(fileText(path), "VISTRA Rasterized AOI Access/a/b.aoi\n");
}

}  // namespace
