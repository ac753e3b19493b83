// The pixel loops run with AVX2 where the processor has it; the baseline
// loops (SEAMCRAFT_NO_AVX2 set) must give what the tests of the vector loops
// expect.  This test program is started again with the variable set, on
// those tests.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "radiometry_fixtures.hpp"

namespace sctest::radtest {
namespace {

TEST(VectorLoops, BaselineLoopsPassTheSameTests) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    setenv("SEAMCRAFT_NO_AVX2", "1", 1);
    execl("/proc/self/exe", "radiometry_tests",
          "--gtest_filter=DodgingPieces.*:DodgingReaders.*:DodgingGrid.SampledSumsOfEveryStep:"
          "ColourBalanceInfos.RowTermsMatchTheFormula:ColourBalanceSlots.*:"
          "ColourBalanceAppliers.*",
          "--gtest_brief=1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("PASSED"), std::string::npos) << out;
}

}  // namespace
}  // namespace sctest::radtest
