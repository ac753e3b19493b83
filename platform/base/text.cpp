// Wide-text primitives: length, copy, comparison, case, parsing, UTF-8.
//
// The conversions never fail, so that any name or file content can be
// carried through: UTF-16 to UTF-8 writes an unpaired surrogate as U+FFFD;
// UTF-8 to UTF-16 reads a byte that does not start a valid sequence
// (overlong, a surrogate, beyond U+10FFFF, cut short) as the Latin-1
// character of that byte, so that text in an older 8-bit encoding still
// reads.  Case folding covers ASCII and Latin-1, the letters of the names
// the platform compares.  Numbers parse in the C locale, whatever the
// process's locale.
#include <locale.h>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "yerr.hpp"
#include "ymsc.h"
#include "ytxt.h"
#include "ytxt.hpp"

namespace sc::ytxt {

char16_t lower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Latin-1 upper-case letters, except the multiplication sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

// The inverse, except the division sign; 0xDF (sharp s) and 0xFF (y with
// diaeresis) have no upper case in Latin-1 and stay as they are.
static char16_t upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A surrogate pair becomes one 4-byte sequence; a lone surrogate has no
// UTF-8 form and becomes U+FFFD.
std::string toUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string fromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  for (size_t i = 0; i < n;) {
    unsigned char b = p[i];
    uint32_t c = 0;
    size_t len = 0;
    // The length from the lead byte.  0xC0 and 0xC1 only ever start overlong
    // forms of ASCII, and leads above 0xF4 only values beyond U+10FFFF, so
    // they start no sequence at all.
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      c = b & 0x1F;
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      c = b & 0x0F;
      len = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = b & 0x07;
      len = 4;
    }
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Reject overlong forms, surrogates and values beyond U+10FFFF.
    if (ok && ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
               (c >= 0xD800 && c <= 0xDFFF)))
      ok = false;
    if (!ok) {
      out += static_cast<char16_t>(b);  // Latin-1 reading of a stray byte
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

// Made once and kept for the life of the process: the number parsers pass it
// to the _l functions, so no call ever touches the process's global locale
// (which other threads may be switching).
locale_t cLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

Ytxt_Text* heapCopy(std::u16string_view s) {
  auto* p = static_cast<Ytxt_Text*>(ymsc_HeapCalloc(s.size() + 1, sizeof(Ytxt_Text)));
  if (p && !s.empty()) std::memcpy(p, s.data(), s.size() * sizeof(Ytxt_Text));
  return p;
}

char* heapCopyNarrow(std::string_view s) {
  auto* p = static_cast<char*>(ymsc_HeapCalloc(s.size() + 1, 1));
  if (p && !s.empty()) std::memcpy(p, s.data(), s.size());
  return p;
}

}  // namespace sc::ytxt

