// Files: text I/O over UTF-8 files with character positions, formatted
// output, and the scanner used by the numbered file-name list.
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "yerr.hpp"
#include "yfio.h"
#include "yfio.hpp"
#include "ymsc.h"
#include "ytxt.hpp"

struct Yfio_File {
  std::string path;
  bool canRead = false;
  bool canWrite = false;
  bool buffered = false;  // the whole content is held in `text`
  bool dirty = false;
  std::u16string text;  // decoded content (read and read-write modes)
  size_t pos = 0;
  FILE* stream = nullptr;  // write and append modes
  int64_t written = 0;     // characters written to the stream
  bool streamError = false;
};

namespace {

std::mutex g_printfMutex;
Yfio_PrintfHook g_printfHook = nullptr;
void* g_printfContext = nullptr;

// Writes text at the file's position (overwriting, then extending).
bool writeText(Yfio_File* f, std::u16string_view s) {
  if (f->buffered) {
    if (f->pos > f->text.size()) f->text.resize(f->pos, u' ');
    size_t overlap = std::min(s.size(), f->text.size() - f->pos);
    f->text.replace(f->pos, overlap, s);
    f->pos += s.size();
    f->dirty = true;
    return true;
  }
  std::string bytes = sc::ytxt::toUtf8(s);
  if (std::fwrite(bytes.data(), 1, bytes.size(), f->stream) != bytes.size()) {
    f->streamError = true;
    return false;
  }
  f->written += static_cast<int64_t>(s.size());
  return true;
}

// The scanner: C fscanf semantics over the decoded characters.  The format
// is walked once: white space skips white space, a literal must match the
// next character, and each conversion is parsed (parseDirective) and then
// read by its class.  As in C, the result is the number of values stored, or
// -1 when the input ends before the first conversion.
class Scanner {
 public:
  explicit Scanner(Yfio_File* f) : f_(f) {}
  bool atEnd() const { return f_->pos >= f_->text.size(); }
  char16_t peek() const { return f_->text[f_->pos]; }
  void next() { ++f_->pos; }
  void back(size_t n) { f_->pos -= n; }
  void skipSpace() {
    while (!atEnd() && ytxt_Text_isspace(peek())) next();
  }

 private:
  Yfio_File* f_;
};

// One conversion of a scan format: %[*][width][length]conv.
struct Directive {
  bool suppress = false;    // '*': read, but store nothing
  long width = 0;           // 0: none
  size_t limit = SIZE_MAX;  // the width as a bound of what is read
  std::string length;
  char conv = 0;  // 0: the format ends inside the directive
};

// Reads the directive after a '%'; p ends past its conversion character.
Directive parseDirective(const char*& p) {
  Directive d;
  if (*p == '*') {
    d.suppress = true;
    ++p;
  }
  while (*p >= '0' && *p <= '9') d.width = d.width * 10 + (*p++ - '0');
  while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'z' || *p == 'j') d.length += *p++;
  d.conv = *p;
  if (d.conv) ++p;
  d.limit = d.width > 0 ? static_cast<size_t>(d.width) : SIZE_MAX;
  return d;
}

