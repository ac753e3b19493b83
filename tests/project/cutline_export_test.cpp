// The cutline and overlap shape files, read back with OGR: shape type,
// records with their parts and "Int Index", the intersects each file takes,
// and the failures that close the file with what was written.
#include <gtest/gtest.h>

#include <gdal.h>
#include <ogr_api.h>

#include "cutline_fixtures.hpp"

namespace sctest::cut {
namespace {

using sc::own::MosaicInfo;

struct Record {
  int type;
  int parts;
  double index;
};

struct ShapeFile {
  int geometryType = -1;
  std::string column;
  int columnWidth = -1;
  std::vector<Record> records;
};

ShapeFile readBack(const std::string& path) {
  ShapeFile out;
  GDALAllRegister();
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (!ds) return out;
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  out.geometryType = static_cast<int>(wkbFlatten(OGR_L_GetGeomType(layer)));
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  if (OGR_FD_GetFieldCount(defn) > 0) {
    out.column = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, 0));
    out.columnWidth = OGR_Fld_GetWidth(OGR_FD_GetFieldDefn(defn, 0));
  }
  OGR_L_ResetReading(layer);
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    const int type = g ? static_cast<int>(wkbFlatten(OGR_G_GetGeometryType(g))) : 0;
    const int parts = type == wkbLineString ? 1 : g ? OGR_G_GetGeometryCount(g) : 0;
    out.records.push_back({type, parts, OGR_F_GetFieldAsDouble(f, 0)});
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  return out;
}

// A and B overlap, and so do B and C: intersect 0 is B's with A, intersect
// 1 C's with B.  Intersect 0 has no cutline; intersect 1 has one of two
// blocks.
MosaicInfo twoIntersects() {
  MosaicInfo p(project(
      {{u"A", rect(0, 0, 10, 10)}, {u"B", rect(6, 0, 16, 10)}, {u"C", rect(12, 0, 22, 10)}}));
  EXPECT_EQ(ydlm_CountList(p->intersects), 2);
  giveCutline(p.get(), at<Ymso_Intersect>(p->intersects, 1),
              {{{14, -1}, {14, 5}}, {{14, 5}, {14.5, 11}}});
  return p;
}

TEST(CutlineExport, CutlinesAndOverlapsWithTheirIndex) {
  TempDir dir;
  MosaicInfo p = twoIntersects();
  Yerr_ErrorReport* err = nullptr;
  ymso_SaveCutlines(p.get(), wide(dir.file("cutlines")).c_str(), &err);
  EXPECT_EQ(err, nullptr) << chain(err);
  ymso_SaveOverlaps(p.get(), wide(dir.file("overlaps.shp")).c_str(), &err);
  EXPECT_EQ(err, nullptr) << chain(err);

  // The cutline file skips intersect 0; the two blocks of intersect 1's
  // cutline are records 1 and 2, both of index 1.
  const ShapeFile cutlines = readBack(dir.file("cutlines.shp"));
  EXPECT_EQ(cutlines.geometryType, wkbLineString);
  EXPECT_EQ(cutlines.column, "Int Index");
  EXPECT_EQ(cutlines.columnWidth, 5);
  ASSERT_EQ(cutlines.records.size(), 2u);
  for (const Record& r : cutlines.records) {
    EXPECT_EQ(r.type, wkbLineString);
    EXPECT_EQ(r.index, 1.0);
  }
  // The overlap file has every intersect, in order.
  const ShapeFile overlaps = readBack(dir.file("overlaps.shp"));
  EXPECT_EQ(overlaps.geometryType, wkbPolygon);
  ASSERT_EQ(overlaps.records.size(), 2u);
  EXPECT_EQ(overlaps.records[0].index, 0.0);
  EXPECT_EQ(overlaps.records[1].index, 1.0);
  EXPECT_EQ(overlaps.records[1].parts, 1);
}

TEST(CutlineExport, AnEmptyProjectGivesTheColumnAndNoRecord) {
  TempDir dir;
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  for (auto save : {ymso_SaveCutlines, ymso_SaveOverlaps}) {
    Yerr_ErrorReport* err = nullptr;
    save(p.get(), wide(dir.file("empty")).c_str(), &err);
    EXPECT_EQ(err, nullptr) << chain(err);
    const ShapeFile f = readBack(dir.file("empty.shp"));
    EXPECT_EQ(f.column, "Int Index");
    EXPECT_TRUE(f.records.empty());
  }
}

