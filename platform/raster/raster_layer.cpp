// Layers and layer stacks: names, shared datasets, open, create, close,
// stack structures and removing image files.
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_version.h>

#include "gdal_util.hpp"
#include "pixel_types.hpp"
#include "raster_internal.hpp"
#include "sc_owners.hpp"
#include "ymsc.h"
#include "ypmg.h"
#include "ytxt.hpp"

// A layer is one band of a GDAL dataset, named "file(:Layer_n)".  The
// layers of one file share one open dataset (sc::rst::Dataset), found in a
// registry by the file's real path and mode and held by weak pointers, so
// that the dataset closes with its last layer and every layer of a file sees
// what another wrote: a writable dataset also serves the file's readers.  A
// node name registered by another platform package (a mask layer, say)
// opens a virtual layer instead, which computes its pixels.
//
// Closing runs in three passes over the layers that may share datasets:
// finish each (the background of blocks never written, statistics), build
// the pyramid layers asked for, then free, flushing a writable dataset when
// its last layer goes, so that every failure is reported by the close.

namespace {

// Registered virtual layers, by node name.
std::map<std::u16string, sc::yimg::VirtualLayerOpener>& virtualOpeners() {
  static std::map<std::u16string, sc::yimg::VirtualLayerOpener> m;
  return m;
}

sc::yimg::VirtualLayerOpener virtualOpener(const std::u16string& node) {
  auto& m = virtualOpeners();
  auto it = m.find(node);
  return it == m.end() ? nullptr : it->second;
}

std::map<std::string, std::weak_ptr<sc::rst::Dataset>>& registry() {
  static std::map<std::string, std::weak_ptr<sc::rst::Dataset>> r;
  return r;
}

// The key of a file in the registry: its real path, so that two names of one
// file (relative, through a link) share one dataset.  GDAL's virtual files
// ("/vsi...") and names that do not exist yet are kept as given.
std::string canonical(const std::string& path) {
  if (path.rfind("/vsi", 0) == 0) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  std::free(real);
  return out;
}

// Read-only and writable datasets of one file are registered apart: a reader
// may share a writer's dataset, never the other way round.
std::string registryKey(const std::string& canon, bool update) {
  return (update ? "u:" : "r:") + canon;
}

// "Layer_n" -> n, else 0.
int layerNumber(const std::u16string& node) {
  static const std::u16string prefix = u"Layer_";
  if (node.size() <= prefix.size() || node.compare(0, prefix.size(), prefix) != 0) return 0;
  long n = 0;
  for (size_t i = prefix.size(); i < node.size(); ++i) {
    if (node[i] < u'0' || node[i] > u'9') return 0;
    n = n * 10 + (node[i] - u'0');
    if (n > INT_MAX) return 0;
  }
  return static_cast<int>(n);
}

// Our pixel type of a band.  Bytes are refined by the band's structure items:
// signed bytes (older GDAL has no Int8) and 1, 2 or 4-bit data stored in
// bytes.  Complex integers widen to a complex float (CInt16 to c64, CInt32 to
// c128); any other type without a match of its own reads as f64 (64-bit
// integers beyond 2^53 then lose their last digits).
int pixelTypeOfBand(GDALRasterBandH band, bool* signedByte) {
  *signedByte = false;
  switch (GDALGetRasterDataType(band)) {
    case GDT_Byte: {
      const char* nbits = GDALGetMetadataItem(band, "NBITS", "IMAGE_STRUCTURE");
      const char* ptype = GDALGetMetadataItem(band, "PIXELTYPE", "IMAGE_STRUCTURE");
      if (ptype && EQUAL(ptype, "SIGNEDBYTE")) {
        *signedByte = true;
        return YGDA_S8;
      }
      if (nbits) {
        const int b = std::atoi(nbits);
        if (b == 1) return YGDA_U1;
        if (b == 2) return YGDA_U2;
        if (b == 4) return YGDA_U4;
      }
      return YGDA_U8;
    }
#if GDAL_VERSION_NUM >= 3070000
    case GDT_Int8:
      return YGDA_S8;
#endif
    case GDT_UInt16:
      return YGDA_U16;
    case GDT_Int16:
      return YGDA_S16;
    case GDT_UInt32:
      return YGDA_U32;
    case GDT_Int32:
      return YGDA_S32;
    case GDT_Float32:
      return YGDA_F32;
    case GDT_CInt16:
    case GDT_CFloat32:
      return YGDA_C64;
    case GDT_CInt32:
    case GDT_CFloat64:
      return YGDA_C128;
    default:
      return YGDA_F64;
  }
}

// A layer record over band n (from 1) of an open dataset.
Yimg_Layer* layerOnBand(const std::shared_ptr<sc::rst::Dataset>& ds, int n,
                        const std::u16string& file) {
  Yimg_Layer* layer = sc::rst::newLayer();
  if (!layer) return nullptr;
  Yimg_LayerPrivate* p = layer->priv;
  p->ds = ds;
  p->band = GDALGetRasterBand(ds->handle, n);
  p->fileName = file;
  p->nodeName = u"Layer_" + sc::ytxt::fromUtf8(std::to_string(n));
  layer->width = GDALGetRasterXSize(ds->handle);
  layer->height = GDALGetRasterYSize(ds->handle);
  layer->pixelType = pixelTypeOfBand(p->band, &p->signedByte);
  int bw = 0, bh = 0;
  GDALGetBlockSize(p->band, &bw, &bh);
  p->gdalBlockW = bw > 0 ? bw : layer->width;
  p->gdalBlockH = bh > 0 ? bh : 1;
  layer->blockWidth = p->gdalBlockW;
  layer->blockHeight = p->gdalBlockH;
  // The block hook corrects source tiles; a file tiled in blocks of 32 to
  // 1024 pixels gives its own tiles, a striped file (or one block wide) the
  // default 256 x 256.
  if (bw >= 32 && bh >= 32 && bw <= 1024 && bh <= 1024 && bw < layer->width) {
    p->tileW = bw;
    p->tileH = bh;
  }
  const char* lt = GDALGetMetadataItem(p->band, "LAYER_TYPE", sc::rst::kDomain);
  if (lt)
    layer->layerType = EQUAL(lt, "thematic") ? YIMG_LAYER_THEMATIC : YIMG_LAYER_ATHEMATIC;
  else
    layer->layerType =
        GDALGetRasterColorTable(p->band) ? YIMG_LAYER_THEMATIC : YIMG_LAYER_ATHEMATIC;
  int has = 0;
  const double nodata = GDALGetRasterNoDataValue(p->band, &has);
  if (has) p->rasterNull = nodata;
  layer->bandNumber = n;
  layer->writable = ds->update ? 1 : 0;
  layer->name = sc::ytxt::heapCopy(file + u"(:" + p->nodeName + u")");
  if (!layer->name) {
    sc::rst::freeLayer(layer);
    return nullptr;
  }
  sc::rst::refreshRecord(layer);
  return layer;
}

const char16_t* const kOpen = u"yimg_LayerOpen";

// Whether the natural block of band n is within the bound: GDAL reads and
// caches a block whole, so a file declaring a strip or tile of gigabytes
// would cost that much for any read of it, even of one pixel.  The pixels
// of every band share a block when they are interleaved.
bool blockFits(GDALDatasetH ds, int n, const std::u16string& file, const char16_t* origin,
               sc::yerr::Slot& e) {
  GDALRasterBandH band = GDALGetRasterBand(ds, n);
  int bw = 0, bh = 0;
  GDALGetBlockSize(band, &bw, &bh);
  const char* interleave = GDALGetMetadataItem(ds, "INTERLEAVE", "IMAGE_STRUCTURE");
  const int bands = interleave && EQUAL(interleave, "PIXEL") ? GDALGetRasterCount(ds) : 1;
  // In doubles: the product of what a file declares may pass 2^63.
  const double bytes = static_cast<double>(std::max(bw, 1)) * std::max(bh, 1) *
                       GDALGetDataTypeSizeBytes(GDALGetRasterDataType(band)) * bands;
  if (bytes <= static_cast<double>(sc::rst::kMaxBlockBytes)) return true;
  e.fail(origin, __LINE__, nullptr,
         u"%s is refused: its blocks of %d x %d pixels take %.0f MiB each, more than %lld MiB",
         file.c_str(), bw, bh, bytes / 1048576.0,
         static_cast<long long>(sc::rst::kMaxBlockBytes >> 20));
  return false;
}

// Opens "file", "file(:Layer_n)" or "file(:node)" for reading.  A node
// registered as a virtual layer is opened by its opener and reads as a u8
// thematic layer; any other node must be "Layer_n", band n of the file
// (a bare file name is band 1).  The band's storage block is checked before
// the layer exists, so that no read of a hostile file can cost more than the
// bound.
Yimg_Layer* openLayer(const Ytxt_Text* name, const char16_t* origin, sc::yerr::Slot& e) {
  if (!name || !*name) return e.fail(origin, __LINE__, nullptr, u"no layer name"), nullptr;
  std::u16string file, node;
  sc::yimg::splitLayerName(sc::ytxt::view(name), file, node);
  if (file.empty())
    return e.fail(origin, __LINE__, nullptr, u"no file in the layer name \"%s\"", name), nullptr;
  if (!node.empty()) {
    if (sc::yimg::VirtualLayerOpener open = virtualOpener(node)) {
      std::u16string fileZ = file;
      Yerr_ErrorReport* cause = nullptr;
      std::unique_ptr<sc::yimg::VirtualLayer> v = open(fileZ.c_str(), yint_GetInit(), &cause);
      if (!v) return e.fail(origin, __LINE__, cause, u"Unable to open layer %s", name), nullptr;
      Yimg_Layer* layer = sc::rst::newLayer();
      if (!layer) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
      Yimg_LayerPrivate* p = layer->priv;
      layer->width = v->width();
      layer->height = v->height();
      layer->pixelType = YGDA_U8;
      layer->blockWidth = std::max(1, v->blockWidth());
      layer->blockHeight = std::max(1, v->blockHeight());
      layer->layerType = YIMG_LAYER_THEMATIC;
      p->gdalBlockW = layer->blockWidth;
      p->gdalBlockH = layer->blockHeight;
      p->fileName = file;
      p->nodeName = node;
      p->virt = std::move(v);
      layer->name = sc::ytxt::heapCopy(file + u"(:" + node + u")");
      if (!layer->name) {
        sc::rst::freeLayer(layer);
        return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
      }
      sc::rst::refreshRecord(layer);
      return layer;
    }
  }
  int band = 1;
  if (!node.empty()) {
    band = layerNumber(node);
    if (band < 1) return e.fail(origin, __LINE__, nullptr, u"\"%s\" names no layer", name), nullptr;
  }
  sc::rst::ensureGdal();
  std::string why;
  std::shared_ptr<sc::rst::Dataset> ds = sc::rst::openDataset(sc::rst::utf8(file), false, why);
  if (!ds) {
    Yerr_ErrorReport* cause = why.empty()
                                  ? nullptr
                                  : yerr_CreateErrorReport(u"GDALOpen", __LINE__, YERR_CLASS_ERROR,
                                                           nullptr, u"%hs", why.c_str(), nullptr);
    return e.fail(origin, __LINE__, cause, u"Unable to open %s", file.c_str()), nullptr;
  }
  if (band > GDALGetRasterCount(ds->handle))
    return e.fail(origin, __LINE__, nullptr, u"%s has %d layers, not %d", file.c_str(),
                  GDALGetRasterCount(ds->handle), band),
           nullptr;
  if (!blockFits(ds->handle, band, file, origin, e)) return nullptr;
  Yimg_Layer* layer = layerOnBand(ds, band, file);
  if (!layer) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  return layer;
}

// Finishes a layer before its dataset may close: the background of blocks
// never written, then statistics.
bool finishLayer(Yimg_Layer* layer, const char16_t* origin, sc::yerr::Slot& e) {
  Yimg_LayerPrivate* p = layer->priv;
  bool ok = true;
  if (p->lazyBackground && p->ds && p->ds->update) {
    if (!sc::rst::initialiseBlocks(layer, 0, 0, layer->width, layer->height, false, origin, e))
      ok = false;
    p->lazyBackground = false;
  }
  if (p->computeStats && ok) {
    // No valid pixel means no statistics, and nothing is wrong then.
    Ysta_Statistics s{};
    if (!sc::rst::computeStatistics(layer, s, p->meter, origin, e) ||
        (s.count > 0 && !sc::rst::storeStatistics(layer, s, origin, e)))
      ok = false;
    p->computeStats = false;
  }
  return ok;
}

int CPL_STDCALL overviewProgress(double done, const char*, void* meter) {
  ymet_MeterInfoPrint(static_cast<Ymet_MeterInfo*>(meter), done * 100.0, nullptr);
  return ymet_MeterCancelQuery(static_cast<Ymet_MeterInfo*>(meter), nullptr) ? FALSE : TRUE;
}

// Pyramid levels halve the size until the larger side is under 32 pixels;
// thematic layers are reduced by nearest neighbour, so that no class value
// is averaged into one that does not exist.
bool buildPyramids(sc::rst::Dataset& ds, bool thematic, const char16_t* origin, sc::yerr::Slot& e) {
  const int w = GDALGetRasterXSize(ds.handle), h = GDALGetRasterYSize(ds.handle);
  std::vector<int> levels;
  for (int f = 2; std::max(w, h) / f >= 32; f *= 2) levels.push_back(f);
  ds.pyramids = false;
  if (levels.empty()) return true;
  sc::gdalu::ErrorScope scope;
  sc::gdalu::SingleThreaded oneThread;
  GDALFlushCache(ds.handle);
  const CPLErr r = GDALBuildOverviews(ds.handle, thematic ? "NEAREST" : "AVERAGE",
                                      static_cast<int>(levels.size()), levels.data(), 0, nullptr,
                                      ds.meter ? overviewProgress : nullptr, ds.meter);
  if (r != CE_None)
    return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                  u"cannot build the pyramid layers of %hs", ds.path.c_str()),
           false;
  return true;
}

