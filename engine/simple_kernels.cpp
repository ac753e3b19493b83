// The simple kernels (overlay, average, maximum, minimum) over the block
// views: one templated loop per rule for the one-band and the stack forms.
#include <vector>

#include "block_views.hpp"
#include "kernels.hpp"
#include "radiometry_internal.hpp"
#include "simple_operations_internal.hpp"
#include "yerr.hpp"
#include "ymsc.h"

namespace {

using sc::eng::ByteView;
using sc::eng::Planes;
using sc::eng::SimpleRule;

// The rule's loop compiled for AVX2 as well, taken on processors that have it
// (the selections and the sums are exact, so both give the same values).
template <SimpleRule R, typename T, typename Test>
__attribute__((target("avx2"))) void combineAvx2(const Planes<T>& in, const Planes<T>& mos,
                                                 ByteView mask, int32_t w, int32_t h, T background,
                                                 Test test) {
  // The target attribute covers only the code generated inside this function, so simpleCombine has
  // to be inlined here to gain from AVX2; a separate call would run its ordinary build.
  sc::eng::simpleCombine<R>(in, mos, mask, w, h, background, test);
}

template <SimpleRule R, typename T, typename Test>
void combine(const Planes<T>& in, const Planes<T>& mos, ByteView mask, int32_t w, int32_t h,
             T background, Test test) {
  // The processor is asked before the call because AVX2 instructions fault where they are not
  // supported. The question is put once per call, not per pixel.
  if (sc::rad::haveAvx2Fma())
    combineAvx2<R>(in, mos, mask, w, h, background, test);
  else
    sc::eng::simpleCombine<R>(in, mos, mask, w, h, background, test);
}

// One input band into one mosaic band, with the null test of the values.
template <SimpleRule R>
void oneBand(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask,
             int32_t width, int32_t height, double background, const Yimg_NullValues* nullValues) {
  // The auto parameters let one body serve different pixel types and null tests. combine deduces T
  // from the views and from the background alike, so bg has to arrive in the pixel type itself.
  sc::eng::withBandPair(input, mosaic, mask, width, height, background, nullValues,
                        [&](auto& in, auto& mos, const ByteView& m, auto bg, auto test) {
                          combine<R>(in, mos, m, width, height, bg, test);
                        });
}

// Every band of the mosaic stack at once (the input has at least as many),
// with the null mask's test.
template <SimpleRule R>
void stack(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
           const Yimg_PixelRect* mask, int32_t width, int32_t height, double background,
           const Yimg_PixelRect* nullMask) {
  // m gets its value from byteView, so it may be used only past the test below. Without a null
  // mask nm stays empty and goes to withNullMask like that.
  ByteView m, nm{nullptr, 0};
  // Any mismatch ends the call with the mosaic untouched and without a report. The pixel types
  // must agree because a single T serves both stacks. The input may have more bands: with 4
  // against a mosaic of 3, only 3 input planes are asked for.
  if (!input || !mosaic || mosaic->count > input->count ||
      sc::eng::stackType(input) != sc::eng::stackType(mosaic) ||
      !sc::eng::byteView(mask, width, height, &m) ||
      (nullMask && !sc::eng::byteView(nullMask, width, height, &nm)))
    return;
  sc::eng::withPixelType(sc::eng::stackType(mosaic), [&](auto t) {
    using T = decltype(t);
    std::vector<T*> ip, mp;
    Planes<T> in, mos;
    if (!sc::eng::stackPlanes(input, mosaic->count, width, height, ip, &in) ||
        !sc::eng::stackPlanes(mosaic, mosaic->count, width, height, mp, &mos))
      return;
    sc::eng::withNullMask(nm, [&](auto test) {
      // The cast is needed because T is deduced from the background too, so a double beside planes
      // of another type would not compile. For an integer type it cuts off the fraction: 12.7
      // becomes 12.
      combine<R>(in, mos, m, width, height, static_cast<T>(background), test);
    });
  });
}

}  // namespace

