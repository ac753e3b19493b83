// The byte form of a whole hierarchical file: header, the layout dictionary
// section and the node tree section (see docs/hierarchical-file-format.md).
//
// Reading trusts nothing: the header (magic, major version, body length,
// CRC-32 of the body), then the sections in order, every count and length
// checked against the bytes left before it is used, every object's value
// checked against its layout (checkValue) and the tree's depth bounded, so
// that a damaged or hostile file is a report and never a crash.  The tree is
// built aside and handed over only when the whole file has parsed.
// Sections of other tags are kept as they are and written back on save.
//
// Writing numbers each distinct layout once, in the order objects first use
// it (objects of one design share one layout; equal layouts of different
// designs share one entry too), then writes the tree depth first.
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "hfs_bytes.hpp"
#include "hfs_internal.hpp"

namespace sc::hfs {

namespace {

// The signature follows PNG's design: a high byte first (a file sent through
// a 7-bit channel is caught), CR LF and LF (a newline translation is caught),
// and ^Z (a text reader stops before the binary part).
constexpr uint8_t kMagic[8] = {0x89, 'S', 'C', 'H', '\r', '\n', 0x1A, '\n'};
constexpr uint16_t kMajor = 1;
constexpr uint16_t kMinor = 0;
constexpr size_t kHeaderSize = 32;
// Section tags read as their four letters in the file (little-endian order).
constexpr uint32_t tag(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kLayouts = tag('L', 'A', 'Y', 'T');
constexpr uint32_t kTree = tag('T', 'R', 'E', 'E');

// The field type codes a layout may hold; a stored layout with any other code
// is damage, since its values could not be sized.
bool knownCode(uint16_t c) {
  switch (c) {
    case YMIF_ENUM:
    case YMIF_LONG:
    case YMIF_DOUBLE:
    case YMIF_DOUBLE_FIXED:
    case YMIF_ENUM_ARRAY:
    case YMIF_STRING:
    case YMIF_DOUBLE_ARRAY:
    case YMIF_BLOCK_PARTS:
    case YMIF_TABLE:
      return true;
    default:
      return false;
  }
}

// ---- reading ----

struct Parser {
  std::vector<LayoutPtr> layouts;
  std::u16string why;

  bool bad(const char16_t* reason) {
    if (why.empty()) why = reason;
    return false;
  }

  bool parseLayouts(ByteReader& r) {
    uint32_t count;
    if (!r.u32(count)) return bad(u"the layout section is truncated");
    for (uint32_t i = 0; i < count; ++i) {
      auto l = std::make_shared<Layout>();
      uint32_t fields;
      if (!r.u32(fields)) return bad(u"the layout section is truncated");
      std::unordered_set<std::u16string> seen;
      for (uint32_t k = 0; k < fields; ++k) {
        LayoutField f;
        uint16_t code;
        if (!r.text(f.name) || !r.u16(code)) return bad(u"the layout section is truncated");
        if (f.name.empty() || !seen.insert(f.name).second)
          return bad(u"a layout has an empty or repeated field name");
        if (!knownCode(code)) return bad(u"a layout has an unknown type code");
        f.code = code;
        if (code == YMIF_DOUBLE_FIXED) {
          uint32_t n;
          if (!r.u32(n)) return bad(u"the layout section is truncated");
          if (n < 1 || n > static_cast<uint32_t>(kMaxFixedCount))
            return bad(u"a layout has a bad fixed array count");
          f.count = static_cast<int32_t>(n);
        }
        if (code == YMIF_ENUM || code == YMIF_ENUM_ARRAY) {
          uint32_t words;
          if (!r.u32(words)) return bad(u"the layout section is truncated");
          for (uint32_t w = 0; w < words; ++w) {
            std::u16string word;
            if (!r.text(word)) return bad(u"the layout section is truncated");
            f.words.push_back(std::move(word));
          }
        }
        l->fields.push_back(std::move(f));
      }
      l->buildIndex();
      layouts.push_back(std::move(l));
    }
    if (r.left() != 0) return bad(u"the layout section has trailing bytes");
    return true;
  }

  bool parseObject(ByteReader& r, Object& o) {
    uint32_t layout, length;
    if (!r.text(o.typeName) || !r.u32(layout) || !r.u32(length))
      return bad(u"the node tree is truncated");
    if (layout >= layouts.size()) return bad(u"an object refers to a layout that does not exist");
    if (length > r.left()) return bad(u"the node tree is truncated");
    o.layout = layouts[layout];
    if (!checkValue(*o.layout, r.here(), length))
      return bad(u"an object's value does not match its layout");
    o.value.assign(r.here(), r.here() + length);
    r.skip(length);
    return true;
  }

  // Attached objects come in increasing kind order, each kind once, as
  // setAttachment keeps them; the recursion is bounded by kMaxDepth.
  bool parseNode(ByteReader& r, Node& n, int depth) {
    uint8_t flags;
    if (!r.u8(flags)) return bad(u"the node tree is truncated");
    if (flags > 1) return bad(u"a node has unknown flags");
    if (flags & 1) {
      Object o;
      if (!parseObject(r, o)) return false;
      n.object = std::move(o);
    }
    uint32_t attachments;
    if (!r.u32(attachments)) return bad(u"the node tree is truncated");
    int last = 0;
    for (uint32_t i = 0; i < attachments; ++i) {
      uint8_t kind;
      Object o;
      if (!r.u8(kind)) return bad(u"the node tree is truncated");
      if (kind <= last) return bad(u"a node's attached objects are repeated or out of order");
      last = kind;
      if (!parseObject(r, o)) return false;
      n.attachments.emplace_back(kind, std::move(o));
    }
    uint32_t children;
    if (!r.u32(children)) return bad(u"the node tree is truncated");
    if (children > 0 && depth >= kMaxDepth) return bad(u"the node tree is nested too deeply");
    for (uint32_t i = 0; i < children; ++i) {
      std::u16string name;
      if (!r.text(name)) return bad(u"the node tree is truncated");
      if (!validName(name)) return bad(u"a node has an empty name or one with \":\"");
      if (n.child(name)) return bad(u"two sibling nodes have the same name");
      Node* c = n.addChild(std::move(name));
      if (!parseNode(r, *c, depth + 1)) return false;
    }
    return true;
  }
};

// ---- writing ----

struct LayoutTable {
  std::unordered_map<const Layout*, uint32_t> byPointer;
  std::unordered_map<std::string, uint32_t> byBytes;
  ByteWriter out;
  uint32_t count = 0;

  static std::vector<uint8_t> bytesOf(const Layout& l) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(l.fields.size()));
    for (const LayoutField& f : l.fields) {
      w.text(f.name);
      w.u16(static_cast<uint16_t>(f.code));
      if (f.code == YMIF_DOUBLE_FIXED) w.u32(static_cast<uint32_t>(f.count));
      if (f.code == YMIF_ENUM || f.code == YMIF_ENUM_ARRAY) {
        w.u32(static_cast<uint32_t>(f.words.size()));
        for (const auto& word : f.words) w.text(word);
      }
    }
    return std::move(w.bytes());
  }

