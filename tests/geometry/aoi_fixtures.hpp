// AOIs, map information and objects built by hand for the AOI and mask
// tests.
#ifndef TESTS_GEOMETRY_AOI_FIXTURES_HPP
#define TESTS_GEOMETRY_AOI_FIXTURES_HPP

#include <algorithm>
#include <memory>
#include <vector>

#include "geometry_fixtures.hpp"
#include "sc_aoi.hpp"
#include "sctest_owners.hpp"
#include "yant.h"
#include "yaoi.h"
#include "yprj.h"

namespace sctest::aoitest {

using sctest::Aoi;
using sctest::MapInfo;

// A map information from its pixel centres and pixel size.
inline MapInfo mapInfo(double ulx, double uly, double lrx, double lry, double px, double py,
                       const char16_t* name = u"UTM", const char16_t* units = u"meters") {
  Yprj_MapInfo* m = yprj_MapInfoCreate();
  m->upperLeftCenter = {ulx, uly};
  m->lowerRightCenter = {lrx, lry};
  m->pixelSize = {px, py};
  m->proName = yprj_CharStrCreate(name);
  m->units = yprj_CharStrCreate(units);
  return MapInfo(m);
}

// Two squares in the map coordinates of a grid of 10 m pixels whose
// upper-left pixel centre is (1005, 1995): pixels (2..6, 1..4) and (10..12,
// 7..9), as one region of two polygons named "image".
inline sctest::geomtest::Region twoSquares() {
  auto ring = [](double c0, double r0, double c1, double r1) {
    return sctest::geomtest::Pts{{1005 + 10 * c0, 1995 - 10 * r1},
                                 {1005 + 10 * c1, 1995 - 10 * r1},
                                 {1005 + 10 * c1, 1995 - 10 * r0},
                                 {1005 + 10 * c0, 1995 - 10 * r0}};
  };
  sctest::geomtest::Region a = sctest::geomtest::ringRegion({ring(2, 1, 6, 4)}, {u"image"});
  sctest::geomtest::Region b = sctest::geomtest::ringRegion({ring(10, 7, 12, 9)}, {u"image"});
  return sctest::geomtest::Region(ymos_RegionMerge(a.get(), b.get(), nullptr));
}

// The map information of that grid (20 x 20 pixels).
inline MapInfo gridMapInfo() { return mapInfo(1005, 1995, 1195, 1805, 10, 10); }

enum class Element { Polygon, Rectangle, Other };

// Adds an object of the rings (the first the outer ring) under the map
// information (null: none).  A rectangle takes the box of the first ring;
// Other makes an element of a type without vector data (an ellipse).
inline void addObject(Yaoi_AreaOfInterest* aoi, std::initializer_list<sctest::geomtest::Pts> rings,
                      const Yprj_MapInfo* mi, Element kind = Element::Polygon) {
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
  if (mi) info->mapInfo = yprj_MapInfoCopy(mi, 0, nullptr);
  Yant_CoordSysConversion* conv =
      yant_CoordSysConversionSetValues(0, 1, 1, 1, 1, 0, 0, nullptr, u"other", nullptr);
  if (kind == Element::Rectangle) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Ymos_Point& p : *rings.begin()) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    EXPECT_EQ(yant_RectangleElementSetValues(info, conv, x0, y0, x1, y1, nullptr), 0);
  } else {
    sctest::geomtest::Block block = sctest::geomtest::block(rings);
    EXPECT_EQ(sctest::setPolygonElement(info, block.get(), u"other", conv, nullptr), 0);
    if (kind == Element::Other) info->element->type = 14;
  }
  yant_CoordSysConversionFree(conv);
  EXPECT_EQ(sctest::addAnnotationObject(aoi, info), 0);
  yant_AnnotationInfoFree(info);
}

inline Aoi aoiOf(int32_t mode) { return Aoi(yaoi_AreaOfInterestCreate(mode)); }

// The rings of an AOI object.
inline std::vector<sctest::geomtest::Pts> objectRings(const Yaoi_AreaOfInterest* aoi, int32_t i) {
  std::vector<sctest::geomtest::Pts> out;
  const Yant_Element* e = aoi->objects[i]->annotation->element;
  for (int32_t k = 0; e && e->rings && k < e->rings->count; ++k)
    out.push_back(sctest::geomtest::matrixPoints(e->rings->matrices[k]));
  return out;
}

inline void expectPoints(const sctest::geomtest::Pts& got, const sctest::geomtest::Pts& want,
                         double tol = 1e-9) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, tol) << "point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, tol) << "point " << i;
  }
}

}  // namespace sctest::aoitest

#endif
