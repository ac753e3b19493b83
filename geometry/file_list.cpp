// The numbered file-name list: "n word", "value word", then n lines
// "index name".
#include <cstring>

#include "region_internal.hpp"
#include "yerr.hpp"
#include "yfio.h"
#include "ymos_filelist.h"

namespace {

constexpr size_t kMaxWord = 255;
// Room for 255 characters however the scan counts its width (UTF-8 bytes or
// characters), and the terminator.
constexpr size_t kWordBuffer = 4 * kMaxWord + 4;

enum class Scan { Ok, End, Short, TooLong };

// One "number word" pair.
Scan scanPair(Yfio_File* file, int32_t* number, char* word) {
  word[0] = '\0';
  const int32_t fields = yfio_Fscanf(file, " %ld %255s", number, word);
  if (fields == -1) return Scan::End;
  if (fields < 2) return Scan::Short;
  if (std::strlen(word) > kMaxWord) return Scan::TooLong;
  // A word cut at 255 characters is followed by more of it.
  sc::yerr::Owned dropped;
  const int32_t next = yfio_Fgetc(file, &dropped);
  if (next != -1 && !ytxt_Text_isspace(next)) return Scan::TooLong;
  return Scan::Ok;
}

}  // namespace

extern "C" Ystr_StringList* ymos_readFLS(const Ytxt_Text* fileName, int32_t* value,
                                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymos_readFLS";
  Yerr_ErrorReport* cause = nullptr;
  Yfio_File* file = yfio_Open(fileName, u"r", &cause);
  if (!file) return e.fail(kOrigin, __LINE__, cause, u"yfio_Open failed"), nullptr;
  const sc::own::File closer(file);

  char word[kWordBuffer];
  int32_t n = 0;
  Scan s = scanPair(file, &n, word);
  if (s == Scan::TooLong)
    return e.fail(kOrigin, __LINE__, nullptr, u"Word longer than 255 characters"), nullptr;
  if (s != Scan::Ok || n < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"Not enough information"), nullptr;

  sc::own::Names list(ystr_StringListCreate(n));
  if (!list) return e.fail(kOrigin, __LINE__, nullptr, u"StringListCreate failed"), nullptr;

  int32_t header = 0;
  s = scanPair(file, &header, word);
  if (s == Scan::TooLong)
    return e.fail(kOrigin, __LINE__, nullptr, u"Word longer than 255 characters"), nullptr;
  if (s != Scan::Ok) return e.fail(kOrigin, __LINE__, nullptr, u"Not enough information"), nullptr;
  if (value) *value = header;

  for (int32_t i = 0; i < n; ++i) {
    int32_t index = 0;
    s = scanPair(file, &index, word);
    if (s == Scan::TooLong)
      return e.fail(kOrigin, __LINE__, nullptr, u"Name %d is longer than 255 characters", i + 1),
             nullptr;
    if (s != Scan::Ok)
      return e.fail(kOrigin, __LINE__, nullptr, u"The list ends after %d of %d names", i, n),
             nullptr;
    sc::own::Heap<Ytxt_Text> wide(ytxt_Text_AsciiToDText(word));
    list->strings[i] = ystr_StringCopy(wide.get());
    if (!list->strings[i]) return e.fail(kOrigin, __LINE__, nullptr, u"Empty name string"), nullptr;
  }
  return list.release();
}
