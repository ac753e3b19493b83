/* The numbered file-name list: two header lines ("n word", "value word")
 * followed by n entries "index name", each name one word (no white space)
 * of at most 255 characters.  The list is UTF-8 text of at most
 * YFIO_MAX_TEXT_BYTES (64 MiB); n, the value and the indexes are 32-bit
 * numbers. */
#ifndef YMOS_FILELIST_H
#define YMOS_FILELIST_H

#include "ystr.h"

YPLAT_BEGIN_C

/* A new list of the n names, with the number of the second header line in
 * *value; null with a report when the file cannot be read, is incomplete,
 * holds a number out of range or a name that is empty or too long. */
YPLAT_API Ystr_StringList* ymos_readFLS(const Ytxt_Text* fileName, int32_t* value,
                                        Yerr_ErrorReport** err);

YPLAT_END_C

#endif
