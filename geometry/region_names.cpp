// Image-name lists: merging without duplicates.
//
// A region's names list the images its polygons come from; an overlay merges
// the lists of its inputs.  Both merges keep the order of first appearance and
// take each name once, comparing names exactly.
#include "region_internal.hpp"
#include "yerr.hpp"

extern "C" {

Ystr_StringList* ymos_NamesMerge(Ystr_StringList* list, const Ystr_StringList* add,
                                 Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!add || add->count < 1 || !add->strings) return list;
  for (int32_t i = 0; i < add->count; ++i) {
    const Ytxt_Text* name = add->strings[i];
    if (!name) continue;
    Yerr_ErrorReport* cause = nullptr;
    // On failure the list as far as it got is returned with the report: the
    // names added so far are not lost, and the caller, who owns the list,
    // frees it either way.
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
                                          const Ystr_StringList* ref1, const Ystr_StringList* ref2,
                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!add || !add->strings) return list;
  for (int32_t i = 0; i < add->count; ++i) {
    const Ytxt_Text* name = add->strings[i];
    // Only names that one of the references knows are taken, so a caller can
    // restrict a list to the names of the polygons at hand.  A name that
    // cannot be added is passed over; this merge never fails.
    if (!name || (ystr_StringListFind(ref1, name) < 0 && ystr_StringListFind(ref2, name) < 0))
      continue;
    sc::yerr::Owned dropped;
    if (Ystr_StringList* grown = ystr_StringListAppendUniq(list, name, &dropped)) list = grown;
  }
  return list;
}

}  // extern "C"
