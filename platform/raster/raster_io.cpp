// Window reads and writes of layers and stacks: edges and fills, pixel-type
// conversion, the background of never-written blocks, and the source tiles
// that the block hook corrects.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gdal_priv.h>

#include "gdal_util.hpp"
#include "pixel_types.hpp"
#include "raster_internal.hpp"
#include "ymsc.h"
#include "ytxt.hpp"

// A window read (readWindow) fills the rectangle in parts: the positions
// outside the layer take the fill rule (the fill argument, else option 6,
// else the first null value, else the created background, else 0), the part
// inside is read in the layer's own type and converted by our converters,
// or, with option 41, resampled through the transform (resample.cpp).  A
// layer with a block hook reads its pixels through the hook's corrected
// tiles instead.
//
// The block hook is called with one source tile of every band of the stack
// that shares it, so each corrected tile is kept for all those bands in a
// cache of the stack (least recently used out first, 64 MiB in all): the
// other bands' reads of that tile then cost no second call.

namespace {

constexpr size_t kHookCacheBytes = 64u << 20;

// The sub-byte types, stored a byte per pixel in memory; they always go
// through our converters, which saturate to their range, so a layer of them
// never receives a value it cannot hold.
bool narrowType(int t) { return t == YGDA_U1 || t == YGDA_U2 || t == YGDA_U4; }

char* at(Yimg_PixelRect* rect, int32_t x, int32_t y) {
  return static_cast<char*>(rect->data) + static_cast<std::ptrdiff_t>(y) * rect->rowStride +
         static_cast<std::ptrdiff_t>(x) * rect->elementStride;
}
const char* at(const Yimg_PixelRect* rect, int32_t x, int32_t y) {
  return static_cast<const char*>(rect->data) + static_cast<std::ptrdiff_t>(y) * rect->rowStride +
         static_cast<std::ptrdiff_t>(x) * rect->elementStride;
}

// A caller's rectangle must hold the whole window before anything is read or
// written into it: the window is then addressed without further checks.  The
// element stride matters only when a row has more than one element.
bool checkRect(const Yimg_PixelRect* rect, int32_t w, int32_t h, const char16_t* origin,
               sc::yerr::Slot& e) {
  if (!rect) return e.fail(origin, __LINE__, nullptr, u"no pixel rectangle"), false;
  if (w < 0 || h < 0)
    return e.fail(origin, __LINE__, nullptr, u"a window of %d x %d pixels", w, h), false;
  if (!sc::pxm::validType(rect->pixelType))
    return e.fail(origin, __LINE__, nullptr, u"unknown pixel type %d", rect->pixelType), false;
  if (rect->columns < w || rect->rows < h)
    return e.fail(origin, __LINE__, nullptr, u"the rectangle of %d x %d pixels cannot hold %d x %d",
                  rect->columns, rect->rows, w, h),
           false;
  if (w > 0 && h > 0 && !rect->data)
    return e.fail(origin, __LINE__, nullptr, u"the rectangle has no pixels"), false;
  if (rect->elementStride < sc::pxm::typeSize(rect->pixelType) && w > 1)
    return e.fail(origin, __LINE__, nullptr, u"the rectangle's element stride is too small"), false;
  return true;
}

bool gdalIO(Yimg_Layer* layer, GDALRWFlag flag, int32_t c, int32_t r, int32_t w, int32_t h,
            void* buf, GDALDataType type, std::ptrdiff_t pixelSpace, std::ptrdiff_t lineSpace,
            const char16_t* origin, sc::yerr::Slot& e) {
  // One thread at a time in GDAL's raster I/O (its datasets and block cache
  // are not safe to share); the scope turns GDAL's error message into the
  // cause of our report.
  sc::gdalu::ErrorScope scope;
  sc::gdalu::SingleThreaded oneThread;
  const CPLErr res = GDALRasterIOEx(layer->priv->band, flag, c, r, w, h, buf, w, h, type,
                                    pixelSpace, lineSpace, nullptr);
  if (res != CE_None)
    return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                  flag == GF_Read ? u"cannot read %s" : u"cannot write %s", layer->name),
           false;
  return true;
}

// Reads from GDAL's block cache in place.  A window of a GeoTIFF band
// stored in the layer's own type is read from GDAL's cached blocks directly:
// each block the window meets is locked once and its rows are copied, or
// converted, straight into the destination, where RasterIO would copy them
// row by row through its own buffer (and a converted read through one more
// of ours).  The bytes are the same: RasterIO of a GeoTIFF band at full
// resolution copies them out of the same blocks.  Other formats (whose
// window reads may be computed rather than copied, as a VRT's are), bands
// stored in another type and virtual layers go through RasterIO.
bool readsInPlace(const Yimg_Layer* layer) {
  const Yimg_LayerPrivate* p = layer->priv;
  if (p->virt || !p->band || !p->ds || !p->ds->handle) return false;
  GDALDriverH driver = GDALGetDatasetDriver(p->ds->handle);
  return driver && EQUAL(GDALGetDriverShortName(driver), "GTiff") &&
         GDALGetRasterDataType(p->band) == sc::rst::storageType(layer);
}

