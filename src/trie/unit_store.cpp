#include "trie/unit_store.h"

#include <algorithm>

namespace triemill {

std::vector<std::uint8_t> UnitStore::encode() const {
  std::vector<std::uint8_t> bytes(units_.size() * Unit::kEncodedLength);
  for (std::size_t i = 0; i < units_.size(); ++i) {
    units_[i].encode_to(bytes.data() + i * Unit::kEncodedLength, new_index(static_cast<std::int32_t>(i)));
  }
  return bytes;
}

bool UnitStore::save_to(const File& file) const {
  // In slices, so that a large store needs no second copy of itself (a
  // run stopped for want of memory still leaves its unit file).
  constexpr std::size_t kSliceUnits = 1 << 16;
  std::vector<std::uint8_t> bytes(std::min(units_.size(), kSliceUnits) * Unit::kEncodedLength);
  for (std::size_t first = 0; first < units_.size(); first += kSliceUnits) {
    const std::size_t n = std::min(units_.size() - first, kSliceUnits);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t u = first + i;
      units_[u].encode_to(bytes.data() + i * Unit::kEncodedLength, new_index(static_cast<std::int32_t>(u)));
    }
    if (!write_all_at(file, bytes.data(), n * Unit::kEncodedLength, first * Unit::kEncodedLength)) {
      return false;
    }
  }
  return true;
}

}  // namespace triemill
