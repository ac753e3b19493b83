// What layers keep besides pixels: statistics, excluded values, colour
// tables, class names, descriptors, contrast tables, bin functions, and the
// extension points for virtual layers, AOIs and metadata domains.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gdal.h>

#include "raster_test_util.hpp"
#include "yimg.hpp"
#include "ymet.h"

using namespace sctest::rtest;
using sctest::utf8;
using sctest::wide;

// Exercises the yimg layer calls on small rasters built in temporary directories, mostly by
// setting options or writing metadata, closing the layer and reading the results through a freshly
// opened one. The close matters: statistics requested by option are stored then, so a check on the
// reopened file comes after it. Virtual layers and AOIs instead go through callbacks defined here,
// which the library calls back during reads, option changes and statistics. The AOI callbacks
// share a counter of live copies, and their hooks are process-wide, so the test using them puts
// the former ones back.
TEST(Statistics, ComputedAtCloseExcludingValuesAndStoredWithTheFile) {
  sctest::TempDir dir;
  const std::string file = dir.file("s.tif");
  Names names = layerNames(file, 1);
  Err err;
  Stack s(yimg_LayerStackCreate(names.get(), 1, YGDA_F32, 4, 2, yint_GetInit(), &err, 0));
  ASSERT_TRUE(s);
  Rect r = rect(4, 2, YGDA_F64);
  const double v[8] = {1, 2, 3, 4, -9999, std::numeric_limits<double>::quiet_NaN(), 100, 5};
  // Fills row by row: index 4, the -9999, lands at column 0 of row 1. The NaN is on neither list
  // below and still has to stay out of the results.
  for (int i = 0; i < 8; ++i) set(r.get(), i % 4, i / 4, v[i]);
  ASSERT_EQ(yimg_LayerWrite(s->layers[0], 0, 0, 4, 2, r.get(), &err), 0);
  Values excluded{100};
  Values nulls{-9999};
  Ymet_MeterInfo* meter = ymet_MeterInfoCreate(nullptr, u"stats", nullptr, nullptr);
  // The options are a variadic list ended by 0, each followed by its own arguments;
  // YIMG_OPT_COMPUTE_STATS takes none. The call only records the request, and the pass over the
  // pixels runs at close, so the meter has to live until then.
  ASSERT_EQ(yimg_LayerStackChangeOptions(s.get(), &err, YIMG_OPT_COMPUTE_STATS, YIMG_OPT_METER,
                                         meter, YIMG_OPT_STATS_EXCLUDED, excluded.d, YIMG_OPT_AOI,
                                         nullptr, YIMG_OPT_NULL_VALUES, nulls.d, 0),
            0)
      << err.text();
  // release() hands the stack over to the explicit close, so the wrapper doesn't close it a second
  // time and the return code can be checked.
  ASSERT_EQ(yimg_LayerStackClose(s.release(), &err), 0) << err.text();
  EXPECT_EQ(meter->percent, 100.0);
  ymet_MeterInfoDelete(meter);

  Layer l = openLayer(file);
  Ysta_Statistics* st = yimg_StatisticsRead(l.get(), nullptr, &err);
  ASSERT_NE(st, nullptr) << err.text();
  // Over 1, 2, 3, 4, 5: population standard deviation sqrt(2).
  EXPECT_EQ(st->minimum, 1);
  EXPECT_EQ(st->maximum, 5);
  EXPECT_NEAR(st->mean, 3, 1e-12);
  EXPECT_NEAR(st->stddev, std::sqrt(2.0), 1e-12);
  ysta_StatisticsDelete(st);
  Ygda_BaseData* ex = yimg_StatisticsAreValuesExcluded(l.get(), &err);
  ASSERT_NE(ex, nullptr);
  EXPECT_EQ(ex->rows, 1);
  EXPECT_EQ(ygda_BaseDataGetElement(ex, 0, 0), 100);
  ygda_BaseDataDelete(ex);
  // The two lists stay apart in the file: the statistics call returns the excluded 100, the
  // histogram call the null value -9999.
  Ygda_BaseData* hx = yimg_HistogramAreValuesExcluded(l.get(), &err);
  ASSERT_NE(hx, nullptr);
  EXPECT_EQ(ygda_BaseDataGetElement(hx, 0, 0), -9999);
  ygda_BaseDataDelete(hx);
}

