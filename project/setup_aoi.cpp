// Active areas read from AOI files: one annotation polygon (without
// islands) or rectangle, taken as the image's area in map coordinates, or
// as a template in the pixel grid of the AOI's own map information that
// lands on every image at the same pixel positions.
//
// AOI files are only read, so they are opened "rb": a read-only AOI file is
// as good as any.
#include "project_internal.hpp"
#include "setup_internal.hpp"
#include "yant.h"
#include "yaoi.h"
#include "yhfs.h"
#include "yint.h"
#include "ymso_setup.h"

namespace {

// The area of one AOI object; the check numbers of its failures start at
// `first` (the file readers number the opening and reading before them).
Yfga_CoordBlock* objectBlock(const Yaoi_AoiObject* o, const char16_t* origin,
                             const char16_t* elementMessage, int32_t first, sc::yerr::Slot& e) {
  if (!o || o->kind != 0 || !o->annotation)
    return e.fail(origin, first, nullptr, u"Only Annotation AOIs allowed"), nullptr;
  const Yant_AnnotationInfo* info = o->annotation;
  if (!info->mapInfo)
    return e.fail(origin, first + 1, nullptr, u"Annotation must have a valid mapinfo"), nullptr;
  const Yant_Element* el = info->element;
  sc::yerr::Owned cause;
  if (el && el->type == YANT_ELEMENT_POLYGON) {
    sc::own::Block b(ymso_GetCoordblockFromElement(el, &cause));
    if (!b) return e.fail(origin, first + 2, cause.release(), elementMessage), nullptr;
    if (b->count != 1)
      return e.fail(origin, first + 3, nullptr, u"No island AOIs allowed"), nullptr;
    return b.release();
  }
  if (el && el->type == YANT_ELEMENT_RECTANGLE) {
    sc::own::Conversion conv(yant_CoordSysConversionSetValues(
        0, 0.0, 0.0, 1.0, 1.0, 0, 0, u"points", info->mapInfo->units, &cause));
    Yfga_CoordBlock* b = conv ? yant_RectangleGetVectorData(el, 0, conv.get(), &cause) : nullptr;
    if (!b) return e.fail(origin, first + 2, cause.release(), elementMessage), nullptr;
    return b;
  }
  return e.fail(origin, first + 4, nullptr, u"Only Polygon and Rectangle AOIs allowed"), nullptr;
}

// The one area of an AOI file, with the map information of its annotation
// layer when asked for.
Yfga_CoordBlock* fileBlock(const Ytxt_Text* fileName, const char16_t* origin,
                           const char16_t* elementMessage, sc::yerr::Slot& e,
                           Yprj_MapInfo** mapInfo = nullptr) {
  sc::yerr::Owned cause;
  Yhfs_File* f = yhfs_FileOpen(fileName, u"rb", yint_GetInit(), &cause);
  if (!f) return e.fail(origin, 1, cause.release(), u"Error returned from yhfs_FileOpen"), nullptr;
  sc::own::Aoi aoi(yaoi_ReadAoiFromHfsFile(f, u":", nullptr, &cause));
  yhfs_FileClose(f, nullptr);
  if (!aoi)
    return e.fail(origin, 2, cause.release(), u"Error returned from yaoi_ReadAoiFromHfsFile"),
           nullptr;
  if (aoi->count != 1 || !aoi->objects)
    return e.fail(origin, 3, nullptr, u"Only single object AOIs allowed"), nullptr;
  Yfga_CoordBlock* b = objectBlock(aoi->objects[0], origin, elementMessage, 4, e);
  if (b && mapInfo) {
    *mapInfo = yprj_MapInfoCopy(aoi->objects[0]->annotation->mapInfo, 0, nullptr);
    if (!*mapInfo) {
      yfga_CoordBlockDelete(b, nullptr);
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    }
  }
  return b;
}

// Every part of the block carried in place through the polynomial.
bool carryBlock(Yfga_CoordBlock* b, const Yfga_Polynomial* p, Yerr_ErrorReport** err) {
  for (int32_t k = 0; k < b->count; ++k)
    if (b->matrices[k] && yfga_PolyTransCoords(b->matrices[k], b->matrices[k], p, 0, err) != 0)
      return false;
  return true;
}

// The block as the one entry of a new array replacing the image's area;
// the block is taken over in every case.
bool replaceNative(Ymso_Image* im, Yfga_CoordBlock* b) {
  Ymos_CoordinateBlockArray* a = ymos_CoordinateBlockArrayCreate(1, nullptr);
  if (!a) {
    yfga_CoordBlockDelete(b, nullptr);
    return false;
  }
  a->blocks[0] = b;
  ymos_CoordinateBlockArrayDelete(im->object->native, nullptr);
  im->object->native = a;
  return true;
}

const Yprj_MapInfo* mapInfoInUse(const Ymso_Image* im) {
  return im->calibration && im->calibration->mapInfo ? im->calibration->mapInfo : im->mapInfo;
}

}  // namespace

