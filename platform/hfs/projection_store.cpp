// Map information and projection parameters attached to the nodes of a
// hierarchical file (yprj_MapInfoRead/Write, yprj_ProParametersRead/Write),
// and their stored form.
//
// Each is a stored object of named fields, written under a prefix so that the
// same fields can also sit inside a larger object (a calibration stores its
// map information as "mapInfo.*").  Reading is tolerant of absence and strict
// about type: a missing field keeps the record's default (files written before
// a field existed still read), a field of another type is damage and fails the
// read, so nothing is ever read from the wrong kind of value.
#include "hfs_stores.hpp"
#include "yerr.hpp"
#include "ymsc.h"
#include "ytxt.hpp"

namespace sc::hfs {

namespace {

// A string field: false when it exists with another type.
bool takeString(const ObjectView& v, const std::u16string& name, Ytxt_Text** slot,
                std::u16string& why) {
  int32_t code = v.code(name);
  if (code == 0) return true;
  if (code != YMIF_STRING) {
    why = u"the field " + name + u" has another type";
    return false;
  }
  auto s = v.string(name);
  if (!s) return true;  // a missing string
  *slot = sc::ytxt::heapCopy(*s);
  if (!*slot) {
    why = sc::yerr::kOutOfMemory;
    return false;
  }
  return true;
}

// The same rule for an integer and for a pair of doubles (a fixed array of 2).
bool takeInt(const ObjectView& v, const std::u16string& name, int32_t* out, std::u16string& why) {
  if (!v.has(name)) return true;
  auto i = v.i32(name);
  if (!i) {
    why = u"the field " + name + u" has another type";
    return false;
  }
  *out = *i;
  return true;
}

bool takePair(const ObjectView& v, const std::u16string& name, double* x, double* y,
              std::u16string& why) {
  if (!v.has(name)) return true;
  double p[2];
  if (!v.fixed(name, p, 2)) {
    why = u"the field " + name + u" has another type";
    return false;
  }
  *x = p[0];
  *y = p[1];
  return true;
}

}  // namespace

void putMapInfo(ObjectBuilder& b, const std::u16string& prefix, const Yprj_MapInfo* mi) {
  double ul[2] = {mi->upperLeftCenter.x, mi->upperLeftCenter.y};
  double lr[2] = {mi->lowerRightCenter.x, mi->lowerRightCenter.y};
  double px[2] = {mi->pixelSize.width, mi->pixelSize.height};
  b.string(prefix + u"proName", mi->proName)
      .fixed(prefix + u"upperLeftCenter", ul, 2)
      .fixed(prefix + u"lowerRightCenter", lr, 2)
      .fixed(prefix + u"pixelSize", px, 2)
      .string(prefix + u"units", mi->units);
}

Yprj_MapInfo* getMapInfo(const ObjectView& v, const std::u16string& prefix, std::u16string& why) {
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  if (!mi) {
    why = sc::yerr::kOutOfMemory;
    return nullptr;
  }
  bool ok = takeString(v, prefix + u"proName", &mi->proName, why) &&
            takePair(v, prefix + u"upperLeftCenter", &mi->upperLeftCenter.x, &mi->upperLeftCenter.y,
                     why) &&
            takePair(v, prefix + u"lowerRightCenter", &mi->lowerRightCenter.x,
                     &mi->lowerRightCenter.y, why) &&
            takePair(v, prefix + u"pixelSize", &mi->pixelSize.width, &mi->pixelSize.height, why) &&
            takeString(v, prefix + u"units", &mi->units, why);
  if (!ok) {
    yprj_MapInfoFree(mi);
    return nullptr;
  }
  return mi;
}

void putProParameters(ObjectBuilder& b, const std::u16string& prefix,
                      const Yprj_ProParameters* pp) {
  b.i32(prefix + u"proType", pp->proType)
      .i32(prefix + u"proNumber", pp->proNumber)
      .string(prefix + u"proName", pp->proName)
      .string(prefix + u"spheroidName", pp->spheroidName)
      .string(prefix + u"datumName", pp->datumName)
      .i32(prefix + u"proZone", pp->proZone)
      .string(prefix + u"definition", pp->definition);
}

Yprj_ProParameters* getProParameters(const ObjectView& v, const std::u16string& prefix,
                                     std::u16string& why) {
  Yprj_ProParameters* pp = yprj_ProParametersCreate();
  if (!pp) {
    why = sc::yerr::kOutOfMemory;
    return nullptr;
  }
  bool ok = takeInt(v, prefix + u"proType", &pp->proType, why) &&
            takeInt(v, prefix + u"proNumber", &pp->proNumber, why) &&
            takeString(v, prefix + u"proName", &pp->proName, why) &&
            takeString(v, prefix + u"spheroidName", &pp->spheroidName, why) &&
            takeString(v, prefix + u"datumName", &pp->datumName, why) &&
            takeInt(v, prefix + u"proZone", &pp->proZone, why) &&
            takeString(v, prefix + u"definition", &pp->definition, why);
  if (!ok) {
    yprj_ProParametersFree(pp);
    return nullptr;
  }
  return pp;
}

}  // namespace sc::hfs

