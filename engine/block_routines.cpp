// The block routines: null test and null masks, histogram match tables on an
// input block, clipped writes and name-list comparison.
#include <algorithm>
#include <vector>

#include "block_routines_internal.hpp"
#include "block_views.hpp"
#include "kernels.hpp"
#include "matching_internal.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "ytxt.h"

namespace {

using sc::eng::ByteView;
using sc::eng::Planes;

// Both clipped writers, the one for a layer and the one for a stack, report their failures under
// this one origin.
constexpr const char16_t* kClipOrigin = u"ymos_LayerWriteWithClipBoundary";

// The null values of a list, or none.
inline const double* values(const Yimg_NullValues* nv) {
  // Null comes back for a missing list, for a count of zero or below and for a list without
  // storage, so callers need a single test to see that there is nothing to look for.
  return nv && nv->count > 0 ? nv->values : nullptr;
}
// A list that claims 3 values but has no storage counts as 0, so the pair handed to the null test
// never promises values behind a null pointer.
inline int32_t count(const Yimg_NullValues* nv) { return nv && nv->values ? nv->count : 0; }

// Sets, for every pixel of the w x h block at (column, row) of the output
// whose clip value is 0, the background through set(c, r).  The clip layer
// is read in pieces of the output's tile size (its block size), cut at the
// block's end, into one buffer of at most the block's size.  False with a
// report when a piece cannot be read.
template <typename Set>
bool clipToBoundary(const Yimg_Layer* output, Yimg_Layer* clip, int32_t column, int32_t row,
                    int32_t w, int32_t h, Set&& set, sc::yerr::Slot& e) {
  // An output without a block size falls back to the whole width. With a tile width of 256, a
  // block 500 wide is read in pieces of 256 and 244.
  const int32_t tileW = std::min(output->blockWidth > 0 ? output->blockWidth : w, w);
  const int32_t tileH = std::min(output->blockHeight > 0 ? output->blockHeight : h, h);
  // An empty block has nothing to clip. That counts as success, so the caller still goes on to its
  // write.
  if (tileW < 1 || tileH < 1) return true;
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Rect piece(yimg_PixelRectCreate(tileW, tileH, YGDA_U8, &cause));
  if (!piece) {
    e.fail(kClipOrigin, __LINE__, cause, u"Unable to read raster AOI layer!");
    return false;
  }
  // The pieces start at the block's own corner, not at the output's tile grid: a block at column
  // 100 with 256-wide tiles reads its first piece from columns 100 to 355.
  for (int32_t pr = 0; pr < h; pr += tileH) {
    const int32_t ph = std::min(tileH, h - pr);
    for (int32_t pc = 0; pc < w; pc += tileW) {
      const int32_t pw = std::min(tileW, w - pc);
      // The clip layer is addressed with the output's columns and rows, so the two must share one
      // pixel grid.
      if (yimg_LayerRead(clip, column + pc, row + pr, pw, ph, piece.get(), &cause) != 0) {
        e.fail(kClipOrigin, __LINE__, cause, u"Unable to read raster AOI layer!");
        return false;
      }
      for (int32_t r = 0; r < ph; ++r) {
        // Rows advance by the buffer's own stride, not by pw, because the buffer keeps its full
        // width when the last piece of a row is narrower.
        const uint8_t* v = static_cast<const uint8_t*>(piece->data) +
                           static_cast<std::ptrdiff_t>(r) * piece->rowStride;
        for (int32_t c = 0; c < pw; ++c)
          if (v[c] == 0) set(pc + c, pr + r);
      }
    }
  }
  return true;
}

// The intensity match of the first three bands of a block, with the null
// test that withTest hands to its body.
template <typename WithTest>
void intensityBlock(int32_t width, int32_t height, Yimg_PixelRectStack* input,
                    const Ygda_BaseData* table, const Ymos_IntensityRange* range,
                    const Yimg_PixelRect* mask, WithTest&& withTest) {
  ByteView m;
  // Arguments that do not fit end the call without a report, and the block keeps its values.
  if (!input || !sc::mtc::isTable(table) || table->rows < 1 || !range || range->bandCount < 3 ||
      !range->minimum || !range->maximum || !sc::eng::byteView(mask, width, height, &m))
    return;
  // The pixel type is known only at run time. The value t merely carries it, so that the body
  // below is compiled for the matching T.
  sc::eng::withPixelType(sc::eng::stackType(input), [&](auto t) {
    using T = decltype(t);
    T* planes[3];
    if (input->count < 3 || !input->rects) return;
    for (int b = 0; b < 3; ++b) {
      // All three bands are checked before the match starts, so a band of another type or size
      // leaves the whole block unchanged rather than half matched.
      if (!sc::eng::viewable<T>(input->rects[b], width, height)) return;
      planes[b] = static_cast<T*>(input->rects[b]->data);
    }
    // One stride, the first band's, serves all three planes, so the bands have to share their row
    // layout.
    const Planes<T> rgb{planes, 3, input->rects[0]->rowStride};
    // The caller picks the kind of null test and hands it back through this inner lambda, so both
    // public variants share the checks above and the same match.
    withTest([&](auto test) {
      sc::eng::intensityMatch(rgb, m, width, height, table, range->minimum, range->maximum, test);
    });
  });
}

}  // namespace

