// Hierarchical files that are truncated, damaged or made to mislead the
// reader: each gives a report, never a crash or a huge allocation.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "hfs_bytes.hpp"
#include "hfs_internal.hpp"
#include "sc_test.hpp"
#include "yaoi.h"
#include "yhfs.h"
#include "yxfr.h"

using sc::hfs::ByteWriter;
using sctest::message;

namespace {

// Builds hierarchical files byte by byte and checks that the reader refuses the bad ones for the
// expected reason. Layout and node bytes become tagged sections, sections become a body, and a
// header whose length and checksum agree goes in front, so damage inside the body gets past the
// header checks and reaches the section parsing. The fixture writes the result to disk, opens it
// through the C interface and hands back the message. The truncation test calls the parser
// directly instead, and the last test changes a hand-built file and reads its bytes again.
constexpr uint32_t tag(const char (&t)[5]) {
  // The first letter goes in the lowest byte, so "LAYT" is 0x5459414C and a little-endian write
  // puts the letters in the file in reading order. The casts through uint8_t keep a negative char
  // from sign-extending over the other letters.
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

void section(ByteWriter& body, uint32_t t, const std::vector<uint8_t>& payload) {
  body.u32(t);
  // The length is 64 bits wide and counts the payload only, not the 12 bytes of tag and length
  // before it.
  body.u64(payload.size());
  body.raw(payload.data(), payload.size());
}

// A whole file around a body, with a correct length and checksum.
std::vector<uint8_t> wrap(const std::vector<uint8_t>& body, uint16_t major = 1) {
  // The header comes to 32 bytes: 8 + 2 + 2 + 4 + 8 + 4 + 4. EveryTruncationIsRefused cuts off the
  // same 32 to get at a body, so the two must change together.
  ByteWriter f;
  const uint8_t magic[8] = {0x89, 'S', 'C', 'H', '\r', '\n', 0x1A, '\n'};
  f.raw(magic, 8);
  f.u16(major);
  f.u16(0);
  f.u32(0);
  f.u64(body.size());
  // The checksum covers the body alone, so a test can alter the magic or the version without
  // making the checksum disagree.
  f.u32(sc::hfs::crc32(body.data(), body.size()));
  f.u32(0);
  f.raw(body.data(), body.size());
  return f.bytes();
}

// One layout (a single field of the code) and a root with one child "N"
// holding an object whose value bytes are given.
std::vector<uint8_t> oneObject(uint16_t code, const std::vector<uint8_t>& value) {
  ByteWriter l;
  l.u32(1);
  l.u32(1);
  l.text(u"f");
  l.u16(code);
  // Some type codes carry one more u32 in the layout. For 270 it is the element count, which must
  // not be 0.
  if (code == 270) l.u32(1);
  if (code == 3 || code == 515) l.u32(0);
  ByteWriter t;
  t.text(u"");
  t.u8(0), t.u32(0), t.u32(1);
  t.text(u"N");
  // Flag 1 says that an object follows: its type name, the index of its layout, the length of its
  // value and the value bytes.
  t.u8(1);
  t.text(u"T");
  t.u32(0);
  // The length is taken from the value itself, so the section stays well formed and a bad value
  // can only disagree with its layout.
  t.u32(static_cast<uint32_t>(value.size()));
  t.raw(value.data(), value.size());
  t.u32(0), t.u32(0);
  ByteWriter body;
  section(body, tag("LAYT"), l.bytes());
  section(body, tag("TREE"), t.bytes());
  return body.bytes();
}

std::vector<uint8_t> emptyLayouts() {
  ByteWriter l;
  l.u32(0);
  return l.bytes();
}

// A root whose child list is made by `children`, with one layout of one i32
// field "f".
std::vector<uint8_t> tree(const std::function<void(ByteWriter&)>& children) {
  ByteWriter t;
  t.text(u"");
  // Stops just before the root's child count. The callback must write that count first and then
  // the nodes; a lone u32(0) gives a bare root.
  t.u8(0), t.u32(0);
  children(t);
  ByteWriter l;
  l.u32(1), l.u32(1), l.text(u"f"), l.u16(12);
  ByteWriter body;
  section(body, tag("LAYT"), l.bytes());
  section(body, tag("TREE"), t.bytes());
  return body.bytes();
}

std::vector<uint8_t> bytes(std::initializer_list<std::function<void(ByteWriter&)>> parts) {
  ByteWriter w;
  for (const auto& p : parts) p(w);
  return w.bytes();
}

class HfsHostile : public ::testing::Test {
 protected:
  // Opens the bytes as a file; returns the report's message ("" when it opened).
  std::string openBytes(const std::vector<uint8_t>& file) {
    // Each call overwrites the same x.hfs. UnknownSectionsSurviveARewrite relies on the file still
    // being there afterwards and opens it again by name.
    std::string path = dir.file("x.hfs");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened below. Binary mode keeps the line-end bytes of the magic unchanged.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    Yerr_ErrorReport* err = nullptr;
    Yhfs_File* f = yhfs_FileOpen(sctest::wide(path).c_str(), u"rb", yint_GetInit(), &err);
    std::string m = f ? "" : message(err);
    if (f) yhfs_FileClose(f, nullptr);
    // The empty string means the file opened, so a refusal without any message needs a text of its
    // own.
    if (!f && m.empty()) m = "(no report)";
    yerr_DeleteErrorReport(err);
    return m;
  }
  sctest::TempDir dir;
};

TEST_F(HfsHostile, MisleadingCountsAndStructureAreReported) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    const char* reason;
  };
  // Layout cases can leave out the tree because a bad layout is reported first; with sound layouts
  // the same lack gives "no node tree".
  std::vector<Case> cases = {
      {"layout count with nothing behind it", bytes({[](ByteWriter& w) {
         ByteWriter l;
         l.u32(0xFFFFFFFF);
         section(w, tag("LAYT"), l.bytes());
       }}),
       "layout section is truncated"},
      {"field count of 2^31", bytes({[](ByteWriter& w) {
         ByteWriter l;
         l.u32(1), l.u32(0x7FFFFFFF);
         section(w, tag("LAYT"), l.bytes());
       }}),
       "layout section is truncated"},
      {"field name of 4 G units", bytes({[](ByteWriter& w) {
         ByteWriter l;
         // At two bytes a unit this name would take 0x1FFFFFFFE bytes, a size that wraps if it is
         // worked out in 32 bits.
         l.u32(1), l.u32(1), l.u32(0xFFFFFFFF);
         section(w, tag("LAYT"), l.bytes());
       }}),
       "layout section is truncated"},
      {"unknown type code", oneObject(99, {0, 0, 0, 0}), "unknown type code"},
      {"fixed array of 0", bytes({[](ByteWriter& w) {
         ByteWriter l;
         l.u32(1), l.u32(1), l.text(u"f"), l.u16(270), l.u32(0);
         section(w, tag("LAYT"), l.bytes());
       }}),
       "fixed array count"},
      {"repeated field name", bytes({[](ByteWriter& w) {
         ByteWriter l;
         // The two fields differ in type code, so only the name is repeated.
         l.u32(1), l.u32(2), l.text(u"f"), l.u16(12), l.text(u"f"), l.u16(14);
         section(w, tag("LAYT"), l.bytes());
       }}),
       "repeated field name"},
      {"string count of 2^31", oneObject(520, bytes({[](ByteWriter& w) { w.i32(0x7FFFFFFF); }})),
       "does not match its layout"},
      {"negative string count", oneObject(520, bytes({[](ByteWriter& w) { w.i32(-2); }})),
       "does not match its layout"},
      {"float array of 2^31 - 1", oneObject(526, bytes({[](ByteWriter& w) { w.i32(0x7FFFFFFF); }})),
       "does not match its layout"},
      {"negative enum array count", oneObject(515, bytes({[](ByteWriter& w) { w.i32(-1); }})),
       "does not match its layout"},
      {"table of 2^31 x 2^31 doubles", oneObject(1041, bytes({[](ByteWriter& w) {
                                                   // Rows times columns times 8 bytes is nearly 2^65,
                                                   // too large even for a 64-bit size.
                                                   w.u8(1), w.i32(0x7FFFFFFF), w.i32(0x7FFFFFFF),
                                                       w.i32(10), w.i32(1), w.u8(0);
                                                 }})),
       "does not match its layout"},
      {"table of an unknown pixel type", oneObject(529, bytes({[](ByteWriter& w) {
                                                     w.i32(1), w.i32(1), w.i32(1), w.i32(13),
                                                         w.i32(1), w.u8(0), w.u8(0);
                                                   }})),
       "does not match its layout"},
      {"bin function with no bins", oneObject(1041, bytes({[](ByteWriter& w) {
                                                w.u8(1), w.i32(0), w.i32(0), w.i32(3), w.i32(1),
                                                    w.u8(1), w.i32(1), w.i32(0), w.f64(0), w.f64(1);
                                              }})),
       "does not match its layout"},
      {"value shorter than its layout", oneObject(14, {1, 2, 3}), "does not match its layout"},
      {"value longer than its layout", oneObject(12, {1, 2, 3, 4, 5}), "does not match its layout"},
      {"layout index out of range", tree([](ByteWriter& t) {
         // The tree helper writes one layout, so only index 0 exists. The rest of the node is
         // complete, which leaves the index as the one thing to refuse.
         t.u32(1), t.text(u"N"), t.u8(1), t.text(u"T"), t.u32(3), t.u32(0), t.u32(0), t.u32(0);
       }),
       "layout that does not exist"},
      {"value length beyond the section", tree([](ByteWriter& t) {
         // A position plus this length can wrap in 32 bits: 16 + 0xFFFFFFF0 gives 0, which would
         // seem to lie inside the section.
         t.u32(1), t.text(u"N"), t.u8(1), t.text(u"T"), t.u32(0), t.u32(0xFFFFFFF0);
       }),
       "node tree is truncated"},
      {"children of 4 G", tree([](ByteWriter& t) { t.u32(0xFFFFFFFF); }), "node tree is truncated"},
      {"two siblings of one name", tree([](ByteWriter& t) {
         t.u32(2);
         for (int i = 0; i < 2; ++i) t.text(u"Same"), t.u8(0), t.u32(0), t.u32(0);
       }),
       "same name"},
      {"a name with a colon",
       tree([](ByteWriter& t) { t.u32(1), t.text(u"a:b"), t.u8(0), t.u32(0), t.u32(0); }),
       "empty name or one with"},
      {"an empty name",
       tree([](ByteWriter& t) { t.u32(1), t.text(u""), t.u8(0), t.u32(0), t.u32(0); }),
       "empty name or one with"},
      {"unknown node flags", tree([](ByteWriter& t) { t.u32(1), t.text(u"N"), t.u8(6); }),
       "unknown flags"},
      {"nodes nested 200 deep", tree([](ByteWriter& t) {
         // Each pass writes a child count of 1 and then a node without its own child count. The
         // next pass supplies that count, and the 0 after the loop closes the deepest node.
         for (int i = 0; i < 200; ++i) t.u32(1), t.text(u"N"), t.u8(0), t.u32(0);
         t.u32(0);
       }),
       "nested too deeply"},
      {"trailing bytes after the tree", tree([](ByteWriter& t) { t.u32(0), t.u8(7); }),
       "trailing bytes"},
      {"a section longer than the file",
       bytes({[](ByteWriter& w) { w.u32(tag("LAYT")), w.u64(1000), w.u32(0); }}),
       "section of the file is truncated"},
      {"no tree", bytes({[](ByteWriter& w) { section(w, tag("LAYT"), emptyLayouts()); }}),
       "no node tree"},
      {"tree before the layouts", bytes({[](ByteWriter& w) {
         // Both sections are well formed here; only their order is wrong.
         ByteWriter t;
         t.text(u""), t.u8(0), t.u32(0), t.u32(0);
         section(w, tag("TREE"), t.bytes());
         section(w, tag("LAYT"), emptyLayouts());
       }}),
       "repeated or misplaced"},
  };
  for (const Case& c : cases) {
    // A case that opens gives an empty message, in which no reason can be found, so it fails too.
    std::string m = openBytes(wrap(c.body));
    EXPECT_NE(m.find(c.reason), std::string::npos) << c.what << ": " << m;
  }
  // The well-formed counterpart of the cases opens.
  EXPECT_EQ(openBytes(wrap(oneObject(12, {1, 0, 0, 0}))), "");
}

