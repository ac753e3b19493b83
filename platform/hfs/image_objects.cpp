// Named objects inside image files ("file(:Corners)", "file(:Calibration)"):
// an object of a design kept as the items of the metadata domain
// "YMOS_OBJ:<node>" of the image file:
//   DESIGN=<design name>            FIELD_COUNT=<n>
//   FIELD_<i>_NAME=<name>           FIELD_<i>_TYPE=<code>        (i from 1)
//   FIELD_<i>_COUNT=<count>         (fixed arrays)
//   FIELD_<i>_WORDS=<k>, FIELD_<i>_WORD_<j>=<word>   (enumeration words)
//   FIELD_<i>_VALUE=<value>         numbers each as " %.17g"; a string as
//                                   its text; no item for a missing string
// The layout travels with the values, so an object reads back as written
// without the reader knowing its design, and a file carries its objects
// wherever it is copied.  Every item read is checked (counts bounded, numbers
// whole where they must be, names unique): the metadata of an image file is
// outside input.
#include "image_objects.hpp"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "hfs_stores.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "yimg.hpp"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

using sc::hfs::LayoutField;
using sc::hfs::Object;

// Shortest-safe text of a double: 17 significant digits read back to the same
// bits.  The leading space separates the numbers of an array.
std::string num(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  std::string s(1, ' ');
  s.append(buf, r.ptr);
  return s;
}

std::string key(size_t i, const char* what) { return "FIELD_" + std::to_string(i) + "_" + what; }

std::string domainOf(const std::u16string& node) { return "YMOS_OBJ:" + sc::ytxt::toUtf8(node); }

bool objectToItems(const Object& o, sc::yimg::MetadataItems& items, std::u16string& why) {
  sc::hfs::ObjectView v(o);
  if (!v.valid()) {
    why = u"the object is damaged";
    return false;
  }
  items.clear();
  items.emplace_back("DESIGN", sc::ytxt::toUtf8(o.typeName));
  items.emplace_back("FIELD_COUNT", std::to_string(o.layout->fields.size()));
  for (size_t i = 0; i < o.layout->fields.size(); ++i) {
    const LayoutField& f = o.layout->fields[i];
    size_t k = i + 1;
    items.emplace_back(key(k, "NAME"), sc::ytxt::toUtf8(f.name));
    items.emplace_back(key(k, "TYPE"), std::to_string(f.code));
    if (f.code == YMIF_DOUBLE_FIXED) items.emplace_back(key(k, "COUNT"), std::to_string(f.count));
    if (!f.words.empty()) {
      items.emplace_back(key(k, "WORDS"), std::to_string(f.words.size()));
      for (size_t w = 0; w < f.words.size(); ++w)
        items.emplace_back(key(k, ("WORD_" + std::to_string(w + 1)).c_str()),
                           sc::ytxt::toUtf8(f.words[w]));
    }
    std::string value;
    switch (f.code) {
      case YMIF_ENUM:
      case YMIF_LONG:
        value = num(*v.i32(f.name));
        break;
      case YMIF_DOUBLE:
        value = num(*v.f64(f.name));
        break;
      case YMIF_DOUBLE_FIXED: {
        std::vector<double> d(static_cast<size_t>(f.count));
        v.fixed(f.name, d.data(), f.count);
        for (double x : d) value += num(x);
        break;
      }
      case YMIF_DOUBLE_ARRAY: {
        std::vector<double> a = v.doubles(f.name).value_or(std::vector<double>{});
        for (double x : a) value += num(x);
        break;
      }
      case YMIF_ENUM_ARRAY: {
        std::vector<int32_t> a = v.enums(f.name).value_or(std::vector<int32_t>{});
        for (int32_t x : a) value += num(x);
        break;
      }
      case YMIF_STRING: {
        auto s = v.string(f.name);
        if (!s) continue;  // a missing string has no value item
        value = sc::ytxt::toUtf8(*s);
        break;
      }
      default:
        why = u"the field " + f.name + u" has a type that image files cannot hold";
        return false;
    }
    items.emplace_back(key(k, "VALUE"), value);
  }
  return true;
}

