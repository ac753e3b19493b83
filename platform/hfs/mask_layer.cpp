// The mask layer of a raster-AOI file ("file(:BitMask)"): a read-only u8
// layer that rasterises the AOI named by the file in the grid of its first
// object's map information, and the option-27 hooks of the raster layers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "aoi_raster.hpp"
#include "yerr.hpp"
#include "yfio.hpp"
#include "yimg.hpp"
#include "ytxt.hpp"
#include "yxfr.hpp"

namespace {

// A raster-AOI file is one line: this header followed directly by the name
// of the AOI file.  64 KiB is far more than such a line needs; reading stops
// beyond it, so a wrong file named as a raster AOI costs nothing.  Grids are
// at most INT32_MAX pixels on a side, the range of the layer's sizes.
constexpr char16_t kHeader[] = u"VISTRA Rasterized AOI Access";
constexpr size_t kMaxRasterAoiFile = 1 << 16;
constexpr double kMaxGrid = 2147483647.0;

// The AOI file named by a raster-AOI file; false with a report.
bool readRasterAoiFile(const Ytxt_Text* name, std::u16string& aoiFile, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yimg_LayerOpen";
  std::string path = sc::ytxt::toUtf8(name);
  struct stat st;
  std::string why;
  int fd = sc::yfio::openRegular(path, 0, st, why);
  if (fd < 0) {
    e.fail(origin, __LINE__, nullptr, u"Cannot open the raster AOI %s: %hs", name, why.c_str());
    return false;
  }
  std::string bytes;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > kMaxRasterAoiFile) break;
  }
  close(fd);
  std::u16string text = sc::ytxt::fromUtf8(bytes);
  std::u16string_view header(kHeader);
  size_t lf = text.find(u'\n');
  if (n < 0 || bytes.size() > kMaxRasterAoiFile || text.compare(0, header.size(), header) != 0 ||
      lf == std::u16string::npos || lf <= header.size()) {
    e.fail(origin, __LINE__, nullptr, u"%s is not a raster AOI file", name);
    return false;
  }
  // A line ended by CR LF (a file written on another system) ends the same.
  aoiFile = text.substr(header.size(), lf - header.size());
  if (!aoiFile.empty() && aoiFile.back() == u'\r') aoiFile.pop_back();
  return true;
}

// The grid of a map information: pixel centres from the upper-left to the
// lower-right one.
bool gridSize(const Yprj_MapInfo* mi, int32_t& width, int32_t& height) {
  if (!mi || !(mi->pixelSize.width > 0) || !(mi->pixelSize.height > 0)) return false;
  double w = std::fabs(mi->lowerRightCenter.x - mi->upperLeftCenter.x) / mi->pixelSize.width;
  double h = std::fabs(mi->lowerRightCenter.y - mi->upperLeftCenter.y) / mi->pixelSize.height;
  if (!std::isfinite(w) || !std::isfinite(h) || w >= kMaxGrid - 1 || h >= kMaxGrid - 1)
    return false;
  width = static_cast<int32_t>(std::llround(w)) + 1;
  height = static_cast<int32_t>(std::llround(h)) + 1;
  return true;
}

sc::aoi::ToPixel gridMapping(const Yprj_MapInfo* mi) {
  Yprj_MapInfo grid = *mi;  // the numbers only; the texts are not used
  return [grid](double* x, double* y, size_t n, Yerr_ErrorReport**) {
    for (size_t i = 0; i < n; ++i) sc::aoi::mapToPixel(&grid, x[i], y[i], x[i], y[i]);
    return true;
  };
}

sc::aoi::ToPixel fileMapping() {
  return [](double*, double* y, size_t n, Yerr_ErrorReport**) {
    for (size_t i = 0; i < n; ++i) y[i] = -y[i];
    return true;
  };
}

class MaskLayer : public sc::yimg::VirtualLayer {
 public:
  MaskLayer(Yaoi_AreaOfInterest* a, int32_t w, int32_t h) : aoi_(a), width_(w), height_(h) {}
  ~MaskLayer() override { yaoi_AreaOfInterestDelete(aoi_); }
  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool read(int32_t column, int32_t row, int32_t columns, int32_t rows, uint8_t* out,
            std::ptrdiff_t rowStride, Yerr_ErrorReport**) override {
    raster_.fill(column, row, columns, rows, out, rowStride);
    return true;
  }
  Yprj_MapInfo* mapInfo() const override { return yprj_MapInfoCopy(first()->mapInfo, 0, nullptr); }
  Yprj_ProParameters* proParameters() const override {
    const Yprj_ProParameters* pp = first()->proParameters;
    return pp ? yprj_ProParametersCopy(pp, 0, nullptr) : nullptr;
  }
  sc::aoi::Raster& raster() { return raster_; }