// %d %i %u %x %X %o: the longest run of characters that can belong to a
// number of the conversion (a sign first; a 0x prefix for i, x and X, after
// which i takes hex digits too), converted by strtoll.  Stored in the size
// the length names; without one in 32 bits, as %ld is on this platform.
// False on a matching failure.
bool scanInteger(Scanner& in, const Directive& d, va_list& ap, int32_t& assigned) {
  const char conv = d.conv;
  std::string digits;
  while (!in.atEnd() && digits.size() < d.limit) {
    char16_t c = in.peek();
    bool sign = (c == u'+' || c == u'-') && digits.empty();
    bool hexPrefix = (c == u'x' || c == u'X') &&
                     (digits == "0" || digits == "-0" || digits == "+0") &&
                     (conv == 'i' || conv == 'x' || conv == 'X');
    bool digit = (c >= u'0' && c <= u'9') ||
                 ((conv == 'x' || conv == 'X' ||
                   (conv == 'i' && digits.find_first_of("xX") != std::string::npos)) &&
                  ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
    if (!(sign || hexPrefix || digit)) break;
    digits += static_cast<char>(c);
    in.next();
  }
  int base = conv == 'i' ? 0 : (conv == 'x' || conv == 'X') ? 16 : conv == 'o' ? 8 : 10;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(digits.c_str(), &end, base);
  if (digits.empty() || end == digits.c_str()) return false;
  if (!d.suppress) {
    if (d.length == "ll" || d.length == "j")
      *va_arg(ap, long long*) = v;
    else if (d.length == "h")
      *va_arg(ap, short*) = static_cast<short>(v);
    else if (d.length == "hh")
      *va_arg(ap, signed char*) = static_cast<signed char>(v);
    else
      *va_arg(ap, int32_t*) = static_cast<int32_t>(v);  // %d and %ld: 32 bits
    ++assigned;
  }
  return true;
}

// %f %e %g %E %G %a: the run of characters that can occur in a number
// (hex, exponents, inf and nan included), converted by strtod in the C
// locale; what strtod leaves unused goes back to the input.  A float without
// a length, as in C.
bool scanFloat(Scanner& in, const Directive& d, va_list& ap, int32_t& assigned) {
  std::string num;
  while (!in.atEnd() && num.size() < d.limit) {
    char16_t c = in.peek();
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' || c == u'e' ||
          c == u'E' || c == u'x' || c == u'X' || (c >= u'a' && c <= u'f') ||
          (c >= u'A' && c <= u'F') || c == u'n' || c == u'i' || c == u'N' || c == u'I'))
      break;
    num += static_cast<char>(c);
    in.next();
  }
  char* end = nullptr;
  double v = strtod_l(num.c_str(), &end, sc::ytxt::cLocale());
  if (num.empty() || end == num.c_str()) return false;
  // Give back what strtod did not use.
  in.back(num.size() - static_cast<size_t>(end - num.c_str()));
  if (!d.suppress) {
    if (d.length == "l")
      *va_arg(ap, double*) = v;
    else if (d.length == "L")
      *va_arg(ap, long double*) = v;
    else
      *va_arg(ap, float*) = static_cast<float>(v);
    ++assigned;
  }
  return true;
}

// %s: a word up to white space, stored as UTF-8 with a terminator.  The
// width bounds the bytes stored (without the terminator), so that a width
// one less than the buffer is safe as in C; a character that would not fit
// whole stays in the input.
bool scanString(Scanner& in, const Directive& d, va_list& ap, int32_t& assigned) {
  std::string bytes;
  while (!in.atEnd() && !ytxt_Text_isspace(in.peek())) {
    const char16_t c = in.peek();
    std::string one = sc::ytxt::toUtf8(std::u16string_view(&c, 1));
    if (bytes.size() + one.size() > d.limit) break;
    bytes += one;
    in.next();
  }
  if (!d.suppress) {
    char* out = va_arg(ap, char*);
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = '\0';
    ++assigned;
  }
  return true;
}

// %c: exactly width characters (1 without one), white space included and no
// terminator; characters beyond ASCII are stored as '?'.  Fewer left in the
// input is a matching failure.
bool scanChars(Scanner& in, const Directive& d, va_list& ap, int32_t& assigned) {
  size_t n = d.width > 0 ? static_cast<size_t>(d.width) : 1;
  char* out = d.suppress ? nullptr : va_arg(ap, char*);
  size_t i = 0;
  for (; i < n && !in.atEnd(); ++i) {
    char16_t c = in.peek();
    if (out) out[i] = c < 0x80 ? static_cast<char>(c) : '?';
    in.next();
  }
  if (i < n) return false;
  if (out) ++assigned;
  return true;
}

int32_t scan(Yfio_File* f, const char* fmt, va_list& ap) {
  Scanner in(f);
  int32_t assigned = 0;
  bool anyConversion = false;
  for (const char* p = fmt; *p;) {
    unsigned char fc = static_cast<unsigned char>(*p);
    if (ytxt_Text_isspace(fc)) {
      in.skipSpace();
      ++p;
      continue;
    }
    if (fc != '%' || p[1] == '%') {
      if (fc == '%') ++p;
      if (in.atEnd()) return anyConversion ? assigned : -1;
      if (in.peek() != static_cast<char16_t>(*p)) return assigned;
      in.next();
      ++p;
      continue;
    }
    ++p;
    const Directive d = parseDirective(p);
    if (!d.conv) break;
    if (d.conv != 'c') in.skipSpace();
    if (in.atEnd()) return anyConversion ? assigned : -1;
    anyConversion = true;
    bool matched;
    switch (d.conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        matched = scanInteger(in, d, ap, assigned);
        break;
      case 'f':
      case 'e':
      case 'g':
      case 'E':
      case 'G':
      case 'a':
        matched = scanFloat(in, d, ap, assigned);
        break;
      case 's':
        matched = scanString(in, d, ap, assigned);
        break;
      case 'c':
        matched = scanChars(in, d, ap, assigned);
        break;
      default:
        matched = false;  // unsupported conversion: a matching failure
    }
    if (!matched) return assigned;
  }
  return assigned;
}

