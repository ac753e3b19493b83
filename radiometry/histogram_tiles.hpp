// The tile loop of the histogram gatherers: one loop serves the whole-image,
// polygon and intensity gatherers.  A box of an image is read tile by tile
// (rows of tiles from the top, left to right, the last of a row or column
// cut to what remains) into one f64 buffer per layer and one u8 mask, all
// made once; each tile's mask is built and the gatherer counts the tile.
//
// Step order of a tile:
//   1. the first mask: the carried polygon rasterised with 1, else the area
//      mask layer read, else every byte set; without a polygon the
//      spectral exclusion is subtracted next;
//   2. per layer: the dodged read, the colour balancing, and the layer's
//      ignore values cleared from the mask (one mask for all layers, so a
//      pixel one layer ignores is left out of every layer);
//   3. with a polygon: the bytes outside the area mask and those the
//      spectral exclusion marks are cleared;
//   4. the gatherer counts the tile.
// A step that fails ends the loop with its report.
#ifndef RADIOMETRY_HISTOGRAM_TILES_HPP
#define RADIOMETRY_HISTOGRAM_TILES_HPP

#include <algorithm>
#include <vector>

#include "matching_internal.hpp"
#include "ymos_aoi.h"

namespace sc::mtc {

// What the loop reads and how it masks.
struct TileSource {
  std::vector<Yimg_Layer*> layers;           // read in this order
  std::vector<Ymos_CBInfo*> cbInfos;         // one per layer (null: none)
  Ymos_IDInfo* dodging = nullptr;            // null: plain reads
  int32_t column = 0, row = 0;               // the box: upper-left pixel
  int32_t columns = 0, rows = 0;             //   and size
  TileSize tile{1, 1};                       // at most this large
  const Yfga_CoordBlock* polygon = nullptr;  // in the image's (column, row)
  Yimg_Layer* area = nullptr;                // area mask layer, or null
  Yimg_Layer* spectral = nullptr;            // spectral exclusion layer, or null
};

// One tile of the box and the buffers holding it (valid for columns x rows
// from their upper-left).
struct Tile {
  int32_t column, row, columns, rows;
  Yimg_PixelRect* const* pixels;  // one per layer
  Yimg_PixelRect* mask;
};

// The number of tiles of a box.
inline int32_t tileCount(int32_t columns, int32_t rows, TileSize tile) {
  if (columns < 1 || rows < 1) return 0;
  return ((rows - 1) / tile.height + 1) * ((columns - 1) / tile.width + 1);
}

class TileLoop {
 public:
  // Makes the buffers; false with a report made under origin.
  bool prepare(const TileSource& source, const char16_t* origin, sc::yerr::Slot& e);
  // Reads and masks every tile and hands it to count, which returns false to
  // stop (having reported).  False when a step or count failed.
  template <typename F>
  bool run(F&& count, const char16_t* origin, sc::yerr::Slot& e) {
    for (int32_t r = 0; r < src_.rows; r += src_.tile.height)
      for (int32_t c = 0; c < src_.columns; c += src_.tile.width) {
        Tile t{src_.column + c,
               src_.row + r,
               std::min(src_.tile.width, src_.columns - c),
               std::min(src_.tile.height, src_.rows - r),
               rawPixels_.data(),
               mask_.get()};
        if (!readTile(t, origin, e) || !count(t)) return false;
      }
    return true;
  }

 private:
  bool readTile(const Tile& t, const char16_t* origin, sc::yerr::Slot& e);

  TileSource src_;
  std::vector<sc::own::Rect> pixels_;
  std::vector<Yimg_PixelRect*> rawPixels_;
  std::vector<sc::own::Data> ignores_;  // each layer's ignore values, or null
  sc::own::Rect mask_, area_, spectral_;
};

// ---- What the gatherers share around the loop ----

// A layer's ignore values (its null values) as an n x 1 f64 list, or null
// when it has none.
sc::own::Data ignoreValues(const Yimg_Layer* layer);

// The first layer of the spectral-exclusion file, opened; null with a report
// ("Couldn't get layernames of the spectralexcludeareafile!", "yimg_LayerOpen
// failed!") made under origin.
sc::own::Layer openSpectralLayer(const Ytxt_Text* file, const char16_t* origin, sc::yerr::Slot& e);

// An area mask layer with its two temporary files, closed and removed at
// the end of the scope.
class AreaMask {
 public:
  AreaMask() = default;
  ~AreaMask() { ymos_CloseAoiLayer(layer_, aoiFile_, rasterFile_); }
  AreaMask(const AreaMask&) = delete;
  AreaMask& operator=(const AreaMask&) = delete;
  // The AOI in the image's file coordinates, or (with target) in the map
  // coordinates of target's georeference; false with the loader's report.
  bool load(const Yaoi_AreaOfInterest* aoi, Yimg_Layer* target, Yerr_ErrorReport** err);
  Yimg_Layer* layer() const { return layer_; }

 private:
  Yimg_Layer* layer_ = nullptr;
  Ytxt_Text* aoiFile_ = nullptr;
  Ytxt_Text* rasterFile_ = nullptr;
};

// Sets a layer's option-27 AOI back to what it held when the guard was made.
class Option27Guard {
 public:
  explicit Option27Guard(Yimg_Layer* layer);
  ~Option27Guard();
  Option27Guard(const Option27Guard&) = delete;
  Option27Guard& operator=(const Option27Guard&) = delete;

 private:
  Yimg_Layer* layer_;
  sc::own::Aoi saved_;
};

// The pixel box of a carried polygon: its vertices rounded half away from
// zero, limited to the image of columns x rows; empty (columns or rows below
// 1) when the polygon lies outside it.
struct Box {
  int32_t column, row, columns, rows;
};
Box polygonBox(const Yfga_CoordBlock* block, int32_t columns, int32_t rows);

// The overlap polygon as a coordinate block carried into the image's
// (column, row) by the polynomial (first generation) or the transform;
// null with a report under origin.
sc::own::Block carryPolygon(const Ymos_Polygon* polygon, const Yfga_Polynomial* polynomial,
                            const Yxfr_XForm* transform, const char16_t* origin, sc::yerr::Slot& e);

}  // namespace sc::mtc

#endif
