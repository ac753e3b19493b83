// The guard of the C boundary: whatever an entry point's body throws comes
// out as a report (or, without a report slot, on the message log) and the
// entry point returns its failure value.  The real path is shown by making
// the language's own allocations fail one at a time (sctest::FailingNew).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sc_fail_new.hpp"
#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "ydlm.h"
#include "yerr.h"
#include "yerr.hpp"
#include "yfio.h"
#include "yfnp.h"
#include "ymsc.h"
#include "ysmg.h"
#include "ystr.h"

namespace {

using sctest::utf8;

[[noreturn]] void badAlloc() { throw std::bad_alloc(); }
[[noreturn]] void runtimeError() { throw std::runtime_error("the index is corrupt"); }
void lengthError() {
  std::vector<double> v;
  v.reserve(v.max_size() + 1);  // the library's own std::length_error
}
[[noreturn]] void notAnException() { throw 42; }

int g_guardLine = 0;

// An entry point written the way the library's are.  A failing body first
// leaves a warning in the slot, which the guard's report replaces.
int32_t sctestEntry(void (*raise)(), Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  g_guardLine = __LINE__ + 1;
  return sc::yerr::guard(u"sctest_Entry", e, -1, [&]() -> int32_t {
    if (!raise) return 0;
    e.warn(u"sctest_Entry", __LINE__, nullptr, u"half done");
    raise();
    return 0;
  });
}

using sctest::failEachAllocation;

TEST(Guard, AnExceptionBecomesAReportNamingTheEntryPoint) {
  struct Case {
    const char* what;
    void (*raise)();
    const char* message;
  };
  const Case cases[] = {
      {"bad_alloc", badAlloc, "Out of memory"},
      {"runtime_error", runtimeError, "Internal error: the index is corrupt"},
      {"length_error", lengthError, "Internal error: vector::reserve"},
      {"not a std::exception", notAnException, "Internal error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t live = ymsc_HeapLiveBlocks();
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(sctestEntry(c.raise, &err), -1);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(utf8(err->origin), "sctest_Entry");
    EXPECT_EQ(utf8(err->message), c.message);
    EXPECT_EQ(err->errorClass, YERR_CLASS_ERROR);
    EXPECT_EQ(err->line, g_guardLine);
    EXPECT_EQ(err->cause, nullptr);  // the body's warning is gone
    yerr_DeleteErrorReport(err);
    // Without a report pointer nothing is kept.
    EXPECT_EQ(sctestEntry(c.raise, nullptr), -1);
    EXPECT_EQ(ymsc_HeapLiveBlocks(), live);
  }
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(sctestEntry(nullptr, &err), 0);
  EXPECT_EQ(err, nullptr);
}

TEST(Guard, WithoutAReportSlotTheReportGoesToTheLog) {
  sctest::LogCapture log;
  EXPECT_EQ(sc::yerr::guardQuiet(u"sctest_Quiet", 7, []() -> int { throw std::bad_alloc(); }), 7);
  sc::yerr::guardQuiet(u"sctest_QuietVoid", [] { throw std::out_of_range("no entry 3"); });
  EXPECT_EQ(sc::yerr::guardQuiet(u"sctest_Quiet", 7, [] { return 3; }), 3);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "sctest_Quiet: Out of memory",
                             "sctest_QuietVoid: Internal error: no entry 3",
                         }));
}

// The guard reports through the error reports and the log, so these two may
// not throw themselves: without memory for the message there is no report.
TEST(Guard, ReportsAndTheLogDoNotThrowWithoutMemory) {
  const int64_t live = ymsc_HeapLiveBlocks();
  Yerr_ErrorReport* cause = yerr_CreateErrorReport(u"callee", 1, 2, nullptr, u"x", nullptr);
  ASSERT_NE(cause, nullptr);
  Yerr_ErrorReport* r = nullptr;
  {
    sctest::FailingNew failing(1);
    EXPECT_NO_THROW(r = yerr_CreateErrorReport(u"caller", 2, 2, cause,
                                               u"a message longer than any short string", nullptr));
    EXPECT_TRUE(failing.fired());
  }
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(ymsc_HeapLiveBlocks(), live);  // the cause went with it

  sctest::LogCapture log;
  {
    sctest::FailingNew failing(1);
    EXPECT_NO_THROW(ysmg_LogMessage(YERR_CLASS_WARNING, u"%s and more than a short string", u"a"));
  }
  EXPECT_TRUE(log.lines().empty());
}

// Entry points that grew the language's containers without a guard.
TEST(Guard, EntryPointsReportAnExhaustedHeap) {
  {
    SCOPED_TRACE("yfnp_FileNodeListParse");
    Ystr_StringList* list = nullptr;
    Yerr_ErrorReport* err = nullptr;
    failEachAllocation(
        [&] { list = yfnp_FileNodeListParse(u"/data/images/scene.img(:Layer_1:Extra)", &err); },
        [&](bool failed) {
          sctest::Names owned(list);
          sctest::Report report(err);
          if (failed) {
            EXPECT_EQ(list, nullptr);
            EXPECT_EQ(sctest::chain(err), "yfnp_FileNodeListParse: Out of memory");
          } else {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->count, 3);
            EXPECT_EQ(err, nullptr);
          }
        });
  }
  {
    SCOPED_TRACE("ystr_PathExpand");
    Ytxt_Text* path = nullptr;
    sctest::LogCapture log;
    failEachAllocation([&] { path = ystr_PathExpand(u"${SCTEST_NO_SUCH_VARIABLE}/maps/tiles"); },
                       [&](bool failed) {
                         if (failed) {
                           EXPECT_EQ(path, nullptr);
                           EXPECT_EQ(log.joined(), "ystr_PathExpand: Out of memory\n");
                         } else {
                           EXPECT_EQ(utf8(path), "/maps/tiles");
                         }
                         ymsc_HeapFree(path);
                         log.clear();
                       });
  }
  {
    SCOPED_TRACE("ydlm_SortList");
    // A stable sort of 64 entries; a failed one leaves the list as it was.
    Ydlm_List* list = ydlm_InitList(static_cast<int32_t>(sizeof(intptr_t)), 8);
    ASSERT_NE(list, nullptr);
    auto fill = [&] {
      while (ydlm_CountList(list) > 0) ydlm_Delete(list, 0, nullptr);
      for (intptr_t k = 0; k < 64; ++k) {
        const intptr_t v = (k * 37) % 64;
        ydlm_Add(list, &v, nullptr);
      }
    };
    auto at = [&](int32_t i) {
      intptr_t v = -1;
      ydlm_Get(list, i, &v, nullptr);
      return v;
    };
    const Ydlm_Comparator ascending = [](const void* a, const void* b) -> int32_t {
      const auto x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);
      return x < y ? -1 : x > y ? 1 : 0;
    };
    sctest::LogCapture log;
    int32_t result = 0;
    fill();
    failEachAllocation([&] { result = ydlm_SortList(list, ascending); },
                       [&](bool failed) {
                         // The sort's temporary buffer is optional: without it
                         // the sort still succeeds.
                         if (failed && result != 0) {
                           EXPECT_EQ(result, -1);
                           EXPECT_EQ(log.joined(), "ydlm_SortList: Out of memory\n");
                           for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(at(i), (i * 37) % 64);
                         } else {
                           EXPECT_EQ(result, 0);
                           for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(at(i), i);
                         }
                         log.clear();
                         fill();
                       });
    ydlm_FreeList(list);
  }
}

}  // namespace
