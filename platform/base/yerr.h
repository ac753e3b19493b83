/* yerr_: error reports with cause chains.
 *
 * The convention of every operation that takes a Yerr_ErrorReport** as its
 * last argument: it sets *err to null on entry, accepts a null err (it then
 * reports into a local report that is dropped) and, on failure, stores a new
 * report whose cause is the report of the callee that failed. */
#ifndef YERR_H
#define YERR_H

#include "ytxt.h"

YPLAT_BEGIN_C

enum { YERR_CLASS_INFO = 0, YERR_CLASS_WARNING = 1, YERR_CLASS_ERROR = 2 };

typedef struct Yerr_ErrorReport {
  Ytxt_Text* origin;              /* name of the operation that reported */
  int32_t line;                   /* source line */
  int32_t errorClass;             /* 0 information, 1 warning, 2 error */
  Ytxt_Text* message;             /* the formatted message */
  struct Yerr_ErrorReport* cause; /* the callee's report, owned, or null */
} Yerr_ErrorReport;

/* A new report.  It takes over cause (also when it fails, in which case the
 * cause is freed).  The message is made by the wide formatter from format and
 * the arguments; the variadic list is ended by a null pointer. */
YPLAT_API Yerr_ErrorReport* yerr_CreateErrorReport(const Ytxt_Text* origin, int32_t line,
                                                   int32_t errorClass, Yerr_ErrorReport* cause,
                                                   const Ytxt_Text* format, ...);
YPLAT_API Yerr_ErrorReport* yerr_VCreateErrorReport(const Ytxt_Text* origin, int32_t line,
                                                    int32_t errorClass, Yerr_ErrorReport* cause,
                                                    const Ytxt_Text* format, va_list args);
/* Writes the chain, outermost first, one "origin: message" line each, to the
 * message log.  forUser marks it as meant for the user; the report is kept. */
YPLAT_API void yerr_PrintErrorReport(const Yerr_ErrorReport* report, int32_t forUser,
                                     int32_t reserved);
/* A deep copy with its cause chain, or null. */
YPLAT_API Yerr_ErrorReport* yerr_ErrorReportDuplicate(const Yerr_ErrorReport* report);
/* Frees the report with its cause chain; null is accepted. */
YPLAT_API void yerr_DeleteErrorReport(Yerr_ErrorReport* report);
/* The innermost report of the chain (the platform call that failed). */
YPLAT_API const Yerr_ErrorReport* yerr_ErrorReportRootCause(const Yerr_ErrorReport* report);

YPLAT_END_C

#endif
