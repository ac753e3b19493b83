// The argument-token reader and the numbered file-name list.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry_fixtures.hpp"
#include "ymos_filelist.h"
#include "ymsx.h"

using namespace sctest::geomtest;
using sctest::message;
using sctest::utf8;
using sctest::wide;

namespace {

// Concatenation without operator+ on literals (GCC 12 warns falsely on it).
template <typename... A>
std::string cat(const A&... parts) {
  std::ostringstream s;
  (s << ... << parts);
  return s.str();
}

std::string writeFile(const sctest::TempDir& dir, const std::string& name,
                      const std::string& content) {
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The file at path, open for reading.
sctest::File openForReading(const std::string& path) {
  return sctest::File(yfio_Open(wide(path).c_str(), u"r", nullptr));
}

// Every token up to the end, and the report that stopped the reading (if any).
std::vector<std::string> tokens(Yfio_File* f, std::string* stop) {
  std::vector<std::string> out;
  for (;;) {
    Yerr_ErrorReport* err = nullptr;
    Ytxt_Text* t = ymsx_ReadArg(f, nullptr, 0, nullptr, &err);
    if (!t) {
      *stop = message(err);
      yerr_DeleteErrorReport(err);
      return out;
    }
    EXPECT_EQ(err, nullptr);
    out.push_back(utf8(t));
    ymsc_HeapFree(t);
  }
}

}  // namespace

TEST(TokenReader, WordsAndQuotedStringsFromAFile) {
  HeapBalance balance;
  sctest::TempDir dir;
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> tokens;
    std::string stop;  // "" for the end of the input
  } cases[] = {
      {"a word, two quoted words, a word", "-a \"two words\" c\n", {"-a", "two words", "c"}, ""},
      {"a quoted token keeps its line break", "\"line\nbreak\" next", {"line\nbreak", "next"}, ""},
      {"a quote inside a word is a character", "ab\"cd ef\"", {"ab\"cd", "ef\""}, ""},
      {"two quotes give an empty token", "\"\" x", {"", "x"}, ""},
      {"blanks, tabs and line breaks only", "  \t\r\n  ", {}, ""},
      {"an empty file", "", {}, ""},
      {"no comment syntax", "#word # x", {"#word", "#", "x"}, ""},
      {"the last word at the end of the file", "one\ttwo", {"one", "two"}, ""},
      {"characters beyond ASCII",
       "gr\xc3\xbc\xc3\x9f"
       "e \"\xc3\xa9t\xc3\xa9 x\"",
       {"gr\xc3\xbc\xc3\x9f"
        "e",
        "\xc3\xa9t\xc3\xa9 x"},
       ""},
      {"no closing quote", "a \"open", {"a"}, "Error reading file!"},
      {"a quote at the very end", "a \"", {"a"}, "Invalid file format!"},
  };
  int n = 0;
  for (const Case& c : cases) {
    sctest::File f = openForReading(writeFile(dir, cat("t", n++), c.text));
    ASSERT_NE(f.get(), nullptr);
    std::string stop;
    EXPECT_EQ(tokens(f.get(), &stop), c.tokens) << c.what;
    EXPECT_EQ(stop, c.stop) << c.what;
  }
}

TEST(TokenReader, LeavesTheFileJustAfterTheToken) {
  HeapBalance balance;
  sctest::TempDir dir;
  sctest::File f = openForReading(writeFile(dir, "pos", "word\n\"q\"x"));
  Ytxt_Text* t = ymsx_ReadArg(f.get(), nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(utf8(t), "word");
  ymsc_HeapFree(t);
  EXPECT_EQ(yfio_Fgetc(f.get(), nullptr), u'\n');  // the white space that ended it
  t = ymsx_ReadArg(f.get(), nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(utf8(t), "q");
  ymsc_HeapFree(t);
  EXPECT_EQ(yfio_Fgetc(f.get(), nullptr), u'x');  // just after the closing quote
}

TEST(TokenReader, ArgumentVector) {
  HeapBalance balance;
  Ytxt_Text a0[] = u"-in", a1[] = u"file name.img";
  Ytxt_Text* argv[] = {a0, a1};
  int32_t index = 0;
  std::vector<std::string> got;
  Yerr_ErrorReport* err = nullptr;
  while (Ytxt_Text* t = ymsx_ReadArg(nullptr, &index, 2, argv, &err)) {
    got.push_back(utf8(t));
    EXPECT_NE(t, argv[index - 1]);  // a copy
    ymsc_HeapFree(t);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"-in", "file name.img"}));
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(ymsx_ReadArg(nullptr, &index, 2, argv, &err), nullptr);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(err, nullptr);
}

TEST(FileNameList, ReadsTheNamesAndTheHeaderValue) {
  HeapBalance balance;
  sctest::TempDir dir;
  const std::string path =
      writeFile(dir, "list.fls", "3 files\n7 value\n1    a.img\n2 b.img\n\n3\tdir/c.tif\n");
  int32_t value = 0;
  Yerr_ErrorReport* err = nullptr;
  Names list(ymos_readFLS(wide(path).c_str(), &value, &err));
  ASSERT_NE(list, nullptr) << sctest::chain(err);
  EXPECT_EQ(namesOf(list.get()), (std::vector<std::string>{"a.img", "b.img", "dir/c.tif"}));
  EXPECT_EQ(value, 7);
}

TEST(FileNameList, BadListsAreReported) {
  HeapBalance balance;
  sctest::TempDir dir;
  const std::string longName(300, 'n');
  const std::string justFits(255, 'm');
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // "" for success
  } cases[] = {
      {"count 0", "0 files\n0 v\n", "Not enough information"},
      {"empty file", "", "Not enough information"},
      {"no second header", "2 files\n", "Not enough information"},
      {"fewer names than the count", "3 files\n0 v\n1 a\n2 b\n",
       "The list ends after 2 of 3 names"},
      {"a name longer than 255 characters", cat("1 files\n0 v\n1 ", longName, "\n"),
       "Name 1 is longer than 255 characters"},
      {"a header word longer than 255 characters", cat("1 ", longName, "\n0 v\n1 a\n"),
       "Word longer than 255 characters"},
      {"a name of 255 characters", cat("1 files\n0 v\n1 ", justFits), ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = writeFile(dir, cat("l", n++), c.text);
    Yerr_ErrorReport* err = nullptr;
    Names list(ymos_readFLS(wide(path).c_str(), nullptr, &err));
    EXPECT_EQ(message(err), c.message) << c.what;
    EXPECT_EQ(list == nullptr, !c.message.empty()) << c.what;
    yerr_DeleteErrorReport(err);
  }
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_readFLS(wide(dir.file("missing")).c_str(), nullptr, &err), nullptr);
  EXPECT_EQ(message(err), "yfio_Open failed");
  EXPECT_NE(err->cause, nullptr);
  yerr_DeleteErrorReport(err);
}
