// Progress meters: range arithmetic, cancel flags, callbacks and the
// terminal bar.
#include <unistd.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "yerr.hpp"
#include "ymet.h"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

std::atomic<int32_t> g_globalCancel{0};
std::mutex g_defaultsMutex;
Ymet_MeterCallbacks g_defaults{};

void notify(Ymet_MeterInfo* m) {
  if (m->callbacks.show) m->callbacks.show(m->callbacks.context, m->title, m->task, m->shown);
}

// The terminal meter draws "title: task [#####.....]  42%" on one line.
struct TerminalState {
  int lastDrawn = -1;
  std::u16string lastTask;
};

void terminalShow(void*, const Ytxt_Text* title, const Ytxt_Text* task, double shown) {
  static thread_local TerminalState state;
  int pct = static_cast<int>(std::lround(std::fmin(100.0, std::fmax(0.0, shown))));
  std::u16string t =
      std::u16string(sc::ytxt::view(title)) + u": " + std::u16string(sc::ytxt::view(task));
  if (pct == state.lastDrawn && t == state.lastTask) return;
  bool taskChanged = t != state.lastTask;
  // Without a terminal, write a plain line per quarter instead of a bar.
  if (!isatty(2)) {
    if (!taskChanged && pct / 25 == state.lastDrawn / 25) return;
    state.lastDrawn = pct;
    state.lastTask = t;
    std::fprintf(stderr, "%s %3d%%\n", sc::ytxt::toUtf8(t).c_str(), pct);
    return;
  }
  state.lastDrawn = pct;
  state.lastTask = t;
  constexpr int kWidth = 30;
  int filled = pct * kWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  std::string text = sc::ytxt::toUtf8(t);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  std::fprintf(stderr, "\r%-40s [%s] %3d%%", text.c_str(), bar.c_str(), pct);
  if (pct >= 100) std::fputc('\n', stderr);
  std::fflush(stderr);
}

void terminalDone(void*) { std::fflush(stderr); }

Ymet_MeterInfo* makeMeter(const Ytxt_Text* title, const Ymet_MeterCallbacks& cb,
                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* m = static_cast<Ymet_MeterInfo*>(ymsc_HeapCalloc(1, sizeof(Ymet_MeterInfo)));
  if (m) {
    m->title = sc::ytxt::heapCopy(sc::ytxt::view(title));
    m->task = sc::ytxt::heapCopy(u"");
  }
  if (!m || !m->title || !m->task) {
    ymet_MeterInfoDelete(m);
    e.fail(u"ymet_MeterInfoCreate", __LINE__, nullptr, u"Unable to allocate the meter");
    return nullptr;
  }
  m->from = 0.0;
  m->to = 100.0;
  m->callbacks = cb;
  notify(m);
  return m;
}

}  // namespace

extern "C" {

Ymet_MeterInfo* ymet_MeterInfoCreate(void*, const Ytxt_Text* title, void*, Yerr_ErrorReport** err) {
  Ymet_MeterCallbacks cb;
  {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    cb = g_defaults;
  }
  return makeMeter(title, cb, err);
}

Ymet_MeterInfo* ymet_MeterInfoCreateWithCallbacks(const Ytxt_Text* title,
                                                  const Ymet_MeterCallbacks* callbacks,
                                                  Yerr_ErrorReport** err) {
  Ymet_MeterCallbacks cb{};
  if (callbacks) cb = *callbacks;
  return makeMeter(title, cb, err);
}

void ymet_MeterInfoDelete(Ymet_MeterInfo* meter) {
  if (!meter) return;
  if (meter->callbacks.done) meter->callbacks.done(meter->callbacks.context);
  ymsc_HeapFree(meter->title);
  ymsc_HeapFree(meter->task);
  ymsc_HeapFree(meter);
}

void ymet_MeterInfoDestroy(Ymet_MeterInfo** slot) {
  if (!slot) return;
  ymet_MeterInfoDelete(*slot);
  *slot = nullptr;
}

int32_t ymet_MeterInfoChangeTaskName(Ymet_MeterInfo* meter, const Ytxt_Text* task,
                                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!meter) return 0;
  Ytxt_Text* copy = sc::ytxt::heapCopy(sc::ytxt::view(task));  // a null task shows as empty
  if (!copy) {
    e.fail(u"ymet_MeterInfoChangeTaskName", __LINE__, nullptr, u"Unable to allocate the task name");
    return -1;
  }
  ymsc_HeapFree(meter->task);
  meter->task = copy;
  notify(meter);
  return 0;
}

int32_t ymet_MeterInfoPrint(Ymet_MeterInfo* meter, double percent, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!meter) return 0;
  if (std::isnan(percent)) {
    e.fail(u"ymet_MeterInfoPrint", __LINE__, nullptr, u"Invalid percentage");
    return -1;
  }
  meter->percent = percent;
  meter->shown = meter->from + (meter->to - meter->from) * percent / 100.0;
  ++meter->printCount;
  notify(meter);
  return 0;
}

int32_t ymet_MeterInfoSet(Ymet_MeterInfo* meter, double from, double to) {
  if (!meter) return 0;
  meter->from = from;
  meter->to = to;
  meter->percent = 0.0;
  return 0;
}

int32_t ymet_MeterInfoGetRange(const Ymet_MeterInfo* meter, double* from, double* to) {
  double f = meter ? meter->from : 0.0;
  double t = meter ? meter->to : 100.0;
  if (from) *from = f;
  if (to) *to = t;
  return 0;
}

double ymet_MeterInfoGetPercent(const Ymet_MeterInfo* meter) {
  return meter ? meter->percent : 0.0;
}

int32_t ymet_MeterCancelQuery(Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (g_globalCancel.load()) return 1;
  if (!meter) return 0;
  ++meter->queryCount;
  if (meter->cancelAtQuery > 0 && meter->queryCount >= meter->cancelAtQuery) meter->cancelled = 1;
  if (!meter->cancelled && meter->callbacks.cancel &&
      meter->callbacks.cancel(meter->callbacks.context))
    meter->cancelled = 1;
  return meter->cancelled ? 1 : 0;
}

void ymet_MeterInfoCancel(Ymet_MeterInfo* meter) {
  if (meter) meter->cancelled = 1;
}

void ymet_SetGlobalCancel(int32_t flag) { g_globalCancel.store(flag ? 1 : 0); }

void ymet_SetDefaultCallbacks(const Ymet_MeterCallbacks* callbacks) {
  std::lock_guard<std::mutex> lock(g_defaultsMutex);
  g_defaults = callbacks ? *callbacks : Ymet_MeterCallbacks{};
}

Ymet_MeterCallbacks ymet_TerminalCallbacks(void) {
  Ymet_MeterCallbacks cb{};
  cb.show = terminalShow;
  cb.done = terminalDone;
  return cb;
}

}  // extern "C"
