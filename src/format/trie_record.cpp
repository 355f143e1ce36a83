#include "format/trie_record.h"

namespace triemill {

std::uint8_t TrieRecord::flag_byte() const {
  return static_cast<std::uint8_t>((flags & 0xF0) | ((link >> 16) & 0x0F));
}

void TrieRecord::encode_to(std::uint8_t* out) const {
  out[0] = letter;
  out[1] = flag_byte();
  out[2] = static_cast<std::uint8_t>(link);
  out[3] = static_cast<std::uint8_t>(link >> 8);
}

TrieRecord TrieRecord::decode_from(const std::uint8_t* in) {
  TrieRecord r;
  r.letter = in[0];
  r.flags = static_cast<std::uint8_t>(in[1] & 0xF0);
  r.link = (static_cast<std::uint32_t>(in[1] & 0x0F) << 16) | in[2] |
           (static_cast<std::uint32_t>(in[3]) << 8);
  return r;
}

std::vector<std::uint8_t> encode_records(const std::vector<TrieRecord>& records) {
  std::vector<std::uint8_t> bytes(records.size() * TrieRecord::kEncodedLength);
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].encode_to(bytes.data() + i * TrieRecord::kEncodedLength);
  }
  return bytes;
}

}  // namespace triemill
