// Small owners and fixtures shared by the raster and projection tests.
#ifndef RASTER_TEST_UTIL_HPP
#define RASTER_TEST_UTIL_HPP

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sc_test.hpp"
#include "scenegen.hpp"
#include "sctest_owners.hpp"
#include "yimg.h"
#include "ymsc.h"
#include "yprj.h"
#include "ypxm.h"
#include "yxfr.h"

namespace sctest::rtest {

// An error report owned by the test.
struct Err {
  Yerr_ErrorReport* r = nullptr;
  ~Err() { yerr_DeleteErrorReport(r); }
  // Taking the address deletes the report held so far and hands out an emptied slot, so one Err
  // can serve a row of calls and afterwards tells of the last one alone.
  Yerr_ErrorReport** operator&() {
    yerr_DeleteErrorReport(r);
    r = nullptr;
    return &r;
  }
  std::string text() const { return sctest::chain(r); }
  explicit operator bool() const { return r != nullptr; }
};

using sctest::Layer;
using sctest::MapInfo;
using sctest::Names;
using sctest::Projection;
using sctest::Rect;
using sctest::Stack;
using sctest::XForm;
using Pro = sctest::ProParams;

// For file "a.img" and n = 2 the result is the wide text "a.img(:Layer_2)".
inline std::u16string layerName(const std::string& file, int n) {
  return sctest::wide(file + "(:Layer_" + std::to_string(n) + ")");
}

// A list of the names of layers 1..n of file.
inline Names layerNames(const std::string& file, int n) {
  Ystr_StringList* l = ystr_StringListCreate(0);
  for (int i = 1; i <= n; ++i) ystr_StringListAppend(l, layerName(file, i).c_str());
  return Names(l);
}

inline Layer openLayer(const std::string& file, int n = 1) {
  Err err;
  Yimg_Layer* l = yimg_LayerOpen(layerName(file, n).c_str(), yint_GetInit(), &err, 0);
  // This check is not fatal: when the open fails, the test is marked failed but runs on with a
  // Layer that holds null.
  EXPECT_NE(l, nullptr) << err.text();
  return Layer(l);
}

inline Rect rect(int cols, int rows, int type) {
  return Rect(yimg_PixelRectCreate(cols, rows, type, nullptr));
}

inline double at(const Yimg_PixelRect* r, int c, int row) {
  double v = 0;
  // The strides are added to a char pointer, so they count bytes, not pixels. Neither c nor row is
  // checked against the size of the rect; the caller must keep them inside it.
  ypxm_ConvertPixels(static_cast<const char*>(r->data) + row * r->rowStride + c * r->elementStride,
                     r->pixelType, &v, YGDA_F64, 1);
  return v;
}
inline void set(Yimg_PixelRect* r, int c, int row, double v) {
  // The same addressing as in at(), with source and target swapped: the double is converted into
  // the pixel type of the rect.
  ypxm_ConvertPixels(&v, YGDA_F64,
                     static_cast<char*>(r->data) + row * r->rowStride + c * r->elementStride,
                     r->pixelType, 1);
}

// A north-up single-band u8 image whose pixel (c, r) is value(c, r).
inline void writeU8(const std::string& path, int cols, int rows,
                    std::function<double(int, int)> value,
                    std::optional<std::array<double, 6>> gt = std::array<double, 6>{0, 1, 0, 0, 0,
                                                                                    -1},
                    int epsg = 0, std::optional<double> nodata = std::nullopt) {
  std::string error;
  // A failed assertion here leaves only this helper, and the calling test runs on without the
  // image. The lambda drops the band index, as there is one band. With the default geotransform
  // the upper left corner of pixel (c, r) lies at map (c, -r).
  ASSERT_TRUE(scenegen::writeImage(
      path, cols, rows, 1, scenegen::PixelType::U8, gt, epsg,
      [&](int, int c, int r) { return value(c, r); }, nodata, error))
      << error;
}

// A base data table of values (n x 1 f64).
struct Values {
  Ygda_BaseData* d = nullptr;
  explicit Values(std::initializer_list<double> v) {
    d = ygda_BaseDataCreate(static_cast<int32_t>(v.size()), 1, YGDA_F64, YGDA_OBJECT_TABLE, 0,
                            nullptr);
    int i = 0;
    // One value goes into each row, rowStride bytes apart: for {1.5, 2} the 2 lands at data +
    // rowStride.
    for (double x : v) std::memcpy(static_cast<char*>(d->data) + i++ * d->rowStride, &x, sizeof x);
  }
  ~Values() { ygda_BaseDataDelete(d); }
};

}  // namespace sctest::rtest

#endif
