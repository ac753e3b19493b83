// Geometric cutlines: each selected intersect gets a new cutline along the
// longest centre line of its overlap polygon.
#include <cmath>

#include "cutline_internal.hpp"
#include "project_internal.hpp"
#include "yint.h"
#include "ymos_centre_line.h"
#include "ymso_cutline.h"
#include "yvsl.h"

namespace {

namespace cut = sc::mso::cut;

// Sums in map units, without scaling by pixel size. A line with no points array or fewer than two
// points gives 0, since the loop starts at the second point.
double lineLength(const Ymos_Polyline& line) {
  double l = 0.0;
  for (int32_t i = 1; i < line.npoints && line.points; ++i)
    l += std::hypot(line.points[i].x - line.points[i - 1].x,
                    line.points[i].y - line.points[i - 1].y);
  return l;
}

// One intersect:
//   1. its image touched, the image's own name and the earlier images'
//      names as the two groups of the centre lines;
//   2. the centre lines of its polygon (nothing more without them);
//   3. the meter's task, the longest line as a new cutline at the end of
//      the list, the intersect's settings and the side of its image.
void processIntersect(Ymso_MosaicInfo* p, int32_t i, Ymso_Intersect* in,
                      const cut::CutlineSettings& s, Ymet_MeterInfo* meter,
                      std::vector<bool>& touched) {
  // The index is used unchecked on touched below, so the caller must have tested it against the
  // image count.
  const int32_t k = in->imageIndex;
  Ymso_Image* im = sc::mso::entry<Ymso_Image>(p->images, k);
  if (!im) return;
  // Marked before the steps that can give up, so an image whose intersect gets no new line is
  // still clipped again, by whatever cutlines it then has.
  touched[static_cast<size_t>(k)] = true;
  sc::own::Names own(cut::ownNames(im));
  sc::own::Names others(cut::earlierNames(p, k));
  // A shortage here ends the whole run over the intersects, whereas the plain returns give up this
  // intersect only.
  if (!own || !others) throw std::bad_alloc();
  const Ymos_Polygon polygon = ymso_GetPolygonFromIntersect(p, in);
  sc::yerr::Owned dropped;
  sc::own::Polylines lines(ymos_DerivePolygonCenterlines(im->overlapRegion, &polygon, own.get(),
                                                         others.get(), &dropped));
  if (!lines || !lines->data || lines->count < 1) return;

  // The meter is optional. Its text counts from one, so the intersect at position 0 is shown as 1.
  if (meter) {
    sc::own::Heap<Ytxt_Text> task(
        ystr_Sprintf(nullptr, u"Generate Geometric Cutline for Intersect %d", &dropped, i + 1));
    ymet_MeterInfoChangeTaskName(meter, task.get(), &dropped);
    ymet_MeterInfoPrint(meter, 0.0, &dropped);
    yvsl_EventFlush();
  }
  // The result points into the array that lines owns, so lines has to live until newCutline has
  // copied the geometry.
  const Ymos_Polyline* line = cut::longestLine(lines.get());
  sc::own::Cutline c(line ? cut::newCutline(p, *line) : nullptr);
  if (!c || !cut::attachCutline(p, in, std::move(c), s)) return;
  // Needs the cutline attached first. The clip that follows leaves out intersects whose side is
  // unknown.
  ymso_SetCutlineSide(p, in);
}

}  // namespace

