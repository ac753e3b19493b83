// The dodging record of an image in the project file
// (:ImageDodging:Image_N).
//
// The node keeps the record's scalars, its grids flattened band after band,
// its per-band statistics, the seven DRA values and the target mean and
// deviation of every band, and the status of every grid cell.  A record
// without grids is stored with the grids, the statistics and the status
// empty, and is read back without them.  across_images is the negation of
// the record's per-image flag.
//
// Reading checks every count against the arrays (layer_count at least 1;
// each grid layer_count x numTilesX x numTilesY values, or none; the status
// numTilesX x numTilesY values with the grids, none without; the statistics
// layer_count values each, or all none; the DRA values and targets
// layer_count each) and builds nothing from a count alone.
#include <cstdint>
#include <cstring>
#include <vector>

#include "node_table.hpp"
#include "ymos_dodging.h"
#include "ytxt.hpp"

namespace m = sc::mso;

namespace {

constexpr int kGrids = 5;
constexpr int kStats = 6;
constexpr int kDra = YMOS_DRA_PARAM_COUNT;

// The node's arrays in groups, each member with its field name.
struct Arrays {
  Ymif_DoubleArray* grids[kGrids];
  Ymif_DoubleArray* stats[kStats];
  Ymif_DoubleArray* dra[kDra];
  Ymif_DoubleArray* targets[2];
};
constexpr const char16_t* kGridNames[kGrids] = {u"meanGrid", u"stdGrid", u"newMeanGrid",
                                                u"botGainGrid", u"topGainGrid"};
constexpr const char16_t* kStatNames[kStats] = {
    u"mean", u"std", u"alpha_wallis_mean", u"one_wallis_alpha", u"minGrey", u"maxGrey"};
// The DRA columns in the order of the node's user_ fields (that of the set's
// values: minimum and maximum grey, minimum and maximum gain, percent
// change, maximum delta, compression limit).
constexpr const char16_t* kDraNames[kDra] = {
    u"user_min_grey",       u"user_max_grey",  u"user_min_gain",  u"user_max_gain",
    u"user_percent_change", u"user_max_delta", u"user_comp_limit"};
constexpr const char16_t* kTargetNames[2] = {u"targetMean", u"targetStdDev"};

Arrays arraysOf(Ymso_ImageIDInfoNode& n) {
  return {{&n.meanGrid, &n.stdGrid, &n.newMeanGrid, &n.botGainGrid, &n.topGainGrid},
          {&n.mean, &n.std, &n.alpha_wallis_mean, &n.one_wallis_alpha, &n.minGrey, &n.maxGrey},
          {&n.user_min_grey, &n.user_max_grey, &n.user_min_gain, &n.user_max_gain,
           &n.user_percent_change, &n.user_max_delta, &n.user_comp_limit},
          {&n.targetMean, &n.targetStdDev}};
}

// The members of the record for each group, in the node's order.
constexpr double** Ymos_IDInfo::*kGridMembers[kGrids] = {
    &Ymos_IDInfo::meanGrid, &Ymos_IDInfo::stdGrid, &Ymos_IDInfo::newMeanGrid,
    &Ymos_IDInfo::botGainGrid, &Ymos_IDInfo::topGainGrid};
constexpr double* Ymos_IDInfo::*kStatMembers[kStats] = {&Ymos_IDInfo::mean,
                                                        &Ymos_IDInfo::std,
                                                        &Ymos_IDInfo::alpha_wallis_mean,
                                                        &Ymos_IDInfo::one_wallis_alpha,
                                                        &Ymos_IDInfo::minGrey,
                                                        &Ymos_IDInfo::maxGrey};

// The counts of a node against what it holds; an empty message when they
// agree.
std::u16string checkCounts(Ymso_ImageIDInfoNode& n, bool& hasGrids, bool& hasStats) {
  auto say = [](const char16_t* format, auto... args) { return sc::ytxt::format(format, args...); };
  const int32_t L = n.layer_count;
  if (L < 1) return say(u"layer_count is %d", L);
  if (n.numTilesX < 0 || n.numTilesY < 0)
    return say(u"numTilesX is %d and numTilesY %d", n.numTilesX, n.numTilesY);
  const int64_t tiles = static_cast<int64_t>(n.numTilesX) * n.numTilesY;
  // No count of a node passes the 32-bit range: a grid beyond it matches none.
  const int64_t cells = tiles > INT32_MAX ? -1 : tiles * L;
  Arrays a = arraysOf(n);
  hasGrids = a.grids[0]->count > 0;
  for (int g = 0; g < kGrids; ++g)
    if (a.grids[g]->count != (hasGrids ? cells : 0))
      return say(u"%s holds %d values for layer_count %d x numTilesX %d x numTilesY %d",
                 kGridNames[g], a.grids[g]->count, L, n.numTilesX, n.numTilesY);
  if ((n.grid_allocated != 0) != hasGrids)
    return say(u"grid_allocated is %d but the grids hold %d values", n.grid_allocated,
               a.grids[0]->count);
  if (n.gridStatus.count != (hasGrids ? tiles : 0))
    return say(u"gridStatus holds %d values for numTilesX %d x numTilesY %d", n.gridStatus.count,
               n.numTilesX, n.numTilesY);
  hasStats = a.stats[0]->count > 0;
  for (int s = 0; s < kStats; ++s)
    if (a.stats[s]->count != (hasStats ? L : 0))
      return say(u"%s holds %d values for layer_count %d", kStatNames[s], a.stats[s]->count, L);
  for (int k = 0; k < kDra; ++k)
    if (a.dra[k]->count != L)
      return say(u"%s holds %d values for layer_count %d", kDraNames[k], a.dra[k]->count, L);
  for (int t = 0; t < 2; ++t)
    if (a.targets[t]->count != L)
      return say(u"%s holds %d values for layer_count %d", kTargetNames[t], a.targets[t]->count, L);
  return {};
}

// Fills the new record from a checked node; false when memory ran out (the
// record then holds what was made, for its destroyer).
bool build(Ymso_ImageIDInfoNode& n, bool hasGrids, bool hasStats, Ymos_IDInfo& info) {
  const int32_t L = n.layer_count;
  const size_t tiles = static_cast<size_t>(n.numTilesX) * static_cast<size_t>(n.numTilesY);
  Arrays a = arraysOf(n);
  if (hasGrids) {
    for (int g = 0; g < kGrids; ++g) {
      double** bands = m::heapNew<double*>(static_cast<size_t>(L));
      info.*kGridMembers[g] = bands;
      if (!bands) return false;
      for (int32_t b = 0; b < L; ++b) {
        bands[b] = m::heapNew<double>(tiles);
        if (!bands[b]) return false;
        std::memcpy(bands[b], a.grids[g]->values + static_cast<size_t>(b) * tiles,
                    tiles * sizeof(double));
      }
    }
    info.gridStatus = m::heapNew<uint32_t>(tiles);
    if (!info.gridStatus) return false;
    for (size_t k = 0; k < tiles; ++k)
      info.gridStatus[k] = static_cast<uint32_t>(n.gridStatus.values[k]);
  }
  if (hasStats) {
    for (int s = 0; s < kStats; ++s) {
      info.*kStatMembers[s] = a.stats[s]->values;
      *a.stats[s] = {};
    }
    // The running sums are not stored; they come back as zeros beside the
    // statistics they belong to.
    info.bandSum = m::heapNew<double>(static_cast<size_t>(L));
    info.bandSumSq = m::heapNew<double>(static_cast<size_t>(L));
    if (!info.bandSum || !info.bandSumSq) return false;
  }
  Ymos_DRAParameterSet* set = ymos_DRAParameterSetCreate(n.pixeltype, L);
  info.draParams = set;
  if (!set || !set->values) return false;
  for (int32_t b = 0; b < L; ++b)
    for (int k = 0; k < kDra; ++k) set->values[b][k] = a.dra[k]->values[b];
  double** targets[2] = {&set->targetMean, &set->targetStdDev};
  for (int t = 0; t < 2; ++t) {
    if (!*targets[t] && !(*targets[t] = m::heapNew<double>(static_cast<size_t>(L)))) return false;
    std::memcpy(*targets[t], a.targets[t]->values, static_cast<size_t>(L) * sizeof(double));
  }
  return true;
}

}  // namespace