TEST_F(HfsHostile, HeaderDamageIsReported) {
  std::vector<uint8_t> good = wrap(tree([](ByteWriter& t) { t.u32(0); }));
  // The undamaged file must open first, or the refusals below would prove nothing about the
  // damage.
  ASSERT_EQ(openBytes(good), "");
  std::vector<uint8_t> magic = good, version = wrap(tree([](ByteWriter&t) { t.u32(0); }), 2),
                       longer = good, flipped = good;
  magic[1] = 'X';
  // The header's body length is now one less than what follows it. The length must match exactly,
  // so an extra byte is reported like a missing one.
  longer.push_back(0);
  // The last byte is the high byte of the root's child count, so 0 becomes 0x40000000. Expecting
  // the checksum message shows that the checksum is tested before the tree is read.
  flipped.back() ^= 0x40;
  EXPECT_NE(openBytes(magic).find("not a hierarchical file"), std::string::npos);
  EXPECT_NE(openBytes(version).find("version"), std::string::npos);
  EXPECT_NE(openBytes(longer).find("truncated"), std::string::npos);
  EXPECT_NE(openBytes(flipped).find("checksum"), std::string::npos);
  EXPECT_NE(openBytes({}), "");
}

// Every truncation of a file with every kind of content, with its header
// made to agree, is refused by the parser itself.
TEST_F(HfsHostile, EveryTruncationIsRefused) {
  std::u16string name = sctest::wide(dir.file("rich.hfs"));
  Yhfs_File* f = yhfs_FileCreate(name.c_str(), nullptr, nullptr, 0);
  // The members must keep the order and types given to ymif_DesignCreate below; its variable
  // arguments are not checked against this struct by the compiler.
  struct R {
    int32_t e;
    double fixed[2];
    Ymif_String s;
    Ymif_DoubleArray a;
    Ymif_BlockParts p;
    Ygda_BaseData* t;
  };
  const Ymif_Design* d =
      ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"R", nullptr, YMIF_ENUM, u"e", u"a", u"b",
                        nullptr, YMIF_DOUBLE_FIXED, 2, u"fixed", YMIF_STRING, u"s",
                        YMIF_DOUBLE_ARRAY, u"a", YMIF_BLOCK_PARTS, u"p", YMIF_TABLE, u"t", 0);
  Ygda_BaseData* m = ygda_BaseDataCreate(2, 2, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  double a[2] = {1, 2};
  // The string count of 3 is "xy" and its terminator. The block parts and the table field share m,
  // so it is deleted only once, after both writes.
  R r{1, {3, 4}, {3, const_cast<Ytxt_Text*>(u"xy")}, {2, a}, {1, &m}, m};
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"A", nullptr, YHFS_WRITE_CREATE, &r, d, nullptr), 0);
  ASSERT_EQ(yhfs_ObjectWrite(f, u":A", u"B", nullptr, YHFS_WRITE_CREATE, &r, d, nullptr), 0);
  Yxfr_XForm* t = yxfr_XFormCreateRotation(0.5, nullptr);
  ASSERT_EQ(yxfr_XFormWrite(f, u":A:B", t, nullptr), 0);
  yxfr_XFormFree(&t, nullptr);
  ygda_BaseDataDelete(m);
  ASSERT_EQ(yhfs_FileClose(f, nullptr), 0);

  std::ifstream in(dir.file("rich.hfs"), std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  // Without this check a shorter file would put begin() + 32 past the end, and a bare header would
  // leave the loop nothing to cut.
  ASSERT_GT(file.size(), 32u);
  std::vector<uint8_t> body(file.begin() + 32, file.end());
  sc::hfs::ParseOptions lenient;
  // With the checksum out of play, a refusal has to come from the length or the structure.
  lenient.verifyChecksum = false;
  // Runs over all proper prefixes, from the empty body to one byte short. This needs the tree to
  // be the last section written: a cut after a complete tree would parse, since whole sections may
  // follow it.
  for (size_t k = 0; k < body.size(); ++k) {
    std::vector<uint8_t> cut = wrap(std::vector<uint8_t>(body.begin(), body.begin() + k));
    sc::hfs::Tree tr;
    std::u16string why;
    EXPECT_FALSE(sc::hfs::parseFile(cut.data(), cut.size(), tr, why, lenient)) << "length " << k;
  }
  sc::hfs::Tree whole;
  std::u16string why;
  ASSERT_TRUE(sc::hfs::parseFile(file.data(), file.size(), whole, why));
  EXPECT_EQ(sc::hfs::serializeFile(whole), file);  // the written form is canonical
}