// Absent statistics and absent lists come back as null pointers, and a computation without a
// single valid pixel does too. That last case is no failure for the close, which still returns 0.
TEST(Statistics, NoneStoredIsAReportAndNoValidPixelStoresNone) {
  sctest::TempDir dir;
  writeU8(dir.file("a.tif"), 4, 4, [](int, int) { return 3; });
  Layer l = openLayer(dir.file("a.tif"));
  Err err;
  EXPECT_EQ(yimg_StatisticsRead(l.get(), nullptr, &err), nullptr);
  EXPECT_TRUE(err);
  EXPECT_EQ(yimg_StatisticsAreValuesExcluded(l.get(), &err), nullptr);
  EXPECT_EQ(yimg_HistogramAreValuesExcluded(l.get(), &err), nullptr);
  // Every pixel a null value: computing gives a report, closing stores none.
  Values nulls{3};
  // All 16 pixels are 3, so this null list leaves nothing to count.
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_NULL_VALUES, nulls.d,
                                    YIMG_OPT_COMPUTE_STATS, 0),
            0);
  EXPECT_EQ(yimg_StatisticsCompute(l.get(), 0, nullptr, &err), nullptr);
  EXPECT_TRUE(err);
  EXPECT_EQ(yimg_LayerClose(l.release(), &err), 0) << err.text();
  // A new layer shows what the file holds, not what the closed layer had in memory.
  Layer again = openLayer(dir.file("a.tif"));
  EXPECT_EQ(yimg_StatisticsRead(again.get(), nullptr, &err), nullptr);
}

