// Allocating string services: copies, formatting, case-insensitive equality,
// substrings, environment variables and path expansion, name parts.
//
// Strings are UTF-16 heap strings; every result is a new string the caller
// frees with ymsc_HeapFree, except ystr_SubString (a pointer into its input)
// and the two name parts (written into the caller's buffer).  The services
// without an error pointer report a refused allocation through the message log
// (guardQuiet) and return null.  Environment values cross into and out of the
// operating system as UTF-8.
#include <cstdlib>
#include <cstring>
#include <string>

#include "yerr.hpp"
#include "yfnp.h"
#include "ymsc.h"
#include "ystr.h"
#include "ytxt.hpp"

namespace {

// The characters of a variable name in a path: ASCII letters, digits and '_',
// not starting with a digit (the shell's rule, so that "$1x" or "$-" are
// kept as text).
bool isNameChar(char16_t c, bool first) {
  return c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         (!first && c >= u'0' && c <= u'9');
}

std::u16string envValue(std::u16string_view name) {
  std::string n = sc::ytxt::toUtf8(name);
  const char* v = std::getenv(n.c_str());
  return v ? sc::ytxt::fromUtf8(v) : std::u16string();
}

// The file name without its folder (after the last '/' or '\').
std::u16string_view baseName(std::u16string_view s) {
  size_t slash = s.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? s : s.substr(slash + 1);
}

// Copies s into a caller's buffer of `size` units, terminator included,
// cutting it short when it does not fit: the result is always terminated.
Ytxt_Text* intoBuffer(std::u16string_view s, Ytxt_Text* buffer, int32_t size) {
  if (!buffer || size <= 0) return nullptr;
  size_t n = s.size() < static_cast<size_t>(size) ? s.size() : static_cast<size_t>(size) - 1;
  std::memcpy(buffer, s.data(), n * sizeof(Ytxt_Text));
  buffer[n] = 0;
  return buffer;
}

}  // namespace

extern "C" {

Ytxt_Text* ystr_Duplicate(const Ytxt_Text* s) { return s ? sc::ytxt::heapCopy(s) : nullptr; }

Ytxt_Text* ystr_StringCopy(const Ytxt_Text* s) {
  return (s && *s) ? sc::ytxt::heapCopy(s) : nullptr;
}

// Both forms report under the name of the variadic one, the one callers use.
Ytxt_Text* ystr_VSprintf(const Ytxt_Text* format, va_list args, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!format) {
    e.fail(u"ystr_Sprintf", __LINE__, nullptr, u"No format given");
    return nullptr;
  }
  return sc::yerr::guard(u"ystr_Sprintf", e, nullptr, [&] {
    Ytxt_Text* s = sc::ytxt::heapCopy(sc::ytxt::vformat(format, args));
    if (!s) e.fail(u"ystr_Sprintf", __LINE__, nullptr, u"Unable to allocate the string");
    return s;
  });
}

Ytxt_Text* ystr_Sprintf(void*, const Ytxt_Text* format, Yerr_ErrorReport** err, ...) {
  va_list ap;
  va_start(ap, err);
  Ytxt_Text* s = ystr_VSprintf(format, ap, err);
  va_end(ap);
  return s;
}

int32_t ystr_Eqic(const Ytxt_Text* a, const Ytxt_Text* b) {
  if (!a || !b) return a == b;
  return sc::ytxt::equalsIgnoreCase(a, b) ? 1 : 0;
}

Ytxt_Text* ystr_StringCat(const Ytxt_Text* a, const Ytxt_Text* b) {
  return sc::yerr::guardQuiet(u"ystr_StringCat", nullptr, [&] {
    std::u16string s(sc::ytxt::view(a));
    s += sc::ytxt::view(b);
    return sc::ytxt::heapCopy(s);
  });
}

// The arguments are clamped rather than refused: a start past the end gives
// "", a length past the end stops at the end.
Ytxt_Text* ystr_GetSubString(const Ytxt_Text* s, int32_t start, int32_t length) {
  std::u16string_view v = sc::ytxt::view(s);
  if (start < 0) start = 0;
  if (length < 0) length = 0;
  if (static_cast<size_t>(start) > v.size()) start = static_cast<int32_t>(v.size());
  return sc::yerr::guardQuiet(u"ystr_GetSubString", nullptr, [&] {
    return sc::ytxt::heapCopy(v.substr(static_cast<size_t>(start), static_cast<size_t>(length)));
  });
}

