// Point-list clean-up: loops and repeated points (cleanUp), and thinning of
// nearly collinear points (removeRedundantPoints).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry_fixtures.hpp"
#include "region_internal.hpp"

using namespace sctest::geomtest;

namespace {

// The block comes from the library's heap because the functions under test hand back either this
// array or another one in its place. After the call the callers here free only what is returned,
// so the pointer passed in must not be used or freed separately.
Ymos_Point* heapPoints(const Pts& pts) {
  auto* p = static_cast<Ymos_Point*>(ymsc_HeapCalloc(pts.size(), sizeof(Ymos_Point)));
  std::copy(pts.begin(), pts.end(), p);
  return p;
}

// n carries the input count in and the output count out, so the result is sized from n after the
// call, and copied before the block is freed.
Pts runCleanUp(const Pts& in) {
  int32_t n = static_cast<int32_t>(in.size());
  Ymos_Point* out = cleanUp(heapPoints(in), &n);
  Pts result(out, out + n);
  ymsc_HeapFree(out);
  return result;
}

Pts runThinning(const Pts& in, double minChord, double maxOffset) {
  int32_t n = static_cast<int32_t>(in.size());
  Ymos_Point* out = removeRedundantPoints(heapPoints(in), &n, minChord, maxOffset);
  Pts result(out, out + n);
  ymsc_HeapFree(out);
  return result;
}

// Streams print six significant digits by default, so 1 + 2e-7 shows as 1. Comparing through this
// text checks the number and order of points, but coordinates only to that precision.
std::string show(const Pts& pts) {
  std::ostringstream s;
  for (const Ymos_Point& p : pts) s << "(" << p.x << "," << p.y << ")";
  return s.str();
}

struct Case {
  const char* what;
  Pts in;
  Pts out;
};

}  // namespace

