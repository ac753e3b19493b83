// Layer names, opening, creating, closing and destroying image files, and
// window reads and writes with pixel-type conversion.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>

#include <cpl_conv.h>
#include <gdal.h>

#include "raster_test_util.hpp"
#include "ymet.h"
#include "ypmg.h"

using namespace sctest::rtest;
using sctest::utf8;
using sctest::wide;

namespace {

// Any failure of stat counts as absent, whether the path is missing or a parent folder cannot be
// searched. A folder counts as existing, just as a file does.
bool exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// The name list lives only for this call, while the stack goes to the caller, who closes it by
// letting it go or by releasing it into yimg_LayerStackClose. On failure the result is empty and
// the report is in err, so callers test the stack first.
Stack create(const std::string& file, int bands, int type, int cols, int rows, Err& err) {
  Names names = layerNames(file, bands);
  return Stack(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, type, cols, rows,
                                     yint_GetInit(), &err, 0));
}

}  // namespace

TEST(LayerNames, FileLayersAndTheLastLayerPart) {
  sctest::TempDir dir;
  // A folder name with parentheses: only the last "(:...)" is the layer part.
  const std::string sub = dir.file("odd(:name)");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string file = sub + "/img(1).tif";
  std::string error;
  // Each pixel encodes its place as band * 100 + row * 10 + column, counted from 0, so a mix-up of
  // bands, rows or columns shows in the value. The largest is 223, which still fits U8.
  ASSERT_TRUE(scenegen::writeImage(
      file, 4, 3, 3, scenegen::PixelType::U8, std::nullopt, 0,
      [](int b, int c, int r) { return b * 100 + r * 10 + c; }, std::nullopt, error));
  Err err;
  Names names(yimg_LayerGetNames(wide(file).c_str(), yint_GetInit(), &err));
  ASSERT_TRUE(names) << err.text();
  ASSERT_EQ(names->count, 3);
  EXPECT_EQ(utf8(names->strings[2]), file + "(:Layer_3)");
  Stack stack(yimg_LayerStackOpen(names.get(), yint_GetInit(), &err, 0));
  ASSERT_TRUE(stack) << err.text();
  ASSERT_EQ(stack->count, 3);
  // The index into layers starts at 0 but band numbers and the names' Layer_N start at 1, so
  // layers[1] is band 2 and "Layer_2".
  EXPECT_EQ(stack->layers[1]->bandNumber, 2);
  EXPECT_EQ(stack->layers[1]->width, 4);
  EXPECT_EQ(stack->layers[1]->height, 3);
  EXPECT_EQ(stack->layers[1]->pixelType, YGDA_U8);
  EXPECT_EQ(utf8(stack->layers[1]->name), file + "(:Layer_2)");
  Rect r = rect(4, 3, YGDA_F64);
  ASSERT_EQ(yimg_LayerRead(stack->layers[2], 0, 0, 4, 3, r.get(), &err), 0) << err.text();
  // Third layer, column 3, row 2: 2 * 100 + 2 * 10 + 3 = 223.
  EXPECT_EQ(at(r.get(), 3, 2), 223);

  Yimg_LayerNameParts* parts = yimg_LayerNameParse(names->strings[0], &err);
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(utf8(parts->fileName), file);
  EXPECT_EQ(utf8(parts->layerPart), "Layer_1");
  // The joined name is a heap block separate from parts, so each is freed by its own call. It is
  // built from parts->fileName, so parts must stay alive until then.
  Ytxt_Text* joined = yimg_LayerNameCreate(parts->fileName, u"Layer_1", &err);
  EXPECT_EQ(utf8(joined), utf8(names->strings[0]));
  ymsc_HeapFree(joined);
  yimg_LayerNamePartsFree(parts);

  Ystr_StringList* blank = yimg_LayerNameStackCreate(2);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->count, 2);
  EXPECT_EQ(utf8(blank->strings[1]), "");
  ystr_StringListDelete(blank);

  // Layer 4 does not exist, nor does a node that names no layer.
  EXPECT_EQ(yimg_LayerOpen(layerName(file, 4).c_str(), yint_GetInit(), &err, 0), nullptr);
  EXPECT_TRUE(err);
  EXPECT_EQ(yimg_LayerOpen(wide(file + "(:Corners)").c_str(), yint_GetInit(), &err, 0), nullptr);
  EXPECT_TRUE(err);
}

