// Progress meters: range arithmetic, cancel flags, callbacks and the
// terminal bar.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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

// The terminal meter.  On a terminal it draws "task [#####.....]  42%" on one
// line, redrawn in place; without one it writes a plain line per quarter.  A
// task ends its line: at 100% when it is finished, so that what is written
// after it starts on a fresh line (the library's loops often stop short of
// 100%, and the meter's deletion is what says that the task is over).
struct TerminalState {
  bool open = false;  // a bar is drawn and its line not yet ended
  int lastPct = -1;   // the percentage last written, -1 when none
  std::u16string lastLabel;
};
thread_local TerminalState t_terminal;
// Set while ymet_MeterInfoDelete calls the done callback: the meter was
// cancelled, so its line ends where it stopped instead of at 100%.
thread_local bool t_endingCancelled = false;

// What the meter shows: the task, or the title while there is no task; a
// task that does not begin with the title (which it often repeats, as in
// "Computing active area for a.tif" under "Computing Active Area") is shown
// after it.
std::u16string labelOf(std::u16string_view title, std::u16string_view task) {
  if (task.empty()) return std::u16string(title);
  if (title.empty() || (task.size() >= title.size() &&
                        sc::ytxt::equalsIgnoreCase(task.substr(0, title.size()), title)))
    return std::u16string(task);
  return std::u16string(title) + u": " + std::u16string(task);
}

// The columns of the terminal on fd: its window size, else COLUMNS, else 80.
int terminalColumns(int fd) {
  struct winsize ws {};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  if (const char* env = std::getenv("COLUMNS")) {
    char* end = nullptr;
    long n = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && n > 0 && n <= 10000) return static_cast<int>(n);
  }
  return 80;
}

// The characters of s (a surrogate pair is one), cut to at most room of them
// and padded with spaces to exactly room.  A long text keeps its beginning
// and its end, which tend to name the file, joined by "...".
std::u16string fitted(std::u16string_view s, size_t room) {
  std::vector<std::u16string_view> chars;
  for (size_t i = 0; i < s.size();) {
    size_t n = (s[i] >= 0xD800 && s[i] < 0xDC00 && i + 1 < s.size()) ? 2 : 1;
    chars.push_back(s.substr(i, n));
    i += n;
  }
  std::u16string out;
  if (chars.size() <= room) {
    for (auto c : chars) out += c;
  } else if (room < 5) {
    for (size_t i = 0; i < room; ++i) out += chars[i];
  } else {
    const size_t head = (room - 3) / 3, tail = room - 3 - head;
    for (size_t i = 0; i < head; ++i) out += chars[i];
    out += u"...";
    for (size_t i = chars.size() - tail; i < chars.size(); ++i) out += chars[i];
  }
  out.append(room - std::min(room, chars.size()), u' ');
  return out;
}

// Draws the bar line over the current one.  The line fills the terminal's
// width but its last column, so that the terminal never wraps it; the bar
// shrinks on a narrow terminal and is left out on a very narrow one.
void drawBar(const std::u16string& label, int pct, bool endLine) {
  const int usable = std::max(6, terminalColumns(2) - 1);
  constexpr int kPctWidth = 5;  // " 100%"
  int barWidth = std::min(30, (usable - kPctWidth) / 4);
  if (barWidth < 5) barWidth = 0;
  const int labelRoom = usable - kPctWidth - (barWidth ? barWidth + 3 : 0);
  std::string line(1, '\r');
  line += sc::ytxt::toUtf8(fitted(label, static_cast<size_t>(labelRoom)));
  if (barWidth) {
    const int filled = pct * barWidth / 100;
    line += " [";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(barWidth - filled), '.');
    line += "]";
  }
  char pctText[8];
  std::snprintf(pctText, sizeof pctText, " %3d%%", pct);
  line += pctText;
  if (endLine) line += "\n";
  // What the program wrote to standard output before comes first.
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void writePlain(const std::u16string& label, int pct) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s %3d%%\n", sc::ytxt::toUtf8(label).c_str(), pct);
  std::fflush(stderr);
}

void terminalShow(void*, const Ytxt_Text* title, const Ytxt_Text* task, double shown) {
  TerminalState& state = t_terminal;
  const int pct = static_cast<int>(std::lround(std::fmin(100.0, std::fmax(0.0, shown))));
  std::u16string label = labelOf(sc::ytxt::view(title), sc::ytxt::view(task));
  if (pct == state.lastPct && label == state.lastLabel) return;
  const bool labelChanged = label != state.lastLabel;
  if (!isatty(2)) {
    if (!labelChanged && state.lastPct >= 0 && pct / 25 == state.lastPct / 25) return;
    writePlain(label, pct);
  } else {
    drawBar(label, pct, pct >= 100);
    state.open = pct < 100;
  }
  state.lastPct = pct;
  state.lastLabel = std::move(label);
}

// The task is over: its line ends, at 100% unless it was cancelled.
void terminalDone(void*) {
  TerminalState& state = t_terminal;
  if (state.lastPct >= 0) {
    std::u16string label = state.lastLabel;
    const int pct = t_endingCancelled ? state.lastPct : 100;
    if (t_endingCancelled) label += u" (cancelled)";
    if (isatty(2)) {
      if (state.open) drawBar(label, pct, true);
    } else if (state.lastPct < 100) {
      writePlain(label, pct);
    }
  }
  state = TerminalState{};
}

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
  if (meter->callbacks.done) {
    t_endingCancelled = meter->cancelled != 0 || g_globalCancel.load() != 0;
    meter->callbacks.done(meter->callbacks.context);
    t_endingCancelled = false;
  }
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
