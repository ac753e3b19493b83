// Filter data: an opaque record that colour-balancing infos carry for the
// engine; nothing in the library reads its contents.
#include "yerr.hpp"
#include "ymsc.h"
#include "ywaf.h"

// A version only, so that a record can be told from garbage and copied flat.
struct Ywaf_FilterData {
  int32_t version;
};

extern "C" {

Ywaf_FilterData* ywaf_CreateFilterData(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* f = static_cast<Ywaf_FilterData*>(ymsc_HeapCalloc(1, sizeof(Ywaf_FilterData)));
  if (!f) {
    e.fail(u"ywaf_CreateFilterData", __LINE__, nullptr, u"Error creating filter data!");
    return nullptr;
  }
  f->version = 1;
  return f;
}

Ywaf_FilterData* ywaf_CopyFilterData(const Ywaf_FilterData* filter, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Ywaf_FilterData* f = nullptr;
  if (filter) f = static_cast<Ywaf_FilterData*>(ymsc_HeapDuplicate(filter, sizeof *filter));
  if (!f) e.fail(u"ywaf_CopyFilterData", __LINE__, nullptr, u"Error copying filter data!");
  return f;
}

void ywaf_FreeFilterData(Ywaf_FilterData* filter) { ymsc_HeapFree(filter); }

}  // extern "C"
