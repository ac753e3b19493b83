// libFuzzer target of the preference file: the input is the file named by
// YOVAR_PREFERENCES, loaded again for every input.  Every well-formed line
// ("category/key = value", both names non-empty) makes its preference
// present; each is asked for as a number, a boolean and a word, and a value
// put is the value got.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_util.hpp"
#include "ypmg.h"

namespace {

struct Name {
  std::u16string category, key;
};

std::u16string trimmed(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && ytxt_Text_isspace(s[b])) ++b;
  while (e > b && ytxt_Text_isspace(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

// The names of the well-formed lines, by the rules of the file's header.
std::vector<Name> names(const uint8_t* data, size_t size) {
  std::vector<Name> out;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at < all.size();) {
    size_t nl = all.find('\n', at);
    if (nl == std::string_view::npos) nl = all.size();
    std::u16string line = sc::ytxt::fromUtf8(all.substr(at, nl - at));
    at = nl + 1;
    if (size_t hash = line.find(u'#'); hash != std::u16string::npos) line.resize(hash);
    const size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) continue;
    const std::u16string name = trimmed(std::u16string_view(line).substr(0, eq));
    const size_t slash = name.find(u'/');
    if (slash == std::u16string::npos) continue;
    Name n{trimmed(std::u16string_view(name).substr(0, slash)),
           trimmed(std::u16string_view(name).substr(slash + 1))};
    // A name is passed as a terminated string.
    if (n.category.empty() || n.key.empty() || n.category.find(u'\0') != std::u16string::npos ||
        n.key.find(u'\0') != std::u16string::npos)
      continue;
    out.push_back(std::move(n));
  }
  return out;
}

const std::string& preferenceFile() {
  static const std::string path = [] {
    std::string p = scfuzz::folder() + "/preferences";
    setenv("YOVAR_PREFERENCES", p.c_str(), 1);
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scfuzz::writeInput("preferences", data, size);
  preferenceFile();
  scfuzz::HeapBalance balance;
  ypmg_Reload();
  const std::vector<Name> all = names(data, size);
  for (const Name& n : all) {
    const char16_t* c = n.category.c_str();
    const char16_t* k = n.key.c_str();
    Yerr_ErrorReport* err = nullptr;
    Ytxt_Text* word = ypmg_GetEnumPreference(c, k, nullptr, &err);
    if (!word || err) {
      std::fprintf(stderr, "preference %s/%s not found\n", sc::ytxt::toUtf8(n.category).c_str(),
                   sc::ytxt::toUtf8(n.key).c_str());
      __builtin_trap();
    }
    ymsc_HeapFree(word);
    ypmg_GetNumberPreference(c, k, 0.0, &err);
    yerr_DeleteErrorReport(err);
    err = nullptr;
    const int32_t b = ypmg_GetBooleanPreference(c, k, 1, &err);
    if (b != 0 && b != 1) __builtin_trap();
    yerr_DeleteErrorReport(err);
  }
  if (!all.empty()) {
    const char16_t* c = all[0].category.c_str();
    const char16_t* k = all[0].key.c_str();
    Yerr_ErrorReport* err = nullptr;
    if (ypmg_PutNumberPreference(c, k, -1.0 / 3, &err) != 0 ||
        ypmg_GetNumberPreference(c, k, 0.0, &err) != -1.0 / 3 || err)
      __builtin_trap();
    if (ypmg_PutBooleanPreference(c, k, 0, &err) != 0 ||
        ypmg_GetBooleanPreference(c, k, 1, &err) != 0 || err)
      __builtin_trap();
    const std::u16string& word = all.back().key;
    if (ypmg_PutEnumPreference(c, k, word.c_str(), &err) != 0) __builtin_trap();
    Ytxt_Text* got = ypmg_GetEnumPreference(c, k, nullptr, &err);
    if (!got || std::u16string_view(got) != word) __builtin_trap();
    ymsc_HeapFree(got);
  }
  return 0;
}
