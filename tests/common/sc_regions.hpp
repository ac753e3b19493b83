// One-ring regions for the demo and the benchmarks: a ring of points as a
// one-polygon region named after one image.  Header only and free of the
// test framework; the programs that include it link the library.
#ifndef SC_REGIONS_HPP
#define SC_REGIONS_HPP

#include <vector>

#include "yfga.h"
#include "ygda.h"
#include "ymos_polyline.h"
#include "ymos_region.h"
#include "ystr.h"

namespace sctest {

// The region of the ring (without its closing point) named name; null when
// it cannot be made.
inline Ymos_Region* ringRegion(const std::vector<Ymos_Point>& ring, const char16_t* name) {
  const int32_t n = static_cast<int32_t>(ring.size());
  Ygda_BaseData* m = ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  Yfga_CoordBlock* block = yfga_CoordBlockPtrCreate(1, nullptr);
  if (!m || !block) {
    ygda_BaseDataDelete(m);
    yfga_CoordBlockDelete(block, nullptr);
    return nullptr;
  }
  for (int32_t k = 0; k < n; ++k) {
    ygda_BaseDataSetElement(m, 0, k, ring[k].x);
    ygda_BaseDataSetElement(m, 1, k, ring[k].y);
  }
  block->matrices[0] = m;
  Ystr_StringList* names = ystr_StringListCreate(0);
  if (names) ystr_StringListAppend(names, name);
  Ymos_Region* r = ymos_SingleCoordBlockToRegion(block, names, nullptr);
  ystr_StringListDelete(names);
  yfga_CoordBlockDelete(block, nullptr);
  return r;
}

}  // namespace sctest

#endif
