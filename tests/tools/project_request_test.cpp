// The request of a project: its entries follow the project's images,
// intersects and outputs, and each cutline's name lists follow its
// intersect's side.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cutline_fixtures.hpp"
#include "project_request.hpp"
#include "sc_test.hpp"

namespace sctest::pjob {
namespace {

using sctest::cut::add;
using sctest::cut::at;
using sctest::cut::blockArray;
using sctest::cut::giveCutline;
using sctest::cut::Points;
using sctest::cut::rect;

std::vector<std::string> names(const Ystr_StringList* list) {
  std::vector<std::string> out;
  for (int32_t i = 0; list && i < list->count; ++i) out.push_back(utf8(list->strings[i]));
  return out;
}
using Names = std::vector<std::string>;

// Three images in a row, each overlapping the next by 20 units: image B owns
// the overlap with A (intersect 1), C the one with B (intersect 2).  B's
// cutline runs down the middle of its overlap, so that B lies on its left;
// C's is stored twice, the output state (which is used) running up the
// middle of its overlap, so that C lies on its right.  One output tile.
struct Row {
  sc::own::MosaicInfo p;
  Row()
      : p(sctest::cut::project({{u"A.tif", rect(0, 0, 100, 100)},
                                {u"B.tif", rect(80, 0, 180, 100)},
                                {u"C.tif", rect(160, 0, 260, 100)}})) {
    p->nbands = 3;
    p->outputType = YGDA_U8;
    at<Ymso_Image>(p->images, 0)->object->native = blockArray({{rect(0, 0, 100, 100)}});
    Ymso_Intersect* b = intersect(0);
    Ymso_Intersect* c = intersect(1);
    giveCutline(p.get(), b, {{{90, 100}, {90, 0}}});
    Ymso_Cutline* cc = giveCutline(p.get(), c, {{{175, 0}, {175, 100}}});
    cc->object->output = blockArray({{{{170, 0}, {170, 100}}}});
    for (Ymso_Intersect* in : {b, c}) in->cutline_type = YMSO_CUTLINE_DEFAULT;
    b->cutline_side = YMSO_CUTLINE_SIDE_LEFT;
    b->stitchtype = YMOS_STITCH_CUTLINE;
    b->feathertype = YMOS_FEATHER_CUTLINE_NO_DISTANCE;
    b->feather_distance = 5.0;
    b->smoothtype = YMOS_SMOOTH_5X5;
    b->smooth_distance = 3.0;
    c->cutline_side = YMSO_CUTLINE_SIDE_RIGHT;
    c->stitchtype = YMOS_STITCH_FEATHER;
    c->feathertype = YMOS_FEATHER_CUTLINE_DISTANCE;
    c->feather_distance = 12.5;

    Ymso_Output* out = ymso_OutputCreate(nullptr);
    out->filename = ystr_Duplicate(u"tile.tif");
    out->mapInfo = yprj_MapInfoCopy(p->mapInfo, 0, nullptr);
    out->region = sctest::cut::area({rect(0, 0, 260, 100)}, u"tile").release();
    add(p->outputs, out);
  }
  Ymso_Intersect* intersect(int32_t i) { return at<Ymso_Intersect>(p->intersects, i); }
};

std::unique_ptr<sc::pjob::Request> requestOf(const Ymso_MosaicInfo* p, std::string* why) {
  Yerr_ErrorReport* err = nullptr;
  auto r = sc::pjob::requestFromProject(p, &err);
  *why = message(err);
  yerr_DeleteErrorReport(err);
  return r;
}

TEST(ProjectRequest, EntriesFollowTheProject) {
  Row row;
  ASSERT_EQ(ydlm_CountList(row.p->intersects), 2);
  std::string why;
  auto request = requestOf(row.p.get(), &why);
  ASSERT_TRUE(request) << why;
  const Ymos_MosaicInfoX* r = request->get();
  EXPECT_EQ(r->nbands, 3);
  EXPECT_EQ(r->outputType, YGDA_U8);
  EXPECT_EQ(utf8(r->units), "meters");
  ASSERT_TRUE(r->mapInfo);
  EXPECT_NE(r->mapInfo, row.p->mapInfo);

  ASSERT_EQ(r->nimages, 3);
  const char* const files[] = {"A.tif", "B.tif", "C.tif"};
  const int32_t overlaps[] = {0, 1, 1};
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const Ymos_MosaicImageX* x = r->images[k];
    const Ymso_Image* im = at<Ymso_Image>(row.p->images, k);
    EXPECT_EQ(utf8(x->imagename), files[k]);
    // Copies of the active area and the overlap region, the footprint named
    // after its image as the engine's own are.
    ASSERT_TRUE(x->footprint && x->overlapRegion);
    EXPECT_NE(x->footprint, im->activeRegion);
    EXPECT_EQ(names(x->footprint->names), Names{files[k]});
    EXPECT_EQ(x->overlapRegion->npolygons, im->overlapRegion->npolygons);
    EXPECT_EQ(x->noverlaps, overlaps[k]);
    EXPECT_EQ(x->use, 0);
  }
  ASSERT_TRUE(r->images[0]->activeArea);
  EXPECT_EQ(r->images[0]->activeArea->count, 1);
  EXPECT_FALSE(r->images[1]->activeArea);

