// The objects a node holds, for programs that walk a hierarchical file
// without knowing what it stores (the inspector, seamcraft_hfsdump): their
// kinds, type names and sizes, the layout each was stored with as a design,
// and reading them through it.
#include "hfs_stores.hpp"
#include "yerr.hpp"
#include "ytxt.hpp"

namespace {

using sc::hfs::Node;
using sc::hfs::Object;

// The object at index: the node's own first, when it holds one, then its
// attached objects in kind order.  kind gets 0 for the node's own object.
const Object* objectAt(const Yhfs_Entry* entry, int32_t index, int32_t* kind = nullptr) {
  const Node* n = sc::hfs::fromEntry(entry);
  if (!n || index < 0) return nullptr;
  size_t i = static_cast<size_t>(index);
  if (n->object) {
    if (i == 0) {
      if (kind) *kind = 0;
      return &*n->object;
    }
    --i;
  }
  if (i >= n->attachments.size()) return nullptr;
  if (kind) *kind = n->attachments[i].first;
  return &n->attachments[i].second;
}

}  // namespace

extern "C" {

int32_t yhfs_EntryObjectCount(const Yhfs_Entry* entry) {
  const Node* n = sc::hfs::fromEntry(entry);
  return n ? static_cast<int32_t>((n->object ? 1 : 0) + n->attachments.size()) : 0;
}

int32_t yhfs_EntryObjectKind(const Yhfs_Entry* entry, int32_t index) {
  int32_t kind = -1;
  return objectAt(entry, index, &kind) ? kind : -1;
}

const Ytxt_Text* yhfs_EntryObjectTypeName(const Yhfs_Entry* entry, int32_t index) {
  const Object* o = objectAt(entry, index);
  return o ? o->typeName.c_str() : nullptr;
}

int64_t yhfs_EntryObjectSize(const Yhfs_Entry* entry, int32_t index) {
  const Object* o = objectAt(entry, index);
  return o ? static_cast<int64_t>(o->value.size()) : -1;
}

const Ymif_Design* yhfs_EntryObjectDesign(const Yhfs_Entry* entry, int32_t index,
                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const Object* o = objectAt(entry, index);
  if (!o) {
    e.fail(u"yhfs_EntryObjectDesign", __LINE__, nullptr, u"The node has no object %d", index);
    return nullptr;
  }
  std::u16string why;
  // An attached object written by a newer version may have no type name.
  const Ymif_Design* d =
      sc::hfs::designFromLayout(o->typeName.empty() ? u"(unnamed)" : o->typeName, *o->layout, why);
  if (!d)
    e.fail(u"yhfs_EntryObjectDesign", __LINE__, nullptr, u"The layout of %s: %s",
           o->typeName.c_str(), why.c_str());
  return d;
}

int32_t yhfs_EntryObjectRead(const Yhfs_Entry* entry, int32_t index, void* record,
                             const Ymif_Design* design, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const Object* o = objectAt(entry, index);
  if (!o || !record) {
    e.fail(u"yhfs_EntryObjectRead", __LINE__, nullptr, u"The node has no object %d", index);
    return -1;
  }
  std::u16string why;
  if (!sc::hfs::decodeRecord(*o, design, record, why)) {
    e.fail(u"yhfs_EntryObjectRead", __LINE__, nullptr, u"Cannot read %s: %s", o->typeName.c_str(),
           why.c_str());
    return -1;
  }
  return 0;
}

}  // extern "C"
