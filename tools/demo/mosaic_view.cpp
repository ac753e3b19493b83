// A project mosaicked along its cutlines, its quick-look and the check that
// its seams follow the cutlines.
#include "mosaic_view.hpp"

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "demo.hpp"
#include "project_request.hpp"
#include "yint.h"
#include "ymos_mosaic.h"
#include "ytxt.hpp"

namespace demo {
namespace {

using sc::ytxt::toUtf8;

// A north-up raster of bytes read whole (at most three bands).
struct Raster {
  int columns = 0, rows = 0, bands = 0;
  double gt[6] = {};
  std::vector<uint8_t> pixels;  // band by band, row by row

  bool read(const std::string& path) {
    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!ds) return false;
    columns = GDALGetRasterXSize(ds);
    rows = GDALGetRasterYSize(ds);
    bands = std::min(GDALGetRasterCount(ds), 3);
    bool ok = GDALGetGeoTransform(ds, gt) == CE_None && gt[2] == 0.0 && gt[4] == 0.0;
    pixels.assign(
        static_cast<size_t>(columns) * static_cast<size_t>(rows) * static_cast<size_t>(bands), 0);
    for (int b = 0; ok && b < bands; ++b)
      ok = GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Read, 0, 0, columns, rows,
                        pixels.data() + plane() * static_cast<size_t>(b), columns, rows, GDT_Byte,
                        0, 0) == CE_None;
    GDALClose(ds);
    return ok && bands > 0;
  }
  size_t plane() const { return static_cast<size_t>(columns) * static_cast<size_t>(rows); }
  // The pixel holding the map point; false outside the raster.
  bool pixelAt(double x, double y, int& c, int& r) const {
    c = static_cast<int>(std::floor((x - gt[0]) / gt[1]));
    r = static_cast<int>(std::floor((y - gt[3]) / gt[5]));
    return c >= 0 && r >= 0 && c < columns && r < rows;
  }
  // The pixel's bands packed into one number; -1 outside or for a pixel
  // that is 0 in every band (nodata and background).
  long valueAt(double x, double y) const {
    int c = 0, r = 0;
    if (!pixelAt(x, y, c, r)) return -1;
    long v = 0;
    const size_t at =
        static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c);
    for (int b = 0; b < bands; ++b) v = v * 256 + pixels[plane() * static_cast<size_t>(b) + at];
    return v == 0 ? -1 : v;
  }
};

bool named(const Ystr_StringList* list, const Ytxt_Text* name) {
  for (int32_t i = 0; list && name && i < list->count; ++i)
    if (list->strings[i] && std::u16string(list->strings[i]) == name) return true;
  return false;
}

// Calls f(point a, point b) for every segment of every cutline of the
// request, with the input it belongs to.
template <typename F>
void eachSegment(const Ymos_MosaicInfoX* r, F&& f) {
  for (int32_t k = 0; k < r->nimages; ++k)
    for (int32_t j = 0; j < r->images[k]->noverlaps; ++j)
      if (const Ymos_Polyline* line = r->images[k]->overlaps[j].cutline)
        for (int32_t s = 0; s + 1 < line->npoints; ++s)
          f(k, *line, line->points[s], line->points[s + 1]);
}

double distanceToLine(const Ymos_Polyline& line, double x, double y) {
  double best = HUGE_VAL;
  for (int32_t s = 0; s + 1 < line.npoints; ++s) {
    const Ymos_Point a = line.points[s], b = line.points[s + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(x - a.x - t * dx, y - a.y - t * dy));
  }
  return best;
}

// The seams: every four pixels along each cutline, the mosaic's pixels three
// pixels to either side must be those of the cutline's own image on its side
// and of an earlier image on the other (samples where the images do not
// cover their side are left out).
bool seamsFollowCutlines(const Ymos_MosaicInfoX* r, const Raster& mosaic) {
  std::vector<Raster> tiles(static_cast<size_t>(r->nimages));
  for (int32_t k = 0; k < r->nimages; ++k)
    if (!tiles[static_cast<size_t>(k)].read(toUtf8(r->images[k]->imagename)))
      return say("cannot read %s back", toUtf8(r->images[k]->imagename).c_str()), false;
  const double px = std::fabs(mosaic.gt[1]);
  int total = 0, kept = 0;
  eachSegment(r, [&](int32_t k, const Ymos_Polyline& line, Ymos_Point a, Ymos_Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    if (l <= 0) return;
    const bool ownLeft = named(line.leftNames, r->images[k]->imagename);
    for (double t = 2 * px; t < l; t += 4 * px) {
      const double mx = a.x + dx * t / l, my = a.y + dy * t / l;
      const double nx = -dy / l * 3 * px, ny = dx / l * 3 * px;  // to the left
      const double ox = ownLeft ? mx + nx : mx - nx, oy = ownLeft ? my + ny : my - ny;
      const double ex = ownLeft ? mx - nx : mx + nx, ey = ownLeft ? my - ny : my + ny;
      // Both points at the centres of their mosaic pixels, where the engine
      // sampled the tiles.
      // A bending line can pass near a point probed from another of its
      // segments: such points tell nothing about this one.
      if (distanceToLine(line, ox, oy) < 2.5 * px || distanceToLine(line, ex, ey) < 2.5 * px)
        continue;
      int oc = 0, orow = 0, ec = 0, erow = 0;
      if (!mosaic.pixelAt(ox, oy, oc, orow) || !mosaic.pixelAt(ex, ey, ec, erow)) continue;
      const double ocx = mosaic.gt[0] + (oc + 0.5) * mosaic.gt[1];
      const double ocy = mosaic.gt[3] + (orow + 0.5) * mosaic.gt[5];
      const double ecx = mosaic.gt[0] + (ec + 0.5) * mosaic.gt[1];
      const double ecy = mosaic.gt[3] + (erow + 0.5) * mosaic.gt[5];
      const long own = tiles[static_cast<size_t>(k)].valueAt(ocx, ocy);
      std::vector<long> earlier;
      for (int32_t j = 0; j < k; ++j)
        if (const long v = tiles[static_cast<size_t>(j)].valueAt(ecx, ecy); v >= 0)
          earlier.push_back(v);
      if (own < 0 || earlier.empty()) continue;
      ++total;
      const long there = mosaic.valueAt(ecx, ecy);
      bool ok = mosaic.valueAt(ocx, ocy) == own;
      ok = ok && std::find(earlier.begin(), earlier.end(), there) != earlier.end();
      ok = ok && there != tiles[static_cast<size_t>(k)].valueAt(ecx, ecy);
      kept += ok;
    }
  });
  say("seams: %d of %d mosaic pixels 3 pixels either side of the cutlines come from the image "
      "the cutline names on that side",
      kept, total);
  return total > 0 && kept >= total * 95 / 100;
}

