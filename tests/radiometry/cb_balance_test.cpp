// Whole-image balancing end to end on a generated tile with a brightness
// surface (layer by layer, around a common centre, in intensity space), the
// temporary intensity image, the conversion back and the restored pixel
// type with their refusals.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cb_fixtures.hpp"
#include "colour_balance_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "surface_models.hpp"
#include "ypmg.h"

namespace sctest::radtest {
namespace {

// The owner templates take a function of one argument, so these two pass null for the error
// pointer of the library's destroy calls.
void destroyList(Ymos_CBTargetList* l) { ymos_CBTargetListDestroy(l, nullptr); }
void destroyTarget(Ymos_CBTarget* t) { ymos_CBTargetDestroy(t, nullptr); }
using CBList = sctest::Owner<Ymos_CBTargetList, destroyList>;
using CBTarget = sctest::Owner<Ymos_CBTarget, destroyTarget>;

// The name is converted to UTF-8 for stat; a failing stat of whatever cause counts as absent.
bool exists(const std::u16string& name) {
  struct stat st {};
  return ::stat(sctest::utf8(name.c_str()).c_str(), &st) == 0;
}

// Three bands of a bright dome off the centre over a little texture.
double tilePixel(int b, int x, int y) {
  // The dome peaks at 60 in (70, 90), while the middle of the tile is near (80, 70). At the far
  // corner (159, 0) it has dropped to about 12, so the three bands stay between 101 and 184 and
  // nothing is clipped in u8.
  const double dome = 60 - 0.003 * ((x - 70) * (x - 70) + (y - 90) * (y - 90));
  return 90 + 15 * b + dome + ((x * 7 + y * 3) % 5);
}

// The spread (standard deviation) of the 4 x 4 cell values of band b.
double spread(Yimg_Layer* layer) {
  // A throwaway info receives the statistics, so measuring a layer does not touch the infos of a
  // target under test.
  CBInfo info(ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_PARABOLIC, 0, 0, nullptr));
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_CalcStats(info.get(), layer, &info->layerStats, nullptr, nullptr, nullptr, &err),
            0)
      << chainOf(err);
  const Ymos_CBStats& s = info->layerStats;
  double sum = 0, sq = 0;
  for (int i = 0; i < s.npts; ++i) sum += s.z[i], sq += s.z[i] * s.z[i];
  const double mean = sum / s.npts;
  // Rounding can take the variance of nearly equal cells slightly below zero, and the root would
  // then be NaN.
  return std::sqrt(std::max(0.0, sq / s.npts - mean * mean));
}

// A new stack of n layers in file.
Stack createStack(const std::u16string& file, int n, int pixelType, int w, int h) {
  Names names(ystr_StringListCreate(0));
  for (int i = 0; i < n; ++i) {
    // Layers are addressed as the file name followed by (:Layer_1), (:Layer_2) and so on, counted
    // from 1.
    const std::u16string layer = file + u"(:Layer_" + sctest::wide(std::to_string(i + 1)) + u")";
    ystr_StringListAppend(names.get(), layer.c_str());
  }
  Yerr_ErrorReport* err = nullptr;
  Stack s(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, pixelType, w, h, yint_GetInit(),
                                &err, 0));
  EXPECT_EQ(chainOf(err), "");
  return s;
}

Stack openStack(const std::u16string& file) {
  Names names(yimg_LayerGetNames(file.c_str(), yint_GetInit(), nullptr));
  return Stack(yimg_LayerStackOpen(names.get(), yint_GetInit(), nullptr, 0));
}

class ColourBalanceImages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Temporary files of the library go to the test's own directory; the intensity test checks the
    // path against it. The variable is removed in TearDown, before the directory member is
    // destroyed.
    setenv("YOVAR_TMPDIR", dir.path().c_str(), 1);
    tile = sctest::wide(writeImage(dir.file("tile.tif"), 160, 140, 3, tilePixel));
  }
  void TearDown() override { unsetenv("YOVAR_TMPDIR"); }
  TempDir dir;
  std::u16string tile;
};

