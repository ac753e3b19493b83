// The scene generator: tile layout, the seeded ground pattern, per-tile
// radiometry and collars, the DEM.
#include "scenegen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <proj.h>

namespace scenegen {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Length of a degree of latitude, taken as constant. A degree of longitude is this times the
// cosine of the latitude, both in the pattern and in the pixel size of geographic tiles.
constexpr double kMetresPerDegree = 111320.0;

// Quiet GDAL while the generator works; keeps the last message.
struct Quiet {
  // Pushed and popped as a pair, so each return path of the public functions restores the caller's
  // handler. GDAL still records the last error under the quiet handler, and create and
  // closeChecked read it from there.
  Quiet() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~Quiet() { CPLPopErrorHandler(); }
};

// Spreads each input bit over the whole word, so that neighbouring seeds or cells give unrelated
// values. The result depends on x alone, and zero maps to zero.
uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53: the result is in
// [0, 1).
double unit(uint64_t h) { return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0); }

// A plane wave over the ground: kx and ky are in radians per metre, phase in radians.
struct Wave {
  double kx, ky, phase, amplitude;
};

// The seeded waves of one band's pattern.
std::vector<Wave> waves(uint64_t seed, int band) {
  // The band number only picks a separate random stream for the seed: 0 gives the waves common to
  // all bands, 100 to 102 the tints in pattern.
  std::mt19937_64 rng(mix(seed * 7919 + static_cast<uint64_t>(band) + 1));
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Wave> w;
  // Each wave draws its period, direction and phase in that order; changing the order or number of
  // draws changes the ground of every seed. The amplitudes fall from 0.14 to 0.04 and add up to
  // about 0.45, so the waves alone stay within 0.05 and 0.95 around the middle grey 0.5.
  for (int i = 0; i < 6; ++i) {
    const double period = 250.0 * std::pow(12.0, u(rng));  // 250 m .. 3 km
    const double dir = 2 * kPi * u(rng);
    w.push_back({std::cos(dir) * 2 * kPi / period, std::sin(dir) * 2 * kPi / period,
                 2 * kPi * u(rng), 0.28 / (i + 2)});
  }
  return w;
}

// Works from longitude and latitude, not from pixels, so overlapping tiles in different
// projections show the same ground at the same place.
double pattern(const std::vector<Wave>& w, uint64_t seed, int band, double lon, double lat) {
  const double x = lon * kMetresPerDegree * std::cos(lat * kPi / 180.0);
  const double y = lat * kMetresPerDegree;
  // Waves common to the bands (w holds band 0's) with a weaker tint of the
  // band's own, and fields of 300 m with crisp edges.
  double v = 0.5;
  for (const Wave& k : w) v += k.amplitude * std::sin(k.kx * x + k.ky * y + k.phase);
  if (band > 0) {
    // Kept between calls because pattern runs for every pixel and building the waves each time
    // would be slow. The cache is per thread and holds one seed, so a change of seed rebuilds all
    // three tints.
    static thread_local uint64_t cachedSeed = ~0ULL;
    static thread_local std::vector<Wave> tint[3];
    if (cachedSeed != seed) {
      for (int b = 0; b < 3; ++b) tint[b] = waves(seed, b + 100);
      cachedSeed = seed;
    }
    // Bands above 2 share the tint of band 2. Three waves at 0.3 of their strength add at most
    // about 0.09, so the bands differ but stay strongly alike.
    const std::vector<Wave>& t = tint[std::min(band, 2)];
    for (size_t i = 0; i < 3 && i < t.size(); ++i)
      v += 0.3 * t[i].amplitude * std::sin(t[i].kx * x + t[i].ky * y + t[i].phase);
  }
  // Rounds down, not towards zero: x = -10 falls in cell -1 and x = 10 in cell 0. A plain cast
  // would put both in cell 0 and make the fields along the axes twice as wide.
  const int64_t fx = static_cast<int64_t>(std::floor(x / 300.0)),
                fy = static_cast<int64_t>(std::floor(y / 300.0));
  const uint64_t cell = mix(seed ^ mix(static_cast<uint64_t>(fx) * 73856093ULL ^
                                       static_cast<uint64_t>(fy) * 19349663ULL));
  // Each field shifts all bands together by up to 0.06 and each band on its own by up to 0.02.
  // With the waves this can pass 0 or 1, hence the clamp.
  v += 0.12 * (unit(cell) - 0.5) + 0.04 * (unit(mix(cell + static_cast<uint64_t>(band) + 1)) - 0.5);
  return std::clamp(v, 0.0, 1.0);
}

