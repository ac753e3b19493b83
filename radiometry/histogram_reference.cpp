// The external reference: its record, and the reference histograms it
// stands for, read from a reference image file or built as ideal Gaussians
// from per-band means and standard deviations.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "matching_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "ymsc.h"
#include "ypxm.h"
#include "ystr.h"

namespace {

// A new array of n doubles holding the first values of src (as many as its
// heap block holds, zeros after them); null when out of memory.
double* copyValues(const double* src, int32_t n) {
  // The zeroed allocation makes the tail 0 without a second loop: with n = 5 and a source block of
  // 24 bytes, three values are copied and the last two stay 0.
  auto* out = static_cast<double*>(ymsc_HeapCalloc(static_cast<size_t>(n), sizeof(double)));
  if (!out) return nullptr;
  // The length is asked of the heap, so src must be the start of a block from the ymsc heap, not a
  // stack array or a pointer into the middle of one.
  const size_t held = ymsc_HeapBlockSize(src) / sizeof(double);
  std::memcpy(out, src, std::min(held, static_cast<size_t>(n)) * sizeof(double));
  return out;
}

// True when the heap array holds at least n doubles.
bool holds(const double* values, int32_t n) {
  // The null test comes first because the block size is asked only of a real pointer. Three bands
  // need 3 * 8 = 24 bytes; the division drops a partial double at the end.
  return values && ymsc_HeapBlockSize(values) / sizeof(double) >= static_cast<size_t>(n);
}

// Sets the excluded-value list of the first layer, as the option gives it,
// on the whole stack; reports of both calls are dropped.
void carryExcluded(Yimg_LayerStack* stack, Ygda_BaseData* (*get)(Yimg_Layer*, Yerr_ErrorReport**),
                   int32_t option) {
  sc::yerr::Owned dropped;
  sc::own::Data values(get(stack->layers[0], &dropped));
  // When the first layer gives no list, the option is not touched on any layer. The list stays
  // owned here and is released on return.
  if (values) yimg_LayerStackChangeOptions(stack, &dropped, option, values.get(), 0);
}

}  // namespace

namespace sc::mtc {

// The caller must have checked reference for null, since it is dereferenced at once. Names and
// stack go straight into out, so after a failure out may hold the names alone and its owner still
// has to release them.
bool openReferenceFile(const Ymos_ExtReference* reference, ReferenceFile& out,
                       const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  out.names.reset(yimg_LayerGetNames(reference->sourceFile.text, yint_GetInit(), &cause));
  if (!out.names || out.names->count < 1)
    return e.fail(origin, __LINE__, cause,
                  u"Couldn't get layer names from external histogram reference file!"),
           false;
  out.stack.reset(yimg_LayerStackOpen(out.names.get(), yint_GetInit(), &cause, 0));
  if (!out.stack || out.stack->count < 1)
    return e.fail(origin, __LINE__, cause, u"Couldn't open external histogram reference file!"),
           false;
  // Carried before any histogram is computed, so that all bands of the file are opened with the
  // excluded values of the first one. A failure here does not fail the opening.
  carryExcluded(out.stack.get(), yimg_HistogramAreValuesExcluded, YIMG_OPT_NULL_VALUES);
  carryExcluded(out.stack.get(), yimg_StatisticsAreValuesExcluded, YIMG_OPT_STATS_EXCLUDED);
  return true;
}

}  // namespace sc::mtc

