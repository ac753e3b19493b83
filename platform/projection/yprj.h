/* yprj_: map information, projection parameters, projections, projection
 * pairs and projecting points with units.
 *
 * Map information describes a north-up pixel grid by the centres of its
 * upper-left and lower-right pixels and a positive pixel size; for a north-up
 * image lowerRightCenter.y < upperLeftCenter.y.  The unit map information of
 * an image of w x h pixels (file coordinates) is named "Unknown", runs from
 * (0, 0) to (w - 1, 1 - h) with pixels of (1, 1) and has the units "other".
 *
 * Projection parameters hold a full CRS definition (WKT2 text) together with
 * the classic fields read by the library: type and number (geographic (0, 0);
 * projected in feet (0, 2); any other projected system (1, EPSG code, or 0
 * when it has none)), the projection name ("Geographic (Lat/Lon)", "UTM", or
 * the method name), the UTM zone (negative south of the equator, 0 when not
 * UTM), the spheroid and datum names ("Unknown" when not known).
 *
 * Geographic systems use longitude as x, latitude as y.
 *
 * Unit names, compared ignoring case: "meters", "feet", "us_survey_feet",
 * "degrees" and "dd" (angular), "radians" (angular), "other" (the identity,
 * converting only to itself). */
#ifndef YPRJ_H
#define YPRJ_H

#include "yerr.h"

YPLAT_BEGIN_C

struct Yint_InitData;
struct Yfga_Polynomial;

typedef struct Yprj_Coordinate {
  double x;
  double y;
} Yprj_Coordinate;

typedef struct Yprj_Size {
  double width;
  double height;
} Yprj_Size;

typedef struct Yprj_MapInfo {
  Ytxt_Text* proName;               /* projection name, owned */
  Yprj_Coordinate upperLeftCenter;  /* centre of the upper-left pixel */
  Yprj_Coordinate lowerRightCenter; /* centre of the lower-right pixel */
  Yprj_Size pixelSize;              /* positive */
  Ytxt_Text* units;                 /* map units, owned */
} Yprj_MapInfo;

enum { YPRJ_TYPE_GEOGRAPHIC_OR_FEET = 0, YPRJ_TYPE_PROJECTED = 1 };

typedef struct Yprj_ProParameters {
  int32_t proType; /* see the header comment */
  int32_t proNumber;
  Ytxt_Text* proName;      /* owned */
  Ytxt_Text* spheroidName; /* owned */
  Ytxt_Text* datumName;    /* owned */
  int32_t proZone;         /* UTM zone, negative south; 0 otherwise */
  Ytxt_Text* definition;   /* the CRS as WKT2 text, owned; null until set */
} Yprj_ProParameters;

/* A projection: a CRS made from projection parameters (opaque). */
typedef struct Yprj_Projection Yprj_Projection;
/* An operation from one CRS to another (opaque). */
typedef struct Yprj_ProjectionPair Yprj_ProjectionPair;

/* Points handed to the unit conversions and the pair projection. */
typedef struct Yprj_Points {
  int32_t count;
  Yprj_Coordinate* points;
} Yprj_Points;

/* ---- Map information ---- */

/* A new map information of zeros with null texts. */
YPLAT_API Yprj_MapInfo* yprj_MapInfoCreate(void);
/* A new coordinate (0, 0) and a new size (0, 0), freed with ymsc_HeapFree. */
YPLAT_API Yprj_Coordinate* yprj_CoordinateCreate(void);
YPLAT_API Yprj_Size* yprj_SizeCreate(void);
/* A new copy of text (null gives null). */
YPLAT_API Ytxt_Text* yprj_CharStrCreate(const Ytxt_Text* text);
/* Replaces the string in *slot by a copy of source; 0, or -1 when out of
 * memory (the slot then keeps its string). */
YPLAT_API int32_t yprj_CharStrCopy(Ytxt_Text** slot, const Ytxt_Text* source);
YPLAT_API Yprj_MapInfo* yprj_MapInfoCopy(const Yprj_MapInfo* mapInfo, int32_t reserved,
                                         Yerr_ErrorReport** err);
YPLAT_API void yprj_MapInfoFree(Yprj_MapInfo* mapInfo);
YPLAT_API void yprj_MapInfoUpperLeftCenterSet(Yprj_MapInfo* mapInfo, double x, double y);
YPLAT_API void yprj_MapInfoLowerRightCenterSet(Yprj_MapInfo* mapInfo, double x, double y);
/* 1 when every number agrees within 1e-9 relative and both texts are equal
 * ignoring case (two nulls are equal), else 0. */