// Intersects whose cutline or polygon carries no geometry, or whose cutline
// is not in the list, give no record.
TEST(CutlineExport, RecordsWithoutGeometryGiveNoRecord) {
  TempDir dir;
  MosaicInfo p = twoIntersects();
  giveCutline(p.get(), at<Ymso_Intersect>(p->intersects, 0), {});
  Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, 1);
  ymso_ObjectDelete(in->object, nullptr);
  in->object = ymso_ObjectCreate(nullptr);
  ymso_SaveCutlines(p.get(), wide(dir.file("c")).c_str(), nullptr);
  ymso_SaveOverlaps(p.get(), wide(dir.file("o")).c_str(), nullptr);
  EXPECT_EQ(readBack(dir.file("c.shp")).records.size(), 2u) << "intersect 1's cutline";
  EXPECT_EQ(readBack(dir.file("o.shp")).records.size(), 1u) << "intersect 0's polygon";
  in->cutline_index = 9;
  ymso_SaveCutlines(p.get(), wide(dir.file("c")).c_str(), nullptr);
  EXPECT_EQ(readBack(dir.file("c.shp")).records.size(), 0u);
}

TEST(CutlineExport, FailuresCloseTheFileWithTheRecordsWritten) {
  TempDir dir;
  struct Case {
    const char* what;
    void (*save)(const Ymso_MosaicInfo*, const Ytxt_Text*, Yerr_ErrorReport**);
    std::string file;
    const char* message;
  };
  const Case cases[] = {
      {"cutlines into a missing folder", ymso_SaveCutlines, dir.file("none/c"),
       "Error creating shape file for cutlines!"},
      {"overlaps into a missing folder", ymso_SaveOverlaps, dir.file("none/o"),
       "Error creating shape file for intersections!"},
  };
  MosaicInfo p = twoIntersects();
  for (const Case& c : cases) {
    Yerr_ErrorReport* err = nullptr;
    c.save(p.get(), wide(c.file).c_str(), &err);
    EXPECT_EQ(message(err), c.message) << c.what;
    EXPECT_NE(err ? err->cause : nullptr, nullptr) << c.what;
    yerr_DeleteErrorReport(err);
  }

  // A block that cannot be a polyline (one point) stops the file after the
  // records before it.
  Ymso_Cutline* cut = at<Ymso_Cutline>(p->cutlines, 0);
  yfga_CoordBlockDelete(cut->object->native->blocks[1], nullptr);
  cut->object->native->blocks[1] = lineBlock({{3, 3}});
  Yerr_ErrorReport* err = nullptr;
  ymso_SaveCutlines(p.get(), wide(dir.file("part")).c_str(), &err);
  EXPECT_EQ(message(err), "Error saving cutline to shape file!");
  EXPECT_EQ(err ? utf8(err->origin) : "", "ymso_SaveCutlines");
  yerr_DeleteErrorReport(err);
  const ShapeFile f = readBack(dir.file("part.shp"));
  ASSERT_EQ(f.records.size(), 1u);
  EXPECT_EQ(f.records[0].index, 1.0);

  // An overlap ring of two points likewise.
  Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, 1);
  yfga_CoordBlockDelete(in->object->native->blocks[0], nullptr);
  in->object->native->blocks[0] = lineBlock({{3, 3}, {4, 4}});
  ymso_SaveOverlaps(p.get(), wide(dir.file("rings")).c_str(), &err);
  EXPECT_EQ(message(err), "Error saving intersection to shape file!");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(readBack(dir.file("rings.shp")).records.size(), 1u);
}

// A disk that fills up while the file is written is a failure, whether the
// write or the close finds it: never a file reported as done.
TEST(CutlineExport, AFullDiskIsReported) {
  TempDir dir;
  MosaicInfo p = twoIntersects();
  std::vector<Points> lines;
  for (int b = 0; b < 64; ++b) {
    Points line;
    for (int k = 0; k < 64; ++k) line.push_back({14.0 + 0.01 * k, -1.0 + 0.1 * b});
    lines.push_back(line);
  }
  giveCutline(p.get(), at<Ymso_Intersect>(p->intersects, 0), lines);
  Yerr_ErrorReport* err = nullptr;
  {
    FileSizeLimit limit(8192);
    ASSERT_TRUE(limit.active());
    ymso_SaveCutlines(p.get(), wide(dir.file("full")).c_str(), &err);
  }
  const std::string m = message(err);
  EXPECT_TRUE(m == "Error saving cutline to shape file!" || m == "Error closing shape file!" ||
              m == "Error saving intersection attribute to shape file!")
      << chain(err);
  yerr_DeleteErrorReport(err);
}

}  // namespace
}  // namespace sctest::cut