// A section this version does not know is kept when the file is rewritten.
TEST_F(HfsHostile, UnknownSectionsSurviveARewrite) {
  ByteWriter body;
  ByteWriter t;
  t.text(u""), t.u8(0), t.u32(0), t.u32(0);
  section(body, tag("LAYT"), emptyLayouts());
  section(body, tag("TREE"), t.bytes());
  section(body, tag("XTRA"), {1, 2, 3});
  // Besides checking that the extra section is accepted, this call leaves x.hfs on disk for the
  // steps below.
  ASSERT_EQ(openBytes(wrap(body.bytes())), "");
  std::u16string name = sctest::wide(dir.file("x.hfs"));
  Yhfs_File* f = yhfs_FileOpen(name.c_str(), u"r+b", nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  const Ymif_Design* d =
      ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"R", nullptr, YMIF_LONG, u"v", 0);
  int32_t v = 5;
  // Adding an object gives the close something to write. With no change, the old bytes could still
  // be in place and the search below would show nothing.
  ASSERT_EQ(yhfs_ObjectWrite(f, u":", u"A", nullptr, YHFS_WRITE_CREATE, &v, d, nullptr), 0);
  ASSERT_EQ(yhfs_FileClose(f, nullptr), 0);
  std::ifstream in(dir.file("x.hfs"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Looks for the tag followed directly by 3, the low byte of the section's 64-bit length, which
  // comes first in the file.
  EXPECT_NE(text.find(std::string("XTRA") + std::string(1, '\3')), std::string::npos);
}

}  // namespace
