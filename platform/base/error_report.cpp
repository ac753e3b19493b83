// Error reports and their cause chains.
//
// A report is a heap record (origin, line, class, message) with the report
// of what caused it; the chain runs from the entry point the caller called
// down to the first thing that failed.  Creating a report takes its cause
// over in every case, also when the new report cannot be made (the cause is
// then freed), so a caller never has to decide who frees a cause.
#include <string>

#include "yerr.h"
#include "ymsc.h"
#include "ysmg.h"
#include "ytxt.hpp"

extern "C" {

Yerr_ErrorReport* yerr_VCreateErrorReport(const Ytxt_Text* origin, int32_t line, int32_t errorClass,
                                          Yerr_ErrorReport* cause, const Ytxt_Text* format,
                                          va_list args) {
  // The guard of the C boundary reports through this function, so it cannot
  // run through the guard itself: a message that cannot be formatted for want
  // of memory gives no report, as a failed heap allocation below does.
  std::u16string message;
  try {
    message = sc::ytxt::vformat(format, args);
  } catch (...) {
    yerr_DeleteErrorReport(cause);
    return nullptr;
  }
  auto* r = static_cast<Yerr_ErrorReport*>(ymsc_HeapCalloc(1, sizeof(Yerr_ErrorReport)));
  if (!r) {
    yerr_DeleteErrorReport(cause);
    return nullptr;
  }
  r->origin = sc::ytxt::heapCopy(sc::ytxt::view(origin));
  r->message = sc::ytxt::heapCopy(message);
  r->line = line;
  r->errorClass = errorClass;
  r->cause = cause;
  if (!r->origin || !r->message) {
    yerr_DeleteErrorReport(r);
    return nullptr;
  }
  return r;
}

Yerr_ErrorReport* yerr_CreateErrorReport(const Ytxt_Text* origin, int32_t line, int32_t errorClass,
                                         Yerr_ErrorReport* cause, const Ytxt_Text* format, ...) {
  va_list ap;
  va_start(ap, format);
  Yerr_ErrorReport* r = yerr_VCreateErrorReport(origin, line, errorClass, cause, format, ap);
  va_end(ap);
  return r;
}

// Iterative, not recursive: chains are short, but a loop has no depth limit.
void yerr_DeleteErrorReport(Yerr_ErrorReport* report) {
  while (report) {
    Yerr_ErrorReport* cause = report->cause;
    ymsc_HeapFree(report->origin);
    ymsc_HeapFree(report->message);
    ymsc_HeapFree(report);
    report = cause;
  }
}

Yerr_ErrorReport* yerr_ErrorReportDuplicate(const Yerr_ErrorReport* report) {
  if (!report) return nullptr;
  // Built front to back through a pointer to the last cause slot; the part
  // copied so far is always a whole chain, so a failure frees it in one call.
  Yerr_ErrorReport* head = nullptr;
  Yerr_ErrorReport** tail = &head;
  for (const Yerr_ErrorReport* r = report; r; r = r->cause) {
    auto* c = static_cast<Yerr_ErrorReport*>(ymsc_HeapCalloc(1, sizeof(Yerr_ErrorReport)));
    if (!c) {
      yerr_DeleteErrorReport(head);
      return nullptr;
    }
    *tail = c;
    tail = &c->cause;
    c->line = r->line;
    c->errorClass = r->errorClass;
    c->origin = sc::ytxt::heapCopy(sc::ytxt::view(r->origin));
    c->message = sc::ytxt::heapCopy(sc::ytxt::view(r->message));
    if (!c->origin || !c->message) {
      yerr_DeleteErrorReport(head);
      return nullptr;
    }
  }
  return head;
}

void yerr_PrintErrorReport(const Yerr_ErrorReport* report, int32_t /*forUser*/,
                           int32_t /*reserved*/) {
  // One line per report, outermost first, each under its own class.
  for (const Yerr_ErrorReport* r = report; r; r = r->cause) {
    ysmg_LogMessage(r->errorClass, u"%s: %s", r->origin ? r->origin : u"",
                    r->message ? r->message : u"");
  }
}

const Yerr_ErrorReport* yerr_ErrorReportRootCause(const Yerr_ErrorReport* report) {
  while (report && report->cause) report = report->cause;
  return report;
}

}  // extern "C"