extern "C" {

int32_t valueNotInList(double value, const double* list, int32_t n) {
  return sc::eng::valueNotIn(value, list, n);
}

void CreateNullMask(const Yimg_NullValues* nullValues, const Yimg_PixelRectStack* input,
                    int32_t width, int32_t height, Yimg_PixelRect* nullMask) {
  // Without null values the mask is left as it was, not cleared, so a caller must not read it in
  // that case.
  if (!values(nullValues) || !input) return;
  ByteView out;
  if (!sc::eng::byteView(nullMask, width, height, &out)) return;
  // The list of planes below allocates and may throw, which must not pass through a C entry point.
  sc::yerr::guardQuiet(u"CreateNullMask", 0, [&] {
    sc::eng::withPixelType(sc::eng::stackType(input), [&](auto t) {
      using T = decltype(t);
      // The bands present; a stack without any has no null pixel.
      std::vector<T*> planes;
      std::ptrdiff_t stride = 0;
      // Missing bands are skipped, and the stride comes from the first one present. With bands
      // {none, A, B} the view holds two planes and A's stride. A present band that does not fit
      // ends the call with the mask untouched.
      for (int32_t b = 0; b < input->count; ++b) {
        const Yimg_PixelRect* r = input->rects ? input->rects[b] : nullptr;
        if (!r) continue;
        if (!sc::eng::viewable<T>(r, width, height)) return;
        if (planes.empty()) stride = r->rowStride;
        planes.push_back(static_cast<T*>(r->data));
      }
      const Planes<T> in{planes.data(), static_cast<int32_t>(planes.size()), stride};
      sc::eng::withNullValues(values(nullValues), count(nullValues), [&](auto test) {
        sc::eng::buildNullMask(in, width, height, out, test);
      });
    });
    return 0;
  });
}

void CreateNullMaskSingleBand(const Yimg_NullValues* nullValues, const Yimg_PixelRect* input,
                              int32_t width, int32_t height, Yimg_PixelRect* nullMask) {
  if (!values(nullValues) || !input) return;
  ByteView out;
  if (!sc::eng::byteView(nullMask, width, height, &out)) return;
  sc::eng::withPixelType(input->pixelType, [&](auto t) {
    using T = decltype(t);
    // The view refers to this variable for its plane pointer, so it has to stay in scope for as
    // long as the view is used.
    T* plane = nullptr;
    Planes<T> in;
    if (!sc::eng::rectPlanes(input, width, height, plane, &in)) return;
    sc::eng::withNullValues(values(nullValues), count(nullValues), [&](auto test) {
      sc::eng::buildNullMask(in, width, height, out, test);
    });
  });
}

void histogramMatchBlock(int32_t width, int32_t height, Yimg_PixelRect* input,
                         const Ygda_BaseData* table, const Yimg_PixelRect* mask,
                         const Yimg_NullValues* nullValues, Yerr_ErrorReport** err) {
  // The report is only cleared here: a table, mask or block that is refused leaves the pixels as
  // they were without an error.
  if (err) *err = nullptr;
  ByteView m;
  if (!input || !sc::mtc::isTable(table) || table->rows < 1 ||
      !sc::eng::byteView(mask, width, height, &m))
    return;
  const sc::mtc::TableLookup lookup(table);
  sc::eng::withPixelType(input->pixelType, [&](auto t) {
    using T = decltype(t);
    T* plane = nullptr;
    Planes<T> block;
    if (!sc::eng::rectPlanes(input, width, height, plane, &block)) return;
    sc::eng::withNullValues(values(nullValues), count(nullValues), [&](auto test) {
      sc::eng::matchBand(block, 0, m, width, height, lookup, test);
    });
  });
}

void histogramMatchBlockX(int32_t width, int32_t height, Yimg_PixelRectStack* input,
                          const Ymos_MatchTables* tables, const Yimg_PixelRect* mask,
                          const Yimg_PixelRect* nullMask, Yerr_ErrorReport** err) {
  if (err) *err = nullptr;
  // The empty view stands for "no null mask" and is passed on as such when the caller gives none.
  ByteView m, nm{nullptr, 0};
  if (!input || !input->rects || !tables || !tables->entries ||
      !sc::eng::byteView(mask, width, height, &m))
    return;
  // A null mask that is given but does not fit the block stops the call; going on without it would
  // match null pixels too.
  if (nullMask && !sc::eng::byteView(nullMask, width, height, &nm)) return;
  // The shorter of the two lists sets the end: with 4 bands and 3 tables the fourth band keeps its
  // values. Each band is dispatched on its own pixel type.
  for (int32_t b = 0; b < input->count && b < tables->count; ++b) {
    // A band whose table slot is empty keeps its values.
    const Ygda_BaseData* table = tables->entries[b];
    if (!sc::mtc::isTable(table) || table->rows < 1 || !input->rects[b]) continue;
    const sc::mtc::TableLookup lookup(table);
    sc::eng::withPixelType(input->rects[b]->pixelType, [&](auto t) {
      using T = decltype(t);
      T* plane = nullptr;
      Planes<T> block;
      if (!sc::eng::rectPlanes(input->rects[b], width, height, plane, &block)) return;
      sc::eng::withNullMask(
          nm, [&](auto test) { sc::eng::matchBand(block, 0, m, width, height, lookup, test); });
    });
  }
}

void applyIntensityMatchRgb(int32_t width, int32_t height, Yimg_PixelRectStack* input,
                            const Ygda_BaseData* table, const Ymos_IntensityRange* bandRange,
                            const Yimg_PixelRect* mask, const Yimg_NullValues* nullValues,
                            Yerr_ErrorReport** err) {
  if (err) *err = nullptr;
  // Null pixels are found here by comparing pixel values with the list. The X variant takes a mask
  // instead, which stays valid after earlier steps have changed the pixels.
  intensityBlock(width, height, input, table, bandRange, mask, [&](auto&& body) {
    sc::eng::withNullValues(values(nullValues), count(nullValues), body);
  });
}

void applyIntensityMatchRgbX(int32_t width, int32_t height, Yimg_PixelRectStack* input,
                             const Ygda_BaseData* table, const Ymos_IntensityRange* bandRange,
                             const Yimg_PixelRect* mask, const Yimg_PixelRect* nullMask,
                             Yerr_ErrorReport** err) {
  if (err) *err = nullptr;
  ByteView nm{nullptr, 0};
  if (nullMask && !sc::eng::byteView(nullMask, width, height, &nm)) return;
  intensityBlock(width, height, input, table, bandRange, mask,
                 [&](auto&& body) { sc::eng::withNullMask(nm, body); });
}

void ymos_LayerWriteWithClipBoundary(Yimg_Layer* output, int32_t column, int32_t row, int32_t width,
                                     int32_t height, Yimg_PixelRect* block, Yimg_Layer* clip,
                                     double background, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!output || !block) {
    e.fail(kClipOrigin, __LINE__, nullptr, u"Unable to write to output mosaic!");
    return;
  }
  if (clip) {
    // Two flags keep the reports apart: ok turns false where a report has already been made
    // inside, typed where no pixel type matched and the report is still to be made.
    bool ok = true;
    const bool typed = sc::eng::withPixelType(block->pixelType, [&](auto t) {
      using T = decltype(t);
      T* plane = nullptr;
      Planes<T> view;
      if (!sc::eng::rectPlanes(block, width, height, plane, &view)) {
        e.fail(kClipOrigin, __LINE__, nullptr, u"Unable to write to output mosaic!");
        ok = false;
        return;
      }
      // The background goes into the caller's block itself, so the block is changed after the
      // call, and perhaps partly so when a later clip piece cannot be read. The value must fit T:
      // for 8-bit pixels 255.9 becomes 255, but 300 has no defined result.
      ok = clipToBoundary(
          output, clip, column, row, width, height,
          [&](int32_t c, int32_t r) { view.row(0, r)[c] = static_cast<T>(background); }, e);
    });
    if (!typed) {
      e.fail(kClipOrigin, __LINE__, nullptr, u"Unable to write to output mosaic!");
      return;
    }
    if (!ok) return;
  }
  Yerr_ErrorReport* cause = nullptr;
  if (yimg_LayerWrite(output, column, row, width, height, block, &cause) != 0)
    e.fail(kClipOrigin, __LINE__, cause, u"Unable to write to output mosaic!");
}

