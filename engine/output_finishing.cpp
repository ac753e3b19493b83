// What the drivers do to an output besides stitching it: the extent check,
// the background pre-fill of the older drivers, the colour table and class
// names copied from a thematic reference, and contrast tables (read for
// "use_current_match", written in common over all outputs).
#include <algorithm>
#include <cmath>
#include <string>

#include "driver_outputs_internal.hpp"
#include "matching_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "yfio.h"
#include "ymos_overlay.h"
#include "ymos_polyline.h"
#include "ytxt.hpp"

namespace {

// Side in pixels of the square blocks written by initLayerStackWithValue. Its buffer size, loop
// steps and progress count all rest on this one value.
constexpr int32_t kBlock = 64;

// The one-polygon region of the four corners of a map information.
sc::own::Region extentRegion(const Yprj_MapInfo& m, Yerr_ErrorReport** err) {
  sc::own::Block block(yfga_BaseCoordBlockCreate(2, 4, 1, YGDA_F64, err));
  if (!block) return sc::own::Region();
  // The corners go round the box: upper left, upper right, lower right, lower left. Swapping two
  // neighbours in only one of the arrays would no longer give this rectangle. The coordinates are
  // the corner centres as the map information holds them, with no half pixel added.
  const double xs[4] = {m.upperLeftCenter.x, m.lowerRightCenter.x, m.lowerRightCenter.x,
                        m.upperLeftCenter.x};
  const double ys[4] = {m.upperLeftCenter.y, m.upperLeftCenter.y, m.lowerRightCenter.y,
                        m.lowerRightCenter.y};
  for (int32_t i = 0; i < 4; ++i) {
    ygda_BaseDataSetElement(block->matrices[0], 0, i, xs[i]);
    ygda_BaseDataSetElement(block->matrices[0], 1, i, ys[i]);
  }
  return sc::own::Region(ymos_SingleCoordBlockToRegion(block.get(), nullptr, err));
}

// Fills matchTables of each image from the contrast tables stored with its layers, through
// getContrastTable. Both request types share this body, and kOrigin keeps their reports apart. A
// failure returns at once, so images handled earlier keep what they were given.
template <typename Request>
void contrastTables(Request* request, Yint_InitData* init, const char16_t* kOrigin,
                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&]() -> int {
    if (!request || request->nimages < 1 || request->noutputs < 1)
      return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input mosaicinfo"), 0;
    // Tested after the request check, so an invalid request is reported even when another match
    // action would leave nothing to do.
    if (request->matchAction != YMOS_MATCH_USE_CURRENT) return 0;
    Yerr_ErrorReport* cause = nullptr;
    for (int32_t i = 0; i < request->nimages; ++i) {
      auto* im = request->images[i];
      if (!im || !im->imagename)
        return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input filename"), 0;
      // A stack opened here is stored in the image and stays open after the return, so later users
      // of the request find it there. A stack that is already present is used as it is.
      if (!im->layerStack) {
        sc::own::Names names(yimg_LayerGetNames(im->imagename, init, &cause));
        if (!names) return e.fail(kOrigin, __LINE__, cause, u"LayerGetNames failed"), 0;
        im->layerStack = yimg_LayerStackOpen(names.get(), init, &cause, 0);
        if (!im->layerStack) return e.fail(kOrigin, __LINE__, cause, u"LayerStackOpen failed"), 0;
      }
      const int32_t bands = std::min(request->nbands, im->layerStack->count);
      // One band with descriptor entries is enough to go on. An image without such a band is
      // passed over and gets no matchTables here.
      bool any = false;
      for (int32_t b = 0; b < bands && !any; ++b)
        any = yimg_DescriptorEntryCount(im->layerStack->layers[b]) > 0;
      if (!any) continue;
      // The new stack has a slot for each requested band, even when the image has fewer layers. A
      // stack already present is reused and may have another size, which is why the loop below
      // also tests its count.
      if (!im->matchTables) {
        im->matchTables = ygda_BaseDataStackPtrCreate(request->nbands, &cause);
        if (!im->matchTables) return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), 0;
      }
      for (int32_t b = 0; b < bands && b < im->matchTables->count; ++b) {
        sc::yerr::Owned dropped;
        Ygda_BaseData* t = getContrastTable(im->layerStack->layers[b], &dropped);
        // A result of 0 leaves the table with the stack; otherwise it still belongs to this loop
        // and is deleted. A band without a readable table is passed over and its report dropped.
        if (t && ygda_BaseDataStackSet(im->matchTables, b, t, &dropped) != 0)
          ygda_BaseDataDelete(t);
      }
    }
    return 0;
  });
}

