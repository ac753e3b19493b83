// The small records an image owns: its reprojection settings, its match
// table and its pixel-value exclusion ranges.
#include <limits>

#include "project_internal.hpp"

extern "C" {

/* ---- Reprojection settings ---- */

Ymso_ResampleInfo* ymso_ResampleInfoCreate(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* r = sc::mso::heapNew<Ymso_ResampleInfo>();
  if (r) r->transform = yxfr_XFormCreateUnity();
  // Either allocation may have failed, and both cases leave here: with no transform made, the
  // record owns nothing beyond its own block, so freeing that block is the whole cleanup.
  if (!r || !r->transform) {
    ymsc_HeapFree(r);
    return e.fail(u"ymso_ResampleInfoCreate", __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  }
  r->grid_sampling_x = 1;
  r->grid_sampling_y = 1;
  return r;
}

Ymso_ResampleInfo* ymso_ResampleInfoCopy(const Ymso_ResampleInfo* s, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!s) return nullptr;
  auto* r = sc::mso::heapNew<Ymso_ResampleInfo>();
  if (!r)
    return e.fail(u"ymso_ResampleInfoCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  *r = *s;
  // The assignment above also copied the source's transform pointer. It is cleared before the copy
  // so that, if none is made, deleting this record cannot free the source's transform.
  r->transform = nullptr;
  sc::mso::Copies c(e, u"ymso_ResampleInfoCopy");
  if (s->transform) r->transform = c.take(yxfr_XFormCopy(s->transform, c.slot()));
  return r;
}

void ymso_ResampleInfoDelete(Ymso_ResampleInfo* r, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!r) return;
  yxfr_XFormFree(&r->transform, nullptr);
  ymsc_HeapFree(r);
}

/* ---- Match tables ---- */

Ymso_MatchInfo* ymso_MatchInfoCreate(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* m = sc::mso::heapNew<Ymso_MatchInfo>();
  if (!m) e.fail(u"ymso_MatchInfoCreate", __LINE__, nullptr, sc::yerr::kOutOfMemory);
  return m;
}

// A null source gives a null result with no error reported. Otherwise the table itself is
// duplicated, because each record's delete frees the table it points to.
Ymso_MatchInfo* ymso_MatchInfoCopy(const Ymso_MatchInfo* s, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!s) return nullptr;
  auto* m = sc::mso::heapNew<Ymso_MatchInfo>();
  if (!m) return e.fail(u"ymso_MatchInfoCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  sc::mso::Copies c(e, u"ymso_MatchInfoCopy");
  if (s->match_table) m->match_table = c.take(ygda_BaseDataCopy(s->match_table, 0, c.slot()));
  return m;
}

void ymso_MatchInfoDelete(Ymso_MatchInfo* m, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!m) return;
  ygda_BaseDataDelete(m->match_table);
  ymsc_HeapFree(m);
}

/* ---- Exclusion ranges ---- */

Ymso_SpectralExcludeArea* ymso_SpectralExcludeAreaCreate(int32_t bandCount, int32_t rangeCount,
                                                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The origin keeps its trailing blank: callers match the report by it.
  static const char16_t* kOrigin = u"ymso_SpectralExcludeAreaCreate ";
  auto* a = sc::mso::heapNew<Ymso_SpectralExcludeArea>();
  if (!a) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  a->bandCount = bandCount;
  a->rangeCount = rangeCount;
  a->color[0] = a->color[1] = 1.0;
  const int64_t n = static_cast<int64_t>(bandCount) * rangeCount;
  // A count of zero or less is no error: the record comes back with its counts as given and
  // without arrays.
  if (bandCount > 0 && rangeCount > 0) {
    // The arrays are addressed with 32-bit products (r * bandCount + b).
    if (n <= std::numeric_limits<int32_t>::max()) {
      // With 4 bands and 3 ranges n is 12, and band 1 of range 2 lies at 2 * 4 + 1 = 9. A product
      // such as 65536 x 65536 = 4294967296 skips both allocations and ends in the out-of-memory
      // exit below.
      a->minpixelvalue = sc::mso::heapNew<double>(static_cast<size_t>(n));
      a->maxpixelvalue = sc::mso::heapNew<double>(static_cast<size_t>(n));
    }
    if (!a->minpixelvalue || !a->maxpixelvalue) {
      // One array may exist without the other; the delete releases the half-built record together
      // with whichever was made.
      ymso_SpectralExcludeAreaDelete(a);
      return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    }
  }
  return a;
}

void ymso_SpectralExcludeAreaDelete(Ymso_SpectralExcludeArea* a) {
  if (!a) return;
  ymsc_HeapFree(a->minpixelvalue);
  ymsc_HeapFree(a->maxpixelvalue);
  ymsc_HeapFree(a);
}

}  // extern "C"
