// Runs every demo step in order and reports what each did.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo.hpp"
#include "scenegen.hpp"
#include "ymet.h"
#include "ytxt.hpp"

namespace demo {
namespace {

// Holds the list of steps, the printing and error helpers they share, and the program's entry.
// Step objects defined in the demo sources add themselves to the registry while static objects are
// constructed, so the list is filled without main naming any step. main then prepares the output
// folder and the progress meters, sorts the steps by order, runs each with the same Context and
// lists the files found in the folder.
struct Entry {
  int order;
  const char* name;
  StepFn fn;
};

// The list is a local static, built on the first call, because Step constructors in other sources
// may run before this file's own static objects exist.
std::vector<Entry>& registry() {
  static std::vector<Entry> steps;
  return steps;
}

}  // namespace

// Only the pointer to name is kept, so the text must live as long as the program; a string literal
// does.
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

bool generateTiles(const scenegen::SceneSpec& spec, scenegen::Scene& scene) {
  std::string error;
  if (scenegen::generate(spec, scene, error)) return true;
  say("cannot generate the tiles: %s", error.c_str());
  return false;
}

// Joins the messages from the outermost report to its root cause, as in "cannot open <- no such
// file", and gives none when there are none. It deletes the report, so the caller must not delete
// it again.
std::string why(Yerr_ErrorReport* err, const char* none) {
  std::string s;
  for (const Yerr_ErrorReport* r = err; r; r = r->cause)
    s += (s.empty() ? "" : " <- ") + sc::ytxt::toUtf8(r->message);
  yerr_DeleteErrorReport(err);
  return s.empty() ? none : s;
}

// Adds the origin to each message and, unlike why, leaves the report for the caller to delete.
std::string chainOf(const Yerr_ErrorReport* r) {
  std::string s;
  for (; r; r = r->cause)
    s += (s.empty() ? "" : " <- ") + sc::ytxt::toUtf8(r->origin) + ": " +
         sc::ytxt::toUtf8(r->message);
  return s;
}

}  // namespace demo

namespace {

constexpr char kUsage[] =
    "usage: seamcraft_demo [OUTDIR]\n"
    "Generates synthetic georeferenced images and runs what the library can do on\n"
    "them, printing each result.  Its files (GeoTIFFs, GeoPackages of polygons and\n"
    "lines, hierarchical files) go into OUTDIR (default demo-out), which is created.\n";

// How to run the inspector of hierarchical files from here: the one built
// beside the demo when there is one, else the installed one.
std::string inspectorCommand() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Two levels up from the running program: /b/demo/seamcraft_demo leads to
  // /b/hfsdump/seamcraft_hfsdump.
  const fs::path built = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() /
                         "hfsdump" / "seamcraft_hfsdump";
  if (ec || !fs::exists(built, ec)) return "seamcraft_hfsdump";
  // The relative form is used only when it is shorter than the full path.
  const fs::path relative = fs::relative(built, ec);
  return !ec && !relative.empty() && relative.native().size() < built.native().size()
             ? relative.string()
             : built.string();
}

}  // namespace

int main(int argc, char** argv) {
  // Lines in the order they were written, also when standard output and
  // standard error (the progress meters) go to one file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  demo::Context ctx;
  ctx.outDir = "demo-out";
  if (argc > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (argc == 2) {
    const std::string a = argv[1];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // A lone "-" is accepted as a folder name; an empty argument is refused.
    if (a.empty() || (a[0] == '-' && a != "-")) {
      std::fprintf(stderr, "seamcraft_demo: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
    ctx.outDir = a;
  }
  std::error_code ec;
  std::filesystem::create_directories(ctx.outDir, ec);
  if (ec || !std::filesystem::is_directory(ctx.outDir, ec)) {
    std::fprintf(stderr, "seamcraft_demo: cannot make the folder %s: %s\n", ctx.outDir.c_str(),
                 ec ? ec.message().c_str() : "a file of that name is in the way");
    return 1;
  }
  ctx.inspector = inspectorCommand();
  Ymet_MeterCallbacks terminal = ymet_TerminalCallbacks();
  // Set before any step runs, so that meters created in the steps can use it; terminal lives until
  // main returns.
  ymet_SetDefaultCallbacks(&terminal);

  auto& steps = demo::registry();
  // The language does not fix the order in which static objects of different sources are
  // constructed, so the order number decides; equal numbers keep their registration order.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const auto& a, const auto& b) { return a.order < b.order; });
  int failed = 0;
  for (auto& s : steps) {
    std::printf("== %s\n", s.name);
    // A failed step is counted and the rest still run; one failure is enough for exit status 1.
    bool ok = s.fn(ctx);
    std::printf("   %s\n", ok ? "done" : "FAILED");
    if (!ok) ++failed;
  }
  std::printf("%zu steps, %d failed; output in %s:\n", steps.size(), failed, ctx.outDir.c_str());
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(ctx.outDir, ec))
    if (entry.is_regular_file(ec)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  std::string line = " ";
  for (const std::string& f : files) {
    // Each name also adds a space, so a line of several names is at most 79 characters long.
    if (line.size() + f.size() > 78) {
      std::printf("%s\n", line.c_str());
      line = " ";
    }
    line += " " + f;
  }
  if (line.size() > 1) std::printf("%s\n", line.c_str());
  std::printf(
      "Open the .tif and .gpkg files in a GIS, side by side; look inside the .mos and .aoi files "
      "with %s FILE.\n",
      ctx.inspector.c_str());
  return failed ? 1 : 0;
}
