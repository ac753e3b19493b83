// Failure injection for the language's own allocations: while a FailingNew
// is alive, the n-th allocation through operator new on this thread throws
// std::bad_alloc (the nothrow forms return null), exactly as an exhausted
// heap would.  Only that one allocation fails.  The global operator new and
// delete of a test program that uses it are replaced by malloc and free
// (sc_fail_new.cpp); other threads are never made to fail.
#ifndef SC_FAIL_NEW_HPP
#define SC_FAIL_NEW_HPP

#include <gtest/gtest.h>

#include "ymsc.h"

namespace sctest {

class FailingNew {
 public:
  explicit FailingNew(int n);  // 1 = the next allocation
  ~FailingNew();
  FailingNew(const FailingNew&) = delete;
  FailingNew& operator=(const FailingNew&) = delete;
  // Whether the allocation was reached (and made to fail).
  bool fired() const;
};

// Runs call once for every allocation it makes through operator new, that
// allocation failing, and once more without a failure; judge(failed) checks
// and frees each outcome (failed: an allocation was made to fail).  The
// platform heap holds as many blocks after every run as before it.
template <typename Call, typename Judge>
void failEachAllocation(Call call, Judge judge) {
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 20000) << "the call allocates without end";
    SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
    const int64_t live = ymsc_HeapLiveBlocks();
    bool failed = false;
    {
      FailingNew failing(n);
      ASSERT_NO_THROW(call());
      failed = failing.fired();
    }
    judge(failed);
    EXPECT_EQ(ymsc_HeapLiveBlocks(), live);
    if (!failed || testing::Test::HasFailure()) break;
  }
}

}  // namespace sctest

#endif
