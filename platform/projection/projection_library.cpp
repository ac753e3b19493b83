// Projection libraries: named CRS definitions read from ".plb" text files,
// one item a line ("name|definition"), in file order.
#include <memory>
#include <string>
#include <vector>

#include "sc_owners.hpp"
#include "yerr.hpp"
#include "yfio.hpp"
#include "yprj.h"
#include "ytxt.hpp"

// Turns the text of a library file into heap-allocated items, each pairing a name with its parsed
// parameters, and hands the result out as an opaque C handle. A read gives the whole library or
// nothing: the first bad line ends it with null and a report. The accessors lend pointers into the
// library, so these must not be used after yprj_ProjectionLibraryFree.
struct Yprj_ProjectionItem {
  std::u16string name;
  sc::own::ProParams parameters;
};

struct Yprj_ProjectionLibrary {
  // Held by pointer, so an item keeps its address when the vector grows.
  std::vector<std::unique_ptr<Yprj_ProjectionItem>> items;
};

namespace {

// The result is a view into the caller's characters, which must outlive it; blank input gives an
// empty view.
std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && ytxt_Text_isspace(s.front())) s.remove_prefix(1);
  while (!s.empty() && ytxt_Text_isspace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

extern "C" {

Yprj_ProjectionLibrary* yprj_ProjectionLibraryRead(const Ytxt_Text* file, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"yprj_ProjectionLibraryRead";
  sc::yerr::Slot e(err);
  if (!file || !*file) return e.fail(kOrigin, __LINE__, nullptr, u"No file given"), nullptr;
  return sc::yerr::guard(
      kOrigin, e, static_cast<Yprj_ProjectionLibrary*>(nullptr), [&]() -> Yprj_ProjectionLibrary* {
        std::string bytes, why;
        if (!sc::yfio::readText(sc::ytxt::toUtf8(file), sc::yfio::kMaxTextBytes, bytes, why))
          return e.fail(kOrigin, __LINE__, nullptr, u"Unable to read projection library %s: %hs",
                        file, why.c_str()),
                 nullptr;
        const std::u16string text = sc::ytxt::fromUtf8(bytes);
        auto library = std::make_unique<Yprj_ProjectionLibrary>();
        size_t start = 0;
        // For "a|b\n" (size 4) start becomes 4 and one more, empty row is read and skipped; start
        // is then 5 and the loop ends. An empty file thus gives a library of no items. Skipped
        // rows are counted too, so reports give the line's place in the file.
        for (int32_t line = 1; start <= text.size(); ++line) {
          size_t end = text.find(u'\n', start);
          if (end == std::u16string::npos) end = text.size();
          const std::u16string_view row =
              trim(std::u16string_view(text).substr(start, end - start));
          start = end + 1;
          if (row.empty() || row.front() == u'#') continue;
          // Only the first bar splits the row: "A|B|C" gives the name "A" and the definition
          // "B|C".
          const size_t bar = row.find(u'|');
          const std::u16string_view name = bar == row.npos ? row : trim(row.substr(0, bar));
          if (bar == row.npos || name.empty())
            return e.fail(
                       kOrigin, __LINE__, nullptr,
                       u"Projection library %s, line %d: expected a name, \"|\" and a definition",
                       file, line),
                   nullptr;
          // Copied because a view has no terminating null, which the c_str() call below needs.
          const std::u16string definition(trim(row.substr(bar + 1)));
          Yerr_ErrorReport* cause = nullptr;
          auto item = std::make_unique<Yprj_ProjectionItem>();
          item->name = name;
          item->parameters.reset(
              yprj_ProParametersCreateFromDefinition(definition.c_str(), &cause));
          if (!item->parameters)
            return e.fail(kOrigin, __LINE__, cause,
                          u"Projection library %s, line %d: the definition cannot be read", file,
                          line),
                   nullptr;
          // Names are not compared, so duplicates stay as separate items.
          library->items.push_back(std::move(item));
        }
        // Until this release the unique_ptr owns the library, so an earlier return frees the items
        // read so far.
        return library.release();
      });
}

void yprj_ProjectionLibraryFree(Yprj_ProjectionLibrary* library) { delete library; }

int32_t yprj_ProjectionLibraryItemCount(const Yprj_ProjectionLibrary* library) {
  return library ? static_cast<int32_t>(library->items.size()) : 0;
}

const Yprj_ProjectionItem* yprj_ProjectionLibraryGetItemByIndex(
    const Yprj_ProjectionLibrary* library, int32_t index) {
  if (!library || index < 0 || static_cast<size_t>(index) >= library->items.size()) return nullptr;
  return library->items[static_cast<size_t>(index)].get();
}

const Ytxt_Text* yprj_ProjectionItemGetName(const Yprj_ProjectionItem* item) {
  return item ? item->name.c_str() : nullptr;
}

// Never null for an item of a library that was read, since a failed definition rejects the file.
const Yprj_ProParameters* yprj_ProjectionItemProParametersGet(const Yprj_ProjectionItem* item) {
  return item ? item->parameters.get() : nullptr;
}

}  // extern "C"
