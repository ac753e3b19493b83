// Whole-image balancing end to end on a generated tile with a brightness
// surface (layer by layer, around a common centre, in intensity space), the
// temporary intensity image, the conversion back and the restored pixel
// type with their refusals.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "cb_fixtures.hpp"
#include "colour_balance_internal.hpp"
#include "radiometry_records_internal.hpp"

namespace sctest::radtest {
namespace {

void destroyList(Ymos_CBTargetList* l) { ymos_CBTargetListDestroy(l, nullptr); }
void destroyTarget(Ymos_CBTarget* t) { ymos_CBTargetDestroy(t, nullptr); }
using CBList = sctest::Owner<Ymos_CBTargetList, destroyList>;
using CBTarget = sctest::Owner<Ymos_CBTarget, destroyTarget>;

bool exists(const std::u16string& name) {
  struct stat st {};
  return ::stat(sctest::utf8(name.c_str()).c_str(), &st) == 0;
}

// Three bands of a bright dome off the centre over a little texture.
double tilePixel(int b, int x, int y) {
  const double dome = 60 - 0.003 * ((x - 70) * (x - 70) + (y - 90) * (y - 90));
  return 90 + 15 * b + dome + ((x * 7 + y * 3) % 5);
}

// The spread (standard deviation) of the 4 x 4 cell values of band b.
double spread(Yimg_Layer* layer) {
  CBInfo info(ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_PARABOLIC, 0, 0, nullptr));
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_CalcStats(info.get(), layer, &info->layerStats, nullptr, nullptr, nullptr, &err),
            0)
      << chainOf(err);
  const Ymos_CBStats& s = info->layerStats;
  double sum = 0, sq = 0;
  for (int i = 0; i < s.npts; ++i) sum += s.z[i], sq += s.z[i] * s.z[i];
  const double mean = sum / s.npts;
  return std::sqrt(std::max(0.0, sq / s.npts - mean * mean));
}

// A new stack of n layers in file.
Stack createStack(const std::u16string& file, int n, int pixelType, int w, int h) {
  Names names(ystr_StringListCreate(0));
  for (int i = 0; i < n; ++i) {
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
    setenv("YOVAR_TMPDIR", dir.path().c_str(), 1);
    tile = sctest::wide(writeImage(dir.file("tile.tif"), 160, 140, 3, tilePixel));
  }
  void TearDown() override { unsetenv("YOVAR_TMPDIR"); }
  TempDir dir;
  std::u16string tile;
};

