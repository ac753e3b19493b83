// Internals shared by the AOI sources: vertices, the map-to-pixel rule of a
// map information, and taking objects over.
#ifndef AOI_INTERNAL_HPP
#define AOI_INTERNAL_HPP

#include <vector>

#include "yaoi.h"

namespace sc::aoi {

// A ring as (x, y) points.
using Ring = std::vector<std::pair<double, double>>;

// The rings of an object's element (types 13 and 15); false for any other
// element or one without rings.
bool objectRings(const Yaoi_AoiObject* object, std::vector<Ring>& rings);

// (column, row) of pixel centres of map coordinates in the grid of a map
// information; without one, file coordinates (column = x, row = -y).
void mapToPixel(const Yprj_MapInfo* mi, double x, double y, double& column, double& row);

// Recomputes the box from the vertices unless yaoi_FindBoundingBoxOfAoiStructure
// set it.
void refreshBox(Yaoi_AreaOfInterest* aoi);

// Appends the object to the AOI, taking it over; false (and the object
// freed) when out of memory.
bool appendObject(Yaoi_AreaOfInterest* aoi, Yaoi_AoiObject* object);

}  // namespace sc::aoi

#endif
