// Colour-balancing targets and target lists: the images of one run with one
// info per layer, each image opened only while it is worked on, and the
// computation of every target's surfaces in one of three ways (layer by
// layer, around a common centre, or on the intensity of a three-layer image).
#include <cmath>

#include "colour_balance_internal.hpp"
#include "radiometry_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "sc_owners.hpp"
#include "target_list.hpp"

namespace sc::rad {
namespace {

// Shared by ymos_CBTargetUseCommonCenter and ymos_CBTargetUseIHS. It is only a warning: the
// setting is stored all the same, and calculateImage passes over it when it picks the way to
// compute.
constexpr const char16_t* kCommonCentreIgnored =
    u"Common center setting ignored for one band images and intensity space balancing!";

// The text of a meter's task, made and freed here.
template <typename... A>
void taskName(Ymet_MeterInfo* meter, const char16_t* fmt, A... args) {
  // Without a meter nothing is formatted, so callers can pass target->meter unchecked.
  if (!meter) return;
  sc::own::Heap<Ytxt_Text> text(ystr_Sprintf(nullptr, fmt, nullptr, args...));
  ymet_MeterInfoChangeTaskName(meter, text.get(), nullptr);
  // The percentage goes back to 0 because each new task, such as the next layer, counts from the
  // start.
  ymet_MeterInfoPrint(meter, 0, nullptr);
}

// Opens the image of target k, attaches its stack to the target and renews the layer names of the
// infos. Returns 0 on success, also when the target was already open, and -1 with the error in e
// otherwise.
int32_t reopen(Ymos_CBTargetList* list, int32_t k, sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_CBTargetListReOpenTarget";
  Yerr_ErrorReport* cause = nullptr;
  auto* target = tl::entry<Ymos_CBTarget>(list->targets, k, &cause);
  if (!target) return e.fail(kOrigin, __LINE__, cause, u"Failed to find target %d in list!", k), -1;
  // An attached stack marks an open target. Returning here keeps nested calls cheap, and prevents
  // a second stack from overwriting the pointer to the first.
  if (target->layerStack) return 0;
  const Ytxt_Text* name = tl::reopenName(list, k, kOrigin, e);
  if (!name) return -1;
  sc::own::Stack stack(tl::openStack(name, list->initData, target->meter, kOrigin, e));
  if (!stack) return -1;
  // Refuses a stack whose layer count differs from the target's. The loop below depends on that
  // check, since it indexes the infos and the stack's layers with the same i.
  ymos_CBTargetSetTarget(target, stack.get(), &cause);
  if (cause) return e.fail(kOrigin, __LINE__, cause, u"Failed to set target layer stack!"), -1;
  // Until this point the local owner closes the stack on every failure. From here the target holds
  // it, and releasing it any earlier would leak a refused stack.
  stack.release();
  for (int32_t i = 0; i < target->layerCount; ++i) {
    Ymos_CBInfo* info = target->infos[i];
    const Yimg_Layer* layer = target->layerStack->layers[i];
    if (!info || !layer) continue;
    // Starts as zeros, so it reads as an empty text if nothing is written into it. The 256 passed
    // below is its length in characters and must change together with it.
    Ytxt_Text part[256] = {};
    ystr_GetLayerPart(layer->name, part, 256);
    Ytxt_Text* copy = duplicate(part);
    // The copy is made before the old name is freed, so that when memory runs out the info keeps a
    // valid name.
    if (!copy) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
    ymsc_HeapFree(info->layerName);
    info->layerName = copy;
  }
  return 0;
}

// Creates a target for a file, appends it to the list and presets its surface centres from the
// image size. Returns null when nothing was added. Once the target is in the list it is returned
// even if a later step fails, so callers must look at the error as well as the pointer.
Ymos_CBTarget* add(Ymos_CBTargetList* list, const Ytxt_Text* file, int32_t layerCount,
                   const Ytxt_Text* destination, sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_CBTargetListAdd";
  Yerr_ErrorReport* cause = nullptr;
  // A count below 1 asks for the number of layers to be taken from the file itself.
  if (layerCount < 1) {
    sc::own::Names names(yimg_LayerGetNames(file, list->initData, &cause));
    if (!names) return e.fail(kOrigin, __LINE__, cause, u"Unable to open image %s!", file), nullptr;
    layerCount = ystr_StringListCount(names.get());
    if (layerCount < 1)
      return e.fail(kOrigin, __LINE__, nullptr, u"Image %s has no layers!", file), nullptr;
  }
  // Made without a stack and with both settings 0; the stack is attached by the reopen below,
  // which needs the list entry to exist first.
  Ymos_CBTarget* target =
      ymos_CBTargetCreate(nullptr, 0, 0, layerCount, list->initData, nullptr, &cause);
  if (!target)
    return e.fail(kOrigin, __LINE__, cause, u"Failed to create an object for target %s!", file),
           nullptr;
  // A false result means the list did not take the target, so it is still owned here and has to be
  // destroyed.
  if (!tl::appendTarget(list, file, target, destination, kOrigin, e)) {
    ymos_CBTargetDestroy(target, nullptr);
    return nullptr;
  }
  // An error can be recorded although the append succeeded. The target then belongs to the list,
  // and destroying it here would leave the list with a dangling entry.
  if (e.failed()) return target;
  // The new target is the last entry: with three targets in the list, k is 2.
  const int32_t k = ydlm_CountList(list->targets) - 1;
  if (ymos_CBTargetListReOpenTarget(list, k, &cause) != 0) {
    e.fail(kOrigin, __LINE__, cause, u"Couldn't get image size!");
    return target;
  }
  // Every layer gets the first layer's centre (the infos are parabolic here).
  const Yimg_Layer* first = target->layerStack->layers[0];
  // The halves are integer divisions: a first layer of 4001 x 3000 pixels gives the centre 2000,
  // 1500. Layers of another size get the same numbers, not their own middle.
  for (int32_t i = 0; i < target->layerCount; ++i) {
    double* p = ymos_CBInfoGetParams(target->infos[i], nullptr);
    if (!p) continue;
    p[0] = first->width / 2;
    p[1] = first->height / 2;
  }
  // The sizes must be read before this, since first points into the stack being closed. Closing
  // keeps a long list from holding all its images open.
  ymos_CBTargetListCloseTarget(list, k, nullptr);
  target->meter = list->meter;
  return target;
}

// The three ways of computing a target's surfaces.
int32_t calculateImage(Ymos_CBTarget* target, sc::yerr::Slot& e) {
  constexpr const char16_t* kOrigin = u"ymos_CalculateImageParams";
  // The target must have been opened beforehand; this function does not open it.
  // ymos_CBTargetListCalculateParams reopens each target just before calling.
  if (!target->layerStack)
    return e.fail(kOrigin, __LINE__, nullptr, u"Image layer stack is not available!"), -1;
  Yerr_ErrorReport* cause = nullptr;
  Ymos_CBInfo* first = target->infos[0];
  // Intensity space is tested first and therefore wins over a common centre when both are set.
  // Only the value 1 switches it on.
  if (target->useIntensitySpace == 1) {
    // The comma expression drops whatever the conversion returns and tests cause alone. A target
    // already in IHS is not converted again.
    if (target->inIHS == 0 && (ymos_CBTargetToIHS(target, &cause), cause))
      return e.fail(kOrigin, __LINE__, cause, u"Failed to convert image to IHS!"), -1;
    taskName(target->meter, u"Calculating intensity layer params");
    if (first) first->useIntensityStats = 1;
    // Only infos[0] is computed, from the first layer of the IHS stack; the other infos stay as
    // they were. The result is stored before cause is tested because the callee may have created
    // the info or returned another one.
    target->infos[0] = ymos_CalculateLayerParams(
        first, target->ihsLayerStack->layers[0], target->exclusionArea, target->activeArea,
        target->spectralExcludeFile, target->meter, &cause);
    if (cause)
      return e.fail(kOrigin, __LINE__, cause,
                    u"Failed to calculate parameters for intensity layer!"),
             -1;
    return 0;
  }
  // The target may still be in IHS from an earlier calculation with intensity space on, so it is
  // brought back before the layers are used.
  if (target->inIHS == 1 && (ymos_CBTargetToRGB(target, &cause), cause))
    return e.fail(kOrigin, __LINE__, cause, u"Failed to convert image to RGB!"), -1;
  // The first info decides for the whole image. A linear surface, a single layer or a method table
  // without autoCalcCC falls through to the layer by layer way below, without an error.
  if (target->useCommonCenter == 1 && first && first->surfaceMethod != YMOS_SURFACE_LINEAR &&
      target->layerCount > 1 && first->methodTable && first->methodTable->autoCalcCC) {
    first->useIntensityStats = 0;
    // Takes the whole array of infos and the whole stack in one call, unlike
    // ymos_CalculateLayerParams, which sees one layer at a time.
    first->methodTable->autoCalcCC(target->infos, target->layerStack, target->exclusionArea,
                                   target->activeArea, target->spectralExcludeFile, target->meter,
                                   &cause);
    if (cause)
      return e.fail(kOrigin, __LINE__, cause, u"Failed to calculate image parameters!"), -1;
    return 0;
  }
  // Stops at the first layer that fails; the layers before it keep their new results.
  for (int32_t i = 0; i < target->layerCount; ++i) {
    Ymos_CBInfo* info = target->infos[i];
    if (info) {
      taskName(target->meter, u"Calculating params for %s", info->layerName);
      // Cleared because an earlier run in intensity space may have left it at 1 on the first info.
      info->useIntensityStats = 0;
    }
    // A null info is allowed: the callee makes a parabolic one, and this assignment is what puts
    // it into the target.
    target->infos[i] = ymos_CalculateLayerParams(
        info, target->layerStack->layers[i], target->exclusionArea, target->activeArea,
        target->spectralExcludeFile, target->meter, &cause);
    if (cause)
      return e.fail(kOrigin, __LINE__, cause, u"Failed to calculate parameters for layer!"), -1;
  }
  return 0;
}

}  // namespace
}  // namespace sc::rad

