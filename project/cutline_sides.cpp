// The side of its cutline that an intersect's image lies on: from the names
// a polyline carries, else by cutting the image's overlap region with the
// cutline both ways round.
#include <algorithm>

#include "cutline_internal.hpp"
#include "project_internal.hpp"
#include "ymos_clip.h"
#include "ymso_cutline.h"
#include "ytxt.h"

namespace {

namespace cut = sc::mso::cut;

// The total perimeter of a region's polygons.
double perimeter(const Ymos_Region* r) {
  double p = 0.0;
  for (int32_t i = 0; r && r->polygons && i < r->npolygons; ++i) p += r->polygons[i].perimeter;
  return p;
}

// The overlap region cut with the cutline's lines, the first line naming
// the image on the side given by first (true: its first-side list); the
// image's own names select the piece.
sc::own::Region sideCut(const Ymos_Region* overlap, const Ymos_CoordinateBlockArray* geometry,
                        int32_t polygonIndex, const Ystr_StringList* own,
                        const Ystr_StringList* earlier, bool first) {
  sc::yerr::Owned dropped;
  sc::own::Polylines lines(ymos_CoordinateBlocksToPolylinePtr(geometry, &dropped));
  if (!lines || lines->count < 1 || !lines->data) return nullptr;
  Ymos_Polyline& line = lines->data[0];
  line.polygonIndex = polygonIndex;
  line.leftNames = ystr_StringListCopy(first ? own : earlier);
  line.rightNames = ystr_StringListCopy(first ? earlier : own);
  if (!line.leftNames || !line.rightNames) return nullptr;
  return sc::own::Region(ymos_ClipRegionByPolylines(overlap, lines.get(), own, 0.0, &dropped));
}

// Side by geometry:
//   1. the image, its overlap region and the cutline's current geometry;
//   2. the region cut with the image named on the line's first side (r1)
//      and on its second side (r2);
//   3. the only cut that gives an area decides, else the smaller total
//      perimeter: the piece that joins the image's own area dissolves into
//      one outline, the other stays apart from it.
int32_t sideByGeometry(const Ymso_MosaicInfo* p, const Ymso_Intersect* in, bool& decided) {
  decided = false;
  const Ymso_Image* im = in->imageIndex < ydlm_CountList(p->images)
                             ? sc::mso::entry<Ymso_Image>(p->images, in->imageIndex)
                             : nullptr;
  const Ymso_Cutline* c = cut::cutlineOf(p, in);
  if (!im || !im->overlapRegion || !c || cut::blockPoints(cut::firstBlock(c->object)).size() < 2 ||
      !cut::firstBlock(in->object))
    return 0;
  decided = true;
  sc::own::Names own(cut::ownNames(im));
  sc::own::Names earlier(cut::earlierNames(p, in->imageIndex));
  if (!own || !earlier) return 0;
  const Ymos_CoordinateBlockArray* geometry = cut::currentGeometry(c->object);
  const sc::own::Region r1 =
      sideCut(im->overlapRegion, geometry, in->polygonIndex, own.get(), earlier.get(), true);
  const sc::own::Region r2 =
      sideCut(im->overlapRegion, geometry, in->polygonIndex, own.get(), earlier.get(), false);
  if (!r1 && !r2) return YMSO_CUTLINE_SIDE_UNKNOWN;
  if (!r2) return YMSO_CUTLINE_SIDE_LEFT;
  if (!r1) return YMSO_CUTLINE_SIDE_RIGHT;
  return perimeter(r2.get()) > perimeter(r1.get()) ? YMSO_CUTLINE_SIDE_LEFT
                                                   : YMSO_CUTLINE_SIDE_RIGHT;
}

// The first name of a list is the image's name (a missing name never is).
bool startsWith(const Ystr_StringList* list, const Ytxt_Text* name) {
  const Ytxt_Text* first = ystr_StringListGet(list, 0);
  return first && name && (first == name || ytxt_Text_strcmp(first, name) == 0);
}

}  // namespace

extern "C" {

void ymso_SetCutlineSide(const Ymso_MosaicInfo* project, Ymso_Intersect* intersect) {
  sc::yerr::Slot e(nullptr);
  sc::yerr::guard(u"ymso_SetCutlineSide", e, 0, [&] {
    if (!project || !intersect || intersect->imageIndex < 0 || intersect->cutline_index < 0)
      return 0;
    bool decided = false;
    const int32_t side = sideByGeometry(project, intersect, decided);
    if (decided) intersect->cutline_side = side;
    return 0;
  });
}

void ymso_SetCutlineSideX(const Ymso_MosaicInfo* project, const Ymos_Polyline* polyline,
                          Ymso_Intersect* intersect) {
  if (!project || !polyline || !intersect || intersect->imageIndex < 0 ||
      intersect->cutline_index < 0 || polyline->npoints < 2)
    return;
  const Ymso_Image* im = intersect->imageIndex < ydlm_CountList(project->images)
                             ? sc::mso::entry<Ymso_Image>(project->images, intersect->imageIndex)
                             : nullptr;
  if (!im) return;
  if (startsWith(polyline->leftNames, im->imagename))
    intersect->cutline_side = YMSO_CUTLINE_SIDE_LEFT;
  else if (startsWith(polyline->rightNames, im->imagename))
    intersect->cutline_side = YMSO_CUTLINE_SIDE_RIGHT;
  else
    ymso_SetCutlineSide(project, intersect);
}

}  // extern "C"