// Closes layers that may share datasets: finishes each, builds pyramids of
// writable datasets asked for them, then frees.
bool closeLayers(std::span<Yimg_Layer* const> layers, const char16_t* origin, sc::yerr::Slot& e) {
  // Finishing may fail, also for want of memory; the layers are freed anyway.
  bool ok = sc::yerr::guard(origin, e, false, [&] {
    bool finished = true;
    for (Yimg_Layer* l : layers)
      if (l && !finishLayer(l, origin, e)) finished = false;
    for (Yimg_Layer* l : layers) {
      if (!l || !l->priv->ds) continue;
      sc::rst::Dataset& ds = *l->priv->ds;
      if (ds.pyramids && ds.update && finished &&
          !buildPyramids(ds, l->layerType == YIMG_LAYER_THEMATIC, origin, e))
        finished = false;
      ds.pyramids = false;
    }
    return finished;
  });
  for (Yimg_Layer* l : layers) {
    if (!l) continue;
    std::shared_ptr<sc::rst::Dataset> ds = l->priv->ds;
    sc::rst::freeLayer(l);
    if (ds && ds.use_count() == 1 && ds->update) {
      sc::gdalu::ErrorScope scope;
      sc::gdalu::SingleThreaded oneThread;
      GDALFlushCache(ds->handle);
      if (scope.failed() && ok) {
        e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
               u"cannot write %hs", ds->path.c_str());
        ok = false;
      }
    }
  }
  return ok;
}

