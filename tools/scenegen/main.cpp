// seamcraft_scenegen: writes a synthetic scene of overlapping GeoTIFF tiles.
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scenegen.hpp"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: seamcraft_scenegen --out FOLDER [options]\n"
               "  --seed N             pattern and tile variations (1)\n"
               "  --size WxH           pixels per tile (256x256)\n"
               "  --tiles NXxNY        tiles across and down (2x1)\n"
               "  --bands 1|3          (3)\n"
               "  --type u8|u16|f32    (u8)\n"
               "  --overlap F          share of a tile shared with its neighbour (0.2)\n"
               "  --pixel M            pixel size in metres (10)\n"
               "  --center LON,LAT     scene centre (11.9,46.5)\n"
               "  --projections LIST   per tile, cycled: utm, utm:N, utm:-N, geo, epsg:N (utm)\n"
               "  --gain F --offset F  spread of the per-tile gain and offset (0.15, 12)\n"
               "  --surface F          amplitude of the brightness surface (0.12)\n"
               "  --collar DEG         rotated nodata collars up to DEG degrees (0: none)\n"
               "  --strips             strips instead of 256 x 256 tiles\n"
               "  --no-dem             no constant-elevation DEM\n"
               "  --elevation M        DEM elevation (250)\n"
               "  --prefix NAME        file name prefix (tile)\n");
}

// Succeeds only if sep comes straight after the first number and nothing follows the second:
// "256x256" gives 256 and 256, while "256x256px" fails. By then a and b may be overwritten, so
// read them only on success.
bool pair(const char* s, char sep, double& a, double& b) {
  char* end = nullptr;
  a = std::strtod(s, &end);
  if (!end || *end != sep) return false;
  b = std::strtod(end + 1, &end);
  return end && *end == 0;
}

}  // namespace

// Exits with 2 for a bad command line, 1 when the scene cannot be written, and 0 on success or
// after --help.
int main(int argc, char** argv) {
  scenegen::SceneSpec spec;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i on to the option's value, so an option must call it exactly once. With no value left
    // it ends the program itself, and callers need no check.
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    double x = 0, y = 0;
    // The options that take a pair read their value inside the condition. If the pair is
    // malformed, the chain runs on to the last branch, which reports the option as a bad argument.
    if (a == "--out")
      spec.folder = next();
    else if (a == "--seed")
      spec.seed = std::strtoull(next(), nullptr, 10);
    else if (a == "--size" && pair(next(), 'x', x, y))
      spec.tileColumns = int(x), spec.tileRows = int(y);
    else if (a == "--tiles" && pair(next(), 'x', x, y))
      spec.tilesX = int(x), spec.tilesY = int(y);
    else if (a == "--bands")
      spec.bands = std::atoi(next());
    else if (a == "--type") {
      const std::string t = next();
      if (t == "u8")
        spec.type = scenegen::PixelType::U8;
      else if (t == "u16")
        spec.type = scenegen::PixelType::U16;
      else if (t == "f32")
        spec.type = scenegen::PixelType::F32;
      else
        return std::fprintf(stderr, "unknown type %s\n", t.c_str()), 2;
    } else if (a == "--overlap")
      spec.overlap = std::atof(next());
    else if (a == "--pixel")
      spec.pixelSize = std::atof(next());
    else if (a == "--center" && pair(next(), ',', x, y))
      spec.centerLon = x, spec.centerLat = y;
    else if (a == "--projections") {
      // The given list replaces the default "utm" instead of adding to it.
      spec.projections.clear();
      std::string list = next();
      // Empty pieces are skipped: "utm,,geo" gives utm and geo. The last piece sets e to the
      // list's length and s to one past it, which ends the loop. A list with no pieces leaves
      // projections empty, and generate refuses that.
      for (size_t s = 0; s <= list.size();) {
        size_t e = list.find(',', s);
        if (e == std::string::npos) e = list.size();
        if (e > s) spec.projections.push_back(list.substr(s, e - s));
        s = e + 1;
      }
    } else if (a == "--gain")
      spec.gainSpread = std::atof(next());
    else if (a == "--offset")
      spec.offsetSpread = std::atof(next());
    else if (a == "--surface")
      spec.surfaceAmplitude = std::atof(next());
    else if (a == "--collar")
      spec.collarDegrees = std::atof(next());
    else if (a == "--strips")
      spec.tiled = false;
    else if (a == "--no-dem")
      spec.dem = false;
    else if (a == "--elevation")
      spec.demElevation = std::atof(next());
    else if (a == "--prefix")
      spec.prefix = next();
    else if (a == "--help" || a == "-h")
      return usage(), 0;
    else
      return std::fprintf(stderr, "bad argument %s\n", a.c_str()), usage(), 2;
  }
  if (spec.folder.empty()) return usage(), 2;
  // Creates the last folder of the path only. The result is ignored because the folder may exist
  // already; if it cannot be used, creating the first tile fails and generate reports it.
  mkdir(spec.folder.c_str(), 0755);
  scenegen::Scene scene;
  std::string error;
  if (!scenegen::generate(spec, scene, error)) {
    std::fprintf(stderr, "seamcraft_scenegen: %s\n", error.c_str());
    return 1;
  }
  // One line per tile on stdout, with the corners as longitude,latitude clockwise from the upper
  // left. Messages go to stderr, so a script can read this output directly.
  for (const auto& t : scene.tiles)
    std::printf("%s %s gain %.3f offset %.1f corners %.6f,%.6f %.6f,%.6f %.6f,%.6f %.6f,%.6f\n",
                t.path.c_str(), t.projection.c_str(), t.gain, t.offset, t.cornersLonLat[0][0],
                t.cornersLonLat[0][1], t.cornersLonLat[1][0], t.cornersLonLat[1][1],
                t.cornersLonLat[2][0], t.cornersLonLat[2][1], t.cornersLonLat[3][0],
                t.cornersLonLat[3][1]);
  if (!scene.demPath.empty())
    std::printf("%s %s dem\n", scene.demPath.c_str(), scene.demProjection.c_str());
  return 0;
}
