/* ypmg_: preferences by category and key.
 *
 * The store lives in memory.  It is loaded once, on first use, from the file
 * named by $YOVAR_PREFERENCES, else $XDG_CONFIG_HOME/seamcraft/preferences,
 * else ~/.config/seamcraft/preferences: one "category/key = value" a line,
 * "#" starting a comment.  A missing or unreadable file means defaults; so
 * does a file that is not a regular file or is larger than a text input may
 * be (YFIO_MAX_TEXT_BYTES, 64 MiB), which is also told on the message log.
 * A number preference is a finite number: "nan", "inf" or one beyond the
 * range of a double ("1e999") gives the default and a report.  Categories
 * and keys compare ignoring case.  Put changes memory only. */
#ifndef YPMG_H
#define YPMG_H

#include "yerr.h"

YPLAT_BEGIN_C

YPLAT_API double ypmg_GetNumberPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                          double defaultValue, Yerr_ErrorReport** err);
YPLAT_API int32_t ypmg_GetBooleanPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                            int32_t defaultValue, Yerr_ErrorReport** err);
/* A new string (the stored word or a copy of the default). */
YPLAT_API Ytxt_Text* ypmg_GetEnumPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                            const Ytxt_Text* defaultWord, Yerr_ErrorReport** err);
YPLAT_API int32_t ypmg_PutNumberPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                           double value, Yerr_ErrorReport** err);
YPLAT_API int32_t ypmg_PutBooleanPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                            int32_t value, Yerr_ErrorReport** err);
YPLAT_API int32_t ypmg_PutEnumPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                         const Ytxt_Text* word, Yerr_ErrorReport** err);
/* Forgets every value and loads the store again from its file (tests). */
YPLAT_API void ypmg_Reload(void);

YPLAT_END_C

#endif
