// Building the polygon objects of AOIs, shared by the AOI sources: a ring
// block becomes an annotation with its own map information, projection
// parameters and style objects, holding one polygon element, which is added
// to an AOI as a new object.
#ifndef GEOMETRY_AOI_OBJECTS_HPP
#define GEOMETRY_AOI_OBJECTS_HPP

#include "yaoi.h"
#include "yerr.hpp"
#include "yxfr.h"

namespace sc::aoiobj {

// The messages of one family of operations, one per step that can fail.
struct Messages {
  const char16_t* annotationInfo;
  const char16_t* mapInfoCopy;
  const char16_t* proParametersCopy;
  const char16_t* boundingBox;
  const char16_t* header;
  const char16_t* styleLibrary;
  const char16_t* symbolLibrary;
  const char16_t* conversion;
  const char16_t* element;
  const char16_t* object;
  const char16_t* add;
};

// The one-object AOIs made from region polygons.
extern const Messages kPolygonMessages;
// The objects made by the cut and the conversion of whole AOIs.
extern const Messages kAoiMessages;

struct ObjectSpec {
  Yfga_CoordBlock* rings = nullptr;       // deleted by addPolygonObject
  const Yprj_MapInfo* mapInfo = nullptr;  // copied when given
  const Yprj_ProParameters* proParameters = nullptr;
  const Yvec_Bbox* box = nullptr;                       // the annotation's box, when given
  const Ytxt_Text* units = nullptr;                     // the element's units
  bool initAnnotation = false;                          // call yant_Init
  const Yant_CoordSysConversion* conversion = nullptr;  // null: an identity one is made
};

// Adds the polygon object of spec to aoi; false with a report under origin.
// The ring block is deleted in every case.
bool addPolygonObject(Yaoi_AreaOfInterest* aoi, ObjectSpec& spec, Yint_InitData* init,
                      const char16_t* origin, const Messages& m, sc::yerr::Slot& e);

// The identity conversion in the given units; null with the platform's
// report in *cause.
Yant_CoordSysConversion* identityConversion(const Ytxt_Text* units, Yerr_ErrorReport** cause);

// The rings of a rectangle (13) or polygon (15) object as a new block; null
// with the platform's report in *cause (null cause for any other element).
Yfga_CoordBlock* objectVectorData(const Yaoi_AoiObject* object,
                                  const Yant_CoordSysConversion* conversion,
                                  Yerr_ErrorReport** cause);

// The unit map information of an image of ncols x nrows pixels, or null with
// a report in *cause.
Yprj_MapInfo* unitMapInfo(int32_t ncols, int32_t nrows, Yerr_ErrorReport** cause);

// Map coordinates of mapInfo into file coordinates (column, minus row), in
// place; false when the map information cannot address pixels.
bool mapToFile(const Yprj_MapInfo* mapInfo, double& x, double& y);
bool blockMapToFile(const Yprj_MapInfo* mapInfo, Yfga_CoordBlock* block);

// Negates the y values of a block in place ((column, row) -> file
// coordinates); false with a report in *cause.
bool mirrorRows(Yfga_CoordBlock* block, Yerr_ErrorReport** cause);

// Carries a block in place through xform, then negates its y values
// (map -> (column, row) -> file coordinates); false with a report in *cause.
bool blockThroughAndMirror(const Yxfr_XForm* xform, Yfga_CoordBlock* block,
                           Yerr_ErrorReport** cause);

}  // namespace sc::aoiobj

#endif
