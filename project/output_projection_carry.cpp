// Carrying the geometry of a project into its output space: image active
// areas, the clip boundary and output tiles through a fitted polynomial;
// cutlines point by point, so that their vertices stay as drawn.
#include <cmath>

#include "output_projection_internal.hpp"
#include "ymos_overlay.h"
#include "ymso_output_projection.h"
#include "ymso_setup.h"

namespace sc::mso {

// Makes a list holding just this name, for a `names` slot of a coordinate block array. The caller
// owns the result; when the entry cannot be stored the half-made list is deleted, so null is the
// only sign of failure.
Ystr_StringList* oneName(const Ytxt_Text* name) {
  Ystr_StringList* list = ystr_StringListCreate(1);
  if (list && ystr_StringListSet(list, 0, name) != 0) {
    ystr_StringListDelete(list);
    return nullptr;
  }
  return list;
}

// Picks the most finished state by precedence: clipped, then output, then native. The pointer is
// borrowed from the object and stays good only until that state is dropped or replaced; it is null
// for a null object or one with no state at all.
const Ymos_CoordinateBlockArray* bestState(const Ymso_Object* o) {
  if (!o) return nullptr;
  if (o->clipped) return o->clipped;
  return o->output ? o->output : o->native;
}

namespace {

// The distance in the output space of one diagonal pixel step at the centre
// of the map information's extent; the densifying tolerance is a share of
// it, so that a bent edge never strays by more than a fraction of a pixel.
bool pixelDistance(const Yfga_Polynomial* toOutput, const Yprj_MapInfo* mi, double& d,
                   Yerr_ErrorReport** err) {
  // One column per point, x in row 0 and y in row 1: column 0 is the centre of the extent, column
  // 1 the point one pixel width and height further on.
  own::Data pts(ygda_BaseDataCreate(2, 2, YGDA_F64, YGDA_OBJECT_COORDS, 0, err));
  if (!pts) return false;
  const double cx = (mi->upperLeftCenter.x + mi->lowerRightCenter.x) / 2;
  const double cy = (mi->upperLeftCenter.y + mi->lowerRightCenter.y) / 2;
  ygda_BaseDataSetElement(pts.get(), 0, 0, cx);
  ygda_BaseDataSetElement(pts.get(), 1, 0, cy);
  ygda_BaseDataSetElement(pts.get(), 0, 1, cx + mi->pixelSize.width);
  ygda_BaseDataSetElement(pts.get(), 1, 1, cy + mi->pixelSize.height);
  // The matrix is both input and result, so the lines below read output coordinates. If the two
  // points land on (100, 100) and (103, 104), d becomes 5.
  if (yfga_PolyTransCoords(pts.get(), pts.get(), toOutput, 0, err) != 0) return false;
  d = std::hypot(
      ygda_BaseDataGetElement(pts.get(), 0, 1) - ygda_BaseDataGetElement(pts.get(), 0, 0),
      ygda_BaseDataGetElement(pts.get(), 1, 1) - ygda_BaseDataGetElement(pts.get(), 1, 0));
  return true;
}

}  // namespace

Ymos_CoordinateBlockArray* carryArea(const Ymos_PolyPair* pair, const Yprj_MapInfo* mi,
                                     const Ymos_CoordinateBlockArray* native,
                                     const Ytxt_Text* firstName, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"carryArea";
  // The second polynomial of the pair leads into the output space; ymso_ReprojectImagePoints
  // builds its transform from the same pair, this one first.
  const Yfga_Polynomial* toOutput = pair[1];
  double d = 0;
  if (!mi) return e.fail(origin, __LINE__, nullptr, u"no map information"), nullptr;
  if (!pixelDistance(toOutput, mi, d, e)) return nullptr;
  own::BlockArray out(ymos_CoordinateBlockArrayCreate(native->count, e));
  if (!out) return nullptr;
  // Only entry 0 is named here. A null firstName, as the clip boundary passes, skips the naming
  // without counting as a failure.
  if (firstName && !(out->names[0] = oneName(firstName)))
    return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  for (int32_t i = 0; i < native->count; ++i) {
    const Yfga_CoordBlock* src = native->blocks ? native->blocks[i] : nullptr;
    // A missing block is skipped but not closed up, so block i of the result still answers to
    // block i of the native state. Missing matrices are treated the same way below.
    if (!src) continue;
    Yfga_CoordBlock* dst = yfga_CoordBlockPtrCreate(src->count, e);
    if (!dst) return nullptr;
    // Stored in the array before it is filled, so that an early return below releases the block
    // together with everything else in `out`.
    out->blocks[i] = dst;
    for (int32_t k = 0; k < src->count; ++k) {
      if (!src->matrices[k]) continue;
      // The tolerance scales with the output pixel step: for d = 5 it is 0.75 in output units.
      dst->matrices[k] = ymos_PolyTransMatrix(toOutput, src->matrices[k], 0.15 * d, 1, 1, e);
      if (!dst->matrices[k]) return nullptr;
    }
  }
  return out.release();
}

}  // namespace sc::mso