TEST(ThematicMetadata, TablesAndNamesSurviveAReopen) {
  sctest::TempDir dir;
  const std::string file = dir.file("t.tif");
  Names names = layerNames(file, 1);
  Err err;
  Stack s(yimg_LayerStackCreate(names.get(), YIMG_LAYER_THEMATIC, YGDA_U1, 8, 8, yint_GetInit(),
                                &err, 0));
  ASSERT_TRUE(s) << err.text();
  Yimg_Layer* l = s->layers[0];
  EXPECT_EQ(yimg_DescriptorEntryCount(l), 0);
  // The table name is significant: "Descriptor_Table" with 2 rows is accepted and gives the entry
  // count of 2 after the reopen, while any such call for "Other_Table" fails with -1.
  ASSERT_EQ(yimg_TableCreate(l, u"Descriptor_Table", 2, &err), 0) << err.text();
  EXPECT_EQ(yimg_TableCreate(l, u"Other_Table", 2, &err), -1);
  Ysta_ColorTable* ct = ysta_ColorTableCreate(2, &err);
  // Indexed by channel first, then by entry, so these three lines give the colour of class 1.
  ct->channels[0][1] = 1.0;
  ct->channels[1][1] = 0.5;
  ct->channels[2][1] = 0.25;
  ASSERT_EQ(yimg_ColorTableWrite(l, ct, &err), 0) << err.text();
  // Writing doesn't take ownership: the caller frees the table here, as it does the class names,
  // contrast table and bin function below.
  ysta_ColorTableDelete(ct, nullptr);
  Ystr_StringList* classes = ystr_StringListCreate(0);
  ystr_StringListAppend(classes, u"Background");
  ystr_StringListAppend(classes, u"Excluded");
  ASSERT_EQ(yimg_ClassNamesWrite(l, classes, &err), 0) << err.text();
  ystr_StringListDelete(classes);
  Ysta_ContrastTable* contrast = ysta_ContrastTableCreate(3, &err);
  contrast->values[0] = -1;  // kept within [0, 1]
  contrast->values[1] = 0.125;
  contrast->values[2] = 1;
  ASSERT_EQ(yimg_ContrastTableWrite(l, contrast, &err), 0);
  ysta_ContrastTableDelete(contrast);
  // Two bins over -0.5 to 1.5 are each (1.5 + 0.5) / 2 = 1 wide, which centres them on 0 and 1,
  // the two values a YGDA_U1 pixel can have.
  Ydsc_BinFunction* bf = ydsc_BinFunctionCreateLinear(-0.5, 1.5, 2);
  ASSERT_EQ(yimg_LayerBinFunctionWrite(l, bf, &err), 0);
  ydsc_BinFunctionFree(bf);
  // Closes the stack so that the file is complete before it is opened again; l dangles from here
  // on.
  s.reset();

  Layer back = openLayer(file);
  EXPECT_EQ(back->layerType, YIMG_LAYER_THEMATIC);
  EXPECT_EQ(back->pixelType, YGDA_U1);
  EXPECT_EQ(yimg_DescriptorEntryCount(back.get()), 2);
  // Asks for 3 entries where 2 were written: the result has the requested length, and the extra
  // entry 2 reads as 0.
  Ysta_ColorTable* rct = yimg_ColorTableRead(back.get(), 3, &err);
  ASSERT_NE(rct, nullptr) << err.text();
  EXPECT_EQ(rct->count, 3);
  EXPECT_EQ(rct->channels[0][1], 1.0);
  // The tolerance is half a step of an 8-bit channel: 0.5 * 255 = 127.5 has no exact byte, and
  // either neighbour is 0.5 / 255 away.
  EXPECT_NEAR(rct->channels[1][1], 0.5, 0.5 / 255);
  EXPECT_NEAR(rct->channels[2][1], 0.25, 0.5 / 255);
  EXPECT_EQ(rct->channels[0][2], 0.0);
  ysta_ColorTableDelete(rct, nullptr);
  Ystr_StringList* rc = yimg_ClassNamesRead(back.get(), 0, &err);
  ASSERT_NE(rc, nullptr) << err.text();
  ASSERT_EQ(rc->count, 2);
  EXPECT_EQ(utf8(rc->strings[1]), "Excluded");
  ystr_StringListDelete(rc);
  Ysta_ContrastTable* rt = ysta_ContrastTableRead(back.get(), 0, 0, -1, &err);
  ASSERT_NE(rt, nullptr) << err.text();
  // The -1 written above comes back as 0, while 0.125 and 1 return exactly.
  EXPECT_EQ(std::vector<double>(rt->values, rt->values + rt->count),
            (std::vector<double>{0, 0.125, 1}));
  ysta_ContrastTableDelete(rt);
  Ydsc_BinFunction* rbf = yimg_LayerBinFunctionGet(back.get(), &err);
  ASSERT_NE(rbf, nullptr);
  EXPECT_EQ(rbf->type, YDSC_LINEAR);
  EXPECT_EQ(rbf->numBins, 2);
  EXPECT_EQ(rbf->minLimit, -0.5);
  ydsc_BinFunctionFree(rbf);

  writeU8(dir.file("plain.tif"), 2, 2, [](int, int) { return 0; });
  Layer plain = openLayer(dir.file("plain.tif"));
  EXPECT_EQ(yimg_ColorTableRead(plain.get(), 0, &err), nullptr);
  EXPECT_TRUE(err);
  EXPECT_EQ(ysta_ContrastTableRead(plain.get(), 0, 0, -1, &err), nullptr);
  EXPECT_TRUE(err);
  // Unlike the colour and contrast tables, a bin function nobody wrote is no error: this 8-bit
  // layer answers with 256 bins, which the caller frees as usual.
  Ydsc_BinFunction* dflt = yimg_LayerBinFunctionGet(plain.get(), &err);
  ASSERT_NE(dflt, nullptr) << "the default bin function";
  EXPECT_EQ(dflt->numBins, 256);
  ydsc_BinFunctionFree(dflt);
}