Yimg_LayerStack* newStack(int32_t count) {
  auto* s = static_cast<Yimg_LayerStack*>(ymsc_HeapCalloc(1, sizeof(Yimg_LayerStack)));
  if (!s) return nullptr;
  s->priv = new (std::nothrow) Yimg_StackPrivate();
  if (count > 0)
    s->layers =
        static_cast<Yimg_Layer**>(ymsc_HeapCalloc(static_cast<size_t>(count), sizeof(Yimg_Layer*)));
  if (!s->priv || (count > 0 && !s->layers)) {
    delete s->priv;
    ymsc_HeapFree(s->layers);
    ymsc_HeapFree(s);
    return nullptr;
  }
  s->count = count;
  return s;
}

void freeStackRecord(Yimg_LayerStack* s) {
  if (!s) return;
  delete s->priv;
  ymsc_HeapFree(s->layers);
  ymsc_HeapFree(s);
}

// Gives the layers of a stack one hook cache.
void shareCache(Yimg_LayerStack* s) {
  auto cache = std::make_shared<sc::rst::HookCache>();
  for (int32_t i = 0; i < s->count; ++i) {
    cache->members.push_back(s->layers[i]);
    if (s->layers[i]) {
      s->layers[i]->priv->cache = cache;
      s->layers[i]->priv->owner = s;
    }
  }
  s->priv->cache = cache;
}

