// The mask layer "file(:BitMask)" of raster-AOI files, and the AOI a layer
// holds (option 27).
#include <gtest/gtest.h>

#include <fstream>

#include "sc_aoi.hpp"
#include "sc_test.hpp"
#include "yaoi.h"
#include "yfio.h"
#include "yfnp.h"
#include "yimg.h"
#include "ymsc.h"
#include "ytxt.hpp"

using sctest::message;

namespace {

using sctest::Points;

// Turns polygon areas into mask layers and checks the pixels they give, then checks an area
// attached to an image layer. Each area is built from rings and a map information record, written
// as an AOI file plus a raster-AOI file naming it, and opened through the name with (:BitMask).
// The map information fixes the grid: its corner centres and pixel size give the width and height.
// Windows are read back as rows of characters, so that a failure shows the shape. In these
// coordinates y falls as rows go down.
Yprj_MapInfo* mapInfo(double ulx, double uly, double lrx, double lry, double px,
                      const char16_t* name) {
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  mi->proName = yprj_CharStrCreate(name);
  mi->units = yprj_CharStrCreate(px == 1 ? u"other" : u"meters");
  mi->upperLeftCenter = {ulx, uly};
  mi->lowerRightCenter = {lrx, lry};
  mi->pixelSize = {px, px};
  return mi;
}

// Adds a polygon object of the rings with a copy of mi.
void addPolygon(Yaoi_AreaOfInterest* a, std::initializer_list<Points> rings,
                const Yprj_MapInfo* mi) {
  // The block and the annotation are both freed once the object is added, so the area has to keep
  // what it needs by itself.
  Yfga_CoordBlock* b = sctest::ringBlock(rings);
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
  info->mapInfo = yprj_MapInfoCopy(mi, 0, nullptr);
  EXPECT_EQ(sctest::setPolygonElement(info, b, mi->units, nullptr, nullptr), 0);
  EXPECT_EQ(sctest::addAnnotationObject(a, info), 0);
  yant_AnnotationInfoFree(info);
  yfga_CoordBlockDelete(b, nullptr);
}

class MaskLayer : public ::testing::Test {
 protected:
  // Writes the AOI file and the raster-AOI file naming it, the way the
  // library's loader does; gives the layer name "raster(:BitMask)".
  std::u16string maskName(const Yaoi_AreaOfInterest* a, const std::string& base) {
    // The two files share a base name within the test's folder, so tests that build several masks
    // must give each its own.
    std::u16string aoiFile = sctest::wide(dir.file(base + ".aoi"));
    std::u16string rasterFile = sctest::wide(dir.file(base + ".raoi"));
    EXPECT_TRUE(sctest::writeMaskFiles(a, nullptr, aoiFile, rasterFile));
    return rasterFile + u"(:BitMask)";
  }

  // The layer's pixels of a window as rows of '#' (non-zero) and '.'.
  std::vector<std::string> read(Yimg_Layer* layer, int c0, int r0, int w, int h) {
    Yimg_PixelRect* rect = yimg_PixelRectCreate(w, h, YGDA_U8, nullptr);
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(yimg_LayerRead(layer, c0, r0, w, h, rect, &err), 0) << message(err);
    yerr_DeleteErrorReport(err);
    std::vector<std::string> rows;
    for (int r = 0; r < h; ++r) {
      std::string s;
      // Rows and pixels are stepped by the strides the rectangle reports, not by its width, so
      // padding between them does no harm.
      const uint8_t* line = static_cast<const uint8_t*>(rect->data) + r * rect->rowStride;
      for (int c = 0; c < w; ++c) {
        uint8_t v = line[c * rect->elementStride];
        // Only the value 1 becomes '#'. Another non-zero value shows as '?', so a mask that used
        // 255 for inside would fail the comparisons.
        s += v == 1 ? '#' : v ? '?' : '.';
      }
      rows.push_back(s);
    }
    yimg_PixelRectDelete(rect);
    return rows;
  }

  // A failure is recorded but null is still returned, so callers must check the layer before they
  // use it.
  Yimg_Layer* open(const std::u16string& name) {
    Yerr_ErrorReport* err = nullptr;
    Yimg_Layer* layer = yimg_LayerOpen(name.c_str(), yint_GetInit(), &err, 0);
    EXPECT_NE(layer, nullptr) << message(err);
    yerr_DeleteErrorReport(err);
    return layer;
  }

