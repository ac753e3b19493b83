// Projects of real GeoTIFF images for the weighted cutlines: images in a
// row on one 1 m grid in UTM zone 32, each 100 m square and overlapping the
// next by 40 m, whose pixels are a function of the map position (so that
// every image shows the same ground unless told otherwise), set up from
// their files and given the active areas, overlaps and intersects the
// project reader derives.
#ifndef TESTS_PROJECT_WEIGHTED_FIXTURES_HPP
#define TESTS_PROJECT_WEIGHTED_FIXTURES_HPP

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cutline_fixtures.hpp"
#include "cutline_weighted_internal.hpp"
#include "scenegen.hpp"
#include "ymso_cutline.h"
#include "ymso_setup.h"

namespace sctest::cut {

// The map origin of the scene: image i covers x in [kX0 + 60 i, kX0 + 60 i +
// 100], y in [kY0, kY0 + 100].
inline constexpr double kX0 = 500000.0;
inline constexpr double kY0 = 5000000.0;
inline constexpr int kSide = 100;
inline constexpr double kStep = 60.0;

// Pixel value of band b of image i at the map point (x, y) of a pixel
// centre.
using Ground = std::function<double(int image, int band, double x, double y)>;

struct WeightedScene {
  TempDir dir;
  sc::own::MosaicInfo p;
  std::vector<std::string> files;

  // n images of `bands` bands.
  WeightedScene(int n, int bands, const Ground& ground) {
    std::vector<std::pair<std::u16string, Points>> images;
    for (int i = 0; i < n; ++i) {
      const std::string path = dir.file("img" + std::to_string(i) + ".tif");
      const double x = kX0 + kStep * i;
      std::string error;
      const bool ok = scenegen::writeImage(
          path, kSide, kSide, bands, scenegen::PixelType::U8,
          std::array<double, 6>{x, 1.0, 0.0, kY0 + kSide, 0.0, -1.0}, 32632,
          [&](int band, int column, int row) {
            return ground(i, band, x + column + 0.5, kY0 + kSide - row - 0.5);
          },
          std::nullopt, error);
      EXPECT_TRUE(ok) << error;
      files.push_back(path);
      images.push_back({wide(path), rect(x, kY0, x + kSide, kY0 + kSide)});
    }
    p.reset(project(images));
    // The grid: 1 m cells whose centres are the images' pixel centres.
    p->mapInfo->upperLeftCenter = {kX0 + 0.5, kY0 + kSide - 0.5};
    p->mapInfo->lowerRightCenter = {kX0 + kStep * (n - 1) + kSide - 0.5, kY0 + 0.5};
    p->proParameters = yprj_ProParametersCreateByName(u"EPSG:32632");
    p->projection = yprj_ProjectionInit(p->proParameters, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
      Yerr_ErrorReport* err = nullptr;
      ymso_SetImageParameters(p.get(), at<Ymso_Image>(p->images, i), nullptr, &err);
      EXPECT_EQ(err, nullptr) << chain(err);
      yerr_DeleteErrorReport(err);
    }
  }

  Ymso_Intersect* intersect(int i) { return at<Ymso_Intersect>(p->intersects, i); }
  Ymso_Image* image(int i) { return at<Ymso_Image>(p->images, i); }
  // The points of the intersect's cutline.
  Points cutline(int i) {
    const Ymso_Intersect* in = intersect(i);
    const Ymso_Cutline* c = at<Ymso_Cutline>(p->cutlines, in->cutline_index);
    if (!c || !c->object || !c->object->native) return {};
    return sc::mso::cut::blockPoints(c->object->native->blocks[0]);
  }
  const sc::mso::cut::Grid grid() const { return *sc::mso::cut::gridOf(p->mapInfo); }
};

// Runs the weighted cutlines of every intersect with the parameters given
// (stitch and feather settings 0), recording the walks.
struct WeightedRun {
  sc::mso::cut::WalkTrace trace;
  Yerr_ErrorReport* err = nullptr;
  WeightedRun(Ymso_MosaicInfo* p, int32_t n, int32_t w, double similarity, double direction,
              double stdDev) {
    sc::mso::cut::WalkTrace* previous = sc::mso::cut::setWalkTrace(&trace);
    ymso_GenerateWeightedCutlines(p, nullptr, n, w, similarity, direction, stdDev, 0, 0, 0.0, 0,
                                  0.0, &err);
    sc::mso::cut::setWalkTrace(previous);
  }
  ~WeightedRun() { yerr_DeleteErrorReport(err); }
};

// A texture of grey levels that differ between neighbours (a hash of the
// map cell).
inline double texture(double x, double y, int band) {
  uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(std::floor(x)) * 73856093) ^
               static_cast<uint64_t>(static_cast<int64_t>(std::floor(y)) * 19349663) ^
               static_cast<uint64_t>(band * 83492791);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<double>(h % 200) + 20.0;
}

}  // namespace sctest::cut

#endif