namespace {

// A virtual layer whose pixel is 1 on the diagonal, like a mask from code.
class Diagonal : public sc::yimg::VirtualLayer {
 public:
  int32_t width() const override { return 10; }
  int32_t height() const override { return 6; }
  // Fills a w by h window whose top left is layer pixel (c, r), stepping stride from one row of
  // out to the next. Failure is false plus a report in *err.
  bool read(int32_t c, int32_t r, int32_t w, int32_t h, uint8_t* out, std::ptrdiff_t stride,
            Yerr_ErrorReport** err) override {
    EXPECT_TRUE(c >= 0 && r >= 0 && c + w <= 10 && r + h <= 6) << "only inside the grid";
    // Fails only for windows that start at column 9; one that starts further left and covers it
    // succeeds. The comma expression stores the report first, then returns false.
    if (c == 9)
      return *err =
                 yerr_CreateErrorReport(u"Diagonal", 1, 2, nullptr, u"column 9 is broken", nullptr),
             false;
    // Compares layer coordinates, not window ones: a window at (2, 0) has its first 1 at x = 0, y
    // = 2.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out[y * stride + x] = (c + x) == (r + y) ? 1 : 0;
    return true;
  }
};

// Receives the part of the name before "(:TestDiagonal)". Any text but "missing" yields a new
// layer owned by the caller; "missing" yields null and a report.
std::unique_ptr<sc::yimg::VirtualLayer> openDiagonal(const Ytxt_Text* file, Yint_InitData*,
                                                     Yerr_ErrorReport** err) {
  if (utf8(file) == "missing") {
    *err = yerr_CreateErrorReport(u"openDiagonal", 1, 2, nullptr, u"no such AOI", nullptr);
    return nullptr;
  }
  return std::make_unique<Diagonal>();
}

struct FakeAoi {
  int column;  // the AOI is this one column of the layer
};
// Copies made minus copies freed. AOIs on a test's own stack don't count, so 1 means a layer holds
// a single copy and 0 that nothing leaked.
int g_liveAois = 0;
void* copyAoi(const void* a, Yerr_ErrorReport**) {
  ++g_liveAois;
  return new FakeAoi(*static_cast<const FakeAoi*>(a));
}
void freeAoi(void* a) {
  --g_liveAois;
  delete static_cast<FakeAoi*>(a);
}
// Writes 1 for pixels in the AOI's column and 0 elsewhere, whatever the row. With column 3, a
// window from c = 0 of width 5 gets 0 0 0 1 0 in each row.
bool maskAoi(const void* a, Yimg_Layer*, int32_t c, int32_t, int32_t w, int32_t h, uint8_t* mask,
             std::ptrdiff_t stride, Yerr_ErrorReport**) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      mask[y * stride + x] = (c + x) == static_cast<const FakeAoi*>(a)->column;
  return true;
}

}  // namespace

