// Processes of the batch subsystem: starting a program without a shell, and
// delivering its end to a callback on the thread that pumps.
//
// The reaper is a SIGCHLD handler over a fixed table of the processes
// started here.  It waits (WNOHANG) for each of them by its own id, never
// for any child, so that the host's own children keep their statuses for
// the host; then it writes one byte into a self-pipe, which wakes the pump,
// and calls the handler the host had installed before.  The handler touches
// only lock-free atomics, waitpid and write, all async-signal-safe.  The
// pump reaps too (a start races with its own SIGCHLD), and it alone calls
// the callbacks, outside every lock, so that a callback may start processes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "yerr.hpp"
#include "ysmg.h"
#include "ytxt.hpp"

extern char** environ;

namespace {

// The table's size bounds the processes tracked at once (started and not
// yet delivered); a batch job starts one or two.
constexpr int kSlots = 1024;
// A slot's life: free -> starting (reserved by a start) -> running ->
// reaping (one reaper waits for it) -> ended -> free (delivered).
enum SlotState : int { kFree = 0, kStarting, kRunning, kReaping, kEnded };
// The status of a process whose end another waiter of the host took.
constexpr int kStatusLost = 255;

struct ProcessSlot {
  std::atomic<int> state{kFree};
  std::atomic<pid_t> pid{0};
  std::atomic<int> status{0};
};

struct Callback {
  Ysmg_ProcessEndFunc func;
  void* context;
};

ProcessSlot g_slots[kSlots];
int g_pipe[2] = {-1, -1};
struct sigaction g_previous;
std::atomic<bool> g_installed{false};
std::mutex g_mutex;                       // installation, starts, the callbacks
std::map<int64_t, Callback> g_callbacks;  // by process id
std::atomic<int> g_failStart{0};
std::atomic<int> g_failRegister{0};

int decodeStatus(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return -WTERMSIG(st);
  return kStatusLost;
}

// Waits without blocking for each running process of the table.  Called by
// the signal handler and by the pump; the reaping state keeps two of them
// off one process.
void reapOwn() {
  for (ProcessSlot& s : g_slots) {
    int expected = kRunning;
    if (!s.state.compare_exchange_strong(expected, kReaping)) continue;
    const pid_t pid = s.pid.load();
    int st = 0;
    pid_t r;
    do {
      r = waitpid(pid, &st, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
      s.status.store(decodeStatus(st));
      s.state.store(kEnded);
    } else if (r < 0 && errno == ECHILD) {
      s.status.store(kStatusLost);
      s.state.store(kEnded);
    } else {
      s.state.store(kRunning);
    }
  }
}

void onChild(int sig, siginfo_t* info, void* uctx) {
  const int saved = errno;
  reapOwn();
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    ssize_t ignored = write(g_pipe[1], &byte, 1);  // a full pipe is awake already
    (void)ignored;
  }
  errno = saved;
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) g_previous.sa_sigaction(sig, info, uctx);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN &&
             g_previous.sa_handler != nullptr) {
    g_previous.sa_handler(sig);
  }
}

// Installs the pipe and the handler once (under g_mutex); false with the
// reason when the system refuses.
bool install(std::string& why) {
  if (g_installed.load()) return true;
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    why = std::strerror(errno);
    return false;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = onChild;
  sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGCHLD, &sa, &g_previous) != 0) {
    why = std::strerror(errno);
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    return false;
  }
  g_installed.store(true);
  return true;
}

// The program a name stands for: as given with a "/", else in the product's
// own folder of programs; empty with a reason when there is none or it is
// not a regular file that may be run.
std::string programPath(std::u16string_view name, std::string& why) {
  std::string path;
  if (name.find(u'/') != std::u16string_view::npos) {
    path = sc::ytxt::toUtf8(name);
  } else {
    const char* home = std::getenv("VISTRA_HOME");
    if (!home || !*home) {
      why = "VISTRA_HOME is not set";
      return {};
    }
    path = std::string(home) + "/bin/" + sc::ytxt::toUtf8(name);
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
    why = "no program " + path;
    return {};
  }
  return path;
}

