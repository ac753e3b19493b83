// Hierarchical files: every field type through a record, designs that change,
// the node operations, read-only files and saving that fails half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sc_test.hpp"
#include "ydsc.h"
#include "yhfs.h"
#include "ymif.h"
#include "ymsc.h"
#include "ytxt.hpp"
#include "yxfr.h"

using sctest::message;
using sctest::utf8;

namespace {

// A record of every field type, laid out as ymif.h says.
struct AllTypes {
  // This field and the next share the first eight bytes, so the double behind them needs no
  // padding. The test of the layout compares such offsets with those the design works out.
  int32_t e;              // 3
  int32_t l;              // 12
  double d;               // 14
  // Stored inside the record, not behind a pointer: the number 3 is part of the design, and a
  // record carries no count for it.
  double fixed[3];        // 270, 3
  // The count includes the terminator: "ab" and é are read back with a count of 4.
  Ymif_String s;          // 520
  // No text at all is a count of 0 with a null pointer. The empty text in the next field has a
  // count of 1, for its terminator, and the two must stay distinct through a file.
  Ymif_String missing;    // 520
  Ymif_String empty;      // 520
  Ymif_DoubleArray da;    // 526
  Ymif_DoubleArray none;  // 526
  Ymif_EnumArray ea;      // 515
  // A count and an array of pointers to tables, which may differ in shape.
  Ymif_BlockParts parts;  // 529
  Ygda_BaseData* table;   // 1041
  // A null pointer stands for a table that is not there, and it has to come back as null.
  Ygda_BaseData* absent;  // 1041
  // A small field at the end shows that the fields after the pointers are still placed correctly,
  // and makes the record size include the padding at the end of the struct.
  int32_t tail;           // 12
};

// Builds the design from a list that ends with 0. Each entry is a type and a field name; a fixed
// array has its length before the name, and the enum types have their words after it, closed by a
// null pointer. The order must be that of AllTypes, since the offsets follow from it. With a null
// dictionary the caller has to destroy the design.
const Ymif_Design* allTypesDesign(Ymif_Dictionary* dict, Yerr_ErrorReport** err) {
  return ymif_DesignCreate(dict, u"AllTypes", err, YMIF_ENUM, u"e", u"no", u"yes", nullptr,
                           YMIF_LONG, u"l", YMIF_DOUBLE, u"d", YMIF_DOUBLE_FIXED, 3, u"fixed",
                           YMIF_STRING, u"s", YMIF_STRING, u"missing", YMIF_STRING, u"empty",
                           YMIF_DOUBLE_ARRAY, u"da", YMIF_DOUBLE_ARRAY, u"none", YMIF_ENUM_ARRAY,
                           u"ea", u"off", u"on", nullptr, YMIF_BLOCK_PARTS, u"parts", YMIF_TABLE,
                           u"table", YMIF_TABLE, u"absent", YMIF_LONG, u"tail", 0);
}

// Each element tells its own position: the value is start + 10 * row + column, so with a start of
// 0.5 the element in row 1, column 2 is 12.5. The caller deletes the table.
Ygda_BaseData* matrix(int32_t rows, int32_t cols, int32_t type, double start) {
  Ygda_BaseData* m = ygda_BaseDataCreate(rows, cols, type, YGDA_OBJECT_COORDS, 0, nullptr);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) ygda_BaseDataSetElement(m, r, c, start + r * 10 + c);
  return m;
}

