// The C++ side of the platform heap: how many blocks it has refused to the
// calling thread.  Many callees answer a refused allocation as they answer
// "nothing" (a null result without a report); an operation that must not
// take a shortage for an empty answer compares the count before and after
// its steps.
#ifndef YMSC_HPP
#define YMSC_HPP

#include <cstdint>

namespace sc::msc {

// The allocations refused to this thread since it started: injected
// failures, sizes beyond reach and failures of the system's allocator alike.
int64_t refusedOnThisThread();

}  // namespace sc::msc

#endif
