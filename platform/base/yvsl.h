/* yvsl_: user-interface services of the toolkit; here the verify and locate
 * functions handed to yfio_FileNameCorrect for names read from job files. */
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

YPLAT_END_C

#endif
