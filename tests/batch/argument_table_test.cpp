// The argument tables: which word matches which row, how many values a row
// takes, and what happens to words that match no row.
#include <string>
#include <vector>

#include "batch_fixtures.hpp"
#include "yarg.h"

namespace sctest::batchtest {
namespace {

// The calls the handlers saw, as "row: word value value".
std::vector<std::string> g_calls;

// The row number is a template argument, so a table row can name its own handler and the recorded
// text shows which row a word matched. Numbers start at 1 here, while yarg_MatchOption counts rows
// from 0.
template <int Row>
void record(int32_t argc, Ytxt_Text* const* argv) {
  std::string s = std::to_string(Row);
  s += ':';
  // The option word itself is argv[0] and counts in argc, so "-o a" arrives as two entries and
  // becomes "1: -o a". An empty value still adds its blank, which is why one expected call ends in
  // a space.
  for (int32_t i = 0; i < argc; ++i) {
    s += ' ';
    s += utf8(argv[i]);
  }
  g_calls.push_back(s);
}

// Brackets inside a word enclose the rest of its full form, brackets around values make them
// optional. Rows 3 and 4 overlap: "-xyz" is the full form of row 3 and the short form of row 4,
// and row 3 must win. The null row ends the table, since no row count is passed.
const Yarg_TableEntry kTable[] = {
    {record<1>, u"-o[utputname] %s", "", 0},
    {record<2>, u"-outputdef %s %s", "", 0},
    {record<3>, u"-x[yz]", "", 0},
    {record<4>, u"-xyz[w]", "", 0},
    {record<5>, u"-values [{%lf}]", "", 0},
    {record<6>, u"-pair %s [%s]", "", 0},
    {record<7>, u"word", "", 0},
    {nullptr, nullptr, nullptr, 0},
};

struct MatchCase {
  const char* name;
  std::vector<std::string> argv;  // after the program's name
  std::vector<std::string> calls;
  std::vector<std::string> warnings;
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatchTest : public BatchTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchTest, WordsRowsAndValues) {
  std::vector<std::u16string> words{u"prog"};
  for (const auto& a : GetParam().argv) words.push_back(wide(a));
  std::vector<Ytxt_Text*> argv;
  // Pointers are taken only once words is complete: a push_back may move the strings, and a short
  // string can keep its characters inside the object, so earlier pointers would dangle.
  for (auto& w : words) argv.push_back(w.data());
  g_calls.clear();
  LogCapture log;
  Slot err;
  EXPECT_EQ(yarg_DoArgs(kTable, static_cast<int32_t>(argv.size()), argv.data(), &err), 0);
  EXPECT_FALSE(err) << chain(err.get());
  EXPECT_EQ(g_calls, GetParam().calls);
  EXPECT_EQ(log.lines(), GetParam().warnings);
}

// In "-pair a WORD" the optional value is left out because WORD matches row 7, while "-values"
// takes -9999 and -1e3 since numbers match no row. Fixed values are not looked at: "-o -x" gives
// row 1 the value "-x".
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchTest,
    ::testing::Values(MatchCase{"short_and_full_form_any_case",
                                {"-o", "a", "-OutputName", "b"},
                                {"1: -o a", "1: -OutputName b"},
                                {}},
                      MatchCase{"only_the_two_forms",
                                {"-outp", "-outputdef", "aoi", "f"},
                                {"2: -outputdef aoi f"},
                                {"yarg_DoArgs: Unknown option -outp skipped!"}},
                      MatchCase{"full_word_beats_abbreviation",
                                {"-xyz", "-x", "-xyzw"},
                                {"3: -xyz", "3: -x", "4: -xyzw"},
                                {}},
                      MatchCase{"fixed_values_whatever_they_are",
                                {"-o", "-x", "-outputdef", "-o", "word"},
                                {"1: -o -x", "2: -outputdef -o word"},
                                {}},
                      MatchCase{"optional_values_end_at_an_option_word",
                                {"-values", "-9999", "-1e3", "1.5", "", "-x", "-values"},
                                {"5: -values -9999 -1e3 1.5 ", "3: -x", "5: -values"},
                                {}},
                      MatchCase{"option_words_without_dash",
                                {"-pair", "a", "WORD", "-pair", "a", "b", "c"},
                                {"6: -pair a", "7: WORD", "6: -pair a b c"},
                                {}},
                      MatchCase{"numbers_are_never_option_words",
                                {"-9999", "-x"},
                                {"3: -x"},
                                {"yarg_DoArgs: Unknown option -9999 skipped!"}},
                      MatchCase{"unknown_words_each_warned",
                                {"stray", "-bogus", "-o", "kept"},
                                {"1: -o kept"},
                                {"yarg_DoArgs: Unknown option stray skipped!",
                                 "yarg_DoArgs: Unknown option -bogus skipped!"}},
                      MatchCase{"program_name_only", {}, {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BatchTest, MissingFixedValuesEndTheRun) {
  std::u16string w[] = {u"prog", u"-x", u"-outputdef", u"aoi"};
  Ytxt_Text* argv[] = {w[0].data(), w[1].data(), w[2].data(), w[3].data()};
  g_calls.clear();
  Slot err;
  // Only "aoi" is left for the two values of -outputdef. Handlers run as their words are met, not
  // after a check of the whole vector.
  EXPECT_EQ(yarg_DoArgs(kTable, 4, argv, &err), -1);
  EXPECT_EQ(chain(err.get()), "yarg_DoArgs: Option -outputdef needs 2 values!");
  EXPECT_EQ(g_calls, std::vector<std::string>{"3: -x"});  // the handler before it ran
}

TEST_F(BatchTest, MalformedTablesAndVectorsAreReported) {
  // The bracket in row 2 is not closed. The table is refused although "-a" would match the intact
  // row 1, and the message counts rows from 1.
  const Yarg_TableEntry broken[] = {
      {record<1>, u"-a", "", 0}, {record<2>, u"-b[c", "", 0}, {nullptr, nullptr, nullptr, 0}};
  std::u16string w[] = {u"prog", u"-a"};
  // The first call passes a count of 2 and stops short of the null entry. The call with kTable
  // passes 3 and gets it reported as argument 2, the program's name being argument 0.
  Ytxt_Text* argv[] = {w[0].data(), w[1].data(), nullptr};
  Slot err;
  EXPECT_EQ(yarg_DoArgs(broken, 2, argv, &err), -1);
  EXPECT_EQ(message(err.get()), "Invalid syntax in row 2 of the option table!");
  EXPECT_EQ(yarg_DoArgs(kTable, 3, argv, &err), -1);
  EXPECT_EQ(message(err.get()), "Argument 2 is missing!");
  EXPECT_EQ(yarg_DoArgs(nullptr, 2, argv, &err), -1);
  EXPECT_EQ(yarg_MatchOption(kTable, u"-OUTPUTNAME"), 0);
  EXPECT_EQ(yarg_MatchOption(kTable, u"-1"), -1);
  EXPECT_EQ(yarg_MatchOption(broken, u"-a"), -1);
}

}  // namespace
}  // namespace sctest::batchtest
