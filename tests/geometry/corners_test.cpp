// Image corner objects written into GeoTIFF files and read back, in this
// process and in another one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "image_corners_internal.hpp"
#include "raster_fixtures.hpp"
#include "scenegen.hpp"
#include "sctest_owners.hpp"
#include "yimg.h"
#include "ymif.h"
#include "ymos_corners.h"

namespace {

using sctest::geomtest::Pts;
using sctest::geomtest::Report;

// 10 m pixels in UTM 32N, the upper-left pixel corner at (600000, 5150000).
constexpr std::array<double, 6> kUtm = {600000.0, 10.0, 0.0, 5150000.0, 0.0, -10.0};
constexpr double kUlx = 600005.0, kUly = 5149995.0;

using Matrix = sctest::Data;

Matrix readCorners(const std::string& path, const Yprj_MapInfo* mi, const Yprj_ProParameters* pp,
                   Report& report) {
  Yerr_ErrorReport* err = nullptr;
  Matrix m(ymos_ReadCornersFromImage(sctest::wide(path).c_str(), mi, pp, &err));
  report.reset(err);
  return m;
}

Report writeCorners(const std::string& path, int32_t mode) {
  Yerr_ErrorReport* err = nullptr;
  ymos_WriteCornersToImage(sctest::wide(path).c_str(), mode, &err);
  return Report(err);
}

Pts columnsOf(const Ygda_BaseData* m) { return sctest::geomtest::matrixPoints(m); }

void expectCorners(const Pts& got, const Pts& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, tol) << "corner " << i;
    EXPECT_NEAR(got[i].y, want[i].y, tol) << "corner " << i;
  }
}

// The geographic corners by PROJ, for comparison.
Pts toLonLat(Pts p) {
  std::vector<double> x, y;
  for (const Ymos_Point& q : p) x.push_back(q.x), y.push_back(q.y);
  std::string error;
  EXPECT_TRUE(scenegen::project("EPSG:32632", "EPSG:4326", x.data(), y.data(), x.size(), error))
      << error;
  for (size_t i = 0; i < p.size(); ++i) p[i] = {x[i], y[i]};
  return p;
}

// Reads the object in a new process (this test program started again on the
// disabled test below) and returns what it printed.
std::string readInAnotherProcess(const std::string& path) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    setenv("SC_CORNERS_FILE", path.c_str(), 1);
    execl("/proc/self/exe", "geometry_tests", "--gtest_also_run_disabled_tests",
          "--gtest_filter=CornersInAnotherProcess.DISABLED_Read", "--gtest_brief=1",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  const size_t at = out.find("CORNERS");
  return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
}

std::string printed(const Ygda_BaseData* m) {
  std::ostringstream s;
  s << "CORNERS";
  char buf[64];
  for (const Ymos_Point& p : columnsOf(m)) {
    std::snprintf(buf, sizeof buf, " %.17g %.17g", p.x, p.y);
    s << buf;
  }
  return s.str();
}

TEST(CornersInAnotherProcess, DISABLED_Read) {
  const char* path = std::getenv("SC_CORNERS_FILE");
  ASSERT_NE(path, nullptr);
  Report report;
  Matrix m = readCorners(path, nullptr, nullptr, report);
  ASSERT_NE(m, nullptr) << sctest::chain(report.get());
  std::printf("%s\n", printed(m.get()).c_str());
}