TEST_F(ColourBalanceImages, BalancingLowersTheSpreadOfTheCells) {
  Stack input = openStack(tile);
  // The spread of the unbalanced bands, measured once and compared with the result of each of the
  // three ways.
  double before[3];
  for (int b = 0; b < 3; ++b) before[b] = spread(input->layers[b]);
  // Closes the tile before the targets open it by name.
  input.reset();

  enum Way { Layers, CommonCentre, Intensity };
  // Each way builds a new list and target, so no flag or fitted surface carries over to the next.
  for (Way way : {Layers, CommonCentre, Intensity}) {
    SCOPED_TRACE(way);
    Yerr_ErrorReport* err = nullptr;
    CBList list(ymos_CBTargetListCreate(nullptr, nullptr, yint_GetInit(), &err));
    Ymos_CBTarget* t = ymos_CBTargetListAdd(list.get(), tile.c_str(), 0, nullptr, &err);
    ASSERT_EQ(chainOf(err), "");
    for (int b = 0; b < 3; ++b)
      ymos_SetSurfaceMethod(t->infos[b], YMOS_SURFACE_PARABOLIC, 0, 0, nullptr);
    // At most one of the two flags is set: neither for Layers, one each for the other ways.
    ymos_CBTargetUseCommonCenter(t, way == CommonCentre, &err);
    ymos_CBTargetUseIHS(t, way == Intensity, &err);
    ASSERT_EQ(ymos_CBTargetListCalculateParams(list.get(), &err), 0) << chainOf(err);
    EXPECT_EQ(t->layerStack, nullptr) << "closed after its computation";
    if (way == CommonCentre) {
      // With a common centre the first and the last band must have exactly the same first
      // parameter, hence no tolerance.
      EXPECT_EQ(ymos_CBInfoGetParams(t->infos[0], nullptr)[0],
                ymos_CBInfoGetParams(t->infos[2], nullptr)[0]);
    }
    // In intensity space one surface stands for the three bands, so only the first info is
    // checked.
    for (int b = 0; b < (way == Intensity ? 1 : 3); ++b)
      EXPECT_NE(ymos_CBInfoGetParams(t->infos[b], nullptr)[3], 0) << b;

    // The computation closed the target's layers, and balancing needs them to read from.
    ASSERT_EQ(ymos_CBTargetListReOpenTarget(list.get(), 0, &err), 0);
    std::u16string out = sctest::wide(dir.file("out" + std::to_string(way) + ".tif"));
    if (way != Intensity) {
      // This owner ends with the branch, which closes the file before it is opened again for
      // measuring.
      Stack dest = createStack(out, 3, YGDA_U8, 160, 140);
      ASSERT_EQ(ymos_BalanceImage(t, dest.get(), &err), 0) << chainOf(err);
    } else {
      // Intensity balanced with hue and saturation kept, back to red, green
      // and blue, then into a u8 file; the f64 file is removed.
      const std::u16string f64 = sctest::wide(dir.file("ihs.tif"));
      // Released from its owner because ymos_RestorePixelType closes this stack and puts another
      // in its place. The file is f64 so that intensity, hue and saturation are not rounded to
      // whole numbers before the conversion back.
      Yimg_LayerStack* dest = createStack(f64, 3, YGDA_F64, 160, 140).release();
      ASSERT_EQ(ymos_BalanceImage(t, dest, &err), 0) << chainOf(err);
      EXPECT_EQ(t->inIHS, 1);
      // Works in place: the same stack holds red, green and blue afterwards.
      ASSERT_EQ(ymos_LayerStackToRGB(dest, nullptr, &err), 0) << chainOf(err);
      // A heap copy, since the call below exchanges the name in the holder for that of the new
      // file.
      Ytxt_Text* holder = ystr_Duplicate(f64.c_str());
      // The layer names come from the tile, one for each of the three layers.
      Names names(yimg_LayerGetNames(tile.c_str(), yint_GetInit(), nullptr));
      ASSERT_EQ(ymos_RestorePixelType(&holder, &dest, names.get(), out.c_str(), YGDA_U8, nullptr,
                                      yint_GetInit(), &err),
                0)
          << chainOf(err);
      EXPECT_EQ(sctest::utf8(holder), sctest::utf8(out.c_str()));
      EXPECT_FALSE(exists(f64)) << "the old file is removed";
      EXPECT_EQ(dest->layers[0]->pixelType, YGDA_U8);
      // dest now points to the new u8 stack. Both it and the name in holder are the test's to
      // release.
      yimg_LayerStackClose(dest, nullptr);
      ymsc_HeapFree(holder);
    }
    Stack balanced = openStack(out);
    for (int b = 0; b < 3; ++b) {
      const double after = spread(balanced->layers[b]);
      // The standard deviation has to fall below a quarter of the band's own earlier value.
      EXPECT_LT(after, 0.25 * before[b]) << "band " << b << ": " << before[b] << " -> " << after;
    }
  }
}