// Gives the exact bytes, for comparing a file before and after a failed save. A file that cannot
// be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HfsFile : public ::testing::Test {
 protected:
  // The yhfs calls take 16-bit names; chmod, stat and the streams use dir.file() directly for the
  // same path.
  std::u16string name(const char* base) { return sctest::wide(dir.file(base)); }
  // Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failure is
  // recorded, but the null pointer still goes back to the test.
  Yhfs_File* create(const std::u16string& n) {
    Yerr_ErrorReport* err = nullptr;
    Yhfs_File* f = yhfs_FileCreate(n.c_str(), yint_GetInit(), &err, 0);
    EXPECT_NE(f, nullptr) << message(err);
    yerr_DeleteErrorReport(err);
    return f;
  }
  // Works like create() for an existing file. The dictionary of the opened file does not offer the
  // designs of an earlier session, so a test has to create its designs again after each open.
  Yhfs_File* open(const std::u16string& n, const char16_t* mode) {
    Yerr_ErrorReport* err = nullptr;
    Yhfs_File* f = yhfs_FileOpen(n.c_str(), mode, yint_GetInit(), &err);
    EXPECT_NE(f, nullptr) << message(err);
    yerr_DeleteErrorReport(err);
    return f;
  }
  // Closing is what saves: changes made through the file reach the disk here, so the result must
  // be checked and not just the results of the writes.
  void close(Yhfs_File* f) {
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(yhfs_FileClose(f, &err), 0) << message(err);
    yerr_DeleteErrorReport(err);
  }
  // gtest builds a new fixture for each test, so the folder starts empty. The test of the failed
  // save relies on that when it counts the entries.
  sctest::TempDir dir;
};

TEST_F(HfsFile, RecordLayoutIsTheNaturalCStruct) {
  Yerr_ErrorReport* err = nullptr;
  const Ymif_Design* d = allTypesDesign(nullptr, &err);
  ASSERT_NE(d, nullptr) << message(err);
  // In the order of the design's fields, because the loop below compares the two by index.
  const size_t offsets[] = {
      offsetof(AllTypes, e),      offsetof(AllTypes, l),     offsetof(AllTypes, d),
      offsetof(AllTypes, fixed),  offsetof(AllTypes, s),     offsetof(AllTypes, missing),
      offsetof(AllTypes, empty),  offsetof(AllTypes, da),    offsetof(AllTypes, none),
      offsetof(AllTypes, ea),     offsetof(AllTypes, parts), offsetof(AllTypes, table),
      offsetof(AllTypes, absent), offsetof(AllTypes, tail)};
  ASSERT_EQ(d->fieldCount, 14);
  for (int i = 0; i < d->fieldCount; ++i)
    EXPECT_EQ(static_cast<size_t>(d->fields[i].offset), offsets[i]) << utf8(d->fields[i].name);
  // The compiler's size includes the padding at the end, which the design has to reproduce: arrays
  // and copies of records depend on it.
  EXPECT_EQ(static_cast<size_t>(d->recordSize), sizeof(AllTypes));
  EXPECT_EQ(d->fields[3].count, 3);
  ASSERT_EQ(d->fields[0].wordCount, 2);
  EXPECT_EQ(utf8(d->fields[0].words[1]), "yes");
  // The search returns a pointer into the design's own field array and not a copy.
  EXPECT_EQ(ymif_DesignFindField(d, u"tail"), &d->fields[13]);
  // This design was made without a dictionary, so the test destroys it. The tests that pass a
  // file's dictionary leave their designs alone.
  ymif_DesignDestroy(d);
}

