// Running part of a test in a forked child process: a reader that could
// block forever gets a bounded wait, so that a regression fails the test
// instead of hanging it, and a memory bound is checked under an
// address-space limit that leaves the test program itself as it was.
#ifndef SC_CHILD_HPP
#define SC_CHILD_HPP

#include <cstddef>
#include <functional>
#include <string>

namespace sctest {

struct ChildRun {
  bool finished = false;  // the body returned and the child exited
  bool timedOut = false;  // the wait ran out and the child was killed
  int signal = 0;         // the signal that ended the child (0: none)
  std::string output;     // what the body returned
};

// Runs body in a child process and waits for it at most `seconds`; an
// exception out of body fails the run.  With extraAddressSpace > 0 the child
// may map at most that many bytes more than it had mapped at its start (see
// addressSpaceLimitWorks()).
ChildRun runInChild(const std::function<std::string()>& body, int seconds,
                    size_t extraAddressSpace = 0);

// Whether an address-space limit means anything in this build: under
// AddressSanitizer the shadow memory alone exceeds any useful limit.
bool addressSpaceLimitWorks();

// A printable account of a run, for test messages.
std::string describe(const ChildRun& run);

// Runs this test program again, with the environment variable set to "1",
// on the tests that the gtest filter names, and gives whether they all
// passed; output gets what the program printed.  The vector loops use this
// to run their tests again on the baseline loops (SEAMCRAFT_NO_AVX2).
bool rerunWithVariable(const char* variable, const char* filter, std::string& output);

}  // namespace sctest

#endif
