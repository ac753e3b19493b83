// Whole-image balancing of a colour-balancing target, and the conversions
// around intensity-space balancing: the target's image into a temporary
// intensity-hue-saturation image, such a stack back to red, green and blue
// in place, and a stack copied into a new file of another pixel type.
// Pixels move block by block in the layers' own block size.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colour_balance_internal.hpp"
#include "dodging_internal.hpp"
#include "radiometry_internal.hpp"
#include "sc_owners.hpp"
#include "surface_models.hpp"
#include "yclb.h"

namespace sc::rad {
namespace {

// Balancing runs from a target's source layers into a destination stack, either directly per layer
// or through a cached 64-bit float intensity-hue-saturation file. In the second mode only
// intensity goes through the balancing model; hue and saturation are copied, so the destination
// comes out in intensity, hue and saturation and needs the in-place conversion to become red,
// green and blue. Two fields of the target carry the state between calls: inIHS says which form is
// in use, and ihsFile says that a converted file already exists. Restoring the pixel type comes
// last, since it replaces the stack and file its caller holds with newly made ones. Failures are
// reported through an error slot and returned as -1, and files made on the way are removed again
// by destructors.
constexpr const char16_t* kTempPrefix = u"Tmp_Ihs_";

// A block size of zero or less falls back to 64. The result is used as the stride of the block
// loops and as a divisor, so it has to stay positive. The layer itself must not be null.
int32_t blockWidthOf(const Yimg_Layer* l) { return l->blockWidth > 0 ? l->blockWidth : 64; }
int32_t blockHeightOf(const Yimg_Layer* l) { return l->blockHeight > 0 ? l->blockHeight : 64; }

// The meter's share of one block: 100 over the number of blocks, counted
// rounded up in doubles, so that an image smaller than a block is one block.
double blockStep(const Yimg_Layer* l) {
  // A layer of 1000 x 500 in blocks of 64 x 64 has ceil(15.625) = 16 blocks across and
  // ceil(7.8125) = 8 down, so each of the 128 blocks adds 0.78125 percent. The floor of 1 below
  // keeps a layer with an empty extent from dividing by zero.
  const double across = std::ceil(static_cast<double>(l->width) / blockWidthOf(l));
  const double down = std::ceil(static_cast<double>(l->height) / blockHeightOf(l));
  return 100.0 / std::max(1.0, across * down);
}

// Calls f(column, row, width, height) for every block of a w x h extent in
// blocks of bw x bh, block rows from the top and blocks from the left;
// stops at the first false.
template <typename F>
bool forBlocks(int32_t w, int32_t h, int32_t bw, int32_t bh, F&& f) {
  // The last block of a row or column is cut to what is left: a width of 150 in blocks of 64 gives
  // widths 64, 64 and 22. Callbacks must therefore use the width and height they are given, not
  // the full block size. An empty extent calls nothing and counts as success.
  for (int32_t r = 0; r < h; r += bh)
    for (int32_t c = 0; c < w; c += bw)
      if (!f(c, r, std::min(bw, w - c), std::min(bh, h - r))) return false;
  return true;
}

// A new temporary file name in "YOVAR_TMPDIR" (else $TMPDIR), the file made
// exclusively.
Ytxt_Text* tempName(sc::yerr::Slot& e, const char16_t* origin) {
  // An unset variable and one set to an empty text both lead to the default folder. The caller
  // owns the returned name and has to remove the file; null means that the report is already in
  // the slot.
  sc::own::Heap<Ytxt_Text> folder(ystr_GetEnv(u"YOVAR_TMPDIR"));
  Yerr_ErrorReport* cause = nullptr;
  Ytxt_Text* name = folder && *folder ? yfio_TempName(folder.get(), kTempPrefix, &cause)
                                      : yfio_TempNameInTmpdir(kTempPrefix, &cause);
  if (!name) e.fail(origin, __LINE__, cause, u"Couldn't make a temporary file name!");
  return name;
}

// "file(part)" with part the characters of a full layer name between its
// first "(" and its first ")" (nothing when it has none).
std::u16string layerNameIn(const Ytxt_Text* file, const Ytxt_Text* fullName) {
  // A null layer name is treated as an empty one, which gives "file()".
  const std::u16string full = fullName ? fullName : u"";
  std::u16string part;
  // With file "t.img", the name "a.img(Band_1)" becomes "t.img(Band_1)". Since the first bracket
  // of each kind counts, "a(b(c))" yields the part "b(c", and a ")" standing before the "(" yields
  // an empty part.
  const size_t open = full.find(u'('), close = full.find(u')');
  if (open != std::u16string::npos && close != std::u16string::npos && close > open)
    part = full.substr(open + 1, close - open - 1);
  return std::u16string(file) + u"(" + part + u")";
}

// The names of a new stack's layers in file, one per entry of sources.
sc::own::Names layerNames(const Ytxt_Text* file, int32_t count,
                          const std::function<const Ytxt_Text*(int32_t)>& source) {
  // A null result stands for failure, whether the list could not be made or an entry could not be
  // added; a half-filled list is not handed out. No report is written here, so the callers add
  // their own.
  sc::own::Names names(ystr_StringListCreate(0));
  if (!names) return names;
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string n = layerNameIn(file, source(i));
    if (ystr_StringListAppend(names.get(), n.c_str()) != 0) return sc::own::Names();
  }
  return names;
}

// Three f64 rectangles of a block.
struct Three {
  // One set serves as the working buffers for a whole conversion, one rectangle per band. It has
  // the full block size and is reused for each block, so after a cut edge block the pixels outside
  // its width and height are left over from earlier ones.
  sc::own::Rect r[3];
  bool make(int32_t bw, int32_t bh, const char16_t* origin, sc::yerr::Slot& e) {
    // When a later rectangle fails, the ones already made stay owned by r and go away with the
    // struct.
    for (auto& x : r) {
      Yerr_ErrorReport* cause = nullptr;
      x.reset(yimg_PixelRectCreate(bw, bh, YGDA_F64, &cause));
      if (!x)
        return e.fail(origin, __LINE__, cause, u"Failed to create %dx%d pixel rect!", bw, bh),
               false;
    }
    return true;
  }
};

// Converts three rectangles pixel by pixel through conv.
template <typename C>
void convert(Three& t, int32_t w, int32_t h, C&& conv) {
  // Only the top left w x h pixels are converted, which is the part the preceding read filled.
  for (int32_t y = 0; y < h; ++y) {
    double* a = rowOf<double>(t.r[0].get(), y);
    double* b = rowOf<double>(t.r[1].get(), y);
    double* c = rowOf<double>(t.r[2].get(), y);
    for (int32_t x = 0; x < w; ++x) {
      // The three results are stored over the three inputs of the same pixel, so no second set of
      // buffers is needed. A second call with the same conversion would convert already converted
      // values.
      double& p = at(a, t.r[0].get(), x);
      double& q = at(b, t.r[1].get(), x);
      double& s = at(c, t.r[2].get(), x);
      conv(p, q, s, &p, &q, &s);
    }
  }
}

// Checks the first n layers only; a stack with more layers passes. Callers that hand in the
// stack's own count get every layer checked for null.
bool enoughLayers(const Yimg_LayerStack* stack, int32_t n) {
  if (!stack || stack->count < n || !stack->layers) return false;
  for (int32_t i = 0; i < n; ++i)
    if (!stack->layers[i]) return false;
  return true;
}

// Used for hue and saturation, which pass through balancing unchanged. The extent comes from the
// destination, so the source has to cover at least that area. Returns 0, or -1 with a report;
// blocks written before a failure stay in the destination.
int32_t copyLayer(Yimg_Layer* source, Yimg_Layer* destination, Ymet_MeterInfo* meter,
                  sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_CopyLayer";
  if (!source)
    return e.fail(kOrigin, __LINE__, nullptr, u"Failed to copy layer! Source is invalid!"), -1;
  if (!destination)
    return e.fail(kOrigin, __LINE__, nullptr, u"Failed to copy layer! Destination is invalid!"), -1;
  const int32_t bw = blockWidthOf(source), bh = blockHeightOf(source);
  Yerr_ErrorReport* cause = nullptr;
  // The rectangle has the source's pixel type, so the read needs no conversion and any change to
  // the destination's type is left to the write.
  sc::own::Rect rect(yimg_PixelRectCreate(bw, bh, source->pixelType, &cause));
  if (!rect)
    return e.fail(kOrigin, __LINE__, cause, u"Failed to copy layer! Couldn't allccate pixel rect!"),
           -1;
  const double step = blockStep(destination);
  double percent = 0;
  const bool ok = forBlocks(
      destination->width, destination->height, bw, bh,
      [&](int32_t c, int32_t r, int32_t w, int32_t h) {
        if (yimg_LayerRead(source, c, r, w, h, rect.get(), &cause) != 0)
          return e.fail(kOrigin, __LINE__, cause, u"Failed to copy layer! Couldn't read layer!"),
                 false;
        if (yimg_LayerWrite(destination, c, r, w, h, rect.get(), &cause) != 0)
          return e.fail(kOrigin, __LINE__, cause, u"Failed to copy layer! Couldn't write layer!"),
                 false;
        percent += step;
        if (meter) ymet_MeterInfoPrint(meter, percent, nullptr);
        return true;
      });
  return ok ? 0 : -1;
}

// Runs the model chosen by the info's method table over one whole layer. The source may be a band
// of the image or the intensity layer; nothing here depends on which it is.
int32_t balanceLayer(Ymos_CBInfo* info, Yimg_Layer* source, Yimg_Layer* destination,
                     Yaoi_AreaOfInterest* exclusion, const Ytxt_Text* spectral,
                     Ymet_MeterInfo* meter, sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_BalanceLayer";
  if (!source) return e.fail(kOrigin, __LINE__, nullptr, u"Inavlid layer!"), -1;
  if (!destination) return e.fail(kOrigin, __LINE__, nullptr, u"Inavlid dest layer!"), -1;
  if (!info || !info->methodTable || !info->methodTable->applyParams)
    return e.fail(kOrigin, __LINE__, nullptr, u"Inavlid object!"), -1;
  Yerr_ErrorReport* cause = nullptr;
  // A report left in cause counts as failure even when the model returns 0, so the caller does not
  // go on with a layer that was reported on.
  if (info->methodTable->applyParams(info->methodTable->params, info->scale, source, destination,
                                     exclusion, spectral, info->ignore, meter, &cause) != 0 ||
      cause)
    return e.fail(kOrigin, __LINE__, cause, u"Failed to balance layer!"), -1;
  return 0;
}

// Without a meter (whose progress goes layer by layer) the layers are
// balanced together: each block of the extent for every layer in turn,
// blocks in the order the layer-by-layer loop takes them.  Every pixel gets
// the value it gets layer by layer (a pixel's value depends on its own
// source pixel only), but a file that interleaves its bands by pixel then
// receives each block once for all its bands, where layer by layer each
// block is written once per band and read back in between (GDAL's block
// cache holds a part of an image only).  Taken only when every info has its
// model's own slot 3, at least two layers are balanced and they share one
// extent and block size; otherwise, and when a layer's slot 3 would refuse at
// once, the layers go one after another.
enum class Together { Done, Failed, NotTaken };
// The checks that lead to NotTaken all come before the first block, so the caller can still run
// the layer-by-layer loop on an untouched destination. After Failed it cannot: some blocks may be
// written and the report is already in e.
Together balanceTogether(Ymos_CBTarget* target, Yimg_LayerStack* dest, sc::yerr::Slot& e) {
  std::vector<std::unique_ptr<LayerBalancer>> layers;
  for (int32_t i = 0; i < target->layerCount; ++i) {
    if (!target->infos[i]) continue;
    // The reason for a refusal is thrown away, because a refusal here is not an error but the
    // choice of the other path.
    sc::yerr::Slot refused(nullptr);
    layers.push_back(
        layerBalancer(target->infos[i], target->layerStack->layers[i], dest->layers[i], refused));
    if (!layers.back()) return Together::NotTaken;
  }
  // With a single layer there is nothing to interleave. The test also guards the front() below,
  // which needs a list that is not empty.
  if (layers.size() < 2) return Together::NotTaken;
  const LayerBalancer& first = *layers.front();
  for (const auto& l : layers)
    if (l->columns != first.columns || l->rows != first.rows || l->blockWidth != first.blockWidth ||
        l->blockHeight != first.blockHeight)
      return Together::NotTaken;
  const int32_t bw = first.blockWidth, bh = first.blockHeight;
  const bool ok =
      forBlocks(first.columns, first.rows, bw, bh, [&](int32_t c, int32_t r, int32_t w, int32_t h) {
        for (auto& l : layers) {
          // The block's own report is wrapped twice, first as a layer failure and then as an image
          // failure, so that the chain reads like the one from the layer-by-layer path.
          sc::yerr::Slot inner(nullptr);
          if (l->block(c, r, w, h, inner)) continue;
          sc::yerr::Slot layer(nullptr);
          layer.fail(u"ymos_BalanceLayer", __LINE__, inner.take(), u"Failed to balance layer!");
          e.fail(u"ymos_BalanceImage", __LINE__, layer.take(), u"Failed to balance layer!");
          return false;
        }
        return true;
      });
  return ok ? Together::Done : Together::Failed;
}

// Starts a new named step on the meter and sets it back to 0, so each caller counts its own
// percentage from zero. Without a meter the text is not even formatted.
template <typename... A>
void task(Ymet_MeterInfo* meter, const char16_t* fmt, A... args) {
  if (!meter) return;
  sc::own::Heap<Ytxt_Text> text(ystr_Sprintf(nullptr, fmt, nullptr, args...));
  ymet_MeterInfoChangeTaskName(meter, text.get(), nullptr);
  ymet_MeterInfoPrint(meter, 0, nullptr);
}

// Handles both modes. In intensity mode layer 0 is balanced with the first info and layers 1 and 2
// are copied; otherwise each layer uses the info at its own index. The destination must already
// exist with exactly layerCount layers. A failure leaves the layers or blocks written so far in
// it.
int32_t balanceImage(Ymos_CBTarget* target, Yimg_LayerStack* dest, sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_BalanceImage";
  if (!target->layerStack)
    return e.fail(kOrigin, __LINE__, nullptr, u"Image layer stack is not available!"), -1;
  if (!dest || dest->count != target->layerCount || !enoughLayers(dest, dest->count))
    return e.fail(kOrigin, __LINE__, nullptr, u"Destination and source layer counts do not match!"),
           -1;
  Yerr_ErrorReport* cause = nullptr;
  Ymet_MeterInfo* meter = target->meter;
  // The conversion is skipped when the target is already in intensity space, and it requires
  // exactly three bands, so the fixed indices 0 to 2 below are valid once it has succeeded.
  if (target->useIntensitySpace == 1) {
    if (target->inIHS == 0 && ymos_CBTargetToIHS(target, &cause) != 0)
      return e.fail(kOrigin, __LINE__, cause, u"Failed to convert image to IHS!"), -1;
    Ymos_CBInfo* first = target->infos[0];
    // Without an info for layer 0 the call succeeds and writes nothing, hue and saturation
    // included.
    if (!first) return 0;
    Yimg_Layer* const* ihs = target->ihsLayerStack->layers;
    sc::yerr::Slot inner(&cause);
    task(meter, u"Balancing intensity layer");
    if (balanceLayer(first, ihs[0], dest->layers[0], target->exclusionArea,
                     target->spectralExcludeFile, meter, inner) != 0)
      return e.fail(kOrigin, __LINE__, inner.take(), u"Failed to balance intensity layer!"), -1;
    task(meter, u"Copying hue layer");
    if (copyLayer(ihs[1], dest->layers[1], meter, inner) != 0)
      return e.fail(kOrigin, __LINE__, inner.take(), u"Failed to copy hue layer!"), -1;
    task(meter, u"Copying saturation layer");
    if (copyLayer(ihs[2], dest->layers[2], meter, inner) != 0)
      return e.fail(kOrigin, __LINE__, inner.take(), u"Failed to copy saturation layer!"), -1;
    return 0;
  }
  // This only resets the target's flag. The source stack was not altered by the conversion to
  // intensity space, so its bands can be read again as they are.
  if (target->inIHS == 1 && ymos_CBTargetToRGB(target, &cause) != 0)
    return e.fail(kOrigin, __LINE__, cause, u"Failed to convert image to RGB!"), -1;
  if (!enoughLayers(target->layerStack, target->layerCount))
    return e.fail(kOrigin, __LINE__, nullptr, u"Image layer stack is not available!"), -1;
  // The joint path reports no progress, so it is tried only when there is no meter to feed.
  if (!meter) {
    const Together together = balanceTogether(target, dest, e);
    if (together != Together::NotTaken) return together == Together::Done ? 0 : -1;
  }
  for (int32_t i = 0; i < target->layerCount; ++i) {
    Ymos_CBInfo* info = target->infos[i];
    // A layer without an info is skipped: its destination layer is not written, and the skip is no
    // error.
    if (!info) continue;
    task(meter, u"Balancing layer %d", i + 1);
    sc::yerr::Slot inner(&cause);
    if (balanceLayer(info, target->layerStack->layers[i], dest->layers[i], target->exclusionArea,
                     target->spectralExcludeFile, meter, inner) != 0)
      return e.fail(kOrigin, __LINE__, inner.take(), u"Failed to balance layer!"), -1;
  }
  return 0;
}

// What ToIHS made so far, removed again unless it is kept.
struct TempImage {
  // Guards the target's fields and the file behind them until the conversion is complete. The
  // stack is closed before its file is destroyed and unlinked. Both fields are then set to null,
  // because a leftover ihsFile would make the next conversion call believe that a finished image
  // exists.
  Ymos_CBTarget* target;
  bool keep = false;
  ~TempImage() {
    if (keep || !target->ihsFile) return;
    yimg_LayerStackClose(target->ihsLayerStack, nullptr);
    target->ihsLayerStack = nullptr;
    yimg_FileDestroy(target->ihsFile, nullptr);
    yfio_FileUnlink(target->ihsFile, nullptr);
    ymsc_HeapFree(target->ihsFile);
    target->ihsFile = nullptr;
  }
};

// Builds the intensity-hue-saturation image once per target and records it in ihsFile,
// ihsLayerStack and inIHS. The three fields change together on success; on failure the file and
// the stack are taken back and inIHS stays as it was.
int32_t toIHS(Ymos_CBTarget* target, sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_CBTargetToIHS";
  if (target->inIHS == 1) return 0;
  // The file outlives a switch back to red, green and blue, so going to intensity space again only
  // sets the flag. Changes made to the source pixels after the first conversion are therefore not
  // picked up.
  if (target->ihsFile) {
    target->inIHS = 1;
    return 0;
  }
  // The conversion reads layers 0 to 2 as red, green and blue.
  if (target->layerCount != 3)
    return e.fail(kOrigin, __LINE__, nullptr,
                  u"Only three band images may be balanced in intensity space!"),
           -1;
  // The layer count of the target was checked above, but the stack is a separate object and may be
  // absent or shorter, so it is checked on its own.
  Yimg_LayerStack* source = target->layerStack;
  if (!enoughLayers(source, 3))
    return e.fail(kOrigin, __LINE__, nullptr, u"Image layer stack is not available!"), -1;
  Ymet_MeterInfo* meter = target->meter;
  sc::own::Heap<Ytxt_Text> file(tempName(e, kOrigin));
  if (!file) {
    // The exclusive create left a file behind only when a name came back.
    return -1;
  }
  task(meter, u"Copying image");
  // The new layers keep the bracketed part of the source layer names and change only the file in
  // front of it.
  sc::own::Names names = layerNames(file.get(), target->layerCount,
                                    [&](int32_t i) { return source->layers[i]->name; });
  // The target gets its own copy of the name, while the local one stays valid for the messages
  // below. The guard is set up right after, so every later return without keep removes the file.
  target->ihsFile = duplicate(file.get());
  TempImage made{target};
  if (!names || !target->ihsFile) {
    // Without ihsFile the guard's destructor returns at once, so the file that tempName created
    // has to be unlinked by hand here.
    if (!target->ihsFile) yfio_FileUnlink(file.get(), nullptr);
    return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
  }
  task(meter, u"Opening file: %s", file.get());
  Yimg_Layer* first = source->layers[0];
  Yerr_ErrorReport* cause = nullptr;
  // The layers are 64-bit floats whatever type the source has, so converted values are not rounded
  // to the source's type in between. The option list ends with 0, and the meter option is passed
  // only together with a meter.
  target->ihsLayerStack =
      meter ? yimg_LayerStackCreate(names.get(), first->layerType, YGDA_F64, first->width,
                                    first->height, target->initData, &cause, YIMG_OPT_METER, meter,
                                    YIMG_OPT_PYRAMIDS, 0)
            : yimg_LayerStackCreate(names.get(), first->layerType, YGDA_F64, first->width,
                                    first->height, target->initData, &cause, YIMG_OPT_PYRAMIDS, 0);
  if (!target->ihsLayerStack)
    return e.fail(kOrigin, __LINE__, cause, u"Failed to open temp file %s!", file.get()), -1;
  // Extent and block size of the first layer are used for all three, so the other two must cover
  // the same area.
  const int32_t bw = blockWidthOf(first), bh = blockHeightOf(first);
  Three t;
  if (!t.make(bw, bh, kOrigin, e)) return -1;
  task(meter, u"Converting image to IHS");
  const double step = blockStep(first);
  double percent = 0;
  Yimg_Layer* const* out = target->ihsLayerStack->layers;
  const bool ok = forBlocks(
      first->width, first->height, bw, bh, [&](int32_t c, int32_t r, int32_t w, int32_t h) {
        // A pixel's result depends on all three bands, so the block is read from each of them
        // before it is converted.
        for (int i = 0; i < 3; ++i)
          if (yimg_LayerRead(source->layers[i], c, r, w, h, t.r[i].get(), &cause) != 0)
            return e.fail(kOrigin, __LINE__, cause, u"Read from file %s failed!", file.get()),
                   false;
        convert(t, w, h, yclb_RgbToIhs);
        for (int i = 0; i < 3; ++i)
          if (yimg_LayerWrite(out[i], c, r, w, h, t.r[i].get(), &cause) != 0)
            return e.fail(kOrigin, __LINE__, cause, u"Write to file %s failed!", file.get()), false;
        // A user's break is looked for once per block and ends the loop like a failure, which
        // makes the guard remove the unfinished file.
        if (meter) {
          percent += step;
          ymet_MeterInfoPrint(meter, percent, nullptr);
          if (userBreak(meter, kOrigin, e)) return false;
        }
        return true;
      });
  if (!ok) return -1;
  for (int32_t i = 0; i < target->layerCount; ++i) {
    Yprj_MapInfo* mi = nullptr;
    Ytxt_Text* units = nullptr;
    Yxfr_XForm* xf = nullptr;
    // A layer without readable map information, or without a transform, is converted all the same;
    // its copy then simply carries none. Only a failing write is an error.
    if (yimg_LayerMapInformationRead(source->layers[i], &mi, &units, &xf, nullptr) == 0 && xf) {
      const int32_t rc = yimg_LayerMapInformationWrite(out[i], mi, units, xf, &cause);
      // The three objects belong to this function after the read and are freed before the result
      // is looked at, so a failed write does not leak them.
      yxfr_XFormFree(&xf, nullptr);
      yprj_MapInfoFree(mi);
      ymsc_HeapFree(units);
      if (rc != 0) return e.fail(kOrigin, __LINE__, cause, u"LayerMapInformationWrite failed"), -1;
    } else {
      // A read may have filled some of the three, for example map information without a transform,
      // so they are freed on this branch too.
      yxfr_XFormFree(&xf, nullptr);
      yprj_MapInfoFree(mi);
      ymsc_HeapFree(units);
    }
    // Missing projection parameters are passed over, while failing to write existing ones ends the
    // conversion.
    sc::own::ProParams pp(yimg_ProParametersRead(source->layers[i], 0, nullptr));
    if (pp && yimg_ProParametersWrite(out[i], pp.get(), &cause) != 0)
      return e.fail(kOrigin, __LINE__, cause, u"ProParametersWrite failed"), -1;
  }
  // Set only after pixels, map information and projection are all written, because from here on
  // the destructor leaves the file alone and later calls reuse it.
  made.keep = true;
  target->inIHS = 1;
  return 0;
}

// Converts a stack over itself, with no temporary file. If it stops midway through a failure or a
// user's break, the blocks done so far are red, green and blue and the rest are not, so the same
// stack cannot be run through it again.
int32_t toRGB(Yimg_LayerStack* stack, Ymet_MeterInfo* meter, sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_LayerStackToRGB";
  // The conversion reads and writes layers 0 to 2.
  if (!enoughLayers(stack, 3))
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid layer stack!"), -1;
  Yimg_Layer* first = stack->layers[0];
  const int32_t bw = blockWidthOf(first), bh = blockHeightOf(first);
  Three t;
  if (!t.make(bw, bh, kOrigin, e)) return -1;
  task(meter, u"Converting image to RGB");
  const double step = blockStep(first);
  double percent = 0;
  Yerr_ErrorReport* cause = nullptr;
  const bool ok = forBlocks(
      first->width, first->height, bw, bh, [&](int32_t c, int32_t r, int32_t w, int32_t h) {
        // All three bands of a block are read before any is written, since the writes go to the
        // same layers and replace the values the conversion needs.
        for (int i = 0; i < 3; ++i)
          if (yimg_LayerRead(stack->layers[i], c, r, w, h, t.r[i].get(), &cause) != 0)
            return e.fail(kOrigin, __LINE__, cause, u"Read from layer failed!"), false;
        convert(t, w, h, yclb_IhsToRgb);
        for (int i = 0; i < 3; ++i)
          if (yimg_LayerWrite(stack->layers[i], c, r, w, h, t.r[i].get(), &cause) != 0)
            return e.fail(kOrigin, __LINE__, cause, u"Write to layer failed!"), false;
        if (meter) {
          percent += step;
          ymet_MeterInfoPrint(meter, percent, nullptr);
          if (userBreak(meter, kOrigin, e)) return false;
        }
        return true;
      });
  return ok ? 0 : -1;
}

// Works like an exchange: the caller passes its open stack and heap-allocated file name through
// the two holders and gets new ones back in them. On success the old stack is closed and its file
// destroyed. Until the whole copy is finished neither holder is touched, so after a failure the
// caller still has its old image.
int32_t restorePixelType(Ytxt_Text** fileHolder, Yimg_LayerStack** stackHolder,
                         const Ystr_StringList* names, const Ytxt_Text* newFile, int32_t pixelType,
                         Ymet_MeterInfo* meter, Yint_InitData* init, sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_RestorePixelType";
  if (!stackHolder || !*stackHolder || !enoughLayers(*stackHolder, (*stackHolder)->count) ||
      (*stackHolder)->count < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid layer stack!"), -1;
  Yimg_LayerStack* old = *stackHolder;
  // One name per layer of the stack.
  if (!names || ystr_StringListCount(names) < old->count)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid layer names!"), -1;
  if (!fileHolder || !*fileHolder) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid file!"), -1;
  sc::own::Heap<Ytxt_Text> file(newFile ? duplicate(newFile) : tempName(e, kOrigin));
  // tempName reports its own failure while duplicate does not, so the slot is asked first and an
  // existing report is not covered by a second one.
  if (!file)
    return e.failed() ? -1 : (e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1);
  // The names supply only the bracketed part, taken in layer order; the file in front is replaced
  // by the new one.
  sc::own::Names newNames =
      layerNames(file.get(), old->count, [&](int32_t i) { return ystr_StringListGet(names, i); });
  // The new file is removed on every failure from here on.
  struct Remove {
    // Borrows both the name and the stack. It has to be declared after file and created, since
    // locals are destroyed in reverse order and its destructor still uses them. The stack is
    // closed first, and only then is its file removed.
    const Ytxt_Text* name;
    sc::own::Stack* stack;
    bool keep = false;
    ~Remove() {
      if (keep) return;
      stack->reset();
      yimg_FileDestroy(name, nullptr);
      yfio_FileUnlink(name, nullptr);
    }
  };
  sc::own::Stack created;
  Remove remove{file.get(), &created};
  if (!newNames) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
  task(meter, u"Opening file: %s", file.get());
  Yimg_Layer* first = old->layers[0];
  Yerr_ErrorReport* cause = nullptr;
  // All new layers take the extent and layer type of the first old layer; only the pixel type
  // comes from the caller.
  created.reset(meter ? yimg_LayerStackCreate(newNames.get(), first->layerType, pixelType,
                                              first->width, first->height, init, &cause,
                                              YIMG_OPT_METER, meter, YIMG_OPT_PYRAMIDS,
                                              YIMG_OPT_COMPUTE_STATS, 0)
                      : yimg_LayerStackCreate(newNames.get(), first->layerType, pixelType,
                                              first->width, first->height, init, &cause,
                                              YIMG_OPT_PYRAMIDS, YIMG_OPT_COMPUTE_STATS, 0));
  if (!created)
    return e.fail(kOrigin, __LINE__, cause, u"Failed to open temp file %s!", file.get()), -1;
  // The share of a block: the blocks of every layer, counted rounded up in
  // doubles (an image smaller than a block is one block, not none).
  const double step = blockStep(first) / old->count;
  double percent = 0;
  task(meter, u"Restoring pixel type: %s", file.get());
  for (int32_t i = 0; i < old->count; ++i) {
    Yimg_Layer* src = old->layers[i];
    Yimg_Layer* dst = created->layers[i];
    // Block size and pixel type are taken from each source layer, so the rectangle is made anew
    // for each of them. The write into the new layer is where the values change to the requested
    // type.
    const int32_t bw = blockWidthOf(src), bh = blockHeightOf(src);
    sc::own::Rect rect(yimg_PixelRectCreate(bw, bh, src->pixelType, &cause));
    if (!rect)
      return e.fail(kOrigin, __LINE__, cause,
                    u"Failed to copy layer! Couldn't allccate pixel rect!"),
             -1;
    const bool ok =
        forBlocks(dst->width, dst->height, bw, bh, [&](int32_t c, int32_t r, int32_t w, int32_t h) {
          if (yimg_LayerRead(src, c, r, w, h, rect.get(), &cause) != 0)
            return e.fail(kOrigin, __LINE__, cause, u"Failed to copy layer! Couldn't read layer!"),
                   false;
          if (yimg_LayerWrite(dst, c, r, w, h, rect.get(), &cause) != 0)
            return e.fail(kOrigin, __LINE__, cause, u"Failed to copy layer! Couldn't write layer!"),
                   false;
          // The step is already divided by the layer count, so one count runs on over all layers:
          // with 3 layers of 128 blocks, a block adds about 0.26 percent and the end of the first
          // layer stands near 33.
          percent += step;
          if (meter) ymet_MeterInfoPrint(meter, percent, nullptr);
          return !userBreak(meter, kOrigin, e);
        });
    if (!ok) return -1;
  }
  task(meter, u"Calculating stats: %s", file.get());
  // The old image is given up only now, with every block copied. Its stack is closed before the
  // file is destroyed, and the name is freed last because destroying the file still needs it.
  yimg_LayerStackClose(old, nullptr);
  yimg_FileDestroy(*fileHolder, nullptr);
  ymsc_HeapFree(*fileHolder);
  // Without this the destructor would close the new stack and unlink the file that the two holders
  // are about to receive.
  remove.keep = true;
  *stackHolder = created.release();
  *fileHolder = file.release();
  return 0;
}

}  // namespace
}  // namespace sc::rad

