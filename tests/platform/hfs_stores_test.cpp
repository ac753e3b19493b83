// Map information, projection parameters and transforms attached to the
// nodes of hierarchical files.
#include <gtest/gtest.h>

#include "hfs_internal.hpp"
#include "sc_test.hpp"
#include "yhfs.h"
#include "ytxt.hpp"
#include "yxfr.h"

using sctest::message;
using sctest::utf8;

namespace {

// Writes projection records and transforms onto nodes of a hierarchical file and reads them back,
// checking the values and how absence and damage are told apart. The fixture keeps one file with
// three nodes open in a temporary folder, and the tests reach it through f. Round trips close and
// reopen the file before reading, so that values come from disk, while the damage tests put
// malformed attachments straight onto a node and read them at once. A missing attachment gives
// null without a report; a missing node or an unusable record gives null with one.
class HfsStores : public ::testing::Test {
 protected:
  // Image_1 is written before its child Resample_Info, and Rotation stands beside it. Each record
  // is a single integer, since the tests need only the nodes themselves. Names used as missing
  // nodes, such as Image_9, must not be created here.
  void SetUp() override {
    file = sctest::wide(dir.file("s.hfs"));
    f = yhfs_FileCreate(file.c_str(), nullptr, nullptr, 0);
    ASSERT_NE(f, nullptr);
    const Ymif_Design* d =
        ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"R", nullptr, YMIF_LONG, u"v", 0);
    int32_t v = 1;
    for (const char16_t* n : {u"Image_1", u"Rotation"})
      ASSERT_EQ(yhfs_ObjectWrite(f, u":", n, nullptr, YHFS_WRITE_CREATE, &v, d, nullptr), 0);
    ASSERT_EQ(yhfs_ObjectWrite(f, u":Image_1", u"Resample_Info", nullptr, YHFS_WRITE_CREATE, &v, d,
                               nullptr),
              0);
  }
  // Closing first sends what was written through the file, so later reads cannot be served from
  // the old handle. The default mode is for reading only; a test that writes afterwards passes
  // r+b.
  void reopen(const char16_t* mode = u"rb") {
    ASSERT_EQ(yhfs_FileClose(f, nullptr), 0);
    Yerr_ErrorReport* err = nullptr;
    f = yhfs_FileOpen(file.c_str(), mode, nullptr, &err);
    ASSERT_NE(f, nullptr) << message(err);
  }
  void TearDown() override { yhfs_FileClose(f, nullptr); }

  // Carries (x, y) through t.
  static std::pair<double, double> apply(const Yxfr_XForm* t, double x, double y) {
    // The point is one column of two rows, x above y. It is source and destination at once, so the
    // transform has to work in place.
    Ygda_BaseData* p = ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
    ygda_BaseDataSetElement(p, 0, 0, x);
    ygda_BaseDataSetElement(p, 1, 0, y);
    EXPECT_EQ(yxfr_Transform(t, p, p, nullptr), 0);
    std::pair<double, double> r{ygda_BaseDataGetElement(p, 0, 0), ygda_BaseDataGetElement(p, 1, 0)};
    ygda_BaseDataDelete(p);
    return r;
  }

  sctest::TempDir dir;
  std::u16string file;
  Yhfs_File* f = nullptr;
};

