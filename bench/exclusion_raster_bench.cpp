// The exclusion raster of an image (ymso_CreateExcludeAreaFile) on a
// generated 4096 x 4096 3-band byte tile with two exclusion ranges, beside
// its GDAL floor: the same blocks read into f64 with RasterIO, tested
// against the same ranges and written as a one-bit raster of the same
// format.  Before the timings the two rasters are compared pixel by pixel;
// a difference ends the run.  Bar: at most 1.25 x the floor on one core.
#include <benchmark/benchmark.h>
#include <gdal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_tile.hpp"
#include "ymsc.h"
#include "ymso.h"
#include "ytxt.hpp"

namespace {

constexpr int kSize = 4096;
// Two ranges of three bands: the dark pixels, and those bright in the first
// band whatever the others hold.
constexpr double kLow[2][3] = {{0, 0, 0}, {170, 0, 0}};
constexpr double kHigh[2][3] = {{90, 90, 90}, {255, 255, 255}};

const sc::bench::GeneratedTile& image() {
  static sc::bench::GeneratedTile img("exclusion_raster_bench", kSize);
  return img;
}

Ymso_Image* newImage() {
  Ymso_Image* im = ymso_ImageCreate(sc::bench::wide(image().path).c_str(), nullptr);
  im->spectralExcludeArea = ymso_SpectralExcludeAreaCreate(3, 2, nullptr);
  im->spectralExcludeArea->bSpectralExcludeArea = 1;
  for (int r = 0; r < 2; ++r)
    for (int b = 0; b < 3; ++b) {
      im->spectralExcludeArea->minpixelvalue[r * 3 + b] = kLow[r][b];
      im->spectralExcludeArea->maxpixelvalue[r * 3 + b] = kHigh[r][b];
    }
  return im;
}

// Makes the image's raster; its name, or "" when it failed.
std::string createRaster(Ymso_Image* im) {
  Yerr_ErrorReport* err = nullptr;
  ymso_CreateExcludeAreaFile(im, yint_GetInit(), &err);
  const bool ok = err == nullptr && im->excludeAreaFile;
  yerr_DeleteErrorReport(err);
  return ok ? sc::ytxt::toUtf8(im->excludeAreaFile) : "";
}

// Removes the raster so that the next call makes it again.
void dropRaster(Ymso_Image* im) {
  yimg_FileDestroy(im->excludeAreaFile, nullptr);
  yfio_FileUnlink(im->excludeAreaFile, nullptr);
  ymsc_HeapFree(im->excludeAreaFile);
  im->excludeAreaFile = nullptr;
}

// The floor: GDAL reads every block of the three bands into f64, tests the
// ranges and writes the result into a new one-bit raster of the driver.
bool floorRaster(const std::string& out, GDALDriverH driver) {
  GDALDatasetH in = GDALOpen(image().path.c_str(), GA_ReadOnly);
  if (!in) return false;
  const char* options[] = {"NBITS=1", nullptr};
  GDALDatasetH ds =
      GDALCreate(driver, out.c_str(), kSize, kSize, 1, GDT_Byte, const_cast<char**>(options));
  if (!ds) return GDALClose(in), false;
  int bw = 0, bh = 0;
  GDALGetBlockSize(GDALGetRasterBand(in, 1), &bw, &bh);
  if (bw <= 0 || bh <= 0 || bw > kSize || bh > kSize) bw = bh = 64;
  std::vector<double> px(static_cast<size_t>(3) * bw * bh);
  std::vector<uint8_t> mask(static_cast<size_t>(bw) * bh);
  int bands[] = {1, 2, 3};
  bool ok = true;
  for (int row = 0; row < kSize && ok; row += bh)
    for (int col = 0; col < kSize && ok; col += bw) {
      const int w = std::min(bw, kSize - col), h = std::min(bh, kSize - row);
      ok = GDALDatasetRasterIO(in, GF_Read, col, row, w, h, px.data(), w, h, GDT_Float64, 3, bands,
                               0, 0, 0) == CE_None;
      const size_t plane = static_cast<size_t>(w) * h;
      for (size_t k = 0; k < plane; ++k) {
        uint8_t hit = 0;
        for (int r = 0; r < 2 && !hit; ++r) {
          bool inside = true;
          for (int b = 0; b < 3 && inside; ++b) {
            const double v = px[b * plane + k];
            inside = kLow[r][b] <= v && v <= kHigh[r][b];
          }
          hit = inside;
        }
        mask[k] = hit;
      }
      ok = ok && GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, col, row, w, h, mask.data(), w, h,
                              GDT_Byte, 0, 0) == CE_None;
    }
  GDALClose(ds);
  GDALClose(in);
  return ok;
}

