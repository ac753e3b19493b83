/* yvsl_: user-interface services of the toolkit: the verify and locate
 * functions handed to yfio_FileNameCorrect for names read from job files, and
 * the event flush of long loops. */
#ifndef YVSL_H
#define YVSL_H

#include "ytxt.h"

YPLAT_BEGIN_C

/* 1 when the name is an existing, readable regular file.  The name is taken
 * as it stands: names read from files are never variable-expanded. */
YPLAT_API int32_t yvsl_FilenameVerify(const Ytxt_Text* name);
/* A new name where the base name was found in the registered default
 * folders (the most recently registered first), or null. */
YPLAT_API Ytxt_Text* yvsl_FilenameLocate(const Ytxt_Text* name);

/* Lets the user interface handle the events waiting for it, so that a long
 * loop keeps its meter drawn.  The library has no event loop of its own, so
 * this does nothing. */
YPLAT_API void yvsl_EventFlush(void);

YPLAT_END_C

#endif
