// An image's area cut down by its cutlines: the part of its overlap region
// that lies on the image's side of the cutline of each of its intersects.
#include "cutline_internal.hpp"
#include "project_internal.hpp"
#include "ymos_clip.h"
#include "ymso_cutline.h"

namespace {

namespace cut = sc::mso::cut;

// An intersect of the image whose cutline takes part: a cutline whose first
// block is a line and a known side (an intersect or cutline without
// geometry is left out as one of side 0 is).
const Ymso_Intersect* cutting(const Ymso_MosaicInfo* p, int32_t position) {
  if (position < 0 || position >= ydlm_CountList(p->intersects)) return nullptr;
  const Ymso_Intersect* in = sc::mso::entry<Ymso_Intersect>(p->intersects, position);
  if (!in || in->cutline_side == YMSO_CUTLINE_SIDE_UNKNOWN || !cut::firstBlock(in->object))
    return nullptr;
  const Ymso_Cutline* c = cut::cutlineOf(p, in);
  return c && cut::blockPoints(cut::firstBlock(c->object)).size() >= 2 ? in : nullptr;
}

// Clip:
//   1. the image's intersects that take part, in intersectIndices order;
//   2. a polyline of the first block of each one's cutline, with its
//      polygon and the image's names on the side its cutline_side gives;
//   3. the overlap region clipped by them, for the image's names, becomes
//      the clipped geometry (none when nothing remains, none takes part or
//      a step fails).
void clipImage(const Ymso_MosaicInfo* p, Ymso_Image* image, int32_t position) {
  std::vector<const Ymso_Intersect*> selected;
  for (int32_t s = 0; s < image->intersectCount && image->intersectIndices; ++s)
    if (const Ymso_Intersect* in = cutting(p, image->intersectIndices[s])) selected.push_back(in);

  // The old clipped geometry goes first, so that whatever fails below
  // leaves none.
  ymos_CoordinateBlockArrayDelete(image->object->clipped, nullptr);
  image->object->clipped = nullptr;
  if (selected.empty()) return;

  sc::yerr::Owned dropped;
  sc::own::BlockArray blocks(
      ymos_CoordinateBlockArrayCreate(static_cast<int32_t>(selected.size()), &dropped));
  if (!blocks) throw std::bad_alloc();
  for (size_t s = 0; s < selected.size(); ++s) {
    const Ymso_Cutline* c = cut::cutlineOf(p, selected[s]);
    blocks->blocks[s] = yfga_CoordBlockCopy(cut::firstBlock(c->object), nullptr, &dropped);
    if (!blocks->blocks[s]) throw std::bad_alloc();
  }
  sc::own::Polylines lines(ymos_CoordinateBlocksToPolylinePtr(blocks.get(), &dropped));
  sc::own::Names own(cut::ownNames(image));
  sc::own::Names earlier(cut::earlierNames(p, position));
  if (!own || !earlier) throw std::bad_alloc();
  if (!lines || lines->count != static_cast<int32_t>(selected.size())) return;
  for (size_t s = 0; s < selected.size(); ++s) {
    Ymos_Polyline& line = lines->data[s];
    line.polygonIndex = selected[s]->polygonIndex;
    const int32_t side = selected[s]->cutline_side;
    if (side == YMSO_CUTLINE_SIDE_LEFT || side == YMSO_CUTLINE_SIDE_RIGHT) {
      const bool left = side == YMSO_CUTLINE_SIDE_LEFT;
      line.leftNames = ystr_StringListCopy(left ? own.get() : earlier.get());
      line.rightNames = ystr_StringListCopy(left ? earlier.get() : own.get());
      if (!line.leftNames || !line.rightNames) throw std::bad_alloc();
    }
  }
  sc::own::Region kept(
      ymos_ClipRegionByPolylines(image->overlapRegion, lines.get(), own.get(), 0.0, &dropped));
  if (kept) image->object->clipped = ymos_RegionToCoordinateBlocks(kept.get(), &dropped);
}

}  // namespace

extern "C" {

void ymso_ClipImageWithCutline(const Ymso_MosaicInfo* project, Ymso_Image* image, int32_t position,
                               Yerr_ErrorReport** err) {
  // The clip never reports: what fails leaves the clipped geometry none.
  sc::yerr::Slot e(err);
  sc::yerr::Slot quiet(nullptr);
  sc::yerr::guard(u"ymso_ClipImageWithCutline", quiet, 0, [&] {
    if (project && image && image->overlapRegion && image->object)
      clipImage(project, image, position);
    return 0;
  });
}

}  // extern "C"
