// Shape files written through yshp_ and read back with OGR: shape types,
// records and their parts, the numeric column, replacement of an earlier
// set, and the refusals that leave the file usable.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <gdal.h>
#include <ogr_api.h>

#include "numeric_fixtures.hpp"
#include "sc_test.hpp"
#include "yshp.h"

namespace sctest::shptest {
namespace {

using numtest::points;
using Part = std::vector<std::array<double, 2>>;

// A coordinate block of the parts.
Block block(const std::vector<Part>& parts) {
  Block b(yfga_CoordBlockPtrCreate(static_cast<int32_t>(parts.size()), nullptr));
  for (size_t i = 0; i < parts.size(); ++i) b->matrices[i] = points(parts[i]).release();
  return b;
}

// What OGR reads back from a shape file.
struct Readback {
  int geometryType = 0;  // of the layer (flattened)
  std::string columnName;
  int columnType = -1, columnWidth = -1, columnPrecision = -1;
  struct Record {
    int type = 0;                         // flattened geometry type
    std::vector<std::vector<double>> xs;  // x of every part (ring) point
    std::vector<std::vector<double>> ys;
    std::vector<double> area;     // signed area of every ring (OGR's order)
    double index = std::nan("");  // the first column, or NaN when unset
  };
  std::vector<Record> records;
};

void readPart(OGRGeometryH g, Readback::Record& r) {
  std::vector<double> x, y;
  const int n = OGR_G_GetPointCount(g);
  double a = 0.0;
  for (int i = 0; i < n; ++i) {
    x.push_back(OGR_G_GetX(g, i));
    y.push_back(OGR_G_GetY(g, i));
    if (i > 0) a += (x[i - 1] * y[i] - x[i] * y[i - 1]) / 2.0;
  }
  r.xs.push_back(x);
  r.ys.push_back(y);
  r.area.push_back(a);
}

Readback readBack(const std::string& path) {
  Readback out;
  GDALAllRegister();
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  EXPECT_NE(ds, nullptr) << path;
  if (!ds) return out;
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  out.geometryType = wkbFlatten(OGR_L_GetGeomType(layer));
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  const bool hasColumn = OGR_FD_GetFieldCount(defn) > 0;
  if (hasColumn) {
    OGRFieldDefnH f = OGR_FD_GetFieldDefn(defn, 0);
    out.columnName = OGR_Fld_GetNameRef(f);
    out.columnType = OGR_Fld_GetType(f);
    out.columnWidth = OGR_Fld_GetWidth(f);
    out.columnPrecision = OGR_Fld_GetPrecision(f);
  }
  OGR_L_ResetReading(layer);
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    Readback::Record r;
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    r.type = g ? static_cast<int>(wkbFlatten(OGR_G_GetGeometryType(g))) : 0;
    if (r.type == wkbLineString) {
      readPart(g, r);
    } else if (g) {
      for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) readPart(OGR_G_GetGeometryRef(g, i), r);
    }
    if (hasColumn && OGR_F_IsFieldSetAndNotNull(f, 0)) r.index = OGR_F_GetFieldAsDouble(f, 0);
    out.records.push_back(r);
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  return out;
}

struct ShapeFiles : ::testing::Test {
  TempDir dir;
  std::u16string name(const std::string& base) { return wide(dir.file(base)); }
};

// A polyline file: one record of one part, one of two parts, each with its
// column value; the column is numeric, 5 wide, without decimals.
TEST_F(ShapeFiles, PolylinesKeepTheirPartsAndColumn) {
  Yerr_ErrorReport* err = nullptr;
  Yshp_File* f = yshp_FileCreate(name("lines").c_str(), 1, YSHP_TYPE_ARC, &err);
  ASSERT_NE(f, nullptr) << chain(err);
  ASSERT_EQ(yshp_ColumnAdd(f, u"Int Index", YSHP_COLUMN_NUMERIC, 5, 0, &err), 0) << chain(err);
  ASSERT_EQ(yshp_ArcWrite(f, block({{{0, 0}, {10, 0}, {10, 5}}}).get(), &err), 0) << chain(err);
  ASSERT_EQ(yshp_ColumnWrite(f, 1, 1, 0.0, 0, &err), 0) << chain(err);
  ASSERT_EQ(yshp_ArcWrite(f, block({{{1, 1}, {2, 2}}, {{5, 5}, {6, 5}, {7, 4}}}).get(), &err), 0);
  ASSERT_EQ(yshp_ColumnWrite(f, 2, 1, 7.0, 0, &err), 0) << chain(err);
  EXPECT_EQ(yshp_RecordCount(f), 2);
  ASSERT_EQ(yshp_FileClose(f, &err), 0) << chain(err);

  const Readback r = readBack(dir.file("lines.shp"));
  EXPECT_EQ(r.geometryType, wkbLineString);
  EXPECT_EQ(r.columnName, "Int Index");
  EXPECT_EQ(r.columnType, OFTInteger);  // a numeric field without decimals
  EXPECT_EQ(r.columnWidth, 5);
  EXPECT_EQ(r.columnPrecision, 0);
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0].type, wkbLineString);
  EXPECT_EQ(r.records[0].xs, (std::vector<std::vector<double>>{{0, 10, 10}}));
  EXPECT_EQ(r.records[0].ys, (std::vector<std::vector<double>>{{0, 0, 5}}));
  EXPECT_EQ(r.records[0].index, 0.0);
  EXPECT_EQ(r.records[1].type, wkbMultiLineString);
  EXPECT_EQ(r.records[1].xs, (std::vector<std::vector<double>>{{1, 2}, {5, 6, 7}}));
  EXPECT_EQ(r.records[1].index, 7.0);
}

