// Numbers as command-line text, in the C locale whatever the process's
// locale: the shortest text that reads back to the same double, and the
// reader's "read in full" test.
#include <charconv>
#include <string>

#include "batch_internal.hpp"
#include "ytxt.h"

namespace sc::batch {

namespace {

std::u16string widen(const char* first, const char* last) {
  return std::u16string(first, last);  // ASCII digits, signs, "e", "inf", "nan"
}

}  // namespace

// std::to_chars without a format gives the shortest round-trip form: "75",
// "5.5", "16777215", "0.000123456789", "1e+21".
std::u16string formatNumber(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return widen(buf, r.ptr);
}

std::u16string formatInteger(int64_t value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return widen(buf, r.ptr);
}

bool readNumber(const Ytxt_Text* text, double* value) {
  if (!text || !*text) return false;
  Ytxt_Text* end = nullptr;
  double v = ytxt_Text_strtod(text, &end);
  if (!end || end == text || *end != 0) return false;
  if (value) *value = v;
  return true;
}

double leadingNumber(const Ytxt_Text* text) {
  if (!text) return 0.0;
  return ytxt_Text_strtod(text, nullptr);
}

}  // namespace sc::batch
