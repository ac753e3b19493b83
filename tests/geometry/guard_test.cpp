// Geometry entry points under an exhausted heap: the language's own
// allocations are made to fail one at a time (sctest::FailingNew); every call
// either gives the result it gives with memory enough, or null with the
// out-of-memory report, and never throws or leaks.
#include <gtest/gtest.h>

#include <string>

#include "overlay_fixtures.hpp"
#include "sc_fail_new.hpp"
#include "ymos_buffer.h"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymos_polyline.h"

namespace {

using sctest::failEachAllocation;
using sctest::ovt::rect;
using sctest::ovt::rectRegion;
using sctest::ovt::Region;
using sctest::ovt::regionOf;
using sctest::ovt::Report;
using sctest::ovt::totalArea;

// An outcome under the failure: the reference result, or null with an error
// report of the entry point (a band or a ring left out of a result, or a null
// without a report, is neither).  The out-of-memory report itself is in the
// chain unless a step the entry point calls drops failed parts by its rule
// (the blocks that ymos_CoordinateBlocksToRegion cannot convert).
void expectResultOrFailure(bool failed, const Ymos_Region* r, const Yerr_ErrorReport* err,
                           const char* origin, double area, bool outOfMemoryInChain) {
  if (r) {
    EXPECT_NEAR(totalArea(r), area, 1e-9);
    EXPECT_EQ(sctest::ovt::checkRegion(r), "");
    return;
  }
  EXPECT_TRUE(failed);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->errorClass, YERR_CLASS_ERROR);
  const std::string chain = sctest::chain(err);
  EXPECT_EQ(chain.rfind(std::string(origin) + ": ", 0), 0u) << chain;
  if (outOfMemoryInChain) {
    EXPECT_NE(chain.find("Out of memory"), std::string::npos) << chain;
  }
}

TEST(GuardGeometry, ShrinkingAPolylineArrayWithoutMemoryKeepsIt) {
  Ymos_PolylinePtr* lines = ymos_PolylinePtrCreate(3, nullptr, nullptr);
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->count, 3);
  for (int32_t i = 0; i < 3; ++i) {
    Ymos_Polyline& l = lines->data[i];
    l.points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(2, sizeof(Ymos_Point)));
    ASSERT_NE(l.points, nullptr);
    l.npoints = 2;
    l.points[1] = {static_cast<double>(i), 1.0};
  }
  Yerr_ErrorReport* err = nullptr;
  Ymos_PolylinePtr* r = nullptr;
  {
    // The list of the records that shrinking drops is the one allocation.
    sctest::FailingNew failing(1);
    EXPECT_NO_THROW(r = ymos_PolylinePtrCreate(1, lines, &err));
    EXPECT_TRUE(failing.fired());
  }
  Report report(err);
  EXPECT_EQ(r, lines);
  EXPECT_EQ(sctest::chain(err), "ymos_PolylinePtrCreate: Out of memory");
  ASSERT_EQ(lines->count, 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(lines->data[i].points[1].x, i);

  EXPECT_EQ(ymos_PolylinePtrCreate(1, lines, &err), lines);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(lines->count, 1);
  ymos_PolylinePtrFree(lines);
}

TEST(GuardGeometry, OverlayBufferAndGrowthReportAnExhaustedHeap) {
  Region a(rectRegion(0, 0, 10, 10, {"A"}));
  Region b(rectRegion(5, 5, 15, 15, {"B"}));
  Region holed(regionOf({rect(0, 0, 10, 10), rect(3, 3, 7, 7)}, {"A"}));
  ASSERT_TRUE(a && b && holed);
  Ymos_Region* r = nullptr;
  Yerr_ErrorReport* err = nullptr;
  auto judge = [&](const char* origin, double area, bool outOfMemoryInChain = true) {
    return [&r, &err, origin, area, outOfMemoryInChain](bool failed) {
      Region owned(r);
      Report report(err);
      expectResultOrFailure(failed, r, err, origin, area, outOfMemoryInChain);
    };
  };
  {
    SCOPED_TRACE("ymos_PolyIntersect");
    // Before, a failure here was a null without a report: no overlap.
    failEachAllocation([&] { r = ymos_PolyIntersect(a.get(), b.get(), 0.0, &err); },
                       judge("ymos_PolyIntersect", 25.0));
  }
  {
    SCOPED_TRACE("ymos_LineBuffer");
    // Before, a failure inside the merge of a segment's band left the band
    // out of the buffer.
    Ymos_Point pts[] = {{0, 0}, {10, 0}, {10, 10}, {20, 10}};
    Ymos_Polyline line{};
    line.npoints = 4;
    line.points = pts;
    Region whole(ymos_LineBuffer(&line, 1.0, 0.0, nullptr));
    ASSERT_TRUE(whole);
    failEachAllocation([&] { r = ymos_LineBuffer(&line, 1.0, 0.0, &err); },
                       judge("ymos_LineBuffer", totalArea(whole.get())));
  }
  {
    SCOPED_TRACE("ymos_ExtendRegion");
    // Before, a failure while the rings moved gave a region grown in part.
    failEachAllocation([&] { r = ymos_ExtendRegion(holed.get(), 1.0, &err); },
                       judge("ymos_ExtendRegion", 140.0, false));
  }
}

}  // namespace
