// Fixtures of the matching tests: histograms from counts, small generated
// images opened as layer stacks, AOIs over whole images in file
// coordinates, and the work records of a run over such images.
#ifndef TESTS_RADIOMETRY_MATCHING_FIXTURES_HPP
#define TESTS_RADIOMETRY_MATCHING_FIXTURES_HPP

#include <gtest/gtest.h>

#include <gdal.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "matching_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "sc_regions.hpp"
#include "sc_test.hpp"
#include "scenegen.hpp"
#include "ymos_aoi.h"
#include "ytxt.hpp"

namespace sctest::matchtest {

using sc::own::DataStack;
using sc::own::Histogram;
using sc::own::HistogramStack;

// A histogram of the counts, direct from 0 (or with bf, copied).
inline Histogram histogram(const std::vector<double>& counts,
                           const Ydsc_BinFunction* bf = nullptr) {
  const int32_t n = static_cast<int32_t>(counts.size());
  sc::own::BinFunction direct(bf ? nullptr : ydsc_BinFunctionCreateDirect(0.0, n));
  Histogram h(ysta_HistogramCreate(n, bf ? bf : direct.get()));
  for (int32_t i = 0; i < n; ++i) sc::mtc::at(h.get(), i) = counts[static_cast<size_t>(i)];
  return h;
}

// An n x 1 table of the values, without a bin function.
inline sc::own::Data table(const std::vector<double>& rows) {
  const int32_t n = static_cast<int32_t>(rows.size());
  sc::own::Data t(ygda_BaseDataCreate(n, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  for (int32_t i = 0; i < n; ++i) sc::mtc::at(t.get(), i) = rows[static_cast<size_t>(i)];
  return t;
}

// The rows of an n x 1 table or histogram.
inline std::vector<double> values(const Ygda_BaseData* d) {
  std::vector<double> out;
  for (int32_t i = 0; d && i < d->rows; ++i) out.push_back(sc::mtc::at(d, i));
  return out;
}

using PixelFn = std::function<double(int band, int column, int row)>;

// A GeoTIFF of the given bands and type whose pixel is value(band, column,
// row), north-up with 1 m pixels and the upper-left corner at (x0, y0).
inline std::string writeImage(const std::string& path, int columns, int rows, int bands,
                              const PixelFn& value,
                              scenegen::PixelType type = scenegen::PixelType::U8, double x0 = 0.0,
                              double y0 = 0.0, std::optional<double> nodata = std::nullopt) {
  std::string error;
  EXPECT_TRUE(scenegen::writeImage(path, columns, rows, bands, type,
                                   std::array<double, 6>{x0, 1.0, 0.0, y0, 0.0, -1.0}, 32632, value,
                                   nodata, error))
      << error;
  return path;
}

// The same through GDAL for the types the generator does not write.
inline std::string writeTyped(const std::string& path, int columns, int rows, int bands,
                              GDALDataType type, const PixelFn& value) {
  GDALAllRegister();
  GDALDatasetH ds =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), columns, rows, bands, type, nullptr);
  EXPECT_NE(ds, nullptr);
  if (!ds) return path;
  double gt[6] = {0.0, 1.0, 0.0, 0.0, 0.0, -1.0};
  GDALSetGeoTransform(ds, gt);
  std::vector<double> line(static_cast<size_t>(columns));
  for (int b = 0; b < bands; ++b)
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) line[static_cast<size_t>(c)] = value(b, c, r);
      EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Write, 0, r, columns, 1, line.data(),
                             columns, 1, GDT_Float64, 0, 0),
                CE_None);
    }
  GDALClose(ds);
  return path;
}

// The file opened as a layer stack.
inline sc::own::Stack openStack(const std::string& path) {
  Yerr_ErrorReport* err = nullptr;
  std::u16string name = sc::ytxt::fromUtf8(path);
  sc::own::Names names(yimg_LayerGetNames(name.c_str(), yint_GetInit(), &err));
  EXPECT_TRUE(names) << sctest::chain(err);
  yerr_DeleteErrorReport(err);
  if (!names) return nullptr;
  sc::own::Stack s(yimg_LayerStackOpen(names.get(), yint_GetInit(), nullptr, 0));
  EXPECT_TRUE(s);
  return s;
}

// The rectangle of pixels [c0, c1] x [r0, r1] (inclusive, pixel centres) of
// an image of columns x rows as an AOI in its file coordinates.
inline sc::own::Aoi fileAoi(int columns, int rows, double c0, double r0, double c1, double r1) {
  sc::own::Region region(ringRegion({{c0, -r1}, {c1, -r1}, {c1, -r0}, {c0, -r0}}, u"area"));
  // File coordinates already: no transform, the unit map information.
  sc::own::MapInfo unit(yprj_MapInfoCreate());
  unit->proName = yprj_CharStrCreate(u"Unknown");
  unit->units = yprj_CharStrCreate(u"other");
  unit->lowerRightCenter = {columns - 1.0, 1.0 - rows};
  unit->pixelSize = {1, 1};
  Yerr_ErrorReport* err = nullptr;
  sc::own::Aoi aoi(ymos_MakeActiveAreaAOI(unit.get(), nullptr, region.get(), yint_GetInit(), &err));
  EXPECT_TRUE(aoi) << sctest::chain(err);
  yerr_DeleteErrorReport(err);
  return aoi;
}

// The whole image as such an AOI.
inline sc::own::Aoi wholeAoi(int columns, int rows) {
  return fileAoi(columns, rows, 0, 0, columns - 1, rows - 1);
}

}  // namespace sctest::matchtest

#endif
