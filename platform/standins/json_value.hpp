// A small JSON reader for the platform's own text files (the block file).
// It keeps object members in file order and reports the line of an error.
#ifndef JSON_VALUE_HPP
#define JSON_VALUE_HPP

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sc::yjson {

class Value {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isNumber() const { return kind_ == Kind::Number; }
  bool isString() const { return kind_ == Kind::String; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isObject() const { return kind_ == Kind::Object; }

  double number() const { return number_; }
  bool boolean() const { return bool_; }
  const std::string& string() const { return string_; }  // UTF-8
  const std::vector<Value>& items() const { return items_; }
  const std::vector<std::pair<std::string, Value>>& members() const { return members_; }
  // The member of that name, or null when absent (or not an object).
  const Value* find(std::string_view name) const;
  int line() const { return line_; }

 private:
  friend class Parser;
  Kind kind_ = Kind::Null;
  double number_ = 0.0;
  bool bool_ = false;
  std::string string_;
  std::vector<Value> items_;
  std::vector<std::pair<std::string, Value>> members_;
  int line_ = 0;
};

// Parses a whole document.  On failure returns false and sets error to a
// message naming the line.
bool parse(std::string_view text, Value& out, std::string& error);

}  // namespace sc::yjson

#endif