TEST(CleanUp, CutsLoopsAndDropsRepeatedPoints) {
  HeapBalance balance;
  // In the figure eight, (0,0)-(2,2) meets (2,0)-(0,2) at (1,1), which replaces the two points
  // between. In the open line, (0,0)-(4,0) meets (2,2)-(2,-2) at (2,0), so (4,0), (4,2) and (2,2)
  // go.
  const Case cases[] = {
      {"figure eight: one loop cut at the crossing",
       {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}},
       {{0, 0}, {1, 1}, {0, 2}, {0, 0}}},
      {"three points come back unchanged", {{0, 0}, {1, 1}, {0, 0}}, {{0, 0}, {1, 1}, {0, 0}}},
      {"a point within 1e-7 on both axes is dropped",
       {{0, 0}, {1, 0}, {1 + 0.5e-7, 0.5e-7}, {1, 1}, {0, 0}},
       {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
      {"a point 2e-7 away on one axis stays",
       {{0, 0}, {1, 0}, {1 + 2e-7, 0}, {1, 1}, {0, 0}},
       {{0, 0}, {1, 0}, {1 + 2e-7, 0}, {1, 1}, {0, 0}}},
      {"a closed square stays closed",
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {"an open line with a loop walks through the crossing",
       {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, -2}, {6, -2}},
       {{0, 0}, {2, 0}, {2, -2}, {6, -2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(show(runCleanUp(c.in)), show(c.out)) << c.what;

  int32_t n = 0;
  EXPECT_EQ(cleanUp(nullptr, &n), nullptr);
}

TEST(CleanUp, KeepsTheListWhenItCannotAllocate) {
  HeapBalance balance;
  Ymos_Point* in = heapPoints({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}});
  int32_t n = 5;
  // Armed only after heapPoints has its block, so the refusal falls inside cleanUp, and reset
  // before anything else allocates.
  ymsc_TestFailAfter(1);
  Ymos_Point* out = cleanUp(in, &n);
  ymsc_TestFailAfter(0);
  // When memory is refused, the caller gets its own array back with the count untouched, and still
  // has to free it once.
  EXPECT_EQ(out, in);
  EXPECT_EQ(n, 5);
  ymsc_HeapFree(out);
}

TEST(Thinning, RemovesPointsOnTheChordOnly) {
  HeapBalance balance;
  // Thresholds for the whole table are minChord 1 and maxOffset 0.1. A middle point at (3,0) has
  // no offset from the line through (0,0) and (2,0) but projects past its end, so it stays. The
  // chord (0,0)-(0.5,0) is shorter than 1, so (5,5) and (0.5,0) both go. An unpaired (3.5,0.5) is
  // about 0.71 from (3,0) and goes too.
  const Case cases[] = {
      {"middle of three collinear points", {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {2, 0}}},
      {"a point projecting beyond the chord's end stays",
       {{0, 0}, {3, 0}, {2, 0}},
       {{0, 0}, {3, 0}, {2, 0}}},
      {"a point before the chord's start stays",
       {{0, 0}, {-1, 0}, {2, 0}},
       {{0, 0}, {-1, 0}, {2, 0}}},
      {"within maxOffset of the chord", {{0, 0}, {1, 0.05}, {2, 0}}, {{0, 0}, {2, 0}}},
      {"beyond maxOffset", {{0, 0}, {1, 0.2}, {2, 0}}, {{0, 0}, {1, 0.2}, {2, 0}}},
      {"a short chord drops both points of the pair",
       {{0, 0}, {5, 5}, {0.5, 0}, {3, 3}},
       {{0, 0}, {3, 3}}},
      {"repeated passes until nothing changes",
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 2}},
       {{0, 0}, {4, 0}, {4, 2}}},
      {"an unpaired last point within minChord of its anchor goes",
       {{0, 0}, {1, 1}, {3, 0}, {3.5, 0.5}},
       {{0, 0}, {1, 1}, {3, 0}}},
      {"a closed square with points on its sides keeps its corners and closing point",
       {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}},
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(show(runThinning(c.in, 1.0, 0.1)), show(c.out)) << c.what;
}

TEST(Thinning, ReturnsTheSameArrayWhenNothingGoes) {
  HeapBalance balance;
  // Each inner point of this zigzag lies 1 away from the chord between its neighbours, far over
  // the 1e-7 limit.
  Ymos_Point* in = heapPoints({{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}});
  int32_t n = 5;
  EXPECT_EQ(removeRedundantPoints(in, &n, 1e-7, 1e-7), in);
  EXPECT_EQ(n, 5);
  Ymos_Point* two = heapPoints({{0, 0}, {1, 0}});
  n = 2;
  EXPECT_EQ(removeRedundantPoints(two, &n, 1e-7, 1e-7), two);
  ymsc_HeapFree(in);
  ymsc_HeapFree(two);
}

namespace {

// With indexed false every later segment is tried, which gives the reference result; true selects
// the search being compared with it.
Pts runCleanUpWith(const Pts& in, bool indexed) {
  int32_t n = static_cast<int32_t>(in.size());
  Ymos_Point* out = cleanUpWith(heapPoints(in), &n, indexed);
  Pts result(out, out + n);
  ymsc_HeapFree(out);
  return result;
}

// A long list finds the segments that can cut a step in a grid: the list it
// gives is the list the walk over every later segment gives, bit for bit,
// for lines that loop through themselves many times, fold back along
// themselves, close on their first point, sit on a grid (crossings at
// vertices, collinear runs) or hold one segment far longer than the others.
TEST(CleanUp, LongListsGiveWhatEverySegmentTriedGives) {
  std::vector<std::pair<std::string, Pts>> cases;
  Pts wave, loops, fold, closed, grid, longOne;
  // x rises at every step, so this line never crosses itself and has no loop to cut.
  for (int32_t i = 0; i < 1000; ++i) {
    const double x = -20.0 + 1064.0 * i / 999.0;
    wave.push_back({x, 512.0 + 120.0 * std::sin(x / 97.0)});
  }
  // A turn takes about 21 points and moves on by about 1, against a radius of 3, so neighbouring
  // turns cross.
  for (int32_t i = 0; i < 600; ++i)
    loops.push_back({i * 0.05 + 3.0 * std::cos(i * 0.3), 3.0 * std::sin(i * 0.3)});
  for (int32_t i = 0; i < 200; ++i) fold.push_back({i * 0.5, 0.0});
  // The way back starts on (99.5, 0), the last point of the way out, so the fold also holds a
  // repeated point.
  for (int32_t i = 0; i < 200; ++i) fold.push_back({99.5 - i * 0.5, 0.25 * std::sin(i * 0.7)});
  for (int32_t i = 0; i < 300; ++i)
    closed.push_back({40.0 * std::cos(i * 2.0 * M_PI / 299.0) + std::sin(i * 1.3),
                      40.0 * std::sin(i * 2.0 * M_PI / 299.0)});
  // The sin(i * 1.3) term shifts the last point off the first, so the ring is closed by copying.
  closed.back() = closed.front();
  uint32_t seed = 7;
  // Unsigned arithmetic wraps by definition and the seed is fixed, so each run builds the same
  // grid. The shift drops the low bits, which repeat quickly in this kind of generator.
  auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int32_t i = 0; i < 400; ++i)
    grid.push_back({static_cast<double>(next() % 20), static_cast<double>(next() % 20)});
  for (int32_t i = 0; i < 300; ++i)
    longOne.push_back({std::cos(i * 0.9) * 5, std::sin(i * 1.1) * 5});
  // The other points lie within 5 of the origin on each axis, so both segments meeting here are
  // about 10000 long.
  longOne[150] = {1e4, -3.0};
  cases = {{"wave", wave},     {"loops", loops}, {"fold", fold},
           {"closed", closed}, {"grid", grid},   {"one long segment", longOne}};
  for (const auto& [name, pts] : cases) {
    SCOPED_TRACE(name);
    const Pts plain = runCleanUpWith(pts, false), indexed = runCleanUpWith(pts, true);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the plain one's
    // size.
    ASSERT_EQ(indexed.size(), plain.size());
    for (size_t k = 0; k < plain.size(); ++k) {
      // Comparing bytes catches a difference in the last bit, and 0.0 against -0.0, which == would
      // accept.
      EXPECT_EQ(std::memcmp(&indexed[k], &plain[k], sizeof(Ymos_Point)), 0) << "point " << k;
    }
    // cleanUp takes no flag; here only its point count is held against the plain walk.
    EXPECT_EQ(runCleanUp(pts).size(), plain.size());
  }
}

}  // namespace
