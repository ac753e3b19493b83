// What the project file relies on from the hierarchical file, pinned at the
// project's level: root singletons found by type name, a field of another
// type failing the read, overwrites in place keeping what hangs on a node,
// creation over a name replacing the node, files written with the program's
// designs, enumerations holding any number, and missing strings apart from
// empty ones.
#include <gtest/gtest.h>

#include <climits>

#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "yhfs.h"
#include "ymif.h"
#include "ymsc.h"
#include "ytxt.hpp"
#include "yxfr.h"

namespace {

using sctest::message;
using sctest::utf8;

// Two layouts of one node type, as the external reference has them.
struct Old {
  int32_t use;
  Ymif_String source;
  // One number here, an array in New under the same field name: this difference in type is what
  // the tests on layouts turn on.
  double mean;
};
// The members keep the order of the fields in newDesign, since the file calls get only the
// record's address and the design to interpret it by.
struct New {
  int32_t use;
  Ymif_String source;
  Ymif_DoubleArray mean;
};
// The design is made in the dictionary of the file passed in, so each open file needs its own and
// the tests ask for it again at every operation. In the argument list nullptr ends the words of
// the enumeration and 0 ends the fields.
const Ymif_Design* oldDesign(Yhfs_File* f) {
  return ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"RefOld", nullptr, YMIF_ENUM, u"use",
                           u"false", u"true", nullptr, YMIF_STRING, u"source", YMIF_DOUBLE, u"mean",
                           0);
}
// The design's name differs from RefOld, so both layouts can stand in the dictionary of one file,
// as the first test needs when it tries them on the same node.
const Ymif_Design* newDesign(Yhfs_File* f) {
  return ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"RefNew", nullptr, YMIF_ENUM, u"use",
                           u"false", u"true", nullptr, YMIF_STRING, u"source", YMIF_DOUBLE_ARRAY,
                           u"mean", 0);
}
// The node's type name, separate from the design's name: nodes written with either layout carry
// it, and the reads by type look for it.
constexpr const char16_t* kType = u"Ref";

// Gives each test its own temporary directory and wraps creating, opening and closing a file in
// checks. The tests write, close and reopen, so that what they compare has been through the file
// and is not merely held in memory. A failed create or open is recorded by EXPECT_NE and null is
// still returned, so the test itself is not stopped there.
class HfsContract : public ::testing::Test {
 protected:
  std::u16string path(const char* base) { return sctest::wide(dir_.file(base)); }
  Yhfs_File* create(const char* base) {
    Yerr_ErrorReport* err = nullptr;
    Yhfs_File* f = yhfs_FileCreate(path(base).c_str(), yint_GetInit(), &err, 0);
    // The message is built only if the check fails; the report is deleted after it because the
    // text is taken from it.
    EXPECT_NE(f, nullptr) << message(err);
    yerr_DeleteErrorReport(err);
    return f;
  }
  // The default mode allows changes to an existing file; tests that only look at the result pass
  // "rb".
  Yhfs_File* open(const char* base, const char16_t* mode = u"r+b") {
    Yerr_ErrorReport* err = nullptr;
    Yhfs_File* f = yhfs_FileOpen(path(base).c_str(), mode, yint_GetInit(), &err);
    EXPECT_NE(f, nullptr) << message(err);
    yerr_DeleteErrorReport(err);
    return f;
  }
  void close(Yhfs_File* f) { EXPECT_EQ(yhfs_FileClose(f, nullptr), 0); }
  sctest::TempDir dir_;
};

TEST_F(HfsContract, SingletonsAreFoundByTypeAndOtherTypesOfAFieldFailTheRead) {
  Yhfs_File* f = create("a.mos");
  // The count includes the terminator: "ref" has three characters and is given as 4. The cast is
  // needed because the member points to non-const text while the literal is const.
  Old o{1, {4, const_cast<Ytxt_Text*>(u"ref")}, 2.5};
  // Another node first, so that the read by type has to look past it.
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"Other", u"Something", YHFS_WRITE_CREATE, &o, oldDesign(f),
                             nullptr),
            0);
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"ExternalReference", kType, YHFS_WRITE_CREATE, &o,
                             oldDesign(f), nullptr),
            0);
  close(f);

  f = open("a.mos", u"rb");
  // The newer layout's mean is an array: the older node does not read as one.
  New n{};
  Yerr_ErrorReport* err = nullptr;
  // Both the result and the report are checked: a mismatch of one field has to fail the whole
  // read, not just leave that field out.
  EXPECT_NE(yhfs_ObjectRead(f, u":", kType, YHFS_BY_TYPE, &n, newDesign(f), &err), 0);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(n.mean.values, nullptr);  // left as it was
  Old back{};
  // Reading the same node with the layout it was written in shows that the failure above came from
  // the type of mean and not from the node or the search by type.
  ASSERT_EQ(yhfs_ObjectRead(f, u":", kType, YHFS_BY_TYPE, &back, oldDesign(f), &err), 0)
      << message(err);
  EXPECT_EQ(back.mean, 2.5);
  EXPECT_EQ(utf8(back.source.text), "ref");
  // The record is cleared with the design it was read with, since only the design tells which
  // members hold strings or arrays.
  ymif_RecordClear(oldDesign(f), &back);
  close(f);
}