void ymos_LayerStackWriteWithClipBoundary(Yimg_LayerStack* output, int32_t column, int32_t row,
                                          int32_t width, int32_t height, Yimg_PixelRectStack* block,
                                          Yimg_Layer* clip, double background,
                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The first layer is required even without a clip layer; with one, its block size sets the size
  // of the clip pieces.
  if (!output || output->count < 1 || !output->layers || !output->layers[0] || !block) {
    e.fail(kClipOrigin, __LINE__, nullptr, u"Unable to write to output mosaic!");
    return;
  }
  if (clip) {
    bool ok = true;
    const bool typed = sc::eng::withPixelType(sc::eng::stackType(block), [&](auto t) {
      using T = decltype(t);
      std::vector<T*> planes;
      Planes<T> view;
      if (!sc::eng::stackPlanes(block, block->count, width, height, planes, &view)) {
        e.fail(kClipOrigin, __LINE__, nullptr, u"Unable to write to output mosaic!");
        ok = false;
        return;
      }
      ok = clipToBoundary(
          output->layers[0], clip, column, row, width, height,
          [&](int32_t c, int32_t r) {
            // One clip value decides for the pixel in every band, so no band keeps data outside
            // the boundary.
            for (int32_t b = 0; b < view.count; ++b) view.row(b, r)[c] = static_cast<T>(background);
          },
          e);
    });
    if (!typed) {
      e.fail(kClipOrigin, __LINE__, nullptr, u"Unable to write to output mosaic!");
      return;
    }
    if (!ok) return;
  }
  Yerr_ErrorReport* cause = nullptr;
  if (yimg_LayerStackWrite(output, column, row, width, height, block, &cause) != 0)
    e.fail(kClipOrigin, __LINE__, cause, u"Unable to write to output mosaic!");
}

int32_t stringListsEqual(const Ystr_StringList* a, const Ystr_StringList* b) {
  // Two missing lists are equal, but a missing list and an empty one are not.
  if (!a || !b) return !a && !b ? 1 : 0;
  if (a->count != b->count) return 0;
  // Names are looked up anywhere in b, so order does not matter: {x, y} against {y, x} gives 1.
  for (int32_t i = 0; i < a->count; ++i) {
    const Ytxt_Text* name = a->strings ? a->strings[i] : nullptr;
    bool found = false;
    for (int32_t j = 0; j < b->count && !found; ++j) {
      const Ytxt_Text* other = b->strings ? b->strings[j] : nullptr;
      // Comparing the pointers first lets two empty slots match and keeps null away from the text
      // comparison.
      found = name == other || (name && other && ytxt_Text_strcmp(name, other) == 0);
    }
    if (!found) return 0;
  }
  return 1;
}

}  // extern "C"
