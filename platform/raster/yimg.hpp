// Extension points of the raster layer services for the other platform
// packages (C++ only, not part of the library's interface).
//
// (a) Virtual layers.  A layer name "file(:Node)" whose node is registered
//     here opens a read-only u8 layer whose pixels come from code instead of
//     from GDAL: yimg_LayerGetNames("file(:Node)") gives that one name, and
//     yimg_LayerOpen and yimg_LayerStackOpen open it.  The opener is called
//     with the file part of the name and makes the VirtualLayer; window reads
//     call VirtualLayer::read only for the part of the window inside the grid
//     (reads outside the grid give 0, or the option-6 value), and option 41
//     resamples its pixels like those of any layer.  The mask layer of a
//     raster-AOI file ("(:BitMask)") is registered this way by the AOI
//     package.
//
// (b) The AOI of option 27.  The raster layer services do not know the AOI
//     record: the AOI package installs hooks.  Option 27 with an AOI stores
//     copy(aoi) in Yimg_Layer::aoi, freeing the previous copy with free;
//     null clears it.  When option 7 computes statistics of a layer that
//     holds an AOI, statisticsMask fills, for each window read, a byte mask
//     of the window's pixels inside the AOI (1) or outside (0), and only the
//     pixels inside count.  Without hooks installed, option 27 with a
//     non-null AOI is a report.
//
// (d) Sampled rows.  readRows reads the rows row, row + step, ... of a
//     window, each as yimg_LayerRead of the window gives it, into the
//     rectangle's rows 0, 1, ...: a pass that looks at every step-th row
//     (the dodging statistics) reads only those.  Rows of a GeoTIFF band
//     inside the layer come straight out of GDAL's block cache.
//     readsStoredPixels tells a caller that converts pixels itself whether
//     the layer's reads are its stored pixels.
//
// (c) The metadata domains of image files, where named objects are kept: a
//     domain is a list of KEY=VALUE items of the file (not of a band), stored
//     inside the GeoTIFF, or in its .aux.xml companion for formats (or files)
//     that cannot hold it.  While a file is open through these services the
//     open dataset is used, so that the items stay in step with its layers.
//     Values are kept without leading and trailing blanks.
#ifndef YIMG_HPP
#define YIMG_HPP

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "yimg.h"

namespace sc::yimg {

// ---- (a) virtual layers ----

class VirtualLayer {
 public:
  virtual ~VirtualLayer() = default;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual int32_t blockWidth() const { return 256; }
  virtual int32_t blockHeight() const { return 256; }
  // Fills columns x rows bytes of out (rowStride bytes apart) with the
  // window at (column, row), which lies inside the grid.  False with a
  // report through err on failure.
  virtual bool read(int32_t column, int32_t row, int32_t columns, int32_t rows, uint8_t* out,
                    std::ptrdiff_t rowStride, Yerr_ErrorReport** err) = 0;
  // The georeference of the grid, as new copies, or null when it has none.
  virtual Yprj_MapInfo* mapInfo() const { return nullptr; }
  virtual Yprj_ProParameters* proParameters() const { return nullptr; }
};

// Makes the virtual layer of a file, or null with a report.
using VirtualLayerOpener = std::unique_ptr<VirtualLayer> (*)(const Ytxt_Text* fileName,
                                                             Yint_InitData* init,
                                                             Yerr_ErrorReport** err);

// Registers the opener of "file(:nodeName)" (node names compare exactly),
// replacing an earlier one.  Returns true, so that it can initialise a
// static in the registering source file.
bool registerVirtualLayer(std::u16string_view nodeName, VirtualLayerOpener opener);

// ---- (b) option 27 ----

struct AoiHooks {
  // A new copy of the AOI, or null with a report.
  void* (*copy)(const void* aoi, Yerr_ErrorReport** err);
  void (*free)(void* aoi);
  // Fills the mask of the window (column, row, columns x rows of the layer's
  // pixel grid, rowStride bytes apart) with 1 inside the AOI and 0 outside.
  bool (*statisticsMask)(const void* aoi, Yimg_Layer* layer, int32_t column, int32_t row,
                         int32_t columns, int32_t rows, uint8_t* mask, std::ptrdiff_t rowStride,
                         Yerr_ErrorReport** err);
};

// Installs the hooks (copied) and gives back those installed before; null
// pointers leave option 27 unsupported.
AoiHooks setAoiHooks(const AoiHooks& hooks);

// ---- (d) sampled rows ----

// Reads rows row + k * step (k from 0 while below row + rows) of the window
// at (column, row), columns wide, into row k of rect, converted into its
// pixel type; rect holds at least columns x ceil(rows / step) pixels.  The
// same refusals as yimg_LayerRead, and a step below 1; false with a report
// through err.
bool readRows(Yimg_Layer* layer, int32_t column, int32_t row, int32_t columns, int32_t rows,
              int32_t step, Yimg_PixelRect* rect, Yerr_ErrorReport** err);

// Whether a window read of the layer gives its stored pixels, so that a
// read in the layer's own type converted by ypxm equals the read converted
// by the layer: no block hook and no resampling.  False for null.
bool readsStoredPixels(const Yimg_Layer* layer);

// Writes the window at (column, row), columns x rows inside the layer, in
// the layer's own pixel type, row piece by row piece: fill(pixels, y, x, n)
// stores the n pixels from window column x of window row y at pixels.  The
// file gets what yimg_LayerWrite of those pixels in a rectangle of the
// layer's type gives it, with its refusals; a GeoTIFF band stored in that
// type is filled straight in GDAL's cached blocks (no rectangle, no copy),
// any other layer through a rectangle.  False with a report through err.
using RowFill = std::function<void(char* pixels, int32_t y, int32_t x, int32_t n)>;
bool writeRows(Yimg_Layer* layer, int32_t column, int32_t row, int32_t columns, int32_t rows,
               const RowFill& fill, Yerr_ErrorReport** err);

// ---- (c) metadata domains and names ----

using MetadataItems = std::vector<std::pair<std::string, std::string>>;

// The items of the file's metadata domain (none when the domain is empty or
// missing); false with a report when the file cannot be opened.
bool readFileMetadataDomain(const Ytxt_Text* fileName, const char* domain, MetadataItems& items,
                            Yerr_ErrorReport** err);
// Replaces the file's metadata domain by the items (an empty list removes
// it); false with a report when the file cannot be opened or written.
bool writeFileMetadataDomain(const Ytxt_Text* fileName, const char* domain,
                             const MetadataItems& items, Yerr_ErrorReport** err);

// Splits "file(:node)" at the last "(:" whose ")" ends the name; false (and
// file = the whole name, node empty) when the name has no such part.
bool splitLayerName(std::u16string_view name, std::u16string& file, std::u16string& node);

}  // namespace sc::yimg

#endif
