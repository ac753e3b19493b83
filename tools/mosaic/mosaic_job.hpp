// A mosaic job over a list of georeferenced tiles, for the mosaic program,
// the demo and the benchmarks: one output over the union of the tiles in
// the projection of the first one (or of the given tile), a tiled GeoTIFF
// of the tiles' bands, built through ymos_MosaicXXX.
#ifndef MOSAIC_JOB_HPP
#define MOSAIC_JOB_HPP

#include <string>
#include <vector>

struct Ymos_MosaicInfoX;

namespace mosaicjob {

struct Options {
  bool overlay = false;   // every overlap entry overlays (stitch type 0)
  bool balance = false;   // dodging and colour balancing, computed in the run
  bool stats = false;     // output statistics
  bool traced = false;    // footprints and active areas from traced valid-pixel outlines
  bool progress = false;  // a terminal progress bar
  int interpolation = 0;  // 0 nearest, 1 bilinear, 2 cubic
  int outputTile = 0;     // the tile whose projection and pixel size the output takes
  double nodata = 0.0;    // the tiles' null value and the output's background
  bool quiet = false;     // no lines on standard output
};

struct Input {
  std::string path;
  std::string crs;  // WKT
  int columns = 0, rows = 0, bands = 0;
  double gt[6] = {0, 0, 0, 0, 0, 0};
  int overlaps = 0;  // overlap entries after the run
  double dodgeTarget[3] = {0, 0, 0};
  bool dodged = false;
  // The footprint in output map coordinates (ring), as used by the run.
  std::vector<std::pair<double, double>> footprint;
};

struct Result {
  std::vector<Input> inputs;
  std::string outputCrs;
  double ulx = 0, uly = 0, pixel = 0;  // upper-left corner of the output, pixel size
  int columns = 0, rows = 0;
  double seconds = 0;
  int surfaceMethod = 0;  // of the colour-balancing surfaces (0 parabolic, 1 exponential, 2 linear)
};

// Runs the job; false with the reason (the engine's report chain) in error.
bool run(const std::vector<std::string>& tiles, const std::string& output, const Options& options,
         Result& result, std::string& error);

}  // namespace mosaicjob

#endif