  const Ymos_OverlapInfo& b = r->images[1]->overlaps[0];
  EXPECT_EQ(b.polygonIndex, row.intersect(0)->polygonIndex);
  EXPECT_EQ(b.stitchtype, YMOS_STITCH_CUTLINE);
  EXPECT_EQ(b.feathertype, YMOS_FEATHER_CUTLINE_NO_DISTANCE);
  EXPECT_EQ(b.feather_distance, 5.0);
  EXPECT_EQ(b.smoothtype, YMOS_SMOOTH_5X5);
  EXPECT_EQ(b.smooth_distance, 3.0);
  ASSERT_TRUE(b.cutline);
  ASSERT_EQ(b.cutline->npoints, 2);
  EXPECT_EQ(b.cutline->points[0].x, 90.0);
  EXPECT_EQ(b.cutline->points[0].y, 100.0);
  EXPECT_EQ(b.cutline->points[1].y, 0.0);
  EXPECT_EQ(b.cutline->polygonIndex, b.polygonIndex);

  const Ymos_OverlapInfo& c = r->images[2]->overlaps[0];
  EXPECT_EQ(c.polygonIndex, row.intersect(1)->polygonIndex);
  EXPECT_EQ(c.stitchtype, YMOS_STITCH_FEATHER);
  EXPECT_EQ(c.feathertype, YMOS_FEATHER_CUTLINE_DISTANCE);
  EXPECT_EQ(c.feather_distance, 12.5);
  ASSERT_TRUE(c.cutline);
  // The cutline's current geometry (its output state), not the native one.
  EXPECT_EQ(c.cutline->points[0].x, 170.0);

