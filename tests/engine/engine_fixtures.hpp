// Fixtures of the engine tests: owners of the engine's records, map
// information of an output grid, blocks of pixels held in memory, and small
// GeoTIFF layers to read and write through the raster layer services.
#ifndef TESTS_ENGINE_ENGINE_FIXTURES_HPP
#define TESTS_ENGINE_ENGINE_FIXTURES_HPP

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sc_mosaic_owners.hpp"
#include "sc_test.hpp"
#include "yimg.h"
#include "yint.h"
#include "ymos_mosaic.h"
#include "ymsc.h"
#include "ypmg.h"
#include "yprj.h"

namespace sctest::engtest {

using Report = sc::own::Report;

// Every heap block made inside the scope is freed inside it.
class HeapBalance {
 public:
  HeapBalance() : start_(ymsc_HeapLiveBlocks()) {}
  ~HeapBalance() {
    EXPECT_EQ(ymsc_HeapLiveBlocks(), start_) << "heap blocks leaked or freed twice";
  }
  HeapBalance(const HeapBalance&) = delete;
  HeapBalance& operator=(const HeapBalance&) = delete;

 private:
  int64_t start_;
};

// A map information of pixel centres (ulx, uly) to (lrx, lry), pixel size.
inline sc::own::MapInfo mapInfo(double ulx, double uly, double lrx, double lry, double px,
                                double py) {
  sc::own::MapInfo m(yprj_MapInfoCreate());
  m->upperLeftCenter = {ulx, uly};
  m->lowerRightCenter = {lrx, lry};
  m->pixelSize = {px, py};
  m->units = yprj_CharStrCreate(u"meters");
  return m;
}

// A value preference set for the scope and put back to its default after.
class NumberPreference {
 public:
  NumberPreference(const char16_t* category, const char16_t* key, double value, double dflt)
      : category_(category), key_(key), default_(dflt) {
    ypmg_PutNumberPreference(category, key, value, nullptr);
  }
  ~NumberPreference() { ypmg_PutNumberPreference(category_, key_, default_, nullptr); }
  NumberPreference(const NumberPreference&) = delete;
  NumberPreference& operator=(const NumberPreference&) = delete;

 private:
  const char16_t* category_;
  const char16_t* key_;
  double default_;
};

// A block of f64 pixels in memory: a stack of count rectangles of w x h,
// filled with 0.
class Block {
 public:
  Block(int32_t count, int32_t w, int32_t h, int32_t type = YGDA_F64)
      : stack_(yimg_PixelRectStackCreate(count, w, h, type, nullptr)) {}
  Yimg_PixelRectStack* get() const { return stack_.get(); }
  Yimg_PixelRect* rect(int32_t b) const { return stack_->rects[b]; }
  double at(int32_t b, int32_t c, int32_t r) const {
    const Yimg_PixelRect* x = rect(b);
    const char* p = static_cast<const char*>(x->data) + r * x->rowStride + c * x->elementStride;
    if (x->pixelType == YGDA_F32) return *reinterpret_cast<const float*>(p);
    if (x->pixelType == YGDA_U8) return *reinterpret_cast<const uint8_t*>(p);
    return *reinterpret_cast<const double*>(p);
  }
  void set(int32_t b, int32_t c, int32_t r, double v) {
    Yimg_PixelRect* x = rect(b);
    char* p = static_cast<char*>(x->data) + r * x->rowStride + c * x->elementStride;
    if (x->pixelType == YGDA_F32)
      *reinterpret_cast<float*>(p) = static_cast<float>(v);
    else if (x->pixelType == YGDA_U8)
      *reinterpret_cast<uint8_t*>(p) = static_cast<uint8_t>(v);
    else
      *reinterpret_cast<double*>(p) = v;
  }
  // Every pixel of band b set to v.
  void fill(int32_t b, double v) {
    for (int32_t r = 0; r < rect(b)->rows; ++r)
      for (int32_t c = 0; c < rect(b)->columns; ++c) set(b, c, r, v);
  }

 private:
  struct Free {
    void operator()(Yimg_PixelRectStack* s) const { yimg_PixelRectStackDelete(s); }
  };
  std::unique_ptr<Yimg_PixelRectStack, Free> stack_;
};

// A u8 mask of w x h, every byte v.
inline Block mask(int32_t w, int32_t h, uint8_t v = 1) {
  Block m(1, w, h, YGDA_U8);
  m.fill(0, v);
  return m;
}

// The names "file(:Layer_1)" .. "file(:Layer_n)".
inline sc::own::Names layerNames(const std::string& file, int32_t n) {
  sc::own::Names names(yimg_LayerNameStackCreate(n));
  for (int32_t i = 0; i < n; ++i) {
    std::u16string name = sctest::wide(file + "(:Layer_" + std::to_string(i + 1) + ")");
    ystr_StringListSet(names.get(), i, name.c_str());
  }
  return names;
}

// A new GeoTIFF of w x h pixels and bands layers of the type, in tiles of
// tile x tile pixels (0: the writer's default), every pixel reading back as
// background (option 23).
inline sc::own::Stack createStack(const std::string& file, int32_t w, int32_t h, int32_t bands,
                                  int32_t type, int32_t tile = 16, double background = 0.0) {
  sc::own::Names names = layerNames(file, bands);
  std::u16string options = tile > 0 ? sctest::wide("TILED=YES,BLOCKXSIZE=" + std::to_string(tile) +
                                                   ",BLOCKYSIZE=" + std::to_string(tile))
                                    : std::u16string();
  sc::own::Data bg(ygda_BaseDataCreate(1, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  ygda_BaseDataSetElement(bg.get(), 0, 0, background);
  Yerr_ErrorReport* err = nullptr;
  sc::own::Stack s(
      tile > 0 ? yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, type, w, h,
                                       yint_GetInit(), &err, YIMG_OPT_BACKGROUND, bg.get(),
                                       YIMG_OPT_CREATE_OPTIONS, options.c_str(), 0)
               : yimg_LayerStackCreate(names.get(), YIMG_LAYER_ATHEMATIC, type, w, h,
                                       yint_GetInit(), &err, YIMG_OPT_BACKGROUND, bg.get(), 0));
  EXPECT_NE(s, nullptr) << sctest::chain(err);
  Report(err).reset();
  return s;
}

// Opens every layer of an image file.
inline sc::own::Stack openStack(const std::string& file) {
  Yerr_ErrorReport* err = nullptr;
  std::u16string name = sctest::wide(file);
  sc::own::Names names(yimg_LayerGetNames(name.c_str(), yint_GetInit(), &err));
  sc::own::Stack s(names ? yimg_LayerStackOpen(names.get(), yint_GetInit(), &err, 0) : nullptr);
  EXPECT_NE(s, nullptr) << sctest::chain(err);
  Report(err).reset();
  return s;
}

// The w x h window at (c, r) of every layer, as f64.
inline Block readBack(Yimg_LayerStack* s, int32_t c, int32_t r, int32_t w, int32_t h) {
  Block b(s->count, w, h);
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yimg_LayerStackRead(s, c, r, w, h, b.get(), &err), 0) << sctest::chain(err);
  Report(err).reset();
  return b;
}

}  // namespace sctest::engtest

#endif
