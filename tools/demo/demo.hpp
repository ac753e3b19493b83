// The demo's steps.  A step registers itself with a sort key and a name, gets
// the output folder and returns false when it failed.
#ifndef DEMO_HPP
#define DEMO_HPP

#include <functional>
#include <string>

namespace demo {

struct Context {
  std::string outDir;     // where the step may write its files
  std::string inspector;  // the command that runs seamcraft_hfsdump from here
};

using StepFn = std::function<bool(Context&)>;

struct Step {
  Step(int order, const char* name, StepFn fn);
};

// printf to standard output with the step's indentation.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace demo

#endif