namespace {

// Out-of-range numbers clamp to the int32 range, as strtol does to long.
int32_t saturate(long long v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

extern "C" {

int32_t ytxt_Text_strlen(const Ytxt_Text* s) {
  if (!s) return 0;
  int32_t n = 0;
  while (s[n]) ++n;
  return n;
}

Ytxt_Text* ytxt_Text_strcpy(Ytxt_Text* dst, const Ytxt_Text* src) {
  if (!dst) return dst;
  int32_t i = 0;
  if (src)
    for (; src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

Ytxt_Text* ytxt_Text_strncpy(Ytxt_Text* dst, const Ytxt_Text* src, int32_t n) {
  if (!dst || n <= 0) return dst;
  int32_t i = 0;
  if (src)
    for (; i < n - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

Ytxt_Text* ytxt_Text_strcat(Ytxt_Text* dst, const Ytxt_Text* src) {
  if (!dst) return dst;
  ytxt_Text_strcpy(dst + ytxt_Text_strlen(dst), src);
  return dst;
}

int32_t ytxt_Text_strcmp(const Ytxt_Text* a, const Ytxt_Text* b) {
  a = a ? a : u"";
  b = b ? b : u"";
  while (*a && *a == *b) ++a, ++b;
  return static_cast<int32_t>(*a) - static_cast<int32_t>(*b);
}

int32_t ytxt_Text_strncmp(const Ytxt_Text* a, const Ytxt_Text* b, int32_t n) {
  a = a ? a : u"";
  b = b ? b : u"";
  for (int32_t i = 0; i < n; ++i) {
    if (a[i] != b[i] || !a[i]) return static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
  }
  return 0;
}

int32_t ytxt_Text_stricmp(const Ytxt_Text* a, const Ytxt_Text* b) {
  a = a ? a : u"";
  b = b ? b : u"";
  while (*a && sc::ytxt::lower(*a) == sc::ytxt::lower(*b)) ++a, ++b;
  return static_cast<int32_t>(sc::ytxt::lower(*a)) - static_cast<int32_t>(sc::ytxt::lower(*b));
}

Ytxt_Text ytxt_Text_tolower(Ytxt_Text c) { return sc::ytxt::lower(c); }
Ytxt_Text ytxt_Text_toupper(Ytxt_Text c) { return sc::ytxt::upper(c); }

int32_t ytxt_Text_isspace(int32_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

Ytxt_Text* ytxt_Text_strchr(const Ytxt_Text* s, int32_t ch) {
  if (!s) return nullptr;
  for (;; ++s) {
    if (*s == static_cast<Ytxt_Text>(ch)) return const_cast<Ytxt_Text*>(s);
    if (!*s) return nullptr;
  }
}

Ytxt_Text* ytxt_Text_strrchr(const Ytxt_Text* s, int32_t ch) {
  if (!s) return nullptr;
  const Ytxt_Text* last = nullptr;
  for (;; ++s) {
    if (*s == static_cast<Ytxt_Text>(ch)) last = s;
    if (!*s) return const_cast<Ytxt_Text*>(last);
  }
}

Ytxt_Text* ytxt_Text_strstr(const Ytxt_Text* s, const Ytxt_Text* sub) {
  if (!s || !sub) return nullptr;
  size_t pos = std::u16string_view(s).find(std::u16string_view(sub));
  return pos == std::u16string_view::npos ? nullptr : const_cast<Ytxt_Text*>(s + pos);
}

int32_t ytxt_Text_atoi(const Ytxt_Text* s) { return ytxt_Text_strtol(s, nullptr, 10); }

int32_t ytxt_Text_strtol(const Ytxt_Text* s, Ytxt_Text** end, int32_t base) {
  if (end) *end = const_cast<Ytxt_Text*>(s);
  if (!s) return 0;
  return sc::yerr::guardQuiet(u"ytxt_Text_strtol", 0, [&] {
    // Only ASCII can be part of a number: convert the leading ASCII run.
    std::string narrow;
    for (const Ytxt_Text* p = s; *p && *p < 0x80; ++p) narrow += static_cast<char>(*p);
    char* e = nullptr;
    errno = 0;
    long long v = std::strtoll(narrow.c_str(), &e, base);
    if (end) *end = const_cast<Ytxt_Text*>(s + (e - narrow.c_str()));
    return saturate(v);
  });
}

double ytxt_Text_strtod(const Ytxt_Text* s, Ytxt_Text** end) {
  if (end) *end = const_cast<Ytxt_Text*>(s);
  if (!s) return 0.0;
  return sc::yerr::guardQuiet(u"ytxt_Text_strtod", 0.0, [&] {
    std::string narrow;
    for (const Ytxt_Text* p = s; *p && *p < 0x80; ++p) narrow += static_cast<char>(*p);
    char* e = nullptr;
    double v = strtod_l(narrow.c_str(), &e, sc::ytxt::cLocale());
    if (end) *end = const_cast<Ytxt_Text*>(s + (e - narrow.c_str()));
    return v;
  });
}

Ytxt_Text* ytxt_Text_AsciiToDText(const char* narrow) {
  if (!narrow) return nullptr;
  return sc::yerr::guardQuiet(u"ytxt_Text_AsciiToDText", nullptr, [&] {
    std::u16string w;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(narrow); *p; ++p)
      w += static_cast<char16_t>(*p);
    return sc::ytxt::heapCopy(w);
  });
}

Ytxt_Text* ytxt_Text_Utf8ToDText(const char* utf8) {
  if (!utf8) return nullptr;
  return sc::yerr::guardQuiet(u"ytxt_Text_Utf8ToDText", nullptr,
                              [&] { return sc::ytxt::heapCopy(sc::ytxt::fromUtf8(utf8)); });
}

char* ytxt_Text_DTextToUtf8(const Ytxt_Text* s) {
  if (!s) return nullptr;
  return sc::yerr::guardQuiet(u"ytxt_Text_DTextToUtf8", nullptr,
                              [&] { return sc::ytxt::heapCopyNarrow(sc::ytxt::toUtf8(s)); });
}

}  // extern "C"