// Writes contrast tables from one set of statistics, so a pixel value is stretched over the same
// range in every output. The statistics are indexed by band, and stats must hold request->nbands
// entries. binIndexes picks between two ways of building the ramp.
template <typename Request>
void commonTables(Request* request, Ysta_Statistics** stats, Yint_InitData* init, bool binIndexes,
                  Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_CreateCommonLUTs";
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&]() -> int {
    if (!request || !stats) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input"), 0;
    std::vector<double> lo(static_cast<size_t>(request->nbands)),
        hi(static_cast<size_t>(request->nbands));
    for (int32_t b = 0; b < request->nbands; ++b) {
      const Ysta_Statistics& s = *stats[b];
      // The range is three standard deviations each side of the mean, cut at 0 below and at the
      // maximum above. With mean 100, deviation 40 and maximum 200, -20 becomes 0 and 220 becomes
      // 200.
      lo[static_cast<size_t>(b)] = std::max(0.0, s.mean - 3.0 * s.stddev);
      hi[static_cast<size_t>(b)] = std::min(s.maximum, s.mean + 3.0 * s.stddev);
    }
    Yerr_ErrorReport* cause = nullptr;
    for (int32_t k = 0; k < request->noutputs; ++k) {
      const Ymos_MosaicOutput* out = request->outputs[k];
      // An output skipped by the extent check has no file and no tables.
      if (!out || !out->filename || !yfio_FileExists(out->filename)) continue;
      sc::own::Names names(yimg_LayerGetNames(out->filename, init, &cause));
      if (!names) return e.fail(kOrigin, __LINE__, cause, u"Failed to get layer names!"), 0;
      sc::own::Stack stack(yimg_LayerStackOpen(names.get(), init, &cause, 0));
      if (!stack) return e.fail(kOrigin, __LINE__, cause, u"Failed to open image!"), 0;
      for (int32_t b = 0; b < request->nbands && b < stack->count; ++b) {
        Yimg_Layer* layer = stack->layers[b];
        if (yimg_DescriptorEntryCount(layer) < 1) continue;
        sc::yerr::Owned existing;
        // A layer that already has a readable table keeps it. The report of a failed read is
        // dropped, since having no table is the case this loop goes on with.
        if (sc::own::ContrastTable(yimg_ContrastTableRead(layer, &existing))) continue;
        sc::yerr::Owned dropped;
        sc::own::BinFunction bf(yimg_LayerBinFunctionGet(layer, &dropped));
        const int32_t n = bf ? bf->numBins : 0;
        sc::own::ContrastTable table(ysta_ContrastTableCreate(n, &cause));
        if (!table) return e.fail(kOrigin, __LINE__, cause, u"Failed to create contrast table!"), 0;
        const double step = n < 1 ? 0.0 : (bf->maxLimit - bf->minLimit) / n;
        const double l = lo[static_cast<size_t>(b)], h = hi[static_cast<size_t>(b)];
        // An empty range, such as that of a constant band with deviation 0, gets scale 0. That
        // avoids dividing by zero and makes the value ramp 0 throughout.
        const double scale = h <= l ? 0.0 : 1.0 / (h - l);
        if (binIndexes) {
          // The first drivers' form: a ramp between the bins of the range.
          const int32_t blo = ydsc_BinFunctionApply(bf.get(), l);
          const int32_t bhi = ydsc_BinFunctionApply(bf.get(), h);
          // With blo 10 and bhi 20, bin 10 gets 0.0, bin 15 gets 0.5 and bin 20 gets 1.0. When
          // both are the same bin, the first two arms cover each i, so the division by zero is not
          // reached.
          for (int32_t i = 0; i < n; ++i)
            table->values[i] = i < blo    ? 0.0
                               : i >= bhi ? 1.0
                                          : static_cast<double>(i - blo) / (bhi - blo);
        } else {
          // Each bin is judged by its lower edge. With minLimit 0, step 1 and a range of 50 to
          // 150, bin 100 gives (100 - 50) * 0.01 = 0.5, bin 20 is clamped to 0 and bin 180 to 1.
          for (int32_t i = 0; i < n; ++i)
            table->values[i] = std::clamp(((bf->minLimit + i * step) - l) * scale, 0.0, 1.0);
        }
        if (yimg_ContrastTableWrite(layer, table.get(), &cause) != 0)
          return e.fail(kOrigin, __LINE__, cause, u"Failed to write contrast table!"), 0;
      }
    }
    return 0;
  });
}

}  // namespace

