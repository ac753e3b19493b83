// The matching drivers: whole-image and overlap matching, by histogram
// (one table per band) or by intensity (one table of the lightness), for
// both generations of work record.  A driver checks the record first (the
// reference index, every image's layers and tables against the bands of
// image 0), gathers the reference's histograms once, gives the reference
// identity tables (unless an X record's external reference is in use, when
// every image is matched to it) and then stores each image's tables as
// they are made, asking for cancellation before each image (and band).
#include <algorithm>
#include <memory>
#include <vector>

#include "matching_work.hpp"
#include "sc_mosaic_owners.hpp"

namespace {

using sc::mtc::FileAreas;
using sc::mtc::Work;

// Turns an image set into lookup tables, one per band or one per image, that carry each image's
// pixel counts onto those of a reference. Eight entry points go through one template into four
// drivers, and both kinds of record reach a driver as the same Work view. Within a driver the
// order matters: the record is checked first because later steps index it unchecked, then the
// reference histogram is made, then the loop over images matches against it. Histograms belong to
// local owners and are freed on every return, while finished tables go into the record. A failure
// or cancellation files a report and stops, and nothing here takes back tables stored before it.
constexpr const char16_t* kAborted = u"Histogram matching aborted";
constexpr const char16_t* kMatchFailed = u"HistogramMatch Failed";

// Cancellation is the process-wide flag's.
bool cancelled() { return ymet_MeterCancelQuery(nullptr, nullptr) != 0; }

// The record can be worked: ref names an image, and every image has the
// bands of image 0 (exactly three for intensity matching) with a table slot
// for each; bands receives the band count.
bool checkRecord(const Work& w, int32_t ref, bool intensity, int32_t& bands, const char16_t* origin,
                 sc::yerr::Slot& e) {
  // The arrays are tested before anything else because the checks below read through them with
  // stack() and tables().
  if (w.imageCount < 1 || !w.layerStacks || !w.matchTables)
    return e.fail(origin, __LINE__, nullptr, u"Invalid work record!"), false;
  // The index is zero-based, but reports count images from 1: ref 4 in a record of 4 images is
  // reported as 5 of 4.
  if (ref < 0 || ref >= w.imageCount)
    return e.fail(origin, __LINE__, nullptr, u"Invalid reference image %d of %d images!", ref + 1,
                  w.imageCount),
           false;
  // Image 0 is tested by itself first, so a bad layer count there gets the short message rather
  // than the one in the loop that compares images.
  if (intensity && (!w.stack(0) || w.stack(0)->count != 3))
    return e.fail(origin, __LINE__, nullptr, u"Invalid data input"), false;
  if (!w.tables(0))
    return e.fail(origin, __LINE__, nullptr, u"Image 1 has no match tables!"), false;
  // Intensity matching stores a single table, made from three layers, so bands is 1 while layers
  // is 3. Otherwise image 0's table count sets both: with 4 tables, every image needs at least 4
  // layers and 4 tables.
  bands = intensity ? 1 : w.tables(0)->count;
  const int32_t layers = intensity ? 3 : bands;
  // The loop starts at image 0 on purpose: so far only its table count has been read, and its
  // layers must cover that count too.
  for (int32_t k = 0; k < w.imageCount; ++k) {
    const Yimg_LayerStack* s = w.stack(k);
    const Ymos_MatchTables* t = w.tables(k);
    // Intensity needs exactly three layers. Band matching accepts extra layers, and the drivers
    // then leave those beyond bands unmatched.
    const bool layersFit = s && (intensity ? s->count == 3 : s->count >= layers);
    if (!layersFit || !t || t->count < bands)
      return e.fail(origin, __LINE__, nullptr,
                    u"Image %d has %d layers and %d match tables for the %d bands of image 1!",
                    k + 1, s ? s->count : 0, t ? t->count : 0, layers),
             false;
    // Every layer of the stack is tested, including those beyond the band count, so the drivers
    // can index layers without a null test.
    for (int32_t l = 0; l < s->count; ++l)
      if (!s->layers[l])
        return e.fail(origin, __LINE__, nullptr, u"Image %d has no layer %d!", k + 1, l + 1), false;
  }
  return true;
}

// Image k's file-coordinate areas, converted once per run.
class AreaCache {
 public:
  // Sizes the cache by imageCount, so it may be built only after checkRecord has ruled out a count
  // below 1. The Work is held by reference and must outlive the cache.
  explicit AreaCache(const Work& w) : w_(w), areas_(static_cast<size_t>(w.imageCount)) {}
  // Converts on the first request and returns the stored areas afterwards. The pointer belongs to
  // the cache and stays valid as long as the cache does. The band-by-band driver gains most, since
  // it asks for the same image once per band.
  const FileAreas* get(int32_t k, const char16_t* origin, sc::yerr::Slot& e) {
    auto& slot = areas_[static_cast<size_t>(k)];
    if (!slot) {
      auto made = std::make_unique<FileAreas>();
      // A failed conversion returns before the slot is filled, so a half-made result is never
      // handed out by a later call.
      if (!w_.fileAreas(k, *made, origin, e)) return nullptr;
      slot = std::move(made);
    }
    return slot.get();
  }

