// Processes: start without a shell, end statuses delivered once by the pump
// (also after an early end), the refusals, and the reaper's manners toward
// the host (its children and its SIGCHLD handler).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "ysmg.h"

namespace sctest {
namespace {

// Filled by onEnd through the context pointer. Counting the calls, rather than setting a flag,
// lets a test notice a second delivery.
struct Ended {
  int calls = 0;
  // 1000 is neither an exit code (0 to 255) nor a negated signal number, so a status that was not
  // delivered cannot pass for a real one.
  int32_t status = 1000;
};

// The context must be the Ended given at registration, and it has to stay alive until the end is
// delivered.
int32_t onEnd(int32_t status, void* context) {
  auto* e = static_cast<Ended*>(context);
  ++e->calls;
  e->status = status;
  return 1;
}

// Pumps until the record has a call, for at most ten seconds.
bool pumpUntil(const Ended& e) {
  // The steady clock keeps a change of the system time from cutting the wait short or stretching
  // it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (e.calls == 0 && std::chrono::steady_clock::now() < deadline) ysmg_ProcessPump(100);
  // Read again after the loop, because the last pump before the deadline may have delivered the
  // end.
  return e.calls > 0;
}

// The words are taken by value and live until the call returns; argv only points into them. Starts
// with 1 as the first argument, and returns the id, or -1 on failure.
int64_t start(std::vector<std::u16string> words, Yerr_ErrorReport** err = nullptr) {
  std::vector<const Ytxt_Text*> argv;
  // The loop variable must be a reference: pointers taken from a copy would dangle after each
  // step.
  for (auto& w : words) argv.push_back(w.c_str());
  return ysmg_ProcessStart(1, static_cast<int32_t>(argv.size()), argv.data(), err);
}

TEST(Processes, EndStatusIsDeliveredOnceByThePump) {
  // A normal exit gives its exit code and a death by signal the negated signal number, so the
  // shell that kills itself ends with -SIGKILL and not with a code of 128 or more.
  struct Case {
    std::vector<std::u16string> argv;
    int32_t status;
  } cases[] = {
      {{u"/bin/true"}, 0},
      {{u"/bin/false"}, 1},
      {{u"/bin/sh", u"-c", u"exit 7"}, 7},
      {{u"/bin/sh", u"-c", u"kill -KILL $$"}, -SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.argv.back().c_str()));
    Yerr_ErrorReport* err = nullptr;
    const int64_t id = start(c.argv, &err);
    ASSERT_GT(id, 0) << chain(err);
    Ended e;
    ASSERT_EQ(ysmg_ProcessAddTermCallback(id, onEnd, &e, &err), 0) << chain(err);
    ASSERT_TRUE(pumpUntil(e));
    EXPECT_EQ(e.status, c.status);
    // One more pump gives a repeated delivery its chance to show before the count is checked.
    ysmg_ProcessPump(50);
    EXPECT_EQ(e.calls, 1);
  }
}

TEST(Processes, AnEndBeforeRegistrationIsStillDelivered) {
  TempDir dir;
  const std::string mark = dir.file("ran");
  const int64_t id = start({u"/bin/sh", u"-c", wide("touch '" + mark + "'; exit 3")});
  ASSERT_GT(id, 0);
  // The end is reaped (by the handler or by this pump) before anyone waits.
  for (int i = 0; i < 200 && !std::filesystem::exists(mark); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The shell makes the mark before it exits, so seeing the file does not yet mean that the
  // process has ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // With no callback registered there is nothing to deliver, but the status must be kept for the
  // registration below.
  EXPECT_EQ(ysmg_ProcessPump(0), 0);
  Ended e;
  ASSERT_EQ(ysmg_ProcessAddTermCallback(id, onEnd, &e, nullptr), 0);
  ASSERT_TRUE(pumpUntil(e));
  EXPECT_EQ(e.status, 3);
  // Delivered means forgotten: a second registration is refused.
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(ysmg_ProcessAddTermCallback(id, onEnd, &e, &err), -1);
  yerr_DeleteErrorReport(err);
}

TEST(Processes, ArgumentsReachTheProgramUnchanged) {
  TempDir dir;
  const std::string out = dir.file("args");
  // The word after the script becomes $0, so "$@" holds the five words that follow, printed one to
  // a line. Another shell in between would split "a b", expand $HOME and *, and cut at the
  // semicolon.
  const int64_t id = start({u"/bin/sh", u"-c", wide("printf '%s\\n' \"$@\" > '" + out + "'"), u"sh",
                            u"a b", u"$HOME", u"\"Quick Join\"", u"*", u";echo x"});
  ASSERT_GT(id, 0);
  Ended e;
  ASSERT_EQ(ysmg_ProcessAddTermCallback(id, onEnd, &e, nullptr), 0);
  ASSERT_TRUE(pumpUntil(e));
  // The file is read only after the end was delivered, when the shell has finished writing it.
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "a b\n$HOME\n\"Quick Join\"\n*\n;echo x\n");
}

TEST(Processes, BareNamesComeFromTheProductFolderOnly) {
  TempDir home;
  std::filesystem::create_directories(home.file("bin"));
  std::filesystem::create_symlink("/bin/true", home.file("bin/runner"));
  const char* old = std::getenv("VISTRA_HOME");
  // The value is copied because setenv may invalidate the pointer from getenv. From here on, old
  // only tells whether the variable was set.
  const std::string saved = old ? old : "";
  setenv("VISTRA_HOME", home.path().c_str(), 1);
  Yerr_ErrorReport* err = nullptr;
  const int64_t id = start({u"runner"}, &err);
  EXPECT_GT(id, 0) << chain(err);
  Ended e;
  // A failed start is recorded without leaving the test, so that the environment is still restored
  // at the end.
  if (id > 0) {
    ysmg_ProcessAddTermCallback(id, onEnd, &e, nullptr);
    EXPECT_TRUE(pumpUntil(e));
    EXPECT_EQ(e.status, 0);
  }
  // "true" is on PATH but not in the product folder.
  struct Refused {
    const char* what;
    std::vector<std::u16string> argv;
    // Takes VISTRA_HOME away for one case, which uses the name that has just worked, so the
    // missing variable is the only difference.
    bool unsetHome;
  } refused[] = {
      {"a name not in $VISTRA_HOME/bin", {u"true"}, false},
      {"VISTRA_HOME unset", {u"runner"}, true},
      {"an empty name", {u""}, false},
      {"a missing path", {wide(home.file("bin/none"))}, false},
      {"a folder", {wide(home.file("bin"))}, false},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    if (r.unsetHome) unsetenv("VISTRA_HOME");
    EXPECT_EQ(start(r.argv, &err), -1);
    EXPECT_NE(err, nullptr);
    yerr_DeleteErrorReport(err);
    // Cleared so that the next case cannot pass its check on the pointer of a deleted report.
    err = nullptr;
    setenv("VISTRA_HOME", home.path().c_str(), 1);
  }
  const Ytxt_Text* none[] = {nullptr};
  EXPECT_EQ(ysmg_ProcessStart(1, 1, none, &err), -1);
  yerr_DeleteErrorReport(err);
  // The same program starts with 1 as the first argument in the other tests, so here the 3 is what
  // gets refused.
  const Ytxt_Text* t[] = {u"/bin/true"};
  EXPECT_EQ(ysmg_ProcessStart(3, 1, t, &err), -1);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ysmg_ProcessAddTermCallback(999999999, onEnd, nullptr, &err), -1);
  yerr_DeleteErrorReport(err);
  // A variable that was not set is removed again, since an empty value is not the same as none.
  if (old)
    setenv("VISTRA_HOME", saved.c_str(), 1);
  else
    unsetenv("VISTRA_HOME");
}

