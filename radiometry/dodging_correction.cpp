// Targets and correction parameters of dodging: each cell's new mean and
// its two gains (the Wallis transfer limited by the DRA values), the image's
// own targets or the averages across the images of a target list.
#include <algorithm>
#include <vector>

#include "dodging_internal.hpp"
#include "radiometry_internal.hpp"

namespace sc::rad {
namespace {

constexpr const char16_t* kListOrigin = u"ymos_ComputeCorrectionParams";

// The Wallis transfer of one cell of one band, with v the band's row of DRA
// values.
void cellParameters(Ymos_IDInfo* info, int32_t b, size_t k, const double* v, double targetStd) {
  const double m = info->meanGrid[b][k];
  // The new mean moves toward the target by the percent adjustment, by at
  // most the maximum grey shift.
  double nm = m * info->one_wallis_alpha[b] + info->alpha_wallis_mean[b];
  if (nm - m > v[YMOS_DRA_MAX_GREY_SHIFT]) nm = m + v[YMOS_DRA_MAX_GREY_SHIFT];
  if (m - nm > v[YMOS_DRA_MAX_GREY_SHIFT]) nm = m - v[YMOS_DRA_MAX_GREY_SHIFT];
  info->newMeanGrid[b][k] = nm;
  // The gain scales the cell's spread toward the target deviation; the
  // compression limit times the spread must stay within the grey limits on
  // either side of the new mean.
  const double s = info->stdGrid[b][k];
  const double g = s < 0.001 ? 0.001 : targetStd / s;
  const double w = s * v[YMOS_DRA_COMPRESSION_LIMIT];
  double gl = g, gu = g;
  if (v[YMOS_DRA_MIN_GREY] > nm - w * g) gl = (nm - v[YMOS_DRA_MIN_GREY]) / w;
  if (nm + w * g > v[YMOS_DRA_MAX_GREY]) gu = (v[YMOS_DRA_MAX_GREY] - nm) / w;
  auto limit = [&](double gain) {
    return std::min(v[YMOS_DRA_MAX_CONTRAST], std::max(v[YMOS_DRA_MIN_CONTRAST], gain));
  };
  info->botGainGrid[b][k] = limit(gl);
  info->topGainGrid[b][k] = limit(gu);
}

}  // namespace

// The grids and per-band arrays that the correction parameters are kept in.
bool hasGrids(const Ymos_IDInfo* info) {
  return info->meanGrid && info->stdGrid && info->newMeanGrid && info->botGainGrid &&
         info->topGainGrid && info->gridStatus && info->alpha_wallis_mean &&
         info->one_wallis_alpha && info->minGrey && info->maxGrey;
}

namespace {

// The infos of a list's targets in list order; null entries for targets
// that cannot be had.
std::vector<Ymos_IDInfo*> infosOf(Ymos_IDTargetList* list, int32_t n) {
  std::vector<Ymos_IDInfo*> infos(static_cast<size_t>(n), nullptr);
  for (int32_t k = 0; k < n; ++k) {
    Ymos_IDTarget* t = ymos_IDTargetListGetTarget(list, k, nullptr);
    infos[static_cast<size_t>(k)] = t ? t->idInfo : nullptr;
  }
  return infos;
}

// Across images every target gets the averages of the enabled targets,
// band by band: there must be an enabled target, and every target must
// have the last target's bands.
bool checkAcross(const std::vector<Ymos_IDInfo*>& infos, sc::yerr::Slot& e) {
  const int32_t bands = infos.back()->layer_count;
  int32_t enabled = 0;
  for (size_t k = 0; k < infos.size(); ++k) {
    if (!infos[k]) return e.fail(kListOrigin, __LINE__, nullptr, u"Invalid object!"), false;
    if (infos[k]->layer_count != bands)
      return e.fail(kListOrigin, __LINE__, nullptr,
                    u"Target %d has %d bands, the last target %d: targets dodged across images "
                    u"need the same bands!",
                    static_cast<int32_t>(k), infos[k]->layer_count, bands),
             false;
    enabled += infos[k]->use_image_dodging == 1;
  }
  if (enabled == 0)
    return e.fail(kListOrigin, __LINE__, nullptr,
                  u"No target is enabled: there is no average across images!"),
           false;
  return true;
}

int32_t computeList(Ymos_IDTargetList* list, sc::yerr::Slot& e) {
  const int32_t n = ydlm_CountList(list->files);
  if (n < 1) return 0;
  std::vector<Ymos_IDInfo*> infos = infosOf(list, n);
  if (!infos.back()) return e.fail(kListOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  // The mode is the last target's.
  const bool individual = infos.back()->individual != 0;
  if (!individual && !checkAcross(infos, e)) return -1;

  for (int32_t k = 0; k < n; ++k) {
    Yerr_ErrorReport* cause = nullptr;
    if (ymos_IDTargetListReOpenTarget(list, k, &cause) != 0)
      return e.fail(kListOrigin, __LINE__, cause, u"Failed to reopen file!"), -1;
    Ymos_IDTarget* t = ymos_IDTargetListGetTarget(list, k, nullptr);
    if (ymos_IDTargetComputeStats(t, &cause) != 0)
      return e.fail(kListOrigin, __LINE__, cause, u"Failed to calculate image parameters!"), -1;
    ymos_IDTargetListCloseTarget(list, k, nullptr);
    t->meter = nullptr;
  }

  if (individual) {
    for (int32_t k = 0; k < n; ++k) {
      Ymos_IDInfo* info = infos[static_cast<size_t>(k)];
      if (!info || info->use_image_dodging != 1) continue;
      if (info->band_independent == 0 && info->layer_count > 0) {
        double m = 0, s = 0;
        for (int32_t b = 0; b < info->layer_count; ++b) m += info->mean[b], s += info->std[b];
        info->mean[0] = m / info->layer_count;
        info->std[0] = s / info->layer_count;
      }
      setTargetMeanStd(info, info->mean, info->std, nullptr);
      ymos_ComputeSingleImageCorrectionParams(ymos_IDTargetListGetTarget(list, k, nullptr),
                                              nullptr);
    }
    return 0;
  }

  const Ymos_IDInfo* last = infos.back();
  const size_t bands = static_cast<size_t>(last->layer_count);
  std::vector<double> means(bands, 0.0), stds(bands, 0.0);
  int32_t enabled = 0;
  for (const Ymos_IDInfo* info : infos) {
    if (info->use_image_dodging != 1) continue;
    ++enabled;
    for (size_t b = 0; b < bands; ++b) means[b] += info->mean[b], stds[b] += info->std[b];
  }
  for (size_t b = 0; b < bands; ++b) means[b] /= enabled, stds[b] /= enabled;
  if (last->band_independent == 0 && bands > 0) {
    double m = 0, s = 0;
    for (size_t b = 0; b < bands; ++b) m += means[b], s += stds[b];
    means[0] = m / static_cast<double>(bands);
    stds[0] = s / static_cast<double>(bands);
  }
  for (int32_t k = 0; k < n; ++k) {
    setTargetMeanStd(infos[static_cast<size_t>(k)], means.data(), stds.data(), nullptr);
    ymos_ComputeSingleImageCorrectionParams(ymos_IDTargetListGetTarget(list, k, nullptr), nullptr);
  }
  return 0;
}

}  // namespace
}  // namespace sc::rad

extern "C" {

int32_t ymos_ComputeCorrectionParams(Ymos_IDTargetList* list, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return e.fail(sc::rad::kListOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  return sc::yerr::guard(sc::rad::kListOrigin, e, -1,
                         [&] { return sc::rad::computeList(list, e); });
}

int32_t ymos_ComputeSingleImageCorrectionParams(Ymos_IDTarget* target, Yerr_ErrorReport** err) {
  static constexpr const char16_t* kOrigin = u"ymos_ComputeSingleImageCorrectionParams";
  sc::yerr::Slot e(err);
  Ymos_IDInfo* info = ymos_IDTargetGetIDInfo(target, e);
  if (!info) return e.fail(kOrigin, __LINE__, e.take(), u"Invalid object!"), -1;
  if (info->correctionParam_valid == 1) return 0;
  if (info->stats_valid == 0)
    return e.fail(kOrigin, __LINE__, nullptr, u"The stats of this image is not valid"), -1;
  const Ymos_DRAParameterSet* p = info->draParams;
  const bool haveBands = info->layer_count > 0;
  if (haveBands && (!p || !p->values || !p->targetMean || !p->targetStdDev ||
                    p->bandCount < info->layer_count || !sc::rad::hasGrids(info)))
    return e.fail(kOrigin, __LINE__, nullptr, u"The Ymos_IDInfo object is not valid"), -1;
  const size_t cells = static_cast<size_t>(std::max(info->numTilesX, 0)) *
                       static_cast<size_t>(std::max(info->numTilesY, 0));
  for (int32_t b = 0; b < info->layer_count; ++b) {
    const double* v = p->values[info->band_independent == 1 ? b : 0];
    const double pa = v[YMOS_DRA_PERCENT_ADJUSTMENT] / 100.0;
    // The targets are indexed by band even when the values are row 0's.
    info->alpha_wallis_mean[b] = pa * p->targetMean[b];
    info->one_wallis_alpha[b] = 1.0 - pa;
    for (size_t k = 0; k < cells; ++k) {
      if (!info->gridStatus[k]) continue;
      info->minGrey[b] = v[YMOS_DRA_MIN_GREY];
      info->maxGrey[b] = v[YMOS_DRA_MAX_GREY];
      sc::rad::cellParameters(info, b, k, v, p->targetStdDev[b]);
    }
  }
  info->correctionParam_valid = 1;
  return 0;
}

int32_t setTargetMeanStd(Ymos_IDInfo* info, const double* means, const double* stdDevs,
                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info || !info->draParams || !info->draParams->targetMean || info->layer_count == 0 ||
      !info->draParams->targetStdDev || info->draParams->bandCount < info->layer_count ||
      info->layer_count < 0 || !means || !stdDevs)
    return e.fail(u"setTargetMeanStd", __LINE__, nullptr, u"The Ymos_IDInfo object is not valid"),
           -1;
  for (int32_t b = 0; b < info->layer_count; ++b) {
    info->draParams->targetMean[b] = means[b];
    info->draParams->targetStdDev[b] = stdDevs[b];
  }
  info->correctionParam_valid = 0;
  return 0;
}

}  // extern "C"