// Owns one PROJ transformation. Call open once per object and run only after it succeeds; a copy
// would destroy the same handle twice.
struct Projector {
  PJ* pj = nullptr;
  ~Projector() {
    if (pj) proj_destroy(pj);
  }
  bool open(const std::string& from, const std::string& to, std::string& error) {
    PJ* raw = proj_create_crs_to_crs(PJ_DEFAULT_CTX, from.c_str(), to.c_str(), nullptr);
    if (!raw) {
      error = "no operation from " + from + " to " + to;
      return false;
    }
    // EPSG:4326 officially puts latitude first; this step makes longitude or easting come first on
    // both sides, as all the code here expects. It returns a new object, so raw is released
    // whether or not it succeeds.
    pj = proj_normalize_for_visualization(PJ_DEFAULT_CTX, raw);
    proj_destroy(raw);
    if (!pj) error = "no operation from " + from + " to " + to;
    return pj != nullptr;
  }
  bool run(double* x, double* y, size_t n, std::string& error) const {
    // x and y are separate arrays changed in place, and the null arrays stand for no height and no
    // time.
    proj_trans_generic(pj, PJ_FWD, x, sizeof(double), n, y, sizeof(double), n, nullptr, 0, 0,
                       nullptr, 0, 0);
    // PROJ marks a point it cannot carry over with HUGE_VAL. One such point fails the whole batch,
    // and by then the arrays are already overwritten.
    for (size_t i = 0; i < n; ++i)
      if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || x[i] == HUGE_VAL) {
        error = "a point cannot be projected";
        return false;
      }
    return true;
  }
};

std::string utmCode(int zone, bool north) {
  // Zone 33 gives EPSG:32633 in the north and EPSG:32733 in the south.
  return "EPSG:" + std::to_string((north ? 32600 : 32700) + zone);
}

int utmZoneOf(double lon) {
  // Longitude 11.9 gives floor(191.9 / 6) + 1 = 32, and 12.0 gives 33. Longitude 180 would give 61
  // and is held at 60.
  return std::clamp(static_cast<int>(std::floor((lon + 180.0) / 6.0)) + 1, 1, 60);
}

// The CRS a projection spec names for a tile centred at (lon, lat).
bool resolve(const ProjectionSpec& spec, double lon, double lat, std::string& crs,
             std::string& error) {
  if (spec == "utm") {
    crs = utmCode(utmZoneOf(lon), lat >= 0);
    return true;
  }
  if (spec.rfind("utm:", 0) == 0) {
    // The sign picks the hemisphere: "utm:-33" becomes EPSG:32733. Text that is not a number reads
    // as 0 and is refused with the zones beyond 60.
    const int z = std::atoi(spec.c_str() + 4);
    if (z == 0 || std::abs(z) > 60) {
      error = "bad UTM zone in " + spec;
      return false;
    }
    crs = utmCode(std::abs(z), z > 0);
    return true;
  }
  if (spec == "geo") {
    crs = "EPSG:4326";
    return true;
  }
  if (spec.rfind("epsg:", 0) == 0 || spec.rfind("EPSG:", 0) == 0) {
    // The number is not checked here; an unknown code fails later, when a transformation to it is
    // opened.
    crs = "EPSG:" + spec.substr(5);
    return true;
  }
  error = "unknown projection " + spec;
  return false;
}

GDALDataType gdalType(PixelType t) {
  switch (t) {
    case PixelType::U8:
      return GDT_Byte;
    case PixelType::U16:
      return GDT_UInt16;
    default:
      return GDT_Float32;
  }
}

// A grey level in [0, 1] as a pixel value that never equals the nodata 0.
double toPixel(double v, PixelType t) {
  // Integer types round to the nearest level and then clamp from 1 up, so 0.5 becomes 128 in U8
  // and pure black becomes 1. Float keeps its fraction and has 1/4096 as its floor.
  switch (t) {
    case PixelType::U8:
      return std::clamp(std::floor(v * 255.0 + 0.5), 1.0, 255.0);
    case PixelType::U16:
      return std::clamp(std::floor(v * 65535.0 + 0.5), 1.0, 65535.0);
    default:
      return std::clamp(v, 1.0 / 4096.0, 1.0);
  }
}

