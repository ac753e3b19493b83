// Damaged and hostile nodes made by hand: every count a reader relies on,
// off by one either way and negative, makes the node unreadable (null, a
// report naming the node and the count, nothing left behind), and the file
// is never changed by reading.  Run under the sanitizers, a read past an
// array would stop the test.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "node_fixtures.hpp"

namespace {

using namespace sctest::prj;
namespace m = sc::mso;

// The result borrows the vector's storage and copies nothing, so the vector must outlive every
// record that holds the array and must not be resized meanwhile. An empty vector gives a count of
// 0.
Ymif_DoubleArray arrayOf(std::vector<double>& v) {
  return {static_cast<int32_t>(v.size()), v.data()};
}

using NodeHostile = NodeFile;

// One damage to a node and what its report must say.
template <typename R>
struct Damage {
  // Shown by SCOPED_TRACE, so that a failure inside the shared helper tells which row of the table
  // it came from.
  const char* name;
  // Gets a copy of the good record to change. Arrays it makes must go into the second argument,
  // which outlives the write; a vector local to the lambda would leave the record pointing at
  // freed memory.
  std::function<void(R&, std::vector<std::vector<double>>&)> apply;
  // Looked for as a substring of the whole report chain, so it can be just the part of the message
  // that holds the field and its count.
  const char* says;
};

// Writes the damaged record, reopens the file and checks that the read
// fails cleanly: null, a report naming the node and the count, and the heap
// as it was.  The damaged fields' arrays live in `store`.
template <typename R, typename Read>
void expectUnreadable(NodeFile& t, m::Design d, const R& good, const Damage<R>& damage,
                      const char16_t* parent, const char16_t* name, const std::string& path,
                      Read read) {
  SCOPED_TRACE(damage.name);
  std::vector<std::vector<double>> store;
  // This is a shallow copy: the arrays of `bad` still point at the vectors behind `good`. A damage
  // therefore replaces an array or a count and does not write through the old pointer, which would
  // spoil the rows that follow.
  R bad = good;
  damage.apply(bad, store);
  // Each damage starts from a new empty file, so no node of an earlier row can be found in its
  // place.
  t.create();
  // A failed ASSERT returns from this helper alone; the caller's loop still goes on to the next
  // damage.
  ASSERT_EQ(t.writeRaw(d, parent, name, &bad), 0);
  t.reopen();
  // Counted once the file is open again, so that the blocks the open file itself holds are in both
  // counts and the difference is due to the read.
  const int64_t before = ymsc_HeapLiveBlocks();
  Yerr_ErrorReport* err = nullptr;
  // `read` returns true when it got a usable object, and it must release that object before
  // returning, or the block count below would differ for a reason other than the reader.
  EXPECT_FALSE(read(&err));
  ASSERT_NE(err, nullptr);
  const std::string chain = sctest::chain(err);
  EXPECT_NE(chain.find(path), std::string::npos) << chain;
  EXPECT_NE(chain.find(damage.says), std::string::npos) << chain;
  // The report goes before the second count, since it is the one thing a failed read is meant to
  // leave. Its text has been copied into `chain` by then.
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ymsc_HeapLiveBlocks(), before);
}

