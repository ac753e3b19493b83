/* ysmg_: the message log, and the processes of the batch subsystem.
 *
 * Messages go to one process-wide sink.  The default sink writes each message
 * as a UTF-8 line to standard error; a calling program may install its own. */
#ifndef YSMG_H
#define YSMG_H

#include <stdint.h>
#include "yerr.h"
#include "ytxt.h"

YPLAT_BEGIN_C

/* A sink gets the class (0 information, 1 warning, 2 error) and one message
 * without a line break. */
typedef void (*Ysmg_LogSink)(void* context, int32_t messageClass, const Ytxt_Text* message);

/* Installs a sink (null restores the default) and returns the previous one. */
YPLAT_API Ysmg_LogSink ysmg_SetLogSink(Ysmg_LogSink sink, void* context, void** previousContext);
/* Writes one message, formatted by the wide formatter. */
YPLAT_API void ysmg_LogMessage(int32_t messageClass, const Ytxt_Text* format, ...);
YPLAT_API void ysmg_VLogMessage(int32_t messageClass, const Ytxt_Text* format, va_list args);

/* Processes.  A started process is tracked until its end has been delivered
 * to a callback.  Ends are reaped by the platform's SIGCHLD handler, which
 * waits only for the processes started here (never for any child) and then
 * calls the handler the host had installed before; they are delivered only
 * by ysmg_ProcessPump, on the thread that calls it. */

/* Called once with the end status of the process: its exit code, or minus
 * the number of the signal that ended it (any value but 0 is a failure).
 * The result is not used. */
typedef int32_t (*Ysmg_ProcessEndFunc)(int32_t status, void* context);

/* Starts argv[0] with the arguments argv[0..argc-1], passed unchanged, and
 * the environment of this process; never through a shell and never searched
 * on PATH.  A name holding "/" is used as given; a bare name N stands for
 * $VISTRA_HOME/bin/N.  Modes 1 and 2 behave alike.  The process id, or -1
 * with a report: no or an empty argv[0], another mode, VISTRA_HOME unset for
 * a bare name, a program that does not exist or cannot be run, a failed
 * spawn. */
YPLAT_API int64_t ysmg_ProcessStart(int32_t mode, int32_t argc, const Ytxt_Text* const* argv,
                                    Yerr_ErrorReport** err);
/* The program ysmg_ProcessStart would run for name, as a new string: name
 * itself when it holds "/", else $VISTRA_HOME/bin/name; null with a report
 * when there is none, or it is not a regular file that may be run. */
YPLAT_API Ytxt_Text* ysmg_ProcessFind(const Ytxt_Text* name, Yerr_ErrorReport** err);
/* Registers the one end callback of a process started by ysmg_ProcessStart;
 * a process that has already ended is delivered at the next pump.  0, or -1
 * with a report (an unknown id, a process that has a callback already). */
YPLAT_API int32_t ysmg_ProcessAddTermCallback(int64_t id, Ysmg_ProcessEndFunc callback,
                                              void* context, Yerr_ErrorReport** err);
/* Delivers the ends that are due, waiting at most timeoutMs milliseconds (0:
 * no wait) for the first one; returns the number of callbacks called. */
YPLAT_API int32_t ysmg_ProcessPump(int32_t timeoutMs);
/* Failure injection for tests: the next call of ysmg_ProcessStart (call 1)
 * or of ysmg_ProcessAddTermCallback (call 2) fails with a report; 0 clears
 * both. */
YPLAT_API void ysmg_ProcessTestFail(int32_t call);

YPLAT_END_C

#endif