// Calls row(pixels, y, x, n) for the rows r, r + step, ... of the window
// (inside the layer) in each block it meets: pixels are the n stored pixels
// from window column x of window row y, in the block.  Blocks are visited
// block row by block row, each locked once for all its rows.
template <typename F>
bool forCachedRows(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, int32_t step,
                   F&& row, const char16_t* origin, sc::yerr::Slot& e) {
  sc::gdalu::ErrorScope scope;
  sc::gdalu::SingleThreaded oneThread;
  GDALRasterBand* band = GDALRasterBand::FromHandle(layer->priv->band);
  int bw = 0, bh = 0;
  band->GetBlockSize(&bw, &bh);
  if (bw < 1 || bh < 1)
    return e.fail(origin, __LINE__, nullptr, u"cannot read %s: no block size", layer->name), false;
  const std::ptrdiff_t size = GDALGetDataTypeSizeBytes(band->GetRasterDataType());
  // In 64 bits: the end of the last block may pass INT32_MAX.
  const int64_t c1 = int64_t{c} + w, r1 = int64_t{r} + h;
  for (int64_t by = r / bh; by * bh < r1; ++by) {
    const int64_t top = std::max<int64_t>(r, by * bh), end = std::min(r1, (by + 1) * bh);
    const int64_t first = r + (top - r + step - 1) / step * step;
    if (first >= end) continue;
    for (int64_t bx = c / bw; bx * bw < c1; ++bx) {
      const int64_t x0 = std::max<int64_t>(c, bx * bw), x1 = std::min(c1, (bx + 1) * bw);
      GDALRasterBlock* block = band->GetLockedBlockRef(static_cast<int>(bx), static_cast<int>(by));
      const char* data = block ? static_cast<const char*>(block->GetDataRef()) : nullptr;
      if (!data) {
        if (block) block->DropLock();
        return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                      u"cannot read %s", layer->name),
               false;
      }
      for (int64_t y = first; y < end; y += step)
        row(data + ((y - by * bh) * bw + (x0 - bx * bw)) * size, static_cast<int32_t>(y - r),
            static_cast<int32_t>(x0 - c), static_cast<int32_t>(x1 - x0));
      block->DropLock();
    }
  }
  return true;
}

// n stored pixels of size bytes into elements stride bytes apart, unchanged.
void copyPixels(const char* src, char* dst, std::ptrdiff_t size, std::ptrdiff_t stride, int32_t n) {
  if (stride == size) {
    std::memcpy(dst, src, static_cast<size_t>(n) * static_cast<size_t>(size));
    return;
  }
  for (int32_t i = 0; i < n; ++i) std::memcpy(dst + i * stride, src + i * size, size);
}

// The window (inside the layer) in the layer's own pixel type into buf.
bool readNative(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, void* buf,
                std::ptrdiff_t pixelSpace, std::ptrdiff_t lineSpace, const char16_t* origin,
                sc::yerr::Slot& e) {
  Yimg_LayerPrivate* p = layer->priv;
  // Virtual layers (u8 grids computed on demand) read packed rows; a caller's
  // wider element stride goes through a packed scratch window.
  if (p->virt) {
    bool ok;
    if (pixelSpace == 1) {
      ok = p->virt->read(c, r, w, h, static_cast<uint8_t*>(buf), lineSpace, e.ptr());
    } else {
      std::vector<uint8_t> tmp(static_cast<size_t>(w) * static_cast<size_t>(h));
      ok = p->virt->read(c, r, w, h, tmp.data(), w, e.ptr());
      for (int32_t y = 0; ok && y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          static_cast<uint8_t*>(buf)[y * lineSpace + x * pixelSpace] =
              tmp[static_cast<size_t>(y) * w + x];
    }
    if (!ok) e.fail(origin, __LINE__, e.take(), u"cannot read %s", layer->name);
    return ok;
  }
  if (!sc::rst::initialiseBlocks(layer, c, r, w, h, false, origin, e)) return false;
  if (readsInPlace(layer)) {
    const std::ptrdiff_t size = sc::pxm::typeSize(layer->pixelType);
    char* out = static_cast<char*>(buf);
    return forCachedRows(
        layer, c, r, w, h, 1,
        [&](const char* px, int32_t y, int32_t x, int32_t n) {
          copyPixels(px, out + y * lineSpace + x * pixelSpace, size, pixelSpace, n);
        },
        origin, e);
  }
  return gdalIO(layer, GF_Read, c, r, w, h, buf, sc::rst::gdalType(layer->pixelType), pixelSpace,
                lineSpace, origin, e);
}

// The window (inside the layer) read in the layer's own type and converted
// by our converters (faster than GDAL's) into dst: elements of type `type`,
// elementStride and rowStride bytes apart.
bool readConverted(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, void* dst,
                   int type, std::ptrdiff_t elementStride, std::ptrdiff_t rowStride,
                   const char16_t* origin, sc::yerr::Slot& e) {
  const int lt = layer->pixelType, size = sc::pxm::typeSize(lt);
  if (readsInPlace(layer)) {
    // Converted straight out of the cached blocks.
    if (!sc::rst::initialiseBlocks(layer, c, r, w, h, false, origin, e)) return false;
    char* out = static_cast<char*>(dst);
    return forCachedRows(
        layer, c, r, w, h, 1,
        [&](const char* px, int32_t y, int32_t x, int32_t n) {
          sc::pxm::convertStrided(px, lt, size, out + y * rowStride + x * elementStride, type,
                                  elementStride, n);
        },
        origin, e);
  }
  const std::ptrdiff_t line = static_cast<std::ptrdiff_t>(w) * size;
  auto tmp = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(line) *
                                                             static_cast<size_t>(h));
  if (!readNative(layer, c, r, w, h, tmp.get(), size, line, origin, e)) return false;
  for (int32_t y = 0; y < h; ++y)
    sc::pxm::convertStrided(tmp.get() + y * line, lt, size, static_cast<char*>(dst) + y * rowStride,
                            type, elementStride, w);
  return true;
}

