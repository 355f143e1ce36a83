// Deciding whether two chains spell the same sub-trie: the same letters,
// the same word ends and equal sub-tries below each letter, whatever the
// order of the letters; jump units are passed through in both chains.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/limits.h"
#include "common/little_endian.h"
#include "common/mapped_array.h"
#include "format/unit.h"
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

// Class numbers (below 2^kMaxBits) kept as a stack: taken back last
// first. Each number takes a code of 9, 14, 21 or 30 bits, the fewer the
// smaller it is (the classes met most often come first, so take the small
// numbers), in blocks of kBlockBytes that are mapped as they fill and
// given back as they empty.
class ClassStack {
 public:
  static constexpr int kMaxBits = PackedNumbers::kMaxBits;
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;

  ClassStack() = default;
  ClassStack(ClassStack&&) noexcept = default;
  ClassStack& operator=(ClassStack&&) noexcept = default;
  ClassStack(const ClassStack&) = delete;
  ClassStack& operator=(const ClassStack&) = delete;

  // Puts `number` (below 2^kMaxBits) on top; false when the memory cannot
  // be had (the stack then stays as it was).
  bool push(std::uint32_t number) {
    const unsigned size_class = static_cast<unsigned>(number >= (1u << 8)) +
                                static_cast<unsigned>(number >= (1u << 12)) +
                                static_cast<unsigned>(number >= (1u << 18));
    const unsigned kind = field(kKindOfSize, size_class);
    const int length = field(kLengths, kind);
    const int width = field(kWidths, kind);
    const std::uint64_t prefix = kind >> (3 - (length - width));
    const std::uint64_t code = number | (prefix << width);
    const auto bits = static_cast<std::uint64_t>(length);
    if (top_ + bits > kRoom || popped_) {
      if (!make_room(bits)) return false;
    }
    // The codes go into whole words, the last one held in partial_ and
    // stored at every push: stores only, which never wait for one another.
    partial_ |= code << (top_ & 63);
    words_[top_ >> 6] = partial_;
    const std::uint64_t end = top_ + bits;
    const std::uint64_t carried = code >> ((bits - (end & 63)) & 63);
    partial_ = (end >> 6) != (top_ >> 6) ? carried : partial_;
    top_ = end;
    ++size_;
    return true;
  }

  // Takes the number on top off and returns it; 0 when the stack is
  // empty. Inline and one code at a time, so that a walk taking a number
  // at some of its steps overlaps the decoding with its other work.
  std::uint32_t take() {
    if (!popped_) seal();
    if (size_ == 0) return 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(words_);
    // The bits below top_, the highest first.
    const std::uint64_t end = (top_ + 7) >> 3;
    const std::uint64_t bits = load_le64(bytes + end - 8) << ((end << 3) - top_);
    const unsigned kind = static_cast<unsigned>(bits >> 61);
    const int length = field(kLengths, kind);
    const int width = field(kWidths, kind);
    top_ -= static_cast<std::uint64_t>(length);
    --size_;
    if (top_ == kBottom) drop_block();  // gives its memory back
    return static_cast<std::uint32_t>((bits << (length - width)) >> (64 - width));
  }

  // Takes up to `most` numbers off the top into `out`, the one on top
  // first; returns how many (fewer than `most` only when the stack ran
  // out).
  std::size_t pop(std::int32_t* out, std::size_t most);

  // Numbers on the stack.
  std::int64_t size() const { return size_; }

 private:
  // A code: the number in the low bits, a prefix above it that tells its
  // kind from its top 3 bits: 0xx a number of 8 bits, 10x of 12, 110 of
  // 18, 111 of kMaxBits. Lengths and widths by kind, a byte each.
  static_assert(kMaxBits == 27);
  static constexpr std::uint64_t kLengths = 0x1E15'0E0E'0909'0909ull;
  static constexpr std::uint64_t kWidths = 0x1B12'0C0C'0808'0808ull;
  static constexpr int kLongest = 30;
  // The kind of a number by how many of 2^8, 2^12 and 2^18 it reaches.
  static constexpr std::uint64_t kKindOfSize = 0x0706'0400ull;
  static int field(std::uint64_t bytes, unsigned kind) {
    return static_cast<int>((bytes >> (kind * 8)) & 0xFF);
  }

  // A block's codes start at bit kBottom, below which its first word
  // stays zero, so that reading the 8 bytes below any code stays within
  // the block; they end a word before its end, which a push stores its
  // partial word into when the block is full.
  static constexpr std::size_t kBlockWords = kBlockBytes / 8;
  static constexpr std::uint64_t kBottom = 64;
  static constexpr std::uint64_t kRoom = std::uint64_t{kBlockWords - 1} * 64;
  // top_ while there is no block: past any room.
  static constexpr std::uint64_t kNoBlock = kRoom + 1;
  struct Block {
    MappedArray<std::uint64_t> words;
    std::uint64_t top = kBottom;  // bit past the last code, below the block on top
  };

  // Before a push of a code of `length` bits (0 for none) that does not
  // fit in the top block, or the first push after a pop; false when a
  // block's memory cannot be had.
  bool make_room(std::uint64_t length);
  // Puts the partial word in place, before the first take after a push.
  void seal();
  // Gives back the block on top, now empty.
  void drop_block();

