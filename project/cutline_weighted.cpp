// Weighted cutlines: each selected intersect's most-nadir line, redrawn
// segment by segment as a greedy walk over the pixels of the intersect's
// image and the earlier image across the segment, towards cells where the
// two agree, where the own image varies, and that keep the segment's way.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cutline_weighted_internal.hpp"
#include "project_internal.hpp"
#include "yimg.h"
#include "ymet.h"
#include "ymos_centre_line.h"
#include "ymos_overlay.h"
#include "ymso_cutline.h"
#include "ysmg.h"
#include "yvsl.h"

namespace {

namespace cut = sc::mso::cut;

constexpr const char16_t* kOrigin = u"ymso_GenerateCutlines";

struct Parameters {
  int32_t searchRadius, corridorWidth;
  cut::Weights weights;
  cut::CutlineSettings settings;
};

std::u16string nameAt(const Ystr_StringList* names, int32_t i) {
  const int32_t n = ystr_StringListCount(names);
  if (n < 1) return {};
  const Ytxt_Text* s = ystr_StringListGet(names, i < n ? i : n - 1);
  return s ? std::u16string(s) : std::u16string();
}

// One call: the project, its parameters, the meter and what the call keeps
// across intersects (the touched images, those given a cutline, the images
// read onto the grid).
class Run {
 public:
  Run(Ymso_MosaicInfo* p, const Parameters& prm, sc::yerr::Slot& e)
      : p_(p), prm_(prm), e_(e), grid_(cut::gridOf(p->mapInfo)) {
    const size_t images = static_cast<size_t>(std::max(ydlm_CountList(p->images), 0));
    touched_.assign(images, false);
    given_.assign(images, false);
  }

  // Set-up, then every selected intersect of an image in order; false when
  // one ended the run with a report.
  bool intersects(const Ysel_Selection* selection);
  // Every touched image cut by its cutlines, in image order.
  void cutTouched();

 private:
  bool intersect(int32_t i, Ymso_Intersect* in);
  // The refined line of L into `refined` (left empty when L is not refined).
  bool refine(int32_t i, int32_t k, const Ymos_Polyline& line, const Ymos_Region* overlap,
              const Ystr_StringList* others, cut::Chain& refined);
  bool walk(int32_t i, const Ymos_Point& s, const Ymos_Point& e, Yimg_LayerStack* a,
            Yimg_LayerStack* b, const Ymos_Region& search, double share, double done,
            std::vector<Ymos_Point>& out);
  bool cancelled();
  void task(const char16_t* format, int32_t i);
  void print(double percent);

  Ymso_MosaicInfo* p_;
  Parameters prm_;
  sc::yerr::Slot& e_;
  std::optional<cut::Grid> grid_;
  sc::own::Meter meter_;
  std::vector<bool> touched_, given_;
  std::unique_ptr<cut::GridReader> reader_;
};

bool Run::cancelled() {
  sc::yerr::Owned cause;
  bool stop = ymet_MeterCancelQuery(nullptr, &cause) != 0 || cause;
  if (!stop && meter_) stop = ymet_MeterCancelQuery(meter_.get(), &cause) != 0 || cause;
  if (stop) e_.warn(kOrigin, __LINE__, cause.release(), u"User abort");
  return stop;
}

void Run::task(const char16_t* format, int32_t i) {
  if (!meter_) return;
  sc::yerr::Owned dropped;
  sc::own::Heap<Ytxt_Text> t(ystr_Sprintf(nullptr, format, &dropped, i + 1));
  ymet_MeterInfoChangeTaskName(meter_.get(), t.get(), &dropped);
  ymet_MeterInfoPrint(meter_.get(), 0.0, &dropped);
}

void Run::print(double percent) {
  if (!meter_) return;
  sc::yerr::Owned dropped;
  ymet_MeterInfoPrint(meter_.get(), percent, &dropped);
}

bool Run::intersects(const Ysel_Selection* selection) {
  const int32_t images = ydlm_CountList(p_->images);
  const int32_t n = ydlm_CountList(p_->intersects);
  const bool all = ysel_SelectionCount(selection) == 0;
  auto selected = [&](int32_t i) -> Ymso_Intersect* {
    if (!all && !ysel_SelectionIsSet(selection, i)) return nullptr;
    Ymso_Intersect* in = sc::mso::entry<Ymso_Intersect>(p_->intersects, i);
    return in && in->imageIndex >= 0 && in->imageIndex < images ? in : nullptr;
  };
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) count += selected(i) ? 1 : 0;
  if (count > 0) {
    sc::yerr::Owned dropped;
    meter_.reset(ymet_MeterInfoCreate(nullptr, u"Generating Weighted Cutline", nullptr, &dropped));
  }
  for (int32_t i = 0; i < n; ++i)
    if (Ymso_Intersect* in = selected(i); in && !intersect(i, in)) return false;
  return true;
}

