/* yant_: annotation elements, the geometry inside AOI objects.
 *
 * An annotation info holds one element (a polygon with holes, type 15, or a
 * rectangle, type 13) together with its own map information and projection
 * parameters, and the style objects an annotation carries.  The style
 * objects (header, style and symbol libraries, selected styles) are carried
 * and copied but never read: they are stubs whose operations succeed.
 *
 * Coordinates are map coordinates in the units of the info's map
 * information (file coordinates (column, -row) under a unit map
 * information).  Coordinate conversions record their units and convert
 * nothing: every conversion of the callers is the identity.
 *
 * The info owns everything its fields point to; yant_AnnotationInfoFree
 * frees it all.  The fields may be set directly (the map information and
 * projection parameters, the style objects), with objects of the heap. */
#ifndef YANT_H
#define YANT_H

#include "yfga.h"
#include "yint.h"
#include "yprj.h"
#include "yvec.h"

YPLAT_BEGIN_C

struct Yxfr_XForm;

enum { YANT_ELEMENT_RECTANGLE = 13, YANT_ELEMENT_POLYGON = 15 };

typedef struct Yant_CoordSysConversion {
  int32_t type;
  double values[4];
  int32_t flags[2];
  Ytxt_Text* sourceUnits; /* may be null */
  Ytxt_Text* units;       /* may be null */
} Yant_CoordSysConversion;

struct Yant_AnnotationInfo;

typedef struct Yant_Element {
  int32_t type; /* 13 rectangle, 15 polygon, others have no vector data */
  /* Polygon: ring 0 is the outer ring, further rings are holes.  Rectangle:
   * one ring of its 4 corners (xmin, ymax), (xmax, ymax), (xmax, ymin),
   * (xmin, ymin).  Rings do not repeat their first point. */
  Yfga_CoordBlock* rings;
  Yant_CoordSysConversion* conversion; /* the element's own copy, or null */
  Ytxt_Text* xUnits;                   /* the units of the value list, or null */
  Ytxt_Text* yUnits;
  struct Yant_AnnotationInfo* owner; /* the info holding the element (set by yant_) */
} Yant_Element;

/* The style objects. */
typedef struct Yant_AntHeader {
  int32_t version;
} Yant_AntHeader;
typedef struct Yant_StyleLibrary {
  int32_t styles;
} Yant_StyleLibrary;
typedef struct Yant_SymbolLibrary {
  int32_t symbols;
} Yant_SymbolLibrary;
typedef struct Yant_SelectedStyles {
  int32_t style;
} Yant_SelectedStyles;

typedef struct Yant_AnnotationInfo {
  Yant_AntHeader* header;
  Yant_Element* element;
  Yprj_MapInfo* mapInfo;             /* the annotation layer's map information, or null */
  Yprj_ProParameters* proParameters; /* or null */
  Yant_StyleLibrary* styleLibrary;
  Yant_SymbolLibrary* symbolLibrary;
  Yant_SelectedStyles* selectedStyles;
  Yant_SelectedStyles* styleSet1; /* the two further style sets */
  Yant_SelectedStyles* styleSet2;
  Yvec_Bbox boundingBox; /* as set by yant_SetAntBoundingBox; never trusted */
  int32_t hasBoundingBox;
} Yant_AnnotationInfo;

/* ---- Annotation infos ---- */

/* A new empty info, or null. */
YPLAT_API Yant_AnnotationInfo* yant_AnnotationInfoCreate(const Yint_InitData* init);
/* A deep copy, or null with a report. */
YPLAT_API Yant_AnnotationInfo* yant_AnnotationInfoCopy(const Yant_AnnotationInfo* info,
                                                       Yerr_ErrorReport** err);
/* Frees the info with all it holds; null is accepted. */
YPLAT_API void yant_AnnotationInfoFree(Yant_AnnotationInfo* info);
/* Stores the box; 0, or -1 for a null info or box. */
YPLAT_API int32_t yant_SetAntBoundingBox(Yant_AnnotationInfo* info, const Yvec_Bbox* box);

/* ---- Style objects (stubs) ---- */

