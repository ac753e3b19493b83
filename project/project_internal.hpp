// Helpers shared by the project sources: heap records, pointer lists and the
// one rule of the record copies (a platform copy that fails is reported and
// the copy goes on with what it got).
#ifndef PROJECT_PROJECT_INTERNAL_HPP
#define PROJECT_PROJECT_INTERNAL_HPP

#include <cstddef>

#include "sc_mosaic_owners.hpp"
#include "ydlm.h"
#include "yerr.hpp"
#include "ymsc.h"
#include "ymso_project.h"
#include "ystr.h"

namespace sc::mso {

// A zero-filled heap record (or array of n), or null.
template <typename T>
T* heapNew(size_t n = 1) {
  return static_cast<T*>(ymsc_HeapCalloc(n, sizeof(T)));
}

// The pointer lists of the project: 8 entries of a pointer each, grown by 8.
inline Ydlm_List* newPointerList() { return ydlm_InitList(sizeof(void*), 8); }

// Entry i of a list of pointers to T (null when out of range).
template <typename T>
T* entry(const Ydlm_List* list, int32_t i) {
  void* slot = ydlm_GetAddr(list, i, nullptr);
  return slot ? *static_cast<T**>(slot) : nullptr;
}

// Appends p to a list of pointers; 0, or -1 with a report.
inline int32_t append(Ydlm_List* list, const void* p, Yerr_ErrorReport** err) {
  return ydlm_Add(list, &p, err);
}

// The number of entries of an array on the heap that holds pointers, at most
// wanted: a count kept beside an array (nbands beside cbInfos) is never
// trusted past the block the array was allocated as.
inline int32_t heapEntries(const void* array, int32_t wanted) {
  if (!array || wanted <= 0) return 0;
  const size_t held = ymsc_HeapBlockSize(array) / sizeof(void*);
  return held < static_cast<size_t>(wanted) ? static_cast<int32_t>(held) : wanted;
}

// Collects the reports of the platform copies that make up one record copy:
// the first is kept in the caller's slot, later ones are dropped, and the
// copy goes on with what it got.
//
//   Copies c(e, u"ymso_ImageCopy");
//   out->mapInfo = c.take(yprj_MapInfoCopy(in->mapInfo, 0, c.slot()));
class Copies {
 public:
  Copies(sc::yerr::Slot& e, const char16_t* origin) : e_(e), origin_(origin) {}
  ~Copies() { yerr_DeleteErrorReport(pending_); }
  Copies(const Copies&) = delete;
  Copies& operator=(const Copies&) = delete;

  // The slot one callee reports to.
  Yerr_ErrorReport** slot() { return &pending_; }
  // Takes the callee's result, keeping its report as said above.
  template <typename T>
  T take(T value) {
    if (pending_) {
      if (e_.failed())
        yerr_DeleteErrorReport(pending_);
      else
        e_.set(pending_);
      pending_ = nullptr;
    }
    return value;
  }
  // A copy of a string (null for null).
  Ytxt_Text* text(const Ytxt_Text* s) {
    if (!s) return nullptr;
    Ytxt_Text* t = ystr_Duplicate(s);
    if (!t) outOfMemory();
    return t;
  }
  // Notes a copy that the heap refused ("Out of memory" under the origin).
  void outOfMemory() {
    if (!e_.failed()) e_.fail(origin_, __LINE__, nullptr, sc::yerr::kOutOfMemory);
  }

 private:
  sc::yerr::Slot& e_;
  Yerr_ErrorReport* pending_ = nullptr;
  const char16_t* origin_;
};

}  // namespace sc::mso

#endif