// The window (inside the layer) converted into rect at (dx, dy).
bool readInto(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, Yimg_PixelRect* rect,
              int32_t dx, int32_t dy, const char16_t* origin, sc::yerr::Slot& e) {
  if (layer->pixelType == rect->pixelType)
    return readNative(layer, c, r, w, h, at(rect, dx, dy), rect->elementStride, rect->rowStride,
                      origin, e);
  return readConverted(layer, c, r, w, h, at(rect, dx, dy), rect->pixelType, rect->elementStride,
                       rect->rowStride, origin, e);
}

void copyF64Into(const double* src, std::ptrdiff_t srcStride, int32_t w, int32_t h,
                 Yimg_PixelRect* rect, int32_t dx, int32_t dy) {
  for (int32_t y = 0; y < h; ++y)
    sc::pxm::convertStrided(src + y * srcStride, YGDA_F64, sizeof(double), at(rect, dx, dy + y),
                            rect->pixelType, rect->elementStride, w);
}

// The corrected tile (tx, ty) of member `index` of the cache, reading and
// correcting it (with every other member that has the hook) when missing.
const sc::rst::TileBand* hookTile(Yimg_Layer* layer, int32_t tx, int32_t ty, const char16_t* origin,
                                  sc::yerr::Slot& e) {
  Yimg_LayerPrivate* p = layer->priv;
  sc::rst::HookCache& cache = *p->cache;
  size_t index = 0;
  while (index < cache.members.size() && cache.members[index] != layer) ++index;
  if (index == cache.members.size()) return nullptr;
  // One key per tile: the row in the high 32 bits, the column in the low.
  const int64_t key = (static_cast<int64_t>(ty) << 32) | static_cast<uint32_t>(tx);
  auto it = cache.tiles.find(key);
  if (it != cache.tiles.end() && !it->second.bands[index].empty()) {
    cache.order.splice(cache.order.begin(), cache.order, it->second.lru);
    return &it->second.bands[index];
  }
  const int32_t x0 = tx * p->tileW, y0 = ty * p->tileH;
  const int32_t tw = std::min(p->tileW, layer->width - x0),
                th = std::min(p->tileH, layer->height - y0);
  // The hook sees the tile of every member it corrects together: members
  // with the same hook, size and tiling, whose tile is not cached yet.  Other
  // members get a null slot and are corrected on their own reads.
  std::vector<sc::rst::TileBand> fresh(cache.members.size());
  std::vector<Yimg_PixelRect> rects(cache.members.size());
  std::vector<Yimg_PixelRect*> slots(cache.members.size(), nullptr);
  for (size_t i = 0; i < cache.members.size(); ++i) {
    Yimg_Layer* m = cache.members[i];
    const bool present = it != cache.tiles.end() && !it->second.bands[i].empty();
    if (!m || present || m->priv->hook.fn != p->hook.fn || m->width != layer->width ||
        m->height != layer->height || m->priv->tileW != p->tileW || m->priv->tileH != p->tileH)
      continue;
    fresh[i].resize(static_cast<size_t>(tw) * static_cast<size_t>(th));
    if (!sc::rst::readRawF64(m, x0, y0, tw, th, fresh[i].data(), tw, origin, e)) return nullptr;
    rects[i] = Yimg_PixelRect{tw,
                              th,
                              YGDA_F64,
                              fresh[i].data(),
                              static_cast<int32_t>(tw * sizeof(double)),
                              static_cast<int32_t>(sizeof(double))};
    slots[i] = &rects[i];
  }
  Yimg_PixelRectStack stack{static_cast<int32_t>(slots.size()), slots.data()};
  Yerr_ErrorReport* hookErr = nullptr;
  p->hook.fn(p->hook.client, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), tw, th, &stack,
             nullptr, &hookErr);
  if (hookErr)
    return e.fail(origin, __LINE__, hookErr, u"the block hook failed on %s", layer->name), nullptr;
  if (it == cache.tiles.end()) {
    cache.order.push_front(key);
    it = cache.tiles.emplace(key, sc::rst::HookCache::Tile{}).first;
    it->second.bands.resize(cache.members.size());
    it->second.lru = cache.order.begin();
  } else {
    cache.order.splice(cache.order.begin(), cache.order, it->second.lru);
  }
  for (size_t i = 0; i < fresh.size(); ++i)
    if (!fresh[i].empty()) {
      cache.bytes += fresh[i].size() * sizeof(double);
      it->second.bands[i] = std::move(fresh[i]);
    }
  const sc::rst::TileBand* result = &it->second.bands[index];
  // Evict the least recent tiles, never the one just made.
  while (cache.bytes > kHookCacheBytes && cache.order.size() > 1) {
    const int64_t old = cache.order.back();
    cache.order.pop_back();
    auto o = cache.tiles.find(old);
    for (const auto& b : o->second.bands) cache.bytes -= b.size() * sizeof(double);
    cache.tiles.erase(o);
  }
  return result;
}

