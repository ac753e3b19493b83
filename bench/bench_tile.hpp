// The generated tile the benchmarks measure on: one 3-band u8 GeoTIFF of
// size x size pixels made by the scene generator in a new private folder
// under /tmp, so that every benchmark of a run reads the same kind of image
// and none of them depends on files outside the build.
#ifndef SC_BENCH_TILE_HPP
#define SC_BENCH_TILE_HPP

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sc_owners.hpp"
#include "scenegen.hpp"
#include "yimg.h"
#include "yint.h"
#include "ystr.h"

namespace sc::bench {

// Makes the folder (stored in folder) and the tile; gives the tile's path.
// A benchmark cannot go on without its image, so a failure ends the run.
inline std::string generateTile(const char* benchmark, int size, std::string& folder) {
  std::string tmpl = std::string("/tmp/seamcraft_") + benchmark + "_XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  folder = tmpl;
  scenegen::SceneSpec spec;
  spec.folder = folder;
  spec.tileColumns = spec.tileRows = size;
  spec.tilesX = spec.tilesY = 1;
  spec.bands = 3;
  spec.dem = false;
  scenegen::Scene scene;
  std::string error;
  if (!scenegen::generate(spec, scene, error)) {
    std::fprintf(stderr, "%s: %s\n", benchmark, error.c_str());
    std::abort();
  }
  return scene.tiles[0].path;
}

// The tile of a benchmark program, made on first use and removed with its
// folder (and the statistics file GDAL may leave beside it) when the program
// ends.
struct GeneratedTile {
  std::string folder;
  std::string path;
  GeneratedTile(const char* benchmark, int size) { path = generateTile(benchmark, size, folder); }
  ~GeneratedTile() {
    std::remove(path.c_str());
    std::remove((path + ".aux.xml").c_str());
    rmdir(folder.c_str());
  }
  GeneratedTile(const GeneratedTile&) = delete;
  GeneratedTile& operator=(const GeneratedTile&) = delete;
};

// The work buffers a stitch driver hands its operations, for blocks of
// block x block pixels of three bands: the mask and the null mask, the
// mosaic and the input.
template <int32_t block>
struct StitchBuffers {
  sc::own::Rect mask{yimg_PixelRectCreate(block, block, YGDA_U8, nullptr)};
  sc::own::Rect nullMask{yimg_PixelRectCreate(block, block, YGDA_U8, nullptr)};
  sc::own::RectStack mosaic{yimg_PixelRectStackCreate(3, block, block, YGDA_F64, nullptr)};
  sc::own::RectStack input{yimg_PixelRectStackCreate(3, block, block, YGDA_F64, nullptr)};
};

// File names of the benchmarks are ASCII, so widening them is enough.
inline std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Every layer of the tile at path, as one stack (null when it cannot be opened).
inline Yimg_LayerStack* openTileStack(const std::string& path) {
  Ystr_StringList* names = yimg_LayerGetNames(wide(path).c_str(), yint_GetInit(), nullptr);
  Yimg_LayerStack* s = yimg_LayerStackOpen(names, yint_GetInit(), nullptr, 0);
  ystr_StringListDelete(names);
  return s;
}

}  // namespace sc::bench

#endif
