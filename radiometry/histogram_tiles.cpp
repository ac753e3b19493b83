// The gatherers' tile loop and what they share around it: ignore values,
// the spectral-exclusion layer, area mask layers, the option-27 guard and
// the pixel box of a carried overlap polygon.
#include "histogram_tiles.hpp"

#include <cmath>
#include <limits>

#include "aoi_masks_internal.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymos_polyline.h"

namespace sc::mtc {

// Must succeed before run, and once per object: the buffers are appended to the vectors, while
// readTile matches them to layers by index.
bool TileLoop::prepare(const TileSource& source, const char16_t* origin, sc::yerr::Slot& e) {
  // The struct is copied but the layers, polygon and masks it points to are not, so the caller
  // keeps them alive until run has ended.
  src_ = source;
  // Pads a missing or short list with nulls, since readTile indexes it for every layer.
  src_.cbInfos.resize(src_.layers.size(), nullptr);
  // A tile side of 0 would keep the loops in run from ever advancing.
  if (src_.tile.width < 1 || src_.tile.height < 1) src_.tile = {1, 1};
  const int32_t w = src_.tile.width, h = src_.tile.height;
  Yerr_ErrorReport* cause = nullptr;
  auto make = [&](int32_t type) { return sc::own::Rect(yimg_PixelRectCreate(w, h, type, &cause)); };
  for (Yimg_Layer* layer : src_.layers) {
    pixels_.push_back(make(YGDA_F64));
    if (!pixels_.back()) return e.fail(origin, __LINE__, cause, u"Couldn't create buffers!"), false;
    // This points at the rectangle itself, not at the vector slot, so later growth of pixels_ does
    // not disturb it; pixels_ remains the owner.
    rawPixels_.push_back(pixels_.back().get());
    ignores_.push_back(ignoreValues(layer));
  }
  mask_ = make(YGDA_U8);
  // The area needs its own buffer only beside a polygon. Without one, its layer is read straight
  // into the mask.
  const bool needArea = src_.area && src_.polygon, needSpectral = src_.spectral != nullptr;
  if (needArea) area_ = make(YGDA_U8);
  if (needSpectral) spectral_ = make(YGDA_U8);
  if (!mask_ || (needArea && !area_) || (needSpectral && !spectral_))
    return e.fail(origin, __LINE__, cause, u"Couldn't create buffers!"), false;
  return true;
}

// The order of the steps matters because later ones only clear bytes of the mask. Any failure
// leaves the tile half done, and run then stops without counting it.
bool TileLoop::readTile(const Tile& t, const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  auto failed = [&](const char16_t* what) {
    e.fail(origin, __LINE__, cause, u"%s failed at column %d, row %d", what, t.column, t.row);
    return false;
  };
  Yimg_PixelRect* mask = t.mask;

  // 1. The first mask.
  if (src_.polygon) {
    // The buffer still holds the previous tile's mask, and the rasteriser is relied on only for
    // the pixels inside the polygon.
    yrga_MaskSetToFalse(mask);
    ymos_GetMaskFromFileCoordinateBlock(t.column, t.row, t.columns, t.rows, src_.polygon, mask, 1,
                                        0, &cause);
    if (cause) return failed(u"ymos_GetMaskFromFileCoordinateBlock");
  } else if (src_.area) {
    if (yimg_LayerRead(src_.area, t.column, t.row, t.columns, t.rows, mask, &cause) != 0)
      return failed(u"Reading the AOI mask");
  } else {
    yrga_MaskSetToTrue(mask);
  }
  auto subtractSpectral = [&] {
    if (yimg_LayerRead(src_.spectral, t.column, t.row, t.columns, t.rows, spectral_.get(),
                       &cause) != 0)
      return failed(u"Reading the spectral exclusion");
    ymos_MaskSubtract(mask, spectral_.get(), &cause);
    return cause ? failed(u"ymos_MaskSubtract") : true;
  };
  // A polygon tile skips this and subtracts the exclusion at the end instead, so it is applied
  // once in either case.
  if (!src_.polygon && src_.spectral && !subtractSpectral()) return false;

  // 2. The pixels of every layer, dodged and balanced, and their ignore
  // values out of the one mask.
  const Ymsc_IgnoredValuesToMaskFunction* ignoreTable =
      ymsc_AddressOf_yrga_FeatureIgnoredValuesToMask();
  for (size_t k = 0; k < src_.layers.size(); ++k) {
    Yimg_Layer* layer = src_.layers[k];
    Yimg_PixelRect* px = rawPixels_[k];
    // Failure can show as a nonzero result or as a report alone, so both are tested.
    if (ymos_GetPixelRectangleAndApplyDodging(layer, t.column, t.row, t.columns, t.rows,
                                              layer->backgroundValue, px, src_.dodging,
                                              &cause) != 0 ||
        cause)
      return failed(u"ymos_GetPixelRectangleAndApplyDodging");
    ymos_PixelRectApplyColorBalance(layer, static_cast<uint32_t>(t.column),
                                    static_cast<uint32_t>(t.row), static_cast<uint32_t>(t.columns),
                                    static_cast<uint32_t>(t.rows), layer->backgroundValue, px,
                                    src_.cbInfos[k], &cause);
    if (cause) return failed(u"ymos_PixelRectApplyColorBalance");
    // The table is chosen by the buffer's pixel type. The ignore values are compared with the
    // pixels after dodging and balancing, because both worked on this same buffer.
    if (ignores_[k]) ignoreTable[px->pixelType](ignores_[k].get(), mask, px);
  }

  // 3. With a polygon, only pixels inside the area and outside the spectral
  // exclusion stay.
  if (src_.polygon && src_.area) {
    if (yimg_LayerRead(src_.area, t.column, t.row, t.columns, t.rows, area_.get(), &cause) != 0)
      return failed(u"Reading the AOI mask");
    // Inverting and then subtracting amounts to an AND: a pixel inside the area is clear after the
    // inversion and keeps its mask byte, one outside is set and loses it.
    ymos_MaskInvert(area_.get(), &cause);
    if (!cause) ymos_MaskSubtract(mask, area_.get(), &cause);
    if (cause) return failed(u"Masking the area");
  }
  if (src_.polygon && src_.spectral && !subtractSpectral()) return false;
  return true;
}

sc::own::Data ignoreValues(const Yimg_Layer* layer) {
  if (!layer || layer->nullValues.count < 1 || !layer->nullValues.values) return nullptr;
  sc::own::Data d(
      ygda_BaseDataCreate(layer->nullValues.count, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr));
  // Null already means that the layer has no ignore values, so running out of memory has to be
  // thrown to be told apart.
  if (!d) throw std::bad_alloc();
  for (int32_t i = 0; i < layer->nullValues.count; ++i)
    at(d.get(), i) = layer->nullValues.values[i];
  return d;
}

sc::own::Layer openSpectralLayer(const Ytxt_Text* file, const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Names names(yimg_LayerGetNames(file, yint_GetInit(), &cause));
  if (!names || names->count < 1)
    return e.fail(origin, __LINE__, cause,
                  u"Couldn't get layernames of the spectralexcludeareafile!"),
           nullptr;
  // Only the first name is opened; further layers of the file are not used.
  sc::own::Layer layer(yimg_LayerOpen(names->strings[0], yint_GetInit(), &cause, 0));
  if (!layer) e.fail(origin, __LINE__, cause, u"yimg_LayerOpen failed!");
  return layer;
}

// The loader writes the file names into the members, so the destructor cleans up after a failed
// load as well. Load once per object, as a second call would overwrite the handles of the first.
bool AreaMask::load(const Yaoi_AreaOfInterest* aoi, Yimg_Layer* target, Yerr_ErrorReport** err) {
  layer_ = target ? ymos_LoadAoiLayer(target, aoi, &aoiFile_, &rasterFile_, nullptr, err)
                  : ymos_LoadFileAoiLayer(aoi, &aoiFile_, &rasterFile_, err);
  return layer_ != nullptr;
}

Option27Guard::Option27Guard(Yimg_Layer* layer) : layer_(layer) {
  // A copy is kept because the layer may replace its own AOI while the guard lives. With none
  // held, saved_ stays null and the destructor sets the option to null.
  if (const auto* held = static_cast<const Yaoi_AreaOfInterest*>(yimg_LayerAoiGet(layer)))
    saved_.reset(yaoi_AreaOfInterestCopy(held, nullptr));
}

// stackInPolygon declares its guard before the mask and the loop, so the option is restored only
// after these are gone.
Option27Guard::~Option27Guard() {
  if (!layer_) return;
  sc::yerr::Owned dropped;
  yimg_LayerChangeOptions(layer_, &dropped, YIMG_OPT_AOI, static_cast<void*>(saved_.get()), 0);
}

Box polygonBox(const Yfga_CoordBlock* block, int32_t columns, int32_t rows) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // The bounds start inverted, so a null block or one without usable vertices ends as an empty
  // box.
  int64_t c0 = kMax, r0 = kMax, c1 = kMin, r1 = kMin;
  for (int32_t k = 0; block && k < block->count; ++k) {
    const Ygda_BaseData* m = block->matrices[k];
    // Each matrix holds one vertex per column, with the image column in row 0 and the image row in
    // row 1; one with fewer than two rows is skipped.
    if (!m || m->rows < 2) continue;
    for (int32_t i = 0; i < m->columns; ++i) {
      const int64_t c = roundHalfAway(ygda_BaseDataGetElement(m, 0, i), kMin, kMax);
      const int64_t r = roundHalfAway(ygda_BaseDataGetElement(m, 1, i), kMin, kMax);
      c0 = std::min(c0, c), c1 = std::max(c1, c);
      r0 = std::min(r0, r), r1 = std::max(r1, r);
    }
  }
  // Clipping example: columns from -3.7 to 120.4 round to -4 and 120, and an image 100 wide cuts
  // them to 0 and 99, a width of 100. Vertices from 150 to 180 give 150 and 99, which is empty.
  c0 = std::max<int64_t>(c0, 0), r0 = std::max<int64_t>(r0, 0);
  c1 = std::min<int64_t>(c1, columns - 1), r1 = std::min<int64_t>(r1, rows - 1);
  if (c1 < c0 || r1 < r0) return {0, 0, 0, 0};
  return {static_cast<int32_t>(c0), static_cast<int32_t>(r0), static_cast<int32_t>(c1 - c0 + 1),
          static_cast<int32_t>(r1 - r0 + 1)};
}

sc::own::Block carryPolygon(const Ymos_Polygon* polygon, const Yfga_Polynomial* polynomial,
                            const Yxfr_XForm* transform, const char16_t* origin,
                            sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  // The conversions below change this new block in place, so the caller's polygon keeps its map
  // coordinates.
  sc::own::Block block(ymos_PolygonToCoordinateBlock(polygon, &cause));
  if (!block) return e.fail(origin, __LINE__, cause, u"PolygonToCoordinateBlock failed"), nullptr;
  // Each carrier is optional, and the entry points pass at most one. With neither, the coordinates
  // stay as they are and are taken as file coordinates.
  if (polynomial) ymos_PolynomialConvertCoordinateBlock(block.get(), polynomial, &cause);
  if (transform) ymos_XFormConvertCoordinateBlock(block.get(), transform, &cause);
  if (cause)
    return e.fail(origin, __LINE__, cause, u"ConvertCoordinateBlockWithPolynomial failed"), nullptr;
  return block;
}

}  // namespace sc::mtc
