/* ystr_: allocating string services and string lists.  Every string returned
 * is a new heap block (free with ymsc_HeapFree) unless said otherwise. */
#ifndef YSTR_H
#define YSTR_H

#include "yerr.h"

YPLAT_BEGIN_C

/* A list of strings read directly by the library; a slot may be null. */
typedef struct Ystr_StringList {
  int32_t count;
  Ytxt_Text** strings;
} Ystr_StringList;

/* A copy; null gives null. */
YPLAT_API Ytxt_Text* ystr_Duplicate(const Ytxt_Text* s);
/* A copy, or null for a null or empty string. */
YPLAT_API Ytxt_Text* ystr_StringCopy(const Ytxt_Text* s);
/* A new formatted string (see ytxt.h for the conversions). */
YPLAT_API Ytxt_Text* ystr_Sprintf(void* reserved, const Ytxt_Text* format, Yerr_ErrorReport** err,
                                  ...);
YPLAT_API Ytxt_Text* ystr_VSprintf(const Ytxt_Text* format, va_list args, Yerr_ErrorReport** err);
/* 1 when equal ignoring case (ASCII and Latin-1); two nulls are equal. */
YPLAT_API int32_t ystr_Eqic(const Ytxt_Text* a, const Ytxt_Text* b);
/* A new concatenation; the inputs are kept (a null input counts as ""). */
YPLAT_API Ytxt_Text* ystr_StringCat(const Ytxt_Text* a, const Ytxt_Text* b);
/* A new substring of at most length units from start (clamped). */
YPLAT_API Ytxt_Text* ystr_GetSubString(const Ytxt_Text* s, int32_t start, int32_t length);
/* A pointer into s at the first occurrence of sub, or null. */
YPLAT_API Ytxt_Text* ystr_SubString(const Ytxt_Text* s, const Ytxt_Text* sub);

/* Environment and paths */
/* The variable's value, or null when it is unset. */
YPLAT_API Ytxt_Text* ystr_GetEnv(const Ytxt_Text* name);
/* $NAME and ${NAME} replaced by their values; an unset variable gives "",
 * a "$" not followed by a name stays. */
YPLAT_API Ytxt_Text* ystr_PathExpand(const Ytxt_Text* path);
/* The extension without the dot ("" when there is none). */
YPLAT_API Ytxt_Text* ystr_GetExtPart(const Ytxt_Text* name);
/* The text between the first "(" and the first ")" after it, into buffer
 * (size units with the terminator); returns buffer, or null when there is
 * no layer part. */
YPLAT_API Ytxt_Text* ystr_GetLayerPart(const Ytxt_Text* fullName, Ytxt_Text* buffer, int32_t size);
/* The file name without its folder and without a "(...)" layer part. */
YPLAT_API Ytxt_Text* ystr_GetNamePart(const Ytxt_Text* fullName, Ytxt_Text* buffer, int32_t size);

/* UTF-8 at the operating-system boundary (narrow heap strings). */
YPLAT_API char* ystr_ToUtf8(const Ytxt_Text* s);
YPLAT_API Ytxt_Text* ystr_FromUtf8(const char* s);

/* String lists */
/* A list of n null slots, or null. */
YPLAT_API Ystr_StringList* ystr_StringListCreate(int32_t n);
/* Appends a copy of s (null stays a null slot); 0, or -1 when out of memory. */
YPLAT_API int32_t ystr_StringListAppend(Ystr_StringList* list, const Ytxt_Text* s);
/* The list (created when null) with name appended unless already present
 * (exact comparison); null with a report on failure (the list passed in
 * stays the caller's). */
YPLAT_API Ystr_StringList* ystr_StringListAppendUniq(Ystr_StringList* list, const Ytxt_Text* name,
                                                     Yerr_ErrorReport** err);
YPLAT_API int32_t ystr_StringListCount(const Ystr_StringList* list);
/* The string at index, borrowed; null when out of range. */
YPLAT_API const Ytxt_Text* ystr_StringListGet(const Ystr_StringList* list, int32_t index);
/* Replaces the string at index by a copy of s; 0 or -1. */
YPLAT_API int32_t ystr_StringListSet(Ystr_StringList* list, int32_t index, const Ytxt_Text* s);
/* The index of the first string equal to s (exact), or -1. */
YPLAT_API int32_t ystr_StringListFind(const Ystr_StringList* list, const Ytxt_Text* s);
/* A deep copy; null gives null. */
YPLAT_API Ystr_StringList* ystr_StringListCopy(const Ystr_StringList* list);
/* Frees the list and its strings; null is accepted. */
YPLAT_API void ystr_StringListDelete(Ystr_StringList* list);

YPLAT_END_C

#endif
