// Helpers of the demo steps over image footprints: a turned rectangle as a
// named one-polygon region, one-name lists and name lists as text.
#ifndef DEMO_FOOTPRINTS_HPP
#define DEMO_FOOTPRINTS_HPP

#include <cmath>
#include <string>
#include <vector>

#include "sc_regions.hpp"
#include "ymos_region.h"
#include "ystr.h"
#include "ytxt.hpp"

namespace demo {

// A new list holding the one name (UTF-8), or null.
inline Ystr_StringList* listOf(const char* name) {
  Ystr_StringList* l = ystr_StringListCreate(0);
  std::u16string wide = sc::ytxt::fromUtf8(name);
  if (l) ystr_StringListAppend(l, wide.c_str());
  return l;
}

// The names of a list, comma separated.
inline std::string joined(const Ystr_StringList* l) {
  std::string s;
  for (int32_t i = 0; l && i < l->count; ++i) {
    if (i) s += ", ";
    s += sc::ytxt::toUtf8(l->strings[i]);
  }
  return s;
}

// A footprint: a w x h rectangle centred on (cx, cy), turned by angle
// degrees, as a region named name; null when it cannot be made.
inline Ymos_Region* footprint(const char* name, double cx, double cy, double w, double h,
                              double angle) {
  const double a = angle * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const double u[4] = {-w / 2, w / 2, w / 2, -w / 2}, v[4] = {-h / 2, -h / 2, h / 2, h / 2};
  std::vector<Ymos_Point> ring;
  for (int k = 0; k < 4; ++k) ring.push_back({cx + u[k] * c - v[k] * s, cy + u[k] * s + v[k] * c});
  return sctest::ringRegion(ring, sc::ytxt::fromUtf8(name).c_str());
}

}  // namespace demo

#endif
