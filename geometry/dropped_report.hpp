// A slot for callee reports that are not passed on.  Every operation clears
// the report pointer it is given without freeing what it held, so each use of
// the slot first frees the report the previous call left.
#ifndef GEOMETRY_DROPPED_REPORT_HPP
#define GEOMETRY_DROPPED_REPORT_HPP

#include "yerr.h"

namespace geom {

class DroppedReport {
 public:
  DroppedReport() = default;
  ~DroppedReport() { yerr_DeleteErrorReport(r_); }
  DroppedReport(const DroppedReport&) = delete;
  DroppedReport& operator=(const DroppedReport&) = delete;
  Yerr_ErrorReport** operator&() {
    yerr_DeleteErrorReport(r_);
    r_ = nullptr;
    return &r_;
  }
  // Whether the last call reported.
  explicit operator bool() const { return r_ != nullptr; }

 private:
  Yerr_ErrorReport* r_ = nullptr;
};

}  // namespace geom

#endif
