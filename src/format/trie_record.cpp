/*
 * Turns records into four bytes and back through one 32-bit word.
 */
#include "format/trie_record.h"

#include "common/little_endian.h"

namespace triemill {

// WORD_END with link 0x12345 gives 0x11.
std::uint8_t TrieRecord::flag_byte() const {
  return static_cast<std::uint8_t>(pack_record_word(letter, flags, link) >> 8);
}

void TrieRecord::encode_to(std::uint8_t* out) const {
  store_le32(out, pack_record_word(letter, flags, link));
}

// Bits 6 and 7 of byte 1 survive in `flags`, so has_unknown_flags can see them.
TrieRecord TrieRecord::decode_from(const std::uint8_t* in) {
  const std::uint32_t word = load_le32(in);
  TrieRecord r;
  r.letter = record_word_letter(word);
  r.flags = record_word_flags(word);
  r.link = record_word_link(word);
  return r;
}

}  // namespace triemill
