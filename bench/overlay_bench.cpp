// The engine's chain of footprints: 16 overlapping footprints in a 4 x 4
// grid, each united with the outline of all earlier ones; and one union and
// one intersection of two many-sided rings.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "yfga.h"
#include "ygda.h"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymos_polyline.h"
#include "ystr.h"

namespace {

Ymos_Region* ringRegion(const std::vector<double>& xy, const char16_t* name) {
  const int32_t n = static_cast<int32_t>(xy.size() / 2);
  Ygda_BaseData* m = ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  for (int32_t k = 0; k < n; ++k) {
    ygda_BaseDataSetElement(m, 0, k, xy[2 * k]);
    ygda_BaseDataSetElement(m, 1, k, xy[2 * k + 1]);
  }
  Yfga_CoordBlock* b = yfga_CoordBlockPtrCreate(1, nullptr);
  b->matrices[0] = m;
  Ystr_StringList* names = ystr_StringListCreate(0);
  ystr_StringListAppend(names, name);
  Ymos_Region* r = ymos_SingleCoordBlockToRegion(b, names, nullptr);
  ystr_StringListDelete(names);
  yfga_CoordBlockDelete(b, nullptr);
  return r;
}

std::vector<Ymos_Region*> grid() {
  std::vector<Ymos_Region*> fps;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      const double x = 500000 + col * 5200.0 + 60.0 * row, y = 4100000 + row * 3400.0 + 90.0 * col;
      std::u16string name = u"scene_" + std::u16string(1, u'a' + row * 4 + col);
      fps.push_back(ringRegion({x, y, x + 6000, y + 40, x + 5960, y + 4000, x - 40, y + 3960},
                               name.c_str()));
    }
  return fps;
}

void BM_FootprintChain4x4(benchmark::State& state) {
  std::vector<Ymos_Region*> fps = grid();
  for (auto _ : state) {
    Ymos_Region* previous = nullptr;
    for (size_t i = 1; i < fps.size(); ++i) {
      Ymos_Region* outline = i == 1 ? nullptr : ymos_DeriveExternalRegion(previous, nullptr);
      Ymos_Region* u = ymos_PolyUnion(fps[i], i == 1 ? fps[0] : outline, 0.0, nullptr);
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
std::vector<double> circle(int n, double cx, double cy, double r) {
  std::vector<double> xy;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * 3.14159265358979323846 * k / n;
    xy.push_back(cx + r * std::cos(a));
    xy.push_back(cy + r * std::sin(a));
  }
  return xy;
}

void BM_UnionOfRings(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Ymos_Region* a = ringRegion(circle(n, 0, 0, 100), u"a");
  Ymos_Region* b = ringRegion(circle(n, 60, 10, 100), u"b");
  for (auto _ : state) {
    Ymos_Region* u = ymos_PolyUnion(a, b, 0.0, nullptr);
    benchmark::DoNotOptimize(u);
    ymos_RegionFree(u);
  }
  ymos_RegionFree(a);
  ymos_RegionFree(b);
}
BENCHMARK(BM_UnionOfRings)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_IntersectionOfRings(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Ymos_Region* a = ringRegion(circle(n, 0, 0, 100), u"a");
  Ymos_Region* b = ringRegion(circle(n, 60, 10, 100), u"b");
  for (auto _ : state) {
    Ymos_Region* x = ymos_PolyIntersect(a, b, 0.0, nullptr);
    benchmark::DoNotOptimize(x);
    ymos_RegionFree(x);
  }
  ymos_RegionFree(a);
  ymos_RegionFree(b);
}
BENCHMARK(BM_IntersectionOfRings)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
