// The simple kernels run their AVX2 loops where the processor has them; the
// baseline loops (SEAMCRAFT_NO_AVX2 set) must give the same values: this
// program is started again with the variable set, on the kernel tests and
// on a digest of random blocks that both runs compute.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine_fixtures.hpp"
#include "simple_operations_internal.hpp"

using namespace sctest::engtest;

namespace {

// Every operation over random blocks (some mosaic pixels empty, some inputs
// equal to the mosaic, masks and null masks with holes), in both forms:
// a digest of the bits of every result.
std::string kernelDigest() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(0, 9), bit(0, 4);
  uint64_t digest = 1469598103934665603ull;
  auto add = [&](double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    digest = (digest ^ bits) * 1099511628211ull;
  };
  for (int round = 0; round < 8; ++round) {
    const int32_t w = 61 + round % 4, h = 50;  // rows of odd lengths too
    for (int32_t code = 0; code < 4; ++code) {
      Block in(3, w, h), mos(3, w, h), m = mask(w, h), nm = mask(w, h, 0);
      for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
          for (int32_t b = 0; b < 3; ++b) {
            in.set(b, c, r, value(random) * 0.5);
            mos.set(b, c, r, bit(random) == 0 ? 0.0 : value(random) * 0.5);
          }
          m.set(0, c, r, r % 7 == 0 ? 1 : bit(random) != 0);
          nm.set(0, c, r, bit(random) == 0);
        }
      Block one(1, w, h);
      for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) one.set(0, c, r, mos.at(0, c, r));
      double nulls[2] = {1.0, 2.5};
      Yimg_NullValues nv{2, nulls};
      sc::eng::simpleKernelX(code, in.get(), mos.get(), m.rect(0), w, h, 0.0,
                             round % 2 ? nm.rect(0) : nullptr);
      sc::eng::simpleKernel(code, in.rect(0), one.rect(0), m.rect(0), w, h, 0.0, &nv);
      for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
          for (int32_t b = 0; b < 3; ++b) add(mos.at(b, c, r));
          add(one.at(0, c, r));
        }
    }
  }
  std::ostringstream out;
  out << std::hex << digest;
  return out.str();
}

}  // namespace

TEST(KernelLoops, DISABLED_WriteDigest) {
  const char* file = std::getenv("SC_KERNEL_DIGEST");
  ASSERT_NE(file, nullptr);
  std::ofstream(file) << kernelDigest();
}

TEST(KernelLoops, BaselineLoopsGiveTheValuesOfTheVectorLoops) {
  sctest::TempDir dir;
  const std::string file = dir.file("digest");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    setenv("SEAMCRAFT_NO_AVX2", "1", 1);
    setenv("SC_KERNEL_DIGEST", file.c_str(), 1);
    execl("/proc/self/exe", "engine_tests",
          "--gtest_filter=SimpleKernels.*:KernelLoops.DISABLED_WriteDigest",
          "--gtest_also_run_disabled_tests", "--gtest_brief=1", static_cast<char*>(nullptr));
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
  std::string baseline;
  std::ifstream(file) >> baseline;
  EXPECT_EQ(baseline, kernelDigest());
}
