// The union of footprints whose shared edges are collinear only to within a
// few units in the last place: tiles cut on one grid whose origins differ in
// the last bit.  Each case must still give the three pieces the overlap
// derivation reads (b only, a only, both), whichever region comes first.
#include <string>

#include <gtest/gtest.h>

#include <ostream>

#include "overlay_fixtures.hpp"
#include "ymos_overlay.h"

using namespace sctest::ovt;

namespace {

// a = [0, 180] x [0, 100], b = [160, 260] x [offset, 100 + offset], both moved
// to origin; vertical turns both by a quarter (x and y exchanged), so that
// the near-collinear edges are the vertical ones.
struct NearCollinearCase {
  const char* name;
  double offset;
  double ox, oy;  // the origin the pair is moved to
  bool vertical;
};
void PrintTo(const NearCollinearCase& c, std::ostream* os) { *os << c.name; }

Ring placed(const NearCollinearCase& c, double x0, double y0, double x1, double y1) {
  if (c.vertical) return rect(c.ox + y0, c.oy + x0, c.ox + y1, c.oy + x1);
  return rect(c.ox + x0, c.oy + y0, c.ox + x1, c.oy + y1);
}

class OverlayNearCollinear : public ::testing::TestWithParam<NearCollinearCase> {};

TEST_P(OverlayNearCollinear, UnionKeepsThePiecesOfEachImageAndTheOverlap) {
  const NearCollinearCase& c = GetParam();
  const Ring ra = placed(c, 0, 0, 180, 100);
  const Ring rb = placed(c, 160, c.offset, 260, 100 + c.offset);
  const double areaA = 180.0 * 100.0, areaB = 100.0 * 100.0, both = 20.0 * 100.0;
  // The offset moves an area by 2e-8 at most; the shoelace areas of map
  // coordinates of millions of metres carry errors of the order of the ulp
  // of their products (2.5e12 at UTM scale), so the slack grows with them.
  const double slack = 1e-6 + 1e-14 * std::fabs(c.ox) * std::fabs(c.oy);
  for (bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "a over b" : "b over a");
    Region a(regionOf({ra}, {"A"}));
    Region b(regionOf({rb}, {"B"}));
    Region u(aFirst ? ymos_PolyUnion(a.get(), b.get(), 0.0, nullptr)
                    : ymos_PolyUnion(b.get(), a.get(), 0.0, nullptr));
    ASSERT_TRUE(u);
    EXPECT_EQ(checkRegion(u.get()), "");
    ASSERT_EQ(u->npolygons, 3);
    double onlyA = 0, onlyB = 0, overlap = 0;
    for (int32_t p = 0; p < u->npolygons; ++p) {
      const std::vector<std::string> n = namesOf(u->polygons[p].names);
      const double area = u->polygons[p].area;
      if (n.size() == 2) {
        EXPECT_TRUE((n == std::vector<std::string>{"B", "A"}) ||
                    (n == std::vector<std::string>{"A", "B"}));
        overlap += area;
      } else if (n == std::vector<std::string>{"A"}) {
        onlyA += area;
      } else if (n == std::vector<std::string>{"B"}) {
        onlyB += area;
      } else {
        ADD_FAILURE() << "polygon " << p << " named " << n.size() << " times";
      }
    }
    EXPECT_NEAR(overlap, both, slack);
    EXPECT_NEAR(onlyA, areaA - both, slack);
    EXPECT_NEAR(onlyB, areaB - both, slack);
  }
}

constexpr double kE = 5e5, kN = 5e6;  // a UTM easting and northing

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayNearCollinear,
    ::testing::Values(NearCollinearCase{"HorizontalExact", 0.0, 0, 0, false},
                      NearCollinearCase{"HorizontalBelow1e9", -1e-9, 0, 0, false},
                      NearCollinearCase{"HorizontalAbove1e9", 1e-9, 0, 0, false},
                      NearCollinearCase{"HorizontalBelow1e12", -1e-12, 0, 0, false},
                      NearCollinearCase{"HorizontalAbove1e12", 1e-12, 0, 0, false},
                      NearCollinearCase{"VerticalExact", 0.0, 0, 0, true},
                      NearCollinearCase{"VerticalBelow1e9", -1e-9, 0, 0, true},
                      NearCollinearCase{"VerticalAbove1e9", 1e-9, 0, 0, true},
                      NearCollinearCase{"VerticalBelow1e12", -1e-12, 0, 0, true},
                      NearCollinearCase{"VerticalAbove1e12", 1e-12, 0, 0, true},
                      NearCollinearCase{"UtmHorizontalExact", 0.0, kE, kN, false},
                      NearCollinearCase{"UtmHorizontalBelow1e9", -1e-9, kE, kN, false},
                      NearCollinearCase{"UtmHorizontalAbove1e9", 1e-9, kE, kN, false},
                      NearCollinearCase{"UtmHorizontalBelow1e12", -1e-12, kE, kN, false},
                      NearCollinearCase{"UtmHorizontalAbove1e12", 1e-12, kE, kN, false},
                      NearCollinearCase{"UtmVerticalExact", 0.0, kE, kN, true},
                      NearCollinearCase{"UtmVerticalBelow1e9", -1e-9, kE, kN, true},
                      NearCollinearCase{"UtmVerticalAbove1e9", 1e-9, kE, kN, true},
                      NearCollinearCase{"UtmVerticalBelow1e12", -1e-12, kE, kN, true},
                      NearCollinearCase{"UtmVerticalAbove1e12", 1e-12, kE, kN, true}),
    [](const ::testing::TestParamInfo<NearCollinearCase>& i) { return std::string(i.param.name); });

}  // namespace