namespace sc::mso {

// The template of an AOI file: its area in the pixel grid of the AOI's own
// map information.
Yfga_CoordBlock* setTemplateAOI(const Ytxt_Text* fileName, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"setTemplateAOI";
  Yprj_MapInfo* raw = nullptr;
  sc::own::Block b(
      fileBlock(fileName, origin, u"Error reported from ymso_GetCoordblockFromElement", e, &raw));
  sc::own::MapInfo mi(raw);
  if (!b) return nullptr;
  sc::yerr::Owned cause;
  sc::own::Poly toMap(yprj_MapInfoToPolynomial(mi.get(), &cause));
  sc::own::Poly toPixel(toMap ? yfga_PolynomialInvert(toMap.get(), &cause) : nullptr);
  if (!toPixel || !carryBlock(b.get(), toPixel.get(), &cause))
    return e.fail(origin, __LINE__, cause.release(), u"Cannot carry the AOI into its pixel grid"),
           nullptr;
  return b.release();
}

}  // namespace sc::mso

extern "C" {

Yfga_CoordBlock* ymso_GetCoordblockFromElement(const Yant_Element* element,
                                               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"getCoordblockFromElement";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yfga_CoordBlock* {
    Yxfr_XForm* xf = element ? yant_AddXForm(element) : nullptr;
    sc::yerr::Owned cause;
    Yfga_CoordBlock* b = element ? yant_VectorDataGet(element, xf, &cause) : nullptr;
    yxfr_XFormFree(&xf, nullptr);
    if (!b)
      return e.fail(origin, 1, cause.release(), u"Error reported from yant_VectorDataGet"), nullptr;
    return b;
  });
}

Yfga_CoordBlock* ymso_GetCoordblockFromAOIPolygon(const Yaoi_AoiObject* object,
                                                  Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"getCoordblockFromAOIPolygon";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yfga_CoordBlock* {
    return objectBlock(object, origin, u"Error reported from getCoordblockFromElement", 1, e);
  });
}

void ymso_SetImageAreaAOI(Ymso_Image* image, const Ytxt_Text* fileName, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"ymso_SetImageAreasAOI";
  sc::yerr::guard(origin, e, [&] {
    if (!image || !image->object) return e.fail(origin, 1, nullptr, u"No image");
    const std::u16string_view name = fileName ? std::u16string_view(fileName) : u"";
    Yfga_CoordBlock* b = nullptr;
    if (name.empty() || name == u"none" || name == u"cancel")
      e.fail(origin, 1, nullptr, u"No AOI is specified for this image");
    else
      b = fileBlock(fileName, origin, u"Error reported from getCoordblockFromElement", e);
    if (!b || !replaceNative(image, b)) {
      if (!e.failed()) e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
      image->active_type = YMSO_ACTIVE_ENTIRE;
      return;
    }
    image->active_type = YMSO_ACTIVE_AOI;
  });
  if (e.failed() && image) image->active_type = YMSO_ACTIVE_ENTIRE;
}

Ymso_AreaTemplate* ymso_AreaTemplateCreate(void) { return sc::mso::heapNew<Ymso_AreaTemplate>(); }

void ymso_AreaTemplateDelete(Ymso_AreaTemplate* cache) {
  if (!cache) return;
  yfga_CoordBlockDelete(cache->block, nullptr);
  ymsc_HeapFree(cache->fileName);
  ymsc_HeapFree(cache);
}

void ymso_SetImageAreaTemplate(Ymso_Image* image, const Ytxt_Text* fileName,
                               Ymso_AreaTemplate* cache, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"ymso_SetImageAreaTemplate";
  sc::yerr::guard(origin, e, [&] {
    if (!image || !image->object || !cache || !fileName)
      return e.fail(origin, 1, nullptr, u"Could AOI template has been specified");
    if (!cache->block || !cache->fileName || !ystr_Eqic(cache->fileName, fileName)) {
      sc::yerr::Owned cause;
      sc::own::Block read(sc::mso::setTemplateAOI(fileName, &cause));
      Ytxt_Text* name = read ? ystr_Duplicate(fileName) : nullptr;
      if (!name)
        return e.fail(origin, 1, cause.release(), u"Could AOI template has been specified");
      yfga_CoordBlockDelete(cache->block, nullptr);
      ymsc_HeapFree(cache->fileName);
      cache->block = read.release();
      cache->fileName = name;
    }
    sc::yerr::Owned cause;
    sc::own::Poly toMap(yprj_MapInfoToPolynomial(mapInfoInUse(image), &cause));
    sc::own::Block copy(toMap ? yfga_CoordBlockCopy(cache->block, nullptr, &cause) : nullptr);
    if (!copy || !carryBlock(copy.get(), toMap.get(), &cause))
      return e.fail(origin, __LINE__, cause.release(), u"Cannot place the template on the image");
    if (!replaceNative(image, copy.release()))
      e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
  });
}

}  // extern "C"
