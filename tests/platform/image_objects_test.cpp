// Named objects inside image files: the image-corner object and the
// calibration record.
#include "image_objects.hpp"

#include <gdal.h>
#include <gtest/gtest.h>

#include "sc_test.hpp"
#include "yimg.h"
#include "ymif.h"
#include "ymsc.h"
#include "ytxt.hpp"
#include "yxfr.h"

using sctest::message;
using sctest::utf8;

namespace {

// Stores records and a calibration inside an ordinary image file and reads them back by a name of
// the form file(:Object). The fixture makes a small GeoTIFF for each test, and the tests work on
// it through its path. A write takes a design, which describes the fields, together with a record
// laid out to match; a read builds both anew from the file, and the caller must release them.
// Failed reads have to leave the output pointers null and give a report.
class ImageObjects : public ::testing::Test {
 protected:
  // The drivers have to be registered before GTiff can be looked up. The image is 4 by 3 pixels
  // with one byte band, and it is closed so that it is complete on disk before the library opens
  // it by name.
  void SetUp() override {
    GDALAllRegister();
    path = dir.file("img.tif");
    GDALDatasetH ds =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 4, 3, 1, GDT_Byte, nullptr);
    ASSERT_NE(ds, nullptr);
    GDALClose(ds);
    image = sctest::wide(path);
  }
  sctest::TempDir dir;
  std::string path;
  std::u16string image;
};

// The order matters: a name and its value in the corners array are matched by index, both in the
// design and in the checks.
const char16_t* const kCornerFields[16] = {u"ULX",       u"ULY",       u"URX",       u"URY",
                                           u"LRX",       u"LRY",       u"LLX",       u"LLY",
                                           u"ULXNative", u"ULYNative", u"URXNative", u"URYNative",
                                           u"LRXNative", u"LRYNative", u"LLXNative", u"LLYNative"};

TEST_F(ImageObjects, CornersRoundTripThroughTheImageFile) {
  // The arguments are pairs of type code and field name, and the final 0 ends the list. Fields
  // declared with 14 read back as YMIF_DOUBLE below.
  const Ymif_Design* d = ymif_DesignCreate(
      nullptr, u"ImageCorners", nullptr, 14, kCornerFields[0], 14, kCornerFields[1], 14,
      kCornerFields[2], 14, kCornerFields[3], 14, kCornerFields[4], 14, kCornerFields[5], 14,
      kCornerFields[6], 14, kCornerFields[7], 14, kCornerFields[8], 14, kCornerFields[9], 14,
      kCornerFields[10], 14, kCornerFields[11], 14, kCornerFields[12], 14, kCornerFields[13], 14,
      kCornerFields[14], 14, kCornerFields[15], 0);
  ASSERT_NE(d, nullptr);
  double corners[16];
  // Most thirds have no finite binary form, so any loss of digits in storage would show. Index 0
  // gives -7/3, index 7 gives 0, and index 9 gives 450000 + 2/3, which mixes small and large
  // magnitudes.
  for (int i = 0; i < 16; ++i) corners[i] = (i - 7) / 3.0 + (i > 8 ? 4.5e5 : 0);
  std::u16string node = image + u"(:Corners)";
  Yerr_ErrorReport* err = nullptr;
  ASSERT_EQ(yimg_FileDataWrite(node.c_str(), d, corners, &err), 0) << message(err);
  // The design is gone before the read, so the names and types found afterwards come from the
  // file.
  ymif_DesignDestroy(d);

  Ymif_Design* got = nullptr;
  void* data = nullptr;
  ASSERT_EQ(yimg_FileDataRead(node.c_str(), &got, &data, &err), 0) << message(err);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(utf8(got->name), "ImageCorners");
  ASSERT_EQ(got->fieldCount, 16);
  const double* values = static_cast<const double*>(data);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(utf8(got->fields[i].name), utf8(kCornerFields[i]));
    EXPECT_EQ(got->fields[i].code, YMIF_DOUBLE);
    EXPECT_EQ(values[i], corners[i]) << i;  // " %.17g" keeps every bit
  }
  // Clearing needs the design to find what the fields hold, so it comes before the design is
  // destroyed, and the record block itself is freed in between.
  ymif_RecordClear(got, data);
  ymsc_HeapFree(data);
  ymif_DesignDestroy(got);

  // The image itself still opens as an image.
  Ystr_StringList* names = yimg_LayerGetNames(image.c_str(), yint_GetInit(), &err);
  ASSERT_NE(names, nullptr) << message(err);
  // The image has one band, so a count of 1 shows that the stored object is not taken for a layer.
  EXPECT_EQ(names->count, 1);
  ystr_StringListDelete(names);
}

