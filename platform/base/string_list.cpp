// String lists: an array of heap strings with a count, read directly by the
// library.
//
// Invariants: `strings` has exactly `count` slots (it may be null when count
// is 0); each slot is null or a heap string owned by the list.  Every setter
// stores its own copy, so callers keep their strings, and every operation that
// fails leaves the list as it was.  Strings compare exactly, case and all.
#include "yerr.hpp"
#include "ymsc.h"
#include "ystr.h"
#include "ytxt.hpp"

namespace {

// Resizes the slot array, the new slots null.  A null result for a size of 0
// is no failure: an empty list may have no array.  On failure the old array
// is untouched.
bool grow(Ystr_StringList* list, int32_t newCount) {
  void* p = ymsc_HeapReCalloc(list->strings, static_cast<size_t>(newCount) * sizeof(Ytxt_Text*));
  if (!p && newCount > 0) return false;
  list->strings = static_cast<Ytxt_Text**>(p);
  return true;
}

}  // namespace

extern "C" {

Ystr_StringList* ystr_StringListCreate(int32_t n) {
  if (n < 0) return nullptr;
  auto* list = static_cast<Ystr_StringList*>(ymsc_HeapCalloc(1, sizeof(Ystr_StringList)));
  if (!list) return nullptr;
  if (n > 0) {
    list->strings =
        static_cast<Ytxt_Text**>(ymsc_HeapCalloc(static_cast<size_t>(n), sizeof(Ytxt_Text*)));
    if (!list->strings) {
      ymsc_HeapFree(list);
      return nullptr;
    }
  }
  list->count = n;
  return list;
}

int32_t ystr_StringListAppend(Ystr_StringList* list, const Ytxt_Text* s) {
  if (!list) return -1;
  // The string is copied before the list grows, so a refusal at either step
  // leaves the list unchanged.
  Ytxt_Text* copy = nullptr;
  if (s && !(copy = sc::ytxt::heapCopy(s))) return -1;
  if (!grow(list, list->count + 1)) {
    ymsc_HeapFree(copy);
    return -1;
  }
  list->strings[list->count++] = copy;
  return 0;
}

Ystr_StringList* ystr_StringListAppendUniq(Ystr_StringList* list, const Ytxt_Text* name,
                                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  bool created = false;
  if (!list) {
    list = ystr_StringListCreate(0);
    created = true;
    if (!list) {
      e.fail(u"ystr_StringListAppendUniq", __LINE__, nullptr,
             u"Unable to allocate the string list");
      return nullptr;
    }
  }
  if (ystr_StringListFind(list, name) >= 0) return list;
  // A list made here is freed on failure; one passed in stays the caller's,
  // unchanged, so the caller still owns and frees it.
  if (ystr_StringListAppend(list, name) != 0) {
    if (created) ystr_StringListDelete(list);
    e.fail(u"ystr_StringListAppendUniq", __LINE__, nullptr, u"Unable to append to the string list");
    return nullptr;
  }
  return list;
}

int32_t ystr_StringListCount(const Ystr_StringList* list) { return list ? list->count : 0; }

const Ytxt_Text* ystr_StringListGet(const Ystr_StringList* list, int32_t index) {
  if (!list || index < 0 || index >= list->count) return nullptr;
  return list->strings[index];
}

int32_t ystr_StringListSet(Ystr_StringList* list, int32_t index, const Ytxt_Text* s) {
  if (!list || index < 0 || index >= list->count) return -1;
  Ytxt_Text* copy = nullptr;
  if (s && !(copy = sc::ytxt::heapCopy(s))) return -1;
  ymsc_HeapFree(list->strings[index]);
  list->strings[index] = copy;
  return 0;
}

int32_t ystr_StringListFind(const Ystr_StringList* list, const Ytxt_Text* s) {
  if (!list) return -1;
  for (int32_t i = 0; i < list->count; ++i) {
    const Ytxt_Text* t = list->strings[i];
    // A null slot matches only a null string.
    if (t == s || (t && s && ytxt_Text_strcmp(t, s) == 0)) return i;
  }
  return -1;
}

Ystr_StringList* ystr_StringListCopy(const Ystr_StringList* list) {
  if (!list) return nullptr;
  Ystr_StringList* copy = ystr_StringListCreate(list->count);
  if (!copy) return nullptr;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->strings[i] && !(copy->strings[i] = sc::ytxt::heapCopy(list->strings[i]))) {
      ystr_StringListDelete(copy);
      return nullptr;
    }
  }
  return copy;
}

void ystr_StringListDelete(Ystr_StringList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) ymsc_HeapFree(list->strings[i]);
  ymsc_HeapFree(list->strings);
  ymsc_HeapFree(list);
}

}  // extern "C"