  ASSERT_EQ(r->noutputs, 1);
  EXPECT_EQ(utf8(r->outputs[0]->filename), "tile.tif");
  ASSERT_TRUE(r->outputs[0]->mapInfo && r->outputs[0]->area);
  EXPECT_EQ(r->outputs[0]->area->npolygons, 1);
  EXPECT_FALSE(r->outputs[0]->rotation);
}

// The first name list names the images on the cutline's left: the image's
// own name for side 1, the earlier images' for side 2; a side not known is
// taken from the geometry (B lies left of its line, C right of its own).
TEST(ProjectRequest, CutlineNamesFollowTheSide) {
  struct Case {
    int32_t intersect, side;
    Names left, right;
  };
  const Case cases[] = {
      {0, YMSO_CUTLINE_SIDE_LEFT, {"B.tif"}, {"A.tif"}},
      {0, YMSO_CUTLINE_SIDE_RIGHT, {"A.tif"}, {"B.tif"}},
      {0, YMSO_CUTLINE_SIDE_UNKNOWN, {"B.tif"}, {"A.tif"}},
      {1, YMSO_CUTLINE_SIDE_RIGHT, {"A.tif", "B.tif"}, {"C.tif"}},
      {1, YMSO_CUTLINE_SIDE_LEFT, {"C.tif"}, {"A.tif", "B.tif"}},
      {1, YMSO_CUTLINE_SIDE_UNKNOWN, {"A.tif", "B.tif"}, {"C.tif"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "intersect " << k.intersect << " side " << k.side);
    Row row;
    row.intersect(k.intersect)->cutline_side = k.side;
    std::string why;
    auto request = requestOf(row.p.get(), &why);
    ASSERT_TRUE(request) << why;
    const Ymos_Polyline* line = request->get()->images[k.intersect + 1]->overlaps[0].cutline;
    ASSERT_TRUE(line);
    EXPECT_EQ(names(line->leftNames), k.left);
    EXPECT_EQ(names(line->rightNames), k.right);
    // The project is left as it was.
    EXPECT_EQ(row.intersect(k.intersect)->cutline_side, k.side);
  }
}

// An intersect without a usable cutline gives an entry without one.
TEST(ProjectRequest, IntersectsWithoutCutlineGiveEntriesWithout) {
  const std::pair<const char*, std::function<void(Row&)>> cases[] = {
      {"cutline type none", [](Row& r) { r.intersect(0)->cutline_type = YMSO_CUTLINE_NONE; }},
      {"no cutline index", [](Row& r) { r.intersect(0)->cutline_index = -1; }},
      {"index past the list", [](Row& r) { r.intersect(0)->cutline_index = 7; }},
      {"a one-point line",
       [](Row& r) {
         Ymso_Cutline* c = at<Ymso_Cutline>(r.p->cutlines, 0);
         ymos_CoordinateBlockArrayDelete(c->object->native, nullptr);
         c->object->native = blockArray({{{{90, 50}}}});
       }},
      {"no geometry",
       [](Row& r) {
         Ymso_Cutline* c = at<Ymso_Cutline>(r.p->cutlines, 0);
         ymos_CoordinateBlockArrayDelete(c->object->native, nullptr);
         c->object->native = nullptr;
       }},
  };
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    Row row;
    change(row);
    std::string why;
    auto request = requestOf(row.p.get(), &why);
    ASSERT_TRUE(request) << why;
    const Ymos_OverlapInfo& o = request->get()->images[1]->overlaps[0];
    EXPECT_FALSE(o.cutline);
    EXPECT_EQ(o.stitchtype, YMOS_STITCH_CUTLINE);
    EXPECT_TRUE(request->get()->images[2]->overlaps[0].cutline);
  }
}

TEST(ProjectRequest, ProjectsThatCannotRunAreRefused) {
  const std::pair<std::string, std::function<void(Row&)>> cases[] = {
      {"The project has no image",
       [](Row& r) {
         for (int32_t k = ydlm_CountList(r.p->images) - 1; k >= 0; --k) {
           ymso_ImageDelete(at<Ymso_Image>(r.p->images, k), nullptr);
           ydlm_Delete(r.p->images, k, nullptr);
         }
       }},
      {"The project has no output",
       [](Row& r) {
         ymso_OutputDelete(at<Ymso_Output>(r.p->outputs, 0), nullptr);
         ydlm_Delete(r.p->outputs, 0, nullptr);
       }},
      {"The project's band count is not set", [](Row& r) { r.p->nbands = -1; }},
      {"The project's output pixel type is not set", [](Row& r) { r.p->outputType = -1; }},
      {"Output 1 has no file name",
       [](Row& r) {
         Ymso_Output* o = at<Ymso_Output>(r.p->outputs, 0);
         ymsc_HeapFree(o->filename);
         o->filename = nullptr;
       }},
      {"Output 1 has no map information",
       [](Row& r) {
         Ymso_Output* o = at<Ymso_Output>(r.p->outputs, 0);
         yprj_MapInfoFree(o->mapInfo);
         o->mapInfo = nullptr;
       }},
      {"Intersect 2 names no image of the project", [](Row& r) { r.intersect(1)->imageIndex = 3; }},
      {"Intersect 1 names no polygon of the overlap region of image 2",
       [](Row& r) { r.intersect(0)->polygonIndex = 9; }},
      // Without the overlap's own geometry the side cannot be worked out.
      {"The side of the cutline of intersect 1 is not known",
       [](Row& r) {
         Ymso_Intersect* in = r.intersect(0);
         in->cutline_side = YMSO_CUTLINE_SIDE_UNKNOWN;
         ymos_CoordinateBlockArrayDelete(in->object->native, nullptr);
         in->object->native = nullptr;
       }},
  };
  for (const auto& [message, change] : cases) {
    SCOPED_TRACE(message);
    Row row;
    change(row);
    std::string why;
    EXPECT_FALSE(requestOf(row.p.get(), &why));
    EXPECT_EQ(why, message);
  }
  std::string why;
  EXPECT_FALSE(requestOf(nullptr, &why));
  EXPECT_EQ(why, "No project");
}

// Every refused allocation gives no request and a report, never a partial
// request or a leak (the sanitizer build checks what is freed).
TEST(ProjectRequest, AllocationFailuresReport) {
  Row row;
  int reported = 0;
  for (int32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    Yerr_ErrorReport* err = nullptr;
    ymsc_TestFailAfter(n);
    auto request = sc::pjob::requestFromProject(row.p.get(), &err);
    void* probe = ymsc_HeapCalloc(1, 1);
    ymsc_TestFailAfter(0);
    if (!request) {
      ++reported;
      // The heap's refusal, or the polyline's own words for it under the
      // cutline it was making.
      const std::string m = message(err);
      EXPECT_TRUE(m == "Out of memory" ||
                  (m.rfind("Cannot make the cutline of intersect ", 0) == 0 && err->cause))
          << chain(err);
    }
    yerr_DeleteErrorReport(err);
    if (!probe) break;
    ymsc_HeapFree(probe);
  }
  EXPECT_GT(reported, 10);
}

// What the engine leaves in a request is freed with it: the first input's
// overlap region that is its footprint, and the new input array of a run
// that dropped an input.
TEST(ProjectRequest, ReleasesWhatTheEngineLeft) {
  Row row;
  std::string why;
  auto request = requestOf(row.p.get(), &why);
  ASSERT_TRUE(request) << why;
  Ymos_MosaicInfoX* r = request->get();
  Ymos_MosaicImageX* first = r->images[0];
  ymos_RegionFree(first->overlapRegion);
  first->overlapRegion = first->footprint;
  auto** kept = static_cast<Ymos_MosaicImageX**>(ymsc_HeapCalloc(2, sizeof(Ymos_MosaicImageX*)));
  ASSERT_TRUE(kept);
  kept[0] = r->images[0];
  kept[1] = r->images[2];
  r->images = kept;
  r->nimages = 2;
  request->ran(true);
}

}  // namespace
}  // namespace sctest::pjob