TEST(ExtensionPoints, VirtualLayersReadThroughTheProvider) {
  sc::yimg::registerVirtualLayer(u"TestDiagonal", &openDiagonal);
  Err err;
  Names names(yimg_LayerGetNames(u"anything(:TestDiagonal)", yint_GetInit(), &err));
  ASSERT_TRUE(names) << err.text();
  ASSERT_EQ(names->count, 1);
  Stack s(yimg_LayerStackOpen(names.get(), yint_GetInit(), &err, 0));
  ASSERT_TRUE(s) << err.text();
  Yimg_Layer* l = s->layers[0];
  EXPECT_EQ(l->pixelType, YGDA_U8);
  EXPECT_EQ(l->width, 10);
  Rect r = rect(4, 4, YGDA_F64);
  // The window starts outside the 10 by 6 grid, so the caller has to clip it before
  // Diagonal::read, which checks its bounds. Window pixel (2, 2) is layer pixel (0, 0), hence 1;
  // (3, 2) is (1, 0), hence 0.
  ASSERT_EQ(yimg_LayerRead(l, -2, -2, 4, 4, r.get(), &err), 0) << err.text();
  EXPECT_EQ(at(r.get(), 0, 0), 0) << "outside the grid";
  EXPECT_EQ(at(r.get(), 2, 2), 1);
  EXPECT_EQ(at(r.get(), 3, 2), 0);
  EXPECT_EQ(at(r.get(), 3, 3), 1);
  // Resampled like any layer: shifted by one column.
  XForm shift(yxfr_XFormCreateAffine(1, 0, 1, 0, 1, 0, nullptr));
  ASSERT_EQ(
      yimg_LayerChangeOptions(l, &err, YIMG_OPT_RESAMPLE, shift.get(), u"Nearest Neighbor", 0), 0);
  Rect row = rect(3, 1, YGDA_U8);
  // Under the shift, column 1 of row 2 samples layer pixel (2, 2), which is on the diagonal.
  ASSERT_EQ(yimg_LayerRead(l, 0, 2, 3, 1, row.get(), &err), 0) << err.text();
  EXPECT_EQ(at(row.get(), 1, 0), 1);
  // The provider's failures are reports; it is read-only.
  ASSERT_EQ(yimg_LayerChangeOptions(l, &err, YIMG_OPT_RESAMPLE, nullptr, u"Nearest Neighbor", 0),
            0);
  // Works only because the transform was cleared: with the shift still set, column 9 would map to
  // column 10, outside the grid, and never reach the failing read.
  EXPECT_EQ(yimg_LayerRead(l, 9, 0, 1, 1, row.get(), &err), -1);
  EXPECT_NE(err.text().find("column 9 is broken"), std::string::npos) << err.text();
  EXPECT_EQ(yimg_LayerWrite(l, 0, 0, 1, 1, row.get(), &err), -1);
  EXPECT_EQ(yimg_LayerOpen(u"missing(:TestDiagonal)", yint_GetInit(), &err, 0), nullptr);
  EXPECT_NE(err.text().find("no such AOI"), std::string::npos) << err.text();
}

TEST(ExtensionPoints, Option27KeepsACopyAndMasksTheStatistics) {
  sctest::TempDir dir;
  // Each column holds its own range of values; column 3 has 30, 31 and 32, so the minimum and
  // maximum below tell which column was masked in.
  writeU8(dir.file("a.tif"), 5, 3, [](int c, int r) { return 10 * c + r; });
  Layer l = openLayer(dir.file("a.tif"));
  FakeAoi aoi{3};
  Err err;
  // Installs empty hooks and keeps the former ones for the last line of the test. Without hooks
  // the option is refused, even for a valid pointer.
  const sc::yimg::AoiHooks installed = sc::yimg::setAoiHooks({});
  EXPECT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_AOI, &aoi, 0), -1)
      << "no AOI support installed";
  EXPECT_TRUE(err);
  sc::yimg::setAoiHooks({&copyAoi, &freeAoi, &maskAoi});
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_AOI, &aoi, 0), 0) << err.text();
  ASSERT_NE(yimg_LayerAoiGet(l.get()), nullptr);
  EXPECT_NE(yimg_LayerAoiGet(l.get()), &aoi) << "the layer keeps its own copy";
  EXPECT_EQ(g_liveAois, 1);
  Ysta_Statistics* st = yimg_StatisticsCompute(l.get(), 0, nullptr, &err);
  ASSERT_NE(st, nullptr) << err.text();
  EXPECT_EQ(st->minimum, 30);
  EXPECT_EQ(st->maximum, 32);
  ysta_StatisticsDelete(st);
  FakeAoi other{0};
  // Replacing the AOI makes one copy and frees one, so the count stays at 1.
  ASSERT_EQ(yimg_LayerChangeOptions(l.get(), &err, YIMG_OPT_AOI, &other, 0), 0);
  EXPECT_EQ(g_liveAois, 1) << "the previous copy is freed";
  // The layer goes while the test's hooks are still installed, so its copy is released through
  // freeAoi and counted.
  l.reset();
  EXPECT_EQ(g_liveAois, 0) << "closing frees the AOI";
  sc::yimg::setAoiHooks(installed);
}

