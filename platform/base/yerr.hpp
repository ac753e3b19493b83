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

// The one spelling of the out-of-memory message (a Part of the library that
// fixes its own message for a particular shortage keeps that one).
inline constexpr const char16_t* kOutOfMemory = u"Out of memory";

// The guard of the C boundary.  Every C entry point that can allocate through
// the standard library runs its body through guard(), so that no exception
// leaves the C interface: std::bad_alloc becomes the out-of-memory report and
// any other exception a report naming the entry point; the entry point then
// returns `failed`.
//
//   Ymos_Thing* ymos_ThingMake(..., Yerr_ErrorReport** err) {
//     sc::yerr::Slot e(err);
//     return sc::yerr::guard(u"ymos_ThingMake", e, nullptr, [&]() -> Ymos_Thing* { ... });
//   }
template <typename R, typename F>
R guard(const char16_t* origin, Slot& e, R failed, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::bad_alloc&) {
    e.fail(origin, __LINE__, nullptr, kOutOfMemory);
  } catch (const std::exception& x) {
    e.fail(origin, __LINE__, nullptr, u"Internal error: %hs", x.what());
  } catch (...) {
    e.fail(origin, __LINE__, nullptr, u"Internal error");
  }
  return failed;
}

// The same for entry points without a report slot of their own (they report
// through the message log instead); the body's result or `failed`.
template <typename R, typename F>
R guardQuiet(const char16_t* origin, R failed, F&& body) noexcept {
  Slot e(nullptr);
  R r = guard(origin, e, failed, std::forward<F>(body));
  if (e.failed()) yerr_PrintErrorReport(e.get(), 0, 0);
  return r;
}

}  // namespace sc::yerr

#endif
