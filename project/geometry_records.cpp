// The project's geometric records: intersects (with their list operations),
// cutlines, outputs and the three-state geometry objects they own.
//
// Copies: an intersect copy carries the overlap and how it is combined, but
// not its place among the cutlines (smoothtype, smooth_distance,
// cutline_side and cutline_index start afresh: the cutline it named is not
// the copy's); a cutline copy has no working polyline.
#include "project_internal.hpp"

namespace {

using sc::mso::Copies;

// A copy of one state of an object: the same count of entries, each block
// copied, the name lists left out.
Ymos_CoordinateBlockArray* copyState(const Ymos_CoordinateBlockArray* s, Copies& c) {
  // A state that is absent and one with a count of 0 both copy to null, so the two cannot be told
  // apart in the copy.
  if (!s || s->count < 1) return nullptr;
  Ymos_CoordinateBlockArray* a = c.take(ymos_CoordinateBlockArrayCreate(s->count, c.slot()));
  if (!a) return nullptr;
  // Null entries are skipped, not closed up, so index i means the same block in both arrays: from
  // {A, null, B} the copy still counts 3 and B stays at index 2.
  for (int32_t i = 0; s->blocks && i < s->count; ++i)
    if (s->blocks[i]) a->blocks[i] = c.take(yfga_CoordBlockCopy(s->blocks[i], nullptr, c.slot()));
  return a;
}

// A new record of T with a new empty object, or null with "Out of memory".
template <typename T>
T* withObject(const char16_t* origin, sc::yerr::Slot& e) {
  T* r = sc::mso::heapNew<T>();
  // Created without a report of its own, so that a failure is reported once, below, under the
  // caller's origin.
  if (r) r->object = ymso_ObjectCreate(nullptr);
  if (!r || !r->object) {
    // A plain heap free is enough here: if the record exists, its object is null and nothing else
    // has been attached yet.
    ymsc_HeapFree(r);
    e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  return r;
}

// Replaces the new record's empty object by a copy of the source's.
void copyObjectInto(Ymso_Object*& slot, const Ymso_Object* source, Copies& c) {
  // Without a source object the record keeps its empty one, so a copy has an object even where its
  // source had none.
  if (!source) return;
  // The copy is made before the old object is deleted; if it fails, the slot still holds the valid
  // empty object instead of a dangling pointer.
  if (Ymso_Object* o = c.take(ymso_ObjectCopy(source, c.slot()))) {
    ymso_ObjectDelete(slot, nullptr);
    slot = o;
  }
}

}  // namespace

extern "C" {

/* ---- Objects ---- */

Ymso_Object* ymso_ObjectCreate(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* o = sc::mso::heapNew<Ymso_Object>();
  if (!o) e.fail(u"ymso_ObjectCreate", __LINE__, nullptr, sc::yerr::kOutOfMemory);
  return o;
}

// Null in gives null out without a failure being raised. Once the object itself is allocated it is
// returned whatever becomes of its three states, so a non-null result alone does not prove that
// every state was copied.
Ymso_Object* ymso_ObjectCopy(const Ymso_Object* s, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!s) return nullptr;
  auto* o = sc::mso::heapNew<Ymso_Object>();
  if (!o) return e.fail(u"ymso_ObjectCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  Copies c(e, u"ymso_ObjectCopy");
  o->native = copyState(s->native, c);
  o->output = copyState(s->output, c);
  o->clipped = copyState(s->clipped, c);
  return o;
}

// The object owns its three states, so they go first, while their pointers can still be read from
// it.
void ymso_ObjectDelete(Ymso_Object* o, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!o) return;
  ymos_CoordinateBlockArrayDelete(o->native, nullptr);
  ymos_CoordinateBlockArrayDelete(o->output, nullptr);
  ymos_CoordinateBlockArrayDelete(o->clipped, nullptr);
  ymsc_HeapFree(o);
}

/* ---- Intersects ---- */

Ymso_Intersect* ymso_IntersectCreate(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* i = withObject<Ymso_Intersect>(u"ymso_IntersectCreate", e);
  if (!i) return nullptr;
  // Minus 1 marks an index as not set, since 0 would name a first entry.
  i->imageIndex = -1;
  i->polygonIndex = -1;
  i->cutline_index = -1;
  return i;
}

Ymso_Intersect* ymso_IntersectCopy(const Ymso_Intersect* s, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!s) return nullptr;
  Ymso_Intersect* i = withObject<Ymso_Intersect>(u"ymso_IntersectCopy", e);
  if (!i) return nullptr;
  Copies c(e, u"ymso_IntersectCopy");
  // The indices are copied as plain numbers, so they make sense only against the same lists the
  // source refers to.
  i->imageIndex = s->imageIndex;
  i->polygonIndex = s->polygonIndex;
  i->stitchtype = s->stitchtype;
  i->feathertype = s->feathertype;
  i->feather_distance = s->feather_distance;
  i->cutline_type = s->cutline_type;
  // withObject sets no index and ymso_IntersectCreate is not called on this path, so the mark for
  // no cutline has to be set here: a source with index 3 gives a copy with -1.
  i->cutline_index = -1;
  copyObjectInto(i->object, s->object, c);
  return i;
}