TEST(ExtensionPoints, MetadataDomainsOfFiles) {
  sctest::TempDir dir;
  const std::string file = dir.file("m.tif");
  writeU8(file, 4, 4, [](int, int) { return 1; });
  Err err;
  sc::yimg::MetadataItems items{{"FIELD_1", "x f64"}, {"VALUE_1", "0.10000000000000001"}};
  // The write names a node of the file, the read below only the file itself, and both reach the
  // same domain: the domain string selects the items, not the node.
  ASSERT_TRUE(sc::yimg::writeFileMetadataDomain(wide(file + "(:Corners)").c_str(),
                                                "YMOS_OBJ:Corners", items, &err))
      << err.text();
  sc::yimg::MetadataItems back;
  ASSERT_TRUE(sc::yimg::readFileMetadataDomain(wide(file).c_str(), "YMOS_OBJ:Corners", back, &err));
  EXPECT_EQ(back, items);
  // An unknown domain is a success with no items, and back, which still held two, is emptied. Only
  // a file that can't be opened gives false, as "none.tif" shows further down.
  ASSERT_TRUE(sc::yimg::readFileMetadataDomain(wide(file).c_str(), "YMOS_OBJ:Other", back, &err));
  EXPECT_TRUE(back.empty());
  // While the file is open its dataset is used, and the items stay in the file.
  {
    Layer l = openLayer(file);
    ASSERT_TRUE(sc::yimg::writeFileMetadataDomain(wide(file).c_str(), "YMOS_OBJ:Other",
                                                  {{"A", "1"}}, &err));
    ASSERT_TRUE(sc::yimg::readFileMetadataDomain(wide(file).c_str(), "YMOS_OBJ:Other", back, &err));
    EXPECT_EQ(back.size(), 1u);
  }
  // The layer has been closed by the end of the block, so this read finds the item in the file
  // rather than in an open dataset.
  ASSERT_TRUE(sc::yimg::readFileMetadataDomain(wide(file).c_str(), "YMOS_OBJ:Other", back, &err));
  EXPECT_EQ(back.size(), 1u);
  // A format that cannot hold the items keeps them beside the file.
  const std::string png = dir.file("m.png");
  {
    GDALDatasetH src = GDALOpen(file.c_str(), GA_ReadOnly);
    GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName("PNG"), png.c_str(), src, FALSE, nullptr,
                                      nullptr, nullptr);
    ASSERT_NE(out, nullptr);
    // Closing completes the PNG on disk before it is opened by name below; the copy is closed
    // before its source.
    GDALClose(out);
    GDALClose(src);
  }
  ASSERT_TRUE(sc::yimg::writeFileMetadataDomain(wide(png).c_str(), "YMOS_OBJ:Corners", items, &err))
      << err.text();
  ASSERT_TRUE(sc::yimg::readFileMetadataDomain(wide(png).c_str(), "YMOS_OBJ:Corners", back, &err));
  EXPECT_EQ(back, items);
  EXPECT_EQ(access((png + ".aux.xml").c_str(), F_OK), 0);
  EXPECT_FALSE(
      sc::yimg::readFileMetadataDomain(wide(dir.file("none.tif")).c_str(), "X", back, &err));
  EXPECT_TRUE(err);
  std::u16string f, node;
  // Only a "(:" group that ends the name is split off: the plain "(b)" stays in the file part, and
  // text after the closing parenthesis, as in "a(:b)c", makes the split fail.
  EXPECT_TRUE(sc::yimg::splitLayerName(u"a(b)(:Corners)", f, node));
  EXPECT_EQ(f, u"a(b)");
  EXPECT_EQ(node, u"Corners");
  EXPECT_FALSE(sc::yimg::splitLayerName(u"a(:b)c", f, node));
}

