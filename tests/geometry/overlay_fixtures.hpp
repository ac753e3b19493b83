// Fixtures of the overlay, outline and clipping tests: regions made from
// point rings, name lists, a structural check of arc-node regions, interior
// points of result polygons and reference geometry (shoelace areas, a
// convex clipper, the area of a union of axis-parallel rectangles).
#ifndef TESTS_GEOMETRY_OVERLAY_FIXTURES_HPP
#define TESTS_GEOMETRY_OVERLAY_FIXTURES_HPP

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry_fixtures.hpp"
#include "sc_test.hpp"
#include "yerr.h"
#include "yfga.h"
#include "ymos_polyline.h"
#include "ymos_region.h"
#include "ystr.h"

namespace sctest::ovt {

using Ring = sctest::geomtest::Pts;

using sctest::geomtest::Block;
using sctest::geomtest::Names;
using sctest::geomtest::namesOf;
using sctest::geomtest::Polyline;
using sctest::geomtest::Region;
using sctest::geomtest::Report;

// prefix followed by the number ("img3").
std::string label(const char* prefix, long n);

// A new list of the names (UTF-8).
Ystr_StringList* nameList(std::initializer_list<const char*> names);

// A block of one matrix per ring (each ring without its closing point).
Yfga_CoordBlock* blockOf(const std::vector<Ring>& rings);
// A one-polygon region of the rings (the first the outer ring), named.
Ymos_Region* regionOf(const std::vector<Ring>& rings, std::initializer_list<const char*> names);
// An axis-parallel rectangle, counter-clockwise from its lower-left corner.
Ring rect(double x0, double y0, double x1, double y1);
Ymos_Region* rectRegion(double x0, double y0, double x1, double y1,
                        std::initializer_list<const char*> names);
// A rectangle of w x h centred on (cx, cy), turned by angle radians.
Ring rotatedRect(double cx, double cy, double w, double h, double angle);

// Signed shoelace area of a ring (without closing point).
double ringArea(const Ring& r);
// The part of convex subject inside convex clip (both counter-clockwise).
Ring clipConvex(const Ring& subject, const Ring& clip);
// Area of the union of axis-parallel rectangles {x0, y0, x1, y1}.
double unionAreaOfRects(const std::vector<std::array<double, 4>>& rects);
// Point strictly inside a convex counter-clockwise ring, with a margin.
bool insideConvex(const Ring& r, const Ymos_Point& p, double margin = 1e-9);

// Sum of the polygon areas of a region.
double totalArea(const Ymos_Region* r);

// A point well inside the polygon (holes respected): the middle of the
// widest span of a scan line through the polygon.
bool interiorPoint(const Ymos_Polygon& p, Ymos_Point* out);

// Structural check of an arc-node region: indexes in range, pointer arrays
// mirror the index arrays, every polygon's rings close node to node with the
// polygon on the left, arcs name existing polygons (or -1) on their sides,
// polygon ids are unique and areas match the rings.  Returns "" when sound,
// else what is wrong.
std::string checkRegion(const Ymos_Region* r);

// The point indexes a polygon walks, ring by ring (closing point included).
std::vector<std::vector<Ymos_Point>> polygonRings(const Ymos_Polygon& p);

}  // namespace sctest::ovt

#endif
