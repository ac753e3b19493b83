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
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymsc.h"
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

// The AOI of a ring of map coordinates in the georeference of the layer's
// image (first generation areas).
inline sc::own::Aoi mapAoi(Yimg_Layer* layer, const std::vector<Ymos_Point>& ring) {
  sc::own::Region region(ringRegion(ring, u"area"));
  Yerr_ErrorReport* err = nullptr;
  sc::own::MapInfo mi(yimg_LayerMapInfoGet(layer, &err));
  sc::own::ProParams pp(yimg_ProParametersRead(layer, 0, nullptr));
  EXPECT_TRUE(mi && pp) << sctest::chain(err);
  sc::own::Aoi aoi(ymos_MakeActiveAreaAOI(mi.get(), pp.get(), region.get(), yint_GetInit(), &err));
  EXPECT_TRUE(aoi) << sctest::chain(err);
  yerr_DeleteErrorReport(err);
  return aoi;
}

// Map coordinates -> (column, row) of the images written above, whose
// upper-left pixel corner is (x0, y0): column = x - x0 - 0.5, row = y0 - y
// - 0.5; as a transform and as a polynomial pair.
inline sc::own::XForm toPixels(double x0, double y0) {
  return sc::own::XForm(yxfr_XFormCreateAffine(1, 0, -x0 - 0.5, 0, -1, y0 - 0.5, nullptr));
}
inline Yfga_Polynomial* affine(double cx, double ax, double bx, double cy, double ay, double by) {
  Yfga_Polynomial* p = yfga_BasePolynomialCreate(1, 2, 2, YGDA_F64, nullptr);
  ygda_BaseDataSetElement(p->constants, 0, 0, cx);
  ygda_BaseDataSetElement(p->constants, 1, 0, cy);
  ygda_BaseDataSetElement(p->coefficients, 0, 0, ax);
  ygda_BaseDataSetElement(p->coefficients, 0, 1, bx);
  ygda_BaseDataSetElement(p->coefficients, 1, 0, ay);
  ygda_BaseDataSetElement(p->coefficients, 1, 1, by);
  return p;
}
inline Ymos_PolyPair* pairToPixels(double x0, double y0) {
  auto* pair = static_cast<Ymos_PolyPair*>(ymsc_HeapCalloc(2, sizeof(Yfga_Polynomial*)));
  pair[0] = affine(-x0 - 0.5, 1, 0, y0 - 0.5, 0, -1);
  pair[1] = affine(x0 + 0.5, 1, 0, y0 - 0.5, 0, -1);
  return pair;
}

// The map ring of the pixel centres [c0, c1] x [r0, r1] of an image whose
// upper-left corner is (x0, y0), counter-clockwise.
inline std::vector<Ymos_Point> pixelRing(double c0, double r0, double c1, double r1, double x0 = 0,
                                         double y0 = 0) {
  return {{x0 + c0 + 0.5, y0 - r1 - 0.5},
          {x0 + c1 + 0.5, y0 - r1 - 0.5},
          {x0 + c1 + 0.5, y0 - r0 - 0.5},
          {x0 + c0 + 0.5, y0 - r0 - 0.5}};
}

// A region of one polygon per ring, named by the image names given for it.
struct NamedRing {
  std::vector<Ymos_Point> ring;
  std::vector<std::u16string> names;
};
inline sc::own::Region overlapRegion(const std::vector<NamedRing>& rings) {
  sc::own::Region all;
  for (const NamedRing& r : rings) {
    sc::own::Region one(ringRegion(r.ring, u"x"));
    ystr_StringListDelete(one->polygons[0].names);
    one->polygons[0].names = ystr_StringListCreate(0);
    for (const auto& n : r.names) ystr_StringListAppend(one->polygons[0].names, n.c_str());
    all.reset(all ? ymos_RegionMerge(all.get(), one.get(), nullptr) : one.release());
  }
  return all;
}

// A parabolic colour-balancing info that adds offset to every pixel.
inline sc::own::CBInfo offsetInfo(double offset) {
  sc::own::CBInfo info(ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_PARABOLIC, 0, 0, nullptr));
  double* p = ymos_CBInfoGetParams(info.get(), nullptr);
  p[2] = offset;  // offset
  p[3] = 0.0;     // scale
  ymos_CBInfoUseColorBalancing(info.get(), 1, nullptr);
  return info;
}

// An enabled dodging info that has no correction parameters yet: reads
// through it fail.
inline sc::own::IDInfo unreadyDodging(int bands) {
  return sc::own::IDInfo(ymos_IDInfoCreate(bands, YGDA_U8, 1, 1));
}

}  // namespace sctest::matchtest

#endif
