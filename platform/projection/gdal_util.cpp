// GDAL registration and error capture.
//
// GDAL reports errors through a handler rather than return values alone.  An
// ErrorScope installs ours for the calls it encloses and keeps the last
// failure's message, which becomes the cause of our own report; scopes nest
// per thread (t_current and previous_ form a stack), so a GDAL call inside
// another scope's calls reports to the innermost scope.
#include "gdal_util.hpp"

#include <mutex>

#include <cpl_conv.h>
#include <gdal.h>

#include "yerr.hpp"
#include "yint.h"
#include "ytxt.hpp"

namespace sc::gdalu {
namespace {
thread_local ErrorScope* t_current = nullptr;
}

// Drivers are registered once per process, on first need: registration is
// not cheap, and every entry point that opens or creates rasters calls this.
void ensureRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    yint_GetInit()->rasterDriversRegistered = 1;
  });
}

ErrorScope::ErrorScope() : previous_(t_current) {
  t_current = this;
  CPLPushErrorHandler(&ErrorScope::handler);
}

ErrorScope::~ErrorScope() {
  CPLPopErrorHandler();
  t_current = previous_;
}

void CPL_STDCALL ErrorScope::handler(CPLErr cls, CPLErrorNum, const char* msg) {
  // Warnings and debug messages are not failures and are dropped here.
  ErrorScope* s = t_current;
  if (!s || cls < CE_Failure) return;
  s->failed_ = true;
  // GDAL calls this: no exception may unwind through it.  Without memory for
  // the message the failure is still recorded.
  sc::yerr::guardQuiet(u"sc::gdalu::ErrorScope", [&] { s->message_ = msg ? msg : ""; });
}

// GDAL_NUM_THREADS set to 1 for this thread only and for the scope's life, so
// the call runs on the calling thread; the previous setting is restored after,
// so it never leaks to later calls on the thread.
SingleThreaded::SingleThreaded() {
  if (const char* v = CPLGetThreadLocalConfigOption("GDAL_NUM_THREADS", nullptr)) {
    previous_ = v;
    hadPrevious_ = true;
  }
  CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", "1");
}

SingleThreaded::~SingleThreaded() {
  CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", hadPrevious_ ? previous_.c_str() : nullptr);
}

Yerr_ErrorReport* causeReport(const ErrorScope& scope, const char16_t* origin, int line) {
  if (scope.message().empty()) return nullptr;
  return yerr_CreateErrorReport(origin, line, YERR_CLASS_ERROR, nullptr, u"%hs",
                                scope.message().c_str(), nullptr);
}

}  // namespace sc::gdalu