void Run::cutTouched() {
  sc::yerr::Owned dropped;
  for (size_t k = 0; k < touched_.size(); ++k)
    if (touched_[k])
      ymso_ClipImageWithCutline(p_, sc::mso::entry<Ymso_Image>(p_->images, static_cast<int32_t>(k)),
                                static_cast<int32_t>(k), &dropped);
  meter_.reset();
}

// One intersect of image K:
//   1. K touched; the own name and the names of images 0 .. k;
//   2. the meter's task; the most-nadir pieces (none: nothing more);
//   3. the initial line: the longest piece when it holds at least three
//      quarters of the length, else the one centre line of the overlap
//      (used as it is), else still the longest piece;
//   4. the line refined, loops cut out and fitted into the overlap;
//   5. the new cutline, its settings and the side of K from the initial
//      line's names.
bool Run::intersect(int32_t i, Ymso_Intersect* in) {
  const int32_t k = in->imageIndex;
  const size_t kk = static_cast<size_t>(k);
  Ymso_Image* im = sc::mso::entry<Ymso_Image>(p_->images, k);
  touched_[kk] = true;
  sc::own::Names own(im ? cut::ownNames(im) : nullptr);
  sc::own::Names others(cut::earlierNames(p_, k + 1));
  if (!im || !own || !others) throw std::bad_alloc();

  const bool weighted = prm_.weights.any();
  task(weighted ? u"Generate Initial Cutline for Intersect %d"
                : u"Generate Most Nadir Cutline for Intersect %d",
       i);
  yvsl_EventFlush();

  Yerr_ErrorReport* cause = nullptr;
  sc::own::Polylines pieces(sc::mso::GenerateMostNadirCutlineX(p_, in, &cause));
  if (cause) return e_.fail(kOrigin, __LINE__, cause, u"GenerateMostNadirCutlineX failed!"), false;
  if (!pieces || !pieces->data || pieces->count < 1) {
    touched_[kk] = given_[kk];
    return true;
  }
  const Ymos_Polygon polygon = ymso_GetPolygonFromIntersect(p_, in);
  sc::own::Region overlap;
  {
    sc::yerr::Owned dropped;
    sc::own::BlockArray array(ymos_CoordinateBlockArrayCreate(1, &dropped));
    if (!array) throw std::bad_alloc();
    if (polygon.names) array->names[0] = ystr_StringListCopy(polygon.names);
    array->blocks[0] = ymos_PolygonToCoordinateBlock(&polygon, &dropped);
    if (array->blocks[0]) overlap.reset(ymos_CoordinateBlocksToRegion(array.get(), &dropped));
  }

  const Ymos_Polyline* line = cut::longestLine(pieces.get());
  bool refinable = true;
  sc::own::Polylines centres;
  if (pieces->count > 1) {
    if (!cut::longestSuffices(pieces.get())) {
      sc::yerr::Owned dropped;
      centres.reset(ymos_DerivePolygonCenterlines(im->overlapRegion, &polygon, own.get(),
                                                  others.get(), &dropped));
      if (centres && centres->data && centres->count == 1) {
        ysmg_LogMessage(1,
                        weighted ? u"Failed to generate weighted cutline for Intersect %d. Use "
                                   u"geometry-based cutline instead."
                                 : u"Failed to generate most nadir cutline for Intersect %d. Use "
                                   u"geometry-based cutline instead.",
                        i + 1);
        line = &centres->data[0];
        refinable = false;
      } else {
        ysmg_LogMessage(1,
                        u"Please inspect cutline generated for Intersect %d. More than one "
                        u"cutlines are generated and only the longest one is used.",
                        i + 1);
      }
    }
  }

  cut::Chain refined;
  if (refinable && line->npoints >= 2 && weighted &&
      !refine(i, k, *line, overlap.get(), others.get(), refined))
    return false;
  std::vector<Ymos_Point> points =
      refined.points.size() >= 2
          ? refined.points
          : std::vector<Ymos_Point>(line->points, line->points + line->npoints);
  cut::removeLoops(points);
  const double psx = grid_ ? grid_->psx : 1.0, psy = grid_ ? grid_->psy : 1.0;
  cut::fitIntoPolygon(points, polygon, psx, psy);

  Ymos_Polyline finished{};
  finished.npoints = static_cast<int32_t>(points.size());
  finished.points = points.data();
  sc::own::Cutline c(cut::newCutline(p_, finished));
  if (!c) throw std::bad_alloc();
  if (!cut::attachCutline(p_, in, std::move(c), prm_.settings)) throw std::bad_alloc();
  given_[kk] = true;
  ymso_SetCutlineSideX(p_, line, in);
  return true;
}

