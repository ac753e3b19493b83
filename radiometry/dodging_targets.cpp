// Dodging targets and target lists: the images of one run, each opened only
// while it is worked on, with the file names under which they are opened.
#include "dodging_internal.hpp"
#include "radiometry_internal.hpp"
#include "sc_owners.hpp"

namespace sc::rad {
namespace {

// Entry k of a list of pointers, or null.
template <typename T>
T* entry(const Ydlm_List* list, int32_t k, Yerr_ErrorReport** err) {
  // The list stores the pointers themselves, so ydlm_GetAddr yields the address of a slot and one
  // more dereference gives the object. A slot may hold null, which a caller cannot tell from a
  // missing entry by the result alone.
  void* p = ydlm_GetAddr(list, k, err);
  return p ? *static_cast<T**>(p) : nullptr;
}

// Appends a pointer; 0 or -1 with a report.
int32_t append(Ydlm_List* list, const void* p, Yerr_ErrorReport** err) {
  // The element is the pointer, not what it points to, so the address of the parameter is handed
  // over; entry() undoes this when reading.
  return ydlm_Add(list, &p, err);
}

// Brings target k into the open state: picks the file name, opens a stack on its layers, attaches
// it to the target and renews the names in the target's info. Returns 0, or -1 with a report.
int32_t reopen(Ymos_IDTargetList* list, int32_t k, sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_IDTargetListReOpenTarget";
  Yerr_ErrorReport* cause = nullptr;
  auto* target = entry<Ymos_IDTarget>(list->targets, k, &cause);
  if (!target) return e.fail(kOrigin, __LINE__, cause, u"Failed to find target %d in list!", k), -1;
  // An open stack is kept as it is, so repeated calls are cheap, but a new meter or file name has
  // no effect until the target has been closed.
  if (target->layerStack) return 0;
  const Ytxt_Text* stored = entry<Ytxt_Text>(list->files, k, nullptr);
  if (!stored)
    return e.fail(kOrigin, __LINE__, nullptr, u"Failed to find target %d in list!", k), -1;

  // Without a callback the stored name is used unchanged. With one, the callback may name another
  // file for the target, and that name replaces the stored one.
  if (list->reopenFunc) {
    const Ytxt_Text* name = list->reopenFunc(list->reopenData, k, 0, 1, &cause);
    // A callback that names no file has failed, whether it said so or not.
    if (cause || !name) return e.fail(kOrigin, __LINE__, cause, u"Couldn't reopen file!"), -1;
    if (!ystr_Eqic(name, stored)) {
      // The copy is made before the list is touched, so running out of memory here leaves the old
      // name in place. The callback's own text is neither kept nor freed.
      Ytxt_Text* copy = duplicate(name);
      if (!copy) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
      // Delete and insert use the same index because files, targets and destinations are matched
      // by position; a name put elsewhere would belong to another target.
      if (ydlm_Delete(list->files, k, &cause) != 0) {
        ymsc_HeapFree(copy);
        return e.fail(kOrigin, __LINE__, cause, u"Couldn't reopen file!"), -1;
      }
      ymsc_HeapFree(const_cast<Ytxt_Text*>(stored));
      if (ydlm_Insert(list->files, k, &copy, &cause) != 0) {
        ymsc_HeapFree(copy);
        return e.fail(kOrigin, __LINE__, cause, u"Couldn't reopen file!"), -1;
      }
      // The old text has been freed, so the opening and the messages below must use the copy.
      stored = copy;
    }
  }

  sc::own::Names names(yimg_LayerGetNames(stored, list->initData, &cause));
  if (!names) return e.fail(kOrigin, __LINE__, cause, u"Failed to open image %s!", stored), -1;
  if (ystr_StringListCount(names.get()) < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"File %s has no layers!", stored), -1;
  // The option list ends with 0 and the meter option needs a value after it, so a target without a
  // meter takes a separate call that omits the option.
  sc::own::Stack stack(
      target->meter
          ? yimg_LayerStackOpen(names.get(), list->initData, &cause, YIMG_OPT_PYRAMIDS,
                                YIMG_OPT_METER, target->meter, 0)
          : yimg_LayerStackOpen(names.get(), list->initData, &cause, YIMG_OPT_PYRAMIDS, 0));
  if (!stack) return e.fail(kOrigin, __LINE__, cause, u"Failed to open image %s!", stored), -1;
  // Refuses a stack with fewer layers than the info has bands: an info made for 4 bands rejects a
  // file that now has 3 layers.
  ymos_IDTargetSetTarget(target, stack.get(), &cause);
  if (cause) return e.fail(kOrigin, __LINE__, cause, u"Failed to set target layer stack!"), -1;
  // The owner gives up the stack only once the target holds it; releasing it earlier would leak
  // the stack when the target refuses it.
  stack.release();

  Ymos_IDInfo* info = target->idInfo;
  Ytxt_Text part[256] = {};
  ystr_GetNamePart(target->layerStack->layers[0]->name, part, 256);
  // Both copies are made before either old name is freed, so a failure leaves the info with its
  // former pair of names.
  Ytxt_Text* fileName = duplicate(stored);
  Ytxt_Text* imageName = duplicate(part);
  if (!fileName || !imageName) {
    ymsc_HeapFree(fileName);
    ymsc_HeapFree(imageName);
    yimg_LayerStackClose(target->layerStack, nullptr);
    // The pointer must be cleared along with the close. Otherwise the test at the top would take
    // the target for open on the next call and return 0 with a dead stack.
    target->layerStack = nullptr;
    return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
  }
  ymsc_HeapFree(info->fileName);
  ymsc_HeapFree(info->imageName);
  info->fileName = fileName;
  info->imageName = imageName;
  return 0;
}

// Appends one entry to each of the three lists, then opens and closes the image once as a trial.
// Null means that no target was added; a later failure still returns the target, so callers must
// look at the report as well.
Ymos_IDTarget* add(Ymos_IDTargetList* list, const Ytxt_Text* file, int32_t layerCount,
                   int32_t pixelType, const Ytxt_Text* destination, sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_IDTargetListAdd";
  Yerr_ErrorReport* cause = nullptr;
  // A count below 1 asks for the file's own values, and then the caller's pixel type is replaced
  // too. The type is read from the first layer only and stands for the whole image.
  if (layerCount < 1) {
    sc::own::Names names(yimg_LayerGetNames(file, list->initData, &cause));
    if (!names) return e.fail(kOrigin, __LINE__, cause, u"Unable to open image %s!", file), nullptr;
    if (ystr_StringListCount(names.get()) < 1)
      return e.fail(kOrigin, __LINE__, nullptr, u"Image %s has no layers!", file), nullptr;
    layerCount = ystr_StringListCount(names.get());
    sc::own::Layer first(
        yimg_LayerOpen(ystr_StringListGet(names.get(), 0), list->initData, &cause, 0));
    if (!first) return e.fail(kOrigin, __LINE__, cause, u"Unable to open image %s!", file), nullptr;
    pixelType = first->pixelType;
  }
  Ymos_IDTarget* target =
      ymos_IDTargetCreate(nullptr, layerCount, pixelType, list->initData, nullptr, &cause);
  if (!target)
    return e.fail(kOrigin, __LINE__, cause, u"Failed to create an object for target %s!", file),
           nullptr;
  if (append(list->targets, target, &cause) != 0) {
    // The list did not take the target, so it is destroyed here. After a successful append the
    // list owns it, and the failures below must not destroy it.
    ymos_IDTargetDestroy(target, nullptr);
    return e.fail(kOrigin, __LINE__, cause, u"Failed to add target %s to list", file), nullptr;
  }
  Ytxt_Text* fileCopy = duplicate(file);
  if (!fileCopy || append(list->files, fileCopy, &cause) != 0) {
    ymsc_HeapFree(fileCopy);
    e.fail(kOrigin, __LINE__, cause, u"Failed to add target %s to list!", file);
    return target;
  }
  Ytxt_Text* destCopy = duplicate(destination);
  // A null destination is legal and is appended as a null entry, which keeps the positions of the
  // three lists in step. Only a failed copy of a given name is an error.
  if ((destination && !destCopy) || append(list->destinations, destCopy, &cause) != 0) {
    ymsc_HeapFree(destCopy);
    e.fail(kOrigin, __LINE__, cause, u"Failed to add destination %s to list!", file);
    return target;
  }
  const int32_t k = ydlm_CountList(list->targets) - 1;
  // The trial opening fills in the info's file and image names and checks a layer count given by
  // the caller against the file.
  if (ymos_IDTargetListReOpenTarget(list, k, &cause) != 0) {
    e.fail(kOrigin, __LINE__, cause, u"Couldn't get image size!");
    return target;
  }
  ymos_IDTargetListCloseTarget(list, k, nullptr);
  // Set after the trial, which therefore runs without the meter option; later openings use it.
  target->meter = list->meter;
  return target;
}

}  // namespace
}  // namespace sc::rad

