/*
 * Changes process-wide state for the length of a scope and turns platform text and error reports
 * into UTF-8 strings. The log sink and the file size limit are saved by the constructors and put
 * back by the destructors, so nested scopes must end in reverse order. Captured messages pass
 * through a static callback that finds its object in the context pointer.
 */
#include "sc_test.hpp"

#include <sys/resource.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "ysmg.h"
#include "ytxt.hpp"

namespace sctest {

TempDir::TempDir() {
  // mkdtemp overwrites the six X in place, hence the writable copy with its own terminating null.
  std::string base = std::filesystem::temp_directory_path().string() + "/sctest-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

LogCapture::LogCapture() {
  prevSink_ = reinterpret_cast<void*>(ysmg_SetLogSink(&LogCapture::sink, this, &prevContext_));
}

LogCapture::~LogCapture() {
  ysmg_SetLogSink(reinterpret_cast<Ysmg_LogSink>(prevSink_), prevContext_, nullptr);
}

void LogCapture::sink(void* ctx, int32_t, const Ytxt_Text* message) {
  static_cast<LogCapture*>(ctx)->lines_.push_back(sc::ytxt::toUtf8(message));
}

std::string LogCapture::joined() const {
  std::string s;
  for (const auto& l : lines_) s += l + "\n";
  return s;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  struct rlimit lim;
  getrlimit(RLIMIT_FSIZE, &lim);
  oldCur_ = lim.rlim_cur;
  oldHandler_ = signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered; a process may raise it again up to the untouched hard limit
  // without privileges.
  lim.rlim_cur = bytes;
  active_ = setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit lim;
  getrlimit(RLIMIT_FSIZE, &lim);
  lim.rlim_cur = oldCur_;
  setrlimit(RLIMIT_FSIZE, &lim);
  signal(SIGXFSZ, oldHandler_);
}

std::string utf8(const Ytxt_Text* s) { return s ? sc::ytxt::toUtf8(s) : std::string(); }
std::u16string wide(const std::string& s) { return sc::ytxt::fromUtf8(s); }

std::string chain(const Yerr_ErrorReport* r) {
  std::string s;
  // The outermost report comes first, its causes after it: "a: x <- b: y".
  for (; r; r = r->cause) {
    if (!s.empty()) s += " <- ";
    s += utf8(r->origin) + ": " + utf8(r->message);
  }
  return s;
}

std::string message(const Yerr_ErrorReport* r) { return r ? utf8(r->message) : std::string(); }

std::string binaryDir() {
  const char* env = std::getenv("SC_BINARY_DIR");
  // The environment wins over the compiled-in path; an empty variable counts as unset.
  if (env && *env) return env;
#ifdef SC_BINARY_DIR
  return SC_BINARY_DIR;
#else
  return ".";
#endif
}

}  // namespace sctest
