// The side of its cutline an image lies on, and images cut down by their
// cutlines: projects of rectangles built by hand.
#include <gtest/gtest.h>

#include "cutline_fixtures.hpp"

namespace sctest::cut {
namespace {

using sc::own::MosaicInfo;

// A = [0,10] x [0,10] and B = [6,16] x [0,10]: B's one intersect is their
// overlap [6,10] x [0,10].
MosaicInfo twoRectangles() {
  return MosaicInfo(project({{u"A", rect(0, 0, 10, 10)}, {u"B", rect(6, 0, 16, 10)}}));
}

TEST(CutlineSides, ACutlineBetweenTwoRectanglesEitherWay) {
  struct Case {
    const char* what;
    Points line;
    int32_t side;
  };
  const Case cases[] = {
      {"running north: B on its right", {{8, -1}, {8, 11}}, YMSO_CUTLINE_SIDE_RIGHT},
      {"running south: B on its left", {{8, 11}, {8, -1}}, YMSO_CUTLINE_SIDE_LEFT},
  };
  for (const Case& c : cases) {
    MosaicInfo p = twoRectangles();
    ASSERT_EQ(ydlm_CountList(p->intersects), 1);
    Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, 0);
    giveCutline(p.get(), in, {c.line});
    ymso_SetCutlineSide(p.get(), in);
    EXPECT_EQ(in->cutline_side, c.side) << c.what;
  }
}

// B inside A: B's only polygon is the overlap, so a cutline through its
// middle leaves pieces of equal perimeter either way round: 2.
TEST(CutlineSides, EqualPerimetersGiveTheRightSide) {
  for (const Points& line : {Points{{15, 5}, {15, 25}}, Points{{15, 25}, {15, 5}}}) {
    MosaicInfo p(project({{u"A", rect(0, 0, 30, 30)}, {u"B", rect(10, 10, 20, 20)}}));
    ASSERT_EQ(ydlm_CountList(p->intersects), 1);
    Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, 0);
    giveCutline(p.get(), in, {line});
    ymso_SetCutlineSide(p.get(), in);
    EXPECT_EQ(in->cutline_side, YMSO_CUTLINE_SIDE_RIGHT) << str(line);
  }
}

// When neither cut gives an area (here an overlap region without
// polygons) the side is 0.
TEST(CutlineSides, NoCutGivesNoSide) {
  MosaicInfo p = twoRectangles();
  Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, 0);
  giveCutline(p.get(), in, {{{8, -1}, {8, 11}}});
  Ymso_Image* b = at<Ymso_Image>(p->images, 1);
  ymos_RegionFree(b->overlapRegion);
  b->overlapRegion = ymos_RegionInit(nullptr);
  in->cutline_side = YMSO_CUTLINE_SIDE_LEFT;
  ymso_SetCutlineSide(p.get(), in);
  EXPECT_EQ(in->cutline_side, YMSO_CUTLINE_SIDE_UNKNOWN);
}

// The names of a polyline decide before any geometry: a cutline without
// geometry still gets its side from them, and only falls back on the
// geometry, which then leaves it alone.
TEST(CutlineSides, NamesDecideBeforeGeometry) {
  MosaicInfo p = twoRectangles();
  Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, 0);
  giveCutline(p.get(), in, {});
  sc::own::Polyline line(ymos_PolylineCreate(nullptr));
  line->npoints = 2;
  line->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(2, sizeof(Ymos_Point)));
  struct Case {
    const char* what;
    const char16_t* left;
    const char16_t* right;
    int32_t side;
  };
  const Case cases[] = {
      {"B first on the left", u"B", nullptr, YMSO_CUTLINE_SIDE_LEFT},
      {"B first on the right", u"A", u"B", YMSO_CUTLINE_SIDE_RIGHT},
      {"neither: the geometry, which is missing, keeps the side", u"A", u"A", 7},
  };
  for (const Case& c : cases) {
    ystr_StringListDelete(line->leftNames);
    ystr_StringListDelete(line->rightNames);
    line->leftNames = ystr_StringListCreate(0);
    line->rightNames = ystr_StringListCreate(0);
    ystr_StringListAppend(line->leftNames, c.left);
    if (c.right) ystr_StringListAppend(line->rightNames, c.right);
    in->cutline_side = 7;
    ymso_SetCutlineSideX(p.get(), line.get(), in);
    EXPECT_EQ(in->cutline_side, c.side) << c.what;
  }
  // A polyline of one point decides nothing.
  line->npoints = 1;
  in->cutline_side = 7;
  ystr_StringListSet(line->leftNames, 0, u"B");
  ymso_SetCutlineSideX(p.get(), line.get(), in);
  EXPECT_EQ(in->cutline_side, 7);
}