namespace {

using sc::mso::bestState;
using sc::mso::carryArea;

const char16_t* const kFitFailed = u"Error reprojecting image to output projection!";

// Takes the pointer by reference and nulls it after the delete, so callers may return early
// afterwards and leave an absent state rather than a dangling one.
void dropState(Ymos_CoordinateBlockArray*& state) {
  ymos_CoordinateBlockArrayDelete(state, nullptr);
  state = nullptr;
}

// Gives the first native entry the name list naming the record when it has
// none; false when the heap refuses it.
bool nameFirstEntry(Ymos_CoordinateBlockArray* native, const Ytxt_Text* name) {
  // Reads entry 0 without any test, so callers must have passed hasNative first. A name already
  // present is kept.
  if (native->names[0]) return true;
  native->names[0] = sc::mso::oneName(name);
  return native->names[0] != nullptr;
}

bool hasNative(const Ymso_Object* o) { return o && o->native && o->native->count >= 1; }

// The output state of an output tile: carried only when the tile and the
// project both have projection parameters and these differ.  Reports are
// dropped: a tile that cannot be carried keeps no output state.
void carryOutputTile(Ymso_MosaicInfo* project, Ymso_Output* output, Yint_InitData* init) {
  Ymso_Object* o = output->object;
  if (!nameFirstEntry(o->native, u"TEMP_OUTPUT")) return;
  // Dropped before the parameters are compared: a tile whose parameters now equal the project's
  // must lose an earlier carried state, so that bestState can fall back to the native one.
  dropState(o->output);
  if (!output->proParameters || !project->proParameters ||
      yprj_ProParametersEqual(output->proParameters, project->proParameters))
    return;
  sc::yerr::Owned cause;
  double rms = 0;
  // The 10, 10 and 0.2 stand where ymso_ReprojectImagePoints passes an image's grid sampling and
  // RMS tolerance. The resulting rms is not looked at for a tile.
  sc::own::PolyPair pair(ymos_Reprojection(output->mapInfo, output->projection, project->units,
                                           project->projection, 10, 10, 0.2, &rms, 0, init,
                                           &cause));
  if (pair) o->output = carryArea(pair.get(), output->mapInfo, o->native, u"TEMP_OUTPUT", &cause);
}

// Replaces the region by one made from the best state. The old region is freed and nulled first,
// so an object without any state ends with a null region, not an outdated one. Call it only after
// the object's states are final.
void rebuildRegion(Ymos_Region*& region, const Ymso_Object* o) {
  ymos_RegionFree(region);
  region = nullptr;
  if (const Ymos_CoordinateBlockArray* best = bestState(o))
    region = ymos_CoordinateBlocksToRegion(best, nullptr);
}

// Narrows the four corners of a map-series tile by half a pixel on every
// side, onto the centres of its outer pixels.  Corners 0 and 1 lie on one
// vertical edge, 1 and 2 on one horizontal edge; the signs follow the way the
// corners run.
void narrowCorners(Ygda_BaseData* m, double width, double height) {
  auto x = [m](int32_t i) { return ygda_BaseDataGetElement(m, 0, i); };
  auto y = [m](int32_t i) { return ygda_BaseDataGetElement(m, 1, i); };
  // Worked example with width and height 2 and corners (0,0), (0,10), (10,10), (10,0): x(1) is not
  // above x(2) and y(3) is not above y(2), so hx and hy are both 1 and the corners become (1,1),
  // (1,9), (9,9), (9,1). Corners running the other way flip the sign, so the tile still shrinks.
  const double hx = x(1) > x(2) ? -width / 2 : width / 2;
  const double hy = y(3) > y(2) ? -height / 2 : height / 2;
  // The offsets are fixed before the loop, because the loop overwrites the very corners that
  // decide their signs.
  const double dx[4] = {hx, hx, -hx, -hx}, dy[4] = {hy, -hy, -hy, hy};
  for (int32_t i = 0; i < 4; ++i) {
    ygda_BaseDataSetElement(m, 0, i, x(i) + dx[i]);
    ygda_BaseDataSetElement(m, 1, i, y(i) + dy[i]);
  }
}

// One cutline state projected point by point from one space into the other
// (copied when the cutline has no projection).  Null when a part cannot be
// made or projected.
Ymos_CoordinateBlockArray* projectLine(const Ymos_CoordinateBlockArray* from,
                                       const Ytxt_Text* fromUnits, const Yprj_Projection* fromProj,
                                       const Ytxt_Text* toUnits, const Yprj_Projection* toProj,
                                       bool project) {
  sc::own::BlockArray out(ymos_CoordinateBlockArrayCreate(from->count, nullptr));
  if (!out || !(out->names[0] = sc::mso::oneName(u"TEMP_CUTLINE"))) return nullptr;
  for (int32_t i = 0; i < from->count; ++i) {
    const Yfga_CoordBlock* src = from->blocks ? from->blocks[i] : nullptr;
    if (!src) continue;
    Yfga_CoordBlock* dst = yfga_CoordBlockPtrCreate(src->count, nullptr);
    if (!dst) return nullptr;
    // Owned by `out` from here on, so a failure in a later part releases this block too.
    out->blocks[i] = dst;
    for (int32_t k = 0; k < src->count; ++k) {
      const Ygda_BaseData* m = src->matrices[k];
      if (!m) continue;
      const int32_t n = m->columns;
      if (!(dst->matrices[k] = ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr)))
        return nullptr;
      // An empty matrix still asks for one point, so that a null result can only mean failure; the
      // projection below is then skipped and the matrix stays without columns.
      sc::own::Points pts(yprj_PointsCreate(n > 0 ? n : 1));
      if (!pts) return nullptr;
      for (int32_t j = 0; j < n; ++j)
        pts->points[j] = {ygda_BaseDataGetElement(m, 0, j), ygda_BaseDataGetElement(m, 1, j)};
      // Projects within the same point array. When `project` is false the points pass through
      // unchanged, which makes the result a plain copy.
      if (project && n > 0 &&
          yprj_ProjectWithUnits(pts.get(), fromUnits, fromProj, pts.get(), toUnits, toProj, n,
                                nullptr) != 0)
        return nullptr;
      for (int32_t j = 0; j < n; ++j) {
        ygda_BaseDataSetElement(dst->matrices[k], 0, j, pts->points[j].x);
        ygda_BaseDataSetElement(dst->matrices[k], 1, j, pts->points[j].y);
      }
    }
  }
  return out.release();
}

}  // namespace