TEST(LayerOpen, BadFilesGiveReports) {
  sctest::TempDir dir;
  const std::string text = dir.file("notes.txt"), truncated = dir.file("cut.tif"),
                    missing = dir.file("none.tif");
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // library looks at it.
  std::ofstream(text) << "this is not an image\n";
  writeU8(dir.file("whole.tif"), 64, 64, [](int c, int r) { return c ^ r; });
  {
    std::ifstream in(dir.file("whole.tif"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the first third of the bytes is kept. The header at the start survives, so the file
    // still looks like a TIFF even though most of it is gone.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  }
  for (const std::string& f : {text, truncated, missing}) {
    Err err;
    Names names(yimg_LayerGetNames(wide(f).c_str(), yint_GetInit(), &err));
    Layer layer(yimg_LayerOpen(layerName(f, 1).c_str(), yint_GetInit(), &err, 0));
    // Two outcomes pass: neither the names nor the layer can be had, or the layer opens and
    // reading all its pixels fails. Names that can be listed for a layer that will not open fail
    // the test.
    if (names || layer) {
      // A truncated file may open; its pixels then fail to read.
      ASSERT_TRUE(layer) << f;
      Rect r = rect(64, 64, YGDA_U8);
      EXPECT_EQ(yimg_LayerRead(layer.get(), 0, 0, 64, 64, r.get(), &err), -1) << f;
    }
    EXPECT_TRUE(err) << f;
    // The report must also carry the name of a library function, recognised by its yimg_ prefix.
    EXPECT_NE(err.text().find("yimg_"), std::string::npos) << err.text();
  }
}

TEST(LayerCreate, GeoTiffWhateverTheNameWithConversionOnWrite) {
  sctest::TempDir dir;
  const std::string file = dir.file("out.img");  // not a GeoTIFF extension
  Err err;
  Stack s = create(file, 2, YGDA_U8, 5, 4, err);
  ASSERT_TRUE(s) << err.text();
  EXPECT_EQ(s->layers[0]->writable, 1);
  Rect r = rect(5, 4, YGDA_F64);
  // Values on both sides of the U8 range and on the halves. Halves round up here and the result is
  // held to 0..255: 0.5 gives 1, 1.49 gives 1, 2.5 gives 3, while 255.5 and 300 both give 255 and
  // the negative ones give 0.
  const double values[] = {-3.2, 0.5, 1.49, 2.5, 254.5, 255.5, 300, -0.5};
  // Twenty pixels run through the eight values in row order; i = 7, for example, is column 2 of
  // row 1 and holds -0.5. The check after reading uses the same indexing.
  for (int i = 0; i < 20; ++i) set(r.get(), i % 5, i / 5, values[i % 8]);
  ASSERT_EQ(yimg_LayerWrite(s->layers[1], 0, 0, 5, 4, r.get(), &err), 0) << err.text();
  // The stack is released into an explicit close so that its status can be checked, which a plain
  // reset would not show. The close must come before GDAL opens the file by itself.
  ASSERT_EQ(yimg_LayerStackClose(s.release(), &err), 0) << err.text();

  GDALDatasetH ds = GDALOpen(file.c_str(), GA_ReadOnly);
  ASSERT_NE(ds, nullptr);
  EXPECT_STREQ(GDALGetDriverShortName(GDALGetDatasetDriver(ds)), "GTiff");
  EXPECT_EQ(GDALGetRasterCount(ds), 2);
  GDALClose(ds);

  // Band 2 is the one written above through layers[1]; the first band was never given pixels.
  Layer l = openLayer(file, 2);
  Rect u = rect(5, 4, YGDA_U8);
  ASSERT_EQ(yimg_LayerRead(l.get(), 0, 0, 5, 4, u.get(), &err), 0);
  const double expect[] = {0, 1, 1, 3, 255, 255, 255, 0};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(at(u.get(), i % 5, i / 5), expect[i % 8]) << i;

  // Reading into a narrower type converts by the same rule.
  Rect s8 = rect(5, 4, YGDA_S8);
  ASSERT_EQ(yimg_LayerRead(l.get(), 0, 0, 5, 4, s8.get(), &err), 0);
  // Pixel 4 was stored as 255, above the S8 maximum, so it reads as 127. Pixel 3 was stored as 3
  // and passes unchanged.
  EXPECT_EQ(at(s8.get(), 4, 0), 127);
  EXPECT_EQ(at(s8.get(), 3, 0), 3);
}

TEST(LayerCreate, PixelTypesRoundTrip) {
  sctest::TempDir dir;
  struct Case {
    int type;
    double value, expect;
  };
  // Each value probes its type. 3 and 16 exceed what 1 and 4 bits hold and stop at 1 and 15;
  // -100.5 rounds away from zero to -101; 40000 and 4e9 fit only the unsigned type of their width;
  // 1e-300 would become 0 if it passed through a 32-bit float. The complex types give back the
  // real value written.
  const Case cases[] = {{YGDA_U1, 3, 1},          {YGDA_U2, 2, 2},
                        {YGDA_U4, 16, 15},        {YGDA_S8, -100.5, -101},
                        {YGDA_U16, 40000, 40000}, {YGDA_S16, -7, -7},
                        {YGDA_U32, 4e9, 4e9},     {YGDA_S32, -2e9, -2e9},
                        {YGDA_F32, 0.25, 0.25},   {YGDA_F64, 1e-300, 1e-300},
                        {YGDA_C64, -2.5, -2.5},   {YGDA_C128, 7.125, 7.125}};
  for (const Case& c : cases) {
    const std::string file = dir.file(std::to_string(c.type).append("t.tif"));
    Err err;
    Stack s = create(file, 1, c.type, 3, 2, err);
    ASSERT_TRUE(s) << c.type << ": " << err.text();
    Rect r = rect(3, 2, YGDA_F64);
    for (int i = 0; i < 6; ++i) set(r.get(), i % 3, i / 3, c.value);
    ASSERT_EQ(yimg_LayerWrite(s->layers[0], 0, 0, 3, 2, r.get(), &err), 0) << err.text();
    // Resetting closes the stack, so the layer opened next reads what reached the file, including
    // its pixel type.
    s.reset();
    Layer l = openLayer(file);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->pixelType, c.type);
    Rect back = rect(3, 2, YGDA_F64);
    ASSERT_EQ(yimg_LayerRead(l.get(), 0, 0, 3, 2, back.get(), &err), 0) << err.text();
    EXPECT_EQ(at(back.get(), 2, 1), c.expect) << "type " << c.type;
  }
}

TEST(LayerCreate, TiffPreferencesAndCreationOptions) {
  sctest::TempDir dir;
  Err err;
  // These preferences are set outside the stack, so they must be in place before it is created.
  ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", 1, nullptr);
  ypmg_PutNumberPreference(u"tiff", u"tile_width", 128, nullptr);
  ypmg_PutNumberPreference(u"tiff", u"tile_height", 64, nullptr);
  ypmg_PutEnumPreference(u"tiff", u"tfw_access", u"Write", nullptr);
  const std::string file = dir.file("tiled.tif");
  Names names = layerNames(file, 1);
  // The options give only the block height, so the width of 128 still comes from the preference
  // while 32 replaces the preferred 64. The space after the comma must not spoil the second
  // option.
  Stack s(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, YGDA_U8, 300, 200,
                                yint_GetInit(), &err, YIMG_OPT_CREATE_OPTIONS,
                                u"COMPRESS=DEFLATE, BLOCKYSIZE=32", 0));
  // Reloading comes before the assertion, which leaves the test on failure; this way it runs
  // whether or not the stack was created.
  ypmg_Reload();
  ASSERT_TRUE(s) << err.text();
  EXPECT_EQ(s->layers[0]->blockWidth, 128);
  EXPECT_EQ(s->layers[0]->blockHeight, 32);  // the creation option wins
  Yprj_MapInfo mi{};
  // The corners are pixel centres, so the spans are one pixel short of the size: 299.5 - 0.5 = 299
  // steps for 300 columns and 199 for 200 rows. Y falls from the upper row to the lower.
  mi.upperLeftCenter = {0.5, 199.5};
  mi.lowerRightCenter = {299.5, 0.5};
  mi.pixelSize = {1, 1};
  ASSERT_EQ(yimg_MapInfoWrite(s->layers[0], &mi, &err), 0) << err.text();
  s.reset();
  EXPECT_TRUE(exists(dir.file("tiled.tfw")));
  GDALDatasetH ds = GDALOpen(file.c_str(), GA_ReadOnly);
  ASSERT_NE(ds, nullptr);
  EXPECT_STREQ(GDALGetMetadataItem(ds, "COMPRESSION", "IMAGE_STRUCTURE"), "DEFLATE");
  GDALClose(ds);

  // Destroying removes the companions too.
  std::ofstream(file + ".aux.xml") << "<PAMDataset/>";
  ASSERT_EQ(yimg_FileDestroy(wide(file).c_str(), &err), 0) << err.text();
  EXPECT_FALSE(exists(file));
  EXPECT_FALSE(exists(dir.file("tiled.tfw")));
  EXPECT_FALSE(exists(file + ".aux.xml"));
  // The file is already gone, so destroying it again is an error and not a silent success.
  EXPECT_EQ(yimg_FileDestroy(wide(file).c_str(), &err), -1);
  EXPECT_TRUE(err);
}

TEST(LayerCreate, BadArgumentsGiveReports) {
  sctest::TempDir dir;
  Err err;
  EXPECT_FALSE(create(dir.file("a.tif"), 1, YGDA_U8, 0, 5, err));
  EXPECT_TRUE(err);
  EXPECT_FALSE(create(dir.file("a.tif"), 1, 17, 5, 5, err));
  EXPECT_TRUE(err);
  EXPECT_FALSE(create(dir.file("no/such/folder/a.tif"), 1, YGDA_U8, 5, 5, err));
  EXPECT_TRUE(err);
  // This list is a plain pointer, so the test deletes it by hand; the failed create leaves it with
  // the caller.
  Ystr_StringList* mixed = ystr_StringListCreate(0);
  ystr_StringListAppend(mixed, layerName(dir.file("a.tif"), 1).c_str());
  ystr_StringListAppend(mixed, layerName(dir.file("b.tif"), 2).c_str());
  EXPECT_EQ(yimg_LayerStackCreate(mixed, 1, YGDA_U8, 5, 5, yint_GetInit(), &err, 0), nullptr);
  EXPECT_NE(err.text().find("different files"), std::string::npos) << err.text();
  ystr_StringListDelete(mixed);
  // An unknown option code stops before anything is made.
  Names names = layerNames(dir.file("c.tif"), 1);
  EXPECT_EQ(yimg_LayerStackCreate(names.get(), 1, YGDA_U8, 5, 5, yint_GetInit(), &err, 9999, 0),
            nullptr);
  EXPECT_TRUE(err);
  EXPECT_FALSE(exists(dir.file("c.tif")));
  // A read-only layer refuses writes.
  writeU8(dir.file("ro.tif"), 4, 4, [](int, int) { return 1; });
  Layer ro = openLayer(dir.file("ro.tif"));
  Rect r = rect(4, 4, YGDA_U8);
  // The rectangle fits the 4 x 4 window exactly, so only the read-only layer can be the cause of
  // the refusal.
  EXPECT_EQ(yimg_LayerWrite(ro.get(), 0, 0, 4, 4, r.get(), &err), -1);
  EXPECT_TRUE(err);
  // A rectangle too small for the window.
  EXPECT_EQ(yimg_LayerRead(ro.get(), 0, 0, 5, 4, r.get(), &err), -1);
  EXPECT_TRUE(err);
}

TEST(LayerCreate, OutOfMemoryLeavesNothingBehind) {
  // Whichever allocation fails, the report comes with nothing left allocated
  // or open, so that the file can be created again.
  sctest::TempDir dir;
  const std::string file = dir.file("oom.tif");
  const int64_t live = ymsc_HeapLiveBlocks();
  int failed = 0;
  // Each round makes a later allocation fail, until n passes the number that creation needs and
  // the stack is made.
  for (int32_t n = 1; n < 40; ++n) {
    Names names = layerNames(file, 3);
    // Counted after the names are made, so they belong to the baseline. The report lives in the
    // inner block and is gone before the count is compared.
    const int64_t before = ymsc_HeapLiveBlocks();
    {
      Err err;
      ymsc_TestFailAfter(n);
      Yimg_LayerStack* s = yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, YGDA_U8, 8, 8,
                                                 yint_GetInit(), &err, 0);
      // Failures are switched off at once, so that closing the stack and the checks below allocate
      // normally.
      ymsc_TestFailAfter(0);
      if (s) {
        EXPECT_EQ(yimg_LayerStackClose(s, &err), 0) << err.text();
        continue;
      }
      ++failed;
      EXPECT_TRUE(err) << "allocation " << n;
    }
    EXPECT_EQ(ymsc_HeapLiveBlocks(), before) << "allocation " << n;
  }
  // Without this the test would pass even if no allocation had ever been made to fail.
  EXPECT_GT(failed, 0);
  // This also covers the rounds that succeeded, which skip the comparison inside the loop.
  EXPECT_EQ(ymsc_HeapLiveBlocks(), live);
  Err err;
  EXPECT_TRUE(create(file, 3, YGDA_U8, 8, 8, err)) << err.text();
}

