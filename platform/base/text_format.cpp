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

}  // namespace

namespace sc::ytxt {

std::u16string vformat(const Ytxt_Text* fmt, va_list ap) {
  std::u16string out;
  if (!fmt) return out;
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
    // flags
    std::string flags;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')
      flags += static_cast<char>(*p++);
    // width
    int width = -1;
    if (*p == u'*') {
      width = va_arg(ap, int);
      if (width < 0) {
        flags += '-';
        width = -width;
      }
      ++p;
    } else if (*p >= u'0' && *p <= u'9') {
      width = 0;
      while (*p >= u'0' && *p <= u'9') width = width * 10 + (*p++ - u'0');
    }
    // precision
    int precision = -1;
    if (*p == u'.') {
      ++p;
      precision = 0;
      if (*p == u'*') {
        precision = va_arg(ap, int);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') precision = precision * 10 + (*p++ - u'0');
      }
    }
    // length
    std::string length;
    while (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't')
      length += static_cast<char>(*p++);
    Ytxt_Text conv = *p;
    if (!conv) {  // a format ending inside a conversion is written as it stands
      out.append(start, p);
      break;
    }
    ++p;
    std::string pattern = "%" + flags;
    if (width >= 0) pattern += std::to_string(width);
    if (precision >= 0) pattern += "." + std::to_string(precision);
    bool left = flags.find('-') != std::string::npos;

    switch (conv) {
      case u'd':
      case u'i': {
        if (length == "ll" || length == "j") {
          appendAscii(out, cFormat(pattern + "lld", va_arg(ap, long long)));
        } else if (length == "z" || length == "t") {
          appendAscii(out, cFormat(pattern + "zd", va_arg(ap, ptrdiff_t)));
        } else {
          int v = va_arg(ap, int);  // the platform's long has 32 bits
          if (length == "h") v = static_cast<short>(v);
          if (length == "hh") v = static_cast<signed char>(v);
          appendAscii(out, cFormat(pattern + "d", v));
        }
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        char c = static_cast<char>(conv);
        if (length == "ll" || length == "j") {
          appendAscii(out, cFormat(pattern + "ll" + c, va_arg(ap, unsigned long long)));
        } else if (length == "z" || length == "t") {
          appendAscii(out, cFormat(pattern + "z" + c, va_arg(ap, size_t)));
        } else {
          unsigned v = va_arg(ap, unsigned);
          if (length == "h") v = static_cast<unsigned short>(v);
          if (length == "hh") v = static_cast<unsigned char>(v);
          appendAscii(out, cFormat(pattern + c, v));
        }
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        char c = static_cast<char>(conv);
        if (length == "L")
          appendAscii(out, cFormat(pattern + "L" + c, va_arg(ap, long double)));
        else
          appendAscii(out, cFormat(pattern + c, va_arg(ap, double)));
        break;
      }
      case u'c':
      case u'C': {
        int v = va_arg(ap, int);
        char16_t ch = length == "h" ? static_cast<char16_t>(static_cast<unsigned char>(v))
                                    : static_cast<char16_t>(v);
        appendPadded(out, std::u16string_view(&ch, 1), left, width);
        break;
      }
      case u's':
      case u'S': {
        std::u16string s;
        if (length == "h") {
          const char* n = va_arg(ap, const char*);
          s = n ? fromUtf8(n) : std::u16string(u"(null)");
        } else {
          const Ytxt_Text* w = va_arg(ap, const Ytxt_Text*);
          s = w ? std::u16string(w) : std::u16string(u"(null)");
        }
        if (precision >= 0 && static_cast<size_t>(precision) < s.size()) s.resize(precision);
        appendPadded(out, s, left, width);
        break;
      }
      case u'p': {
        appendAscii(out, cFormat(pattern + "p", va_arg(ap, void*)));
        break;
      }
      default:
        // Unknown conversions (and %n, which would write through an argument)
        // are written literally and consume nothing.
        out.append(start, p);
        break;
    }
  }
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
