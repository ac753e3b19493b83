// The argument-token reader: the next word or double-quoted string of a text
// file, or the next entry of an argument vector.
//
// Reading a token from a file takes two passes: the first counts its
// characters (up to white space, or to the closing quote), the second seeks
// back to its start and reads it whole into a buffer of exactly that size.
// A quoted token may hold white space and newlines but no quote; there is no
// escape.  The end of the input before a token starts is the end of the
// arguments (null without a report); inside a quoted token it is an error.
#include <cstdint>

#include "region_internal.hpp"
#include "yerr.hpp"
#include "ymsx.h"

namespace {

constexpr int32_t kQuote = u'"';

}  // namespace

extern "C" Ytxt_Text* ymsx_ReadArg(Yfio_File* file, int32_t* argIndex, int32_t argCount,
                                   Ytxt_Text* const* argv, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymsx_ReadArg";
  // Without a file the arguments come from argv, one entry per call; past
  // the last one the result is null without a report, as at the end of a file.
  if (!file) {
    if (!argIndex || !argv || *argIndex < 0 || *argIndex >= argCount) return nullptr;
    const Ytxt_Text* arg = argv[*argIndex];
    Ytxt_Text* copy = ystr_Duplicate(arg);
    if (arg && !copy)
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
    ++*argIndex;
    return copy;
  }

  // White space before the token; the end of the input here is the end of
  // the arguments, not an error.
  Yerr_ErrorReport* cause = nullptr;
  int32_t c;
  do {
    c = yfio_Fgetc(file, &cause);
  } while (c != -1 && ytxt_Text_isspace(c));
  if (c == -1) {
    if (cause) e.fail(kOrigin, __LINE__, cause, u"Error reading file!");
    return nullptr;
  }
  if (yfio_Seek(file, -1, YFIO_SEEK_CUR, &cause) != 0)
    return e.fail(kOrigin, __LINE__, cause, u"Error rewinding file pointer!"), nullptr;
  int64_t start = yfio_Tell(file);
  if (start < 0)
    return e.fail(kOrigin, __LINE__, nullptr, u"Error rewinding file pointer!"), nullptr;

  c = yfio_Fgetc(file, &cause);
  if (c == -1) return e.fail(kOrigin, __LINE__, cause, u"Invalid file format!"), nullptr;
  const bool quoted = c == kQuote;
  int64_t count = 0;
  if (quoted) {
    start += 1;
    c = yfio_Fgetc(file, &cause);
    if (c == -1) return e.fail(kOrigin, __LINE__, cause, u"Invalid file format!"), nullptr;
    while (c != kQuote) {
      ++count;
      c = yfio_Fgetc(file, &cause);
      // No closing quote before the end of the input is an error too.
      if (c == -1) return e.fail(kOrigin, __LINE__, cause, u"Error reading file!"), nullptr;
    }
  } else {
    count = 1;
    for (;;) {
      c = yfio_Fgetc(file, &cause);
      if (c == -1) {
        if (cause) return e.fail(kOrigin, __LINE__, cause, u"Error reading file!"), nullptr;
        break;
      }
      if (ytxt_Text_isspace(c)) break;
      ++count;
    }
  }
  // The read below takes an int32_t count.
  if (count >= INT32_MAX)
    return e.fail(kOrigin, __LINE__, nullptr, u"Error reading file!"), nullptr;

  sc::own::Heap<Ytxt_Text> token(sc::geom::heapArray<Ytxt_Text>(static_cast<size_t>(count) + 1));
  if (!token) return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
  if (yfio_Seek(file, start, YFIO_SEEK_SET, &cause) != 0)
    return e.fail(kOrigin, __LINE__, cause, u"Error rewinding file pointer!"), nullptr;
  if (count > 0 && yfio_ReadSeq(file, token.get(), static_cast<int32_t>(count), &cause) !=
                       static_cast<int32_t>(count))
    return e.fail(kOrigin, __LINE__, cause, u"Error reading file!"), nullptr;
  if (quoted && yfio_Fgetc(file, &cause) != kQuote)
    return e.fail(kOrigin, __LINE__, cause, u"Error reading file!"), nullptr;
  return token.release();
}