GDALDatasetH create(const std::string& path, int cols, int rows, int bands, GDALDataType type,
                    bool tiled, std::string& error) {
  GDALAllRegister();
  GDALDriverH drv = GDALGetDriverByName("GTiff");
  CPLStringList o;
  // An image smaller than a block in either direction, such as 300 x 200, gets strips even when
  // tiles are asked for.
  if (tiled && cols >= 256 && rows >= 256) {
    o.SetNameValue("TILED", "YES");
    o.SetNameValue("BLOCKXSIZE", "256");
    o.SetNameValue("BLOCKYSIZE", "256");
  }
  GDALDatasetH ds =
      drv ? GDALCreate(drv, path.c_str(), cols, rows, bands, type, o.List()) : nullptr;
  if (!ds) error = "cannot create " + path + ": " + CPLGetLastErrorMsg();
  return ds;
}

bool setGeoreference(GDALDatasetH ds, const std::array<double, 6>& gt, const std::string& crs,
                     std::string& error) {
  double g[6];
  std::copy(gt.begin(), gt.end(), g);
  if (GDALSetGeoTransform(ds, g) != CE_None) {
    error = "cannot write the geotransform";
    return false;
  }
  if (!crs.empty()) {
    // The dataset keeps its own copy of the reference, so this one is destroyed on success and
    // failure alike.
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    const bool ok = OSRSetFromUserInput(srs, crs.c_str()) == OGRERR_NONE &&
                    GDALSetSpatialRef(ds, srs) == CE_None;
    OSRDestroySpatialReference(srs);
    if (!ok) {
      error = "cannot write the projection " + crs;
      return false;
    }
  }
  return true;
}

bool closeChecked(GDALDatasetH ds, const std::string& path, std::string& error) {
  // GDAL may hold written blocks back until the close, so an error such as a full disk can first
  // show there. Clearing the error state beforehand keeps an older message from being taken for
  // this file's. The handle is gone afterwards, whatever the result.
  CPLErrorReset();
  GDALClose(ds);
  if (CPLGetLastErrorType() >= CE_Failure) {
    error = "cannot write " + path + ": " + CPLGetLastErrorMsg();
    return false;
  }
  return true;
}