namespace sc::eng {

bool simpleKernel(int32_t operation, const Yimg_PixelRect* input, Yimg_PixelRect* mosaic,
                  const Yimg_PixelRect* mask, int32_t width, int32_t height, double background,
                  const Yimg_NullValues* nullValues) {
  // The switch turns the run-time operation number into a rule fixed at compile time, so the
  // operation is not tested again inside the pixel loop.
  switch (operation) {
    case 0:
      oneBand<SimpleRule::Overlay>(input, mosaic, mask, width, height, background, nullValues);
      return true;
    case 1:
      oneBand<SimpleRule::Average>(input, mosaic, mask, width, height, background, nullValues);
      return true;
    case 2:
      oneBand<SimpleRule::Maximum>(input, mosaic, mask, width, height, background, nullValues);
      return true;
    case 3:
      oneBand<SimpleRule::Minimum>(input, mosaic, mask, width, height, background, nullValues);
      return true;
    default:
      // False means that the number is not 0 to 3 and that nothing was touched, which leaves the
      // operation to the caller.
      return false;
  }
}

// The numbers are those of simpleKernel and must stay in step with them. True says that the
// operation is one of the four, not that pixels were written: stack also returns quietly on inputs
// it does not accept.
bool simpleKernelX(int32_t operation, const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                   const Yimg_PixelRect* mask, int32_t width, int32_t height, double background,
                   const Yimg_PixelRect* nullMask) {
  switch (operation) {
    case 0:
      stack<SimpleRule::Overlay>(input, mosaic, mask, width, height, background, nullMask);
      return true;
    case 1:
      stack<SimpleRule::Average>(input, mosaic, mask, width, height, background, nullMask);
      return true;
    case 2:
      stack<SimpleRule::Maximum>(input, mosaic, mask, width, height, background, nullMask);
      return true;
    case 3:
      stack<SimpleRule::Minimum>(input, mosaic, mask, width, height, background, nullMask);
      return true;
    default:
      return false;
  }
}

double layerBackground(const Yimg_Layer* layer) {
  double value = 0.0;
  // The range test has to come before the pixel type indexes the table: 12 passes, 13 does not. A
  // missing layer, background value or conversion leaves the result at 0.0.
  if (layer && layer->backgroundValue && layer->pixelType >= 0 && layer->pixelType < 13) {
    const Ypxm_ConvertRow* table = ymsc_AddressOf_ypxm_Convert();
    // The row is the layer's own type and the column is double, so the single stored value is read
    // in the type it was kept in.
    Ypxm_ConvertFunction convert = table[layer->pixelType][YGDA_F64];
    if (convert) convert(layer->backgroundValue, &value, 1);
  }
  return value;
}

}  // namespace sc::eng

extern "C" {

// The name serves twice: as the function's name and, through u## #name, as the UTF-16 origin given
// to guard, so simpleOverlay reports as "simpleOverlay". The rule is fixed by the macro argument,
// so no operation number is involved.
#define SC_ONE_BAND_KERNEL(name, rule)                                                           \
  void name(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask,     \
            int32_t width, int32_t height, double background, const Yimg_NullValues* nullValues, \
            Yerr_ErrorReport** err) {                                                            \
    sc::yerr::Slot e(err);                                                                       \
    sc::yerr::guard(u## #name, e, 0, [&] {                                                       \
      oneBand<rule>(input, mosaic, mask, width, height, background, nullValues);                 \
      return 0;                                                                                  \
    });                                                                                          \
  }
// The stack form takes a null mask in place of the null values; otherwise the two macros follow
// the same pattern and should change together.
#define SC_STACK_KERNEL(name, rule)                                                       \
  void name(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,                \
            const Yimg_PixelRect* mask, int32_t width, int32_t height, double background, \
            const Yimg_PixelRect* nullMask, Yerr_ErrorReport** err) {                     \
    sc::yerr::Slot e(err);                                                                \
    sc::yerr::guard(u## #name, e, 0, [&] {                                                \
      stack<rule>(input, mosaic, mask, width, height, background, nullMask);              \
      return 0;                                                                           \
    });                                                                                   \
  }

// These lines define eight functions with C linkage: each rule once for a single band and once,
// with X at the end of the name, for a stack.
SC_ONE_BAND_KERNEL(simpleOverlay, SimpleRule::Overlay)
SC_ONE_BAND_KERNEL(simpleAverage, SimpleRule::Average)
SC_ONE_BAND_KERNEL(simpleMaximum, SimpleRule::Maximum)
SC_ONE_BAND_KERNEL(simpleMinimum, SimpleRule::Minimum)
SC_STACK_KERNEL(simpleOverlayX, SimpleRule::Overlay)
SC_STACK_KERNEL(simpleAverageX, SimpleRule::Average)
SC_STACK_KERNEL(simpleMaximumX, SimpleRule::Maximum)
SC_STACK_KERNEL(simpleMinimumX, SimpleRule::Minimum)

#undef SC_ONE_BAND_KERNEL
#undef SC_STACK_KERNEL

}  // extern "C"
