// The JSON reader: a recursive-descent parser over UTF-8 text.
//
// The grammar is JSON's, one function per production (value, object, array,
// string, number), with these choices:
//   - nesting is bounded (kMaxDepth, 64 levels) so that a hostile file
//     cannot exhaust the stack; the block file needs five;
//   - the first error wins and carries the line it was found on;
//   - object members keep their file order; a repeated name is kept too
//     (find gives the first);
//   - numbers go through std::from_chars, which ignores the locale, and a
//     number beyond the range of a double is an error, not infinity;
//   - \u escapes must pair their surrogates; the text itself is kept as
//     the bytes it has.
#include "json_value.hpp"

#include <charconv>
#include <cstdint>
#include <string>

#include "ytxt.hpp"

namespace sc::yjson {

const Value* Value::find(std::string_view name) const {
  if (kind_ != Kind::Object) return nullptr;
  for (const auto& m : members_)
    if (m.first == name) return &m.second;
  return nullptr;
}

class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  bool document(Value& out, std::string& error) {
    bool ok = value(out, 0);
    if (ok) {
      skip();
      if (p_ != t_.size()) ok = fail("unexpected text after the document");
    }
    if (!ok) error = "line " + std::to_string(line_) + ": " + error_;
    return ok;
  }

 private:
  static constexpr int kMaxDepth = 64;

  bool fail(const char* what) {
    if (error_.empty()) error_ = what;
    return false;
  }
  // JSON's four white-space characters; the line count, for messages, moves
  // on every newline skipped (a string cannot hold a raw newline).
  void skip() {
    while (p_ < t_.size()) {
      char c = t_[p_];
      if (c == '\n') ++line_;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        ++p_;
      else
        break;
    }
  }
  bool literal(std::string_view word) {
    if (t_.substr(p_, word.size()) != word) return fail("unknown word");
    p_ += word.size();
    return true;
  }

  bool value(Value& v, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    skip();
    if (p_ >= t_.size()) return fail("unexpected end of the document");
    v.line_ = line_;
    char c = t_[p_];
    switch (c) {
      case '{':
        return object(v, depth);
      case '[':
        return array(v, depth);
      case '"':
        v.kind_ = Value::Kind::String;
        return string(v.string_);
      case 't':
        v.kind_ = Value::Kind::Bool;
        v.bool_ = true;
        return literal("true");
      case 'f':
        v.kind_ = Value::Kind::Bool;
        v.bool_ = false;
        return literal("false");
      case 'n':
        v.kind_ = Value::Kind::Null;
        return literal("null");
      default:
        return number(v);
    }
  }

  bool object(Value& v, int depth) {
    v.kind_ = Value::Kind::Object;
    ++p_;
    skip();
    if (p_ < t_.size() && t_[p_] == '}') return ++p_, true;
    for (;;) {
      skip();
      if (p_ >= t_.size() || t_[p_] != '"') return fail("a member name in double quotes expected");
      std::string name;
      if (!string(name)) return false;
      skip();
      if (p_ >= t_.size() || t_[p_] != ':') return fail("':' expected after a member name");
      ++p_;
      Value member;
      if (!value(member, depth + 1)) return false;
      v.members_.emplace_back(std::move(name), std::move(member));
      skip();
      if (p_ < t_.size() && t_[p_] == ',') {
        ++p_;
        continue;
      }
      if (p_ < t_.size() && t_[p_] == '}') return ++p_, true;
      return fail("',' or '}' expected in an object");
    }
  }

  bool array(Value& v, int depth) {
    v.kind_ = Value::Kind::Array;
    ++p_;
    skip();
    if (p_ < t_.size() && t_[p_] == ']') return ++p_, true;
    for (;;) {
      Value item;
      if (!value(item, depth + 1)) return false;
      v.items_.push_back(std::move(item));
      skip();
      if (p_ < t_.size() && t_[p_] == ',') {
        ++p_;
        continue;
      }
      if (p_ < t_.size() && t_[p_] == ']') return ++p_, true;
      return fail("',' or ']' expected in an array");
    }
  }

  bool hex4(uint32_t& out) {
    if (p_ + 4 > t_.size()) return fail("short \\u escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = t_[p_++];
      out <<= 4;
      if (c >= '0' && c <= '9')
        out |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        out |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        out |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return fail("bad \\u escape");
    }
    return true;
  }

  bool string(std::string& out) {
    ++p_;  // opening quote
    for (;;) {
      if (p_ >= t_.size()) return fail("unterminated string");
      char c = t_[p_++];
      if (c == '"') return true;
      if (c == '\n' || static_cast<unsigned char>(c) < 0x20)
        return fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ >= t_.size()) return fail("unterminated string");
      char e = t_[p_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t hi = 0;
          if (!hex4(hi)) return false;
          // The escape names UTF-16 units; they are stored as UTF-8 like the
          // rest of the text, a pair of surrogates as one character.
          std::u16string units(1, static_cast<char16_t>(hi));
          if (hi >= 0xD800 && hi < 0xDC00) {
            uint32_t lo = 0;
            if (t_.substr(p_, 2) != "\\u") return fail("unpaired surrogate in a string");
            p_ += 2;
            if (!hex4(lo)) return false;
            if (lo < 0xDC00 || lo >= 0xE000) return fail("unpaired surrogate in a string");
            units += static_cast<char16_t>(lo);
          } else if (hi >= 0xDC00 && hi < 0xE000) {
            return fail("unpaired surrogate in a string");
          }
          out += sc::ytxt::toUtf8(units);
          break;
        }
        default:
          return fail("unknown escape in a string");
      }
    }
  }

  // The JSON number form is checked here (sign, digits, fraction, exponent),
  // since from_chars alone would also take "inf", "nan" and hexadecimal.  A
  // leading zero ("007") is accepted: it changes no value.
  bool number(Value& v) {
    size_t start = p_;
    if (p_ < t_.size() && t_[p_] == '-') ++p_;
    auto digits = [&] {
      size_t s = p_;
      while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
      return p_ > s;
    };
    if (!digits()) return fail("a value expected");
    if (p_ < t_.size() && t_[p_] == '.') {
      ++p_;
      if (!digits()) return fail("digits expected after '.'");
    }
    if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
      ++p_;
      if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
      if (!digits()) return fail("digits expected in an exponent");
    }
    double d = 0.0;
    auto r = std::from_chars(t_.data() + start, t_.data() + p_, d);
    if (r.ec != std::errc() || r.ptr != t_.data() + p_) return fail("number out of range");
    v.kind_ = Value::Kind::Number;
    v.number_ = d;
    return true;
  }

  std::string_view t_;
  size_t p_ = 0;
  int line_ = 1;
  std::string error_;
};

bool parse(std::string_view text, Value& out, std::string& error) {
  out = Value();
  Parser p(text);
  return p.document(out, error);
}

}  // namespace sc::yjson