// Samples the ground at each pixel, applies the tile's radiometry and writes band by band. Each
// return closes the dataset, but a failed tile's file stays on disk.
bool writeTile(const SceneSpec& spec, const std::vector<std::vector<Wave>>& bandWaves,
               TileInfo& tile, double surface[5], std::string& error) {
  const int W = tile.columns, H = tile.rows;
  GDALDatasetH ds = create(tile.path, W, H, spec.bands, gdalType(spec.type), spec.tiled, error);
  if (!ds) return false;
  if (!setGeoreference(ds, tile.geotransform, tile.projection, error)) {
    GDALClose(ds);
    return false;
  }
  const bool collar = spec.collarDegrees > 0;
  if (collar)
    for (int b = 1; b <= spec.bands; ++b) GDALSetRasterNoDataValue(GDALGetRasterBand(ds, b), 0.0);
  Projector toGeo;
  if (!toGeo.open(tile.projection, "EPSG:4326", error)) {
    GDALClose(ds);
    return false;
  }
  const auto& gt = tile.geotransform;
  // Longitude and latitude on a grid of 16 pixels, interpolated in between.
  constexpr int kStep = 16;
  // Allows for one node past the last pixel, because the interpolation reads nodes i + 1 and j +
  // 1. For W = 256, gx is 17: the last column, 255, lies in cell 15 and reads nodes 15 and 16.
  const int gx = (W + kStep - 1) / kStep + 1, gy = (H + kStep - 1) / kStep + 1;
  std::vector<double> lon(static_cast<size_t>(gx) * gy), lat(lon.size());
  for (int j = 0; j < gy; ++j)
    for (int i = 0; i < gx; ++i) {
      // Nodes lie on pixel centres, so the weights u and v below are plain pixel distances divided
      // by 16.
      const double c = i * kStep + 0.5, r = j * kStep + 0.5;
      lon[static_cast<size_t>(j) * gx + i] = gt[0] + c * gt[1] + r * gt[2];
      lat[static_cast<size_t>(j) * gx + i] = gt[3] + c * gt[4] + r * gt[5];
    }
  if (!toGeo.run(lon.data(), lat.data(), lon.size(), error)) {
    GDALClose(ds);
    return false;
  }
  const double ca = std::cos(tile.collarAngle), sa = std::sin(tile.collarAngle);
  // The largest scale at which a rectangle of the tile's shape, turned by the collar angle, still
  // fits inside the tile. It is 1 at angle 0 and about 0.707 for a square tile at 45 degrees.
  const double s = std::min(W / (W * std::fabs(ca) + H * std::fabs(sa)),
                            H / (W * std::fabs(sa) + H * std::fabs(ca)));
  const double halfW = 0.5 * s * W, halfH = 0.5 * s * H;
  // Only one strip of rows is held in memory. Its height equals that of a 256 pixel block, so a
  // tiled file receives whole rows of blocks.
  const int strip = std::min(H, 256);
  std::vector<double> buf(static_cast<size_t>(W) * strip);
  // The offset is given in 8-bit grey levels, while the sum below works on 0 to 1: an offset of 12
  // becomes about 0.047.
  const double offset = tile.offset / 255.0;
  for (int b = 0; b < spec.bands; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(ds, b + 1);
    for (int r0 = 0; r0 < H; r0 += strip) {
      const int h = std::min(strip, H - r0);
      for (int r = r0; r < r0 + h; ++r) {
        // Row 20 lies in grid row 1 with v = 4 / 16 = 0.25, a quarter of the way to the next node.
        const int j = r / kStep;
        const double v = static_cast<double>(r - j * kStep) / kStep;
        for (int c = 0; c < W; ++c) {
          const int i = c / kStep;
          const double u = static_cast<double>(c - i * kStep) / kStep;
          const size_t k = static_cast<size_t>(j) * gx + i;
          const double lo = (1 - v) * ((1 - u) * lon[k] + u * lon[k + 1]) +
                            v * ((1 - u) * lon[k + gx] + u * lon[k + gx + 1]);
          const double la = (1 - v) * ((1 - u) * lat[k] + u * lat[k + 1]) +
                            v * ((1 - u) * lat[k + gx] + u * lat[k + gx + 1]);
          double value;
          // The pixel centre is measured from the tile centre and turned into the axes of the
          // rotated rectangle. Beyond half its width or height the pixel is collar and gets the
          // nodata value.
          const double dx = c + 0.5 - 0.5 * W, dy = r + 0.5 - 0.5 * H;
          if (collar &&
              (std::fabs(ca * dx + sa * dy) > halfW || std::fabs(-sa * dx + ca * dy) > halfH)) {
            value = 0.0;
          } else {
            const double x = 2.0 * (c + 0.5) / W - 1.0, y = 2.0 * (r + 0.5) / H - 1.0;
            // x and y run from -1 to 1 across the tile. Subtracting 0.66, close to the mean 2/3 of
            // x * x + y * y, lets the bowl term bend the brightness without much change to the
            // tile's average.
            const double shade = surface[0] * x + surface[1] * y +
                                 surface[2] * (x * x + y * y - 0.66) + surface[3] * x * y;
            // Gain scales the ground, then offset and shade are added. With ground 0.5, gain 1.1,
            // offset 12 and no shade, a U8 pixel is 140.25 + 12 = 152.25, stored as 152.
            value = toPixel(
                tile.gain * pattern(bandWaves[static_cast<size_t>(b)], spec.seed, b, lo, la) +
                    offset + spec.surfaceAmplitude * shade,
                spec.type);
          }
          buf[static_cast<size_t>(r - r0) * W + c] = value;
        }
      }
      if (GDALRasterIO(band, GF_Write, 0, r0, W, h, buf.data(), W, h, GDT_Float64, 0, 0) !=
          CE_None) {
        error = "cannot write " + tile.path;
        GDALClose(ds);
        return false;
      }
    }
  }
  return closeChecked(ds, tile.path, error);
}

}  // namespace

double groundValue(uint64_t seed, int band, double lon, double lat) {
  // Passes the waves of band 0 for any band, since pattern adds the band's tint itself. The waves
  // are rebuilt on each call, which suits single points better than whole images.
  return pattern(waves(seed, 0), seed, band, lon, lat);
}

bool project(const std::string& from, const std::string& to, double* x, double* y, size_t n,
             std::string& error) {
  Projector p;
  return p.open(from, to, error) && p.run(x, y, n, error);
}

