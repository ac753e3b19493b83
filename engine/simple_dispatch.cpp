// The dispatchers of the simple operations: every polygon of a region in
// order, each with an equal share of the meter, by the histogram or the
// intensity form of the image's generation.
#include "simple_operations_internal.hpp"

namespace {

// One origin serves every report of these dispatchers, so the message and not the origin tells the
// intensity form from the histogram form.
constexpr const char16_t* kOrigin = u"simpleOperations";

// What intensity matching reads of an image: its first match table (the
// intensity table, absent where the slot is empty) and its band range.
// Without match tables or a band range there is nothing to match with: a
// report.
bool intensityInputs(const Ygda_BaseDataStack* tables, const Ymos_IntensityRange* range,
                     const Ygda_BaseData** table, sc::yerr::Slot& e) {
  // The list, its count and its array are tested before entry 0 is read. The band range is
  // required as well, because the intensity form takes both.
  if (!tables || tables->count < 1 || !tables->entries || !range) {
    // The detailed report becomes the cause of the general one, so the outer message is the same
    // as when a polygon fails in the intensity form.
    Yerr_ErrorReport* cause =
        yerr_CreateErrorReport(kOrigin, __LINE__, YERR_CLASS_ERROR, nullptr,
                               u"The image has no match tables or band range for intensity "
                               u"matching",
                               nullptr);
    e.fail(kOrigin, __LINE__, cause, u"simpleOperationsWithIntensity failed");
    return false;
  }
  *table = tables->entries[0];
  return true;
}

// Calls form(polygon, share) for every polygon of the region; the first
// failure, wrapped in its form's message, stops the loop.
template <typename Form>
void eachPolygon(const Ymos_Region* region, double share, bool intensity, sc::yerr::Slot& e,
                 Form&& form) {
  // This also keeps the division below from a count of 0. An empty region is no error.
  if (!region || region->npolygons < 1 || !region->polygons) return;
  // A share of 60 over 4 polygons gives 15 to each, whatever their areas.
  const double each = share / region->npolygons;
  for (int32_t k = 0; k < region->npolygons; ++k) {
    // The form returns nothing, so a report in this fresh null cause is the only sign of failure.
    // What earlier polygons wrote is not undone here, and later ones are not started.
    Yerr_ErrorReport* cause = nullptr;
    form(&region->polygons[k], each, &cause);
    if (cause) {
      e.fail(kOrigin, __LINE__, cause,
             intensity ? u"simpleOperationsWithIntensity failed"
                       : u"simpleOperationsWithHistogram failed");
      return;
    }
  }
}

// The one-band dispatchers of both entry kinds (their members up to `use`
// are the same).
template <typename Entry>
void oneBandDispatch(sc::eng::Walk walk, Yimg_LayerStack* output, const Ymos_Region* region,
                     const Ymos_MosaicOutput* outputEntry, Entry* image, int32_t operation,
                     int32_t matchFlag, int32_t matchType, Yimg_PixelRect* mask,
                     Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter,
                     double share, Ymos_CBInfo** cbInfos, Yimg_Layer* clip, sc::yerr::Slot& e) {
  // The empty region is settled first, so it gives no report even when the output entry or the
  // image is null.
  if (!region || region->npolygons < 1) return;
  if (!outputEntry || !image) {
    e.fail(kOrigin, __LINE__, nullptr, u"Invalid input");
    return;
  }
  // Intensity matching needs matchFlag set and a type other than 0 and 1. With matchFlag 1, type 2
  // takes the intensity form and type 1 the histogram form. With matchFlag 0 the histogram form is
  // taken whatever the type, and it gets null instead of the match tables.
  const bool intensity = matchFlag != 0 && matchType != 0 && matchType != 1;
  const Ygda_BaseData* table = nullptr;
  // The table is looked up once, before the loop, so a missing input ends the call before any
  // polygon is processed. intensityInputs has by then made the report itself.
  if (intensity && !intensityInputs(image->matchTables, image->bandRange, &table, e)) return;
  eachPolygon(
      region, share, intensity, e, [&](const Ymos_Polygon* p, double each, Yerr_ErrorReport** err) {
        if (intensity)
          sc::eng::simpleOperationsWithIntensity(
              walk, output, image->layerStack, p, operation, outputEntry->mapInfo, mask, mosaic,
              inputBlock, table, image->bandRange, meter, each, cbInfos, clip, err);
        else
          sc::eng::simpleOperationsWithHistogram(walk, output, image->layerStack, p, operation,
                                                 outputEntry->mapInfo, mask, mosaic, inputBlock,
                                                 matchFlag ? image->matchTables : nullptr, meter,
                                                 each, cbInfos, clip, err);
      });
}

}  // namespace