extern "C" {

// Answers 1 at the first image whose footprint shares a polygon with the output's extent. The
// answer 0 also stands for a failure, so callers need err to tell the two apart.
int32_t ymos_CheckExtentIntersectsRegions(const Ymos_MosaicInfoX* request,
                                          const Ymos_MosaicOutput* output, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_CheckExtentIntersectsRegions";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, 0, [&]() -> int32_t {
    if (!request || !output) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input"), 0;
    // Owns the region built from the map information, while extent only points at it. It is
    // declared out here so that the region outlives the if block and lasts through the loop.
    sc::own::Region made;
    const Ymos_Region* extent = output->area;
    if (!extent) {
      if (!output->mapInfo) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input"), 0;
      Yerr_ErrorReport* cause = nullptr;
      made = extentRegion(*output->mapInfo, &cause);
      if (!made) return e.fail(kOrigin, __LINE__, cause, u"Cannot make the output extent"), 0;
      extent = made.get();
    }
    for (int32_t i = 0; i < request->nimages; ++i) {
      const Ymos_MosaicImageX* im = request->images[i];
      // An image without a footprint cannot make the output count as met. An intersection that
      // fails is treated likewise, its report dropped.
      if (!im || !im->footprint) continue;
      sc::yerr::Owned dropped;
      sc::own::Region both(ymos_PolyIntersect(extent, im->footprint, 0.0, &dropped));
      if (both && both->npolygons > 0) return 1;
    }
    return 0;
  });
}

// Writes one value to all layers of the stack, block by block. The first layer's size sets the
// blocks for every layer. An empty stack is no error and returns without a report.
void initLayerStackWithValue(Yimg_LayerStack* stack, double value, Ymet_MeterInfo* meter,
                             Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"initLayerStackWithValue";
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&]() -> int {
    if (!stack || stack->count < 1 || !stack->layers[0]) return 0;
    const int32_t width = stack->layers[0]->width, height = stack->layers[0]->height;
    // Partial blocks at the edges count as whole ones, matching the loops below. A layer 130 wide
    // and 100 high has 3 * 2 = 6 blocks, so each adds about 16.7 percent.
    const double blocks = std::ceil(height / static_cast<double>(kBlock)) *
                          std::ceil(width / static_cast<double>(kBlock));
    const double step = blocks > 0 ? 100.0 / blocks : 100.0;
    double done = 0.0;
    if (meter) {
      ymet_MeterInfoChangeTaskName(meter, u"Set the background value...", nullptr);
      ymet_MeterInfoPrint(meter, 0.0, nullptr);
    }
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Rect rect(yimg_PixelRectCreate(kBlock, kBlock, YGDA_F64, &cause));
    if (!rect) return e.fail(kOrigin, __LINE__, cause, u"No memory."), 0;
    auto* px = static_cast<double*>(rect->data);
    // Filled once and reused for each block and layer, as the value does not change.
    std::fill(px, px + kBlock * kBlock, value);
    for (int32_t row = 0; row < height; row += kBlock)
      for (int32_t col = 0; col < width; col += kBlock) {
        for (int32_t l = 0; l < stack->count; ++l)
          if (yimg_LayerWrite(stack->layers[l], col, row, kBlock, kBlock, rect.get(), &cause) != 0)
            return e.fail(kOrigin, __LINE__, cause, u"yimg_LayerWrite failed."), 0;
        done += step;
        if (meter) {
          ymet_MeterInfoPrint(meter, done, nullptr);
          sc::yerr::Owned dropped;
          // Cancelling is asked about once per block, after its layers are written, and only when
          // there is a meter. Blocks written before an interruption stay in the output.
          if (ymet_MeterCancelQuery(meter, &dropped))
            return e.fail(kOrigin, __LINE__, nullptr, u"Process interrupted"), 0;
        }
      }
    return 0;
  });
}

