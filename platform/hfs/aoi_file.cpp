// AOIs in hierarchical files: an AOI node with one child per object.
//
// Layout: the AOI node holds a record of type Yaoi_AreaOfInterest (mode and
// object count); its children AoiObject_1 .. AoiObject_n each hold one
// object's record (kind, element type, rings, units, conversion, stored box)
// with the object's map information and projection parameters as
// attachments.  Objects are numbered from 1 and read back by name in that
// order, so the order of an AOI's objects survives the round trip.  The style
// objects of the annotation are not stored: they carry nothing that is read.
#include "aoi_internal.hpp"
#include "hfs_stores.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

using sc::hfs::Node;
using sc::hfs::Object;

constexpr const char16_t* kAoiType = u"Yaoi_AreaOfInterest";
constexpr const char16_t* kObjectType = u"Yaoi_AoiObject";

std::u16string objectName(int32_t i) {
  return u"AoiObject_" + sc::ytxt::fromUtf8(std::to_string(i));
}

// The stored objects of one AOI object: its record and its attachments.
struct StoredObject {
  Object record;
  std::optional<Object> mapInfo;
  std::optional<Object> proParameters;
};

// Encodes one object; the presence flags (hasAnnotation, hasElement,
// hasConversion) let the reader tell a missing part from a part of zeros.
bool storeObject(const Yaoi_AoiObject* o, StoredObject& out, std::u16string& why) {
  sc::hfs::ObjectBuilder b(kObjectType);
  const Yant_AnnotationInfo* info = o->annotation;
  const Yant_Element* el = info ? info->element : nullptr;
  b.i32(u"kind", o->kind).i32(u"hasAnnotation", info ? 1 : 0);
  b.i32(u"hasElement", el ? 1 : 0).i32(u"elementType", el ? el->type : 0);
  const Yfga_CoordBlock* rings = el ? el->rings : nullptr;
  b.parts(u"rings", rings ? rings->matrices : nullptr, rings ? rings->count : 0);
  b.string(u"xUnits", el ? el->xUnits : nullptr).string(u"yUnits", el ? el->yUnits : nullptr);
  const Yant_CoordSysConversion* c = el ? el->conversion : nullptr;
  b.i32(u"hasConversion", c ? 1 : 0);
  if (c) {
    b.i32(u"conversionType", c->type)
        .fixed(u"conversionValues", c->values, 4)
        .string(u"conversionSourceUnits", c->sourceUnits)
        .string(u"conversionUnits", c->units);
  }
  double box[4] = {0, 0, 0, 0};
  if (info)
    box[0] = info->boundingBox.xmin, box[1] = info->boundingBox.ymin,
    box[2] = info->boundingBox.xmax, box[3] = info->boundingBox.ymax;
  b.i32(u"hasBoundingBox", info ? info->hasBoundingBox : 0).fixed(u"boundingBox", box, 4);
  if (!b.ok()) {
    why = b.why();
    return false;
  }
  out.record = b.finish();
  if (info && info->mapInfo) {
    sc::hfs::ObjectBuilder m(u"Yprj_MapInfo");
    sc::hfs::putMapInfo(m, u"", info->mapInfo);
    out.mapInfo = m.finish();
  }
  if (info && info->proParameters) {
    sc::hfs::ObjectBuilder p(u"Yprj_ProParameters");
    sc::hfs::putProParameters(p, u"", info->proParameters);
    out.proParameters = p.finish();
  }
  return true;
}

