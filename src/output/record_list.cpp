#include "output/record_list.h"

#include <algorithm>

namespace triemill {
namespace {

void encode_word(std::uint32_t w, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(w);
  out[1] = static_cast<std::uint8_t>(w >> 8);
  out[2] = static_cast<std::uint8_t>(w >> 16);
  out[3] = static_cast<std::uint8_t>(w >> 24);
}

}  // namespace

void RecordList::prepare(std::int32_t units) {
  const std::size_t n = static_cast<std::size_t>(std::max(units, 0));
  wide_ = n > kMaxRecords;
  // Pages of the reserved room that no record reaches are never touched.
  words_.reserve(std::min<std::size_t>(n, kMaxRecords));
  if (wide_) high_.reserve(kMaxRecords);
}

TrieRecord RecordList::record(std::size_t i) const {
  TrieRecord r;
  r.letter = letter(i);
  r.flags = static_cast<std::uint8_t>((words_[i] >> 8) & 0xF0);
  r.link = link(i);
  return r;
}

std::vector<std::uint8_t> RecordList::encode() const {
  std::vector<std::uint8_t> bytes(words_.size() * TrieRecord::kEncodedLength);
  for (std::size_t i = 0; i < words_.size(); ++i) {
    encode_word(words_[i], bytes.data() + i * TrieRecord::kEncodedLength);
  }
  return bytes;
}

bool RecordList::write_to(const File& file) const {
  std::vector<std::uint8_t> block(std::min(words_.size(), kBlockRecords) *
                                  TrieRecord::kEncodedLength);
  for (std::size_t first = 0; first < words_.size(); first += kBlockRecords) {
    const std::size_t n = std::min(words_.size() - first, kBlockRecords);
    for (std::size_t i = 0; i < n; ++i) {
      encode_word(words_[first + i], block.data() + i * TrieRecord::kEncodedLength);
    }
    if (!write_all_at(file, block.data(), n * TrieRecord::kEncodedLength,
                      first * TrieRecord::kEncodedLength)) {
      return false;
    }
  }
  return true;
}

}  // namespace triemill
