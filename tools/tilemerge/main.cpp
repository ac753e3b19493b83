// tilemerge: the batch program of the library's batch jobs.  It accepts the
// argument vectors that the job's Run, SaveMosaic, OpenInSeamdesk and a
// replayed Batch give it, reads the job's arguments from the parameter file
// (or takes them from the vector), loads them into a job through the option
// table of batch files, and runs the job.  Every run appends one JSON line
// (raw arguments, tokens, files written and removed, status) to
// $SEAMCRAFT_TILEMERGE_LOG.
//
// Exit codes: 0 done; 1 the library failed (its report is printed); 2 an
// argument vector of another form; 3 the parameter file cannot be read; 4
// the option table or one of its handlers failed; 5 an option this program
// does not carry out ("-arc", "-outputdef"), before anything is written; 6
// the test gate did not open in time.
//
// For tests: $SEAMCRAFT_TILEMERGE_GATE names a file to wait for before the
// job (at most $SEAMCRAFT_TILEMERGE_GATE_SECONDS, 30 by default);
// $SEAMCRAFT_TILEMERGE_EXIT forces the exit code after the arguments are
// loaded (the job is then not run); $SEAMCRAFT_TILEMERGE_NO_MOS skips the
// project file.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "batch_internal.hpp"
#include "merge_job.hpp"
#include "run_log.hpp"
#include "sc_owners.hpp"
#include "yfio.h"
#include "ymos_batch.h"
#include "ymsx.h"
#include "ytxt.hpp"

namespace {

constexpr const char* kLog = "SEAMCRAFT_TILEMERGE_LOG";

struct Run {
  sc::tools::RunRecord record;
  std::vector<std::string> tokens;
  std::vector<std::string> written;
  std::vector<std::string> removed;