TEST(Processes, InjectedFailuresFailOneCall) {
  Yerr_ErrorReport* err = nullptr;
  // 1 makes the next start fail, while 2 further down lets the start through and fails the
  // registration.
  ysmg_ProcessTestFail(1);
  EXPECT_EQ(start({u"/bin/true"}, &err), -1);
  yerr_DeleteErrorReport(err);
  ysmg_ProcessTestFail(2);
  const int64_t id = start({u"/bin/true"}, &err);
  ASSERT_GT(id, 0);
  Ended e;
  EXPECT_EQ(ysmg_ProcessAddTermCallback(id, onEnd, &e, &err), -1);
  yerr_DeleteErrorReport(err);
  // The same id is accepted on the second try, so a failed registration must not lose the process.
  ASSERT_EQ(ysmg_ProcessAddTermCallback(id, onEnd, &e, &err), 0);
  EXPECT_TRUE(pumpUntil(e));
}

// The host's half, run in a new process so that the host's handler is in
// place before the platform installs its own.
volatile sig_atomic_t g_hostSignals = 0;
// Writes only a volatile sig_atomic_t, which a signal handler is allowed to do.
void hostHandler(int) { g_hostSignals = g_hostSignals + 1; }

TEST(ProcessesInAnotherProcess, DISABLED_HostKeepsItsChildrenAndHandler) {
  struct sigaction sa = {};
  sa.sa_handler = hostHandler;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGCHLD, &sa, nullptr), 0);
  const pid_t own = fork();
  // _exit leaves the forked copy without running the exit handlers it inherited from the test
  // program.
  if (own == 0) _exit(5);
  const int64_t id = start({u"/bin/sh", u"-c", u"exit 4"});
  ASSERT_GT(id, 0);
  Ended e;
  ASSERT_EQ(ysmg_ProcessAddTermCallback(id, onEnd, &e, nullptr), 0);
  ASSERT_TRUE(pumpUntil(e));
  EXPECT_EQ(e.status, 4);
  int st = 0;
  // Had the reaper waited for any child at all, it would have taken this status and waitpid would
  // return -1 here.
  ASSERT_EQ(waitpid(own, &st, 0), own);  // the host's child kept its status
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 5);
  EXPECT_GT(g_hostSignals, 0);
}

TEST(Processes, TheReaperLeavesTheHostsChildrenAndChainsItsHandler) {
  const pid_t child = fork();
  if (child == 0) {
    // Running the program's own file again gives a process in which no platform handler has been
    // installed. The filter spells out the disabled test's full name, so a rename has to be made
    // here too.
    execl("/proc/self/exe", "platform_tests", "--gtest_also_run_disabled_tests",
          "--gtest_filter=ProcessesInAnotherProcess.DISABLED_HostKeepsItsChildrenAndHandler",
          "--gtest_brief=1", static_cast<char*>(nullptr));
    // Reached only when execl fails; 127 then fails the exit check at the end.
    _exit(127);
  }
  ASSERT_GT(child, 0);
  int st = 0;
  pid_t r = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polling with WNOHANG keeps a hung child from blocking the whole run.
  while ((r = waitpid(child, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The child is killed and collected so that it does not linger, but r stays 0, and the assertion
  // below then reports the timeout.
  if (r == 0) kill(child, SIGKILL), waitpid(child, &st, 0);
  ASSERT_EQ(r, child) << "the child did not finish";
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

}  // namespace
}  // namespace sctest