// A polygon with a hole given counter-clockwise and clockwise the wrong way
// round for the standard comes back as one polygon, outer ring first, each
// ring closed; the record without a column value reads as unset.
TEST_F(ShapeFiles, PolygonsKeepTheirRingsOuterFirst) {
  Yerr_ErrorReport* err = nullptr;
  Yshp_File* f = yshp_FileCreate(name("areas.SHP").c_str(), 1, YSHP_TYPE_POLYGON, &err);
  ASSERT_NE(f, nullptr) << chain(err);
  ASSERT_EQ(yshp_ColumnAdd(f, u"Int Index", YSHP_COLUMN_NUMERIC, 5, 0, &err), 0);
  const Part outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};  // counter-clockwise
  const Part hole = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};       // counter-clockwise too
  ASSERT_EQ(yshp_PolygonWrite(f, block({outer, hole}).get(), &err), 0) << chain(err);
  ASSERT_EQ(yshp_PolygonWrite(f, block({{{20, 0}, {21, 0}, {21, 1}, {20, 0}}}).get(), &err), 0)
      << "a repeated closing point is accepted";
  ASSERT_EQ(yshp_ColumnWrite(f, 2, 1, 3.0, 0, &err), 0);
  ASSERT_EQ(yshp_FileClose(f, &err), 0) << chain(err);

  const Readback r = readBack(dir.file("areas.shp"));
  EXPECT_EQ(r.geometryType, wkbPolygon);
  ASSERT_EQ(r.records.size(), 2u);
  const Readback::Record& p = r.records[0];
  EXPECT_EQ(p.type, wkbPolygon);
  ASSERT_EQ(p.xs.size(), 2u);
  EXPECT_EQ(p.xs[0].size(), 5u) << "rings come back closed";
  EXPECT_NEAR(std::fabs(p.area[0]), 100.0, 1e-9) << "the outer ring first";
  EXPECT_NEAR(std::fabs(p.area[1]), 4.0, 1e-9);
  EXPECT_LT(p.area[0] * p.area[1], 0.0) << "the hole runs the other way round";
  EXPECT_TRUE(std::isnan(p.index));
  EXPECT_EQ(r.records[1].xs[0].size(), 4u);
  EXPECT_EQ(r.records[1].index, 3.0);
}