void ymso_IntersectDelete(Ymso_Intersect* i, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!i) return;
  ymso_ObjectDelete(i->object, nullptr);
  ymsc_HeapFree(i);
}

// A null list or intersect is ignored without a report. Nothing is returned, so a failed append
// shows only through err, and the intersect is not freed here.
void ymso_IntersectAddToList(Ydlm_List* list, Ymso_Intersect* intersect, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list || !intersect) return;
  Yerr_ErrorReport* cause = nullptr;
  if (sc::mso::append(list, intersect, &cause) != 0)
    e.fail(u"ymso_IntersectAddToList", __LINE__, cause, sc::yerr::kOutOfMemory);
}

void ymso_IntersectDeleteFromList(Ydlm_List* list, int32_t index, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return;
  // The index is passed on as given, with no range check at this level.
  ydlm_Delete(list, index, e);
}

/* ---- Cutlines ---- */

Ymso_Cutline* ymso_CutlineCreate(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return withObject<Ymso_Cutline>(u"ymso_CutlineCreate", e);
}

Ymso_Cutline* ymso_CutlineCopy(const Ymso_Cutline* s, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!s) return nullptr;
  Ymso_Cutline* l = withObject<Ymso_Cutline>(u"ymso_CutlineCopy", e);
  if (!l) return nullptr;
  Copies c(e, u"ymso_CutlineCopy");
  copyObjectInto(l->object, s->object, c);
  // yprj_ProjectionCopy takes no report argument, so a null result is turned into an out-of-memory
  // failure by hand. Testing the source first keeps a missing projection from counting as one.
  if (s->projection && !(l->projection = yprj_ProjectionCopy(s->projection))) c.outOfMemory();
  if (s->proParameters)
    l->proParameters = c.take(yprj_ProParametersCopy(s->proParameters, 0, c.slot()));
  if (s->mapInfo) l->mapInfo = c.take(yprj_MapInfoCopy(s->mapInfo, 0, c.slot()));
  l->units = c.text(s->units);
  return l;
}

// The cutline owns its working polyline as well as its object and map data, so a polyline stored
// in it must not also be freed elsewhere.
void ymso_CutlineDelete(Ymso_Cutline* l, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!l) return;
  ymos_PolylineFree(l->polyline);
  ymso_ObjectDelete(l->object, nullptr);
  yprj_MapInfoFree(l->mapInfo);
  yprj_ProParametersFree(l->proParameters);
  yprj_ProjectionFree(l->projection);
  ymsc_HeapFree(l->units);
  ymsc_HeapFree(l);
}

/* ---- Outputs ---- */

Ymso_Output* ymso_OutputCreate(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return withObject<Ymso_Output>(u"ymso_OutputCreate", e);
}

Ymso_Output* ymso_OutputCopy(const Ymso_Output* s, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!s) return nullptr;
  Ymso_Output* o = withObject<Ymso_Output>(u"ymso_OutputCopy", e);
  if (!o) return nullptr;
  Copies c(e, u"ymso_OutputCopy");
  // Members the source lacks are skipped and stay as the new record has them; each one present is
  // duplicated, so source and copy can be deleted independently.
  if (s->region) o->region = c.take(ymos_RegionCopy(s->region, c.slot()));
  if (s->mapInfo) o->mapInfo = c.take(yprj_MapInfoCopy(s->mapInfo, 0, c.slot()));
  if (s->proParameters)
    o->proParameters = c.take(yprj_ProParametersCopy(s->proParameters, 0, c.slot()));
  if (s->projection && !(o->projection = yprj_ProjectionCopy(s->projection))) c.outOfMemory();
  o->units = c.text(s->units);
  o->filename = c.text(s->filename);
  copyObjectInto(o->object, s->object, c);
  if (s->rotation) o->rotation = c.take(yxfr_XFormCopy(s->rotation, c.slot()));
  return o;
}

void ymso_OutputDelete(Ymso_Output* o, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!o) return;
  ymos_RegionFree(o->region);
  yprj_MapInfoFree(o->mapInfo);
  yprj_ProParametersFree(o->proParameters);
  yprj_ProjectionFree(o->projection);
  ymsc_HeapFree(o->units);
  ymsc_HeapFree(o->filename);
  ymso_ObjectDelete(o->object, nullptr);
  // This call takes the address of the member inside the record, so it has to come before the
  // record itself is freed.
  yxfr_XFormFree(&o->rotation, nullptr);
  ymsc_HeapFree(o);
}

}  // extern "C"