TEST_F(HfsContract, OverwritesInPlaceKeepChildrenAndAttachedObjects) {
  Yhfs_File* f = create("b.mos");
  Old o{0, {0, nullptr}, 1.0};
  ASSERT_EQ(
      yhfs_ObjectWrite(f, u":", u"Image_1", kType, YHFS_WRITE_CREATE, &o, oldDesign(f), nullptr),
      0);
  ASSERT_EQ(yhfs_ObjectWrite(f, u":Image_1", u"Object_1", kType, YHFS_WRITE_CREATE, &o,
                             oldDesign(f), nullptr),
            0);
  // Map information, projection and transformation are attached to Image_1 itself, next to its
  // child Object_1, so that the overwrite below has both kinds of dependants to preserve.
  sctest::MapInfo mi(yprj_MapInfoCreate());
  mi->pixelSize = {2, 2};
  sctest::ProParams pp(yprj_ProParametersCreateByName(u"EPSG:32632"));
  sctest::XForm t(yxfr_XFormCreateTranslation(3, 4, nullptr));
  ASSERT_EQ(yprj_MapInfoWrite(f, u":Image_1", mi.get(), nullptr), 0);
  ASSERT_EQ(yprj_ProParametersWrite(f, u":Image_1", pp.get(), nullptr), 0);
  ASSERT_EQ(yxfr_XFormWrite(f, u":Image_1", t.get(), nullptr), 0);
  // The first write stored 1.0; a different number lets the read below prove that the overwrite
  // took effect.
  o.mean = 9.0;
  // For an overwrite the path names the node itself and name and type are null, whereas a creation
  // takes the parent's path and the new node's name apart.
  ASSERT_EQ(yhfs_ObjectWrite(f, u":Image_1", nullptr, nullptr, YHFS_WRITE_OVERWRITE, &o,
                             oldDesign(f), nullptr),
            0);
  close(f);

  f = open("b.mos", u"rb");
  Old back{};
  ASSERT_EQ(yhfs_ObjectRead(f, u":", u"Image_1", YHFS_BY_NAME, &back, oldDesign(f), nullptr), 0);
  EXPECT_EQ(back.mean, 9.0);
  EXPECT_NE(yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":Image_1:Object_1", nullptr), nullptr);
  sctest::MapInfo mi2(yprj_MapInfoRead(f, u":Image_1", 0, 0, nullptr));
  // A fatal check, because the next line dereferences the result.
  ASSERT_TRUE(mi2);
  EXPECT_EQ(mi2->pixelSize.width, 2.0);
  sctest::ProParams pp2(yprj_ProParametersRead(f, u":Image_1", 0, 0, nullptr));
  EXPECT_TRUE(pp2);
  sctest::XForm t2(yxfr_XFormRead(f, u":Image_1", nullptr));
  EXPECT_TRUE(t2);
  // The overwrite passed no type, so the node must have kept the one from its creation; otherwise
  // reads by type would no longer find it.
  EXPECT_EQ(utf8(yhfs_EntryTypeName(yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":Image_1", nullptr))),
            "Ref");
  close(f);
}

TEST_F(HfsContract, CreatingOverANameReplacesTheNode) {
  Yhfs_File* f = create("c.mos");
  Old o{0, {0, nullptr}, 1.0};
  // The first pass creates Mosaic_Info with 1.0 and gives it a child; the second creates the same
  // name with 2.0 and adds no child, so a surviving Image_1 could only come from the first node.
  for (double mean : {1.0, 2.0}) {
    o.mean = mean;
    ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"Mosaic_Info", kType, YHFS_WRITE_CREATE, &o, oldDesign(f),
                               nullptr),
              0);
    if (mean == 1.0) {
      ASSERT_EQ(yhfs_ObjectWrite(f, u":Mosaic_Info", u"Image_1", kType, YHFS_WRITE_CREATE, &o,
                                 oldDesign(f), nullptr),
                0);
    }
  }
  close(f);
  f = open("c.mos", u"rb");
  const Yhfs_Entry* root = yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":", nullptr);
  // One child means the second creation did not put a sibling of the same name beside the first.
  EXPECT_EQ(yhfs_EntryChildCount(root), 1);
  EXPECT_EQ(yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":Mosaic_Info:Image_1", nullptr), nullptr);
  Old back{};
  ASSERT_EQ(yhfs_ObjectRead(f, u":", kType, YHFS_BY_TYPE, &back, oldDesign(f), nullptr), 0);
  EXPECT_EQ(back.mean, 2.0);
  close(f);
}

