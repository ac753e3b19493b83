// Reads of GeoTIFF bands straight out of GDAL's block cache, and the
// sampled rows of a window: both must give what the RasterIO path gives
// (GDAL's window read in the band's type, then our conversion), for every
// stored type, tiled and striped files, blocks cut at the edges, windows
// reaching outside, and rectangles of every type and of wide element
// strides.  Row writes into the cached blocks must leave the file that
// window writes leave.
#include <cpl_error.h>
#include <gdal.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pixel_types.hpp"
#include "raster_test_util.hpp"
#include "yimg.hpp"
#include "ypmg.h"

namespace sctest::rtest {
namespace {

constexpr int kW = 150, kH = 97;

// Values at the edges of the conversions: NaN, infinities, negatives,
// halves, beyond 255 and 65535, and plain ones.
double edgeValue(std::mt19937_64& g) {
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             HUGE_VAL,
                             -HUGE_VAL,
                             -0.5,
                             0.5,
                             2.5,
                             254.5,
                             255.5,
                             -128.5,
                             65535.5,
                             -40000,
                             3e9,
                             0.49999999999999994};
  if (g() % 5 == 0) return specials[g() % (sizeof specials / sizeof *specials)];
  return std::uniform_real_distribution<double>(-300, 70000)(g);
}

// A GeoTIFF of kW x kH pixels and two pixel-interleaved bands of the given
// type, in 64 x 64 tiles (the last ones cut) or in strips; GDAL converts the
// edge values into the type by its own rule, which only has to give some
// value of the type.
std::string writeFile(const std::string& path, GDALDataType type, bool tiled,
                      const char* extra = nullptr) {
  GDALAllRegister();
  std::vector<const char*> options = {"BLOCKXSIZE=64", "BLOCKYSIZE=64"};
  if (tiled) options.push_back("TILED=YES");
  if (extra) options.push_back(extra);
  options.push_back(nullptr);
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kW, kH, 2, type,
                               const_cast<char**>(options.data()));
  EXPECT_NE(ds, nullptr);
  std::mt19937_64 g(static_cast<uint64_t>(type) * 31 + tiled);
  std::vector<double> v(static_cast<size_t>(kW) * kH);
  CPLPushErrorHandler(CPLQuietErrorHandler);  // GDAL's notes on values it clips
  for (int b = 1; b <= 2; ++b) {
    for (double& x : v) x = edgeValue(g);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, b), GF_Write, 0, 0, kW, kH, v.data(), kW, kH,
                           GDT_Float64, 0, 0),
              CE_None);
  }
  GDALClose(ds);
  CPLPopErrorHandler();
  return path;
}

// What the RasterIO path gives for the window: GDAL's read of the part
// inside the layer in the band's own type, converted by our rule, the
// outside positions 0 (no fill is set on these layers).
std::vector<unsigned char> throughRasterIO(const std::string& path, int band,
                                           const Yimg_Layer* layer, int c, int r, int w, int h,
                                           int type) {
  const int size = sc::pxm::typeSize(type);
  std::vector<unsigned char> out(static_cast<size_t>(w) * h * size);
  const double zero = 0;
  for (int i = 0; i < w * h; ++i)
    ypxm_ConvertPixels(&zero, YGDA_F64, &out[static_cast<size_t>(i) * size], type, 1);
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  GDALRasterBandH b = GDALGetRasterBand(ds, band);
  const GDALDataType stored = GDALGetRasterDataType(b);
  const int storedSize = GDALGetDataTypeSizeBytes(stored);
  const int x0 = std::max(c, 0), y0 = std::max(r, 0);
  const int x1 = std::min(c + w, kW), y1 = std::min(r + h, kH);
  if (x0 < x1 && y0 < y1) {
    std::vector<unsigned char> native(static_cast<size_t>(x1 - x0) * (y1 - y0) * storedSize);
    EXPECT_EQ(GDALRasterIO(b, GF_Read, x0, y0, x1 - x0, y1 - y0, native.data(), x1 - x0, y1 - y0,
                           stored, 0, 0),
              CE_None);
    for (int y = y0; y < y1; ++y)
      ypxm_ConvertPixels(&native[static_cast<size_t>(y - y0) * (x1 - x0) * storedSize],
                         layer->pixelType, &out[(static_cast<size_t>(y - r) * w + (x0 - c)) * size],
                         type, x1 - x0);
  }
  GDALClose(ds);
  return out;
}

