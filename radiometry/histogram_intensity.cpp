// Intensity histograms of three-band images: each band scaled by its range
// into the bins, the HLS lightness (smallest + largest) / 2 counted, inside
// a window or an overlap polygon, and the external reference's intensity
// histogram.
#include <cmath>
#include <vector>

#include "aoi_masks_internal.hpp"
#include "histogram_tiles.hpp"
#include "matching_work.hpp"

namespace {

constexpr const char16_t* kInvalid = u"Invalid data input";
// The most bins an intensity histogram may take (2^24): wider ranges are
// refused rather than allocated.
constexpr double kMaxBins = 16777216.0;

// Exactly three layers, none of them null, and a range for at least three bands. The code that
// follows indexes layers[0] to layers[2] and both range arrays without looking again, so
// intensity() asks this before it does anything else.
bool validInput(const Yimg_LayerStack* stack, const Ymos_IntensityRange* range) {
  return stack && stack->count == 3 && stack->layers[0] && stack->layers[1] && stack->layers[2] &&
         range && range->bandCount >= 3 && range->minimum && range->maximum;
}

// round(d) + 1 for the largest band range d, at least 256 above s8; 0 with
// a report when the ranges give no bins.
int32_t binsFor(const Ymos_IntensityRange* range, const Yimg_Layer* first, const char16_t* origin,
                sc::yerr::Slot& e) {
  // Starting at -1 tells a range with its ends swapped from a flat one: when no band has maximum
  // >= minimum, d stays negative and is refused below, while maximum equal to minimum gives d = 0
  // and is accepted. A NaN difference loses the comparison inside std::max and leaves d as it was.
  double d = -1.0;
  for (int32_t b = 0; b < 3; ++b) d = std::max(d, range->maximum[b] - range->minimum[b]);
  // This stands before the cast to an integer, so an infinite or huge range is turned away while
  // it is still a double.
  if (!(d >= 0.0) || !(d < kMaxBins))
    return e.fail(origin, __LINE__, nullptr, u"The intensity ranges give no usable bin count!"), 0;
  // A range of 0 to 1023 gives 1023 + 1 = 1024 bins, one for each whole step with both ends
  // counted. A range of 0 to 99.5 rounds to 100 and gives 101 bins, which the next line raises to
  // 256 for a pixel type above s8.
  int64_t bins = sc::mtc::roundHalfAway(d, 0, static_cast<int64_t>(kMaxBins)) + 1;
  if (first->pixelType > YGDA_S8 && bins < 256) bins = 256;
  return static_cast<int32_t>(bins);
}

// The histogram to count into: the given one (its bins, or the computed
// number given a direct bin function) or a new one, cleared.  Null with a
// report; made owns a new one.
Ysta_Histogram* prepareHistogram(Ysta_Histogram* given, const Ymos_IntensityRange* range,
                                 const Yimg_Layer* first, sc::own::Histogram& made,
                                 const char16_t* origin, sc::yerr::Slot& e) {
  // A histogram that brings its own bins keeps them, and the range has no say in their number.
  // IntensityScale later stretches each band over whatever bins are there. The rows must reach the
  // bin count, since counting writes straight into them.
  if (given && given->binFunction) {
    if (!sc::mtc::isTable(given) || given->rows < sc::mtc::binCount(given))
      return e.fail(origin, __LINE__, nullptr, kInvalid), nullptr;
    sc::mtc::clearCounts(given);
    return given;
  }
  const int32_t bins = binsFor(range, first, origin, e);
  if (bins < 1) return nullptr;
  Ysta_Histogram* h = given;
  if (!h) {
    Yerr_ErrorReport* cause = nullptr;
    // made holds the new table while the raw pointer h is used for the work, so an error return
    // frees it until the caller releases made.
    made.reset(ygda_BaseDataCreate(bins, 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, &cause));
    if (!made) return e.fail(origin, __LINE__, cause, u"TableCreate failed"), nullptr;
    h = made.get();
  } else if (!sc::mtc::isTable(h) || h->rows < bins) {
    // A given histogram without bins must hold the computed number.
    return e.fail(origin, __LINE__, nullptr, u"The histogram holds %d rows for %d bins!",
                  sc::mtc::isTable(h) ? h->rows : 0, bins),
           nullptr;
  }
  // The bins are attached to a given histogram as well. If the caller passes the same one again,
  // the first branch above takes it and its bin count stays fixed, even when the new range would
  // give another number.
  if (!(h->binFunction = ydsc_BinFunctionCreateDirect(0.0, bins)))
    return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  sc::mtc::clearCounts(h);
  return h;
}

// Each band's value into bin units; a band whose range is empty scales to 0.
class IntensityScale {
 public:
  // top_ is the index of the last bin, so a band's minimum lands on 0 and its maximum on bins - 1.
  // With 256 bins the scaled values run from 0 to 255.
  IntensityScale(const Ymos_IntensityRange* range, int32_t bins) : top_(bins - 1.0) {
    for (int b = 0; b < 3; ++b) {
      min_[b] = range->minimum[b];
      span_[b] = range->maximum[b] - range->minimum[b];
    }
  }
  double operator()(int b, double v) const {
    // For a range of 100 to 300 and 256 bins, the value 200 becomes 100 * 255 / 200 = 127.5.
    // Values outside the range are not cut here: 340 becomes 306, and the limits given to the
    // rounding in countIntensities have to deal with it. The test for 0 keeps a flat band from
    // dividing by 0.
    return span_[b] != 0.0 ? (v - min_[b]) * top_ / span_[b] : 0.0;
  }