extern "C" {

Ymos_IDTarget* ymos_IDTargetCreate(Yimg_LayerStack* stack, int32_t layerCount, int32_t pixelType,
                                   Yint_InitData* init, Ymet_MeterInfo* meter,
                                   Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // An explicit count wins over the stack's. With a count of 0 and a stack of 4 layers the info
  // gets 4 bands; with 0 and no stack the call fails.
  if (layerCount < 1 && stack) layerCount = stack->count;
  if (layerCount < 1)
    return e.fail(u"ymos_IDTargetCreate", __LINE__, nullptr, u"Invalid number of layers!"), nullptr;
  auto* t = sc::rad::heapArray<Ymos_IDTarget>(1);
  if (t) t->idInfo = ymos_IDInfoCreate(layerCount, pixelType, 1, 0);
  if (!t || !t->idInfo) {
    ymsc_HeapFree(t);
    return e.fail(u"ymos_IDTargetCreate", __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  }
  t->layerStack = stack;
  t->initData = init;
  t->meter = meter;
  return t;
}

// Frees the info and the target itself. The layer stack, meter and areas are left alone, so
// whoever opened the stack must close it first, as ymos_IDTargetListDestroy does.
void ymos_IDTargetDestroy(Ymos_IDTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return;
  ymos_IDInfoDestroy(target->idInfo);
  ymsc_HeapFree(target);
}

Ymos_IDInfo* ymos_IDTargetGetIDInfo(const Ymos_IDTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target)
    return e.fail(u"ymos_IDTargetGetIDInfo", __LINE__, nullptr, u"Inavlid object!"), nullptr;
  // The info still belongs to the target and dies with it, or when ymos_IDTargetSetIDInfo puts
  // another in its place.
  return target->idInfo;
}

int32_t ymos_IDTargetHasData(const Ymos_IDTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The 0 returned here equals the answer for a target without data; only the report tells them
  // apart.
  if (!target) return e.fail(u"ymos_IDTargetHasData", __LINE__, nullptr, u"Invalid object!"), 0;
  return target->hasData;
}

void ymos_IDTargetSetActiveArea(Ymos_IDTarget* target, Yaoi_AreaOfInterest* aoi,
                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_IDTargetSetActiveArea", __LINE__, nullptr, u"Inavlid object!");
  target->activeArea = aoi;
  // Statistics gathered over the former area no longer describe the target, so they are marked
  // invalid.
  ymos_SetStatsValid(target->idInfo, 0);
}

void ymos_IDTargetSetExclusionArea(Ymos_IDTarget* target, Yaoi_AreaOfInterest* aoi,
                                   Ytxt_Text* spectralExcludeFile, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target)
    return e.fail(u"ymos_IDTargetSetExclusionArea", __LINE__, nullptr, u"Inavlid object!");
  target->exclusionArea = aoi;
  // The pointer is stored, not a copy of the text, and the target never frees it; the caller must
  // keep it alive.
  target->spectralExcludeFile = spectralExcludeFile;
  ymos_SetStatsValid(target->idInfo, 0);
}

