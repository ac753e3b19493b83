// Annotation elements (yant_): polygon and rectangle elements with their
// georeference, identity coordinate conversions, and the style stubs.
//
// An annotation info owns at most one element (the geometry of an AOI object)
// and everything it was given: every setter and copy takes its own deep copy of
// the rings, the conversion and the unit texts, so a caller may free its
// arguments at once.  Style objects are carried and copied byte for byte but
// never read; they exist so that code written for styled annotation runs.
// Coordinate conversions are records of their arguments only: every caller's
// conversion is the identity, so vector data is returned as stored.
//
// Failure never leaves a half-built record behind: a copy or setter builds its
// new record apart and frees it whole when any part fails, and only then
// replaces what the info held.
#include <algorithm>
#include <cstdarg>

#include "yant.h"
#include "yerr.hpp"
#include "ymsc.h"
#include "ytxt.hpp"
#include "yxfr.h"

namespace {

// A flat copy of a style record (they hold no pointers).
template <typename T>
T* copyStub(const T* s) {
  if (!s) return nullptr;
  T* c = static_cast<T*>(ymsc_HeapCalloc(1, sizeof(T)));
  if (c) *c = *s;
  return c;
}

// The copy helpers take a shared `ok` flag: a null source is no failure (the
// result is null too), a refused allocation clears the flag, so a caller copies
// every part and tests once.
Ytxt_Text* copyText(const Ytxt_Text* s, bool& ok) {
  if (!s) return nullptr;
  Ytxt_Text* c = sc::ytxt::heapCopy(sc::ytxt::view(s));
  if (!c) ok = false;
  return c;
}

void freeElement(Yant_Element* e) {
  if (!e) return;
  yfga_CoordBlockDelete(e->rings, nullptr);
  yant_CoordSysConversionFree(e->conversion);
  ymsc_HeapFree(e->xUnits);
  ymsc_HeapFree(e->yUnits);
  ymsc_HeapFree(e);
}

Yant_CoordSysConversion* copyConversion(const Yant_CoordSysConversion* c, bool& ok) {
  if (!c) return nullptr;
  auto* n =
      static_cast<Yant_CoordSysConversion*>(ymsc_HeapCalloc(1, sizeof(Yant_CoordSysConversion)));
  if (!n) {
    ok = false;
    return nullptr;
  }
  *n = *c;
  n->sourceUnits = copyText(c->sourceUnits, ok);
  n->units = copyText(c->units, ok);
  if (!ok) {
    yant_CoordSysConversionFree(n);
    return nullptr;
  }
  return n;
}

// Checks a ring block: at least one ring, every ring a 2 x n f64 matrix (row 0
// the x, row 1 the y of each vertex).  Only f64 is accepted because every
// reader of the rings indexes them as doubles.
bool validRings(const Yfga_CoordBlock* b) {
  if (!b || b->count < 1 || !b->matrices) return false;
  for (int32_t i = 0; i < b->count; ++i) {
    const Ygda_BaseData* m = b->matrices[i];
    if (!m || m->rows != 2 || m->pixelType != YGDA_F64 || m->columns < 1 || !m->data) return false;
  }
  return true;
}

// A deep copy of an element for the info `owner` (the back pointer by which an
// element finds its georeference).
Yant_Element* copyElement(const Yant_Element* e, Yant_AnnotationInfo* owner,
                          Yerr_ErrorReport** err) {
  sc::yerr::Slot s(err);
  auto* n = static_cast<Yant_Element*>(ymsc_HeapCalloc(1, sizeof(Yant_Element)));
  if (!n) {
    s.fail(u"yant_AnnotationInfoCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  n->type = e->type;
  n->owner = owner;
  bool ok = true;
  n->xUnits = copyText(e->xUnits, ok);
  n->yUnits = copyText(e->yUnits, ok);
  n->conversion = copyConversion(e->conversion, ok);
  if (ok && e->rings) {
    Yerr_ErrorReport* cause = nullptr;
    n->rings = yfga_CoordBlockCopy(e->rings, nullptr, &cause);
    if (!n->rings) {
      s.fail(u"yant_AnnotationInfoCopy", __LINE__, cause, u"Cannot copy the element's rings");
      freeElement(n);
      return nullptr;
    }
  }
  if (!ok) {
    s.fail(u"yant_AnnotationInfoCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    freeElement(n);
    return nullptr;
  }
  return n;
}

// Replaces the info's element by a new one of the type holding rings (taken
// over); frees rings when that fails.
bool setElement(Yant_AnnotationInfo* info, int32_t type, Yfga_CoordBlock* rings,
                const Yant_CoordSysConversion* conversion, const Ytxt_Text* xUnits,
                const Ytxt_Text* yUnits) {
  auto* n = static_cast<Yant_Element*>(ymsc_HeapCalloc(1, sizeof(Yant_Element)));
  if (!n) {
    yfga_CoordBlockDelete(rings, nullptr);
    return false;
  }
  n->type = type;
  n->rings = rings;
  n->owner = info;
  bool ok = true;
  n->conversion = copyConversion(conversion, ok);
  n->xUnits = copyText(xUnits, ok);
  n->yUnits = copyText(yUnits, ok);
  if (!ok) {
    freeElement(n);
    return false;
  }
  // Only now, with the new element whole, is the old one released: a failure
  // above leaves the info as it was.
  freeElement(info->element);
  info->element = n;
  return true;
}

// Writes vertex `column` of a 2 x n f64 matrix; rows are rowStride bytes apart.
void setPoint(Ygda_BaseData* m, int32_t column, double x, double y) {
  char* base = static_cast<char*>(m->data);
  reinterpret_cast<double*>(base)[column] = x;
  reinterpret_cast<double*>(base + m->rowStride)[column] = y;
}

// A new copy of the element's rings.  `type` is the element type the caller
// asks for; 0 takes either kind with vector data (polygon or rectangle).  Other
// element types carry no rings, and asking for them is a failure, not an empty
// block, so a caller never mistakes another kind of element for an empty polygon.
Yfga_CoordBlock* elementData(const Yant_Element* element, int32_t type, const char16_t* origin,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!element || (type != 0 && element->type != type) ||
      (type == 0 && element->type != YANT_ELEMENT_POLYGON &&
       element->type != YANT_ELEMENT_RECTANGLE)) {
    e.fail(origin, __LINE__, nullptr, u"The element (type %d) has no such vector data",
           element ? element->type : -1);
    return nullptr;
  }
  if (!element->rings || element->rings->count < 1) {
    e.fail(origin, __LINE__, nullptr, u"The element has no vector data");
    return nullptr;
  }
  Yerr_ErrorReport* cause = nullptr;
  Yfga_CoordBlock* b = yfga_CoordBlockCopy(element->rings, nullptr, &cause);
  if (!b) e.fail(origin, __LINE__, cause, u"Cannot copy the element's vector data");
  return b;
}

}  // namespace

extern "C" {

Yant_AnnotationInfo* yant_AnnotationInfoCreate(const Yint_InitData*) {
  auto* info = static_cast<Yant_AnnotationInfo*>(ymsc_HeapCalloc(1, sizeof(Yant_AnnotationInfo)));
  // An empty box (min above max) until one is set.  The box is only stored and
  // copied: bounding boxes of AOIs are always computed from the vertices,
  // because a stored box may be in other coordinates than its ring (a map box
  // stored on a ring in file coordinates).
  if (info) info->boundingBox = {1e10, 1e10, -1e10, -1e10};
  return info;
}

Yant_AnnotationInfo* yant_AnnotationInfoCopy(const Yant_AnnotationInfo* info,
                                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yant_AnnotationInfoCopy";
  if (!info) {
    e.fail(origin, __LINE__, nullptr, u"No annotation info");
    return nullptr;
  }
  Yant_AnnotationInfo* c = yant_AnnotationInfoCreate(nullptr);
  if (!c) {
    e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  c->boundingBox = info->boundingBox;
  c->hasBoundingBox = info->hasBoundingBox;
  bool ok = true;
  // Every part is copied before the test, so one cleanup frees whatever did
  // get copied; a failed copy of a part that was present clears ok.
  auto stub = [&ok](auto* s) {
    auto* r = copyStub(s);
    if (s && !r) ok = false;
    return r;
  };
  c->header = stub(info->header);
  c->styleLibrary = stub(info->styleLibrary);
  c->symbolLibrary = stub(info->symbolLibrary);
  c->selectedStyles = stub(info->selectedStyles);
  c->styleSet1 = stub(info->styleSet1);
  c->styleSet2 = stub(info->styleSet2);
  Yerr_ErrorReport* cause = nullptr;
  if (ok && info->mapInfo && !(c->mapInfo = yprj_MapInfoCopy(info->mapInfo, 0, &cause))) ok = false;
  if (ok && info->proParameters &&
      !(c->proParameters = yprj_ProParametersCopy(info->proParameters, 0, &cause)))
    ok = false;
  if (ok && info->element && !(c->element = copyElement(info->element, c, &cause))) ok = false;
  if (!ok) {
    e.fail(origin, __LINE__, cause, u"Cannot copy the annotation info");
    yant_AnnotationInfoFree(c);
    return nullptr;
  }
  return c;
}

void yant_AnnotationInfoFree(Yant_AnnotationInfo* info) {
  if (!info) return;
  freeElement(info->element);
  yant_AntHeaderFree(info->header);
  yprj_MapInfoFree(info->mapInfo);
  yprj_ProParametersFree(info->proParameters);
  yant_StyleLibraryFree(info->styleLibrary);
  yant_SymbolLibraryFree(info->symbolLibrary);
  yant_SelectedStylesFree(info->selectedStyles);
  yant_SelectedStylesFree(info->styleSet1);
  yant_SelectedStylesFree(info->styleSet2);
  ymsc_HeapFree(info);
}

int32_t yant_SetAntBoundingBox(Yant_AnnotationInfo* info, const Yvec_Bbox* box) {
  if (!info || !box) return -1;
  info->boundingBox = *box;
  info->hasBoundingBox = 1;
  return 0;
}

Yant_AntHeader* yant_AntHeaderCreate(void) {
  auto* h = static_cast<Yant_AntHeader*>(ymsc_HeapCalloc(1, sizeof(Yant_AntHeader)));
  if (h) h->version = 1;
  return h;
}
void yant_AntHeaderFree(Yant_AntHeader* header) { ymsc_HeapFree(header); }

Yant_StyleLibrary* yant_StyleLibraryCreateDefault(int32_t) {
  return static_cast<Yant_StyleLibrary*>(ymsc_HeapCalloc(1, sizeof(Yant_StyleLibrary)));
}
void yant_StyleLibraryFree(Yant_StyleLibrary* library) { ymsc_HeapFree(library); }

Yant_SymbolLibrary* yant_SymbolLibraryCreateDefault(void) {
  return static_cast<Yant_SymbolLibrary*>(ymsc_HeapCalloc(1, sizeof(Yant_SymbolLibrary)));
}
void yant_SymbolLibraryFree(Yant_SymbolLibrary* library) { ymsc_HeapFree(library); }

// Nothing to initialise: the element code keeps no state of its own.
int32_t yant_Init(const Yint_InitData*) { return 0; }

// A new selection of styles, which the info (when given) owns from now on in
// place of its previous one; the caller must not free it then.
Yant_SelectedStyles* yant_SelectedStylesInit(Yant_AnnotationInfo* info) {
  auto* s = static_cast<Yant_SelectedStyles*>(ymsc_HeapCalloc(1, sizeof(Yant_SelectedStyles)));
  if (s && info) {
    yant_SelectedStylesFree(info->selectedStyles);
    info->selectedStyles = s;
  }
  return s;
}

Yant_SelectedStyles* yant_SelectedStylesCopy(const Yant_SelectedStyles* styles, int32_t) {
  return copyStub(styles);
}
void yant_SelectedStylesFree(Yant_SelectedStyles* styles) { ymsc_HeapFree(styles); }

// Records the arguments as given; the conversion is applied nowhere (every
// conversion in use is the identity) but its unit texts are carried with the
// element.
Yant_CoordSysConversion* yant_CoordSysConversionSetValues(int32_t type, double a, double b,
                                                          double c, double d, int32_t e, int32_t f,
                                                          const Ytxt_Text* sourceUnits,
                                                          const Ytxt_Text* units,
                                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot s(err);
  auto* conv =
      static_cast<Yant_CoordSysConversion*>(ymsc_HeapCalloc(1, sizeof(Yant_CoordSysConversion)));
  bool ok = conv != nullptr;
  if (ok) {
    conv->type = type;
    conv->values[0] = a, conv->values[1] = b, conv->values[2] = c, conv->values[3] = d;
    conv->flags[0] = e, conv->flags[1] = f;
    conv->sourceUnits = copyText(sourceUnits, ok);
    conv->units = copyText(units, ok);
  }
  if (!ok) {
    yant_CoordSysConversionFree(conv);
    s.fail(u"yant_CoordSysConversionSetValues", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  return conv;
}

void yant_CoordSysConversionFree(Yant_CoordSysConversion* conversion) {
  if (!conversion) return;
  ymsc_HeapFree(conversion->sourceUnits);
  ymsc_HeapFree(conversion->units);
  ymsc_HeapFree(conversion);
}

int32_t yant_PolygonElementSetValues(Yant_AnnotationInfo* info, int32_t,
                                     const Yant_CoordSysConversion* conversion,
                                     Yerr_ErrorReport** err, ...) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yant_PolygonElementSetValues";
  const Ytxt_Text* xUnits = nullptr;
  const Ytxt_Text* yUnits = nullptr;
  const Yfga_CoordBlock* rings = nullptr;
  bool badTag = false;
  int tag = 0;
  // The value list is pairs of a tag and its values, ended by tag 0:
  //   5 / 6  an int (ignored) and the x / y units text;
  //   8      an int (accepted and ignored);
  //   19     an int (ignored) and the ring block.
  // An unknown tag stops the walk with a report, since its values cannot be
  // skipped without knowing their number.  At most 64 tags are read, a bound
  // far above the list in use, so a list missing its ending 0 cannot walk the
  // stack without end.
  va_list ap;
  va_start(ap, err);
  for (int n = 0; n < 64; ++n) {
    tag = va_arg(ap, int);
    if (tag == 0) break;
    if (tag == 5 || tag == 6) {
      (void)va_arg(ap, int);
      (tag == 5 ? xUnits : yUnits) = va_arg(ap, const Ytxt_Text*);
    } else if (tag == 8) {
      (void)va_arg(ap, int);
    } else if (tag == 19) {
      (void)va_arg(ap, int);
      rings = va_arg(ap, const Yfga_CoordBlock*);
    } else {
      badTag = true;
      break;
    }
  }
  va_end(ap);
  if (badTag) {
    e.fail(origin, __LINE__, nullptr, u"Unknown value tag %d", tag);
    return -1;
  }
  if (!info || !validRings(rings)) {
    e.fail(origin, __LINE__, nullptr,
           u"No annotation info, or the rings are not 2 x n float matrices");
    return -1;
  }
  Yerr_ErrorReport* cause = nullptr;
  Yfga_CoordBlock* copy = yfga_CoordBlockCopy(rings, nullptr, &cause);
  if (!copy || !setElement(info, YANT_ELEMENT_POLYGON, copy, conversion, xUnits, yUnits)) {
    e.fail(origin, __LINE__, cause, u"Cannot make the polygon element");
    return -1;
  }
  return 0;
}

int32_t yant_RectangleElementSetValues(Yant_AnnotationInfo* info,
                                       const Yant_CoordSysConversion* conversion, double x0,
                                       double y0, double x1, double y1, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yant_RectangleElementSetValues";
  if (!info) {
    e.fail(origin, __LINE__, nullptr, u"No annotation info");
    return -1;
  }
  Yerr_ErrorReport* cause = nullptr;
  Yfga_CoordBlock* b = yfga_BaseCoordBlockCreate(2, 4, 1, YGDA_F64, &cause);
  if (!b) {
    e.fail(origin, __LINE__, cause, u"Cannot make the rectangle element");
    return -1;
  }
  // The corners in any order give the same rectangle: one ring of four
  // vertices, clockwise from the top left (in map coordinates, y up).
  double xmin = std::min(x0, x1), xmax = std::max(x0, x1);
  double ymin = std::min(y0, y1), ymax = std::max(y0, y1);
  Ygda_BaseData* m = b->matrices[0];
  setPoint(m, 0, xmin, ymax);
  setPoint(m, 1, xmax, ymax);
  setPoint(m, 2, xmax, ymin);
  setPoint(m, 3, xmin, ymin);
  // A rectangle has no unit tags of its own: both axes take the units of its
  // conversion.
  const Ytxt_Text* units = conversion ? conversion->units : nullptr;
  if (!setElement(info, YANT_ELEMENT_RECTANGLE, b, conversion, units, units)) {
    e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return -1;
  }
  return 0;
}

Yfga_CoordBlock* yant_RectangleGetVectorData(const Yant_Element* element, int32_t,
                                             const Yant_CoordSysConversion*,
                                             Yerr_ErrorReport** err) {
  return elementData(element, YANT_ELEMENT_RECTANGLE, u"yant_RectangleGetVectorData", err);
}

Yfga_CoordBlock* yant_GetPolygonMapVectorData(const Yant_Element* element, int32_t,
                                              const Yant_CoordSysConversion*,
                                              Yerr_ErrorReport** err) {
  return elementData(element, YANT_ELEMENT_POLYGON, u"yant_GetPolygonMapVectorData", err);
}

// Elements are stored in map coordinates, so their transform is the identity.
Yxfr_XForm* yant_AddXForm(const Yant_Element*) { return yxfr_XFormCreateUnity(); }

Yfga_CoordBlock* yant_VectorDataGet(const Yant_Element* element, const Yxfr_XForm* transform,
                                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The rings are transformed in place in the fresh copy; a null transform
  // returns them as stored.
  Yfga_CoordBlock* b = elementData(element, 0, u"yant_VectorDataGet", e);
  if (!b || !transform) return b;
  Yerr_ErrorReport* cause = nullptr;
  if (!yxfr_CoordBlockTransform(transform, b, b, &cause)) {
    e.fail(u"yant_VectorDataGet", __LINE__, cause, u"Cannot carry the element's vector data");
    yfga_CoordBlockDelete(b, nullptr);
    return nullptr;
  }
  return b;
}

// The georeference of an element is its info's; these return new copies, or
// null when the info has none or the copy fails.
Yprj_MapInfo* yant_MapInfoGet(const Yant_Element* element) {
  if (!element || !element->owner || !element->owner->mapInfo) return nullptr;
  return yprj_MapInfoCopy(element->owner->mapInfo, 0, nullptr);
}

Yprj_ProParameters* yant_ProParametersGet(const Yant_Element* element) {
  if (!element || !element->owner || !element->owner->proParameters) return nullptr;
  return yprj_ProParametersCopy(element->owner->proParameters, 0, nullptr);
}

}  // extern "C"
