// AOIs and annotation elements: copies, merges, boxes from vertices, the
// hierarchical-file form, and which pixel centres an AOI covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "aoi_raster.hpp"
#include "hfs_internal.hpp"
#include "sc_aoi.hpp"
#include "sc_test.hpp"
#include "yaoi.h"
#include "ymsc.h"
#include "ytxt.hpp"
#include "yxfr.h"

using sctest::message;
using sctest::utf8;

namespace {

using sctest::Points;
using sctest::unitMapInfo;

// A new annotation info holding a polygon of the rings and a copy of mi.
Yant_AnnotationInfo* polygonInfo(std::initializer_list<Points> rings, const Yprj_MapInfo* mi) {
  // The new info holds no pointer into the arguments: mi is copied, so its owner still frees it,
  // and a null mi leaves the info without map information. The caller owns the returned info.
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(yint_GetInit());
  info->mapInfo = mi ? yprj_MapInfoCopy(mi, 0, nullptr) : nullptr;
  info->header = yant_AntHeaderCreate();
  info->styleLibrary = yant_StyleLibraryCreateDefault(0);
  info->symbolLibrary = yant_SymbolLibraryCreateDefault();
  info->styleSet1 = yant_SelectedStylesCopy(yant_SelectedStylesInit(info), 0);
  Yfga_CoordBlock* b = sctest::ringBlock(rings);
  Yant_CoordSysConversion* conv =
      yant_CoordSysConversionSetValues(0, 1.0, 1.0, 1.0, 1.0, 0, 0, nullptr, u"other", nullptr);
  Yerr_ErrorReport* err = nullptr;
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void. A
  // failure is recorded and the function still returns info.
  EXPECT_EQ(sctest::setPolygonElement(info, b, u"other", conv, &err), 0) << message(err);
  // The element keeps its own copies.
  yant_CoordSysConversionFree(conv);
  yfga_CoordBlockDelete(b, nullptr);
  return info;
}

// Adds an object made from info (and frees the caller's info).
void add(Yaoi_AreaOfInterest* a, Yant_AnnotationInfo* info) {
  EXPECT_EQ(sctest::addAnnotationObject(a, info), 0);
  // The caller's pointer is dead after this call. Anything a test wants to set on the info, such
  // as projection parameters or an element type, has to be set before add, since the object is
  // made from the info as it stands then.
  yant_AnnotationInfoFree(info);
}

// A ring is a matrix with one column per vertex, x in row 0 and y in row 1. No pointer or index is
// checked, so the object must carry a polygon element with that ring and vertex.
double vertexX(const Yaoi_AreaOfInterest* a, int object, int ring, int point) {
  return ygda_BaseDataGetElement(a->objects[object]->annotation->element->rings->matrices[ring], 0,
                                 point);
}

// ---- annotation elements ----

TEST(Annotation, PolygonElementKeepsCopiesAndGivesItsData) {
  Yprj_MapInfo* mi = unitMapInfo(10, 10);
  Yant_AnnotationInfo* info =
      polygonInfo({{{1, -1}, {8, -1}, {8, -8}}, {{3, -3}, {5, -3}, {5, -5}}}, mi);
  Yant_Element* el = info->element;
  ASSERT_NE(el, nullptr);
  EXPECT_EQ(el->type, YANT_ELEMENT_POLYGON);
  EXPECT_EQ(utf8(el->xUnits), "other");
  ASSERT_NE(el->conversion, nullptr);
  EXPECT_EQ(utf8(el->conversion->units), "other");

  Yerr_ErrorReport* err = nullptr;
  // The getter hands out a separate block, which the test deletes while the element stays usable.
  // Matrix 1, row 1, column 2 below is therefore the y of the inner ring's third vertex, -5.
  Yfga_CoordBlock* data = yant_GetPolygonMapVectorData(el, 0, nullptr, &err);
  ASSERT_NE(data, nullptr) << message(err);
  EXPECT_EQ(data->count, 2);
  EXPECT_EQ(ygda_BaseDataGetElement(data->matrices[1], 1, 2), -5.0);
  yfga_CoordBlockDelete(data, nullptr);
  // The rectangle getter refuses a polygon element: it returns null and fills in the report
  // instead of converting the rings.
  EXPECT_EQ(yant_RectangleGetVectorData(el, 0, nullptr, &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);

  Yxfr_XForm* shift = yxfr_XFormCreateTranslation(100, 0, nullptr);
  // The transform is applied to the data returned here: the second vertex of ring 0 has x = 8, and
  // the shift of 100 gives 108.
  data = yant_VectorDataGet(el, shift, &err);
  ASSERT_NE(data, nullptr) << message(err);
  EXPECT_EQ(ygda_BaseDataGetElement(data->matrices[0], 0, 1), 108.0);
  yfga_CoordBlockDelete(data, nullptr);
  yxfr_XFormFree(&shift, nullptr);
  Yxfr_XForm* unity = yant_AddXForm(el);
  EXPECT_NE(unity, nullptr);
  yxfr_XFormFree(&unity, nullptr);

  // The map information is also given out as a copy, hence the check that the pointers differ and
  // the free below. With ten rows at unit spacing the last pixel centre lies at y = -9.
  Yprj_MapInfo* got = yant_MapInfoGet(el);
  ASSERT_NE(got, nullptr);
  EXPECT_NE(got, info->mapInfo);
  EXPECT_EQ(got->lowerRightCenter.y, -9.0);
  yprj_MapInfoFree(got);
  EXPECT_EQ(yant_ProParametersGet(el), nullptr);

  // Another element type has no vector data.
  el->type = 18;
  // The rings are still attached to the element, so it is the type alone that makes both getters
  // refuse.
  EXPECT_EQ(yant_GetPolygonMapVectorData(el, 0, nullptr, &err), nullptr);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(yant_VectorDataGet(el, nullptr, &err), nullptr);
  yerr_DeleteErrorReport(err);

  // A value list with an unknown tag, or no ring block, is refused.
  Yfga_CoordBlock* b = sctest::ringBlock({{{0, 0}, {1, 0}, {1, 1}}});
  EXPECT_EQ(yant_PolygonElementSetValues(info, 0, nullptr, &err, 5, 3, u"other", 42, 0), -1);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(yant_PolygonElementSetValues(info, 0, nullptr, &err, 8, 0, 0), -1);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(info->element, el);  // unchanged by the failures
  yfga_CoordBlockDelete(b, nullptr);
  yant_AnnotationInfoFree(info);
  yprj_MapInfoFree(mi);
}

// The corners are passed as (6, -4) and (2, -1), neither in ascending order. The result is still
// one ring that starts at the smallest x and largest y: (2, -1), (6, -1), (6, -4), (2, -4). The
// first vertex is not repeated to close the ring.
TEST(Annotation, RectangleElementHasItsFourCorners) {
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
  Yant_CoordSysConversion* conv =
      yant_CoordSysConversionSetValues(0, 0.0, 0.0, 1.0, 1.0, 0, 0, u"points", u"meters", nullptr);
  ASSERT_EQ(yant_RectangleElementSetValues(info, conv, 6, -4, 2, -1, nullptr), 0);
  Yfga_CoordBlock* data = yant_RectangleGetVectorData(info->element, 0, conv, nullptr);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->count, 1);
  const double expected[2][4] = {{2, 6, 6, 2}, {-1, -1, -4, -4}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(ygda_BaseDataGetElement(data->matrices[0], r, c), expected[r][c]);
  yfga_CoordBlockDelete(data, nullptr);
  // The refusal works in the other direction too: a rectangle element gives nothing through the
  // polygon getter.
  EXPECT_EQ(yant_GetPolygonMapVectorData(info->element, 0, conv, nullptr), nullptr);
  yant_CoordSysConversionFree(conv);
  yant_AnnotationInfoFree(info);
}

// ---- AOI records ----

TEST(Aoi, ObjectsAreDeepCopiesAndMergeKeepsOrderAndMode) {
  Yprj_MapInfo* mi = unitMapInfo(10, 10);
  Yaoi_AreaOfInterest* a = yaoi_AreaOfInterestCreate(1);
  Yant_AnnotationInfo* info = polygonInfo({{{1, -1}, {4, -1}, {4, -4}}}, mi);
  Yaoi_AoiObject* o = yaoi_AntAoiObjectCreate(0, 0, info);
  yant_AnnotationInfoFree(info);  // the object keeps a copy
  ASSERT_EQ(yaoi_AddAoiObject(a, o), 0);
  ASSERT_EQ(yaoi_AddAoiObject(a, o), 0);  // the same object twice: two copies
  ASSERT_EQ(a->count, 2);
  // Adding copies the object, so o still belongs to the test and is deleted below. The two stored
  // objects must not share an annotation either.
  EXPECT_NE(a->objects[0], o);
  EXPECT_NE(a->objects[0]->annotation, a->objects[1]->annotation);
  yaoi_AoiObjectDelete(o);

  Yaoi_AreaOfInterest* b = yaoi_AreaOfInterestCreate(0);
  add(b, polygonInfo({{{7, -7}, {9, -7}, {9, -9}}}, mi));
  // The first argument comes first and gives its mode. Here b has mode 0 and one object starting
  // at x = 7, a has mode 1 and two starting at x = 1, so the result has mode 0 and three objects
  // with 7 in front.
  Yaoi_AreaOfInterest* m = yaoi_AoiMerge(b, a);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mode, 0);
  ASSERT_EQ(m->count, 3);
  EXPECT_EQ(vertexX(m, 0, 0, 0), 7.0);
  EXPECT_EQ(vertexX(m, 1, 0, 0), 1.0);

  Yerr_ErrorReport* err = nullptr;
  Yaoi_AreaOfInterest* c = yaoi_AreaOfInterestCopy(m, &err);
  ASSERT_NE(c, nullptr) << message(err);
  // The sources go before the copy is read, so a copy that still pointed into them would be
  // reading freed memory.
  yaoi_AreaOfInterestDelete(a);
  yaoi_AreaOfInterestDelete(b);
  yaoi_AreaOfInterestDelete(m);
  EXPECT_EQ(c->count, 3);
  EXPECT_EQ(vertexX(c, 2, 0, 1), 4.0);
  // The element points back at its annotation. A deep copy has to redirect that pointer to the new
  // annotation, as the old one has been deleted by now.
  EXPECT_EQ(c->objects[2]->annotation->element->owner, c->objects[2]->annotation);
  yaoi_AreaOfInterestDelete(c);
  yaoi_AreaOfInterestDelete(nullptr);
  EXPECT_EQ(yaoi_AreaOfInterestCopy(nullptr, &err), nullptr);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(yaoi_AoiMerge(nullptr, nullptr), nullptr);
  yprj_MapInfoFree(mi);
}

// Boxes come from the vertices, never from a box stored with an annotation.
TEST(Aoi, BoxesComeFromVertices) {
  Yprj_MapInfo* mi = unitMapInfo(10, 8);
  Yaoi_AreaOfInterest* a = yaoi_AreaOfInterestCreate(0);
  Yant_AnnotationInfo* info = polygonInfo({{{2, -1}, {6, -1}, {6, -4}, {2, -4}}}, mi);
  Yvec_Bbox stale{1000, 2000, 5000, 6000};  // a map-coordinate box on a file-coordinate ring
  yant_SetAntBoundingBox(info, &stale);
  add(a, info);
  // Never computed: the box of the vertices through each object's own map information.
  EXPECT_EQ(a->boxComputed, 0);
  // The box is filled even though the flag is still 0. Map y is negated into file rows, so y from
  // -4 to -1 becomes rows 1 to 4, and the larger y gives the smaller row.
  EXPECT_EQ(a->box.xmin, 2);
  EXPECT_EQ(a->box.ymin, 1);
  EXPECT_EQ(a->box.xmax, 6);
  EXPECT_EQ(a->box.ymax, 4);

  // The result is a matrix with x in row 0 and y in row 1. Column 0 holds the minimum corner (2,
  // -4) and column 1 the maximum corner (6, -1), and the caller deletes it.
  Ygda_BaseData* map = yaoi_AreaOfInterestMapBBoxCompute(a);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(ygda_BaseDataGetElement(map, 0, 0), 2);
  EXPECT_EQ(ygda_BaseDataGetElement(map, 1, 0), -4);
  EXPECT_EQ(ygda_BaseDataGetElement(map, 0, 1), 6);
  EXPECT_EQ(ygda_BaseDataGetElement(map, 1, 1), -1);
  ygda_BaseDataDelete(map);

  // In the grid of another map information: UL centre (-10, 10), pixels 2 x 1.
  Yprj_MapInfo* grid = unitMapInfo(20, 20);
  grid->upperLeftCenter = {-10, 10};
  grid->lowerRightCenter = {28, -9};
  grid->pixelSize = {2, 1};
  // Columns are (x + 10) / 2, so x = 2 and 6 give 6 and 8. Rows are 10 - y, so y = -1 and -4 give
  // 11 and 14. The call also overwrites a->box with this grid's values and sets boxComputed, so
  // the box read earlier no longer applies.
  Yirf_Rectangle* r = yaoi_FindBoundingBoxOfAoiStructure(a, grid, 0, 0, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->xmin, 6);
  EXPECT_EQ(r->xmax, 8);
  EXPECT_EQ(r->ymin, 11);
  EXPECT_EQ(r->ymax, 14);
  EXPECT_EQ(a->boxComputed, 1);
  EXPECT_EQ(a->box.ymax, 14);
  yirf_RectangleDestroy(r);
  yaoi_AreaOfInterestDelete(a);
  yprj_MapInfoFree(grid);

  // An AOI without objects has no box, and both functions say so with null instead of an empty
  // rectangle.
  Yaoi_AreaOfInterest* empty = yaoi_AreaOfInterestCreate(0);
  EXPECT_EQ(yaoi_FindBoundingBoxOfAoiStructure(empty, mi, 0, 0, 0), nullptr);
  EXPECT_EQ(yaoi_AreaOfInterestMapBBoxCompute(empty), nullptr);
  yaoi_AreaOfInterestDelete(empty);
  yprj_MapInfoFree(mi);
}

TEST(Aoi, HierarchicalFileRoundTrip) {
  sctest::TempDir dir;
  std::u16string name = sctest::wide(dir.file("area.aoi"));
  Yprj_MapInfo* mi = unitMapInfo(10, 8);
  Yaoi_AreaOfInterest* a = yaoi_AreaOfInterestCreate(YAOI_MODE_INTERSECTION);
  Yant_AnnotationInfo* poly =
      polygonInfo({{{1, -1}, {8, -1}, {8, -6}, {1, -6}}, {{3, -2}, {5, -2}, {5, -4}}}, mi);
  // The polygon gets projection parameters and the rectangle does not, so the read has to bring
  // back both the number and the null.
  poly->proParameters = yprj_ProParametersCreate();
  poly->proParameters->proNumber = 4326;
  add(a, poly);
  Yant_AnnotationInfo* rect = yant_AnnotationInfoCreate(nullptr);
  rect->mapInfo = yprj_MapInfoCopy(mi, 0, nullptr);
  ASSERT_EQ(yant_RectangleElementSetValues(rect, nullptr, 0, 0, 4, -3, nullptr), 0);
  add(a, rect);

  Yerr_ErrorReport* err = nullptr;
  Yhfs_File* f = yhfs_FileCreate(name.c_str(), nullptr, &err, 0);
  ASSERT_NE(f, nullptr);
  // An ordinary node is written before the AOIs. It has to survive an AOI being written at the
  // root, and it then serves as the parent of a named one.
  const Ymif_Design* d =
      ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"R", nullptr, YMIF_LONG, u"v", 0);
  int32_t v = 1;
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"Keep", nullptr, YHFS_WRITE_CREATE, &v, d, nullptr), 0);
  // The AOI file keeps its AOI at ":"; a project keeps them at named nodes.
  ASSERT_EQ(yaoi_WriteAoiToHfsFile(f, u":", nullptr, a, &err), 0) << message(err);
  ASSERT_EQ(yaoi_WriteAoiToHfsFile(f, u":Keep", u"Image_1", a, &err), 0) << message(err);
  EXPECT_EQ(yaoi_WriteAoiToHfsFile(f, u":", u"Null", nullptr, &err), -1);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  // The file is closed and opened again for reading, so the checks below see what was stored and
  // not objects left over from writing.
  ASSERT_EQ(yhfs_FileClose(f, &err), 0);
  yaoi_AreaOfInterestDelete(a);

  f = yhfs_FileOpen(name.c_str(), u"rb", nullptr, &err);
  ASSERT_NE(f, nullptr) << message(err);
  EXPECT_NE(yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":Keep", nullptr), nullptr);
  // A null name means the AOI sits at the parent path itself, so the one written as Image_1 under
  // :Keep is read back with its full path as parent.
  for (const char16_t* parent : {u":", u":Keep:Image_1"}) {
    Yaoi_AreaOfInterest* r = yaoi_ReadAoiFromHfsFile(f, parent, nullptr, &err);
    ASSERT_NE(r, nullptr) << message(err);
    EXPECT_EQ(r->mode, YAOI_MODE_INTERSECTION);
    ASSERT_EQ(r->count, 2);
    const Yant_AnnotationInfo* p = r->objects[0]->annotation;
    EXPECT_EQ(r->objects[0]->kind, 0);
    EXPECT_EQ(p->element->type, YANT_ELEMENT_POLYGON);
    ASSERT_EQ(p->element->rings->count, 2);
    EXPECT_EQ(ygda_BaseDataGetElement(p->element->rings->matrices[1], 1, 2), -4);
    // The back pointer must lead to the annotation just built by the read.
    EXPECT_EQ(p->element->owner, p);
    EXPECT_EQ(utf8(p->mapInfo->proName), "Unknown");
    EXPECT_EQ(p->mapInfo->lowerRightCenter.y, -7);
    ASSERT_NE(p->proParameters, nullptr);
    EXPECT_EQ(p->proParameters->proNumber, 4326);
    EXPECT_NE(p->selectedStyles, nullptr);
    EXPECT_EQ(r->objects[1]->annotation->element->type, YANT_ELEMENT_RECTANGLE);
    EXPECT_EQ(r->objects[1]->annotation->proParameters, nullptr);
    // The box covers both objects: the polygon reaches x = 8 while the rectangle ends at 4.
    EXPECT_EQ(r->box.xmax, 8);
    yaoi_AreaOfInterestDelete(r);
  }
  // The Keep node has an AOI below it but is not one itself. The read must report that and not go
  // on to the child.
  EXPECT_EQ(yaoi_ReadAoiFromHfsFile(f, u":", u"Keep", &err), nullptr);  // no AOI there
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  yhfs_FileClose(f, nullptr);
  yprj_MapInfoFree(mi);
}

