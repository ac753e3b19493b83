// Boxes: union, overlap (touching boxes overlap) and intersection; the
// length of a polyline.
//
// A box is (xmin, ymin, xmax, ymax).  A new box is empty: (1e10, 1e10, -1e10,
// -1e10), minima above maxima, so that the union with any real box is that
// box.  Boxes that only touch overlap, in a box of zero width or height.
#include <algorithm>
#include <cmath>

#include "yerr.hpp"
#include "ygda.hpp"
#include "ymsc.h"
#include "yvec.h"

namespace {

Yvec_Bbox* newBox(const Yvec_Bbox& v) {
  auto* b = static_cast<Yvec_Bbox*>(ymsc_HeapCalloc(1, sizeof(Yvec_Bbox)));
  if (b) *b = v;
  return b;
}

// The common part; valid (xmin <= xmax, ymin <= ymax) exactly when the boxes
// overlap or touch.
Yvec_Bbox common(const Yvec_Bbox& a, const Yvec_Bbox& b) {
  return {std::max(a.xmin, b.xmin), std::max(a.ymin, b.ymin), std::min(a.xmax, b.xmax),
          std::min(a.ymax, b.ymax)};
}

bool valid(const Yvec_Bbox& c) { return c.xmin <= c.xmax && c.ymin <= c.ymax; }

}  // namespace

extern "C" {

Yvec_Bbox* yvec_BboxCreate(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Yvec_Bbox* b = newBox({1e10, 1e10, -1e10, -1e10});
  if (!b) e.fail(u"yvec_BboxCreate", __LINE__, nullptr, sc::yerr::kOutOfMemory);
  return b;
}

void yvec_BboxDelete(Yvec_Bbox* box) { ymsc_HeapFree(box); }

Yvec_Bbox* yvec_BboxCopy(const Yvec_Bbox* box, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!box) {
    e.fail(u"yvec_BboxCopy", __LINE__, nullptr, u"No box");
    return nullptr;
  }
  Yvec_Bbox* b = newBox(*box);
  if (!b) e.fail(u"yvec_BboxCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory);
  return b;
}

Yvec_Bbox* yvec_BboxUnionBbox(const Yvec_Bbox* a, const Yvec_Bbox* b, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!a && !b) {
    e.fail(u"yvec_BboxUnionBbox", __LINE__, nullptr, u"No box");
    return nullptr;
  }
  Yvec_Bbox u = a ? *a : *b;
  if (a && b)
    u = {std::min(a->xmin, b->xmin), std::min(a->ymin, b->ymin), std::max(a->xmax, b->xmax),
         std::max(a->ymax, b->ymax)};
  Yvec_Bbox* r = newBox(u);
  if (!r) e.fail(u"yvec_BboxUnionBbox", __LINE__, nullptr, sc::yerr::kOutOfMemory);
  return r;
}

int32_t yvec_BboxOverlapBbox(const Yvec_Bbox* a, const Yvec_Bbox* b, Yvec_Bbox* overlap,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!a || !b) {
    e.fail(u"yvec_BboxOverlapBbox", __LINE__, nullptr, u"No box");
    return 0;
  }
  const Yvec_Bbox c = common(*a, *b);
  if (!valid(c)) return 0;
  if (overlap) *overlap = c;
  return 1;
}

Yvec_Bbox* yvec_BboxIntersectBbox(const Yvec_Bbox* a, const Yvec_Bbox* b, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!a || !b) {
    e.fail(u"yvec_BboxIntersectBbox", __LINE__, nullptr, u"No box");
    return nullptr;
  }
  const Yvec_Bbox c = common(*a, *b);
  if (!valid(c)) return nullptr;
  Yvec_Bbox* r = newBox(c);
  if (!r) e.fail(u"yvec_BboxIntersectBbox", __LINE__, nullptr, sc::yerr::kOutOfMemory);
  return r;
}

double yvec_LengthOfArc(const Yfga_CoordBlock* block, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!block || block->count < 1 || !block->matrices || !sc::ygda::isPoints(block->matrices[0])) {
    e.fail(u"yvec_LengthOfArc", __LINE__, nullptr, u"The block has no 2 x n f64 first matrix");
    return -1;
  }
  const Ygda_BaseData* m = block->matrices[0];
  const double* x = sc::ygda::row(m, 0);
  const double* y = sc::ygda::row(m, 1);
  double length = 0;
  for (int32_t i = 1; i < m->columns; ++i) length += std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
  return length;
}

}  // extern "C"