// A whole decimal number, nothing else in the text, at most limit.  Counts are
// bounded by the number of items (every field takes at least two), so a
// damaged count cannot make the reader loop or allocate beyond what the file
// holds.
bool parseCount(const std::string& s, size_t limit, size_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out <= limit;
}

// Numbers separated by spaces; anything else between them is damage.
bool parseNumbers(const std::string& s, std::vector<double>& out) {
  out.clear();
  const char* p = s.data();
  const char* end = p + s.size();
  for (;;) {
    while (p < end && *p == ' ') ++p;
    if (p == end) return true;
    double d;
    auto r = std::from_chars(p, end, d);
    if (r.ec != std::errc()) return false;
    out.push_back(d);
    p = r.ptr;
    if (p < end && *p != ' ') return false;
  }
}

// Integers were written as doubles; they must come back whole and in range.
bool toInt(double d, int32_t& out) {
  if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::floor(d)) return false;
  out = static_cast<int32_t>(d);
  return true;
}

bool itemsToObject(const sc::yimg::MetadataItems& list, Object& out, std::u16string& why) {
  std::unordered_map<std::string, std::string> items(list.begin(), list.end());
  auto get = [&](const std::string& k) -> const std::string* {
    auto it = items.find(k);
    return it == items.end() ? nullptr : &it->second;
  };
  why = u"the object is damaged";
  const std::string* design = get("DESIGN");
  const std::string* countText = get("FIELD_COUNT");
  size_t count = 0;
  if (!design || !countText || !parseCount(*countText, list.size(), count)) return false;
  sc::hfs::ObjectBuilder b(sc::ytxt::fromUtf8(*design));
  std::vector<double> nums;
  for (size_t k = 1; k <= count; ++k) {
    const std::string* name = get(key(k, "NAME"));
    const std::string* type = get(key(k, "TYPE"));
    const std::string* value = get(key(k, "VALUE"));
    // The bound on the type code only keeps the parse in range; an unknown
    // code within it is refused by the switch below.
    size_t code = 0;
    if (!name || name->empty() || !type || !parseCount(*type, 2000, code)) return false;
    std::u16string fname = sc::ytxt::fromUtf8(*name);
    std::vector<std::u16string> words;
    if (const std::string* wc = get(key(k, "WORDS"))) {
      size_t n = 0;
      if (!parseCount(*wc, list.size(), n)) return false;
      for (size_t w = 1; w <= n; ++w) {
        const std::string* word = get(key(k, ("WORD_" + std::to_string(w)).c_str()));
        if (!word) return false;
        words.push_back(sc::ytxt::fromUtf8(*word));
      }
    }
    if (code == YMIF_STRING) {
      std::u16string s = value ? sc::ytxt::fromUtf8(*value) : std::u16string();
      b.string(fname, value ? s.c_str() : nullptr);
      continue;
    }
    if (!value || !parseNumbers(*value, nums)) return false;
    int32_t iv = 0;
    switch (code) {
      case YMIF_ENUM:
      case YMIF_LONG:
        if (nums.size() != 1 || !toInt(nums[0], iv)) return false;
        if (code == YMIF_ENUM)
          b.enumeration(fname, iv, words);
        else
          b.i32(fname, iv);
        break;
      case YMIF_DOUBLE:
        if (nums.size() != 1) return false;
        b.f64(fname, nums[0]);
        break;
      case YMIF_DOUBLE_FIXED: {
        const std::string* c = get(key(k, "COUNT"));
        size_t n = 0;
        if (!c || !parseCount(*c, static_cast<size_t>(sc::hfs::kMaxFixedCount), n) || n < 1 ||
            nums.size() != n)
          return false;
        b.fixed(fname, nums.data(), static_cast<int32_t>(n));
        break;
      }
      case YMIF_DOUBLE_ARRAY:
        b.doubles(fname, nums.data(), static_cast<int32_t>(nums.size()));
        break;
      case YMIF_ENUM_ARRAY: {
        std::vector<int32_t> ints(nums.size());
        for (size_t i = 0; i < nums.size(); ++i)
          if (!toInt(nums[i], ints[i])) return false;
        b.enums(fname, ints.data(), static_cast<int32_t>(ints.size()), words);
        break;
      }
      default:
        return false;
    }
  }
  out = b.finish();
  // Field names must be unique, as in every layout.
  return out.layout->byName.size() == out.layout->fields.size();
}

