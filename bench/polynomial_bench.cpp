// Polynomial evaluation over a 64 x 64 block of pixel positions, the same
// through a composed transform, and the polygon scan of a many-sided ring.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "yfga.h"
#include "ygda.h"
#include "ygda.hpp"
#include "yxfr.h"

namespace {

using sc::ygda::row;

// One point per column, x in row 0 and y in row 1: r = 2, c = 3 fills column 131 with (1003,
// 2002). The benchmarks also call it for an output block of the same shape.
Ygda_BaseData* block64() {
  Ygda_BaseData* d = ygda_BaseDataCreate(2, 64 * 64, YGDA_F64, 2, 0, nullptr);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) {
      row(d, 0)[r * 64 + c] = 1000 + c;
      row(d, 1)[r * 64 + c] = 2000 + r;
    }
  return d;
}

// Coefficients shrink with the term index, so that high orders stay defined by a simple rule: 1,
// 1/2, 1/5 for x and -1/2, -1/4, -1/6 for y. The caller deletes the result.
Yfga_Polynomial* somePolynomial(int order) {
  Yfga_Polynomial* p = yfga_BasePolynomialCreate(order, 2, 2, YGDA_F64, nullptr);
  row(p->constants, 0)[0] = 10;
  row(p->constants, 1)[0] = -20;
  for (int t = 0; t < yfga_PolynomialTermCount(order); ++t) {
    row(p->coefficients, 0)[t] = 1.0 / (1 + t * t);
    row(p->coefficients, 1)[t] = -0.5 / (1 + t);
  }
  return p;
}

void BM_PolyTransCoords64x64(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  Ygda_BaseData* in = block64();
  Ygda_BaseData* out = block64();
  Yfga_Polynomial* p = somePolynomial(order);
  for (auto _ : state) {
    yfga_PolyTransCoords(in, out, p, 0, nullptr);
    benchmark::DoNotOptimize(row(out, 0)[4095]);
  }
  // Items are points, 4096 per iteration, so the rates of different orders compare directly.
  state.SetItemsProcessed(state.iterations() * 64 * 64);
  yfga_PolynomialDelete(p);
  ygda_BaseDataDelete(in);
  ygda_BaseDataDelete(out);
}
BENCHMARK(BM_PolyTransCoords64x64)->Arg(1)->Arg(2)->Arg(3)->Arg(5);

// Output pixel -> map (first order) then map -> input pixel (third order),
// as the engine composes them per block.
void BM_ComposedTransform64x64(benchmark::State& state) {
  Ygda_BaseData* in = block64();
  Ygda_BaseData* out = block64();
  Yfga_Polynomial* pixelToMap = somePolynomial(1);
  Yfga_Polynomial* mapToPixel = somePolynomial(3);
  Yxfr_XForm* a = yxfr_XFormCreateFromPolyPair(pixelToMap, nullptr, nullptr);
  Yxfr_XForm* b = yxfr_XFormCreateFromPolyPair(mapToPixel, nullptr, nullptr);
  // Composed once before the loop, so the time covers only the evaluation.
  Yxfr_XForm* t = yxfr_XFormCompose(b, a, 0, nullptr);
  for (auto _ : state) {
    yxfr_Transform(t, in, out, nullptr);
    benchmark::DoNotOptimize(row(out, 0)[4095]);
  }
  state.SetItemsProcessed(state.iterations() * 64 * 64);
  yxfr_XFormFree(&t, nullptr);
  yxfr_XFormFree(&a, nullptr);
  yxfr_XFormFree(&b, nullptr);
  yfga_PolynomialDelete(pixelToMap);
  yfga_PolynomialDelete(mapToPixel);
  ygda_BaseDataDelete(in);
  ygda_BaseDataDelete(out);
}
BENCHMARK(BM_ComposedTransform64x64);

// A star of n points spanning 1024 lines, scanned line by line, with a hole.
void BM_PolygonScan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Yfga_PolyComponent* outer = yfga_CreatePolyComponent(2 * n, nullptr);
  for (int i = 0; i < 2 * n; ++i) {
    // Even vertices are tips at radius 512, odd ones notches at 300, so n points need 2n vertices.
    // Rounding can merge tips when n is large: with 4096, vertices 4 and 6 both land on (1024,
    // 514).
    const double a = std::numbers::pi * i / n, radius = (i % 2) ? 300 : 512;
    outer->xy[2 * i] = static_cast<int32_t>(std::lround(512 + radius * std::cos(a)));
    outer->xy[2 * i + 1] = static_cast<int32_t>(std::lround(512 + radius * std::sin(a)));
  }
  Yfga_PolyComponent* hole = yfga_CreatePolyComponent(4, nullptr);
  // The square's farthest corner is about 158 from the star's centre, well within the notches, so
  // the hole never cuts the outline.
  const int32_t square[] = {400, 400, 600, 400, 600, 600, 400, 600};
  for (int i = 0; i < 8; ++i) hole->xy[i] = square[i];
  Yfga_PolyComponent* parts[] = {outer, hole};
  Yfga_PolyDescriptor d{2, 2, parts};
  Yfga_PolyData* data = yfga_GetPolyData(&d, nullptr);
  for (auto _ : state) {
    int64_t spans = 0;
    // Summing the results uses the return value of each call. The tip at y = 1024 lies just past
    // the last line scanned.
    for (int y = 0; y < 1024; ++y) spans += yfga_GetSegments(y, data, nullptr);
    benchmark::DoNotOptimize(spans);
  }
  // Items are scan lines, not spans, so the rate shows how the cost of a line grows with the
  // vertex count.
  state.SetItemsProcessed(state.iterations() * 1024);
  yfga_FreePolyData(data);
  yfga_FreePolyComponent(outer);
  yfga_FreePolyComponent(hole);
}
BENCHMARK(BM_PolygonScan)->Arg(8)->Arg(256)->Arg(4096);

}  // namespace