  std::vector<Block> blocks_;
  std::uint64_t* words_ = nullptr;  // the top block's
  std::uint64_t top_ = kNoBlock;    // in the top block
  std::uint64_t partial_ = 0;       // the word holding top_, while pushing
  bool popped_ = false;             // whether pops came after the last push
  std::int64_t size_ = 0;
};

// A number for every chain head that two heads share exactly when they
// spell the same sub-trie. The empty chain (0) has class 0; the others
// take every number from 1 to count() (so that arrays can be indexed by
// class), in no order that means anything. Computed once in time linear
// in the units (plus sorting each chain of more than one unit by letter).
// Requires well-formed chains: distinct letters, children created after
// parents, every chain head the child of a single unit.
//
// The classes are computed walking the units downwards, and kept for the
// compression pass, which walks them upwards and asks for the class of
// each merging unit's child chain: as a stack of the classes of the child
// chains of the units that takes_class() picks (0 for a unit without
// one), the lowest unit's on top. While they are computed, a head's class
// is wanted once more, when the chain holding its parent is numbered; on
// lists read in order that comes soon after, the heads waiting for it are
// few and come back last first, so they are kept on a small stack. Where
// that stops paying (lists out of order), and in small stores, which
// compare chains by collecting them again from the store, the classes of
// all heads are kept by unit index, packed in as many bits as the unit count takes
// (there are never more classes than units): 19 bits for the default
// limit of 520,001 units. A larger store starts with 18 bits a number, as
// the classes grow more slowly than the units (polish, 7.9 million units,
// has 177,846), and widens them to the unit count's width (27 bits for the
// largest store) only when its classes outgrow that.
class SubtrieClasses {
 public:
  // Stores of more units than this (--large lists) keep the signatures of
  // chains of several units in a pool while the classes are computed:
  // more memory, but fewer walks through a store whose chains lie far
  // apart.
  static constexpr std::int32_t kPoolUnits = kMaxUnitIndex + 1;

  // Whether the class of a unit's child chain is kept for the unit, by its
  // suffix hash: every unit the compression pass can merge has one (a
  // unit with nothing folded in, or into which a single one-letter suffix
  // went, never merges).
  static bool takes_class(std::uint32_t hash) {
    return hash != 0 && !(folded_count(hash) == 1 && mixed_lanes(hash) <= 0xFF);
  }

  // What compute() keeps a class for.
  enum class Taken {
    kByHash,     // the units takes_class() picks
    kEveryUnit,  // every unit
  };

  // The classes of `store`'s chains, kept for the units `taken` says;
  // nothing when the memory for their numbers cannot be had.
  // `waiting_bound`: how many heads may wait for their parent's chain on
  // the stack before the classes of all heads are kept by unit index
  // instead (0: from the start); by default a 64th of the units.
  static std::optional<SubtrieClasses> compute(const UnitStore& store,
                                               Taken taken = Taken::kByHash);
  static std::optional<SubtrieClasses> compute(const UnitStore& store, Taken taken,
                                               std::size_t waiting_bound);

  // Number of distinct classes but the empty chain's.
  std::int32_t count() const { return count_; }

  // The units below this one have the classes of their child chains by
  // the chain head, through class_of(); those from it up on the stack,
  // through next(): every unit when the classes were kept by unit index
  // (every small store, and large ones that went over to it: the classes
  // of the units on the stack by then are moved to their heads), none
  // when they never were.
  std::int32_t by_index_below() const { return by_index_below_; }

  // The class of the chain headed by `head`: 0 or the head of the child
  // chain of a unit below by_index_below().
  std::int32_t class_of(std::int32_t head) const {
    if (head == 0) return 0;
    return static_cast<std::int32_t>(numbers_.get(head));
  }

  // Gives the memory of the classes by unit index of the heads below
  // `unit` back to the system, for a pass that goes through the units
  // upwards and asks only for the classes of heads above the unit it is
  // at: class_of() must not be asked for those heads again.
  void release_below(std::int32_t unit) {
    if (by_index_below_ > 0) numbers_.release_below(std::min(unit, by_index_below_));
  }

  // The classes of the child chains of the next units from by_index_below()
  // up whose classes have not been taken yet, from the lowest up: up to
  // `most` into `out`; returns how many (fewer only when none are left).
  std::size_t next(std::int32_t* out, std::size_t most) { return taken_.pop(out, most); }

  // next() for one class: the next one, 0 when none are left.
  std::int32_t next() { return static_cast<std::int32_t>(taken_.take()); }

  // Classes on the stack not taken yet.
  std::int64_t left() const { return taken_.size(); }

  // Whether the classes of all heads were kept by unit index by the end.
  bool kept_by_index() const { return kept_by_index_; }

 private:
  SubtrieClasses() = default;

  // Once the classes went over to unit index, keeps those of the units
  // on the stack by their heads in `heads` and empties the stack; false
  // when the memory cannot be had.
  template <typename Heads>
  bool move_to_heads(const UnitStore& store, bool every, Heads& heads);

  ClassStack taken_;
  PackedNumbers numbers_;
  std::int32_t by_index_below_ = 0;
  std::int32_t count_ = 0;
  bool kept_by_index_ = false;
};

}  // namespace triemill
