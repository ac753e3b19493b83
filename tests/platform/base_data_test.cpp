// Base data and base-data stacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "numeric_fixtures.hpp"
#include "sc_test.hpp"
#include "ygda.h"
#include "ymsc.h"

using namespace sctest::numtest;

namespace {

// A bin function as the library stores it: one flat heap block.
struct FakeBinFunction {
  // Two 32-bit integers followed by two doubles fill 24 bytes with no padding. The pointer is
  // later handed over as a Ydsc_BinFunction, so order and widths matter.
  int32_t type, numBins;
  double minLimit, maxLimit;
};

// The block comes from the library's heap because it is attached to a base data object, which then
// frees it on deletion and clones it on copy. The caller gives it up by storing it in the
// binFunction field.
Ydsc_BinFunction* binFunction(int bins) {
  auto* bf = static_cast<FakeBinFunction*>(ymsc_HeapCalloc(1, sizeof(FakeBinFunction)));
  *bf = {1, bins, 0.0, 1.0};
  return reinterpret_cast<Ydsc_BinFunction*>(bf);
}

}  // namespace

// Each type gets a 3 x 5 block. The types below one byte (U1, U2, U4) still take a whole byte per
// element, so their row stride is 5 and the block 15 bytes; C128 gives a stride of 80 and 240
// bytes.
TEST(BaseData, CreateIsZeroFilledWithTheRecordLayout) {
  struct {
    int32_t type, bytes;
  } sizes[] = {{YGDA_U1, 1},  {YGDA_U2, 1},  {YGDA_U4, 1},   {YGDA_U8, 1},  {YGDA_S8, 1},
               {YGDA_U16, 2}, {YGDA_S16, 2}, {YGDA_U32, 4},  {YGDA_S32, 4}, {YGDA_F32, 4},
               {YGDA_F64, 8}, {YGDA_C64, 8}, {YGDA_C128, 16}};
  for (auto s : sizes) {
    SCOPED_TRACE(s.type);
    EXPECT_EQ(ygda_NumBytesPerPixel(s.type), s.bytes);
    Data d(ygda_BaseDataCreate(3, 5, s.type, 3, 0, nullptr));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->rows, 3);
    EXPECT_EQ(d->columns, 5);
    EXPECT_EQ(d->objectType, 3);
    EXPECT_EQ(d->rowStride, 5 * s.bytes);
    EXPECT_EQ(d->binFunction, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(d->data);
    // ASSERT rather than EXPECT ends the test at the first non-zero byte, instead of reporting up
    // to 240 failures for one type.
    for (int i = 0; i < 15 * s.bytes; ++i) ASSERT_EQ(bytes[i], 0);
  }
  // An unknown type code has size 0, and the create call below refuses the same code with a
  // report.
  EXPECT_EQ(ygda_NumBytesPerPixel(13), 0);
  // Zero columns is a valid size: the result is an object without elements, not null. Negative
  // sizes are refused further down.
  Data empty(ygda_BaseDataCreate(2, 0, YGDA_F64, 2, 0, nullptr));
  EXPECT_TRUE(empty);

  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ygda_BaseDataCreate(2, 2, 13, 1, 0, &err), nullptr);
  EXPECT_EQ(sctest::message(err), "Unknown pixel type 13");
  Report r1(err);
  EXPECT_EQ(ygda_BaseDataCreate(-1, 2, YGDA_F64, 1, 0, &err), nullptr);
  Report r2(err);
  // 2^30 columns of 8 bytes make a row of 2^33 bytes, more than 32 bits can count, so the size has
  // to be refused before anything is allocated from it.
  EXPECT_EQ(ygda_BaseDataCreate(1, 0x40000000, YGDA_F64, 1, 0, &err), nullptr);
  Report r3(err);
  ymsc_TestFailAfter(2);  // the element block
  EXPECT_EQ(ygda_BaseDataCreate(2, 2, YGDA_F64, 1, 0, &err), nullptr);
  // Zero switches the injected failure off, so that later allocations succeed again.
  ymsc_TestFailAfter(0);
  EXPECT_NE(err, nullptr);
  Report r4(err);
}

