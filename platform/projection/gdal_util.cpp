// GDAL registration and error capture.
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
  ErrorScope* s = t_current;
  if (!s || cls < CE_Failure) return;
  s->failed_ = true;
  // GDAL calls this: no exception may unwind through it.  Without memory for
  // the message the failure is still recorded.
  sc::yerr::guardQuiet(u"sc::gdalu::ErrorScope", [&] { s->message_ = msg ? msg : ""; });
}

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
