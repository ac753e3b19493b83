// libFuzzer target of the "-cbparams" reader.  Any input, read as the text
// of a settings file and as an argument vector, must give a list (or a
// report) without a fault; every target read whole is written back and must
// read back into the same number of layers with the same values (to the sixteen digits written).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour_balance_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "surface_models.hpp"
#include "yerr.h"
#include "ymsc.h"

namespace {

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A private folder for the two files of an iteration.
const std::string& folder() {
  static const std::string f = [] {
    char tmpl[] = "/tmp/seamcraft_cbparams_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    return std::string(tmpl);
  }();
  return f;
}

// " %.16g" keeps 16 significant digits, which is not always every bit of a
// double: values agree to that precision (or are both far below 1).
bool sameValue(double a, double b) {
  const double d = std::fabs(a - b);
  return d <= 1e-15 * std::max(std::fabs(a), std::fabs(b)) || d < 1e-300;
}

void checkRoundTrip(Ymos_CBTargetList* list) {
  const std::u16string out = wide(folder() + "/again.txt");
  for (int32_t k = 0; k < ymos_CBTargetListGetCount(list, nullptr); ++k) {
    Ymos_CBTarget* t = ymos_CBTargetListGetTarget(list, k, nullptr);
    const Ytxt_Text* name = ymos_CBTargetListGetFile(list, k, nullptr);
    if (!t || !name) continue;
    Yerr_ErrorReport* err = nullptr;
    if (ymos_CBTargetSaveASCII(t, out.c_str(), name, 0, &err) != 0) {
      yerr_DeleteErrorReport(err);  // a name that cannot be written
      continue;
    }
    Ymos_CBTargetList* again = ymos_CBTargetListLoadASCII(out.c_str(), 0, nullptr, &err);
    if (err || !again || ymos_CBTargetListGetCount(again, nullptr) != 1) std::abort();
    Ymos_CBTarget* u = ymos_CBTargetListGetTarget(again, 0, nullptr);
    if (u->layerCount != t->layerCount) std::abort();
    for (int32_t i = 0; i < t->layerCount; ++i) {
      const int n = sc::rad::parameterCount(t->infos[i]->surfaceMethod);
      const double* a = ymos_CBInfoGetParams(t->infos[i], nullptr);
      const double* b = ymos_CBInfoGetParams(u->infos[i], nullptr);
      // The mean is not part of the record.
      const int meanAt = t->infos[i]->surfaceMethod == YMOS_SURFACE_LINEAR ? 3 : 5;
      for (int j = 0; j < n; ++j)
        if (j != meanAt && !sameValue(a[j], b[j])) std::abort();
    }
    ymos_CBTargetListDestroy(again, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // As a settings file.
  const std::string path = folder() + "/in.txt";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  Yerr_ErrorReport* err = nullptr;
  Ymos_CBTargetList* list = ymos_CBTargetListLoadASCII(wide(path).c_str(), 0, nullptr, &err);
  yerr_DeleteErrorReport(err);
  if (list) checkRoundTrip(list);
  ymos_CBTargetListDestroy(list, nullptr);

  // As an argument vector split at blanks.
  std::vector<std::u16string> words;
  std::u16string word;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<unsigned char>(c));
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<Ytxt_Text*> argv;
  for (auto& w : words) argv.push_back(w.data());
  err = nullptr;
  list = ymos_CBTargetListLoadASCII(nullptr, static_cast<int32_t>(argv.size()), argv.data(), &err);
  yerr_DeleteErrorReport(err);
  ymos_CBTargetListDestroy(list, nullptr);
  return 0;
}