// A corrected tile of the hook with where it lies: its first column and row
// in the layer and its width (edge tiles are narrower).  Null, with a report,
// when the tile cannot be made.
struct PlacedTile {
  const sc::rst::TileBand* tile;
  int32_t x0, y0, width;
};
PlacedTile placedHookTile(Yimg_Layer* layer, int32_t tx, int32_t ty, const char16_t* origin,
                          sc::yerr::Slot& e) {
  Yimg_LayerPrivate* p = layer->priv;
  const sc::rst::TileBand* tile = hookTile(layer, tx, ty, origin, e);
  if (!tile && !e.failed())
    e.fail(origin, __LINE__, nullptr, u"no source block of %s", layer->name);
  const int32_t x0 = tx * p->tileW;
  return {tile, x0, ty * p->tileH, std::min(p->tileW, layer->width - x0)};
}

}  // namespace

namespace sc::rst {

void fillRect(Yimg_PixelRect* rect, int32_t x0, int32_t y0, int32_t w, int32_t h, double v) {
  if (w <= 0 || h <= 0) return;
  unsigned char value[16] = {};
  sc::pxm::writeFromDouble(v, value, rect->pixelType);
  const int size = sc::pxm::typeSize(rect->pixelType);
  const std::ptrdiff_t es = rect->elementStride;
  auto fillRow = [&](char* row) {
    for (int32_t x = 0; x < w; ++x) std::memcpy(row + x * es, value, size);
  };
  char* first = at(rect, x0, y0);
  fillRow(first);
  // Rows of packed elements that do not overlap copy the first one whole.
  const size_t span = static_cast<size_t>(w) * static_cast<size_t>(size);
  const std::ptrdiff_t rs = rect->rowStride;
  const bool packed = es == size && static_cast<size_t>(rs < 0 ? -rs : rs) >= span;
  for (int32_t y = 1; y < h; ++y) {
    char* row = at(rect, x0, y0 + y);
    if (packed)
      std::memcpy(row, first, span);
    else
      fillRow(row);
  }
}

bool readRawF64(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, double* out,
                std::ptrdiff_t rowStride, const char16_t* origin, sc::yerr::Slot& e) {
  if (w <= 0 || h <= 0) return true;
  const std::ptrdiff_t line = rowStride * static_cast<std::ptrdiff_t>(sizeof(double));
  if (layer->pixelType == YGDA_F64)
    return readNative(layer, c, r, w, h, out, sizeof(double), line, origin, e);
  return readConverted(layer, c, r, w, h, out, YGDA_F64, sizeof(double), line, origin, e);
}

bool readSourceF64(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, double* out,
                   std::ptrdiff_t rowStride, const char16_t* origin, sc::yerr::Slot& e) {
  Yimg_LayerPrivate* p = layer->priv;
  if (!p->hook.fn) return readRawF64(layer, c, r, w, h, out, rowStride, origin, e);
  if (w <= 0 || h <= 0) return true;
  // The window is assembled from every corrected tile it overlaps, each tile
  // copied only where it meets the window.
  const int32_t tx0 = c / p->tileW, tx1 = (c + w - 1) / p->tileW;
  const int32_t ty0 = r / p->tileH, ty1 = (r + h - 1) / p->tileH;
  for (int32_t ty = ty0; ty <= ty1; ++ty) {
    for (int32_t tx = tx0; tx <= tx1; ++tx) {
      const auto [tile, x0, y0, tw] = placedHookTile(layer, tx, ty, origin, e);
      if (!tile) return false;
      const int32_t ax = std::max(c, x0), bx = std::min(c + w, x0 + tw);
      const int32_t ay = std::max(r, y0),
                    by = std::min(r + h, y0 + std::min(p->tileH, layer->height - y0));
      for (int32_t y = ay; y < by; ++y)
        std::memcpy(out + (y - r) * rowStride + (ax - c),
                    tile->data() + static_cast<size_t>(y - y0) * tw + (ax - x0),
                    static_cast<size_t>(bx - ax) * sizeof(double));
    }
  }
  return true;
}

bool viewSourceF64(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h,
                   const double** view, std::ptrdiff_t* rowStride, const char16_t* origin,
                   sc::yerr::Slot& e) {
  *view = nullptr;
  Yimg_LayerPrivate* p = layer->priv;
  if (!p->hook.fn || w <= 0 || h <= 0 || c < 0 || r < 0) return true;
  const int32_t tx = c / p->tileW, ty = r / p->tileH;
  if ((c + w - 1) / p->tileW != tx || (r + h - 1) / p->tileH != ty) return true;
  const auto [tile, x0, y0, tw] = placedHookTile(layer, tx, ty, origin, e);
  if (!tile) return false;
  *rowStride = tw;
  *view = tile->data() + static_cast<size_t>(r - y0) * static_cast<size_t>(tw) +
          static_cast<size_t>(c - x0);
  return true;
}

bool initialiseBlocks(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, bool forWrite,
                      const char16_t* origin, sc::yerr::Slot& e) {
  Yimg_LayerPrivate* p = layer->priv;
  if (!p->lazyBackground || w <= 0 || h <= 0) return true;
  // Blocks are written with the background the first time a read or a write
  // touches them, so a new layer costs no pass over the whole file, and a
  // block never written reads as the background rather than as whatever the
  // format leaves in it.  A write that covers a block whole needs no
  // background first.  A block is marked before its write and unmarked when
  // that fails, so a failed write is tried again next time.
  const int32_t bw = p->gdalBlockW, bh = p->gdalBlockH;
  const int32_t bx0 = c / bw, bx1 = (c + w - 1) / bw, by0 = r / bh, by1 = (r + h - 1) / bh;
  std::vector<unsigned char> block;
  const int size = sc::pxm::typeSize(layer->pixelType);
  for (int32_t by = by0; by <= by1; ++by) {
    for (int32_t bx = bx0; bx <= bx1; ++bx) {
      uint8_t& done = p->initialised[static_cast<size_t>(by) * p->blocksX + bx];
      if (done) continue;
      const int32_t x0 = bx * bw, y0 = by * bh;
      const int32_t cw = std::min(bw, layer->width - x0), ch = std::min(bh, layer->height - y0);
      if (forWrite && c <= x0 && r <= y0 && c + w >= x0 + cw && r + h >= y0 + ch) {
        done = 1;
        continue;
      }
      if (block.empty()) {
        block.resize(static_cast<size_t>(bw) * bh * size);
        Yimg_PixelRect whole{bw, bh, layer->pixelType, block.data(), bw * size, size};
        fillRect(&whole, 0, 0, bw, bh, p->createdBackground.value_or(0.0));
      }
      done = 1;
      if (!gdalIO(layer, GF_Write, x0, y0, cw, ch, block.data(), gdalType(layer->pixelType), size,
                  static_cast<std::ptrdiff_t>(cw) * size, origin, e)) {
        done = 0;
        return false;
      }
    }
  }
  return true;
}

}  // namespace sc::rst

