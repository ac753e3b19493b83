// The polygon objects of AOIs and the conversions into file coordinates
// shared by the AOI sources.
//
// File coordinates are (column, -row) of pixel centres: the upper-left pixel
// centre is (0, 0) and y grows upwards like a map's, so that a ring keeps its
// orientation and the geometry code, written for y-up coordinates, applies
// unchanged.  Map coordinates become file coordinates either through the map
// information of a north-up grid (mapToFile) or through a transform to
// (column, row) followed by negating y (blockThroughAndMirror).
#include "aoi_objects.hpp"

#include <cmath>

#include "region_internal.hpp"
#include "sc_owners.hpp"
#include "yant.h"
#include "ymsc.h"
#include "yprj.h"

namespace sc::aoiobj {

// The two families of callers report the same failed steps, each in its own
// words.
const Messages kPolygonMessages = {
    u"AnnotationInfoCreate failed",
    u"MapInfoCopy failed",
    u"MapInfoCopy failed",
    u"SetAntBoundingBox failed",
    u"AntHeaderCreate failed",
    u"StyleLibraryCreateDefault failed",
    u"SymbolLibraryCreateDefault failed",
    u"CoordSysConversionSetValues failed",
    u"PolygonElementSetValues failed",
    u"AntAoiObjectCreate failed",
    u"AddAoiObject failed",
};

const Messages kAoiMessages = {
    u"Couldn't create annotation info!",
    u"Couldn't copy map information!",
    u"Couldn't copy projection parameters!",
    u"Couldn't create annotation info!",
    u"Couldn't create annotation header!",
    u"Couldn't create default style library!",
    u"Couldn't create default symbol library!",
    u"Couldn't create coordinate conversion!",
    u"Couldn't create polygon annotation element!",
    u"Couldn't create AOI object!",
    u"Couldn't add object to AOI!",
};

// Unit scale factors and no offsets: the conversion every AOI element uses.
Yant_CoordSysConversion* identityConversion(const Ytxt_Text* units, Yerr_ErrorReport** cause) {
  return yant_CoordSysConversionSetValues(0, 1.0, 1.0, 1.0, 1.0, 0, 0, nullptr, units, cause);
}

bool addPolygonObject(Yaoi_AreaOfInterest* aoi, ObjectSpec& spec, Yint_InitData* init,
                      const char16_t* origin, const Messages& m, sc::yerr::Slot& e) {
  // Steps: build the annotation info (georeference, box, header, style
  // objects), give it the polygon element of the rings, wrap it in an object
  // and add a copy of that to the AOI.  Every record is held by an owner, so a
  // failure at any step frees all made so far and leaves the AOI unchanged.
  // The rings are taken over at once, so the caller never frees them.
  sc::own::Block rings(spec.rings);
  spec.rings = nullptr;
  auto fail = [&](int line, Yerr_ErrorReport* cause, const char16_t* message) {
    e.fail(origin, line, cause, u"%s", message);
    return false;
  };
  Yerr_ErrorReport* cause = nullptr;
  sc::own::AnnotationInfo info(yant_AnnotationInfoCreate(init));
  if (!info) return fail(__LINE__, nullptr, m.annotationInfo);
  if (spec.mapInfo) {
    info->mapInfo = yprj_MapInfoCopy(spec.mapInfo, 0, &cause);
    if (!info->mapInfo) return fail(__LINE__, cause, m.mapInfoCopy);
  }
  if (spec.proParameters) {
    info->proParameters = yprj_ProParametersCopy(spec.proParameters, 0, &cause);
    if (!info->proParameters) return fail(__LINE__, cause, m.proParametersCopy);
  }
  if (spec.box && yant_SetAntBoundingBox(info.get(), spec.box) != 0)
    return fail(__LINE__, nullptr, m.boundingBox);
  info->header = yant_AntHeaderCreate();
  if (!info->header) return fail(__LINE__, nullptr, m.header);
  info->styleLibrary = yant_StyleLibraryCreateDefault(0);
  if (!info->styleLibrary) return fail(__LINE__, nullptr, m.styleLibrary);
  info->symbolLibrary = yant_SymbolLibraryCreateDefault();
  if (!info->symbolLibrary) return fail(__LINE__, nullptr, m.symbolLibrary);
  // An annotation always carries a style selection and two further style
  // sets, though nothing here reads them.
  if (spec.initAnnotation) yant_Init(init);
  if (!yant_SelectedStylesInit(info.get())) return fail(__LINE__, nullptr, m.annotationInfo);
  info->styleSet1 = yant_SelectedStylesCopy(info->selectedStyles, 0);
  info->styleSet2 = yant_SelectedStylesCopy(info->selectedStyles, 0);
  if (!info->styleSet1 || !info->styleSet2) return fail(__LINE__, nullptr, m.annotationInfo);

  sc::own::Conversion made;
  const Yant_CoordSysConversion* conversion = spec.conversion;
  if (!conversion) {
    made.reset(identityConversion(spec.units, &cause));
    if (!made) return fail(__LINE__, cause, m.conversion);
    conversion = made.get();
  }
  // The value list: x units (tag 5), y units (6), tag 8, the rings (19), end.
  // The element keeps its own copies, so ours go right after.
  if (yant_PolygonElementSetValues(info.get(), 0, conversion, &cause, 5, 3, spec.units, 6, 3,
                                   spec.units, 8, 0, 19, 0, rings.get(), 0) != 0)
    return fail(__LINE__, cause, m.element);
  made.reset();
  rings.reset();

  sc::own::AoiObject object(yaoi_AntAoiObjectCreate(0, 0, info.get()));
  if (!object) return fail(__LINE__, nullptr, m.object);
  // The AOI keeps its own copy of the object.
  if (yaoi_AddAoiObject(aoi, object.get()) != 0) return fail(__LINE__, nullptr, m.add);
  return true;
}

Yfga_CoordBlock* objectVectorData(const Yaoi_AoiObject* object,
                                  const Yant_CoordSysConversion* conversion,
                                  Yerr_ErrorReport** cause) {
  *cause = nullptr;
  // Objects without an element, or with one of another kind, have no rings:
  // null with a null cause, as no platform call failed; the caller reports it
  // in its own words.
  const Yant_Element* element =
      object && object->annotation ? object->annotation->element : nullptr;
  if (!element) return nullptr;
  if (element->type == YANT_ELEMENT_RECTANGLE)
    return yant_RectangleGetVectorData(element, 0, conversion, cause);
  if (element->type == YANT_ELEMENT_POLYGON)
    return yant_GetPolygonMapVectorData(element, 0, conversion, cause);
  return nullptr;
}

Yprj_MapInfo* unitMapInfo(int32_t ncols, int32_t nrows, Yerr_ErrorReport** cause) {
  *cause = nullptr;
  if (ncols < 1 || nrows < 1) {
    *cause = yerr_CreateErrorReport(u"unitMapInfo", __LINE__, YERR_CLASS_ERROR, nullptr,
                                    u"An image of %d x %d pixels has no pixel grid", ncols, nrows,
                                    nullptr);
    return nullptr;
  }
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  Yprj_Coordinate* ul = yprj_CoordinateCreate();
  Yprj_Coordinate* lr = yprj_CoordinateCreate();
  Yprj_Size* size = yprj_SizeCreate();
  Ytxt_Text* name = yprj_CharStrCreate(u"Unknown");
  Ytxt_Text* units = yprj_CharStrCreate(u"other");
  if (!mi || !ul || !lr || !size || !name || !units) {
    yprj_MapInfoFree(mi);
    ymsc_HeapFree(ul);
    ymsc_HeapFree(lr);
    ymsc_HeapFree(size);
    ymsc_HeapFree(name);
    ymsc_HeapFree(units);
    *cause = yerr_CreateErrorReport(u"unitMapInfo", __LINE__, YERR_CLASS_ERROR, nullptr,
                                    sc::yerr::kOutOfMemory, nullptr);
    return nullptr;
  }
  // The grid of file coordinates itself: pixel centres one unit apart, the
  // upper-left at (0, 0), the lower-right at (ncols - 1, 1 - nrows), so that
  // mapToFile through it is the identity.
  *ul = {0.0, 0.0};
  *lr = {static_cast<double>(ncols - 1), static_cast<double>(1 - nrows)};
  *size = {1.0, 1.0};
  mi->upperLeftCenter = *ul;
  mi->lowerRightCenter = *lr;
  mi->pixelSize = *size;
  ymsc_HeapFree(ul);
  ymsc_HeapFree(lr);
  ymsc_HeapFree(size);
  ymsc_HeapFree(mi->proName);
  ymsc_HeapFree(mi->units);
  mi->proName = name;
  mi->units = units;
  return mi;
}

// Pixel sizes are magnitudes; the direction of the rows is read from the
// corners.  When rows run down the map (the usual north-up grid, lower-right
// below upper-left) the map's y offset over the pixel height is already
// -row; a grid whose rows run up is flipped so that file y is -row in both.
bool mapToFile(const Yprj_MapInfo* mi, double& x, double& y) {
  if (!mi || !(mi->pixelSize.width > 0.0) || !(mi->pixelSize.height > 0.0)) return false;
  const double column = (x - mi->upperLeftCenter.x) / mi->pixelSize.width;
  const double d = (y - mi->upperLeftCenter.y) / mi->pixelSize.height;
  x = column;
  y = mi->lowerRightCenter.y <= mi->upperLeftCenter.y ? d : -d;
  return true;
}

// Only 2 x n f64 matrices are converted; any other matrix fails the whole
// block, which the caller then discards (a partly converted block is never
// used).
bool blockMapToFile(const Yprj_MapInfo* mi, Yfga_CoordBlock* block) {
  if (!block) return false;
  for (int32_t k = 0; k < block->count; ++k) {
    Ygda_BaseData* m = block->matrices ? block->matrices[k] : nullptr;
    if (!sc::geom::isCoordMatrix(m) || m->pixelType != YGDA_F64) return false;
    for (int32_t i = 0; i < m->columns; ++i)
      if (!mapToFile(mi, sc::geom::matrixX(m, i), sc::geom::matrixY(m, i))) return false;
  }
  return true;
}

bool mirrorRows(Yfga_CoordBlock* block, Yerr_ErrorReport** cause) {
  *cause = nullptr;
  sc::own::XForm mirror(yxfr_XFormScaleXY(0, 1.0, -1.0, cause));
  return mirror && yxfr_CoordBlockTransform(mirror.get(), block, block, cause) != nullptr;
}

bool blockThroughAndMirror(const Yxfr_XForm* xform, Yfga_CoordBlock* block,
                           Yerr_ErrorReport** cause) {
  *cause = nullptr;
  return yxfr_CoordBlockTransform(xform, block, block, cause) && mirrorRows(block, cause);
}

}  // namespace sc::aoiobj
