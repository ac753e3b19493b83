// C++ helpers over the wide text of the platform.
#ifndef YTXT_HPP
#define YTXT_HPP

#include <locale.h>
#include <cstdarg>
#include <string>
#include <string_view>

#include "ytxt.h"

namespace sc::ytxt {

// A view of a wide string; null gives the empty view.
inline std::u16string_view view(const Ytxt_Text* s) {
  return s ? std::u16string_view(s) : std::u16string_view();
}

// The platform formatter (see ytxt.h for its conversions).
std::u16string vformat(const Ytxt_Text* format, va_list args);
std::u16string format(const Ytxt_Text* format, ...);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view s);
inline std::string toUtf8(const Ytxt_Text* s) { return toUtf8(view(s)); }
// UTF-8 to UTF-16; a byte that does not start a valid sequence decodes as the
// Latin-1 character of that byte.
std::u16string fromUtf8(std::string_view s);

// A new heap string (ymsc_) holding s, or null when the heap fails.
Ytxt_Text* heapCopy(std::u16string_view s);
char* heapCopyNarrow(std::string_view s);

// The C locale, for numbers written and read whatever the process's locale.
locale_t cLocale();

// Case folding of ASCII and Latin-1 letters.
char16_t lower(char16_t c);
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);

}  // namespace sc::ytxt

#endif
