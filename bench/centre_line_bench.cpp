// Buffers of cutlines of growing length (each segment's shape is merged into
// the band so far), and the centre line of an overlap between two wobbly
// edges of many vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sc_regions.hpp"
#include "ymos_buffer.h"
#include "ymos_centre_line.h"
#include "ymos_overlay.h"
#include "ymos_polyline.h"
#include "ystr.h"

namespace {

// A meandering cutline of n points, 50 m apart, in map metres.
std::vector<Ymos_Point> cutline(int n) {
  std::vector<Ymos_Point> pts;
  for (int k = 0; k < n; ++k)
    pts.push_back({500000.0 + 30.0 * std::sin(k * 0.3), 4100000.0 + 50.0 * k});
  return pts;
}

void BM_LineBuffer(benchmark::State& state) {
  std::vector<Ymos_Point> pts = cutline(static_cast<int>(state.range(0)));
  Ymos_Polyline line{};
  line.npoints = static_cast<int32_t>(pts.size());
  line.points = pts.data();
  for (auto _ : state) {
    Ymos_Region* band = ymos_LineBuffer(&line, 20.0, 0.0, nullptr);
    benchmark::DoNotOptimize(band);
    ymos_RegionFree(band);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LineBuffer)->RangeMultiplier(4)->Range(4, 256)->Complexity();

// A 6 x 4 km footprint whose east (or west) edge wobbles through n vertices.
Ymos_Region* wavyFootprint(int n, double x0, bool wavyEast, const char16_t* name) {
  std::vector<Ymos_Point> ring{{x0, 0}, {x0 + 6000, 0}};
  for (int k = 1; k < n && wavyEast; ++k)
    ring.push_back({x0 + 6000 + 40.0 * std::sin(k * 0.7), 4000.0 * k / n});
  ring.push_back({x0 + 6000, 4000});
  ring.push_back({x0, 4000});
  for (int k = n - 1; k >= 1 && !wavyEast; --k)
    ring.push_back({x0 + 40.0 * std::sin(k * 0.9), 4000.0 * k / n});
  return sctest::ringRegion(ring, name);
}

void BM_OverlapCentreLine(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Ymos_Region* west = wavyFootprint(n, 0.0, true, u"west");
  Ymos_Region* east = wavyFootprint(n, 4000.0, false, u"east");
  Ymos_Region* both = ymos_PolyUnion(east, west, 0.0, nullptr);
  const Ymos_Polygon* overlap = nullptr;
  for (int32_t p = 0; both && p < both->npolygons; ++p)
    if (both->polygons[p].names && both->polygons[p].names->count == 2)
      overlap = &both->polygons[p];
  Ystr_StringList* first = ystr_StringListCreate(0);
  ystr_StringListAppend(first, u"west");
  Ystr_StringList* second = ystr_StringListCreate(0);
  ystr_StringListAppend(second, u"east");
  for (auto _ : state) {
    Ymos_PolylinePtr* lines =
        overlap ? ymos_DerivePolygonCenterlines(both, overlap, first, second, nullptr) : nullptr;
    benchmark::DoNotOptimize(lines);
    ymos_PolylinePtrFree(lines);
  }
  state.SetComplexityN(n);
  ystr_StringListDelete(first);
  ystr_StringListDelete(second);
  ymos_RegionFree(both);
  ymos_RegionFree(west);
  ymos_RegionFree(east);
}
BENCHMARK(BM_OverlapCentreLine)->RangeMultiplier(4)->Range(8, 512)->Complexity();

}  // namespace
