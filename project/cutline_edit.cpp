// Editing a cutline: a drawn line clipped to its overlap polygon and spliced
// into an earlier cutline, and the length of a line inside an overlap; with
// the record helpers the cutline sources share.
#include <algorithm>

#include "cutline_internal.hpp"
#include "project_internal.hpp"
#include "ygda.hpp"
#include "ymso_cutline.h"
#include "yvec.h"

namespace sc::mso::cut {

Ymos_CoordinateBlockArray* currentGeometry(const Ymso_Object* object) {
  if (!object) return nullptr;
  if (object->clipped) return object->clipped;
  if (object->output) return object->output;
  return object->native;
}

Yfga_CoordBlock* firstBlock(const Ymso_Object* object) {
  const Ymos_CoordinateBlockArray* a = currentGeometry(object);
  return a && a->count > 0 && a->blocks ? a->blocks[0] : nullptr;
}

Ymso_Cutline* cutlineOf(const Ymso_MosaicInfo* project, const Ymso_Intersect* intersect) {
  if (!project || !intersect || intersect->cutline_index < 0 ||
      intersect->cutline_index >= ydlm_CountList(project->cutlines))
    return nullptr;
  return entry<Ymso_Cutline>(project->cutlines, intersect->cutline_index);
}

Ystr_StringList* ownNames(const Ymso_Image* image) {
  Ystr_StringList* list = ystr_StringListCreate(0);
  if (list && ystr_StringListAppend(list, image ? image->imagename : nullptr) != 0) {
    ystr_StringListDelete(list);
    return nullptr;
  }
  return list;
}

Ystr_StringList* earlierNames(const Ymso_MosaicInfo* project, int32_t position) {
  Ystr_StringList* list = ystr_StringListCreate(0);
  if (!list) return nullptr;
  const int32_t n = std::min(position, ydlm_CountList(project ? project->images : nullptr));
  for (int32_t j = 0; j < n; ++j) {
    const Ymso_Image* im = entry<Ymso_Image>(project->images, j);
    if (ystr_StringListAppend(list, im ? im->imagename : nullptr) != 0) {
      ystr_StringListDelete(list);
      return nullptr;
    }
  }
  return list;
}

Yfga_CoordBlock* pointsBlock(const std::vector<Ymos_Point>& points, Yerr_ErrorReport** err) {
  Yfga_CoordBlock* b =
      yfga_BaseCoordBlockCreate(2, static_cast<int32_t>(points.size()), 1, YGDA_F64, err);
  if (!b) return nullptr;
  double* x = sc::ygda::row(b->matrices[0], 0);
  double* y = sc::ygda::row(b->matrices[0], 1);
  for (size_t i = 0; i < points.size(); ++i) x[i] = points[i].x, y[i] = points[i].y;
  return b;
}

}  // namespace sc::mso::cut

extern "C" {

// Clip and merge:
//   1. the cutline's first block as a line, the intersect's as a ring;
//   2. the clipped points (nothing to do when there are none);
//   3. with a previous cutline's first block, the splice;
//   4. the result in place of the cutline's first block.
void ymso_ClipAndMergeCutline(Ymso_Cutline* cutline, const Ymso_Cutline* previous,
                              const Ymso_Intersect* intersect, Ymos_Polygon polygon,
                              Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymso_ClipAndMergeCutline";
  namespace cut = sc::mso::cut;
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&] {
    Ymos_CoordinateBlockArray* geometry = cutline ? cut::currentGeometry(cutline->object) : nullptr;
    const Yfga_CoordBlock* ring = intersect ? cut::firstBlock(intersect->object) : nullptr;
    if (!geometry || !geometry->blocks || geometry->count < 1 || !geometry->blocks[0] || !ring)
      return 0;
    const std::vector<Ymos_Point> clipped = cut::clipLineToOverlap(
        cut::blockPoints(geometry->blocks[0]), cut::blockPoints(ring), polygon);
    if (clipped.empty()) return 0;

    // A previous cutline without a first block is none; one whose first
    // block is no line (fewer than 2 points) cannot take the splice, and
    // nothing changes.
    const Yfga_CoordBlock* earlierBlock = previous ? cut::firstBlock(previous->object) : nullptr;
    const std::vector<Ymos_Point> earlier = cut::blockPoints(earlierBlock);
    const bool splice = earlierBlock != nullptr;
    if (splice && earlier.size() < 2) return 0;
    const std::vector<Ymos_Point> line = splice ? cut::mergeCutlines(earlier, clipped) : clipped;
    if (line.empty()) return 0;
    Yerr_ErrorReport* cause = nullptr;
    Yfga_CoordBlock* result = cut::pointsBlock(line, &cause);
    if (!result)
      return e.fail(kOrigin, __LINE__, cause,
                    splice ? u"Error merging cutlines!" : sc::yerr::kOutOfMemory),
             0;
    yfga_CoordBlockDelete(geometry->blocks[0], nullptr);
    geometry->blocks[0] = result;
    return 0;
  });
}

// Measure: the block's line clipped on a cutline of its own, then its length.
double ymso_CutlineMeasure(const Yfga_CoordBlock* block, const Ymso_Intersect* intersect,
                           Ymos_Polygon polygon, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymso_CutlineMeasure";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, -1.0, [&]() -> double {
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Cutline temp(ymso_CutlineCreate(&cause));
    Ymos_CoordinateBlockArray* native =
        temp && temp->object ? ymos_CoordinateBlockArrayCreate(1, &cause) : nullptr;
    if (!native)
      return e.fail(kOrigin, __LINE__, cause, u"Error clipping cutline to intersect!"), -1.0;
    temp->object->native = native;
    if (block) {
      native->blocks[0] = yfga_CoordBlockCopy(block, nullptr, &cause);
      if (!native->blocks[0])
        return e.fail(kOrigin, __LINE__, cause, u"Error clipping cutline to intersect!"), -1.0;
    }
    ymso_ClipAndMergeCutline(temp.get(), nullptr, intersect, polygon, &cause);
    if (cause)
      return e.fail(kOrigin, __LINE__, cause, u"Error clipping cutline to intersect!"), -1.0;
    const double length = yvec_LengthOfArc(native->blocks[0], &cause);
    // A failed length is no length: -1.0 with the report, as for the clip.
    if (cause || length < 0.0)
      return e.fail(kOrigin, __LINE__, cause, u"Error getting arc length!"), -1.0;
    return length;
  });
}

}  // extern "C"
