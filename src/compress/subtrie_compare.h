// Deciding whether two chains spell the same sub-trie: the same letters,
// the same word ends and equal sub-tries below each letter, whatever the
// order of the letters; jump units are passed through in both chains.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/limits.h"
#include "common/little_endian.h"
#include "common/mapped_array.h"
#include "trie/unit_store.h"

namespace triemill {

// Numbers of one width, for the places 0 to count - 1, packed one after
// another from the low bits of the first byte on, in zeroed memory that is
// only made resident page by page as numbers are stored.
class PackedNumbers {
 public:
  // The widest numbers: every unit index --large allows fits.
  static constexpr int kMaxBits = UnitStore::kLinkBits;

  // Room for `count` numbers of `bits` bits (1 to kMaxBits), every one 0;
  // false when the memory cannot be had (the numbers are then unusable).
  bool allocate(std::int32_t count, int bits);

  // The bits of each number.
  int bits() const { return bits_; }

  // Moves the numbers to a fresh block of `bits` bits a number (more than
  // now, at most kMaxBits), keeping every one; false when that memory
  // cannot be had (the numbers then stay as they were). Requires that no
  // place has been given back.
  bool widen(int bits);

  // The number at place `i` (below the count); `i` must not be below a
  // place given back by release_below().
  std::uint32_t get(std::int32_t i) const {
    assert(i >= released_below_);
    const std::uint64_t bit = static_cast<std::uint64_t>(i) * bits_;
    return static_cast<std::uint32_t>((load_le64(bytes_.data() + (bit >> 3)) >> (bit & 7)) & mask_);
  }

  // A hint that the number at place `i` is wanted soon. Changes nothing.
  void prefetch(std::int32_t i) const {
    __builtin_prefetch(bytes_.data() + ((static_cast<std::uint64_t>(i) * bits_) >> 3));
  }

  // Stores `number` (below 2^bits) at place `i`, whose bits are still 0
  // or hold `number` already.
  void set_zeroed(std::int32_t i, std::uint32_t number) {
    const std::uint64_t bit = static_cast<std::uint64_t>(i) * bits_;
    std::uint8_t* p = bytes_.data() + (bit >> 3);
    store_le64(p, load_le64(p) | (std::uint64_t{number} << (bit & 7)));
  }

  // Gives the memory of the numbers below place `i` back to the system:
  // get() must not be asked for them again (a release build would find 0
  // there, a debug build stops).
  void release_below(std::int32_t i);

 private:
  // bits_ bits per place and 8 bytes to spare, so that every number is
  // read with one 8-byte load (at most 27 bits from a bit offset below 8).
  MappedArray<std::uint8_t> bytes_;
  int bits_ = 1;
  std::int32_t count_ = 0;
  std::uint32_t mask_ = 1;
  std::int32_t released_below_ = 0;
};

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
// default limit of 520,001 units. A larger store starts with 18 bits a
// number, as the classes grow more slowly than the units (polish, 7.9
// million units, has 177,846), and widens them to the unit count's width
// (27 bits for the largest store) only when its classes outgrow that.
class SubtrieClasses {
 public:
  // Stores of more units than this (--large lists) keep the signatures of
  // chains of several units in a pool while the classes are computed:
  // more memory, but fewer walks through a store whose chains lie far
  // apart.
  static constexpr std::int32_t kPoolUnits = kMaxUnitIndex + 1;

  // The classes of `store`'s chains; nothing when the memory for their
  // numbers cannot be had.
  static std::optional<SubtrieClasses> compute(const UnitStore& store);

  // The class of the chain headed by `head`; `head` is 0 or a chain head of
  // the store the classes were computed for.
  std::int32_t class_of(std::int32_t head) const {
    if (head == 0) return 0;
    return static_cast<std::int32_t>(numbers_.get(head));
  }

  // A hint that class_of(head) is asked for soon. Changes nothing.
  void prefetch(std::int32_t head) const { numbers_.prefetch(head); }

  // Number of distinct classes but the empty chain's.
  std::int32_t count() const { return count_; }

  // Gives the memory of the numbers of the heads below `unit` back to the
  // system, for a pass that goes through the units upwards and asks only
  // for the classes of heads above the unit it is at: class_of() must not
  // be asked for those heads again.
  void release_below(std::int32_t unit) { numbers_.release_below(unit); }

 private:
  SubtrieClasses() = default;

  PackedNumbers numbers_;
  std::int32_t count_ = 0;
};

}  // namespace triemill
