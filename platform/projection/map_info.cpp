// Map information records: creation from parts, copies, comparison.
//
// Map information describes a north-up pixel grid by the map coordinates of
// the centres of its upper-left and lower-right pixels and the pixel size (both
// sizes positive magnitudes; the direction of the axes is read from the
// corners).  A record owns its two texts, the projection name and the units.
#include <cmath>

#include "yerr.hpp"
#include "yfga.h"
#include "ymsc.h"
#include "yprj.h"
#include "ytxt.hpp"

namespace {

// Equality within 1e-9 of the larger magnitude: map coordinates that went
// through a file or a projection round trip may differ in the last bits,
// while 1e-9 is far below any real difference of grids (a millimetre on
// coordinates of a million metres).  Exact equality comes first so that
// zeros compare equal.
bool closeRelative(double a, double b) {
  if (a == b) return true;
  const double scale = std::fmax(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= 1e-9 * scale;
}

}  // namespace

extern "C" {

Yprj_MapInfo* yprj_MapInfoCreate(void) {
  return static_cast<Yprj_MapInfo*>(ymsc_HeapCalloc(1, sizeof(Yprj_MapInfo)));
}

Yprj_Coordinate* yprj_CoordinateCreate(void) {
  return static_cast<Yprj_Coordinate*>(ymsc_HeapCalloc(1, sizeof(Yprj_Coordinate)));
}

Yprj_Size* yprj_SizeCreate(void) {
  return static_cast<Yprj_Size*>(ymsc_HeapCalloc(1, sizeof(Yprj_Size)));
}

Ytxt_Text* yprj_CharStrCreate(const Ytxt_Text* text) {
  return text ? sc::ytxt::heapCopy(text) : nullptr;
}

// Replaces the text in *slot by a copy of source; the old text is freed only
// once the copy exists, so a failure leaves the slot as it was.
int32_t yprj_CharStrCopy(Ytxt_Text** slot, const Ytxt_Text* source) {
  if (!slot) return -1;
  Ytxt_Text* copy = nullptr;
  if (source && !(copy = sc::ytxt::heapCopy(source))) return -1;
  ymsc_HeapFree(*slot);
  *slot = copy;
  return 0;
}

Yprj_MapInfo* yprj_MapInfoCopy(const Yprj_MapInfo* mapInfo, int32_t, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!mapInfo)
    return e.fail(u"yprj_MapInfoCopy", __LINE__, nullptr, u"no map information"), nullptr;
  Yprj_MapInfo* c = yprj_MapInfoCreate();
  if (!c) return e.fail(u"yprj_MapInfoCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  // The numbers by value, then the texts anew: the copy must not share the
  // source's texts, which each record frees on its own.
  *c = *mapInfo;
  c->proName = c->units = nullptr;
  if ((mapInfo->proName && !(c->proName = sc::ytxt::heapCopy(mapInfo->proName))) ||
      (mapInfo->units && !(c->units = sc::ytxt::heapCopy(mapInfo->units)))) {
    yprj_MapInfoFree(c);
    return e.fail(u"yprj_MapInfoCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  }
  return c;
}

void yprj_MapInfoFree(Yprj_MapInfo* mapInfo) {
  if (!mapInfo) return;
  ymsc_HeapFree(mapInfo->proName);
  ymsc_HeapFree(mapInfo->units);
  ymsc_HeapFree(mapInfo);
}

void yprj_MapInfoUpperLeftCenterSet(Yprj_MapInfo* mapInfo, double x, double y) {
  if (!mapInfo) return;
  mapInfo->upperLeftCenter.x = x;
  mapInfo->upperLeftCenter.y = y;
}

void yprj_MapInfoLowerRightCenterSet(Yprj_MapInfo* mapInfo, double x, double y) {
  if (!mapInfo) return;
  mapInfo->lowerRightCenter.x = x;
  mapInfo->lowerRightCenter.y = y;
}

int32_t yprj_MapInfosEqual(const Yprj_MapInfo* a, const Yprj_MapInfo* b) {
  if (a == b) return 1;
  if (!a || !b) return 0;
  const bool numbers = closeRelative(a->upperLeftCenter.x, b->upperLeftCenter.x) &&
                       closeRelative(a->upperLeftCenter.y, b->upperLeftCenter.y) &&
                       closeRelative(a->lowerRightCenter.x, b->lowerRightCenter.x) &&
                       closeRelative(a->lowerRightCenter.y, b->lowerRightCenter.y) &&
                       closeRelative(a->pixelSize.width, b->pixelSize.width) &&
                       closeRelative(a->pixelSize.height, b->pixelSize.height);
  if (!numbers) return 0;
  // Names compare without case ("meters" and "Meters" are one unit); a missing
  // text equals only a missing text.
  auto textEqual = [](const Ytxt_Text* x, const Ytxt_Text* y) {
    if (!x || !y) return x == y;
    return sc::ytxt::equalsIgnoreCase(x, y);
  };
  return textEqual(a->proName, b->proName) && textEqual(a->units, b->units) ? 1 : 0;
}

// The number of pixel centres from one corner to the other, inclusive.  The
// span over the pixel size is rounded to the nearest whole number because the
// corners are stored as doubles and rarely divide exactly.  0 for a record that
// cannot address pixels (no positive pixel size).
int32_t yprj_MapInfoColumns(const Yprj_MapInfo* mapInfo) {
  if (!mapInfo || !(mapInfo->pixelSize.width > 0)) return 0;
  const double n = std::fabs(mapInfo->lowerRightCenter.x - mapInfo->upperLeftCenter.x) /
                   mapInfo->pixelSize.width;
  return static_cast<int32_t>(std::floor(n + 0.5)) + 1;
}

int32_t yprj_MapInfoRows(const Yprj_MapInfo* mapInfo) {
  if (!mapInfo || !(mapInfo->pixelSize.height > 0)) return 0;
  const double n = std::fabs(mapInfo->upperLeftCenter.y - mapInfo->lowerRightCenter.y) /
                   mapInfo->pixelSize.height;
  return static_cast<int32_t>(std::floor(n + 0.5)) + 1;
}

}  // extern "C"

extern "C" Yfga_Polynomial* yprj_MapInfoToPolynomial(const Yprj_MapInfo* mapInfo,
                                                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yprj_MapInfoToPolynomial";
  if (!mapInfo) return e.fail(origin, __LINE__, nullptr, u"no map information"), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  Yfga_Polynomial* p = yfga_BasePolynomialCreate(1, 2, 2, YGDA_F64, &cause);
  if (!p) return e.fail(origin, __LINE__, cause, u"cannot make the polynomial"), nullptr;
  // Pixel (column, row) -> map, rows downward; the orientation of the
  // corners decides the signs.  A first-order polynomial with no rotation
  // terms: x = ulx + sx column, y = uly + sy row, where pixel (0, 0) is the
  // centre of the upper-left pixel.
  const double sx = mapInfo->lowerRightCenter.x >= mapInfo->upperLeftCenter.x
                        ? mapInfo->pixelSize.width
                        : -mapInfo->pixelSize.width;
  const double sy = mapInfo->lowerRightCenter.y <= mapInfo->upperLeftCenter.y
                        ? -mapInfo->pixelSize.height
                        : mapInfo->pixelSize.height;
  ygda_BaseDataSetElement(p->constants, 0, 0, mapInfo->upperLeftCenter.x);
  ygda_BaseDataSetElement(p->constants, 1, 0, mapInfo->upperLeftCenter.y);
  ygda_BaseDataSetElement(p->coefficients, 0, 0, sx);
  ygda_BaseDataSetElement(p->coefficients, 0, 1, 0.0);
  ygda_BaseDataSetElement(p->coefficients, 1, 0, 0.0);
  ygda_BaseDataSetElement(p->coefficients, 1, 1, sy);
  return p;
}
