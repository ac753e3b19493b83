// The argument-token reader and the numbered file-name list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry_fixtures.hpp"
#include "sc_child.hpp"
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
  // Numbers and strings can be mixed: cat("t", 0) gives "t0".
  std::ostringstream s;
  (s << ... << parts);
  return s.str();
}

std::string writeFile(const sctest::TempDir& dir, const std::string& name,
                      const std::string& content) {
  const std::string path = dir.file(name);
  // Binary mode keeps \r\n and \n as written. The unnamed stream closes at the end of this
  // statement, so the content is on disk when the path is returned.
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
    // A fresh null for each token, so that a report can only come from the call just made.
    Yerr_ErrorReport* err = nullptr;
    // Null index and argv select the file as the source.
    Ytxt_Text* t = ymsx_ReadArg(f, nullptr, 0, nullptr, &err);
    // Null means either the end of the input or an error, and only the report tells them apart. An
    // empty quoted token is a non-null text and does not end the loop.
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
  // Declared first so that it is destroyed last, after the other locals have given back what they
  // hold.
  HeapBalance balance;
  sctest::TempDir dir;
  // Tokens read before an error still count: a "open delivers a and then stops. An open quote with
  // text behind it and one with nothing behind it end in different messages.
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
  // Gives each case its own file: t0, t1 and so on.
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
  // The error pointer may be null when the caller doesn't want the report.
  Ytxt_Text* t = ymsx_ReadArg(f.get(), nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(utf8(t), "word");
  ymsc_HeapFree(t);
  EXPECT_EQ(yfio_Fgetc(f.get(), nullptr), u'\n');  // the white space that ended it
  // The line break was taken by the check above, so this call starts right at the opening quote.
  t = ymsx_ReadArg(f.get(), nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(utf8(t), "q");
  ymsc_HeapFree(t);
  // A closing quote ends the token without white space after it; x would begin the next one.
  EXPECT_EQ(yfio_Fgetc(f.get(), nullptr), u'x');  // just after the closing quote
}

TEST(TokenReader, ArgumentVector) {
  HeapBalance balance;
  // Writable arrays, because argv holds pointers to non-const text.
  Ytxt_Text a0[] = u"-in", a1[] = u"file name.img";
  Ytxt_Text* argv[] = {a0, a1};
  // Both input and output: the reader takes argv[index] and moves index on by one.
  int32_t index = 0;
  std::vector<std::string> got;
  Yerr_ErrorReport* err = nullptr;
  // A null file selects the vector, and 2 is its length.
  while (Ytxt_Text* t = ymsx_ReadArg(nullptr, &index, 2, argv, &err)) {
    got.push_back(utf8(t));
    // index has already moved on, so the source of this token is one place back.
    EXPECT_NE(t, argv[index - 1]);  // a copy
    ymsc_HeapFree(t);
  }
  // An argument is one token as it stands: the blank in the second does not split it.
  EXPECT_EQ(got, (std::vector<std::string>{"-in", "file name.img"}));
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(index, 2);
  // Asking again at the end is harmless: null once more, no report, and index stays at the length.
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
  // The leading index is dropped, blanks or a tab may follow it, and the empty line is skipped
  // without counting as a name.
  EXPECT_EQ(namesOf(list.get()), (std::vector<std::string>{"a.img", "b.img", "dir/c.tif"}));
  // The number that opens the second header line.
  EXPECT_EQ(value, 7);
}

TEST(FileNameList, BadListsAreReported) {
  HeapBalance balance;
  sctest::TempDir dir;
  // Together with justFits this brackets the limit: 300 is over it, 255 is exactly on it.
  const std::string longName(300, 'n');
  const std::string justFits(255, 'm');
  // Numbers are chosen just past the 32-bit range. 4294967297 is 2^32 + 1 and would wrap to 1,
  // matching the single name that follows, so a silent truncation would look like a good list.
  // -2147483648 is the smallest value that fits and is accepted.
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
      {"a count beyond 32 bits", "4294967297 files\n0 v\n1 a\n",
       "The count of names 4294967297 is out of range"},
      {"a count of 2^31", "2147483648 files\n0 v\n1 a\n",
       "The count of names 2147483648 is out of range"},
      {"a negative count", "-3 files\n0 v\n1 a\n", "Not enough information"},
      {"a header value beyond 32 bits", "1 files\n-2147483649 v\n1 a\n",
       "The header value -2147483649 is out of range"},
      {"the smallest header value", "1 files\n-2147483648 v\n1 a\n", ""},
      {"an index beyond 32 bits", "2 files\n0 v\n1 a\n99999999999999999999 b\n",
       "The index of name 2 is out of range"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = writeFile(dir, cat("l", n++), c.text);
    Yerr_ErrorReport* err = nullptr;
    // The header value is not asked for here, yet its range is still checked.
    Names list(ymos_readFLS(wide(path).c_str(), nullptr, &err));
    EXPECT_EQ(message(err), c.message) << c.what;
    // A list comes back exactly when there is no message, so no partial list is handed out.
    EXPECT_EQ(list == nullptr, !c.message.empty()) << c.what;
    yerr_DeleteErrorReport(err);
  }
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ymos_readFLS(wide(dir.file("missing")).c_str(), nullptr, &err), nullptr);
  EXPECT_EQ(message(err), "yfio_Open failed");
  // The report of the failed open is kept as the cause beneath the reader's own.
  EXPECT_NE(err->cause, nullptr);
  yerr_DeleteErrorReport(err);
}

// The list is UTF-8 text: names come back as written, and their limit of 255
// counts characters, whatever their bytes.
TEST(FileNameList, NamesAreUtf8CountedInCharacters) {
  HeapBalance balance;
  sctest::TempDir dir;
  // Repeats the whole byte sequence, so a character is never cut in the middle.
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // The rows rule out other ways of counting: 255 four-byte characters are 1020 bytes and 510
  // UTF-16 units and still fit, while 256 characters of two bytes, only 512 bytes, do not.
  struct Case {
    const char* what;
    std::string name;
    bool fits;
  } cases[] = {
      {"accented", "caf\xC3\xA9.tif", true},
      {"100 three-byte characters", times("\xE2\x82\xAC", 100), true},
      {"255 two-byte characters", times("\xC3\xA9", 255), true},
      {"256 two-byte characters", times("\xC3\xA9", 256), false},
      {"255 four-byte characters (surrogate pairs)", times("\xF0\x9F\x97\xBA", 255), true},
      {"256 four-byte characters", times("\xF0\x9F\x97\xBA", 256), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = writeFile(dir, cat("u", n++), cat("1 files\n0 v\n1 ", c.name, "\n"));
    Yerr_ErrorReport* err = nullptr;
    Names list(ymos_readFLS(wide(path).c_str(), nullptr, &err));
    if (c.fits) {
      ASSERT_NE(list, nullptr) << sctest::chain(err);
      // Comparing UTF-8 bytes shows that the way through wide text and back loses nothing.
      EXPECT_EQ(namesOf(list.get()), std::vector<std::string>{c.name});
    } else {
      EXPECT_EQ(list, nullptr);
      EXPECT_EQ(message(err), "Name 1 is longer than 255 characters");
    }
    yerr_DeleteErrorReport(err);
  }
}

// What the list costs follows what the file holds, never what it declares:
// a count of 2^31 - 1 in a few bytes is a short list, read in a child whose
// address space leaves no room for a table of that many names; a FIFO or a
// list beyond the size limit of text inputs is a report at once.
TEST(FileNameList, DeclaredCountsAndHostileFilesCostNothing) {
  sctest::TempDir dir;
  const std::string fifo = dir.file("pipe");
  // Nothing ever writes to this pipe. An ordinary open for reading would wait for a writer, so the
  // reader has to look at the file type first.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sparse = writeFile(dir, "huge", "1 files\n0 v\n1 a\n");
  // Extends the file to 2^30 bytes without writing them. It still begins with a valid list, so
  // only its size can be the reason to refuse it.
  ASSERT_EQ(truncate(sparse.c_str(), off_t{1} << 30), 0);
  struct Case {
    const char* what;
    std::string path;
    std::string report;  // the chain of the report
  } cases[] = {
      {"a declared count of 2^31 - 1", writeFile(dir, "count", "2147483647 files\n0 v\n1 a\n"),
       "ymos_readFLS: The list ends after 1 of 2147483647 names"},
      {"a FIFO", fifo, "a FIFO, not a regular file"},
      {"a list of 1 GiB", sparse, "larger than the 64 MiB a text input may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The child may use 256 MiB of address space. A table of 2^31 - 1 eight-byte pointers would
    // need about 16 GiB, so allocating by the declared count would fail there.
    const sctest::ChildRun run = sctest::runInChild(
        [&] {
          Yerr_ErrorReport* err = nullptr;
          Names list(ymos_readFLS(wide(c.path).c_str(), nullptr, &err));
          // Copied out before the report that owns the texts is deleted.
          const std::string chain = sctest::chain(err);
          yerr_DeleteErrorReport(err);
          // The word read stands for an unexpected success; it contains none of the expected
          // reports, so the search below fails.
          return list ? std::string("read") : chain;
        },
        30, size_t{256} << 20);
    // Checked before the output, so that a child that hung or crashed is described as such.
    ASSERT_TRUE(run.finished) << sctest::describe(run);
    EXPECT_NE(run.output.find(c.report), std::string::npos) << run.output;
  }
}