// "file(:node)" into its file and node; false unless both are there and the
// node is a valid name (it becomes part of a metadata domain name).
bool splitNode(const Ytxt_Text* nodeName, std::u16string& file, std::u16string& node) {
  return nodeName && sc::yimg::splitLayerName(sc::ytxt::view(nodeName), file, node) &&
         sc::hfs::validName(node) && !file.empty();
}

bool readObject(const std::u16string& file, const std::u16string& node, Object& o,
                const char16_t* origin, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yimg::MetadataItems items;
  Yerr_ErrorReport* cause = nullptr;
  if (!sc::yimg::readFileMetadataDomain(file.c_str(), domainOf(node).c_str(), items, &cause)) {
    e.fail(origin, __LINE__, cause, u"Cannot read the objects of %s", file.c_str());
    return false;
  }
  if (items.empty()) {
    e.fail(origin, __LINE__, nullptr, u"%s holds no object %s", file.c_str(), node.c_str());
    return false;
  }
  std::u16string why;
  if (!itemsToObject(items, o, why)) {
    e.fail(origin, __LINE__, nullptr, u"The object %s of %s: %s", node.c_str(), file.c_str(),
           why.c_str());
    return false;
  }
  return true;
}

bool writeObject(const std::u16string& file, const std::u16string& node, const Object& o,
                 const char16_t* origin, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yimg::MetadataItems items;
  std::u16string why;
  if (!objectToItems(o, items, why)) {
    e.fail(origin, __LINE__, nullptr, u"Cannot store %s in %s: %s", node.c_str(), file.c_str(),
           why.c_str());
    return false;
  }
  Yerr_ErrorReport* cause = nullptr;
  if (!sc::yimg::writeFileMetadataDomain(file.c_str(), domainOf(node).c_str(), items, &cause)) {
    e.fail(origin, __LINE__, cause, u"Cannot store %s in %s", node.c_str(), file.c_str());
    return false;
  }
  return true;
}

}  // namespace

namespace sc::imgobj {

bool writeCalibration(const Ytxt_Text* imageFile, const Yrec_CalibrationInfo* info,
                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yrec_CalibrationInfoNodeWriteFile";
  if (!imageFile || !info) {
    e.fail(origin, __LINE__, nullptr, u"No image file or calibration");
    return false;
  }
  sc::hfs::ObjectBuilder b(u"Yrec_CalibrationInfo");
  b.i32(u"hasTransform", info->transform ? 1 : 0)
      .i32(u"hasMapInfo", info->mapInfo ? 1 : 0)
      .i32(u"hasProParameters", info->proParameters ? 1 : 0);
  std::u16string why;
  if (info->transform && !sc::hfs::putTransform(b, u"transform.", info->transform, why)) {
    e.fail(origin, __LINE__, nullptr, u"%s", why.c_str());
    return false;
  }
  if (info->mapInfo) sc::hfs::putMapInfo(b, u"mapInfo.", info->mapInfo);
  if (info->proParameters) sc::hfs::putProParameters(b, u"proParameters.", info->proParameters);
  return writeObject(imageFile, u"Calibration", b.finish(), origin, e);
}

}  // namespace sc::imgobj

