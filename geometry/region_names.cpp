// Image-name lists: merging without duplicates.
#include "region_internal.hpp"
#include "yerr.hpp"

namespace {

bool sameName(const Ytxt_Text* a, const Ytxt_Text* b) {
  return a == b || (a && b && ytxt_Text_strcmp(a, b) == 0);
}

bool listHolds(const Ystr_StringList* list, const Ytxt_Text* name) {
  for (int32_t i = 0; list && list->strings && i < list->count; ++i)
    if (sameName(list->strings[i], name)) return true;
  return false;
}

}  // namespace

extern "C" {

Ystr_StringList* ymos_NamesMerge(Ystr_StringList* list, const Ystr_StringList* add,
                                 Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  if (!add || add->count < 1 || !add->strings) return list;
  for (int32_t i = 0; i < add->count; ++i) {
    const Ytxt_Text* name = add->strings[i];
    if (!name) continue;
    Yerr_ErrorReport* cause = nullptr;
    Ystr_StringList* grown = ystr_StringListAppendUniq(list, name, &cause);
    if (!grown) {
      e.fail(u"ymos_NamesMerge", __LINE__, cause, u"Unable to add string to string list");
      return list;
    }
    yerr_DeleteErrorReport(cause);
    list = grown;
  }
  return list;
}

Ystr_StringList* ymos_NamesMergeWithCheck(Ystr_StringList* list, const Ystr_StringList* add,
                                          const Ystr_StringList* ref1,
                                          const Ystr_StringList* ref2, Yerr_ErrorReport** err) {
  yerr::Slot e(err);
  if (!add || !add->strings) return list;
  for (int32_t i = 0; i < add->count; ++i) {
    const Ytxt_Text* name = add->strings[i];
    if (!name || !(listHolds(ref1, name) || listHolds(ref2, name))) continue;
    yerr::Owned dropped;
    if (Ystr_StringList* grown = ystr_StringListAppendUniq(list, name, &dropped)) list = grown;
  }
  return list;
}

}  // extern "C"