extern "C" {

const Ymif_Design* ymso_ImageIDInfoNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kImageIDInfo, err);
}

Ymos_IDInfo* ymso_ImageIDInfoNodeRead(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_ImageIDInfoNodeRead";
  return sc::yerr::guard(kOrigin, e, static_cast<Ymos_IDInfo*>(nullptr), [&]() -> Ymos_IDInfo* {
    m::RecordOwner<Ymso_ImageIDInfoNode, m::kImageIDInfo> node(static_cast<Ymso_ImageIDInfoNode*>(
        m::readRecord(f, m::kImageIDInfo, parent, name, kOrigin, e)));
    if (!node) return nullptr;
    Ymso_ImageIDInfoNode& n = *node;
    bool hasGrids = false, hasStats = false;
    const std::u16string why = checkCounts(n, hasGrids, hasStats);
    if (!why.empty())
      return m::unreadable(e, kOrigin, m::childPath(parent, name), u"%s", why.c_str());
    auto* info = m::heapNew<Ymos_IDInfo>();
    if (!info) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    info->stats_valid = static_cast<uint32_t>(n.stats_valid);
    info->correctionParam_valid = static_cast<uint32_t>(n.correctionParam_valid);
    info->use_image_dodging = n.use_image_dodging;
    info->layer_count = n.layer_count;
    info->individual = n.across_images == 0 ? 1 : 0;
    info->numTilesShorterSide = n.numTilesShorterSide;
    info->numTilesX = n.numTilesX;
    info->numTilesY = n.numTilesY;
    info->xSkipStep = n.xSkipStep;
    info->ySkipStep = n.ySkipStep;
    info->activeXInit = n.activeXInit;
    info->activeYInit = n.activeYInit;
    info->activeWidth = n.activeWidth;
    info->activeHeight = n.activeHeight;
    info->layerwidth = n.layerwidth;
    info->layerheight = n.layerheight;
    info->tilesizeX = n.tilesizeX;
    info->tilesizeY = n.tilesizeY;
    info->numLines = n.numLines;
    info->numSamples = n.numSamples;
    info->grid_allocated = n.grid_allocated;
    info->band_independent = n.band_independent;
    if (!build(n, hasGrids, hasStats, *info)) {
      ymos_IDInfoDestroy(info);
      return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    }
    return info;
  });
}

