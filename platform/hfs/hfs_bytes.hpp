// Little-endian byte writing and bounds-checked reading for the
// hierarchical file format.
#ifndef HFS_BYTES_HPP
#define HFS_BYTES_HPP

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sc::hfs {

static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

template <typename T>
inline T byteSwap(T v) {
  static_assert(std::is_trivially_copyable_v<T>);
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
  std::memcpy(&v, b, sizeof(T));
  return v;
}

template <typename T>
inline T toLittle(T v) {
  if constexpr (std::endian::native == std::endian::little)
    return v;
  else
    return byteSwap(v);
}

// Copies n elements of esize bytes (scalars of `part` bytes each: 8-byte
// complex numbers are two 4-byte parts) between host and little-endian order.
inline void copyElements(unsigned char* dst, const unsigned char* src, size_t n, int esize,
                         int part) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dst, src, n * static_cast<size_t>(esize));
  } else {
    size_t total = n * static_cast<size_t>(esize);
    for (size_t i = 0; i < total; i += static_cast<size_t>(part))
      for (int k = 0; k < part; ++k) dst[i + k] = src[i + part - 1 - k];
  }
}

class ByteWriter {
 public:
  std::vector<uint8_t>& bytes() { return b_; }
  size_t size() const { return b_.size(); }
  void u8(uint8_t v) { b_.push_back(v); }
  void u16(uint16_t v) { put(toLittle(v)); }
  void u32(uint32_t v) { put(toLittle(v)); }
  void i32(int32_t v) { put(toLittle(v)); }
  void u64(uint64_t v) { put(toLittle(v)); }
  void f64(double v) { put(toLittle(std::bit_cast<uint64_t>(v))); }
  void raw(const void* p, size_t n) {
    if (n == 0) return;
    size_t at = b_.size();
    b_.resize(at + n);
    std::memcpy(b_.data() + at, p, n);
  }
  // A counted UTF-16 text: u32 count of units, then the units.
  void text(std::u16string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    units(s);
  }
  void units(std::u16string_view s) {
    for (char16_t c : s) u16(static_cast<uint16_t>(c));
  }
  // Patches a u32 or u64 written earlier.
  void patchU32(size_t at, uint32_t v) {
    v = toLittle(v);
    std::memcpy(b_.data() + at, &v, 4);
  }
  void patchU64(size_t at, uint64_t v) {
    v = toLittle(v);
    std::memcpy(b_.data() + at, &v, 8);
  }

 private:
  template <typename T>
  void put(T v) {
    size_t at = b_.size();
    b_.resize(at + sizeof(T));
    std::memcpy(b_.data() + at, &v, sizeof(T));
  }
  std::vector<uint8_t> b_;
};

// Every read checks that the bytes are there; a failed read leaves the
// reader failed, and every later read fails too.
class ByteReader {
 public:
  ByteReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  size_t left() const { return ok_ ? n_ - pos_ : 0; }
  size_t pos() const { return pos_; }
  const uint8_t* here() const { return p_ + pos_; }
  bool fail() {
    ok_ = false;
    return false;
  }
  bool skip(size_t n) {
    if (!ok_ || n > n_ - pos_) return fail();
    pos_ += n;
    return true;
  }
  bool u8(uint8_t& v) { return get(v); }
  bool u16(uint16_t& v) { return get(v) && (v = toLittle(v), true); }
  bool u32(uint32_t& v) { return get(v) && (v = toLittle(v), true); }
  bool i32(int32_t& v) { return get(v) && (v = toLittle(v), true); }
  bool u64(uint64_t& v) { return get(v) && (v = toLittle(v), true); }
  bool f64(double& v) {
    uint64_t u;
    if (!get(u)) return false;
    v = std::bit_cast<double>(toLittle(u));
    return true;
  }
  // n UTF-16 units; the bytes are checked before anything is allocated.
  bool units(size_t n, std::u16string& out) {
    if (!ok_ || n > (n_ - pos_) / 2) return fail();
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
      uint16_t c;
      std::memcpy(&c, p_ + pos_ + 2 * i, 2);
      out[i] = static_cast<char16_t>(toLittle(c));
    }
    pos_ += 2 * n;
    return true;
  }
  bool text(std::u16string& out) {
    uint32_t n;
    return u32(n) && units(n, out);
  }

 private:
  template <typename T>
  bool get(T& v) {
    if (!ok_ || sizeof(T) > n_ - pos_) return fail();
    std::memcpy(&v, p_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace sc::hfs

#endif
