// The error-pointer convention in one place, for the C++ implementation.
//
//   Ymos_Thing* ymos_ThingMake(..., Yerr_ErrorReport** err) {
//     sc::yerr::Slot e(err);                       // clears *err, or reports locally
//     Yerr_ErrorReport* cause = nullptr;
//     if (!callee(..., &cause))
//       return e.fail(u"ymos_ThingMake", __LINE__, cause, u"callee failed"), nullptr;
//     ...
//   }
#ifndef YERR_HPP
#define YERR_HPP

#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "yerr.h"

namespace sc::yerr {

class Slot {
 public:
  explicit Slot(Yerr_ErrorReport** err) : target_(err ? err : &local_) { *target_ = nullptr; }
  ~Slot() { yerr_DeleteErrorReport(local_); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  // Where a callee reports to (the caller's pointer or the local one).  A
  // callee clears the slot on entry without freeing it, so a report still held
  // here is dropped first.
  Yerr_ErrorReport** ptr() {
    clear();
    return target_;
  }
  operator Yerr_ErrorReport**() { return ptr(); }
  Yerr_ErrorReport* get() const { return *target_; }
  bool failed() const { return *target_ != nullptr; }

  // Hands the current report over to the caller of this function.
  Yerr_ErrorReport* take() {
    Yerr_ErrorReport* r = *target_;
    *target_ = nullptr;
    return r;
  }
  void clear() {
    yerr_DeleteErrorReport(*target_);
    *target_ = nullptr;
  }
  // Replaces the stored report by r (which may be null).
  void set(Yerr_ErrorReport* r) {
    if (*target_ != r) yerr_DeleteErrorReport(*target_);
    *target_ = r;
  }

  // Stores a new error (class 2) report that takes over cause.
  template <typename... A>
  void fail(const char16_t* origin, int line, Yerr_ErrorReport* cause, const char16_t* fmt,
            A... args) {
    report(origin, line, YERR_CLASS_ERROR, cause, fmt, args...);
  }
  template <typename... A>
  void warn(const char16_t* origin, int line, Yerr_ErrorReport* cause, const char16_t* fmt,
            A... args) {
    report(origin, line, YERR_CLASS_WARNING, cause, fmt, args...);
  }
  template <typename... A>
  void report(const char16_t* origin, int line, int cls, Yerr_ErrorReport* cause,
              const char16_t* fmt, A... args) {
    // The cause may be the report currently stored (a callee wrote into ptr()).
    if (cause != nullptr && cause == *target_) *target_ = nullptr;
    set(yerr_CreateErrorReport(origin, line, cls, cause, fmt, args..., nullptr));
  }

 private:
  Yerr_ErrorReport* local_ = nullptr;
  Yerr_ErrorReport** target_;
};

// A report owned by a scope (for callee reports that are dropped or wrapped).
class Owned {
 public:
  Owned() = default;
  ~Owned() { yerr_DeleteErrorReport(r_); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  // Hands the slot to a callee; a report held from an earlier call is dropped.
  Yerr_ErrorReport** operator&() {
    reset();
    return &r_;
  }
  Yerr_ErrorReport* get() const { return r_; }
  explicit operator bool() const { return r_ != nullptr; }
  Yerr_ErrorReport* release() {
    Yerr_ErrorReport* r = r_;
    r_ = nullptr;
    return r;
  }
  void reset() {
    yerr_DeleteErrorReport(r_);
    r_ = nullptr;
  }

 private:
  Yerr_ErrorReport* r_ = nullptr;
};

// The one spelling of the out-of-memory message.  An operation whose documented
// message for a particular shortage is another keeps that one.
inline constexpr const char16_t* kOutOfMemory = u"Out of memory";

// The guard of the C boundary.  Every C entry point that can allocate through
// the standard library runs its body through guard(), so that no exception
// leaves the C interface: std::bad_alloc becomes the out-of-memory report and
// any other exception a report naming the entry point; the entry point then
// returns `failed`.  The report replaces whatever the body had stored, and its
// line is the line of the guard() call (the default argument; GCC and Clang
// both know __builtin_LINE).  The result type is the body's.
//
//   Ymos_Thing* ymos_ThingMake(..., Yerr_ErrorReport** err) {
//     sc::yerr::Slot e(err);
//     return sc::yerr::guard(u"ymos_ThingMake", e, nullptr, [&]() -> Ymos_Thing* { ... });
//   }
//
// What the body owns when it throws must be held by owners (or be the
// caller's, left whole), since the guard only reports.  A body without a
// result takes the form without `failed`.
namespace detail {

// Stores the report of the exception being handled.  Report creation itself
// does not throw (a report that cannot be made for want of memory is none).
inline void reportCurrent(const char16_t* origin, int line, Slot& e) noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    e.fail(origin, line, nullptr, kOutOfMemory);
  } catch (const std::exception& x) {
    e.fail(origin, line, nullptr, u"Internal error: %hs", x.what());
  } catch (...) {
    e.fail(origin, line, nullptr, u"Internal error");
  }
}

}  // namespace detail

template <typename F, typename R = std::invoke_result_t<F&>>
R guard(const char16_t* origin, Slot& e, std::type_identity_t<R> failed, F&& body,
        int line = __builtin_LINE()) noexcept {
  try {
    return body();
  } catch (...) {
    detail::reportCurrent(origin, line, e);
  }
  return failed;
}

template <typename F>
void guard(const char16_t* origin, Slot& e, F&& body, int line = __builtin_LINE()) noexcept {
  try {
    body();
  } catch (...) {
    detail::reportCurrent(origin, line, e);
  }
}

// The same for entry points without a report slot of their own: the report
// goes to the message log (yerr_PrintErrorReport) and is dropped.
template <typename F, typename R = std::invoke_result_t<F&>>
R guardQuiet(const char16_t* origin, std::type_identity_t<R> failed, F&& body,
             int line = __builtin_LINE()) noexcept {
  Slot e(nullptr);
  R r = guard(origin, e, failed, body, line);
  if (e.failed()) yerr_PrintErrorReport(e.get(), 0, 0);
  return r;
}

template <typename F>
void guardQuiet(const char16_t* origin, F&& body, int line = __builtin_LINE()) noexcept {
  Slot e(nullptr);
  guard(origin, e, body, line);
  if (e.failed()) yerr_PrintErrorReport(e.get(), 0, 0);
}

}  // namespace sc::yerr

#endif