extern "C" {

// The zeroed record has null pointers and cleared flags, which lets the copy below give up halfway
// without leaving stray pointers to free.
Ymos_ExtReference* ymos_ExtReferenceCreate(void) {
  return static_cast<Ymos_ExtReference*>(ymsc_HeapCalloc(1, sizeof(Ymos_ExtReference)));
}

// A deep copy: text and arrays get blocks of their own, so either record can be deleted without
// touching the other. Null comes back for a null reference and for lack of memory alike, and no
// report tells them apart.
Ymos_ExtReference* ymos_ExtReferenceCopy(const Ymos_ExtReference* reference, int32_t bands) {
  if (!reference) return nullptr;
  sc::own::ExtReference copy(ymos_ExtReferenceCreate());
  if (!copy) return nullptr;
  copy->useExternalReference = reference->useExternalReference;
  copy->usingParams = reference->usingParams;
  copy->sourceFile.length = reference->sourceFile.length;
  if (reference->sourceFile.text &&
      !(copy->sourceFile.text = ystr_Duplicate(reference->sourceFile.text)))
    return nullptr;
  // With bands below 1 the copy keeps null arrays even when the source has them. It then fails the
  // check for means and deviations if it is used with parameters.
  if (bands >= 1) {
    if (reference->mean && !(copy->mean = copyValues(reference->mean, bands))) return nullptr;
    if (reference->stdDev && !(copy->stdDev = copyValues(reference->stdDev, bands))) return nullptr;
  }
  return copy.release();
}

// The members go before the record, because their pointers are read from it.
void ymos_ExtReferenceDelete(Ymos_ExtReference* reference) {
  if (!reference) return;
  ymsc_HeapFree(reference->sourceFile.text);
  ymsc_HeapFree(reference->mean);
  ymsc_HeapFree(reference->stdDev);
  ymsc_HeapFree(reference);
}

Ygda_BaseDataStack* ymos_GetExternalHistogramStackFromFileX(Ygda_BaseDataStack* stack,
                                                            const Ymos_ExtReference* reference,
                                                            Ymet_MeterInfo* meter,
                                                            Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetExternalHistogramStackFromFileX";
  // Ownership of a given stack is taken before the first check, so every failing return frees it
  // and the caller must not use it again after null.
  sc::own::DataStack result(stack);
  if (!reference) return e.fail(origin, __LINE__, nullptr, u"Invalid external reference!"), nullptr;
  sc::mtc::ReferenceFile file;
  if (!sc::mtc::openReferenceFile(reference, file, origin, e)) return nullptr;
  // A given stack is prepared in place and stays in its owner. Only when none was given does the
  // preparation make a new one, which the owner then takes.
  if (result) {
    if (!sc::mtc::prepareLayerStack(result.get(), file.stack.get(), origin, e)) return nullptr;
  } else {
    result.reset(sc::mtc::prepareLayerStack(nullptr, file.stack.get(), origin, e));
    if (!result) return nullptr;
  }
  // Each band's histogram is the platform's of the whole file layer.
  const int32_t n = std::min(result->count, file.stack->count);
  // Only bands present on both sides are filled: a given stack of 4 entries and a file of 3 layers
  // get three new histograms, and the fourth entry stays as the preparation left it.
  for (int32_t b = 0; b < n; ++b) {
    Yerr_ErrorReport* cause = nullptr;
    Ysta_Histogram* h =
        yrga_FeatureSingleRasterHistogram(file.stack->layers[b], nullptr, nullptr, meter, &cause);
    if (!h) return e.fail(origin, __LINE__, cause, u"Error generating histogram!"), nullptr;
    // The old entry is deleted only once its successor exists, so a failure above leaves the stack
    // whole for its owner to free.
    ysta_HistogramDelete(result->entries[b]);
    result->entries[b] = h;
  }
  return result.release();
}

Ygda_BaseDataStack* ymos_GetExternalHistogramStackFromParamsX(Ygda_BaseDataStack* stack,
                                                              const Ymos_ExtReference* reference,
                                                              Yimg_LayerStack* referenceStack,
                                                              Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetExternalHistogramStackFromParamsX";
  sc::own::DataStack result(stack);
  if (!reference) return e.fail(origin, __LINE__, nullptr, u"Invalid external reference!"), nullptr;
  if (!referenceStack || referenceStack->count < 1 || !referenceStack->layers[0])
    return e.fail(origin, __LINE__, nullptr, u"Invalid reference layer stack!"), nullptr;
  // The reference layers supply the band layout and the bins here; their pixels are not read by
  // this function, which takes only the size of the first layer further down.
  if (result) {
    if (!sc::mtc::prepareLayerStack(result.get(), referenceStack, origin, e)) return nullptr;
  } else {
    result.reset(sc::mtc::prepareLayerStack(nullptr, referenceStack, origin, e));
    if (!result) return nullptr;
  }
  const int32_t bands = result->count;
  // Every band needs its mean and a standard deviation above 0: the
  // Gaussian divides by it.
  if (!holds(reference->mean, bands) || !holds(reference->stdDev, bands))
    return e.fail(origin, __LINE__, nullptr,
                  u"The reference has no mean and standard deviation for each of its %d bands!",
                  bands),
           nullptr;
  // The test is written as not greater than 0 so that a NaN deviation is refused too. All bands
  // are checked before any counts are written, and the message numbers bands from 1.
  for (int32_t b = 0; b < bands; ++b)
    if (!(reference->stdDev[b] > 0.0) || !std::isfinite(reference->stdDev[b]) ||
        !std::isfinite(reference->mean[b]))
      return e.fail(origin, __LINE__, nullptr,
                    u"The reference's standard deviation of band %d is not above 0!", b + 1),
             nullptr;

  const Yimg_Layer* first = referenceStack->layers[0];
  // Multiplied as doubles because the product can pass the int32 range: 50000 x 50000 is
  // 2,500,000,000 pixels.
  const double pixels = static_cast<double>(first->width) * static_cast<double>(first->height);
  const double sqrt2pi = std::sqrt(6.283185307179586);
  const int32_t* bytes = ymsc_AddressOf_ygda_NumBytesPerPixel();
  for (int32_t b = 0; b < bands; ++b) {
    Ysta_Histogram* h = result->entries[b];
    // Counts of any type: they are converted to it below.
    const int32_t n = h ? std::min(sc::mtc::binCount(h), h->rows) : 0;
    // A band without a histogram, bins or data is passed over, not reported, and the stack is
    // still returned.
    if (n < 1 || !h->data) continue;
    const double mean = reference->mean[b], sd = reference->stdDev[b];
    // The ideal counts, each evaluated at the value its bin stands for.
    std::vector<double> counts(static_cast<size_t>(n));
    // The normal density at the bin's value, scaled by the pixel count. With mean 100, deviation
    // 10 and 1,000,000 pixels, the bin for 110 has z = 1 and gets 0.6065 * 0.03989 * 1,000,000,
    // about 24,197.
    for (int32_t i = 0; i < n; ++i) {
      const double z = (sc::mtc::binValue(h->binFunction, i) - mean) / sd;
      counts[static_cast<size_t>(i)] = std::exp(-0.5 * z * z) * (1.0 / (sqrt2pi * sd)) * pixels;
    }
    // Stored in the histogram's own type.
    const int32_t size = h->pixelType >= 0 && h->pixelType <= YGDA_C128 ? bytes[h->pixelType] : 0;
    std::vector<unsigned char> buffer(static_cast<size_t>(n) * static_cast<size_t>(size));
    Yerr_ErrorReport* cause = nullptr;
    // The size test must stay first: a pixel type outside the table gives size 0 and an empty
    // buffer, which the conversion must not write to. When the conversion itself fails, cause is
    // still null and the report has no inner one.
    if (size < 1 ||
        ypxm_ConvertPixels(counts.data(), YGDA_F64, buffer.data(), h->pixelType, n) != 0 ||
        ygda_BaseDataSet(h, buffer.data(), 3, 0, &cause) != 0)
      return e.fail(origin, __LINE__, cause, u"Couldn't set the counts of band %d!", b + 1),
             nullptr;
  }
  return result.release();
}

Ygda_BaseDataStack* ymos_GetExternalHistogramStackX(Ygda_BaseDataStack* stack,
                                                    const Ymos_ExtReference* reference,
                                                    Yimg_LayerStack* referenceStack,
                                                    Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetExternalHistogramStackX";
  if (!reference) {
    // No callee has taken the stack yet, so it is freed here to keep the rule that a failure
    // consumes it.
    ymos_HistogramStackDelete(stack);
    return e.fail(origin, __LINE__, nullptr, u"Invalid external reference!"), nullptr;
  }
  Yerr_ErrorReport* cause = nullptr;
  // Only the value 1 selects the parameters; any other value reads the file. The reference stack
  // matters only to the first branch and the meter only to the second.
  if (reference->usingParams == 1) {
    // The stack passes to the callee, which frees it on failure, so it must not be deleted again
    // here. The callee's report becomes the cause of the one made under this origin.
    Ygda_BaseDataStack* made =
        ymos_GetExternalHistogramStackFromParamsX(stack, reference, referenceStack, &cause);
    if (!made) e.fail(origin, __LINE__, cause, u"Couldn't get external histogram from parameters!");
    return made;
  }
  Ygda_BaseDataStack* made =
      ymos_GetExternalHistogramStackFromFileX(stack, reference, meter, &cause);
  if (!made) e.fail(origin, __LINE__, cause, u"Couldn't get external histogram from file!");
  return made;
}

}  // extern "C"
