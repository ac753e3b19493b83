// Preferences: an in-memory store keyed by category and key (both compared
// ignoring case), loaded once from the user's preference file.
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "yerr.hpp"
#include "ymsc.h"
#include "ypmg.h"
#include "ytxt.hpp"

namespace {

std::u16string folded(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = sc::ytxt::lower(c);
  return out;
}

std::u16string trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && ytxt_Text_isspace(s[b])) ++b;
  while (e > b && ytxt_Text_isspace(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

std::string preferenceFile() {
  if (const char* p = std::getenv("YOVAR_PREFERENCES"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::string(x) + "/seamcraft/preferences";
  if (const char* h = std::getenv("HOME"); h && *h)
    return std::string(h) + "/.config/seamcraft/preferences";
  return std::string();
}

class Store {
 public:
  static Store& instance() {
    static Store s;
    return s;
  }

  bool get(const Ytxt_Text* category, const Ytxt_Text* key, std::u16string& value) {
    std::lock_guard<std::mutex> lock(m_);
    load();
    auto it = values_.find(keyOf(category, key));
    if (it == values_.end()) return false;
    value = it->second;
    return true;
  }

  void put(const Ytxt_Text* category, const Ytxt_Text* key, std::u16string value) {
    std::lock_guard<std::mutex> lock(m_);
    load();
    values_[keyOf(category, key)] = std::move(value);
  }

  void reload() {
    std::lock_guard<std::mutex> lock(m_);
    values_.clear();
    loaded_ = false;
    load();
  }

 private:
  static std::u16string keyOf(const Ytxt_Text* category, const Ytxt_Text* key) {
    return folded(sc::ytxt::view(category)) + u'/' + folded(sc::ytxt::view(key));
  }

  // Lines "category/key = value"; "#" starts a comment; bad lines are ignored.
  // The store counts as loaded once the whole file is read, so that a load cut
  // short by an exhausted heap is done again by the next call.
  void load() {
    if (loaded_) return;
    std::string path = preferenceFile();
    if (path.empty()) {
      loaded_ = true;
      return;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::u16string l = sc::ytxt::fromUtf8(line);
      if (size_t hash = l.find(u'#'); hash != std::u16string::npos) l.resize(hash);
      size_t eq = l.find(u'=');
      if (eq == std::u16string::npos) continue;
      std::u16string name = trim(std::u16string_view(l).substr(0, eq));
      std::u16string value = trim(std::u16string_view(l).substr(eq + 1));
      size_t slash = name.find(u'/');
      if (slash == std::u16string::npos || slash == 0 || slash + 1 == name.size()) continue;
      values_[folded(trim(name.substr(0, slash))) + u'/' + folded(trim(name.substr(slash + 1)))] =
          value;
    }
    loaded_ = true;
  }

  std::mutex m_;
  bool loaded_ = false;
  std::map<std::u16string, std::u16string> values_;
};

bool validName(const Ytxt_Text* category, const Ytxt_Text* key) {
  return category && *category && key && *key;
}

}  // namespace

extern "C" {

double ypmg_GetNumberPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                double defaultValue, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ypmg_GetNumberPreference", e, defaultValue, [&]() -> double {
    std::u16string v;
    if (!validName(category, key) || !Store::instance().get(category, key, v)) return defaultValue;
    Ytxt_Text* end = nullptr;
    double d = ytxt_Text_strtod(v.c_str(), &end);
    if (end == v.c_str() || *end) {
      e.fail(u"ypmg_GetNumberPreference", __LINE__, nullptr, u"Preference %s/%s is not a number",
             category, key);
      return defaultValue;
    }
    return d;
  });
}

int32_t ypmg_GetBooleanPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                  int32_t defaultValue, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ypmg_GetBooleanPreference", e, defaultValue ? 1 : 0, [&]() -> int32_t {
    std::u16string v;
    if (!validName(category, key) || !Store::instance().get(category, key, v))
      return defaultValue ? 1 : 0;
    for (const char16_t* t : {u"true", u"yes", u"on", u"1"})
      if (sc::ytxt::equalsIgnoreCase(v, t)) return 1;
    for (const char16_t* f : {u"false", u"no", u"off", u"0"})
      if (sc::ytxt::equalsIgnoreCase(v, f)) return 0;
    e.fail(u"ypmg_GetBooleanPreference", __LINE__, nullptr, u"Preference %s/%s is not a boolean",
           category, key);
    return defaultValue ? 1 : 0;
  });
}

Ytxt_Text* ypmg_GetEnumPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                  const Ytxt_Text* defaultWord, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ypmg_GetEnumPreference", e, nullptr, [&]() -> Ytxt_Text* {
    std::u16string v;
    if (validName(category, key) && Store::instance().get(category, key, v))
      return sc::ytxt::heapCopy(v);
    return defaultWord ? sc::ytxt::heapCopy(defaultWord) : nullptr;
  });
}

int32_t ypmg_PutNumberPreference(const Ytxt_Text* category, const Ytxt_Text* key, double value,
                                 Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ypmg_PutNumberPreference", e, -1, [&]() -> int32_t {
    if (!validName(category, key)) {
      e.fail(u"ypmg_PutNumberPreference", __LINE__, nullptr, u"No preference name given");
      return -1;
    }
    Store::instance().put(category, key, sc::ytxt::format(u"%.17g", value));
    return 0;
  });
}

int32_t ypmg_PutBooleanPreference(const Ytxt_Text* category, const Ytxt_Text* key, int32_t value,
                                  Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ypmg_PutBooleanPreference", e, -1, [&]() -> int32_t {
    if (!validName(category, key)) {
      e.fail(u"ypmg_PutBooleanPreference", __LINE__, nullptr, u"No preference name given");
      return -1;
    }
    Store::instance().put(category, key, value ? u"true" : u"false");
    return 0;
  });
}

int32_t ypmg_PutEnumPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                               const Ytxt_Text* word, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ypmg_PutEnumPreference", e, -1, [&]() -> int32_t {
    if (!validName(category, key) || !word) {
      e.fail(u"ypmg_PutEnumPreference", __LINE__, nullptr, u"No preference name or value given");
      return -1;
    }
    Store::instance().put(category, key, word);
    return 0;
  });
}

void ypmg_Reload(void) {
  sc::yerr::guardQuiet(u"ypmg_Reload", [] { Store::instance().reload(); });
}

}  // extern "C"
