// The terminal meter as a user sees it: standard error is put on a
// pseudo-terminal (or a plain file), a meter runs the way the corner search
// runs it (a title, a task naming a file, prints that stop short of 100%, then
// deletion), and what the terminal then shows is rebuilt from the bytes
// written.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sc_test.hpp"
#include "ymet.h"

namespace {

constexpr char16_t kTitle[] = u"Computing Active Area";
constexpr char16_t kTask[] =
    u"Computing active area for /tmp/a-rather-long-folder/of-demo-output/active_area_0_0.tif";

// Sets or clears an environment variable for the scope, then restores it.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Runs fn with file descriptor 2 on fd, then puts standard error back.
void withStderrOn(int fd, const std::function<void()>& fn) {
  std::fflush(stderr);
  const int saved = dup(2);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(fd, 2), 2);
  fn();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
}

// What a terminal shows after the bytes: carriage return goes to column 0,
// line feed down a line, other characters overwrite (a UTF-8 sequence is one
// column).  reach is the columns each line reached, trailing spaces included.
struct Screen {
  std::vector<std::string> lines;
  std::vector<size_t> reach;
};

Screen screenOf(const std::string& bytes) {
  Screen s;
  std::vector<std::vector<std::string>> cells(1);
  size_t row = 0, col = 0;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r') {
      col = 0, ++i;
    } else if (b == '\n') {
      if (++row == cells.size()) cells.emplace_back();
      ++i;
    } else {
      size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      if (cells[row].size() <= col) cells[row].resize(col + 1, " ");
      cells[row][col++] = bytes.substr(i, n);
      i += n;
    }
  }
  for (const auto& r : cells) {
    std::string line;
    for (const auto& c : r) line += c;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    s.lines.push_back(line);
    s.reach.push_back(r.size());
  }
  while (!s.lines.empty() && s.lines.back().empty()) {
    s.lines.pop_back();
    s.reach.pop_back();
  }
  return s;
}

// Runs fn with standard error on a new pseudo-terminal of the given width
// (0: the terminal reports none) and returns what it shows.
Screen onTerminal(unsigned short columns, const std::function<void()>& fn) {
  int master = -1, slave = -1;
  struct winsize ws {};
  ws.ws_row = 24;
  ws.ws_col = columns;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return {};
  }
  withStderrOn(slave, fn);
  close(slave);
  // The pseudo-terminal holds everything written; read it without blocking.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string bytes;
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
    bytes.append(buf, static_cast<size_t>(n));
  close(master);
  return screenOf(bytes);
}

// The corner search's use of a meter; cancelled asks to cancel before the
// meter goes away.  Then a result line follows.
void cornerSearch(bool cancelled = false) {
  const Ymet_MeterCallbacks terminal = ymet_TerminalCallbacks();
  Ymet_MeterInfo* m = ymet_MeterInfoCreateWithCallbacks(kTitle, &terminal, nullptr);
  ymet_MeterInfoChangeTaskName(m, kTask, nullptr);
  for (double p : {0.0, 30.0, 55.0, 84.0}) ymet_MeterInfoPrint(m, p, nullptr);
  if (cancelled) ymet_MeterInfoCancel(m);
  ymet_MeterInfoDelete(m);
  std::fputs("corner 0: (720947.6, 5155479.9)\n", stderr);
}

