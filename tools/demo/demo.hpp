// The demo's steps and the helpers they share.  A step registers itself
// with a sort key and a name, gets the output folder and returns false when
// it failed.
#ifndef DEMO_HPP
#define DEMO_HPP

#include <cstdint>
#include <functional>
#include <string>

#include "ydlm.h"
#include "yerr.h"

namespace scenegen {
struct SceneSpec;
struct Scene;
}  // namespace scenegen

namespace YovarMosaic {
class CommandLineCreator;
}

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

// The tiles of spec generated into scene; false, said as the step's failure,
// when they cannot be.
bool generateTiles(const scenegen::SceneSpec& spec, scenegen::Scene& scene);

// The messages of a report's chain, first to last, joined by " <- ", for a
// step's failure line; frees the report.  `none` stands for a null report.
std::string why(Yerr_ErrorReport* err, const char* none = "no report");

// The chain of a report as "origin: message <- ..."; the report stays the
// caller's.
std::string chainOf(const Yerr_ErrorReport* r);

// The arguments of a batch job, joined by spaces (the two batch steps).
std::string commandLine(const YovarMosaic::CommandLineCreator& job);

// The i-th entry of a list of pointers, and the appending of one; the list
// keeps pointers, so its entries are the addresses of pointer variables.
template <typename T>
T* item(const Ydlm_List* list, int32_t i) {
  return *static_cast<T**>(ydlm_GetAddr(list, i, nullptr));
}
template <typename T>
bool append(Ydlm_List* list, T* p) {
  return ydlm_Add(list, &p, nullptr) == 0;
}

}  // namespace demo

#endif
