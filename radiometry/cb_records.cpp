// "-cbparams" records: one colour-balancing target's surface model and the
// values of each layer as blank-separated text, written and read back.
//
//   -cbparams <image> <n> <model> <values of layer 0> ... <values of layer n-1>
//
// Every token is written after one blank and the record ends without a line
// break; the model word is written in lower case and read in any case; the
// values are those of the model's record order, each as " %.16g".
#include <cmath>

#include "colour_balance_internal.hpp"
#include "radiometry_internal.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "ymsx.h"

namespace sc::rad {
namespace {

// The helpers below report errors under the names of the exported functions that call them.
constexpr const char16_t* kSaveOrigin = u"ymos_CBTargetSaveASCII";
constexpr const char16_t* kLoadOrigin = u"ymos_CBTargetLoadASCII";
constexpr const char16_t* kListOrigin = u"ymos_CBTargetListLoadASCII";

using Token = sc::own::Heap<Ytxt_Text>;

// Indexed by the surface method number, both when the word is written and when it is matched, so
// the order must follow the YMOS_SURFACE_ values.
constexpr const char16_t* kModelWords[] = {u"parabolic", u"exponential", u"linear", u"conic"};

// The target and the name are checked before the file is opened, since opening it for writing
// empties an existing one. A write that fails later can leave a partial record behind. Returns 0,
// or -1 with the report in e.
int32_t save(const Ymos_CBTarget* target, const Ytxt_Text* fileName, const Ytxt_Text* imageName,
             int32_t append, sc::yerr::Slot& e) {
  if (!imageName) return e.fail(kSaveOrigin, __LINE__, nullptr, u"Invalid image name!"), -1;
  // A record carries one model word for all layers and is read back with
  // every layer in that model: a target whose layers lack an info or mix
  // models would write values that read back wrongly, so it is refused
  // before the file is touched.
  if (!target->infos || target->layerCount < 1)
    return e.fail(kSaveOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  // The first layer sets the model that the others must match; the range check on it also keeps
  // the later index into kModelWords valid.
  const Ymos_CBInfo* first = target->infos[0];
  if (!first) return e.fail(kSaveOrigin, __LINE__, nullptr, u"Layer %d has no info!", 1), -1;
  const int32_t model = first->surfaceMethod;
  if (model < YMOS_SURFACE_PARABOLIC || model > YMOS_SURFACE_CONIC)
    return e.fail(kSaveOrigin, __LINE__, nullptr, u"Unknown surface method!"), -1;
  // Messages count layers from 1, so i = 0 is reported as layer 1.
  for (int32_t i = 0; i < target->layerCount; ++i) {
    const Ymos_CBInfo* info = target->infos[i];
    if (!info) return e.fail(kSaveOrigin, __LINE__, nullptr, u"Layer %d has no info!", i + 1), -1;
    if (info->surfaceMethod != model)
      return e.fail(kSaveOrigin, __LINE__, nullptr,
                    u"Layer %d has another surface method than the first layer!", i + 1),
             -1;
    if (!info->methodTable || !info->methodTable->saveASCII || !info->methodTable->params)
      return e.fail(kSaveOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  }
  // A name that needs quotes is written between double quotes with no escaping, so a quote inside
  // it could not be told from the closing one.
  const bool quoted = needsQuotes(imageName);
  if (quoted && holdsQuote(imageName))
    return e.fail(kSaveOrigin, __LINE__, nullptr,
                  u"The image name %s holds a double quote and cannot be written!", imageName),
           -1;

  Yerr_ErrorReport* cause = nullptr;
  // Only an append of exactly 1 adds to the file; other values replace its content.
  sc::own::File f(yfio_Open(fileName, append == 1 ? u"a" : u"w", &cause));
  if (!f) return e.fail(kSaveOrigin, __LINE__, cause, u"Unable to open output file!"), -1;
  if (append == 1 && yfio_Seek(f.get(), 0, YFIO_SEEK_END, &cause) != 0)
    return e.fail(kSaveOrigin, __LINE__, cause, u"Unable to seek to end of old file!"), -1;
  // A conic target of three layers for the image a.img starts as " -cbparams a.img 3 conic",
  // followed by the values. The && stops at the first write that fails.
  bool ok = yfio_Fprintf(f.get(), quoted ? u" -cbparams \"%s\" %d" : u" -cbparams %s %d", imageName,
                         target->layerCount) >= 0 &&
            yfio_Fprintf(f.get(), u" %s", kModelWords[model]) >= 0;
  if (!ok) return e.fail(kSaveOrigin, __LINE__, nullptr, u"Unable to write output file!"), -1;
  for (int32_t i = 0; i < target->layerCount; ++i)
    if (ymos_CBInfoSaveASCII(target->infos[i], f.get(), &cause) != 0)
      return e.fail(kSaveOrigin, __LINE__, cause, u"Error saving color balancing params!"), -1;
  // The file leaves its owner first so that it is closed once, by hand, and the result can be
  // checked: buffered text may fail to reach the file only at this point.
  Yfio_File* raw = f.release();
  if (yfio_Close(raw, &cause) != 0)
    return e.fail(kSaveOrigin, __LINE__, cause, u"Unable to write output file!"), -1;
  return 0;
}

// The layer count of a record: a decimal integer read in full, at least 1
// and at most YMOS_CB_RECORD_MAX_LAYERS, so that a damaged record cannot ask
// for an allocation of any size.
bool layerCountOf(const Ytxt_Text* token, int32_t& n) {
  // strtod also accepts a form such as 3.0, and the tests sort out the rest: 12x leaves text
  // behind, 2.5 differs from its truncated value and 0 is too small. Writing !(v >= 1) rejects NaN
  // as well.
  Ytxt_Text* end = nullptr;
  const double v = ytxt_Text_strtod(token, &end);
  if (end == token || !end || *end || !(v >= 1) || v > YMOS_CB_RECORD_MAX_LAYERS ||
      v != std::trunc(v))
    return false;
  n = static_cast<int32_t>(v);
  return true;
}

// Reads the part of a record after the image name: the layer count, the model word, then the
// values layer by layer. Null comes back if no target could be made; a later failure returns the
// partly filled target along with the error, and the caller has to destroy it.
Ymos_CBTarget* load(Yfio_File* file, int32_t* argIndex, int32_t argCount, Ytxt_Text* const* argv,
                    sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  Token count(ymsx_ReadArg(file, argIndex, argCount, argv, &cause));
  if (cause) return e.fail(kLoadOrigin, __LINE__, cause, u"Error reading file!"), nullptr;
  if (!count)
    return e.fail(kLoadOrigin, __LINE__, nullptr, u"Expected layer count after image name!"),
           nullptr;
  int32_t n = 0;
  if (!layerCountOf(count.get(), n)) {
    // The token is already refused here; atoi only selects the message. 2.5 gives 2 and so the
    // message about the count, while 0 goes on to the call below.
    const int32_t given = ytxt_Text_atoi(count.get());
    if (given >= 1)  // a count beyond the bound, or not a plain integer
      return e.fail(kLoadOrigin, __LINE__, nullptr, u"Invalid layer count %s (at most %d layers)!",
                    count.get(), static_cast<int32_t>(YMOS_CB_RECORD_MAX_LAYERS)),
             nullptr;
    // Below 1: the target's own refusal.
    ymos_CBTargetCreate(nullptr, 0, 0, 0, yint_GetInit(), nullptr, &cause);
    return e.fail(kLoadOrigin, __LINE__, cause, u"Error creating color balancing data!"), nullptr;
  }
  Ymos_CBTarget* target = ymos_CBTargetCreate(nullptr, 0, 0, n, yint_GetInit(), nullptr, &cause);
  if (!target)
    return e.fail(kLoadOrigin, __LINE__, cause, u"Error creating color balancing data!"), nullptr;
  Token word(ymsx_ReadArg(file, argIndex, argCount, argv, &cause));
  if (cause) return e.fail(kLoadOrigin, __LINE__, cause, u"Error reading file!"), target;
  // Stays -1 when the word is missing or matches no model, and both cases end in the same error.
  int32_t model = -1;
  for (int32_t m = 0; word && m < 4; ++m)
    if (ystr_Eqic(word.get(), kModelWords[m])) model = m;
  if (model < 0)
    return e.fail(kLoadOrigin, __LINE__, nullptr, u"Unknown surface method %s!",
                  word ? word.get() : u"(none)"),
           target;
  for (int32_t i = 0; i < n; ++i) {
    // The model has to be set before the values are read: this call installs the reader and the
    // parameter block that ymos_CBInfoLoadASCII then uses.
    Ymos_CBInfo* info = ymos_SetSurfaceMethod(target->infos[i], model, 0.0, 0.0, &cause);
    if (cause || !info)
      return e.fail(kLoadOrigin, __LINE__, cause, u"Error loading color balancing settings!"),
             target;
    if (ymos_CBInfoLoadASCII(info, file, argIndex, argCount, argv, &cause) != 0)
      return e.fail(kLoadOrigin, __LINE__, cause, u"Error loading color balancing settings!"),
             target;
  }
  return target;
}

// Collects the records of a settings file, or of the argument vector when fileName is null. A
// failure after the list exists returns the list with the targets loaded so far as well as an
// error, so a non-null result alone does not mean success.
Ymos_CBTargetList* loadList(const Ytxt_Text* fileName, int32_t argCount, Ytxt_Text* const* argv,
                            sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  sc::own::File f;
  if (fileName) {
    f.reset(yfio_Open(fileName, u"r", &cause));
    if (!f) return e.fail(kListOrigin, __LINE__, cause, u"Error opening settings file!"), nullptr;
  }
  Ymos_CBTargetList* list = ymos_CBTargetListCreate(nullptr, nullptr, yint_GetInit(), &cause);
  if (!list) return e.set(cause), nullptr;
  int32_t index = 0;
  // Exactly one source is active: with a file the index is null; without one f stays empty and the
  // index walks through argv from 0.
  int32_t* argIndex = fileName ? nullptr : &index;
  for (;;) {
    Token token(ymsx_ReadArg(f.get(), argIndex, argCount, argv, &cause));
    // The error is tested before the token, or a failed read would pass for the normal end of the
    // input, which is a null token without a cause.
    if (cause) return e.fail(kListOrigin, __LINE__, cause, u"Error reading file!"), list;
    if (!token) break;
    if (!ystr_Eqic(token.get(), u"-cbparams")) continue;  // other text between records
    Token image(ymsx_ReadArg(f.get(), argIndex, argCount, argv, &cause));
    if (cause) return e.fail(kListOrigin, __LINE__, cause, u"Error reading file!"), list;
    if (!image)
      return e.fail(kListOrigin, __LINE__, nullptr, u"Expected image name after -cbparams!"), list;
    Ymos_CBTarget* target = ymos_CBTargetLoadASCII(f.get(), argIndex, argCount, argv, &cause);
    if (cause) {
      // A failed load may still hand back a partly filled target. It is not in the list yet, so it
      // has to be freed here.
      ymos_CBTargetDestroy(target, nullptr);
      return e.fail(kListOrigin, __LINE__, cause, u"Error loading settings!"), list;
    }
    ymos_CBTargetListAddTarget(list, image.get(), target, u"placeholder", &cause);
    if (cause) {
      // The add may report an error after the target has already entered the list. It is destroyed
      // here only if it is not the last entry; otherwise the returned list would point to freed
      // memory.
      if (ydlm_CountList(list->targets) == 0 ||
          *static_cast<Ymos_CBTarget**>(
              ydlm_GetAddr(list->targets, ydlm_CountList(list->targets) - 1, nullptr)) != target)
        ymos_CBTargetDestroy(target, nullptr);
      return e.fail(kListOrigin, __LINE__, cause, u"Error adding target to list!"), list;
    }
  }
  return list;
}

}  // namespace
}  // namespace sc::rad

extern "C" {

int32_t ymos_CBTargetSaveASCII(const Ymos_CBTarget* target, const Ytxt_Text* fileName,
                               const Ytxt_Text* imageName, int32_t append, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Tested here because save reads the fields of target without a null check of its own.
  if (!target) return e.fail(sc::rad::kSaveOrigin, __LINE__, nullptr, u"Invalid object!"), -1;
  return sc::yerr::guard(sc::rad::kSaveOrigin, e, -1,
                         [&] { return sc::rad::save(target, fileName, imageName, append, e); });
}

// The caller must already have consumed "-cbparams" and the image name, as loadList does. Reading
// needs an open file or an index into argv; with neither, the call is refused.
Ymos_CBTarget* ymos_CBTargetLoadASCII(Yfio_File* file, int32_t* argIndex, int32_t argCount,
                                      Ytxt_Text* const* argv, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!file && !argIndex)
    return e.fail(sc::rad::kLoadOrigin, __LINE__, nullptr, u"Invalid object!"), nullptr;
  return sc::yerr::guard(sc::rad::kLoadOrigin, e, static_cast<Ymos_CBTarget*>(nullptr),
                         [&] { return sc::rad::load(file, argIndex, argCount, argv, e); });
}

Ymos_CBTargetList* ymos_CBTargetListLoadASCII(const Ytxt_Text* fileName, int32_t argCount,
                                              Ytxt_Text* const* argv, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(sc::rad::kListOrigin, e, static_cast<Ymos_CBTargetList*>(nullptr),
                         [&] { return sc::rad::loadList(fileName, argCount, argv, e); });
}

// Writes one layer's values alone, without model word or count, so they can be read back only by
// someone who knows the model.
int32_t ymos_CBInfoSaveASCII(const Ymos_CBInfo* info, Yfio_File* file, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info || !info->methodTable || !info->methodTable->saveASCII)
    return e.fail(u"ymos_CBInfoSaveASCII", __LINE__, nullptr, u"Invalid object!"), -1;
  Yerr_ErrorReport* cause = nullptr;
  // Either sign of failure counts: a non-zero result or a report left in cause.
  if (info->methodTable->saveASCII(file, info->methodTable->params, &cause) != 0 || cause)
    return e.fail(u"ymos_CBInfoSaveASCII", __LINE__, cause,
                  u"Error saving color balancing params!"),
           -1;
  return 0;
}

// The info must already have the model the values were written for, since its method table
// supplies both the reader and the block that receives them.
int32_t ymos_CBInfoLoadASCII(Ymos_CBInfo* info, Yfio_File* file, int32_t* argIndex,
                             int32_t argCount, Ytxt_Text* const* argv, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info || !info->methodTable || !info->methodTable->loadASCII)
    return e.fail(u"ymos_CBInfoLoadASCII", __LINE__, nullptr, u"Invalid object!"), -1;
  Yerr_ErrorReport* cause = nullptr;
  if (info->methodTable->loadASCII(file, argIndex, argCount, argv, info->methodTable->params,
                                   &cause) != 0 ||
      cause)
    return e.fail(u"ymos_CBInfoLoadASCII", __LINE__, cause,
                  u"Error loading color balancing params!"),
           -1;
  return 0;
}

}  // extern "C"