TEST_F(ColourBalanceImages, TheIntensityImageIsMadeOnceAndRemovedWithTheTarget) {
  Stack stack = openStack(tile);
  Yerr_ErrorReport* err = nullptr;
  CBTarget t(ymos_CBTargetCreate(stack.get(), 0, 1, 0, yint_GetInit(), nullptr, &err));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(ymos_CBTargetToIHS(t.get(), &err), 0) << chainOf(err);
  ASSERT_NE(t->ihsFile, nullptr);
  // A copy of the name, needed after the target and its string are gone.
  const std::u16string made = t->ihsFile;
  // rfind with position 0 is a test for the prefix: the file lies in the directory SetUp named.
  EXPECT_EQ(sctest::utf8(made.c_str()).rfind(dir.path() + "/Tmp_Ihs_", 0), 0u);
  EXPECT_EQ(t->ihsLayerStack->layers[0]->pixelType, YGDA_F64);
  // Intensity is the mean of the three bands (linear model).
  Rect r(yimg_PixelRectCreate(1, 1, YGDA_F64, nullptr));
  ASSERT_EQ(yimg_LayerRead(t->ihsLayerStack->layers[0], 3, 4, 1, 1, r.get(), nullptr), 0);
  // The tile is u8, so each band is rounded before the mean is taken. At (3, 4) the bands are
  // 117.345, 132.345 and 147.345, stored as 117, 132 and 147, with a mean of 132.
  EXPECT_NEAR(px(r.get(), 0, 0),
              (std::round(tilePixel(0, 3, 4)) + std::round(tilePixel(1, 3, 4)) +
               std::round(tilePixel(2, 3, 4))) /
                  3,
              1e-9);
  // Going back clears the flag but keeps the intensity file, which the next conversion takes up
  // again under the same name.
  ASSERT_EQ(ymos_CBTargetToRGB(t.get(), &err), 0);
  EXPECT_EQ(t->inIHS, 0);
  ASSERT_EQ(ymos_CBTargetToIHS(t.get(), &err), 0);
  EXPECT_EQ(sctest::utf8(t->ihsFile), sctest::utf8(made.c_str())) << "no new file";
  // The target goes first, since it was made on the stack, which is closed after the check that
  // the file is gone.
  t.reset();
  EXPECT_FALSE(exists(made));
  stack.reset();

  // Four layers are refused, whatever the flags say, and leave no file.
  const std::u16string four = sctest::wide(writeImage(dir.file("four.tif"), 20, 10, 4, tilePixel));
  Stack s4 = openStack(four);
  CBTarget t4(ymos_CBTargetCreate(s4.get(), 0, 0, 0, yint_GetInit(), nullptr, nullptr));
  // Set directly after a creation with the flags at 0, so that the refusal has to come from the
  // conversion itself.
  t4->useIntensitySpace = 1;
  EXPECT_EQ(ymos_CBTargetToIHS(t4.get(), &err), -1);
  EXPECT_EQ(chainOf(err),
            "ymos_CBTargetToIHS: Only three band images may be balanced in intensity space!");
  EXPECT_EQ(t4->ihsFile, nullptr);
}