 private:
  const Work& w_;
  std::vector<std::unique_ptr<FileAreas>> areas_;
};

// The identity tables of a histogram stack's first bands into tables; false
// with a report.
bool identityTables(const Ygda_BaseDataStack* histograms, int32_t bands, Ymos_MatchTables* tables,
                    const char16_t* origin, sc::yerr::Slot& e) {
  for (int32_t b = 0; b < bands; ++b) {
    Yerr_ErrorReport* cause = nullptr;
    // A null reference histogram is how an identity table is requested here; the histogram itself
    // is passed in the image position.
    Ygda_BaseData* id = ymos_HistogramMatch(nullptr, nullptr, histograms->entries[b], &cause);
    if (!id) return e.fail(origin, __LINE__, cause, kMatchFailed), false;
    // The table is handed over to storeTable and is neither freed nor used here afterwards,
    // whichever way the call ends.
    if (!sc::mtc::storeTable(tables, b, id, origin, e)) return false;
  }
  return true;
}

// A table from the image's histogram to the reference's, stored at index.
bool matchAndStore(const Ysta_Histogram* reference, const Ysta_Histogram* image,
                   Ymos_MatchTables* tables, int32_t index, const char16_t* origin,
                   sc::yerr::Slot& e) {
  // The argument order sets the direction: the reference comes first and the image second, so the
  // table leads from the image's values to the reference's. Swapping them would still compile, as
  // both have the same type.
  Yerr_ErrorReport* cause = nullptr;
  Ygda_BaseData* table = ymos_HistogramMatch(nullptr, reference, image, &cause);
  if (!table) return e.fail(origin, __LINE__, cause, kMatchFailed), false;
  return sc::mtc::storeTable(tables, index, table, origin, e);
}

// The reference's whole histogram stack: the external reference's, or the
// reference image's inside its areas (band count checked).
sc::own::HistogramStack referenceStack(const Work& w, int32_t ref, int32_t bands, AreaCache& areas,
                                       Ymet_MeterInfo* meter, const char16_t* origin,
                                       sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::HistogramStack s;
  if (w.external()) {
    // The external path still passes the stack of image ref, so ref has to name a real image even
    // when that image is not the reference. No areas are converted on this path.
    s.reset(ymos_GetExternalHistogramStackX(nullptr, w.ext, w.stack(ref), meter, &cause));
  } else {
    const FileAreas* a = areas.get(ref, origin, e);
    if (!a) return nullptr;
    s.reset(ymos_GetHistogramStack(nullptr, w.stack(ref), a->active, a->exclusion,
                                   w.spectralFile(ref), meter, w.cb(ref), w.dodging(ref), &cause));
  }
  // This test must come before the band loop, which reads the stack's count and entries.
  if (!s) return e.fail(origin, __LINE__, cause, u"HistogramStackCreate Failed"), nullptr;
  // An external reference file may hold fewer layers than the run's bands.
  for (int32_t b = 0; b < bands; ++b)
    if (b >= s->count || !s->entries[b])
      return e.fail(origin, __LINE__, nullptr, u"The reference has no histogram for band %d!",
                    b + 1),
             nullptr;
  return s;
}

// The reference's intensity histogram, external or of the reference image.
sc::own::Histogram referenceIntensity(const Work& w, int32_t ref, AreaCache& areas,
                                      Ymet_MeterInfo* meter, double share, const char16_t* origin,
                                      sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Histogram h;
  if (w.external()) {
    h.reset(ymos_GetExternalIntensityHistogramX(nullptr, w.ext, w.stack(ref), w.range(ref), meter,
                                                share, &cause));
    // A report counts as failure even if a histogram came back with it; the owner then frees that
    // histogram on return.
    if (!h || cause)
      return e.fail(origin, __LINE__, cause, u"Couldn't get external intensity histogram!"),
             nullptr;
    return h;
  }
  const FileAreas* a = areas.get(ref, origin, e);
  if (!a) return nullptr;
  // Passing null for the histogram asks for a new one, which the local owner takes at once.
  h.reset(ymos_GetIntensityHistogram(nullptr, w.stack(ref), w.range(ref), nullptr, a->active,
                                     a->exclusion, w.spectralFile(ref), meter, share, w.cb(ref),
                                     w.dodging(ref), &cause));
  if (!h || cause) return e.fail(origin, __LINE__, cause, u"IntensityHistogram Failed"), nullptr;
  return h;
}

// Image i's whole intensity histogram.
sc::own::Histogram imageIntensity(const Work& w, int32_t i, AreaCache& areas, Ymet_MeterInfo* meter,
                                  double share, const char16_t* origin, sc::yerr::Slot& e) {
  // The areas are fetched first, and their failure has already been reported through e, so a bare
  // null is enough here.
  const FileAreas* a = areas.get(i, origin, e);
  if (!a) return nullptr;
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Histogram h(ymos_GetIntensityHistogram(nullptr, w.stack(i), w.range(i), nullptr,
                                                  a->active, a->exclusion, w.spectralFile(i), meter,
                                                  share, w.cb(i), w.dodging(i), &cause));
  if (!h || cause) return e.fail(origin, __LINE__, cause, u"IntensityHistogram failed"), nullptr;
  return h;
}

// The images matched after the reference's tables, in index order: all of
// them with an external reference, else all but the reference.
std::vector<int32_t> imagesToMatch(const Work& w, int32_t ref) {
  // With 4 images and ref 1 this gives 0, 2, 3. With an external reference it gives 0, 1, 2, 3,
  // because image 1 then needs a real table as well.
  std::vector<int32_t> out;
  for (int32_t i = 0; i < w.imageCount; ++i)
    if (i != ref || w.external()) out.push_back(i);
  return out;
}

// Recorded on a layer or a stack once it is matched.
void markLayer(Yimg_Layer* layer) {
  // Any report from the option change lands in this local and is dropped with it, so failing to
  // set the mark does not fail a match whose table is already stored.
  sc::yerr::Owned dropped;
  yimg_LayerChangeOptions(layer, &dropped, YIMG_OPT_RECORD_4, -4, 0);
}
// The counterpart for a whole stack, used where an image is finished in one step; a failure to set
// the mark is ignored in the same way.
void markStack(Yimg_LayerStack* stack) {
  sc::yerr::Owned dropped;
  yimg_LayerStackChangeOptions(stack, &dropped, YIMG_OPT_RECORD_4, -4, 0);
}

// ---- Whole-image matching ----

void histogramWhole(const Work& w, int32_t ref, Ymet_MeterInfo* meter, const char16_t* origin,
                    sc::yerr::Slot& e) {
  int32_t bands = 0;
  if (!checkRecord(w, ref, false, bands, origin, e)) return;
  const int32_t n = w.imageCount;
  // One step is one band of one image. With 3 bands and 4 images s is about 8.33: the reference
  // takes the first 3 steps, 0 to 25, and the 9 steps of the other three images bring the meter to
  // 100.
  const double s = 100.0 / (static_cast<double>(bands) * n);
  double p = bands * s;
  if (meter) {
    ymet_MeterInfoPrint(meter, 0.0, nullptr);
    ymet_MeterInfoSet(meter, 0.0, bands * s);
  }
  AreaCache areas(w);
  sc::own::HistogramStack reference = referenceStack(w, ref, bands, areas, meter, origin, e);
  if (!reference) return;
  // With an external reference no identity tables are made, because image ref is then in the list
  // below and gets its tables like the others.
  if (!w.external() && !identityTables(reference.get(), bands, w.tables(ref), origin, e)) return;

  const std::vector<int32_t> images = imagesToMatch(w, ref);
  // Band 0 of every image before band 1 of any.
  for (int32_t b = 0; b < bands; ++b)
    for (int32_t i : images) {
      // The range is set before the gatherer runs, so that the meter passed to it covers just this
      // step, and p moves on for the next one.
      if (meter) {
        ymet_MeterInfoSet(meter, p, p + s);
        p += s;
      }
      // Asked once per band and image. Since the bands form the outer loop, a cancelled run can
      // leave images with tables for the early bands only.
      if (cancelled()) return e.fail(origin, __LINE__, nullptr, kAborted);
      const FileAreas* a = areas.get(i, origin, e);
      if (!a) return;
      // Cannot be null or out of range: checkRecord required at least bands layers in each stack
      // and tested each layer.
      Yimg_Layer* layer = w.stack(i)->layers[b];
      Yerr_ErrorReport* cause = nullptr;
      // A fresh owner for each step, and the gatherers get null for the histogram. They add to a
      // histogram they are given without clearing it, so reusing one would mix the counts of
      // several images.
      sc::own::Histogram h;
      if (a->exclusion) {
        h.reset(ymos_GetHistogramWithExclude(nullptr, layer, a->active, a->exclusion,
                                             w.spectralFile(i), meter, w.cb(i, b), w.dodging(i),
                                             &cause));
        if (!h) return e.fail(origin, __LINE__, cause, u"Failed to get histogram with exclusions!");
      } else {
        h.reset(ymos_GetHistogramWithActiveArea(nullptr, layer, a->active, w.spectralFile(i), meter,
                                                w.cb(i, b), w.dodging(i), &cause));
        if (!h)
          return e.fail(origin, __LINE__, cause, u"Failed to get histogram with active area!");
      }
      // The table is stored under the band's own index, which pairs layer b, reference entry b and
      // table b.
      if (!matchAndStore(reference->entries[b], h.get(), w.tables(i), b, origin, e)) return;
      // Only X records are marked, and layer by layer, since the other bands of this image may
      // still be waiting for their turn.
      if (w.x) markLayer(layer);
    }
  if (meter) {
    // The last step left the meter on a narrow range, so the full range is restored before 100 is
    // printed. Early returns skip this.
    ymet_MeterInfoSet(meter, 0.0, 100.0);
    ymet_MeterInfoPrint(meter, 100.0, nullptr);
  }
}

// Matches through a single table per image, kept in slot 0, in contrast to the one table per band
// of histogramWhole. Progress is printed as absolute positions: with 4 images s is 25, the
// reference ends at 25 and the others at 50, 75 and 100.
void intensityWhole(const Work& w, int32_t ref, Ymet_MeterInfo* meter, const char16_t* origin,
                    sc::yerr::Slot& e) {
  int32_t bands = 0;
  if (!checkRecord(w, ref, true, bands, origin, e)) return;
  // The share is passed to the gatherers along with the meter; without a meter it is 0.
  const double s = meter ? 100.0 / w.imageCount : 0.0;
  if (meter) ymet_MeterInfoPrint(meter, 0.0, nullptr);
  AreaCache areas(w);
  sc::own::Histogram reference = referenceIntensity(w, ref, areas, meter, s, origin, e);
  if (!reference) return;
  double p = s;
  if (meter) ymet_MeterInfoPrint(meter, p, nullptr);
  if (!w.external()) {
    Yerr_ErrorReport* cause = nullptr;
    Ygda_BaseData* id = ymos_HistogramMatch(nullptr, nullptr, reference.get(), &cause);
    if (!id) return e.fail(origin, __LINE__, cause, kMatchFailed);
    if (!sc::mtc::storeTable(w.tables(ref), 0, id, origin, e)) return;
  }
  for (int32_t i : imagesToMatch(w, ref)) {
    if (cancelled()) return e.fail(origin, __LINE__, nullptr, kAborted);
    sc::own::Histogram h = imageIntensity(w, i, areas, meter, s, origin, e);
    // A missing histogram has already been reported by imageIntensity, so both failures can leave
    // through the same return.
    if (!h || !matchAndStore(reference.get(), h.get(), w.tables(i), 0, origin, e)) return;
    if (meter) ymet_MeterInfoPrint(meter, p += s, nullptr);
    // The one table stands for all three layers, so the whole stack is marked at once.
    if (w.x) markStack(w.stack(i));
  }
}

// ---- Overlap matching ----

void histogramOverlap(const Work& w, int32_t ref, Ymet_MeterInfo* meter, const char16_t* origin,
                      sc::yerr::Slot& e) {
  int32_t bands = 0;
  if (!checkRecord(w, ref, false, bands, origin, e)) return;
  const int32_t n = w.imageCount;
  // One step is one image with all its bands, so with 4 images the reference covers 0 to 25 and
  // each later image another 25.
  const double s = 100.0 / n;
  double p = s;
  if (meter) {
    ymet_MeterInfoPrint(meter, 0.0, nullptr);
    ymet_MeterInfoSet(meter, 0.0, s);
  }
  AreaCache areas(w);
  sc::own::HistogramStack reference = referenceStack(w, ref, bands, areas, meter, origin, e);
  if (!reference) return;
  // With an external reference the neighbours are carried into the bins of
  // its histograms, through their identity tables.
  sc::own::DataStack externalTables;
  if (w.external()) {
    Yerr_ErrorReport* cause = nullptr;
    // These tables are private to the run: they go to the overlap builder for each image and are
    // never stored in the record. The owner sits outside the loop so that they last for all the
    // images.
    externalTables.reset(ygda_BaseDataStackPtrCreate(reference->count, &cause));
    if (!externalTables) return e.fail(origin, __LINE__, cause, u"BaseDataStackPtrCreate failed");
    if (!identityTables(reference.get(), reference->count, externalTables.get(), origin, e)) return;
  } else if (!identityTables(reference.get(), bands, w.tables(ref), origin, e)) {
    return;
  }

  // The order of images affects the result. Each pass stores its tables before the next begins,
  // and the next builder gets the same record with those tables in it.
  for (int32_t i : imagesToMatch(w, ref)) {
    if (cancelled()) return e.fail(origin, __LINE__, nullptr, kAborted);
    if (meter) ymet_MeterInfoSet(meter, p, p + s);
    Ygda_BaseDataStack* rawOwn = nullptr;
    Ygda_BaseDataStack* rawNeighbours = nullptr;
    Yerr_ErrorReport* cause = nullptr;
    // The external case is tested first because it also uses the X record; testing w.x first would
    // hide it. Its builder takes the identity tables in place of a reference index.
    if (w.external())
      ymos_ExternalOverlapHistogramsCreateX(w.xRecord, i, &rawOwn, &rawNeighbours,
                                            externalTables.get(), meter, &cause);
    else if (w.x)
      ymos_OverlapHistogramsCreateX(w.xRecord, i, ref, &rawOwn, &rawNeighbours, meter, &cause);
    else
      ymos_OverlapHistogramsCreate(w.first, i, ref, &rawOwn, &rawNeighbours, meter, &cause);
    // The owners take both results before cause is looked at, so whatever the builder made is
    // freed on the failure return as well.
    sc::own::HistogramStack own(rawOwn), neighbours(rawNeighbours);
    if (cause)
      return e.fail(
          origin, __LINE__, cause,
          w.external() ? u"Couldn't create overlap histograms!" : u"Cannot create histograms");

    // The 5 % rule: band 0's overlap count against the image's pixels.
    const Yimg_Layer* first = w.stack(i)->layers[0];
    // The sides are converted before multiplying, so a large image cannot overflow an integer:
    // 50000 x 50000 is 2.5 billion, more than 32 signed bits hold.
    const double pixels = static_cast<double>(first->width) * static_cast<double>(first->height);
    // For a 1000 x 800 image the limit is 40000 counted pixels, and exactly 40000 is enough. A
    // missing histogram without a report is no error; it leads to the fallback. The null tests
    // must come first, since the count reads own's entries.
    if (own && neighbours && ymos_HistogramCountTotal(own->entries[0]) >= 0.05 * pixels) {
      for (int32_t b = 0; b < bands; ++b)
        if (!matchAndStore(neighbours->entries[b], own->entries[b], w.tables(i), b, origin, e))
          return;
      if (w.x) markStack(w.stack(i));
    } else {
      // Too little overlap with matched images: the whole histograms
      // against the reference's, one band at a time.
      own.reset();
      neighbours.reset();
      const FileAreas* a = areas.get(i, origin, e);
      if (!a) return;
      for (int32_t b = 0; b < bands; ++b) {
        if (meter) ymet_MeterInfoSet(meter, p, p + s / bands);
        // The exclusion area may be null, in which case this gatherer counts the active area
        // alone, so no branch is needed here. cause is still null, as the check after the builder
        // returned otherwise.
        sc::own::Histogram h(ymos_GetHistogramWithExclude(nullptr, w.stack(i)->layers[b], a->active,
                                                          a->exclusion, w.spectralFile(i), meter,
                                                          w.cb(i, b), w.dodging(i), &cause));
        if (!h) return e.fail(origin, __LINE__, cause, u"Couldn't get histogram!");
        if (!matchAndStore(reference->entries[b], h.get(), w.tables(i), b, origin, e)) return;
      }
    }
    // Reached from both branches, so an image takes one full step whichever way it was matched.
    p += s;
  }
  if (meter) {
    ymet_MeterInfoSet(meter, 0.0, 100.0);
    ymet_MeterInfoPrint(meter, 100.0, nullptr);
  }
}

// Follows histogramOverlap with one lightness histogram in place of a stack, so a single table in
// slot 0 is stored for each image. The whole-image reference histogram is kept through the loop
// because any image may need the fallback.
void intensityOverlap(const Work& w, int32_t ref, Ymet_MeterInfo* meter, const char16_t* origin,
                      sc::yerr::Slot& e) {
  int32_t bands = 0;
  if (!checkRecord(w, ref, true, bands, origin, e)) return;
  const double s = meter ? 100.0 / w.imageCount : 0.0;
  if (meter) ymet_MeterInfoPrint(meter, 0.0, nullptr);
  AreaCache areas(w);
  sc::own::Histogram reference = referenceIntensity(w, ref, areas, meter, s, origin, e);
  if (!reference) return;
  double p = s;
  if (meter) ymet_MeterInfoPrint(meter, p, nullptr);
  // The builders carry into the external histogram through a copy of it.
  sc::own::Histogram externalCopy;
  if (w.external()) {
    // The builder gets only the copy, which leaves the original out of its reach for the fallback
    // match. The copy call gives no report, so a null result is reported as lack of memory.
    externalCopy.reset(ysta_HistogramCopy(reference.get(), nullptr));
    if (!externalCopy) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
  } else {
    Yerr_ErrorReport* cause = nullptr;
    Ygda_BaseData* id = ymos_HistogramMatch(nullptr, nullptr, reference.get(), &cause);
    if (!id) return e.fail(origin, __LINE__, cause, kMatchFailed);
    if (!sc::mtc::storeTable(w.tables(ref), 0, id, origin, e)) return;
  }

  for (int32_t i : imagesToMatch(w, ref)) {
    if (cancelled()) return e.fail(origin, __LINE__, nullptr, kAborted);
    Ysta_Histogram* rawOwn = nullptr;
    Ysta_Histogram* rawNeighbours = nullptr;
    Yerr_ErrorReport* cause = nullptr;
    if (w.external())
      ymos_ExternalOverlapIntensityCreateX(w.xRecord, i, &rawOwn, &rawNeighbours,
                                           externalCopy.get(), meter, s, &cause);
    else if (w.x)
      ymos_OverlapIntensityCreateX(w.xRecord, i, ref, &rawOwn, &rawNeighbours, meter, s, &cause);
    else
      ymos_OverlapIntensityCreate(w.first, i, ref, &rawOwn, &rawNeighbours, meter, s, &cause);
    // Ownership is taken before the check of cause, so a partly finished pair is not leaked.
    sc::own::Histogram own(rawOwn), neighbours(rawNeighbours);
    if (cause) return e.fail(origin, __LINE__, cause, u"Cannot create intensity");

    const Yimg_Layer* first = w.stack(i)->layers[0];
    // The first layer's size stands for the image; the threshold is again 5 % of its pixels, with
    // equality passing.
    const double pixels = static_cast<double>(first->width) * static_cast<double>(first->height);
    if (own && neighbours && ymos_HistogramCountTotal(own.get()) >= 0.05 * pixels) {
      if (meter) ymet_MeterInfoPrint(meter, p += s, nullptr);
      if (!matchAndStore(neighbours.get(), own.get(), w.tables(i), 0, origin, e)) return;
    } else {
      own.reset();
      neighbours.reset();
      // The builder was given the meter and a share of s, so the position is set back to the
      // image's start before the gatherer receives the same share. With 4 images the first one
      // prints 25 again here, then 50 once its histogram is made.
      if (meter) ymet_MeterInfoPrint(meter, p, nullptr);
      sc::own::Histogram h = imageIntensity(w, i, areas, meter, s, origin, e);
      if (!h) return;
      if (meter) ymet_MeterInfoPrint(meter, p += s, nullptr);
      // Here the match is against the kept reference histogram, not the neighbours, whose overlap
      // was missing or too small.
      if (!matchAndStore(reference.get(), h.get(), w.tables(i), 0, origin, e)) return;
      if (w.x) markStack(w.stack(i));
    }
  }
}

// The entry points: each runs its driver under its own name.
template <typename R, typename F>
void drive(R* work, int32_t ref, Ymet_MeterInfo* meter, Yerr_ErrorReport** err,
           const char16_t* origin, F driver) {
  // Failures reach the caller only through err, as the entry points return nothing.
  sc::yerr::Slot e(err);
  sc::yerr::guard(origin, e, 0, [&] {
    // The null test has to come before Work::of, which is given the record itself. The comma
    // expression files the report and still yields the int that the other return of the lambda
    // yields.
    if (!work) return e.fail(origin, __LINE__, nullptr, u"Invalid work record!"), 0;
    driver(Work::of(work), ref, meter, origin, e);
    return 0;
  });
}

}  // namespace

