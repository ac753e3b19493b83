// Input files: opening only regular files, without blocking on a FIFO, and
// reading text inputs whole within their size limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "yfio.hpp"

namespace sc::yfio {

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder, not a regular file";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

std::string tooLarge(size_t limit) {
  if (limit % (size_t{1} << 20) == 0)
    return "larger than the " + std::to_string(limit >> 20) + " MiB a text input may hold";
  return "larger than the " + std::to_string(limit) + " bytes a text input may hold";
}

}  // namespace

int openRegular(const std::string& path, int flags, struct stat& st, std::string& why) {
  // O_NONBLOCK makes the open of a FIFO return at once instead of waiting for
  // a writer; a regular file is then read in blocking mode as usual.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    why = kindOf(st.st_mode);
    ::close(fd);
    return -1;
  }
  // Back to blocking mode for whoever reads the descriptor: the flag was
  // only for the open.
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool readText(const std::string& path, size_t limit, std::string& bytes, std::string& why) {
  bytes.clear();
  struct stat st;
  const int fd = openRegular(path, 0, st, why);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The size at the open refuses a file too large before anything is read
  // or allocated; the loop below holds the limit if it grows meanwhile.
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) {
    why = tooLarge(limit);
    return false;
  }
  bytes.reserve(static_cast<size_t>(st.st_size));
  // The file may grow while it is read: reading stops one byte past the
  // limit, whatever its size was at the open.
  char chunk[65536];
  for (;;) {
    const size_t want = std::min(sizeof chunk, limit + 1 - bytes.size());
    const ssize_t n = ::read(fd, chunk, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      bytes.clear();
      return false;
    }
    if (n == 0) return true;
    bytes.append(chunk, static_cast<size_t>(n));
    if (bytes.size() > limit) {
      why = tooLarge(limit);
      bytes.clear();
      return false;
    }
  }
}

}  // namespace sc::yfio