// A north-up image: the native corners are the corner pixels' centres, the
// geographic ones start north-west.  They survive the file being closed and
// opened again by another process.
TEST(ImageCorners, NorthUpRasterCornersRoundTrip) {
  sctest::TempDir dir;
  const int w = 30, h = 20;
  const std::string path = sctest::rastertest::writeImage(
      dir.file("north_up.tif"), w, h, [](int c, int r) { return 1.0 + (c + r) % 9; }, false, 32632,
      kUtm);
  Report report = writeCorners(path, 0);
  ASSERT_EQ(report, nullptr) << sctest::chain(report.get());

  const double lrx = kUlx + 10.0 * (w - 1), lry = kUly - 10.0 * (h - 1);
  const Pts native = {{kUlx, kUly}, {lrx, kUly}, {lrx, lry}, {kUlx, lry}};
  Matrix m = readCorners(path, nullptr, nullptr, report);
  ASSERT_NE(m, nullptr) << sctest::chain(report.get());
  ASSERT_EQ(m->rows, 2);
  ASSERT_EQ(m->columns, 4);
  EXPECT_EQ(m->pixelType, YGDA_F64);
  expectCorners(columnsOf(m.get()), native, 1e-6);

  // Into a caller's map system: the geographic group projected there.
  Yprj_ProParameters* geo = yprj_ProParametersCreateFromDefinition(u"EPSG:4326", nullptr);
  Yprj_ProParameters* utm = yprj_ProParametersCreateFromDefinition(u"EPSG:32632", nullptr);
  ASSERT_NE(geo, nullptr);
  ASSERT_NE(utm, nullptr);
  Yprj_MapInfo* degrees = yprj_MapInfoCreate();
  degrees->units = yprj_CharStrCreate(u"degrees");
  Yprj_MapInfo* meters = yprj_MapInfoCreate();
  meters->units = yprj_CharStrCreate(u"meters");
  Matrix lonLat = readCorners(path, degrees, geo, report);
  ASSERT_NE(lonLat, nullptr) << sctest::chain(report.get());
  expectCorners(columnsOf(lonLat.get()), toLonLat(native), 1e-9);
  Matrix back = readCorners(path, meters, utm, report);
  ASSERT_NE(back, nullptr) << sctest::chain(report.get());
  expectCorners(columnsOf(back.get()), native, 1e-4);
  yprj_MapInfoFree(degrees);
  yprj_MapInfoFree(meters);
  yprj_ProParametersFree(geo);
  yprj_ProParametersFree(utm);

  // The object is in the file: a fresh GDAL dataset sees it, and another
  // process reads the same corners.
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  ASSERT_NE(ds, nullptr);
  const char* design = CSLFetchNameValue(GDALGetMetadata(ds, "YMOS_OBJ:Corners"), "DESIGN");
  EXPECT_STREQ(design, "ImageCorners");
  GDALClose(ds);
  EXPECT_EQ(readInAnotherProcess(path), printed(m.get()));
}

// An image turned by 90 degrees (columns run north, rows east): its own
// upper-left corner lies south-west, so the geographic group starts with its
// upper-right corner, the north-west one.
TEST(ImageCorners, GeographicGroupStartsNorthWest) {
  sctest::TempDir dir;
  const int w = 30, h = 20;
  const std::array<double, 6> turned = {600000.0, 0.0, 10.0, 5150000.0, 10.0, 0.0};
  const std::string path = sctest::rastertest::writeImage(
      dir.file("turned.tif"), w, h, [](int, int) { return 1.0; }, false, 32632, turned);
  Report report = writeCorners(path, 0);
  ASSERT_EQ(report, nullptr) << sctest::chain(report.get());
  auto at = [&](double c, double r) { return Ymos_Point{600005.0 + 10 * r, 5150005.0 + 10 * c}; };
  const Pts native = {at(0, 0), at(w - 1, 0), at(w - 1, h - 1), at(0, h - 1)};
  Matrix m = readCorners(path, nullptr, nullptr, report);
  ASSERT_NE(m, nullptr) << sctest::chain(report.get());
  expectCorners(columnsOf(m.get()), native, 1e-6);

  Yprj_ProParameters* geo = yprj_ProParametersCreateFromDefinition(u"EPSG:4326", nullptr);
  Yprj_MapInfo* degrees = yprj_MapInfoCreate();
  degrees->units = yprj_CharStrCreate(u"degrees");
  Matrix lonLat = readCorners(path, degrees, geo, report);
  ASSERT_NE(lonLat, nullptr) << sctest::chain(report.get());
  expectCorners(columnsOf(lonLat.get()), toLonLat({native[1], native[2], native[3], native[0]}),
                1e-9);
  yprj_MapInfoFree(degrees);
  yprj_ProParametersFree(geo);
}

