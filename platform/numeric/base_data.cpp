// Base data: matrices of one pixel type, and stacks of them.
//
// Elements are stored at their natural size (the 1, 2 and 4-bit types take
// a byte each), rows rowStride bytes apart.  Element access goes through
// doubles with the same rule as pixel conversion: integers round half away
// from zero and saturate to their range, NaN stores as 0, and a complex
// element reads its real part and is written with a zero imaginary part.
#include <cmath>
#include <cstring>
#include <limits>

#include "yerr.hpp"
#include "ygda.h"
#include "ygda.hpp"
#include "ymsc.h"

namespace {

// Indexed by the type code: u1 u2 u4 u8 s8 | u16 s16 | u32 s32 f32 | f64 c64 |
// c128.  Callers check knownType first, so the index is always in range.
constexpr int32_t kBytesPerPixel[] = {1, 1, 1, 1, 1, 2, 2, 4, 4, 4, 8, 8, 16};

bool knownType(int32_t t) { return t >= YGDA_U1 && t <= YGDA_C128; }

// Rounds half away from zero and saturates to [lo, hi]; NaN gives 0.
template <typename T>
T toInteger(double v) {
  if (std::isnan(v)) return 0;
  const double lo = static_cast<double>(std::numeric_limits<T>::lowest());
  const double hi = static_cast<double>(std::numeric_limits<T>::max());
  double r = std::round(v);
  if (r <= lo) return std::numeric_limits<T>::lowest();
  if (r >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}

// The same rule for the sub-byte types, saturating to [0, 2^bits - 1], so a
// stored u1 is always 0 or 1 and readers may test it as a flag.
uint8_t toBits(double v, int bits) {
  double top = static_cast<double>((1 << bits) - 1);
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  if (r <= 0) return 0;
  if (r >= top) return static_cast<uint8_t>(top);
  return static_cast<uint8_t>(r);
}

// Unaligned loads and stores by memcpy: rows of odd widths leave elements of
// the wider types at any address.
template <typename T>
T loadAs(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void storeAs(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

double readElement(const void* p, int32_t type) {
  switch (type) {
    case YGDA_U1:
    case YGDA_U2:
    case YGDA_U4:
    case YGDA_U8:
      return loadAs<uint8_t>(p);
    case YGDA_S8:
      return loadAs<int8_t>(p);
    case YGDA_U16:
      return loadAs<uint16_t>(p);
    case YGDA_S16:
      return loadAs<int16_t>(p);
    case YGDA_U32:
      return loadAs<uint32_t>(p);
    case YGDA_S32:
      return loadAs<int32_t>(p);
    case YGDA_F32:
    case YGDA_C64:
      return loadAs<float>(p);
    case YGDA_F64:
    case YGDA_C128:
      return loadAs<double>(p);
    default:
      return 0;
  }
}

void writeElement(void* p, int32_t type, double v) {
  switch (type) {
    case YGDA_U1:
      storeAs<uint8_t>(p, toBits(v, 1));
      break;
    case YGDA_U2:
      storeAs<uint8_t>(p, toBits(v, 2));
      break;
    case YGDA_U4:
      storeAs<uint8_t>(p, toBits(v, 4));
      break;
    case YGDA_U8:
      storeAs(p, toInteger<uint8_t>(v));
      break;
    case YGDA_S8:
      storeAs(p, toInteger<int8_t>(v));
      break;
    case YGDA_U16:
      storeAs(p, toInteger<uint16_t>(v));
      break;
    case YGDA_S16:
      storeAs(p, toInteger<int16_t>(v));
      break;
    case YGDA_U32:
      storeAs(p, toInteger<uint32_t>(v));
      break;
    case YGDA_S32:
      storeAs(p, toInteger<int32_t>(v));
      break;
    case YGDA_F32:
      storeAs(p, static_cast<float>(v));
      break;
    case YGDA_F64:
      storeAs(p, v);
      break;
    case YGDA_C64:
      storeAs(p, static_cast<float>(v));
      storeAs(static_cast<char*>(p) + 4, 0.0f);
      break;
    case YGDA_C128:
      storeAs(p, v);
      storeAs(static_cast<char*>(p) + 8, 0.0);
      break;
    default:
      break;
  }
}

char* elementAt(const Ygda_BaseData* d, int32_t r, int32_t c) {
  return static_cast<char*>(d->data) + static_cast<std::ptrdiff_t>(r) * d->rowStride +
         static_cast<std::ptrdiff_t>(c) * kBytesPerPixel[d->pixelType];
}

// A record safe to address: a known type, sizes not negative, data present
// unless the matrix is empty.  Every entry point checks it before touching
// elements, so a damaged record is refused instead of read out of bounds.
bool usable(const Ygda_BaseData* d) {
  return d && knownType(d->pixelType) && d->rows >= 0 && d->columns >= 0 &&
         (static_cast<long long>(d->rows) * d->columns == 0 || d->data);
}

// The bin function is one flat heap block.
Ydsc_BinFunction* copyBinFunction(const Ydsc_BinFunction* bf, bool* ok) {
  *ok = true;
  if (!bf) return nullptr;
  void* p = ymsc_HeapDuplicate(bf, ymsc_HeapBlockSize(bf));
  if (!p) *ok = false;
  return static_cast<Ydsc_BinFunction*>(p);
}

Ygda_BaseData* create(int32_t rows, int32_t columns, int32_t pixelType, int32_t objectType,
                      sc::yerr::Slot& e, const char16_t* origin) {
  if (!knownType(pixelType)) {
    e.fail(origin, __LINE__, nullptr, u"Unknown pixel type %d", pixelType);
    return nullptr;
  }
  if (rows < 0 || columns < 0) {
    e.fail(origin, __LINE__, nullptr, u"Invalid matrix size %d x %d", rows, columns);
    return nullptr;
  }
  // rowStride is an int32_t in the record, so a row must fit in it; the
  // product is taken in 64 bits so that the test itself cannot overflow.
  const long long stride = static_cast<long long>(columns) * kBytesPerPixel[pixelType];
  if (stride > std::numeric_limits<int32_t>::max()) {
    e.fail(origin, __LINE__, nullptr, u"Matrix of %d columns is too wide", columns);
    return nullptr;
  }
  auto* d = static_cast<Ygda_BaseData*>(ymsc_HeapCalloc(1, sizeof(Ygda_BaseData)));
  if (!d) {
    e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  // An empty matrix still owns one byte, so data is never null in a record
  // made here.
  size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(stride);
  d->data = ymsc_HeapCalloc(bytes ? bytes : 1, 1);
  if (!d->data) {
    ymsc_HeapFree(d);
    e.fail(origin, __LINE__, nullptr, u"Out of memory for a %d x %d matrix", rows, columns);
    return nullptr;
  }
  d->rows = rows;
  d->columns = columns;
  d->pixelType = pixelType;
  d->objectType = objectType;
  d->rowStride = static_cast<int32_t>(stride);
  return d;
}

}  // namespace

namespace sc::ygda {

// For internal callers that report in their own words: a failure is only
// logged here.
Ygda_BaseData* createF64(int32_t rows, int32_t columns, int32_t objectType) {
  sc::yerr::Slot e(nullptr);
  return create(rows, columns, YGDA_F64, objectType, e, u"ygda_BaseDataCreate");
}

}  // namespace sc::ygda

extern "C" {

int32_t ygda_NumBytesPerPixel(int32_t pixelType) {
  return knownType(pixelType) ? kBytesPerPixel[pixelType] : 0;
}

Ygda_BaseData* ygda_BaseDataCreate(int32_t rows, int32_t columns, int32_t pixelType,
                                   int32_t objectType, int32_t, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return create(rows, columns, pixelType, objectType, e, u"ygda_BaseDataCreate");
}

void ygda_BaseDataDelete(Ygda_BaseData* d) {
  if (!d) return;
  ymsc_HeapFree(d->binFunction);
  ymsc_HeapFree(d->data);
  ymsc_HeapFree(d);
}

Ygda_BaseData* ygda_BaseDataCopy(const Ygda_BaseData* d, int32_t, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!usable(d)) {
    e.fail(u"ygda_BaseDataCopy", __LINE__, nullptr, u"Invalid base data");
    return nullptr;
  }
  Ygda_BaseData* c =
      create(d->rows, d->columns, d->pixelType, d->objectType, e, u"ygda_BaseDataCopy");
  if (!c) return nullptr;
  // Row by row: the source's rowStride may be wider than the copy's (a record
  // made elsewhere with padded rows); the copy is always packed.
  for (int32_t r = 0; r < d->rows && c->rowStride > 0; ++r)
    std::memcpy(elementAt(c, r, 0), elementAt(d, r, 0), static_cast<size_t>(c->rowStride));
  bool ok = true;
  c->binFunction = copyBinFunction(d->binFunction, &ok);
  if (!ok) {
    ygda_BaseDataDelete(c);
    e.fail(u"ygda_BaseDataCopy", __LINE__, nullptr, u"Out of memory for the bin function");
    return nullptr;
  }
  return c;
}

int32_t ygda_BaseDataSet(Ygda_BaseData* d, const void* buffer, int32_t, int32_t,
                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!usable(d) || (!buffer && static_cast<long long>(d->rows) * d->columns > 0)) {
    e.fail(u"ygda_BaseDataSet", __LINE__, nullptr, u"Invalid arguments");
    return -1;
  }
  // The buffer is packed, the matrix may have padded rows: copied row by row.
  const size_t rowBytes = static_cast<size_t>(d->columns) * kBytesPerPixel[d->pixelType];
  const char* src = static_cast<const char*>(buffer);
  for (int32_t r = 0; r < d->rows && rowBytes > 0; ++r)
    std::memcpy(elementAt(d, r, 0), src + static_cast<size_t>(r) * rowBytes, rowBytes);
  return 0;
}

int32_t ygda_BaseDataSetScalar(Ygda_BaseData* d, double value, int32_t, int32_t,
                               Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!usable(d)) {
    e.fail(u"ygda_BaseDataSetScalar", __LINE__, nullptr, u"Invalid base data");
    return -1;
  }
  if (d->rows == 0 || d->columns == 0) return 0;
  // Write one element, then replicate its bytes: the conversion (rounding,
  // saturation) runs once, and every element holds exactly the same bytes.
  const int32_t size = kBytesPerPixel[d->pixelType];
  char first[16];
  writeElement(first, d->pixelType, value);
  for (int32_t r = 0; r < d->rows; ++r) {
    char* p = elementAt(d, r, 0);
    for (int32_t c = 0; c < d->columns; ++c) std::memcpy(p + c * size, first, size);
  }
  return 0;
}

// Out of range (or a damaged record) reads as 0 and writes fail with -1; the
// element accessors have no error pointer, so there is no report.
double ygda_BaseDataGetElement(const Ygda_BaseData* d, int32_t row, int32_t column) {
  if (!usable(d) || row < 0 || column < 0 || row >= d->rows || column >= d->columns) return 0;
  return readElement(elementAt(d, row, column), d->pixelType);
}

int32_t ygda_BaseDataSetElement(Ygda_BaseData* d, int32_t row, int32_t column, double v) {
  if (!usable(d) || row < 0 || column < 0 || row >= d->rows || column >= d->columns) return -1;
  writeElement(elementAt(d, row, column), d->pixelType, v);
  return 0;
}

Ygda_BaseDataStack* ygda_BaseDataStackPtrCreate(int32_t count, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (count < 0) {
    e.fail(u"ygda_BaseDataStackPtrCreate", __LINE__, nullptr, u"Invalid count %d", count);
    return nullptr;
  }
  auto* s = static_cast<Ygda_BaseDataStack*>(ymsc_HeapCalloc(1, sizeof(Ygda_BaseDataStack)));
  if (s)
    s->entries = static_cast<Ygda_BaseData**>(
        ymsc_HeapCalloc(count ? static_cast<size_t>(count) : 1, sizeof(Ygda_BaseData*)));
  if (!s || !s->entries) {
    ymsc_HeapFree(s);
    e.fail(u"ygda_BaseDataStackPtrCreate", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  s->count = count;
  return s;
}

Ygda_BaseDataStack* ygda_BaseDataStackCopy(const Ygda_BaseDataStack* s, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!s || s->count < 0 || (s->count > 0 && !s->entries)) {
    e.fail(u"ygda_BaseDataStackCopy", __LINE__, nullptr, u"Invalid stack");
    return nullptr;
  }
  Yerr_ErrorReport* cause = nullptr;
  Ygda_BaseDataStack* c = ygda_BaseDataStackPtrCreate(s->count, &cause);
  if (!c) {
    e.fail(u"ygda_BaseDataStackCopy", __LINE__, cause, u"Unable to create the stack");
    return nullptr;
  }
  for (int32_t i = 0; i < s->count; ++i) {
    if (!s->entries[i]) continue;
    c->entries[i] = ygda_BaseDataCopy(s->entries[i], 0, &cause);
    if (!c->entries[i]) {
      ygda_BaseDataStackDelete(c);
      e.fail(u"ygda_BaseDataStackCopy", __LINE__, cause, u"Unable to copy entry %d", i);
      return nullptr;
    }
  }
  return c;
}

void ygda_BaseDataStackDelete(Ygda_BaseDataStack* s) {
  if (!s) return;
  for (int32_t i = 0; s->entries && i < s->count; ++i) ygda_BaseDataDelete(s->entries[i]);
  ymsc_HeapFree(s->entries);
  ymsc_HeapFree(s);
}

int32_t ygda_BaseDataStackSet(Ygda_BaseDataStack* s, int32_t index, Ygda_BaseData* d,
                              Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!s || !s->entries || index < 0 || index >= s->count) {
    e.fail(u"ygda_BaseDataStackSet", __LINE__, nullptr, u"Invalid stack index %d", index);
    return -1;
  }
  // Storing the entry that is already there must not free it.
  if (s->entries[index] != d) {
    ygda_BaseDataDelete(s->entries[index]);
    s->entries[index] = d;
  }
  return 0;
}

}  // extern "C"