// Checks the spec, lays the tiles out in one UTM frame, writes each in its own projection and then
// adds the DEM. On failure, out keeps the tiles finished so far and their files remain.
bool generate(const SceneSpec& spec, Scene& out, std::string& error) {
  Quiet quiet;
  out = Scene{};
  if (spec.bands != 1 && spec.bands != 3) return error = "bands must be 1 or 3", false;
  if (spec.tileColumns < 8 || spec.tileRows < 8 || spec.tilesX < 1 || spec.tilesY < 1)
    return error = "the tiles are too small or too few", false;
  // Written as a negated range so that NaN is refused too; the pixel size check works the same
  // way.
  if (!(spec.overlap >= 0 && spec.overlap < 0.9))
    return error = "the overlap must lie in [0, 0.9)", false;
  if (!(spec.pixelSize > 0)) return error = "the pixel size must be positive", false;
  if (spec.projections.empty()) return error = "no projection given", false;
  if (spec.folder.empty()) return error = "no folder given", false;
  // One generator serves all tiles in turn, so their order and the number of draws per tile
  // matter: switching collars on adds draws and changes the later values. The ground pattern has
  // generators of its own and stays the same.
  std::mt19937_64 rng(mix(spec.seed));
  std::uniform_real_distribution<double> u(-1.0, 1.0);

  // The scene's frame: the UTM zone of its centre.
  const std::string frame = utmCode(utmZoneOf(spec.centerLon), spec.centerLat >= 0);
  double cx = spec.centerLon, cy = spec.centerLat;
  if (!project("EPSG:4326", frame, &cx, &cy, 1, error)) return false;
  const double tw = spec.tileColumns * spec.pixelSize, th = spec.tileRows * spec.pixelSize;
  // The tiles step by whole pixels from a corner on the pixel grid, so that
  // tiles of one projection share one grid (abutting or overlapping by whole
  // pixels) instead of each being shifted by a fraction of a pixel.
  const double sx = std::round(spec.tileColumns * (1.0 - spec.overlap)) * spec.pixelSize;
  const double sy = std::round(spec.tileRows * (1.0 - spec.overlap)) * spec.pixelSize;
  const double totalW = tw + (spec.tilesX - 1) * sx, totalH = th + (spec.tilesY - 1) * sy;
  const double left = std::round((cx - 0.5 * totalW) / spec.pixelSize) * spec.pixelSize;
  const double top = std::round((cy + 0.5 * totalH) / spec.pixelSize) * spec.pixelSize;

  // Every band gets the waves of band 0, as pattern expects; passing a band's own waves would make
  // the bands unrelated.
  std::vector<std::vector<Wave>> bandWaves(static_cast<size_t>(spec.bands), waves(spec.seed, 0));

  int index = 0;
  for (int j = 0; j < spec.tilesY; ++j) {
    for (int i = 0; i < spec.tilesX; ++i, ++index) {
      TileInfo tile;
      tile.columns = spec.tileColumns;
      tile.rows = spec.tileRows;
      // The tile's centre in the frame. Row 0 is the northernmost, so j moves south.
      double mx = left + 0.5 * tw + i * sx, my = top - 0.5 * th - j * sy;
      double lon = mx, lat = my;
      if (!project(frame, "EPSG:4326", &lon, &lat, 1, error)) return false;
      // Cycles through the list row by row: with "utm,geo", tiles 0, 1 and 2 get utm, geo and utm.
      const ProjectionSpec& ps =
          spec.projections[static_cast<size_t>(index) % spec.projections.size()];
      if (!resolve(ps, lon, lat, tile.projection, error)) return false;
      double px = spec.pixelSize, py = spec.pixelSize;
      double tx = lon, ty = lat;
      if (tile.projection == "EPSG:4326") {
        // Turns the pixel size from metres into degrees. At latitude 46.5, 10 m is about 0.000131
        // degrees of longitude but 0.000090 of latitude, so px and py differ.
        px = spec.pixelSize / (kMetresPerDegree * std::cos(lat * kPi / 180.0));
        py = spec.pixelSize / kMetresPerDegree;
      } else if (!project("EPSG:4326", tile.projection, &tx, &ty, 1, error)) {
        return false;
      }
      double ulx = tx - 0.5 * tile.columns * px, uly = ty + 0.5 * tile.rows * py;
      // A projected tile's corner snaps to the whole-pixel grid of its
      // projection (the frame's tiles land on their exact step).
      if (tile.projection != "EPSG:4326") {
        ulx = std::round(ulx / px) * px;
        uly = std::round(uly / py) * py;
      }
      tile.geotransform = {ulx, px, 0.0, uly, 0.0, -py};
      tile.gain = 1.0 + spec.gainSpread * u(rng);
      tile.offset = spec.offsetSpread * u(rng);
      // The angle is between half and all of collarDegrees, to either side: 10 gives 5 to 10
      // degrees, so an enabled collar is always visible.
      tile.collarAngle = spec.collarDegrees > 0
                             ? spec.collarDegrees * (0.5 + 0.5 * std::fabs(u(rng))) *
                                   (u(rng) < 0 ? -1.0 : 1.0) * kPi / 180.0
                             : 0.0;
      double surface[5];
      for (double& s : surface) s = u(rng);
      char name[64];
      // The row comes before the column: the second tile of the first row is tile_0_1.tif with the
      // default prefix.
      std::snprintf(name, sizeof name, "_%d_%d.tif", j, i);
      tile.path = spec.folder + "/" + spec.prefix + name;
      if (!writeTile(spec, bandWaves, tile, surface, error)) return false;
      const auto& gt = tile.geotransform;
      // Outer edges, clockwise from the upper left. The rotation terms are left out because the
      // geotransform above sets them to zero.
      double x[4] = {gt[0], gt[0] + tile.columns * gt[1], gt[0] + tile.columns * gt[1], gt[0]};
      double y[4] = {gt[3], gt[3], gt[3] + tile.rows * gt[5], gt[3] + tile.rows * gt[5]};
      if (!project(tile.projection, "EPSG:4326", x, y, 4, error)) return false;
      for (int k = 0; k < 4; ++k) tile.cornersLonLat[static_cast<size_t>(k)] = {x[k], y[k]};
      out.tiles.push_back(tile);
    }
  }
  if (spec.dem) {
    const double margin = 500.0, p = spec.demPixelSize;
    // Rounding up makes the grid cover the layout and its margin completely: a 4610 m wide scene
    // with 30 m cells needs 5610 / 30 = 187 columns.
    const int cols = static_cast<int>(std::ceil((totalW + 2 * margin) / p));
    const int rows = static_cast<int>(std::ceil((totalH + 2 * margin) / p));
    out.demPath = spec.folder + "/" + spec.prefix + "_dem.tif";
    out.demProjection = frame;
    std::array<double, 6> gt{left - margin, p, 0.0, top + margin, 0.0, -p};
    GDALDatasetH ds = create(out.demPath, cols, rows, 1, GDT_Float32, spec.tiled, error);
    if (!ds) return false;
    if (!setGeoreference(ds, gt, frame, error)) {
      GDALClose(ds);
      return false;
    }
    if (GDALFillRaster(GDALGetRasterBand(ds, 1), spec.demElevation, 0) != CE_None) {
      GDALClose(ds);
      return error = "cannot write " + out.demPath, false;
    }
    if (!closeChecked(ds, out.demPath, error)) return false;
  }
  return true;
}