TEST_F(NodeHostile, StatisticsCountsAreCheckedAgainstTheirArrays) {
  std::vector<double> x{1, 2, 3}, y{4, 5, 6}, z{7, 8, 9};
  // The counts agree here: a 4 x 4 grid gives t_count 16, and npts 3 is the length of x, y and z.
  // Each row below upsets one of these relations.
  const Ymso_CBStatsNode good{4, 4, 16, 3, arrayOf(x), arrayOf(y), arrayOf(z), 0};
  // The new array goes into the store and the record points at it. Several calls in one damage are
  // fine: when the outer vector grows, it moves its inner vectors, and a moved vector keeps its
  // buffer, so pointers taken earlier stay valid.
  auto grow = [](Ymif_DoubleArray& a, std::vector<std::vector<double>>& s, int32_t n) {
    s.emplace_back(static_cast<size_t>(n), 1.0);
    a = arrayOf(s.back());
  };
  // The rows without a capture change a count and leave the arrays alone; those that capture by
  // reference call `grow`, which therefore has to stay in scope as long as the table.
  const Damage<Ymso_CBStatsNode> damages[] = {
      {"npts one more", [](auto& r, auto&) { r.npts = 4; }, "npts is 4 but x holds 3"},
      {"npts one less", [](auto& r, auto&) { r.npts = 2; }, "npts is 2 but x holds 3"},
      {"npts negative", [](auto& r, auto&) { r.npts = -1; }, "npts is -1"},
      {"y one short", [&](auto& r, auto& s) { grow(r.y, s, 2); }, "y holds 2"},
      {"z one over", [&](auto& r, auto& s) { grow(r.z, s, 4); }, "z holds 4"},
      {"t_count one less", [](auto& r, auto&) { r.t_count = 15; }, "t_count is 15"},
      {"t_count one more", [](auto& r, auto&) { r.t_count = 17; }, "t_count is 17"},
      {"size_x 0", [](auto& r, auto&) { r.size_x = 0; }, "size_x 0"},
      {"size_y negative", [](auto& r, auto&) { r.size_y = -4; }, "size_y -4"},
      // A grid the info would make arrays of t_count values for, without
      // the node holding anything like it.
      {"a huge grid",
       [](auto& r, auto&) {
         // 30000 x 30000 is 900000000, which fits an int32_t and equals t_count, so comparing the
         // grid with its own count finds nothing wrong here. The refusal has to rest on the size
         // itself.
         r.size_x = r.size_y = 30000;
         r.t_count = 900000000;
       },
       "t_count is 900000000"},
      {"more points than cells",
       [&](auto& r, auto& s) {
         // All three arrays grow along with npts, so they still agree with each other and with it.
         // That leaves 17 points against 16 cells as the one contradiction.
         r.npts = 17;
         grow(r.x, s, 17);
         grow(r.y, s, 17);
         grow(r.z, s, 17);
       },
       "npts is 17, more than t_count 16"},
  };
  for (const auto& d : damages)
    expectUnreadable(*this, m::kCBStats, good, d, u":", u"CBStats", ":CBStats",
                     [&](Yerr_ErrorReport** e) {
                       // This reader fills an info that exists already instead of returning a
                       // record. The info starts without statistics, so finding some afterwards
                       // would mean that the damaged node was accepted.
                       sc::own::CBInfo info(cbInfo(YMOS_SURFACE_PARABOLIC));
                       ymso_CBStatsNodeRead(f, u":", u"CBStats", info.get(), e);
                       return ymos_CBInfoGetStats(info.get(), nullptr) != nullptr;
                     });
}

