/* yfnp_: file-name parsing. */
#ifndef YFNP_H
#define YFNP_H

#include "ystr.h"

YPLAT_BEGIN_C

enum {
  YFNP_FOLDER = 7,    /* the folder with a trailing "/" ("" when none) */
  YFNP_BASENAME = 8,  /* the name with its extension, without the folder */
  YFNP_ROOTNAME = 9,  /* the name without folder and extension */
  YFNP_EXTENSION = 16 /* the extension without the dot */
};

/* A new string of the part of name, or null for an unknown part code. */
YPLAT_API Ytxt_Text* yfnp_FileNameGet(const Ytxt_Text* name, int32_t part, int32_t reserved);
/* A new absolute, normalised form of name (relative names are taken from the
 * working folder). */
YPLAT_API Ytxt_Text* yfnp_FileNameInternalToExternal(const Ytxt_Text* name);
/* "file(:a:b)" as a list: the file part first, then "a" and "b".  The split is
 * at the last "(:" whose ")" ends the name; a name without one gives a list
 * of the name alone. */
YPLAT_API Ystr_StringList* yfnp_FileNodeListParse(const Ytxt_Text* name, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