// Gives the info the element of a stored object; false with the reason (what
// was read stays with the info, for its owner to free).
bool loadElement(const sc::hfs::ObjectView& v, Yant_AnnotationInfo* owner, std::u16string& why) {
  auto* el = static_cast<Yant_Element*>(ymsc_HeapCalloc(1, sizeof(Yant_Element)));
  if (!el) {
    why = sc::yerr::kOutOfMemory;
    return false;
  }
  owner->element = el;
  el->owner = owner;
  el->type = v.i32(u"elementType").value_or(0);
  auto fail = [&](const char16_t* reason) {
    why = reason;
    return false;
  };
  // The rings are checked as the element setter checks them (2 x n f64), since
  // a file may have been damaged or written by another program.  The parts are
  // handed to the element before the check, so whatever was read is freed with
  // the object on failure.
  std::vector<Ygda_BaseData*> parts;
  sc::yerr::Owned cause;
  if (!v.parts(u"rings", parts, &cause)) return fail(sc::yerr::kOutOfMemory);
  bool goodRings = true;
  for (Ygda_BaseData* m : parts)
    if (m->rows != 2 || m->pixelType != YGDA_F64 || m->columns < 1) goodRings = false;
  if (!parts.empty()) {
    el->rings = yfga_CoordBlockPtrCreate(static_cast<int32_t>(parts.size()), nullptr);
    if (!el->rings) {
      for (Ygda_BaseData* m : parts) ygda_BaseDataDelete(m);
      return fail(sc::yerr::kOutOfMemory);
    }
    for (size_t i = 0; i < parts.size(); ++i) el->rings->matrices[i] = parts[i];
  }
  if (!goodRings) return fail(u"an AOI object's rings are not 2 x n float matrices");
  if ((el->type == YANT_ELEMENT_POLYGON || el->type == YANT_ELEMENT_RECTANGLE) && !el->rings)
    return fail(u"an AOI polygon or rectangle has no rings");
  if (auto s = v.string(u"xUnits")) el->xUnits = sc::ytxt::heapCopy(*s);
  if (auto s = v.string(u"yUnits")) el->yUnits = sc::ytxt::heapCopy(*s);
  if (v.i32(u"hasConversion").value_or(0)) {
    el->conversion =
        static_cast<Yant_CoordSysConversion*>(ymsc_HeapCalloc(1, sizeof(Yant_CoordSysConversion)));
    if (!el->conversion) return fail(sc::yerr::kOutOfMemory);
    el->conversion->type = v.i32(u"conversionType").value_or(0);
    v.fixed(u"conversionValues", el->conversion->values, 4);
    if (auto s = v.string(u"conversionSourceUnits"))
      el->conversion->sourceUnits = sc::ytxt::heapCopy(*s);
    if (auto s = v.string(u"conversionUnits")) el->conversion->units = sc::ytxt::heapCopy(*s);
  }
  return true;
}

// A new AOI object from its node; null with the reason.
Yaoi_AoiObject* loadObject(const Node& n, std::u16string& why) {
  sc::hfs::ObjectView v(*n.object);
  auto* o = static_cast<Yaoi_AoiObject*>(ymsc_HeapCalloc(1, sizeof(Yaoi_AoiObject)));
  if (!o) {
    why = sc::yerr::kOutOfMemory;
    return nullptr;
  }
  o->kind = v.i32(u"kind").value_or(0);
  if (!v.i32(u"hasAnnotation").value_or(0)) return o;
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
  o->annotation = info;
  if (!info) {
    why = sc::yerr::kOutOfMemory;
    yaoi_AoiObjectDelete(o);
    return nullptr;
  }
  // The style objects are not stored; a read object gets the defaults.
  info->header = yant_AntHeaderCreate();
  info->styleLibrary = yant_StyleLibraryCreateDefault(0);
  info->symbolLibrary = yant_SymbolLibraryCreateDefault();
  yant_SelectedStylesInit(info);
  info->styleSet1 = yant_SelectedStylesCopy(info->selectedStyles, 0);
  info->styleSet2 = yant_SelectedStylesCopy(info->selectedStyles, 0);
  info->hasBoundingBox = v.i32(u"hasBoundingBox").value_or(0);
  double box[4];
  if (v.fixed(u"boundingBox", box, 4)) info->boundingBox = {box[0], box[1], box[2], box[3]};
  bool ok = true;
  if (const Object* m = n.attachment(sc::hfs::kAttachMapInfo))
    ok = (info->mapInfo = sc::hfs::getMapInfo(sc::hfs::ObjectView(*m), u"", why)) != nullptr;
  if (const Object* p = ok ? n.attachment(sc::hfs::kAttachProParameters) : nullptr)
    ok = (info->proParameters = sc::hfs::getProParameters(sc::hfs::ObjectView(*p), u"", why)) !=
         nullptr;
  if (ok && v.i32(u"hasElement").value_or(0)) ok = loadElement(v, info, why);
  if (!ok) {
    yaoi_AoiObjectDelete(o);
    return nullptr;
  }
  return o;
}

}  // namespace

