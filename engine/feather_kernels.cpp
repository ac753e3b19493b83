// The feather kernels over the block views: one templated blend per weight
// rule for the one-band and the stack forms.
#include <vector>

#include "block_views.hpp"
#include "feather_distances.hpp"
#include "feather_kernels_internal.hpp"
#include "kernels.hpp"
#include "yerr.hpp"

namespace {

using sc::eng::ByteView;
using sc::eng::FeatherLines;
using sc::eng::FeatherRule;
using sc::eng::Planes;

// Without an index the distances are the reference's.
template <FeatherRule F, typename Blend>
void withDistances(const FeatherLines& lines, const sc::eng::IndexedDistances* index,
                   Blend&& blend) {
  // With an index, the blend runs here and returns, so the fallback below is neither built nor run
  // and `lines` goes unused in this function.
  if (index) return blend(*index);
  // Each of the three polylines goes through `present` before the distance source sees it, while
  // the reach is carried over unchanged. This filtered copy feeds the distances only: the callers'
  // lambdas still hand `featherBlend` the original `lines`.
  const FeatherLines l{sc::eng::present(lines.edge1), sc::eng::present(lines.edge2),
                       sc::eng::present(lines.piece), lines.reach};
  // The distance source is a temporary that lives just for this call, as does `l`, so a blend must
  // not keep a reference to either.
  blend(sc::eng::LineDistances{l});
}

// Works by nested callbacks: `withBandPair` supplies the two band views, the mask view, the
// background and the null test, `withDistances` supplies the distance source, and the innermost
// lambda joins them in one `featherBlend` call. The generic parameters let the compiler build a
// separate loop for each combination. `index` defaults to null, which is how the C entry points
// get the reference distances.
template <FeatherRule F>
void oneBand(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask,
             int32_t column, int32_t row, int32_t width, int32_t height, double background,
             const Yimg_NullValues* nullValues, const FeatherLines& lines,
             const sc::eng::IndexedDistances* index = nullptr) {
  sc::eng::withBandPair(input, mosaic, mask, width, height, background, nullValues,
                        [&](auto& in, auto& mos, const ByteView& m, auto bg, auto test) {
                          withDistances<F>(lines, index, [&](const auto& dist) {
                            // `column` and `row` shift block offsets into the coordinates of the
                            // lines: with column 100 and row 50, the pixel at offset (3, 2) is
                            // measured from (103, 52).
                            sc::eng::featherBlend<F>(in, mos, m, column, row, width, height, bg,
                                                     lines, test, dist);
                          });
                        });
}

// Stack counterpart of `oneBand`, which makes its own checks before blending. Each failed check
// returns before `featherBlend` is reached and sets no error, so a caller cannot tell a rejected
// block from a blended one by the error report.
template <FeatherRule F>
void stack(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
           const Yimg_PixelRect* mask, int32_t column, int32_t row, int32_t width, int32_t height,
           double background, const Yimg_PixelRect* nullMask, const FeatherLines& lines,
           const sc::eng::IndexedDistances* index = nullptr) {
  // `nm` starts with a null pointer and keeps it when no null mask is given; `withNullMask` below
  // receives that empty view.
  ByteView m, nm{nullptr, 0};
  // The order matters: the null tests must come before the counts are read. The mosaic decides how
  // many bands are blended, so 3 mosaic bands with 4 input bands pass, but 4 with 3 do not. A null
  // mask is optional, yet one that is given and gets no view stops the whole block instead of
  // being ignored.
  if (!input || !mosaic || mosaic->count > input->count ||
      sc::eng::stackType(input) != sc::eng::stackType(mosaic) ||
      !sc::eng::byteView(mask, width, height, &m) ||
      (nullMask && !sc::eng::byteView(nullMask, width, height, &nm)))
    return;
  // One pixel type serves both stacks because their types were compared above; `t` only carries
  // that type and its value is not used.
  sc::eng::withPixelType(sc::eng::stackType(mosaic), [&](auto t) {
    using T = decltype(t);
    // The pointer vectors are declared at this level so that they outlive the nested blend call
    // that uses the planes.
    std::vector<T*> ip, mp;
    Planes<T> in, mos;
    // Both calls ask for `mosaic->count` planes, so input and mosaic agree in band count even when
    // the input has more.
    if (!sc::eng::stackPlanes(input, mosaic->count, width, height, ip, &in) ||
        !sc::eng::stackPlanes(mosaic, mosaic->count, width, height, mp, &mos))
      return;
    sc::eng::withNullMask(nm, [&](auto test) {
      withDistances<F>(lines, index, [&](const auto& dist) {
        // The background is converted to the pixel type once, before the loop. For an integer type
        // the fraction is dropped, so 10.7 is compared as 10, and the value must fit the type's
        // range.
        sc::eng::featherBlend<F>(in, mos, m, column, row, width, height, static_cast<T>(background),
                                 lines, test, dist);
      });
    });
  });
}

// Runs a kernel body through the guard of the C boundary.
template <typename Body>
void guarded(const char16_t* origin, Yerr_ErrorReport** err, Body&& body) {
  // The slot is created outside the guarded call so that it is still there when `guard` has to
  // report through it.
  sc::yerr::Slot e(err);
  sc::yerr::guard(origin, e, 0, [&] {
    // The bodies return nothing, so a constant 0 satisfies `guard`, and its result is dropped.
    body();
    return 0;
  });
}

}  // namespace