// Refinement: per segment of L with its names a and b, the earlier image B
// named by either, the search area (the corridor within the overlap and
// B's area), both images opened onto the grid and the walk from the
// segment's start to its end; a segment without B or search area is kept.
bool Run::refine(int32_t i, int32_t k, const Ymos_Polyline& line, const Ymos_Region* overlap,
                 const Ystr_StringList* others, cut::Chain& refined) {
  if (!grid_) return true;
  if (!reader_) {
    reader_ = cut::GridReader::make(p_, *grid_, e_, kOrigin);
    if (!reader_) return false;
  }
  const int32_t m = line.npoints;
  if (meter_ && m > 1) task(u"Refine Cutline for Intersect %d", i);
  const double share = 100.0 / (m - 1);
  double done = 0.0;
  for (int32_t s = 1; s < m; ++s) {
    if (cancelled()) return false;
    const Ymos_Point& start = line.points[s - 1];
    const Ymos_Point& end = line.points[s];
    const std::u16string a = nameAt(line.leftNames, s - 1), b = nameAt(line.rightNames, s - 1);
    int32_t other = -1;
    for (int32_t j = 0; j < k && other < 0; ++j) {
      const std::u16string name = nameAt(others, j);
      if (name == a || name == b) other = j;
    }
    std::vector<Ymos_Point> points{start, end};
    const Ymso_Image* bImage = sc::mso::entry<Ymso_Image>(p_->images, other);
    sc::own::Region search;
    if (other >= 0 && bImage && overlap) {
      sc::yerr::Owned dropped;
      sc::own::Region corridor =
          cut::searchCorridor(&start, &end, a, b, prm_.corridorWidth, &*grid_);
      sc::own::Region within(corridor ? ymos_PolyIntersect(corridor.get(), overlap, 0.0, &dropped)
                                      : nullptr);
      dropped.reset();
      if (within && bImage->activeRegion)
        search.reset(ymos_PolyIntersect(within.get(), bImage->activeRegion, 0.0, &dropped));
      // Every polygon boxed, so that the candidate test rejects cells off
      // its box at once.
      if (search) ymos_RegionBbox(search.get(), &dropped);
    }
    if (search && search->npolygons > 0) {
      sc::own::Stack stackA = reader_->open(k, e_, kOrigin);
      if (!stackA) return false;
      sc::own::Stack stackB = reader_->open(other, e_, kOrigin);
      if (!stackB) return false;
      points.clear();
      if (!walk(i, start, end, stackA.get(), stackB.get(), *search, share, done, points))
        return false;
    }
    cut::appendPointList(refined, points, a, b);
    done += share;
    print(done);
  }
  return true;
}