// A stored object whose element is damaged fails the read with the reason,
// and what was read of it is freed.
TEST(Aoi, DamagedElementsInAFileAreReported) {
  sctest::TempDir dir;
  std::u16string name = sctest::wide(dir.file("area.aoi"));
  Yprj_MapInfo* mi = unitMapInfo(10, 8);
  Yaoi_AreaOfInterest* a = yaoi_AreaOfInterestCreate(YAOI_MODE_UNION);
  add(a, polygonInfo({{{1, -1}, {8, -1}, {8, -6}}}, mi));
  // Rings need two rows, x and y. This matrix has three, and the second case passes the same array
  // with a count of 0 to store no rings.
  Ygda_BaseData* threeRows = ygda_BaseDataCreate(3, 2, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  const Ygda_BaseData* parts[] = {threeRows};
  struct Case {
    const char* what;
    int32_t count;
    const char* reason;
  } cases[] = {
      {"rings of three rows", 1, "rings are not 2 x n float matrices"},
      {"a polygon without rings", 0, "has no rings"},
  };
  Yerr_ErrorReport* err = nullptr;
  Yhfs_File* f = yhfs_FileCreate(name.c_str(), nullptr, &err, 0);
  ASSERT_NE(f, nullptr) << message(err);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A good AOI is written again for each case, so the damage from the previous round is gone
    // before the next is put in.
    ASSERT_EQ(yaoi_WriteAoiToHfsFile(f, u":", nullptr, a, &err), 0) << message(err);
    sc::hfs::Node* n = sc::hfs::resolve(f, u":AoiObject_1");
    ASSERT_NE(n, nullptr);
    // The first object's node gets a hand-built replacement with the few fields given here. The
    // file stays open and is read through the same handle.
    n->object = sc::hfs::ObjectBuilder(u"Yaoi_AoiObject")
                    .i32(u"kind", 0)
                    .i32(u"hasAnnotation", 1)
                    .i32(u"hasElement", 1)
                    .i32(u"elementType", YANT_ELEMENT_POLYGON)
                    .parts(u"rings", parts, c.count)
                    .string(u"xUnits", u"other")
                    .finish();
    EXPECT_EQ(yaoi_ReadAoiFromHfsFile(f, u":", nullptr, &err), nullptr);
    // Matching the text ties the failure to the intended check, since a read that failed for some
    // other reason would return null as well.
    EXPECT_NE(message(err).find(c.reason), std::string::npos) << message(err);
    yerr_DeleteErrorReport(err);
    err = nullptr;
  }
  yhfs_FileClose(f, nullptr);
  ygda_BaseDataDelete(threeRows);
  yaoi_AreaOfInterestDelete(a);
  yprj_MapInfoFree(mi);
}