// Closes a stack that could not be made whole; its report is not wanted.
Yimg_LayerStack* dropStack(Yimg_LayerStack* s) {
  sc::yerr::Owned drop;
  yimg_LayerStackClose(s, &drop);
  return nullptr;
}

// The "tiff" preferences and option 37 as GDAL creation options.
CPLStringList creationOptions(int32_t pixelType, const Ytxt_Text* userOptions) {
  CPLStringList o;
  o.SetNameValue("BIGTIFF", "IF_SAFER");
  if (ypmg_GetBooleanPreference(u"tiff", u"create_tiled_images", 0, nullptr)) {
    auto side = [](double v) {
      int s = static_cast<int>(v);
      s = std::max(16, std::min(4096, (s + 15) / 16 * 16));
      return std::to_string(s);
    };
    o.SetNameValue("TILED", "YES");
    o.SetNameValue("BLOCKXSIZE",
                   side(ypmg_GetNumberPreference(u"tiff", u"tile_width", 64.0, nullptr)).c_str());
    o.SetNameValue("BLOCKYSIZE",
                   side(ypmg_GetNumberPreference(u"tiff", u"tile_height", 64.0, nullptr)).c_str());
  }
  if (Ytxt_Text* tfw = ypmg_GetEnumPreference(u"tiff", u"tfw_access", u"Ignore", nullptr)) {
    if (sc::ytxt::equalsIgnoreCase(tfw, u"Write")) o.SetNameValue("TFW", "YES");
    ymsc_HeapFree(tfw);
  }
  switch (pixelType) {
    case YGDA_U1:
      o.SetNameValue("NBITS", "1");
      break;
    case YGDA_U2:
      o.SetNameValue("NBITS", "2");
      break;
    case YGDA_U4:
      o.SetNameValue("NBITS", "4");
      break;
    case YGDA_S8:
      o.SetNameValue("PIXELTYPE", "SIGNEDBYTE");
      break;
    default:
      break;
  }
  if (userOptions && *userOptions) {
    const std::string text = sc::ytxt::toUtf8(userOptions);
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(',', start);
      if (end == std::string::npos) end = text.size();
      std::string item = text.substr(start, end - start);
      const size_t eq = item.find('=');
      if (eq != std::string::npos && eq > 0) {
        auto trim = [](std::string s) {
          const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
          return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        o.SetNameValue(trim(item.substr(0, eq)).c_str(), trim(item.substr(eq + 1)).c_str());
      }
      start = end + 1;
    }
  }
  const char* compress = o.FetchNameValue("COMPRESS");
  if (compress && EQUAL(compress, "JPEG") && !o.FetchNameValue("JPEG_QUALITY")) {
    const double q = ypmg_GetNumberPreference(u"tiff", u"compression_quality_jpeg", 75.0, nullptr);
    o.SetNameValue("JPEG_QUALITY",
                   std::to_string(std::max(1, std::min(100, static_cast<int>(q)))).c_str());
  }
  return o;
}

