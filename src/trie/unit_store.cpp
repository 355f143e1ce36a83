#include "trie/unit_store.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "common/resident_memory.h"

namespace triemill {
namespace {

// The units append() makes ready at a time: 64 KiB of packed words (and
// half as much of hashes), one system call each per stretch; little
// enough that the room ready ahead of the units adds at most 96 KiB to the
// store while it grows. A store of fewer than kPopulateFrom units would
// gain too little and add too much, and is faulted in as it is written.
constexpr std::size_t kStretchUnits = (std::size_t{64} << 10) / sizeof(std::uint64_t);
constexpr std::size_t kPopulateFrom = 8 * kStretchUnits;

}  // namespace

void UnitStore::prepare_growth() {
  const std::size_t size = words_.size();
  if (size == words_.capacity()) {
    // Full: move to twice the room, as push_back would.
    const std::size_t units = std::max<std::size_t>(2 * size, 16);
    words_.reserve(units);
    hashes_.reserve(units);
  }
  ready_units_ = std::min({words_.capacity(), hashes_.capacity(), size + kStretchUnits});
  if (populate_ && size >= kPopulateFrom) {
    populate_ = populate(words_.data() + size, words_.data() + ready_units_) &&
                populate(hashes_.data() + size, hashes_.data() + ready_units_);
  }
}

void UnitStore::release_spare() {
  const std::size_t size = words_.size();
  if (ready_units_ > size) {
    // Only the stretch made ready holds resident memory beyond the units.
    release(words_.data() + size, words_.data() + std::min(ready_units_, words_.capacity()));
    release(hashes_.data() + size, hashes_.data() + std::min(ready_units_, hashes_.capacity()));
  }
  ready_units_ = size;
}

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
  words_[static_cast<std::size_t>(index)] =
      pack(unit.letter, unit.word_end(), unit.child, unit.alt);
  hashes_[static_cast<std::size_t>(index)] = unit.hash;
}

void UnitStore::prepare_record_numbers() {
  if (!record_numbers_.empty() || words_.empty()) return;
  // All ones in every byte: no unit has a record number.
  record_numbers_.assign(words_.size() * kRecordNumberBytes, 0xFF);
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
      (*this)[static_cast<std::int32_t>(u)].encode_to(bytes.data() + i * Unit::kEncodedLength,
                                                      new_index(static_cast<std::int32_t>(u)));
    }
    if (!write_all_at(file, bytes.data(), n * Unit::kEncodedLength, first * Unit::kEncodedLength)) {
      return false;
    }
  }
  return true;
}

}  // namespace triemill