namespace sc::eng {

// The feather type is tested once per block and becomes a template argument, so the pixel loop
// need not branch on it. Any value other than 0 and 1, such as -1 or 7, takes the last rule. There
// is no guard here, unlike in the C entry points, so an exception from below passes to the caller.
void featherKernel(int32_t featherType, const Yimg_PixelRect* input, Yimg_PixelRect* mosaic,
                   const Yimg_PixelRect* mask, int32_t column, int32_t row, int32_t width,
                   int32_t height, double background, const Yimg_NullValues* nullValues,
                   const FeatherLines& lines, const IndexedDistances* index) {
  if (featherType == 0)
    oneBand<FeatherRule::Edges>(input, mosaic, mask, column, row, width, height, background,
                                nullValues, lines, index);
  else if (featherType == 1)
    oneBand<FeatherRule::Cutline>(input, mosaic, mask, column, row, width, height, background,
                                  nullValues, lines, index);
  else
    oneBand<FeatherRule::CutlineDistance>(input, mosaic, mask, column, row, width, height,
                                          background, nullValues, lines, index);
}

// Follows the same choice of rule as `featherKernel`, and is likewise unguarded; a null mask takes
// the place of the null values.
void featherKernelX(int32_t featherType, const Yimg_PixelRectStack* input,
                    Yimg_PixelRectStack* mosaic, const Yimg_PixelRect* mask, int32_t column,
                    int32_t row, int32_t width, int32_t height, double background,
                    const Yimg_PixelRect* nullMask, const FeatherLines& lines,
                    const IndexedDistances* index) {
  if (featherType == 0)
    stack<FeatherRule::Edges>(input, mosaic, mask, column, row, width, height, background, nullMask,
                              lines, index);
  else if (featherType == 1)
    stack<FeatherRule::Cutline>(input, mosaic, mask, column, row, width, height, background,
                                nullMask, lines, index);
  else
    stack<FeatherRule::CutlineDistance>(input, mosaic, mask, column, row, width, height, background,
                                        nullMask, lines, index);
}

}  // namespace sc::eng

extern "C" {

void featherByEdges(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic, const Yimg_PixelRect* mask,
                    int32_t column, int32_t row, int32_t width, int32_t height, double background,
                    const Yimg_NullValues* nullValues, const Ymos_Polyline* edge1,
                    const Ymos_Polyline* edge2, double reach, Yerr_ErrorReport** err) {
  guarded(u"featherByEdges", err, [&] {
    // This rule is given no cutline piece, so that field is null.
    oneBand<FeatherRule::Edges>(input, mosaic, mask, column, row, width, height, background,
                                nullValues, {edge1, edge2, nullptr, reach});
  });
}

void featherByCutline(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic,
                      const Yimg_PixelRect* mask, int32_t column, int32_t row, int32_t width,
                      int32_t height, double background, const Yimg_NullValues* nullValues,
                      const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
                      const Ymos_Polyline* piece, Yerr_ErrorReport** err) {
  guarded(u"featherByCutline", err, [&] {
    // The signature has no reach, so the field is filled with 0.0.
    oneBand<FeatherRule::Cutline>(input, mosaic, mask, column, row, width, height, background,
                                  nullValues, {edge1, edge2, piece, 0.0});
  });
}

void featherByCutlineDistance(const Yimg_PixelRect* input, Yimg_PixelRect* mosaic,
                              const Yimg_PixelRect* mask, int32_t column, int32_t row,
                              int32_t width, int32_t height, double background,
                              const Yimg_NullValues* nullValues, const Ymos_Polyline* edge1,
                              const Ymos_Polyline* edge2, const Ymos_Polyline* piece, double reach,
                              Yerr_ErrorReport** err) {
  guarded(u"featherByCutlineDistance", err, [&] {
    oneBand<FeatherRule::CutlineDistance>(input, mosaic, mask, column, row, width, height,
                                          background, nullValues, {edge1, edge2, piece, reach});
  });
}

// In the stack entry points the null mask comes after the lines, whereas the one-band forms take
// their null values before them; `stack` itself expects it before the lines.
void featherByEdgesX(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                     const Yimg_PixelRect* mask, int32_t column, int32_t row, int32_t width,
                     int32_t height, double background, const Ymos_Polyline* edge1,
                     const Ymos_Polyline* edge2, double reach, const Yimg_PixelRect* nullMask,
                     Yerr_ErrorReport** err) {
  guarded(u"featherByEdgesX", err, [&] {
    stack<FeatherRule::Edges>(input, mosaic, mask, column, row, width, height, background, nullMask,
                              {edge1, edge2, nullptr, reach});
  });
}

void featherByCutlineX(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                       const Yimg_PixelRect* mask, int32_t column, int32_t row, int32_t width,
                       int32_t height, double background, const Ymos_Polyline* edge1,
                       const Ymos_Polyline* edge2, const Ymos_Polyline* piece,
                       const Yimg_PixelRect* nullMask, Yerr_ErrorReport** err) {
  guarded(u"featherByCutlineX", err, [&] {
    stack<FeatherRule::Cutline>(input, mosaic, mask, column, row, width, height, background,
                                nullMask, {edge1, edge2, piece, 0.0});
  });
}

void featherByCutlineDistanceX(const Yimg_PixelRectStack* input, Yimg_PixelRectStack* mosaic,
                               const Yimg_PixelRect* mask, int32_t column, int32_t row,
                               int32_t width, int32_t height, double background,
                               const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
                               const Ymos_Polyline* piece, double reach,
                               const Yimg_PixelRect* nullMask, Yerr_ErrorReport** err) {
  // No index is passed, so the distances come from the polylines directly.
  guarded(u"featherByCutlineDistanceX", err, [&] {
    stack<FeatherRule::CutlineDistance>(input, mosaic, mask, column, row, width, height, background,
                                        nullMask, {edge1, edge2, piece, reach});
  });
}

}  // extern "C"
