// "-dodgeparams" records: a dodging info written as one record of an ASCII
// settings file, and the records of a file (or of an argument vector) read
// back into the targets of a list.
#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dodging_internal.hpp"
#include "radiometry_internal.hpp"
#include "sc_owners.hpp"
#include "ymsx.h"

namespace sc::rad {
namespace {

constexpr const char16_t* kSaveOrigin = u"ymos_IDInfoSaveASCII";
constexpr const char16_t* kLoadOrigin = u"ymos_IDTargetLoadASCII";
constexpr const char16_t* kListOrigin = u"ymos_IDTargetListLoadASCII";

using Token = sc::own::Heap<Ytxt_Text>;

bool isBlank(Ytxt_Text c) { return ytxt_Text_isspace(c) != 0; }

// A name is quoted when the token reader would not give it back as it is:
// when it holds white space, is empty, or starts with a double quote.
bool needsQuotes(const Ytxt_Text* name) {
  if (!name[0] || name[0] == u'"') return true;
  for (const Ytxt_Text* p = name; *p; ++p)
    if (isBlank(*p)) return true;
  return false;
}
bool holdsQuote(const Ytxt_Text* name) { return ytxt_Text_strchr(name, u'"') != nullptr; }

int32_t save(const Ymos_IDInfo* info, const Ytxt_Text* fileName, const Ytxt_Text* imageName,
             int32_t append, sc::yerr::Slot& e) {
  const Ymos_DRAParameterSet* p = info->draParams;
  const int32_t groups = info->band_independent == 1 ? (p ? p->bandCount : 0) : 1;
  if (!p || !p->values || !p->targetMean || !p->targetStdDev || p->bandCount < groups || groups < 1)
    return e.fail(kSaveOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  if (!imageName) return e.fail(kSaveOrigin, __LINE__, nullptr, u"Invalid image name!"), -1;
  // A name with blanks goes in quotes, so that it reads back as one token;
  // the token reader has no escape, so a quote inside such a name cannot be
  // written at all.  Refused before the file is touched.
  const bool quoted = needsQuotes(imageName);
  if (quoted && holdsQuote(imageName))
    return e.fail(kSaveOrigin, __LINE__, nullptr,
                  u"The image name %s holds a double quote and cannot be written!", imageName),
           -1;

  Yerr_ErrorReport* cause = nullptr;
  sc::own::File f(yfio_Open(fileName, append == 1 ? u"a" : u"w", &cause));
  if (!f) return e.fail(kSaveOrigin, __LINE__, cause, u"Unable to open output file!"), -1;
  if (append == 1 && yfio_Seek(f.get(), 0, YFIO_SEEK_END, &cause) != 0)
    return e.fail(kSaveOrigin, __LINE__, cause, u"Unable to seek to end of old file!"), -1;

  bool ok =
      yfio_Fprintf(
          f.get(),
          quoted ? u" -dodgeparams \"%s\" %s %d %d %d %d" : u" -dodgeparams %s %s %d %d %d %d",
          imageName, info->individual ? u"individual" : u"across", info->numTilesShorterSide,
          info->xSkipStep, info->ySkipStep, info->band_independent == 1 ? p->bandCount : -1) >= 0;
  for (int32_t b = 0; ok && b < groups; ++b) {
    ok = yfio_Fprintf(f.get(), u" %.16g", p->targetMean[b]) >= 0 &&
         yfio_Fprintf(f.get(), u" %.16g", p->targetStdDev[b]) >= 0;
    for (int i = 0; ok && i < YMOS_DRA_PARAM_COUNT; ++i)
      ok = yfio_Fprintf(f.get(), u" %.16g", p->values[b][i]) >= 0;
  }
  Yfio_File* raw = f.release();
  if (yfio_Close(raw, &cause) != 0 || !ok)
    return e.fail(kSaveOrigin, __LINE__, cause, u"Unable to write output file!"), -1;
  return 0;
}

// The token source of one read: a file, or an argument vector.
struct Tokens {
  Yfio_File* file;
  int32_t* index;
  int32_t count;
  Ytxt_Text* const* argv;
  // The next token, or null: at the end (no report) or on a read error
  // (cause set).
  Token next(Yerr_ErrorReport** cause) const {
    return Token(ymsx_ReadArg(file, index, count, argv, cause));
  }
};

// A decimal integer that fills its token.
bool parseInt(const Ytxt_Text* s, int32_t& out) {
  std::string narrow;
  for (const Ytxt_Text* p = s; *p; ++p) {
    if (*p >= 0x80) return false;
    narrow += static_cast<char>(*p);
  }
  if (narrow.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(narrow.c_str(), &end, 10);
  if (errno || *end || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max())
    return false;
  out = static_cast<int32_t>(v);
  return true;
}
// A finite number that fills its token.
bool parseNumber(const Ytxt_Text* s, double& out) {
  Ytxt_Text* end = nullptr;
  out = ytxt_Text_strtod(s, &end);
  return end != s && end && *end == 0 && std::isfinite(out);
}

// What a record holds, read whole before any of it is applied.
struct Record {
  int32_t individual = 0;
  int32_t grid = 0, skipX = 0, skipY = 0, layers = 0;
  std::vector<double> groups;  // nine numbers per group
};

// The four integers after the mode; each missing one is named.
bool readIntegers(const Tokens& in, Record& r, sc::yerr::Slot& e) {
  struct Field {
    int32_t* out;
    const char16_t* missing;
    const char16_t* what;
    bool positive;
  };
  const Field fields[] = {
      {&r.grid, u"Expected grid size after dodge mode!", u"grid size", true},
      {&r.skipX, u"Expected skip factor X after grid size!", u"skip factor X", true},
      {&r.skipY, u"Expected skip factor Y after skip factor X!", u"skip factor Y", true},
      {&r.layers, u"Expected layer count after skip factor Y!", u"layer count", false},
  };
  for (const Field& f : fields) {
    Yerr_ErrorReport* cause = nullptr;
    Token t = in.next(&cause);
    if (cause) return e.fail(kLoadOrigin, __LINE__, cause, u"Error reading file!"), false;
    if (!t) return e.fail(kLoadOrigin, __LINE__, nullptr, f.missing), false;
    // A grid size or a skip step below 1 would divide by zero or never end
    // the sampling: refused here, by its value.
    if (!parseInt(t.get(), *f.out) || (f.positive && *f.out < 1))
      return e.fail(kLoadOrigin, __LINE__, nullptr, u"Invalid %s %s!", f.what, t.get()), false;
  }
  return true;
}

bool readGroups(const Tokens& in, int32_t count, Record& r, sc::yerr::Slot& e) {
  static constexpr const char16_t* kMessages[9] = {
      u"Expected brightness!",
      u"Expected contrast after brightness!",
      u"Expected min grey after brightness!",
      u"Expected max grey after min grey!",
      u"Expected min contrast after max grey!",
      u"Expected max contrast after min contrast!",
      u"Expected percent adjustment after max contrast!",
      u"Expected max grey shift after percent adjustment!",
      u"Expected clip limit after max grey shift!"};
  for (int32_t g = 0; g < count; ++g)
    for (const char16_t* message : kMessages) {
      Yerr_ErrorReport* cause = nullptr;
      Token t = in.next(&cause);
      if (cause) return e.fail(kLoadOrigin, __LINE__, cause, u"Error reading file!"), false;
      double v = 0;
      if (!t || !parseNumber(t.get(), v))
        return e.fail(kLoadOrigin, __LINE__, nullptr, message), false;
      r.groups.push_back(v);
    }
  return true;
}

int32_t loadTarget(Ymos_IDTarget* target, const Tokens& in, sc::yerr::Slot& e) {
  Ymos_IDInfo* info = target->idInfo;
  Ymos_DRAParameterSet* p = info ? info->draParams : nullptr;
  if (!p || !p->values || !p->targetMean || !p->targetStdDev)
    return e.fail(kLoadOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  // Whatever happens below, the parameters held no longer stand for the
  // record being read.
  info->correctionParam_valid = 0;

  Record r;
  Yerr_ErrorReport* cause = nullptr;
  Token mode = in.next(&cause);
  if (cause) return e.fail(kLoadOrigin, __LINE__, cause, u"Error reading file!"), -1;
  if (!mode)
    return e.fail(kLoadOrigin, __LINE__, nullptr, u"Expected dodge mode after image name!"), -1;
  if (ystr_Eqic(mode.get(), u"across"))
    r.individual = 0;
  else if (ystr_Eqic(mode.get(), u"individual"))
    r.individual = 1;
  else
    return e.fail(kLoadOrigin, __LINE__, nullptr, u"Unknown dodge mode!"), -1;
  if (!readIntegers(in, r, e)) return -1;
  if (r.layers != -1 && r.layers != p->bandCount)
    return e.fail(kLoadOrigin, __LINE__, nullptr, u"File specified the wrong number of layers!"),
           -1;
  const int32_t groups = r.layers == -1 ? 1 : p->bandCount;
  if (!readGroups(in, groups, r, e)) return -1;

  // The whole record is read: now it is applied.  Statistics sampled on
  // another grid are sampled again.
  if (info->numTilesShorterSide != r.grid || info->xSkipStep != r.skipX ||
      info->ySkipStep != r.skipY)
    info->stats_valid = 0;
  info->individual = r.individual;
  info->numTilesShorterSide = r.grid;
  info->xSkipStep = r.skipX;
  info->ySkipStep = r.skipY;
  info->band_independent = r.layers != -1;
  for (int32_t g = 0; g < groups; ++g) {
    const double* v = &r.groups[static_cast<size_t>(g) * 9];
    p->targetMean[g] = v[0];
    p->targetStdDev[g] = v[1];
    for (int i = 0; i < YMOS_DRA_PARAM_COUNT; ++i) p->values[g][i] = v[2 + i];
  }

  if (ymos_IDTargetComputeStats(target, &cause) != 0)
    return e.fail(kLoadOrigin, __LINE__, cause, u"Error recomputing statistics!"), -1;
  if (r.individual) {
    // Dodged toward its own mean and deviation, with the DRA values just
    // read.
    if (setTargetMeanStd(info, info->mean, info->std, &cause) != 0 ||
        ymos_ComputeSingleImageCorrectionParams(target, &cause) != 0) {
      info->correctionParam_valid = 0;
      return e.fail(kLoadOrigin, __LINE__, cause, u"Error computing image params!"), -1;
    }
  }
  // Across images the parameters come from the list's common targets once
  // every record is read; until then they are not valid.
  return 0;
}

int32_t loadList(Ymos_IDTargetList* list, const Ytxt_Text* fileName, int32_t argCount,
                 Ytxt_Text* const* argv, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::File f;
  if (fileName) {
    f.reset(yfio_Open(fileName, u"r", &cause));
    if (!f) return e.fail(kListOrigin, __LINE__, cause, u"Error opening settings file!"), 0;
  }
  int32_t index = 0;
  const Tokens in{f.get(), &index, argCount, argv};
  const int32_t n = ydlm_CountList(list->files);
  int32_t result = 0;
  bool across = false;
  for (;;) {
    Token t = in.next(&cause);
    if (cause) return e.fail(kListOrigin, __LINE__, cause, u"Error reading file!"), result;
    if (!t) break;
    if (!ystr_Eqic(t.get(), u"-dodgeparams")) continue;
    result = 1;
    Token name = in.next(&cause);
    if (cause) return e.fail(kListOrigin, __LINE__, cause, u"Error reading file!"), result;
    if (!name) break;
    const bool all = ystr_Eqic(name.get(), u"<all>") != 0;
    for (int32_t k = 0; k < n; ++k) {
      void* entry = ydlm_GetAddr(list->files, k, nullptr);
      const Ytxt_Text* file = entry ? *static_cast<Ytxt_Text**>(entry) : nullptr;
      if (!all && !(file && ystr_Eqic(file, name.get()))) continue;
      if (ymos_IDTargetListReOpenTarget(list, k, &cause) != 0)
        return e.fail(kListOrigin, __LINE__, cause, u"Error reopening target!"), result;
      Ymos_IDTarget* target = ymos_IDTargetListGetTarget(list, k, nullptr);
      if (ymos_IDTargetLoadASCII(target, in.file, in.index, argCount, argv, &cause) != 0)
        return e.fail(kListOrigin, __LINE__, cause, u"Error loading settings!"), result;
      if (target->idInfo->individual == 0) across = true;
    }
  }
  if (across && ymos_ComputeCorrectionParams(list, &cause) != 0)
    return e.fail(kListOrigin, __LINE__, cause, u"Error computing correction parameters!"), result;
  return result;
}

}  // namespace
}  // namespace sc::rad

extern "C" {

int32_t ymos_IDInfoSaveASCII(const Ymos_IDInfo* info, const Ytxt_Text* fileName,
                             const Ytxt_Text* imageName, int32_t append, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return e.fail(sc::rad::kSaveOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  return sc::yerr::guard(sc::rad::kSaveOrigin, e, -1,
                         [&] { return sc::rad::save(info, fileName, imageName, append, e); });
}

int32_t ymos_IDTargetLoadASCII(Ymos_IDTarget* target, Yfio_File* file, int32_t* argIndex,
                               int32_t argCount, Ytxt_Text* const* argv, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!target || !argIndex)
    return e.fail(sc::rad::kLoadOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  return sc::yerr::guard(sc::rad::kLoadOrigin, e, -1, [&] {
    return sc::rad::loadTarget(target, {file, argIndex, argCount, argv}, e);
  });
}

int32_t ymos_IDTargetListLoadASCII(Ymos_IDTargetList* list, const Ytxt_Text* fileName,
                                   int32_t argCount, Ytxt_Text* const* argv,
                                   Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!list) return e.fail(sc::rad::kListOrigin, __LINE__, nullptr, u"Inavlid object!"), 0;
  return sc::yerr::guard(sc::rad::kListOrigin, e, 0,
                         [&] { return sc::rad::loadList(list, fileName, argCount, argv, e); });
}

}  // extern "C"