// ---- which pixels an AOI covers ----

// Pixel centres inside (even-odd) or on an edge of integer rings, by exact
// integer arithmetic: the rule the rasteriser must follow.
bool insideOrOn(const std::vector<std::vector<std::pair<long, long>>>& rings, long c, long r) {
  // One parity flag runs across all rings, so a point in a hole is flipped twice and ends up
  // outside, whichever way the rings are wound.
  bool inside = false;
  for (const auto& ring : rings)
    for (size_t i = 0; i < ring.size(); ++i) {
      auto [x0, y0] = ring[i];
      auto [x1, y1] = ring[(i + 1) % ring.size()];
      // A zero cross product puts the point on the edge's line, and the range tests then limit it
      // to the segment itself. Points on an edge count as covered at once, whatever the parity.
      long cross = (x1 - x0) * (r - y0) - (y1 - y0) * (c - x0);
      if (cross == 0 && std::min(x0, x1) <= c && c <= std::max(x0, x1) && std::min(y0, y1) <= r &&
          r <= std::max(y0, y1))
        return true;
      // An edge counts when exactly one of its ends satisfies y <= r. A vertex shared by two edges
      // is thus not counted twice where the outline passes through, and horizontal edges drop out,
      // so den cannot be zero.
      if ((y0 <= r) != (y1 <= r)) {
        // x of the edge at row r compared with c, exactly: x0 + (r - y0)(x1 - x0)/(y1 - y0) > c
        long num = (r - y0) * (x1 - x0), den = y1 - y0;
        if (den < 0) num = -num, den = -den;
        // Multiplying by den avoids division but needs den > 0, hence the sign swap above. For
        // edge (1, 1) to (9, 3), r = 2 and c = 3, num is 8 and den is 2. As 8 > 2 * 2, the
        // crossing at x = 5 lies to the right and flips the flag.
        if (num > (c - x0) * den) inside = !inside;
      }
    }
  return inside;
}

