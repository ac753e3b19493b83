// Run-time designs (ymif_): their fields, the record layout they describe,
// and the dictionary of designs of an open file.
//
// A design names a record type and lists its fields (name, type code, and the
// words of an enumeration); from that list it derives the C layout of the
// record, so a program can declare the matching struct and have stored
// objects read into it and written from it.  A dictionary owns the designs
// made in it and holds one design per name: defining a name again with the
// same fields gives back the first design, with other fields is refused, so
// two parts of a program cannot disagree about a record.
#include <algorithm>
#include <cstdarg>
#include <memory>
#include <unordered_set>

#include "hfs_stores.hpp"
#include "yerr.hpp"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

constexpr uint32_t kDesignMagic = 0x4D494644;  // "DFIM"
// Far more fields (and words of one enumeration) than any record has; its
// real use is to stop the reading of an item list whose ending 0 (or null) was
// forgotten before it walks off the caller's arguments for good.
constexpr int kMaxFields = 1 << 16;

// The public record followed by what backs it.  The magic number tells a
// design made here from any other pointer handed in as one.
struct DesignImpl : Ymif_Design {
  uint32_t magic = kDesignMagic;
  Ymif_Dictionary* owner = nullptr;
  std::u16string nameStore;
  std::vector<sc::hfs::LayoutField> spec;  // names, codes, counts, words
  std::vector<std::vector<const Ytxt_Text*>> wordPtrs;
  std::vector<Ymif_Field> fieldStore;
  sc::hfs::LayoutPtr layout;

  // Fixes the public view once spec is complete (no reallocation after).
  bool finish(std::u16string& why);
};

const DesignImpl* impl(const Ymif_Design* d) {
  const DesignImpl* i = static_cast<const DesignImpl*>(d);
  return (i && i->magic == kDesignMagic) ? i : nullptr;
}

// The size and alignment of the C member of a field type.  Enumerations are
// stored as 4-byte integers; strings, arrays and block parts as their small
// header records, whose contents live on the heap.
bool memberOf(int32_t code, int32_t count, int32_t& size, int32_t& align) {
  switch (code) {
    case YMIF_ENUM:
    case YMIF_LONG:
      size = 4, align = 4;
      return true;
    case YMIF_DOUBLE:
      size = 8, align = alignof(double);
      return true;
    case YMIF_DOUBLE_FIXED:
      if (count < 1 || count > sc::hfs::kMaxFixedCount) return false;
      size = 8 * count, align = alignof(double);
      return true;
    case YMIF_STRING:
      size = sizeof(Ymif_String), align = alignof(Ymif_String);
      return true;
    case YMIF_DOUBLE_ARRAY:
      size = sizeof(Ymif_DoubleArray), align = alignof(Ymif_DoubleArray);
      return true;
    case YMIF_ENUM_ARRAY:
      size = sizeof(Ymif_EnumArray), align = alignof(Ymif_EnumArray);
      return true;
    case YMIF_BLOCK_PARTS:
      size = sizeof(Ymif_BlockParts), align = alignof(Ymif_BlockParts);
      return true;
    case YMIF_TABLE:
      size = sizeof(Ygda_BaseData*), align = alignof(Ygda_BaseData*);
      return true;
    default:
      return false;
  }
}

