// The numbered file-name list: "n word", "value word", then n lines
// "index name".  The list is UTF-8 text, read in characters (yfio_Open
// decodes it), so that a name's limit of 255 counts characters and a name
// comes back as written.
#include <cstdint>
#include <string>
#include <vector>

#include "region_internal.hpp"
#include "yerr.hpp"
#include "yfio.h"
#include "ymos_filelist.h"
#include "ytxt.hpp"

namespace {

constexpr size_t kMaxWord = 255;

enum class Scan { Ok, End, Short, TooLong, OutOfRange };

// Pairs "number word" read from the characters of the list as " %d %s"
// would: white space, a sign and digits, white space, then a word of
// everything up to the next white space.  Unlike the C scanner, a number
// beyond 32 bits is out of range instead of wrapping, and the word's length
// is counted in characters (code points).
class PairReader {
 public:
  explicit PairReader(Yfio_File* file) : file_(file) { next(); }

  Scan pair(int32_t& number, std::u16string& word) {
    skipSpace();
    if (c_ == -1) return Scan::End;
    digits_.clear();
    if (c_ == u'+' || c_ == u'-') take(digits_);
    bool any = false;
    int64_t magnitude = 0;
    bool overflow = false;
    while (c_ >= u'0' && c_ <= u'9') {
      any = true;
      magnitude = magnitude * 10 + (c_ - u'0');
      if (magnitude > int64_t{INT32_MAX} + 1) {
        overflow = true;
        magnitude = int64_t{INT32_MAX} + 1;  // keeps growing digits from overflowing
      }
      take(digits_);
    }
    if (!any) return Scan::Short;
    const bool negative = digits_[0] == u'-';
    const int64_t v = negative ? -magnitude : magnitude;
    if (overflow || v > INT32_MAX || v < INT32_MIN) return Scan::OutOfRange;
    number = static_cast<int32_t>(v);

    skipSpace();
    if (c_ == -1) return Scan::Short;
    word.clear();
    size_t characters = 0;
    while (c_ != -1 && !ytxt_Text_isspace(c_)) {
      // The second half of a surrogate pair is no character of its own.
      if (c_ < 0xDC00 || c_ > 0xDFFF) ++characters;
      if (characters > kMaxWord) return Scan::TooLong;
      take(word);
    }
    return Scan::Ok;
  }

  // The digits of the last number read (for a report).
  std::string lastNumber() const { return sc::ytxt::toUtf8(digits_); }

 private:
  void next() {
    sc::yerr::Owned dropped;
    c_ = yfio_Fgetc(file_, &dropped);
  }
  void take(std::u16string& into) {
    into.push_back(static_cast<char16_t>(c_));
    next();
  }
  void skipSpace() {
    while (c_ != -1 && ytxt_Text_isspace(c_)) next();
  }

  Yfio_File* file_;
  int32_t c_ = -1;
  std::u16string digits_;
};

constexpr const char16_t* kOrigin = u"ymos_readFLS";

// The headers and the names of the open list; null with a report.
Ystr_StringList* readList(Yfio_File* file, int32_t* value, sc::yerr::Slot& e) {
  PairReader in(file);
  std::u16string word;
  int32_t n = 0;
  Scan s = in.pair(n, word);
  if (s == Scan::TooLong)
    return e.fail(kOrigin, __LINE__, nullptr, u"Word longer than 255 characters"), nullptr;
  if (s == Scan::OutOfRange)
    return e.fail(kOrigin, __LINE__, nullptr, u"The count of names %hs is out of range",
                  in.lastNumber().c_str()),
           nullptr;
  if (s != Scan::Ok || n < 1)
    return e.fail(kOrigin, __LINE__, nullptr, u"Not enough information"), nullptr;

  int32_t header = 0;
  s = in.pair(header, word);
  if (s == Scan::TooLong)
    return e.fail(kOrigin, __LINE__, nullptr, u"Word longer than 255 characters"), nullptr;
  if (s == Scan::OutOfRange)
    return e.fail(kOrigin, __LINE__, nullptr, u"The header value %hs is out of range",
                  in.lastNumber().c_str()),
           nullptr;
  if (s != Scan::Ok) return e.fail(kOrigin, __LINE__, nullptr, u"Not enough information"), nullptr;
  if (value) *value = header;

  // The names are gathered first, so that what is allocated follows what
  // the file holds, never the count it declares.
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < n; ++i) {
    int32_t index = 0;
    s = in.pair(index, word);
    if (s == Scan::TooLong)
      return e.fail(kOrigin, __LINE__, nullptr, u"Name %d is longer than 255 characters", i + 1),
             nullptr;
    if (s == Scan::OutOfRange)
      return e.fail(kOrigin, __LINE__, nullptr, u"The index of name %d is out of range", i + 1),
             nullptr;
    if (s != Scan::Ok)
      return e.fail(kOrigin, __LINE__, nullptr, u"The list ends after %d of %d names", i, n),
             nullptr;
    names.push_back(word);
  }

  sc::own::Names list(ystr_StringListCreate(n));
  if (!list) return e.fail(kOrigin, __LINE__, nullptr, u"StringListCreate failed"), nullptr;
  for (int32_t i = 0; i < n; ++i) {
    list->strings[i] = ystr_StringCopy(names[static_cast<size_t>(i)].c_str());
    if (!list->strings[i]) return e.fail(kOrigin, __LINE__, nullptr, u"Empty name string"), nullptr;
  }
  return list.release();
}

}  // namespace

extern "C" Ystr_StringList* ymos_readFLS(const Ytxt_Text* fileName, int32_t* value,
                                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  Yfio_File* file = yfio_Open(fileName, u"r", &cause);
  if (!file) return e.fail(kOrigin, __LINE__, cause, u"yfio_Open failed"), nullptr;
  const sc::own::File closer(file);
  return sc::yerr::guard(kOrigin, e, static_cast<Ystr_StringList*>(nullptr),
                         [&] { return readList(file, value, e); });
}