// The files GDAL and other programs keep beside an image (statistics and
// metadata, overviews, masks, world files); removing an image removes them
// too, so that a new image of the same name does not inherit stale ones.
void removeCompanions(const std::string& path) {
  for (const char* ext : {".aux.xml", ".ovr", ".rrd", ".msk"}) std::remove((path + ext).c_str());
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? path.substr(0, dot)
                               : path;
  for (const char* ext : {".tfw", ".wld", ".tifw"}) std::remove((base + ext).c_str());
}

}  // namespace

namespace sc::rst {

void ensureGdal() {
  sc::gdalu::ensureRegistered();
  static std::once_flag once;
  std::call_once(once, [] {
    if (!CPLGetConfigOption("GDAL_CACHEMAX", nullptr)) GDALSetCacheMax64(kBlockCacheBytes);
  });
}

Dataset::~Dataset() {
  if (handle) {
    sc::gdalu::ErrorScope scope;
    sc::gdalu::SingleThreaded oneThread;
    GDALClose(handle);
  }
  auto& r = registry();
  auto it = r.find(registryKey(key, update));
  if (it != r.end() && it->second.expired()) r.erase(it);
}

std::shared_ptr<Dataset> findOpen(const std::string& path) {
  const std::string canon = canonical(path);
  auto& r = registry();
  for (bool update : {true, false}) {
    auto it = r.find(registryKey(canon, update));
    if (it != r.end())
      if (auto ds = it->second.lock()) return ds;
  }
  return nullptr;
}

std::shared_ptr<Dataset> openDataset(const std::string& path, bool update, std::string& why) {
  const std::string canon = canonical(path);
  auto& r = registry();
  // A writable dataset of the file serves readers too, so that they see what
  // was written.
  for (bool u : {true, false}) {
    if (!u && update) break;
    auto it = r.find(registryKey(canon, u));
    if (it != r.end())
      if (auto ds = it->second.lock()) return ds;
  }
  // GDAL would wait at a FIFO for a writer, or read a device without end:
  // only regular files and folders (some formats are folders) go to it.  A
  // name the system does not know (a GDAL virtual file) is GDAL's to resolve.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    why = "not a regular file";
    return nullptr;
  }
  sc::rst::ensureGdal();
  sc::gdalu::ErrorScope scope;
  sc::gdalu::SingleThreaded oneThread;
  const unsigned flags = GDAL_OF_RASTER | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY);
  GDALDatasetH h = GDALOpenEx(path.c_str(), flags, nullptr, nullptr, nullptr);
  if (!h) {
    why = scope.message().empty() ? "not a readable image" : scope.message();
    return nullptr;
  }
  if (GDALGetRasterCount(h) < 1) {
    GDALClose(h);
    why = "the file holds no raster layer";
    return nullptr;
  }
  auto ds = std::make_shared<Dataset>();
  ds->handle = h;
  ds->path = path;
  ds->key = canon;
  ds->update = update;
  r[registryKey(canon, update)] = ds;
  return ds;
}

std::shared_ptr<Dataset> adoptCreated(GDALDatasetH handle, const std::string& path) {
  auto ds = std::make_shared<Dataset>();
  ds->handle = handle;
  ds->path = path;
  ds->key = canonical(path);
  ds->update = true;
  ds->created = true;
  registry()[registryKey(ds->key, true)] = ds;
  return ds;
}

std::string utf8(const std::u16string& s) { return sc::ytxt::toUtf8(s); }
std::string utf8(const Ytxt_Text* s) { return sc::ytxt::toUtf8(s); }

Yimg_Layer* newLayer() {
  auto* layer = static_cast<Yimg_Layer*>(ymsc_HeapCalloc(1, sizeof(Yimg_Layer)));
  if (!layer) return nullptr;
  layer->priv = new (std::nothrow) Yimg_LayerPrivate();
  if (!layer->priv) {
    ymsc_HeapFree(layer);
    return nullptr;
  }
  layer->priv->cache = std::make_shared<HookCache>();
  layer->priv->cache->members.push_back(layer);
  layer->backgroundValue = layer->priv->fill;
  layer->layerType = YIMG_LAYER_ATHEMATIC;
  return layer;
}

void freeLayer(Yimg_Layer* layer) {
  if (!layer) return;
  Yimg_LayerPrivate* p = layer->priv;
  if (p) {
    if (layer->aoi && aoiHooks().free) aoiHooks().free(layer->aoi);
    yxfr_XFormFree(&p->resample.xform, nullptr);
    if (p->cache) {
      for (Yimg_Layer*& m : p->cache->members)
        if (m == layer) m = nullptr;
      p->cache->clear();
    }
    delete p;
  }
  ymsc_HeapFree(layer->name);
  ymsc_HeapFree(layer);
}

GDALDataType gdalType(int32_t pixelType) {
  switch (pixelType) {
    case YGDA_U1:
    case YGDA_U2:
    case YGDA_U4:
    case YGDA_U8:
    case YGDA_S8:
      return GDT_Byte;
    case YGDA_U16:
      return GDT_UInt16;
    case YGDA_S16:
      return GDT_Int16;
    case YGDA_U32:
      return GDT_UInt32;
    case YGDA_S32:
      return GDT_Int32;
    case YGDA_F32:
      return GDT_Float32;
    case YGDA_F64:
      return GDT_Float64;
    case YGDA_C64:
      return GDT_CFloat32;
    case YGDA_C128:
      return GDT_CFloat64;
    default:
      return GDT_Unknown;
  }
}