namespace {

bool readWindow(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, const double* fill,
                Yimg_PixelRect* rect, const char16_t* origin, sc::yerr::Slot& e) {
  if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), false;
  if (!checkRect(rect, w, h, origin, e)) return false;
  if (w == 0 || h == 0) return true;
  if (layer->priv->resample.xform)
    return sc::rst::readResampled(layer, c, r, w, h, rect, fill, origin, e);
  // The window clipped to the layer (in 64 bits: c + w may pass INT32_MAX);
  // the four bands around the clipped part take the outside value, the part
  // itself is read.
  const double outside = fill ? *fill : sc::rst::outsideValue(layer);
  const int64_t cx0 = std::max<int64_t>(c, 0), cy0 = std::max<int64_t>(r, 0);
  const int64_t cx1 = std::min<int64_t>(static_cast<int64_t>(c) + w, layer->width);
  const int64_t cy1 = std::min<int64_t>(static_cast<int64_t>(r) + h, layer->height);
  if (cx0 >= cx1 || cy0 >= cy1) {
    sc::rst::fillRect(rect, 0, 0, w, h, outside);
    return true;
  }
  const int32_t ix = static_cast<int32_t>(cx0 - c), iy = static_cast<int32_t>(cy0 - r);
  const int32_t iw = static_cast<int32_t>(cx1 - cx0), ih = static_cast<int32_t>(cy1 - cy0);
  sc::rst::fillRect(rect, 0, 0, w, iy, outside);
  sc::rst::fillRect(rect, 0, iy + ih, w, h - iy - ih, outside);
  sc::rst::fillRect(rect, 0, iy, ix, ih, outside);
  sc::rst::fillRect(rect, ix + iw, iy, w - ix - iw, ih, outside);
  if (layer->priv->hook.fn) {
    std::vector<double> tmp(static_cast<size_t>(iw) * static_cast<size_t>(ih));
    if (!sc::rst::readSourceF64(layer, static_cast<int32_t>(cx0), static_cast<int32_t>(cy0), iw, ih,
                                tmp.data(), iw, origin, e))
      return false;
    copyF64Into(tmp.data(), iw, iw, ih, rect, ix, iy);
    return true;
  }
  return readInto(layer, static_cast<int32_t>(cx0), static_cast<int32_t>(cy0), iw, ih, rect, ix, iy,
                  origin, e);
}

bool writeWindow(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h,
                 const Yimg_PixelRect* rect, const char16_t* origin, sc::yerr::Slot& e) {
  if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), false;
  if (!checkRect(rect, w, h, origin, e)) return false;
  Yimg_LayerPrivate* p = layer->priv;
  if (p->virt || !p->ds || !p->ds->update)
    return e.fail(origin, __LINE__, nullptr, u"%s is not writable", layer->name), false;
  const int64_t cx0 = std::max<int64_t>(c, 0), cy0 = std::max<int64_t>(r, 0);
  const int64_t cx1 = std::min<int64_t>(static_cast<int64_t>(c) + w, layer->width);
  const int64_t cy1 = std::min<int64_t>(static_cast<int64_t>(r) + h, layer->height);
  // Only the part inside the layer is written; the rest of the rectangle is
  // ignored, not an error, so a caller can write edge windows of a fixed size.
  if (cx0 >= cx1 || cy0 >= cy1) return true;
  const int32_t ix = static_cast<int32_t>(cx0 - c), iy = static_cast<int32_t>(cy0 - r);
  const int32_t iw = static_cast<int32_t>(cx1 - cx0), ih = static_cast<int32_t>(cy1 - cy0);
  const int32_t X = static_cast<int32_t>(cx0), Y = static_cast<int32_t>(cy0);
  // Corrected tiles of the old pixels would go stale: the cache is dropped.
  if (!sc::rst::initialiseBlocks(layer, X, Y, iw, ih, true, origin, e)) return false;
  sc::rst::dropHookCache(layer);
  const int lt = layer->pixelType, rt = rect->pixelType;
  if (rt == lt && !narrowType(lt))
    return gdalIO(layer, GF_Write, X, Y, iw, ih, const_cast<char*>(at(rect, ix, iy)),
                  sc::rst::gdalType(rt), rect->elementStride, rect->rowStride, origin, e);
  const int size = sc::pxm::typeSize(lt);
  const std::ptrdiff_t line = static_cast<std::ptrdiff_t>(iw) * size;
  auto tmp = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(line) *
                                                             static_cast<size_t>(ih));
  for (int32_t y = 0; y < ih; ++y)
    sc::pxm::convertStrided(at(rect, ix, iy + y), rt, rect->elementStride, tmp.get() + y * line, lt,
                            size, iw);
  return gdalIO(layer, GF_Write, X, Y, iw, ih, tmp.get(), sc::rst::gdalType(lt), size, line, origin,
                e);
}

