// The wide formatter shared by every printf-style operation of the platform.
// %s is a wide string, %hs a narrow one; numbers are formatted in the C locale.
#include <locale.h>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "yerr.hpp"
#include "ytxt.h"
#include "ytxt.hpp"

namespace {

// Runs snprintf with the C locale on this thread only.
template <typename T>
std::string cFormat(const std::string& pattern, T value) {
  // The thread's own locale comes back also when the result cannot be stored.
  struct LocaleBack {
    locale_t old;
    ~LocaleBack() { uselocale(old); }
  } back{uselocale(sc::ytxt::cLocale())};
  char small[128];
  int n = std::snprintf(small, sizeof small, pattern.c_str(), value);
  std::string out;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::snprintf(out.data(), out.size(), pattern.c_str(), value);
    out.resize(static_cast<size_t>(n));
  }
  return out;
}

void appendAscii(std::u16string& out, const std::string& s) {
  for (unsigned char c : s) out += static_cast<char16_t>(c);
}

// Pads a string conversion to its width.
void appendPadded(std::u16string& out, std::u16string_view s, bool left, int width) {
  int pad = width > static_cast<int>(s.size()) ? width - static_cast<int>(s.size()) : 0;
  if (!left) out.append(static_cast<size_t>(pad), u' ');
  out.append(s);
  if (left) out.append(static_cast<size_t>(pad), u' ');
}

// One conversion of a format: %[flags][width][.precision][length]conv.
struct Spec {
  std::string flags;
  int width = -1;      // none
  int precision = -1;  // none
  std::string length;
  Ytxt_Text conv = 0;  // 0: the format ends inside the conversion

  bool left() const { return flags.find('-') != std::string::npos; }
  // The conversion as snprintf reads it, without length and conversion.
  std::string pattern() const {
    std::string s(1, '%');
    s += flags;
    if (width >= 0) s += std::to_string(width);
    if (precision >= 0) {
      s += '.';
      s += std::to_string(precision);
    }
    return s;
  }
};

// Reads the conversion that follows a '%', leaving p on its conversion
// character.  A '*' width or precision is taken from the arguments, in that
// order; a negative '*' width left-aligns, as in C.
Spec parseSpec(const Ytxt_Text*& p, va_list& ap) {
  Spec s;
  while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')
    s.flags += static_cast<char>(*p++);
  if (*p == u'*') {
    s.width = va_arg(ap, int);
    if (s.width < 0) {
      s.flags += '-';
      s.width = -s.width;
    }
    ++p;
  } else if (*p >= u'0' && *p <= u'9') {
    s.width = 0;
    while (*p >= u'0' && *p <= u'9') s.width = s.width * 10 + (*p++ - u'0');
  }
  if (*p == u'.') {
    ++p;
    s.precision = 0;
    if (*p == u'*') {
      s.precision = va_arg(ap, int);
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') s.precision = s.precision * 10 + (*p++ - u'0');
    }
  }
  while (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't')
    s.length += static_cast<char>(*p++);
  s.conv = *p;
  return s;
}

// %d and %i.  Without a length the argument is an int: the platform's long
// has 32 bits, so %ld is an int too.
void formatSigned(std::u16string& out, const Spec& s, va_list& ap) {
  const std::string pattern = s.pattern();
  if (s.length == "ll" || s.length == "j") {
    appendAscii(out, cFormat(pattern + "lld", va_arg(ap, long long)));
  } else if (s.length == "z" || s.length == "t") {
    appendAscii(out, cFormat(pattern + "zd", va_arg(ap, ptrdiff_t)));
  } else {
    int v = va_arg(ap, int);
    if (s.length == "h") v = static_cast<short>(v);
    if (s.length == "hh") v = static_cast<signed char>(v);
    appendAscii(out, cFormat(pattern + "d", v));
  }
}

// %u, %x, %X and %o, with the same argument sizes as formatSigned.
void formatUnsigned(std::u16string& out, const Spec& s, va_list& ap) {
  const std::string pattern = s.pattern();
  const char c = static_cast<char>(s.conv);
  if (s.length == "ll" || s.length == "j") {
    appendAscii(out, cFormat(pattern + "ll" + c, va_arg(ap, unsigned long long)));
  } else if (s.length == "z" || s.length == "t") {
    appendAscii(out, cFormat(pattern + "z" + c, va_arg(ap, size_t)));
  } else {
    unsigned v = va_arg(ap, unsigned);
    if (s.length == "h") v = static_cast<unsigned short>(v);
    if (s.length == "hh") v = static_cast<unsigned char>(v);
    appendAscii(out, cFormat(pattern + c, v));
  }
}

