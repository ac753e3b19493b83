// Regions of the geometry benchmarks: a one-polygon region of one ring,
// named after one image.
#ifndef BENCH_REGIONS_HPP
#define BENCH_REGIONS_HPP

#include <vector>

#include "yfga.h"
#include "ygda.h"
#include "ymos_polyline.h"
#include "ymos_region.h"
#include "ystr.h"

namespace bench {

// The region of the ring (without its closing point) named name.
inline Ymos_Region* ringRegion(const std::vector<Ymos_Point>& ring, const char16_t* name) {
  const int32_t n = static_cast<int32_t>(ring.size());
  Ygda_BaseData* m = ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  for (int32_t k = 0; k < n; ++k) {
    ygda_BaseDataSetElement(m, 0, k, ring[k].x);
    ygda_BaseDataSetElement(m, 1, k, ring[k].y);
  }
  Yfga_CoordBlock* b = yfga_CoordBlockPtrCreate(1, nullptr);
  b->matrices[0] = m;
  Ystr_StringList* names = ystr_StringListCreate(0);
  ystr_StringListAppend(names, name);
  Ymos_Region* r = ymos_SingleCoordBlockToRegion(b, names, nullptr);
  ystr_StringListDelete(names);
  yfga_CoordBlockDelete(b, nullptr);
  return r;
}

}  // namespace bench

#endif