TEST(LayerStack, StructuresHoldLayersWithoutOwningThem) {
  sctest::TempDir dir;
  writeU8(dir.file("a.tif"), 8, 8, [](int c, int) { return c; });
  Layer a = openLayer(dir.file("a.tif"));
  Err err;
  Yimg_LayerStack* st = yimg_LayerStackStructureCreate(1, &err);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->layers[0], nullptr);
  // The pointer is only lent: a stays the owner. The stack must therefore be deleted with
  // yimg_LayerStackStructureDelete, since yimg_LayerStackClose is for stacks that own their
  // layers.
  st->layers[0] = a.get();
  Ysta_AllStatsStack* stats = yimg_LayerStackAllStatsStackCompute(st, &err);
  ASSERT_NE(stats, nullptr) << err.text();
  EXPECT_EQ(stats->stats[0]->maximum, 7);
  ysta_AllStatsStackDelete(stats);
  yimg_LayerStackStructureDelete(st);
  // The layer is still open.
  Rect r = rect(1, 1, YGDA_U8);
  EXPECT_EQ(yimg_LayerRead(a.get(), 3, 0, 1, 1, r.get(), &err), 0);
  EXPECT_EQ(at(r.get(), 0, 0), 3);
}

TEST(PixelRects, StacksAndCopies) {
  Err err;
  Yimg_PixelRectStack* a = yimg_PixelRectStackCreate(2, 3, 2, YGDA_F64, &err);
  Yimg_PixelRectStack* b = yimg_PixelRectStackCreate(2, 3, 2, YGDA_U8, &err);
  ASSERT_TRUE(a && b);
  // The arguments are count, width, height and type, and the stride is in bytes: 3 columns of
  // 8-byte doubles make 24.
  EXPECT_EQ(a->rects[1]->rowStride, 24);
  set(a->rects[1], 2, 1, 7.5);
  yimg_PixelRectDelete(b->rects[0]);
  // The slot is cleared because the stack is still to be deleted and must not keep a pointer to a
  // freed rectangle.
  b->rects[0] = nullptr;  // an absent rectangle is skipped
  ASSERT_EQ(yimg_PixelRectStackCopy(a, b, &err), 0) << err.text();
  EXPECT_EQ(at(b->rects[1], 2, 1), 8);
  // Same count but 2 columns instead of 3, so the copy is refused.
  Yimg_PixelRectStack* c = yimg_PixelRectStackCreate(2, 2, 2, YGDA_U8, &err);
  EXPECT_EQ(yimg_PixelRectStackCopy(a, c, &err), -1);
  EXPECT_TRUE(err);
  yimg_PixelRectStackDelete(a);
  yimg_PixelRectStackDelete(b);
  yimg_PixelRectStackDelete(c);
  EXPECT_EQ(yimg_PixelRectCreate(-1, 3, YGDA_U8, &err), nullptr);
  EXPECT_TRUE(err);
}

