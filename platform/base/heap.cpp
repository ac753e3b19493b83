// The platform heap: malloc with a size header, a live-block count and a
// one-shot failure injection for tests.
//
// Every block carries a header in front of it with its size (so blocks can be
// duplicated and grown without the caller knowing their size) and a magic
// number (so a pointer that did not come from this heap is recognised rather
// than handed to free()).  The live count lets tests check that an operation
// frees everything it allocates; the failure injection lets them make exactly
// the n-th allocation fail and check that every refusal is handled.  Each
// thread counts the allocations refused to it (ymsc.hpp), so that an
// operation can tell a shortage from an empty answer of its callees.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ymsc.h"
#include "ymsc.hpp"

namespace {

// The header keeps the user block 16-byte aligned, the alignment malloc
// itself guarantees, so any type can be stored in a block.
struct alignas(16) Header {
  size_t size;
  size_t magic;
};
constexpr size_t kMagic = 0x5EA3C0AF7B10C5ull;

std::atomic<int64_t> g_live{0};
std::atomic<int32_t> g_failCountdown{0};
thread_local int64_t t_refused = 0;

// Every refusal of a block (not of a foreign one, which is a misuse) goes
// through here.
void* refuse() {
  ++t_refused;
  return nullptr;
}

// True exactly once, for the allocation that brings the countdown from 1 to
// 0; the compare-exchange loop makes the count exact when threads allocate at
// the same time.
bool injectFailure() {
  int32_t n = g_failCountdown.load(std::memory_order_relaxed);
  while (n > 0) {
    if (g_failCountdown.compare_exchange_weak(n, n - 1)) return n == 1;
  }
  return false;
}

Header* headerOf(const void* p) {
  return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
}

void* allocate(size_t size, bool zero) {
  if (injectFailure()) return refuse();
  // A size so large that the header would wrap it around is refused, not
  // allocated short.
  if (size > std::numeric_limits<size_t>::max() - sizeof(Header)) return refuse();
  void* raw = zero ? std::calloc(1, sizeof(Header) + size) : std::malloc(sizeof(Header) + size);
  if (!raw) return refuse();
  Header* h = static_cast<Header*>(raw);
  h->size = size;
  h->magic = kMagic;
  g_live.fetch_add(1, std::memory_order_relaxed);
  return h + 1;
}

}  // namespace

extern "C" {

// count * size that would overflow is refused, the classic calloc check.
void* ymsc_HeapCalloc(size_t count, size_t size) {
  if (size != 0 && count > std::numeric_limits<size_t>::max() / size) return refuse();
  return allocate(count * size, true);
}

void* ymsc_New(size_t size) { return allocate(size, false); }

// realloc that zeroes the grown tail, so "Re-Calloc": a grown array's new
// slots read as zeros (null pointers, zero counts).  On failure the old block
// is untouched and still owned by the caller.  A block of another heap is
// refused with null here (the caller still holds it), while HeapFree aborts on
// one: a free cannot report.
void* ymsc_HeapReCalloc(void* block, size_t newSize) {
  if (!block) return allocate(newSize, true);
  Header* h = headerOf(block);
  if (h->magic != kMagic) return nullptr;
  if (injectFailure()) return refuse();
  if (newSize > std::numeric_limits<size_t>::max() - sizeof(Header)) return refuse();
  size_t old = h->size;
  void* raw = std::realloc(h, sizeof(Header) + newSize);
  if (!raw) return refuse();
  h = static_cast<Header*>(raw);
  h->size = newSize;
  if (newSize > old) std::memset(reinterpret_cast<char*>(h + 1) + old, 0, newSize - old);
  return h + 1;
}

void ymsc_HeapFree(void* block) {
  if (!block) return;
  Header* h = headerOf(block);
  if (h->magic != kMagic) std::abort();  // not a block of this heap: never free it silently
  // Cleared so that a second free of the same block is caught as foreign
  // (while the memory has not been reused).
  h->magic = 0;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(h);
}

void ymsc_HeapFreeAndClear(void** slot) {
  if (!slot) return;
  ymsc_HeapFree(*slot);
  *slot = nullptr;
}

void* ymsc_HeapDuplicate(const void* p, size_t n) {
  if (!p && n) return nullptr;
  void* q = allocate(n, false);
  if (q && n) std::memcpy(q, p, n);
  return q;
}

size_t ymsc_HeapBlockSize(const void* block) { return block ? headerOf(block)->size : 0; }

int64_t ymsc_HeapLiveBlocks(void) { return g_live.load(); }

void ymsc_TestFailAfter(int32_t n) { g_failCountdown.store(n > 0 ? n : 0); }

}  // extern "C"

int64_t sc::msc::refusedOnThisThread() { return t_refused; }
