/*
 * Reserves the record words before a pass pushes them, and stores them as the file's bytes once
 * the fixup has put record numbers in their links.
 */
#include "output/record_list.h"

#include <algorithm>

#include "common/little_endian.h"

namespace triemill {

void RecordList::prepare(std::int32_t units) {
  const std::size_t n = static_cast<std::size_t>(std::max(units, 0));
  // Exactly kMaxRecords (2^20) units still fit: their highest index, 2^20 - 1, takes 20 bits.
  wide_ = n > kMaxRecords;
  // Pages of the reserved room that no record reaches are never touched.
  words_.reserve(std::min<std::size_t>(n, kMaxRecords));
  if (wide_) high_.reserve(kMaxRecords);
}

bool RecordList::write_to(const File& file) const {
  std::vector<std::uint8_t> block(std::min(words_.size(), kBlockRecords) *
                                  TrieRecord::kEncodedLength);
  for (std::size_t first = 0; first < words_.size(); first += kBlockRecords) {
    const std::size_t n = std::min(words_.size() - first, kBlockRecords);
    for (std::size_t i = 0; i < n; ++i) {
      // Only the low words go out; `high_` is not consulted, so a wide list must be relinked
      // first.
      store_le32(block.data() + i * TrieRecord::kEncodedLength, words_[first + i]);
    }
    // The last block may be short: 20000 records go out as 16384, then 3616 at record offset
    // 16384.
    if (!write_all_at(file, block.data(), n * TrieRecord::kEncodedLength,
                      first * TrieRecord::kEncodedLength)) {
      return false;
    }
  }
  return true;
}

}  // namespace triemill
