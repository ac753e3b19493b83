// AOIs from region polygons (in map coordinates, through a transform or in
// file coordinates), active-area AOIs of whole regions, the conversion of
// AOIs into an image's file coordinates, the cut of exclusion AOIs out of an
// active area, and AOIs read from project files with their map information
// repaired.
#include <algorithm>
#include <memory>

#include "aoi_masks_internal.hpp"
#include "aoi_objects.hpp"
#include "region_internal.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "yirf.h"
#include "ymos_aoi.h"
#include "ymos_polyline.h"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

// Builds the inner report for failures that are detected in this file, where no called function
// has left a cause to pass on to the slot's fail.
Yerr_ErrorReport* because(const char16_t* origin, int line, const char16_t* message) {
  // The message goes in as an argument of "%s", so a percent sign in it is not read as a format.
  return yerr_CreateErrorReport(origin, line, YERR_CLASS_ERROR, nullptr, u"%s", message, nullptr);
}

// The one-object AOI of a polygon whose ring block has been made (the block
// is taken over), with the polygon's box and the given units.
Yaoi_AreaOfInterest* polygonAoi(const Ymos_Polygon* polygon, Yfga_CoordBlock* rings,
                                const Yprj_MapInfo* mapInfo,
                                const Yprj_ProParameters* proParameters, const Ytxt_Text* units,
                                Yint_InitData* init, const char16_t* origin, sc::yerr::Slot& e) {
  // The spec keeps a pointer to this local box, so the box has to stay in scope until
  // addPolygonObject has returned.
  const Yvec_Bbox box = sc::geom::storedBox(*polygon);
  sc::aoiobj::ObjectSpec spec{.rings = rings,
                              .mapInfo = mapInfo,
                              .proParameters = proParameters,
                              .box = &box,
                              .units = units,
                              .initAnnotation = true};
  sc::own::Aoi aoi(yaoi_AreaOfInterestCreate(0));
  // The caller has already given up the rings, so this early exit must delete them or they would
  // leak.
  if (!aoi) {
    yfga_CoordBlockDelete(spec.rings, nullptr);
    spec.rings = nullptr;
    e.fail(origin, __LINE__, nullptr, u"AreaOfInterestCreate failed");
    return nullptr;
  }
  // The rings pass on with this call and are not touched here afterwards. On failure the owner
  // frees the AOI and the caller gets null.
  if (!sc::aoiobj::addPolygonObject(aoi.get(), spec, init, origin, sc::aoiobj::kPolygonMessages, e))
    return nullptr;
  return aoi.release();
}

// The box of all vertices under the unit map information, kept with the AOI.
bool computeFileBox(Yaoi_AreaOfInterest* aoi, const Yprj_MapInfo* unit) {
  if (aoi->count == 0) return true;  // nothing to bound
  // The call is made for the box it leaves with the AOI. The returned rectangle just shows success
  // and is destroyed at once.
  Yirf_Rectangle* rect = yaoi_FindBoundingBoxOfAoiStructure(aoi, unit, 0, 0, 0);
  if (!rect) return false;
  yirf_RectangleDestroy(rect);
  return true;
}

// Merges one polygon AOI after another into one AOI of mode 0.
template <typename MakePolygonAoi>
Yaoi_AreaOfInterest* mergePolygons(const Ymos_Region* region, const char16_t* origin,
                                   sc::yerr::Slot& e, MakePolygonAoi make) {
  // The merge starts from an empty AOI, so a region with no polygons gives an empty AOI and no
  // report, not null.
  sc::own::Aoi merged(yaoi_AreaOfInterestCreate(0));
  if (!merged) {
    e.fail(origin, __LINE__, nullptr, u"AreaOfInterestCreate failed");
    return nullptr;
  }
  for (int32_t i = 0; i < region->npolygons; ++i) {
    Yerr_ErrorReport* cause = nullptr;
    // The polygon's AOI is needed just for one merge and is freed at the end of the pass. A null
    // result takes its cause into the report below.
    sc::own::Aoi one(make(&region->polygons[i], &cause));
    if (!one) {
      e.fail(origin, __LINE__, cause, u"Couldn't get AOI from polygon!");
      // What has been merged so far is returned together with the report. If the third of five
      // polygons fails, the caller gets the first two, so a non-null result alone does not prove
      // success.
      return merged.release();
    }
    // The merge gives a new AOI and leaves both inputs with their owners. The old accumulated AOI
    // must live until the assignment below, which frees it.
    sc::own::Aoi next(yaoi_AoiMerge(one.get(), merged.get()));
    if (!next) {
      e.fail(origin, __LINE__, nullptr, u"Couldn't get AOI from polygon!");
      return merged.release();
    }
    merged = std::move(next);
  }
  return merged.release();
}

