// Error reports, the heap and the wide formatter.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "sc_test.hpp"
#include "yerr.h"
#include "yerr.hpp"
#include "ymsc.h"
#include "ymsc.hpp"
#include "ysmg.h"
#include "ytxt.h"
#include "ytxt.hpp"

using sctest::utf8;

namespace {

// An operation written the way every exported function is.
int32_t failingOperation(int depth, Yerr_ErrorReport** err) {
  // The slot accepts a null err, so the code below needs no check of its own.
  sc::yerr::Slot e(err);
  if (depth == 0) {
    // This is the bottom of the recursion and the root cause of the chain. %hs takes a narrow
    // string, and %% prints one percent sign.
    e.fail(u"platformCall", 10, nullptr, u"disk %hs is full (%d%%)", "sda", 99);
    return 0;
  }
  // Each level collects the report from below in its own variable and hands it to fail, which
  // takes it over; it is not deleted here.
  Yerr_ErrorReport* cause = nullptr;
  if (!failingOperation(depth - 1, &cause)) {
    e.fail(u"wrapper", 20 + depth, cause, u"Level %d failed", depth);
    return 0;
  }
  return 1;
}

}  // namespace

TEST(ErrorReport, ConventionClearsPointerAndBuildsChainOutermostFirst) {
  Yerr_ErrorReport* stale = yerr_CreateErrorReport(u"old", 1, 2, nullptr, u"x", nullptr);
  Yerr_ErrorReport* err = stale;
  // The convention clears *err on entry; the stale report is the caller's.
  EXPECT_EQ(failingOperation(2, &err), 0);
  ASSERT_NE(err, nullptr);
  // The old report is neither freed nor reused by the call. It can still be released only because
  // the test kept a second pointer to it.
  EXPECT_NE(err, stale);
  EXPECT_EQ(
      sctest::chain(err),
      "wrapper: Level 2 failed <- wrapper: Level 1 failed <- platformCall: disk sda is full (99%)");
  EXPECT_EQ(err->errorClass, 2);
  EXPECT_EQ(err->line, 22);
  // The root cause is the last report on the chain of causes, here the one made at depth 0.
  EXPECT_EQ(utf8(yerr_ErrorReportRootCause(err)->origin), "platformCall");

  Yerr_ErrorReport* dup = yerr_ErrorReportDuplicate(err);
  EXPECT_EQ(sctest::chain(dup), sctest::chain(err));
  // The duplicate has causes of its own. Deleting a report also deletes its causes, so a shared
  // one would be freed twice.
  EXPECT_NE(dup->cause, err->cause);
  yerr_DeleteErrorReport(dup);
  yerr_DeleteErrorReport(err);
  yerr_DeleteErrorReport(stale);
  yerr_DeleteErrorReport(nullptr);
}

TEST(ErrorReport, NullErrorPointerIsAcceptedAndReportDropped) {
  int64_t before = ymsc_HeapLiveBlocks();
  // Depth 3 builds four reports, and with no place to put them all four must be released again.
  EXPECT_EQ(failingOperation(3, nullptr), 0);
  EXPECT_EQ(ymsc_HeapLiveBlocks(), before);
}

TEST(ErrorReport, PrintWritesEveryLevelToTheLog) {
  // The capture has to exist before the report is printed, or the lines would be missed.
  sctest::LogCapture log;
  Yerr_ErrorReport* err = nullptr;
  failingOperation(1, &err);
  yerr_PrintErrorReport(err, 1, 0);
  // There is one log line for each level, outermost first.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0], "wrapper: Level 1 failed");
  EXPECT_EQ(log.lines()[1], "platformCall: disk sda is full (99%)");
  yerr_DeleteErrorReport(err);
}

TEST(Heap, ReCallocZeroesTheTailAndKeepsTheBlockOnFailure) {
  auto* p = static_cast<unsigned char*>(ymsc_HeapCalloc(4, 1));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4; ++i) p[i] = 0xAB;
  ymsc_TestFailAfter(1);
  // On failure the old block still belongs to the caller. Code that assigns the result straight
  // back to its only pointer would lose it.
  EXPECT_EQ(ymsc_HeapReCalloc(p, 64), nullptr);
  EXPECT_EQ(p[3], 0xAB);  // old block still valid
  auto* q = static_cast<unsigned char*>(ymsc_HeapReCalloc(p, 64));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[3], 0xAB);
  // Only bytes 4 to 63 are new and must be zero; the first four keep their contents.
  for (int i = 4; i < 64; ++i) EXPECT_EQ(q[i], 0) << i;
  EXPECT_EQ(ymsc_HeapBlockSize(q), 64u);
  void* slot = q;
  // The call needs the address of the pointer to clear it. Only slot becomes null; q still holds
  // the old address and must not be used.
  ymsc_HeapFreeAndClear(&slot);
  EXPECT_EQ(slot, nullptr);
  // The product of count and size does not fit in size_t, so the request must be refused before a
  // wrapped size reaches the allocator.
  EXPECT_EQ(ymsc_HeapCalloc(SIZE_MAX / 2, 4), nullptr);  // overflow
}