TEST_F(HfsFile, EveryTypeRoundTripsAcrossReopen) {
  std::u16string file = name("all.hfs");
  // Two shapes in one field, so that a reader which assumed a common size would show up. The
  // expected values follow from matrix(): row 1, column 0 of the second part is -7 + 10 = 3.
  Ygda_BaseData* parts[2] = {matrix(2, 3, YGDA_F64, 0.5), matrix(2, 1, YGDA_F64, -7)};
  Ygda_BaseData* table = matrix(3, 2, YGDA_U16, 1);
  table->binFunction = ydsc_BinFunctionCreateLinear(0.0, 100.0, 50);
  // Values that suffer from any detour through text or a narrower type: a fraction without an
  // exact binary form, a negative zero and a number far outside the range of a float.
  double da[3] = {1.0 / 3, -0.0, 1e300};
  // The enum array has only two words, yet -1, 5 and 6 must come back unchanged: values are stored
  // as numbers and not checked against the words.
  int32_t ea[3] = {-1, 5, 6};
  {
    Yhfs_File* f = create(file);
    Yerr_ErrorReport* err = nullptr;
    const Ymif_Design* d = allTypesDesign(yhfs_FileDesignDictionary(f), &err);
    ASSERT_NE(d, nullptr) << message(err);
    // A string count beyond its terminator stores only the text.
    AllTypes r{-1,
               7,
               2.5,
               {1, 2, 3},
               {10, const_cast<Ytxt_Text*>(u"ab\u00e9")},
               {0, nullptr},
               {1, const_cast<Ytxt_Text*>(u"")},
               {3, da},
               {0, nullptr},
               {3, ea},
               {2, parts},
               table,
               nullptr,
               99};
    // The parent ":" is the root of the tree. Without a type name the object can still be found by
    // its name, as the read below does.
    EXPECT_EQ(yhfs_ObjectWrite(f, u":", u"All", nullptr, YHFS_WRITE_CREATE, &r, d, &err), 0)
        << message(err);
    close(f);
  }
  Yhfs_File* f = open(file, u"rb");
  Yerr_ErrorReport* err = nullptr;
  // The design is built anew in the dictionary of the reopened file; the one used for writing
  // belonged to the file that is now closed.
  const Ymif_Design* d = allTypesDesign(yhfs_FileDesignDictionary(f), &err);
  AllTypes r{};
  ASSERT_EQ(yhfs_ObjectRead(f, u":", u"All", YHFS_BY_NAME, &r, d, &err), 0) << message(err);
  EXPECT_EQ(r.e, -1);
  EXPECT_EQ(r.l, 7);
  EXPECT_EQ(r.d, 2.5);
  EXPECT_EQ(r.fixed[2], 3.0);
  EXPECT_EQ(r.s.count, 4);
  EXPECT_EQ(std::u16string(r.s.text), u"ab\u00e9");
  EXPECT_EQ(r.missing.count, 0);
  EXPECT_EQ(r.missing.text, nullptr);
  EXPECT_EQ(r.empty.count, 1);
  ASSERT_NE(r.empty.text, nullptr);
  EXPECT_EQ(r.empty.text[0], 0);
  ASSERT_EQ(r.da.count, 3);
  EXPECT_EQ(r.da.values[0], 1.0 / 3);
  // A negative zero compares equal to zero, so only the sign bit shows that it was kept.
  EXPECT_TRUE(std::signbit(r.da.values[1]));
  EXPECT_EQ(r.da.values[2], 1e300);
  EXPECT_EQ(r.none.count, 0);
  EXPECT_EQ(r.none.values, nullptr);
  ASSERT_EQ(r.ea.count, 3);
  EXPECT_EQ(r.ea.values[0], -1);
  EXPECT_EQ(r.ea.values[2], 6);
  ASSERT_EQ(r.parts.count, 2);
  EXPECT_EQ(r.parts.parts[0]->columns, 3);
  EXPECT_EQ(ygda_BaseDataGetElement(r.parts.parts[0], 1, 2), 12.5);
  EXPECT_EQ(ygda_BaseDataGetElement(r.parts.parts[1], 1, 0), 3.0);
  ASSERT_NE(r.table, nullptr);
  EXPECT_EQ(r.table->pixelType, YGDA_U16);
  // Row 2, column 1 of a table that starts at 1: 1 + 20 + 1 = 22.
  EXPECT_EQ(ygda_BaseDataGetElement(r.table, 2, 1), 22.0);
  ASSERT_NE(r.table->binFunction, nullptr);
  EXPECT_EQ(r.table->binFunction->numBins, 50);
  EXPECT_EQ(r.table->binFunction->maxLimit, 100.0);
  EXPECT_EQ(r.absent, nullptr);
  EXPECT_EQ(r.tail, 99);
  // Frees what the read allocated for the record and resets the pointers. It needs the design to
  // know which fields hold memory.
  ymif_RecordClear(d, &r);
  EXPECT_EQ(r.s.text, nullptr);

  // Out of memory at any allocation of the read: a report, nothing leaked,
  // the record untouched.
  int64_t live = ymsc_HeapLiveBlocks();
  int32_t result = -1;
  // Each round makes a later allocation fail, until n is beyond the number the read needs and the
  // read succeeds. The bound of 100 ends the loop if that never happens; result is then still not
  // 0 and the check after the loop fails.
  for (int32_t n = 1; n < 100 && result != 0; ++n) {
    AllTypes z{};
    ymsc_TestFailAfter(n);
    result = yhfs_ObjectRead(f, u":", u"All", YHFS_BY_NAME, &z, d, &err);
    // Switched off at once, so that the report, the clearing and gtest itself can allocate again.
    ymsc_TestFailAfter(0);
    if (result == 0) {
      ymif_RecordClear(d, &z);
      break;
    }
    EXPECT_NE(err, nullptr);
    // The report goes first, so that its own memory cannot be taken for a leak in the count below.
    yerr_DeleteErrorReport(err);
    AllTypes zero{};
    // Compares the bytes of the whole record, so even a single count or a stale pointer left in
    // one field would be noticed.
    EXPECT_EQ(std::memcmp(&z, &zero, sizeof z), 0) << "allocation " << n;
    EXPECT_EQ(ymsc_HeapLiveBlocks(), live) << "allocation " << n;
  }
  EXPECT_EQ(result, 0);
  close(f);
  // Writing did not take over the tables, so the test still owns its originals. The tables read
  // back were separate copies, freed with their records.
  for (Ygda_BaseData* p : parts) ygda_BaseDataDelete(p);
  ygda_BaseDataDelete(table);
}

