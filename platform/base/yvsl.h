/* yvsl_: the services of the toolkit's user interface that the library calls
 * while it works. */
#ifndef YVSL_H
#define YVSL_H

#include "yplat.h"

YPLAT_BEGIN_C

/* Lets the user interface handle the events waiting for it, so that a long
 * loop keeps its meter drawn.  The library has no event loop of its own, so
 * this does nothing. */
YPLAT_API void yvsl_EventFlush(void);

YPLAT_END_C

#endif
