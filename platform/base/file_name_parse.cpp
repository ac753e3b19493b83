// File-name parsing: folder and extension parts, absolute names, and the
// "file(:node:node)" form of names inside files.
#include <filesystem>
#include <string>

#include "sc_owners.hpp"
#include "yerr.hpp"
#include "yfnp.h"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

// The name after the last separator; both '/' and '\' count, so names
// written on either system split alike.
std::u16string_view baseName(std::u16string_view s) {
  size_t slash = s.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? s : s.substr(slash + 1);
}

}  // namespace

extern "C" {

Ytxt_Text* yfnp_FileNameGet(const Ytxt_Text* name, int32_t part, int32_t) {
  if (!name) return nullptr;
  std::u16string_view v(name);
  std::u16string_view base = baseName(v);
  // The extension follows the last dot of the base name; a leading dot (".profile")
  // starts a hidden name and is no extension.
  size_t dot = base.rfind(u'.');
  bool hasExt = dot != std::u16string_view::npos && dot > 0;
  switch (part) {
    case YFNP_FOLDER:
      return sc::ytxt::heapCopy(v.substr(0, v.size() - base.size()));
    case YFNP_BASENAME:
      return sc::ytxt::heapCopy(base);
    case YFNP_ROOTNAME:
      return sc::ytxt::heapCopy(hasExt ? base.substr(0, dot) : base);
    case YFNP_EXTENSION:
      return sc::ytxt::heapCopy(hasExt ? base.substr(dot + 1) : std::u16string_view());
    default:
      return nullptr;
  }
}

Ytxt_Text* yfnp_FileNameInternalToExternal(const Ytxt_Text* name) {
  return sc::yerr::guardQuiet(u"yfnp_FileNameInternalToExternal", nullptr, [&]() -> Ytxt_Text* {
    if (!name || !*name) return nullptr;
    // Absolute and normalised ("a/../b" -> "b"), without touching the file
    // system: the file need not exist yet, and links are not resolved.
    std::error_code ec;
    std::filesystem::path p(sc::ytxt::toUtf8(name));
    std::filesystem::path abs = std::filesystem::absolute(p, ec);
    if (ec) return nullptr;
    return sc::ytxt::heapCopy(sc::ytxt::fromUtf8(abs.lexically_normal().string()));
  });
}

Ystr_StringList* yfnp_FileNodeListParse(const Ytxt_Text* name, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yfnp_FileNodeListParse", e, nullptr, [&]() -> Ystr_StringList* {
    if (!name || !*name) {
      e.fail(u"yfnp_FileNodeListParse", __LINE__, nullptr, u"No file name given");
      return nullptr;
    }
    std::u16string_view v(name);
    std::u16string file(v);
    std::u16string_view nodes;
    // The node part is the last "(:" whose ")" ends the name; the file part may
    // hold parentheses of its own.
    if (v.size() >= 3 && v.back() == u')') {
      size_t open = v.rfind(u"(:");
      if (open != std::u16string_view::npos && open > 0) {
        file = std::u16string(v.substr(0, open));
        nodes = v.substr(open + 2, v.size() - open - 3);
      }
    }
    // The list: the file first, then each node of the path in order; empty
    // nodes ("file(::a)") are dropped.
    sc::own::Names list(ystr_StringListCreate(0));
    bool ok = list && ystr_StringListAppend(list.get(), file.c_str()) == 0;
    size_t start = 0;
    while (ok && start < nodes.size()) {
      size_t end = nodes.find(u':', start);
      if (end == std::u16string_view::npos) end = nodes.size();
      std::u16string part(nodes.substr(start, end - start));
      if (!part.empty()) ok = ystr_StringListAppend(list.get(), part.c_str()) == 0;
      start = end + 1;
    }
    if (!ok) {
      e.fail(u"yfnp_FileNodeListParse", __LINE__, nullptr, u"Unable to allocate the node list");
      return nullptr;
    }
    return list.release();
  });
}

}  // extern "C"