// The rings of an AOI object through a new identity conversion in the given
// units (kept in conversion); null with a report under origin.
Yfga_CoordBlock* objectRings(const Yaoi_AoiObject* object, const Ytxt_Text* units,
                             sc::own::Conversion& conversion, const char16_t* origin,
                             sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  // The conversion belongs to the caller because the caller later adds the rings with this same
  // conversion. It must therefore outlive this function.
  conversion.reset(sc::aoiobj::identityConversion(units, &cause));
  if (!conversion) {
    e.fail(origin, __LINE__, cause, u"Couldn't create coordinate conversion!");
    return nullptr;
  }
  Yfga_CoordBlock* block = sc::aoiobj::objectVectorData(object, conversion.get(), &cause);
  if (!block) e.fail(origin, __LINE__, cause, u"Couldn't get vector data from AOI!");
  return block;
}

// Adds the object of the rings (taken over) in the units and conversion of
// an AOI's object to out; false with a report under origin.
bool addAoiObject(Yaoi_AreaOfInterest* out, Yfga_CoordBlock* rings, const Yprj_MapInfo* mapInfo,
                  const Yprj_ProParameters* proParameters, const Ytxt_Text* units,
                  const Yant_CoordSysConversion* conversion, Yint_InitData* init,
                  const char16_t* origin, sc::yerr::Slot& e) {
  // Unlike polygonAoi, this passes a conversion and sets neither a box nor initAnnotation, which
  // keep the defaults of the spec.
  sc::aoiobj::ObjectSpec spec{.rings = rings,
                              .mapInfo = mapInfo,
                              .proParameters = proParameters,
                              .units = units,
                              .conversion = conversion};
  return sc::aoiobj::addPolygonObject(out, spec, init, origin, sc::aoiobj::kAoiMessages, e);
}

// A null polygon array is accepted when the count is 0, but with a count of 3 it is rejected.
// Callers run this first because mergePolygons dereferences the region unchecked.
bool validRegion(const Ymos_Region* region, const char16_t* origin, sc::yerr::Slot& e) {
  if (region && (region->npolygons == 0 || region->polygons)) return true;
  e.fail(origin, __LINE__, nullptr, u"Invalid input data");
  return false;
}

}  // namespace