TEST_F(HfsFile, BadRecordsAreRefusedAndWriteNothing) {
  Yhfs_File* f = create(name("bad.hfs"));
  Yerr_ErrorReport* err = nullptr;
  const Ymif_Design* d = allTypesDesign(yhfs_FileDesignDictionary(f), &err);
  Ygda_BaseData bogus{2, 2, 42, 2, 16, nullptr, nullptr};
  Ygda_BaseData* bogusParts[1] = {&bogus};
  struct Case {
    const char* what;
    // A plain function pointer, so the cases capture nothing and get the bad table through the
    // second argument, which most of them ignore.
    void (*spoil)(AllTypes&, Ygda_BaseData**);
  } cases[] = {
      {"negative string count",
       [](AllTypes& r, Ygda_BaseData**) {
         r.s = {-1, nullptr};
       }},
      {"string count without text",
       [](AllTypes& r, Ygda_BaseData**) {
         r.s = {3, nullptr};
       }},
      {"array count without values",
       [](AllTypes& r, Ygda_BaseData**) {
         r.da = {2, nullptr};
       }},
      {"negative enum array count",
       [](AllTypes& r, Ygda_BaseData**) {
         r.ea = {-4, nullptr};
       }},
      {"table of an unknown pixel type",
       [](AllTypes& r, Ygda_BaseData** b) {
         r.parts = {1, b};
       }},
  };
  for (const Case& c : cases) {
    // A new zeroed record for each case, so that the one field that was spoiled is the reason for
    // the refusal.
    AllTypes r{};
    c.spoil(r, bogusParts);
    EXPECT_EQ(yhfs_ObjectWrite(f, u":", u"Bad", nullptr, YHFS_WRITE_CREATE, &r, d, &err), -1)
        << c.what;
    EXPECT_NE(err, nullptr) << c.what;
    yerr_DeleteErrorReport(err);
    // The check comes after each case because all of them use the same name: a node left behind by
    // one would hide what the next one does.
    EXPECT_EQ(yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":Bad", nullptr), nullptr) << c.what;
  }
  close(f);
}

