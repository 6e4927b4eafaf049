// The key order of the B+-tree.
//
// Every key maps to a double, its key value v(s) = sum of s[k] * 128^-k over its bytes, each byte
// taken as a signed 8-bit value and accumulated from left to right with one rounding per addition.
// Keys compare by key value alone, so only about the first eight characters of a word take part in
// ordering and equality: "interest" and "interesting" are the same key. This order fixes the
// layout of every stored page and must never change.
//
// A tree of the unicode word format orders its keys by their bytes instead (KeyOrder::ByBytes,
// memcmp and then length), so that every distinct word is a key of its own. A tree has one order
// for its life; the database tells which (db/parms.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ftindex {

enum class KeyOrder : uint8_t { ByKeyValue, ByBytes };

// The key value of `str`.
double str2dbl(std::string_view str);

// str2dbl(str1) - str2dbl(str2): the distance between two words.
double strdist(std::string_view str1, std::string_view str2);

// Results of CompareKeys.
inline constexpr int kKeysEqual = 0;
inline constexpr int kKeyBefore = 1;  // the first key sorts before the second
inline constexpr int kKeyAfter = 2;   // the first key sorts after the second

// Compares `Key` with `Word` by key value: kKeysEqual, kKeyBefore or kKeyAfter.
int CompareKeys(std::string_view Key, std::string_view Word);
// Compares them in `order`.
int CompareKeys(KeyOrder order, std::string_view Key, std::string_view Word);

// The key order `order` for ordered containers: words that are the same key are equivalent, so
// that a map keyed by words holds one entry per key, in the tree's order.
struct KeyLess {
  using is_transparent = void;
  KeyOrder order;
  bool operator()(std::string_view a, std::string_view b) const { return CompareKeys(order, a, b) == kKeyBefore; }
};

// The sign of the comparison of `a` with `b` by their bytes, unsigned, a prefix first.
inline int compareBytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return (c > 0) - (c < 0);
}

// A key compared with many stored keys (a descent compares one word with the entries of several
// pages). Each comparison gives exactly what comparing key values gives, but mostly from the
// first seven bytes of the stored key as an integer, without working its key value out. In byte
// order it compares the bytes.
class SearchKey {
 public:
  SearchKey(std::string_view key, KeyOrder order);

  KeyOrder order() const { return order_; }
  // The key value; 0 for a key in byte order.
  double value() const { return value_; }

  // The sign of str2dbl(stored) - value(): negative when `stored` sorts before the key, 0 when
  // they are the same key, positive when it sorts after. `readable` bytes from stored.data() on
  // may be read (at least stored.size()): with eight of them the prefix is read in one load.
  int compareStored(std::string_view stored, size_t readable = 0) const {
    if (order_ == KeyOrder::ByBytes) {
      if (readable >= 8) {
        const uint64_t prefix = bytePrefixOf(stored, readable);
        if (prefix != bytePrefix_) return prefix < bytePrefix_ ? -1 : 1;
      }
      return compareBytes(stored, bytes_);
    }
    const int64_t gap = prefixOf(stored, readable) - prefix_;
    if (gap >= kDecidingGap) return 1;
    if (gap <= -kDecidingGap) return -1;
    const double value = str2dbl(stored);
    return value < value_ ? -1 : value > value_ ? 1 : 0;
  }

  // In byte order: the key's first eight bytes as a big-endian integer, the missing ones as zeros.
  uint64_t bytePrefix() const { return bytePrefix_; }
  // The first eight bytes of `str` so (`readable` as for compareStored). Two keys whose such
  // prefixes differ are ordered by them as by their bytes, whatever bytes they hold: at the first
  // byte where the padded prefixes differ, either both keys have a byte of their own, or the
  // shorter one has ended and the longer one's byte, not zero, sorts it after. Equal prefixes
  // leave the order to the bytes from the ninth on and to the lengths.
  static uint64_t bytePrefixOf(std::string_view str, size_t readable = 0) {
    uint64_t bytes = 0;
    const size_t size = str.size();
    if (readable >= 8) {
      std::memcpy(&bytes, str.data(), sizeof bytes);
      if (size < 8) bytes &= (uint64_t{1} << (8 * size)) - 1;  // on a little-endian machine
      if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(bytes);
    }
    bytes = 0;
    for (size_t k = 0; k < 8; ++k) bytes = bytes << 8 | (k < size ? static_cast<unsigned char>(str[k]) : 0u);
    return bytes;
  }

  // The sums of the first seven bytes of a key need at most 50 bits: a double holds them exactly.
  static constexpr size_t kExactBytes = 7;

  // The first seven bytes of `str` as the integer sum of s[k] * 128^(6-k): its key value is this
  // times 128^-6, plus what the later bytes add. `readable` as for compareStored.
  static int64_t prefixOf(std::string_view str, size_t readable = 0) {
    const size_t size = str.size();
    if constexpr (std::endian::native == std::endian::little) {
      if (readable >= 8) {
        // The first seven bytes in one load, those past the key cleared: while none has its top
        // bit set (none counts as negative), the sum is their 7-bit groups side by side.
        uint64_t bytes;
        std::memcpy(&bytes, str.data(), sizeof bytes);
        bytes &= size >= kExactBytes ? 0x00ffffffffffffffull : (uint64_t{1} << (8 * size)) - 1;
        if ((bytes & 0x0080808080808080ull) == 0) return packSevenBitGroups(__builtin_bswap64(bytes) >> 8);
      }
    }
    // A fixed number of steps, the missing bytes as zeros: no branch depends on the key's length.
    int64_t scaled = 0;
    for (size_t k = 0; k < kExactBytes; ++k) scaled = scaled * 128 + (k < size ? static_cast<signed char>(str[k]) : 0);
    return scaled;
  }

 private:
  // The seven bytes of `bytes`, the first one highest, each below 128, as base-128 digits.
  static int64_t packSevenBitGroups(uint64_t bytes) {
    uint64_t packed = (bytes & 0x007f007f007f007full) | ((bytes >> 1) & 0x3f803f803f803f80ull);
    packed = (packed & 0x00003fff00003fffull) | ((packed >> 2) & 0x0fffc0000fffc000ull);
    return static_cast<int64_t>((packed & 0x000000000fffffffull) | ((packed >> 4) & 0x00fffffff0000000ull));
  }

  // How far apart two prefixes must be for them alone to order their keys. The bytes from the
  // eighth on add at most 128 * (128^-7 + 128^-8 + ...) = 128/127 * 128^-6 to a key value, or
  // take as much away; each addition rounds by at most what it adds, so rounding moves the value
  // by no more than that again. A key value thus lies within 2.02 * 128^-6 of its prefix times
  // 128^-6, and two prefixes 5 apart decide the order of their keys' values.
  static constexpr int64_t kDecidingGap = 5;

  KeyOrder order_;
  int64_t prefix_ = 0;
  double value_ = 0;
  uint64_t bytePrefix_ = 0;  // in byte order only, as the key itself
  std::string bytes_;
};

}  // namespace ftindex
