// Internals of the hierarchical file: the tree in memory, the byte form of
// objects and files, and the helpers that the stores of map information,
// projection parameters, transforms and AOIs build on.
#ifndef HFS_INTERNAL_HPP
#define HFS_INTERNAL_HPP

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hfs_bytes.hpp"
#include "yerr.hpp"
#include "yhfs.h"
#include "ymif.h"

namespace sc::hfs {

// Limits that keep a hostile file from driving the reader too far.
constexpr int kMaxDepth = 128;  // nodes below the root
constexpr int32_t kMaxFixedCount = 1 << 20;

// The stored layout of an object: what a design was when the object was
// written.
struct LayoutField {
  std::u16string name;
  int32_t code = 0;
  int32_t count = 0;  // elements of a 270 array
  std::vector<std::u16string> words;
  bool operator==(const LayoutField&) const = default;
};

struct Layout {
  std::vector<LayoutField> fields;
  std::unordered_map<std::u16string, int> byName;
  void buildIndex();
  int find(std::u16string_view name) const;
  bool sameFields(const Layout& o) const { return fields == o.fields; }
};
using LayoutPtr = std::shared_ptr<const Layout>;

// An object as stored: its type name, its layout and its encoded values.
struct Object {
  std::u16string typeName;
  LayoutPtr layout;
  std::vector<uint8_t> value;
};

// Kinds of attached objects.
enum : uint8_t { kAttachMapInfo = 1, kAttachProParameters = 2, kAttachTransform = 3 };

struct Node {
  std::u16string name;
  Node* parent = nullptr;
  std::optional<Object> object;
  std::vector<std::pair<uint8_t, Object>> attachments;  // unique kinds, in kind order
  std::vector<std::unique_ptr<Node>> children;          // in creation order

  Node* child(std::u16string_view name) const;
  // A new empty child; an existing child of that name is removed first.
  Node* addChild(std::u16string name);
  bool removeChild(std::u16string_view name);
  int depth() const;
  const Object* attachment(uint8_t kind) const;
  void setAttachment(uint8_t kind, Object o);
  bool clearAttachment(uint8_t kind);

 private:
  std::unordered_map<std::u16string, Node*> index_;
};

struct Tree {
  std::unique_ptr<Node> root = std::make_unique<Node>();
  // Sections this version does not know, kept so that rewriting keeps them.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> otherSections;
};

// A valid node name: not empty, no ":".
bool validName(std::u16string_view name);

// The byte form of files.
struct ParseOptions {
  bool verifyChecksum = true;
};
// Parses a whole file; false with the reason in why.
bool parseFile(const uint8_t* data, size_t size, Tree& tree, std::u16string& why,
               ParseOptions options = {});
std::vector<uint8_t> serializeFile(const Tree& tree);
uint32_t crc32(const uint8_t* data, size_t size);

// Checks that value is a well-formed encoding of layout's fields.
bool checkValue(const Layout& layout, const uint8_t* data, size_t size);

// Encodes a record of a design; false with the reason.
bool encodeRecord(const Ymif_Design* design, const void* record, const Ytxt_Text* typeName,
                  Object& out, std::u16string& why);
// Decodes an object into a record of a design (all or nothing); false with
// the reason.
bool decodeRecord(const Object& object, const Ymif_Design* design, void* record,
                  std::u16string& why);

// The layout a design writes (cached with the design).
LayoutPtr layoutOf(const Ymif_Design* design);

// Builds an object field by field, for the platform's own stored records.
class ObjectBuilder {
 public:
  explicit ObjectBuilder(std::u16string typeName);
  ObjectBuilder& i32(std::u16string name, int32_t v);
  ObjectBuilder& enumeration(std::u16string name, int32_t v,
                             std::vector<std::u16string> words = {});
  ObjectBuilder& f64(std::u16string name, double v);
  ObjectBuilder& fixed(std::u16string name, const double* v, int32_t count);
  ObjectBuilder& string(std::u16string name, const Ytxt_Text* s);  // null = missing
  ObjectBuilder& doubles(std::u16string name, const double* v, int32_t count);
  ObjectBuilder& enums(std::u16string name, const int32_t* v, int32_t count,
                       std::vector<std::u16string> words = {});
  // Fails (ok() false) on a malformed table.
  ObjectBuilder& parts(std::u16string name, const Ygda_BaseData* const* parts, int32_t count);
  ObjectBuilder& table(std::u16string name, const Ygda_BaseData* t);  // null = absent
  bool ok() const { return ok_; }
  const std::u16string& why() const { return why_; }
  Object finish();