// A window written piece by piece (sc::yimg::writeRows), with the refusals
// of writeWindow.  In GDAL's cached blocks of a GeoTIFF band stored in the
// layer's own type (readsInPlace; not the sub-byte types, which saturate
// through our converters), each block the window meets is locked once, its
// pieces filled in place and the block marked dirty: GDAL writes it out
// when it leaves the cache or the file is flushed, as it does a block that
// RasterIO filled.  As RasterIO does, a block that the window covers in its
// full nominal size is taken without being read, and any other (an edge
// block among them) is read first, so that its pixels outside the window
// and the padding beyond the image are what RasterIO would leave.  Other
// layers get the window through a rectangle of their type.
bool writeFilled(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h,
                 const sc::yimg::RowFill& fill, const char16_t* origin, sc::yerr::Slot& e) {
  if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), false;
  if (w < 0 || h < 0)
    return e.fail(origin, __LINE__, nullptr, u"a window of %d x %d pixels", w, h), false;
  Yimg_LayerPrivate* p = layer->priv;
  if (p->virt || !p->ds || !p->ds->update)
    return e.fail(origin, __LINE__, nullptr, u"%s is not writable", layer->name), false;
  if (w == 0 || h == 0) return true;
  if (c < 0 || r < 0 || int64_t{c} + w > layer->width || int64_t{r} + h > layer->height)
    return e.fail(origin, __LINE__, nullptr, u"the window at (%d, %d) of %d x %d pixels leaves %s",
                  c, r, w, h, layer->name),
           false;
  const int lt = layer->pixelType;
  const int size = sc::pxm::typeSize(lt);
  if (narrowType(lt) || !readsInPlace(layer)) {
    if (int64_t{w} * size > INT32_MAX)
      return e.fail(origin, __LINE__, nullptr, u"a window of %d columns is too wide", w), false;
    std::vector<unsigned char> tmp(static_cast<size_t>(w) * static_cast<size_t>(h) *
                                   static_cast<size_t>(size));
    Yimg_PixelRect rect{w, h, lt, tmp.data(), w * size, size};
    for (int32_t y = 0; y < h; ++y) fill(reinterpret_cast<char*>(at(&rect, 0, y)), y, 0, w);
    return writeWindow(layer, c, r, w, h, &rect, origin, e);
  }
  if (!sc::rst::initialiseBlocks(layer, c, r, w, h, true, origin, e)) return false;
  sc::rst::dropHookCache(layer);
  sc::gdalu::ErrorScope scope;
  sc::gdalu::SingleThreaded oneThread;
  GDALRasterBand* band = GDALRasterBand::FromHandle(p->band);
  int bw = 0, bh = 0;
  band->GetBlockSize(&bw, &bh);
  if (bw < 1 || bh < 1)
    return e.fail(origin, __LINE__, nullptr, u"cannot write %s: no block size", layer->name), false;
  const int64_t c1 = int64_t{c} + w, r1 = int64_t{r} + h;
  for (int64_t by = r / bh; by * bh < r1; ++by) {
    const int64_t top = std::max<int64_t>(r, by * bh), end = std::min(r1, (by + 1) * bh);
    for (int64_t bx = c / bw; bx * bw < c1; ++bx) {
      const int64_t x0 = std::max<int64_t>(c, bx * bw), x1 = std::min(c1, (bx + 1) * bw);
      const bool whole = c <= bx * bw && c1 >= (bx + 1) * bw && r <= by * bh && r1 >= (by + 1) * bh;
      GDALRasterBlock* block =
          band->GetLockedBlockRef(static_cast<int>(bx), static_cast<int>(by), whole ? TRUE : FALSE);
      char* data = block ? static_cast<char*>(block->GetDataRef()) : nullptr;
      if (!data || scope.failed()) {
        if (block) block->DropLock();
        return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                      u"cannot write %s", layer->name),
               false;
      }
      for (int64_t y = top; y < end; ++y)
        fill(data + ((y - by * bh) * bw + (x0 - bx * bw)) * size, static_cast<int32_t>(y - r),
             static_cast<int32_t>(x0 - c), static_cast<int32_t>(x1 - x0));
      block->MarkDirty();
      block->DropLock();
    }
  }
  return true;
}

