// C++ helpers for reading input files: every reader of outside input opens
// its file through openRegular(), so that a FIFO, a device or a folder given
// as a file is refused with a report instead of blocking the reader or
// feeding it without end; text inputs are read whole through readText().
#ifndef YFIO_HPP
#define YFIO_HPP

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "yfio.h"

namespace sc::yfio {

// The most bytes a text input may hold (see yfio.h).
inline constexpr size_t kMaxTextBytes = YFIO_MAX_TEXT_BYTES;

// Opens path for reading (flags are added to O_RDONLY) without waiting for a
// writer, and keeps it open only when it is a regular file: the descriptor,
// in blocking mode again, with its status in st; or -1 with why.  Checking
// after the open (on the descriptor) leaves no gap in which the name could
// be swapped for something else.
int openRegular(const std::string& path, int flags, struct stat& st, std::string& why);

// Reads the whole regular file path of at most limit bytes into bytes; false
// with why ("not a regular file", the limit exceeded, or the system's text).
bool readText(const std::string& path, size_t limit, std::string& bytes, std::string& why);

}  // namespace sc::yfio

#endif
