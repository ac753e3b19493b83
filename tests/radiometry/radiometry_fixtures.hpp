// Fixtures of the radiometry tests: small GeoTIFFs, dodging infos built by
// hand with a grid of given cell values, and rectangles of doubles.
#ifndef TESTS_RADIOMETRY_FIXTURES_HPP
#define TESTS_RADIOMETRY_FIXTURES_HPP

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sc_mosaic_owners.hpp"
#include "sc_test.hpp"
#include "scenegen.hpp"
#include "sctest_owners.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"

namespace sctest::radtest {

using sc::own::CBInfo;
using sc::own::DRAParameterSet;
using sc::own::IDInfo;
using sc::own::IDTarget;
using sc::own::IDTargetList;
using sctest::Rect;
using sctest::Report;

using PixelFn = std::function<double(int band, int column, int row)>;

// Pixels of 10 x 10 m, the upper-left pixel corner at (1000, 2000), UTM 32N,
// for the images that need a georeference.
constexpr std::array<double, 6> kGeotransform = {1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
constexpr int kEpsg = 32632;

// Writes a GeoTIFF (without georeference unless asked); fails the test when
// it cannot.
inline std::string writeImage(const std::string& path, int columns, int rows, int bands,
                              const PixelFn& value,
                              scenegen::PixelType type = scenegen::PixelType::U8,
                              bool georeferenced = false) {
  std::string error;
  EXPECT_TRUE(scenegen::writeImage(
      path, columns, rows, bands, type,
      georeferenced ? std::optional<std::array<double, 6>>(kGeotransform) : std::nullopt,
      georeferenced ? kEpsg : 0, value, std::nullopt, error))
      << error;
  return path;
}

// A rectangle of doubles filled by value(column, row).
inline Rect f64Rect(int w, int h, const std::function<double(int, int)>& value) {
  Rect r(yimg_PixelRectCreate(w, h, YGDA_F64, nullptr));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      *reinterpret_cast<double*>(static_cast<char*>(r->data) + y * r->rowStride +
                                 x * r->elementStride) = value(x, y);
  return r;
}
inline double& px(Yimg_PixelRect* r, int x, int y) {
  return *reinterpret_cast<double*>(static_cast<char*>(r->data) + y * r->rowStride +
                                    x * r->elementStride);
}
inline Rect byteRect(int w, int h, const std::function<int(int, int)>& value) {
  Rect r(yimg_PixelRectCreate(w, h, YGDA_U8, nullptr));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      static_cast<uint8_t*>(r->data)[y * r->rowStride + x] = static_cast<uint8_t>(value(x, y));
  return r;
}

// An n x 1 list of values (ignore values).
inline sctest::Data valueList(std::initializer_list<double> values) {
  sctest::Data d(ygda_BaseDataCreate(static_cast<int32_t>(values.size()), 1, YGDA_F64,
                                     YGDA_OBJECT_TABLE, 0, nullptr));
  int32_t i = 0;
  for (double v : values) ygda_BaseDataSetElement(d.get(), i++, 0, v);
  return d;
}

// The values of one cell of every band.
struct Cell {
  double mean = 100, std = 10, newMean = 100, botGain = 1, topGain = 1;
  bool status = true;
};

// A dodging info with correction parameters set by hand: an image of
// width x height pixels whose active area is the whole image, a grid of
// nx x ny cells of tile x tileY pixels, cell (i, j) of band b given by
// cell(b, i, j), grey limits [lo, hi].
inline IDInfo handInfo(int bands, int width, int height, int nx, int ny, int tileX, int tileY,
                       const std::function<Cell(int, int, int)>& cell, double lo = 0,
                       double hi = 255, int pixelType = YGDA_U8, int bandIndependent = 1) {
  IDInfo info(ymos_IDInfoCreate(bands, pixelType, bandIndependent, 1));
  info->layerwidth = info->activeWidth = width;
  info->layerheight = info->activeHeight = height;
  info->numTilesX = nx;
  info->numTilesY = ny;
  info->tilesizeX = tileX;
  info->tilesizeY = tileY;
  EXPECT_EQ(ymos_AllocGridStats(info.get()), 0);
  EXPECT_EQ(ymos_AllocTargetParams(info.get()), 0);
  for (int b = 0; b < bands; ++b) {
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const Cell c = cell(b, i, j);
        const int k = j * nx + i;
        info->meanGrid[b][k] = c.mean;
        info->stdGrid[b][k] = c.std;
        info->newMeanGrid[b][k] = c.newMean;
        info->botGainGrid[b][k] = c.botGain;
        info->topGainGrid[b][k] = c.topGain;
        info->gridStatus[k] = c.status;
      }
    info->minGrey[b] = lo;
    info->maxGrey[b] = hi;
  }
  info->stats_valid = 1;
  info->correctionParam_valid = 1;
  return info;
}

// A stack view of rectangles (not owning them).
struct StackView {
  std::vector<Yimg_PixelRect*> rects;
  Yimg_PixelRectStack stack{};
  explicit StackView(std::vector<Yimg_PixelRect*> r) : rects(std::move(r)) {
    stack.count = static_cast<int32_t>(rects.size());
    stack.rects = rects.data();
  }
};

// The full report chain of a slot, "" without one.
inline std::string chainOf(Yerr_ErrorReport* err) {
  Report r(err);
  return sctest::chain(r.get());
}

}  // namespace sctest::radtest

#endif
