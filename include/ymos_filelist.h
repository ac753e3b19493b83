/* The numbered file-name list: two header lines ("n word", "value word")
 * followed by n entries "index name", names of one ASCII word of at most 255
 * characters. */
#ifndef YMOS_FILELIST_H
#define YMOS_FILELIST_H

#include "ystr.h"

YPLAT_BEGIN_C

/* A new list of the n names, with the number of the second header line in
 * *value; null with a report when the file cannot be read, is incomplete or
 * holds a name that is empty or too long. */
YPLAT_API Ystr_StringList* ymos_readFLS(const Ytxt_Text* fileName, int32_t* value,
                                        Yerr_ErrorReport** err);

YPLAT_END_C

#endif
