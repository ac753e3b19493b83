// What the matching drivers and the overlap builders share: one view over
// both work records (the two generations differ only in how polygons and
// areas reach an image, the dodging infos and the external reference), the
// areas of an image in its file coordinates, the overlap pairs of an image
// and its candidates, and the storing of finished tables.
#ifndef RADIOMETRY_MATCHING_WORK_HPP
#define RADIOMETRY_MATCHING_WORK_HPP

#include <vector>

#include "matching_internal.hpp"

namespace sc::mtc {

// The areas of an image in its file coordinates: the work record's own
// (X generation) or converted ones that this record owns.
struct FileAreas {
  sc::own::Aoi activeOwned, exclusionOwned;
  const Yaoi_AreaOfInterest* active = nullptr;
  const Yaoi_AreaOfInterest* exclusion = nullptr;
};

// The areas carried from output map coordinates into the file coordinates
// of the image whose first layer is layer, through polynomial (output map ->
// (column, row)); without a polynomial they are taken as they are.  False
// with a report under origin.
bool carryAreas(const Yfga_Polynomial* polynomial, const Yaoi_AreaOfInterest* active,
                const Yaoi_AreaOfInterest* exclusion, Yimg_Layer* layer, FileAreas& out,
                const char16_t* origin, sc::yerr::Slot& e);

// Both records seen alike.
struct Work {
  bool x = false;
  int32_t imageCount = 0;
  const Ymos_Region* region = nullptr;
  const Ystr_StringList* imageNames = nullptr;
  Yimg_LayerStack** layerStacks = nullptr;
  Ymos_MatchTables** matchTables = nullptr;
  Ymos_PolyPair** polyPairs = nullptr;  // first generation
  Yxfr_XForm** transforms = nullptr;    // X
  Ymos_IntensityRange** ranges = nullptr;
  Yaoi_AreaOfInterest** exclusionAois = nullptr;
  Yaoi_AreaOfInterest** activeAreas = nullptr;
  Ymos_CBInfo*** cbInfos = nullptr;
  Ytxt_Text** spectral = nullptr;
  Ymos_IDInfo** idInfos = nullptr;  // X
  const Ymos_ExtReference* ext = nullptr;
  Ymos_LayerStackArrayStruc* first = nullptr;  // the record seen
  Ymos_LayerStackArrayXStruc* xRecord = nullptr;

  static Work of(Ymos_LayerStackArrayStruc* r);
  static Work of(Ymos_LayerStackArrayXStruc* r);

  Yimg_LayerStack* stack(int32_t k) const { return layerStacks ? layerStacks[k] : nullptr; }
  Ymos_MatchTables* tables(int32_t k) const { return matchTables ? matchTables[k] : nullptr; }
  Ymos_CBInfo** cb(int32_t k) const { return cbInfos ? cbInfos[k] : nullptr; }
  Ymos_CBInfo* cb(int32_t k, int32_t band) const { return cb(k) ? cb(k)[band] : nullptr; }
  Ymos_IDInfo* dodging(int32_t k) const { return idInfos ? idInfos[k] : nullptr; }
  const Ytxt_Text* spectralFile(int32_t k) const { return spectral ? spectral[k] : nullptr; }
  const Yaoi_AreaOfInterest* activeArea(int32_t k) const {
    return activeAreas ? activeAreas[k] : nullptr;
  }
  const Yaoi_AreaOfInterest* exclusionArea(int32_t k) const {
    return exclusionAois ? exclusionAois[k] : nullptr;
  }
  const Ymos_IntensityRange* range(int32_t k) const { return ranges ? ranges[k] : nullptr; }
  const Yfga_Polynomial* polynomial(int32_t k) const {
    return polyPairs && polyPairs[k] ? polyPairs[k][0] : nullptr;
  }
  const Yxfr_XForm* transform(int32_t k) const { return transforms ? transforms[k] : nullptr; }
  // The external reference is in use (X generation only).
  bool external() const { return x && ext && ext->useExternalReference == 1; }

  // Image k's areas in its file coordinates, for the whole-image gatherers.
  bool fileAreas(int32_t k, FileAreas& out, const char16_t* origin, sc::yerr::Slot& e) const;

  // Image k's histograms inside the overlap polygon, by its generation's
  // gatherer; a failure is null, or a report beside what came back.
  Ygda_BaseDataStack* stackInPolygon(int32_t k, Ygda_BaseDataStack* reuse,
                                     const Ymos_Polygon* polygon, Ymet_MeterInfo* meter,
                                     Yerr_ErrorReport** err) const;
  Ysta_Histogram* intensityInPolygon(int32_t k, Ysta_Histogram* reuse, const Ymos_Polygon* polygon,
                                     Ymet_MeterInfo* meter, double share,
                                     Yerr_ErrorReport** err) const;
};

// One overlap pair: a polygon of the region and the image it is matched
// against there.
struct Pair {
  int32_t polygon;
  int32_t neighbour;
};

// The pairs of image i: each polygon naming at least two images, image i's
// name among them, with the first of the candidates (in their order) that
// it also names.  Names compare exactly; two null names are equal.
std::vector<Pair> overlapPairs(const Work& w, int32_t image,
                               const std::vector<int32_t>& candidates);

// Image i's overlap histograms (one per band of image 0) and the
// neighbours' in the same polygons, carried through their tables into the
// bins of the tables of into (a neighbour equal to unchanged is merged as
// it is).  The outputs are set only on success; false with the report.
bool overlapStacks(const Work& w, int32_t image, const std::vector<Pair>& pairs,
                   const Ymos_MatchTables* into, int32_t unchanged, Ymet_MeterInfo* meter,
                   Ygda_BaseDataStack** imageOut, Ygda_BaseDataStack** neighbourOut,
                   const char16_t* origin, sc::yerr::Slot& e);
// The same with intensity histograms through each neighbour's first table
// into the bins of intoTable.
bool overlapIntensities(const Work& w, int32_t image, const std::vector<Pair>& pairs,
                        const Ygda_BaseData* intoTable, int32_t unchanged, Ymet_MeterInfo* meter,
                        double share, Ysta_Histogram** imageOut, Ysta_Histogram** neighbourOut,
                        const char16_t* origin, sc::yerr::Slot& e);

// Stores a finished table into entry index of the image's tables (deleting
// the one there); false with a report under origin (the table freed).
bool storeTable(Ymos_MatchTables* tables, int32_t index, Ygda_BaseData* table,
                const char16_t* origin, sc::yerr::Slot& e);

}  // namespace sc::mtc

#endif
