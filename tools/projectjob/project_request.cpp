// The request of a project: the project's images, intersects, cutlines and
// outputs copied into the engine's input, overlap and output entries.
#include "project_request.hpp"

#include <new>

#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymos_matching.h"
#include "ymso_cutline.h"

namespace sc::pjob {

namespace {

constexpr const char16_t* kOrigin = u"requestFromProject";

template <typename T>
T* entry(const Ydlm_List* list, int32_t i) {
  void* slot = ydlm_GetAddr(list, i, nullptr);
  return slot ? *static_cast<T**>(slot) : nullptr;
}

// A copy that must be had when there is something to copy: a null result of
// a present source is a refusal of the heap.
template <typename T>
T* need(T* copy, bool present) {
  if (present && !copy) throw std::bad_alloc();
  return copy;
}
Ytxt_Text* dup(const Ytxt_Text* s) { return need(s ? ystr_Duplicate(s) : nullptr, s != nullptr); }
template <typename T>
T* heapArray(size_t n) {
  return need(static_cast<T*>(ymsc_HeapCalloc(n, sizeof(T))), n > 0);
}

// The current geometry of an object: clipped, else output, else native.
const Ymos_CoordinateBlockArray* current(const Ymso_Object* o) {
  if (!o) return nullptr;
  return o->clipped ? o->clipped : o->output ? o->output : o->native;
}
const Yfga_CoordBlock* firstBlock(const Ymso_Object* o) {
  const Ymos_CoordinateBlockArray* a = current(o);
  return a && a->count > 0 && a->blocks ? a->blocks[0] : nullptr;
}
bool isLine(const Yfga_CoordBlock* b) {
  return b && b->count > 0 && b->matrices && b->matrices[0] && b->matrices[0]->rows >= 2 &&
         b->matrices[0]->columns >= 2;
}

Ymos_CoordinateBlockArray* copyBlocks(const Ymos_CoordinateBlockArray* a) {
  if (!a || a->count < 1) return nullptr;
  sc::own::BlockArray c(need(ymos_CoordinateBlockArrayCreate(a->count, nullptr), true));
  for (int32_t i = 0; i < a->count; ++i) {
    if (a->blocks && a->blocks[i])
      c->blocks[i] = need(yfga_CoordBlockCopy(a->blocks[i], nullptr, nullptr), true);
    if (a->names && a->names[i]) c->names[i] = need(ystr_StringListCopy(a->names[i]), true);
  }
  return c.release();
}

// The two name groups of an image's cutlines: its own name, and the names
// of the images before it, which the cutline generators use too.
struct Groups {
  sc::own::Names own, earlier;
};
Groups groupsOf(const Ymso_MosaicInfo* p, int32_t k) {
  Groups g{sc::own::Names(need(ystr_StringListCreate(0), true)),
           sc::own::Names(need(ystr_StringListCreate(0), true))};
  if (ystr_StringListAppend(g.own.get(), entry<Ymso_Image>(p->images, k)->imagename) != 0)
    throw std::bad_alloc();
  for (int32_t j = 0; j < k; ++j) {
    const Ymso_Image* im = entry<Ymso_Image>(p->images, j);
    if (ystr_StringListAppend(g.earlier.get(), im ? im->imagename : nullptr) != 0)
      throw std::bad_alloc();
  }
  return g;
}

// The cutline of intersect i as a polyline with its side's names, or null
// when the intersect has none; false with a report when it cannot be made.
bool cutlineOf(const Ymso_MosaicInfo* p, int32_t i, const Ymso_Intersect* in, Ymos_Polyline** out,
               sc::yerr::Slot& e) {
  *out = nullptr;
  if (in->cutline_type == YMSO_CUTLINE_NONE || in->cutline_index < 0 ||
      in->cutline_index >= ydlm_CountList(p->cutlines))
    return true;
  const Ymso_Cutline* c = entry<Ymso_Cutline>(p->cutlines, in->cutline_index);
  const Yfga_CoordBlock* block = c ? firstBlock(c->object) : nullptr;
  if (!isLine(block)) return true;
  int32_t side = in->cutline_side;
  if (side != YMSO_CUTLINE_SIDE_LEFT && side != YMSO_CUTLINE_SIDE_RIGHT) {
    // The side from the geometry, on a shallow copy: the project stays as
    // it is.
    Ymso_Intersect probe = *in;
    ymso_SetCutlineSide(p, &probe);
    side = probe.cutline_side;
  }
  if (side != YMSO_CUTLINE_SIDE_LEFT && side != YMSO_CUTLINE_SIDE_RIGHT)
    return e.fail(kOrigin, __LINE__, nullptr,
                  u"The side of the cutline of intersect %d is not known", i + 1),
           false;
  const Groups g = groupsOf(p, in->imageIndex);
  const bool left = side == YMSO_CUTLINE_SIDE_LEFT;
  sc::yerr::Owned cause;
  *out = ymos_CoordinateBlockToPolyline(block, left ? g.own.get() : g.earlier.get(),
                                        left ? g.earlier.get() : g.own.get(), &cause);
  if (!*out)
    return e.fail(kOrigin, __LINE__, cause.release(), u"Cannot make the cutline of intersect %d",
                  i + 1),
           false;
  (*out)->polygonIndex = in->polygonIndex;
  return true;
}

// The overlap entries of image k: its intersects in project order.
bool overlapsOf(const Ymso_MosaicInfo* p, int32_t k, Ymos_MosaicImageX* x, sc::yerr::Slot& e) {
  const int32_t n = ydlm_CountList(p->intersects);
  std::vector<int32_t> mine;
  for (int32_t i = 0; i < n; ++i) {
    const Ymso_Intersect* in = entry<Ymso_Intersect>(p->intersects, i);
    if (in && in->imageIndex == k) mine.push_back(i);
  }
  if (mine.empty()) return true;
  x->overlaps = heapArray<Ymos_OverlapInfo>(mine.size());
  for (const int32_t i : mine) {
    const Ymso_Intersect* in = entry<Ymso_Intersect>(p->intersects, i);
    if (!x->overlapRegion || in->polygonIndex < 0 ||
        in->polygonIndex >= x->overlapRegion->npolygons)
      return e.fail(kOrigin, __LINE__, nullptr,
                    u"Intersect %d names no polygon of the overlap region of image %d", i + 1,
                    k + 1),
             false;
    Ymos_OverlapInfo& o = x->overlaps[x->noverlaps];
    o.polygonIndex = in->polygonIndex;
    o.stitchtype = in->stitchtype;
    o.feathertype = in->feathertype;
    o.feather_distance = in->feather_distance;
    o.smoothtype = in->smoothtype;
    o.smooth_distance = in->smooth_distance;
    ++x->noverlaps;  // counted before its cutline, so that a failure frees what was made
    if (!cutlineOf(p, i, in, &o.cutline, e)) return false;
  }
  return true;
}

// The input entry of image k (its overlap entries aside).
void inputOf(const Ymso_MosaicInfo* p, const Ymso_Image* im, Ymos_MosaicImageX* x) {
  x->imagename = dup(im->imagename);
  if (im->activeRegion) x->footprint = need(ymos_RegionCopy(im->activeRegion, nullptr), true);
  if (im->overlapRegion) x->overlapRegion = need(ymos_RegionCopy(im->overlapRegion, nullptr), true);
  if (const Ymso_ResampleInfo* r = im->resampleInfo) {
    x->interpolation_type = r->interpolation_type;
    x->rms_tolerance = r->rms_tolerance;
  }
  x->use_bicubic_spline_resampling = im->use_bicubic_spline_resampling;
  if (im->exclusionAoi)
    x->exclusionAoi = need(yaoi_AreaOfInterestCopy(im->exclusionAoi, nullptr), true);
  if (im->cbInfos && p->nbands > 0) {
    x->cbInfos = heapArray<Ymos_CBInfo*>(static_cast<size_t>(p->nbands));
    for (int32_t b = 0; b < p->nbands; ++b)
      if (im->cbInfos[b]) x->cbInfos[b] = need(ymos_CBInfoCopy(im->cbInfos[b], nullptr), true);
  }
  x->spectralExcludeFile = dup(im->excludeAreaFile);
  x->blk_file = dup(im->blk_file);
  x->blk_index = im->blk_index;
  if (const Ymso_ElevationInfo* el = im->elevation) {
    x->is_file = el->is_file;
    x->dtm_file = dup(el->dtm_file);
    x->const_value = el->const_value;
    x->elevation_units = dup(el->units);
  }
  if (im->idInfo) x->idInfo = need(ymos_IDInfoCopy(im->idInfo, nullptr, nullptr), true);
  if (im->mapInfo) x->mapInfo = need(yprj_MapInfoCopy(im->mapInfo, 0, nullptr), true);
  if (im->proParameters)
    x->proParameters = need(yprj_ProParametersCopy(im->proParameters, 0, nullptr), true);
  if (im->projection) x->projection = need(yprj_ProjectionCopy(im->projection), true);
  if (im->calibration)
    x->calibration = need(yrec_CalibrationInfoCopy(im->calibration, nullptr), true);
  if (im->object) x->activeArea = copyBlocks(im->object->native);
}

bool outputOf(const Ymso_Output* o, int32_t i, Ymos_MosaicOutput* out, sc::yerr::Slot& e) {
  if (!o || !o->filename || !o->filename[0])
    return e.fail(kOrigin, __LINE__, nullptr, u"Output %d has no file name", i + 1), false;
  if (!o->mapInfo)
    return e.fail(kOrigin, __LINE__, nullptr, u"Output %d has no map information", i + 1), false;
  out->filename = dup(o->filename);
  out->mapInfo = need(yprj_MapInfoCopy(o->mapInfo, 0, nullptr), true);
  if (o->region) out->area = need(ymos_RegionCopy(o->region, nullptr), true);
  if (o->rotation) out->rotation = need(yxfr_XFormCopy(o->rotation, nullptr), true);
  return true;
}

// The project's external reference over its band count.
void referenceOf(const Ymso_MosaicInfo* p, Ymos_ExtReference* r) {
  const Ymos_ExtReference* s = p->extReference;
  if (!s || !r) return;
  r->useExternalReference = s->useExternalReference;
  r->usingParams = s->usingParams;
  r->sourceFile.length = s->sourceFile.length;
  ymsc_HeapFree(r->sourceFile.text);
  r->sourceFile.text = dup(s->sourceFile.text);
  for (auto [from, to] : {std::pair{s->mean, &r->mean}, std::pair{s->stdDev, &r->stdDev}}) {
    if (!from) continue;
    ymsc_HeapFree(*to);
    *to = nullptr;
    *to = heapArray<double>(static_cast<size_t>(p->nbands));
    for (int32_t b = 0; b < p->nbands; ++b) (*to)[b] = from[b];
  }
}

// The request's own settings: the output space and the run's switches.
void settingsOf(const Ymso_MosaicInfo* p, Ymos_MosaicInfoX* r) {
  r->nbands = p->nbands;
  r->outputType = p->outputType;
  r->reference_image = p->reference_image >= 0 ? p->reference_image : 0;
  r->matchAction = p->matchAction;
  r->matchType = p->matchType;
  r->units = dup(p->units);
  if (p->projection) r->projection = need(yprj_ProjectionCopy(p->projection), true);
  if (p->mapInfo) r->mapInfo = need(yprj_MapInfoCopy(p->mapInfo, 0, nullptr), true);
  if (p->proParameters)
    r->proParameters = need(yprj_ProParametersCopy(p->proParameters, 0, nullptr), true);
  r->balance_images = p->balance_images;
  r->computeColorBalance = p->balance_images && p->autoBalance;
  r->dodge_images = p->dodge_images;
  if (p->clipAoi) r->clipAoi = need(yaoi_AreaOfInterestCopy(p->clipAoi, nullptr), true);
  referenceOf(p, r->extReference);
}

// The checks that need no copy.
bool checkProject(const Ymso_MosaicInfo* p, sc::yerr::Slot& e) {
  if (!p) return e.fail(kOrigin, __LINE__, nullptr, u"No project"), false;
  const int32_t images = ydlm_CountList(p->images);
  if (images < 1) return e.fail(kOrigin, __LINE__, nullptr, u"The project has no image"), false;
  for (int32_t k = 0; k < images; ++k)
    if (!entry<Ymso_Image>(p->images, k))
      return e.fail(kOrigin, __LINE__, nullptr, u"The project has no image %d", k + 1), false;
  if (ydlm_CountList(p->outputs) < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"The project has no output"), false;
  if (p->nbands < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"The project's band count is not set"), false;
  // The set-up of the first image gives the output its pixel type; the layer
  // type (thematic or athematic) is no pixel type, so a project without one
  // cannot run.
  if (p->outputType < 0)
    return e.fail(kOrigin, __LINE__, nullptr, u"The project's output pixel type is not set"), false;
  for (int32_t i = 0; i < ydlm_CountList(p->intersects); ++i) {
    const Ymso_Intersect* in = entry<Ymso_Intersect>(p->intersects, i);
    if (!in || in->imageIndex < 0 || in->imageIndex >= images)
      return e.fail(kOrigin, __LINE__, nullptr, u"Intersect %d names no image of the project",
                    i + 1),
             false;
  }
  return true;
}

}  // namespace

// The request:
//   1. the checks of the project;
//   2. a new request with the engine's defaults, then the project's settings;
//   3. one input entry per image with its overlap entries and their
//      cutlines;
//   4. one output entry per output.
// Every entry is counted into the request as soon as it exists, so that a
// failure half-way frees all that was made with the request.
std::unique_ptr<Request> requestFromProject(const Ymso_MosaicInfo* project,
                                            Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> std::unique_ptr<Request> {
    if (!checkProject(project, e)) return nullptr;
    auto request = std::make_unique<Request>();
    sc::yerr::Owned cause;
    request->request_ = ymos_MosaicInfoXInit(&cause);
    if (!request->request_)
      return e.fail(kOrigin, __LINE__, cause.release(), sc::yerr::kOutOfMemory), nullptr;
    Ymos_MosaicInfoX* r = request->request_;
    settingsOf(project, r);

    const int32_t images = ydlm_CountList(project->images);
    request->entries_.reserve(static_cast<size_t>(images));
    request->array_ = heapArray<Ymos_MosaicImageX*>(static_cast<size_t>(images));
    r->images = request->array_;
    for (int32_t k = 0; k < images; ++k) {
      auto* x = heapArray<Ymos_MosaicImageX>(1);
      request->entries_.push_back(x);
      r->images[r->nimages++] = x;
      inputOf(project, entry<Ymso_Image>(project->images, k), x);
      if (!overlapsOf(project, k, x, e)) return nullptr;
    }
    if (r->reference_image >= r->nimages) r->reference_image = 0;

    const int32_t outputs = ydlm_CountList(project->outputs);
    r->outputs = heapArray<Ymos_MosaicOutput*>(static_cast<size_t>(outputs));
    for (int32_t i = 0; i < outputs; ++i) {
      auto* out = heapArray<Ymos_MosaicOutput>(1);
      r->outputs[r->noutputs++] = out;
      if (!outputOf(entry<Ymso_Output>(project->outputs, i), i, out, e)) return nullptr;
    }
    return request;
  });
}

}  // namespace sc::pjob