using sc::rad::tl::entry;

extern "C" {

// ---- Targets ----

Ymos_CBTarget* ymos_CBTargetCreate(Yimg_LayerStack* stack, int32_t useCommonCenter,
                                   int32_t useIntensitySpace, int32_t layerCount,
                                   Yint_InitData* init, Ymet_MeterInfo* meter,
                                   Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_CBTargetCreate";
  sc::yerr::Slot e(err);
  // A count below 1 is taken from the stack; with neither a count nor a stack the call fails.
  if (layerCount < 1 && stack) layerCount = stack->count;
  if (layerCount < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid number of layers!"), nullptr;
  // These checks need the image's real layer count, so a target created without a stack, as add
  // does, passes them by.
  if (stack) {
    if (stack->count != 3 && useIntensitySpace == 1)
      return e.fail(kOrigin, __LINE__, nullptr,
                    u"Only three band images may be balanced in the intensity domain!"),
             nullptr;
    // Only a warning: the target is still created with useCommonCenter as given.
    if (useCommonCenter == 1 && (stack->count == 1 || useIntensitySpace == 1))
      e.warn(kOrigin, __LINE__, nullptr,
             u"Common center ignored for one band images and intensity space balancing!");
  }
  return sc::yerr::guard(kOrigin, e, static_cast<Ymos_CBTarget*>(nullptr), [&] {
    auto* t = sc::rad::heapArray<Ymos_CBTarget>(1);
    Ymos_CBInfo** infos = sc::rad::heapArray<Ymos_CBInfo*>(static_cast<size_t>(layerCount));
    bool ok = t && infos;
    // Stops at the first info that cannot be made. With three layers and a failure at i = 1,
    // infos[0] is set, infos[1] is null and infos[2] was never written.
    for (int32_t i = 0; ok && i < layerCount; ++i) {
      infos[i] = ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_PARABOLIC, 0.0, 0.0, nullptr);
      ok = infos[i] != nullptr;
    }
    if (!ok) {
      // Walks all layerCount entries, including those the loop above never reached, so it relies
      // on heapArray handing out null pointers and on ymos_CBInfoDestroy accepting them.
      if (infos)
        for (int32_t i = 0; i < layerCount; ++i) ymos_CBInfoDestroy(infos[i]);
      ymsc_HeapFree(infos);
      ymsc_HeapFree(t);
      e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
      return static_cast<Ymos_CBTarget*>(nullptr);
    }
    // Fields not set here, such as ihsFile and inIHS, rely on the record starting as zeros;
    // ymos_CBTargetDestroy and calculateImage both test them.
    t->layerStack = stack;
    t->layerCount = layerCount;
    t->infos = infos;
    t->useCommonCenter = useCommonCenter;
    t->useIntensitySpace = useIntensitySpace;
    t->initData = init;
    t->meter = meter;
    return t;
  });
}

// Frees the record, its infos and the IHS image. The layer stack, the areas, the spectral file
// name, the meter and the init data are left alone, so an open target has to have its stack closed
// elsewhere.
void ymos_CBTargetDestroy(Ymos_CBTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return;
  if (target->infos)
    for (int32_t i = 0; i < target->layerCount; ++i) ymos_CBInfoDestroy(target->infos[i]);
  ymsc_HeapFree(target->infos);
  // The file name stands for the whole IHS image: when it is null there is nothing to close. The
  // stack is closed before its file is destroyed, and the name is freed last because
  // yimg_FileDestroy still needs it.
  if (target->ihsFile) {
    yimg_LayerStackClose(target->ihsLayerStack, nullptr);
    yimg_FileDestroy(target->ihsFile, nullptr);
    ymsc_HeapFree(target->ihsFile);
  }
  ymsc_HeapFree(target);
}

// The info stays the target's property. The pointer goes stale once ymos_CBTargetSetCBInfo
// replaces it or the target is destroyed, and a calculation may replace it too.
Ymos_CBInfo* ymos_CBTargetGetCBInfo(const Ymos_CBTarget* target, int32_t layer,
                                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target)
    return e.fail(u"ymos_CBTargetGetCBInfo", __LINE__, nullptr, u"Inavlid object!"), nullptr;
  if (layer < 0 || layer >= target->layerCount || !target->infos)
    return e.fail(u"ymos_CBTargetGetCBInfo", __LINE__, nullptr, u"Invalid layer number!"), nullptr;
  return target->infos[layer];
}

