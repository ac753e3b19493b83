// The batch recorder: commands recorded into an in-memory batch, read back
// by the tests and hosts, and replayed as processes.
#include <mutex>
#include <string>
#include <vector>

#include "yerr.hpp"
#include "ysmg.h"
#include "ytxt.hpp"
#include "yvsl.h"

namespace {

// Guards the three variables below. The exported functions take it themselves, while
// injectedFailure relies on its caller holding it, since the mutex is not recursive.
std::mutex g_mutex;
// One entry per recorded command, in recording order. An entry has at least one word because
// recording refuses argc below 1, and replay relies on that when it takes words[0]. Starting or
// stopping a batch leaves the list alone, so indexes run on across batches until
// yvsl_SMBatchClear.
std::vector<std::vector<std::u16string>> g_commands;
bool g_open = false;
int g_failCall = 0;

// Takes the injected failure of `call`, if it is the one armed.
bool injectedFailure(int call) {
  // Calls are numbered 1 to 3, so the idle value 0 matches none. A match disarms the failure, and
  // the next attempt at the same call goes through.
  if (g_failCall != call) return false;
  g_failCall = 0;
  return true;
}

// Cuts text into tokens as the token reader of batch files does: white
// space separates tokens; a token that starts with a double quote runs to
// the next double quote (both dropped, white space kept, no escapes); any
// other token runs to the next white space.  False for an unclosed quote.
bool tokenize(std::u16string_view text, std::vector<std::u16string>& out) {
  size_t i = 0;
  for (;;) {
    while (i < text.size() && ytxt_Text_isspace(text[i])) ++i;
    if (i >= text.size()) return true;
    // A quote counts only at the start of a token: "a b"c gives the two tokens a b and c, while
    // x"a b" splits into x"a and b". An empty pair of quotes yields an empty token.
    if (text[i] == u'"') {
      const size_t close = text.find(u'"', i + 1);
      if (close == std::u16string_view::npos) return false;
      out.emplace_back(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      const size_t start = i;
      while (i < text.size() && !ytxt_Text_isspace(text[i])) ++i;
      out.emplace_back(text.substr(start, i - start));
    }
  }
}

}  // namespace

extern "C" {

int32_t yvsl_SMStartBatch(int32_t mode, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"yvsl_SMStartBatch";
  sc::yerr::Slot e(err);
  (void)mode;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Tested before the state check, so a refused start leaves g_open as it was.
  if (injectedFailure(1)) return e.fail(kOrigin, __LINE__, nullptr, u"Batch refused (test)"), -1;
  if (g_open) return e.fail(kOrigin, __LINE__, nullptr, u"A batch is open already"), -1;
  g_open = true;
  return 0;
}

int32_t yvsl_SMRecordBatchCommand(int32_t argc, const Ytxt_Text* const* argv,
                                  Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"yvsl_SMRecordBatchCommand";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, -1, [&]() -> int32_t {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (injectedFailure(2))
      return e.fail(kOrigin, __LINE__, nullptr, u"Recording refused (test)"), -1;
    if (!g_open) return e.fail(kOrigin, __LINE__, nullptr, u"No batch is open"), -1;
    if (argc < 1 || !argv) return e.fail(kOrigin, __LINE__, nullptr, u"No command given"), -1;
    // The words are gathered in a local list first, so a null word part way through leaves no
    // partial command behind.
    std::vector<std::u16string> words;
    for (int32_t i = 0; i < argc; ++i) {
      if (!argv[i]) return e.fail(kOrigin, __LINE__, nullptr, u"Word %d is null", i), -1;
      words.emplace_back(argv[i]);
    }
    g_commands.push_back(std::move(words));
    return 0;
  });
}

int32_t yvsl_SMStopBatch(Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"yvsl_SMStopBatch";
  sc::yerr::Slot e(err);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (injectedFailure(3)) return e.fail(kOrigin, __LINE__, nullptr, u"Stop refused (test)"), -1;
  if (!g_open) return e.fail(kOrigin, __LINE__, nullptr, u"No batch is open"), -1;
  // The recorded commands stay readable and replayable after the stop.
  g_open = false;
  return 0;
}

int32_t yvsl_SMBatchCommandCount(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int32_t>(g_commands.size());
}

int32_t yvsl_SMBatchWordCount(int32_t command) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (command < 0 || static_cast<size_t>(command) >= g_commands.size()) return 0;
  return static_cast<int32_t>(g_commands[static_cast<size_t>(command)].size());
}

const Ytxt_Text* yvsl_SMBatchWord(int32_t command, int32_t word) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (command < 0 || static_cast<size_t>(command) >= g_commands.size()) return nullptr;
  const auto& words = g_commands[static_cast<size_t>(command)];
  if (word < 0 || static_cast<size_t>(word) >= words.size()) return nullptr;
  // The pointer refers to the stored string, not a copy, and is used after the lock is gone.
  // Recording more commands does not move it, but yvsl_SMBatchClear ends its life.
  return words[static_cast<size_t>(word)].c_str();
}

int32_t yvsl_SMBatchIsOpen(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_open ? 1 : 0;
}

void yvsl_SMBatchClear(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // An armed test failure survives the clearing.
  g_commands.clear();
  g_open = false;
}

void yvsl_SMTestFail(int32_t call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // 1 arms the start, 2 the recording and 3 the stop; another number disarms.
  g_failCall = call >= 1 && call <= 3 ? call : 0;
}

int64_t yvsl_SMBatchReplay(int32_t command, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"yvsl_SMBatchReplay";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, int64_t{-1}, [&]() -> int64_t {
    std::vector<std::u16string> argv;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (command < 0 || static_cast<size_t>(command) >= g_commands.size())
        return e.fail(kOrigin, __LINE__, nullptr, u"No command %d is recorded", command), -1;
      const auto& words = g_commands[static_cast<size_t>(command)];
      std::u16string rest;
      // The words after the first are joined with blanks and cut again, so quotes take effect only
      // here. Recorded words prog, -o and "my file" give the arguments prog, -o and my file;
      // without the quotes the last would become two.
      for (size_t i = 1; i < words.size(); ++i) {
        if (i > 1) rest += u' ';
        rest += words[i];
      }
      // The first word bypasses the tokenizer, so a program path with blanks stays whole.
      argv.push_back(words[0]);
      if (!tokenize(rest, argv))
        return e.fail(kOrigin, __LINE__, nullptr, u"Command %d holds an unclosed quote", command),
               -1;
    }
    // These pointers borrow from argv, so they are collected only once it has stopped growing.
    // Since argv holds copies, the process starts without the mutex being held.
    std::vector<const Ytxt_Text*> ptrs;
    for (const auto& w : argv) ptrs.push_back(w.c_str());
    Yerr_ErrorReport* cause = nullptr;
    const int64_t id = ysmg_ProcessStart(1, static_cast<int32_t>(ptrs.size()), ptrs.data(), &cause);
    if (id < 0)
      return e.fail(kOrigin, __LINE__, cause, u"Unable to replay command %d", command), -1;
    return id;
  });
}

}  // extern "C"