YPLAT_API Yant_AntHeader* yant_AntHeaderCreate(void);
YPLAT_API void yant_AntHeaderFree(Yant_AntHeader* header);
YPLAT_API Yant_StyleLibrary* yant_StyleLibraryCreateDefault(int32_t reserved);
YPLAT_API void yant_StyleLibraryFree(Yant_StyleLibrary* library);
YPLAT_API Yant_SymbolLibrary* yant_SymbolLibraryCreateDefault(void);
YPLAT_API void yant_SymbolLibraryFree(Yant_SymbolLibrary* library);
/* 0. */
YPLAT_API int32_t yant_Init(const Yint_InitData* init);
/* New default selected styles, stored in info->selectedStyles (the previous
 * ones are freed) and returned; null when out of memory. */
YPLAT_API Yant_SelectedStyles* yant_SelectedStylesInit(Yant_AnnotationInfo* info);
/* A new copy, or null. */
YPLAT_API Yant_SelectedStyles* yant_SelectedStylesCopy(const Yant_SelectedStyles* styles,
                                                       int32_t reserved);
YPLAT_API void yant_SelectedStylesFree(Yant_SelectedStyles* styles);

/* ---- Coordinate conversions ---- */

/* A new conversion recording its arguments, used as the identity in the
 * given units: (0, 1.0, 1.0, 1.0, 1.0, 0, 0, 0, units) and
 * (0, 0.0, 0.0, 1.0, 1.0, 0, 0, "points", units) are the forms in use. */
YPLAT_API Yant_CoordSysConversion* yant_CoordSysConversionSetValues(
    int32_t type, double a, double b, double c, double d, int32_t e, int32_t f,
    const Ytxt_Text* sourceUnits, const Ytxt_Text* units, Yerr_ErrorReport** err);
YPLAT_API void yant_CoordSysConversionFree(Yant_CoordSysConversion* conversion);

/* ---- Elements ---- */

/* Makes the info's element a polygon (type 15) of the ring block given in
 * the value list: pairs of a tag and its values, ended by a 0 tag:
 *   5, int, const Ytxt_Text* units    the x units
 *   6, int, const Ytxt_Text* units    the y units
 *   8, int                            (accepted)
 *   19, int, const Yfga_CoordBlock*   the rings: matrix 0 the outer ring,
 *                                     the others holes (2 x n f64 each)
 * The element keeps its own copies of the block and of the conversion
 * (which may be null); an element the info held before is freed.  0, or -1
 * with a report (the info is then unchanged). */
YPLAT_API int32_t yant_PolygonElementSetValues(Yant_AnnotationInfo* info, int32_t reserved,
                                               const Yant_CoordSysConversion* conversion,
                                               Yerr_ErrorReport** err, ...);
/* Makes the info's element the rectangle (type 13) with the corners
 * (x0, y0) and (x1, y1) (in either order).  0, or -1 with a report. */
YPLAT_API int32_t yant_RectangleElementSetValues(Yant_AnnotationInfo* info,
                                                 const Yant_CoordSysConversion* conversion,
                                                 double x0, double y0, double x1, double y1,
                                                 Yerr_ErrorReport** err);

/* A new coordinate block of a rectangle's 4 corners (type 13), or null with
 * a report for any other element or one without data. */
YPLAT_API Yfga_CoordBlock* yant_RectangleGetVectorData(const Yant_Element* element,
                                                       int32_t reserved,
                                                       const Yant_CoordSysConversion* conversion,
                                                       Yerr_ErrorReport** err);
/* A new coordinate block of a polygon's rings (type 15), or null with a
 * report for any other element or one without data. */
YPLAT_API Yfga_CoordBlock* yant_GetPolygonMapVectorData(const Yant_Element* element,
                                                        int32_t reserved,
                                                        const Yant_CoordSysConversion* conversion,
                                                        Yerr_ErrorReport** err);
/* A new transform of the element (freed with yxfr_XFormFree): the identity,
 * since elements carry none; null when out of memory. */
YPLAT_API struct Yxfr_XForm* yant_AddXForm(const Yant_Element* element);
/* A new coordinate block of the element's rings (types 13 and 15) carried
 * through the transform (null: unchanged), or null with a report. */
YPLAT_API Yfga_CoordBlock* yant_VectorDataGet(const Yant_Element* element,
                                              const struct Yxfr_XForm* transform,
                                              Yerr_ErrorReport** err);
/* New copies of the georeference of the info holding the element, or null
 * when it has none. */
YPLAT_API Yprj_MapInfo* yant_MapInfoGet(const Yant_Element* element);
YPLAT_API Yprj_ProParameters* yant_ProParametersGet(const Yant_Element* element);

YPLAT_END_C

#endif
