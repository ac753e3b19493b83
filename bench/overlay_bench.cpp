// The engine's chain of footprints: 16 overlapping footprints in a 4 x 4
// grid, each united with the outline of all earlier ones; and one union and
// one intersection of two many-sided rings.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "sc_regions.hpp"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymos_polyline.h"
#include "ystr.h"

namespace {

using sctest::ringRegion;

// Footprints in row-major order, each about 6000 by 4000 on steps of 5200 and 3400, so neighbours
// share a strip about 800 wide or 600 high. The shifts of 60 per row and 90 per column keep their
// edges from falling on one line. The caller frees the regions.
std::vector<Ymos_Region*> grid() {
  std::vector<Ymos_Region*> fps;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      const double x = 500000 + col * 5200.0 + 60.0 * row, y = 4100000 + row * 3400.0 + 90.0 * col;
      // The letter follows the grid order: row 2, column 1 gives index 9, so scene_j.
      std::u16string name =
          u"scene_" + std::u16string(1, static_cast<char16_t>(u'a' + row * 4 + col));
      fps.push_back(ringRegion(
          {{x, y}, {x + 6000, y + 40}, {x + 5960, y + 4000}, {x - 40, y + 3960}}, name.c_str()));
    }
  return fps;
}

void BM_FootprintChain4x4(benchmark::State& state) {
  std::vector<Ymos_Region*> fps = grid();
  for (auto _ : state) {
    Ymos_Region* previous = nullptr;
    // The first union takes fps[0] as it is, so 16 footprints make 15 unions; previous is still
    // null on that pass.
    for (size_t i = 1; i < fps.size(); ++i) {
      Ymos_Region* outline = i == 1 ? nullptr : ymos_DeriveExternalRegion(previous, nullptr);
      Ymos_Region* u = ymos_PolyUnion(fps[i], i == 1 ? fps[0] : outline, 0.0, nullptr);
      // fps[0] never goes through outline, so these frees leave the grid whole for the next
      // iteration.
      ymos_RegionFree(outline);
      ymos_RegionFree(previous);
      previous = u;
    }
    benchmark::DoNotOptimize(previous);
    ymos_RegionFree(previous);
  }
  for (Ymos_Region* f : fps) ymos_RegionFree(f);
}
BENCHMARK(BM_FootprintChain4x4)->Unit(benchmark::kMillisecond);

// Two rings of n vertices (a circle and a shifted one): the crossing search
// compares every segment pair.
std::vector<Ymos_Point> circle(int n, double cx, double cy, double r) {
  // The ring is left open: k stops at n - 1 and the first point is not repeated.
  std::vector<Ymos_Point> ring;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * 3.14159265358979323846 * k / n;
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return ring;
}

using Overlay = Ymos_Region* (*)(const Ymos_Region*, const Ymos_Region*, double,
                                 Yerr_ErrorReport**);

void overlayOfRings(benchmark::State& state, Overlay overlay) {
  const int n = static_cast<int>(state.range(0));
  // The centres lie about 61 apart with both radii 100, so the circles cross and neither holds the
  // other.
  Ymos_Region* a = ringRegion(circle(n, 0, 0, 100), u"a");
  Ymos_Region* b = ringRegion(circle(n, 60, 10, 100), u"b");
  for (auto _ : state) {
    Ymos_Region* r = overlay(a, b, 0.0, nullptr);
    benchmark::DoNotOptimize(r);
    ymos_RegionFree(r);
  }
  ymos_RegionFree(a);
  ymos_RegionFree(b);
}

void BM_UnionOfRings(benchmark::State& state) { overlayOfRings(state, ymos_PolyUnion); }
BENCHMARK(BM_UnionOfRings)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_IntersectionOfRings(benchmark::State& state) { overlayOfRings(state, ymos_PolyIntersect); }
BENCHMARK(BM_IntersectionOfRings)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