TEST(LayerStack, PyramidsAtCloseOnlyForWritableStacks) {
  sctest::TempDir dir;
  const std::string file = dir.file("p.tif");
  Names names = layerNames(file, 1);
  Err err;
  Ymet_MeterInfo* meter = ymet_MeterInfoCreate(nullptr, u"pyramids", nullptr, nullptr);
  // The options are a list ended by 0. YIMG_OPT_PYRAMIDS takes no value, whereas YIMG_OPT_METER is
  // followed by its meter.
  Stack s(yimg_LayerStackCreate(names.get(), 1, YGDA_U8, 300, 200, yint_GetInit(), &err,
                                YIMG_OPT_PYRAMIDS, YIMG_OPT_METER, meter, 0));
  ASSERT_TRUE(s) << err.text();
  Rect r = rect(300, 200, YGDA_U8);
  // A chequerboard of 10 x 10 squares: column 0 of row 0 is 0 and column 10 is 200, so a shift by
  // ten columns changes the value read.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) set(r.get(), x, y, (x / 10 + y / 10) % 2 ? 200 : 0);
  ASSERT_EQ(yimg_LayerWrite(s->layers[0], 0, 0, 300, 200, r.get(), &err), 0);
  ASSERT_EQ(yimg_LayerStackClose(s.release(), &err), 0) << err.text();
  EXPECT_EQ(meter->percent, 100.0);
  // The meter was handed to the stack and is read after the close, so it may be deleted only here.
  ymet_MeterInfoDelete(meter);
  GDALDatasetH ds = GDALOpen(file.c_str(), GA_ReadOnly);
  ASSERT_NE(ds, nullptr);
  const int levels = GDALGetOverviewCount(GDALGetRasterBand(ds, 1));
  // The width goes 300, 150, 75, 38, which is three levels; a fourth would fall to 19, below 32.
  EXPECT_EQ(levels, 3) << "halving down to 32 pixels";
  GDALClose(ds);
  EXPECT_FALSE(exists(file + ".ovr")) << "internal overviews";
  // Opened for reading, option 25 (and 41 with its method) are taken at open.
  XForm shift(yxfr_XFormCreateAffine(1, 0, 10, 0, 1, 0, nullptr));
  Stack ro(yimg_LayerStackOpen(names.get(), yint_GetInit(), &err, YIMG_OPT_PYRAMIDS,
                               YIMG_OPT_RESAMPLE, shift.get(), u"Nearest Neighbor", 0));
  ASSERT_TRUE(ro) << err.text();
  Rect one = rect(1, 1, YGDA_U8);
  ASSERT_EQ(yimg_LayerRead(ro->layers[0], 0, 0, 1, 1, one.get(), &err), 0);
  EXPECT_EQ(at(one.get(), 0, 0), 200) << "column 10 through the shift";
  // The pyramid option on a stack opened for reading does not make its close fail.
  ASSERT_EQ(yimg_LayerStackClose(ro.release(), &err), 0) << err.text();
}