// The walk from s to e: while the current cell is N + 3 cells or more from
// the end, the window of the step is read from both images and the least
// costly candidate (the first in column-then-row order of equal ones)
// becomes the next vertex; without one the walk joins the end straight.
// Every step lands at least N - 1 cells away within 60 degrees of the way
// to the end, which shortens the squared cell distance to the end by more
// than 2: the walk always ends.
bool Run::walk(int32_t i, const Ymos_Point& s, const Ymos_Point& e, Yimg_LayerStack* a,
               Yimg_LayerStack* b, const Ymos_Region& search, double share, double done,
               std::vector<Ymos_Point>& out) {
  const cut::Grid& g = *grid_;
  const int32_t n = prm_.searchRadius;
  const auto [cs, rs] = g.cell(s);
  const auto [ce, re] = g.cell(e);
  const double direction = std::atan2(static_cast<double>(re) - rs, static_cast<double>(ce) - cs);
  const double d0 = std::hypot(static_cast<double>(ce) - cs, static_cast<double>(re) - rs);
  const int64_t lower = (int64_t{n} - 1) * (int64_t{n} - 1);
  const int64_t upper = (int64_t{n} + 1) * (int64_t{n} + 1);
  const auto [bw, bh] = cut::blockSize(n, g);
  Yerr_ErrorReport* cause = nullptr;
  sc::own::RectStack blockA(yimg_PixelRectStackCreate(a->count, bw, bh, YGDA_F64, &cause));
  if (!blockA) return e_.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), false;
  sc::own::RectStack blockB(yimg_PixelRectStackCreate(b->count, bw, bh, YGDA_F64, &cause));
  if (!blockB) return e_.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), false;
  cut::WalkTrace* trace = cut::walkTrace();
  cut::CellCost costOf({}, *blockA, *blockB, ce, re, direction, prm_.weights);

  out.push_back(s);
  int32_t cc = cs, rc = rs;
  for (;;) {
    if (cancelled()) return false;
    const double d = std::hypot(static_cast<double>(cc) - ce, static_cast<double>(rc) - re);
    if (d < n + 3.0) break;
    if (d0 > 0.0) print((1.0 - d / d0) * share + done);
    const double angle = std::atan2(static_cast<double>(re) - rc, static_cast<double>(ce) - cc);
    cut::CellRect w = cut::walkWindow(cc, rc, n, angle, g);
    // The block holds every window of this N; a window cut to it stays
    // within its pixels all the same.
    w.width = std::min(w.width, bw);
    w.height = std::min(w.height, bh);
    bool found = false;
    int32_t bestC = 0, bestR = 0;
    if (!w.empty()) {
      if (yimg_LayerStackRead(a, w.x, w.y, w.width, w.height, blockA.get(), &cause) != 0 ||
          yimg_LayerStackRead(b, w.x, w.y, w.width, w.height, blockB.get(), &cause) != 0)
        return e_.fail(kOrigin, __LINE__, cause, u"yimg_LayerStackRead failed"), false;
      if (trace) {
        trace->windows.push_back(w);
        trace->pixelsRead += int64_t{w.width} * w.height * (a->count + b->count);
      }
      const cut::CandidateTest test(cc, rc, lower, upper, angle, search);
      costOf.setWindow(w);
      double best = -1.0;
      for (int32_t c = w.x; c < w.x + w.width; ++c)
        for (int32_t r = w.y; r < w.y + w.height; ++r) {
          // A cell that cannot be strictly cheaper than the best so far
          // changes nothing, candidate or not: the cheap tests first.
          if (!test.ring(c, r) || !test.cone(c, r)) continue;
          if (best != -1.0 && costOf.beaten(c, r, best)) continue;
          if (!test.inside(g.point(c, r))) continue;
          const double cost = costOf(c, r);
          if (best == -1.0 || cost < best) best = cost, bestC = c, bestR = r;
        }
      found = best >= 0.0;
    }
    if (!found) {
      if (d > 3.0 * n)
        ysmg_LogMessage(1, u"Cutline refine error. No next vertex found for Intersect %d.", i + 1);
      break;
    }
    out.push_back(g.point(bestC, bestR));
    cc = bestC;
    rc = bestR;
  }
  out.push_back(e);
  return true;
}

}  // namespace

namespace sc::mso::cut {

// The share of the longest most-nadir piece from which it is taken as the
// initial line; below it the pieces are scattered and the overlap's centre
// line is the better start.
bool longestSuffices(const Ymos_PolylinePtr* pieces) {
  auto length = [](const Ymos_Polyline& line) {
    double l = 0.0;
    for (int32_t i = 1; i < line.npoints && line.points; ++i)
      l += std::hypot(line.points[i].x - line.points[i - 1].x,
                      line.points[i].y - line.points[i - 1].y);
    return l;
  };
  const Ymos_Polyline* longest = longestLine(pieces);
  if (!longest) return false;
  double total = 0.0;
  for (int32_t j = 0; j < pieces->count; ++j) total += length(pieces->data[j]);
  return total != 0.0 && length(*longest) / total >= 0.75;
}

}  // namespace sc::mso::cut

extern "C" {

// Weighted cutlines: the run over the selected intersects; whatever ends
// it, the images touched so far are cut by their cutlines before the
// report is returned, so that no image's area ignores a cutline it got.
void ymso_GenerateWeightedCutlines(Ymso_MosaicInfo* project, const Ysel_Selection* selection,
                                   int32_t searchRadius, int32_t corridorWidth,
                                   double similarityWeight, double directionWeight,
                                   double stdDevWeight, int32_t stitchtype, int32_t feathertype,
                                   double feather_distance, int32_t smoothtype,
                                   double smooth_distance, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&] {
    if (!project) return 0;
    const Parameters prm{searchRadius,
                         corridorWidth,
                         {similarityWeight, directionWeight, stdDevWeight},
                         {stitchtype, feathertype, smoothtype, feather_distance, smooth_distance}};
    Run run(project, prm, e);
    sc::yerr::guard(kOrigin, e, false, [&] { return run.intersects(selection); });
    run.cutTouched();
    return 0;
  });
}

}  // extern "C"