YPLAT_API int32_t yprj_MapInfosEqual(const Yprj_MapInfo* a, const Yprj_MapInfo* b);
/* A new first-order polynomial pixel (column, row) -> map:
 * x = ulx + width * column, y = uly - height * row. */
YPLAT_API struct Yfga_Polynomial* yprj_MapInfoToPolynomial(const Yprj_MapInfo* mapInfo,
                                                           Yerr_ErrorReport** err);
/* The number of columns and rows the map information spans (rounded). */
YPLAT_API int32_t yprj_MapInfoColumns(const Yprj_MapInfo* mapInfo);
YPLAT_API int32_t yprj_MapInfoRows(const Yprj_MapInfo* mapInfo);

/* ---- Projection parameters ---- */

YPLAT_API Yprj_ProParameters* yprj_ProParametersCreate(void);
/* Parameters from a CRS definition: WKT (1 or 2), PROJJSON, a PROJ string or
 * "EPSG:n"; null with a report when PROJ cannot read it. */
YPLAT_API Yprj_ProParameters* yprj_ProParametersCreateFromDefinition(const Ytxt_Text* definition,
                                                                     Yerr_ErrorReport** err);
/* Parameters of a projection by its classic name.  "Geographic (Lat/Lon)"
 * gives geographic WGS 84; any other name is read as a definition. */
YPLAT_API Yprj_ProParameters* yprj_ProParametersCreateByName(const Ytxt_Text* name);
/* Sets the spheroid of geographic parameters by name ("WGS 84", "GRS 1980",
 * "WGS 72", "Clarke 1866", "International 1924", "Bessel 1841",
 * "Airy 1830"); 0, or -1 with a report for an unknown name. */
YPLAT_API int32_t yprj_SpheroidByName(Yprj_ProParameters* pp, const Ytxt_Text* spheroid,
                                      Yerr_ErrorReport** err);
/* Sets the datum of geographic parameters by name ("WGS 84", "WGS 72",
 * "NAD83", "NAD27", or any name on the given spheroid). */
YPLAT_API int32_t yprj_DatumByName(Yprj_ProParameters* pp, const Ytxt_Text* datum,
                                   const Ytxt_Text* spheroid, Yerr_ErrorReport** err);
YPLAT_API Yprj_ProParameters* yprj_ProParametersCopy(const Yprj_ProParameters* pp, int32_t reserved,
                                                     Yerr_ErrorReport** err);
YPLAT_API void yprj_ProParametersFree(Yprj_ProParameters* pp);
/* 1 when both describe equivalent CRSs (axis order of geographic systems
 * ignored), else 0; two nulls are equal. */
YPLAT_API int32_t yprj_ProParametersEqual(const Yprj_ProParameters* a, const Yprj_ProParameters* b);
/* The units name of the CRS's own axes: "degrees", "meters", "feet",
 * "us_survey_feet", or "other"; a new string. */
YPLAT_API Ytxt_Text* yprj_ProParametersUnitsName(const Yprj_ProParameters* pp);

/* ---- Projections ---- */

/* A new projection of the parameters, or null with a report. */
YPLAT_API Yprj_Projection* yprj_ProjectionInit(const Yprj_ProParameters* pp,
                                               struct Yint_InitData* init, Yerr_ErrorReport** err);
YPLAT_API Yprj_Projection* yprj_ProjectionCopy(const Yprj_Projection* projection);
YPLAT_API void yprj_ProjectionFree(Yprj_Projection* projection);
/* The part of the projection named typeName: "Yprj_ProParameters" gives its
 * parameters (borrowed); any other name gives null. */
YPLAT_API Yprj_ProParameters* yprj_MapProjectionCSRGet(const Yprj_Projection* projection,
                                                       const Ytxt_Text* typeName);
/* 1 when both are the same CRS (as yprj_ProParametersEqual), else 0. */
YPLAT_API int32_t yprj_MapProjectionEqual(const Yprj_Projection* a, const Yprj_Projection* b);
/* 1 when the parameters are equivalent and the units of the two map
 * informations are equal ignoring case. */
YPLAT_API int32_t yprj_ProjectionsEqual(const Yprj_MapInfo* mapInfo1, const Yprj_ProParameters* pp1,
                                        const Yprj_MapInfo* mapInfo2,
                                        const Yprj_ProParameters* pp2);

/* ---- Projection pairs ---- */

/* An operation from the CRS of `from` to that of `to`, or null with a report. */
YPLAT_API Yprj_ProjectionPair* yprj_ProjectionPairInit(const Yprj_ProParameters* from,
                                                       const Yprj_ProParameters* to,
                                                       struct Yint_InitData* init,
                                                       Yerr_ErrorReport** err);
