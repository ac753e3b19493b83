// The byte form of stored objects: encoding a record of a design, checking
// a stored value against its layout, and decoding it by field name.
#include <algorithm>
#include <cmath>
#include <limits>

#include "hfs_bytes.hpp"
#include "hfs_internal.hpp"
#include "ydsc.h"
#include "yerr.hpp"
#include "ymsc.h"
#include "ytxt.hpp"

namespace sc::hfs {

namespace {

// Element size and the size of its scalar parts (complex numbers have two).
int elementSize(int32_t pixelType) {
  // The pixel type is the index into the table. A type outside 0 to 12 gives 0, which checkTable
  // and readTable take as the sign of a bad type.
  static constexpr int sizes[] = {1, 1, 1, 1, 1, 2, 2, 4, 4, 4, 8, 8, 16};
  return (pixelType >= 0 && pixelType <= 12) ? sizes[pixelType] : 0;
}
// Types other than the two complex ones are a single part, so their part size equals their element
// size. copyElements is given both sizes.
int partSize(int32_t pixelType) {
  if (pixelType == YGDA_C64) return 4;
  if (pixelType == YGDA_C128) return 8;
  return elementSize(pixelType);
}

// Names a type code for the mismatch message in decodeRecord. An unknown code still gets a text,
// since the result is joined into a string and must not be null.
const char16_t* codeName(int32_t code) {
  switch (code) {
    case YMIF_ENUM:
      return u"enumeration";
    case YMIF_LONG:
      return u"32-bit integer";
    case YMIF_DOUBLE:
      return u"64-bit float";
    case YMIF_DOUBLE_FIXED:
      return u"fixed float array";
    case YMIF_ENUM_ARRAY:
      return u"enumeration array";
    case YMIF_STRING:
      return u"string";
    case YMIF_DOUBLE_ARRAY:
      return u"float array";
    case YMIF_BLOCK_PARTS:
      return u"coordinate-block parts";
    case YMIF_TABLE:
      return u"table";
    default:
      return u"unknown type";
  }
}

// A table on the wire: rows, columns, pixel type, object type, a bin-function
// flag, the bin function when the flag is 1 (type, bin count, minimum and
// maximum limit), then the elements row by row without padding.
bool checkTable(const Ygda_BaseData* t, std::u16string& why) {
  // Tests what putTable relies on, so it has to pass before a table is written. Here a null table
  // is an error; callers for which a table may be absent test for null first.
  if (!t) {
    why = u"a table is missing";
    return false;
  }
  int es = elementSize(t->pixelType);
  if (es == 0 || t->rows < 0 || t->columns < 0) {
    why = u"a table has a bad pixel type or size";
    return false;
  }
  // A table with no rows or no columns passes without data. The product is taken in 64 bits, since
  // two 32-bit sizes can overflow an int32_t.
  if (static_cast<int64_t>(t->rows) * t->columns > 0) {
    if (!t->data) {
      why = u"a table has no data";
      return false;
    }
    // The stride matters from the second row on, so a single row passes with any stride. With 3
    // columns of 8 bytes, two rows need a stride of at least 24.
    if (t->rows > 1 && static_cast<int64_t>(t->rowStride) < static_cast<int64_t>(t->columns) * es) {
      why = u"a table has a row stride shorter than its rows";
      return false;
    }
  }
  return true;
}

// Expects a table that checkTable has passed; nothing is tested again here. The field order must
// stay the same as in readTable.
void putTable(ByteWriter& w, const Ygda_BaseData* t) {
  w.i32(t->rows);
  w.i32(t->columns);
  w.i32(t->pixelType);
  w.i32(t->objectType);
  if (const Ydsc_BinFunction* bf = t->binFunction) {
    w.u8(1);
    w.i32(bf->type);
    w.i32(bf->numBins);
    w.f64(bf->minLimit);
    w.f64(bf->maxLimit);
  } else {
    w.u8(0);
  }
  int es = elementSize(t->pixelType);
  size_t rowBytes = static_cast<size_t>(t->columns) * static_cast<size_t>(es);
  // Without columns there is nothing to copy, and data may be null. Without rows the loop below
  // does not run.
  if (rowBytes == 0) return;
  std::vector<uint8_t>& b = w.bytes();
  for (int32_t r = 0; r < t->rows; ++r) {
    // Source rows are rowStride apart but are written back to back. Two rows of 3 two-byte
    // elements with a stride of 8 are read at offsets 0 and 8, and give 12 bytes.
    const unsigned char* src =
        static_cast<const unsigned char*>(t->data) + static_cast<size_t>(r) * t->rowStride;
    // The end is kept as an offset and the pointer is formed after resize, because growing the
    // vector may move its bytes.
    size_t at = b.size();
    b.resize(at + rowBytes);
    copyElements(b.data() + at, src, static_cast<size_t>(t->columns), es, partSize(t->pixelType));
  }
}

// The head of a stored table. elements points into the bytes being read and owns nothing, so a
// head must not outlive the object value it came from.
struct TableHead {
  int32_t rows = 0, columns = 0, pixelType = 0, objectType = 0;
  bool hasBin = false;
  int32_t binType = 0, numBins = 0;
  double minLimit = 0, maxLimit = 0;
  const uint8_t* elements = nullptr;
};

// Reads and checks one table and leaves the reader just behind its elements. skipValue uses it to
// validate, getMember and ObjectView::parts to decode, so all of them agree on where a table ends.
bool readTable(ByteReader& r, TableHead& h) {
  uint8_t bin = 0;
  if (!r.i32(h.rows) || !r.i32(h.columns) || !r.i32(h.pixelType) || !r.i32(h.objectType) ||
      !r.u8(bin))
    return false;
  int es = elementSize(h.pixelType);
  // Negative sizes must be refused before the casts to unsigned below, which would turn them into
  // huge counts.
  if (es == 0 || h.rows < 0 || h.columns < 0 || bin > 1) return r.fail();
  h.hasBin = bin == 1;
  if (h.hasBin) {
    if (!r.i32(h.binType) || !r.i32(h.numBins) || !r.f64(h.minLimit) || !r.f64(h.maxLimit))
      return false;
    // These tests don't compare the two limits with each other. Limits that the bin function's
    // constructor refuses are caught later, in makeTable.
    if ((h.binType != YDSC_DIRECT && h.binType != YDSC_LINEAR) || h.numBins < 1 ||
        !std::isfinite(h.minLimit) || !std::isfinite(h.maxLimit))
      return r.fail();
  }
  // Both factors are below 2^31, so the product fits in 64 bits.
  uint64_t n = static_cast<uint64_t>(h.rows) * static_cast<uint64_t>(h.columns);
  // Dividing the bytes left avoids the overflow that n * es could have. With 100 bytes left and
  // 8-byte elements the bound is 12, so a 3 by 4 table passes and 13 elements fail.
  if (n > r.left() / static_cast<uint64_t>(es)) return r.fail();
  h.elements = r.here();
  return r.skip(static_cast<size_t>(n) * static_cast<size_t>(es));
}

// A new heap table from its wire form.
Ygda_BaseData* makeTable(const TableHead& h, Yerr_ErrorReport** err) {
  // Expects a head that readTable has accepted, since the elements are copied without another
  // bounds check. The caller owns the table returned.
  Ygda_BaseData* t = ygda_BaseDataCreate(h.rows, h.columns, h.pixelType, h.objectType, 0, err);
  if (!t) return nullptr;
  if (h.hasBin) {
    // A direct function is rebuilt from the minimum limit and the bin count; the stored maximum is
    // not used for it.
    t->binFunction = h.binType == YDSC_DIRECT
                         ? ydsc_BinFunctionCreateDirect(h.minLimit, h.numBins)
                         : ydsc_BinFunctionCreateLinear(h.minLimit, h.maxLimit, h.numBins);
    // The table already exists at this point, so it has to be deleted before the failure is
    // returned.
    if (!t->binFunction) {
      sc::yerr::Slot(err).fail(u"yhfs_ObjectRead", __LINE__, nullptr,
                               u"A stored bin function is not valid");
      ygda_BaseDataDelete(t);
      return nullptr;
    }
  }
  int es = elementSize(h.pixelType);
  size_t rowBytes = static_cast<size_t>(h.columns) * static_cast<size_t>(es);
  // The stored rows are packed, while the new table has its own rowStride, so source and
  // destination advance by different steps.
  for (int32_t r = 0; r < h.rows && rowBytes > 0; ++r)
    copyElements(static_cast<unsigned char*>(t->data) + static_cast<size_t>(r) * t->rowStride,
                 h.elements + static_cast<size_t>(r) * rowBytes, static_cast<size_t>(h.columns), es,
                 partSize(h.pixelType));
  return t;
}

// Skips one stored value of a field; false on malformed bytes.
bool skipValue(ByteReader& r, const LayoutField& f) {
  // This walk defines what a well-formed value is. checkValue and fieldOffsets both rest on it,
  // and getMember reads without checking because it has passed. A new type code needs a case here
  // that consumes exactly what putMember writes.
  int32_t n = 0;
  switch (f.code) {
    case YMIF_ENUM:
    case YMIF_LONG:
      return r.skip(4);
    case YMIF_DOUBLE:
      return r.skip(8);
    case YMIF_DOUBLE_FIXED:
      // The element count is part of the layout, not of the value, so no count is read here.
      return r.skip(8 * static_cast<size_t>(f.count));
    case YMIF_STRING:
      // The stored count includes a terminator that is not itself stored: 0 is a missing string, 1
      // an empty one, and 3 means two units, or 4 bytes, after the count.
      if (!r.i32(n) || n < 0) return r.fail();
      return n == 0 || r.skip(2 * (static_cast<size_t>(n) - 1));
    case YMIF_DOUBLE_ARRAY:
      // The count is compared with the bytes left divided by the element size, so the
      // multiplication in the next step can't overflow.
      if (!r.i32(n) || n < 0 || static_cast<size_t>(n) > r.left() / 8) return r.fail();
      return r.skip(8 * static_cast<size_t>(n));
    case YMIF_ENUM_ARRAY:
      if (!r.i32(n) || n < 0 || static_cast<size_t>(n) > r.left() / 4) return r.fail();
      return r.skip(4 * static_cast<size_t>(n));
    case YMIF_BLOCK_PARTS: {
      // No upper bound is needed for the count: readTable fails once the bytes run out, which ends
      // the loop long before a huge count is reached.
      if (!r.i32(n) || n < 0) return r.fail();
      TableHead h;
      for (int32_t i = 0; i < n; ++i)
        if (!readTable(r, h)) return false;  // every table takes at least 17 bytes
      return true;
    }
    case YMIF_TABLE: {
      uint8_t present = 0;
      // The presence byte must be 0 or 1. After 0 nothing follows; after 1 comes one table.
      if (!r.u8(present) || present > 1) return r.fail();
      TableHead h;
      return present == 0 || readTable(r, h);
    }
    // The size of an unknown type can't be told, so neither this field nor those after it could be
    // located.
    default:
      return r.fail();
  }
}

// The offsets of the stored fields in a value, plus its end; empty when the
// value is malformed.
std::vector<size_t> fieldOffsets(const Layout& layout, const uint8_t* data, size_t size) {
  // A 32-bit integer, a 64-bit float and the string "AB" give 0, 4, 12 and the end 20, the string
  // taking 4 bytes for its count and 4 for its units. Field k lies between entries k and k + 1.
  std::vector<size_t> off;
  ByteReader r(data, size);
  for (const LayoutField& f : layout.fields) {
    off.push_back(r.pos());
    if (!skipValue(r, f)) return {};
  }
  // Bytes left over mean that value and layout don't belong together, so this counts as malformed
  // too.
  if (r.left() != 0) return {};
  // The end is added even for a layout without fields, which gives one entry. An empty result
  // therefore stands for a malformed value alone.
  off.push_back(r.pos());
  return off;
}

// Appends one member of a record.
bool putMember(ByteWriter& w, const Ymif_Field& f, const char* m, std::u16string& why) {
  // m points at the member inside the caller's record and is read with memcpy, so it needs no
  // particular alignment. On failure the writer may hold part of a value; encodeRecord then drops
  // it.
  switch (f.code) {
    case YMIF_ENUM:
    case YMIF_LONG: {
      int32_t v;
      std::memcpy(&v, m, 4);
      w.i32(v);
      return true;
    }
    case YMIF_DOUBLE: {
      double v;
      std::memcpy(&v, m, 8);
      w.f64(v);
      return true;
    }
    case YMIF_DOUBLE_FIXED:
      for (int32_t i = 0; i < f.count; ++i) {
        double v;
        std::memcpy(&v, m + 8 * i, 8);
        w.f64(v);
      }
      return true;
    case YMIF_STRING: {
      Ymif_String s;
      std::memcpy(&s, m, sizeof s);
      // A count of 0 is valid with or without text; a positive count needs text behind it.
      if (s.count < 0 || (s.count > 0 && !s.text)) {
        why = u"the string " + std::u16string(f.name) + u" has a bad count or no text";
        return false;
      }
      if (s.count == 0) {
        w.i32(0);
        return true;
      }
      // The text ends at the first zero unit or at count - 1, whichever comes first, so the last
      // counted unit is taken as the terminator and not read. A count of 5 over "AB", zero, "D",
      // zero stops at n = 2 and stores the count 3 and two units.
      size_t n = 0;
      while (n < static_cast<size_t>(s.count) - 1 && s.text[n] != 0) ++n;
      w.i32(static_cast<int32_t>(n + 1));
      w.units(std::u16string_view(s.text, n));
      return true;
    }
    case YMIF_DOUBLE_ARRAY: {
      Ymif_DoubleArray a;
      std::memcpy(&a, m, sizeof a);
      if (a.count < 0 || (a.count > 0 && !a.values)) {
        why = u"the array " + std::u16string(f.name) + u" has a bad count or no values";
        return false;
      }
      w.i32(a.count);
      for (int32_t i = 0; i < a.count; ++i) w.f64(a.values[i]);
      return true;
    }
    case YMIF_ENUM_ARRAY: {
      Ymif_EnumArray a;
      std::memcpy(&a, m, sizeof a);
      if (a.count < 0 || (a.count > 0 && !a.values)) {
        why = u"the array " + std::u16string(f.name) + u" has a bad count or no values";
        return false;
      }
      w.i32(a.count);
      for (int32_t i = 0; i < a.count; ++i) w.i32(a.values[i]);
      return true;
    }
    case YMIF_BLOCK_PARTS: {
      Ymif_BlockParts a;
      std::memcpy(&a, m, sizeof a);
      if (a.count < 0 || (a.count > 0 && !a.parts)) {
        why = u"the parts " + std::u16string(f.name) + u" have a bad count or no array";
        return false;
      }
      // putTable does no checks, so the parts are tested before the first is written. A null part
      // is an error here, unlike a null YMIF_TABLE member.
      for (int32_t i = 0; i < a.count; ++i)
        if (!checkTable(a.parts[i], why)) {
          // checkTable doesn't know which field it is looking at, so the field's name is put in
          // front of its reason.
          why = std::u16string(f.name) + u": " + why;
          return false;
        }
      w.i32(a.count);
      for (int32_t i = 0; i < a.count; ++i) putTable(w, a.parts[i]);
      return true;
    }
    case YMIF_TABLE: {
      const Ygda_BaseData* t;
      std::memcpy(&t, m, sizeof t);
      // A null table is a valid value, stored as the single byte 0.
      if (!t) {
        w.u8(0);
        return true;
      }
      if (!checkTable(t, why)) {
        why = std::u16string(f.name) + u": " + why;
        return false;
      }
      w.u8(1);
      putTable(w, t);
      return true;
    }
    default:
      why = u"unknown type code";
      return false;
  }
}

// Decodes one stored value into a member; false on an allocation failure
// (the member then holds whatever was allocated, for the caller to clear).
bool getMember(ByteReader& r, const Ymif_Field& f, char* m, Yerr_ErrorReport** err) {
  // The results of the reads are ignored because decodeRecord has already walked the whole value
  // with fieldOffsets. Calling this on unchecked bytes would break that assumption.
  int32_t n = 0;
  switch (f.code) {
    case YMIF_ENUM:
    case YMIF_LONG: {
      int32_t v = 0;
      r.i32(v);
      std::memcpy(m, &v, 4);
      return true;
    }
    case YMIF_DOUBLE: {
      double v = 0;
      r.f64(v);
      std::memcpy(m, &v, 8);
      return true;
    }
    case YMIF_DOUBLE_FIXED:
      for (int32_t i = 0; i < f.count; ++i) {
        double v = 0;
        r.f64(v);
        std::memcpy(m + 8 * i, &v, 8);
      }
      return true;
    case YMIF_STRING: {
      r.i32(n);
      // With a stored count of 0 the member becomes a zeroed Ymif_String, a missing string. An
      // empty string gets a count of 1 instead.
      Ymif_String s{};
      if (n > 0) {
        std::u16string text;
        r.units(static_cast<size_t>(n) - 1, text);
        // A stored string holds no terminator; one inside ends it early.
        s.text = sc::ytxt::heapCopy(text);
        if (!s.text) {
          sc::yerr::Slot(err).fail(u"yhfs_ObjectRead", __LINE__, nullptr, sc::yerr::kOutOfMemory);
          return false;
        }
        // The count is taken from the copied text, not from the file. A stored count of 5 with the
        // units "AB", zero, "D" gives a count of 3.
        s.count = ytxt_Text_strlen(s.text) + 1;
      }
      std::memcpy(m, &s, sizeof s);
      return true;
    }
    case YMIF_DOUBLE_ARRAY: {
      r.i32(n);
      Ymif_DoubleArray a{};
      if (n > 0) {
        a.values = static_cast<double*>(ymsc_HeapCalloc(static_cast<size_t>(n), sizeof(double)));
        if (!a.values) {
          sc::yerr::Slot(err).fail(u"yhfs_ObjectRead", __LINE__, nullptr, sc::yerr::kOutOfMemory);
          return false;
        }
        // The count is set once the memory exists, and the member is written after that, so a
        // failed allocation leaves the member as it was.
        a.count = n;
        for (int32_t i = 0; i < n; ++i) r.f64(a.values[i]);
      }
      std::memcpy(m, &a, sizeof a);
      return true;
    }
    case YMIF_ENUM_ARRAY: {
      r.i32(n);
      Ymif_EnumArray a{};
      if (n > 0) {
        a.values = static_cast<int32_t*>(ymsc_HeapCalloc(static_cast<size_t>(n), sizeof(int32_t)));
        if (!a.values) {
          sc::yerr::Slot(err).fail(u"yhfs_ObjectRead", __LINE__, nullptr, sc::yerr::kOutOfMemory);
          return false;
        }
        a.count = n;
        for (int32_t i = 0; i < n; ++i) r.i32(a.values[i]);
      }
      std::memcpy(m, &a, sizeof a);
      return true;
    }
    case YMIF_BLOCK_PARTS: {
      r.i32(n);
      Ymif_BlockParts a{};
      bool ok = true;
      if (n > 0) {
        a.parts = static_cast<Ygda_BaseData**>(
            ymsc_HeapCalloc(static_cast<size_t>(n), sizeof(Ygda_BaseData*)));
        if (!a.parts) {
          sc::yerr::Slot(err).fail(u"yhfs_ObjectRead", __LINE__, nullptr, sc::yerr::kOutOfMemory);
          return false;
        }
        // The count is set before the tables are made, so that a failure part of the way still
        // describes the whole array.
        a.count = n;
        for (int32_t i = 0; i < n && ok; ++i) {
          TableHead h;
          readTable(r, h);
          a.parts[i] = makeTable(h, err);
          ok = a.parts[i] != nullptr;
        }
      }
      // The array is stored in the member even when a table failed. Otherwise decodeRecord's
      // ymif_RecordClear could not reach the tables already made.
      std::memcpy(m, &a, sizeof a);
      return ok;
    }
    case YMIF_TABLE: {
      uint8_t present = 0;
      r.u8(present);
      Ygda_BaseData* t = nullptr;
      if (present) {
        TableHead h;
        readTable(r, h);
        t = makeTable(h, err);
        if (!t) return false;
      }
      std::memcpy(m, &t, sizeof t);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Has to run after the last field is added, since find looks at the index and not at fields. Of
// two fields with one name, emplace keeps the first.
void Layout::buildIndex() {
  byName.clear();
  for (size_t i = 0; i < fields.size(); ++i) byName.emplace(fields[i].name, static_cast<int>(i));
}

// Gives the position in fields, or -1. The view is copied into a string because that is the key
// type of the map.
int Layout::find(std::u16string_view name) const {
  auto it = byName.find(std::u16string(name));
  return it == byName.end() ? -1 : it->second;
}

// The same walk as fieldOffsets without keeping the offsets. parseObject calls it before it copies
// a value out of the file.
bool checkValue(const Layout& layout, const uint8_t* data, size_t size) {
  ByteReader r(data, size);
  for (const LayoutField& f : layout.fields)
    if (!skipValue(r, f)) return false;
  return r.left() == 0;
}

bool encodeRecord(const Ymif_Design* design, const void* record, const Ytxt_Text* typeName,
                  Object& out, std::u16string& why) {
  LayoutPtr layout = layoutOf(design);
  if (!layout) {
    why = u"not a design";
    return false;
  }
  if (!record) {
    why = u"no record";
    return false;
  }
  ByteWriter w;
  const char* base = static_cast<const char*>(record);
  // The value carries no names, so members must be written in the order of the layout's fields. A
  // change of order in one place alone would make stored values unreadable.
  for (int32_t i = 0; i < design->fieldCount; ++i)
    if (!putMember(w, design->fields[i], base + design->fields[i].offset, why)) return false;
  // out is filled after every member has been encoded, so a failure leaves it untouched. Without a
  // type name the design's own name is stored.
  out.typeName = typeName ? std::u16string(typeName) : std::u16string(design->name);
  out.layout = layout;
  out.value = std::move(w.bytes());
  return true;
}

bool decodeRecord(const Object& object, const Ymif_Design* design, void* record,
                  std::u16string& why) {
  if (!layoutOf(design)) {
    why = u"not a design";
    return false;
  }
  // The object must have a layout; unlike ObjectView, this function doesn't test for null.
  const Layout& stored = *object.layout;
  std::vector<size_t> off = fieldOffsets(stored, object.value.data(), object.value.size());
  if (off.empty()) {
    why = u"the stored object is damaged";
    return false;
  }
  // Type check first, so that a mismatch fails before anything is allocated.
  std::vector<int> match(static_cast<size_t>(design->fieldCount), -1);
  for (int32_t i = 0; i < design->fieldCount; ++i) {
    const Ymif_Field& f = design->fields[i];
    int k = stored.find(sc::ytxt::view(f.name));
    // A design field that isn't stored is no error and ends up zero in the record. A stored field
    // that the design lacks is not looked at. With design fields a and b and stored fields b and
    // c, match is -1 and 0.
    if (k < 0) continue;
    const LayoutField& s = stored.fields[static_cast<size_t>(k)];
    // The codes must be equal here. ObjectView::i32 is looser and also reads an enumeration as an
    // integer.
    if (s.code != f.code || (f.code == YMIF_DOUBLE_FIXED && s.count != f.count)) {
      why = u"the field " + std::u16string(f.name) + u" is stored as " + codeName(s.code) +
            (s.code == YMIF_DOUBLE_FIXED ? u"[" + sc::ytxt::fromUtf8(std::to_string(s.count)) + u"]"
                                         : u"") +
            u", the design " + std::u16string(design->name) + u" has " + codeName(f.code) +
            (f.code == YMIF_DOUBLE_FIXED ? u"[" + sc::ytxt::fromUtf8(std::to_string(f.count)) + u"]"
                                         : u"");
      return false;
    }
    match[static_cast<size_t>(i)] = k;
  }
  // Decoding goes into a zeroed copy first, so the caller's record stays unchanged on failure.
  // Words of 64 bits keep the copy aligned for pointers and doubles; a record of 20 bytes gets 3 +
  // 1 words, or 32 bytes.
  std::vector<uint64_t> temp((static_cast<size_t>(design->recordSize) + 7) / 8 + 1, 0);
  char* t = reinterpret_cast<char*>(temp.data());
  for (int32_t i = 0; i < design->fieldCount; ++i) {
    int k = match[static_cast<size_t>(i)];
    if (k < 0) continue;
    size_t from = off[static_cast<size_t>(k)], to = off[static_cast<size_t>(k) + 1];
    // The reader covers this field's bytes alone, so fields can be decoded in design order
    // whatever their stored order is.
    ByteReader r(object.value.data() + from, to - from);
    sc::yerr::Owned cause;
    if (!getMember(r, design->fields[i], t + design->fields[i].offset, &cause)) {
      // Frees what earlier fields allocated in the copy. Fields not reached yet are still zero.
      ymif_RecordClear(design, t);
      why = u"out of memory reading " + std::u16string(design->fields[i].name);
      return false;
    }
  }
  char* dst = static_cast<char*>(record);
  // The members are copied bit by bit, so their heap pointers now belong to the record and the
  // copy must not be cleared. Pointers the record held before are overwritten without being
  // released. Bytes outside the design's fields keep their contents.
  for (int32_t i = 0; i < design->fieldCount; ++i) {
    const Ymif_Field& f = design->fields[i];
    std::memcpy(dst + f.offset, t + f.offset, static_cast<size_t>(f.size));
  }
  return true;
}

// ---------------------------------------------------------------------------
// ObjectBuilder

ObjectBuilder::ObjectBuilder(std::u16string typeName) : typeName_(std::move(typeName)) {}

// Adds the layout half of a field; the caller must append exactly one matching value to value_, in
// the same order. Names must be unique and not empty, because parseLayouts refuses a file with
// others.
void ObjectBuilder::field(std::u16string name, int32_t code, int32_t count,
                          std::vector<std::u16string> words) {
  LayoutField f;
  f.name = std::move(name);
  f.code = code;
  f.count = count;
  f.words = std::move(words);
  layout_->fields.push_back(std::move(f));
}

ObjectBuilder& ObjectBuilder::i32(std::u16string name, int32_t v) {
  field(std::move(name), YMIF_LONG);
  value_.i32(v);
  return *this;
}

ObjectBuilder& ObjectBuilder::enumeration(std::u16string name, int32_t v,
                                          std::vector<std::u16string> words) {
  // The words go into the layout as a description. The value is not checked against them.
  field(std::move(name), YMIF_ENUM, 0, std::move(words));
  value_.i32(v);
  return *this;
}

ObjectBuilder& ObjectBuilder::f64(std::u16string name, double v) {
  field(std::move(name), YMIF_DOUBLE);
  value_.f64(v);
  return *this;
}

ObjectBuilder& ObjectBuilder::fixed(std::u16string name, const double* v, int32_t count) {
  // The count goes into the layout and not into the value. It must lie between 1 and
  // kMaxFixedCount for parseLayouts to accept the file again.
  field(std::move(name), YMIF_DOUBLE_FIXED, count);
  for (int32_t i = 0; i < count; ++i) value_.f64(v[i]);
  return *this;
}

ObjectBuilder& ObjectBuilder::string(std::u16string name, const Ytxt_Text* s) {
  field(std::move(name), YMIF_STRING);
  // Null is stored as the count 0 and "" as the count 1, so the two stay distinct when read back.
  // "AB" is stored as 3 and two units.
  if (!s) {
    value_.i32(0);
  } else {
    std::u16string_view v(s);
    value_.i32(static_cast<int32_t>(v.size() + 1));
    value_.units(v);
  }
  return *this;
}

ObjectBuilder& ObjectBuilder::doubles(std::u16string name, const double* v, int32_t count) {
  field(std::move(name), YMIF_DOUBLE_ARRAY);
  // The count is written as given; skipValue refuses a negative one when the object is read.
  value_.i32(count);
  for (int32_t i = 0; i < count; ++i) value_.f64(v[i]);
  return *this;
}

ObjectBuilder& ObjectBuilder::enums(std::u16string name, const int32_t* v, int32_t count,
                                    std::vector<std::u16string> words) {
  field(std::move(name), YMIF_ENUM_ARRAY, 0, std::move(words));
  value_.i32(count);
  for (int32_t i = 0; i < count; ++i) value_.i32(v[i]);
  return *this;
}

ObjectBuilder& ObjectBuilder::parts(std::u16string name, const Ygda_BaseData* const* parts,
                                    int32_t count) {
  // The tables are checked before anything is written. After a failure, here or in an earlier
  // call, an empty list is stored, so the value still fits its layout while ok() tells the caller
  // not to use it.
  for (int32_t i = 0; i < count && ok_; ++i)
    if (!checkTable(parts[i], why_)) ok_ = false;
  field(std::move(name), YMIF_BLOCK_PARTS);
  value_.i32(ok_ ? count : 0);
  for (int32_t i = 0; i < count && ok_; ++i) putTable(value_, parts[i]);
  return *this;
}

ObjectBuilder& ObjectBuilder::table(std::u16string name, const Ygda_BaseData* t) {
  field(std::move(name), YMIF_TABLE);
  if (t && !checkTable(t, why_)) ok_ = false;
  // An absent table and a refused one are both written as 0; ok() tells them apart.
  if (!t || !ok_) {
    value_.u8(0);
  } else {
    value_.u8(1);
    putTable(value_, t);
  }
  return *this;
}

Object ObjectBuilder::finish() {
  // The index is built here, once the fields are complete.
  layout_->buildIndex();
  Object o;
  o.typeName = typeName_;
  // The object shares the builder's layout and takes its value bytes, so the builder is spent: a
  // field added later would change the layout of the finished object.
  o.layout = layout_;
  o.value = std::move(value_.bytes());
  return o;
}

// ---------------------------------------------------------------------------
// ObjectView

ObjectView::ObjectView(const Object& o) : o_(o) {
  // The view keeps a reference and offsets into the value, so the object must outlive it and stay
  // unchanged. Without a layout the view stays invalid and its getters find nothing.
  if (!o.layout) return;
  offsets_ = fieldOffsets(*o.layout, o.value.data(), o.value.size());
  valid_ = !offsets_.empty();
}

const uint8_t* ObjectView::at(std::u16string_view name, int32_t code, size_t* size) const {
  // The getters for values go through here: a null result covers an invalid view, a missing name
  // and a wrong type alike, and size is then not set.
  if (!valid_) return nullptr;
  int k = o_.layout->find(name);
  if (k < 0) return nullptr;
  int32_t c = o_.layout->fields[static_cast<size_t>(k)].code;
  // An enumeration may be read as a 32-bit integer, since both are stored as 4 bytes. No other
  // types are exchanged.
  bool same = c == code || (code == YMIF_LONG && c == YMIF_ENUM);
  if (!same) return nullptr;
  *size = offsets_[static_cast<size_t>(k) + 1] - offsets_[static_cast<size_t>(k)];
  return o_.value.data() + offsets_[static_cast<size_t>(k)];
}

bool ObjectView::has(std::u16string_view name) const {
  // True for a stored field of any type, so a typed getter may still find nothing.
  return valid_ && o_.layout->find(name) >= 0;
}

int32_t ObjectView::code(std::u16string_view name) const {
  if (!valid_) return 0;
  int k = o_.layout->find(name);
  return k < 0 ? 0 : o_.layout->fields[static_cast<size_t>(k)].code;
}

std::optional<int32_t> ObjectView::i32(std::u16string_view name) const {
  size_t n;
  const uint8_t* p = at(name, YMIF_LONG, &n);
  if (!p) return std::nullopt;
  // The read needs no check, because the constructor's walk has shown that the field's bytes are
  // there. The other getters rely on the same.
  ByteReader r(p, n);
  int32_t v = 0;
  r.i32(v);
  return v;
}

std::optional<double> ObjectView::f64(std::u16string_view name) const {
  size_t n;
  const uint8_t* p = at(name, YMIF_DOUBLE, &n);
  if (!p) return std::nullopt;
  ByteReader r(p, n);
  double v = 0;
  r.f64(v);
  return v;
}

bool ObjectView::fixed(std::u16string_view name, double* out, int32_t count) const {
  size_t n;
  // The stored length must match exactly: a count of 6 needs 48 bytes. On a mismatch out is left
  // as it was.
  const uint8_t* p = at(name, YMIF_DOUBLE_FIXED, &n);
  if (!p || n != 8 * static_cast<size_t>(count)) return false;
  ByteReader r(p, n);
  for (int32_t i = 0; i < count; ++i) r.f64(out[i]);
  return true;
}

std::optional<std::u16string> ObjectView::string(std::u16string_view name) const {
  size_t n;
  const uint8_t* p = at(name, YMIF_STRING, &n);
  if (!p) return std::nullopt;
  ByteReader r(p, n);
  int32_t count = 0;
  r.i32(count);
  // A count of 0 is a string stored as missing, so it gives the same answer as a missing field.
  if (count <= 0) return std::nullopt;
  std::u16string s;
  r.units(static_cast<size_t>(count) - 1, s);
  s.resize(std::u16string_view(s.c_str()).size());  // a stored terminator ends it
  return s;
}

std::optional<std::vector<double>> ObjectView::doubles(std::u16string_view name) const {
  size_t n;
  const uint8_t* p = at(name, YMIF_DOUBLE_ARRAY, &n);
  if (!p) return std::nullopt;
  ByteReader r(p, n);
  int32_t count = 0;
  r.i32(count);
  // A stored array without elements gives an empty vector, not nullopt, so callers can tell it
  // from a missing field.
  std::vector<double> v;
  for (int32_t i = 0; i < count; ++i) {
    double d = 0;
    r.f64(d);
    v.push_back(d);
  }
  return v;
}

std::optional<std::vector<int32_t>> ObjectView::enums(std::u16string_view name) const {
  size_t n;
  const uint8_t* p = at(name, YMIF_ENUM_ARRAY, &n);
  if (!p) return std::nullopt;
  ByteReader r(p, n);
  int32_t count = 0;
  r.i32(count);
  std::vector<int32_t> v;
  for (int32_t i = 0; i < count; ++i) {
    int32_t d = 0;
    r.i32(d);
    v.push_back(d);
  }
  return v;
}

bool ObjectView::parts(std::u16string_view name, std::vector<Ygda_BaseData*>& out,
                       Yerr_ErrorReport** err) const {
  out.clear();
  size_t n;
  const uint8_t* p = at(name, YMIF_BLOCK_PARTS, &n);
  // A field of another type and an invalid view also end here, with success and an empty list.
  if (!p) return true;
  ByteReader r(p, n);
  int32_t count = 0;
  r.i32(count);
  for (int32_t i = 0; i < count; ++i) {
    TableHead h;
    readTable(r, h);
    Ygda_BaseData* t = makeTable(h, err);
    if (!t) {
      // The list owns the tables made so far, so they are deleted before it is emptied. On success
      // they pass to the caller, who must delete them.
      for (Ygda_BaseData* d : out) ygda_BaseDataDelete(d);
      out.clear();
      return false;
    }
    out.push_back(t);
  }
  return true;
}

}  // namespace sc::hfs