// The rectangle's w x h pixels, packed.
std::vector<unsigned char> packed(const Yimg_PixelRect* rect, int w, int h) {
  const int size = sc::pxm::typeSize(rect->pixelType);
  std::vector<unsigned char> out(static_cast<size_t>(w) * h * size);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      std::memcpy(
          &out[(static_cast<size_t>(y) * w + x) * size],
          static_cast<const char*>(rect->data) + y * rect->rowStride + x * rect->elementStride,
          static_cast<size_t>(size));
  return out;
}

struct Window {
  int c, r, w, h;
};
const Window kWindows[] = {
    {0, 0, kW, kH},      // the whole layer, its last tiles cut
    {10, 3, 64, 64},     // across four tiles
    {60, 60, 90, 37},    // up to the corner
    {-5, -3, 80, 70},    // from outside the upper left
    {140, 90, 20, 20},   // beyond the lower right
    {149, 96, 1, 1},     // the last pixel
    {-30, -30, 10, 10},  // wholly outside
};

// The rectangle types the reads convert into, a wide element stride among them.
const int kRectTypes[] = {YGDA_U8,  YGDA_S8,  YGDA_U16, YGDA_S16, YGDA_U32,
                          YGDA_S32, YGDA_F32, YGDA_F64, YGDA_U4};

}  // namespace

TEST(RasterFastPaths, InPlaceReadsGiveWhatRasterIOGives) {
  sctest::TempDir dir;
  struct File {
    const char* name;
    GDALDataType type;
    bool tiled;
    const char* extra;
  };
  const File files[] = {
      {"u8_tiles.tif", GDT_Byte, true, nullptr},
      {"u8_strips.tif", GDT_Byte, false, nullptr},
      {"s8.tif", GDT_Byte, true, "PIXELTYPE=SIGNEDBYTE"},
      {"u4.tif", GDT_Byte, true, "NBITS=4"},
      {"u16.tif", GDT_UInt16, true, nullptr},
      {"s16_strips.tif", GDT_Int16, false, nullptr},
      {"u32.tif", GDT_UInt32, true, nullptr},
      {"s32.tif", GDT_Int32, true, nullptr},
      {"f32.tif", GDT_Float32, true, nullptr},
      {"f64_strips.tif", GDT_Float64, false, nullptr},
      {"c64.tif", GDT_CFloat32, true, nullptr},
  };
  for (const File& f : files) {
    const std::string path = writeFile(dir.file(f.name), f.type, f.tiled, f.extra);
    for (int band : {1, 2}) {
      Layer layer = openLayer(path, band);
      ASSERT_NE(layer, nullptr) << f.name;
      for (const Window& win : kWindows)
        for (int type : kRectTypes)
          for (int spread : {1, 3}) {
            SCOPED_TRACE(testing::Message() << f.name << " band " << band << " window (" << win.c
                                            << ", " << win.r << ", " << win.w << ", " << win.h
                                            << ") into type " << type << " spread " << spread);
            // spread 3: elements three sizes apart, rows with room to spare.
            const int size = sc::pxm::typeSize(type);
            std::vector<unsigned char> buf(static_cast<size_t>(win.w + 1) * win.h * size * spread);
            Yimg_PixelRect r{win.w,        win.h, type, buf.data(), (win.w + 1) * size * spread,
                             size * spread};
            Err err;
            ASSERT_EQ(yimg_LayerRead(layer.get(), win.c, win.r, win.w, win.h, &r, &err), 0)
                << err.text();
            EXPECT_EQ(packed(&r, win.w, win.h),
                      throughRasterIO(path, band, layer.get(), win.c, win.r, win.w, win.h, type));
          }
    }
  }
}

// A new file with a background: blocks written (and still in GDAL's cache,
// dirty) read back as written, blocks never written as the background.
TEST(RasterFastPaths, WrittenAndUnwrittenBlocksOfANewFile) {
  sctest::TempDir dir;
  const std::string path = dir.file("new.tif");
  ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", 1, nullptr);
  ypmg_PutNumberPreference(u"tiff", u"tile_width", 32, nullptr);
  ypmg_PutNumberPreference(u"tiff", u"tile_height", 32, nullptr);
  Names names = layerNames(path, 1);
  Values background{7};
  Err err;
  Stack s(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, YGDA_U16, 100, 70,
                                yint_GetInit(), &err, YIMG_OPT_BACKGROUND, background.d, 0));
  ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", 0, nullptr);
  ASSERT_NE(s, nullptr) << err.text();
  Yimg_Layer* l = s->layers[0];
  Rect in = rect(40, 20, YGDA_F64);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) set(in.get(), x, y, x * 100.5 - y * 3);
  ASSERT_EQ(yimg_LayerWrite(l, 10, 5, 40, 20, in.get(), &err), 0) << err.text();
  Rect out = rect(100, 70, YGDA_F64);
  ASSERT_EQ(yimg_LayerRead(l, 0, 0, 100, 70, out.get(), &err), 0) << err.text();
  int wrong = 0;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool written = x >= 10 && x < 50 && y >= 5 && y < 25;
      const double v = (x - 10) * 100.5 - (y - 5) * 3;
      const double want = written ? (v < 0 ? 0 : std::round(v)) : 7;
      if (at(out.get(), x, y) != want && wrong++ < 3)
        ADD_FAILURE() << "(" << x << ", " << y << "): " << at(out.get(), x, y) << ", want " << want;
    }
  EXPECT_EQ(wrong, 0);
}