  sctest::TempDir dir;
};

// A file-coordinate AOI gives its image's grid pixel for pixel.
TEST_F(MaskLayer, RectangleInFileCoordinates) {
  // Corner centres 0 to 9 across and 0 to -7 down, one unit per pixel, make a grid of 10 columns
  // and 8 rows.
  Yprj_MapInfo* unit = mapInfo(0, 0, 9, -7, 1, u"Unknown");
  Yaoi_AreaOfInterest* a = yaoi_AreaOfInterestCreate(0);
  // The corners lie on the centres of columns 2 and 6 and rows 1 and 4. Pixels on the outline
  // count as inside, which gives 5 by 4 set pixels.
  addPolygon(a, {{{2, -1}, {6, -1}, {6, -4}, {2, -4}}}, unit);
  std::u16string name = maskName(a, "rect");
  // The area is deleted before the layer is opened, so the mask depends on the files alone.
  yaoi_AreaOfInterestDelete(a);

  Ystr_StringList* names = yimg_LayerGetNames(name.c_str(), yint_GetInit(), nullptr);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->count, 1);
  ystr_StringListDelete(names);

  Yimg_Layer* layer = open(name);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->width, 10);
  EXPECT_EQ(layer->height, 8);
  EXPECT_EQ(layer->pixelType, YGDA_U8);
  EXPECT_EQ(layer->blockWidth, 256);
  EXPECT_EQ(layer->blockHeight, 256);
  // The first window is the whole grid. The second starts at column 5, row -2, so its last line is
  // row 1, where only columns 5 and 6 are set; negative rows and columns past the edge must read
  // as 0, not fail.
  EXPECT_EQ(read(layer, 0, 0, 10, 8),
            (std::vector<std::string>{"..........", "..#####...", "..#####...", "..#####...",
                                      "..#####...", "..........", "..........", ".........."}));
  // Beyond the grid the mask is 0.
  EXPECT_EQ(read(layer, 5, -2, 8, 4),
            (std::vector<std::string>{"........", "........", "........", "##......"}));
  yimg_LayerClose(layer, nullptr);
  yprj_MapInfoFree(unit);
}

TEST_F(MaskLayer, TriangleAndRingWithHoleInMapCoordinates) {
  // UL centre (1000, 2000), 10 m pixels, 12 x 11 pixels.
  Yprj_MapInfo* mi = mapInfo(1000, 2000, 1110, 1900, 10, u"UTM");
  // Gives the map position of a pixel centre: column 1, row 1 is (1010, 1990).
  auto at = [](double c, double r) {
    return std::pair<double, double>{1000 + 10 * c, 2000 - 10 * r};
  };
  Yaoi_AreaOfInterest* tri = yaoi_AreaOfInterestCreate(0);
  // A pixel is set when its centre lies inside or on the outline. On row 2 the edges cross at
  // columns 1.14 and 5, so columns 2 to 5 are set.
  addPolygon(tri, {{at(1, 1), at(9, 3), at(2, 8)}}, mi);
  Yaoi_AreaOfInterest* ring = yaoi_AreaOfInterestCreate(0);
  // The second ring cuts a hole. Centres on the hole's own outline stay set, so corners at 3 and 6
  // clear only columns and rows 4 and 5.
  addPolygon(ring,
             {{at(0, 0), at(9, 0), at(9, 9), at(0, 9)}, {at(3, 3), at(6, 3), at(6, 6), at(3, 6)}},
             mi);
  Yimg_Layer* t = open(maskName(tri, "tri"));
  Yimg_Layer* r = open(maskName(ring, "ring"));  // two mask layers open at once
  ASSERT_TRUE(t && r);
  EXPECT_EQ(read(t, 0, 0, 12, 10),
            (std::vector<std::string>{
                "............", ".#..........", "..####......", "..########..", "..######....",
                "..#####.....", "..###.......", "..##........", "..#.........", "............"}));
  EXPECT_EQ(read(r, 0, 0, 11, 11),
            (std::vector<std::string>{"##########.", "##########.", "##########.", "##########.",
                                      "####..####.", "####..####.", "##########.", "##########.",
                                      "##########.", "##########.", "..........."}));
  // The mask layer reports the map information of its area, and the caller frees the record it
  // receives.
  Yprj_MapInfo* got = nullptr;
  EXPECT_EQ(yimg_LayerMapInformationRead(r, &got, nullptr, nullptr, nullptr), 0);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->upperLeftCenter.x, 1000);
  yprj_MapInfoFree(got);
  yimg_LayerClose(t, nullptr);
  yimg_LayerClose(r, nullptr);
  yaoi_AreaOfInterestDelete(tri);
  yaoi_AreaOfInterestDelete(ring);
  yprj_MapInfoFree(mi);
}