GDALDataType storageType(const Yimg_Layer* layer) { return gdalType(layer->pixelType); }

}  // namespace sc::rst

namespace sc::yimg {

bool registerVirtualLayer(std::u16string_view nodeName, VirtualLayerOpener opener) {
  virtualOpeners()[std::u16string(nodeName)] = opener;
  return true;
}

bool splitLayerName(std::u16string_view name, std::u16string& file, std::u16string& node) {
  file.assign(name);
  node.clear();
  if (name.empty() || name.back() != u')') return false;
  const size_t at = name.rfind(u"(:");
  if (at == std::u16string_view::npos) return false;
  std::u16string_view inner = name.substr(at + 2, name.size() - at - 3);
  if (inner.find(u')') != std::u16string_view::npos) return false;
  file.assign(name.substr(0, at));
  node.assign(inner);
  return true;
}

}  // namespace sc::yimg

extern "C" {

// ---- Names ----

Ystr_StringList* yimg_LayerGetNames(const Ytxt_Text* fileName, Yint_InitData*,
                                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerGetNames";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Ystr_StringList* {
    if (!fileName || !*fileName) return e.fail(origin, __LINE__, nullptr, u"no file name"), nullptr;
    std::u16string file, node;
    sc::yimg::splitLayerName(sc::ytxt::view(fileName), file, node);
    if (!node.empty() && virtualOpener(node)) {
      // The layer of a virtual node: check that it opens.
      Yimg_Layer* layer = openLayer(fileName, origin, e);
      if (!layer) return nullptr;
      sc::rst::freeLayer(layer);
      Ystr_StringList* list = ystr_StringListCreate(0);
      if (!list || ystr_StringListAppend(list, fileName) != 0) {
        ystr_StringListDelete(list);
        return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
      }
      return list;
    }
    if (!node.empty() && node.rfind(u"Layer_", 0) != 0)
      return e.fail(origin, __LINE__, nullptr, u"\"%s\" names no layer", fileName), nullptr;
    sc::rst::ensureGdal();
    std::string why;
    std::shared_ptr<sc::rst::Dataset> ds = sc::rst::openDataset(sc::rst::utf8(file), false, why);
    if (!ds) {
      Yerr_ErrorReport* cause = yerr_CreateErrorReport(u"GDALOpen", __LINE__, YERR_CLASS_ERROR,
                                                       nullptr, u"%hs", why.c_str(), nullptr);
      return e.fail(origin, __LINE__, cause, u"Unable to open %s", file.c_str()), nullptr;
    }
    const int n = GDALGetRasterCount(ds->handle);
    sc::own::Names list(ystr_StringListCreate(0));
    for (int i = 1; list && i <= n; ++i) {
      const std::u16string name = file + u"(:Layer_" + sc::ytxt::fromUtf8(std::to_string(i)) + u")";
      if (ystr_StringListAppend(list.get(), name.c_str()) != 0) list.reset();
    }
    if (!list) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    return list.release();
  });
}

Ystr_StringList* yimg_LayerNameStackCreate(int32_t n) {
  if (n < 0) return nullptr;
  Ystr_StringList* list = ystr_StringListCreate(n);
  for (int32_t i = 0; list && i < n; ++i)
    if (ystr_StringListSet(list, i, u"") != 0) {
      ystr_StringListDelete(list);
      return nullptr;
    }
  return list;
}

Yimg_LayerNameParts* yimg_LayerNameParse(const Ytxt_Text* name, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerNameParse";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yimg_LayerNameParts* {
    if (!name || !*name) return e.fail(origin, __LINE__, nullptr, u"no layer name"), nullptr;
    std::u16string file, node;
    const bool hasNode = sc::yimg::splitLayerName(sc::ytxt::view(name), file, node);
    auto* parts =
        static_cast<Yimg_LayerNameParts*>(ymsc_HeapCalloc(1, sizeof(Yimg_LayerNameParts)));
    if (!parts) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    parts->fileName = sc::ytxt::heapCopy(file);
    if (hasNode) parts->layerPart = sc::ytxt::heapCopy(node);
    if (!parts->fileName || (hasNode && !parts->layerPart)) {
      yimg_LayerNamePartsFree(parts);
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    }
    return parts;
  });
}

void yimg_LayerNamePartsFree(Yimg_LayerNameParts* parts) {
  if (!parts) return;
  ymsc_HeapFree(parts->fileName);
  ymsc_HeapFree(parts->layerPart);
  ymsc_HeapFree(parts);
}

Ytxt_Text* yimg_LayerNameCreate(const Ytxt_Text* fileName, const Ytxt_Text* layerPart,
                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerNameCreate";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Ytxt_Text* {
    if (!fileName || !*fileName) return e.fail(origin, __LINE__, nullptr, u"no file name"), nullptr;
    std::u16string name(fileName);
    if (layerPart && *layerPart) name += u"(:" + std::u16string(layerPart) + u")";
    Ytxt_Text* out = sc::ytxt::heapCopy(name);
    if (!out) e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return out;
  });
}