extern "C" {

int32_t yimg_FileDataWrite(const Ytxt_Text* nodeName, const Ymif_Design* design, const void* data,
                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yimg_FileDataWrite";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    std::u16string file, node;
    if (!splitNode(nodeName, file, node)) {
      e.fail(origin, __LINE__, nullptr, u"%s does not name an object of a file (\"file(:node)\")",
             nodeName);
      return -1;
    }
    Object o;
    std::u16string why;
    if (!sc::hfs::encodeRecord(design, data, nullptr, o, why)) {
      e.fail(origin, __LINE__, nullptr, u"Cannot store %s: %s", nodeName, why.c_str());
      return -1;
    }
    return writeObject(file, node, o, origin, e) ? 0 : -1;
  });
}

int32_t yimg_FileDataRead(const Ytxt_Text* nodeName, Ymif_Design** design, void** data,
                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yimg_FileDataRead";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (design) *design = nullptr;
    if (data) *data = nullptr;
    std::u16string file, node;
    if (!design || !data || !splitNode(nodeName, file, node)) {
      e.fail(origin, __LINE__, nullptr, u"%s does not name an object of a file (\"file(:node)\")",
             nodeName);
      return -1;
    }
    Object o;
    if (!readObject(file, node, o, origin, e)) return -1;
    std::u16string why;
    const Ymif_Design* d = sc::hfs::designFromLayout(o.typeName, *o.layout, why);
    if (!d) {
      e.fail(origin, __LINE__, nullptr, u"The object %s: %s", nodeName, why.c_str());
      return -1;
    }
    // The design and the record are dropped also when decoding throws (the
    // report is then the guard's).
    // At least 8 bytes, so a design without fields still gives a real block
    // the caller can free.
    void* record = ymsc_HeapCalloc(1, static_cast<size_t>(std::max(d->recordSize, 8)));
    if (!record || !sc::yerr::guard(origin, e, false,
                                    [&] { return sc::hfs::decodeRecord(o, d, record, why); })) {
      if (!e.failed())
        e.fail(origin, __LINE__, nullptr, u"Cannot read %s: %s", nodeName,
               record ? why.c_str() : sc::yerr::kOutOfMemory);
      ymsc_HeapFree(record);
      ymif_DesignDestroy(d);
      return -1;
    }
    *design = const_cast<Ymif_Design*>(d);
    *data = record;
    return 0;
  });
}

Yrec_CalibrationInfo* yrec_CalibrationInfoNodeReadFile(const Ytxt_Text* imageFile,
                                                       Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yrec_CalibrationInfoNodeReadFile";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yrec_CalibrationInfo* {
    if (!imageFile) {
      e.fail(origin, __LINE__, nullptr, u"No image file");
      return nullptr;
    }
    Object o;
    if (!readObject(imageFile, u"Calibration", o, origin, e)) return nullptr;
    // The presence flags say which parts were stored; each part is read under
    // an owner, so a damaged later part frees the earlier ones.
    sc::hfs::ObjectView v(o);
    std::u16string why;
    sc::own::XForm t;
    sc::own::MapInfo mi;
    sc::own::ProParams pp;
    Yerr_ErrorReport* cause = nullptr;
    bool ok = true;
    if (v.i32(u"hasTransform").value_or(0)) {
      t.reset(sc::hfs::getTransform(v, u"transform.", &cause));
      ok = t != nullptr;
    }
    if (ok && v.i32(u"hasMapInfo").value_or(0)) {
      mi.reset(sc::hfs::getMapInfo(v, u"mapInfo.", why));
      ok = mi != nullptr;
    }
    if (ok && v.i32(u"hasProParameters").value_or(0)) {
      pp.reset(sc::hfs::getProParameters(v, u"proParameters.", why));
      ok = pp != nullptr;
    }
    Yrec_CalibrationInfo* info =
        ok ? yrec_CalibrationInfoCreate(t.get(), mi.get(), pp.get()) : nullptr;
    if (!info) {
      e.fail(origin, __LINE__, cause, u"The calibration of %s cannot be read%hs%s", imageFile,
             why.empty() ? "" : ": ", why.c_str());
      return nullptr;
    }
    // The calibration owns them now.
    t.release();
    mi.release();
    pp.release();
    return info;
  });
}

}  // extern "C"