extern "C" {

void ymos_HistogramMatchWhole(Ymos_LayerStackArrayStruc* work, int32_t ref, Ymet_MeterInfo* meter,
                              Yerr_ErrorReport** err) {
  // The name is passed as a literal because both kinds of record share one driver, which could not
  // otherwise tell which entry point its reports belong to.
  drive(work, ref, meter, err, u"ymos_HistogramMatchWhole", histogramWhole);
}
void ymos_HistogramMatchWholeX(Ymos_LayerStackArrayXStruc* work, int32_t ref, Ymet_MeterInfo* meter,
                               Yerr_ErrorReport** err) {
  drive(work, ref, meter, err, u"ymos_HistogramMatchWholeX", histogramWhole);
}
// Needs exactly three layers in every image and fills only table slot 0 of each.
void ymos_IntensityMatchWhole(Ymos_LayerStackArrayStruc* work, int32_t ref, Ymet_MeterInfo* meter,
                              Yerr_ErrorReport** err) {
  drive(work, ref, meter, err, u"ymos_IntensityMatchWhole", intensityWhole);
}
void ymos_IntensityMatchWholeX(Ymos_LayerStackArrayXStruc* work, int32_t ref, Ymet_MeterInfo* meter,
                               Yerr_ErrorReport** err) {
  drive(work, ref, meter, err, u"ymos_IntensityMatchWholeX", intensityWhole);
}
void ymos_HistogramMatchOverlap(Ymos_LayerStackArrayStruc* work, int32_t ref, Ymet_MeterInfo* meter,
                                Yerr_ErrorReport** err) {
  drive(work, ref, meter, err, u"ymos_HistogramMatchOverlap", histogramOverlap);
}
// ref must be a valid index even when the record's external reference is in use: checkRecord tests
// it regardless, and the external histograms are requested with that image's stack.
void ymos_HistogramMatchOverlapX(Ymos_LayerStackArrayXStruc* work, int32_t ref,
                                 Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  drive(work, ref, meter, err, u"ymos_HistogramMatchOverlapX", histogramOverlap);
}
void ymos_IntensityMatchOverlap(Ymos_LayerStackArrayStruc* work, int32_t ref, Ymet_MeterInfo* meter,
                                Yerr_ErrorReport** err) {
  drive(work, ref, meter, err, u"ymos_IntensityMatchOverlap", intensityOverlap);
}
// As with the band version, ref is still needed with an external reference, here for both the
// stack and the range of that image.
void ymos_IntensityMatchOverlapX(Ymos_LayerStackArrayXStruc* work, int32_t ref,
                                 Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  drive(work, ref, meter, err, u"ymos_IntensityMatchOverlapX", intensityOverlap);
}

}  // extern "C"