// Writes the new content beside the file and renames it over the old one, so
// that a failed write (a full disk) leaves the old content as it was.
bool replaceFile(const std::string& path, const std::string& bytes, std::string& why) {
  struct stat st;
  mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  std::string tmp = path + ".tmpXXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  if (!ok) why = std::strerror(errno ? errno : EIO);
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

void printfOut(const std::u16string& s) {
  Yfio_PrintfHook hook;
  void* ctx;
  {
    std::lock_guard<std::mutex> lock(g_printfMutex);
    hook = g_printfHook;
    ctx = g_printfContext;
  }
  if (hook) {
    hook(ctx, s.c_str());
    return;
  }
  std::string bytes = sc::ytxt::toUtf8(s);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

extern "C" {

Yfio_File* yfio_Open(const Ytxt_Text* name, const Ytxt_Text* mode, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!name || !*name || !mode) {
    e.fail(u"yfio_Open", __LINE__, nullptr, u"No file name or mode given");
    return nullptr;
  }
  return sc::yerr::guard(u"yfio_Open", e, static_cast<Yfio_File*>(nullptr), [&]() -> Yfio_File* {
    std::u16string m(mode);
    auto f = std::make_unique<Yfio_File>();
    f->path = sc::ytxt::toUtf8(name);
    if (m == u"r" || m == u"rt" || m == u"rb" || m == u"r+b" || m == u"rb+" || m == u"r+") {
      std::string bytes, why;
      if (!sc::yfio::readText(f->path, sc::yfio::kMaxTextBytes, bytes, why)) {
        e.fail(u"yfio_Open", __LINE__, nullptr, u"Unable to open %s: %hs", name, why.c_str());
        return nullptr;
      }
      f->canRead = true;
      f->buffered = true;
      f->canWrite = m.find(u'+') != std::u16string::npos;
      if (f->canWrite && access(f->path.c_str(), W_OK) != 0) {
        e.fail(u"yfio_Open", __LINE__, nullptr, u"Unable to open %s for writing: %hs", name,
               std::strerror(errno));
        return nullptr;
      }
      f->text = sc::ytxt::fromUtf8(bytes);
    } else if (m == u"w" || m == u"wb" || m == u"wt" || m == u"a" || m == u"ab" || m == u"at") {
      bool append = m[0] == u'a';
      f->stream = std::fopen(f->path.c_str(), append ? "ab" : "wb");
      if (!f->stream) {
        e.fail(u"yfio_Open", __LINE__, nullptr, u"Unable to open %s: %hs", name,
               std::strerror(errno));
        return nullptr;
      }
      f->canWrite = true;
    } else {
      e.fail(u"yfio_Open", __LINE__, nullptr, u"Unknown file mode %s", mode);
      return nullptr;
    }
    return f.release();
  });
}

Yfio_File* yfio_OpenExistingForWrite(const Ytxt_Text* name, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"yfio_OpenExistingForWrite";
  sc::yerr::Slot e(err);
  if (!name || !*name) return e.fail(kOrigin, __LINE__, nullptr, u"No file name given"), nullptr;
  return sc::yerr::guard(kOrigin, e, static_cast<Yfio_File*>(nullptr), [&]() -> Yfio_File* {
    auto f = std::make_unique<Yfio_File>();
    f->path = sc::ytxt::toUtf8(name);
    // No O_CREAT: the file must be there; O_NOFOLLOW: not through a link;
    // O_NONBLOCK keeps a FIFO put in its place from blocking the open.
    int fd = ::open(f->path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to open %s: %hs", name,
                    std::strerror(errno)),
             nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
      ::close(fd);
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to open %s: not a regular file", name),
             nullptr;
    }
    f->stream = fdopen(fd, "wb");
    if (!f->stream) {
      ::close(fd);
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to open %s: %hs", name,
                    std::strerror(errno)),
             nullptr;
    }
    f->canWrite = true;
    return f.release();
  });
}

int32_t yfio_Close(Yfio_File* f, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yfio_Close", e, -1, [&]() -> int32_t {
    if (!f) {
      e.fail(u"yfio_Close", __LINE__, nullptr, u"No file given");
      return -1;
    }
    std::unique_ptr<Yfio_File> owned(f);
    bool ok = true;
    std::string why;
    if (f->stream) {
      if (std::fflush(f->stream) != 0 || f->streamError) ok = false;
      if (std::fclose(f->stream) != 0) ok = false;
      if (!ok) why = std::strerror(errno ? errno : EIO);
    } else if (f->buffered && f->dirty) {
      ok = replaceFile(f->path, sc::ytxt::toUtf8(f->text), why);
    }
    if (!ok) {
      Ytxt_Text* n = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(f->path));
      e.fail(u"yfio_Close", __LINE__, nullptr, u"Unable to write %s: %hs", n, why.c_str());
      ymsc_HeapFree(n);
      return -1;
    }
    return 0;
  });
}