extern "C" {

// Fits the image to the project's projection, then stores the transform, the carried area and the
// new active region. Returns 1 when they are in place; 0 means either that there was nothing to do
// (null argument, no native state) or that a step failed, and only a report tells the two apart.
int32_t ymso_ReprojectImagePoints(Ymso_MosaicInfo* project, Ymso_Image* image, Yint_InitData* init,
                                  Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"ymso_ReprojectImagePoints";
  return sc::yerr::guard(origin, e, 0, [&]() -> int32_t {
    if (!project || !image || !hasNative(image->object)) return 0;
    Ymso_Object* o = image->object;
    if (!nameFirstEntry(o->native, image->imagename))
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), 0;
    // Goes before the fit, so a failed fit leaves the image without an output state, while its
    // stored transform, RMS and active region stay as they were.
    dropState(o->output);
    // Made on demand and kept by the image, since the sampling and tolerance for the fit are read
    // from it and the transform is stored in it.
    if (!image->resampleInfo && !(image->resampleInfo = ymso_ResampleInfoCreate(e))) return 0;
    Ymso_ResampleInfo* ri = image->resampleInfo;
    // The map information of a calibration, when there is one, takes precedence over the image's
    // own, for the fit and the carrying alike.
    const Yprj_MapInfo* mi = image->calibration && image->calibration->mapInfo
                                 ? image->calibration->mapInfo
                                 : image->mapInfo;
    sc::yerr::Owned cause;
    double rms = 0;
    sc::own::PolyPair pair(ymos_Reprojection(
        mi, image->projection, project->units, project->projection, ri->grid_sampling_x,
        ri->grid_sampling_y, ri->rms_tolerance, &rms, 0, init, &cause));
    if (!pair) return e.fail(origin, __LINE__, cause.release(), kFitFailed), 0;
    // Everything new is made before anything of the image is replaced.
    sc::own::XForm transform(yxfr_XFormCreateFromPolyPair(pair.get()[1], pair.get()[0], &cause));
    // Skipped without a transform, so the one null test below covers a failure of either step,
    // with its report in `cause`.
    sc::own::BlockArray carried(
        transform ? carryArea(pair.get(), mi, o->native, image->imagename, &cause) : nullptr);
    if (!carried) return e.fail(origin, __LINE__, cause.release(), kFitFailed), 0;
    ri->computed_total_rms = rms;
    yxfr_XFormFree(&ri->transform, nullptr);
    ri->transform = transform.release();
    o->output = carried.release();
    // Must follow the assignment of o->output, because the region is built from whatever bestState
    // finds at this moment.
    rebuildRegion(image->activeRegion, o);
    // Exceeding the tolerance only warns: with a tolerance of 0.5 and an rms of 0.7 the new state
    // is kept and 1 is still returned.
    if (rms > ri->rms_tolerance)
      e.warn(origin, __LINE__, nullptr,
             u"Image: %s reprojection exceeds RMS tolerance. Increasing tolerance or "
             u"reprojecting image manually may prevent this message.",
             image->imagename);
    return 1;
  });
}