// The target takes over the info and destroys the one it held. When the call fails the info still
// belongs to the caller.
void ymos_CBTargetSetCBInfo(Ymos_CBTarget* target, int32_t layer, Ymos_CBInfo* info,
                            Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_CBTargetSetCBInfo", __LINE__, nullptr, u"Inavlid object!");
  if (layer < 0 || layer >= target->layerCount)
    return e.fail(u"ymos_CBTargetSetCBInfo", __LINE__, nullptr, u"Invalid layer number!");
  // Setting the info already held must not destroy it, or the target would keep a freed pointer.
  if (target->infos[layer] != info) ymos_CBInfoDestroy(target->infos[layer]);
  target->infos[layer] = info;
}

int32_t ymos_CBTargetGetLayerCount(const Ymos_CBTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target)
    return e.fail(u"ymos_CBTargetGetLayerCount", __LINE__, nullptr, u"Invalid cb data!"), 0;
  return target->layerCount;
}

// A null target also gives 0, so only the error tells it from a target without data.
int32_t ymos_CBTargetHasData(const Ymos_CBTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_CBTargetHasData", __LINE__, nullptr, u"Invalid object!"), 0;
  return target->hasData;
}

// Only the pointer is kept, and the target never frees it: the area must outlive the calculations.
// Null means no active area.
void ymos_CBTargetSetActiveArea(Ymos_CBTarget* target, Yaoi_AreaOfInterest* aoi,
                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_CBTargetSetActiveArea", __LINE__, nullptr, u"Inavlid object!");
  target->activeArea = aoi;
}

