// A block file of one frame image for the block-model test and benchmark.
// Header only and free of the test framework.
#ifndef SC_BLOCK_HPP
#define SC_BLOCK_HPP

#include <fstream>
#include <string>

namespace sctest {

// Writes folder/block.json: a vertical camera 15000 m above (500000, 5000000)
// of UTM zone 32 north (focal length 150 mm, pixels of 0.02 mm, 1000 x 800),
// over the DEM named relative to the folder, 0 m where the DEM has no value.
// Returns the file's path.
inline std::string writeFrameBlock(const std::string& folder, const std::string& dem) {
  const std::string path = folder + "/block.json";
  std::ofstream(path) << R"({"format": "seamcraft-block", "version": 1, "projection": "EPSG:32632",
 "units": "meters", "elevation": {"source": "dem", "value": 0, "dem": ")"
                      << dem << R"("},
 "images": [{"file": "frame.tif", "columns": 1000, "rows": 800,
   "interior": {"focal_length": 150, "principal_point": [0, 0], "pixel_size": 0.02},
   "exterior": {"centre": [500000, 5000000, 15250], "angles": [0, 0, 0]}}]})";
  return path;
}

}  // namespace sctest

#endif