namespace {

using sc::hfs::Node;

// The node of a store operation; null with a report.
Node* nodeAt(Yhfs_File* file, const Ytxt_Text* path, const char16_t* origin, sc::yerr::Slot& e) {
  if (!file) {
    e.fail(origin, __LINE__, nullptr, u"No file");
    return nullptr;
  }
  return sc::hfs::requireNode(file, path, origin, e);
}

template <typename Put>
int32_t writeAttachment(Yhfs_File* file, const Ytxt_Text* path, const void* value, uint8_t kind,
                        const char16_t* origin, const char16_t* typeName, Put put,
                        Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    Node* n = nodeAt(file, path, origin, e);
    if (!n) return -1;
    if (!sc::hfs::requireWritable(file, origin, e)) return -1;
    // Writing null removes the attachment: the node then has none, which a
    // read reports as null without an error.
    if (!value) {
      n->clearAttachment(kind);
    } else {
      sc::hfs::ObjectBuilder b(typeName);
      put(b);
      n->setAttachment(kind, b.finish());
    }
    sc::hfs::touch(file);
    return 0;
  });
}

// The record attached to the node at path as kind, read by get; null (with
// a report naming what) when it is damaged, null alone when there is none.
template <typename T>
T* readAttachment(Yhfs_File* file, const Ytxt_Text* path, uint8_t kind, const char16_t* origin,
                  const char16_t* what,
                  T* (*get)(const sc::hfs::ObjectView&, const std::u16string&, std::u16string&),
                  Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(origin, e, nullptr, [&]() -> T* {
    Node* n = nodeAt(file, path, origin, e);
    if (!n) return nullptr;
    const sc::hfs::Object* o = n->attachment(kind);
    if (!o) return nullptr;
    std::u16string why;
    T* r = get(sc::hfs::ObjectView(*o), u"", why);
    if (!r)
      e.fail(origin, __LINE__, nullptr, u"Cannot read the %s at %s: %s", what,
             sc::hfs::showPath(path).c_str(), why.c_str());
    return r;
  });
}

}  // namespace

extern "C" {

Yprj_MapInfo* yprj_MapInfoRead(Yhfs_File* file, const Ytxt_Text* path, int32_t, int32_t,
                               Yerr_ErrorReport** err) {
  return readAttachment(file, path, sc::hfs::kAttachMapInfo, u"yprj_MapInfoRead",
                        u"map information", &sc::hfs::getMapInfo, err);
}

int32_t yprj_MapInfoWrite(Yhfs_File* file, const Ytxt_Text* path, const Yprj_MapInfo* value,
                          Yerr_ErrorReport** err) {
  return writeAttachment(
      file, path, value, sc::hfs::kAttachMapInfo, u"yprj_MapInfoWrite", u"Yprj_MapInfo",
      [&](sc::hfs::ObjectBuilder& b) { sc::hfs::putMapInfo(b, u"", value); }, err);
}

Yprj_ProParameters* yprj_ProParametersRead(Yhfs_File* file, const Ytxt_Text* path, int32_t, int32_t,
                                           Yerr_ErrorReport** err) {
  return readAttachment(file, path, sc::hfs::kAttachProParameters, u"yprj_ProParametersRead",
                        u"projection parameters", &sc::hfs::getProParameters, err);
}

int32_t yprj_ProParametersWrite(Yhfs_File* file, const Ytxt_Text* path,
                                const Yprj_ProParameters* value, Yerr_ErrorReport** err) {
  return writeAttachment(
      file, path, value, sc::hfs::kAttachProParameters, u"yprj_ProParametersWrite",
      u"Yprj_ProParameters",
      [&](sc::hfs::ObjectBuilder& b) { sc::hfs::putProParameters(b, u"", value); }, err);
}

}  // extern "C"
