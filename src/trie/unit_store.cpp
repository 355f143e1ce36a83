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

void RecordNumbers::prepare(std::int32_t units) {
  if (prepared() || units <= 0) return;
  units_ = static_cast<std::size_t>(units);
  dense_from_ = units_ / kDenseShare;
  const std::size_t groups = (units_ + 63) / 64;
  groups_.reserve(groups);
  for (std::size_t g = 0; g < groups; ++g) groups_.push_back(Group{0, 0});
}

void RecordNumbers::count_ranks() const {
  std::uint32_t before = 0;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    groups_[g].before = before;
    before += ones(groups_[g].bits);
  }
}

void RecordNumbers::index() const {
  const std::size_t count = numbers_.size();
  // The numbers are placed into a second array: every entry is a load of
  // its own, where following the permutation in place chains each load
  // behind the one before (several times slower on a large store).
  MappedArray<std::uint32_t> placed;
  try {
    placed.reserve(count);
  } catch (const std::bad_alloc&) {
    index_in_place();
    return;
  }
  count_ranks();
  indexed_ = true;
  for (std::size_t k = 0; k < count; ++k) placed.push_back(0);
  const std::uint32_t first = next_ - static_cast<std::uint32_t>(count);
  const std::uint32_t* const units = numbers_.data();
  std::uint32_t* const out = placed.data();
  for (std::size_t k = 0; k < count; ++k) {
    out[rank(static_cast<std::int32_t>(units[k]))] = first + static_cast<std::uint32_t>(k);
  }
  numbers_ = std::move(placed);
}

void RecordNumbers::index_in_place() const {
  if (indexed_) return;
  count_ranks();
  indexed_ = true;
  // The list holds a permutation: entry k (the unit given number first + k)
  // goes to the unit's rank. Each cycle of it is followed once, every entry
  // written marked by the top bit (no unit index nor number reaches it).
  constexpr std::uint32_t kPlaced = std::uint32_t{1} << 31;
  static_assert(kMaxLargeUnitIndex < std::int32_t{1} << 30 && kMaxRecords < kPlaced);
  std::uint32_t* const n = numbers_.data();
  const std::size_t count = numbers_.size();
  const std::uint32_t first = next_ - static_cast<std::uint32_t>(count);
  for (std::size_t start = 0; start < count; ++start) {
    if ((n[start] & kPlaced) != 0) continue;
    std::size_t k = start;
    std::uint32_t unit = n[start];
    for (;;) {
      const std::size_t to = rank(static_cast<std::int32_t>(unit));
      const std::uint32_t number = first + static_cast<std::uint32_t>(k);
      if (to == start) {
        n[to] = number | kPlaced;
        break;
      }
      unit = n[to];
      n[to] = number | kPlaced;
      k = to;
    }
  }
  for (std::size_t i = 0; i < count; ++i) n[i] &= ~kPlaced;
}

void RecordNumbers::make_dense() {
  std::vector<std::uint8_t> dense(units_ * kDenseBytes, 0xFF);
  const std::uint32_t* const n = numbers_.data();
  if (indexed_) {
    std::size_t k = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      for (std::uint64_t bits = groups_[g].bits; bits != 0; bits &= bits - 1) {
        const std::size_t unit = 64 * g + static_cast<std::size_t>(__builtin_ctzll(bits));
        store_le24(dense.data() + kDenseBytes * unit, n[k++]);
      }
    }
  } else {
    const std::uint32_t first = next_ - static_cast<std::uint32_t>(numbers_.size());
    for (std::size_t k = 0; k < numbers_.size(); ++k) {
      store_le24(dense.data() + kDenseBytes * n[k], first + static_cast<std::uint32_t>(k));
    }
  }
  dense_ = std::move(dense);
  groups_ = MappedArray<Group>();
  numbers_ = MappedArray<std::uint32_t>();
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