// The sampled rows of a window (sc::yimg::readRows).  Inside a layer that
// reads in place without a hook or resampling, only the sampled rows are
// copied out of the cached blocks; any other window is read whole, as
// yimg_LayerRead reads it, and its sampled rows copied.
bool readSampledRows(Yimg_Layer* layer, int32_t c, int32_t r, int32_t w, int32_t h, int32_t step,
                     Yimg_PixelRect* rect, const char16_t* origin, sc::yerr::Slot& e) {
  if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), false;
  if (step < 1) return e.fail(origin, __LINE__, nullptr, u"a row step of %d", step), false;
  if (h < 0) return e.fail(origin, __LINE__, nullptr, u"a window of %d x %d pixels", w, h), false;
  const int32_t kept = static_cast<int32_t>((int64_t{h} + step - 1) / step);
  if (!checkRect(rect, w, kept, origin, e)) return false;
  if (w == 0 || h == 0) return true;
  if (step == 1) return readWindow(layer, c, r, w, h, nullptr, rect, origin, e);
  Yimg_LayerPrivate* p = layer->priv;
  const bool inside =
      c >= 0 && r >= 0 && int64_t{c} + w <= layer->width && int64_t{r} + h <= layer->height;
  if (inside && !p->resample.xform && !p->hook.fn && readsInPlace(layer)) {
    if (!sc::rst::initialiseBlocks(layer, c, r, w, h, false, origin, e)) return false;
    const int lt = layer->pixelType, rt = rect->pixelType;
    const std::ptrdiff_t size = sc::pxm::typeSize(lt);
    return forCachedRows(
        layer, c, r, w, h, step,
        [&](const char* px, int32_t y, int32_t x, int32_t n) {
          char* out = at(rect, x, y / step);
          if (lt == rt)
            copyPixels(px, out, size, rect->elementStride, n);
          else
            sc::pxm::convertStrided(px, lt, size, out, rt, rect->elementStride, n);
        },
        origin, e);
  }
  const int size = sc::pxm::typeSize(rect->pixelType);
  if (int64_t{w} * size > INT32_MAX)
    return e.fail(origin, __LINE__, nullptr, u"a window of %d columns is too wide", w), false;
  std::vector<unsigned char> whole(static_cast<size_t>(w) * static_cast<size_t>(h) *
                                   static_cast<size_t>(size));
  Yimg_PixelRect all{w, h, rect->pixelType, whole.data(), w * size, size};
  if (!readWindow(layer, c, r, w, h, nullptr, &all, origin, e)) return false;
  for (int32_t k = 0; k < kept; ++k)
    copyPixels(static_cast<const char*>(at(&all, 0, k * step)), at(rect, 0, k), size,
               rect->elementStride, w);
  return true;
}

Yimg_PixelRect* newRect(int32_t columns, int32_t rows, int32_t pixelType, const char16_t* origin,
                        sc::yerr::Slot& e) {
  if (!sc::pxm::validType(pixelType))
    return e.fail(origin, __LINE__, nullptr, u"unknown pixel type %d", pixelType), nullptr;
  if (columns < 0 || rows < 0)
    return e.fail(origin, __LINE__, nullptr, u"a rectangle of %d x %d pixels", columns, rows),
           nullptr;
  // rowStride is an int32_t, so a row must fit in one.
  const int size = sc::pxm::typeSize(pixelType);
  if (static_cast<int64_t>(columns) * size > INT32_MAX)
    return e.fail(origin, __LINE__, nullptr, u"a rectangle of %d columns is too wide", columns),
           nullptr;
  auto* rect = static_cast<Yimg_PixelRect*>(ymsc_HeapCalloc(1, sizeof(Yimg_PixelRect)));
  if (!rect) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  rect->columns = columns;
  rect->rows = rows;
  rect->pixelType = pixelType;
  rect->elementStride = size;
  rect->rowStride = columns * size;
  if (columns > 0 && rows > 0) {
    rect->data = ymsc_HeapCalloc(static_cast<size_t>(columns) * static_cast<size_t>(rows),
                                 static_cast<size_t>(size));
    if (!rect->data) {
      ymsc_HeapFree(rect);
      return e.fail(origin, __LINE__, nullptr, u"out of memory for %d x %d pixels", columns, rows),
             nullptr;
    }
  }
  return rect;
}

}  // namespace

namespace sc::yimg {

bool readRows(Yimg_Layer* layer, int32_t column, int32_t row, int32_t columns, int32_t rows,
              int32_t step, Yimg_PixelRect* rect, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"sc::yimg::readRows";
  return sc::yerr::guard(origin, e, false, [&] {
    return readSampledRows(layer, column, row, columns, rows, step, rect, origin, e);
  });
}

bool writeRows(Yimg_Layer* layer, int32_t column, int32_t row, int32_t columns, int32_t rows,
               const RowFill& fill, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // A failed write reports as yimg_LayerWrite's does.
  const char16_t* origin = u"yimg_LayerWrite";
  return sc::yerr::guard(origin, e, false, [&] {
    return writeFilled(layer, column, row, columns, rows, fill, origin, e);
  });
}

bool readsStoredPixels(const Yimg_Layer* layer) {
  return layer && layer->priv && !layer->priv->hook.fn && !layer->priv->resample.xform &&
         sc::pxm::validType(layer->pixelType);
}

}  // namespace sc::yimg