// ---- Layers and stacks ----

Yimg_Layer* yimg_LayerOpen(const Ytxt_Text* layerName, Yint_InitData*, Yerr_ErrorReport** err,
                           ...) {
  sc::yerr::Slot e(err);
  std::vector<sc::rst::Option> opts;
  va_list args;
  va_start(args, err);
  const bool parsed = sc::rst::parseOptions(args, opts, kOpen, e);
  va_end(args);
  if (!parsed) return nullptr;
  Yimg_Layer* layer = nullptr;
  if (!sc::yerr::guard(kOpen, e, false,
                       [&] { return (layer = openLayer(layerName, kOpen, e)) != nullptr; }))
    return nullptr;
  if (!sc::yerr::guard(kOpen, e, false,
                       [&] { return sc::rst::applyOptions(layer, opts, kOpen, e); })) {
    sc::rst::freeLayer(layer);
    return nullptr;
  }
  return layer;
}

int32_t yimg_LayerClose(Yimg_Layer* layer, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!layer) return 0;
  if (Yimg_LayerStack* s = layer->priv->owner) {
    for (int32_t i = 0; i < s->count; ++i)
      if (s->layers[i] == layer) s->layers[i] = nullptr;
  }
  return sc::yerr::guard(u"yimg_LayerClose", e, false,
                         [&] {
                           return closeLayers({&layer, 1}, u"yimg_LayerClose", e);
                         })
             ? 0
             : -1;
}

Yimg_LayerStack* yimg_LayerStackOpen(const Ystr_StringList* names, Yint_InitData*,
                                     Yerr_ErrorReport** err, ...) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerStackOpen";
  std::vector<sc::rst::Option> opts;
  va_list args;
  va_start(args, err);
  const bool parsed = sc::rst::parseOptions(args, opts, origin, e);
  va_end(args);
  if (!parsed) return nullptr;
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yimg_LayerStack* {
    if (!names || names->count < 1)
      return e.fail(origin, __LINE__, nullptr, u"no layer names"), nullptr;
    Yimg_LayerStack* s = newStack(names->count);
    if (!s) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    for (int32_t i = 0; i < names->count; ++i) {
      if (!sc::yerr::guard(origin, e, false, [&] {
            return (s->layers[i] = openLayer(names->strings[i], origin, e)) != nullptr;
          }))
        return dropStack(s);
    }
    if (!sc::yerr::guard(origin, e, false, [&] {
          shareCache(s);
          return sc::rst::applyToStack(s, opts, origin, e);
        }))
      return dropStack(s);
    return s;
  });
}