void ymos_IDTargetSetIDInfo(Ymos_IDTarget* target, Ymos_IDInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_IDTargetSetIDInfo", __LINE__, nullptr, u"Inavlid object!");
  // The target takes ownership of the new info. Passing the info it already has must not destroy
  // it, or the next line would store a freed pointer.
  if (target->idInfo != info) ymos_IDInfoDestroy(target->idInfo);
  target->idInfo = info;
}

void ymos_IDTargetSetIgnore(Ymos_IDTarget* target, Ygda_BaseData* ignore, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_IDTargetSetIgnore", __LINE__, nullptr, u"Invalid object!");
  Yerr_ErrorReport* cause = nullptr;
  ymos_IDInfoSetIgnore(target->idInfo, ignore, &cause);
  if (cause)
    e.fail(u"ymos_IDTargetSetIgnore", __LINE__, cause, u"Couldn't set layer ignore values!");
}

void ymos_IDTargetSetMeter(Ymos_IDTarget* target, Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_IDTargetSetMeter", __LINE__, nullptr, u"Invalid object!");
  // Only recorded here; an open stack is not changed, and the meter is used at the next reopening.
  target->meter = meter;
}

void ymos_IDTargetSetTarget(Ymos_IDTarget* target, Yimg_LayerStack* stack, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_IDTargetSetTarget";
  sc::yerr::Slot e(err);
  if (!target) return e.fail(kOrigin, __LINE__, nullptr, u"Inavlid object!");
  if (!stack) return e.fail(kOrigin, __LINE__, nullptr, u"Inavlid layer stack!");
  // Every band of the info is read from the stack later on.
  if (target->idInfo && stack->count < target->idInfo->layer_count)
    return e.fail(kOrigin, __LINE__, nullptr,
                  u"Layer count for new target does not match original count!");
  // The former stack is not closed here, so a caller replacing an open one must close it.
  target->layerStack = stack;
}