std::vector<std::string> rasterise(const Yaoi_AreaOfInterest* a, int w, int h) {
  sc::aoi::Raster raster;
  // The test polygons keep row r at map y = -r, so converting to file coordinates is just a change
  // of sign, done in place. Returning true reports success.
  auto file = [](double*, double* y, size_t n, Yerr_ErrorReport**) {
    for (size_t i = 0; i < n; ++i) y[i] = -y[i];
    return true;
  };
  EXPECT_TRUE(raster.prepare(a, file, nullptr));
  // The mask starts at a nonzero value, so a pixel that fill leaves unwritten shows up as '#'.
  // Uncovered pixels must really be set to 0.
  std::vector<uint8_t> mask(static_cast<size_t>(w * h), 9);
  raster.fill(0, 0, w, h, mask.data(), w);
  std::vector<std::string> rows;
  for (int r = 0; r < h; ++r) {
    std::string s;
    for (int c = 0; c < w; ++c) s += mask[static_cast<size_t>(r * w + c)] ? '#' : '.';
    rows.push_back(s);
  }
  return rows;
}

TEST(AoiRaster, PixelsMatchTheClosedEvenOddRule) {
  struct Shape {
    const char* what;
    std::vector<std::vector<std::pair<long, long>>> rings;  // (column, row)
  } shapes[] = {
      {"rectangle", {{{1, 1}, {4, 1}, {4, 3}, {1, 3}}}},
      {"triangle", {{{1, 1}, {9, 3}, {2, 8}}}},
      {"ring with a hole", {{{0, 0}, {9, 0}, {9, 9}, {0, 9}}, {{3, 3}, {6, 3}, {6, 6}, {3, 6}}}},
      {"concave with peaks", {{{1, 1}, {5, 4}, {9, 1}, {9, 8}, {5, 5}, {1, 8}}}},
      {"thin sliver", {{{0, 2}, {10, 3}, {0, 3}}}},
  };
  // The closed rule shows at the borders. The hole from 3 to 6 leaves only columns and rows 4 and
  // 5 empty, and the sliver covers just column 0 in row 2 but columns 0 to 10 in row 3.
  for (const Shape& s : shapes) {
    Yaoi_AreaOfInterest* a = yaoi_AreaOfInterestCreate(0);
    Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
    Yfga_CoordBlock* b = yfga_CoordBlockPtrCreate(static_cast<int32_t>(s.rings.size()), nullptr);
    for (size_t i = 0; i < s.rings.size(); ++i) {
      Ygda_BaseData* m = ygda_BaseDataCreate(2, static_cast<int32_t>(s.rings[i].size()), YGDA_F64,
                                             YGDA_OBJECT_COORDS, 0, nullptr);
      for (size_t k = 0; k < s.rings[i].size(); ++k) {
        ygda_BaseDataSetElement(m, 0, static_cast<int32_t>(k),
                                static_cast<double>(s.rings[i][k].first));
        // Shapes are listed with rows growing downwards, so y is negated here and rasterise turns
        // it back.
        ygda_BaseDataSetElement(m, 1, static_cast<int32_t>(k),
                                -static_cast<double>(s.rings[i][k].second));
      }
      b->matrices[i] = m;
    }
    ASSERT_EQ(yant_PolygonElementSetValues(info, 0, nullptr, nullptr, 19, 0, b, 0), 0);
    yfga_CoordBlockDelete(b, nullptr);
    add(a, info);
    // The grid of 12 by 11 is larger than the shapes, which end at column 10 and row 9, so pixels
    // wrongly filled beyond an outline are caught too.
    std::vector<std::string> got = rasterise(a, 12, 11);
    for (int r = 0; r < 11; ++r) {
      std::string want;
      for (int c = 0; c < 12; ++c) want += insideOrOn(s.rings, c, r) ? '#' : '.';
      EXPECT_EQ(got[static_cast<size_t>(r)], want) << s.what << ", row " << r;
    }
    yaoi_AreaOfInterestDelete(a);
  }
}

