// seamcraft_mosaic: one seamless mosaic of a list of georeferenced tiles,
// written as a tiled GeoTIFF in the projection of the first tile.
//
//   seamcraft_mosaic [--overlay] [--balance] [--stats] [--traced]
//                    [--bilinear] [--progress] OUTPUT.tif TILE...
//
// Without --overlay the overlaps are feathered by their edges; --balance
// adds dodging and colour balancing computed over the tiles.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mosaic_job.hpp"

int main(int argc, char** argv) {
  mosaicjob::Options o;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--overlay")
      o.overlay = true;
    else if (a == "--balance")
      o.balance = true;
    else if (a == "--stats")
      o.stats = true;
    else if (a == "--traced")
      o.traced = true;
    else if (a == "--bilinear")
      o.interpolation = 1;
    else if (a == "--progress")
      o.progress = true;
    else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else
      files.push_back(a);
  }
  if (files.size() < 2) {
    std::fprintf(stderr,
                 "usage: %s [--overlay] [--balance] [--stats] [--traced] [--bilinear] "
                 "[--progress] OUTPUT.tif TILE...\n",
                 argv[0]);
    return 2;
  }
  const std::string output = files.front();
  files.erase(files.begin());
  mosaicjob::Result result;
  std::string error;
  if (!mosaicjob::run(files, output, o, result, error)) {
    std::fprintf(stderr, "mosaic failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %d x %d pixels of %g from %zu tiles in %.2f s\n", output.c_str(), result.columns,
              result.rows, result.pixel, result.inputs.size(), result.seconds);
  return 0;
}