TEST_F(NodeHostile, ExclusionRangesHoldAWholeNumberOfValuesPerRange) {
  std::vector<double> lo{1, 2, 3, 4}, hi{5, 6, 7, 8}, colour{1, 1, 0};
  // Two ranges with four values at each end make two bands, 4 / 2. The colour always has three
  // values, whatever the band count.
  const Ymso_SpectralExcludeAreaNode good{1, 2, arrayOf(lo), arrayOf(hi), arrayOf(colour)};
  auto resize = [](Ymif_DoubleArray& a, std::vector<std::vector<double>>& s, int32_t n) {
    s.emplace_back(static_cast<size_t>(n), 2.0);
    a = arrayOf(s.back());
  };
  // The range arrays must be equally long and divide evenly by pair_count: 4 values do not divide
  // by 3, and a pair_count of 0 allows no values at all.
  const Damage<Ymso_SpectralExcludeAreaNode> damages[] = {
      {"pair_count one more", [](auto& r, auto&) { r.pair_count = 3; },
       "pair_count is 3 but the ranges hold 4"},
      {"pair_count negative", [](auto& r, auto&) { r.pair_count = -1; }, "pair_count is -1"},
      {"pair_count 0 with values", [](auto& r, auto&) { r.pair_count = 0; },
       "pair_count is 0 but the ranges hold 4"},
      {"no values for two ranges",
       [&](auto& r, auto& s) {
         // 0 divides evenly by 2, so a test of the remainder alone would let this pass; two ranges
         // without a value need a check of their own.
         resize(r.minpixelvalue, s, 0);
         resize(r.maxpixelvalue, s, 0);
       },
       "pair_count is 2 but the ranges hold 0"},
      {"maximum one short", [&](auto& r, auto& s) { resize(r.maxpixelvalue, s, 3); },
       "minpixelvalue holds 4 values, maxpixelvalue 3"},
      {"both one short",
       [&](auto& r, auto& s) {
         // Both ends are shortened so that they still match each other. What fails is the
         // division: 3 values cannot be shared between 2 ranges.
         resize(r.minpixelvalue, s, 3);
         resize(r.maxpixelvalue, s, 3);
       },
       "the ranges hold 3"},
      {"colour one short", [&](auto& r, auto& s) { resize(r.color, s, 2); }, "color holds 2"},
      {"colour one over", [&](auto& r, auto& s) { resize(r.color, s, 4); }, "color holds 4"},
  };
  for (const auto& d : damages)
    expectUnreadable(
        *this, m::kSpectralExcludeArea, good, d, u":", u"Image_1_LikeArea", ":Image_1_LikeArea",
        [&](Yerr_ErrorReport** e) {
          // The owner frees whatever was read when the lambda returns, before the helper counts
          // the heap again.
          sc::own::ExcludeArea a(ymso_SpectralExcludeAreaNodeRead(f, u":", u"Image_1_LikeArea", e));
          return a != nullptr;
        });

  // pair_count 0 is a record without ranges (no division by it).
  std::vector<double> none;
  // The colour keeps its three values even here, because its length does not depend on the ranges.
  Ymso_SpectralExcludeAreaNode empty{0, 0, arrayOf(none), arrayOf(none), arrayOf(colour)};
  create();
  ASSERT_EQ(writeRaw(m::kSpectralExcludeArea, u":", u"A", &empty), 0);
  reopen();
  sc::own::ExcludeArea a(ymso_SpectralExcludeAreaNodeRead(f, u":", u"A", &err));
  ASSERT_TRUE(a) << chain();
  // With no ranges there is nothing to divide, so the band count reads back as 0 and the range
  // arrays as null, not as empty allocations.
  EXPECT_EQ(a->rangeCount, 0);
  EXPECT_EQ(a->bandCount, 0);
  EXPECT_EQ(a->minpixelvalue, nullptr);
}

// A good dodging node of 2 bands over a 3 x 2 grid; the damages change one
// count each.
struct GoodDodging {
  // A grid array holds 2 bands x 3 x 2 cells, 12 values, band after band; a band array holds one
  // value for each of the 2 bands. The status below has 6, one for each cell and shared by the
  // bands.
  std::vector<double> grid = std::vector<double>(12, 1.0), band{1, 2};
  std::vector<int32_t> status = std::vector<int32_t>(6, 1);
  Ymso_ImageIDInfoNode node{};
  // The node points into this object's own vectors, so the object has to stay alive, and in place,
  // as long as the node or a shallow copy of it is in use.
  GoodDodging() {
    node.use_image_dodging = 1;
    node.layer_count = 2;
    node.numTilesX = 3;
    node.numTilesY = 2;
    node.grid_allocated = 1;
    node.pixeltype = YGDA_U8;
    Ymif_DoubleArray* grids[] = {&node.meanGrid, &node.stdGrid, &node.newMeanGrid,
                                 &node.botGainGrid, &node.topGainGrid};
    // The five grids share one vector, and the fifteen band arrays below share another. This works
    // because a damage swaps in a new array for one field and leaves the shared values as they
    // are.
    for (auto* g : grids) *g = arrayOf(grid);
    Ymif_DoubleArray* bands[] = {&node.mean,
                                 &node.std,
                                 &node.alpha_wallis_mean,
                                 &node.one_wallis_alpha,
                                 &node.minGrey,
                                 &node.maxGrey,
                                 &node.user_min_grey,
                                 &node.user_max_grey,
                                 &node.user_min_gain,
                                 &node.user_max_gain,
                                 &node.user_percent_change,
                                 &node.user_max_delta,
                                 &node.user_comp_limit,
                                 &node.targetMean,
                                 &node.targetStdDev};
    for (auto* b : bands) *b = arrayOf(band);
    node.gridStatus = {6, status.data()};
  }
};

