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

#include "trie/unit_store.h"

namespace triemill {

// A number for every chain head that two heads share exactly when they
// spell the same sub-trie. The empty chain (0) has class 0; the numbers of
// the others are 1 to count(), in no order that means anything. Computed
// once in time linear in the units (plus sorting each chain of more than
// one unit by letter). Requires well-formed chains: distinct letters,
// children created after parents.
//
// The numbers are kept by unit index, in 3 bytes each while the store has
// fewer than kNarrowUnits units (no number reaches 2^24 then) and in 4
// bytes beyond.
class SubtrieClasses {
 public:
  static constexpr std::int32_t kNarrowUnits = std::int32_t{1} << 24;

  // `narrow_units`: the store sizes below which a number takes 3 bytes
  // (at most kNarrowUnits; a lower value reaches the 4-byte form on a
  // small store).
  explicit SubtrieClasses(const UnitStore& store, std::int32_t narrow_units = kNarrowUnits);

  // The class of the chain headed by `head`; `head` is 0 or a chain head of
  // the store the classes were computed for.
  std::int32_t class_of(std::int32_t head) const {
    if (head == 0) return 0;
    const std::uint8_t* p = numbers_.get() + static_cast<std::size_t>(head) * width_;
    std::uint32_t v;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, p, sizeof v);  // the 4th byte of a 3-byte number is masked off
    } else {
      v = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
          (std::uint32_t{p[3]} << 24);
    }
    return static_cast<std::int32_t>(v & mask_);
  }

  // Number of distinct classes but the empty chain's.
  std::int32_t count() const { return count_; }

  // Bytes each number takes: 3 or 4.
  std::size_t width() const { return width_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };

  // Stores `number` as the class of `head`, in exactly width_ bytes (the
  // neighbours' bytes stay as they are).
  void set_class(std::int32_t head, std::uint32_t number) {
    std::uint8_t* p = numbers_.get() + static_cast<std::size_t>(head) * width_;
    p[0] = static_cast<std::uint8_t>(number);
    p[1] = static_cast<std::uint8_t>(number >> 8);
    p[2] = static_cast<std::uint8_t>(number >> 16);
    if (width_ == 4) p[3] = static_cast<std::uint8_t>(number >> 24);
  }

  // width_ bytes per unit and 1 to spare, so that the last 3-byte number
  // too is read with one 4-byte load.
  std::unique_ptr<std::uint8_t[], Free> numbers_;
  std::size_t width_ = 4;
  std::uint32_t mask_ = 0xFFFFFFFFu;
  std::int32_t count_ = 0;
};

}  // namespace triemill
