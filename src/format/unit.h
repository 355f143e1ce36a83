// The trie node of the unit file and its suffix hash.
//
// On disk a Unit is 18 bytes, fields in this order, little-endian, no gaps:
//   0  letter     u8   lower-cased byte of the word; 0 marks a jump unit
//   1  flags      u8   kWordEnd (0x10); no other bit is ever set
//   2  child      i32  head of the chain one level down; 0 = none
//   6  alt        i32  next unit of the same chain; 0 = none. In a jump
//                      unit: the head of the chain the jump stands for
//   10 new_index  i32  record number in the trie file; -1 until written
//   14 hash       u32  suffix hash: low 24 bits mixed, top byte counts the
//                      characters folded in (modulo 256)
// Unit i lies at byte 18 * i of the unit file. A Unit holds the fields but
// new_index: the unit store keeps the fields packed (see unit_store.h) and
// the record numbers apart, from the serialisation on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/limits.h"
#include "format/word_text.h"

namespace triemill {

struct Unit {
  static constexpr std::size_t kEncodedLength = 18;
  // The flag of a unit that ends a word.
  static constexpr std::uint8_t kWordEnd = 0x10;

  std::uint8_t letter = 0;
  std::uint8_t flags = 0;
  std::int32_t child = 0;
  std::int32_t alt = 0;
  std::uint32_t hash = 0;

  bool is_jump() const { return letter == 0; }
  bool word_end() const { return (flags & kWordEnd) != 0; }

  // Writes the 18-byte form of this unit, with `new_index`, to `out`.
  void encode_to(std::uint8_t* out, std::int32_t new_index) const;

  friend bool operator==(const Unit&, const Unit&) = default;
};
static_assert(sizeof(Unit) == 16);

// The last byte of the last unit that --large allows lies within a signed
// 32-bit offset of the unit file.
static_assert((static_cast<std::int64_t>(kMaxLargeUnitIndex) + 1) * Unit::kEncodedLength - 1 <=
              std::numeric_limits<std::int32_t>::max());

// The suffix hash. Folding a suffix (bytes as read, not lower-cased) into
// a hash takes the mixing byte k of the hash it starts from, XORs suffix
// byte j, mixed with k, into byte lane (j mod 3) of the low 24 bits and
// adds one to the top byte for each byte folded in.
inline constexpr int kFoldedCountShift = 24;
inline constexpr std::uint32_t kMixedLanes = (std::uint32_t{1} << kFoldedCountShift) - 1;

// The characters folded into `hash`, modulo 256.
constexpr std::uint32_t folded_count(std::uint32_t hash) { return hash >> kFoldedCountShift; }
// The three mixed byte lanes of `hash`.
constexpr std::uint32_t mixed_lanes(std::uint32_t hash) { return hash & kMixedLanes; }

// The mixing byte k that folding derives from the hash it starts from.
inline std::uint32_t hash_mixing_byte(std::uint32_t hash) {
  return ((hash >> 8) ^ hash ^ (hash >> 16) ^ 0x71) & 0xFF;
}

}  // namespace triemill
