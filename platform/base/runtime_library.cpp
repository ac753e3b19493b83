// Libraries opened at run time, by absolute path only, and in-process
// plugins registered under a name.
#include <dlfcn.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ydll.h"
#include "yerr.hpp"
#include "ytxt.hpp"

struct Ydll_Library {
  void* handle = nullptr;              // from dlopen
  Ydll_PluginLookup lookup = nullptr;  // or a registered plugin
  std::string path;
};

namespace {

std::mutex g_mutex;
std::map<std::u16string, Ydll_PluginLookup> g_plugins;
// Opened libraries live for the life of the process: the addresses ydll_Find
// handed out may be called at any later time, so no library is ever closed.
// Opening a library twice gives the same record.
std::map<std::string, std::unique_ptr<Ydll_Library>> g_opened;

// A bare name becomes part of a path, so it may hold only letters, digits, '_'
// and '-': no '/', no "..", nothing that could lead out of the library folder.
bool validBareName(std::u16string_view n) {
  if (n.empty()) return false;
  for (char16_t c : n)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
          c == u'_' || c == u'-'))
      return false;
  return true;
}

}  // namespace

extern "C" {

void ydll_RegisterPlugin(const Ytxt_Text* name, Ydll_PluginLookup lookup) {
  sc::yerr::guardQuiet(u"ydll_RegisterPlugin", [&] {
    if (!name) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (lookup)
      g_plugins[name] = lookup;
    else
      g_plugins.erase(name);
  });
}

Ydll_Library* ydll_Open(const Ytxt_Text* name, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ydll_Open", e, nullptr, [&]() -> Ydll_Library* {
    std::u16string_view n = sc::ytxt::view(name);
    if (n.empty()) {
      e.fail(u"ydll_Open", __LINE__, nullptr, u"No library name given");
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string path;
    if (n[0] == u'/') {
      path = sc::ytxt::toUtf8(n);
    } else {
      if (auto it = g_plugins.find(std::u16string(n)); it != g_plugins.end()) {
        std::string key = "plugin:" + sc::ytxt::toUtf8(n);
        auto& slot = g_opened[key];
        if (!slot) slot = std::make_unique<Ydll_Library>();
        slot->lookup = it->second;
        slot->path = key;
        return slot.get();
      }
      // A bare name stands for the product's own library folder, never for a
      // search of the library path.
      const char* home = std::getenv("VISTRA_HOME");
      if (!validBareName(n) || !home || home[0] != '/') {
        e.fail(u"ydll_Open", __LINE__, nullptr, u"Library %s not found", name);
        return nullptr;
      }
      path = std::string(home) + "/lib/lib" + sc::ytxt::toUtf8(n) + ".so";
    }
    if (auto it = g_opened.find(path); it != g_opened.end()) return it->second.get();
    // The record and its registry entry exist before the library is opened, so
    // that a handle is never lost to an exhausted heap.
    auto lib = std::make_unique<Ydll_Library>();
    lib->path = path;
    auto& slot = g_opened[path];
    slot = std::move(lib);
    // RTLD_NOW: a library with unresolved symbols fails here, not at a later
    // call; RTLD_LOCAL: its symbols do not leak into libraries opened later.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      g_opened.erase(path);
      const char* why = ::dlerror();
      e.fail(u"ydll_Open", __LINE__, nullptr, u"Unable to open library %hs: %hs", path.c_str(),
             why ? why : "unknown error");
      return nullptr;
    }
    slot->handle = h;
    return slot.get();
  });
}

void* ydll_Find(Ydll_Library* library, const Ytxt_Text* symbol, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ydll_Find", e, nullptr, [&]() -> void* {
    if (!library || !symbol || !*symbol) {
      e.fail(u"ydll_Find", __LINE__, nullptr, u"No library or symbol given");
      return nullptr;
    }
    std::string s = sc::ytxt::toUtf8(symbol);
    void* addr = nullptr;
    if (library->lookup) {
      addr = library->lookup(s.c_str());
    } else {
      // A stale error from an earlier call is cleared first.
      ::dlerror();
      addr = ::dlsym(library->handle, s.c_str());
    }
    if (!addr)
      e.fail(u"ydll_Find", __LINE__, nullptr, u"Symbol %s not found in %hs", symbol,
             library->path.c_str());
    return addr;
  });
}

}  // extern "C"
