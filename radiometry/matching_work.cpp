// The drivers' and builders' shared work: the view over both work records,
// image areas in file coordinates, overlap pairs, and the overlap
// histograms of an image against its already matched neighbours.
#include "matching_work.hpp"

#include "ymos_aoi.h"

namespace sc::mtc {

namespace {

// Copies the count and the pointers, not the arrays, so the view must not outlive the record. One
// template serves both records because these fields have the same names in each.
template <typename R>
void shared(Work& w, const R* r) {
  w.imageCount = r->imageCount;
  w.region = r->region;
  w.imageNames = r->imageNames;
  w.layerStacks = r->layerStacks;
  w.matchTables = r->matchTables;
  w.ranges = r->intensityRanges;
  w.exclusionAois = r->exclusionAois;
  w.activeAreas = r->activeAreas;
  w.cbInfos = r->cbInfos;
  w.spectral = r->spectralExcludeFiles;
}

// Exact equality of names; two null names are equal.
bool sameName(const Ytxt_Text* a, const Ytxt_Text* b) {
  if (!a || !b) return a == b;
  return ytxt_Text_strcmp(a, b) == 0;
}

bool names(const Ystr_StringList* list, const Ytxt_Text* name) {
  for (int32_t j = 0; j < list->count; ++j)
    if (sameName(list->strings[j], name)) return true;
  return false;
}

// A missing or short name list gives null, which sameName matches to a null entry in a polygon's
// list.
const Ytxt_Text* imageName(const Work& w, int32_t k) {
  return w.imageNames && k < w.imageNames->count ? w.imageNames->strings[k] : nullptr;
}

// Image k holds at least bands layers; when its tables are needed, a table
// for each of them.
bool checkImage(const Work& w, int32_t k, int32_t bands, bool tables, const char16_t* origin,
                sc::yerr::Slot& e) {
  const Yimg_LayerStack* s = w.stack(k);
  if (!s || s->count < bands)
    return e.fail(origin, __LINE__, nullptr, u"Image %d has %d layers for the %d bands of image 1!",
                  k + 1, s ? s->count : 0, bands),
           false;
  if (!tables) return true;
  const Ymos_MatchTables* t = w.tables(k);
  // A null t passes when bands is 0, as the loop does not run. Messages count from 1: image 0
  // without its second table is reported as image 1, band 2.
  for (int32_t b = 0; b < bands; ++b)
    if (!t || b >= t->count || !t->entries[b])
      return e.fail(origin, __LINE__, nullptr, u"Image %d has no match table for band %d yet!",
                    k + 1, b + 1),
             false;
  return true;
}

}  // namespace

Work Work::of(Ymos_LayerStackArrayStruc* r) {
  Work w;
  w.first = r;
  if (!r) return w;
  shared(w, r);
  w.polyPairs = r->polyPairs;
  return w;
}

// x is set before the null test, so the view knows its kind even without a record. It decides
// which form fileAreas, stackInPolygon and intensityInPolygon use.
Work Work::of(Ymos_LayerStackArrayXStruc* r) {
  Work w;
  w.x = true;
  w.xRecord = r;
  if (!r) return w;
  shared(w, r);
  w.transforms = r->transforms;
  w.idInfos = r->idInfos;
  w.ext = r->extReference;
  return w;
}

// The areas given through out are either borrowed from the caller or converted and owned by out,
// so out must live as long as its active and exclusion pointers are read. Without a polynomial or
// a layer the areas go through as they are.
bool carryAreas(const Yfga_Polynomial* polynomial, const Yaoi_AreaOfInterest* active,
                const Yaoi_AreaOfInterest* exclusion, Yimg_Layer* layer, FileAreas& out,
                const char16_t* origin, sc::yerr::Slot& e) {
  if (!polynomial || !layer || (!active && !exclusion)) {
    out.active = active;
    out.exclusion = exclusion;
    return true;
  }
  Yerr_ErrorReport* cause = nullptr;
  sc::own::XForm toPixels(yxfr_XFormCreateFromPolyPair(polynomial, nullptr, &cause));
  if (!toPixels)
    return e.fail(origin, __LINE__, cause, u"Couldn't make the image's transform!"), false;
  auto carry = [&](const Yaoi_AreaOfInterest* aoi, sc::own::Aoi& owned) {
    // A null area stays null provided out comes in fresh: its owner is left alone here and read
    // back below, so one still filled from an earlier call would show through.
    if (!aoi) return true;
    owned.reset(ymos_ConvertAOIToFileCoords(nullptr, toPixels.get(), aoi, layer->width,
                                            layer->height, yint_GetInit(), &cause));
    if (owned && !cause) return true;
    e.fail(origin, __LINE__, cause, u"Couldn't carry the areas into the image's file coordinates!");
    return false;
  };
  if (!carry(active, out.activeOwned) || !carry(exclusion, out.exclusionOwned)) return false;
  out.active = out.activeOwned.get();
  out.exclusion = out.exclusionOwned.get();
  return true;
}

// In an X record the areas are handed back unconverted. In the other, the image's first layer
// lends its width and height for the conversion.
bool Work::fileAreas(int32_t k, FileAreas& out, const char16_t* origin, sc::yerr::Slot& e) const {
  if (x) {
    out.active = activeArea(k);
    out.exclusion = exclusionArea(k);
    return true;
  }
  Yimg_LayerStack* s = stack(k);
  return carryAreas(polynomial(k), activeArea(k), exclusionArea(k),
                    s && s->count > 0 ? s->layers[0] : nullptr, out, origin, e);
}

Ygda_BaseDataStack* Work::stackInPolygon(int32_t k, Ygda_BaseDataStack* reuse,
                                         const Ymos_Polygon* polygon, Ymet_MeterInfo* meter,
                                         Yerr_ErrorReport** err) const {
  if (x)
    return ymos_GetHistogramStackInPolygonX(reuse, stack(k), polygon, transform(k), activeArea(k),
                                            exclusionArea(k), spectralFile(k), meter, cb(k),
                                            dodging(k), err);
  return ymos_GetHistogramStackInPolygon(reuse, stack(k), polygon, polynomial(k), activeArea(k),
                                         exclusionArea(k), spectralFile(k), meter, cb(k), nullptr,
                                         err);
}

Ysta_Histogram* Work::intensityInPolygon(int32_t k, Ysta_Histogram* reuse,
                                         const Ymos_Polygon* polygon, Ymet_MeterInfo* meter,
                                         double share, Yerr_ErrorReport** err) const {
  if (x)
    return ymos_GetIntensityHistogramInPolygonX(reuse, stack(k), range(k), polygon, transform(k),
                                                activeArea(k), exclusionArea(k), spectralFile(k),
                                                meter, share, cb(k), dodging(k), err);
  return ymos_GetIntensityHistogramInPolygon(reuse, stack(k), range(k), polygon, polynomial(k),
                                             activeArea(k), exclusionArea(k), spectralFile(k),
                                             meter, share, cb(k), err);
}

// Pairs come out in polygon order, at most one for each polygon, and the candidates' order breaks
// ties. With images 0, 1 and 2 all named in polygon 5, image 2 with candidates 0, 1 gives the pair
// {5, 0} and not {5, 1}.
std::vector<Pair> overlapPairs(const Work& w, int32_t image,
                               const std::vector<int32_t>& candidates) {
  std::vector<Pair> pairs;
  if (!w.region) return pairs;
  const Ytxt_Text* own = imageName(w, image);
  for (int32_t p = 0; p < w.region->npolygons; ++p) {
    const Ystr_StringList* list = w.region->polygons[p].names;
    if (!list || list->count < 2 || !names(list, own)) continue;
    for (int32_t c : candidates)
      if (names(list, imageName(w, c))) {
        pairs.push_back({p, c});
        // A second pair for the same polygon would gather and add the image's own pixels there
        // twice.
        break;
      }
  }
  return pairs;
}

// Sums the image's histograms over the polygons of its pairs and, beside them, the neighbours'
// histograms in the bins of into. Tables and band counts are checked before the first gathering,
// and both outputs are written together at the end, so a false result leaves them as they came.
bool overlapStacks(const Work& w, int32_t image, const std::vector<Pair>& pairs,
                   const Ymos_MatchTables* into, int32_t unchanged, Ymet_MeterInfo* meter,
                   Ygda_BaseDataStack** imageOut, Ygda_BaseDataStack** neighbourOut,
                   const char16_t* origin, sc::yerr::Slot& e) {
  // Every image is taken to have the bands of image 0: each one gathered
  // must hold them, and each one carried its tables for them.
  const int32_t bands = w.stack(0) ? w.stack(0)->count : 0;
  // The image itself is gathered but not carried, so its tables are not asked for; the same goes
  // for the unchanged neighbour below.
  if (!checkImage(w, image, bands, false, origin, e)) return false;
  for (const Pair& p : pairs)
    if (!checkImage(w, p.neighbour, bands, p.neighbour != unchanged, origin, e)) return false;
  for (int32_t b = 0; b < bands; ++b)
    if (!into || b >= into->count || !into->entries[b])
      return e.fail(origin, __LINE__, nullptr, u"The reference has no match table for band %d!",
                    b + 1),
             false;

  Yerr_ErrorReport* cause = nullptr;
  sc::own::DataStack ownSum(ygda_BaseDataStackPtrCreate(bands, &cause));
  if (!ownSum) return e.fail(origin, __LINE__, cause, u"BaseDataStackPtrCreate failed"), false;
  sc::own::DataStack neighbourSum(ygda_BaseDataStackPtrCreate(bands, &cause));
  if (!neighbourSum)
    return e.fail(origin, __LINE__, cause, u"BaseDataStackPtrCreate failed"), false;

  auto merge = [&](Ygda_BaseDataStack* sum, const Ygda_BaseDataStack* add) {
    for (int32_t b = 0; b < bands; ++b) {
      // The entry is overwritten without a delete, as the merge frees the old sum when it returns
      // another histogram.
      Ysta_Histogram* merged = ymos_HistogramMerge(sum->entries[b], add->entries[b], &cause);
      if (!merged) return e.set(cause), false;
      sum->entries[b] = merged;
    }
    return true;
  };
  // A gathering fails with null, or with a report beside what it returns.
  auto gather = [&](int32_t k, sc::own::DataStack& reuse, const Ymos_Polygon* polygon) {
    // The owner lets go before the call, since the same stack may come back and must not be freed
    // by the reset that takes the result in.
    reuse.reset(w.stackInPolygon(k, reuse.release(), polygon, meter, &cause));
    // merge reads bands entries, so a shorter stack is refused here.
    if (reuse && !cause && reuse->count >= bands) return true;
    if (!cause)
      cause = yerr_CreateErrorReport(origin, __LINE__, YERR_CLASS_ERROR, nullptr,
                                     u"No histograms of image %d!", k + 1, nullptr);
    e.set(cause);
    return false;
  };

  sc::own::DataStack own, gathered, carried;
  int32_t neighbour = -1;
  for (const Pair& pair : pairs) {
    const Ymos_Polygon* polygon = &w.region->polygons[pair.polygon];
    double from = 0.0, to = 100.0;
    // The range is split between the two gatherings: if 0 to 100 is read, the image gets 0 to 50
    // and the neighbour 50 to 100.
    if (meter) {
      ymet_MeterInfoGetRange(meter, &from, &to);
      ymet_MeterInfoSet(meter, from, (from + to) / 2);
    }
    if (!gather(image, own, polygon) || !merge(ownSum.get(), own.get())) return false;
    if (meter) ymet_MeterInfoSet(meter, (from + to) / 2, to);
    // The neighbour's stacks are refilled while the neighbour stays.
    if (pair.neighbour != neighbour) {
      // For neighbours 0, 0, 1 the second pair refills the first one's stacks and the third starts
      // afresh. own needs no such reset, as it holds the same image throughout.
      gathered.reset();
      carried.reset();
      neighbour = pair.neighbour;
    }
    if (!gather(neighbour, gathered, polygon)) return false;
    const Ygda_BaseDataStack* add = gathered.get();
    if (neighbour != unchanged) {
      // The neighbour's tables give the values its pixels have after its own matching, and into
      // gives the bins those values are counted in.
      carried.reset(ymos_TransHistogramsByMatchTables(carried.release(), gathered.get(),
                                                      w.tables(neighbour), into, &cause));
      if (!carried) return e.set(cause), false;
      add = carried.get();
    }
    if (!merge(neighbourSum.get(), add)) return false;
  }
  *imageOut = ownSum.release();
  *neighbourOut = neighbourSum.release();
  return true;
}

// The counterpart of overlapStacks for one lightness histogram per image: a neighbour's table is
// entry 0 of its tables, hence the check for one band. Callers must pass at least one pair,
// because share is divided by their number.
bool overlapIntensities(const Work& w, int32_t image, const std::vector<Pair>& pairs,
                        const Ygda_BaseData* intoTable, int32_t unchanged, Ymet_MeterInfo* meter,
                        double share, Ysta_Histogram** imageOut, Ysta_Histogram** neighbourOut,
                        const char16_t* origin, sc::yerr::Slot& e) {
  for (const Pair& p : pairs)
    if (p.neighbour != unchanged && !checkImage(w, p.neighbour, 1, true, origin, e)) return false;
  if (!intoTable)
    return e.fail(origin, __LINE__, nullptr, u"The reference has no intensity match table!"), false;

  Yerr_ErrorReport* cause = nullptr;
  sc::own::Histogram ownSum, neighbourSum;
  auto merge = [&](sc::own::Histogram& sum, const Ysta_Histogram* add) {
    Ysta_Histogram* merged = ymos_HistogramMerge(sum.get(), add, &cause);
    if (!merged) return e.set(cause), false;
    if (merged != sum.get()) (void)sum.release();  // merged freed the old sum
    sum.reset(merged);
    return true;
  };
  // Single histograms given for reuse stay the caller's on failure.
  const double q = share / (2.0 * static_cast<double>(pairs.size()));
  auto gather = [&](int32_t k, sc::own::Histogram& reuse, const Ymos_Polygon* polygon) {
    // q is the meter's part for one gathering, two to a pair: a share of 40 over 4 pairs gives 40
    // / 8 = 5.
    Ysta_Histogram* got = w.intensityInPolygon(k, reuse.get(), polygon, meter, q, &cause);
    if (got && got != reuse.get()) reuse.reset(got);
    if (got && !cause) return true;
    if (!cause)
      cause = yerr_CreateErrorReport(origin, __LINE__, YERR_CLASS_ERROR, nullptr,
                                     u"No intensity histogram of image %d!", k + 1, nullptr);
    e.set(cause);
    return false;
  };

  const double start = ymet_MeterInfoGetPercent(meter);
  sc::own::Histogram own, gathered, carried;
  int32_t neighbour = -1;
  for (size_t k = 0; k < pairs.size(); ++k) {
    const Ymos_Polygon* polygon = &w.region->polygons[pairs[k].polygon];
    if (!gather(image, own, polygon) || !merge(ownSum, own.get())) return false;
    if (pairs[k].neighbour != neighbour) {
      gathered.reset();
      carried.reset();
      neighbour = pairs[k].neighbour;
    }
    if (!gather(neighbour, gathered, polygon)) return false;
    const Ysta_Histogram* add = gathered.get();
    if (neighbour != unchanged) {
      // entries[0] can be read directly because the loop at the top refused a carried neighbour
      // without it. Unlike in overlapStacks, carried is lent and not released, and a different
      // result replaces it.
      Ysta_Histogram* c = ymos_TransHistogramByMatchTable(
          carried.get(), gathered.get(), w.tables(neighbour)->entries[0], intoTable, &cause);
      if (!c) return e.set(cause), false;
      if (c != carried.get()) carried.reset(c);
      add = carried.get();
    }
    if (!merge(neighbourSum, add)) return false;
    // Shows an absolute position, not a step: from 10, with a share of 40 and 4 pairs, it prints
    // 20, 30, 40 and 50, ending at start + share.
    if (meter) ymet_MeterInfoPrint(meter, start + 2.0 * q * static_cast<double>(k + 1), nullptr);
  }
  *imageOut = ownSum.release();
  *neighbourOut = neighbourSum.release();
  return true;
}

// Takes the table over whatever the outcome: stored, it belongs to tables; otherwise it is deleted
// here. The caller must give up its own hold and not touch the table after false. A null tables
// counts as a failure, reported without a cause.
bool storeTable(Ymos_MatchTables* tables, int32_t index, Ygda_BaseData* table,
                const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  if (tables && ygda_BaseDataStackSet(tables, index, table, &cause) == 0) return true;
  ygda_BaseDataDelete(table);
  e.fail(origin, __LINE__, cause, u"Couldn't store the match table!");
  return false;
}

}  // namespace sc::mtc