TEST_F(NodeHostile, DodgingGridsAndBandsAreCheckedAgainstTheirCounts) {
  GoodDodging good;
  auto sized = [](Ymif_DoubleArray& a, std::vector<std::vector<double>>& s, int32_t n) {
    s.emplace_back(static_cast<size_t>(n), 3.0);
    a = arrayOf(s.back());
  };
  // The grids must hold layer_count x numTilesX x numTilesY values, here 12. Three layers would
  // need 18, one layer 6, and four tiles across 16. With both tile counts at INT32_MAX the product
  // is far beyond 32 bits, so it must not be formed in an int32_t.
  const Damage<Ymso_ImageIDInfoNode> damages[] = {
      {"layer_count one more", [](auto& r, auto&) { r.layer_count = 3; },
       "meanGrid holds 12 values for layer_count 3"},
      {"layer_count one less", [](auto& r, auto&) { r.layer_count = 1; },
       "meanGrid holds 12 values for layer_count 1"},
      {"layer_count 0", [](auto& r, auto&) { r.layer_count = 0; }, "layer_count is 0"},
      {"layer_count negative", [](auto& r, auto&) { r.layer_count = -2; }, "layer_count is -2"},
      {"numTilesX one more", [](auto& r, auto&) { r.numTilesX = 4; }, "x numTilesX 4"},
      {"numTilesY negative", [](auto& r, auto&) { r.numTilesY = -2; }, "numTilesY -2"},
      {"a grid past every count", [](auto& r, auto&) { r.numTilesX = r.numTilesY = INT32_MAX; },
       "x numTilesX 2147483647"},
      {"meanGrid one short", [&](auto& r, auto& s) { sized(r.meanGrid, s, 11); },
       "meanGrid holds 11 values"},
      {"topGainGrid one over", [&](auto& r, auto& s) { sized(r.topGainGrid, s, 13); },
       "topGainGrid holds 13 values"},
      {"gridStatus one short", [](auto& r, auto&) { r.gridStatus.count = 5; },
       "gridStatus holds 5 values"},
      {"grids without the flag", [](auto& r, auto&) { r.grid_allocated = 0; },
       "grid_allocated is 0 but the grids hold 12"},
      {"the flag without grids",
       [&](auto& r, auto& s) {
         // All five grids are emptied together, so that they agree with each other and contradict
         // just the flag.
         for (auto* g : {&r.meanGrid, &r.stdGrid, &r.newMeanGrid, &r.botGainGrid, &r.topGainGrid})
           sized(*g, s, 0);
       },
       "grid_allocated is 1 but the grids hold 0"},
      {"mean one over", [&](auto& r, auto& s) { sized(r.mean, s, 3); },
       "mean holds 3 values for layer_count 2"},
      {"maxGrey one short", [&](auto& r, auto& s) { sized(r.maxGrey, s, 1); },
       "maxGrey holds 1 values"},
      {"user_min_grey one short", [&](auto& r, auto& s) { sized(r.user_min_grey, s, 1); },
       "user_min_grey holds 1 values"},
      {"user_comp_limit one over", [&](auto& r, auto& s) { sized(r.user_comp_limit, s, 3); },
       "user_comp_limit holds 3 values"},
      {"targetMean missing", [&](auto& r, auto& s) { sized(r.targetMean, s, 0); },
       "targetMean holds 0 values"},
      {"targetStdDev one over", [&](auto& r, auto& s) { sized(r.targetStdDev, s, 3); },
       "targetStdDev holds 3 values"},
  };
  for (const auto& d : damages)
    expectUnreadable(*this, m::kImageIDInfo, good.node, d, u":", u"Image_1", ":Image_1",
                     [&](Yerr_ErrorReport** e) {
                       sc::own::IDInfo info(ymso_ImageIDInfoNodeRead(f, u":", u"Image_1", e));
                       return info != nullptr;
                     });
  // The good node reads.
  create();
  // The undamaged record goes the same way as the damaged ones, which shows that the refusals
  // above come from the damages and not from the record they start from.
  ASSERT_EQ(writeRaw(m::kImageIDInfo, u":", u"Image_1", &good.node), 0);
  reopen();
  sc::own::IDInfo info(ymso_ImageIDInfoNodeRead(f, u":", u"Image_1", &err));
  ASSERT_TRUE(info) << chain();
  // The last cell of the second band, number 1 * 6 + 5 = 11 of the 12 stored values, so the flat
  // array was split into bands of the right length.
  EXPECT_EQ(info->meanGrid[1][5], 1.0);
}