int32_t ymso_ReprojectBoundaryPoints(Ymso_MosaicInfo* project, Yint_InitData* init,
                                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"ymso_ReprojectBoundaryPoints";
  return sc::yerr::guard(origin, e, 0, [&]() -> int32_t {
    if (!project || !project->clipObject) return 0;
    Ymso_Object* o = project->clipObject;
    // Precedes the native test, so a clip object that has no native state does not keep an output
    // state either.
    dropState(o->output);
    if (!hasNative(o)) return 0;
    sc::yerr::Owned cause;
    double rms = 0;
    sc::own::PolyPair pair(ymos_Reprojection(project->clipMapInfo, project->clipProjection,
                                             project->units, project->projection, 10, 10, 0.2, &rms,
                                             0, init, &cause));
    if (pair) o->output = carryArea(pair.get(), project->clipMapInfo, o->native, nullptr, &cause);
    // The state was nulled above, so this single test catches both a failed fit and a failed
    // carry.
    if (!o->output) return e.fail(origin, __LINE__, cause.release(), kFitFailed), 0;
    return 1;
  });
}

void ymso_CreateClipObject(Ymso_MosaicInfo* project, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"ymso_CreateClipObject";
  sc::yerr::guard(origin, e, [&] {
    if (!project || !project->clipAoi || project->clipAoi->count < 1) return;
    const Yaoi_AreaOfInterest* aoi = project->clipAoi;
    // The whole object is made before the project's clip boundary is
    // replaced.
    sc::own::Object o(ymso_ObjectCreate(e));
    if (!o) return;
    if (!(o->native = ymos_CoordinateBlockArrayCreate(aoi->count, e))) return;
    // One block per area of interest, at the same index. A polygon that cannot be converted
    // abandons the whole attempt and the project keeps its present boundary.
    for (int32_t i = 0; i < aoi->count; ++i)
      if (!(o->native->blocks[i] = ymso_GetCoordblockFromAOIPolygon(aoi->objects[i], e))) return;
    // The first area alone supplies the map information and projection for the whole boundary.
    // Without an element all three stay null.
    const Yant_Element* first = aoi->objects[0]->annotation->element;
    sc::own::MapInfo mi(first ? yant_MapInfoGet(first) : nullptr);
    sc::own::ProParams pp(first ? yant_ProParametersGet(first) : nullptr);
    sc::own::Projection proj;
    // Missing projection parameters are accepted and leave the projection null; parameters that
    // cannot be initialised stop here, before the project is touched.
    if (pp && !(proj = sc::own::Projection(yprj_ProjectionInit(pp.get(), yint_GetInit(), e))))
      return;
    // From here on, each old part is freed and its replacement handed over, so that map
    // information, parameters, projection and object change as one set.
    yprj_MapInfoFree(project->clipMapInfo);
    project->clipMapInfo = mi.release();
    yprj_ProParametersFree(project->clipProParameters);
    project->clipProParameters = pp.release();
    yprj_ProjectionFree(project->clipProjection);
    project->clipProjection = proj.release();
    ymso_ObjectDelete(project->clipObject, nullptr);
    project->clipObject = o.release();
    // Comes last because it reads the clip object, map information and projection from the
    // project. Its result is ignored: when carrying fails, the new boundary stays with its native
    // state only.
    ymso_ReprojectBoundaryPoints(project, yint_GetInit(), e);
  });
}

