// The replaced global allocation functions behind sctest::FailingNew.  The
// aligned forms are left to the run-time library, which pairs them itself.
#include "sc_fail_new.hpp"

#include <cstdlib>
#include <new>

namespace {

// Allocations to go before the one that fails (0: none fails); this thread only.
thread_local int t_countdown = 0;
thread_local bool t_fired = false;

bool failNow() {
  if (t_countdown <= 0 || --t_countdown > 0) return false;
  t_fired = true;
  return true;
}

void* allocate(std::size_t n) {
  if (failNow()) return nullptr;
  return std::malloc(n ? n : 1);
}

}  // namespace

namespace sctest {

FailingNew::FailingNew(int n) {
  t_countdown = n > 0 ? n : 0;
  t_fired = false;
}

FailingNew::~FailingNew() { t_countdown = 0; }

bool FailingNew::fired() const { return t_fired; }

}  // namespace sctest

void* operator new(std::size_t n) {
  void* p = allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}

void* operator new[](std::size_t n) {
  void* p = allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