TEST_F(NodeHostile, BlocksExternalReferencesAndSurfacesAreCheckedToo) {
  // A coordinate-block part is a table of x and y rows.
  for (int32_t rows : {1, 3}) {
    // Part 0 is good, with two rows, and part 1 has one row too few or too many. The bad part
    // comes second so that there is already a good one to release when the node is refused.
    Ygda_BaseData* parts[] = {sctest::coordMatrix({{0, 0}, {1, 0}, {1, 1}}),
                              ygda_BaseDataCreate(rows, 3, YGDA_F64, 2, 0, nullptr)};
    Ymso_CblockNode node{{2, parts}};
    create();
    ASSERT_EQ(writeRaw(m::kCblock, u":", u"Object_1", &node), 0);
    // The record is in the file by now, so the parts are freed before the heap is counted; the
    // read has to work from the file alone.
    ygda_BaseDataDelete(parts[0]);
    ygda_BaseDataDelete(parts[1]);
    reopen();
    const int64_t before = ymsc_HeapLiveBlocks();
    EXPECT_EQ(ymso_CblockNodeRead(f, u":", u"Object_1", &err), nullptr);
    // Taking the chain also frees the report, so this has to come before the heap is counted
    // again.
    const std::string c = chain();
    EXPECT_EQ(ymsc_HeapLiveBlocks(), before);
    EXPECT_NE(c.find(":Object_1"), std::string::npos) << c;
    EXPECT_NE(c.find("part 1 has " + std::to_string(rows) + " rows"), std::string::npos) << c;
  }

  // One mean and one deviation a band.
  std::vector<double> three{1, 2, 3}, two{1, 2};
  Ymso_ExternalReferenceNode2 ref{1, 1, {0, nullptr}, arrayOf(three), arrayOf(two)};
  create();
  ASSERT_EQ(writeRaw(m::kExtReference2, u":", u"ExternalReference", &ref), 0);
  reopen();
  EXPECT_EQ(ymso_ExtReferenceNode2Read(f, u":", &err), nullptr);
  EXPECT_NE(chain().find("mean holds 3 values, stdDev 2"), std::string::npos);

  // The older layout is repeated for a band count that comes from elsewhere
  // in the file: a count beyond any image is refused, not allocated.
  Ymso_ExternalReferenceNode old{1, 1, {0, nullptr}, 1.0, 2.0};
  create();
  ASSERT_EQ(writeRaw(m::kExtReference, u":", u"ExternalReference", &old), 0);
  reopen();
  // 1 << 30 is a positive count, so a test for negative numbers does not stop it. At 8 bytes a
  // value, each of the two arrays would take 8 GiB.
  EXPECT_EQ(ymso_ExtReferenceNodeRead(f, u":", 1 << 30, &err), nullptr);
  EXPECT_NE(chain().find("1073741824 bands"), std::string::npos);

  // A surface model outside the four.
  for (int32_t method : {4, -1}) {
    Ymso_LayerCBInfoNode layer{method};
    create();
    ASSERT_EQ(writeRaw(m::kLayerCBInfo, u":", u"Layer_1", &layer), 0);
    reopen();
    Ymos_CBInfo* info = nullptr;
    // An unknown model is a failure, -1 with a report. A layer whose surface node is merely
    // missing returns 0 with a null info, which the round-trip tests check.
    EXPECT_EQ(m::readLayerCBInfo(f, u":", u"Layer_1", &info, &err), -1);
    EXPECT_EQ(info, nullptr);
    EXPECT_NE(chain().find("surfaceMethod is " + std::to_string(method)), std::string::npos);
  }
}

