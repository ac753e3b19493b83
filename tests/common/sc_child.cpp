// Test parts in a forked child: a pipe carries the body's result back, poll()
// bounds the wait, and setrlimit(RLIMIT_AS) bounds the child's memory.
#include "sc_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sctest {

namespace {

// The bytes this process has mapped (VmSize), or 0 when unknown.
size_t mappedBytes() {
  // The line gives kilobytes after a label of seven characters. stoull() skips the blanks and
  // stops at the unit, so "VmSize:   2048 kB" gives 2048 * 1024 = 2097152.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

void writeAll(int fd, const std::string& s) {
  for (size_t done = 0; done < s.size();) {
    // A pipe may take only part of the data, so the loop goes on from what was written. An
    // interrupted call is repeated, and any other error ends the writing without a report.
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// Decided at compile time. GCC defines the macro tested first, and Clang is asked through
// __has_feature, which stands in an #if of its own because a compiler without it could not parse
// the expression.
bool addressSpaceLimitWorks() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

ChildRun runInChild(const std::function<std::string()>& body, int seconds,
                    size_t extraAddressSpace) {
  ChildRun run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  // Text still in the stdio buffers would be copied by fork() and could be printed twice, once by
  // each process.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (pid == 0) {
    ::close(fds[0]);
    if (extraAddressSpace > 0 && addressSpaceLimitWorks()) {
      // RLIMIT_AS bounds the whole address space, so what is already mapped is added: 300 MB
      // mapped and 64 MB extra give a limit of 364 MB. It is set in the child, so the parent keeps
      // its own limit.
      const rlim_t limit = static_cast<rlim_t>(mappedBytes() + extraAddressSpace);
      const struct rlimit rl = {limit, limit};
      if (::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(3);
    }
    // Whatever happens, the child never returns into the test program.
    try {
      writeAll(fds[1], body());
    } catch (...) {
      ::_exit(4);
    }
    ::close(fds[1]);
    ::_exit(0);  // no atexit handlers, no leak check of the copied heap
  }
  ::close(fds[1]);
  // The end time is fixed once, so interrupted polls and output arriving in pieces do not lengthen
  // the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      break;
    }
    struct pollfd p = {fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      run.timedOut = true;
      break;
    }
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means that the write end is closed, which needs the parent's own copy closed
    // above. Reading comes before waitpid() because a child with more output than the pipe holds
    // would block until someone reads.
    if (n <= 0) break;
    run.output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  // The kill has to come before the wait below, which has no time limit of its own. The child is
  // reaped in either case, so no zombie is left.
  if (run.timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The parent's own SIGKILL is not reported as a signal of the body. Exit codes 3 (limit not set)
  // and 4 (exception) leave finished false.
  if (WIFSIGNALED(status) && !run.timedOut) run.signal = WTERMSIG(status);
  run.finished = !run.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

std::string describe(const ChildRun& run) {
  std::ostringstream s;
  if (run.timedOut)
    s << "did not finish in time";
  else if (run.signal)
    s << "ended by signal " << run.signal;
  else if (!run.finished)
    s << "failed";
  else
    s << "finished";
  s << "; output: \"" << run.output << "\"";
  return s.str();
}

bool rerunWithVariable(const char* variable, const char* filter, std::string& output) {
  output.clear();
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // Both streams go into the one pipe, so output holds them together. The variable is set after
    // the fork and so does not reach the parent's environment.
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    setenv(variable, "1", 1);
    const std::string filterArg = std::string("--gtest_filter=") + filter;
    execl("/proc/self/exe", "rerun", filterArg.c_str(), "--gtest_brief=1",
          static_cast<char*>(nullptr));
    // Reached only when execl() fails; the code makes the result false.
    _exit(127);
  }
  // Without this the loop below would never see the end of the output, as the parent would itself
  // hold a write end open.
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         output.find("PASSED") != std::string::npos;
}

}  // namespace sctest