TEST_F(HfsStores, MapInfoAndProParametersRoundTrip) {
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  mi->proName = yprj_CharStrCreate(u"UTM");
  mi->units = yprj_CharStrCreate(u"meters");
  // The centres lie 990 apart on each axis, 99 steps of 10. The fractions .5 and .25 are exact in
  // binary, so the values read back can be compared with plain equality.
  mi->upperLeftCenter = {500000.5, 4200000.25};
  mi->lowerRightCenter = {500990.5, 4199010.25};
  mi->pixelSize = {10, 10};
  Yprj_ProParameters* pp = yprj_ProParametersCreate();
  pp->proType = 1;
  pp->proNumber = 32633;
  pp->proName = yprj_CharStrCreate(u"UTM");
  pp->proZone = -33;
  pp->definition = yprj_CharStrCreate(u"PROJCRS[\"x\"]");
  Yerr_ErrorReport* err = nullptr;
  ASSERT_EQ(yprj_MapInfoWrite(f, u":Image_1", mi, &err), 0) << message(err);
  ASSERT_EQ(yprj_ProParametersWrite(f, u":Image_1", pp, &err), 0) << message(err);
  EXPECT_EQ(yprj_MapInfoWrite(f, u":Image_9", mi, &err), -1);
  // err still holds the address of the deleted report after this. The null checks further down
  // pass only if a call with nothing to report stores null through the pointer.
  yerr_DeleteErrorReport(err);
  yprj_MapInfoFree(mi);
  yprj_ProParametersFree(pp);
  reopen();

  mi = yprj_MapInfoRead(f, u":Image_1", 0, 0, &err);
  ASSERT_NE(mi, nullptr) << message(err);
  EXPECT_EQ(utf8(mi->proName), "UTM");
  EXPECT_EQ(utf8(mi->units), "meters");
  EXPECT_EQ(mi->upperLeftCenter.y, 4200000.25);
  EXPECT_EQ(mi->lowerRightCenter.x, 500990.5);
  EXPECT_EQ(mi->pixelSize.height, 10);
  yprj_MapInfoFree(mi);
  pp = yprj_ProParametersRead(f, u":Image_1", 0, 0, &err);
  ASSERT_NE(pp, nullptr) << message(err);
  EXPECT_EQ(pp->proNumber, 32633);
  EXPECT_EQ(pp->proZone, -33);
  // A name that was never set comes back as null, not as an empty string.
  EXPECT_EQ(pp->spheroidName, nullptr);
  EXPECT_EQ(utf8(pp->definition), "PROJCRS[\"x\"]");
  yprj_ProParametersFree(pp);

  // None attached: null without a report; no such node: a report.
  EXPECT_EQ(yprj_MapInfoRead(f, u":Rotation", 0, 0, &err), nullptr);
  EXPECT_EQ(err, nullptr);
  // Resample_Info lies under Image_1, which does have parameters, so this also checks that a read
  // does not fall back to the parent.
  EXPECT_EQ(yprj_ProParametersRead(f, u":Image_1:Resample_Info", 0, 0, &err), nullptr);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(yprj_MapInfoRead(f, u":Image_2", 0, 0, &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
}

// An attached record whose field has another type than the record's is a
// report naming the node and the field.
TEST_F(HfsStores, DamagedMapInfoAndProParametersAreReports) {
  sc::hfs::Node* n = sc::hfs::resolve(f, u":Image_1");
  ASSERT_NE(n, nullptr);
  // The reader wants text in units and gets an integer; the second record gives proZone a double
  // where an integer belongs. Setting the attachments on the node directly bypasses the public
  // writers, which take typed structures.
  n->setAttachment(sc::hfs::kAttachMapInfo,
                   sc::hfs::ObjectBuilder(u"Yprj_MapInfo").i32(u"units", 3).finish());
  n->setAttachment(sc::hfs::kAttachProParameters,
                   sc::hfs::ObjectBuilder(u"Yprj_ProParameters").f64(u"proZone", 33).finish());
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yprj_MapInfoRead(f, u":Image_1", 0, 0, &err), nullptr);
  EXPECT_EQ(message(err),
            "Cannot read the map information at :Image_1: the field units has another type");
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(yprj_ProParametersRead(f, u":Image_1", 0, 0, &err), nullptr);
  EXPECT_EQ(
      message(err),
      "Cannot read the projection parameters at :Image_1: the field proZone has another type");
  yerr_DeleteErrorReport(err);
}

TEST_F(HfsStores, TransformsAtNodesAndNamedChildren) {
  // A second-order polynomial pair composed with an affine map.
  Yfga_Polynomial* fwd = yfga_BasePolynomialCreate(2, 2, 2, YGDA_F64, nullptr);
  Yfga_Polynomial* inv = yfga_BasePolynomialCreate(2, 2, 2, YGDA_F64, nullptr);
  for (Yfga_Polynomial* p : {fwd, inv}) {
    // Both start from the identity in the linear terms. The inverse negates the shift of 5 and the
    // 0.001 term, which undoes the forward map only roughly; that is enough here, because no point
    // is carried through the inverse.
    ygda_BaseDataSetElement(p->constants, 0, 0, p == fwd ? 5 : -5);
    ygda_BaseDataSetElement(p->coefficients, 0, 0, 1);
    ygda_BaseDataSetElement(p->coefficients, 1, 1, 1);
    ygda_BaseDataSetElement(p->coefficients, 0, 2, p == fwd ? 0.001 : -0.001);
  }
  Yerr_ErrorReport* err = nullptr;
  Yxfr_XForm* pair = yxfr_XFormCreateFromPolyPair(fwd, inv, &err);
  ASSERT_NE(pair, nullptr) << message(err);
  // The coefficients give x' = 2x + 0.5y + 1 and y' = -0.25x + 3y + 7, so the point (1, 1) goes to
  // (3.5, 9.75). The named transform is checked against that second value below.
  Yxfr_XForm* affine = yxfr_XFormCreateAffine(2, 0.5, 1, -0.25, 3, 7, nullptr);
  Yxfr_XForm* both = yxfr_XFormCompose(pair, affine, 0, nullptr);
  ASSERT_EQ(yxfr_XFormWrite(f, u":Image_1:Resample_Info", both, &err), 0) << message(err);
  ASSERT_EQ(yxfr_XFormWriteWithName(f, u":Rotation", affine, u"Output_2", &err), 0) << message(err);
  // The expected point comes from the transform in memory before the file is closed, so the
  // comparison is between the stored composition and the original, not between two reads.
  auto expected = apply(both, 12.5, -3);
  // The file must be writable this time, because the attachment is removed again near the end of
  // the test.
  reopen(u"r+b");

  Yxfr_XForm* t = yxfr_XFormRead(f, u":Image_1:Resample_Info", &err);
  ASSERT_NE(t, nullptr) << message(err);
  auto got = apply(t, 12.5, -3);
  EXPECT_DOUBLE_EQ(got.first, expected.first);
  EXPECT_DOUBLE_EQ(got.second, expected.second);
  // Only the existence of the inverse is checked, not its values.
  Yxfr_XForm* back = yxfr_XFormInvert(t, 0, &err);
  EXPECT_NE(back, nullptr) << message(err);  // the stored inverse came back too
  yxfr_XFormFree(&back, nullptr);
  yxfr_XFormFree(&t, nullptr);

  // The parent has none: a descendant's transform is never taken.
  EXPECT_EQ(yxfr_XFormRead(f, u":Image_1", &err), nullptr);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(yxfr_XFormRead(f, u":Image_7", &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);

  t = yxfr_XFormReadIfPresent(f, u":Rotation", u"Output_2", &err);
  ASSERT_NE(t, nullptr) << message(err);
  EXPECT_DOUBLE_EQ(apply(t, 1, 1).second, 9.75);
  yxfr_XFormFree(&t, nullptr);
  // Rotation has a transform under Output_2 alone, and asking for another name counts as absence,
  // not as an error.
  EXPECT_EQ(yxfr_XFormReadIfPresent(f, u":Rotation", u"Output_1", &err), nullptr);
  EXPECT_EQ(err, nullptr);

  // Writing null removes the attachment.
  ASSERT_EQ(yxfr_XFormWrite(f, u":Image_1:Resample_Info", nullptr, &err), 0);
  EXPECT_EQ(yxfr_XFormRead(f, u":Image_1:Resample_Info", &err), nullptr);
  EXPECT_EQ(err, nullptr);

  // The composition, its two parts and the polynomials behind the pair are each released here, so
  // passing them to the create calls did not hand over ownership.
  for (Yxfr_XForm** x : {&pair, &affine, &both}) yxfr_XFormFree(x, nullptr);
  yfga_PolynomialDelete(fwd);
  yfga_PolynomialDelete(inv);
}

TEST_F(HfsStores, DamagedStoredTransformIsReported) {
  // Field names carry the index of a transform node before the dot. The first case promises 3
  // parts while only node 0 is stored, and the last uses index 99999 in a record of two fields, so
  // neither count nor index may be believed before it is checked against the record.
  struct Case {
    const char* what;
    sc::hfs::Object object;
  } cases[] = {
      {"parts beyond the stored nodes", sc::hfs::ObjectBuilder(u"Yxfr_XForm")
                                            .string(u"0.#kind", u"composition")
                                            .i32(u"0.#parts", 3)
                                            .finish()},
      {"no kind", sc::hfs::ObjectBuilder(u"Yxfr_XForm").i32(u"0.#parts", 0).finish()},
      {"unknown kind", sc::hfs::ObjectBuilder(u"Yxfr_XForm")
                           .string(u"0.#kind", u"warp-drive")
                           .i32(u"0.#parts", 0)
                           .finish()},
      {"a node index beyond the fields", sc::hfs::ObjectBuilder(u"Yxfr_XForm")
                                             .string(u"0.#kind", u"x")
                                             .i32(u"99999.#parts", 0)
                                             .finish()},
  };
  sc::hfs::Node* n = sc::hfs::resolve(f, u":Rotation");
  for (Case& c : cases) {
    // Each pass replaces the previous attachment on the same node. The object is moved out of its
    // case, so a case can be used only once.
    n->setAttachment(sc::hfs::kAttachTransform, std::move(c.object));
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(yxfr_XFormRead(f, u":Rotation", &err), nullptr) << c.what;
    EXPECT_NE(err, nullptr) << c.what;
    yerr_DeleteErrorReport(err);
  }
}

}  // namespace