TEST(TerminalMeter, AFinishedTaskEndsItsLineAt100AndFitsTheWidth) {
  struct Case {
    unsigned short winsize;  // 0: the terminal reports no size
    const char* columnsEnv;  // COLUMNS, or null
    size_t expectedWidth;
  };
  const Case cases[] = {{50, nullptr, 50}, {132, "40", 132}, {0, "64", 64},
                        {0, nullptr, 80},  {0, "junk", 80},  {12, nullptr, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE("winsize " + std::to_string(c.winsize) + ", COLUMNS " +
                 (c.columnsEnv ? c.columnsEnv : "unset"));
    EnvVar columns("COLUMNS", c.columnsEnv);
    Screen s = onTerminal(c.winsize, [] { cornerSearch(); });
    ASSERT_EQ(s.lines.size(), 2u);
    // The bar never reaches the last column, so the terminal never wraps it.
    EXPECT_EQ(s.reach[0], c.expectedWidth - 1);
    const std::string& bar = s.lines[0];
    EXPECT_TRUE(bar.ends_with("100%")) << bar;
    EXPECT_EQ(bar.find("Computing Active Area"), std::string::npos) << bar;
    if (c.expectedWidth >= 64) {
      // A task too long for the line is cut in the middle, so that the file
      // name stays; the bar is full.
      const std::string task = sctest::utf8(kTask);
      const bool whole = bar.starts_with(task + " ");
      EXPECT_EQ(whole, c.expectedWidth > 120) << bar;
      if (!whole) {
        EXPECT_TRUE(bar.starts_with("Computing ")) << bar;
        const size_t cut = bar.find("...");
        EXPECT_LT(cut, bar.find("/active_area_0_0.tif [")) << bar;
      }
      const size_t open = bar.find('['), close = bar.find(']');
      ASSERT_LT(open, close) << bar;
      EXPECT_GE(close - open - 1, 10u) << bar;
      EXPECT_EQ(bar.substr(open + 1, close - open - 1).find_first_not_of('#'), std::string::npos)
          << bar;
    }
    EXPECT_EQ(s.lines[1], "corner 0: (720947.6, 5155479.9)");
  }
}

TEST(TerminalMeter, LinesOfTasksCancelsAndTitles) {
  EnvVar columns("COLUMNS", nullptr);
  // A cancelled task ends its line where it stopped.
  Screen s = onTerminal(100, [] { cornerSearch(true); });
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_TRUE(s.lines[0].ends_with(" 84%")) << s.lines[0];
  EXPECT_NE(s.lines[0].find("(cancelled)"), std::string::npos) << s.lines[0];
  EXPECT_EQ(s.lines[1], "corner 0: (720947.6, 5155479.9)");

  // A task that reaches 100% itself ends its line once; two meters, one after
  // the other, get a line each; a task that does not repeat the title follows
  // it, and a meter without a task shows its title.
  s = onTerminal(100, [] {
    const Ymet_MeterCallbacks terminal = ymet_TerminalCallbacks();
    Ymet_MeterInfo* a =
        ymet_MeterInfoCreateWithCallbacks(u"Opening Mosaic File", &terminal, nullptr);
    ymet_MeterInfoChangeTaskName(a, u"Reading image nodes", nullptr);
    for (double p : {0.0, 50.0, 100.0, 100.0}) ymet_MeterInfoPrint(a, p, nullptr);
    ymet_MeterInfoDelete(a);
    Ymet_MeterInfo* b = ymet_MeterInfoCreateWithCallbacks(u"Platform check", &terminal, nullptr);
    ymet_MeterInfoPrint(b, 25, nullptr);
    ymet_MeterInfoDelete(b);
    std::fputs("next\n", stderr);
  });
  ASSERT_EQ(s.lines.size(), 3u);
  EXPECT_TRUE(s.lines[0].starts_with("Opening Mosaic File: Reading image nodes ")) << s.lines[0];
  EXPECT_TRUE(s.lines[0].ends_with("100%")) << s.lines[0];
  EXPECT_TRUE(s.lines[1].starts_with("Platform check ")) << s.lines[1];
  EXPECT_TRUE(s.lines[1].ends_with("100%")) << s.lines[1];
  EXPECT_EQ(s.lines[2], "next");
}

TEST(TerminalMeter, WithoutATerminalAFinishedTaskWritesItsLastLineAt100) {
  sctest::TempDir dir;
  const std::string path = dir.file("log.txt");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  withStderrOn(fd, [] { cornerSearch(); });
  close(fd);
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> lines;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) lines.emplace_back(buf);
  std::fclose(f);
  const std::string task = sctest::utf8(kTask);
  ASSERT_GE(lines.size(), 3u);
  // Plain lines, the whole task text (a log is not cut), the title not
  // repeated before it, and the last one at 100%.
  for (const std::string& l : lines) EXPECT_EQ(l.find("\r"), std::string::npos);
  EXPECT_EQ(lines[0], "Computing Active Area   0%\n");
  EXPECT_EQ(lines[lines.size() - 2], task + " 100%\n");
  EXPECT_EQ(lines.back(), "corner 0: (720947.6, 5155479.9)\n");
  for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(task)) << lines[i];
}

}  // namespace