// Row writes (sc::yimg::writeRows) into GDAL's cached blocks must leave the
// file that yimg_LayerWrite of the same pixels leaves, byte for byte: new
// files tiled (edge tiles cut) and striped, pixel- and band-interleaved,
// several bands, block-aligned and unaligned windows that overlap, a lazy
// background, and the types that go through a rectangle instead (sub-byte).
TEST(RasterFastPaths, RowWritesLeaveTheFileLayerWritesLeave) {
  sctest::TempDir dir;
  struct Layout {
    const char* name;
    int type;
    bool tiled;
    const char16_t* options;
    bool background;
  };
  const Layout layouts[] = {
      {"u8 tiles", YGDA_U8, true, nullptr, false},
      {"u8 strips", YGDA_U8, false, nullptr, false},
      {"u8 tiles by band", YGDA_U8, true, u"INTERLEAVE=BAND", false},
      {"s16 strips with a background", YGDA_S16, false, nullptr, true},
      {"f32 tiles with a background", YGDA_F32, true, nullptr, true},
      {"u4 tiles", YGDA_U4, true, nullptr, false},
  };
  // Tiles of 32 x 32 on 100 x 70 pixels: the last column and row of tiles cut.
  const Window windows[] = {{0, 0, 100, 70},  {32, 32, 32, 32}, {10, 3, 50, 40},
                            {64, 32, 36, 38}, {99, 69, 1, 1},   {5, 60, 90, 10}};
  auto value = [](int band, int k, int x, int y) {
    return std::fmod(band * 37.25 + k * 11.5 + x * 3.75 - y * 1.5, 300.0) - 20;
  };
  int n = 0;
  for (const Layout& lay : layouts) {
    SCOPED_TRACE(lay.name);
    ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", lay.tiled ? 1 : 0, nullptr);
    ypmg_PutNumberPreference(u"tiff", u"tile_width", 32, nullptr);
    ypmg_PutNumberPreference(u"tiff", u"tile_height", 32, nullptr);
    std::string paths[2];
    for (int rows = 0; rows < 2; ++rows) {
      paths[rows] = dir.file("w" + std::to_string(n) + "_" + std::to_string(rows) + ".tif");
      Names names = layerNames(paths[rows], 3);
      Values background{7};
      Err err;
      Stack s(lay.background
                  ? yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, lay.type, 100, 70,
                                          yint_GetInit(), &err, YIMG_OPT_BACKGROUND, background.d,
                                          YIMG_OPT_CREATE_OPTIONS, lay.options, 0)
                  : yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, lay.type, 100, 70,
                                          yint_GetInit(), &err, YIMG_OPT_CREATE_OPTIONS,
                                          lay.options, 0));
      ASSERT_NE(s, nullptr) << err.text();
      const int size = sc::pxm::typeSize(lay.type);
      for (int k = 0; k < static_cast<int>(std::size(windows)); ++k)
        for (int b = 0; b < 3; ++b) {
          const Window& w = windows[k];
          // Windows of the second half go to the bands in the other order.
          Yimg_Layer* l = s->layers[k < 3 ? b : 2 - b];
          auto fill = [&](char* px, int32_t y, int32_t x, int32_t count) {
            for (int32_t i = 0; i < count; ++i)
              sc::pxm::writeFromDouble(value(b, k, x + i, y), px + i * size, lay.type);
          };
          if (rows) {
            ASSERT_TRUE(sc::yimg::writeRows(l, w.c, w.r, w.w, w.h, fill, &err)) << err.text();
          } else {
            Rect r = rect(w.w, w.h, lay.type);
            for (int y = 0; y < w.h; ++y)
              fill(static_cast<char*>(r->data) + y * r->rowStride, y, 0, w.w);
            ASSERT_EQ(yimg_LayerWrite(l, w.c, w.r, w.w, w.h, r.get(), &err), 0) << err.text();
          }
        }
    }
    ypmg_PutBooleanPreference(u"tiff", u"create_tiled_images", 0, nullptr);
    std::string bytes[2];
    for (int i = 0; i < 2; ++i) {
      std::ifstream in(paths[i], std::ios::binary);
      bytes[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_GT(bytes[0].size(), 0u);
    EXPECT_TRUE(bytes[0] == bytes[1])
        << "files of " << bytes[0].size() << " and " << bytes[1].size() << " bytes differ";
    ++n;
  }

  // Refusals: a window leaving the layer, a layer open for reading.
  const std::string file = writeFile(dir.file("ro.tif"), GDT_Byte, true);
  Layer readOnly = openLayer(file, 1);
  auto none = [](char*, int32_t, int32_t, int32_t) {};
  Err err;
  EXPECT_FALSE(sc::yimg::writeRows(readOnly.get(), 0, 0, 4, 4, none, &err));
  EXPECT_NE(err.text().find("is not writable"), std::string::npos) << err.text();
  Names names = layerNames(dir.file("small.tif"), 1);
  Stack small(yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, YGDA_U8, 10, 10,
                                    yint_GetInit(), nullptr, 0));
  ASSERT_NE(small, nullptr);
  EXPECT_FALSE(sc::yimg::writeRows(small->layers[0], 5, 5, 6, 2, none, &err));
  EXPECT_NE(err.text().find("leaves"), std::string::npos) << err.text();
}