TEST_F(ColourBalanceImages, RefusalsOfTheConversions) {
  Yerr_ErrorReport* err = nullptr;
  // A destination of another layer count.
  Stack stack = openStack(tile);
  CBTarget t(ymos_CBTargetCreate(stack.get(), 0, 0, 0, yint_GetInit(), nullptr, nullptr));
  // Two layers against the tile's three; the same stack then serves for the refused conversion to
  // red, green and blue.
  Stack two = createStack(sctest::wide(dir.file("two.tif")), 2, YGDA_U8, 160, 140);
  EXPECT_EQ(ymos_BalanceImage(t.get(), two.get(), &err), -1);
  EXPECT_EQ(chainOf(err), "ymos_BalanceImage: Destination and source layer counts do not match!");
  // Intensity, hue and saturation need three layers.
  EXPECT_EQ(ymos_LayerStackToRGB(two.get(), nullptr, &err), -1);
  EXPECT_EQ(chainOf(err), "ymos_LayerStackToRGB: Invalid layer stack!");

  // The restored pixel type needs a name per layer; the holders stay.
  const std::u16string small = sctest::wide(dir.file("small.tif"));
  Yimg_LayerStack* tiny = createStack(small, 3, YGDA_F64, 5, 3).release();
  Ytxt_Text* holder = ystr_Duplicate(small.c_str());
  // A single name for three layers.
  Names one(ystr_StringListCreate(0));
  ystr_StringListAppend(one.get(), u"x(:a)");
  // Remembers the stack, as the refused call must leave the caller's pointer as it was.
  Yimg_LayerStack* kept = tiny;
  EXPECT_EQ(ymos_RestorePixelType(&holder, &tiny, one.get(), nullptr, YGDA_U8, nullptr,
                                  yint_GetInit(), &err),
            -1);
  EXPECT_EQ(chainOf(err), "ymos_RestorePixelType: Invalid layer names!");
  EXPECT_EQ(tiny, kept);
  // An image smaller than one block: the meter ends at 100, not past it.
  Names names(yimg_LayerGetNames(tile.c_str(), yint_GetInit(), nullptr));
  Ymet_MeterInfo* meter = ymet_MeterInfoCreate(nullptr, u"restore", nullptr, nullptr);
  sctest::Owner<Ymet_MeterInfo, ymet_MeterInfoDelete> meterOwner(meter);
  const std::u16string restored = sctest::wide(dir.file("restored.tif"));
  ASSERT_EQ(ymos_RestorePixelType(&holder, &tiny, names.get(), restored.c_str(), YGDA_U8, meter,
                                  yint_GetInit(), &err),
            0)
      << chainOf(err);
  // 5 x 3 pixels hold no full block, so a share worked out from full blocks could be infinite or
  // NaN.
  EXPECT_TRUE(std::isfinite(meter->percent));
  EXPECT_LE(meter->percent, 100.0 + 1e-9);
  EXPECT_FALSE(exists(small));
  // tiny is the new stack by now; it keeps the size of the old one, whose file has been removed.
  EXPECT_EQ(tiny->layers[0]->width, 5);
  yimg_LayerStackClose(tiny, nullptr);
  ymsc_HeapFree(holder);
}