void ymso_ReprojectOutputPoints(Ymso_MosaicInfo* project, Ymso_Output* output, Yint_InitData* init,
                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(u"ymso_ReprojectOutputPoints", e, [&] {
    if (!project || !output || !hasNative(output->object)) return;
    carryOutputTile(project, output, init);
    // Runs whether or not the tile was carried; without an output or clipped state the region
    // comes from the native one.
    rebuildRegion(output->region, output->object);
  });
  // Clears the slot so that no failure in here reaches the caller as a report.
  e.clear();
}

void ymso_ReprojectOutputPointsMSH(Ymso_MosaicInfo* project, Ymso_Output* output,
                                   Yint_InitData* init, int32_t pixelCentre) {
  sc::yerr::guardQuiet(u"ymso_ReprojectOutputPointsMSH", [&] {
    if (!project || !output || !hasNative(output->object)) return;
    Ymso_Object* o = output->object;
    carryOutputTile(project, output, init);
    // A nonzero pixelCentre leaves the corners as they are, as does a project without map
    // information, which supplies the pixel size.
    if (pixelCentre == 0 && project->mapInfo) {
      // The narrowing works on the output state (a copy of the native one
      // when the tile needed no carrying), so the stored tile is never
      // narrowed again by a later read.
      if (!o->output && !o->clipped) {
        Ymso_Object* copy = ymso_ObjectCopy(o, nullptr);
        if (copy) {
          // The copy's native state is moved, not copied again. Nulling it in the copy keeps the
          // delete below from freeing what the tile now owns.
          o->output = copy->native;
          copy->native = nullptr;
        }
        ymso_ObjectDelete(copy, nullptr);
      }
      const Ymos_CoordinateBlockArray* best = bestState(o);
      // The comparison with o->native matters when the copy could not be made: bestState then
      // returns the native state, which must not be narrowed.
      Yfga_CoordBlock* first =
          best && best != o->native && best->blocks ? best->blocks[0] : nullptr;
      Ygda_BaseData* m = first && first->count >= 1 ? first->matrices[0] : nullptr;
      // narrowCorners reads and writes columns 0 to 3 unconditionally, so fewer than four points
      // rule it out.
      if (m && m->columns >= 4)
        narrowCorners(m, project->mapInfo->pixelSize.width, project->mapInfo->pixelSize.height);
    }
    // Built after the narrowing, so that the region takes the moved corners.
    rebuildRegion(output->region, o);
  });
}

void ymso_ReprojectCutlinePoints(Ymso_MosaicInfo* project, Ymso_Cutline* cutline) {
  sc::yerr::guardQuiet(u"ymso_ReprojectCutlinePoints", [&] {
    if (!project || !cutline || !cutline->object) return;
    Ymso_Object* o = cutline->object;
    dropState(o->output);
    if (!hasNative(o)) return;
    // From the cutline's units and projection into the project's. There is no report here; a
    // failure shows only as a null output state.
    o->output = projectLine(o->native, cutline->units, cutline->projection, project->units,
                            project->projection, cutline->projection != nullptr);
  });
}

// The reverse of ymso_ReprojectCutlinePoints: rebuilds the native state from the output state, for
// instance after the line has been changed in output space. It does nothing unless the output
// state has at least one entry.
void ymso_UnprojectCutlinePoints(Ymso_MosaicInfo* project, Ymso_Cutline* cutline) {
  sc::yerr::guardQuiet(u"ymso_UnprojectCutlinePoints", [&] {
    if (!project || !cutline || !cutline->object) return;
    Ymso_Object* o = cutline->object;
    if (!o->output || o->output->count < 1) return;
    dropState(o->native);
    o->native = projectLine(o->output, project->units, project->projection, cutline->units,
                            cutline->projection, cutline->projection != nullptr);
  });
}

// The caller owns the returned text. Type 0 with number 0 gives degrees and type 0 with number 2
// gives feet; everything else is meters, so type 1 with number 2 is meters as well. Null
// parameters give null.
Ytxt_Text* ymso_MapUnitsName(const Yprj_ProParameters* pp) {
  if (!pp) return nullptr;
  if (pp->proType == 0 && pp->proNumber == 0) return ystr_Duplicate(u"degrees");
  if (pp->proType == 0 && pp->proNumber == 2) return ystr_Duplicate(u"feet");
  return ystr_Duplicate(u"meters");
}

}  // extern "C"