// Values are converted to the element type: integers rounded half away from
// zero and saturated, NaN as 0; complex as the real part.
TEST(BaseData, ScalarsAndElementsConvertToThePixelType) {
  // The out value is what reading the element back as a double must give. For U8, -2.5 first
  // rounds to -3 and then saturates to 0; for U2, 7 is cut to the two-bit maximum 3. The F32 row
  // expects 0.1f because the stored float, widened again, differs from the double 0.1.
  struct Case {
    int32_t type;
    double in, out;
  } cases[] = {
      {YGDA_U8, 2.5, 3},      {YGDA_U8, -2.5, 0},    {YGDA_U8, 300, 255},
      {YGDA_S8, -2.5, -3},    {YGDA_S8, -200, -128}, {YGDA_U16, 65535.4, 65535},
      {YGDA_S16, 1e9, 32767}, {YGDA_U32, -1, 0},     {YGDA_S32, -3e9, -2147483648.0},
      {YGDA_U1, 0.6, 1},      {YGDA_U2, 7, 3},       {YGDA_U4, 15.2, 15},
      {YGDA_F32, 0.1, 0.1f},  {YGDA_F64, 0.1, 0.1},  {YGDA_C128, -4.25, -4.25},
      {YGDA_U8, NAN, 0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.in);
    Data d(ygda_BaseDataCreate(2, 3, c.type, 1, 0, nullptr));
    ASSERT_EQ(ygda_BaseDataSetScalar(d.get(), c.in, 0, 0, nullptr), 0);
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < 3; ++col) EXPECT_EQ(ygda_BaseDataGetElement(d.get(), r, col), c.out);
    // Setting a single element has to convert by the same rules as filling the whole block.
    ASSERT_EQ(ygda_BaseDataSetElement(d.get(), 1, 2, c.in), 0);
    EXPECT_EQ(ygda_BaseDataGetElement(d.get(), 1, 2), c.out);
  }
  Data d(ygda_BaseDataCreate(2, 2, YGDA_C64, 1, 0, nullptr));
  ygda_BaseDataSetScalar(d.get(), 7, 0, 0, nullptr);
  float imag;
  // A C64 element is two floats, real part first, so the imaginary part starts at byte 4. A real
  // scalar must leave it at zero.
  std::memcpy(&imag, static_cast<char*>(d->data) + 4, 4);
  EXPECT_EQ(imag, 0.0f);
  // Outside the block, reading gives 0 and writing gives -1. Row 2 is one past the end of two
  // rows.
  EXPECT_EQ(ygda_BaseDataGetElement(d.get(), 2, 0), 0);
  EXPECT_EQ(ygda_BaseDataSetElement(d.get(), 0, -1, 1), -1);
}

