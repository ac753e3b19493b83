// Coordinate blocks: a count of point matrices.  Each matrix holds the points
// of one part (a ring, a line), one row per dimension (x, y[, z]) and one
// column per point.  A block owns its matrices; a null slot is allowed (a part
// not filled yet) and is carried by the copy and skipped by the delete.
#include "yerr.hpp"
#include "yfga.h"
#include "ymsc.h"

namespace {

// A block of `count` null slots.  The slot array has at least one entry even
// for count 0, so `matrices` is never null in a block made here and readers
// need not test it.
Yfga_CoordBlock* newBlock(int32_t count) {
  auto* b = static_cast<Yfga_CoordBlock*>(ymsc_HeapCalloc(1, sizeof(Yfga_CoordBlock)));
  if (!b) return nullptr;
  b->matrices = static_cast<Ygda_BaseData**>(
      ymsc_HeapCalloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(Ygda_BaseData*)));
  if (!b->matrices) {
    ymsc_HeapFree(b);
    return nullptr;
  }
  b->count = count;
  return b;
}

void freeMatrices(Ygda_BaseData** m, int32_t count) {
  for (int32_t i = 0; m && i < count; ++i) ygda_BaseDataDelete(m[i]);
  ymsc_HeapFree(m);
}

}  // namespace

extern "C" {

Yfga_CoordBlock* yfga_CoordBlockPtrCreate(int32_t count, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (count < 0) {
    e.fail(u"yfga_CoordBlockPtrCreate", __LINE__, nullptr, u"Invalid matrix count %d", count);
    return nullptr;
  }
  Yfga_CoordBlock* b = newBlock(count);
  if (!b) e.fail(u"yfga_CoordBlockPtrCreate", __LINE__, nullptr, sc::yerr::kOutOfMemory);
  return b;
}

Yfga_CoordBlock* yfga_BaseCoordBlockCreate(int32_t dims, int32_t points, int32_t parts,
                                           int32_t pixelType, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (dims < 1 || points < 0 || parts < 0) {
    e.fail(u"yfga_BaseCoordBlockCreate", __LINE__, nullptr, u"Invalid block of %d parts of %d x %d",
           parts, dims, points);
    return nullptr;
  }
  Yfga_CoordBlock* b = newBlock(parts);
  if (!b) {
    e.fail(u"yfga_BaseCoordBlockCreate", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  // Every part alike: dims rows of `points` zeroed values, marked as a
  // coordinate matrix (object type 2).  A part that cannot
  // be made fails the whole block; the parts made so far go with it.
  for (int32_t i = 0; i < parts; ++i) {
    Yerr_ErrorReport* cause = nullptr;
    b->matrices[i] = ygda_BaseDataCreate(dims, points, pixelType, 2, 0, &cause);
    if (!b->matrices[i]) {
      yfga_CoordBlockDelete(b, nullptr);
      e.fail(u"yfga_BaseCoordBlockCreate", __LINE__, cause, u"Unable to create part %d", i);
      return nullptr;
    }
  }
  return b;
}

Yfga_CoordBlock* yfga_CoordBlockCopy(const Yfga_CoordBlock* src, Yfga_CoordBlock* dst,
                                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!src || src->count < 0 || (src->count > 0 && !src->matrices)) {
    e.fail(u"yfga_CoordBlockCopy", __LINE__, nullptr, u"Invalid source block");
    return nullptr;
  }
  // A block copied onto itself is already the copy; going on would free the
  // source's matrices before copying them.
  if (src == dst) return dst;
  // Build the copies first, so that a failure leaves dst as it was.
  auto* copies = static_cast<Ygda_BaseData**>(ymsc_HeapCalloc(
      src->count > 0 ? static_cast<size_t>(src->count) : 1, sizeof(Ygda_BaseData*)));
  if (!copies) {
    e.fail(u"yfga_CoordBlockCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  for (int32_t i = 0; i < src->count; ++i) {
    if (!src->matrices[i]) continue;
    Yerr_ErrorReport* cause = nullptr;
    copies[i] = ygda_BaseDataCopy(src->matrices[i], 0, &cause);
    if (!copies[i]) {
      freeMatrices(copies, src->count);
      e.fail(u"yfga_CoordBlockCopy", __LINE__, cause, u"Unable to copy matrix %d", i);
      return nullptr;
    }
  }
  Yfga_CoordBlock* out = dst;
  if (!out) {
    out = static_cast<Yfga_CoordBlock*>(ymsc_HeapCalloc(1, sizeof(Yfga_CoordBlock)));
    if (!out) {
      freeMatrices(copies, src->count);
      e.fail(u"yfga_CoordBlockCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory);
      return nullptr;
    }
  } else {
    // dst is overwritten: its old matrices are released, the record itself
    // stays the caller's.
    freeMatrices(out->matrices, out->count);
  }
  out->matrices = copies;
  out->count = src->count;
  return out;
}

// Deleting never fails; the status and the error pointer are kept for the
// callers that test them.
int32_t yfga_CoordBlockDelete(Yfga_CoordBlock* block, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!block) return 0;
  freeMatrices(block->matrices, block->count);
  ymsc_HeapFree(block);
  return 0;
}

}  // extern "C"
