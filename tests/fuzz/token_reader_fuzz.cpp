// libFuzzer target of the argument-token reader (ymsx_ReadArg over a file):
// the input is written to a file and read token by token to its end, and
// every token is checked against a plain reading of the decoded text by the
// rules of the reader's header: white space skipped; a double quote runs to
// the next one (both dropped), a missing closing quote is a report; any other
// token runs to the next white-space character.
#include <cstdint>
#include <string>

#include "fuzz_util.hpp"
#include "ymsx.h"

namespace {

struct Expected {
  bool end = false;     // no more tokens, no report
  bool failed = false;  // a report
  std::u16string token;
};

// The next token of text from position at, by the rules above.
Expected next(const std::u16string& text, size_t& at) {
  Expected e;
  while (at < text.size() && ytxt_Text_isspace(text[at])) ++at;
  if (at == text.size()) {
    e.end = true;
    return e;
  }
  size_t stop;
  if (text[at] == u'"') {
    stop = text.find(u'"', at + 1);
    if (stop == std::u16string::npos) {
      e.failed = true;
      at = text.size();
      return e;
    }
    e.token = text.substr(at + 1, stop - at - 1);
    at = stop + 1;
  } else {
    stop = at;
    while (stop < text.size() && !ytxt_Text_isspace(text[stop])) ++stop;
    e.token = text.substr(at, stop - at);
    at = stop;
  }
  // The token is handed out as a terminated string: it ends at a NUL.
  if (size_t nul = e.token.find(u'\0'); nul != std::u16string::npos) e.token.resize(nul);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = scfuzz::writeInput("args.txt", data, size);
  const std::u16string text =
      sc::ytxt::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  scfuzz::HeapBalance balance;
  Yerr_ErrorReport* err = nullptr;
  Yfio_File* f = yfio_Open(scfuzz::wide(path).c_str(), u"r", &err);
  if (!f) __builtin_trap();
  size_t at = 0;
  // Every token takes at least one character, so the reading ends.
  for (size_t n = 0; n <= text.size() + 1; ++n) {
    const Expected want = next(text, at);
    Ytxt_Text* got = ymsx_ReadArg(f, nullptr, 0, nullptr, &err);
    if (!got) {
      if ((want.end && err) || (!want.end && !want.failed) || (want.failed && !err)) {
        std::fprintf(stderr, "token %zu: %s expected\n", n,
                     want.end      ? "the end"
                     : want.failed ? "a report"
                                   : "a token");
        __builtin_trap();
      }
      yerr_DeleteErrorReport(err);
      break;
    }
    if (err || want.end || want.failed || std::u16string_view(got) != want.token) {
      std::fprintf(stderr, "token %zu: \"%s\" read, \"%s\" expected\n", n,
                   sc::ytxt::toUtf8(got).c_str(), sc::ytxt::toUtf8(want.token).c_str());
      __builtin_trap();
    }
    ymsc_HeapFree(got);
  }
  if (yfio_Close(f, &err) != 0) __builtin_trap();
  return 0;
}
