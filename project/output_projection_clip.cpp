// Cutting an image's area down to the part its cutlines leave it: the
// image's overlap region is clipped by the cutlines of its intersects, each
// polyline told which side is the image's.
#include <vector>

#include "output_projection_internal.hpp"
#include "ymos_clip.h"
#include "ymso_output_projection.h"

namespace {

// The first block of the cutline's best state when it holds a line of at
// least one point; null for a cutline without geometry, which is then left
// out as if its side were unknown.
const Yfga_CoordBlock* firstLine(const Ymso_Cutline* c) {
  const Ymos_CoordinateBlockArray* best = c ? sc::mso::bestState(c->object) : nullptr;
  const Yfga_CoordBlock* b = best && best->count >= 1 && best->blocks ? best->blocks[0] : nullptr;
  if (!b || b->count < 1 || !b->matrices || !b->matrices[0] || b->matrices[0]->columns < 1)
    return nullptr;
  return b;
}

void clipImage(Ymso_MosaicInfo* p, Ymso_Image* im, int32_t position) {
  if (!im->overlapRegion) return;
  std::vector<const Ymso_Intersect*> selected;
  std::vector<const Yfga_CoordBlock*> lines;
  for (int32_t k = 0; im->intersectIndices && k < im->intersectCount; ++k) {
    const Ymso_Intersect* x =
        sc::mso::entry<Ymso_Intersect>(p->intersects, im->intersectIndices[k]);
    if (!x || x->cutline_index < 0 || x->cutline_side == YMSO_CUTLINE_SIDE_UNKNOWN) continue;
    const Yfga_CoordBlock* b =
        firstLine(sc::mso::entry<Ymso_Cutline>(p->cutlines, x->cutline_index));
    if (!b) continue;
    selected.push_back(x);
    lines.push_back(b);
  }
  ymos_CoordinateBlockArrayDelete(im->object->clipped, nullptr);
  im->object->clipped = nullptr;
  if (selected.empty()) return;

  sc::own::Names own(sc::mso::oneName(im->imagename));
  sc::own::Names earlier(ystr_StringListCreate(0));
  if (!own || !earlier) return;
  for (int32_t i = 0; i < position; ++i)
    if (const Ymso_Image* before = sc::mso::entry<Ymso_Image>(p->images, i))
      if (before->imagename && ystr_StringListAppend(earlier.get(), before->imagename) != 0) return;

  const auto n = static_cast<int32_t>(selected.size());
  sc::own::BlockArray blocks(ymos_CoordinateBlockArrayCreate(n, nullptr));
  if (!blocks) return;
  for (int32_t s = 0; s < n; ++s)
    if (!(blocks->blocks[s] = yfga_CoordBlockCopy(lines[static_cast<size_t>(s)], nullptr, nullptr)))
      return;
  sc::own::Polylines polylines(ymos_CoordinateBlocksToPolylinePtr(blocks.get(), nullptr));
  if (!polylines) return;
  for (int32_t s = 0; s < n && s < polylines->count; ++s) {
    const Ymso_Intersect* x = selected[static_cast<size_t>(s)];
    Ymos_Polyline& line = polylines->data[s];
    line.polygonIndex = x->polygonIndex;
    ystr_StringListDelete(line.leftNames);
    ystr_StringListDelete(line.rightNames);
    line.leftNames = line.rightNames = nullptr;
    if (x->cutline_side != YMSO_CUTLINE_SIDE_LEFT && x->cutline_side != YMSO_CUTLINE_SIDE_RIGHT)
      continue;
    Ystr_StringList* mine = ystr_StringListCopy(own.get());
    Ystr_StringList* theirs = ystr_StringListCopy(earlier.get());
    if (!mine || !theirs) {
      ystr_StringListDelete(mine);
      ystr_StringListDelete(theirs);
      return;
    }
    const bool left = x->cutline_side == YMSO_CUTLINE_SIDE_LEFT;
    line.leftNames = left ? mine : theirs;
    line.rightNames = left ? theirs : mine;
  }
  sc::own::Region clipped(
      ymos_ClipRegionByPolylines(im->overlapRegion, polylines.get(), own.get(), 0.0, nullptr));
  if (clipped) im->object->clipped = ymos_RegionToCoordinateBlocks(clipped.get(), nullptr);
}

}  // namespace

extern "C" {

void ymso_ClipImageWithCutline(Ymso_MosaicInfo* project, Ymso_Image* image, int32_t position,
                               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(u"ymso_ClipImageWithCutline", e, [&] {
    if (project && image && image->object) clipImage(project, image, position);
  });
  e.clear();
}

}  // extern "C"