TEST_F(MaskLayer, BadRasterAoiFilesAreReported) {
  // The temporary stream closes at the end of its statement, so the file is complete before its
  // name is handed back.
  auto write = [&](const std::string& base, const std::string& text) {
    std::ofstream(dir.file(base), std::ios::binary) << text;
    return sctest::wide(dir.file(base)) + u"(:BitMask)";
  };
  Yaoi_AreaOfInterest* empty = yaoi_AreaOfInterestCreate(0);
  // This comes before the cases because it also creates empty.aoi, which the case without a line
  // feed names; that file therefore exists.
  std::u16string noObjects = maskName(empty, "empty");
  yaoi_AreaOfInterestDelete(empty);
  // In turn: a misspelt header, a path without its line feed, a path to no file, a path to a file
  // that is not an AOI, and a well-formed pair whose area has no objects. The fourth names the
  // file written by the first, which works because a braced list is evaluated from left to right.
  const std::u16string cases[] = {
      write("header.raoi", "VISTRA Rasterized AOI Acces /tmp/x\n"),
      write("nolf.raoi", "VISTRA Rasterized AOI Access" + dir.file("empty.aoi")),
      write("missing.raoi", "VISTRA Rasterized AOI Access" + dir.file("gone.aoi") + "\n"),
      write("notaoi.raoi", "VISTRA Rasterized AOI Access" + dir.file("header.raoi") + "\n"),
      noObjects,
  };
  for (const auto& name : cases) {
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(yimg_LayerOpen(name.c_str(), yint_GetInit(), &err, 0), nullptr)
        << sctest::utf8(name.c_str());
    EXPECT_NE(err, nullptr);
    yerr_DeleteErrorReport(err);
  }
}

// The layer keeps its own copy of the AOI, and statistics count only the
// pixels inside it.
TEST_F(MaskLayer, LayerHoldsACopyOfItsAoiAndStatisticsStayInside) {
  std::u16string image = sctest::wide(dir.file("img.tif"));
  Ystr_StringList* names = yimg_LayerNameStackCreate(1);
  ystr_StringListSet(names, 0, (image + u"(:Layer_1)").c_str());
  Yerr_ErrorReport* err = nullptr;
  Yimg_LayerStack* stack =
      yimg_LayerStackCreate(names, YIMG_LAYER_ATHEMATIC, YGDA_U8, 10, 8, yint_GetInit(), &err, 0);
  ASSERT_NE(stack, nullptr) << message(err);
  Yimg_PixelRect* rect = yimg_PixelRectCreate(10, 8, YGDA_U8, nullptr);
  // Each pixel holds its column number, so the statistics tell which columns were counted.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 10; ++c)
      static_cast<uint8_t*>(rect->data)[r * rect->rowStride + c] = static_cast<uint8_t>(c);
  ASSERT_EQ(yimg_LayerWrite(stack->layers[0], 0, 0, 10, 8, rect, &err), 0) << message(err);
  yimg_PixelRectDelete(rect);

  Yprj_MapInfo* unit = mapInfo(0, 0, 9, -7, 1, u"Unknown");
  Yaoi_AreaOfInterest* a = yaoi_AreaOfInterestCreate(0);
  addPolygon(a, {{{2, -1}, {6, -1}, {6, -4}, {2, -4}}}, unit);
  // Options are passed as pairs of number and value, ended by 0.
  ASSERT_EQ(yimg_LayerChangeOptions(stack->layers[0], &err, YIMG_OPT_AOI, a, 0), 0) << message(err);
  // The pointer is to the layer's own copy. The test does not free it, and does not use it after
  // the option is cleared.
  void* held = yimg_LayerAoiGet(stack->layers[0]);
  EXPECT_NE(held, nullptr);
  EXPECT_NE(held, a);
  yaoi_AreaOfInterestDelete(a);  // the layer's copy stays valid
  EXPECT_EQ(static_cast<Yaoi_AreaOfInterest*>(held)->count, 1);

  Ysta_Statistics* st = yimg_StatisticsCompute(stack->layers[0], 0, nullptr, &err);
  ASSERT_NE(st, nullptr) << message(err);
  // The rectangle covers columns 2 to 6 in equal numbers, so the mean is (2 + 3 + 4 + 5 + 6) / 5 =
  // 4. Without the area the range would be 0 to 9.
  EXPECT_EQ(st->minimum, 2);
  EXPECT_EQ(st->maximum, 6);
  EXPECT_EQ(st->mean, 4);
  ysta_StatisticsDelete(st);

  // A null value removes the area, and the next statistics must be computed afresh over the full
  // width, not repeat the restricted result.
  ASSERT_EQ(yimg_LayerChangeOptions(stack->layers[0], &err, YIMG_OPT_AOI, nullptr, 0), 0);
  EXPECT_EQ(yimg_LayerAoiGet(stack->layers[0]), nullptr);
  st = yimg_StatisticsCompute(stack->layers[0], 0, nullptr, &err);
  ASSERT_NE(st, nullptr) << message(err);
  EXPECT_EQ(st->minimum, 0);
  EXPECT_EQ(st->maximum, 9);
  ysta_StatisticsDelete(st);
  yimg_LayerStackClose(stack, nullptr);
  ystr_StringListDelete(names);
  yprj_MapInfoFree(unit);
}

}  // namespace