  int finish(int status, const std::string& message = {}) {
    record.list("tokens", tokens);
    record.list("written", written);
    record.list("removed", removed);
    record.number("status", status);
    if (!message.empty()) {
      record.text("message", message);
      std::fprintf(stderr, "tilemerge: %s\n", message.c_str());
    }
    for (const std::string& w : written) std::fprintf(stderr, "tilemerge: wrote %s\n", w.c_str());
    for (const std::string& r : removed) std::fprintf(stderr, "tilemerge: removed %s\n", r.c_str());
    record.append(kLog);
    return status;
  }
};

bool isTitle(const std::string& s) { return s == "\"Quick Join\"" || s == "Quick Join"; }

// The forms of the vector.  params is the parameter file ("" when the
// arguments are in the vector, from first to last, exclusive).
struct Form {
  bool ok = false;
  bool deleteParams = false;
  std::string params;
  int first = 0, last = 0;
};

Form parseVector(const std::vector<std::string>& a) {
  Form f;
  const size_t n = a.size();
  if (n == 6 && a[1] == "-deleteparamfiles" && a[2] == "-paramfile" && a[4] == "-meter" &&
      a[5] == "Mosaic") {
    f.ok = true;
    f.deleteParams = true;
    f.params = a[3];
  } else if (n == 5 && a[1] == "-paramfile" && a[3] == "-meter" && isTitle(a[4])) {
    f.ok = true;
    f.params = a[2];
  } else if (n == 5 && a[1] == "-meter" && isTitle(a[2]) && a[3] == "-paramfile") {
    f.ok = true;
    f.params = a[4];
  } else if (n >= 4 && a[n - 2] == "-meter" && isTitle(a[n - 1]) && a[1] != "-paramfile" &&
             a[1] != "-deleteparamfiles" && a[1] != "-meter") {
    f.ok = true;
    f.first = 1;
    f.last = static_cast<int>(n - 2);
  }
  if (f.ok && !f.params.empty() && f.params[0] == '\0') f.ok = false;
  return f;
}

std::string reportText(const Yerr_ErrorReport* r) {
  std::string out;
  for (; r; r = r->cause) {
    if (!out.empty()) out += " <- ";
    out += sc::ytxt::toUtf8(r->origin) + ": " + sc::ytxt::toUtf8(r->message);
  }
  return out;
}

// Waits for the gate file; false on timeout.
bool waitForGate() {
  const char* gate = std::getenv("SEAMCRAFT_TILEMERGE_GATE");
  if (!gate || !*gate) return true;
  const char* secs = std::getenv("SEAMCRAFT_TILEMERGE_GATE_SECONDS");
  const int limit = secs && *secs ? std::atoi(secs) : 30;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
  while (access(gate, F_OK) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The job's heap in 2 MB pages.  A job touches some hundred MB of memory
// for the first time (GDAL's block cache keeps every block read and
// written; the engine's buffers come and go), which costs a program that
// starts cold a page fault for every 4 KB, some 20,000 of them, where a
// host that has run a job before reuses its heap.  So the heap is grown once
// by a reserve of address space that the kernel is asked to back with huge
// pages, which it does where it offers them on request (transparent huge
// pages in "madvise" or "always" mode; elsewhere the request changes
// nothing).  The reserve is address space only: memory is taken as it is
// touched.  Blocks up to 32 MB (glibc's bound for its adaptive threshold)
// come from the heap rather than from mappings of their own, and the heap
// is never trimmed, so that freed memory is reused and stays in the
// reserve.  What the job computes does not change; where the heap cannot
// grow so, the job runs on small pages.
void useHugePages() {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  constexpr int kReserve = 1 << 30;
  constexpr int kLargestFromHeap = 32 << 20;
  constexpr int kDefaultTopPad = 128 << 10;
  mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  mallopt(M_TOP_PAD, kReserve);
  // Blocks taken until the top of the heap runs out make malloc grow it by
  // the block and the reserve (the first block, as a rule); freed, they
  // join the reserve.  A block above the heap's end came from a mapping of
  // its own (an allocator that does not grow the heap): then nothing is
  // reserved.
  const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
  auto after = before;
  std::vector<void*> taken;
  while (after == before && taken.size() < 64) {
    void* block = std::malloc(size_t{1} << 20);
    if (!block) break;
    taken.push_back(block);
    after = reinterpret_cast<uintptr_t>(sbrk(0));
    if (after == before && reinterpret_cast<uintptr_t>(block) >= before) break;
  }
  for (void* block : taken) std::free(block);
  mallopt(M_TOP_PAD, kDefaultTopPad);
  if (before == static_cast<uintptr_t>(-1) || after < before + static_cast<uintptr_t>(kReserve))
    return;
  const uintptr_t first = (before + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = after & ~(kHugePage - 1);
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

int main(int argc, char** argv) {
  useHugePages();
  Run run;
  const std::vector<std::string> raw(argv, argv + argc);
  run.record.text("program", "tilemerge");
  run.record.list("argv", raw);
  const Form form = parseVector(raw);
  if (!form.ok) return run.finish(2, "unexpected arguments");

  // The job's tokens: read from the parameter file, or taken from the vector.
  std::vector<sc::own::Heap<Ytxt_Text>> tokens;
  tokens.emplace_back(sc::ytxt::heapCopy(u"tilemerge"));
  if (!form.params.empty()) {
    const std::u16string name = sc::ytxt::fromUtf8(form.params);
    Yerr_ErrorReport* err = nullptr;
    sc::own::File file(yfio_Open(name.c_str(), u"rt", &err));
    if (!file) {
      const std::string why = reportText(err);
      yerr_DeleteErrorReport(err);
      return run.finish(3, "cannot read the parameter file: " + why);
    }
    for (;;) {
      Ytxt_Text* token = ymsx_ReadArg(file.get(), nullptr, 0, nullptr, &err);
      if (!token) break;
      tokens.emplace_back(token);
    }
    file.reset();
    if (err) {
      const std::string why = reportText(err);
      yerr_DeleteErrorReport(err);
      return run.finish(3, "cannot read the parameter file: " + why);
    }
    if (form.deleteParams && yfio_FileUnlink(name.c_str(), nullptr) == 0)
      run.removed.push_back(form.params);
  } else {
    for (int i = form.first; i < form.last; ++i)
      tokens.emplace_back(sc::ytxt::heapCopy(sc::ytxt::fromUtf8(raw[static_cast<size_t>(i)])));
  }
  for (size_t i = 1; i < tokens.size(); ++i)
    run.tokens.push_back(sc::ytxt::toUtf8(tokens[i].get()));

  // Options this program does not carry out are refused before anything is
  // written.
  for (const std::string& t : run.tokens)
    if (t == "-arc" || t == "-outputdef")
      return run.finish(5, "the option " + t + " is not supported by this program");

  YovarMosaic::CommandLineCreator job;
  std::vector<Ytxt_Text*> args;
  for (auto& t : tokens) args.push_back(t.get());
  Yerr_ErrorReport* err = nullptr;
  int32_t failures = 0;
  if (sc::batch::runOptionTable(job, static_cast<int32_t>(args.size()), args.data(), &failures,
                                &err) != 0 ||
      failures > 0) {
    const std::string why = err ? reportText(err) : std::to_string(failures) + " option(s) failed";
    yerr_DeleteErrorReport(err);
    return run.finish(4, "cannot load the job's options: " + why);
  }

  if (!waitForGate()) return run.finish(6, "the gate did not open");
  if (const char* forced = std::getenv("SEAMCRAFT_TILEMERGE_EXIT"); forced && *forced)
    return run.finish(std::atoi(forced), "exit code forced");

  sc::tilemerge::JobOptions options;
  options.writeProject = std::getenv("SEAMCRAFT_TILEMERGE_NO_MOS") == nullptr;
  sc::tilemerge::JobResult result;
  const int status = sc::tilemerge::runJob(job, options, result);
  run.written = result.written;
  run.removed.insert(run.removed.end(), result.removed.begin(), result.removed.end());
  return run.finish(status, result.message);
}