TEST_F(HfsFile, DesignsAreCheckedAndDefinedOncePerFile) {
  Yhfs_File* f = create(name("designs.hfs"));
  Ymif_Dictionary* dict = yhfs_FileDesignDictionary(f);
  Yerr_ErrorReport* err = nullptr;
  const Ymif_Design* a = ymif_DesignCreate(dict, u"D", &err, YMIF_LONG, u"x", 0);
  ASSERT_NE(a, nullptr);
  // Asking again with the same layout returns the very same design, so code may create its design
  // before each use without collecting copies.
  EXPECT_EQ(ymif_DesignCreate(dict, u"D", &err, YMIF_LONG, u"x", 0), a);
  EXPECT_EQ(ymif_FindDesignByName(dict, u"D", &err), a);
  EXPECT_EQ(ymif_FindDesignByName(dict, u"E", &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  // The same name with a different field type is a conflict, not a redefinition; the first design
  // stays in force.
  EXPECT_EQ(ymif_DesignCreate(dict, u"D", &err, YMIF_DOUBLE, u"x", 0), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  // Two fields of one name are refused, since fields are later matched by name and the second
  // could not be told from the first.
  EXPECT_EQ(ymif_DesignCreate(dict, u"F", &err, YMIF_LONG, u"x", YMIF_DOUBLE, u"x", 0), nullptr);
  yerr_DeleteErrorReport(err);
  // A fixed array needs at least one element; the length 0 is refused.
  EXPECT_EQ(ymif_DesignCreate(dict, u"G", &err, YMIF_DOUBLE_FIXED, 0, u"x", 0), nullptr);
  yerr_DeleteErrorReport(err);
  // A type code that is not known is refused, because neither the size of the field nor the
  // arguments after it could be worked out.
  EXPECT_EQ(ymif_DesignCreate(dict, u"H", &err, 77, u"x", 0), nullptr);
  yerr_DeleteErrorReport(err);
  close(f);
}

// A file written with an older design reads with the newer one: fields are
// matched by name, a field added since stays zero, and a field whose type
// changed makes the read fail (so that the caller tries the older design).
TEST_F(HfsFile, OlderDesignsReadByFieldName) {
  struct V1 {
    int32_t flag;
    double mean;
  };
  struct V2 {
    int32_t flag;
    Ymif_String source;
    // The name is the same as in V1 but the type is an array now, which is the change that must
    // make the read fail.
    Ymif_DoubleArray mean;
  };
  struct V2b {
    int32_t flag;
    // Put in before mean, so the offset of mean differs from that in V1. Copying by position would
    // put the old value in the wrong place.
    Ymif_String source;
    double mean;
    int32_t added;
  };
  std::u16string file = name("old.hfs");
  {
    Yhfs_File* f = create(file);
    const Ymif_Design* v1 =
        ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"Ref", nullptr, YMIF_ENUM, u"flag",
                          u"false", u"true", nullptr, YMIF_DOUBLE, u"mean", 0);
    V1 r{1, 42.5};
    // The object's name and its type name differ on purpose: the reads below look for the type
    // name.
    ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"ExternalReference", u"Ymso_ExternalReferenceNode",
                               YHFS_WRITE_CREATE, &r, v1, nullptr),
              0);
    close(f);
  }
  Yhfs_File* f = open(file, u"rb");
  Ymif_Dictionary* dict = yhfs_FileDesignDictionary(f);
  // The layouts stored in the file are never handed out as designs.
  Yerr_ErrorReport* none = nullptr;
  EXPECT_EQ(ymif_FindDesignByName(dict, u"Ref", &none), nullptr);
  yerr_DeleteErrorReport(none);
  const Ymif_Design* v2 =
      ymif_DesignCreate(dict, u"Ref2", nullptr, YMIF_ENUM, u"flag", u"false", u"true", nullptr,
                        YMIF_STRING, u"source", YMIF_DOUBLE_ARRAY, u"mean", 0);
  const Ymif_Design* v2b =
      ymif_DesignCreate(dict, u"Ref2b", nullptr, YMIF_ENUM, u"flag", u"false", u"true", nullptr,
                        YMIF_STRING, u"source", YMIF_DOUBLE, u"mean", YMIF_LONG, u"added", 0);
  Yerr_ErrorReport* err = nullptr;
  // The 77 is a marker. The flag itself could be read from the old record, so an unchanged 77
  // shows that nothing is stored until all the fields fit.
  V2 wrong{};
  wrong.flag = 77;
  EXPECT_EQ(yhfs_ObjectRead(f, u":", u"Ymso_ExternalReferenceNode", YHFS_BY_TYPE, &wrong, v2, &err),
            -1);
  // The message has to name the field that does not fit.
  EXPECT_NE(message(err).find("mean"), std::string::npos) << message(err);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(wrong.flag, 77);  // untouched on failure
  V2b r{};
  // A marker again, this time to be overwritten: a field that the file does not have is set to
  // zero by the read and does not keep what the caller had there.
  r.added = 5;
  // The design in the file is called Ref and this one Ref2b. The read works all the same, because
  // the fields count and not the name of the design.
  ASSERT_EQ(yhfs_ObjectRead(f, u":", u"Ymso_ExternalReferenceNode", YHFS_BY_TYPE, &r, v2b, &err), 0)
      << message(err);
  EXPECT_EQ(r.flag, 1);
  EXPECT_EQ(r.mean, 42.5);
  EXPECT_EQ(r.source.count, 0);
  EXPECT_EQ(r.added, 0);
  EXPECT_EQ(yhfs_ObjectRead(f, u":", u"NoSuchType", YHFS_BY_TYPE, &r, v2b, &err), -1);
  yerr_DeleteErrorReport(err);
  close(f);
}