int32_t yfio_Fgetc(Yfio_File* f, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!f || !f->canRead) {
    e.fail(u"yfio_Fgetc", __LINE__, nullptr, u"The file is not open for reading");
    return -1;
  }
  if (f->pos >= f->text.size()) return -1;  // end of input: no report
  return f->text[f->pos++];
}

int32_t yfio_Seek(Yfio_File* f, int64_t offset, int32_t origin, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!f) {
    e.fail(u"yfio_Seek", __LINE__, nullptr, u"No file given");
    return -1;
  }
  if (!f->buffered) {
    // Write streams only move to their end (where every write goes anyway).
    if ((origin == YFIO_SEEK_END || origin == YFIO_SEEK_CUR) && offset == 0) return 0;
    e.fail(u"yfio_Seek", __LINE__, nullptr, u"The file cannot be positioned");
    return -1;
  }
  int64_t base = origin == YFIO_SEEK_SET   ? 0
                 : origin == YFIO_SEEK_CUR ? static_cast<int64_t>(f->pos)
                 : origin == YFIO_SEEK_END ? static_cast<int64_t>(f->text.size())
                                           : -1;
  if (base < 0 || base + offset < 0) {
    e.fail(u"yfio_Seek", __LINE__, nullptr, u"Invalid file position");
    return -1;
  }
  f->pos = static_cast<size_t>(base + offset);
  return 0;
}

int64_t yfio_Tell(Yfio_File* f) {
  if (!f) return -1;
  return f->buffered ? static_cast<int64_t>(f->pos) : f->written;
}

int32_t yfio_ReadSeq(Yfio_File* f, Ytxt_Text* buffer, int32_t count, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!f || !f->canRead || !buffer || count < 0) {
    e.fail(u"yfio_ReadSeq", __LINE__, nullptr, u"Invalid read");
    return -1;
  }
  size_t avail = f->pos < f->text.size() ? f->text.size() - f->pos : 0;
  size_t n = std::min(avail, static_cast<size_t>(count));
  std::memcpy(buffer, f->text.data() + f->pos, n * sizeof(Ytxt_Text));
  f->pos += n;
  return static_cast<int32_t>(n);
}

int32_t yfio_Fscanf(Yfio_File* f, const char* format, ...) {
  if (!f || !f->canRead || !format) return -1;
  va_list ap;
  va_start(ap, format);
  int32_t n = sc::yerr::guardQuiet(u"yfio_Fscanf", -1, [&] { return scan(f, format, ap); });
  va_end(ap);
  return n;
}

int32_t yfio_Fprintf(Yfio_File* f, const Ytxt_Text* format, ...) {
  if (!f || !f->canWrite || !format) return -1;
  va_list ap;
  va_start(ap, format);
  int32_t n = sc::yerr::guardQuiet(u"yfio_Fprintf", -1, [&] {
    std::u16string s = sc::ytxt::vformat(format, ap);
    return writeText(f, s) ? static_cast<int32_t>(s.size()) : -1;
  });
  va_end(ap);
  return n;
}

int32_t yfio_Printf(const Ytxt_Text* format, ...) {
  if (!format) return -1;
  va_list ap;
  va_start(ap, format);
  int32_t n = sc::yerr::guardQuiet(u"yfio_Printf", -1, [&] {
    std::u16string s = sc::ytxt::vformat(format, ap);
    printfOut(s);
    return static_cast<int32_t>(s.size());
  });
  va_end(ap);
  return n;
}

void yfio_SetPrintfHook(Yfio_PrintfHook hook, void* context) {
  std::lock_guard<std::mutex> lock(g_printfMutex);
  g_printfHook = hook;
  g_printfContext = hook ? context : nullptr;
}

int32_t yfio_FileWriteSequential(Yfio_File* f, const Ytxt_Text* text, int32_t length, int32_t,
                                 Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yfio_FileWriteSequential", e, -1, [&]() -> int32_t {
    if (!f || !f->canWrite || (!text && length > 0) || length < 0) {
      e.fail(u"yfio_FileWriteSequential", __LINE__, nullptr, u"Invalid write");
      return -1;
    }
    if (!writeText(f, std::u16string_view(text ? text : u"", static_cast<size_t>(length)))) {
      e.fail(u"yfio_FileWriteSequential", __LINE__, nullptr, u"Unable to write the file");
      return -1;
    }
    return length;
  });
}

}  // extern "C"