// Mode 1: the corners of the data area when it is a quadrilateral, upper-left
// first and clockwise; any other data area gives the raster's corners.
TEST(ImageCorners, DataAreaCorners) {
  const int w = 40, h = 30;
  // A tilted quadrilateral with its extreme pixels at (12, 2), (37, 11),
  // (26, 27) and (3, 17).
  const Pts quad = {{12, 2}, {37, 11}, {26, 27}, {3, 17}};
  auto inQuad = [&](int c, int r) {
    for (size_t k = 0; k < 4; ++k) {
      const Ymos_Point& a = quad[k];
      const Ymos_Point& b = quad[(k + 1) % 4];
      if ((b.x - a.x) * (r - a.y) - (b.y - a.y) * (c - a.x) < 0) return false;
    }
    return true;
  };
  struct Case {
    const char* name;
    sctest::rastertest::PixelFn value;
    Pts pixels;  // UL, UR, LR, LL
  };
  const std::vector<Case> cases = {
      {"tilted quadrilateral",
       [&](int c, int r) { return inQuad(c, r) ? 50.0 : 0.0; },
       {{12, 2}, {37, 11}, {26, 27}, {3, 17}}},
      {"horizontal bar",
       [](int c, int r) { return r == 10 && c > 5 && c < 30 ? 50.0 : 0.0; },
       {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sctest::TempDir dir;
    const std::string path =
        sctest::rastertest::writeImage(dir.file("data.tif"), w, h, c.value, false, 32632, kUtm);
    Report report = writeCorners(path, 1);
    ASSERT_EQ(report, nullptr) << sctest::chain(report.get());
    Matrix m = readCorners(path, nullptr, nullptr, report);
    ASSERT_NE(m, nullptr) << sctest::chain(report.get());
    Pts want;
    for (const Ymos_Point& p : c.pixels) want.push_back({kUlx + 10 * p.x, kUly - 10 * p.y});
    expectCorners(columnsOf(m.get()), want, 1e-6);
  }
}

TEST(ImageCorners, Failures) {
  sctest::TempDir dir;
  const std::string plain = sctest::rastertest::writeImage(
      dir.file("plain.tif"), 8, 8, [](int, int) { return 1.0; }, false, 32632, kUtm);
  const std::string unprojected = sctest::rastertest::writeImage(
      dir.file("unprojected.tif"), 8, 8, [](int, int) { return 1.0; }, false, 0, kUtm);

  Report report = writeCorners(unprojected, 0);
  EXPECT_EQ(sctest::chain(report.get()),
            "ymos_WriteCornersToImage: Error getting corners <- GetCornerCoords: Projection "
            "information is necessary to find footprint.");
  report = writeCorners(dir.file("missing.tif"), 0);
  EXPECT_EQ(
      sctest::chain(report.get())
          .rfind(
              "ymos_WriteCornersToImage: Error getting corners <- GetCornerCoords: Error getting "
              "layer names",
              0),
      0u);

  // No object stored yet.
  Matrix m = readCorners(plain, nullptr, nullptr, report);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(sctest::message(report.get()), "Error getting corners to the image file");
  EXPECT_EQ(sctest::utf8(report->origin), "ymos_ReadCornersFromImage");
}

// An object of another layout under the same name is refused, not read past
// its end.
TEST(ImageCorners, ObjectOfAnotherLayoutIsRefused) {
  sctest::TempDir dir;
  const std::string path = sctest::rastertest::writeImage(
      dir.file("other.tif"), 8, 8, [](int, int) { return 1.0; }, false, 32632, kUtm);
  const Ymif_Design* d = ymif_DesignCreate(nullptr, u"ImageCorners", nullptr, YMIF_DOUBLE, u"ULX",
                                           YMIF_DOUBLE, u"ULY", 0);
  ASSERT_NE(d, nullptr);
  const double two[2] = {1.0, 2.0};
  Yerr_ErrorReport* err = nullptr;
  ASSERT_EQ(yimg_FileDataWrite(sctest::wide(path + "(:Corners)").c_str(), d, two, &err), 0)
      << sctest::chain(err);
  ymif_DesignDestroy(d);
  Report report;
  Matrix m = readCorners(path, nullptr, nullptr, report);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(sctest::message(report.get()), "Error getting corners to the image file");
}

// A stored corner that reads as NaN or infinity is no corner: the object is
// refused with the field named, in the caller's map system or not.
TEST(ImageCorners, NonFiniteStoredValuesAreRefused) {
  sctest::TempDir dir;
  struct Case {
    const char* item;  // FIELD_1 is ULX, FIELD_10 ULYNative, FIELD_16 LLYNative
    const char* value;
    const char* field;
  } cases[] = {
      {"FIELD_1_VALUE", " nan", "ULX"},
      {"FIELD_10_VALUE", " inf", "ULYNative"},
      {"FIELD_16_VALUE", " -inf", "LLYNative"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const std::string path = sctest::rastertest::writeImage(
        dir.file("hostile" + std::to_string(n++) + ".tif"), 8, 8, [](int, int) { return 1.0; },
        false, 32632, kUtm);
    Report report = writeCorners(path, 0);
    ASSERT_EQ(report, nullptr) << sctest::chain(report.get());
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_Update);
    ASSERT_NE(ds, nullptr);
    ASSERT_EQ(GDALSetMetadataItem(ds, c.item, c.value, "YMOS_OBJ:Corners"), CE_None);
    GDALClose(ds);
    Matrix m = readCorners(path, nullptr, nullptr, report);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(sctest::chain(report.get()),
              "ymos_ReadCornersFromImage: Error getting corners to the image file <- "
              "ymos_ReadCornersFromImage: The field " +
                  std::string(c.field) + " of the object " + path +
                  "(:Corners) is not a finite number");
  }
}

}  // namespace
