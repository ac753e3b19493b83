// The inside of the raster layer services: open datasets shared between
// layers, the private part of a layer, options, the block-hook cache.
#ifndef SC_RASTER_INTERNAL_HPP
#define SC_RASTER_INTERNAL_HPP

#include <cstdarg>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gdal.h>

#include "yerr.hpp"
#include "yimg.h"
#include "yimg.hpp"
#include "yxfr.h"
#include "yxfr.hpp"

namespace sc::rst {

// An open GDAL dataset; layers of the same file opened in the same mode
// share one, so that GDAL's block cache serves all of them.
struct Dataset {
  GDALDatasetH handle = nullptr;
  std::string path;  // UTF-8, as opened
  std::string key;   // canonical path (registry key)
  bool update = false;
  bool created = false;   // made by yimg_LayerStackCreate
  bool pyramids = false;  // build overviews when the last layer lets go
  Ymet_MeterInfo* meter = nullptr;
  ~Dataset();
};

// Registers the GDAL drivers and, once per process, bounds GDAL's block
// cache to kBlockCacheBytes unless the environment or the host program set
// GDAL_CACHEMAX: the raster layer reads and writes whole images through the
// cache, and an unbounded one grows with the image instead of the work.
constexpr int64_t kBlockCacheBytes = 64LL << 20;
void ensureGdal();

// The dataset of a file, shared with other open layers; null with the GDAL
// message in why.
std::shared_ptr<Dataset> openDataset(const std::string& path, bool update, std::string& why);
// Registers a newly created dataset.
std::shared_ptr<Dataset> adoptCreated(GDALDatasetH handle, const std::string& path);
// The open dataset of a file, if any (update mode preferred).
std::shared_ptr<Dataset> findOpen(const std::string& path);

// Corrected source tiles of the block hook, shared by the layers of a stack.
// The doubles of a corrected tile: left uninitialised when the vector
// grows, since the tile's read writes every one of them before anything
// reads them (zero-filling a tile first would cost as much as a copy).
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using TileBand = std::vector<double, UninitialisedAllocator<double>>;

struct HookCache {
  struct Tile {
    std::vector<TileBand> bands;  // per member, empty when absent
    std::list<int64_t>::iterator lru;
  };
  std::vector<Yimg_Layer*> members;  // band i of the block stack
  std::unordered_map<int64_t, Tile> tiles;
  std::list<int64_t> order;  // most recent first
  size_t bytes = 0;
  void clear() {
    tiles.clear();
    order.clear();
    bytes = 0;
  }
};

enum class Method { Nearest, Bilinear, Cubic, BSpline, Lagrange };

struct Resampling {
  Yxfr_XForm* xform = nullptr;  // owned copy; null: no resampling
  uint64_t serial = 0;          // the option call that set it (layers of a stack share it)
  Method method = Method::Nearest;
  bool affine = false;  // xform is affine by its kind
  sc::yxfr::Affine coeff;
  bool expensive = false;  // holds a reprojection: evaluate on a grid
};

struct Hook {
  Yimg_BlockHook fn = nullptr;
  void* client = nullptr;
  int32_t* state = nullptr;
};

}  // namespace sc::rst

struct Yimg_LayerPrivate {
  std::shared_ptr<sc::rst::Dataset> ds;
  GDALRasterBandH band = nullptr;
  std::unique_ptr<sc::yimg::VirtualLayer> virt;
  Yimg_LayerStack* owner = nullptr;  // the stack that closes it, if any
  std::u16string fileName;
  std::u16string nodeName;

  bool signedByte = false;  // s8 stored as bytes
  int gdalBlockW = 0, gdalBlockH = 0;

  // Values of the fill order and null values.
  std::optional<double> edgeValue;          // option 6 (change)
  std::optional<double> createdBackground;  // create option 6 or 23
  std::optional<double> rasterNull;         // nodata, or as set on a read-only layer
  bool nullListSet = false;                 // option 28 given
  std::vector<double> nullList;
  std::vector<double> nullRecord;  // backs the record's null values

  // Option 23: blocks not yet written read back as the background.
  bool lazyBackground = false;
  int blocksX = 0, blocksY = 0;
  std::vector<uint8_t> initialised;

  // Statistics at close.
  bool computeStats = false;
  bool statsExcludedSet = false;
  std::vector<double> statsExcluded;
  Ymet_MeterInfo* meter = nullptr;

  std::map<int32_t, int32_t> recorded;  // options 4, 30, 4098
  sc::rst::Resampling resample;
  sc::rst::Hook hook;
  std::shared_ptr<sc::rst::HookCache> cache;
  int tileW = 256, tileH = 256;  // hook tiles

  alignas(16) unsigned char fill[16] = {};  // backs backgroundValue
};

struct Yimg_StackPrivate {
  bool structure = false;  // made by yimg_LayerStackStructureCreate: owns nothing
  std::shared_ptr<sc::rst::HookCache> cache;
};

