// The open-addressing hash table of the compression pass: slots of one
// type in an array, linear probing, doubled when it would be more than 5/8
// full. A table sized in advance by reserve() is made 3/4 full at most by
// the keys it was sized for (and doubles only past them). The slot type
// decides what a key is and when a slot is free (`bool free() const`); the
// user gives each key's 64-bit hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace triemill {

template <typename Slot>
class ProbeTable {
 public:
  // `slots`: the starting size.
  explicit ProbeTable(std::size_t slots = 64) : slots_(slots), limit_(5 * slots / 8) {}

  // Sizes an empty table for `keys` keys, so that they fit without
  // doubling.
  void reserve(std::size_t keys) {
    if (used_ != 0 || keys <= limit_) return;
    const std::size_t slots = keys + keys / 3 + 1;
    slots_.assign(slots, Slot{});
    limit_ = keys;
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
  // doubles the table when it would be fuller than allowed, placing every
  // used slot by `hash_of(slot)`. Slots found before are then stale.
  template <typename HashOf>
  void make_room(HashOf hash_of) {
    if (used_ + 1 <= limit_) return;
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    limit_ = 5 * slots_.size() / 8;
    for (const Slot& s : old) {
      if (s.free()) continue;
      std::size_t i = home(hash_of(s));
      while (!slots_[i].free()) i = next(i);
      slots_[i] = s;
    }
  }

  // A hint that the probe path of `hash` is wanted soon: asks the
  // processor to start loading its first slot. Changes nothing.
  void prefetch(std::uint64_t hash) const { __builtin_prefetch(slots_.data() + home(hash)); }

  // Counts a free slot that the caller has just filled.
  void filled() { ++used_; }

  // Keys held.
  std::size_t size() const { return used_; }

 private:
  // The top 32 bits of the mixed hash, scaled to the table's size.
  std::size_t home(std::uint64_t hash) const {
    const std::uint64_t mixed = (hash * 0x9E3779B97F4A7C15ull) >> 32;
    return static_cast<std::size_t>((mixed * slots_.size()) >> 32);
  }
  std::size_t next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }

  template <typename Matches>
  std::size_t probe_index(std::uint64_t hash, Matches matches) const {
    std::size_t i = home(hash);
    while (!slots_[i].free() && !matches(slots_[i])) i = next(i);
    return i;
  }

  std::vector<Slot> slots_;
  std::size_t limit_;  // keys held before the table doubles
  std::size_t used_ = 0;
};

}  // namespace triemill