// Sets both exclusions at once, so passing null for one clears it. Neither is freed by the target,
// and both must stay valid while parameters are calculated.
void ymos_CBTargetSetExclusionArea(Ymos_CBTarget* target, Yaoi_AreaOfInterest* aoi,
                                   Ytxt_Text* spectralExcludeFile, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target)
    return e.fail(u"ymos_CBTargetSetExclusionArea", __LINE__, nullptr, u"Inavlid object!");
  target->exclusionArea = aoi;
  target->spectralExcludeFile = spectralExcludeFile;
}

void ymos_CBTargetSetIgnore(Ymos_CBTarget* target, Ygda_BaseData* ignore, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_CBTargetSetIgnore", __LINE__, nullptr, u"Invalid object!");
  // Stops at the first layer that fails, and the layers before it keep the new values.
  // ymos_CBTargetSetScale works the same way.
  for (int32_t i = 0; i < target->layerCount; ++i) {
    Yerr_ErrorReport* cause = nullptr;
    ymos_CBInfoSetIgnore(target->infos[i], ignore, &cause);
    if (cause)
      return e.fail(u"ymos_CBTargetSetIgnore", __LINE__, cause,
                    u"Couldn't set layer ignore values!");
  }
}

void ymos_CBTargetSetScale(Ymos_CBTarget* target, double scale, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_CBTargetSetScale", __LINE__, nullptr, u"Invalid object!");
  for (int32_t i = 0; i < target->layerCount; ++i) {
    Yerr_ErrorReport* cause = nullptr;
    ymos_CBInfoSetScale(target->infos[i], scale, &cause);
    if (cause)
      return e.fail(u"ymos_CBTargetSetScale", __LINE__, cause, u"Couldn't set layer scale!");
  }
}

