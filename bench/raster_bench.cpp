// Window reads of a 4096 x 4096 3-band byte GeoTIFF in 64 x 64 blocks, as
// the engine reads its inputs: plain, and resampled through a rotation;
// with a plain GDAL RasterIO of the same windows as the floor.  The image is
// made by the scene generator in a temporary folder when the program starts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gdal.h>

#include "bench_tile.hpp"
#include "yfga.h"
#include "ygda.h"
#include "yimg.h"
#include "yrga.h"
#include "yxfr.h"

namespace {

constexpr int kSize = 4096;
constexpr int kBlock = 64;

const sc::bench::GeneratedTile& image() {
  static sc::bench::GeneratedTile img("raster_bench", kSize);
  return img;
}

using sc::bench::wide;

Yimg_LayerStack* openStack() { return sc::bench::openTileStack(image().path); }

void setRate(benchmark::State& state, int64_t pixelsPerIteration) {
  state.counters["MPixel"] = benchmark::Counter(
      static_cast<double>(pixelsPerIteration) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

// The floor: GDAL's RasterIO of every 64 x 64 window of the three bands.
void BM_GdalRasterIO(benchmark::State& state) {
  const GDALDataType type = state.range(0) == 0 ? GDT_Byte : GDT_Float64;
  GDALAllRegister();
  GDALDatasetH ds = GDALOpen(image().path.c_str(), GA_ReadOnly);
  std::vector<double> buf(kBlock * kBlock);
  for (auto _ : state) {
    for (int r = 0; r < kSize; r += kBlock)
      for (int c = 0; c < kSize; c += kBlock)
        for (int b = 1; b <= 3; ++b)
          if (GDALRasterIO(GDALGetRasterBand(ds, b), GF_Read, c, r, kBlock, kBlock, buf.data(),
                           kBlock, kBlock, type, 0, 0) != CE_None)
            state.SkipWithError("RasterIO failed");
    benchmark::DoNotOptimize(buf.data());
  }
  setRate(state, int64_t(kSize) * kSize * 3);
  GDALClose(ds);
}
BENCHMARK(BM_GdalRasterIO)->Arg(0)->Arg(1)->ArgName("f64")->Unit(benchmark::kMillisecond);

// Reads the whole stack in blocks into rectangles of the type, then closes it.
void readStack(benchmark::State& state, Yimg_LayerStack* s, int type) {
  Yimg_PixelRectStack* rects = yimg_PixelRectStackCreate(3, kBlock, kBlock, type, nullptr);
  for (auto _ : state) {
    for (int r = 0; r < kSize; r += kBlock)
      for (int c = 0; c < kSize; c += kBlock)
        if (yimg_LayerStackRead(s, c, r, kBlock, kBlock, rects, nullptr) != 0)
          state.SkipWithError("read failed");
    benchmark::DoNotOptimize(rects->rects[2]->data);
  }
  setRate(state, int64_t(kSize) * kSize * 3);
  yimg_PixelRectStackDelete(rects);
  yimg_LayerStackClose(s, nullptr);
}

// yimg_LayerStackRead of the same windows into u8 (0) or f64 (1) rectangles.
void BM_LayerStackRead(benchmark::State& state) {
  readStack(state, openStack(), state.range(0) == 0 ? YGDA_U8 : YGDA_F64);
}
BENCHMARK(BM_LayerStackRead)->Arg(0)->Arg(1)->ArgName("f64")->Unit(benchmark::kMillisecond);

// A read grid twice as wide, from 4096 columns left of the image: the left
// half of its blocks lies wholly outside and reads as the fill.
void BM_LayerStackReadHalfOutside(benchmark::State& state) {
  Yimg_LayerStack* s = openStack();
  Yimg_PixelRectStack* rects = yimg_PixelRectStackCreate(3, kBlock, kBlock, YGDA_U8, nullptr);
  for (auto _ : state) {
    for (int r = 0; r < kSize; r += kBlock)
      for (int c = -kSize; c < kSize; c += kBlock)
        if (yimg_LayerStackRead(s, c, r, kBlock, kBlock, rects, nullptr) != 0)
          state.SkipWithError("read failed");
    benchmark::DoNotOptimize(rects->rects[2]->data);
  }
  setRate(state, int64_t(kSize) * kSize * 6);
  yimg_PixelRectStackDelete(rects);
  yimg_LayerStackClose(s, nullptr);
}
BENCHMARK(BM_LayerStackReadHalfOutside)->Unit(benchmark::kMillisecond);

// The same read grid resampled through a rotation by 10 degrees about the
// image centre: 0 nearest neighbour, 1 bilinear, 2 cubic convolution.
void BM_LayerStackReadRotated(benchmark::State& state) {
  static const char16_t* methods[] = {u"Nearest Neighbor", u"Bilinear Interpolation",
                                      u"Cubic Convolution"};
  Yimg_LayerStack* s = openStack();
  const double a = 10.0 * 3.14159265358979 / 180.0, co = std::cos(a), si = std::sin(a),
               h = kSize / 2.0;
  Yxfr_XForm* rot =
      yxfr_XFormCreateAffine(co, -si, h - co * h + si * h, si, co, h - si * h - co * h, nullptr);
  yimg_LayerStackChangeOptions(s, nullptr, YIMG_OPT_RESAMPLE, rot, methods[state.range(0)], 0);
  yxfr_XFormFree(&rot, nullptr);
  readStack(state, s, YGDA_F64);
}
BENCHMARK(BM_LayerStackReadRotated)
    ->DenseRange(0, 2)
    ->ArgName("method")
    ->Unit(benchmark::kMillisecond);

// The same rotation as a first-order polynomial, which is not affine by its
// kind, by nearest neighbour.
void BM_LayerStackReadRotatedPolynomial(benchmark::State& state) {
  Yimg_LayerStack* s = openStack();
  const double a = 10.0 * 3.14159265358979 / 180.0, co = std::cos(a), si = std::sin(a),
               h = kSize / 2.0;
  Yfga_Polynomial* p = yfga_BasePolynomialCreate(1, 2, 2, YGDA_F64, nullptr);
  ygda_BaseDataSetElement(p->constants, 0, 0, h - co * h + si * h);
  ygda_BaseDataSetElement(p->constants, 1, 0, h - si * h - co * h);
  ygda_BaseDataSetElement(p->coefficients, 0, 0, co);
  ygda_BaseDataSetElement(p->coefficients, 0, 1, -si);
  ygda_BaseDataSetElement(p->coefficients, 1, 0, si);
  ygda_BaseDataSetElement(p->coefficients, 1, 1, co);
  Yxfr_XForm* rot = yxfr_XFormCreateFromPolyPair(p, nullptr, nullptr);
  yfga_PolynomialDelete(p);
  yimg_LayerStackChangeOptions(s, nullptr, YIMG_OPT_RESAMPLE, rot, u"Nearest Neighbor", 0);
  yxfr_XFormFree(&rot, nullptr);
  readStack(state, s, YGDA_F64);
}
BENCHMARK(BM_LayerStackReadRotatedPolynomial)->Unit(benchmark::kMillisecond);

// One-row windows of the read grid through a rotation by 45 degrees about
// the image centre (nearest neighbour, one layer): each row crosses the
// image diagonally, so its source window is a square while its positions
// lie along a line.  Reads every 32nd row from 1024 to 3071, 4096 columns
// each.
void BM_LayerReadDiagonalRows(benchmark::State& state) {
  Ystr_StringList* names = yimg_LayerGetNames(wide(image().path).c_str(), yint_GetInit(), nullptr);
  Yimg_Layer* l = yimg_LayerOpen(names->strings[0], yint_GetInit(), nullptr, 0);
  ystr_StringListDelete(names);
  const double a = 3.14159265358979 / 4.0, co = std::cos(a), si = std::sin(a), h = kSize / 2.0;
  Yxfr_XForm* rot =
      yxfr_XFormCreateAffine(co, -si, h - co * h + si * h, si, co, h - si * h - co * h, nullptr);
  yimg_LayerChangeOptions(l, nullptr, YIMG_OPT_RESAMPLE, rot, u"Nearest Neighbor", 0);
  yxfr_XFormFree(&rot, nullptr);
  Yimg_PixelRect* row = yimg_PixelRectCreate(kSize, 1, YGDA_F64, nullptr);
  constexpr int kFirst = kSize / 4, kRows = 64, kStep = 32;
  for (auto _ : state) {
    for (int r = kFirst; r < kFirst + kRows * kStep; r += kStep)
      if (yimg_LayerRead(l, 0, r, kSize, 1, row, nullptr) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(row->data);
  }
  setRate(state, int64_t(kSize) * kRows);
  yimg_PixelRectDelete(row);
  yimg_LayerClose(l, nullptr);
}
BENCHMARK(BM_LayerReadDiagonalRows)->Unit(benchmark::kMillisecond);

// The histogram of the first layer (u8, one bin per value), read whole.
void BM_LayerHistogram(benchmark::State& state) {
  Ystr_StringList* names = yimg_LayerGetNames(wide(image().path).c_str(), yint_GetInit(), nullptr);
  Yimg_Layer* l = yimg_LayerOpen(names->strings[0], yint_GetInit(), nullptr, 0);
  ystr_StringListDelete(names);
  for (auto _ : state) {
    Ysta_Histogram* h = yrga_FeatureSingleRasterHistogram(l, nullptr, nullptr, nullptr, nullptr);
    if (!h) state.SkipWithError("no histogram");
    ysta_HistogramDelete(h);
  }
  setRate(state, int64_t(kSize) * kSize);
  yimg_LayerClose(l, nullptr);
}
BENCHMARK(BM_LayerHistogram)->Unit(benchmark::kMillisecond);

}  // namespace