// %f, %e, %g, %a and their capitals: a double, or a long double with L.
void formatFloating(std::u16string& out, const Spec& s, va_list& ap) {
  const std::string pattern = s.pattern();
  const char c = static_cast<char>(s.conv);
  if (s.length == "L")
    appendAscii(out, cFormat(pattern + "L" + c, va_arg(ap, long double)));
  else
    appendAscii(out, cFormat(pattern + c, va_arg(ap, double)));
}

// %c: a UTF-16 unit, or with h a narrow character taken as Latin-1.
void formatChar(std::u16string& out, const Spec& s, va_list& ap) {
  int v = va_arg(ap, int);
  char16_t ch = s.length == "h" ? static_cast<char16_t>(static_cast<unsigned char>(v))
                                : static_cast<char16_t>(v);
  appendPadded(out, std::u16string_view(&ch, 1), s.left(), s.width);
}

// %s: a wide string, or with h a narrow UTF-8 one; the precision counts
// UTF-16 units.
void formatString(std::u16string& out, const Spec& s, va_list& ap) {
  std::u16string text;
  if (s.length == "h") {
    const char* n = va_arg(ap, const char*);
    text = n ? sc::ytxt::fromUtf8(n) : std::u16string(u"(null)");
  } else {
    const Ytxt_Text* w = va_arg(ap, const Ytxt_Text*);
    text = w ? std::u16string(w) : std::u16string(u"(null)");
  }
  if (s.precision >= 0 && static_cast<size_t>(s.precision) < text.size())
    text.resize(static_cast<size_t>(s.precision));
  appendPadded(out, text, s.left(), s.width);
}

// Formats one conversion; false for one it does not know (and for %n, which
// would write through an argument), which consumes no argument.
bool formatOne(std::u16string& out, const Spec& s, va_list& ap) {
  switch (s.conv) {
    case u'd':
    case u'i':
      formatSigned(out, s, ap);
      return true;
    case u'u':
    case u'x':
    case u'X':
    case u'o':
      formatUnsigned(out, s, ap);
      return true;
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
      formatFloating(out, s, ap);
      return true;
    case u'c':
    case u'C':
      formatChar(out, s, ap);
      return true;
    case u's':
    case u'S':
      formatString(out, s, ap);
      return true;
    case u'p':
      appendAscii(out, cFormat(s.pattern() + "p", va_arg(ap, void*)));
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace sc::ytxt {

// The format is copied through; each conversion is parsed, then formatted by
// its class.  The arguments are read through a copy of ap, handed to the
// steps by reference (a va_list parameter cannot be passed on portably once
// read from).
std::u16string vformat(const Ytxt_Text* fmt, va_list ap) {
  std::u16string out;
  if (!fmt) return out;
  va_list args;
  va_copy(args, ap);
  const Ytxt_Text* p = fmt;
  while (*p) {
    if (*p != u'%') {
      out += *p++;
      continue;
    }
    const Ytxt_Text* start = p++;
    if (*p == u'%') {
      out += u'%';
      ++p;
      continue;
    }
    const Spec spec = parseSpec(p, args);
    if (!spec.conv) {  // a format ending inside a conversion is written as it stands
      out.append(start, p);
      break;
    }
    ++p;
    // Unknown conversions are written literally.
    if (!formatOne(out, spec, args)) out.append(start, p);
  }
  va_end(args);
  return out;
}

std::u16string format(const Ytxt_Text* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string s = vformat(fmt, ap);
  va_end(ap);
  return s;
}

}  // namespace sc::ytxt

extern "C" {

int32_t ytxt_Text_vsprintf(Ytxt_Text* buf, int32_t size, const Ytxt_Text* format, va_list args) {
  if (!format || size < 0 || (size > 0 && !buf)) return -1;
  return sc::yerr::guardQuiet(u"ytxt_Text_vsprintf", -1, [&] {
    std::u16string s = sc::ytxt::vformat(format, args);
    if (size > 0) {
      size_t n = s.size() < static_cast<size_t>(size) ? s.size() : static_cast<size_t>(size) - 1;
      std::memcpy(buf, s.data(), n * sizeof(Ytxt_Text));
      buf[n] = 0;
    }
    return static_cast<int32_t>(s.size());
  });
}

int32_t ytxt_Text_sprintf(Ytxt_Text* buf, int32_t size, const Ytxt_Text* format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t n = ytxt_Text_vsprintf(buf, size, format, ap);
  va_end(ap);
  return n;
}

}  // extern "C"
