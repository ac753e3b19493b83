/* ymsx_: the argument-token reader of batch files and parameter records. */
#ifndef YMSX_H
#define YMSX_H

#include "yfio.h"

YPLAT_BEGIN_C

/* The next argument as a new heap string (free with ymsc_HeapFree), or null.
 *
 * With a file: white space is skipped; a token that starts with a double
 * quote runs to the next double quote (both dropped, blanks and line breaks
 * kept, no escapes); any other token runs to the next white-space character,
 * which is left unread.  Without a file: argv[*argIndex], and *argIndex is
 * advanced.  The end of the input (or of the vector) gives null without a
 * report; a read failure gives null with one. */
YPLAT_API Ytxt_Text* ymsx_ReadArg(Yfio_File* file, int32_t* argIndex, int32_t argCount,
                                  Ytxt_Text* const* argv, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
