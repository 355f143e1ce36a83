// The 4-byte record of the trie file.
//
//   byte 0      letter: the node's lower-cased byte; 0 in a jump record
//   byte 1      bits 0-3: bits 16-19 of the link
//               bit 4 (0x10) WORD_END: a word ends here
//               bit 5 (0x20) NO_CHILD: the node has no next level
//               bits 6-7: always 0
//   bytes 2-3   bits 0-15 of the link, low byte first
//
// The link is a 20-bit record number: in an ordinary record the next
// alternative of the same chain (0 = none), in a jump record the head of
// the chain the jump stands for. A record without NO_CHILD is followed
// directly by the head of its next-level chain.
//
// A record is also handled as one 32-bit word: its four bytes read low
// byte first, so that the letter is bits 0-7, the flags bits 12-13, link
// bits 16-19 bits 8-11 and link bits 0-15 bits 16-31.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/limits.h"

namespace triemill {

// The flags of byte 1.
inline constexpr std::uint8_t WORD_END = 0x10;
inline constexpr std::uint8_t NO_CHILD = 0x20;

// The bits of a link that a record holds.
inline constexpr int kRecordLinkBits = 20;
static_assert(kMaxRecords == std::uint32_t{1} << kRecordLinkBits);

// The record word of `letter`, `flags` (WORD_END and NO_CHILD in their
// byte-1 positions; other bits of the low nibble are dropped) and the low
// 20 bits of `link`.
constexpr std::uint32_t pack_record_word(std::uint8_t letter, std::uint8_t flags,
                                         std::uint32_t link) {
  return letter | (std::uint32_t{flags & 0xF0u} << 8) | ((link & 0xF0000u) >> 8) | (link << 16);
}
constexpr std::uint8_t record_word_letter(std::uint32_t word) {
  return static_cast<std::uint8_t>(word);
}
// The flags of byte 1, bits 6 and 7 included.
constexpr std::uint8_t record_word_flags(std::uint32_t word) {
  return static_cast<std::uint8_t>((word >> 8) & 0xF0);
}
constexpr std::uint32_t record_word_link(std::uint32_t word) {
  return (word >> 16) | ((word & 0x0F00u) << 8);
}
// `word` with its link replaced by the low 20 bits of `link`.
constexpr std::uint32_t with_record_word_link(std::uint32_t word, std::uint32_t link) {
  return (word & 0xF0FFu) | pack_record_word(0, 0, link);
}

struct TrieRecord {
  static constexpr std::size_t kEncodedLength = 4;
  // The longest trie file there can be.
  static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{kMaxRecords} * kEncodedLength;

  std::uint8_t letter = 0;
  std::uint8_t flags = 0;  // WORD_END and NO_CHILD, in their byte-1 positions
  std::uint32_t link = 0;  // 20 bits

  bool is_jump() const { return letter == 0; }
  // Inline: every walk of a trie file asks them for each record it passes.
  bool word_end() const { return (flags & WORD_END) != 0; }
  bool has_child() const { return (flags & NO_CHILD) == 0; }
  // Whether `flags` holds a bit other than WORD_END and NO_CHILD (a record
  // read from a file may).
  bool has_unknown_flags() const { return (flags & ~(WORD_END | NO_CHILD)) != 0; }
  // Byte 1 as encoded: the flags and the top bits of the link.
  std::uint8_t flag_byte() const;

  // Writes the 4-byte form; requires link < kMaxRecords.
  void encode_to(std::uint8_t* out) const;
  // Reads a record from its 4-byte form.
  static TrieRecord decode_from(const std::uint8_t* in);

  friend bool operator==(const TrieRecord&, const TrieRecord&) = default;
};

}  // namespace triemill