// A node that is missing or of another layout gives a report naming it, and
// reading a whole file changes nothing in it.
TEST_F(NodeHostile, MissingNodesAreNamedAndReadingNeverChangesTheFile) {
  create();
  MosaicInfo p(fullProject());
  ASSERT_EQ(ymso_MosaicNodeWrite(f, u"Mosaic_Info", p.get(), &err), 0) << chain();
  ASSERT_EQ(ymso_ImageNodeWrite(f, u":Mosaic_Info", u"Image_1", at<Ymso_Image>(p->images, 0), &err),
            0);
  // A node of the wrong layout under an image's name.
  ASSERT_EQ(ymso_IntersectNodeWrite(f, u":Mosaic_Info", u"Image_2",
                                    at<Ymso_Intersect>(p->intersects, 0), &err),
            0);
  const std::string file = sctest::utf8(path.c_str());
  // Opened for update, so that a write made by a reader could reach the file; in read mode the
  // comparison at the end would prove little.
  reopen(u"r+b");
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses keep this from being parsed as the declaration of a function. The bytes
  // are taken after the reopening, so they are the state just before the first read.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});

  // Each failing read is followed by chain() or report(), which hand over the report and set err
  // back to null for the next call.
  EXPECT_EQ(ymso_ImageNodeRead(f, u":Mosaic_Info", u"Image_9", &err), nullptr);
  std::string c = chain();
  EXPECT_NE(c.find("Error reported by function yhfs_ObjectRead"), std::string::npos) << c;
  EXPECT_NE(c.find("Image_9"), std::string::npos) << c;
  EXPECT_EQ(ymso_CBInfoNodeRead(f, u":", &err), nullptr);
  c = chain();
  EXPECT_NE(c.find("Ymso_CBInfoNode"), std::string::npos) << c;
  // Another node's record under the name is not read as zeros.
  EXPECT_EQ(ymso_ImageNodeRead(f, u":Mosaic_Info", u"Image_2", &err), nullptr);
  c = chain();
  EXPECT_NE(c.find(":Mosaic_Info:Image_2 cannot be read: it holds a Ymso_IntersectNode"),
            std::string::npos)
      << c;
  EXPECT_EQ(ymso_ResampleNodeRead(f, u":Mosaic_Info", u"Image_1", &err), nullptr);
  EXPECT_NE(report(), nullptr);
  // A sound node still reads after all the refusals, so they left the open file usable.
  Node<Ymso_MosaicNode, m::kMosaic> ok(ymso_MosaicNodeRead(f, u":", &err));
  EXPECT_TRUE(ok);
  // The file is closed before it is compared, because closing is when pending changes would be
  // written. Clearing f keeps the fixture's destructor from closing it a second time.
  ASSERT_EQ(yhfs_FileClose(f, nullptr), 0);
  f = nullptr;
  std::ifstream again(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), bytes);
}

}  // namespace
