// Map information and projections of layers: GDAL geotransforms as pixel
// centres, rotated georeferences, projections, and the generator's scenes
// as other programs read them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <tuple>

#include <gdal.h>
#include <ogr_srs_api.h>

#include "raster_test_util.hpp"

using namespace sctest::rtest;
using sctest::utf8;
using sctest::wide;

namespace {

// Carries one map point to zero-based column and row, overwriting x and y. The transform reads and
// writes the same 2 x 1 array, x in element 0 and y in element 1, so a caller that still needs the
// map point must pass copies.
void toPixel(const Yxfr_XForm* t, double& x, double& y) {
  Ygda_BaseData* m = ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  ygda_BaseDataSetElement(m, 0, 0, x);
  ygda_BaseDataSetElement(m, 1, 0, y);
  Err err;
  EXPECT_EQ(yxfr_Transform(t, m, m, &err), 0) << err.text();
  x = ygda_BaseDataGetElement(m, 0, 0);
  y = ygda_BaseDataGetElement(m, 1, 0);
  ygda_BaseDataDelete(m);
}

// Collects what the command prints to its standard output. The exit status is dropped and a failed
// popen gives an empty string, so a failure shows up as missing text in the caller's search.
// Callers that want error output too add 2>&1 themselves.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace

TEST(Georeference, GeotransformGivesPixelCentres) {
  sctest::TempDir dir;
  // The geotransform names the outer corner of the first pixel, the map information its centre,
  // half a step further in: 1000 + 0.5 * 2 = 1001 and 2000 - 0.5 * 2 = 1999. The last of 100 x 50
  // pixels has its centre at 1000 + 99.5 * 2 = 1199 and 2000 - 49.5 * 2 = 1901.
  writeU8(
      dir.file("g.tif"), 100, 50, [](int, int) { return 1; },
      std::array<double, 6>{1000, 2, 0, 2000, 0, -2}, 32632);
  Layer l = openLayer(dir.file("g.tif"));
  Err err;
  Yprj_MapInfo* mi = nullptr;
  Ytxt_Text* units = nullptr;
  Yxfr_XForm* t = nullptr;
  ASSERT_EQ(yimg_LayerMapInformationRead(l.get(), &mi, &units, &t, &err), 0) << err.text();
  // The owners take the raw pointers before the next assertion, which leaves the test when it
  // fails. The units text is a separate allocation and is freed by hand below.
  MapInfo own(mi);
  XForm ownT(t);
  ASSERT_TRUE(mi && units && t);
  EXPECT_EQ(mi->upperLeftCenter.x, 1001);
  EXPECT_EQ(mi->upperLeftCenter.y, 1999);
  EXPECT_EQ(mi->lowerRightCenter.x, 1199);
  EXPECT_EQ(mi->lowerRightCenter.y, 1901);
  EXPECT_EQ(mi->pixelSize.width, 2);
  EXPECT_EQ(mi->pixelSize.height, 2);
  EXPECT_EQ(utf8(mi->units), "meters");
  EXPECT_EQ(utf8(units), "meters");
  EXPECT_EQ(utf8(mi->proName), "UTM");
  ymsc_HeapFree(units);
  // The transform runs from map to pixel, so the centre of the last pixel must come out as (99,
  // 49), not (100, 50).
  double x = 1199, y = 1901;
  toPixel(t, x, y);
  EXPECT_NEAR(x, 99, 1e-12);
  EXPECT_NEAR(y, 49, 1e-12);
  // A north-up transform adds nothing to the map information (the
  // calibration test of the geometry): it is affine with these terms.
  Ygda_BaseData* m = ygda_BaseDataCreate(2, 3, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  // Row 0 of the 2 x 3 matrix holds the factors of x, row 2 the offsets. From column = (x - 1001)
  // / 2 the factor is 0.5 and the offset -500.5, so multiplying by the pixel size gives 1 and
  // -1001.
  ASSERT_EQ(yxfr_XFormAffineExtractIfPresent(t, m, &err), 1);
  EXPECT_NEAR(ygda_BaseDataGetElement(m, 0, 0) * 2, 1, 1e-15);
  EXPECT_NEAR(ygda_BaseDataGetElement(m, 0, 2) * 2 + 1001, 0, 1e-12);
  ygda_BaseDataDelete(m);

  // This call hands out map information of its own, which must equal what the fuller read gave and
  // is freed separately.
  Yprj_MapInfo* copy = yimg_LayerMapInfoGet(l.get(), &err);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(yprj_MapInfosEqual(copy, mi), 1);
  yprj_MapInfoFree(copy);
}

// North-up, south-up, east to west and both: the corners are the centres of
// pixel (0, 0) and of the last pixel, the sizes positive, and the map
// information written back gives the same geotransform.
TEST(Georeference, FlippedGeotransformsKeepTheirCornersAndRoundTrip) {
  sctest::TempDir dir;
  struct Case {
    double dx, dy;
    Yprj_Coordinate ul, lr;
  };
  // Corners follow from the centre rule with signed steps. For dx = -2 the first centre is 1000 -
  // 1 = 999 and the last of ten 1000 - 9.5 * 2 = 981; for dy = 2 the last of eight is 1000 + 7.5 *
  // 2 = 1015.
  const Case cases[] = {{2, -2, {1001, 999}, {1019, 985}},
                        {2, 2, {1001, 1001}, {1019, 1015}},
                        {-2, -2, {999, 999}, {981, 985}},
                        {-2, 2, {999, 1001}, {981, 1015}}};
  for (const Case& c : cases) {
    const std::string tag = "steps " + std::to_string(c.dx) + ", " + std::to_string(c.dy);
    const std::array<double, 6> gt{1000, c.dx, 0, 1000, 0, c.dy};
    // The loop variable is a reference into the array, so the pointer difference is the index of
    // the case; with a copy it would be meaningless.
    const std::string file = dir.file(std::to_string(&c - cases) + ".tif");
    writeU8(
        file, 10, 8, [](int, int) { return 1; }, gt, 32632);
    Err err;
    Yprj_MapInfo* read = nullptr;
    Yxfr_XForm* t = nullptr;
    {
      // The layer closes at the end of this block while the map information and the transform are
      // used further on, so neither may depend on an open layer.
      Layer l = openLayer(file);
      ASSERT_EQ(yimg_LayerMapInformationRead(l.get(), &read, nullptr, &t, &err), 0) << err.text();
    }
    MapInfo mi(read);
    XForm ownT(t);
    ASSERT_TRUE(mi && t) << tag;
    EXPECT_EQ(mi->upperLeftCenter.x, c.ul.x) << tag;
    EXPECT_EQ(mi->upperLeftCenter.y, c.ul.y) << tag;
    EXPECT_EQ(mi->lowerRightCenter.x, c.lr.x) << tag;
    EXPECT_EQ(mi->lowerRightCenter.y, c.lr.y) << tag;
    // With sizes positive in the four cases, the direction of an axis lies in the order of the
    // corners alone: 1001 to 1019 runs east, 999 to 981 west.
    EXPECT_EQ(mi->pixelSize.width, 2) << tag;
    EXPECT_EQ(mi->pixelSize.height, 2) << tag;
    double x = c.lr.x, y = c.lr.y;
    toPixel(t, x, y);
    EXPECT_NEAR(x, 9, 1e-12) << tag;
    EXPECT_NEAR(y, 7, 1e-12) << tag;
    // The transform made from the map information alone agrees.
    XForm fromInfo(yxfr_XFormCreateFromMapInfo(mi.get(), &err));
    ASSERT_TRUE(fromInfo) << err.text();
    // Checking both ends pins down offset and signed scale on both axes. A transform that took the
    // positive pixel size as its step would still map the first corner to (0, 0) but miss (9, 7)
    // in the flipped cases.
    for (const auto& [corner, col, row] :
         {std::tuple{c.ul, 0.0, 0.0}, std::tuple{c.lr, 9.0, 7.0}}) {
      // toPixel overwrites its arguments, and the corner is still const here, so it works on
      // copies.
      double u = corner.x, v = corner.y;
      toPixel(fromInfo.get(), u, v);
      EXPECT_NEAR(u, col, 1e-12) << tag;
      EXPECT_NEAR(v, row, 1e-12) << tag;
    }

    const std::string copy = dir.file("copy" + std::to_string(&c - cases) + ".tif");
    Names names = layerNames(copy, 1);
    Stack out(yimg_LayerStackCreate(names.get(), 1, YGDA_U8, 10, 8, yint_GetInit(), &err, 0));
    ASSERT_TRUE(out) << err.text();
    // The signed steps have to be recovered from the corners: (981 - 999) / 9 = -2, and the origin
    // is 999 + 1 = 1000. These numbers are exact in a double, which is why the comparison below
    // allows no tolerance.
    ASSERT_EQ(yimg_MapInfoWrite(out->layers[0], mi.get(), &err), 0) << err.text();
    // Closing the stack finishes the file before GDAL opens it through a handle of its own.
    out.reset();
    GDALDatasetH ds = GDALOpen(copy.c_str(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    double back[6];
    ASSERT_EQ(GDALGetGeoTransform(ds, back), CE_None);
    GDALClose(ds);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], gt[static_cast<size_t>(i)]) << tag << " " << i;
    Layer again = openLayer(copy);
    MapInfo second(yimg_LayerMapInfoGet(again.get(), &err));
    ASSERT_TRUE(second) << err.text();
    EXPECT_EQ(yprj_MapInfosEqual(second.get(), mi.get()), 1) << tag;
  }
}

TEST(Georeference, NoGeoreferenceAndNoProjection) {
  sctest::TempDir dir;
  writeU8(
      dir.file("plain.tif"), 8, 8, [](int, int) { return 1; }, std::nullopt);
  Layer l = openLayer(dir.file("plain.tif"));
  Err err;
  // Both pointers start as a non-null marker that is never dereferenced, so finding null
  // afterwards proves that the call cleared them.
  Yprj_MapInfo* mi = reinterpret_cast<Yprj_MapInfo*>(1);
  Yxfr_XForm* t = reinterpret_cast<Yxfr_XForm*>(1);
  EXPECT_EQ(yimg_LayerMapInformationRead(l.get(), &mi, nullptr, &t, &err), 0);
  EXPECT_EQ(mi, nullptr);
  EXPECT_EQ(t, nullptr);
  // Absence is reported in two ways: the combined read above succeeds with null results, while
  // this getter returns null and sets the error.
  EXPECT_EQ(yimg_LayerMapInfoGet(l.get(), &err), nullptr);
  EXPECT_TRUE(err);
  EXPECT_EQ(yimg_LayerMapProjectionRead(l.get(), &err), nullptr);
  EXPECT_FALSE(err) << "a missing projection is no failure";
  EXPECT_EQ(yimg_ProParametersRead(l.get(), 0, &err), nullptr);
}

TEST(Georeference, RotatedGeotransformRoundTrips) {
  sctest::TempDir dir;
  const double a = 0.4, s = 2.0;
  // A column step is (2 cos a, 2 sin a) and a row step (2 sin a, -2 cos a). They are perpendicular
  // and both have length 2, so the pixels are square and merely turned.
  const std::array<double, 6> gt{5000, s * std::cos(a), s * std::sin(a),
                                 9000, s * std::sin(a), -s * std::cos(a)};
  writeU8(
      dir.file("rot.tif"), 40, 30, [](int, int) { return 1; }, gt, 32633);
  Layer l = openLayer(dir.file("rot.tif"));
  Err err;
  Yprj_MapInfo* mi = nullptr;
  Yxfr_XForm* t = nullptr;
  ASSERT_EQ(yimg_LayerMapInformationRead(l.get(), &mi, nullptr, &t, &err), 0) << err.text();
  MapInfo own(mi);
  XForm ownT(t);
  // The map information is the box of the pixel centres...
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  // An affine map takes its extremes over the grid at corner pixels, so four centres are enough.
  // Which corner gives which extreme depends on the angle, hence the search.
  for (int c : {0, 39})
    for (int r : {0, 29}) {
      const double x = gt[0] + (c + 0.5) * gt[1] + (r + 0.5) * gt[2],
                   y = gt[3] + (c + 0.5) * gt[4] + (r + 0.5) * gt[5];
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
      maxY = std::max(maxY, y);
    }
  EXPECT_NEAR(mi->upperLeftCenter.x, minX, 1e-9);
  EXPECT_NEAR(mi->upperLeftCenter.y, maxY, 1e-9);
  EXPECT_NEAR(mi->lowerRightCenter.x, maxX, 1e-9);
  EXPECT_NEAR(mi->lowerRightCenter.y, minY, 1e-9);
  // The pixel size is the length of a step, not the box divided by the steps: the box is about
  // 94.4 wide, which over 39 steps would give 2.42 instead of 2.
  EXPECT_NEAR(mi->pixelSize.width, s, 1e-12);
  // ... and the transform is exact.
  double x = gt[0] + 7.5 * gt[1] + 3.5 * gt[2], y = gt[3] + 7.5 * gt[4] + 3.5 * gt[5];
  // The offsets 7.5 and 3.5 put the point at the centre of pixel (7, 3), and centres map to whole
  // numbers.
  toPixel(t, x, y);
  EXPECT_NEAR(x, 7, 1e-9);
  EXPECT_NEAR(y, 3, 1e-9);

  // Writing the transform gives the same geotransform back.
  Names names = layerNames(dir.file("copy.tif"), 1);
  Stack out(yimg_LayerStackCreate(names.get(), 1, YGDA_U8, 40, 30, yint_GetInit(), &err, 0));
  ASSERT_TRUE(out);
  // The box alone cannot express the rotation, so the transform has to be passed along with it.
  // The sines, cosines and the inversion round, so the result is compared with a tolerance.
  ASSERT_EQ(yimg_LayerMapInformationWrite(out->layers[0], mi, nullptr, t, &err), 0) << err.text();
  out.reset();
  GDALDatasetH ds = GDALOpen(dir.file("copy.tif").c_str(), GA_ReadOnly);
  double back[6];
  ASSERT_EQ(GDALGetGeoTransform(ds, back), CE_None);
  GDALClose(ds);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], gt[static_cast<size_t>(i)], 1e-9) << i;
}