Yimg_LayerStack* yimg_LayerStackCreate(const Ystr_StringList* names, int32_t layerType,
                                       int32_t pixelType, int32_t columns, int32_t rows,
                                       Yint_InitData*, Yerr_ErrorReport** err, ...) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerStackCreate";
  std::vector<sc::rst::Option> opts;
  va_list args;
  va_start(args, err);
  const bool parsed = sc::rst::parseOptions(args, opts, origin, e);
  va_end(args);
  if (!parsed) return nullptr;
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yimg_LayerStack* {
    if (!names || names->count < 1)
      return e.fail(origin, __LINE__, nullptr, u"no layer names"), nullptr;
    if (columns < 1 || rows < 1)
      return e.fail(origin, __LINE__, nullptr, u"cannot create a layer of %d x %d pixels", columns,
                    rows),
             nullptr;
    if (!sc::pxm::validType(pixelType))
      return e.fail(origin, __LINE__, nullptr, u"unknown pixel type %d", pixelType), nullptr;
    // Every layer of a stack is a band of one new file: the names must all
    // name that file.
    std::u16string file;
    for (int32_t i = 0; i < names->count; ++i) {
      if (!names->strings[i] || !*names->strings[i])
        return e.fail(origin, __LINE__, nullptr, u"layer name %d is empty", i + 1), nullptr;
      std::u16string f, node;
      sc::yimg::splitLayerName(sc::ytxt::view(names->strings[i]), f, node);
      if (i == 0)
        file = f;
      else if (f != file)
        return e.fail(origin, __LINE__, nullptr, u"the layers %s and %s lie in different files",
                      names->strings[0], names->strings[i]),
               nullptr;
    }
    // Creation options taken now; the others apply to the new layers.
    std::optional<double> background;
    bool readsAsBackground = false;
    const Ytxt_Text* userOptions = nullptr;
    std::vector<sc::rst::Option> later;
    for (const sc::rst::Option& o : opts) {
      if (o.code == YIMG_OPT_EDGE_VALUE || o.code == YIMG_OPT_BACKGROUND) {
        std::vector<double> v = sc::rst::valueList(static_cast<const Ygda_BaseData*>(o.p[0]));
        background = v.empty() ? 0.0 : v[0];
        readsAsBackground = o.code == YIMG_OPT_BACKGROUND;
      } else if (o.code == YIMG_OPT_CREATE_OPTIONS) {
        userOptions = static_cast<const Ytxt_Text*>(o.p[0]);
      } else {
        later.push_back(o);
      }
    }
    sc::rst::ensureGdal();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    if (!driver)
      return e.fail(origin, __LINE__, nullptr, u"the GeoTIFF writer is missing"), nullptr;
    // A file open in this process cannot be created over: its layers would
    // go on reading the old dataset.  Companion files of an earlier image of
    // the name go first.
    const std::string path = sc::rst::utf8(file);
    if (sc::rst::findOpen(path))
      return e.fail(origin, __LINE__, nullptr, u"%s is open and cannot be created again",
                    file.c_str()),
             nullptr;
    removeCompanions(path);
    CPLStringList co = creationOptions(pixelType, userOptions);
    sc::gdalu::ErrorScope scope;
    sc::gdalu::SingleThreaded oneThread;
    GDALDatasetH h = GDALCreate(driver, path.c_str(), columns, rows, names->count,
                                sc::rst::gdalType(pixelType), co.List());
    if (!h)
      return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                    u"Unable to create %s", file.c_str()),
             nullptr;
    std::shared_ptr<sc::rst::Dataset> ds = sc::rst::adoptCreated(h, path);
    Yimg_LayerStack* s = newStack(names->count);
    if (!s) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    const double bg = background.value_or(0.0);
    // The layers made so far hold the dataset open: when one cannot be made
    // (also when making it throws) they are freed with the record.
    const bool made = sc::yerr::guard(origin, e, false, [&] {
      for (int32_t i = 0; i < names->count; ++i) {
        Yimg_Layer* layer = layerOnBand(ds, i + 1, file);
        if (!layer) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
        s->layers[i] = layer;
        Yimg_LayerPrivate* p = layer->priv;
        layer->pixelType = pixelType;  // u1..u4 and s8 as asked, whatever GDAL reports
        p->signedByte = pixelType == YGDA_S8;
        layer->layerType =
            layerType == YIMG_LAYER_THEMATIC ? YIMG_LAYER_THEMATIC : YIMG_LAYER_ATHEMATIC;
        GDALSetMetadataItem(p->band, "LAYER_TYPE",
                            layer->layerType == YIMG_LAYER_THEMATIC ? "thematic" : "athematic",
                            sc::rst::kDomain);
        if (background) {
          p->createdBackground = bg;
          // A background of 0 is what new blocks read as anyway; any other is
          // written into each block when it is first touched (initialiseBlocks),
          // not into the whole file now.
          if (readsAsBackground && bg != 0.0) {
            p->lazyBackground = true;
            p->blocksX = (columns + p->gdalBlockW - 1) / p->gdalBlockW;
            p->blocksY = (rows + p->gdalBlockH - 1) / p->gdalBlockH;
            p->initialised.assign(static_cast<size_t>(p->blocksX) * static_cast<size_t>(p->blocksY),
                                  0);
          }
        }
        sc::rst::refreshRecord(layer);
      }
      shareCache(s);
      return true;
    });
    if (!made) {
      for (int32_t j = 0; j < s->count; ++j) sc::rst::freeLayer(s->layers[j]);
      freeStackRecord(s);
      return nullptr;
    }
    if (!sc::yerr::guard(origin, e, false,
                         [&] { return sc::rst::applyToStack(s, later, origin, e); }))
      return dropStack(s);
    return s;
  });
}

int32_t yimg_LayerStackClose(Yimg_LayerStack* stack, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!stack) return 0;
  bool ok = true;
  if (!stack->priv || !stack->priv->structure) {
    ok = sc::yerr::guard(u"yimg_LayerStackClose", e, false, [&] {
      return closeLayers({stack->layers, static_cast<size_t>(stack->count)},
                         u"yimg_LayerStackClose", e);
    });
  }
  freeStackRecord(stack);
  return ok ? 0 : -1;
}

Yimg_LayerStack* yimg_LayerStackStructureCreate(int32_t count, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (count < 0)
    return e.fail(u"yimg_LayerStackStructureCreate", __LINE__, nullptr, u"negative count %d",
                  count),
           nullptr;
  Yimg_LayerStack* s = newStack(count);
  if (!s)
    return e.fail(u"yimg_LayerStackStructureCreate", __LINE__, nullptr, sc::yerr::kOutOfMemory),
           nullptr;
  s->priv->structure = true;
  return s;
}

void yimg_LayerStackStructureDelete(Yimg_LayerStack* stack) { freeStackRecord(stack); }

int32_t yimg_FileDestroy(const Ytxt_Text* fileName, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_FileDestroy";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!fileName || !*fileName) return e.fail(origin, __LINE__, nullptr, u"no file name"), -1;
    std::u16string file, node;
    sc::yimg::splitLayerName(sc::ytxt::view(fileName), file, node);
    const std::string path = sc::rst::utf8(file);
    removeCompanions(path);
    if (std::remove(path.c_str()) != 0)
      return e.fail(origin, __LINE__, nullptr, u"Unable to remove %s: %hs", file.c_str(),
                    std::strerror(errno)),
             -1;
    return 0;
  });
}

}  // extern "C"
