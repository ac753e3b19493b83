// The cutline generators over projects built by hand: geometric cutlines
// (the longest centre line, the new cutline's records, the selection and
// the meter, the images cut at the end) and the most-nadir line of a
// project's intersect with the images' centres.
#include <gtest/gtest.h>

#include "cutline_fixtures.hpp"
#include "yxfr.h"

namespace sctest::cut {
namespace {

using sc::own::MosaicInfo;

// Images in a row, each overlapping the next: n images give n - 1
// intersects, intersect i belonging to image i + 1.
MosaicInfo row(int n) {
  std::vector<std::pair<std::u16string, Points>> images;
  for (int i = 0; i < n; ++i) {
    const double x = 6.0 * i;
    images.push_back({std::u16string(1, static_cast<char16_t>(u'A' + i)), rect(x, 0, x + 10, 10)});
  }
  return MosaicInfo(project(images));
}

// The meter tasks shown while alive.
struct MeterTasks {
  std::vector<std::string> tasks;
  MeterTasks() {
    Ymet_MeterCallbacks cb{};
    cb.context = this;
    cb.show = [](void* ctx, const Ytxt_Text*, const Ytxt_Text* task, double) {
      auto* self = static_cast<MeterTasks*>(ctx);
      const std::string t = utf8(task);
      if (!t.empty() && (self->tasks.empty() || self->tasks.back() != t)) self->tasks.push_back(t);
    };
    ymet_SetDefaultCallbacks(&cb);
  }
  ~MeterTasks() { ymet_SetDefaultCallbacks(nullptr); }
};

TEST(CutlineGeometric, TheLongestCentreLineWins) {
  auto line = [](double length) {
    Ymos_Polyline l{};
    l.npoints = 3;
    l.points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(3, sizeof(Ymos_Point)));
    l.points[1] = {length / 2, 0};
    l.points[2] = {length / 2, length / 2};
    return l;
  };
  struct Case {
    std::vector<double> lengths;
    int expected;
  };
  const Case cases[] = {{{1, 5, 3}, 1}, {{4, 2, 4}, 0}, {{2}, 0}};
  for (const Case& c : cases) {
    sc::own::Polylines lines(
        ymos_PolylinePtrCreate(static_cast<int32_t>(c.lengths.size()), nullptr, nullptr));
    for (size_t i = 0; i < c.lengths.size(); ++i) lines->data[i] = line(c.lengths[i]);
    EXPECT_EQ(sc::mso::cut::longestLine(lines.get()), &lines->data[c.expected]);
  }
  EXPECT_EQ(sc::mso::cut::longestLine(nullptr), nullptr);
}

// Two rectangles: the intersect gets a new cutline down the middle of the
// overlap, with the project's georeference, the given settings and B's
// side; B is cut along it.
TEST(CutlineGeometric, AnIntersectGetsItsCutline) {
  MosaicInfo p = row(2);
  Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, 0);
  Yerr_ErrorReport* err = nullptr;
  ymso_GenerateGeometricCutlines(p.get(), nullptr, 4, 2, 3.5, 1, 2.5, &err);
  EXPECT_EQ(err, nullptr);
  ASSERT_EQ(ydlm_CountList(p->cutlines), 1);
  EXPECT_EQ(in->cutline_index, 0);
  EXPECT_EQ(in->cutline_type, YMSO_CUTLINE_DEFAULT);
  EXPECT_EQ(in->stitchtype, 4);
  EXPECT_EQ(in->feathertype, 2);
  EXPECT_EQ(in->feather_distance, 3.5);
  EXPECT_EQ(in->smoothtype, 1);
  EXPECT_EQ(in->smooth_distance, 2.5);