TEST(BaseData, SetCopiesAPackedBufferAndCopyIsDeep) {
  Data d(ygda_BaseDataCreate(2, 3, YGDA_S16, 1, 0, nullptr));
  const int16_t buffer[] = {1, 2, 3, -4, -5, -6};
  // The buffer is read row by row: element (1, 0) is item 1 * 3 + 0 = 3, which is -4, and element
  // (0, 2) is item 2, which is 3.
  ASSERT_EQ(ygda_BaseDataSet(d.get(), buffer, 3, 0, nullptr), 0);
  EXPECT_EQ(ygda_BaseDataGetElement(d.get(), 1, 0), -4);
  EXPECT_EQ(ygda_BaseDataGetElement(d.get(), 0, 2), 3);
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ygda_BaseDataSet(d.get(), nullptr, 3, 0, &err), -1);
  Report r(err);

  // From here on d owns the bin function, and copying d has to clone it too, since two owners of
  // one block would both free it.
  d->binFunction = binFunction(256);
  Data c(ygda_BaseDataCopy(d.get(), 0, nullptr));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pixelType, YGDA_S16);
  EXPECT_NE(c->data, d->data);
  ASSERT_NE(c->binFunction, nullptr);
  EXPECT_NE(c->binFunction, d->binFunction);
  EXPECT_EQ(reinterpret_cast<FakeBinFunction*>(c->binFunction)->numBins, 256);
  // Changing the original after the copy shows that the elements are not shared: the copy still
  // reads -4.
  ygda_BaseDataSetElement(d.get(), 1, 0, 99);
  EXPECT_EQ(ygda_BaseDataGetElement(c.get(), 1, 0), -4);

  // A failed copy leaves nothing behind.
  int64_t before = ymsc_HeapLiveBlocks();
  // The first two allocations succeed, so the failing copy already holds blocks that it must
  // release itself.
  ymsc_TestFailAfter(3);  // the bin function's copy
  EXPECT_EQ(ygda_BaseDataCopy(d.get(), 0, &err), nullptr);
  ymsc_TestFailAfter(0);
  EXPECT_NE(err, nullptr);
  // The report goes before the live blocks are counted, so that heap blocks it may hold are not
  // taken for a leak.
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ymsc_HeapLiveBlocks(), before);
}

TEST(BaseDataStack, OwnsItsEntries) {
  Ygda_BaseDataStack* s = ygda_BaseDataStackPtrCreate(3, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->count, 3);
  EXPECT_EQ(s->reserved, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s->entries[i], nullptr);

  // A raw pointer is used because the stack takes over ownership when the entry is stored; an
  // owner object here would delete it a second time.
  Ygda_BaseData* a = ygda_BaseDataCreate(4, 1, YGDA_F64, 1, 0, nullptr);
  ygda_BaseDataSetScalar(a, 1.5, 0, 0, nullptr);
  a->binFunction = binFunction(4);
  ASSERT_EQ(ygda_BaseDataStackSet(s, 0, a, nullptr), 0);
  // Storing the same entry again must not free it.
  ASSERT_EQ(ygda_BaseDataStackSet(s, 0, a, nullptr), 0);
  // Reading the last row after the second store would touch freed memory if the stack had deleted
  // its old entry without comparing pointers.
  EXPECT_EQ(ygda_BaseDataGetElement(s->entries[0], 3, 0), 1.5);

  // The copy clones filled entries together with their bin functions and leaves empty entries
  // null.
  Ygda_BaseDataStack* c = ygda_BaseDataStackCopy(s, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->entries[0], a);
  EXPECT_EQ(ygda_BaseDataGetElement(c->entries[0], 3, 0), 1.5);
  EXPECT_NE(c->entries[0]->binFunction, nullptr);
  EXPECT_EQ(c->entries[1], nullptr);

  // Storing a new entry deletes the old one (ASan reports a leak otherwise).
  ASSERT_EQ(
      ygda_BaseDataStackSet(s, 0, ygda_BaseDataCreate(1, 1, YGDA_F64, 1, 0, nullptr), nullptr), 0);
  Yerr_ErrorReport* err = nullptr;
  Ygda_BaseData* stray = ygda_BaseDataCreate(1, 1, YGDA_F64, 1, 0, nullptr);
  // Valid positions are 0 to 2. A refused entry still belongs to the caller, which is why the test
  // deletes it itself.
  EXPECT_EQ(ygda_BaseDataStackSet(s, 3, stray, &err), -1);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  ygda_BaseDataDelete(stray);

  // Either stack can be deleted first, because the copy shares no entries with the original.
  ygda_BaseDataStackDelete(s);
  ygda_BaseDataStackDelete(c);
  ygda_BaseDataStackDelete(nullptr);
  ygda_BaseDataDelete(nullptr);
  EXPECT_EQ(ygda_BaseDataStackPtrCreate(-1, &err), nullptr);
  yerr_DeleteErrorReport(err);
}