extern "C" {

int32_t yaoi_WriteAoiToHfsFile(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                               const Yaoi_AreaOfInterest* aoi, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yaoi_WriteAoiToHfsFile";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!file || !aoi) {
      e.fail(origin, __LINE__, nullptr, u"No file or no AOI to store");
      return -1;
    }
    if (!sc::hfs::requireWritable(file, origin, e)) return -1;
    Node* p = sc::hfs::requireNode(file, parent, origin, e);
    if (!p) return -1;
    if (name && !sc::hfs::validName(sc::ytxt::view(name))) {
      e.fail(origin, __LINE__, nullptr, u"Bad node name %s", name);
      return -1;
    }
    // A named AOI adds two levels (its node and the object nodes), one written
    // onto the parent adds one.
    if (p->depth() + (name ? 2 : 1) > sc::hfs::kMaxDepth) {
      e.fail(origin, __LINE__, nullptr, u"The tree would be nested too deeply");
      return -1;
    }
    // Everything is encoded first, so that a bad object leaves the file as it was.
    std::vector<StoredObject> objects(static_cast<size_t>(std::max(0, aoi->count)));
    for (int32_t i = 0; i < aoi->count; ++i) {
      std::u16string why;
      if (!aoi->objects[i] || !storeObject(aoi->objects[i], objects[static_cast<size_t>(i)], why)) {
        e.fail(origin, __LINE__, nullptr, u"Cannot store object %d of the AOI: %s", i + 1,
               why.c_str());
        return -1;
      }
    }
    Node* n;
    if (name) {
      n = p->addChild(std::u16string(name));
    } else {
      // Without a name the AOI is written onto the parent itself: its old
      // object children go first, so that no object of an earlier AOI outlives
      // the new count.  Children of other types are kept.
      n = p;
      std::vector<std::u16string> old;
      for (const auto& c : n->children)
        if (c->object && c->object->typeName == kObjectType) old.push_back(c->name);
      for (const auto& o : old) n->removeChild(o);
    }
    n->object = sc::hfs::ObjectBuilder(kAoiType)
                    .i32(u"mode", aoi->mode)
                    .i32(u"objectCount", static_cast<int32_t>(objects.size()))
                    .finish();
    for (size_t i = 0; i < objects.size(); ++i) {
      Node* c = n->addChild(objectName(static_cast<int32_t>(i) + 1));
      c->object = std::move(objects[i].record);
      if (objects[i].mapInfo)
        c->setAttachment(sc::hfs::kAttachMapInfo, std::move(*objects[i].mapInfo));
      if (objects[i].proParameters)
        c->setAttachment(sc::hfs::kAttachProParameters, std::move(*objects[i].proParameters));
    }
    sc::hfs::touch(file);
    return 0;
  });
}

Yaoi_AreaOfInterest* yaoi_ReadAoiFromHfsFile(Yhfs_File* file, const Ytxt_Text* parent,
                                             const Ytxt_Text* name, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yaoi_ReadAoiFromHfsFile";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yaoi_AreaOfInterest* {
    if (!file) {
      e.fail(origin, __LINE__, nullptr, u"No file");
      return nullptr;
    }
    Node* n = sc::hfs::resolve(file, parent, name);
    if (!n || !n->object || n->object->typeName != kAoiType) {
      e.fail(origin, __LINE__, nullptr, u"No AOI at %s", sc::hfs::showPath(parent, name).c_str());
      return nullptr;
    }
    sc::hfs::ObjectView v(*n->object);
    // Every declared object must be there and read whole: an AOI missing an
    // object would cover another area than the one written, so it is refused
    // as damaged rather than returned short.
    int32_t count = v.i32(u"objectCount").value_or(-1);
    if (!v.valid() || count < 0) {
      e.fail(origin, __LINE__, nullptr, u"The AOI at %s is damaged",
             sc::hfs::showPath(parent, name).c_str());
      return nullptr;
    }
    sc::own::Aoi a(yaoi_AreaOfInterestCreate(v.i32(u"mode").value_or(0)));
    if (!a) {
      e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
      return nullptr;
    }
    for (int32_t i = 1; i <= count; ++i) {
      const Node* c = n->child(objectName(i));
      std::u16string why = u"object missing";
      Yaoi_AoiObject* o = nullptr;
      if (c && c->object && c->object->typeName == kObjectType) o = loadObject(*c, why);
      if (!o || !sc::aoi::appendObject(a.get(), o)) {
        e.fail(origin, __LINE__, nullptr, u"The AOI at %s is damaged (object %d: %s)",
               sc::hfs::showPath(parent, name).c_str(), i, why.c_str());
        return nullptr;
      }
    }
    // The box is not stored; it is recomputed from the vertices read.
    sc::aoi::refreshBox(a.get());
    return a.release();
  });
}

}  // extern "C"
