// Setting the output projection of a project: the new space is made first,
// so that a projection or map information that cannot be had leaves the
// project as it was; then the cutlines go (they were drawn in the old space),
// the intersects start afresh and every geometry is carried over.
#include "output_projection_internal.hpp"
#include "ymso_output_projection.h"

namespace {

// The new output space, made whole before the project is touched.
struct Space {
  sc::own::Projection projection;
  sc::own::MapInfo mapInfo;
  sc::own::ProParams proParameters;
  sc::own::Heap<Ytxt_Text> units;
};

bool sameSpace(const Ymso_MosaicInfo* p, const Yprj_MapInfo* mi, const Yprj_ProParameters* pp) {
  const Yprj_MapInfo* wanted = mi ? mi : p->mapInfo;
  return yprj_ProjectionsEqual(wanted, pp, p->mapInfo, p->proParameters) &&
         yprj_MapInfosEqual(wanted, p->mapInfo);
}

// The map information is the project's carried into the new projection
// (with the given pixel size when one is given) or, for a project without
// one, a copy of the given one.
bool makeSpace(const Ymso_MosaicInfo* p, const Yprj_MapInfo* mi, const Yprj_ProParameters* pp,
               Space& s, sc::yerr::Slot& e) {
  const char16_t* origin = u"ymso_SetOutputProjection";
  sc::yerr::Owned cause;
  s.projection.reset(yprj_ProjectionInit(pp, yint_GetInit(), &cause));
  if (!s.projection)
    return e.fail(origin, __LINE__, cause.release(), u"Cannot make the output projection"), false;
  sc::own::Heap<Ytxt_Text> unitsName(mi ? ystr_Duplicate(mi->units) : ymso_MapUnitsName(pp));
  if (mi && mi->units && !unitsName)
    return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  if (p->mapInfo) {
    s.mapInfo.reset(yxfr_ReprojectMapInfo(p->mapInfo, nullptr, p->projection, unitsName.get(),
                                          s.projection.get(), 4, 4, &cause));
    if (!s.mapInfo)
      return e.fail(origin, __LINE__, cause.release(),
                    u"Cannot carry the map information into the output projection"),
             false;
    if (mi) s.mapInfo->pixelSize = mi->pixelSize;
  } else if (mi) {
    s.mapInfo.reset(yprj_MapInfoCopy(mi, 0, &cause));
    if (!s.mapInfo) return e.fail(origin, __LINE__, cause.release(), sc::yerr::kOutOfMemory), false;
  }
  s.proParameters.reset(yprj_ProParametersCopy(pp, 0, &cause));
  if (!s.proParameters)
    return e.fail(origin, __LINE__, cause.release(), sc::yerr::kOutOfMemory), false;
  const Ytxt_Text* units = s.mapInfo && s.mapInfo->units ? s.mapInfo->units : unitsName.get();
  if (units) {
    s.units.reset(ystr_Duplicate(units));
    if (!s.units) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  }
  return true;
}

// Every intersect loses its cutline and feathering, every image that owns
// one is cut afresh (by nothing, now), and the cutlines are deleted.
void dropCutlines(Ymso_MosaicInfo* p, int32_t stitchType) {
  const int32_t nIntersects = ydlm_CountList(p->intersects);
  for (int32_t i = 0; i < nIntersects; ++i) {
    Ymso_Intersect* x = sc::mso::entry<Ymso_Intersect>(p->intersects, i);
    if (!x) continue;
    x->cutline_type = YMSO_CUTLINE_NONE;
    x->cutline_side = YMSO_CUTLINE_SIDE_UNKNOWN;
    x->cutline_index = -1;
    x->feathertype = 0;
    x->feather_distance = 0.0;
    x->stitchtype = stitchType;
  }
  const int32_t nImages = ydlm_CountList(p->images);
  for (int32_t i = 0; i < nImages; ++i) {
    bool owns = false;
    for (int32_t k = 0; k < nIntersects && !owns; ++k) {
      const Ymso_Intersect* x = sc::mso::entry<Ymso_Intersect>(p->intersects, k);
      owns = x && x->imageIndex == i;
    }
    if (owns) ymso_ClipImageWithCutline(p, sc::mso::entry<Ymso_Image>(p->images, i), i, nullptr);
  }
  for (int32_t i = ydlm_CountList(p->cutlines) - 1; i >= 0; --i) {
    ymso_CutlineDelete(sc::mso::entry<Ymso_Cutline>(p->cutlines, i), nullptr);
    ydlm_Delete(p->cutlines, i, nullptr);
  }
}

}  // namespace

extern "C" {

void ymso_SetOutputProjection(Ymso_MosaicInfo* project, const Yprj_MapInfo* mapInfo,
                              const Yprj_ProParameters* proParameters, int32_t stitchType,
                              const Ymso_ResampleInfo* resample, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"ymso_SetOutputProjection";
  sc::yerr::guard(origin, e, [&] {
    if (!project || !proParameters)
      return e.fail(origin, __LINE__, nullptr, u"No project or projection parameters");
    if (sameSpace(project, mapInfo, proParameters)) return;
    Space s;
    if (!makeSpace(project, mapInfo, proParameters, s, e)) return;
    sc::own::ResampleInfo templ(resample ? ymso_ResampleInfoCopy(resample, e) : nullptr);
    if (resample && !templ) return;

    dropCutlines(project, stitchType);
    yprj_MapInfoFree(project->mapInfo);
    project->mapInfo = s.mapInfo.release();
    yprj_ProParametersFree(project->proParameters);
    project->proParameters = s.proParameters.release();
    yprj_ProjectionFree(project->projection);
    project->projection = s.projection.release();
    ymsc_HeapFree(project->units);
    project->units = s.units.release();

    Yint_InitData* init = yint_GetInit();
    bool printed = false;
    const int32_t nImages = ydlm_CountList(project->images);
    for (int32_t i = 0; i < nImages; ++i) {
      Ymso_Image* im = sc::mso::entry<Ymso_Image>(project->images, i);
      if (!im) continue;
      if (templ) {
        // A copy that cannot be had leaves the image its own settings.
        if (Ymso_ResampleInfo* ri = ymso_ResampleInfoCopy(templ.get(), nullptr)) {
          ymso_ResampleInfoDelete(im->resampleInfo, nullptr);
          im->resampleInfo = ri;
        }
      }
      sc::yerr::Owned r;
      ymso_ReprojectImagePoints(project, im, init, &r);
      if (r && !printed) {
        yerr_PrintErrorReport(r.get(), 1, 0);
        printed = true;
      }
    }
    const int32_t nOutputs = ydlm_CountList(project->outputs);
    for (int32_t i = 0; i < nOutputs; ++i)
      ymso_ReprojectOutputPoints(project, sc::mso::entry<Ymso_Output>(project->outputs, i), init,
                                 nullptr);
    ymso_ReprojectBoundaryPoints(project, init, nullptr);
  });
}

}  // extern "C"