// Swaps the stack pointer without closing the stack held before. On any failure the target is
// unchanged and the caller still owns the new stack, which reopen relies on.
void ymos_CBTargetSetTarget(Ymos_CBTarget* target, Yimg_LayerStack* stack, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_CBTargetSetTarget";
  sc::yerr::Slot e(err);
  if (!target) return e.fail(kOrigin, __LINE__, nullptr, u"Inavlid object!");
  if (!stack) return e.fail(kOrigin, __LINE__, nullptr, u"Inavlid layer stack!");
  if (stack->count != target->layerCount)
    return e.fail(kOrigin, __LINE__, nullptr,
                  u"Layer count for new target does not match original count!");
  target->layerStack = stack;
}

void ymos_CBTargetUseCommonCenter(Ymos_CBTarget* target, int32_t on, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target)
    return e.fail(u"ymos_CBTargetUseCommonCenter", __LINE__, nullptr, u"Inavlid object!");
  // Judged by the target's own layerCount, so it works while the image is closed.
  if (on == 1 && (target->useIntensitySpace == 1 || target->layerCount == 1))
    e.warn(u"ymos_CBTargetUseCommonCenter", __LINE__, nullptr, sc::rad::kCommonCentreIgnored);
  target->useCommonCenter = on;
}

void ymos_CBTargetUseIHS(Ymos_CBTarget* target, int32_t on, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_CBTargetUseIHS", __LINE__, nullptr, u"Inavlid object!");
  // Refused before anything is stored, so the former setting stays. Switching off is allowed for
  // any layer count.
  if (on == 1 && target->layerCount != 3)
    return e.fail(u"ymos_CBTargetUseIHS", __LINE__, nullptr,
                  u"Only three band images may be balanced in intensity space!");
  if (on == 1 && target->useCommonCenter == 1)
    e.warn(u"ymos_CBTargetUseIHS", __LINE__, nullptr, sc::rad::kCommonCentreIgnored);
  target->useIntensitySpace = on;
}

int32_t ymos_CBTargetUsingCC(const Ymos_CBTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_CBTargetUsingCC", __LINE__, nullptr, u"Invalid object!"), 0;
  // The setting as stored, which can be 1 even where calculateImage ignores it, as for a one-layer
  // image.
  return target->useCommonCenter;
}

int32_t ymos_CBTargetUsingIHS(const Ymos_CBTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target) return e.fail(u"ymos_CBTargetUsingIHS", __LINE__, nullptr, u"Invalid object!"), 0;
  return target->useIntensitySpace;
}

// ---- Target lists ----

Ymos_CBTargetList* ymos_CBTargetListCreate(Ymos_ReopenFunc reopen, void* reopenData,
                                           Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ymos_CBTargetListCreate", e, static_cast<Ymos_CBTargetList*>(nullptr),
                         [&] {
                           return sc::rad::tl::create<Ymos_CBTargetList>(
                               reopen, reopenData, init, u"ymos_CBTargetListCreate", e);
                         });
}

void ymos_CBTargetListDestroy(Ymos_CBTargetList* list, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return;
  // The targets are destroyed along with the list, so pointers got from ymos_CBTargetListGetTarget
  // or from adding are invalid afterwards.
  sc::rad::tl::destroyContents<Ymos_CBTargetList, Ymos_CBTarget>(
      list, [](Ymos_CBTarget* t) { ymos_CBTargetDestroy(t, nullptr); });
  ymsc_HeapFree(list->imageNeedSSLayer);
  ymsc_HeapFree(list);
}