// An open file starts with an empty dictionary: the layouts stored in it are
// never handed out, so a rewrite stores the program's layout.
TEST_F(HfsContract, FilesAreWrittenWithTheProgramsDesigns) {
  Yhfs_File* f = create("d.mos");
  Old o{1, {0, nullptr}, 3.0};
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"ExternalReference", kType, YHFS_WRITE_CREATE, &o,
                             oldDesign(f), nullptr),
            0);
  close(f);

  f = open("d.mos");
  Yerr_ErrorReport* err = nullptr;
  // RefOld was used to write this very file, yet the lookup finds nothing after reopening.
  EXPECT_EQ(ymif_FindDesignByName(yhfs_FileDesignDictionary(f), u"RefOld", &err), nullptr);
  yerr_DeleteErrorReport(err);
  // The record merely points at this local array, which must outlive the write; n is therefore not
  // cleared as the records filled by a read are.
  double values[2] = {4.0, 5.0};
  New n{1, {0, nullptr}, {2, values}};
  ASSERT_EQ(yhfs_ObjectWrite(f, u":ExternalReference", nullptr, nullptr, YHFS_WRITE_OVERWRITE, &n,
                             newDesign(f), nullptr),
            0);
  close(f);

  f = open("d.mos", u"rb");
  const Yhfs_Entry* e = yhfs_EntrySeek(f, YHFS_SEEK_PATH, u":ExternalReference", nullptr);
  // This design is taken from the stored entry and not from the file's dictionary, so it shows
  // which layout the overwrite really left in the file. The owner releases it.
  sc::own::Design stored(yhfs_EntryObjectDesign(e, 0, nullptr));
  ASSERT_TRUE(stored);
  const Ymif_Field* mean = ymif_DesignFindField(stored.get(), u"mean");
  ASSERT_NE(mean, nullptr);
  // Both layouts have a field called mean, so finding it proves nothing; its code tells the array
  // of RefNew from the single number of RefOld.
  EXPECT_EQ(mean->code, YMIF_DOUBLE_ARRAY);
  EXPECT_EQ(utf8(yhfs_EntryTypeName(e)), "Ref");
  New back{};
  ASSERT_EQ(yhfs_ObjectRead(f, u":", kType, YHFS_BY_TYPE, &back, newDesign(f), nullptr), 0);
  // The count is checked fatally first, because the next line indexes the second value.
  ASSERT_EQ(back.mean.count, 2);
  EXPECT_EQ(back.mean.values[1], 5.0);
  ymif_RecordClear(newDesign(f), &back);
  close(f);
}

TEST_F(HfsContract, EnumerationsHoldAnyNumberAndMissingStringsStayMissing) {
  struct Rec {
    int32_t area;
    Ymif_String missing;
    Ymif_String empty;
    Ymif_String text;
  };
  auto design = [](Yhfs_File* f) {
    return ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"Rec", nullptr, YMIF_ENUM, u"area",
                             u"union", u"multi_aoi", u"single_aoi", u"usgs", u"msh", nullptr,
                             YMIF_STRING, u"missing", YMIF_STRING, u"empty", YMIF_STRING, u"text",
                             0);
  };
  // The five words cover 0 to 4, so 3 and 4 have a word, 5 and 6 lie just past the last, -1 lies
  // below the first, and the two limits cover the full range of the 32-bit member.
  const int32_t values[] = {-1, 3, 4, 5, 6, INT32_MIN, INT32_MAX};
  Yhfs_File* f = create("e.mos");
  for (int32_t v : values) {
    // A missing string ignores its text; an empty one is "".
    Rec r{v,
          {0, const_cast<Ytxt_Text*>(u"ignored")},
          {1, const_cast<Ytxt_Text*>(u"")},
          {4, const_cast<Ytxt_Text*>(u"abc")}};
    // The number is part of the name, giving N-1, N3 and so on. Distinct names matter because
    // creating over an existing name would replace the earlier node.
    const std::u16string name = u"N" + sc::ytxt::fromUtf8(std::to_string(v));
    ASSERT_EQ(
        yhfs_ObjectWrite(f, u":", name.c_str(), u"Rec", YHFS_WRITE_CREATE, &r, design(f), nullptr),
        0);
  }
  close(f);
  f = open("e.mos", u"rb");
  for (int32_t v : values) {
    const std::u16string name = u"N" + sc::ytxt::fromUtf8(std::to_string(v));
    Rec r{};
    ASSERT_EQ(yhfs_ObjectRead(f, u":", name.c_str(), YHFS_BY_NAME, &r, design(f), nullptr), 0);
    EXPECT_EQ(r.area, v);
    // Missing comes back as count 0 with a null pointer, empty as count 1 with only the
    // terminator, so a reader can tell them apart by either member.
    EXPECT_EQ(r.missing.count, 0);
    EXPECT_EQ(r.missing.text, nullptr);
    EXPECT_EQ(r.empty.count, 1);
    ASSERT_NE(r.empty.text, nullptr);
    EXPECT_EQ(r.empty.text[0], u'\0');
    EXPECT_EQ(utf8(r.text.text), "abc");
    ymif_RecordClear(design(f), &r);
  }
  close(f);
}

}  // namespace