TEST_F(HfsFile, OverwriteKeepsChildrenAttachmentsAndTypeNameCreateReplaces) {
  std::u16string file = name("tree.hfs");
  struct R {
    int32_t v;
  };
  Yhfs_File* f = create(file);
  Ymif_Dictionary* dict = yhfs_FileDesignDictionary(f);
  const Ymif_Design* d = ymif_DesignCreate(dict, u"R", nullptr, YMIF_LONG, u"v", 0);
  Yerr_ErrorReport* err = nullptr;
  R one{1};
  // Builds a node with a type name, a child and an attached transform, the three things an
  // overwrite must leave alone.
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"A", u"TypeA", YHFS_WRITE_CREATE, &one, d, &err), 0);
  ASSERT_EQ(yhfs_ObjectWrite(f, u":A", u"B", nullptr, YHFS_WRITE_CREATE, &one, d, &err), 0);
  Yxfr_XForm* t = yxfr_XFormCreateTranslation(3, 4, nullptr);
  ASSERT_EQ(yxfr_XFormWrite(f, u":A", t, &err), 0) << message(err);
  yxfr_XFormFree(&t, nullptr);
  // Mode 0 at the full path: the record changes in place.
  R two{2};
  // The full path goes in as the parent, with no name. The missing type name does not clear the
  // old one: TypeA is still there after reopening.
  ASSERT_EQ(yhfs_ObjectWrite(f, u":A", nullptr, nullptr, YHFS_WRITE_OVERWRITE, &two, d, &err), 0);
  // Overwriting never creates: a path that does not exist is an error.
  EXPECT_EQ(yhfs_ObjectWrite(f, u":Nope", nullptr, nullptr, YHFS_WRITE_OVERWRITE, &two, d, &err),
            -1);
  yerr_DeleteErrorReport(err);
  close(f);

  f = open(file, u"r+b");
  d = ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"R", nullptr, YMIF_LONG, u"v", 0);
  R r{};
  // Read after closing and reopening, so the new value 2 and the checks that follow show what was
  // saved, not what was in memory.
  ASSERT_EQ(yhfs_ObjectRead(f, u":", u"A", YHFS_BY_NAME, &r, d, &err), 0);
  EXPECT_EQ(r.v, 2);
  Yhfs_Entry* a = yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":A", &err);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(utf8(yhfs_EntryTypeName(a)), "TypeA");
  EXPECT_NE(yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":A:B", nullptr), nullptr);
  t = yxfr_XFormRead(f, u":A", &err);
  ASSERT_NE(t, nullptr) << message(err);
  yxfr_XFormFree(&t, nullptr);
  // A parent ":" joined with ":" and a name still names the child.
  EXPECT_NE(yhfs_EntrySeek(f, YHFS_SEEK_PATH, u"::A", nullptr), nullptr);

  // Creating over an existing name replaces the node with all it held.
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"A", nullptr, YHFS_WRITE_CREATE, &one, d, &err), 0);
  // The root still has one child: the new A took the place of the old one and was not added beside
  // it.
  EXPECT_EQ(yhfs_EntryChildCount(yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":", nullptr)), 1);
  EXPECT_EQ(yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":A:B", nullptr), nullptr);
  // A node without a transform gives null and no report, so a caller has to look at the report to
  // tell this from a failed read.
  EXPECT_EQ(yxfr_XFormRead(f, u":A", &err), nullptr);
  EXPECT_EQ(err, nullptr);
  close(f);
}

