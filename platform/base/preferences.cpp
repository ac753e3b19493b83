// Preferences: an in-memory store keyed by category and key (both compared
// ignoring case), loaded once from the user's preference file.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "yerr.hpp"
#include "yfio.hpp"
#include "ymsc.h"
#include "ypmg.h"
#include "ytxt.hpp"

namespace {

// Names are folded one UTF-16 unit at a time, on the way in from the file and on every lookup
// alike. Both sides must go through this function, because the map itself compares exactly.
std::u16string folded(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = sc::ytxt::lower(c);
  return out;
}

// Narrows [b, e) from both ends. " red " gives b = 1 and e = 4, hence "red"; text of nothing but
// whitespace ends with b == e and gives an empty string.
std::u16string trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && ytxt_Text_isspace(s[b])) ++b;
  while (e > b && ytxt_Text_isspace(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

// The first variable that is set and not empty wins. YOVAR_PREFERENCES names the file itself, the
// other two a folder above it. An empty result means no location is known, which load() treats
// like a missing file. The environment is consulted again at each real load, so a reload can pick
// up a different path.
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

  // Leaves `value` untouched when the preference is absent. The first call also loads the file.
  bool get(const Ytxt_Text* category, const Ytxt_Text* key, std::u16string& value) {
    std::string refused;
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(m_);
      refused = load();
      auto it = values_.find(keyOf(category, key));
      if (it != values_.end()) {
        value = it->second;
        found = true;
      }
    }
    tell(refused);
    return found;
  }

  void put(const Ytxt_Text* category, const Ytxt_Text* key, std::u16string value) {
    std::string refused;
    {
      std::lock_guard<std::mutex> lock(m_);
      // Loading comes before the store: a first load done later would clear the map and lose the
      // value just put.
      refused = load();
      values_[keyOf(category, key)] = std::move(value);
    }
    tell(refused);
  }

  // Values set through put() are dropped too, since they live only in this map. Clearing `loaded_`
  // is what makes load() read the file again instead of returning at once.
  void reload() {
    std::string refused;
    {
      std::lock_guard<std::mutex> lock(m_);
      values_.clear();
      loaded_ = false;
      refused = load();
    }
    tell(refused);
  }

 private:
  // ("Render", "Tile") becomes "render/tile". load() builds its keys in the same form, and the two
  // must stay in step or file entries would no longer be found.
  static std::u16string keyOf(const Ytxt_Text* category, const Ytxt_Text* key) {
    return folded(sc::ytxt::view(category)) + u'/' + folded(sc::ytxt::view(key));
  }

  // A preference file that is there but is not read is told on the message
  // log (outside the lock: a log sink may ask for preferences itself).
  static void tell(const std::string& refused) {
    if (refused.empty()) return;
    // The text is passed as an argument to "%hs", not as the format, so a '%' in the path is
    // printed as it stands.
    Yerr_ErrorReport* r = yerr_CreateErrorReport(u"ypmg", __LINE__, YERR_CLASS_WARNING, nullptr,
                                                 u"%hs", refused.c_str(), nullptr);
    yerr_PrintErrorReport(r, 0, 0);
    yerr_DeleteErrorReport(r);
  }

  // Lines "category/key = value"; "#" starts a comment; bad lines are ignored.
  // A missing file means defaults; a file that is not a regular one or is
  // larger than a text input may be means defaults too, and the reason is
  // returned for the log.
  // The store counts as loaded once the whole file is read, so that a load
  // cut short by an exhausted heap is done again, from the start, by the next
  // call.
  std::string load() {
    if (loaded_) return std::string();
    // Removes what an interrupted earlier load may have left behind.
    values_.clear();
    std::string path = preferenceFile();
    struct stat st;
    // Any failure of stat, not just a missing file, ends here without a message.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
      loaded_ = true;
      return std::string();
    }
    std::string bytes, why;
    if (!sc::yfio::readText(path, sc::yfio::kMaxTextBytes, bytes, why)) {
      // A refused file counts as loaded too, so the warning is given once per load and not at
      // every lookup.
      loaded_ = true;
      return "The preference file " + path + " is not read (" + why + "): the defaults apply";
    }
    for (size_t start = 0; start < bytes.size();) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      std::u16string l = sc::ytxt::fromUtf8(std::string_view(bytes).substr(start, end - start));
      // Steps over the newline. For a last line without one, start becomes size + 1, which also
      // ends the loop.
      start = end + 1;
      // The cut is made wherever '#' stands, so a value cannot contain one: "a/b = red # note"
      // yields "red".
      if (size_t hash = l.find(u'#'); hash != std::u16string::npos) l.resize(hash);
      // Only the first '=' separates, so "a/b = x=y" has the value "x=y".
      size_t eq = l.find(u'=');
      if (eq == std::u16string::npos) continue;
      std::u16string name = trim(std::u16string_view(l).substr(0, eq));
      std::u16string value = trim(std::u16string_view(l).substr(eq + 1));
      size_t slash = name.find(u'/');
      // Both halves must be present: "/key" and "cat/" are skipped. The first slash splits the
      // name, so a key may hold further ones.
      if (slash == std::u16string::npos || slash == 0 || slash + 1 == name.size()) continue;
      // A name given twice keeps its last value. An empty value is stored and counts as found.
      values_[folded(trim(name.substr(0, slash))) + u'/' + folded(trim(name.substr(slash + 1)))] =
          value;
    }
    loaded_ = true;
    return std::string();
  }

  // Guards `loaded_` and `values_`. It is not recursive, so load() relies on its caller holding
  // it.
  std::mutex m_;
  bool loaded_ = false;
  // Values stay as text; the typed getters parse them at each read.
  std::map<std::u16string, std::u16string> values_;
};