TEST(LayerCreate, LeftoverCompanionsOfAnEarlierFileAreNotInherited) {
  sctest::TempDir dir;
  const std::string file = dir.file("again.tif");
  // A companion left by an earlier file of that name, with its statistics.
  std::ofstream(file + ".aux.xml")
      << "<PAMDataset><PAMRasterBand band=\"1\"><Metadata>"
         "<MDI key=\"STATISTICS_MINIMUM\">1</MDI><MDI key=\"STATISTICS_MAXIMUM\">9</MDI>"
         "<MDI key=\"STATISTICS_MEAN\">5</MDI><MDI key=\"STATISTICS_STDDEV\">2</MDI>"
         "</Metadata></PAMRasterBand></PAMDataset>";
  Err err;
  Stack s = create(file, 1, YGDA_U8, 4, 4, err);
  ASSERT_TRUE(s) << err.text();
  s.reset();
  Layer l = openLayer(file);
  // Had the old companion been kept, its minimum of 1 and maximum of 9 would be found here.
  EXPECT_EQ(yimg_StatisticsRead(l.get(), nullptr, &err), nullptr)
      << "the new file has no statistics";
  EXPECT_FALSE(exists(file + ".aux.xml"));
}

// GDAL's block cache is bounded once the raster layer opens a file, unless
// the environment chose its own bound.
TEST(RasterLayer, BlockCacheIsBoundedUnlessTheEnvironmentSetsIt) {
  // The option lookup also sees environment variables. With a bound chosen there the value
  // expected below would not apply, so the test is skipped.
  if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr)) GTEST_SKIP() << "GDAL_CACHEMAX is set";
  sctest::TempDir dir;
  const std::u16string name = sctest::wide(dir.file("cache.tif"));
  sc::own::Names names(yimg_LayerNameStackCreate(1));
  const std::u16string layer = name + u"(:Layer_1)";
  ystr_StringListSet(names.get(), 0, layer.c_str());
  sc::own::Stack s(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, YGDA_U8, 8, 8,
                                         yint_GetInit(), nullptr, 0));
  ASSERT_NE(s, nullptr);
  // The bound is in bytes: 64 << 20 is 67108864, or 64 MiB. GDAL keeps one such setting for the
  // whole process, not one for each file.
  EXPECT_EQ(GDALGetCacheMax64(), 64LL << 20);
}