Ymos_IDTargetList* ymos_IDTargetListCreate(Ymos_ReopenFunc reopen, void* reopenData,
                                           Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* list = sc::rad::heapArray<Ymos_IDTargetList>(1);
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
    return e.fail(u"ymos_IDTargetListCreate", __LINE__, nullptr,
                  u"Couldn't allocate memory for target list!"),
           nullptr;
  }
  // The callback may be null, in which case targets are reopened under their stored names.
  list->reopenFunc = reopen;
  list->reopenData = reopenData;
  list->initData = init;
  return list;
}

void ymos_IDTargetListDestroy(Ymos_IDTargetList* list, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return;
  for (int32_t k = 0; k < ydlm_CountList(list->targets); ++k) {
    auto* t = sc::rad::entry<Ymos_IDTarget>(list->targets, k, nullptr);
    // Must come before the target is destroyed, since that frees the only pointer to the stack
    // without closing it.
    if (t && t->layerStack) yimg_LayerStackClose(t->layerStack, nullptr);
    ymos_IDTargetDestroy(t, nullptr);
  }
  for (Ydlm_List* names : {list->files, list->destinations})
    for (int32_t k = 0; k < ydlm_CountList(names); ++k)
      ymsc_HeapFree(sc::rad::entry<Ytxt_Text>(names, k, nullptr));
  // The lists go last because the loops above still read the pointers from their slots.
  ydlm_FreeList(list->targets);
  ydlm_FreeList(list->files);
  ydlm_FreeList(list->destinations);
  ymsc_HeapFree(list);
}

Ymos_IDTarget* ymos_IDTargetListAdd(Ymos_IDTargetList* list, const Ytxt_Text* fileName,
                                    int32_t layerCount, int32_t pixelType,
                                    const Ytxt_Text* destination, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return e.fail(u"ymos_IDTargetListAdd", __LINE__, nullptr, u"Inavlid object!"), nullptr;
  return sc::yerr::guard(u"ymos_IDTargetListAdd", e, static_cast<Ymos_IDTarget*>(nullptr), [&] {
    return sc::rad::add(list, fileName, layerCount, pixelType, destination, e);
  });
}

Ymos_IDTarget* ymos_IDTargetListGetTarget(const Ymos_IDTargetList* list, int32_t targetNumber,
                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list)
    return e.fail(u"ymos_IDTargetListGetTarget", __LINE__, nullptr, u"Inavlid object!"), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  auto* t = sc::rad::entry<Ymos_IDTarget>(list->targets, targetNumber, &cause);
  if (!t)
    e.fail(u"ymos_IDTargetListGetTarget", __LINE__, cause, u"Failed to get target %d from list!",
           targetNumber);
  // The list keeps ownership, and the target may be closed: its layerStack is null until
  // ymos_IDTargetListReOpenTarget succeeds.
  return t;
}

int32_t ymos_IDTargetListReOpenTarget(Ymos_IDTargetList* list, int32_t targetNumber,
                                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list)
    return e.fail(u"ymos_IDTargetListReOpenTarget", __LINE__, nullptr, u"Inavlid object!"), -1;
  return sc::yerr::guard(u"ymos_IDTargetListReOpenTarget", e, -1,
                         [&] { return sc::rad::reopen(list, targetNumber, e); });
}

void ymos_IDTargetListCloseTarget(Ymos_IDTargetList* list, int32_t targetNumber,
                                  Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return e.fail(u"ymos_IDTargetListCloseTarget", __LINE__, nullptr, u"Inavlid object!");
  // No report is asked for, so an unknown number is passed over silently, as is a target already
  // closed.
  auto* t = sc::rad::entry<Ymos_IDTarget>(list->targets, targetNumber, nullptr);
  if (t && t->layerStack) {
    yimg_LayerStackClose(t->layerStack, nullptr);
    t->layerStack = nullptr;
  }
}

void ymos_IDTargetListSetMeter(Ymos_IDTargetList* list, Ymet_MeterInfo* meter,
                               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return e.fail(u"ymos_IDTargetListSetMeter", __LINE__, nullptr, u"Invalid object!");
  // Kept in the list for targets added later; the loop below covers those already there.
  list->meter = meter;
  for (int32_t k = 0; k < ydlm_CountList(list->targets); ++k)
    if (auto* t = sc::rad::entry<Ymos_IDTarget>(list->targets, k, nullptr)) t->meter = meter;
}

void ymos_IDTargetListDodgeImages(void) {}

}  // extern "C"
