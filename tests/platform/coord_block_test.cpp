// Coordinate blocks.
#include <gtest/gtest.h>

#include "numeric_fixtures.hpp"
#include "sc_test.hpp"
#include "yfga.h"
#include "ymsc.h"

using namespace sctest::numtest;

// Coordinate blocks are arrays of matrix pointers, made either with empty slots to fill or with
// matrices already allocated. The first test checks both ways of creating them, the second copies
// a block into a new one, into an existing one and onto itself. A block owns its matrices, so a
// copy has to duplicate them, and a copy that fails halfway must leave its destination untouched.
TEST(CoordBlock, CreateWithSlotsOrWithZeroedParts) {
  Block slots(yfga_CoordBlockPtrCreate(2, nullptr));
  ASSERT_TRUE(slots);
  EXPECT_EQ(slots->count, 2);
  EXPECT_EQ(slots->matrices[0], nullptr);
  EXPECT_EQ(slots->matrices[1], nullptr);

  Block parts(yfga_BaseCoordBlockCreate(2, 4, 3, YGDA_F64, nullptr));
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->count, 3);
  for (int i = 0; i < 3; ++i) {
    const Ygda_BaseData* m = parts->matrices[i];
    EXPECT_EQ(m->rows, 2);
    EXPECT_EQ(m->columns, 4);
    EXPECT_EQ(m->objectType, 2);
    // Index 3 is the last of the four columns.
    EXPECT_EQ(at(m, 3)[0], 0);
  }
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yfga_CoordBlockPtrCreate(-1, &err), nullptr);
  // The wrapper takes over the report, so err can be used again for the next call.
  Report r1(err);
  EXPECT_EQ(yfga_BaseCoordBlockCreate(2, 4, 1, 99, &err), nullptr);
  ASSERT_NE(err, nullptr);
  // The pixel type 99 is refused at a lower level, and that report hangs below the block's own as
  // its cause.
  EXPECT_NE(err->cause, nullptr);
  Report r2(err);
  EXPECT_EQ(yfga_CoordBlockDelete(nullptr, nullptr), 0);
}

TEST(CoordBlock, CopyIntoNewOrIntoAnotherBlock) {
  Block src(yfga_CoordBlockPtrCreate(3, nullptr));
  src->matrices[0] = points({{1, 2}, {3, 4}}).release();
  // Slot 1 stays null, so the copy has to carry the gap over instead of failing on it.
  src->matrices[2] = points({{5, 6}}).release();

  Block copy(yfga_CoordBlockCopy(src.get(), nullptr, nullptr));
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->count, 3);
  EXPECT_NE(copy->matrices[0], src->matrices[0]);
  EXPECT_EQ(copy->matrices[1], nullptr);
  EXPECT_EQ(at(copy->matrices[2], 0)[1], 6);

  // Into a block of another count: its matrices are replaced.
  Block dst(yfga_BaseCoordBlockCreate(2, 9, 1, YGDA_F64, nullptr));
  EXPECT_EQ(yfga_CoordBlockCopy(src.get(), dst.get(), nullptr), dst.get());
  ASSERT_EQ(dst->count, 3);
  EXPECT_EQ(at(dst->matrices[0], 1)[0], 3);
  // Source and destination may be the same block, which is returned as it is.
  EXPECT_EQ(yfga_CoordBlockCopy(src.get(), src.get(), nullptr), src.get());

  // A failed copy leaves the destination as it was and leaks nothing.
  Block keep(yfga_BaseCoordBlockCreate(2, 1, 1, YGDA_F64, nullptr));
  row(keep->matrices[0], 0)[0] = 77;
  // The count is taken once keep is complete, so a later difference can only come from the failed
  // copy.
  int64_t before = ymsc_HeapLiveBlocks();
  Yerr_ErrorReport* err = nullptr;
  ymsc_TestFailAfter(4);  // inside the second matrix's copy
  EXPECT_EQ(yfga_CoordBlockCopy(src.get(), keep.get(), &err), nullptr);
  ymsc_TestFailAfter(0);
  ASSERT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  // The report lives on the same heap, so it must be deleted before the blocks are counted again.
  EXPECT_EQ(ymsc_HeapLiveBlocks(), before);
  ASSERT_EQ(keep->count, 1);
  // The old matrix survives only because the new ones are built before anything in the destination
  // is released.
  EXPECT_EQ(row(keep->matrices[0], 0)[0], 77);

  EXPECT_EQ(yfga_CoordBlockCopy(nullptr, nullptr, &err), nullptr);
  yerr_DeleteErrorReport(err);
}
