// Transforms in hierarchical files: a transform attached to a node or
// stored as a named child, in the encoded form of the transform registry
// flattened into the fields of one object.
//
// Node k of the encoded tree, numbered in preorder from 0, gives the fields
//   "<k>.#kind"   string   the kind tag
//   "<k>.#parts"  i32      the number of its parts (they follow in preorder)
//   "<k>.<name>"  f64, string or f64 array: its named values
#include <charconv>

#include "hfs_stores.hpp"
#include "yerr.hpp"
#include "ytxt.hpp"
#include "yxfr.hpp"

namespace sc::hfs {

namespace {

// The bound on the recursion of both the writer and the reader, so that a
// damaged or hostile file cannot exhaust the stack.
constexpr int kMaxTransformDepth = 64;

bool flatten(ObjectBuilder& b, const std::u16string& prefix, const sc::yxfr::Encoder& e, int& next,
             int depth, std::u16string& why) {
  if (depth > kMaxTransformDepth) {
    why = u"the transform nests too deeply";
    return false;
  }
  std::u16string p = prefix + sc::ytxt::fromUtf8(std::to_string(next++)) + u".";
  std::u16string kind = sc::ytxt::fromUtf8(e.kind());
  b.string(p + u"#kind", kind.c_str());
  b.i32(p + u"#parts", static_cast<int32_t>(e.parts().size()));
  for (const auto& f : e.fields()) {
    std::u16string name = p + sc::ytxt::fromUtf8(f.name);
    if (const double* d = std::get_if<double>(&f.value)) {
      b.f64(name, *d);
    } else if (const std::u16string* s = std::get_if<std::u16string>(&f.value)) {
      b.string(name, s->c_str());
    } else {
      const auto& a = std::get<std::vector<double>>(f.value);
      b.doubles(name, a.data(), static_cast<int32_t>(a.size()));
    }
  }
  for (const auto& part : e.parts())
    if (!flatten(b, prefix, part, next, depth + 1, why)) return false;
  return true;
}

// The fields of one encoded node, gathered from the layout.
struct Flat {
  std::optional<std::u16string> kind;
  int32_t parts = -1;
  std::vector<std::pair<std::u16string, int>> values;  // name, stored field index
};

// Rebuilds node `next` and, recursively, its parts from the gathered fields,
// consuming the nodes in the preorder they were written in.  Every node
// must carry its kind and part count; a stored value of an unexpected type is
// damage, not something to skip.
bool rebuild(const ObjectView& v, const std::vector<Flat>& nodes, size_t& next,
             sc::yxfr::Encoder& out, int depth, std::u16string& why) {
  if (next >= nodes.size() || depth > kMaxTransformDepth) {
    why = u"the stored transform is damaged";
    return false;
  }
  const Flat& f = nodes[next++];
  if (!f.kind || f.parts < 0) {
    why = u"the stored transform is damaged";
    return false;
  }
  out.setKind(sc::ytxt::toUtf8(*f.kind));
  const Layout& layout = *v.object().layout;
  for (const auto& [name, index] : f.values) {
    const LayoutField& lf = layout.fields[static_cast<size_t>(index)];
    std::string n = sc::ytxt::toUtf8(name);
    if (lf.code == YMIF_DOUBLE) {
      out.putNumber(n, v.f64(lf.name).value_or(0.0));
    } else if (lf.code == YMIF_STRING) {
      out.putText(n, v.string(lf.name).value_or(u""));
    } else if (lf.code == YMIF_DOUBLE_ARRAY) {
      out.putArray(n, v.doubles(lf.name).value_or(std::vector<double>{}));
    } else {
      why = u"the stored transform has a field of an unknown type";
      return false;
    }
  }
  for (int32_t i = 0; i < f.parts; ++i)
    if (!rebuild(v, nodes, next, out.addPart(), depth + 1, why)) return false;
  return true;
}

}  // namespace

bool putTransform(ObjectBuilder& b, const std::u16string& prefix, const Yxfr_XForm* t,
                  std::u16string& why) {
  sc::yxfr::Encoder e;
  sc::yxfr::encode(t, e);
  int next = 0;
  return flatten(b, prefix, e, next, 0, why);
}

bool hasTransform(const ObjectView& v, const std::u16string& prefix) {
  return v.code(prefix + u"0.#kind") == YMIF_STRING;
}

Yxfr_XForm* getTransform(const ObjectView& v, const std::u16string& prefix,
                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  std::u16string why = u"the stored transform is damaged";
  if (!v.valid()) {
    e.fail(u"yxfr_XFormRead", __LINE__, nullptr, u"%s", why.c_str());
    return nullptr;
  }
  // Gather the fields "<prefix><k>.<name>" by k.  k counts the fields, so
  // the table never grows beyond the layout.
  const Layout& layout = *v.object().layout;
  std::vector<Flat> nodes;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    std::u16string_view name = layout.fields[i].name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    name.remove_prefix(prefix.size());
    // At most 9 digits: more cannot be a node number of a layout that fits in
    // memory, and the parse below then cannot overflow.
    size_t dot = name.find(u'.');
    if (dot == std::u16string_view::npos || dot == 0 || dot > 9) continue;
    std::string digits = sc::ytxt::toUtf8(name.substr(0, dot));
    size_t k = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) continue;
    if (k >= layout.fields.size()) {
      e.fail(u"yxfr_XFormRead", __LINE__, nullptr, u"%s", why.c_str());
      return nullptr;
    }
    if (nodes.size() <= k) nodes.resize(k + 1);
    std::u16string_view rest = name.substr(dot + 1);
    Flat& f = nodes[k];
    if (rest == u"#kind") {
      f.kind = v.string(layout.fields[i].name);
    } else if (rest == u"#parts") {
      f.parts = v.i32(layout.fields[i].name).value_or(-1);
    } else {
      f.values.emplace_back(std::u16string(rest), static_cast<int>(i));
    }
  }
  sc::yxfr::Encoder enc;
  size_t next = 0;
  // Every gathered node must be used: a node no parent counts is damage.
  if (!rebuild(v, nodes, next, enc, 0, why) || next != nodes.size()) {
    e.fail(u"yxfr_XFormRead", __LINE__, nullptr, u"%s", why.c_str());
    return nullptr;
  }
  Yerr_ErrorReport* cause = nullptr;
  Yxfr_XForm* t = sc::yxfr::decode(enc, &cause);
  if (!t) e.fail(u"yxfr_XFormRead", __LINE__, cause, u"The stored transform cannot be rebuilt");
  return t;
}

}  // namespace sc::hfs