// Colour-table extension: the source's m entries, read as they are, then
// entries m to n - 1 ramping linearly from the source's last entry v to 1.0
// (0.5 when v is already at least 0.999), so that entry n - 1 holds the
// target value.  Class names beyond m get "Tmp_Name_%d" with the lowest
// numbers from m that none of the first m names uses.
void extendColorTableAndClassNames(Yimg_Layer* source, Yimg_Layer* target) {
  // There is no report parameter, so a failure just ends the work. Colours are written before
  // names, and a failure in between leaves the target with new colours and its former class names.
  sc::yerr::guardQuiet(u"extendColorTableAndClassNames", [&] {
    if (!source || !target) return;
    const int32_t n = yimg_DescriptorEntryCount(target);
    const int32_t m = yimg_DescriptorEntryCount(source);
    if (n < 1 || m < 1) return;
    // Only the entries the source holds are read; the rest are made here.
    const int32_t held = std::min(m, n);
    sc::yerr::Owned dropped;
    sc::own::ColorTable read(yimg_ColorTableRead(source, held, &dropped));
    if (!read || read->count < held) return;
    sc::own::ColorTable colours(ysta_ColorTableCreate(n, &dropped));
    if (!colours) return;
    for (int c = 0; c < 3; ++c) {
      double* channel = colours->channels[c];
      std::copy(read->channels[c], read->channels[c] + held, channel);
      // With 4 entries held, 8 wanted and v 0.2, the step is 0.2 and the made entries are 0.4,
      // 0.6, 0.8 and 1.0. When nothing is to be added, the loop does not run and step goes unused.
      // Each channel ramps from its own last value.
      const double v = channel[held - 1];
      const double to = v >= 0.999 ? 0.5 : 1.0;
      const double step = (to - v) / (n - held);
      for (int32_t i = held; i < n; ++i) channel[i] = v + step * (i - held + 1);
    }
    if (yimg_ColorTableWrite(target, colours.get(), &dropped) != 0) return;
    sc::own::Names heldNames(yimg_ClassNamesRead(source, held, &dropped));
    if (!heldNames) return;
    sc::own::Names names(ystr_StringListCreate(0));
    if (!names) return;
    // The list is first brought to n entries, with empty text for the made ones and for held names
    // that are absent, so that the loop below can set entries by index.
    for (int32_t i = 0; i < n; ++i) {
      const Ytxt_Text* s = i < held ? ystr_StringListGet(heldNames.get(), i) : nullptr;
      if (ystr_StringListAppend(names.get(), s ? s : u"") != 0) return;
    }
    // The counter only rises, so made names cannot repeat each other and only the held names need
    // comparing. With 3 held, one of them Tmp_Name_3, entries 3 and 4 become Tmp_Name_4 and
    // Tmp_Name_5.
    int32_t counter = held;
    for (int32_t i = held; i < n; ++i) {
      for (;; ++counter) {
        const std::u16string candidate = sc::ytxt::format(u"Tmp_Name_%d", counter);
        bool used = false;
        for (int32_t j = 0; j < held && !used; ++j) {
          const Ytxt_Text* s = ystr_StringListGet(names.get(), j);
          used = s && candidate == s;
        }
        if (!used) {
          ystr_StringListSet(names.get(), i, candidate.c_str());
          ++counter;
          break;
        }
      }
    }
    yimg_ClassNamesWrite(target, names.get(), &dropped);
  });
}

// Turns a layer's stored contrast table into a one-column data table that the caller owns. Null
// without a report means no layer, no descriptor entries or no readable table; null with a report
// means that building the result failed.
Ygda_BaseData* getContrastTable(Yimg_Layer* layer, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"getContrastTable";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Ygda_BaseData* {
    if (!layer) return nullptr;
    const int32_t count = yimg_DescriptorEntryCount(layer);
    if (count < 1) return nullptr;
    sc::yerr::Owned dropped;
    sc::own::ContrastTable ct(yimg_ContrastTableRead(layer, &dropped));
    if (!ct) return nullptr;
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Data table(ygda_BaseDataCreate(ct->count, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, &cause));
    if (!table) return e.fail(kOrigin, __LINE__, cause, u"TableCreate Failed"), nullptr;
    // The stored fractions are scaled to entry numbers: with 256 descriptor entries, 0.5 becomes
    // 127.5. No rounding is done.
    for (int32_t i = 0; i < ct->count; ++i)
      ygda_BaseDataSetElement(table.get(), i, 0, (count - 1) * ct->values[i]);
    sc::own::BinFunction bf(yimg_LayerBinFunctionGet(layer, &dropped));
    if (bf) {
      // The table needs its own copy, because bf is released when this body ends.
      table->binFunction = ydsc_BinFunctionCopy(bf.get());
      if (!table->binFunction)
        return e.fail(kOrigin, __LINE__, nullptr, u"BinFunctionCopy Failed"), nullptr;
    }
    return table.release();
  });
}

void ymos_ContrastTableX(Ymos_MosaicInfoX* request, Yint_InitData* init, Yerr_ErrorReport** err) {
  contrastTables(request, init, u"ymos_ContrastTableX", err);
}

void ymos_ContrastTable(Ymos_MosaicInfo* request, Yint_InitData* init, Yerr_ErrorReport** err) {
  contrastTables(request, init, u"ymos_ContrastTable", err);
}

// Passes false for binIndexes, so the ramp is computed from the lower edges of the bins.
void ymos_CreateCommonLUTsX(Ymos_MosaicInfoX* request, Ysta_Statistics** stats, Yint_InitData* init,
                            Yerr_ErrorReport** err) {
  commonTables(request, stats, init, false, err);
}

// Passes true, so the ramp runs evenly over bin numbers, whatever values the bins stand for.
void ymos_CreateCommonLUTs(Ymos_MosaicInfo* request, Ysta_Statistics** stats, Yint_InitData* init,
                           Yerr_ErrorReport** err) {
  commonTables(request, stats, init, true, err);
}

}  // extern "C"
