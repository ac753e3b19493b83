// The process-wide message log and its replaceable sink.
//
// Every message goes to one sink, stderr unless a program installs its own
// (a GUI, a test that collects messages).  The sink and its context are read
// under the mutex but called outside it, so a sink may itself log or replace
// the sink without deadlock.
#include <cstdio>
#include <mutex>
#include <string>

#include "yerr.hpp"
#include "ysmg.h"
#include "ytxt.hpp"

namespace {

// Class 2 and above are errors, 1 a warning, 0 plain information.
void stderrSink(void*, int32_t cls, const Ytxt_Text* message) {
  std::string line = sc::ytxt::toUtf8(message);
  const char* tag = cls >= 2 ? "error: " : cls == 1 ? "warning: " : "";
  std::fprintf(stderr, "%s%s\n", tag, line.c_str());
}

std::mutex g_mutex;
Ysmg_LogSink g_sink = stderrSink;
void* g_context = nullptr;

}  // namespace

extern "C" {

Ysmg_LogSink ysmg_SetLogSink(Ysmg_LogSink sink, void* context, void** previousContext) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Ysmg_LogSink old = g_sink;
  if (previousContext) *previousContext = g_context;
  // A null sink restores the default one, so a program can undo its own.
  g_sink = sink ? sink : stderrSink;
  g_context = sink ? context : nullptr;
  return old;
}

void ysmg_VLogMessage(int32_t messageClass, const Ytxt_Text* format, va_list args) {
  // The log cannot report its own failure (guardQuiet writes to it): a message
  // that cannot be formatted is dropped, its report with it.
  sc::yerr::Slot e(nullptr);
  sc::yerr::guard(u"ysmg_VLogMessage", e, [&] {
    std::u16string text = sc::ytxt::vformat(format, args);
    Ysmg_LogSink sink;
    void* context;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      sink = g_sink;
      context = g_context;
    }
    sink(context, messageClass, text.c_str());
  });
}

void ysmg_LogMessage(int32_t messageClass, const Ytxt_Text* format, ...) {
  va_list ap;
  va_start(ap, format);
  ysmg_VLogMessage(messageClass, format, ap);
  va_end(ap);
}

}  // extern "C"