 private:
  double top_;
  double min_[3], span_[3];
};

// Adds the tile's unmasked pixels to the histogram by their lightness.
void countIntensities(Ysta_Histogram* h, const IntensityScale& scale, const sc::mtc::Tile& t) {
  const int32_t bins = sc::mtc::usableBins(h);
  for (int32_t r = 0; r < t.rows; ++r) {
    // Row strides are in bytes, so the offset is added to a byte pointer before the cast to the
    // element type. The product is widened first, which keeps it from overflowing 32 bits on large
    // tiles.
    const auto* m = static_cast<const uint8_t*>(t.mask->data) +
                    static_cast<std::ptrdiff_t>(r) * t.mask->rowStride;
    const double* px[3];
    // The three bands are read as doubles whatever the layers' own pixel type, so the tile loop
    // has to deliver its pixel buffers in that type.
    for (int b = 0; b < 3; ++b)
      px[b] =
          reinterpret_cast<const double*>(static_cast<const char*>(t.pixels[b]->data) +
                                          static_cast<std::ptrdiff_t>(r) * t.pixels[b]->rowStride);
    for (int32_t c = 0; c < t.columns; ++c) {
      if (!m[c]) continue;
      double mn, mx, lightness;
      // The bands are scaled before they are compared, so smallest and largest are judged in bin
      // units and not in raw values. Scaled values of 40, 100 and 200 give the lightness (40 +
      // 200) / 2 = 120 and add 1 to bin 120.
      ymos_RgbToMinMaxIntensity(scale(0, px[0][c]), scale(1, px[1][c]), scale(2, px[2][c]), &mn,
                                &mx, &lightness);
      sc::mtc::at(h, static_cast<int32_t>(sc::mtc::roundHalfAway(lightness, 0, bins - 1))) += 1.0;
    }
  }
}

// The intensity histogram of a window or of an overlap polygon.
struct IntensityJob {
  // The entry points fill this struct by position in a braced list, so a field added, removed or
  // moved here must be changed in the same place in each of those lists. Neighbouring pointers of
  // the same type, such as active and exclusion, would swap without a compiler error.
  Ysta_Histogram* histogram;
  Yimg_LayerStack* stack;
  const Ymos_IntensityRange* range;
  const int32_t* rectangle;  // window: columns, rows, column, row
  const Ymos_Polygon* polygon;
  const Yfga_Polynomial* polynomial;  // first generation: AOIs in map coordinates
  const Yxfr_XForm* transform;
  // When set, the first layer goes to the area mask along with the areas, so that they can be
  // placed on its pixels. Otherwise the areas are used as they stand.
  bool mapAois;
  const Yaoi_AreaOfInterest* active;
  const Yaoi_AreaOfInterest* exclusion;
  const Ytxt_Text* spectralFile;
  Ymet_MeterInfo* meter;
  // The part of the meter, in percent, that this whole job may use up, spread evenly over its
  // tiles.
  double share;
  // Null, or an array of at least three entries, one for each band.
  Ymos_CBInfo** cbInfos;
  Ymos_IDInfo* dodging;
};

// A given histogram stays the caller's on failure; when the spectral layer
// or the area mask cannot be opened the histogram goes back as prepared,
// with the report.
Ysta_Histogram* intensity(const IntensityJob& job, const char16_t* origin, sc::yerr::Slot& e) {
  if (!validInput(job.stack, job.range))
    return e.fail(origin, __LINE__, nullptr, kInvalid), nullptr;
  Yimg_Layer* first = job.stack->layers[0];
  sc::own::Histogram made;
  // From here on a given histogram has lost its old counts, even if a later step fails. made stays
  // empty when the caller supplied the histogram, so releasing it is harmless in that case.
  Ysta_Histogram* h = prepareHistogram(job.histogram, job.range, first, made, origin, e);
  if (!h) return nullptr;

  sc::mtc::TileSource src;
  src.layers.assign(job.stack->layers, job.stack->layers + 3);
  if (job.cbInfos) src.cbInfos.assign(job.cbInfos, job.cbInfos + 3);
  src.dodging = job.dodging;
  sc::own::Block block;
  if (job.polygon) {
    block = sc::mtc::carryPolygon(job.polygon, job.polynomial, job.transform, origin, e);
    if (!block) return nullptr;
    // Only the polygon's bounding box within the image is read. The polygon itself goes along in
    // src.polygon, because the box also covers pixels outside its outline. block owns that polygon
    // and must live until the loop has run.
    const sc::mtc::Box box = sc::mtc::polygonBox(block.get(), first->width, first->height);
    src.column = box.column, src.row = box.row, src.columns = box.columns, src.rows = box.rows;
    src.polygon = block.get();
  } else if (job.rectangle) {
    // Sizes come first, then the origin: {200, 100, 50, 30} is a window 200 columns wide and 100
    // rows high that starts at column 50, row 30.
    src.columns = job.rectangle[0], src.rows = job.rectangle[1];
    src.column = job.rectangle[2], src.row = job.rectangle[3];
  } else {
    src.columns = first->width, src.rows = first->height;
  }
  // Nothing to read (a polygon outside the image, an empty window): the
  // histogram stays empty.
  if (src.columns < 1 || src.rows < 1) {
    made.release();
    return h;
  }
  // The empty case has left already, so both sides are at least 1 here. A window of 500 by 40 asks
  // for a tile of 64 by 40.
  src.tile = sc::mtc::workTile(std::min(64, src.columns), std::min(64, src.rows));

  // The guard needs a name: an unnamed temporary would end at this semicolon instead of lasting
  // until the function returns.
  const sc::mtc::Option27Guard option27(first);
  sc::own::Layer spectral;
  if (job.spectralFile) {
    spectral = sc::mtc::openSpectralLayer(job.spectralFile, origin, e);
    if (!spectral) {
      // Releasing made hands the still empty histogram to the caller although a report is set.
      // Callers therefore have to look at the report as well as at the pointer.
      made.release();
      return h;
    }
    src.spectral = spectral.get();
  }
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Aoi cut(ymos_AoiCut(job.active, job.exclusion, yint_GetInit(), &cause));
  yerr_DeleteErrorReport(cause);
  // The report was just freed and the pointer is used again for the mask, so it must go back to
  // null. Otherwise the failure below could pass on a report that no longer exists.
  cause = nullptr;
  sc::mtc::AreaMask mask;
  // A window without an active area counts every pixel; a polygon needs
  // the area mask.
  if ((cut || job.polygon) && !mask.load(cut.get(), job.mapAois ? first : nullptr, &cause)) {
    e.fail(origin, __LINE__, cause, u"Couldn't create raster AOI!");
    made.release();
    return h;
  }
  src.area = mask.layer();

  // src holds plain pointers into block, spectral and mask. They are declared before the loop and
  // so outlive it.
  sc::mtc::TileLoop loop;
  if (!loop.prepare(src, origin, e)) return nullptr;
  const IntensityScale scale(job.range, sc::mtc::usableBins(h));
  double percent = ymet_MeterInfoGetPercent(job.meter);
  // The meter moves on from the percentage it already shows. With a share of 40 and 20 tiles, each
  // tile adds 2.
  const double step = job.share / sc::mtc::tileCount(src.columns, src.rows, src.tile);
  const bool done = loop.run(
      [&](const sc::mtc::Tile& t) {
        countIntensities(h, scale, t);
        if (job.meter) ymet_MeterInfoPrint(job.meter, percent += step, nullptr);
        return true;
      },
      origin, e);
  // made frees a new histogram here. A given one stays with the caller and may hold the counts of
  // the tiles done so far.
  if (!done) return nullptr;
  made.release();
  return h;
}

}  // namespace

