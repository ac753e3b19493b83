// The target lists of radiometry (dodging and colour balancing) share their
// shape: three pointer lists (owned targets, owned file names at the target's
// index, owned destination names), the init data, the reopen callback and a
// meter given to every target.  What they do alike is written once here over
// the list and target types; each list supplies its own target operations.
#ifndef SC_TARGET_LIST_HPP
#define SC_TARGET_LIST_HPP

#include "radiometry_internal.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "ymos_radiometry.h"

namespace sc::rad::tl {

// Entry k of a list of pointers, or null (with the list's report).
template <typename T>
T* entry(const Ydlm_List* list, int32_t k, Yerr_ErrorReport** err) {
  void* p = ydlm_GetAddr(list, k, err);
  return p ? *static_cast<T**>(p) : nullptr;
}

// Appends a pointer; 0 or -1 with a report.
inline int32_t append(Ydlm_List* list, const void* p, Yerr_ErrorReport** err) {
  return ydlm_Add(list, &p, err);
}

// A new list with three empty lists and the arguments stored, or null with
// "Couldn't allocate memory for target list!".
template <typename L>
L* create(Ymos_ReopenFunc reopen, void* reopenData, Yint_InitData* init, const char16_t* origin,
          sc::yerr::Slot& e) {
  auto* list = heapArray<L>(1);
  if (list) {
    list->targets = ydlm_InitList(8, 10);
    list->files = ydlm_InitList(8, 10);
    list->destinations = ydlm_InitList(8, 10);
  }
  if (!list || !list->targets || !list->files || !list->destinations) {
    if (list) {
      ydlm_FreeList(list->targets);
      ydlm_FreeList(list->files);
      ydlm_FreeList(list->destinations);
    }
    ymsc_HeapFree(list);
    return e.fail(origin, __LINE__, nullptr, u"Couldn't allocate memory for target list!"), nullptr;
  }
  list->reopenFunc = reopen;
  list->reopenData = reopenData;
  list->initData = init;
  return list;
}

// Closes every open target's stack, destroys the targets with destroyTarget,
// frees the names and the lists (not the record itself).
template <typename L, typename T, typename D>
void destroyContents(L* list, D&& destroyTarget) {
  for (int32_t k = 0; k < ydlm_CountList(list->targets); ++k) {
    auto* t = entry<T>(list->targets, k, nullptr);
    if (t && t->layerStack) {
      yimg_LayerStackClose(t->layerStack, nullptr);
      t->layerStack = nullptr;
    }
    destroyTarget(t);
  }
  for (Ydlm_List* names : {list->files, list->destinations})
    for (int32_t k = 0; k < ydlm_CountList(names); ++k)
      ymsc_HeapFree(entry<Ytxt_Text>(names, k, nullptr));
  ydlm_FreeList(list->targets);
  ydlm_FreeList(list->files);
  ydlm_FreeList(list->destinations);
}

// The three appends of a new target: the target ("Failed to add target %s
// to list"; the target stays the caller's), a copy of the file name and one
// of the destination name (the target then stays in the list, returned with
// the report).  False when the target itself was not appended.
template <typename L, typename T>
bool appendTarget(L* list, const Ytxt_Text* file, T* target, const Ytxt_Text* destination,
                  const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  if (append(list->targets, target, &cause) != 0)
    return e.fail(origin, __LINE__, cause, u"Failed to add target %s to list", file), false;
  Ytxt_Text* fileCopy = duplicate(file);
  if ((file && !fileCopy) || append(list->files, fileCopy, &cause) != 0) {
    ymsc_HeapFree(fileCopy);
    e.fail(origin, __LINE__, cause, u"Failed to add target %s to list!", file);
    return true;
  }
  Ytxt_Text* destCopy = duplicate(destination);
  if ((destination && !destCopy) || append(list->destinations, destCopy, &cause) != 0) {
    ymsc_HeapFree(destCopy);
    e.fail(origin, __LINE__, cause, u"Failed to add destination %s to list!", file);
  }
  return true;
}

// The name under which target k is to be opened now: the reopen callback's
// when the list has one (a report, or no name, fails the reopen with
// "Couldn't reopen file!"), which replaces the stored name when the two
// differ other than in letter case; else the stored name.  Null with a
// report.
template <typename L>
const Ytxt_Text* reopenName(L* list, int32_t k, const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  const Ytxt_Text* stored = entry<Ytxt_Text>(list->files, k, &cause);
  if (!stored)
    return e.fail(origin, __LINE__, cause, u"Failed to find target %d in list!", k), nullptr;
  if (!list->reopenFunc) return stored;
  const Ytxt_Text* name = list->reopenFunc(list->reopenData, k, 0, 1, &cause);
  if (cause || !name) return e.fail(origin, __LINE__, cause, u"Couldn't reopen file!"), nullptr;
  if (ystr_Eqic(name, stored)) return stored;
  Ytxt_Text* copy = duplicate(name);
  if (!copy) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  if (ydlm_Delete(list->files, k, &cause) != 0) {
    ymsc_HeapFree(copy);
    return e.fail(origin, __LINE__, cause, u"Couldn't reopen file!"), nullptr;
  }
  ymsc_HeapFree(const_cast<Ytxt_Text*>(stored));
  if (ydlm_Insert(list->files, k, &copy, &cause) != 0) {
    ymsc_HeapFree(copy);
    return e.fail(origin, __LINE__, cause, u"Couldn't reopen file!"), nullptr;
  }
  return copy;
}

// Opens the layer stack of a file (option 25, and 14 with the meter), or
// null with "Failed to open image %s!" / "File %s has no layers!".
inline Yimg_LayerStack* openStack(const Ytxt_Text* name, Yint_InitData* init, Ymet_MeterInfo* meter,
                                  const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Names names(yimg_LayerGetNames(name, init, &cause));
  if (!names) return e.fail(origin, __LINE__, cause, u"Failed to open image %s!", name), nullptr;
  if (ystr_StringListCount(names.get()) < 1)
    return e.fail(origin, __LINE__, nullptr, u"File %s has no layers!", name), nullptr;
  Yimg_LayerStack* stack =
      meter ? yimg_LayerStackOpen(names.get(), init, &cause, YIMG_OPT_PYRAMIDS, YIMG_OPT_METER,
                                  meter, 0)
            : yimg_LayerStackOpen(names.get(), init, &cause, YIMG_OPT_PYRAMIDS, 0);
  if (!stack) e.fail(origin, __LINE__, cause, u"Failed to open image %s!", name);
  return stack;
}

// Closes target k's stack when it is open; a number the list does not hold
// is the list's report.
template <typename L, typename T>
void closeTarget(L* list, int32_t k, const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  auto* t = entry<T>(list->targets, k, &cause);
  if (!t) return e.fail(origin, __LINE__, cause, u"Failed to find target %d in list!", k);
  if (t->layerStack) {
    yimg_LayerStackClose(t->layerStack, nullptr);
    t->layerStack = nullptr;
  }
}

// The meter of the list and of every target in it.
template <typename L, typename T>
void setMeter(L* list, Ymet_MeterInfo* meter) {
  list->meter = meter;
  for (int32_t k = 0; k < ydlm_CountList(list->targets); ++k)
    if (auto* t = entry<T>(list->targets, k, nullptr)) t->meter = meter;
}

}  // namespace sc::rad::tl

#endif