TEST_F(ColourBalanceImages, BalancingLowersTheSpreadOfTheCells) {
  Stack input = openStack(tile);
  double before[3];
  for (int b = 0; b < 3; ++b) before[b] = spread(input->layers[b]);
  input.reset();

  enum Way { Layers, CommonCentre, Intensity };
  for (Way way : {Layers, CommonCentre, Intensity}) {
    SCOPED_TRACE(way);
    Yerr_ErrorReport* err = nullptr;
    CBList list(ymos_CBTargetListCreate(nullptr, nullptr, yint_GetInit(), &err));
    Ymos_CBTarget* t = ymos_CBTargetListAdd(list.get(), tile.c_str(), 0, nullptr, &err);
    ASSERT_EQ(chainOf(err), "");
    for (int b = 0; b < 3; ++b)
      ymos_SetSurfaceMethod(t->infos[b], YMOS_SURFACE_PARABOLIC, 0, 0, nullptr);
    ymos_CBTargetUseCommonCenter(t, way == CommonCentre, &err);
    ymos_CBTargetUseIHS(t, way == Intensity, &err);
    ASSERT_EQ(ymos_CBTargetListCalculateParams(list.get(), &err), 0) << chainOf(err);
    EXPECT_EQ(t->layerStack, nullptr) << "closed after its computation";
    if (way == CommonCentre) {
      EXPECT_EQ(ymos_CBInfoGetParams(t->infos[0], nullptr)[0],
                ymos_CBInfoGetParams(t->infos[2], nullptr)[0]);
    }
    for (int b = 0; b < (way == Intensity ? 1 : 3); ++b)
      EXPECT_NE(ymos_CBInfoGetParams(t->infos[b], nullptr)[3], 0) << b;

    ASSERT_EQ(ymos_CBTargetListReOpenTarget(list.get(), 0, &err), 0);
    std::u16string out = sctest::wide(dir.file("out" + std::to_string(way) + ".tif"));
    if (way != Intensity) {
      Stack dest = createStack(out, 3, YGDA_U8, 160, 140);
      ASSERT_EQ(ymos_BalanceImage(t, dest.get(), &err), 0) << chainOf(err);
    } else {
      // Intensity balanced with hue and saturation kept, back to red, green
      // and blue, then into a u8 file; the f64 file is removed.
      const std::u16string f64 = sctest::wide(dir.file("ihs.tif"));
      Yimg_LayerStack* dest = createStack(f64, 3, YGDA_F64, 160, 140).release();
      ASSERT_EQ(ymos_BalanceImage(t, dest, &err), 0) << chainOf(err);
      EXPECT_EQ(t->inIHS, 1);
      ASSERT_EQ(ymos_LayerStackToRGB(dest, nullptr, &err), 0) << chainOf(err);
      Ytxt_Text* holder = ystr_Duplicate(f64.c_str());
      Names names(yimg_LayerGetNames(tile.c_str(), yint_GetInit(), nullptr));
      ASSERT_EQ(ymos_RestorePixelType(&holder, &dest, names.get(), out.c_str(), YGDA_U8, nullptr,
                                      yint_GetInit(), &err),
                0)
          << chainOf(err);
      EXPECT_EQ(sctest::utf8(holder), sctest::utf8(out.c_str()));
      EXPECT_FALSE(exists(f64)) << "the old file is removed";
      EXPECT_EQ(dest->layers[0]->pixelType, YGDA_U8);
      yimg_LayerStackClose(dest, nullptr);
      ymsc_HeapFree(holder);
    }
    Stack balanced = openStack(out);
    for (int b = 0; b < 3; ++b) {
      const double after = spread(balanced->layers[b]);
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
  const std::u16string made = t->ihsFile;
  EXPECT_EQ(sctest::utf8(made.c_str()).rfind(dir.path() + "/Tmp_Ihs_", 0), 0u);
  EXPECT_EQ(t->ihsLayerStack->layers[0]->pixelType, YGDA_F64);
  // Intensity is the mean of the three bands (linear model).
  Rect r(yimg_PixelRectCreate(1, 1, YGDA_F64, nullptr));
  ASSERT_EQ(yimg_LayerRead(t->ihsLayerStack->layers[0], 3, 4, 1, 1, r.get(), nullptr), 0);
  EXPECT_NEAR(px(r.get(), 0, 0),
              (std::round(tilePixel(0, 3, 4)) + std::round(tilePixel(1, 3, 4)) +
               std::round(tilePixel(2, 3, 4))) /
                  3,
              1e-9);
  ASSERT_EQ(ymos_CBTargetToRGB(t.get(), &err), 0);
  EXPECT_EQ(t->inIHS, 0);
  ASSERT_EQ(ymos_CBTargetToIHS(t.get(), &err), 0);
  EXPECT_EQ(sctest::utf8(t->ihsFile), sctest::utf8(made.c_str())) << "no new file";
  t.reset();
  EXPECT_FALSE(exists(made));
  stack.reset();

  // Four layers are refused, whatever the flags say, and leave no file.
  const std::u16string four = sctest::wide(writeImage(dir.file("four.tif"), 20, 10, 4, tilePixel));
  Stack s4 = openStack(four);
  CBTarget t4(ymos_CBTargetCreate(s4.get(), 0, 0, 0, yint_GetInit(), nullptr, nullptr));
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
  Names one(ystr_StringListCreate(0));
  ystr_StringListAppend(one.get(), u"x(:a)");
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
  EXPECT_TRUE(std::isfinite(meter->percent));
  EXPECT_LE(meter->percent, 100.0 + 1e-9);
  EXPECT_FALSE(exists(small));
  EXPECT_EQ(tiny->layers[0]->width, 5);
  yimg_LayerStackClose(tiny, nullptr);
  ymsc_HeapFree(holder);
}

}  // namespace
}  // namespace sctest::radtest