 private:
  const Yant_AnnotationInfo* first() const { return aoi_->objects[0]->annotation; }
  Yaoi_AreaOfInterest* aoi_;
  int32_t width_, height_;
  sc::aoi::Raster raster_;
};

std::unique_ptr<sc::yimg::VirtualLayer> openMask(const Ytxt_Text* fileName, Yint_InitData* init,
                                                 Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yimg_LayerOpen";
  std::u16string aoiFile;
  if (!readRasterAoiFile(fileName, aoiFile, e)) return nullptr;
  Yerr_ErrorReport* cause = nullptr;
  Yhfs_File* f = yhfs_FileOpen(aoiFile.c_str(), u"rb", init, &cause);
  if (!f) {
    e.fail(origin, __LINE__, cause, u"Cannot open the AOI file of %s", fileName);
    return nullptr;
  }
  Yaoi_AreaOfInterest* a = yaoi_ReadAoiFromHfsFile(f, u":", nullptr, &cause);
  yhfs_FileClose(f, nullptr);
  if (!a) {
    e.fail(origin, __LINE__, cause, u"Cannot read the AOI of %s", fileName);
    return nullptr;
  }
  int32_t w = 0, h = 0;
  const Yant_AnnotationInfo* first =
      a->count > 0 && a->objects[0] ? a->objects[0]->annotation : nullptr;
  if (!first || !gridSize(first->mapInfo, w, h)) {
    yaoi_AreaOfInterestDelete(a);
    e.fail(origin, __LINE__, nullptr,
           u"The AOI of %s has no first object with a usable map information", fileName);
    return nullptr;
  }
  auto layer = std::make_unique<MaskLayer>(a, w, h);
  if (!layer->raster().prepare(a, gridMapping(first->mapInfo), &cause)) {
    e.fail(origin, __LINE__, cause, u"Cannot rasterise the AOI of %s", fileName);
    return nullptr;
  }
  return layer;
}

// ---- option 27 ----

void* copyAoi(const void* a, Yerr_ErrorReport** err) {
  return yaoi_AreaOfInterestCopy(static_cast<const Yaoi_AreaOfInterest*>(a), err);
}

void freeAoi(void* a) { yaoi_AreaOfInterestDelete(static_cast<Yaoi_AreaOfInterest*>(a)); }

// The AOI in the layer's pixels: file coordinates when its first object's
// map information is a unit one ("Unknown"), else map coordinates through
// the layer's georeference (or, without one, the AOI's own grid).
bool statisticsMask(const void* av, Yimg_Layer* layer, int32_t column, int32_t row, int32_t columns,
                    int32_t rows, uint8_t* mask, std::ptrdiff_t rowStride, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const auto* a = static_cast<const Yaoi_AreaOfInterest*>(av);
  const Yant_AnnotationInfo* first =
      a->count > 0 && a->objects[0] ? a->objects[0]->annotation : nullptr;
  const Yprj_MapInfo* mi = first ? first->mapInfo : nullptr;
  sc::aoi::ToPixel toPixel;
  Yxfr_XForm* t = nullptr;
  if (!mi || sc::ytxt::equalsIgnoreCase(sc::ytxt::view(mi->proName), u"Unknown")) {
    toPixel = fileMapping();
  } else {
    sc::yerr::Owned ignored;
    if (yimg_LayerMapInformationRead(layer, nullptr, nullptr, &t, &ignored) != 0 || !t) {
      toPixel = gridMapping(mi);
    } else {
      toPixel = [t](double* x, double* y, size_t n, Yerr_ErrorReport** err2) {
        return sc::yxfr::apply(t, x, y, n, err2);
      };
    }
  }
  sc::aoi::Raster raster;
  bool ok = raster.prepare(a, toPixel, e);
  yxfr_XFormFree(&t, nullptr);
  if (!ok) return false;
  raster.fill(column, row, columns, rows, mask, rowStride);
  return true;
}

[[maybe_unused]] const bool registered = [] {
  sc::yimg::setAoiHooks({&copyAoi, &freeAoi, &statisticsMask});
  return sc::yimg::registerVirtualLayer(u"BitMask", &openMask);
}();

}  // namespace
