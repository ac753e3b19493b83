// Small helpers around GDAL shared by the raster and projection sources.
#ifndef SC_GDAL_UTIL_HPP
#define SC_GDAL_UTIL_HPP

#include <string>

#include <cpl_error.h>

#include "yerr.h"

namespace sc::gdalu {

// Registers the GDAL drivers once and marks the toolkit init data.
void ensureRegistered();

// While alive, GDAL's errors and warnings are kept instead of printed; the
// last error message is available for reports.
class ErrorScope {
 public:
  ErrorScope();
  ~ErrorScope();
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;
  // The last error message seen in the scope ("" when there was none).
  const std::string& message() const { return message_; }
  bool failed() const { return failed_; }
  void clear() {
    message_.clear();
    failed_ = false;
  }

 private:
  static void CPL_STDCALL handler(CPLErr cls, CPLErrorNum num, const char* msg);
  std::string message_;
  bool failed_ = false;
  ErrorScope* previous_;
};

// While alive, GDAL does its work on this thread alone, whatever
// GDAL_NUM_THREADS the environment or the host program sets: the library
// starts no thread.  The setting is this thread's own (GDAL looks at it
// before the process-wide one), and the previous one comes back after, so
// the host's settings are left as they were.  Drivers take it when a
// dataset is opened or created and when it reads, writes or builds
// overviews, so every such call holds one.
class SingleThreaded {
 public:
  SingleThreaded();
  ~SingleThreaded();
  SingleThreaded(const SingleThreaded&) = delete;
  SingleThreaded& operator=(const SingleThreaded&) = delete;

 private:
  std::string previous_;
  bool hadPrevious_ = false;
};

// A report of GDAL's last error, for use as a cause (null when none).
Yerr_ErrorReport* causeReport(const ErrorScope& scope, const char16_t* origin, int line);

}  // namespace sc::gdalu

#endif