// The record layout is the C compiler's for a struct of the members in
// field order: each member at the next multiple of its alignment, the size
// rounded up to the largest alignment (at least 4), so that a program's own
// struct of those members is the record.
bool DesignImpl::finish(std::u16string& why) {
  std::unordered_set<std::u16string> seen;
  wordPtrs.resize(spec.size());
  fieldStore.resize(spec.size());
  int64_t offset = 0;
  int32_t maxAlign = 4;
  for (size_t i = 0; i < spec.size(); ++i) {
    const sc::hfs::LayoutField& f = spec[i];
    if (f.name.empty()) {
      why = u"a field has no name";
      return false;
    }
    if (!seen.insert(f.name).second) {
      why = u"the field " + f.name + u" appears twice";
      return false;
    }
    int32_t size = 0, align = 0;
    if (!memberOf(f.code, f.count, size, align)) {
      why = u"the field " + f.name + u" has an unknown type code or count";
      return false;
    }
    offset = (offset + align - 1) / align * align;
    for (const auto& w : f.words) wordPtrs[i].push_back(w.c_str());
    Ymif_Field& pub = fieldStore[i];
    pub.name = f.name.c_str();
    pub.code = f.code;
    pub.count = f.code == YMIF_DOUBLE_FIXED ? f.count : 0;
    pub.wordCount = static_cast<int32_t>(f.words.size());
    pub.words = wordPtrs[i].empty() ? nullptr : wordPtrs[i].data();
    pub.offset = static_cast<int32_t>(offset);
    pub.size = size;
    offset += size;
    maxAlign = std::max(maxAlign, align);
    // Offsets are int32_t in the public record; half the range leaves room for
    // the final rounding and for readers that add a member's size.
    if (offset > INT32_MAX / 2) {
      why = u"the record is too large";
      return false;
    }
  }
  offset = (offset + maxAlign - 1) / maxAlign * maxAlign;
  name = nameStore.c_str();
  fieldCount = static_cast<int32_t>(spec.size());
  fields = fieldStore.empty() ? nullptr : fieldStore.data();
  recordSize = static_cast<int32_t>(offset);
  recordAlignment = maxAlign;
  // The layout the stored-object code reads and writes by (shared: stored
  // objects hold their layout too).
  auto l = std::make_shared<sc::hfs::Layout>();
  l->fields = spec;
  l->buildIndex();
  layout = l;
  return true;
}

}  // namespace

struct Ymif_Dictionary {
  std::vector<std::unique_ptr<DesignImpl>> designs;
  std::unordered_map<std::u16string, DesignImpl*> byName;
};

namespace sc::hfs {

Ymif_Dictionary* dictionaryCreate() { return new Ymif_Dictionary(); }
void dictionaryDestroy(Ymif_Dictionary* d) { delete d; }

// A free-standing design (no dictionary) of a stored object's own layout, for
// reading the object back as it was written; the caller destroys it.
const Ymif_Design* designFromLayout(const std::u16string& name, const Layout& layout,
                                    std::u16string& why) {
  if (name.empty()) {
    why = u"the object has no design name";
    return nullptr;
  }
  auto d = std::make_unique<DesignImpl>();
  d->nameStore = name;
  d->spec = layout.fields;
  if (!d->finish(why)) return nullptr;
  return d.release();
}

LayoutPtr layoutOf(const Ymif_Design* design) {
  const DesignImpl* i = impl(design);
  return i ? i->layout : nullptr;
}

}  // namespace sc::hfs

extern "C" {

const Ymif_Design* ymif_FindDesignByName(const Ymif_Dictionary* dictionary, const Ytxt_Text* name,
                                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"ymif_FindDesignByName", e, nullptr, [&]() -> const Ymif_Design* {
    if (!dictionary || !name) {
      e.fail(u"ymif_FindDesignByName", __LINE__, nullptr, u"No dictionary or no design name");
      return nullptr;
    }
    auto it = dictionary->byName.find(std::u16string(name));
    if (it == dictionary->byName.end()) {
      e.fail(u"ymif_FindDesignByName", __LINE__, nullptr, u"No design named %s", name);
      return nullptr;
    }
    return it->second;
  });
}

