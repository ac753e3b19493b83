// Map information records: creation from parts, copies, comparison.
#include <cmath>

#include "yerr.hpp"
#include "yfga.h"
#include "ymsc.h"
#include "yprj.h"
#include "ytxt.hpp"

namespace {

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
  auto textEqual = [](const Ytxt_Text* x, const Ytxt_Text* y) {
    if (!x || !y) return x == y;
    return sc::ytxt::equalsIgnoreCase(x, y);
  };
  return textEqual(a->proName, b->proName) && textEqual(a->units, b->units) ? 1 : 0;
}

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
  // corners decides the signs.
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