int32_t ymso_ImageIDInfoNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymos_IDInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_ImageIDInfoNodeWrite";
  if (!info) return 0;
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    Ymso_ImageIDInfoNode node{};
    m::fillRecord(m::kImageIDInfo, info, &node);
    const int32_t L = info->layer_count > 0 ? info->layer_count : 0;
    const size_t tiles =
        info->numTilesX > 0 && info->numTilesY > 0
            ? static_cast<size_t>(info->numTilesX) * static_cast<size_t>(info->numTilesY)
            : 0;
    Arrays a = arraysOf(node);
    // The grids, flattened band after band, and the cell status; a band
    // without its grid is written as zeros.
    if (static_cast<uint64_t>(L) * tiles > static_cast<uint64_t>(INT32_MAX)) {
      e.fail(kOrigin, __LINE__, nullptr,
             u"The dodging grid of %d bands of %d x %d cells is too large", L, info->numTilesX,
             info->numTilesY);
      return -1;
    }
    const bool hasGrids = info->grid_allocated && L > 0 && tiles > 0 && info->meanGrid;
    std::vector<double> grids[kGrids];
    std::vector<int32_t> status;
    if (hasGrids) {
      for (int g = 0; g < kGrids; ++g) {
        grids[g].assign(static_cast<size_t>(L) * tiles, 0.0);
        double** bands = info->*kGridMembers[g];
        for (int32_t b = 0; bands && b < L; ++b)
          if (bands[b])
            std::memcpy(grids[g].data() + static_cast<size_t>(b) * tiles, bands[b],
                        tiles * sizeof(double));
        *a.grids[g] = {static_cast<int32_t>(grids[g].size()), grids[g].data()};
      }
      status.assign(tiles, 0);
      for (size_t k = 0; info->gridStatus && k < tiles; ++k)
        status[k] = static_cast<int32_t>(info->gridStatus[k]);
      node.gridStatus = {static_cast<int32_t>(tiles), status.data()};
    }
    node.grid_allocated = hasGrids ? 1 : 0;
    // The statistics go with the grids, and only all together.
    bool hasStats = hasGrids;
    for (int s = 0; s < kStats; ++s) hasStats = hasStats && info->*kStatMembers[s];
    for (int s = 0; hasStats && s < kStats; ++s) *a.stats[s] = {L, info->*kStatMembers[s]};
    // The DRA values and targets of every band; bands the record's
    // parameter set lacks (or all, without a set) get the defaults of its
    // pixel type.
    const Ymos_DRAParameterSet* own = info->draParams;
    const int32_t ownBands = own && own->values ? own->bandCount : 0;
    Ymos_DRAParameterSet* defaults = nullptr;
    if (ownBands < L) {
      defaults = ymos_DRAParameterSetCreate(own ? own->pixelType : YGDA_U8, L);
      if (!defaults || !defaults->values)
        return ymos_DRAParameterSetDestroy(defaults),
               e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
    }
    auto from = [&](int32_t b) { return b < ownBands ? own : defaults; };
    std::vector<double> dra[kDra], targets[2];
    for (int k = 0; L > 0 && k < kDra; ++k) {
      dra[k].resize(static_cast<size_t>(L));
      for (int32_t b = 0; b < L; ++b) dra[k][static_cast<size_t>(b)] = from(b)->values[b][k];
      *a.dra[k] = {L, dra[k].data()};
    }
    for (int t = 0; L > 0 && t < 2; ++t) {
      targets[t].assign(static_cast<size_t>(L), 0.0);
      for (int32_t b = 0; b < L; ++b) {
        const double* v = t == 0 ? from(b)->targetMean : from(b)->targetStdDev;
        if (v) targets[t][static_cast<size_t>(b)] = v[b];
      }
      *a.targets[t] = {L, targets[t].data()};
    }
    node.pixeltype = own ? own->pixelType : defaults ? defaults->pixelType : 0;
    const int32_t rc = m::writeRecord(f, m::kImageIDInfo, parent, name, &node, kOrigin, e);
    ymos_DRAParameterSetDestroy(defaults);
    return rc;
  });
}

void ymso_ImageIDInfoNodeFree(Ymso_ImageIDInfoNode* node) { m::freeRecord(m::kImageIDInfo, node); }

}  // extern "C"
