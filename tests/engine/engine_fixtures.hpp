// Fixtures of the engine tests: owners of the engine's records, map
// information of an output grid, blocks of pixels held in memory, and small
// GeoTIFF layers to read and write through the raster layer services.
#ifndef TESTS_ENGINE_ENGINE_FIXTURES_HPP
#define TESTS_ENGINE_ENGINE_FIXTURES_HPP

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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

}  // namespace sctest::engtest

#endif
