// Argument tables: matching the words of an argument vector against the rows
// of an option table and calling each row's handler with its values.
#include <string>
#include <vector>

#include "yarg.h"
#include "yerr.hpp"
#include "ytxt.hpp"

namespace {

constexpr const char16_t* kOrigin = u"yarg_DoArgs";

// A row's syntax, parsed: the two forms of its option word and how many
// values it takes.
struct Row {
  std::u16string shortForm;  // without the bracketed letters
  std::u16string fullForm;   // with them
  bool fixed = true;         // no optional or repeating group
  int32_t values = 0;        // the number of conversions (of a fixed row)
};

bool isBlank(char16_t c) { return ytxt_Text_isspace(c) != 0; }

// "-o[utputname] %s": the first word gives the forms; the conversions after
// it are counted, and any bracket or brace after it makes the row variable.
bool parseRow(const Ytxt_Text* syntax, Row& row) {
  std::u16string_view s = sc::ytxt::view(syntax);
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  size_t wordEnd = i;
  while (wordEnd < s.size() && !isBlank(s[wordEnd])) ++wordEnd;
  std::u16string_view word = s.substr(i, wordEnd - i);
  if (word.empty()) return false;
  size_t open = word.find(u'[');
  if (open == std::u16string_view::npos) {
    if (word.find(u']') != std::u16string_view::npos) return false;
    row.shortForm = row.fullForm = std::u16string(word);
  } else {
    size_t close = word.find(u']', open);
    if (close == std::u16string_view::npos || open == 0) return false;
    row.shortForm = std::u16string(word.substr(0, open));
    row.fullForm = row.shortForm;
    row.fullForm += word.substr(open + 1, close - open - 1);
    row.fullForm += word.substr(close + 1);
  }
  for (size_t k = wordEnd; k < s.size(); ++k) {
    if (s[k] == u'[' || s[k] == u'{') row.fixed = false;
    if (s[k] == u'%') ++row.values;
  }
  return true;
}

bool parseTable(const Yarg_TableEntry* table, std::vector<Row>& rows, int32_t& badRow) {
  for (int32_t r = 0; table[r].handler || table[r].syntax; ++r) {
    Row row;
    if (!table[r].syntax || !parseRow(table[r].syntax, row)) {
      badRow = r + 1;
      return false;
    }
    rows.push_back(std::move(row));
  }
  return true;
}

// A token read in full as a number is a value, never an option word.
bool isNumber(const Ytxt_Text* word) {
  if (!word || !*word) return false;
  Ytxt_Text* end = nullptr;
  ytxt_Text_strtod(word, &end);
  return end != word && end && *end == 0;
}

// The full word first, then the short form: "a full word beats an
// abbreviation".
int32_t match(const std::vector<Row>& rows, const Ytxt_Text* word) {
  if (!word || isNumber(word)) return -1;
  std::u16string_view w(word);
  for (size_t r = 0; r < rows.size(); ++r)
    if (sc::ytxt::equalsIgnoreCase(w, rows[r].fullForm)) return static_cast<int32_t>(r);
  for (size_t r = 0; r < rows.size(); ++r)
    if (sc::ytxt::equalsIgnoreCase(w, rows[r].shortForm)) return static_cast<int32_t>(r);
  return -1;
}

}  // namespace

extern "C" {

int32_t yarg_DoArgs(const Yarg_TableEntry* table, int32_t argc, Ytxt_Text* const* argv,
                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, -1, [&]() -> int32_t {
    if (!table || (argc > 0 && !argv))
      return e.fail(kOrigin, __LINE__, nullptr, u"No option table or argument vector given!"), -1;
    std::vector<Row> rows;
    int32_t badRow = 0;
    if (!parseTable(table, rows, badRow))
      return e.fail(kOrigin, __LINE__, nullptr, u"Invalid syntax in row %d of the option table!",
                    badRow),
             -1;
    for (int32_t i = 1; i < argc; ++i)
      if (!argv[i]) return e.fail(kOrigin, __LINE__, nullptr, u"Argument %d is missing!", i), -1;

    int32_t i = 1;
    while (i < argc) {
      int32_t r = match(rows, argv[i]);
      if (r < 0) {
        Yerr_ErrorReport* warning =
            yerr_CreateErrorReport(kOrigin, __LINE__, YERR_CLASS_WARNING, nullptr,
                                   u"Unknown option %s skipped!", argv[i], nullptr);
        yerr_PrintErrorReport(warning, 1, 0);
        yerr_DeleteErrorReport(warning);
        ++i;
        continue;
      }
      const Row& row = rows[static_cast<size_t>(r)];
      int32_t count;
      if (row.fixed) {
        // Exactly its values, whatever they are; the vector must hold them.
        if (static_cast<int64_t>(argc - 1 - i) < row.values)
          return e.fail(kOrigin, __LINE__, nullptr, u"Option %s needs %d values!", argv[i],
                        row.values),
                 -1;
        count = row.values + 1;
      } else {
        count = 1;
        while (i + count < argc && match(rows, argv[i + count]) < 0) ++count;
      }
      if (table[r].handler) table[r].handler(count, argv + i);
      i += count;
    }
    return 0;
  });
}

int32_t yarg_MatchOption(const Yarg_TableEntry* table, const Ytxt_Text* word) {
  if (!table || !word) return -1;
  return sc::yerr::guardQuiet(u"yarg_MatchOption", -1, [&]() -> int32_t {
    std::vector<Row> rows;
    int32_t badRow = 0;
    if (!parseTable(table, rows, badRow)) return -1;
    return match(rows, word);
  });
}

}  // extern "C"