extern "C" {

// ---- One-object AOIs of polygons ----

Yaoi_AreaOfInterest* ymos_CreateAoiFromPolygon(const Ymos_Polygon* polygon,
                                               const Yprj_MapInfo* mapInfo,
                                               const Yprj_ProParameters* proParameters,
                                               Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_CreateAoiFromPolygon";
  // The map information is checked before any work because its units are read in the final call.
  // The missing argument becomes the inner cause of the report.
  if (!mapInfo) {
    e.fail(origin, __LINE__, because(origin, __LINE__, u"No map information was given"),
           u"MapInfoCopy failed");
    return nullptr;
  }
  Yerr_ErrorReport* cause = nullptr;
  Yfga_CoordBlock* rings = ymos_PolygonToCoordinateBlock(polygon, &cause);
  if (!rings) {
    e.fail(origin, __LINE__, cause, u"MatrixCreate failed");
    return nullptr;
  }
  // The rings stay in map coordinates, so the object takes the units of the map information. The
  // variants that give file coordinates pass "other" instead.
  return polygonAoi(polygon, rings, mapInfo, proParameters, mapInfo->units, init, origin, e);
}

Yaoi_AreaOfInterest* ymos_CreateAoiFromPolygonWithXForm(const Ymos_Polygon* polygon,
                                                        const Yprj_MapInfo* mapInfo,
                                                        const Yprj_ProParameters* proParameters,
                                                        const Yxfr_XForm* xform,
                                                        Yint_InitData* init,
                                                        Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_CreateAoiFromPolygonWithXForm";
  Yerr_ErrorReport* cause = nullptr;
  // The rings have an owner here, unlike in the plain variant, because two more steps can fail
  // before polygonAoi takes them over.
  sc::own::Block rings(ymos_PolygonToCoordinateBlock(polygon, &cause));
  if (!rings) {
    e.fail(origin, __LINE__, cause, u"Error converting polygon to coordinate block!");
    return nullptr;
  }
  // Source and target are the same block, so the rings are transformed in place. The polygon is
  // const and is not written to.
  if (!yxfr_CoordBlockTransform(xform, rings.get(), rings.get(), &cause)) {
    e.fail(origin, __LINE__, cause, u"yxfr_Transform failed");
    return nullptr;
  }
  // Into a file-coordinate map information: rows become minus rows.
  if (mapInfo && mapInfo->upperLeftCenter.y <= 0.0 && mapInfo->lowerRightCenter.y <= 0.0 &&
      !sc::aoiobj::mirrorRows(rings.get(), &cause)) {
    // The mirror is the last operand of the condition and runs only if both corner rows are zero
    // or negative. Corners at y 0 and -99 cause a mirror, while corners at y 5000 and 4000, or no
    // map information, leave the rows as transformed.
    e.fail(origin, __LINE__, cause, u"yxfr_Transform failed");
    return nullptr;
  }
  return polygonAoi(polygon, rings.release(), mapInfo, proParameters, u"other", init, origin, e);
}

// Takes the polygon's points as they are, without any conversion. The caller must have brought
// them into the coordinates of the map information beforehand, as ymos_MakeActiveAreaFileAOI does
// with its region.
Yaoi_AreaOfInterest* ymos_CreateFileAoiFromPolygon(const Ymos_Polygon* polygon,
                                                   const Yprj_MapInfo* mapInfo, Yint_InitData* init,
                                                   Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_CreateFileAoiFromPolygon";
  Yerr_ErrorReport* cause = nullptr;
  Yfga_CoordBlock* rings = ymos_PolygonToCoordinateBlock(polygon, &cause);
  if (!rings) {
    e.fail(origin, __LINE__, cause, u"Error converting polygon to coordinate block!");
    return nullptr;
  }
  return polygonAoi(polygon, rings, mapInfo, nullptr, u"other", init, origin, e);
}

// ---- Active-area AOIs of regions ----

Yaoi_AreaOfInterest* ymos_MakeActiveAreaAOI(const Yprj_MapInfo* mapInfo,
                                            const Yprj_ProParameters* proParameters,
                                            const Ymos_Region* region, Yint_InitData* init,
                                            Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_MakeActiveAreaAOI";
  if (!validRegion(region, origin, e)) return nullptr;
  // Each polygon goes through ymos_CreateAoiFromPolygon, so missing map information shows up as a
  // failure of the first polygon. A region without polygons never reaches that check.
  return mergePolygons(region, origin, e, [&](const Ymos_Polygon* p, Yerr_ErrorReport** cause) {
    return ymos_CreateAoiFromPolygon(p, mapInfo, proParameters, init, cause);
  });
}

Yaoi_AreaOfInterest* ymos_MakeActiveAreaAOIFile(const Yprj_MapInfo* mapInfo,
                                                const Yprj_ProParameters* /*proParameters*/,
                                                const Yxfr_XForm* xform, const Ymos_Region* region,
                                                Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_MakeActiveAreaAOIFile";
  if (!validRegion(region, origin, e)) return nullptr;
  // The transform is applied to each polygon's own ring block, so the region keeps its map
  // coordinates. ymos_MakeActiveAreaFileAOI instead rewrites the points of the region it is given.
  return mergePolygons(region, origin, e, [&](const Ymos_Polygon* p, Yerr_ErrorReport** cause) {
    return ymos_CreateAoiFromPolygonWithXForm(p, mapInfo, nullptr, xform, init, cause);
  });
}

// Converts the region's own points in place, refreshes the boxes and then builds the AOI from the
// result. The change stays with the caller's region: a second call with the same xform or map
// information would convert the converted points again. An xform takes precedence over the map
// information, and with neither the points are taken as file coordinates already.
Yaoi_AreaOfInterest* ymos_MakeActiveAreaFileAOI(const Yprj_MapInfo* mapInfo,
                                                const Yxfr_XForm* xform, Ymos_Region* region,
                                                int32_t ncols, int32_t nrows, Yint_InitData* init,
                                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_MakeActiveAreaFileAOI";
  if (!validRegion(region, origin, e)) return nullptr;
  // validRegion looks only at the polygons, but this function also reads and writes the point
  // array directly.
  if (region->npoints > 0 && !region->points) {
    e.fail(origin, __LINE__, nullptr, u"Invalid input data");
    return nullptr;
  }
  Yerr_ErrorReport* cause = nullptr;
  // The unit map information first, so that a bad image size leaves the
  // region as it was.
  sc::own::MapInfo unit(sc::aoiobj::unitMapInfo(ncols, nrows, &cause));
  if (!unit) {
    e.fail(origin, __LINE__, cause, u"Failed to create mapinfo!");
    return nullptr;
  }
  const int32_t n = region->npoints;
  if (xform && n > 0) {
    // The points are transformed in a separate matrix, so a failed transform leaves the region
    // unchanged.
    Ygda_BaseData* m = sc::geom::makeMatrix(region->points, n, &cause);
    if (!m) {
      e.fail(origin, __LINE__, cause, u"yfga_MatrixCreate failed");
      return nullptr;
    }
    // A nonzero result means failure here, the reverse of yxfr_CoordBlockTransform, where zero
    // does. The matrix is a raw pointer and must be deleted on both paths.
    if (yxfr_Transform(xform, m, m, &cause) != 0) {
      ygda_BaseDataDelete(m);
      e.fail(origin, __LINE__, cause, u"yxfr_Transform failed");
      return nullptr;
    }
    // The y value changes sign because rows run downwards as negative numbers in file coordinates.
    // A transformed point (10, 12) is stored as (10, -12).
    for (int32_t i = 0; i < n; ++i)
      region->points[i] = {sc::geom::matrixX(m, i), -sc::geom::matrixY(m, i)};
    ygda_BaseDataDelete(m);
  } else if (!xform && mapInfo) {
    // The negated comparison also rejects NaN, which a test for "<= 0" would let through. It
    // stands before the loop so that no point has been changed when the map information is
    // refused.
    if (!(mapInfo->pixelSize.width > 0.0) || !(mapInfo->pixelSize.height > 0.0)) {
      e.fail(origin, __LINE__,
             because(origin, __LINE__, u"The map information has no positive pixel size"),
             u"yxfr_Transform failed");
      return nullptr;
    }
    // The conversion writes back into the x and y of the point passed to it.
    for (int32_t i = 0; i < n; ++i)
      sc::aoiobj::mapToFile(mapInfo, region->points[i].x, region->points[i].y);
  }
  // The boxes follow the points into file coordinates: the region's and its
  // polygons', which the polygon AOIs carry.
  Yvec_Bbox* box = ymos_BboxByPoints(region->bbox, region->points, n, &cause);
  if (!box) {
    e.fail(origin, __LINE__, cause, u"ymos_BboxByPoints failed");
    return nullptr;
  }
  // The pointer is replaced only after success, so a failure above leaves the region with its
  // previous box pointer, although its points may already be converted.
  region->bbox = box;
  // Failure is told by the cause alone, which has to be null before the call. That holds because
  // the failures above have all returned.
  ymos_PolyBbox(region->polygons, region->npolygons, &cause);
  if (cause) {
    e.fail(origin, __LINE__, cause, u"ymos_BboxByPoints failed");
    return nullptr;
  }

  sc::own::Aoi merged(
      mergePolygons(region, origin, e, [&](const Ymos_Polygon* p, Yerr_ErrorReport** c) {
        return ymos_CreateFileAoiFromPolygon(p, unit.get(), init, c);
      }));
  // A failed merge can still give a partial AOI. It goes back with the report already made, and
  // its file box is not computed.
  if (!merged || e.failed()) return merged.release();
  if (!computeFileBox(merged.get(), unit.get()))
    e.fail(origin, __LINE__, nullptr, u"Couldn't create Active Area AOI!");
  return merged.release();
}

// ---- AOIs into file coordinates ----

Yaoi_AreaOfInterest* ymos_ConvertAOIToFileCoords(const Yprj_MapInfo* mapInfo,
                                                 const Yxfr_XForm* xform,
                                                 const Yaoi_AreaOfInterest* aoi, int32_t ncols,
                                                 int32_t nrows, Yint_InitData* init,
                                                 Yerr_ErrorReport** err) {
  // Rebuilds the AOI object by object: read the rings, bring them into file coordinates, add them
  // with the unit map information. If an object fails, the objects converted before it are
  // returned along with the report.
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_ConvertAOIToFileCoords";
  if (!aoi) {
    e.fail(origin, __LINE__, nullptr, u"Couldn't get vector data from AOI!");
    return nullptr;
  }
  // The result keeps the mode of the source, so its objects combine in the same way as before.
  sc::own::Aoi out(yaoi_AreaOfInterestCreate(aoi->mode));
  if (!out) {
    e.fail(origin, __LINE__, nullptr, u"AreaOfInterestCreate failed");
    return nullptr;
  }
  Yerr_ErrorReport* cause = nullptr;
  sc::own::MapInfo unit(sc::aoiobj::unitMapInfo(ncols, nrows, &cause));
  if (!unit) {
    e.fail(origin, __LINE__, cause, u"Failed to create mapinfo!");
    return out.release();
  }
  // With neither an xform nor map information there is nothing to convert with, and an empty AOI
  // is returned without a report. The image size has been checked by then, so a bad size is still
  // reported.
  if (!xform && !mapInfo) return out.release();

  for (int32_t i = 0; i < aoi->count; ++i) {
    const Yaoi_AoiObject* object = aoi->objects ? aoi->objects[i] : nullptr;
    // Stays null when the object, its annotation or its map information is missing. The rings are
    // then read in the units "other".
    const Yprj_MapInfo* own = object && object->annotation ? object->annotation->mapInfo : nullptr;
    sc::own::Conversion conversion;
    sc::own::Block block(objectRings(object, own ? own->units : u"other", conversion, origin, e));
    if (!block) return out.release();
    if (xform) {
      // A projection name of "Unknown", in any letter case, marks rings that are already in file
      // coordinates, and a second transform would displace them. An object without map information
      // does not count as such and is transformed.
      const bool inFileCoordinates =
          own && sc::ytxt::equalsIgnoreCase(sc::ytxt::view(own->proName), u"Unknown");
      if (!inFileCoordinates && !sc::aoiobj::blockThroughAndMirror(xform, block.get(), &cause)) {
        e.fail(origin, __LINE__, cause, u"yxfr_Transform failed");
        return out.release();
      }
    } else if (!sc::aoiobj::blockMapToFile(mapInfo, block.get())) {
      // blockMapToFile returns just false and fills in no cause, so the inner report is made here.
      e.fail(origin, __LINE__,
             because(origin, __LINE__, u"The map information cannot address pixels"),
             u"yxfr_Transform failed");
      return out.release();
    }
    // The rings now belong to the image, so they get the unit map information, no projection
    // parameters and the units "other". The conversion is the one they were read through.
    if (!addAoiObject(out.get(), block.release(), unit.get(), nullptr, u"other", conversion.get(),
                      init, origin, e))
      return out.release();
  }
  if (!computeFileBox(out.get(), unit.get()))
    e.fail(origin, __LINE__, nullptr, u"Couldn't create Active Area AOI!");
  return out.release();
}

// ---- The cut of exclusion areas ----

Yaoi_AreaOfInterest* ymos_AoiCut(const Yaoi_AreaOfInterest* aoi, const Yaoi_AreaOfInterest* cutAoi,
                                 Yint_InitData* init, Yerr_ErrorReport** err) {
  // Keeps the first object of the AOI and adds, for each cut object, a rectangle with that
  // object's rings as holes. Under intersection a position remains if it lies in the first object
  // and in all the rectangles but in none of their holes, which removes the cut areas.
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_AoiCut";
  // A null AOI gives null without a report, so callers cannot take a missing report as proof of a
  // result.
  if (!aoi) return nullptr;
  // With nothing to cut, the caller still gets an AOI of its own, so it can delete the result in
  // the same way in both cases.
  if (!cutAoi) return yaoi_AreaOfInterestCopy(aoi, e);

  sc::own::Aoi out(yaoi_AreaOfInterestCreate(YAOI_MODE_INTERSECTION));
  if (!out) {
    e.fail(origin, __LINE__, nullptr, u"AreaOfInterestCreate failed");
    return nullptr;
  }
  // Only the first object goes into the result, and its map information sets the extent that the
  // rectangles below must cover.
  const Yaoi_AoiObject* first = aoi->count > 0 && aoi->objects ? aoi->objects[0] : nullptr;
  const Yprj_MapInfo* firstMap = first && first->annotation ? first->annotation->mapInfo : nullptr;
  if (!firstMap) {
    e.fail(origin, __LINE__, nullptr, u"Can't from AOI with no map info!");
    return out.release();
  }
  // The corners are sorted because their order is not assumed. Upper left y 0 and lower right y
  // -99 give fy0 = -99 and fy1 = 0.
  const double fx0 = std::min(firstMap->upperLeftCenter.x, firstMap->lowerRightCenter.x);
  const double fx1 = std::max(firstMap->upperLeftCenter.x, firstMap->lowerRightCenter.x);
  const double fy0 = std::min(firstMap->upperLeftCenter.y, firstMap->lowerRightCenter.y);
  const double fy1 = std::max(firstMap->upperLeftCenter.y, firstMap->lowerRightCenter.y);
  // The new AOI holds its own copy of the first object, so that both AOIs
  // can be deleted by their owners.
  if (yaoi_AddAoiObject(out.get(), first) != 0) {
    e.fail(origin, __LINE__, nullptr, u"Couldn't add object to AOI!");
    return out.release();
  }

  Yerr_ErrorReport* cause = nullptr;
  for (int32_t i = 0; i < cutAoi->count; ++i) {
    const Yaoi_AoiObject* object = cutAoi->objects ? cutAoi->objects[i] : nullptr;
    const Yprj_MapInfo* own = object && object->annotation ? object->annotation->mapInfo : nullptr;
    // Map information is required here, unlike in the conversion to file coordinates, because the
    // surrounding rectangle is computed from its corners.
    if (!own) {
      e.fail(origin, __LINE__, nullptr, u"Can't cut AOIs without map info!");
      return out.release();
    }
    sc::own::Conversion conversion;
    sc::own::Block data(objectRings(object, own->units, conversion, origin, e));
    if (!data) return out.release();
    // The common rectangle around both, with the cut object's rings as holes.
    const double x0 = std::min({fx0, own->upperLeftCenter.x, own->lowerRightCenter.x});
    // The rectangle must cover the whole first object, or the intersection would also drop parts
    // outside the cut. If the first spans x 0 to 100 and the cut object 80 to 150, the rectangle
    // runs from 0 to 150. It is computed afresh for each cut object and does not grow from one to
    // the next.
    const double x1 = std::max({fx1, own->upperLeftCenter.x, own->lowerRightCenter.x});
    const double y0 = std::min({fy0, own->upperLeftCenter.y, own->lowerRightCenter.y});
    const double y1 = std::max({fy1, own->upperLeftCenter.y, own->lowerRightCenter.y});
    // The corners run around the rectangle from (x0, y1), and the first is not repeated at the
    // end.
    const Ymos_Point corners[4] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    // One place more than the cut object has rings, for the rectangle at index 0. Two rings give
    // three matrices, with the holes at 1 and 2.
    sc::own::Block rings(yfga_CoordBlockPtrCreate(data->count + 1, &cause));
    Ygda_BaseData* rect = rings ? sc::geom::makeMatrix(corners, 4, &cause) : nullptr;
    if (!rect) {
      e.fail(origin, __LINE__, cause, u"Couldn't create coordinate block!");
      return out.release();
    }
    // From here on the block holds the rectangle, so the early returns below need no separate
    // delete for it.
    rings->matrices[0] = rect;
    for (int32_t k = 0; k < data->count; ++k) {
      // The rings are copied because data keeps its own matrices and frees them at the end of this
      // pass, while the new block is handed on.
      rings->matrices[k + 1] = ygda_BaseDataCopy(data->matrices[k], 0, &cause);
      if (!rings->matrices[k + 1]) {
        e.fail(origin, __LINE__, cause, u"Couldn't create coordinate block!");
        return out.release();
      }
    }
    // The object keeps the map information, projection parameters and units of the cut object,
    // since its rings were read in those units.
    if (!addAoiObject(out.get(), rings.release(), own, object->annotation->proParameters,
                      own->units, conversion.get(), init, origin, e))
      return out.release();
  }
  return out.release();
}

// ---- AOIs of project files ----

void repairAoiElementMapInfo(Yant_AnnotationInfo* annotation, const Ygda_BaseData* box,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Missing or too small input leaves the annotation as it was, without a report. The box needs
  // two rows and two columns because the indices 0 and 1 are read in both directions.
  if (!annotation || !annotation->mapInfo || !box || box->rows < 2 || box->columns < 2) return;
  // The first index selects x or y, the second one of the two corners. A box with x 10 and 50 and
  // y 200 and 300 sets the upper left to (10, 300) and the lower right to (50, 200).
  const double x0 = ygda_BaseDataGetElement(box, 0, 0), y0 = ygda_BaseDataGetElement(box, 1, 0);
  const double x1 = ygda_BaseDataGetElement(box, 0, 1), y1 = ygda_BaseDataGetElement(box, 1, 1);
  yprj_MapInfoUpperLeftCenterSet(annotation->mapInfo, x0, y1);
  yprj_MapInfoLowerRightCenterSet(annotation->mapInfo, x1, y0);
}

Yaoi_AreaOfInterest* ymos_ReadAndRepairAOI(Yhfs_File* hfsFile, const Ytxt_Text* nodePath,
                                           const Ytxt_Text* name, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  Yaoi_AreaOfInterest* aoi = yaoi_ReadAoiFromHfsFile(hfsFile, nodePath, name, &cause);
  if (!aoi) {
    e.fail(u"ymos_ReadAndRepairAOI", __LINE__, cause, u"Error reading AOI!");
    return nullptr;
  }
  // The box is computed once for the whole AOI, so all repaired objects receive the same corners.
  Ygda_BaseData* box = yaoi_AreaOfInterestMapBBoxCompute(aoi);
  // Without a box the AOI is returned as read and nothing is reported, so the repair is not
  // guaranteed to have taken place.
  if (box) {
    for (int32_t i = 0; i < aoi->count; ++i) {
      Yaoi_AoiObject* object = aoi->objects ? aoi->objects[i] : nullptr;
      // Objects of other kinds are left alone, as the repair works on the annotation's map
      // information.
      if (object && object->kind == YAOI_OBJECT_ANNOTATION)
        repairAoiElementMapInfo(object->annotation, box, nullptr);
    }
    ygda_BaseDataDelete(box);
  }
  return aoi;
}

}  // extern "C"