extern "C" {

Yimg_PixelRect* yimg_PixelRectCreate(int32_t columns, int32_t rows, int32_t pixelType,
                                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return newRect(columns, rows, pixelType, u"yimg_PixelRectCreate", e);
}

void yimg_PixelRectDelete(Yimg_PixelRect* rect) {
  if (!rect) return;
  ymsc_HeapFree(rect->data);
  ymsc_HeapFree(rect);
}

Yimg_PixelRectStack* yimg_PixelRectStackCreate(int32_t count, int32_t columns, int32_t rows,
                                               int32_t pixelType, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_PixelRectStackCreate";
  if (count < 0) return e.fail(origin, __LINE__, nullptr, u"negative count %d", count), nullptr;
  auto* s = static_cast<Yimg_PixelRectStack*>(ymsc_HeapCalloc(1, sizeof(Yimg_PixelRectStack)));
  if (!s) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  if (count > 0) {
    s->rects = static_cast<Yimg_PixelRect**>(
        ymsc_HeapCalloc(static_cast<size_t>(count), sizeof(Yimg_PixelRect*)));
    if (!s->rects) {
      ymsc_HeapFree(s);
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    }
  }
  s->count = count;
  for (int32_t i = 0; i < count; ++i) {
    s->rects[i] = newRect(columns, rows, pixelType, origin, e);
    if (!s->rects[i]) {
      yimg_PixelRectStackDelete(s);
      return nullptr;
    }
  }
  return s;
}

void yimg_PixelRectStackDelete(Yimg_PixelRectStack* stack) {
  if (!stack) return;
  for (int32_t i = 0; i < stack->count; ++i) yimg_PixelRectDelete(stack->rects[i]);
  ymsc_HeapFree(stack->rects);
  ymsc_HeapFree(stack);
}

int32_t yimg_PixelRectStackCopy(const Yimg_PixelRectStack* source, Yimg_PixelRectStack* destination,
                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_PixelRectStackCopy";
  if (!source || !destination) return e.fail(origin, __LINE__, nullptr, u"no rectangle stack"), -1;
  // Rectangle by rectangle with conversion between their pixel types; a size
  // mismatch stops the copy (the rectangles before it are copied).
  const int32_t n = std::min(source->count, destination->count);
  for (int32_t i = 0; i < n; ++i) {
    const Yimg_PixelRect* s = source->rects[i];
    Yimg_PixelRect* d = destination->rects[i];
    if (!s || !d) continue;
    if (s->columns != d->columns || s->rows != d->rows)
      return e.fail(origin, __LINE__, nullptr, u"rectangle %d: %d x %d pixels into %d x %d", i,
                    s->columns, s->rows, d->columns, d->rows),
             -1;
    if (!sc::pxm::validType(s->pixelType) || !sc::pxm::validType(d->pixelType))
      return e.fail(origin, __LINE__, nullptr, u"rectangle %d has an unknown pixel type", i), -1;
    if (!s->data || !d->data) continue;
    for (int32_t y = 0; y < s->rows; ++y)
      sc::pxm::convertStrided(at(s, 0, y), s->pixelType, s->elementStride, at(d, 0, y),
                              d->pixelType, d->elementStride, s->columns);
  }
  return 0;
}

int32_t yimg_LayerRead(Yimg_Layer* layer, int32_t column, int32_t row, int32_t columns,
                       int32_t rows, Yimg_PixelRect* rect, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerRead";
  return sc::yerr::guard(origin, e, false,
                         [&] {
                           return readWindow(layer, column, row, columns, rows, nullptr, rect,
                                             origin, e);
                         })
             ? 0
             : -1;
}

int32_t yimg_LayerRasterPixelRectGet(Yimg_Layer* layer, int32_t column, int32_t row,
                                     int32_t columns, int32_t rows, const void* fill,
                                     Yimg_PixelRect* rect, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerRasterPixelRectGet";
  if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), -1;
  // The fill value is given in the layer's own pixel type.
  double f = 0.0;
  if (fill) f = sc::pxm::readAsDouble(fill, layer->pixelType);
  return sc::yerr::guard(origin, e, false,
                         [&] {
                           return readWindow(layer, column, row, columns, rows, fill ? &f : nullptr,
                                             rect, origin, e);
                         })
             ? 0
             : -1;
}

int32_t yimg_LayerWrite(Yimg_Layer* layer, int32_t column, int32_t row, int32_t columns,
                        int32_t rows, const Yimg_PixelRect* rect, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerWrite";
  return sc::yerr::guard(
             origin, e, false,
             [&] { return writeWindow(layer, column, row, columns, rows, rect, origin, e); })
             ? 0
             : -1;
}

int32_t yimg_LayerStackRead(Yimg_LayerStack* stack, int32_t column, int32_t row, int32_t columns,
                            int32_t rows, Yimg_PixelRectStack* rects, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerStackRead";
  if (!stack || !rects)
    return e.fail(origin, __LINE__, nullptr, u"no layer stack or rectangles"), -1;
  const int32_t n = std::min(stack->count, rects->count);
  for (int32_t i = 0; i < n; ++i) {
    if (!stack->layers[i] || !rects->rects[i]) continue;
    if (!sc::yerr::guard(origin, e, false, [&] {
          return readWindow(stack->layers[i], column, row, columns, rows, nullptr, rects->rects[i],
                            origin, e);
        }))
      return -1;
  }
  return 0;
}

int32_t yimg_LayerStackWrite(Yimg_LayerStack* stack, int32_t column, int32_t row, int32_t columns,
                             int32_t rows, const Yimg_PixelRectStack* rects,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerStackWrite";
  if (!stack || !rects)
    return e.fail(origin, __LINE__, nullptr, u"no layer stack or rectangles"), -1;
  const int32_t n = std::min(stack->count, rects->count);
  for (int32_t i = 0; i < n; ++i) {
    if (!stack->layers[i] || !rects->rects[i]) continue;
    if (!sc::yerr::guard(origin, e, false, [&] {
          return writeWindow(stack->layers[i], column, row, columns, rows, rects->rects[i], origin,
                             e);
        }))
      return -1;
  }
  return 0;
}

}  // extern "C"