// Missing records or geometry leave the side as it was.
TEST(CutlineSides, MissingPiecesLeaveTheSide) {
  MosaicInfo p = twoRectangles();
  Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, 0);
  Ymso_Cutline* c = giveCutline(p.get(), in, {{{8, -1}, {8, 11}}});
  auto sideAfter = [&] {
    in->cutline_side = 7;
    ymso_SetCutlineSide(p.get(), in);
    return in->cutline_side;
  };
  EXPECT_EQ(sideAfter(), YMSO_CUTLINE_SIDE_RIGHT);
  in->cutline_index = 5;
  EXPECT_EQ(sideAfter(), 7) << "a cutline index past the list";
  in->cutline_index = 0;
  Ymso_Object* kept = in->object;
  in->object = nullptr;
  EXPECT_EQ(sideAfter(), 7) << "an intersect without geometry";
  in->object = kept;
  Ymos_CoordinateBlockArray* geometry = c->object->native;
  c->object->native = nullptr;
  EXPECT_EQ(sideAfter(), 7) << "a cutline without geometry";
  c->object->native = blockArray({{{{8, 5}}}});
  EXPECT_EQ(sideAfter(), 7) << "a cutline of one point";
  ymos_CoordinateBlockArrayDelete(c->object->native, nullptr);
  c->object->native = geometry;
  Ymso_Image* b = at<Ymso_Image>(p->images, 1);
  Ymos_Region* overlap = b->overlapRegion;
  b->overlapRegion = nullptr;
  EXPECT_EQ(sideAfter(), 7) << "an image without overlap region";
  b->overlapRegion = overlap;
  ymso_SetCutlineSide(nullptr, in);
  ymso_SetCutlineSide(p.get(), nullptr);
  ymso_SetCutlineSideX(p.get(), nullptr, in);
}

// The total area of the clipped geometry of an image, and its block count.
std::pair<double, int32_t> clippedArea(const Ymso_Image* im) {
  const Ymos_CoordinateBlockArray* a = im->object->clipped;
  double area = 0.0;
  for (int32_t i = 0; a && i < a->count; ++i) area += std::fabs(ringArea(a->blocks[i]));
  return {area, a ? a->count : 0};
}

TEST(CutlineSides, ImagesCutByOneAndByTwoCutlines) {
  // One cutline: B keeps [8,16] x [0,10].
  MosaicInfo one = twoRectangles();
  Ymso_Intersect* in = at<Ymso_Intersect>(one->intersects, 0);
  giveCutline(one.get(), in, {{{8, -1}, {8, 11}}});
  in->cutline_side = YMSO_CUTLINE_SIDE_RIGHT;
  Ymso_Image* b = at<Ymso_Image>(one->images, 1);
  Yerr_ErrorReport* err = nullptr;
  ymso_ClipImageWithCutline(one.get(), b, 1, &err);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(clippedArea(b), (std::pair<double, int32_t>{80.0, 1}));

  // Two cutlines: B between A and C keeps [8,22] x [0,10]; its cutlines
  // run north, with B on the right of the first and the left of the second.
  MosaicInfo two(project(
      {{u"A", rect(0, 0, 10, 10)}, {u"C", rect(20, 0, 30, 10)}, {u"B", rect(6, 0, 24, 10)}}));
  ASSERT_EQ(ydlm_CountList(two->intersects), 2);
  Ymso_Image* mid = at<Ymso_Image>(two->images, 2);
  ASSERT_EQ(mid->intersectCount, 2);
  for (int32_t s = 0; s < 2; ++s) {
    Ymso_Intersect* i = at<Ymso_Intersect>(two->intersects, mid->intersectIndices[s]);
    const Ymos_Polygon poly = ymso_GetPolygonFromIntersect(two.get(), i);
    const bool west = poly.bbox->xmin < 10;
    giveCutline(two.get(), i, {west ? Points{{8, -1}, {8, 11}} : Points{{22, -1}, {22, 11}}});
    i->cutline_side = west ? YMSO_CUTLINE_SIDE_RIGHT : YMSO_CUTLINE_SIDE_LEFT;
  }
  ymso_ClipImageWithCutline(two.get(), mid, 2, nullptr);
  EXPECT_EQ(clippedArea(mid), (std::pair<double, int32_t>{140.0, 1}));

  // A cutline without geometry, or of a single point, is left out as if its
  // side were unknown: either way round B then keeps 16 x 10 of its 18 x 10.
  Ymso_Intersect* first = at<Ymso_Intersect>(two->intersects, mid->intersectIndices[0]);
  Ymso_Cutline* c = at<Ymso_Cutline>(two->cutlines, first->cutline_index);
  ymos_CoordinateBlockArrayDelete(c->object->native, nullptr);
  c->object->native = blockArray({{{{8, 5}}}});
  ymso_ClipImageWithCutline(two.get(), mid, 2, nullptr);
  EXPECT_EQ(clippedArea(mid), (std::pair<double, int32_t>{160.0, 1}));
  ymos_CoordinateBlockArrayDelete(c->object->native, nullptr);
  c->object->native = nullptr;
  ymso_ClipImageWithCutline(two.get(), mid, 2, nullptr);
  EXPECT_EQ(clippedArea(mid), (std::pair<double, int32_t>{160.0, 1}));

  // Every side unknown: the clipped geometry goes.
  for (int32_t s = 0; s < 2; ++s)
    at<Ymso_Intersect>(two->intersects, mid->intersectIndices[s])->cutline_side = 0;
  ymso_ClipImageWithCutline(two.get(), mid, 2, nullptr);
  EXPECT_EQ(mid->object->clipped, nullptr);
}

}  // namespace
}  // namespace sctest::cut