TEST(Georeference, MapInfoAndProjectionWritten) {
  sctest::TempDir dir;
  const std::string file = dir.file("w.tif");
  Names names = layerNames(file, 1);
  Err err;
  Stack s(yimg_LayerStackCreate(names.get(), 1, YGDA_U8, 10, 5, yint_GetInit(), &err, 0));
  ASSERT_TRUE(s);
  // This structure lives on the stack and its units point at a literal, so it must not go to
  // yprj_MapInfoFree or into an owning MapInfo.
  Yprj_MapInfo mi{};
  // Ten columns span nine steps between centres, 300.5 to 309.5, and five rows four steps, 800.5
  // down to 796.5, which agrees with a pixel size of 1.
  mi.upperLeftCenter = {300.5, 800.5};
  mi.lowerRightCenter = {309.5, 796.5};
  mi.pixelSize = {1, 1};
  mi.units = const_cast<Ytxt_Text*>(u"feet");
  Pro pp(yprj_ProParametersCreateFromDefinition(u"EPSG:2227", &err));
  ASSERT_TRUE(pp);
  ASSERT_EQ(yimg_ProParametersWrite(s->layers[0], pp.get(), &err), 0) << err.text();
  ASSERT_EQ(yimg_MapInfoWrite(s->layers[0], &mi, &err), 0) << err.text();
  // The stack is closed first so that the checks below see what reached the file.
  s.reset();
  Layer l = openLayer(file);
  MapInfo back(yimg_LayerMapInfoGet(l.get(), &err));
  ASSERT_TRUE(back) << err.text();
  EXPECT_EQ(back->upperLeftCenter.x, 300.5);
  EXPECT_EQ(back->lowerRightCenter.y, 796.5);
  EXPECT_EQ(utf8(back->units), "us_survey_feet") << "the units follow the projection";
  Pro read(yimg_ProParametersRead(l.get(), 0, &err));
  ASSERT_TRUE(read);
  EXPECT_EQ(yprj_ProParametersEqual(read.get(), pp.get()), 1);
  EXPECT_EQ(read->proType, 0);
  EXPECT_EQ(read->proNumber, 2);
  Projection prj(yimg_LayerMapProjectionRead(l.get(), &err));
  ASSERT_TRUE(prj);
  EXPECT_EQ(yprj_MapProjectionCSRGet(prj.get(), u"Yprj_ProParameters")->proNumber, 2);
  EXPECT_EQ(yimg_ProParametersWrite(l.get(), pp.get(), &err), 0)
      << "a read-only file keeps it beside";
}