TEST(ThematicMetadata, StatisticsGiveTheDescriptorOfTheHistogram) {
  sctest::TempDir dir;
  Err err;
  for (int type : {YIMG_LAYER_THEMATIC, YIMG_LAYER_ATHEMATIC}) {
    const std::string file = dir.file(std::to_string(type).append("k.tif"));
    Names names = layerNames(file, 1);
    Stack s(yimg_LayerStackCreate(names.get(), type, YGDA_U8, 4, 1, yint_GetInit(), &err, 0));
    ASSERT_TRUE(s);
    Rect r = rect(4, 1, YGDA_U8);
    for (int c = 0; c < 4; ++c) set(r.get(), c, 0, c * 2);  // classes 0 to 6
    ASSERT_EQ(yimg_LayerWrite(s->layers[0], 0, 0, 4, 1, r.get(), &err), 0);
    EXPECT_EQ(yimg_DescriptorEntryCount(s->layers[0]), 0) << "no statistics yet";
    ASSERT_EQ(yimg_LayerStackChangeOptions(s.get(), &err, YIMG_OPT_COMPUTE_STATS, 0), 0);
    s.reset();
    Layer l = openLayer(file);
    // The thematic count runs from class 0 to the highest value present, so 0, 2, 4 and 6 give 7
    // entries, unused classes included. The athematic layer gets 256 for the same pixels.
    EXPECT_EQ(yimg_DescriptorEntryCount(l.get()), type == YIMG_LAYER_THEMATIC ? 7 : 256);
  }
}

// Layers of small integers are counted value by value instead of summed
// pixel by pixel: the statistics must be the very same numbers as those of
// the same values in a float layer (which takes the pixel pass), with null
// and excluded values among them.
TEST(Statistics, SmallIntegerLayersGiveThePixelPassResultsBitForBit) {
  sctest::TempDir dir;
  // The fixed seed makes each run draw the same pixels, so a mismatch can be repeated.
  std::mt19937 rng(11);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    const int cols = 31 + trial, rows = 17;
    // Trials cycle through the ranges 0 to 1, 0 to 255 and 0 to 7, starting with 0 to 1 at trial
    // 0.
    const int top = trial % 3 == 0 ? 1 : trial % 3 == 1 ? 255 : 7;
    std::vector<double> v(static_cast<size_t>(cols * rows));
    for (double& x : v) x = std::uniform_int_distribution<int>(0, top)(rng);
    const std::string u8 = dir.file("u8_" + std::to_string(trial) + ".tif");
    writeU8(u8, cols, rows, [&](int c, int r) { return v[static_cast<size_t>(r * cols + c)]; });
    const std::string f32 = dir.file("f32_" + std::to_string(trial) + ".tif");
    Names names = layerNames(f32, 1);
    Err err;
    Stack s(yimg_LayerStackCreate(names.get(), 1, YGDA_F32, cols, rows, yint_GetInit(), &err, 0));
    ASSERT_TRUE(s);
    Rect all = rect(cols, rows, YGDA_F64);
    // i % cols and i / cols undo the r * cols + c used for the byte file, so both layers hold the
    // same value at the same pixel.
    for (int i = 0; i < cols * rows; ++i) set(all.get(), i % cols, i / cols, v[size_t(i)]);
    ASSERT_EQ(yimg_LayerWrite(s->layers[0], 0, 0, cols, rows, all.get(), &err), 0);
    Layer byte = openLayer(u8);
    // The null value alternates between 0 and 1. Of the excluded values, 3 can occur only when top
    // is 7 or 255, and 250 only when it is 255. With top at 1 the null removes one of the two
    // values, leaving a layer of one constant.
    Values nulls{static_cast<double>(trial % 2)}, excluded{3, 250};
    for (Yimg_Layer* l : {byte.get(), s->layers[0]})
      ASSERT_EQ(yimg_LayerChangeOptions(l, &err, YIMG_OPT_NULL_VALUES, nulls.d,
                                        YIMG_OPT_STATS_EXCLUDED, excluded.d, 0),
                0);
    Ysta_Statistics* a = yimg_StatisticsCompute(byte.get(), 0, nullptr, &err);
    Ysta_Statistics* b = yimg_StatisticsCompute(s->layers[0], 0, nullptr, &err);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Exact comparison on purpose, for the mean and deviation too: a tolerance would hide a
    // different order of summing.
    EXPECT_EQ(a->minimum, b->minimum);
    EXPECT_EQ(a->maximum, b->maximum);
    EXPECT_EQ(a->mean, b->mean);
    EXPECT_EQ(a->stddev, b->stddev);
    EXPECT_EQ(a->count, b->count);
    ysta_StatisticsDelete(a);
    ysta_StatisticsDelete(b);
  }
}