// readRows gives rows row, row + step, ... of the window as yimg_LayerRead
// of the window gives them: from the block cache for a GeoTIFF, through the
// whole window for a VRT, a resampled layer and windows reaching outside.
TEST(RasterFastPaths, SampledRowsAreRowsOfTheWindow) {
  sctest::TempDir dir;
  const std::string tif = writeFile(dir.file("u8.tif"), GDT_Byte, true);
  const std::string strips = writeFile(dir.file("f32.tif"), GDT_Float32, false);
  const std::string vrt = dir.file("u8.vrt");
  {
    GDALDatasetH src = GDALOpen(tif.c_str(), GA_ReadOnly);
    GDALDatasetH copy = GDALCreateCopy(GDALGetDriverByName("VRT"), vrt.c_str(), src, FALSE, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    GDALClose(copy);
    GDALClose(src);
  }
  Layer resampled = openLayer(tif, 2);
  XForm shift(yxfr_XFormCreateAffine(1, 0, 0.4, 0, 1, -0.6, nullptr));
  ASSERT_EQ(yimg_LayerChangeOptions(resampled.get(), nullptr, YIMG_OPT_RESAMPLE, shift.get(),
                                    u"Bilinear Interpolation", 0),
            0);
  Layer layers[] = {openLayer(tif, 1), openLayer(strips, 2), openLayer(vrt, 1),
                    std::move(resampled)};
  for (size_t li = 0; li < std::size(layers); ++li)
    for (const Window& win : kWindows)
      for (int step : {1, 2, 3, 7, 200})
        for (int type : {YGDA_U8, YGDA_F64}) {
          SCOPED_TRACE(testing::Message()
                       << "layer " << li << " window (" << win.c << ", " << win.r << ", " << win.w
                       << ", " << win.h << ") step " << step << " type " << type);
          Yimg_Layer* l = layers[li].get();
          Rect whole = rect(win.w, win.h, type);
          ASSERT_EQ(yimg_LayerRead(l, win.c, win.r, win.w, win.h, whole.get(), nullptr), 0);
          const int kept = (win.h + step - 1) / step;
          Rect rows = rect(win.w, kept, type);
          Err err;
          ASSERT_TRUE(sc::yimg::readRows(l, win.c, win.r, win.w, win.h, step, rows.get(), &err))
              << err.text();
          const std::vector<unsigned char> all = packed(whole.get(), win.w, win.h);
          const std::vector<unsigned char> got = packed(rows.get(), win.w, kept);
          const size_t line = static_cast<size_t>(win.w) * sc::pxm::typeSize(type);
          for (int k = 0; k < kept; ++k)
            ASSERT_EQ(std::memcmp(&got[k * line], &all[static_cast<size_t>(k) * step * line], line),
                      0)
                << "row " << k;
        }
  // Refusals: no step, a rectangle without room for the sampled rows.
  Rect small = rect(10, 3, YGDA_U8);
  Err err;
  EXPECT_FALSE(sc::yimg::readRows(layers[0].get(), 0, 0, 10, 10, 0, small.get(), &err));
  EXPECT_EQ(err.text(), "sc::yimg::readRows: a row step of 0");
  EXPECT_FALSE(sc::yimg::readRows(layers[0].get(), 0, 0, 10, 10, 3, small.get(), &err));
  EXPECT_TRUE(sc::yimg::readRows(layers[0].get(), 0, 0, 10, 9, 3, small.get(), &err));
}

}  // namespace sctest::rtest