  const Ymso_Cutline* c = at<Ymso_Cutline>(p->cutlines, 0);
  ASSERT_NE(c->object->native, nullptr);
  ASSERT_EQ(c->object->native->count, 1);
  // The centre line runs down x = 8 between the overlap's corners on A's
  // side: (6,10) (8,8) (8,2) (6,0), one way or the other.
  const Points line = sc::mso::cut::blockPoints(c->object->native->blocks[0]);
  ASSERT_EQ(line.size(), 4u) << str(line);
  const bool south = line.front().y > line.back().y;
  const Points expected = {{6, 10}, {8, 8}, {8, 2}, {6, 0}};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(same(line[i], expected[south ? i : 3 - i], 1e-9)) << str(line);
  ASSERT_NE(c->mapInfo, nullptr);
  EXPECT_NE(c->mapInfo, p->mapInfo) << "a copy";
  EXPECT_EQ(c->mapInfo->pixelSize.width, 1.0);
  EXPECT_EQ(utf8(c->units), "meters");
  EXPECT_EQ(c->proParameters, nullptr) << "the project has none";
  EXPECT_EQ(c->projection, nullptr);

  // B lies east of the line: its side says so, and it keeps its own
  // [10,16] x [0,10] and the overlap east of the line, 40 - 4 of it.
  EXPECT_EQ(in->cutline_side, south ? YMSO_CUTLINE_SIDE_LEFT : YMSO_CUTLINE_SIDE_RIGHT);
  const Ymso_Image* b = at<Ymso_Image>(p->images, 1);
  ASSERT_NE(b->object->clipped, nullptr);
  ASSERT_EQ(b->object->clipped->count, 1);
  EXPECT_NEAR(std::fabs(ringArea(b->object->clipped->blocks[0])), 84.0, 1e-9);

  // A second run gives the intersect another cutline; the first stays in
  // the list, named by no intersect.  With projection parameters in the
  // project, the cutline has copies of them and a projection made of them.
  p->proParameters = yprj_ProParametersCreateByName(u"EPSG:32632");
  ymso_GenerateGeometricCutlines(p.get(), nullptr, 5, 0, 0.0, 0, 0.0, nullptr);
  EXPECT_EQ(ydlm_CountList(p->cutlines), 2);
  EXPECT_EQ(in->cutline_index, 1);
  EXPECT_EQ(in->stitchtype, 5);
  const Ymso_Cutline* again = at<Ymso_Cutline>(p->cutlines, 1);
  ASSERT_NE(again->proParameters, nullptr);
  EXPECT_NE(again->proParameters, p->proParameters);
  EXPECT_TRUE(yprj_ProParametersEqual(again->proParameters, p->proParameters));
  EXPECT_NE(again->projection, nullptr);
}

TEST(CutlineGeometric, TheSelectionAndTheMeter) {
  {
    MosaicInfo p = row(5);
    ASSERT_EQ(ydlm_CountList(p->intersects), 4);
    sc::own::Selection sel(ysel_SelectionCreate(4, nullptr));
    ysel_SelectionSet(sel.get(), 3, nullptr);
    MeterTasks meter;
    ymso_GenerateGeometricCutlines(p.get(), sel.get(), 4, 0, 0.0, 0, 0.0, nullptr);
    EXPECT_EQ(meter.tasks, std::vector<std::string>{"Generate Geometric Cutline for Intersect 4"});
    EXPECT_EQ(ydlm_CountList(p->cutlines), 1);
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(at<Ymso_Intersect>(p->intersects, i)->cutline_index, i == 3 ? 0 : -1) << i;
    // Only the touched image is cut.
    EXPECT_NE(at<Ymso_Image>(p->images, 4)->object->clipped, nullptr);
    EXPECT_EQ(at<Ymso_Image>(p->images, 3)->object->clipped, nullptr);
  }
  {
    // An empty selection takes every intersect, in order.
    MosaicInfo p = row(4);
    sc::own::Selection none(ysel_SelectionCreate(3, nullptr));
    MeterTasks meter;
    ymso_GenerateGeometricCutlines(p.get(), none.get(), 4, 0, 0.0, 0, 0.0, nullptr);
    EXPECT_EQ(meter.tasks,
              (std::vector<std::string>{"Generate Geometric Cutline for Intersect 1",
                                        "Generate Geometric Cutline for Intersect 2",
                                        "Generate Geometric Cutline for Intersect 3"}));
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(at<Ymso_Intersect>(p->intersects, i)->cutline_index, i) << i;
  }
}