// Getters answer an invalid name with the default and no error, whereas setters fail with -1.
bool validName(const Ytxt_Text* category, const Ytxt_Text* key) {
  return category && *category && key && *key;
}

}  // namespace

extern "C" {

// An absent preference gives the default silently; one that is present but unusable gives the
// default and an error.
double ypmg_GetNumberPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                double defaultValue, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ypmg_GetNumberPreference", e, defaultValue, [&] {
    std::u16string v;
    if (!validName(category, key) || !Store::instance().get(category, key, v)) return defaultValue;
    Ytxt_Text* end = nullptr;
    double d = ytxt_Text_strtod(v.c_str(), &end);
    // The whole text must be consumed: "12px" stops at 'p' and is refused, and so is an empty
    // value, where nothing is parsed.
    if (end == v.c_str() || *end) {
      e.fail(u"ypmg_GetNumberPreference", __LINE__, nullptr, u"Preference %s/%s is not a number",
             category, key);
      return defaultValue;
    }
    // "nan", "inf" and numbers beyond the range of a double ("1e999") are
    // no settings.
    if (!std::isfinite(d)) {
      e.fail(u"ypmg_GetNumberPreference", __LINE__, nullptr,
             u"Preference %s/%s is not a finite number: %s", category, key, v.c_str());
      return defaultValue;
    }
    return d;
  });
}

int32_t ypmg_GetBooleanPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                  int32_t defaultValue, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The default is normalised as well, so a default of 7 comes back as 1.
  const int32_t fallback = defaultValue ? 1 : 0;
  return sc::yerr::guard(u"ypmg_GetBooleanPreference", e, fallback, [&] {
    std::u16string v;
    if (!validName(category, key) || !Store::instance().get(category, key, v)) return fallback;
    for (const char16_t* t : {u"true", u"yes", u"on", u"1"})
      if (sc::ytxt::equalsIgnoreCase(v, t)) return 1;
    for (const char16_t* f : {u"false", u"no", u"off", u"0"})
      if (sc::ytxt::equalsIgnoreCase(v, f)) return 0;
    // Any other text, such as "2" or an empty value, is an error and not a truth value.
    e.fail(u"ypmg_GetBooleanPreference", __LINE__, nullptr, u"Preference %s/%s is not a boolean",
           category, key);
    return fallback;
  });
}

// Both the stored word and the default are returned as heap copies, so the caller frees the result
// the same way in either case. The word is not checked against any set of allowed ones.
Ytxt_Text* ypmg_GetEnumPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                                  const Ytxt_Text* defaultWord, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ypmg_GetEnumPreference", e, static_cast<Ytxt_Text*>(nullptr),
                         [&]() -> Ytxt_Text* {
                           std::u16string v;
                           if (validName(category, key) && Store::instance().get(category, key, v))
                             return sc::ytxt::heapCopy(v);
                           return defaultWord ? sc::ytxt::heapCopy(defaultWord) : nullptr;
                         });
}

int32_t ypmg_PutNumberPreference(const Ytxt_Text* category, const Ytxt_Text* key, double value,
                                 Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!validName(category, key)) {
    e.fail(u"ypmg_PutNumberPreference", __LINE__, nullptr, u"No preference name given");
    return -1;
  }
  return sc::yerr::guard(u"ypmg_PutNumberPreference", e, -1, [&] {
    // Seventeen significant digits are enough for a finite double to read back exactly: 0.1 is
    // stored as "0.10000000000000001".
    Store::instance().put(category, key, sc::ytxt::format(u"%.17g", value));
    return 0;
  });
}

int32_t ypmg_PutBooleanPreference(const Ytxt_Text* category, const Ytxt_Text* key, int32_t value,
                                  Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!validName(category, key)) {
    e.fail(u"ypmg_PutBooleanPreference", __LINE__, nullptr, u"No preference name given");
    return -1;
  }
  return sc::yerr::guard(u"ypmg_PutBooleanPreference", e, -1, [&] {
    // Any nonzero value is stored as "true", so 5 reads back as 1.
    Store::instance().put(category, key, value ? u"true" : u"false");
    return 0;
  });
}

int32_t ypmg_PutEnumPreference(const Ytxt_Text* category, const Ytxt_Text* key,
                               const Ytxt_Text* word, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Only a null word is refused; an empty one is stored and then hides the getter's default.
  if (!validName(category, key) || !word) {
    e.fail(u"ypmg_PutEnumPreference", __LINE__, nullptr, u"No preference name or value given");
    return -1;
  }
  return sc::yerr::guard(u"ypmg_PutEnumPreference", e, -1, [&] {
    Store::instance().put(category, key, word);
    return 0;
  });
}

void ypmg_Reload(void) {
  sc::yerr::guardQuiet(u"ypmg_Reload", 0, [] {
    Store::instance().reload();
    return 0;
  });
}

}  // extern "C"
