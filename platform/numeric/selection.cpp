// Selections: a bit set of a fixed size, one bit per position in 64-bit words
// (position i is bit i % 64 of word i / 64).  A selection picks which of a list
// of intersects or images an operation takes; a null selection means "all",
// which is why the count of a null selection is 0 rather than an error.
#include <bit>
#include <cstdint>

#include "yerr.hpp"
#include "ymsc.h"
#include "ysel.h"

// Invariant: words holds size / 64 + 1 zero-initialised words, so the word of
// any position in [0, size) exists and the bits past size stay clear (only
// change() writes, and only inside the range), which lets the count add up
// whole words.
struct Ysel_Selection {
  int32_t size;
  uint64_t* words;
};

namespace {

bool inRange(const Ysel_Selection* s, int32_t index) { return s && index >= 0 && index < s->size; }

// Sets or clears one position; a position outside the selection is refused
// with a report rather than ignored, since it means the caller's list and its
// selection disagree.
int32_t change(Ysel_Selection* s, int32_t index, bool on, const char16_t* origin,
               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!inRange(s, index)) {
    e.fail(origin, __LINE__, nullptr, u"Position %d is outside the selection", index);
    return -1;
  }
  const uint64_t bit = uint64_t{1} << (index % 64);
  if (on)
    s->words[index / 64] |= bit;
  else
    s->words[index / 64] &= ~bit;
  return 0;
}

}  // namespace

extern "C" {

Ysel_Selection* ysel_SelectionCreate(int32_t size, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (size < 0) {
    e.fail(u"ysel_SelectionCreate", __LINE__, nullptr, u"Invalid selection size %d", size);
    return nullptr;
  }
  // One word more than size / 64 needs when size is a multiple of 64, so that a
  // selection of size 0 still owns a word and the count loop needs no special case.
  auto* s = static_cast<Ysel_Selection*>(ymsc_HeapCalloc(1, sizeof(Ysel_Selection)));
  if (s)
    s->words = static_cast<uint64_t*>(
        ymsc_HeapCalloc(static_cast<size_t>(size) / 64 + 1, sizeof(uint64_t)));
  if (!s || !s->words) {
    ymsc_HeapFree(s);
    e.fail(u"ysel_SelectionCreate", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  s->size = size;
  return s;
}

void ysel_SelectionFree(Ysel_Selection* selection) {
  if (!selection) return;
  ymsc_HeapFree(selection->words);
  ymsc_HeapFree(selection);
}

int32_t ysel_SelectionSet(Ysel_Selection* selection, int32_t index, Yerr_ErrorReport** err) {
  return change(selection, index, true, u"ysel_SelectionSet", err);
}

int32_t ysel_SelectionClear(Ysel_Selection* selection, int32_t index, Yerr_ErrorReport** err) {
  return change(selection, index, false, u"ysel_SelectionClear", err);
}

int32_t ysel_SelectionCount(const Ysel_Selection* selection) {
  if (!selection) return 0;
  int32_t n = 0;
  for (int32_t w = 0; w <= selection->size / 64; ++w) n += std::popcount(selection->words[w]);
  return n;
}

// Outside the range reads as "not selected" rather than as an error, so a
// reader may ask about any position of its own list.
int32_t ysel_SelectionIsSet(const Ysel_Selection* selection, int32_t index) {
  if (!inRange(selection, index)) return 0;
  return (selection->words[index / 64] >> (index % 64)) & 1;
}

}  // extern "C"