Ymos_CBTarget* ymos_CBTargetListAdd(Ymos_CBTargetList* list, const Ytxt_Text* fileName,
                                    int32_t layerCount, const Ytxt_Text* destination,
                                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return e.fail(u"ymos_CBTargetListAdd", __LINE__, nullptr, u"Inavlid object!"), nullptr;
  return sc::yerr::guard(u"ymos_CBTargetListAdd", e, static_cast<Ymos_CBTarget*>(nullptr),
                         [&] { return sc::rad::add(list, fileName, layerCount, destination, e); });
}

// Adds a target the caller has made. The target is returned even when the append fails, and it is
// not destroyed then, unlike in ymos_CBTargetListAdd; only the error shows whether the list has
// it.
Ymos_CBTarget* ymos_CBTargetListAddTarget(Ymos_CBTargetList* list, const Ytxt_Text* fileName,
                                          Ymos_CBTarget* target, const Ytxt_Text* destination,
                                          Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_CBTargetListAddTarget";
  sc::yerr::Slot e(err);
  if (!list) return e.fail(kOrigin, __LINE__, nullptr, u"Inavlid object!"), target;
  if (!target) return e.fail(kOrigin, __LINE__, nullptr, u"Invalid object!"), nullptr;
  sc::yerr::guard(kOrigin, e, [&] {
    // The list's meter replaces the target's own, but only once the append has succeeded.
    if (sc::rad::tl::appendTarget(list, fileName, target, destination, kOrigin, e))
      target->meter = list->meter;
  });
  return target;
}

int32_t ymos_CBTargetListGetCount(const Ymos_CBTargetList* list, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return e.fail(u"ymos_CBTargetListGetCount", __LINE__, nullptr, u"Invalid list!"), 0;
  // Counts the file names, whereas the calculation walks the targets; both lists are indexed by
  // the same target number, so they must keep the same length.
  return ydlm_CountList(list->files);
}

Ymos_CBTarget* ymos_CBTargetListGetTarget(const Ymos_CBTargetList* list, int32_t targetNumber,
                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list)
    return e.fail(u"ymos_CBTargetListGetTarget", __LINE__, nullptr, u"Inavlid object!"), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  auto* t = entry<Ymos_CBTarget>(list->targets, targetNumber, &cause);
  if (!t)
    e.fail(u"ymos_CBTargetListGetTarget", __LINE__, cause, u"Failed to get target %d from list!",
           targetNumber);
  return t;
}

const Ytxt_Text* ymos_CBTargetListGetFile(const Ymos_CBTargetList* list, int32_t targetNumber,
                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list)
    return e.fail(u"ymos_CBTargetListGetFile", __LINE__, nullptr, u"Invalid list!"), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  void* p = ydlm_GetAddr(list->files, targetNumber, &cause);
  if (!p)
    return e.fail(u"ymos_CBTargetListGetFile", __LINE__, cause,
                  u"Error getting file name from list!"),
           nullptr;
  // The list stores pointers to texts, so the entry's address is read once more to get the name.
  // The text remains the list's and must not be freed by the caller.
  return *static_cast<const Ytxt_Text**>(p);
}

int32_t ymos_CBTargetListReOpenTarget(Ymos_CBTargetList* list, int32_t targetNumber,
                                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list)
    return e.fail(u"ymos_CBTargetListReOpenTarget", __LINE__, nullptr, u"Inavlid object!"), -1;
  return sc::yerr::guard(u"ymos_CBTargetListReOpenTarget", e, -1,
                         [&] { return sc::rad::reopen(list, targetNumber, e); });
}

void ymos_CBTargetListCloseTarget(Ymos_CBTargetList* list, int32_t targetNumber,
                                  Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return e.fail(u"ymos_CBTargetListCloseTarget", __LINE__, nullptr, u"Inavlid object!");
  sc::rad::tl::closeTarget<Ymos_CBTargetList, Ymos_CBTarget>(list, targetNumber,
                                                             u"ymos_CBTargetListCloseTarget", e);
}

