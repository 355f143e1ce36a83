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
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/limits.h"

namespace triemill {

// The flags of byte 1.
inline constexpr std::uint8_t WORD_END = 0x10;
inline constexpr std::uint8_t NO_CHILD = 0x20;

struct TrieRecord {
  static constexpr std::size_t kEncodedLength = 4;
  static constexpr std::uint32_t kMaxLink = kMaxRecords - 1;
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

  // Writes the 4-byte form; requires link <= kMaxLink.
  void encode_to(std::uint8_t* out) const;
  // Reads a record from its 4-byte form.
  static TrieRecord decode_from(const std::uint8_t* in);

  friend bool operator==(const TrieRecord&, const TrieRecord&) = default;
};

// The encoded trie file: 4 bytes per record, in order.
std::vector<std::uint8_t> encode_records(const std::vector<TrieRecord>& records);

}  // namespace triemill