TEST(Scene, TilesCarryTheirGeoreferenceForOtherPrograms) {
  sctest::TempDir dir;
  scenegen::SceneSpec spec;
  spec.folder = dir.path();
  spec.tileColumns = 64;
  spec.tileRows = 48;
  spec.tilesX = 3;
  // One entry per tile: "utm" leaves the zone to the generator, which gives 32 here, "geo" asks
  // for longitude and latitude, and "utm:33" forces the neighbouring zone.
  spec.projections = {"utm", "geo", "utm:33"};
  spec.collarDegrees = 6;
  scenegen::Scene scene;
  std::string error;
  ASSERT_TRUE(scenegen::generate(spec, scene, error)) << error;
  ASSERT_EQ(scene.tiles.size(), 3u);
  EXPECT_EQ(scene.tiles[0].projection, "EPSG:32632");
  EXPECT_EQ(scene.tiles[1].projection, "EPSG:4326");
  EXPECT_EQ(scene.tiles[2].projection, "EPSG:32633");
  // The program is optional. Where it cannot be run, the checks of its output are skipped and the
  // ones through the GDAL library still count.
  const bool haveGdalinfo = system("gdalinfo --version > /dev/null 2>&1") == 0;
  for (const scenegen::TileInfo& t : scene.tiles) {
    // Through GDAL's own reader...
    GDALDatasetH ds = GDALOpen(t.path.c_str(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    double gt[6];
    ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(gt[i], t.geotransform[static_cast<size_t>(i)]);
    // The spatial reference belongs to the dataset: it is not released here and must be used
    // before GDALClose.
    OGRSpatialReferenceH srs = GDALGetSpatialRef(ds);
    ASSERT_NE(srs, nullptr);
    EXPECT_EQ("EPSG:" + std::string(OSRGetAuthorityCode(srs, nullptr)), t.projection);
    int hasNodata = 0;
    // The returned number alone proves nothing, since GDAL also returns a value when no nodata is
    // set; the flag tells the two apart.
    EXPECT_EQ(GDALGetRasterNoDataValue(GDALGetRasterBand(ds, 1), &hasNodata), 0.0);
    EXPECT_TRUE(hasNodata);
    GDALClose(ds);
    // ... and as the gdalinfo program prints it.
    if (haveGdalinfo) {
      const std::string info = run("gdalinfo '" + t.path + "' 2>&1");
      char origin[128];
      // The text is searched literally, so the number format must match gdalinfo's own, 15
      // decimals included.
      std::snprintf(origin, sizeof origin, "Origin = (%.15f,%.15f)", t.geotransform[0],
                    t.geotransform[3]);
      EXPECT_NE(info.find(origin), std::string::npos) << info;
      // Dropping the five characters of "EPSG:" leaves the bare code, so "EPSG:32632" is looked
      // for as ID["EPSG",32632]].
      EXPECT_NE(info.find("ID[\"EPSG\"," + t.projection.substr(5) + "]]"), std::string::npos)
          << info;
    }
  }
  // The tiles overlap on the ground: the right edge of tile 0 lies east of
  // the left edge of tile 1.
  EXPECT_GT(scene.tiles[0].cornersLonLat[1][0], scene.tiles[1].cornersLonLat[0][0]);
  // The constant DEM.
  Layer dem = openLayer(scene.demPath);
  ASSERT_TRUE(dem);
  Rect r = rect(1, 1, YGDA_F64);
  Err err;
  ASSERT_EQ(yimg_LayerRead(dem.get(), dem->width / 2, dem->height / 2, 1, 1, r.get(), &err), 0);
  EXPECT_EQ(at(r.get(), 0, 0), 250.0);
}

TEST(Scene, UtmCornersInWgs84AgreeWithProj) {
  sctest::TempDir dir;
  scenegen::SceneSpec spec;
  spec.folder = dir.path();
  spec.tileColumns = spec.tileRows = 32;
  spec.tilesX = 1;
  spec.dem = false;
  // Longitude 15.2 falls in zone floor((15.2 + 180) / 6) + 1 = 33, and the negative latitude
  // selects the southern series, hence EPSG:32733 below.
  spec.centerLon = 15.2;
  spec.centerLat = -33.9;  // southern UTM zone 33
  scenegen::Scene scene;
  std::string error;
  ASSERT_TRUE(scenegen::generate(spec, scene, error)) << error;
  ASSERT_EQ(scene.tiles[0].projection, "EPSG:32733");
  Layer l = openLayer(scene.tiles[0].path);
  Err err;
  MapInfo mi(yimg_LayerMapInfoGet(l.get(), &err));
  Projection layerPrj(yimg_LayerMapProjectionRead(l.get(), &err));
  ASSERT_TRUE(mi && layerPrj) << err.text();
  Pro geo(yprj_ProParametersCreateByName(u"Geographic (Lat/Lon)"));
  Projection geoPrj(yprj_ProjectionInit(geo.get(), yint_GetInit(), &err));
  // The outer corners of the corner pixels, from the map information.
  const double hx = 0.5 * mi->pixelSize.width, hy = 0.5 * mi->pixelSize.height;
  Yprj_Points* pts = yprj_PointsCreate(4);
  // Map information gives centres while the scene records outer corners, so the points move
  // outwards by half a pixel; y grows northwards, so the upper edge adds hy. The order, clockwise
  // from the upper left, must match that of cornersLonLat.
  pts->points[0] = {mi->upperLeftCenter.x - hx, mi->upperLeftCenter.y + hy};
  pts->points[1] = {mi->lowerRightCenter.x + hx, mi->upperLeftCenter.y + hy};
  pts->points[2] = {mi->lowerRightCenter.x + hx, mi->lowerRightCenter.y - hy};
  pts->points[3] = {mi->upperLeftCenter.x - hx, mi->lowerRightCenter.y - hy};
  ASSERT_EQ(
      yprj_ProjectWithUnits(pts, mi->units, layerPrj.get(), pts, u"dd", geoPrj.get(), 4, &err), 0)
      << err.text();
  for (int k = 0; k < 4; ++k) {
    // A tolerance of 1e-9 degrees is about a tenth of a millimetre on the ground.
    EXPECT_NEAR(pts->points[k].x, scene.tiles[0].cornersLonLat[static_cast<size_t>(k)][0], 1e-9)
        << k;
    EXPECT_NEAR(pts->points[k].y, scene.tiles[0].cornersLonLat[static_cast<size_t>(k)][1], 1e-9)
        << k;
  }
  yprj_PointsFree(pts);
}

TEST(Scene, PixelTypesBandsCollarsAndSeeds) {
  sctest::TempDir dir;
  struct Case {
    scenegen::PixelType type;
    int bands;
    int expectType;
    double maxValue;
  };
  const Case cases[] = {{scenegen::PixelType::U8, 1, YGDA_U8, 255},
                        {scenegen::PixelType::U16, 3, YGDA_U16, 65535},
                        {scenegen::PixelType::F32, 1, YGDA_F32, 1.0}};
  int k = 0;
  for (const Case& c : cases) {
    scenegen::SceneSpec spec;
    spec.folder = dir.path();
    // The cases share one folder, so a prefix of its own keeps the files of one case from
    // replacing another's.
    spec.prefix = "s" + std::to_string(k++);
    spec.tileColumns = spec.tileRows = 40;
    spec.type = c.type;
    spec.bands = c.bands;
    spec.collarDegrees = 10;
    spec.dem = false;
    scenegen::Scene scene;
    std::string error;
    ASSERT_TRUE(scenegen::generate(spec, scene, error)) << error;
    ASSERT_EQ(scene.tiles.size(), 2u);
    Err err;
    Names names(yimg_LayerGetNames(wide(scene.tiles[0].path).c_str(), yint_GetInit(), &err));
    ASSERT_TRUE(names);
    EXPECT_EQ(names->count, c.bands);
    // Passing the band count as the band number opens the last band, which also shows that it
    // exists.
    Layer l = openLayer(scene.tiles[0].path, c.bands);
    EXPECT_EQ(l->pixelType, c.expectType);
    Rect r = rect(40, 40, YGDA_F64);
    ASSERT_EQ(yimg_LayerRead(l.get(), 0, 0, 40, 40, r.get(), &err), 0);
    EXPECT_EQ(at(r.get(), 0, 0), 0.0) << "a corner lies in the nodata collar";
    EXPECT_GT(at(r.get(), 20, 20), 0.0);
    EXPECT_LE(at(r.get(), 20, 20), c.maxValue);
  }
  // The same seed writes the same pixels; another seed others.
  auto centre = [&](uint64_t seed, const char* prefix) {
    scenegen::SceneSpec spec;
    spec.folder = dir.path();
    spec.prefix = prefix;
    spec.seed = seed;
    spec.tileColumns = spec.tileRows = 16;
    spec.tilesX = 1;
    spec.dem = false;
    scenegen::Scene scene;
    std::string error;
    // The lambda returns a value, so the ASSERT macros, which return nothing on failure, cannot be
    // used in it.
    EXPECT_TRUE(scenegen::generate(spec, scene, error)) << error;
    Layer l = openLayer(scene.tiles[0].path);
    Rect r = rect(16, 16, YGDA_F64);
    Err err;
    EXPECT_EQ(yimg_LayerRead(l.get(), 0, 0, 16, 16, r.get(), &err), 0);
    // Despite the lambda's name this sums the whole 16 x 16 tile as a fingerprint. Identical
    // pixels added in the same order give exactly the same sum, so the comparison needs no
    // tolerance.
    double sum = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) sum += at(r.get(), x, y);
    return sum;
  };
  // Different prefixes with the same seed also show that the file name has no influence on the
  // pixels.
  EXPECT_EQ(centre(5, "a"), centre(5, "b"));
  EXPECT_NE(centre(5, "c"), centre(6, "d"));
  scenegen::SceneSpec bad;
  bad.folder = dir.path();
  // One and three bands are accepted above; two must be refused with a message.
  bad.bands = 2;
  scenegen::Scene scene;
  std::string error;
  EXPECT_FALSE(scenegen::generate(bad, scene, error));
  EXPECT_FALSE(error.empty());
}