std::vector<uint8_t> pixels(const std::string& path) {
  std::vector<uint8_t> v(static_cast<size_t>(kSize) * kSize);
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  if (!ds || GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, kSize, kSize, v.data(), kSize,
                          kSize, GDT_Byte, 0, 0) != CE_None)
    v.clear();
  if (ds) GDALClose(ds);
  return v;
}

// The floor's raster goes into the temporary folder beside the library's, so
// that both pay the same for the files around them.
std::string floorName(const std::string& ext) {
  Ytxt_Text* t = yfio_TempFolder();
  const std::string folder = t ? sc::ytxt::toUtf8(t) : image().folder;
  ymsc_HeapFree(t);
  return folder + "/seamcraft_exclusion_floor_" + std::to_string(getpid()) + ext;
}

// The driver of the library's rasters, and the check that the floor makes
// the same pixels; aborts the run when they differ.
GDALDriverH checkedDriver() {
  static GDALDriverH driver = [] {
    GDALAllRegister();
    Ymso_Image* im = newImage();
    const std::string made = createRaster(im);
    GDALDatasetH ds = made.empty() ? nullptr : GDALOpen(made.c_str(), GA_ReadOnly);
    if (!ds) std::abort();
    GDALDriverH d = GDALGetDatasetDriver(ds);
    GDALClose(ds);
    // The floor's file takes the extension of the library's, if it has one.
    const size_t dot = made.find_last_of('.'), slash = made.find_last_of('/');
    const std::string ext = dot != std::string::npos && dot > slash ? made.substr(dot) : "";
    const std::string floor = floorName(ext);
    if (!floorRaster(floor, d)) std::abort();
    const std::vector<uint8_t> a = pixels(made), b = pixels(floor);
    if (a.empty() || a != b) {
      std::fprintf(stderr, "exclusion raster differs from the floor's\n");
      std::abort();
    }
    size_t hits = 0;
    for (uint8_t v : a) hits += v;
    std::fprintf(stderr, "exclusion raster: %zu of %d pixels excluded, same as the floor\n", hits,
                 kSize * kSize);
    GDALDeleteDataset(d, floor.c_str());
    dropRaster(im);
    ymso_ImageDelete(im, nullptr);
    return d;
  }();
  return driver;
}

void setRate(benchmark::State& state) {
  state.counters["MPixel"] =
      benchmark::Counter(double(kSize) * kSize * static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate);
}

void BM_GdalFloor(benchmark::State& state) {
  GDALDriverH d = checkedDriver();
  const std::string out = floorName("");
  for (auto _ : state) {
    if (!floorRaster(out, d)) state.SkipWithError("floor failed");
    state.PauseTiming();
    GDALDeleteDataset(d, out.c_str());
    state.ResumeTiming();
  }
  setRate(state);
}
BENCHMARK(BM_GdalFloor)->Unit(benchmark::kMillisecond);

void BM_CreateExcludeAreaFile(benchmark::State& state) {
  checkedDriver();
  Ymso_Image* im = newImage();
  for (auto _ : state) {
    if (createRaster(im).empty()) state.SkipWithError("ymso_CreateExcludeAreaFile failed");
    state.PauseTiming();
    dropRaster(im);
    state.ResumeTiming();
  }
  setRate(state);
  ymso_ImageDelete(im, nullptr);
}
BENCHMARK(BM_CreateExcludeAreaFile)->Unit(benchmark::kMillisecond);

}  // namespace
