// Deciding whether two chains spell the same sub-trie: the same letters,
// the same word ends and equal sub-tries below each letter, whatever the
// order of the letters; jump units are passed through in both chains.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/limits.h"
#include "trie/unit_store.h"

namespace triemill {

// A number for every chain head that two heads share exactly when they
// spell the same sub-trie. The empty chain (0) has class 0; the others
// take every number from 1 to count() (so that arrays can be indexed by
// class), in no order that means anything. Computed once in time linear
// in the units (plus sorting each chain of more than one unit by letter).
// Requires well-formed chains: distinct letters, children created after
// parents.
//
// The numbers are kept by unit index, packed in as many bits as the unit
// count takes (there are never more classes than units): 19 bits for the
// default limit of 520,001 units, 27 for the largest store.
class SubtrieClasses {
 public:
  // Stores of more units than this (--large lists) keep the signatures of
  // chains of several units in a pool while the classes are computed:
  // more memory, but fewer walks through a store whose chains lie far
  // apart.
  static constexpr std::int32_t kPoolUnits = kMaxUnitIndex + 1;

  // `min_bits` (1 to 27) widens the numbers past what the store needs, and
  // `pool_units` lowers the store size past which signatures are pooled,
  // so that a small store reaches the forms of large ones.
  explicit SubtrieClasses(const UnitStore& store, int min_bits = 1,
                          std::int32_t pool_units = kPoolUnits);

  // The class of the chain headed by `head`; `head` is 0 or a chain head of
  // the store the classes were computed for.
  std::int32_t class_of(std::int32_t head) const {
    if (head == 0) return 0;
    const std::uint64_t bit = static_cast<std::uint64_t>(head) * bits_;
    return static_cast<std::int32_t>((load(numbers_.get() + (bit >> 3)) >> (bit & 7)) & mask_);
  }

  // Number of distinct classes but the empty chain's.
  std::int32_t count() const { return count_; }

  // Gives the memory of the numbers of the heads below `unit` back to the
  // system, for a pass that goes through the units upwards and asks only
  // for the classes of heads above the unit it is at: class_of() must not
  // be asked for those heads again (it would find 0).
  void release_below(std::int32_t unit);

  // Bits each number takes.
  int bits() const { return bits_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };

  // The 8 bytes at `p` as a little-endian number, and back.
  static std::uint64_t load(const std::uint8_t* p) {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, p, sizeof v);
    } else {
      for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
    }
    return v;
  }
  static void store(std::uint8_t* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, &v, sizeof v);
    } else {
      for (int k = 0; k < 8; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
  }

  // Stores `number` as the class of `head`, whose bits are still 0 (a
  // head is numbered once, or again with the same number when two parents
  // share it).
  void set_class(std::int32_t head, std::uint32_t number) {
    const std::uint64_t bit = static_cast<std::uint64_t>(head) * bits_;
    std::uint8_t* p = numbers_.get() + (bit >> 3);
    store(p, load(p) | (std::uint64_t{number} << (bit & 7)));
  }

  // bits_ bits per unit and 8 bytes to spare, so that every number is read
  // with one 8-byte load (at most 27 bits from a bit offset below 8).
  std::unique_ptr<std::uint8_t[], Free> numbers_;
  int bits_ = 1;
  std::uint32_t mask_ = 1;
  std::int32_t count_ = 0;
};

}  // namespace triemill
