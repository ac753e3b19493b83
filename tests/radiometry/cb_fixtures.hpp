// Fixtures of the colour-balancing tests: an open layer of a written image
// and AOIs of one rectangle in an image's file coordinates.
#ifndef TESTS_RADIOMETRY_CB_FIXTURES_HPP
#define TESTS_RADIOMETRY_CB_FIXTURES_HPP

#include "radiometry_fixtures.hpp"
#include "sc_aoi.hpp"

namespace sctest::radtest {

// The first layer of an image file, open.
struct OpenLayer {
  Layer layer;
  explicit OpenLayer(const std::string& path) {
    const std::u16string name = sctest::wide(path);
    Names names(yimg_LayerGetNames(name.c_str(), yint_GetInit(), nullptr));
    layer.reset(yimg_LayerOpen(ystr_StringListGet(names.get(), 0), yint_GetInit(), nullptr, 0));
  }
};

// An AOI of one rectangle of pixel centres (columns c0..c1, rows r0..r1) in
// the file coordinates of a w x h image.
inline Aoi fileRect(int w, int h, double c0, double r0, double c1, double r1) {
  Aoi aoi(yaoi_AreaOfInterestCreate(0));
  MapInfo unit(sctest::unitMapInfo(w, h));
  Block rings(sctest::ringBlock({{{c0, -r0}, {c1, -r0}, {c1, -r1}, {c0, -r1}, {c0, -r0}}}));
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
  info->mapInfo = yprj_MapInfoCopy(unit.get(), 0, nullptr);
  EXPECT_EQ(sctest::setPolygonElement(info, rings.get(), u"other", nullptr, nullptr), 0);
  EXPECT_EQ(sctest::addAnnotationObject(aoi.get(), info), 0);
  yant_AnnotationInfoFree(info);
  return aoi;
}

// Gives a statistics record a grid of sx x sy cells; its arrays are freed,
// so that the sampling makes them anew with as many values.
inline void setGrid(Ymos_CBStats& s, int sx, int sy) {
  for (double** a : {&s.x, &s.y, &s.z}) {
    ymsc_HeapFree(*a);
    *a = nullptr;
  }
  s.size_x = sx;
  s.size_y = sy;
  s.t_count = sx * sy;
  s.npts = 0;
}

}  // namespace sctest::radtest

#endif
