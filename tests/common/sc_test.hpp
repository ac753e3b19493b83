// Helpers shared by the tests: a temporary folder, log capture, and access to
// error reports as UTF-8.
#ifndef SC_TEST_HPP
#define SC_TEST_HPP

#include <cstdlib>
#include <string>
#include <vector>

#include "yerr.h"
#include "ytxt.h"

namespace sctest {

// A fresh folder removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets TMPDIR for the scope, so that what a test makes in the temporary
// folder is its own (tests run side by side share the system's folder).
class TmpDirScope {
 public:
  explicit TmpDirScope(const std::string& dir) {
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpDirScope() {
    if (had_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  TmpDirScope(const TmpDirScope&) = delete;
  TmpDirScope& operator=(const TmpDirScope&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// Collects the messages written to the platform's message log while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }
  std::string joined() const;
  void clear() { lines_.clear(); }

 private:
  static void sink(void* ctx, int32_t cls, const Ytxt_Text* message);
  std::vector<std::string> lines_;
  void* prevContext_ = nullptr;
  void* prevSink_ = nullptr;
};

std::string utf8(const Ytxt_Text* s);
std::u16string wide(const std::string& s);
// "origin: message" of every report of the chain, joined by " <- ".
std::string chain(const Yerr_ErrorReport* r);
// The message of the outermost report, or "" for null.
std::string message(const Yerr_ErrorReport* r);

// While alive, files this process writes may not grow beyond `bytes` (a write
// past it fails instead of raising SIGXFSZ): a full disk, for tests of
// failed saves.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  unsigned long oldCur_ = 0;
  void (*oldHandler_)(int) = nullptr;
  bool active_ = false;
};

// Where the build tree is (for the stand-in programs and the plugin).
std::string binaryDir();

}  // namespace sctest

#endif