extern "C" {

int32_t ymos_BalanceImage(Ymos_CBTarget* target, Yimg_LayerStack* destination,
                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_BalanceImage", __LINE__, nullptr, u"Inavlid object!"), -1;
  return sc::yerr::guard(u"ymos_BalanceImage", e, -1,
                         [&] { return sc::rad::balanceImage(target, destination, e); });
}

// Returns 0 at once when the target is already in intensity space, so it may be called repeatedly.
int32_t ymos_CBTargetToIHS(Ymos_CBTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_CBTargetToIHS", __LINE__, nullptr, u"Inavlid object!"), -1;
  return sc::yerr::guard(u"ymos_CBTargetToIHS", e, -1, [&] { return sc::rad::toIHS(target, e); });
}

// No pixels are converted and the temporary file is kept; the flag alone makes the next balancing
// read the source bands.
int32_t ymos_CBTargetToRGB(Ymos_CBTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_CBTargetToRGB", __LINE__, nullptr, u"Inavlid object!"), -1;
  target->inIHS = 0;
  return 0;
}

// A null stack needs no check here, since toRGB rejects it together with stacks of fewer than
// three layers.
int32_t ymos_LayerStackToRGB(Yimg_LayerStack* stack, Ymet_MeterInfo* meter,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ymos_LayerStackToRGB", e, -1,
                         [&] { return sc::rad::toRGB(stack, meter, e); });
}

// The arguments are all checked by restorePixelType before it creates anything. newFile may be
// null, in which case a temporary name is made; *fileHolder must be set and must come from the
// heap, because it is freed on success.
int32_t ymos_RestorePixelType(Ytxt_Text** fileHolder, Yimg_LayerStack** stackHolder,
                              const Ystr_StringList* names, const Ytxt_Text* newFile,
                              int32_t pixelType, Ymet_MeterInfo* meter, Yint_InitData* init,
                              Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ymos_RestorePixelType", e, -1, [&] {
    return sc::rad::restorePixelType(fileHolder, stackHolder, names, newFile, pixelType, meter,
                                     init, e);
  });
}

}  // extern "C"