// The quick-look: the mosaic as an RGB PNG with the cutlines dotted over it
// in red, three pixels on and three off, so that the seam shows between the
// dots.
bool writeQuickLook(const Ymos_MosaicInfoX* r, const Raster& mosaic, const std::string& path) {
  std::vector<uint8_t> rgb(mosaic.plane() * 3);
  for (int b = 0; b < 3; ++b)
    std::copy_n(mosaic.pixels.begin() +
                    static_cast<std::ptrdiff_t>(mosaic.plane() *
                                                static_cast<size_t>(std::min(b, mosaic.bands - 1))),
                mosaic.plane(), rgb.begin() + static_cast<std::ptrdiff_t>(mosaic.plane() * b));
  const double px = std::fabs(mosaic.gt[1]);
  eachSegment(r, [&](int32_t, const Ymos_Polyline&, Ymos_Point a, Ymos_Point b) {
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    for (double t = 0; t <= l; t += px / 2) {
      if (static_cast<int>(t / px) / 3 % 2) continue;
      int c = 0, row = 0;
      if (!mosaic.pixelAt(a.x + (b.x - a.x) * t / l, a.y + (b.y - a.y) * t / l, c, row)) continue;
      const size_t at =
          static_cast<size_t>(row) * static_cast<size_t>(mosaic.columns) + static_cast<size_t>(c);
      rgb[at] = 255;
      rgb[mosaic.plane() + at] = 0;
      rgb[2 * mosaic.plane() + at] = 0;
    }
  });
  GDALDriverH mem = GDALGetDriverByName("MEM"), png = GDALGetDriverByName("PNG");
  if (!mem || !png) return say("GDAL has no PNG driver"), false;
  GDALDatasetH ds = GDALCreate(mem, "", mosaic.columns, mosaic.rows, 3, GDT_Byte, nullptr);
  bool ok = ds != nullptr;
  for (int b = 0; ok && b < 3; ++b)
    ok = GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Write, 0, 0, mosaic.columns, mosaic.rows,
                      rgb.data() + mosaic.plane() * static_cast<size_t>(b), mosaic.columns,
                      mosaic.rows, GDT_Byte, 0, 0) == CE_None;
  GDALDatasetH out =
      ok ? GDALCreateCopy(png, path.c_str(), ds, FALSE, nullptr, nullptr, nullptr) : nullptr;
  if (out) GDALClose(out);
  if (ds) GDALClose(ds);
  if (!out) return say("cannot write %s", path.c_str()), false;
  say("quick-look %s: the mosaic with its cutlines dotted in red", path.c_str());
  return true;
}

}  // namespace

bool mosaicAlongCutlines(const Ymso_MosaicInfo* project, const std::string& mosaic,
                         const std::string& quicklook) {
  Yerr_ErrorReport* err = nullptr;
  auto request = sc::pjob::requestFromProject(project, &err);
  if (!request) return say("mosaic request: %s", demo::why(err).c_str()), false;
  const Ymos_MosaicInfoX* r = request->get();
  int entries = 0, cut = 0;
  for (int32_t k = 0; k < r->nimages; ++k)
    for (int32_t j = 0; j < r->images[k]->noverlaps; ++j)
      ++entries, cut += r->images[k]->overlaps[j].cutline != nullptr;
  say("mosaic request of the project: %d inputs, %d overlap entries (%d with a cutline), output "
      "%s",
      r->nimages, entries, cut, mosaic.c_str());
#if SC_DEMO_ENGINE_DRIVER
  ymos_MosaicXXX(request->get(), yint_GetInit(), nullptr, &err);
  request->ran(err == nullptr);
  if (err) return say("ymos_MosaicXXX: %s", demo::why(err).c_str()), false;
  Raster m;
  if (!m.read(mosaic)) return say("cannot read %s back", mosaic.c_str()), false;
  say("wrote %s: %d x %d pixels, %d bands", mosaic.c_str(), m.columns, m.rows, m.bands);
  return writeQuickLook(r, m, quicklook) && seamsFollowCutlines(r, m);
#else
  (void)quicklook;
  (void)&writeQuickLook;
  (void)&seamsFollowCutlines;
  say("the mosaic along the cutlines waits for the engine's entry point ymos_MosaicXXX, which "
      "this build does not have yet");
  return true;
#endif
}

}  // namespace demo
