// The most-nadir line of two overlapping footprints at finer and finer
// pixels: the boundary of the overlap is sampled every 4 pixels and each
// transition located to 0.01 pixel, so the work grows with the overlap's
// perimeter in pixels.  And the clip of a long drawn cutline to an overlap.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "cutline_internal.hpp"
#include "sc_regions.hpp"

namespace {

namespace cut = sc::mso::cut;

std::vector<Ymos_Point> rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Two 6 x 4 km footprints 4 km apart, their centres off the overlap's axis
// so that the line has a chord and boundary stretches.
void BM_MostNadirLine(benchmark::State& state) {
  const double pixel = 64.0 / static_cast<double>(state.range(0));
  Ymos_Region* west = sctest::ringRegion(rect(0, 0, 6000, 4000), u"west");
  Ymos_Region* east = sctest::ringRegion(rect(4000, -500, 10000, 3500), u"east");
  Ymos_Region* overlap = sctest::ringRegion(rect(4000, 0, 6000, 3500), u"overlap");
  cut::NadirScene scene;
  scene.images = {{u"west", {3000, 2000}, west}, {u"east", {7000, 1500}, east}};
  scene.overlap = &overlap->polygons[0];
  scene.psx = scene.psy = pixel;
  for (auto _ : state) {
    cut::Chains chains = cut::mostNadirChains(scene);
    benchmark::DoNotOptimize(chains);
  }
  state.SetComplexityN(state.range(0));
  ymos_RegionFree(west);
  ymos_RegionFree(east);
  ymos_RegionFree(overlap);
}
BENCHMARK(BM_MostNadirLine)->RangeMultiplier(4)->Range(1, 64)->Complexity();

// A zigzag of n points across a 2 x 3.5 km overlap.
void BM_ClipDrawnLine(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Ymos_Region* overlap = sctest::ringRegion(rect(4000, 0, 6000, 3500), u"overlap");
  const std::vector<Ymos_Point> ring = rect(4000, 0, 6000, 3500);
  std::vector<Ymos_Point> line;
  for (int k = 0; k < n; ++k)
    line.push_back({5000.0 + 1500.0 * std::sin(k * 0.7), -200.0 + 3900.0 * k / n});
  for (auto _ : state) {
    std::vector<Ymos_Point> clipped = cut::clipLineToOverlap(line, ring, overlap->polygons[0]);
    benchmark::DoNotOptimize(clipped);
  }
  state.SetComplexityN(n);
  ymos_RegionFree(overlap);
}
BENCHMARK(BM_ClipDrawnLine)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

}  // namespace