 private:
  void field(std::u16string name, int32_t code, int32_t count = 0,
             std::vector<std::u16string> words = {});
  std::u16string typeName_;
  std::shared_ptr<Layout> layout_ = std::make_shared<Layout>();
  ByteWriter value_;
  bool ok_ = true;
  std::u16string why_;
};

// Reads the fields of a stored object by name.  Every getter gives nullopt
// (or false) when the field is missing or of another type.
class ObjectView {
 public:
  explicit ObjectView(const Object& o);
  bool valid() const { return valid_; }
  bool has(std::u16string_view name) const;
  // The stored type code of a field, or 0 when it is missing.
  int32_t code(std::u16string_view name) const;
  std::optional<int32_t> i32(std::u16string_view name) const;  // 3 or 12
  std::optional<double> f64(std::u16string_view name) const;
  bool fixed(std::u16string_view name, double* out, int32_t count) const;
  // A string: nullopt when missing or absent in the object; "" is a value.
  std::optional<std::u16string> string(std::u16string_view name) const;
  std::optional<std::vector<double>> doubles(std::u16string_view name) const;
  std::optional<std::vector<int32_t>> enums(std::u16string_view name) const;
  // New heap tables (ygda_); false on failure.  A missing field gives an
  // empty list.
  bool parts(std::u16string_view name, std::vector<Ygda_BaseData*>& out,
             Yerr_ErrorReport** err) const;
  const Object& object() const { return o_; }

 private:
  const uint8_t* at(std::u16string_view name, int32_t code, size_t* size) const;
  const Object& o_;
  std::vector<size_t> offsets_;  // per stored field, plus the end
  bool valid_ = false;
};

}  // namespace sc::hfs

// The open file.
struct Yhfs_File {
  sc::hfs::Tree tree;
  std::string target;  // the file written at close (symbolic links resolved)
  bool writable = false;
  bool dirty = false;
  bool hasMode = false;  // keep the permissions of the file replaced
  uint32_t mode = 0;
  Ymif_Dictionary* dictionary = nullptr;
};

namespace sc::hfs {
// Path helpers for the stores: the node at a path, or null.
Node* resolve(Yhfs_File* file, const Ytxt_Text* path);
Node* resolve(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name);
// The text of a path for messages.
std::u16string showPath(const Ytxt_Text* parent, const Ytxt_Text* name = nullptr);
// Fails on a file opened for reading only, and on the change the test hook
// (yhfs_TestFailChangeAfter) picks.
bool checkWritable(Yhfs_File* file);
// Counts one change against the test hook: true for the change that fails.
bool injectedFailure();
// The node at path, or null with the report "No node <path>" under origin.
Node* requireNode(Yhfs_File* file, const Ytxt_Text* path, const char16_t* origin,
                  sc::yerr::Slot& e);
// checkWritable, with the report "The file is open for reading only" (or
// "Change refused by the test hook") under origin when it fails.
bool requireWritable(Yhfs_File* file, const char16_t* origin, sc::yerr::Slot& e);
inline void touch(Yhfs_File* file) { file->dirty = true; }
// A new empty dictionary for an open file, and its release.
Ymif_Dictionary* dictionaryCreate();
void dictionaryDestroy(Ymif_Dictionary* d);
}  // namespace sc::hfs

namespace sc::hfs {
// Entries are the nodes themselves.
inline Yhfs_Entry* toEntry(Node* n) { return reinterpret_cast<Yhfs_Entry*>(n); }
inline const Node* fromEntry(const Yhfs_Entry* e) { return reinterpret_cast<const Node*>(e); }
}  // namespace sc::hfs

#endif
