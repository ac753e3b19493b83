// The overlap histograms of one image: its histograms inside the polygons
// it shares with images already matched, and theirs in the same polygons as
// they look after their own matching.  Against the reference image of the
// run the candidates are the earlier images, then the reference when it
// comes later, and the neighbours are carried into the bins of the
// reference's tables; against an external reference the candidates are the
// earlier images only, carried into the external histograms' bins.
#include "matching_work.hpp"

namespace {

using sc::mtc::Pair;
using sc::mtc::Work;

// Images 0 .. i - 1, then ref when it comes after i.
std::vector<int32_t> candidates(int32_t image, int32_t ref) {
  // The order decides which neighbour a polygon is paired with, since overlapPairs takes the first
  // candidate the polygon names. For image 2 and ref 4 the list is 0, 1, 4; for ref 1 it is 0, 1,
  // as the reference already stands among the earlier images.
  std::vector<int32_t> c;
  for (int32_t k = 0; k < image; ++k) c.push_back(k);
  if (ref > image) c.push_back(ref);
  return c;
}

// Arguments the builders answer with nothing, and no report.
bool inRange(const Work& w, int32_t image, int32_t ref) {
  // stack(0) is required because image 0 sets the band count for the whole run. An image is not
  // compared with itself, so the reference gets no histograms here.
  return w.region && image >= 0 && image < w.imageCount && ref >= 0 && ref < w.imageCount &&
         image != ref && w.stack(0);
}

template <typename Out>
void clear(Out** a, Out** b) {
  // Outputs are nulled before the arguments are tested, so a caller that gets nothing back reads
  // null and not a stale pointer. Either address may itself be null.
  if (a) *a = nullptr;
  if (b) *b = nullptr;
}

// Serves both record types, since Work hides which one it views. The bool result of overlapStacks
// is not looked at: a failure is reported through e, and both outputs are still null because they
// are set there as its last step.
void stacks(const Work& w, int32_t image, int32_t ref, Ygda_BaseDataStack** imageOut,
            Ygda_BaseDataStack** neighbourOut, Ymet_MeterInfo* meter, const char16_t* origin,
            sc::yerr::Slot& e) {
  clear(imageOut, neighbourOut);
  if (!imageOut || !neighbourOut || !inRange(w, image, ref)) return;
  const std::vector<Pair> pairs = sc::mtc::overlapPairs(w, image, candidates(image, ref));
  if (pairs.empty()) return;
  // ref goes in twice: its tables give the bins to carry into, and its index marks the neighbour
  // whose histograms are merged as gathered.
  sc::mtc::overlapStacks(w, image, pairs, w.tables(ref), ref, meter, imageOut, neighbourOut, origin,
                         e);
}

void intensities(const Work& w, int32_t image, int32_t ref, Ysta_Histogram** imageOut,
                 Ysta_Histogram** neighbourOut, Ymet_MeterInfo* meter, double share,
                 const char16_t* origin, sc::yerr::Slot& e) {
  clear(imageOut, neighbourOut);
  // inRange has to come first: it proves stack(0) present before its count is read. Lightness
  // needs three bands, so another count gives nulls and no report.
  if (!imageOut || !neighbourOut || !inRange(w, image, ref) || w.stack(0)->count != 3) return;
  const std::vector<Pair> pairs = sc::mtc::overlapPairs(w, image, candidates(image, ref));
  if (pairs.empty()) return;
  const Ymos_MatchTables* refTables = w.tables(ref);
  // Intensities use entry 0 alone. A missing table is passed on as null and not dropped here, so
  // that overlapIntensities reports it.
  const Ygda_BaseData* into = refTables && refTables->count > 0 ? refTables->entries[0] : nullptr;
  sc::mtc::overlapIntensities(w, image, pairs, into, ref, meter, share, imageOut, neighbourOut,
                              origin, e);
}

// The external builders' images before i.
std::vector<Pair> externalPairs(const Work& w, int32_t image) {
  if (!w.region || image < 0 || image >= w.imageCount || !w.stack(0)) return {};
  // A ref of -1 is never greater than a valid image, so nothing follows the earlier images. Image
  // 0 therefore has no candidates and no pairs, and its external histograms come back null.
  return sc::mtc::overlapPairs(w, image, candidates(image, -1));
}

}  // namespace