namespace sc::rst {

// Parsed options.
struct Option {
  int32_t code = 0;
  uint64_t serial = 0;  // unique per parsed option
  void* p[3] = {nullptr, nullptr, nullptr};
  int32_t i = 0;
};
// Reads code/value groups up to the terminating 0; false with a report for an
// unknown code.
bool parseOptions(va_list args, std::vector<Option>& out, const char16_t* origin,
                  sc::yerr::Slot& e);
// Applies change options to one layer.
bool applyOptions(Yimg_Layer* layer, const std::vector<Option>& options, const char16_t* origin,
                  sc::yerr::Slot& e);
// Applies change options to every layer of a stack (null ones skipped).
bool applyToStack(Yimg_LayerStack* stack, const std::vector<Option>& options,
                  const char16_t* origin, sc::yerr::Slot& e);

// The elements of a base data as doubles, in row order.
std::vector<double> valueList(const Ygda_BaseData* d);

// Refreshes the record fields kept from the private part (fill value, null
// values).
void refreshRecord(Yimg_Layer* layer);
// The value of positions outside the layer when no fill is given.
double outsideValue(const Yimg_Layer* layer);
// Whether v is one of the layer's null values.
inline bool isNull(const Yimg_Layer* layer, double v) {
  for (double n : layer->priv->nullRecord)
    if (v == n) return true;
  return false;
}

// Reads the window (inside the layer) of the file's pixels, unchanged by the
// hook and resampling, as f64 into out (rowStride in elements).
bool readRawF64(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, double* out,
                std::ptrdiff_t rowStride, const char16_t* origin, sc::yerr::Slot& e);
// Reads the window (inside the layer) as f64 with the block hook applied
// when one is installed.
bool readSourceF64(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, double* out,
                   std::ptrdiff_t rowStride, const char16_t* origin, sc::yerr::Slot& e);
// The corrected pixels of a window inside one hook tile of a layer with a
// block hook, in place: *view points at the window's first pixel in the
// cached tile, rows *rowStride values apart.  *view is null when the layer
// has no hook or the window spans tiles (read it with readSourceF64); false
// with a report when the tile cannot be read or corrected.  The view holds
// until the next read through the layer's cache, which may evict the tile.
bool viewSourceF64(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h,
                   const double** view, std::ptrdiff_t* rowStride, const char16_t* origin,
                   sc::yerr::Slot& e);
// The resampled read of option 41.
bool readResampled(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h,
                   Yimg_PixelRect* rect, const double* fill, const char16_t* origin,
                   sc::yerr::Slot& e);
// Fills the part of rect (w x h from its origin) with v.
void fillRect(Yimg_PixelRect* rect, int32_t x0, int32_t y0, int32_t w, int32_t h, double v);

// Background of option 23: writes the background into the blocks of the
// window (layer pixels) not yet touched; a window covering a whole block
// only marks it when `covering` is set.
bool initialiseBlocks(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, bool forWrite,
                      const char16_t* origin, sc::yerr::Slot& e);
// Drops cached hook tiles of the layer's stack.
void dropHookCache(Yimg_Layer* layer);
// Whether an option of this code leaves the hook's corrected tiles valid:
// the recorded options 4, 30 and 4098 and the resampling of option 41, which
// reads through the tiles after the hook.  Every other option, and every
// write, drops them.
bool keepsHookTiles(int32_t code);
// Off, every option change drops the tiles again, as writes do (the tests
// compare outputs made both ways); on by default.
void setHookCacheKeptAcrossOptions(bool keep);

// GDAL data type of a pixel type; GDT_Unknown for none.
GDALDataType gdalType(int32_t pixelType);
// The GDAL type the layer's pixels are stored as.
GDALDataType storageType(const Yimg_Layer* layer);

// UTF-8 path of a file name.
std::string utf8(const std::u16string& s);
std::string utf8(const Ytxt_Text* s);

// Band metadata of our own domain.
constexpr const char* kDomain = "YMOS";

// A fresh layer record over a band (or a virtual layer).
Yimg_Layer* newLayer();
void freeLayer(Yimg_Layer* layer);

// Windows for reading a whole layer piece by piece: at most kWindowPixels
// pixels each, made of whole blocks (whole block rows when they fit), so
// that a pass over a layer holds a bounded buffer whatever size the file
// declares.  A pass walks rows of windows top to bottom, each left to right.
constexpr int64_t kWindowPixels = int64_t{1} << 20;
struct WindowShape {
  int32_t w = 0, h = 0;
  size_t pixels() const { return static_cast<size_t>(w) * static_cast<size_t>(h); }
};
WindowShape windowShape(const Yimg_Layer* layer);

// A layer whose natural block (what GDAL reads and caches at once) would
// take more than this is refused when opened.
constexpr int64_t kMaxBlockBytes = int64_t{256} << 20;

// The most entries a stored table size (descriptor rows, bins of a bin
// function) may declare: what a reader allocates by it stays within
// 128 MiB of doubles.  Larger values are neither written nor taken.
constexpr int32_t kMaxTableEntries = int32_t{1} << 24;

// The statistics of a layer by the statistics rule (see statistics.cpp).
bool computeStatistics(Yimg_Layer* layer, Ysta_Statistics& out, Ymet_MeterInfo* meter,
                       const char16_t* origin, sc::yerr::Slot& e);
bool storeStatistics(Yimg_Layer* layer, const Ysta_Statistics& s, const char16_t* origin,
                     sc::yerr::Slot& e);

// The AOI hooks installed by the AOI package.
const sc::yimg::AoiHooks& aoiHooks();

}  // namespace sc::rst

#endif
