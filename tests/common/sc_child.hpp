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

}  // namespace sctest

#endif