  uint32_t indexOf(const Layout* l) {
    auto it = byPointer.find(l);
    if (it != byPointer.end()) return it->second;
    std::vector<uint8_t> bytes = bytesOf(*l);
    std::string b(bytes.begin(), bytes.end());
    auto jt = byBytes.find(b);
    uint32_t index;
    if (jt != byBytes.end()) {
      index = jt->second;
    } else {
      index = count++;
      out.raw(bytes.data(), bytes.size());
      byBytes.emplace(std::move(b), index);
    }
    byPointer.emplace(l, index);
    return index;
  }
};

void writeObject(ByteWriter& w, const Object& o, LayoutTable& layouts) {
  w.text(o.typeName);
  w.u32(layouts.indexOf(o.layout.get()));
  w.u32(static_cast<uint32_t>(o.value.size()));
  w.raw(o.value.data(), o.value.size());
}

void writeNode(ByteWriter& w, const Node& n, LayoutTable& layouts) {
  w.u8(n.object ? 1 : 0);
  if (n.object) writeObject(w, *n.object, layouts);
  w.u32(static_cast<uint32_t>(n.attachments.size()));
  for (const auto& [kind, o] : n.attachments) {
    w.u8(kind);
    writeObject(w, o, layouts);
  }
  w.u32(static_cast<uint32_t>(n.children.size()));
  for (const auto& c : n.children) {
    w.text(c->name);
    writeNode(w, *c, layouts);
  }
}

void writeSection(ByteWriter& body, uint32_t t, const std::vector<uint8_t>& payload) {
  body.u32(t);
  body.u64(payload.size());
  body.raw(payload.data(), payload.size());
}

}  // namespace