TEST_F(HfsFile, DeleteRemovesTheSubtree) {
  std::u16string file = name("delete.hfs");
  struct R {
    int32_t v;
  };
  Yhfs_File* f = create(file);
  const Ymif_Design* d =
      ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"R", nullptr, YMIF_LONG, u"v", 0);
  R r{1};
  // A chain three deep, written from the top down because each parent must exist before its child.
  // Keep is a sibling outside the chain and has to survive.
  const char16_t* nodes[][2] = {{u":", u"A"}, {u":A", u"B"}, {u":A:B", u"C"}};
  for (const auto& n : nodes)
    ASSERT_EQ(yhfs_ObjectWrite(f, n[0], n[1], nullptr, YHFS_WRITE_CREATE, &r, d, nullptr), 0);
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"Keep", nullptr, YHFS_WRITE_CREATE, &r, d, nullptr), 0);
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yhfs_ObjectDelete(f, u":", u"A", YHFS_BY_NAME, &err), 0);
  // A second delete finds nothing and says so, which shows that the first took effect in the open
  // file at once.
  EXPECT_EQ(yhfs_ObjectDelete(f, u":", u"A", YHFS_BY_NAME, &err), -1);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  close(f);
  // Looking again after a reopen shows that the deletion was saved. The deepest node is looked up
  // too, as it must have gone with its ancestors.
  f = open(file, u"rb");
  EXPECT_EQ(yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":A", nullptr), nullptr);
  EXPECT_EQ(yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":A:B:C", nullptr), nullptr);
  Yhfs_Entry* root = yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":", nullptr);
  ASSERT_EQ(yhfs_EntryChildCount(root), 1);
  EXPECT_EQ(utf8(yhfs_EntryChildName(root, 0)), "Keep");
  close(f);
}

// Also a privileged process must not rewrite a file without write permission:
// saving renames a new file over it.
TEST_F(HfsFile, ReadOnlyFileOpensForReadingOnly) {
  std::u16string file = name("ro.hfs");
  // A file that is created and closed at once is already a complete one, which can be opened again
  // below.
  close(create(file));
  ASSERT_EQ(chmod(dir.file("ro.hfs").c_str(), 0444), 0);
  Yerr_ErrorReport* err = nullptr;
  // The refusal comes at the open and not at the save, so no changes can be made that would be
  // lost later.
  EXPECT_EQ(yhfs_FileOpen(file.c_str(), u"r+b", yint_GetInit(), &err), nullptr);
  EXPECT_NE(message(err).find("read-only"), std::string::npos) << message(err);
  yerr_DeleteErrorReport(err);

  Yhfs_File* f = open(file, u"rb");
  ASSERT_NE(f, nullptr);
  const Ymif_Design* d =
      ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"R", nullptr, YMIF_LONG, u"v", 0);
  // A record with one long field has the layout of a single int32_t, so the variable itself can
  // serve as the record.
  int32_t v = 1;
  // A file opened with "rb" refuses the write itself and does not wait for the close.
  EXPECT_EQ(yhfs_ObjectWrite(f, u":", u"A", nullptr, YHFS_WRITE_CREATE, &v, d, &err), -1);
  yerr_DeleteErrorReport(err);
  close(f);
  EXPECT_EQ(yhfs_FileOpen(name("missing.hfs").c_str(), u"rb", yint_GetInit(), &err), nullptr);
  yerr_DeleteErrorReport(err);
}

// The old file stays intact when writing the new one fails part-way (here
// at the file-size limit), and no temporary file is left behind.
TEST_F(HfsFile, FailedSaveLeavesTheOldFileIntact) {
  std::u16string file = name("big.hfs");
  // 20000 doubles take 160000 bytes, so the first file is larger than the limit used later, and a
  // save that fails under that limit has really been cut off.
  std::vector<double> values(20000, 1.25);
  struct R {
    Ymif_DoubleArray a;
  };
  {
    Yhfs_File* f = create(file);
    const Ymif_Design* d =
        ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"R", nullptr, YMIF_DOUBLE_ARRAY, u"a", 0);
    R r{{static_cast<int32_t>(values.size()), values.data()}};
    ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"Big", nullptr, YHFS_WRITE_CREATE, &r, d, nullptr), 0);
    close(f);
  }
  std::string before = slurp(dir.file("big.hfs"));
  ASSERT_GT(before.size(), 160000u);

  Yhfs_File* f = open(file, u"r+b");
  const Ymif_Design* d =
      ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"R", nullptr, YMIF_DOUBLE_ARRAY, u"a", 0);
  values.assign(30000, 2.5);
  // Filled in after assign(), because growing the vector to 30000 values may move its storage.
  R r{{static_cast<int32_t>(values.size()), values.data()}};
  // Succeeds although the data are too big for the limit to come: the write changes the tree in
  // memory, and the disk is touched on closing.
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"Big", nullptr, YHFS_WRITE_CREATE, &r, d, nullptr), 0);

  Yerr_ErrorReport* err = nullptr;
  int32_t closed;
  {
    // The limit covers the close alone. The block ends before the checks, so that reading the file
    // and reporting work without it.
    sctest::FileSizeLimit limit(65536);
    ASSERT_TRUE(limit.active());
    closed = yhfs_FileClose(f, &err);
  }

  EXPECT_EQ(closed, -1);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  // The bytes must be the same, not just the size: neither the new values nor a part of them may
  // have arrived.
  EXPECT_EQ(slurp(dir.file("big.hfs")), before);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // The one entry is big.hfs; a second would be the temporary file of the failed save.
  EXPECT_EQ(entries, 1);
}