TEST(Heap, FailureInjectionHitsExactlyTheNthAllocation) {
  // The countdown runs across the different allocation calls: the third one here, the duplicate,
  // is refused. It fires once, so the fourth succeeds without a reset.
  ymsc_TestFailAfter(3);
  void* a = ymsc_New(8);
  void* b = ymsc_HeapCalloc(1, 8);
  void* c = ymsc_HeapDuplicate("abc", 3);
  void* d = ymsc_New(8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  ymsc_HeapFree(a);
  ymsc_HeapFree(b);
  ymsc_HeapFree(d);
}

// Every refused block counts once, to the thread it was refused to: an
// injected failure of each kind of allocation and a size beyond reach; a
// block given counts nothing.
TEST(Heap, RefusalsAreCountedForTheirThread) {
  // Earlier tests on this thread may already have raised the counter, so only differences are
  // compared.
  const int64_t before = sc::msc::refusedOnThisThread();
  void* a = ymsc_New(8);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(sc::msc::refusedOnThisThread(), before);
  ymsc_TestFailAfter(1);
  EXPECT_EQ(ymsc_HeapDuplicate("abc", 3), nullptr);
  ymsc_TestFailAfter(1);
  // The refused resize leaves a as it was, which is why it can be tried again below and freed at
  // the end.
  EXPECT_EQ(ymsc_HeapReCalloc(a, 64), nullptr);
  EXPECT_EQ(ymsc_HeapCalloc(SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(ymsc_HeapReCalloc(a, SIZE_MAX), nullptr);
  // The four are the duplicate, the injected resize, the overflowing calloc and the oversized
  // resize. The last two fail without injection.
  EXPECT_EQ(sc::msc::refusedOnThisThread(), before + 4);
  std::thread other([] {
    const int64_t own = sc::msc::refusedOnThisThread();
    ymsc_TestFailAfter(1);
    EXPECT_EQ(ymsc_New(8), nullptr);
    EXPECT_EQ(sc::msc::refusedOnThisThread(), own + 1);
  });
  other.join();
  // After the join the other thread's refusal has certainly happened, and it must not appear in
  // this thread's count.
  EXPECT_EQ(sc::msc::refusedOnThisThread(), before + 4);
  ymsc_HeapFree(a);
}

TEST(WideFormat, ConversionsFollowThePlatformConvention) {
  struct Case {
    std::u16string got;
    std::string want;
  };
  const Ytxt_Text* name = u"Ünïcode";
  // Besides the ordinary conversions, the cases fix the odd ones: a null string prints (null), an
  // unknown conversion such as %q is copied and uses up no argument, and a lone % at the end
  // stays. In the %*d case the width is 7 and the value 3.
  Case cases[] = {
      {sc::ytxt::format(u"%s|%hs", name, "narrow"), "Ünïcode|narrow"},
      {sc::ytxt::format(u"[%8s][%-4s][%.2s]", u"ab", u"ab", u"abcdef"), "[      ab][ab  ][ab]"},
      {sc::ytxt::format(u"%d %i %ld %5d %-5d| %05d %+d", -7, 8, 2147483647, 42, 42, 42, 3),
       "-7 8 2147483647    42 42   | 00042 +3"},
      {sc::ytxt::format(u"%lld %u %x %X %o", 1234567890123ll, 4000000000u, 255u, 255u, 8u),
       "1234567890123 4000000000 ff FF 10"},
      {sc::ytxt::format(u" %.16g| %.16g| %g| %e| %lf| %.3f", 1.0 / 3.0, 100.0, 0.0001, 12345.678,
                        2.5, -0.0005),
       " 0.3333333333333333| 100| 0.0001| 1.234568e+04| 2.500000| -0.001"},
      {sc::ytxt::format(u"%s and %hs", static_cast<const Ytxt_Text*>(nullptr),
                        static_cast<const char*>(nullptr)),
       "(null) and (null)"},
      {sc::ytxt::format(u"%c%c 100%% %q %*d|%.*f", u'é', u'x', 7, 3, 2, 3.14159),
       "éx 100% %q       3|3.14"},
      {sc::ytxt::format(u"tail %"), "tail %"},
  };
  for (const auto& c : cases) EXPECT_EQ(sc::ytxt::toUtf8(c.got), c.want);
}

TEST(WideFormat, NumbersIgnoreTheProcessLocale) {
  // A locale with a decimal comma, when the machine has one.
  const char* chosen = nullptr;
  // Systems spell locale names differently, so several are tried and the first one accepted is
  // kept.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
    if (std::setlocale(LC_ALL, name)) {
      chosen = name;
      break;
    }
  }
  char native[16];
  std::snprintf(native, sizeof native, "%.2f", 3.25);
  // The locale is judged by what it prints, since a successful setlocale alone does not prove a
  // decimal comma.
  if (std::string(native) != "3,25") {
    // The locale belongs to the whole process and the skip leaves the test at once, so it must be
    // reset first or later tests would run under it.
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  std::u16string s = sc::ytxt::format(u"%.2f %g", 3.25, 0.5);
  Ytxt_Text* end = nullptr;
  double v = ytxt_Text_strtod(u"2.75x", &end);
  // Both results are already computed, so the locale is put back before any check.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(sc::ytxt::toUtf8(s), "3.25 0.5") << (chosen ? chosen : "no locale");
  // A parser that followed the comma locale would stop at the point and return 2.
  EXPECT_DOUBLE_EQ(v, 2.75);
  EXPECT_EQ(*end, u'x');
}

TEST(WideFormat, SprintfTruncatesAndReportsTheFullLength) {
  Ytxt_Text buf[6];
  // Layer_123 has 9 characters, but the buffer of 6 holds only 5 and the terminator. A return
  // value not below the buffer size therefore means the text was cut.
  EXPECT_EQ(ytxt_Text_sprintf(buf, 6, u"Layer_%d", 123), 9);
  EXPECT_EQ(utf8(buf), "Layer");
  EXPECT_EQ(ytxt_Text_sprintf(buf, 6, u"%d", 5), 1);
  EXPECT_EQ(utf8(buf), "5");
}

TEST(WideText, Utf8RoundTripsAndLatin1Fallback) {
  std::string samples[] = {"plain", "Zürich Straße", "日本語", "emoji 😀 mixed", ""};
  for (const auto& s : samples) {
    // Both conversions return heap blocks that the caller frees.
    Ytxt_Text* w = ytxt_Text_Utf8ToDText(s.c_str());
    char* back = ytxt_Text_DTextToUtf8(w);
    EXPECT_EQ(std::string(back), s);
    ymsc_HeapFree(w);
    ymsc_HeapFree(back);
  }
  // This character lies above U+FFFF, so it takes two 16-bit units.
  EXPECT_EQ(sc::ytxt::fromUtf8("\xF0\x9F\x98\x80").size(), 2u);  // surrogate pair
  // A legacy Latin-1 byte and a truncated sequence decode byte by byte.
  std::u16string legacy = sc::ytxt::fromUtf8("caf\xE9 \xE2\x82");
  EXPECT_EQ(legacy, std::u16string(u"caf\u00E9 \u00E2\u0082"));
  // An unpaired surrogate becomes U+FFFD.
  char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(sc::ytxt::toUtf8(lone),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(WideText, ComparisonAndParsing) {
  EXPECT_EQ(ytxt_Text_strcmp(u"abc", u"abc"), 0);
  EXPECT_LT(ytxt_Text_strcmp(u"abc", u"abd"), 0);
  EXPECT_NE(ytxt_Text_strcmp(u"ABC", u"abc"), 0);
  EXPECT_EQ(ytxt_Text_stricmp(u"SeamCraft", u"seamcraft"), 0);
  // Ignoring case must also work for letters outside ASCII.
  EXPECT_EQ(ytxt_Text_stricmp(u"ÄÖÜ", u"äöü"), 0);
  EXPECT_NE(ytxt_Text_stricmp(u"a", u"ab"), 0);
  EXPECT_EQ(ytxt_Text_strlen(u"日本"), 2);
  EXPECT_EQ(ytxt_Text_strlen(nullptr), 0);
  for (Ytxt_Text c : {u' ', u'\t', u'\r', u'\n', u'\v', u'\f'}) EXPECT_TRUE(ytxt_Text_isspace(c));
  EXPECT_FALSE(ytxt_Text_isspace(u'x'));
  EXPECT_EQ(ytxt_Text_atoi(u"  -42abc"), -42);
  EXPECT_EQ(ytxt_Text_atoi(u"junk"), 0);
  // Values out of range stop at the limits of a 32-bit integer instead of wrapping.
  EXPECT_EQ(ytxt_Text_atoi(u"99999999999"), 2147483647);
  // The lowest value is written as a subtraction because 2147483648 does not fit in an int before
  // the minus is applied.
  EXPECT_EQ(ytxt_Text_atoi(u"-99999999999"), -2147483647 - 1);
  Ytxt_Text* end = nullptr;
  EXPECT_DOUBLE_EQ(ytxt_Text_strtod(u"-9999", &end), -9999.0);
  EXPECT_EQ(*end, 0);  // read in full
  ytxt_Text_strtod(u"-a", &end);
  // When no number is found, end stays at the start of the text, before the minus sign.
  EXPECT_EQ(*end, u'-');
  Ytxt_Text buf[8];
  // Unlike the C strncpy, this one ends a full buffer with a terminator: 7 characters are kept out
  // of 8 places.
  ytxt_Text_strncpy(buf, u"0123456789", 8);
  EXPECT_EQ(utf8(buf), "0123456");
  // The search calls return a pointer into the text at the match, so what is compared is the rest
  // of the string from there.
  EXPECT_EQ(utf8(ytxt_Text_strchr(u"a.b.c", u'.')), ".b.c");
  EXPECT_EQ(utf8(ytxt_Text_strrchr(u"a.b.c", u'.')), ".c");
  EXPECT_EQ(utf8(ytxt_Text_strstr(u"x tilemerge.exe", u"tilemerge")), "tilemerge.exe");
}