// Intersects that cannot be given a cutline are left as they were.
TEST(CutlineGeometric, IntersectsWithoutACentreLineAreLeftAlone) {
  MosaicInfo p = row(3);
  Ymso_Intersect* noPolygon = at<Ymso_Intersect>(p->intersects, 0);
  noPolygon->polygonIndex = 99;
  Ymso_Intersect* noGeometry = at<Ymso_Intersect>(p->intersects, 1);
  ymso_ObjectDelete(noGeometry->object, nullptr);
  noGeometry->object = ymso_ObjectCreate(nullptr);
  Yerr_ErrorReport* err = nullptr;
  ymso_GenerateGeometricCutlines(p.get(), nullptr, 4, 1, 1.0, 1, 1.0, &err);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(ydlm_CountList(p->cutlines), 0);
  for (const Ymso_Intersect* in : {noPolygon, noGeometry}) {
    EXPECT_EQ(in->cutline_index, -1);
    EXPECT_EQ(in->stitchtype, 0);
    EXPECT_EQ(in->cutline_type, YMSO_CUTLINE_NONE);
  }
  ymso_GenerateGeometricCutlines(nullptr, nullptr, 4, 1, 1.0, 1, 1.0, &err);
  EXPECT_EQ(err, nullptr);
}

// The most-nadir line of two rectangles: the bisector of the centres of
// their active areas, or of the frame centre of a calibrated image.
TEST(CutlineMostNadir, TheLineOfAProjectsIntersect) {
  MosaicInfo p = row(2);
  const Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, 0);
  Yerr_ErrorReport* err = nullptr;
  sc::own::Polylines lines(sc::mso::GenerateMostNadirCutlineX(p.get(), in, &err));
  EXPECT_EQ(err, nullptr);
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->count, 1);
  const Ymos_Polyline& l = lines->data[0];
  ASSERT_EQ(l.npoints, 2);
  EXPECT_EQ(str({l.points[0], l.points[1]}), str({{8, 0}, {8, 10}}));
  EXPECT_EQ(utf8(ystr_StringListGet(l.leftNames, 0)), "A");
  EXPECT_EQ(utf8(ystr_StringListGet(l.rightNames, 0)), "B");

  // B calibrated: its centre pixel (4.5, 4.5) of a 10 x 10 grid maps to
  // (13, 5) through the inverse of a translation, which moves the bisector
  // of (5, 5) and (13, 5) to x = 9.
  Ymso_Image* b = at<Ymso_Image>(p->images, 1);
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  mi->upperLeftCenter = {6.5, 9.5};
  mi->lowerRightCenter = {15.5, 0.5};
  mi->pixelSize = {1.0, 1.0};
  b->calibration =
      yrec_CalibrationInfoCreate(yxfr_XFormCreateTranslation(-8.5, -0.5, nullptr), mi, nullptr);
  EXPECT_EQ(str({sc::mso::cut::imageCenterPoint(*b)}), str({{13, 5}}));
  lines.reset(sc::mso::GenerateMostNadirCutlineX(p.get(), in, nullptr));
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->count, 1);
  EXPECT_EQ(str({lines->data[0].points[0], lines->data[0].points[1]}), str({{9, 0}, {9, 10}}));
  EXPECT_EQ(str({sc::mso::cut::imageCenterPoint(*at<Ymso_Image>(p->images, 0))}), str({{5, 5}}));

  // No owning image: none; a polygon the image does not have: no chain.
  sc::own::Intersect orphan(ymso_IntersectCreate(nullptr));
  EXPECT_EQ(sc::mso::GenerateMostNadirCutlineX(p.get(), orphan.get(), nullptr), nullptr);
  orphan->imageIndex = 1;
  orphan->polygonIndex = 42;
  sc::own::Polylines empty(sc::mso::GenerateMostNadirCutlineX(p.get(), orphan.get(), nullptr));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->count, 0);
}

}  // namespace
}  // namespace sctest::cut
