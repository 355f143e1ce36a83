#include "trie/unit_store.h"

#include <algorithm>
#include <utility>

namespace triemill {

Unit UnitStore::operator[](std::int32_t index) const {
  Unit u;
  u.letter = letter(index);
  u.flags = word_end(index) ? Unit::kWordEnd : 0;
  u.child = child(index);
  u.alt = alt(index);
  u.hash = hash(index);
  return u;
}

void UnitStore::set(std::int32_t index, const Unit& unit) {
  words_[static_cast<std::size_t>(index)] = pack(unit.letter, unit.word_end(), unit.child, unit.alt);
  hashes_[static_cast<std::size_t>(index)] = unit.hash;
}

void UnitStore::prepare_record_numbers(std::vector<std::int32_t> spare) {
  if (!new_index_.empty() || words_.empty()) return;
  if (spare.capacity() >= words_.size()) {
    // assign() writes each element once, within the capacity it has.
    new_index_ = std::move(spare);
  }
  new_index_.assign(words_.size(), -1);
}

std::vector<std::uint8_t> UnitStore::encode() const {
  std::vector<std::uint8_t> bytes(words_.size() * Unit::kEncodedLength);
  for (std::size_t i = 0; i < words_.size(); ++i) {
    (*this)[static_cast<std::int32_t>(i)].encode_to(bytes.data() + i * Unit::kEncodedLength, new_index(static_cast<std::int32_t>(i)));
  }
  return bytes;
}

bool UnitStore::save_to(const File& file) const {
  // In slices, so that a large store needs no second copy of itself (a
  // run stopped for want of memory still leaves its unit file).
  constexpr std::size_t kSliceUnits = 1 << 16;
  std::vector<std::uint8_t> bytes(std::min(words_.size(), kSliceUnits) * Unit::kEncodedLength);
  for (std::size_t first = 0; first < words_.size(); first += kSliceUnits) {
    const std::size_t n = std::min(words_.size() - first, kSliceUnits);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t u = first + i;
      (*this)[static_cast<std::int32_t>(u)].encode_to(bytes.data() + i * Unit::kEncodedLength, new_index(static_cast<std::int32_t>(u)));
    }
    if (!write_all_at(file, bytes.data(), n * Unit::kEncodedLength, first * Unit::kEncodedLength)) {
      return false;
    }
  }
  return true;
}

}  // namespace triemill