TEST(AoiRaster, ModesCombineObjects) {
  Yprj_MapInfo* mi = unitMapInfo(8, 4);
  // The first rectangle covers columns 0 to 4 and rows 0 to 2, the second columns 3 to 6 and rows
  // 1 to 3. They share columns 3 and 4 in rows 1 and 2, which a union must keep filled: the
  // even-odd rule applies within an object, not between objects.
  auto make = [&](int32_t mode) {
    Yaoi_AreaOfInterest* a = yaoi_AreaOfInterestCreate(mode);
    add(a, polygonInfo({{{0, 0}, {4, 0}, {4, -2}, {0, -2}}}, mi));
    add(a, polygonInfo({{{3, -1}, {6, -1}, {6, -3}, {3, -3}}}, mi));
    return a;
  };
  Yaoi_AreaOfInterest* u = make(YAOI_MODE_UNION);
  Yaoi_AreaOfInterest* i = make(YAOI_MODE_INTERSECTION);
  Yaoi_AreaOfInterest* other = make(7);  // any other mode unites
  EXPECT_EQ(rasterise(u, 8, 4),
            (std::vector<std::string>{"#####...", "#######.", "#######.", "...####."}));
  EXPECT_EQ(rasterise(i, 8, 4),
            (std::vector<std::string>{"........", "...##...", "...##...", "........"}));
  EXPECT_EQ(rasterise(other, 8, 4), rasterise(u, 8, 4));
  for (auto* a : {u, i, other}) yaoi_AreaOfInterestDelete(a);

  // An element without vector data cannot be rasterised.
  Yaoi_AreaOfInterest* bad = yaoi_AreaOfInterestCreate(0);
  Yant_AnnotationInfo* info = polygonInfo({{{0, 0}, {1, 0}, {1, -1}}}, mi);
  info->element->type = 18;
  add(bad, info);
  sc::aoi::Raster raster;
  Yerr_ErrorReport* err = nullptr;
  // The coordinate callback succeeds without doing anything, so the failure has to come from the
  // element.
  EXPECT_FALSE(raster.prepare(
      bad, [](double*, double*, size_t, Yerr_ErrorReport**) { return true; }, &err));
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  yaoi_AreaOfInterestDelete(bad);
  yprj_MapInfoFree(mi);
}

}  // namespace
