// Helpers of the libFuzzer targets: a private folder per process for the
// readers that take a file name, the points a transform is tried on, and a
// check that an input leaves the platform heap as it found it.
#ifndef SC_FUZZ_UTIL_HPP
#define SC_FUZZ_UTIL_HPP

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <cpl_error.h>

#include "ygda.h"
#include "ymsc.h"
#include "ytxt.hpp"
#include "yxfr.h"

namespace scfuzz {

// The folders of earlier runs whose process is gone (a run that stops on a
// finding does not get to remove its own): "scfuzz-<pid>-..." in base.
inline void removeStale(const std::string& base) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("scfuzz-", 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + 7, nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(entry.path(), ec);
  }
}

// A folder of this process only, in /dev/shm when there is one (the inputs
// are written there at every run), removed when the process exits.
inline const std::string& folder() {
  static const std::string path = [] {
    std::string base = "/dev/shm";
    if (access(base.c_str(), W_OK) != 0) {
      const char* t = std::getenv("TMPDIR");
      base = t && *t ? t : "/tmp";
    }
    removeStale(base);
    std::string tmpl = base + "/scfuzz-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    static std::string made = tmpl;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return tmpl;
  }();
  return path;
}

// Writes the input to the named file of the folder (replacing it) and gives
// its path.
inline std::string writeInput(const char* name, const uint8_t* data, size_t size) {
  std::string path = folder() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path;
}

// GDAL's messages of refused inputs are not written to the terminal (the
// library takes them as reports where it wants them).
inline void quietGdal() { CPLSetErrorHandler(CPLQuietErrorHandler); }

inline std::u16string wide(const std::string& s) { return sc::ytxt::fromUtf8(s); }

// Every block an input takes from the platform heap is given back by the
// time the input is done: a block left over is a leak of the reader (or of
// what it hands out), one too many freed a double free.
class HeapBalance {
 public:
  HeapBalance() : start_(ymsc_HeapLiveBlocks()) {}
  ~HeapBalance() {
    if (ymsc_HeapLiveBlocks() != start_) {
      std::fprintf(stderr, "platform heap: %lld blocks before the input, %lld after\n",
                   static_cast<long long>(start_), static_cast<long long>(ymsc_HeapLiveBlocks()));
      __builtin_trap();
    }
  }
  HeapBalance(const HeapBalance&) = delete;
  HeapBalance& operator=(const HeapBalance&) = delete;

 private:
  int64_t start_;
};

// Applies t to the n points (x[i], y[i]) in place; false when it refuses
// them (a refusal is an answer, not a fault).
inline bool apply(const Yxfr_XForm* t, double* x, double* y, int32_t n) {
  Ygda_BaseData* p = ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  if (!p) return false;
  for (int32_t i = 0; i < n; ++i) {
    ygda_BaseDataSetElement(p, 0, i, x[i]);
    ygda_BaseDataSetElement(p, 1, i, y[i]);
  }
  Yerr_ErrorReport* err = nullptr;
  const bool ok = yxfr_Transform(t, p, p, &err) == 0;
  yerr_DeleteErrorReport(err);
  if (ok)
    for (int32_t i = 0; i < n; ++i) {
      x[i] = ygda_BaseDataGetElement(p, 0, i);
      y[i] = ygda_BaseDataGetElement(p, 1, i);
    }
  ygda_BaseDataDelete(p);
  return ok;
}

// A transform forward and inverted on a few points about (cx, cy) at the
// given spread; the inverse is made whenever the transform allows one.
inline void exercise(const Yxfr_XForm* t, double cx, double cy, double spread) {
  double x[5] = {cx, cx - spread, cx + spread, cx + spread, cx - spread};
  double y[5] = {cy, cy - spread, cy - spread, cy + spread, cy + spread};
  apply(t, x, y, 5);
  Yerr_ErrorReport* err = nullptr;
  Yxfr_XForm* inv = yxfr_XFormInvert(t, 0, &err);
  yerr_DeleteErrorReport(err);
  if (!inv) return;
  apply(inv, x, y, 5);
  yxfr_XFormFree(&inv, nullptr);
}

}  // namespace scfuzz

#endif
