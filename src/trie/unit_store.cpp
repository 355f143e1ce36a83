#include "trie/unit_store.h"

#include <algorithm>
#include <cstdint>
#include <new>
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
    // Full: twice the room, as push_back would make.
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
  words_.shrink_to_fit();
  hashes_.shrink_to_fit();
  ready_units_ = words_.size();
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
  // run stopped for want of memory still leaves its unit file). Where
  // even a slice cannot be had (the store took the last of the address
  // space), a small one on the stack does.
  constexpr std::size_t kSliceUnits = 1 << 16;
  constexpr std::size_t kSmallSliceUnits = 256;
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(std::min(words_.size(), kSliceUnits) * Unit::kEncodedLength);
  } catch (const std::bad_alloc&) {
    std::uint8_t small[kSmallSliceUnits * Unit::kEncodedLength];
    return save_slices(file, small, kSmallSliceUnits);
  }
  return save_slices(file, bytes.data(), kSliceUnits);
}

bool UnitStore::save_slices(const File& file, std::uint8_t* bytes, std::size_t slice_units) const {
  for (std::size_t first = 0; first < words_.size(); first += slice_units) {
    const std::size_t n = std::min(words_.size() - first, slice_units);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t u = first + i;
      (*this)[static_cast<std::int32_t>(u)].encode_to(bytes + i * Unit::kEncodedLength,
                                                      new_index(static_cast<std::int32_t>(u)));
    }
    if (!write_all_at(file, bytes, n * Unit::kEncodedLength, first * Unit::kEncodedLength)) {
      return false;
    }
  }
  return true;
}

}  // namespace triemill