namespace sc::eng {

// The stack counterpart of oneBandDispatch, with the same tests in the same order. The mosaic is a
// stack of bands, the null mask and the output's rotation go along to the forms, and there are no
// colour-balancing infos. The walk is the caller's choice here, while the function of the same
// name with C linkage fixes it to Fast. The rule that picks the form stands in both dispatchers
// and has to be changed in both.
void simpleOperationsXX(Walk walk, Yimg_LayerStack* output, const Ymos_Region* region,
                        const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                        int32_t operation, int32_t matchFlag, int32_t matchType,
                        Yimg_PixelRect* mask, Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                        Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
                        Yimg_Layer* clip, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!region || region->npolygons < 1) return;
  if (!outputEntry || !image) {
    e.fail(kOrigin, __LINE__, nullptr, u"Invalid input");
    return;
  }
  const bool intensity = matchFlag != 0 && matchType != 0 && matchType != 1;
  const Ygda_BaseData* table = nullptr;
  if (intensity && !intensityInputs(image->matchTables, image->bandRange, &table, e)) return;
  eachPolygon(region, share, intensity, e,
              [&](const Ymos_Polygon* p, double each, Yerr_ErrorReport** cause) {
                if (intensity)
                  simpleOperationsWithIntensityX(walk, output, image->layerStack, p, operation,
                                                 outputEntry->mapInfo, mask, mosaic, inputBlock,
                                                 table, image->bandRange, meter, each, clip,
                                                 nullMask, outputEntry->rotation, cause);
                else
                  simpleOperationsWithHistogramX(
                      walk, output, image->layerStack, p, operation, outputEntry->mapInfo, mask,
                      mosaic, inputBlock, matchFlag ? image->matchTables : nullptr, meter, each,
                      clip, nullMask, outputEntry->rotation, cause);
              });
}

}  // namespace sc::eng

extern "C" {

void simpleOperations(Yimg_LayerStack* output, const Ymos_Region* region,
                      const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImage* image,
                      int32_t operation, int32_t matchFlag, int32_t matchType, Yimg_PixelRect* mask,
                      Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                      Ymet_MeterInfo* meter, double share, Ymos_CBInfo** cbInfos,
                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&] {
    // This generation has no clip parameter, so null takes its place. Entry is deduced as
    // Ymos_MosaicImage here and as Ymos_MosaicImageX in simpleOperationsX.
    oneBandDispatch(sc::eng::Walk::Fast, output, region, outputEntry, image, operation, matchFlag,
                    matchType, mask, mosaic, inputBlock, meter, share, cbInfos, nullptr, e);
    return 0;
  });
}

void simpleOperationsX(Yimg_LayerStack* output, const Ymos_Region* region,
                       const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                       int32_t operation, int32_t matchFlag, int32_t matchType,
                       Yimg_PixelRect* mask, Yimg_PixelRect* mosaic,
                       Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
                       Ymos_CBInfo** cbInfos, Yimg_Layer* clip, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&] {
    oneBandDispatch(sc::eng::Walk::Fast, output, region, outputEntry, image, operation, matchFlag,
                    matchType, mask, mosaic, inputBlock, meter, share, cbInfos, clip, e);
    return 0;
  });
}

void simpleOperationsXX(Yimg_LayerStack* output, const Ymos_Region* region,
                        const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                        int32_t operation, int32_t matchFlag, int32_t matchType,
                        Yimg_PixelRect* mask, Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                        Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
                        Yimg_Layer* clip, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&] {
    // The qualified name and the leading Walk argument pick the internal function, not this one
    // again. It gets this function's slot as its err.
    sc::eng::simpleOperationsXX(sc::eng::Walk::Fast, output, region, outputEntry, image, operation,
                                matchFlag, matchType, mask, nullMask, mosaic, inputBlock, meter,
                                share, clip, e);
    return 0;
  });
}

}  // extern "C"