extern "C" {

void ymos_OverlapHistogramsCreate(Ymos_LayerStackArrayStruc* work, int32_t image, int32_t ref,
                                  Ygda_BaseDataStack** imageOut, Ygda_BaseDataStack** neighbourOut,
                                  Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_OverlapHistogramsCreate";
  sc::yerr::guard(origin, e, 0, [&] {
    stacks(Work::of(work), image, ref, imageOut, neighbourOut, meter, origin, e);
    return 0;
  });
}

void ymos_OverlapHistogramsCreateX(Ymos_LayerStackArrayXStruc* work, int32_t image, int32_t ref,
                                   Ygda_BaseDataStack** imageOut, Ygda_BaseDataStack** neighbourOut,
                                   Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_OverlapHistogramsCreateX";
  sc::yerr::guard(origin, e, 0, [&] {
    // Work::of for this record sets the flag that sends the gathering to the X functions, which
    // take a transform and dodging infos in place of a polynomial.
    stacks(Work::of(work), image, ref, imageOut, neighbourOut, meter, origin, e);
    return 0;
  });
}

void ymos_OverlapIntensityCreate(Ymos_LayerStackArrayStruc* work, int32_t image, int32_t ref,
                                 Ysta_Histogram** imageOut, Ysta_Histogram** neighbourOut,
                                 Ymet_MeterInfo* meter, double share, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_OverlapIntensityCreate";
  sc::yerr::guard(origin, e, 0, [&] {
    intensities(Work::of(work), image, ref, imageOut, neighbourOut, meter, share, origin, e);
    return 0;
  });
}

void ymos_OverlapIntensityCreateX(Ymos_LayerStackArrayXStruc* work, int32_t image, int32_t ref,
                                  Ysta_Histogram** imageOut, Ysta_Histogram** neighbourOut,
                                  Ymet_MeterInfo* meter, double share, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_OverlapIntensityCreateX";
  sc::yerr::guard(origin, e, 0, [&] {
    intensities(Work::of(work), image, ref, imageOut, neighbourOut, meter, share, origin, e);
    return 0;
  });
}

void ymos_ExternalOverlapHistogramsCreateX(Ymos_LayerStackArrayXStruc* work, int32_t image,
                                           Ygda_BaseDataStack** imageOut,
                                           Ygda_BaseDataStack** referenceOut,
                                           const Ymos_MatchTables* externalTables,
                                           Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_ExternalOverlapHistogramsCreateX";
  sc::yerr::guard(origin, e, 0, [&] {
    clear(imageOut, referenceOut);
    const Work w = Work::of(work);
    const std::vector<Pair> pairs = externalPairs(w, image);
    // Sharing no polygon with an earlier image is an ordinary outcome, answered with two nulls and
    // no report.
    if (!imageOut || !referenceOut || pairs.empty()) return 0;
    // Every neighbour, the reference image too, has been matched to the
    // external histograms: all are carried.
    sc::mtc::overlapStacks(w, image, pairs, externalTables, -1, meter, imageOut, referenceOut,
                           origin, e);
    return 0;
  });
}

void ymos_ExternalOverlapIntensityCreateX(Ymos_LayerStackArrayXStruc* work, int32_t image,
                                          Ysta_Histogram** imageOut, Ysta_Histogram** referenceOut,
                                          const Ysta_Histogram* externalHistogram,
                                          Ymet_MeterInfo* meter, double share,
                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_ExternalOverlapIntensityCreateX";
  sc::yerr::guard(origin, e, 0, [&] {
    clear(imageOut, referenceOut);
    const Work w = Work::of(work);
    if (!w.stack(0) || w.stack(0)->count != 3) return 0;
    const std::vector<Pair> pairs = externalPairs(w, image);
    if (!imageOut || !referenceOut || pairs.empty()) return 0;
    // The external histogram stands where the other builders pass a match table, because it
    // supplies the bins to carry into. A null one is reported once there are pairs, and -1 marks
    // no neighbour as unchanged.
    sc::mtc::overlapIntensities(w, image, pairs, externalHistogram, -1, meter, share, imageOut,
                                referenceOut, origin, e);
    return 0;
  });
}

}  // extern "C"
