/* ysmg_: the message log (and, with the batch subsystem, processes).
 *
 * Messages go to one process-wide sink.  The default sink writes each message
 * as a UTF-8 line to standard error; a calling program may install its own. */
#ifndef YSMG_H
#define YSMG_H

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

YPLAT_END_C

#endif