extern "C" {

// The middle value has no influence: 0.2, 0.8 and 0.5 give 0.2, 0.8 and (0.2 + 0.8) / 2 = 0.5.
// Each output may be null when the caller has no use for it.
void ymos_RgbToMinMaxIntensity(double r, double g, double b, double* min, double* max,
                               double* intensity) {
  const double lo = std::min(std::min(r, g), b), hi = std::max(std::max(r, g), b);
  if (min) *min = lo;
  if (max) *max = hi;
  if (intensity) *intensity = (lo + hi) * 0.5;
}

// A null rectangle means the whole image. The areas must already be in file coordinates, since
// mapAois is false here.
Ysta_Histogram* ymos_GetIntensityHistogram(
    Ysta_Histogram* histogram, Yimg_LayerStack* layerStack, const Ymos_IntensityRange* range,
    const int32_t* rectangle, const Yaoi_AreaOfInterest* activeArea,
    const Yaoi_AreaOfInterest* exclusionArea, const Ytxt_Text* spectralExcludeFile,
    Ymet_MeterInfo* meter, double share, Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo,
    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetIntensityHistogram";
  return sc::yerr::guard(origin, e, static_cast<Ysta_Histogram*>(nullptr), [&] {
    return intensity(
        {histogram, layerStack, range, rectangle, nullptr, nullptr, nullptr, false, activeArea,
         exclusionArea, spectralExcludeFile, meter, share, cbInfos, idInfo},
        origin, e);
  });
}

Ysta_Histogram* ymos_GetIntensityHistogramInPolygon(
    Ysta_Histogram* histogram, Yimg_LayerStack* layerStack, const Ymos_IntensityRange* range,
    const Ymos_Polygon* polygon, const Yfga_Polynomial* polynomial,
    const Yaoi_AreaOfInterest* activeArea, const Yaoi_AreaOfInterest* exclusionArea,
    const Ytxt_Text* spectralExcludeFile, Ymet_MeterInfo* meter, double share,
    Ymos_CBInfo** cbInfos, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetIntensityHistogramInPolygon";
  return sc::yerr::guard(
      origin, e, static_cast<Ysta_Histogram*>(nullptr), [&]() -> Ysta_Histogram* {
        if (!polygon) {
          // The whole image without dodging, its areas carried into its file
          // coordinates first.
          sc::mtc::FileAreas areas;
          // The stack has not been checked yet at this point, so the first layer is fetched with
          // care. validInput refuses a bad stack later, inside the call below.
          Yimg_Layer* first = layerStack && layerStack->count > 0 ? layerStack->layers[0] : nullptr;
          if (!sc::mtc::carryAreas(polynomial, activeArea, exclusionArea, first, areas, origin, e))
            return nullptr;
          Yerr_ErrorReport* cause = nullptr;
          Ysta_Histogram* whole = ymos_GetIntensityHistogram(
              histogram, layerStack, range, nullptr, areas.active, areas.exclusion,
              spectralExcludeFile, meter, share, cbInfos, nullptr, &cause);
          // A histogram can come back together with a report, when the spectral layer or the area
          // mask failed. The report is passed on and the histogram is still returned.
          if (!whole || cause) e.fail(origin, __LINE__, cause, u"IntensityHistogram failed");
          return whole;
        }
        return intensity(
            {histogram, layerStack, range, nullptr, polygon, polynomial, nullptr, true, activeArea,
             exclusionArea, spectralExcludeFile, meter, share, cbInfos, nullptr},
            origin, e);
      });
}

// Unlike the polynomial variant, this one takes the areas as they stand, without carrying them
// over from map coordinates, and it applies dodging with or without a polygon.
Ysta_Histogram* ymos_GetIntensityHistogramInPolygonX(
    Ysta_Histogram* histogram, Yimg_LayerStack* layerStack, const Ymos_IntensityRange* range,
    const Ymos_Polygon* polygon, const Yxfr_XForm* transform, const Yaoi_AreaOfInterest* activeArea,
    const Yaoi_AreaOfInterest* exclusionArea, const Ytxt_Text* spectralExcludeFile,
    Ymet_MeterInfo* meter, double share, Ymos_CBInfo** cbInfos, Ymos_IDInfo* idInfo,
    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetIntensityHistogramInPolygonX";
  return sc::yerr::guard(
      origin, e, static_cast<Ysta_Histogram*>(nullptr), [&]() -> Ysta_Histogram* {
        if (!polygon) {
          Yerr_ErrorReport* cause = nullptr;
          Ysta_Histogram* whole = ymos_GetIntensityHistogram(
              histogram, layerStack, range, nullptr, activeArea, exclusionArea, spectralExcludeFile,
              meter, share, cbInfos, idInfo, &cause);
          if (!whole || cause) e.fail(origin, __LINE__, cause, u"IntensityHistogram failed");
          return whole;
        }
        return intensity(
            {histogram, layerStack, range, nullptr, polygon, nullptr, transform, false, activeArea,
             exclusionArea, spectralExcludeFile, meter, share, cbInfos, idInfo},
            origin, e);
      });
}

Ysta_Histogram* ymos_GetExternalIntensityHistogramX(
    Ysta_Histogram* histogram, const Ymos_ExtReference* reference, Yimg_LayerStack* referenceStack,
    const Ymos_IntensityRange* range, Ymet_MeterInfo* meter, double share, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_GetExternalIntensityHistogramX";
  return sc::yerr::guard(
      origin, e, static_cast<Ysta_Histogram*>(nullptr), [&]() -> Ysta_Histogram* {
        if (!reference)
          return e.fail(origin, __LINE__, nullptr, u"Invalid external reference!"), nullptr;
        // No pixels are read on this path: the first layer gives the pixel type and the size, so
        // one layer is enough where validInput would ask for three. The meter is not moved.
        if (reference->usingParams == 1) {
          // The ideal Gaussian of the first mean and deviation, in the bins the
          // reference image's range gives.
          if (!referenceStack || referenceStack->count < 1 || !referenceStack->layers[0] ||
              !range || range->bandCount < 3 || !range->minimum || !range->maximum)
            return e.fail(origin, __LINE__, nullptr, kInvalid), nullptr;
          // The negated comparison also turns away a NaN deviation, which would otherwise spread
          // into every bin.
          if (!reference->mean || !reference->stdDev || !(reference->stdDev[0] > 0.0) ||
              !std::isfinite(reference->stdDev[0]) || !std::isfinite(reference->mean[0]))
            return e.fail(origin, __LINE__, nullptr,
                          u"The reference's standard deviation is not above 0!"),
                   nullptr;
          const Yimg_Layer* first = referenceStack->layers[0];
          sc::own::Histogram made;
          Ysta_Histogram* h = prepareHistogram(histogram, range, first, made, origin, e);
          if (!h) return nullptr;
          const double mean = reference->mean[0], sd = reference->stdDev[0];
          const double pixels =
              static_cast<double>(first->width) * static_cast<double>(first->height);
          const double sqrt2pi = std::sqrt(6.283185307179586);
          for (int32_t i = 0, n = sc::mtc::usableBins(h); i < n; ++i) {
            const double z = (i - mean) / sd;
            // The normal density at bin i, times the number of pixels, so the bins add up to about
            // the pixel count when the curve lies well inside them. Mean and deviation are in bin
            // units. For 1000 by 1000 pixels, mean 128 and deviation 50, bin 128 gets about 7979
            // and bin 178 about 4839.
            sc::mtc::at(h, i) = std::exp(-0.5 * z * z) * (1.0 / (sqrt2pi * sd)) * pixels;
          }
          made.release();
          return h;
        }
        // The reference image file, scaled with the reference image's range.
        sc::mtc::ReferenceFile file;
        if (!sc::mtc::openReferenceFile(reference, file, origin, e)) return nullptr;
        Yerr_ErrorReport* cause = nullptr;
        Ysta_Histogram* h =
            ymos_GetIntensityHistogram(histogram, file.stack.get(), range, nullptr, nullptr,
                                       nullptr, nullptr, meter, share, nullptr, nullptr, &cause);
        // Here a histogram that comes with a report counts as a failure too. It is deleted only if
        // the call made it, because the caller still owns the one it passed in.
        if (!h || cause) {
          if (h && h != histogram) ysta_HistogramDelete(h);
          return e.fail(origin, __LINE__, cause,
                        u"Couldn't get intensity histogram from external image!"),
                 nullptr;
        }
        return h;
      });
}

}  // extern "C"