// Without a meter the layers are balanced together block by block; with
// one they go one after another.  Both ways must give every pixel the same
// value, whatever the layouts of the files (tiled or striped, edge blocks),
// the types, the models, the layers left out or the appliers replaced, and
// the same report when a block cannot be written.
namespace together {

// Reset before each run and raised once for each call of the replaced applier.
int replacedCalls = 0;
// A replaced slot 3 (which must be called) handing over to the model's own.
int32_t replacedApplier(const double* params, double scale, Yimg_Layer* source,
                        Yimg_Layer* destination, const Yaoi_AreaOfInterest* area,
                        const Ytxt_Text* file, const Ygda_BaseData* ignore, Ymet_MeterInfo* meter,
                        Yerr_ErrorReport** err) {
  // Handing over to the parabolic model keeps the pixels comparable between the two ways; the
  // count shows that the replacement was really used. The layer it is set on must therefore hold
  // parabolic parameters.
  ++replacedCalls;
  return sc::rad::methodTableOf(YMOS_SURFACE_PARABOLIC)
      .applyParams(params, scale, source, destination, area, file, ignore, meter, err);
}

// The "tiff" preferences of tiled (32 x 32) or striped new files, for a scope.
struct Layout {
  // The preferences are global and take effect when a file is created, so a Layout has to exist
  // before the stack. The destructor switches tiling off again and leaves the tile sizes set.
  explicit Layout(bool tiled) {
    ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", tiled ? 1 : 0, nullptr);
    ypmg_PutNumberPreference(u"tiff", u"tile_width", 32, nullptr);
    ypmg_PutNumberPreference(u"tiff", u"tile_height", 32, nullptr);
  }
  ~Layout() { ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", 0, nullptr); }
};

std::vector<double> pixelsOf(Yimg_Layer* layer) {
  // Read as f64 whatever the file's type, so that one comparison serves all cases.
  Rect r(yimg_PixelRectCreate(layer->width, layer->height, YGDA_F64, nullptr));
  EXPECT_EQ(yimg_LayerRead(layer, 0, 0, layer->width, layer->height, r.get(), nullptr), 0);
  const double* p = static_cast<const double*>(r->data);
  // Copied out, because the rectangle is freed on return.
  return std::vector<double>(p, p + static_cast<size_t>(layer->width) * layer->height);
}

}  // namespace together

TEST_F(ColourBalanceImages, LayersTogetherGiveThePixelsOfLayersInTurn) {
  using together::Layout;
  // What a case changes from the plain setting of three parabolic layers; a case has one such
  // change at most.
  enum Change { None, Models, NoSecondInfo, Replaced, OtherScale, Ignore };
  struct Case {
    const char* name;
    bool sourceTiled, destTiled;
    scenegen::PixelType sourceType;
    int destType;
    Change change;
  };
  // 300 x 280 pixels: tiled sources have edge blocks of 256 x 256 tiles,
  // striped ones a short last strip; tiled destinations 32 x 32 tiles.
  const Case cases[] = {
      {"u8 tiles into u8 tiles", true, true, scenegen::PixelType::U8, YGDA_U8, None},
      {"u8 tiles into u8 strips", true, false, scenegen::PixelType::U8, YGDA_U8, None},
      {"u8 strips into u8 tiles", false, true, scenegen::PixelType::U8, YGDA_U8, None},
      {"u8 into f64", true, false, scenegen::PixelType::U8, YGDA_F64, None},
      {"u16 into u8", false, false, scenegen::PixelType::U16, YGDA_U8, None},
      {"f32 into s16", true, true, scenegen::PixelType::F32, YGDA_S16, None},
      {"three models", true, true, scenegen::PixelType::U8, YGDA_U8, Models},
      {"second layer without info", true, false, scenegen::PixelType::U8, YGDA_U8, NoSecondInfo},
      {"replaced applier", true, true, scenegen::PixelType::U8, YGDA_U8, Replaced},
      {"another scale", true, true, scenegen::PixelType::U8, YGDA_U8, OtherScale},
      {"ignore values", true, true, scenegen::PixelType::U8, YGDA_U8, Ignore},
  };
  // Neither side is a multiple of the block sizes: 256 leaves 44 columns and 24 rows over, 32
  // leaves 12 and 24.
  const int w = 300, h = 280;
  // The fractions matter for the f32 source and for rounding into whole numbers. The largest value
  // is below 40 + 40 + 36 + 84 = 200, so the sources are not clipped, even in u8.
  auto value = [](int b, int x, int y) {
    return 40 + 20 * b + 0.37 * ((x * 13 + y * 7 + b * 5) % 97) + 0.001 * x * y;
  };
  // Band 0 starts at 40, so some of its pixels do carry these values. Declared outside the loop
  // because the infos borrow the list.
  const sctest::Data ignored = valueList({40, 41, 42});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "src" + std::to_string(n++) + ".tif";
    std::string error;
    ASSERT_TRUE(scenegen::writeImage(dir.file(name), w, h, 3, c.sourceType, std::nullopt, 0, value,
                                     std::nullopt, error, c.sourceTiled))
        << error;
    Stack source = openStack(sctest::wide(dir.file(name)));
    ASSERT_NE(source, nullptr);
    CBTarget t(ymos_CBTargetCreate(source.get(), 0, 0, 0, yint_GetInit(), nullptr, nullptr));
    ASSERT_NE(t, nullptr);
    // Parameters are written straight into the infos, so no fit is computed and both ways start
    // from the same numbers.
    const double parabolic[6] = {150.5, 120.25, -20.5, 4e-4, 1.3, 100};
    for (int b = 0; b < 3; ++b) {
      double* p = ymos_CBInfoGetParams(t->infos[b], nullptr);
      std::copy(parabolic, parabolic + 6, p);
      // The third parameter becomes -20.5, -13.2 and -5.9, so using one layer's parameters for
      // another would show in the pixels.
      p[2] += 7.3 * b;
    }
    if (c.change == Models) {
      // The model is chosen first and its parameters are fetched and filled afterwards: 3 for the
      // linear one, 7 for the exponential one.
      ymos_SetSurfaceMethod(t->infos[1], YMOS_SURFACE_LINEAR, 0, 0, nullptr);
      const double linear[3] = {3.25, 0.05, -0.03};
      std::copy(linear, linear + 3, ymos_CBInfoGetParams(t->infos[1], nullptr));
      ymos_SetSurfaceMethod(t->infos[2], YMOS_SURFACE_EXPONENTIAL, 0, 0, nullptr);
      const double exponential[7] = {140, 130, 1.5, -1e-4, 20, 0, 0.8};
      std::copy(exponential, exponential + 7, ymos_CBInfoGetParams(t->infos[2], nullptr));
    }
    if (c.change == NoSecondInfo) {
      ymos_CBInfoDestroy(t->infos[1]);
      // The null marks the layer as left out, and keeps the destroyed info from being used or
      // freed again with the target.
      t->infos[1] = nullptr;
    }
    // Changes the table of this info alone. The table that replacedApplier looks up has to keep
    // the model's own function, or it would call itself without end.
    if (c.change == Replaced) t->infos[2]->methodTable->applyParams = together::replacedApplier;
    if (c.change == OtherScale) t->infos[1]->scale = 0.5;
    if (c.change == Ignore) t->infos[0]->ignore = ignored.get();

    // Indexed by withMeter, then by band: 0 is the layers together, 1 the layers in turn.
    std::vector<double> outputs[2][3];
    for (int withMeter = 0; withMeter < 2; ++withMeter) {
      sctest::Owner<Ymet_MeterInfo, ymet_MeterInfoDelete> meter(
          withMeter ? ymet_MeterInfoCreate(nullptr, u"balance", nullptr, nullptr) : nullptr);
      // The target borrows the meter, which dies at the end of the pass, so the pointer is renewed
      // in each pass and cleared after the loop.
      t->meter = meter.get();
      together::replacedCalls = 0;
      const Layout layout(c.destTiled);
      const std::u16string out = sctest::wide(
          dir.file("out" + std::to_string(n) + "_" + std::to_string(withMeter) + ".tif"));
      {
        // The inner scope closes the destination, so that the file is complete when it is opened
        // again.
        Stack dest = createStack(out, 3, c.destType, w, h);
        Yerr_ErrorReport* err = nullptr;
        ASSERT_EQ(ymos_BalanceImage(t.get(), dest.get(), &err), 0) << chainOf(err);
        // One call in either way: a replaced applier handles its whole layer at once and is not
        // called block by block.
        EXPECT_EQ(together::replacedCalls, c.change == Replaced ? 1 : 0);
      }
      Stack written = openStack(out);
      for (int b = 0; b < 3; ++b) outputs[withMeter][b] = together::pixelsOf(written->layers[b]);
    }
    t->meter = nullptr;
    for (int b = 0; b < 3; ++b) {
      ASSERT_EQ(outputs[0][b].size(), outputs[1][b].size());
      size_t differ = 0;
      // Compares the bits, without a tolerance. Differences are counted, so a failure prints one
      // number per band rather than up to 84000 lines.
      for (size_t i = 0; i < outputs[0][b].size(); ++i)
        if (std::memcmp(&outputs[0][b][i], &outputs[1][b][i], sizeof(double)) != 0) ++differ;
      EXPECT_EQ(differ, 0u) << "band " << b;
    }
    // The balancing did act: the first band moved by its surface.
    Stack again = openStack(sctest::wide(dir.file(name)));
    // Guards against both ways agreeing merely because neither of them changed a pixel.
    EXPECT_NE(together::pixelsOf(again->layers[0]), outputs[0][0]);
    if (c.change == NoSecondInfo) {
      EXPECT_TRUE(std::all_of(outputs[0][1].begin(), outputs[0][1].end(), [](double v) {
        return v == 0;
      })) << "a layer without info is left as created";
    }
  }
}

