// Dynamic lists of fixed-size entries, grown in steps.
//
// A list is one contiguous array of `capacity` entries of elementSize bytes,
// the first `count` in use.  Entries are copied in and out byte for byte; the
// list never looks inside them and never frees what they point to (most
// lists hold pointers, whose targets stay the caller's).  Invariant: the
// slots past count are zero bytes, since the array grows zeroed and a delete
// clears the slot it frees, so a reader of a stale slot sees null, not a
// dangling copy.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ydlm.h"
#include "yerr.hpp"
#include "ymsc.h"

namespace {

char* entryAt(const Ydlm_List* l, int32_t i) {
  return static_cast<char*>(l->data) + static_cast<size_t>(i) * static_cast<size_t>(l->elementSize);
}

// The value handed to predicates and comparators: the stored pointer for
// pointer-sized entries, else the entry's address.
const void* entryValue(const Ydlm_List* l, const char* addr) {
  if (l->elementSize == static_cast<int32_t>(sizeof(void*))) {
    const void* v;
    std::memcpy(&v, addr, sizeof v);
    return v;
  }
  return addr;
}

// Grows the array in whole steps of `growth` entries (8 unless the list was
// given its own step), the step its creator chose for the sizes it expects.
// On failure the list is unchanged.
bool reserve(Ydlm_List* l, int32_t needed) {
  if (needed <= l->capacity) return true;
  int32_t step = l->growth > 0 ? l->growth : 8;
  int32_t cap = l->capacity;
  while (cap < needed) cap += step;
  void* p =
      ymsc_HeapReCalloc(l->data, static_cast<size_t>(cap) * static_cast<size_t>(l->elementSize));
  if (!p) return false;
  l->data = p;
  l->capacity = cap;
  return true;
}

}  // namespace

extern "C" {

Ydlm_List* ydlm_InitList(int32_t elementSize, int32_t growth) {
  if (elementSize <= 0) return nullptr;
  auto* l = static_cast<Ydlm_List*>(ymsc_HeapCalloc(1, sizeof(Ydlm_List)));
  if (!l) return nullptr;
  l->elementSize = elementSize;
  l->growth = growth > 0 ? growth : 8;
  return l;
}

int32_t ydlm_Insert(Ydlm_List* l, int32_t index, const void* entry, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!l || !entry || index < 0 || index > l->count) {
    e.fail(u"ydlm_Insert", __LINE__, nullptr, u"Invalid list insertion at %d", index);
    return -1;
  }
  if (!reserve(l, l->count + 1)) {
    e.fail(u"ydlm_Insert", __LINE__, nullptr, u"Unable to grow the list");
    return -1;
  }
  // Room first, then the tail moves up one entry: a refused growth leaves the
  // list as it was.
  size_t es = static_cast<size_t>(l->elementSize);
  std::memmove(entryAt(l, index + 1), entryAt(l, index),
               static_cast<size_t>(l->count - index) * es);
  std::memcpy(entryAt(l, index), entry, es);
  ++l->count;
  return 0;
}

int32_t ydlm_Add(Ydlm_List* l, const void* entry, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!l) {
    e.fail(u"ydlm_Add", __LINE__, nullptr, u"No list given");
    return -1;
  }
  Yerr_ErrorReport* cause = nullptr;
  if (ydlm_Insert(l, l->count, entry, &cause) != 0) {
    e.fail(u"ydlm_Add", __LINE__, cause, u"Unable to add to the list");
    return -1;
  }
  return 0;
}

int32_t ydlm_Delete(Ydlm_List* l, int32_t index, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!l || index < 0 || index >= l->count) {
    e.fail(u"ydlm_Delete", __LINE__, nullptr, u"List index %d out of range", index);
    return -1;
  }
  size_t es = static_cast<size_t>(l->elementSize);
  std::memmove(entryAt(l, index), entryAt(l, index + 1),
               static_cast<size_t>(l->count - index - 1) * es);
  --l->count;
  std::memset(entryAt(l, l->count), 0, es);
  return 0;
}

void* ydlm_GetAddr(const Ydlm_List* l, int32_t index, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!l || index < 0 || index >= l->count) {
    e.fail(u"ydlm_GetAddr", __LINE__, nullptr, u"List index %d out of range", index);
    return nullptr;
  }
  return entryAt(l, index);
}

int32_t ydlm_Get(const Ydlm_List* l, int32_t index, void* destination, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  void* addr = ydlm_GetAddr(l, index, &cause);
  if (!addr || !destination) {
    e.fail(u"ydlm_Get", __LINE__, cause, u"Unable to get list entry %d", index);
    return -1;
  }
  std::memcpy(destination, addr, static_cast<size_t>(l->elementSize));
  return 0;
}

int32_t ydlm_CountList(const Ydlm_List* l) { return l ? l->count : 0; }

// A predicate matches by returning exactly 1; other values, including other
// "true" values, do not match.
int32_t ydlm_FindOnList(const Ydlm_List* l, const void* key, Ydlm_Predicate predicate) {
  if (!l || !predicate) return -1;
  for (int32_t i = 0; i < l->count; ++i)
    if (predicate(key, entryValue(l, entryAt(l, i))) == 1) return i;
  return -1;
}

int32_t ydlm_SortList(Ydlm_List* l, Ydlm_Comparator comparator) {
  return sc::yerr::guardQuiet(u"ydlm_SortList", -1, [&]() -> int32_t {
    if (!l || !comparator) return -1;
    if (l->count < 2) return 0;
    // A stable sort of the entry indices, then one gather into a scratch copy:
    // entries of any size move once, and entries the comparator finds equal
    // keep their order (a sort of points by radius keeps the points of one
    // radius in the order they were found).  The scratch vectors are the only
    // allocations, so a refusal (turned into -1 by the guard) leaves the list
    // untouched.
    size_t es = static_cast<size_t>(l->elementSize);
    std::vector<int32_t> order(static_cast<size_t>(l->count));
    for (int32_t i = 0; i < l->count; ++i) order[static_cast<size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      return comparator(entryValue(l, entryAt(l, a)), entryValue(l, entryAt(l, b))) < 0;
    });
    std::vector<char> sorted(es * static_cast<size_t>(l->count));
    for (size_t i = 0; i < order.size(); ++i)
      std::memcpy(&sorted[i * es], entryAt(l, order[i]), es);
    std::memcpy(l->data, sorted.data(), sorted.size());
    return 0;
  });
}

void ydlm_FreeList(Ydlm_List* l) {
  if (!l) return;
  ymsc_HeapFree(l->data);
  ymsc_HeapFree(l);
}

}  // extern "C"