namespace sc::mso::cut {

Ymso_Cutline* newCutline(const Ymso_MosaicInfo* p, const Ymos_Polyline& line) {
  sc::yerr::Owned dropped;
  sc::own::Cutline c(ymso_CutlineCreate(&dropped));
  if (!c) return nullptr;
  if (!c->object) c->object = ymso_ObjectCreate(&dropped);
  sc::own::Block block(ymos_PolylineToCoordinateBlock(&line, &dropped));
  sc::own::BlockArray native(block ? ymos_CoordinateBlockArrayCreate(1, &dropped) : nullptr);
  if (!c->object || !native) return nullptr;
  // Ownership moves in two steps, block into array and array into object. Until its own release
  // each piece is still freed by its holder on an early return.
  native->blocks[0] = block.release();
  c->object->native = native.release();
  if (p->mapInfo) c->mapInfo = yprj_MapInfoCopy(p->mapInfo, 0, &dropped);
  if (p->proParameters) c->proParameters = yprj_ProParametersCopy(p->proParameters, 0, &dropped);
  // The projection that came with the new cutline is freed before its replacement is built from
  // the cutline's own copy of the parameters, not the project's.
  yprj_ProjectionFree(c->projection);
  c->projection =
      c->proParameters ? yprj_ProjectionInit(c->proParameters, yint_GetInit(), &dropped) : nullptr;
  c->units = c->mapInfo && c->mapInfo->units ? ystr_Duplicate(c->mapInfo->units) : nullptr;
  return c.release();
}

bool attachCutline(Ymso_MosaicInfo* p, Ymso_Intersect* in, sc::own::Cutline c,
                   const CutlineSettings& s) {
  sc::yerr::Owned dropped;
  if (!p->cutlines) p->cutlines = sc::mso::newPointerList();
  // Counted before the append, so it is the index the new entry will have: with three cutlines in
  // the list, the new one is at 3.
  const int32_t position = ydlm_CountList(p->cutlines);
  if (!p->cutlines || sc::mso::append(p->cutlines, c.get(), &dropped) != 0) return false;
  // The list holds the pointer from here on. Releasing earlier would leak the cutline when the
  // append fails, and not releasing would free it under the list.
  c.release();
  // The intersect is written only after the append has succeeded. A cutline it named before stays
  // in the list, so the indices held by other intersects remain valid.
  in->cutline_index = position;
  in->stitchtype = s.stitchtype;
  in->feathertype = s.feathertype;
  in->feather_distance = s.feather_distance;
  in->smoothtype = s.smoothtype;
  in->smooth_distance = s.smooth_distance;
  in->cutline_type = YMSO_CUTLINE_DEFAULT;
  return true;
}

const Ymos_Polyline* longestLine(const Ymos_PolylinePtr* lines) {
  const Ymos_Polyline* best = nullptr;
  double bestLength = 0.0;
  for (int32_t i = 0; lines && lines->data && i < lines->count; ++i) {
    const double l = lineLength(lines->data[i]);
    // The test for no best yet lets a line of length 0 win when nothing longer exists. The strict
    // comparison keeps the first of equals: lengths 5, 8, 8 give the second line.
    if (!best || l > bestLength) best = &lines->data[i], bestLength = l;
  }
  return best;
}

}  // namespace sc::mso::cut

extern "C" {

// Geometric cutlines: each selected intersect of an image in order, then
// every touched image cut by its cutlines.
void ymso_GenerateGeometricCutlines(Ymso_MosaicInfo* project, const Ysel_Selection* selection,
                                    int32_t stitchtype, int32_t feathertype,
                                    double feather_distance, int32_t smoothtype,
                                    double smooth_distance, Yerr_ErrorReport** err) {
  // Nothing is reported: what fails leaves its intersect as it was.
  sc::yerr::Slot e(err);
  sc::yerr::Slot quiet(nullptr);
  sc::yerr::guard(u"ymso_GenerateGeometricCutlines", quiet, 0, [&] {
    if (!project) return 0;
    const int32_t images = ydlm_CountList(project->images);
    const int32_t n = ydlm_CountList(project->intersects);
    // One flag per image, so an image with several selected intersects is clipped once.
    std::vector<bool> touched(static_cast<size_t>(images), false);
    sc::yerr::Owned dropped;
    sc::own::Meter meter(
        n > 0 ? ymet_MeterInfoCreate(nullptr, u"Generating Geometric Cutline", nullptr, &dropped)
              : nullptr);
    // An empty selection means every intersect.
    const bool all = ysel_SelectionCount(selection) == 0;
    const cut::CutlineSettings s{stitchtype, feathertype, smoothtype, feather_distance,
                                 smooth_distance};
    for (int32_t i = 0; i < n; ++i) {
      if (!all && !ysel_SelectionIsSet(selection, i)) continue;
      Ymso_Intersect* in = sc::mso::entry<Ymso_Intersect>(project->intersects, i);
      // This range check is what makes the indexing by image in processIntersect valid. An
      // intersect without polygon geometry is passed over, and its image is not marked.
      if (!in || in->imageIndex < 0 || in->imageIndex >= images || !cut::firstBlock(in->object))
        continue;
      processIntersect(project, i, in, s, meter.get(), touched);
    }
    // Runs after the loop because a clip reads the cutlines of all the image's intersects;
    // clipping inside the loop would still use the old lines of those not yet processed.
    for (int32_t k = 0; k < images; ++k)
      if (touched[static_cast<size_t>(k)])
        ymso_ClipImageWithCutline(project, sc::mso::entry<Ymso_Image>(project->images, k), k,
                                  &dropped);
    return 0;
  });
}

}  // extern "C"