Ytxt_Text* ystr_SubString(const Ytxt_Text* s, const Ytxt_Text* sub) {
  return ytxt_Text_strstr(s, sub);
}

Ytxt_Text* ystr_GetEnv(const Ytxt_Text* name) {
  if (!name || !*name) return nullptr;
  return sc::yerr::guardQuiet(u"ystr_GetEnv", nullptr, [&]() -> Ytxt_Text* {
    std::string n = sc::ytxt::toUtf8(name);
    const char* v = std::getenv(n.c_str());
    return v ? sc::ytxt::heapCopy(sc::ytxt::fromUtf8(v)) : nullptr;
  });
}

Ytxt_Text* ystr_PathExpand(const Ytxt_Text* path) {
  if (!path) return nullptr;
  // One pass over the path: "${NAME}" and "$NAME" (the longest run of name
  // characters) are replaced by the variable's value, "" when it is unset.
  // Anything that is not a well-formed reference ("$", "${", "${}", "${1}",
  // "${a b}") is copied as it stands, so a path that merely holds a '$' comes
  // out unchanged.
  return sc::yerr::guardQuiet(u"ystr_PathExpand", nullptr, [&] {
    std::u16string_view p(path);
    std::u16string out;
    for (size_t i = 0; i < p.size();) {
      if (p[i] != u'$') {
        out += p[i++];
        continue;
      }
      if (i + 1 < p.size() && p[i + 1] == u'{') {
        size_t close = p.find(u'}', i + 2);
        std::u16string_view name = close == std::u16string_view::npos
                                       ? std::u16string_view()
                                       : p.substr(i + 2, close - i - 2);
        bool valid = !name.empty() && isNameChar(name[0], true);
        for (char16_t c : name) valid = valid && isNameChar(c, false);
        if (!valid) {  // not a variable reference: keep the text
          out += p[i++];
          continue;
        }
        out += envValue(name);
        i = close + 1;
        continue;
      }
      size_t j = i + 1;
      if (j < p.size() && isNameChar(p[j], true)) {
        while (j < p.size() && isNameChar(p[j], false)) ++j;
        out += envValue(p.substr(i + 1, j - i - 1));
        i = j;
      } else {
        out += p[i++];  // a lone "$" stays
      }
    }
    return sc::ytxt::heapCopy(out);
  });
}

Ytxt_Text* ystr_GetExtPart(const Ytxt_Text* name) {
  return yfnp_FileNameGet(name ? name : u"", YFNP_EXTENSION, 0);
}

// A layer of a file is named "file(layer)"; a node of a hierarchical file is
// "file(:node)".  The layer part is the text inside the parentheses.
Ytxt_Text* ystr_GetLayerPart(const Ytxt_Text* fullName, Ytxt_Text* buffer, int32_t size) {
  std::u16string_view v = sc::ytxt::view(fullName);
  size_t open = v.find(u'(');
  if (open == std::u16string_view::npos) return nullptr;
  size_t close = v.find(u')', open + 1);
  if (close == std::u16string_view::npos) return nullptr;
  return intoBuffer(v.substr(open + 1, close - open - 1), buffer, size);
}

Ytxt_Text* ystr_GetNamePart(const Ytxt_Text* fullName, Ytxt_Text* buffer, int32_t size) {
  std::u16string_view v = sc::ytxt::view(fullName);
  // Drop a trailing "(:node)" or "(layer)" part, then the folder.  "(:" is
  // looked for first because a node path may itself hold parentheses, while a
  // layer name does not start with ':'.
  if (!v.empty() && v.back() == u')') {
    size_t open = v.rfind(u"(:");
    if (open == std::u16string_view::npos) open = v.rfind(u'(');
    if (open != std::u16string_view::npos) v = v.substr(0, open);
  }
  return intoBuffer(baseName(v), buffer, size);
}

char* ystr_ToUtf8(const Ytxt_Text* s) { return ytxt_Text_DTextToUtf8(s); }
Ytxt_Text* ystr_FromUtf8(const char* s) { return ytxt_Text_Utf8ToDText(s); }

}  // extern "C"