// CRC-32 (the reflected polynomial 0xEDB88320 of zlib and PNG), by a table
// of the 256 byte values made on first use.
uint32_t crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool parseFile(const uint8_t* data, size_t size, Tree& tree, std::u16string& why,
               ParseOptions options) {
  Parser p;
  if (size < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
    why = u"not a hierarchical file";
    return false;
  }
  ByteReader h(data + 8, kHeaderSize - 8);
  uint16_t major, minor;
  uint32_t flags, crc, reserved;
  uint64_t length;
  h.u16(major), h.u16(minor), h.u32(flags), h.u64(length), h.u32(crc), h.u32(reserved);
  (void)minor;
  (void)flags;
  (void)reserved;
  if (major != kMajor) {
    why = u"the file has a format version this program cannot read";
    return false;
  }
  if (length != size - kHeaderSize) {
    why = u"the file is truncated or has trailing bytes";
    return false;
  }
  const uint8_t* body = data + kHeaderSize;
  if (options.verifyChecksum && crc32(body, static_cast<size_t>(length)) != crc) {
    why = u"the file is damaged (checksum mismatch)";
    return false;
  }
  Tree t;
  bool haveLayouts = false, haveTree = false;
  ByteReader r(body, static_cast<size_t>(length));
  while (r.left() > 0) {
    uint32_t section;
    uint64_t n;
    if (!r.u32(section) || !r.u64(n) || n > r.left()) {
      why = u"a section of the file is truncated";
      return false;
    }
    ByteReader s(r.here(), static_cast<size_t>(n));
    if (section == kLayouts) {
      if (haveLayouts || haveTree) {
        why = u"the layout section is repeated or misplaced";
        return false;
      }
      haveLayouts = true;
      if (!p.parseLayouts(s)) {
        why = p.why;
        return false;
      }
    } else if (section == kTree) {
      if (!haveLayouts || haveTree) {
        why = u"the node tree section is repeated or misplaced";
        return false;
      }
      haveTree = true;
      std::u16string rootName;
      if (!s.text(rootName) || !rootName.empty()) {
        why = u"the root node is malformed";
        return false;
      }
      if (!p.parseNode(s, *t.root, 0)) {
        why = p.why;
        return false;
      }
      if (s.left() != 0) {
        why = u"the node tree section has trailing bytes";
        return false;
      }
    } else {
      t.otherSections.emplace_back(section, std::vector<uint8_t>(r.here(), r.here() + n));
    }
    r.skip(static_cast<size_t>(n));
  }
  if (!haveTree) {
    why = u"the file has no node tree";
    return false;
  }
  tree = std::move(t);
  return true;
}

std::vector<uint8_t> serializeFile(const Tree& tree) {
  LayoutTable layouts;
  ByteWriter treeBytes;
  treeBytes.text(u"");
  writeNode(treeBytes, *tree.root, layouts);

  ByteWriter layoutBytes;
  layoutBytes.u32(layouts.count);
  layoutBytes.raw(layouts.out.bytes().data(), layouts.out.size());

  ByteWriter body;
  writeSection(body, kLayouts, layoutBytes.bytes());
  writeSection(body, kTree, treeBytes.bytes());
  for (const auto& [t, payload] : tree.otherSections) writeSection(body, t, payload);

  ByteWriter file;
  file.raw(kMagic, sizeof kMagic);
  file.u16(kMajor);
  file.u16(kMinor);
  file.u32(0);
  file.u64(body.size());
  file.u32(crc32(body.bytes().data(), body.size()));
  file.u32(0);
  file.raw(body.bytes().data(), body.size());
  return std::move(file.bytes());
}

}  // namespace sc::hfs