TEST_F(HfsFile, SavingKeepsPermissionsAndWritesOnlyWhatChanged) {
  std::u16string file = name("perm.hfs");
  close(create(file));
  // Neither the usual 0644 nor the 0600 of a private temporary file, so this mode can only survive
  // if the save copies it.
  ASSERT_EQ(chmod(dir.file("perm.hfs").c_str(), 0640), 0);
  struct stat st0;
  stat(dir.file("perm.hfs").c_str(), &st0);
  close(open(file, u"r+b"));  // nothing changed: not rewritten
  struct stat st1;
  stat(dir.file("perm.hfs").c_str(), &st1);
  // A save renames a new file into place, which changes the inode. The same inode therefore means
  // that the close wrote nothing.
  EXPECT_EQ(st0.st_ino, st1.st_ino);

  Yhfs_File* f = open(file, u"r+b");
  const Ymif_Design* d =
      ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"R", nullptr, YMIF_LONG, u"v", 0);
  int32_t v = 3;
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"A", nullptr, YHFS_WRITE_CREATE, &v, d, nullptr), 0);
  close(f);
  struct stat st2;
  stat(dir.file("perm.hfs").c_str(), &st2);
  // The new file was made while the old one still existed, so their inodes cannot be the same if
  // the file was replaced.
  EXPECT_NE(st1.st_ino, st2.st_ino);
  EXPECT_EQ(st2.st_mode & 07777, 0640u);
}

// A file created over an existing one (a private placeholder made by
// yfio_TempName, say) keeps that file's mode when it is saved; a new file
// gets 0666 less the umask.  The temporary file of the save is never more
// open than the file it replaces.
TEST_F(HfsFile, ASaveKeepsTheModeOfTheFileItReplaces) {
  struct Case {
    const char* file;
    int placeholder;  // the mode of the file there before, or -1 for none
    unsigned want;
  } cases[] = {
      {"private.hfs", 0600, 0600u},
      {"group.hfs", 0640, 0640u},
      {"readonly.hfs", 0400, 0400u},
      {"new.hfs", -1, 0644u},
  };
  // The last case depends on the umask, so it is fixed here: 0666 without the bits of 022 is 0644.
  // The old mask belongs to the process and is put back at the end.
  const mode_t oldMask = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.file(c.file);
    if (c.placeholder >= 0) {
      // One newline is not a hierarchical file. Creating over it must work all the same, since the
      // old content is replaced and not read.
      std::ofstream(path).put('\n');
      ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.placeholder)), 0);
    }
    // This also works for the mode 0400, where opening with "r+b" would be refused: creating
    // replaces the file, and the new one ends up just as closed to writing.
    Yhfs_File* f = create(name(c.file));
    ASSERT_NE(f, nullptr);
    const Ymif_Design* d =
        ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"R", nullptr, YMIF_LONG, u"v", 0);
    int32_t v = 1;
    ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"A", nullptr, YHFS_WRITE_CREATE, &v, d, nullptr), 0);
    close(f);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits as well, so that a save which added one
    // of them would fail here.
    EXPECT_EQ(st.st_mode & 07777, c.want);
  }
  umask(oldMask);
}

}  // namespace
