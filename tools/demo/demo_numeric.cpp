// Demo step: the numerical platform.  Fits map -> pixel polynomials of rising
// order to a slightly curved image grid at map coordinates of a million until
// one is within a tenth of a pixel, composes it with an output grid, and
// rasterises an outline with a hole by the polygon scan.
#include <cmath>

#include "demo.hpp"
#include "yfga.h"
#include "ygda.h"
#include "yxfr.h"

namespace {

double* row(Ygda_BaseData* d, int r) {
  return reinterpret_cast<double*>(static_cast<char*>(d->data) + r * d->rowStride);
}

bool fitStep() {
  // A 10 x 10 grid over a 20 km image whose pixels bend slightly.
  const int n = 10;
  Ygda_BaseData* map = ygda_BaseDataCreate(2, n * n, YGDA_F64, 2, 0, nullptr);
  Ygda_BaseData* pix = ygda_BaseDataCreate(2, n * n, YGDA_F64, 2, 0, nullptr);
  if (!map || !pix) return false;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const int i = r * n + c;
      const double x = 480000 + 20000.0 * c / (n - 1), y = 5020000 - 20000.0 * r / (n - 1);
      const double u = (x - 490000) / 10000, v = (y - 5010000) / 10000;
      row(map, 0)[i] = x;
      row(map, 1)[i] = y;
      row(pix, 0)[i] = 1999.5 * (u + 1) + 0.8 * u * v + 0.3 * u * u * u;
      row(pix, 1)[i] = 1999.5 * (1 - v) + 0.5 * u * u;
    }
  Yfga_Polynomial* chosen = nullptr;
  for (int order = 1; order <= 3 && !chosen; ++order) {
    Yfga_Polynomial* p = yfga_BasePolynomialCreate(order, 2, 2, YGDA_F64, nullptr);
    Yerr_ErrorReport* err = nullptr;
    double rms = -1;
    if (yfga_DerivePolyCoefs(pix, map, p, &err) == 0)
      yfga_ComputePolyErrors(map, pix, p, nullptr, nullptr, &rms, nullptr);
    yerr_DeleteErrorReport(err);
    demo::say("order %d: total RMS %.3g pixels", order, rms);
    if (rms >= 0 && rms <= 0.1)
      chosen = p;
    else
      yfga_PolynomialDelete(p);
  }
  bool ok = chosen != nullptr;
  if (chosen) {
    // Output pixels of 10 m from (485000, 5015000) -> map -> image pixels.
    Yxfr_XForm* outToMap = yxfr_XFormCreateAffine(10, 0, 485000, 0, -10, 5015000, nullptr);
    Yxfr_XForm* mapToImage = yxfr_XFormCreateFromPolyPair(chosen, nullptr, nullptr);
    Yxfr_XForm* outToImage = yxfr_XFormCompose(mapToImage, outToMap, 0, nullptr);
    Ygda_BaseData* pt = ygda_BaseDataCreate(2, 1, YGDA_F64, 2, 0, nullptr);
    row(pt, 0)[0] = 100;
    row(pt, 1)[0] = 200;
    ok = outToImage && yxfr_Transform(outToImage, pt, pt, nullptr) == 0;
    if (ok)
      demo::say("output pixel (100, 200) -> image pixel (%.3f, %.3f)", row(pt, 0)[0],
                row(pt, 1)[0]);
    ygda_BaseDataDelete(pt);
    yxfr_XFormFree(&outToImage, nullptr);
    yxfr_XFormFree(&mapToImage, nullptr);
    yxfr_XFormFree(&outToMap, nullptr);
  }
  yfga_PolynomialDelete(chosen);
  ygda_BaseDataDelete(map);
  ygda_BaseDataDelete(pix);
  return ok;
}

bool scanStep() {
  // A 200 x 100 outline with a 50 x 50 hole; boundary pixels count as in.
  const int32_t outer[] = {0, 0, 199, 0, 199, 99, 0, 99};
  const int32_t hole[] = {50, 25, 99, 25, 99, 74, 50, 74};
  Yfga_PolyComponent* a = yfga_CreatePolyComponent(4, nullptr);
  Yfga_PolyComponent* b = yfga_CreatePolyComponent(4, nullptr);
  if (!a || !b) return false;
  for (int i = 0; i < 8; ++i) {
    a->xy[i] = outer[i];
    b->xy[i] = hole[i];
  }
  Yfga_PolyComponent* parts[] = {a, b};
  Yfga_PolyDescriptor d{2, 2, parts};
  Yfga_PolyData* data = yfga_GetPolyData(&d, nullptr);
  long covered = 0;
  for (int y = 0; data && y < 100; ++y) {
    const int32_t n = yfga_GetSegments(y, data, nullptr);
    for (int32_t s = 0; s < n; ++s) covered += data->spans[2 * s + 1] - data->spans[2 * s] + 1;
  }
  // Everything except the hole's inside (48 x 48 pixels).
  const long expected = 200L * 100 - 48L * 48;
  demo::say("polygon scan: %ld pixels covered (expected %ld)", covered, expected);
  yfga_FreePolyData(data);
  yfga_FreePolyComponent(a);
  yfga_FreePolyComponent(b);
  return covered == expected;
}

demo::Step step(20, "Polynomial fits, transforms and the polygon scan",
                [](demo::Context&) { return fitStep() && scanStep(); });

}  // namespace