namespace {

using sc::hfs::Node;

bool store(Node* n, const Yxfr_XForm* t, std::u16string& why) {
  if (!t) {
    n->clearAttachment(sc::hfs::kAttachTransform);
    return true;
  }
  sc::hfs::ObjectBuilder b(u"Yxfr_XForm");
  if (!sc::hfs::putTransform(b, u"", t, why)) return false;
  n->setAttachment(sc::hfs::kAttachTransform, b.finish());
  return true;
}

// Null without a report when the node holds no transform; with one when the
// stored transform is damaged.
Yxfr_XForm* load(const Node* n, Yerr_ErrorReport** err) {
  const sc::hfs::Object* o = n->attachment(sc::hfs::kAttachTransform);
  if (!o) return nullptr;
  return sc::hfs::getTransform(sc::hfs::ObjectView(*o), u"", err);
}

}  // namespace

extern "C" {

int32_t yxfr_XFormWrite(Yhfs_File* file, const Ytxt_Text* path, const Yxfr_XForm* t,
                        Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yxfr_XFormWrite";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!file || !sc::hfs::checkWritable(file)) {
      e.fail(origin, __LINE__, nullptr, u"No file, or the file is open for reading only");
      return -1;
    }
    Node* n = sc::hfs::requireNode(file, path, origin, e);
    if (!n) return -1;
    std::u16string why;
    if (!store(n, t, why)) {
      e.fail(origin, __LINE__, nullptr, u"Cannot store the transform at %s: %s",
             sc::hfs::showPath(path).c_str(), why.c_str());
      return -1;
    }
    sc::hfs::touch(file);
    return 0;
  });
}

Yxfr_XForm* yxfr_XFormRead(Yhfs_File* file, const Ytxt_Text* path, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yxfr_XFormRead", e, nullptr, [&]() -> Yxfr_XForm* {
    if (!file) {
      e.fail(u"yxfr_XFormRead", __LINE__, nullptr, u"No file");
      return nullptr;
    }
    Node* n = sc::hfs::requireNode(file, path, u"yxfr_XFormRead", e);
    return n ? load(n, e) : nullptr;
  });
}

int32_t yxfr_XFormWriteWithName(Yhfs_File* file, const Ytxt_Text* parent, const Yxfr_XForm* t,
                                const Ytxt_Text* name, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yxfr_XFormWriteWithName";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!file || !sc::hfs::checkWritable(file) || !t) {
      e.fail(origin, __LINE__, nullptr,
             u"No file or transform, or the file is open for reading only");
      return -1;
    }
    Node* p = sc::hfs::resolve(file, parent);
    if (!p || !name || !sc::hfs::validName(sc::ytxt::view(name))) {
      e.fail(origin, __LINE__, nullptr, u"No node %s, or a bad name",
             sc::hfs::showPath(parent).c_str());
      return -1;
    }
    // An existing child of that name takes the transform in place of what it
    // held; otherwise the child is made.
    Node* n = p->child(sc::ytxt::view(name));
    if (!n) {
      if (p->depth() + 1 > sc::hfs::kMaxDepth) {
        e.fail(origin, __LINE__, nullptr, u"The tree would be nested too deeply");
        return -1;
      }
      n = p->addChild(std::u16string(name));
    }
    std::u16string why;
    if (!store(n, t, why)) {
      e.fail(origin, __LINE__, nullptr, u"Cannot store the transform %s: %s",
             sc::hfs::showPath(parent, name).c_str(), why.c_str());
      return -1;
    }
    sc::hfs::touch(file);
    return 0;
  });
}

Yxfr_XForm* yxfr_XFormReadIfPresent(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yxfr_XFormReadIfPresent", e, nullptr, [&]() -> Yxfr_XForm* {
    if (!file || !name) return nullptr;
    Node* n = sc::hfs::resolve(file, parent, name);
    if (!n) return nullptr;
    return load(n, e);
  });
}

}  // extern "C"