TEST_F(ColourBalanceImages, LayersTogetherReportAFailedWriteAsLayersInTurn) {
  Stack source = openStack(tile);
  CBTarget t(ymos_CBTargetCreate(source.get(), 0, 0, 0, yint_GetInit(), nullptr, nullptr));
  // Gives the layers a fourth parameter other than 0, since no surface is fitted in this test.
  for (int b = 0; b < 3; ++b) ymos_CBInfoGetParams(t->infos[b], nullptr)[3] = 1e-3;
  // A destination opened for reading only.
  const std::u16string file = sctest::wide(dir.file("readonly.tif"));
  // Created and closed at once, so that a file of matching size and layer count exists to be
  // opened again.
  createStack(file, 3, YGDA_U8, 160, 140).reset();
  Stack readOnly = openStack(file);
  std::string chains[2];
  for (int withMeter = 0; withMeter < 2; ++withMeter) {
    sctest::Owner<Ymet_MeterInfo, ymet_MeterInfoDelete> meter(
        withMeter ? ymet_MeterInfoCreate(nullptr, u"balance", nullptr, nullptr) : nullptr);
    // Without a meter in the first pass, with one in the second, which selects the two ways of
    // balancing.
    t->meter = meter.get();
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(ymos_BalanceImage(t.get(), readOnly.get(), &err), -1);
    chains[withMeter] = chainOf(err);
  }
  // The meter of the last pass is already deleted, so the target must not keep its pointer.
  t->meter = nullptr;
  EXPECT_EQ(chains[0], chains[1]);
  // The report names the model's applier and its write even when the layers go together, so
  // callers cannot tell the two ways apart by it.
  EXPECT_NE(chains[0].find("ymos_ApplyParamsParabolic: Failed to write layer!"), std::string::npos)
      << chains[0];
}

}  // namespace
}  // namespace sctest::radtest
