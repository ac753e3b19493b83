// AOIs from regions, in map and file coordinates, the conversion of AOIs into
// file coordinates, the cut of exclusion areas and AOIs read from project
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "aoi_fixtures.hpp"
#include "aoi_masks_internal.hpp"
#include "yhfs.h"
#include "yirf.h"
#include "ymos_aoi.h"
#include "yxfr.h"

namespace {

using sctest::aoitest::Aoi;
using sctest::aoitest::Element;
using sctest::aoitest::expectPoints;
using sctest::aoitest::gridMapInfo;
using sctest::aoitest::objectRings;
using sctest::aoitest::twoSquares;
using sctest::geomtest::Pts;
using sctest::geomtest::Region;
using sctest::geomtest::Report;

// The sorted x and y values of a ring, to compare rings whatever their start.
Pts sorted(Pts p) {
  // The order goes by x, then by y where the x values are equal, so the ring (2, -1), (6, -1), (6,
  // -4), (2, -4) becomes (2, -4), (2, -1), (6, -4), (6, -1). The direction of the ring is lost
  // along with its start, so a comparison through this helper says nothing about winding.
  std::sort(p.begin(), p.end(), [](const Ymos_Point& a, const Ymos_Point& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  return p;
}

TEST(ActiveAreaAoi, MapCoordinatesOneObjectPerPolygon) {
  Region r = twoSquares();
  // The loop below reads r->polygons[1 - i] for i = 0 and 1, so the count has to be exact before
  // it runs.
  ASSERT_EQ(r->npolygons, 2);
  sctest::aoitest::MapInfo mi = gridMapInfo();
  Yprj_ProParameters* pp = yprj_ProParametersCreateFromDefinition(u"EPSG:32632", nullptr);
  ASSERT_NE(pp, nullptr);
  Yerr_ErrorReport* err = nullptr;
  Aoi aoi(ymos_MakeActiveAreaAOI(mi.get(), pp, r.get(), nullptr, &err));
  Report report(err);
  ASSERT_EQ(report, nullptr) << sctest::chain(report.get());
  ASSERT_NE(aoi, nullptr);
  EXPECT_EQ(aoi->mode, 0);
  ASSERT_EQ(aoi->count, 2);
  // Each merge puts the new polygon's object first.
  for (int32_t i = 0; i < 2; ++i) {
    // Object 0 therefore belongs to polygon 1 (columns 10 to 12) and object 1 to polygon 0
    // (columns 2 to 6). With one more polygon in the fixture the index would have to become
    // npolygons - 1 - i.
    const Ymos_Polygon& p = r->polygons[1 - i];
    const Yant_AnnotationInfo* info = aoi->objects[i]->annotation;
    EXPECT_EQ(aoi->objects[i]->kind, 0);
    ASSERT_NE(info->element, nullptr);
    EXPECT_EQ(info->element->type, YANT_ELEMENT_POLYGON);
    EXPECT_TRUE(yprj_MapInfosEqual(info->mapInfo, mi.get()));
    ASSERT_NE(info->proParameters, nullptr);
    EXPECT_TRUE(yprj_ProParametersEqual(info->proParameters, pp));
    EXPECT_EQ(sctest::utf8(info->element->xUnits), "meters");
    ASSERT_TRUE(info->hasBoundingBox);
    EXPECT_DOUBLE_EQ(info->boundingBox.xmin, p.bbox->xmin);
    EXPECT_DOUBLE_EQ(info->boundingBox.ymax, p.bbox->ymax);
    // The expected ring comes from the library's own polygon conversion and is not sorted, so
    // here, unlike in the file-coordinate tests, the start and direction of the ring must match
    // too.
    sctest::geomtest::Block ring(ymos_PolygonToCoordinateBlock(&p, nullptr));
    const std::vector<Pts> rings = objectRings(aoi.get(), i);
    ASSERT_EQ(rings.size(), 1u);
    expectPoints(rings[0], sctest::geomtest::matrixPoints(ring->matrices[0]));
  }
  yprj_ProParametersFree(pp);

  // Without a map information no polygon can be made: the AOI merged so far
  // (none) comes back with the report.
  aoi.reset(ymos_MakeActiveAreaAOI(nullptr, nullptr, r.get(), nullptr, &err));
  report.reset(err);
  ASSERT_NE(aoi, nullptr);
  EXPECT_EQ(aoi->count, 0);
  // rfind with position 0 can match at the start only, which makes this a prefix test: the two
  // outer messages are fixed, while any causes chained below them may change freely.
  EXPECT_EQ(sctest::chain(report.get())
                .rfind("ymos_MakeActiveAreaAOI: Couldn't get AOI from polygon! <- "
                       "ymos_CreateAoiFromPolygon: MapInfoCopy failed",
                       0),
            0u)
      << sctest::chain(report.get());
}

// Through the map information or through a transform, the region's points
// come into file coordinates, and with them every box: the region's, its
// polygons' and those of the AOI's objects.
TEST(ActiveAreaAoi, FileCoordinatesCarryFileBoxes) {
  sctest::aoitest::MapInfo mi = gridMapInfo();
  Yxfr_XForm* toPixel = yxfr_XFormCreateFromMapInfo(mi.get(), nullptr);
  ASSERT_NE(toPixel, nullptr);
  for (const bool viaTransform : {false, true}) {
    SCOPED_TRACE(viaTransform ? "transform" : "map information");
    // The call rewrites the points of the region it is given, so each pass needs a fresh one.
    // Reusing the region would send columns and rows through the map conversion a second time.
    Region r = twoSquares();
    Yerr_ErrorReport* err = nullptr;
    Aoi aoi(ymos_MakeActiveAreaFileAOI(viaTransform ? nullptr : mi.get(),
                                       viaTransform ? toPixel : nullptr, r.get(), 20, 20, nullptr,
                                       &err));
    Report report(err);
    ASSERT_EQ(report, nullptr) << sctest::chain(report.get());
    ASSERT_NE(aoi, nullptr);
    ASSERT_EQ(aoi->count, 2);
    EXPECT_EQ(aoi->mode, 0);

    // The region stays converted: (column, minus row).
    for (int32_t i = 0; i < r->npoints; ++i) {
      // A map point becomes ((x - 1005) / 10, -(1995 - y) / 10): the corner (1025, 1985) of the
      // first square turns into (2, -1). Since the squares lie on pixel centres, every column must
      // come out whole.
      const double c = r->points[i].x, minusRow = r->points[i].y;
      EXPECT_NEAR(c, std::round(c), 1e-9);
      EXPECT_LE(minusRow, 0.0);
    }
    // The box spans both squares, columns 2 to 12 and rows 1 to 9. With rows stored negated, the
    // largest row gives ymin = -9 and the smallest gives ymax = -1.
    EXPECT_NEAR(r->bbox->xmin, 2, 1e-9);
    EXPECT_NEAR(r->bbox->xmax, 12, 1e-9);
    EXPECT_NEAR(r->bbox->ymin, -9, 1e-9);
    EXPECT_NEAR(r->bbox->ymax, -1, 1e-9);
    const Ymos_Polygon& first = r->polygons[0];
    EXPECT_NEAR(first.bbox->xmin, 2, 1e-9);
    EXPECT_NEAR(first.bbox->ymin, -4, 1e-9);
    EXPECT_NEAR(first.bbox->xmax, 6, 1e-9);
    EXPECT_NEAR(first.bbox->ymax, -1, 1e-9);

    // Objects under the unit map information of a 20 x 20 image.
    for (int32_t i = 0; i < 2; ++i) {
      const Yant_AnnotationInfo* info = aoi->objects[i]->annotation;
      ASSERT_NE(info->mapInfo, nullptr);
      EXPECT_EQ(sctest::utf8(info->mapInfo->proName), "Unknown");
      EXPECT_EQ(sctest::utf8(info->mapInfo->units), "other");
      EXPECT_EQ(info->mapInfo->upperLeftCenter.x, 0);
      EXPECT_EQ(info->mapInfo->upperLeftCenter.y, 0);
      // The centres of 20 pixels of size 1 run from 0 to 19, hence size - 1 here and the negated
      // value for y.
      EXPECT_EQ(info->mapInfo->lowerRightCenter.x, 19);
      EXPECT_EQ(info->mapInfo->lowerRightCenter.y, -19);
      EXPECT_EQ(info->proParameters, nullptr);
      const Ymos_Polygon& p = r->polygons[1 - i];
      EXPECT_DOUBLE_EQ(info->boundingBox.xmin, p.bbox->xmin);
      EXPECT_DOUBLE_EQ(info->boundingBox.ymin, p.bbox->ymin);
      EXPECT_DOUBLE_EQ(info->boundingBox.xmax, p.bbox->xmax);
      EXPECT_DOUBLE_EQ(info->boundingBox.ymax, p.bbox->ymax);
    }
    expectPoints(sorted(objectRings(aoi.get(), 1)[0]), {{2, -4}, {2, -1}, {6, -4}, {6, -1}});
    // The AOI's box in columns and rows.
    EXPECT_TRUE(aoi->boxComputed);
    // Unlike the boxes of the region and the objects, this one holds rows as positive numbers.
    // Negating swaps the two ends: ymax = -1 of the region gives ymin = 1 here, and ymin = -9
    // gives ymax = 9.
    EXPECT_NEAR(aoi->box.xmin, 2, 1e-9);
    EXPECT_NEAR(aoi->box.ymin, 1, 1e-9);
    EXPECT_NEAR(aoi->box.xmax, 12, 1e-9);
    EXPECT_NEAR(aoi->box.ymax, 9, 1e-9);
  }
  yxfr_XFormFree(&toPixel, nullptr);

  // Neither: the points stay.  A size without pixels: nothing is converted.
  Region r = twoSquares();
  // This is a copy of the point and not a reference, because the calls below work on the region in
  // place and a reference would follow any change they made.
  const Ymos_Point before = r->points[0];
  Yerr_ErrorReport* err = nullptr;
  Aoi aoi(ymos_MakeActiveAreaFileAOI(nullptr, nullptr, r.get(), 20, 20, nullptr, &err));
  Report report(err);
  EXPECT_EQ(report, nullptr);
  EXPECT_EQ(r->points[0].x, before.x);
  for (const auto& size : {std::pair{0, 20}, std::pair{20, -1}}) {
    aoi.reset(ymos_MakeActiveAreaFileAOI(mi.get(), nullptr, r.get(), size.first, size.second,
                                         nullptr, &err));
    report.reset(err);
    EXPECT_EQ(aoi, nullptr);
    EXPECT_EQ(sctest::message(report.get()), "Failed to create mapinfo!");
    // A valid map information was passed this time, so an unchanged point shows that the size is
    // rejected before any conversion begins.
    EXPECT_EQ(r->points[0].x, before.x);
  }
}

// A transform mapping into (column, row) and a file-coordinate map
// information: the ring is mirrored into file coordinates; with a map
// information whose y runs upwards from a positive origin it is not.
TEST(ActiveAreaAoi, ThroughATransformMirrorsOnlyIntoFileCoordinates) {
  Region r = twoSquares();
  sctest::aoitest::MapInfo mi = gridMapInfo();
  Yxfr_XForm* toPixel = yxfr_XFormCreateFromMapInfo(mi.get(), nullptr);
  sctest::aoitest::MapInfo unit =
      sctest::aoitest::mapInfo(0, 0, 19, -19, 1, 1, u"Unknown", u"other");
  struct Case {
    // A null entry stands for a call without map information. ySign is the factor on the row in
    // the expected ring: -1 for the mirrored case, 1 where the rows stay as the transform delivers
    // them.
    const Yprj_MapInfo* mi;
    double ySign;
  };
  for (const Case& c : {Case{unit.get(), -1.0}, Case{mi.get(), 1.0}, Case{nullptr, 1.0}}) {
    Yerr_ErrorReport* err = nullptr;
    // One region serves all three cases, so this call has to leave its points in map coordinates,
    // in contrast to ymos_MakeActiveAreaFileAOI. If it converted them in place, the second case
    // would put pixel coordinates through toPixel again.
    Aoi aoi(ymos_MakeActiveAreaAOIFile(c.mi, nullptr, toPixel, r.get(), nullptr, &err));
    Report report(err);
    ASSERT_EQ(report, nullptr) << sctest::chain(report.get());
    ASSERT_EQ(aoi->count, 2);
    // Object 1 is the first square, columns 2 to 6 and rows 1 to 4. The expected ring is sorted as
    // well, since the sign reverses the y order: (2, -4) precedes (2, -1), but (2, 1) precedes (2,
    // 4).
    expectPoints(sorted(objectRings(aoi.get(), 1)[0]),
                 sorted({{2, 1 * c.ySign}, {6, 1 * c.ySign}, {6, 4 * c.ySign}, {2, 4 * c.ySign}}));
    EXPECT_EQ(aoi->objects[1]->annotation->mapInfo == nullptr, c.mi == nullptr);
  }
  yxfr_XFormFree(&toPixel, nullptr);
}

TEST(AoiToFileCoordinates, MapInformationRuleInBothOrientations) {
  struct Case {
    const char* name;
    sctest::aoitest::MapInfo mi;
    Pts want;
  };
  std::vector<Case> cases;
  // The tested point is (150, 950), so its column is (150 - 100) / 10 = 5 in both cases. With y
  // down the row is (1000 - 950) / 10 = 5, giving -5; with y up rows count from 910, so (950 -
  // 910) / 10 = 4 gives -4.
  cases.push_back({"y down", sctest::aoitest::mapInfo(100, 1000, 190, 910, 10, 10), {{5, -5}}});
  cases.push_back({"y up", sctest::aoitest::mapInfo(100, 910, 190, 1000, 10, 10), {{5, -4}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode 7 differs from the 0 and 1 seen elsewhere, so finding it in the result shows that
    // it was carried over from the source.
    Aoi source = sctest::aoitest::aoiOf(7);
    sctest::aoitest::addObject(source.get(), {{{150, 950}, {160, 950}, {160, 940}}}, c.mi.get());
    sctest::aoitest::addObject(source.get(), {{{100, 1000}, {190, 910}}}, c.mi.get(),
                               Element::Rectangle);
    Yerr_ErrorReport* err = nullptr;
    Aoi out(ymos_ConvertAOIToFileCoords(c.mi.get(), nullptr, source.get(), 10, 10, nullptr, &err));
    Report report(err);
    ASSERT_EQ(report, nullptr) << sctest::chain(report.get());
    EXPECT_EQ(out->mode, 7);
    ASSERT_EQ(out->count, 2);
    // The conversion keeps the order of the source's objects, so index 0 is the triangle added
    // first. AOIs made from a region have their objects in reverse.
    const Pts first = objectRings(out.get(), 0)[0];
    EXPECT_NEAR(first[0].x, c.want[0].x, 1e-9);
    EXPECT_NEAR(first[0].y, c.want[0].y, 1e-9);
    // The rectangle becomes a polygon over the whole grid.
    EXPECT_EQ(out->objects[1]->annotation->element->type, YANT_ELEMENT_POLYGON);
    const Pts rect = sorted(objectRings(out.get(), 1)[0]);
    // After sorting, the front point has the smallest x and the back point the largest. The
    // rectangle runs from x = 100 to 190, which is column 0 to 9, and this holds whichever way y
    // runs.
    EXPECT_NEAR(rect.front().x, 0, 1e-9);
    EXPECT_NEAR(rect.back().x, 9, 1e-9);
    const Yprj_MapInfo* unit = out->objects[0]->annotation->mapInfo;
    EXPECT_EQ(sctest::utf8(unit->proName), "Unknown");
    EXPECT_EQ(unit->lowerRightCenter.x, 9);
    EXPECT_EQ(unit->lowerRightCenter.y, -9);
  }
}

TEST(AoiToFileCoordinates, TransformLeavesFileCoordinateObjects) {
  sctest::aoitest::MapInfo mi = gridMapInfo();
  sctest::aoitest::MapInfo unit = sctest::aoitest::mapInfo(0, 0, 0, 0, 1, 1, u"Unknown", u"other");
  Yxfr_XForm* toPixel = yxfr_XFormCreateFromMapInfo(mi.get(), nullptr);
  Aoi source = sctest::aoitest::aoiOf(0);
  // The three objects cover the cases of the transform: one in map coordinates is converted, one
  // already under a file-coordinate map information is left alone, and one without map information
  // is converted like the first. For example, (1065, 1955) becomes column 6 and row 4, stored as
  // (6, -4).
  sctest::aoitest::addObject(source.get(), {{{1025, 1985}, {1065, 1985}, {1065, 1955}}}, mi.get());
  sctest::aoitest::addObject(source.get(), {{{3, -3}, {4, -3}, {4, -4}}}, unit.get());
  sctest::aoitest::addObject(source.get(), {{{1025, 1985}, {1065, 1985}, {1065, 1955}}}, nullptr);
  Yerr_ErrorReport* err = nullptr;
  // One pixel only: both centres of the unit map information at (0, 0).
  Aoi out(ymos_ConvertAOIToFileCoords(nullptr, toPixel, source.get(), 1, 1, nullptr, &err));
  Report report(err);
  // The transform is released before the assertions, because a failing ASSERT returns from the
  // test at once and would skip a later release.
  yxfr_XFormFree(&toPixel, nullptr);
  ASSERT_EQ(report, nullptr) << sctest::chain(report.get());
  ASSERT_EQ(out->count, 3);
  expectPoints(objectRings(out.get(), 0)[0], {{2, -1}, {6, -1}, {6, -4}});
  expectPoints(objectRings(out.get(), 1)[0], {{3, -3}, {4, -3}, {4, -4}});
  expectPoints(objectRings(out.get(), 2)[0], {{2, -1}, {6, -1}, {6, -4}});
  const Yprj_MapInfo* u = out->objects[0]->annotation->mapInfo;
  EXPECT_EQ(u->upperLeftCenter.x, 0);
  EXPECT_EQ(u->lowerRightCenter.x, 0);
  EXPECT_EQ(u->lowerRightCenter.y, 0);
}

TEST(AoiToFileCoordinates, FailuresKeepWhatWasBuilt) {
  sctest::aoitest::MapInfo mi = gridMapInfo();
  Aoi source = sctest::aoitest::aoiOf(3);
  sctest::aoitest::addObject(source.get(), {{{1025, 1985}, {1065, 1985}, {1065, 1955}}}, mi.get());
  sctest::aoitest::addObject(source.get(), {{{1025, 1985}, {1065, 1985}, {1065, 1955}}}, mi.get(),
                             Element::Other);
  Yerr_ErrorReport* err = nullptr;
  Aoi out(ymos_ConvertAOIToFileCoords(mi.get(), nullptr, source.get(), 20, 20, nullptr, &err));
  Report report(err);
  ASSERT_NE(out, nullptr);
  // The polygon comes before the unsupported element, so it is already converted when the failure
  // occurs and is returned together with the report.
  EXPECT_EQ(out->count, 1);
  EXPECT_EQ(sctest::chain(report.get()),
            "ymos_ConvertAOIToFileCoords: Couldn't get vector data from AOI!");

  // Neither a map information nor a transform: no objects, the source's mode.
  out.reset(ymos_ConvertAOIToFileCoords(nullptr, nullptr, source.get(), 20, 20, nullptr, &err));
  // On entry err still pointed at the earlier report, which the owner holds. The call has to clear
  // err itself for the check below to pass; the reset then frees the old report and leaves the
  // owner empty.
  report.reset(err);
  EXPECT_EQ(report, nullptr);
  EXPECT_EQ(out->count, 0);
  EXPECT_EQ(out->mode, 3);

  out.reset(ymos_ConvertAOIToFileCoords(mi.get(), nullptr, source.get(), 0, 5, nullptr, &err));
  report.reset(err);
  EXPECT_EQ(sctest::message(report.get()), "Failed to create mapinfo!");
  // A size without pixels still yields an AOI here, only an empty one, whereas
  // ymos_MakeActiveAreaFileAOI answers the same message with null.
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->count, 0);
}

// The cut: the first object, then per cut object the common rectangle with
// the cut object's rings as holes.
TEST(AoiCut, FirstObjectLessEveryCutObject) {
  sctest::aoitest::MapInfo first = sctest::aoitest::mapInfo(0, 10, 10, 0, 1, 1);
  // The two map informations overlap only partly, so the common rectangle differs from both: x
  // from min(0, 5) = 0 to max(10, 20) = 20, and y from 0 to 20.
  sctest::aoitest::MapInfo cutMi = sctest::aoitest::mapInfo(5, 20, 20, 5, 1, 1);
  Aoi aoi = sctest::aoitest::aoiOf(0);
  sctest::aoitest::addObject(aoi.get(), {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, first.get());
  // This second object must not reach the result, as only the first object is cut. The count of 3
  // below is that first object plus one for each of the two cut objects.
  sctest::aoitest::addObject(aoi.get(), {{{50, 50}, {60, 50}, {60, 60}}}, first.get());
  Aoi cut = sctest::aoitest::aoiOf(0);
  sctest::aoitest::addObject(cut.get(), {{{6, 6}, {8, 6}, {8, 8}}, {{7, 7}, {7.5, 7}, {7.5, 7.5}}},
                             cutMi.get());
  sctest::aoitest::addObject(cut.get(), {{{12, 12}, {14, 12}, {14, 14}}}, cutMi.get(),
                             Element::Rectangle);

  Yerr_ErrorReport* err = nullptr;
  Aoi out(ymos_AoiCut(aoi.get(), cut.get(), nullptr, &err));
  Report report(err);
  ASSERT_EQ(report, nullptr) << sctest::chain(report.get());
  EXPECT_EQ(out->mode, 1);
  ASSERT_EQ(out->count, 3);
  expectPoints(objectRings(out.get(), 0)[0], {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const std::vector<Pts> holed = objectRings(out.get(), 1);
  // The common rectangle comes first, followed by both rings of the cut object in their own order;
  // the inner ring is carried along as a further hole.
  ASSERT_EQ(holed.size(), 3u);
  expectPoints(holed[0], {{0, 20}, {20, 20}, {20, 0}, {0, 0}});
  expectPoints(holed[1], {{6, 6}, {8, 6}, {8, 8}});
  expectPoints(holed[2], {{7, 7}, {7.5, 7}, {7.5, 7.5}});
  // Although the outer ring spans both areas, the object keeps the map information of the cut
  // object.
  EXPECT_TRUE(yprj_MapInfosEqual(out->objects[1]->annotation->mapInfo, cutMi.get()));
  const std::vector<Pts> rect = objectRings(out.get(), 2);
  ASSERT_EQ(rect.size(), 2u);
  EXPECT_EQ(rect[1].size(), 4u);

  // Each AOI owns its objects: deleting the source first and changing
  // nothing of the result must leave the result whole.
  aoi.reset();
  cut.reset();
  expectPoints(objectRings(out.get(), 0)[0], {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
}

TEST(AoiCut, EdgeCasesAndFailures) {
  sctest::aoitest::MapInfo mi = sctest::aoitest::mapInfo(0, 10, 10, 0, 1, 1);
  Aoi aoi = sctest::aoitest::aoiOf(0);
  sctest::aoitest::addObject(aoi.get(), {{{0, 0}, {10, 0}, {10, 10}}}, mi.get());
  Yerr_ErrorReport* err = nullptr;

  // A null source is not treated as an error: the result is null and no report is made.
  EXPECT_EQ(ymos_AoiCut(nullptr, aoi.get(), nullptr, &err), nullptr);
  EXPECT_EQ(err, nullptr);

  Aoi copy(ymos_AoiCut(aoi.get(), nullptr, nullptr, &err));
  EXPECT_EQ(err, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), aoi.get());
  // A null cut gives a plain copy that keeps mode 0, while the empty cut AOI below already counts
  // as a cut and sets mode 1.
  EXPECT_EQ(copy->mode, 0);
  EXPECT_EQ(copy->count, 1);

  Aoi none = sctest::aoitest::aoiOf(0);
  Aoi onlyFirst(ymos_AoiCut(aoi.get(), none.get(), nullptr, &err));
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(onlyFirst->mode, 1);
  EXPECT_EQ(onlyFirst->count, 1);

  // A second cut object of a type without vector data: the AOI made so far.
  Aoi cut = sctest::aoitest::aoiOf(0);
  sctest::aoitest::addObject(cut.get(), {{{2, 2}, {4, 2}, {4, 4}}}, mi.get());
  sctest::aoitest::addObject(cut.get(), {{{2, 2}, {4, 2}, {4, 4}}}, mi.get(), Element::Other);
  Aoi partial(ymos_AoiCut(aoi.get(), cut.get(), nullptr, &err));
  Report report(err);
  ASSERT_NE(partial, nullptr);
  // The two objects are the source's first object and the one made for the first cut object,
  // before the second cut object stopped the work.
  EXPECT_EQ(partial->count, 2);
  EXPECT_EQ(sctest::chain(report.get()), "ymos_AoiCut: Couldn't get vector data from AOI!");

  struct Case {
    const char* name;
    bool firstHasMapInfo, cutHasMapInfo;
    const char* message;
    int32_t objects;
  };
  for (const Case& c :
       {Case{"first without map info", false, true, "Can't from AOI with no map info!", 0},
        Case{"cut without map info", true, false, "Can't cut AOIs without map info!", 1}}) {
    SCOPED_TRACE(c.name);
    Aoi a = sctest::aoitest::aoiOf(0);
    sctest::aoitest::addObject(a.get(), {{{0, 0}, {10, 0}, {10, 10}}},
                               c.firstHasMapInfo ? mi.get() : nullptr);
    Aoi b = sctest::aoitest::aoiOf(0);
    sctest::aoitest::addObject(b.get(), {{{2, 2}, {4, 2}, {4, 4}}},
                               c.cutHasMapInfo ? mi.get() : nullptr);
    Aoi out(ymos_AoiCut(a.get(), b.get(), nullptr, &err));
    report.reset(err);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->count, c.objects);
    EXPECT_EQ(sctest::message(report.get()), c.message);
    EXPECT_EQ(report->cause, nullptr);
  }
  // An AOI without objects has no first object to cut from.
  Aoi empty = sctest::aoitest::aoiOf(0);
  Aoi fromEmpty(ymos_AoiCut(empty.get(), cut.get(), nullptr, &err));
  report.reset(err);
  EXPECT_EQ(sctest::message(report.get()), "Can't from AOI with no map info!");
}

// Reading an AOI back from a project file sets the map information of its
// annotation objects to the AOI's map box.
TEST(ReadAndRepairAoi, MapInformationSpansTheMapBox) {
  sctest::TempDir dir;
  const std::u16string path = sctest::wide(dir.file("project.mos"));
  // This map information has nothing to do with the coordinates of the objects below, so the
  // values checked after reading can only come from the repair.
  sctest::aoitest::MapInfo mi = sctest::aoitest::mapInfo(0, 0, 1, -1, 1, 1);
  Aoi aoi = sctest::aoitest::aoiOf(0);
  sctest::aoitest::addObject(aoi.get(), {{{10, 20}, {30, 20}, {30, 40}}}, mi.get());
  sctest::aoitest::addObject(aoi.get(), {{{15, 50}, {25, 45}, {20, 30}}}, mi.get());
  Yerr_ErrorReport* err = nullptr;
  Yhfs_File* f = yhfs_FileCreate(path.c_str(), nullptr, &err, 0);
  ASSERT_NE(f, nullptr) << sctest::chain(err);
  ASSERT_EQ(yaoi_WriteAoiToHfsFile(f, u":", u"Clip_Boundary", aoi.get(), &err), 0)
      << sctest::chain(err);
  ASSERT_EQ(yhfs_FileClose(f, &err), 0);

  f = yhfs_FileOpen(path.c_str(), u"rb", nullptr, &err);
  ASSERT_NE(f, nullptr);
  Aoi read(ymos_ReadAndRepairAOI(f, u":", u"Clip_Boundary", &err));
  Report report(err);
  ASSERT_EQ(report, nullptr) << sctest::chain(report.get());
  ASSERT_EQ(read->count, 2);
  for (int32_t i = 0; i < 2; ++i) {
    const Yprj_MapInfo* m = read->objects[i]->annotation->mapInfo;
    // The triangles span x 10 to 30, y 20 to 40 and x 15 to 25, y 30 to 50. Both objects get the
    // union, upper left (10, 50) and lower right (30, 20), and not a box of their own.
    EXPECT_EQ(m->upperLeftCenter.x, 10);
    EXPECT_EQ(m->upperLeftCenter.y, 50);
    EXPECT_EQ(m->lowerRightCenter.x, 30);
    EXPECT_EQ(m->lowerRightCenter.y, 20);
  }
  // No AOI was written under this name, so the read fails with null and a report that wraps the
  // underlying cause. The file has to stay open until this second read is done.
  read.reset(ymos_ReadAndRepairAOI(f, u":", u"Image_1", &err));
  report.reset(err);
  EXPECT_EQ(read, nullptr);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(sctest::message(report.get()), "Error reading AOI!");
  EXPECT_NE(report->cause, nullptr);
  yhfs_FileClose(f, nullptr);
}

}  // namespace