void drainPipe() {
  char buf[64];
  while (read(g_pipe[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace

extern "C" {

int64_t ysmg_ProcessStart(int32_t mode, int32_t argc, const Ytxt_Text* const* argv,
                          Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"ysmg_ProcessStart";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, int64_t{-1}, [&]() -> int64_t {
    if (g_failStart.exchange(0))
      return e.fail(kOrigin, __LINE__, nullptr, u"Process start refused (test)"), -1;
    if (mode != 1 && mode != 2)
      return e.fail(kOrigin, __LINE__, nullptr, u"Unknown start mode %d", mode), -1;
    if (argc < 1 || !argv || !argv[0] || !argv[0][0])
      return e.fail(kOrigin, __LINE__, nullptr, u"No program given"), -1;
    std::vector<std::string> words;
    for (int32_t i = 0; i < argc; ++i) {
      if (!argv[i]) return e.fail(kOrigin, __LINE__, nullptr, u"Argument %d is null", i), -1;
      words.push_back(sc::ytxt::toUtf8(argv[i]));
    }
    std::string why;
    const std::string path = programPath(argv[0], why);
    if (path.empty())
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to start %s: %hs", argv[0], why.c_str()),
             -1;

    std::lock_guard<std::mutex> lock(g_mutex);
    if (!install(why))
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to watch processes: %hs", why.c_str()), -1;
    ProcessSlot* slot = nullptr;
    for (ProcessSlot& s : g_slots) {
      int expected = kFree;
      if (s.state.compare_exchange_strong(expected, kStarting)) {
        slot = &s;
        break;
      }
    }
    if (!slot) return e.fail(kOrigin, __LINE__, nullptr, u"Too many processes running"), -1;

    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    // The child starts with no signal blocked and with the default actions
    // of the two signals a host commonly ignores or catches.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
      slot->state.store(kFree);
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to start %hs: %hs", path.c_str(),
                    std::strerror(rc)),
             -1;
    }
    slot->pid.store(pid);
    slot->state.store(kRunning);
    (void)mode;  // both modes start the same way
    return static_cast<int64_t>(pid);
  });
}

Ytxt_Text* ysmg_ProcessFind(const Ytxt_Text* name, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"ysmg_ProcessFind";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, static_cast<Ytxt_Text*>(nullptr), [&]() -> Ytxt_Text* {
    if (!name || !*name) return e.fail(kOrigin, __LINE__, nullptr, u"No program given"), nullptr;
    std::string why;
    const std::string path = programPath(name, why);
    if (path.empty())
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to find %s: %hs", name, why.c_str()),
             nullptr;
    Ytxt_Text* copy = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(path));
    if (!copy) e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return copy;
  });
}

int32_t ysmg_ProcessAddTermCallback(int64_t id, Ysmg_ProcessEndFunc callback, void* context,
                                    Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"ysmg_ProcessAddTermCallback";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, -1, [&]() -> int32_t {
    if (g_failRegister.exchange(0))
      return e.fail(kOrigin, __LINE__, nullptr, u"Callback registration refused (test)"), -1;
    if (!callback) return e.fail(kOrigin, __LINE__, nullptr, u"No callback given"), -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    bool known = false;
    for (const ProcessSlot& s : g_slots) {
      const int state = s.state.load();
      if (state != kFree && state != kStarting && s.pid.load() == id) known = true;
    }
    if (!known)
      return e.fail(kOrigin, __LINE__, nullptr, u"No process %lld is watched",
                    static_cast<long long>(id)),
             -1;
    if (!g_callbacks.emplace(id, Callback{callback, context}).second)
      return e.fail(kOrigin, __LINE__, nullptr, u"Process %lld has a callback already",
                    static_cast<long long>(id)),
             -1;
    // An end reaped already is due at once: wake the next pump.
    const char byte = 1;
    ssize_t ignored = write(g_pipe[1], &byte, 1);
    (void)ignored;
    return 0;
  });
}

int32_t ysmg_ProcessPump(int32_t timeoutMs) {
  if (!g_installed.load()) return 0;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    drainPipe();
    reapOwn();
    struct Due {
      Callback cb;
      int status;
    };
    std::vector<Due> due;
    sc::yerr::guardQuiet(u"ysmg_ProcessPump", [&] {
      std::lock_guard<std::mutex> lock(g_mutex);
      for (ProcessSlot& s : g_slots) {
        if (s.state.load() != kEnded) continue;
        auto it = g_callbacks.find(s.pid.load());
        if (it == g_callbacks.end()) continue;
        due.push_back({it->second, s.status.load()});
        g_callbacks.erase(it);
        s.state.store(kFree);
      }
    });
    for (const Due& d : due) d.cb.func(d.status, d.cb.context);
    if (!due.empty()) return static_cast<int32_t>(due.size());
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    struct pollfd p = {g_pipe[0], POLLIN, 0};
    // A short slice bounds the wait for an end whose signal went to a
    // thread that blocks SIGCHLD (the pump then reaps it itself).
    poll(&p, 1, static_cast<int>(left < 50 ? left : 50));
  }
}

void ysmg_ProcessTestFail(int32_t call) {
  g_failStart.store(call == 1);
  g_failRegister.store(call == 2);
}

}  // extern "C"
