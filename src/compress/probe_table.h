// The open-addressing hash table of the compression pass: slots of one
// type in a power-of-two array, linear probing, doubled when it would be
// more than 5/8 full (or sized in advance by reserve()). The slot type decides what a key is and when a slot
// is free (`bool free() const`); the user gives each key's 64-bit hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace triemill {

template <typename Slot>
class ProbeTable {
 public:
  // `slots`: the starting size, a power of two.
  explicit ProbeTable(std::size_t slots = 64) : slots_(slots), mask_(slots - 1) {}

  // Grows an empty table to hold `keys` keys without doubling.
  void reserve(std::size_t keys) {
    if (used_ != 0) return;
    std::size_t slots = slots_.size();
    while (8 * keys > 5 * slots) slots *= 2;
    if (slots == slots_.size()) return;
    slots_.assign(slots, Slot{});
    mask_ = slots - 1;
  }

  // The first slot on the probe path of `hash` that is free or of which
  // `matches(slot)` holds.
  template <typename Matches>
  Slot& probe(std::uint64_t hash, Matches matches) {
    return slots_[probe_index(hash, matches)];
  }
  template <typename Matches>
  const Slot& probe(std::uint64_t hash, Matches matches) const {
    return slots_[probe_index(hash, matches)];
  }

  // Makes room for one more key before a probe that may fill a free slot:
  // doubles the table when it would be more than 5/8 full, placing every
  // used slot by `hash_of(slot)`. Slots found before are then stale.
  template <typename HashOf>
  void make_room(HashOf hash_of) {
    if (8 * (used_ + 1) <= 5 * slots_.size()) return;
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.free()) continue;
      std::size_t i = home(hash_of(s));
      while (!slots_[i].free()) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  // Counts a free slot that the caller has just filled.
  void filled() { ++used_; }

  // Keys held.
  std::size_t size() const { return used_; }

 private:
  std::size_t home(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }

  template <typename Matches>
  std::size_t probe_index(std::uint64_t hash, Matches matches) const {
    std::size_t i = home(hash);
    while (!slots_[i].free() && !matches(slots_[i])) i = (i + 1) & mask_;
    return i;
  }

  std::vector<Slot> slots_;
  std::size_t mask_;
  std::size_t used_ = 0;
};

}  // namespace triemill