// A new file replaces a set of the same name, also one whose parts lie
// under the name without the extension.
TEST_F(ShapeFiles, ANewFileReplacesTheEarlierSet) {
  for (int round = 0; round < 2; ++round) {
    Yerr_ErrorReport* err = nullptr;
    Yshp_File* f = yshp_FileCreate(name("set").c_str(), 1, YSHP_TYPE_ARC, &err);
    ASSERT_NE(f, nullptr) << chain(err);
    if (round == 0) {
      ASSERT_EQ(yshp_ColumnAdd(f, u"Old", YSHP_COLUMN_NUMERIC, 8, 2, &err), 0);
    }
    for (int i = 0; i < (round == 0 ? 3 : 1); ++i)
      ASSERT_EQ(yshp_ArcWrite(f, block({{{0, 0}, {1.0 * i, 1}}}).get(), &err), 0);
    ASSERT_EQ(yshp_FileClose(f, &err), 0) << chain(err);
  }
  const Readback r = readBack(dir.file("set.shp"));
  EXPECT_EQ(r.records.size(), 1u);
  EXPECT_NE(r.columnName, "Old") << "the earlier table is gone";
}

// An empty file has its column and no record.
TEST_F(ShapeFiles, AnEmptyFileHasItsColumn) {
  Yshp_File* f = yshp_FileCreate(name("empty").c_str(), 1, YSHP_TYPE_POLYGON, nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(yshp_ColumnAdd(f, u"Int Index", YSHP_COLUMN_NUMERIC, 5, 0, nullptr), 0);
  ASSERT_EQ(yshp_FileClose(f, nullptr), 0);
  const Readback r = readBack(dir.file("empty.shp"));
  EXPECT_EQ(r.columnName, "Int Index");
  EXPECT_TRUE(r.records.empty());
}

TEST_F(ShapeFiles, CreationRefusals) {
  struct Case {
    const char* what;
    std::u16string name;
    int32_t mode, type;
  };
  const Case cases[] = {
      {"no name", u"", 1, YSHP_TYPE_ARC},
      {"another mode", name("m"), 2, YSHP_TYPE_ARC},
      {"a point file", name("p"), 1, 1},
      {"a folder that does not exist", name("none/x"), 1, YSHP_TYPE_POLYGON},
  };
  for (const Case& c : cases) {
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(yshp_FileCreate(c.name.c_str(), c.mode, c.type, &err), nullptr) << c.what;
    EXPECT_NE(err, nullptr) << c.what;
    EXPECT_EQ(err ? utf8(err->origin) : "", "yshp_FileCreate");
    yerr_DeleteErrorReport(err);
  }
}

// Refused writes report, write nothing, and leave the file usable: the
// records written before and after them are all there once it is closed.
TEST_F(ShapeFiles, RefusedWritesLeaveTheFileUsable) {
  Yshp_File* f = yshp_FileCreate(name("refusals").c_str(), 1, YSHP_TYPE_ARC, nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(yshp_ColumnAdd(f, u"Int Index", YSHP_COLUMN_NUMERIC, 5, 0, nullptr), 0);
  ASSERT_EQ(yshp_ArcWrite(f, block({{{0, 0}, {1, 1}}}).get(), nullptr), 0);

  struct Case {
    const char* what;
    int32_t result;
  };
  Yerr_ErrorReport* err = nullptr;
  auto report = [&](int32_t r) {
    const int32_t got = r == -1 && err != nullptr ? -1 : 0;
    yerr_DeleteErrorReport(err);
    err = nullptr;
    return got;
  };
  const Case cases[] = {
      {"a one-point part", report(yshp_ArcWrite(f, block({{{0, 0}}}).get(), &err))},
      {"an empty block", report(yshp_ArcWrite(f, block({}).get(), &err))},
      {"no block", report(yshp_ArcWrite(f, nullptr, &err))},
      {"a coordinate that is not a number",
       report(yshp_ArcWrite(f, block({{{0, 0}, {std::nan(""), 1}}}).get(), &err))},
      {"a polygon into a polyline file",
       report(yshp_PolygonWrite(f, block({{{0, 0}, {1, 0}, {1, 1}}}).get(), &err))},
      {"record 0", report(yshp_ColumnWrite(f, 0, 1, 1.0, 0, &err))},
      {"a record not written", report(yshp_ColumnWrite(f, 2, 1, 1.0, 0, &err))},
      {"column 2", report(yshp_ColumnWrite(f, 1, 2, 1.0, 0, &err))},
      {"a value wider than 5", report(yshp_ColumnWrite(f, 1, 1, 123456.0, 0, &err))},
      {"a value that is not a number", report(yshp_ColumnWrite(f, 1, 1, std::nan(""), 0, &err))},
      {"a column name of 11 characters",
       report(yshp_ColumnAdd(f, u"Eleven char", YSHP_COLUMN_NUMERIC, 5, 0, &err))},
      {"a text column", report(yshp_ColumnAdd(f, u"Name", 2, 5, 0, &err))},
      {"a width of 0", report(yshp_ColumnAdd(f, u"Zero", YSHP_COLUMN_NUMERIC, 0, 0, &err))},
      {"more decimals than the width holds",
       report(yshp_ColumnAdd(f, u"Wide", YSHP_COLUMN_NUMERIC, 5, 4, &err))},
      {"no file", report(yshp_ArcWrite(nullptr, block({{{0, 0}, {1, 1}}}).get(), &err))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.what;

  ASSERT_EQ(yshp_ArcWrite(f, block({{{2, 2}, {3, 3}}}).get(), nullptr), 0);
  ASSERT_EQ(yshp_ColumnWrite(f, 2, 1, 99999.0, 0, nullptr), 0) << "five digits fit";
  EXPECT_EQ(yshp_RecordCount(f), 2);
  ASSERT_EQ(yshp_FileClose(f, nullptr), 0);
  EXPECT_EQ(yshp_FileClose(nullptr, nullptr), 0);

  const Readback r = readBack(dir.file("refusals.shp"));
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_TRUE(std::isnan(r.records[0].index));
  EXPECT_EQ(r.records[1].index, 99999.0);
}

// A disk that fills up while the records are written fails a write or the
// close: the file is never reported complete.
TEST_F(ShapeFiles, AFullDiskFailsTheFile) {
  Part part;
  for (int k = 0; k < 64; ++k) part.push_back({0.01 * k, 1.0 * k});
  bool failed = false;
  {
    FileSizeLimit limit(8192);
    ASSERT_TRUE(limit.active());
    Yshp_File* f = yshp_FileCreate(name("full").c_str(), 1, YSHP_TYPE_ARC, nullptr);
    ASSERT_NE(f, nullptr);
    failed = yshp_ColumnAdd(f, u"Int Index", YSHP_COLUMN_NUMERIC, 5, 0, nullptr) != 0;
    for (int r = 1; r <= 64 && !failed; ++r)
      failed = yshp_ArcWrite(f, block({part}).get(), nullptr) != 0 ||
               yshp_ColumnWrite(f, r, 1, r, 0, nullptr) != 0;
    Yerr_ErrorReport* err = nullptr;
    const int32_t closed = yshp_FileClose(f, &err);
    if (!failed) {
      EXPECT_EQ(closed, -1);
      EXPECT_EQ(message(err), "The shape file could not be completed");
    }
    failed = failed || closed != 0;
    yerr_DeleteErrorReport(err);
  }
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace sctest::shptest