/* Ends the use of the pair (kept for the callers' order; the free releases). */
YPLAT_API void yprj_ProjectionPairQuit(Yprj_ProjectionPair* pair);
YPLAT_API void yprj_ProjectionPairFree(Yprj_ProjectionPair* pair);
/* The parameters at either end of the pair (borrowed). */
YPLAT_API const Yprj_ProParameters* yprj_ProjectionPairFrom(const Yprj_ProjectionPair* pair);
YPLAT_API const Yprj_ProParameters* yprj_ProjectionPairTo(const Yprj_ProjectionPair* pair);
/* A new pair in the other direction. */
YPLAT_API Yprj_ProjectionPair* yprj_ProjectionPairReverse(const Yprj_ProjectionPair* pair,
                                                          Yerr_ErrorReport** err);
/* Projects n points (x, y pairs) in place through the pair in the CRSs' own
 * units; 0, or -1 with a report when a point cannot be projected. */
YPLAT_API int32_t yprj_ProjectionPairTransform(const Yprj_ProjectionPair* pair, double* x,
                                               double* y, int32_t n, Yerr_ErrorReport** err);

/* ---- Projecting points and units ---- */

/* n points of (0, 0), or null. */
YPLAT_API Yprj_Points* yprj_PointsCreate(int32_t n);
YPLAT_API void yprj_PointsFree(Yprj_Points* points);
/* Converts the points in place from one unit to another; a report for an
 * unknown name or between an angular and a linear unit. */
YPLAT_API int32_t yprj_PointsConvertByUnitName(Yprj_Points* points, const Ytxt_Text* fromUnits,
                                               const Ytxt_Text* toUnits, Yerr_ErrorReport** err);
/* The factor that takes a value in `units` to metres (linear) or radians
 * (angular); *angular tells which.  0, or -1 for an unknown name; "other"
 * gives 1 and *angular = -1. */
YPLAT_API int32_t yprj_UnitFactor(const Ytxt_Text* units, double* factor, int32_t* angular);
/* Projects n points from the source units and projection into the destination
 * units and projection; destination may be source.  A null projection on
 * either side copies the points unchanged. */
YPLAT_API int32_t yprj_ProjectWithUnits(const Yprj_Points* source, const Ytxt_Text* sourceUnits,
                                        const Yprj_Projection* sourceProjection,
                                        Yprj_Points* destination, const Ytxt_Text* destinationUnits,
                                        const Yprj_Projection* destinationProjection, int32_t n,
                                        Yerr_ErrorReport** err);
/* Projects the points in place through the pair, from `fromUnits` on the
 * pair's source side into `toUnits` on its destination side. */
YPLAT_API int32_t yprj_ProjectPairWithUnits(const Yprj_ProjectionPair* pair,
                                            const Ytxt_Text* fromUnits, const Ytxt_Text* toUnits,
                                            Yprj_Points* points, Yerr_ErrorReport** err);

/* ---- Projection libraries ----
 *
 * A projection library is a ".plb" text file of named CRS definitions (its
 * format is in docs/projection-libraries.md): one item a line, the item's
 * name, a "|" and a definition that yprj_ProParametersCreateFromDefinition
 * reads; blank lines and lines starting with "#" are skipped. */
typedef struct Yprj_ProjectionLibrary Yprj_ProjectionLibrary;
typedef struct Yprj_ProjectionItem Yprj_ProjectionItem;

/* The items of the file in file order, or null with a report naming the
 * file and the line: an unreadable file, a line without "|", an empty name,
 * a definition that cannot be read. */
YPLAT_API Yprj_ProjectionLibrary* yprj_ProjectionLibraryRead(const Ytxt_Text* file,
                                                             Yerr_ErrorReport** err);
/* Accepts null. */
YPLAT_API void yprj_ProjectionLibraryFree(Yprj_ProjectionLibrary* library);
/* 0 for null. */
YPLAT_API int32_t yprj_ProjectionLibraryItemCount(const Yprj_ProjectionLibrary* library);
/* The item (borrowed from the library), or null out of range. */
YPLAT_API const Yprj_ProjectionItem* yprj_ProjectionLibraryGetItemByIndex(
    const Yprj_ProjectionLibrary* library, int32_t index);
/* The item's name and projection parameters, borrowed from the library. */
YPLAT_API const Ytxt_Text* yprj_ProjectionItemGetName(const Yprj_ProjectionItem* item);
YPLAT_API const Yprj_ProParameters* yprj_ProjectionItemProParametersGet(
    const Yprj_ProjectionItem* item);

YPLAT_END_C

#endif