bool writeImage(const std::string& path, int columns, int rows, int bands, PixelType type,
                const std::optional<std::array<double, 6>>& geotransform, int epsg,
                const std::function<double(int, int, int)>& value, std::optional<double> nodata,
                std::string& error, bool tiled) {
  Quiet quiet;
  GDALDatasetH ds = create(path, columns, rows, bands, gdalType(type), tiled, error);
  if (!ds) return false;
  // The EPSG code is used only together with a geotransform; without one, no spatial reference is
  // written either.
  if (geotransform &&
      !setGeoreference(ds, *geotransform, epsg ? "EPSG:" + std::to_string(epsg) : "", error)) {
    GDALClose(ds);
    return false;
  }
  // Holds a whole band as doubles, so it is meant for small images. The values go to GDAL
  // unscaled, which converts them to the file's type; unlike in toPixel, 0 is not kept free for
  // nodata.
  std::vector<double> buf(static_cast<size_t>(columns) * rows);
  for (int b = 0; b < bands; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(ds, b + 1);
    if (nodata) GDALSetRasterNoDataValue(band, *nodata);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) buf[static_cast<size_t>(r) * columns + c] = value(b, c, r);
    if (GDALRasterIO(band, GF_Write, 0, 0, columns, rows, buf.data(), columns, rows, GDT_Float64, 0,
                     0) != CE_None) {
      GDALClose(ds);
      return error = "cannot write " + path, false;
    }
  }
  return closeChecked(ds, path, error);
}

}  // namespace scenegen
