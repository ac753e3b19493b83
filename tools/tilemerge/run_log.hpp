// The run record of the batch programs: one JSON line a run, appended to
// the file a variable names, with what the program was given and did.
#ifndef TOOLS_TILEMERGE_RUN_LOG_HPP
#define TOOLS_TILEMERGE_RUN_LOG_HPP

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sc::tools {

// s as a JSON string (UTF-8 passes through; control characters escaped).
inline std::string jsonString(const std::string& s) {
  std::string out(1, '"');
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

inline std::string jsonList(const std::vector<std::string>& items) {
  std::string out(1, '[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += jsonString(items[i]);
  }
  out += ']';
  return out;
}

// A record of fields in the order added, written as one line.
class RunRecord {
 public:
  void text(const char* key, const std::string& value) { add(key, jsonString(value)); }
  void list(const char* key, const std::vector<std::string>& value) { add(key, jsonList(value)); }
  void number(const char* key, long value) { add(key, std::to_string(value)); }
  void flag(const char* key, bool value) { add(key, value ? "true" : "false"); }
  // Appends the line to the file named by variable (nothing when unset),
  // with one write, so that lines of runs at the same time do not mix.
  void append(const char* variable) const {
    const char* path = std::getenv(variable);
    if (!path || !*path) return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string line(1, '{');
    line += body_;
    line += "}\n";
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
  }

 private:
  void add(const char* key, const std::string& json) {
    if (!body_.empty()) body_ += ',';
    body_ += jsonString(key);
    body_ += ':';
    body_ += json;
  }
  std::string body_;
};

}  // namespace sc::tools

#endif