const Ymif_Design* ymif_DesignCreate(Ymif_Dictionary* dictionary, const Ytxt_Text* name,
                                     Yerr_ErrorReport** err, ...) {
  sc::yerr::Slot e(err);
  // The item list is read inside the guard, between va_start and va_end.
  va_list ap;
  va_start(ap, err);
  const Ymif_Design* made =
      sc::yerr::guard(u"ymif_DesignCreate", e, nullptr, [&]() -> const Ymif_Design* {
        if (!name || !*name) {
          e.fail(u"ymif_DesignCreate", __LINE__, nullptr, u"A design needs a name");
          return nullptr;
        }
        // The item list: for each field its type code, the count of a fixed
        // double array, its name, and for an enumeration its words ended by a
        // null; the list ends with code 0.
        auto d = std::make_unique<DesignImpl>();
        d->nameStore = name;
        std::u16string why;
        for (;;) {
          int code = va_arg(ap, int);
          if (code == 0) break;
          if (static_cast<int>(d->spec.size()) >= kMaxFields) {
            why = u"too many fields (is the item list ended by 0?)";
            break;
          }
          sc::hfs::LayoutField f;
          f.code = code;
          if (code == YMIF_DOUBLE_FIXED) f.count = va_arg(ap, int);
          const Ytxt_Text* fname = va_arg(ap, const Ytxt_Text*);
          if (!fname) {
            why = u"a field has no name";
            break;
          }
          f.name = fname;
          if (code == YMIF_ENUM || code == YMIF_ENUM_ARRAY) {
            for (int n = 0;; ++n) {
              const Ytxt_Text* w = va_arg(ap, const Ytxt_Text*);
              if (!w) break;
              if (n >= kMaxFields) {
                why = u"too many words for " + f.name + u" (is the list ended by a null?)";
                break;
              }
              f.words.emplace_back(w);
            }
            if (!why.empty()) break;
          }
          d->spec.push_back(std::move(f));
        }
        if (why.empty()) d->finish(why);
        if (!why.empty()) {
          e.fail(u"ymif_DesignCreate", __LINE__, nullptr, u"Design %s: %s", name, why.c_str());
          return nullptr;
        }
        // Without a dictionary the design is free-standing and the caller's.
        if (!dictionary) return d.release();

        auto it = dictionary->byName.find(d->nameStore);
        if (it != dictionary->byName.end()) {
          if (it->second->spec == d->spec) return it->second;
          e.fail(u"ymif_DesignCreate", __LINE__, nullptr,
                 u"A design named %s with other fields is already defined", name);
          return nullptr;
        }
        d->owner = dictionary;
        DesignImpl* raw = d.get();
        dictionary->designs.push_back(std::move(d));
        dictionary->byName.emplace(raw->nameStore, raw);
        return raw;
      });
  va_end(ap);
  return made;
}

// Only free-standing designs are destroyed here: one in a dictionary lives as
// long as its dictionary (other callers may hold it), and a pointer that is no
// design of ours is left alone.
void ymif_DesignDestroy(const Ymif_Design* design) {
  const DesignImpl* i = impl(design);
  if (!i || i->owner) return;
  delete i;
}

const Ymif_Field* ymif_DesignFindField(const Ymif_Design* design, const Ytxt_Text* name) {
  if (!design || !name) return nullptr;
  for (int32_t i = 0; i < design->fieldCount; ++i)
    if (sc::ytxt::view(design->fields[i].name) == sc::ytxt::view(name)) return &design->fields[i];
  return nullptr;
}

// Frees what the record's members own on the heap and zeroes those members,
// leaving the plain numbers as they are; the record itself is the caller's.
void ymif_RecordClear(const Ymif_Design* design, void* record) {
  if (!design || !record) return;
  char* base = static_cast<char*>(record);
  for (int32_t i = 0; i < design->fieldCount; ++i) {
    const Ymif_Field& f = design->fields[i];
    char* m = base + f.offset;
    switch (f.code) {
      case YMIF_STRING: {
        auto* s = reinterpret_cast<Ymif_String*>(m);
        ymsc_HeapFree(s->text);
        s->text = nullptr;
        s->count = 0;
        break;
      }
      case YMIF_DOUBLE_ARRAY: {
        auto* a = reinterpret_cast<Ymif_DoubleArray*>(m);
        ymsc_HeapFree(a->values);
        *a = {};
        break;
      }
      case YMIF_ENUM_ARRAY: {
        auto* a = reinterpret_cast<Ymif_EnumArray*>(m);
        ymsc_HeapFree(a->values);
        *a = {};
        break;
      }
      case YMIF_BLOCK_PARTS: {
        auto* a = reinterpret_cast<Ymif_BlockParts*>(m);
        if (a->parts)
          for (int32_t k = 0; k < a->count; ++k) ygda_BaseDataDelete(a->parts[k]);
        ymsc_HeapFree(a->parts);
        *a = {};
        break;
      }
      case YMIF_TABLE: {
        auto** t = reinterpret_cast<Ygda_BaseData**>(m);
        ygda_BaseDataDelete(*t);
        *t = nullptr;
        break;
      }
      default:
        break;
    }
  }
}

}  // extern "C"
