// Editing cutlines: the clip of a drawn line to its overlap polygon (tables
// of hand-worked cases), the crossing order, the splice into an earlier
// cutline, the measure of a line, and records that carry no geometry.
#include <gtest/gtest.h>

#include "cutline_fixtures.hpp"

namespace sctest::cut {
namespace {

using namespace sc::mso::cut;

TEST(CutlineEdit, ComparePointsByRadius) {
  const Ymos_Point a{3, 4}, b{-4, 3}, c{0, 6}, d{0, 0};
  EXPECT_EQ(comparePointsByRadius(&a, &b), 0) << "equal radii";
  EXPECT_EQ(comparePointsByRadius(&a, &c), -1);
  EXPECT_EQ(comparePointsByRadius(&c, &a), 1);
  EXPECT_EQ(comparePointsByRadius(&d, &a), -1);
}

// An overlap polygon [0,10] x [0,10] held by an intersect, and a cutline of
// one line.
struct Overlap {
  sc::own::Region region = area({rect(0, 0, 10, 10)}, u"overlap");
  sc::own::Intersect intersect{ymso_IntersectCreate(nullptr)};
  Overlap() { intersect->object->native = blockArray({{rect(0, 0, 10, 10)}}); }
  const Ymos_Polygon& polygon() const { return region->polygons[0]; }
};

sc::own::Cutline cutlineOf(const Points& line) {
  sc::own::Cutline c(ymso_CutlineCreate(nullptr));
  c->object->native = blockArray({{line}});
  return c;
}

TEST(CutlineEdit, ClipToTheOverlapPolygon) {
  struct Case {
    const char* what;
    Points line, expected;
  };
  const Case cases[] = {
      {"inside: interior vertices doubled",
       {{2, 2}, {5, 5}, {8, 2}},
       {{2, 2}, {5, 5}, {5, 5}, {8, 2}}},
      {"crossing twice", {{-5, 5}, {15, 5}}, {{0, 5}, {10, 5}}},
      {"crossings sorted from the segment's start", {{15, 5}, {-5, 5}}, {{10, 5}, {0, 5}}},
      {"in and out", {{-5, 5}, {5, 5}, {5, 15}}, {{0, 5}, {5, 5}, {5, 5}, {5, 10}}},
      {"through a ring vertex: once per ring segment",
       {{-5, -5}, {5, 5}},
       {{0, 0}, {0, 0}, {5, 5}}},
      {"wholly outside: unchanged", {{20, 0}, {30, 0}}, {{20, 0}, {30, 0}}},
      {"a single point: unchanged", {{5, 5}}, {{5, 5}}},
  };
  for (const Case& c : cases) {
    Overlap o;
    sc::own::Cutline cut = cutlineOf(c.line);
    Yerr_ErrorReport* err = nullptr;
    ymso_ClipAndMergeCutline(cut.get(), nullptr, o.intersect.get(), o.polygon(), &err);
    EXPECT_EQ(err, nullptr) << c.what;
    yerr_DeleteErrorReport(err);
    EXPECT_EQ(str(blockPoints(firstBlock(cut->object))), str(c.expected)) << c.what;
  }
}

// The splice weighs each line on either side of the join and keeps its
// heavier side.  A line crossed near its end keeps the long part before the
// crossing: the part after it weighs only the piece beyond the crossing.
TEST(CutlineEdit, SpliceKeepsTheLongerParts) {
  struct Case {
    const char* what;
    Points previous, clipped, expected;
  };
  const Case cases[] = {
      {"crossed near the previous line's end",
       {{0, 0}, {10, 0}},
       {{9, -5}, {9, 5}},
       {{0, 0}, {9, 0}, {9, 5}}},
      {"crossed near its start, the clipped line's head heavier",
       {{0, 0}, {10, 0}},
       {{1, -8}, {1, 2}},
       {{1, -8}, {1, 0}, {10, 0}}},
      {"crossed near its start, equal sides: both tails",
       {{0, 0}, {10, 0}},
       {{1, -5}, {1, 5}},
       {{10, 0}, {1, 0}, {1, 5}}},
      {"crossed in the middle of a longer line",
       {{0, 0}, {4, 0}, {10, 0}, {12, 0}},
       {{11, 3}, {11, -1}},
       {{0, 0}, {4, 0}, {10, 0}, {11, 0}, {11, 3}}},
      {"no crossing: the nearest vertices",
       {{0, 0}, {10, 0}},
       {{12, 1}, {20, 5}},
       {{0, 0}, {10, 0}, {20, 5}}},
      {"no crossing: the first of equally near pairs",
       {{0, 0}, {10, 0}},
       {{10, 2}, {0, 2}},
       {{10, 2}, {0, 2}, {10, 0}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(str(mergeCutlines(c.previous, c.clipped)), str(c.expected)) << c.what;
}

// Through the records: the clipped line is spliced into the previous
// cutline and replaces the cutline's first block; the previous cutline
// stays as it was.
TEST(CutlineEdit, ClipAndMergeSplicesIntoThePreviousCutline) {
  Overlap o;
  sc::own::Cutline previous = cutlineOf({{1, 1}, {9, 1}});
  sc::own::Cutline drawn = cutlineOf({{8.5, -5}, {8.5, 15}});
  Yerr_ErrorReport* err = nullptr;
  ymso_ClipAndMergeCutline(drawn.get(), previous.get(), o.intersect.get(), o.polygon(), &err);
  EXPECT_EQ(err, nullptr) << chain(err);
  // Clipped to (8.5,0)-(8.5,10), it crosses the previous line at (8.5,1):
  // that line keeps its head, the clipped one its longer tail.
  EXPECT_EQ(str(blockPoints(firstBlock(drawn->object))), str({{1, 1}, {8.5, 1}, {8.5, 10}}));
  EXPECT_EQ(str(blockPoints(firstBlock(previous->object))), str({{1, 1}, {9, 1}}));

  // The best state is the one edited: a clipped state in place of native.
  sc::own::Cutline staged = cutlineOf({{20, 20}, {30, 30}});
  staged->object->clipped = blockArray({{{{-5, 5}, {15, 5}}}});
  ymso_ClipAndMergeCutline(staged.get(), nullptr, o.intersect.get(), o.polygon(), nullptr);
  EXPECT_EQ(str(blockPoints(staged->object->clipped->blocks[0])), str({{0, 5}, {10, 5}}));
  EXPECT_EQ(str(blockPoints(staged->object->native->blocks[0])), str({{20, 20}, {30, 30}}));
}

TEST(CutlineEdit, MeasureTheLineInsideTheOverlap) {
  Overlap o;
  struct Case {
    const char* what;
    Points line;
    double length;
  };
  const Case cases[] = {
      {"crossing twice", {{-5, 5}, {15, 5}}, 10.0},
      {"in and out", {{-5, 5}, {5, 5}, {5, 15}}, 10.0},
      {"wholly outside: the whole line", {{20, 0}, {30, 0}, {30, 5}}, 15.0},
  };
  for (const Case& c : cases) {
    sc::own::Block b(lineBlock(c.line));
    Yerr_ErrorReport* err = nullptr;
    EXPECT_DOUBLE_EQ(ymso_CutlineMeasure(b.get(), o.intersect.get(), o.polygon(), &err), c.length)
        << c.what;
    EXPECT_EQ(err, nullptr) << c.what;
    yerr_DeleteErrorReport(err);
  }
  // No line has no length: -1.0 and the report, never a value that reads
  // as a length.
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymso_CutlineMeasure(nullptr, o.intersect.get(), o.polygon(), &err), -1.0);
  EXPECT_EQ(message(err), "Error getting arc length!");
  EXPECT_EQ(err ? utf8(err->origin) : "", "ymso_CutlineMeasure");
  EXPECT_NE(err ? err->cause : nullptr, nullptr);
  yerr_DeleteErrorReport(err);
}

// A cutline or an intersect without geometry (a cutline node without its
// object, an empty object from the caller) leaves everything as it was.
TEST(CutlineEdit, RecordsWithoutGeometryAreLeftAlone) {
  Overlap o;
  sc::own::Intersect bare(ymso_IntersectCreate(nullptr));
  sc::own::Cutline empty(ymso_CutlineCreate(nullptr));
  sc::own::Cutline line = cutlineOf({{-5, 5}, {15, 5}});
  sc::own::Cutline noObject = cutlineOf({{-5, 5}, {15, 5}});
  ymso_ObjectDelete(noObject->object, nullptr);
  noObject->object = nullptr;
  sc::own::Cutline noBlock = cutlineOf({{-5, 5}, {15, 5}});
  yfga_CoordBlockDelete(noBlock->object->native->blocks[0], nullptr);
  noBlock->object->native->blocks[0] = nullptr;

  Yerr_ErrorReport* err = nullptr;
  ymso_ClipAndMergeCutline(empty.get(), nullptr, o.intersect.get(), o.polygon(), &err);
  ymso_ClipAndMergeCutline(noObject.get(), line.get(), o.intersect.get(), o.polygon(), &err);
  ymso_ClipAndMergeCutline(noBlock.get(), nullptr, o.intersect.get(), o.polygon(), &err);
  ymso_ClipAndMergeCutline(line.get(), nullptr, bare.get(), o.polygon(), &err);
  ymso_ClipAndMergeCutline(line.get(), nullptr, nullptr, o.polygon(), &err);
  ymso_ClipAndMergeCutline(nullptr, line.get(), o.intersect.get(), o.polygon(), &err);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(empty->object->native, nullptr);
  EXPECT_EQ(noBlock->object->native->blocks[0], nullptr);
  EXPECT_EQ(str(blockPoints(firstBlock(line->object))), str({{-5, 5}, {15, 5}}));

  // A previous cutline whose first block is a single point cannot take the
  // splice: nothing changes.
  sc::own::Cutline point = cutlineOf({{5, 5}});
  ymso_ClipAndMergeCutline(line.get(), point.get(), o.intersect.get(), o.polygon(), &err);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(str(blockPoints(firstBlock(line->object))), str({{-5, 5}, {15, 5}}));

  // A previous cutline without geometry is no previous cutline.
  ymso_ClipAndMergeCutline(line.get(), empty.get(), o.intersect.get(), o.polygon(), &err);
  EXPECT_EQ(str(blockPoints(firstBlock(line->object))), str({{0, 5}, {10, 5}}));
}

// Under every single allocation failure the edit either completes or
// reports, and a report leaves the cutline's block as it was.
TEST(CutlineEdit, AllocationFailuresReportAndKeepTheBlock) {
  Overlap o;
  sc::own::Cutline previous = cutlineOf({{1, 1}, {9, 1}});
  const std::string whole = str({{1, 1}, {8.5, 1}, {8.5, 10}});
  int reported = 0;
  for (int32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    sc::own::Cutline drawn = cutlineOf({{8.5, -5}, {8.5, 15}});
    sc::own::Block b(lineBlock({{0, 0}, {1, 1}}));
    Yerr_ErrorReport* err = nullptr;
    ymsc_TestFailAfter(n);
    ymso_ClipAndMergeCutline(drawn.get(), previous.get(), o.intersect.get(), o.polygon(), &err);
    const double length = ymso_CutlineMeasure(b.get(), o.intersect.get(), o.polygon(), nullptr);
    void* probe = ymsc_HeapCalloc(1, 1);
    ymsc_TestFailAfter(0);
    const std::string got = str(blockPoints(firstBlock(drawn->object)));
    if (err) {
      ++reported;
      EXPECT_EQ(got, str({{8.5, -5}, {8.5, 15}}));
      EXPECT_TRUE(message(err) == "Error merging cutlines!" || message(err) == "Out of memory")
          << message(err);
    } else {
      EXPECT_EQ(got, whole);
    }
    EXPECT_TRUE(length == -1.0 || std::fabs(length - std::sqrt(2.0)) < 1e-12) << length;
    yerr_DeleteErrorReport(err);
    if (!probe) break;
    ymsc_HeapFree(probe);
  }
  EXPECT_GT(reported, 0);
}

}  // namespace
}  // namespace sctest::cut