void ymos_CBTargetListSetMeter(Ymos_CBTargetList* list, Ymet_MeterInfo* meter,
                               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return e.fail(u"ymos_CBTargetListSetMeter", __LINE__, nullptr, u"Invalid object!");
  sc::rad::tl::setMeter<Ymos_CBTargetList, Ymos_CBTarget>(list, meter);
}

int32_t ymos_CBTargetListCalculateParams(Ymos_CBTargetList* list, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_CBTargetListCalculateParams";
  sc::yerr::Slot e(err);
  if (!list) return e.fail(kOrigin, __LINE__, nullptr, u"Inavlid object!"), -1;
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    // Works through the images one at a time, opening, calculating and closing each. The first
    // failure ends the run, and the targets before it keep their results.
    for (int32_t k = 0; k < ydlm_CountList(list->targets); ++k) {
      Yerr_ErrorReport* cause = nullptr;
      auto* t = entry<Ymos_CBTarget>(list->targets, k, &cause);
      if (!t)
        return e.fail(kOrigin, __LINE__, cause, u"Couldn't get target %d from the list!", k), -1;
      // Does nothing for a target that is already open, so an image the caller opened is used as
      // it is, and is closed below like the rest.
      if (ymos_CBTargetListReOpenTarget(list, k, &cause) != 0)
        return e.fail(kOrigin, __LINE__, cause, u"Failed to reopen target %d!", k), -1;
      if (ymos_CalculateImageParams(t, &cause) != 0)
        return e.fail(kOrigin, __LINE__, cause, u"Failed to calculate color balancing parameters!"),
               -1;
      ymos_CBTargetListCloseTarget(list, k, nullptr);
    }
    return 0;
  });
}

const Ytxt_Text* ymos_CBTargetListGetImageNeedSSLayer(const Ymos_CBTargetList* list) {
  return list ? list->imageNeedSSLayer : nullptr;
}

// The list takes over the name, which must come from the heap that ymsc_HeapFree serves. Null
// clears the entry.
void ymos_CBTargetListSetImageNeedSSLayer(Ymos_CBTargetList* list, Ytxt_Text* name) {
  if (!list) {
    ymsc_HeapFree(name);  // the list would have owned it
    return;
  }
  // Setting the very pointer already held must not free it, since it is stored again just below.
  if (list->imageNeedSSLayer != name) ymsc_HeapFree(list->imageNeedSSLayer);
  list->imageNeedSSLayer = name;
}

// ---- Parameter calculation ----

int32_t ymos_CalculateImageParams(Ymos_CBTarget* target, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target)
    return e.fail(u"ymos_CalculateImageParams", __LINE__, nullptr, u"Inavlid object!"), -1;
  return sc::yerr::guard(u"ymos_CalculateImageParams", e, -1,
                         [&] { return sc::rad::calculateImage(target, e); });
}

Ymos_CBInfo* ymos_CalculateLayerParams(Ymos_CBInfo* info, Yimg_Layer* layer,
                                       Yaoi_AreaOfInterest* exclusionArea,
                                       Yaoi_AreaOfInterest* activeArea,
                                       const Ytxt_Text* spectralExcludeFile, Ymet_MeterInfo* meter,
                                       Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_CalculateLayerParams";
  sc::yerr::Slot e(err);
  // Hands the info back unchanged, so a caller that assigns the result over its own pointer, as
  // calculateImage does, does not lose it.
  if (!layer) return e.fail(kOrigin, __LINE__, nullptr, u"Inavlid layer!"), info;
  // A missing info is replaced by a parabolic one that then belongs to the caller, which must
  // therefore keep the returned pointer even when an error is reported.
  if (!info) info = ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_PARABOLIC, 0.0, 0.0, nullptr);
  if (!info || !info->methodTable || !info->methodTable->autoCalc)
    return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), info;
  Yerr_ErrorReport* cause = nullptr;
  // The info's surface method does the work through its table. The result may be another pointer
  // than info, so out is what is returned, also after a failure.
  Ymos_CBInfo* out = info->methodTable->autoCalc(info, layer, exclusionArea, activeArea,
                                                 spectralExcludeFile, meter, &cause);
  if (cause) e.fail(kOrigin, __LINE__, cause, u"Failed to calculate parameters for layer!");
  return out;
}

}  // extern "C"
