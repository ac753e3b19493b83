/* ytxt_: wide text.  Ytxt_Text is UTF-16 (char16_t), null-terminated.
 *
 * The formatter used by every wide printf of the platform follows one
 * convention: %s and %S take a Ytxt_Text string, %hs a narrow UTF-8 string;
 * %d, %i and %ld take a 32-bit int, %lld a 64-bit one; %lf is %f; %c takes a
 * Ytxt_Text character (passed as int).  Floating conversions behave as C printf
 * in the C locale, whatever the process locale.  A null string prints
 * "(null)"; an unknown conversion is written as it stands. */
#ifndef YTXT_H
#define YTXT_H

#include <stdarg.h>
#include "yplat.h"
#ifdef __cplusplus
typedef char16_t Ytxt_Text;
#else
#include <uchar.h>
typedef char16_t Ytxt_Text;
#endif

YPLAT_BEGIN_C

/* Length in UTF-16 units; a null string has length 0. */
YPLAT_API int32_t ytxt_Text_strlen(const Ytxt_Text* s);
YPLAT_API Ytxt_Text* ytxt_Text_strcpy(Ytxt_Text* dst, const Ytxt_Text* src);
/* Copies at most n - 1 units and always terminates (n > 0). */
YPLAT_API Ytxt_Text* ytxt_Text_strncpy(Ytxt_Text* dst, const Ytxt_Text* src, int32_t n);
YPLAT_API Ytxt_Text* ytxt_Text_strcat(Ytxt_Text* dst, const Ytxt_Text* src);
/* Exact comparison by code unit: <0, 0, >0. */
YPLAT_API int32_t ytxt_Text_strcmp(const Ytxt_Text* a, const Ytxt_Text* b);
YPLAT_API int32_t ytxt_Text_strncmp(const Ytxt_Text* a, const Ytxt_Text* b, int32_t n);
/* Comparison ignoring case (ASCII and Latin-1 letters). */
YPLAT_API int32_t ytxt_Text_stricmp(const Ytxt_Text* a, const Ytxt_Text* b);
YPLAT_API Ytxt_Text ytxt_Text_tolower(Ytxt_Text c);
YPLAT_API Ytxt_Text ytxt_Text_toupper(Ytxt_Text c);
/* 1 for blank, tab, CR, LF, VT and FF. */
YPLAT_API int32_t ytxt_Text_isspace(int32_t c);
YPLAT_API Ytxt_Text* ytxt_Text_strchr(const Ytxt_Text* s, int32_t ch);
YPLAT_API Ytxt_Text* ytxt_Text_strrchr(const Ytxt_Text* s, int32_t ch);
YPLAT_API Ytxt_Text* ytxt_Text_strstr(const Ytxt_Text* s, const Ytxt_Text* sub);

/* C atoi semantics, saturated to the 32-bit range. */
YPLAT_API int32_t ytxt_Text_atoi(const Ytxt_Text* s);
/* strtol semantics (base 0, 8, 10 or 16), saturated to the 32-bit range. */
YPLAT_API int32_t ytxt_Text_strtol(const Ytxt_Text* s, Ytxt_Text** end, int32_t base);
/* A double read in the C locale; *end is left on the first unused unit. */
YPLAT_API double ytxt_Text_strtod(const Ytxt_Text* s, Ytxt_Text** end);

/* New heap strings (free with ymsc_HeapFree). */
YPLAT_API Ytxt_Text* ytxt_Text_AsciiToDText(const char* narrow);
YPLAT_API Ytxt_Text* ytxt_Text_Utf8ToDText(const char* utf8);
YPLAT_API char* ytxt_Text_DTextToUtf8(const Ytxt_Text* s);

/* Formats into buf (at most size units with the terminator) and returns the
 * length the whole result has, like snprintf; -1 on a bad argument. */
YPLAT_API int32_t ytxt_Text_sprintf(Ytxt_Text* buf, int32_t size, const Ytxt_Text* format, ...);
YPLAT_API int32_t ytxt_Text_vsprintf(Ytxt_Text* buf, int32_t size, const Ytxt_Text* format,
                                     va_list args);

YPLAT_END_C

#endif