TEST_F(ImageObjects, EveryStorableTypeAndItsWordsRoundTrip) {
  // The members must follow the order and types of the design below, because the library reads and
  // fills this memory by the design. The recordSize check guards the match.
  struct R {
    int32_t e;
    double fixed[2];
    Ymif_String s;
    Ymif_String missing;
    Ymif_DoubleArray a;
    Ymif_EnumArray ea;
  };
  // An enum lists its words after its name and closes them with a null; the fixed array gives its
  // length, 2, before its name. A missing null or length would shift every argument after it.
  const Ymif_Design* d = ymif_DesignCreate(
      nullptr, u"Mixed", nullptr, YMIF_ENUM, u"e", u"no smooth", u"smooth with 3x3 low pass",
      nullptr, YMIF_DOUBLE_FIXED, 2, u"fixed", YMIF_STRING, u"s", YMIF_STRING, u"missing",
      YMIF_DOUBLE_ARRAY, u"a", YMIF_ENUM_ARRAY, u"ea", u"off", u"on", nullptr, 0);
  double a[3] = {1e-300, -2.5, 3};
  // These numbers, like the 5 given to e, lie outside the two words of their enums. They must
  // survive as numbers although no word stands for them.
  int32_t ea[2] = {-1, 6};
  // The count 4 covers the three characters of the text and its terminator. The field missing has
  // count 0 and no text, and must come back with count 0.
  R r{5, {0.1, 0.2}, {4, const_cast<Ytxt_Text*>(u"x y")}, {0, nullptr}, {3, a}, {2, ea}};
  std::u16string node = image + u"(:Things)";
  Yerr_ErrorReport* err = nullptr;
  ASSERT_EQ(yimg_FileDataWrite(node.c_str(), d, &r, &err), 0) << message(err);
  ymif_DesignDestroy(d);
  Ymif_Design* got = nullptr;
  void* data = nullptr;
  ASSERT_EQ(yimg_FileDataRead(node.c_str(), &got, &data, &err), 0) << message(err);
  ASSERT_EQ(got->fieldCount, 6);
  EXPECT_EQ(got->recordSize, static_cast<int32_t>(sizeof(R)));
  ASSERT_EQ(got->fields[0].wordCount, 2);
  EXPECT_EQ(utf8(got->fields[0].words[1]), "smooth with 3x3 low pass");
  EXPECT_EQ(got->fields[1].count, 2);
  EXPECT_EQ(utf8(got->fields[5].words[0]), "off");
  const R* back = static_cast<const R*>(data);
  EXPECT_EQ(back->e, 5);
  EXPECT_EQ(back->fixed[1], 0.2);
  EXPECT_EQ(utf8(back->s.text), "x y");
  EXPECT_EQ(back->missing.count, 0);
  ASSERT_EQ(back->a.count, 3);
  EXPECT_EQ(back->a.values[0], 1e-300);
  ASSERT_EQ(back->ea.count, 2);
  EXPECT_EQ(back->ea.values[0], -1);
  ymif_RecordClear(got, data);
  ymsc_HeapFree(data);
  ymif_DesignDestroy(got);
}

TEST_F(ImageObjects, MissingObjectsAndBadNamesAreReported) {
  Ymif_Design* got = nullptr;
  void* data = nullptr;
  Yerr_ErrorReport* err = nullptr;
  // In turn: an object the image does not hold, a name with no object part, an object name of two
  // parts, and an image that does not exist. The outputs are shared by all passes, so each failure
  // must leave them null for the next.
  for (const std::u16string& name : {image + u"(:Corners)", image, image + u"(:a:b)",
                                     sctest::wide(dir.file("none.tif")) + u"(:Corners)"}) {
    EXPECT_EQ(yimg_FileDataRead(name.c_str(), &got, &data, &err), -1) << utf8(name.c_str());
    EXPECT_NE(err, nullptr);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(data, nullptr);
    yerr_DeleteErrorReport(err);
  }
  // A table field is expected to be refused on writing; the record is just one null table pointer.
  const Ymif_Design* d = ymif_DesignCreate(nullptr, u"T", nullptr, YMIF_TABLE, u"t", 0);
  Ygda_BaseData* t = nullptr;
  EXPECT_EQ(yimg_FileDataWrite((image + u"(:T)").c_str(), d, &t, &err), -1);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  ymif_DesignDestroy(d);
  // An image without a calibration gives a report here, not a silent null.
  EXPECT_EQ(yrec_CalibrationInfoNodeReadFile(image.c_str(), &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
}

TEST_F(ImageObjects, CalibrationRoundTrip) {
  Yxfr_XForm* t = yxfr_XFormCreateAffine(0.1, 0.01, -1000, -0.02, -0.1, 5000, nullptr);
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  mi->proName = yprj_CharStrCreate(u"UTM");
  mi->units = yprj_CharStrCreate(u"meters");
  // The map information fits the fixture's image: 30 across in steps of 10 is 4 columns, and 20
  // down is 3 rows.
  mi->upperLeftCenter = {10000, 50000};
  mi->lowerRightCenter = {10030, 49980};
  mi->pixelSize = {10, 10};
  Yrec_CalibrationInfo* info = yrec_CalibrationInfoCreate(t, mi, nullptr);
  Yerr_ErrorReport* err = nullptr;
  ASSERT_TRUE(sc::imgobj::writeCalibration(image.c_str(), info, &err)) << message(err);
  yrec_CalibrationInfoDelete(info);

  Yrec_CalibrationInfo* back = yrec_CalibrationInfoNodeReadFile(image.c_str(), &err);
  ASSERT_NE(back, nullptr) << message(err);
  ASSERT_NE(back->transform, nullptr);
  ASSERT_NE(back->mapInfo, nullptr);
  EXPECT_EQ(back->proParameters, nullptr);
  EXPECT_EQ(utf8(back->mapInfo->units), "meters");
  EXPECT_EQ(back->mapInfo->lowerRightCenter.y, 49980);
  Ygda_BaseData* p = ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  // This is the centre of column 1, row 1. The transform takes it to about (500.9, -199.2).
  ygda_BaseDataSetElement(p, 0, 0, 10010);
  ygda_BaseDataSetElement(p, 1, 0, 49990);
  ASSERT_EQ(yxfr_Transform(back->transform, p, p, &err), 0) << message(err);
  EXPECT_DOUBLE_EQ(ygda_BaseDataGetElement(p, 0, 0), 0.1 * 10010 + 0.01 * 49990 - 1000);
  EXPECT_DOUBLE_EQ(ygda_BaseDataGetElement(p, 1, 0), -0.02 * 10010 - 0.1 * 49990 + 5000);
  ygda_BaseDataDelete(p);
  yrec_CalibrationInfoDelete(back);
}

}  // namespace
