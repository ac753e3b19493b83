// Runs every demo step in order and reports what each did.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "demo.hpp"
#include "ymet.h"

namespace demo {
namespace {

struct Entry {
  int order;
  const char* name;
  StepFn fn;
};

std::vector<Entry>& registry() {
  static std::vector<Entry> steps;
  return steps;
}

}  // namespace

Step::Step(int order, const char* name, StepFn fn) {
  registry().push_back({order, name, std::move(fn)});
}

void say(const char* format, ...) {
  std::fputs("  ", stdout);
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stdout, format, ap);
  va_end(ap);
  std::fputc('\n', stdout);
}

}  // namespace demo

int main(int argc, char** argv) {
  demo::Context ctx;
  ctx.outDir = argc > 1 ? argv[1] : "demo-out";
  std::filesystem::create_directories(ctx.outDir);
  Ymet_MeterCallbacks terminal = ymet_TerminalCallbacks();
  ymet_SetDefaultCallbacks(&terminal);

  auto& steps = demo::registry();
  std::stable_sort(steps.begin(), steps.end(),
                   [](const auto& a, const auto& b) { return a.order < b.order; });
  int failed = 0;
  for (auto& s : steps) {
    std::printf("== %s\n", s.name);
    bool ok = s.fn(ctx);
    std::printf("   %s\n", ok ? "done" : "FAILED");
    if (!ok) ++failed;
  }
  std::printf("%zu steps, %d failed; output in %s\n", steps.size(), failed, ctx.outDir.c_str());
  return failed ? 1 : 0;
}
