// The chain operations of the most-nadir line, one by one: reversing with
// its names, attaching a segment that joins two chains, the merge passes,
// and the chains handed out as polylines.
#include <gtest/gtest.h>

#include "cutline_fixtures.hpp"

namespace sctest::cut {
namespace {

using namespace sc::mso::cut;

TEST(CutlineChains, ReverseTurnsPointsAndSwapsTheSidesOfTheNames) {
  Chain c = makeChain({{0, 0}, {1, 0}, {2, 1}}, {u"A", u"B"}, {u"C", u"D"});
  polylineReverse(c);
  EXPECT_EQ(str(c.points), str({{2, 1}, {1, 0}, {0, 0}}));
  // Segment s of the reversed chain is segment n-2-s of the original, with
  // its left side now on the right.
  EXPECT_EQ(c.left, (std::vector<std::u16string>{u"D", u"C"}));
  EXPECT_EQ(c.right, (std::vector<std::u16string>{u"B", u"A"}));
  polylineReverse(c);
  EXPECT_EQ(c.left, (std::vector<std::u16string>{u"A", u"B"}));
}

// A segment between the end of one chain and the end of another joins the
// two; the joined chain takes the lower position, and the names follow
// their segments.
TEST(CutlineChains, ASegmentJoiningTwoChains) {
  struct Case {
    const char* what;
    Points p;  // the segment
    Points expected;
    std::vector<std::u16string> left, right;
    size_t position;
  };
  // c0 runs (0,0)->(1,0); c1 runs (3,0)->(2,0), so it is taken backwards.
  const Case cases[] = {
      {"from c0's end",
       {{1, 0}, {2, 0}},
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
       {u"L0", u"Ls", u"R1"},
       {u"R0", u"Rs", u"L1"},
       0},
      {"given backwards",
       {{2, 0}, {1, 0}},
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
       {u"L0", u"Rs", u"R1"},
       {u"R0", u"Ls", u"L1"},
       0},
  };
  for (const Case& k : cases) {
    Chains chains{makeChain({{0, 0}, {1, 0}}, {u"L0"}, {u"R0"}),
                  makeChain({{3, 0}, {2, 0}}, {u"L1"}, {u"R1"})};
    EXPECT_EQ(chainAddSegment(chains, k.p[0], k.p[1], u"Ls", u"Rs"), k.position) << k.what;
    ASSERT_EQ(chains.size(), 1u) << k.what;
    EXPECT_EQ(str(chains[0].points), str(k.expected)) << k.what;
    EXPECT_EQ(chains[0].left, k.left) << k.what;
    EXPECT_EQ(chains[0].right, k.right) << k.what;
  }

  // The segment attaches to the later chain's end and joins the earlier
  // chain's start: the result stands at the earlier position.
  Chains chains{makeChain({{2, 0}, {3, 0}}, {u"L0"}, {u"R0"}),
                makeChain({{5, 5}, {6, 6}}, {u"x"}, {u"y"}),
                makeChain({{0, 0}, {1, 0}}, {u"L1"}, {u"R1"})};
  EXPECT_EQ(chainAddSegment(chains, {2, 0}, {1, 0}, u"Ls", u"Rs"), 0u);
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(str(chains[0].points), str({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(chains[0].left, (std::vector<std::u16string>{u"L1", u"Rs", u"L0"}));
  EXPECT_EQ(str(chains[1].points), str({{5, 5}, {6, 6}}));

  // A segment that touches no chain's end, only a chain's start, is a new chain.
  EXPECT_EQ(chainAddSegment(chains, {0, 0}, {-1, 0}, u"a", u"b"), 2u);
  EXPECT_EQ(chains.size(), 3u);
}

TEST(CutlineChains, MergePassJoinsSharedEndsEachWay) {
  struct Case {
    const char* what;
    Chain b;
    Points expected;
    std::vector<std::u16string> left;
  };
  // a runs (0,0)->(1,0) with A on its left.
  const Case cases[] = {
      {"a's last is b's first",
       makeChain({{1, 0}, {2, 0}}, {u"B"}, {u"b"}),
       {{0, 0}, {1, 0}, {2, 0}},
       {u"A", u"B"}},
      {"a's last is b's last",
       makeChain({{2, 0}, {1, 0}}, {u"B"}, {u"b"}),
       {{0, 0}, {1, 0}, {2, 0}},
       {u"A", u"b"}},
      {"a's first is b's last",
       makeChain({{-1, 0}, {0, 0}}, {u"B"}, {u"b"}),
       {{-1, 0}, {0, 0}, {1, 0}},
       {u"B", u"A"}},
      {"a's first is b's first",
       makeChain({{0, 0}, {-1, 0}}, {u"B"}, {u"b"}),
       {{1, 0}, {0, 0}, {-1, 0}},
       {u"a", u"B"}},
  };
  for (const Case& k : cases) {
    Chains chains{makeChain({{0, 0}, {1, 0}}, {u"A"}, {u"a"}), k.b};
    chainsMerge(chains);
    ASSERT_EQ(chains.size(), 1u) << k.what;
    EXPECT_EQ(str(chains[0].points), str(k.expected)) << k.what;
    EXPECT_EQ(chains[0].left, k.left) << k.what;
  }
}

// One pass takes in the later chains in order, so a chain that only meets
// the grown end is left for the next pass; the passes repeat while the
// count falls.
TEST(CutlineChains, MergePassesRepeatWhileTheCountFalls) {
  const Chains start{
      makeChain({{0, 0}, {1, 0}}, {u"A"}, {u"a"}), makeChain({{5, 0}, {6, 0}}, {u"C"}, {u"c"}),
      makeChain({{1, 0}, {5, 0}}, {u"B"}, {u"b"}), makeChain({{9, 9}, {8, 8}}, {u"D"}, {u"d"})};
  Chains once = start;
  chainsMerge(once);
  EXPECT_EQ(once.size(), 3u);
  Chains repeated = start;
  chainsMergeWhileFalling(repeated);
  ASSERT_EQ(repeated.size(), 2u);
  EXPECT_EQ(str(repeated[0].points), str({{0, 0}, {1, 0}, {5, 0}, {6, 0}}));
  EXPECT_EQ(repeated[0].left, (std::vector<std::u16string>{u"A", u"B", u"C"}));
}

// Crossing chords: each keeps the pieces that K's centre sees, joined at
// the crossing into one chain.  K's centre is the origin; both chords have
// K on their right.
TEST(CutlineChains, CrossingChainsKeepWhatKSees) {
  NadirScene scene;
  scene.images = {
      {u"J0", {-20, 20}, nullptr}, {u"J1", {20, -20}, nullptr}, {u"K", {0, 0}, nullptr}};
  // y = 5 running east (J0 north of it) and x = 5 running south (J1 east
  // of it): K's area is the quarter south-west of (5, 5).
  Chains chains{makeChain({{-10, 5}, {10, 5}}, {u"J0"}, {u"K"}),
                makeChain({{5, 10}, {5, -10}}, {u"J1"}, {u"K"})};
  chainsResolveCrossings(chains, scene);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(str(chains[0].points), str({{-10, 5}, {5, 5}, {5, -10}}));
  EXPECT_EQ(chains[0].left, (std::vector<std::u16string>{u"J0", u"J1"}));
  EXPECT_EQ(chains[0].right, (std::vector<std::u16string>{u"K", u"K"}));

  // Chains that do not cross stay apart.
  Chains apart{makeChain({{-10, 5}, {0, 5}}, {u"J0"}, {u"K"}),
               makeChain({{5, 10}, {5, -10}}, {u"J1"}, {u"K"})};
  chainsResolveCrossings(apart, scene);
  EXPECT_EQ(apart.size(), 2u);
}

// Along a collinear stretch the line whose left image comes first in the
// image list continues.
TEST(CutlineChains, AlongACollinearStretchTheEarlierImageContinues) {
  NadirScene scene;
  scene.images = {{u"J0", {0, 20}, nullptr}, {u"J1", {0, 30}, nullptr}, {u"K", {0, 0}, nullptr}};
  struct Case {
    std::u16string aLeft, bLeft;
    std::vector<std::u16string> left;
  };
  const Case cases[] = {{u"J1", u"J0", {u"J1", u"J0", u"J0"}},
                        {u"J0", u"J1", {u"J0", u"J0", u"J1"}}};
  for (const Case& c : cases) {
    Chains chains{makeChain({{-10, 5}, {10, 5}}, {c.aLeft}, {u"K"}),
                  makeChain({{0, 5}, {20, 5}}, {c.bLeft}, {u"K"})};
    chainsResolveCrossings(chains, scene);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(str(chains[0].points), str({{-10, 5}, {0, 5}, {10, 5}, {20, 5}}));
    EXPECT_EQ(chains[0].left, c.left);
  }
}

TEST(CutlineChains, ChainsBecomePolylinesWithOneNamePerSegment) {
  const Chains chains{makeChain({{0, 0}, {1, 0}, {1, 1}}, {u"A", u"B"}, {u"K", u"K"})};
  Yerr_ErrorReport* err = nullptr;
  sc::own::Polylines lines(chainsToPolylines(chains, &err));
  ASSERT_NE(lines, nullptr) << chain(err);
  ASSERT_EQ(lines->count, 1);
  const Ymos_Polyline& p = lines->data[0];
  EXPECT_EQ(p.npoints, 3);
  EXPECT_EQ(p.polygonIndex, 0);
  ASSERT_EQ(ystr_StringListCount(p.leftNames), 2);
  EXPECT_EQ(std::u16string(ystr_StringListGet(p.leftNames, 1)), u"B");
  EXPECT_EQ(std::u16string(ystr_StringListGet(p.rightNames, 0)), u"K");
  sc::own::Polylines none(chainsToPolylines({}, &err));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->count, 0);
}

}  // namespace
}  // namespace sctest::cut
