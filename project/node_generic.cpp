// The generic define, read, write and free of a project-file node, driven by
// the design table (node_table.cpp).
#include <cstdarg>
#include <cstring>
#include <vector>

#include "node_table.hpp"
#include "ygda.h"
#include "ymsc.h"
#include "ytxt.hpp"

namespace sc::mso {
namespace {

template <typename T>
T& at(void* record, int32_t offset) {
  return *reinterpret_cast<T*>(static_cast<char*>(record) + offset);
}
template <typename T>
const T& at(const void* record, int32_t offset) {
  return *reinterpret_cast<const T*>(static_cast<const char*>(record) + offset);
}

// The design's layout as ymif_ made it must be the node record's: the
// descriptor's offsets and size are those of the C struct the operations
// read and write.
bool sameLayout(const DesignDesc& d, const Ymif_Design* m) {
  if (m->recordSize != d.recordSize || m->fieldCount != static_cast<int32_t>(d.fields.size()))
    return false;
  for (int32_t i = 0; i < m->fieldCount; ++i)
    if (m->fields[i].offset != d.fields[static_cast<size_t>(i)].node) return false;
  return true;
}

// The first child of parent whose object has the type name (what a read by
// type finds), or null.
const Yhfs_Entry* childOfType(Yhfs_File* file, const Ytxt_Text* parent, const char16_t* type,
                              std::u16string& path) {
  sc::yerr::Owned dropped;
  const Yhfs_Entry* p = yhfs_EntrySeek(file, YHFS_SEEK_PATH, parent ? parent : u":", &dropped);
  for (int32_t i = 0; p && i < yhfs_EntryChildCount(p); ++i) {
    std::u16string child = childPath(parent, yhfs_EntryChildName(p, i));
    const Yhfs_Entry* c = yhfs_EntrySeek(file, YHFS_SEEK_PATH, child.c_str(), &dropped);
    if (c && sc::ytxt::view(yhfs_EntryTypeName(c)) == type) {
      path = std::move(child);
      return c;
    }
  }
  return nullptr;
}

}  // namespace

std::u16string opName(const DesignDesc& d, const char16_t* suffix) {
  return std::u16string(d.ops) + suffix;
}

std::u16string childPath(const Ytxt_Text* parent, const Ytxt_Text* name) {
  std::u16string p(sc::ytxt::view(parent));
  if (p.empty() || p.back() != u':') p += u':';
  return p + std::u16string(sc::ytxt::view(name));
}

const Ymif_Design* define(Yhfs_File* file, Design which, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const NodeType& t = nodeType(which);
  const DesignDesc& d = *t.desc;
  return sc::yerr::guard(d.ops, e, static_cast<const Ymif_Design*>(nullptr),
                         [&]() -> const Ymif_Design* {
                           const std::u16string origin = opName(d, u"DefineDesign");
                           Ymif_Dictionary* dict = yhfs_FileDesignDictionary(file);
                           const Ymif_Design* m = nullptr;
                           {
                             sc::yerr::Owned dropped;  // a design not yet defined is no error
                             m = ymif_FindDesignByName(dict, d.name, &dropped);
                           }
                           if (m && sameLayout(d, m)) return m;
                           // Not defined yet, or defined by another hand with other fields: the
                           // definition then fails, since the operations would read and write
                           // past their records with that design.
                           Yerr_ErrorReport* cause = nullptr;
                           m = t.create(dict, &cause);
                           if (!m || !sameLayout(d, m)) {
                             e.fail(origin.c_str(), __LINE__, cause,
                                    u"Error returned from ymif_DesignCreate for %s.", d.name);
                             return nullptr;
                           }
                           return m;
                         });
}

void* readRecord(Yhfs_File* file, Design which, const Ytxt_Text* parent, const Ytxt_Text* name,
                 const char16_t* origin, sc::yerr::Slot& e) {
  const DesignDesc& d = *nodeType(which).desc;
  Yerr_ErrorReport* cause = nullptr;
  const Ymif_Design* m = define(file, which, &cause);
  if (!m) {
    const std::u16string definer = opName(d, u"DefineDesign");
    e.fail(origin, __LINE__, cause, u"Error reported from %s", definer.c_str());
    return nullptr;
  }
  // A named node of another type is another node's record: its fields would
  // read as zeros where they do not match by name.
  if (!d.singleton) {
    const std::u16string path = childPath(parent, name);
    sc::yerr::Owned dropped;
    const Yhfs_Entry* entry = yhfs_EntrySeek(file, YHFS_SEEK_PATH, path.c_str(), &dropped);
    const Ytxt_Text* type = entry ? yhfs_EntryTypeName(entry) : nullptr;
    if (type && sc::ytxt::view(type) != d.typeName)
      return unreadable(e, origin, path, u"it holds a %s, not a %s", type, d.typeName);
  }
  void* record = ymsc_HeapCalloc(1, static_cast<size_t>(d.recordSize));
  if (!record) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  const int32_t rc = d.singleton
                         ? yhfs_ObjectRead(file, parent ? parent : u":", d.typeName, YHFS_BY_TYPE,
                                           record, m, &cause)
                         : yhfs_ObjectRead(file, parent, name, YHFS_BY_NAME, record, m, &cause);
  if (rc != 0) {
    // A failed read leaves the record as it was: zeroed.
    ymsc_HeapFree(record);
    e.fail(origin, __LINE__, cause, u"Error reported by function yhfs_ObjectRead");
    return nullptr;
  }
  return record;
}

void fillRecord(Design which, const void* source, void* record) {
  for (const FieldDesc& f : nodeType(which).desc->fields) {
    switch (f.bind) {
      case Bind::None:
        break;
      case Bind::Const:
        at<int32_t>(record, f.node) = f.value;
        break;
      case Bind::Negated:
        at<int32_t>(record, f.node) = at<int32_t>(source, f.source) == 0 ? 1 : 0;
        break;
      case Bind::Member:
        switch (f.code) {
          case YMIF_ENUM:
          case YMIF_LONG:
            at<int32_t>(record, f.node) = at<int32_t>(source, f.source);
            break;
          case YMIF_DOUBLE:
            at<double>(record, f.node) = at<double>(source, f.source);
            break;
          case YMIF_DOUBLE_FIXED:
            std::memcpy(static_cast<char*>(record) + f.node,
                        static_cast<const char*>(source) + f.source,
                        sizeof(double) * static_cast<size_t>(f.count));
            break;
          case YMIF_STRING: {
            // The count holds the terminator; 0 is a missing string.
            Ytxt_Text* text = at<Ytxt_Text*>(source, f.source);
            at<Ymif_String>(record, f.node) = {text ? ytxt_Text_strlen(text) + 1 : 0, text};
            break;
          }
          case YMIF_BLOCK_PARTS: {
            const auto& block = at<Yfga_CoordBlock>(source, f.source);
            at<Ymif_BlockParts>(record, f.node) = {block.matrices ? block.count : 0,
                                                   block.matrices};
            break;
          }
          case YMIF_TABLE:
            at<Ygda_BaseData*>(record, f.node) = at<Ygda_BaseData*>(source, f.source);
            break;
          default:
            break;
        }
        break;
    }
  }
}

int32_t writeRecord(Yhfs_File* file, Design which, const Ytxt_Text* parent, const Ytxt_Text* name,
                    const void* record, const char16_t* origin, sc::yerr::Slot& e) {
  const DesignDesc& d = *nodeType(which).desc;
  Yerr_ErrorReport* cause = nullptr;
  const Ymif_Design* m = define(file, which, &cause);
  if (!m) {
    const std::u16string definer = opName(d, u"DefineDesign");
    e.fail(origin, __LINE__, cause, u"Error reported from %s", definer.c_str());
    return -1;
  }
  // An existing node is overwritten in place, keeping its children and
  // attached objects.  A singleton is the node a read by type finds, under
  // whatever name it was stored, so that the file never holds two.
  std::u16string path;
  bool exists;
  if (d.singleton) {
    exists = childOfType(file, parent, d.typeName, path) != nullptr;
  } else {
    // A node of another type under the name is replaced, so that the node
    // written is read back as what it is.
    path = childPath(parent, name);
    sc::yerr::Owned dropped;
    const Yhfs_Entry* entry = yhfs_EntrySeek(file, YHFS_SEEK_PATH, path.c_str(), &dropped);
    const Ytxt_Text* type = entry ? yhfs_EntryTypeName(entry) : nullptr;
    exists = entry && (!type || sc::ytxt::view(type) == d.typeName);
  }
  const int32_t rc = exists
                         ? yhfs_ObjectWrite(file, path.c_str(), nullptr, nullptr,
                                            YHFS_WRITE_OVERWRITE, record, m, &cause)
                         : yhfs_ObjectWrite(file, d.singleton ? (parent ? parent : u":") : parent,
                                            name, d.typeName, YHFS_WRITE_CREATE, record, m, &cause);
  if (rc != 0) {
    e.fail(origin, __LINE__, cause, u"Error reported by function yhfs_ObjectWrite");
    return -1;
  }
  return 0;
}

int32_t writeFrom(Yhfs_File* file, Design which, const Ytxt_Text* parent, const Ytxt_Text* name,
                  const void* source, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const DesignDesc& d = *nodeType(which).desc;
  if (!source) return 0;
  if (d.gate >= 0 && !at<Ytxt_Text*>(source, d.fields[static_cast<size_t>(d.gate)].source))
    return 0;
  return sc::yerr::guard(d.ops, e, -1, [&] {
    std::vector<uint64_t> record((static_cast<size_t>(d.recordSize) + 7) / 8, 0);
    fillRecord(which, source, record.data());
    return writeRecord(file, which, parent, name, record.data(), opName(d, u"Write").c_str(), e);
  });
}

void* readNode(Yhfs_File* file, Design which, const Ytxt_Text* parent, const Ytxt_Text* name,
               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const DesignDesc& d = *nodeType(which).desc;
  return sc::yerr::guard(d.ops, e, static_cast<void*>(nullptr), [&] {
    return readRecord(file, which, parent, name, opName(d, u"Read").c_str(), e);
  });
}

void freeRecord(Design which, void* record) {
  if (!record) return;
  for (const FieldDesc& f : nodeType(which).desc->fields) {
    switch (f.code) {
      case YMIF_STRING:
        ymsc_HeapFree(at<Ymif_String>(record, f.node).text);
        break;
      case YMIF_DOUBLE_ARRAY:
        ymsc_HeapFree(at<Ymif_DoubleArray>(record, f.node).values);
        break;
      case YMIF_ENUM_ARRAY:
        ymsc_HeapFree(at<Ymif_EnumArray>(record, f.node).values);
        break;
      case YMIF_BLOCK_PARTS: {
        Ymif_BlockParts& b = at<Ymif_BlockParts>(record, f.node);
        for (int32_t k = 0; b.parts && k < b.count; ++k) ygda_BaseDataDelete(b.parts[k]);
        ymsc_HeapFree(b.parts);
        break;
      }
      case YMIF_TABLE:
        ygda_BaseDataDelete(at<Ygda_BaseData*>(record, f.node));
        break;
      default:
        break;
    }
  }
  ymsc_HeapFree(record);
}

std::nullptr_t unreadable(sc::yerr::Slot& e, const char16_t* origin, const std::u16string& path,
                          const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::u16string what = sc::ytxt::vformat(format, ap);
  va_end(ap);
  e.fail(origin, __LINE__, nullptr, u"Node %s cannot be read: %s", path.c_str(), what.c_str());
  return nullptr;
}

}  // namespace sc::mso
